#pragma once
// Document rules the generation engine calls on a document being built:
// packages, weights and volume of a row, the labour total and the
// contribution of a head, the accounts of a row and the check of its
// analytic data. Rows and heads are the caller's datasets standing on the
// record; nothing here posts.

#include <QString>

class TDataSet;

// Fills NumeroImballi, PesoNetto, PesoLordo, Volume and UmVolume of the row
// (in edit) from the article located in dsArticoli: the row's quantity in
// the article's primary unit (times FattConvProd), the package quantity of
// the row (else of the article), the package weight of IdImballo (Imballi).
// TipoCalcolo -1 computes all of them. Nothing happens when the article is
// not found.
void CalcolaPesiVolumeRigoDoc(TDataSet* TRighe, TDataSet* dsArticoli, int TipoCalcolo, int TipoDocumento,
                              bool ArticoliProvv);

// TotaleManodopera of the head (in edit): the labour share (PercManodopera)
// of the net amount (ImportoNN) of each row of `righe`, at DecValore decimals.
void CalcolaManodoperaTestaDoc(TDataSet* TTesta, TDataSet* righe, int TipoOp, int TipoDocumento, int DecPrezzo,
                               int DecValore, bool Temp, bool Messaggio);

// Puts the head in edit and clears ValoreContributo; a customer that applies
// the contribution (FlApplicaContributo 1) gets the sum of the rows'
// ValoreContributo at the value decimals of the head's currency.
void AggiornaValoreContributo(TDataSet* ADsTesta, TDataSet* ADsRighe);

// The decimals of a currency from a dataset over Divise (opened when
// closed); false, with both 0, when it is not there.
bool LeggiDecimaliDivisaDataset(TDataSet* lkDivise, const QString& IdDivisa, int& DecValore, int& DecPrezzo);

// The empty accounts of the row in edit (IdConto, IdContoCCR, IdVoceCR,
// IdCommessa) from the company's account rules; false after a message.
bool ImpostaContiRigoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe);

// When the row's account is analytic, its cost/revenue centre, job and item
// must exist as BCAN 01 asks (an empty one only with AccettaVuoto); each
// refusal is shown when Messaggi. False when one is refused.
bool ControllaAnaliticaRigoDoc(TDataSet* rigo, bool AccettaVuoto, bool Messaggi);
