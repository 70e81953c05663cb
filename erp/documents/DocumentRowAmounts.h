#pragma once
// The six amounts of a row the document rules build themselves (withholding,
// expense, packaging-contribution and WEEE fee rows), from the row and its
// header through the shared row-value routine. The variants differ in the
// quantity field, the discounts loaded, the flat-price flag and how the
// net-net amounts are obtained.

#include <QString>

class TDataSet;

enum class TVarianteImportiRigo {
  Ritenuta,    // withholding rows of customer invoices
  Spese,       // automatic expense rows
  Contributo,  // packaging-contribution rows
  Raee         // WEEE fee rows: gross amounts only
};

// Writes ImportoLordo, ImportoNetto, ImportoNN, ControvaloreL, ControvaloreN
// and ControvaloreNN of the current row (in edit or insert). KTestaField and
// KRigoField name the row's key fields (empty: -1). FlScontiTesta only
// matters to the withholding variant.
void CalcolaImportiRigoVariante(TVarianteImportiRigo Variante, TDataSet* dsTesta, TDataSet* dsRighe,
                                int FlTipoDocumento, const QString& KTestaField, const QString& KRigoField,
                                bool FlScontiTesta);

// The quantity field of a row of the document type for the variant.
QString CampoQuantitaVariante(TVarianteImportiRigo Variante, int FlTipoDocumento);
