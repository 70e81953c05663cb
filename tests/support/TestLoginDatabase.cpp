/*
 * Builds, copies, opens and fills login databases for tests. OpenLoginDatabase first tries to copy
 * LoginTemplate and otherwise runs buildLogin, the same steps the template is made with; both ways
 * end in ConnectLoginDatabase. The tables start empty, so a test that needs an application,
 * company and user calls SeedLoginDatabase on the open connection.
 */
#include "support/TestLoginDatabase.h"

#include "framework/data/XSchema.h"
#include "support/TestConnections.h"

#include <QStringList>

namespace tavotest {

namespace {

// Applies the system scripts first, then creates the "Login" tables from the dictionary folder
// under SourceDir(). Its connection is closed before returning.
void buildLogin(const ScratchDatabase& scratch, const QString& logical) {
  PrepareCompanyDatabase(scratch, logical);
  TXDatabase db;
  ConfigureConnection(db, scratch, logical);
  db.Open();
  DictionaryFolders folders;
  folders.standard = SourceDir() + QStringLiteral("/dictionary");
  CreaSchemaDizionario(db, folders, QStringLiteral("Login"));
  db.Close();
}

}  // namespace

const DatabaseTemplate& LoginTemplate() {
  // A function-local static is built on first use, so the registration below can call this during
  // static initialisation whatever the order of the source files.
  static const DatabaseTemplate login{QStringLiteral("login"),
                                      {QStringLiteral("dictionary"), QStringLiteral("sql")},
                                      {},
                                      [](const ScratchDatabase& s) { buildLogin(s, QStringLiteral("login")); },
                                      true};
  return login;
}

TAVO_REGISTER_TEMPLATE(LoginTemplate);

std::unique_ptr<TXDatabase> OpenLoginDatabase(const ScratchDatabase& scratch, const QString& logical) {
  // The template always holds the logical name "login"; the copy may take another name through
  // `logical`.
  if (!CopyTemplateDatabase(scratch, LoginTemplate(), QStringLiteral("login"), logical)) buildLogin(scratch, logical);
  return ConnectLoginDatabase(scratch, logical);
}

std::unique_ptr<TXDatabase> ConnectLoginDatabase(const ScratchDatabase& scratch, const QString& logical) {
  auto db = std::make_unique<TXDatabase>();
  db->SetDatabaseName(QStringLiteral("DBLogon"));
  ConfigureConnection(*db, scratch, logical);
  db->Open();
  return db;
}

// QVariantMap iterates in key order, so names and marks line up: IdDitta and DsDitta give
// "(DsDitta, IdDitta) VALUES (:DsDitta, :IdDitta)". Table and column names enter the SQL as text,
// only values are bound, and the map must not be empty.
void InsertRow(TXDatabase& db, const QString& table, const QVariantMap& values) {
  QStringList names, marks;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    names << it.key();
    marks << QLatin1Char(':') + it.key();
  }
  db.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(", "), marks.join(", ")), values);
}

void SeedLoginDatabase(TXDatabase& db, const LoginSeed& seed) {
  InsertRow(db, "Applicazioni",
            {{"IdApplicazione", 1},
             {"DsApplicazione", "Agenti"},
             {"Menu", seed.menu},
             {"AliasMenu", ""},
             {"TipoMaiuscole", 1}});
  // The company is described as SQLite whichever backend holds the login database, so
  // seed.companyParams must be SQLite parameters.
  InsertRow(db, "Ditte",
            {{"IdDitta", "DEMO"},
             {"DsDitta", "Azienda dimostrativa"},
             {"DriverName", "SQLite"},
             {"Params", seed.companyParams},
             {"TipoDataBase", 6},
             {"Varie", ""}});
  InsertRow(db, "Utenti",
            {{"IdUtente", 1},
             {"DsUtente", "ROSSI"},
             {"PWDUtente", seed.storedPassword},
             {"FlAdmin", 0},
             {"NTUserName", ""},
             {"FlNoPasswordPolicy", 0}});
  InsertRow(db, "GruppiUtenti",
            {{"IdApplicazione", 1}, {"IdGruppoUtenti", 0}, {"DsGruppoUtenti", "Tutti"}, {"Menu", ""}});
  // Ties the rows above together by their keys: application 1, user 1, company "DEMO" and group 0.
  // A change to one of those keys must be repeated here.
  InsertRow(db, "UtentiDitte",
            {{"IdApplicazione", 1},
             {"IdUtente", 1},
             {"IdDitta", "DEMO"},
             {"IdGruppoUtenti", 0},
             {"Menu", ""},
             {"MenuP", ""},
             {"Opzioni", ""},
             {"OpzioniADM", ""}});
}

}  // namespace tavotest
