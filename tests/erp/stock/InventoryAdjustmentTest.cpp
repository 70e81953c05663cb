// Physical-inventory adjustments of the ordinary stock and of the phase
// stock, one counted line at a time, and the split of a load row by the load
// price of its batches.
#include <mutex>
#include <thread>

#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/config/XZT4Config.h"
#include "support/TestConnections.h"
#include "erp/stock/StockMessages.h"

namespace {

using sqlrows::AmountOf;
using stocktest::Day;

// Holds the client tables that an adjustment writes through. Linea and LineaFase describe one
// counted line and lend it these tables as plain pointers, so a parameter record must not be used
// after TearDown. The tests pass sezione and protocollo back in from call to call, which is how
// consecutive lines end up in the same movement.
class InventoryAdjustmentTest : public stocktest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // The base set-up can end without a company database. Nothing below works without one, and the
    // tables then stay null.
    if (!company) return;
    // The filters match no record, so each table starts empty and receives just what the
    // adjustment reads or adds.
    testaMov = Client("MovMagazzinoT", "Esercizio = -1");
    dett = Client("DettQtaDoc", "KDettQta = -1");
    prot = Client("ProtMagazzino", "Esercizio = -1");
    lotti = Client("LottiSaldi", "IdProdotto = ''");
    righeFase = Client("CLVMovMagazzino", "KMagTR = -1");
    testeFase = Client("CLVMovMagazzinoT", "Esercizio = -1");
    esistFase = Client("CLVEsistenzeArtFase", "Esercizio = -1");
    // RV is a load causal: a shortage is booked as a load with a negative quantity, not as an
    // unload.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlAltriCarQta, FlAltriCarVal, FlClasse,"
        " FlTipoPrezzo, FlGesFase) VALUES ('RV', 'Rettifica inventario', 1, 1, 1, 0, 1, 1)");
    // Both products cost 4 at standard, the unit value expected wherever there are no loads to
    // average. INV is a plain product, LOT is managed by batch.
    for (const char* p : {"INV", "LOT"})
      company->ExecSQL(
          "INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, FlTipoValFP, FlTipoCarico, CostoStandard)"
          " VALUES (:P, :P, 'NR', 0, 0, 4)",
          {{"P", QString::fromLatin1(p)}});
    Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'LOT'");
    // Ordinary and phase movements count on separate columns of the same year record, so the first
    // protocols are 41 and 71.
    Exec("UPDATE ProtMagazzino SET Progressivo = 40, CLVProgressivo = 70 WHERE Esercizio = 2026");
  }
  void TearDown() override {
    // The pointers are null when SetUp stopped early. Tables and modules are released before the
    // base class tears down the database they work on.
    for (auto* t :
         {testaMov.get(), dett.get(), prot.get(), lotti.get(), righeFase.get(), testeFase.get(), esistFase.get()})
      if (t) t->Close();
    testaMov.reset();
    dett.reset();
    prot.reset();
    lotti.reset();
    righeFase.reset();
    testeFase.reset();
    esistFase.reset();
    clv.reset();
    LedgerTest::TearDown();
  }
  // Without an explicit connection the table works on the fixture's database; the test with two
  // connections passes its own.
  std::unique_ptr<TXClientTable> Client(const char* table, const char* empty, TXDatabase* on = nullptr) {
    return stocktest::TabellaClient(on ? on : company.get(), table, empty);
  }
  // QtaMov carries the book quantity and QtaFis the counted one. The movement is counted minus
  // book: 10 in the books and 7 on the shelf give -3.
  TParamMovRetInvFis Linea(const char* prodotto, long double libro, long double contato, const char* lotto = "") {
    TParamMovRetInvFis p;
    p.IdInventario = "INV26";
    p.IdProdotto = prodotto;
    p.Lotto = lotto;
    p.Magazzino = 1;
    p.QtaMov = libro;
    p.QtaFis = contato;
    p.DataMov = Day(2026, 6, 30);
    p.IdCausaleMov = "RV";
    p.Anno = 2026;
    p.TRSMovMagazzino = mov.get();
    p.TRSMovMagazzinoT = testaMov.get();
    p.TRSDettQtaDoc = dett.get();
    p.TRSProtMaga = prot.get();
    p.TRSEsistenze = esist.get();
    p.TRSLottiSaldi = lotti.get();
    return p;
  }
  // The same line for phase F10 of the phase stock. It shares the detail and protocol tables with
  // the ordinary line but has no batch balance table, since the phase stock record carries the
  // batch itself.
  TParamCLVMovRetInvFis LineaFase(const char* prodotto, long double libro, long double contato,
                                  const char* lotto = "") {
    TParamCLVMovRetInvFis p;
    p.IdInventario = "INVF";
    p.IdProdotto = prodotto;
    p.IdFase = "F10";
    p.Lotto = lotto;
    p.Magazzino = 1;
    p.QtaMov = libro;
    p.QtaFis = contato;
    p.DataMov = Day(2026, 6, 30);
    p.IdCausaleMov = "RV";
    p.Anno = 2026;
    p.TRSCLVMovMagazzino = righeFase.get();
    p.TRSCLVMovMagazzinoT = testeFase.get();
    p.TRSDettQtaDoc = dett.get();
    p.TRSProtMaga = prot.get();
    p.TRSCLVEsistenzeArtFase = esistFase.get();
    return p;
  }
  // Created on first use, so tests of the ordinary stock do without it. Later calls in a test get
  // the same object.
  TDMIBClv& Clv() {
    if (!clv) {
      clv.reset(CreaDMIBClv(nullptr));
      clv->SetDatabase(company.get());
    }
    return *clv;
  }
  long double Somma(const QString& sql) { return AmountOf(company->ScalarValue(sql)); }
  // Adds up all stock records of the product; COALESCE turns the sum over no records into 0.
  long double Stock(const char* prodotto) {
    return Somma(QStringLiteral("SELECT COALESCE( SUM( Esistenza ), 0 ) FROM EsistenzeArt WHERE IdProdotto = '%1'")
                     .arg(QLatin1String(prodotto)));
  }
  // The column name is pasted into the statement because a name cannot be a bound value, so
  // callers should pass literals. The batch must match exactly and the product is not filtered.
  long double Fase(const char* lotto, const char* col = "Esistenza") {
    return Somma(QStringLiteral("SELECT COALESCE( SUM( %1 ), 0 ) FROM CLVEsistenzeArtFase WHERE IdFase = 'F10' AND"
                                " IdLotto = '%2'")
                     .arg(QLatin1String(col), QLatin1String(lotto)));
  }

  std::unique_ptr<TXClientTable> testaMov, dett, prot, lotti, righeFase, testeFase, esistFase;
  std::unique_ptr<TDMIBClv> clv;
};

TEST_P(InventoryAdjustmentTest, OneLineOpensTheMovementAndMovesTheStock) {
  int sezione = 0, protocollo = 0;
  // Book and count agree, so the call succeeds without writing a row and sezione stays 0.
  ASSERT_TRUE(mag->CreaMovRettificaInvFisico(false, Linea("INV", 10, 10), sezione, protocollo));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 0);
  EXPECT_EQ(sezione, 0);
  ASSERT_TRUE(mag->CreaMovRettificaInvFisico(false, Linea("INV", 10, 7), sezione, protocollo))
      << Shown().join('|').toStdString();
  EXPECT_EQ(protocollo, 41);
  // sezione counts the rows of the current movement. It also gives the order number in steps of
  // 1024: row 1 gets 1024, row 2 gets 2048.
  EXPECT_EQ(sezione, 1);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtMagazzino WHERE Esercizio = 2026"), 41);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE Esercizio = 2026 AND Protocollo = 41 AND FlOrigine = 3"), 1);
  EXPECT_EQ(Somma("SELECT Quantita FROM MovMagazzino"), -3);
  EXPECT_EQ(Int("SELECT NumOrdine FROM MovMagazzino"), 1024);
  EXPECT_EQ(company->ScalarValue("SELECT RifDocumento FROM MovMagazzino").toString(), "INV26");
  // Valued at the standard cost: no loads to average.
  EXPECT_EQ(Somma("SELECT PrezzoMov FROM MovMagazzino"), 4);
  // -3 pieces at the standard cost of 4.
  EXPECT_EQ(Somma("SELECT Valore FROM MovMagazzino"), -12);
  EXPECT_EQ(Stock("INV"), -3);
  // Left unvalued on request.
  auto p = Linea("INV", 5, 6);
  p.FlIgnoraVal = true;
  ASSERT_TRUE(mag->CreaMovRettificaInvFisico(false, p, sezione, protocollo));
  EXPECT_EQ(sezione, 2);
  EXPECT_EQ(Somma("SELECT Valore FROM MovMagazzino WHERE NumOrdine = 2048"), 0);
  // The second line adds 6 - 5 = 1 to the -3 of the first: an unvalued row still moves the
  // quantity.
  EXPECT_EQ(Stock("INV"), -2);
}

TEST_P(InventoryAdjustmentTest, BatchesOfOneProductShareTheirRowUnlessAskedApart) {
  int sezione = 0, protocollo = 0;
  // A brings 7 - 10 = -3 and B brings 5 - 4 = 1. They share one row of -2, while each batch keeps
  // its own detail line and its own balance.
  ASSERT_TRUE(mag->CreaMovRettificaInvFisico(false, Linea("LOT", 10, 7, "A"), sezione, protocollo))
      << Shown().join('|').toStdString();
  ASSERT_TRUE(mag->CreaMovRettificaInvFisico(false, Linea("LOT", 4, 5, "B"), sezione, protocollo))
      << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 1);
  EXPECT_EQ(Somma("SELECT Quantita FROM MovMagazzino"), -2);
  // Type 99 marks the detail lines of ordinary movement rows; those of phase rows carry 199.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99"), 2);
  EXPECT_EQ(Stock("LOT"), -2);
  EXPECT_EQ(Somma("SELECT SUM( Esistenza ) FROM LottiSaldi WHERE IdProdotto = 'LOT' AND IdLotto = 'A'"), -3);
  EXPECT_EQ(Somma("SELECT SUM( Esistenza ) FROM LottiSaldi WHERE IdProdotto = 'LOT' AND IdLotto = 'B'"), 1);
  // Still 1, because the second batch joined the existing row instead of adding one.
  EXPECT_EQ(sezione, 1);
  // With this option at 2 the next batch gets a row of its own, although product and movement are
  // the same.
  SetOption("BMAG", "01", "FlChDettInvGiac", "2");
  ASSERT_TRUE(mag->CreaMovRettificaInvFisico(false, Linea("LOT", 4, 6, "C"), sezione, protocollo));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 2);
  EXPECT_EQ(sezione, 2);
}

TEST_P(InventoryAdjustmentTest, TheRowAfterTheHundredAndFirstOpensANewMovement) {
  int sezione = 0, protocollo = 0;
  // Each pass adds one piece of the same product. Without batches the lines are not merged, so 102
  // calls make 102 rows.
  for (int i = 0; i < 102; ++i) {
    auto p = Linea("INV", 1, 2);
    // Leaves the valuation out, as this test looks at row counts and quantities.
    p.FlIgnoraVal = true;
    ASSERT_TRUE(mag->CreaMovRettificaInvFisico(false, p, sezione, protocollo)) << i;
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE Protocollo = 41"), 101);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE Protocollo = 42"), 1);
  // The last row of the full movement is number 101, so its order number is 103424.
  EXPECT_EQ(Int("SELECT MAX( NumOrdine ) FROM MovMagazzino WHERE Protocollo = 41"), 101 * 1024);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE FlOrigine = 3"), 2);
  // The count starts again with the new movement: row 102 is the first of protocol 42.
  EXPECT_EQ(sezione, 1);
  EXPECT_EQ(Stock("INV"), 102);
}

TEST_P(InventoryAdjustmentTest, AMissingProductOrYearIsRefused) {
  int sezione = 0, protocollo = 0;
  EXPECT_FALSE(mag->CreaMovRettificaInvFisico(false, Linea("ZZ", 1, 2), sezione, protocollo));
  // The whole list is compared, so a refusal must produce exactly one text: the common prefix, the
  // product and the reason.
  EXPECT_EQ(Shown(), QStringList{QString::fromUtf8(stockmsg::kErroreRettifica) + "ZZ: Articolo non valido"});
  presenter->Clear();
  auto p = Linea("INV", 1, 2);
  // The date stays in 2026 and just the year changes, which shows that the year record is looked
  // up by Anno and not through the date.
  p.Anno = 2031;
  EXPECT_FALSE(mag->CreaMovRettificaInvFisico(false, p, sezione, protocollo));
  EXPECT_EQ(Shown(),
            QStringList{QString::fromUtf8(stockmsg::kErroreRettifica) + "Esercizio di magazzino <2031> non esistente"});
  presenter->Clear();
  // The phase version refuses the same product under its own prefix.
  EXPECT_FALSE(Clv().CreaMovRettificaCLVInvFisico(false, LineaFase("ZZ", 1, 2), sezione, protocollo));
  EXPECT_EQ(Shown(), QStringList{QString::fromUtf8(stockmsg::kErroreRettificaFasi) + "ZZ: Articolo non valido"});
}

TEST_P(InventoryAdjustmentTest, ThePhaseTwinRevaluesItsDetailLines) {
  int sezione = 0, protocollo = 0;
  ASSERT_TRUE(Clv().CreaMovRettificaCLVInvFisico(false, LineaFase("LOT", 10, 7, "A"), sezione, protocollo))
      << Shown().join('|').toStdString();
  EXPECT_EQ(protocollo, 71);
  EXPECT_EQ(Int("SELECT CLVProgressivo FROM ProtMagazzino WHERE Esercizio = 2026"), 71);
  // The ordinary counter must stay at 40 when a phase movement takes a number.
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtMagazzino WHERE Esercizio = 2026"), 40);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVMovMagazzinoT WHERE Protocollo = 71 AND FlOrigine = 3 AND FlEsterna = 0"), 1);
  EXPECT_EQ(Fase("A"), -3);
  EXPECT_EQ(Fase("A", "ProgrCaricoVal"), 0);  // the causal's positions on the phase stock
  ASSERT_TRUE(Clv().CreaMovRettificaCLVInvFisico(false, LineaFase("LOT", 4, 5, "B"), sezione, protocollo));
  // Batch A comes a second time with 1 - 2 = -1. It is added to the existing detail line of A,
  // giving -4, so two detail lines remain after three calls.
  ASSERT_TRUE(Clv().CreaMovRettificaCLVInvFisico(false, LineaFase("LOT", 2, 1, "A"), sezione, protocollo));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVMovMagazzino"), 1);
  // The row sums the three differences: -3 + 1 - 1 = -3.
  EXPECT_EQ(Somma("SELECT Quantita FROM CLVMovMagazzino"), -3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 199"), 2);
  EXPECT_EQ(Fase("A"), -4);
  EXPECT_EQ(Fase("B"), 1);
  // Valued at 4: the detail lines' values follow the row's new unit value.
  EXPECT_EQ(Somma("SELECT Valore FROM CLVMovMagazzino"), -12);
  EXPECT_EQ(Somma("SELECT COALESCE( SUM( RIValore ), 0 ) + 0 FROM CLVEsistenzeArtFase"), 0);
  // The three calls shared one row, so the count has not moved on.
  EXPECT_EQ(sezione, 1);
}

TEST_P(InventoryAdjustmentTest, PhaseSerialsCountWithTheMovementsSign) {
  std::unique_ptr<TDMIBMat> mat(CreaDMIBMat(nullptr));
  mat->SetDatabase(company.get());
  GestisciMatricole();
  ASSERT_TRUE(mat->CheckProdottoMatricole("TRP-18V", Day(2026, 6, 30)));
  // Each entry is a serial and its count. The second count is not a number, and its serial gets no
  // record: two of the three are written.
  const QStringList elenco{"TR2600001=-1", "TR2600002=abc", "TR2600003=2"};
  auto p = LineaFase("TRP-18V", 5, 2);
  // The record just points to the list, so the list must live until the call is over.
  p.ElencoMatricole = &elenco;
  int sezione = 0, protocollo = 0;
  ASSERT_TRUE(Clv().CreaMovRettificaCLVInvFisico(false, p, sezione, protocollo)) << Shown().join('|').toStdString();
  const int k = Int("SELECT KMagTR FROM CLVMovMagazzino");
  EXPECT_EQ(
      Int(QStringLiteral("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 199 AND KRigoDoc = %1").arg(k)),
      2);
  // The difference is 2 - 5 = -3, and its negative sign turns the listed -1 into 1.
  EXPECT_EQ(Somma("SELECT Quantita FROM MATDettMatricole WHERE IdMatricola = 'TR2600001' AND FlTipoDocumento = 199"),
            1);
  // A load causal on a negative difference: the serials leave.
  EXPECT_EQ(
      Int("SELECT FlTipoMovimento FROM MATDettMatricole WHERE IdMatricola = 'TR2600003' AND FlTipoDocumento = 199"),
      -1);
  mat.reset();
}

TEST_P(InventoryAdjustmentTest, TwoConnectionsTakeTwoProtocols) {
  // The test needs two writers at work at the same time, so the other backends skip it.
  if (backend() != tavotest::Backend::PostgreSQL) GTEST_SKIP() << "concurrent writers: PostgreSQL";
  std::mutex guard;
  // Each thread writes its own element and the main thread reads them after both joins, so the
  // arrays need no lock.
  int protocolli[2] = {0, 0};
  bool ok[2] = {false, false};
  auto worker = [&](int i) {
    std::unique_ptr<TXDatabase> mine;
    std::unique_ptr<TDMIBMag> own;
    std::unique_ptr<TXClientTable> r, t, d, pr, e, l;
    {
      // Opening the connections and tables is done one thread at a time. The lock ends with this
      // block, so the adjustments themselves can overlap.
      std::lock_guard<std::mutex> lock(guard);
      mine = tavotest::OpenCompanyDatabase(*db);
      own = std::make_unique<TDMIBMag>(nullptr);
      own->SetDatabase(mine.get());
      r = Client("MovMagazzino", "KMovMag = -1", mine.get());
      t = Client("MovMagazzinoT", "Esercizio = -1", mine.get());
      d = Client("DettQtaDoc", "KDettQta = -1", mine.get());
      pr = Client("ProtMagazzino", "Esercizio = -1", mine.get());
      e = Client("EsistenzeArt", "Esercizio = -1", mine.get());
      l = Client("LottiSaldi", "IdProdotto = ''", mine.get());
    }
    // Linea fills in the fixture's tables, which belong to another connection. All six pointers
    // are replaced below before the record is used. The counts 3 and 4 against a book quantity of
    // 1 give differences of 2 and 3.
    TParamMovRetInvFis p = Linea("INV", 1, i + 3);
    p.IdInventario = QStringLiteral("INV%1").arg(i);
    p.FlIgnoraVal = true;
    p.TRSMovMagazzino = r.get();
    p.TRSMovMagazzinoT = t.get();
    p.TRSDettQtaDoc = d.get();
    p.TRSProtMaga = pr.get();
    p.TRSEsistenze = e.get();
    p.TRSLottiSaldi = l.get();
    int sezione = 0;
    mine->StartTransaction();
    // The first argument is true here because the thread has opened the transaction itself and
    // ends it below; the other tests pass false and open none.
    ok[i] = own->CreaMovRettificaInvFisico(true, p, sezione, protocolli[i]);
    if (ok[i])
      mine->Commit();
    else
      mine->Rollback();
    // Closing is serialised like opening. The resets are written out because this lock, declared
    // last, would be released before the destructors of the other locals ran.
    std::lock_guard<std::mutex> lock(guard);
    for (auto* x : {r.get(), t.get(), d.get(), pr.get(), e.get(), l.get()}) x->Close();
    r.reset();
    t.reset();
    d.reset();
    pr.reset();
    e.reset();
    l.reset();
    // The module and then the connection go last, after the tables that were opened on it.
    own.reset();
    mine.reset();
  };
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  a.join();
  b.join();
  ASSERT_TRUE(ok[0] && ok[1]);
  EXPECT_NE(protocolli[0], protocolli[1]);
  // Either thread may come first, so the numbers are compared by smallest and largest: 41 and 42
  // with no gap and no repeat.
  EXPECT_EQ(std::min(protocolli[0], protocolli[1]), 41);
  EXPECT_EQ(std::max(protocolli[0], protocolli[1]), 42);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT Protocollo) FROM MovMagazzinoT WHERE FlOrigine = 3"), 2);
}

TAVO_INSTANTIATE_BACKENDS(InventoryAdjustmentTest);

// The load price of a batch as the valuation would find it: A 5, B 7.
class TPrezziPerLotto : public TDMIBMag {
 public:
  // Stands in for the valuation and notes each request as batch/price type, so tests can check
  // which batches were priced, in what order and with which type. Any other batch gets 6, the
  // price the test rows start with.
  long double CalcoloPrezzoCarico(const TXParamCalcoloPrezzoCarico& P) override {
    richieste << P.IdLotto + QLatin1Char('/') + QString::number(P.TipoPrezzo);
    if (P.IdLotto == QLatin1String("A")) return 5;
    if (P.IdLotto == QLatin1String("B")) return singolo ? 6 : 7;
    return 6;
  }
  QStringList richieste;
  bool singolo = false;
};

// Each test starts from one production load, row 9000: 10 pieces at 6, worth 60, made of 4 pieces
// of batch A and 6 of batch B. At the batch prices it is worth 4 * 5 + 6 * 7 = 62, so a split must
// raise the value by 2 on the ledgers and leave the quantity alone.
class BatchReturnSplitTest : public InventoryAdjustmentTest {
 protected:
  void SetUp() override {
    InventoryAdjustmentTest::SetUp();
    if (!company) return;
    // The loads are booked through mag; the object with the fixed prices does just the splitting.
    split = std::make_unique<TPrezziPerLotto>();
    split->SetDatabase(company.get());
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlCaricoLavQta, FlCaricoLavVal, FlGesProgetti,"
        " FlGesFase, FlTipoCausale) VALUES ('CP', 'Carico di produzione', 1, 1, 1, 1, 1, 0)");
    // Row 9000 points to this line through KRigoDoc 500. Its FlTipoVal of 1 becomes the price type
    // of the requests; with 0 no split takes place.
    Exec(
        "INSERT INTO PrevProduzDett (KPrevD, KPrevR, IdComponente, IdUm, Quantita, FlTipoVal) VALUES (500, 1, 'LOT',"
        " 'NR', 10, 1)");
    // Batch costs must be switched on, otherwise the split returns without doing anything.
    SetOption("SLOT", "01", "FlGesCMULot", "1");
    SetOption("SCOM", "01", "FlSaldiProgetto", "1");
    stocktest::Movimento m = Mov(9000, "CP", 10, 60, 6, Day(2026, 6, 10));
    m.IdProdotto = "LOT";
    Scrivi(m);
    mov->Edit();
    mov->FieldByName("FlTipoDocum")->SetAsInteger(98);
    mov->FieldByName("KRigoDoc")->SetAsInteger(500);
    // The order number matters: the row split off is expected at 13, ten after this one.
    mov->FieldByName("NumOrdine")->SetAsInteger(3);
    mov->FieldByName("IdUmDoc")->SetAsString("NR");
    mov->FieldByName("FattConvProd")->SetAsFloat(1);
    mov->FieldByName("QuantitaDoc")->SetAsFloat(10);
    mov->FieldByName("IdProgetto")->SetAsString("P1");
    mov->Post();
    // Stock, project and batch balances are all booked at the old price first. The split corrects
    // existing balances, so its results can be checked only if these start in step with the row.
    ASSERT_TRUE(Aggiorna(false));
    ASSERT_TRUE(mag->AggiornaEsistenzeProgetti(false, mov.get(), mag->lkCausaliMagaz, Progetti()));
    for (const auto& [lotto, q] : {std::pair<const char*, int>{"A", 4}, {"B", 6}}) {
      dett->Open();
      dett->Append();
      dett->FieldByName("FlTipoDocumento")->SetAsInteger(99);
      dett->FieldByName("KTestaDoc")->SetAsInteger(0);
      dett->FieldByName("KRigoDoc")->SetAsInteger(9000);
      dett->FieldByName("IdProdotto")->SetAsString("LOT");
      dett->FieldByName("IdLotto")->SetAsString(lotto);
      dett->FieldByName("Quantita")->SetAsFloat(q);
      dett->Post();
      TDatiLotti d;
      mag->InitDatiLotto(d);
      d.Prodotto = "LOT";
      d.IdLotto = lotto;
      d.IdMagazzino = 1;
      d.DataDoc = Day(2026, 6, 10);
      d.Quantita = q;
      // 24 for A and 36 for B, together the 60 of the row.
      d.Valore = q * 6;
      ASSERT_TRUE(mag->AggiornaSaldiLotti(0, "CP", d, lotti.get(), true, nullptr, 0));
    }
  }
  void TearDown() override {
    // This table exists just in the tests that asked for it, and it must go before the base class
    // releases the database.
    if (progetti) progetti->Close();
    progetti.reset();
    split.reset();
    InventoryAdjustmentTest::TearDown();
  }
  TXClientTable* Progetti() {
    if (!progetti) progetti = Client("EsistenzeProgetti", "IdProgetto = ''");
    return progetti.get();
  }
  bool Scomponi(long double& composto, QStringList* lista = nullptr) {
    // Reopened to read the row as it stands after any SQL of the test. The split works on the
    // current record, so the table must be placed on row 9000 first.
    mov->Close();
    mov->Open();
    // A fatal assertion cannot be used here, because Google Test allows it only in functions that
    // return void.
    EXPECT_TRUE(mov->Locate("KMovMag", 9000));
    return split->ScomponiRientroXPrezzoLotto(0, mov.get(), true, true, composto, lista);
  }
  // Quantity and value on every ledger of the product.
  std::pair<long double, long double> Livelli() {
    // Both figures come from the ordinary stock records; batches and projects are checked
    // separately.
    return {Stock("LOT"), Somma("SELECT SUM( CaricoLavVal ) FROM EsistenzeArt WHERE IdProdotto = 'LOT'")};
  }

  std::unique_ptr<TPrezziPerLotto> split;
  std::unique_ptr<TXClientTable> progetti;
};

TEST_P(BatchReturnSplitTest, EachBatchTakesItsLoadPrice) {
  long double composto = 0;
  ASSERT_TRUE(Scomponi(composto)) << Shown().join('|').toStdString();
  // One request per batch, in order, with the type taken from the production line.
  EXPECT_EQ(split->richieste, (QStringList{"A/1", "B/1"}));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE IdProdotto = 'LOT'"), 2);
  // The original row keeps the last batch, B, with 6 at 7. Batch A moves to a new row with 4 at 5.
  EXPECT_EQ(Somma("SELECT Quantita FROM MovMagazzino WHERE KMovMag = 9000"), 6);
  EXPECT_EQ(Somma("SELECT PrezzoMov FROM MovMagazzino WHERE KMovMag = 9000"), 7);
  EXPECT_EQ(Somma("SELECT Valore FROM MovMagazzino WHERE KMovMag = 9000"), 42);
  // The key of the new row is not known in advance, so it is found as the other row of the
  // product.
  const int nuovo = Int("SELECT KMovMag FROM MovMagazzino WHERE IdProdotto = 'LOT' AND KMovMag <> 9000");
  EXPECT_EQ(Somma(QStringLiteral("SELECT Quantita FROM MovMagazzino WHERE KMovMag = %1").arg(nuovo)), 4);
  EXPECT_EQ(Somma(QStringLiteral("SELECT Valore FROM MovMagazzino WHERE KMovMag = %1").arg(nuovo)), 20);
  EXPECT_EQ(Int(QStringLiteral("SELECT NumOrdine FROM MovMagazzino WHERE KMovMag = %1").arg(nuovo)), 13);
  // The detail line must follow its batch, or the new row would have no batch behind it.
  EXPECT_EQ(
      company
          ->ScalarValue(
              QStringLiteral("SELECT IdLotto FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KRigoDoc = %1").arg(nuovo))
          .toString(),
      "A");
  EXPECT_EQ(
      company->ScalarValue("SELECT IdLotto FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KRigoDoc = 9000").toString(),
      "B");
  EXPECT_EQ(Livelli(), (std::pair<long double, long double>{10, 62}));
  EXPECT_EQ(Somma("SELECT SUM( Esistenza ) FROM LottiSaldi WHERE IdProdotto = 'LOT'"), 10);
  // A falls from 24 to 20 and B rises from 36 to 42.
  EXPECT_EQ(Somma("SELECT SUM( ProgrCaricoVal ) FROM LottiSaldi WHERE IdProdotto = 'LOT' AND IdLotto = 'A'"), 20);
  EXPECT_EQ(Somma("SELECT SUM( ProgrCaricoVal ) FROM LottiSaldi WHERE IdProdotto = 'LOT' AND IdLotto = 'B'"), 42);
  EXPECT_EQ(Somma("SELECT Esistenza FROM EsistenzeProgetti WHERE IdProgetto = 'P1' AND IdProdotto = 'LOT'"), 10);
  EXPECT_EQ(Somma("SELECT ValoreCarico FROM EsistenzeProgetti WHERE IdProgetto = 'P1' AND IdProdotto = 'LOT'"), 62);
  EXPECT_EQ(composto, 0);  // not accumulated by the caller: left alone
}

// The shipped load-price procedure: each batch at its own average load cost
// (A: an earlier 4 at 4 and this 4 at 6, 5; B: an earlier 6 at 8 and this 6
// at 6, 7).
TEST_P(BatchReturnSplitTest, TheCompanyProcedurePricesEachBatch) {
  // Raises just the batch balances: A becomes 8 pieces worth 40 and B 12 pieces worth 84. The
  // stock records are not touched, which is why the levels below are still 10 and 62.
  Exec(
      "UPDATE LottiSaldi SET QtaCarico = QtaCarico + 4, ProgrCaricoVal = ProgrCaricoVal + 16, Esistenza = Esistenza + 4"
      " WHERE IdProdotto = 'LOT' AND IdLotto = 'A'");
  Exec(
      "UPDATE LottiSaldi SET QtaCarico = QtaCarico + 6, ProgrCaricoVal = ProgrCaricoVal + 48, Esistenza = Esistenza + 6"
      " WHERE IdProdotto = 'LOT' AND IdLotto = 'B'");
  // The class itself instead of the derived one with fixed prices, so the price calculation works
  // on the company database.
  TDMIBMag societa;
  societa.SetDatabase(company.get());
  mov->Close();
  mov->Open();
  ASSERT_TRUE(mov->Locate("KMovMag", 9000));
  long double composto = 0;
  ASSERT_TRUE(societa.ScomponiRientroXPrezzoLotto(0, mov.get(), true, true, composto, nullptr))
      << Shown().join('|').toStdString();
  const int nuovo = Int("SELECT KMovMag FROM MovMagazzino WHERE IdProdotto = 'LOT' AND KMovMag <> 9000");
  EXPECT_EQ(Somma(QStringLiteral("SELECT Quantita FROM MovMagazzino WHERE KMovMag = %1").arg(nuovo)), 4);
  EXPECT_EQ(Somma(QStringLiteral("SELECT Valore FROM MovMagazzino WHERE KMovMag = %1").arg(nuovo)), 20);
  EXPECT_EQ(Somma("SELECT Quantita FROM MovMagazzino WHERE KMovMag = 9000"), 6);
  EXPECT_EQ(Somma("SELECT Valore FROM MovMagazzino WHERE KMovMag = 9000"), 42);
  EXPECT_EQ(Livelli(), (std::pair<long double, long double>{10, 62}));
  // The old load value of this row is replaced and the earlier load stays: 40 - 24 + 20 = 36 for
  // A, 84 - 36 + 42 = 90 for B.
  EXPECT_EQ(Somma("SELECT SUM( ProgrCaricoVal ) FROM LottiSaldi WHERE IdProdotto = 'LOT' AND IdLotto = 'A'"), 36);
  EXPECT_EQ(Somma("SELECT SUM( ProgrCaricoVal ) FROM LottiSaldi WHERE IdProdotto = 'LOT' AND IdLotto = 'B'"), 90);
  // The 10 pieces of the row plus the 4 and 6 added above.
  EXPECT_EQ(Somma("SELECT SUM( Esistenza ) FROM LottiSaldi WHERE IdProdotto = 'LOT'"), 20);
}

TEST_P(BatchReturnSplitTest, ACompoundPriceIsCorrected) {
  // The caller has already counted the row at 60. The split adds the change, -4 for A and +6 for
  // B, which gives 62.
  long double composto = 60;
  ASSERT_TRUE(Scomponi(composto)) << Shown().join('|').toStdString();
  EXPECT_EQ(composto, 62);
}

TEST_P(BatchReturnSplitTest, ASingleBatchAtAnotherPriceIsRevaluedInPlace) {
  // Leaves the row with a single batch covering all 10 pieces. There is nothing to split off, so
  // the row itself goes from 60 to 10 * 5 = 50.
  Exec("DELETE FROM DettQtaDoc WHERE IdLotto = 'B'");
  Exec("UPDATE DettQtaDoc SET Quantita = 10 WHERE IdLotto = 'A'");
  long double composto = 0;
  ASSERT_TRUE(Scomponi(composto)) << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE IdProdotto = 'LOT'"), 1);
  EXPECT_EQ(Somma("SELECT Valore FROM MovMagazzino WHERE KMovMag = 9000"), 50);
  EXPECT_EQ(Livelli(), (std::pair<long double, long double>{10, 50}));
}

TEST_P(BatchReturnSplitTest, NothingChangesWithoutBatchCostsOrAValuationType) {
  for (int caso = 0; caso < 2; ++caso) {
    if (caso == 0)
      SetOption("SLOT", "01", "FlGesCMULot", "0");
    else {
      // Switched back on so that the second case depends on the missing valuation type alone.
      SetOption("SLOT", "01", "FlGesCMULot", "1");
      Exec("UPDATE PrevProduzDett SET FlTipoVal = 0");
    }
    long double composto = 0;
    EXPECT_TRUE(Scomponi(composto)) << caso;
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE IdProdotto = 'LOT'"), 1) << caso;
    EXPECT_EQ(Somma("SELECT Valore FROM MovMagazzino WHERE KMovMag = 9000"), 60) << caso;
    // No price may even be asked for, which shows that the split stops before the valuation.
    EXPECT_TRUE(split->richieste.isEmpty()) << caso;
  }
}

// A subcontracting return row (phase stock) of 10 at 6 with batches A and B.
TEST_P(BatchReturnSplitTest, AReturnRowOfThePhaseStockListsItsNewRows) {
  Exec(
      "INSERT INTO CLVOrdiniDet (KOrdTD, KOrdTR, IdComponente, IdUm, Quantita, FlTipoVal) VALUES (61, 1, 'LOT', 'NR',"
      " 10, 2)");
  Exec(
      "INSERT INTO CLVMovRientroDC (KMovRieDC, KMovRieD, IdComponente, IdUm, Quantita, KOrdTD) VALUES (62, 1, 'LOT',"
      " 'NR', 10, 61)");
  Exec(
      "INSERT INTO CLVMovMagazzino (KMagTR, Esercizio, Protocollo, NumOrdine, IdCausale, IdProdotto, IdFase,"
      " IdMagazzino1, DataMovimento, Quantita, QuantitaDoc, FattConvProd, PrezzoMov, Prezzo, Valore, FlTipoDocum,"
      " KRigoDoc, IdUmDoc) VALUES (800, 2026, 1, 1, 'CP', 'LOT', 'F10', 1, '2026-06-10 00:00:00.000', 10, 10, 1, 6, 6,"
      " 60, 96, 62, 'NR')");
  // Opened after the insert so that row 800 is among the records it can be placed on.
  righeFase->Open();
  ASSERT_TRUE(righeFase->Locate("KMagTR", 800));
  for (const auto& [lotto, q] : {std::pair<const char*, int>{"A", 4}, {"B", 6}}) {
    company->ExecSQL(
        "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdVariante, Gruppo, IdLotto,"
        " IdDimensioneD, Quantita) VALUES (:K, 199, 0, 800, '', '', :L, '', :Q)",
        {{"K", 950000 + q}, {"L", QString::fromLatin1(lotto)}, {"Q", q}});
    TDatiLotti d;
    mag->InitDatiLotto(d);
    d.Prodotto = "LOT";
    d.IdFase = "F10";
    d.IdLotto = lotto;
    d.IdMagazzino = 1;
    d.DataDoc = Day(2026, 6, 10);
    d.Quantita = q;
    d.Valore = q * 6;
    // Books 24 for A and 36 for B on the phase stock, the starting values the split has to
    // correct.
    ASSERT_TRUE(mag->SCLV_AggiornaEsistenzeFasi(false, "CP", d, esistFase.get(), true, true, 0));
  }
  long double composto = 0;
  QStringList nuove;
  // The first argument is 1 for phase rows, where the ordinary rows pass 0. The list receives the
  // keys of the rows added.
  ASSERT_TRUE(split->ScomponiRientroXPrezzoLotto(1, righeFase.get(), true, false, composto, &nuove))
      << Shown().join('|').toStdString();
  EXPECT_EQ(split->richieste, (QStringList{"A/2", "B/2"}));
  // Row 800 is reused for batch B and is not listed; the one entry is the new row of batch A.
  ASSERT_EQ(nuove.size(), 1);
  EXPECT_EQ(Somma("SELECT Prezzo FROM CLVMovMagazzino WHERE KMagTR = " + nuove[0]), 5);
  EXPECT_EQ(Somma("SELECT Valore FROM CLVMovMagazzino WHERE KMagTR = " + nuove[0]), 20);
  EXPECT_EQ(Somma("SELECT Prezzo FROM CLVMovMagazzino WHERE KMagTR = 800"), 7);
  EXPECT_EQ(Somma("SELECT Valore FROM CLVMovMagazzino WHERE KMagTR = 800"), 42);
  EXPECT_EQ(Fase("A"), 4);
  EXPECT_EQ(Fase("A", "ProgrCaricoVal"), 20);
  EXPECT_EQ(Fase("B", "ProgrCaricoVal"), 42);
  // These 10 pieces come from row 9000 of the set-up.
  EXPECT_EQ(Stock("LOT"), 10);  // the ordinary stock is not the phase row's
}

// The derived suite needs its own instantiation; the one of the base suite does not run its tests.
TAVO_INSTANTIATE_BACKENDS(BatchReturnSplitTest);

}  // namespace
