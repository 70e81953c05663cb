// Creates a login database: the application with the agents menu, one
// company on the given company database (code --codice-ditta, DEMO by
// default), its first administrator (--utente) with the company; then writes
// the registry configuration that points the program at it (into the stores
// the environment names: XDG_CONFIG_HOME, XDG_CONFIG_DIRS; by default the
// machine's /etc/xdg/Brevanta/Registry.ini).
// The administrator's password is typed twice at a prompt without echo, or
// read as the first line of an open file descriptor (--password-fd, for
// scripts); with --dimostrativo (make demo) the user and company are DEMO
// and the password comes from TAVO_DEMO_PASSWORD. It is stored as a hash.
// A failure leaves neither the database nor the configuration behind.
//   tavo-crea-login [--codice-ditta C] [--utente U] --ditta <ditta.sqlite> --locale <folder> <login.sqlite>
//   tavo-crea-login --postgresql [--sostituisci] [...] --ditta <company schema> --locale <folder> <login schema>
// With --postgresql both are schemas of the server that libpq's settings name
// (see ToolDatabase.h) and the configuration names that server: kind 5,
// "Server" host:port/catalog, "Database" the login schema, the user; no
// password is written (the programs read it from the user's password file).
#include "agents/views/Mdimain.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "framework/shell/XPasswordHash.h"
#include "framework/shell/XRegistryStore.h"
#include "replica/DemoLook.h"
#include "tools/ToolDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>
#include <cstdio>
#include <unistd.h>

#ifndef TAVO_DICTIONARY_DIR
// Fallback for a build that does not define the folder. The path is relative, so it resolves
// against the working directory; main makes it absolute before writing it to the configuration.
#define TAVO_DICTIONARY_DIR "dictionary"
#endif
#ifndef TAVO_CUSTOM_DIR
#define TAVO_CUSTOM_DIR "custom/sqlite"
#endif

namespace {

// Returns 1 so that main can report and leave with a failing exit code in one statement, return
// Fail(...).
int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
  return 1;
}

// Builds one INSERT with named placeholders: the map's keys give the column names and, with a
// colon in front, the markers that the same map then binds. For {"IdTileArea", "DsTileArea"} the
// statement ends in (DsTileArea, IdTileArea) VALUES (:DsTileArea, :IdTileArea), because a
// QVariantMap iterates in key order. Table and column names go into the SQL text as they are, so
// they must be constants of the code; only the values are bound.
void Insert(TXDatabase& db, const QString& table, const QVariantMap& values) {
  QStringList names, marks;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    names << it.key();
    marks << QLatin1Char(':') + it.key();
  }
  db.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(", "), marks.join(", ")), values);
}

// The application's menu lines: the agents tree, groups as folders.
QString MenuAgenti() {
  // Each line has six fields separated by semicolons. An entry is code;text;command;M;;1 and a
  // folder is code;text;[code];;;1. A top-level code has two digits, and a child's code is its
  // folder's code followed by two digits of its own, so the code alone carries the tree.
  QStringList lines;
  // Maps a group's name to the code of its folder; children, below, holds how many entries the
  // group has so far.
  QHash<QString, QString> groups;
  int top = 0;
  QHash<QString, int> children;
  for (const TVoceMenuAgenti& v : VociMenuAgenti()) {
    const QString group = QString::fromUtf8(v.gruppo);
    // The command is a fixed prefix plus the choice's number: a scelta of 12 gives XZQV12.
    const QString command = QStringLiteral("XZQV") + QString::number(v.scelta);
    if (group.isEmpty()) {
      // An entry without a group sits at the top level and takes the next number of the counter
      // that the folders use too, so the two kinds are numbered together in list order. The first
      // one becomes 01.
      lines << QStringLiteral("%1;%2;%3;M;;1")
                   .arg(++top, 2, 10, QLatin1Char('0'))
                   .arg(QString::fromUtf8(v.voce), command);
      continue;
    }
    // The folder's line is written when its group first turns up, so it comes before its children,
    // and later entries of the group find the code in the map even if other groups came in
    // between.
    if (!groups.contains(group)) {
      groups.insert(group, QStringLiteral("%1").arg(++top, 2, 10, QLatin1Char('0')));
      lines << groups[group] + u';' + group + QStringLiteral(";[") + groups[group] + QStringLiteral("];;;1");
    }
    // A missing key starts at 0 in the hash, so the first child of a group is number 1. The third
    // entry of folder 02 gets the code 0203.
    const int n = ++children[group];
    lines << QStringLiteral("%1%2;%3;%4;M;;1")
                 .arg(groups[group])
                 .arg(n, 2, 10, QLatin1Char('0'))
                 .arg(QString::fromUtf8(v.voce), command);
  }
  // The print choices, which the rights check on their print code.
  const QString stampe = QStringLiteral("%1").arg(++top, 2, 10, QLatin1Char('0'));
  // The same folder form as the groups above, with the next free top-level number, so the prints
  // come last in the menu.
  lines << stampe + QStringLiteral(";Stampe agenti;[") + stampe + QStringLiteral("];;;1");
  const std::pair<const char*, const char*> codici[] = {{"Stampa agenti", "XZQVAGENTI0105D"},
                                                        {"Stampa clienti", "XZQVAGENTI0104D"},
                                                        {"Stampa giri visita agenti", "XZQVAGENTI0106D"},
                                                        {"Stampa schema documenti", "XZQVAGENTI0110D"},
                                                        {"Stampa messaggi", "XZQVAGENTI0111D"},
                                                        {"Stampa sostituzioni", "XZQVAGENTI0112D"}};
  // A counter of its own, because numbering starts again at 01 inside the prints folder: if the
  // folder is 05, the first print is 0501 and the sixth 0506.
  int n = 0;
  for (const auto& [voce, codice] : codici)
    lines << QStringLiteral("%1%2;%3;%4;M;;1")
                 .arg(stampe)
                 .arg(++n, 2, 10, QLatin1Char('0'))
                 .arg(QString::fromUtf8(voce), QString::fromLatin1(codice));
  // The whole menu becomes one text with CRLF between the lines, stored in the Menu column of the
  // Applicazioni row.
  return lines.join(QStringLiteral("\r\n"));
}

// True when this user can write the settings file (or create it).
bool CanWrite(const QString& file) {
  // An existing file is judged by its own permission; the folder's matters only when the file has
  // yet to be created.
  if (QFileInfo::exists(file)) return ::access(QFile::encodeName(file).constData(), W_OK) == 0;
  // Climbs to the nearest folder that exists, since the missing ones would have to be created
  // there. If /etc/xdg exists but /etc/xdg/Brevanta does not, /etc/xdg is the one tested. The root
  // exists, so the climb ends.
  QString folder = QFileInfo(file).absolutePath();
  while (!QFileInfo::exists(folder)) folder = QFileInfo(folder).absolutePath();
  // Creating an entry in a folder takes both write and search permission on it.
  return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The name shown in the error messages. Where USER is unset or empty, the numeric effective user
// id stands in for it, so the message still names somebody.
QString UserName() {
  return QString::fromLocal8Bit(qgetenv("USER")).isEmpty() ? QString::number(::geteuid())
                                                           : QString::fromLocal8Bit(qgetenv("USER"));
}

}  // namespace

// The order of the steps matters: arguments and the settings file are checked first, then the
// password is obtained, then the database is built, and the configuration is written last.
// Refusals in the first two stages have nothing to clean up. From the creation of the database on,
// the failure paths call undo before returning.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-crea-login"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Crea il database di login e la configurazione del programma."));
  parser.addHelpOption();
  const QCommandLineOption company(QStringLiteral("ditta"), QStringLiteral("Il database della ditta (file o schema)."),
                                   QStringLiteral("file"));
  const QCommandLineOption companyCode(QStringLiteral("codice-ditta"), QStringLiteral("Codice della ditta (DEMO)."),
                                       QStringLiteral("codice"), QStringLiteral("DEMO"));
  const QCommandLineOption companyName(QStringLiteral("ragione-sociale"),
                                       QStringLiteral("Descrizione della ditta nel login (il codice se assente)."),
                                       QStringLiteral("testo"));
  const QCommandLineOption userOption(QStringLiteral("utente"), QStringLiteral("Nome del primo amministratore."),
                                      QStringLiteral("nome"));
  const QCommandLineOption passwordFd(QStringLiteral("password-fd"),
                                      QStringLiteral("Legge la password dell'amministratore dal descrittore indicato."),
                                      QStringLiteral("numero"));
  const QCommandLineOption demo(
      QStringLiteral("dimostrativo"),
      QStringLiteral("Il login della demo: utente e ditta DEMO, password da TAVO_DEMO_PASSWORD."));
  const QCommandLineOption local(QStringLiteral("locale"), QStringLiteral("La cartella locale del programma."),
                                 QStringLiteral("cartella"));
  // The demo's custom folder holds the replication configuration too.
  const QCommandLineOption custom(QStringLiteral("custom"), QStringLiteral("La cartella custom della ditta."),
                                  QStringLiteral("cartella"),
                                  ShippedFolder(QStringLiteral("custom/sqlite"), QStringLiteral(TAVO_CUSTOM_DIR)));
  const QCommandLineOption dictionaryOption(
      QStringLiteral("dizionario"), QStringLiteral("Cartella del dizionario dati."), QStringLiteral("cartella"),
      ShippedFolder(QStringLiteral("dictionary"), QStringLiteral(TAVO_DICTIONARY_DIR)));
  const QCommandLineOption server(QStringLiteral("postgresql"),
                                  QStringLiteral("Login e ditta sono schemi del server PostgreSQL indicato da PGHOST, "
                                                 "PGPORT, PGUSER e PGDATABASE."));
  const QCommandLineOption replace(
      QStringLiteral("sostituisci"),
      QStringLiteral("Sul server, sostituisce un database di login con lo stesso nome creato "
                     "da questo programma."));
  parser.addOption(server);
  parser.addOption(replace);
  parser.addOption(demo);
  parser.addOption(company);
  parser.addOption(companyCode);
  parser.addOption(companyName);
  parser.addOption(userOption);
  parser.addOption(passwordFd);
  parser.addOption(local);
  parser.addOption(custom);
  parser.addOption(dictionaryOption);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Il file del database di login."));
  // Handles --help and unknown options by itself and ends the process in those cases, so the code
  // below sees only a command line that parsed.
  parser.process(app);
  // --ditta and --locale have the form of options but are compulsory, so the parser does not
  // enforce them and this test must.
  if (parser.positionalArguments().size() != 1 || !parser.isSet(company) || !parser.isSet(local))
    return Fail(
        QStringLiteral("Uso: tavo-crea-login [--postgresql] --codice-ditta <codice> --utente <nome> --ditta <ditta> "
                       "--locale <cartella> <login>"));
  const bool pg = parser.isSet(server);
  const bool isDemo = parser.isSet(demo);
  // A schema name stays as typed, while a file path is made absolute: it ends up in the
  // configuration, or in the Ditte row for the company, and is read by programs started from other
  // folders.
  const QString file =
      pg ? parser.positionalArguments().first() : QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
  const QString companyFile = pg ? parser.value(company) : QFileInfo(parser.value(company)).absoluteFilePath();
  // An existing SQLite login is never overwritten, and --sostituisci has no effect here. undo
  // relies on this test: it may delete the file by name because no such file was there when the
  // run began.
  if (!pg && QFileInfo::exists(file)) return Fail(QStringLiteral("Il file %1 esiste già.").arg(file));
  if (!pg && !QFileInfo::exists(companyFile)) return Fail(QStringLiteral("Il file %1 non esiste.").arg(companyFile));
  // The code is trimmed and put in upper case before its length is checked, so " demo " is
  // accepted as DEMO; after that it must have 1 to 10 characters. With --dimostrativo the option's
  // own value is ignored.
  const QString code = isDemo ? QStringLiteral("DEMO") : parser.value(companyCode).trimmed().toUpper();
  if (code.isEmpty() || code.size() > 10) return Fail(QStringLiteral("Codice ditta non valido: '%1'.").arg(code));
  const QString userName = isDemo ? QStringLiteral("DEMO") : parser.value(userOption).trimmed().toUpper();
  // --utente has no default, so leaving it out gives an empty name and stops here, unless
  // --dimostrativo has supplied one.
  if (userName.isEmpty()) return Fail(QStringLiteral("Indicare con --utente il nome del primo amministratore."));
  // Three cases in order: the demo's fixed name, the given name if it is not blank, otherwise the
  // company code.
  const QString description = isDemo                                          ? QStringLiteral("Ferramenta Demo S.r.l.")
                              : parser.value(companyName).trimmed().isEmpty() ? code
                                                                              : parser.value(companyName).trimmed();

  // The configuration's file must be writable before anything is made.
  const QString settingsFile =
      QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Brevanta"), QStringLiteral("Registry"))
          .fileName();
  // Tested early so that a run without the rights does not build a database first. The write near
  // the end can still fail, and that case is handled there with undo.
  if (!CanWrite(settingsFile))
    return Fail(QStringLiteral("L'utente %1 non può scrivere la configurazione del programma %2: nessuna modifica.")
                    .arg(UserName(), settingsFile));

  QString password;
  // Only one source is used, in this order: the demo's environment variable, the descriptor, the
  // terminal. With --dimostrativo a --password-fd on the same command line is not read.
  if (isDemo) {
    password = qEnvironmentVariable("TAVO_DEMO_PASSWORD");
    if (password.trimmed().isEmpty())
      return Fail(QStringLiteral("Indicare la password dell'utente DEMO in TAVO_DEMO_PASSWORD."));
  } else if (parser.isSet(passwordFd)) {
    bool ok = false;
    const int fd = parser.value(passwordFd).toInt(&ok);
    // Text that is not a number, a negative number and a failed read all end as nullopt and share
    // one message.
    const std::optional<QString> read = ok && fd >= 0 ? ReadSecretFromDescriptor(fd) : std::nullopt;
    if (!read)
      return Fail(QStringLiteral("Impossibile leggere la password dal descrittore %1.").arg(parser.value(passwordFd)));
    password = *read;
  } else {
    password = PromptSecret(QStringLiteral("Password dell'utente %1: ").arg(userName));
    // PromptSecret gives an empty text both for an empty answer and when there is no terminal to
    // ask on, which is why the message also mentions --password-fd.
    if (password.isEmpty())
      return Fail(
          QStringLiteral("Indicare la password dell'utente %1 (al terminale, o con --password-fd).").arg(userName));
    if (PromptSecret(QStringLiteral("Ripetere la password: ")) != password)
      return Fail(QStringLiteral("Le due password non coincidono: nessuna modifica."));
  }
  // Catches what the branches above let through: an empty first line from the descriptor, and a
  // password made only of spaces, typed or read.
  if (password.trimmed().isEmpty()) return Fail(QStringLiteral("La password dell'utente %1 è vuota.").arg(userName));

  // Declared outside the try block because undo and the configuration need it afterwards. It is
  // passed by reference to the server functions, which may store in it a password typed at their
  // prompt.
  ToolServer pgServer;
  bool created = false;  // only a login schema this run made is dropped on failure
  // Captures by reference, so it acts on the values of created and pgServer at the time of the
  // failure and not on the initial ones above.
  const auto undo = [&] {
    if (pg) {
      if (created) DropServerSchema(pgServer, file);
    } else {
      QFile::remove(file);
      const QFileInfo info(file);
      // Also removes the companion file beside the database: for login.sqlite that is
      // login.contatori.sqlite. completeBaseName cuts only the last suffix, so a.b.sqlite pairs
      // with a.b.contatori.sqlite.
      QFile::remove(info.dir().filePath(info.completeBaseName() + QStringLiteral(".contatori.sqlite")));
    }
  };
  try {
    // Lives inside the try block, so on an exception it is destroyed before the handler calls undo
    // to remove the file or drop the schema.
    TXDatabase db;
    if (pg) {
      pgServer = ServerFromEnvironment();
      // The company must already be there; this tool only records where it is. Nothing has been
      // made yet at this point, so the return needs no undo.
      if (!ServerSchemaExists(pgServer, companyFile))
        return Fail(QStringLiteral("Il database '%1' non esiste!").arg(companyFile));
      CreateServerSchema(pgServer, file, parser.isSet(replace), ToolMark(QStringLiteral("login"), isDemo));
      // Set only after CreateServerSchema has returned. If that call refuses because the schema
      // exists or belongs to another use, the flag stays false and undo leaves that schema alone.
      created = true;
      ConfigureServerConnection(db, pgServer, file);
    } else {
      db.SetTipoDataBase(tdbSQLite);
      db.SetParams({QStringLiteral("DataBase=") + file});
    }
    db.Open();
    ApplicaScriptSistema(db);
    DictionaryFolders folders;
    folders.standard = parser.value(dictionaryOption);
    // The tables are made before the write transaction below is opened, so a failure here is
    // cleaned up by undo and not by a rollback.
    CreaSchemaDizionario(db, folders, QStringLiteral("Login"));
    // The rows from here to Commit form one transaction. Parents go in before the rows that carry
    // their ids: application, company, user and group before UtentiDitte, and tile areas before
    // tiles.
    db.StartWriteTransaction();
    Insert(db, QStringLiteral("Applicazioni"),
           {{"IdApplicazione", 1},
            {"DsApplicazione", "Tavo Agenti Server"},
            {"Menu", MenuAgenti()},
            {"AliasMenu", ""},
            {"TipoMaiuscole", 1}});
    // DriverName, Params and TipoDataBase describe the same connection and must change together,
    // which is why all three follow pg. For a file, Params is a single entry such as
    // DataBase=/srv/ditta.sqlite; for the server it is the list that ServerCompanyParams builds.
    Insert(db, QStringLiteral("Ditte"),
           {{"IdDitta", code},
            {"DsDitta", description},
            {"DriverName", pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")},
            {"Params", pg ? ServerCompanyParams(pgServer, companyFile) : QStringLiteral("DataBase=") + companyFile},
            {"TipoDataBase", int(pg ? tdbPostgreSQL : tdbSQLite)},
            {"Varie", ""}});
    // Id 1 is repeated in the UtentiDitte row and in the "Utente" preference written at the end,
    // so the three must stay equal.
    Insert(db, QStringLiteral("Utenti"),
           {{"IdUtente", 1},
            {"DsUtente", userName},
            {"PWDUtente", HashPassword(password)},
            {"FlAdmin", 1},
            {"NTUserName", ""},
            {"FlNoPasswordPolicy", 1}});
    // Group 0 of application 1 has to exist under this number because the UtentiDitte row below
    // puts the administrator in it.
    Insert(db, QStringLiteral("GruppiUtenti"),
           {{"IdApplicazione", 1}, {"IdGruppoUtenti", 0}, {"DsGruppoUtenti", "Tutti"}, {"Menu", ""}});
    // Joins the administrator, the company and the group within application 1. The ids repeat
    // those of the rows above, and IdDitta uses the same normalised code as the Ditte row.
    Insert(db, QStringLiteral("UtentiDitte"),
           {{"IdApplicazione", 1},
            {"IdUtente", 1},
            {"IdDitta", code},
            {"IdGruppoUtenti", 0},
            {"Menu", ""},
            {"MenuP", ""},
            {"Opzioni", ""},
            {"OpzioniADM", "FlAbilitaLogAccessi=S"}});
    // The dashboard's tiles.
    for (const auto& [area, name] : DemoTileAreas())
      Insert(db, QStringLiteral("TilesAree"), {{"IdTileArea", area}, {"DsTileArea", name}});
    for (const TXTileRow& r : DemoTileRows())
      Insert(db, QStringLiteral("Tiles"),
             {{"IdTile", r.IdTile},
              {"IdTileArea", r.IdTileArea},
              {"TileData", r.TileData},
              {"SceltaMenu", r.SceltaMenu},
              {"DsTile", r.DsTile}});
    // The prints' export devices: PDF, spreadsheet, HTML and text share the
    // system's own device; no word-processor output.
    Insert(db, QStringLiteral("ExportDevices"),
           {{"IdExportDevices", 0},
            {"AcrobatLibrary", "TavoExport"},
            {"ExcelLibrary", "TavoExport"},
            {"WordLibrary", ""},
            {"HTMLLibrary", "TavoExport"},
            {"TextLibrary", "TavoExport"}});
    // Commit and Close come before the configuration is written, so the program is pointed only at
    // a finished database.
    db.Commit();
    db.Close();
  } catch (const XException& e) {
    undo();
    return Fail(e.Message());
  }
  password.fill(QChar(0));

  // The configuration the program reads: the login database and the folders.
  const QString base = QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\");
  // Two keys share the base path: Login, written to the machine's store, and Preferenze, written
  // to the current user's.
  const QString login = base + QStringLiteral("Login");
  // The slash at the end is needed because subfolders are appended directly: /srv/tavo becomes
  // /srv/tavo/, and PathModelli then becomes /srv/tavo/Modelli/.
  const QString localFolder = QFileInfo(parser.value(local)).absoluteFilePath() + u'/';
  QDir().mkpath(localFolder);
  // Server and UserName stay empty for a file database, and Password is written empty in both
  // cases. On the server, Database goes through SchemaName, so the configuration holds the
  // lower-case name under which the schema was created.
  const struct {
    const char* name;
    QString value;
  } values[] = {
      {"Server", pg ? ServerRegistryValue(pgServer) : QString()},
      {"Database", pg ? SchemaName(file) : file},
      {"TipoDB", QString::number(int(pg ? tdbPostgreSQL : tdbSQLite))},
      {"UserName", pg ? pgServer.user : QString()},
      {"Password", QString()},
      {"PathLocale", localFolder},
      {"Dizionario", QFileInfo(parser.value(dictionaryOption)).absoluteFilePath() + u'/'},
      {"PathModelli", localFolder + QStringLiteral("Modelli/")},
      {"PathCustom", QFileInfo(parser.value(custom)).absoluteFilePath() + u'/'},
  };
  QStringList lines;
  // One name=value text for each entry, for example PathModelli=/srv/tavo/Modelli/.
  for (const auto& v : values) lines << QString::fromLatin1(v.name) + u'=' + v.value;
  if (!WriteRegistryValues(TRegistryRoot::LocalMachine, login, lines)) {
    // The database is complete by now but nothing points at it, so it is removed again to keep the
    // promise that a failed run changes nothing.
    undo();
    return Fail(QStringLiteral("L'utente %1 non può scrivere la configurazione del programma %2: nessuna modifica.")
                    .arg(UserName(), settingsFile));
  }
  // The user's own last choice, for the login dialog; the machine's
  // configuration above is what counts.
  WriteRegistryString(TRegistryRoot::CurrentUser, base + QStringLiteral("Preferenze"), QStringLiteral("Ditta"), code);
  // The preference holds the user's id and not the name: "1" is the IdUtente inserted above.
  WriteRegistryString(TRegistryRoot::CurrentUser, base + QStringLiteral("Preferenze"), QStringLiteral("Utente"),
                      QStringLiteral("1"));
  std::printf("%s\n", qUtf8Printable(QStringLiteral("Login creato: ditta %1, amministratore %2; configurazione in %3")
                                         .arg(code, userName, settingsFile)));
  return 0;
}
