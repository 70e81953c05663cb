// Fee-note totals computed after the ordinary totals: fees, contribution,
// withholding and its instalments, net to pay, the alignment of taxable,
// VAT, total and instalments, and the suspended revenue of cash-basis
// accounting; in row mode (totals rows) and header-field mode.
#include "TotalsFixture.h"

#include "erp/base/SqlRowReader.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/DemoTipiRigo.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using totalstest::NN;
using totalstest::Rows;
using totalstest::TotalsTest;

// Compute() stores a document, runs the engine and returns its totals rows, keyed by record kind
// and progressive such as "TOA 1". The datasets and the parameter block stay in members
// afterwards, so a test can change an option or a field and call one engine step again on the same
// document.
class FeeNoteTest : public TotalsTest {
 protected:
  void SetUp() override {
    TotalsTest::SetUp();
    // The base set-up can leave company null. The statements below run on that connection, so the
    // set-up stops here in that case.
    if (!company) return;
    SetOption("BBAS", "01", "FlTipoSconti", "-1");
    // These options give the figures used throughout: a 4% contribution that bears VAT at code 22,
    // and a 20% withholding that leaves the contribution out. Fees of 1000 give 40 of
    // contribution, VAT of 228.80 on 1040, a total of 1268.80, a withholding of 200 and 1068.80 to
    // pay. A test that changes one of them must put it back before relying on these numbers again.
    for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{{"FlParcellazione", "1"},
                                                                               {"FlCassaPrevidenza", "1"},
                                                                               {"PercAssogCassaPrevidenza", "100"},
                                                                               {"AliquotaCassaPrevidenza", "4"},
                                                                               {"FlCPSoggettaIVA", "1"},
                                                                               {"IdIva", "22"},
                                                                               {"FlRA", "1"},
                                                                               {"PercAssogRA", "100"},
                                                                               {"AliquotaRA", "20"},
                                                                               {"FlCPSoggettaRA", "0"}})
      SetOption("SPAR", "01", k, v);
    // The class picks the amount of the "TOA" row that a product adds to: 0 the first, 1 the
    // second, 2 the third. Of the three types, ON alone is subject to contribution and
    // withholding, so expenses and advances can be added without moving the 40 of contribution.
    Exec(
        "INSERT INTO PATipiPrestazioni (IdTipoPrestazione, DsTipoPrestazione, FlClasse, FlSoggettoRA, FlSoggettoCP) "
        "VALUES ('ON', 'Onorari', 0, 1, 1), ('SP', 'Spese', 1, 0, 0), ('AN', 'Anticipazioni', 2, 0, 0)");
    // There is one product for each service type, plus NOTP, which has none and serves the error
    // case. The name :p appears twice in the statement, so the product code is also its
    // description.
    for (const auto& [p, t] :
         std::vector<std::pair<const char*, const char*>>{{"ONO", "ON"}, {"SPE", "SP"}, {"ANT", "AN"}, {"NOTP", ""}})
      company->ExecSQL("INSERT INTO Articoli (IdProdotto, DsProdotto, IdTipoPrestazione) VALUES (:p, :p, :t)",
                       {{"p", p}, {"t", QString(t)}});
    // Two different codes at rate zero let a document reach three VAT codes while having a single
    // rate other than zero. The limit on codes is thus tested apart from the limit on rates.
    Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota) VALUES ('E0', 'Esente', 0)");
    Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota) VALUES ('E1', 'Esente bis', 0)");
    Exec("UPDATE Clienti SET FlSoggettoRdA = 1, FlNoAddCassaPrev = 0 WHERE IdConto = 'C0001'");
    // With VAT treatment 1 the whole VAT falls on the first instalment. For 1040 of taxable and
    // 228.80 of VAT the second and third are 346.67, and the first is the remaining 346.66 plus
    // 228.80, which makes 575.46.
    Exec(
        "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, Periodicita, Giorni1Scadenza, "
        "FlTrattamIva) VALUES ('P3', 'Tre rate', 'RD', 3, 30, 30, 1)");
  }

  // The datasets go before the company connection they run on.
  void TearDown() override {
    rows.reset();
    totals.reset();
    query.reset();
    TotalsTest::TearDown();
  }

  // Quantity is 1 and there is no discount, so price, gross, net and countervalue are the same
  // figure. A row with another quantity or a discount would need these amounts worked out one by
  // one, since they are stored as given.
  static QVariantMap Row(const char* prodotto, double a, const char* iva = "22") {
    return {{"TipoRigo", tipirigodemo::kProdotto},
            {"IdProdotto", prodotto},
            {"IdIva", iva},
            {"IdConto", "R"},
            {"Quantita", 1},
            {"Prezzo", a},
            {"ImportoNetto", a},
            {"ImportoLordo", a},
            {"ImportoNN", a},
            {"ControvaloreNN", a}};
  }

  // Tests fill this by position: type, header fields, rows, mode. A new member must therefore go
  // at the end, or the existing braces would fill the wrong fields.
  struct Doc {
    int tipo = 101;
    QVariantMap head;
    QList<QVariantMap> rows;
    bool rowMode = true;
  };

  // Stores the document afresh and computes it; row mode answers its totals rows.
  Rows Compute(const Doc& d) {
    // Table and key names come from the descriptor of the document type, which lets the same
    // helper store fee notes (101), customer invoices (1) and delivery notes (0).
    const TTipoDocTotali* t = TrovaTipoDocTotali(d.tipo);
    const QString kt = QLatin1String(t->ChiaveTesta);
    // The document has key 1 in each run, so what the previous run left in the three tables must
    // go first. Old totals rows would otherwise satisfy, or spoil, the checks on which rows exist.
    for (const char* table : {t->TabellaRighe, t->TabellaTeste, t->TabellaTotali})
      company->ExecSQL(QString("DELETE FROM %1 WHERE %2 = 1").arg(table, kt));
    // P3 is the default payment. The loop copies the caller's header fields over it, so a test
    // that names its own IdPagamento replaces it.
    QVariantMap head{{"IdPagamento", "P3"}};
    for (auto it = d.head.cbegin(); it != d.head.cend(); ++it) head[it.key()] = it.value();
    header = Header(d.tipo, Usual(d.tipo, head));
    int k = 0;
    for (QVariantMap r : d.rows) {
      r[kt] = 1;
      r[t->ChiaveRighe] = ++k;
      r["NumOrdine"] = k * 1024;
      // Fee-note rows also carry an ordered quantity. It is set equal to the quantity, so the
      // result is the same whichever of the two the engine multiplies by.
      if (d.tipo == 101) r["QuantitaOrd"] = r["Quantita"];
      // Column names and placeholders are built in one pass over the same map, so the two lists
      // keep the same order and the names match the bindings passed to ExecSQL. A row can then
      // carry whatever columns a test gives it.
      QStringList c, s;
      for (auto it = r.cbegin(); it != r.cend(); ++it) {
        c << it.key();
        s << ":" + it.key();
      }
      company->ExecSQL(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(t->TabellaRighe, c.join(", "), s.join(", ")), r);
    }
    // The datasets are made anew for each run, and the rows are handed over without being opened
    // here.
    rows = std::make_unique<TXSQLDataSet>();
    rows->SetSQLConnection(company.get());
    rows->SetCommandText(QString("SELECT * FROM %1 WHERE %2 = 1 ORDER BY %3").arg(t->TabellaRighe, kt, t->ChiaveRighe));
    totals = std::make_unique<TXClientTable>();
    totals->SetDBConnection(company.get());
    totals->SetXTableName(t->TabellaTotali);
    // The condition for the empty table asks for key -1, which no document here has, as they are
    // stored under key 1.
    totals->SetXWhereVuoto(kt + " = -1");
    query = std::make_unique<TXQuery>();
    query->SetDatabase(company.get());
    // A fresh parameter block drops what an earlier run or test step left in it, such as a
    // contribution value, variable schedules or instalments, which would change the next result.
    param = TXParam_TotaliDocs{};
    param.FlTipoDocumento = d.tipo;
    param.DST = header;
    param.DSR = rows.get();
    param.TipoOperazione = 1;
    // The mode follows from which dataset is passed. With DSTotali the results go to totals rows,
    // with QAppo as work query; with DSTotDoc they go to fields of the summary. The other pointer
    // stays at the default of the fresh block.
    if (d.rowMode) {
      param.DSTotali = totals.get();
      param.QAppo = query.get();
    } else {
      MakeSummary();
      param.DSTotDoc = &summary;
    }
    // Messages of earlier runs are dropped, so that Shown() answers for this computation alone.
    presenter->Clear();
    engine->CalcolaTotali(param, false);
    return Read(t->TabellaTotali);
  }

  Rows Read(const QString& table) { return StoredRows(table); }
  // The blank after the kind is part of the prefix, so a longer kind beginning with the same
  // letters is not taken.
  QStringList Keys(const Rows& r, const QString& kind) {
    QStringList k;
    for (const auto& [key, row] : r)
      if (key.startsWith(kind + " ")) k << key;
    return k;
  }

  // The header-totals dataset of an editor: the summary, the fee-note fields
  // and the schedule.
  void MakeSummary() {
    // One test calls this several times on the same summary. The dataset must be closed and its
    // definitions cleared first, or the fields would be defined twice.
    summary.Close();
    summary.FieldDefs().Clear();
    for (const char* f :
         {"TotMerceLordo", "TotMerceNetto1", "TotMerceNetto2", "TotMerceNetto3", "TotDocumento",  "TotImponibile",
          "CvlDocumento",  "CvlImponibile",  "CVLIva",         "TotSconto",      "TotIva",        "TotProdotti",
          "TotRicavi",     "Bollo",          "Onorari",        "Spese",          "Anticipazioni", "CP",
          "TotRA",         "NettoPagare"})
      summary.FieldDefs().Add(f, ftFloat);
    for (const char* f : {"DsCP", "DsRA", "DsIVA"}) summary.FieldDefs().Add(f, ftWideString, 80);
    summary.FieldDefs().Add("Scadenzario", ftWideMemo);
    for (int n = 1; n <= 10; ++n) {
      summary.FieldDefs().Add("IdIva" + NN(n), ftWideString, 4);
      summary.FieldDefs().Add("Imponibile" + NN(n), ftFloat);
      summary.FieldDefs().Add("Iva" + NN(n), ftFloat);
    }
    // Twelve instalment fields are defined here. A schedule may be longer, and then the later
    // instalments have to be read from the engine or from the parameter block.
    for (int n = 1; n <= 12; ++n) summary.FieldDefs().Add("Rata" + NN(n), ftFloat);
    summary.CreateDataSet();
    // The new record is left unposted, so there is a current record whose fields the engine can
    // write.
    summary.Append();
  }
  double Field(const char* f) { return double(summary.FieldByName(f)->AsFloat()); }

  TDataSet* header = nullptr;
  std::unique_ptr<TXSQLDataSet> rows;
  std::unique_ptr<TXClientTable> totals;
  std::unique_ptr<TXQuery> query;
  TXCustomClientDataSet summary;
  // Kept as a member because tests go on using it after Compute(), both to read the instalments
  // that came back and to run single steps. It holds plain pointers to the datasets, so it must
  // not be used once these are released.
  TXParam_TotaliDocs param;
};

// The full chain in row mode. The withholding of 200 over three instalments gives 66.67 for the
// second and third, and the first takes what is left, 66.66, so that the sum stays exact. The
// "SCD" instalments add up to the document total of 1268.80, not to the 1068.80 to pay.
TEST_P(FeeNoteTest, ProFormaFeeNoteInRowMode) {
  Rows r = Compute({101, {}, {Row("ONO", 1000)}});
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  EXPECT_AMOUNTS(r["TOA 1"], 1000, 0, 0);
  EXPECT_AMOUNTS(r["TCP 1"], 40, 0, 0);
  EXPECT_AMOUNTS(r["TII 1"], 1040, 228.80, 0);
  EXPECT_EQ(r["IVA 1"].codice, "22");
  EXPECT_AMOUNTS(r["IVA 1"], 1040, 228.80, 0);
  EXPECT_NEAR(r["IVA 1"].c2, 228.80, 1e-9);
  EXPECT_AMOUNTS(r["TDC 1"], 1268.80, 0, 0);
  EXPECT_NEAR(r["TDC 1"].c1, 1268.80, 1e-9);
  EXPECT_AMOUNTS(r["TRA 1"], 1000, 200, 0);
  EXPECT_AMOUNTS(r["SCN 1"], 66.66, 0, 0);
  EXPECT_AMOUNTS(r["SCN 2"], 66.67, 0, 0);
  EXPECT_AMOUNTS(r["SCN 3"], 66.67, 0, 0);
  EXPECT_NEAR(r["SCN 1"].c1, 66.66, 1e-9);
  EXPECT_EQ(r["SCN 3"].numRata, 3);
  EXPECT_AMOUNTS(r["TNP 1"], 1068.80, 0, 0);
  EXPECT_AMOUNTS(r["SCD 1"], 575.46, 0, 575.46);
  EXPECT_AMOUNTS(r["SCD 2"], 346.67, 0, 346.67);
  EXPECT_AMOUNTS(r["SCD 3"], 346.67, 0, 346.67);
  EXPECT_NEAR(r["SCD 1"].c3, 575.46, 1e-9);
  EXPECT_EQ(r.count("PNS 1"), 0u);

  // The contribution not subject to VAT.
  SetOption("SPAR", "01", "FlCPSoggettaIVA", "0");
  r = Compute({101, {}, {Row("ONO", 1000)}});
  // The 40 of contribution still counts in the taxable of the "TII" row, but VAT is worked out on
  // the fees alone: 1000 at 22% is 220, not 228.80. The total is 1040 + 220 = 1260, and 1060 is
  // left to pay after the 200 withheld.
  EXPECT_AMOUNTS(r["TII 1"], 1040, 220, 0);
  EXPECT_AMOUNTS(r["IVA 1"], 1000, 220, 0);
  EXPECT_AMOUNTS(r["TDC 1"], 1260, 0, 0);
  EXPECT_AMOUNTS(r["TNP 1"], 1060, 0, 0);

  // A 30/70 payment: the instalments follow it.
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, Periodicita, Giorni1Scadenza, "
      "FlTrattamIva) VALUES ('P37', 'Trenta settanta', 'RD', 2, 30, 30, 0)");
  Exec(
      "INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza, IdTipoMovimento, Percentuale) VALUES "
      "('P37', 1, 30, 'RD', 30), ('P37', 2, 60, 'RD', 70)");
  // The percentages apply to the document total and to the withholding alike: 30% of 1260 is 378
  // and 30% of 200 is 60, the rest being 882 and 140. With two instalments there must be no third
  // "SCN" row.
  r = Compute({101, {{"IdPagamento", "P37"}}, {Row("ONO", 1000)}});
  EXPECT_AMOUNTS(r["SCD 1"], 378, 0, 378);
  EXPECT_AMOUNTS(r["SCD 2"], 882, 0, 882);
  EXPECT_AMOUNTS(r["SCN 1"], 60, 0, 0);
  EXPECT_AMOUNTS(r["SCN 2"], 140, 0, 0);
  EXPECT_EQ(r.count("SCN 3"), 0u);
}

TEST_P(FeeNoteTest, FeesContributionAndWithholdingCases) {
  // Fees, expenses and advances.
  Rows r = Compute({101, {}, {Row("ONO", 1000), Row("SPE", 50), Row("ANT", 20)}});
  // The contribution stays at 40, that is 4% of the 1000 of fees, although the document is worth
  // 1070.
  EXPECT_AMOUNTS(r["TOA 1"], 1000, 50, 20);
  EXPECT_AMOUNTS(r["TCP 1"], 40, 0, 0);

  // A product without service type stops at the fees.
  r = Compute({101, {}, {Row("ONO", 1000), Row("NOTP", 10)}});
  EXPECT_EQ(Shown(), QStringList({totalsmsg::PrestazioneNonValida("NOTP"), totalsmsg::kTotaliNonAllineati}));
  EXPECT_EQ(r.count("TOA 1"), 0u);
  EXPECT_EQ(r.count("TCP 1"), 0u);

  // A customer not charged the contribution.
  Exec("UPDATE Clienti SET FlNoAddCassaPrev = 1 WHERE IdConto = 'C0001'");
  r = Compute({101, {}, {Row("ONO", 1000)}});
  EXPECT_AMOUNTS(r["TCP 1"], 0, 0, 0);
  EXPECT_AMOUNTS(r["TII 1"], 1000, 220, 0);
  EXPECT_AMOUNTS(r["TDC 1"], 1220, 0, 0);
  Exec("UPDATE Clienti SET FlNoAddCassaPrev = 0 WHERE IdConto = 'C0001'");

  // The contribution subject to withholding.
  SetOption("SPAR", "01", "FlCPSoggettaRA", "1");
  r = Compute({101, {}, {Row("ONO", 1000)}});
  // The contribution joins the base of the withholding: 1000 + 40 = 1040, and 20% of it is 208.
  EXPECT_AMOUNTS(r["TRA 1"], 1040, 208, 0);
  SetOption("SPAR", "01", "FlCPSoggettaRA", "0");

  // A customer that does not withhold: zeros.
  Exec("UPDATE Clienti SET FlSoggettoRdA = 0 WHERE IdConto = 'C0001'");
  r = Compute({101, {}, {Row("ONO", 1000)}});
  EXPECT_AMOUNTS(r["TRA 1"], 0, 0, 0);
  // The withholding rows are still written, one for each instalment, with amounts of zero. The net
  // to pay then equals the document total.
  EXPECT_EQ(Keys(r, "SCN"), QStringList({"SCN 1", "SCN 2", "SCN 3"}));
  EXPECT_AMOUNTS(r["SCN 1"], 0, 0, 0);
  EXPECT_AMOUNTS(r["TNP 1"], 1268.80, 0, 0);
  Exec("UPDATE Clienti SET FlSoggettoRdA = 1 WHERE IdConto = 'C0001'");

  // 100 of withholding over three instalments; an old fourth row goes.
  SetOption("SPAR", "01", "AliquotaRA", "10");
  // Stores a document at the new rate as the starting point. The fourth "SCN" row added next
  // stands for what a longer payment would have left, and the step that rewrites the withholding
  // must remove it.
  Compute({101, {}, {Row("ONO", 1000)}});
  company->ExecSQL(
      "INSERT INTO PAParcelleTot (KParcellaT, TipoRecord, Progressivo, Codice, Importo1) VALUES "
      "(1, 'SCN', 4, '', 9)");
  QString m;
  ASSERT_TRUE(engine->SPAR_CreaRigoTRA(m, param)) << m.toStdString();
  r = Read("PAParcelleTot");
  EXPECT_AMOUNTS(r["TRA 1"], 1000, 100, 0);
  // At 10% the rounding goes the other way: 100 / 3 is 33.33, twice that is 66.66, and the first
  // instalment takes 33.34.
  EXPECT_AMOUNTS(r["SCN 1"], 33.34, 0, 0);
  EXPECT_AMOUNTS(r["SCN 2"], 33.33, 0, 0);
  EXPECT_AMOUNTS(r["SCN 3"], 33.33, 0, 0);
  EXPECT_EQ(r.count("SCN 4"), 0u);

  // A failed "SCN" write fails the step with the write's error.
  class Refusing : public TXClientTable {
   protected:
    void DoBeforePost() override {
      // Rows of other kinds are still posted, so the "TRA" row can be written and the failure
      // comes while the withholding is being spread over the instalments.
      if (FieldByName("TipoRecord")->AsString() == "SCN") throw XException("scrittura rifiutata");
      TXClientTable::DoBeforePost();
    }
  } refusing;
  refusing.SetDBConnection(company.get());
  refusing.SetXTableName("PAParcelleTot");
  refusing.SetXWhereVuoto("KParcellaT = -1");
  param.DSTotali = &refusing;
  // The rate goes back from 10 to 20, so the amounts to write differ from the 33.34 and 33.33
  // already stored.
  SetOption("SPAR", "01", "AliquotaRA", "20");
  presenter->Clear();
  EXPECT_FALSE(engine->SPAR_CreaRigoTRA(m, param));
  EXPECT_EQ(m, engine->RifDocumento + "scrittura rifiutata");

  // A net to pay below zero is stored as 0.
  param.DSTotali = totals.get();
  param.ValoreContributo = 5000;
  ASSERT_TRUE(engine->SPAR_CreaRigoTNP(m, param)) << m.toStdString();
  EXPECT_AMOUNTS(Read("PAParcelleTot")["TNP 1"], 0, 0, 0);
  // A contribution value: no withholding.
  ASSERT_TRUE(engine->SPAR_CreaRigoTRA(m, param)) << m.toStdString();
  EXPECT_AMOUNTS(Read("PAParcelleTot")["TRA 1"], 0, 0, 0);
}

TEST_P(FeeNoteTest, VatCodesOfAFeeNote) {
  // Three codes: the check fails, the fees row is still written, nothing later.
  Rows r = Compute({101, {}, {Row("ONO", 100), Row("ONO", 100, "E0"), Row("ONO", 100, "E1")}});
  // The three codes are 22, E0 and E1. The "TOA" row shows 300 because the fees are written before
  // this check, while the contribution and the net to pay come after it and are missing.
  EXPECT_EQ(Shown(), QStringList({"Errore in <CalcolaTotaliDocs>:Documento con 3 diversi codici iva, numero massimo di "
                                  "codici iva gestiti: 2!\r\nI totali non sono stati allineati"}));
  EXPECT_AMOUNTS(r["TOA 1"], 300, 0, 0);
  EXPECT_EQ(r.count("TCP 1"), 0u);
  EXPECT_EQ(r.count("TNP 1"), 0u);

  // Two rates other than zero.
  r = Compute({101, {}, {Row("ONO", 100), Row("ONO", 100, "10")}});
  // Two codes are within the limit, but 22 and 10 are both other than zero, so there is no single
  // line on which to put the contribution.
  EXPECT_EQ(Shown(), QStringList({"Errore in <CalcolaTotaliDocs>: trovate due diverse aliquote iva: 22,00 e 10,00 "
                                  "!\r\nI totali non sono stati allineati"}));
  EXPECT_EQ(r.count("TCP 1"), 0u);

  // 22 and 0 pass: the contribution goes on the 22 line.
  r = Compute({101, {}, {Row("ONO", 1000), Row("ANT", 100, "E0")}});
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  // The fees and their contribution bear VAT, 1040 at 22% being 228.80, and the advance of 100 is
  // added at zero. The taxable is 1140 and the total 1368.80.
  EXPECT_AMOUNTS(r["TII 1"], 1140, 228.80, 0);
  EXPECT_AMOUNTS(r["TDC 1"], 1368.80, 0, 0);
  EXPECT_AMOUNTS(r["TOA 1"], 1000, 0, 100);
}

// The same steps on the customer-invoice tables, then the options that switch fee notes and cash
// basis, then a second computation on instalments entered by hand. The options set along the way
// stay in force for the blocks that follow.
TEST_P(FeeNoteTest, FinalFeeNoteCashBasisAndHandEditedInstalments) {
  // A customer invoice of fee-note kind runs every step.
  Rows r = Compute({1, {{"FlTipoDoc", 2}}, {Row("ONO", 1000)}});
  EXPECT_AMOUNTS(r["TOA 1"], 1000, 0, 0);
  EXPECT_AMOUNTS(r["TDC 1"], 1268.80, 0, 0);
  EXPECT_AMOUNTS(r["TNP 1"], 1068.80, 0, 0);
  // Without fee notes and cash basis: no fee-note row.
  SetOption("SPAR", "01", "FlParcellazione", "0");
  r = Compute({1, {{"FlTipoDoc", 2}}, {Row("ONO", 1000)}});
  EXPECT_EQ(r.count("TOA 1"), 0u);
  // The contribution is gone as well: 1000 + 220 of VAT.
  EXPECT_AMOUNTS(r["TDC 1"], 1220, 0, 0);

  // Simplified cash basis: an ordinary invoice gets only the suspended revenue.
  SetOption("BCSP", "01", "FlTipoCont", "2");
  SetOption("BCSP", "01", "FlSemplificataCassa", "1");
  SetOption("BCSP", "01", "IdRicavoSospeso", "");
  r = Compute({1, {}, {Row("ONO", 100)}});
  EXPECT_EQ(Shown(), QStringList{"Errore in <SPAR_CreaRigoPNS>: \r\nRicavo sospeso non presente nella configurazione "
                                 "moduli!"});
  EXPECT_EQ(r.count("PNS 1"), 0u);
  // The account is taken from whatever the company's accounts hold, so the test does not depend on
  // a given code. The assertion stops the test if there are none, as the next checks need an
  // existing account.
  const QString conto = company->ScalarValue("SELECT MIN(IdConto) FROM Conti").toString();
  ASSERT_FALSE(conto.isEmpty());
  SetOption("BCSP", "01", "IdRicavoSospeso", conto);
  r = Compute({1, {}, {Row("ONO", 100)}});
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  EXPECT_EQ(r["PNS 1"].codice, conto);
  EXPECT_AMOUNTS(r["PNS 1"], 100, 0, 0);
  EXPECT_EQ(r.count("TOA 1"), 0u);
  SetOption("BCSP", "01", "IdRicavoSospeso", "NOCONTO");
  r = Compute({1, {}, {Row("ONO", 100)}});
  EXPECT_EQ(Shown(), QStringList{"Errore in <SPAR_CreaRigoPNS>: \r\nRicavo sospeso <NOCONTO> inesistente!"});
  // A delivery note: nothing.
  r = Compute({0, {}, {Row("ONO", 100)}});
  EXPECT_EQ(r.count("PNS 1"), 0u);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();

  // Instalments edited by hand with variable schedules: the instalment step
  // is skipped, the first instalment's countervalues grow with the contribution.
  SetOption("BCSP", "01", "FlTipoCont", "0");
  SetOption("SPAR", "01", "FlParcellazione", "1");
  r = Compute({101, {{"FlScadVariate", 1}}, {Row("ONO", 1000)}});  // first without variable schedules
  ASSERT_NEAR(r["SCD 1"].c1, 575.46, 1e-9);
  param.FlScadenzeVariabili = true;
  // The three instalments add up to 1220.00, which is fees plus their VAT, without the 48.80 that
  // the contribution and its VAT bring to the document.
  for (int i = 0; i < 3; ++i)
    param.ElencoScadenze[size_t(i)] = TElencoScadenze{"RD", totalstest::Day(2026, 4 + i, 30), 406.67L, 0, 406.67L};
  param.ElencoScadenze[0].Rata = 406.66L;
  // Closed again so that the second computation starts from a dataset that is not open, as in
  // Compute().
  param.DSR->Close();
  presenter->Clear();
  engine->CalcolaTotali(param, false);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  r = Read("PAParcelleTot");
  EXPECT_AMOUNTS(r["TNP 1"], 1068.80, 0, 0);
  // The instalment amount stays as entered, 406.66, and the countervalue becomes 406.66 + 40 of
  // contribution = 446.66. The second instalment does not change.
  EXPECT_AMOUNTS(r["SCD 1"], 406.66, 0, 406.66);
  EXPECT_NEAR(r["SCD 1"].c1, 446.66, 1e-9);
  EXPECT_NEAR(r["SCD 1"].c3, 446.66, 1e-9);
  EXPECT_AMOUNTS(r["SCD 2"], 406.67, 0, 406.67);
}

TEST_P(FeeNoteTest, HeaderFieldModeAndTheRowAmount) {
  // The same document as in row mode, so the figures must agree with it. Here they are read from
  // the summary, and the returned rows are ignored.
  Compute({101, {}, {Row("ONO", 1000)}, false});
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  EXPECT_NEAR(Field("Onorari"), 1000, 1e-9);
  EXPECT_NEAR(Field("Spese"), 0, 1e-9);
  EXPECT_NEAR(Field("Anticipazioni"), 0, 1e-9);
  EXPECT_NEAR(Field("Bollo"), 0, 1e-9);
  EXPECT_NEAR(Field("CP"), 40, 1e-9);
  EXPECT_EQ(summary.FieldByName("DsCP")->AsString(), "Cassa previdenza 4% :");
  EXPECT_NEAR(Field("TotRA"), 200, 1e-9);
  EXPECT_EQ(summary.FieldByName("DsRA")->AsString(), "Ritenuta d'acconto del 20% su 1.000,00 :");
  EXPECT_EQ(summary.FieldByName("DsIVA")->AsString(), "Iva 22% :");
  EXPECT_NEAR(Field("TotImponibile"), 1040, 1e-9);
  EXPECT_NEAR(Field("TotIva"), 228.80, 1e-9);
  EXPECT_NEAR(Field("TotDocumento"), 1268.80, 1e-9);
  EXPECT_NEAR(Field("NettoPagare"), 1068.80, 1e-9);
  EXPECT_NEAR(Field("Rata01"), 575.46, 1e-9);
  EXPECT_NEAR(Field("Rata03"), 346.67, 1e-9);
  EXPECT_TRUE(summary.FieldByName("Rata04")->IsNull() || Field("Rata04") == 0);
  EXPECT_TRUE(summary.FieldByName("Scadenzario")->AsString().contains("Rata02=346,67"));
  // The schedule also comes back in the caller's parameter block, counted from 0: entry 0 is the
  // instalment shown in Rata01.
  EXPECT_NEAR(double(param.ElencoScadenze[0].Rata), 575.46, 1e-9);

  // Beyond twelve instalments only the engine's instalments.
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, Periodicita, Giorni1Scadenza) "
      "VALUES ('P14', 'Quattordici', 'RD', 14, 30, 30)");
  Compute({101, {{"IdPagamento", "P14"}}, {Row("ONO", 1400)}, false});
  // 1400 + 56 of contribution, 320.32 of VAT: 14 instalments of 126.88.
  EXPECT_NEAR(Field("Rata12"), 126.88, 1e-9);
  // Index 13 is the fourteenth instalment, for which the summary has no field. The total of
  // 1776.32 divides exactly by 14, so no instalment carries a rounding difference.
  EXPECT_NEAR(double(engine->CDati.VRate[13].Rata), 126.88, 1e-9);
  EXPECT_NEAR(double(param.ElencoScadenze[13].Rata), 126.88, 1e-9);

  // A foreign currency: countervalues at the header's rate.
  Compute({101, {{"IdDivisa", "USD"}, {"Cambio", 2}}, {Row("ONO", 1000)}, false});
  // The countervalue is the amount divided by the rate: 346.67 / 2 = 173.335, rounded to 173.34.
  EXPECT_NEAR(double(engine->CDati.VRate[1].Rata), 346.67, 1e-9);
  EXPECT_NEAR(double(engine->CDati.VRate[1].CVRata), 173.34, 1e-9);

  // The net amount of a row: 2 x 50 less 10 %.
  SetOption("BBAS", "01", "FlTipoSconti", "1");
  TXCustomClientDataSet riga, testa;
  for (const char* f : {"Quantita", "QuantitaOrd", "Prezzo"}) riga.FieldDefs().Add(f, ftFloat);
  for (int k = 1; k <= 5; ++k) {
    riga.FieldDefs().Add(QString("Sconto%1").arg(k), ftFloat);
    testa.FieldDefs().Add(QString("Sconto%1").arg(k), ftFloat);
  }
  testa.FieldDefs().Add("ScontoPagamento", ftFloat);
  riga.CreateDataSet();
  testa.CreateDataSet();
  riga.Append();
  riga.FieldByName("Quantita")->SetAsFloat(2);
  riga.FieldByName("QuantitaOrd")->SetAsFloat(3);
  riga.FieldByName("Prezzo")->SetAsFloat(50);
  riga.FieldByName("Sconto1")->SetAsFloat(-10);
  testa.Append();
  TXParam_TotaliDocs p;
  p.DSR = &riga;
  p.DST = &testa;
  // With 2 the amount uses Quantita, 2 x 50 less 10% = 90. With 1 it uses QuantitaOrd, 3 x 50 less
  // 10% = 135. The payment discount in the header then applies to the discounted amount: 135 less
  // 10% = 121.50.
  engine->FlTipoTotaliProForma = 2;
  presenter->Clear();
  EXPECT_NEAR(double(engine->SPAR_CalcolaImportoNN(p)), 90, 1e-9);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  engine->FlTipoTotaliProForma = 1;
  EXPECT_NEAR(double(engine->SPAR_CalcolaImportoNN(p)), 135, 1e-9);
  testa.FieldByName("ScontoPagamento")->SetAsFloat(-10);
  EXPECT_NEAR(double(engine->SPAR_CalcolaImportoNN(p)), 121.5, 1e-9);
}

// While a fee note is edited its rows live in a work database, and the engine has to take rows and
// totals from there instead of the stored document. The amounts differ between the two places, so
// each result shows where it was read.
TEST_P(FeeNoteTest, RowsOfAFeeNoteBeingEdited) {
  // The work database: a file of its own on SQLite, the scratch database on PostgreSQL.
  auto locale = std::make_unique<TXDatabase>();
  tavotest::ConfigureConnection(*locale, *db, company->TipoDataBase() == tdbSQLite ? "locale" : "ditta");
  locale->Open();
  for (const char* table : {"t_PAParcelleRighe", "t_PAParcelleTotali"}) {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + table + ".deft", ""));
    for (const QString& sql : SchemaTableDDL(def, table, locale->TipoDataBase())) locale->ExecSQL(sql);
  }
  engine->SetDatabaseLocale(locale.get());
  // The stored document, then its rows being edited: one changed, one to delete.
  Compute({101, {}, {Row("ONO", 1000)}});
  // State 1 marks the changed row of 1000 and state 3 the row of 500 to be deleted.
  for (const auto& [k, importo, stato] : std::vector<std::tuple<int, double, int>>{{1, 1000, 1}, {2, 500, 3}}) {
    QVariantMap r = Row("ONO", importo);
    r["KParcellaT"] = 1;
    r["KParcellaR"] = k;
    r["Stato"] = stato;
    QStringList c, v;
    for (auto it = r.cbegin(); it != r.cend(); ++it) {
      c << it.key();
      v << ":" + it.key();
    }
    locale->ExecSQL(QString("INSERT INTO t_PAParcelleRighe (%1) VALUES (%2)").arg(c.join(", "), v.join(", ")), r);
  }
  TXSQLDataSet locali;
  locali.SetSQLConnection(locale.get());
  locali.SetCommandText("SELECT * FROM t_PAParcelleRighe WHERE KParcellaT = 1 AND Stato < 3 ORDER BY KParcellaR");
  // The engine tells the two cases apart by the connection of the dataset: locali runs on the work
  // database, rows on the company's.
  ASSERT_TRUE(engine->DataSetLocale(&locali));
  EXPECT_FALSE(engine->DataSetLocale(rows.get()));
  param.DSR = &locali;
  QString m;
  ASSERT_TRUE(engine->SPAR_CreaRigoTOA(m, param)) << m.toStdString();
  EXPECT_AMOUNTS(Read("PAParcelleTot")["TOA 1"], 1000, 0, 0);
  // Rows of a provisional generation count whatever their state.
  locali.SetTag(2);
  ASSERT_TRUE(engine->SPAR_CreaRigoTOA(m, param)) << m.toStdString();
  EXPECT_AMOUNTS(Read("PAParcelleTot")["TOA 1"], 1500, 0, 0);

  // The VAT of a document being edited comes from its local totals.
  locale->ExecSQL(
      "INSERT INTO t_PAParcelleTotali (KParcellaT, TipoRecord, Progressivo, Codice, Importo1, Importo2) "
      "VALUES (1, 'IVA', 1, '22', 100, 22), (1, 'IVA', 2, '10', 100, 10)");
  TXQuery q;
  q.SetDatabase(locale.get());
  param.QAppo = &q;
  EXPECT_FALSE(engine->SPAR_LeggiAliquoteIva(m, param));
  EXPECT_EQ(m, "Errore in <CalcolaTotaliDocs>: trovate due diverse aliquote iva: 22,00 e 10,00 !");
  locale->ExecSQL("DELETE FROM t_PAParcelleTotali WHERE Progressivo = 2");
  ASSERT_TRUE(engine->SPAR_LeggiAliquoteIva(m, param)) << m.toStdString();
  EXPECT_EQ(engine->IdIva1, "22");
  EXPECT_NEAR(double(engine->ImponibileIva1), 100, 1e-9);
  EXPECT_NEAR(double(engine->Aliquota1), 22, 1e-9);
  // The engine is shared, while the work database ends with this test, so the engine must let go
  // of it first.
  engine->SetDatabaseLocale(nullptr);
}

// Parameterised tests run only for the values an instantiation supplies. This line makes the tests
// above run on the database back ends.
TAVO_INSTANTIATE_BACKENDS(FeeNoteTest);

}  // namespace
