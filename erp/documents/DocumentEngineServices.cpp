#include "erp/documents/DocumentEngineServices.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <cmath>

namespace {

long double Numero(TDataSet* ds, const QString& nome) {
  TXField* f = ds ? ds->FindField(nome) : nullptr;
  return f && !f->IsNull() ? f->AsFloat() : 0;
}

QString Testo(TDataSet* ds, const QString& nome) { return sqlrows::FieldText(ds, nome); }

void Scrivi(TDataSet* ds, const QString& nome, long double valore) {
  if (TXField* f = ds->FindField(nome)) f->SetAsFloat(valore);
}

void InModifica(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}

}  // namespace

void CalcolaPesiVolumeRigoDoc(TDataSet* TRighe, TDataSet* dsArticoli, int TipoCalcolo, int TipoDocumento,
                              bool /*ArticoliProvv*/) {
  if (!TRighe || !dsArticoli || TipoCalcolo != -1) return;
  const QString prodotto = Testo(TRighe, QStringLiteral("IdProdotto"));
  if (prodotto.isEmpty() || !dsArticoli->Locate(QStringLiteral("IdProdotto"), prodotto)) return;
  const bool ordinato = TipoDocumento == 2 || TipoDocumento == 4 || TipoDocumento == 12;
  long double quantita = Numero(TRighe, ordinato ? QStringLiteral("QuantitaOrd") : QStringLiteral("Quantita"));
  const long double fattore = Numero(TRighe, QStringLiteral("FattConvProd"));
  if (ConfrontaValori(6, fattore, 0) != 0) quantita *= fattore;

  long double perImballo = Numero(TRighe, QStringLiteral("QtaImballo"));
  if (ConfrontaValori(6, perImballo, 0) == 0) perImballo = Numero(dsArticoli, QStringLiteral("QtaImballo"));
  long double imballi = 0;
  if (ConfrontaValori(6, perImballo, 0) > 0) {
    const long double n = std::ceil(static_cast<double>(ArrotondaValore(6, std::fabs(quantita) / perImballo)));
    imballi = quantita < 0 ? -n : n;
  }
  long double pesoImballo = 0;
  const QString imballo = Testo(TRighe, QStringLiteral("IdImballo"));
  if (!imballo.isEmpty() && DMIBase && DMIBase->lkImballi &&
      DMIBase->lkImballi->Locate(QStringLiteral("IdImballo"), imballo))
    pesoImballo = Numero(DMIBase->lkImballi, QStringLiteral("Peso"));

  long double nettoUnitario = Numero(dsArticoli, QStringLiteral("PesoNetto"));
  if (ConfrontaValori(6, nettoUnitario, 0) == 0) nettoUnitario = Numero(dsArticoli, QStringLiteral("Peso"));
  long double lordoUnitario = Numero(dsArticoli, QStringLiteral("PesoLordo"));
  if (ConfrontaValori(6, lordoUnitario, 0) == 0) lordoUnitario = nettoUnitario;

  Scrivi(TRighe, QStringLiteral("NumeroImballi"), imballi);
  Scrivi(TRighe, QStringLiteral("PesoNetto"), ArrotondaValore(6, nettoUnitario * quantita));
  Scrivi(TRighe, QStringLiteral("PesoLordo"), ArrotondaValore(6, lordoUnitario * quantita + pesoImballo * imballi));
  Scrivi(TRighe, QStringLiteral("Volume"), ArrotondaValore(6, Numero(dsArticoli, QStringLiteral("Volume")) * quantita));
  if (TXField* um = TRighe->FindField(QStringLiteral("UmVolume")))
    um->SetAsString(Testo(dsArticoli, QStringLiteral("UmVolume")));
}

void CalcolaManodoperaTestaDoc(TDataSet* TTesta, TDataSet* righe, int /*TipoOp*/, int /*TipoDocumento*/,
                               int /*DecPrezzo*/, int DecValore, bool /*Temp*/, bool /*Messaggio*/) {
  if (!TTesta || !righe || !TTesta->FindField(QStringLiteral("TotaleManodopera"))) return;
  long double totale = 0;
  for (righe->First(); !righe->Eof(); righe->Next()) {
    const long double perc = Numero(righe, QStringLiteral("PercManodopera"));
    if (ConfrontaValori(6, perc, 0) == 0) continue;
    long double quota = 0;
    CalcolaPercentuale(quota, DecValore, Numero(righe, QStringLiteral("ImportoNN")), perc);
    totale += quota;
  }
  InModifica(TTesta);
  Scrivi(TTesta, QStringLiteral("TotaleManodopera"), ArrotondaValore(DecValore, totale));
}

void AggiornaValoreContributo(TDataSet* ADsTesta, TDataSet* ADsRighe) {
  if (!ADsTesta || !ADsTesta->FindField(QStringLiteral("ValoreContributo"))) return;
  InModifica(ADsTesta);
  Scrivi(ADsTesta, QStringLiteral("ValoreContributo"), 0);
  if (!DMIBase || !DMIBase->lkClienti || !ADsRighe) return;
  const QString cliente = Testo(ADsTesta, QStringLiteral("IdCliente"));
  if (cliente.isEmpty() || !DMIBase->lkClienti->Locate(QStringLiteral("IdConto"), cliente)) return;
  if (sqlrows::FieldInt(DMIBase->lkClienti, QStringLiteral("FlApplicaContributo")) != 1) return;
  int decValore = 2, decPrezzo = 2;
  LeggiDecimaliDivisaDataset(DMIBase->lkDivise, Testo(ADsTesta, QStringLiteral("IdDivisa")), decValore, decPrezzo);
  long double totale = 0;
  for (ADsRighe->First(); !ADsRighe->Eof(); ADsRighe->Next()) totale += Numero(ADsRighe, QStringLiteral("ValoreContributo"));
  Scrivi(ADsTesta, QStringLiteral("ValoreContributo"), ArrotondaValore(decValore, totale));
}

bool LeggiDecimaliDivisaDataset(TDataSet* lkDivise, const QString& IdDivisa, int& DecValore, int& DecPrezzo) {
  DecValore = 0;
  DecPrezzo = 0;
  if (!lkDivise || IdDivisa.isEmpty()) return false;
  if (!lkDivise->Active()) lkDivise->Open();
  if (!lkDivise->Locate(QStringLiteral("IdDivisa"), IdDivisa)) return false;
  DecValore = sqlrows::FieldInt(lkDivise, QStringLiteral("DecValore"));
  DecPrezzo = sqlrows::FieldInt(lkDivise, QStringLiteral("DecPrezzo"));
  return true;
}

bool ImpostaContiRigoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe) {
  if (!DMIBbas) throw XException(QStringLiteral("Modulo DMIBbas non disponibile"));
  QString conto, ccr, voce, commessa;
  if (!DMIBbas->CalcolaContiRigo(TipoDoc, tTesta, tRighe, conto, ccr, voce, commessa)) return false;
  auto assegna = [&](const char* campo, const QString& valore) {
    TXField* f = tRighe->FindField(QString::fromLatin1(campo));
    if (f && f->AsString().isEmpty() && !valore.isEmpty()) f->SetAsString(valore);
  };
  assegna("IdConto", conto);
  assegna("IdContoCCR", ccr);
  assegna("IdVoceCR", voce);
  assegna("IdCommessa", commessa);
  return true;
}

bool ControllaAnaliticaRigoDoc(TDataSet* rigo, bool AccettaVuoto, bool Messaggi) {
  if (!rigo || !DMIBase || !XZT4Config) return true;
  const QString conto = Testo(rigo, QStringLiteral("IdConto"));
  if (conto.isEmpty() || !DMIBase->lkConti->Locate(QStringLiteral("IdConto"), conto) ||
      sqlrows::FieldInt(DMIBase->lkConti, QStringLiteral("FlContAnalitica")) == 0)
    return true;
  TXDatabase& db = DMIBbas ? DMIBbas->Database() : *DMIBase->KDBBase();
  const int gesCommesse = XZT4Config->BCAN01()->FlGesCommesse();
  bool esito = true;
  auto controlla = [&](const char* campo, const char* tabella, const QString& prefisso, const QString& suffisso) {
    const QString valore = Testo(rigo, QString::fromLatin1(campo));
    bool valido = true;
    if (valore.isEmpty()) {
      valido = AccettaVuoto;
    } else {
      valido = db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :v")
                                  .arg(QString::fromLatin1(tabella), QString::fromLatin1(campo)),
                              {{QStringLiteral("v"), valore}})
                   .toInt() > 0;
    }
    if (!valido) {
      esito = false;
      if (Messaggi) MostraMessaggio(prefisso + valore + suffisso, mtWarning, {mbOK});
    }
  };
  if (gesCommesse == 1 || gesCommesse == 3)
    controlla("IdContoCCR", "ContiCCR", QStringLiteral("Codice centro di costo/ricavo <"), QStringLiteral("> non valido"));
  if (gesCommesse == 2 || gesCommesse == 3)
    controlla("IdCommessa", "Commesse", QStringLiteral("Codice commessa <"), QStringLiteral("> non valido"));
  if (XZT4Config->BCAN01()->FlGesVociCR())
    controlla("IdVoceCR", "VociCR", QStringLiteral("Codice voce di costo/ricavo <"), QStringLiteral("> non valido"));
  return esito;
}
