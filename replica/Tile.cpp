/*
 * Draws the dashboard and passes its mouse clicks on. TXTileFrame holds the title bar and a
 * TXTiles column, which loads the pictures once and lends them to its tiles by pointer. A new tile
 * goes from AddTile through AddTileWidget to TXTiles::Add, which places it below the last one. A
 * click travels back the other way: the tile's event filter calls its handler, which calls the
 * frame's callback, which Bind connects to the outside. Text is fitted to its label when set, and
 * the background is painted from picture pieces.
 */
#include "replica/Tile.h"

#include "framework/shell/ResourceArchive.h"
#include "framework/shell/XScaleForm.h"
#include "replica/LookHelpers.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

int S(int v) { return ScalaDimensione(v); }

void Colour(QLabel* label, const QColor& c) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, c);
  label->setPalette(pal);
}

QFont Font(int pointSize, bool bold) {
  QFont f = QApplication::font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  return f;
}

}  // namespace

TXTileImages::TXTileImages(const TXResource& set) {
  // This list must match HasPictures, which SetTipoTile relies on before it asks for a picture.
  // Type 2 reads "Left02" and "Icon02"; type 7 has none.
  for (int type : {2, 3, 4, 5, 6, 8}) {
    FLeft.insert(type, Picture(set, QString::asprintf("Left%.2d", type)));
    FIcon.insert(type, Picture(set, QString::asprintf("Icon%.2d", type)));
  }
  TileLeft = Picture(set, QStringLiteral("TileLeft"));
  TileMiddle = Picture(set, QStringLiteral("TileMiddle"));
  TileRight = Picture(set, QStringLiteral("TileRight"));
  Refresh = Picture(set, QStringLiteral("Refresh"));
  IconTile = Picture(set, QStringLiteral("IconTile"));
  ConfigTile = Picture(set, QStringLiteral("ConfigTile"));
}

const QPixmap& TXTileImages::GetLeftImage(TXTileType type) const {
  // constFind leaves the map unchanged for an unknown type. The reference returned points into the
  // map, so it lives only as long as this object.
  const auto it = FLeft.constFind(type);
  if (it == FLeft.constEnd()) throw XException(QStringLiteral("Tipo di immagine non trovata"));
  return *it;
}

const QPixmap& TXTileImages::GetIcon(TXTileType type) const {
  const auto it = FIcon.constFind(type);
  if (it == FIcon.constEnd()) throw XException(QStringLiteral("Tipo di immagine non trovata"));
  return *it;
}

// ---------------------------------------------------------------------------

TXTile::TXTile(const TXTileImages* images, QWidget* parent) : QWidget(parent), FImages(images) {
  // The height comes from the picture, so the background pieces need no vertical stretching.
  setFixedHeight(FImages->TileLeft.height());
  FTitoloLabel = new QLabel(this);
  FTitoloLabel->setGeometry(S(55), S(12), S(124), S(36));
  FTitoloLabel->setFont(Font(S(10), true));
  FTitoloLabel->setWordWrap(true);
  FTitoloLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Colour(FTitoloLabel, kTextColour);
  FDataOraLabel = new QLabel(this);
  FDataOraLabel->setGeometry(S(53), S(67), S(59), S(14));
  FDataOraLabel->setFont(Font(S(8), false));
  Colour(FDataOraLabel, Qt::white);
  FValoreLabel = new QLabel(this);
  FValoreLabel->setGeometry(S(124), S(58), S(54), S(23));
  FValoreLabel->setFont(Font(S(14), true));
  FValoreLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  Colour(FValoreLabel, kTextColour);
  // QLabel has no click signal, so the tile watches the label's events itself.
  FValoreLabel->installEventFilter(this);
  FRefreshImage = new QLabel(this);
  FRefreshImage->setPixmap(FImages->Refresh);
  FRefreshImage->setToolTip(QStringLiteral("Aggiorna"));
  FRefreshImage->installEventFilter(this);
  // Comes last because it positions FRefreshImage, which must exist by then.
  SetTipoTile(2);
}

void TXTile::SetTipoTile(TXTileType type) {
  FTipoTile = type;
  const QPixmap& refresh = FImages->Refresh;
  // A type without pictures gets a null pixmap here instead of the exception GetLeftImage would
  // raise. Its size is 0, so the refresh picture lands above the tile's top edge, out of view.
  const QPixmap left = TXTileImages::HasPictures(type) ? FImages->GetLeftImage(type) : QPixmap();
  // Centres the refresh picture across the left picture and lifts it by two thirds of its own
  // height from the bottom. With a left picture of 50 by 90 and a refresh picture of 16 by 16, x
  // is (50 - 16 + 2) / 2 = 18 and y is 90 - 16 - 10 = 64.
  FRefreshImage->setGeometry((left.width() - refresh.width() + 2) / 2,
                             left.height() - refresh.height() - (refresh.height() * 2) / 3, refresh.width(),
                             refresh.height());
  update();
}

void TXTile::SetTitolo(const QString& value) {
  FTitolo = value;
  FitTitle();
}

// Starts from the full FTitolo each time, so a tile that grows wider gets back the words it lost.
void TXTile::FitTitle() {
  const QFontMetrics fm(FTitoloLabel->font());
  const auto height = [&](const QString& text) {
    // The very tall rectangle lets the text wrap freely at the label's width, so the result is the
    // height it really needs.
    return fm.boundingRect(QRect(0, 0, FTitoloLabel->width(), 100000), Qt::TextWordWrap, text).height();
  };
  QString text = FTitolo;
  bool shortened = false;
  // Once something is cut, the dots are measured too, because they can push the text onto another
  // line.
  while (!text.isEmpty() && height(shortened ? text + QStringLiteral("...") : text) > FTitoloLabel->height()) {
    // Spaces left at the end go as well: cutting "Ordini X" once leaves "Ordini ", which is shown
    // as "Ordini...".
    text.chop(1);
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    shortened = true;
  }
  FTitoloLabel->setText(shortened ? text + QStringLiteral("...") : text);
  FTitoloLabel->setToolTip(shortened ? FTitolo : QString());
}

// The label is the only store of the value, so after a fallback Valore() returns "***" and not the
// text given.
void TXTile::SetValore(const QString& value) {
  const int first = S(14);
  QFont font = FValoreLabel->font();
  font.setPointSize(first);
  // Kept for the move at the end. If the first font is 22 pixels high and the fitted one 15, the
  // label sits 7 pixels below S(58).
  const int firstHeight = QFontMetrics(font).height();
  QString shown = value;
  int size = first;
  // Tries one size less at a time, keeping 8 pixels of the label's width free. Leaving at size 5
  // keeps the font at 6, the smallest one tried.
  while (size > 0 && QFontMetrics(font).horizontalAdvance(shown) > FValoreLabel->width() - 8) {
    --size;
    if (size < 6) break;
    font.setPointSize(size);
  }
  // Measured again because the loop ends both when the text fits and when the sizes run out.
  if (QFontMetrics(font).horizontalAdvance(shown) > FValoreLabel->width() - 8) {
    size = first;
    font.setPointSize(first);
    shown = QStringLiteral("***");
  }
  FValoreLabel->setFont(font);
  FValoreLabel->setText(shown);
  // The text keeps its baseline.
  FValoreLabel->move(FValoreLabel->x(), S(58) + (firstHeight - QFontMetrics(font).height()));
}

void TXTile::SetOnClick(std::function<void(TXTile*)> handler) {
  FOnClick = std::move(handler);
  // An empty handler is allowed and brings back the arrow, so the hand shows only where a click
  // does something.
  FValoreLabel->setCursor(FOnClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TXTile::SetOnRefresh(std::function<void(TXTile*)> handler) {
  FOnRefresh = std::move(handler);
  FRefreshImage->setCursor(FOnRefresh ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool TXTile::eventFilter(QObject* watched, QEvent* e) {
  // The event type is tested first, as the cast to QMouseEvent is valid only for mouse events.
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // The tile's members are read again after this call, so a handler must not delete the tile
    // directly.
    if (watched == FValoreLabel && FOnClick) FOnClick(this);
    if (watched == FRefreshImage && FOnRefresh) FOnRefresh(this);
  }
  // The base filter does not consume the event, so the label still receives it.
  return QWidget::eventFilter(watched, e);
}

void TXTile::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The order counts: the time label's width depends on the value label's new position, and
  // FitTitle on the title's new width. With unscaled sizes and a tile 200 wide, the title gets 200
  // - 55 - 15 = 130, the value label moves to 200 - 54 - 15 = 131, and the time label gets 131 -
  // 53 - 15 = 63.
  FTitoloLabel->resize(std::max(0, width() - FTitoloLabel->x() - S(15)), FTitoloLabel->height());
  FValoreLabel->move(width() - FValoreLabel->width() - S(15), FValoreLabel->y());
  FDataOraLabel->resize(std::max(0, FValoreLabel->x() - FDataOraLabel->x() - S(15)), FDataOraLabel->height());
  FitTitle();
}

void TXTile::PaintTile(QPainter& p) const {
  p.fillRect(rect(), palette().color(QPalette::Window));
  const QPixmap& left = FImages->GetLeftImage(FTipoTile);  // raises for a type without pictures
  p.drawPixmap(0, 0, left);
  int x = left.width();
  p.drawPixmap(x, 0, FImages->TileLeft);
  x += FImages->TileLeft.width();
  const int rightStart = width() - FImages->TileRight.width();
  // At least 1, so that an empty middle picture cannot keep the loop from advancing.
  const int step = std::max(1, FImages->TileMiddle.width());
  // Repeats the middle picture up to the right end and crops the last piece. From x = 60 to
  // rightStart = 100 with a step of 16, it draws pieces at 60 and 76 in full and one at 92 only 8
  // wide.
  while (x < rightStart) {
    p.drawPixmap(QRect(x, 0, std::min(step, rightStart - x), FImages->TileMiddle.height()), FImages->TileMiddle,
                 QRect(0, 0, std::min(step, rightStart - x), FImages->TileMiddle.height()));
    x += step;
  }
  p.drawPixmap(rightStart, 0, FImages->TileRight);
  const QPixmap& icon = FImages->GetIcon(FTipoTile);
  // Centres the icon over the left picture, a quarter of its own height from the top.
  p.drawPixmap((left.width() + S(2) - icon.width()) / 2, icon.height() / 4, icon);
}

void TXTile::paintEvent(QPaintEvent*) {
  // Drawn off screen, then copied.
  QPixmap buffer(size());
  {
    // The inner block ends this painter before the buffer is copied to the widget.
    QPainter p(&buffer);
    // A missing picture type must be caught here, since exceptions may not pass through Qt's event
    // delivery.
    try {
      PaintTile(p);
    } catch (const XException&) {
      p.fillRect(rect(), palette().color(QPalette::Window));  // an area without pictures
    }
  }
  QPainter(this).drawPixmap(0, 0, buffer);
}

// ---------------------------------------------------------------------------

TXTiles::TXTiles(const TXResource& set, QWidget* parent)
    : QScrollArea(parent), FImages(std::make_unique<TXTileImages>(set)), FBox(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FBox->setContentsMargins(3, 3, 0, 3);
  // The scroll area takes ownership of the box, and the tiles are the box's children.
  setWidget(FBox);
}

TXTile* TXTiles::Add() {
  auto* tile = new TXTile(FImages.get(), FBox);
  // Below the last one, inside the box's inner spacing (3 left, top and bottom).
  const int top = FTiles.empty() ? 3 : FTiles.back()->y() + FTiles.back()->height() + 10;
  tile->setGeometry(3, top, std::max(0, FBox->width() - 3), tile->height());
  FTiles.push_back(tile);
  // The box has no layout, so its minimum height is what makes the column scroll. With tiles 90
  // high, the first sits at 3, the second at 3 + 90 + 10 = 103, and the box then needs 103 + 90 +
  // 3 = 196.
  FBox->setMinimumHeight(top + tile->height() + 3);
  // A child added to a parent that is already visible stays hidden until shown.
  tile->show();
  return tile;
}

void TXTiles::Clear() {
  for (TXTile* t : FTiles) delete t;
  FTiles.clear();
  // Drops the old scrolling height; the next Add starts again at 3.
  FBox->setMinimumHeight(0);
}

// ---------------------------------------------------------------------------

TXTileFrame::TXTileFrame(const TXResource& set, QWidget* parent) : QWidget(parent) {
  TileTopPanel = new QWidget(this);
  TileTopPanel->setFixedHeight(41);
  // Without this a plain child widget would not paint the palette's window colour.
  TileTopPanel->setAutoFillBackground(true);
  QPalette pal = TileTopPanel->palette();
  pal.setColor(QPalette::Window, kTopPanelColour);
  TileTopPanel->setPalette(pal);
  // Made before the title picture and button icon, which are taken from its pictures.
  FTiles = new TXTiles(set, this);
  TileImage = new QLabel(TileTopPanel);
  TileImage->setPixmap(FTiles->Images().IconTile);
  TileTitleLabel = new QLabel(QStringLiteral("Dashboard"), TileTopPanel);
  TileTitleLabel->setFont(Font(QApplication::font().pointSize(), true));
  Colour(TileTitleLabel, kTopPanelText);
  ConfigSpeedButton = new QToolButton(TileTopPanel);
  ConfigSpeedButton->setObjectName(QStringLiteral("ConfigSpeedButton"));
  ConfigSpeedButton->setAutoRaise(true);
  ConfigSpeedButton->setFixedSize(29, 29);
  ConfigSpeedButton->setToolTip(QStringLiteral("Configura dashboard..."));
  ConfigSpeedButton->setIcon(QIcon(FTiles->Images().ConfigTile));
  connect(ConfigSpeedButton, &QToolButton::clicked, this, [this] {
    if (OnConfigTileClick) OnConfigTileClick(this);
  });
  auto* top = new QHBoxLayout(TileTopPanel);
  top->setContentsMargins(6, 0, 6, 0);
  top->addWidget(TileImage);
  top->addWidget(TileTitleLabel, 1);
  top->addWidget(ConfigSpeedButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(TileTopPanel);
  layout->addWidget(FTiles, 1);
}

TXTile* TXTileFrame::AddTileWidget() {
  TXTile* tile = FTiles->Add();
  // The frame's callback is looked up at the time of the click, so it may be set or replaced after
  // the tile was added.
  tile->SetOnClick([this](TXTile* t) {
    if (OnTileClick) OnTileClick(t);
  });
  tile->SetOnRefresh([this](TXTile* t) {
    if (OnTileRefresh) OnTileRefresh(t);
  });
  return tile;
}

QObject* TXTileFrame::AddTile(int tipoTile) {
  TXTile* tile = AddTileWidget();
  tile->SetTipoTile(tipoTile);
  return tile;
}

void TXTileFrame::Clear() { FTiles->Clear(); }

QColor TXTileFrame::BackgroundColor() const { return FTiles->widget()->palette().color(QPalette::Window); }

void TXTileFrame::SetBackgroundColor(const QColor& c) {
  QPalette pal = FTiles->widget()->palette();
  pal.setColor(QPalette::Window, c);
  FTiles->widget()->setPalette(pal);
  FTiles->widget()->setAutoFillBackground(true);
}

void TXTileFrame::Bind(std::function<void(QObject*)> click, std::function<void(QObject*)> refresh,
                       std::function<void()> config) {
  // These wrappers are never empty, so they pass the frame's own tests; the callbacks given to
  // Bind must therefore be callable.
  OnTileClick = [click](TXTile* t) { click(t); };
  OnTileRefresh = [refresh](TXTile* t) { refresh(t); };
  OnConfigTileClick = [config](TXTileFrame*) { config(); };
}
