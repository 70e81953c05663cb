// Configuration tests, provisional row types, competence dates, the opening
// of a document list and the protected save of a form.
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "erp/base/BaseRulesFixture.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XTable.h"
#include "framework/config/ConfigTestSupport.h"

using namespace baserules;

namespace {

// The configuration store with the given sections, installed for the test.
class ConfigRules : public ::testing::Test {
 protected:
  // gtest calls TearDown before it destroys the fixture's members, so the global pointer is
  // already null when store goes away, and a later test cannot reach this test's configuration
  // through it.
  void TearDown() override { XZT4Config = nullptr; }
  configtest::InstalledStore store;
  TDMIBbas rules;
};

// Each case writes one configuration section, or none, and asks the rules for the cost and revenue
// switches of types 0, 1, 2 and -1 and for the measures switch. Several sections can turn on the
// same switch: SCLV and SAFT both answer for type 0, SPKG and SORF both for the measures.
TEST_F(ConfigRules, CounterpartAndMeasureSwitches) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> sections;  // "MODULO.NN", options
    bool costi, ricavi, altro, negativo, misure;
  } cases[] = {
      {"nothing on", {}, false, false, false, false, false},
      {"subcontracting counterpart", {{"SCLV.01", "FlGesContropart=1"}}, true, false, false, false, false},
      {"sales counterpart", {{"SVEN.01", "FlGesContropart=1"}}, false, true, false, false, false},
      {"purchase invoices", {{"SAFT.01", "FlGesContropart=1"}}, true, false, false, false, false},
      {"packaging measures only", {{"SPKG.01", "FlGesMisure=1"}}, false, false, false, false, true},
      {"supplier orders measures", {{"SORF.01", "FlGesMisure=1"}}, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store. Without this, the SCLV row of the second case would still turn
    // type 0 on in the sales case, where it is expected off.
    store.rows->rows.clear();
    for (const auto& [section, options] : c.sections) {
      // The section text is cut at the dot, so "SCLV.01" is stored as module "SCLV" and number
      // "01".
      const QString s = QString::fromLatin1(section);
      store.rows->Set(s.section('.', 0, 0), s.section('.', 1, 1), QString::fromLatin1(options));
    }
    // Clear comes after the rows are written and before the rules read them. It leaves the new
    // rows in place, since the switches expected true below depend on them.
    store->Clear();
    EXPECT_EQ(rules.CFG_TestTipoCostoRicavo(0), c.costi);
    EXPECT_EQ(rules.CFG_TestTipoCostoRicavo(1), c.ricavi);
    // Types 2 and -1 are expected false in every case, so a type outside 0 and 1 gets a plain
    // false whatever is configured.
    EXPECT_EQ(rules.CFG_TestTipoCostoRicavo(2), c.altro);
    EXPECT_EQ(rules.CFG_TestTipoCostoRicavo(-1), c.negativo);
    EXPECT_EQ(rules.CFG_TestGesMisure(), c.misure);
  }
}

TEST_F(ConfigRules, ProvisionalRowTypesOfOffers) {
  // Type 4 takes its provisional row types from SOFC and type 14 from SOFF. Two options sit in one
  // text, separated by CR LF, and both count: 21 and 22 are provisional for type 4.
  store.rows->Set("SOFC", "01", "TipoRigoProdPN=21\r\nTipoRigoProdPO=22");
  store.rows->Set("SOFF", "01", "TipoRigoProdPN=31");
  store->Clear();
  const struct {
    int tipoDoc, tipoRigo;
    // The pairs 4/31 and 14/21 swap the two lists and must fail, so neither type may read the
    // other's section. Type 2 gets false even for 21.
    bool expected;
  } cases[] = {{4, 21, true}, {4, 22, true}, {4, 31, false}, {14, 31, true}, {14, 21, false}, {2, 21, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tipoDoc) + "/" + std::to_string(c.tipoRigo));
    EXPECT_EQ(rules.IsTipoRigoProvvisorio(c.tipoDoc, c.tipoRigo), c.expected);
  }
}

TEST(CompetenceDates, EmptyRowDatesTakeTheHeadersOrTheDocumentsMonth) {
  TDMIBbas rules;
  auto dt = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); };
  // A null field becomes a null QDate, so a cleared date can be compared with the empty QDate() in
  // the table of cases.
  auto day = [](const TXField* f) { return f->IsNull() ? QDate() : f->AsDateTime().date(); };
  const std::vector<std::pair<QString, TFieldType>> testa = {
      {"DataDocumento", ftDateTime}, {"DataInizioComp", ftDateTime}, {"DataFineComp", ftDateTime}};
  const std::vector<std::pair<QString, TFieldType>> righe = {{"DataInizioComp", ftDateTime},
                                                             {"DataFineComp", ftDateTime}};
  // The document date, 10 March, lies in a different month from the header's period limits, 1
  // January and 30 June, so each result shows which source was used.
  auto header = OneRecord(testa, {dt(2026, 3, 10), dt(2026, 1, 1), dt(2026, 6, 30)});
  const struct {
    const char* name;
    // With 2, empty dates run from the reference date to the end of its month; with 1, an empty
    // date is copied from the header; with 0, both dates are cleared even if they were set.
    int gestione;
    QVariant inizio, fine;  // the row's dates before
    // Zero means no accounting date, and the document date is used: 10 March gives 10 to 31 March.
    // With 5 February 2026 the period becomes 5 to 28 February.
    DayNumber contabile;
    QDate expectedInizio, expectedFine;  // null: cleared
  } cases[] = {
      {"document month", 2, QVariant(), QVariant(), 0, QDate(2026, 3, 10), QDate(2026, 3, 31)},
      {"accounting date", 2, QVariant(), QVariant(), Day(2026, 2, 5), QDate(2026, 2, 5), QDate(2026, 2, 28)},
      {"dates already set stay", 2, dt(2026, 3, 1), dt(2026, 3, 15), 0, QDate(2026, 3, 1), QDate(2026, 3, 15)},
      {"header dates", 1, QVariant(), dt(2026, 4, 4), 0, QDate(2026, 1, 1), QDate(2026, 4, 4)},
      {"other management clears", 0, dt(2026, 3, 1), dt(2026, 3, 15), 0, QDate(), QDate()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = OneRecord(righe, {c.inizio, c.fine});
    // The rule writes only to a row in edit state, so Edit must come before the call.
    row->Edit();
    rules.BBAS_AssegnaDateCompetenzaRigoDoc(c.gestione, header.get(), row.get(), c.contabile);
    EXPECT_EQ(day(row->FieldByName("DataInizioComp")), c.expectedInizio);
    EXPECT_EQ(day(row->FieldByName("DataFineComp")), c.expectedFine);
    row->Cancel();
  }
  // A row that is not being edited is left alone.
  auto browsing = OneRecord(righe, {QVariant(), QVariant()});
  // Management 2 with empty dates would give 10 March if the row were in edit state, so a start
  // that is still null shows that the state alone stopped the rule.
  rules.BBAS_AssegnaDateCompetenzaRigoDoc(2, header.get(), browsing.get(), 0);
  EXPECT_TRUE(browsing->FieldByName("DataInizioComp")->IsNull());
  // February 2024 has 29 days, so the end of the month has to come from the calendar and not from
  // a fixed length. With 0 the date comes back unchanged.
  EXPECT_EQ(rules.BBAS_DataCompetenzaDoc(1, Day(2024, 2, 10), nullptr), Day(2024, 2, 29));
  EXPECT_EQ(rules.BBAS_DataCompetenzaDoc(0, Day(2024, 2, 10), nullptr), Day(2024, 2, 10));
}

class DocumentListTest : public BaseRulesTest {};

TEST_P(DocumentListTest, AttivaFiltroMovDocOpensWithConditionOrLimit) {
  // Five currencies are inserted and the fixed condition passed below removes AUD, so four rows
  // are the most a case can return.
  for (const char* id : {"AUD", "CHF", "EUR", "GBP", "USD"}) {
    Exec("INSERT INTO Divise ( IdDivisa, DsDivisa, DecValore, DecPrezzo ) VALUES ( :id, :id, 2, 2 )", {{"id", id}});
  }
  // One table object serves all the cases, so each call must replace the condition, limit and
  // order left by the call before it.
  TXTable table;
  table.SetDatabase(conn.get());
  table.SetTableName("Divise");
  const struct {
    const char* name;
    // A negative value opens the list with the "1 = 0" condition and no rows, a positive one
    // limits the number of rows, and zero sets no limit. A filter from the caller is applied as it
    // is: the lower-case pattern must still find EUR.
    int maxRecord;
    const char* filtroW;
    int expectedRows;
    const char* expectedFirst;
  } cases[] = {
      {"condition of the caller", 2, "IdDivisa LIKE 'e%'", 1, "EUR"},
      {"opens empty", -1, "", 0, ""},
      {"record limit with the order", 2, "", 2, "USD"},
      {"no limit with the fixed condition", 0, "", 4, "USD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit reaches the rule through the global configuration and not as an argument, so it
    // has to be set before the call.
    ApplConfig.MaxRecordApertura = c.maxRecord;
    rules->AttivaFiltroMovDoc(&table, c.filtroW, "1 = 0", "IdDivisa DESC", "IdDivisa <> 'AUD'");
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), c.expectedRows);
    if (c.expectedRows > 0) {
      table.First();
      // The first row is compared only where the limit makes the order matter: descending, the two
      // rows kept are USD and GBP, while ascending they would be CHF and EUR.
      if (c.maxRecord > 0 && QString(c.filtroW).isEmpty()) {
        EXPECT_EQ(table.FieldByName("IdDivisa")->AsString(), c.expectedFirst);
      }
    }
  }
  // No message may come from the table cases, which also lets the check below expect exactly one.
  EXPECT_TRUE(presenter->Shown().empty());

  // Any other dataset is refused with a warning and left as it is.
  auto other = OneRecord({{"IdDivisa", ftWideString}}, {"EUR"});
  rules->AttivaFiltroMovDoc(other.get(), "", "1 = 0", "", "");
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, "Il parametro \"TabTesta\" deve essere di tipo TXTable");
  EXPECT_TRUE(other->Active());
}

TAVO_INSTANTIATE_BACKENDS(DocumentListTest);

TEST(ProtectedSave, FormIsDisabledDuringTheSaveAndEnabledOnEveryPath) {
  TDMIBbas rules;
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new QLineEdit(&form);
  layout->addWidget(edit);
  form.show();
  edit->setFocus();
  bool disabledWhileSaving = false;
  // The save callback runs before Safe_SalvaDocumento returns, so the flag it sets by reference
  // can be read straight afterwards. The callback's result is passed on, as the false case below
  // shows.
  EXPECT_TRUE(rules.Safe_SalvaDocumento(&form, [&] {
    disabledWhileSaving = !form.isEnabled();
    return true;
  }));
  EXPECT_TRUE(disabledWhileSaving);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_FALSE(rules.Safe_SalvaDocumento(&form, [] { return false; }));
  // The exception must reach the caller, and the form must be enabled again by the time it does.
  EXPECT_THROW(rules.Safe_SalvaDocumento(&form, []() -> bool { throw XException("Errore"); }), XException);
  EXPECT_TRUE(form.isEnabled());
}

}  // namespace
