#pragma once
// The search tests' user 7 with the shipped dictionary and a customer folder
// of his own below the company's test folder, and the file store of searches.

#include "framework/data/XDatabase.h"
#include "framework/search/XZoomConfig.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"

#include <QDir>
#include <QString>

namespace tavotest {

// Answers the customer folder ("<folder>/cliente/"), whose "Dizionario"
// follows the shipped one on the company's dictionary path.
inline QString PreparaCartelleRicerca(TXDatabase& company, const QString& folder) {
  const QString custom = folder + "/cliente/";
  QDir().mkpath(custom + "Dizionario");
  UtenteCorrente().Codice = 7;
  UtenteCorrente().Cartelle.Dizionario = DictionaryDir();
  UtenteCorrente().Cartelle.Custom = custom;
  TXZoomConfig::CreateInstance(false, nullptr, 0);
  company.SetPathDizionario(DictionaryDir() + ";" + custom + "Dizionario/");
  return custom;
}

}  // namespace tavotest
