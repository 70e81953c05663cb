// The engine's instance and the reading of the document header of the
// fourteen types, on stored headers of the DEMO company.
#include "TotalsFixture.h"

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/ZT4DataModule.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/data/XErrors.h"
#include "support/DemoTipiRigo.h"

#include <gtest/gtest.h>

namespace {

using totalstest::Day;
using totalstest::TotalsTest;

// Stands in for the engine when registered under its class name. The counters are static because
// the instance is made by the registry and not by the test, and they keep their values between
// tests, so they must be zeroed before use.
class CountingEngine : public TDMICalcoloTotaliDocs {
 public:
  explicit CountingEngine(QObject* owner) : TDMICalcoloTotaliDocs(owner) { ++made; }
  void LeggiTestaDocumento(TXParam_TotaliDocs& P) override {
    ++headersRead;
    TDMICalcoloTotaliDocs::LeggiTestaDocumento(P);
  }
  static inline int made = 0;
  static inline int headersRead = 0;
};

TEST_P(TotalsTest, OneInstanceAndTheRegisteredSubclass) {
  TDataSet* h = Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente));
  TXParam_TotaliDocs p;
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.DST = h;
  CalcolaTotaliDocs(p, false);
  TDMICalcoloTotaliDocs* first = GetDMICalcoloTotaliDocs();
  CalcolaTotaliDocs(p, false);
  // Two computations must leave the same instance in place, the one the fixture holds. These
  // checks come before the instance is released below; after that the test asks for the current
  // one again and no longer uses first or engine.
  EXPECT_EQ(GetDMICalcoloTotaliDocs(), first);
  EXPECT_EQ(first, engine);
  EXPECT_EQ(first->RifDocumento, "Fattura FV-15 del 01/03/2026: ");

  // The order matters. The existing instance must go before the subclass can take its place,
  // because the registered class is looked at when an instance is made. The counters are zeroed in
  // between.
  LiberaDMICalcoloTotaliDocs();
  CountingEngine::made = CountingEngine::headersRead = 0;
  RegistraClasseDataModule("TDMICALCOLOTOTALIDOCS", DataModuleClassOf<CountingEngine>("CountingEngine"));
  CalcolaTotaliDocs(p, false);
  CalcolaTotaliDocs(p, false);
  // The registration is withdrawn before the checks, so that it does not reach later tests. The
  // instance already made stays, which is why the last check still finds a CountingEngine.
  RegistraClasseDataModule("TDMICALCOLOTOTALIDOCS", {});
  // One construction for two computations, with the header read once in each of them.
  EXPECT_EQ(CountingEngine::made, 1);
  EXPECT_EQ(CountingEngine::headersRead, 2);
  EXPECT_NE(dynamic_cast<CountingEngine*>(GetDMICalcoloTotaliDocs()), nullptr);
}

// Each type stores its header in its own table, with its own fields and its own wording. The table
// lists what must differ from type to type, and the loop checks the rest against common values.
TEST_P(TotalsTest, TheFourteenHeaders) {
  SetOption("BBAS", "01", "FlTipoSconti", "-1");
  // The three expense figures are what the reading must answer, not what is stored: a type that
  // does not take an expense gives 0.
  struct Caso {
    int tipo;
    QString rif;
    DayNumber dataDoc, dataRicerca;
    long double trasporto, varie, art15;  // expenses read (stored 7, 5, 3)
  };
  // Two dates tell the sources apart. Types 11, 13 and 21 take 20 February both as document date
  // and as search date, type 10 takes it for the search alone, and the others use 1 March for
  // both. The printed reference shows 1 March in all fourteen.
  const DayNumber doc = Day(2026, 3, 1), est = Day(2026, 2, 20);
  const QString del = " del 01/03/2026: ";
  const Caso casi[] = {
      {0, "DDT. FV-15" + del, doc, doc, 7, 5, 3},
      {1, "Fattura FV-15" + del, doc, doc, 7, 5, 3},
      {2, "Ordine FV-15" + del, doc, doc, 7, 5, 3},
      {4, "Offerta FV-15" + del, doc, doc, 7, 0, 3},
      {6, "Mov. vendita FV-15" + del, doc, doc, 0, 0, 0},
      {10, "DDT. acquistoFV-15" + del, doc, est, 7, 5, 3},
      {11, "Fattura acquisto FV-15" + del, est, est, 7, 5, 3},
      {12, "Ordine fornitore FV-15" + del, doc, doc, 7, 5, 3},
      {13, "Autofattura FV-15" + del, est, est, 7, 5, 3},
      {14, "Richiesta FV-15" + del, doc, doc, 7, 0, 0},
      {20, "DDT FV-15" + del, doc, doc, 7, 5, 3},
      {21, "Fattura terzista FV-15" + del, est, est, 7, 5, 3},
      {22, "Ordine terzista FV-15" + del, doc, doc, 7, 5, 3},
      {101, "Parcella FV-15" + del, doc, doc, 7, 5, 3},
  };
  int riepilogo = 0;
  auto* datiIva = reinterpret_cast<TXDatiIvaTotDoc*>(&riepilogo);  // only passed along, never read
  for (const auto& c : casi) {
    SCOPED_TRACE(c.tipo);
    QVariantMap extra{
        {"Sconto1", 10}, {"SpeseTrasporto", 7}, {"SpeseVarie", 5}, {"SpeseArt15", 3}, {"SpeseImballo", 2}};
    // Agent fields are added for type 6 alone. The clerk IdAgenteAddetto and the related
    // commission must come out as the third agent.
    if (c.tipo == 6) extra.insert({{"IdAgente1", "A1"}, {"IdAgenteAddetto", "A3"}, {"ProvvigioneAddetto", 4}});
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = c.tipo;
    p.DST = Header(c.tipo, Usual(c.tipo, extra));
    p.DatiIvaDocumento = datiIva;
    engine->LeggiTestaDocumento(p);
    EXPECT_EQ(engine->RifDocumento, c.rif);
    EXPECT_EQ(p.DataDoc, c.dataDoc);
    EXPECT_EQ(p.DataRicerca, c.dataRicerca);
    EXPECT_EQ(p.DataDiv, Day(2026, 3, 5));
    // With FlTipoSconti at -1 a discount stored as 10 is read as -10, so the rest of the engine
    // sees discounts as negative percentages.
    EXPECT_EQ(ConfrontaValori(6, p.Sconto1, -10), 0);
    EXPECT_EQ(ConfrontaValori(6, p.SpeseTrasporto, c.trasporto), 0);
    EXPECT_EQ(ConfrontaValori(6, p.SpeseVarie, c.varie), 0);
    EXPECT_EQ(ConfrontaValori(6, p.SpeseArt15, c.art15), 0);
    // Packing is stored as 2 for each type, and the retail sale ignores it together with the other
    // expenses.
    EXPECT_EQ(ConfrontaValori(6, p.SpeseImballo, c.tipo == 6 ? 0 : 2), 0);
    EXPECT_EQ(p.DecDivisa, 2);
    EXPECT_EQ(p.IdCliente, TrovaTipoDocTotali(c.tipo)->Cliente ? "C0001" : "F0001");
    // The caller's VAT data survive the reading for supplier and subcontractor invoices. For the
    // other types the pointer must be cleared, even though the caller passed it.
    EXPECT_EQ(p.DatiIvaDocumento, c.tipo == 11 || c.tipo == 21 ? datiIva : nullptr);
    if (c.tipo == 6) {
      EXPECT_EQ(p.IdAgente1, "A1");
      EXPECT_EQ(p.IdAgente3, "A3");
      EXPECT_EQ(ConfrontaValori(6, p.ProvvAgente3, 4), 0);
    } else {
      // The parameter block is new in each turn, so an agent found here would come from the
      // reading itself and not from the retail sale before.
      EXPECT_TRUE(p.IdAgente3.isEmpty());
    }
  }

  // The invoice's kind names the receipt and the final fee note.
  TXParam_TotaliDocs p =
      Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 2}, {"FlTipoDoc", 1}})));
  // The headers from here on take keys 2, 3 and 4, since key 1 was used for the invoice in the
  // loop.
  EXPECT_EQ(engine->RifDocumento, "Ricevuta fiscale FV-15" + del);
  EXPECT_EQ(p.FlTipoDoc, 1);
  Read(tipodoc::kFatturaCliente,
       Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 3}, {"FlTipoDoc", 2}})));
  EXPECT_EQ(engine->RifDocumento, "Parcella definitivaFV-15" + del);
  // A supplier delivery note of its own causal and number.
  Read(tipodoc::kBollaFornitore,
       Header(tipodoc::kBollaFornitore,
              Usual(tipodoc::kBollaFornitore, {{"KBolleForT", 2}, {"IdCausale", "DF"}, {"Numero", 3}})));
  EXPECT_EQ(engine->RifDocumento, "DDT. acquistoDF-3" + del);
  // A configured layout: causal/number.
  Exec("INSERT INTO CfgRifDocs ( FlTipoDocumento, IdCausale, FlTipoRifDoc ) VALUES ( 1, '', 1 )");
  Read(tipodoc::kFatturaCliente, Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 4}})));
  EXPECT_EQ(engine->RifDocumento, "FV/15" + del);
}

// The amounts are configured in lire and must come out in the currency of the document, for the
// duty as well as for the minimum above which it is due.
TEST_P(TotalsTest, StampDutyInTheDocumentCurrency) {
  SetOption("SVEN", "01", "ImpBolloLire", "4000");
  SetOption("SVEN", "01", "MinimoBolloLire", "150000");
  struct Caso {
    const char* divisa;
    double cambio;
    long double bollo, minimo;
  };
  // 150000 lire at 1936.27 are 77.47 euro. In dollars the euro figures are multiplied by the rate:
  // 2 x 1.10 = 2.20, and 77.47 x 1.10 = 85.217, rounded to 85.22. In lire the configured amounts
  // come back as they are; going through the euro would give 2 x 1936.27 = 3872.54 instead of
  // 4000.
  const Caso casi[] = {{"EUR", 1, 2, 77.47L}, {"USD", 1.10, 2.20L, 85.22L}, {"ITL", 1936.27, 4000, 150000}};
  int k = 1;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.divisa);
    const TXParam_TotaliDocs p = Read(
        tipodoc::kFatturaCliente,
        Header(tipodoc::kFatturaCliente,
               Usual(tipodoc::kFatturaCliente, {{"KFattCliT", k++}, {"IdDivisa", c.divisa}, {"Cambio", c.cambio}})));
    EXPECT_EQ(ConfrontaValori(6, p.BolloEsenzione, c.bollo), 0) << double(p.BolloEsenzione);
    EXPECT_EQ(ConfrontaValori(6, p.MinBolloEsenzione, c.minimo), 0) << double(p.MinBolloEsenzione);
  }
}

// The header holds the labour total after the header discount, and the reading works back to the
// figure before it. This needs both the company option and the flag of the causal.
TEST_P(TotalsTest, LabourTotal) {
  SetOption("BBAS", "01", "FlTipoSconti", "-1");
  SetOption("BBAS", "00", "FlGesIvaRistrutturazioni", "1");
  Exec("UPDATE CausaliFattCli SET FlIvaManodopera = 1 WHERE IdCausale = 'FTV'");
  const TXParam_TotaliDocs p =
      Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente,
                  Usual(tipodoc::kFatturaCliente, {{"IdCausale", "FTV"}, {"Sconto1", 10}, {"TotaleManodopera", 90}})));
  EXPECT_TRUE(p.FlIvaManodopera);
  // 90 is what remains after 10%, so the figure before the discount is 90 / 0.90 = 100.
  EXPECT_EQ(ConfrontaValori(6, p.TotaleManodopera, 100), 0) << double(p.TotaleManodopera);
  const TXParam_TotaliDocs netto = Read(
      tipodoc::kFatturaCliente,
      Header(tipodoc::kFatturaCliente,
             Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 2}, {"IdCausale", "FTV"}, {"TotaleManodopera", 90.123}})));
  // With no discount the figure passes through with its three decimals; it is not rounded to the
  // two of the currency.
  EXPECT_EQ(ConfrontaValori(6, netto.TotaleManodopera, 90.123L), 0);
  const TXParam_TotaliDocs tutto =
      Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente,
                  Usual(tipodoc::kFatturaCliente,
                        {{"KFattCliT", 3}, {"IdCausale", "FTV"}, {"Sconto1", 100}, {"TotaleManodopera", 90}})));
  // A discount of 100% leaves nothing to divide by, and the answer is 0 instead of a division by
  // zero.
  EXPECT_EQ(tutto.TotaleManodopera, 0);
  // Without VAT on labour the header figure is not taken.
  Exec("UPDATE CausaliFattCli SET FlIvaManodopera = 0 WHERE IdCausale = 'FTV'");
  const TXParam_TotaliDocs senza =
      Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente,
                  Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 4}, {"IdCausale", "FTV"}, {"TotaleManodopera", 90}})));
  EXPECT_EQ(senza.TotaleManodopera, 0);
}

// The flags come from the causal of the header, some of them together with company options. The
// second half covers the meal vouchers of a retail sale, which are read from its payment rows.
TEST_P(TotalsTest, CausalFlagsAndMealVouchers) {
  // Both options stay on for the whole test. The invoices on causals RFS and FTV have the same
  // kind, so the different answers below come from the causal: RFS takes the discount flags along
  // with its Scorporo, FTV takes neither.
  SetOption("SVED", "01", "FlScontiTSuLordo", "1");
  SetOption("SVED", "01", "FlArrotScontiS", "1");
  Exec(
      "INSERT INTO CausaliFattCli (IdCausale, DsCausale, FlTipoDocumento, FlScorporo, IdCausaleCont, FlIvaManodopera, "
      "FlTipoEmissione, FlFatturaXML) VALUES ('RFS', 'Ricevuta fiscale', 1, 1, 'CO', 0, 2, 1)");
  TXParam_TotaliDocs p =
      Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"IdCausale", "RFS"}, {"FlTipoDoc", 1}})));
  EXPECT_TRUE(p.Scorporo);
  EXPECT_TRUE(p.CalcolaScontoSuImportoLordo);
  EXPECT_TRUE(p.ArrotondaImportoScontoTesta);
  EXPECT_EQ(p.IdCausaleCont, "CO");
  EXPECT_EQ(p.TipoEmissione, 2);
  EXPECT_TRUE(p.FlFatturaXML);
  EXPECT_FALSE(p.FlNotaCredito);
  p = Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente,
                  Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 2}, {"IdCausale", "FTV"}, {"FlTipoDoc", 1}})));
  EXPECT_FALSE(p.Scorporo);
  EXPECT_FALSE(p.CalcolaScontoSuImportoLordo);
  EXPECT_FALSE(p.ArrotondaImportoScontoTesta);
  // A credit-note causal (its invoice kind listed as a credit note), and a causal that does not exist.
  Exec(
      "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
      "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (3, 'Nota di credito', 0, 1, 0, -1, 0, 0, 0, 0, 1)");
  // The new invoice kind is inserted first and Init() follows, so the reading below starts from a
  // set-up that includes it.
  Init();
  p = Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 3}, {"IdCausale", "NCV"}})));
  EXPECT_TRUE(p.FlNotaCredito);
  EXPECT_EQ(p.IdCausaleCont, "NC");
  p = Read(tipodoc::kFatturaCliente,
           Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"KFattCliT", 4}, {"IdCausale", "ZZZ"}})));
  // An unknown causal is no error. The flags stay off and the accounting causal is empty.
  EXPECT_FALSE(p.Scorporo);
  EXPECT_TRUE(p.IdCausaleCont.isEmpty());
  // A supplier invoice on the intra-EU causal takes its accounting causal's flag.
  p = Read(tipodoc::kFatturaFornitore,
           Header(tipodoc::kFatturaFornitore, Usual(tipodoc::kFatturaFornitore, {{"IdCausale", "FTAI"}})));
  // The invoice causal FTAI leads to the accounting causal FAI, and the intra-EU flag comes from
  // there.
  EXPECT_EQ(p.FlFattCEE, 1);
  EXPECT_EQ(p.IdCausaleCont, "FAI");

  // Retail sale: the voucher rows add up; a figure of the caller stays.
  Exec("INSERT INTO VDTipiIncasso (IdTipoIncasso, DsTipoIncasso, FlBuonoPasto) VALUES ('BP', 'Buoni pasto', 1)");
  Exec("INSERT INTO VDTipiIncasso (IdTipoIncasso, DsTipoIncasso, FlBuonoPasto) VALUES ('CO', 'Contanti', 0)");
  // The rows that count for sale 1 are 20 and 10, which give 30. The 50 is cash and the 99 belongs
  // to sale 2, so a total of 80 or 129 would show that one of the two conditions is not applied.
  Exec(
      "INSERT INTO VenditeDettInc (KVenditaDettInc, KVenditaDettT, IdTipoIncasso, IncassoTIKN) VALUES (1, 1, 'BP', 20)");
  Exec(
      "INSERT INTO VenditeDettInc (KVenditaDettInc, KVenditaDettT, IdTipoIncasso, IncassoTIKN) VALUES (2, 1, 'BP', 10)");
  Exec(
      "INSERT INTO VenditeDettInc (KVenditaDettInc, KVenditaDettT, IdTipoIncasso, IncassoTIKN) VALUES (3, 1, 'CO', 50)");
  Exec(
      "INSERT INTO VenditeDettInc (KVenditaDettInc, KVenditaDettT, IdTipoIncasso, IncassoTIKN) VALUES (4, 2, 'BP', 99)");
  TDataSet* vendita = Header(tipodoc::kVenditaDettaglio, Usual(tipodoc::kVenditaDettaglio));
  TXParam_TotaliDocs v;
  v.FlTipoDocumento = tipodoc::kVenditaDettaglio;
  v.DST = vendita;
  v.DSTotali = vendita;  // any totals dataset: the vouchers count only for a computation that writes
  engine->LeggiTestaDocumento(v);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.IncassoTicket, 30), 0) << double(engine->CDati.IncassoTicket);
  // A figure supplied by the caller wins over the 30 found in the payment rows.
  v.IncassoTicket = 12;
  engine->LeggiTestaDocumento(v);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.IncassoTicket, 12), 0);
  // Without a totals dataset the result is 0: neither the stored vouchers nor the caller's 12 are
  // used.
  v.DSTotali = nullptr;
  engine->LeggiTestaDocumento(v);
  EXPECT_EQ(engine->CDati.IncassoTicket, 0);
}

// The same header is read under each mode. Mode 1 points the engine at the fee-note tables and
// mode 2 at the customer-invoice tables, although the document remains a fee note.
TEST_P(TotalsTest, ProFormaNames) {
  TDataSet* h = Header(tipodoc::kParcella, Usual(tipodoc::kParcella));
  engine->FlTipoTotaliProForma = 0;
  Read(tipodoc::kParcella, h);
  EXPECT_TRUE(engine->NomeTabellaTotali.isEmpty());
  EXPECT_TRUE(engine->NomeOnorari.isEmpty());
  EXPECT_TRUE(engine->ChiaveTotali.isEmpty());
  engine->FlTipoTotaliProForma = 1;
  Read(tipodoc::kParcella, h);
  EXPECT_EQ(engine->NomeTabellaTotali, "PAParcelleTot");
  EXPECT_EQ(engine->NomeTabellaTotaliTmp, "t_PAParcelleTotali");
  EXPECT_EQ(engine->NomeRifTeste, "KParcellaT");
  EXPECT_EQ(engine->NomeNettoPagare, "NettoPagare");
  // Totals rows are found by progressive within a kind, while the second key finds VAT rows by
  // their code.
  EXPECT_EQ(engine->ChiaveTotali, "KParcellaT;TipoRecord;Progressivo");
  EXPECT_EQ(engine->ChiaveTotaliIVA, "KParcellaT;TipoRecord;Codice");
  engine->FlTipoTotaliProForma = 2;
  Read(tipodoc::kParcella, h);
  EXPECT_EQ(engine->NomeTabellaTotali, "FattureCliTot");
  EXPECT_EQ(engine->ChiaveTotali, "KFattCliT;TipoRecord;Progressivo");
  // Back to mode 0 on the same engine. The names of mode 2 must be cleared, because the engine
  // lives on between documents and would otherwise keep addressing the invoice tables.
  engine->FlTipoTotaliProForma = 0;
  Read(tipodoc::kParcella, h);
  EXPECT_TRUE(engine->NomeRifTeste.isEmpty());
}

// A supplier counts as intra-EU through the exemption code, through the accounting causal of its
// invoice causal, or through its nation. The cases are chosen so that these sources disagree,
// which shows which one decides.
TEST_P(TotalsTest, IntraEuSupplier) {
  // The three nations are removed first so that they can be inserted with known flags, whether or
  // not the company already had them.
  Exec("DELETE FROM Nazioni WHERE IdNazione IN ('IT', 'FR', 'US')");
  Exec("INSERT INTO Nazioni (IdNazione, DsNazione, FlMembroCEE) VALUES ('IT', 'Italia', 1)");
  Exec("INSERT INTO Nazioni (IdNazione, DsNazione, FlMembroCEE) VALUES ('FR', 'Francia', 1)");
  Exec("INSERT INTO Nazioni (IdNazione, DsNazione, FlMembroCEE) VALUES ('US', 'Stati Uniti', 0)");
  // The exemption used to force the result to 1 for a supplier of the company's own nation.
  Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlLiquidazione) VALUES ('RC2', 'Esente RC', 0, 2)");
  const char* fornitori[][3] = {{"F1IT", "IT", ""}, {"F1FR", "FR", ""}, {"F1US", "US", "FTAI"}, {"F2FR", "FR", "FTA"}};
  for (const auto& f : fornitori)
    Exec(
        QStringLiteral(
            "INSERT INTO Fornitori (IdConto, RagioneSociale, IdNazione, IdCausFattura) VALUES ('%1', '%1', '%2', '%3')")
            .arg(f[0], f[1], f[2]));
  struct Caso {
    const char* fornitore;
    const char* iva;
    int tipo;
    int atteso;
  };
  // F1US and F2FR are built to contradict their nation. The American supplier answers 1 through
  // causal FTAI and the French one 0 through FTA. With type 20, F2FR goes back to the answer of
  // its nation.
  const Caso casi[] = {
      {"F1IT", "", 12, 0},     // the company's own nation, though Nazioni calls it a member
      {"F1FR", "", 12, 1},     // another member state
      {"F1IT", "RC2", 12, 1},  // an exemption out of the reverse charge
      {"F1US", "", 10, 1},     // the invoice causal's accounting causal decides...
      {"F2FR", "", 10, 0},     // ...whatever the nation
      {"F2FR", "", 20, 1},     // subcontracting reads the other causal (none here): the nation
      {"NESSUNO", "", 14, 0},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(std::string(c.fornitore) + " " + c.iva + " " + std::to_string(c.tipo));
    EXPECT_EQ(engine->TestFornitoreIntra(c.fornitore, c.iva, c.tipo), c.atteso);
  }
  // The header of a delivery note tests its invoicing supplier, else its own.
  TXParam_TotaliDocs p =
      Read(tipodoc::kBollaFornitore,
           Header(tipodoc::kBollaFornitore,
                  Usual(tipodoc::kBollaFornitore, {{"IdFornitore", "F1IT"}, {"IdClienteFatt", "F1FR"}})));
  // The supplier of the note is Italian and the invoicing one French, so 1 can come only from the
  // second. The next header names no invoicing supplier and answers 0 for the same F1IT.
  EXPECT_EQ(p.FlFattCEE, 1);
  p = Read(
      tipodoc::kBollaFornitore,
      Header(tipodoc::kBollaFornitore, Usual(tipodoc::kBollaFornitore, {{"KBolleForT", 2}, {"IdFornitore", "F1IT"}})));
  EXPECT_EQ(p.FlFattCEE, 0);
  p = Read(tipodoc::kOrdineContoLavoro,
           Header(tipodoc::kOrdineContoLavoro,
                  Usual(tipodoc::kOrdineContoLavoro, {{"IdFornitore", "F1IT"}, {"IdEsenzione", "RC2"}})));
  // The header's exemption reaches the test as well: F1IT alone would give 0.
  EXPECT_EQ(p.FlFattCEE, 1);
}

// Several independent tests decide whether a row type stays out of the header discounts, and one
// success is enough. The options set here add up, so the order of the blocks matters.
TEST_P(TotalsTest, RowTypesWithoutHeaderDiscounts) {
  SetOption("BBAS", "08", "TipoRigoRAE", "40");
  // The type is asked from the configuration, so the test holds whatever number the company uses
  // for it.
  const int conai = XZT4Config->SCON01()->TipoRigoConai();
  EXPECT_TRUE(engine->IsTipoRigoContributo(40, 0));
  EXPECT_TRUE(engine->IsTipoRigoContributo(conai, 0));
  EXPECT_FALSE(engine->IsTipoRigoContributo(tipirigodemo::kProdotto, 0));
  // The header-discount option counts only where the contribution is handled.
  SetOption("SCON", "01", "FlGesConai", "1");
  SetOption("SCON", "01", "FlGesScT", "1");
  // The same call answered true a few lines above. With the contribution handled and its
  // header-discount option on, these rows now take the header discounts.
  EXPECT_FALSE(engine->IsTipoRigoContributo(conai, 0));
  EXPECT_TRUE(engine->IsTipoRigoContributo(-conai, 1));  // test 3: a negative type in mode 1
  EXPECT_FALSE(engine->IsTipoRigoContributo(-conai, 0));
  // Test 4: withholding rows kept out of the header discounts.
  SetOption("BBAS", "00", "FlRitenuteDocs", "1");
  Exec(QStringLiteral("INSERT INTO AliquoteDocs (TipoRigoAliqDocs, IdAliqDocs, FlNoScontiTesta) VALUES (%1, 'A1', 1)")
           .arg(conai));
  // Still the type refused above with the same options. The withholding row that excludes header
  // discounts turns the answer back to true.
  EXPECT_TRUE(engine->IsTipoRigoContributo(conai, 0));
}

// The error must reach the caller as an exception carrying the reference of the document.
TEST_P(TotalsTest, ACurrencyMissingFromDiviseStopsTheComputation) {
  TXParam_TotaliDocs p;
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.DST = Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"IdDivisa", "XYZ"}}));
  // A try block is used because the text is checked and not just the type. The failure line covers
  // the case in which nothing is thrown.
  try {
    CalcolaTotaliDocs(p, false);
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    // The message begins with the document reference, so the reference must be built before the
    // currency is looked up.
    EXPECT_EQ(e.Message(), "Fattura FV-15 del 01/03/2026: " + totalsmsg::CodiceDivisaNonValido("XYZ"));
  }
  // A header without a field the reading needs is a dataset error.
  auto ds = std::make_unique<TXSQLDataSet>();
  ds->SetSQLConnection(company.get());
  // Two columns of the real header table, too few for the reading. The missing fields must raise
  // an error and not be taken as zero or empty.
  ds->SetCommandText("SELECT KFattCliT, IdCausale FROM FattureCliTeste");
  ds->Open();
  p.DST = ds.get();
  EXPECT_THROW(engine->LeggiTestaDocumento(p), std::exception);
}

// The options for customers and suppliers are given different values, 1 and 2, so the result tells
// which of them was read for a document type.
TEST_P(TotalsTest, CustomerFlagsAndOptions) {
  Exec("UPDATE Clienti SET FlSoggettoRdA = 2, FlRaggFattura = 1 WHERE IdConto = 'C0001'");
  SetOption("BPRA", "01", "FlProvvRigo", "1");
  SetOption("BPRA", "01", "FlTipoCalcolo", "1");
  SetOption("BPCF", "01", "FlAssNCCli", "1");
  SetOption("BPCF", "01", "FlAssNCFor", "2");
  SetOption("SACQ", "01", "FlDateComp", "1");
  TXParam_TotaliDocs p = Read(tipodoc::kOrdineCliente, Header(tipodoc::kOrdineCliente, Usual(tipodoc::kOrdineCliente)));
  EXPECT_EQ(p.FlSoggettoRDA, 2);
  EXPECT_EQ(p.FlRaggFattura, 1);
  EXPECT_TRUE(p.FlProvvigioniRigo);
  EXPECT_EQ(p.TipoCalcoloProvv, 1);
  EXPECT_EQ(p.FlTipoRipartizione, 1);
  p = Read(tipodoc::kVenditaDettaglio, Header(tipodoc::kVenditaDettaglio, Usual(tipodoc::kVenditaDettaglio)));
  // The customer's flag is 2, as the order above shows, so 0 means that the reading does not
  // consult it for a retail sale.
  EXPECT_EQ(p.FlSoggettoRDA, 0);  // retail sales ask nobody
  p = Read(tipodoc::kFatturaFornitore, Header(tipodoc::kFatturaFornitore, Usual(tipodoc::kFatturaFornitore)));
  EXPECT_EQ(p.FlTipoRipartizione, 2);
  // The accrual-date option is on for the whole test, but it reaches the supplier invoice and not
  // the quotation request checked next.
  EXPECT_EQ(p.FlGesDateCompetenza, 1);
  p = Read(tipodoc::kOffertaFornitore, Header(tipodoc::kOffertaFornitore, Usual(tipodoc::kOffertaFornitore)));
  EXPECT_EQ(p.FlTipoRipartizione, 1);  // quotation requests take the customers' option
  EXPECT_EQ(p.FlGesDateCompetenza, 0);
}

// Supplies the database back ends as parameters; the tests of this suite run once for each of
// them.
TAVO_INSTANTIATE_BACKENDS(TotalsTest);

}  // namespace
