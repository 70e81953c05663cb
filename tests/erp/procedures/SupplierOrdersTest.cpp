// Supplier orders following the delivery notes and invoices that fulfil
// them, their head state, details, commitments and the suspension of orders
// by commercial users; one order of the DEMO supplier F0001.
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentsFixture.h"

#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/procedures/DMI_SOrf.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"

using namespace documentstest;

namespace {

// Arguments of the latest fee update. The state starts at -1, a value no step expects, so a check
// on it fails if the call never came.
struct Passato {
  int stato = -1;
  double qta = 0, importo = 0, controvalore = 0, saldo = 0;
};

// Spy over the fee row module: it keeps what it was called with and then lets the real update run,
// so the tests see both the arguments and the true result. Setting rifiuta turns it into a failing
// module.
class TDMISConRegistra : public TDMISCon {
 public:
  int CONAIAggiornaRighe(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato, QString& ErrMsg,
                         long double QtaSpe, long double ImpSpe, long double CValSpe, long double QtaSal) override {
    // Recorded before the refusal, so refused calls are kept too. The long double values are
    // narrowed to double for EXPECT_DOUBLE_EQ.
    conai = {ValoreStato, double(QtaSpe), double(ImpSpe), double(CValSpe), double(QtaSal)};
    // The base class is not called on this path, so its update does not run; the caller gets only
    // the text and the negative result.
    if (rifiuta) {
      ErrMsg = "riga CONAI bloccata";
      return -1;
    }
    return TDMISCon::CONAIAggiornaRighe(TipoDoc, KRigo, CampoStato, ValoreStato, ErrMsg, QtaSpe, ImpSpe, CValSpe,
                                        QtaSal);
  }
  Passato conai;
  bool rifiuta = false;
};

// Stock module that logs commitment updates instead of making them. It always reports success, so
// the head state tests need no stock data.
class TDMIBMagProva : public TDMIBMag {
 public:
  bool AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione) override {
    // One entry per call, in the order document type, head key, action, as in "12 1 -1".
    chiamate << QString("%1 %2 %3").arg(TipoDocumento).arg(KTesta).arg(FlAzione);
    return true;
  }
  QStringList chiamate;
};

// Fixture with order 1 and its row 1, the two recording modules put in place of the global ones,
// and an in-memory dataset that plays the fulfilling document row. Each test changes that row with
// Doc, calls orf and reads the outcome back from the database.
class SupplierOrdersTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // The base set-up can end without a company; nothing is built then, and TearDown has to cope
    // with the null members.
    if (!company) return;
    con.reset(new TDMISConRegistra);
    con->SetDatabase(company.get());
    // The global pointer is what leads calls made by orf to the recording object, so it must be
    // set before any test calls orf. The same holds for DMIBMag below.
    DMISCon = con.get();
    mag.reset(new TDMIBMagProva);
    mag->SetDatabase(company.get());
    DMIBMag = mag.get();
    orf.reset(CreaDMISOrf(nullptr));
    orf->SetDatabase(company.get());
    // Same user as IdOperatore of the order below; the suspension test gives this user a limit.
    user.IdUtente = 5;
    // Row types of supplier orders: product, descriptive, one carried nowhere.
    for (const auto& [tipo, classe, esporta] : {std::tuple{10, 0, 1}, {11, 2, 1}, {13, 0, 0}})
      Insert("TipiRigoCfg", {{"FlTipoDocumento", tipodoc::kOrdineFornitore},
                             {"IdCausale", ""},
                             {"TipoRigo", tipo},
                             {"FlClasseRigo", classe},
                             {"FlEsportaOrd", esporta},
                             {"FlEsportaBol", esporta},
                             {"FlEsportaFat", esporta},
                             {"FlEsportaPak", 0},
                             {"FlProdotto", tipo == 10 ? 1 : 0}});
    // Must come after the inserts above, so that the row types in use are the ones just written.
    ReinizializzaTipiRigoDoc(*company);
    Insert("OrdiniForTeste", {{"KOrdiniForT", 1},
                              {"IdFornitoreTp", "FO"},
                              {"IdFornitore", "F0001"},
                              {"Anno", 2026},
                              {"Serie", 1},
                              {"Numero", 4},
                              {"IdCausale", "OFO"},
                              {"DataDocumento", QDateTime(QDate(2026, 3, 2), QTime())},
                              {"IdDivisa", "EUR"},
                              {"Cambio", 1},
                              {"FlStato", 0},
                              {"FlSospeso", 0},
                              {"IdOperatore", 5}});
    // 10 pieces for an amount of 500 and a counter-value of 1000, so one piece is worth 50 and
    // 100. The expected figures in the tests derive from these.
    Rigo(1, 10, 10, 500);
    // The condition matches no inserted row, as keys here are positive.
    righe = Tabella("OrdiniForRighe", "KOrdiniForR = -1");
    teste = Tabella("OrdiniForTeste", "KOrdiniForT = -1");
    // One dataset serves all the document types, so it holds both names of the order row key,
    // KOrdineR and KOrdineRigo, and both quantities.
    doc = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"KOrdineR", "KOrdineRigo", "FlSaldoRigo", "KBolleForT", "KBolleForR"})
      doc->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"Quantita", "QuantitaOrd", "QuantitaSaldo", "ImportoNN", "ImportoLordo"})
      doc->FieldDefs().Add(f, ftFloat, 0);
    // The field definitions must be complete by now, since the dataset is built from them.
    doc->CreateDataSet();
  }
  // Takes things down in reverse: orf goes before the modules it calls, each global pointer is
  // cleared before its object is destroyed, and the base class comes last because all of them use
  // its company.
  void TearDown() override {
    doc.reset();
    orf.reset();
    // After a set-up that stopped early the global was never replaced, so it is left alone.
    if (mag) DMIBMag = nullptr;
    mag.reset();
    if (con) DMISCon = nullptr;
    con.reset();
    DocumentsTest::TearDown();
  }
  // Adds a row to order 1 with nothing fulfilled yet. The counter-value is twice the amount, so
  // the fulfilled counter-value expected later is twice the fulfilled amount as well. Only type 10
  // gets a product.
  void Rigo(int k, int tipo, double quantita, double importo, int stato = 0) {
    Insert("OrdiniForRighe", {{"KOrdiniForR", k},
                              {"KOrdiniForT", 1},
                              {"NumOrdine", k * 1024},
                              {"TipoRigo", tipo},
                              {"IdProdotto", tipo == 10 ? "VIT-M6X20" : ""},
                              {"QuantitaOrd", quantita},
                              {"Quantita", quantita},
                              {"ImportoNN", importo},
                              {"ImportoLordo", importo},
                              {"ControvaloreNN", 2 * importo},
                              {"ControvaloreL", 2 * importo},
                              {"QuantitaSpe", 0},
                              {"QuantitaSal", 0},
                              {"QuantitaAnn", 0},
                              {"ImportoSpedito", 0},
                              {"ImportoSpeditoL", 0},
                              {"ControvSpedito", 0},
                              {"ControvSpeditoL", 0},
                              {"FlStato", stato},
                              {"FlOrdinato", 1}});
  }
  // Opens a table on the company connection. The datasets list owns it; the returned pointer is
  // only borrowed and must not be deleted.
  TXClientTable* Tabella(const QString& nome, const QString& vuoto) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(nome);
    t->SetXWhereVuoto(vuoto);
    t->Open();
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  // Replaces the single row of the fulfilling document. Fields not named in the map stay unset, as
  // nothing carries over from the previous step, so each step must name all it relies on.
  void Doc(const QVariantMap& v) {
    doc->EmptyDataSet();
    doc->Append();
    for (auto it = v.cbegin(); it != v.cend(); ++it) doc->FieldByName(it.key())->SetAsVariant(it.value());
    doc->Post();
  }
  // Reads through a query of its own and not from righe, so a change left unposted in the table
  // would not pass.
  double Num(const QString& campo, int k = 1) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM OrdiniForRighe WHERE KOrdiniForR = %2").arg(campo).arg(k))));
  }
  // Null reads as 0 here, so a check for 0 accepts a cleared field in either form.
  int Testa(const QString& campo) {
    return Scalar("SELECT " + campo + " FROM OrdiniForTeste WHERE KOrdiniForT = 1").toInt();
  }

  std::unique_ptr<TDMISConRegistra> con;
  std::unique_ptr<TDMIBMagProva> mag;
  std::unique_ptr<TDMISOrf> orf;
  // Both tables are borrowed from the datasets list and stay null when the set-up stops early.
  TXClientTable* righe = nullptr;
  TXClientTable* teste = nullptr;
  std::unique_ptr<TXCustomClientDataSet> doc;
};

// The steps build on each other: each starts from the quantities the previous one left on the row.
// Operation 2 adds the document row, operation 3 takes back the old quantities passed as the last
// two arguments.
TEST_P(SupplierOrdersTest, ByQuantityTheRowItsAmountsAndItsFeeRows) {
  // The amounts follow fulfilled plus balanced quantity: 4 of 10 pieces give 200 of 500 and 400 of
  // 1000, while 8 delivered and 2 balanced give the full 500 and 1000. State 0 is untouched, 1
  // partly, 2 fulfilled.
  const struct {
    const char* caso;
    int op;
    double qta, saldo, qtaOld, saldoOld;
    double spe, sal;
    int stato;
    double importo, controvalore;
    double conaiQta;
  } passi[] = {
      {"a delivery note of 4", 2, 4, 0, 0, 0, 4, 0, 1, 200, 400, 4},
      {"a second of 6", 2, 6, 0, 0, 0, 10, 0, 2, 500, 1000, 10},
      {"the first taken back", 3, 0, 0, 4, 0, 6, 0, 1, 300, 600, 6},
      {"the second taken back", 3, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0},
      {"8 delivered and 2 balanced", 2, 8, 2, 0, 0, 8, 2, 2, 500, 1000, 10},
  };
  for (const auto& p : passi) {
    SCOPED_TRACE(p.caso);
    Doc({{"KOrdineR", 1}, {"Quantita", p.qta}, {"QuantitaSaldo", p.saldo}});
    // The 0 after the document type selects fulfilment by quantity; the next test passes 1 for
    // fulfilment by amount.
    ASSERT_TRUE(orf->AggiornaRigoOrdineFor(p.op, tipodoc::kBollaCliente, 0, doc.get(), righe, p.qtaOld, p.saldoOld))
        << Shown().join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(Num("QuantitaSpe"), p.spe);
    EXPECT_DOUBLE_EQ(Num("QuantitaSal"), p.sal);
    EXPECT_EQ(int(Num("FlStato")), p.stato);
    EXPECT_DOUBLE_EQ(Num("ImportoSpedito"), p.importo);
    EXPECT_DOUBLE_EQ(Num("ImportoSpeditoL"), p.importo);
    EXPECT_DOUBLE_EQ(Num("ControvSpedito"), p.controvalore);
    EXPECT_DOUBLE_EQ(Num("ControvSpeditoL"), p.controvalore);
    // The fee rows receive the new totals of the order row, not the change: after the second note
    // the quantity is 10, not 6. It also includes the balance, 8 + 2 = 10 in the last step, while
    // the balance is passed separately as well.
    EXPECT_EQ(con->conai.stato, p.stato);
    EXPECT_DOUBLE_EQ(con->conai.qta, p.conaiQta);
    EXPECT_DOUBLE_EQ(con->conai.importo, p.importo);
    EXPECT_DOUBLE_EQ(con->conai.saldo, p.sal);
  }
  // An order row fulfilled by another order, by its ordered quantity.
  Exec("UPDATE OrdiniForRighe SET QuantitaSpe = 0, QuantitaSal = 0, FlStato = 0");
  // The 99 is a decoy: a result of 3 shows that for this document type QuantitaOrd is read, and
  // the link is taken from KOrdineRigo.
  Doc({{"KOrdineRigo", 1}, {"QuantitaOrd", 3}, {"Quantita", 99}});
  ASSERT_TRUE(orf->AggiornaRigoOrdineFor(2, tipodoc::kOrdineCliente, 0, doc.get(), righe, 0, 0));
  EXPECT_DOUBLE_EQ(Num("QuantitaSpe"), 3);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  // A fee row that cannot follow makes the change false (the caller rolls
  // it back), with its message.
  con->rifiuta = true;
  Doc({{"KOrdineR", 1}, {"Quantita", 1}});
  EXPECT_FALSE(orf->AggiornaRigoOrdineFor(2, tipodoc::kBollaCliente, 0, doc.get(), righe, 0, 0));
  // The text set by the refusing module must reach the user behind the general message.
  EXPECT_EQ(Shown(), QStringList{"Errore in aggiornamento riferimenti CONAI collegati: riga CONAI bloccata"});
  // A fulfilling row whose order row is not there: false, nothing shown.
  presenter->Clear();
  // No order row has key 77. The fee module still refuses, so the empty message list also shows
  // that the fee update was not reached.
  Doc({{"KOrdineR", 77}, {"Quantita", 1}});
  EXPECT_FALSE(orf->AggiornaRigoOrdineFor(2, tipodoc::kBollaCliente, 0, doc.get(), righe, 0, 0));
  EXPECT_TRUE(Shown().isEmpty());
}

// Mode 1 shares out the counter-value by amount: 200 of 500 is two fifths, hence 400 of 1000. The
// fulfilled quantity is left at 0.
TEST_P(SupplierOrdersTest, ByAmountAndDescriptiveRows) {
  Doc({{"KOrdineR", 1}, {"ImportoNN", 200}, {"ImportoLordo", 200}});
  ASSERT_TRUE(orf->AggiornaRigoOrdineFor(2, tipodoc::kFatturaCliente, 1, doc.get(), righe, 0, 0))
      << Shown().join(" | ").toStdString();
  EXPECT_EQ(int(Num("FlStato")), 1);
  EXPECT_DOUBLE_EQ(Num("ImportoSpedito"), 200);
  EXPECT_DOUBLE_EQ(Num("ControvSpedito"), 400);
  EXPECT_DOUBLE_EQ(Num("QuantitaSpe"), 0);
  Doc({{"KOrdineR", 1}, {"ImportoNN", 300}, {"ImportoLordo", 300}});
  ASSERT_TRUE(orf->AggiornaRigoOrdineFor(2, tipodoc::kFatturaCliente, 1, doc.get(), righe, 0, 0));
  EXPECT_EQ(int(Num("FlStato")), 1);  // by amount the residual quantity stays: partly
  EXPECT_DOUBLE_EQ(Num("ImportoSpedito"), 500);
  EXPECT_DOUBLE_EQ(Num("ControvSpeditoL"), 1000);
  EXPECT_DOUBLE_EQ(Num("QuantitaSpe"), 0);
  // Balanced by quantity with the second invoice: fulfilled.
  Doc({{"KOrdineR", 1}, {"ImportoNN", 0}, {"ImportoLordo", 0}, {"QuantitaSaldo", 10}});
  // The invoice adds no amount, but its balance of 10 covers the whole ordered quantity, which is
  // what closes the row.
  ASSERT_TRUE(orf->AggiornaRigoOrdineFor(2, tipodoc::kFatturaCliente, 1, doc.get(), righe, 0, 0));
  EXPECT_EQ(int(Num("FlStato")), 2);
  // A row of no amount: counter-values 0, no error.
  Rigo(2, 10, 5, 0);
  // The order row has amount 0, so there is no ratio of 50 to 0 to apply to the counter-value.
  Doc({{"KOrdineR", 2}, {"ImportoNN", 50}, {"ImportoLordo", 50}});
  ASSERT_TRUE(orf->AggiornaRigoOrdineFor(2, tipodoc::kFatturaCliente, 1, doc.get(), righe, 0, 0));
  EXPECT_DOUBLE_EQ(Num("ControvSpedito", 2), 0);
  EXPECT_DOUBLE_EQ(Num("ControvSpeditoL", 2), 0);
  // A descriptive row follows the balance flag only.
  Rigo(3, 11, 0, 0);
  Doc({{"KOrdineR", 3}, {"FlSaldoRigo", 1}});
  ASSERT_TRUE(orf->AggiornaRigoOrdineFor(2, tipodoc::kBollaCliente, 0, doc.get(), righe, 0, 0));
  EXPECT_EQ(int(Num("FlStato", 3)), 2);
  // The same document row, with its flag still 1, now reopens the order row because the operation
  // is the taking back.
  ASSERT_TRUE(orf->AggiornaRigoOrdineFor(3, tipodoc::kBollaCliente, 0, doc.get(), righe, 0, 0));
  EXPECT_EQ(int(Num("FlStato", 3)), 0);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

// The head state is worked out from the rows that can be carried into a document. Row 3, of type
// 13, does not count and is instead set from the result.
TEST_P(SupplierOrdersTest, TheHeadStateRowsCarriedNowhereAndCommitments) {
  Rigo(2, 10, 5, 50);
  Rigo(3, 13, 1, 0);  // carried into no document
  // States of rows 1 and 2, then the expected head and row 3. Equal states pass to the head, 2
  // with 3 gives 2, and the other mixtures here give 1. Row 3 becomes 2 when the head is 2 and 0
  // otherwise.
  const struct {
    int r1, r2, testa, nessuno;
  } casi[] = {{2, 3, 2, 2}, {3, 3, 3, 0}, {0, 3, 1, 0}, {1, 2, 1, 0}, {0, 0, 0, 0}, {2, 2, 2, 2}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2 << " -> " << c.testa);
    // The head starts from a value other than the expected one, so a case passes only if the state
    // is really written.
    Exec(QString("UPDATE OrdiniForTeste SET FlStato = %1").arg(c.testa == 1 ? 0 : 1));
    Exec(QString("UPDATE OrdiniForRighe SET FlStato = %1 WHERE KOrdiniForR = 1").arg(c.r1));
    Exec(QString("UPDATE OrdiniForRighe SET FlStato = %1 WHERE KOrdiniForR = 2").arg(c.r2));
    Exec("UPDATE OrdiniForRighe SET FlStato = 1 WHERE KOrdiniForR = 3");
    ASSERT_TRUE(orf->AggiornaStatoTestaOrdineFor(1, teste, false)) << Shown().join(" | ").toStdString();
    EXPECT_EQ(Testa("FlStato"), c.testa);
    EXPECT_EQ(int(Num("FlStato", 3)), c.nessuno);
  }
  // No counted row: 0. The commitments of the order are realigned every time.
  Exec("UPDATE OrdiniForTeste SET FlStato = 2");
  // Only row 3 is left, so the head has to fall from the 2 just set to 0.
  Exec("DELETE FROM OrdiniForRighe WHERE KOrdiniForR IN ( 1, 2 )");
  ASSERT_TRUE(orf->AggiornaStatoTestaOrdineFor(1, teste, false));
  EXPECT_EQ(Testa("FlStato"), 0);
  // Six cases and the call just made, one realignment each.
  EXPECT_EQ(mag->chiamate.size(), 7);
  EXPECT_EQ(mag->chiamate.last(), "12 1 -1");
  // There is no order 99, so the update reports failure.
  EXPECT_FALSE(orf->AggiornaStatoTestaOrdineFor(99, teste, false));
}

// Details split a row's quantity. Each delivery detail names in KDettDocEva the order detail it
// fulfils, and the quantities must land on that one and not on its neighbour.
TEST_P(SupplierOrdersTest, DetailsCarriedAndTakenBack) {
  auto dettaglio = [&](int k, int tipo, int testa, int rigo, double q, double saldo, int evaso) {
    Insert("DettQtaDoc", {{"KDettQta", k},
                          {"FlTipoDocumento", tipo},
                          {"KTestaDoc", testa},
                          {"KRigoDoc", rigo},
                          {"KDettDocEva", evaso},
                          {"Quantita", q},
                          {"QuantitaSaldo", saldo},
                          {"QuantitaSpe", 0},
                          {"QuantitaSal", 0}});
  };
  // Order row 1 is split into 6 and 4. The note row 901 delivers 5 and balances 1 against detail
  // 101, and delivers 4 against detail 102.
  dettaglio(101, 12, 1, 1, 6, 0, 0);
  dettaglio(102, 12, 1, 1, 4, 0, 0);
  dettaglio(201, 10, 900, 901, 5, 1, 101);
  dettaglio(202, 10, 900, 901, 4, 0, 102);
  auto q = std::make_unique<TXQuery>();
  q->SetSQLConnection(company.get());
  q->SetSQLText("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = 10");
  q->Open();
  TDataSet* det = q.get();
  datasets.push_back(std::move(q));
  auto qta = [&](const char* campo, int k) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM DettQtaDoc WHERE KDettQta = %2").arg(campo).arg(k))));
  };
  Doc({{"KOrdineR", 1}, {"KBolleForT", 900}, {"KBolleForR", 901}});
  // A first argument of 0 carries the quantities onto the order details; 1, further down, takes
  // them back.
  ASSERT_TRUE(orf->AggiornaDettaglioRigoOrdineFor(0, tipodoc::kBollaCliente, righe, doc.get(), det))
      << Shown().join(" | ").toStdString();
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe", 101), 5);
  EXPECT_DOUBLE_EQ(qta("QuantitaSal", 101), 1);
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe", 102), 4);
  // The caller's dataset must come back unfiltered, or its later readers would see only part of
  // the details.
  EXPECT_FALSE(det->Filtered());
  ASSERT_TRUE(orf->AggiornaDettaglioRigoOrdineFor(1, tipodoc::kBollaCliente, righe, doc.get(), det));
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe", 101), 0);
  EXPECT_DOUBLE_EQ(qta("QuantitaSal", 101), 0);
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe", 102), 0);
  EXPECT_TRUE(Shown().isEmpty());
  // A details dataset without the balance quantity: the message, false, the filter gone.
  auto g = std::make_unique<TXQuery>();
  g->SetSQLConnection(company.get());
  g->SetSQLText(
      "SELECT KDettQta, KTestaDoc, KRigoDoc, KDettDocEva, Quantita FROM DettQtaDoc WHERE FlTipoDocumento = 10");
  g->Open();
  TDataSet* guasto = g.get();
  datasets.push_back(std::move(g));
  EXPECT_FALSE(orf->AggiornaDettaglioRigoOrdineFor(0, tipodoc::kBollaCliente, righe, doc.get(), guasto));
  EXPECT_EQ(Shown().size(), 1);
  EXPECT_FALSE(guasto->Filtered());
  // Quantita was available in the dataset, yet the failed call must not leave it on the order
  // detail.
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe", 101), 0);
}

// The checks run in sequence on the same order: no commercial users, totals below and at the
// limit, a total above it, and then a smaller total on an order already suspended.
TEST_P(SupplierOrdersTest, CommercialUsersSuspendOrdersAboveTheirLimit) {
  auto addetto = [&](int utente, int responsabile, int approva, double minimo) {
    Insert("OrdiniForAddetti", {{"IdUtente", utente},
                                {"IdResponsabile", responsabile},
                                {"FlApprovazione", approva},
                                {"ImportoMin", minimo},
                                {"FlUtilizzo", 0}});
  };
  // Sets the order total that is weighed against the user's limit. The old record is deleted
  // first, so there is only one total at a time.
  auto totale = [&](double v) {
    Exec("DELETE FROM OrdiniForTot WHERE KOrdiniForT = 1");
    Insert("OrdiniForTot", {{"KOrdiniForT", 1}, {"TipoRecord", "TDC"}, {"Progressivo", 1}, {"Controvalore1", v}});
  };
  // The table must stand on the order before the call. A failed ASSERT leaves only this lambda, so
  // the save is skipped but the test goes on.
  auto salva = [&] {
    ASSERT_TRUE(teste->Locate("KOrdiniForT", 1));
    orf->AggiornaSospensioneSalvataggio(teste);
  };
  Rigo(2, 10, 1, 10);
  // Above the limit of 1000 given further down, so here only the absence of commercial users keeps
  // the order free.
  totale(1200);
  // No commercial user: never suspended.
  EXPECT_TRUE(orf->TestNessunUtenteComm());
  salva();
  EXPECT_EQ(Testa("FlSospeso"), 0);

  // User 5 answers to user 9 and has a limit of 1000. User 9 has nobody above and a minimum of 0,
  // which acts as no limit.
  addetto(5, 9, 1, 1000);
  addetto(9, 0, 1, 0);
  SetOption("SORF", "01", "FlOrdiniSospesi", "1");
  SetOption("SORF", "01", "FlOrdinatoSospesi", "0");
  EXPECT_FALSE(orf->TestNessunUtenteComm());
  totale(900);
  salva();
  EXPECT_EQ(Testa("FlSospeso"), 0);
  EXPECT_EQ(int(Num("FlOrdinato", 2)), 1);
  totale(1000);  // equal to the limit
  salva();
  EXPECT_EQ(Testa("FlSospeso"), 0);
  // An approval is put in place so that its removal by the suspension can be seen.
  Exec("UPDATE OrdiniForTeste SET IdOpeApprovazione = 9, DataApprovazione = '2026-03-03 00:00:00.000'");
  totale(1200);
  salva();
  EXPECT_EQ(Testa("FlSospeso"), 1);
  EXPECT_EQ(Testa("IdOpeApprovazione"), 0);
  EXPECT_TRUE(Scalar("SELECT DataApprovazione FROM OrdiniForTeste WHERE KOrdiniForT = 1").isNull());
  // Suspending also takes both rows out of the ordered state, not just the head.
  EXPECT_EQ(int(Num("FlOrdinato", 1)), 0);
  EXPECT_EQ(int(Num("FlOrdinato", 2)), 0);
  // A smaller total never lifts the suspension.
  totale(10);
  salva();
  EXPECT_EQ(Testa("FlSospeso"), 1);

  // The responsible approves the orders of their user; an unrelated user does not.
  long double minimo = -1;
  // The limit handed back belongs to the first user: 0 for user 9, 1000 for user 5 in the reverse
  // call. The start value of -1 shows that it was written.
  EXPECT_EQ(orf->CheckUtenteCommerciale(9, 5, minimo), 1);
  EXPECT_EQ(double(minimo), 0);
  EXPECT_EQ(orf->CheckUtenteCommerciale(5, 9, minimo), 0);
  EXPECT_EQ(double(minimo), 1000);
  EXPECT_EQ(orf->CheckUtenteCommerciale(7, 5, minimo), 0);
  // A user of no row saving their own order suspends it; the responsible without limit does not.
  user.IdUtente = 7;
  EXPECT_EQ(orf->SetSospensioneOrdine(7, 1), 1);
  user.IdUtente = 9;
  // The order belongs to user 5 and 5000 is over that user's 1000, but the current user is 9,
  // whose missing limit decides.
  EXPECT_EQ(orf->SetSospensioneOrdine(5, 5000), 0);
}

// Parameterised tests run only once they are instantiated; this runs the whole suite for the
// backends.
TAVO_INSTANTIATE_BACKENDS(SupplierOrdersTest);

}  // namespace
