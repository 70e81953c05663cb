#pragma once
// The dashboard's widgets: the tile pictures of the look's "Tile" set, one
// tile (title, time, value, refresh picture), the column of tiles and the
// frame with its title bar and configuration button. They only present: the
// tile manager (DMI_Tiles.h) decides what they show.

#include "replica/DMI_Tiles.h"

#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QToolButton;
class TXResource;

using TXTileType = int;

class TXTileImages {
 public:
  // Reads the pictures of a set: "Left%.2d" and "Icon%.2d" of the types 2-6 and 8,
  // "TileLeft", "TileMiddle", "TileRight", "Refresh", "IconTile", "ConfigTile".
  explicit TXTileImages(const TXResource& set);
  // Raise "Tipo di immagine non trovata" for a type without pictures.
  const QPixmap& GetLeftImage(TXTileType type) const;
  const QPixmap& GetIcon(TXTileType type) const;
  QPixmap TileLeft, TileMiddle, TileRight, Refresh, IconTile, ConfigTile;
  static bool HasPictures(TXTileType type) { return (type >= 2 && type <= 6) || type == 8; }

 private:
  QMap<int, QPixmap> FLeft, FIcon;
};

class TXTile : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Titolo READ Titolo WRITE SetTitolo)
  Q_PROPERTY(QString DataOra READ DataOra WRITE SetDataOra)
  Q_PROPERTY(QString Valore READ Valore WRITE SetValore)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(QString SceltaMenu READ SceltaMenu WRITE SetSceltaMenu)
 public:
  TXTile(const TXTileImages* images, QWidget* parent);

  QLabel* FTitoloLabel;
  QLabel* FDataOraLabel;
  QLabel* FValoreLabel;
  QLabel* FRefreshImage;

  TXTileType TipoTile() const { return FTipoTile; }
  void SetTipoTile(TXTileType type);
  const QString& Titolo() const { return FTitolo; }
  // Shortened with "..." to the title label, the whole title then as hint.
  void SetTitolo(const QString& value);
  QString DataOra() const { return FDataOraLabel->text(); }
  void SetDataOra(const QString& value) { FDataOraLabel->setText(value); }
  QString Valore() const { return FValoreLabel->text(); }
  // The font from 14 down while the text is too wide; "***" at 14 below size 6.
  void SetValore(const QString& value);
  QString Hint() const { return FValoreLabel->toolTip(); }
  void SetHint(const QString& value) { FValoreLabel->setToolTip(value); }
  const QString& SceltaMenu() const { return FSceltaMenu; }
  void SetSceltaMenu(const QString& value) { FSceltaMenu = value; }
  void SetOnClick(std::function<void(TXTile*)> handler);
  void SetOnRefresh(std::function<void(TXTile*)> handler);
  // What the tile paints, on any painter.
  void PaintTile(QPainter& p) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FitTitle();
  const TXTileImages* FImages;
  TXTileType FTipoTile = 2;
  QString FTitolo;
  QString FSceltaMenu;
  std::function<void(TXTile*)> FOnClick, FOnRefresh;
};

class TXTiles : public QScrollArea {
  Q_OBJECT
 public:
  TXTiles(const TXResource& set, QWidget* parent);
  TXTile* Add();
  void Clear();
  const std::vector<TXTile*>& Tiles() const { return FTiles; }
  const TXTileImages& Images() const { return *FImages; }

 private:
  std::unique_ptr<TXTileImages> FImages;
  QWidget* FBox;
  std::vector<TXTile*> FTiles;
};

class TXTileFrame : public QWidget, public TXTileFrameLink {
  Q_OBJECT
 public:
  TXTileFrame(const TXResource& set, QWidget* parent);

  QWidget* TileTopPanel;
  QLabel* TileImage;
  QLabel* TileTitleLabel;
  QToolButton* ConfigSpeedButton;
  TXTiles* FTiles;

  std::function<void(TXTile*)> OnTileClick;
  std::function<void(TXTile*)> OnTileRefresh;
  std::function<void(TXTileFrame*)> OnConfigTileClick;

  TXTile* AddTileWidget();
  QObject* AddTile(int tipoTile) override;
  void Clear() override;
  void Bind(std::function<void(QObject*)> click, std::function<void(QObject*)> refresh,
            std::function<void()> config) override;
  QColor BackgroundColor() const;
  void SetBackgroundColor(const QColor& c);
};
