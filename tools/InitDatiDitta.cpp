// Runs the company initialisation of the base module on an SQLite company
// database without a user: every message goes to standard error, a stop of
// the program ends the tool with exit code 1.
//   tavo-init-ditta [--dizionario <folder>] [--ditta <code>] [--utente <n>] [--data dd/mm/yyyy] <file.sqlite>
//   tavo-init-ditta --postgresql [...] <schema>   (the server of libpq's settings, see ToolDatabase.h)
#include "erp/base/BusinessRecords.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "tools/ToolDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#ifndef TAVO_DICTIONARY_DIR
#define TAVO_DICTIONARY_DIR "dictionary"
#endif

namespace {
int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
  return 1;
}
}  // namespace

// First installs the process-wide services (current user, message presenter, stop policy), then
// opens the database, checks the company and runs the module. The services come first because the
// module works without a user in front of it and has to find them in place.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-init-ditta"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Inizializza i dati di una ditta su un database SQLite."));
  parser.addHelpOption();
  const QCommandLineOption dictionary(QStringLiteral("dizionario"), QStringLiteral("Cartella del dizionario dati."),
                                      QStringLiteral("cartella"),
                                      ShippedFolder(QStringLiteral("dictionary"), QStringLiteral(TAVO_DICTIONARY_DIR)));
  const QCommandLineOption company(QStringLiteral("ditta"), QStringLiteral("Codice della ditta."),
                                   QStringLiteral("codice"), QStringLiteral("DEMO"));
  const QCommandLineOption userOption(QStringLiteral("utente"), QStringLiteral("Codice dell'utente."),
                                      QStringLiteral("numero"), QStringLiteral("0"));
  const QCommandLineOption dateOption(QStringLiteral("data"), QStringLiteral("Data di lavoro (gg/mm/aaaa)."),
                                      QStringLiteral("data"));
  const QCommandLineOption server(QStringLiteral("postgresql"),
                                  QStringLiteral("La ditta è uno schema del server PostgreSQL indicato da PGHOST, "
                                                 "PGPORT, PGUSER e PGDATABASE."));
  parser.addOption(server);
  parser.addOption(dictionary);
  parser.addOption(company);
  parser.addOption(userOption);
  parser.addOption(dateOption);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Il file del database della ditta."));
  parser.process(app);
  if (parser.positionalArguments().size() != 1)
    return Fail(QStringLiteral("Indicare il file del database della ditta."));
  const QString file = parser.positionalArguments().first();
  // SQLite creates a missing file when it opens it, so a mistyped path would otherwise produce a
  // new empty database.
  if (!parser.isSet(server) && !QFileInfo::exists(file))
    return Fail(QStringLiteral("Il file %1 non esiste.").arg(file));

  TDatiUtenteCorrente user;
  bool ok = false;
  user.IdUtente = parser.value(userOption).toInt(&ok);
  // Catches a value that is not a whole number; without the option the default "0" is used.
  if (!ok) return Fail(QStringLiteral("Codice utente non valido: %1").arg(parser.value(userOption)));
  user.CodiceDitta = parser.value(company);
  // The given date must match the pattern: 31/01/2024 is taken, while 2024-01-31 or 31/02/2024
  // gives an invalid QDate and is refused below. Without the option, today's date is the working
  // date.
  user.Data = parser.isSet(dateOption) ? QDate::fromString(parser.value(dateOption), QStringLiteral("dd/MM/yyyy"))
                                       : QDate::currentDate();
  if (!user.Data.isValid()) return Fail(QStringLiteral("Data non valida: %1").arg(parser.value(dateOption)));
  // The lambda holds its own copy of user, so the three fields must be complete before this call;
  // a later change to the local variable would not reach the provider.
  SetUtenteCorrenteProvider([user] { return user; });

  // The presenter is shared: the message system uses it during the run, and main keeps this
  // pointer to read the collected messages afterwards.
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  SetMessagePresenter(presenter);
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));

  // Kept outside the try blocks so that a stop can set it to 1 while the messages are still
  // printed and the module and database are still closed in the normal order.
  int result = 0;
  try {
    TXDatabase db;
    if (parser.isSet(server)) {
      ToolServer s = ServerFromEnvironment();
      // s is passed by reference, so a password typed during this check is kept in it and goes
      // into the connection settings on the next line.
      if (!ServerSchemaExists(s, file)) return Fail(QStringLiteral("Il database '%1' non esiste!").arg(file));
      ConfigureServerConnection(db, s, file);
    } else {
      db.SetTipoDataBase(tdbSQLite);
      db.SetParams({QStringLiteral("DataBase=") + file});
    }
    // The dictionary folder, the company code and the connection's name are all given before Open.
    db.SetPathDizionario(parser.value(dictionary));
    db.SetCodiceDitta(user.CodiceDitta);
    db.SetDatabaseName(QStringLiteral("GlobalDatabase"));
    db.Open();
    // The initialisation would make a placeholder row for a missing company:
    // the tool refuses instead, so that its success means a usable company.
    if (db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Ditta WHERE IdDitta = :D"),
                       {{QStringLiteral("D"), user.CodiceDitta}})
            .toInt() == 0) {
      // The refusal comes before the module exists, so the tool has not started the
      // initialisation. The message names the company code twice, the second time as the argument
      // of the command that creates it.
      db.Close();
      return Fail(QStringLiteral("La ditta %1 non è nel database %2: crearla con tavo-crea-ditta --codice %1.")
                      .arg(user.CodiceDitta, file));
    }
    std::unique_ptr<TDMIBase> module(CreaDMIBase(nullptr));
    if (!module) return Fail(QStringLiteral("Impossibile creare il modulo base."));
    // Only a program stop is caught here, and the code below goes on to print the messages. An
    // XException passes through to the outer handler, which ends the tool with its text.
    try {
      module->InitDatiDitta(false);
    } catch (const ProgramStopped& e) {
      if (!e.Message().isEmpty()) std::fprintf(stderr, "%s\n", qUtf8Printable(e.Message()));
      result = 1;
    }
    // The messages collected during the run are printed after a successful run as well as after a
    // stop, where they follow the text of the stop itself.
    for (const TMessageRequest& r : presenter->Shown()) std::fprintf(stderr, "%s\n", qUtf8Printable(r.text));
    // The success line goes to standard output, apart from the messages on standard error. It
    // reads ApplConfig only now, after the initialisation has run.
    if (result == 0) {
      std::printf("%s\n", qUtf8Printable(QStringLiteral("Ditta %1 inizializzata: %2, esercizio %3.")
                                             .arg(user.CodiceDitta, ApplConfig.RagioneDitta)
                                             .arg(ApplConfig.EsercizioAttuale)));
    }
    // The module is released explicitly while the database is still open. Left to its destructor
    // at the end of the block, it would go only after Close.
    module.reset();
    db.Close();
  } catch (const XException& e) {
    return Fail(e.Message());
  }
  return result;
}
