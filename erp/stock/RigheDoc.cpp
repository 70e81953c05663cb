// The document-row record of the serial rules.
#include "erp/stock/RigheDoc.h"

#include <QDate>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/CostiProduzione.h"
#include "erp/stock/DMI_BClv.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/shell/KUTFunctions.h"

using namespace sqlrows;

namespace {

// Production-cost calculators are of the class itself until a descendant
// registers its own.
const bool kCostiProduzioneRegistrati = [] {
  // The lambda is run for its side effect: initialising the namespace-scope constant makes the
  // registration once, when this unit's statics are set up, without a call from elsewhere. The
  // returned true merely gives the constant a value.
  TXCostiProduzione::RegistraClasse({});
  return true;
}();

TXField* Campo(TDataSet* ds, const char* nome) { return ds->FieldByName(QLatin1StringView(nome)); }
long double F(TDataSet* ds, const char* nome) { return Campo(ds, nome)->AsFloat(); }
DayNumber D(TDataSet* ds, const char* nome) { return FieldDay(Campo(ds, nome)); }
bool Ha(TDataSet* ds, const char* nome) { return ds->FindField(QLatin1StringView(nome)) != nullptr; }

// Declarations: the first of the scrap, recovered-scrap and rework
// quantities that is not zero, else the last column.
long double QuantitaDichiarazione(TDataSet* ds, const char* ultima) {
  // Zero is judged at the application's quantity decimals. The quantities are not added up: with
  // QuantitaSca 0, QuantitaScaRec 5 and QuantitaRnl 2 the result is 5, and the last column is not
  // read.
  const int dec = FormatiApplicazione().GetDecimali(fnQuantita);
  for (const char* c : {"QuantitaSca", "QuantitaScaRec", "QuantitaRnl"}) {
    const long double q = F(ds, c);
    if (ConfrontaValori(dec, q, 0) != 0) return q;
  }
  return F(ds, ultima);
}

}  // namespace

// The qualified call runs this class's Clear: a subclass part does not exist yet while the base is
// constructed, so a subclass that adds fields has to set their starting values itself.
TXRigheDocFields::TXRigheDocFields() { TXRigheDocFields::Clear(); }
TXRigheDocFields::~TXRigheDocFields() = default;

// FattConvProd returns to 1, the neutral factor, where the other numbers go to 0; the connection
// is kept. A caller that reuses a record for a row of another kind needs this first, because
// SetByDataSet does not clear what the new kind lacks.
void TXRigheDocFields::Clear() {
  KTestaDoc = KRigoDoc = KDettDoc = 0;
  DataDocumento = 0;
  TipoRigo = 0;
  IdProdotto.clear();
  IdFase.clear();
  IdMagazzino = 0;
  IdVariante.clear();
  Gruppo.clear();
  IdLotto.clear();
  IdDimensioneD.clear();
  IdUm.clear();
  FattConvProd = 1;
  Quantita = QuantitaSal = 0;
  Stato = FlEsiNegativa = 0;
  FlUltimaFase = false;
  IdFasePrec.clear();
  IdFaseSucc.clear();
  KODL = KODLC = KODP = 0;
  DescriProd.clear();
  NomeCampoKR.clear();
  FlErrore = FlSelez = 0;
  InEvasione = 0;
}

TXDatabase& TXRigheDocFields::Database() const { return moduleconnection::Resolve(FDatabase); }

// True when the dataset reads from the company connection itself or from one with the same name.
// Two empty names do not count as a match, and a null dataset or one of another class fails the
// cast and gives false. The answer decides the name of the detail's key column and whether the
// standard rule reads the row's Stato.
bool TXRigheDocFields::SuDatabaseAzienda(TDataSet* ds) const {
  auto* x = dynamic_cast<TXDataSet*>(ds);
  if (!x || !x->Database()) return false;
  TXDatabase& azienda = Database();
  return x->Database() == &azienda || (!x->DatabaseName().isEmpty() && x->DatabaseName() == azienda.DatabaseName());
}

// Works on the record as it stands, so product, variant, phase, date and KODL have to be set
// before the call; kind 23 tests IdFaseSucc straight after it. Without the DMIBClv module the
// neighbouring phases keep their values.
void TXRigheDocFields::DatiCiclo(int IdAlternativa) {
  if (!DMIBClv) return;
  int flCF = 0;
  DMIBClv->CLV_ControllaDatiFase(false, IdProdotto, IdVariante, IdFase, IdFasePrec, IdFaseSucc, flCF, DataDocumento,
                                 IdAlternativa, KODL);
}

// Works in layers: the case names the row's columns, the rigo lambda reads them, a detail row then
// writes its own values over them, and look-ups add what the datasets do not carry. A later layer
// overwrites an earlier one, so the order of calls inside a case matters. A closed or empty detail
// dataset counts as none. An unknown TipoDoc reads no document columns.
void TXRigheDocFields::SetByDataSet(int TipoDoc, TDataSet* DataSetT, TDataSet* DataSetR, TDataSet* DataSetD) {
  TDataSet* T = DataSetT ? DataSetT : DataSetR;
  TDataSet* R = DataSetR;
  TDataSet* Dt = (DataSetD && DataSetD->Active() && !DataSetD->IsEmpty()) ? DataSetD : nullptr;
  const bool azienda = SuDatabaseAzienda(R);
  TXDatabase& db = Database();
  const QDate lavoro = DatiUtenteCorrente().Data.isValid() ? DatiUtenteCorrente().Data : QDate::currentDate();

  DescriProd = QStringLiteral("Prodotto");
  NomeCampoKR = QStringLiteral("KRigoDoc");

  // The columns a row kind reads its record from, the same for all of
  // them but for the names: a null name is a value the kind leaves alone.
  struct Colonne {
    // The defaults are the commonest names, so a case states where it differs and passes nullptr
    // to switch a default off. The cases use designated initialisers, which C++ wants in
    // declaration order: a new member must be placed with that in mind.
    const char* testa = nullptr;
    const char* rigo = nullptr;
    const char* data = "DataMovimento";
    const char* prodotto = "IdProdotto";
    const char* fase = nullptr;
    const char* magazzino = "IdMagazzino";
    const char* quantita = "Quantita";
    const char* stato = nullptr;
    const char* um = "IdUm";
    const char* fattConv = "FattConvProd";
    const char* variante = nullptr;
    const char* gruppo = nullptr;
    const char* lotto = nullptr;
  };
  auto rigo = [&](const Colonne& c) {
    if (c.testa) KTestaDoc = InteroCampoObbligatorio(R, c.testa);
    if (c.rigo) KRigoDoc = InteroCampoObbligatorio(R, c.rigo);
    if (c.data) DataDocumento = D(T, c.data);
    if (c.prodotto) IdProdotto = TestoCampoObbligatorio(R, c.prodotto);
    if (c.fase) IdFase = TestoCampoObbligatorio(R, c.fase);
    if (c.magazzino) IdMagazzino = InteroCampoObbligatorio(R, c.magazzino);
    if (c.quantita) Quantita = F(R, c.quantita);
    if (c.stato) Stato = InteroCampoObbligatorio(R, c.stato);
    if (c.um) IdUm = TestoCampoObbligatorio(R, c.um);
    if (c.fattConv) FattConvProd = F(R, c.fattConv);
    if (c.variante) IdVariante = TestoCampoObbligatorio(R, c.variante);
    if (c.gruppo) Gruppo = TestoCampoObbligatorio(R, c.gruppo);
    if (c.lotto) IdLotto = TestoCampoObbligatorio(R, c.lotto);
  };
  // The quantity detail of a row: its counter (the detail's own key off the
  // company database), Stato (unless the row's is kept), variant, group,
  // batch, quantity and, where the kind has it, dimension.
  auto dettaglio = [&](bool dimensione, bool statoDettaglio = true) {
    // The detail replaces the row's values and is not added to them: a row of 10 with a detail of
    // 4 leaves Quantita at 4. Without a detail KDettDoc keeps what it had.
    if (!Dt) return;
    KDettDoc = azienda ? InteroCampoObbligatorio(Dt, "KDettQta") : InteroCampoObbligatorio(Dt, "Contatore");
    if (!azienda && statoDettaglio) Stato = InteroCampoObbligatorio(Dt, "Stato");
    IdVariante = TestoCampoObbligatorio(Dt, "IdVariante");
    Gruppo = TestoCampoObbligatorio(Dt, "Gruppo");
    IdLotto = TestoCampoObbligatorio(Dt, "IdLotto");
    Quantita = F(Dt, "Quantita");
    if (dimensione) IdDimensioneD = TestoCampoObbligatorio(Dt, "IdDimensioneD");
  };
  // The detail of the production kinds: its key, group, batch and quantity
  // (the declared one when `dichiarata` names its last column).
  auto dettaglioProduzione = [&](const char* chiave, const char* dichiarata = nullptr) {
    if (!Dt) return;
    KDettDoc = InteroCampoObbligatorio(Dt, chiave);
    Gruppo = TestoCampoObbligatorio(Dt, "Gruppo");
    IdLotto = TestoCampoObbligatorio(Dt, "IdLotto");
    Quantita = dichiarata ? QuantitaDichiarazione(Dt, dichiarata) : F(Dt, "Quantita");
  };
  // The standard document rule: keys, date, row type, product, warehouse,
  // quantity and unit of the row, then its detail. Stato of a work-table row
  // (the detail's replaces it unless keepRowStato).
  auto standard = [&](const char* kt, const char* kr, bool dimensione, bool data = true, bool tipoRigo = true,
                      bool statoRigo = true, bool keepRowStato = false, const char* quantita = "Quantita") {
    // Row before detail: off the company database Stato is first the row's and then the detail's,
    // unless keepRowStato holds the latter back. With data or tipoRigo false the record's date or
    // row type is left alone.
    rigo({.testa = kt, .rigo = kr, .data = data ? "DataDocumento" : nullptr, .quantita = quantita});
    if (tipoRigo) TipoRigo = InteroCampoObbligatorio(R, "TipoRigo");
    if (!azienda && statoRigo) Stato = InteroCampoObbligatorio(R, "Stato");
    dettaglio(dimensione, !keepRowStato);
  };
  auto primaUnita = [&] {
    if (auto r = FirstRow(db, QStringLiteral("SELECT IdUM1 FROM Articoli WHERE IdProdotto = :P"),
                          {{QStringLiteral("P"), TextParam(IdProdotto)}}))
      IdUm = r->Text(QStringLiteral("IdUM1"));
  };
  // The production order of a work order: its key, conversion factor and
  // alternative.
  auto ordineProduzione = [&](int kodl, int* alternativa) {
    // Goes from the work order's phase row to its production order in one join. When nothing is
    // found, KODP, FattConvProd and the caller's alternative keep their values, the last being 0
    // in the cases that ask for it.
    if (auto r = FirstRow(db,
                          QStringLiteral("SELECT F.KODP, P.FattConvProd, P.IdAlternativa FROM PRDODLFasi F "
                                         "JOIN PRDODP P ON P.KODP = F.KODP WHERE F.KODL = :K"),
                          {{QStringLiteral("K"), kodl}})) {
      KODP = r->Int(QStringLiteral("KODP"));
      FattConvProd = r->Amount(QStringLiteral("FattConvProd"));
      if (alternativa) *alternativa = r->Int(QStringLiteral("IdAlternativa"));
    }
  };
  auto kodpFase = [&](int kodl) {
    // Fetches the key alone: kinds 23 and 96 have read FattConvProd from their own row, and that
    // factor has to stand.
    if (auto r =
            FirstRow(db, QStringLiteral("SELECT KODP FROM PRDODLFasi WHERE KODL = :K"), {{QStringLiteral("K"), kodl}}))
      KODP = r->Int(QStringLiteral("KODP"));
  };

  switch (TipoDoc) {
    case 0: standard("KBolleCliT", "KBolleCliR", true, true, true, true, true); break;
    case -100:
      // The standard rule fills keys, product and detail first; the selected quantities then take
      // the place of the full ones. A row with Quantita 10 and QtaSelez -4 gives 4, the sign being
      // dropped, while a detail's QtaSelez is taken with its sign.
      standard("KBolleCliT", "KBolleCliR", true, true, true, true, true);
      FlSelez = InteroCampoObbligatorio(R, "FlSelez");
      Quantita = std::fabs(F(R, "QtaSelez"));
      QuantitaSal = F(R, "QuantitaSal");
      Stato = 0;
      if (Dt) {
        Quantita = F(Dt, "QtaSelez");
        QuantitaSal = F(Dt, "QuantitaSal");
        KDettDoc = InteroCampoObbligatorio(Dt, "KDettQta");
      }
      break;
    case 1: standard("KFattCliT", "KFattCliR", true); break;
    case 3: standard("KPackingT", "KPackingR", true); break;
    case 5: standard("KPrevT", "KPrevR", false, false, false, true, false, "QuantitaPrev"); break;
    case 6: {
      standard("KVenditaDettT", "KVenditaDettR", true, true, true, false, true);
      // The detail's own database decides the name of its key here, not the row's, so KDettDoc is
      // set again after the standard rule.
      if (Dt) {
        const bool dettAzienda = SuDatabaseAzienda(Dt);
        KDettDoc = dettAzienda ? InteroCampoObbligatorio(Dt, "KDettQta") : InteroCampoObbligatorio(Dt, "Contatore");
      }
      break;
    }
    case 10: standard("KBolleForT", "KBolleForR", true); break;
    case 11: standard("KFattForT", "KFattForR", true); break;
    case 13: standard("KFattAutT", "KFattAutR", true); break;
    case 16: standard("KPrelieviT", "KPrelieviR", false); break;
    case 20:
      standard("KBolleTT", "KBolleTR", false);
      IdFase = TestoCampoObbligatorio(R, "IdFase");
      break;
    case 23: {
      rigo({.rigo = "KMovRieD", .fase = "IdFase", .stato = "Stato"});
      dettaglio(false);
      if (!IdFase.isEmpty() && DMIBClv) {
        const int kOrdTR = InteroCampoObbligatorio(R, "KOrdTR");
        // KODL comes first because DatiCiclo passes it on. Below 1 there is no work order to ask,
        // and the phase counts as last when the cycle shows no following one; otherwise the order
        // itself answers and supplies KODP.
        KODL = DMIBClv->CalcolaKODLOrdineTerzista(kOrdTR);
        const int alternativa = DMIBClv->LeggiIdAlternativaDaRigoOT(kOrdTR);
        DatiCiclo(alternativa);
        if (KODL < 1) {
          FlUltimaFase = IdFaseSucc.isEmpty();
        } else {
          FlUltimaFase = DMIBClv->UltimaFaseODP(KODL);
          kodpFase(KODL);
        }
      }
      break;
    }
    case 30:
      rigo({.rigo = "KPRDRichiesta", .data = "DataDocumento", .variante = "IdVariante", .lotto = "IdLottoRientro"});
      break;
    case 32: {
      NomeCampoKR = QStringLiteral("KVersamento");
      rigo({.rigo = "KVersamento",
            .fase = "IdFase",
            .quantita = nullptr,
            .fattConv = nullptr,
            .variante = "IdVariante"});
      KODL = InteroCampoObbligatorio(R, "KODL");
      Quantita = QuantitaDichiarazione(R, "QuantitaRie");
      int alternativa = 0;
      if (DMIBClv) {
        FlUltimaFase = DMIBClv->UltimaFaseODP(KODL);
        ordineProduzione(KODL, &alternativa);
        DatiCiclo(alternativa);
      }
      dettaglioProduzione("KVersamentoD", "QuantitaRie");
      break;
    }
    case 33: {
      NomeCampoKR = QStringLiteral("KVersamentoC");
      rigo({.testa = "KVersamento",
            .rigo = "KVersamentoC",
            .prodotto = "IdComponente",
            .fase = "IdFase",
            .magazzino = "IdMagazzinoScarico",
            .quantita = nullptr,
            .fattConv = nullptr,
            .variante = "IdVarianteComp"});
      DescriProd = QStringLiteral("Componenente");
      Quantita = QuantitaDichiarazione(R, "QuantitaUti");
      KODLC = InteroCampoObbligatorio(R, "KODLC");
      // One query climbs from the component line to its work order and on to the production order,
      // because just KODLC is read from the row. If the line is not found, the three values stay
      // as they were.
      if (auto r = FirstRow(db,
                            QStringLiteral("SELECT C.KODL, F.KODP, P.FattConvProd FROM PRDODLComponenti C "
                                           "JOIN PRDODLFasi F ON F.KODL = C.KODL JOIN PRDODP P ON P.KODP = F.KODP "
                                           "WHERE C.KODLC = :K"),
                            {{QStringLiteral("K"), KODLC}})) {
        KODL = r->Int(QStringLiteral("KODL"));
        KODP = r->Int(QStringLiteral("KODP"));
        FattConvProd = r->Amount(QStringLiteral("FattConvProd"));
      }
      dettaglioProduzione("KVersamentoCD", "QuantitaUti");
      break;
    }
    case 34:
      NomeCampoKR = QStringLiteral("KBPR");
      rigo({.testa = "KBPT",
            .rigo = "KBPR",
            .data = "DataDocumento",
            .fase = "IdFase",
            .magazzino = "IdMagazzinoProv",
            .variante = "IdVariante"});
      dettaglioProduzione("KBPRD");
      break;
    case 96:
      // The header key is KMovRieD, which kind 23 uses as its row key: a component row hangs under
      // one of those rows.
      rigo({.testa = "KMovRieD",
            .rigo = "KMovRieDC",
            .data = "_DataMovimento",
            .prodotto = "IdComponente",
            .fase = "IdFase",
            .stato = "Stato"});
      DescriProd = QStringLiteral("Componente");
      dettaglio(false);
      if (!IdFase.isEmpty() && DMIBClv) {
        KODL = DMIBClv->CalcolaKODLOrdineTerzista(InteroCampoObbligatorio(R, "KOrdTR"));
        if (KODL >= 1) kodpFase(KODL);
      }
      break;
    case 98:
      rigo({.testa = "KPrevR", .rigo = "KPrevD", .data = nullptr, .prodotto = "IdComponente", .stato = "Stato"});
      DescriProd = QStringLiteral("Componente");
      dettaglio(false);
      break;
    case 99:
    case 199:
      rigo({.rigo = TipoDoc == 99 ? "KMovMag" : "KMagTR",
            .fase = TipoDoc == 199 ? "IdFase" : nullptr,
            .magazzino = "IdMagazzino1",
            .stato = "Stato",
            .um = "IdUmDoc"});
      if (IdUm.isEmpty()) primaUnita();
      dettaglio(TipoDoc == 99);
      break;
    case 133: {
      NomeCampoKR = QStringLiteral("KODLC");
      rigo({.testa = "KODL",
            .rigo = "KODLC",
            .data = nullptr,
            .prodotto = "IdComponente",
            .fase = "IdFase",
            .magazzino = "IdMagazzinoImpegno",
            .fattConv = nullptr,
            .variante = "IdVarianteComp"});
      // No date column is read for this kind, so the user's working date, or today's when none is
      // set, stands in. It must be set before DatiCiclo, which passes DataDocumento on.
      DataDocumento = dayNumberFromDate(lavoro);
      DescriProd = QStringLiteral("Componenente");
      KODL = InteroCampoObbligatorio(R, "KODL");
      KODLC = InteroCampoObbligatorio(R, "KODLC");
      int alternativa = 0;
      ordineProduzione(KODL, &alternativa);
      dettaglioProduzione("KODLCD");
      DatiCiclo(alternativa);
      break;
    }
    case 201:
      rigo({.testa = "KMovLocazioniT",
            .rigo = "KMovLocazioniR",
            .magazzino = "IdMagazzinoSCA",
            .stato = "Stato",
            .fattConv = nullptr,
            .variante = "IdVariante",
            .gruppo = "IdCollocazioneSCA",
            .lotto = "IdLotto"});
      break;
    case 202:
    case 212:
      rigo({.rigo = TipoDoc == 202 ? "KInventarioGiac" : "KCLVInventarioGiac",
            .data = "Data",
            .quantita = "Esistenza",
            .um = nullptr,
            .fattConv = nullptr,
            .variante = "IdVariante",
            .gruppo = "Gruppo",
            .lotto = "IdLotto"});
      // No unit column is named for these kinds, so the unit is looked up from the product just
      // read.
      primaUnita();
      if (Ha(R, "_FlEsiNegativa")) FlEsiNegativa = InteroCampoObbligatorio(R, "_FlEsiNegativa");
      if (TipoDoc == 202)
        IdDimensioneD = TestoCampoObbligatorio(R, "IdDimensioneD");
      else
        IdFase = TestoCampoObbligatorio(R, "IdFase");
      break;
    case 203: {
      NomeCampoKR = QStringLiteral("KVersamento");
      rigo({.rigo = "KVersamento",
            .fase = "IdFase",
            .quantita = nullptr,
            .fattConv = nullptr,
            .variante = "IdVariante",
            .gruppo = "Gruppo",
            .lotto = "IdLottoNew"});
      FlSelez = InteroCampoObbligatorio(R, "FlSelez");
      KDettDoc = InteroCampoObbligatorio(R, "KDettQta");
      KODL = InteroCampoObbligatorio(R, "KODL");
      Quantita = QuantitaDichiarazione(R, "QuantitaRie");
      if (DMIBClv) FlUltimaFase = DMIBClv->UltimaFaseODP(KODL);
      KODP = InteroCampoObbligatorio(R, "KODP");
      const int alternativa = InteroCampoObbligatorio(R, "IdAlternativa");
      if (auto r = FirstRow(db, QStringLiteral("SELECT FattConvProd FROM PRDODP WHERE KODP = :K"),
                            {{QStringLiteral("K"), KODP}}))
        FattConvProd = r->Amount(QStringLiteral("FattConvProd"));
      DatiCiclo(alternativa);
      break;
    }
    case -101:
      rigo({.testa = "KOrdiniCliT", .rigo = "KOrdiniCliR", .data = nullptr, .quantita = nullptr});
      DataDocumento = dayNumberFromDate(lavoro);
      TipoRigo = InteroCampoObbligatorio(R, "TipoRigo");
      FlErrore = InteroCampoObbligatorio(R, "FlErrore");
      FlSelez = InteroCampoObbligatorio(R, "FlSelez");
      InEvasione = F(R, "InEvasione");
      // InEvasione keeps its sign while Quantita is made positive: -3 on the row gives InEvasione
      // -3 and Quantita 3. A detail then sets both to its own signed value, and its key column is
      // chosen by which one exists rather than by database.
      Quantita = std::fabs(InEvasione);
      if (Dt) {
        KDettDoc =
            Ha(Dt, "Contatore") ? InteroCampoObbligatorio(Dt, "Contatore") : InteroCampoObbligatorio(Dt, "KDettQta");
        if (Ha(Dt, "Stato")) Stato = InteroCampoObbligatorio(Dt, "Stato");
        IdVariante = TestoCampoObbligatorio(Dt, "IdVariante");
        Gruppo = TestoCampoObbligatorio(Dt, "Gruppo");
        IdLotto = TestoCampoObbligatorio(Dt, "IdLotto");
        InEvasione = F(Dt, "InEvasione");
        Quantita = InEvasione;
        IdDimensioneD = TestoCampoObbligatorio(Dt, "IdDimensioneD");
      }
      break;
    default: break;
  }

  // Comes after the switch because LeggiParametri takes the product and warehouse the case has
  // just read. An object already there is left as it is.
  if (!ArticoloDettagli) {
    ArticoloDettagli = CreaArticoloDettagli();
    ArticoloDettagli->Initialize(&db);
    ArticoloDettagli->LeggiParametri(IdProdotto, IdMagazzino, 0);
  }
}

TXRigheDoc::TXRigheDoc() : Campi(std::make_unique<TXRigheDocFields>()) {}
TXRigheDoc::~TXRigheDoc() = default;

TXElencoRigheDoc::TXElencoRigheDoc() = default;
TXElencoRigheDoc::~TXElencoRigheDoc() = default;

int TXElencoRigheDoc::GetCount() const { return int(FElenco.size()); }

TXRigheDoc* TXElencoRigheDoc::GetRigoDoc(int index) const {
  // Checked while index is still an int: cast to size_t first, a negative index would turn into a
  // huge one. The pointer handed out stays owned by the list and survives further Add calls, which
  // move the owning pointers and not the rows.
  if (index < 0 || index >= GetCount())
    throw XException(QStringLiteral("Indice fuori dai limiti della lista (%1)").arg(index));
  return FElenco[size_t(index)].get();
}

void TXElencoRigheDoc::Add(std::unique_ptr<TXRigheDoc> RigoDoc) { FElenco.push_back(std::move(RigoDoc)); }

std::unique_ptr<TXElencoRigheDoc> CreaElencoRigheDoc() {
  return XFactoryCreate<TXElencoRigheDoc>(QStringLiteral("TXElencoRigheDoc"));
}

std::unique_ptr<TXRigheDoc> CreaRigheDoc() { return XFactoryCreate<TXRigheDoc>(QStringLiteral("TXRigheDoc")); }
