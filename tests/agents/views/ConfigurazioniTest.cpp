// The configuration editor dialog offscreen on the DEMO company: the tree,
// F10 with its check and question, the change log, the close check, failed
// saves, two editors, and the store after the menu line.
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/views/Mdimain.h"
#include "agents/views/XzqvAgentiViewConfigurazioni.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "framework/config/ConfigOptionControls.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/help/kHtmlHelp.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"
#include "support/CompanyDatabase.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace tavotest;

// The question asked when the dialog closes or the section changes with unsaved edits. F10 asks
// with another text, so counting requests equal to this one leaves out the F10 questions.
const QString kMsgModificata = "La configurazione del modulo è stata modificata. Si desidera salvare le modifiche?";

// Opens the editor directly on the company, without the menu line, drives it with keys and clicks,
// then reads Configurazioni and EventiLog back through the same connection. An answer has to be
// queued on the presenter before the action that asks. When the base fixture leaves company null,
// SetUp stops early and each test returns at once.
class ConfigurazioniTest : public CompanyDatabaseTest {
 protected:
  // The current user, the rules module and the field format are in place before the editor opens.
  // The user matters to the tests too: code 1 and the name "Mario" come back in the first line of
  // the logged event.
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    UtenteCorrente().Codice = 1;
    UtenteCorrente().Nome = "Mario";
    UtenteCorrente().Admin = true;
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    DMIBbas = rules.get();
    // Format 7 gets three decimals for the quantity check: with it, an option of 4 is refused and
    // 3 is accepted.
    company->ExecSQL("UPDATE FormatiCampo SET NumDecimali = 3 WHERE IdFormato = 7");
    // An UPDATE that matches no row succeeds silently, so the row is counted and inserted when it
    // was missing.
    if (company->ScalarValue("SELECT COUNT(*) FROM FormatiCampo WHERE IdFormato = 7").toInt() == 0)
      company->ExecSQL("INSERT INTO FormatiCampo (IdFormato, NumDecimali) VALUES (7, 3)");
    dlg = OpenEditor();
    // Qt gives keyboard focus to widgets of the active window, and the tests depend on focus
    // changes and shortcuts.
    QApplication::setActiveWindow(dlg.get());
  }
  // The editor goes first because it works on the rules and the company. The global pointer is
  // cleared before the rules are freed, so it does not point at a deleted module, and the global
  // user is put back to its defaults for the next test.
  void TearDown() override {
    dlg.reset();
    DMIBbas = nullptr;
    rules.reset();
    UtenteCorrente() = TUtenteCorrente{};
    CompanyDatabaseTest::TearDown();
  }
  // Reads the stored text of one section, "Name=value" lines separated by CR LF. It comes from the
  // table and not from the editor, so it tells a saved value from one that is still just on
  // screen.
  QString Row(const QString& m, const QString& n) {
    return company
        ->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n", {{"m", m}, {"n", n}})
        .toString();
  }
  // A successful save adds one "CONFG" event; a refused, declined or failed one must leave this
  // count as it was.
  int LogRows() { return company->ScalarValue("SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'CONFG'").toInt(); }
  // The text of the n-th "CONFG" event, oldest first.
  QString LogText(int n) {
    QStringList texts;
    company->WithStatement("SELECT Log FROM EventiLog WHERE IdEvento = 'CONFG' ORDER BY KLogEvento", {},
                           [&texts](QSqlQuery& q) {
                             while (q.next()) texts << q.value(0).toString();
                           });
    // An index past the end gives an empty text, so the caller's comparison fails instead of the
    // list access.
    return n < texts.size() ? texts[n] : QString();
  }
  // Types into an option's edit and leaves it, as a user does.
  void Type(const QString& control, const QString& text) { Type(*dlg, control, text); }
  // The option is looked up by control name inside the scroll area, which holds the controls of
  // the current section. Moving the focus to the tree makes the edit lose it, and the pending
  // events are processed before the caller goes on. A missing control ends this helper and marks
  // the test failed, but the calling test continues.
  static void Type(TfXzqvAgentiViewConfigurazioni& d, const QString& control, const QString& text) {
    auto* e = d.ScrollBox->widget()->findChild<TKDBEdit*>(control);
    ASSERT_NE(e, nullptr) << control.toStdString();
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QTest::keyClicks(e, text);
    d.TVModuli->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void F10() { F10(*dlg); }
  // Esc on the focused control, as the user presses it.
  void Esc() {
    // With no focused control the key goes to the dialog itself.
    QWidget* focused = dlg->focusWidget();
    QTest::keyClick(focused ? focused : dlg.get(), Qt::Key_Escape);
  }
  // Takes the key from the action's own shortcut, so the tests follow it if the binding changes.
  static void F10(TfXzqvAgentiViewConfigurazioni& d) { QTest::keySequence(&d, d.mnuF10->shortcut()); }
  // A click on a section of the tree, as a user changes section.
  static void ClickSection(TfXzqvAgentiViewConfigurazioni& d, int index) {
    QTreeWidgetItem* item = d.TVModuli->topLevelItem(index);
    ASSERT_NE(item, nullptr);
    // An item view receives mouse events on its viewport, and visualItemRect is in viewport
    // coordinates, so the click has to be sent there.
    QTest::mouseClick(d.TVModuli->viewport(), Qt::LeftButton, {}, d.TVModuli->visualItemRect(item).center());
    QApplication::processEvents();
  }
  // An editor of the company's sections with the classes the menu shows.
  std::unique_ptr<TfXzqvAgentiViewConfigurazioni> OpenEditor() {
    // The database and the visibility flags are set before the areas and sections are loaded. With
    // the first five flags on, the standard dictionary gives five sections. The caller owns the
    // editor, so a test can hold a second one beside dlg.
    auto d = std::make_unique<TfXzqvAgentiViewConfigurazioni>();
    d->SetDatabase(company.get());
    d->vvCampiVisibili.fill(false);
    for (int i = 0; i < 5; ++i) d->vvCampiVisibili[i] = true;
    d->CaricaAree();
    d->CaricaModuli();
    d->show();
    return d;
  }
  // Makes the database itself reject each UPDATE of Configurazioni, with a text the test then
  // looks for in the message shown. PostgreSQL needs a trigger function, while SQLite raises the
  // error in the trigger body. Call it once per test database: the PostgreSQL function remains
  // after AllowWrites, and creating it again would fail.
  void RefuseWrites() {
    if (backend() == Backend::PostgreSQL) {
      company->ExecSQL(
          "CREATE FUNCTION rifiuta_configurazioni() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
          "'scrittura rifiutata'; END $$ LANGUAGE plpgsql");
      company->ExecSQL(
          "CREATE TRIGGER rifiuta_configurazioni BEFORE UPDATE ON Configurazioni FOR EACH ROW EXECUTE FUNCTION "
          "rifiuta_configurazioni()");
    } else {
      company->ExecSQL(
          "CREATE TRIGGER rifiuta_configurazioni BEFORE UPDATE ON Configurazioni BEGIN SELECT RAISE(ABORT, "
          "'scrittura rifiutata'); END");
    }
  }
  // PostgreSQL wants the table name when it drops a trigger; SQLite does not accept one.
  void AllowWrites() {
    company->ExecSQL("DROP TRIGGER rifiuta_configurazioni" +
                     QString(backend() == Backend::PostgreSQL ? " ON Configurazioni" : ""));
  }
  std::unique_ptr<TDMIBbas> rules;
  std::unique_ptr<TfXzqvAgentiViewConfigurazioni> dlg;
};

// Follows one option through the three outcomes of F10: stopped by the check, declined at the
// question, saved and logged.
TEST_P(ConfigurazioniTest, TreeF10CheckQuestionAndLog) {
  if (!company) return;
  EXPECT_EQ(dlg->lbModulo,
            (QStringList{"CFG_SFVB01_P", "CFG_SFVB50_P", "CFG_SFVB51_P", "CFG_SFVR01_P", "CFG_SFVT01_P"}));
  EXPECT_EQ(dlg->windowTitle(), "Configurazione applicazione");
  EXPECT_EQ(dlg->DescrittoreCorrente(), "CFG_SFVB01_P");
  auto* caption = dlg->ScrollBox->widget()->findChild<QLabel*>("lblNumDecimaliQta");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Decimali quantità:");  // the descriptor's accents read as written
  const QString before = Row("SFVB", "01");
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);

  // The check comes before the question: 4 decimals give one message and nothing else, which is
  // why no answer is queued here.
  Type("edNumDecimaliQta", "4");
  F10();
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown().back().text, configeditor::kMsgDecimaliQta);
  EXPECT_EQ(Row("SFVB", "01"), before);

  // The value now passes the check, so F10 reaches the question; No must leave both the row and
  // the log untouched.
  Type("edNumDecimaliQta", "3");
  presenter->QueueAnswer(mrNo);
  F10();
  EXPECT_EQ(Row("SFVB", "01"), before);
  EXPECT_EQ(LogRows(), 0);

  presenter->QueueAnswer(mrYes);
  F10();
  EXPECT_TRUE(Row("SFVB", "01").split("\r\n").contains("NumDecimaliQta=3"));
  ASSERT_EQ(LogRows(), 1);
  EXPECT_EQ(company->ScalarValue("SELECT FlStato FROM EventiLog WHERE IdEvento = 'CONFG'").toInt(), -1);
  // The event has four heading lines, for user, time, computer and section, then one line for each
  // changed option. With one change that makes five.
  const QStringList log = LogText(0).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(log.size(), 5) << LogText(0).toStdString();
  EXPECT_EQ(log[0], "Utente=1 Mario");
  EXPECT_TRUE(log[1].startsWith("Data/Ora: "));
  EXPECT_TRUE(log[2].startsWith("Nome PC: "));
  EXPECT_EQ(log[3], "Configurazione: CFG_SFVB01_P");
  // The previous value is the one the section was loaded with, 0, and not the refused 4 typed in
  // between.
  EXPECT_EQ(log[4], "Parametro: NumDecimaliQta - Valore precedente: 0 - Nuovo valore: 3");

  // A second save logs only its own change.
  Type("edMaxAbbuono", "2,5");
  // After a save the saved values become the new basis for comparison. Otherwise NumDecimaliQta
  // would still differ from its loaded 0 and be logged a second time.
  presenter->QueueAnswer(mrYes);
  F10();
  ASSERT_EQ(LogRows(), 2);
  EXPECT_FALSE(LogText(1).contains("NumDecimaliQta"));
  EXPECT_TRUE(LogText(1).contains("Parametro: MaxAbbuono - Valore precedente: "));
}

TEST_P(ConfigurazioniTest, LoadingBadValuesSavingDropsUnknownLinesAndCloseCheck) {
  if (!company) return;
  // The row is changed behind the open editor with three cases: a good value, a number that cannot
  // be read, and a name the descriptor does not have.
  company->ExecSQL("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = 'SFVB' AND NumConfig = '01'",
                   {{"o", "DBtransito=CONC_DEMO\r\nMaxAbbuono=abc\r\nVecchia=1"}});
  // Reload the section from the row.
  ASSERT_TRUE(dlg->SelezionaSezione(1));
  ASSERT_TRUE(dlg->SelezionaSezione(0));
  // "abc" is no number and loads as 0 without an error.
  EXPECT_EQ(dlg->Tabella()->FieldByName("MaxAbbuono")->AsFloat(), 0);
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  Type("edMaxAbbuono", "2,5");

  // Closing with changes: Cancel stays, then Yes saves.
  presenter->QueueAnswer(mrCancel);
  dlg->reject();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(presenter->Shown().back().text, kMsgModificata);
  presenter->QueueAnswer(mrCancel);  // a change of section asks the same
  EXPECT_FALSE(dlg->SelezionaSezione(2));
  EXPECT_EQ(dlg->DescrittoreCorrente(), "CFG_SFVB01_P");
  presenter->QueueAnswer(mrYes);
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  const QStringList lines = Row("SFVB", "01").split("\r\n");
  SCOPED_TRACE(lines.join(" | ").toStdString());
  EXPECT_TRUE(lines.contains("DBtransito=CONC_DEMO"));
  EXPECT_TRUE(lines.contains("MaxAbbuono=2,5"));
  // An option the row lacked is written out by the save, here with a single blank as its value.
  // The text is rebuilt from the descriptor's options, which is also why the line "Vecchia"
  // disappears.
  EXPECT_TRUE(lines.contains("IdMastro= "));
  EXPECT_FALSE(lines.contains("Vecchia=1"));
}

// An option the row lacks: the editor shows the descriptor's default, as the
// agents' module reads it, so that saving another change keeps it; a custom
// descriptor's default is taken by both.
TEST_P(ConfigurazioniTest, AMissingOptionLoadsTheDefaultTheReaderTakes) {
  if (!company) return;
  // The new row covers the different cases of a stored option: present with a value, present but
  // empty, and absent.
  company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'");
  company->ExecSQL("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SFVB', '51', :o )",
                   {{"o", "HostSMTP=smtp.demo.it\r\nFlStampaClientiNuovi=1\r\nPortaSMTP="}});
  // indexOf gives -1 for a section that is not in the list, hence the check before it is used.
  const int sezione = int(dlg->lbModulo.indexOf("CFG_SFVB51_P"));
  ASSERT_GE(sezione, 0);
  ASSERT_TRUE(dlg->SelezionaSezione(sezione));
  // FlStampaIncassi is absent and takes its default 1; FlStampaClientiNuovi is read from the row;
  // PortaSMTP is there but empty and gives 25; FlStampaElencoDocumenti is absent with 0 as its
  // result.
  EXPECT_EQ(dlg->Tabella()->FieldByName("FlStampaIncassi")->AsInteger(), 1);
  EXPECT_EQ(dlg->Tabella()->FieldByName("FlStampaClientiNuovi")->AsInteger(), 1);
  EXPECT_EQ(dlg->Tabella()->FieldByName("PortaSMTP")->AsInteger(), 25);
  EXPECT_EQ(dlg->Tabella()->FieldByName("FlStampaElencoDocumenti")->AsInteger(), 0);
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  Type("edHostSMTP", "posta.demo.it");
  presenter->QueueAnswer(mrYes);
  F10();
  const QStringList lines = Row("SFVB", "51").split("\r\n");
  SCOPED_TRACE(lines.join(" | ").toStdString());
  EXPECT_TRUE(lines.contains("HostSMTP=posta.demo.it"));
  // The default shown for the absent option is written as a value by a save that changed another
  // option, so what the module reads stays the same before and after.
  EXPECT_TRUE(lines.contains("FlStampaIncassi=1"));
  EXPECT_TRUE(lines.contains("PortaSMTP="));  // unchanged: kept as stored, read as 25
  TDMIBase base(nullptr, company.get());
  // The global base module is replaced by a local one while the agents' module reads the
  // configuration, and the earlier pointer is put back at the end because the local one dies with
  // the test.
  TDMIBase* primaBase = DMIBase;
  DMIBase = &base;
  {
    TFXzqvAgentiDMAgenti m(nullptr, company.get());
    m.LeggeConfigurazione();
    EXPECT_EQ(SFVB51_Config.FlStampaIncassi, 1);
  }

  // A dictionary whose descriptor has another default: both take it.
  QTemporaryDir custom;
  QFile standard(DictionaryDir() + "/CFG_SFVB51_P.defm");
  ASSERT_TRUE(standard.open(QIODevice::ReadOnly));
  QByteArray testo = standard.readAll();
  const QByteArray riga = "FlStampaIncassi=2|0|0|1|1|0|||0|3|1|0|0||1|||";
  // replace does nothing when the text is not found. This check makes a changed standard
  // descriptor fail here, and not later as a puzzling default.
  ASSERT_TRUE(testo.contains(riga));
  testo.replace(riga, "FlStampaIncassi=2|0|0|1|1|0|||0|3|1|0|0||0|||");
  QFile proprio(custom.filePath("CFG_SFVB51_P.defm"));
  ASSERT_TRUE(proprio.open(QIODevice::WriteOnly));
  proprio.write(testo);
  proprio.close();
  const QString percorso = company->PathDizionario();
  company->SetPathDizionario(custom.path());
  // Descriptors are cached for the connection. Without clearing, the one already loaded, with
  // default 1, would still be used after the path has changed.
  DescrittoriCacheOf(*company).Clear();
  // The row no longer holds FlStampaIncassi, so the descriptor's default decides: 0 in the custom
  // folder where the standard one gave 1.
  company->ExecSQL("UPDATE Configurazioni SET Opzioni = 'HostSMTP=x' WHERE Modulo = 'SFVB' AND NumConfig = '51'");
  {
    TFXzqvAgentiDMAgenti m(nullptr, company.get());
    m.LeggeConfigurazione();
    EXPECT_EQ(SFVB51_Config.FlStampaIncassi, 0);
  }
  auto altro = OpenEditor();
  // The custom folder holds one descriptor, so the list has one section and its index is 0.
  ASSERT_EQ(altro->lbModulo, QStringList{"CFG_SFVB51_P"});
  ASSERT_TRUE(altro->SelezionaSezione(0));
  EXPECT_EQ(altro->Tabella()->FieldByName("FlStampaIncassi")->AsInteger(), 0);
  // The editor is destroyed while the base module and the dictionary path it was opened with are
  // still in force.
  altro.reset();
  DMIBase = primaBase;
  company->SetPathDizionario(percorso);
  DescrittoriCacheOf(*company).Clear();
}

// Each way out of a modified section must ask the same question, and the count of questions shows
// that none is skipped or doubled: four answered Cancel, one No on a section change, one No on
// closing.
TEST_P(ConfigurazioniTest, EscCloseButtonAndChangeOfSectionAskTheSame) {
  if (!company) return;
  const QString before = Row("SFVB", "01");
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  // The value before any edit, to check later that a discarded change is really gone.
  const double loaded = dlg->Tabella()->FieldByName("MaxAbbuono")->AsFloat();
  const auto asked = [&presenter] {
    return std::count_if(presenter->Shown().begin(), presenter->Shown().end(),
                         [](const TMessageRequest& r) { return r.text == kMsgModificata; });
  };
  Type("edMaxAbbuono", "2,5");
  // Cancel stays: Esc, the close button, a click on another section, the arrow key in the tree.
  presenter->QueueAnswer(mrCancel);
  Esc();
  EXPECT_TRUE(dlg->isVisible());
  presenter->QueueAnswer(mrCancel);
  dlg->close();
  EXPECT_TRUE(dlg->isVisible());
  presenter->QueueAnswer(mrCancel);
  ClickSection(*dlg, 1);
  EXPECT_EQ(dlg->DescrittoreCorrente(), "CFG_SFVB01_P");
  presenter->QueueAnswer(mrCancel);
  dlg->TVModuli->setFocus();
  QTest::keyClick(dlg->TVModuli, Qt::Key_Down);
  EXPECT_EQ(dlg->DescrittoreCorrente(), "CFG_SFVB01_P");
  // The arrow key moves the tree's current item by itself, so a refused change has to move it
  // back. Otherwise the tree would mark section 1 while the options of section 0 are on screen.
  EXPECT_EQ(dlg->TVModuli->currentItem(), dlg->TVModuli->topLevelItem(0));
  EXPECT_EQ(asked(), 4);
  EXPECT_EQ(dlg->Tabella()->FieldByName("MaxAbbuono")->AsFloat(), 2.5);  // the edits stay on screen

  // No: the section changes and the row stays as it was.
  presenter->QueueAnswer(mrNo);
  ClickSection(*dlg, 1);
  EXPECT_EQ(dlg->DescrittoreCorrente(), "CFG_SFVB50_P");
  EXPECT_EQ(Row("SFVB", "01"), before);
  ClickSection(*dlg, 0);  // nothing changed: no question
  EXPECT_EQ(asked(), 5);
  // Coming back reloads the section from the row, so the 2.5 discarded with No does not return.
  EXPECT_EQ(dlg->Tabella()->FieldByName("MaxAbbuono")->AsFloat(), loaded);

  // Closing answered No leaves the row too.
  Type("edMaxAbbuono", "2,5");
  presenter->QueueAnswer(mrNo);
  Esc();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(asked(), 6);
  EXPECT_EQ(Row("SFVB", "01"), before);
  EXPECT_EQ(LogRows(), 0);
}

TEST_P(ConfigurazioniTest, AFailedSaveShowsTheErrorAndKeepsTheEdits) {
  if (!company) return;
  const QString before = Row("SFVB", "01");
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  // The state wanted after any failed save: the last message is an error with just an OK button,
  // the row and the log are as before, no transaction is left open, and the edits are still there
  // and still count as changes, so that closing asks again.
  const auto expectKept = [&](const char* error) {
    ASSERT_FALSE(presenter->Shown().empty());
    EXPECT_EQ(presenter->Shown().back().layout, TButtonLayout::OK);
    EXPECT_TRUE(presenter->Shown().back().text.contains(error)) << presenter->Shown().back().text.toStdString();
    EXPECT_EQ(Row("SFVB", "01"), before);
    EXPECT_EQ(LogRows(), 0);
    EXPECT_FALSE(company->InTransaction());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->Tabella()->FieldByName("MaxAbbuono")->AsFloat(), 2.5);
    EXPECT_TRUE(dlg->Modificato());
  };
  Type("edMaxAbbuono", "2,5");

  // The database refuses the write.
  RefuseWrites();
  presenter->QueueAnswer(mrYes);
  F10();
  expectKept("scrittura rifiutata");
  // Closing asks again; saving fails again and the dialog stays.
  presenter->QueueAnswer(mrYes);
  dlg->reject();
  // One reject gives two messages, the question and then the error of the failed save, so the
  // question is the last but one.
  ASSERT_GE(presenter->Shown().size(), 2u);
  EXPECT_EQ(presenter->Shown()[presenter->Shown().size() - 2].text, kMsgModificata);
  expectKept("scrittura rifiutata");
  AllowWrites();

  // A failure just before the commit takes the log row written in the transaction with it.
  dlg->PrimaDelCommit = [] { throw EXDatabaseError(QStringLiteral("commit non riuscito")); };
  presenter->QueueAnswer(mrYes);
  F10();
  expectKept("commit non riuscito");

  dlg->PrimaDelCommit = nullptr;
  presenter->QueueAnswer(mrYes);
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(Row("SFVB", "01").split("\r\n").contains("MaxAbbuono=2,5"));
  // One event in all: the three failed attempts left none behind.
  EXPECT_EQ(LogRows(), 1);
}

// Both editors load the section before either saves. A save that wrote out the whole screen would
// put back the old FlStorico, so it has to apply just its own changes to the row as it is now.
TEST_P(ConfigurazioniTest, TwoEditorsOfOneSectionKeepEachOthersChanges) {
  if (!company) return;
  auto other = OpenEditor();
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  ASSERT_EQ(other->DescrittoreCorrente(), "CFG_SFVB01_P");

  QApplication::setActiveWindow(dlg.get());
  auto* storico = dlg->ScrollBox->widget()->findChild<TKDBCheckBox*>("chFlStorico");
  ASSERT_NE(storico, nullptr);
  // The box must start unchecked, because Space toggles it and the test expects 1.
  ASSERT_FALSE(storico->isChecked());
  storico->setFocus();
  QTest::keyClick(storico, Qt::Key_Space);
  presenter->QueueAnswer(mrYes);
  F10();
  ASSERT_TRUE(Row("SFVB", "01").split("\r\n").contains("FlStorico=1"));

  // The other editor still shows FlStorico 0; it saves by leaving the section.
  QApplication::setActiveWindow(other.get());
  Type(*other, "edMaxAbbuono", "2,5");
  presenter->QueueAnswer(mrYes);
  ClickSection(*other, 1);
  EXPECT_EQ(other->DescrittoreCorrente(), "CFG_SFVB50_P");
  const QStringList lines = Row("SFVB", "01").split("\r\n");
  SCOPED_TRACE(lines.join(" | ").toStdString());
  EXPECT_TRUE(lines.contains("FlStorico=1"));
  EXPECT_TRUE(lines.contains("MaxAbbuono=2,5"));
  EXPECT_EQ(LogRows(), 2);
}

TEST_P(ConfigurazioniTest, AfterTheMenuLineTheStoreReadsTheSavedRow) {
  if (!company) return;
  // The editor from SetUp is closed so that the one opened by the menu line is the one under test.
  dlg.reset();
  company->ExecSQL("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = 'SFVB' AND NumConfig = '01'",
                   {{"o", "DBtransito=CONC_DEMO\r\nMaxAbbuono=abc\r\nVecchia=1"}});
  // The company initialisation after the dialog, for the DEMO user; a stop is recorded, not carried out.
  struct Seams {
    // The members are initialised in order of declaration, before the constructor's body: the
    // recording policy has to exist when it is installed. The destructor restores the globals even
    // when an ASSERT leaves the test early.
    std::shared_ptr<RecordingProgramStop> stop = std::make_shared<RecordingProgramStop>();
    std::shared_ptr<ProgramStopPolicy> previous = SetProgramStopPolicy(stop);
    Seams() {
      TDatiUtenteCorrente user;
      user.CodiceDitta = QStringLiteral("DEMO");
      user.Data = QDate(2026, 6, 15);
      SetUtenteCorrenteProvider([user] { return user; });
    }
    ~Seams() {
      SetUtenteCorrenteProvider({});
      SetProgramStopPolicy(previous);
    }
  } seams;
  auto base = std::make_unique<TDMIBase>(nullptr, company.get());
  DMIBase = base.get();
  ASSERT_NE(XZT4Config, nullptr);
  // Reading now makes the store hold the old value. The same check after the dialog then proves
  // that the store was refreshed, not merely read for the first time.
  EXPECT_EQ(XZT4Config->GetSFVB01()->MaxAbbuono(), 0);
  // The base module's own dataset as its next use reads it.
  const auto opzioniLette = [&base] {
    // Opens the dataset if it is closed but does not refresh an open one, so old contents would
    // show up in the later check.
    TXQuery* lk = base->lkConfigurazioni;
    if (!lk->Active()) lk->Open();
    return lk->Locate("Modulo;NumConfig", QVariantList{"SFVB", "01"})
               ? lk->FieldByName("Opzioni")->AsString().split("\r\n")
               : QStringList();
  };
  EXPECT_TRUE(opzioniLette().contains("MaxAbbuono=abc"));
  // Another program's connection with its own store.
  auto second = OpenCompanyDatabase(*db);
  TXZT4Config secondStore(*second);
  EXPECT_EQ(secondStore.GetSFVB01()->MaxAbbuono(), 0);

  TFMDIMainBase window;
  window.setEnabled(true);
  window.show();
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  // A copy of the current handler, since auto drops the reference; it is put back right after the
  // menu line has run.
  const auto run = EseguiDialogoConfigurazione();
  int opened = 0;
  // Stands in for the modal run of the dialog: it edits, queues Yes and closes through reject,
  // whose check does the saving. Counting the calls shows that the editor was really opened.
  EseguiDialogoConfigurazione() = [&](QDialog* d) {
    auto* editor = qobject_cast<TfXzqvAgentiViewConfigurazioni*>(d);
    if (!editor) return 0;
    ++opened;
    editor->show();
    QApplication::setActiveWindow(editor);
    Type(*editor, "edMaxAbbuono", "2,5");
    presenter->QueueAnswer(mrYes);
    editor->reject();
    return 0;
  };
  EXPECT_TRUE(EseguiSceltaConfigurazione(&window, "XZQV20"));
  EseguiDialogoConfigurazione() = run;
  ASSERT_EQ(opened, 1);
  // The streamed text is evaluated when the expectation fails, that is when the list has a first
  // element.
  EXPECT_TRUE(seams.stop->Messages().empty()) << seams.stop->Messages().front().toStdString();

  EXPECT_EQ(XZT4Config->GetSFVB01()->MaxAbbuono(), 2.5L);
  EXPECT_TRUE(opzioniLette().contains("MaxAbbuono=2,5"));
  // The other store reads the change at its next clear.
  EXPECT_EQ(secondStore.GetSFVB01()->MaxAbbuono(), 0);
  secondStore.Clear();
  EXPECT_EQ(secondStore.GetSFVB01()->MaxAbbuono(), 2.5L);
  base.reset();
}

// The help paths point into an empty temporary folder, and a recorder replaces the call that opens
// the desktop's browser. The same key is pressed first without the Help folder and then with it.
TEST_P(ConfigurazioniTest, F1OpensTheEditorsHelpPageOrSaysThereIsNone) {
  if (!company) return;
  QTemporaryDir programma;
  ASSERT_TRUE(programma.isValid());
  ImpostaPercorsiHelp(PercorsiHelpDelProgramma(programma.filePath("TavoAgentiServer")));
  QList<QUrl> opened;
  // The comma expression records the address and then returns true, as if the desktop had opened
  // it.
  const TApriDesktop previous = ImpostaApriDesktop([&opened](const QUrl& url) { return opened << url, true; });
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);

  QTest::keyClick(dlg->TVModuli, Qt::Key_F1);
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, "La guida in linea non è installata.");

  // Creating the folder is enough: the page itself does not exist, yet its address is passed on.
  ASSERT_TRUE(QDir().mkpath(programma.filePath("Help/TavoAgentiServer")));
  QTest::keyClick(dlg->TVModuli, Qt::Key_F1);
  // Both globals are restored before the checks, so that a failed ASSERT cannot leave them changed
  // for later tests.
  ImpostaApriDesktop(previous);
  ImpostaPercorsiHelp(PercorsiHelpDelProgramma(QCoreApplication::applicationFilePath()));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(programma.filePath("Help/TavoAgentiServer/html/bbas/bbas0101f.htm")));
  EXPECT_EQ(presenter->Shown().size(), 1u);
  EXPECT_TRUE(dlg->isVisible());
}

// Runs each test of the class once per backend; the trigger helpers are where the two need
// different SQL.
TAVO_INSTANTIATE_BACKENDS(ConfigurazioniTest);

// Needs no database: with a child view in the window, the menu line must stop before it builds or
// runs the dialog. It still returns true, meaning the choice was recognised, whereas "XZQV21" is
// not its own and gives false.
TEST(ConfigurazioniMenuTest, WithAViewOpenTheMenuLineOnlyShowsTheMessage) {
  TMDIMainForm window;
  window.setEnabled(true);
  window.show();
  window.AggiungiFiglio(new QWidget);
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  int opened = 0;
  const auto run = EseguiDialogoConfigurazione();
  EseguiDialogoConfigurazione() = [&opened](QDialog*) { return ++opened, 0; };
  EXPECT_TRUE(EseguiSceltaConfigurazione(&window, "XZQV20"));
  EseguiDialogoConfigurazione() = run;
  EXPECT_EQ(opened, 0);
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown().front().text, "E' necessario chiudere prima tutte le finestre dell'applicazione!");
  EXPECT_FALSE(EseguiSceltaConfigurazione(&window, "XZQV21"));
}

}  // namespace
