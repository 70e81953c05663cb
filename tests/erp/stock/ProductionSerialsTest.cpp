// Serials in production on the DEMO drill TRP-18V: production order 900 with
// its two phases F1 (work order 901) and F2 (work order 902), request 950
// reserving PS1, PS2 and PS3; declaration rows and serial datasets in memory
// as a declaration editor holds them; shop-floor events of movement 700.
#include "StockFixture.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"

namespace {

using stocktest::Aggiungi;
using stocktest::Riga;
using stocktest::Valori;
using stocktest::Vuoto;

const QDate kData(2026, 3, 2);

// A declaration row of the drill (kind 32).
Valori Dichiarazione(int kVersamento, int kodl, const char* fase, double quantita) {
  // QuantitaRie is the one quantity set, with the scrap ones at 0, so it alone decides how many
  // serials the row asks for.
  return {{"KVersamento", kVersamento},
          {"KODL", kodl},
          {"IdUm", "NR"},
          {"IdProdotto", "TRP-18V"},
          {"IdVariante", ""},
          {"IdFase", fase},
          {"IdMagazzino", 1},
          {"QuantitaSca", 0.0},
          {"QuantitaScaRec", 0.0},
          {"QuantitaRnl", 0.0},
          {"QuantitaRie", quantita},
          {"DataMovimento", kData}};
}
// The semi-finished drill of phase F1 as a component of declaration kv (kind 33).
Valori Componente(int kVersamento, int kVersamentoC, double quantita) {
  // KVersamento is the declaration the component belongs to and KVersamentoC the component's own
  // key; the serials made for it carry the first in KTestaDoc and the second in KRigoDoc.
  return {{"KVersamento", kVersamento},
          {"KVersamentoC", kVersamentoC},
          {"IdComponente", "TRP-18V"},
          {"IdFase", "F1"},
          {"IdVarianteComp", ""},
          {"IdMagazzinoScarico", 1},
          {"IdUm", "NR"},
          {"QuantitaUti", quantita},
          {"QuantitaSca", 0.0},
          {"QuantitaScaRec", 0.0},
          {"QuantitaRnl", 0.0},
          {"KODLC", 0},
          {"DataMovimento", kData}};
}
// The columns of a serial dataset.
const Valori kColonneMatricole = {{"FlTipoDocumento", 0}, {"KTestaDoc", 0},   {"KRigoDoc", 0},       {"KDettDoc", 0},
                                  {"IdProdotto", ""},     {"IdMagazzino", 0}, {"IdFase", ""},        {"IdVariante", ""},
                                  {"Gruppo", ""},         {"IdLotto", ""},    {"IdDimensioneD", ""}, {"Quantita", 0.0},
                                  {"IdMatricola", ""},    {"KDettMatEva", 0}, {"FlTipoMovimento", 0}};

// Stores the order, its phases and the three reserved serials, and keeps the lists of serials
// already handed out, which the calls of one test share.
class ProductionSerialsTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    mat.reset(CreaDMIBMat(nullptr));
    mat->SetDatabase(company.get());
    Opzioni("SMAT", "01", "FlGesMatricole=1\nFlAssegnaMatPrdUF=0");
    Exec("INSERT INTO PRDODP (KODP, IdProdotto, IdUm, Quantita) VALUES (900, 'TRP-18V', 'NR', 3)");
    for (int i = 1; i <= 2; ++i)
      company->ExecSQL(
          "INSERT INTO PRDODLFasi (KODLFase, KODL, KODP, IdProdotto, NumSequenza, IdFase, FlStato) "
          "VALUES (:K, :L, 900, 'TRP-18V', :S, :F, 0)",
          {{"K", 9000 + i}, {"L", 900 + i}, {"S", i}, {"F", QString("F%1").arg(i)}});
    Exec(
        "INSERT INTO PRDRichieste (KPRDRichiesta, IdProdotto, IdUm, Quantita, KODP) VALUES (950, 'TRP-18V', 'NR', "
        "3, 900)");
    for (int i = 1; i <= 3; ++i) {
      const QString s = QString("PS%1").arg(i);
      Matricola(s, 0, 1);
      // The keys of the reserving details are kept because the serials copied from them must name
      // them in KDettMatEva.
      riservati << Dettaglio(30, 0, 950, 0, s);
    }
  }
  void TearDown() override {
    mat.reset();
    clv.reset();
    if (XZT4Config) XZT4Config->Clear();
    StockTest::TearDown();
  }
  // The whole option text of a configuration section.
  void Opzioni(const QString& modulo, const QString& num, const QString& righe) {
    // Replaces the section's text, then clears the values held in memory so that the next read
    // comes from the row just written. Earlier options are not merged: a call must give the
    // complete set.
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N", {{"M", modulo}, {"N", num}});
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES (:M, :N, :O, 0, 0, 0)",
        {{"M", modulo}, {"N", num}, {"O", righe}});
    ValoriConfigImposti.clear();
    XZT4Config->Clear();
  }
  void Matricola(const QString& s, int stato, int prenotato) {
    company->ExecSQL(
        "INSERT INTO MATMatricole (IdProdotto, IdMatricola, FlStato, FlPrenotato, FlUtilizzo) "
        "VALUES ('TRP-18V', :S, :T, :P, 0)",
        {{"S", s}, {"T", stato}, {"P", prenotato}});
  }
  int Dettaglio(int tipo, int kTesta, int kRigo, int movimento, const QString& s, const QString& fase = "",
                int kDett = 0) {
    // The next key is the highest plus 1000, or 1000 on an empty table. Each row stands for one
    // serial, with quantity 1 and KDettMatEva 0.
    const int k = company->ScalarValue("SELECT COALESCE( MAX( KDettMat ), 0 ) + 1000 FROM MATDettMatricole").toInt();
    company->ExecSQL(
        "INSERT INTO MATDettMatricole ( KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, KDettDoc, "
        "FlTipoMovimento, IdProdotto, IdMagazzino, IdFase, IdVariante, Gruppo, IdLotto, IdDimensioneD, "
        "IdMatricola, Quantita, KDettMatEva ) VALUES ( :k, :t, :h, :r, :d, :m, 'TRP-18V', 1, :f, '', '', "
        "'', '', :s, 1, 0 )",
        {{"k", k}, {"t", tipo}, {"h", kTesta}, {"r", kRigo}, {"d", kDett}, {"m", movimento}, {"f", fase}, {"s", s}});
    return k;
  }
  // "serial/kind/movement/KRigoDoc/KDettMatEva" of every row, filter off.
  static QStringList Righe(TDataSet* ds, bool conEvaso = false) {
    // The filter is lifted for the scan, then put back with its text and state, so tests can still
    // check what the called code did to it. The cursor is left at the end: callers go to First
    // before reading a field.
    QStringList out;
    const QString filtro = ds->Filter();
    const bool filtrato = ds->Filtered();
    ds->SetFiltered(false);
    for (ds->First(); !ds->Eof(); ds->Next()) {
      QString r = QString("%1/%2/%3/%4")
                      .arg(ds->FieldByName("IdMatricola")->AsString())
                      .arg(ds->FieldByName("FlTipoDocumento")->AsInteger())
                      .arg(ds->FieldByName("FlTipoMovimento")->AsInteger())
                      .arg(ds->FieldByName("KRigoDoc")->AsInteger());
      if (conEvaso) r += QString("/%1").arg(ds->FieldByName("KDettMatEva")->AsInteger());
      out << r;
    }
    ds->SetFilter(filtro);
    ds->SetFiltered(filtrato);
    return out;
  }
  void Assegna(TDataSet* rigo, TDataSet* matR, TDataSet* comp = nullptr, TDataSet* matC = nullptr) {
    // The kind 32 is that of the product's serials. The call fills lista and listaC, and what they
    // hold is not offered again, so a test clears them where a case starts afresh.
    mat->AssegnaMatricoleProduzione(32, rigo, nullptr, matR, comp, nullptr, matC, lista, listaC);
  }

  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMIBMat> mat;
  QList<int> riservati;
  TElencoMatricole lista, listaC;
};

TEST_P(ProductionSerialsTest, ReservedSerialsGoToTheDeclaredProduct) {
  auto matR = Vuoto(kColonneMatricole);
  auto rigo = Riga(Dichiarazione(960, 901, "F1", 2));
  Assegna(rigo.get(), matR.get());
  // The 2 pieces take PS1 and PS2 in order; each copy points through KDettMatEva to the detail
  // that reserved it.
  EXPECT_EQ(Righe(matR.get(), true),
            QStringList({QString("PS1/32/1/960/%1").arg(riservati[0]), QString("PS2/32/1/960/%1").arg(riservati[1])}));
  EXPECT_EQ(lista.value(ChiaveElencoMatricole("TRP-18V", "PS1")), 1);
  matR->First();
  EXPECT_EQ(matR->FieldByName("IdFase")->AsString(), "F1");
  EXPECT_EQ(matR->FieldByName("IdMagazzino")->AsInteger(), 1);

  // The next row of the same declaration: what is left.
  auto matR2 = Vuoto(kColonneMatricole);
  auto rigo2 = Riga(Dichiarazione(961, 901, "F1", 2));
  Assegna(rigo2.get(), matR2.get());
  // Row 961 asks for 2 and gets PS3 alone: fewer serials than pieces is no error.
  EXPECT_EQ(Righe(matR2.get()), QStringList({"PS3/32/1/961"}));

  // A serial already in the dataset is not proposed again.
  lista.clear();
  auto matR3 = Vuoto(kColonneMatricole);
  Aggiungi(matR3.get(), {{"FlTipoDocumento", 32},
                         {"KRigoDoc", 962},
                         {"IdProdotto", "TRP-18V"},
                         {"IdMatricola", "PS1"},
                         {"Quantita", 1.0},
                         {"FlTipoMovimento", 1}});
  auto rigo3 = Riga(Dichiarazione(962, 901, "F1", 2));
  Assegna(rigo3.get(), matR3.get());
  EXPECT_EQ(Righe(matR3.get()), QStringList({"PS1/32/1/962", "PS2/32/1/962", "PS3/32/1/962"}));

  // A serial already declared elsewhere is not reserved any more.
  lista.clear();
  // PS2 now has a detail of kind 32 on another row, so of the 5 pieces asked only PS1 and PS3 can
  // be covered.
  Dettaglio(32, 0, 777, 1, "PS2", "F1");
  auto matR4 = Vuoto(kColonneMatricole);
  auto rigo4 = Riga(Dichiarazione(963, 901, "F1", 5));
  Assegna(rigo4.get(), matR4.get());
  EXPECT_EQ(Righe(matR4.get()), QStringList({"PS1/32/1/963", "PS3/32/1/963"}));
}

TEST_P(ProductionSerialsTest, PhaseThatGetsTheReservedSerials) {
  struct Caso {
    const char* nome;
    bool ultimaFase;
    int kodl;
    const char* fase;
    int attese;
  };
  // With FlAssegnaMatPrdUF at 0 the reserved serials go to the first phase, with 1 to the last,
  // and the other phase gets none. With work order 0 even F2, the last phase, gets none.
  for (const Caso& c :
       {Caso{"prima fase", false, 901, "F1", 2}, Caso{"fase successiva", false, 902, "F2", 0},
        Caso{"ultima fase richiesta: fase intermedia", true, 901, "F1", 0},
        Caso{"ultima fase richiesta", true, 902, "F2", 2}, Caso{"senza ordine di lavoro", true, 0, "F2", 0}}) {
    SCOPED_TRACE(c.nome);
    // Both options are written for each case, since Opzioni drops the text before it.
    Opzioni("SMAT", "01", QString("FlGesMatricole=1\nFlAssegnaMatPrdUF=%1").arg(c.ultimaFase ? 1 : 0));
    lista.clear();
    auto matR = Vuoto(kColonneMatricole);
    auto rigo = Riga(Dichiarazione(960, c.kodl, c.fase, 2));
    Assegna(rigo.get(), matR.get());
    EXPECT_EQ(Righe(matR.get()).size(), c.attese);
  }
}

TEST_P(ProductionSerialsTest, SemiFinishedSerialPassedToTheNextPhase) {
  struct Caso {
    int tipoCarico;
    bool proposta;
  };
  // The kind of document that loaded the serial decides: after 32, 23 or 199 it is offered to the
  // next phase, after 99 it is not, even though SL1 and SL2 are in stock on F1.
  for (const Caso& c : {Caso{32, true}, Caso{23, true}, Caso{199, true}, Caso{99, false}}) {
    SCOPED_TRACE(c.tipoCarico);
    Exec("DELETE FROM MATDettMatricole WHERE IdMatricola LIKE 'SL%'");
    Exec("DELETE FROM MATMatricole WHERE IdMatricola LIKE 'SL%'");
    // SL1 and SL2 in stock, loaded on phase F1; SL3 loaded but out of stock.
    for (const char* s : {"SL1", "SL2", "SL3"}) {
      Matricola(s, QString(s) == "SL3" ? 2 : 1, 0);
      Dettaglio(c.tipoCarico, 0, 700, 1, s, "F1");
    }
    lista.clear();
    listaC.clear();
    auto matR = Vuoto(kColonneMatricole);
    auto matC = Vuoto(kColonneMatricole);
    auto rigo = Riga(Dichiarazione(970, 902, "F2", 1));
    auto comp = Riga(Componente(970, 971, 1));
    Assegna(rigo.get(), matR.get(), comp.get(), matC.get());
    if (!c.proposta) {
      // No serial on the component means none on the product: F2 is not the first phase, so the
      // reserved PS serials do not step in.
      EXPECT_TRUE(Righe(matC.get()).isEmpty());
      EXPECT_TRUE(Righe(matR.get()).isEmpty());
      continue;
    }
    // The same serial leaves as component (33, movement -1) and comes back as product (32,
    // movement 1). KDettMatEva is 0 because no reservation is used up.
    EXPECT_EQ(Righe(matC.get(), true), QStringList({"SL1/33/-1/971/0"}));
    EXPECT_EQ(Righe(matR.get(), true), QStringList({"SL1/32/1/970/0"}));
    matR->First();
    // The product's copy takes the phase of its own row, F2, though SL1 was loaded on F1.
    EXPECT_EQ(matR->FieldByName("IdFase")->AsString(), "F2");
    EXPECT_EQ(matC->FieldByName("KTestaDoc")->AsInteger(), 970);
    EXPECT_TRUE(listaC.contains(ChiaveElencoMatricole("TRP-18V", "SL1")));

    // The next component row of the declaration takes the next serial.
    auto comp2 = Riga(Componente(970, 972, 1));
    // The lists are the same as before: SL1 is already in listaC, so component row 972 takes SL2.
    Assegna(rigo.get(), matR.get(), comp2.get(), matC.get());
    EXPECT_EQ(Righe(matC.get()), QStringList({"SL1/33/-1/971", "SL2/33/-1/972"}));
  }
}

TEST_P(ProductionSerialsTest, ProductSerialsRebuiltFromTheComponent) {
  Matricola("SL1", 1, 0);
  Dettaglio(32, 0, 700, 1, "SL1", "F1");
  auto matR = Vuoto(kColonneMatricole);
  auto matC = Vuoto(kColonneMatricole);
  auto rigo = Riga(Dichiarazione(970, 902, "F2", 1));
  auto comp = Riga(Componente(970, 971, 1));
  Assegna(rigo.get(), matR.get(), comp.get(), matC.get());
  ASSERT_EQ(Righe(matR.get()), QStringList({"SL1/32/1/970"}));
  // A row of another declaration row stays.
  Aggiungi(matR.get(), {{"FlTipoDocumento", 32},
                        {"KRigoDoc", 980},
                        {"IdProdotto", "TRP-18V"},
                        {"IdMatricola", "ALTRA"},
                        {"Quantita", 1.0},
                        {"FlTipoMovimento", 1}});
  // The user changes the component's serial.
  matC->First();
  matC->Edit();
  matC->FieldByName("IdMatricola")->SetAsString("SL9");
  matC->Post();
  // The two datasets get different filter states, one on and one off, so that a call which leaves
  // either changed shows in the checks below.
  matR->SetFilter("FlTipoMovimento = 1");
  matR->SetFiltered(true);
  matC->SetFilter("");
  matC->SetFiltered(false);
  // Drops the product serials of row 970 and copies the component's current ones in their place:
  // SL1 gives way to SL9, while ALTRA on row 980 is not touched.
  mat->RiassegnaMatricoleComposto(32, rigo.get(), nullptr, matR.get(), comp.get(), nullptr, matC.get());
  EXPECT_EQ(Righe(matR.get()), QStringList({"ALTRA/32/1/980", "SL9/32/1/970"}));
  EXPECT_EQ(matR->Filter(), "FlTipoMovimento = 1");
  EXPECT_TRUE(matR->Filtered());
  EXPECT_EQ(matC->Filter(), "");
  EXPECT_FALSE(matC->Filtered());

  // With serials given on the last phase the component plays no part.
  Opzioni("SMAT", "01", "FlGesMatricole=1\nFlAssegnaMatPrdUF=1");
  matC->First();
  matC->Edit();
  matC->FieldByName("IdMatricola")->SetAsString("SL8");
  matC->Post();
  mat->RiassegnaMatricoleComposto(32, rigo.get(), nullptr, matR.get(), comp.get(), nullptr, matC.get());
  EXPECT_EQ(Righe(matR.get()), QStringList({"ALTRA/32/1/980", "SL9/32/1/970"}));
}

// Adds open and closed events, with processed and unprocessed movements, to tell which of their
// serials may still supply a declaration.
class EventSerialsTest : public ProductionSerialsTest {
 protected:
  void SetUp() override {
    ProductionSerialsTest::SetUp();
    if (!company) return;
    // Not the section SMAT 01 of the base set-up, which stays as it is: this FlGesMatricole turns
    // on the serials of events.
    Opzioni("SPRB", "04", "FlGesMatricole=1");
    // Events 801 and 802 of movement 700 carry E1 to E6; 803 is open; 804
    // and 805 belong to movements processed (710) and not (720); 806 is
    // closed without a movement.
    struct Evento {
      int k, chiuso, movimento;
    };
    for (const Evento& e : {Evento{801, 1, 700}, Evento{802, 1, 700}, Evento{803, 0, 0}, Evento{804, 1, 710},
                            Evento{805, 1, 720}, Evento{806, 1, 0}})
      company->ExecSQL(
          "INSERT INTO PRDEventiJob (KEvento, IdEvento, KODL, KODLSK, FlChiuso, KMovimentiBM) "
          "VALUES (:K, 'INI', 901, 0, :C, :M)",
          {{"K", e.k}, {"C", e.chiuso}, {"M", e.movimento}});
    Exec("INSERT INTO PRDMovimentiBM (KMovimentiBM, KODL, FlElaborato) VALUES (700, 901, 0)");
    Exec("INSERT INTO PRDMovimentiBM (KMovimentiBM, KODL, FlElaborato) VALUES (710, 901, 1)");
    Exec("INSERT INTO PRDMovimentiBM (KMovimentiBM, KODL, FlElaborato) VALUES (720, 901, 0)");
    // E1 to E3 go on event 801 and E4 to E6 on 802, so the quantity windows have to run across
    // both events of movement 700.
    for (int i = 1; i <= 6; ++i) Dettaglio(232, 0, i <= 3 ? 801 : 802, 1, QString("E%1").arg(i), "F1");
    Dettaglio(232, 0, 803, 1, "APERTO");
    Dettaglio(232, 0, 804, 1, "ELABORATO");
    Dettaglio(232, 0, 805, 1, "DA-ELAB");
    Dettaglio(233, 806, 1, -1, "COMP");
    // Same owner as COMP but with KDettDoc 5, which sets it apart when the serials of a component
    // row are asked for.
    Dettaglio(233, 806, 1, -1, "COMP2", "", 5);
  }
  // Describes movement 700 with 3 pieces produced and 2 scrapped; tipoQuantita picks the window to
  // serve: 0 for Quantita, 2 for QuantitaSca, 3 for QuantitaScaRec. Inizializza goes first, as it
  // would overwrite values set before it.
  TParamGenMatricoleDaEventi Parametri(int tipoQuantita, TDataSet* dati, TDataSet* matricole) {
    TParamGenMatricoleDaEventi p;
    p.Inizializza();
    p.FlTipo = 0;
    p.KRigoDoc = 700;
    p.DsDati = dati;
    p.DsMatricole = matricole;
    p.FlTipoQuantita = tipoQuantita;
    p.Quantita = 3;
    p.QuantitaSca = 2;
    return p;
  }
};

TEST_P(EventSerialsTest, QuantityWindowsTakeTheirOwnSerials) {
  auto dati = Riga({{"KVersamento", 990}, {"KVersamentoC", 0}});
  {
    // The two choices start at -1, not 0, because 0 is a real value of both.
    TParamGenMatricoleDaEventi p;
    p.Inizializza();
    EXPECT_EQ(p.FlTipo, -1);
    EXPECT_EQ(p.FlTipoQuantita, -1);
    EXPECT_EQ(p.DsDati, nullptr);
  }
  auto nulla = Vuoto(kColonneMatricole);
  mat->AssegnaMatricoleDaEventi(Parametri(1, dati.get(), nulla.get()), lista);
  EXPECT_TRUE(Righe(nulla.get()).isEmpty());

  // The scrap window alone, then the produced one, then the scrap again.
  auto scarto = Vuoto(kColonneMatricole);
  // The windows lie one after the other on E1 to E6: 3 produced, then 2 scrapped. The scrap is
  // asked first and still skips 3 serials, which keeps E1 to E3 for the product.
  mat->AssegnaMatricoleDaEventi(Parametri(2, dati.get(), scarto.get()), lista);
  EXPECT_EQ(Righe(scarto.get()), QStringList({"E4/32/1/990", "E5/32/1/990"}));
  auto prodotti = Vuoto(kColonneMatricole);
  mat->AssegnaMatricoleDaEventi(Parametri(0, dati.get(), prodotti.get()), lista);
  EXPECT_EQ(Righe(prodotti.get()), QStringList({"E1/32/1/990", "E2/32/1/990", "E3/32/1/990"}));
  // E4 and E5 have been handed out already, so repeating the request adds nothing.
  mat->AssegnaMatricoleDaEventi(Parametri(2, dati.get(), scarto.get()), lista);
  EXPECT_EQ(Righe(scarto.get()).size(), 2);
  // The copy keeps the event's position; the detail row gives KDettDoc.
  scarto->First();
  EXPECT_EQ(scarto->FieldByName("IdFase")->AsString(), "F1");
  EXPECT_EQ(scarto->FieldByName("KDettDoc")->AsInteger(), 0);
  auto datiD = Riga({{"KVersamento", 990}, {"KVersamentoD", 44}});
  auto recuperi = Vuoto(kColonneMatricole);
  TParamGenMatricoleDaEventi p = Parametri(3, dati.get(), recuperi.get());
  // With 3 produced and 2 scrapped before it, this window starts at the sixth serial, E6. The key
  // 44 of the detail row goes into KDettDoc, which is 0 without such a row.
  p.QuantitaScaRec = 1;
  p.DsDatiD = datiD.get();
  lista.clear();
  mat->AssegnaMatricoleDaEventi(p, lista);
  EXPECT_EQ(Righe(recuperi.get()), QStringList({"E6/32/1/990"}));
  recuperi->First();
  EXPECT_EQ(recuperi->FieldByName("KDettDoc")->AsInteger(), 44);

  // Component serials of an event row.
  auto datiC = Riga({{"KVersamento", 990}, {"KVersamentoC", 991}});
  auto comp = Vuoto(kColonneMatricole);
  TParamGenMatricoleDaEventi c = Parametri(0, datiC.get(), comp.get());
  // FlTipo 1 reads the component serials of event 806, stored as kind 233, and writes them as kind
  // 33 with movement -1. The quantity is 3, yet COMP2 is not taken, being on KDettDoc 5.
  c.FlTipo = 1;
  c.KTestaDoc = 806;
  c.KRigoDoc = 1;
  mat->AssegnaMatricoleDaEventi(c, lista);
  EXPECT_EQ(Righe(comp.get()), QStringList({"COMP/33/-1/991"}));
  comp->First();
  EXPECT_EQ(comp->FieldByName("KTestaDoc")->AsInteger(), 990);
}

TEST_P(EventSerialsTest, QuantityOfAnOwnersSerials) {
  auto ds = Vuoto(kColonneMatricole);
  Aggiungi(ds.get(), {{"FlTipoDocumento", 32}, {"KRigoDoc", 995}, {"Quantita", 1.0}, {"IdMatricola", "A"}});
  Aggiungi(ds.get(), {{"FlTipoDocumento", 32}, {"KRigoDoc", 995}, {"Quantita", 2.0}, {"IdMatricola", "B"}});
  Aggiungi(ds.get(), {{"FlTipoDocumento", 32}, {"KRigoDoc", 996}, {"Quantita", 4.0}, {"IdMatricola", "C"}});
  ds->SetFilter("KRigoDoc = 996");
  ds->SetFiltered(true);
  // Adds up quantities, 1 + 2, and does not count rows. It must see row 995 although the filter
  // shows only 996, and leave that filter as it was.
  EXPECT_EQ(double(mat->ContaQtaMatricoleDaEventi(32, 0, 995, 0, ds.get())), 3);
  EXPECT_TRUE(ds->Filtered());
  EXPECT_EQ(ds->Filter(), "KRigoDoc = 996");
  // Stored serials win over the dataset.
  EXPECT_EQ(double(mat->ContaQtaMatricoleDaEventi(232, 0, 801, 0, ds.get())), 3);
  // With nothing stored and no dataset the quantity is 0: a null dataset is accepted.
  EXPECT_EQ(double(mat->ContaQtaMatricoleDaEventi(32, 0, 997, 0, nullptr)), 0);
}

TEST_P(EventSerialsTest, SerialsOfEventsNotYetPosted) {
  // The key joins product and serial with character 1, and only the serial is kept. The sort makes
  // the comparison independent of the list's own order, and each count must be 1.
  auto chiavi = [](const TElencoMatricole& l) {
    QStringList out;
    for (auto it = l.begin(); it != l.end(); ++it) {
      EXPECT_EQ(it.value(), 1);
      out << it.key().section(QChar(1), 1);
    }
    out.sort();
    return out;
  };
  // Open event 803 and processed movement 710 are left out. The unprocessed movements 700 and 720
  // stay, as does event 806, closed but without a movement.
  mat->GetElencoMatricoleEventiProdotto("TRP-18V", lista);
  EXPECT_EQ(chiavi(lista), QStringList({"COMP", "COMP2", "DA-ELAB", "E1", "E2", "E3", "E4", "E5", "E6"}));
  TElencoMatricole altro;
  mat->GetElencoMatricoleEventiProdotto("DAD-M6", altro);
  EXPECT_TRUE(altro.isEmpty());
  TElencoMatricole noElab;
  // COMP is put in beforehand: its count must stay 1 and not become 2. The call adds to the list
  // it is given and takes only event 806, which has no movement yet.
  noElab.insert(ChiaveElencoMatricole("TRP-18V", "COMP"), 1);
  mat->GetElencoMatricoleEventiNoElab(noElab);
  EXPECT_EQ(chiavi(noElab), QStringList({"COMP", "COMP2"}));

  Opzioni("SPRB", "04", "FlGesMatricole=0");
  TElencoMatricole spento;
  mat->GetElencoMatricoleEventiProdotto("TRP-18V", spento);
  mat->GetElencoMatricoleEventiNoElab(spento);
  EXPECT_TRUE(spento.isEmpty());
}

TEST_P(EventSerialsTest, ReservedSerialsCountTheEventsAlreadyCopied) {
  // Two serials of the declaration row came from the events: one more to go.
  auto matR = Vuoto(kColonneMatricole);
  for (const char* s : {"E1", "E2"})
    Aggiungi(matR.get(), {{"FlTipoDocumento", 32},
                          {"KRigoDoc", 960},
                          {"IdProdotto", "TRP-18V"},
                          {"IdMatricola", s},
                          {"Quantita", 1.0},
                          {"FlTipoMovimento", 1}});
  // Here the rows already present lower the quantity, 3 - 2 = 1, unlike in
  // ReservedSerialsGoToTheDeclaredProduct, which runs without the events option.
  auto rigo = Riga(Dichiarazione(960, 901, "F1", 3));
  Assegna(rigo.get(), matR.get());
  EXPECT_EQ(Righe(matR.get()), QStringList({"E1/32/1/960", "E2/32/1/960", "PS1/32/1/960"}));
}

TAVO_INSTANTIATE_BACKENDS(ProductionSerialsTest);
// The derived fixture inherits the set-up but not the TEST_P bodies of ProductionSerialsTest, so
// those do not run again with the events in place.
TAVO_INSTANTIATE_BACKENDS(EventSerialsTest);

}  // namespace
