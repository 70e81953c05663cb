// Creates a company database on SQLite: the system tables and procedures of
// the database layer, the tables of the data dictionary, the views over them
// and, with --dati, the rows of the ".sql" files of a folder (the demo
// company's folder is demo/ditta).
//   tavo-crea-ditta [--dizionario <folder>] [--custom <folder>] [--dati <folder>] <file.sqlite>
//   tavo-crea-ditta --postgresql [--sostituisci] [--dizionario ...] [--dati <folder>] <schema>
//   tavo-crea-ditta [--postgresql] --codice DITTA01 --ragione-sociale "..." --esercizio 2027 <file or schema>
// With --codice the company gets what the company initialisation
// (tavo-init-ditta) needs: the version row, its "Ditta" row, the fiscal year
// and the euro.
//   tavo-crea-ditta --testo sqlserver|postgresql|sqlite [--database Ditta|Login|Concentratore]
// With --postgresql the company is a schema of the server that libpq's
// settings name (PGHOST, PGPORT, PGUSER, PGDATABASE; see ToolDatabase.h).
// The second form prints the statements of the dictionary's tables instead
// (SQL Server batches end with GO).
// The dictionary folder defaults to the repository's "dictionary".
#include "erp/base/ProgramVersion.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "tools/ToolDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <cstdio>
#include <optional>

#ifndef TAVO_DICTIONARY_DIR
// Options choose one of three paths through main: printing the statements, building a schema on a
// server, or building an SQLite file. The two building paths run the same steps in the same order
// on an open TXDatabase: system scripts, dictionary tables, views, then either the data folder or
// the first rows of a new company. Both refuse bad options before they create anything, and both
// undo their own work when a step throws an XException, so a failed run can be repeated under the
// same name.
#define TAVO_DICTIONARY_DIR "dictionary"
#endif

namespace {
// Returns the exit code as well as printing, so that main can leave with "return Fail(...)" in one
// statement.
int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
  return 1;
}

// Filled only from options that main has checked: the code is upper case, 1 to 10 characters
// without spaces, the name isn't empty and the year lies between 1900 and 9998. FillCompany relies
// on this and checks nothing again.
struct NewCompany {
  QString code;
  QString name;
  int year = 0;
};

// The rows a company needs before its initialisation, in one transaction.
void FillCompany(TXDatabase& db, const NewCompany& c) {
  // Dates are bound as midnight of the day, so the fiscal year's last day is stored as 31 December
  // at 00:00 and not as the end of that day.
  const auto when = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
  db.StartWriteTransaction();
  try {
    db.ExecSQL(QStringLiteral("INSERT INTO Versione (IdVersione, VersionePGM, DataAggiornamento, Note) "
                              "VALUES (0, :V, :D, :N)"),
               {{QStringLiteral("V"), kVersioneProgramma},
                {QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(0, 0))},
                {QStringLiteral("N"), QStringLiteral("Creato da tavo-crea-ditta")}});
    db.ExecSQL(QStringLiteral("INSERT INTO Ditta (IdDitta, RagioneSociale) VALUES (:C, :R)"),
               {{QStringLiteral("C"), c.code}, {QStringLiteral("R"), c.name}});
    // The year is always a calendar year, which is why the 12 months are fixed. For 2027 the row
    // runs from 1 January to 31 December 2027, with 2026 as the previous year and 2028 as the
    // next; no rows are added for those two.
    db.ExecSQL(QStringLiteral(
                   "INSERT INTO ProtContabili (Esercizio, DataInizio, DataFine, NumeroMesi, EsercizioPrec, "
                   "EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale) VALUES (:E, :I, :F, 12, :P, :S, 0, 1, 0)"),
               {{QStringLiteral("E"), c.year},
                {QStringLiteral("I"), when(c.year, 1, 1)},
                {QStringLiteral("F"), when(c.year, 12, 31)},
                {QStringLiteral("P"), c.year - 1},
                {QStringLiteral("S"), c.year + 1}});
    db.ExecSQL(QStringLiteral("INSERT INTO Divise (IdDivisa, DsDivisa, SiglaDivisa, FlMonetaUE, CambioEuro, DecValore, "
                              "DecPrezzo, FlUtilizzo, IdIso) VALUES ('EUR', 'Euro', :S, 1, 1, 2, 4, 0, 'EUR')"),
               {{QStringLiteral("S"), QStringLiteral("€")}});
    db.Commit();
  } catch (...) {
    // Undoes whichever inserts had succeeded, then passes the exception on, because the caller
    // still has to remove the schema or the file and report the error.
    db.Rollback();
    throw;
  }
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-crea-ditta"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Crea un database ditta SQLite vuoto dal dizionario dati."));
  parser.addHelpOption();
  const QCommandLineOption dictionary(QStringLiteral("dizionario"), QStringLiteral("Cartella del dizionario dati."),
                                      QStringLiteral("cartella"),
                                      ShippedFolder(QStringLiteral("dictionary"), QStringLiteral(TAVO_DICTIONARY_DIR)));
  const QCommandLineOption custom(QStringLiteral("custom"), QStringLiteral("Cartella del dizionario personalizzato."),
                                  QStringLiteral("cartella"));
  const QCommandLineOption text(QStringLiteral("testo"),
                                QStringLiteral("Scrive le istruzioni per sqlserver, postgresql o sqlite."),
                                QStringLiteral("tipo"));
  const QCommandLineOption logical(QStringLiteral("database"),
                                   QStringLiteral("Database logico per --testo: Ditta, Login o Concentratore."),
                                   QStringLiteral("nome"), QString::fromLatin1(kSchemaDitta));
  const QCommandLineOption data(QStringLiteral("dati"),
                                QStringLiteral("Cartella dei file .sql con i dati da caricare."),
                                QStringLiteral("cartella"));
  const QCommandLineOption server(QStringLiteral("postgresql"),
                                  QStringLiteral("Crea la ditta come schema del server PostgreSQL indicato da PGHOST, "
                                                 "PGPORT, PGUSER e PGDATABASE."));
  const QCommandLineOption replace(
      QStringLiteral("sostituisci"),
      QStringLiteral("Sul server, sostituisce una ditta con lo stesso nome creata da questo "
                     "programma."));
  const QCommandLineOption demo(QStringLiteral("dimostrativo"),
                                QStringLiteral("Sul server, la ditta è quella della demo (make demo)."));
  const QCommandLineOption code(QStringLiteral("codice"), QStringLiteral("Codice della nuova ditta (es. DITTA01)."),
                                QStringLiteral("codice"));
  const QCommandLineOption companyName(QStringLiteral("ragione-sociale"),
                                       QStringLiteral("Ragione sociale della ditta."), QStringLiteral("testo"));
  const QCommandLineOption year(QStringLiteral("esercizio"), QStringLiteral("Primo esercizio contabile (anno)."),
                                QStringLiteral("anno"));
  parser.addOption(code);
  parser.addOption(companyName);
  parser.addOption(year);
  parser.addOption(demo);
  parser.addOption(dictionary);
  parser.addOption(custom);
  parser.addOption(server);
  parser.addOption(replace);
  parser.addOption(data);
  parser.addOption(text);
  parser.addOption(logical);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Il file del database da creare."));
  parser.process(app);
  // Handled before the positional argument is checked, since printing needs no file or schema and
  // opens no database. The options for creating a company are ignored here.
  if (parser.isSet(text)) {
    // Lower case first, so "SQLite" and "sqlite" choose the same kind; the error below still
    // quotes the text as it was typed.
    const QString kindName = parser.value(text).toLower();
    const TTipoDataBase kind = kindName == QLatin1String("sqlserver")    ? tdbSQLServer
                               : kindName == QLatin1String("postgresql") ? tdbPostgreSQL
                               : kindName == QLatin1String("sqlite")     ? tdbSQLite
                                                                         : tdbSconosciuto;
    if (kind == tdbSconosciuto) return Fail(QStringLiteral("Tipo di database sconosciuto: %1").arg(parser.value(text)));
    try {
      const DictionaryFolders folders{parser.value(dictionary), parser.value(custom), QString()};
      QStringList statements = SchemaDDL(folders, parser.value(logical), kind);
      // The views belong to the company database alone, so the other logical databases print only
      // their tables. The name is compared without regard to case, and the option's default gives
      // the views too.
      if (parser.value(logical).compare(QString::fromLatin1(kSchemaDitta), Qt::CaseInsensitive) == 0) {
        statements << ScriptViste(kind);
      }
      // Taken by value because the text is trimmed before printing.
      for (QString sql : statements) {
        // One closing semicolon is dropped so that the terminator added below isn't doubled:
        // "SELECT 1;" prints as "SELECT 1;" again, or as "SELECT 1" with GO on its own line for
        // SQL Server, which needs it there.
        if (sql.endsWith(QLatin1Char(';'))) sql.chop(1);
        std::printf("%s%s\n\n", qUtf8Printable(sql), kind == tdbSQLServer ? "\nGO" : ";");
      }
    } catch (const XException& e) {
      return Fail(e.Message());
    }
    return 0;
  }
  if (parser.positionalArguments().size() != 1) return Fail(QStringLiteral("Indicare il file del database da creare."));
  std::optional<NewCompany> company;
  // Any one of the three options asks for a new company, and then all three are required:
  // --esercizio 2027 alone stops at the missing code. Without them the optional stays empty and no
  // company rows are written.
  if (parser.isSet(code) || parser.isSet(companyName) || parser.isSet(year)) {
    NewCompany c;
    // Trimmed and raised before the length check, so " ditta01 " is accepted and stored as
    // DITTA01.
    c.code = parser.value(code).trimmed().toUpper();
    c.name = parser.value(companyName).trimmed();
    bool ok = false;
    // A missing year is an empty string, which doesn't convert and leaves ok false, so the range
    // check below also catches an option that wasn't given.
    c.year = parser.value(year).toInt(&ok);
    if (c.code.isEmpty() || c.code.size() > 10 || c.code.contains(QLatin1Char(' ')))
      return Fail(
          QStringLiteral("Indicare con --codice il codice della ditta (al massimo 10 caratteri, senza spazi)."));
    if (c.name.isEmpty()) return Fail(QStringLiteral("Indicare con --ragione-sociale la ragione sociale della ditta."));
    // The upper limit leaves room for the following year, which is stored too: 9998 gives 9999,
    // still four digits.
    if (!ok || c.year < 1900 || c.year > 9998)
      return Fail(QStringLiteral("Indicare con --esercizio l'anno del primo esercizio."));
    // Keeps the data folder and FillCompany from ever filling the same database.
    if (parser.isSet(data)) return Fail(QStringLiteral("--dati non si usa con --codice: la ditta nasce vuota."));
    company = c;
  }
  if (parser.isSet(server)) {
    try {
      ToolServer s = ServerFromEnvironment();
      const QString schema = SchemaName(parser.positionalArguments().first());
      // Stays outside the inner try on purpose of order: if this call throws, only the outer
      // handler runs, which prints the message and drops nothing, so a schema that was already
      // there isn't removed by the cleanup below.
      CreateServerSchema(s, schema, parser.isSet(replace), ToolMark(QStringLiteral("ditta"), parser.isSet(demo)));
      TXDatabase db;
      ConfigureServerConnection(db, s, schema);
      const QString dictionaryFolder = parser.value(dictionary);
      const QString customFolder = parser.value(custom);
      // The custom folder follows the shipped one after a semicolon, as in "dictionary;mycustom".
      // Without a custom folder the path is the plain one, with no empty entry at its end.
      db.SetPathDizionario(customFolder.isEmpty() ? dictionaryFolder
                                                  : dictionaryFolder + QLatin1Char(';') + customFolder);
      try {
        db.Open();
        // The order counts: the views read the dictionary's tables, so they come after them, and
        // rows can be loaded only once their tables exist. The SQLite path below must keep the
        // same sequence.
        ApplicaScriptSistema(db);
        CreaSchemaDizionario(db, QString::fromLatin1(kSchemaDitta));
        ApplicaScriptViste(db);
        if (parser.isSet(data)) ApplicaCartellaSQL(db, parser.value(data));
        if (company) FillCompany(db, *company);
        db.Close();
      } catch (const XException&) {
        // No half-built company is left behind.
        db.Close();
        // The connection is closed first, so the schema isn't dropped while this program still has
        // it open. The rethrow then reaches the outer handler, which prints the message and gives
        // exit code 1.
        DropServerSchema(s, schema);
        throw;
      }
      std::printf(
          "%s\n",
          qUtf8Printable(QStringLiteral("Database ditta creato: schema %1 di %2").arg(schema, ServerRegistryValue(s))));
    } catch (const XException& e) {
      return Fail(e.Message());
    }
    return 0;
  }

  const QString file = parser.positionalArguments().first();
  // Besides protecting an existing database, this check is what allows the cleanup at the end to
  // delete the file: whatever stands there after a failure was made by this run.
  if (QFileInfo::exists(file)) return Fail(QStringLiteral("Il file %1 esiste già: nessuna modifica.").arg(file));
  const QString dictionaryFolder = parser.value(dictionary);
  const QString customFolder = parser.value(custom);
  const QFileInfo info(file);
  // The counters of an SQLite company database live in a file beside it.
  const QString countersFile = info.dir().filePath(info.completeBaseName() + QStringLiteral(".contatori.sqlite"));
  // Checked for the same reason, as the cleanup deletes this file too. Only the last suffix is
  // replaced, so "acme.2027.sqlite" has its counters in "acme.2027.contatori.sqlite" in the same
  // folder.
  if (QFileInfo::exists(countersFile)) {
    return Fail(QStringLiteral("Il file %1 esiste già: nessuna modifica.").arg(countersFile));
  }
  // Kept outside the try so that the failure is only noted there. The database object lives inside
  // the block and is destroyed before the files are removed, which matters where an open file
  // can't be deleted.
  int result = 0;
  try {
    TXDatabase db;
    db.SetTipoDataBase(tdbSQLite);
    db.SetParams({QStringLiteral("DataBase=") + file});
    db.SetPathDizionario(customFolder.isEmpty() ? dictionaryFolder
                                                : dictionaryFolder + QLatin1Char(';') + customFolder);
    db.Open();
    ApplicaScriptSistema(db);
    CreaSchemaDizionario(db, QString::fromLatin1(kSchemaDitta));
    ApplicaScriptViste(db);
    if (parser.isSet(data)) ApplicaCartellaSQL(db, parser.value(data));
    if (company) FillCompany(db, *company);
    db.Close();
  } catch (const XException& e) {
    result = Fail(e.Message());
  }
  if (result != 0) {
    // No half-built database is left behind.
    QFile::remove(file);
    // The counters file may not exist yet if the failure came early; the removal then simply
    // returns false, and the result is ignored.
    QFile::remove(countersFile);
    return result;
  }
  std::printf("%s\n", qUtf8Printable(QStringLiteral("Database ditta creato: %1").arg(file)));
  return 0;
}
