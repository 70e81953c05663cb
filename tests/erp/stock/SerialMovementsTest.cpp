// Serial state, reservation and load position recomputed from the serial
// details, and the serial details that follow stock-movement rows and
// document rows, on the DEMO drill TRP-18V (serials TR2600001, TR2600002).
#include "LedgerFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/data/XErrors.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;
using stocktest::Movimento;

// Compared word for word with what the presenter shows, so a change in the wording, the angle
// brackets or the order of product and serial breaks the test that expects it.
const char* kPiu = "Prodotto <TRP-18V> matricola <TR2600001>: attenzione lo scarico risulta maggiore del carico";

// Gives each test a TDMIBMat on the company database and short helpers around it. A test writes
// stock rows with Riga and serial details with Dettaglio, calls `mat`, then reads the outcome back
// by SQL through Stato, Prenotato, Di and Scritti. Riga leaves its row current in `mov`, and that
// row is what the generating and removing calls work on, so the last Riga or Locate before such a
// call decides its subject.
class SerialMovementsTest : public stocktest::LedgerTest {
 protected:
  // FlEsistenza is 0 here, which is what lets SerialDetailsOfAStockRow expect details with
  // movement 0 for `NM`, beside the 1 and -1 of the loading and unloading causals.
  void BeforeInit() override {
    // A causal that moves no stock for the serials.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlTipoCausale) VALUES ('NM', 'Nessun "
        "movimento', 0, 2)");
  }
  void SetUp() override {
    LedgerTest::SetUp();
    // With no company database there is nothing to attach `mat` to, and the Smat call below would
    // go through a null pointer.
    if (!company) return;
    mat.reset(CreaDMIBMat(nullptr));
    mat->SetDatabase(company.get());
    Smat("FlGesMatricole=1");
  }
  // The serial options, whole.
  void Smat(const QString& righe) {
    // The row is replaced, not merged: an option missing from `righe` does not survive from an
    // earlier call. That is why a test adding one option repeats FlGesMatricole=1, with the
    // options parted by line breaks.
    Exec("DELETE FROM Configurazioni WHERE Modulo = 'SMAT' AND NumConfig = '01'");
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES ('SMAT', '01', :O, 0, 0, 0)",
        {{"O", righe}});
    // The company initialisation keeps serials off; the tests switch them on.
    ValoriConfigImposti.clear();
    // Smat is also called halfway through a test, after `mat` has already worked with the earlier
    // options, so the configuration is cleared once the new row is in place.
    XZT4Config->Clear();
  }
  // The queries and `mat` were given a plain pointer to the company database, so they are closed
  // and destroyed before the base class does its own clean-up.
  void TearDown() override {
    for (auto& q : queries)
      if (q) q->Close();
    queries.clear();
    mat.reset();
    LedgerTest::TearDown();
  }

  // A stock-movement row of the drill, current in `mov`.
  void Riga(int k, const char* causale, long double q, DayNumber data = 0, int krigoDoc = 0) {
    Movimento m;
    m.KMovMag = k;
    m.IdCausale = QString::fromLatin1(causale);
    m.IdProdotto = "TRP-18V";
    // A date of 0 stands for "not given" and becomes 10 June 2026; tests about dates pass their
    // own.
    m.DataMovimento = data ? data : Day(2026, 6, 10);
    m.Quantita = q;
    Scrivi(m);
    // The link to the document row is set by SQL after Scrivi has written the movement. The open
    // dataset would not show that change, so it is closed and reopened, and Locate then puts the
    // cursor back on row k, as callers expect `mov` to stand there.
    if (krigoDoc) {
      company->ExecSQL("UPDATE MovMagazzino SET KRigoDoc = :R WHERE KMovMag = :K", {{"R", krigoDoc}, {"K", k}});
      mov->Close();
      mov->Open();
      EXPECT_TRUE(mov->Locate("KMovMag", k));
    }
  }
  // Writes one serial detail of quantity 1 in warehouse 1 and returns its key. `movimento` is 1
  // for a load, -1 for an unload and 0 for a detail that only lists the serial; `kDett` other than
  // 0 ties it to a detail row of the document row.
  int Dettaglio(int tipo, int kTesta, int kRigo, int movimento, const QString& matricola = "TR2600001", int kDett = 0,
                const QString& fase = "") {
    // The key is taken above the highest one present: 1000 in an empty table, then 2000. COALESCE
    // covers the empty table, where MAX gives null.
    const int k = Int("SELECT COALESCE( MAX( KDettMat ), 0 ) + 1000 FROM MATDettMatricole");
    company->ExecSQL(
        "INSERT INTO MATDettMatricole ( KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, KDettDoc, "
        "FlTipoMovimento, IdProdotto, IdMagazzino, IdFase, IdVariante, Gruppo, IdLotto, IdDimensioneD, "
        "IdMatricola, Quantita, KDettMatEva ) VALUES ( :k, :t, :h, :r, :d, :m, 'TRP-18V', 1, :f, '', '', "
        "'', '', :s, 1, 0 )",
        {{"k", k},
         {"t", tipo},
         {"h", kTesta},
         {"r", kRigo},
         {"d", kDett},
         {"m", movimento},
         {"f", fase},
         {"s", matricola}});
    return k;
  }
  // The query is opened at once, so the details it should list must be written before the call.
  // `queries` owns it; the returned pointer stays good when the vector grows, because only the
  // unique_ptr moves, and ends with TearDown.
  TXQuery* Query(const QString& sql) {
    auto q = std::make_unique<TXQuery>();
    q->SetDatabase(company.get());
    q->SetSQLText(sql);
    q->Open();
    queries.push_back(std::move(q));
    return queries.back().get();
  }
  // The serial details of document row `kRigo` of a delivery note.
  TXQuery* Documento(int kRigo = 77) {
    // KDettDoc is not part of the filter, so details belonging to detail rows come through too;
    // leaving them out is up to the method under test.
    return Query(QString("SELECT * FROM MATDettMatricole WHERE FlTipoDocumento = 0 AND KRigoDoc = %1").arg(kRigo));
  }
  // Reads the stored state, not a fresh calculation: 1 is in stock, 2 is out of stock. Something
  // must have updated the serial first.
  int Stato(const char* matricola = "TR2600001") {
    return Int(
        QString("SELECT FlStato FROM MATMatricole WHERE IdProdotto = 'TRP-18V' AND IdMatricola = '%1'").arg(matricola));
  }
  // The stored reservation mark: 1 is reserved, 0 is free.
  int Prenotato(const char* matricola = "TR2600001") {
    return Int(QString("SELECT FlPrenotato FROM MATMatricole WHERE IdProdotto = 'TRP-18V' AND IdMatricola = '%1'")
                   .arg(matricola));
  }
  // The value comes back as text whatever the column type, so a warehouse number is compared as
  // "3". The column name goes into the SQL as it stands.
  QString Di(const char* colonna, const char* matricola = "TR2600001") {
    return company
        ->ScalarValue(QString("SELECT %1 FROM MATMatricole WHERE IdProdotto = 'TRP-18V' AND IdMatricola = '%2'")
                          .arg(colonna, matricola))
        .toString();
  }
  // Columns of the serial details written under stock row k.
  QStringList Scritti(int k, const char* colonne = "FlTipoMovimento") {
    // One string for each detail, in serial order so that lists compare reliably. Values are
    // joined by a slash and an empty one leaves nothing between two: "1//1/0" is movement 1, no
    // phase, warehouse 1, KDettMatEva 0.
    QStringList out;
    for (const auto& r : sqlrows::AllRows(*company,
                                          QString("SELECT %1 FROM MATDettMatricole WHERE FlTipoDocumento = 99 "
                                                  "AND KTestaDoc = 0 AND KRigoDoc = :K ORDER BY IdMatricola")
                                              .arg(colonne),
                                          {{"K", k}})) {
      QStringList parti;
      // Each piece of the split is used as a field name, so `colonne` must part its names by
      // exactly a comma and one space.
      for (const QString& c : QString::fromLatin1(colonne).split(", ")) parti << r.Value(c).toString();
      out << parti.join('/');
    }
    return out;
  }
  // The usual refresh: row 0 leaves no stock row out of the calculation, the phase is empty, the
  // warehouse is 1 and warnings are shown.
  void Aggiorna(const char* matricola = "TR2600001") {
    mat->AggiornaStatoMatricole(0, "TRP-18V", matricola, "", 1, true);
  }

  std::unique_ptr<TDMIBMat> mat;
  std::vector<std::unique_ptr<TXQuery>> queries;
};

TEST_P(SerialMovementsTest, StateAndReservationFollowTheDetails) {
  // An open picking row reserves the serial while it is in stock.
  Exec(
      "INSERT INTO LPRPrelieviR ( KPrelieviR, KPrelieviT, IdProdotto, KBolleCliR, KFattureCliR, KPackingR ) "
      "VALUES ( 5, 50, 'TRP-18V', 0, 0, 0 )");
  // Header 50 and row 5 match the picking row just inserted. Movement 0 keeps this detail out of
  // the load and unload balance, so it can affect only the reservation.
  Dettaglio(16, 50, 5, 0);
  Riga(1, "CA", 1);
  Dettaglio(99, 0, 1, 1);
  Aggiorna();
  EXPECT_EQ(Stato(), 1);
  EXPECT_EQ(Prenotato(), 1);
  // A delivery-note row on the picking row means it has been fulfilled, which ends the
  // reservation. The refresh then runs with row 0, for the document as a whole, and further down
  // with row 5 alone.
  Exec("UPDATE LPRPrelieviR SET KBolleCliR = 900 WHERE KPrelieviR = 5");
  mat->AggiornaPrenotatoMatricoleDoc(0, tipodoc::kPrelievo, 50, 0);
  EXPECT_EQ(Prenotato(), 0);
  Exec("UPDATE LPRPrelieviR SET KBolleCliR = 0 WHERE KPrelieviR = 5");
  mat->AggiornaPrenotatoMatricoleDoc(0, tipodoc::kPrelievo, 50, 5);
  EXPECT_EQ(Prenotato(), 1);
  // Unloaded: out of stock and free, whatever still lists it.
  Riga(2, "SV", 1);
  // One load against one unload leaves 0, hence state 2. The picking row is open again at this
  // point, so the reservation drops only because the serial is gone. A balance of exactly 0 gives
  // no warning.
  Dettaglio(99, 0, 2, -1);
  Aggiorna();
  EXPECT_EQ(Stato(), 2);
  EXPECT_EQ(Prenotato(), 0);
  EXPECT_TRUE(Shown().isEmpty());
  // A document being cancelled frees its serials; others are left alone.
  mat->AggiornaPrenotatoMatricole("TRP-18V", "TR2600001", 1);
  // The mark was just forced to 1 to have something to free. No customer-order detail lists the
  // serial under header 50, so this call must not touch it, while the picking call after it must.
  mat->AggiornaPrenotatoMatricoleDoc(1, tipodoc::kOrdineCliente, 50, 0);
  EXPECT_EQ(Prenotato(), 1);
  mat->AggiornaPrenotatoMatricoleDoc(1, tipodoc::kPrelievo, 50, 0);
  EXPECT_EQ(Prenotato(), 0);
  // A serial is identified by product and number together; with either one empty the call raises
  // instead of updating rows at random.
  EXPECT_THROW(mat->AggiornaStatoMatricole(0, "TRP-18V", "", "", 0, true), XException);
  EXPECT_THROW(mat->AggiornaPrenotatoMatricole("", "TR2600001", -1), XException);
}

TEST_P(SerialMovementsTest, MoreUnloadedIsStoredAsOutOfStockWithAWarning) {
  Riga(1, "SV", 1);
  Dettaglio(99, 0, 1, -1);
  // The calculation answers 22 to tell "more unloaded than loaded" from a plain 2. Only the
  // calculation makes this distinction: the stored state is 2 and the difference shows up as the
  // warning.
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600001"), 22);
  Aggiorna();
  EXPECT_EQ(Stato(), 2);
  EXPECT_EQ(Shown(), QStringList{kPiu});
  presenter->Clear();
  // Same data with messages off: the state is still refreshed but nothing is shown. The presenter
  // was cleared first so that the earlier warning does not count.
  mat->AggiornaStatoMatricole(0, "TRP-18V", "TR2600001", "", 1, false);
  EXPECT_TRUE(Shown().isEmpty());
  // A customer-return load keeps it in stock only with the option.
  Exec(
      "UPDATE CausaliMagaz SET FlClasse = 1, FlTipoMovimento = 0, FlTipoCausale = 0, FlResiCliQta = 1 "
      "WHERE IdCausale = 'RC'");
  Riga(2, "CA", 1);
  Dettaglio(99, 0, 2, 1);
  Riga(3, "RC", 1);
  Dettaglio(99, 0, 3, 1);
  Riga(4, "SV", 1);
  // With the first unload this makes two loads, `CA` and `RC`, against two unloads. The balance of
  // 0 gives state 2 by default and state 1 once FlUsaMatNoCar is on, with the details unchanged.
  Dettaglio(99, 0, 4, -1);
  Aggiorna();
  EXPECT_EQ(Stato(), 2);
  Smat("FlGesMatricole=1\nFlUsaMatNoCar=1");
  Aggiorna();
  EXPECT_EQ(Stato(), 1);
}

// Builds production order 3 with two phases, sequence 1 on work order 40 and sequence 2 on work
// order 41, and a request that lists the serial. The reservation must last until a declaration on
// the work order of the last phase also lists it.
TEST_P(SerialMovementsTest, ProductionAlreadyDeclaredIsNoReservation) {
  Riga(1, "CA", 1);
  Dettaglio(99, 0, 1, 1);
  Exec("INSERT INTO PRDODP ( KODP, IdProdotto, FlStato ) VALUES ( 3, 'TRP-18V', 2 )");
  Exec("INSERT INTO PRDRichieste ( KPRDRichiesta, IdProdotto, KODP ) VALUES ( 30, 'TRP-18V', 3 )");
  Exec("INSERT INTO PRDODLFasi ( KODLFase, KODL, KODP, NumSequenza, FlStato ) VALUES ( 1, 40, 3, 1, 2 )");
  Exec("INSERT INTO PRDODLFasi ( KODLFase, KODL, KODP, NumSequenza, FlStato ) VALUES ( 2, 41, 3, 2, 2 )");
  Dettaglio(30, 0, 30, 0);
  Aggiorna();
  EXPECT_EQ(Prenotato(), 1);
  // Declared on the first phase's work order: still reserved.
  Exec("INSERT INTO PRDVersamenti ( KVersamento, KODL, IdProdotto ) VALUES ( 7, 40, 'TRP-18V' )");
  // Declaration 7 belongs to work order 40, which is not the last in sequence, so listing the
  // serial there does not fulfil the request.
  Dettaglio(32, 0, 7, 0);
  Aggiorna();
  EXPECT_EQ(Prenotato(), 1);
  // Declared on the last one: fulfilled.
  Exec("INSERT INTO PRDVersamenti ( KVersamento, KODL, IdProdotto ) VALUES ( 8, 41, 'TRP-18V' )");
  Dettaglio(32, 0, 8, 0);
  Aggiorna();
  EXPECT_EQ(Prenotato(), 0);
  // A closed production order reserves nothing.
  Exec("UPDATE PRDODP SET FlStato = 4");
  mat->AggiornaPrenotatoMatricoleDoc(0, 30, 0, 0);
  EXPECT_EQ(Prenotato(), 0);
}

TEST_P(SerialMovementsTest, PositionOfTheLatestLoad) {
  Riga(1, "CA", 1, Day(2026, 3, 1));
  const int d1 = Dettaglio(99, 0, 1, 1);
  // Dettaglio writes an empty lot and warehouse 1, so each load gets its own lot and warehouse to
  // show which one the position came from.
  Exec(QString("UPDATE MATDettMatricole SET IdLotto = 'L1', IdMagazzino = 2 WHERE KDettMat = %1").arg(d1));
  Riga(2, "CA", 1, Day(2026, 5, 1));
  const int d2 = Dettaglio(99, 0, 2, 1);
  Exec(QString("UPDATE MATDettMatricole SET IdLotto = 'L2', IdMagazzino = 3 WHERE KDettMat = %1").arg(d2));
  // Warehouse 1 is passed but 3 is expected, because the load of 1 May, later than that of 1
  // March, overrides it. The phase F9 survives since stock details carry none.
  mat->AggiornaStatoMatricole(0, "TRP-18V", "TR2600001", "F9", 1, false);
  EXPECT_EQ(Di("IdLotto"), "L2");
  EXPECT_EQ(Di("IdMagazzino"), "3");
  EXPECT_EQ(Di("IdFase"), "F9");  // a stock load keeps the phase given
  // The row left out: the earlier load.
  mat->AggiornaStatoMatricole(2, "TRP-18V", "TR2600001", "", 1, false);
  EXPECT_EQ(Di("IdLotto"), "L1");
  // A later phase load brings its phase.
  Exec(
      "INSERT INTO CLVMovMagazzinoT ( KMagT, Esercizio, DataMovimento, IdCausale, Protocollo ) "
      "VALUES ( 1, 2026, '2026-06-01 00:00:00.000', 'CA', 1 )");
  Exec(
      "INSERT INTO CLVMovMagazzino ( KMagTR, KMagT, Esercizio, Protocollo, IdProdotto, IdFase, KMovMag ) "
      "VALUES ( 50, 1, 2026, 1, 'TRP-18V', 'F1', 0 )");
  // Its header is dated 1 June, after the 1 May stock load, so this phase load becomes the latest.
  // The position is taken from it as a whole: its empty lot replaces L2 instead of leaving the old
  // value.
  Dettaglio(199, 0, 50, 1, "TR2600001", 0, "F1");
  mat->AggiornaStatoMatricole(0, "TRP-18V", "TR2600001", "", 1, false);
  EXPECT_EQ(Di("IdFase"), "F1");
  EXPECT_EQ(Di("IdLotto"), "");
  // No load at all: the position given.
  mat->AggiornaStatoMatricole(0, "TRP-18V", "TR2600002", "F2", 4, false);
  EXPECT_EQ(Di("IdFase", "TR2600002"), "F2");
  EXPECT_EQ(Di("IdMagazzino", "TR2600002"), "4");
}

TEST_P(SerialMovementsTest, SerialDetailsOfAStockRow) {
  struct Case {
    const char* causale;
    long double quantita;
    // The expected sign is the causal's direction times the sign of the quantity: `SV` with -2 is
    // an unload reversed, so 1, and `CA` with -1 gives -1. `NM` stays 0.
    int movimento;
  } cases[] = {{"SV", 1, -1}, {"SV", -2, 1}, {"CA", 1, 1}, {"CA", -1, -1}, {"NM", 1, 0}};
  int k = 10;
  for (const Case& c : cases) {
    ++k;
    Exec(QString("DELETE FROM MATDettMatricole"));
    // Movement 9 and phase F1 are values that must not be copied: the new detail has to carry the
    // movement worked out from the causal and an empty phase.
    Dettaglio(0, 500, 77, 9, "TR2600001", 0, "F1");
    Riga(k, c.causale, c.quantita, 0, 77);
    // Starts with a text so that the empty string checked later proves the call cleared it.
    QString errore = "prima";
    TXQuery* doc = Documento();
    ASSERT_TRUE(
        mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), doc, nullptr, 0, 0, errore, true))
        << errore.toStdString();
    EXPECT_EQ(errore, "");
    EXPECT_FALSE(doc->ControlsDisabled());
    // A stock movement carries no phase; the warehouse is the row's.
    EXPECT_EQ(Scritti(k, "FlTipoMovimento, IdFase, IdMagazzino, KDettMatEva"),
              QStringList{QString("%1//1/0").arg(c.movimento)})
        << c.causale << " " << double(c.quantita);
  }
  // Rows of other document rows and of detail rows are not taken.
  Exec("DELETE FROM MATDettMatricole");
  Dettaglio(0, 500, 78, 9);
  // This detail is on row 77 and so is in the query, but it belongs to detail row 3 and the call
  // passes detail counters 0. The one on row 78 is not even in the query.
  Dettaglio(0, 500, 77, 9, "TR2600002", 3);
  Riga(30, "CA", 1, 0, 77);
  QString errore;
  EXPECT_TRUE(mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), Documento(), nullptr, 0, 0,
                                      errore, true));
  EXPECT_TRUE(Scritti(30).isEmpty());
  // Serials entered on the movement row itself.
  Dettaglio(99, 0, 30, 1, "TR2600001");
  // With `true` the details come from the movement row itself. The entered one stays and another
  // is written beside it under the same row, hence two.
  EXPECT_TRUE(mat->GeneraMatricoleMag(true, tipodoc::kMovimentoMagazzino, mov.get(),
                                      Query("SELECT * FROM MATDettMatricole WHERE KRigoDoc = 30"), nullptr, 0, 0,
                                      errore, true));
  EXPECT_EQ(Scritti(30).size(), 2);

  // A failure is answered, never raised, and the controls come back.
  Dettaglio(0, 500, 79, 9, "");
  Riga(31, "CA", 1, 0, 79);
  TXQuery* doc = Documento(79);
  // The controls are already disabled once by the caller. The failing call must undo only its own
  // disabling: they are still off after it, and a single EnableControls turns them on.
  doc->DisableControls();
  EXPECT_FALSE(
      mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), doc, nullptr, 0, 0, errore, true));
  EXPECT_EQ(errore, stockmsg::kStatoMatricolaParametri);
  EXPECT_TRUE(doc->ControlsDisabled());
  doc->EnableControls();
  EXPECT_FALSE(doc->ControlsDisabled());
}

TEST_P(SerialMovementsTest, SerialDetailsOfADetailQuantity) {
  Dettaglio(0, 500, 77, 9, "TR2600001", 3);
  Dettaglio(0, 500, 77, 9, "TR2600002", 4);
  Riga(40, "CA", 1, 0, 77);
  Exec(
      "INSERT INTO DettQtaDoc ( KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdProdotto, IdVariante, Gruppo, "
      "IdLotto, IdDimensioneD, Quantita ) VALUES ( 7, 99, 0, 40, 'TRP-18V', 'V1', 'G1', 'L1', 'D1', 1 )");
  TXQuery* dett = Query("SELECT * FROM DettQtaDoc WHERE KDettQta = 7");
  QString errore;
  // Counter 3 selects the source details and 7 is the one written, so only TR2600001 is taken and
  // gets KDettDoc 7. Variant, group, lot and dimension come from `dett`, as the source details
  // have them empty.
  ASSERT_TRUE(
      mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), Documento(), dett, 3, 7, errore, true));
  EXPECT_EQ(Scritti(40, "IdMatricola, KDettDoc, IdVariante, Gruppo, IdLotto, IdDimensioneD"),
            QStringList{"TR2600001/7/V1/G1/L1/D1"});
  EXPECT_EQ(Stato(), 1);
  EXPECT_EQ(Di("IdLotto"), "L1");
  // Without detail counters the details of a detail row are skipped.
  Riga(41, "CA", 1, 0, 77);
  EXPECT_TRUE(mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), Documento(), nullptr, 0, 0,
                                      errore, true));
  EXPECT_TRUE(Scritti(41).isEmpty());
  // The explicit row counter: every serial of that row, the state always recomputed.
  Riga(42, "SV", 2, 0, 0);
  // `mov` carries no document row here, so 77 comes from the argument and 5 becomes the new
  // KDettDoc. Both serials are taken although they sit on detail rows 3 and 4. Each is now out of
  // stock: TR2600001 had one load and one unload, TR2600002 only the unload.
  ASSERT_TRUE(
      mat->GeneraMatricoleDaRigoMag(tipodoc::kMovimentoMagazzino, mov.get(), Documento(), nullptr, 77, 5, errore));
  EXPECT_EQ(Scritti(42, "IdMatricola, KDettDoc, FlTipoMovimento"), (QStringList{"TR2600001/5/-1", "TR2600002/5/-1"}));
  EXPECT_EQ(Stato(), 2);
  EXPECT_EQ(Stato("TR2600002"), 2);
}

// Having nothing to do counts as success: the call answers true, writes no detail and, as the
// first case shows, leaves the caller's error text as it was.
TEST_P(SerialMovementsTest, NothingBeforeSerialsAreManaged) {
  Dettaglio(0, 500, 77, 9);
  QString errore = "prima";
  // Before the product's activation date.
  Riga(50, "CA", 1, Day(2025, 12, 31), 77);
  EXPECT_TRUE(mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), Documento(), nullptr, 0, 0,
                                      errore, true));
  EXPECT_EQ(errore, "prima");
  EXPECT_TRUE(Scritti(50).isEmpty());
  // Before the start of serial management.
  Smat("FlGesMatricole=1\nDataInizioGestione=01/07/2026");
  // The start date is read as day, month, year and is inclusive: 30 June 2026 writes nothing, 1
  // July 2026 writes one detail.
  Riga(51, "CA", 1, Day(2026, 6, 30), 77);
  EXPECT_TRUE(mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), Documento(), nullptr, 0, 0,
                                      errore, true));
  EXPECT_TRUE(Scritti(51).isEmpty());
  Riga(52, "CA", 1, Day(2026, 7, 1), 77);
  EXPECT_TRUE(mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), Documento(), nullptr, 0, 0,
                                      errore, true));
  EXPECT_EQ(Scritti(52).size(), 1);
  // A product without serials.
  Movimento m;
  m.KMovMag = 53;
  // Well past the 1 July start, so the date cannot be the reason that nothing is written.
  m.DataMovimento = Day(2026, 8, 1);
  Scrivi(m);
  EXPECT_TRUE(mat->GeneraMatricoleMag(false, tipodoc::kMovimentoMagazzino, mov.get(), Documento(), nullptr, 0, 0,
                                      errore, true));
  EXPECT_TRUE(Scritti(53).isEmpty());
}

// Deletes every other detail of the row the moment the first one goes, as
// another connection would.
class Concorrente : public TDMIBMat {
 public:
  using TDMIBMat::TDMIBMat;
  // Removing a stock row's details refreshes the state of each serial after its deletion, which
  // makes this override a point between two deletions.
  void AggiornaStatoMatricole(int KRigoDoc, const QString& IdProdotto, const QString& IdMatricola,
                              const QString& IdFase, int IdMagazzino, bool FlMessaggi) override {
    if (!altra.isEmpty()) Database().ExecSQL(altra);
    // Cleared after the first use so that the statement runs once, however many serials follow.
    altra.clear();
    TDMIBMat::AggiornaStatoMatricole(KRigoDoc, IdProdotto, IdMatricola, IdFase, IdMagazzino, FlMessaggi);
  }
  QString altra;
};

TEST_P(SerialMovementsTest, RemovingTheSerialsOfAStockRow) {
  Riga(60, "CA", 1);
  Dettaglio(99, 0, 60, 1, "TR2600001");
  Dettaglio(99, 0, 60, 1, "TR2600002");
  Riga(61, "SV", 1);
  Dettaglio(99, 0, 61, -1, "TR2600001");
  Aggiorna();
  EXPECT_EQ(Stato(), 2);
  QString errore;
  // `mov` still stands on row 61, the last one written, so only the unload goes. The load of row
  // 60 remains, which puts TR2600001 back in stock.
  ASSERT_TRUE(mat->EliminaMatricoleMag(tipodoc::kMovimentoMagazzino, mov.get(), errore)) << errore.toStdString();
  EXPECT_TRUE(Scritti(61).isEmpty());
  EXPECT_EQ(Stato(), 1);
  EXPECT_EQ(Scritti(60).size(), 2);

  Concorrente altro(nullptr);
  altro.SetDatabase(company.get());
  altro.altra = "DELETE FROM MATDettMatricole WHERE KRigoDoc = 60 AND IdMatricola = 'TR2600002'";
  ASSERT_TRUE(mov->Locate("KMovMag", 60));
  // TR2600001 is deleted first and its state refresh runs `altra`, which takes TR2600002 away. The
  // next deletion then finds no row, and that must be reported as a failure naming TR2600002,
  // through `errore` and not on screen.
  EXPECT_FALSE(altro.EliminaMatricoleMag(tipodoc::kMovimentoMagazzino, mov.get(), errore));
  EXPECT_EQ(errore, "Prodotto <TRP-18V> matricola <TR2600002>: errore in cancellazione movimento da magazzino");
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(SerialMovementsTest, SerialsCopiedToAGeneratedDocument) {
  const int ordine1 = Dettaglio(2, 300, 31, 0, "TR2600001");
  // On the same order row but tied to detail row 6. The request below names no detail row, so only
  // the first serial may be copied.
  Dettaglio(2, 300, 31, 0, "TR2600002", 6);
  auto target = std::make_unique<TXClientTable>();
  target->SetXTableName("MATDettMatricole");
  // No detail has key -1, so the table opens empty and serves only to add rows.
  target->SetXWhereVuoto("KDettMat = -1");
  target->SetDBConnection(company.get());
  TRegMatricoleDaDoc r;
  r.Inizializza();
  // "No document" has to be -1 because 0 is a real kind, the delivery note.
  EXPECT_EQ(r.FlTipoDocumento, -1);
  r.FlTipoDocumento = tipodoc::kBollaCliente;
  r.KTestaDoc = 500;
  r.KRigoDoc = 88;
  r.DataDocumento = Day(2026, 6, 10);
  r.FlTipoDocumentoDa = 2;
  r.KTestaDocDa = 300;
  r.KRigoDocDa = 31;
  r.IdProdotto = "TRP-18V";
  r.IdMagazzino = 2;
  r.IdCausale = "DV";
  r.Quantita = 1;
  // A plain pointer: the test keeps ownership, and `target` must outlive the calls that use `r`.
  r.tMATDettMatricole = target.get();
  mat->GeneraMatricoleDaDoc(r);
  const auto rows = sqlrows::AllRows(*company,
                                     "SELECT IdMatricola, KDettMatEva, FlTipoMovimento, IdMagazzino, KDettDoc "
                                     "FROM MATDettMatricole WHERE FlTipoDocumento = 0 AND KRigoDoc = 88");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].Text("IdMatricola"), "TR2600001");
  // The copy points back to the order detail it came from, while the warehouse is the 2 asked for
  // in the request and not the 1 of the source.
  EXPECT_EQ(rows[0].Int("KDettMatEva"), ordine1);
  EXPECT_EQ(rows[0].Int("FlTipoMovimento"), -1);  // a delivery note unloads
  EXPECT_EQ(rows[0].Int("IdMagazzino"), 2);
  EXPECT_EQ(rows[0].Int("KDettDoc"), 0);
  // Serials off: nothing.
  Smat("FlGesMatricole=0");
  // A new row number, so the count below cannot pick up the detail written for row 88.
  r.KRigoDoc = 89;
  mat->GeneraMatricoleDaDoc(r);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MATDettMatricole WHERE KRigoDoc = 89"), 0);
  target->Close();
}

TEST_P(SerialMovementsTest, TotalsOfASerialDataset) {
  TXCustomClientDataSet cds;
  cds.FieldDefs().Add("IdMatricola", ftString, 40);
  cds.FieldDefs().Add("Quantita", ftFloat);
  cds.FieldDefs().Add("FlSelez", ftInteger);
  cds.CreateDataSet();
  // The quantities 1, 2 and 4 give every selection its own total: 1 for the unselected row, 2 + 4
  // = 6 for the selected ones, and 7 with filter 9, which takes both kinds.
  for (auto [m, q, s] : {std::tuple{"A", 1, 0}, {"B", 2, 1}, {"C", 4, 1}}) cds.AppendRecord({m, q, s});
  cds.First();
  // Moves to B, neither first nor last, so the final check shows that totalling returns the cursor
  // to where it was.
  cds.Next();
  EXPECT_EQ(double(mat->CalcolaTotMatricole(&cds, 0)), 1);
  EXPECT_EQ(double(mat->CalcolaTotMatricole(&cds, 1)), 6);
  EXPECT_EQ(double(mat->CalcolaTotMatricole(&cds, 9)), 7);
  EXPECT_EQ(cds.FieldByName("IdMatricola")->AsString(), "B");
}

TEST_P(SerialMovementsTest, DoneMarkOfAWorkTableRow) {
  auto scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
  ASSERT_TRUE(scratch);
  TXDatabase locale;
  // The work tables live in a local database of their own, always SQLite here, whichever backend
  // the company database uses.
  tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
  locale.SetDatabaseName("LocaleMatricole");
  locale.SetPathDizionario(tavotest::DictionaryDir());
  locale.Open();
  mat->SetDatabaseLocale(&locale);
  TXTable righe;
  righe.SetDatabase(&locale);
  righe.SetTableName("T_RIGHEBOLLECLI");
  righe.CreaTabella();
  locale.ExecSQL("INSERT INTO T_RIGHEBOLLECLI ( Contatore, Stato, IdProdotto ) VALUES ( 1, 0, 'TRP-18V' )");
  righe.Open();
  ASSERT_TRUE(righe.Locate("Contatore", 1));
  righe.Edit();
  // Left unposted on purpose: marking the row must drop this pending edit, so the product is still
  // TRP-18V afterwards while Stato is posted as 1.
  righe.FieldByName("IdProdotto")->SetAsString("ALTRO");
  mat->AggiornaStatoRigoDoc(tipodoc::kBollaCliente, &righe);
  EXPECT_EQ(righe.State(), dsBrowse);
  EXPECT_EQ(righe.FieldByName("Stato")->AsInteger(), 1);
  EXPECT_EQ(righe.FieldByName("IdProdotto")->AsString(), "TRP-18V");
  // Kinds without a work table are left alone.
  mat->AggiornaStatoRigoDoc(tipodoc::kOrdineCliente, &righe);
  righe.Close();
  locale.Close();
}

// The tests are parameterised and would not run without an instantiation.
TAVO_INSTANTIATE_BACKENDS(SerialMovementsTest);

}  // namespace
