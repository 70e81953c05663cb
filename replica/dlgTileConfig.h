#pragma once
// "Configurazione Dashboard": the user's tiles in their order, ticked when
// shown; the arrows and a drag inside the list move them; "&Salva" stores the
// order and the hidden tiles (TDMITiles::WriteTileConfig).

#include "framework/views/dlgBase.h"

#include <functional>

class QLabel;
class QToolButton;
class QTreeWidget;
class TDMITiles;

class TfdlgTileConfig : public TfdlgBaseICO {
  Q_OBJECT
 public:
  explicit TfdlgTileConfig(QWidget* owner = nullptr);

  QTreeWidget* ListViewTile;
  QToolButton* sbTileUp;
  QToolButton* sbTileDown;
  QLabel* lbNota;

  // Ordered tiles ticked, then the hidden ones unticked, then the others ticked;
  // identifiers without a tile are dropped.
  void InitDlg(TDMITiles* tiles);
  // Ticked tiles in list order become the order, the others the hidden ones; stored.
  void btOkClick();
  // Moves the selected tile one place (not past the ends).
  void MuoviSelezionato(int delta);

 private:
  TDMITiles* FTiles = nullptr;
};

// The dialog, modal; true when saved.
bool EditaTileConfig(QWidget* owner, TDMITiles* tiles);
// The modal run of the dialog (tests drive the dialog instead).
std::function<int(QDialog*)>& EseguiDialogoTileConfig();
