/*
 * Answers dictionary questions about a field for a caller that holds only a TDataSet. Each
 * function passes its question to Ask, which finds the concrete class, loads its dictionary where
 * it can, and calls the method of the same purpose there. Any other dataset, or a null pointer,
 * gets the neutral answer the function supplies.
 */
#include "framework/data/XTable.Dizionario.h"

#include "framework/data/XClientDataSet.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"

namespace {

// Calls `ask` with the dataset as the dictionary class it is; `otherwise`
// for any other dataset.
template <class R, class F>
R Ask(TDataSet* ds, F ask, R otherwise) {
  // The generic lambda is compiled for all four classes, so each must offer the method asked for
  // with compatible arguments. A class added here belongs in IsDataSetDizionario too.
  if (auto* t = dynamic_cast<TXTable*>(ds)) {
    t->InizializzaDizionario();
    return ask(*t);
  }
  // A query reads its dictionary when it opens (its initialisation is not public).
  if (auto* q = dynamic_cast<TXQuery*>(ds)) return ask(*q);
  if (auto* m = dynamic_cast<TXMemTable*>(ds)) {
    m->CaricaDescrittore();
    return ask(*m);
  }
  if (auto* c = dynamic_cast<TXClientDataSet*>(ds)) {
    c->InizializzaDizionario(false);
    return ask(*c);
  }
  return otherwise;
}

}  // namespace

// Tests the type only and loads nothing; null answers false.
bool IsDataSetDizionario(const TDataSet* ds) {
  return dynamic_cast<const TXTable*>(ds) || dynamic_cast<const TXQuery*>(ds) || dynamic_cast<const TXMemTable*>(ds) ||
         dynamic_cast<const TXClientDataSet*>(ds);
}

void InizializzaDizionarioDataSet(TDataSet* ds) {
  // The question is a dummy: what counts is the loading Ask does first. On a TXQuery this
  // therefore does nothing.
  Ask(
      ds, [](auto&) { return 0; }, 0);
}

int GetAttributoCampoDataSet(TDataSet* ds, const QString& campo, TAttributoCampo tipo, int& colonna) {
  // Set beforehand, so that a dataset without a dictionary leaves -1 and not the caller's old
  // value.
  colonna = -1;
  return Ask(
      ds, [&](auto& d) { return d.GetAttributoCampo(campo, tipo, colonna); }, 0);
}

QString GetManutenzioneCampoDataSet(TDataSet* ds, const QString& campo, const QString& predefinito) {
  // The default serves twice: the class receives it, and it is the answer for other datasets.
  return Ask(
      ds, [&](auto& d) { return d.GetManutenzioneCampo(campo, predefinito); }, predefinito);
}

QString GetListaValoriDataSet(TDataSet* ds, const QString& campo) {
  return Ask(
      ds, [&](auto& d) { return d.GetListaValori(campo); }, QString());
}

QString GetAssociazioneCampiDataSet(TDataSet* ds, const QString& campo) {
  return Ask(
      ds, [&](auto& d) { return d.GetAssociazioneCampi(campo); }, QString());
}

QString GetDescrittoreRicercaDataSet(TDataSet* ds, const QString& campo) {
  return Ask(
      ds, [&](auto& d) { return d.GetDescrittoreRicerca(campo); }, QString());
}

QString GetHelpCampoDataSet(TDataSet* ds, const QString& campo, const QString& predefinito) {
  const QString help = Ask(
      ds, [&](auto& d) { return d.GetHelpCampo(campo); }, QString());
  // GetHelpCampo takes no default, so an empty help text is replaced here, whether the field has
  // none or the dataset has no dictionary.
  return help.isEmpty() ? predefinito : help;
}

QString GetDefaultCampoDataSet(TDataSet* ds, const QString& campo) {
  return Ask(
      ds, [&](auto& d) { return d.GetDefaultCampo(campo); }, QString());
}
