/*
 * Prepares scratch databases and settings for the replication tests. Cases start from a database
 * recipe chosen by the virtual Template(): the plain company with its login database, or one of
 * the two recipes defined here. SetUp sends settings and log to the scratch folder, opens the
 * company and login connections, and then writes the login settings a run reads, so the folders
 * have to be redirected before the first WriteLogin. The helpers hand the same folders to a child
 * process and read back its events rows and log.
 */
#include "ReplicaFixture.h"

#include "agents/replication/AgentsCompanyTemplate.h"
#include "agents/replication/ReplicationTestSupport.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "framework/shell/XRegistryStore.h"
#include "replica/ReplicaSettings.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlQuery>

namespace tavotest {

const DatabaseTemplate& ReplicaDemoTemplate() {
  // The demo data carry today's date, so the date goes into the recipe beside the sources: recipes
  // made on two different days differ in this field. Being static, it keeps the date of the first
  // call even if the process runs past midnight.
  static const DatabaseTemplate recipe{QStringLiteral("replica-demo"), CompanySources(),
                                       QDate::currentDate().toString(Qt::ISODate), [](const ScratchDatabase& s) {
                                         // The company has to exist before the concentrator, which
                                         // is created over an open company connection.
                                         CompanyAndLoginTemplate().build(s);
                                         auto ditta = OpenCompanyDatabase(s);
                                         // The concentrator's configuration is written into the
                                         // custom folder, so it gets a copy in the scratch folder
                                         // and the source tree stays as it is.
                                         TXDemoConcentratore::Crea(*ditta,
                                                                   CopyCustomFolder(s.backend, s.filePath("custom")),
                                                                   TXDemoConcentratore::kNomeConcentratore, true);
                                       }};
  return recipe;
}

TAVO_REGISTER_TEMPLATE(ReplicaDemoTemplate);

const DatabaseTemplate& UpgradedCompanyTemplate() {
  static const DatabaseTemplate recipe{QStringLiteral("replica-ditta-aggiornata"), CompanySources(),
                                       QDate::currentDate().toString(Qt::ISODate), [](const ScratchDatabase& s) {
                                         // What CompanyAndLoginTemplate builds, the company a
                                         // copy of its template on SQLite.
                                         BuildCompanyDatabase(s, true);
                                         OpenLoginDatabase(s, QStringLiteral("login"));
                                         UpgradeAgentsCompany(s);
                                       }};
  return recipe;
}

TAVO_REGISTER_TEMPLATE(UpgradedCompanyTemplate);

// SetUp calls this virtually, so a derived fixture changes its starting databases by overriding it
// alone.
const DatabaseTemplate& ReplicaFixture::Template() const { return CompanyAndLoginTemplate(); }

void ReplicaFixture::SetUp() {
  SetUpFromTemplate(Template());
  // Without a database both connections stay null. This return ends only this SetUp, so derived
  // fixtures repeat the check after calling it.
  if (!db) return;
  registryDir = db->filePath(QStringLiteral("registro"));
  userDir = db->filePath(QStringLiteral("utente"));
  logFile = db->filePath(QStringLiteral("replica.log"));
  QDir().mkpath(registryDir);
  QDir().mkpath(userDir);
  // A process-wide redirection of both scopes: the machine settings written below land in the
  // scratch folder, not in the real ones.
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, registryDir);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userDir);
  qputenv("TAVO_REPLICA_LOG", logFile.toUtf8());
  customFolder = SourceDir() + QStringLiteral("/custom/") +
                 (backend() == Backend::SQLite ? QStringLiteral("sqlite/") : QStringLiteral("postgresql/"));

  company = OpenCompanyDatabase(*db);
  login = ConnectLoginDatabase(*db, QStringLiteral("login"));
  // The program names its own login connection "DBLogon".
  login->SetDatabaseName(QStringLiteral("FixtureLogin"));
  // Goes in through the login connection, so it has to follow its opening.
  AddCompany(QStringLiteral("DEMO"), CompanyParams(false));

  if (backend() == Backend::SQLite) {
    WriteLogin(QStringLiteral("TipoDB"), QString::number(tdbSQLite));
    WriteLogin(QStringLiteral("DataBase"), db->filePath(QStringLiteral("login.sqlite")));
  } else {
    // With host localhost, port 5432 and database prova, Server becomes "localhost:5432/prova".
    // DataBase then holds the name "login" inside that database, where SQLite has a file path.
    WriteLogin(QStringLiteral("TipoDB"), QString::number(tdbPostgreSQL));
    // The one documented form, the interactive program's too.
    WriteLogin(QStringLiteral("Server"),
               db->host + QLatin1Char(':') + QString::number(db->port) + QLatin1Char('/') + db->database);
    WriteLogin(QStringLiteral("DataBase"), QStringLiteral("login"));
    WriteLogin(QStringLiteral("UserName"), db->user);
  }
  WriteLogin(QStringLiteral("Dizionario"), DictionaryDir());
  WriteLogin(QStringLiteral("PathCustom"), customFolder);
}

void ReplicaFixture::TearDown() {
  // Both connections close before the base class tears the scratch database down. After a SetUp
  // that stopped early the pointers are null and reset does nothing.
  login.reset();
  company.reset();
  qunsetenv("TAVO_REPLICA_LOG");
  DatabaseTest::TearDown();
}

// On SQLite the new names give the single line "DataBase=<scratch>/ditta.sqlite", while the old
// ones put an empty "SERVER NAME=" line before "DATABASE NAME=". On PostgreSQL both forms have
// five lines, and Port and Catalog keep the same key.
QString ReplicaFixture::CompanyParams(bool oldNames) const {
  QStringList lines;
  if (backend() == Backend::SQLite) {
    if (oldNames) lines << QStringLiteral("SERVER NAME=");
    lines << (oldNames ? QStringLiteral("DATABASE NAME=") : QStringLiteral("DataBase=")) +
                 db->filePath(QStringLiteral("ditta.sqlite"));
  } else {
    lines << (oldNames ? QStringLiteral("SERVER NAME=") : QStringLiteral("HostName=")) + db->host
          << (oldNames ? QStringLiteral("DATABASE NAME=ditta") : QStringLiteral("DataBase=ditta"))
          << (oldNames ? QStringLiteral("USER NAME=") : QStringLiteral("User_Name=")) + db->user
          << QStringLiteral("Port=") + QString::number(db->port) << QStringLiteral("Catalog=") + db->database;
  }
  return lines.join(QStringLiteral("\r\n"));
}

// The row's database type follows the current backend, so params must be written for that backend
// too. Code "DEMO" gets the description "Azienda DEMO".
void ReplicaFixture::AddCompany(const QString& code, const QString& params) {
  InsertRow(*login, QStringLiteral("Ditte"),
            {{QStringLiteral("IdDitta"), code},
             {QStringLiteral("DsDitta"), QStringLiteral("Azienda ") + code},
             {QStringLiteral("DriverName"), QString()},
             {QStringLiteral("Params"), params},
             {QStringLiteral("TipoDataBase"), backend() == Backend::SQLite ? int(tdbSQLite) : int(tdbPostgreSQL)},
             {QStringLiteral("Varie"), QString()}});
}

// A failed write is a fatal failure, but the assertion returns from this helper only: the caller
// goes on with its next statement.
void ReplicaFixture::WriteLogin(const QString& name, const QString& value) {
  ASSERT_TRUE(
      WriteRegistryString(TRegistryRoot::LocalMachine, kReplicaRegPathBase + QStringLiteral("Login"), name, value));
}

// QSettings::setPath does not reach a child process, so the XDG variables carry the same two
// folders to it. The rest of the system environment is kept, and the inserts replace its values of
// the same name.
QProcessEnvironment ReplicaFixture::ChildEnvironment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_DIRS"), registryDir);
  env.insert(QStringLiteral("TAVO_REPLICA_LOG"), logFile);
  // The run starts without the form's one-second wait.
  env.insert(QStringLiteral("TAVO_REPLICA_ATTESA_AVVIO"), QStringLiteral("0"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), userDir);
  env.insert(QStringLiteral("XDG_DATA_HOME"), userDir);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

// Each call queries again, so rows a finished child has committed since the last call are
// included. No rows give an empty vector.
std::vector<ReplicaEvent> ReplicaFixture::Events() const {
  std::vector<ReplicaEvent> rows;
  QSqlQuery q = company->ExecSQL(
      QStringLiteral("SELECT FlStato, Log FROM EventiLog WHERE IdEvento = :Evento ORDER BY KLogEvento"),
      {{QStringLiteral("Evento"), QStringLiteral("MOBIL")}});
  while (q.next()) rows.push_back({q.value(0).toInt(), q.value(1).toString()});
  return rows;
}

QString ReplicaFixture::ReadLog() const {
  QFile file(logFile);
  // A log not yet created reads as empty text, so a check that some text is absent also passes
  // when there is no log.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Reservations and transactions taken here belong to a session apart from the company member's.
// The caller owns the connection.
std::unique_ptr<TXDatabase> ReplicaFixture::OtherCompanySession() const {
  auto other = std::make_unique<TXDatabase>();
  ConfigureConnection(*other, *db, QStringLiteral("ditta"));
  other->Open();
  return other;
}

}  // namespace tavotest
