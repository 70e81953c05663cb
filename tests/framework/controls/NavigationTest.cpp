// The navigation registry: registrations and their errors, the per-user
// switch of Accessi, the frames a form gets and the open forms.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KMainWindowLink.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/controls/XNavigation.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"
#include "support/NavigationHooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>

// Minimal form whose frames go into a child widget. The container has the form as its Qt parent,
// so it is deleted with it. Q_OBJECT is needed for the qobject_cast in the tests.
class TfNavProvaClienti : public TXNavigationForm {
  Q_OBJECT
 public:
  TfNavProvaClienti(QWidget* owner, const QString& id) : TXNavigationForm(owner, id), container(new QWidget(this)) {}
  static QString Ricerca() { return QStringLiteral("Clienti"); }
  static bool IsValidId(const QString& id) { return !id.isEmpty(); }
  QWidget* GetFrameContainer() override { return container; }
  TDataSet* GetMainDataset() override { return nullptr; }
  QWidget* container;
};
// Its search differs from the base class only in letter case, which makes registering both a
// duplicate.
class TfNavProvaAltra : public TfNavProvaClienti {
  Q_OBJECT
 public:
  using TfNavProvaClienti::TfNavProvaClienti;
  static QString Ricerca() { return QStringLiteral("clienti"); }
};

// Defines a frame class whose id and name are the class name itself. Each one needs its own
// Q_OBJECT, because the ordering test identifies frames by their metaobject's class name.
#define NAV_FRAME(Name, group, order, module) \
  class Name : public TXNavigationFrame { \
    Q_OBJECT \
   public: \
    using TXNavigationFrame::TXNavigationFrame; \
    static QString Id() { return QStringLiteral(#Name); } \
    static QString Gruppo() { return QStringLiteral(group); } \
    static QString Nome() { return QStringLiteral(#Name); } \
    static int Ordinamento() { return order; } \
    static QString Modulo() { return QStringLiteral(module); } \
  };
// The values are picked to separate the sort keys: B and A tie on group and order, C spells the
// same group in lower case, and D has the highest order but the alphabetically first group.
NAV_FRAME(TfrNavB, "Vendite", 2, "abcd")
NAV_FRAME(TfrNavA, "Vendite", 2, "abcd")
NAV_FRAME(TfrNavC, "vendite", 1, "abcd")
NAV_FRAME(TfrNavD, "Acquisti", 9, "abcd")
NAV_FRAME(TfrNavNascosto, "Acquisti", 1, "xyzw")
#undef NAV_FRAME

namespace {

// Runs the tests against a company database, with the process-wide navigation registry and current
// user put back after each one.
class NavigationTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Without a company there is nothing to register, so the hooks stay empty and TearDown must
    // cope with that.
    if (!company) return;
    hooks.emplace();
    // Access rights then come only from the rows a test adds itself.
    company->ExecSQL("DELETE FROM Accessi");
    Navigation().Clear();
    Navigation().RegisterDatabase(company.get());
  }
  void TearDown() override {
    // Loops over a copy, because deleting a form takes it out of ActiveForms() and would
    // invalidate iterators on the original vector.
    for (TXNavigationForm* f : std::vector<TXNavigationForm*>(Navigation().ActiveForms())) delete f;
    Navigation().Clear();
    // The registry holds a plain pointer to the company, so it is detached before the base class
    // tears down.
    Navigation().RegisterDatabase(nullptr);
    hooks.reset();
    UtenteCorrente() = TUtenteCorrente();
    CompanyDatabaseTest::TearDown();
  }
  std::optional<tavotest::ScopedNavigationHooks> hooks;
  // User 0 holds the rows that apply to users without their own. In these tests type 3 denies
  // access, while 0 and 1 allow it.
  void Row(int user, const char* program, int type) {
    company->ExecSQL("INSERT INTO Accessi (IdUtente, Programma, TipoAccesso, Visibilita) VALUES (:u, :p, :t, 0)",
                     {{"u", user}, {"p", QString::fromUtf8(program)}, {"t", type}});
  }
  void As(int user) { UtenteCorrente().Codice = user; }
  // Returns the message of a registration error. The fixed text for the no-throw case turns a
  // missing exception into a readable mismatch, and other exception types pass through.
  static std::string Error(const std::function<void()>& run) {
    try {
      run();
    } catch (const EXNavigationRegisterException& e) {
      return e.Message().toStdString();
    }
    return "no error";
  }
};

TEST_P(NavigationTest, RegistrationsTheirErrorsAndTheUsersSwitch) {
  Row(0, "*", 1);
  As(6);
  const auto form = NavigationFormClass<TfNavProvaClienti>();
  const auto frame = NavigationFrameClass<TfrNavA>();
  // Nothing registered: no navigation even for an enabled user, and no jump.
  EXPECT_FALSE(Navigation().IsActiveNavigation(QStringLiteral("Clienti")));
  // With no form registered, navigating does nothing and doesn't throw.
  Navigation().Navigate(QStringLiteral("Clienti"), QStringLiteral("C0001"));
  EXPECT_TRUE(Navigation().ActiveForms().empty());

  EXPECT_EQ(Error([&] { Navigation().RegisterFrame(form, frame); }),
            "Nessuna form di navigazione è stata registrata per la ricerca 'Clienti' (Classe: TfNavProvaClienti).");
  Navigation().RegisterForm(form);
  EXPECT_FALSE(Navigation().IsActiveNavigation(QStringLiteral("Clienti")));  // a form without frames
  EXPECT_EQ(Error([&] { Navigation().RegisterForm(NavigationFormClass<TfNavProvaAltra>()); }),
            "Una form di navigazione è già stata registrata per la ricerca 'clienti' (Classe: TfNavProvaAltra).");
  Navigation().RegisterFrame(form, frame);
  EXPECT_EQ(Error([&] { Navigation().RegisterFrame(form, frame); }),
            "Il frame di navigazione TfrNavA è già stato registrato.");
  EXPECT_EQ(Error([&] { Navigation().UnregisterFrame(form, NavigationFrameClass<TfrNavB>()); }),
            "Il frame di navigazione TfrNavB non è stato registrato.");

  // Letter case is ignored, and so is a prefix up to the bar, as in "ZZ|Clienti".
  for (const char* search : {"Clienti", "ZZ|Clienti", "CLIENTI"})
    EXPECT_TRUE(Navigation().IsActiveNavigation(QString::fromUtf8(search))) << search;
  EXPECT_FALSE(Navigation().IsActiveNavigation(QStringLiteral("Fornitori")));
  TRicerca none;
  none.Descrittore = QStringLiteral("Clienti");
  EXPECT_FALSE(Navigation().IsActiveNavigation(none));  // a control without search
  none.Tipo = trPosizione;
  EXPECT_TRUE(Navigation().IsActiveNavigation(none));
  // The hook is tested for being set before it is called, since calling an empty one would throw.
  EXPECT_TRUE(NavigazioneAttiva() && NavigazioneAttiva()(QStringLiteral("ZZ|Clienti")));  // the controls' hook

  // The user's own row before user 0's; 'BNAV' before "*".
  Row(5, "*", 3);
  // User 5's own "*" row denies even though user 0 has a more specific 'BNAV' row that allows: the
  // user is compared first, the program second. User 6 has no rows yet and gets user 0's.
  Row(0, "BNAV", 0);
  As(5);
  EXPECT_FALSE(Navigation().IsActiveNavigation(QStringLiteral("Clienti")));
  As(6);
  EXPECT_TRUE(Navigation().IsActiveNavigation(QStringLiteral("Clienti")));
  Row(6, "BNAV", 3);
  Row(6, "*", 0);
  // User 7 still falls back to user 0, so the rows just added for user 6 must not affect anyone
  // else.
  As(7);
  EXPECT_TRUE(Navigation().IsActiveNavigation(QStringLiteral("Clienti")));
  As(6);
  EXPECT_FALSE(Navigation().IsActiveNavigation(QStringLiteral("Clienti")));

  Navigation().UnregisterFrame(form, frame);
  // User 7 is still allowed, so the refusal below can only come from the form having lost its last
  // frame.
  As(7);
  EXPECT_FALSE(Navigation().IsActiveNavigation(QStringLiteral("Clienti")));
}

TEST_P(NavigationTest, FormsGetTheirAllowedFramesInOrderAndOpenOncePerId) {
  Row(0, "*", 1);
  // The upper-case code must match the module "xyzw" of TfrNavNascosto, which keeps that frame out
  // of the form.
  Row(8, "XYZW", 3);
  Row(8, "O'Brien", 3);  // a module code is a bound value
  As(8);
  const auto form = NavigationFormClass<TfNavProvaClienti>();
  Navigation().RegisterForm(form);
  for (const auto& f :
       {NavigationFrameClass<TfrNavB>(), NavigationFrameClass<TfrNavA>(), NavigationFrameClass<TfrNavC>(),
        NavigationFrameClass<TfrNavD>(), NavigationFrameClass<TfrNavNascosto>()})
    Navigation().RegisterFrame(form, f);

  Navigation().Navigate(QStringLiteral("Clienti"), QString());  // not a valid id
  EXPECT_TRUE(Navigation().ActiveForms().empty());
  Navigation().Navigate(QStringLiteral("ZZ|Clienti"), QStringLiteral("C0001"));
  ASSERT_EQ(Navigation().ActiveForms().size(), 1u);
  auto* first = qobject_cast<TfNavProvaClienti*>(Navigation().ActiveForms().front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Id().toStdString(), "C0001");
  QStringList order;
  // Frames are created with the form but stay hidden and uninitialised, parented to the container
  // and not to the form itself.
  for (TXNavigationFrame* f : first->Frames()) {
    order << QString::fromLatin1(f->metaObject()->className());
    EXPECT_EQ(f->parentWidget(), first->container);
    EXPECT_TRUE(f->isHidden());
    EXPECT_FALSE(f->Initialized());
    EXPECT_EQ(f->Form(), first);
  }
  // Sorted by group ignoring case, then order, then name: Acquisti (D) comes before Vendite, where
  // C has order 1 and A and B share order 2. Registration order plays no part.
  EXPECT_EQ(order, (QStringList{"TfrNavD", "TfrNavC", "TfrNavA", "TfrNavB"}));

  // Minimised first, so that the second jump visibly restores the window. The id "c0001" finds the
  // form opened as "C0001" and no second one is created.
  first->showMinimized();
  Navigation().Navigate(QStringLiteral("Clienti"), QStringLiteral("c0001"));
  EXPECT_EQ(Navigation().ActiveForms().size(), 1u);
  EXPECT_FALSE(first->isMinimized());
  Navigation().Navigate(QStringLiteral("Clienti"), QStringLiteral("C0002"));
  EXPECT_EQ(Navigation().ActiveForms().size(), 2u);

  // Destroying a form must remove it from the registry, or ActiveForms() would keep a dangling
  // pointer.
  delete first;
  EXPECT_EQ(Navigation().ActiveForms().size(), 1u);
}

TEST_P(NavigationTest, CtrlDInAnEditPostsTheTypedCodeAndOpensItsForm) {
  Row(0, "*", 1);
  As(6);
  const auto form = NavigationFormClass<TfNavProvaClienti>();
  Navigation().RegisterForm(form);
  Navigation().RegisterFrame(form, NavigationFrameClass<TfrNavA>());

  const QString custom = db->folder + QStringLiteral("/custom/");
  QDir().mkpath(custom);
  QFile f(custom + "ProvaNav.deft");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The IdCliente line names Clienti, the search TfNavProvaClienti is registered for. That links
  // the edit control to the form.
  f.write(
      "_VERSIONE_=1\n"
      "Codice=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\n"
      "IdCliente=0|8|0|1|1|0|||0|0|0|1|1|||Clienti|Clienti|Cliente\n"
      "KEY.1=U;Codice\n");
  // Closing flushes the text to disk before def.Apri reads it.
  f.close();
  company->SetPathDizionario(company->Dizionario() + ";" + custom);
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(custom + "ProvaNav.deft", QString()));
  // The DDL is generated for the backend in use, so the same definition creates the table on each
  // of them.
  for (const QString& sql : SchemaTableDDL(def, "ProvaNav", company->TipoDataBase())) company->ExecSQL(sql);
  company->ExecSQL("INSERT INTO ProvaNav (Codice, IdCliente) VALUES ('N1', '')");
  TXTable table;
  table.SetDatabase(company.get());
  table.SetTableName("ProvaNav");
  table.Open();
  // Locals are destroyed in reverse order, so the window and its edit go before the source, and
  // the source before the table.
  TDataSource source(&table);
  TFMDIMainBase mainWindow;
  CollegaControlliFinestraPrincipale(mainWindow);
  mainWindow.setEnabled(true);
  QWidget window;
  window.resize(300, 200);
  auto* edit = new TKDBEdit(&window);
  edit->setGeometry(10, 10, 100, 22);
  edit->SetDataSource(&source);
  edit->SetDataField("IdCliente");
  auto* other = new QLineEdit(&window);
  other->setGeometry(10, 50, 100, 22);
  window.show();
  // Focus changes reach the widgets only in an active window, and both the edit and the navigation
  // button depend on them.
  QApplication::setActiveWindow(&window);
  ASSERT_NE(edit->Ricerca().Tipo, trNessuna);

  table.Edit();
  edit->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QTest::keyClicks(edit, "C0001");
  // The edit still has focus, so the typed text has to be written to the field by the shortcut
  // itself before the form opens with it.
  QTest::keyClick(edit, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(table.FieldByName("IdCliente")->AsString().toStdString(), "C0001");
  ASSERT_EQ(Navigation().ActiveForms().size(), 1u);
  EXPECT_EQ(Navigation().ActiveForms().front()->Id().toStdString(), "C0001");

  // The main window's navigation button follows the focused field and navigates from it.
  QApplication::processEvents();
  // The form just opened may have taken activation, so this window is made active again before
  // focus is moved.
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  // Moving to a plain QLineEdit disables the button first, so the later enabling is a real change
  // caused by the edit gaining focus.
  other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(mainWindow.SbNavigation->isEnabled());
  edit->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(mainWindow.SbNavigation->isEnabled());
  // Selecting everything makes the new code replace the old one; otherwise the keys could be added
  // to "C0001".
  edit->selectAll();
  QTest::keyClicks(edit, "C0002");
  mainWindow.SbNavigation->click();
  ASSERT_EQ(Navigation().ActiveForms().size(), 2u);
  EXPECT_EQ(Navigation().ActiveForms().back()->Id().toStdString(), "C0002");
  // Leaves edit mode without saving the row.
  table.Cancel();
  // Both hooks are global while mainWindow is local, so they are cleared before it goes away and
  // later tests can't call into it.
  OnAbilitaRicercaManutenzione = nullptr;
  OnMostraKHint = nullptr;
}

TEST_P(NavigationTest, WithoutAConnectionTheAccessQueryFails) {
  // SetUp has emptied the registry, so the exception also shows that access is queried even when
  // no form is registered for the search.
  Navigation().RegisterDatabase(nullptr);
  EXPECT_THROW(Navigation().IsActiveNavigation(QStringLiteral("Clienti")), XException);
}

// Supplies the backend parameters that the TEST_P cases above need in order to run.
TAVO_INSTANTIATE_BACKENDS(NavigationTest);

}  // namespace

#include "NavigationTest.moc"
