#pragma once
// The ERP's standard device-data import module: the older form of the
// agents' import (XzqvAgentiDMElaborazioni.h), made at start-up with the
// other procedure modules into `DMISFvb`. Its entry imports customers,
// documents and collections, with no processing date, no automatic flag and
// no restock requests; documents go through the standard engine
// (DMI_GeneraDocumenti.h). Where it differs inside an import, the shared
// code asks ModuloStandard(). Every item it imports is registered in the
// same import register as the agents' import: an item imported by either is
// never imported twice.

#include "agents/import/XzqvAgentiDMElaborazioni.h"

class TDMISFvb : public TFXzqvAgentiDMElaborazioni {
 public:
  static inline const QString kNomeClasse = QStringLiteral("TDMISFvb");

  explicit TDMISFvb(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TDMISFvb() override;

  bool ModuloStandard() const override { return true; }

  // ---- own virtual operations, in slot order
  // Customers, documents, collections, each unconditionally; the AND of the three.
  virtual bool EseguiImportazione(const QString& IdDispositivo, const QString& IdAgente);
  bool EseguiImportazioneClienti(const QString& IdDispositivo, const QString& IdAgente) override;
  bool EseguiImportazioneDocumenti(const QString& IdDispositivo, const QString& IdAgente) override;
  virtual bool EseguiImportazioneIncassi(const QString& IdDispositivo, const QString& IdAgente);

  // The agents' entries with a processing date reach the same imports.
  bool EseguiImportazione(const QString& IdDispositivo, const QString& IdAgente, const QDateTime& ADataElaborazione,
                          bool AFlautomatico) override;
  bool EseguiImportazioneIncassi(const QString& IdDispositivo, const QString& IdAgente,
                                 const QDateTime& ADataElaborazione) override;
  // The standard module has no restock import: nothing is read, true.
  bool EseguiImportazioneRichiesteReintegro(const QString& IdDispositivo, const QString& IdAgente) override;
};

// The program-wide standard import module (null until CreaDMISFvb).
extern TDMISFvb* DMISFvb;
// Makes it once, through the data-module registry (a subclass registered
// under "TDMISFvb" takes its place).
TDMISFvb* CreaDMISFvb(QObject* owner);
