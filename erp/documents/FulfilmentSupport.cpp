/*
 * Works out how far rows and headers have been fulfilled and writes the result back. For a row,
 * MuoviQuantita gives the quantities, StatoDaResiduo the state and ValoreEvaso the amounts; the
 * row is posted and its linked CONAI and RAEE rows follow. Rows fulfilled by amount go through
 * ScriviEvasoAValore. The header comes after its rows, because its state is counted from theirs. A
 * row is 0 when open, 1 when partly fulfilled, 2 when closed and 3 when cancelled.
 */
#include "erp/documents/FulfilmentSupport.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SCon.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

namespace evasione {

// AggiornaStatoTestaDaRighe binds these values by name to the statements its callers pass, so the
// keys must match the parameter names in that SQL.
QVariantMap TipiRigoEsclusi() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile"));
  TXZT4Config& cfg = *XZT4Config;
  return {{QStringLiteral("TipoRigoRAE"), cfg.GetBBAS08()->TipoRigoRAE()},
          {QStringLiteral("TipoRigoCONAI"), cfg.GetSCON01()->TipoRigoConai()},
          {QStringLiteral("TipoRigoCONAI_SA"), cfg.GetSCON01()->TipoRigoConaiSA()}};
}

// Closes the dataset first, so that the filter is in place when it opens. The dataset is borrowed
// and must outlive this object.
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

// Leaves the dataset closed and unfiltered, whatever its state was before. Errors are swallowed
// because an exception leaving a destructor ends the program.
FiltroDettagli::~FiltroDettagli() {
  try {
    ds_->Close();
    ds_->SetFilter(QString());
    ds_->SetFiltered(false);
  } catch (...) {
    // Nothing more to undo: the dataset is closed.
  }
}

// A negative answer from either module raises. Nothing is rolled back here: if the RAEE update
// fails, the CONAI one has already run, and undoing it is up to the caller.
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

// The residual is tested first, so a row with nothing left is 2 even when evasa is 0, as when it
// was settled without delivery. Residual 6 with evasa 4 gives 1; residual 10 with evasa 0 gives 0.
int StatoDaResiduo(long double residuo, long double evasa) {
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  if (ConfrontaValori(decQ, residuo, 0) <= 0) return 2;
  return ConfrontaValori(decQ, evasa, 0) <= 0 ? 0 : 1;
}

long double ValoreEvaso(int stato, long double valore, long double evasa, long double saldata, long double quantita,
                        int decimali) {
  // A closed row takes its full value, so rounded shares leave no remainder. For value 100,
  // quantity 3 and 2 decimals, evasa 1 gives 33.33 and state 2 gives exactly 100.
  if (stato == 2) return valore;
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  // Avoids a division by zero on a row without quantity.
  if (ConfrontaValori(decQ, quantita, 0) == 0) return 0;
  return ArrotondaValore(decimali, valore * (evasa + saldata) / quantita);
}

// The row must already be in edit or insert, and posting is left to the caller. The net-net
// amounts are returned so that SeguiRigoEvaso can pass the same figures to the linked rows.
Evaso ScriviEvaso(TDataSet* riga, int stato, long double evasa, long double saldata, long double quantita, bool lordi) {
  const TKFormati& f = FormatiApplicazione();
  const int decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
  const Evaso evaso{
      ValoreEvaso(stato, NumeroCampoObbligatorio(riga, "ImportoNN"), evasa, saldata, quantita, decV),
      ValoreEvaso(stato, NumeroCampoObbligatorio(riga, "ControValoreNN"), evasa, saldata, quantita, decL)};
  Scrivi(riga, "ImportoSpedito", evaso.importo);
  Scrivi(riga, "ControvSpedito", evaso.controvalore);
  if (lordi) {
    Scrivi(riga, "ImportoSpeditoL",
           ValoreEvaso(stato, NumeroCampoObbligatorio(riga, "ImportoLordo"), evasa, saldata, quantita, decV));
    Scrivi(riga, "ControvSpeditoL",
           ValoreEvaso(stato, NumeroCampoObbligatorio(riga, "ControValoreL"), evasa, saldata, quantita, decL));
  }
  return evaso;
}

// State 0 sends zero quantity and amounts, state 1 the fulfilled quantity, and state 2 the row's
// whole quantity, even if part of it was settled and not delivered. The settled quantity goes
// along in each case.
void SeguiRigoEvaso(int TipoDoc, int KRigo, int stato, long double evasa, long double saldata, long double quantita,
                    const Evaso& evaso) {
  if (stato == 0)
    AggiornaRigheCollegate(TipoDoc, KRigo, stato, 0, 0, 0, saldata);
  else
    AggiornaRigheCollegate(TipoDoc, KRigo, stato, stato == 1 ? evasa : quantita, evaso.importo, evaso.controvalore,
                           saldata);
}

void ScriviEvasoAValore(TDataSet* riga, long double residuo, long double saldata, long double importo,
                        long double lordo) {
  const TKFormati& f = FormatiApplicazione();
  const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
  int s = 2;
  // With a residual left, the gross amount and not the quantity decides between 1 and 0, since
  // this row is fulfilled by value.
  if (ConfrontaValori(decQ, residuo, 0) > 0) s = ConfrontaValori(decV, lordo, 0) > 0 ? 1 : 0;
  const long double nn = NumeroCampoObbligatorio(riga, "ImportoNN"), l = NumeroCampoObbligatorio(riga, "ImportoLordo");
  long double cv = 0, cvL = 0;
  // The countervalue follows the share of the amount: net-net 200 with countervalue 180 and
  // importo 50 gives 45. A row amount of 0 or less skips the division and leaves 0.
  if (ConfrontaValori(decV, nn, 0) > 0)
    cv = ArrotondaValore(decL, NumeroCampoObbligatorio(riga, "ControValoreNN") * importo / nn);
  if (ConfrontaValori(decV, l, 0) > 0)
    cvL = ArrotondaValore(decL, NumeroCampoObbligatorio(riga, "ControValoreL") * lordo / l);
  Scrivi(riga, "ImportoSpedito", importo);
  Scrivi(riga, "ImportoSpeditoL", lordo);
  Scrivi(riga, "QuantitaSal", saldata);
  Scrivi(riga, "ControvSpedito", cv);
  Scrivi(riga, "ControvSpeditoL", cvL);
  riga->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(s);
  riga->Post();
}

// The state is needed first because the amounts depend on it. The linked rows are updated after
// Post, and the key is then read from riga, which must still stand on the same record.
void ScriviEvasoAQuantita(int TipoDoc, TDataSet* riga, const char* chiave, long double residuo, long double evasa,
                          long double saldata, long double quantita, bool lordi) {
  const int s = StatoDaResiduo(residuo, evasa);
  Scrivi(riga, "QuantitaSpe", evasa);
  Scrivi(riga, "QuantitaSal", saldata);
  const Evaso evaso = ScriviEvaso(riga, s, evasa, saldata, quantita, lordi);
  riga->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(s);
  riga->Post();
  SeguiRigoEvaso(TipoDoc, InteroCampo(riga, chiave), s, evasa, saldata, quantita, evaso);
}

void AggiornaStatoTestaDaRighe(TXDatabase& db, TDataSet* testa, int chiave, const QString& sqlStati,
                               const QString& sqlNoEsp, bool FlDocOrigine) {
  QVariantMap p = TipiRigoEsclusi();
  p.insert(QStringLiteral("KOrdine"), chiave);
  // The states are read by SQL, so changed rows must be posted and visible on this connection
  // beforehand. Passing true makes a mix of open and cancelled rows count as partly fulfilled.
  const int stato = StatoTesta(ContaStati(sqlrows::AllRows(db, sqlStati, p)), true);
  if (stato == InteroCampo(testa, "FlStato")) return;
  // With FlDocOrigine set, the caller must already have the header in edit and posts it itself.
  if (!FlDocOrigine) Modifica(testa);
  testa->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(stato);
  if (!FlDocOrigine) testa->Post();
  // Only a closed header passes 2 on; states 0, 1 and 3 all pass 0. An unchanged header returns
  // earlier, so this statement does not run for it.
  p.insert(QStringLiteral("NewStato"), stato == 2 ? 2 : 0);
  db.ExecSQL(sqlNoEsp, p);
}

// True means the row was of class 2 and has been posted, so no quantities remain to be handled; on
// false the row is untouched. TipoOp 3 reopens the row even when FlSaldoRigo is 1.
bool ChiudiRigoDescrittivo(int TipoDoc, TDataSet* riga, TDataSet* DsDocR, int TipoOp) {
  const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(TipoDoc, QString(), InteroCampo(riga, "TipoRigo"));
  if (!tipo || tipo->FlClasseRigo != 2) return false;
  riga->FieldByName(QStringLiteral("FlStato"))
      ->SetAsInteger(TipoOp != 3 && InteroCampo(DsDocR, "FlSaldoRigo") == 1 ? 2 : 0);
  riga->Post();
  return true;
}

// Both totals are changed in place. TipoOp 2 adds, so evasa 4 and quantita 3 give 7; TipoOp 3 with
// QtaOld 3 brings it back to 4. Other values of TipoOp leave them as they are.
void MuoviQuantita(int TipoOp, TDataSet* DsDocR, long double quantita, long double QtaOld, long double QtaSaldoOld,
                   long double& evasa, long double& saldata) {
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  if (TipoOp == 2) {
    evasa = ArrotondaValore(decQ, evasa + quantita);
    saldata = ArrotondaValore(decQ, saldata + NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo"));
  } else if (TipoOp == 3) {
    evasa = ArrotondaValore(decQ, evasa - QtaOld);
    saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
  }
}

// Rounding the sum at each step keeps small errors from building up over many additions. The
// dataset must be in edit or insert.
void Somma(TDataSet* ds, const char* campo, long double v, int decimali) {
  Scrivi(ds, campo, ArrotondaValore(decimali, NumeroCampoObbligatorio(ds, campo) + v));
}

bool AggiornaDettagliEvasi(TDataSet* dettagli, TDataSet* DsTDet, int KTesta, int KRigo, TDataSet* DsOrdR,
                           const char* chiave, int riferimento, int TipoDettaglio,
                           const std::function<void(int decQ)>& passo,
                           const std::function<void(const QString&)>& canale) {
  auto annulla = [&](const QString& testo) {
    // Errors from Cancel are ignored so that they cannot keep the original message from reaching
    // canale.
    IgnoraErrori([&] { dettagli->Cancel(); });
    if (canale) canale(testo);
  };
  return EsitoRegola(annulla, [&] {
    dettagli->Cancel();
    dettagli->Close();
    // Lives until the lambda ends, so the filter is lifted on the early return and on an exception
    // too.
    const FiltroDettagli filtro(DsTDet, KTesta, KRigo);
    const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
    for (DsTDet->First(); !DsTDet->Eof(); DsTDet->Next()) {
      // A missing order row ends the whole run with false, while a detail that is missing or of
      // another type is only skipped. When passo runs, all three datasets therefore stand on
      // matching records.
      if (!DsOrdR->Locate(QLatin1String(chiave), riferimento)) return false;
      if (!dettagli->Locate(QStringLiteral("KDettQta"), InteroCampo(DsTDet, "KDettDocEva")) ||
          InteroCampo(dettagli, "FlTipoDocumento") != TipoDettaglio)
        continue;
      passo(decQ);
    }
    return true;
  });
}

std::array<int, 4> ContaStati(const QList<sqlrows::SqlRow>& righe) {
  std::array<int, 4> c{};
  for (const sqlrows::SqlRow& r : righe) {
    const int s = r.Int(QStringLiteral("FlStato"));
    // The range check also protects the array index; a row with a state outside 0 to 3 is not
    // counted.
    if (s >= 0 && s <= 3) ++c[size_t(s)];
  }
  return c;
}

// The order of the tests matters, as each relies on the ones before. No rows give 0, only
// cancelled rows 3, and closed rows with or without cancelled ones 2. Two open rows and one
// cancelled give 1 with annullateParziali and 0 without it.
int StatoTesta(const std::array<int, 4>& c, bool annullateParziali) {
  if (c[0] + c[1] + c[2] + c[3] == 0) return 0;
  if (c[0] + c[1] + c[2] == 0) return 3;
  if (c[0] + c[1] == 0) return 2;
  if (c[1] + c[2] + (annullateParziali ? c[3] : 0) == 0) return 0;
  return 1;
}

// Failure shows in two ways: false when the totals cannot be updated, which skips the later steps,
// and an exception with the caller's text when the stock commitment fails or its module is absent.
// The protocol step is left out for FlDocOrigine or without DMIBase.
bool AggiornaDopoStatoTestaOrdine(int TipoDoc, int KTesta, TDataSet* testa, bool FlDocOrigine,
                                  const QString& erroreImpegno) {
  if (!DMISBas) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
  if (!DMISBas->AggiornaTotDocDaEvadere(TipoDoc, testa)) return false;
  if (!FlDocOrigine && DMIBase) DMIBase->VMProtoRegDettMulti(TipoDoc, 1, testa);
  if (!DMIBMag || !DMIBMag->AggiornaMovImpegno(TipoDoc, KTesta, -1)) throw XException(erroreImpegno);
  return true;
}

void Scrivi(TDataSet* ds, const char* campo, long double v) { ds->FieldByName(QLatin1String(campo))->SetAsFloat(v); }
// Leaves a record already in edit or insert alone, so it can be called again without disturbing
// pending values.
void Modifica(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}

}  // namespace evasione
