// Minimum quantities of order and offer rows, and the rows of a document
// whose variable component is still to check.
#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>

#include <map>

using basehelpers::DecimaliQuantita;

namespace {

// Checks the quantity of order and offer rows against the product's minimum, and points out a work
// row still flagged for checking. Each quantity check first asks EseguiControlliQuantitaMinima
// whether one is due at all, then brings the quantity to the product's primary unit and compares
// it there. A shortfall raises when the causal makes the check binding, otherwise it returns false
// with ErrMsg filled. The base module's look-ups are shared and stay on the record last located,
// so a product found there holds only until the next Locate.
const QString kConversioneImpossibile =
    QStringLiteral("Impossibile convertire quantità, il controllo con il minimo ordinabile non sarà effettuato");

QString TestoQuantita(long double q) { return FormatiApplicazione().FormattaDisplay(fnQuantita, q); }

// Covers the four document types that EseguiControlliQuantitaMinima lets through. Null, for
// another type or without the base module, is taken by that caller as no check due.
TDataSet* LookupCausali(int tipo) {
  if (!DMIBase) return nullptr;
  TDataSet* lk = nullptr;
  switch (tipo) {
    case 2: lk = DMIBase->lkCausOrdCli; break;
    case 4: lk = DMIBase->lkCausOffCli; break;
    case 12: lk = DMIBase->lkCausOrdFor; break;
    case 14: lk = DMIBase->lkCausOffFor; break;
    default: return nullptr;
  }
  if (lk && !lk->Active()) lk->Open();
  return lk;
}

// The product located in the base module's look-up, null when unknown.
TDataSet* ProdottoInLookup(const QString& IdProdotto) {
  if (!DMIBase || !DMIBase->lkArticoli) return nullptr;
  TDataSet* lk = DMIBase->lkArticoli;
  if (!lk->Active()) lk->Open();
  // Returns the look-up itself, not a copy: its fields belong to another product as soon as
  // someone moves it.
  return lk->Locate(QStringLiteral("IdProdotto"), IdProdotto) ? lk : nullptr;
}

// The work table of the document views, its header key and the key the
// rows dataset is positioned by.
struct TabellaLavoro {
  const char* tabella;
  // Null for the movement tables, whose rows are keyed by Esercizio and Protocollo;
  // SegnalaRigheCmpVariabili chooses its columns by this.
  const char* chiaveTesta;
};
// The map is built once and lives until the program ends, so the pointer to an entry stays good
// after the call.
const TabellaLavoro* TabellaDelTipo(int tipo) {
  static const std::map<int, TabellaLavoro> tabelle = {
      {0, {"t_RigheBolleCli", "KBolleCliT"}},     {1, {"t_RigheFattCli", "KFattCliT"}},
      {2, {"t_RigheOrdCli", "KOrdiniCliT"}},      {4, {"t_RigheOffCli", "KOfferteCliT"}},
      {10, {"t_RigheBolleFor", "KBolleForT"}},    {11, {"t_RigheFattFor", "KFattForT"}},
      {12, {"t_RigheOrdFor", "KOrdiniForT"}},     {14, {"t_RigheOffFor", "KOfferteForT"}},
      {21, {"t_CLVFattureRighe", "KFattureTT"}},  {99, {"t_MovMag", nullptr}},
      {101, {"t_PAParcelleRighe", "KParcellaT"}}, {199, {"t_CLVMovMag", nullptr}},
  };
  const auto it = tabelle.find(tipo);
  return it == tabelle.end() ? nullptr : &it->second;
}

}  // namespace

void TParamCtrlMinimoAcq::Inizializza() { *this = TParamCtrlMinimoAcq(); }

// Tells whether a minimum check is due and, in ATipoControllo, how strict it is. Unit, quantity
// and factor take no part in the decision. The early exits leave ATipoControllo untouched, so a
// caller has to set it first, as both callers here do.
bool TDMIBbas::EseguiControlliQuantitaMinima(int AFlTipoDocumento, const QString& AIdCausale,
                                             const QString& AIdProdotto, const QString& AIdUmDoc, int ATipoRigo,
                                             long double AQuantita, long double AFattConvProd, bool FlControllaTipoRigo,
                                             TXTipoControlloQuantita& ATipoControllo) {
  (void)AIdUmDoc;
  (void)AQuantita;
  (void)AFattConvProd;
  if (AFlTipoDocumento != 2 && AFlTipoDocumento != 4 && AFlTipoDocumento != 12 && AFlTipoDocumento != 14) return false;
  if (AIdProdotto.isEmpty() || AIdCausale.isEmpty()) return false;
  if (FlControllaTipoRigo) {
    if (ATipoRigo == 0) return false;
    TXZT4Config& cfg = ConfigStore();
    // These row types are left out by their configured number, whatever their definition in
    // TrovaTipoRigoDoc would say about quantity and product.
    if (ATipoRigo == cfg.SCON01()->TipoRigoConai() || ATipoRigo == cfg.SCON01()->TipoRigoConaiSA() ||
        ATipoRigo == cfg.BBAS08()->TipoRigoRAE())
      return false;
    if (AFlTipoDocumento == 4 &&
        (ATipoRigo == cfg.SOFC01()->TipoRigoProdPN() || ATipoRigo == cfg.SOFC01()->TipoRigoProdPO()))
      return false;
    if (AFlTipoDocumento == 14 &&
        (ATipoRigo == cfg.SOFF01()->TipoRigoProdPN() || ATipoRigo == cfg.SOFF01()->TipoRigoProdPO()))
      return false;
    const TTipoRigoDoc* tr = TrovaTipoRigoDoc(AFlTipoDocumento, QString(), ATipoRigo);
    // An unknown row type, or one that handles no quantity or no product, has nothing to compare
    // with a minimum.
    if (!tr || !tr->FlTrattaQta || !tr->FlProdotto || tr->FlClasseRigo == 2 || tr->FlVociRecSpesa) return false;
  }
  ATipoControllo = cqNessuno;
  TDataSet* causali = LookupCausali(AFlTipoDocumento);
  if (!causali || !causali->Locate(QStringLiteral("IdCausale"), AIdCausale)) return false;
  const bool cliente = AFlTipoDocumento == 2 || AFlTipoDocumento == 4;
  // Types 2 and 4 read FlMinOrdine, 12 and 14 read FlMinAcquisto. A value of 1 gives
  // cqNonVincolante and 2 gives cqVincolante; anything else, a missing field included, means no
  // check.
  const TXField* f = causali->FindField(cliente ? QStringLiteral("FlMinOrdine") : QStringLiteral("FlMinAcquisto"));
  const int valore = f ? f->AsInteger() : 0;
  ATipoControllo = valore == 1 ? cqNonVincolante : valore == 2 ? cqVincolante : cqNessuno;
  return ATipoControllo != cqNessuno;
}

// The row quantity in the product's primary unit; false when it cannot be
// converted. The conversion is the stock rules' when they installed it.
bool TDMIBbas::QuantitaInUmPrimaria(TDataSet* prodotto, const QString& IdProdotto, const QString& IdUmDoc,
                                    long double FattConvProd, long double& Quantita) {
  const QString um1 = prodotto->FieldByName(QStringLiteral("IdUm1"))->AsString();
  // Case is ignored, so "kg" and "KG" are the same unit and the factor is not even looked at.
  if (IdUmDoc.compare(um1, Qt::CaseInsensitive) == 0) return true;
  // An installed hook decides both the converted quantity and the success; the factor rule below
  // serves only when there is none.
  if (DMIBbasHooks().ConvQuantitaProdotto)
    return DMIBbasHooks().ConvQuantitaProdotto(IdProdotto, IdUmDoc, FattConvProd, Quantita, false);
  // A factor of 1 leaves the quantity as it is, without rounding, while 0 counts as no usable
  // factor and fails. Otherwise the factor multiplies: 10 with 2.5 becomes 25.
  if (ConfrontaValori(6, FattConvProd, 1) == 0) return true;
  if (ConfrontaValori(6, FattConvProd, 0) == 0) return false;
  Quantita = ArrotondaValore(DecimaliQuantita(), Quantita * FattConvProd);
  return true;
}

// True means that the quantity is enough or that no check is due. False can also come from an
// unknown product or a failed conversion, and those two leave ErrMsg as it was, so a caller cannot
// count on a text with each false.
bool TDMIBbas::ControllaMinQuantita(int FlTipoDocumento, const QString& IdCausale, const QString& IdProdotto,
                                    const QString& IdUmDoc, int TipoRigo, long double Quantita,
                                    long double FattConvProd, bool FlControllaTipoRigo, QString& ErrMsg) {
  TXTipoControlloQuantita tipo = cqNessuno;
  if (!EseguiControlliQuantitaMinima(FlTipoDocumento, IdCausale, IdProdotto, IdUmDoc, TipoRigo, Quantita, FattConvProd,
                                     FlControllaTipoRigo, tipo))
    return true;
  TDataSet* prodotto = ProdottoInLookup(IdProdotto);
  if (!prodotto) return false;
  long double quantita = Quantita;
  if (!QuantitaInUmPrimaria(prodotto, IdProdotto, IdUmDoc, FattConvProd, quantita)) {
    MostraMessaggio(kConversioneImpossibile, mtInformation, {mbOK});
    return false;
  }
  const long double minimo = prodotto->FieldByName(QStringLiteral("QtaMinOrdine"))->AsFloat();
  // Compares at the decimals used for quantities, so a finer difference is no shortfall, and a
  // quantity equal to the minimum passes.
  if (ConfrontaValori(DecimaliQuantita(), quantita, minimo) >= 0) return true;
  // Both figures are in the primary unit and can differ from what the row shows: 10 with factor
  // 2.5 against a minimum of 30 is reported as 25 and 30.
  ErrMsg = QStringLiteral("La quantità del rigo <%1> è inferiore al minimo ordinabile del prodotto %2 <%3>")
               .arg(TestoQuantita(quantita), IdProdotto, TestoQuantita(minimo));
  if (tipo == cqVincolante) throw XException(ErrMsg);
  return false;
}

// Same path as ControllaMinQuantita, but the minimum can come from the supplier, and a quantity
// that cannot be converted raises even when the check is not binding.
bool TDMIBbas::ControllaMinQuantitaAcquistabile(const TParamCtrlMinimoAcq& ARecord, bool FlControllaTipoRigo,
                                                QString& ErrMsg) {
  TXTipoControlloQuantita tipo = cqNessuno;
  if (!EseguiControlliQuantitaMinima(ARecord.FlTipoDocumento, ARecord.IdCausale, ARecord.IdProdotto, ARecord.IdUmDoc,
                                     ARecord.TipoRigo, ARecord.Quantita, ARecord.FattConvProd, FlControllaTipoRigo,
                                     tipo))
    return true;
  TDataSet* prodotto = ProdottoInLookup(ARecord.IdProdotto);
  if (!prodotto) return false;
  long double quantita = ARecord.Quantita;
  if (!QuantitaInUmPrimaria(prodotto, ARecord.IdProdotto, ARecord.IdUmDoc, ARecord.FattConvProd, quantita))
    throw XException(kConversioneImpossibile);
  long double minimo = prodotto->FieldByName(QStringLiteral("QtaMinAcquistabile"))->AsFloat();
  // A supplier's minimum replaces the product's even when it is lower: with 50 on the product and
  // 20 for the supplier, 20 applies. Rows holding 0 are not selected, so the product's own figure
  // then stays in force.
  QSqlQuery q = Database().ExecSQL(
      QStringLiteral("SELECT IdProdotto, IdFornitore, QtaMinAcquistabile\n"
                     "FROM FornitoriPrefArt\n"
                     "WHERE IdProdotto = :IdProdotto \n"
                     "  AND IdFornitore = :IdFornitore\n"
                     "  AND IdCategoria = ''\n"
                     "  AND QtaMinAcquistabile <> 0"),
      {{QStringLiteral("IdProdotto"), ARecord.IdProdotto}, {QStringLiteral("IdFornitore"), ARecord.IdFornitore}});
  if (q.next()) minimo = sqlrows::AmountOf(q.value(2));
  if (ConfrontaValori(DecimaliQuantita(), quantita, minimo) >= 0) return true;
  ErrMsg = QStringLiteral("La quantità del rigo <%1> è inferiore al minimo acquistabile del prodotto %2 <%3>")
               .arg(TestoQuantita(quantita), ARecord.IdProdotto, TestoQuantita(minimo));
  if (tipo == cqVincolante) throw XException(ErrMsg);
  return false;
}

// Stops at the first row that fails, so ErrMsg speaks of that row alone. The scan moves the
// dataset and does not restore its position; a binding shortfall raises out of the loop with the
// cursor still on the failing row.
bool TDMIBbas::ControllaQuantitaRighe(int AFlTipoDocumento, const QString& AIdFornitore, const QString& AIdCausale,
                                      TDataSet* ADatasetRighe, bool FlControllaTipoRigo, QString& ErrMsg) {
  if (!ADatasetRighe) return true;
  bool esito = true;
  ADatasetRighe->First();
  while (esito && !ADatasetRighe->Eof()) {
    TParamCtrlMinimoAcq r;
    r.Inizializza();
    r.FlTipoDocumento = AFlTipoDocumento;
    r.IdCausale = AIdCausale;
    r.IdProdotto = ADatasetRighe->FieldByName(QStringLiteral("IdProdotto"))->AsString();
    r.IdUmDoc = ADatasetRighe->FieldByName(QStringLiteral("IdUm"))->AsString();
    r.TipoRigo = ADatasetRighe->FieldByName(QStringLiteral("TipoRigo"))->AsInteger();
    r.Quantita = ADatasetRighe->FieldByName(QStringLiteral("QuantitaOrd"))->AsFloat();
    r.FattConvProd = ADatasetRighe->FieldByName(QStringLiteral("FattConvProd"))->AsFloat();
    r.IdFornitore = AIdFornitore;
    esito = ControllaMinQuantitaAcquistabile(r, FlControllaTipoRigo, ErrMsg);
    ADatasetRighe->Next();
  }
  return esito;
}

// Warns about one row with FlControllaRigo = 1 in the local work table and tries to move dsRighe
// onto it. The query sets no order, so with several flagged rows it may be any of them. True means
// the warning was shown, even if Locate did not find the row.
bool TDMIBbas::SegnalaRigheCmpVariabili(int FlTipoDocumento, TDataSet* dsRighe) {
  const TabellaLavoro* t = TabellaDelTipo(FlTipoDocumento);
  if (!t) return false;
  const QString tabella = QString::fromLatin1(t->tabella);
  const bool movimento = !t->chiaveTesta;
  QString colonne;
  if (!movimento)
    colonne = QString::fromLatin1(t->chiaveTesta) + QStringLiteral(", NumOrdine, IdProdotto");
  else if (FlTipoDocumento == 99)
    colonne = QStringLiteral("Esercizio, Protocollo, NumOrdine, IdProdotto");
  else
    colonne = QStringLiteral("Esercizio, Protocollo, NumOrdine, IdProdotto, SubNumOrdine");
  QSqlQuery q = DatabaseLocale().ExecSQL(QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM ") + tabella +
                                         QStringLiteral(" WHERE FlControllaRigo = 1"));
  if (!q.next()) return false;
  // The product comes after two key columns in the document tables and after three in the movement
  // tables, so this index has to follow the column lists above.
  const QString prodotto = q.value(movimento ? 3 : 2).toString();
  MostraMessaggio(QStringLiteral("Attenzione: controllare componente variabile ") + prodotto, mtWarning, {mbOK});
  if (dsRighe) {
    if (!movimento) {
      dsRighe->Locate(QString::fromLatin1(t->chiaveTesta) + QStringLiteral(";NumOrdine"),
                      QVariantList{q.value(0), q.value(1)});
    } else {
      // The columns read for type 99 include no SubNumOrdine, so 0 fills the fourth part of the
      // key.
      const QVariant sub = FlTipoDocumento == 99 ? QVariant(0) : q.value(4);
      dsRighe->Locate(QStringLiteral("Esercizio;Protocollo;NumOrdine;SubNumOrdine"),
                      QVariantList{q.value(0), q.value(1), q.value(2), sub});
    }
  }
  return true;
}

// One set of hooks for the whole program, built at the first call. It is returned by reference, so
// what a module stores in it is seen by later calls such as those of QuantitaInUmPrimaria.
TDMIBbasHooks& DMIBbasHooks() {
  static TDMIBbasHooks hooks;
  return hooks;
}
