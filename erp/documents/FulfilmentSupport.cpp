#include "erp/documents/FulfilmentSupport.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SCon.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

namespace evasione {

QVariantMap TipiRigoEsclusi() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile"));
  TXZT4Config& cfg = *XZT4Config;
  return {{QStringLiteral("TipoRigoRAE"), cfg.GetBBAS08()->TipoRigoRAE()},
          {QStringLiteral("TipoRigoCONAI"), cfg.GetSCON01()->TipoRigoConai()},
          {QStringLiteral("TipoRigoCONAI_SA"), cfg.GetSCON01()->TipoRigoConaiSA()}};
}

FiltroDettagli::FiltroDettagli(TDataSet* ds, int KTesta, int KRigo) : ds_(ds) {
  ds_->Close();
  ds_->SetFilter(QStringLiteral("KTestaDoc = %1 AND KRigoDoc = %2").arg(KTesta).arg(KRigo));
  ds_->SetFiltered(true);
  try {
    ds_->Open();
  } catch (...) {
    // No destructor runs for a half-made filter: leave the dataset unfiltered.
    ds_->SetFilter(QString());
    ds_->SetFiltered(false);
    throw;
  }
}

FiltroDettagli::~FiltroDettagli() {
  try {
    ds_->Close();
    ds_->SetFilter(QString());
    ds_->SetFiltered(false);
  } catch (...) {
    // Nothing more to undo: the dataset is closed.
  }
}

void AggiornaRigheCollegate(int TipoDoc, int KRigo, int Stato, long double QtaSpe, long double ImpSpe,
                            long double CValSpe, long double QtaSal) {
  if (!DMISCon) throw XException(QStringLiteral("Modulo del contributo ambientale non disponibile"));
  QString errore;
  if (DMISCon->CONAIAggiornaRighe(TipoDoc, KRigo, QStringLiteral("FlStato"), Stato, errore, QtaSpe, ImpSpe, CValSpe,
                                  QtaSal) < 0)
    throw XException(QStringLiteral("Errore in aggiornamento riferimenti CONAI collegati: ") + errore);
  if (!DMISBas) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
  if (DMISBas->RAEAggiornaRigheTasse(TipoDoc, KRigo, QStringLiteral("FlStato"), Stato, QtaSpe, ImpSpe, CValSpe,
                                     QtaSal) < 0)
    throw XException(QStringLiteral("Errore in aggiornamento riferimenti RAEE collegati"));
}

int StatoDaResiduo(long double residuo, long double evasa) {
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  if (ConfrontaValori(decQ, residuo, 0) <= 0) return 2;
  return ConfrontaValori(decQ, evasa, 0) <= 0 ? 0 : 1;
}

long double ValoreEvaso(int stato, long double valore, long double evasa, long double saldata, long double quantita,
                        int decimali) {
  if (stato == 2) return valore;
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  if (ConfrontaValori(decQ, quantita, 0) == 0) return 0;
  return ArrotondaValore(decimali, valore * (evasa + saldata) / quantita);
}

Evaso ScriviEvaso(TDataSet* riga, int stato, long double evasa, long double saldata, long double quantita, bool lordi) {
  const TKFormati& f = FormatiApplicazione();
  const int decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
  const Evaso evaso{ValoreEvaso(stato, Numero(riga, "ImportoNN"), evasa, saldata, quantita, decV),
                    ValoreEvaso(stato, Numero(riga, "ControValoreNN"), evasa, saldata, quantita, decL)};
  Scrivi(riga, "ImportoSpedito", evaso.importo);
  Scrivi(riga, "ControvSpedito", evaso.controvalore);
  if (lordi) {
    Scrivi(riga, "ImportoSpeditoL", ValoreEvaso(stato, Numero(riga, "ImportoLordo"), evasa, saldata, quantita, decV));
    Scrivi(riga, "ControvSpeditoL", ValoreEvaso(stato, Numero(riga, "ControValoreL"), evasa, saldata, quantita, decL));
  }
  return evaso;
}

void SeguiRigoEvaso(int TipoDoc, int KRigo, int stato, long double evasa, long double saldata, long double quantita,
                    const Evaso& evaso) {
  if (stato == 0)
    AggiornaRigheCollegate(TipoDoc, KRigo, stato, 0, 0, 0, saldata);
  else
    AggiornaRigheCollegate(TipoDoc, KRigo, stato, stato == 1 ? evasa : quantita, evaso.importo, evaso.controvalore,
                           saldata);
}

std::array<int, 4> ContaStati(const QList<sqlrows::SqlRow>& righe) {
  std::array<int, 4> c{};
  for (const sqlrows::SqlRow& r : righe) {
    const int s = r.Int(QStringLiteral("FlStato"));
    if (s >= 0 && s <= 3) ++c[size_t(s)];
  }
  return c;
}

int StatoTesta(const std::array<int, 4>& c, bool annullateParziali) {
  if (c[0] + c[1] + c[2] + c[3] == 0) return 0;
  if (c[0] + c[1] + c[2] == 0) return 3;
  if (c[0] + c[1] == 0) return 2;
  if (c[1] + c[2] + (annullateParziali ? c[3] : 0) == 0) return 0;
  return 1;
}

bool AggiornaDopoStatoTestaOrdine(int TipoDoc, int KTesta, TDataSet* testa, bool FlDocOrigine,
                                  const QString& erroreImpegno) {
  if (!DMISBas) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
  if (!DMISBas->AggiornaTotDocDaEvadere(TipoDoc, testa)) return false;
  if (!FlDocOrigine && DMIBase) DMIBase->VMProtoRegDettMulti(TipoDoc, 1, testa);
  if (!DMIBMag || !DMIBMag->AggiornaMovImpegno(TipoDoc, KTesta, -1)) throw XException(erroreImpegno);
  return true;
}

long double Numero(TDataSet* ds, const char* campo) { return ds->FieldByName(QLatin1String(campo))->AsFloat(); }
void Scrivi(TDataSet* ds, const char* campo, long double v) { ds->FieldByName(QLatin1String(campo))->SetAsFloat(v); }
void Modifica(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}

QString TestoEccezione(const std::exception& e) {
  if (const auto* x = dynamic_cast<const XException*>(&e)) return x->Message();
  return QString::fromUtf8(e.what());
}

}  // namespace evasione
