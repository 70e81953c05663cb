// Product validation and search, storage locations, row warehouse and the
// price members of the base rules module, on the DEMO company of both
// backends.
#include "DMIBaseTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "BaseTestValues.h"

using basetest::L;
using basetest::Day;

namespace {

using basetest::DMIBaseTest;

// SetUp only writes rows, and each test calls Start when it is ready. The gap lets a test change
// the configuration before the rules module exists, as the tests on obsolete codings, warehouse
// handling and withholding do. After Start, rules answers the questions, articoli and appo are the
// queries it is handed, and messages meant for the user are collected and read back through Shown.
class ProductRules : public DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // Without a company there is no database to write the rows to.
    if (!company) return;
    // The states used by these rows are 0 for a normal product, 1 obsolete, 2 running out and 3
    // under revision. BASE-R2 has the higher revision index but state 1, so BASE-R1 is the one a
    // search for BASE must find. For account codes FlUtilizzo works the other way from what it may
    // suggest: 0 is in use and 1 is not.
    for (const char* sql : {
             // Obsolete from 10 June, with its alternative; running out; under revision.
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato, DataCambioStato, IdProdottoAlt ) VALUES "
             "( 'OBS', 'Vecchio', 1, '2026-06-10 00:00:00.000', 'NUOVO' )",
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato ) VALUES ( 'ESA', 'Finisce', 2 )",
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato ) VALUES ( 'REV', 'Rivisto', 3 )",
             // A provisional code defined since.
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato, DataDefStato ) VALUES "
             "( 'PROV', 'Provvisorio', 0, '2026-05-01 00:00:00.000' )",
             // Revisions of one base product: the highest not obsolete wins.
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato, IdProdottoBase, IndiceRevisione ) VALUES "
             "( 'BASE-R1', 'Rev 1', 0, 'BASE', 1 )",
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato, IdProdottoBase, IndiceRevisione ) VALUES "
             "( 'BASE-R2', 'Rev 2', 1, 'BASE', 2 )",
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato, IdSettore, FlTipoGestionePrezzo ) VALUES "
             "( 'SET', 'Di settore', 0, 'ABB', 1 )",
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato, IdProdottoBase, IndiceRevisione ) VALUES "
             "( '21ABCDE', 'Sembra un barcode', 0, '', 0 )",
             // A supplier's barcode, and an account code no longer in use.
             "INSERT INTO ArticoliCliFor ( IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo ) "
             "VALUES ( 'DAD-M6', '900111', 'FO', 'F01', 1, 0 )",
             "INSERT INTO ArticoliCliFor ( IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo ) "
             "VALUES ( 'CAV-3G15', 'VECCHIO', 'CL', 'C0001', 0, 1 )",
             // Barcode type 3: product in 3..7, quantity in thousandths in 8..13, price in 14..17.
             "INSERT INTO TipiBarcode ( IdTipoBarcode, DsTipoBarcode, TipoCampo01, PosizioneCampo01, LenCampo01,"
             " TipoCampo02, PosizioneCampo02, LenCampo02, TipoCampo03, PosizioneCampo03, LenCampo03, TipoCampo04,"
             " PosizioneCampo04, LenCampo04 ) VALUES ( 3, 'Prova', 1, 3, 5, 7, 8, 6, 8, 14, 4, 10, 1, 2 )",
             "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlStato ) VALUES ( 'PESCE', 'A peso', 0 )",
             "INSERT INTO PreferenzeUtenti ( IdUtente, IdMagazzino ) VALUES ( 5, 7 )",
         }) {
      Exec(sql);
    }
  }
  // Must be called before a test touches rules, articoli or appo, which are null until then. Init
  // runs first, and the module is built on top of what it prepares.
  void Start() {
    Init();
    rules = std::make_unique<TDMIBbas>();
    rules->SetDatabase(company.get());
    // The global points at the fixture's own module without owning it, so TearDown has to clear
    // it.
    DMIBbas = rules.get();
    articoli = std::make_unique<TXQuery>();
    articoli->SetDatabase(company.get());
    articoli->SetSQLText("SELECT * FROM Articoli");
    appo = std::make_unique<TXQuery>();
    appo->SetDatabase(company.get());
  }
  // Releases in the reverse order of Start: the queries and the module hold the raw company
  // pointer and must go before the base class tears down. The global is cleared before its object
  // is destroyed, and only if it still points at this one, so that it is not left dangling.
  void TearDown() override {
    appo.reset();
    articoli.reset();
    if (DMIBbas == rules.get()) DMIBbas = nullptr;
    rules.reset();
    DMIBaseTest::TearDown();
  }
  std::unique_ptr<TDMIBbas> rules;
  // Both queries run on company; articoli carries the SELECT over the product table, while appo
  // gets no text here and is handed over as a work query.
  std::unique_ptr<TXQuery> articoli, appo;
};

TEST_P(ProductRules, TestProdottoMessages) {
  Start();
  // An empty messaggio means that no message at all may be shown. atteso and messaggio are
  // independent, since a product can be accepted with a warning.
  struct Case {
    const char* codice;
    DayNumber data;
    bool provvisorio;
    bool atteso;
    const char* messaggio;
  };
  // OBS changes state on 10 June: that day it is already refused and the message offers the
  // alternative, while on the 9th it passes silently. ESA and REV are accepted but announced. PROV
  // has a definition date, which matters just when a provisional code is asked for, so the same
  // row is refused with true and accepted with false.
  const std::vector<Case> cases = {
      {"NIENTE", Day(2026, 6, 15), false, false, "Codice prodotto <NIENTE> non valido."},
      {"NIENTE", Day(2026, 6, 15), true, false, "Codice prodotto provvisorio <NIENTE> non valido."},
      {"OBS", Day(2026, 6, 10), false, false,
       "Il prodotto <OBS> risulta obsoleto.\nUtilizzare codice alternativo: NUOVO"},
      {"OBS", Day(2026, 6, 9), false, true, ""},
      {"ESA", Day(2026, 6, 15), false, true, "Prodotto < ESA >  in esaurimento."},
      {"REV", Day(2026, 6, 15), true, true, "Prodotto provvisorio < REV >  in revisione."},
      {"PROV", Day(2026, 6, 15), true, false, "Il prodotto provvisorio <PROV> è già stato definito."},
      {"PROV", Day(2026, 6, 15), false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codice);
    // Messages pile up in the presenter, so without this a case would also see those of the cases
    // before it.
    presenter->Clear();
    EXPECT_EQ(rules->TestProdotto(articoli.get(), c.codice, c.data, c.provvisorio), c.atteso);
    EXPECT_EQ(Shown(), QString(c.messaggio).isEmpty() ? QStringList() : QStringList{c.messaggio});
  }
}

TEST_P(ProductRules, CercaProdottoCodesAndBarcodes) {
  Start();
  // ordine lists the kinds of search in the order to try them, with 0 for an unused place.
  // tipoConto and conto name the account whose own codes may be translated.
  struct Case {
    const char* name;
    QString codice;
    QString tipoConto;
    QString conto;
    std::array<int, 4> ordine;
    const char* atteso;
  };
  // Leaving 2 out of ordine switches off the account's own codes: RIN-TRAP18 becomes TRP-18V with
  // {1, 2, 3, 4} but comes back untouched with {1, 3, 4, 0}. The supplier's barcode 900111 is
  // found even though the account asked for is a customer. A code that nothing matches is returned
  // as typed.
  const std::vector<Case> cases = {
      {"product code", "VIT-M6X20", "CL", "C0001", {1, 2, 3, 4}, "VIT-M6X20"},
      {"highest revision in use", "BASE", "CL", "C0001", {1, 0, 0, 0}, "BASE-R1"},
      {"account's own code", "RIN-TRAP18", "CL", "C0001", {1, 2, 3, 4}, "TRP-18V"},
      {"warehouse barcode first", "8001234567918", "CL", "C0001", {3, 1, 2, 4}, "TRP-18V"},
      {"a supplier's barcode", "900111", "CL", "C0001", {3, 1, 2, 4}, "DAD-M6"},
      {"not searched by that kind", "RIN-TRAP18", "CL", "C0001", {1, 3, 4, 0}, "RIN-TRAP18"},
      {"unknown code", "XYZ", "CL", "C0001", {1, 2, 3, 4}, "XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        rules->CercaProdotto(articoli.get(), nullptr, appo.get(), c.codice, c.tipoConto, c.conto, c.ordine, nullptr),
        QString(c.atteso));
  }
  // An unsuccessful search is silent; the caller has to notice that the code came back unchanged.
  EXPECT_TRUE(Shown().isEmpty());

  // Composite barcodes: 2, type 3, product PESCE, quantity 001500, price 1234.
  TDatiBarcode dati;
  // This layout brings no lot, so a value planted here can disappear only if the call empties the
  // structure.
  dati.IdLotto = "resto";
  EXPECT_EQ(rules->CercaProdotto(articoli.get(), nullptr, appo.get(), "23PESCE0015001234", "CL", "C0001", {1, 2, 3, 4},
                                 &dati),
            "PESCE");
  EXPECT_EQ(dati.CodArticolo, "PESCE");
  // The digits 001500 are thousandths, giving 1.5, and the price digits 1234 are hundredths,
  // giving 12.34. ConfrontaValori answers 0 for equal values, hence the comparison with 0.
  EXPECT_EQ(ConfrontaValori(6, dati.Quantita, L("1.5")), 0);
  EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, L("12.34")), 0);
  EXPECT_TRUE(dati.IdLotto.isEmpty()) << "cleared first";
  // A type digit not in TipiBarcode: searched as typed.
  EXPECT_EQ(rules->CercaProdotto(articoli.get(), nullptr, appo.get(), "29PESCE0015001234", "CL", "C0001", {1, 2, 3, 4},
                                 &dati),
            "29PESCE0015001234");
  // dati still held PESCE from the decoding above, so an empty code shows that it is cleared even
  // when no layout is found.
  EXPECT_TRUE(dati.CodArticolo.isEmpty());
  // A code that is itself a product is never decoded (the DEMO layout 1 would).
  EXPECT_EQ(rules->CercaProdotto(articoli.get(), nullptr, appo.get(), "21ABCDE", "CL", "C0001", {1, 2, 3, 4}, &dati),
            "21ABCDE");
  EXPECT_TRUE(dati.CodArticolo.isEmpty());
}

TEST_P(ProductRules, ObsoleteCodingRefusedWhenConfigured) {
  // Written before Start so that the option is in place when the module begins to work.
  Exec(
      "INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento ) VALUES "
      "( 'BPOS', '01', 'FlEscludiObsoleti=2', 0, 0, 0 )");
  Start();
  // VECCHIO is an account code with FlUtilizzo 1. With this option the search does not translate
  // it to CAV-3G15: it returns the typed code and names the product in a message.
  EXPECT_EQ(rules->CercaProdotto(articoli.get(), nullptr, appo.get(), "VECCHIO", "CL", "C0001", {2, 1, 3, 4}, nullptr),
            "VECCHIO");
  EXPECT_EQ(Shown(), QStringList{"Codifica <VECCHIO> obsoleta per prodotto <CAV-3G15>"});
}

TEST_P(ProductRules, SectorSeasonAndStorageLocations) {
  Start();
  // The SET row fills both IdSettore and FlTipoGestionePrezzo and passes checks 0 and 1. Check 2
  // is false even for it, and a code missing from Articoli gives false, not an error.
  EXPECT_TRUE(rules->MBASTestProdotto(0, "SET"));
  EXPECT_TRUE(rules->MBASTestProdotto(1, "SET"));
  EXPECT_FALSE(rules->MBASTestProdotto(0, "VIT-M6X20"));
  EXPECT_FALSE(rules->MBASTestProdotto(2, "SET"));
  EXPECT_FALSE(rules->MBASTestProdotto(0, "NIENTE"));
  EXPECT_EQ(rules->VMTestStagione(ADVendite), 0);

  // The free function takes the options as an argument, so no configuration row is needed here.
  // With FlCheckStVEN at 1 sales give 1, while purchases, whose option is left at its default,
  // give 2. Setting FlForzaStagione to S raises the sales answer from 1 to 2.
  XOpzioniStagione o;
  o.FlGesStagione = true;
  o.FlCheckStVEN = 1;
  EXPECT_EQ(VMTestStagione(o, ADVendite), 1);
  EXPECT_EQ(VMTestStagione(o, ADAcquisti), 2);
  EXPECT_EQ(VMTestStagione(o, 9), 1);
  o.FlForzaStagione = "S";
  EXPECT_EQ(VMTestStagione(o, ADVendite), 2);

  // The drill keeps storage locations and so does warehouse 1.
  Exec("UPDATE Magazzini SET FlUbicazioni = 0 WHERE IdMagazzino = 2");  // the van keeps no locations
  // flArt -1 makes the function look the product up; 1 or 0 states the product's answer in
  // advance, which is why the code x need not exist.
  struct Case {
    const char* prodotto;
    int magazzino;
    int flArt;
    bool atteso;
  };
  // Product and warehouse must both keep locations: the drill passes in warehouse 1 and fails in
  // warehouse 2. Warehouse 0 means none was given, and the product alone decides. A warehouse or
  // product that does not exist counts as keeping none.
  for (const Case& c : std::vector<Case>{{"TRP-18V", 1, -1, true},
                                         {"TRP-18V", 2, -1, false},
                                         {"TRP-18V", 0, -1, true},
                                         {"VIT-M6X20", 1, -1, false},
                                         {"TRP-18V", 9, -1, false},
                                         {"NIENTE", 0, -1, false},
                                         {"x", 1, 1, true},
                                         {"x", 2, 1, false},
                                         {"x", 1, 0, false}}) {
    EXPECT_EQ(rules->TestUbicazione(c.prodotto, c.magazzino, c.flArt), c.atteso) << c.prodotto << " " << c.magazzino;
  }
  // FlArt 1 and no warehouse: answered without the database.
  company->Close();
  EXPECT_TRUE(rules->TestUbicazione("x", 0, 1));
}

TEST_P(ProductRules, ArticoloDettagliCachesOneProduct) {
  Start();
  Exec("UPDATE Articoli SET FlGesVarianti = 1, FlGesLotti = 1, FlOrdLotti = 2 WHERE IdProdotto = 'TRP-18V'");
  Exec("UPDATE Magazzini SET FlUbicazioni = 0 WHERE IdMagazzino = 2");  // the van keeps no locations
  std::unique_ptr<TXArticoloDettagli> d = CreaArticoloDettagli();
  d->Initialize(company.get());
  // The arguments are product, warehouse and kind, and together they form the key of what is
  // remembered. The flags are read from the tables here and then answered from memory.
  d->LeggiParametri("TRP-18V", 1, 0);
  EXPECT_TRUE(d->FlVarianti());
  EXPECT_TRUE(d->FlUbicazioni());
  EXPECT_TRUE(d->FlLotti());
  EXPECT_EQ(d->FlTipoOrdinamento(), 2);
  // Kind 2 asks the warehouse, as kind 0 does, and warehouse 2 keeps no locations; the product's
  // own flag has not changed.
  d->LeggiParametri("TRP-18V", 2, 2);
  EXPECT_FALSE(d->FlUbicazioni());
  d->LeggiParametri("TRP-18V", 2, 1);  // kind 1 does not ask the warehouse
  EXPECT_TRUE(d->FlUbicazioni());
  // The same product, warehouse and kind read nothing again.
  Exec("UPDATE Articoli SET FlGesVarianti = 0 WHERE IdProdotto = 'TRP-18V'");
  d->LeggiParametri("TRP-18V", 2, 1);
  // The table now says 0, yet the answer stays true: a change to the product is not noticed while
  // the same three arguments are repeated.
  EXPECT_TRUE(d->FlVarianti());
  // A product that is not found must wipe the previous one's values, giving false flags and -1 as
  // ordering, or the drill's settings would pass for its own.
  d->LeggiParametri("NIENTE", 1, 0);
  EXPECT_FALSE(d->FlVarianti());
  EXPECT_EQ(d->FlTipoOrdinamento(), -1);
}

TEST_P(ProductRules, RowWarehouseRulesAndFallbacks) {
  Start();
  // A one-row data set in memory stands for the document row. Append leaves it in insert state,
  // which the assignment needs in order to write.
  TXCustomClientDataSet righe;
  righe.FieldDefs().Add("IdMagazzino", ftInteger);
  righe.CreateDataSet();
  righe.Append();
  righe.FieldByName("IdMagazzino")->SetAsInteger(0);
  TXField* campo = righe.FieldByName("IdMagazzino");
  // testa, caus and prod are the warehouses offered by header, causal and product, with 0 for
  // none; the user's is looked up by utente. The field keeps its value between calls, so each
  // check also shows that the old value was replaced.
  auto assign = [&](int tipo, int utente, const QString& causale, int testa, int caus, int prod) {
    rules->AssegnaMagazzinoRigo(tipo, utente, causale, testa, caus, prod, campo);
    return campo->AsInteger();
  };
  // The DEMO rule (-1, ''): product, user, default (0), header.
  EXPECT_EQ(assign(1, 5, "VEN", 4, 3, 2), 2);
  EXPECT_EQ(assign(1, 5, "VEN", 4, 3, 0), 7);
  EXPECT_EQ(assign(1, 0, "VEN", 4, 3, 0), 4);
  // A rule of the causal in use; a rule of the type not in use is skipped.
  Exec(
      "INSERT INTO CfgSelMagazzino ( FlTipoDocumento, IdCausale, FlUtilizzo, FlLivello01, FlLivello02, FlLivello03,"
      " FlLivello04, FlLivello05 ) VALUES ( 1, 'VEN', 0, 2, 5, 0, 0, 0 )");
  Exec(
      "INSERT INTO CfgSelMagazzino ( FlTipoDocumento, IdCausale, FlUtilizzo, FlLivello01, FlLivello02, FlLivello03,"
      " FlLivello04, FlLivello05 ) VALUES ( 2, '', 1, 2, 0, 0, 0, 0 )");
  // The rule for type 1 and causal VEN is preferred to the general one, so the causal's 3 is taken
  // although the product offers 2, which won a moment ago.
  EXPECT_EQ(assign(1, 5, "VEN", 4, 3, 2), 3);
  // The rule for type 2 has FlUtilizzo 1 and is passed over. Under the general rule product, user
  // and default are empty, which leaves the header's 4.
  EXPECT_EQ(assign(2, 0, "ORD", 4, 3, 0), 4) << "falls to (-1, '')";
  // Five levels pointing at empty sources leave 0.
  Exec(
      "UPDATE CfgSelMagazzino SET FlLivello01 = 9, FlLivello02 = 1, FlLivello03 = 2, FlLivello04 = 4, "
      "FlLivello05 = 5 WHERE FlTipoDocumento = -1");
  // The field held 4 from the call before, so 0 is really written when no source has a warehouse.
  EXPECT_EQ(assign(3, 0, "", 0, 0, 0), 0);
  // Without any rule: product, header, causal, then the default value.
  Exec("DELETE FROM CfgSelMagazzino");
  // User 5 has warehouse 7 as a preference, but this fixed order does not ask the user: 7 does not
  // appear in these three checks.
  EXPECT_EQ(assign(3, 5, "", 4, 3, 0), 4);
  EXPECT_EQ(assign(3, 5, "", 0, 3, 0), 3);
  ValoriDefault = QStringList{"IDMAGAZZINO=6"};
  EXPECT_EQ(assign(3, 5, "", 0, 0, 0), 6);
  // Not in edit or insert state: nothing.
  righe.Post();
  // The product offers 9, but after Post the row is no longer being edited and the 6 of the last
  // call stays.
  EXPECT_EQ(assign(3, 5, "", 0, 0, 9), 6);
}

// Warehouses not handled by row: any warehouse is cleared, whatever the rules say.
TEST_P(ProductRules, RowWarehouseClearedWithoutWarehouseHandling) {
  // The existing options are read first and written back behind the new line, so the other DEMO
  // settings are kept.
  const QString opzioni =
      company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BBAS' AND NumConfig = '01'").toString();
  company->ExecSQL("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = 'BBAS' AND NumConfig = '01'",
                   {{"o", QStringLiteral("FlTipoMagazzini=2\r\n") + opzioni}});
  Start();
  // If the option did not reach the configuration the checks below would test the ordinary rules,
  // so the test stops here instead.
  ASSERT_EQ(XZT4Config->BBAS01()->FlTipoMagazzini(), 2);
  TXCustomClientDataSet righe;
  righe.FieldDefs().Add("IdMagazzino", ftInteger);
  righe.CreateDataSet();
  righe.Append();
  TXField* campo = righe.FieldByName("IdMagazzino");
  // Starting from 5 shows that a warehouse is removed, and starting from 0 that none is put in,
  // although header, causal, product and user all offer one. The same arguments give 2 on the DEMO
  // rules.
  for (int attuale : {5, 0}) {
    campo->SetAsInteger(attuale);
    rules->AssegnaMagazzinoRigo(1, 5, "VEN", 4, 3, 2, campo);
    EXPECT_EQ(campo->AsInteger(), 0) << attuale;
  }
}

// The row pricing through the module on the DEMO price data.
TEST_P(ProductRules, OrderRowPricedFromTheDemoData) {
  Start();
  TXCustomClientDataSet testa, righe;
  for (auto [n, t] : std::vector<std::pair<const char*, TFieldType>>{{"IdCliente", ftWideString},
                                                                     {"IdClienteTp", ftWideString},
                                                                     {"IdDestinazione", ftInteger},
                                                                     {"IdDivisa", ftWideString},
                                                                     {"IdAgente1", ftWideString},
                                                                     {"DataDocumento", ftDateTime},
                                                                     {"Cambio", ftFloat},
                                                                     {"IdListino", ftWideString}}) {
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
  testa.CreateDataSet();
  righe.CreateDataSet();
  // Appends the first time and edits afterwards, so testa keeps one record that is rewritten for
  // each customer and currency.
  auto header = [&](const char* cliente, const char* divisa, const char* cambio) {
    if (testa.IsEmpty())
      testa.Append();
    else
      testa.Edit();
    testa.FieldByName("IdCliente")->SetAsString(cliente);
    testa.FieldByName("IdClienteTp")->SetAsString("CL");
    testa.FieldByName("IdDestinazione")->SetAsInteger(0);
    testa.FieldByName("IdDivisa")->SetAsString(divisa);
    testa.FieldByName("IdAgente1")->SetAsString("");
    testa.FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    testa.FieldByName("Cambio")->SetAsFloat(L(cambio));
    testa.FieldByName("IdListino")->SetAsString("V01");
    testa.Post();
  };
  // Rewrites the single row for the next product. The quantity goes to QuantitaOrd while Quantita
  // stays 0, and fattConv tells how many base units one um holds.
  auto row = [&](const char* prodotto, const char* um, int quantita, int fattConv) {
    if (righe.IsEmpty())
      righe.Append();
    else
      righe.Edit();
    righe.FieldByName("IdProdotto")->SetAsString(prodotto);
    righe.FieldByName("IdUm")->SetAsString(um);
    righe.FieldByName("QuantitaOrd")->SetAsFloat(quantita);
    righe.FieldByName("Quantita")->SetAsFloat(0);
    righe.FieldByName("FattConvProd")->SetAsFloat(fattConv);
    righe.FieldByName("TipoRigo")->SetAsInteger(0);
    // Price and discounts go back to 0, so that a value left by the product before cannot satisfy
    // the next check.
    righe.FieldByName("Prezzo")->SetAsFloat(0);
    for (int k = 1; k <= 5; ++k) righe.FieldByName(QString("Sconto%1").arg(k))->SetAsFloat(0);
    righe.Post();
    rules->SetDatabase(company.get());
  };
  ASSERT_NE(DMIBase, nullptr);
  TXQuery articolo;
  articolo.SetDatabase(company.get());
  articolo.SetSQLText("SELECT * FROM Articoli");
  articolo.Open();
  // Places the product query on the record, lets the module write price and discounts into the
  // row, and posts it. The returned dati tells where the price came from. EXPECT is used because
  // the ASSERT macros need a function returning void, and this lambda returns a value.
  auto price = [&](const char* prodotto) {
    EXPECT_TRUE(articolo.Locate("IdProdotto", prodotto));
    TDatiListino dati;
    int k = 0, q = 0;
    EXPECT_TRUE(rules->AssegnaPrezzoRigoDoc(&testa, &righe, &articolo, 2, 0, 0, k, q, dati));
    righe.Post();
    return dati;
  };

  // The first customer's quantity contract: 1500 screws at the 1000 step.
  header("C0001", "EUR", "1");
  // 1500 reaches the step that starts at 1000, which gives 0.075 a piece and a first discount of
  // 2. TipoListino 4 marks a price taken from a contract.
  row("VIT-M6X20", "NR", 1500, 1);
  TDatiListino dati = price("VIT-M6X20");
  EXPECT_EQ(dati.TipoListino, 4);
  EXPECT_EQ(ConfrontaValori(6, righe.FieldByName("Prezzo")->AsFloat(), L("0.075")), 0);
  EXPECT_EQ(ConfrontaValori(6, righe.FieldByName("Sconto1")->AsFloat(), 2), 0);
  // Another customer, boxes of 100 from the list's own box price.
  header("C0003", "EUR", "1");
  // Two boxes with a conversion of 100. The price expected is 8 per box, taken from the list
  // (TipoListino 2), not a price per screw.
  row("VIT-M6X20", "CF", 2, 100);
  dati = price("VIT-M6X20");
  EXPECT_EQ(dati.TipoListino, 2);
  EXPECT_EQ(ConfrontaValori(6, righe.FieldByName("Prezzo")->AsFloat(), 8), 0);
  // The drill's list discount replaces the product's own.
  row("TRP-18V", "NR", 1, 1);
  dati = price("TRP-18V");
  EXPECT_EQ(ConfrontaValori(6, righe.FieldByName("Prezzo")->AsFloat(), 139), 0) << "the summer offer";
  // 5 marks a special offer, whose price comes with the first discount at 0.
  EXPECT_EQ(dati.TipoListino, 5);
  EXPECT_EQ(righe.FieldByName("Sconto1")->AsFloat(), 0);
  // A dollar order of a product priced only by itself: 12 EUR at 1.172.
  header("C0003", "USD", "1.172");
  row("TRASP", "NR", 1, 1);
  dati = price("TRASP");
  EXPECT_EQ(dati.TipoListino, 3);
  // 12 * 1.172 = 14.064; the third decimal is kept, so the price is not cut to cents. TipoListino
  // 3 is the product's own price.
  EXPECT_EQ(ConfrontaValori(6, righe.FieldByName("Prezzo")->AsFloat(), L("14.064")), 0);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();

  QLabel label;
  label.setText("vecchio");
  // dati still describes the dollar row, so the label names the product as the source of the
  // price. With 1 as the last argument the text is emptied instead.
  rules->ImpostaLabelPrezzo(1, dati, &label, 0);
  EXPECT_EQ(label.text(), "(Prodotto)");
  rules->ImpostaLabelPrezzo(1, dati, &label, 1);
  EXPECT_EQ(label.text(), "");

  // Value scales and contracts through the base module's procedures.
  long double s1, s2, s3, s4, s5;
  int trovato = 0;
  // The discounts and trovato come back through references. For customer C0003 an amount of 6000
  // on 1 July reaches a scale whose first discount is 3.
  rules->LeggiScontiSI("", "CL", "C0003", "EUR", Day(2026, 7, 1), 6000, 2, s1, s2, s3, s4, s5, trovato);
  EXPECT_EQ(trovato, 1);
  EXPECT_EQ(ConfrontaValori(6, s1, 3), 0);
  TXParamCercaContratto c;
  c.IdDivisa = "EUR";
  c.IdContoTp = "CL";
  c.IdConto = "C0001";
  c.DataDocumento = Day(2026, 7, 1);
  // Both start at 0, so the values 1 checked below can only have been set by the call.
  int k = 0, q = 0;
  EXPECT_TRUE(rules->CercaContrattoCliFor(c, k, q));
  EXPECT_EQ(k, 1);
  EXPECT_EQ(q, 1);
  EXPECT_TRUE(rules->CheckOfferteSpeciali("TRP-18V", Day(2026, 7, 1)));
  // The last argument allows an empty code and nothing more: ZZ is still refused with true. A01
  // exists for another kind of list and is refused because of its type A.
  EXPECT_TRUE(rules->TestCodiceListino("V01", 0, false));
  EXPECT_FALSE(rules->TestCodiceListino("A01", 0, false));
  EXPECT_FALSE(rules->TestCodiceListino("", 0, false));
  EXPECT_TRUE(rules->TestCodiceListino("", 0, true));
  EXPECT_FALSE(rules->TestCodiceListino("ZZ", 1, true));
  // The refused calls leave one message each, in call order, and the two accepted ones leave none.
  EXPECT_EQ(Shown(), QStringList({"Tipo listino <A> non valido", "Codice listino <> non valido",
                                  "Codice listino <ZZ> non trovato"}));
}

TEST_P(ProductRules, WithholdingRowTypes) {
  // Switched on before Start, like the other configuration changes; the DEMO rate is removed so
  // that the first question meets an empty table.
  Exec(
      "INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento ) VALUES "
      "( 'BBAS', '00', 'FlRitenuteDocs=1', 0, 0, 0 )");
  Exec("DELETE FROM AliquoteDocs");  // the DEMO rate
  Start();
  EXPECT_FALSE(rules->RitDocsTRScontiTesta(4)) << "empty table";
  Exec("INSERT INTO AliquoteDocs ( TipoRigoAliqDocs, IdAliqDocs, FlNoScontiTesta ) VALUES ( 4, 'R1', 1 )");
  Exec("INSERT INTO AliquoteDocs ( TipoRigoAliqDocs, IdAliqDocs, FlNoScontiTesta ) VALUES ( 5, 'R2', 0 )");
  // The empty result of the first call must not be remembered as final, otherwise the rates
  // inserted since would stay unseen.
  EXPECT_TRUE(rules->RitDocsTRScontiTesta(4)) << "filled again on the next call";
  // Type 5 has a rate but FlNoScontiTesta 0, and type 6 has no rate at all; both answer false.
  EXPECT_FALSE(rules->RitDocsTRScontiTesta(5));
  EXPECT_FALSE(rules->RitDocsTRScontiTesta(6));
}

}  // namespace

namespace {

// VAT taken out of a VAT-inclusive price by the document's causal.
TEST_P(ProductRules, ScorporaIvaPrezzoDocByCausal) {
  // The two causals differ in FlScorporo alone, so a different result for them in the same
  // document type comes from that flag.
  Exec("INSERT INTO CausaliFattCli ( IdCausale, DsCausale, FlUtilizzo, FlScorporo ) VALUES ( 'FN', 'Netti', 0, 0 )");
  Exec("INSERT INTO CausaliFattCli ( IdCausale, DsCausale, FlUtilizzo, FlScorporo ) VALUES ( 'FI', 'Ivati', 0, 1 )");
  Start();
  TXCustomClientDataSet testa, righe;
  testa.FieldDefs().Add("IdCausale", ftWideString, 4);
  righe.FieldDefs().Add("Prezzo", ftFloat);
  testa.CreateDataSet();
  righe.CreateDataSet();
  struct Case {
    int tipo;
    const char* causale;
    const char* iva;
    const char* atteso;
  };
  // For type 1 the causal decides: FN has FlScorporo 0 and 122 / 1.22 = 100 is written, while FI
  // and the undefined XX leave 122. Type 12 takes the VAT out even with FI: 122 / 1.10 = 110.909,
  // rounded to 110.91. Type 20, an empty rate code and the code 99 leave the price alone.
  for (const Case& c : std::vector<Case>{{1, "FN", "22", "100"},
                                         {1, "FI", "22", "122"},
                                         {1, "XX", "22", "122"},
                                         {12, "FI", "10", "110.91"},
                                         {20, "FN", "22", "122"},
                                         {12, "FN", "", "122"},
                                         {12, "FN", "99", "122"}}) {
    // The header is left open on purpose and not posted inside the loop, because the function
    // changes nothing unless it is being edited.
    if (testa.IsEmpty())
      testa.Append();
    else
      testa.Edit();
    testa.FieldByName("IdCausale")->SetAsString(c.causale);
    if (righe.IsEmpty())
      righe.Append();
    else
      righe.Edit();
    // Put back to 122 in each round, since the call overwrites this same field and the 100 of the
    // first case would otherwise carry over.
    righe.FieldByName("Prezzo")->SetAsFloat(122);
    rules->ScorporaIvaPrezzoDoc(c.tipo, &testa, &righe, righe.FieldByName("Prezzo"), c.iva, 2);
    EXPECT_EQ(ConfrontaValori(6, righe.FieldByName("Prezzo")->AsFloat(), L(c.atteso)), 0)
        << c.tipo << " " << c.causale << " " << c.iva;
  }
  // A header not being edited: nothing.
  testa.Post();
  righe.FieldByName("Prezzo")->SetAsFloat(122);
  rules->ScorporaIvaPrezzoDoc(tipodoc::kOrdineFornitore, &testa, &righe, righe.FieldByName("Prezzo"), "22", 2);
  EXPECT_EQ(ConfrontaValori(6, righe.FieldByName("Prezzo")->AsFloat(), 122), 0);
}

}  // namespace

namespace {
// Runs the TEST_P bodies of both blocks above, which share the ProductRules fixture, on the
// backends.
TAVO_INSTANTIATE_BACKENDS(ProductRules);
}  // namespace
