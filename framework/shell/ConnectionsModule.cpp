/*
 * Sets up the company connection and the local work connection from the login's inputs, and ties
 * the access log to the first of them in the unattended program. Construction sets the fixed
 * switches, then create looks for the read-only argument and InizializzaConnessioniDB copies in
 * the parameters. The logon row is written later, from the after-connect handler, and the logoff
 * row from the destructor, while the log manager is still bound to the connection.
 */
#include "framework/shell/ConnectionsModule.h"

#include "framework/data/XErrors.h"
#include "framework/shell/AccessLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSqlQuery>

namespace {

Q_LOGGING_CATEGORY(lcConnections, "tavo.shell.connections")

QString withSlash(const QString& folder) {
  // An empty folder stays empty; adding a slash would turn it into the root.
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder;
  return folder + QLatin1Char('/');
}

QString dictionaryPath(const XConnectionInputs& in) {
  return PathDizionarioConnessione(in.cartellaDizionario, in.cartellaCustom);
}

QString programFolder(const XConnectionInputs& in) {
  if (!in.cartellaProgramma.isEmpty()) return in.cartellaProgramma;
  // applicationDirPath needs an application object, so without one the current directory serves.
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString programName(const XConnectionInputs& in) {
  return in.nomeProgramma.isEmpty() ? TXDatabase::ProgramName() : in.nomeProgramma;
}

// The local kind's parameters: no user and no password, the file comes later.
QStringList localParameters(const QString& file) {
  return {
      QStringLiteral("DataBase=") + file, QStringLiteral("SQLDialect=3"),           QStringLiteral("CharLength=1"),
      QStringLiteral("UseUnicode=True"),  QStringLiteral("WaitOnLocks=True"),       QStringLiteral("LongStrings=True"),
      QStringLiteral("EnableBCD=True"),   QStringLiteral("OptimizedNumerics=True"), QStringLiteral("FetchAll=False")};
}

}  // namespace

// Standard dictionary first, then the customer's.
QString PathDizionarioConnessione(const QString& cartellaDizionario, const QString& cartellaCustom) {
  if (cartellaCustom.isEmpty()) return cartellaDizionario;
  // "C:/Std/" and "D:/Cust" give "C:/Std/;D:/Cust/Dizionario/".
  return cartellaDizionario + QLatin1Char(';') + withSlash(cartellaCustom) + QStringLiteral("Dizionario/");
}

TDMIDataBases* DMIDataBases = nullptr;

XConnectionInputs& DatiConnessioni() {
  static XConnectionInputs inputs;
  return inputs;
}

bool IsArgomentoSolaLettura(const QString& argument) {
  // A prefix test: "/ro" and "/ROnly" both count, "/R" does not.
  return argument.left(3).compare(QLatin1String("/RO"), Qt::CaseInsensitive) == 0;
}

TDMIDataBases::TDMIDataBases(QObject* owner) : TDMIDataBases(owner, false) {}

TDMIDataBases::TDMIDataBases(QObject* owner, bool unattended) : TXDataModule(owner), unattended_(unattended) {
  setObjectName(QStringLiteral("DMIDataBases"));
  KDBBase.SetDatabaseName(QStringLiteral("GlobalDatabase"));
  KDBBase.SetTipoDataBase(tdbSQLServer);
  KDBBase.SetUsoMaiuscole(umNessuno);
  KDBTemp.SetDatabaseName(QStringLiteral("LocalDatabase"));
  KDBTemp.SetTipoDataBase(tdbLocale);
  KDBTemp.SetUsoMaiuscole(umNessuno);
  KDBTemp.SetTransIsolation(tiReadCommitted);
  // Closed when the company is set up again (after the configuration editor,
  // on a change of company): the next statement connects again.
  KDBBase.SetRiconnettiAlBisogno(true);
  KDBTemp.SetRiconnettiAlBisogno(true);
  if (unattended_) KDBBase.SetAfterConnect([this](TXDatabase&) { afterConnectBase(); });
  create();
  // Set last, so when create raises the global pointer keeps its former value.
  DMIDataBases = this;
}

TDMIDataBases::~TDMIDataBases() {
  // A module created later may have taken the pointer over; it is then left alone.
  if (DMIDataBases == this) DMIDataBases = nullptr;
  TXAccessLogManager& log = TXAccessLogManager::Instance();
  if (unattended_) {
    try {
      // Must come before ScollegaConnessione, which makes the manager inactive and the call a
      // no-op. The catch is there because an exception leaving a destructor ends the program.
      log.LogAccess(altLogOff);
    } catch (const std::exception& e) {
      qCWarning(lcConnections).noquote() << "Registro accessi: uscita non registrata:" << e.what();
    }
  }
  log.ScollegaConnessione(&KDBBase);
  // The handler captures this object, so it is removed before the object goes.
  KDBBase.SetAfterConnect(nullptr);
}

void TDMIDataBases::create() {
  KDBBase.Close();
  for (const QString& argument : DatiConnessioni().argomenti) {
    if (IsArgomentoSolaLettura(argument)) KDBBase.SetReadOnly(true);
  }
  InizializzaConnessioniDB();
}

void TDMIDataBases::InizializzaConnessioniDB() {
  const XConnectionInputs& in = DatiConnessioni();
  if (KDBBase.Connected()) KDBBase.Close();
  const QString dictionary = dictionaryPath(in);
  KDBBase.SetPathDizionario(dictionary);
  KDBBase.SetCodiceDitta(in.codiceDitta);
  KDBBase.SetUsoMaiuscole(in.tipoMaiuscole);
  // The unattended program keeps the connection it has when the company
  // names no driver.
  if (!unattended_ || !in.dbDriverName.isEmpty()) {
    KDBBase.SetDriverName(in.dbDriverName);
    KDBBase.SetParams(in.dbParams);
    KDBBase.SetTipoDataBase(in.dbTipoDataBase);
  }

  if (!KDBTemp.Connected()) {
    KDBTemp.SetPathDizionario(dictionary);
    KDBTemp.SetUsoMaiuscole(in.tipoMaiuscole);
    // The file has to be acquired first: restoring the template and the connection parameters both
    // work on its path.
    workFile_.Acquire(in.cartellaTempDB, programName(in));
    QString error;
    const QString templatePath = QDir(programFolder(in)).filePath(QString::fromLatin1(kDBTempTemplate));
    if (!workFile_.RipristinaDaModello(templatePath, &error)) {
      qCWarning(lcConnections).noquote() << "Database temporaneo:" << error;
    }
    KDBTemp.SetParams(localParameters(workFile_.Path()));
    KDBTemp.SetTipoDataBase(tdbLocale);
    if (unattended_) ControllaDBTempVuoto();
  }
  // Outside the block above, so a change of company also reaches a work database that is already
  // open.
  KDBTemp.SetCodiceDitta(in.codiceDitta);
}

void TDMIDataBases::ControllaDBTempVuoto() {
  if (!KDBTemp.Connected()) KDBTemp.Open();
  int tables = 0;
  {
    // The inner block destroys the query before the connection may be closed below. An empty
    // database is left open.
    QSqlQuery q = KDBTemp.ExecSQL(KDBTemp.Dialect().SqlTableNames());
    while (q.next()) ++tables;
  }
  if (tables > 0) {
    KDBTemp.Close();
    throw XException(QStringLiteral("Il database temporaneo non è vuoto. Impossibile proseguire"));
  }
}

void TDMIDataBases::afterConnectBase() {
  const XConnectionInputs& in = DatiConnessioni();
  if (!in.abilitaLogAccessi) return;
  TXAccessLogManager& log = TXAccessLogManager::Instance();
  // Initialize comes first because an inactive manager ignores LogAccess. The inputs are read at
  // connect time, not when the module was created.
  log.Initialize(&KDBBase, in.idUtente, in.loginDataBase);
  log.LogAccess(altLogon);
}

TDMIDataBasesUnattended::TDMIDataBasesUnattended(QObject* owner) : TDMIDataBases(owner, true) {}
