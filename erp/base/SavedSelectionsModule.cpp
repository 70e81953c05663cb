// The base module's saved-selection commands over TSavedSelections.
#include <QAction>

#include "erp/base/DMI_Base.h"
#include "erp/base/SavedSelections.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XMemTable.h"
#include "framework/shell/ClassRegistry.h"

std::unique_ptr<TXLoadSaveParamsManager> CreaLoadSaveParamsManager() {
  return XFactoryCreate<TXLoadSaveParamsManager>(QStringLiteral("TXLoadSaveParamsManager"));
}

// Describes a form through the manager. When there is no manager or form, or the manager does not
// accept the form, it answers false and leaves the view untouched.
bool TDMIBase::VistaDalManager(QWidget* form, TSavedSelectionView& view) const {
  const TXLoadSaveParamsManager* m = LoadSaveParamsManager.get();
  if (!m || !form || !m->IsValidFormType(form)) return false;
  // Starts from an empty view, so no handler or descriptor of an earlier use remains; the
  // descriptor stays null unless the dataset is a TXMemTable.
  view = TSavedSelectionView();
  view.NomeForm = m->GetFormName(form);
  view.DSMain = dynamic_cast<const IXFormDSMain*>(form)->DataSetPrincipale();
  if (const auto* mem = dynamic_cast<const TXMemTable*>(view.DSMain)) view.Descrittore = mem->TabellaDef();
  return true;
}

TSavedSelections& TDMIBase::LoadSaveParamList() {
  const int utente = DatiUtenteCorrente().IdUtente;
  // A new company connection or another user gets a list of its own.
  if (!FLoadSaveParamList || FLoadSaveParamUser != utente) {
    FLoadSaveParamList = std::make_shared<TSavedSelections>(*KDBBase(), utente);
    FLoadSaveParamUser = utente;
    // Clicks come back through this module's own operations, which then call the list.
    FLoadSaveParamList->OnItemClick = [this](QAction* a) { DoMenuElencoParametriClick(a); };
    FLoadSaveParamList->OnGestioneClick = [this] { mnuGestioneParametriSalvatiClick(nullptr); };
  }
  return *FLoadSaveParamList;
}

namespace {
// A view the program describes itself, else as the manager sees it;
// `dalManager` tells which one answered.
bool Vista(const TDMIBase& base, QWidget* form, TSavedSelectionView& view, bool& dalManager) {
  dalManager = false;
  // The program's own description takes precedence, and its refusal is final: the manager is not
  // asked after a false.
  if (base.VistaParametriSalvati) return base.VistaParametriSalvati(form, view);
  dalManager = base.VistaDalManager(form, view);
  return dalManager;
}
}  // namespace

void TDMIBase::MostraMenuElencoParametri(QWidget* form, QWidget* button) {
  TSavedSelectionView view;
  bool dalManager = false;
  if (!Vista(*this, form, view, dalManager)) return;
  TSavedSelections& list = LoadSaveParamList();
  // The entries of a view the manager knows are the manager's list.
  if (TXLoadSaveParamsManager* m = dalManager ? LoadSaveParamsManager.get() : nullptr)
    list.Elenca = [m, form] {
      TXLoadSaveParamList items;
      m->GetElencoParametriSalvati(form, items);
      std::vector<TSelezioneSalvata> out;
      for (const auto& p : items) out.push_back({p->Nome, p->Progressivo, p->Valori});
      return out;
    };
  list.MostraMenuElencoParametri(view, button);
  // The function holds plain pointers to the manager and the form, and the list is shared by the
  // views, so it must not outlast this call. The next menu would otherwise show this form's
  // entries.
  list.Elenca = nullptr;
}

void TDMIBase::DoMenuElencoParametriClick(QObject* sender) {
  auto* action = qobject_cast<QAction*>(sender);
  // Without a list no menu has been filled yet, so there is nothing to apply.
  if (!action || !FLoadSaveParamList) return;
  FLoadSaveParamList->DoMenuElencoParametriClick(action);
}

void TDMIBase::SalvaParametri(QWidget* form) {
  TSavedSelectionView view;
  bool dalManager = false;
  if (!Vista(*this, form, view, dalManager)) return;
  TSavedSelections& list = LoadSaveParamList();
  // A cancelled save ends here: nothing has changed, so neither the manager nor the callback is
  // told.
  if (!list.SalvaParametri(view, form)) return;
  // The manager drops its information on the view before it is asked below whether selections
  // exist; the other order would ask it too early.
  if (LoadSaveParamsManager) LoadSaveParamsManager->RemoveInfo(view.NomeForm);
  // dalManager is true only when the manager described the view, so the manager is not null where
  // it is used here.
  if (AggiornaLeggiParametri)
    AggiornaLeggiParametri(
        form, dalManager ? LoadSaveParamsManager->EsistonoParametriSalvati(form) : list.EsistonoParametriSalvati(view));
}

void TDMIBase::mnuGestioneParametriSalvatiClick(QObject* /*sender*/) {
  if (!FLoadSaveParamList) return;
  // The menu item carries no form, so the view of the last menu is used, as a copy. An empty name
  // means that no menu has set a view yet.
  const TSavedSelectionView view = FLoadSaveParamList->VistaCorrente();
  if (view.NomeForm.isEmpty()) return;
  FLoadSaveParamList->GestioneParametriSalvati(view);
  if (LoadSaveParamsManager) LoadSaveParamsManager->RemoveInfo(view.NomeForm);
  // No form is known at this point: the callback gets null and must accept it.
  if (AggiornaLeggiParametri) AggiornaLeggiParametri(nullptr, FLoadSaveParamList->EsistonoParametriSalvati(view));
}
