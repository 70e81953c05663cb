// Customer orders following their fulfilment, as the fulfilling procedures
// drive them: rows added and removed by quantity and by value, the head's
// state and reserved flag, the detail quantities, the advance links, the
// commercial users and the order's projects.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

// The default state of -1 stands for "no call recorded": assigning {} brings it back, so a test
// can tell an untouched record from a call that passed state 0.
struct Passato {
  int stato = -1;
  double qta = 0, importo = 0, controvalore = 0, saldo = 0;
};

// Keeps the arguments of the latest call and then runs the real method, so a test can check both
// what was passed and what it did to the linked rows. An earlier call is overwritten, so reset rae
// before the step to be observed.
class TDMISBasRegistra : public TDMISBas {
 public:
  int RAEAggiornaRigheTasse(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato, long double QtaSpe,
                            long double ImpSpe, long double CValSpe, long double QtaSal) override {
    // The values follow the field order of Passato, not the parameter order: state, quantity,
    // amount, countervalue, balance. The double() casts are required, because a braced list does
    // not accept narrowing from long double.
    rae = {ValoreStato, double(QtaSpe), double(ImpSpe), double(CValSpe), double(QtaSal)};
    return TDMISBas::RAEAggiornaRigheTasse(TipoDoc, KRigo, CampoStato, ValoreStato, QtaSpe, ImpSpe, CValSpe, QtaSal);
  }
  Passato rae;
};

// Stands in for the stock module: the call is noted and the base method is not run, so no
// commitment movement comes from here. Setting rifiuta makes the call answer false, which lets a
// test drive the failure path.
class TDMIBMagProva : public TDMIBMag {
 public:
  bool AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione) override {
    chiamate << QString("%1 %2 %3").arg(TipoDocumento).arg(KTesta).arg(FlAzione);
    return !rifiuta;
  }
  QStringList chiamate;
  bool rifiuta = false;
};

// Prepares one customer order with a product row, its linked fee row and a descriptive row, plus
// an in-memory row playing the fulfilling document. The tests call orc on these and then read the
// results back from the database with Num, Testa and Scalar.
class OrderStatesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // Without a company connection everything below would use a null pointer. TearDown still runs
    // after this return, so it has to cope with members that were never set.
    if (!company) return;
    sbas.reset(new TDMISBasRegistra);
    sbas->SetDatabase(company.get());
    // Calls made through DMISBas reach the recording module from here on; DMIBMag is pointed at
    // the stock substitute in the same way below.
    DMISBas = sbas.get();
    con.reset(CreaDMISCon(nullptr));
    con->SetDatabase(company.get());
    mag.reset(new TDMIBMagProva);
    mag->SetDatabase(company.get());
    DMIBMag = mag.get();
    orc.reset(CreaDMISOrc(nullptr));
    orc->SetDatabase(company.get());
    SetOption("BBAS", "08", "FlGesRae", "1");
    // The same type 18 is given to row 2 below, which makes that row a fee row for these options.
    SetOption("BBAS", "08", "TipoRigoRAE", "18");
    Insert("OrdiniCliTeste", {{"KOrdiniCliT", 1},
                              {"Anno", 2026},
                              {"Serie", 1},
                              {"Numero", 9},
                              {"IdCausale", "OC"},
                              {"DataDocumento", QDateTime(QDate(2026, 3, 2), QTime())},
                              {"IdClienteTp", "CL"},
                              {"IdCliente", "C0001"},
                              {"IdDivisa", "EUR"},
                              {"Cambio", 1},
                              {"IdPagamento", "RD"},
                              {"FlStato", 0},
                              {"FlPrenotato", 0},
                              {"KBolleCliT", 0},
                              {"KFattCliT", 0}});
    Rigo(1, 10, 10, 250);  // product row: 10 for 250.00 (countervalue 500.00)
    Rigo(2, 18, 10, 10);   // its WEEE fee row
    Rigo(3, 11, 0, 0);     // descriptive
    // Ties fee row 2 to product row 1 within the order. The quantity test relies on this link when
    // it expects row 2 to take the state of row 1.
    Insert("RAEDatiDoc",
           {{"FlTipoDocumento", tipodoc::kOrdineCliente}, {"KTestaDoc", 1}, {"KRigoDoc", 1}, {"KRigoRAE", 2}});
    // The condition on key -1 matches none of the rows inserted above, so the procedures under
    // test have to find their own row or head instead of relying on one already loaded.
    righe = Tabella("OrdiniCliRighe", "KOrdiniCliR = -1");
    teste = Tabella("OrdiniCliTeste", "KOrdiniCliT = -1");
    doc = std::make_unique<TXCustomClientDataSet>();
    // One field list serves all the kinds of fulfilling document the tests imitate. A field must
    // be defined here, before CreateDataSet, or Doc cannot set it.
    for (const char* f : {"KOrdineR", "KOrdineRigo", "FlSaldoRigo", "KPrelieviR", "KPrelieviT", "KBolleCliT",
                          "KBolleCliR", "KPrevT", "KPrevR", "KOrdiniCliR"})
      doc->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"Quantita", "QuantitaOrd", "QuantitaSaldo", "ImportoNN", "ImportoLordo"})
      doc->FieldDefs().Add(f, ftFloat, 0);
    doc->CreateDataSet();
  }
  void TearDown() override {
    doc.reset();
    orc.reset();
    // The shared pointer is cleared before the object it points to is destroyed, so it does not
    // dangle. The test on mag leaves DMIBMag alone when SetUp stopped before installing the
    // substitute.
    if (mag) DMIBMag = nullptr;
    mag.reset();
    con.reset();
    DocumentsTest::TearDown();
  }
  // Countervalues are twice the amount, so an amount of 250 carries 500 and a mix-up between the
  // two shows in the checks. Only type 10 gets a product code, and the fulfilled quantities and
  // amounts set here start at zero.
  void Rigo(int k, int tipo, double quantita, double importo, int testa = 1) {
    Insert("OrdiniCliRighe", {{"KOrdiniCliR", k},
                              {"KOrdiniCliT", testa},
                              {"NumOrdine", k * 1024},
                              {"TipoRigo", tipo},
                              {"IdProdotto", tipo == 10 ? "VIT-M6X20" : ""},
                              {"QuantitaOrd", quantita},
                              {"Quantita", quantita},
                              {"ImportoNN", importo},
                              {"ImportoLordo", importo},
                              {"ControvaloreNN", 2 * importo},
                              {"ControvaloreL", 2 * importo},
                              {"IdIva", "22"},
                              {"QuantitaSpe", 0},
                              {"QuantitaSal", 0},
                              {"QuantitaAnn", 0},
                              {"QuantitaPre", 0},
                              {"ImportoSpedito", 0},
                              {"ImportoSpeditoL", 0},
                              {"FlStato", 0}});
  }
  // The table is owned by datasets; the returned pointer is only borrowed, so callers must not
  // delete it.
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
  // The fulfilling row: values by field name.
  void Doc(const QVariantMap& v) {
    // Emptying first leaves exactly one row, the current one, holding just the values passed in.
    // Nothing carries over from an earlier call.
    doc->EmptyDataSet();
    doc->Append();
    for (auto it = v.cbegin(); it != v.cend(); ++it) doc->FieldByName(it.key())->SetAsVariant(it.value());
    doc->Post();
  }
  // Reads the column with a fresh query instead of through righe, so a change still pending in
  // that table is not mistaken for a saved one.
  double Num(const QString& campo, int k = 1) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM OrdiniCliRighe WHERE KOrdiniCliR = %2").arg(campo).arg(k))));
  }
  int Testa(const QString& campo) {
    return Scalar("SELECT " + campo + " FROM OrdiniCliTeste WHERE KOrdiniCliT = 1").toInt();
  }
  // The cast holds because SetUp puts a TDMISBasRegistra into sbas.
  TDMISBasRegistra& Bas() { return static_cast<TDMISBasRegistra&>(*sbas); }

  std::unique_ptr<TDMISCon> con;
  std::unique_ptr<TDMIBMagProva> mag;
  std::unique_ptr<TDMISOrc> orc;
  TXClientTable* righe = nullptr;
  TXClientTable* teste = nullptr;
  std::unique_ptr<TXCustomClientDataSet> doc;
};

TEST_P(OrderStatesTest, TheRowFollowsItsFulfillingRowsByQuantity) {
  const struct {
    const char* caso;
    // Starting quantities of the order row: shipped, closed as balance, cancelled and reserved.
    double spe0, sal0, ann0, pre0;
    int stato0;
    // Operation 2 adds a fulfilling row and 3 removes one.
    int tipoDoc, op;
    double qta, saldo;
    // A non-zero key says the fulfilling row came from a withdrawal list. Adding it then turns
    // reserved quantity into shipped (reserved 4 to 0, shipped 0 to 4), and removing it does the
    // reverse.
    int prelievo;
    // On removal the document row carries quantity 0, so the 4 to take back comes from this
    // argument.
    double qtaOld;
    double spe, sal, pre;
    int stato;
    // The quantity passed on to the fee rows is shipped plus balance plus cancelled: 7 + 3 = 10,
    // or 4 + 6 = 10. A value of -1 means no call is expected.
    double importo, qtaPassata;
  } casi[] = {
      {"a delivery-note row of 4", 0, 0, 0, 0, 0, 0, 2, 4, 0, 0, 0, 4, 0, 0, 1, 100, 4},
      {"a second row of 6", 4, 0, 0, 0, 1, 0, 2, 6, 0, 0, 0, 10, 0, 0, 2, 250, 10},
      {"3 cancelled, 7 shipped", 0, 0, 3, 0, 0, 1, 2, 7, 0, 0, 0, 7, 0, 0, 2, 250, 10},
      {"4 shipped, 6 closed as balance", 0, 0, 0, 0, 0, 0, 2, 4, 6, 0, 0, 4, 6, 0, 2, 250, 10},
      {"a withdrawal list of 4", 0, 0, 0, 0, 1, 16, 2, 4, 0, 0, 0, 0, 0, 4, 1, 0, -1},
      {"the delivery note made from it", 0, 0, 0, 4, 0, 0, 2, 4, 0, 9, 0, 4, 0, 0, 1, 100, 4},
      {"that row removed", 4, 0, 0, 0, 1, 0, 3, 0, 0, 9, 4, 0, 0, 4, 0, 0, 0},
      {"an order made from the order", 0, 0, 0, 0, 0, 2, 2, 5, 0, 0, 0, 5, 0, 0, 1, 125, 5},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.caso);
    // Shipped amounts restart from zero even when the case begins with 4 already shipped. The
    // second row of 6 must still give 250, so the amount has to come from the total quantity and
    // not from adding a share to the old amount. In proportion, 4 of 10 gives 250 x 4 / 10 = 100,
    // while a fully closed row takes the whole 250.
    Exec(QString("UPDATE OrdiniCliRighe SET QuantitaSpe = %1, QuantitaSal = %2, QuantitaAnn = %3, QuantitaPre = %4, "
                 "FlStato = %5, ImportoSpedito = 0, ControvSpedito = 0, ImportoSpeditoL = 0, ControvSpeditoL = 0 "
                 "WHERE KOrdiniCliR = 1")
             .arg(c.spe0)
             .arg(c.sal0)
             .arg(c.ann0)
             .arg(c.pre0)
             .arg(c.stato0));
    Doc({{"KOrdineR", 1},
         {"KOrdineRigo", 1},
         {"Quantita", c.qta},
         {"QuantitaOrd", c.qta},
         {"QuantitaSaldo", c.saldo},
         {"KPrelieviR", c.prelievo}});
    // Clears the record of the previous case; otherwise the withdrawal list, which must make no
    // call, would show the old state instead of -1.
    Bas().rae = {};
    ASSERT_TRUE(orc->AggiornaRigoOrdine(c.op, c.tipoDoc, 0, doc.get(), righe, c.qtaOld, 0))
        << Shown().join(" | ").toStdString();
    EXPECT_NEAR(Num("QuantitaSpe"), c.spe, 1e-9);
    EXPECT_NEAR(Num("QuantitaSal"), c.sal, 1e-9);
    EXPECT_NEAR(Num("QuantitaPre"), c.pre, 1e-9);
    EXPECT_EQ(int(Num("FlStato")), c.stato);
    EXPECT_NEAR(Num("ImportoSpedito"), c.importo, 1e-9);
    EXPECT_NEAR(Num("ControvSpedito"), 2 * c.importo, 1e-9);
    if (c.qtaPassata < 0) {
      EXPECT_EQ(Bas().rae.stato, -1) << "a withdrawal list leaves the linked rows alone";
    } else {
      EXPECT_EQ(Bas().rae.stato, c.stato);
      EXPECT_NEAR(Bas().rae.qta, c.qtaPassata, 1e-9);
      EXPECT_NEAR(Bas().rae.importo, c.importo, 1e-9);
      EXPECT_EQ(int(Num("FlStato", 2)), c.stato) << "the fee row takes the state";
    }
  }
  // A descriptive row follows the closing flag; a missing row answers false.
  Doc({{"KOrdineR", 3}, {"FlSaldoRigo", 1}});
  ASSERT_TRUE(orc->AggiornaRigoOrdine(2, tipodoc::kBollaCliente, 0, doc.get(), righe, 0, 0));
  EXPECT_EQ(int(Num("FlStato", 3)), 2);
  Doc({{"KOrdineR", 77}, {"Quantita", 1}});
  EXPECT_FALSE(orc->AggiornaRigoOrdine(2, tipodoc::kBollaCliente, 0, doc.get(), righe, 0, 0));
  // The missing row 77 is reported through the return value alone, with no message shown.
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TEST_P(OrderStatesTest, TheRowFollowsItsFulfillingRowsByValue) {
  // The third argument of 1 in the calls below selects fulfilment by value: the amounts count and
  // no quantity is given. 100 out of 250 leaves the row partly fulfilled, state 1.
  Doc({{"KOrdineR", 1}, {"ImportoNN", 100}, {"ImportoLordo", 100}});
  ASSERT_TRUE(orc->AggiornaRigoOrdine(2, tipodoc::kFatturaCliente, 1, doc.get(), righe, 0, 0))
      << Shown().join(" | ").toStdString();
  EXPECT_NEAR(Num("ImportoSpedito"), 100, 1e-9);
  EXPECT_NEAR(Num("ImportoSpeditoL"), 100, 1e-9);
  EXPECT_EQ(int(Num("FlStato")), 1);
  // Countervalues in proportion: 500.00 x 100 / 250.
  EXPECT_NEAR(Num("ControvSpedito"), 200, 1e-9);
  EXPECT_NEAR(Num("ControvSpeditoL"), 200, 1e-9);
  EXPECT_EQ(Bas().rae.stato, -1) << "fee rows are not touched by value";
  // The document row is still the one with 100, so the removal takes that amount back from the row
  // and reopens it.
  ASSERT_TRUE(orc->AggiornaRigoOrdine(3, tipodoc::kFatturaCliente, 1, doc.get(), righe, 0, 0));
  EXPECT_NEAR(Num("ImportoSpedito"), 0, 1e-9);
  EXPECT_EQ(int(Num("FlStato")), 0);
  // A withdrawal list has nothing to give by value.
  EXPECT_FALSE(orc->AggiornaRigoOrdine(2, tipodoc::kPrelievo, 1, doc.get(), righe, 0, 0));
  // Drops whatever edit the refused call may have left open in the table before the stored amount
  // is read.
  righe->Cancel();
  EXPECT_NEAR(Num("ImportoSpedito"), 0, 1e-9);
}

TEST_P(OrderStatesTest, TheHeadStateCountsTheFulfilledRows) {
  Rigo(4, 10, 5, 50);
  // The descriptive row counts too (its type takes part in fulfilment): moved away.
  Exec("UPDATE OrdiniCliRighe SET KOrdiniCliT = 99 WHERE KOrdiniCliR = 3");
  const struct {
    int r1, r4;  // -1: row moved to another order
    // State 2 or 3 on both rows fulfils the head, and it becomes 3 only when both are 3. A mix
    // with 0 or 1 gives 1, and all open or no rows gives 0. Fee row 2 stays on the order in state
    // 0 throughout, yet {2, 3} gives 2, so it does not count.
    int testa;
  } casi[] = {{2, 3, 2}, {3, 3, 3}, {0, 3, 1}, {0, 0, 0}, {-1, -1, 0}, {1, 2, 1}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r4 << " -> " << c.testa);
    // The head starts from a state other than the expected one, so a call that writes nothing
    // fails the check.
    Exec(QString("UPDATE OrdiniCliTeste SET FlStato = %1").arg(c.testa == 0 ? 1 : 0));
    // A value of -1 is stored as state 0 under order 99, which takes the row out of order 1.
    for (const auto& [k, s] : {std::pair{1, c.r1}, std::pair{4, c.r4}})
      Exec(QString("UPDATE OrdiniCliRighe SET FlStato = %1, KOrdiniCliT = %2 WHERE KOrdiniCliR = %3")
               .arg(std::max(s, 0))
               .arg(s < 0 ? 99 : 1)
               .arg(k));
    ASSERT_TRUE(orc->AggiornaStatoTestaOrdine(1, teste, false)) << Shown().join(" | ").toStdString();
    EXPECT_EQ(Testa("FlStato"), c.testa);
  }
  // The recorded text reads document type 2, head 1, action -1.
  EXPECT_EQ(mag->chiamate.last(), "2 1 -1");
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM OrdiniCliTot WHERE KOrdiniCliT = 1 AND Progressivo = 101").toInt(), 0);
  EXPECT_TRUE(Shown().isEmpty());

  // The commitments refused: the message, false, and the rollback keeps the head.
  Exec("UPDATE OrdiniCliRighe SET FlStato = 2, KOrdiniCliT = 1 WHERE KOrdiniCliR <> 3");
  mag->rifiuta = true;
  // The transaction belongs to the caller: after a false answer it is up to the caller to roll
  // back.
  company->StartTransaction();
  EXPECT_FALSE(orc->AggiornaStatoTestaOrdine(1, teste, false));
  EXPECT_EQ(Shown(), QStringList{"Errore in aggiornamento movimenti impegno"});
  company->Rollback();
  // The 1 is what the last case of the table left. The rows now stand at 2, so a head update that
  // survived the rollback would show.
  EXPECT_EQ(Testa("FlStato"), 1);
}

// A product row counts as reserved with any quantity above zero, as 1 of 10 and 1 of 5 are enough
// to set the flag. One product row at zero clears it.
TEST_P(OrderStatesTest, TheReservedFlagNeedsEveryProductRowReserved) {
  Rigo(4, 10, 5, 50);
  auto prenotato = [&](double q1, double q4) {
    Exec(QString("UPDATE OrdiniCliRighe SET QuantitaPre = %1 WHERE KOrdiniCliR = 1").arg(q1));
    Exec(QString("UPDATE OrdiniCliRighe SET QuantitaPre = %1 WHERE KOrdiniCliR = 4").arg(q4));
    EXPECT_TRUE(orc->AggiornaPrenotatoTestaOrdine(1, teste, false));
    return Testa("FlPrenotato");
  };
  EXPECT_EQ(prenotato(4, 5), 1);
  EXPECT_EQ(prenotato(4, 0), 0);
  EXPECT_EQ(prenotato(1, 1), 1);
  // Without product rows nothing changes.
  Exec("UPDATE OrdiniCliRighe SET TipoRigo = 12 WHERE TipoRigo = 10");
  // With the reserved quantities at zero, a recalculation would turn the flag off, so the 1
  // expected below proves it was left as it stood.
  Exec("UPDATE OrdiniCliRighe SET QuantitaPre = 0");
  EXPECT_TRUE(orc->AggiornaPrenotatoTestaOrdine(1, teste, false));
  EXPECT_EQ(Testa("FlPrenotato"), 1);
}

TEST_P(OrderStatesTest, TheDetailsFollowTheFulfillingDetails) {
  // The evaso argument is the key of the detail being fulfilled: 201 points to 101 and 202 to 102.
  // Details 101 and 102 share head and row numbers and differ in document type, so only the type
  // keeps 102 from being updated.
  auto dettaglio = [&](int k, int tipo, int testa, int rigo, double q, int evaso) {
    Insert("DettQtaDoc", {{"KDettQta", k},
                          {"FlTipoDocumento", tipo},
                          {"KTestaDoc", testa},
                          {"KRigoDoc", rigo},
                          {"KDettDocEva", evaso},
                          {"Quantita", q},
                          {"QuantitaSaldo", 0},
                          {"QuantitaSpe", 0},
                          {"QuantitaSal", 0},
                          {"QuantitaPre", 0},
                          {"QuantitaPrd", 0}});
  };
  dettaglio(101, 2, 1, 1, 6, 0);
  dettaglio(102, 0, 1, 1, 6, 0);  // a delivery note's own detail
  dettaglio(201, 9, 900, 901, 4, 101);
  dettaglio(202, 9, 900, 901, 4, 102);
  auto q = std::make_unique<TXQuery>();
  q->SetSQLConnection(company.get());
  q->SetSQLText("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = 9");
  q->Open();
  // The raw pointer is taken before ownership moves to datasets; after the move q is empty.
  TDataSet* det = q.get();
  datasets.push_back(std::move(q));
  auto qta = [&](const char* campo, int k = 101) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM DettQtaDoc WHERE KDettQta = %2").arg(campo).arg(k))));
  };
  // Each fulfilling document type feeds its own quantity column of the order's detail.
  const struct {
    int tipoDoc;
    const char* campo;
  } casi[] = {{0, "QuantitaSpe"}, {16, "QuantitaPre"}, {5, "QuantitaPrd"}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.tipoDoc);
    // Every pair of keys leads to head 900 and row 901, whichever pair the document type uses.
    // KPrelieviR is filled only for the withdrawal list, since on other documents a non-zero value
    // marks a row made from one.
    Doc({{"KOrdineR", 1},
         {"KOrdiniCliR", 1},
         {"KBolleCliT", 900},
         {"KBolleCliR", 901},
         {"KPrelieviT", 900},
         {"KPrelieviR", c.tipoDoc == 16 ? 901 : 0},
         {"KPrevT", 900},
         {"KPrevR", 901}});
    ASSERT_TRUE(orc->AggiornaDettaglioRigoOrdine(0, c.tipoDoc, righe, doc.get(), det));
    EXPECT_NEAR(qta(c.campo), 4, 1e-9);
    EXPECT_NEAR(qta("QuantitaSpe", 102), 0, 1e-9) << "a detail of another document type is left alone";
    // A first argument of 1 takes back what 0 added, bringing the 4 to 0.
    ASSERT_TRUE(orc->AggiornaDettaglioRigoOrdine(1, c.tipoDoc, righe, doc.get(), det));
    EXPECT_NEAR(qta(c.campo), 0, 1e-9);
    // The same dataset serves the next case, so a filter left on it would hide details there.
    EXPECT_FALSE(det->Filtered());
  }
}

TEST_P(OrderStatesTest, AdvancesUsersAndProjects) {
  // An invoice row served by the order's row, not from a delivery note.
  Insert("FattureCliTeste", {{"KFattCliT", 500},
                             {"Anno", 2026},
                             {"Serie", 1},
                             {"Numero", 3},
                             {"IdCausale", "FV"},
                             {"DataDocumento", QDateTime(QDate(2026, 3, 5), QTime())},
                             {"IdClienteTp", "CL"},
                             {"IdCliente", "C0001"},
                             {"IdDivisa", "EUR"},
                             {"Cambio", 1},
                             {"IdPagamento", "RD"}});
  Insert("FattureCliRighe", {{"KFattCliR", 501},
                             {"KFattCliT", 500},
                             {"NumOrdine", 1024},
                             {"TipoRigo", tipirigodemo::kProdotto},
                             {"KOrdineRifR", 1},
                             {"KBollaR", 0},
                             {"Quantita", 1}});
  QString err;
  // False links the order's head to the invoice and true releases it. The order is found through
  // the invoice row, whose KOrdineRifR names order row 1.
  ASSERT_TRUE(orc->AggiornaTestaOrdiniAcconti(false, tipodoc::kFatturaCliente, 500, err)) << err.toStdString();
  EXPECT_EQ(Testa("KFattCliT"), 500);
  ASSERT_TRUE(orc->AggiornaTestaOrdiniAcconti(true, tipodoc::kFatturaCliente, 500, err));
  EXPECT_EQ(Testa("KFattCliT"), 0);
  // KFattCliT is 0 again here, so it is the delivery note key alone that must stop the new link.
  // The call still answers true.
  Exec("UPDATE OrdiniCliTeste SET KBolleCliT = 7");
  ASSERT_TRUE(orc->AggiornaTestaOrdiniAcconti(false, tipodoc::kFatturaCliente, 500, err));
  EXPECT_EQ(Testa("KFattCliT"), 0) << "a head already linked is left alone";
  EXPECT_EQ(Testa("KBolleCliT"), 7);

  // DEMO: user 2 answers to user 1, who approves.
  long double minimo = -1;
  EXPECT_EQ(orc->CheckUtenteCommerciale(1, 2, minimo), 1);
  EXPECT_EQ(orc->CheckUtenteCommerciale(2, 2, minimo), 0);
  EXPECT_NEAR(double(minimo), 5000, 1e-9);
  EXPECT_EQ(orc->CheckUtenteCommerciale(2, 1, minimo), 0);
  EXPECT_FALSE(orc->TestNessunUtenteComm());
  // A value of 1 takes a user out of use. With all of them out, the same pair 1 and 2 that
  // answered 1 above now answers 0.
  Exec("UPDATE OrdiniCliAddetti SET FlUtilizzo = 1");
  EXPECT_TRUE(orc->TestNessunUtenteComm());
  EXPECT_EQ(orc->CheckUtenteCommerciale(1, 2, minimo), 0) << "a user not in use manages nobody";

  // Projects of the order: in use ones suspended and back, a closed one left alone.
  Insert("Progetti", {{"IdProgetto", "P2"}, {"DsProgetto", "Chiuso"}, {"FlStato", 1}});
  Exec("UPDATE OrdiniCliRighe SET IdProgetto = 'P1' WHERE KOrdiniCliR = 1");
  Exec("UPDATE OrdiniCliRighe SET IdProgetto = 'P2' WHERE KOrdiniCliR = 2");
  auto stato = [&](const char* p) {
    return Scalar(QString("SELECT FlStato FROM Progetti WHERE IdProgetto = '%1'").arg(p)).toInt();
  };
  // True suspends, taking P1 to state 2, and false brings it back to 0. P2, closed in state 1,
  // keeps its state.
  ASSERT_TRUE(orc->AggiornaStatoProgetti(true, 1));
  EXPECT_EQ(stato("P1"), 2);
  EXPECT_EQ(stato("P2"), 1);
  ASSERT_TRUE(orc->AggiornaStatoProgetti(false, 1));
  EXPECT_EQ(stato("P1"), 0);
  EXPECT_TRUE(orc->GestioneQtaSaldo(righe));
}

// Parameterised tests run only through an instantiation, so removing this line would leave the
// tests above unexecuted.
TAVO_INSTANTIATE_BACKENDS(OrderStatesTest);

}  // namespace
