// The help of a view: the topic it was opened with becomes the program's
// current one, and again at each activation.
#include "AgentiViewsFixture.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "framework/help/kHtmlHelp.h"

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
  }
  void TearDown() override {
    ImpostaApriDesktop(apriPrima);
    ImpostaPercorsiHelp(percorsi);
    ImpostaHelpTopicAttivo(QString());
    AgentiViewsFixture::TearDown();
  }
  QTemporaryDir help;
  TPercorsiHelp percorsi;
  TApriDesktop apriPrima;
  QList<QUrl> aperti;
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

}  // namespace

TAVO_INSTANTIATE_BACKENDS(HelpVistaTest);
