// The look the programs ship dresses the main window's toolbar: every
// picture the window asks of the "Buttons" and "Loghi" sets is there, at
// every scale.
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/ResourceArchive.h"
#include "replica/DemoLook.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

// Writes the demo look to a temporary folder and checks it twice: first by opening the archives
// directly, then by letting a main window load its pictures from them. The second part switches
// the process-wide look on, so the window lives in an inner block and the look is reset only after
// it is gone.
TEST(LookToolbar, TheShippedLookHasEveryToolbarPictureAndBothLogos) {
  QTemporaryDir dir;
  WriteDemoLook(dir.path());
  // Five scales are tried: 100, 125, 150, 175 and 200. Each has its own pair of archives.
  for (int scale = 100; scale <= 200; scale += 25) {
    SCOPED_TRACE(scale);
    TXResource buttons(scale), logos(scale);
    buttons.LoadFromFile(dir.filePath(QStringLiteral("Default/Buttons_%1.xres").arg(scale)));
    logos.LoadFromFile(dir.filePath(QStringLiteral("Default/Loghi_%1.xres").arg(scale)));
    EXPECT_TRUE(buttons.CheckItem(QStringLiteral("Toolbar/Tiles")));
    EXPECT_TRUE(logos.CheckItem(QStringLiteral("ZT4")));
    EXPECT_TRUE(logos.CheckItem(QStringLiteral("Brevanta")));
  }

  NewLook().SetResourceFolder(dir.path());
  NewLook().FreeSets();
  NewLook().SetUseNewLook(true);
  {
    TFMDIMainBase window;
    window.AggiornaImmaginiPulsanti();
    for (QToolButton* b :
         {window.SBExit, window.sbMenu, window.sbMenuP, window.sbVisualizza, window.sbRicerca, window.sbManut,
          window.sbSpool, window.btnAnteprima, window.btnStampa, window.SbNavigation, window.sbFileStore,
          window.sbLeggiParametri, window.sbSalvaParametri, window.sbHelpC, window.SBHelp, window.SBTiles}) {
      SCOPED_TRACE(b->objectName().toStdString());
      EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_FALSE(window.ZT4LogoImage->pixmap().isNull());
    EXPECT_FALSE(window.BrevantaLogoImage->pixmap().isNull());
    EXPECT_FALSE(window.imgScheda->pixmap().isNull());
    EXPECT_FALSE(window.imgTabella->pixmap().isNull());
  }
  NewLook().SetUseNewLook(false);
  NewLook().FreeSets();
  // The temporary folder is removed with dir, so the shared look must not go on pointing to it.
  NewLook().SetResourceFolder(QString());
}
