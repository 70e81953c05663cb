// The programs' own icon: built in, made the application's, and the one the
// desktop entry names.
#include "framework/shell/IconaProgramma.h"
#include "support/TestBackends.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <gtest/gtest.h>

TEST(IconaProgramma, EveryWindowShowsTheProgramsIcon) {
  const QIcon icona = IconaProgramma();
  ASSERT_FALSE(icona.isNull());
  EXPECT_EQ(icona.pixmap(256, 256).size(), QSize(256, 256));
  const QIcon prima = QApplication::windowIcon();
  ImpostaIconaProgramma();
  QMainWindow finestra;
  EXPECT_EQ(finestra.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
  EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(), icona.pixmap(32, 32).toImage());
  QApplication::setWindowIcon(prima);

  // The desktop entry names the icon installed under that name.
  QFile voce(tavotest::SourceDir() + QStringLiteral("/programs/TavoAgentiServer.desktop"));
  ASSERT_TRUE(voce.open(QIODevice::ReadOnly));
  const QByteArray testo = voce.readAll();
  EXPECT_TRUE(testo.contains("\nIcon=tavo-agenti-server\n"));
  EXPECT_TRUE(testo.contains("\nExec=TavoAgentiServer\n"));
  EXPECT_TRUE(QFile::exists(tavotest::SourceDir() + QStringLiteral("/framework/shell/icone/tavo-agenti-server.png")));
}
