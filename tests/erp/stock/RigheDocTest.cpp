// The document-row record of the serial rules over rows of the kinds it reads
// (work-table rows in memory datasets, look-ups on the DEMO company), its
// creators through the class-substitution dictionary, and the enabling of the
// serial entry of a row.
#include "StockFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/PriceListChanges.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/RigheDoc.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/ClassRegistry.h"
#include "erp/stock/StockMessages.h"
#include "support/DemoTipiRigo.h"

namespace {

using stocktest::Day;
using stocktest::Riga;
using stocktest::Valori;

const QDate kDataRighe(2026, 3, 2);

// The two arguments name the header and row key columns, which differ between delivery notes and
// invoices. The values stay the same, so a differing result can only come from the document kind.
Valori RigaBolla(const char* kt, const char* kr) {
  return {{kt, 5},
          {kr, 51},
          {"TipoRigo", tipirigodemo::kProdotto},
          {"IdProdotto", "P1"},
          {"IdMagazzino", 1},
          {"Quantita", 3.0},
          {"IdUm", "NR"},
          {"FattConvProd", 1.0},
          {"Stato", 0}};
}
// State 1 and quantity 2 differ from the row's 0 and 3, so the expected values tell whether the
// record was filled from the row or from its detail.
const Valori kDettaglio = {{"Contatore", 7},  {"Stato", 1},           {"IdVariante", "V"}, {"Gruppo", "G"},
                           {"IdLotto", "L1"}, {"IdDimensioneD", "D"}, {"Quantita", 2.0}};
// The three arguments are the quantities read ahead of QuantitaRie, which is fixed at 5. When all
// three are zero, the record is expected to hold 5.
Valori DichiarazioneScarti(double sca, double scaRec, double rnl) {
  return {{"KVersamento", 9},         {"KODL", 0},          {"IdUm", "NR"},      {"IdProdotto", "P2"},
          {"IdVariante", ""},         {"IdFase", ""},       {"IdMagazzino", 2},  {"QuantitaSca", sca},
          {"QuantitaScaRec", scaRec}, {"QuantitaRnl", rnl}, {"QuantitaRie", 5.0}};
}

// One reading case: the document kind and the header, row and detail values go in, and the
// remaining members are the expected record. An empty testa or dettaglio passes a null dataset.
struct Caso {
  const char* nome;
  int tipoDoc;
  Valori testa, rigo, dettaglio;
  // Passes the detail dataset open but without records, which is different from passing no detail
  // at all.
  bool dettaglioVuoto;
  int kTesta, kRigo, kDett;
  QDate data;
  const char* prodotto;
  int magazzino;
  double quantita;
  const char* um;  // nullptr: the product's first unit
  int stato;
  const char* lotto;
  const char* dimensione;
  const char* descri;
};

class RigheDocTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    // Both modules are created without an owner, so the unique pointers alone delete them.
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    mat.reset(CreaDMIBMat(nullptr));
    mat->SetDatabase(company.get());
  }
  // The modules were given a raw pointer to the company, so they are destroyed before the base
  // TearDown runs.
  void TearDown() override {
    mat.reset();
    clv.reset();
    StockTest::TearDown();
  }
  // Replaces the SMAT options in the table and then empties the configuration values held in
  // memory, so that the next check reads the new row. Tests call it again halfway through to
  // change a single flag.
  void Smat(const QString& righe) {
    // Deleting first keeps the insert from adding a second row 01 when the method is called again.
    Exec("DELETE FROM Configurazioni WHERE Modulo = 'SMAT' AND NumConfig = '01'");
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES ('SMAT', '01', :O, 0, 0, 0)",
        {{"O", righe}});
    ValoriConfigImposti.clear();
    XZT4Config->Clear();
  }
  // Reads the three datasets into a new record owned by the caller. The datasets stay with the
  // test, and any of them may be null where the kind does not need it.
  std::unique_ptr<TXRigheDocFields> Leggi(int tipo, TDataSet* t, TDataSet* r, TDataSet* d) {
    auto f = std::make_unique<TXRigheDocFields>();
    f->SetDatabase(company.get());
    f->SetByDataSet(tipo, t, r, d);
    return f;
  }
  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMIBMat> mat;
};

TEST_P(RigheDocTest, KindsReadIntoOneRecord) {
  // Two cases give no unit: the movement has an empty IdUmDoc and the inventory row has no unit
  // column. Both must end with this first unit of the product.
  const QString um1 = company->ScalarValue("SELECT IdUM1 FROM Articoli WHERE IdProdotto = 'TRP-18V'").toString();
  const Valori testaDoc = {{"DataDocumento", kDataRighe}};
  const Valori testaMov = {{"DataMovimento", kDataRighe}};
  // A filled detail overrides the row: the delivery note has quantity 3, its detail 2, and 2 is
  // expected. An open but empty detail falls back to 3 with detail key 0. Kinds 30 and 201 ignore
  // the detail and keep the row's quantities, 6 and 1. For deposits the first non-zero scrap
  // quantity wins, so component 33 gives 1.5 and not the 4 used. The order selection turns -3 into
  // 3 and, having no header, takes the session's date or today. Kind 77 reads nothing and keeps
  // the cleared values.
  const std::vector<Caso> casi = {
      {"bolla: Stato del rigo", 0, testaDoc, RigaBolla("KBolleCliT", "KBolleCliR"), kDettaglio, false, 5, 51, 7,
       kDataRighe, "P1", 1, 2, "NR", 0, "L1", "D", "Prodotto"},
      {"fattura: Stato del dettaglio", 1, testaDoc, RigaBolla("KFattCliT", "KFattCliR"), kDettaglio, false, 5, 51, 7,
       kDataRighe, "P1", 1, 2, "NR", 1, "L1", "D", "Prodotto"},
      {"dettaglio aperto e vuoto", 0, testaDoc, RigaBolla("KBolleCliT", "KBolleCliR"), kDettaglio, true, 5, 51, 0,
       kDataRighe, "P1", 1, 3, "NR", 0, "", "", "Prodotto"},
      {"prelievo senza dimensione", 16, testaDoc, RigaBolla("KPrelieviT", "KPrelieviR"), kDettaglio, false, 5, 51, 7,
       kDataRighe, "P1", 1, 2, "NR", 1, "L1", "", "Prodotto"},
      {"versamento: QuantitaRnl",
       32,
       testaMov,
       DichiarazioneScarti(0, 0, 2),
       {},
       false,
       0,
       9,
       0,
       kDataRighe,
       "P2",
       2,
       2,
       "NR",
       0,
       "",
       "",
       "Prodotto"},
      {"versamento: QuantitaRie",
       32,
       testaMov,
       DichiarazioneScarti(0, 0, 0),
       {},
       false,
       0,
       9,
       0,
       kDataRighe,
       "P2",
       2,
       5,
       "NR",
       0,
       "",
       "",
       "Prodotto"},
      {"componente di versamento",
       33,
       testaMov,
       {{"KVersamento", 9},
        {"KVersamentoC", 90},
        {"IdComponente", "C1"},
        {"IdFase", ""},
        {"IdVarianteComp", ""},
        {"IdMagazzinoScarico", 3},
        {"IdUm", "KG"},
        {"QuantitaSca", 0.0},
        {"QuantitaScaRec", 1.5},
        {"QuantitaRnl", 0.0},
        {"QuantitaUti", 4.0},
        {"KODLC", 0}},
       {},
       false,
       9,
       90,
       0,
       kDataRighe,
       "C1",
       3,
       1.5,
       "KG",
       0,
       "",
       "",
       "Componenente"},
      {"movimento senza unità",
       99,
       testaMov,
       {{"KMovMag", 40},
        {"IdProdotto", "TRP-18V"},
        {"IdMagazzino1", 2},
        {"Quantita", 4.0},
        {"Stato", 0},
        {"IdUmDoc", ""},
        {"FattConvProd", 1.0}},
       kDettaglio,
       false,
       0,
       40,
       7,
       kDataRighe,
       "TRP-18V",
       2,
       2,
       nullptr,
       1,
       "L1",
       "D",
       "Prodotto"},
      {"richiesta di produzione",
       30,
       testaDoc,
       {{"KPRDRichiesta", 12},
        {"IdProdotto", "P3"},
        {"IdMagazzino", 1},
        {"Quantita", 6.0},
        {"IdUm", "NR"},
        {"FattConvProd", 1.0},
        {"IdVariante", ""},
        {"IdLottoRientro", "LR"}},
       kDettaglio,
       false,
       0,
       12,
       0,
       kDataRighe,
       "P3",
       1,
       6,
       "NR",
       0,
       "LR",
       "",
       "Prodotto"},
      {"inventario",
       202,
       {{"Data", kDataRighe}},
       {{"KInventarioGiac", 8},
        {"IdProdotto", "TRP-18V"},
        {"IdMagazzino", 1},
        {"Esistenza", 9.0},
        {"IdVariante", ""},
        {"Gruppo", "A1"},
        {"IdLotto", ""},
        {"IdDimensioneD", "X"}},
       {},
       false,
       0,
       8,
       0,
       kDataRighe,
       "TRP-18V",
       1,
       9,
       nullptr,
       0,
       "",
       "X",
       "Prodotto"},
      {"locazioni",
       201,
       testaMov,
       {{"KMovLocazioniT", 4},
        {"KMovLocazioniR", 41},
        {"IdProdotto", "P4"},
        {"IdMagazzinoSCA", 5},
        {"Quantita", 1.0},
        {"Stato", 1},
        {"IdUm", "NR"},
        {"IdVariante", ""},
        {"IdCollocazioneSCA", "S1"},
        {"IdLotto", "L9"}},
       kDettaglio,
       false,
       4,
       41,
       0,
       kDataRighe,
       "P4",
       5,
       1,
       "NR",
       1,
       "L9",
       "",
       "Prodotto"},
      {"selezione ordini: InEvasione -3",
       -101,
       {},
       {{"KOrdiniCliT", 3},
        {"KOrdiniCliR", 31},
        {"TipoRigo", tipirigodemo::kProdotto},
        {"IdProdotto", "P5"},
        {"IdMagazzino", 1},
        {"IdUm", "NR"},
        {"FattConvProd", 1.0},
        {"FlErrore", 0},
        {"FlSelez", 1},
        {"InEvasione", -3.0}},
       {},
       false,
       3,
       31,
       0,
       DatiUtenteCorrente().Data.isValid() ? DatiUtenteCorrente().Data : QDate::currentDate(),
       "P5",
       1,
       3,
       "NR",
       0,
       "",
       "",
       "Prodotto"},
      {"tipo senza lettura",
       77,
       testaDoc,
       RigaBolla("KBolleCliT", "KBolleCliR"),
       {},
       false,
       0,
       0,
       0,
       QDate(),
       "",
       0,
       0,
       "",
       0,
       "",
       "",
       "Prodotto"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    auto t = c.testa.isEmpty() ? nullptr : Riga(c.testa);
    auto r = Riga(c.rigo);
    // The flag is handed on so that Riga can build the detail without a record, as the
    // empty-detail case needs.
    auto d = c.dettaglio.isEmpty() ? nullptr : Riga(c.dettaglio, c.dettaglioVuoto);
    auto f = Leggi(c.tipoDoc, t.get(), r.get(), d.get());
    EXPECT_EQ(f->KTestaDoc, c.kTesta);
    EXPECT_EQ(f->KRigoDoc, c.kRigo);
    EXPECT_EQ(f->KDettDoc, c.kDett);
    // A case without a valid date expects day number 0, the value of a record that was not filled.
    EXPECT_EQ(f->DataDocumento, c.data.isValid() ? dayNumberFromDate(c.data) : 0);
    EXPECT_EQ(f->IdProdotto, c.prodotto);
    EXPECT_EQ(f->IdMagazzino, c.magazzino);
    EXPECT_DOUBLE_EQ(double(f->Quantita), c.quantita);
    EXPECT_EQ(f->IdUm, c.um ? QString::fromLatin1(c.um) : um1);
    EXPECT_EQ(f->Stato, c.stato);
    EXPECT_EQ(f->IdLotto, c.lotto);
    EXPECT_EQ(f->IdDimensioneD, c.dimensione);
    EXPECT_EQ(f->DescriProd, c.descri);
    // The product details must be there for every kind, even for 77, where no product was read.
    ASSERT_TRUE(f->ArticoloDettagli);
  }
}

// A work-order component (133) and a deposit's component (33) of the DEMO
// work order 811 (production order 801): the order's keys and conversion
// factor come from the work order, the batch and quantity from the detail.
TEST_P(RigheDocTest, WorkOrderComponentsFindTheirOrders) {
  // A cleared record has factor 1, so 2.5 can reach it only through the production order.
  Exec("UPDATE PRDODP SET FattConvProd = 2.5 WHERE KODP = 801");
  // The warehouse and the component are read from the company, so the expected values follow the
  // demo data.
  const int magazzino =
      company->ScalarValue("SELECT IdMagazzinoImpegno FROM PRDODLComponenti WHERE KODLC = 821").toInt();
  const QString componente =
      company->ScalarValue("SELECT IdComponente FROM PRDODLComponenti WHERE KODLC = 821").toString();
  // An empty code would let the product comparison below pass without proving anything.
  ASSERT_FALSE(componente.isEmpty());
  const Valori testaMov = {{"DataMovimento", kDataRighe}};
  // The detail holds the keys of both kinds, 5 for the work-order component and 6 for the
  // deposit's component, so picking the wrong column shows up in KDettDoc. Its quantity 2 must win
  // over the row's 40.
  const Valori dettaglio = {{"KODLCD", 5},        {"KVersamentoCD", 6},    {"Gruppo", "G"},
                            {"IdLotto", "L7"},    {"Quantita", 2.0},       {"QuantitaUti", 2.0},
                            {"QuantitaSca", 0.0}, {"QuantitaScaRec", 0.0}, {"QuantitaRnl", 0.0}};
  struct Caso {
    const char* nome;
    int tipo;
    Valori rigo;
    int kTesta, kRigo, magazzino;
  };
  // The work-order row carries KODL 811 itself, and that is also its header key. The deposit row
  // knows only KODLC 821, so 811 and then production order 801 have to be looked up from it, while
  // its header key stays the deposit's 9.
  const Caso casi[] = {
      {"componente dell'ordine di lavoro",
       133,
       {{"KODL", 811},
        {"KODLC", 821},
        {"IdComponente", componente},
        {"IdFase", ""},
        {"IdVarianteComp", ""},
        {"IdMagazzinoImpegno", magazzino},
        {"IdUm", "NR"},
        {"Quantita", 40.0}},
       811,
       821,
       magazzino},
      {"componente di versamento",
       33,
       {{"KVersamento", 9},
        {"KVersamentoC", 90},
        {"IdComponente", componente},
        {"IdFase", ""},
        {"IdVarianteComp", ""},
        {"IdMagazzinoScarico", 6},
        {"IdUm", "NR"},
        {"QuantitaSca", 0.0},
        {"QuantitaScaRec", 0.0},
        {"QuantitaRnl", 0.0},
        {"QuantitaUti", 40.0},
        {"KODLC", 821}},
       9,
       90,
       6},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    auto t = Riga(testaMov);
    auto r = Riga(c.rigo);
    auto d = Riga(dettaglio);
    auto f = Leggi(c.tipo, t.get(), r.get(), d.get());
    EXPECT_EQ(f->KTestaDoc, c.kTesta);
    EXPECT_EQ(f->KRigoDoc, c.kRigo);
    EXPECT_EQ(f->KDettDoc, c.tipo == 133 ? 5 : 6);
    EXPECT_EQ(f->KODL, 811);
    EXPECT_EQ(f->KODLC, 821);
    EXPECT_EQ(f->KODP, 801);
    EXPECT_DOUBLE_EQ(double(f->FattConvProd), 2.5);
    EXPECT_EQ(f->IdProdotto, componente);
    EXPECT_EQ(f->IdMagazzino, c.magazzino);
    EXPECT_EQ(f->IdLotto, "L7");
    EXPECT_EQ(f->Gruppo, "G");
    EXPECT_DOUBLE_EQ(double(f->Quantita), 2);
    EXPECT_EQ(f->DescriProd, "Componenente");
  }
}

TEST_P(RigheDocTest, MissingColumnRaisesAndAFreshRecordHoldsTheClearValues) {
  TXRigheDocFields f;
  // Factor 1 is the neutral value: a record that was never filled converts a quantity into itself.
  EXPECT_DOUBLE_EQ(double(f.FattConvProd), 1);
  EXPECT_TRUE(f.IdProdotto.isEmpty());
  EXPECT_FALSE(f.ArticoloDettagli);
  // The row has only the header key, so reading any further column of a delivery note fails with
  // an exception rather than leaving a default in the record.
  auto r = Riga({{"KBolleCliT", 1}});
  f.SetDatabase(company.get());
  EXPECT_THROW(f.SetByDataSet(tipodoc::kBollaCliente, nullptr, r.get(), nullptr), XException);
}

// It adds nothing to its base. It exists so that dynamic_cast can tell which class the creator
// built.
class RigheDocSostituito : public TXRigheDoc {};

TEST_P(RigheDocTest, CreatorsAndTheOwningList) {
  TXFactory::Register("TXRigheDoc", FactoryClassOf<RigheDocSostituito>("RigheDocSostituito"), true, false);
  auto sostituito = CreaRigheDoc();
  EXPECT_NE(dynamic_cast<RigheDocSostituito*>(sostituito.get()), nullptr);
  // The registration outlives this test, so the plain class is put back for whatever creates a row
  // record later. The check that follows shows that the latest registration wins.
  TXFactory::Register("TXRigheDoc", FactoryClassOf<TXRigheDoc>("TXRigheDoc"), true, false);
  EXPECT_EQ(dynamic_cast<RigheDocSostituito*>(CreaRigheDoc().get()), nullptr);

  auto elenco = CreaElencoRigheDoc();
  ASSERT_TRUE(elenco);
  auto rigo = CreaRigheDoc();
  ASSERT_TRUE(rigo->Campi);
  // The raw pointer is taken before the move, because rigo is empty once the list owns the object.
  // It stays valid for as long as the list keeps the record.
  TXRigheDoc* primo = rigo.get();
  elenco->Add(std::move(rigo));
  EXPECT_EQ(elenco->Count(), 1);
  EXPECT_EQ(elenco->GetRigoDoc(0), primo);
  // With one record only index 0 is valid. Both the index just past the end and a negative one
  // must throw.
  EXPECT_THROW(elenco->GetRigoDoc(1), XException);
  EXPECT_THROW(elenco->GetRigoDoc(-1), XException);
}

TEST_P(RigheDocTest, SerialEntryButton) {
  // Serials are managed from 1 January 2026, and with FlAssegnaMatPrdUF=1 production assigns them
  // on the last phase only.
  Smat("FlGesMatricole=1\nDataInizioGestione=01/01/2026\nFlAssegnaMatPrdUF=1");
  auto bolla = Riga(RigaBolla("KBolleCliT", "KBolleCliR"));
  EXPECT_TRUE(
      mat->AttivaPulsanteMatricola(tipodoc::kBollaCliente, tipirigodemo::kProdotto, bolla.get(), Day(2026, 3, 2)));
  EXPECT_FALSE(mat->AttivaPulsanteMatricola(tipodoc::kBollaCliente, tipirigodemo::kProdotto, nullptr, Day(2026, 3, 2)));
  // 31 December 2025 is the day before the start of the management, so the same row is refused.
  EXPECT_FALSE(
      mat->AttivaPulsanteMatricola(tipodoc::kBollaCliente, tipirigodemo::kProdotto, bolla.get(), Day(2025, 12, 31)));
  EXPECT_FALSE(mat->AttivaPulsanteMatricola(tipodoc::kBollaCliente, tipirigodemo::kDescrittivo, bolla.get(),
                                            Day(2026, 3, 2)));  // a description row
  // A row still being edited gets no serial entry. Cancel brings it back to browse with its values
  // unchanged.
  bolla->Edit();
  EXPECT_FALSE(
      mat->AttivaPulsanteMatricola(tipodoc::kBollaCliente, tipirigodemo::kProdotto, bolla.get(), Day(2026, 3, 2)));
  bolla->Cancel();

  // Work orders 101 and 102 are the two phases of production order 7.
  for (int i = 1; i <= 2; ++i)
    company->ExecSQL(
        "INSERT INTO PRDODLFasi (KODLFase, KODL, KODP, IdProdotto, NumSequenza, IdFase, FlStato) "
        "VALUES (:K, :L, 7, 'P2', :S, :F, 0)",
        {{"K", i}, {"L", 100 + i}, {"S", i}, {"F", QString::number(i * 10)}});
  Valori v = DichiarazioneScarti(0, 0, 0);
  v.append({"DataMovimento", kDataRighe});
  // The column names stay fixed and only the values change, so the list can be altered again below
  // for the second phase without touching the dataset already built from it.
  for (auto& [nome, valore] : v) {
    if (nome == "KODL") valore = 101;
    if (nome == "IdFase") valore = "10";
  }
  auto intermedia = Riga(v);
  // Work order 101 has sequence 1 of 2 in production order 7, so it is not the last phase and is
  // refused.
  EXPECT_FALSE(mat->AttivaPulsanteMatricola(32, 0, intermedia.get(), Day(2026, 3, 2)));
  for (auto& [nome, valore] : v) {
    if (nome == "KODL") valore = 102;
    if (nome == "IdFase") valore = "20";
  }
  auto ultima = Riga(v);
  // Work order 102 has sequence 2, the highest of the order, and is therefore the phase that takes
  // the serials.
  EXPECT_TRUE(mat->AttivaPulsanteMatricola(32, 0, ultima.get(), Day(2026, 3, 2)));
  // With the flag at 0 the phase no longer matters, and the row of phase 10 refused above is now
  // accepted.
  Smat("FlGesMatricole=1\nDataInizioGestione=01/01/2026\nFlAssegnaMatPrdUF=0");
  EXPECT_TRUE(mat->AttivaPulsanteMatricola(32, 0, intermedia.get(), Day(2026, 3, 2)));
}

// The serial check of a document: the serial rows counted by row against its
// quantity in the first unit, findings on "Errori" or "Avvisi" of one dialog.
TEST_P(RigheDocTest, SerialCheckOfADocument) {
  Smat("FlGesMatricole=1\nDataInizioGestione=01/01/2026\nFlAssegnaMatPrdUF=0\nFlCheckMatricole=1");
  // Gathers the pages of each dialog, so its size is the number of dialogs shown since the last
  // clear.
  QList<QStringList> mostrati;
  SetSegnalazioniPresenter([&](const QString& titolo, const QStringList& pagine) {
    EXPECT_EQ(titolo, stockmsg::kControlloMatricole);
    mostrati << pagine;
  });
  // The presenter holds a reference to the local list, so it has to be removed on every way out, a
  // failed ASSERT included. Being declared after the list, this guard is destroyed before it.
  struct Ripristino {
    ~Ripristino() { SetSegnalazioniPresenter(nullptr); }
  } ripristino;
  // Serial rows of the document: `n` of quantity 1 for row `kRigo`.
  auto matricole = [](int kRigo, int n) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    ds->FieldDefs().Add("KRigoDoc", ftInteger, 0);
    ds->FieldDefs().Add("KDettDoc", ftInteger, 0);
    ds->FieldDefs().Add("Quantita", ftFloat, 0);
    ds->CreateDataSet();
    for (int i = 0; i < n; ++i) {
      ds->Append();
      ds->FieldByName("KRigoDoc")->SetAsInteger(kRigo);
      // Detail key 0 ties the serial to the row itself, as these checks pass no detail dataset.
      ds->FieldByName("KDettDoc")->SetAsInteger(0);
      ds->FieldByName("Quantita")->SetAsFloat(1);
      ds->Post();
    }
    return ds;
  };
  // Builds a delivery-note row for TRP-18V. The factor converts the quantity into the product's
  // first unit, which is what the serials are compared with.
  auto bolla = [](double quantita, const char* um, double fattore) {
    Valori v = RigaBolla("KBolleCliT", "KBolleCliR");
    for (auto& [nome, valore] : v) {
      if (nome == "IdProdotto") valore = "TRP-18V";
      if (nome == "Quantita") valore = quantita;
      if (nome == "IdUm") valore = um;
      if (nome == "FattConvProd") valore = fattore;
    }
    return Riga(v);
  };
  const Valori testa = {{"DataDocumento", kDataRighe}};
  const QString errore = "Prodotto <TRP-18V>: matricole <2> non coerenti con quantità inserita <3>\n";
  struct Caso {
    const char* nome;
    int tipo;
    double quantita;
    const char* um;
    double fattore;
    int serie;
    QDate data;
    bool esito;
    QString errori, avvisi;  // both empty: no dialog
  };
  // One box with factor 12 needs 12 serials, so a single serial is an error that reports 12 and
  // not 1. On 31 December 2025, before the start of the management, three pieces without serials
  // pass with no dialog.
  const std::vector<Caso> casi = {
      {"tre pezzi, tre matricole", 0, 3, "NR", 1, 3, kDataRighe, true, "", ""},
      {"tre pezzi, due matricole", 0, 3, "NR", 1, 2, kDataRighe, false, errore, ""},
      {"una scatola da 12", 0, 1, "CF", 12, 12, kDataRighe, true, "", ""},
      {"una scatola, una matricola", 0, 1, "CF", 12, 1, kDataRighe, false,
       "Prodotto <TRP-18V>: matricole <1> non coerenti con quantità inserita <12>\n", ""},
      {"prima della gestione", 0, 3, "NR", 1, 0, QDate(2025, 12, 31), true, "", ""},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    mostrati.clear();
    auto t = Riga({{"DataDocumento", c.data}});
    auto r = bolla(c.quantita, c.um, c.fattore);
    // 51 is the row key set by RigaBolla. Serials under another key would not count for this row.
    auto m = matricole(51, c.serie);
    EXPECT_EQ(mat->ControllaMatricoleDoc(tipodoc::kBollaCliente, m.get(), t.get(), r.get(), nullptr,
                                         dayNumberFromDate(c.data), false),
              c.esito);
    if (c.errori.isEmpty() && c.avvisi.isEmpty()) {
      EXPECT_TRUE(mostrati.isEmpty());
    } else {
      ASSERT_EQ(mostrati.size(), 1);
      // The pages are a flat list of title and text in turn, so index 1 holds the errors and index
      // 3 the warnings. Both titles are there even when one text is empty.
      EXPECT_EQ(mostrati[0], QStringList({"Errori", c.errori, "Avvisi", c.avvisi}));
    }
  }

  // A production request without serials warns and passes; one too few is an error.
  auto richiesta = Riga({{"KPRDRichiesta", 12},
                         {"IdProdotto", "TRP-18V"},
                         {"IdMagazzino", 1},
                         {"Quantita", 2.0},
                         {"IdUm", "NR"},
                         {"FattConvProd", 1.0},
                         {"IdVariante", ""},
                         {"IdLottoRientro", ""}});
  auto t = Riga(testa);
  mostrati.clear();
  auto nessuna = matricole(12, 0);
  // No serials at all for a quantity of 2 gives true with the finding under the warnings, so the
  // caller may go on.
  EXPECT_TRUE(mat->ControllaMatricoleDoc(30, nessuna.get(), t.get(), richiesta.get(), nullptr, Day(2026, 3, 2), false));
  ASSERT_EQ(mostrati.size(), 1);
  EXPECT_EQ(mostrati[0][1], "");
  EXPECT_EQ(mostrati[0][3], "Prodotto <TRP-18V>: matricole <0> non coerenti con quantità inserita <2>\n");
  mostrati.clear();
  auto una = matricole(12, 1);
  // Once a request has some serials the count must be right: one for a quantity of 2 is an error
  // and returns false.
  EXPECT_FALSE(mat->ControllaMatricoleDoc(30, una.get(), t.get(), richiesta.get(), nullptr, Day(2026, 3, 2), false));
  ASSERT_EQ(mostrati.size(), 1);
  EXPECT_FALSE(mostrati[0][1].isEmpty());

  // With the check off a document passes, shown all the same; an inventory count stays strict.
  Smat("FlGesMatricole=1\nDataInizioGestione=01/01/2026\nFlAssegnaMatPrdUF=0\nFlCheckMatricole=0");
  // Three pieces with two serials is the mismatch that failed above, now tried with
  // FlCheckMatricole=0.
  auto r = bolla(3, "NR", 1);
  auto due = matricole(51, 2);
  mostrati.clear();
  EXPECT_TRUE(
      mat->ControllaMatricoleDoc(tipodoc::kBollaCliente, due.get(), t.get(), r.get(), nullptr, Day(2026, 3, 2), false));
  // The result is true, but the user still sees the finding in one dialog.
  EXPECT_EQ(mostrati.size(), 1);
  auto inventario = Riga({{"KInventarioGiac", 8},
                          {"IdProdotto", "TRP-18V"},
                          {"IdMagazzino", 1},
                          {"Esistenza", 3.0},
                          {"IdVariante", ""},
                          {"Gruppo", ""},
                          {"IdLotto", ""},
                          {"IdDimensioneD", ""}});
  // The serials are keyed to 8, the KInventarioGiac of the row. Two against a counted stock of 3
  // must fail although the option is off.
  auto dueInv = matricole(8, 2);
  auto ti = Riga({{"Data", kDataRighe}});
  EXPECT_FALSE(
      mat->ControllaMatricoleDoc(202, dueInv.get(), ti.get(), inventario.get(), nullptr, Day(2026, 3, 2), false));

  // The single-row check reads the current row only, and leaves the serials' filter alone.
  Smat("FlGesMatricole=1\nDataInizioGestione=01/01/2026\nFlAssegnaMatPrdUF=0\nFlCheckMatricole=1");
  auto tre = matricole(51, 3);
  // The filter matches all three serials, so it does not change the count. It is there to be found
  // still active after the check.
  tre->SetFilter("KRigoDoc = 51");
  tre->SetFiltered(true);
  mostrati.clear();
  EXPECT_TRUE(mat->ControllaMatricoleRigo(tipodoc::kBollaCliente, tre.get(), t.get(), r.get(), nullptr, Day(2026, 3, 2),
                                          false));
  EXPECT_TRUE(tre->Filtered());
  EXPECT_TRUE(mostrati.isEmpty());
  // The check must leave the row dataset's controls enabled, or a grid bound to it would stop
  // following the data.
  EXPECT_FALSE(r->ControlsDisabled());
}

// The rules that skip a row or refuse it before its serials are counted:
// the product's activation after the document, a deleted row, a product
// without serials, a work-order component on a phase when serials go to the
// last phase only, a batch split without a batch; a split batch needs them.
TEST_P(RigheDocTest, SerialCheckSkipsAndRefusesByTheRules) {
  Smat("FlGesMatricole=1\nDataInizioGestione=01/01/2026\nFlAssegnaMatPrdUF=1\nFlCheckMatricole=1");
  // The activation on 1 March falls after the general start of 1 January, so a document of 15
  // February lies inside the management but before this product's own date.
  Exec("UPDATE Articoli SET DataAttMatricole = '2026-03-01 00:00:00.000' WHERE IdProdotto = 'TRP-18V'");
  QList<QStringList> mostrati;
  SetSegnalazioniPresenter([&](const QString&, const QStringList& pagine) { mostrati << pagine; });
  // As in the test above, it takes away the presenter that refers to the local list, even when an
  // ASSERT ends the test early.
  struct Ripristino {
    ~Ripristino() { SetSegnalazioniPresenter(nullptr); }
  } ripristino;
  auto matricole = [](int kRigo, int n) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    ds->FieldDefs().Add("KRigoDoc", ftInteger, 0);
    ds->FieldDefs().Add("KDettDoc", ftInteger, 0);
    ds->FieldDefs().Add("Quantita", ftFloat, 0);
    ds->CreateDataSet();
    for (int i = 0; i < n; ++i) {
      ds->Append();
      ds->FieldByName("KRigoDoc")->SetAsInteger(kRigo);
      ds->FieldByName("KDettDoc")->SetAsInteger(0);
      ds->FieldByName("Quantita")->SetAsFloat(1);
      ds->Post();
    }
    return ds;
  };
  // Returns plain values rather than a dataset, so that the table of cases can store them and each
  // pass of the loop builds its own row.
  auto bolla = [](const char* prodotto, int stato) {
    Valori v = RigaBolla("KBolleCliT", "KBolleCliR");
    for (auto& [nome, valore] : v) {
      if (nome == "IdProdotto") valore = prodotto;
      if (nome == "Stato") valore = stato;
    }
    return v;
  };
  // Three pieces on phase F1 without a single serial would fail a plain count. The row passes
  // because FlAssegnaMatPrdUF=1 reserves the serials for the last phase.
  const Valori componente = {{"KODL", 811},    {"KODLC", 51},          {"IdComponente", "TRP-18V"},
                             {"IdFase", "F1"}, {"IdVarianteComp", ""}, {"IdMagazzinoImpegno", 1},
                             {"IdUm", "NR"},   {"Quantita", 3.0}};
  // The split keeps its batch in IdLottoNew. The scrap quantities are zero, so the quantity to
  // cover is the 2 of QuantitaRie.
  auto suddivisione = [](const char* lotto) {
    return Valori{{"KVersamento", 51},   {"FlSelez", 1},       {"KDettQta", 0},         {"KODL", 811},
                  {"KODP", 801},         {"IdAlternativa", 0}, {"IdUm", "NR"},          {"IdProdotto", "TRP-18V"},
                  {"IdVariante", ""},    {"IdFase", ""},       {"IdMagazzino", 1},      {"Gruppo", ""},
                  {"IdLottoNew", lotto}, {"QuantitaSca", 0.0}, {"QuantitaScaRec", 0.0}, {"QuantitaRnl", 0.0},
                  {"QuantitaRie", 2.0}};
  };
  struct Caso {
    const char* nome;
    int tipo;
    Valori rigo;
    QDate data;
    int serie;
    bool esito;
    QString errori;  // empty: no dialog
  };
  // The first case has the right three serials, so only the activation date can refuse it. The row
  // in state 3 has two serials for three pieces and passes because deleted rows are skipped. The
  // two splits differ only in the batch: without one the row is skipped, while L1 needs two
  // serials and has none.
  const Caso casi[] = {
      {"matricole attivate dopo il documento", 0, bolla("TRP-18V", 0), QDate(2026, 2, 15), 3, false,
       "Prodotto <TRP-18V> : la data del documento <15/02/2026> è antecedente alla data di attivazione delle "
       "matricole sul prodotto.\n"},
      {"rigo cancellato", 0, bolla("TRP-18V", 3), QDate(2026, 3, 2), 2, true, ""},
      {"prodotto senza matricole", 0, bolla("VIT-M6X20", 0), QDate(2026, 3, 2), 0, true, ""},
      {"componente su una fase, matricole all'ultima", 133, componente, QDate(2026, 3, 2), 0, true, ""},
      {"suddivisione senza lotto", 203, suddivisione(""), QDate(2026, 3, 2), 0, true, ""},
      {"suddivisione di un lotto senza matricole", 203, suddivisione("L1"), QDate(2026, 3, 2), 0, false,
       "Prodotto <TRP-18V> lotto <L1>: matricole <0> non coerenti con quantità inserita <2>\n"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    mostrati.clear();
    // The header carries both date columns, because the kinds in the table do not all read the
    // same one.
    auto t = Riga({{"DataDocumento", c.data}, {"DataMovimento", c.data}});
    auto r = Riga(c.rigo);
    auto m = matricole(51, c.serie);
    EXPECT_EQ(mat->ControllaMatricoleDoc(c.tipo, m.get(), t.get(), r.get(), nullptr, dayNumberFromDate(c.data), false),
              c.esito);
    if (c.errori.isEmpty()) {
      // When a dialog appears unexpectedly, its text is added to the failure. The emptiness test
      // comes first because the message must not index an empty list.
      EXPECT_TRUE(mostrati.isEmpty()) << (mostrati.isEmpty() ? std::string() : mostrati[0].join("|").toStdString());
    } else {
      ASSERT_EQ(mostrati.size(), 1);
      // value(1) gives an empty string when the page is missing, so a short list fails the
      // comparison instead of stopping the program.
      EXPECT_EQ(mostrati[0].value(1), c.errori);
    }
  }
}

TAVO_INSTANTIATE_BACKENDS(RigheDocTest);

}  // namespace
