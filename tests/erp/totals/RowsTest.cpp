// Loading, checking and accumulating the document rows, on rows stored in the
// company database and read back through the rows dataset.
#include "TotalsFixture.h"

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "support/DemoTipiRigo.h"
#include "erp/totals/TotalsMessages.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using totalstest::TotalsTest;

// Stores small documents in the company database and runs the totals engine over them, checking
// the computed lines in VCalc and the totals in CDati. Rows writes the rows under document key 1
// and hands back a dataset ordered by row key, so tests can rely on positions such as VCalc[0].
// Load then runs ControllaRighe and AccumulaRighe on it. Both work on the engine's shared state,
// so AzzeraTotali has to come before each new Load; Invoice does that itself. The tests of bounds
// and of the unknown row type call CalcolaTotali instead, giving it just the document type and the
// two datasets.
class RowsTest : public TotalsTest {
 protected:
  // Stores the rows of document 1 of the type (keys 1, 2, ... unless given)
  // and answers them opened in key order.
  TDataSet* Rows(int tipo, const QList<QVariantMap>& rows) {
    // The descriptor supplies the table and key names, so one helper serves invoices, orders and
    // delivery notes. It is dereferenced at once, so tipo must be a type that TrovaTipoDocTotali
    // knows.
    const TTipoDocTotali* t = TrovaTipoDocTotali(tipo);
    company->StartTransaction();
    int k = 0;
    for (QVariantMap values : rows) {
      values[QLatin1String(t->ChiaveTesta)] = 1;
      // The counter advances just for rows without a key of their own. A given key does not move
      // it, so a list mixing the two must keep its given keys clear of 1, 2, ...
      if (!values.contains(QLatin1String(t->ChiaveRighe))) values[QLatin1String(t->ChiaveRighe)] = ++k;
      // Columns and placeholders are built from the same map that is bound below, so a field added
      // through Row's extra needs no change here, as long as it is a real column of the table.
      QStringList colonne, segnaposti;
      for (auto it = values.cbegin(); it != values.cend(); ++it) {
        colonne << it.key();
        segnaposti << ":" + it.key();
      }
      company->ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(QLatin1String(t->TabellaRighe), colonne.join(", "), segnaposti.join(", ")),
                       values);
    }
    company->Commit();
    auto ds = std::make_unique<TXSQLDataSet>();
    ds->SetSQLConnection(company.get());
    // The query is set but not opened here. Tests that use Load or CalcolaTotali leave that to the
    // engine, while RenovationSplit opens the dataset itself because it calls CaricaRighe
    // directly.
    ds->SetCommandText(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = 1 ORDER BY %3")
            .arg(QLatin1String(t->TabellaRighe), QLatin1String(t->ChiaveTesta), QLatin1String(t->ChiaveRighe)));
    // The fixture's list takes ownership, so the raw pointer returned, and the DSR it is assigned
    // to, stay valid as long as that entry is kept.
    headers.push_back(std::move(ds));
    return headers.back().get();
  }

  // A row of type 10 (class-0 product) of amount a at VAT 22 on account R1.
  static QVariantMap Row(long double a, QVariantMap extra = {}) {
    // Amounts are narrowed to double because QVariant has no long double of its own. Quantity is 1
    // and price equals the amount, so the row is consistent until extra changes one of them.
    QVariantMap v{{"TipoRigo", tipirigodemo::kProdotto},
                  {"IdProdotto", "P1"},
                  {"IdIva", "22"},
                  {"IdConto", "R1"},
                  {"Quantita", 1},
                  {"Prezzo", double(a)},
                  {"ImportoNetto", double(a)},
                  {"ImportoLordo", double(a)},
                  {"ImportoNN", double(a)}};
    // Entries in extra replace the defaults but nothing is recalculated: a new Quantita or Prezzo
    // leaves the stored amounts at a.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v[it.key()] = it.value();
    return v;
  }

  // The header read, the rows checked and accumulated; answers the count of ControllaRighe.
  int Load(TXParam_TotaliDocs& p, bool residuo = false, bool* accumulato = nullptr) {
    // The accounts are fixed before the rows are checked: gift amounts are looked up on OMAG by
    // the tests, while RDEF is the default account and differs from the R1 of Row.
    engine->ContoOmaggi = "OMAG";
    engine->ContoCRDef = "RDEF";
    int n = engine->ControllaRighe(p, residuo);
    // AccumulaRighe gets a copy, so the count answered is the one from ControllaRighe whatever the
    // accumulation does with its argument.
    int m = n;
    const bool ok = engine->AccumulaRighe(p, m);
    if (accumulato) *accumulato = ok;
    return n;
  }

  // Resets the engine, stores and reads a customer invoice header, then stores its rows. Options
  // must be set before this call if reading the header depends on them; fields of the returned
  // parameters can still be changed before Load. Calling it twice in one test needs the tables
  // emptied first, since the document key is 1 each time.
  TXParam_TotaliDocs Invoice(const QList<QVariantMap>& rows) {
    engine->AzzeraTotali();
    TXParam_TotaliDocs p =
        Read(tipodoc::kFatturaCliente, Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente)));
    p.DSR = Rows(tipodoc::kFatturaCliente, rows);
    return p;
  }

  // Adds up the entries of one account, looking only at the first MaxRicavi. An account that is
  // absent gives 0, just like one whose entries cancel out, so the number of entries has to be
  // checked separately.
  long double RevenueOf(const QString& conto) const {
    long double s = 0;
    for (int i = 0; i < engine->CDati.MaxRicavi; ++i)
      if (engine->CDati.VRicavi[i].Conto == conto) s += engine->CDati.VRicavi[i].Importo;
    return s;
  }
};

TEST_P(RowsTest, EachRowKindOnTheLineAndTheTables) {
  SetOption("SCON", "01", "TipoRigoConai", "13");
  SetOption("BBAS", "08", "TipoRigoRAE", "12");
  SetOption("BBAS", "01", "FlTipoSconti", "-1");
  struct Caso {
    const char* nome;
    QVariantMap row;
    int lines;                                                   // lines loaded
    int tipoRigo;                                                // stored type of the line
    long double line;                                            // its amount
    long double imponibile, omaggio, impOmaggi, arrotondamento;  // of the VAT entry
    int ricavi;                                                  // revenue entries
    long double r1, omag;                                        // on R1 and on the gifts account
    long double merceLordo, prodotti, noProdotti, totOmaggi;
  };
  // The gift kinds show how the columns relate: class 4 puts 40 on R1 and -40 on the gifts
  // account, while the goods stay 0. In the packaging case the stored amount is 20, but the line
  // is 10 x 2 less 10 %, that is 18, so it comes from quantity, price and discount. The advance
  // reversal keeps its amount of -80 and its type 10 becomes -10.
  const Caso casi[] = {
      {"class 0", Row(100), 1, 10, 100, 100, 0, 0, 0, 1, 100, 0, 100, 100, 0, 0},
      {"class 1", Row(50, {{"TipoRigo", tipirigodemo::kOmaggio}, {"IdIva", "O22"}}), 1, 14, 50, 0, 50, 0, 0, 0, 0, 0, 0,
       0, 0, 50},
      {"class 2", Row(70, {{"TipoRigo", tipirigodemo::kDescrittivo}}), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"class 3", Row(30, {{"TipoRigo", tipirigodemo::kFuoriTotali}}), 1, 15, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
      {"class 4", Row(40, {{"TipoRigo", tipirigodemo::kOmaggioImponibile}, {"IdIva", "O22"}}), 1, 16, 40, 0, 40, 40, 0,
       2, 40, -40, 0, 0, 0, 40},
      {"class 5", Row(40, {{"TipoRigo", tipirigodemo::kOmaggioConRivalsa}}), 1, 17, 40, 0, 40, 40, 0, 2, 40, -40, 0, 0,
       0, 0},
      {"advance reversal", Row(-80, {{"FlSospFattura", -1}}), 1, -10, -80, -80, 0, 0, 0, 1, -80, 0, -80, -80, 0, 0},
      {"rounding", Row(0.03L, {{"TipoRigo", tipirigodemo::kNonProdotto}, {"FlSospFattura", -2}}), 1, 12, 0.03L, 0.03L,
       0, 0, 0.03L, 1, 0.03L, 0, 0.03L, 0, 0.03L, 0},
      {"WEEE of constitution 2", Row(25, {{"TipoRigo", tipirigodemo::kNonProdotto}, {"FlTipoCostituzione", 2}}), 1, 12,
       0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
      {"packaging",
       Row(20, {{"TipoRigo", tipirigodemo::kRecuperoSpese}, {"Quantita", 10}, {"Prezzo", 2}, {"Sconto1", 10}}), 1, 13,
       18, 18, 0, 0, 0, 1, 18, 0, 18, 0, 18, 0},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // Each case stores document 1 with row 1 again, so what the previous case left would clash
    // with the new keys.
    company->ExecSQL("DELETE FROM FattureCliRighe");
    company->ExecSQL("DELETE FROM FattureCliTeste");
    TXParam_TotaliDocs p = Invoice({c.row});
    bool ok = false;
    // A wrong count ends the whole test, because the checks below read VCalc[0] and VIva[0] and
    // would otherwise look at entries that were not filled.
    ASSERT_EQ(Load(p, false, &ok), c.lines);
    EXPECT_TRUE(ok);
    const TKDati_TotaliDocs& d = engine->CDati;
    if (c.lines) {
      EXPECT_EQ(engine->VCalc[0].TipoRigo, c.tipoRigo);
      EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].Imponibile, c.line), 0) << double(engine->VCalc[0].Imponibile);
      // Only the rounding case has a non-zero arrotondamento, so this also checks that the flag
      // stays off for the other kinds.
      EXPECT_EQ(engine->VCalc[0].FlArrotondamento, c.arrotondamento != 0);
      ASSERT_EQ(d.MaxIva, 1);
      EXPECT_EQ(ConfrontaValori(2, d.VIva[0].Imponibile, c.imponibile), 0) << double(d.VIva[0].Imponibile);
      EXPECT_EQ(ConfrontaValori(2, d.VIva[0].Omaggio, c.omaggio), 0);
      EXPECT_EQ(ConfrontaValori(2, d.VIva[0].ImpOmaggi, c.impOmaggi), 0);
      EXPECT_EQ(ConfrontaValori(2, d.VIva[0].ImpArrotondamento, c.arrotondamento), 0);
      // Holds for the gift code O22 as well as for 22: both codes carry the rate of 22.
      EXPECT_EQ(d.VIva[0].Aliquota, 22);
    } else {
      EXPECT_EQ(d.MaxIva, 0);
    }
    // An entry can exist with amount 0: the class 3 row and the WEEE row both open one on R1
    // without adding to it, while the class 1 gift opens none.
    EXPECT_EQ(d.MaxRicavi, c.ricavi);
    // The revenue balance only lifts the first entry when the goods differ.
    if (c.ricavi == 2) {
      EXPECT_EQ(ConfrontaValori(2, RevenueOf("OMAG"), c.omag), 0);
    }
    if (c.ricavi == 2) {
      // R1 is the first entry, so it also takes the balance: for class 4 its own 40 plus 40 makes
      // 80, against -40 on the gifts account.
      EXPECT_EQ(ConfrontaValori(2, RevenueOf("R1"), c.r1 + c.impOmaggi), 0);
    }
    if (c.ricavi == 1) {
      EXPECT_EQ(ConfrontaValori(2, RevenueOf("R1"), c.r1), 0) << double(RevenueOf("R1"));
    }
    EXPECT_EQ(ConfrontaValori(2, d.TotaleMerceLordo, c.merceLordo), 0);
    EXPECT_EQ(ConfrontaValori(2, d.TotaleProdotti, c.prodotti), 0);
    EXPECT_EQ(ConfrontaValori(2, d.TotaleNoProdotti, c.noProdotti), 0);
    EXPECT_EQ(ConfrontaValori(2, d.TotaleOmaggi, c.totOmaggi), 0);
  }
}

TEST_P(RowsTest, ResidualSelection) {
  TXParam_TotaliDocs p = Read(tipodoc::kOrdineCliente, Header(tipodoc::kOrdineCliente, Usual(tipodoc::kOrdineCliente)));
  // The first row is partly shipped: 10 ordered less 4 shipped leaves 6 at price 10, hence the 60
  // below. The second is fully shipped, 3 of 3 with state 2, and drops out of the residual.
  p.DSR = Rows(tipodoc::kOrdineCliente,
               {Row(100, {{"Quantita", 10}, {"QuantitaOrd", 10}, {"Prezzo", 10}, {"FlStato", 1}, {"QuantitaSpe", 4}}),
                Row(30, {{"QuantitaOrd", 3}, {"Prezzo", 10}, {"FlStato", 2}, {"QuantitaSpe", 3}})});
  engine->AzzeraTotali();
  ASSERT_EQ(Load(p, true), 1);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].Imponibile, 60), 0) << double(engine->VCalc[0].Imponibile);
  EXPECT_TRUE(engine->CDati.FlDocEvaso);

  // Without the residual flag every row counts at its amount.
  engine->AzzeraTotali();
  // The same dataset is loaded again without closing it, so the check has to start from the first
  // row by itself. The amounts now count in full, 100 + 30.
  ASSERT_EQ(Load(p, false), 2);
  EXPECT_FALSE(engine->CDati.FlDocEvaso);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.TotaleMerce, 130), 0);

  // A fully processed row alone still marks the document.
  company->ExecSQL("UPDATE OrdiniCliRighe SET FlStato = 0, QuantitaSpe = 0 WHERE KOrdiniCliR = 1");
  // Closing makes the next Load run the query again; otherwise the dataset could still show the
  // values from before the update. Row 1 now has nothing shipped and counts for its full 100, so
  // the mark can only come from row 2.
  p.DSR->Close();
  engine->AzzeraTotali();
  ASSERT_EQ(Load(p, true), 1);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].Imponibile, 100), 0);
  EXPECT_TRUE(engine->CDati.FlDocEvaso);

  TXParam_TotaliDocs b = Read(tipodoc::kBollaCliente, Header(tipodoc::kBollaCliente, Usual(tipodoc::kBollaCliente)));
  // On delivery notes the row with FlGenFattura set is the one left out, and it marks the document
  // just as a shipped order row does.
  b.DSR = Rows(tipodoc::kBollaCliente, {Row(100, {{"FlGenFattura", 1}}), Row(40)});
  engine->AzzeraTotali();
  ASSERT_EQ(Load(b, true), 1);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].Imponibile, 40), 0);
  EXPECT_TRUE(engine->CDati.FlDocEvaso);
}

// Labour of 100 allows a reduced-rate base of twice that, 200. CaricaRighe handles just the
// current row of the dataset and raises n by the lines it adds, so the test moves the cursor and
// resets n itself.
TEST_P(RowsTest, RenovationSplit) {
  SetOption("BBAS", "00", "FlGesIvaRistrutturazioni", "1");
  TXParam_TotaliDocs p = Invoice({Row(500), Row(150)});
  p.FlIvaManodopera = true;
  p.TotaleManodopera = 100;
  engine->IdIvaRidottaRistr = "10";
  // Set by hand because this test does not go through Load.
  engine->ContoCRDef = "RDEF";
  int n = 0;
  ASSERT_TRUE(p.DSR);
  p.DSR->Open();
  ASSERT_TRUE(engine->CaricaRighe(p, n, false));
  ASSERT_EQ(n, 2);
  // The row of 500 is split in two lines: 200 at the reduced code and the remaining 300 at its
  // own.
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].Imponibile, 300), 0);
  EXPECT_EQ(engine->VCalc[1].IdIva, "10");
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[1].Imponibile, 200), 0);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[1].ImportoRC, 200), 0);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.TotaleManodoperaAss, 100), 0);

  // A second document: labour 100 unassigned, a row of 150.
  engine->AzzeraTotali();
  // Moves to the row of 150. The 200 allowed is more than the row, so all 150 goes to the reduced
  // rate, the ordinary line stays at 0 and only half of 150, that is 75, counts as assigned
  // labour.
  p.DSR->Next();
  n = 0;
  ASSERT_TRUE(engine->CaricaRighe(p, n, false));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].Imponibile, 0), 0);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[1].Imponibile, 150), 0);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.TotaleManodoperaAss, 75), 0);

  // At the bound the reduced-rate line has no room: overflow, nothing past the buffer.
  engine->AzzeraTotali();
  // One free line is left while the split needs two: the first is taken, which brings n to
  // kMaxRigheCalc, and the second makes the call fail.
  n = kMaxRigheCalc - 1;
  // Reopening puts the cursor back on the first row, after the Next above.
  p.DSR->Close();
  p.DSR->Open();
  EXPECT_FALSE(engine->CaricaRighe(p, n, false));
  EXPECT_EQ(n, kMaxRigheCalc);
  EXPECT_TRUE(engine->VCalc[kMaxRigheCalc].IdIva.isEmpty());
  EXPECT_EQ(Shown(), QStringList{MessaggioLimiteTotali(TLimiteTotali::Righe, engine->RifDocumento)});
}

TEST_P(RowsTest, CommissionGroupsAndMissingVatCode) {
  SetOption("BPRA", "01", "FlProvvRigo", "1");
  // Commission groups are kept by agent and percentage across VAT codes: the rows of 100 and 300
  // at 5 % join into 400, giving 20, and the 200 at 5.5 % stands alone with 11. The row of 10 has
  // no agent and joins no group.
  TXParam_TotaliDocs p = Invoice(
      {Row(100, {{"IdAgente1", "A1"}, {"Provvigione1", 5}}), Row(200, {{"IdAgente1", "A1"}, {"Provvigione1", 5.5}}),
       Row(300, {{"IdAgente1", "A1"}, {"Provvigione1", 5}, {"IdIva", "ZZ"}}), Row(10, {{"IdIva", "ZZ"}})});
  p.FlAgentiRigo = true;
  ASSERT_EQ(Load(p), 4);
  const TKDati_TotaliDocs& d = engine->CDati;
  ASSERT_EQ(d.MaxIva, 2);
  EXPECT_EQ(ConfrontaValori(2, d.VIva[0].Imponibile, 300), 0);
  // An unknown VAT code does not stop the load: it gets an entry of its own at rate 0, here with
  // 300 + 10.
  EXPECT_EQ(d.VIva[1].IdIva, "ZZ");
  EXPECT_EQ(d.VIva[1].Aliquota, 0);
  EXPECT_EQ(ConfrontaValori(2, d.VIva[1].Imponibile, 310), 0);
  ASSERT_EQ(d.MaxProvv, 2);
  EXPECT_EQ(ConfrontaValori(2, d.VProvv[0].Imponibile, 400), 0);
  EXPECT_EQ(ConfrontaValori(2, d.VProvv[0].Provvigioni, 20), 0);
  // An exact comparison works here because 5.5 has an exact binary form.
  EXPECT_EQ(d.VProvv[1].Perc, 5.5L);
  EXPECT_EQ(ConfrontaValori(2, d.VProvv[1].Provvigioni, 11), 0);
}

TEST_P(RowsTest, CommissionBasesAboveTheListPrice) {
  // The list price must be stored before the rows are loaded. At 189 for a quantity of 1 it lies
  // between the two row amounts, 150 and 250, so one row falls on each side.
  company->ExecSQL(
      "INSERT INTO ListiniD (KListino, IdProdotto, IdUm, DataInizio, DataFine, Prezzo, Sconto1, Sconto2, "
      "Sconto3, Sconto4, Sconto5) VALUES (1, 'PLIS', 'NR', :i, :f, 189, 0, 0, 0, 0, 0)",
      {{"i", QDateTime(QDate(2026, 1, 1), QTime(0, 0))}, {"f", QDateTime(QDate(2100, 12, 31), QTime(0, 0))}});
  const QVariantMap listino{{"IdProdotto", "PLIS"}, {"IdUm", "NR"},      {"FattConvProd", 1},
                            {"IdListino", "VEN"},   {"IdAgente1", "A1"}, {"Provvigione1", 5}};
  QVariantMap sopra = listino;
  sopra["ImportoNetto"] = 250;
  sopra["ImportoLordo"] = 250;
  TXParam_TotaliDocs p = Invoice({Row(150, listino), Row(250, sopra)});
  p.TipoCalcoloProvv = 1;
  ASSERT_EQ(Load(p), 2);
  // A row below the list price gets a base of 0, not the negative 150 - 189. Above it only the
  // excess counts: 250 - 189 = 61.
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].ImponibilePR, 0), 0) << double(engine->VCalc[0].ImponibilePR);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].ImponibilePRL, 0), 0);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[1].ImponibilePR, 61), 0) << double(engine->VCalc[1].ImponibilePR);

  // Without the rule the bases are the row's amounts.
  p.TipoCalcoloProvv = 0;
  engine->AzzeraTotali();
  ASSERT_EQ(Load(p), 2);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].ImponibilePR, 150), 0);
}

TEST_P(RowsTest, GiftAndRevenueBalance) {
  // The entries before balancing are R1 600 + 100, R2 400 and OMAG -100, which sum to 1000. The
  // balance adds the gift's 100 to the first entry, so R1 ends at 800 and the sum at 1100, while
  // the goods total leaves the gift out.
  TXParam_TotaliDocs p =
      Invoice({Row(600), Row(400, {{"IdConto", "R2"}}), Row(100, {{"TipoRigo", tipirigodemo::kOmaggioImponibile}})});
  ASSERT_EQ(Load(p), 3);
  EXPECT_EQ(ConfrontaValori(2, RevenueOf("OMAG"), -100), 0);
  long double totale = 0;
  for (int i = 0; i < engine->CDati.MaxRicavi; ++i) totale += engine->CDati.VRicavi[i].Importo;
  EXPECT_EQ(ConfrontaValori(2, totale, 1100), 0);
  // The gift's own 100 on R1 and the balance of 100 on the first entry.
  EXPECT_EQ(ConfrontaValori(2, RevenueOf("R1"), 800), 0);
  EXPECT_EQ(ConfrontaValori(2, RevenueOf("R2"), 400), 0);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.TotaleMerce, 1000), 0);
}

TEST_P(RowsTest, VatInclusiveSplit) {
  TXParam_TotaliDocs p = Invoice({Row(122)});
  // With Scorporo the row amount contains VAT, so 122 at 22 % gives 122 / 1.22 = 100 net, and the
  // revenue and goods follow the net figure.
  p.Scorporo = true;
  p.DecLire = 2;
  ASSERT_EQ(Load(p), 1);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.VIva[0].NettoIva, 100), 0) << double(engine->CDati.VIva[0].NettoIva);
  EXPECT_EQ(ConfrontaValori(2, engine->VCalc[0].ImportoRC, 100), 0);
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.TotaleMerce, 100), 0);
}

TEST_P(RowsTest, TableBoundsStopTheComputation) {
  struct Caso {
    TLimiteTotali limite;
    int righe;
    std::function<QVariantMap(int)> row;
  };
  // Each case goes one past its table: 50 VAT codes, 200 accounts and 100 commission groups fit.
  // Only the code under test varies from row to row, so no other bound is reached first.
  const Caso casi[] = {
      {TLimiteTotali::CodiciIva, 51,
       [](int i) {
         return Row(1, {{"IdIva", QString("V%1").arg(i)}});
       }},
      {TLimiteTotali::Conti, 201,
       [](int i) {
         return Row(1, {{"IdConto", QString("C%1").arg(i)}});
       }},
      {TLimiteTotali::GruppiProvvigioni, 101,
       [](int i) {
         return Row(1, {{"IdAgente1", QString("A%1").arg(i)}, {"Provvigione1", 5}});
       }},
  };
  // The commission case needs commissions taken from the rows; here that comes from the options,
  // as the parameters are built by hand and FlAgentiRigo is not set on them.
  SetOption("BPRA", "01", "FlProvvRigo", "1");
  SetOption("BPRA", "01", "FlAgentiRigo", "1");
  for (const Caso& c : casi) {
    SCOPED_TRACE(int(c.limite));
    company->ExecSQL("DELETE FROM FattureCliRighe");
    company->ExecSQL("DELETE FROM FattureCliTeste");
    // The log and the shown messages are emptied too, so that exactly one message and one CTOTD
    // event are counted for each case.
    company->ExecSQL("DELETE FROM EventiLog");
    presenter->Clear();
    QList<QVariantMap> rows;
    for (int i = 0; i < c.righe; ++i) rows << c.row(i);
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = tipodoc::kFatturaCliente;
    p.DST = Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente));
    p.DSR = Rows(tipodoc::kFatturaCliente, rows);
    EXPECT_FALSE(engine->CalcolaTotali(p, false));
    EXPECT_EQ(Shown(), QStringList{MessaggioLimiteTotali(c.limite, engine->RifDocumento)});
    EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'CTOTD'").toInt(), 1);
  }
}

TEST_P(RowsTest, CentresBound) {
  SetOption("BCAN", "01", "FlGesCommesse", "1");
  QList<QVariantMap> rows;
  // 501 different centres on the single account R1, one more than the 500 that fit, so the
  // accounts table stays far from its own bound.
  for (int i = 0; i < 501; ++i) rows << Row(1, {{"IdContoCCR", QString("K%1").arg(i)}});
  TXParam_TotaliDocs p;
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.DST = Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente));
  p.DSR = Rows(tipodoc::kFatturaCliente, rows);
  EXPECT_FALSE(engine->CalcolaTotali(p, false));
  EXPECT_EQ(Shown(), QStringList{MessaggioLimiteTotali(TLimiteTotali::Centri, engine->RifDocumento)});
}

TEST_P(RowsTest, RowBound) {
  QList<QVariantMap> rows;
  // Exactly kMaxRigheCalc rows of 1 must still pass, silently, with a goods total equal to their
  // number. Rows puts them all in one transaction.
  for (int i = 0; i < kMaxRigheCalc; ++i) rows << Row(1);
  TXParam_TotaliDocs p;
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.DST = Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente));
  p.DSR = Rows(tipodoc::kFatturaCliente, rows);
  EXPECT_TRUE(engine->CalcolaTotali(p, false));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  EXPECT_EQ(ConfrontaValori(2, engine->CDati.TotaleMerce, kMaxRigheCalc), 0);

  // One more row makes the document too long. Key 5000 lies beyond the keys already given and so
  // sorts last.
  company->ExecSQL(
      "INSERT INTO FattureCliRighe (KFattCliR, KFattCliT, TipoRigo, IdIva, ImportoNetto) "
      "VALUES (5000, 1, 10, '22', 1)");
  // Without closing, the dataset could go on serving the rows read before the insert.
  p.DSR->Close();
  EXPECT_FALSE(engine->CalcolaTotali(p, false));
  const QString testo = MessaggioLimiteTotali(TLimiteTotali::Righe, engine->RifDocumento);
  EXPECT_TRUE(testo.contains("più di 4000 righe")) << testo.toStdString();
  EXPECT_EQ(Shown(), QStringList{testo});
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'CTOTD'").toInt(), 1);
}

TEST_P(RowsTest, UnknownRowTypeIsAFailure) {
  TXParam_TotaliDocs p;
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.DST = Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente));
  // A valid row comes first, to show that one bad type fails the whole computation rather than
  // just being skipped.
  p.DSR = Rows(tipodoc::kFatturaCliente, {Row(100), Row(5, {{"TipoRigo", 99}})});
  EXPECT_FALSE(engine->CalcolaTotali(p, false));
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, engine->RifDocumento + totalsmsg::TipoRigoNonValido(99));
  EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Exclamation);
}

// Runs the suite on the backends the macro provides; a TEST_P suite that is not instantiated does
// not run.
TAVO_INSTANTIATE_BACKENDS(RowsTest);

}  // namespace

namespace {

using RowCheck = RowsTest;

// RowCheck is an alias of the same fixture, but the macro uses the name as written, so this makes
// a separate suite with its own instantiation below.
TEST_P(RowCheck, StampDutyFlatRateReversalsAndTheSplitRow) {
  SetOption("BBAS", "00", "FlGesIvaRistrutturazioni", "1");
  // Three rows give four lines, since the 500 splits into 300 at 22 and 200 at 10. The goods are
  // 500 + 40 - 20 = 520, the E15 row alone makes the stamp duty base of 40, and the reversal of
  // -20 is counted as a positive 20.
  TXParam_TotaliDocs p = Invoice({Row(500), Row(40, {{"IdIva", "E15"}}),
                                  Row(-20, {{"TipoRigo", tipirigodemo::kRecuperoSpese}, {"ImportoNN", -20}})});
  p.FlIvaManodopera = true;
  p.TotaleManodopera = 100;
  engine->IdIvaRidottaRistr = "10";
  ASSERT_EQ(Load(p), 4);
  const TKDati_TotaliDocs& d = engine->CDati;
  // The split row counts whole in the goods, though it took two lines.
  EXPECT_EQ(ConfrontaValori(2, d.TotaleMerceLordo, 520), 0) << double(d.TotaleMerceLordo);
  EXPECT_EQ(ConfrontaValori(2, d.TotaleRigheBollo, 40), 0) << double(d.TotaleRigheBollo);
  EXPECT_EQ(ConfrontaValori(2, d.TotaleStorniForfait, 20), 0) << double(d.TotaleStorniForfait);
  // VAT entries follow the order of the lines: 22 first, then the reduced 10 from the split, then
  // E15. The reversal adds to the existing 22 and opens no new entry.
  ASSERT_EQ(d.MaxIva, 3);
  EXPECT_EQ(d.VIva[1].IdIva, "10");
  EXPECT_EQ(ConfrontaValori(2, d.VIva[1].Imponibile, 200), 0);
}

// The instantiation of RowsTest does not cover this suite, because GoogleTest matches by the suite
// name and not by the class behind the alias.
TAVO_INSTANTIATE_BACKENDS(RowCheck);

}  // namespace
