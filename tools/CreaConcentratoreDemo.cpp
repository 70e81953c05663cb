// Builds the demo realignment beside an SQLite company database: the agents
// module's tables and demo rows in the company, the concentrator
// "DemoConc.sqlite" in the same folder, and a custom folder (a copy of the
// shipped SQLite one) with the replication configuration file.
// The company connection reads the dictionary with the custom folder written,
// so that the customer's extension fields of the agents' tables get columns.
//   tavo-crea-concentratore [--ditta <code>] [--custom <folder>] [--dizionario <folder>] <ditta.sqlite> <custom folder to write>
//   tavo-crea-concentratore --postgresql [...] <company schema> <custom folder to write>
// On a PostgreSQL server (libpq's settings, see ToolDatabase.h) the
// concentrator is a schema beside the company's, and the shipped custom
// folder is the PostgreSQL one.
#include "agents/replication/XzqvDemoConcentratore.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "tools/ToolDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-crea-concentratore"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Crea il concentratore dimostrativo accanto a una ditta SQLite."));
  parser.addHelpOption();
  const QCommandLineOption company(QStringLiteral("ditta"), QStringLiteral("Codice della ditta."), QStringLiteral("codice"),
                                   QStringLiteral("DEMO"));
  const QCommandLineOption shipped(QStringLiteral("custom"), QStringLiteral("Cartella custom distribuita da copiare."),
                                   QStringLiteral("cartella"), QStringLiteral(TAVO_CUSTOM_DIR));
  const QCommandLineOption dictionary(QStringLiteral("dizionario"), QStringLiteral("Cartella del dizionario dati."),
                                      QStringLiteral("cartella"), QStringLiteral(TAVO_DICTIONARY_DIR));
  const QCommandLineOption server(QStringLiteral("postgresql"),
                                  QStringLiteral("La ditta è uno schema del server PostgreSQL indicato da PGHOST, "
                                                 "PGPORT, PGUSER e PGDATABASE."));
  parser.addOption(server);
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
  if (!pg && !QFileInfo::exists(file)) return Fail(QStringLiteral("Il database '") + file + QStringLiteral("' non esiste!"));
  const QString target = QFileInfo(args.at(1)).absoluteFilePath();
  try {
    const QString source =
        pg && !parser.isSet(shipped) ? QStringLiteral(TAVO_CUSTOM_PG_DIR) : parser.value(shipped);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      const QString to = target + QLatin1Char('/') + QDir(source).relativeFilePath(f);
      QDir().mkpath(QFileInfo(to).absolutePath());
      QFile::remove(to);
      if (!QFile::copy(f, to)) return Fail(QStringLiteral("Impossibile copiare ") + f + QStringLiteral(" in ") + to);
    }
    TXDatabase ditta;
    if (pg) {
      ToolServer s = ServerFromEnvironment();
      if (!ServerSchemaExists(s, file)) return Fail(QStringLiteral("Il database '") + file + QStringLiteral("' non esiste!"));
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
    TXDemoConcentratore::Crea(ditta, target, TXDemoConcentratore::kNomeConcentratore, true);
    const QString name = TXDemoConcentratore::kNomeConcentratore;
    std::printf("Concentratore dimostrativo: %s\n",
                qUtf8Printable(pg ? QStringLiteral("schema ") + name.toLower()
                                  : QFileInfo(file).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".sqlite")));
    std::printf("Configurazione della replica: %s\n",
                qUtf8Printable(target + QStringLiteral("/Mobile/TavoServer_ReplicaConcentratoreConfig.ini")));
  } catch (const XException& e) {
    return Fail(e.Message());
  } catch (const std::exception& e) {
    return Fail(QString::fromUtf8(e.what()));
  }
  return 0;
}
