// The options dialog in the running program: the e-mail account set by the
// user, stored with the user, read back at the next login and used by a
// print sent by e-mail; the keyboard and focus options reaching the views.
#include "StartupFixture.h"

#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "agents/views/dlgRptParam.h"
#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/printing/XStampaSuDialog.h"
#include "framework/shell/OpzioniAppl.h"
#include "framework/shell/XMessageEmailConfig.h"
#include "framework/shell/kIMainFN.h"
#include "support/SmtpTestServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace {

// A file that is missing or cannot be opened gives an empty array. Two readings of an absent store
// therefore compare equal, and one created in between with some content shows up as a difference.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the whole program for each test and answers its dialogs through hooks. The hooks, the
// e-mail settings, the grid colours and the company upgrade are all global, so SetUp prepares them
// and TearDown puts them back.
class OpzioniProgrammaTest : public StartupTest {
 protected:
  const DatabaseTemplate& Modello() const override { return CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    StartupTest::SetUp();
    if (!db) return;
    // The agents' company tables are there: no upgrade scripts to run.
    aggiornamento = AggiornamentoDittaAgenti();
    // Replaced by an empty function; the original was saved just above and returns in TearDown.
    AggiornamentoDittaAgenti() = [] {};
    // The user may open the devices and print their list.
    auto l = LoginAgain();
    // Two menu rows separated by a line break. The second carries XZQV2, the choice that
    // OpenDevices makes.
    l->ExecSQL("UPDATE Applicazioni SET Menu = :m WHERE IdApplicazione = 1",
               {{"m", "01;Sincronizzazione dati;XZQV0;M;;1\r\n02;Dispositivi;XZQV2;M;;1"}});
    // The installation's export devices: PDF (and so e-mail) among them.
    l->ExecSQL(
        "INSERT INTO ExportDevices (IdExportDevices, AcrobatLibrary, ExcelLibrary, WordLibrary, HTMLLibrary, "
        "TextLibrary) VALUES (0, 'E', 'E', 'W', 'E', 'E')");
    // Starts from default settings, so an account left by another test cannot make the checks
    // pass.
    XMessageEmailConfig().Reset();
  }
  void TearDown() override {
    // The hooks hold lambdas that refer to local variables of the finished test, so they are
    // cleared before anything else can call them.
    OpzioniHooks().Run = nullptr;
    OpzioniHooks().ScegliColore = nullptr;
    RptParamHooks().Run = nullptr;
    SetStampaSuDialogo(nullptr);
    ImpostaStampanteRunner() = nullptr;
    XMessageEmailConfig().Reset();
    ColoriGriglie() = TColoriGriglie();
    // Empty if SetUp stopped early for lack of a database. Assigning it then would wipe out the
    // real upgrade function.
    if (aggiornamento) AggiornamentoDittaAgenti() = aggiornamento;
    StartupTest::TearDown();
  }
  std::function<void()> aggiornamento;
  // Reads the row through LoginAgain and not from the program's settings in memory, so it shows
  // what was really saved.
  QString StoredOptions() {
    return Scalar(*LoginAgain(),
                  "SELECT Opzioni FROM UtentiDitte WHERE IdApplicazione = 1 AND IdUtente = 1 AND IdDitta = ''")
        .toString();
  }
  // Runs "Opzioni..." with `edit` changing the dialog, then OK or Cancel.
  void Options(const std::function<void(TOpzioni&)>& edit, bool ok = true) {
    // Takes the place of the modal run: the menu trigger below opens the dialog and calls this
    // before it returns, so capturing the parameters by reference is enough. The cast to a
    // reference throws if another dialog turns up.
    OpzioniHooks().Run = [&](QDialog& d) {
      auto& o = dynamic_cast<TOpzioni&>(d);
      edit(o);
      (ok ? o.BtnOkey : o.BtnAnnulla)->click();
      return o.result();
    };
    avvio->MainForm()->mnuOpzioni->trigger();
    OpzioniHooks().Run = nullptr;
  }
  // Opens the device list through the menu and returns the view in the active window, or null if
  // none was opened. Callers have to assert on the result.
  QWidget* OpenDevices() {
    avvio->MainForm()->SceltaMenu("XZQV", "XZQV2");
    QApplication::processEvents();
    QMdiSubWindow* sub = avvio->MainForm()->MdiArea()->activeSubWindow();
    return sub ? sub->widget() : nullptr;
  }
};

// Follows the account the whole way: typed in the dialog, held in the global settings, saved in
// the user's row, read back as at a new login, and used to send a print to a local server.
TEST_P(OpzioniProgrammaTest, TheSmtpAccountIsStoredReadBackAndCarriesAPrint) {
  if (!db) return;
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  Options([&](TOpzioni& o) {
    o.PageControl->setCurrentIndex(3);
    // Entry 2 is the SMTP choice: it becomes etSmtp in memory and EMailType=2 in the stored row.
    // Likewise entry 0 of Sicurezza becomes tsNessuna and TipoSicurezza=0.
    o.TipoInvio->setCurrentIndex(2);
    o.Host->setText("127.0.0.1");
    o.Port->setValue(server.Port());
    o.Sicurezza->setCurrentIndex(0);
    o.UserId->setText("ufficio");
    o.Password->setText("Pa55-ufficio");
    o.NomeMittente->setText("Ufficio Commerciale");
    o.EMailMittente->setText("ufficio@demo.test");
  });
  // A reference to the global settings, so the checks after the reset and the new reading see the
  // fresh values through the same name.
  const TXMessageEmailMapiConfigFactory& m = XMessageEmailConfig();
  EXPECT_EQ(m.FEmailType, etSmtp);
  EXPECT_EQ(m.FHost, "127.0.0.1");
  EXPECT_EQ(m.FPort, server.Port());
  EXPECT_EQ(m.FTipoSicurezza, tsNessuna);
  EXPECT_EQ(m.FNomeMittente, "Ufficio Commerciale");
  EXPECT_EQ(m.FEMailMittente, "ufficio@demo.test");

  // Stored with the user at once, the password scrambled.
  const QString stored = StoredOptions();
  for (const QString& line :
       QStringList{"EMailType=2", "Host=127.0.0.1", "Port=" + QString::number(server.Port()),
                   "NomeMittente=Ufficio Commerciale", "EMailMittente=ufficio@demo.test", "TipoSicurezza=0"})
    EXPECT_TRUE(stored.contains(line)) << line.toStdString();
  // The clear text must not be in the row while its key must be, which rules out a password that
  // was simply dropped.
  EXPECT_FALSE(stored.contains("Pa55-ufficio"));
  EXPECT_TRUE(stored.contains("Password="));

  // The next login reads them back.
  {
    // Emptied first, so that the values checked below can have come just from the database.
    XMessageEmailConfig().Reset();
    TIDatiINI again(QStringList(), db->filePath("prog/TavoAgentiServer"));
    again.IdApplicazione = 1;
    again.LeggiDatiDB(*LoginAgain(), 1);
    EXPECT_EQ(m.FHost, "127.0.0.1");
    EXPECT_EQ(m.FPort, server.Port());
    EXPECT_EQ(m.FUserId, "ufficio");
    // The scrambling can be undone: the password comes back as it was typed.
    EXPECT_EQ(m.FPassword, "Pa55-ufficio");
    EXPECT_EQ(m.FEMailMittente, "ufficio@demo.test");
  }

  // The device list sent by e-mail reaches the server with its PDF (without
  // a login: a password never travels over a plain connection).
  Options([](TOpzioni& o) {
    EXPECT_EQ(o.Password->text(), "Pa55-ufficio");
    o.UserId->clear();
    o.Password->clear();
  });
  // Works the real print dialog without a user: button 4 selects sending by e-mail, then the
  // recipient is filled in and confirmed.
  SetStampaSuDialogo([](TXStampaSu& s, bool) {
    if (!PrintDevices()) CreaPrintDevices();  // as the program's own dialog does
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    dlg.Pulsante(4)->click();
    dlg.edEMailA->setText("agenti@demo.test");
    dlg.btOkey->click();
  });
  // The parameter dialog opens before the print and would wait for a user, so it is answered with
  // its first print type.
  RptParamHooks().Run = [](TFdlgRptParam& d) {
    d.cbTipoStampa->setCurrentIndex(0);
    d.btOk->click();
    return d.result();
  };
  ASSERT_TRUE(OpenDevices()) << Shown().join(" | ").toStdString();
  avvio->MainForm()->Stampa(false);
  // Read as soon as Stampa returns, so the message must have been delivered by then.
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u) << Shown().join(" | ").toStdString();
  EXPECT_EQ(mails[0].Recipients, QStringList{"<agenti@demo.test>"});
  EXPECT_TRUE(mails[0].From.contains("ufficio@demo.test"));
  // No user name reached the server, as the account was cleared in the dialog before the print.
  EXPECT_TRUE(mails[0].User.isEmpty());
  EXPECT_TRUE(SmtpTestHeader(mails[0].Data, "From").contains("Ufficio Commerciale"));
  const auto parts = SmtpTestParts(mails[0].Data);
  ASSERT_EQ(parts.size(), 2u);
  // Of the two parts the second is the attachment; "%PDF" is the signature a PDF file starts with.
  EXPECT_TRUE(parts[1].Body.startsWith("%PDF"));
}

// Sets keyboard and colour options, checks that a cancelled dialog leaves memory, files and
// database untouched, then looks for the effect of the options in a real view.
TEST_P(OpzioniProgrammaTest, EnterAndTheFocusFrameReachTheViewsCancelChangesNothing) {
  if (!db) return;
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  // The red component is in the low byte: 0x0000C8 is red 200, stored as 200 in the row and
  // painted as QColor(0xC8, 0, 0) further down.
  const int custom = 0x0000C8;  // a red of no table entry
  OpzioniHooks().ScegliColore = [&](QWidget*, int) -> std::optional<int> { return custom; };
  // Set directly and not through the dialog. Confirming the options must still save it, as 1193046
  // in decimal, and the reopened dialog must show it as a custom colour.
  ColoriGriglie().ColoreSelezionatoS = 0x123456;  // a grid colour of no table entry
  Options([](TOpzioni& o) {
    o.TastoEnter->setChecked(true);
    o.TipoFocus->setCurrentIndex(2);
    // Qt emits activated when the user picks an entry, not when code sets the index, so the signal
    // is sent by hand to run the dialog's reaction.
    emit o.TipoFocus->activated(2);
    o.ColoreFocus->setCurrentIndex(25);
    emit o.ColoreFocus->activated(25);
  });
  EXPECT_TRUE(IDatiINI()->TastoEnter);
  EXPECT_EQ(IDatiINI()->CustomColoreFocus, custom);

  // Cancel after changes: settings, stores and the stored row as they were.
  const QString options = IDatiINI()->TestoOpzioni();
  const QString row = StoredOptions();
  const QString user = QSettings(QSettings::IniFormat, QSettings::UserScope, "Brevanta", "Registry").fileName();
  const QString machine = QSettings(QSettings::IniFormat, QSettings::SystemScope, "Brevanta", "Registry").fileName();
  const QByteArray stores = FileBytes(user) + "|" + FileBytes(machine);
  EXPECT_TRUE(row.contains("CustomColoreFocus=" + QString::number(custom)));
  EXPECT_TRUE(row.contains("ColoreSelezionatoS=" + QString::number(0x123456)));
  Options(
      [](TOpzioni& o) {
        EXPECT_EQ(o.GrigliaSelezionataS->currentText(), "Personalizzato...");
        o.TastoEnter->setChecked(false);
        o.cbScaleForm->setCurrentIndex(3);
        o.Host->setText("smtp.altrove.it");
      },
      false);
  EXPECT_EQ(IDatiINI()->TestoOpzioni(), options);
  EXPECT_EQ(StoredOptions(), row);
  EXPECT_EQ(FileBytes(user) + "|" + FileBytes(machine), stores);

  // In a view Enter moves to the next field, and the focused edit shows the frame.
  QWidget* view = OpenDevices();
  ASSERT_TRUE(view) << Shown().join(" | ").toStdString();
  // A widget receives keyboard focus just in an active window, so the view's window is activated
  // first.
  view->window()->activateWindow();
  QList<QLineEdit*> edits;
  // Keeps the fields a user could reach with Tab and type into; at least two are needed for Enter
  // to have somewhere to go.
  for (QLineEdit* e : view->findChildren<QLineEdit*>())
    if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && (e->focusPolicy() & Qt::TabFocus)) edits << e;
  ASSERT_GE(edits.size(), 2);
  QLineEdit* first = edits.first();
  first->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), first);
  // The frame is painted outside the edit, so the picture is taken of its parent. For an edit at
  // (10, 20) the pixel tested is (9, 19), one step outside its corner.
  const QImage shot = first->parentWidget()->grab().toImage();
  const QPoint corner = first->geometry().topLeft() - QPoint(1, 1);
  EXPECT_EQ(QColor(shot.pixel(corner)), QColor(0xC8, 0, 0));
  QTest::keyClick(first, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_NE(QApplication::focusWidget(), first);
  // Losing the focus is not enough: it must have gone to another widget of the same view.
  EXPECT_TRUE(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));
}

TEST_P(OpzioniProgrammaTest, ThePrinterSetupOffersAPrinterAndItsChoiceStays) {
  if (!db) return;
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  int shown = 0;
  const QString pdf = db->filePath("stampa.pdf");
  // Replaces the modal run of the printer dialog, acting as a user who chooses a PDF file and
  // confirms.
  ImpostaStampanteRunner() = [&](QPrintDialog& d) {
    ++shown;
    EXPECT_EQ(d.parentWidget(), avvio->MainForm());
    // A printer to choose is always there: the PDF one when none is installed.
    d.show();
    QApplication::processEvents();
    QStringList offered;
    for (QComboBox* c : d.findChildren<QComboBox*>())
      for (int i = 0; i < c->count(); ++i) offered << c->itemText(i);
    // Either condition will do: a PDF entry among the choices, or printers installed on the
    // machine running the test.
    EXPECT_TRUE(offered.filter("PDF").size() > 0 || !QPrinterInfo::availablePrinterNames().isEmpty())
        << offered.join("|").toStdString();
    d.hide();
    d.printer()->setOutputFormat(QPrinter::PdfFormat);
    d.printer()->setOutputFileName(pdf);
    return int(QDialog::Accepted);
  };
  avvio->MainForm()->mnuImpostaStampante->trigger();
  // The checks inside the hook count for nothing if it is never called, so the calls are counted.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Printers().OutputFile(), pdf);
  // The printer settings are shared by the whole program; left in place, this file name would also
  // apply to later prints.
  Printers().SetOutputFile(QString());
}

TAVO_INSTANTIATE_BACKENDS(OpzioniProgrammaTest);

}  // namespace
