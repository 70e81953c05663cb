// "Informazioni su..." of the agents main window: the version with its
// installation date and the class chain of the open view.
#include "agents/views/Mdimain.h"
#include "framework/shell/BaseForms.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/kAbout.h"
#include "framework/shell/XCfgRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// Checks the box that the main window's Informazioni command shows, through the running menu
// action. A callback queued ahead of the command finds the modal box, copies its version text,
// class list and panel flag into a Seen record and clicks OK, so the command can return. The test
// does this twice: with no child open, and again after an installation date is set and this empty
// view is added as a child.
class TfXzqvInfoVista : public TXForm {
  Q_OBJECT
 public:
  using TXForm::TXForm;
};

namespace {

struct Seen {
  QString versione;
  QStringList classi;
  bool pannello = false;
};

class AgentsAboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AnnullaTerminazione();
    window = std::make_unique<TMDIMainForm>();
    window->resize(900, 600);
    window->show();
  }
  void TearDown() override {
    window->Settings().ConfermaUscita = false;
    window.reset();
    AnnullaTerminazione();
  }
  // Runs the menu command and reads the box it shows, closing it with "&Ok".
  Seen Informazioni() {
    Seen seen;
    // Queued before the trigger because the command returns after the box is closed; the callback
    // runs from the box's own event loop.
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<TAboutFrm*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = {box->Versione->text(), box->Classi(), box->VisualizzaPannello};
      box->btOk->click();
    });
    window->mnuInformazioni->trigger();
    return seen;
  }
  // Declared before scoped, which is built from it.
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{recorder};
  std::unique_ptr<TMDIMainForm> window;
};

TEST_F(AgentsAboutTest, TheBoxShowsTheInstalledVersionAndTheOpenViewsClasses) {
  Seen seen = Informazioni();
  EXPECT_EQ(seen.versione.toStdString(), window->TestoVersione().toStdString());
  EXPECT_FALSE(seen.pannello);
  EXPECT_TRUE(seen.classi.isEmpty());

  // The date is a count of days from 30 December 1899: 10 March 2024 is day 45361, which the box
  // prints as 10/03/2024.
  window->VersionePatch.DataInstallazione = static_cast<int>(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 10)));
  window->AggiungiFiglio(new TfXzqvInfoVista);
  seen = Informazioni();
  EXPECT_EQ(seen.versione.toStdString(), "Versione 5.5 (Installata il 10/03/2024)");
  EXPECT_TRUE(seen.pannello);
  EXPECT_EQ(seen.classi, (QStringList{"TfXzqvInfoVista", "TXForm"}));
  EXPECT_TRUE(recorder->Shown().empty());  // the box, not a message
}

}  // namespace

#include "AboutBoxTest.moc"
