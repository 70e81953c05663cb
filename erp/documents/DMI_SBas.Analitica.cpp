// The analytic checks of a document row: its centre, job and item exist and
// are usable, and its centre detail adds up to the row amount.
#include "erp/accounting/DMI_BCan.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <memory>

using namespace sqlrows;

namespace {

using documenthelpers::Config;

// The analytic module's lookup; without the module (a program that does
// not make it) a lookup of the same table on the company connection.
class LookupAnalitica {
 public:
  // The pointer-to-member names the lookup to borrow from DMIBCan, and tabella is read only when
  // that module is absent, so both arguments must refer to the same table.
  LookupAnalitica(TXlkTable* TDMIBCan::*membro, const char* tabella) {
    if (DMIBCan) {
      lk_ = DMIBCan->*membro;
    } else {
      // The own table lives in proprio_ and goes with this object, while a borrowed one stays with
      // the module. A pointer taken from get() must therefore not be kept beyond the object.
      proprio_ = std::make_unique<TXlkTable>();
      proprio_->SetTableName(QString::fromLatin1(tabella));
      proprio_->SetSQLConnection(&moduleconnection::Resolve(nullptr));
      lk_ = proprio_.get();
    }
    // A borrowed lookup that was closed is opened here and left open for its other users.
    if (!lk_->Active()) lk_->Open();
  }
  TDataSet* get() const { return lk_; }

 private:
  std::unique_ptr<TXlkTable> proprio_;
  TXlkTable* lk_ = nullptr;
};

}  // namespace

bool ControllaAnaliticaRigoDoc(TDataSet* ADsRighe, bool AFlAccettaNullo, bool AFlMessaggi, long double AImporto,
                               int AKRigoDoc, TDataSet* ADsDettaglio) {
  // An account found with FlContAnalitica 0 ends the check with true before anything else is read.
  // An account that is not found does not end it, and the checks below still run.
  if (ADsRighe->FindField(QStringLiteral("IdConto")) && DMIBase && DMIBase->lkConti) {
    TDataSet* conti = DMIBase->lkConti;
    if (!conti->Active()) conti->Open();
    if (conti->Locate(QStringLiteral("IdConto"), TestoCampo(ADsRighe, QStringLiteral("IdConto"))) &&
        InteroCampo(conti, QStringLiteral("FlContAnalitica")) == 0)
      return true;
  }
  const auto* bcan = Config().GetBCAN01();
  auto rifiuta = [&](const QString& testo) {
    if (AFlMessaggi) MostraMessaggio(testo, mtWarning, {mbOK});
    return false;
  };
  // The lookup object is local to each call and outlives the check that uses it. The null flag is
  // passed on to that check for an empty field.
  auto valido = [&](TXlkTable* TDMIBCan::*lookup, const char* tabella, const char* campo, bool nullo) {
    TXField* f = ADsRighe->FieldByName(QLatin1StringView(campo));
    const LookupAnalitica lk(lookup, tabella);
    return ControllaValoreObsoleto(lk.get(), f, nullo, false, 0, QString::fromLatin1(campo));
  };
  const int commesse = bcan->FlGesCommesse();
  // Value 1 checks the centre, 2 the job and 3 both; a lower value skips this whole block, detail
  // total included.
  if (commesse >= 1) {
    if ((commesse == 1 || commesse == 3) && !valido(&TDMIBCan::lkContiCCR, "ContiCCR", "IdContoCCR", AFlAccettaNullo))
      return rifiuta(QStringLiteral("Codice centro di costo/ricavo ") +
                     TestoCampo(ADsRighe, QStringLiteral("IdContoCCR")) + QStringLiteral(" non valido"));
    // The job may be empty whatever AFlAccettaNullo says, as may the item further down; the
    // caller's flag governs the centre alone.
    if ((commesse == 2 || commesse == 3) && !valido(&TDMIBCan::lkCommesse, "Commesse", "IdCommessa", true))
      return rifiuta(QStringLiteral("Codice commessa ") + TestoCampo(ADsRighe, QStringLiteral("IdCommessa")) +
                     QStringLiteral(" non valido"));
    // No message is added here, because the total check shows its own.
    if ((commesse == 1 || commesse == 3) && bcan->FlDetCCR() && ADsDettaglio &&
        !ControllaTotaleAnaliticaRigoDoc(ADsDettaglio, AFlMessaggi, AKRigoDoc, AImporto))
      return false;
  }
  if (bcan->FlGesVociCR() && !valido(&TDMIBCan::lkVociCR, "VociCR", "IdVoceCR", true))
    return rifiuta(QStringLiteral("Codice voce di costo/ricavo ") + TestoCampo(ADsRighe, QStringLiteral("IdVoceCR")) +
                   QStringLiteral(" non valido"));
  return true;
}

// Sums Importo over the detail rows of one document row and compares it with AImporto. A true
// result also covers the cases where no comparison is made.
bool ControllaTotaleAnaliticaRigoDoc(TDataSet* ADsDettaglio, bool AFlMessaggi, int AKRigoDoc, long double AImporto) {
  // Posting first puts the values still being typed into the record before the scan moves the
  // cursor.
  if (ADsDettaglio->State() == dsEdit || ADsDettaglio->State() == dsInsert) ADsDettaglio->Post();
  const auto* bcan = Config().GetBCAN01();
  const int commesse = bcan->FlGesCommesse();
  if (!((commesse == 1 || commesse == 3) && bcan->FlDetCCR() && bcan->FlTipoQuadratura() != 0)) return true;
  long double somma = 0;
  int righe = 0;
  {
    // The scan moves the caller's cursor, so its place is kept and restored if the bookmark still
    // holds.
    const TBookmark segno = ADsDettaglio->GetBookmark();
    for (ADsDettaglio->First(); !ADsDettaglio->Eof(); ADsDettaglio->Next()) {
      if (InteroCampo(ADsDettaglio, QStringLiteral("KRigoDoc")) != AKRigoDoc) continue;
      const TXField* f = ADsDettaglio->FieldByName(QStringLiteral("Importo"));
      // A null amount adds 0 but the row is still counted, so a detail made of null amounts is
      // compared with the row amount.
      somma += f->IsNull() ? 0 : f->AsFloat();
      ++righe;
    }
    if (ADsDettaglio->BookmarkValid(segno)) ADsDettaglio->GotoBookmark(segno);
  }
  // A row without any detail passes; only an existing detail has to add up.
  if (righe == 0) return true;
  const TKFormati& formati = FormatiApplicazione();
  const int dec = formati.GetDecimali(fnValoreIT);
  // Rounding comes after the sum: with two decimals 33.333 + 33.333 + 33.334 gives 100.00, where
  // rounding each row would give 99.99.
  somma = ArrotondaValore(dec, somma);
  if (ConfrontaValori(dec, somma, AImporto) == 0) return true;
  if (AFlMessaggi)
    MostraMessaggio(QStringLiteral("Il totale del dettaglio dell'analitica <%1> non quadra con l'importo del rigo <%2>")
                        .arg(formati.FormattaDisplay(fnValoreIT, somma),
                             formati.FormattaDisplay(fnValoreIT, ArrotondaValore(dec, AImporto))),
                    mtWarning, {mbOK});
  // Value 1 lets the difference pass, with a warning if messages are on; 2 or more refuses it.
  // Value 0 already left at the top.
  return bcan->FlTipoQuadratura() < 2;
}
