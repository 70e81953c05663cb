#pragma once
// The framework's new look: on or off, and its image sets (main menu, tiles,
// buttons, navigator, logos), each read on first use from an archive of the
// "XResources" folder beside the program, in the size of the form scale
// (GetScalaForm). A set that fails to load stays unloaded: the error goes to
// the caller and the next use tries again.
//
// Buttons: a Qt button shows an icon, not a glyph strip. A one-glyph picture
// becomes the icon; a two-glyph picture (enabled left, disabled right) becomes
// the icon's normal and disabled forms. The count is kept on the button as the
// dynamic property "NumGlyphs" (1 when not set).

#include <QColor>
#include <QString>
#include <memory>

#include "framework/shell/ResourceArchive.h"

class QAbstractButton;
class QPixmap;

class TXNewLook {
 public:
  TXNewLook();
  ~TXNewLook();

  bool UseNewLook() const { return useNewLook_; }
  // Also sets UseTileDashboard to the same value.
  void SetUseNewLook(bool value);
  bool UseTileDashboard() const { return useTileDashboard_; }
  // On while the new look is off raises "La gestione delle tile richiede il newlook attivo."
  void SetUseTileDashboard(bool value);
  QString LookStyle() const { return lookStyle_; }
  // A different style frees every loaded set.
  void SetLookStyle(const QString& value);
  QString ResourceFolder() const { return resourceFolder_; }
  void SetResourceFolder(const QString& folder) { resourceFolder_ = folder; }

  // The sets, loaded on first use (raises when the archive cannot be read).
  TXResource& MainMenu();
  TXResource& Tile();
  TXResource& Buttons();
  TXResource& Navigator();
  TXResource& Loghi();
  bool IsLoaded(const QString& setName) const;

  // The archive file of a set: folder/<set>_<scale>.xres for the main menu and
  // the tiles, folder/<look style>/<set>_<scale>.xres for the others.
  QString SetFileName(const QString& setName, int scale) const;

  // Only while the new look is on: the button's picture from the buttons set.
  void SetButtonImage(const QString& AFileName, QAbstractButton* AButton, const QColor& ATransparentColor);

  // Frees every loaded set.
  void FreeSets();

 private:
  TXResource& Set(std::unique_ptr<TXResource>& slot, const QString& setName);

  bool useNewLook_ = false;
  bool useTileDashboard_ = false;
  QString lookStyle_ = QStringLiteral("Default");
  QString resourceFolder_;
  std::unique_ptr<TXResource> mainMenu_, tile_, buttons_, navigator_, loghi_;
};

// The process's one instance.
TXNewLook& NewLook();

// A glyph strip as a button icon: `count` equal pictures side by side, the
// first the normal form, the second the disabled one.
void SetButtonGlyph(QAbstractButton* button, const QPixmap& glyph, int count);
int ButtonGlyphCount(const QAbstractButton* button);
