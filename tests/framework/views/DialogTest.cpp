// The dialog bases offscreen: the notice dialog's pages and its copy, the
// dialog's Enter and arrow keys, and its creation through the registry.
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/kIMainFN.h"
#include "framework/controls/KPageControl.h"
#include "framework/views/dlgBase.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Gives each test a recording presenter, so messages are collected instead of shown. The
// presenter, the dialog runner and the INI data are shared by the whole process, so TearDown puts
// them back.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter = std::make_shared<TRecordingMessagePresenter>();
    // The call returns the presenter it replaced, which TearDown installs again.
    previous = SetMessagePresenter(presenter);
  }
  void TearDown() override {
    // The tests' runners capture locals by reference and stay installed after those locals are
    // gone. Going back to a plain exec keeps a later dialog from calling into them.
    EseguiDialogoSegnalazioni() = [](QDialog* d) { return d->exec(); };
    SetIDatiINI(nullptr);
    SetMessagePresenter(previous);
  }
  // The pages MostraSegnalazioni shows, and "&Appunti" pressed on it.
  std::vector<bool> Mostra(const QStringList& testi, int n, QString* appunti = nullptr) {
    // Filled by the runner below while MostraSegnalazioni is still on the stack, so it is complete
    // when that call returns.
    std::vector<bool> visibili;
    EseguiDialogoSegnalazioni() = [&](QDialog* d) {
      auto* s = qobject_cast<TfdlgSegnalazioni*>(d);
      for (int p = 0; p < 4; ++p) visibili.push_back(s->PageControl->isTabVisible(p));
      EXPECT_EQ(s->windowTitle(), "Avvisi");
      if (appunti) {
        // The known text makes the copy provable: if the button did nothing, the clipboard would
        // still read "prima", even where the expected copy is empty.
        QApplication::clipboard()->setText("prima");
        QTest::mouseClick(s->btOk, Qt::LeftButton);
        *appunti = QApplication::clipboard()->text();
      }
      // Returning without exec means no modal loop starts, so the test doesn't wait for a user.
      return 0;
    };
    MostraSegnalazioni(nullptr, "Avvisi", testi, n);
    return visibili;
  }
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::shared_ptr<IMessagePresenter> previous;
};

TEST_F(DialogTest, NoticePagesAndTheCopy) {
  // The strings go in pairs, the second being the page's text. A pair with an empty text leaves
  // its page hidden, and two filled pairs show the first two of the four pages.
  EXPECT_EQ(Mostra({"Errori", ""}, 1), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(Mostra({"Errori", "riga 1"}, 1), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(Mostra({"Errori", "riga 1", "Avvisi", "riga 2"}, 3), (std::vector<bool>{true, true, false, false}));
  QString appunti = "x";
  Mostra({"Errori", "riga 1"}, 1, &appunti);
  EXPECT_EQ(appunti, "riga 1");
  Mostra({"Errori", ""}, 1, &appunti);  // an empty page: an empty text, and still the message
  EXPECT_EQ(appunti, "");
  // One message for each press of the button; the three calls without a clipboard pointer pressed
  // nothing.
  ASSERT_EQ(presenter->Shown().size(), 2u);
  EXPECT_EQ(presenter->Shown().back().text,
            "Le informazioni sono state copiate negli appunti di Windows. Adesso possono essere copiate "
            "nell'applicazione desiderata.");
}

// A registered class takes the notice dialog's place.
class TfdlgSegnalazioniProva : public TfdlgSegnalazioni {
 public:
  using TfdlgSegnalazioni::TfdlgSegnalazioni;
  // The suffix in the title shows which class was created, while the rest of the work stays with
  // the base.
  void ImpostaSegnalazioni(const QString& titolo, const QStringList& testi, int n) override {
    TfdlgSegnalazioni::ImpostaSegnalazioni(titolo + " (prova)", testi, n);
  }
};

TEST_F(DialogTest, TheRegistryChoosesTheClass) {
  // The derived class is registered under the base's name, the one under which the notice dialog
  // is looked up.
  XRegisterDlgClass("TfdlgSegnalazioni", DialogClassOf<TfdlgSegnalazioniProva>("TfdlgSegnalazioniProva"), true, false);
  QString titolo;
  EseguiDialogoSegnalazioni() = [&](QDialog* d) {
    titolo = d->windowTitle();
    return 0;
  };
  MostraSegnalazioni(nullptr, "Avvisi", {"a", "b"}, 1);
  // TearDown doesn't touch the registry. Left registered, the class would also turn the titles
  // checked in Mostra into "Avvisi (prova)".
  XClearDlgClasses();
  EXPECT_EQ(titolo, "Avvisi (prova)");
}

TEST_F(DialogTest, EnterAndArrowsMoveBetweenFields) {
  QTemporaryDir dir;
  auto ini = std::make_unique<TIDatiINI>(QStringList{}, dir.filePath("prova"));
  ini->TastoEnter = true;
  SetIDatiINI(std::move(ini));
  TfdlgBase d;
  auto* a = new QLineEdit(d.Contenuto);
  auto* b = new QLineEdit(d.Contenuto);
  auto* list = new QListWidget(d.Contenuto);
  list->addItems({"uno", "due", "tre"});
  b->move(0, 30);
  list->move(0, 60);
  // Enter and Down follow this chain, a to b to list, and Shift+Enter walks it backwards.
  QWidget::setTabOrder(a, b);
  QWidget::setTabOrder(b, list);
  d.show();
  // Focus takes effect only in an active window, so the dialog is activated and the events are
  // processed before the first key.
  QApplication::setActiveWindow(&d);
  a->setFocus();
  QApplication::processEvents();
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), b);
  QTest::keyClick(b, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), a);
  EXPECT_TRUE(d.isVisible());  // Enter pressed no button
  QTest::keyClick(a, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), b);
  list->setFocus();
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Down);  // the list keeps its arrows
  EXPECT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(list->currentRow(), 1);
}

}  // namespace
