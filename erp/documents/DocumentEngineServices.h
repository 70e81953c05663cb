#pragma once
// Document rules the generation engine calls on a document being built:
// packages, weights and volume of a row, the labour total and the
// contribution of a head, the accounts of a row and the check of its
// analytic data. Rows and heads are the caller's datasets standing on the
// record; nothing here posts.

#include <QString>

#include "erp/documents/DMI_SBas.h"

class TDataSet;

// The document rules module's rules (DMISBas, raising when it does not
// exist) for the generation engine's calls.
void CalcolaPesiVolumeRigoDoc(TDataSet* TRighe, TDataSet* dsArticoli, int TipoCalcolo, int TipoDocumento,
                              bool ArticoliProvv);
// The rows are read from the document's rows table, on the connection of
// `righe` (the engine's, inside the document's transaction).
void CalcolaManodoperaTestaDoc(TDataSet* TTesta, TDataSet* righe, int TipoOp, int TipoDocumento, int DecPrezzo,
                               int DecValore, bool Temp, bool Messaggio);
void AggiornaValoreContributo(TDataSet* ADsTesta, TDataSet* ADsRighe);

// The decimals of a currency from a dataset over Divise (opened when
// closed); false, with both 0, when it is not there.
bool LeggiDecimaliDivisaDataset(TDataSet* lkDivise, const QString& IdDivisa, int& DecValore, int& DecPrezzo);

bool ImpostaContiRigoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe);
