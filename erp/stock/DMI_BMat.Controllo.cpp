// The check of a document's serial rows against its rows: every row of a
// managed product carries serials for exactly its quantity in the product's
// first unit. What is found is collected as errors and warnings and shown
// together at the end, also when the walk stops on an exception.
#include <QHash>
#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <memory>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/PriceListChanges.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/RigheDoc.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XFieldReads.h"

namespace {

// Value of FlTipoDoc that puts the check in selection mode: serial rows count only with FlSelez
// set and FlCopia other than 1, rows of zero quantity are skipped, and FlCheckMatricole cannot
// turn a failure into a pass.
constexpr int kSelezione = -100;

bool In(int kind, std::initializer_list<int> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}
// Kinds for which step 1 asks BloccaCampoRigo whether the row's date refuses the product.
bool KindDataAttivazione(int k) { return In(k, {0, 1, 3, 6, 10, 11, 16, 20, 34}); }
// Kinds whose row quantity is compared as it stands, without ConvQuantitaProdotto.
bool KindSenzaConversione(int k) { return In(k, {30, 32, 33, 34, 99, 133, 199, 201, 202, 203, 212}); }
// Kinds where a row with no serials at all is a warning and passes. A partial count is still an
// error: for kind 5, 0 serials out of 3 warn, 2 out of 3 fail.
bool KindFacoltativo(int k) { return In(k, {5, 30, 98, 133}); }
// Kinds for which step 11 can refuse a phase row that the looser rules of step 10 let through.
bool KindProduzioneFase(int k) { return In(k, {23, 32, 203}); }
// Kinds for which a failed check stays failed even when FlCheckMatricole is 0.
bool KindSempreRigoroso(int k) { return In(k, {23, 32, 33, 96, 202, 212}); }

// Builds the key that joins counted serials to row records, so both sides must use it. The
// separator character keeps row 1 detail 23 apart from row 12 detail 3. A null key reads as 0, so
// serials without a detail meet the row whose detail key is 0.
QString ChiaveRigoDettaglio(const QVariant& kRigo, const QVariant& kDett) {
  return QString::number(kRigo.toLongLong()) + QChar(1) + QString::number(kDett.toLongLong());
}

// Filters off and controls disabled while the row records are built; put
// back as they were as soon as they are built, also on failure.
class Preparazione {
 public:
  // Only the serials and the details lose their filter, and only those that had one on are
  // remembered for Ripristina. The rows keep theirs, so a filtered document is checked on its
  // visible rows. Null datasets are passed over.
  Preparazione(bool filtri, TDataSet* matricole, TDataSet* righe, TDataSet* dettagli) {
    if (filtri) {
      for (TDataSet* ds : {matricole, dettagli})
        if (ds && ds->Filtered()) {
          filtrati_.push_back(ds);
          ds->SetFiltered(false);
        }
    }
    for (TDataSet* ds : {righe, dettagli})
      if (ds) {
        ds->DisableControls();
        controlli_.push_back(ds);
      }
  }
  ~Preparazione() { Ripristina(); }
  // Can be called more than once: each list is emptied after use, so the destructor does nothing
  // when the explicit call has already run.
  void Ripristina() {
    for (TDataSet* ds : filtrati_) ds->SetFiltered(true);
    filtrati_.clear();
    // Enabled until none is disabled: the editor's own pending disables too.
    for (TDataSet* ds : controlli_)
      while (ds->ControlsDisabled()) ds->EnableControls();
    controlli_.clear();
  }

 private:
  std::vector<TDataSet*> filtrati_;
  std::vector<TDataSet*> controlli_;
};

}  // namespace

// Checks every row of the document. DataDoc matters only here: a document dated before the start
// of serial management passes at once.
bool TDMIBMat::ControllaMatricoleDoc(int FlTipoDoc, TDataSet* dsMatricoleDoc, TDataSet* dsTestaDoc,
                                     TDataSet* dsRigheDoc, TDataSet* dsDettDoc, DayNumber DataDoc, bool FlAttivazione) {
  return ControllaMatricole(false, FlTipoDoc, dsMatricoleDoc, dsTestaDoc, dsRigheDoc, dsDettDoc, DataDoc,
                            FlAttivazione);
}

// Checks only the current row of dsRigheDoc, with its details. The early exit on DataDoc and the
// activation date test of step 1 are left out, and the dataset filters stay on.
bool TDMIBMat::ControllaMatricoleRigo(int FlTipoDoc, TDataSet* dsMatricoleDoc, TDataSet* dsTestaDoc,
                                      TDataSet* dsRigheDoc, TDataSet* dsDettDoc, DayNumber DataDoc,
                                      bool FlAttivazione) {
  return ControllaMatricole(true, FlTipoDoc, dsMatricoleDoc, dsTestaDoc, dsRigheDoc, dsDettDoc, DataDoc, FlAttivazione);
}

// Works in two passes: first the serial quantities are summed by row and detail and the rows are
// turned into records, then each record is judged without touching the datasets again. A false
// result does not stop the walk, so the user sees all the findings at once.
bool TDMIBMat::ControllaMatricole(bool soloRigo, int FlTipoDoc, TDataSet* dsMatricoleDoc, TDataSet* dsTestaDoc,
                                  TDataSet* dsRigheDoc, TDataSet* dsDettDoc, DayNumber DataDoc, bool FlAttivazione) {
  const TXZT4ConfigSMAT01* smat = ConfigStore().GetSMAT01();
  // The time of day is dropped on both sides, so a document dated on the starting day itself is
  // checked.
  const DayNumber inizio = std::floor(smat->DataInizioGestione());
  if (!soloRigo && inizio > std::floor(DataDoc)) return true;
  if (!dsRigheDoc) return true;

  const bool selezione = FlTipoDoc == kSelezione;
  const bool assegnaUF = smat->FlAssegnaMatPrdUF();
  const TKFormati& formati = FormatiApplicazione();
  // Serial counts and row quantities are compared at the decimals of fnIntero; those of fnQuantita
  // serve only to tell whether a selected row's quantity is zero.
  const int decInteri = formati.GetDecimali(fnIntero);
  const int decQuantita = formati.GetDecimali(fnQuantita);
  const QString varianteBase = ConfigStore().GetSVVA01()->IdVarianteBASE();
  const QString gruppoBase = ConfigStore().GetSBAS01()->GruppoBASE();
  const QString lottoBase = ConfigStore().GetSLOT01()->IdLottoBase();

  bool result = true;
  QString errori, avvisi;
  std::exception_ptr pendente;
  try {
    std::unique_ptr<TXElencoRigheDoc> elenco = CreaElencoRigheDoc();
    QHash<QString, long double> quantitaMatricole;
    {
      Preparazione prep(!soloRigo, dsMatricoleDoc, dsRigheDoc, dsDettDoc);
      if (dsMatricoleDoc && dsMatricoleDoc->Active()) {
        for (dsMatricoleDoc->First(); !dsMatricoleDoc->Eof(); dsMatricoleDoc->Next()) {
          if (selezione && (InteroCampo(dsMatricoleDoc, "FlSelez") == 0 || InteroCampo(dsMatricoleDoc, "FlCopia") == 1))
            continue;
          // A key met for the first time starts from 0. Two serial rows of quantity 1 under the
          // same row and detail add up to 2.
          long double& q =
              quantitaMatricole[ChiaveRigoDettaglio(dsMatricoleDoc->FieldValue(QStringLiteral("KRigoDoc")),
                                                    dsMatricoleDoc->FieldValue(QStringLiteral("KDettDoc")))];
          // Kept with one decimal, as the running text of the count was.
          q = std::round((q + dsMatricoleDoc->FieldByName(QLatin1StringView("Quantita"))->AsFloat()) * 10) / 10;
        }
      }
      // The current row of a single-row check is the one being edited: the
      // rows are not read again, which would move off it.
      if (!soloRigo) {
        // A TXTable with XAutoApply off is walked as it stands; any other rows dataset is reopened
        // first.
        auto* tabella = dynamic_cast<TXTable*>(dsRigheDoc);
        if (!tabella || tabella->XAutoApply()) RiapriDataSet(dsRigheDoc);
      }
      if (dsDettDoc) RiapriDataSet(dsDettDoc);

      // Fills a record from the current row and, if given, the current detail. A new record joins
      // elenco only after its fields are set, and elenco then owns it; a reused one is already
      // there and must not be added twice.
      auto aggiungi = [&](TDataSet* dettaglio, TXRigheDoc* riuso) {
        TXRigheDoc* rigo = riuso;
        std::unique_ptr<TXRigheDoc> nuovo;
        if (!rigo) {
          nuovo = CreaRigheDoc();
          rigo = nuovo.get();
        }
        rigo->Campi->SetDatabase(&Database());
        rigo->Campi->SetByDataSet(FlTipoDoc, dsTestaDoc, dsRigheDoc, dettaglio);
        if (nuovo) elenco->Add(std::move(nuovo));
        return rigo;
      };
      // Yields one record for a row without details, otherwise one for each detail. The row is
      // first read alone to learn its key and the name of the detail field that holds it; the
      // first matching detail then overwrites that record. Three details give three records, not
      // four.
      auto rigoConDettagli = [&]() {
        TXRigheDoc* rigo = aggiungi(nullptr, nullptr);
        if (!dsDettDoc || !dsDettDoc->Active()) return;
        const QString campoKR = rigo->Campi->NomeCampoKR;
        TXField* kr = campoKR.isEmpty() ? nullptr : dsDettDoc->FindField(campoKR);
        // Without a usable key field the details cannot be tied to the row, which is then checked
        // as a whole.
        if (!kr) return;
        // Copied before the loop, because the first matching detail refills the record it comes
        // from.
        const int kRigo = rigo->Campi->KRigoDoc;
        bool primo = true;
        for (dsDettDoc->First(); !dsDettDoc->Eof(); dsDettDoc->Next()) {
          if (kr->AsInteger() != kRigo) continue;
          aggiungi(dsDettDoc, primo ? rigo : nullptr);
          primo = false;
        }
      };
      if (soloRigo) {
        if (dsRigheDoc->Active() && !dsRigheDoc->IsEmpty()) rigoConDettagli();
      } else {
        for (dsRigheDoc->First(); !dsRigheDoc->Eof(); dsRigheDoc->Next()) rigoConDettagli();
      }
      prep.Ripristina();
    }

    for (int i = 0; i < elenco->Count(); ++i) {
      const TXRigheDocFields& r = *elenco->GetRigoDoc(i)->Campi;
      const DayNumber data = std::floor(r.DataDocumento);
      // 1. the product's serials activated after the document's date
      if (!soloRigo && r.Stato != 3 && !FlAttivazione && KindDataAttivazione(FlTipoDoc) &&
          BloccaCampoRigo(r.IdProdotto, r.DataDocumento, false)) {
        QString testoData;
        FormattaDataTipo(8, testoData, r.DataDocumento);
        errori += QStringLiteral(
                      "Prodotto <%1> : la data del documento <%2> è antecedente alla data di attivazione "
                      "delle matricole sul prodotto.\n")
                      .arg(r.IdProdotto, testoData);
        // The row is already refused, so its quantity is not compared; the following rows are
        // still examined.
        result = false;
        continue;
      }
      // 2-6. rows that need no check
      if (r.Stato == 3) continue;
      if (FlAttivazione && r.FlEsiNegativa == 1) continue;
      if (selezione && (data < inizio || ConfrontaValori(decQuantita, r.Quantita, 0) == 0)) continue;
      if (FlTipoDoc == 203 && (data < inizio || r.IdLotto.isEmpty())) continue;
      if (FlTipoDoc == 133 && (data < inizio || (!r.IdFase.isEmpty() && assegnaUF))) continue;
      // When serials are assigned at the last phase, rows of earlier phases have none to match.
      if (assegnaUF && !r.IdFase.isEmpty() && !r.FlUltimaFase) continue;
      // 7. base variant, location and batch
      if (const TXArticoloDettagli* d = r.ArticoloDettagli.get()) {
        // An empty variant is not taken for the base one: such a row goes on to the quantity
        // check. The same holds below for location and batch.
        if (d->FlVarianti() && !r.IdVariante.isEmpty() && r.IdVariante.compare(varianteBase, Qt::CaseInsensitive) == 0)
          continue;
        if (d->FlUbicazioni() && !r.Gruppo.isEmpty() && r.Gruppo.compare(gruppoBase, Qt::CaseInsensitive) == 0)
          continue;
        if (d->FlLotti() && !r.IdLotto.isEmpty() && r.IdLotto.compare(lottoBase, Qt::CaseInsensitive) == 0) continue;
      }
      // 8. products without serials on the row's date
      if (!(FlAttivazione && (FlTipoDoc == 202 || FlTipoDoc == 212)) &&
          !CheckProdottoMatricole(r.IdProdotto, r.DataDocumento))
        continue;
      // 9. the quantity to match, in the product's first unit
      long double q = std::fabs(r.Quantita);
      // The sign is normally dropped, so a quantity of -3 needs 3 serials. A selected row with
      // QuantitaSal of 0 or more keeps its sign and compares its serials with -3.
      if (selezione && r.QuantitaSal >= 0) q = r.Quantita;
      // A failed conversion ends the walk: the rows after it are not judged, and the exception
      // leaves the method once the findings so far are shown.
      if (!KindSenzaConversione(FlTipoDoc) &&
          !DMIBMag->ConvQuantitaProdotto(r.IdProdotto, r.IdUm, r.FattConvProd, q, false))
        throw XException(QStringLiteral("Impossibile convertire quantità"));
      // A row with no counted serials has no entry and reads as 0.
      const long double s = quantitaMatricole.value(ChiaveRigoDettaglio(r.KRigoDoc, r.KDettDoc), 0);
      const bool uguali = ConfrontaValori(decInteri, s, q) == 0;
      const bool nessuna = ConfrontaValori(decInteri, s, 0) == 0;
      // A last phase row with no serials passes with a warning: 0 out of 5 is accepted, 2 out of 5
      // is not.
      const bool faseFinaleVuota = !r.IdFase.isEmpty() && r.FlUltimaFase && nessuna;
      // 10.
      if (result) result = (KindFacoltativo(FlTipoDoc) && nessuna) || faseFinaleVuota || uguali;
      // 11. a phase production that must carry its serials
      const bool faseRigorosa = KindProduzioneFase(FlTipoDoc) && !uguali &&
                                ((!assegnaUF && !r.IdFase.isEmpty() && r.IdFasePrec.isEmpty()) ||
                                 (assegnaUF && r.FlUltimaFase && !r.IdFase.isEmpty()));
      // Overrides the pass step 10 may have given. For kind 23 with serials assigned at the last
      // phase, a last phase row with 0 serials out of 5 passes there and fails here.
      if (faseRigorosa) result = false;
      // 12-13.
      if (uguali) continue;
      QString riga = QStringLiteral("%1 <%2>").arg(r.DescriProd, r.IdProdotto);
      if (!r.IdFase.isEmpty()) riga += QStringLiteral(" fase <%1>").arg(r.IdFase);
      if (!r.IdVariante.isEmpty()) riga += QStringLiteral(" variante <%1>").arg(r.IdVariante);
      if (!r.Gruppo.isEmpty()) riga += QStringLiteral(" ubicazione <%1>").arg(r.Gruppo);
      if (!r.IdLotto.isEmpty()) riga += QStringLiteral(" lotto <%1>").arg(r.IdLotto);
      riga += QStringLiteral(": matricole <%1> non coerenti con quantità inserita <%2>\n")
                  .arg(formati.FormattaDisplay(fnIntero, s), formati.FormattaDisplay(fnIntero, q));
      // Tested first because a strict phase row can also be an empty last phase, and it must then
      // be listed as an error.
      if (faseRigorosa)
        errori += riga;
      else if ((KindFacoltativo(FlTipoDoc) && nessuna) || faseFinaleVuota)
        avvisi += riga;
      else
        errori += riga;
    }
  } catch (...) {
    // The findings collected so far are shown before the error goes on.
    pendente = std::current_exception();
  }

  // With FlCheckMatricole at 0 the check only informs: a kind 0 document with 2 serials out of 3
  // still shows the error but returns true.
  if (!FlAttivazione && !selezione && !KindSempreRigoroso(FlTipoDoc) && smat->FlCheckMatricole() == 0) result = true;
  if (!errori.isEmpty() || !avvisi.isEmpty())
    MostraSegnalazioniListini(QString::fromUtf8(stockmsg::kControlloMatricole),
                              {QStringLiteral("Errori"), errori, QStringLiteral("Avvisi"), avvisi});
  if (pendente) std::rethrow_exception(pendente);
  return result;
}
