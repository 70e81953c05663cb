// The about box and the two start-up splashes, offscreen.
#include "framework/shell/BaseForms.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/kAbout.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// Q_OBJECT gives the class a meta-object name of its own; without it the meta-object would report
// TXForm. The moc include at the end of the file belongs to these two classes.
class TfInfoBase : public TXForm {
  Q_OBJECT
 public:
  using TXForm::TXForm;
};
class TfInfoVista : public TfInfoBase {
  Q_OBJECT
 public:
  using TfInfoBase::TfInfoBase;
};

namespace {

// Keeps the event loop turning until the condition holds or ten seconds have passed. A timeout is
// not reported, so the caller has to check the condition again afterwards.
void ProcessUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The event is sent, not posted, so the widget has handled it when this returns and the caller can
// check the result at once. No single press or release goes before it.
void DoubleClick(QWidget* w) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<TFMDIMainBase>();
    window->resize(800, 600);
    window->show();
  }
  void TearDown() override {
    window->Settings().ConfermaUscita = false;
    window.reset();
  }
  // The child is activated explicitly because the box describes the active child, and the tests
  // should not depend on which window Qt would activate.
  void OpenChild(QWidget* child) { window->MdiArea()->setActiveSubWindow(window->AggiungiFiglio(child)); }
  std::unique_ptr<TFMDIMainBase> window;
};

TEST_F(AboutTest, TheBoxShowsTheVersionAndTheActiveChildsClassesUpToTheFormBase) {
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavo Agenti"));
  window->AboutDlg->Versione = QStringLiteral("Versione 5.5");

  // No child: no class panel, the double click does nothing.
  std::unique_ptr<TAboutFrm> box(window->AboutDlg->CreaForm(window->AboutDlg->Versione));
  EXPECT_EQ(box->windowTitle().toStdString(), "Informazioni su...");
  EXPECT_EQ(box->AppName->text().toStdString(), "Tavo Agenti");
  EXPECT_EQ(box->AppName1->text().toStdString(), "Tavo Agenti");
  EXPECT_EQ(box->Versione->text().toStdString(), "Versione 5.5");
  EXPECT_FALSE(box->VisualizzaPannello);
  EXPECT_TRUE(box->Classi().isEmpty());
  box->show();
  DoubleClick(box->TopPanel);
  EXPECT_TRUE(box->Pannello->isHidden());
  EXPECT_TRUE(box->lblEMail->isHidden());
  EXPECT_TRUE(box->lblWeb->isHidden());

  struct Case {
    const char* name;
    std::function<QWidget*()> child;
    QStringList classes;
  };
  // The two lists stop differently. TXForm is itself the last name of the first, while the second
  // leaves out QWidget: QLabel derives from QFrame, which derives from QWidget, so two names
  // remain.
  const Case cases[] = {
      {"a form of ours ends at the form base", [] { return new TfInfoVista; }, {"TfInfoVista", "TfInfoBase", "TXForm"}},
      {"a plain widget ends before Qt's base", [] { return new QLabel; }, {"QLabel", "QFrame"}},
  };
  for (const Case& c : cases) {
    OpenChild(c.child());
    // A new box is made after the child has become active, since the one made without a child has
    // no class panel.
    box.reset(window->AboutDlg->CreaForm(QStringLiteral("Versione 5.5")));
    box->show();
    EXPECT_TRUE(box->VisualizzaPannello) << c.name;
    EXPECT_EQ(box->Classi(), c.classes) << c.name;
    // The panel is still hidden, so isVisible would be false for everything in it; isVisibleTo
    // asks whether the separator would show along with the panel. With three classes separator 1
    // shows and separator 3 does not, with two classes separator 2 is the hidden one.
    EXPECT_TRUE(box->SeparatoriL[1]->isVisibleTo(box->Pannello)) << c.name;
    EXPECT_FALSE(box->SeparatoriL[c.classes.size()]->isVisibleTo(box->Pannello)) << c.name;
    EXPECT_TRUE(box->Pannello->isHidden()) << c.name;
    // The picture and the top panel work the same switch: the first double click opens the panel,
    // the second closes it again.
    DoubleClick(box->Immagine1);
    EXPECT_TRUE(box->Pannello->isVisible()) << c.name;
    EXPECT_TRUE(box->pLinkWEB->isHidden()) << c.name;  // no link provider
    DoubleClick(box->TopPanel);
    EXPECT_TRUE(box->Pannello->isHidden()) << c.name;
    window->MdiArea()->closeAllSubWindows();
    QCoreApplication::processEvents();
  }
}

TEST_F(AboutTest, ExecuteIsModalAndOkClosesIt) {
  window->AboutDlg->Versione = QStringLiteral("Versione 5.5");
  QString shown;
  bool modal = false;
  // Execute does not return until the box is closed, so the look and the click are queued
  // beforehand and run inside its event loop. The values are copied out because the box is not
  // available after the call.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<TAboutFrm*>(QApplication::activeModalWidget());
    if (!box) return;
    modal = box->isModal();
    shown = box->Versione->text();
    box->btOk->click();
  });
  window->AboutDlg->Execute(QStringLiteral("Versione 5.5 (Installata il 10/03/2024)"));
  EXPECT_TRUE(modal);
  // The text passed to Execute is shown, not the shorter one set in Versione above.
  EXPECT_EQ(shown.toStdString(), "Versione 5.5 (Installata il 10/03/2024)");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AboutTest, TheOlderSplashClosesAtItsTimersFirstTick) {
  TAboutDlg& about = *window->AboutDlg;
  about.Versione = QStringLiteral("Versione 5.5");
  about.NewInit = false;
  // Disabled by hand, so that the check at the end can only pass if closing the splash enables the
  // window again.
  window->setEnabled(false);
  about.ExecuteInitFrm();
  auto* splash = qobject_cast<TInitForm*>(about.InitForm());
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->size(), QSize(400, 234));
  EXPECT_EQ(splash->Versione->text().toStdString(), "Versione 5.5");
  EXPECT_FALSE(splash->Timer->isActive());
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_NE(about.InitForm(), nullptr);  // stays until its timer runs

  about.AbilitaTimerInitForm();
  EXPECT_TRUE(splash->Timer->isActive());
  // InitForm becoming null is the sign that the splash has closed. From here on the splash pointer
  // must not be used.
  ProcessUntil([&] { return about.InitForm() == nullptr; });
  EXPECT_EQ(about.InitForm(), nullptr);
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AboutTest, TheNewerSplashEndsAfterItsPauseWithTheMainFormEnabled) {
  TAboutDlg& about = *window->AboutDlg;
  about.Versione = QStringLiteral("Versione 5.5");
  about.NewInit = true;
  // Each pass expects exactly one of the two backgrounds to be visible.
  for (const bool xp : {true, false}) {
    about.XPLogo = xp;
    about.ExecuteInitFrm();
    auto* splash = qobject_cast<TNewInitForm*>(about.InitForm());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(window->isEnabled());  // enabled first
    EXPECT_EQ(splash->size(), QSize(562, 301));
    EXPECT_EQ(splash->SfondoXP->isVisible(), xp);
    EXPECT_EQ(splash->Sfondo->isVisible(), !xp);
    EXPECT_EQ(splash->Versione->text().toStdString(), "Versione 5.5");
    // Disabled again, so that the check below shows the window being enabled at the end of the
    // splash too.
    window->setEnabled(false);
    QElapsedTimer clock;
    clock.start();
    about.AbilitaTimerInitForm();
    // Unlike with the older splash, the call itself lasts through the pause: when it returns, at
    // least 1500 ms have gone by and the splash is gone, so no event loop has to be run here.
    EXPECT_GE(clock.elapsed(), 1500) << xp;
    EXPECT_EQ(about.InitForm(), nullptr) << xp;
    EXPECT_TRUE(window->isEnabled()) << xp;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << xp;
  }
}

TEST_F(AboutTest, ALongTitleOnTheNewerSplashShrinksUntilItFits) {
  const QString before = QGuiApplication::applicationDisplayName();
  // Sixty wide letters do not fit at the normal 24 points. The splash takes the name when it is
  // built, so the old name can be put back right away and is the one the second splash gets.
  QGuiApplication::setApplicationDisplayName(QString(60, u'W'));
  TNewInitForm splash(window.get());
  QGuiApplication::setApplicationDisplayName(before);
  EXPECT_LT(splash.AppName->font().pointSize(), 24);
  // The text must leave ten pixels of the label's width free, measured with the font that was
  // finally chosen.
  EXPECT_LE(QFontMetrics(splash.AppName->font()).horizontalAdvance(splash.AppName->text()),
            splash.AppName->width() - 10);
  TNewInitForm shortTitle(window.get());
  EXPECT_EQ(shortTitle.AppName->font().pointSize(), 24);
}

}  // namespace

#include "AboutTest.moc"
