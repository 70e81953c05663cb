// Creates an empty company database on SQLite from the data dictionary:
//   tavo-crea-ditta [--dizionario <folder>] [--custom <folder>] <file.sqlite>
// The dictionary folder defaults to the one beside the program's sources.
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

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
  QCoreApplication::setApplicationName(QStringLiteral("tavo-crea-ditta"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Crea un database ditta SQLite vuoto dal dizionario dati."));
  parser.addHelpOption();
  const QCommandLineOption dictionary(QStringLiteral("dizionario"), QStringLiteral("Cartella del dizionario dati."),
                                      QStringLiteral("cartella"), QStringLiteral(TAVO_DICTIONARY_DIR));
  const QCommandLineOption custom(QStringLiteral("custom"), QStringLiteral("Cartella del dizionario personalizzato."),
                                  QStringLiteral("cartella"));
  parser.addOption(dictionary);
  parser.addOption(custom);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Il file del database da creare."));
  parser.process(app);
  if (parser.positionalArguments().size() != 1) return Fail(QStringLiteral("Indicare il file del database da creare."));

  const QString file = parser.positionalArguments().first();
  if (QFileInfo::exists(file)) return Fail(QStringLiteral("Il file %1 esiste già: nessuna modifica.").arg(file));
  const DictionaryFolders folders{parser.value(dictionary), parser.value(custom), QString()};
  int result = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crea"));
    db.setDatabaseName(file);
    if (!db.open()) {
      result = Fail(QStringLiteral("Impossibile creare il database %1: %2").arg(file, db.lastError().text()));
    } else {
      try {
        CreaSchemaDizionario(db, folders, QString::fromLatin1(kSchemaDitta), XSchemaBackend::SQLite);
      } catch (const XException& e) {
        result = Fail(e.Message());
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("crea"));
  if (result != 0) {
    QFile::remove(file);  // no half-built database is left behind
    return result;
  }
  std::printf("%s\n", qUtf8Printable(QStringLiteral("Database ditta creato: %1").arg(file)));
  return 0;
}
