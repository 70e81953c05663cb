// The search dialog on the DEMO company of both backends, driven offscreen
// with keys and clicks as a user would, and the launch routines writing the
// chosen row back.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/search/KRicercaDLG.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/search/XCustomZoom.h"
#include "framework/search/XZoomApriRicDlg.h"
#include "framework/search/XZoomConfig.h"
#include "framework/search/XZoomDescrittore.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XSqlRows.h"
#include "support/CompanyDatabase.h"
#include "SearchTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Dictionary source of the caller table. The last line holds two associations split by a bar:
// IdCliente takes IdConto and NomeCliente takes RagioneSociale. The lookup tests rely on that
// order, with the field's own pair first.
const char* kProvaRicerca =
    "_VERSIONE_=1\n"
    "IdRiga=2|0|0|1|1|1|||0|0|0|0|0||0|||Riga\n"
    "IdCliente=0|8|0|1|1|0|||0|0|0|1|1||||Clienti|Cliente\n"
    "NomeCliente=0|60|0|1|1|0|||0|0|0|0|0|||||Nome cliente\n"
    "Citta=0|50|0|1|1|0|||0|0|0|0|0|||||Città\n"
    "KEY.1=U;IdRiga\n"
    "IdCliente.AssocCampi=IdCliente=IdConto|NomeCliente=RagioneSociale\n";

// Each test replaces the EseguiDialogoRicerca() hook with a lambda that drives the dialog and
// returns its result, so no modal loop runs. Messages go to a recording presenter that also
// supplies the queued answers, and beeps are counted. These hooks are global, so TearDown puts
// them back.
class SearchDialogTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // With no company from the base class there is nothing to fill, and the members keep their
    // empty defaults.
    if (!company) return;
    RipristinaImpostazioniControlli();
    InstallaRicerche();
    beeps = 0;
    SegnaleAcustico() = [this] { ++beeps; };
    custom = tavotest::PreparaCartelleRicerca(*company, db->folder);
    // The codes share the prefix R so that tests can pick out these four among the DEMO customers.
    // Two names begin with "Ros", a third has it further in, and the fourth carries an apostrophe
    // to exercise quoting.
    const char* rows[][3] = {{"R0001", "Rossi Mario", "Bologna"},
                             {"R0002", "Rossetti Anna", "Modena"},
                             {"R0003", "Ferri & Rossi Snc", "Parma"},
                             {"R0004", "d'Amico Luigi", "Roma"}};
    for (const auto& r : rows) {
      // Bound parameters carry the values, so the apostrophe in "d'Amico" needs no escaping here.
      company->ExecSQL("INSERT INTO Clienti (IdConto, RagioneSociale, Localita, IdContoTp) VALUES (:C, :R, :L, 'CL')",
                       {{"C", r[0]}, {"R", r[1]}, {"L", r[2]}});
    }
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
  }
  void TearDown() override {
    // The lambda a test installed captures that test's locals by reference, so it must not outlive
    // the test.
    EseguiDialogoRicerca() = [](TFRicerca* d) { return d->exec(); };
    scoped.reset();
    // The counting lambda captures this fixture, which is destroyed after the test.
    SegnaleAcustico() = [] { QApplication::beep(); };
    TXZoomConfig::FreeInstance();
    UtenteCorrente() = TUtenteCorrente();
    // NoticeAtExactlyTheRowLimit lowers this global, while the customers' test expects "LIMIT
    // 1000".
    MaxRecRicerca = 1000;
    CompanyDatabaseTest::TearDown();
  }
  // A failed ASSERT leaves only this helper; the test that called it goes on. The name is joined
  // straight after "Dizionario/", and ".ric" is added here.
  void Descriptor(const QString& name, const QStringList& lines) {
    ASSERT_TRUE(ScriviFileDescrittore(custom + "Dizionario/" + name + ".ric", lines));
  }
  // A caller table of the dictionary with one row.
  std::unique_ptr<TXTable> CallerTable() {
    QFile f(custom + "Dizionario/ProvaRicerca.deft");
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kProvaRicerca);
    // Closing flushes the text to disk, so that def.Apri() below reads the whole definition.
    f.close();
    TXTabellaDef def;
    EXPECT_TRUE(def.Apri(custom + "Dizionario/ProvaRicerca.deft", QString()));
    // The DDL is generated for the backend in use from the same definition the dictionary holds,
    // so table and dictionary agree on the columns.
    for (const QString& sql : SchemaTableDDL(def, "ProvaRicerca", company->TipoDataBase())) company->ExecSQL(sql);
    // The lookups write into the current row, so the table needs one. Its empty strings make each
    // written value visible.
    company->ExecSQL("INSERT INTO ProvaRicerca (IdRiga, IdCliente, NomeCliente, Citta) VALUES (1, '', '', '')");
    auto t = std::make_unique<TXTable>();
    t->SetDatabase(company.get());
    t->SetTableName("ProvaRicerca");
    t->Open();
    return t;
  }
  QStringList Shown() const {
    QStringList out;
    for (const auto& r : presenter->Shown()) out << r.text;
    return out;
  }
  // Gives -1 for a query that is not open, which keeps a failed selection distinct from an open
  // one with 0 rows.
  static int Rows(TFRicerca* d) { return d->qFind->Active() ? d->qFind->RecordCount() : -1; }
  // Types into the box and presses Enter, which runs the search. The box is not emptied first, so
  // a test that replaces an earlier text calls clear() before this.
  static void Type(TFRicerca* d, const QString& text) {
    d->Ricerca->setFocus();
    QTest::keyClicks(d->Ricerca, text);
    QTest::keyClick(d->Ricerca, Qt::Key_Return);
  }

  int beeps = 0;
  QString custom;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  // Declared after the presenter it installs, and reset explicitly in TearDown so that the
  // previous presenter is back before the base class cleans up.
  std::unique_ptr<ScopedMessagePresenter> scoped;
};

// Follows one dialog through a chain of steps, each starting from the column, filter and current
// row the previous one left. Inserting or reordering a step changes what the later ones expect.
TEST_P(SearchDialogTest, CustomersOpenEmptyAskBeforeAllAndFetchWhatIsTyped) {
  TRicerca r;
  r.Descrittore = "|Clienti";
  bool ran = false;
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    ran = true;
    d->show();
    // The standard customers' search: empty until something is typed.
    EXPECT_EQ(d->windowTitle(), "Ricerca");
    EXPECT_EQ(Rows(d), 0);
    EXPECT_FALSE(d->btnOKEY->isEnabled());
    // UltimoSQL() gives the statement as a list of lines; the second one is the condition, here
    // one that no row meets.
    EXPECT_EQ(d->UltimoSQL().at(1), "WHERE 1=0");
    EXPECT_EQ(d->Etichetta->text(), "Codice:");
    // Every visible heading fits its column.
    for (int c = 0; c < d->Griglia->Model()->columnCount(); ++c) {
      if (d->Griglia->isColumnHidden(c)) continue;
      const QString title = d->Griglia->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      EXPECT_GE(d->Griglia->columnWidth(c), d->Griglia->horizontalHeader()->fontMetrics().horizontalAdvance(title))
          << title.toStdString();
    }
    // Enter on the empty box asks first; No leaves the grid as it is.
    presenter->QueueAnswer(mrNo);
    Type(d, "");
    EXPECT_EQ(Shown().value(0),
              "Attenzione: non è stato indicato nessun valore di ricerca; l'operazione potrebbe "
              "richiedere tempo. Si desidera continuare?");
    EXPECT_EQ(Rows(d), 0);
    // Left and Right skip to the visible columns and beep at both ends; they
    // only change the caption until Enter (no AutoOrderBY).
    const QStringList before = d->UltimoSQL();
    // The first column is already current, so this key only beeps. Of the three Rights that
    // follow, the first reaches "Ragione sociale", the second "Località", and the third finds no
    // further column and gives the second beep.
    QTest::keyClick(d->Ricerca, Qt::Key_Left);
    EXPECT_EQ(beeps, 1);
    QTest::keyClick(d->Ricerca, Qt::Key_Right);
    EXPECT_EQ(d->Etichetta->text(), "Ragione sociale:");
    QTest::keyClick(d->Ricerca, Qt::Key_Right);
    QTest::keyClick(d->Ricerca, Qt::Key_Right);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(d->Etichetta->text(), "Località:");
    QTest::keyClick(d->Ricerca, Qt::Key_Left);
    EXPECT_EQ(d->Regole.iOrderBy, 1);
    // The column index has moved to 1, yet the last statement is the same: no query has run since.
    EXPECT_EQ(d->UltimoSQL(), before);
    // "ros" fetches the names that begin with it, without regard to case.
    Type(d, "ros");
    EXPECT_EQ(Rows(d), 2);
    // Rows are ordered by name, and "Rossetti" sorts before "Rossi", so R0002 comes first.
    EXPECT_EQ(d->qFind->FieldByName("RagioneSociale")->AsString(), "Rossetti Anna");
    EXPECT_TRUE(d->btnOKEY->isEnabled());
    EXPECT_EQ(d->Griglia->Model()->TitleOf(1), "Ragione sociale**");
    EXPECT_TRUE(d->Griglia->Model()->TitleBold(1));
    EXPECT_FALSE(d->pSelectTOP->isVisible());
    // "*ros" anywhere; the current row stays after a refresh.
    d->Ricerca->clear();
    Type(d, "*ros");
    // "Ferri & Rossi Snc" joins the two earlier names. The order is now R0003, R0002, R0001, so a
    // current row of R0002 is not simply the first one.
    EXPECT_EQ(Rows(d), 3);
    // The row current before the query is found again in the new rows.
    EXPECT_EQ(d->qFind->FieldByName("IdConto")->AsString(), "R0002");
    QTest::keyClick(d->Ricerca, Qt::Key_Down);
    EXPECT_EQ(d->qFind->FieldByName("IdConto")->AsString(), "R0001");
    // The wheel forward is the previous row, backward the next one.
    auto wheel = [&](int delta) {
      // A delta of 120 is one wheel notch. The event goes to the viewport, which is the widget
      // that receives wheel input in a scroll area.
      QWheelEvent e(QPointF(5, 5), d->Griglia->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(d->Griglia->viewport(), &e);
    };
    wheel(120);
    EXPECT_EQ(d->qFind->FieldByName("IdConto")->AsString(), "R0002");
    wheel(-120);
    const QString current = d->qFind->FieldByName("IdConto")->AsString();
    EXPECT_EQ(current, "R0001");
    // Ordering by code: its box is empty, so the question comes first (Yes);
    // the name's filter stays.
    presenter->QueueAnswer(mrYes);
    // Emitting the header's signal stands for a click on the title without having to compute a
    // mouse position.
    emit d->Griglia->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Rows(d), 3);
    EXPECT_EQ(d->Etichetta->text(), "Codice:");
    // By code the rows run R0001, R0002, R0003, so the current row has gone from last to first and
    // must still be R0001.
    EXPECT_EQ(d->qFind->FieldByName("IdConto")->AsString(), current);
    EXPECT_EQ(d->UltimoSQL().last(), "LIMIT 1000");
    // A quote in the text is doubled in the literal.
    emit d->Griglia->horizontalHeader()->sectionClicked(1);
    // Each column keeps its own text: going back to the name brings up what was typed there before
    // the move to the code.
    EXPECT_EQ(d->Ricerca->text(), "*ros");
    d->Ricerca->clear();
    Type(d, "d'am");
    EXPECT_EQ(Rows(d), 1);
    EXPECT_TRUE(d->UltimoSQL().join(' ').contains("LIKE 'd''am%'"));
    // Ctrl+Shift+C copies the grid with its titles.
    QTest::keyClick(d->Ricerca, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("d'Amico Luigi"));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Codice\t"));
    // Accepts the dialog on the only row left, R0004. The launch routine then reads the requested
    // field, IdConto, from that row into valore.
    d->btnOKEY->click();
    return d->result();
  };
  QString valore;
  EXPECT_TRUE(EseguiRicercaDescrittore(nullptr, r, "IdConto", -1, QString(), valore));
  EXPECT_TRUE(ran);
  EXPECT_EQ(valore, "R0004");
}

TEST_P(SearchDialogTest, NoticeAtExactlyTheRowLimit) {
  Descriptor("ClientiTutti", {"Select=IdConto, RagioneSociale FROM Clienti", "Where=IdConto LIKE 'R%'", "Campi=2",
                              "Campo00=Codice;80;-1;0", "Campo01=Nome;200;-1;0"});
  TRicerca r;
  r.Descrittore = "ClientiTutti";
  // Four rows match. With a limit of 4 the list may have been cut, so the notice shows; with 5 the
  // rows stay below the limit and it does not.
  for (int limit : {4, 5}) {
    MaxRecRicerca = limit;
    // Starts true so that the pass with limit 5, which expects false, fails if the dialog never
    // ran.
    bool notice = true;
    EseguiDialogoRicerca() = [&](TFRicerca* d) {
      d->show();
      notice = d->pSelectTOP->isVisible();
      EXPECT_EQ(Rows(d), 4);
      // The text is checked in both passes, since it is filled in even while the notice is hidden.
      EXPECT_EQ(
          d->pSelectTOP->text(),
          QString(" Elenco limitato ai primi %1 record. Utilizzare il filtro per ridurre la selezione.").arg(limit));
      return int(QDialog::Rejected);
    };
    QString valore;
    EXPECT_FALSE(EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore));
    EXPECT_EQ(notice, limit == 4) << limit;
  }
}

TEST_P(SearchDialogTest, NumbersDatesOptionsAndFailedQueries) {
  Descriptor("ClientiFido",
             {"Descrizione=Clienti per fido", "Select=IdConto, RagioneSociale, Fido, DataCreazione FROM Clienti",
              "Campi=4", "Campo00=Codice;80;-1;0", "Campo01=Nome;200;-1;0", "Campo02=Fido;80;-1;0",
              "Campo03=Data;80;-1;0", "Filtro=IdConto LIKE 'R%'", "DsFiltro=Nuovi;Vecchi;Tutti"});
  // Gives one customer a fractional credit value, so that the search for 1,5 can match exactly one
  // row.
  company->ExecSQL("UPDATE Clienti SET Fido = 1.5 WHERE IdConto = 'R0002'");
  TRicerca r;
  r.Descrittore = "ClientiFido";
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    EXPECT_EQ(d->windowTitle(), "Clienti per fido");
    EXPECT_FALSE(d->ContainerOpzioni->isHidden());
    EXPECT_EQ(d->cbOpzioni->count(), 3);
    EXPECT_EQ(Rows(d), 4);  // option 0: the filter
    // Option 0 applies the descriptor's filter, option 1 negates it and option 2 drops it. The
    // counts must therefore add up: four R codes, the others, and then four plus the others.
    d->cbOpzioni->setCurrentIndex(1);
    const int others = Rows(d);
    // Guards the sum below: without DEMO customers outside the R codes, options 0 and 2 could not
    // be told apart.
    EXPECT_GT(others, 0);
    EXPECT_TRUE(d->UltimoSQL().contains("WHERE NOT ( IdConto LIKE 'R%')"));
    d->cbOpzioni->setCurrentIndex(2);
    EXPECT_EQ(Rows(d), 4 + others);
    d->cbOpzioni->setCurrentIndex(0);
    QTest::keyClick(d->Ricerca, Qt::Key_Right);
    QTest::keyClick(d->Ricerca, Qt::Key_Right);
    EXPECT_EQ(d->Etichetta->text(), "Fido:");
    // The decimal comma is accepted and becomes a point in the SQL literal. "1.234,5", with a
    // thousands separator, is refused further down.
    Type(d, "1,5");
    EXPECT_EQ(Rows(d), 1);
    EXPECT_TRUE(d->UltimoSQL().contains("WHERE ( Fido = 1.5 )"));
    d->Ricerca->clear();
    Type(d, "1.234,5");
    EXPECT_EQ(Shown().last(), "Il testo digitato non è un numero valido e non sarà utilizzato per la selezione!");
    EXPECT_EQ(Rows(d), 1);  // the previous rows and conditions stay
    // Moves from "Fido" to the date column, where the typed text is judged as a date; 32/13/2020
    // has neither a valid day nor a valid month.
    QTest::keyClick(d->Ricerca, Qt::Key_Right);
    d->Ricerca->clear();
    Type(d, "32/13/2020");
    EXPECT_EQ(Shown().last(), "Il testo digitato non è una data valida e non sarà utilizzato per la selezione!");
    // Ctrl+Del removes every filter.
    QTest::keyClick(d->Ricerca, Qt::Key_Delete, Qt::ControlModifier);
    // Option 0 is still selected, so its filter remains and the count is 4 rather than every
    // customer.
    EXPECT_EQ(Rows(d), 4);
    EXPECT_TRUE(d->Ricerca->text().isEmpty());
    // A condition the server refuses: the dialog stays with OK disabled.
    d->Regole.vWhere = "NonEsiste = 1";
    d->cbOpzioni->setCurrentIndex(2);
    EXPECT_TRUE(Shown().last().startsWith("Impossibile aprire la selezione: <SELECT "));
    EXPECT_FALSE(d->btnOKEY->isEnabled());
    return int(QDialog::Rejected);
  };
  QString valore;
  EXPECT_FALSE(EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore));
}

TEST_P(SearchDialogTest, ASecondStatementIsRefusedBeforeTheServer) {
  Descriptor("Cattiva", {"Select=IdConto, RagioneSociale FROM Clienti; DELETE FROM Clienti", "Campi=2",
                         "Campo00=Codice;80;-1;0", "Campo01=Nome;200;-1;0"});
  // Counted before the search opens, so that the comparison at the end shows whether the DELETE in
  // the descriptor reached the table.
  const int before = SelectRows(*company, "SELECT COUNT(*) AS N FROM Clienti").front().value("N").toInt();
  TRicerca r;
  r.Descrittore = "Cattiva";
  bool shown = false;
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    shown = true;
    // The dialog still opens after the refusal, but without rows there is nothing to choose and OK
    // stays disabled.
    EXPECT_FALSE(d->btnOKEY->isEnabled());
    return int(QDialog::Rejected);
  };
  QString valore;
  EXPECT_FALSE(EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Shown().contains(QString::fromUtf8(ricerca_msg::kPiuIstruzioni)));
  EXPECT_EQ(SelectRows(*company, "SELECT COUNT(*) AS N FROM Clienti").front().value("N").toInt(), before);
}

TEST_P(SearchDialogTest, EmptyAutoOpeningTableShowsTheMessageAndNoDialog) {
  Descriptor("Nessuno",
             {"Select=IdConto, RagioneSociale FROM Clienti", "Where=1=0", "Campi=2", "Campo00=Codice", "Campo01=Nome"});
  TRicerca r;
  r.Descrittore = "Nessuno";
  bool shown = false;
  EseguiDialogoRicerca() = [&](TFRicerca*) {
    shown = true;
    return int(QDialog::Rejected);
  };
  // A value set beforehand shows that a search that never opens leaves the caller's variable
  // untouched.
  QString valore = "X";
  EXPECT_FALSE(EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore));
  EXPECT_FALSE(shown);
  EXPECT_EQ(Shown(), QStringList{"La tabella sulla quale stiamo effettuando la ricerca è vuota!"});
  EXPECT_EQ(valore, "X");
  // A missing descriptor reaches the caller as the opening error.
  r.Descrittore = "NonCe";
  try {
    EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore);
    // Reached only if no exception was thrown, so a silent return also fails the test.
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile trovare il descrittore della ricerca 'NonCe'!");
  }
}

TEST_P(SearchDialogTest, LookupWritesItsOwnFieldThenTheLaterAssociations) {
  auto table = CallerTable();
  TDataSource source(table.get());
  TKDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField("IdCliente");
  // Loads the edit's search settings from the dictionary; the two assertions below confirm that
  // type and associations came from kProvaRicerca.
  edit.EseguiLoaded(true);
  ASSERT_EQ(edit.Ricerca().Tipo, trLookUp);
  ASSERT_EQ(edit.Ricerca().AssocCampi, (QStringList{"IdCliente=IdConto", "NomeCliente=RagioneSociale"}));
  int changes = 0;
  // Counts the writes to the field, so that writing it once as the chosen value and again as an
  // association would show up as 2.
  table->FieldByName("IdCliente")->OnChange = [&](TXField*) { ++changes; };
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    QTest::keyClick(d->Ricerca, Qt::Key_Left);  // from the name to the code
    Type(d, "R0003");
    EXPECT_EQ(Rows(d), 1);
    d->btnOKEY->click();
    return d->result();
  };
  EXPECT_TRUE(EseguiRicercaCampo(&edit, edit.Ricerca(), edit.Field(), QString(), QString(), -1, {}));
  EXPECT_EQ(table->FieldByName("IdCliente")->AsString(), "R0003");
  EXPECT_EQ(table->FieldByName("NomeCliente")->AsString(), "Ferri & Rossi Snc");
  EXPECT_EQ(changes, 1);  // the first association is the field itself: written once

  // When the first line maps another field, every association is copied and the field is left.
  TRicerca other = edit.Ricerca();
  // Neither line maps IdCliente, so that field must keep the R0003 written by the first search
  // while the name and town change to those of R0001.
  other.AssocCampi = QStringList{"NomeCliente=RagioneSociale", "Citta=Localita"};
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    QTest::keyClick(d->Ricerca, Qt::Key_Left);
    Type(d, "R0001");
    d->btnOKEY->click();
    return d->result();
  };
  EXPECT_TRUE(EseguiRicercaCampo(&edit, other, edit.Field(), QString(), QString(), -1, {}));
  EXPECT_EQ(table->FieldByName("IdCliente")->AsString(), "R0003");
  EXPECT_EQ(table->FieldByName("NomeCliente")->AsString(), "Rossi Mario");
  EXPECT_EQ(table->FieldByName("Citta")->AsString(), "Bologna");

  // The caller's extra condition joins the descriptor's.
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    // The dialog opens on the name column, so "R" asks for names that begin with R. Both "Rossi"
    // and "Rossetti" would qualify, but the caller's condition on Modena leaves only "Rossetti
    // Anna".
    Type(d, "R");
    EXPECT_EQ(Rows(d), 1);
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(EseguiRicercaCampo(&edit, edit.Ricerca(), edit.Field(), QString(), QString(), -1,
                                  [](QObject*, QString& where) { where = "Localita = 'Modena'"; }));
}

TEST_P(SearchDialogTest, PositionSearchPassesFilterAndOrderingBeforeMoving) {
  Descriptor("ClientiPos", {"Select=IdConto, RagioneSociale FROM Clienti", "Where=IdConto LIKE 'R%'", "Campi=2",
                            "Campo00=Codice;80;-1;0", "Campo01=Nome;200;-1;0"});
  TXTable clienti;
  clienti.SetDatabase(company.get());
  clienti.SetTableName("Clienti");
  clienti.Open();
  TDataSource source(&clienti);
  TKDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField("IdConto");
  TRicerca r;
  r.Descrittore = "ClientiPos";
  r.Tipo = trPosizione;
  QString sql, order, positionAtCall;
  // Records where the table stands when the filter is handed over. It must equal the starting row,
  // because the handler has to run before the table moves.
  edit.OnApplicaFiltroRicerca = [&](QObject*, const QString& s, const QString& o) {
    sql = s;
    order = o;
    positionAtCall = clienti.FieldByName("IdConto")->AsString();
  };
  const QString start = clienti.FieldByName("IdConto")->AsString();
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    EXPECT_EQ(d->qFind->FieldByName("IdConto")->AsString(), "R0001");
    // End goes to R0004 and Up back to R0003, a row that is neither first nor last, so the final
    // position can only come from the choice.
    QTest::keyClick(d->Ricerca, Qt::Key_End);
    EXPECT_EQ(d->qFind->FieldByName("IdConto")->AsString(), "R0004");
    QTest::keyClick(d->Ricerca, Qt::Key_Up);
    d->btnOKEY->click();
    return d->result();
  };
  EXPECT_TRUE(EseguiRicercaCampo(&edit, r, edit.Field(), QString(), QString(), -1, {}));
  // The handler receives the statement from FROM onwards, without the column list, and the
  // ordering separately.
  EXPECT_EQ(sql, "FROM Clienti WHERE ( IdConto LIKE 'R%' )");
  EXPECT_EQ(order, "IdConto");
  EXPECT_EQ(positionAtCall, start);
  EXPECT_EQ(clienti.FieldByName("IdConto")->AsString(), "R0003");
}

TEST_P(SearchDialogTest, CustomSearchReplacesTheDialog) {
  struct Zoom : TXCustomZoom {
    using TXCustomZoom::TXCustomZoom;
    // Opens the supplied query on one row and reports success. The launch routine then copies the
    // associations from that row, as it would from a row chosen in the dialog.
    bool Execute() override {
      FQuery->SetSQLText("SELECT IdConto, RagioneSociale FROM Clienti WHERE IdConto = 'R0002'");
      FQuery->Open();
      return true;
    }
    void GetFiltroRicerca(QString& w, QString& o) override { w = o = QString(); }
  };
  // Registered as "ABC" but requested as "xyz|abc": the part after the bar selects the custom
  // search, without regard to case.
  TXCustomZoomFactory::RegisterZoom("ABC", [](TXField* f, TTipoRicerca t, TXQuery* q, const QString& w) {
    return std::make_unique<Zoom>(f, t, q, w);
  });
  auto table = CallerTable();
  TDataSource source(table.get());
  TKDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField("IdCliente");
  TRicerca r;
  r.Descrittore = "xyz|abc";
  r.Tipo = trLookUp;
  r.AssocCampi = QStringList{"IdCliente=IdConto", "NomeCliente=RagioneSociale"};
  // Replaces the dialog hook with one that records a failure, so an unwanted opening cannot pass
  // unnoticed or wait for input.
  EseguiDialogoRicerca() = [&](TFRicerca*) -> int {
    ADD_FAILURE() << "the dialog opened";
    return QDialog::Rejected;
  };
  EXPECT_TRUE(EseguiRicercaCampo(&edit, r, edit.Field(), QString(), QString(), -1, {}));
  EXPECT_EQ(table->FieldByName("IdCliente")->AsString(), "R0002");
  EXPECT_EQ(table->FieldByName("NomeCliente")->AsString(), "Rossetti Anna");
  // The registration is static and would otherwise stay in place for later tests and for the run
  // on the other backend.
  TXCustomZoomFactory::UnregisterZoom("ABC");
}

TEST_P(SearchDialogTest, F9OnTheEditOpensTheDialogAndEnterChooses) {
  auto table = CallerTable();
  TDataSource source(table.get());
  QWidget form;
  auto* edit = new TKDBEdit(&form);
  edit->SetDataSource(&source);
  edit->SetDataField("IdCliente");
  edit->EseguiLoaded(true);
  form.show();
  edit->setFocus();
  int width = 0;
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    // Read here because the dialog cannot be reached once the F9 key press has returned.
    width = d->width();
    Type(d, "*ros");
    EXPECT_EQ(Rows(d), 3);
    EXPECT_EQ(d->Etichetta->text(), "Ragione sociale:");  // the dictionary's column
    QTest::keyClick(d->Ricerca, Qt::Key_PageDown);        // past the last of three
    EXPECT_EQ(d->qFind->FieldByName("IdConto")->AsString(), "R0001");
    QTest::keyClick(d->Ricerca, Qt::Key_Up);
    // Enter with OK as the default button again chooses the row.
    QTest::keyClick(d->Ricerca, Qt::Key_Return);
    return d->result();
  };
  QTest::keyClick(edit, Qt::Key_F9);
  // The expected width adds up to 520.
  EXPECT_EQ(width, 80 + 250 + 150 + 40);
  EXPECT_EQ(table->FieldByName("IdCliente")->AsString(), "R0002");
  EXPECT_EQ(edit->text(), "R0002");
}

TEST_P(SearchDialogTest, F9OnAPlainEditGivesTheCodeAndEveryField) {
  TKEdit edit;
  edit.Ricerca().Descrittore = "|Clienti";
  edit.Ricerca().Tipo = trLookUp;
  // With no dataset behind the edit, this names the result field whose value becomes its text.
  edit.RicercaCampo = "IdConto";
  edit.OnRicerca = [](QObject*, QString& where) { where = "Localita = 'Parma'"; };
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    Type(d, "R");  // the codes from "R", within the caller's condition
    EXPECT_EQ(Rows(d), 1);
    d->btnOKEY->click();
    return d->result();
  };
  QTest::keyClick(&edit, Qt::Key_F9);
  EXPECT_EQ(edit.text(), "R0003");
  // RetRicerca holds the chosen row as "field=value" entries, so a plain edit can still pass on
  // more than the code.
  EXPECT_EQ(edit.RetRicerca, (QStringList{"IdConto=R0003", "RagioneSociale=Ferri & Rossi Snc", "Localita=Parma"}));
}

TEST_P(SearchDialogTest, SavedDefinitionsChooserOpensAnotherAndDeletes) {
  // The chooser lists this file as "Milano", the part of its name after the underscore. The
  // description, which names Modena, becomes the window title once it is opened.
  Descriptor("Clienti_Milano",
             {"Descrizione=Clienti di Modena", "Select=IdConto, RagioneSociale FROM Clienti",
              "Where=Localita = 'Modena'", "Campi=2", "Campo00=Codice;80;-1;0", "Campo01=Nome;200;-1;0"});
  TRicerca r;
  r.Descrittore = "|Clienti";
  // Runs nested inside the search dialog, while its btApri click is being handled.
  EseguiDialogoSelezionaRicerca() = [&](QDialog* dlg) {
    auto* chooser = static_cast<TfXZoomApriRicDlg*>(dlg);
    EXPECT_EQ(chooser->windowTitle(), "Seleziona ricerca");
    EXPECT_EQ(chooser->lvElenco->topLevelItemCount(), 2);
    // The standard one cannot be deleted.
    chooser->lvElenco->setCurrentItem(chooser->lvElenco->topLevelItem(1));
    EXPECT_EQ(chooser->lvElenco->currentItem()->text(0), "[Standard]");
    // Drops earlier messages so that the comparison below sees only the refusal to delete.
    presenter->Clear();
    chooser->spDelete->click();
    EXPECT_EQ(Shown(), QStringList{"Non è possibile eliminare la ricerca standard"});
    chooser->lvElenco->setCurrentItem(chooser->lvElenco->topLevelItem(0));
    EXPECT_EQ(chooser->lvElenco->currentItem()->text(0), "Milano");
    chooser->btOk->click();
    return chooser->result();
  };
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    EXPECT_TRUE(d->btModifica->isVisible());
    d->btApri->click();  // the chosen definition opens at once: no "AutoOpen=0"
    EXPECT_FALSE(Shown().contains(QString::fromUtf8(ricerca_msg::kDomandaSenzaValore)));
    EXPECT_EQ(d->windowTitle(), "Clienti di Modena");
    // One row is R0002, inserted by SetUp; the other is a DEMO customer from Modena.
    EXPECT_EQ(Rows(d), 2);
    EXPECT_EQ(d->Griglia->columnWidth(1), 200);
    return int(QDialog::Rejected);
  };
  QString valore;
  EXPECT_FALSE(EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore));
  // TearDown does not restore this hook, and the lambda above captures the fixture, so it is put
  // back here.
  EseguiDialogoSelezionaRicerca() = [](QDialog* d) { return d->exec(); };

  // Deleting a public definition from the chooser, after the question.
  TfXZoomApriRicDlg chooser;
  // The code selects whose definitions are listed, so it must be set before Riempi().
  chooser.FCodice = "Clienti";
  chooser.Riempi();
  ASSERT_EQ(chooser.lvElenco->topLevelItemCount(), 2);
  presenter->QueueAnswer(mrYes);
  // No row is selected by hand: the click acts on the one Riempi() left current, which must be the
  // saved definition, since the standard one cannot be deleted.
  chooser.spDelete->click();
  EXPECT_EQ(chooser.lvElenco->topLevelItemCount(), 1);
  // The list alone could shrink without the definition being gone, so the file is checked too.
  EXPECT_FALSE(QFile::exists(custom + "Dizionario/Clienti_Milano.ric"));
}

// Generates the runs of the parameterised tests above, one set for each backend.
TAVO_INSTANTIATE_BACKENDS(SearchDialogTest);

}  // namespace
