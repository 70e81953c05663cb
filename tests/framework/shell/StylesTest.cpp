/*
 * Writes style sheets into temporary folders and checks how TXStyle lists them, applies the stored
 * one and saves a new choice, then drives the dialog that lets the user choose. The stored choice
 * is read when a TXStyle is created, so sheets and preferences have to be written first. A later
 * change goes only to the registry and leaves the running look alone. The registry is redirected
 * for each test, and messages are recorded instead of shown.
 */
#include "framework/shell/KMessages.h"
#include "framework/shell/OptionStyle.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XStyles.h"
#include "ShellTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QStyle>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kStylesBase = "\\SOFTWARE\\Prova\\ZT4";

class StyleTest : public ::testing::Test {
 protected:
  // The style sheet belongs to the QApplication, which outlives the fixture, so it is cleared
  // here.
  void TearDown() override { qApp->setStyleSheet(QString()); }
  QString Folder(const QString& sub) {
    const QString path = dir_.filePath(sub);
    QDir().mkpath(path);
    return path;
  }
  void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    // A failure leaves only this helper. The file is closed, and so written out, when f goes out
    // of scope.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QString StoredStyle() {
    // The marker tells a value that was never stored from one stored as empty text.
    return ReadRegistryString(TRegistryRoot::CurrentUser, kStylesBase + "\\Preferenze", "Stile").value_or("<none>");
  }
  shelltest::ScopedRegistry registry_;
  QTemporaryDir dir_;
};

TEST_F(StyleTest, WithoutFoldersOnlyTheStandardLook) {
  // Neither folder exists. XStyle() must then answer the same object that CreateInstance returned
  // by reference.
  TXStyle& style = TXStyle::CreateInstance(kStylesBase, dir_.filePath("nessuno"), dir_.filePath("neppure"));
  EXPECT_EQ(XStyle(), &style);
  EXPECT_EQ(style.GetStyles(), QStringList({"Windows"}));
  EXPECT_FALSE(style.Active());
  EXPECT_EQ(style.CurrentStyle(), "Windows");
  EXPECT_EQ(style.AppliedQtStyle(), "Fusion");
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

// "Ambra" and "ambra" are one style: the list shows the spelling from Modelli while the sheet
// comes from Custom. The .QSS extension counts in capitals too, the .txt file is left out, and
// "Windows" is listed without a sheet.
TEST_F(StyleTest, StylesFromBothFoldersEachNameOnceSorted) {
  Folder("Modelli/Stili");
  Folder("Custom/Stili");
  Write(dir_.filePath("Modelli/Stili/Zaffiro.qss"), "QWidget { color: blue; }");
  Write(dir_.filePath("Modelli/Stili/Ambra.qss"), "QWidget { color: orange; }");
  Write(dir_.filePath("Custom/Stili/ambra.qss"), "QWidget { color: red; }");
  Write(dir_.filePath("Custom/Stili/Corallo.QSS"), "QWidget { color: pink; }");
  Write(dir_.filePath("Custom/Stili/Note.txt"), "not a style");
  // The custom folder is given with a trailing slash, the other without, and both must work.
  TXStyle style(kStylesBase, dir_.filePath("Modelli"), dir_.filePath("Custom") + "/");
  EXPECT_TRUE(style.Active());
  EXPECT_EQ(style.GetStyles(), QStringList({"Ambra", "Corallo", "Windows", "Zaffiro"}));
  // The custom folder's sheet comes first.
  EXPECT_EQ(style.StyleFileName("AMBRA"), dir_.filePath("Custom/Stili/ambra.qss"));
  EXPECT_EQ(style.StyleFileName("Zaffiro"), dir_.filePath("Modelli/Stili/Zaffiro.qss"));
  EXPECT_TRUE(TXStyle::IsStandard("windows"));
  EXPECT_FALSE(TXStyle::IsStandard("Ambra"));

  // Preview: the sheet's name + ".bmp"; none clears the picture.
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(dir_.filePath("Modelli/Stili/Zaffiro.qss.bmp"), "BMP"));
  QPixmap preview;
  style.ShowPreview("Zaffiro", preview);
  EXPECT_EQ(preview.size(), QSize(4, 3));
  style.ShowPreview("Ambra", preview);
  // Ambra has no picture, so the one of Zaffiro must not stay on show.
  EXPECT_TRUE(preview.isNull());
}

TEST_F(StyleTest, TheStoredStyleAppliesAtCreationAndAChangeIsStored) {
  Folder("Modelli/Stili");
  Write(dir_.filePath("Modelli/Stili/Zaffiro.qss"), "QLabel { color: rgb(1, 2, 3); }");
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::CurrentUser, kStylesBase + "\\Preferenze", "Stile", "zaffiro"));
  {
    TXStyle style(kStylesBase, dir_.filePath("Modelli"), QString());
    // The stored spelling is kept, though the sheet is found without regard to case.
    EXPECT_EQ(style.CurrentStyle(), "zaffiro");
    EXPECT_EQ(style.AppliedStyleSheetFile(), dir_.filePath("Modelli/Stili/Zaffiro.qss"));
    EXPECT_TRUE(qApp->styleSheet().contains("rgb(1, 2, 3)"));

    style.SetCurrentStyle("ZAFFIRO");  // the same name: nothing written
    EXPECT_EQ(StoredStyle(), "zaffiro");
    style.SetCurrentStyle("Windows");
    // The new name is stored at once, but the sheet applied at creation stays in use.
    EXPECT_EQ(StoredStyle(), "Windows");
    EXPECT_EQ(style.AppliedStyleSheetFile(), dir_.filePath("Modelli/Stili/Zaffiro.qss"));  // shows after a restart
  }
  // A stored style whose sheet went away leaves the standard look, silently.
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::CurrentUser, kStylesBase + "\\Preferenze", "Stile", "Rimosso"));
  TXStyle gone(kStylesBase, dir_.filePath("Modelli"), QString());
  EXPECT_EQ(gone.CurrentStyle(), "Rimosso");
  EXPECT_TRUE(gone.AppliedStyleSheetFile().isEmpty());
  EXPECT_EQ(gone.AppliedQtStyle(), "Fusion");
  // No trace of the sheet applied by the first object may remain on the application.
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(StyleTest, TheDialogWarnsForOtherStylesAndAsksForARestart) {
  Folder("Modelli/Stili");
  // An empty sheet is enough, since the dialog lists file names.
  Write(dir_.filePath("Modelli/Stili/Zaffiro.qss"), "");
  TXStyle style(kStylesBase, dir_.filePath("Modelli"), QString());
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  // Installs the recorder for the life of the object, so Confirm does not stop at a message box.
  ScopedMessagePresenter scoped(recorder);

  TOpzioniStile dialog(style);
  EXPECT_EQ(dialog.windowTitle(), "Stile applicazione");
  ASSERT_EQ(dialog.StyleListListBox->count(), 2);
  EXPECT_EQ(dialog.StyleListListBox->currentItem()->text(), "Windows");
  EXPECT_TRUE(dialog.AttenzioneLabel->isHidden());
  EXPECT_TRUE(dialog.AttenzioneMessaggioLabel->isHidden());

  // The list is sorted, so row 0 is Windows and row 1 is Zaffiro; leaving the standard style
  // brings up the warning.
  dialog.StyleListListBox->setCurrentRow(1);
  EXPECT_FALSE(dialog.AttenzioneLabel->isHidden());
  dialog.Confirm();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(StoredStyle(), "Zaffiro");
  ASSERT_EQ(recorder->Shown().size(), 1u);
  EXPECT_EQ(recorder->Shown()[0].text, "Attenzione: riavviare l'applicazione per rendere attivo lo stile selezionato.");
}

}  // namespace
