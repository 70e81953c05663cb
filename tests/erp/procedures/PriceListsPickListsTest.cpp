// Derived price lists rebuilt from their base list or supplier's prices, and
// the pick-list progressives following their rows; on the DEMO company.
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentsFixture.h"

#include "erp/base/PriceListChanges.h"
#include "erp/procedures/DMI_SLis.h"
#include "erp/procedures/DMI_SLpr.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"

using namespace documentstest;

namespace {

// Seeds a few price lists in the company database, runs the list update through one module and
// compares the stored rows as short texts. The second fixture derives from this one and adds the
// stock and pick-list modules with a pick-list document held in memory, so both suites share the
// same seed and chain of tear-downs. Each SetUp stops early when the base fixture has opened no
// company, and each TearDown therefore has to cope with members that were never filled. Results
// are read back with SQL rather than taken from the modules, so the expectations describe what was
// really stored.
class PriceListsPickListsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    // Reports go to a function that does nothing while these tests run; TearDown puts an empty
    // function in its place.
    SetSegnalazioniPresenter([](const QString&, const QStringList&) {});
    lis.reset(CreaDMISLis(nullptr));
    lis->SetDatabase(company.get());
    // LB: three prices; LD +10 %, LE +20 % derived from it.
    Lista(101, "LB", 0, "", "");
    Lista(102, "LD", 0, "LB", "");
    Lista(103, "LE", 0, "LB", "");
    // The expected prices follow from these two percentages alone: a base price of 20 gives 22 in
    // LD and 24 in LE.
    Regola(102, 10);
    Regola(103, 20);
    Prezzo(101, "VIT-M6X20", 10);
    Prezzo(101, "DAD-M6", 20);
    Prezzo(101, "TRP-18V", 30.5);
    // The rules would give 11 here and 12 in LE for a base price of 10, so the seeded 1 and 2 can
    // only survive if a list was not rebuilt.
    Prezzo(102, "VIT-M6X20", 1);  // stale: rebuilt
    Prezzo(103, "VIT-M6X20", 2);
  }
  void TearDown() override {
    // The modules work on the connection owned by the base fixture, so they are released before
    // its TearDown runs. In the price-list suite lpr and mag are empty and resetting them does
    // nothing.
    lpr.reset();
    mag.reset();
    lis.reset();
    SetSegnalazioniPresenter({});
    DocumentsTest::TearDown();
  }
  // The origin of a list is told by rif, a base list, or by conto, a supplier. The reference
  // currency is filled only when one of them is given: LD with "LB" gets "EUR", while LB itself
  // gets an empty one.
  void Lista(int k, const char* id, int origine, const char* rif, const char* conto) {
    Insert("Listini", {{"KListino", k},
                       {"IdListino", id},
                       {"IdDivisa", "EUR"},
                       {"FlCompresoIVA", 0},
                       {"FlCopiaSconti", 0},
                       {"FlOrigine", origine},
                       {"IdListinoRif", rif},
                       {"IdDivisaRif", QString(rif).isEmpty() && QString(conto).isEmpty() ? "" : "EUR"},
                       {"IdConto", conto}});
  }
  // Only the percentage varies between rules. Fixed value and rounding stay 0, so nothing is added
  // to or rounded off the percentage: 30.5 with 10 % is 33.55.
  void Regola(int k, double percentuale) {
    Insert("ListiniRegole", {{"KListino", k},
                             {"FlTipoAgg", 9},
                             {"IdCodiceAgg", ""},
                             {"FlTipoAppl", 3},
                             {"Valore", 0},
                             {"Percentuale", percentuale},
                             {"ValoreArrot", 0},
                             {"FlTipoArrot", 0}});
  }
  // Every price is valid from 1 January 2026 to the end of 2100, which covers the 1 March 2026
  // that Base asks for, and has no discounts that could blur the expected amounts.
  void Prezzo(int k, const char* prodotto, double prezzo) {
    Insert("ListiniD", {{"KListino", k},
                        {"IdProdotto", prodotto},
                        {"IdUm", "NR"},
                        {"DataInizio", QDateTime(QDate(2026, 1, 1), QTime())},
                        {"DataFine", QDateTime(QDate(2100, 12, 31), QTime())},
                        {"Prezzo", prezzo},
                        {"Sconto1", 0},
                        {"Sconto2", 0},
                        {"Sconto3", 0},
                        {"Sconto4", 0},
                        {"Sconto5", 0}});
  }
  // The rows of a list as "product=price", prices at four decimals.
  QStringList Righe(int k) {
    QStringList r;
    // Fixed decimals make the comparison exact as text: 13.2 reads 13.2000, and a supplier price
    // of 0.0275 keeps its last digit. A list without rows gives an empty string list.
    for (const auto& row : sqlrows::AllRows(*company,
                                            "SELECT IdProdotto, Prezzo FROM ListiniD WHERE KListino = :K "
                                            "ORDER BY IdProdotto",
                                            {{"K", k}}))
      r << row.Text("IdProdotto") + "=" + QString::number(double(row.Amount("Prezzo")), 'f', 4);
    return r;
  }
  // Parameters for a pass from one base list in euro. The derived list is left as the initialiser
  // set it, which makes the pass cover all lists derived from the base; a test narrows it by
  // filling IdListinoColl and IdDivisaColl.
  TParamAggiornaListini Base(const QString& lista = "LB") {
    TParamAggiornaListini p;
    InitParamAggiornaListini(p);
    p.FlOrigine = 0;
    p.IdListinoBase = lista;
    p.IdDivisaBase = "EUR";
    p.DataCambio = dayNumberFromDate(QDate(2026, 3, 1));
    return p;
  }

  std::unique_ptr<TDMISLis> lis;
  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMISLpr> lpr;
};

// The same base list is applied first to both derived lists and then to one of them, and a list
// that nothing derives from shows the two quiet outcomes.
TEST_P(PriceListsPickListsTest, DerivedListsFollowTheirBaseList) {
  TParamAggiornaListini p;
  InitParamAggiornaListini(p);
  EXPECT_EQ(p.FlOrigine, -1);
  EXPECT_EQ(p.DataCambio, 0);

  // Moving the base price from 10 to 12 gives results the seed could not: 12 becomes 13.2 in LD
  // (+10 %) and 14.4 in LE (+20 %), while 30.5 becomes 33.55 and 36.6.
  Exec("UPDATE ListiniD SET Prezzo = 12 WHERE KListino = 101 AND IdProdotto = 'VIT-M6X20'");
  // Starts with text in it, so the empty message expected later shows that a successful pass
  // clears what the caller handed in.
  QString messaggio = "x";
  // The transaction belongs to the caller: it is opened and committed here, around the call.
  company->StartTransaction();
  EXPECT_EQ(lis->AggiornaListiniCollegati(Base(), messaggio), 1) << messaggio.toStdString();
  company->Commit();
  EXPECT_EQ(messaggio, "");
  EXPECT_EQ(Righe(102), QStringList({"DAD-M6=22.0000", "TRP-18V=33.5500", "VIT-M6X20=13.2000"}));
  EXPECT_EQ(Righe(103), QStringList({"DAD-M6=24.0000", "TRP-18V=36.6000", "VIT-M6X20=14.4000"}));

  // One derived list of two: only its rows are deleted and rebuilt.
  Exec("UPDATE ListiniD SET Prezzo = 1 WHERE KListino IN (102, 103)");
  p = Base();
  // Both the list and its currency name the one to rebuild. LD then keeps the 1.0000 forced on it
  // above, while LE returns to 24, 36.6 and 14.4.
  p.IdListinoColl = "LE";
  p.IdDivisaColl = "EUR";
  EXPECT_EQ(lis->AggiornaListiniCollegati(p, messaggio), 1);
  EXPECT_EQ(Righe(102), QStringList({"DAD-M6=1.0000", "TRP-18V=1.0000", "VIT-M6X20=1.0000"}));
  EXPECT_EQ(Righe(103), QStringList({"DAD-M6=24.0000", "TRP-18V=36.6000", "VIT-M6X20=14.4000"}));

  // A base list without derived lists: with rows 1, without rows 0.
  Lista(104, "LX", 0, "", "");
  EXPECT_EQ(lis->AggiornaListiniCollegati(Base("LX"), messaggio), 0);
  // The result 0 explains itself with its own message, which keeps it apart from the -1 of a
  // refused origin or a failed rule.
  EXPECT_EQ(messaggio, proceduremsg::kNessunListinoDaRiallineare);
  Prezzo(104, "DAD-M6", 3);
  EXPECT_EQ(lis->AggiornaListiniCollegati(Base("LX"), messaggio), 1);
  // LZ is not among the lists inserted here. This entry point has no result to look at and raises
  // only on failure, as ARulesFailureIsRolledBackByTheCaller shows, so having nothing to realign
  // must pass in silence.
  EXPECT_NO_THROW(lis->AggiornaListiniValorizzazione("LZ", "EUR", 0));  // 0 does not raise
}

// LF names an account instead of a reference list, so its prices come from what supplier F0001
// charges and not from rows of ListiniD.
TEST_P(PriceListsPickListsTest, ASupplierFeedsItsDerivedList) {
  Lista(105, "LF", 5, "", "F0001");
  Regola(105, 10);
  TParamAggiornaListini p;
  InitParamAggiornaListini(p);
  // With origin 5 the source is given by IdFornitore. IdListinoBase is not set, as no base list
  // takes part.
  p.FlOrigine = 5;
  p.IdDivisaBase = "EUR";
  p.IdFornitore = "F0001";
  p.IdListinoColl = "LF";
  p.IdDivisaColl = "EUR";
  QString messaggio;
  // The 10 % rule turns 0.0600 into 0.0660, 0.0650 into 0.0715 and 0.0250 into 0.0275. VIT-M6X20
  // has two validity periods at the supplier and each becomes a row of its own, so the product
  // appears twice.
  EXPECT_EQ(lis->AggiornaListiniCollegati(p, messaggio), 1) << messaggio.toStdString();
  // F0001's prices: 0.0600 (2025), 0.0650 (from 2026) of VIT-M6X20, 0.0250 of DAD-M6.
  EXPECT_EQ(Righe(105), QStringList({"DAD-M6=0.0275", "VIT-M6X20=0.0660", "VIT-M6X20=0.0715"}));
}

// A pass deletes derived rows before it rebuilds them, so a refused origin must be caught before
// any deletion; counting the rows of all lists before and after shows it.
TEST_P(PriceListsPickListsTest, AnUnknownOriginTouchesNoPriceList) {
  const int righe = Scalar("SELECT COUNT(*) FROM ListiniD").toInt();
  TParamAggiornaListini p = Base();
  p.FlOrigine = 3;
  QString messaggio;
  EXPECT_EQ(lis->AggiornaListiniCollegati(p, messaggio), -1);
  EXPECT_EQ(messaggio, proceduremsg::OrigineListinoNonValida(3));
  // -1 is what InitParamAggiornaListini leaves in the field, so parameters whose origin was never
  // chosen are refused too.
  p.FlOrigine = -1;
  EXPECT_EQ(lis->AggiornaListiniCollegati(p, messaggio), -1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ListiniD").toInt(), righe);
}

// Shows both ways a failure reaches the caller, as the result -1 with a message and as an
// exception, and that in either case undoing the work is the caller's task.
TEST_P(PriceListsPickListsTest, ARulesFailureIsRolledBackByTheCaller) {
  Prezzo(101, "NON-ESISTE", 5);  // a product the rules cannot read
  // At this point LD holds just its seeded row, VIT-M6X20 at 1.0000. The same text after each
  // rollback proves that neither the deletion nor any rebuilt row stayed.
  const QStringList prima = Righe(102);
  QString messaggio;
  company->StartTransaction();
  EXPECT_EQ(lis->AggiornaListiniCollegati(Base(), messaggio), -1);
  // The module does not end a transaction it did not start. A caller that committed after -1 would
  // keep whatever the pass had already deleted or written.
  EXPECT_TRUE(company->InTransaction());
  company->Rollback();
  EXPECT_EQ(messaggio, proceduremsg::kErroreListiniCollegati);
  EXPECT_EQ(Righe(102), prima);
  // A new transaction is needed because the first was rolled back. This variant carries the same
  // message in an exception and again leaves the rollback to the caller.
  company->StartTransaction();
  try {
    lis->AggiornaListiniValorizzazione("LB", "EUR", 0);
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), proceduremsg::kErroreListiniCollegati);
  }
  company->Rollback();
  EXPECT_EQ(Righe(102), prima);
}

// TEST_P bodies run only when their suite is instantiated with parameters; without this line the
// tests above would compile and never run.
TAVO_INSTANTIATE_BACKENDS(PriceListsPickListsTest);

// Holds a pick-list document in memory: testa carries the causal, rigo the single row, and prog is
// the client table of progressives that DaDoc hands to the module together with them. The tests
// change fields of the row or the header, call DaDoc and read the stored progressive with
// Progressivo.
class PickListProgressivesTest : public PriceListsPickListsTest {
 protected:
  void SetUp() override {
    PriceListsPickListsTest::SetUp();
    if (!company) return;
    mag.reset(new TDMIBMag);
    mag->SetDatabase(company.get());
    // The global is pointed at this fixture's own stock module, so that code reaching for the
    // global finds one on the same connection. TearDown has to clear it again.
    DMIBMag = mag.get();
    lpr.reset(CreaDMISLpr(nullptr));
    lpr->SetDatabase(company.get());
    // The two causals differ in FlGesQtaPre: rows under LP change the progressives, rows under LN
    // leave them alone.
    Insert("LPRCausali", {{"IdCausale", "LP"}, {"DsCausale", "Prelievo"}, {"FlGesQtaPre", 1}});
    Insert("LPRCausali", {{"IdCausale", "LN"}, {"DsCausale", "Senza prenotazione"}, {"FlGesQtaPre", 0}});
    prog = std::make_unique<TXClientTable>();
    prog->SetDBConnection(company.get());
    prog->SetXTableName("LPRProgressivi");
    prog->SetXWhereVuoto("IdMagazzino >= 0");
    prog->Open();
    testa = std::make_unique<TXCustomClientDataSet>();
    testa->FieldDefs().Add("IdCausale", ftString, 3);
    testa->CreateDataSet();
    testa->AppendRecord({"LP"});
    rigo = std::make_unique<TXCustomClientDataSet>();
    // The order of these definitions matters, because AppendRecord below fills the fields by
    // position: 50, 51 and 1 go to KPrelieviT, KPrelieviR and IdMagazzino, and the closing 6, 2, 2
    // to FattConvProd, Quantita and Quantita2. A field inserted in between would shift all the
    // values after it.
    for (const char* f :
         {"KPrelieviT", "KPrelieviR", "IdMagazzino", "KOrdineR", "KBolleCliR", "KFattureCliR", "KPackingR"})
      rigo->FieldDefs().Add(f, ftInteger, 0);
    rigo->FieldDefs().Add("IdProdotto", ftString, 30);
    rigo->FieldDefs().Add("IdUM", ftString, 5);
    for (const char* f : {"FattConvProd", "Quantita", "Quantita2"}) rigo->FieldDefs().Add(f, ftFloat, 0);
    rigo->CreateDataSet();
    // 2 boxes of 6 pieces.
    rigo->AppendRecord({50, 51, 1, 0, 0, 0, 0, "VIT-M6X20", "CF", 6, 2, 2});
  }
  void TearDown() override {
    rigo.reset();
    testa.reset();
    prog.reset();
    // The module itself is destroyed in the base TearDown, so the global is emptied first and
    // never points at a dead object. When SetUp stopped early mag is empty and the global is left
    // as it was.
    if (mag) DMIBMag = nullptr;
    PriceListsPickListsTest::TearDown();
  }
  // A dataset accepts new values only between Edit and Post. The change stays in the row for the
  // rest of the test, so a test that needs the old value has to put it back.
  void Campo(const char* f, const QVariant& v) {
    rigo->Edit();
    rigo->FieldByName(f)->SetAsVariant(v);
    rigo->Post();
  }
  // "total/total2 daOrd/daOrd2 noOrd/noOrd2" of one progressive, "-" when missing.
  QString Progressivo(const QString& variante = "", const QString& lotto = "") {
    // The key is fixed to warehouse 1, an empty group and an empty dimension; only variant and lot
    // vary. A progressive that exists with zeros reads "0/0 0/0 0/0", which tells it apart from
    // the "-" of one never written.
    const auto r =
        sqlrows::FirstRow(*company,
                          "SELECT QtaPrenotata, QtaPrenotata2, QtaPrenotataDaOrd, QtaPrenotata2DaOrd, "
                          "QtaPrenotataNoOrd, QtaPrenotata2NoOrd FROM LPRProgressivi WHERE IdMagazzino = 1 "
                          "AND IdProdotto = 'VIT-M6X20' AND IdVariante = :V AND Gruppo = '' AND IdLotto = :L "
                          "AND IdDimensioneD = ''",
                          {{"V", variante}, {"L", lotto}});
    if (!r) return "-";
    auto n = [&](const char* c) { return QString::number(double(r->Amount(c))); };
    return n("QtaPrenotata") + "/" + n("QtaPrenotata2") + " " + n("QtaPrenotataDaOrd") + "/" + n("QtaPrenotata2DaOrd") +
           " " + n("QtaPrenotataNoOrd") + "/" + n("QtaPrenotata2NoOrd");
  }
  // With storno true the quantities of the row are taken off instead of added.
  bool DaDoc(bool storno) { return lpr->AggiornaLPRProgressiviDaDoc(storno, testa.get(), rigo.get(), prog.get()); }

  std::unique_ptr<TXClientTable> prog;
  std::unique_ptr<TXCustomClientDataSet> testa, rigo;
};

// The row of 2 boxes with factor 6 reserves 12 pieces, while the second quantity stays at 2. The
// tests follow these two numbers through the total and through the split between rows with and
// without an order.
TEST_P(PickListProgressivesTest, ARowReservesAndItsReversalGivesBack) {
  ASSERT_TRUE(DaDoc(false)) << Shown().join("|").toStdString();
  EXPECT_EQ(Progressivo(), "12/2 0/0 12/2");
  // The reversal brings the row of the progressive down to zero and does not delete it.
  ASSERT_TRUE(DaDoc(true));
  EXPECT_EQ(Progressivo(), "0/0 0/0 0/0");
  // With a customer order row on the pick-list row, the same 12 and 2 count as coming from an
  // order; the total is the same and the last pair stays at zero.
  Campo("KOrdineR", 9001);
  ASSERT_TRUE(DaDoc(false));
  EXPECT_EQ(Progressivo(), "12/2 12/2 0/0");
  // The reversal of a progressive nobody made yet.
  Campo("IdMagazzino", 2);
  // The row still carries order row 9001, so the amount lands in the column for orders. The
  // progressive is created below zero, 0 - 2 x 6 = -12, rather than refused.
  ASSERT_TRUE(DaDoc(true));
  EXPECT_EQ(Scalar("SELECT QtaPrenotataDaOrd FROM LPRProgressivi WHERE IdMagazzino = 2").toDouble(), -12);
}

// Quantity details replace the quantity of the row: 1 box gives 6 pieces and 1.5 boxes give 9,
// though the row itself says 2 boxes. The progressive without variant and lot is not written at
// all, or the goods would be counted twice.
TEST_P(PickListProgressivesTest, EachQuantityDetailHasItsOwnProgressive) {
  // The details belong to the row through document type, header key 50 and row key 51, the same
  // keys the row in memory carries.
  for (const auto& [k, variante, lotto, qta] :
       std::vector<std::tuple<int, const char*, const char*, double>>{{1, "V1", "L1", 1}, {2, "V2", "L2", 1.5}})
    Insert("DettQtaDoc", {{"KDettQta", 7000 + k},
                          {"FlTipoDocumento", tipodoc::kPrelievo},
                          {"KTestaDoc", 50},
                          {"KRigoDoc", 51},
                          {"IdVariante", variante},
                          {"IdLotto", lotto},
                          {"Gruppo", ""},
                          {"IdDimensioneD", ""},
                          {"Quantita", qta},
                          {"Quantita2", qta}});
  ASSERT_TRUE(DaDoc(false)) << Shown().join("|").toStdString();
  EXPECT_EQ(Progressivo("V1", "L1"), "6/1 0/0 6/1");
  EXPECT_EQ(Progressivo("V2", "L2"), "9/1.5 0/0 9/1.5");
  EXPECT_EQ(Progressivo(), "-");
}

// Separates the rows that are accepted but reserve nothing, where the result is still true, from a
// causal that does not exist, where it is false and a message is shown.
TEST_P(PickListProgressivesTest, RowsThatReserveNothingAndCausals) {
  // Ties customer order row 9002 to production order 801. Order row 9001 has no such request and
  // does reserve in the first test, so this request is what makes the difference.
  Insert("PRDRichieste", {{"KPRDRichiesta", 9101}, {"KODP", 801}, {"KOrdiniCliR", 9002}});
  // Each reason is tried alone: the field is set, the row is processed and the field goes back to
  // 0. Otherwise the first reason would hide whether the later ones work.
  for (const auto& [campo, valore] : std::vector<std::pair<const char*, int>>{
           {"KBolleCliR", 1}, {"KFattureCliR", 1}, {"KPackingR", 1}, {"KOrdineR", 9002}}) {
    Campo(campo, valore);
    EXPECT_TRUE(DaDoc(false)) << campo;
    Campo(campo, 0);
  }
  EXPECT_EQ(Progressivo(), "-");
  testa->Edit();
  testa->FieldByName("IdCausale")->SetAsString("LN");
  testa->Post();
  EXPECT_TRUE(DaDoc(false));
  EXPECT_EQ(Progressivo(), "-");
  testa->Edit();
  testa->FieldByName("IdCausale")->SetAsString("XX");
  testa->Post();
  // Drops messages shown so far, so that the list compared below can hold only the one about
  // causal XX.
  presenter->Clear();
  EXPECT_FALSE(DaDoc(false));
  EXPECT_EQ(Shown(), QStringList({proceduremsg::CausaleListaPrelievoInesistente("XX")}));
  EXPECT_EQ(Progressivo(), "-");
}

TAVO_INSTANTIATE_BACKENDS(PickListProgressivesTest);

}  // namespace
