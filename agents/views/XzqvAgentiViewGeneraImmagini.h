#pragma once
// "Generazione Immagini": the parameters of the product pictures (sizes,
// folders, selections) and the list of the files written. The run is the
// data module's (XzqvAgentiDMGeneraImmagini.h); the view shows its progress
// on the main window's bar.

#include "framework/views/DBChildren.h"

class QPlainTextEdit;
class TKDBCheckBox;
class TKDBEdit;
class TXMemTable;
struct TParametriGeneraImmagini;

class TFXzqvAgentiViewGeneraImmagini : public TFDBChildPars {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewGeneraImmagini(QWidget* owner = nullptr);
  void FormCreate() override;
  void btEseguiClick() override;
  TParametriGeneraImmagini Parametri() const;

  TXMemTable* tPars = nullptr;
  TKDBEdit* AltezzaImg = nullptr;
  TKDBEdit* LarghezzaImg = nullptr;
  TKDBEdit* AltezzaIcona = nullptr;
  TKDBEdit* LarghezzaIcona = nullptr;
  TKDBEdit* CartellaInput = nullptr;
  TKDBEdit* CartellaOutput = nullptr;
  TKDBCheckBox* FlOriginale = nullptr;
  TKDBEdit* IdProdotto = nullptr;
  TKDBEdit* IdCategoria = nullptr;
  TKDBEdit* IdCategoriaP = nullptr;
  QPlainTextEdit* RisultatoMemo = nullptr;
};

void RegistraVistaGeneraImmagini();
