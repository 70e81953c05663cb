// The computation of stored documents, with figures worked by hand: EUR at 2
// decimals, positive header discounts (FlTipoSconti -1), payment RD of one
// instalment without lines, one revenue account R.
#include "TotalsFixture.h"

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "support/CompanyDatabase.h"
#include "support/DemoTipiRigo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using totalstest::Rows;
using totalstest::TotalsTest;

// Stores small documents, runs the totals engine on them and compares the rows it writes with
// figures worked out by hand. Compute is the common path: it replaces document 1, builds the
// header, row and totals datasets, calls CalcolaTotali and reads the totals back from the
// database. Result rows are looked up by record type and progressive, such as "IVA 1". The
// datasets and the last parameters stay in the fixture, so a test can run the engine again on the
// same document. Options, VAT codes and hooks outlive a single computation, and the tests put them
// back where later cases depend on them.
class ComputeTest : public TotalsTest {
 protected:
  void SetUp() override {
    TotalsTest::SetUp();
    if (!company) return;
    SetOption("BBAS", "01", "FlTipoSconti", "-1");
  }

  // The datasets go before the company connection they run on.
  void TearDown() override {
    rows.reset();
    editable.reset();
    totals.reset();
    TotalsTest::TearDown();
  }

  // Builds a row with quantity 1, so price and all amounts equal a. An override replaces just its
  // own field and nothing is recalculated; a case that changes ImportoNN therefore has to pass
  // ControvaloreNN too.
  static QVariantMap Row(double a, QVariantMap extra = {}) {
    QVariantMap v{{"TipoRigo", tipirigodemo::kProdotto},
                  {"IdProdotto", "P1"},
                  {"IdIva", "22"},
                  {"IdConto", "R"},
                  {"Quantita", 1},
                  {"Prezzo", a},
                  {"ImportoNetto", a},
                  {"ImportoLordo", a},
                  {"ImportoNN", a},
                  {"ControvaloreNN", a}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v[it.key()] = it.value();
    return v;
  }

  // One document to compute. With edit the header is handed over as an editable table, so the
  // engine can write into it; residuo asks for what is left of an order instead of its full
  // totals.
  struct Doc {
    int tipo = 1;
    QVariantMap head;
    QList<QVariantMap> rows;
    bool edit = false;
    bool residuo = false;
  };

  // Stores the document afresh, computes it and answers its totals rows.
  Rows Compute(const Doc& d, bool* ok = nullptr) {
    // Table and key names come from the descriptor of the document type, which lets the same code
    // serve invoices, orders and retail sales. The type must be a known one, as the result is used
    // at once.
    const TTipoDocTotali* t = TrovaTipoDocTotali(d.tipo);
    const QString kt = QLatin1String(t->ChiaveTesta);
    // Only document 1 goes: other documents a test stored stay.
    for (const char* table : {t->TabellaRighe, t->TabellaTeste})
      company->ExecSQL(QString("DELETE FROM %1 WHERE %2 = 1").arg(table, kt));
    // keepTotals leaves the earlier rows in place, for cases that check what a computation must
    // not touch.
    if (!keepTotals) company->ExecSQL(QString("DELETE FROM %1 WHERE %2 = 1").arg(t->TabellaTotali, kt));
    QVariantMap head{{"IdPagamento", "RD"}};
    for (auto it = d.head.cbegin(); it != d.head.cend(); ++it) head[it.key()] = it.value();
    TDataSet* header = Header(d.tipo, Usual(d.tipo, head));
    int k = 0;
    for (QVariantMap r : d.rows) {
      r[kt] = 1;
      // Rows get the keys 1, 2, 3 in list order unless they bring their own; the counter moves on
      // just for rows without one. The dataset below sorts by this key, so list order is also
      // computing order.
      if (!r.contains(t->ChiaveRighe)) r[t->ChiaveRighe] = ++k;
      // Column names and placeholders are gathered in one pass, which keeps the two lists in step
      // whatever fields a row has.
      QStringList c, s;
      for (auto it = r.cbegin(); it != r.cend(); ++it) {
        c << it.key();
        s << ":" + it.key();
      }
      company->ExecSQL(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(t->TabellaRighe, c.join(", "), s.join(", ")), r);
    }
    // The query is prepared but not opened here. That is why tests that run the engine again first
    // close this dataset: the rows are then read afresh.
    rows = std::make_unique<TXSQLDataSet>();
    rows->SetSQLConnection(company.get());
    rows->SetCommandText(QString("SELECT * FROM %1 WHERE %2 = 1 ORDER BY %3").arg(t->TabellaRighe, kt, t->ChiaveRighe));
    // The editable table takes the place of the stored header and is already in edit state. What
    // the engine writes stays there unposted, and tests read it through the editable member.
    if (d.edit) {
      editable = std::make_unique<TXClientTable>();
      editable->SetDBConnection(company.get());
      editable->SetXTableName(t->TabellaTeste);
      EXPECT_TRUE(editable->Locate(kt, 1));
      editable->Edit();
      header = editable.get();
    }
    totals = std::make_unique<TXClientTable>();
    totals->SetDBConnection(company.get());
    totals->SetXTableName(t->TabellaTotali);
    // No document has the key -1, so the totals table starts without rows.
    totals->SetXWhereVuoto(kt + " = -1");
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = d.tipo;
    p.DST = header;
    p.DSR = rows.get();
    p.DSTotali = totals.get();
    // Messages raised while the document was being stored are dropped, so Shown() holds those of
    // the computation.
    presenter->Clear();
    // An exception leaves this function here; ok and param then keep their earlier values.
    const bool r = engine->CalcolaTotali(p, d.residuo);
    if (ok) *ok = r;
    // Kept after the call, so it includes what the engine filled in, such as FlSoggettoRDA. Its
    // dataset pointers refer to the members below and hold until the next Compute replaces them.
    param = p;
    // The rows are read from the database and not from the totals table in memory, so the test
    // covers the writing as well.
    return Read(t->TabellaTotali);
  }

  Rows Read(const QString& table) { return StoredRows(table); }

  double Value(const QString& sql) { return company->ScalarValue(sql).toDouble(); }

  std::unique_ptr<TXSQLDataSet> rows;
  std::unique_ptr<TXClientTable> editable;
  std::unique_ptr<TXClientTable> totals;
  TXParam_TotaliDocs param;
  bool keepTotals = false;
};

TEST_P(ComputeTest, WorkedCases) {
  // E8 has rate 0 and FlBollo 1 for the stamp duty case, OM22 carries FlOmaggio 2 for gifts whose
  // VAT the seller bears, and L22 has FlLiquidazione 2 for the intra-EU case.
  Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlBollo) VALUES ('E8', 'Esente art. 8', 0, 1)");
  Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlOmaggio) VALUES ('OM22', 'Omaggi IVA a carico', 22, 2)");
  Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlLiquidazione) VALUES ('L22', 'Esclusa da RC', 22, 2)");
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, Periodicita, Giorni1Scadenza, "
      "FlTrattamIva, SpeseIncasso) VALUES ('P3', 'Tre rate', 'RD', 3, 30, 30, 0, 0)");
  // PL3 asks a collection fee of 2 and has its own instalment lines: 30 and 30 percent by RB, 40
  // percent by RD.
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, Periodicita, Giorni1Scadenza, "
      "SpeseIncasso) VALUES ('PL3', 'Tre righe', 'RB', 3, 30, 30, 2)");
  Exec(
      "INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza, IdTipoMovimento, Percentuale) VALUES "
      "('PL3', 1, 30, 'RB', 30), ('PL3', 2, 30, 'RB', 30), ('PL3', 3, 30, 'RD', 40)");
  // P1 has a minimum of 100 and names P2 as its alternate, which brings a payment discount of 2
  // percent.
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, ValoreMinimo, IdPagamentoAlt) "
      "VALUES ('P1', 'Minimo 100', 'BB', 1, 100, 'P2')");
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, ScontoPagamento) VALUES "
      "('P2', 'Contanti', 'RD', 1, 2)");

  // The cases run one after another on the same database within a single test. A case that changes
  // an option or a master row has to restore it before it ends, or the figures of later cases
  // shift.
  struct Caso {
    const char* nome;
    std::function<void()> check;
  };
  const Caso casi[] = {
      {"A invoice row 100 at 22",
       [&] {
         Rows r = Compute({1, {}, {Row(100)}});
         QStringList keys;
         for (const auto& [k, v] : r) keys << k;
         // The complete list of keys is compared, so an additional record fails the case just as a
         // missing one does.
         EXPECT_EQ(keys, QStringList({"IVA 1",  "IVS 1", "PNC 1",  "SCD 1", "SCN 1", "TDC 1",  "TDN 1",
                                      "TDN 2",  "TDN 3", "TIC 1",  "TII 1", "TMF 1", "TMF 11", "TML 1",
                                      "TML 11", "TMN 1", "TMN 11", "TPA 1", "TSF 1", "TSF 11", "TVD 1"}));
         EXPECT_AMOUNTS(r["TML 1"], 100, 0, 100);
         EXPECT_AMOUNTS(r["TMF 11"], 100, 100, 100);
         EXPECT_AMOUNTS(r["TPA 1"], 100, 0, 0);
         EXPECT_AMOUNTS(r["TSF 1"], 0, 100, 0);
         EXPECT_AMOUNTS(r["TDN 1"], 0, 0, 122);
         EXPECT_AMOUNTS(r["TII 1"], 100, 22, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 122, 0, 0);
         EXPECT_EQ(r["IVA 1"].codice, "22");
         EXPECT_AMOUNTS(r["IVA 1"], 100, 22, 0);
         EXPECT_EQ(r["PNC 1"].codice, "R");
         EXPECT_AMOUNTS(r["PNC 1"], 100, 0, 0);
         EXPECT_EQ(r["SCD 1"].codice, "RD");
         // The amounts of an instalment are the sum due, the part covered by an advance and the
         // rest to pay.
         EXPECT_AMOUNTS(r["SCD 1"], 122, 0, 122);
         EXPECT_EQ(r["SCD 1"].numRata, 1);
         EXPECT_TRUE(r["SCD 1"].data.isValid());
         // In euro the first countervalue has to equal the first amount in every row written.
         for (const auto& [k, v] : r) EXPECT_EQ(v.c1, v.i1) << k.toStdString();
         EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
       }},
      {"A2 a rounding row bears no VAT",
       [&] {
         // The row of 0.05 with FlSospFattura -2 raises the taxable amount to 100.05, but the VAT
         // stays 22 percent of 100. Taxed along with the rest it would be 22.01.
         Rows r =
             Compute({1, {}, {Row(100), Row(0.05, {{"TipoRigo", tipirigodemo::kNonProdotto}, {"FlSospFattura", -2}})}});
         EXPECT_AMOUNTS(r["IVA 1"], 100.05, 22, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 122.05, 0, 0);
       }},
      {"B two header discounts",
       [&] {
         Rows r = Compute({1, {{"Sconto1", 10}, {"Sconto2", 5}}, {Row(1000)}});
         EXPECT_AMOUNTS(r["IVA 1"], 855, 188.10, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 1043.10, 0, 0);
         // TMN shows the steps: 1000 less 10 percent is 900, and 5 percent off that leaves 855.
         // Discounts apply in sequence and are not added up to 15.
         EXPECT_AMOUNTS(r["TMN 1"], 900, 855, 855);
         EXPECT_AMOUNTS(r["PNC 1"], 855, 0, 0);
       }},
      {"C realigned rows",
       [&] {
         SetOption("BBAS", "01", "FlRiallineaImporti", "1");
         // The rows carry 30 each, 90 in all, but the discount on the total gives 99.99 x 0.9 =
         // 89.99. The computation takes the difference of 0.01 from the first row.
         Rows r = Compute({1,
                           {{"Sconto1", 10}},
                           {Row(33.33, {{"ImportoNN", 30}, {"ControvaloreNN", 30}}),
                            Row(33.33, {{"ImportoNN", 30}, {"ControvaloreNN", 30}}),
                            Row(33.33, {{"ImportoNN", 30}, {"ControvaloreNN", 30}})}});
         SetOption("BBAS", "01", "FlRiallineaImporti", "0");
         EXPECT_NEAR(r["TMF 1"].i3, 89.99, 1e-9);
         EXPECT_AMOUNTS(r["IVA 1"], 89.99, 19.80, 0);
         // The stored rows themselves are rewritten, so their sum agrees with the document total.
         EXPECT_NEAR(Value("SELECT ImportoNN FROM FattureCliRighe WHERE KFattCliR = 1"), 29.99, 1e-9);
         EXPECT_NEAR(Value("SELECT SUM(ImportoNN) FROM FattureCliRighe"), 89.99, 1e-9);
       }},
      {"E sundry expenses over three codes",
       [&] {
         SetOption("SBAS", "01", "FlTipoIvaSpeseAtt", "0");
         // An expense of 10 over three equal taxable amounts makes 3.33 each with 0.01 left, which
         // goes to the first code. VAT is then worked out per code on goods plus share: 103.34 at
         // 22 percent is 22.73.
         Rows r =
             Compute({1, {{"SpeseVarie", 10}}, {Row(100), Row(100, {{"IdIva", "10"}}), Row(100, {{"IdIva", "4"}})}});
         EXPECT_NEAR(r["IVS 1"].i1, 3.34, 1e-9);
         EXPECT_NEAR(r["IVS 2"].i1, 3.33, 1e-9);
         EXPECT_NEAR(r["IVS 3"].i1, 3.33, 1e-9);
         EXPECT_AMOUNTS(r["IVA 1"], 103.34, 22.73, 0);
         EXPECT_AMOUNTS(r["IVA 2"], 103.33, 10.33, 0);
         EXPECT_AMOUNTS(r["IVA 3"], 103.33, 4.13, 0);
         EXPECT_AMOUNTS(r["TII 1"], 310, 37.19, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 347.19, 0, 0);
         EXPECT_NEAR(r["SPV 1"].i1, 10, 1e-9);
       }},
      {"F transport with its own code",
       [&] {
         SetOption("SBAS", "01", "FlTipoIvaSpeseAtt", "1");
         Exec("UPDATE CodiciIvaFissi SET IdIvaSpeseTrasporto = '22'");
         // With a VAT code of its own the transport is not spread over the goods: 20 at 22 percent
         // forms a second entry of 4.40, next to 100 at 10 percent, and the total is 134.40.
         Rows r = Compute({1, {{"SpeseTrasporto", 20}}, {Row(100, {{"IdIva", "10"}})}});
         EXPECT_EQ(r["IVA 1"].codice, "10");
         EXPECT_AMOUNTS(r["IVA 1"], 100, 10, 0);
         EXPECT_EQ(r["IVA 2"].codice, "22");
         EXPECT_AMOUNTS(r["IVA 2"], 20, 4.40, 0);
         EXPECT_NEAR(r["IVS 2"].i1, 20, 1e-9);
         EXPECT_AMOUNTS(r["TDC 1"], 134.40, 0, 0);
         Exec("UPDATE CodiciIvaFissi SET IdIvaSpeseTrasporto = '99'");
         // The rows of the computation above stay stored, so the checks after the error can tell
         // that the refused run neither deleted nor replaced them.
         keepTotals = true;
         try {
           Compute({1, {{"SpeseTrasporto", 20}}, {Row(100, {{"IdIva", "10"}})}});
           ADD_FAILURE() << "no error";
         } catch (const XException& e) {
           EXPECT_EQ(e.Message(), engine->RifDocumento + " Codice Iva spese di trasporto <99> non esistente");
         }
         keepTotals = false;
         EXPECT_EQ(Read("FattureCliTot").size(), r.size());
         EXPECT_NEAR(Read("FattureCliTot")["IVA 2"].i2, 4.40, 1e-9);
         // The fixed codes are shared, so the unknown code 99 must be gone before the next case.
         Exec("UPDATE CodiciIvaFissi SET IdIvaSpeseTrasporto = ''");
         SetOption("SBAS", "01", "FlTipoIvaSpeseAtt", "0");
       }},
      {"H collection fee per instalment",
       [&] {
         Exec("UPDATE CodiciIvaFissi SET IdIvaSpeseIncasso = ''");
         // The fee of 2 is charged for the two RB instalments and not for the RD one, which makes
         // 4. The taxable amount becomes 104, the VAT 22.88 and the total 126.88.
         Rows r = Compute({1, {{"IdPagamento", "PL3"}, {"FlSpeseIncasso", 1}}, {Row(100)}, true});
         EXPECT_AMOUNTS(r["IVA 1"], 104, 22.88, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 126.88, 0, 0);
         EXPECT_NEAR(r["SPV 1"].i1, 4, 1e-9);
         // The fee worked out is also written back to the header being edited.
         EXPECT_NEAR(double(editable->FieldByName("SpeseIncasso")->AsFloat()), 4, 1e-9);
         EXPECT_EQ(editable->Tag(), 0);
         // 30 percent of 126.88 rounds to 38.06 and 40 percent to 50.75. Together they reach
         // 126.87, and the first instalment takes the missing 0.01.
         EXPECT_NEAR(r["SCD 1"].i1, 38.07, 1e-9);
         EXPECT_NEAR(r["SCD 2"].i1, 38.06, 1e-9);
         EXPECT_NEAR(r["SCD 3"].i1, 50.75, 1e-9);
         EXPECT_EQ(r["SCD 3"].codice, "RD");
         // A fee already present in the header replaces the sum over the instalments: 3 is used in
         // place of 4.
         r = Compute({1, {{"IdPagamento", "PL3"}, {"FlSpeseIncasso", 1}, {"SpeseIncasso", 3}}, {Row(100)}});
         EXPECT_AMOUNTS(r["IVA 1"], 103, 22.66, 0);
         EXPECT_NEAR(r["SPV 1"].i1, 3, 1e-9);
         Exec("UPDATE CodiciIvaFissi SET IdIvaSpeseIncasso = 'E15'");
       }},
      {"I three instalments by VAT treatment",
       [&] {
         // One line per treatment, for 100 plus 22 of VAT. With 0 the total is divided evenly,
         // with 1 the first instalment carries all the VAT (33.34 + 22 = 55.34), and with 2 it
         // carries the VAT alone and the others share the goods. Rounding differences fall on the
         // first instalment.
         const double expected[3][3] = {{40.66, 40.67, 40.67}, {55.34, 33.33, 33.33}, {22.00, 50.00, 50.00}};
         for (int t = 0; t < 3; ++t) {
           SCOPED_TRACE(t);
           Exec(QString("UPDATE Pagamenti SET FlTrattamIva = %1 WHERE IdPagamento = 'P3'").arg(t));
           Rows r = Compute({1, {{"IdPagamento", "P3"}}, {Row(100)}});
           for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[QString("SCD %1").arg(i + 1)].i1, expected[t][i], 1e-9) << i;
           EXPECT_EQ(r.count("SCD 4"), 0u);
         }
         Exec("UPDATE Pagamenti SET FlTrattamIva = 0 WHERE IdPagamento = 'P3'");
       }},
      {"J stamp duty on exempt amounts",
       [&] {
         // The duty of 2 is added to the exempt 100 and forms its own VAT entry under E15. It is
         // part of the total and of the instalment.
         Rows r = Compute({1, {{"FlSpeseBolliEse", 1}}, {Row(100, {{"IdIva", "E8"}})}});
         EXPECT_AMOUNTS(r["TDC 1"], 102, 0, 0);
         EXPECT_AMOUNTS(r["SPE 1"], 2, 0, 0);
         EXPECT_EQ(r["IVA 1"].codice, "E8");
         EXPECT_NEAR(r["IVA 1"].i1, 100, 1e-9);
         EXPECT_EQ(r["IVA 2"].codice, "E15");
         EXPECT_NEAR(r["IVA 2"].i1, 2, 1e-9);
         EXPECT_NEAR(r["SCD 1"].i1, 102, 1e-9);
         // An exempt amount of 77.46 brings no duty, and no SPE row is written at all.
         r = Compute({1, {{"FlSpeseBolliEse", 1}}, {Row(77.46, {{"IdIva", "E8"}})}});
         EXPECT_EQ(r.count("SPE 1"), 0u);
         EXPECT_AMOUNTS(r["TDC 1"], 77.46, 0, 0);
         Exec(
             "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, "
             "FlSegno, FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (3, 'Nota di credito', "
             "0, 1, 0, -1, 0, 0, 0, 0, 1)");
         // Init is called again after the new document type is stored and before the first
         // document that needs it. Its FlSegno of -1 turns the duty into -2.
         Init();
         r = Compute({1, {{"FlSpeseBolliEse", 1}, {"IdCausale", "NCV"}}, {Row(100, {{"IdIva", "E8"}})}});
         EXPECT_NEAR(r["SPE 1"].i1, -2, 1e-9);
       }},
      {"M intra-EU supplier invoice",
       [&] {
         // The document uses FTAI, while the flag that decides its treatment is set on FAI. With 2
         // the VAT of 220 shows in TIC and in the total.
         Exec("UPDATE CausaliContab SET FlFatturaCEE = 2 WHERE IdCausale = 'FAI'");
         Rows r = Compute({11, {{"IdCausale", "FTAI"}}, {Row(1000)}});
         EXPECT_AMOUNTS(r["TIC 1"], 220, 0, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 1220, 0, 0);
         // L22 has the same rate, but its FlLiquidazione of 2 keeps the VAT out: TIC is 0 and the
         // total stays 1000.
         r = Compute({11, {{"IdCausale", "FTAI"}}, {Row(1000, {{"IdIva", "L22"}})}});
         EXPECT_AMOUNTS(r["TIC 1"], 0, 0, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 1000, 0, 0);
         // With the flag at 1 the ordinary code 22 gives no TIC amount either. This value is left
         // in place for what follows.
         Exec("UPDATE CausaliContab SET FlFatturaCEE = 1 WHERE IdCausale = 'FAI'");
         r = Compute({11, {{"IdCausale", "FTAI"}}, {Row(1000)}});
         EXPECT_AMOUNTS(r["TIC 1"], 0, 0, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 1000, 0, 0);
       }},
      {"N foreign currency countervalues",
       [&] {
         // 33.33 / 1.25 rounds to 26.66, but the taxable total of 66.66 converts to 53.33. The
         // first code takes the difference of 0.01 and becomes 26.67.
         Rows r = Compute({1, {{"IdDivisa", "USD"}, {"Cambio", 1.25}}, {Row(33.33), Row(33.33, {{"IdIva", "10"}})}});
         EXPECT_NEAR(r["IVA 1"].c1, 26.67, 1e-9);
         EXPECT_NEAR(r["IVA 1"].c2, 5.86, 1e-9);
         EXPECT_NEAR(r["IVA 2"].c1, 26.66, 1e-9);
         EXPECT_NEAR(r["IVA 2"].c2, 2.66, 1e-9);
         EXPECT_NEAR(r["TII 1"].c1, 53.33, 1e-9);
         EXPECT_NEAR(r["TII 1"].c2, 8.52, 1e-9);
         EXPECT_NEAR(r["TDC 1"].i1, 77.32, 1e-9);
         // The total's countervalue is the sum of its parts, 53.33 + 8.52 = 61.85. Converting
         // 77.32 directly would give 61.86, and taxable amount and VAT would no longer add up to
         // it.
         EXPECT_NEAR(r["TDC 1"].c1, 61.85, 1e-9);
         EXPECT_NEAR(r["SCD 1"].c1, 61.85, 1e-9);
         EXPECT_NEAR(r["PNC 1"].c1, 53.33, 1e-9);
       }},
      {"O gift VAT borne by the seller",
       [&] {
         Rows r = Compute({1, {}, {Row(100), Row(50, {{"TipoRigo", tipirigodemo::kOmaggio}, {"IdIva", "OM22"}})}});
         // The gift's VAT of 11 is held apart in the third amount, so the customer still pays 122.
         // The PNC row of -11 books it on an account of its own.
         EXPECT_AMOUNTS(r["TII 1"], 100, 22, 11);
         EXPECT_AMOUNTS(r["TDC 1"], 122, 0, 0);
         EXPECT_EQ(r["IVA 2"].codice, "OM22");
         EXPECT_AMOUNTS(r["IVA 2"], 0, 11, 50);
         EXPECT_EQ(r["PNC 2"].codice, "30020002");
         EXPECT_NEAR(r["PNC 2"].i1, -11, 1e-9);
         // The same gift under the plain code 22 has its VAT charged to the customer: 22 + 11 =
         // 33, and a total of 133.
         r = Compute({1, {}, {Row(100), Row(50, {{"TipoRigo", tipirigodemo::kOmaggio}})}});
         EXPECT_AMOUNTS(r["IVA 1"], 100, 33, 50);
         EXPECT_AMOUNTS(r["TDC 1"], 133, 0, 0);
       }},
      {"P taxable gift",
       [&] {
         Rows r = Compute({1, {}, {Row(1000), Row(100, {{"TipoRigo", tipirigodemo::kOmaggioImponibile}})}});
         // VAT is due on goods and gift, 1100 at 22 percent, but the customer pays for the goods
         // alone. Revenue is booked at 1100 and a second entry of -100 takes the gift back out.
         EXPECT_AMOUNTS(r["IVA 1"], 1000, 242, 100);
         EXPECT_AMOUNTS(r["TDC 1"], 1242, 0, 0);
         EXPECT_EQ(r["PNC 1"].codice, "R");
         EXPECT_NEAR(r["PNC 1"].i1, 1100, 1e-9);
         EXPECT_EQ(r["PNC 2"].codice, "30020001");
         EXPECT_NEAR(r["PNC 2"].i1, -100, 1e-9);
       }},
      {"R header agent",
       [&] {
         const QString conto = company->ScalarValue("SELECT IdConto FROM Agenti WHERE IdAgente = 'A1'").toString();
         QVariantMap head{{"Sconto1", 10}, {"Sconto2", 5}, {"IdAgente1", "A1"}, {"Provvigione1", 5}};
         Rows r = Compute({1, head, {Row(1000)}});
         EXPECT_EQ(r["TIP 1"].codice, conto);
         // The commission is 5 percent of 855, the amount after both header discounts, which gives
         // 42.75.
         EXPECT_AMOUNTS(r["TIP 1"], 855, 42.75, 5);
         EXPECT_EQ(r.count("PRV 2"), 0u);
         EXPECT_AMOUNTS(r["PRV 1"], 855, 42.75, 5);
         // With FlTipoProvvig 1 the commission ripens with the payment: three parts of 285 and
         // 14.25, each with the date and number of its instalment. With 0 there is a single PRV
         // row.
         Exec("UPDATE Agenti SET FlTipoProvvig = 1 WHERE IdAgente = 'A1'");
         head["IdPagamento"] = "P3";
         r = Compute({1, head, {Row(1000)}});
         for (int i = 1; i <= 3; ++i) {
           const QString k = QString("PRV %1").arg(i);
           EXPECT_AMOUNTS(r[k], 285, 14.25, 5);
           EXPECT_EQ(r[k].data, r[QString("SCD %1").arg(i)].data);
           EXPECT_EQ(r[k].numRata, i);
         }
         Exec("UPDATE Agenti SET FlTipoProvvig = 0 WHERE IdAgente = 'A1'");
       }},
      {"T order residual",
       [&] {
         // The stored total of 999 stands for an earlier full computation. The residual must go to
         // its own progressives from 101 and leave this row as it is.
         Exec(
             "INSERT INTO OrdiniCliTot (KOrdiniCliT, TipoRecord, Progressivo, Codice, Importo1) VALUES (1, 'TDC', 1, '', 999)");
         keepTotals = true;
         // Of the first row 10 were ordered and 4 shipped, so 6 at 10 remain and make 60. The
         // second is shipped in full and adds nothing. The total of 73.20 is 60 plus VAT, so the
         // transport of 5 is not in it.
         Doc d{2,
               {{"SpeseTrasporto", 5}},
               {Row(100, {{"Quantita", 10}, {"QuantitaOrd", 10}, {"Prezzo", 10}, {"FlStato", 1}, {"QuantitaSpe", 4}}),
                Row(30, {{"QuantitaOrd", 3}, {"Prezzo", 10}, {"FlStato", 2}, {"QuantitaSpe", 3}})}};
         d.residuo = true;
         Rows r = Compute(d);
         keepTotals = false;
         EXPECT_NEAR(r["TDC 101"].i1, 73.20, 1e-9);
         EXPECT_EQ(r["IVD 101"].codice, "22");
         EXPECT_AMOUNTS(r["IVD 101"], 60, 13.20, 0);
         EXPECT_NEAR(r["TDC 1"].i1, 999, 1e-9);
         EXPECT_EQ(r.count("TII 1"), 0u);
       }},
      {"U renovation VAT",
       [&] {
         SetOption("BBAS", "00", "FlGesIvaRistrutturazioni", "1");
         Exec("UPDATE CausaliFattCli SET FlIvaManodopera = 1 WHERE IdCausale = 'FTV'");
         // The reduced rate covers the labour of 100 and as much again of the rest: 200 at 10
         // percent, with the other 300 at 22. The total is 500 + 66 + 20 = 586.
         Rows r = Compute({1, {{"IdCausale", "FTV"}, {"TotaleManodopera", 100}}, {Row(500)}});
         EXPECT_EQ(r["IVA 1"].codice, "22");
         EXPECT_AMOUNTS(r["IVA 1"], 300, 66, 0);
         EXPECT_EQ(r["IVA 2"].codice, "10");
         EXPECT_AMOUNTS(r["IVA 2"], 200, 20, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 586, 0, 0);
         // The whole row is labour: the entry of 22 stays empty.
         r = Compute({1, {{"IdCausale", "FTV"}, {"TotaleManodopera", 100}}, {Row(150)}});
         // Twice the labour would be 200, more than the row of 150, so the share is capped at the
         // row. The entry of 22 is still written, with zeros.
         EXPECT_AMOUNTS(r["IVA 1"], 0, 0, 0);
         EXPECT_EQ(r["IVA 2"].codice, "10");
         EXPECT_AMOUNTS(r["IVA 2"], 150, 15, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 165, 0, 0);
         Exec("UPDATE CausaliFattCli SET FlIvaManodopera = 0 WHERE IdCausale = 'FTV'");
         SetOption("BBAS", "00", "FlGesIvaRistrutturazioni", "0");
       }},
      {"V WEEE row outside the header discounts",
       [&] {
         SetOption("BBAS", "08", "TipoRigoRAE", "12");
         // The option names the row type that the second row carries. Its 10 is added after the
         // discount: 900 + 10 = 910, where discounting it too would give 909.
         Rows r = Compute({1, {{"Sconto1", 10}}, {Row(1000), Row(10, {{"TipoRigo", tipirigodemo::kNonProdotto}})}});
         EXPECT_AMOUNTS(r["IVA 1"], 910, 200.20, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 1110.20, 0, 0);
         // The first amount is the whole, the second the WEEE part and the third the other goods.
         EXPECT_AMOUNTS(r["TML 1"], 1010, 10, 1000);
         SetOption("BBAS", "08", "TipoRigoRAE", "0");
       }},
      {"W alternate payment",
       [&] {
         // 40 lies below the minimum of 100, so the alternate P2 is put into the header together
         // with its discount: 40 less 2 percent is 39.20, and VAT of 8.62 makes 47.82.
         Rows r = Compute({1, {{"IdPagamento", "P1"}}, {Row(40)}, true});
         EXPECT_EQ(editable->FieldByName("IdPagamento")->AsString(), "P2");
         EXPECT_NEAR(double(editable->FieldByName("ScontoPagamento")->AsFloat()), 2, 1e-9);
         EXPECT_AMOUNTS(r["IVA 1"], 39.20, 8.62, 0);
         EXPECT_AMOUNTS(r["TDC 1"], 47.82, 0, 0);
         // Without an editable header the payment is not exchanged, and the total is the
         // undiscounted 48.80.
         r = Compute({1, {{"IdPagamento", "P1"}}, {Row(40)}});
         EXPECT_AMOUNTS(r["TDC 1"], 48.80, 0, 0);
       }},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    c.check();
  }
}

// The electronic invoice's VAT summary, made as the add-on makes its tables.
TEST_P(ComputeTest, ElectronicInvoiceSummaryPerRate) {
  // The two configuration tables and the version row have to be in place before
  // ParametriConfigAuto is initialised below, because the version is picked up there.
  Exec("CREATE TABLE FEConfigurazione (Id integer)");
  Exec("CREATE TABLE FEVersione (VersionePGM integer)");
  Exec("INSERT INTO FEVersione (VersionePGM) VALUES (141)");
  for (const char* table : {"FELFattureTeste", "FELFattRiepilogoIva"}) {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + table + ".deft", ""));
    // The statements are generated from the dictionary definition for the kind of database under
    // test, so the same test serves the different backends.
    for (const QString& sql : SchemaTableDDL(def, table, company->TipoDataBase())) Exec(sql);
  }
  Module().ParametriConfigAuto()->Init();
  ASSERT_EQ(Module().ParametriConfigAuto()->BoxFattureVersione(), 141);
  // A second code at the same rate: the electronic summary has one line per rate, so here a single
  // line covers two codes of the document.
  Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota) VALUES ('22B', 'Altra 22', 22)");
  // Ties electronic invoice 7 to document 1, the one Compute stores.
  Exec("INSERT INTO FELFattureTeste (KFatturaT, KFattCliT) VALUES (7, 1)");
  // Leaves exactly one summary line, for rate 22, with the given VAT.
  auto summary = [&](double imposta) {
    Exec("DELETE FROM FELFattRiepilogoIva");
    company->ExecSQL(
        "INSERT INTO FELFattRiepilogoIva (KFatturaT, NumRiepilogo, AliquotaIva, Arrotondamento, "
        "Imponibile, Imposta) VALUES (7, 1, 22, 0, 0, :i)",
        {{"i", imposta}});
  };
  struct Caso {
    QList<QVariantMap> rows;
    double imposta;
    double iva1, iva2;
  };
  // The VAT computed for 100 is 22.00. A summary of 22.40 is close enough to be taken over, while
  // 23.00, a full 1.00 away, is ignored. With two codes the computed 0.50 + 0.30 equals 0.80; at
  // 0.90 the missing 0.10 goes to the first code.
  const Caso casi[] = {
      {{Row(100)}, 22.40, 22.40, 0},
      {{Row(100)}, 23.00, 22.00, 0},
      {{Row(2.27), Row(1.36, {{"IdIva", "22B"}})}, 0.80, 0.50, 0.30},
      {{Row(2.27), Row(1.36, {{"IdIva", "22B"}})}, 0.90, 0.60, 0.30},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.imposta);
    summary(c.imposta);
    Rows r = Compute({1, {}, c.rows});
    EXPECT_NEAR(r["IVA 1"].i2, c.iva1, 1e-9);
    if (c.rows.size() > 1) {
      EXPECT_NEAR(r["IVA 2"].i2, c.iva2, 1e-9);
    }
  }
}

TEST_P(ComputeTest, FailuresAndEdges) {
  // A missing payment: one RD instalment and a warning.
  Rows r = Compute({1, {{"IdPagamento", "XX"}}, {Row(100)}});
  EXPECT_TRUE(Shown().contains(engine->RifDocumento + totalsmsg::ErroreLetturaPagamento("XX")))
      << Shown().join(" | ").toStdString();
  // The document is still computed: the unknown payment is replaced by a single RD instalment over
  // the whole 122.
  EXPECT_EQ(r["SCD 1"].codice, "RD");
  EXPECT_NEAR(r["SCD 1"].i1, 122, 1e-9);
  EXPECT_EQ(r.count("SCD 2"), 0u);

  // 51 VAT codes: false, nothing written.
  QList<QVariantMap> many;
  // 51 different codes in one document are more than the engine takes. It answers false here
  // instead of throwing, and r is empty because Compute had removed the earlier totals.
  for (int i = 1; i <= 51; ++i) {
    Exec(QString("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota) VALUES ('X%1', 'Prova', 1)").arg(i));
    many << Row(1, {{"IdIva", QString("X%1").arg(i)}});
  }
  bool ok = true;
  r = Compute({1, {}, many}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(r.empty());

  // The summary of a dataset without TotRigheRAE: none of the later fields, no error.
  Compute({1, {{"SpeseTrasporto", 7}}, {Row(-100)}});
  TXClientDataSet s;
  s.SetDBConnection(company.get());
  // The order of the fields matters here: SpeseTrasporto is left at its stored value, like the
  // other fields that follow TotRigheRAE in a full header.
  QStringList campi{"KFattCliT",    "TotMerceLordo", "TotMerceNetto1", "TotMerceNetto2", "TotMerceNetto3",
                    "TotDocumento", "TotImponibile", "CvlDocumento",   "CvlImponibile",  "CVLIva",
                    "TotSconto",    "TotIva",        "TotProdotti",    "TotRicavi",      "Bollo",
                    "NettoPagare",  "SpeseTrasporto"};
  for (int i = 1; i <= 10; ++i)
    campi << QString("IdIva%1").arg(i, 2, 10, QChar('0')) << QString("Imponibile%1").arg(i, 2, 10, QChar('0'))
          << QString("Iva%1").arg(i, 2, 10, QChar('0'));
  s.SetCommandText("SELECT " + campi.join(", ") + " FROM FattureCliTeste");
  s.Open();
  // The controls are switched off beforehand to check that the engine leaves them switched on.
  s.DisableControls();
  // The engine runs again on the same document, this time with no totals table and with the
  // dataset s as the target of the summary.
  TXParam_TotaliDocs p = param;
  p.DSTotali = nullptr;
  p.DSTotDoc = &s;
  // Closing the dataset makes the engine read the rows again from the start.
  p.DSR->Close();
  ASSERT_TRUE(engine->CalcolaTotali(p, false));
  EXPECT_FALSE(s.ControlsDisabled());
  // -100 plus transport 7 gives -93, with VAT of -20.46, and so -113.46. The net to pay is still 0
  // and not negative.
  EXPECT_NEAR(double(s.FieldByName("TotDocumento")->AsFloat()), -113.46, 1e-9);
  EXPECT_EQ(s.FieldByName("IdIva01")->AsString(), "22");
  EXPECT_NEAR(double(s.FieldByName("Imponibile01")->AsFloat()), -93, 1e-9);
  EXPECT_EQ(s.FieldByName("IdIva02")->AsString(), "");
  EXPECT_NEAR(double(s.FieldByName("NettoPagare")->AsFloat()), 0, 1e-9);
  EXPECT_NEAR(double(s.FieldByName("SpeseTrasporto")->AsFloat()), 7, 1e-9);  // a later field: not written
}

TEST_P(ComputeTest, EntryAnswersTheResultAndTheFullSummary) {
  // A refused totals row: the entry answers false, so the caller rolls back.
  Compute({1, {}, {Row(100)}});
  class Refusing : public TXClientTable {
   protected:
    // Throws before the first totals row is posted, so the failure happens in the middle of the
    // writing and not while computing.
    void DoBeforePost() override { throw XException("scrittura rifiutata"); }
  } refusing;
  refusing.SetDBConnection(company.get());
  refusing.SetXTableName("FattureCliTot");
  refusing.SetXWhereVuoto("KFattCliT = -1");
  Exec("DELETE FROM FattureCliTot");
  TXParam_TotaliDocs p = param;
  p.DSTotali = &refusing;
  p.DSR->Close();
  // CalcolaTotaliDocs turns the exception into false. A caller that needs to roll back must test
  // this value, as nothing is thrown.
  EXPECT_FALSE(CalcolaTotaliDocs(p, false));

  // A whole header as summary: the fields after TotRigheRAE are written too.
  Compute({1, {{"SpeseTrasporto", 7}, {"FlSpeseBolliEse", 1}}, {Row(100, {{"IdIva", "N41"}})}});
  TXClientTable testa;
  testa.SetDBConnection(company.get());
  testa.SetXTableName("FattureCliTeste");
  ASSERT_TRUE(testa.Locate("KFattCliT", 1));
  p = param;
  p.DSTotali = nullptr;
  p.DSTotDoc = &testa;
  p.DSR->Close();
  ASSERT_TRUE(CalcolaTotaliDocs(p, false));
  // The engine puts the header into edit state and fills it but does not post it; the caller
  // decides when to save, as done below.
  EXPECT_EQ(testa.State(), dsEdit);
  // 100 of goods, 7 of transport and 2 of stamp duty, with no VAT on N41.
  EXPECT_NEAR(double(testa.FieldByName("TotDocumento")->AsFloat()), 109, 1e-9);
  EXPECT_NEAR(double(testa.FieldByName("SpeseTrasporto")->AsFloat()), 7, 1e-9);
  EXPECT_NEAR(double(testa.FieldByName("SpeseEsenti")->AsFloat()), 2, 1e-9);
  EXPECT_NEAR(double(testa.FieldByName("Bollo")->AsFloat()), 2, 1e-9);
  EXPECT_NEAR(double(testa.FieldByName("TotMerceNetto3")->AsFloat()), 100, 1e-9);
  testa.Post();
  EXPECT_NEAR(Value("SELECT TotDocumento FROM FattureCliTeste WHERE KFattCliT = 1"), 109, 1e-9);
}

TEST_P(ComputeTest, AdvanceSpreadOverTheInstalmentsInBothModes) {
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, Periodicita, Giorni1Scadenza) "
      "VALUES ('P3', 'Tre rate', 'RD', 3, 30, 30)");
  struct Caso {
    const char* ripartizione;
    double a1, a2, a3;
  };
  // The advance of 50 is smaller than the total of 122. Mode 0 spreads it evenly over the three
  // instalments, with the rounding on the first. Mode 2 uses it up in order of instalment: 40.66
  // settles the first, the remaining 9.34 goes to the second and the third gets nothing.
  for (const Caso& c : {Caso{"0", 16.66, 16.67, 16.67}, Caso{"2", 40.66, 9.34, 0}}) {
    SCOPED_TRACE(c.ripartizione);
    SetOption("BPCF", "01", "FlAssNCCli", c.ripartizione);
    Rows r = Compute({1, {{"IdPagamento", "P3"}, {"Acconto", 50}}, {Row(100)}});
    // The third amount is what is still to pay: 40.66 - 16.66 = 24.00 in mode 0, and 0 in mode 2.
    EXPECT_AMOUNTS(r["SCD 1"], 40.66, c.a1, 40.66 - c.a1);
    EXPECT_NEAR(r["SCD 2"].i2, c.a2, 1e-9);
    EXPECT_NEAR(r["SCD 3"].i2, c.a3, 1e-9);
    EXPECT_AMOUNTS(r["TAA 1"], 50, 0, 0);
  }
}

// VAT-inclusive documents: the VAT comes out of rows, gifts and expenses.
TEST_P(ComputeTest, VatInclusiveDocuments) {
  // The flag sits on the causale, so documents with FTV hold VAT-inclusive amounts until it is
  // cleared at the end of the test.
  Exec("UPDATE CausaliFattCli SET FlScorporo = 1 WHERE IdCausale = 'FTV'");
  Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, AliqVentilaz) VALUES ('V22', 'Ventilata', 22, 10)");
  const QVariantMap head{{"IdCausale", "FTV"}};
  {
    SCOPED_TRACE("G three rows of 10.00");
    Rows r = Compute({1, head, {Row(10), Row(10), Row(10)}});
    EXPECT_EQ(r["IVA 1"].codice, "22");
    // The VAT is taken out of the sum and not row by row: 30 / 1.22 is 24.59, whereas three times
    // 8.20 would make 24.60 and miss the total of 30.
    EXPECT_AMOUNTS(r["IVA 1"], 24.59, 5.41, 0);
    EXPECT_NEAR(r["TDC 1"].i1, 30, 1e-9);
    EXPECT_NEAR(r["PNC 1"].i1, 24.59, 1e-9);
  }
  {
    SCOPED_TRACE("ventilation rate for goods, plain rate for the gift");
    Rows r = Compute(
        {1,
         head,
         {Row(110, {{"IdIva", "V22"}}), Row(122, {{"TipoRigo", tipirigodemo::kOmaggioImponibile}, {"IdIva", "V22"}})}});
    EXPECT_EQ(r["IVA 1"].codice, "V22");
    // Goods use the ventilation rate: 110 / 1.10 is 100, with 10 of VAT. The gift uses the plain
    // rate: 122 / 1.22 is 100, with 22. Under one code this makes VAT of 32, and the gift's 100
    // stands in the third amount.
    EXPECT_AMOUNTS(r["IVA 1"], 100, 32, 100);
  }
  {
    SCOPED_TRACE("header expenses without a code: their net share");
    Rows r = Compute({1, {{"IdCausale", "FTV"}, {"SpeseTrasporto", 12.20}}, {Row(122)}});
    EXPECT_AMOUNTS(r["IVA 1"], 110, 24.20, 0);
    EXPECT_NEAR(r["TDC 1"].i1, 134.20, 1e-9);
    // The engine's own fields hold the expense net of VAT, 12.20 / 1.22 = 10, although the header
    // gave it gross. Code that reads CDati after a computation has to count on this.
    EXPECT_NEAR(engine->CDati.SpeseTrasporto, 10, 1e-9);
    EXPECT_NEAR(engine->CDati.TotaleSpese, 10, 1e-9);
    long double ricavi = 0;
    // MaxRicavi is used as the number of revenue entries to add up, so the loop stops there and
    // not at the size of the array.
    for (int i = 0; i < engine->CDati.MaxRicavi; ++i) ricavi += engine->CDati.VRicavi[size_t(i)].Importo;
    // Revenue plus the net expenses make the taxable amount.
    EXPECT_NEAR(double(ricavi + engine->CDati.SpeseTrasporto), 110, 1e-9);
    EXPECT_NEAR(r["PNC 1"].i1, 100, 1e-9);
  }
  {
    SCOPED_TRACE("an expense with its own code and none to allot");
    SetOption("SBAS", "01", "FlTipoIvaSpeseAtt", "1");
    Exec("UPDATE CodiciIvaFissi SET IdIvaSpeseTrasporto = '10'");
    Rows r = Compute({1, {{"IdCausale", "FTV"}, {"SpeseTrasporto", 11}}, {Row(122)}});
    // The transport is taken apart at its own rate: 11 / 1.10 is 10. TotaleSpese covers the
    // expenses to be allotted over the goods' codes, and here there are none.
    EXPECT_NEAR(engine->CDati.SpeseTrasporto, 10, 1e-9);
    EXPECT_NEAR(engine->CDati.TotaleSpese, 0, 1e-9);
    EXPECT_NEAR(r["TDC 1"].i1, 133, 1e-9);
    Exec("UPDATE CodiciIvaFissi SET IdIvaSpeseTrasporto = ''");
    SetOption("SBAS", "01", "FlTipoIvaSpeseAtt", "0");
  }
  {
    SCOPED_TRACE("another currency keeps taxable + VAT equal to the gross amount");
    Rows r = Compute({1, {{"IdCausale", "FTV"}, {"IdDivisa", "USD"}, {"Cambio", 0.8}}, {Row(33.33), Row(10)}});
    // The check is on the sum, because that is the rule: one part is rounded and the other has to
    // be the remainder, so that 33.33 + 10 comes back exactly.
    EXPECT_NEAR(r["IVA 1"].i1 + r["IVA 1"].i2, 43.33, 1e-9);
    EXPECT_NEAR(r["TDC 1"].i1, 43.33, 1e-9);
  }
  Exec("UPDATE CausaliFattCli SET FlScorporo = 0 WHERE IdCausale = 'FTV'");
}

// A retail sale at VAT-inclusive prices paid in part by meal vouchers: the
// vouchers' share comes off in band 201, net of its VAT.
TEST_P(ComputeTest, RetailSalePaidByMealVouchers) {
  Exec("INSERT INTO VDTipiIncasso (IdTipoIncasso, DsTipoIncasso, FlBuonoPasto) VALUES ('BP', 'Buoni pasto', 1)");
  // Of the sale's 100, 30 are collected by a payment type flagged as meal voucher.
  Exec(
      "INSERT INTO VenditeDettInc (KVenditaDettInc, KVenditaDettT, IdTipoIncasso, IncassoTIKN) VALUES (1, 1, 'BP', 30)");
  Rows r = Compute({6, {{"IdCausale", "VB"}}, {Row(100)}});
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  // The total in band 1 is not reduced; the correction stands beside it as negative rows, so both
  // bands have to be added to get what remains.
  EXPECT_NEAR(r["TDC 1"].i1, 100, 1e-9);
  EXPECT_NEAR(r["TDC 201"].i1, -30, 1e-9);
  // 30 / 1.22 is 24.59, which leaves 5.41 of VAT. Revenue account R is corrected by the net part
  // alone.
  EXPECT_AMOUNTS(r["TII 201"], -24.59, -5.41, 0);
  EXPECT_EQ(r["IVA 201"].codice, "22");
  EXPECT_AMOUNTS(r["IVA 201"], -24.59, -5.41, 0);
  EXPECT_EQ(r["PNC 201"].codice, "R");
  EXPECT_NEAR(r["PNC 201"].i1, -24.59, 1e-9);
  // The sale itself stays VAT-inclusive in band 1.
  EXPECT_AMOUNTS(r["IVA 1"], 81.97, 18.03, 0);
}

// Split payment: the VAT the customer pays apart, spread over the instalments.
TEST_P(ComputeTest, SplitPaymentInstalments) {
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, Periodicita, Giorni1Scadenza, "
      "FlTrattamIva) VALUES ('P3', 'Tre rate', 'RD', 3, 30, 30, 0)");
  // The hooks are shared by the whole program. Clearing this one in a destructor also covers a
  // test that ends early through an exception.
  struct HookReset {
    ~HookReset() { CalcoloTotaliDocsHooks().IsCodiceSplitPayment = nullptr; }
  } reset;
  // Makes customer C0001, and no other, one that pays under split payment.
  CalcoloTotaliDocsHooks().IsCodiceSplitPayment = [](const TParamSplitPayment& s) { return s.IdConto == "C0001"; };
  Rows r = Compute({1, {{"IdPagamento", "P3"}}, {Row(1000)}});
  EXPECT_NEAR(r["TDC 1"].i1, 1220, 1e-9);
  // The SCD rows divide the full 1220 and the SCS rows the VAT of 220. In both the first
  // instalment takes the rounding: 0.01 less in 406.66, 0.01 more in 73.34.
  const double scd[] = {406.66, 406.67, 406.67};
  const double scs[] = {73.34, 73.33, 73.33};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(r[QString("SCD %1").arg(i + 1)].i1, scd[i], 1e-9) << i;
    EXPECT_NEAR(r[QString("SCS %1").arg(i + 1)].i1, scs[i], 1e-9) << i;
    EXPECT_NEAR(r[QString("SCS %1").arg(i + 1)].c1, scs[i], 1e-9) << i;
  }
  EXPECT_EQ(r.count("SCS 4"), 0u);

  // Reverse charge in another currency: only the reverse-charge VAT and its
  // own countervalue are split.
  TXParam_TotaliDocs p;
  p.FlFattCEE = 2;
  p.DecDivisa = 2;
  p.DecLire = 2;
  // Clears what the computation above left in the engine. The fields are then set by hand, so
  // CalcolaIvaSplitReverse can be tried without a stored document.
  engine->AzzeraTotali();
  engine->MovimentoInDivisa = true;
  engine->CDati.TotaleIva = 220;
  engine->CDati.CVTotaleIva = 176;
  engine->CDati.TotaleIvaRC = 220;
  engine->CDati.CVTotaleIvaRC = 176;
  // Everything falls on the first of the instalment percentages, so its share must equal the whole
  // split VAT.
  engine->VTPerc.fill(0);
  engine->VTPerc[0] = 100;
  engine->CalcolaIvaSplitReverse(p, 1);
  EXPECT_NEAR(double(engine->CDati.TotaleIvaSplit), 220, 1e-9);
  // The countervalue is taken from CVTotaleIvaRC, which is already converted, and must not be
  // converted a second time.
  EXPECT_NEAR(double(engine->CDati.CVTotaleIvaSplit), 176, 1e-9);
  EXPECT_NEAR(double(engine->CDati.VRateSplitCV[0]), 176, 1e-9);
  // In euro with part of the VAT outside reverse charge.
  engine->MovimentoInDivisa = false;
  engine->CDati.TotaleIvaRC = 100;
  engine->CalcolaIvaSplitReverse(p, 1);
  // Of the 220 of VAT, 100 is under reverse charge, and that part alone is split.
  EXPECT_NEAR(double(engine->CDati.TotaleIvaSplit), 100, 1e-9);
  EXPECT_NEAR(double(engine->CDati.VRateSplit[0]), 100, 1e-9);
}

// Withholding tax on sales, its parameters and ceiling from the base module's hooks.
TEST_P(ComputeTest, WithholdingTaxOnSales) {
  // Besides being shared, these hooks hold references to local variables of the test, so they must
  // not be left in place after it.
  struct HookReset {
    ~HookReset() {
      CalcoloTotaliDocsHooks().RDAAttivaLeggiParametri = nullptr;
      CalcoloTotaliDocsHooks().RDACalcolaImponibile = nullptr;
    }
  } reset;
  Exec("UPDATE Clienti SET FlSoggettoRdA = 1 WHERE IdConto = 'C0001'");
  Exec("INSERT INTO Articoli (IdProdotto, FlApplicaRdA) VALUES ('P1', 1)");
  // With 1, the first header discount alone lowers the withholding base; Sconto2 does not enter
  // it. The test puts the option to 2 at its end.
  SetOption("BBAS", "01", "FlNumScontiT", "1");
  long double massimale = 0;
  long double giaTassato = 0;
  // Answers the parameters of both parts: type 1 taxes 100 percent of the base at 20 percent, the
  // other 50 percent at 10. The ceiling is read from the test's variable at each call, so later
  // blocks can change it.
  CalcoloTotaliDocsHooks().RDAAttivaLeggiParametri = [&](int tipo, DayNumber, long double& s, long double& a,
                                                         long double& m, int& k, DayNumber&) {
    s = tipo == 1 ? 100 : 50;
    a = tipo == 1 ? 20 : 10;
    m = massimale;
    k = 0;
    return true;
  };
  // Lowers the taxable amount to what is left under the ceiling, kept between 0 and its own value.
  // With a ceiling of 0 this would answer 0, so the bases of 900 further down rest on the engine
  // not applying it when no ceiling is set.
  CalcoloTotaliDocsHooks().RDACalcolaImponibile = [&](int, int dec, DayNumber, int, int, long double& imponibile,
                                                      TDataSet*, int, long double m) {
    imponibile = std::clamp<long double>(ArrotondaValore(dec, m - giaTassato), 0, imponibile);
  };
  {
    SCOPED_TRACE("K one configured header discount and the payment discount");
    // Offers the first part alone for this case; answering false for the other type means it does
    // not apply, hence the zeros in TDN 3.
    CalcoloTotaliDocsHooks().RDAAttivaLeggiParametri = [](int tipo, DayNumber, long double& s, long double& a,
                                                          long double& m, int&, DayNumber&) {
      s = tipo == 1 ? 100 : 0;
      a = tipo == 1 ? 20 : 0;
      m = 0;
      return tipo == 1;
    };
    // 1000 less 10 percent and then 2 percent is 882. With VAT the document makes 1076.04, the tax
    // withheld is 20 percent of 882 = 176.40, and 899.64 remain to be paid.
    Rows r = Compute({1, {{"Sconto1", 10}, {"ScontoPagamento", 2}}, {Row(1000)}});
    EXPECT_EQ(param.FlSoggettoRDA, 1);
    EXPECT_NEAR(double(engine->CDati.TotaleRigheRDA), 882, 1e-9);
    EXPECT_NEAR(r["TDC 1"].i1, 1076.04, 1e-9);
    EXPECT_AMOUNTS(r["TDN 1"], 882, 176.40, 899.64);
    EXPECT_AMOUNTS(r["TDN 2"], 882, 176.40, 0);
    EXPECT_AMOUNTS(r["TDN 3"], 0, 0, 0);
    EXPECT_NEAR(r["SCN 1"].i1, 176.40, 1e-9);
  }
  // Puts back the hook that answers for both parts, which the case above had replaced and the next
  // blocks need.
  CalcoloTotaliDocsHooks().RDAAttivaLeggiParametri = [&](int tipo, DayNumber, long double& s, long double& a,
                                                         long double& m, int& k, DayNumber&) {
    s = tipo == 1 ? 100 : 50;
    a = tipo == 1 ? 20 : 10;
    m = massimale;
    k = 0;
    return true;
  };
  {
    SCOPED_TRACE("subjection decides the parts");
    // Subjection 1 gives both parts, 2 the first and 3 the additional one, whose base is 50
    // percent of 900. FlTipoRDA 1 on the document drops the additional part even for a customer
    // with 1.
    struct Caso {
      int soggetto, tipoRdA;
      double base, agg;
    };
    // Rows of 1000 after 10 % only (FlNumScontiT 1, no payment discount): 900.
    for (const Caso& c : {Caso{1, 0, 900, 450}, Caso{2, 0, 900, 0}, Caso{3, 0, 0, 450}, Caso{1, 1, 900, 0}}) {
      SCOPED_TRACE(c.soggetto * 10 + c.tipoRdA);
      Exec(QString("UPDATE Clienti SET FlSoggettoRdA = %1 WHERE IdConto = 'C0001'").arg(c.soggetto));
      Rows r = Compute({1, {{"Sconto1", 10}, {"Sconto2", 5}, {"FlTipoRDA", c.tipoRdA}}, {Row(1000)}});
      EXPECT_NEAR(r["TDN 2"].i1, c.base, 1e-9);
      EXPECT_NEAR(r["TDN 3"].i1, c.agg, 1e-9);
    }
    // From here on just the first part counts, which keeps the ceiling figures simple.
    Exec("UPDATE Clienti SET FlSoggettoRdA = 2 WHERE IdConto = 'C0001'");
  }
  {
    SCOPED_TRACE("yearly ceiling");
    massimale = 10000;
    struct Caso {
      double gia, base;
    };
    // The ceiling is 10000. With 9000 already taxed, 1000 of the 3000 still counts; at 10000
    // nothing does, and with no earlier amounts the full 3000 does.
    for (const Caso& c : {Caso{9000, 1000}, Caso{10000, 0}, Caso{0, 3000}}) {
      giaTassato = c.gia;
      Rows r = Compute({1, {}, {Row(3000)}});
      EXPECT_NEAR(r["TDN 2"].i1, c.base, 1e-9) << c.gia;
    }
  }
  SetOption("BBAS", "01", "FlNumScontiT", "2");
}

// Withholding through the base module: the rates table, the yearly ceiling
// against the year's invoices, credit notes following their invoice.
TEST_P(ComputeTest, WithholdingThroughBaseModule) {
  Exec("UPDATE Clienti SET FlSoggettoRdA = 2 WHERE IdConto = 'C0001'");
  Exec("INSERT INTO Articoli (IdProdotto, FlApplicaRdA) VALUES ('P1', 1)");
  // Computes an invoice, or the credit note the header asks for, and answers its withholding base.
  // The engine keeps the state of that run, so TotaleRdaBase can be checked straight afterwards.
  auto base = [&](QVariantMap head, double importo) {
    Compute({1, head, {Row(importo)}});
    return double(engine->CDati.TotaleImponibileRDABase);
  };
  {
    SCOPED_TRACE("no rates row: the configured 100 % at 4 %");
    // AliquoteRDA is still empty, so the configured values apply: 4 percent of 1000 is 40.
    Compute({1, {}, {Row(1000)}});
    EXPECT_NEAR(double(engine->CDati.TotaleImponibileRDABase), 1000, 1e-9);
    EXPECT_NEAR(double(engine->CDati.TotaleRdaBase), 40, 1e-9);
  }
  // The latest row valid at the document date (01/03/2026) wins; a later one does not count yet.
  company->ExecSQL(
      "INSERT INTO AliquoteRDA (FlTipo, DataValidita, PercSoggettoRdA, AliquotaRdA, MassimaleRda, "
      "FlTipoCalcoloMassimale) VALUES (1, :d1, 50, 20, 0, 0), (1, :d2, 100, 20, 10000, 1), (1, :d3, 10, 10, 0, 0)",
      {{"d1", QDate(2025, 1, 1)}, {"d2", QDate(2026, 1, 1)}, {"d3", QDate(2026, 6, 1)}});
  {
    SCOPED_TRACE("latest rates row");
    EXPECT_NEAR(base({}, 3000), 3000, 1e-9);
    // 20 percent of 3000. The row valid from January 2026 also brings the ceiling of 10000, which
    // no earlier invoice has used up yet.
    EXPECT_NEAR(double(engine->CDati.TotaleRdaBase), 600, 1e-9);
  }
  // Invoices of the year already taxed: document 2 of this customer, 3 of another one.
  auto fattura = [&](int k, const QString& cliente, QDate data, double imponibile) {
    QVariantMap h = Usual(tipodoc::kFatturaCliente,
                          {{"KFattCliT", k}, {"IdCliente", cliente}, {"IdCausale", "FTV"}, {"DataDocumento", data}});
    Header(tipodoc::kFatturaCliente, h);
    // Stores the two totals records the later documents look up: TDN 2 with the withholding base
    // and TII 1 with the taxable amount. Both start out equal; a case that needs them to differ
    // updates one afterwards.
    for (const char* tipo : {"TDN", "TII"})
      company->ExecSQL(
          "INSERT INTO FattureCliTot (KFattCliT, TipoRecord, Progressivo, Importo1, Controvalore1) "
          "VALUES (:k, :r, :p, :i, :c)",
          {{"k", k}, {"r", tipo}, {"p", tipo[1] == 'D' ? 2 : 1}, {"i", imponibile}, {"c", imponibile}});
  };
  fattura(2, "C0001", QDate(2026, 2, 1), 9000);
  fattura(3, "C0002", QDate(2026, 2, 1), 1000);
  fattura(4, "C0001", QDate(2026, 4, 1), 5000);  // after the document: not counted
  {
    SCOPED_TRACE("ceiling per customer, then over all customers");
    // For this customer 10000 - 9000 leaves 1000. With FlTipoCalcoloMassimale 0 the 1000 of the
    // other customer counts as well and nothing is left.
    EXPECT_NEAR(base({}, 3000), 1000, 1e-9);
    Exec("UPDATE AliquoteRDA SET FlTipoCalcoloMassimale = 0 WHERE MassimaleRda = 10000");
    EXPECT_NEAR(base({}, 3000), 0, 1e-9);
    Exec("UPDATE AliquoteRDA SET FlTipoCalcoloMassimale = 1 WHERE MassimaleRda = 10000");
    // The customer's own invoice now reaches the ceiling by itself, which gives 0 in the
    // per-customer mode too. The 9000 is put back afterwards.
    Exec("UPDATE FattureCliTot SET Controvalore1 = 10000 WHERE KFattCliT = 2 AND TipoRecord = 'TDN'");
    EXPECT_NEAR(base({}, 3000), 0, 1e-9);
    Exec("UPDATE FattureCliTot SET Controvalore1 = 9000 WHERE KFattCliT = 2 AND TipoRecord = 'TDN'");
  }
  {
    SCOPED_TRACE("credit notes follow the invoice's stored base");
    Exec(
        "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, "
        "FlSegno, FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (3, 'Nota di credito', "
        "0, 1, 0, -1, 0, 0, 0, 0, 1)");
    // Init follows the insert of the credit note type, before the first document that uses it.
    Init();
    // Invoice 5: taxable 1000, withholding base stored 800.
    fattura(5, "C0001", QDate(2026, 1, 15), 800);
    // Separates the two figures of invoice 5: 800 of its 1000 were subject to withholding, a share
    // of 80 percent.
    Exec("UPDATE FattureCliTot SET Importo1 = 1000, Controvalore1 = 1000 WHERE KFattCliT = 5 AND TipoRecord = 'TII'");
    // 80 percent of 500 is 400. For 1500 the share would be 1200, so it stops at the 800 the
    // invoice had. Without a reference the whole 500 counts, although 9000 + 800 would leave just
    // 200 under the ceiling.
    EXPECT_NEAR(base({{"IdCausale", "NCV"}, {"KFatturaRif", 5}}, 500), 400, 1e-9);
    EXPECT_NEAR(base({{"IdCausale", "NCV"}, {"KFatturaRif", 5}}, 1500), 800, 1e-9);
    EXPECT_NEAR(base({{"IdCausale", "NCV"}}, 500), 500, 1e-9);
    // The credit note counts against the year's ceiling with its sign.
    fattura(6, "C0001", QDate(2026, 2, 10), 0);
    // The helper stores documents with the causale FTV, so number 6 is turned into a credit note
    // after the fact, and its base is set to 800.
    Exec("UPDATE FattureCliTeste SET IdCausale = 'NCV' WHERE KFattCliT = 6");
    Exec("UPDATE FattureCliTot SET Controvalore1 = 800 WHERE KFattCliT = 6 AND TipoRecord = 'TDN'");
    // 9000 + 800 (invoice 5) - 800 (credit note 6) leaves 1000 under the ceiling.
    EXPECT_NEAR(base({}, 3000), 1000, 1e-9);
  }
}

// 1234567 x 1.2 / 10000 is 148.148. The result is 148 without decimals and 148.14 with two, where
// rounding to the nearest cent would give 148.15. For 100 the product is 0.012, so the third
// argument, 2.5, is answered as the minimum. No database is needed, hence a plain TEST.
TEST(StampDuty, BillOfExchange) {
  EXPECT_EQ(ConfrontaValori(6, totals::BolloCambiale(1234567, 1.2L, 0, 0), 148), 0);
  EXPECT_EQ(ConfrontaValori(6, totals::BolloCambiale(1234567, 1.2L, 0, 2), 148.14L), 0);
  EXPECT_EQ(ConfrontaValori(6, totals::BolloCambiale(100, 1.2L, 2.5L, 2), 2.5L), 0);
}

TAVO_INSTANTIATE_BACKENDS(ComputeTest);

}  // namespace
