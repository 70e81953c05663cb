// Supplier payment lists read into the work table: payments, credit notes,
// totals, due dates and the withholding of fee invoices and advances.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_Brda.h"
#include "framework/data/XErrors.h"
#include "framework/data/XTable.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

namespace {

using accountingtest::At;

// Fills supplier payment lists in a company database, has LeggiPagamenti copy them into a work
// table, and checks the rows, totals and dates found there. Distinta, Riga and Ritenuta write the
// list heads, item rows and withholdings, and ListaParcelle combines them into one fee list. Righe
// and Testa then read the result through the shared cursor of dati. The helpers insert rows
// directly, so source data must be in place before LeggiPagamenti runs, and the work table can be
// read only after it.
class PaymentListsTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    // The base set-up can leave company null. TearDown still runs then, so it must cope with null
    // objects and a table that was not opened.
    if (!company) return;
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
    rda.reset(CreaDMIBrda(nullptr));
    rda->SetDatabase(company.get());
    // The work table stays on SQLite whichever parameter the test runs with; only the company
    // database comes from the base fixture.
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocalePagamenti");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    dati.SetTableName("t_Pagamenti");
    dati.SetDatabase(&locale);
  }
  void TearDown() override {
    // The test bodies don't open dati themselves, so it is active only once LeggiPagamenti has
    // run. It is closed before its connection, and pcf and rda go before the base releases the
    // company database.
    if (dati.Active()) dati.Close();
    locale.Close();
    rda.reset();
    pcf.reset();
    AccountingTest::TearDown();
  }
  void Insert(const char* table, const QVariantMap& v) { tavotest::InsertRow(*company, table, v); }
  // KDistinta is the key that the item rows point to, while Numero is the list number a user asks
  // for. Several keys may share one number.
  void Distinta(int kDistinta, int numero, int tipoPag) {
    Insert("DistinteEffetti", {{"KDistinta", kDistinta},
                               {"TipoDistinta", 2},
                               {"Esercizio", 2031},
                               {"Numero", numero},
                               {"TipoDistintaPag", tipoPag},
                               {"IdTipoPagamento", "BB"}});
  }
  // One supplier row of item 2031/`protocollo` in payment 2031/`pagamento` of list row `kDistinta`.
  void Riga(int k, int kDistinta, const char* fornitore, int protocollo, int rata, const char* tipo, int pagamento,
            double dare, double avere, QVariantMap extra = {}) {
    QVariantMap v{{"KScadenze", k},
                  {"TipoScadenza", 2},
                  {"Esercizio", 2031},
                  {"Protocollo", protocollo},
                  {"NumRata", rata},
                  {"IdContoTp", "FO"},
                  {"IdConto", fornitore},
                  {"IdTipoMovimento", tipo},
                  {"EsercizioEP", 2031},
                  {"ProtocolloEP", pagamento},
                  {"KDistinta", kDistinta},
                  {"Dare", dare},
                  {"Avere", avere},
                  {"DareDiv", dare},
                  {"AvereDiv", avere},
                  {"FlEsito", 0},
                  {"FlStDistintaEP", 0},
                  {"FlLibero01", 0},
                  {"NumDocumento", QString("P%1").arg(protocollo)},
                  {"DataDocumento", At(2031, 3, 1)},
                  {"DataScadenza", At(2031, 5, 31)}};
    // insert replaces an existing key, so extra can override a default such as DataScadenza as
    // well as add a column such as IdBanca.
    for (auto it = extra.begin(); it != extra.end(); ++it) v.insert(it.key(), it.value());
    Insert("Scadenze", v);
  }
  // The withholding hangs on the invoice or advance row, not on the row that pays it. Its own key
  // repeats kScadenze, which allows one per row. The underscore in rda_ keeps the parameter from
  // hiding the member rda.
  void Ritenuta(int kScadenze, int tipoMov, double totale, double rda_, double inps, const char* codice = "GS") {
    Insert("MovRitenute", {{"KMovRitenute", kScadenze},
                           {"KScadenze", kScadenze},
                           {"FlTipoMovimento", tipoMov},
                           {"TotaleDocumento", totale},
                           {"ImportoRda", rda_},
                           {"ImportoInpsC", inps},
                           {"ImportoInailC", 0},
                           {"IdCodiceInps", codice},
                           {"IdConto", "F0001"}});
  }
  // List 2031/1 of fee invoices: payment 1 of F0001 (invoice 2031/10, paid
  // 500.00 by bank on 15 June) and payment 2 of F0002 (two instalments).
  void ListaParcelle(double totaleDocumento) {
    // Two heads with number 1 make up list 2031/1, so reading it must gather the rows of both
    // keys.
    Distinta(1, 1, 1);
    Distinta(2, 1, 1);
    Riga(101, 1, "F0001", 10, 1, "RD", 1, 0, 1000);
    Riga(102, 1, "F0001", 10, 1, "AC", 1, 500, 0,
         {{"DataScadenza", At(2031, 6, 15)}, {"DataValuta", At(2031, 6, 16)}, {"IdBanca", 3}, {"EstremiPag", "CRO 1"}});
    // The January due date differs from the payment's on purpose: the work table must show 15 June
    // instead.
    Riga(103, 1, "F0001", 10, 1, "NC", 1, 50, 0, {{"DataScadenza", At(2031, 1, 1)}});
    Riga(104, 1, "F0001", 12, 1, "NC", 9, 10, 0);  // its payment is not in the list
    Ritenuta(101, 0, totaleDocumento, 200, 40);
    // Two instalments of 150 are settled by a single AC row of 300, and no withholding is recorded
    // for them.
    Riga(201, 2, "F0002", 11, 1, "RD", 2, 0, 150);
    Riga(202, 2, "F0002", 11, 2, "RD", 2, 0, 150);
    Riga(203, 2, "F0002", 11, 1, "AC", 2, 300, 0, {{"DataScadenza", At(2031, 7, 1)}, {"DataValuta", At(2031, 7, 2)}});
    Riga(204, 2, "F0002", 11, 1, "NC", 2, 20, 0);
  }
  // The work table's rows as "KScadenze:Progressivo".
  std::vector<std::string> Righe() {
    std::vector<std::string> r;
    for (dati.First(); !dati.Eof(); dati.Next())
      r.push_back(std::to_string(dati.FieldByName("KScadenze")->AsInteger()) + ":" +
                  std::to_string(dati.FieldByName("Progressivo")->AsInteger()));
    // Sorting makes the comparison independent of the order in which the table returns its rows.
    std::sort(r.begin(), r.end());
    return r;
  }
  long double Testa(int pagamento, const char* campo) {
    // Progressivo 0 is the row that carries the payment's totals. The cursor stays on it, so a
    // caller may read further fields directly. EXPECT is used because ASSERT can't return from a
    // non-void function.
    EXPECT_TRUE(dati.Locate("EsercizioEP;ProtocolloEP;Progressivo", QVariantList{2031, pagamento, 0})) << pagamento;
    return dati.FieldByName(campo)->AsFloat();
  }

  std::unique_ptr<TDMIBPCF> pcf;
  std::unique_ptr<TDMIBrda> rda;
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
  // Declared after locale and scratch, so it is destroyed before the connection and the database
  // it relies on.
  TXTable dati;
};

TEST_P(PaymentListsTest, PaymentsCreditNotesTotalsAndDatesOfAFeeList) {
  ListaParcelle(1000);
  ASSERT_TRUE(pcf->LeggiPagamenti(2031, 1, "", "", -1, &dati));
  // The AC rows 102 and 203 give no rows of their own. Invoices count from 0 within each payment,
  // and the credit note takes 10000. Row 104 is left out.
  EXPECT_EQ(Righe(), (std::vector<std::string>{"101:0", "103:10000", "201:0", "202:1", "204:10000"}));
  // Half of the 1000 invoice is paid, so half of the withholding is due: 200 x 500 / 1000 = 100,
  // and 40 gives 20. The net is 500 - 100 - 20 = 380; the credit note of 50 is not deducted.
  EXPECT_NEAR(double(Testa(1, "ImportoRDA")), 100.0, 1e-6);
  EXPECT_NEAR(double(Testa(1, "ImportoInpsC")), 20.0, 1e-6);
  EXPECT_NEAR(double(Testa(1, "TotaleImpMC")), 500.0, 1e-6);
  EXPECT_NEAR(double(Testa(1, "TotaleImp")), 380.0, 1e-6);
  EXPECT_NEAR(double(Testa(1, "NumEffetti")), 1.0, 1e-6);
  EXPECT_EQ(dati.FieldByName("IdBanca")->AsInteger(), 3);
  EXPECT_EQ(dati.FieldByName("EstremiPag")->AsString(), "CRO 1");
  EXPECT_NEAR(double(Testa(2, "TotaleImp")), 300.0, 1e-6);
  EXPECT_NEAR(double(Testa(2, "ImportoRDA")), 0.0, 1e-6);
  // Every row of a payment, credit notes included, has the payment's dates.
  for (dati.First(); !dati.Eof(); dati.Next()) {
    const bool primo = dati.FieldByName("ProtocolloEP")->AsInteger() == 1;
    SCOPED_TRACE(dati.FieldByName("KScadenze")->AsInteger());
    EXPECT_EQ(dati.FieldByName("DataScadenza")->AsDateTime().date(), primo ? QDate(2031, 6, 15) : QDate(2031, 7, 1));
    EXPECT_EQ(dati.FieldByName("DataValuta")->AsDateTime().date(), primo ? QDate(2031, 6, 16) : QDate(2031, 7, 2));
    EXPECT_EQ(dati.FieldByName("NumeroDistinta")->AsInteger(), 1);
  }
  // The supplier bounds.
  ASSERT_TRUE(pcf->LeggiPagamenti(2031, 1, "F0002", "F0002", -1, &dati));
  EXPECT_EQ(Righe(), (std::vector<std::string>{"201:0", "202:1", "204:10000"}));
  // Bounds are text, whatever they hold.
  ASSERT_TRUE(pcf->LeggiPagamenti(2031, 1, "F0001' OR '1'='1", "F0002%1", -1, &dati));
  EXPECT_EQ(Righe(), (std::vector<std::string>{"201:0", "202:1", "204:10000"}));
}

TEST_P(PaymentListsTest, TheShareOfTheWithholdingPaid) {
  struct Caso {
    double totale;
    bool enasarco;
    double rda_, inps;
  };
  // Inserted once, since the loop doesn't clear this table. Supplier, number P10 and date match
  // what Riga writes for invoice 2031/10.
  Insert("MovContabili", {{"KMovCon", 900},
                          {"KMovConT", 90},
                          {"Esercizio", 2031},
                          {"Protocollo", 40},
                          {"IdContoTp", "FO"},
                          {"IdConto", "F0001"},
                          {"NumDocumento", "P10"},
                          {"DataDocumento", At(2031, 3, 1)},
                          {"FlOrigine", 9},
                          {"Dare", 100},
                          {"Avere", 0}});
  // With a document total of 0 there is no ratio to apply, and the whole 200 and 40 are expected.
  // In the second case 111.11 equals 200 x 500 / 900 to the cent, where 900 is 1000 less the 100
  // posted above; the stored 40 is expected as 0.
  for (const Caso& c : {Caso{0, false, 200, 40}, Caso{1000, true, 111.11, 0}}) {
    SCOPED_TRACE(c.totale);
    // ListaParcelle writes the same keys on each pass, so the previous rows must go first.
    Exec("DELETE FROM Scadenze");
    Exec("DELETE FROM MovRitenute");
    Exec("DELETE FROM DistinteEffetti");
    ListaParcelle(c.totale);
    if (c.enasarco) Exec("UPDATE MovRitenute SET IdCodiceInps = 'ENA'");
    ASSERT_TRUE(pcf->LeggiPagamenti(2031, 1, "", "", -1, &dati));
    EXPECT_NEAR(double(Testa(1, "ImportoRDA")), c.rda_, 1e-6);
    EXPECT_NEAR(double(Testa(1, "ImportoInpsC")), c.inps, 1e-6);
    EXPECT_NEAR(double(Testa(1, "TotaleImp")), 500 - c.rda_ - c.inps, 1e-6);
  }
}

TEST_P(PaymentListsTest, AdvancesUnroundedPrintFlagAndMissingLists) {
  Distinta(5, 2, 3);
  // Advances have no AC row: their own amounts, 100 + 100, form the payment's total.
  Riga(301, 5, "F0001", 20, 1, "AN", 4, 100, 0, {{"FlEsito", 1}});
  Ritenuta(301, 1, 0, 33.333333, 0);
  Riga(302, 5, "F0001", 20, 1, "AN", 4, 100, 0, {{"FlEsito", 1}, {"FlStDistintaEP", 1}});
  ASSERT_TRUE(pcf->LeggiPagamenti(2031, 2, "", "", -1, &dati));
  EXPECT_EQ(Righe(), (std::vector<std::string>{"301:0", "302:1"}));
  // The tight tolerance proves that the amount isn't rounded to cents.
  EXPECT_NEAR(double(Testa(4, "ImportoRDA")), 33.333333, 1e-9);
  EXPECT_NEAR(double(Testa(4, "TotaleImp")), 200 - 33.333333, 1e-9);
  // The fifth argument selects on FlStDistintaEP: 0 keeps only row 301, while -1 took both.
  ASSERT_TRUE(pcf->LeggiPagamenti(2031, 2, "", "", 0, &dati));
  EXPECT_EQ(Righe(), (std::vector<std::string>{"301:0"}));

  // Never printed in final form: the information, no rows.
  Exec("UPDATE Scadenze SET FlStDistintaEP = 0");
  // Clearing first leaves only the next call's message to compare.
  presenter->Clear();
  EXPECT_FALSE(pcf->LeggiPagamenti(2031, 2, "", "", 1, &dati));
  EXPECT_EQ(Shown(), QStringList{"Distinta non stampata in definitivo oppure non esistente"});
  presenter->Clear();
  EXPECT_FALSE(pcf->LeggiPagamenti(2031, 2, "F0009", "", -1, &dati));
  EXPECT_EQ(Shown(), QStringList{"Nessun pagamento trovato"});

  // A missing list: the caller hears it and the table is untouched.
  ASSERT_TRUE(pcf->LeggiPagamenti(2031, 2, "", "", -1, &dati));
  try {
    pcf->LeggiPagamenti(2031, 9, "", "", -1, &dati);
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Distinta non trovata 2031/9");
  }
  EXPECT_EQ(Righe(), (std::vector<std::string>{"301:0", "302:1"}));
}

TAVO_INSTANTIATE_BACKENDS(PaymentListsTest);

}  // namespace
