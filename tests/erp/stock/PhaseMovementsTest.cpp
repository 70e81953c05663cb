// Phase stock movements of a subcontracting delivery note (kind 20): the
// phase protocol, the header, the rows with their detail quantities and
// phase stock, the mirror of the rows without phase in the ordinary stock,
// transfers with their counter row, changes and deletions.
#include <mutex>
#include <set>
#include <thread>

#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/DMI_SClv.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "support/TestConnections.h"
#include "erp/stock/StockMessages.h"

namespace {

using sqlrows::AmountOf;

// The tests write a delivery note and its rows by SQL, have TDMIBClv turn them into stock
// movements, and read the ledgers back by SQL. Testa draws the note's protocol and writes the
// phase header; it comes before the first Movimenta, which moves one row, and Documento runs both
// for the three rows of SetUp. The op they pass on is 2 for a new movement, 1 for a change and 3
// for a deletion; a deletion takes the rows first and the header last. State passes between steps
// through the database, while the messages collect in the presenter until a test clears them.
constexpr int kTestaFase = 700;
// Keys of the note's rows. Riga derives NumOrdine as the key less 7000, so 7001 is row 1, and new
// keys should stay above 7000. SetUp writes the first three; kY is added by the test that needs
// it.
constexpr int kX = 7001, kC1 = 7002, kC2 = 7003, kY = 7004;

// The six client tables live as long as the test, but the helpers close and reopen the ones they
// use before a call. That is what lets a test change rows by SQL between two calls and have the
// next call see the change.
class PhaseMovementsTest : public stocktest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // Without a company database nothing below can be built. The pointers then stay null, which is
    // why TearDown tests each table before closing it.
    if (!company) return;
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    auto client = [&](const char* table, const char* empty) {
      return stocktest::TabellaClient(company.get(), table, empty);
    };
    testaFase = client("CLVMovMagazzinoT", "Esercizio = -1");
    righeFase = client("CLVMovMagazzino", "KMagTR = -1");
    esistFasi = client("CLVEsistenzeArtFase", "Esercizio = -1");
    costiFase = client("CLVMovMagazzinoD", "KMagTR = -1");
    testa = client("CLVBolleTeste", "KBolleTT = -1");
    righe = client("CLVBolleRighe", "KBolleTR = -1");
    // Causal of the phase unload: FlEsistenza -1 makes 6 pieces sent out lower Esistenza by 6, and
    // the two unload flags of 1 add quantity and value to the unload totals.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlScaricoLavQta, FlScaricoLavVal, FlGesFase,"
        " FlTipoCausale) VALUES ('SF', 'Invio a terzista', -1, 1, 1, 1, 1)");
    // The transfer causal takes stock away like SF but names AF in IdContropartita. That link is
    // what yields a second movement, the counter row, in the arrival warehouse.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlAltriScarQta, FlClasse, IdContropartita,"
        " FlGesFase, FlTipoCausale) VALUES ('TF', 'Trasferimento fase', -1, 1, 4, 'AF', 1, 1)");
    // FlEsistenza is +1 here, the opposite of TF, so the 6 pieces that leave one warehouse arrive
    // as +6 in the other.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlAltriCarQta, FlGesFase, FlTipoCausale)"
        " VALUES ('AF', 'Arrivo fase', 1, 1, 1, 0)");
    // The note carries the document causal BL, which points to the stock causal SF through
    // IdCausaleMaga. The protocol call reads BL from the header, whereas the helpers hand SF to
    // the movement calls directly.
    Exec(
        "INSERT INTO CLVCausaliBolle (IdCausale, DsCausale, FlUtilizzo, IdCausaleMaga, Serie, FlTipoDocumento)"
        " VALUES ('BL', 'Bolla terzista', 0, 'SF', 1, 20)");
    for (const char* p : {"X", "C1", "C2", "Y", "SRV"})
      company->ExecSQL(
          "INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, FlTipoValFP, FlTipoCarico)"
          " VALUES (:P, :P, 'NR', 0, 0)",
          {{"P", QString::fromLatin1(p)}});
    // The different load type sets SRV apart from the other products: its row is accepted but
    // writes no movement.
    Exec("UPDATE Articoli SET FlTipoCarico = 10 WHERE IdProdotto = 'SRV'");
    // Two separate counters with values far apart, so that a number drawn from the wrong one
    // shows. The next phase protocol is 6 and the next ordinary one 41.
    Exec("UPDATE ProtMagazzino SET CLVProgressivo = 5, Progressivo = 40 WHERE Esercizio = 2026");
    // ProtMagazzino 0 marks the note as having no protocol yet, which makes the first Testa draw
    // one. IdMagArrivo 0 gives no arrival warehouse; the transfer test sets it to 2.
    Exec(QStringLiteral("INSERT INTO CLVBolleTeste (KBolleTT, IdFornitoreTp, IdFornitore, Anno, Serie, Numero,"
                        " IdCausale, DataDocumento, IdDivisa, Cambio, ProtMagazzino, IdMagArrivo, ScontoPagamento)"
                        " VALUES (%1, 'F', 'F0001', 2026, 1, 12, 'BL', '2026-06-15 00:00:00.000', 'EUR', 1, 0, 0, 0)")
             .arg(kTestaFase));
    // 10 pieces at 2.5 are worth 25. The lots of 6 and 4 must add up to the row's quantity, and
    // they share its value as 15 and 10.
    Riga(kX, "X", "F10", 10, 2.5, 25);
    Dettaglio(kX, "L1", 6);
    Dettaglio(kX, "L2", 4);
    // C1 is a component (product type 1, order row 5) and has phase F10 on the note, yet its
    // movement is expected without a phase. C2 has none from the start, so the two rows cover both
    // ways into the mirror.
    Riga(kC1, "C1", "F10", 3, 2, 6, 1, 5);
    Dettaglio(kC1, "LC", 3);
    Riga(kC2, "C2", "", 2, 1, 2, 1, 5);
  }
  // The tables and clv work on the company database, so they are let go before the base class
  // tears down its part.
  void TearDown() override {
    for (auto* t : {testaFase.get(), righeFase.get(), esistFasi.get(), costiFase.get(), testa.get(), righe.get()})
      if (t) t->Close();
    testaFase.reset();
    righeFase.reset();
    esistFasi.reset();
    costiFase.reset();
    testa.reset();
    righe.reset();
    clv.reset();
    LedgerTest::TearDown();
  }

  // Writes one row of the note. The quantity goes to both Quantita and QuantitaMag with a
  // conversion factor of 1, and the value to both ImportoNN and ControvaloreNN. The value is taken
  // as given and not worked out from price and quantity, which is what lets a flat-price row say 4
  // pieces, price 10, value 10.
  void Riga(int k, const char* prodotto, const char* fase, long double q, long double prezzo, long double valore,
            int tipoProdotto = 0, int kOrdD = 0, int forfait = 0) {
    company->ExecSQL(
        "INSERT INTO CLVBolleRighe (KBolleTR, KBolleTT, NumOrdine, TipoRigo, IdProdotto, IdUm,"
        " FattConvProd, Quantita, QuantitaMag, Prezzo, ImportoNN, ControvaloreNN, IdMagazzino, IdFase,"
        " FlTipoProdotto, KOrdD, FlPrezzoForf) VALUES (:K, :T, :N, 1, :P, 'NR', 1, :Q, :Q, :Pr, :V, :V, 1,"
        " :F, :TP, :O, :FF)",
        {{"K", k},
         {"T", kTestaFase},
         {"N", k - 7000},
         {"P", prodotto},
         {"Q", sqlrows::DecimalText(q)},
         {"Pr", sqlrows::DecimalText(prezzo)},
         {"V", sqlrows::DecimalText(valore)},
         {"F", QString::fromLatin1(fase)},
         {"TP", tipoProdotto},
         {"O", kOrdD},
         {"FF", forfait}});
  }
  // Adds a lot to a row of the note, under document kind 20. The price is 0, so the value of a lot
  // has to come from its row: 6 of 10 pieces worth 25 give 15. The key is raised before use, so
  // the first one is 900001.
  void Dettaglio(int rigo, const char* lotto, long double q) {
    company->ExecSQL(
        "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdVariante, Gruppo,"
        " IdLotto, IdDimensioneD, Quantita, QuantitaMag, Prezzo) VALUES (:K, 20, :T, :R, '', '', :L, '',"
        " :Q, :Q, 0)",
        {{"K", ++chiaveDettaglio},
         {"T", kTestaFase},
         {"R", rigo},
         {"L", QString::fromLatin1(lotto)},
         {"Q", sqlrows::DecimalText(q)}});
  }
  // Rereads the note and stands on it. A failed ASSERT leaves this helper alone, not the test that
  // called it; the caller goes on with whatever row the table is on.
  void ApriTesta() {
    testa->Close();
    testa->Open();
    ASSERT_TRUE(testa->Locate("KBolleTT", kTestaFase));
  }
  // The phase protocol (first time) and the phase header of the note.
  bool Testa(int op) {
    // Reading the note afresh makes the test on its protocol see what an earlier call stored. With
    // 6 already there, a change or a deletion draws nothing and the note keeps its number.
    ApriTesta();
    if (testa->FieldByName("ProtMagazzino")->AsInteger() == 0) {
      const int prot = clv->CLV_GetProtocolloMagazzino(tipodoc::kBollaContoLavoro, testa.get());
      EXPECT_GT(prot, 0) << Shown().join('|').toStdString();
      // The protocol call leaves its number in the note's open record, and this Post stores it.
      // Without it the reopening that follows would bring back 0, and the next Testa would draw a
      // second number.
      testa->Post();
      ApriTesta();
    }
    testaFase->Close();
    testaFase->Open();
    return clv->CLV_GeneraTestaMovMagazzinoFase(op, tipodoc::kBollaContoLavoro, "SF", testa.get(), testaFase.get(), 1,
                                                1, 1);
  }
  // Moves row k of the note and returns the result of the call; a reason for a refusal is found in
  // Shown(). The causal can be replaced, as the transfer test does with TF, while Testa keeps
  // writing the header with SF.
  bool Movimenta(int op, int k, const QString& causale = "SF") {
    ApriTesta();
    righe->Close();
    righe->Open();
    EXPECT_TRUE(righe->Locate("KBolleTR", k));
    for (auto* t : {righeFase.get(), esistFasi.get(), costiFase.get()}) {
      if (t->Active()) t->Close();
      t->Open();
    }
    return clv->CLV_GeneraMovimentoMagazzinoFase(op, tipodoc::kBollaContoLavoro, causale, false, testa.get(),
                                                 righe.get(), righeFase.get(), esistFasi.get(), costiFase.get(),
                                                 nullptr, 1, nullptr);
  }
  bool Documento(int op, const QString& causale = "SF") {
    bool ok = Testa(op);
    // Movimenta stands before ok in the condition on purpose: with ok first, one failed row would
    // keep the later ones from being moved at all, and the checks would report more than the real
    // failure.
    for (int k : {kX, kC1, kC2}) ok = Movimenta(op, k, causale) && ok;
    return ok;
  }
  // Reads one column of the phase ledger for row k of the note. SubNumOrdine 0 is the movement
  // itself and 1 the counter row of a transfer. The column name is pasted into the statement
  // because names can't be bound as parameters.
  QVariant Fase(const char* col, int k, int sub = 0) {
    return company->ScalarValue(QStringLiteral("SELECT %1 FROM CLVMovMagazzino WHERE FlTipoDocum = 20 AND KRigoDoc = :K"
                                               " AND SubNumOrdine = :S")
                                    .arg(QLatin1String(col)),
                                {{"K", k}, {"S", sub}});
  }
  // Phase stock of one lot of X in phase F10 for 2026. Product, phase and year are fixed in the
  // statement, so a test on other products has to query for itself.
  long double FaseLotto(const char* col, const char* lotto, int magazzino = 1) {
    return AmountOf(company->ScalarValue(QStringLiteral("SELECT %1 FROM CLVEsistenzeArtFase WHERE IdProdotto = 'X' AND"
                                                        " IdFase = 'F10' AND IdLotto = :L AND IdMagazzino = :M AND"
                                                        " Esercizio = 2026")
                                             .arg(QLatin1String(col)),
                                         {{"L", QString::fromLatin1(lotto)}, {"M", magazzino}}));
  }
  long double Somma(const QString& sql) { return AmountOf(company->ScalarValue(sql)); }
  // Ordinary stock summed over the product's rows whatever their warehouse, lot or year. COALESCE
  // turns the null sum of a product without rows into 0, so 0 means either never moved or fully
  // taken back.
  long double Stock(const char* prodotto) {
    return Somma(QStringLiteral("SELECT COALESCE( SUM( Esistenza ), 0 ) FROM EsistenzeArt WHERE IdProdotto = '%1'")
                     .arg(QLatin1String(prodotto)));
  }

  int chiaveDettaglio = 900000;  // above the counter's keys
  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TXClientTable> testaFase, righeFase, esistFasi, costiFase, testa, righe;
};

TEST_P(PhaseMovementsTest, DeliveryNoteMovesPhaseStockAndMirrorsComponents) {
  ASSERT_TRUE(Documento(2)) << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT ProtMagazzino FROM CLVBolleTeste"), 6);
  EXPECT_EQ(Int("SELECT CLVProgressivo FROM ProtMagazzino WHERE Esercizio = 2026"), 6);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVMovMagazzinoT WHERE Esercizio = 2026 AND Protocollo = 6 AND FlOrigine = 1"
                " AND FlEsterna = 1"),
            1);
  // The phase row: its detail lines on the phase stock, no mirror.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM CLVMovMagazzino WHERE KRigoDoc = %1").arg(kX)), 1);
  EXPECT_EQ(AmountOf(Fase("Quantita", kX)), 10);
  EXPECT_EQ(AmountOf(Fase("Valore", kX)), 25);
  EXPECT_EQ(Fase("IdFase", kX).toString(), "F10");
  // KMovMag holds the key of the ordinary movement that mirrors this row; 0 means there is none,
  // as is right for a row that keeps its phase.
  EXPECT_EQ(Fase("KMovMag", kX).toInt(), 0);
  const int kMagTR = Fase("KMagTR", kX).toInt();
  // The movement gets its own copy of the two lot lines: kind 199, header key 0, and KMagTR as the
  // row key. The note's lines under kind 20 are separate rows.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 199 AND KTestaDoc = 0"
                               " AND KRigoDoc = %1")
                    .arg(kMagTR)),
            2);
  // The unload value of each lot is its quantity at the row's price: 6 x 2.5 = 15 and 4 x 2.5 =
  // 10, together the row's 25.
  EXPECT_EQ(FaseLotto("Esistenza", "L1"), -6);
  EXPECT_EQ(FaseLotto("ProgrScaricoVal", "L1"), 15);
  EXPECT_EQ(FaseLotto("Esistenza", "L2"), -4);
  EXPECT_EQ(FaseLotto("ProgrScaricoVal", "L2"), 10);
  // The components move without phase and are mirrored under one ordinary protocol.
  EXPECT_EQ(Fase("IdFase", kC1).toString(), "");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE FlTipoDocum = 199"), 2);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT Protocollo) FROM MovMagazzino WHERE FlTipoDocum = 199"), 1);
  // One step from 40 to 41 for two mirrored rows: the second row takes over the protocol drawn for
  // the first.
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtMagazzino WHERE Esercizio = 2026"), 41);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE Esercizio = 2026 AND Protocollo = 41 AND FlOrigine = 2"), 1);
  for (int k : {kC1, kC2}) {
    // The link runs both ways and both ends must agree: the phase row keeps the mirror's key in
    // KMovMag, and the mirror keeps the phase row's KMagTR in KRigoDoc.
    const int mirror = Fase("KMovMag", k).toInt();
    EXPECT_GT(mirror, 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT KRigoDoc FROM MovMagazzino WHERE KMovMag = %1").arg(mirror)),
              Fase("KMagTR", k).toInt());
  }
  EXPECT_EQ(Stock("C1"), -3);
  EXPECT_EQ(Stock("C2"), -2);
  // X moved in the phase stock alone. Any other figure would mean that a row with a phase had
  // reached the ordinary stock too.
  EXPECT_EQ(Stock("X"), 0);
  EXPECT_EQ(Somma("SELECT SUM( Esistenza ) FROM LottiSaldi WHERE IdProdotto = 'C1' AND IdLotto = 'LC'"), -3);
  // The lot line is copied once more for the mirror, under kind 99 and keyed by the mirror's
  // KMovMag, so one lot of C1 exists under kinds 20, 199 and 99.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KRigoDoc = %1")
                    .arg(Fase("KMovMag", kC1).toInt())),
            1);
  EXPECT_TRUE(presenter->Shown().empty()) << Shown().join('|').toStdString();
}

TEST_P(PhaseMovementsTest, ChangesAndDeletionTakeEveryLedgerBack) {
  // Y is no component (product type 0) and has no phase. It is mirrored all the same, so a missing
  // phase is enough to bring a row into the ordinary stock.
  Riga(kY, "Y", "", 4, 1, 4);
  ASSERT_TRUE(Documento(2) && Movimenta(2, kY)) << Shown().join('|').toStdString();
  const int protMirror = Int("SELECT MAX( Protocollo ) FROM MovMagazzino WHERE FlTipoDocum = 199");
  // 8 pieces in place of the phase row's 10 and the component's 3.
  Exec(QStringLiteral("UPDATE CLVBolleRighe SET QuantitaMag = 8, ControvaloreNN = 20 WHERE KBolleTR = %1").arg(kX));
  Exec(QStringLiteral(
      "UPDATE DettQtaDoc SET QuantitaMag = 5, Quantita = 5 WHERE FlTipoDocumento = 20 AND IdLotto = 'L1'"));
  Exec(QStringLiteral(
      "UPDATE DettQtaDoc SET QuantitaMag = 3, Quantita = 3 WHERE FlTipoDocumento = 20 AND IdLotto = 'L2'"));
  // C2 goes from 2 pieces to 8. The stock must end at -8; a change that failed to take the old
  // movement back first would leave -10.
  Exec(QStringLiteral("UPDATE CLVBolleRighe SET QuantitaMag = 8, ControvaloreNN = 16 WHERE KBolleTR = %1").arg(kC2));
  ASSERT_TRUE(Testa(1) && Movimenta(1, kX) && Movimenta(1, kC2)) << Shown().join('|').toStdString();
  EXPECT_EQ(FaseLotto("Esistenza", "L1"), -5);
  EXPECT_EQ(FaseLotto("ProgrScaricoVal", "L1"), 12.5L);
  EXPECT_EQ(FaseLotto("Esistenza", "L2"), -3);
  EXPECT_EQ(Stock("C2"), -8);
  // The mirrors of C1, C2 and Y are still three and keep the protocol noted before the change.
  // Changing a row must neither add a mirror nor draw a new ordinary number.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE FlTipoDocum = 199"), 3);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT Protocollo) FROM MovMagazzino WHERE FlTipoDocum = 199"), 1);
  EXPECT_EQ(Int("SELECT MAX( Protocollo ) FROM MovMagazzino WHERE FlTipoDocum = 199"), protMirror);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVMovMagazzino"), 4);
  // A row that gains a phase loses its mirror.
  const int mirrorY = Fase("KMovMag", kY).toInt();
  ASSERT_GT(mirrorY, 0);
  // With a phase the row belongs to the phase stock. The change has to delete the mirror, clear
  // KMovMag and give the 4 pieces back to the ordinary stock, which returns to 0.
  Exec(QStringLiteral("UPDATE CLVBolleRighe SET IdFase = 'F10' WHERE KBolleTR = %1").arg(kY));
  ASSERT_TRUE(Movimenta(1, kY)) << Shown().join('|').toStdString();
  EXPECT_EQ(Fase("KMovMag", kY).toInt(), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM MovMagazzino WHERE KMovMag = %1").arg(mirrorY)), 0);
  EXPECT_EQ(Stock("Y"), 0);
  // Deleting every row and the header leaves nothing behind.
  for (int k : {kX, kC1, kC2, kY}) ASSERT_TRUE(Movimenta(3, k)) << Shown().join('|').toStdString();
  // The header goes after its rows. The mirror's header in MovMagazzinoT has no call of its own
  // here, yet it must be gone as well once the last mirror is deleted.
  ASSERT_TRUE(Testa(3));
  for (const char* t : {"CLVMovMagazzino", "CLVMovMagazzinoT", "MovMagazzino", "MovMagazzinoT"})
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))), 0) << t;
  // Kinds 99 and 199 are the copies made for the movements. The note's own lines of kind 20 are
  // left out of the count, since they belong to the note and not to the ledgers.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento IN ( 99, 199 )"), 0);
  for (const char* p : {"C1", "C2", "Y"}) EXPECT_EQ(Stock(p), 0) << p;
  // ABS keeps a surplus in one lot from hiding a shortage in another. The level rows may stay, but
  // with zero in them.
  EXPECT_EQ(Somma("SELECT COALESCE( SUM( ABS( Esistenza ) ) + SUM( ABS( ProgrScaricoVal ) ), 0 ) FROM "
                  "CLVEsistenzeArtFase"),
            0);
  EXPECT_EQ(Somma("SELECT COALESCE( SUM( ABS( Esistenza ) ), 0 ) FROM LottiSaldi WHERE IdProdotto = 'C1'"), 0);
  EXPECT_TRUE(presenter->Shown().empty()) << Shown().join('|').toStdString();
}

TEST_P(PhaseMovementsTest, TransferWritesTheCounterRow) {
  // The arrival warehouse comes from the note's header, so it has to be stored before Testa and
  // Movimenta read the note.
  Exec(QStringLiteral("UPDATE CLVBolleTeste SET IdMagArrivo = 2 WHERE KBolleTT = %1").arg(kTestaFase));
  ASSERT_TRUE(Testa(2) && Movimenta(2, kX, "TF")) << Shown().join('|').toStdString();
  EXPECT_EQ(Fase("IdCausale", kX, 0).toString(), "TF");
  EXPECT_EQ(Fase("IdMagazzino1", kX, 0).toInt(), 1);
  EXPECT_EQ(Fase("IdMagazzino2", kX, 0).toInt(), 2);
  // The counter row belongs to the same row of the note and differs by SubNumOrdine 1. It carries
  // the counter causal, and its warehouses are swapped: 1 to 2 becomes 2 and 1.
  EXPECT_EQ(Fase("IdCausale", kX, 1).toString(), "AF");
  EXPECT_EQ(Fase("IdMagazzino1", kX, 1).toInt(), 2);
  EXPECT_EQ(Fase("IdMagazzino2", kX, 1).toInt(), 1);
  EXPECT_EQ(FaseLotto("Esistenza", "L1", 1), -6);
  EXPECT_EQ(FaseLotto("Esistenza", "L1", 2), 6);
  // The counter row gone by other hands: the deletion warns and succeeds.
  Exec("DELETE FROM CLVMovMagazzino WHERE SubNumOrdine = 1");
  ASSERT_TRUE(Movimenta(3, kX, "TF"));
  EXPECT_EQ(Shown(), QStringList{stockmsg::kMovimentoNonTrovato});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVMovMagazzino"), 0);
  EXPECT_EQ(FaseLotto("Esistenza", "L1", 1), 0);
}

TEST_P(PhaseMovementsTest, RowsThatMoveNothingPricesAndRefusals) {
  ASSERT_TRUE(Testa(2));
  Riga(7010, "SRV", "", 1, 5, 5);
  // True means that nothing went wrong, not that something was written: the count after it is
  // still 0.
  EXPECT_TRUE(Movimenta(2, 7010));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVMovMagazzino"), 0);
  // The last argument marks the price as flat for the whole row: 10 for 4 pieces, which the ledger
  // must hold as a unit price of 10 / 4 = 2.5.
  Riga(7011, "X", "F10", 4, 10, 10, 0, 0, 1);
  ASSERT_TRUE(Movimenta(2, 7011)) << Shown().join('|').toStdString();
  EXPECT_EQ(AmountOf(Fase("Prezzo", 7011)), 2.5L);
  EXPECT_EQ(AmountOf(Fase("PrezzoMov", 7011)), 2.5L);
  // A flat price on no quantity stays whole.
  Riga(7012, "X", "F20", 0, 10, 10, 0, 0, 1);
  ASSERT_TRUE(Movimenta(2, 7012)) << Shown().join('|').toStdString();
  EXPECT_EQ(AmountOf(Fase("Prezzo", 7012)), 10);
  Riga(7013, "ZZ", "", 1, 1, 1);
  // Emptied first, so that the comparison below proves that exactly one message was shown.
  presenter->Clear();
  EXPECT_FALSE(Movimenta(2, 7013));
  EXPECT_EQ(Shown(), QStringList{stockmsg::ProdottoNonEsistente("ZZ")});
  // An order of the subcontractor moves no stock; an unknown causal is refused.
  TXCustomClientDataSet ordine;
  ordine.FieldDefs().Add("IdCausale", ftWideString, 4);
  ordine.FieldDefs().Add("DataDocumento", ftDateTime, 0);
  ordine.CreateDataSet();
  ordine.Append();
  ordine.FieldByName("IdCausale")->SetAsString("BL");
  ordine.FieldByName("DataDocumento")->SetAsDateTime(sqlrows::MidnightOf(stocktest::Day(2026, 6, 15)));
  ordine.Post();
  // The three outcomes of the protocol call: above 0 a number, as Testa expects; 0 when the
  // document needs none; -1 for an error, with a message.
  EXPECT_EQ(clv->CLV_GetProtocolloMagazzino(tipodoc::kOrdineContoLavoro, &ordine), 0);
  // The record is left in edit state without a Post; the call below reads QQ from the open record,
  // as its message shows.
  ordine.Edit();
  ordine.FieldByName("IdCausale")->SetAsString("QQ");
  presenter->Clear();
  EXPECT_EQ(clv->CLV_GetProtocolloMagazzino(tipodoc::kMovimentoMagazzinoContoLavoro, &ordine), -1);
  EXPECT_EQ(Shown(), QStringList{"Causale <QQ> non esistente"});
}

TEST_P(PhaseMovementsTest, TwoConnectionsNeverShareAPhaseProtocol) {
  if (backend() != tavotest::Backend::PostgreSQL) GTEST_SKIP() << "concurrent writers: PostgreSQL";
  constexpr int kDraws = 40;
  // Each session writes to the slot of its own index, so the two need no lock between them.
  std::vector<int> numbers[2];
  bool failed[2] = {false, false};
  stocktest::DueSessioni<TDMIBClv>(*db, [&](int index, TDMIBClv& own, TXDatabase& mine) {
    for (int i = 0; i < kDraws; ++i) {
      int numero = 0;
      // Every draw has its own transaction, so the sessions can take turns on the counter; a
      // single transaction around the loop could hold it for all 40 draws.
      mine.StartTransaction();
      // A failure is noted here and checked after both sessions are done. The number is stored
      // even then, so the flags have to be read before the numbers mean anything.
      if (!own.CLV_SetProtocolloMagazzino(2026, 0, numero)) failed[index] = true;
      mine.Commit();
      numbers[index].push_back(numero);
    }
  });
  EXPECT_FALSE(failed[0] || failed[1]);
  const std::set<int> seen = stocktest::Distinti(numbers);
  EXPECT_EQ(*seen.begin(), 6);
  // 80 draws from a counter at 5 end on 85. Together with a first number of 6, that leaves no room
  // for a gap if no number was given twice.
  EXPECT_EQ(*seen.rbegin(), 5 + 2 * kDraws);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtMagazzino WHERE Esercizio = 2026"), 40);
}

TEST_P(PhaseMovementsTest, ComponentStockCheckOfReturns) {
  // The return is asked for by KMovRie, here 3; the component row hangs on KMovRieD 31. It
  // consumes 5 pieces of C1 from warehouse 1.
  Exec("INSERT INTO CLVMovRientroD (KMovRieD, KMovRieT, KMovRie) VALUES (31, 1, 3)");
  Exec(
      "INSERT INTO CLVMovRientroDC (KMovRieDC, KMovRieD, IdComponente, IdUm, Quantita, IdFase, IdMagazzino)"
      " VALUES (41, 31, 'C1', 'NR', 5, '', 1)");
  EXPECT_TRUE(clv->CheckGiacenzaCompVersamenti(1, "3,x", true));  // level 0: no test
  // With the check switched on, the malformed list that passed a moment ago is refused with a
  // message.
  SetOption("SCLV", "01", "FlCheckGiacenzaRIE", "2");
  EXPECT_FALSE(clv->CheckGiacenzaCompVersamenti(1, "3,x", true));
  EXPECT_EQ(Shown(), QStringList{"Elenco chiavi non valido <3,x>"});
  presenter->Clear();
  EXPECT_TRUE(clv->CheckGiacenzaCompVersamenti(1, "3", false));  // C1 not below its minimum
  // A level of -2 is what makes the same return fail from here on. It stays in place for the
  // production receipts further down.
  Exec(
      "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza) VALUES ('C1', 1, 0, 2026, -2)");
  EXPECT_TRUE(clv->CheckGiacenzaCompVersamenti(1, "4", false));  // another return: nothing consumed
  // Blanks around the keys are accepted, and one return short of stock is enough to fail the whole
  // list.
  EXPECT_FALSE(clv->CheckGiacenzaCompVersamenti(1, " 4 , 3", true));
  EXPECT_TRUE(Shown().join('|').contains("Articolo <C1> Magazzino <1>. Giacenza di magazzino insufficiente"))
      << Shown().join('|').toStdString();
  // Production receipts: the components their declarations consumed.
  SetOption("SPRB", "03", "FlCheckGiacenzaVER", "2");
  Exec("INSERT INTO PRDVersamenti (KVersamento, KODL, IdProdotto, Quantita, FlSaltaFase) VALUES (51, 1, 'X', 1, 0)");
  Exec(
      "INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdUm, Quantita, IdMagazzinoScarico, FlSfrido,"
      " FlMaterialeDaTerzista) VALUES (52, 1, 'C1', 'NR', 5, 1, 0, 0)");
  // This row joins the chain: receipt 51 declares a use of order component 52, which is C1 from
  // warehouse 1, still at -2. Key 52 is therefore no receipt, and asking for it finds nothing
  // consumed.
  Exec(
      "INSERT INTO PRDVersamentiC (KVersamentoC, KVersamento, KODLC, IdComponente, IdUm, QuantitaUti, QuantitaSca,"
      " QuantitaScaRec) VALUES (53, 51, 52, 'C1', 'NR', 3, 1, 0)");
  presenter->Clear();
  EXPECT_FALSE(clv->CheckGiacenzaCompVersamenti(0, "51", false));
  EXPECT_TRUE(clv->CheckGiacenzaCompVersamenti(0, "52", false));
  Exec("UPDATE PRDODLComponenti SET FlMaterialeDaTerzista = 1");
  EXPECT_TRUE(clv->CheckGiacenzaCompVersamenti(0, "51", false));  // the subcontractor's own material
  // The empty variant stands for any variant: V1 is found through it. For F0002 no row exists, so
  // the answer is no.
  Exec(
      "INSERT INTO PRDMaterialiTerzista (IdFornitore, IdProdotto, IdVariante, FlUtilizzo) VALUES ('F0001', 'C1', '', 0)");
  EXPECT_TRUE(clv->TestMaterialeTerzista("F0001", "C1", "V1"));
  EXPECT_FALSE(clv->TestMaterialeTerzista("F0002", "C1", ""));
}

TEST_P(PhaseMovementsTest, TheMirrorCarriesTheCostDetailsOfItsPhaseRow) {
  ASSERT_TRUE(Documento(2)) << Shown().join('|').toStdString();
  const int kMagTR = Fase("KMagTR", kC2).toInt();
  // The cost detail is added by hand after the movement exists, so the first run can't have copied
  // it. The change that follows leaves the row itself as it was and must still bring the detail to
  // the mirror.
  company->ExecSQL(
      "INSERT INTO CLVMovMagazzinoD (KMagTR, IdCosto, IdDivisa, Cambio, PrezzoDivisa, ImportoDivisa, Importo)"
      " VALUES (:K, 'MAT', 'EUR', 1, 1, 2, 2)",
      {{"K", kMagTR}});
  ASSERT_TRUE(Movimenta(1, kC2)) << Shown().join('|').toStdString();
  const int mirror = Fase("KMovMag", kC2).toInt();
  EXPECT_EQ(
      Somma(QStringLiteral("SELECT Importo FROM MovMagazzinoD WHERE KMovMag = %1 AND IdCosto = 'MAT'").arg(mirror)), 2);
  ASSERT_TRUE(Movimenta(3, kC2));
  // The cost detail goes with the mirror it belongs to. The other component's mirror, which had no
  // detail, is the one still counted below.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoD"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE FlTipoDocum = 199"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT"), 1);  // the other component's mirror keeps the header
}

// A component with serials: the phase row and its mirror carry them, and
// they go with the rows.
TEST_P(PhaseMovementsTest, SerialsFollowThePhaseRowAndItsMirror) {
  std::unique_ptr<TDMIBMat> mat(CreaDMIBMat(nullptr));
  mat->SetDatabase(company.get());
  GestisciMatricole();
  // One piece without a phase, so the row is mirrored, and quantity 1 matches the single serial
  // written below.
  Riga(7020, "TRP-18V", "", 1, 50, 50, 1, 5);
  company->ExecSQL(
      "INSERT INTO MATDettMatricole (KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, KDettDoc,"
      " FlTipoMovimento, IdProdotto, IdMatricola, Quantita, IdMagazzino) VALUES (980001, 20, :T, 7020, 0,"
      " -1, 'TRP-18V', 'TR2600001', 1, 1)",
      {{"T", kTestaFase}});
  ASSERT_TRUE(Testa(2) && Movimenta(2, 7020)) << Shown().join('|').toStdString();
  const int kMagTR = Fase("KMagTR", 7020).toInt();
  const int mirror = Fase("KMovMag", 7020).toInt();
  ASSERT_GT(mirror, 0);
  // The serial is copied like the lot lines: kind 199 with the phase row's KMagTR, then kind 99
  // with the mirror's KMovMag. The deletion must remove both copies.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 199 AND KRigoDoc = %1")
                    .arg(kMagTR)),
            1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 99 AND KRigoDoc = %1")
                    .arg(mirror)),
            1);
  ASSERT_TRUE(Movimenta(3, 7020)) << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento IN ( 99, 199 )"), 0);
  mat.reset();
}

TAVO_INSTANTIATE_BACKENDS(PhaseMovementsTest);

}  // namespace
