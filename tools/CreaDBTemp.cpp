// Creates the empty template of the local work database, which every start of
// the program copies into the session's work folder.
//   tavo-crea-dbtemp [--dizionario <folder>] <DBTemp.Empty>
// The dictionary folder defaults to the repository's "dictionary".
#include "framework/data/XErrors.h"
#include "framework/shell/WorkDatabaseFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#ifndef TAVO_DICTIONARY_DIR
#define TAVO_DICTIONARY_DIR "dictionary"
#endif

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-crea-dbtemp"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Crea il modello vuoto del database temporaneo."));
  parser.addHelpOption();
  const QCommandLineOption dictionary(QStringLiteral("dizionario"), QStringLiteral("Cartella del dizionario dati."),
                                      QStringLiteral("cartella"), QStringLiteral(TAVO_DICTIONARY_DIR));
  parser.addOption(dictionary);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Il file del modello da creare."));
  parser.process(app);
  if (parser.positionalArguments().size() != 1) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("Indicare il file del modello da creare.")));
    return 1;
  }
  const QString file = parser.positionalArguments().first();
  try {
    CreaModelloDBTemp(file, parser.value(dictionary));
  } catch (const XException& e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(e.Message()));
    return 1;
  }
  std::printf("%s\n", qUtf8Printable(QStringLiteral("Modello del database temporaneo creato: %1").arg(file)));
  return 0;
}
