// Reclassified balance sheets: indices of model M1 evaluated for periods
// 2024, 2025, 2026 (kind 0) from the stored item values, earlier-period
// codes and period counts; the print's work table from a selection of items,
// with its comparison period, sums rounded to the model's decimals and a
// failed run leaving the table empty.
#include "erp/base/DMI_BAbi.h"

#include <gtest/gtest.h>

#include <QDate>
#include <memory>

#include "framework/data/XDBClient.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "BaseTestValues.h"
#include "erp/base/BaseMessages.h"

using namespace tavotest;

using basetest::Dt;

namespace {

// Joins two databases: the company one, on the backend under test, holds models, periods, items
// and values, while a local one receives the work table. Messages are recorded by the presenter so
// that tests can check what was shown, or that nothing was.
class BalanceIndicesTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Skipping here leaves the rest of the members unset, and TearDown still runs, which is why it
    // checks the local connection before closing it.
    if (!company) GTEST_SKIP();
    presenter = std::make_shared<TRecordingMessagePresenter>();
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
    company->ExecSQL(
        "INSERT INTO RBModelli (IdModello, DsModello, FlNumeroDecimali) VALUES ('M1', 'Conto economico', 2)");
    for (int anno : {2024, 2025, 2026})
      company->ExecSQL(
          "INSERT INTO RBPeriodi (IdPeriodo, DsPeriodo, DataInizio, DataFine, FlTipoPeriodo) VALUES "
          "(:p, :p, :i, :f, 0)",
          {{"p", QString::number(anno)}, {"i", Dt(anno, 1, 1)}, {"f", Dt(anno, 12, 31)}});
    // A period of kind 1 inside 2026. It must not be counted among the yearly ones: @PE3 gives 3
    // for 2026 but 1 for Q1.
    company->ExecSQL(
        "INSERT INTO RBPeriodi (IdPeriodo, DsPeriodo, DataInizio, DataFine, FlTipoPeriodo) VALUES "
        "('Q1', 'Primo trimestre', :i, :f, 1)",
        {{"i", Dt(2026, 1, 1)}, {"f", Dt(2026, 3, 31)}});
    // These figures drive the expected results: MARGINE for 2026 is 500000/400000*100 = 125 on
    // Saldo and 600000/400000*100 = 150 on SaldoRet.
    Valore("2026", "RICAVI", 500000, 600000);
    Valore("2026", "COSTI", 400000, 400000);
    Valore("2025", "RICAVI", 450000, 0);
    // A stored zero, so that MARGINE for 2025 divides by zero.
    Valore("2025", "COSTI", 0, 0);
    Indice("MARGINE", "[RICAVI]/[COSTI]*100");
    Indice("RICPREC", "[1#RICAVI]");
    // The prefix n# steps back n periods. If 0# went back to the requested period, COSTI of 2026
    // would bring in 400000; the expected 0 shows that it stays on the period reached by the code
    // before it.
    Indice("RICPREC2", "[2#RICAVI]+[0#COSTI]");
    Indice("PERIODI", "@PE3 ");
    // @PE2 gives 2 although three yearly periods exist, so the number limits the count: (500000 +
    // 450000) / 2 = 475000.
    Indice("MEDIA", "([RICAVI]+[1#RICAVI])/@PE2 ");
    for (const char* v : {"RICAVI", "COSTI"})
      company->ExecSQL("INSERT INTO RBVoci (IdModello, IdVoce, DsVoce, FlUtilizzo) VALUES ('M1', :v, :v, 0)",
                       {{"v", v}});
    // FlUtilizzo 1 marks an item that the print leaves out, even when the selection contains it.
    company->ExecSQL("INSERT INTO RBVoci (IdModello, IdVoce, DsVoce, FlUtilizzo) VALUES ('M1', 'VECCHIA', 'x', 1)");

    // The local database is SQLite whichever backend the company database uses.
    scratch = CreateScratch(Backend::SQLite);
    ASSERT_TRUE(scratch);
    ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleBilancio");
    locale.SetPathDizionario(DictionaryDir());
    locale.Open();
    rules.reset(CreaDMIBAbi(nullptr));
    ASSERT_NE(rules, nullptr);
    rules->SetDatabase(company.get());
    rules->SetDatabaseLocale(&locale);
  }
  // The rules object was given both databases, so it goes first, before the local one is closed
  // and the base class tears down the company.
  void TearDown() override {
    rules.reset();
    if (locale.Connected()) locale.Close();
    installed.reset();
    CompanyDatabaseTest::TearDown();
  }
  void Valore(const char* periodo, const char* voce, double saldo, double saldoRet) {
    company->ExecSQL(
        "INSERT INTO RBValoriBil (IdModello, IdPeriodo, IdVoce, Saldo, SaldoRet, SaldoPre) VALUES "
        "('M1', :p, :v, :s, :r, 0)",
        {{"p", periodo}, {"v", voce}, {"s", saldo}, {"r", saldoRet}});
  }
  void Indice(const char* id, const char* formula) {
    company->ExecSQL("INSERT INTO RBIndici (IdModello, IdIndice, Formula) VALUES ('M1', :i, :f)",
                     {{"i", id}, {"f", formula}});
  }
  // The column name is spliced into the SQL because a bind parameter can stand for a value but not
  // for a column. A null result gives -1, so an expected 0 proves that a zero was really stored.
  // Reading through decimal text allows exact comparison with literals such as 100.01L.
  long double Lavoro(const QString& colonna, const char* voce) {
    const QVariant v =
        locale.ScalarValue(QString("SELECT %1 FROM t_StBilancioRicl WHERE IdVoce = :v").arg(colonna), {{"v", voce}});
    if (v.isNull()) return -1;
    long double x = 0;
    EXPECT_TRUE(parseDecimalText(v.toString().toStdString(), x)) << v.toString().toStdString();
    return x;
  }
  int Righe() { return locale.ScalarValue("SELECT COUNT(*) FROM t_StBilancioRicl").toInt(); }

  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> installed;
  // Members are destroyed in reverse order, so the rules and the connection declared below go
  // before the scratch database they depend on.
  std::unique_ptr<ScratchDatabase> scratch;
  TXDatabase locale;
  std::unique_ptr<TDMIBAbi> rules;
};

// tipoValore picks the stored column: 0 for Saldo, 1 for SaldoRet. A formula that cannot be
// evaluated, an unknown index, an unknown model and a missing earlier period all give 0 without
// showing a message, so a caller cannot tell them from a true zero.
TEST_P(BalanceIndicesTest, IndexOfAPeriod) {
  struct Case {
    const char* periodo;
    const char* indice;
    int tipoValore;
    long double expected;
  };
  const Case cases[] = {
      {"2026", "MARGINE", 0, 125},    {"2026", "MARGINE", 1, 150},  // SaldoRet
      {"2025", "MARGINE", 0, 0},                                    // COSTI 0: the formula cannot be evaluated
      {"2026", "RICPREC", 0, 450000}, {"2024", "RICPREC", 0, 0},    // no earlier period
      {"2026", "RICPREC2", 0, 0},  // 2024 has no values; k 0 follows the code before (2024)
      {"2026", "PERIODI", 0, 3},      {"Q1", "PERIODI", 0, 1},
      {"2026", "MEDIA", 0, 475000},   {"2026", "NONCE", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.periodo) + " " + c.indice);
    EXPECT_EQ(rules->CalcolaValoreIndice("M1", c.periodo, c.indice, c.tipoValore), c.expected);
  }
  EXPECT_EQ(rules->CalcolaValoreIndice("M2", "2026", "MARGINE", 0), 0);
  EXPECT_TRUE(presenter->Shown().empty());
}

// The list is emptied before it is filled, hence the leftover "vecchio" disappears. Codes keep
// their period prefix, and a bracket that is never closed adds nothing. Passing no list is the one
// case that returns false and shows a message.
TEST_P(BalanceIndicesTest, CodesOfAFormula) {
  QStringList codici{"vecchio"};
  EXPECT_TRUE(rules->LeggiCodiciFormula("([A]+[1#B])/[C] - [D", &codici));
  EXPECT_EQ(codici, (QStringList{"A", "1#B", "C"}));
  EXPECT_TRUE(rules->LeggiCodiciFormula("100", &codici));
  EXPECT_TRUE(codici.isEmpty());
  EXPECT_FALSE(rules->LeggiCodiciFormula("[A]", nullptr));
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, basemsg::kStrutturaCodici);
}

// AppendRecord fills fields by position, so the rows in the tests depend on this order: three
// plain amounts, then the three Ret and the three Pre ones. IndPer is 0 for the main period and 1
// for the comparison.
std::unique_ptr<TXCustomClientDataSet> Selezione() {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  ds->FieldDefs().Add("IdVoce", ftWideString, 20);
  ds->FieldDefs().Add("DsVoce", ftWideString, 80);
  ds->FieldDefs().Add("IndPer", ftInteger, 0);
  for (const char* f : {"Dare", "Avere", "Saldo", "DareRet", "AvereRet", "SaldoRet", "DarePre", "AverePre", "SaldoPre"})
    ds->FieldDefs().Add(f, ftFloat, 0);
  ds->CreateDataSet();
  return ds;
}
// tipoBil and tipoBilR choose the amount group separately for the main and the comparison period;
// tipoVal 2 takes the Pre amounts for the main one.
std::unique_ptr<TXCustomClientDataSet> Parametri(const char* periodoR, int tipoBil, int tipoBilR, int tipoVal = 0) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const char* f : {"IdModello", "IdPeriodo", "IdPeriodoR"}) ds->FieldDefs().Add(f, ftWideString, 10);
  for (const char* f : {"FlTipoBil", "FlTipoBilR", "FlTipoVal"}) ds->FieldDefs().Add(f, ftInteger, 0);
  ds->CreateDataSet();
  ds->AppendRecord({"M1", "2026", periodoR, tipoBil, tipoBilR, tipoVal});
  return ds;
}

// Several selection rows of one item merge into one work row, with the main amounts in Dare, Avere
// and Saldo and the comparison in the columns ending in P. VECCHIA and IGNOTA are dropped, the
// first by its FlUtilizzo and the second because RBVoci lacks it, so two rows remain.
TEST_P(BalanceIndicesTest, WorkTableOfThePrint) {
  auto sel = Selezione();
  sel->AppendRecord({"RICAVI", "Ricavi", 0, 100.004, 10.0, 90.004, 1.0, 2.0, 3.0, 7.0, 8.0, 9.0});
  sel->AppendRecord({"RICAVI", "Ricavi", 0, 0.003, 0.0, 0.003, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  sel->AppendRecord({"RICAVI", "Ricavi", 1, 80.0, 5.0, 75.0, 4.0, 5.0, 6.0, 0.0, 0.0, 0.0});
  sel->AppendRecord({"VECCHIA", "Non usata", 0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
  sel->AppendRecord({"IGNOTA", "Non del modello", 0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
  sel->AppendRecord({"COSTI", "Costi", 1, 50.0, 0.0, 50.0, 6.0, 0.0, 6.0, 0.0, 0.0, 0.0});

  // Main values as stored (kind 0), comparison adjusted (kind 1); two main rows add up, rounded to 2.
  auto pars = Parametri("2025", 0, 1);
  ASSERT_TRUE(rules->PreparaStampaBilancio(0, sel.get(), pars.get()));
  EXPECT_EQ(Righe(), 2);
  // 100.004 + 0.003 = 100.007, rounded to the model's 2 decimals.
  EXPECT_EQ(Lavoro("Dare", "RICAVI"), 100.01L);
  EXPECT_EQ(Lavoro("Saldo", "RICAVI"), 90.01L);
  EXPECT_EQ(Lavoro("DareP", "RICAVI"), 4);
  EXPECT_EQ(Lavoro("SaldoP", "RICAVI"), 6);
  EXPECT_EQ(Lavoro("Dare", "COSTI"), 0);  // a comparison row first: its main values zero
  EXPECT_EQ(Lavoro("DareP", "COSTI"), 6);
  EXPECT_EQ(locale.ScalarValue("SELECT DsVoce FROM t_StBilancioRicl WHERE IdVoce = 'RICAVI'").toString(), "Ricavi");

  // Without comparison (TipoST 1, forecast values): comparison rows are left out; the table starts again.
  ASSERT_TRUE(rules->PreparaStampaBilancio(1, sel.get(), Parametri("2025", 0, 0, 2).get()));
  // COSTI has just a comparison row, so it disappears altogether, and the two rows of the previous
  // run are gone too.
  EXPECT_EQ(Righe(), 1);
  // The 7 comes from DarePre of the first RICAVI row; the second row adds 0.
  EXPECT_EQ(Lavoro("Dare", "RICAVI"), 7);
  EXPECT_EQ(Lavoro("DareP", "RICAVI"), 0);
  // The first row of an item is stored as it is.
  auto una = Selezione();
  // A single row is never added to another, so 100.004 keeps its third decimal; rounding happens
  // when a further row is summed.
  una->AppendRecord({"RICAVI", "Ricavi", 0, 100.004, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  ASSERT_TRUE(rules->PreparaStampaBilancio(0, una.get(), Parametri("", 0, 0).get()));
  EXPECT_EQ(Lavoro("Dare", "RICAVI"), 100.004L);
  EXPECT_TRUE(presenter->Shown().empty());

  // A selection that fails half way: the cause shown, nothing left in the table.
  int letti = 0;
  // Raises on the third cursor move, when the run is already under way. The exception must not
  // reach the caller: it becomes a false result and a shown message.
  sel->AfterScroll = [&](TDataSet*) {
    if (++letti == 3) throw XException("Selezione interrotta");
  };
  EXPECT_FALSE(rules->PreparaStampaBilancio(0, sel.get(), pars.get()));
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, "Selezione interrotta");
  // The run before this one left a row, so zero means that the old content is gone as well as the
  // partial new rows.
  EXPECT_EQ(Righe(), 0);
}

// TEST_P bodies run only once they are instantiated; this repeats them for the configured
// backends.
TAVO_INSTANTIATE_BACKENDS(BalanceIndicesTest);

}  // namespace
