// The help of a view: the topic it was opened with becomes the program's
// current one, and again at each activation.
#include "AgentiViewsFixture.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KMainWindowLink.h"
#include "framework/help/KMiniHelp.h"
#include "framework/help/kHtmlHelp.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace agentiviews;

namespace {

class HelpVistaTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    percorsi = PercorsiHelp();
    apriPrima = ImpostaApriDesktop([this](const QUrl& u) {
      aperti << u;
      return true;
    });
    QDir().mkpath(help.filePath("Help"));
    eseguiPrima = EseguiMiniHelp();
    // A pop-up a case does not expect fails it instead of waiting for a user.
    EseguiMiniHelp() = [](QDialog*) {
      ADD_FAILURE() << "mini help shown";
      return int(QDialog::Rejected);
    };
  }
  void TearDown() override {
    if (eseguiPrima) EseguiMiniHelp() = eseguiPrima;
    // The controls' events to the window go with the window.
    if (collegata) {
      OnAbilitaRicercaManutenzione = abilitaPrima;
      OnMostraKHint = hintPrima;
    }
    ImpostaApriDesktop(apriPrima);
    ImpostaPercorsiHelp(percorsi);
    ImpostaHelpTopicAttivo(QString());
    AgentiViewsFixture::TearDown();
  }
  QTemporaryDir help;
  TPercorsiHelp percorsi;
  TApriDesktop apriPrima;
  QList<QUrl> aperti;
  std::function<int(QDialog*)> eseguiPrima;
  bool collegata = false;
  TAbilitaRicercaManutenzioneEvent abilitaPrima;
  TMostraKHintEvent hintPrima;

  // The devices view opened from the menu with its topic, the focus in its
  // description field.
  TFXzqvAgentiViewDispositivi* ApriDispositivi() {
    abilitaPrima = OnAbilitaRicercaManutenzione;
    hintPrima = OnMostraKHint;
    collegata = true;
    CollegaControlliFinestraPrincipale(*window);
    window->kUltimaSceltaHelp = "XZQV0002";
    Scegli("_XZQV2");
    auto* v = dynamic_cast<TFXzqvAgentiViewDispositivi*>(Attiva());
    if (!v) return nullptr;
    QApplication::setActiveWindow(window.get());
    v->DsDispositivo->setFocus();
    QApplication::processEvents();
    return v;
  }
  QUrl Pagina(const QString& rel) const { return QUrl::fromLocalFile(help.filePath("Help") + rel); }
};

TEST_P(HelpVistaTest, TheViewsTopicBecomesTheCurrentOne) {
  ImpostaPercorsiHelp({help.filePath("Help"), QString()});
  window->kUltimaSceltaHelp = "XZQV0002";
  Scegli("_XZQV2");
  auto* v = dynamic_cast<TFXzqvAgentiViewDispositivi*>(Attiva());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->HTMLHelpTopic, "XZQV0002");
  EXPECT_EQ(HelpTopicAttivo(), "XZQV0002");
  ImpostaHelpTopicAttivo("altro");
  v->OnActivate();
  EXPECT_EQ(HelpTopicAttivo(), "XZQV0002");
}

// F1 in a field without help text reaches the view, which opens its topic's
// page; the main window's own F1 command does not take it first.
TEST_P(HelpVistaTest, HelpKeyInTheViewOpensItsTopic) {
  ImpostaPercorsiHelp({help.filePath("Help"), QString()});
  auto* v = ApriDispositivi();
  ASSERT_TRUE(v);
  ASSERT_EQ(QApplication::focusWidget(), v->DsDispositivo);
  v->DsDispositivo->Aiuto.clear();
  QTest::keyClick(v->DsDispositivo, Qt::Key_F1);
  ASSERT_EQ(aperti.size(), 1);
  EXPECT_EQ(aperti[0], Pagina("/html/xzqv/xzqv0002.htm"));

  // The field-help button runs the help of the focused field (none here).
  aperti.clear();
  window->sbHelpC->click();
  EXPECT_TRUE(aperti.isEmpty());
}

// A field with help text shows the mini help: "|" a new line, "#" a tab;
// "&Aiuto" opens the view's topic.
TEST_P(HelpVistaTest, HelpKeyInAFieldShowsTheMiniHelp) {
  ImpostaPercorsiHelp({help.filePath("Help"), QString()});
  auto* v = ApriDispositivi();
  ASSERT_TRUE(v);
  v->DsDispositivo->Aiuto = "Riga 1|Riga 2#x";
  int mostrati = 0;
  EseguiMiniHelp() = [&](QDialog* d) {
    auto* m = qobject_cast<TFKMiniHelp*>(d);
    EXPECT_TRUE(m);
    if (!m) return 0;
    ++mostrati;
    EXPECT_EQ(m->lblHelp->text(), "Riga 1\nRiga 2\tx");
    EXPECT_TRUE(m->btnAiuto->isEnabled());
    m->show();
    m->btnAiuto->click();
    return m->result();
  };
  QTest::keyClick(v->DsDispositivo, Qt::Key_F1);
  EXPECT_EQ(mostrati, 1);
  ASSERT_EQ(aperti.size(), 1);
  EXPECT_EQ(aperti[0], Pagina("/html/xzqv/xzqv0002.htm"));

  // The main window's field-help button does the same on the focused field.
  aperti.clear();
  v->DsDispositivo->setFocus();
  window->sbHelpC->click();
  EXPECT_EQ(mostrati, 2);
  EXPECT_EQ(aperti.size(), 1);
}

// Without a help folder F1 in the view opens nothing and the mini help's
// "&Aiuto" is off.
TEST_P(HelpVistaTest, WithoutHelpNothingOpens) {
  ImpostaPercorsiHelp({help.filePath("Nessuna"), help.filePath("Nessuno.chm")});
  auto* v = ApriDispositivi();
  ASSERT_TRUE(v);
  v->DsDispositivo->Aiuto.clear();
  QTest::keyClick(v->DsDispositivo, Qt::Key_F1);
  EXPECT_TRUE(aperti.isEmpty());

  v->DsDispositivo->Aiuto = "Riga 1";
  bool visto = false;
  EseguiMiniHelp() = [&](QDialog* d) {
    visto = true;
    auto* m = static_cast<TFKMiniHelp*>(d);
    EXPECT_FALSE(m->btnAiuto->isEnabled());
    return int(QDialog::Rejected);
  };
  QTest::keyClick(v->DsDispositivo, Qt::Key_F1);
  EXPECT_TRUE(visto);
  EXPECT_TRUE(aperti.isEmpty());
}

}  // namespace

TAVO_INSTANTIATE_BACKENDS(HelpVistaTest);
