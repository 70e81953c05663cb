/*
 * Runs the standard import of one device's data in a fixed order: customers, documents,
 * collections. Customers and collections go through the inherited imports, documents through a
 * separate importer object that works on this module. The entries that take a processing date or
 * an automatic flag drop them and reach the same code. CreaDMISFvb keeps the one shared object in
 * DMISFvb, and the destructor empties that pointer.
 */
#include "agents/import/DMI_SFvb.h"

#include "agents/import/ImportDocumenti.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XlkTable.h"

TDMISFvb* DMISFvb = nullptr;

TDMISFvb::TDMISFvb(QObject* owner, TXDatabase* database) : TFXzqvAgentiDMElaborazioni(owner, database) {
  setObjectName(QStringLiteral("DMISFvb"));
  // Neither restock requests nor printer types belong to the standard module.
  delete TRSRicReintegri;
  // The base constructor has already run, so the pointers are nulled here to leave none to a
  // deleted object.
  TRSRicReintegri = nullptr;
  delete lkTipiStampanti;
  lkTipiStampanti = nullptr;
}

TDMISFvb::~TDMISFvb() {
  if (DMISFvb == this) DMISFvb = nullptr;
}

bool TDMISFvb::EseguiImportazione(const QString& IdDispositivo, const QString& IdAgente) {
  // The results are stored before they are combined: an && over the calls would skip documents and
  // collections after a failed customer. Customers come first because their import may move staged
  // documents to an existing customer.
  const bool clienti = EseguiImportazioneClienti(IdDispositivo, IdAgente);
  const bool documenti = EseguiImportazioneDocumenti(IdDispositivo, IdAgente);
  const bool incassi = EseguiImportazioneIncassi(IdDispositivo, IdAgente);
  return clienti && documenti && incassi;
}

bool TDMISFvb::EseguiImportazione(const QString& IdDispositivo, const QString& IdAgente, const QDateTime&, bool) {
  return EseguiImportazione(IdDispositivo, IdAgente);
}

bool TDMISFvb::EseguiImportazioneClienti(const QString& IdDispositivo, const QString& IdAgente) {
  return TFXzqvAgentiDMElaborazioni::EseguiImportazioneClienti(IdDispositivo, IdAgente);
}

bool TDMISFvb::EseguiImportazioneDocumenti(const QString& IdDispositivo, const QString& IdAgente) {
  importdocumenti::ImportatoreDocumentiStandard importatore(*this, IdDispositivo, IdAgente);
  return importatore.Esegui();
}

bool TDMISFvb::EseguiImportazioneIncassi(const QString& IdDispositivo, const QString& IdAgente) {
  // No processing date: the open items take the collection's own date, today without one.
  return TFXzqvAgentiDMElaborazioni::EseguiImportazioneIncassi(IdDispositivo, IdAgente, QDateTime());
}

bool TDMISFvb::EseguiImportazioneIncassi(const QString& IdDispositivo, const QString& IdAgente, const QDateTime&) {
  // Goes to the two-argument form, which calls the base class by its qualified name. An
  // unqualified call there would come back here without end.
  return EseguiImportazioneIncassi(IdDispositivo, IdAgente);
}

bool TDMISFvb::EseguiImportazioneRichiesteReintegro(const QString&, const QString&) { return true; }

TDMISFvb* CreaDMISFvb(QObject* owner) {
  // A second call returns the existing module and ignores its owner argument.
  if (DMISFvb) return DMISFvb;
  auto* m = XCreaDataModule<TDMISFvb>(TDMISFvb::kNomeClasse, owner);
  if (!m) throw XException(QStringLiteral("Impossibile creare il modulo di importazione dei dati dei dispositivi!"));
  DMISFvb = m;
  return m;
}
