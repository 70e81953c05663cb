// The base rules the device import calls, on the DEMO company: prices that a
// failure must not turn into 0, reads that fail inside the import's open
// transaction, instalments, lot codes, exact amounts and the DEMO data the
// import reads.
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "DMIBaseTestSupport.h"
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/Instalments.h"
#include "erp/base/PriceProcedures.h"
#include "erp/base/Prices.h"
#include "erp/base/RowValues.h"
#include "erp/base/TipiRigoDoc.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "BaseTestValues.h"

using basetest::L;

namespace {

// Checks pricing, instalments, lot numbering and demo rows by calling the base rules directly on a
// live company connection. SetUp binds one rules object to that connection; OrderRow builds an
// in-memory header and row, Assign passes them to the pricing rule with the shared article
// look-up, and the result is read back from the same row. Several tests insert or change company
// rows first, and those must be in place before the rule or look-up that reads them is used.
class DemoImportRules : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // GTEST_SKIP returns from SetUp, so the test body does not run and rules stays null. TearDown
    // still runs, which is why it may only do things that work on an empty pointer.
    if (!company) GTEST_SKIP();
    Init();
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
  }
  void TearDown() override {
    // The rules were given the raw company pointer, so they go while the base fixture still
    // stands.
    rules.reset();
    // The row-type cache lives outside the fixture and was filled from this test's connection, so
    // it is emptied here to keep its entries from reaching the next test.
    SvuotaTipiRigoDoc();
    DMIBaseTest::TearDown();
  }

  // An order header of C0001 and one row of the product.
  void OrderRow(const QString& divisa, const QString& prodotto, long double prezzo, long double sconto1) {
    for (auto [n, t] : std::vector<std::pair<const char*, TFieldType>>{{"IdCliente", ftWideString},
                                                                       {"IdClienteTp", ftWideString},
                                                                       {"IdDestinazione", ftInteger},
                                                                       {"IdDivisa", ftWideString},
                                                                       {"IdAgente1", ftWideString},
                                                                       {"DataDocumento", ftDateTime},
                                                                       {"Cambio", ftFloat},
                                                                       {"IdListino", ftWideString}}) {
      // Only text columns take a length, here 20; the other types are declared with 0.
      testa.FieldDefs().Add(n, t, t == ftWideString ? 20 : 0);
    }
    for (auto [n, t] : std::vector<std::pair<const char*, TFieldType>>{{"IdProdotto", ftWideString},
                                                                       {"IdUm", ftWideString},
                                                                       {"Quantita", ftFloat},
                                                                       {"QuantitaOrd", ftFloat},
                                                                       {"FattConvProd", ftFloat},
                                                                       {"IdListino", ftWideString},
                                                                       {"TipoRigo", ftInteger},
                                                                       {"Prezzo", ftFloat},
                                                                       {"Sconto1", ftFloat},
                                                                       {"Sconto2", ftFloat},
                                                                       {"Sconto3", ftFloat},
                                                                       {"Sconto4", ftFloat},
                                                                       {"Sconto5", ftFloat}}) {
      righe.FieldDefs().Add(n, t, t == ftWideString ? 20 : 0);
    }
    // The in-memory tables are created from the field definitions, so all columns must have been
    // added by now.
    testa.CreateDataSet();
    righe.CreateDataSet();
    testa.Append();
    testa.FieldByName("IdCliente")->SetAsString("C0001");
    testa.FieldByName("IdClienteTp")->SetAsString("CL");
    testa.FieldByName("IdDestinazione")->SetAsInteger(0);
    testa.FieldByName("IdDivisa")->SetAsString(divisa);
    testa.FieldByName("IdAgente1")->SetAsString("");
    testa.FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    testa.FieldByName("Cambio")->SetAsFloat(1);
    testa.FieldByName("IdListino")->SetAsString("VEN");
    testa.Post();
    righe.Append();
    righe.FieldByName("IdProdotto")->SetAsString(prodotto);
    righe.FieldByName("IdUm")->SetAsString("NR");
    // The quantity is given only as QuantitaOrd, 10 pieces at a conversion factor of 1. Quantita
    // and the row's own IdListino stay unset; the price list comes from the header.
    righe.FieldByName("QuantitaOrd")->SetAsFloat(10);
    righe.FieldByName("FattConvProd")->SetAsFloat(1);
    righe.FieldByName("TipoRigo")->SetAsInteger(1);
    righe.FieldByName("Prezzo")->SetAsFloat(prezzo);
    righe.FieldByName("Sconto1")->SetAsFloat(sconto1);
    for (int k = 2; k <= 5; ++k) righe.FieldByName(QString("Sconto%1").arg(k))->SetAsFloat(0);
    righe.Post();
    DMIBase->lkArticoli->Open();
    // Leaves the shared article look-up on the product's record, because Assign hands it to the
    // rule without searching again.
    ASSERT_TRUE(DMIBase->lkArticoli->Locate("IdProdotto", prodotto));
  }
  // The header and row tables are passed by address, so the rule can write the price straight into
  // the row. The values of k and q are dropped on return; callers judge the result by the row and
  // by dati.
  bool Assign(int modo, TDatiListino& dati) {
    int k = 0, q = 0;
    return rules->AssegnaPrezzoRigoDoc(&testa, &righe, DMIBase->lkArticoli, 2, 0, modo, k, q, dati);
  }
  long double Value(const char* name) { return righe.FieldByName(name)->AsFloat(); }

  std::unique_ptr<TDMIBbas> rules;
  // Header and rows have no columns until OrderRow has run, so Assign and Value must come after
  // it, and OrderRow is called once per test.
  TXCustomClientDataSet testa, righe;
};

TEST_P(DemoImportRules, UnknownCurrencyLeavesTheRowAndFails) {
  OrderRow("XXX", "DAD-M6", 50, 3);
  TDatiListino dati;
  try {
    Assign(0, dati);
    // Reached only when Assign returns without throwing. FAIL returns from the test rather than
    // throwing, so the handler below cannot swallow it.
    FAIL() << "an unknown currency must fail";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Codice divisa <XXX> non valido");
  }
  // The row went in with price 50 and discount 3. Both must survive the exception, which proves
  // that the rule does not clear or half-write the row before it finds the currency missing.
  // ConfrontaValori gives 0 for equal values.
  EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), 50), 0);
  EXPECT_EQ(ConfrontaValori(6, Value("Sconto1"), 3), 0);
}

TEST_P(DemoImportRules, OfferWithoutEndPricesTheRowInEveryMode) {
  Exec(
      "INSERT INTO OfferteSpeciali ( IdProdotto, DataInizio, DataFine, IdDivisa, IdUm, Prezzo, Sconto1, Sconto2,"
      " Sconto3, Sconto4, Sconto5 ) VALUES ( 'DAD-M6', '2026-01-01 00:00:00.000', NULL, 'EUR', 'NR', 0.04, 0, 0, 0,"
      " 0, 0 )");
  EXPECT_TRUE(CheckOfferteSpeciali(*company, "DAD-M6", dayNumberFromDate(QDate(2026, 7, 1))));
  // The offer starts on 1 January 2026 and has no end, so the day before its start is the nearest
  // date that must be refused, while 1 July 2026 is accepted.
  EXPECT_FALSE(CheckOfferteSpeciali(*company, "DAD-M6", dayNumberFromDate(QDate(2025, 12, 31))));
  OrderRow("EUR", "DAD-M6", 1, 0);
  for (int modo : {0, 1}) {
    SCOPED_TRACE(modo);
    // The rule may leave the row in edit state after the first pass, so edit is entered only when
    // needed.
    if (righe.State() != dsEdit) righe.Edit();
    // The price goes back to 1 before each mode. Otherwise the 0.04 written by the first pass
    // would let the second one succeed without doing anything.
    righe.FieldByName("Prezzo")->SetAsFloat(1);
    TDatiListino dati;
    ASSERT_TRUE(Assign(modo, dati));
    // The kind of source is checked besides the price: 5 here, against the 2 expected in
    // AmountsAreExact, where no offer is inserted.
    EXPECT_EQ(dati.TipoListino, 5);
    EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), L("0.04")), 0);
  }
}

// Inside the import's transaction: each rule whose read fails gives its plain
// answer or its error, and the transaction still commits a row after it.
TEST_P(DemoImportRules, FailedReadsLeaveTheTransactionUsable) {
  ReinizializzaTipiRigoDoc(*company);  // the row-type cache on this connection
  TXStoredProc spContratto, spSconti;
  // Both procedures are set up before any table is hidden, so in their cases the missing table is
  // met when the rule runs them.
  PreparaSpCercaContratto(spContratto, company.get());
  PreparaSpLeggiScontiSI(spSconti, company.get());
  // One rule call with the table whose absence makes it fail. The name labels the trace and, cut
  // to five characters, becomes the key of the row written after the failure. The calls capture
  // local variables by reference, so they must run inside this test.
  struct Case {
    const char* name;
    const char* table;
    std::function<void()> call;
  };
  const DayNumber oggi = dayNumberFromDate(QDate(2026, 7, 1));
  const Case cases[] = {
      {"LeggiCambio", "Cambi",
       [&] {
         DayNumber d = 1;
         // Starts at 1, so the 0 expected below must have been written by the rule and cannot be a
         // leftover.
         long double c = 1;
         rules->LeggiCambio("USD", oggi, 1, d, c);
         EXPECT_EQ(c, 0);
       }},
      {"PariAEuro", "Divise", [&] { EXPECT_EQ(rules->PariAEuro(100, "USD", oggi, 2, -1), 50); }},
      {"ValLireEuro", "ProtContabili", [&] { EXPECT_EQ(rules->ValLireEuro(100, 0, oggi, true), 0); }},
      {"CercaContrattoCliFor", "ContrattiR",
       [&] {
         TXParamCercaContratto p;
         p.IdDivisa = "EUR";
         p.IdContoTp = "CL";
         p.IdConto = "C0001";
         p.DataDocumento = oggi;
         int k = 1, q = 1;
         EXPECT_FALSE(::CercaContrattoCliFor(spContratto, p, k, q));
       }},
      {"LeggiScontiSI", "ScontiScaglioni",
       [&] {
         long double s1, s2, s3, s4, s5;
         int trovato = 0;
         ::LeggiScontiSI(spSconti, "", "CL", "C0001", "EUR", oggi, 100, s1, s2, s3, s4, s5, trovato);
         // trovato went in as 0, so -1 is the rule's own answer to a failed read.
         EXPECT_EQ(trovato, -1);
       }},
      {"CalcolaSaldiCF", "DocumentiCliFor",
       [&] {
         TCalcolaSaldiCF p;
         p.IdContoTp = "CL";
         p.IdConto = "C0001";
         EXPECT_EQ(rules->CalcolaSaldiCF(p, 2), -1);
       }},
      {"CaricaTipiRigoDoc", "TipiRigoCfg", [&] { EXPECT_EQ(TrovaTipoRigoDoc(77, "", 1), nullptr); }},
      {"CercaProdotto", "ArticoliCliFor",
       [&] {
         TXQuery appo;
         appo.SetDatabase(company.get());
         DMIBase->lkArticoli->Open();
         // Not found: the code comes back as typed, the failed reads only shown.
         EXPECT_EQ(
             rules->CercaProdotto(DMIBase->lkArticoli, nullptr, &appo, "NONCE", "CL", "C0001", {2, 3, 0, 0}, nullptr),
             "NONCE");
       }},
      {"CalcolaValoreRigoDoc", "DettQtaDoc",
       [&] {
         XContestoValoriRigo ctx;
         ctx.db = company.get();
         // Says that every product has quantity details, which leads the valuation to the table
         // hidden in this case.
         ctx.prodottoConDettagli = [](const QString&) { return true; };
         TKRigoDoc rigo;
         rigo.FlTipoDocumento = tipodoc::kOrdineCliente;
         rigo.IdProdotto = "VIT-M6X20";
         rigo.Quantita = 1;
         rigo.Prezzo = 1;
         rigo.DecValore = 2;
         EXPECT_THROW(CalcolaValoreRigoDoc(ctx, rigo, 1, false, {}, false, false, false, false), XException);
       }},
      {"CalcolaValoreRigoDoc, decimali", "Divise",
       [&] {
         // The currencies look-up opened for the value's decimals: the failure
         // is raised, never a value of 0.
         TXQuery divise;
         // The query gets its connection and text but is not opened here, so its first opening
         // happens inside the valuation, when Divise is already renamed. The context needs no db
         // of its own for this case.
         divise.SetDatabase(company.get());
         divise.SetSQLText("SELECT IdDivisa, DecPrezzo, DecValore FROM Divise");
         XContestoValoriRigo ctx;
         TKRigoDoc rigo;
         rigo.FlTipoDocumento = tipodoc::kFatturaCliente;
         rigo.IdDivisa = "EUR";
         rigo.Quantita = 2;
         rigo.Prezzo = 3;
         rigo.DecPrezzo = rigo.DecValore = -1;  // from the currency
         rigo.lkDivise = &divise;
         for (int modo : {1, 3}) {
           try {
             CalcolaValoreRigoDoc(ctx, rigo, modo, false, {}, false, false, false, false);
             // ADD_FAILURE records the error and goes on, so mode 3 is still tried when mode 1
             // fails; FAIL would leave the lambda at once.
             ADD_FAILURE() << "a row valued without its decimals, mode " << modo;
           } catch (const XException& e) {
             // Only the fixed opening is compared, because the rest of the message can depend on
             // the database.
             EXPECT_TRUE(e.Message().startsWith("Impossibile calcolare il valore del rigo: ")) << e.what();
           }
         }
         EXPECT_THROW(CalcolaPrezzoNettoRigo(rigo, 1), XException);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    company->StartTransaction();
    const QString table = QString::fromLatin1(c.table);
    // Renaming the table inside the open transaction makes the rule's read fail there, in the same
    // state as during an import.
    company->ExecSQL("ALTER TABLE " + table + " RENAME TO Nascosta");
    c.call();
    // On a database such as PostgreSQL a failed statement blocks its transaction until a rollback,
    // for instance to a savepoint. This insert therefore succeeds only if the rule has contained
    // its own failure.
    company->ExecSQL("INSERT INTO EventiAppl ( IdEvento, DsEvento ) VALUES ( :Id, 'prova' )",
                     {{"Id", QString::fromLatin1(c.name).left(5)}});
    // The name is restored before the commit, so the committed schema is the one the next case
    // expects.
    company->ExecSQL("ALTER TABLE Nascosta RENAME TO " + table);
    ASSERT_NO_THROW(company->Commit());
    EXPECT_EQ(company
                  ->ScalarValue("SELECT COUNT(*) FROM EventiAppl WHERE IdEvento = :Id",
                                {{"Id", QString::fromLatin1(c.name).left(5)}})
                  .toInt(),
              1);
    // Keys cut to five characters repeat: LeggiCambio and LeggiScontiSI both give "Leggi". Without
    // this delete the later case would find the earlier row and could not count exactly 1.
    company->ExecSQL("DELETE FROM EventiAppl WHERE IdEvento = :Id", {{"Id", QString::fromLatin1(c.name).left(5)}});
  }
}

TEST_P(DemoImportRules, InstalmentsCountTheDatesWritten) {
  TXQuery rateD;
  rateD.SetDatabase(company.get());
  TScadenzeRate scadenze{};
  // Fills all slots with a stale day number, so a result obtained by counting non-zero slots would
  // be higher than the 2 expected below.
  scadenze.fill(12345);
  // 30/60/90 days from 20/06/2026: 20/07, 19/08 (dropped by the August
  // exclusion with no day) and 18/09.
  QString colonne = "IdEsclusione, Descrizione", valori = "'AG0', 'Agosto escluso'";
  // Adds three columns per month with a two-digit suffix, TipoEscl01 to FlControlloScadenza12.
  // Only month 08 gets exclusion type 1, with day 0, so there is no day to move an August date to.
  for (int m = 1; m <= 12; ++m) {
    const QString mm = QString("%1").arg(m, 2, 10, QLatin1Char('0'));
    colonne += ", TipoEscl" + mm + ", GiornoEscl" + mm + ", FlControlloScadenza" + mm;
    valori += m == 8 ? ", 1, 0, -1" : ", 0, 0, -1";
  }
  Exec("INSERT INTO PagamentiEscl ( " + colonne + " ) VALUES ( " + valori + " )");
  DMIBase->lkPagamenti->Open();
  // Closed and opened again so that the look-up reads the AG0 row just inserted, even if it was
  // already open.
  DMIBase->lkPagamentiEscl->Close();
  DMIBase->lkPagamentiEscl->Open();
  DMIBase->lkPianoConti->Open();
  const int n = CalcolaScadenze(DMIBase->lkPagamenti, DMIBase->lkPagamentiEscl, &rateD, DMIBase->lkPianoConti,
                                dayNumberFromDate(QDate(2026, 6, 20)), 0, "R369", "AG0", "CL", "C0001", scadenze, 0);
  EXPECT_EQ(n, 2);
  // Checks that the two dates counted come first in the array and that neither is the August one;
  // a gap left in the middle would show here.
  for (int i = 0; i < n; ++i) EXPECT_NE(dateFromDayNumber(scadenze[size_t(i)]).month(), 8) << i;

  TPercentualiRate percentuali{};
  percentuali[0] = -1;
  TImportiRate importi{};
  RipartisciImportoRate(3, 0, 2, 100, 22, percentuali, importi);
  long double somma = 0;
  for (int i = 0; i < 3; ++i) {
    // Rounding an amount that already has two decimals changes nothing, so this proves each
    // instalment is in whole cents.
    EXPECT_EQ(importi[size_t(i)], ArrotondaValore(2, importi[size_t(i)])) << i;
    somma += importi[size_t(i)];
  }
  // The sum is rounded before comparing, since adding binary fractions can leave a tiny remainder.
  // 100 and 22 must come back as 122 with no cent lost.
  EXPECT_EQ(ArrotondaValore(2, somma), 122);
  // 122 / 3 is 40.666..., and the first share is cut to 40.66, not rounded to 40.67. The other two
  // must then hold 81.34 together.
  EXPECT_EQ(importi[0], L("40.66"));
}

// The stored lots are 202403 followed by 9 and by 10. Compared as text, "2024039" is the greater,
// and the next number would be 10, already taken; compared as numbers, 10 is the greater and the
// next is 11.
TEST_P(DemoImportRules, NextLotCodeComparesNumbers) {
  Exec(
      "INSERT INTO Lotti ( IdProdotto, IdLotto, FlTipoLotto, FlTipoDocumento ) VALUES ( 'CAV-3G15', '2024039', 'A', 10 )");
  Exec(
      "INSERT INTO Lotti ( IdProdotto, IdLotto, FlTipoLotto, FlTipoDocumento ) VALUES ( 'CAV-3G15', '20240310', 'A', 10 )");
  Exec(
      "INSERT INTO LottiClassi ( IdClasseLotto, DsClasseLotto, FlUtilizzo ) VALUES ( 'MESE', 'Anno, mese, numero', 0 )");
  Exec(
      "INSERT INTO LottiClassiD ( IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore ) VALUES ( 'MESE', 1, 2, 4, '' )");
  Exec(
      "INSERT INTO LottiClassiD ( IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore ) VALUES ( 'MESE', 2, 3, 2, '' )");
  Exec(
      "INSERT INTO LottiClassiD ( IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore ) VALUES ( 'MESE', 3, 11, 2, '' )");
  TXParamGeneraCodiceLotto p;
  p.IdClasseLotto = "MESE";
  // March 2024 gives the prefix 202403: four characters of year and two of month, the first two
  // pieces of the class. The third piece is the running number.
  p.DataCreazione = dayNumberFromDate(QDate(2024, 3, 15));
  rules->GeneraCodiceLotto(p);
  EXPECT_EQ(p.IdLotto, "20240311");
  // The new code must be free, and the rule only proposes it: it writes no lot row itself.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Lotti WHERE IdLotto = :L", {{"L", p.IdLotto}}).toInt(), 0);
}

TEST_P(DemoImportRules, AmountsAreExact) {
  TXQuery divise;
  divise.SetDatabase(company.get());
  divise.SetSQLText("SELECT CambioEuro FROM Divise WHERE IdDivisa = 'ITL'");
  divise.Open();
  // An exact comparison in long double. The expected value is given as text because a plain
  // 1936.27 literal would first be rounded to double, and where long double is wider the two would
  // differ.
  EXPECT_EQ(divise.Fields()[0]->AsFloat(), L("1936.27"));
  EXPECT_EQ(ApplConfig.CambioEURO, L("1936.27"));
  // A discount of 2.35 answered by the price procedure.
  Exec("UPDATE ListiniD SET Sconto1 = 2.35 WHERE KListino = 1 AND IdProdotto = 'DAD-M6'");
  TXStoredProc sp;
  PreparaSpLeggiPrezzoSconti(sp, company.get());
  XContestoPrezzi ctx;
  // The context only borrows the procedure and the look-up, so both must outlive the call.
  ctx.spLeggiPrezzoSconti = &sp;
  ctx.lkDivise = DMIBase->lkDivise;
  ctx.IdDivisaGes = "EUR";
  ctx.DataLavoro = dayNumberFromDate(QDate(2026, 7, 1));
  TXParamLeggiPrezzoListino p;
  p.IdListino = "VEN";
  p.IdContoTp = "CL";
  p.IdConto = "C0003";
  p.IdProdotto = "DAD-M6";
  p.IdUm = "NR";
  p.IdDivisa = "EUR";
  p.DataTest = ctx.DataLavoro;
  p.FattConv = 1;
  p.Quantita = 1;
  p.FlClasse = 1;
  p.FlTipoRicerca = 1;
  TDatiListino dati;
  LeggiPrezzoSconti(ctx, p, dati);
  EXPECT_EQ(dati.TipoListino, 2);
  // 2.35 has no exact binary form, so a discount that passed through double on its way out of the
  // procedure would fail this equality where long double is wider.
  EXPECT_EQ(dati.Sconto1, L("2.35"));
}

TEST_P(DemoImportRules, DemoDataTheImportReads) {
  // Discounts reduce: 10 % on a list price of 100 gives 90.
  EXPECT_EQ(ApplConfig.SegnoSconto, -1);
  TKRigoDoc rigo;
  rigo.Prezzo = 100;
  rigo.Sconto1R = 10;
  // The decimals are given here, so the row needs no currency look-up, unlike the failing case
  // above that sets them to -1.
  rigo.DecPrezzo = 2;
  EXPECT_EQ(ConfrontaValori(6, CalcolaPrezzoNettoRigo(rigo, 1), 90), 0);
  // The resellers' product rule sorts before the rule for every product.
  QSqlQuery q = company->ExecSQL(
      "SELECT FlTipoAgg, IdCodiceAgg FROM ListiniRegole WHERE KListino = 2 ORDER BY FlTipoAgg DESC, IdCodiceAgg");
  ASSERT_TRUE(q.next());
  // Column 1 is IdCodiceAgg. Only the first row matters: the descending FlTipoAgg decides which
  // rule is met first.
  EXPECT_EQ(q.value(1).toString(), "TRP-18V");
  // Each query returns a single count. Those with NOT EXISTS count rows pointing to a missing
  // code, so they expect 0; the others fix how many demo rows there are.
  struct Case {
    const char* what;
    const char* sql;
    int expected;
  };
  const Case cases[] = {
      {"one code for Italy", "SELECT COUNT(*) FROM Nazioni WHERE IdNazione = 'IT' OR DsNazione = 'Italia'", 1},
      {"Austria", "SELECT COUNT(*) FROM Nazioni WHERE IdNazione = 'AT'", 1},
      {"customers' nations",
       "SELECT COUNT(*) FROM Clienti C WHERE NOT EXISTS ( SELECT 1 FROM Nazioni N WHERE N.IdNazione = C.IdNazione )",
       0},
      {"articles' units",
       "SELECT COUNT(*) FROM Articoli A WHERE NOT EXISTS ( SELECT 1 FROM UnitaMisura U WHERE U.IdUm = A.IdUm1 )", 0},
      {"customers' activities",
       "SELECT COUNT(*) FROM Clienti C WHERE COALESCE( C.IdAttivita, '' ) <> '' AND NOT EXISTS ( SELECT 1 FROM "
       "Attivita T WHERE T.IdAttivita = C.IdAttivita )",
       0},
      {"agents", "SELECT COUNT(*) FROM Agenti", 3},
      {"zones", "SELECT COUNT(*) FROM Zone", 3},
      {"banks", "SELECT COUNT(*) FROM Banche", 2},
      {"carriers in use", "SELECT COUNT(*) FROM Spedizionieri WHERE FlUtilizzo = 0", 2},
      {"carriage terms", "SELECT COUNT(*) FROM Porti", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(company->ScalarValue(c.sql).toInt(), c.expected) << c.what;
}

// TEST_P only defines the tests; they run through this instantiation, once for each backend it
// supplies.
TAVO_INSTANTIATE_BACKENDS(DemoImportRules);

}  // namespace
