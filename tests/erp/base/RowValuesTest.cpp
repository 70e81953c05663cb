// Net price and values of a document row: row, header and payment discounts
// by mode, lump-sum rows, rows valued from their detail quantities on both
// backends, and the record read from a document's header and row.
#include "erp/base/CodiciDocumento.h"
#include "erp/base/RowValues.h"

#include <gtest/gtest.h>

#include "erp/base/Amounts.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "BaseTestValues.h"
#include "CompanyTablesTemplate.h"

using namespace tavotest;

using basetest::L;

namespace {

// Checks how a row's net price and value are worked out from price, quantity and discounts, and
// how the row record is filled from a document. The tests on this class need no database: they
// change one prepared row and pass it to the calculation. RowDetails below adds a company
// database, because there the value comes from detail rows in place of the row's own quantity and
// price. The settings in ApplConfig are global, so both fixtures clear them before and after each
// test.
class RowValues : public ::testing::Test {
 protected:
  void SetUp() override {
    clearCompanySettings();
    // With -1 a positive discount lowers the price: 100 with 10 gives 90.
    ApplConfig.SegnoSconto = -1;
    // Makes the calculation stop after the second row discount. If Sconto3R counted, the net price
    // would be 42.75 and not 85.50.
    ApplConfig.NumScontiR = 2;
    ApplConfig.NumScontiT = 1;
    rigo.Quantita = 3;
    rigo.Prezzo = 100;
    rigo.Sconto1R = 10;
    rigo.Sconto2R = 5;
    rigo.Sconto3R = 50;  // beyond the discounts in use
    rigo.Sconto1T = 10;
    rigo.ScontoPag = 2;
    rigo.DecPrezzo = 2;
    rigo.DecValore = 2;
    rigo.FlTipoDocumento = tipodoc::kFatturaCliente;
  }
  void TearDown() override { clearCompanySettings(); }
  TKRigoDoc rigo;
  XContestoValoriRigo ctx;
};

TEST_F(RowValues, NetPriceAndValuesByMode) {
  // Discounts apply one after the other: 100 less 10 % is 90, less 5 % is 85.50, where their sum
  // would give 85. Results are compared through ConfrontaValori because long double arithmetic
  // need not hit a decimal value exactly.
  EXPECT_EQ(ConfrontaValori(6, CalcolaPrezzoNettoRigo(rigo, 1), L("85.5")), 0);
  // 85.50 - 10 % = 76.95, - 2 % = 75.411 -> 75.41
  EXPECT_EQ(ConfrontaValori(6, CalcolaPrezzoNettoRigo(rigo, 0), L("75.41")), 0);
  struct Case {
    int modo;
    bool forfait;
    const char* atteso;
  };
  // Mode 1 is quantity by price, 3 x 100. Mode 2 uses the price after row discounts, 3 x 85.50,
  // and mode 3 the fully discounted one, 3 x 75.41. A lump-sum row ignores the quantity and is
  // worth 100. An unknown mode gives 0, and so does mode 0, although for the net price 0 means
  // that the discounts are all applied.
  for (const Case& c : std::vector<Case>{{1, false, "300"},
                                         {2, false, "256.5"},
                                         {3, false, "226.23"},
                                         {1, true, "100"},
                                         {7, false, "0"},
                                         {0, false, "0"}}) {
    EXPECT_EQ(ConfrontaValori(6, CalcolaValoreRigoDoc(ctx, rigo, c.modo, c.forfait, {}, false, false, false, false),
                              L(c.atteso)),
              0)
        << c.modo << " " << c.forfait;
  }
  // The copy still has quantity 3, so 250 rather than 750 confirms that a lump sum is not
  // multiplied.
  TKRigoDoc forfait = rigo;
  forfait.Prezzo = 250;
  forfait.Sconto1R = forfait.Sconto2R = 0;
  EXPECT_EQ(ConfrontaValori(6, CalcolaValoreRigoDoc(ctx, forfait, 1, true, {}, false, false, false, false), 250), 0);
}

TEST_F(RowValues, RoundingEachDiscountOnRequest) {
  // With one piece the value equals the net price, so a difference of one cent comes from the
  // rounding alone.
  rigo.Quantita = 1;
  rigo.Prezzo = L("0.1");
  rigo.Sconto1R = 5;
  rigo.Sconto2R = 0;
  // 0.1 - 5 % = 0.095 -> 0.10; rounding the discount first: 0.1 - 0.01 = 0.09.
  EXPECT_EQ(ConfrontaValori(6, CalcolaValoreRigoDoc(ctx, rigo, 2, false, {}, false, false, false, false), L("0.1")), 0);
  // The last argument rounds each row discount before it is subtracted; the one before it does the
  // same for the header discounts, as used further down.
  EXPECT_EQ(ConfrontaValori(6, CalcolaValoreRigoDoc(ctx, rigo, 2, false, {}, false, false, false, true), L("0.09")), 0);
  // The same for the header discounts (10 % of 0.15 is 0.015).
  rigo.Sconto1R = 0;
  rigo.Prezzo = L("0.15");
  rigo.Sconto1T = 10;
  // Mode 3 also takes the payment discount, which would blur the result. Without it, 0.15 less
  // 0.015 is 0.135, rounded to 0.14, while rounding the discount to 0.02 first gives 0.13.
  rigo.ScontoPag = 0;
  EXPECT_EQ(ConfrontaValori(6, CalcolaValoreRigoDoc(ctx, rigo, 3, false, {}, false, false, false, false), L("0.14")),
            0);
  EXPECT_EQ(ConfrontaValori(6, CalcolaValoreRigoDoc(ctx, rigo, 3, false, {}, false, false, true, false), L("0.13")), 0);
}

TEST_F(RowValues, RecordFromTheDocument) {
  TXCustomClientDataSet testa, righe;
  for (const char* n : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "Cambio", "ScontoPagamento"}) {
    testa.FieldDefs().Add(n, ftFloat);
  }
  testa.FieldDefs().Add("IdDivisa", ftWideString, 3);
  testa.FieldDefs().Add("DataDocumento", ftDateTime);
  testa.FieldDefs().Add("DataMovimento", ftDateTime);
  for (const char* n :
       {"Prezzo", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "Quantita", "QuantitaOrd", "PrezzoMov"}) {
    righe.FieldDefs().Add(n, ftFloat);
  }
  righe.FieldDefs().Add("IdProdotto", ftWideString, 20);
  // Only order and movement keys are defined. The last check depends on this: an invoice row has
  // no key to read here, so the call returns false.
  for (const char* n : {"KOrdiniCliT", "KOrdiniCliR", "KMovMag"}) righe.FieldDefs().Add(n, ftInteger);
  testa.CreateDataSet();
  righe.CreateDataSet();
  testa.Append();
  testa.FieldByName("IdDivisa")->SetAsString("USD");
  testa.FieldByName("Cambio")->SetAsFloat(L("1.1"));
  testa.FieldByName("Sconto1")->SetAsFloat(3);
  testa.FieldByName("ScontoPagamento")->SetAsFloat(2);
  testa.FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 5, 4), QTime(0, 0)));
  testa.FieldByName("DataMovimento")->SetAsDateTime(QDateTime(QDate(2026, 5, 6), QTime(0, 0)));
  testa.Post();
  righe.Append();
  righe.FieldByName("Prezzo")->SetAsFloat(0);
  righe.FieldByName("Sconto2")->SetAsFloat(4);
  // Quantita and QuantitaOrd differ so that the result shows which was read: an order must give 8,
  // the ordered quantity.
  righe.FieldByName("Quantita")->SetAsFloat(1);
  righe.FieldByName("QuantitaOrd")->SetAsFloat(8);
  righe.FieldByName("PrezzoMov")->SetAsFloat(L("12.5"));
  righe.FieldByName("IdProdotto")->SetAsString("VITE");
  righe.FieldByName("KOrdiniCliT")->SetAsInteger(11);
  righe.FieldByName("KOrdiniCliR")->SetAsInteger(12);
  righe.FieldByName("KMovMag")->SetAsInteger(13);
  righe.Post();

  ApplConfig.DivisaEuro = "EUR";
  ApplConfig.FlMonetaConto = true;
  TKRigoDoc r;
  // The order keeps the header's currency and discounts. Its price decimals stay at -1, which
  // means not yet known and to be looked up from the currency.
  ASSERT_TRUE(LeggiPrezzoOrigine(tipodoc::kOrdineCliente, &testa, &righe, nullptr, r));
  EXPECT_EQ(r.Quantita, 8);
  EXPECT_EQ(r.KTesta, 11);
  EXPECT_EQ(r.KRigo, 12);
  EXPECT_EQ(r.Sconto2R, 4);
  EXPECT_EQ(r.Sconto1T, 3);
  EXPECT_EQ(r.ScontoPag, 2);
  EXPECT_EQ(r.IdDivisa, "USD");
  EXPECT_EQ(r.DecPrezzo, -1);
  EXPECT_EQ(r.Data, dayNumberFromDate(QDate(2026, 5, 4)));

  // A movement with price 0 takes the movement price in the accounting currency.
  TKRigoDoc m;
  // The movement price is already in the accounting currency, so the rate becomes 1 in place of
  // the header's 1.1. The header's payment discount is left out, and the date is DataMovimento, 6
  // May, not the document's 4 May.
  ASSERT_TRUE(LeggiPrezzoOrigine(tipodoc::kMovimentoMagazzino, &testa, &righe, nullptr, m));
  EXPECT_EQ(ConfrontaValori(6, m.Prezzo, L("12.5")), 0);
  EXPECT_EQ(m.IdDivisa, "EUR");
  EXPECT_EQ(m.Cambio, 1);
  EXPECT_EQ(m.ScontoPag, 0);
  EXPECT_EQ(m.KRigo, 13);
  EXPECT_EQ(m.Data, dayNumberFromDate(QDate(2026, 5, 6)));

  // A type whose key fields the row lacks.
  EXPECT_FALSE(LeggiPrezzoOrigine(tipodoc::kFatturaCliente, &testa, &righe, nullptr, r));
}

// An order row of a product with detail quantities.
class RowDetails : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(baserules::BaseRulesTemplate());
    // The skip returns from SetUp at once, so nothing below runs without a database.
    if (!db) GTEST_SKIP();
    company = baserules::OpenCompanyTables(*db);
    // Two details: 10 ordered, 4 shipped, 1 cancelled at 2.00; 5 ordered, all shipped, at 3.00.
    company->ExecSQL(
        "INSERT INTO DettQtaDoc ( FlTipoDocumento, KTestaDoc, KRigoDoc, KDettQta, Quantita, QuantitaSpe,"
        " QuantitaAnn, QuantitaSal, Prezzo ) VALUES ( 2, 1, 1, 1, 10, 4, 1, 0, 2 )");
    company->ExecSQL(
        "INSERT INTO DettQtaDoc ( FlTipoDocumento, KTestaDoc, KRigoDoc, KDettQta, Quantita, QuantitaSpe,"
        " QuantitaAnn, QuantitaSal, Prezzo ) VALUES ( 2, 1, 1, 2, 5, 5, 0, 0, 3 )");
    clearCompanySettings();
    ApplConfig.SegnoSconto = -1;
    ApplConfig.NumScontiR = 1;
    ctx.db = company.get();
    ctx.prodottoConDettagli = [](const QString& p) { return p == "TAGLIE"; };
    rigo.FlTipoDocumento = tipodoc::kOrdineCliente;
    rigo.KTesta = 1;
    rigo.KRigo = 1;
    rigo.IdProdotto = "TAGLIE";
    // The row's own figures give 15 x 1 = 15 while its details give 35, so a result tells which of
    // the two was used.
    rigo.Quantita = 15;
    rigo.Prezzo = 1;
    rigo.Sconto1R = 10;
    rigo.DecPrezzo = 2;
    rigo.DecValore = 2;
  }
  void TearDown() override {
    // The company connection is closed while the base fixture's database is still there; left to
    // the member's destructor, it would outlive the base TearDown.
    company.reset();
    clearCompanySettings();
    DatabaseTest::TearDown();
  }
  // With residuo set, only what is still to be shipped counts: ordered less shipped less
  // cancelled, here 10 - 4 - 1 = 5 for the first detail and 5 - 5 = 0 for the second.
  long double Value(int modo, bool residuo) {
    return CalcolaValoreRigoDoc(ctx, rigo, modo, false, {}, false, residuo, false, false);
  }
  std::unique_ptr<TXDatabase> company;
  XContestoValoriRigo ctx;
  TKRigoDoc rigo;
};

// The currency's decimals: the row's own, its currency's, 6 for a currency
// not found; a read that fails raises.
TEST_P(RowDetails, TheCurrencyDecimalsOrTheReadsError) {
  company->ExecSQL("INSERT INTO Divise ( IdDivisa, DsDivisa, DecPrezzo, DecValore ) VALUES ( 'XEU', 'Prova', 4, 3 )");
  TXQuery divise;
  divise.SetDatabase(company.get());
  divise.SetSQLText("SELECT IdDivisa, DecPrezzo, DecValore FROM Divise");
  rigo.lkDivise = &divise;
  // A value of -1 sends the lookup to the currency query, which the test never opens itself. The
  // two decimals differ, 4 and 3, so that a mix-up of the columns would show.
  rigo.DecPrezzo = -1;
  rigo.DecValore = -1;
  rigo.IdDivisa = "XEU";
  EXPECT_EQ(DecimaliPrezzoRigo(rigo), 4);
  EXPECT_EQ(DecimaliValoreRigo(rigo), 3);
  rigo.IdDivisa = "XXX";
  EXPECT_EQ(DecimaliPrezzoRigo(rigo), 6);
  TXQuery mancante;
  mancante.SetDatabase(company.get());
  mancante.SetSQLText("SELECT IdDivisa, DecPrezzo, DecValore FROM DiviseMancanti");
  // A query that cannot run must not be taken for a currency that was not found: falling back to 6
  // would hide the failure and round the prices wrongly.
  rigo.lkDivise = &mancante;
  EXPECT_THROW(DecimaliPrezzoRigo(rigo), XException);
  EXPECT_THROW(DecimaliValoreRigo(rigo), XException);
  rigo.DecPrezzo = 2;
  EXPECT_EQ(DecimaliPrezzoRigo(rigo), 2);  // the row's own: nothing read
}

TEST_P(RowDetails, ValuedFromTheDetails) {
  // Row totals: 10 * 2 + 5 * 3 = 35; the residue 5 * 2 = 10.
  EXPECT_EQ(ConfrontaValori(6, Value(1, false), 35), 0);
  EXPECT_EQ(ConfrontaValori(6, Value(1, true), 10), 0);
  // The residue of 10 less the row's 10 % discount gives 9.
  EXPECT_EQ(ConfrontaValori(6, Value(2, true), 9), 0);
  // Detail by detail (FlBaseSconti 1): net 10 * 1.80 + 5 * 2.70 = 31.50.
  ApplConfig.FlBaseSconti = 1;
  EXPECT_EQ(ConfrontaValori(6, Value(1, false), 35), 0);
  EXPECT_EQ(ConfrontaValori(6, Value(2, false), L("31.5")), 0);

  // No details for the row: 0 detail by detail, quantity x price otherwise.
  rigo.KRigo = 2;
  // FlBaseSconti is still 1 here, which is why a row without details is worth 0 and not 15.
  EXPECT_EQ(Value(1, false), 0);
  EXPECT_EQ(Value(2, false), 0);
  ApplConfig.FlBaseSconti = 0;
  EXPECT_EQ(ConfrontaValori(6, Value(1, false), 15), 0);

  // A product without details never reads them.
  rigo.KRigo = 1;
  // Row 1 does have details in the table, so 15 instead of 35 proves that the product decides
  // whether they are read.
  rigo.IdProdotto = "VITE";
  EXPECT_EQ(ConfrontaValori(6, Value(1, false), 15), 0);
  // A details table name that is not a plain name is refused: raised, never a value of 0.
  rigo.IdProdotto = "TAGLIE";
  // Caught by hand because the message is checked as well as the type. The count after it shows
  // that the second statement in the name was not carried out.
  try {
    CalcolaValoreRigoDoc(ctx, rigo, 1, false, "DettQtaDoc; DROP TABLE Articoli", false, false, false, false);
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().startsWith("Impossibile calcolare il valore del rigo: Nome di tabella non valido"))
        << e.what();
  }
  EXPECT_NO_THROW(company->ScalarValue("SELECT COUNT(*) FROM Articoli"));
}

TAVO_INSTANTIATE_BACKENDS(RowDetails);

}  // namespace
