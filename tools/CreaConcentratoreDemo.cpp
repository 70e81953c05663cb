// Builds the concentrator of the agents' realignment beside a company
// database: the agents module's tables in the company, the concentrator
// (--nome; an SQLite file in the company's folder, or a schema), and a custom
// folder (a copy of the shipped one) with the replication configuration file.
// With --dimostrativo it is the demo's: "DemoConc" by default, with the
// demo's devices, agents and pending documents in the company and in it.
// The company connection reads the dictionary with the custom folder written,
// so that the customer's extension fields of the agents' tables get columns.
//   tavo-crea-concentratore --nome <name> [--sostituisci] [--ditta <code>] [--custom <folder>] [--dizionario <folder>]
//   <ditta.sqlite> <custom folder to write> tavo-crea-concentratore --dimostrativo [...] <ditta.sqlite> <custom folder
//   to write> tavo-crea-concentratore --postgresql [...] <company schema> <custom folder to write>
// On a PostgreSQL server (libpq's settings, see ToolDatabase.h) the
// concentrator is a schema beside the company's, and the shipped custom
// folder is the PostgreSQL one.
// The concentrator is named by --nome (DemoConc by default). An existing one
// is replaced only with --sostituisci and only when these tools made it (the
// schema's comment, an SQLite file's table "TavoStrumenti"); --dimostrativo
// marks the demo's, which only the demo replaces.
#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "tools/ToolDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <cstdio>

#ifndef TAVO_CUSTOM_DIR
#define TAVO_CUSTOM_DIR "custom/sqlite"
#endif
#ifndef TAVO_CUSTOM_PG_DIR
#define TAVO_CUSTOM_PG_DIR "custom/postgresql"
#endif
#ifndef TAVO_DICTIONARY_DIR
#define TAVO_DICTIONARY_DIR "dictionary"
#endif

namespace {
int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
  return 1;
}
// The mark an SQLite file of these tools carries; empty for any other file.
QString FileMark(const QString& file) {
  const QString name = QStringLiteral("tavo_mark_") + QUuid::createUuid().toString(QUuid::Id128);
  QString mark;
  {
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    c.setDatabaseName(file);
    c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (c.open()) {
      QSqlQuery q(c);
      if (q.exec(QStringLiteral("SELECT Marca FROM TavoStrumenti")) && q.next()) mark = q.value(0).toString();
      q = QSqlQuery();
      c.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return mark;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-crea-concentratore"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Crea il concentratore dimostrativo accanto a una ditta SQLite."));
  parser.addHelpOption();
  const QCommandLineOption company(QStringLiteral("ditta"), QStringLiteral("Codice della ditta."),
                                   QStringLiteral("codice"), QStringLiteral("DEMO"));
  const QCommandLineOption shipped(QStringLiteral("custom"), QStringLiteral("Cartella custom distribuita da copiare."),
                                   QStringLiteral("cartella"),
                                   ShippedFolder(QStringLiteral("custom/sqlite"), QStringLiteral(TAVO_CUSTOM_DIR)));
  const QCommandLineOption dictionary(QStringLiteral("dizionario"), QStringLiteral("Cartella del dizionario dati."),
                                      QStringLiteral("cartella"),
                                      ShippedFolder(QStringLiteral("dictionary"), QStringLiteral(TAVO_DICTIONARY_DIR)));
  const QCommandLineOption server(QStringLiteral("postgresql"),
                                  QStringLiteral("La ditta è uno schema del server PostgreSQL indicato da PGHOST, "
                                                 "PGPORT, PGUSER e PGDATABASE."));
  const QCommandLineOption nameOption(QStringLiteral("nome"), QStringLiteral("Nome del concentratore."),
                                      QStringLiteral("nome"), TXDemoConcentratore::kNomeConcentratore);
  const QCommandLineOption replace(
      QStringLiteral("sostituisci"),
      QStringLiteral("Sostituisce un concentratore con lo stesso nome creato da questo programma."));
  const QCommandLineOption demo(QStringLiteral("dimostrativo"),
                                QStringLiteral("Il concentratore della demo, con i suoi dispositivi e documenti."));
  parser.addOption(server);
  parser.addOption(nameOption);
  parser.addOption(replace);
  parser.addOption(demo);
  parser.addOption(company);
  parser.addOption(dictionary);
  parser.addOption(shipped);
  parser.addPositionalArgument(QStringLiteral("ditta.sqlite"), QStringLiteral("Database della ditta."));
  parser.addPositionalArgument(QStringLiteral("custom"), QStringLiteral("Cartella custom da scrivere."));
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  if (args.size() != 2) return Fail(QStringLiteral("Indicare il database della ditta e la cartella custom."));
  const bool pg = parser.isSet(server);
  const QString file = pg ? args.at(0) : QFileInfo(args.at(0)).absoluteFilePath();
  if (!pg && !QFileInfo::exists(file))
    return Fail(QStringLiteral("Il database '") + file + QStringLiteral("' non esiste!"));
  const QString target = QFileInfo(args.at(1)).absoluteFilePath();
  const QString mark = ToolMark(QStringLiteral("concentratore"), parser.isSet(demo));
  ToolServer s;
  QString name;
  QString concFile;  // on SQLite, beside the company
  bool made = false;
  try {
    if (!parser.isSet(demo) && !parser.isSet(nameOption))
      return Fail(QStringLiteral("Indicare con --nome il nome del concentratore (es. conc01)."));
    name = SchemaName(parser.value(nameOption));
    name = parser.value(nameOption);  // as given: the SQLite file's name
    if (pg) {
      s = ServerFromEnvironment();
      if (!ServerSchemaExists(s, file))
        return Fail(QStringLiteral("Il database '") + file + QStringLiteral("' non esiste!"));
    } else {
      concFile = QFileInfo(file).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".sqlite");
      if (QFileInfo::exists(concFile)) {
        if (!parser.isSet(replace))
          return Fail(
              QStringLiteral("Il concentratore %1 esiste già: nessuna modifica (--sostituisci per crearlo di nuovo).")
                  .arg(concFile));
        if (FileMark(concFile) != mark)
          return Fail(QStringLiteral(
                          "Il file %1 non è stato creato da questo programma come concentratore: non viene sostituito.")
                          .arg(concFile));
      }
    }
    const QString source = pg && !parser.isSet(shipped)
                               ? ShippedFolder(QStringLiteral("custom/postgresql"), QStringLiteral(TAVO_CUSTOM_PG_DIR))
                               : parser.value(shipped);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      const QString to = target + QLatin1Char('/') + QDir(source).relativeFilePath(f);
      QDir().mkpath(QFileInfo(to).absolutePath());
      QFile::remove(to);
      if (!QFile::copy(f, to))
        throw XException(QStringLiteral("Impossibile copiare ") + f + QStringLiteral(" in ") + to);
    }
    TXDatabase ditta;
    if (pg) {
      ConfigureServerConnection(ditta, s, file);
    } else {
      ditta.SetTipoDataBase(tdbSQLite);
      ditta.SetParams({QStringLiteral("DataBase=") + file});
    }
    ditta.SetCodiceDitta(parser.value(company));
    // The customer's extensions where the programs read them: the custom folder's "Dizionario/".
    ditta.SetPathDizionario(QFileInfo(parser.value(dictionary)).absoluteFilePath() + QLatin1Char(';') + target +
                            QStringLiteral("/Dizionario/"));
    ditta.Open();
    // The demo's devices go into the company once: refused before an old
    // concentrator is touched.
    if (parser.isSet(demo) && TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(ditta, 0, QStringLiteral("FVDispositivi")) &&
        ditta.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVDispositivi")).toInt() > 0)
      throw XException(QStringLiteral("La ditta ha già dei dispositivi: i dati dimostrativi non vengono caricati."));
    if (pg) CreateServerSchema(s, name, parser.isSet(replace), mark);
    made = true;
    TXDemoConcentratore::Crea(ditta, target, name, true, ShippedFolder(QStringLiteral("demo/agenti"), QString()),
                              parser.isSet(demo));
    ditta.Close();
    if (!pg) {
      // The mark of what these tools made, for a later --sostituisci.
      TXDatabase conc;
      conc.SetTipoDataBase(tdbSQLite);
      conc.SetParams({QStringLiteral("DataBase=") + concFile});
      conc.Open();
      conc.ExecSQL(QStringLiteral("CREATE TABLE TavoStrumenti ( Marca varchar(60) NOT NULL )"));
      conc.ExecSQL(QStringLiteral("INSERT INTO TavoStrumenti ( Marca ) VALUES ( :M )"), {{QStringLiteral("M"), mark}});
      conc.Close();
    }
    std::printf("Concentratore: %s\n", qUtf8Printable(pg ? QStringLiteral("schema ") + name.toLower() +
                                                               QStringLiteral(" di ") + ServerRegistryValue(s)
                                                         : concFile));
    std::printf("Configurazione della replica: %s\n",
                qUtf8Printable(target + QStringLiteral("/Mobile/TavoServer_ReplicaConcentratoreConfig.ini")));
  } catch (const std::exception& e) {
    // No half-built concentrator is left behind.
    if (made) {
      if (pg)
        DropServerSchema(s, name);
      else
        QFile::remove(concFile);
    }
    const auto* x = dynamic_cast<const XException*>(&e);
    return Fail(x ? x->Message() : QString::fromUtf8(e.what()));
  }
  return 0;
}
