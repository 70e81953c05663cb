// Commitments and availability: the procedures a document's commitments go
// through, the available quantity of a product and the availability check
// of a document row and of a detail row.
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/stock/StockProcedures.h"
#include "StockFixture.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/DMI_BBas.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XErrors.h"
#include "erp/base/VatTables.h"
#include "framework/config/ZT4XConfigMod.h"
#include "erp/stock/StockMessages.h"

#include <tuple>

namespace {

using stocktest::Day;

// Fixture with one product, DAD-M6, whose stock and commitments are chosen so that each way of
// reading availability gives a number that can be worked out by hand. Tests either read the
// quantity directly, run the checks that compare a row with it, or rebuild commitments from
// documents. What the user would see collects in the presenter.
class StockAvailabilityTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    // The fixture owns the base rules and connects them to the same company database the stock
    // procedures work on.
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    // DAD-M6: 10 in warehouse 1 and 5 in warehouse 2 in 2026.
    Exec(
        "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza)"
        " VALUES ('DAD-M6', 1, 0, 2026, 10)");
    // With the 10 of warehouse 1 this makes 15 over all warehouses, the starting figure of the
    // checks that ignore the warehouse.
    Exec(
        "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza)"
        " VALUES ('DAD-M6', 2, 0, 2026, 5)");
    // The last four amounts are customer commitment, supplier order, production commitment and
    // production order. The first and third lower availability, the second and fourth raise it.
    Impegno(901, 1, "2026-06-15", 4, 0, 0, 0);
    Impegno(902, 1, "2026-07-15", 3, 0, 0, 0);
    Impegno(903, 1, "2026-06-20", 0, 2, 0, 0);
    Impegno(904, 1, "2026-06-01", 0, 0, 1, 0);
    Impegno(905, 1, "2026-08-01", 0, 0, 0, 5);
    // A commitment of warehouse 2 and a provisional one.
    Impegno(906, 2, "2026-06-10", 1, 0, 0, 0);
    // The final 1 marks the commitment as provisional. Its date falls before 30 June, so the dated
    // availability leaves it out for its state and not for its date.
    Impegno(907, 1, "2026-06-10", 6, 0, 0, 0, 1);
  }
  // The rules are released while the company they use is still there; the base fixture takes that
  // down afterwards.
  void TearDown() override {
    rules.reset();
    if (XZT4Config) {
      // One test replaces the class of an options record. Registering the base module's classes
      // again and emptying the cache afterwards keeps that change, and the options read under it,
      // from passing to the next test.
      RegisterOverridingConfigRecords(*XZT4Config);
      XZT4Config->Clear();
    }
    StockTest::TearDown();
  }
  // Writes a commitment directly, as if a customer order row had produced it. The key k also
  // serves as the row key, so different calls never share a document row.
  void Impegno(int k, int magazzino, const char* consegna, double ic, double of, double ip, double op, int provv = 0) {
    company->ExecSQL(
        "INSERT INTO MovImpegno (KMovImpegno, FlTipoDocum, KTestaDoc, KRigoDoc, Esercizio, DataConsegna,"
        " IdProdotto, IdVariante, Gruppo, IdLotto, IdFase, IdDimensioneD, IdMagazzino, FlStatoProvvisorio,"
        " ImpegnatoCli, OrdinatoFor, ImpegnatoPrd, OrdinatoPrd)"
        " VALUES (:K, 2, 1, :K, 2026, :D, 'DAD-M6', '', '', '', '', '', :M, :P, :IC, :OF, :IP, :OP)",
        {{"K", k},
         {"D", QString::fromLatin1(consegna) + " 00:00:00.000"},
         {"M", magazzino},
         {"P", provv},
         {"IC", ic},
         {"OF", of},
         {"IP", ip},
         {"OP", op}});
  }
  // Fixes what the tests do not vary: a row in state 2, delivery on 30 June 2026, document of 1
  // March. The defaults of 0 for saldo and kOrdine describe a row that fulfils no order.
  bool Check(TXParamCheckDisp& p, int kind, long double qta, int magazzino = 1, long double saldo = 0,
             int kOrdine = 0) {
    return mag->ControlloDisponibilita(tipodoc::kMovimentoMagazzino, p, "DAD-M6", "NR", magazzino, kind, 1, qta, 0, 2,
                                       Day(2026, 6, 30), Day(2026, 3, 1), kOrdine, saldo);
  }
  // Texts pile up in the presenter until Clear is called, so a test that counts messages must
  // clear it between cases.
  QStringList Testi() const {
    QStringList t;
    for (const auto& r : presenter->Shown()) t << r.text;
    return t;
  }

  std::unique_ptr<TDMIBbas> rules;
};

// The kind chooses warehouses, dates and states. For kind 12 the commitments of 15 July and 1
// August fall after the date given and the provisional one is excluded, which leaves 4, 2 and 1 to
// apply to the stock of 10. Kind 10 returns 15, the stock of both warehouses, although warehouse 1
// is passed.
TEST_P(StockAvailabilityTest, AvailableQuantity) {
  // Warehouse 1: 10 - (4 + 3 + 6) - 1 + 2 + 5 (every commitment of the
  // progressives, provisional ones too).
  EXPECT_EQ(mag->LeggiQtaDisponibile(1, "DAD-M6", 1, Day(2026, 6, 30), Day(2026, 3, 1), true), 3);
  // All warehouses: 15 - 14 - 1 + 2 + 5.
  EXPECT_EQ(mag->LeggiQtaDisponibile(3, "DAD-M6", 1, Day(2026, 6, 30), Day(2026, 3, 1), true), 7);
  // Dated up to 30/06 in warehouse 1, without provisional ones: 10 - 4 - 1 + 2.
  EXPECT_EQ(mag->LeggiQtaDisponibile(12, "DAD-M6", 1, Day(2026, 6, 30), Day(2026, 3, 1), true), 7);
  // 10: the stock alone.
  EXPECT_EQ(mag->LeggiQtaDisponibile(10, "DAD-M6", 1, Day(2026, 6, 30), Day(2026, 3, 1), true), 15);
}

TEST_P(StockAvailabilityTest, TheCheckOfARow) {
  TXParamCheckDisp p;
  // p is kept from one check to the next and remembers the last row that passed, so it must be
  // initialised before the first check. Initialising it again makes it forget.
  mag->InitParamCheckDisponibile(p);
  // Kind 1 warns and passes.
  EXPECT_TRUE(Check(p, 1, 4));
  ASSERT_EQ(Testi().size(), 1);
  // Available 3, asked 4, missing 1. The amounts go through the application's own formatter, so
  // the expectation follows the configured number format instead of fixing one.
  EXPECT_EQ(Testi()[0],
            "Articolo <DAD-M6>\n Magazzino <1>\n\nDisponibilità di magazzino insufficiente\n"
            "Quantità richiesta: " +
                FormatiApplicazione().FormattaDisplay(fnQuantita, 4) +
                "\nQuantità disponibile: " + FormatiApplicazione().FormattaDisplay(fnQuantita, 3) +
                "\nQuantità mancante: " + FormatiApplicazione().FormattaDisplay(fnQuantita, 1) + "\n");
  presenter->Clear();
  // The same row again: nothing, even with the stock changed.
  Exec("UPDATE EsistenzeArt SET Esistenza = 0");
  // The same product, kind and quantity passed a moment ago, so p answers without reading the
  // stock, which is now 0. This spares the user a second identical warning.
  EXPECT_TRUE(Check(p, 1, 4));
  EXPECT_TRUE(Testi().isEmpty());
  // Puts the fixture's stock back, so the next cases count from 3 in warehouse 1 and 7 overall
  // again.
  Exec("UPDATE EsistenzeArt SET Esistenza = 10 WHERE IdMagazzino = 1");
  Exec("UPDATE EsistenzeArt SET Esistenza = 5 WHERE IdMagazzino = 2");
  // Kind 2 blocks; after the block the same row is checked again.
  EXPECT_FALSE(Check(p, 2, 5));
  // A blocked row is not remembered, so the second attempt is checked afresh and gives its own
  // message, two in total. Otherwise repeating the entry would be enough to get past the block.
  EXPECT_FALSE(Check(p, 2, 5));
  EXPECT_EQ(Testi().size(), 2);
  presenter->Clear();
  // Kind 3: all warehouses (7), no warehouse line; kind 4 blocks.
  mag->InitParamCheckDisponibile(p);
  EXPECT_TRUE(Check(p, 3, 8));
  ASSERT_EQ(Testi().size(), 1);
  // The search is case sensitive: the words "di magazzino" in the message body do not match, so
  // this really looks for the missing warehouse line.
  EXPECT_FALSE(Testi()[0].contains("Magazzino"));
  EXPECT_FALSE(Check(p, 4, 9));
  presenter->Clear();
  // Enough: nothing shown.
  EXPECT_TRUE(Check(p, 2, 3));
  // Three asked and three available: a request equal to what is available passes without a
  // message.
  EXPECT_TRUE(Testi().isEmpty());
  // Kind 0 (all warehouses, 7): silent, still blocking.
  EXPECT_FALSE(Check(p, 0, 8));
  EXPECT_TRUE(Testi().isEmpty());
  // Not a row in state 2: passes.
  EXPECT_TRUE(mag->ControlloDisponibilita(tipodoc::kMovimentoMagazzino, p, "DAD-M6", "NR", 1, 2, 1, 50, 0, 1, 0,
                                          Day(2026, 3, 1), 0, 0));
  // A row fulfilling an order row with a residual of 8: it takes 1 more.
  EXPECT_TRUE(Check(p, 2, 9, 1, 8, 77));
  // Beyond the residual by 4: blocked (3 available).
  EXPECT_FALSE(Check(p, 2, 12, 1, 8, 77));
  // The order row already commits 8, so the check concerns what goes beyond it: 12 - 8 = 4 against
  // 3 available. The message reports that 4 as requested, not the 12. In the case before, 9 - 8 =
  // 1 fits.
  EXPECT_TRUE(Testi().last().contains("Quantità richiesta: " + FormatiApplicazione().FormattaDisplay(fnQuantita, 4)));
}

TEST_P(StockAvailabilityTest, TheDatedCheck) {
  TXParamCheckDisp p;
  mag->InitParamCheckDisponibile(p);
  // 8 against the 7 available by 30 June. The same kind gives that 7 in the test of the quantities
  // above.
  EXPECT_FALSE(Check(p, 12, 8));
  ASSERT_EQ(Testi().size(), 1);
  // The dated text writes "Quantita" without the accent and adds the date, unlike the undated
  // message, so the two must be matched separately.
  EXPECT_TRUE(Testi()[0].contains(
      "Quantita disponibile al 30/06/2026: " + FormatiApplicazione().FormattaDisplay(fnQuantita, 7) + "\n"))
      << Testi()[0].toStdString();
  EXPECT_TRUE(Testi()[0].contains(" Magazzino <1>"));
}

TEST_P(StockAvailabilityTest, TheCheckOfADetailRow) {
  // A batch balance of 2 and a minimum of 1 that a batch ignores.
  Exec(
      "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto, IdDimensioneD, Esistenza)"
      " VALUES (2026, 1, 'CAV-3G15', '', '', 'C26010001', '', 2)");
  Exec("UPDATE Articoli SET ScortaMinima = 1 WHERE IdProdotto = 'CAV-3G15'");
  TDatiLotti d;
  // Initialised first so that the fields this test leaves out, such as variant and location, have
  // defined values when the check reads them.
  mag->InitDatiLotto(d);
  d.Prodotto = "CAV-3G15";
  d.IdLotto = "C26010001";
  d.IdMagazzino = 1;
  d.DataDoc = Day(2026, 3, 1);
  d.Quantita = 2;
  d.IdUM = "MT";
  // The whole balance of 2 may be taken. If the product's minimum of 1 were applied to the batch,
  // no more than 1 would be available and this would fail.
  EXPECT_TRUE(mag->ControlloDisponibilitaDettaglio(tipodoc::kMovimentoMagazzino, d, 2, 0, 2, Day(2026, 6, 30)));
  d.Quantita = 3;
  // One more than the batch holds: kind 2 blocks, and the message names the batch between the
  // product and the warehouse.
  EXPECT_FALSE(mag->ControlloDisponibilitaDettaglio(tipodoc::kMovimentoMagazzino, d, 2, 0, 2, Day(2026, 6, 30)));
  ASSERT_EQ(Testi().size(), 1);
  EXPECT_TRUE(
      Testi()[0].startsWith("Articolo <CAV-3G15>\n Lotto <C26010001>\n Magazzino <1>\n\n"
                            "Disponibilità di magazzino insufficiente\n"))
      << Testi()[0].toStdString();
  EXPECT_FALSE(Testi()[0].contains("Scorta minima"));
  // The same request of 3 under kind 3, which does not block, so the call returns true.
  EXPECT_TRUE(mag->ControlloDisponibilitaDettaglio(tipodoc::kMovimentoMagazzino, d, 3, 0, 2, Day(2026, 6, 30)));
}

TEST_P(StockAvailabilityTest, CommitmentProceduresOfADocument) {
  QStringList corse;
  // Replaces the run of the commitment procedures with a recorder. The test sees which ones are
  // called, in which order and with which document type and key, and MovImpegno is not touched.
  mag->ProceduraImpegni = [&](const QString& procedura, int tipo, int k) {
    corse << QString("%1 %2 %3").arg(procedura).arg(tipo).arg(k);
  };
  // Writes the same value to the four commitment options. The old record is deleted first, and the
  // configuration cache emptied at the end, or the next call would still use the options read
  // before.
  auto opzioni = [&](const char* valore) {
    const QString v = QString::fromLatin1(valore);
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SBAS' AND NumConfig = '01'");
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES ('SBAS', '01', :O, 0, 0, 0)",
        {{"O", "FlGesImpegnatoC=" + v + "\nFlGesOrdinatoF=" + v + "\nFlGesImpegnatoP=" + v + "\nFlGesOrdinatoP=" + v}});
    XZT4Config->Clear();
  };
  // The options off (the plain record, not the one the base module
  // registers, which turns all four on): nothing runs, true.
  ConfigStore().RegistraClasse<TXZT4ConfigSBAS01>(QStringLiteral("SBAS"), QStringLiteral("01"));
  opzioni("0");
  EXPECT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 41, -1));
  EXPECT_TRUE(corse.isEmpty());
  // On: an order runs IC then IPP.
  opzioni("1");
  EXPECT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 41, -1));
  // Supplier orders run OF then OPP, while the production forecast runs OPP alone. The numbers in
  // the recorded texts are the document types: 2, 12 and 5.
  EXPECT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineFornitore, 42, -1));
  EXPECT_TRUE(mag->AggiornaMovImpegno(tipodoc::kPrevisioneProduzione, 43, 3));
  EXPECT_EQ(corse,
            (QStringList{"spAggiornaMovImpegniIC 2 41", "spAggiornaMovImpegniIPP 2 41", "spAggiornaMovImpegniOF 12 42",
                         "spAggiornaMovImpegniOPP 12 42", "spAggiornaMovImpegniOPP 5 43"}));
  EXPECT_TRUE(Testi().isEmpty());
  // The value 1 as third argument is refused for an order: the call returns false and shows the
  // error under the common prefix, without throwing.
  EXPECT_FALSE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 41, 1));
  EXPECT_EQ(Testi(), QStringList{QString::fromUtf8(stockmsg::kErroreImpegni) + "Parametri non validi per la funzione "
                                                                               "AggiornaMovImpegno"});
  // A failing procedure: its text after the same prefix.
  presenter->Clear();
  mag->ProceduraImpegni = [](const QString&, int, int) { throw XException("procedura assente"); };
  // The exception of the procedure stops inside the call, which turns it into one message and a
  // false result, so the caller has to look at the return value.
  EXPECT_FALSE(mag->AggiornaMovImpegno(tipodoc::kPackingList, 44, 0));
  EXPECT_EQ(Testi(), QStringList{QString::fromUtf8(stockmsg::kErroreImpegni) + "procedura assente"});
}

TEST_P(StockAvailabilityTest, TheCommitmentsOfAnOrder) {
  // Starts from an empty table, without the fixture's commitments.
  Exec("DELETE FROM MovImpegno");
  // An order of 10 pieces of DAD-M6 and 2 boxes of 100 (order rows keep
  // their quantity in QuantitaOrd), one row descriptive, one not committed.
  Exec(
      "INSERT INTO OrdiniCliTeste (KOrdiniCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, DataDocumento,"
      " IdMagazzino, DataConsegna) VALUES (41, 'CL', 'C0001', 2026, 0, 7, '2026-03-02 00:00:00.000', 1,"
      " '2026-04-30 00:00:00.000')");
  // Row 411 has its own delivery date but warehouse 0, so its commitment must take warehouse 1
  // from the order's header.
  Exec(
      "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, IdUm, FattConvProd,"
      " QuantitaOrd, QuantitaSpe, QuantitaAnn, QuantitaSal, IdMagazzino, DataConsegna, FlImpegnato)"
      " VALUES (411, 41, 1, 1, 'DAD-M6', 'NR', 1, 10, 0, 0, 0, 0, '2026-04-15 00:00:00.000', 1)");
  // Row 412 is the reverse: it has warehouse 2 and no date, so the header's 30 April applies. Its
  // 2 boxes of 100 commit 200, in the stock unit.
  Exec(
      "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, IdUm, FattConvProd,"
      " QuantitaOrd, QuantitaSpe, QuantitaAnn, QuantitaSal, IdMagazzino, FlImpegnato)"
      " VALUES (412, 41, 2, 1, 'DAD-M6', 'CF', 100, 2, 0, 0, 0, 2, 1)");
  Exec(
      "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, QuantitaOrd, FlImpegnato)"
      " VALUES (413, 41, 3, 0, '', 0, 1)");
  Exec(
      "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, IdUm, FattConvProd,"
      " QuantitaOrd, QuantitaSpe, QuantitaAnn, QuantitaSal, IdMagazzino, FlImpegnato)"
      " VALUES (414, 41, 4, 1, 'DAD-M6', 'NR', 1, 7, 0, 0, 0, 0, 0)");
  // Turns each commitment into one line of text, ordered by row key, so a difference in row,
  // warehouse, quantity, date or year shows up in a single comparison.
  auto righe = [&] {
    QStringList r;
    for (const auto& row : sqlrows::AllRows(*company,
                                            "SELECT KRigoDoc, IdMagazzino, ImpegnatoCli, DataConsegna, Esercizio"
                                            " FROM MovImpegno WHERE FlTipoDocum = 2 AND KTestaDoc = 41"
                                            " ORDER BY KRigoDoc")) {
      r << QString("%1 %2 %3 %4 %5")
               .arg(row.Int("KRigoDoc"))
               .arg(row.Int("IdMagazzino"))
               .arg(double(row.Amount("ImpegnatoCli")))
               .arg(dateFromDayNumber(row.Day("DataConsegna")).toString("dd/MM/yyyy"))
               .arg(row.Int("Esercizio"));
    }
    return r;
  };
  // The base module's record: all four options on, an order runs IC and IPP.
  ASSERT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 41, -1)) << Testi().join("|").toStdString();
  const QStringList attese{"411 1 10 15/04/2026 2026", "412 2 200 30/04/2026 2026"};
  EXPECT_EQ(righe(), attese);
  // Running the procedure twice must give the same two lines: it rebuilds the document's
  // commitments and does not add to them.
  ASSERT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 41, -1));
  EXPECT_EQ(righe(), attese);
  // 4 pieces delivered: 6 left.
  Exec("UPDATE OrdiniCliRighe SET QuantitaSpe = 4 WHERE KOrdiniCliR = 411");
  ASSERT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 41, 0));
  // Row 411 drops to 10 - 4 = 6, and row 412, which had no delivery, stays at 200.
  EXPECT_EQ(righe(), (QStringList{"411 1 6 15/04/2026 2026", "412 2 200 30/04/2026 2026"}));
  // Fully delivered rows leave.
  Exec("UPDATE OrdiniCliRighe SET QuantitaSpe = QuantitaOrd");
  ASSERT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 41, 0));
  // Rows with nothing left to deliver have their commitment removed, not kept at 0.
  EXPECT_TRUE(righe().isEmpty());
  // A supplier order runs OF and OPP.
  Exec(
      "INSERT INTO OrdiniForTeste (KOrdiniForT, IdFornitoreTp, IdFornitore, Anno, Serie, Numero, DataDocumento,"
      " IdMagazzino) VALUES (42, 'FO', 'F0001', 2026, 0, 3, '2026-03-05 00:00:00.000', 1)");
  Exec(
      "INSERT INTO OrdiniForRighe (KOrdiniForR, KOrdiniForT, NumOrdine, TipoRigo, IdProdotto, IdUm, FattConvProd,"
      " QuantitaOrd, QuantitaSpe, QuantitaAnn, QuantitaSal, IdMagazzino)"
      " VALUES (421, 42, 1, 1, 'DAD-M6', 'NR', 1, 50, 10, 5, 0, 0)");
  ASSERT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineFornitore, 42, -1));
  // 50 ordered - 10 delivered - 5 cancelled = 35 still to come. The row's warehouse 0 again gives
  // way to the header's 1, and the customer column stays at 0.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovImpegno WHERE FlTipoDocum = 12 AND KTestaDoc = 42 AND OrdinatoFor = 35"
                " AND IdMagazzino = 1 AND ImpegnatoCli = 0"),
            1);
  EXPECT_TRUE(Testi().isEmpty());
}

// An order row split into batch lines commits each line on its own, so
// that the dated availability of one batch counts only its lines.
TEST_P(StockAvailabilityTest, EachDetailLineOfAnOrderRowIsACommitment) {
  Exec(
      "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto, IdDimensioneD, Esistenza)"
      " VALUES (2026, 1, 'DAD-M6', '', '', 'L1', '', 8)");
  Exec(
      "INSERT INTO OrdiniCliTeste (KOrdiniCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, DataDocumento,"
      " IdMagazzino, DataConsegna) VALUES (43, 'CL', 'C0001', 2026, 0, 8, '2026-03-02 00:00:00.000', 1,"
      " '2026-04-30 00:00:00.000')");
  // One order row of 10, divided below into 6 of L1 and 4 of L2. The row and its lines describe
  // the same goods, so committing both would count them twice.
  Exec(
      "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, IdUm, FattConvProd,"
      " QuantitaOrd, QuantitaSpe, QuantitaAnn, QuantitaSal, IdMagazzino, FlImpegnato)"
      " VALUES (431, 43, 1, 1, 'DAD-M6', 'NR', 1, 10, 0, 0, 0, 1, 1)");
  for (auto [k, lotto, q] : {std::tuple{4311, "L1", 6}, std::tuple{4312, "L2", 4}})
    company->ExecSQL(
        "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdVariante, Gruppo,"
        " IdLotto, IdDimensioneD, Quantita, QuantitaSpe, QuantitaAnn, QuantitaSal, Prezzo)"
        " VALUES (:K, 2, 43, 431, '', '', :L, '', :Q, 0, 0, 0, 0)",
        {{"K", k}, {"L", lotto}, {"Q", q}});
  TDatiLotti d;
  mag->InitDatiLotto(d);
  d.Prodotto = "DAD-M6";
  d.IdLotto = "L1";
  d.IdMagazzino = 1;
  d.DataDoc = Day(2026, 3, 1);
  // A date at the end of the year, later than the deliveries used here, so none of them is left
  // out for its date.
  const DayNumber consegna = Day(2026, 12, 31);
  // Both readings are taken before the commitments are made. The product already carries those of
  // the fixture, so its later value is judged by the difference from this one.
  const long double lottoPrima = mag->LeggiQtaDisponibileDettaglio(11, d, consegna, d.DataDoc, false);
  const long double prodottoPrima = mag->LeggiQtaDisponibile(11, "DAD-M6", 1, consegna, d.DataDoc, false);
  ASSERT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 43, 0)) << Testi().join("|").toStdString();
  QStringList righe;
  for (const auto& r : sqlrows::AllRows(*company,
                                        "SELECT IdLotto, ImpegnatoCli FROM MovImpegno WHERE FlTipoDocum = 2"
                                        " AND KTestaDoc = 43 ORDER BY IdLotto"))
    righe << r.Text("IdLotto") + ' ' + QString::number(double(r.Amount("ImpegnatoCli")));
  EXPECT_EQ(righe, (QStringList{"L1 6", "L2 4"}));
  EXPECT_EQ(ConfrontaValori(6, lottoPrima, 8), 0);
  // L1 has 8 in stock and its own line commits 6, which leaves 2. Had the whole row of 10 been
  // charged to the batch, the result would be negative.
  EXPECT_EQ(ConfrontaValori(6, mag->LeggiQtaDisponibileDettaglio(11, d, consegna, d.DataDoc, false), 2), 0);
  // For the product as a whole the two lines together take 6 + 4 = 10, the quantity of the row.
  EXPECT_EQ(
      ConfrontaValori(6, mag->LeggiQtaDisponibile(11, "DAD-M6", 1, consegna, d.DataDoc, false), prodottoPrima - 10), 0);
  // L1 half delivered: its line commits what is left.
  Exec("UPDATE DettQtaDoc SET QuantitaSpe = 3 WHERE KDettQta = 4311");
  ASSERT_TRUE(mag->AggiornaMovImpegno(tipodoc::kOrdineCliente, 43, 0));
  // The delivery is recorded on the detail line alone: 6 - 3 = 3 remain committed, so the batch
  // has 8 - 3 = 5 available.
  EXPECT_EQ(ConfrontaValori(6, mag->LeggiQtaDisponibileDettaglio(11, d, consegna, d.DataDoc, false), 5), 0);
}

// The company upgrade renames the commitment columns still under their old
// names and keeps their amounts; a second run finds nothing to do.
TEST_P(StockAvailabilityTest, TheUpgradeRenamesTheCommitmentColumns) {
  // The statements are built from the names of the existing columns. Only those under an old name
  // give a rename, and the key and the columns already renamed are passed over.
  EXPECT_EQ(IstruzioniRinominaImpegni(tdbSQLServer, {"KMovImpegno", "ImpCli", "OrdFor", "ImpegnatoPrd", "OrdinatoPrd"}),
            (QStringList{"EXEC sp_rename N'MovImpegno.ImpCli', N'ImpegnatoCli', N'COLUMN'",
                         "EXEC sp_rename N'MovImpegno.OrdFor', N'OrdinatoFor', N'COLUMN'"}));
  // Each text completes the RENAME COLUMN statement and turns a current name into its old one,
  // giving the upgrade a company to work on.
  for (const char* c :
       {"ImpegnatoCli TO ImpCli", "OrdinatoFor TO OrdFor", "ImpegnatoPrd TO ImpPrd", "OrdinatoPrd TO OrdPrd"})
    Exec(QStringLiteral("ALTER TABLE MovImpegno RENAME COLUMN ") + QLatin1String(c));
  AggiornaColonneImpegni(*company);
  // The customer commitments of the fixture add up to 4 + 3 + 1 + 6 = 14. Finding that sum under
  // the new name shows that the column was renamed with its contents, not created again empty.
  EXPECT_EQ(
      ConfrontaValori(6, sqlrows::AmountOf(company->ScalarValue("SELECT SUM( ImpegnatoCli ) FROM MovImpegno")), 14), 0);
  EXPECT_EQ(ConfrontaValori(6, sqlrows::AmountOf(company->ScalarValue("SELECT SUM( OrdinatoPrd ) FROM MovImpegno")), 5),
            0);
  AggiornaColonneImpegni(*company);
  // With the new names already present the list is empty, which is what makes the repeated upgrade
  // above harmless.
  EXPECT_TRUE(IstruzioniRinominaImpegni(company->TipoDataBase(), {"ImpegnatoCli", "OrdinatoFor"}).isEmpty());
}

}  // namespace

// Runs the cases of this fixture on the backends. The unnamed namespace is already closed here,
// but its names remain visible in the rest of the same source.
TAVO_INSTANTIATE_BACKENDS(StockAvailabilityTest);
