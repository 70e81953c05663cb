// Supplier-order values evaded by a document, the allocation of a barcode
// quantity to open order rows, the stored instalment schedule.
#include "AccountingFixture.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_SAcq.h"
#include "erp/accounting/DMI_SCla.h"
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/totals/TotalsRecords.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"

namespace {

using accountingtest::Day;

// Exercises the supplier-order module TDMISAcq and the customer-material module TDMISCla directly,
// comparing return values, output lists and the messages shown to the user. Each fixture lets the
// base class open the company database first and then attaches its module to it. The order tests
// also need a local SQLite database, because the barcode allocation works on selection tables that
// the test fills by SQL. Inputs that would come from purchase views are built in memory with Campi
// and Riga. Tear-down runs the other way round: module, local database, base class.
class PurchaseOrdersTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    // The base set-up can leave company empty, and then nothing below is created. TearDown still
    // runs in that case, so it has to cope with an empty acq and a locale that was never opened.
    if (!company) return;
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    // A fatal assertion leaves SetUp at once, which keeps the next line from dereferencing an
    // empty scratch pointer.
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleOrdini");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    acq.reset(CreaDMISAcq(nullptr));
    acq->SetDatabase(company.get());
    acq->SetDatabaseLocale(&locale);
  }
  void TearDown() override {
    // The module was given the address of locale and the pointer of the company database, so it
    // goes first, while both still exist.
    acq.reset();
    locale.Close();
    AccountingTest::TearDown();
  }
  // Document rows and order rows as the purchase views hold them.
  static void Campi(TXCustomClientDataSet& ds, std::initializer_list<const char*> interi,
                    std::initializer_list<const char*> importi, std::initializer_list<const char*> testi = {}) {
    // The three lists choose the field type: integers for keys, floats for amounts and quantities,
    // wide strings of 10 characters for codes. The definitions have to be complete before
    // CreateDataSet builds the set from them.
    for (const char* c : interi) ds.FieldDefs().Add(c, ftInteger);
    for (const char* c : importi) ds.FieldDefs().Add(c, ftFloat);
    for (const char* c : testi) ds.FieldDefs().Add(c, ftWideString, 10);
    ds.CreateDataSet();
  }
  // Appends and posts one record. A field that is not named in the list is not assigned, so
  // callers name each field the tested method will read.
  static void Riga(TXCustomClientDataSet& ds, std::initializer_list<std::pair<const char*, QVariant>> valori) {
    ds.Append();
    for (const auto& [c, v] : valori) ds.FieldByName(c)->SetAsVariant(v);
    ds.Post();
  }

  // Members are destroyed in reverse order of declaration, which would take locale away before
  // acq. The explicit reset in TearDown is what gives the right order.
  std::unique_ptr<TDMISAcq> acq;
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
};

TEST_P(PurchaseOrdersTest, ValueOfTheEvadedOrderRows) {
  TXCustomClientDataSet ordini;
  Campi(ordini, {"KOrdiniForR", "KOrdiniForT"}, {"ImportoNN", "ControValoreNN", "QuantitaOrd", "QuantitaAnn"},
        {"IdIva"});
  // Order row 5 is the yardstick for the cases below: 10 pieces, amount 10, value 100. One unit of
  // price or one piece evaded is therefore worth 10.
  Riga(ordini, {{"KOrdiniForR", 5},
                {"KOrdiniForT", 1},
                {"ImportoNN", 10},
                {"ControValoreNN", 100},
                {"QuantitaOrd", 10},
                {"QuantitaAnn", 0},
                {"IdIva", "22"}});
  struct Caso {
    int evasione;
    double prezzo, quantita, saldo, valore;
  };
  // With evasione 1 the price is measured against the row's amount: 4 of 10 gives 40. With 0 the
  // quantity is measured against the 10 ordered, again 40 for 4 pieces. In both modes 12 stops at
  // the row's full value of 100. The last case shows that QuantitaSaldo counts too: 3 + 1 = 4
  // pieces, so 40.
  for (const Caso& c : {Caso{1, 4, 0, 0, 40}, Caso{1, 12, 0, 0, 100}, Caso{0, 0, 4, 0, 40}, Caso{0, 0, 12, 0, 100},
                        Caso{0, 0, 3, 1, 40}}) {
    SCOPED_TRACE(testing::Message() << c.evasione << " " << c.prezzo << " " << c.quantita);
    TXCustomClientDataSet doc;
    Campi(doc, {"KOrdineR"}, {"Prezzo", "Quantita", "QuantitaSaldo", "ControValoreNN"});
    Riga(doc, {{"KOrdineR", 5},
               {"Prezzo", c.prezzo},
               {"Quantita", c.quantita},
               {"QuantitaSaldo", c.saldo},
               {"ControValoreNN", 0}});
    // A document row with order key 0 belongs to no order. It must neither add value nor be
    // reported as a missing order row, so the expected value stays that of the first row alone.
    Riga(doc, {{"KOrdineR", 0}, {"Prezzo", 1}, {"Quantita", 1}, {"QuantitaSaldo", 0}, {"ControValoreNN", 0}});
    long double valore = 0;
    EXPECT_TRUE(acq->CalcolaTotaleValoreOrdiniFor(&doc, &ordini, c.evasione, valore));
    EXPECT_EQ(ConfrontaValori(6, valore, c.valore), 0) << double(valore);
  }
  TXCustomClientDataSet mancante;
  Campi(mancante, {"KOrdineR"}, {"Prezzo", "Quantita", "QuantitaSaldo", "ControValoreNN"});
  // Key 77 is not among the order rows. The method then answers false, sets the value to -1
  // instead of a partial sum, and names the missing key in a message.
  Riga(mancante, {{"KOrdineR", 77}, {"Prezzo", 1}, {"Quantita", 1}, {"QuantitaSaldo", 0}, {"ControValoreNN", 0}});
  long double valore = 0;
  EXPECT_FALSE(acq->CalcolaTotaleValoreOrdiniFor(&mancante, &ordini, 0, valore));
  EXPECT_EQ(valore, -1);
  EXPECT_EQ(Shown(), QStringList{accountingmsg::RigoOrdineNonTrovato(77)});
}

TEST_P(PurchaseOrdersTest, OrdersUnderOneDeclarationOfIntent) {
  Exec("UPDATE AliquoteIVA SET FlTipoEsportazione = 1 WHERE IdIva = '22'");
  // Order 1 falls under letter 7 and order 2 under letter 8. The calculation below asks for letter
  // 7, so order 2 is there only to prove that it is left out.
  for (auto [k, lettera] : {std::pair{1, 7}, {2, 8}})
    tavotest::InsertRow(*company, "OrdiniForTeste",
                        {{"KOrdiniForT", k},
                         {"IdCausale", "OF"},
                         {"KLettera", lettera},
                         {"FlStato", 0},
                         {"Anno", 2026},
                         {"Serie", 1},
                         {"Numero", k}});
  // Expenses of 5 are stored once on the head of order 1, while two document rows refer to that
  // order. Adding them for each row would give 193 instead of 188.
  tavotest::InsertRow(*company, "OrdiniForTot",
                      {{"KOrdiniForT", 1}, {"TipoRecord", "SPT"}, {"Progressivo", 1}, {"Controvalore1", 5}});
  TXCustomClientDataSet ordini;
  Campi(ordini, {"KOrdiniForR", "KOrdiniForT"}, {"ImportoNN", "ControValoreNN", "QuantitaOrd", "QuantitaAnn"},
        {"IdIva"});
  // Rows 11 and 12 belong to order 1 and row 21 to order 2. Against 10 ordered pieces worth 100,
  // the document's quantities 10 and 5 evade 100 and 50.
  for (auto [r, t] : {std::pair{11, 1}, {12, 1}, {21, 2}})
    Riga(ordini, {{"KOrdiniForR", r},
                  {"KOrdiniForT", t},
                  {"ImportoNN", 10},
                  {"ControValoreNN", 100},
                  {"QuantitaOrd", 10},
                  {"QuantitaAnn", 0},
                  {"IdIva", "22"}});
  TXCustomClientDataSet doc;
  Campi(doc, {"KOrdineR"}, {"Prezzo", "Quantita", "QuantitaSaldo", "ControValoreNN"});
  for (auto [r, q] : {std::pair{11, 10.0}, {12, 5.0}, {21, 10.0}})
    Riga(doc, {{"KOrdineR", r}, {"Prezzo", 10}, {"Quantita", q}, {"QuantitaSaldo", 0}, {"ControValoreNN", q * 10}});
  // 100 + 22 and 50 + 11, the order's expenses once; the order of letter 8 not.
  const long double totale = acq->CalcolaTotaleValoreOrdiniIntentoFor(7, &doc, &ordini, 0);
  // The sum is 122 + 61 + 5 = 188. Letting order 2 in as well would add its 122 and give 310. The
  // shown messages are printed on failure because the method returns only a number.
  EXPECT_EQ(ConfrontaValori(6, totale, 188), 0) << double(totale) << Shown().join("\n").toStdString();
}

TEST_P(PurchaseOrdersTest, BarcodeQuantityOverOpenOrderRows) {
  TXTable teste, righe;
  teste.SetTableName("t_SelOrdForBT");
  teste.SetDatabase(&locale);
  righe.SetTableName("t_SelOrdForBR");
  righe.SetDatabase(&locale);
  // Both selection tables are prepared before the loop inserts rows with fixed keys, and they are
  // the same table objects that CheckOrdiniForBC receives later.
  PulisciTabella(&teste, false, true);
  PulisciTabella(&righe, false, true);
  // Three selected orders dated 1, 2 and 3 January each carry one row, 11, 12 and 13, with 5
  // pieces still to ship. That makes 15 open pieces in all, the limit the cases below work around.
  for (int k = 1; k <= 3; ++k) {
    locale.ExecSQL(
        "INSERT INTO t_SelOrdForBT (KOrdiniForT, FlSelez, DataDocumento, DataConsegna, Anno, Serie, Numero, "
        "IdCausale) VALUES (:K, 1, :D, :D, 2031, 1, :K, 'OF')",
        {{"K", k}, {"D", QDateTime(QDate(2031, 1, k), QTime(0, 0))}});
    locale.ExecSQL(
        "INSERT INTO t_SelOrdForBR (KOrdiniForR, KOrdiniForT, FlStato, IdProdotto, QtaDaSpedire) VALUES (:R, :K, 0, "
        "'VIT-M6X20', 5)",
        {{"R", 10 + k}, {"K", k}});
  }
  Config("BPOS", "01", "FlRicOrdine1=2\r\nFlOrdRicOrdine1=0");
  TXQuery q;
  q.SetSQLConnection(&locale);
  struct Caso {
    double quantita;
    QStringList elenco;
  };
  // Each entry reads row key, quantity, state. For 12 pieces the rows take 5, 5 and 2, with state
  // 2 on a row that is filled and 1 on one filled in part. For 20 pieces the three rows absorb 15
  // and the remaining 5 come back on row 0 with state 0, so no quantity is lost.
  for (const Caso& c : {Caso{12, {"11#5#2", "12#5#2", "13#2#1"}}, Caso{20, {"11#5#2", "12#5#2", "13#5#2", "0#5#0"}}}) {
    SCOPED_TRACE(c.quantita);
    QStringList elenco;
    EXPECT_TRUE(
        acq->CheckOrdiniForBC("VIT-M6X20", c.quantita, elenco, &teste, &righe, &q, tipodoc::kBollaFornitore, nullptr));
    EXPECT_EQ(elenco, c.elenco);
  }
  QStringList nessuno;
  // A product without open order rows makes the method answer false, which differs from a surplus:
  // there it answers true and returns the rest on row 0.
  EXPECT_FALSE(acq->CheckOrdiniForBC("DAD-M6", 3, nessuno, &teste, &righe, &q, tipodoc::kBollaFornitore, nullptr));

  // An order another connection holds is skipped; its quantity goes on.
  auto altra = tavotest::OpenCompanyDatabase(*db);
  // The second connection takes order 1 under the name SACQ0001F. The assertion is fatal because
  // without this reservation the rest of the test would check nothing.
  ASSERT_TRUE(altra->Prenota("OrdiniForTeste", "SACQ0001F", "1"));
  // Earlier messages are dropped so that the comparison below sees only what this allocation
  // shows.
  presenter->Clear();
  QStringList elenco, prenotati;
  EXPECT_TRUE(acq->CheckOrdiniForBC("VIT-M6X20", 7, elenco, &teste, &righe, &q, tipodoc::kBollaFornitore, &prenotati));
  // With order 1 out, the 7 pieces start at row 12: 5 there and 2 on row 13. The list passed as
  // last argument receives the heads that were used, 2 and 3, and not the one held elsewhere.
  EXPECT_EQ(elenco, (QStringList{"12#5#2", "13#2#1"}));
  EXPECT_EQ(prenotati, (QStringList{"2", "3"}));
  EXPECT_EQ(Shown(), QStringList{"Ordine: OF-1 del 01/01/2031 in uso da altro utente"});
  company->Rilascia(QString(), QString(), QString());
}

TEST_P(PurchaseOrdersTest, ScheduleStoredAsText) {
  TXParam_TotaliDocs p;
  // Two of the 81 schedule entries are filled and the others keep their defaults, so the test
  // covers both written and empty instalments.
  p.ElencoScadenze[0] = {"RB", Day(2031, 4, 30), 88.53L, 10.25L, 0};
  p.ElencoScadenze[1] = {"RB", Day(2031, 5, 31), 0.1L, 0, 0};
  TXCustomClientDataSet totali;
  totali.FieldDefs().Add("Scadenzario", ftWideMemo);
  totali.CreateDataSet();
  totali.Append();
  // The schedule is written into the current record, so the call has to stand between Append and
  // Post.
  acq->FatturaAcq_SalvaScadenzario(&totali, p);
  totali.Post();
  const QStringList righe = totali.FieldByName("Scadenzario")->AsString().split("\r\n", Qt::SkipEmptyParts);
  // Each of the 81 entries gives four lines, 324 in all. The check is fatal because the lines
  // below index into the list.
  ASSERT_EQ(righe.size(), 81 * 4);
  EXPECT_EQ(righe.mid(0, 4),
            (QStringList{"Scadenza01=30/04/2031", "Rata01=88.53", "IdTipoMov01=RB", "Pagato01=10.25"}));
  EXPECT_EQ(righe[5], "Rata02=0.1");
  EXPECT_EQ(righe.mid(320, 4), (QStringList{"Scadenza81=", "Rata81=0", "IdTipoMov81=", "Pagato81=0"}));
}

TAVO_INSTANTIATE_BACKENDS(PurchaseOrdersTest);

}  // namespace

namespace {

// Fixture for the customer-material module. It needs only the company database by default; the
// test that allocates delivery notes opens a local database of its own.
class CustomerMaterialTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    scla.reset(CreaDMISCla(nullptr));
    scla->SetDatabase(company.get());
  }
  void TearDown() override {
    scla.reset();
    AccountingTest::TearDown();
  }
  std::unique_ptr<TDMISCla> scla;
};

TEST_P(CustomerMaterialTest, CustomerPriceThroughTheProcedure) {
  // The only price list row holds 12.34567 EUR for unit NR from 1 January 2031, with a first
  // discount of 5. Each lookup below either finds this row or finds none.
  tavotest::InsertRow(*company, "CLAPrezziClienti",
                      {{"IdCliente", "C0001"},
                       {"IdProdotto", "VIT-M6X20"},
                       {"IdVariante", ""},
                       {"IdUm", "NR"},
                       {"IdDivisa", "EUR"},
                       {"DataInizio", QDateTime(QDate(2031, 1, 1), QTime(0, 0))},
                       {"QuantitaMin", 0},
                       {"Prezzo", 12.34567},
                       {"PrezzoForf", 0},
                       {"Sconto1", 5},
                       {"Sconto2", 0},
                       {"Sconto3", 0},
                       {"Sconto4", 0},
                       {"Sconto5", 0}});
  struct Caso {
    const char* nome;
    const char* divisa;
    const char* um;
    double fattConv, cambio;
    bool flagDivisa;
    int tipo;
    double prezzo;
  };
  // The stored 12.34567 comes back rounded to four decimals as 12.3457. For USD it is divided by
  // the exchange factor first and FlagDivisa turns false. Unit CF with a conversion factor of 0
  // leaves the price as it is, and the answer still names unit NR.
  for (const Caso& c : {Caso{"requested currency", "EUR", "NR", 0, 1, true, 1, 12.3457},
                        Caso{"another currency", "USD", "NR", 0, 1 / 1.1, false, 1,
                             double(ArrotondaValore(4, 12.34567L / FattoreCambio("USD", 1 / 1.1L, Day(2031, 3, 1))))},
                        Caso{"another unit without factor", "EUR", "CF", 0, 1, true, 1, 12.3457}}) {
    SCOPED_TRACE(c.nome);
    TDatiCLAListino r;
    scla->CLALeggiPrezzoCliente("C0001", "VIT-M6X20", "", c.divisa, c.um, Day(2031, 3, 1), 1, c.fattConv, c.cambio, r);
    EXPECT_EQ(r.FlagDivisa, c.flagDivisa);
    EXPECT_EQ(r.TipoPrezzo, c.tipo);
    EXPECT_EQ(ConfrontaValori(4, r.Prezzo, c.prezzo), 0) << double(r.Prezzo);
    EXPECT_EQ(ConfrontaValori(6, r.Sconto1, 5), 0);
    EXPECT_EQ(r.IdUm, "NR");
  }
  // None of the three successful lookups may show a message; the failures further down are checked
  // by the message they do show.
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("\n").toStdString();
  TDatiCLAListino nessuno;
  scla->CLALeggiPrezzoCliente("C0002", "VIT-M6X20", "", "EUR", "NR", Day(2031, 3, 1), 1, 0, 1, nessuno);
  // A customer without a price row is an ordinary outcome: TipoPrezzo is -1.
  EXPECT_EQ(nessuno.TipoPrezzo, -1);

  TDatiCLAListino r;
  scla->CLALeggiPrezzoCliente("C0001", "VIT-M6X20", "", "XXX", "NR", Day(2031, 3, 1), 1, 0, 1, r);
  EXPECT_EQ(r.TipoPrezzo, -1);
  EXPECT_EQ(Shown().last(), "Codice divisa <XXX> non valido");
  // A failure of the procedure is reported, never taken for "no price".
  Exec("DROP TABLE CLAPrezziClienti");
  TDatiCLAListino guasto;
  // The table has been dropped by now, so this lookup has to stay the last one of the test.
  // TipoPrezzo is -1 here as for a missing price, and only the message tells the two apart.
  scla->CLALeggiPrezzoCliente("C0001", "VIT-M6X20", "", "EUR", "NR", Day(2031, 3, 1), 1, 0, 1, guasto);
  EXPECT_EQ(guasto.TipoPrezzo, -1);
  EXPECT_TRUE(Shown().last().startsWith("Errore in lettura prezzo cliente: ")) << Shown().last().toStdString();
}

TEST_P(CustomerMaterialTest, ComponentsAndIncomingDeliveryNotes) {
  // COMP is stored for variants V1 and V2 with FlUtilizzo 0, and COMP2 with FlUtilizzo 1. Asking
  // for COMP without a variant is accepted although no such row exists, an unknown variant is
  // refused, and so is COMP2 because of its flag.
  for (auto [p, v, u] : {std::tuple{"COMP", "V1", 0}, {"COMP", "V2", 0}, {"COMP2", "", 1}})
    tavotest::InsertRow(*company, "CLAMaterialiCliente",
                        {{"IdCliente", "C0001"}, {"IdProdotto", p}, {"IdVariante", v}, {"FlUtilizzo", u}});
  EXPECT_TRUE(scla->CheckComponenteCliente("C0001", "COMP", ""));
  EXPECT_TRUE(scla->CheckComponenteCliente("C0001", "COMP", "V2"));
  EXPECT_FALSE(scla->CheckComponenteCliente("C0001", "COMP", "V3"));
  EXPECT_FALSE(scla->CheckComponenteCliente("C0001", "COMP2", ""));

  auto scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
  ASSERT_TRUE(scratch);
  TXDatabase locale;
  tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
  locale.SetDatabaseName("LocaleDdt");
  locale.SetPathDizionario(tavotest::DictionaryDir());
  locale.Open();
  {
    // The tables and the query live in an inner block so that they are destroyed before locale is
    // closed after it.
    TXTable teste, righe;
    teste.SetTableName("T_SELDDTCLIT");
    teste.SetDatabase(&locale);
    righe.SetTableName("T_SELDDTCLIR");
    righe.SetDatabase(&locale);
    PulisciTabella(&teste, false, true);
    PulisciTabella(&righe, false, true);
    // The same layout as for the supplier orders: three delivery notes on consecutive days, each
    // with one row of 5 pieces, keyed 11 to 13.
    for (int k = 1; k <= 3; ++k) {
      locale.ExecSQL(
          "INSERT INTO T_SELDDTCLIT (KBolleCliT, FlSelez, IdCausale, Anno, Serie, Numero, DataDocumento) VALUES "
          "(:K, 1, 'DI', 2031, 1, :K, :D)",
          {{"K", k}, {"D", QDateTime(QDate(2031, 1, k), QTime(0, 0))}});
      locale.ExecSQL(
          "INSERT INTO T_SELDDTCLIR (KBolleCliR, KBolleCliT, FlStato, IdProdotto, QtaDaSpedire) VALUES (:R, :K, 0, "
          "'COMP', 5)",
          {{"R", 10 + k}, {"K", k}});
    }
    Config("SCLA", "01", "FlRicDdtIng1=1\r\nFlOrdRicDdtIng1=0");
    TXQuery q;
    q.SetSQLConnection(&locale);
    QStringList elenco;
    EXPECT_TRUE(scla->CheckDDTIngresso("COMP", 12, elenco, &teste, &righe, &q, nullptr));
    EXPECT_EQ(elenco, (QStringList{"11#5#2", "12#5#2", "13#2#1"}));
    elenco.clear();
    EXPECT_TRUE(scla->CheckDDTIngresso("COMP", 20, elenco, &teste, &righe, &q, nullptr));
    // Of 20 pieces the three rows take 15, and the last entry carries the 5 that found no row.
    EXPECT_EQ(elenco.last(), "0#5#0");
    auto altra = tavotest::OpenCompanyDatabase(*db);
    // Delivery note 1 is held by another connection. The 7 pieces then go to rows 12 and 13 as 5
    // and 2, and the user is told which note was passed over.
    ASSERT_TRUE(altra->Prenota("BolleCliTeste", "SCLA0011F_U", "1"));
    presenter->Clear();
    QStringList prese, note;
    EXPECT_TRUE(scla->CheckDDTIngresso("COMP", 7, prese, &teste, &righe, &q, &note));
    EXPECT_EQ(prese, (QStringList{"12#5#2", "13#2#1"}));
    EXPECT_EQ(Shown(), QStringList{"Ddt ingresso: DI-1 del 01/01/2031 in uso da altro utente"});
    company->Rilascia(QString(), QString(), QString());
  }
  locale.Close();
}

TAVO_INSTANTIATE_BACKENDS(CustomerMaterialTest);

}  // namespace
