// The search dialog opened from a view's code field (F9), driven offscreen
// as a user would: its Esc closes only the dialog, and a view that closes
// while the dialog runs frees it once. The main window's commands follow the
// focused control when the view is activated.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XTable.h"
#include "framework/search/KRicercaDLG.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/search/XZoomConfig.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/views/DBChildren.h"
#include "support/CompanyDatabase.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

// Drives the F9 search of a small view over the Clienti table, with the step that would run the
// dialog modally replaced by a lambda, so each test decides what happens while the dialog is up.
// The fixture's Open shows the view, focuses its code field and keeps it in a QPointer. A test
// then sends F9, its lambda receives the dialog, and Settle carries out pending deletions before
// the pointers are checked. The lambdas are stored outside the fixture and capture test locals, so
// TearDown has to replace them.
class TfXzqvCercaProva : public TFDBChild {
  Q_OBJECT
 public:
  explicit TfXzqvCercaProva(TXDatabase* db) {
    table.SetDatabase(db);
    table.SetTableName(QStringLiteral("Clienti"));
    table.SetIndexFieldNames(QStringLiteral("IdConto"));
    DSMain()->SetDataSet(&table);
    code = new TKDBEdit(this);
    code->setGeometry(10, 10, 120, 22);
    code->SetDataSource(DSMain());
    code->SetDataField(QStringLiteral("IdAgente1"));
    code->Aiuto = QStringLiteral("Codice dell'agente");
    code->Ricerca().Tipo = trLookUp;
    code->Ricerca().Descrittore = QStringLiteral("Agenti");
    combo = new TKDBLUCombo(this);
    combo->setGeometry(10, 40, 120, 22);
    combo->SetDataSource(DSMain());
    combo->SetDataField(QStringLiteral("IdContoTp"));
    combo->Ricerca().Tipo = trLookUp;
    combo->Ricerca().Descrittore = QStringLiteral("Clienti");
    // Only the combo gets a ManutenzioneS and only the code field an Aiuto;
    // ActivationFollowsTheFocusedControl tells the two controls apart by this difference.
    combo->ManutenzioneS = QStringLiteral("XZQV0001");
    spDimW->setGeometry(0, 0, 300, 200);
  }
  // Members are destroyed before the base class, and DSMain comes from the base, so the data
  // source must let go of the table while the table still exists.
  ~TfXzqvCercaProva() override { DSMain()->SetDataSet(nullptr); }
  using TFDBChildBase::ActivateMDI;
  TXTable table;
  TKDBEdit* code;
  TKDBLUCombo* combo;
};

namespace {

class SearchInViewTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Without a company database nothing below is installed. TearDown still runs in that case, so
    // it has to cope with a null view and a null scoped.
    if (!company) return;
    RipristinaImpostazioniControlli();
    InstallaRicerche();
    UtenteCorrente().Cartelle.Dizionario = tavotest::DictionaryDir();
    TXZoomConfig::CreateInstance(false, nullptr, 0);
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT leaves its view open. It goes first because its table
    // works on the company database, which the base TearDown deals with last.
    if (view) delete view.data();
    EseguiDialogoRicerca() = [](TFRicerca* d) { return d->exec(); };
    OnAbilitaRicercaManutenzione = nullptr;
    scoped.reset();
    TXZoomConfig::FreeInstance();
    UtenteCorrente() = TUtenteCorrente();
    CompanyDatabaseTest::TearDown();
  }
  TfXzqvCercaProva* Open() {
    auto* v = XCreaVista<TfXzqvCercaProva>(company.get());
    v->InitProtezioni(0, 0, QString(), taPrimo);
    v->Show();
    QApplication::setActiveWindow(v);
    v->code->setFocus();
    QApplication::processEvents();
    view = v;
    return v;
  }
  // Calling processEvents alone does not carry out deleteLater requests made at this level, so
  // they are delivered explicitly. Without this the QPointer checks could still see a dialog that
  // is only waiting to be deleted.
  static void Settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
  // Becomes null when the view is destroyed, whoever deletes it, so TearDown never deletes a view
  // twice.
  QPointer<TfXzqvCercaProva> view;
};

TEST_P(SearchInViewTest, EscInTheDialogClosesOnlyTheDialog) {
  for (bool editing : {true, false}) {
    TfXzqvCercaProva* v = Open();
    // In browse mode the search opens where the view edits on demand.
    if (editing)
      v->table.Edit();
    else
      v->DSMain()->AutoEdit = true;
    const QString before = v->table.FieldByName("IdAgente1")->AsString();
    QPointer<TFRicerca> shown;
    bool ran = false;
    EseguiDialogoRicerca() = [&](TFRicerca* d) {
      ran = true;
      shown = d;
      d->show();
      QApplication::setActiveWindow(d);
      d->Ricerca->setFocus();
      QTest::keyClicks(d->Ricerca, "A");
      // Esc goes to whatever holds the focus after the typing, which need not be the search box
      // itself.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      Settle();
      // The dialog is read after Settle, so Esc must close it without deleting it. Freeing it is
      // left to the code that called this lambda, and is checked after F9 returns.
      return d->result();
    };
    QTest::keyClick(v->code, Qt::Key_F9);
    Settle();
    // If F9 opened nothing, shown would be null as well and the next check would pass for the
    // wrong reason.
    ASSERT_TRUE(ran) << editing;
    EXPECT_TRUE(shown.isNull()) << "the dialog is freed";
    ASSERT_FALSE(view.isNull()) << "the view stays open";
    EXPECT_EQ(v->table.State(), editing ? dsEdit : dsBrowse);
    EXPECT_EQ(v->table.FieldByName("IdAgente1")->AsString(), before);
    if (editing) v->table.Cancel();
    delete v;
    Settle();
  }
}

TEST_P(SearchInViewTest, AViewClosedWhileItsDialogRunsFreesItOnce) {
  TfXzqvCercaProva* v = Open();
  v->table.Edit();
  QPointer<TFRicerca> shown;
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    shown = d;
    d->show();
    delete view.data();  // the view goes, its control and the dialog with it
    // The result is a constant because d is already destroyed here. The key handling of the
    // deleted code field is still on the call stack and has to unwind without using the control.
    return int(QDialog::Rejected);
  };
  QTest::keyClick(v->code, Qt::Key_F9);
  Settle();
  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(shown.isNull());
}

// The same on the other paths and controls: the dialog failing after the
// view went, and the lookup combo. The control's handlers are never reached
// once it is gone.
TEST_P(SearchInViewTest, AControlGoneWithItsViewIsNotReadAfterTheDialog) {
  const struct {
    const char* name;
    bool combo;
    bool fails;
  } cases[] = {{"edit, failed", false, true}, {"combo, cancelled", true, false}, {"combo, failed", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TfXzqvCercaProva* v = Open();
    v->table.Edit();
    // The counter lives in the test, so it outlasts the view and would record a handler called too
    // late.
    int handled = 0;
    v->code->OnCancelRicerca = [&](QObject*) { ++handled; };
    v->code->OnEndRicerca = [&](QObject*) { ++handled; };
    v->combo->OnEndRicerca = [&](QObject*) { ++handled; };
    QPointer<TFRicerca> shown;
    EseguiDialogoRicerca() = [&](TFRicerca* d) {
      shown = d;
      d->show();
      delete view.data();
      // Nothing in the test catches this, so the search code has to absorb the exception before it
      // reaches keyClick, even though its control is gone.
      if (c.fails) throw XException(QStringLiteral("Ricerca non riuscita"));
      return int(QDialog::Rejected);
    };
    QWidget* control = c.combo ? static_cast<QWidget*>(v->combo) : v->code;
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F9);
    Settle();
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(handled, 0);
  }
}

TEST_P(SearchInViewTest, ActivationFollowsTheFocusedControl) {
  TfXzqvCercaProva* v = Open();
  struct Flags {
    bool ricerca = false, manutenzione = false, aiuto = false, navigazione = false;
  } flags;
  OnAbilitaRicercaManutenzione = [&](bool r, bool m, bool a, bool n) { flags = {r, m, a, n}; };
  v->code->setFocus();
  QApplication::processEvents();
  // Moving the focus may already have reported flags, so they are cleared to make sure that the
  // values checked come from ActivateMDI.
  flags = {};
  v->ActivateMDI();
  EXPECT_TRUE(flags.ricerca);
  EXPECT_TRUE(flags.aiuto);
  EXPECT_FALSE(flags.manutenzione);
  v->combo->setFocus();
  QApplication::processEvents();
  flags = {};
  v->ActivateMDI();
  EXPECT_TRUE(flags.ricerca);
  EXPECT_TRUE(flags.manutenzione);
  EXPECT_FALSE(flags.aiuto);
}

TAVO_INSTANTIATE_BACKENDS(SearchInViewTest);

}  // namespace

#include "SearchInViewTest.moc"
