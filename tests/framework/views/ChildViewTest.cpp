// The child-view bases driven as a user would, offscreen, over the DEMO
// customers of both backends: protection by access level, positioning on a
// handed-over key, the caption suffixes, Esc, Enter, the record keys, the
// parameter view's F10, the maximise command inside a main window, the
// window picture and the opening from a menu choice with the access log.
#include "erp/base/DMI_Base.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XTable.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XPINMain.h"
#include "framework/shell/kIMainFN.h"
#include "framework/controls/kDBNav.h"
#include "framework/views/DBChildren.h"
#include "framework/views/NavigatoriFinestra.h"
#include "support/CompanyDatabase.h"
#include "support/TestLoginDatabase.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QSqlQuery>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// A customer view as a descendant would write it.
class TfXzqvProva : public TFDBChild {
  Q_OBJECT
 public:
  explicit TfXzqvProva(TXDatabase* db) {
    setWindowTitle(QStringLiteral("Clienti di prova"));
    table.SetDatabase(db);
    table.SetTableName(QStringLiteral("Clienti"));
    table.SetIndexFieldNames(QStringLiteral("IdConto"));
    DSMain()->SetDataSet(&table);
    // first is created before second, which also puts them in that order in Qt's focus chain; the
    // Enter test relies on it.
    first = new QLineEdit(this);
    first->setGeometry(10, 10, 120, 22);
    second = new QLineEdit(this);
    second->setGeometry(10, 40, 120, 22);
    spDimW->setGeometry(0, 0, 300, 200);  // design client size 300 x 200
  }
  // The table is a member and is destroyed before the base class, so the data source has to let go
  // of it here.
  ~TfXzqvProva() override { DSMain()->SetDataSet(nullptr); }
  TXTable table;
  QLineEdit *first, *second;
};

// A parameter view whose job counts its runs.
class TfXzqvParametri : public TFDBChildPars {
  Q_OBJECT
 public:
  TfXzqvParametri() {
    edit = new QLineEdit(PannelloParametri);
    edit->setGeometry(10, 10, 100, 22);
  }
  // The base does its own work first; the counter then shows how often the job ran.
  void btEseguiClick() override {
    TFDBChildPars::btEseguiClick();
    ++runs;
  }
  QLineEdit* edit;
  int runs = 0;
};

namespace {

// Runs each test on a company database and provides one open view at a time, with recorded
// messages and a private data folder.
class ChildViewTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // When the base leaves company null nothing else is set up. TearDown asks the same question
    // before putting the presenter back, because previous was then not filled.
    if (!company) return;
    RipristinaImpostazioniControlli();
    presenter = std::make_shared<TRecordingMessagePresenter>();
    previous = SetMessagePresenter(presenter);
    // Sends files kept under the user's data folder, such as the window picture, to the temporary
    // one.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
  }
  void TearDown() override {
    // The view's table works on the company database, so it goes before the base tears that down.
    // The pointer is null if the test has already closed or deleted the view.
    if (view) delete view.data();
    SetIDatiINI(nullptr);
    if (company) SetMessagePresenter(previous);
    // The handed-over key is global and would position the first view of the next test.
    RecordCTRLK = TkRecordCTRLK{};
    CompanyDatabaseTest::TearDown();
  }
  // Builds a view the way a menu would: tag and protections are set before Show. The window is
  // activated and the focus placed by hand because Key sends to the focused widget.
  TfXzqvProva* Open(int accesso, TTipoApertura tipo, int tag = 0) {
    auto* v = XCreaVista<TfXzqvProva>(company.get());
    v->DSMainTag = tag;
    v->InitProtezioni(accesso, 0, QString(), tipo);
    v->Show();
    QApplication::setActiveWindow(v);
    v->first->setFocus();
    QApplication::processEvents();
    view = v;
    return v;
  }
  // Closing a view deletes it by a deferred event, which processEvents does not deliver here.
  // Sending those events outright makes view null as soon as the key has closed it.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void TastoEnter(bool on) {
    auto ini = std::make_unique<TIDatiINI>(QStringList{}, data.filePath("prova"));
    ini->TastoEnter = on;
    // Hands the settings over to the global holder, replacing the earlier ones; TearDown empties
    // it with nullptr.
    SetIDatiINI(std::move(ini));
  }
  QString Code() { return view->table.FieldByName("IdConto")->AsString(); }

  QTemporaryDir data;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::shared_ptr<IMessagePresenter> previous;
  QPointer<TfXzqvProva> view;
};

TEST_P(ChildViewTest, AccessLevelsAndTheNavigationTag) {
  struct Case {
    int accesso;
    bool canDelete, readOnly;
  };
  // Level 0 allows everything, 1 takes away deleting and 2 makes the table read-only, so F3 leaves
  // it in browse state.
  for (const Case& c : {Case{0, true, false}, Case{1, false, false}, Case{2, false, true}}) {
    TfXzqvProva* v = Open(c.accesso, taPrimo);
    EXPECT_EQ(v->table.CanDelete(), c.canDelete) << c.accesso;
    EXPECT_EQ(v->table.ReadOnly(), c.readOnly) << c.accesso;
    EXPECT_TRUE(v->table.Active());
    Key(Qt::Key_F3);  // edit
    EXPECT_EQ(v->table.State(), c.readOnly ? dsBrowse : dsEdit) << c.accesso;
    // Leaves the edit state, so that the view is deleted with no change pending.
    v->table.Cancel();
    delete v;
  }
  // Tag -2: moves only, the edit key does nothing.
  TfXzqvProva* v = Open(0, taPrimo, -2);
  Key(Qt::Key_F3);
  EXPECT_EQ(v->table.State(), dsBrowse);
}

// A key in RecordCTRLK goes before the opening type: the view asked for the first record still
// lands on C0003. Without a key, taPrimo and taUltimo give the ends of the IdConto order.
TEST_P(ChildViewTest, PositionsOnTheHandedOverKey) {
  RecordCTRLK.Id = QStringLiteral("C0003");
  RecordCTRLK.Flag = true;
  Open(0, taPrimo);
  EXPECT_EQ(Code(), "C0003");
  delete view.data();
  // Cleared by hand, so that the next openings show the effect of the opening type alone.
  RecordCTRLK = TkRecordCTRLK{};
  Open(0, taPrimo);
  EXPECT_EQ(Code(), "C0001");
  delete view.data();
  Open(0, taUltimo);
  EXPECT_EQ(Code(), "C0006");
}

// Walks one view through edit, cancel, refused delete, insert and close. Esc has two meanings: in
// edit it cancels, in browse it closes.
TEST_P(ChildViewTest, CaptionEscAndRecordKeys) {
  TfXzqvProva* v = Open(0, taPrimo);
  Key(Qt::Key_F3);
  EXPECT_EQ(v->windowTitle(), "Clienti di prova - [Modifica]");
  Key(Qt::Key_Escape);  // cancels, the view stays
  ASSERT_TRUE(view);
  EXPECT_EQ(v->table.State(), dsBrowse);
  EXPECT_EQ(v->windowTitle(), "Clienti di prova");
  // F5 asks; No keeps the record.
  const int count = v->table.RecordCount();
  // The answer must be waiting before the key is sent, since the question is asked and answered
  // while F5 is handled.
  presenter->QueueAnswer(mrNo);
  Key(Qt::Key_F5);
  ASSERT_FALSE(presenter->Shown().empty());
  EXPECT_EQ(presenter->Shown().back().text, "Eliminare il record corrente?");
  EXPECT_EQ(v->table.RecordCount(), count);
  // A record the table still holds as inserted shows the insert suffix while edited.
  v->table.SetXAutoApply(false);
  Key(Qt::Key_F4);
  EXPECT_EQ(v->windowTitle(), "Clienti di prova - [Inserimento]");
  v->table.FieldByName("IdConto")->SetAsString("C0099");
  v->table.FieldByName("RagioneSociale")->SetAsString("Nuovo cliente");
  Key(Qt::Key_F10);
  EXPECT_EQ(v->table.State(), dsBrowse);
  Key(Qt::Key_F3);
  EXPECT_EQ(v->windowTitle(), "Clienti di prova - [Inserimento]");
  // Back to browse state, otherwise the Esc below would only cancel the edit.
  v->table.Cancel();
  Key(Qt::Key_Escape);  // browsing: closes the view
  EXPECT_FALSE(view);
}

// The setting is looked at when the key is pressed: changing it takes effect in a view that is
// already open.
TEST_P(ChildViewTest, EnterMovesOnlyWhenTheSettingIsOn) {
  TastoEnter(false);
  TfXzqvProva* v = Open(0, taPrimo);
  Key(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), v->first);
  TastoEnter(true);
  Key(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), v->second);
  // With Shift, Enter goes back; the Down key goes forward and from the last field round to the
  // first.
  Key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), v->first);
  Key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), v->second);
  Key(Qt::Key_Down);  // round within the view
  EXPECT_EQ(QApplication::focusWidget(), v->first);
}

TEST_P(ChildViewTest, ParameterViewRunsOnF10AndClosesOnEsc) {
  // This view is not held in the fixture's view member, so the test has to close it itself. The
  // guarded pointer turns null once it is gone.
  QPointer<TfXzqvParametri> v = XCreaVista<TfXzqvParametri>();
  v->InitProtezioni(0, 0, QString(), taNessuno);
  v->Show();
  QApplication::setActiveWindow(v);
  v->edit->setFocus();
  QApplication::processEvents();
  // F10 in a field runs the job once and moves the focus to the execute button.
  Key(Qt::Key_F10);
  EXPECT_EQ(v->runs, 1);
  EXPECT_EQ(QApplication::focusWidget(), v->btEsegui);
  QTest::mouseClick(v->btChiudi, Qt::LeftButton);
  // The click only schedules the deletion; this carries it out.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(v);
}

// The main window has to be up before the view opens, for the view to be placed inside it as a
// subwindow.
TEST_P(ChildViewTest, InsideTheMainWindowMaximiseTogglesAndThePictureIsSaved) {
  TFMDIMainBase main;
  main.resize(900, 700);
  main.show();
  TfXzqvProva* v = Open(0, taPrimo);
  QMdiSubWindow* sub = v->FinestraMdi();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(v->size(), QSize(300, 200));
  EXPECT_EQ(v->MinDimW, QSize(300, 200));
  sub->showMaximized();  // the title bar's command
  QApplication::processEvents();
  EXPECT_TRUE(v->FMassimizzata);
  EXPECT_FALSE(sub->isMaximized());
  // The view answers the maximise command by filling the visible area itself, and the subwindow
  // does not stay in Qt's maximised state.
  EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), main.MdiArea()->viewport()->size()));
  // A second maximise goes back to the design size of 300 x 200.
  v->Massimizza();
  EXPECT_EQ(v->size(), QSize(300, 200));
  // The toolbar's navigators follow the active view.
  const TNavigatoriFinestra nav = NavigatoriFinestra(&main);
  ASSERT_NE(nav.Read, nullptr);
  EXPECT_EQ(nav.Read->DataSource(), v->DSMain());
  EXPECT_EQ(nav.Post->DataSource(), v->DSMain());
  const QString file = v->SalvaImmagine(true);
  // The picture is named after the class without its "Tf", in a Bitmaps folder under the data
  // folder.
  EXPECT_EQ(file, data.filePath("Bitmaps/XzqvProva.png"));
  EXPECT_TRUE(QImage(file).width() == 300);
  delete v;
}

// Follows a menu choice from access check to opening, second choice, closing and log entries.
TEST_P(ChildViewTest, MenuChoiceOpensWithItsAccessOnceAndLogs) {
  auto login = tavotest::OpenLoginDatabase(*db);
  // The log manager is shared by the process, so it is emptied before it gets this test's database
  // and user 7.
  TXAccessLogManager::Instance().Reset();
  TXAccessLogManager::Instance().Initialize(login.get(), 7);
  company->ExecSQL("DELETE FROM Accessi");
  // The row is entered for user 0, yet it binds user 7 here: the view opens read-only at level 2.
  company->ExecSQL("INSERT INTO Accessi (IdUtente, Programma, TipoAccesso, Visibilita) VALUES (0, 'XZQV2', 2, 0)");
  TDatiUtenteCorrente user;
  user.IdUtente = 7;
  user.CodiceDitta = QStringLiteral("DEMO");
  SetUtenteCorrenteProvider([user] { return user; });
  TDMIBase module(nullptr, company.get());
  // DMIBase points to a local object and has to be set back to null before the test ends.
  DMIBase = &module;
  TFMDIMainBase main;
  main.show();
  TXDatabase* db = company.get();
  // ApriVistaScelta fills this pointer with the opened view, and it turns null again when the view
  // closes. That is how a second choice recognises that the view is open.
  TFormScelta* ref = nullptr;
  const auto apri = [&] {
    // The menu code links the choice to its row in Accessi and appears again as the detail of the
    // log entries.
    main.kUltimaScelta = QStringLiteral("XZQV2");
    return ApriVistaScelta(
        QStringLiteral("TfXzqvProva"), [db] { return XCreaVista<TfXzqvProva>(db); }, ref, taPrimo);
  };
  EXPECT_TRUE(apri());
  auto* v = dynamic_cast<TfXzqvProva*>(ref);
  ASSERT_NE(v, nullptr);
  // Hands the view to the fixture too, so TearDown can delete it if an assertion ends the test
  // early.
  view = v;
  EXPECT_TRUE(v->table.ReadOnly());  // level 2 from Accessi
  EXPECT_EQ(main.MDIChildCount(), 1);
  EXPECT_FALSE(apri());  // open already: to the front
  EXPECT_EQ(main.MDIChildCount(), 1);
  v->Chiudi();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ref, nullptr);
  // Sorting by operation fixes the order of the rows: "Form access" comes before "Form close".
  QSqlQuery q = login->ExecSQL("SELECT Operazione, Form, DettagliForm FROM LogAccessi ORDER BY Operazione");
  QStringList rows;
  while (q.next()) rows << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
  EXPECT_EQ(rows, (QStringList{"Form access|TfXzqvProva|XZQV2", "Form close|TfXzqvProva|XZQV2"}));
  DMIBase = nullptr;
  SetUtenteCorrenteProvider({});
  SetMenuSceltaWindow(nullptr);
  TXAccessLogManager::Instance().Reset();
}

// A note linked to the customer on screen: the record keeps its key, the
// note opens when the view shows that customer and cannot be deleted while
// the record is being edited.
TEST_P(ChildViewTest, ANoteLinkedToTheCustomerOfTheView) {
  DatabasePostIN() = company.get();
  UtenteCorrente().Codice = 1;
  // Replaces running a dialog by an immediate acceptance, so nothing waits for a user; the last
  // line of the test restores the real call.
  EseguiDialogoPostIN() = [](QDialog&) { return int(QDialog::Accepted); };
  TfXzqvProva* v = Open(0, taPrimo);
  const QString code = Code();
  // A combo bound to the record: the refresh after the link makes the
  // table's fields again, the combo must show the new ones.
  auto* combo = new TKComboBox(v);
  combo->SetValues({code});
  combo->SetItems({code});
  combo->SetDataSource(v->DSMain());
  combo->SetDataField(QStringLiteral("IdConto"));
  combo->show();
  bool abilitato = false;
  QString titolo;
  // Both arguments are answers: whether the current record can take a note, and the title for it.
  v->OnXUsaPostIN(abilitato, titolo);
  EXPECT_TRUE(abilitato);
  EXPECT_EQ(titolo, QStringLiteral("Clienti di prova"));
  TfPINMain* note = NuovoPostIN(nullptr);
  ASSERT_NE(note, nullptr);
  // Kept apart because the note's own key is overwritten before its window is deleted.
  const int k = note->vKPostIT;
  note->Note->setPlainText(QStringLiteral("Richiamare il cliente"));
  // Links and saves in one step: the customer gets the key of the note, and the note is marked as
  // linked with its text stored.
  note->CollegaRecord(v);
  // The old field object may be gone after the refresh, so the link is compared with the one the
  // table answers now.
  EXPECT_EQ(combo->DataLink().Field(), v->table.FindField(QStringLiteral("IdConto")));
  EXPECT_EQ(combo->currentText(), code);
  EXPECT_TRUE(note->Da->isHidden());
  EXPECT_FALSE(note->mnuCollega->isVisible());
  {
    QSqlQuery q = company->ExecSQL(QStringLiteral("SELECT KPostIN FROM Clienti WHERE IdConto = :C"), {{":C", code}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), k);
    QSqlQuery p =
        company->ExecSQL(QStringLiteral("SELECT FlCollegata, Messaggio FROM PostIN WHERE KPostIN = :K"), {{":K", k}});
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.value(0).toInt(), 1);
    EXPECT_EQ(p.value(1).toString(), QStringLiteral("Richiamare il cliente"));
  }
  v->OnXUsaPostIN(abilitato, titolo);
  EXPECT_FALSE(abilitato) << "the record has its note";
  // Takes the key away from the window before deleting it; the stored note must remain, since the
  // view opens it again below.
  note->vKPostIT = -1;
  delete note;
  // Moving off the customer and back opens its note.
  v->table.Next();
  v->table.First();
  QApplication::processEvents();
  TfPINMain* shown = nullptr;
  for (TfPINMain* w : ListaPostIN())
    if (w->vKPostIT == k) shown = w;
  // The window is a new one, found by the key of the note, and tied to the view that brought it
  // up.
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->FormCollegata.data(), v);
  // Deleting it while the record is in edit keeps it.
  v->table.Edit();
  // Yes is the answer to the delete question, so only the record being edited stands in the way.
  presenter->QueueAnswer(mrYes);
  shown->mnuElimina->trigger();
  EXPECT_TRUE(presenter->Shown().back().text.startsWith(QStringLiteral("Non è stato possibile scollegare il PostIn")));
  v->table.Cancel();
  QSqlQuery still = company->ExecSQL(QStringLiteral("SELECT COUNT(*) FROM PostIN WHERE KPostIN = :K"), {{":K", k}});
  ASSERT_TRUE(still.next());
  EXPECT_EQ(still.value(0).toInt(), 1);
  // The windows lose their keys before they are closed. The loop after this deletes the first note
  // until the list is empty, so each deleted note has to leave the list.
  for (TfPINMain* w : ListaPostIN()) w->vKPostIT = -1;
  while (!ListaPostIN().isEmpty()) delete ListaPostIN().first();
  DatabasePostIN() = nullptr;
  EseguiDialogoPostIN() = [](QDialog& d) { return d.exec(); };
}

// A note dragged from its window onto the view links the current customer;
// a record that has a note already takes no other, a linked note drags nothing.
TEST_P(ChildViewTest, ANoteDroppedOnTheViewLinksTheRecord) {
  DatabasePostIN() = company.get();
  UtenteCorrente().Codice = 1;
  EseguiDialogoPostIN() = [](QDialog&) { return int(QDialog::Accepted); };
  TfXzqvProva* v = Open(0, taPrimo);
  const QString code = Code();
  TfPINMain* note = NuovoPostIN(nullptr);
  ASSERT_NE(note, nullptr);
  const int k = note->vKPostIT;
  const QPoint centre = v->rect().center();
  // Offers the data to the view as a drag would and answers whether the view accepts it.
  const auto enter = [&](QMimeData* dati) {
    QDragEnterEvent e(centre, Qt::LinkAction, dati, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
    return e.isAccepted();
  };
  // The caller owns the drag data, hence the unique_ptr; an already linked note answers null.
  std::unique_ptr<QMimeData> dati(note->DatiTrascinamento());
  ASSERT_TRUE(dati);
  // As in a real drag, the view is entered first and the drop follows with the same data.
  ASSERT_TRUE(enter(dati.get()));
  QDropEvent drop(QPointF(centre), Qt::LinkAction, dati.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v, &drop);
  EXPECT_TRUE(drop.isAccepted());
  QSqlQuery q = company->ExecSQL(QStringLiteral("SELECT KPostIN FROM Clienti WHERE IdConto = :C"), {{":C", code}});
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), k);
  EXPECT_EQ(note->FormCollegata.data(), v);
  EXPECT_EQ(std::unique_ptr<QMimeData>(note->DatiTrascinamento()), nullptr);

  TfPINMain* other = NuovoPostIN(nullptr);
  ASSERT_NE(other, nullptr);
  std::unique_ptr<QMimeData> altri(other->DatiTrascinamento());
  // The refusal depends on the customer, not on the note: this second note is still free to be
  // linked.
  EXPECT_FALSE(enter(altri.get())) << "the customer has its note";
  QMimeData testo;
  testo.setText(QStringLiteral("x"));
  // Plain text is no note and is refused as well.
  EXPECT_FALSE(enter(&testo));

  // Clears the keys, closes the notes and restores the shared database and dialog call, as these
  // outlive the test.
  for (TfPINMain* w : ListaPostIN()) w->vKPostIT = -1;
  while (!ListaPostIN().isEmpty()) delete ListaPostIN().first();
  DatabasePostIN() = nullptr;
  EseguiDialogoPostIN() = [](QDialog& d) { return d.exec(); };
}

// Makes each TEST_P above run on the database backends; without it they would be defined but not
// run.
TAVO_INSTANTIATE_BACKENDS(ChildViewTest);

}  // namespace

#include "ChildViewTest.moc"
