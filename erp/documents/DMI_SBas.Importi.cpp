// TDMISBas: the amounts of the rows the rules build themselves.
#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/RowValues.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentRowAmounts.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

namespace {

// An empty field name gives -1 and a null key gives 0, so a caller that names no key column can be
// told from a row whose key is still unset.
int ChiaveRigo(TDataSet* ds, const QString& campo) {
  if (campo.isEmpty()) return -1;
  const TXField* f = ds->FieldByName(campo);
  return f->IsNull() ? 0 : f->AsInteger();
}

}  // namespace

// Types 2 and 4 value the ordered quantity. Type 12 does so for Contributo and Raee but not for
// Spese: a type 12 row reads QuantitaOrd as Contributo and Quantita as Spese.
QString CampoQuantitaVariante(TVarianteImportiRigo Variante, int FlTipoDocumento) {
  switch (Variante) {
    case TVarianteImportiRigo::Ritenuta: return QStringLiteral("Quantita");
    case TVarianteImportiRigo::Spese:
      return FlTipoDocumento == 2 || FlTipoDocumento == 4 ? QStringLiteral("QuantitaOrd") : QStringLiteral("Quantita");
    case TVarianteImportiRigo::Contributo:
    case TVarianteImportiRigo::Raee:
      return FlTipoDocumento == 2 || FlTipoDocumento == 4 || FlTipoDocumento == 12 ? QStringLiteral("QuantitaOrd")
                                                                                   : QStringLiteral("Quantita");
  }
  return QStringLiteral("Quantita");
}

// Gathers row and header values into one TKRigoDoc, then has CalcolaValoreRigoDoc value it once
// per mode and writes the results into the row's six amount fields. It neither puts dsRighe into
// edit mode nor posts it; that stays with the caller.
void CalcolaImportiRigoVariante(TVarianteImportiRigo Variante, TDataSet* dsTesta, TDataSet* dsRighe,
                                int FlTipoDocumento, const QString& KTestaField, const QString& KRigoField,
                                bool FlScontiTesta) {
  using V = TVarianteImportiRigo;
  TKRigoDoc r;
  r.Quantita = NumeroCampoObbligatorio(dsRighe, CampoQuantitaVariante(Variante, FlTipoDocumento));
  r.Prezzo = NumeroCampoObbligatorio(dsRighe, QStringLiteral("Prezzo"));
  if (Variante != V::Raee) {
    r.Sconto1R = NumeroCampoObbligatorio(dsRighe, QStringLiteral("Sconto1"));
    r.Sconto2R = NumeroCampoObbligatorio(dsRighe, QStringLiteral("Sconto2"));
    r.Sconto3R = NumeroCampoObbligatorio(dsRighe, QStringLiteral("Sconto3"));
    r.Sconto4R = NumeroCampoObbligatorio(dsRighe, QStringLiteral("Sconto4"));
    r.Sconto5R = NumeroCampoObbligatorio(dsRighe, QStringLiteral("Sconto5"));
  }
  // Header and payment discounts reach Spese and Contributo rows unconditionally, Ritenuta rows
  // only on request and Raee rows not at all.
  const bool scontiTesta =
      Variante == V::Spese || Variante == V::Contributo || (Variante == V::Ritenuta && FlScontiTesta);
  if (scontiTesta) {
    r.Sconto1T = NumeroCampoObbligatorio(dsTesta, QStringLiteral("Sconto1"));
    r.Sconto2T = NumeroCampoObbligatorio(dsTesta, QStringLiteral("Sconto2"));
    r.Sconto3T = NumeroCampoObbligatorio(dsTesta, QStringLiteral("Sconto3"));
    r.Sconto4T = NumeroCampoObbligatorio(dsTesta, QStringLiteral("Sconto4"));
    r.Sconto5T = NumeroCampoObbligatorio(dsTesta, QStringLiteral("Sconto5"));
    r.ScontoPag = NumeroCampoObbligatorio(dsTesta, QStringLiteral("ScontoPagamento"));
  }
  r.IdDivisa = dsTesta->FieldByName(QStringLiteral("IdDivisa"))->AsString();
  r.Cambio = NumeroCampoObbligatorio(dsTesta, QStringLiteral("Cambio"));
  r.Data = sqlrows::FieldDay(dsTesta, QStringLiteral("DataDocumento"));
  r.FlTipoDocumento = FlTipoDocumento;
  r.KTesta = ChiaveRigo(dsRighe, KTestaField);
  r.KRigo = ChiaveRigo(dsRighe, KRigoField);
  r.IdProdotto = dsRighe->FieldByName(QStringLiteral("IdProdotto"))->AsString();
  r.DecPrezzo = -1;
  r.DecValore = -1;
  r.lkDivise = DMIBase ? DMIBase->lkDivise : nullptr;

  // A contribution row with a first discount is valued on its net quantity,
  // without row discounts.
  if (Variante == V::Contributo && ConfrontaValori(6, r.Sconto1R, 0) != 0) {
    // The sign tells whether a discount is stored as a negative or a positive figure. With segno
    // 1, 10 pieces and a discount of -20 become 8; with segno -1 a discount of 20 gives the same
    // 8.
    const int segno = XZT4Config ? XZT4Config->GetBBAS01()->FlTipoSconti() : 1;
    r.Quantita = ArrotondaValore(FormatiApplicazione().GetDecimali(fnQuantita),
                                 r.Quantita + r.Quantita * segno * r.Sconto1R / 100);
    // The first discount is now inside the quantity, so leaving it here would apply it twice. The
    // other four are dropped with it.
    r.Sconto1R = r.Sconto2R = r.Sconto3R = r.Sconto4R = r.Sconto5R = 0;
  }

  bool forfait = false;
  // Ritenuta reads FlPrezzoForf whatever the document type. The other variants touch that column
  // only for types 0 to 2 and otherwise count as not forfait.
  if (Variante == V::Ritenuta)
    forfait = dsRighe->FieldByName(QStringLiteral("FlPrezzoForf"))->AsInteger() == 1;
  else if (FlTipoDocumento >= 0 && FlTipoDocumento <= 2)
    forfait = dsRighe->FieldByName(QStringLiteral("FlPrezzoForf"))->AsInteger() == 1;

  // For document types other than 1 a Ritenuta row keeps the amounts it already has.
  if (Variante == V::Ritenuta && FlTipoDocumento != 1) return;

  const XContestoValoriRigo ctx = ContestoValoriRigoDitta();
  // Holds r by reference, so the quantity and discount changes above must be finished before the
  // first call.
  auto valore = [&](int modo) {
    return CalcolaValoreRigoDoc(ctx, r, modo, forfait, QString(), false, false, false, false);
  };
  auto scrivi = [&](const char* campo, long double v) {
    dsRighe->FieldByName(QLatin1StringView(campo))->SetAsFloat(v);
  };

  // No discount was loaded for Raee, so gross, net and NN are one figure and modes 1 and 4 are
  // enough.
  if (Variante == V::Raee) {
    const long double lordo = valore(1);
    const long double conto = valore(4);
    scrivi("ImportoLordo", lordo);
    scrivi("ImportoNetto", lordo);
    scrivi("ImportoNN", lordo);
    scrivi("ControvaloreL", conto);
    scrivi("ControvaloreN", conto);
    scrivi("ControvaloreNN", conto);
    return;
  }
  // When true, the NN amounts repeat the net ones instead of being computed with modes 3 and 6.
  // Ritenuta does this when header discounts were not requested, Contributo when FlGesScT is off
  // or there is no configuration, Spese never.
  bool nnDaN = false;
  if (Variante == V::Ritenuta)
    nnDaN = !FlScontiTesta;
  else if (Variante == V::Contributo)
    nnDaN = !(XZT4Config && XZT4Config->GetSCON01()->FlGesScT());

  scrivi("ImportoLordo", valore(1));
  const long double netto = valore(2);
  scrivi("ImportoNetto", netto);
  scrivi("ImportoNN", nnDaN ? netto : valore(3));
  scrivi("ControvaloreL", valore(4));
  const long double nettoConto = valore(5);
  scrivi("ControvaloreN", nettoConto);
  scrivi("ControvaloreNN", nnDaN ? nettoConto : valore(6));
}

void TDMISBas::CalcolaImportiRigoDoc(TDataSet* dsTesta, TDataSet* dsRighe, int FlTipoDocumento,
                                     const QString& KTestaField, const QString& KRigoField, bool FlScontiTesta) {
  CalcolaImportiRigoVariante(TVarianteImportiRigo::Ritenuta, dsTesta, dsRighe, FlTipoDocumento, KTestaField, KRigoField,
                             FlScontiTesta);
}
