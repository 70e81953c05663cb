// The configuration store over a company database's Configurazioni table.
#include "ConfigTestSupport.h"
#include "support/TestBackends.h"

#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"

#include "support/TestConnections.h"

using namespace tavotest;

namespace {

// The primary key allows one row per section, with all its options in a single text. One test
// drops the table and creates it again from this same statement.
const char* const kCreateConfigurazioni =
    "CREATE TABLE Configurazioni (Modulo VARCHAR(4) NOT NULL, NumConfig VARCHAR(2) NOT NULL, "
    "Opzioni TEXT, PRIMARY KEY (Modulo, NumConfig))";

// A store on a scratch company connection holding table Configurazioni.
class XZT4ConfigStoreTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // If the base set-up skipped or failed, db cannot be relied on, and the steps below would hide
    // the real reason behind another error.
    if (IsSkipped() || HasFailure()) return;
    company_ = OpenCompany(*db);
    company_->ExecSQL(kCreateConfigurazioni);
    // The forced values are a global list, so they are emptied before and after each test. A
    // leftover entry would change what the store reads.
    ValoriConfigImposti.clear();
    store_ = std::make_unique<TXZT4Config>(*company_);
    XZT4Config = store_.get();
  }
  void TearDown() override {
    // The store was built on the company connection, so it goes first and the connection after it.
    store_.reset();
    ValoriConfigImposti.clear();
    company_.reset();
    DatabaseTest::TearDown();
  }

  void Exec(const QString& sql) { company_->ExecSQL(sql); }
  // Deleting before inserting replaces a section whether or not it already has a row, with
  // statements plain enough for every backend. The store is not told, so a section it has cached
  // keeps its old options until Clear.
  void Write(const QString& modulo, const QString& num, const QString& opzioni) {
    const QVariantMap key{{"Modulo", modulo}, {"NumConfig", num}};
    company_->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :Modulo AND NumConfig = :NumConfig", key);
    QVariantMap row = key;
    row.insert("Opzioni", opzioni);
    company_->ExecSQL("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES (:Modulo, :NumConfig, :Opzioni)",
                      row);
  }

  std::unique_ptr<TXDatabase> company_;
  std::unique_ptr<TXZT4Config> store_;
};

TEST_P(XZT4ConfigStoreTest, ReadsOptionsByTheListRules) {
  // The row packs several list rules together. A line is split at its first "=", so Nota reads
  // "a=b". The later "nota" differs only in case and loses to the first. "Vuota=" has no value and
  // counts as not set.
  Write("SFVB", "01", "DBtransito= TRANSITO \r\nFlIncassiDdt=abc\r\nNota=a=b\r\nnota=seconda\r\nVuota=");
  const TXZT4ConfigSFVB01* r = store_->GetSFVB01();
  EXPECT_EQ(r->DBtransito(), "TRANSITO");
  EXPECT_TRUE(r->FlIncassiDdt());  // unreadable: the default
  EXPECT_EQ(r->TipoRigo(), 1);     // missing: the default
  EXPECT_EQ(store_->GetConfigVar("SFVB", "01", "Nota", ""), "a=b");
  EXPECT_EQ(store_->GetConfigVar("SFVB", "01", "DBTRANSITO", ""), " TRANSITO ");  // not trimmed
  EXPECT_EQ(store_->GetConfigVar("SFVB", "01", "Vuota", "def"), "def");
  EXPECT_EQ(store_->GetConfigVar("SFVB", "01", "Manca", "def"), "def");
  // As a truth value an unreadable number is 0; as a number it is the default.
  EXPECT_FALSE(store_->GetConfigVar("SFVB", "01", "FlIncassiDdt", true));
  EXPECT_EQ(store_->GetConfigVar("SFVB", "01", "FlIncassiDdt", 7), 7);
  EXPECT_TRUE(store_->GetConfigVar("SFVB", "01", "Manca", true));
  EXPECT_EQ(store_->GetConfigVar("SFVB", "50", "FlAnnotazioni", 3), 3);  // section without a row

  QStringList lines{"vecchia=1"};
  store_->LeggiConfig("SFVB", "01", lines);
  // The earlier content of the list is replaced, not extended. All five lines of the row come
  // back, the repeated name included.
  EXPECT_EQ(lines.size(), 5);
  EXPECT_EQ(lines.first(), "DBtransito= TRANSITO ");
  store_->LeggiConfig("SFVB", "51", lines);
  EXPECT_TRUE(lines.isEmpty());
}

TEST_P(XZT4ConfigStoreTest, ForcedValuesApplyWhileTheSectionLoads) {
  Write("SBAS", "01", "FlGesBollaCli=0\r\nFlGesOrdineCli=1\r\nFlGesFatturaCli=0");
  // An entry names section, number and option in upper case, then "=V" and the value. "V1" forces
  // 1, "V" alone forces an empty value, and a missing V leaves the stored 0 in place. FLGESRDA has
  // no line in the row and so gets none.
  ValoriConfigImposti = QStringList{"SBAS.01.FLGESBOLLACLI=V1", "SBAS.01.FLGESORDINECLI=V",
                                    "SBAS.01.FLGESFATTURACLI=", "SBAS.01.FLGESRDA=V1"};
  EXPECT_TRUE(store_->GetSBAS01()->FlGesBollaCli());
  EXPECT_TRUE(store_->GetConfigVar("SBAS", "01", "FlGesBollaCli", false));
  // Forced to empty: not set for every kind.
  EXPECT_TRUE(store_->GetSBAS01()->FlGesOrdineCli() == false);
  EXPECT_EQ(store_->GetConfigVar("SBAS", "01", "FlGesOrdineCli", 5), 5);
  EXPECT_EQ(store_->GetConfigVar("SBAS", "01", "FlGesOrdineCli", "x"), "x");
  // An entry without the V marker forces nothing; an absent option is not added.
  EXPECT_EQ(store_->GetConfigVar("SBAS", "01", "FlGesFatturaCli", 5), 0);
  QStringList lines;
  store_->LeggiConfig("SBAS", "01", lines);
  // The option forced to empty keeps its line, with a single blank as its value. The other lines
  // stay in their stored order.
  EXPECT_EQ(lines, (QStringList{"FlGesBollaCli=1", "FlGesOrdineCli= ", "FlGesFatturaCli=0"}));

  // Collected after the section loaded: seen after the next Clear.
  ValoriConfigImposti.append("SBAS.01.FLGESFATTURACLI=V1");
  // Index 2 is the old entry for the same option, the one without V. Once it is gone, the entry
  // just appended is the only one left for it.
  ValoriConfigImposti.removeAt(2);
  EXPECT_FALSE(store_->GetConfigVar("SBAS", "01", "FlGesFatturaCli", false));
  store_->Clear();
  EXPECT_TRUE(store_->GetConfigVar("SBAS", "01", "FlGesFatturaCli", false));
}

TEST_P(XZT4ConfigStoreTest, CacheLastsUntilClear) {
  Write("BBAS", "07", "MaxRecZoom=50");
  const TXZT4ConfigBBAS07* first = store_->GetBBAS07();
  EXPECT_EQ(first->MaxRecZoom(), 50);
  EXPECT_EQ(store_->BBAS07(), first);
  Write("BBAS", "07", "MaxRecZoom=70");
  EXPECT_EQ(store_->GetBBAS07()->MaxRecZoom(), 50);
  // The raw value comes from the same cached section as the record, so the two cannot disagree
  // before Clear.
  EXPECT_EQ(store_->GetConfigVar("BBAS", "07", "MaxRecZoom", 0), 50);
  store_->Clear();
  EXPECT_EQ(store_->GetBBAS07()->MaxRecZoom(), 70);
  EXPECT_EQ(store_->GetConfigVar("BBAS", "07", "MaxRecZoom", 0), 70);
}

TEST_P(XZT4ConfigStoreTest, SectionLookupIsExactWhileTheKeyIsUpperCase) {
  Write("SBAS", "01", "FlGesBollaCli=1");
  // Lower case finds no row; the empty list is cached under SBAS.01.
  EXPECT_FALSE(store_->GetConfigVar("sbas", "01", "FlGesBollaCli", false));
  // The lower-case request cached an empty list under the upper-case key, so even the right
  // spelling finds nothing until Clear.
  EXPECT_FALSE(store_->GetConfigVar("SBAS", "01", "FlGesBollaCli", false));
  store_->Clear();
  EXPECT_TRUE(store_->GetConfigVar("SBAS", "01", "FlGesBollaCli", false));
}

// Unlike GetConfigVar, this call looks in the dataset it is handed, trims the value and returns
// whether it found one. Forced values still apply: "V" makes the stored 0 of FlUsaNumDoc count as
// not set, and the output is emptied.
TEST_P(XZT4ConfigStoreTest, LeggiConfigVarReadsTheTableNow) {
  Write("SFVR", "01", "FlAbilitaBeVi= 1 \r\nFlUsaNumDoc=0");
  ValoriConfigImposti = QStringList{"SFVR.01.FLUSANUMDOC=V"};
  TXQuery table;
  table.SetDatabase(company_.get());
  table.SetSQLText("SELECT Modulo, NumConfig, Opzioni FROM Configurazioni ORDER BY 1, 2");
  QString value = "x";
  EXPECT_TRUE(store_->LeggiConfigVar(table, "SFVR", "01", "flabilitabevi", value));
  EXPECT_EQ(value, "1");
  EXPECT_FALSE(store_->LeggiConfigVar(table, "SFVR", "01", "FlUsaNumDoc", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(store_->LeggiConfigVar(table, "SFVB", "50", "FlAnnotazioni", value));
  EXPECT_FALSE(store_->LeggiConfigVar(table, "sfvr", "01", "FlAbilitaBeVi", value));  // exact look-up
  // No cache: a change is seen as soon as the dataset reads the table again.
  Write("SFVR", "01", "FlAbilitaBeVi=0");
  // The open dataset still holds the rows fetched before the change, so it is closed to be read
  // again by the next call.
  table.Close();
  EXPECT_TRUE(store_->LeggiConfigVar(table, "SFVR", "01", "FlAbilitaBeVi", value));
  EXPECT_EQ(value, "0");
}

TEST_P(XZT4ConfigStoreTest, DatabaseErrorReachesTheCallerAndNothingIsCached) {
  Exec("DROP TABLE Configurazioni");
  EXPECT_THROW(store_->GetSFVB01(), EXDatabaseError);
  Exec(kCreateConfigurazioni);
  Write("SFVB", "01", "TipoRigo=4");
  // The same store answers without a Clear in between, so the failed read left no empty section
  // behind.
  EXPECT_EQ(store_->GetSFVB01()->TipoRigo(), 4);
}

TEST_P(XZT4ConfigStoreTest, OverridesReadOtherSectionsWhileTheCacheFills) {
  RegisterOverridingConfigRecords(*store_);
  Write("BBAS", "00", "FlGesNAM=0");
  Write("BNAM", "01", "FlGesNAMSVEN=1\r\nFlGesNAMSOFC=1\r\nFlRaggrNAM=1\r\nFlUtilizzaDestBase=1");
  Write("SDBA", "01", "MaxLivello=5");
  Write("SPRB", "02", "MaxLivello=8");
  // BBAS 00 has not been requested yet, so it is loaded while the BNAM01 record is still being
  // built. SDBA01 does the same with SPRB02 further down.
  const TXZT4ConfigBNAM01* nam = store_->GetBNAM01();
  EXPECT_NE(dynamic_cast<const TXZT4ConfigBNAM01Custom*>(nam), nullptr);
  EXPECT_FALSE(nam->FlGesNAMSVEN());
  EXPECT_FALSE(nam->FlGesNAMSOFC());
  EXPECT_FALSE(nam->FlRaggrNAM());
  EXPECT_TRUE(nam->FlUtilizzaDestBase());
  EXPECT_EQ(store_->GetSDBA01()->MaxLivello(), 8);
  EXPECT_EQ(store_->GetSPRB02()->MaxLivello(), 8);
}

TAVO_INSTANTIATE_BACKENDS(XZT4ConfigStoreTest);

}  // namespace
