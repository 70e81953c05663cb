#pragma once
// The customisation module of the document import: two hooks the import
// calls around every row it generates. The base class changes nothing and
// lets every row through; an installation registers a subclass under
// "TFXzqvAgentiDMCustom" in the data-module registry to change or veto rows.
// The import makes one per run (CreaDMCustom) with itself as owner and frees
// it at the end of the run.

#include "framework/shell/XDataModule.h"

#include <QString>

class TDataSet;

class TFXzqvAgentiDMCustom : public TXDataModule {
  Q_OBJECT
 public:
  static inline const QString kNomeClasse = QStringLiteral("TFXzqvAgentiDMCustom");

  explicit TFXzqvAgentiDMCustom(QObject* owner = nullptr);
  ~TFXzqvAgentiDMCustom() override;

  // ---- virtual operations, in slot order
  // Before the engine completes a generated row (ARiga stands on it, in
  // insert); false fails the document.
  virtual bool PrimaDi_CompletaRigo(int AFlTipoDoc, TDataSet* ATesta, TDataSet* ARiga);
  // Just before a generated row is posted; false fails the document.
  virtual bool PrimaDi_PostRigo(int AFlTipoDoc, TDataSet* ATesta, TDataSet* ARiga);
};

// A new customisation module of the class registered under
// "TFXzqvAgentiDMCustom" (the base class when none is), owned by `owner`.
// Raises when the registered class is not a customisation module.
TFXzqvAgentiDMCustom* CreaDMCustom(QObject* owner);
