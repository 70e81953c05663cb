// Creates the demo login database on SQLite: the application with the agents
// menu, the DEMO company on the given company file, the demo user and its
// company; then writes the registry configuration that points the program at
// it (into the stores the environment names: XDG_CONFIG_HOME, XDG_CONFIG_DIRS).
// The demo user's password comes from the environment variable
// TAVO_DEMO_PASSWORD and is stored as a hash.
//   tavo-crea-login --ditta <ditta.sqlite> --locale <folder> <login.sqlite>
//   tavo-crea-login --postgresql [--sostituisci] --ditta <company schema> --locale <folder> <login schema>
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
#include <QVariantMap>
#include <cstdio>

#ifndef TAVO_DICTIONARY_DIR
#define TAVO_DICTIONARY_DIR "dictionary"
#endif
#ifndef TAVO_CUSTOM_DIR
#define TAVO_CUSTOM_DIR "custom/sqlite"
#endif

namespace {

int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
  return 1;
}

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
  QStringList lines;
  QHash<QString, QString> groups;
  int top = 0;
  QHash<QString, int> children;
  for (const TVoceMenuAgenti& v : VociMenuAgenti()) {
    const QString group = QString::fromUtf8(v.gruppo);
    const QString command = QStringLiteral("XZQV") + QString::number(v.scelta);
    if (group.isEmpty()) {
      lines << QStringLiteral("%1;%2;%3;M;;1").arg(++top, 2, 10, QLatin1Char('0')).arg(QString::fromUtf8(v.voce), command);
      continue;
    }
    if (!groups.contains(group)) {
      groups.insert(group, QStringLiteral("%1").arg(++top, 2, 10, QLatin1Char('0')));
      lines << groups[group] + u';' + group + QStringLiteral(";[") + groups[group] + QStringLiteral("];;;1");
    }
    const int n = ++children[group];
    lines << QStringLiteral("%1%2;%3;%4;M;;1")
                 .arg(groups[group])
                 .arg(n, 2, 10, QLatin1Char('0'))
                 .arg(QString::fromUtf8(v.voce), command);
  }
  // The print choices, which the rights check on their print code.
  const QString stampe = QStringLiteral("%1").arg(++top, 2, 10, QLatin1Char('0'));
  lines << stampe + QStringLiteral(";Stampe agenti;[") + stampe + QStringLiteral("];;;1");
  const std::pair<const char*, const char*> codici[] = {
      {"Stampa agenti", "XZQVAGENTI0105D"},        {"Stampa clienti", "XZQVAGENTI0104D"},
      {"Stampa giri visita agenti", "XZQVAGENTI0106D"}, {"Stampa schema documenti", "XZQVAGENTI0110D"},
      {"Stampa messaggi", "XZQVAGENTI0111D"},      {"Stampa sostituzioni", "XZQVAGENTI0112D"}};
  int n = 0;
  for (const auto& [voce, codice] : codici)
    lines << QStringLiteral("%1%2;%3;%4;M;;1")
                 .arg(stampe)
                 .arg(++n, 2, 10, QLatin1Char('0'))
                 .arg(QString::fromUtf8(voce), QString::fromLatin1(codice));
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-crea-login"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Crea il database di login dimostrativo SQLite."));
  parser.addHelpOption();
  const QCommandLineOption company(QStringLiteral("ditta"), QStringLiteral("Il file del database della ditta DEMO."),
                                   QStringLiteral("file"));
  const QCommandLineOption local(QStringLiteral("locale"), QStringLiteral("La cartella locale del programma."),
                                 QStringLiteral("cartella"));
  // The demo's custom folder holds the replication configuration too.
  const QCommandLineOption custom(QStringLiteral("custom"), QStringLiteral("La cartella custom della ditta."),
                                  QStringLiteral("cartella"), QStringLiteral(TAVO_CUSTOM_DIR));
  const QCommandLineOption server(QStringLiteral("postgresql"),
                                  QStringLiteral("Login e ditta sono schemi del server PostgreSQL indicato da PGHOST, "
                                                 "PGPORT, PGUSER e PGDATABASE."));
  const QCommandLineOption replace(QStringLiteral("sostituisci"),
                                   QStringLiteral("Sul server, sostituisce un database di login con lo stesso nome."));
  parser.addOption(server);
  parser.addOption(replace);
  parser.addOption(company);
  parser.addOption(local);
  parser.addOption(custom);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Il file del database di login."));
  parser.process(app);
  if (parser.positionalArguments().size() != 1 || !parser.isSet(company) || !parser.isSet(local))
    return Fail(QStringLiteral("Uso: tavo-crea-login --ditta <ditta.sqlite> --locale <cartella> <login.sqlite>"));
  const bool pg = parser.isSet(server);
  const QString file = pg ? parser.positionalArguments().first() : QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
  const QString companyFile = pg ? parser.value(company) : QFileInfo(parser.value(company)).absoluteFilePath();
  if (!pg && QFileInfo::exists(file)) return Fail(QStringLiteral("Il file %1 esiste già.").arg(file));
  if (!pg && !QFileInfo::exists(companyFile)) return Fail(QStringLiteral("Il file %1 non esiste.").arg(companyFile));
  const QString password = qEnvironmentVariable("TAVO_DEMO_PASSWORD");
  if (password.trimmed().isEmpty()) return Fail(QStringLiteral("Indicare la password dell'utente DEMO in TAVO_DEMO_PASSWORD."));

  ToolServer pgServer;
  bool created = false;  // only a login schema this run made is dropped on failure
  try {
    TXDatabase db;
    if (pg) {
      pgServer = ServerFromEnvironment();
      if (!ServerSchemaExists(pgServer, companyFile))
        return Fail(QStringLiteral("Il database '%1' non esiste!").arg(companyFile));
      CreateServerSchema(pgServer, file, parser.isSet(replace));
      created = true;
      ConfigureServerConnection(db, pgServer, file);
    } else {
      db.SetTipoDataBase(tdbSQLite);
      db.SetParams({QStringLiteral("DataBase=") + file});
    }
    db.Open();
    ApplicaScriptSistema(db);
    DictionaryFolders folders;
    folders.standard = QStringLiteral(TAVO_DICTIONARY_DIR);
    CreaSchemaDizionario(db, folders, QStringLiteral("Login"));
    db.StartWriteTransaction();
    Insert(db, QStringLiteral("Applicazioni"),
           {{"IdApplicazione", 1}, {"DsApplicazione", "Tavo Agenti Server"}, {"Menu", MenuAgenti()}, {"AliasMenu", ""},
            {"TipoMaiuscole", 1}});
    Insert(db, QStringLiteral("Ditte"),
           {{"IdDitta", "DEMO"}, {"DsDitta", "Ferramenta Demo S.r.l."},
            {"DriverName", pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")},
            {"Params", pg ? ServerCompanyParams(pgServer, companyFile) : QStringLiteral("DataBase=") + companyFile},
            {"TipoDataBase", int(pg ? tdbPostgreSQL : tdbSQLite)}, {"Varie", ""}});
    Insert(db, QStringLiteral("Utenti"),
           {{"IdUtente", 1}, {"DsUtente", "DEMO"}, {"PWDUtente", HashPassword(password)}, {"FlAdmin", 1},
            {"NTUserName", ""}, {"FlNoPasswordPolicy", 1}});
    Insert(db, QStringLiteral("GruppiUtenti"),
           {{"IdApplicazione", 1}, {"IdGruppoUtenti", 0}, {"DsGruppoUtenti", "Tutti"}, {"Menu", ""}});
    Insert(db, QStringLiteral("UtentiDitte"),
           {{"IdApplicazione", 1}, {"IdUtente", 1}, {"IdDitta", "DEMO"}, {"IdGruppoUtenti", 0}, {"Menu", ""},
            {"MenuP", ""}, {"Opzioni", ""}, {"OpzioniADM", "FlAbilitaLogAccessi=S"}});
    // The dashboard's tiles.
    for (const auto& [area, name] : DemoTileAreas())
      Insert(db, QStringLiteral("TilesAree"), {{"IdTileArea", area}, {"DsTileArea", name}});
    for (const TXTileRow& r : DemoTileRows())
      Insert(db, QStringLiteral("Tiles"),
             {{"IdTile", r.IdTile}, {"IdTileArea", r.IdTileArea}, {"TileData", r.TileData}, {"SceltaMenu", r.SceltaMenu},
              {"DsTile", r.DsTile}});
    // The prints' export devices: PDF, spreadsheet, HTML and text share the
    // system's own device; no word-processor output.
    Insert(db, QStringLiteral("ExportDevices"),
           {{"IdExportDevices", 0}, {"AcrobatLibrary", "TavoExport"}, {"ExcelLibrary", "TavoExport"},
            {"WordLibrary", ""}, {"HTMLLibrary", "TavoExport"}, {"TextLibrary", "TavoExport"}});
    db.Commit();
    db.Close();
  } catch (const XException& e) {
    if (pg) {
      if (created) DropServerSchema(pgServer, file);
    } else {
      QFile::remove(file);
    }
    return Fail(e.Message());
  }

  // The configuration the program reads: the login database and the folders.
  const QString base = QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\");
  const QString login = base + QStringLiteral("Login");
  const QString localFolder = QFileInfo(parser.value(local)).absoluteFilePath() + u'/';
  QDir().mkpath(localFolder);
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
      {"Dizionario", QStringLiteral(TAVO_DICTIONARY_DIR) + u'/'},
      {"PathModelli", localFolder + QStringLiteral("Modelli/")},
      {"PathCustom", QFileInfo(parser.value(custom)).absoluteFilePath() + u'/'},
  };
  for (const auto& v : values)
    if (!WriteRegistryString(TRegistryRoot::LocalMachine, login, QString::fromLatin1(v.name), v.value))
      return Fail(QStringLiteral("Impossibile scrivere la configurazione del programma."));
  WriteRegistryString(TRegistryRoot::CurrentUser, base + QStringLiteral("Preferenze"), QStringLiteral("Ditta"),
                      QStringLiteral("DEMO"));
  WriteRegistryString(TRegistryRoot::CurrentUser, base + QStringLiteral("Preferenze"), QStringLiteral("Utente"),
                      QStringLiteral("1"));
  return 0;
}
