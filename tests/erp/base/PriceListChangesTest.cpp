// Price-list changes: the change list, registering prices on contracts,
// special prices and price lists, the update of derived lists by their rules
// and the price-list exchange rates.
#include "erp/base/PriceListChanges.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/Prices.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/shell/KMessages.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "DMIBaseTestSupport.h"
#include "BaseTestValues.h"
#include "CompanyTablesTemplate.h"
#include "erp/base/BaseMessages.h"

using basetest::Day;
using basetest::Dt;

namespace {

using namespace tavotest;

// Stands for a row without an end. The end-date checks rely on it: a row ending here is closed
// when a later price is registered, while a row with an earlier end keeps its own.
const QDateTime kOpen = Dt(2100, 12, 31);

// A price row dataset with the fields of ListiniD.
void PriceFields(TXCustomClientDataSet& ds, bool special) {
  // AppendRecord fills fields by position, so the rows below must give their values in exactly
  // this order: product, unit, start, end, price, then the five discounts.
  ds.FieldDefs().Add("IdProdotto", ftWideString, 30);
  ds.FieldDefs().Add("IdUm", ftWideString, 5);
  // Special prices call the start of the period DataValidita and price lists call it DataInizio.
  // The change list has to map both to the same DataInizio member.
  ds.FieldDefs().Add(special ? "DataValidita" : "DataInizio", ftDateTime);
  ds.FieldDefs().Add("DataFine", ftDateTime);
  ds.FieldDefs().Add("Prezzo", ftFloat);
  for (int i = 1; i <= 5; ++i) ds.FieldDefs().Add(QString("Sconto%1").arg(i), ftFloat);
}

// StatoOp is 2 for a new row and 3 for a deleted one. A changed row starts from 1 and adds 10 for
// the end date, 100 for the price and 1000 for a discount, so a row with all three changed gives 1
// + 10 + 100 + 1000 = 1111.
TEST(PriceListChangeList, RecordsNewChangedAndDeletedRows) {
  TXCustomClientDataSet ds;
  PriceFields(ds, true);
  ds.CreateDataSet();
  // The price goes in as a long double variant because the checks below compare it exactly with
  // 10.5L.
  ds.AppendRecord({"P1", "NR", Dt(2024, 1, 1), kOpen, QVariant::fromValue(10.5L), 0, 0, 0, 0, 0});
  ds.MergeChangeLog();  // the row as read from the table
  TXElencoModificheListino list(&ds, "", "EUR", "FO", "F1", "", "");
  EXPECT_EQ(list.AddNew()->StatoOp(), 2);
  EXPECT_EQ(list.GetDatiListino(0)->DatiOld().Prezzo, 10.5L);
  EXPECT_EQ(list.GetDatiListino(0)->DatiNew().DataInizio, Day(2024, 1, 1));  // DataValidita is the start

  struct Case {
    const char* name;
    // Runs between Edit and AddVar, on the row being edited. It captures the dataset by reference,
    // so the cases share one row.
    std::function<void()> change;
    int stato;
  };
  // A new start date alone adds nothing to the base 1. A price that moves from 10.5 to 10.5000001
  // differs only in the seventh decimal, so it also stays at 1.
  const Case cases[] = {
      {"start date only", [&] { ds.FieldByName("DataValidita")->SetAsDateTime(Dt(2024, 2, 1)); }, 1},
      {"end date", [&] { ds.FieldByName("DataFine")->SetAsDateTime(Dt(2025, 1, 1)); }, 11},
      {"price", [&] { ds.FieldByName("Prezzo")->SetAsFloat(11); }, 101},
      {"price below 6 decimals", [&] { ds.FieldByName("Prezzo")->SetAsFloat(10.5000001L); }, 1},
      {"a discount", [&] { ds.FieldByName("Sconto4")->SetAsFloat(5); }, 1001},
      {"everything",
       [&] {
         ds.FieldByName("DataFine")->SetAsDateTime(Dt(2025, 1, 1));
         ds.FieldByName("Prezzo")->SetAsFloat(12);
         ds.FieldByName("Sconto1")->SetAsFloat(1);
       },
       1111},
  };
  for (const Case& c : cases) {
    ds.Edit();
    c.change();
    // AddVar has to be called while the edit is open: it takes the old values from the stored row
    // and the new ones from the edit buffer.
    TXModificheListino* m = list.AddVar();
    EXPECT_EQ(m->StatoOp(), c.stato) << c.name;
    EXPECT_EQ(m->DatiOld().Prezzo, 10.5L) << c.name;
    // Drops the edit, so every case starts again from price 10.5 and the codes do not add up from
    // one case to the next.
    ds.Cancel();
  }
  EXPECT_EQ(list.AddDel()->StatoOp(), 3);
  // A deleted row has no new side, so its new product code is empty.
  EXPECT_EQ(list.GetDatiListino(list.Count() - 1)->DatiNew().IdProdotto, "");

  // A clone holds the same entries; later entries stay in their own list.
  auto clone = list.Clone();
  EXPECT_TRUE(clone->IsClone());
  EXPECT_EQ(clone->IdConto(), "F1");
  ASSERT_EQ(clone->Count(), list.Count());
  // The flag is set through the clone and read through the source: the two lists point to the same
  // entry objects.
  clone->GetDatiListino(0)->FlTrattato = true;
  EXPECT_TRUE(list.GetDatiListino(0)->FlTrattato);
  list.AddNew();
  // The entries are shared but the list of them is not. Both held 8 entries (one new, six changed,
  // one deleted); the source now has 9 and the clone still 8.
  EXPECT_EQ(clone->Count(), list.Count() - 1);
  list.ClearTrattato();
  EXPECT_FALSE(clone->GetDatiListino(0)->FlTrattato);
  // Destroying the clone must not free the shared entries, which belong to the source. The next
  // line would otherwise read freed memory.
  clone.reset();
  EXPECT_EQ(list.GetDatiListino(0)->StatoOp(), 2);  // the source keeps its entries
}

TEST(PriceListChangeList, ReportDialogPages) {
  // The pages arrive as one flat list of title and text in turn, so these four strings make two
  // tabs.
  auto dlg = CreaDialogoSegnalazioni("Aggiornamento automatico listini",
                                     {"Errori", "Prezzo non trovato", "Listini aggiornati", "Listino: L2 Divisa: EUR"},
                                     nullptr);
  EXPECT_EQ(dlg->windowTitle(), "Aggiornamento automatico listini");
  auto* tabs = dlg->findChild<QTabWidget*>("pcPagine");
  // Stops here when the tab control is not found by its object name, because the lines below
  // dereference it.
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Errori");
  EXPECT_EQ(tabs->tabText(1), "Listini aggiornati");
  // The cast is unchecked: it holds as long as each tab's widget is the text box itself and not a
  // container around it.
  EXPECT_EQ(static_cast<QPlainTextEdit*>(tabs->widget(1))->toPlainText(), "Listino: L2 Divisa: EUR");
  // A page with an empty text gets no tab: of the two pairs here only the second one is shown.
  auto onlyUpdated = CreaDialogoSegnalazioni("x", {"Errori", "", "Listini aggiornati", "y"}, nullptr);
  EXPECT_EQ(onlyUpdated->findChild<QTabWidget*>("pcPagine")->count(), 1);
}

// Sets up four price lists. L2 and L4 derive from L1, L4 in dollars, and L3 derives from the
// special prices of supplier F1. Messages and the final report are captured in members, so a test
// can check them and no window opens.
class PriceListDbTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(baserules::BaseRulesTemplate());
    if (!db) GTEST_SKIP();
    // ApplConfig is global. It is copied before the first change so that TearDown can put it back
    // for the tests that follow.
    savedConfig = ApplConfig;
    ApplConfig.DivisaEuro = "EUR";
    ApplConfig.DivisaLire = "ITL";
    ApplConfig.FlMonetaConto = true;
    conn = baserules::OpenCompanyTables(*db);
    // The dollar has three price decimals and the euro two, which is why list 4 is later compared
    // at three decimals.
    for (auto [id, dec] : {std::pair{"EUR", 2}, std::pair{"USD", 3}, std::pair{"GBP", 2}})
      Exec("INSERT INTO Divise ( IdDivisa, DecValore, DecPrezzo ) VALUES ( :d, 2, :p )", {{"d", id}, {"p", dec}});
    Exec("INSERT INTO AliquoteIva ( IdIva, Aliquota ) VALUES ( '22', 22 )");
    Exec("INSERT INTO TipiListino ( IdListino, FlTipoListino ) VALUES ( 'L1', 'V' )");
    // P1, P2 and P3 share category C1, so the category rule of list 2 applies to them. PIVA is the
    // one product with a VAT code and serves the VAT-inclusive list.
    for (auto [p, cat, iva] : {std::tuple{"P1", "C1", ""}, std::tuple{"P2", "C1", ""}, std::tuple{"P3", "C1", ""},
                               std::tuple{"PIVA", "C2", "22"}})
      Exec("INSERT INTO Articoli ( IdProdotto, DsProdotto, IdCategoria, IdIva ) VALUES ( :p, 'x', :c, :i )",
           {{"p", p}, {"c", cat}, {"i", iva}});
    const char* ins =
        "INSERT INTO Listini ( KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, "
        "IdDivisaRif, IdConto ) VALUES ( :k, :l, :d, :iva, :cs, :o, :lr, :dr, :c )";
    // One price-list header: key, code, currency, VAT flag, discount-copy flag, origin, then the
    // base list with its currency and the account the list is derived from.
    struct Head {
      int k;
      const char *l, *d;
      int iva, cs, o;
      const char *lr, *dr, *c;
    };
    // L2 is the one list with the discount-copy flag. L3 has origin 5 and an account in place of a
    // base list, which ties it to special prices; L2 and L4 name L1 in euro as their base.
    for (const Head& h :
         {Head{1, "L1", "EUR", 0, 0, 0, "", "", ""}, Head{2, "L2", "EUR", 0, 1, 0, "L1", "EUR", ""},
          Head{3, "L3", "EUR", 0, 0, 5, "", "EUR", "F1"}, Head{4, "L4", "USD", 0, 0, 0, "L1", "EUR", ""}})
      Exec(ins, {{"k", h.k},
                 {"l", h.l},
                 {"d", h.d},
                 {"iva", h.iva},
                 {"cs", h.cs},
                 {"o", h.o},
                 {"lr", h.lr},
                 {"dr", h.dr},
                 {"c", h.c}});
    Rule(2, 3, "P1", 2, 2, 0);  // product rule: price x 2
    Rule(2, 1, "C1", 4, 1, 0);  // category rule: price + 1
    Rule(3, 9, "", 3, 0, 10);   // every product: + 10 %
    Rule(4, 9, "", 0, 0, 0);    // converted to dollars
    // Two rates let the tests tell which one was picked: 1.1 holds from January and 1.25 from
    // March. The pound gets no rate at all, for the case without one.
    Exec("INSERT INTO ListiniCambi ( IdDivisa, Data, Cambio ) VALUES ( 'USD', :d, 1.1 )", {{"d", Dt(2025, 1, 1)}});
    Exec("INSERT INTO ListiniCambi ( IdDivisa, Data, Cambio ) VALUES ( 'USD', :d, 1.25 )", {{"d", Dt(2025, 3, 1)}});
    rules = std::make_unique<TPriceListRules>(*conn);
    // The presenter captures this fixture, so it must be removed before the fixture is destroyed.
    SetSegnalazioniPresenter([this](const QString& title, const QStringList& pages) {
      reportTitle = title;
      reportPages = pages;
    });
  }
  void TearDown() override {
    // Done before anything else is taken down: the global presenter would otherwise keep a pointer
    // to a dead fixture.
    SetSegnalazioniPresenter(nullptr);
    ApplConfig = savedConfig;
    DatabaseTest::TearDown();
  }
  void Exec(const QString& sql, const QVariantMap& params = {}) { conn->ExecSQL(sql, params); }
  // The codes in use here: tipoAgg 3 selects a product, 1 a category and 9 every product; tipoAppl
  // 2 multiplies by valore, 4 adds valore, 3 adds perc per cent and 0 leaves the price as it is.
  // The rounding columns stay at 0.
  void Rule(int k, int tipoAgg, const char* codice, int tipoAppl, long double valore, long double perc) {
    Exec(
        "INSERT INTO ListiniRegole ( KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, "
        "ValoreArrot, FlTipoArrot ) VALUES ( :k, :t, :c, :a, :v, :p, 0, 0 )",
        {{"k", k}, {"t", tipoAgg}, {"c", codice}, {"a", tipoAppl}, {"v", double(valore)}, {"p", double(perc)}});
  }
  // The unit is fixed to NR and the last four discounts to 0, so an input row has to use NR to
  // meet a row written here.
  void ListinoRow(int k, const char* p, QDateTime from, QDateTime to, double price, double sconto1 = 0) {
    Exec(
        "INSERT INTO ListiniD ( KListino, IdProdotto, IdUm, DataInizio, DataFine, Prezzo, Sconto1, Sconto2, "
        "Sconto3, Sconto4, Sconto5 ) VALUES ( :k, :p, 'NR', :f, :t, :pr, :s, 0, 0, 0, 0 )",
        {{"k", k}, {"p", p}, {"f", from}, {"t", to}, {"pr", price}, {"s", sconto1}});
  }
  void SpecialRow(const char* tp, const char* conto, const char* p, const char* div, QDateTime from, QDateTime to,
                  double price) {
    Exec(
        "INSERT INTO ListiniCF ( IdContoTp, IdConto, IdProdotto, IdUm, IdDivisa, DataValidita, DataFine, Prezzo, "
        "Sconto1, Sconto2, Sconto3, Sconto4, Sconto5 ) VALUES ( :tp, :c, :p, 'NR', :d, :f, :t, :pr, 0, 0, 0, 0, 0 )",
        {{"tp", tp}, {"c", conto}, {"p", p}, {"d", div}, {"f", from}, {"t", to}, {"pr", price}});
  }
  // The input rows of a registration.
  std::unique_ptr<TXCustomClientDataSet> Input(const QStringList& head) {
    // The caller's key fields come first, then product, unit, period, price and discounts. The
    // keys depend on the kind of registration: account type, account and currency for special
    // prices, list and currency for price lists, account type and account for contracts.
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const QString& f : head) ds->FieldDefs().Add(f, ftWideString, 30);
    for (const char* f : {"IdProdotto", "IdUm"}) ds->FieldDefs().Add(f, ftWideString, 30);
    ds->FieldDefs().Add("DataInizio", ftDateTime);
    ds->FieldDefs().Add("DataFine", ftDateTime);
    ds->FieldDefs().Add("Prezzo", ftFloat);
    for (int i = 1; i <= 5; ++i) ds->FieldDefs().Add(QString("Sconto%1").arg(i), ftFloat);
    ds->CreateDataSet();
    return ds;
  }
  QVariant Value(const QString& sql, const QVariantMap& params = {}) { return conn->ScalarValue(sql, params); }
  // The start date is part of the search because a product can have several rows in one list, one
  // for each period.
  long double Price(int k, const char* p, QDateTime from) {
    return XVariantToFloat(
        Value("SELECT Prezzo FROM ListiniD WHERE KListino = :k AND IdProdotto = :p AND "
              "DataInizio = :f",
              {{"k", k}, {"p", p}, {"f", from}}));
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : recorder->Shown()) texts << r.text;
    return texts;
  }

  TApplConfig savedConfig;
  std::unique_ptr<TXDatabase> conn;
  // Declared after the connection it works on, so it is destroyed before it.
  std::unique_ptr<TPriceListRules> rules;
  // Must be declared before the scoped presenter below: members are initialised in this order, and
  // the presenter takes the recorder as its argument.
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter quiet{recorder};
  QString reportTitle;
  QStringList reportPages;
};

// Kind 2 registers special prices. A start on 1 June 2025 ends the open euro row on 31 May. The
// closed row and the dollar row keep their ends, and list 3 then follows with the same split of
// periods.
TEST_P(PriceListDbTest, SupplierSpecialPriceClosesTheOpenRowAndFeedsItsDerivedList) {
  SpecialRow("FO", "F1", "P1", "EUR", Dt(2023, 1, 1), Dt(2023, 12, 31), 9);  // fixed end, left alone
  SpecialRow("FO", "F1", "P1", "EUR", Dt(2024, 1, 1), kOpen, 10);            // open-ended, closed
  SpecialRow("FO", "F1", "P1", "USD", Dt(2024, 1, 1), kOpen, 12);            // other currency, left open
  ListinoRow(3, "P1", Dt(2024, 1, 1), kOpen, 11);
  auto in = Input({"IdContoTp", "IdConto", "IdDivisa"});
  in->AppendRecord({"FO", "F1", "EUR", "P1", "NR", Dt(2025, 6, 1), kOpen, 20, 0, 0, 0, 0, 0});

  EXPECT_TRUE(rules->RegistraVariazioniPrezzi(2, "", in.get(), Day(2025, 6, 1)));
  // The change list exists during the registration and is gone once the call returns.
  EXPECT_EQ(rules->ElencoListiniMod(), nullptr);
  // Currency and start are enough to find one row, as this test stores a single account and
  // product.
  auto endOf = [&](const char* div, QDateTime from) {
    return XVariantToDateTime(
        Value("SELECT DataFine FROM ListiniCF WHERE IdDivisa = :d AND DataValidita = :f", {{"d", div}, {"f", from}}));
  };
  EXPECT_EQ(endOf("EUR", Dt(2024, 1, 1)), Dt(2025, 5, 31));
  EXPECT_EQ(endOf("EUR", Dt(2023, 1, 1)), Dt(2023, 12, 31));
  EXPECT_EQ(endOf("USD", Dt(2024, 1, 1)), kOpen);
  EXPECT_EQ(endOf("EUR", Dt(2025, 6, 1)), kOpen);

  // The derived list follows: the old row ends, the new one is priced by the rule (+10 %).
  EXPECT_EQ(XVariantToDateTime(
                Value("SELECT DataFine FROM ListiniD WHERE KListino = 3 AND DataInizio = :f", {{"f", Dt(2024, 1, 1)}})),
            Dt(2025, 5, 31));
  // ConfrontaValori gives 0 when the two values agree at the stated decimals, which spares the
  // test an exact floating-point match. The new supplier price of 20 plus 10 % is 22.
  EXPECT_EQ(ConfrontaValori(2, Price(3, "P1", Dt(2025, 6, 1)), 22), 0);
  EXPECT_EQ(reportTitle, "Aggiornamento automatico listini");
  // The report keeps both title and text pairs even when there are no errors: the error text is
  // then empty. The size is asserted first because the pages are read by index.
  ASSERT_EQ(reportPages.size(), 4);
  EXPECT_EQ(reportPages[0], "Errori");
  EXPECT_EQ(reportPages[1], "");
  EXPECT_EQ(reportPages[2], "Listini aggiornati");
  EXPECT_TRUE(reportPages[3].contains("Listino: L3 Divisa: EUR")) << reportPages[3].toStdString();
}

// The first input row is valid and is written before the second one fails, so the count at the end
// shows whether the whole registration is undone.
TEST_P(PriceListDbTest, RefusedPeriodRollsEverythingBack) {
  SpecialRow("FO", "F1", "P1", "USD", Dt(2024, 1, 1), kOpen, 10);
  auto in = Input({"IdContoTp", "IdConto", "IdDivisa"});
  in->AppendRecord({"FO", "F1", "EUR", "P2", "NR", Dt(2025, 1, 1), kOpen, 5, 0, 0, 0, 0, 0});   // accepted first row
  // The stored row for P1 is in dollars and this one in euro: a row with the same start is refused
  // even though the currency differs.
  in->AppendRecord({"FO", "F1", "EUR", "P1", "NR", Dt(2024, 1, 1), kOpen, 20, 0, 0, 0, 0, 0});  // same start
  // A try block instead of EXPECT_THROW, because the text of the exception is checked as well.
  try {
    rules->RegistraVariazioniPrezzi(2, "", in.get(), Day(2025, 1, 1));
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), basemsg::kErroreListinoSpeciale);
  }
  // The order matters: first the exact reason with the product and its period, then the general
  // message. The exception carries a third text of its own.
  EXPECT_EQ(Shown(), (QStringList{"Data inizio validità <01/01/2024> non valida: è già stato trovato l'articolo <P1> "
                                  "valido dal 01/01/2024 al 31/12/2100",
                                  "Errore in scrittura dati listino speciale"}));
  // Just the row stored by the test is left: P2 was rolled back together with the refused row.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ListiniCF").toInt(), 1);
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(rules->ElencoListiniMod(), nullptr);

  // A row whose fixed end reaches the new start is refused too; a later start is accepted.
  SpecialRow("FO", "F1", "P3", "EUR", Dt(2024, 1, 1), Dt(2024, 12, 31), 10);
  auto overlap = Input({"IdContoTp", "IdConto", "IdDivisa"});
  // Periods include their last day. A start on 31 December 2024 still meets the stored row that
  // ends that day, while 1 January 2025 is the first free start.
  overlap->AppendRecord({"FO", "F1", "EUR", "P3", "NR", Dt(2024, 12, 31), kOpen, 20, 0, 0, 0, 0, 0});
  EXPECT_THROW(rules->RegistraVariazioniPrezzi(2, "", overlap.get(), Day(2025, 1, 1)), XException);
  // The same input row is corrected and registered again, which also shows that a refused call
  // leaves the object ready for use.
  overlap->Edit();
  overlap->FieldByName("DataInizio")->SetAsDateTime(Dt(2025, 1, 1));
  overlap->Post();
  EXPECT_TRUE(rules->RegistraVariazioniPrezzi(2, "", overlap.get(), Day(2025, 1, 1)));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ListiniCF WHERE IdProdotto = 'P3'").toInt(), 2);
}

TEST_P(PriceListDbTest, CustomerSpecialPricesAreNotPropagated) {
  ListinoRow(3, "P1", Dt(2024, 1, 1), kOpen, 11);
  auto in = Input({"IdContoTp", "IdConto", "IdDivisa"});
  // The account code is F1, the one list 3 is derived from, but the type is CL. The code alone
  // must not be enough to start the update of the derived list.
  in->AppendRecord({"CL", "F1", "EUR", "P1", "NR", Dt(2025, 1, 1), kOpen, 20, 0, 0, 0, 0, 0});
  EXPECT_TRUE(rules->RegistraVariazioniPrezzi(2, "", in.get(), Day(2025, 1, 1)));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ListiniCF WHERE IdContoTp = 'CL'").toInt(), 1);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ListiniD WHERE KListino = 3").toInt(), 1);
  // With no derived list touched, the report presenter is not called at all.
  EXPECT_TRUE(reportTitle.isEmpty());
}

// Kind 3 registers price lists. Three changed rows of L1 run through lists 2 and 4, and each row
// checks one thing: the choice of rule, the copy of discounts, or a missing derived row.
TEST_P(PriceListDbTest, PriceListChangesReachDerivedListsByTheMostSpecificRule) {
  // The comparison goes through QString so that it compares the text and not the two pointers.
  for (const char* p : {"P1", "P2", "P3"}) ListinoRow(1, p, Dt(2024, 1, 1), kOpen, p == QString("P1") ? 100 : 50);
  ListinoRow(2, "P1", Dt(2024, 1, 1), kOpen, 200);
  ListinoRow(2, "P2", Dt(2024, 1, 1), kOpen, 51);
  ListinoRow(4, "P1", Dt(2024, 1, 1), kOpen, 110);
  // P3 has no row in list 2: listed under the errors, the pass goes on.
  auto in = Input({"IdListino", "IdDivisa"});
  in->AppendRecord({"L1", "EUR", "P1", "NR", Dt(2024, 1, 1), kOpen, 120, 0, 0, 0, 0, 0});  // same period: in place
  in->AppendRecord({"L1", "EUR", "P2", "NR", Dt(2024, 1, 1), kOpen, 50, 5, 0, 0, 0, 0});   // discount only
  in->AppendRecord({"L1", "EUR", "P3", "NR", Dt(2024, 1, 1), kOpen, 70, 0, 0, 0, 0, 0});
  // The last argument decides which exchange rate is used. On 15 March 2025 it is 1.25; at the
  // rows' own start, in 2024, no rate exists yet.
  EXPECT_TRUE(rules->RegistraVariazioniPrezzi(3, "", in.get(), Day(2025, 3, 15)));

  EXPECT_EQ(Value("SELECT COUNT(*) FROM ListiniD WHERE KListino = 1").toInt(), 3);  // nothing inserted
  EXPECT_EQ(ConfrontaValori(2, Price(1, "P1", Dt(2024, 1, 1)), 120), 0);
  EXPECT_EQ(ConfrontaValori(2, Price(2, "P1", Dt(2024, 1, 1)), 240), 0);  // product rule, not the category's 121
  // Just the discount of P2 changed, yet its derived price is computed again: 50 + 1 = 51, by the
  // category rule, as P2 has no rule of its own.
  EXPECT_EQ(ConfrontaValori(2, Price(2, "P2", Dt(2024, 1, 1)), 51), 0);   // recomputed from the base price
  EXPECT_EQ(ConfrontaValori(2,
                            XVariantToFloat(Value("SELECT Sconto1 FROM ListiniD WHERE KListino = 2 AND "
                                                  "IdProdotto = 'P2'")),
                            5),
            0);  // list 2 copies the discounts
  // List 4 is in dollars: 120 euro at the rate of 1 March (1.25), 3 decimals.
  EXPECT_EQ(ConfrontaValori(3, Price(4, "P1", Dt(2024, 1, 1)), 150), 0);

  ASSERT_EQ(reportPages.size(), 4);
  EXPECT_TRUE(
      reportPages[1].contains("Prezzo non trovato su listino L2/EUR Prodotto: P3 Um.: NR dal 01/01/2024 al "
                              "31/12/2100\r\n"))
      << reportPages[1].toStdString();
  // Counts the lines so that a pass that stops at the first missing row is noticed.
  EXPECT_EQ(reportPages[1].count("Prezzo non trovato"), 3);  // P3 in list 2, P2 and P3 in list 4
  EXPECT_TRUE(reportPages[3].contains("Listino: L2 Divisa: EUR"));
  EXPECT_TRUE(reportPages[3].contains("Listino: L4 Divisa: USD"));
}

// A failure in one derived list must undo neither the registration nor the lists already done, so
// each result is checked on its own.
TEST_P(PriceListDbTest, EachDerivedListHasItsOwnTransaction) {
  ListinoRow(1, "P1", Dt(2024, 1, 1), kOpen, 100);
  ListinoRow(2, "P1", Dt(2024, 1, 1), kOpen, 200);
  ListinoRow(4, "P1", Dt(2024, 1, 1), kOpen, 110);
  Exec("UPDATE Listini SET IdDivisa = 'XXX' WHERE KListino = 4");  // a currency that does not exist
  auto in = Input({"IdListino", "IdDivisa"});
  in->AppendRecord({"L1", "EUR", "P1", "NR", Dt(2024, 1, 1), kOpen, 130, 0, 0, 0, 0, 0});
  // The result stays true: it reports the registered prices, and the trouble with list 4 is told
  // by the messages alone.
  EXPECT_TRUE(rules->RegistraVariazioniPrezzi(3, "", in.get(), Day(2025, 3, 15)));
  EXPECT_EQ(ConfrontaValori(2, Price(1, "P1", Dt(2024, 1, 1)), 130), 0);  // registered prices stay
  // The product rule of list 2 doubles the new base price: 130 x 2 = 260.
  EXPECT_EQ(ConfrontaValori(2, Price(2, "P1", Dt(2024, 1, 1)), 260), 0);  // list 2 committed
  EXPECT_EQ(ConfrontaValori(2, Price(4, "P1", Dt(2024, 1, 1)), 110), 0);  // list 4 rolled back
  EXPECT_EQ(Shown(), (QStringList{"Divisa non trovata <XXX>", basemsg::kErroreListiniCollegati}));
  EXPECT_FALSE(conn->InTransaction());
}

TEST_P(PriceListDbTest, DeletedAndNewBaseRowsAndVat) {
  // List 5 holds VAT-inclusive prices derived from list 1.
  Exec(
      "INSERT INTO Listini ( KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, "
      "IdDivisaRif ) VALUES ( 5, 'L5', 'EUR', 3, 0, 0, 'L1', 'EUR' )");
  // A rule that changes nothing, so what differs between base and derived price is the VAT alone.
  Rule(5, 9, "", 0, 0, 0);
  ListinoRow(5, "P1", Dt(2024, 1, 1), kOpen, 100);
  ListinoRow(1, "P1", Dt(2024, 1, 1), kOpen, 100);

  TXCustomClientDataSet rows;
  PriceFields(rows, false);
  rows.CreateDataSet();
  // Here the change list is filled by hand and not by a registration. Its last two arguments name
  // the derived list L5 and its currency.
  TXElencoModificheListino fromRows(&rows, "L1", "EUR", "", "", "L5", "EUR");
  rows.AppendRecord({"P1", "NR", Dt(2024, 1, 1), kOpen, 100, 0, 0, 0, 0, 0});
  // AddDel and AddNew take the dataset's current row, so each call has to follow the append of its
  // own row.
  fromRows.AddDel();
  rows.AppendRecord({"PIVA", "NR", Dt(2024, 1, 1), kOpen, 100, 0, 0, 0, 0, 0});
  fromRows.AddNew();
  EXPECT_TRUE(rules->AggiornaPrezziDaRegole(&fromRows, Day(2025, 1, 1)));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ListiniD WHERE KListino = 5 AND IdProdotto = 'P1'").toInt(), 0);
  // PIVA has the VAT code with rate 22, so a base price of 100 becomes 122 in the VAT-inclusive
  // list.
  EXPECT_EQ(ConfrontaValori(2, Price(5, "PIVA", Dt(2024, 1, 1)), 122), 0);  // the rate added
  EXPECT_EQ(fromRows.Count(), 2);                                           // the caller's list is left as it was

  // A deleted row that cannot be found again by its end stops the pass.
  TXElencoModificheListino missing(&rows, "L1", "EUR", "", "", "L5", "EUR");
  rows.AppendRecord({"NOPE", "NR", Dt(2024, 1, 1), kOpen, 1, 0, 0, 0, 0, 0});
  missing.AddNew();
  // NOPE is not among the products, so no derived price can be worked out. Unlike a refused
  // registration, this ends with false and a message, not with an exception.
  EXPECT_FALSE(rules->AggiornaPrezziDaRegole(&missing, Day(2025, 1, 1)));
  EXPECT_EQ(Shown().last(), "Errore in lettura prodotto <NOPE>");
  EXPECT_FALSE(conn->InTransaction());
  // The collecting of messages has to be switched off again on the failing path too, as must the
  // transaction.
  EXPECT_FALSE(AccumuloMessaggiAttivo());

  TXElencoModificheListino empty(&rows, "L1", "EUR", "", "", "", "");
  // An empty change list is a success with nothing to do.
  EXPECT_TRUE(rules->AggiornaPrezziDaRegole(&empty, Day(2025, 1, 1)));
}

// Kind 1 registers prices on the contract named by the second argument. The first call inserts the
// row; the second finds it by contract and product and changes its price.
TEST_P(PriceListDbTest, ContractRowsAreUpdatedInPlace) {
  Exec("INSERT INTO ContrattiT ( KContrattoT, IdContratto ) VALUES ( 7, 'CTR' )");
  auto in = Input({"IdContoTp", "IdConto"});
  in->AppendRecord({"CL", "C1", "P1", "NR", Dt(2025, 1, 1), kOpen, 10, 2, 0, 0, 0, 0});
  ASSERT_TRUE(rules->RegistraVariazioniPrezzi(1, "CTR", in.get(), Day(2025, 1, 1)));
  in->Edit();
  in->FieldByName("Prezzo")->SetAsFloat(12);
  // The new start is there to be ignored: the contract row keeps 1 January 2025.
  in->FieldByName("DataInizio")->SetAsDateTime(Dt(2025, 6, 1));
  in->Post();
  ASSERT_TRUE(rules->RegistraVariazioniPrezzi(1, "CTR", in.get(), Day(2025, 6, 1)));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ContrattiD WHERE KContrattoT = 7").toInt(), 1);
  EXPECT_EQ(ConfrontaValori(2, XVariantToFloat(Value("SELECT Prezzo FROM ContrattiD")), 12), 0);
  EXPECT_EQ(XVariantToDateTime(Value("SELECT DataInizio FROM ContrattiD")), Dt(2025, 1, 1));  // dates stay
  // The link between contract and account is written by the first call and not repeated by the
  // second.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ContrattiR WHERE KContrattoT = 7 AND IdConto = 'C1'").toInt(), 1);

  try {
    rules->RegistraVariazioniPrezzi(1, "NONE", in.get(), Day(2025, 6, 1));
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), basemsg::kErroreContratto);
  }
  EXPECT_EQ(Shown().last(), "Errore in lettura dati contratto di riferimento per variazione prezzi <NONE>");
}

TEST_P(PriceListDbTest, ExchangeRatesOfPriceLists) {
  struct Case {
    const char* div;
    QDate date;
    // With 1 the latest rate on or before the date is taken, with 0 only a rate of exactly that
    // date.
    int tipo;
    QDate found;
    long double rate;
  };
  const Case cases[] = {
      {"USD", QDate(2025, 3, 15), 1, QDate(2025, 3, 1), 1.25L},
      {"USD", QDate(2025, 2, 1), 1, QDate(2025, 1, 1), 1.1L},
      {"USD", QDate(2025, 3, 1), 0, QDate(2025, 3, 1), 1.25L},
      {"USD", QDate(2025, 3, 15), 0, QDate(), 0},
      {"USD", QDate(2024, 12, 31), 1, QDate(), 0},
      {"GBP", QDate(2025, 3, 15), 1, QDate(), 0},
  };
  for (const Case& c : cases) {
    // Both results start at -1, so the zeros expected when no rate is found must have been written
    // by the call.
    DayNumber when = -1;
    long double rate = -1;
    rules->LeggiCambioListini(c.div, dayNumberFromDate(c.date), c.tipo, when, rate);
    EXPECT_EQ(when, c.found.isValid() ? dayNumberFromDate(c.found) : 0) << c.div << c.date.toString().toStdString();
    EXPECT_EQ(ConfrontaValori(6, rate, c.rate), 0) << c.div << c.date.toString().toStdString();
  }
  const DayNumber day = Day(2025, 3, 15);
  // From euro the amount is multiplied by the rate, 100 x 1.25 = 125; towards euro it is divided,
  // 125 / 1.25 = 100.
  EXPECT_EQ(ConfrontaValori(3, rules->CalcolaPrezzoCambioListini("EUR", "USD", day, 100), 125), 0);
  EXPECT_EQ(ConfrontaValori(2, rules->CalcolaPrezzoCambioListini("USD", "EUR", day, 125), 100), 0);
  // The same currency, whatever the letter case, returns the value untouched, without rounding it.
  // The exact comparison checks that.
  EXPECT_EQ(rules->CalcolaPrezzoCambioListini("eur", "EUR", day, 1.23456789L), 1.23456789L);
  // Without any rate the value is only rounded.
  const int d = FormatiApplicazione().GetDecimali(fnPrezzoIT);
  EXPECT_EQ(rules->CalcolaPrezzoCambioListini("GBP", "EUR", day, 1.23456789L), ArrotondaValore(d, 1.23456789L));
}

// The base rules module runs these rules; a subclass of the module replaces one of them everywhere.
class RefusingSpecialPrices : public TDMIBbas {
 public:
  // Overrides a virtual step of the registration. Returning false refuses the row, and the caller
  // turns that into an exception.
  bool RegistraPrezziListinoSpeciale(TDataSet*) override {
    ++calls;
    return false;
  }
  int calls = 0;
};

TEST_P(PriceListDbTest, TheBaseRulesModuleRunsTheRules) {
  ListinoRow(3, "P1", Dt(2024, 1, 1), kOpen, 11);
  auto in = Input({"IdContoTp", "IdConto", "IdDivisa"});
  in->AppendRecord({"FO", "F1", "EUR", "P1", "NR", Dt(2025, 1, 1), kOpen, 20, 0, 0, 0, 0, 0});
  TDMIBbas module;
  // The module borrows the connection. The fixture keeps owning it and outlives this local object.
  module.SetDatabase(conn.get());
  EXPECT_TRUE(module.RegistraVariazioniPrezzi(2, "", in.get(), Day(2025, 1, 1)));
  EXPECT_EQ(module.ElencoListiniMod(), nullptr);
  // A new base row whose end matches the derived row re-prices that row.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ListiniD WHERE KListino = 3").toInt(), 1);
  // No stored special price is closed here, so the derived row from 2024 still runs to the open
  // end, just like the new base row. It therefore keeps its start and takes 20 + 10 % = 22.
  EXPECT_EQ(ConfrontaValori(2, Price(3, "P1", Dt(2024, 1, 1)), 22), 0);
  DayNumber when = 0;
  long double rate = 0;
  module.LeggiCambioListini("USD", Day(2025, 3, 15), 1, when, rate);
  EXPECT_EQ(ConfrontaValori(6, rate, 1.25L), 0);

  RefusingSpecialPrices sub;
  sub.SetDatabase(conn.get());
  EXPECT_THROW(sub.RegistraVariazioniPrezzi(2, "", in.get(), Day(2025, 1, 1)), XException);
  // The same row is already stored, so the standard rule would refuse it too. The counter proves
  // that the override was the step that ran.
  EXPECT_EQ(sub.calls, 1);
}

TAVO_INSTANTIATE_BACKENDS(PriceListDbTest);

// A new purchase price of the DEMO supplier reaches the purchase list derived from it.
class PriceListDemoTest : public basetest::DMIBaseTest {};

TEST_P(PriceListDemoTest, SupplierPriceReachesThePurchaseList) {
  if (!company) GTEST_SKIP();
  Init();
  // Collects every report, not just the last, so that the size check below also catches a second
  // one.
  std::vector<std::pair<QString, QStringList>> reports;
  SetSegnalazioniPresenter([&](const QString& t, const QStringList& p) { reports.emplace_back(t, p); });
  TPriceListRules rules(*company);
  TXCustomClientDataSet in;
  for (const char* f : {"IdContoTp", "IdConto", "IdDivisa", "IdProdotto", "IdUm"})
    in.FieldDefs().Add(f, ftWideString, 30);
  in.FieldDefs().Add("DataInizio", ftDateTime);
  in.FieldDefs().Add("DataFine", ftDateTime);
  in.FieldDefs().Add("Prezzo", ftFloat);
  for (int i = 1; i <= 5; ++i) in.FieldDefs().Add(QString("Sconto%1").arg(i), ftFloat);
  in.CreateDataSet();
  in.AppendRecord(
      {"FO", "F0001", "EUR", "VIT-M6X20", "NR", Dt(2026, 7, 1), kOpen, QVariant::fromValue(0.07L), 0, 0, 0, 0, 0});
  // The working date is before the start of the price: a price can be registered ahead of time,
  // and the derived row gets the later start too.
  EXPECT_TRUE(rules.RegistraVariazioniPrezzi(2, "", &in, Day(2026, 6, 15)));
  // The presenter refers to a local variable, so it is removed as soon as the registration is
  // done.
  SetSegnalazioniPresenter(nullptr);
  auto price = [&](const QDateTime& from) {
    return XVariantToFloat(company->ScalarValue(
        "SELECT Prezzo FROM ListiniD WHERE KListino = 4 AND IdProdotto = 'VIT-M6X20' AND DataInizio = :f",
        {{"f", from}}));
  };
  // Four decimals, because at two the old and the new price would both round to 0.08.
  EXPECT_EQ(ConfrontaValori(4, price(Dt(2026, 7, 1)), 0.08L), 0);
  EXPECT_EQ(ConfrontaValori(4, price(Dt(2026, 1, 1)), 0.075L), 0);
  EXPECT_EQ(XVariantToDateTime(company->ScalarValue("SELECT DataFine FROM ListiniD WHERE KListino = 4 AND IdProdotto = "
                                                    "'VIT-M6X20' AND DataInizio = :f",
                                                    {{"f", Dt(2026, 1, 1)}})),
            Dt(2026, 6, 30));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].second[3], "Listino: ACQ Divisa: EUR");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

// What a registration writes is what the price look-up finds next: the
// contract's rows, the special prices and the price-list rows with their periods.
TEST_P(PriceListDemoTest, RegisteredPricesAreWhatTheLookUpFinds) {
  if (!company) GTEST_SKIP();
  Init();
  // Swallows the report, which matters for nothing here, so that no dialog is opened during the
  // test.
  SetSegnalazioniPresenter([](const QString&, const QStringList&) {});
  TPriceListRules rules(*company);
  TXStoredProc sp;
  PreparaSpLeggiPrezzoSconti(sp, company.get());
  TXQuery divise;
  divise.SetDatabase(company.get());
  divise.SetSQLText("SELECT IdDivisa, DecPrezzo FROM Divise");
  // The context holds plain pointers to the procedure and the currency query, so both have to live
  // as long as the look-ups.
  XContestoPrezzi ctx;
  ctx.spLeggiPrezzoSconti = &sp;
  ctx.lkDivise = &divise;
  ctx.IdDivisaGes = "EUR";
  ctx.DataLavoro = Day(2026, 6, 15);
  // Customer type, list V01, euro and rate 1 are fixed; the cases choose the account, product,
  // unit, date and quantity that decide which source answers.
  auto lookUp = [&](const char* conto, const char* prodotto, const char* um, DayNumber data, int quantita) {
    TXParamLeggiPrezzoListino p;
    p.IdContoTp = "CL";
    p.IdConto = conto;
    p.IdListino = "V01";
    p.IdProdotto = prodotto;
    p.IdUm = um;
    p.IdDivisa = "EUR";
    p.DataTest = data;
    p.Cambio = 1;
    p.FlClasse = 1;
    p.FlTipoRicerca = 1;
    p.Quantita = quantita;
    p.FattConv = 1;
    TDatiListino d;
    LeggiPrezzoSconti(ctx, p, d);
    return d;
  };
  // Builds a one-row input: the key fields in the order given, then the common fields. The
  // caller's values must follow that order, and five zero discounts are added at the end.
  auto input = [](const QStringList& head, const QVariantList& values) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const QString& f : head + QStringList{"IdProdotto", "IdUm"}) ds->FieldDefs().Add(f, ftWideString, 30);
    ds->FieldDefs().Add("DataInizio", ftDateTime);
    ds->FieldDefs().Add("DataFine", ftDateTime);
    ds->FieldDefs().Add("Prezzo", ftFloat);
    for (int i = 1; i <= 5; ++i) ds->FieldDefs().Add(QString("Sconto%1").arg(i), ftFloat);
    ds->CreateDataSet();
    ds->AppendRecord(values + QVariantList{0, 0, 0, 0, 0});
    return ds;
  };

  auto contract = input({"IdContoTp", "IdConto"},
                        {"CL", "C0001", "DAD-M6", "NR", Dt(2026, 1, 1), kOpen, QVariant::fromValue(0.028L)});
  ASSERT_TRUE(rules.RegistraVariazioniPrezzi(1, "CT01", contract.get(), Day(2026, 6, 15)));
  // A product priced by quantity steps: the first step takes the new price.
  auto scale = input({"IdContoTp", "IdConto"},
                     {"CL", "C0001", "VIT-M6X20", "NR", Dt(2026, 1, 1), kOpen, QVariant::fromValue(0.082L)});
  ASSERT_TRUE(rules.RegistraVariazioniPrezzi(1, "CT01", scale.get(), Day(2026, 6, 15)));
  auto special = input({"IdContoTp", "IdConto", "IdDivisa"},
                       {"CL", "C0003", "EUR", "CAV-3G15", "MT", Dt(2026, 7, 1), kOpen, QVariant::fromValue(0.9L)});
  // The start of 1 July lets the cases look at both sides of it: the list price on 30 June and the
  // special price afterwards.
  ASSERT_TRUE(rules.RegistraVariazioniPrezzi(2, "", special.get(), Day(2026, 6, 15)));
  auto list = input({"IdListino", "IdDivisa"},
                    {"V01", "EUR", "TRP-18V", "NR", Dt(2026, 9, 1), kOpen, QVariant::fromValue(149.0L)});
  ASSERT_TRUE(rules.RegistraVariazioniPrezzi(3, "", list.get(), Day(2026, 6, 15)));
  SetSegnalazioniPresenter(nullptr);

  struct Case {
    const char* name;
    const char* conto;
    const char* prodotto;
    const char* um;
    DayNumber data;
    // The source that must answer: 4 for a contract, 1 for a special price, 2 for a price list.
    int tipo;
    long double prezzo;
    long double sconto1;
    int quantita = 1;
  };
  // For the product with quantity steps, quantity 1 must find the registered 0.082, while 1500
  // must still find the untouched step with 0.075 and discount 2.
  const Case cases[] = {
      {"contract row", "C0001", "DAD-M6", "NR", Day(2026, 7, 1), 4, 0.028L, 0},
      {"first quantity step", "C0001", "VIT-M6X20", "NR", Day(2026, 7, 1), 4, 0.082L, 0},
      {"later quantity step unchanged", "C0001", "VIT-M6X20", "NR", Day(2026, 7, 1), 4, 0.075L, 2, 1500},
      {"special price from its start", "C0003", "CAV-3G15", "MT", Day(2026, 7, 2), 1, 0.9L, 0},
      {"before the special price: the list", "C0003", "CAV-3G15", "MT", Day(2026, 6, 30), 2, 1.1L, 0},
      {"the new list row", "C0003", "TRP-18V", "NR", Day(2026, 9, 10), 2, 149, 0},
      {"the list row it closed", "C0003", "TRP-18V", "NR", Day(2026, 5, 10), 2, 159, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDatiListino d = lookUp(c.conto, c.prodotto, c.um, c.data, c.quantita);
    EXPECT_EQ(d.TipoListino, c.tipo);
    EXPECT_EQ(ConfrontaValori(4, d.Prezzo, c.prezzo), 0) << double(d.Prezzo);
    EXPECT_EQ(ConfrontaValori(4, d.Sconto1, c.sconto1), 0);
    // The contract key is given only when a contract set the price; otherwise it must be 0.
    EXPECT_EQ(d.CodContratto, c.tipo == 4 ? 1 : 0);
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(PriceListDemoTest);

}  // namespace
