// Qt's own dialogs in Italian once the programs' start has installed Qt's
// translation: the printer set-up of "Imposta stampante..." and the file
// chooser of the grid's export show Italian buttons.
#include "framework/printing/XReport.h"
#include "framework/shell/TraduzioneQt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

QStringList ButtonTexts(const QWidget& dialog) {
  QStringList texts;
  for (const QPushButton* b : dialog.findChildren<QPushButton*>()) texts << b->text().remove(QLatin1Char('&'));
  return texts;
}

TEST(QtItalianDialogsTest, PrinterSetUpAndFileChooserSpeakItalian) {
  auto* app = QApplication::instance();
  ASSERT_NE(app, nullptr);
  std::unique_ptr<QTranslator> translation(InstallaTraduzioneQt(*app));
  ASSERT_TRUE(translation) << "Qt's Italian translation (qt6-translations-l10n) is not installed";

  QStringList printerButtons;
  ImpostaStampanteRunner() = [&](QPrintDialog& d) {
    printerButtons = ButtonTexts(d);
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(ImpostaStampante(nullptr));
  ImpostaStampanteRunner() = nullptr;
  EXPECT_TRUE(printerButtons.contains(QStringLiteral("Annulla"))) << printerButtons.join(", ").toStdString();

  // As the grid's export opens it: Qt's own chooser, nothing set on its buttons.
  QFileDialog chooser;
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  const QStringList fileButtons = ButtonTexts(chooser);
  EXPECT_TRUE(fileButtons.contains(QStringLiteral("Annulla"))) << fileButtons.join(", ").toStdString();
  EXPECT_TRUE(fileButtons.contains(QStringLiteral("Salva"))) << fileButtons.join(", ").toStdString();
}

}  // namespace
