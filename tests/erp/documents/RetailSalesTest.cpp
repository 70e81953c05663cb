// The retail sales module on the DEMO company (SVED 01: voucher rows of type
// 12 on product BUONO, voucher prefix "VC", loyalty cards on): the change of
// a sale's total to the amount collected, the total rounding rule, loyalty
// card bonuses, vouchers, the cash-desk helpers and the external data file.
#include "DocumentsFixture.h"

#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"
#include "framework/shell/ClassRegistry.h"

#include <QTemporaryDir>

using namespace documentstest;

namespace {

// The default QTime is invalid and Qt replaces it with midnight, so these dates carry no time of
// day. CashDeskHelpers builds its 18:30 sale separately for that reason.
QDateTime Giorno(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime()); }

class RetailSalesTest : public DocumentsTest {
 protected:
  // Without a company nothing is built and sved stays null, so whatever is added here that needs
  // the database belongs after the early return.
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    sved.reset(CreaDMISVed(nullptr));
    sved->SetDatabase(company.get());
    // Prices and values round to 2 decimals, quantities to 3. The expected cents in the
    // total-change tests follow from these settings.
    formati.SetDecimali(fnPrezzoES, 2);
    formati.SetDecimali(fnValoreES, 2);
    formati.SetDecimali(fnQuantita, 3);
  }
  // The datasets and sved were given a raw pointer to company, so they are released before the
  // base class tears down the fixture that owns it.
  void TearDown() override {
    owned.clear();
    sved.reset();
    DocumentsTest::TearDown();
  }

  // Sale 1 of 2026-03-03 with one VAT slot; its rows as given.
  void Vendita(const char* causale, double imponibile, double iva, double totale) {
    // The key is fixed at 1, the value Testa and Righe filter on, so a test that wants a fresh
    // sale deletes the old one first. The exchange rate of 1 makes amounts in company currency
    // equal to those in EUR.
    Insert("VenditeDettT", {{"KVenditaDettT", 1},
                            {"Anno", 2026},
                            {"Serie", 1},
                            {"Numero", 1},
                            {"IdCausale", causale},
                            {"IdClienteTp", "CL"},
                            {"IdCliente", "C0001"},
                            {"IdDivisa", "EUR"},
                            {"Cambio", 1},
                            {"DataDocumento", Giorno(2026, 3, 3)},
                            {"IdMagazzino", 1},
                            {"IdIva01", "22"},
                            {"Imponibile01", imponibile},
                            {"Iva01", iva},
                            {"TotDocumento", totale},
                            {"IdLingua", 0},
                            {"ScontoAPagare", 0},
                            {"ValoreVoucher", 0},
                            {"Arrotondamento", 0},
                            {"Acconto", 0}});
  }
  // nn is stored as gross, net and final amount alike, which makes a row without discounts. It is
  // not computed from quantity and price, so the caller must pass a matching figure. NumOrdine
  // grows with k, so Righe returns the rows in key order.
  void Rigo(int k, int tipo, double quantita, double prezzo, double nn) {
    Insert("VenditeDettR", {{"KVenditaDettR", k},
                            {"KVenditaDettT", 1},
                            {"NumOrdine", k * 1024},
                            {"TipoRigo", tipo},
                            {"IdProdotto", "VIT-M6X20"},
                            {"IdIva", "22"},
                            {"Quantita", quantita},
                            {"Prezzo", prezzo},
                            {"ImportoLordo", nn},
                            {"ImportoNetto", nn},
                            {"ImportoNN", nn}});
  }
  // An editable dataset over a statement, as the cash desk holds a sale.
  TDataSet* Dati(const QString& sql) {
    // The fixture keeps ownership, so the returned pointer stays valid until TearDown. Each call
    // runs the statement again: edits left in one dataset do not show in the next, which lets
    // several blocks of one test start from the same stored sale.
    auto ds = std::make_unique<TXClientDataSet>();
    ds->SetDBConnection(company.get());
    ds->SetCommandText(sql);
    ds->Open();
    owned.push_back(std::move(ds));
    return owned.back().get();
  }
  TDataSet* Testa() { return Dati("SELECT * FROM VenditeDettT WHERE KVenditaDettT = 1"); }
  TDataSet* Righe() { return Dati("SELECT * FROM VenditeDettR WHERE KVenditaDettT = 1 ORDER BY NumOrdine"); }
  static double Num(TDataSet* ds, const char* campo) { return double(ds->FieldByName(campo)->AsFloat()); }
  // Counting moves the cursor and leaves it at the end, so the tests call Locate before they read
  // a row's fields.
  static int Conta(TDataSet* ds) {
    int n = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) ++n;
    return n;
  }

  std::unique_ptr<TDMISVed> sved;
  TKFormati formati;
  std::vector<std::unique_ptr<TDataSet>> owned;
};

// --- total change --------------------------------------------------------------

TEST_P(RetailSalesTest, VoucherRowsTakeTheReductionOffPerVatSlot) {
  // In the net case the reduction is 122.00 - 121.92 = 0.08, and 0.08 / 1.22 = 0.0656 rounds to
  // 0.07, with VAT of 0.0154 rounding to 0.02. The rows then come to 121.91, and taking off a
  // discount to pay of -0.01 gives back the 121.92 collected.
  struct Caso {
    const char* nome;
    const char* causale;
    double incasso;
    double prezzoBuono;    // Prezzo of the voucher row
    double nnBuono;        // its ImportoNN
    double scontoAPagare;  // ScontoAPagare after the change
    const char* codice;    // DsCodProdotto and Descrizione
    const char* descrizione;
  } casi[] = {
      // VAT-inclusive prices: 12.00 off 122.00, nothing left over.
      {"inclusive", "VB", 110.0, -12.0, -12.0, 0.0, "BUONO", "Buono sconto"},
      // Net prices: 0.08 off gives a row of 0.07 + 0.02 VAT, 0.01 more than the reduction;
      // the customer's own code of the voucher product.
      {"net", "VN", 121.92, -0.07, -0.07, -0.01, "BN-C1", "Buono cliente"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // Both cases insert a sale and a row with the same keys, so the previous ones go first.
    Exec("DELETE FROM VenditeDettR");
    Exec("DELETE FROM VenditeDettT");
    // The QString makes this a comparison of text, where two const char pointers would be compared
    // by address. The customer's code is not removed afterwards, so a case expecting the plain
    // product code has to come before this one.
    if (QString(c.codice) != "BUONO")
      Insert("ArticoliCliFor", {{"KArtCF", 900},
                                {"IdProdotto", "BUONO"},
                                {"DsCodProdotto", c.codice},
                                {"IdContoTp", "CL"},
                                {"IdConto", "C0001"},
                                {"TipoCodice", 0},
                                {"FlUtilizzo", 0},
                                {"DsProdotto", c.descrizione}});
    Vendita(c.causale, 100, 22, 122);
    Rigo(1, 10, 10, 12.2, 122);
    TDataSet* testa = Testa();
    TDataSet* righe = Righe();
    // Kind 1 puts the reduction in voucher rows, kind 2 scales the prices of the existing rows.
    // The last argument decides whether the user is asked first; with false the change goes
    // straight through, hence no message is expected below.
    ASSERT_TRUE(sved->ModificaTotaleVendita(c.incasso, testa, righe, testa, formati, 1, false))
        << Shown().join(" | ").toStdString();
    EXPECT_EQ(Conta(righe), 2);
    // This also moves the cursor to the voucher row, which the checks below read.
    ASSERT_TRUE(righe->Locate("TipoRigo", 12));
    EXPECT_EQ(righe->FieldByName("IdProdotto")->AsString(), "BUONO");
    EXPECT_EQ(righe->FieldByName("Descrizione")->AsString(), c.descrizione);
    EXPECT_EQ(righe->FieldByName("DsCodProdotto")->AsString(), c.codice);
    EXPECT_EQ(righe->FieldByName("IdIva")->AsString(), "22");
    EXPECT_DOUBLE_EQ(Num(righe, "Quantita"), 1);
    EXPECT_DOUBLE_EQ(Num(righe, "Prezzo"), c.prezzoBuono);
    EXPECT_DOUBLE_EQ(Num(righe, "ImportoLordo"), c.nnBuono);
    EXPECT_DOUBLE_EQ(Num(righe, "ImportoNN"), c.nnBuono);
    // Equal to ImportoNN because the sale's exchange rate is 1.
    EXPECT_DOUBLE_EQ(Num(righe, "ControValoreNN"), c.nnBuono);
    EXPECT_DOUBLE_EQ(Num(testa, "ScontoAPagare"), c.scontoAPagare);
    EXPECT_DOUBLE_EQ(Num(testa, "Acconto"), c.incasso);
    EXPECT_TRUE(Shown().isEmpty());
  }
}

// The factor is 100.01 / 122 = 0.81975. Row 1 goes from 40.666667 to 33.337, rounded to 33.34, and
// three pieces make 100.02. Row 2 would go from 0.001 to 0.0008, which is 0.00 at two decimals, so
// it is left as it was.
TEST_P(RetailSalesTest, ScaledRowsCarryTheirRoundingIntoTheDiscountToPay) {
  Vendita("VB", 100, 22, 122);
  Rigo(1, 10, 3, 40.666667, 122);
  // A row whose scaled price rounds to 0 keeps its price.
  Rigo(2, 10, 100, 0.001, 0.1);
  TDataSet* testa = Testa();
  TDataSet* righe = Righe();
  ASSERT_TRUE(sved->ModificaTotaleVendita(100.01, testa, righe, testa, formati, 2, false));
  EXPECT_EQ(Conta(righe), 2);  // no voucher row
  ASSERT_TRUE(righe->Locate("KVenditaDettR", 1));
  EXPECT_DOUBLE_EQ(Num(righe, "Prezzo"), 33.34);
  EXPECT_DOUBLE_EQ(Num(righe, "ImportoNN"), 100.02);
  ASSERT_TRUE(righe->Locate("KVenditaDettR", 2));
  EXPECT_DOUBLE_EQ(Num(righe, "Prezzo"), 0.001);
  EXPECT_DOUBLE_EQ(Num(righe, "ImportoNN"), 0.1);
  // Rows 0.01 above the new total raise the discount to pay by 0.01.
  EXPECT_DOUBLE_EQ(Num(testa, "ScontoAPagare"), 0.01);
  EXPECT_DOUBLE_EQ(Num(testa, "Acconto"), 100.01);
}

// The blocks share one stored sale and open their own datasets, so the change accepted in the
// second block is not seen by the third, which counts one row again.
TEST_P(RetailSalesTest, ARefusedOrImpossibleChangeAnswersFalse) {
  Vendita("VB", 100, 22, 122);
  Rigo(1, 10, 10, 12.2, 122);
  {
    SCOPED_TRACE("question answered No");
    TDataSet* testa = Testa();
    TDataSet* righe = Righe();
    // No answer is queued, so the refusal comes from the question's default button, No. Both the
    // rows and Acconto must then be as they were before the call.
    EXPECT_FALSE(sved->ModificaTotaleVendita(110, testa, righe, testa, formati, 1, true));
    EXPECT_EQ(Shown(), QStringList{"L'incasso è inferiore al totale, modifico il totale della vendita ?"});
    EXPECT_EQ(presenter->Shown().back().layout, TButtonLayout::YesNo);
    EXPECT_EQ(presenter->Shown().back().DefaultAnswer(), mrNo);
    EXPECT_EQ(Conta(righe), 1);
    EXPECT_DOUBLE_EQ(Num(testa, "Acconto"), 0);
  }
  {
    SCOPED_TRACE("answered Yes");
    presenter->Clear();
    // The question is put and answered inside ModificaTotaleVendita, so the answer has to be
    // waiting before the call.
    presenter->QueueAnswer(mrYes);
    TDataSet* testa = Testa();
    TDataSet* righe = Righe();
    EXPECT_TRUE(sved->ModificaTotaleVendita(110, testa, righe, testa, formati, 1, true));
    EXPECT_EQ(Conta(righe), 2);
  }
  {
    SCOPED_TRACE("voucher product missing");
    presenter->Clear();
    SetOption("SVED", "01", "IdProdottoBuono", "NOPE");
    TDataSet* testa = Testa();
    TDataSet* righe = Righe();
    EXPECT_FALSE(sved->ModificaTotaleVendita(110, testa, righe, testa, formati, 1, false));
    EXPECT_EQ(Shown(), QStringList{documentmsg::CodiceProdottoNonValido("NOPE")});
    // The product is looked up by the option's code, and a failed lookup must not leave an
    // appended voucher row in the caller's dataset.
    EXPECT_EQ(Conta(righe), 1);  // no half-built row
  }
  {
    SCOPED_TRACE("neither kind");
    TDataSet* testa = Testa();
    // Kind 3 is neither voucher rows nor scaling, so nothing is changed and the answer is false.
    EXPECT_FALSE(sved->ModificaTotaleVendita(110, testa, Righe(), testa, formati, 3, false));
  }
  {
    SCOPED_TRACE("a sale without a total");
    // The table is updated before Testa opens, because a dataset opened earlier would still hold
    // the total of 122.
    Exec("UPDATE VenditeDettT SET TotDocumento = 0");
    presenter->Clear();
    TDataSet* testa = Testa();
    TDataSet* righe = Righe();
    EXPECT_FALSE(sved->ModificaTotaleVendita(110, testa, righe, testa, formati, 1, false));
    EXPECT_DOUBLE_EQ(Num(testa, "Acconto"), 0);
    EXPECT_EQ(Conta(righe), 1);
  }
}

// With a step of 0.05, mode 0 goes to the nearest multiple: 12.32 is 0.02 from 12.30 and 0.03 from
// 12.35, so it goes down, while 12.33 goes up. Mode 1 rounds up and mode -1 rounds down, whichever
// multiple is nearer.
TEST_P(RetailSalesTest, TheTotalIsRoundedByTheRuleValidAtTheDate) {
  struct Caso {
    int modo;
    double valore, atteso;
  } casi[] = {{0, 12.32, 12.30}, {0, 12.33, 12.35}, {1, 12.31, 12.35}, {-1, 12.34, 12.30}};
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.valore);
    // There is no WHERE, so this sets the mode of every stored rule. The later rule is inserted
    // after the loop and keeps its own mode.
    company->ExecSQL("UPDATE VDCfgArrTotVendita SET FlTipoArrot = :m", {{"m", c.modo}});
    // The value is passed by reference: it goes in as the raw total and comes back rounded.
    long double v = c.valore;
    ASSERT_TRUE(sved->GetValoreArrTotVendita(Day(2026, 3, 3), v));
    EXPECT_DOUBLE_EQ(double(v), c.atteso);
  }
  // A later rule wins from its date on.
  Insert("VDCfgArrTotVendita", {{"DataInizio", Giorno(2026, 6, 1)}, {"FlTipoArrot", 0}, {"ValoreArrot", 1}});
  long double v = 12.6L;
  // The date is the rule's first day, so the start date itself counts. The step is now 1, and 12.6
  // goes to 13; the older 0.05 step would have left 12.60.
  ASSERT_TRUE(sved->GetValoreArrTotVendita(Day(2026, 6, 1), v));
  EXPECT_DOUBLE_EQ(double(v), 13);
  v = 12.32L;
  // No rule has started by this date, so the call answers false and leaves the caller's value
  // untouched.
  EXPECT_FALSE(sved->GetValoreArrTotVendita(Day(2025, 12, 31), v));
  EXPECT_DOUBLE_EQ(double(v), 12.32);
}

// --- loyalty cards -------------------------------------------------------------

TEST_P(RetailSalesTest, LoyaltyCardBonuses) {
  // soglia is the threshold or step and bonus what it earns. With fisso 1 the bonus is paid for
  // each full step: 25 pieces at 10 per step give 2 x 2 = 4. With fisso 0 it is paid once, so the
  // same 25 pieces give 2.
  struct Regola {
    const char* prodotto;
    int tipoBonus;
    double soglia, bonus;
    int fisso, tipoCalcolo;
  };
  // When a product has two rules, one pays: 25 pieces reach the 20 threshold and earn 5, not 5 +
  // 2, while 15 pieces miss it and fall to the 10 threshold for 2. The value cards earn on the
  // sale's total, 50 / 10 = 5 steps of 1. That 5 goes to IncBonusV if the card is spendable, as
  // with a balance of 10, and to Abbuono if it is not, as with a balance of 0.
  struct Caso {
    const char* nome;
    std::vector<Regola> regole;
    // Written as product=quantity, with a semicolon between products.
    const char* quantita;  // the product list
    int tipoTessera, usaValore;
    double saldoV;
    bool assegna;
    double incP, incV, abbuono;
    // Defaulted so that the cases without a weekday increment can leave it out.
    int incGiorno = 0;  // Tuesday's fixed increment
  } casi[] = {
      {"fixed points per step", {{"VIT-M6X20", 0, 10, 2, 1, 0}}, "VIT-M6X20=25", 0, 0, 0, false, 4, 0, 0},
      {"first reached, not fixed", {{"VIT-M6X20", 0, 10, 2, 0, 0}}, "VIT-M6X20=25", 0, 0, 0, false, 2, 0, 0},
      {"two rules of one product: 20 first",
       {{"VIT-M6X20", 0, 20, 5, 0, 0}, {"VIT-M6X20", 0, 10, 2, 0, 0}},
       "VIT-M6X20=25",
       0,
       0,
       0,
       false,
       5,
       0,
       0},
      {"two rules of one product: 10 reached",
       {{"VIT-M6X20", 0, 20, 5, 0, 0}, {"VIT-M6X20", 0, 10, 2, 0, 0}},
       "VIT-M6X20=15",
       0,
       0,
       0,
       false,
       2,
       0,
       0},
      {"below the threshold", {{"VIT-M6X20", 0, 10, 2, 1, 0}}, "VIT-M6X20=9", 0, 0, 0, false, 0, 0, 0},
      {"spendable value card", {{"", 1, 10, 1, 1, 0}}, "", 1, 1, 10, true, 0, 5, 0},
      {"value card not spendable", {{"", 1, 10, 1, 1, 0}}, "", 1, 1, 0, true, 0, 0, 5},
      {"weekday increment", {}, "", 0, 0, 0, false, 3, 0, 0, 3},
  };
  // 40.98 + 9.02 is the same 50 that is passed to CalcoliTessera as the total. One sale serves all
  // the cases, since the loop varies just the rules, the card and the product list.
  Vendita("VB", 40.98, 9.02, 50);
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // This clears the DEMO rules as well as those of the previous case, so a bonus can come from
    // the case's own rules alone.
    Exec("DELETE FROM TessereArticoli");
    int k = 0;
    for (const Regola& r : c.regole)
      Insert("TessereArticoli", {{"KTesseraArt", ++k},
                                 {"IdTessera", "T0001"},
                                 {"IdProdotto", r.prodotto},
                                 {"DataInizio", Giorno(2026, 1, 1)},
                                 {"DataFine", Giorno(2026, 12, 31)},
                                 {"FlTipoBonus", r.tipoBonus},
                                 {"ScaglioneBonus", r.soglia},
                                 {"ValoreBonus", r.bonus},
                                 {"FlBonusFisso", r.fisso},
                                 {"FlTipoCalcolo", r.tipoCalcolo},
                                 {"FlUtilizzo", 0},
                                 {"ImpMinVendita", 0}});
    // The sale's date, 2026-03-03, is a Tuesday, the second day counted from Monday, hence the 2
    // in the column names. It is written for each case, so a case with 0 also removes an earlier
    // increment.
    company->ExecSQL("UPDATE Tessere SET ValoreInc2 = :v, FlTipoInc2 = 1", {{"v", c.incGiorno}});
    // The card's data reaches CalcoliTessera as extra columns of the header dataset. The statement
    // supplies them as constants, so a case can set card kind and balance without touching the
    // card's own record.
    TDataSet* testa = Dati(QString("SELECT T.*, 'T0001' AS _IdTessera, %1 AS _TipoTessera, 0 AS _PuntiXUnEuro, "
                                   "%2 AS _FlUsaValore, 0 AS _TotTesseraP, %3 AS _TotTesseraV FROM VenditeDettT T "
                                   "WHERE T.KVenditaDettT = 1")
                               .arg(c.tipoTessera)
                               .arg(c.usaValore)
                               .arg(c.saldoV));
    // Skipping empty parts turns an empty text into an empty list, not a list with one empty
    // entry. Its address is still passed, which differs from a null list: null makes the
    // quantities come from the rows, as the next test shows.
    const QStringList lista = QString(c.quantita).split(';', Qt::SkipEmptyParts);
    sved->CalcoliTessera(testa, nullptr, 50, &lista, formati, c.assegna);
    EXPECT_DOUBLE_EQ(Num(testa, "IncBonusP"), c.incP);
    EXPECT_DOUBLE_EQ(Num(testa, "IncBonusV"), c.incV);
    EXPECT_DOUBLE_EQ(Num(testa, "Abbuono"), c.abbuono);
  }
}

TEST_P(RetailSalesTest, TheRowsGiveTheQuantitiesWithoutAList) {
  Vendita("VB", 100, 22, 122);
  Rigo(1, 10, 15, 1, 15);
  Rigo(2, 10, 10, 1, 10);
  TDataSet* testa = Dati("SELECT T.*, 'T0001' AS _IdTessera, 0 AS _TipoTessera FROM VenditeDettT T");
  // The null list sends the calculation to the rows, and the total of 0 keeps the whole-sale rule
  // from adding to the points.
  sved->CalcoliTessera(testa, Righe(), 0, nullptr, formati, false);
  // DEMO rules: 2 points per 10 screws (25: 4); the whole-sale rule has nothing at 0.
  EXPECT_DOUBLE_EQ(Num(testa, "IncBonusP"), 4);
  SetOption("SVED", "01", "FlGesTessere", "0");
  // The header is opened again because the first calculation left its 4 points in the old dataset;
  // a 0 there would prove nothing about the option.
  testa = Dati("SELECT T.*, 'T0001' AS _IdTessera, 0 AS _TipoTessera FROM VenditeDettT T");
  sved->CalcoliTessera(testa, Righe(), 0, nullptr, formati, false);
  EXPECT_DOUBLE_EQ(Num(testa, "IncBonusP"), 0);
}

// A kind 0 card needs a points rate: with 5 points and a rate of 0 it is refused. Kind 1 needs the
// use-value flag as well as a balance, since 3.00 without the flag is refused. Kind 2 passes by
// either way, and by value it passes even at -3; with neither flag nor rate it fails despite
// having both balances.
TEST_P(RetailSalesTest, ACardIsSpendableByItsKindAndBalance) {
  struct Caso {
    int tipo, usaValore;
    double puntiXEuro, saldoP, saldoV;
    bool atteso;
  } casi[] = {{0, 0, 1, 5, 0, true},  {0, 0, 0, 5, 0, false}, {1, 1, 0, 0, 3, true}, {1, 0, 0, 0, 3, false},
              {2, 1, 0, 0, -3, true}, {2, 0, 1, 2, 0, true},  {2, 0, 0, 2, 3, false}};
  // All the columns selected below are constants; the sale is needed so that the statement returns
  // a row to carry them.
  Vendita("VB", 100, 22, 122);
  for (const Caso& c : casi) {
    TDataSet* testa = Dati(QString("SELECT %1 AS _TipoTessera, %2 AS _FlUsaValore, %3 AS _PuntiXUnEuro, %4 AS "
                                   "_TotTesseraP, %5 AS _TotTesseraV FROM VenditeDettT")
                               .arg(c.tipo)
                               .arg(c.usaValore)
                               .arg(c.puntiXEuro)
                               .arg(c.saldoP)
                               .arg(c.saldoV));
    EXPECT_EQ(sved->TesseraScalabile(testa), c.atteso) << c.tipo << " " << c.usaValore << " " << c.saldoV;
  }
}

// --- vouchers ------------------------------------------------------------------

TEST_P(RetailSalesTest, AVoucherIsUsableOnceValidForTheSaleAndNotUsedUp) {
  // Type 0 is inserted without a customer and type 1 with one. Voucher 124 belongs to C0002 while
  // the sale is for C0001, so it is refused though unused and within its date.
  auto voucher = [&](int k, int tipo, const char* cliente, QDate validita, double valore) {
    Insert("VDVoucher", {{"KVoucher", k},
                         {"BarcodeGiftCard", ""},
                         {"FlTipo", tipo},
                         {"IdCliente", cliente},
                         {"IdDivisa", "EUR"},
                         {"DataValidita", QDateTime(validita, QTime())},
                         {"VenditaMin", 0},
                         {"Valore", valore}});
  };
  voucher(123, 0, "", QDate(2026, 12, 31), 20);
  voucher(124, 1, "C0002", QDate(2026, 12, 31), 20);
  voucher(125, 0, "", QDate(2026, 12, 31), 20);
  voucher(126, 0, "", QDate(2026, 4, 1), 20);
  // 12.50 + 7.50 uses up the 20.00 of voucher 125 exactly, and the two uses have to be summed to
  // find that out.
  Insert("VDVoucherUtil", {{"KVoucherUtil", 10}, {"KVoucher", 125}, {"Valore", 12.5}});
  Insert("VDVoucherUtil", {{"KVoucherUtil", 11}, {"KVoucher", 125}, {"Valore", 7.5}});
  Vendita("VB", 100, 22, 122);
  TDataSet* testa = Testa();
  // After the prefix the last character is dropped and the rest is the voucher's key: VC1239 gives
  // 123. VC1 has nothing left once its last character is gone, and VCAB9 leaves AB, which is no
  // number. A total of 0 skips the minimum-sale test, so the gift card refused at 40 is accepted
  // at 0.
  struct Caso {
    const char* barcode;
    double totale;
    const char* dataV;  // FlCheckDataV
    int atteso;
    const char* messaggio;
  } casi[] = {
      {"VC1239", 0, "0", 123, ""},
      {"VC1", 0, "0", 0, "Barcode <VC1> non valido"},
      {"XX1239", 0, "0", 0, "Barcode <XX1239> non valido"},
      {"VCAB9", 0, "0", 0, "Barcode <VCAB9> non valido"},
      {"VC1249", 0, "0", 0, documentmsg::kVoucherNonValido},
      {"VC9999", 0, "0", 0, documentmsg::kVoucherNonValido},
      {"VC1259", 0, "0", -9999, "Voucher Num. 125 chiuso"},
      // The gift card of C0001: 30.00 for sales of at least 50.00, 10.00 used.
      {"2900000000026", 60, "0", 2, ""},
      {"2900000000026", 40, "0", 0, documentmsg::kVoucherNonValido},
      {"2900000000026", 0, "0", 2, ""},
      // Valid up to April: by the sale's date yes, by the working date (June) no.
      {"VC1261", 0, "0", 126, ""},
      {"VC1261", 0, "1", 0, documentmsg::kVoucherNonValido},
      {"VC1261", 0, "2", 126, ""},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(std::string(c.barcode) + " " + c.dataV);
    SetOption("SVED", "01", "FlCheckDataV", c.dataV);
    TTestVoucherParam p;
    // Called before the fields are filled, so those a case does not set have a defined starting
    // value.
    InitTestVoucherParam(p);
    p.Barcode = c.barcode;
    p.dsTesta = testa;
    p.NumDec = 2;
    p.TotVendita = c.totale;
    // Starts as non-empty text so that an expected empty message proves the call clears it on
    // success.
    QString errore = "x";
    // The answer is the voucher's key when usable, 0 when refused and -9999 when used up.
    EXPECT_EQ(sved->TestVoucherValido(p, errore), c.atteso);
    EXPECT_EQ(errore, c.messaggio);
  }
}

// --- cash desk -----------------------------------------------------------------

TEST_P(RetailSalesTest, CashDeskHelpers) {
  // The decimals are padded first and the separator then left out: 12.50 becomes 1250, and 0.05
  // keeps its leading zero as 005. The receiver must know the number of decimals to read the value
  // back.
  EXPECT_EQ(sved->FormattaNumeroSenzaSeparatore(12.5L, 2), "1250");
  EXPECT_EQ(sved->FormattaNumeroSenzaSeparatore(0.05L, 2), "005");
  EXPECT_EQ(sved->FormattaNumeroSenzaSeparatore(7, 0), "7");
  EXPECT_EQ(sved->FormattaNumeroConSeparatore(3.5L, 2, '.'), "3.50");
  EXPECT_EQ(sved->FormattaNumeroConSeparatore(3.5L, 2, ','), "3,50");
  // Thousands are not grouped, and the separator given is the decimal one.
  EXPECT_EQ(sved->FormattaNumeroConSeparatore(1234.5L, 1, '.'), "1234.5");

  // Asked before any sale exists: an empty table gives 0, not an error.
  EXPECT_EQ(sved->LeggiUltimoNumScontrino(Day(2026, 3, 3), 1), 0);
  EXPECT_EQ(sved->LeggiUltimoNumChiusura(Day(2026, 3, 3), 1), 0);
  // Inside this test the name means this struct and hides the fixture's Vendita method.
  struct Vendita {
    int k, cassa;
    QDateTime data;
    int scontrino, chiusura;
  } vendite[] = {{1, 1, Giorno(2026, 3, 2), 7, 40},
                 {2, 1, Giorno(2026, 3, 3), 3, 41},
                 {3, 1, QDateTime(QDate(2026, 3, 3), QTime(18, 30)), 4, 41},
                 {4, 2, Giorno(2026, 3, 3), 9, 50},
                 {5, 1, Giorno(2026, 3, 4), 1, 42},
                 {6, 1, Giorno(2025, 12, 30), 99, 300}};
  for (const Vendita& v : vendite)
    Insert("VenditeDettT", {{"KVenditaDettT", v.k},
                            {"Anno", v.data.date().year()},
                            {"Serie", 1},
                            {"Numero", v.k},
                            {"IdCassa", v.cassa},
                            {"DataDocumento", v.data},
                            {"NumeroScontrino", v.scontrino},
                            {"NumeroChiusura", v.chiusura}});
  // Sale 3, at 18:30, must count for the 3rd, so the day is matched without its time. Receipt
  // numbers are looked up per day and cash desk: a day without sales gives 0, even if the day
  // before had some.
  EXPECT_EQ(sved->LeggiUltimoNumScontrino(Day(2026, 3, 3), 1), 4);
  EXPECT_EQ(sved->LeggiUltimoNumScontrino(Day(2026, 3, 3), 2), 9);
  EXPECT_EQ(sved->LeggiUltimoNumScontrino(Day(2026, 3, 5), 1), 0);
  // Closing numbers run through the year up to the given date: 41 on 3 March, since 42 was issued
  // on the 4th, and 42 when asked at the end of December.
  EXPECT_EQ(sved->LeggiUltimoNumChiusura(Day(2026, 3, 3), 1), 41);
  EXPECT_EQ(sved->LeggiUltimoNumChiusura(Day(2026, 1, 1), 1), 0);  // last year's do not count
  EXPECT_EQ(sved->LeggiUltimoNumChiusura(Day(2026, 12, 31), 1), 42);

  TDataSet* testa = Dati("SELECT 3 AS FlTipoIncasso FROM Divise WHERE IdDivisa = 'EUR'");
  // Three conditions must hold together: a first argument of 0 or 3, a second one that is not 0,
  // and a header whose FlTipoIncasso is 3 and not 1. Each refusal below breaks one of them.
  EXPECT_TRUE(sved->AbilitaCodiceLotteria(0, 1, testa));
  EXPECT_TRUE(sved->AbilitaCodiceLotteria(3, 1, testa));
  EXPECT_FALSE(sved->AbilitaCodiceLotteria(1, 1, testa));
  EXPECT_FALSE(sved->AbilitaCodiceLotteria(0, 0, testa));
  EXPECT_FALSE(sved->AbilitaCodiceLotteria(0, 1, Dati("SELECT 1 AS FlTipoIncasso FROM Divise WHERE IdDivisa = 'EUR'")));

  EXPECT_FALSE(sved->GestionePosAttiva());
  EXPECT_EQ(QList<bool>({sved->AttivaTipologieIncassoAuto(1), sved->AttivaTipologieIncassoAuto(7),
                         sved->AttivaTipologieIncassoAuto(3), sved->AttivaTipologieIncassoAuto(4),
                         sved->AttivaTipologieIncassoAuto(2)}),
            QList<bool>({true, true, true, true, false}));
  // Filling in the service address is what turns POS handling on. Type 3 then stops being
  // activated automatically, while type 1 is unaffected.
  SetOption("SVED", "01", "URLServizioBRVVSG", "https://pos.example/servizio");
  EXPECT_TRUE(sved->GestionePosAttiva());
  EXPECT_FALSE(sved->AttivaTipologieIncassoAuto(3));
  EXPECT_TRUE(sved->AttivaTipologieIncassoAuto(1));
}

// --- the external data file --------------------------------------------------

TEST(RetailDataFile, TheDataSourceOfTheConnectionStringIsReplaced) {
  EXPECT_EQ(ImpostaDataSourceConnessione(kConnessioneDBExploraIniziale, "/dati/explora.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=/dati/explora.mdb;Mode=ReadWrite;"
            "Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1");
  // Empty parts and the closing semicolon are dropped. A string without a Data Source part does
  // not gain one, so the path given is not used here.
  EXPECT_EQ(ImpostaDataSourceConnessione("Provider=X;;Mode=Read;", "/a.mdb"), "Provider=X;Mode=Read");
  // A path that would end its part stays one value.
  const QString s = ImpostaDataSourceConnessione("Provider=X;Data Source=C:\\old.mdb", "/a;Mode=Share \"x\".mdb");
  // The semicolon in the path forces the quotes, and the quotes already inside it are doubled.
  EXPECT_EQ(s, "Provider=X;Data Source=\"/a;Mode=Share \"\"x\"\".mdb\"");
  // Part names match regardless of case, and the value comes back without its quoting.
  EXPECT_EQ(ValoreConnessione(s, "data source"), "/a;Mode=Share \"x\".mdb");
  // The Mode inside the quoted path is text of that value, not a part, so there is none to find.
  EXPECT_EQ(ValoreConnessione(s, "Mode"), "");
  // Rewritten again, the quoted value is one part.
  EXPECT_EQ(ValoreConnessione(ImpostaDataSourceConnessione(s, "/b.mdb"), "Data Source"), "/b.mdb");
  EXPECT_EQ(ImpostaDataSourceConnessione(s, "/b.mdb"), "Provider=X;Data Source=/b.mdb");
}

// A connection that records what it was asked.
class ConnessioneFinta : public IXConnessioneDatiEsterni {
 public:
  QString ConnectionString() const override { return cs; }
  void SetConnectionString(const QString& v) override { cs = v; }
  // The attempt is counted before the failure is raised, and a failed opening leaves aperta as it
  // was.
  void Apri() override {
    ++aperture;
    if (!errore.isEmpty()) throw XException(errore);
    aperta = true;
  }
  void Chiudi() override {
    ++chiusure;
    aperta = false;
  }
  bool Aperta() const override { return aperta; }
  QString cs = QString::fromLatin1(kConnessioneDBExploraIniziale);
  // Any text here makes the next Apri fail with it as the message.
  QString errore;
  bool aperta = false;
  int aperture = 0, chiusure = 0;
};

TEST_P(RetailSalesTest, TheExternalDataFileOpensOnThePathGiven) {
  auto finta = std::make_unique<ConnessioneFinta>();
  // Taken before the move, since finta is empty afterwards. It stays valid as long as sved holds
  // the connection.
  ConnessioneFinta* c = finta.get();
  sved->DBExplora = std::move(finta);
  EXPECT_FALSE(sved->ConnettiDBExplora(""));
  EXPECT_EQ(Shown(), QStringList{"Nome file dati non corretto"});
  EXPECT_EQ(c->cs, kConnessioneDBExploraIniziale);
  // Neither counter can go below 0, so a sum of 0 means the connection was neither opened nor
  // closed: the empty name is refused before it is touched.
  EXPECT_EQ(c->aperture + c->chiusure, 0);

  EXPECT_TRUE(sved->ConnettiDBExplora("/dati/a.mdb"));
  EXPECT_TRUE(c->aperta);
  EXPECT_EQ(ValoreConnessione(c->cs, "Data Source"), "/dati/a.mdb");
  // An open connection is closed before it opens on the new file.
  c->errore = "file non trovato";
  presenter->Clear();
  EXPECT_FALSE(sved->ConnettiDBExplora("/dati/b.mdb"));
  // One closing over both calls: the first found nothing open, the second closed a.mdb before
  // trying b.mdb.
  EXPECT_EQ(c->chiusure, 1);
  EXPECT_EQ(Shown(), QStringList{"Errore di connessione: \nfile non trovato"});
}

TEST_P(RetailSalesTest, WithoutAnAccessDriverOrFileTheOdbcConnectionFails) {
  // The folder is new and empty, so the file named below is sure to be missing on whatever machine
  // runs the test.
  QTemporaryDir dir;
  presenter->Clear();
  EXPECT_FALSE(sved->ConnettiDBExplora(dir.filePath("manca.mdb")));
  ASSERT_EQ(Shown().size(), 1);
  // The text after the prefix comes from the driver and varies by machine, so it is checked just
  // for being there.
  EXPECT_TRUE(Shown()[0].startsWith("Errore di connessione: \n")) << Shown()[0].toStdString();
  EXPECT_GT(Shown()[0].size(), QString("Errore di connessione: \n").size());
  EXPECT_FALSE(sved->DBExplora->Aperta());
}

// TEST_P bodies run only through an instantiation, here one for the database backends. The
// RetailDataFile test is a plain TEST on free functions and runs without it.
TAVO_INSTANTIATE_BACKENDS(RetailSalesTest);

}  // namespace
