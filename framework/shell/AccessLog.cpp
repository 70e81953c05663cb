/*
 * Appends rows to the LogAccessi table for logon, logout and the opening and closing of forms. One
 * shared manager keeps the connection whose settings are copied, the user id, and the computer and
 * account names. Nothing is written until Initialize switches it on. LogAccess then turns the
 * event type into its stored text and passes it to writeRow, which inserts through a short-lived
 * connection. An exception caught during the write becomes a warning and a false result, so the
 * caller can carry on.
 */
#include "framework/shell/AccessLog.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/XFolders.h"

#include <QFileInfo>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcAccessLog, "tavo.shell.accesslog")

QString AccessLogOperation(TXAccessLogType type) {
  switch (type) {
    case altLogon: return QStringLiteral("Logon");
    case altLogOff: return QStringLiteral("Logout");
    case altFormOpen: return QStringLiteral("Form access");
    case altFormClose: return QStringLiteral("Form close");
  }
  // LogAccess converts the type outside its try block, so an unknown value reaches the caller as
  // an exception, not as a false result.
  throw XException(QStringLiteral("Tipo log non riconosciuto!"));
}

TXAccessLogManager& TXAccessLogManager::Instance() {
  static TXAccessLogManager manager;
  return manager;
}

TXAccessLogManager::TXAccessLogManager() { Reset(); }

void TXAccessLogManager::Reset() {
  active_ = false;
  connection_ = nullptr;
  loginDatabase_.clear();
  idUtente_ = 0;
  idUtenteSet_ = false;
  computer_ = CartelleSpeciali().NomeComputer();
  ntUser_ = CartelleSpeciali().NomeUtente();
}

void TXAccessLogManager::Initialize(TXDatabase* connection, int idUtente, const QString& loginDatabase) {
  connection_ = connection;
  loginDatabase_ = loginDatabase;
  // The first user id stays until Reset: Initialize with 5 and then with 7 still logs 5, though
  // the connection and login database are replaced.
  if (!idUtenteSet_) {
    idUtente_ = idUtente;
    idUtenteSet_ = true;
  }
  active_ = true;
}

// connection_ is a raw pointer that writeRow reads, so this must run before that connection is
// destroyed. Other connections are ignored, and the user id survives for a later Initialize.
void TXAccessLogManager::ScollegaConnessione(const TXDatabase* connection) {
  if (connection == nullptr || connection != connection_) return;
  connection_ = nullptr;
  active_ = false;
}

bool TXAccessLogManager::LogAccess(TXAccessLogType type, const QString& formName, const QString& formDescription,
                                   const QString& formDetail) {
  if (!active_) return false;
  // Happens when Initialize was given a null connection: logging is active but has no settings to
  // copy.
  if (connection_ == nullptr) throw XException(QStringLiteral("LogAccess: SQLConnection non definita"));
  const QString operation = AccessLogOperation(type);
  try {
    writeRow(operation, formName, formDescription, formDetail);
    return true;
  } catch (const XException& e) {
    qCWarning(lcAccessLog).noquote() << "Registro accessi: riga" << operation << "non scritta:" << e.Message();
  } catch (const std::exception& e) {
    qCWarning(lcAccessLog).noquote() << "Registro accessi: riga" << operation << "non scritta:" << e.what();
  }
  return false;
}

namespace {

// The column's width in the dictionary (LogAccessi.deft): a longer text is
// cut rather than lose the row on a server that enforces the width. Never
// null, so an empty text is stored as such.
QString columnText(const QString& text, int width) { return text.isNull() ? QStringLiteral("") : text.left(width); }

}  // namespace

void TXAccessLogManager::writeRow(const QString& operation, const QString& formName, const QString& formDescription,
                                  const QString& formDetail) {
  // A connection of its own: the row commits at once, whatever the program's
  // connections are doing.
  TXDatabase db;
  db.SetTipoDataBase(connection_->TipoDataBase());
  db.SetDriverName(connection_->DriverName());
  db.SetParams(connection_->Params());
  db.SetUsoMaiuscole(connection_->UsoMaiuscole());
  // Must follow SetParams, which supplies the database name kept when loginDatabase_ is empty.
  if (!loginDatabase_.isEmpty()) db.SetParamValue(QStringLiteral("DataBase"), loginDatabase_);
  const TTipoDataBase kind = db.TipoDataBase();
  if (kind == tdbSQLite || kind == tdbLocale) {
    // SQLite would make a new empty file where the login database is missing.
    const QString file = db.ParamValue(QStringLiteral("DataBase"));
    if (!QFileInfo(file).isFile()) {
      throw EXDatabaseError(QStringLiteral("Il database '") + file + QStringLiteral("' non esiste!"));
    }
  }
  db.Open();
  QSqlQuery q = db.ExecSQL(
      QStringLiteral("INSERT INTO LogAccessi ( DataLog, IdUtente, Computer, NTUser, Operazione, Form, Titolo, "
                     "DettagliForm )\rVALUES ( ") +
          db.Dialect().SqlCurrentDateTime() +
          QStringLiteral(", :IdUtente, :Computer, :NTUser, :Operazione, :Form, :Titolo, :DettagliForm )"),
      {{QStringLiteral("IdUtente"), idUtente_},
       {QStringLiteral("Computer"), columnText(computer_, 256)},
       {QStringLiteral("NTUser"), columnText(ntUser_, 256)},
       {QStringLiteral("Operazione"), columnText(operation, 20)},
       {QStringLiteral("Form"), columnText(formName, 100)},
       {QStringLiteral("Titolo"), columnText(formDescription, 255)},
       {QStringLiteral("DettagliForm"), columnText(formDetail, 255)}});
  const int rows = q.numRowsAffected();
  // Drops the query's hold on the connection before Close; the row count is read first because the
  // empty query no longer has it.
  q = QSqlQuery();
  db.Close();
  // Qt answers -1 when the count is unknown, and that also counts as a failure here.
  if (rows != 1) throw EXDatabaseError(QStringLiteral("Error scrittura Log"));
}
