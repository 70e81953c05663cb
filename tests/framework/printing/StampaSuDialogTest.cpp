// The print-to dialog driven as a user drives it: which buttons a caller and
// the export devices allow, the groups, the file checks, the e-mail through
// the tests' mail server, and the administrators' shortcuts.

#include "framework/data/XDataSet.h"
#include "framework/data/XQuery.h"
#include "framework/printing/MailClientLauncher.h"
#include "framework/printing/XMessageEmail.h"
#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSuDialog.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"
#include "framework/data/XDizionario.h"
#include "support/SmtpTestServer.h"
#include "support/TestLoginDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavotest;

namespace {

// A report module's owner: a report over a query, and a second query.
struct Modulo {
  // Parent of the report and the queries, which it deletes with itself. It must stay the first
  // member, since the initialisers below take its address.
  QObject owner;
  TXReport* report = new TXReport(&owner);
  TXQuery* q1 = new TXQuery(&owner);
  TXQuery* q2 = new TXQuery(&owner);
  // Gets neither text nor index, and the SQL file written by Ctrl+F12 has no section for it.
  TXQuery* vuota = new TXQuery(&owner);
  Modulo() {
    // This name comes back as the proposed file name, the subject of the e-mail and the name of
    // its attachment.
    report->PrinterSetup.DocumentName = QStringLiteral("Elenco agenti");
    TXBand* title = report->AddBand(TXBandKind::Title, 20);
    title->Add<TXLabel>(QStringLiteral("T"), QRectF(0, 2, 120, 8))->Caption = QStringLiteral("Elenco degli agenti");
    q1->SetXSQL({QStringLiteral("SELECT IdUtente, DsUtente"), QStringLiteral("FROM Utenti")});
    // The index becomes the section heading in the SQL file: 1 gives [SQL_1], 2 gives [SQL_2].
    q1->SetXSQLIndex(1);
    q2->SetXSQL({QStringLiteral("SELECT IdDitta FROM Ditte")});
    q2->SetXSQLIndex(2);
  }
};

class StampaSuDialogTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(LoginTemplate());
    // Returns without skipping, so each test has to check db itself before it uses login.
    if (!db) return;
    login = ConnectLoginDatabase(*db);
    messages = std::make_shared<TRecordingMessagePresenter>();
    // The call returns the presenter it replaces, which TearDown installs again.
    previous_ = SetMessagePresenter(messages);
    beeps = 0;
    // The hooks here and below capture this fixture. TearDown must clear them, or a later call
    // would reach a destroyed object.
    StampaSuHooks().Beep = [this] { ++beeps; };
    savedUser_ = UtenteCorrente();
    // Collects the texts of the first page instead of opening a preview window, so a test can tell
    // which report was previewed.
    ReportDevices().Preview = [this](const TXPageArchive& a, const TXPreviewSource&) { previewed << a.Texts(0); };
  }
  void TearDown() override {
    if (login) {
      LiberaPrintDevices();
      StampaSuHooks().Beep = nullptr;
      ReportDevices().Preview = nullptr;
      XMessageEmailConfig().Reset();
      UtenteCorrente() = savedUser_;
      SetMessagePresenter(previous_);
    }
    login.reset();
    DatabaseTest::TearDown();
  }
  // With false the table is left without row 0. The row has to be in before CreaPrintDevices, so a
  // test that changes it frees the devices and creates them again.
  void Devices(bool row0) {
    if (row0)
      login->ExecSQL(
          QStringLiteral("INSERT INTO ExportDevices (IdExportDevices, AcrobatLibrary, ExcelLibrary, "
                         "WordLibrary, HTMLLibrary, TextLibrary) VALUES (0, 'E', 'E', 'W', 'E', 'E')"));
    CreaPrintDevices(login.get());
  }
  static QStringList Visibili(TfXStampaSu& dlg) {
    QStringList out;
    // isHidden() reads the button's own state, while isVisible() would be false for every button
    // of a dialog not yet shown. The captions come in the order of the table, and the expected
    // lists depend on it.
    for (const TXPulsanteStampaSu& p : PulsantiStampaSu())
      if (!dlg.Pulsante(p.tag)->isHidden()) out << QString::fromUtf8(p.caption);
    return out;
  }

  std::unique_ptr<TXDatabase> login;
  std::shared_ptr<TRecordingMessagePresenter> messages;
  std::shared_ptr<IMessagePresenter> previous_;
  TUtenteCorrente savedUser_;
  int beeps = 0;
  QStringList previewed;
  QTemporaryDir dir;
};

TEST_P(StampaSuDialogTest, TheCallerAndTheDevicesChooseTheButtons) {
  if (!db) GTEST_SKIP();
  Devices(false);
  Modulo m;
  TXStampaSu s;
  s.Report = m.report;
  {
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    // Without row 0 nothing goes through a device.
    EXPECT_EQ(Visibili(dlg), (QStringList{"Anteprima", "Stampa", "Stampa...", "XML"}));
  }
  // The devices made without row 0 are dropped and built again with it. The same request s then
  // offers E-Mail, Acrobat, Excel, HTML and the text file as well.
  LiberaPrintDevices();
  Devices(true);
  {
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    EXPECT_EQ(Visibili(dlg), (QStringList{"Anteprima", "Stampa", "Stampa...", "E-Mail", "Acrobat", "Excel", "XML",
                                          "HTML", "File di testo"}));  // never "Word", "Fax", "Lotus 1-2-3"
    // XML and the data-only export need the report's database pipeline.
    EXPECT_FALSE(dlg.Pulsante(12)->isEnabled());
    EXPECT_FALSE(dlg.ckSoliDati->isEnabled());
    EXPECT_FALSE(dlg.btnDefault->isVisibleTo(&dlg));  // no association handler
  }
  // The devices are unchanged: this flag alone takes away every export except the text file, and
  // the e-mail too.
  s.Aghi = true;
  {
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    EXPECT_EQ(Visibili(dlg), (QStringList{"Anteprima", "Stampa", "Stampa...", "File di testo"}));
  }
  s.Aghi = false;
  // The caller's own set narrows the choice further. With one kind left, its button is already
  // checked when the dialog opens.
  s.TipiStampa = TXTipiStampa{tsAnteprima};
  {
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    EXPECT_EQ(Visibili(dlg), QStringList{"Anteprima"});
    EXPECT_TRUE(dlg.Pulsante(1)->isChecked());
    // The export group has nothing to show: a beep, and the print group stays open.
    QTest::mouseClick(dlg.btnEsporta, Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(dlg.GruppoAperto(), 1);
    EXPECT_TRUE(dlg.pnlStampa->isVisibleTo(&dlg));
    // The click runs its handler before it returns, so the result can be read at once and the
    // preview hook has already filled previewed.
    QTest::mouseClick(dlg.btOkey, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(previewed.contains(QStringLiteral("Elenco degli agenti")));
}

TEST_P(StampaSuDialogTest, TheExportGroupAndItsFile) {
  if (!db) GTEST_SKIP();
  Devices(true);
  Modulo m;
  TXStampaSu s;
  s.Report = m.report;
  TfXStampaSu dlg(s);
  dlg.PreparaDialogo(false);
  EXPECT_EQ(dlg.GruppoAperto(), 1);
  EXPECT_EQ(dlg.Pagine->currentIndex(), 0);  // the printers' page
  QTest::mouseClick(dlg.btnEsporta, Qt::LeftButton);
  EXPECT_EQ(dlg.GruppoAperto(), 2);
  EXPECT_FALSE(dlg.pnlStampa->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.pnlEsporta->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.Pulsante(7)->isChecked());  // "Word" never shows: the first visible, "Excel"
  EXPECT_EQ(dlg.Pagine->currentIndex(), 3);
  EXPECT_TRUE(dlg.edFile->text().endsWith(QStringLiteral("Elenco agenti.xlsx"))) << dlg.edFile->text().toStdString();
  EXPECT_TRUE(dlg.ckSoliDati->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.ckSoliDati->isChecked());
  // Changing the format replaces the extension in the file box, .xlsx with .htm, and hides the
  // data-only box, in line with EsportaSoliDati, which is false for HTML whatever the box says.
  QTest::mouseClick(dlg.Pulsante(9), Qt::LeftButton);  // "HTML"
  EXPECT_FALSE(dlg.ckSoliDati->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.edFile->text().endsWith(QStringLiteral(".htm")));

  // A file in a folder that does not exist: asked once, the whole path made.
  const QString file = dir.filePath(QStringLiteral("uno/due/elenco.htm"));
  dlg.edFile->setText(file);
  // The answer must be queued before the click, because the question is asked and answered inside
  // it.
  messages->QueueAnswer(mrYes);
  QTest::mouseClick(dlg.btOkey, Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Counts the question by its text, so other messages do not matter. Two folders are missing,
  // "uno" and "due", but it may appear only once.
  int asked = 0;
  for (const TMessageRequest& r : messages->Shown())
    if (r.text == QStringLiteral("La cartella specificata non esiste. Si desidera crearla?")) ++asked;
  EXPECT_EQ(asked, 1);

  // No: nothing written, the dialog stays open.
  TfXStampaSu again(s);
  // A second dialog on the same request, as the first has already been accepted. It opens on the
  // print group again, so the export group has to be clicked once more.
  again.PreparaDialogo(false);
  QTest::mouseClick(again.btnEsporta, Qt::LeftButton);
  const QString other = dir.filePath(QStringLiteral("tre/elenco.xlsx"));
  again.edFile->setText(other);
  messages->QueueAnswer(mrNo);
  QTest::mouseClick(again.btOkey, Qt::LeftButton);
  EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("tre"))).exists());
  EXPECT_NE(again.result(), QDialog::Accepted);
  EXPECT_TRUE(again.btOkey->isEnabled());
  // No answer is queued here: an empty name is refused with a message before any question about
  // folders.
  again.edFile->clear();
  QTest::mouseClick(again.btOkey, Qt::LeftButton);
  EXPECT_EQ(messages->Shown().back().text, QStringLiteral("E' necessario indicare il nome del file!"));
}

TEST_P(StampaSuDialogTest, TheEmailCarriesThePdfUnderTheDocumentName) {
  if (!db) GTEST_SKIP();
  Devices(true);
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  TXMessageEmailMapiConfigFactory& cfg = XMessageEmailConfig();
  // Sends by SMTP to the test server on this machine, at the port it reports, so no mail leaves
  // the computer.
  cfg.FEmailType = etSmtp;
  cfg.FHost = QStringLiteral("127.0.0.1");
  cfg.FPort = server.Port();
  cfg.FEMailMittente = QStringLiteral("ufficio@example.it");
  Modulo m;
  TXStampaSu s;
  s.Report = m.report;
  // The blank entry between the semicolons and the one after the last are dropped, which leaves
  // two recipients.
  s.EMailA = QStringLiteral("a@example.it; ;b@example.it;");
  s.EMailMessage = QStringLiteral("In allegato l'elenco.");
  const QString temp = CartelleSpeciali().Temp();
  // The temporary folder may already hold such files, so the test compares its listing before and
  // after instead of expecting none.
  const QStringList before = QDir(temp).entryList({QStringLiteral("rpt*")}, QDir::Files);
  TfXStampaSu dlg(s);
  dlg.PreparaDialogo(false);
  QTest::mouseClick(dlg.Pulsante(4), Qt::LeftButton);
  EXPECT_EQ(dlg.Pagine->currentIndex(), 1);
  EXPECT_EQ(dlg.edOggetto->text(), QStringLiteral("Elenco agenti"));
  // The proposed subject is overwritten to show that the edited text is sent, while the attachment
  // keeps the document's name.
  dlg.edOggetto->setText(QStringLiteral("Oggetto"));
  QTest::mouseClick(dlg.btOkey, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const auto messages_ = server.Messages();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Recipients, (QStringList{"<a@example.it>", "<b@example.it>"}));
  EXPECT_EQ(SmtpTestHeader(messages_[0].Data, "Subject"), "Oggetto");
  const auto parts = SmtpTestParts(messages_[0].Data);
  // One part for the message text and one for the PDF, in that order.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(QString::fromUtf8(parts[0].Body), QStringLiteral("In allegato l'elenco."));
  EXPECT_TRUE(parts[1].Headers.contains("filename=\"Elenco agenti.pdf\""));
  EXPECT_TRUE(parts[1].Body.startsWith("%PDF"));
  EXPECT_EQ(QDir(temp).entryList({QStringLiteral("rpt*")}, QDir::Files), before);  // the temporary PDF is gone

  // A failed send only warns, and the file is gone all the same.
  cfg.FEmailType = etMapi;
  MailClientLauncher::SetProgram(QStringLiteral("/nonexistent/xdg-email"));
  TfXStampaSu mapi(s);
  mapi.PreparaDialogo(false);
  QTest::mouseClick(mapi.Pulsante(4), Qt::LeftButton);
  QTest::mouseClick(mapi.btOkey, Qt::LeftButton);
  EXPECT_TRUE(messages->Shown().back().text.startsWith(QStringLiteral("Errore durante l'invio della email: ")));
  EXPECT_EQ(QDir(temp).entryList({QStringLiteral("rpt*")}, QDir::Files), before);
  // Handed to the desktop's mail program, which reads it later: the file stays.
  MailClientLauncher::SetProgram(QStringLiteral("/bin/true"));
  TfXStampaSu desktop(s);
  desktop.PreparaDialogo(false);
  QTest::mouseClick(desktop.Pulsante(4), Qt::LeftButton);
  QTest::mouseClick(desktop.btOkey, Qt::LeftButton);
  QStringList kept = QDir(temp).entryList({QStringLiteral("rpt*")}, QDir::Files);
  // Taking away the files seen at the start leaves those of this send, exactly one. The test
  // deletes it, since the dialog leaves it in place.
  for (const QString& f : before) kept.removeAll(f);
  ASSERT_EQ(kept.size(), 1);
  QFile::remove(QDir(temp).filePath(kept.first()));
  // The program is a static setting that outlives the test, so it is cleared for those that
  // follow.
  MailClientLauncher::SetProgram(QString());
}

TEST_P(StampaSuDialogTest, OnlyAdministratorsHaveTheShortcuts) {
  if (!db) GTEST_SKIP();
  Devices(false);
  Modulo m;
  TXStampaSu s;
  s.Report = m.report;
  // The folders custom/Reports are not made by the test, so the export has to create them before
  // it can write the file.
  s.XDEFFiles.SQL = dir.filePath(QStringLiteral("custom/Reports/elenco.sql"));
  UtenteCorrente().Admin = false;
  {
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    dlg.show();
    // Qt delivers shortcuts only in the active window, so without show() and this call the silence
    // expected below would prove nothing.
    QApplication::setActiveWindow(&dlg);
    QTest::keyClick(&dlg, Qt::Key_F12, Qt::AltModifier);
    QTest::keyClick(&dlg, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_TRUE(messages->Shown().empty());
    EXPECT_FALSE(QFile::exists(s.XDEFFiles.SQL));
  }
  UtenteCorrente().Admin = true;
  TfXStampaSu dlg(s);
  dlg.PreparaDialogo(false);
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  QTest::keyClick(&dlg, Qt::Key_F12, Qt::AltModifier);
  // Exactly one message in all: the two keys pressed before, without the administrator's right,
  // added none.
  ASSERT_EQ(messages->Shown().size(), 1u);
  EXPECT_EQ(messages->Shown().back().text,
            QStringLiteral("Modifica layout non disponibile per il report selezionato!"));
  // Answers the question that Ctrl+F12 asks before it writes the SQL file.
  messages->QueueAnswer(mrYes);
  QTest::keyClick(&dlg, Qt::Key_F12, Qt::ControlModifier);
  QStringList righe;
  ASSERT_TRUE(ReadDictionaryText(s.XDEFFiles.SQL, righe));
  while (!righe.isEmpty() && righe.back().isEmpty()) righe.removeLast();
  // Each query with a text gets its heading and its lines as they were set, with an empty line
  // between sections. Trailing empty lines were removed above, so they do not count.
  EXPECT_EQ(righe, (QStringList{"[SQL_1]", "SELECT IdUtente, DsUtente", "FROM Utenti", "", "[SQL_2]",
                                "SELECT IdDitta FROM Ditte"}));
}

TEST(StampaSuRules, FileNamesAndGroups) {
  EXPECT_EQ(NomeFileValido(QStringLiteral("Fatt. 1/2026: \"A\" <b>?*|\\")),
            QStringLiteral("Fatt_ 1_2026_ _A_ _b_____"));
  // The braces set every entry to false; only tags 7 and 9, both in group 2, are then made
  // visible.
  TXVisibiliStampaSu v{};
  v[7] = v[9] = true;
  EXPECT_EQ(PulsanteDelGruppo(2, 6, v), 7);  // preferred hidden: the first visible
  EXPECT_EQ(PulsanteDelGruppo(2, 9, v), 9);
  EXPECT_EQ(PulsanteDelGruppo(2, 2, v), 7);  // a tag of the other group
  // 0 stands for no button at all, so a caller must test for it before using the result as a tag.
  EXPECT_EQ(PulsanteDelGruppo(1, 2, v), 0);  // nothing visible in the print group
  EXPECT_EQ(EstensioneTagStampaSu(7), QStringLiteral("xlsx"));
  EXPECT_EQ(PaginaTagStampaSu(4), 1);
  // XML is data only even with the box off, and HTML is not even with it on. The text file is
  // checked with the box on.
  EXPECT_TRUE(EsportaSoliDati(tsXML, false));
  EXPECT_TRUE(EsportaSoliDati(tsTXT, true));
  EXPECT_FALSE(EsportaSoliDati(tsHTML, true));
}

TAVO_INSTANTIATE_BACKENDS(StampaSuDialogTest);

}  // namespace
