// The base module's saved-selection commands over TSavedSelections.
#include <QAction>

#include "erp/base/DMI_Base.h"
#include "erp/base/SavedSelections.h"
#include "framework/data/XDBClient.h"

TSavedSelections& TDMIBase::LoadSaveParamList() {
  const int utente = DatiUtenteCorrente().IdUtente;
  // A new company connection or another user gets a list of its own.
  if (!FLoadSaveParamList || FLoadSaveParamUser != utente) {
    FLoadSaveParamList = std::make_shared<TSavedSelections>(*KDBBase(), utente);
    FLoadSaveParamUser = utente;
    FLoadSaveParamList->OnItemClick = [this](QAction* a) { DoMenuElencoParametriClick(a); };
    FLoadSaveParamList->OnGestioneClick = [this] { mnuGestioneParametriSalvatiClick(nullptr); };
  }
  return *FLoadSaveParamList;
}

void TDMIBase::MostraMenuElencoParametri(QWidget* form, QWidget* button) {
  TSavedSelectionView view;
  if (!VistaParametriSalvati || !VistaParametriSalvati(form, view)) return;
  LoadSaveParamList().MostraMenuElencoParametri(view, button);
}

void TDMIBase::DoMenuElencoParametriClick(QObject* sender) {
  auto* action = qobject_cast<QAction*>(sender);
  if (!action || !FLoadSaveParamList) return;
  FLoadSaveParamList->DoMenuElencoParametriClick(action);
}

void TDMIBase::SalvaParametri(QWidget* form) {
  TSavedSelectionView view;
  if (!VistaParametriSalvati || !VistaParametriSalvati(form, view)) return;
  TSavedSelections& list = LoadSaveParamList();
  if (list.SalvaParametri(view, form) && AggiornaLeggiParametri)
    AggiornaLeggiParametri(form, list.EsistonoParametriSalvati(view));
}

void TDMIBase::mnuGestioneParametriSalvatiClick(QObject* /*sender*/) {
  if (!FLoadSaveParamList) return;
  const TSavedSelectionView view = FLoadSaveParamList->VistaCorrente();
  if (view.NomeForm.isEmpty()) return;
  FLoadSaveParamList->GestioneParametriSalvati(view);
  if (AggiornaLeggiParametri) AggiornaLeggiParametri(nullptr, FLoadSaveParamList->EsistonoParametriSalvati(view));
}
