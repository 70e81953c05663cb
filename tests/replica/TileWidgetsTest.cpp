// The dashboard's widgets offscreen: pictures by tile type, the value that
// shrinks to fit or shows "***", the shortened title, the column of tiles.
#include "replica/Tile.h"

#include "TileSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// Each case reads its pictures from a folder of its own. `dir` is declared before `set`, so the
// pictures are destroyed before the folder is removed.
class TileWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { set = tiletest::TileSet(dir); }
  QTemporaryDir dir;
  std::unique_ptr<TXResource> set;
};

TEST_F(TileWidgetsTest, PicturesByTypeAndTheValueFittedToItsLabel) {
  // TXTileImages is built from the set by reference and the tile takes its address, so all three
  // have to live to the end of the case, as these locals do.
  const TXTileImages images(*set);
  EXPECT_EQ(images.GetLeftImage(2).size(), QSize(50, 90));
  // A type without a picture must raise, so ADD_FAILURE is reached only when GetIcon returns.
  // Catching inside the loop lets the remaining types run after one has raised.
  for (int type : {1, 7, 9}) {
    try {
      images.GetIcon(type);
      ADD_FAILURE() << "type " << type;
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Tipo di immagine non trovata"));
    }
  }

  TXTile tile(&images, nullptr);
  tile.resize(260, tile.height());
  EXPECT_EQ(tile.height(), 90);
  tile.SetValore(QStringLiteral("42"));
  EXPECT_EQ(tile.Valore(), QStringLiteral("42"));
  EXPECT_EQ(tile.FValoreLabel->font().pointSize(), 14);
  const int normalTop = tile.FValoreLabel->y();
  EXPECT_EQ(normalTop, 58);
  // A value a little too wide at 14 is written smaller, on the same baseline.
  const QFontMetrics at14(tile.FValoreLabel->font());
  // The text grows by one digit until it first passes the label's width less 8 pixels. It is
  // therefore too wide by at most one digit, and a slightly smaller font is enough.
  QString wide = QStringLiteral("1");
  while (at14.horizontalAdvance(wide) <= tile.FValoreLabel->width() - 8) wide += QLatin1Char('1');
  tile.SetValore(wide);
  EXPECT_EQ(tile.Valore(), wide);
  EXPECT_LT(tile.FValoreLabel->font().pointSize(), 14);
  EXPECT_GE(tile.FValoreLabel->font().pointSize(), 6);
  EXPECT_GT(tile.FValoreLabel->y(), normalTop) << "smaller text moves down to keep its baseline";
  EXPECT_LE(QFontMetrics(tile.FValoreLabel->font()).horizontalAdvance(wide), tile.FValoreLabel->width() - 8);
  // Too wide even below size 6: "***" at the normal size.
  tile.SetValore(QStringLiteral("123456789012"));
  EXPECT_EQ(tile.Valore(), QStringLiteral("***"));
  EXPECT_EQ(tile.FValoreLabel->font().pointSize(), 14);
  EXPECT_EQ(tile.FValoreLabel->y(), normalTop);

  tile.SetTitolo(QStringLiteral("Ordini"));
  EXPECT_EQ(tile.FTitoloLabel->text(), QStringLiteral("Ordini"));
  EXPECT_TRUE(tile.FTitoloLabel->toolTip().isEmpty());
  const QString longTitle =
      QStringLiteral("Ordini aperti dei clienti della zona nord ancora da evadere entro la fine del mese corrente");
  // The label keeps only the shortened text, so the tooltip is where the full title can still be
  // read.
  tile.SetTitolo(longTitle);
  EXPECT_TRUE(tile.FTitoloLabel->text().endsWith(QStringLiteral("...")));
  EXPECT_EQ(tile.FTitoloLabel->toolTip(), longTitle);
  EXPECT_LT(tile.FTitoloLabel->text().size(), longTitle.size());
}

TEST_F(TileWidgetsTest, FrameStacksTilesAndRaisesItsEvents) {
  TXTileFrame frame(*set, nullptr);
  frame.resize(240, 420);
  QObject* clicked = nullptr;
  QObject* refreshed = nullptr;
  bool configured = false;
  frame.Bind([&](QObject* t) { clicked = t; }, [&](QObject* t) { refreshed = t; }, [&] { configured = true; });
  frame.show();
  // Stops the case if the window never appears, as the mouse clicks below need it on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.TileTitleLabel->text(), QStringLiteral("Dashboard"));
  EXPECT_EQ(frame.ConfigSpeedButton->toolTip(), QStringLiteral("Configura dashboard..."));
  std::vector<TXTile*> tiles;
  const QStringList values{QStringLiteral("12"), QStringLiteral("3.450,00"), QStringLiteral("123456789012")};
  for (int i = 0; i < 3; ++i) {
    auto* tile = static_cast<TXTile*>(frame.AddTile(i == 2 ? 4 : 2));
    // The figures are set by property name. Qt accepts an unknown name as a new dynamic property
    // without raising, so a misspelt one would show only as an unchanged tile.
    tile->setProperty("Titolo", QStringLiteral("Figura %1").arg(i + 1));
    tile->setProperty("Valore", values[i]);
    tile->setProperty("DataOra", QStringLiteral("10:0%1:00").arg(i));
    tiles.push_back(tile);
  }
  // Ten pixels separate two tiles: at a height of 90, each starts 100 below the one before.
  EXPECT_EQ(tiles[1]->y(), tiles[0]->y() + tiles[0]->height() + 10);
  EXPECT_EQ(tiles[2]->y(), tiles[1]->y() + tiles[1]->height() + 10);
  EXPECT_EQ(tiles[2]->TipoTile(), 4);

  // The click lands on a child label, yet the event must name the tile that holds it.
  QTest::mouseClick(tiles[1]->FValoreLabel, Qt::LeftButton);
  EXPECT_EQ(clicked, tiles[1]);
  QTest::mouseClick(tiles[2]->FRefreshImage, Qt::LeftButton);
  EXPECT_EQ(refreshed, tiles[2]);
  QTest::mouseClick(frame.ConfigSpeedButton, Qt::LeftButton);
  EXPECT_TRUE(configured);

  // The painted tile: its type's left picture, the body strips, the right one flush right.
  QImage painted(tiles[0]->size(), QImage::Format_RGB32);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter p(&painted);
    tiles[0]->PaintTile(p);
  }
  // The left picture is 50 wide, so x = 5 falls inside it and x = 55 just past it.
  EXPECT_EQ(painted.pixelColor(5, 80), QColor(40, 90, 160));
  EXPECT_EQ(painted.pixelColor(55, 80), QColor(200, 0, 0));
  EXPECT_EQ(painted.pixelColor(100, 80), QColor(0, 200, 0));
  EXPECT_EQ(painted.pixelColor(painted.width() - 3, 80), QColor(0, 0, 200));

  // A picture of the frame kept beside the test program (not compared).
  const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/dashboard-tiles.png");
  EXPECT_TRUE(frame.grab().save(shot));
  frame.Clear();
  EXPECT_TRUE(frame.FTiles->Tiles().empty());
}
