// Window positions, grid layouts and saved selections kept per user and
// form in ParametriEsecuzione, driven through the view and dialog bases
// offscreen on both backends.
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XFormGridsAndPosManager.h"
#include "framework/shell/XLoadSaveParamsManager.h"
#include "framework/shell/kIMainFN.h"
#include "framework/views/DBChildren.h"
#include "framework/views/dlgBase.h"
#include "support/CompanyDatabase.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

// A customer view with a grid of three columns.
class TfXzqvLayout : public TFDBChild {
  Q_OBJECT
 public:
  // The grid leaves out the table's Cap field, which lets a test see a stored column being added.
  // The table isn't opened here.
  explicit TfXzqvLayout(TXDatabase* db) {
    setWindowTitle(QStringLiteral("Layout di prova"));
    table.SetDatabase(db);
    table.SetTableName(QStringLiteral("Clienti"));
    table.SetIndexFieldNames(QStringLiteral("IdConto"));
    DSMain()->SetDataSet(&table);
    grid = new TKDBGriglia(this);
    // The object name matters: it is the section title under which the grid's columns are stored,
    // "[Griglia]".
    grid->setObjectName(QStringLiteral("Griglia"));
    grid->setGeometry(5, 5, 290, 190);
    grid->SetDataSource(DSMain());
    grid->SetColonne({{QStringLiteral("IdConto"), 60, true},
                      {QStringLiteral("RagioneSociale"), 80, true},
                      {QStringLiteral("Indirizzo"), 90, true}});
    spDimW->setGeometry(0, 0, 300, 200);
  }
  // The table is a member and dies before the base part that owns DSMain, so the source must drop
  // it first or it would point to a destroyed dataset.
  ~TfXzqvLayout() override { DSMain()->SetDataSet(nullptr); }
  TXTable table;
  TKDBGriglia* grid;
};

// A parameter view: its main dataset is a memory table.
class TfXzqvSelezioni : public TFDBChildPars {
  Q_OBJECT
 public:
  TfXzqvSelezioni() { DSMain()->SetDataSet(&parametri); }
  // Same order as in the view above: the memory table is destroyed before the base's source.
  ~TfXzqvSelezioni() override { DSMain()->SetDataSet(nullptr); }
  TXMemTable parametri;
};

// A dialog with a grid.
class TfXzqvDialogoLayout : public TfdlgBase {
  Q_OBJECT
 public:
  // The source belongs to the caller and must outlive the dialog, whose grid reads from it.
  explicit TfXzqvDialogoLayout(TDataSource* source) {
    grid = new TKDBGriglia(Contenuto);
    grid->setObjectName(QStringLiteral("GrigliaDialogo"));
    grid->SetDataSource(source);
    grid->SetColonne({{QStringLiteral("IdConto"), 60, true}, {QStringLiteral("RagioneSociale"), 80, true}});
  }
  TKDBGriglia* grid;
};

namespace {

// Runs views inside a real main window with layout saving switched on. Most tests change a view,
// close it so that its layout is written, then open it again and compare.
class LayoutTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    previous = SetMessagePresenter(presenter);
    auto ini = std::make_unique<TIDatiINI>(QStringList{}, data.filePath("prova"));
    // These two switches turn on the saving of window positions and of grid columns.
    ini->SalvaPosizioni = true;
    ini->SalvaGriglie = true;
    SetIDatiINI(std::move(ini));
    // Layouts are kept per user, and Store writes its rows for this same user 1.
    UtenteCorrente().Codice = 1;
    // Dropping the shared instance first means no layout cached by an earlier test survives; the
    // new instance must then be initialised before it can read.
    TXFormGridsAndPosManager::Libera();
    TXFormGridsAndPosManager::Instance().Initialize(company.get());
    main = std::make_unique<TFMDIMainBase>();
    main->setEnabled(true);
    main->resize(1000, 700);
    main->Settings().ConfermaUscita = false;
    main->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The views close while the manager, the settings and the database still exist, since closing
    // is what saves a layout. Only then are their pending deletions run and the main window
    // destroyed.
    if (main) main->MdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
    TXFormGridsAndPosManager::Libera();
    SetIDatiINI(nullptr);
    UtenteCorrente() = TUtenteCorrente();
    // If SetUp stopped early, no presenter was replaced and previous is null, so it must not be
    // installed.
    if (company) SetMessagePresenter(previous);
    CompanyDatabaseTest::TearDown();
  }
  // The caller doesn't own the view and must not use the pointer after Close, which runs pending
  // deletions.
  TfXzqvLayout* Open() {
    auto* v = XCreaVista<TfXzqvLayout>(company.get());
    v->InitProtezioni(0, 0, QString(), taPrimo);
    v->Show();
    QApplication::processEvents();
    return v;
  }
  void Close(QWidget* v) {
    // A view in the MDI area is the content of a subwindow, and that frame is what has to close; a
    // view without one is closed directly.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget()))
      sub->close();
    else
      v->close();
    QApplication::processEvents();
    // processEvents alone may leave deleteLater requests waiting, so they are sent explicitly and
    // the view is gone before the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  int Rows(const QString& where = QString()) {
    // Progressivo -1 marks a layout row; saved selections in the same table are numbered from 1
    // and aren't counted. The result -1 means that the query gave no row, unlike a count of 0.
    QSqlQuery q = company->ExecSQL("SELECT COUNT(*) FROM ParametriEsecuzione WHERE Progressivo = -1" +
                                   (where.isEmpty() ? QString() : " AND " + where));
    return q.next() ? q.value(0).toInt() : -1;
  }
  void Store(const QString& program, const QString& text) {
    // Writes past the manager, using the same key and selection name the manager uses, so the next
    // Open finds the row as its own.
    company->ExecSQL(
        "INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo, NomeSelezione, Parametri) "
        "VALUES (:p, 1, -1, 'Posizione e griglie', :t)",
        {{"p", program}, {"t", text}});
  }
  // A fresh run: the cached layouts go.
  void NewRun(int user) {
    // The instance stays the same, but initialising it again makes the next Open read from the
    // database for this user.
    UtenteCorrente().Codice = user;
    TXFormGridsAndPosManager::Instance().Initialize(company.get());
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : presenter->Shown()) texts << r.text;
    return texts;
  }

  QTemporaryDir data;
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  std::shared_ptr<IMessagePresenter> previous;
  std::unique_ptr<TFMDIMainBase> main;
};

TEST_P(LayoutTest, AViewKeepsItsPositionSizeAndColumnsPerUser) {
  TfXzqvLayout* v = Open();
  QMdiSubWindow* sub = v->FinestraMdi();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->pos(), QPoint(0, 0));  // the designed place without a stored layout
  // Measured rather than written as a number, to compare with what the second user gets below.
  const QSize designed = sub->size();
  // The geometry is set on the MDI subwindow, as its frame is what gets stored and restored, not
  // the view inside.
  sub->setGeometry(40, 30, 500, 300);
  v->grid->setColumnHidden(2, true);
  v->grid->setColumnWidth(1, 120);
  Close(v);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Rows("Programma = 'TfXzqvLayout' AND IdUtente = 1 AND NomeSelezione = 'Posizione e griglie'"), 1);

  v = Open();
  EXPECT_EQ(v->FinestraMdi()->geometry(), QRect(40, 30, 500, 300));
  EXPECT_TRUE(v->grid->isColumnHidden(2));
  EXPECT_EQ(v->grid->columnWidth(1), 120);
  Close(v);
  EXPECT_EQ(Rows(), 1);  // the same row again

  // User 2 has no row yet, so the designed place, size and columns must come back untouched by
  // user 1's layout.
  NewRun(2);
  v = Open();
  EXPECT_EQ(v->FinestraMdi()->pos(), QPoint(0, 0));
  EXPECT_EQ(v->FinestraMdi()->size(), designed);
  EXPECT_FALSE(v->grid->isColumnHidden(2));
  Close(v);
}

TEST_P(LayoutTest, StoredValuesArePulledInsideAndUnknownColumnsAdded) {
  // Each grid line reads field=width,visible, with 0 for hidden. The text mixes good values with a
  // position outside the area, a width that isn't a number and a line without a comma.
  Store("TfXzqvLayout",
        "[Finestra]\r\nPosizione=-5,9999\r\nDimensione=400,250\r\n[Griglia]\r\nIndirizzo=100,1\r\nCap=50,0\r\n"
        "IdConto=abc,1\r\nSenzaVirgola\r\n");
  TfXzqvLayout* v = Open();
  const QRect g = v->FinestraMdi()->geometry();
  const QSize client = main->MdiArea()->viewport()->size();
  EXPECT_EQ(g.left(), 0);
  EXPECT_EQ(g.size(), QSize(400, 250));
  // The top is pulled up until 50 pixels remain below the window, and never above 0. With a client
  // height of 600, 9999 becomes 600 - (50 + 250) = 300.
  EXPECT_EQ(g.top(), std::max(0, client.height() - (50 + 250)));
  // The stored columns first, in their order; the field the grid lacked gets a column.
  EXPECT_EQ(v->grid->IndiceColonna("Indirizzo"), 0);
  EXPECT_EQ(v->grid->IndiceColonna("Cap"), 1);
  EXPECT_EQ(v->grid->IndiceColonna("IdConto"), 2);
  // The stored text doesn't name this column, so it follows the stored ones instead of being lost.
  EXPECT_EQ(v->grid->IndiceColonna("RagioneSociale"), 3);
  EXPECT_EQ(v->grid->columnWidth(0), 100);
  EXPECT_EQ(v->grid->columnWidth(2), 64);  // a width that does not parse
  EXPECT_TRUE(v->grid->isColumnHidden(1));
  Close(v);
  // The hidden column keeps the width it was stored with, not its designed one.
  QSqlQuery q = company->ExecSQL("SELECT Parametri FROM ParametriEsecuzione WHERE Programma = 'TfXzqvLayout'");
  ASSERT_TRUE(q.next());
  // Qt reports width 0 for a hidden column, so the 50 can't be read back from the grid when the
  // layout is saved.
  EXPECT_TRUE(q.value(0).toString().contains("Cap=50,0")) << q.value(0).toString().toStdString();
}

TEST_P(LayoutTest, TheConfirmationAsksOnlyForAChangedWindow) {
  IDatiINI()->ConfermaPosizioni = true;
  const QString question = "Conferma salvataggio nuova posizione / dimensione della finestra?";
  // Without a stored layout the first close asks.
  TfXzqvLayout* v = Open();
  // Queued before Close, because the question comes up while the window is closing.
  presenter->QueueAnswer(mrYes);
  Close(v);
  // Comparing the whole list also proves that no second message appeared.
  EXPECT_EQ(Shown(), QStringList{question});
  EXPECT_EQ(Rows(), 1);

  // Unmoved: nothing asked.
  presenter->Clear();
  v = Open();
  Close(v);
  EXPECT_TRUE(Shown().isEmpty());

  // Moved, "No": nothing written.
  v = Open();
  v->FinestraMdi()->move(70, 80);
  presenter->QueueAnswer(mrNo);
  Close(v);
  EXPECT_EQ(Shown(), QStringList{question});
  // Forces a read from the database; otherwise the cache could hide a refused move that was
  // written anyway. The place found is the one saved by the first "Yes".
  NewRun(1);
  v = Open();
  EXPECT_EQ(v->FinestraMdi()->pos(), QPoint(0, 0));
  Close(v);
}

TEST_P(LayoutTest, ADialogKeepsItsColumnsButNotItsPosition) {
  TXTable t;
  t.SetDatabase(company.get());
  t.SetTableName("Clienti");
  TDataSource source;
  source.SetDataSet(&t);
  t.Open();
  {
    TfXzqvDialogoLayout dlg(&source);
    dlg.show();
    QApplication::processEvents();
    // The move is there to be ignored: if dialogs stored their position, the saved text would hold
    // a "Posizione" entry.
    dlg.move(123, 77);
    dlg.grid->setColumnWidth(0, 140);
    // Rejecting the dialog is enough to save its columns; no confirmation by the user is involved.
    dlg.reject();
  }
  QSqlQuery q = company->ExecSQL("SELECT Parametri FROM ParametriEsecuzione WHERE Programma = 'TfXzqvDialogoLayout'");
  ASSERT_TRUE(q.next());
  const QString text = q.value(0).toString();
  EXPECT_TRUE(text.contains("IdConto=140,1"));
  EXPECT_FALSE(text.contains("Posizione"));
  // Without this the width of 140 could come from the cache instead of the stored row.
  NewRun(1);
  TfXzqvDialogoLayout again(&source);
  again.show();
  QApplication::processEvents();
  EXPECT_EQ(again.grid->columnWidth(0), 140);
  again.reject();
  source.SetDataSet(nullptr);
}

TEST_P(LayoutTest, BeforeInitializeAReadRaisesAndViewsKeepNoLayout) {
  // Undoes the Initialize made in SetUp; the next Instance call gives an uninitialised manager.
  TXFormGridsAndPosManager::Libera();
  EXPECT_FALSE(TXFormGridsAndPosManager::Instance().Initialized());
  TfXzqvLayout* v = Open();  // the bases ask Initialized first
  v->FinestraMdi()->move(50, 50);
  Close(v);
  EXPECT_EQ(Rows(), 0);
  // Calls the manager directly, without the check the view bases make first, so the error does
  // surface.
  TfXzqvLayout probe(company.get());
  try {
    TXFormGridsAndPosManager::Instance().LoadWindowsPosAndGrids(&probe);
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(
        e.Message(),
        "Prima di utilizzare l'istanza della classe TXFormGridsAndPosManager occorre chiamare il metodo Initialize");
  }
}

TEST_P(LayoutTest, SavedSelectionsAreListedAndCountedOnce) {
  // Adds a saved selection the way the table holds it, with the form name in upper case, as
  // GetFormName returns it.
  const auto add = [&](int user, int n, const QString& name) {
    company->ExecSQL(
        "INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo, NomeSelezione, Parametri) "
        "VALUES ('TFXZQVSELEZIONI', :u, :n, :s, :v)",
        {{"u", user}, {"n", n}, {"s", name}, {"v", "Codice=" + name}});
  };
  TXLoadSaveParamsManager m;
  m.Initialize(company.get());
  TfXzqvSelezioni pars;
  // An ordinary view, not a parameter view, so the manager must refuse it.
  TfXzqvLayout record(company.get());
  EXPECT_TRUE(m.IsValidFormType(&pars));
  EXPECT_TRUE(m.ConsentiSalvataggio(&pars));
  EXPECT_FALSE(m.IsValidFormType(&record));
  EXPECT_FALSE(m.EsistonoParametriSalvati(&record));
  EXPECT_EQ(m.GetFormName(&pars), "TFXZQVSELEZIONI");

  // This first question makes the manager remember that there are none, which is why the rows
  // added next stay unseen until RemoveInfo.
  EXPECT_FALSE(m.EsistonoParametriSalvati(&pars));
  add(1, 1, "Nord");
  add(1, 2, "Centro");
  add(1, 3, "Centro");
  add(2, 1, "Sud");
  EXPECT_FALSE(m.EsistonoParametriSalvati(&pars));  // the count is kept
  m.RemoveInfo("TFXZQVSELEZIONI");
  EXPECT_TRUE(m.EsistonoParametriSalvati(&pars));
  // Three and not four: "Sud" belongs to user 2, while the current user is 1.
  EXPECT_EQ(m.ContaParametriSalvati("TFXZQVSELEZIONI"), 3);

  TXLoadSaveParamList list;
  // An entry left over from earlier use; the call must empty the list before filling it, or this
  // one would show up first.
  list.push_back(std::make_unique<TXLoadSaveParam>());
  m.GetElencoParametriSalvati(&pars, list);
  QStringList got;
  for (const auto& p : list) got << QString("%1|%2|%3").arg(p->Nome).arg(p->Progressivo).arg(p->Valori);
  // Ordered by name, then by number: Nord was inserted first but comes last, and the two Centro
  // rows stay apart as 2 and 3.
  EXPECT_EQ(got, (QStringList{"Centro|2|Codice=Centro", "Centro|3|Codice=Centro", "Nord|1|Codice=Nord"}));
}

TEST_P(LayoutTest, TheParameterButtonsFollowTheActiveView) {
  TXLoadSaveParamsManager m;
  m.Initialize(company.get());
  // The shared pointer variable now refers to a local object and doesn't own it, so it has to be
  // cleared before the test ends.
  LoadSaveParamsManagerAttivo() = &m;
  auto* pars = XCreaVista<TfXzqvSelezioni>();
  pars->Show();
  QApplication::processEvents();
  main->AbilitaPulsantiParametri();
  EXPECT_TRUE(main->sbSalvaParametri->isEnabled());
  // Nothing is stored for this form yet, so there is something to save but nothing to load.
  EXPECT_FALSE(main->sbLeggiParametri->isEnabled());
  company->ExecSQL(
      "INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo, NomeSelezione, Parametri) "
      "VALUES ('TFXZQVSELEZIONI', 1, 1, 'Tutto', '')");
  // The row went in by plain SQL, so the remembered count must be dropped or the load button would
  // stay disabled.
  m.RemoveInfo("TFXZQVSELEZIONI");
  main->AbilitaPulsantiParametri();
  EXPECT_TRUE(main->sbLeggiParametri->isEnabled());

  TfXzqvLayout* record = Open();
  // With a view that takes no parameters in front, both buttons must go off, even though a
  // selection is still stored for the other one.
  main->MdiArea()->setActiveSubWindow(record->FinestraMdi());
  QApplication::processEvents();
  main->AbilitaPulsantiParametri();
  EXPECT_FALSE(main->sbSalvaParametri->isEnabled());
  EXPECT_FALSE(main->sbLeggiParametri->isEnabled());
  // TearDown closes the views after the local manager is gone, so nothing may still reach it
  // through this pointer.
  LoadSaveParamsManagerAttivo() = nullptr;
}

TEST_P(LayoutTest, TheMaximiseToggleSwitchesTheWindowMenuItems) {
  TfXzqvLayout* v = Open();
  QMdiSubWindow* sub = v->FinestraMdi();
  ASSERT_TRUE(sub && sub->systemMenu());
  const auto item = [&](const char* text) -> QAction* {
    // Menu texts carry an "&" for the shortcut letter, so it is removed before comparing. A null
    // result means there is no such item, which the ASSERT below catches.
    for (QAction* a : sub->systemMenu()->actions())
      if (a->text().remove('&') == text) return a;
    return nullptr;
  };
  ASSERT_TRUE(item("Maximize") && item("Restore"));
  v->Massimizza();
  EXPECT_TRUE(v->FMassimizzata);
  EXPECT_FALSE(item("Maximize")->isEnabled());
  EXPECT_TRUE(item("Restore")->isEnabled());
  // The same call works both ways: the second one restores the window and swaps the two menu items
  // back.
  v->Massimizza();
  EXPECT_TRUE(item("Maximize")->isEnabled());
  EXPECT_FALSE(item("Restore")->isEnabled());
  Close(v);
}

// A plain test that only reads the text of the batch, so it needs neither a database nor the
// fixture.
TEST(LayoutSql, TheSqlServerBatchKeepsItsText) {
  const QString sql = TXFormGridsAndPosManager::SqlScritturaSqlServer();
  EXPECT_TRUE(sql.startsWith("DECLARE @Programma varchar(40), @IdUtente int, @Conta int, @Valori varchar(max)"));
  EXPECT_TRUE(sql.contains("VALUES (@Programma, @IdUtente, -1, 'Posizione e griglie', @Valori)"));
  // The update finds its row by program, user and -1, the same key the insert writes, so saving
  // again changes the one row instead of adding another.
  EXPECT_TRUE(
      sql.contains("UPDATE ParametriEsecuzione SET Parametri = @Valori WHERE Programma = @Programma AND "
                   "IdUtente = @IdUtente AND Progressivo = -1"));
}

TAVO_INSTANTIATE_BACKENDS(LayoutTest);

}  // namespace

#include "LayoutTest.moc"
