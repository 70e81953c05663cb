// Facts about the add-ons' tables read from the company database: which
// exist, their versions and the thresholds that decide what else is read.
#include "framework/config/XParametriConfigAuto.h"
#include "framework/data/XErrors.h"
#include "support/CompanyDatabase.h"

#include <gtest/gtest.h>

namespace {

using namespace tavotest;

// Each test builds the tables it needs by SQL in a company database, then calls Clear and Init on
// the one facts object and compares what its getters answer. What decides a fact is which tables
// exist, the version stored in them and their rows, so a test can change those between two rounds
// and read again. The facts keep their values until the next Clear, which is why every round
// starts with it.
class ParametriConfigAutoTest : public CompanyDatabaseTest {
 protected:
  ParametriConfigAutoTest() : CompanyDatabaseTest(false) {}
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Without a company there is no database to read the facts from, so the object stays
    // uninitialized.
    if (!company) return;
    facts.Initialize(company.get());
  }
  void Exec(const QString& sql, const QVariantMap& p = {}) { company->ExecSQL(sql, p); }
  // The electronic-invoicing add-on at a version, with two causes, a first
  // integrated date and invoices of origin 2.
  void InstallBoxFatture(int version) {
    Exec("CREATE TABLE FEConfigurazione ( FlAllegatiXAnno integer )");
    Exec("INSERT INTO FEConfigurazione VALUES ( 1 )");
    Exec("CREATE TABLE FEVersione ( VersionePGM integer )");
    Exec("INSERT INTO FEVersione VALUES ( :v )", {{"v", version}});
    Exec("CREATE TABLE FELVersioneFile ( IdVersioneFile integer, DataInizio timestamp )");
    // Midnight of 1 July 2024 is the lower bound that the cause check is later tried against, once
    // exactly on it and once a day before.
    Exec("INSERT INTO FELVersioneFile VALUES ( 13, :d )", {{"d", QDateTime(QDate(2024, 7, 1), QTime(0, 0))}});
    Exec("CREATE TABLE FECausaliContab ( IdCausale varchar(10) )");
    Exec("INSERT INTO FECausaliContab VALUES ( 'FV' )");
    Exec("INSERT INTO FECausaliContab VALUES ( 'AC' )");
    Exec("CREATE TABLE FEFattureXML ( Anno integer, Serie integer, FlOrigine integer )");
    // The rows hold a pair twice (2024, 3) and one invoice of origin 1 (2025, 7). The register
    // list must therefore end with two entries, not four.
    for (const auto& [anno, serie, origine] : {std::tuple{2024, 3, 2}, {2024, 3, 2}, {2025, 1, 2}, {2025, 7, 1}})
      Exec("INSERT INTO FEFattureXML VALUES ( :a, :s, :o )", {{"a", anno}, {"s", serie}, {"o", origine}});
  }
  TXParametriConfigAuto facts;
};

// No add-on table is created here, so Init has to take missing tables as "not installed" instead
// of failing on them.
TEST_P(ParametriConfigAutoTest, WithoutTheAddOnsEverythingIsOff) {
  facts.Clear();
  facts.Init();
  EXPECT_FALSE(facts.FlBoxFattureAttivo());
  EXPECT_FALSE(facts.FlBoxFattureDatiArticolo());
  EXPECT_FALSE(facts.FlBoxFattureDatiFattureACQ());
  EXPECT_EQ(facts.BoxFattureVersione(), 0);
  EXPECT_EQ(facts.BoxFattureAcquistiVersione(), 0);  // FEAVersione missing: 0, the run goes on
  EXPECT_FALSE(facts.FlBoxOrdiniAttivo());
  EXPECT_FALSE(facts.FlBlockChainAttivo());
  EXPECT_FALSE(facts.FlRicevuteFiscali());
  EXPECT_FALSE(facts.CheckIntegrazioneBFVValida("FV", QDateTime(QDate(2025, 1, 1), QTime())));
  EXPECT_FALSE(facts.CheckSezionaleIvaIntegrazioneBFV(2024, 3));
}

// Each threshold is tried on both sides: causes are read above 141, registers above 144 and the
// attachment setting above 146. The data never changes between rounds, so only the version can
// explain a difference.
TEST_P(ParametriConfigAutoTest, VersionThresholdsAreStrict) {
  InstallBoxFatture(0);
  struct Case {
    int version;
    bool causes, registers, attachments;
  };
  const Case cases[] = {{141, false, false, false}, {142, true, false, false}, {144, true, false, false},
                        {145, true, true, false},   {146, true, true, false},  {147, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The single version row is updated in place, so the tables are installed once and serve all
    // six rounds.
    Exec("UPDATE FEVersione SET VersionePGM = :v", {{"v", c.version}});
    facts.Clear();
    facts.Init();
    EXPECT_TRUE(facts.FlBoxFattureAttivo());
    EXPECT_EQ(facts.BoxFattureVersione(), c.version);
    EXPECT_EQ(facts.ListaCausali().size(), c.causes ? 2 : 0);
    // A key is the year followed by the series padded to five digits, so 2024 and 3 give
    // 202400003. Duplicates collapse and the keys come in ascending order.
    EXPECT_EQ(facts.ListaSerieIva(), c.registers ? QStringList({"202400003", "202500001"}) : QStringList());
    EXPECT_EQ(facts.BoxFattVAllegatiXAnno(), c.attachments);
  }
  // The cause check: listed (without regard to case) and not before the first date.
  EXPECT_TRUE(facts.CheckIntegrazioneBFVValida("fv", QDateTime(QDate(2024, 7, 1), QTime(0, 0))));
  EXPECT_FALSE(facts.CheckIntegrazioneBFVValida("FV", QDateTime(QDate(2024, 6, 30), QTime(0, 0))));
  EXPECT_FALSE(facts.CheckIntegrazioneBFVValida("XX", QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
  // These checks rely on the facts left by the last round, version 147, where both lists are
  // filled.
  EXPECT_TRUE(facts.CheckSezionaleIvaIntegrazioneBFV(2024, 3));
  EXPECT_FALSE(facts.CheckSezionaleIvaIntegrazioneBFV(2025, 7));  // origin 1
  EXPECT_EQ(TXParametriConfigAuto::ChiaveSerieIva(2024, 3), "202400003");

  // Another company without the add-on: nothing of the previous one stays.
  for (const char* t : {"FEConfigurazione", "FEVersione", "FELVersioneFile", "FECausaliContab", "FEFattureXML"})
    Exec(QStringLiteral("DROP TABLE %1").arg(t));
  // With the tables gone, the lists filled at version 147 must come back empty, as they would
  // after switching companies.
  facts.Clear();
  facts.Init();
  EXPECT_FALSE(facts.FlBoxFattureAttivo());
  EXPECT_TRUE(facts.ListaCausali().isEmpty());
  EXPECT_TRUE(facts.ListaSerieIva().isEmpty());
}

TEST_P(ParametriConfigAutoTest, OnlyTheVersionReadsForgiveErrors) {
  Exec("CREATE TABLE FEConfigurazione ( Altro integer )");  // no FlAllegatiXAnno
  facts.Clear();
  // The missing FlAllegatiXAnno column does no harm yet, because version 0 is below the threshold
  // at which it is read.
  facts.Init();  // FEVersione missing: version 0, nothing else read
  EXPECT_TRUE(facts.FlBoxFattureAttivo());
  EXPECT_EQ(facts.BoxFattureVersione(), 0);

  Exec("CREATE TABLE FEVersione ( VersionePGM integer )");
  Exec("INSERT INTO FEVersione VALUES ( 150 )");
  Exec("CREATE TABLE FELVersioneFile ( IdVersioneFile integer, DataInizio timestamp )");
  Exec("CREATE TABLE FECausaliContab ( IdCausale varchar(10) )");
  Exec("CREATE TABLE FEFattureXML ( Anno integer, Serie integer, FlOrigine integer )");
  Exec("CREATE TABLE NSOConfigurazione ( Id integer )");
  facts.Clear();
  // Version 150 passes the threshold, so the missing column is now reached and its error leaves
  // Init. The version had already been read and stays 150, while FlBoxOrdiniAttivo is still false
  // although NSOConfigurazione exists.
  EXPECT_THROW(facts.Init(), XException);  // the attachment setting's column is missing
  EXPECT_EQ(facts.BoxFattureVersione(), 150);
  EXPECT_FALSE(facts.FlBoxOrdiniAttivo());  // a later fact stays cleared

  // The purchase part: its receipt-date setting from version 102 on.
  Exec("ALTER TABLE FEConfigurazione ADD FlAllegatiXAnno integer");
  Exec("CREATE TABLE FEAVersione ( VersionePGM integer )");
  Exec("INSERT INTO FEAVersione VALUES ( 101 )");
  Exec("CREATE TABLE FEAConfigurazione ( FlControlloDataRicezione integer )");
  Exec("INSERT INTO FEAConfigurazione VALUES ( 2 )");
  facts.Clear();
  // FEConfigurazione now has the column but still no row, and Init must get through that as well.
  facts.Init();
  EXPECT_EQ(facts.BoxFattureAcquistiVersione(), 101);
  // The stored setting is 2, but at version 101 it is not read and the getter answers 0.
  EXPECT_EQ(facts.FlTipoControlloDataRicezione(), 0);
  EXPECT_TRUE(facts.FlBoxOrdiniAttivo());
  Exec("UPDATE FEAVersione SET VersionePGM = 102");
  facts.Clear();
  facts.Init();
  EXPECT_EQ(facts.FlTipoControlloDataRicezione(), 2);
}

TEST_P(ParametriConfigAutoTest, FiscalReceiptsOfServices) {
  // The cause and the protocol row meet on series 4. The test then changes only the last number
  // used, from 0 to 12, and that alone turns the fact on.
  Exec("INSERT INTO CausaliFattCli (IdCausale, SerieRegistro, FlRicFiscale) VALUES ('RF', 4, 5)");
  Exec("INSERT INTO ProtIva (Anno, Serie, NumUltFatturaCR) VALUES (2026, 4, 0)");
  facts.Clear();
  facts.Init();
  EXPECT_FALSE(facts.FlRicevuteFiscali());
  Exec("UPDATE ProtIva SET NumUltFatturaCR = 12");
  facts.Clear();
  facts.Init();
  EXPECT_TRUE(facts.FlRicevuteFiscali());
}

TAVO_INSTANTIATE_BACKENDS(ParametriConfigAutoTest);

// The registered creator is shared by the whole process, so the test ends by registering an empty
// one, which brings the standard class back for whatever runs later. Applying typeid to the
// dereferenced pointer gives the class really built, not the declared one.
TEST(ParametriConfigAutoFactory, RegisteredSubclassIsCreated) {
  struct Sub : TXParametriConfigAuto {};
  EXPECT_EQ(typeid(*CreaParametriConfigAuto()), typeid(TXParametriConfigAuto));
  RegistraClasseParametriConfigAuto([] { return std::make_unique<Sub>(); });
  EXPECT_EQ(typeid(*CreaParametriConfigAuto()), typeid(Sub));
  RegistraClasseParametriConfigAuto({});
  EXPECT_EQ(typeid(*CreaParametriConfigAuto()), typeid(TXParametriConfigAuto));
}

}  // namespace
