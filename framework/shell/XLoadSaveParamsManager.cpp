/*
 * Counts and lists the selections the current user saved for a form, keyed by the form's
 * upper-cased class name. Initialize has to supply the database first; without it both the count
 * and the list raise an XException. EsistonoParametriSalvati keeps its counts in
 * FCheckedForSavedParams, which RemoveInfo empties for one name and Initialize for all.
 */
#include "framework/shell/XLoadSaveParamsManager.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XMemTable.h"
#include "framework/shell/KUTFunctions.h"

#include <QSqlQuery>
#include <QWidget>

namespace {

const QString kConta = QStringLiteral(
    "SELECT COUNT(*) FROM ParametriEsecuzione WHERE Programma = :Programma AND IdUtente = :IdUtente AND "
    "Progressivo > 0");
const QString kElenco = QStringLiteral(
    "SELECT Progressivo, NomeSelezione, Parametri FROM ParametriEsecuzione WHERE Programma = :Programma AND "
    "IdUtente = :IdUtente AND Progressivo > 0 ORDER BY NomeSelezione, Progressivo");

}  // namespace

TXLoadSaveParamsManager*& LoadSaveParamsManagerAttivo() {
  static TXLoadSaveParamsManager* manager = nullptr;
  return manager;
}

// The counts came from the previous database, so they are dropped along with it.
void TXLoadSaveParamsManager::Initialize(TXDatabase* ADataBase) {
  FDataBase = ADataBase;
  FCheckedForSavedParams.clear();
}

int TXLoadSaveParamsManager::ContaParametriSalvati(const QString& AFormName) {
  if (!FDataBase) throw XException(QStringLiteral("Gestione parametri salvati non inizializzata."));
  const QVariant n = FDataBase->ScalarValue(
      kConta, {{QStringLiteral("Programma"), AFormName}, {QStringLiteral("IdUtente"), UtenteCorrente().Codice}});
  return n.toInt();
}

// The cast goes sideways from QWidget to an interface that is not a widget, which only
// dynamic_cast can do. A null form, or one without a memory table as its main dataset, gives
// false.
bool TXLoadSaveParamsManager::IsValidFormType(const QWidget* AForm) const {
  const auto* form = dynamic_cast<const IXFormDSMain*>(AForm);
  return form && dynamic_cast<TXMemTable*>(form->DataSetPrincipale()) != nullptr;
}

QString TXLoadSaveParamsManager::GetFormName(const QWidget* AForm) const {
  return AForm ? QString::fromLatin1(AForm->metaObject()->className()).toUpper() : QString();
}

void TXLoadSaveParamsManager::RemoveInfo(const QString& AFormName) { FCheckedForSavedParams.erase(AFormName); }

bool TXLoadSaveParamsManager::ConsentiSalvataggio(const QWidget* AForm) const { return IsValidFormType(AForm); }

bool TXLoadSaveParamsManager::EsistonoParametriSalvati(const QWidget* AForm) {
  if (!IsValidFormType(AForm)) return false;
  const QString name = GetFormName(AForm);
  auto it = FCheckedForSavedParams.find(name);
  // A count of 0 is kept as well: after a first selection is saved, the answer stays false until
  // RemoveInfo is called with the same upper-case name.
  if (it == FCheckedForSavedParams.end()) it = FCheckedForSavedParams.emplace(name, ContaParametriSalvati(name)).first;
  return it->second > 0;
}

void TXLoadSaveParamsManager::GetElencoParametriSalvati(const QWidget* AForm, TXLoadSaveParamList& AList) {
  // Emptied before the database check, so a call that raises leaves no old entries behind.
  AList.clear();
  if (!FDataBase) throw XException(QStringLiteral("Gestione parametri salvati non inizializzata."));
  FDataBase->WithStatement(
      kElenco,
      {{QStringLiteral("Programma"), GetFormName(AForm)}, {QStringLiteral("IdUtente"), UtenteCorrente().Codice}},
      [&](QSqlQuery& q) {
        while (q.next()) {
          auto item = std::make_unique<TXLoadSaveParam>();
          item->Progressivo = q.value(0).toInt();
          item->Nome = q.value(1).toString();
          item->Valori = q.value(2).toString();
          AList.push_back(std::move(item));
        }
      });
}
