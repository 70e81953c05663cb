#pragma once
// What the delivery-note, order and offer state updates share: the fee and
// contribution row types bound into their statements, the caller's details
// dataset filtered for one fulfilling row, and the fulfilment of a product
// row passed on to its packaging-contribution and WEEE fee rows.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <array>
#include <functional>

#include "erp/base/SqlRowReader.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"

class TDataSet;
class TXDatabase;

namespace evasione {

// "TipoRigoRAE", "TipoRigoCONAI", "TipoRigoCONAI_SA" of BBAS 08 and SCON 01.
QVariantMap TipiRigoEsclusi();

// The details of one fulfilling row (integer keys), opened; closed,
// unfiltered and without filter text again on every path.
class FiltroDettagli {
 public:
  FiltroDettagli(TDataSet* ds, int KTesta, int KRigo);
  ~FiltroDettagli();
  FiltroDettagli(const FiltroDettagli&) = delete;
  FiltroDettagli& operator=(const FiltroDettagli&) = delete;

 private:
  TDataSet* ds_;
};

// CONAIAggiornaRighe of DMISCon and RAEAggiornaRigheTasse of DMISBas for
// product row KRigo of document type TipoDoc; raises with the fulfilment
// updates' texts when one of them fails (or its module is missing).
void AggiornaRigheCollegate(int TipoDoc, int KRigo, int Stato, long double QtaSpe, long double ImpSpe,
                            long double CValSpe, long double QtaSal);

// The state of a fulfilled row from its residual (at the quantity
// decimals): 2 when nothing is left, else 1 when something was fulfilled,
// else 0.
int StatoDaResiduo(long double residuo, long double evasa);
// The part of a row's value fulfilled: the whole in state 2, else value x
// (evasa + saldata) / quantita at `decimali` (0 for a row of no quantity).
long double ValoreEvaso(int stato, long double valore, long double evasa, long double saldata, long double quantita,
                        int decimali);

// The fulfilled values of an order or offer row in state `stato` (shipped
// `evasa`, settled `saldata` of `quantita`): ImportoSpedito and
// ControvSpedito, and with `lordi` ImportoSpeditoL and ControvSpeditoL too.
// Answers the net amount and countervalue the linked rows follow.
struct Evaso {
  long double importo = 0, controvalore = 0;
};
Evaso ScriviEvaso(TDataSet* riga, int stato, long double evasa, long double saldata, long double quantita, bool lordi);
// The linked rows of a fulfilled row `KRigo` of document type TipoDoc follow
// it (AggiornaRigheCollegate): nothing shipped in state 0, the whole
// quantity in state 2.
void SeguiRigoEvaso(int TipoDoc, int KRigo, int stato, long double evasa, long double saldata, long double quantita,
                    const Evaso& evaso);

// A descriptive row (class 2) of document type TipoDoc follows the row that
// fulfils it (DsDocR): fulfilled (2) when that row closes it and the change
// TipoOp is not a removal (3), else open (0); posted. False, nothing done,
// for a row of any other class.
bool ChiudiRigoDescrittivo(int TipoDoc, TDataSet* riga, TDataSet* DsDocR, int TipoOp);

// The fulfilled and settled quantities of a row after the change TipoOp of
// the row fulfilling it (DsDocR), at the quantity decimals: an insertion (2)
// adds `quantita` and the row's QuantitaSaldo, a removal (3) takes back the
// old ones; any other change leaves them.
void MuoviQuantita(int TipoOp, TDataSet* DsDocR, long double quantita, long double QtaOld, long double QtaSaldoOld,
                   long double& evasa, long double& saldata);

// Adds `v` to the amount field `campo` at `decimali`.
void Somma(TDataSet* ds, const char* campo, long double v, int decimali);

// The detail quantities (`dettagli`, of kind TipoDettaglio) a fulfilling row
// moves: for each of its details (DsTDet, filtered on KTesta/KRigo for the
// loop) the detail it fulfils (KDettDocEva) is found and handed to `passo`
// with the quantity decimals. False when the fulfilled row `riferimento` is
// not found by `chiave` in DsOrdR, or when a step fails: the edit is cancelled
// and the failure's text goes to `canale` (none: dropped, the answer says it).
bool AggiornaDettagliEvasi(TDataSet* dettagli, TDataSet* DsTDet, int KTesta, int KRigo, TDataSet* DsOrdR,
                           const char* chiave, int riferimento, int TipoDettaglio,
                           const std::function<void(int decQ)>& passo,
                           const std::function<void(const QString&)>& canale = {});

// An order row fulfilled by value: its shipped amounts (net `importo`, gross
// `lordo`), their countervalues in proportion to the row's, its settled
// quantity and the state (2 when nothing is left by quantity, `residuo`,
// else 1 when something was shipped by value, else 0); posted.
void ScriviEvasoAValore(TDataSet* riga, long double residuo, long double saldata, long double importo,
                        long double lordo);

// An order or offer row fulfilled by quantity (shipped `evasa`, settled
// `saldata` of `quantita`, `residuo` left): both quantities, the state
// (StatoDaResiduo) and the fulfilled values (ScriviEvaso, gross too with
// `lordi`) written, the row posted, then its linked rows follow
// (SeguiRigoEvaso, the row's key read by `chiave`).
void ScriviEvasoAQuantita(int TipoDoc, TDataSet* riga, const char* chiave, long double residuo, long double evasa,
                          long double saldata, long double quantita, bool lordi);

// An order head's state from its rows' (`sqlStati`, the excluded row types
// and :KOrdine bound), written when it changed (the head put in edit and
// posted unless it is the document's own), and then the rows of types
// carried into no document follow it (`sqlNoEsp`, :NewStato 2 or 0).
void AggiornaStatoTestaDaRighe(TXDatabase& db, TDataSet* testa, int chiave, const QString& sqlStati,
                               const QString& sqlNoEsp, bool FlDocOrigine);

// How many of the rows (column FlStato) stand in each state 0 to 3.
std::array<int, 4> ContaStati(const QList<sqlrows::SqlRow>& righe);
// A head's state from its rows' (ContaStati): 0 without rows, 3 when all are
// cancelled, 2 when all are fulfilled or cancelled, 0 when none is fulfilled
// in part or whole (nor, with `annullateParziali`, as for an order, cancelled),
// else 1.
int StatoTesta(const std::array<int, 4>& c, bool annullateParziali);

// What follows an order head's new state (document type 2 or 12, key
// `KTesta`): the totals left to fulfil (false when their engine refused: it
// has shown why and the caller rolls the order back), the protocol's details
// when the head is not the document's own, and the commitment movements
// (raising `erroreImpegno` when they fail).
bool AggiornaDopoStatoTestaOrdine(int TipoDoc, int KTesta, TDataSet* testa, bool FlDocOrigine,
                                  const QString& erroreImpegno);

// A field the dataset must have written as amount; the dataset put in edit
// unless it already is.
void Scrivi(TDataSet* ds, const char* campo, long double v);
void Modifica(TDataSet* ds);

}  // namespace evasione
