/*
 * Holds the switches of the new look and a lazy cache of its image sets, and puts pictures from
 * the buttons set on Qt buttons. An accessor such as Buttons() goes through Set, which builds the
 * file name from folder, style and scale and loads the archive once; FreeSets empties the cache,
 * so the next use loads again. SetButtonImage fetches a picture and SetButtonGlyph cuts it into
 * icon forms, leaving the glyph count on the button for later calls.
 */
#include "framework/shell/NewLook.h"

#include "framework/data/XErrors.h"
#include "framework/shell/XScaleForm.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>

namespace {
const char kGlyphs[] = "NumGlyphs";
}

TXNewLook::TXNewLook() {
  // Without an application object yet (static start), the folder is set on first use.
  if (QCoreApplication::instance())
    resourceFolder_ = QCoreApplication::applicationDirPath() + QStringLiteral("/XResources");
}

TXNewLook::~TXNewLook() = default;

void TXNewLook::SetUseNewLook(bool value) {
  useNewLook_ = value;
  // Follows in both directions, so the tiles cannot stay on once the look is off. To have the look
  // without tiles, call SetUseTileDashboard(false) afterwards.
  useTileDashboard_ = value;
}

void TXNewLook::SetUseTileDashboard(bool value) {
  if (value && !useNewLook_) throw XException(QStringLiteral("La gestione delle tile richiede il newlook attivo."));
  useTileDashboard_ = value;
}

void TXNewLook::SetLookStyle(const QString& value) {
  if (value == lookStyle_) return;
  lookStyle_ = value;
  FreeSets();
}

// References obtained earlier from Buttons(), Tile() and the other accessors are invalid after
// this; fetch them again.
void TXNewLook::FreeSets() {
  mainMenu_.reset();
  tile_.reset();
  buttons_.reset();
  navigator_.reset();
  loghi_.reset();
}

QString TXNewLook::SetFileName(const QString& setName, int scale) const {
  QString folder = resourceFolder_;
  if (folder.isEmpty() && QCoreApplication::instance())
    folder = QCoreApplication::applicationDirPath() + QStringLiteral("/XResources");
  // These two do not depend on the style: at scale 125 "Tile" gives Tile_125.xres directly in the
  // folder, while "Buttons" gives Default/Buttons_125.xres under style "Default".
  if (setName == QLatin1String("MainMenu") || setName == QLatin1String("Tile"))
    return QStringLiteral("%1/%2_%3.xres").arg(folder, setName).arg(scale);
  return QStringLiteral("%1/%2/%3_%4.xres").arg(folder, lookStyle_, setName).arg(scale);
}

TXResource& TXNewLook::Set(std::unique_ptr<TXResource>& slot, const QString& setName) {
  if (!slot) {
    auto set = std::make_unique<TXResource>(GetScalaForm());
    set->LoadFromFile(SetFileName(setName, set->ScalePercent()));  // a failure leaves the slot empty
    slot = std::move(set);
  }
  return *slot;
}

TXResource& TXNewLook::MainMenu() { return Set(mainMenu_, QStringLiteral("MainMenu")); }
TXResource& TXNewLook::Tile() { return Set(tile_, QStringLiteral("Tile")); }
TXResource& TXNewLook::Buttons() { return Set(buttons_, QStringLiteral("Buttons")); }
TXResource& TXNewLook::Navigator() { return Set(navigator_, QStringLiteral("Navigator")); }
TXResource& TXNewLook::Loghi() { return Set(loghi_, QStringLiteral("Loghi")); }

bool TXNewLook::IsLoaded(const QString& setName) const {
  if (setName == QLatin1String("MainMenu")) return mainMenu_ != nullptr;
  if (setName == QLatin1String("Tile")) return tile_ != nullptr;
  if (setName == QLatin1String("Buttons")) return buttons_ != nullptr;
  if (setName == QLatin1String("Navigator")) return navigator_ != nullptr;
  if (setName == QLatin1String("Loghi")) return loghi_ != nullptr;
  return false;
}

void TXNewLook::SetButtonImage(const QString& AFileName, QAbstractButton* AButton, const QColor& ATransparentColor) {
  if (!useNewLook_ || !AButton) return;
  TXResource& buttons = Buttons();
  QPixmap glyph;
  if (buttons.CheckItem(AFileName)) {
    const TXResourceItem& item = buttons.GetItem(AFileName);
    switch (item.ResourceType()) {
      case TXResourceType::rtPng:
        item.GetBitmap(glyph, ATransparentColor);
        SetButtonGlyph(AButton, glyph, 1);
        break;
      case TXResourceType::rtBitmap:
        item.GetBitmap(glyph);
        // The strip is cut by the count already stored on the button, 1 when unset, so that count
        // must be in place before the call.
        SetButtonGlyph(AButton, glyph, ButtonGlyphCount(AButton));
        break;
      default: break;  // no picture of a kind a button shows
    }
    return;
  }
  // For a name the set does not hold, the picture comes from AssignTo and is treated as a
  // two-glyph strip.
  buttons.AssignTo(AFileName, glyph, ATransparentColor);
  SetButtonGlyph(AButton, glyph, 2);
}

TXNewLook& NewLook() {
  static TXNewLook instance;
  return instance;
}

void SetButtonGlyph(QAbstractButton* button, const QPixmap& glyph, int count) {
  if (count < 1) count = 1;
  // A strip 32 pixels wide with count 2 gives two pictures of 16; with a higher count only the
  // first two are used.
  const int width = glyph.width() / count;
  QIcon icon;
  if (count == 1 || width == 0) {
    icon.addPixmap(glyph, QIcon::Normal);
  } else {
    icon.addPixmap(glyph.copy(0, 0, width, glyph.height()), QIcon::Normal);
    icon.addPixmap(glyph.copy(width, 0, width, glyph.height()), QIcon::Disabled);
  }
  button->setIcon(icon);
  button->setIconSize(QSize(count == 1 ? glyph.width() : width, glyph.height()));
  // Read back by ButtonGlyphCount when a later bitmap has to be cut.
  button->setProperty(kGlyphs, count);
}

int ButtonGlyphCount(const QAbstractButton* button) {
  const QVariant v = button->property(kGlyphs);
  return v.isValid() && v.toInt() > 0 ? v.toInt() : 1;
}
