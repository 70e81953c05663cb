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
#include "framework/data/XFields.h"
#include "framework/shell/KUTFunctions.h"

using namespace sqlrows;

namespace {

// Production-cost calculators are of the class itself until a descendant
// registers its own.
const bool kCostiProduzioneRegistrati = [] {
  TXCostiProduzione::RegistraClasse({});
  return true;
}();

TXField* Campo(TDataSet* ds, const char* nome) { return ds->FieldByName(QLatin1StringView(nome)); }
int I(TDataSet* ds, const char* nome) { return Campo(ds, nome)->AsInteger(); }
QString S(TDataSet* ds, const char* nome) { return Campo(ds, nome)->AsString(); }
long double F(TDataSet* ds, const char* nome) { return Campo(ds, nome)->AsFloat(); }
DayNumber D(TDataSet* ds, const char* nome) { return FieldDay(Campo(ds, nome)); }
bool Ha(TDataSet* ds, const char* nome) { return ds->FindField(QLatin1StringView(nome)) != nullptr; }

// Declarations: the first of the scrap, recovered-scrap and rework
// quantities that is not zero, else the last column.
long double QuantitaDichiarazione(TDataSet* ds, const char* ultima) {
  const int dec = FormatiApplicazione().GetDecimali(fnQuantita);
  for (const char* c : {"QuantitaSca", "QuantitaScaRec", "QuantitaRnl"}) {
    const long double q = F(ds, c);
    if (ConfrontaValori(dec, q, 0) != 0) return q;
  }
  return F(ds, ultima);
}

}  // namespace

TXRigheDocFields::TXRigheDocFields() { TXRigheDocFields::Clear(); }
TXRigheDocFields::~TXRigheDocFields() = default;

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

bool TXRigheDocFields::SuDatabaseAzienda(TDataSet* ds) const {
  auto* x = dynamic_cast<TXDataSet*>(ds);
  if (!x || !x->Database()) return false;
  TXDatabase& azienda = Database();
  return x->Database() == &azienda || (!x->DatabaseName().isEmpty() && x->DatabaseName() == azienda.DatabaseName());
}

void TXRigheDocFields::DatiCiclo(int IdAlternativa) {
  if (!DMIBClv) return;
  int flCF = 0;
  DMIBClv->CLV_ControllaDatiFase(false, IdProdotto, IdVariante, IdFase, IdFasePrec, IdFaseSucc, flCF, DataDocumento,
                                 IdAlternativa, KODL);
}

void TXRigheDocFields::SetByDataSet(int TipoDoc, TDataSet* DataSetT, TDataSet* DataSetR, TDataSet* DataSetD) {
  TDataSet* T = DataSetT ? DataSetT : DataSetR;
  TDataSet* R = DataSetR;
  TDataSet* Dt = (DataSetD && DataSetD->Active() && !DataSetD->IsEmpty()) ? DataSetD : nullptr;
  const bool azienda = SuDatabaseAzienda(R);
  TXDatabase& db = Database();
  const QDate lavoro = DatiUtenteCorrente().Data.isValid() ? DatiUtenteCorrente().Data : QDate::currentDate();

  DescriProd = QStringLiteral("Prodotto");
  NomeCampoKR = QStringLiteral("KRigoDoc");

  // The standard document rule: keys, date, row type, product, warehouse,
  // quantity and unit of the row; the detail's counter, position and
  // quantity. Stato of a work-table row (the detail's replaces it unless
  // keepRowStato).
  auto standard = [&](const char* kt, const char* kr, bool dimensione, bool data = true, bool tipoRigo = true,
                      bool statoRigo = true, bool keepRowStato = false, const char* quantita = "Quantita") {
    if (kt) KTestaDoc = I(R, kt);
    KRigoDoc = I(R, kr);
    if (data) DataDocumento = D(T, "DataDocumento");
    if (tipoRigo) TipoRigo = I(R, "TipoRigo");
    IdProdotto = S(R, "IdProdotto");
    IdMagazzino = I(R, "IdMagazzino");
    Quantita = F(R, quantita);
    IdUm = S(R, "IdUm");
    FattConvProd = F(R, "FattConvProd");
    if (!azienda && statoRigo) Stato = I(R, "Stato");
    if (Dt) {
      KDettDoc = azienda ? I(Dt, "KDettQta") : I(Dt, "Contatore");
      if (!azienda && !keepRowStato) Stato = I(Dt, "Stato");
      IdVariante = S(Dt, "IdVariante");
      Gruppo = S(Dt, "Gruppo");
      IdLotto = S(Dt, "IdLotto");
      Quantita = F(Dt, "Quantita");
      if (dimensione) IdDimensioneD = S(Dt, "IdDimensioneD");
    }
  };
  // The detail of the movement kinds: as the standard one.
  auto dettaglio = [&](bool dimensione) {
    if (!Dt) return;
    KDettDoc = azienda ? I(Dt, "KDettQta") : I(Dt, "Contatore");
    if (!azienda) Stato = I(Dt, "Stato");
    IdVariante = S(Dt, "IdVariante");
    Gruppo = S(Dt, "Gruppo");
    IdLotto = S(Dt, "IdLotto");
    Quantita = F(Dt, "Quantita");
    if (dimensione) IdDimensioneD = S(Dt, "IdDimensioneD");
  };
  auto primaUnita = [&] {
    if (auto r = FirstRow(db, QStringLiteral("SELECT IdUM1 FROM Articoli WHERE IdProdotto = :P"),
                          {{QStringLiteral("P"), TextParam(IdProdotto)}}))
      IdUm = r->Text(QStringLiteral("IdUM1"));
  };
  // The production order of a work order: its key, conversion factor and
  // alternative.
  auto ordineProduzione = [&](int kodl, int* alternativa) {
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
    if (auto r = FirstRow(db, QStringLiteral("SELECT KODP FROM PRDODLFasi WHERE KODL = :K"),
                          {{QStringLiteral("K"), kodl}}))
      KODP = r->Int(QStringLiteral("KODP"));
  };

  switch (TipoDoc) {
    case 0:
      standard("KBolleCliT", "KBolleCliR", true, true, true, true, true);
      break;
    case -100:
      standard("KBolleCliT", "KBolleCliR", true, true, true, true, true);
      FlSelez = I(R, "FlSelez");
      Quantita = std::fabs(F(R, "QtaSelez"));
      QuantitaSal = F(R, "QuantitaSal");
      Stato = 0;
      if (Dt) {
        Quantita = F(Dt, "QtaSelez");
        QuantitaSal = F(Dt, "QuantitaSal");
        KDettDoc = I(Dt, "KDettQta");
      }
      break;
    case 1: standard("KFattCliT", "KFattCliR", true); break;
    case 3: standard("KPackingT", "KPackingR", true); break;
    case 5: standard("KPrevT", "KPrevR", false, false, false, true, false, "QuantitaPrev"); break;
    case 6: {
      standard("KVenditaDettT", "KVenditaDettR", true, true, true, false, true);
      if (Dt) {
        const bool dettAzienda = SuDatabaseAzienda(Dt);
        KDettDoc = dettAzienda ? I(Dt, "KDettQta") : I(Dt, "Contatore");
      }
      break;
    }
    case 10: standard("KBolleForT", "KBolleForR", true); break;
    case 11: standard("KFattForT", "KFattForR", true); break;
    case 13: standard("KFattAutT", "KFattAutR", true); break;
    case 16: standard("KPrelieviT", "KPrelieviR", false); break;
    case 20:
      standard("KBolleTT", "KBolleTR", false);
      IdFase = S(R, "IdFase");
      break;
    case 23: {
      KRigoDoc = I(R, "KMovRieD");
      DataDocumento = D(T, "DataMovimento");
      IdProdotto = S(R, "IdProdotto");
      IdFase = S(R, "IdFase");
      IdMagazzino = I(R, "IdMagazzino");
      Quantita = F(R, "Quantita");
      Stato = I(R, "Stato");
      IdUm = S(R, "IdUm");
      FattConvProd = F(R, "FattConvProd");
      dettaglio(false);
      if (!IdFase.isEmpty() && DMIBClv) {
        const int kOrdTR = I(R, "KOrdTR");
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
      KRigoDoc = I(R, "KPRDRichiesta");
      DataDocumento = D(T, "DataDocumento");
      IdProdotto = S(R, "IdProdotto");
      IdMagazzino = I(R, "IdMagazzino");
      Quantita = F(R, "Quantita");
      IdUm = S(R, "IdUm");
      FattConvProd = F(R, "FattConvProd");
      IdVariante = S(R, "IdVariante");
      IdLotto = S(R, "IdLottoRientro");
      break;
    case 32: {
      NomeCampoKR = QStringLiteral("KVersamento");
      KRigoDoc = I(R, "KVersamento");
      DataDocumento = D(T, "DataMovimento");
      KODL = I(R, "KODL");
      IdUm = S(R, "IdUm");
      IdProdotto = S(R, "IdProdotto");
      IdVariante = S(R, "IdVariante");
      IdFase = S(R, "IdFase");
      IdMagazzino = I(R, "IdMagazzino");
      Quantita = QuantitaDichiarazione(R, "QuantitaRie");
      int alternativa = 0;
      if (DMIBClv) {
        FlUltimaFase = DMIBClv->UltimaFaseODP(KODL);
        ordineProduzione(KODL, &alternativa);
        DatiCiclo(alternativa);
      }
      if (Dt) {
        KDettDoc = I(Dt, "KVersamentoD");
        Gruppo = S(Dt, "Gruppo");
        IdLotto = S(Dt, "IdLotto");
        Quantita = QuantitaDichiarazione(Dt, "QuantitaRie");
      }
      break;
    }
    case 33: {
      NomeCampoKR = QStringLiteral("KVersamentoC");
      KTestaDoc = I(R, "KVersamento");
      KRigoDoc = I(R, "KVersamentoC");
      DataDocumento = D(T, "DataMovimento");
      IdProdotto = S(R, "IdComponente");
      IdFase = S(R, "IdFase");
      DescriProd = QStringLiteral("Componenente");
      IdVariante = S(R, "IdVarianteComp");
      IdMagazzino = I(R, "IdMagazzinoScarico");
      IdUm = S(R, "IdUm");
      Quantita = QuantitaDichiarazione(R, "QuantitaUti");
      KODLC = I(R, "KODLC");
      if (auto r = FirstRow(db,
                            QStringLiteral("SELECT C.KODL, F.KODP, P.FattConvProd FROM PRDODLComponenti C "
                                           "JOIN PRDODLFasi F ON F.KODL = C.KODL JOIN PRDODP P ON P.KODP = F.KODP "
                                           "WHERE C.KODLC = :K"),
                            {{QStringLiteral("K"), KODLC}})) {
        KODL = r->Int(QStringLiteral("KODL"));
        KODP = r->Int(QStringLiteral("KODP"));
        FattConvProd = r->Amount(QStringLiteral("FattConvProd"));
      }
      if (Dt) {
        KDettDoc = I(Dt, "KVersamentoCD");
        Gruppo = S(Dt, "Gruppo");
        IdLotto = S(Dt, "IdLotto");
        Quantita = QuantitaDichiarazione(Dt, "QuantitaUti");
      }
      break;
    }
    case 34:
      NomeCampoKR = QStringLiteral("KBPR");
      KTestaDoc = I(R, "KBPT");
      KRigoDoc = I(R, "KBPR");
      DataDocumento = D(T, "DataDocumento");
      IdProdotto = S(R, "IdProdotto");
      IdFase = S(R, "IdFase");
      IdMagazzino = I(R, "IdMagazzinoProv");
      Quantita = F(R, "Quantita");
      IdUm = S(R, "IdUm");
      FattConvProd = F(R, "FattConvProd");
      IdVariante = S(R, "IdVariante");
      if (Dt) {
        KDettDoc = I(Dt, "KBPRD");
        Gruppo = S(Dt, "Gruppo");
        IdLotto = S(Dt, "IdLotto");
        Quantita = F(Dt, "Quantita");
      }
      break;
    case 96:
      KTestaDoc = I(R, "KMovRieD");
      KRigoDoc = I(R, "KMovRieDC");
      DataDocumento = D(T, "_DataMovimento");
      IdProdotto = S(R, "IdComponente");
      DescriProd = QStringLiteral("Componente");
      IdFase = S(R, "IdFase");
      IdMagazzino = I(R, "IdMagazzino");
      Quantita = F(R, "Quantita");
      Stato = I(R, "Stato");
      IdUm = S(R, "IdUm");
      FattConvProd = F(R, "FattConvProd");
      dettaglio(false);
      if (!IdFase.isEmpty() && DMIBClv) {
        KODL = DMIBClv->CalcolaKODLOrdineTerzista(I(R, "KOrdTR"));
        if (KODL >= 1) kodpFase(KODL);
      }
      break;
    case 98:
      KTestaDoc = I(R, "KPrevR");
      KRigoDoc = I(R, "KPrevD");
      IdProdotto = S(R, "IdComponente");
      DescriProd = QStringLiteral("Componente");
      IdMagazzino = I(R, "IdMagazzino");
      Quantita = F(R, "Quantita");
      Stato = I(R, "Stato");
      IdUm = S(R, "IdUm");
      FattConvProd = F(R, "FattConvProd");
      dettaglio(false);
      break;
    case 99:
    case 199:
      KRigoDoc = I(R, TipoDoc == 99 ? "KMovMag" : "KMagTR");
      DataDocumento = D(T, "DataMovimento");
      IdProdotto = S(R, "IdProdotto");
      IdMagazzino = I(R, "IdMagazzino1");
      Quantita = F(R, "Quantita");
      Stato = I(R, "Stato");
      IdUm = S(R, "IdUmDoc");
      if (IdUm.isEmpty()) primaUnita();
      FattConvProd = F(R, "FattConvProd");
      if (TipoDoc == 199) IdFase = S(R, "IdFase");
      dettaglio(TipoDoc == 99);
      break;
    case 133: {
      NomeCampoKR = QStringLiteral("KODLC");
      KTestaDoc = I(R, "KODL");
      KRigoDoc = I(R, "KODLC");
      DataDocumento = dayNumberFromDate(lavoro);
      IdProdotto = S(R, "IdComponente");
      IdFase = S(R, "IdFase");
      DescriProd = QStringLiteral("Componenente");
      IdVariante = S(R, "IdVarianteComp");
      IdMagazzino = I(R, "IdMagazzinoImpegno");
      IdUm = S(R, "IdUm");
      Quantita = F(R, "Quantita");
      KODL = I(R, "KODL");
      KODLC = I(R, "KODLC");
      int alternativa = 0;
      ordineProduzione(KODL, &alternativa);
      if (Dt) {
        KDettDoc = I(Dt, "KODLCD");
        Gruppo = S(Dt, "Gruppo");
        IdLotto = S(Dt, "IdLotto");
        Quantita = F(Dt, "Quantita");
      }
      DatiCiclo(alternativa);
      break;
    }
    case 201:
      KTestaDoc = I(R, "KMovLocazioniT");
      KRigoDoc = I(R, "KMovLocazioniR");
      DataDocumento = D(T, "DataMovimento");
      IdProdotto = S(R, "IdProdotto");
      IdMagazzino = I(R, "IdMagazzinoSCA");
      Quantita = F(R, "Quantita");
      Stato = I(R, "Stato");
      IdUm = S(R, "IdUm");
      IdVariante = S(R, "IdVariante");
      Gruppo = S(R, "IdCollocazioneSCA");
      IdLotto = S(R, "IdLotto");
      break;
    case 202:
    case 212:
      KRigoDoc = I(R, TipoDoc == 202 ? "KInventarioGiac" : "KCLVInventarioGiac");
      DataDocumento = D(T, "Data");
      IdProdotto = S(R, "IdProdotto");
      IdMagazzino = I(R, "IdMagazzino");
      Quantita = F(R, "Esistenza");
      primaUnita();
      if (Ha(R, "_FlEsiNegativa")) FlEsiNegativa = I(R, "_FlEsiNegativa");
      IdVariante = S(R, "IdVariante");
      Gruppo = S(R, "Gruppo");
      IdLotto = S(R, "IdLotto");
      if (TipoDoc == 202) IdDimensioneD = S(R, "IdDimensioneD");
      else IdFase = S(R, "IdFase");
      break;
    case 203: {
      NomeCampoKR = QStringLiteral("KVersamento");
      KRigoDoc = I(R, "KVersamento");
      FlSelez = I(R, "FlSelez");
      KDettDoc = I(R, "KDettQta");
      DataDocumento = D(T, "DataMovimento");
      KODL = I(R, "KODL");
      IdUm = S(R, "IdUm");
      IdProdotto = S(R, "IdProdotto");
      IdVariante = S(R, "IdVariante");
      IdFase = S(R, "IdFase");
      IdMagazzino = I(R, "IdMagazzino");
      Gruppo = S(R, "Gruppo");
      IdLotto = S(R, "IdLottoNew");
      Quantita = QuantitaDichiarazione(R, "QuantitaRie");
      if (DMIBClv) FlUltimaFase = DMIBClv->UltimaFaseODP(KODL);
      KODP = I(R, "KODP");
      const int alternativa = I(R, "IdAlternativa");
      if (auto r = FirstRow(db, QStringLiteral("SELECT FattConvProd FROM PRDODP WHERE KODP = :K"),
                            {{QStringLiteral("K"), KODP}}))
        FattConvProd = r->Amount(QStringLiteral("FattConvProd"));
      DatiCiclo(alternativa);
      break;
    }
    case -101:
      KTestaDoc = I(R, "KOrdiniCliT");
      KRigoDoc = I(R, "KOrdiniCliR");
      DataDocumento = dayNumberFromDate(lavoro);
      TipoRigo = I(R, "TipoRigo");
      IdProdotto = S(R, "IdProdotto");
      IdMagazzino = I(R, "IdMagazzino");
      IdUm = S(R, "IdUm");
      FattConvProd = F(R, "FattConvProd");
      FlErrore = I(R, "FlErrore");
      FlSelez = I(R, "FlSelez");
      InEvasione = F(R, "InEvasione");
      Quantita = std::fabs(InEvasione);
      if (Dt) {
        KDettDoc = Ha(Dt, "Contatore") ? I(Dt, "Contatore") : I(Dt, "KDettQta");
        if (Ha(Dt, "Stato")) Stato = I(Dt, "Stato");
        IdVariante = S(Dt, "IdVariante");
        Gruppo = S(Dt, "Gruppo");
        IdLotto = S(Dt, "IdLotto");
        InEvasione = F(Dt, "InEvasione");
        Quantita = InEvasione;
        IdDimensioneD = S(Dt, "IdDimensioneD");
      }
      break;
    default:
      break;
  }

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
  if (index < 0 || index >= GetCount())
    throw XException(QStringLiteral("Indice fuori dai limiti della lista (%1)").arg(index));
  return FElenco[size_t(index)].get();
}

void TXElencoRigheDoc::Add(std::unique_ptr<TXRigheDoc> RigoDoc) { FElenco.push_back(std::move(RigoDoc)); }

std::unique_ptr<TXElencoRigheDoc> CreaElencoRigheDoc() {
  return XFactoryCreate<TXElencoRigheDoc>(QStringLiteral("TXElencoRigheDoc"));
}

std::unique_ptr<TXRigheDoc> CreaRigheDoc() { return XFactoryCreate<TXRigheDoc>(QStringLiteral("TXRigheDoc")); }
