/*
 * Checks how the program reads its arguments, its start-up wait and its stored login settings.
 * Most cases are tables of input text and expected result, where unreadable text usually falls
 * back to a default. A folder argument that can't be used is the exception and raises an error.
 * None of the cases opens a database.
 */
#include "replica/ReplicaCommandLine.h"
#include "replica/ReplicaSettings.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/XPassword.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Blanks around the number are ignored. A number outside 0 to 2, a text or nothing gives the total
// run.
TEST(ReplicaCommandLine, KindOfRunFromText) {
  const struct {
    const char* text;
    TNXZQVAgentiFlSincronizzazione kind;
  } cases[] = {{"0", tnTotale},  {"1", tnNormale}, {"2", tnRicezione}, {"7", tnTotale},
               {"-1", tnTotale}, {"x", tnTotale},  {"", tnTotale},     {" 2 ", tnRicezione}};
  for (const auto& c : cases) EXPECT_EQ(TipoSincronizzazioneDaTesto(QString::fromLatin1(c.text)), c.kind) << c.text;
}

TEST(ReplicaCommandLine, FlagsOfEachKind) {
  EXPECT_EQ(FlagsSincronizzazione(tnTotale), (TFlagsSincronizzazione{true, true, false}));
  EXPECT_EQ(FlagsSincronizzazione(tnNormale), (TFlagsSincronizzazione{false, false, false}));
  EXPECT_EQ(FlagsSincronizzazione(tnRicezione), (TFlagsSincronizzazione{false, false, true}));
}

TEST(ReplicaCommandLine, ArgumentsAndTheirFailures) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The second argument is the program's path, which serves the syntax message checked below.
  const TArgomentiReplica full = LeggiArgomentiReplica({"DEMO", "2", folder.path()}, "/opt/tavo/Replica");
  EXPECT_EQ(full.CodiceDitta, "DEMO");
  EXPECT_EQ(full.TipoSincro, tnRicezione);
  EXPECT_EQ(full.CartellaCustom, folder.path());

  const TArgomentiReplica codeOnly = LeggiArgomentiReplica({"DEMO"}, "/opt/tavo/Replica");
  EXPECT_EQ(codeOnly.TipoSincro, tnTotale);
  EXPECT_TRUE(codeOnly.CartellaCustom.isEmpty());

  try {
    LeggiArgomentiReplica({}, "/opt/tavo/Replica");
    FAIL() << "no error without arguments";
  } catch (const EReplicaSintassi& e) {
    EXPECT_TRUE(e.Message().startsWith(
        "E' necessario specificare il codice della ditta ZT4 sulla linea di comando.\nSintassi: \n\n/opt/tavo/Replica "
        "CodiceDitta  [ [Tipo sincr."));
  }
  // An empty folder argument is not the same as none: with only "DEMO" the folder stays empty
  // without complaint, while an empty third argument is refused like a missing folder.
  for (const QString& bad : {folder.filePath("manca"), QString()}) {
    try {
      LeggiArgomentiReplica({"DEMO", "0", bad}, "/opt/tavo/Replica");
      FAIL() << "accepted " << qPrintable(bad);
    } catch (const EReplicaSintassi&) {
      FAIL() << "syntax error instead of the folder's";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), "Il valore della PathCustom specificato [" + bad + "] non è valido.");
    }
  }
}

// Joining adds a slash only where one is missing, and an empty folder leaves the second part
// relative. For the database kind, "x" is no number and gives the default passed in, while "9" is
// a number without a kind and gives tdbSconosciuto.
TEST(ReplicaSettings, JoinsFoldersAndReadsKinds) {
  EXPECT_EQ(UnisciPercorso("/opt/tavo", "Custom/"), "/opt/tavo/Custom/");
  EXPECT_EQ(UnisciPercorso("/opt/tavo/", "Custom/"), "/opt/tavo/Custom/");
  EXPECT_EQ(UnisciPercorso("", "Custom/"), "Custom/");
  EXPECT_EQ(TipoDataBaseDaTesto("5", tdbSQLServer), tdbPostgreSQL);
  EXPECT_EQ(TipoDataBaseDaTesto("x", tdbSQLServer), tdbSQLServer);
  EXPECT_EQ(TipoDataBaseDaTesto("9", tdbSQLServer), tdbSconosciuto);
}

TEST(ReplicaSettings, StartUpWaitIsTheTimersSecondUnlessSet) {
  const QByteArray saved = qgetenv("TAVO_REPLICA_ATTESA_AVVIO");
  // Kept apart from the value, because qgetenv returns an empty array both for an unset variable
  // and for an empty one.
  const bool had = qEnvironmentVariableIsSet("TAVO_REPLICA_ATTESA_AVVIO");
  const struct {
    const char* value;  // null: not set
    int wait;
  } cases[] = {{nullptr, 1000}, {"0", 0}, {"250", 250}, {"-5", 1000}, {"x", 1000}, {"", 1000}};
  // Zero is a valid wait; negative, unreadable and empty values give the default of 1000.
  for (const auto& c : cases) {
    if (c.value)
      qputenv("TAVO_REPLICA_ATTESA_AVVIO", c.value);
    else
      qunsetenv("TAVO_REPLICA_ATTESA_AVVIO");
    EXPECT_EQ(AttesaAvvio(), c.wait) << (c.value ? c.value : "(not set)");
  }
  if (had)
    qputenv("TAVO_REPLICA_ATTESA_AVVIO", saved);
  else
    qunsetenv("TAVO_REPLICA_ATTESA_AVVIO");
}

TEST(ReplicaSettings, LoginConnectionFromStoredValues) {
  const struct {
    TTipoDataBase kind;
    const char* server;
    const char* database;
    const char* host;
    const char* port;
    const char* catalog;
    const char* logical;
  } cases[] = {
      // One form for both programs: "host[:port][/catalog]" and the schema;
      // "catalog.schema" is read too when the server names no catalog.
      {tdbPostgreSQL, "db.local:5433/azienda", "login", "db.local", "5433", "azienda", "login"},
      {tdbPostgreSQL, "db.local", "login", "db.local", "5432", "tavo", "login"},
      {tdbPostgreSQL, "db.local:5433", "azienda.login", "db.local", "5433", "azienda", "login"},
      {tdbSQLite, "", "/srv/tavo/login.sqlite", "", "", "", "/srv/tavo/login.sqlite"},
      {tdbSQLServer, "SRV01", "ZT4Login", "SRV01", "", "", "ZT4Login"},
  };
  // For PostgreSQL without port and catalog, 5432 and "tavo" are filled in. In "azienda.login" the
  // part before the point becomes the catalog and the rest the schema.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    TXDatabase db;
    ConfiguraConnessioneLogin(db, c.kind, c.server, c.database, "sa", XCriptaPassword("segreta"));
    EXPECT_EQ(db.TipoDataBase(), c.kind);
    EXPECT_EQ(db.ParamValue("HostName"), c.host);
    EXPECT_EQ(db.ParamValue("Port"), c.port);
    EXPECT_EQ(db.ParamValue("Catalog"), c.catalog);
    EXPECT_EQ(db.ParamValue("DataBase"), c.logical);
    EXPECT_EQ(db.ParamValue("User_Name"), "sa");
    // Stored scrambled, used in the clear.
    EXPECT_EQ(db.ParamValue("Password"), "segreta");
  }
}

}  // namespace
