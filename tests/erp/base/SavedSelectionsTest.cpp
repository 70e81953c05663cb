// Saved selections: numbering, storing values on one line, the save rules,
// the menu and the dialogs.
#include "erp/base/SavedSelections.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "erp/base/SavedSelectionsDialogs.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"
#include "framework/shell/KMessages.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "CompanyTablesTemplate.h"
#include "DMIBaseTestSupport.h"
#include <QWidget>

namespace {

using namespace tavotest;

// Follows a selection from the fields of a parameter dataset to one stored text and back. The save
// logic applies the rules on names and replacing, the store keeps the text under program, user and
// number, and the menu writes a chosen selection back into the fields. The dialogs sit on top of
// the same logic and store, so the tests drive them without showing them. Numbers 0 and -1 belong
// to the shell, so saved selections start at 1.
TEST(SavedSelections, LineBreaksAreStoredAsCodesOneAndTwo) {
  const struct {
    QString value, stored;
  } cases[] = {
      {"riga1\r\nriga2", QString("riga1") + QChar(1) + QChar(2) + "riga2"},
      {"a\nb\rc", QString("a") + QChar(2) + "b" + QChar(1) + "c"},
      {"nessun a capo", "nessun a capo"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Carriage return becomes code 1 and line feed code 2, each on its own, so a lone one survives
    // the way back. This matters because a selection is stored as name=value lines: a raw break
    // inside a memo would start a false line.
    EXPECT_EQ(CodificaValoreParametro(c.value), c.stored);
    EXPECT_EQ(DecodificaValoreParametro(c.stored), c.value);
  }
}

// A parameter dataset: a code, a memo and two dates, one with a default in
// the descriptor.
class SelectionDataset {
 public:
  explicit SelectionDataset(const QString& folder) {
    QFile f(QDir(folder).filePath("PAR_TEST.defm"));
    f.open(QIODevice::WriteOnly);
    // Only DataDa has a default, DATE. The save rules leave such a field out, so the two date
    // lines differ in nothing else that matters here.
    f.write(
        "_VERSIONE_=1\r\n"
        "Codice=0|10|0|1|1|0|||0|0|0|0|0|||||Codice\r\n"
        "Note=7|0|0|1|1|0|||0|0|0|0|0|||||Note\r\n"
        "DataDa=6|0|0|1|1|0|||0|0|0|0|0||DATE|||Data da\r\n"
        "DataA=6|0|0|1|1|0|||0|0|0|0|0|||||Data a\r\n");
    // Closing flushes the text to disk; Apri opens the file by name and could otherwise find it
    // incomplete.
    f.close();
    def.Apri(f.fileName(), QString());
    ds.FieldDefs().Add("Codice", ftWideString, 10);
    ds.FieldDefs().Add("Note", ftWideMemo);
    ds.FieldDefs().Add("DataDa", ftDateTime);
    ds.FieldDefs().Add("DataA", ftDateTime);
    // Has no line in the descriptor and is never given a value, so it must not appear in the
    // stored text.
    ds.FieldDefs().Add("Vuoto", ftWideString, 10);
    ds.CreateDataSet();
    // Leaves one new record open for input, so the tests can set fields without calling Edit.
    ds.Append();
  }
  TXTabellaDef def;
  TXCustomClientDataSet ds;
};

class SavedSelectionsDbTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(baserules::BaseRulesTemplate());
    if (!db) GTEST_SKIP();
    conn = baserules::OpenCompanyTables(*db);
    // The shell's own rows never count as saved selections.
    for (int n : {-1, 0})
      conn->ExecSQL(
          "INSERT INTO ParametriEsecuzione ( Programma, IdUtente, Progressivo, NomeSelezione, Parametri ) "
          "VALUES ( 'TFVISTA', 7, :n, 'shell', '' )",
          {{"n", n}});
  }
  // With withZero the list also holds the shell's row 0, but row -1 stays out in both forms.
  std::vector<int> Numbers(bool withZero = false) {
    std::vector<int> n;
    for (const auto& s : TSavedSelectionStore(*conn).Elenco("TFVISTA", 7, withZero)) n.push_back(s.Progressivo);
    return n;
  }
  std::unique_ptr<TXDatabase> conn;
  // Takes the place of the message display for as long as the fixture lives, so that a refused
  // save is recorded and does not wait for a user.
  ScopedMessagePresenter quiet{std::make_shared<TRecordingMessagePresenter>()};
};

TEST_P(SavedSelectionsDbTest, NumbersFollowTheHighestAndNeverRepeat) {
  TSavedSelectionStore store(*conn);
  // The shell's rows 0 and -1 are already in the table for this user and must not count.
  EXPECT_FALSE(store.EsistonoParametriSalvati("TFVISTA", 7));
  EXPECT_EQ(store.SalvaNuova("TFVISTA", 7, "Prima", "A=1"), 1);
  EXPECT_EQ(store.SalvaNuova("TFVISTA", 7, "Seconda", "A=2"), 2);
  // Numbering is separate for each user, so user 8 starts at 1 again.
  EXPECT_EQ(store.SalvaNuova("tfvista", 8, "Altro utente", ""), 1);
  store.Elimina("TFVISTA", 7, 1);
  // The next number is the highest plus one, 3, and not the gap left at 1.
  EXPECT_EQ(store.SalvaNuova("TFVISTA", 7, "Terza", "A=3"), 3);
  EXPECT_TRUE(store.EsistonoParametriSalvati("TFVISTA", 7));
  EXPECT_EQ(Numbers(), (std::vector<int>{2, 3}));
  EXPECT_EQ(Numbers(true), (std::vector<int>{2, 0, 3}));  // by name: "Seconda", "shell", "Terza"

  // Another session takes the chosen number between the choice and the write.
  auto other = baserules::OpenCompanyTables(*db);
  bool raced = false;
  // Called after a number is chosen and before it is written. The flag lets the rival insert
  // happen once; the retry calls the handler again and must then be left to succeed.
  store.OnNumeroScelto = [&](int n) {
    if (raced) return;
    raced = true;
    other->ExecSQL(
        "INSERT INTO ParametriEsecuzione ( Programma, IdUtente, Progressivo, NomeSelezione ) "
        "VALUES ( 'TFVISTA', 7, :n, 'Concorrente' )",
        {{"n", n}});
  };
  // Number 4 was chosen first and lost to the other session, so the save moves on to 5. The query
  // below makes sure that the rival's row was not overwritten.
  EXPECT_EQ(store.SalvaNuova("TFVISTA", 7, "Mia", "A=4"), 5);
  EXPECT_EQ(conn->ScalarValue("SELECT NomeSelezione FROM ParametriEsecuzione WHERE Programma = 'TFVISTA' AND "
                              "IdUtente = 7 AND Progressivo = 4")
                .toString(),
            "Concorrente");

  // Inside a caller's transaction a refused number leaves the transaction usable.
  // A number that is always taken ends with an error, not an endless loop.
  store.OnNumeroScelto = [&](int n) {
    // Without the flag of the earlier handler, each number chosen is taken at once, so no attempt
    // can succeed and the store has to give up with an error.
    conn->ExecSQL("INSERT INTO ParametriEsecuzione ( Programma, IdUtente, Progressivo ) VALUES ( 'TFVISTA', 7, :n )",
                  {{"n", n}});
  };
  conn->StartTransaction();
  EXPECT_THROW(store.SalvaNuova("TFVISTA", 7, "Doppia", ""), XException);
  // This query runs inside the caller's transaction after the refused inserts. On a database where
  // a failed statement blocks the rest of the transaction, it would fail unless the store had
  // recovered from each refusal.
  EXPECT_EQ(conn->ScalarValue("SELECT COUNT(*) FROM ParametriEsecuzione WHERE NomeSelezione = 'Doppia'").toInt(), 0);
  conn->Rollback();
  store.OnNumeroScelto = nullptr;

  store.Rinomina("TFVISTA", 7, 5, "Rinominata");
  store.Sostituisci("TFVISTA", 7, 5, "A=9");
  const auto list = store.Elenco("TFVISTA", 7);
  // Searched by number because the list is sorted by name and renaming can move the row.
  const auto it = std::find_if(list.begin(), list.end(), [](const auto& s) { return s.Progressivo == 5; });
  ASSERT_NE(it, list.end());
  EXPECT_EQ(it->Nome, "Rinominata");
  EXPECT_EQ(it->Valori, "A=9");
  // Replacing needs an existing row: a number that is not there raises an error and is not added.
  EXPECT_THROW(store.Sostituisci("TFVISTA", 7, 99, "A=1"), XException);
}

TEST_P(SavedSelectionsDbTest, SaveRulesAndApplyingBack) {
  SelectionDataset par(db->folder);
  par.ds.FieldByName("Codice")->SetAsString("C'01");
  par.ds.FieldByName("Note")->SetAsString("prima riga\r\nseconda riga");
  par.ds.FieldByName("DataDa")->SetAsDateTime(QDateTime(QDate(2024, 5, 1), QTime()));
  par.ds.FieldByName("DataA")->SetAsDateTime(QDateTime(QDate(2024, 5, 31), QTime()));
  // The last two members are the view's own save and load handlers. Left empty, they make the
  // values come from the dataset's fields.
  TSavedSelectionView view{"TFVISTA", &par.ds, &par.def, {}, {}};

  TSavedSelectionStore store(*conn);
  TSaveSelectionLogic logic(store, 7);
  logic.InitDlg(view);
  EXPECT_EQ(logic.MaxProgressivo(), 0);
  EXPECT_FALSE(logic.Conferma(false, "", -1));    // "Sostituisci" with nothing saved
  EXPECT_FALSE(logic.Conferma(true, "   ", -1));  // "Nuovo" without a name
  EXPECT_FALSE(store.EsistonoParametriSalvati("TFVISTA", 7));
  // Blanks count only when deciding whether a name is empty; a real name is stored as typed, with
  // its spaces, as checked below.
  ASSERT_TRUE(logic.Conferma(true, " Maggio ", -1));
  EXPECT_EQ(logic.ProgressivoSalvato(), 1);

  const QString stored = conn->ScalarValue(
                                 "SELECT Parametri FROM ParametriEsecuzione WHERE Programma = 'TFVISTA' "
                                 "AND IdUtente = 7 AND Progressivo = 1")
                             .toString();
  // The line separator is the same pair as the break inside the memo, so getting three lines and
  // not four shows that the memo was encoded.
  const QStringList lines = stored.split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << stored.toStdString();  // no DataDa (it has a default), no null field
  EXPECT_EQ(lines[0], "Codice=C'01");
  EXPECT_TRUE(lines[1].startsWith("Note=prima riga"));
  EXPECT_FALSE(lines[1].contains('\r'));
  EXPECT_TRUE(lines[2].startsWith("DataA="));
  EXPECT_EQ(store.Elenco("TFVISTA", 7)[0].Nome, " Maggio ");

  // Replacing the current selection.
  par.ds.FieldByName("Codice")->SetAsString("C02");
  // Loads the list again so that it includes the selection just saved. The 0 passed to Conferma is
  // a position in that list, not a number; -1 stands for no choice.
  logic.InitDlg(view);
  ASSERT_TRUE(logic.Conferma(false, "", 0));
  EXPECT_EQ(logic.ProgressivoSalvato(), 1);

  // The menu lists the selections above the management item, without
  // duplicates when shown again; a click applies the values.
  TSavedSelections commands(*conn, 7);
  store.SalvaNuova("TFVISTA", 7, "Aprile", "Codice=A04\r\n");
  commands.MostraMenuElencoParametri(view, nullptr);
  commands.MostraMenuElencoParametri(view, nullptr);
  QStringList captions;
  for (QAction* a : commands.Menu()->actions()) captions << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(captions, (QStringList{" Maggio ", "Aprile", "-", "Gestione parametri salvati"}));

  // Clearing the two fields proves that the click fills them again. DataDa gets a date of its own
  // because it was never stored, so applying the selection must not touch it.
  par.ds.FieldByName("Codice")->Clear();
  par.ds.FieldByName("Note")->Clear();
  par.ds.FieldByName("DataDa")->SetAsDateTime(QDateTime(QDate(2030, 1, 1), QTime()));
  commands.DoMenuElencoParametriClick(commands.Menu()->actions()[0]);
  EXPECT_EQ(par.ds.FieldByName("Codice")->AsString(), "C02");
  EXPECT_EQ(par.ds.FieldByName("Note")->AsString(), "prima riga\r\nseconda riga");
  EXPECT_EQ(par.ds.FieldByName("DataDa")->AsDateTime().date(), QDate(2030, 1, 1));  // keeps its own value

  // A view's own handlers take the place of the fields.
  QStringList loaded;
  // The first handler supplies lines for saving and the second receives them on loading. Without a
  // descriptor or field writes, the loaded list is the only result to check: one line, with no
  // empty one after the final break.
  TSavedSelectionView own{"TFVISTA", &par.ds, nullptr, [](QStringList& l) { l << "X=1"; },
                          [&](const QStringList& l) { loaded = l; }};
  commands.MostraMenuElencoParametri(own, nullptr);
  commands.DoMenuElencoParametriClick(commands.Menu()->actions()[1]);
  EXPECT_EQ(loaded, (QStringList{"Codice=A04"}));
}

TEST_P(SavedSelectionsDbTest, Dialogs) {
  SelectionDataset par(db->folder);
  par.ds.FieldByName("Codice")->SetAsString("D1");
  TSavedSelectionView view{"TFVISTA", &par.ds, &par.def, {}, {}};
  TSavedSelectionStore store(*conn);
  store.SalvaNuova("TFVISTA", 7, "Esistente", "Codice=OLD\r\n");

  TSaveSelectionLogic logic(store, 7);
  logic.InitDlg(view);
  TFDlgFormParamsSave dlg;
  dlg.InitDlg(logic);
  EXPECT_EQ(dlg.windowTitle(), "Salva parametri di selezione");
  EXPECT_TRUE(dlg.edNome->isEnabled());
  EXPECT_FALSE(dlg.DBGNomi->isEnabled());
  // The handler is called directly because the dialog is never run. A refused save leaves the
  // result at Rejected, its starting value, and Errore stays false because a missing name is no
  // failure.
  dlg.btOkClick();  // no name: stays open
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg.Errore());
  dlg.rbSostituisci->setChecked(true);
  EXPECT_FALSE(dlg.edNome->isEnabled());
  EXPECT_TRUE(dlg.DBGNomi->isEnabled());
  // The list's current row is replaced: OLD becomes D1, and the fields that are null add no lines.
  dlg.btOkClick();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(store.Elenco("TFVISTA", 7)[0].Valori, "Codice=D1\r\n");

  // Managing: the shell's row 0 is listed too; renaming and deleting.
  TFDlgFormParamsgGestione manage;
  manage.InitDlg(store, "TFVISTA", 7);
  EXPECT_EQ(manage.windowTitle(), "Gestione parametri di selezione");
  ASSERT_EQ(manage.DBGrid1->rowCount(), 2);
  // Changing the cell text writes to the database at once, with no confirming step, so the store
  // already returns the new name on the next line.
  manage.DBGrid1->item(0, 0)->setText("Nuovo nome");
  EXPECT_EQ(store.Elenco("TFVISTA", 7)[0].Nome, "Nuovo nome");
  // EliminaCorrente works on the current row, so one has to be chosen first. Row 0 of the grid is
  // the renamed selection; the shell's row sorts after it and is the one that remains.
  manage.DBGrid1->setCurrentCell(0, 0);
  manage.EliminaCorrente();
  EXPECT_TRUE(store.Elenco("TFVISTA", 7).empty());
  EXPECT_EQ(manage.DBGrid1->rowCount(), 1);
}

TAVO_INSTANTIATE_BACKENDS(SavedSelectionsDbTest);

// The base module's commands on the DEMO company's saved selection.
class SavedSelectionsDemoTest : public basetest::DMIBaseTest {};

TEST_P(SavedSelectionsDemoTest, BaseModuleMenuAppliesTheDemoSelection) {
  if (!company) GTEST_SKIP();
  // Set before Init because selections belong to a user, and the DEMO one is read for user 1.
  user.IdUtente = 1;
  Init();
  TXCustomClientDataSet par;
  par.FieldDefs().Add("IdListino", ftWideString, 10);
  par.FieldDefs().Add("IdDivisa", ftWideString, 5);
  par.CreateDataSet();
  par.Append();
  QWidget form, other;
  TDMIBase& m = Module();
  // The module asks this handler what a form's selections are. A false result means that the form
  // has none, which is how the second widget is told apart from the first.
  m.VistaParametriSalvati = [&](QWidget* f, TSavedSelectionView& view) {
    if (f != &form) return false;
    view = TSavedSelectionView{"TFSTAMPALISTINI", &par, nullptr, {}, {}};
    return true;
  };
  bool loadEnabled = false;
  m.AggiornaLeggiParametri = [&](QWidget*, bool exist) { loadEnabled = exist; };

  m.MostraMenuElencoParametri(&other, nullptr);  // not a view with saved selections: no menu
  // The two entries are the separator and the management item. Showing the menu for the known form
  // adds the DEMO selection above them, which makes three.
  EXPECT_TRUE(m.LoadSaveParamList().Menu()->actions().size() == 2);
  m.MostraMenuElencoParametri(&form, nullptr);
  const auto actions = m.LoadSaveParamList().Menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "Listino di vendita in euro");
  // Goes through the action's own signal, so the link between the menu entry and the module is
  // tested too.
  actions[0]->trigger();
  EXPECT_EQ(par.FieldByName("IdListino")->AsString(), "VEN");

  // Saving through the module: the dialog is replaced by its rules.
  par.FieldByName("IdDivisa")->SetAsString("USD");
  // Stands in for running the dialog, which would wait for input, and applies the same rules with
  // a new name.
  m.LoadSaveParamList().SaveRunner = [](TSaveSelectionLogic& logic, QWidget*) {
    return logic.Conferma(true, "Dollari", -1);
  };
  m.SalvaParametri(&form);
  // The flag started as false, so this shows that saving reported to the form that there is now
  // something to load.
  EXPECT_TRUE(loadEnabled);
  // The DEMO selection holds number 1, so the new one gets 2. VEN was put in the field by the
  // click above and USD by the test, so the text joins both steps.
  EXPECT_EQ(company
                ->ScalarValue("SELECT Parametri FROM ParametriEsecuzione WHERE Programma = 'TFSTAMPALISTINI' AND "
                              "IdUtente = 1 AND Progressivo = 2")
                .toString(),
            "IdListino=VEN\r\nIdDivisa=USD\r\n");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

// Each parameterized class needs an instantiation of its own, or its tests would not run on any
// backend.
TAVO_INSTANTIATE_BACKENDS(SavedSelectionsDemoTest);

}  // namespace
