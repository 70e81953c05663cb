/*
 * Fills the PannelliTile table with functions that build and drive the menu and dashboard frames,
 * so callers handle them only as QWidget pointers. The casts back are unchecked: a frame passed in
 * must come from the matching Crea function.
 */
#include "replica/TilePanels.h"

#include "framework/shell/MainMenuModel.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/NewLook.h"
#include "replica/DMI_Tiles.h"
#include "replica/MainMenuFrame.h"
#include "replica/Tile.h"

#include <QApplication>
#include <QLayout>
#include <QVBoxLayout>

namespace {

// Reuses the panel's layout if it has one, because a widget accepts only one, and skips a frame
// already in it.
void Fill(QWidget* panel, QWidget* frame) {
  QLayout* layout = panel->layout();
  if (!layout) {
    layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  if (layout->indexOf(frame) < 0) layout->addWidget(frame);
}

}  // namespace

void InstallaPannelliTile() {
  TXPannelliTile& p = PannelliTile();
  p.CreaMenu = [](QWidget* panel) -> QWidget* {
    auto* frame = new TXMainMenuFrame(panel, NewLook().MainMenu());
    frame->SetBackgroundColor(QApplication::palette().color(QPalette::Button));
    Fill(panel, frame);
    return frame;
  };
  p.InizializzaMenu = [](QWidget* frame) { static_cast<TXMainMenuFrame*>(frame)->InitializeMenu(); };
  p.CollegaSceltaMenu = [](QWidget* frame, std::function<void(const QString&)> scelta) {
    // Replaces any handler set before. A null item or an empty scelta is ignored.
    static_cast<TXMainMenuFrame*>(frame)->OnSelectMenu = [scelta](TXMenuItem* item) {
      if (item && scelta) scelta(item->Command());
    };
  };
  p.CreaDashboard = [](QWidget* panel) -> QWidget* {
    auto* frame = new TXTileFrame(NewLook().Tile(), panel);
    // Gives the tile column the application's button colour, like the menu's.
    frame->SetBackgroundColor(QApplication::palette().color(QPalette::Button));
    Fill(panel, frame);
    return frame;
  };
  p.InizializzaTiles = [](QWidget* frame, TXDatabase* connection) {
    TDMITiles::InizializzaTiles(static_cast<TXTileFrame*>(frame), connection);
  };
  p.AvviaAggiornamentoTile = [] { TDMITiles::AvviaAggiornamentoTile(); };
  p.TerminaTiles = [] { TDMITiles::Termina(); };
}
