// The help look-ups without windows (pages, compiled addresses, customer help),
// MostraHelp over a help folder made in a temporary directory, the customer
// help window and the mini help driven offscreen.
#include "framework/controls/KDBCtrls.h"
#include "framework/help/KMiniHelp.h"
#include "framework/help/XCustomHelpBrowserForm.h"
#include "framework/help/kHtmlHelp.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/SessionInputs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

void Scrivi(const QString& path, const QByteArray& text = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(HelpRules, PagesOfTheHtmlFolder) {
  const QString h = "/opt/tavo/Help/TavoAgentiServer";
  const struct {
    const char* topic;
    const char* page;  // relative to h; nullptr when refused
  } cases[] = {
      {"", "/index.htm"},
      {"index", "/html/index.htm"},
      {"About", "/html/about.htm"},
      {"INDEX_35", "/html/index/index_35.htm"},
      {"BBAS0101F", "/html/bbas/bbas0101f.htm"},
      {"html\\ambiente\\ambiente_01_01.htm", "/html/ambiente/ambiente_01_01.htm"},
      {"ab", "/html/ab/ab.htm"},
      {"html/../../../etc/passwd", nullptr},
      {"../../etc/passwd", nullptr},
      {"html/../index.htm", "/index.htm"},
  };
  for (const auto& c : cases) {
    const QString expected = c.page ? h + c.page : QString();
    EXPECT_EQ(PaginaHelp(h, c.topic), expected) << c.topic;
  }
}

TEST(HelpRules, AddressesInTheCompiledHelpAndPaths) {
  const QString chm = "/opt/tavo/TavoAgentiServer.chm";
  EXPECT_EQ(IndirizzoHelpCompilato(chm, ""), chm);
  EXPECT_EQ(IndirizzoHelpCompilato(chm, "Index"), chm + "::/html/Index.htm");
  EXPECT_EQ(IndirizzoHelpCompilato(chm, "index_35"), chm + "::/html/index/index_35.htm");
  EXPECT_EQ(IndirizzoHelpCompilato(chm, "BBAS0101F"), chm + "::/html/bbas/BBAS0101F.htm");
  EXPECT_EQ(IndirizzoHelpCompilato(chm, "html/Pagina.HTM"), chm + "::html/Pagina.HTM");

  const TPercorsiHelp p = PercorsiHelpDelProgramma("/opt/tavo/TavoAgentiServer");
  EXPECT_EQ(p.CartellaHelp, "/opt/tavo/Help/TavoAgentiServer");
  EXPECT_EQ(p.FileHelpCHM, "/opt/tavo/TavoAgentiServer.chm");
  EXPECT_EQ(PercorsiHelpDelProgramma("/opt/tavo/Prova.bin").FileHelpCHM, "/opt/tavo/Prova.chm");
}

// A program folder, a custom folder, a recording message box and desktop.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    programma = dir.filePath("prog");
    custom = dir.filePath("custom");
    QDir().mkpath(programma);
    QDir().mkpath(custom);
    ImpostaPercorsiHelp(PercorsiHelpDelProgramma(programma + "/TavoAgentiServer"));
    SessionInputs().CustomFolder = custom + "/";
    previousDesktop = ImpostaApriDesktop([this](const QUrl& url) {
      opened << url;
      return true;
    });
    LiberaHelpPersonalizzato();
    ImpostaHelpTopicAttivo({});
  }
  void TearDown() override {
    LiberaHelpPersonalizzato();
    ImpostaApriDesktop(previousDesktop);
    ImpostaPercorsiHelp(PercorsiHelpDelProgramma(QCoreApplication::applicationFilePath()));
    SessionInputs().CustomFolder.clear();
    ImpostaHelpTopicAttivo({});
  }
  QString HtmlFolder() const { return programma + "/Help/TavoAgentiServer"; }
  void MakeHtmlFolder() { QDir().mkpath(HtmlFolder()); }
  void MakeChm() { Scrivi(programma + "/TavoAgentiServer.chm"); }
  QUrl Page(const QString& rel) const { return QUrl::fromLocalFile(HtmlFolder() + rel); }

  QTemporaryDir dir;
  QString programma, custom;
  QList<QUrl> opened;
  TApriDesktop previousDesktop;
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{presenter};
};

TEST_F(HelpTest, StandardSources) {
  // Nothing installed: nothing at all, even with customer help for the topic.
  Scrivi(custom + "/Help/BBAS0101F.pdf");
  EXPECT_FALSE(HelpDisponibile());
  MostraHelp("BBAS0101F");
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(presenter->Shown().empty());
  EXPECT_EQ(FCustomHelpBrowser(), nullptr);

  // Only the compiled file: no viewer on this platform, and the user is told.
  MakeChm();
  EXPECT_TRUE(HelpDisponibile());
  MostraHelp("BBAS0101F", true);
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text,
            MsgHelpCompilatoNonSupportato(programma + "/TavoAgentiServer.chm::/html/bbas/BBAS0101F.htm"));

  // With the folder too, the folder wins.
  MakeHtmlFolder();
  MostraHelp("BBAS0101F", true);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], Page("/html/bbas/bbas0101f.htm"));
  MostraHelp("", true);
  EXPECT_EQ(opened.last(), Page("/index.htm"));

  // A topic that climbs out of the folder opens nothing.
  presenter->Clear();
  MostraHelp("html/../../../../secret", true);
  EXPECT_EQ(opened.size(), 2);
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, MsgArgomentoHelpNonValido("html/../../../../secret"));
}

TEST_F(HelpTest, CustomerHelpLookUp) {
  const QString f = custom + "/Help";
  Scrivi(f + "/bbas0101f.pdf");  // named after the topic, written in another case
  Scrivi(f + "/Manuali/Ordini.PDF");
  Scrivi(f + "/mappato.pdf");
  Scrivi(dir.filePath("fuori.pdf"));
  const QStringList lines = {"; guide del cliente",
                             "BBAS0101F=mappato.pdf",
                             "ordi0001 = manuali\\ordini.pdf",
                             "ordi0001=mappato.pdf",
                             "FUGA=../../fuori.pdf",
                             "ASS=" + dir.filePath("fuori.pdf"),
                             "VUOTO="};
  const struct {
    const char* topic;
    QString file;
  } cases[] = {
      {"BBAS0101F", f + "/bbas0101f.pdf"},      // the PDF wins over the mapping
      {"ORDI0001", f + "/Manuali/Ordini.PDF"},  // first line wins, any case, "\" as "/"
      {"FUGA", ""},
      {"ASS", ""},
      {"VUOTO", ""},
      {"ALTRO", ""},
      {"../fuori", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrovaFileHelpPersonalizzato(f, lines, c.topic), c.file) << c.topic;

  // A link inside the folder that leads out of it is no file of the folder.
  ASSERT_TRUE(QFile::link(dir.filePath("fuori.pdf"), f + "/LINK.pdf"));
  EXPECT_EQ(TrovaFileHelpPersonalizzato(f, lines, "LINK"), "");

  EXPECT_EQ(CartellaHelpPersonalizzato(custom + "\\"), f);
  EXPECT_EQ(CartellaHelpPersonalizzato(""), "");
}

TEST_F(HelpTest, CustomerHelpWindow) {
  MakeHtmlFolder();
  Scrivi(custom + "/HELP/ORDI0001.pdf");
  Scrivi(custom + "/HELP/clienti.htm", "<html><body><p>Guida clienti</p></body></html>");
  Scrivi(custom + "/HELP/customhelp.cfg", "; pagine del cliente\r\nCLIE0001=clienti.htm\r\n");

  // A PDF goes to the desktop's viewer once, however often the topic is asked.
  MostraHelp("ORDI0001");
  MostraHelp("ORDI0001");
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(custom + "/HELP/ORDI0001.pdf"));
  TFCustomHelpBrowser* w = FCustomHelpBrowser();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Guida in linea");

  // A page of the configuration shows in the same window.
  MostraHelp("clie0001");
  EXPECT_EQ(FCustomHelpBrowser(), w);
  EXPECT_EQ(w->FTopic, "clie0001");
  EXPECT_EQ(w->WebBrowser->source(), QUrl::fromLocalFile(custom + "/HELP/clienti.htm"));
  EXPECT_TRUE(w->WebBrowser->toPlainText().contains("Guida clienti"));
  EXPECT_EQ(opened.size(), 1);

  // Ctrl+F1: the standard page of the topic, and the window goes.
  QPointer<TFCustomHelpBrowser> guard(w);
  QApplication::setActiveWindow(w);
  QTest::keyClick(w->WebBrowser, Qt::Key_F1, Qt::ControlModifier);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1], Page("/html/clie/clie0001.htm"));
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(FCustomHelpBrowser(), nullptr);

  // Topics without customer help go to the standard help.
  MostraHelp("BBAS0101F");
  EXPECT_EQ(opened.last(), Page("/html/bbas/bbas0101f.htm"));
  EXPECT_EQ(FCustomHelpBrowser(), nullptr);
}

TEST(MiniHelpRules, TextButtonAndPlace) {
  EXPECT_EQ(TestoMiniHelp("Prima riga|seconda#colonna %SF1%"), "Prima riga\nseconda\tcolonna F11");
  const struct {
    int context;
    bool file, disponibile;
    const char* topic;
    TAiutoMiniHelp azione;
  } cases[] = {
      {5, true, false, "", TAiutoMiniHelp::HelpContesto}, {5, false, true, "BBAS", TAiutoMiniHelp::HelpTopic},
      {0, true, true, "BBAS", TAiutoMiniHelp::HelpTopic}, {0, true, true, "", TAiutoMiniHelp::Beep},
      {5, false, false, "BBAS", TAiutoMiniHelp::Beep},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AzioneAiutoMiniHelp(c.context, c.file, c.disponibile, c.topic), c.azione) << c.context << c.topic;
    EXPECT_EQ(AiutoAbilitatoMiniHelp(c.context, c.file, c.disponibile, c.topic), c.azione != TAiutoMiniHelp::Beep);
  }
  const QRect screen(0, 0, 1024, 768);
  EXPECT_EQ(PosizioneMiniHelp(QRect(100, 100, 304, 140), screen), QRect(100, 100, 304, 140));
  EXPECT_EQ(PosizioneMiniHelp(QRect(900, 700, 304, 140), screen), QRect(1024 - 304 - 20, 768 - 140 - 20, 304, 140));
}

TEST_F(HelpTest, MiniHelpPopUp) {
  QWidget host;
  host.resize(200, 30);
  host.show();
  auto previous = EseguiMiniHelp();
  struct Restore {
    std::function<int(QDialog*)> f;
    ~Restore() { EseguiMiniHelp() = f; }
  } restore{previous};

  // No help: "&Aiuto" is off and F1 only beeps, the pop-up stays.
  bool seen = false;
  EseguiMiniHelp() = [&](QDialog* d) {
    auto* m = qobject_cast<TFKMiniHelp*>(d);
    EXPECT_NE(m, nullptr);
    if (!m) return 0;
    seen = true;
    EXPECT_EQ(m->lblHelp->text(), "Codice\ncliente");
    EXPECT_EQ(m->size(), QSize(304, 140));
    EXPECT_FALSE(m->btnAiuto->isEnabled());
    m->show();
    QApplication::setActiveWindow(m);
    QTest::keyClick(m, Qt::Key_F1);
    EXPECT_TRUE(m->isVisible());
    QTest::keyClick(m, Qt::Key_Escape);
    return m->result();
  };
  MostraMiniHelp(&host, "Codice|cliente", 0);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(opened.isEmpty());

  // With the HTML help and a current topic, F1 closes it and opens the topic's page;
  // a long text makes the pop-up taller.
  MakeHtmlFolder();
  ImpostaHelpTopicAttivo("CLIE0001");
  seen = false;
  EseguiMiniHelp() = [&](QDialog* d) {
    auto* m = static_cast<TFKMiniHelp*>(d);
    seen = true;
    EXPECT_TRUE(m->btnAiuto->isEnabled());
    EXPECT_GT(m->height(), 140);
    m->show();
    QApplication::setActiveWindow(m);
    QTest::keyClick(m, Qt::Key_F1);
    return m->result();
  };
  MostraMiniHelp(&host, QString("Riga lunga di aiuto|").repeated(12), 0);
  EXPECT_TRUE(seen);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], Page("/html/clie/clie0001.htm"));
}

// The callers below the help library reach it once it is installed: the main
// menu form's topic opens its page, a field's help text the mini help.
TEST_F(HelpTest, InstalledCallersOpenTheHelp) {
  const auto menuPrima = MostraHelpMenu();
  const auto miniPrima = MostraMiniAiuto();
  auto eseguiPrima = EseguiMiniHelp();
  InstallaChiamateHelp();
  MakeHtmlFolder();
  MostraHelpMenu()("XZQV0001");
  MostraHelpMenu()("index_10");
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0], Page("/html/xzqv/xzqv0001.htm"));
  EXPECT_EQ(opened[1], Page("/html/index/index_10.htm"));

  QWidget host;
  QString testo;
  EseguiMiniHelp() = [&](QDialog* d) {
    testo = static_cast<TFKMiniHelp*>(d)->lblHelp->text();
    return int(QDialog::Rejected);
  };
  MostraMiniAiuto()(&host, "Riga 1|Riga 2#x");
  EXPECT_EQ(testo, "Riga 1\nRiga 2\tx");
  EseguiMiniHelp() = eseguiPrima;
  MostraMiniAiuto() = miniPrima;
  MostraHelpMenu() = menuPrima;
}

}  // namespace
