// Builds the demo realignment beside an SQLite company database: the agents
// module's tables and demo rows in the company, the concentrator
// "DemoConc.sqlite" in the same folder, and a custom folder (a copy of the
// shipped SQLite one) with the replication configuration file.
// The company connection reads the dictionary with the custom folder written,
// so that the customer's extension fields of the agents' tables get columns.
//   tavo-crea-concentratore [--ditta <code>] [--custom <folder>] [--dizionario <folder>] <ditta.sqlite> <custom folder to write>
#include "agents/replication/XzqvDemoConcentratore.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cstdio>

#ifndef TAVO_CUSTOM_DIR
#define TAVO_CUSTOM_DIR "custom/sqlite"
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
  parser.addOption(company);
  parser.addOption(dictionary);
  parser.addOption(shipped);
  parser.addPositionalArgument(QStringLiteral("ditta.sqlite"), QStringLiteral("Database della ditta."));
  parser.addPositionalArgument(QStringLiteral("custom"), QStringLiteral("Cartella custom da scrivere."));
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  if (args.size() != 2) return Fail(QStringLiteral("Indicare il database della ditta e la cartella custom."));
  const QString file = QFileInfo(args.at(0)).absoluteFilePath();
  if (!QFileInfo::exists(file)) return Fail(QStringLiteral("Il database '") + file + QStringLiteral("' non esiste!"));
  const QString target = QFileInfo(args.at(1)).absoluteFilePath();
  try {
    const QString source = parser.value(shipped);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      const QString to = target + QLatin1Char('/') + QDir(source).relativeFilePath(f);
      QDir().mkpath(QFileInfo(to).absolutePath());
      QFile::remove(to);
      if (!QFile::copy(f, to)) return Fail(QStringLiteral("Impossibile copiare ") + f + QStringLiteral(" in ") + to);
    }
    TXDatabase ditta;
    ditta.SetTipoDataBase(tdbSQLite);
    ditta.SetParams({QStringLiteral("DataBase=") + file});
    ditta.SetCodiceDitta(parser.value(company));
    // The customer's extensions where the programs read them: the custom folder's "Dizionario/".
    ditta.SetPathDizionario(QFileInfo(parser.value(dictionary)).absoluteFilePath() + QLatin1Char(';') + target +
                            QStringLiteral("/Dizionario/"));
    ditta.Open();
    TXDemoConcentratore::Crea(ditta, target, TXDemoConcentratore::kNomeConcentratore, true);
    std::printf("Concentratore dimostrativo: %s\n",
                qUtf8Printable(QFileInfo(file).absolutePath() + QLatin1Char('/') + TXDemoConcentratore::kNomeConcentratore + QStringLiteral(".sqlite")));
    std::printf("Configurazione della replica: %s\n",
                qUtf8Printable(target + QStringLiteral("/Mobile/TavoServer_ReplicaConcentratoreConfig.ini")));
  } catch (const XException& e) {
    return Fail(e.Message());
  } catch (const std::exception& e) {
    return Fail(QString::fromUtf8(e.what()));
  }
  return 0;
}
