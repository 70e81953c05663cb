// The search wizard on the DEMO company of both backends: driven offscreen
// from the search dialog as a user would, its reading of definitions, and
// the values it writes into the stored SQL.
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/search/KRicercaDLG.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/search/XZoomApriRicDlg.h"
#include "framework/search/XZoomConfig.h"
#include "framework/search/XZoomDescrittore.h"
#include "framework/search/XZoomWizard.h"
#include "framework/search/XZoomWizardDlg.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XSqlRows.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"
#include "support/TestiEsterni.h"
#include "SearchTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Gives the texts in row order, so one comparison covers content and order.
QStringList Items(const QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

// Picks an item by its whole text, ignoring case. The ASSERT guards front() on an empty result but
// leaves just this helper, so the caller goes on with the old selection. Setting the item from
// code is not a user's click; where a dialog reacts to clicks the tests call its handler
// themselves.
void Select(QListWidget* l, const QString& text) {
  const auto found = l->findItems(text, Qt::MatchFixedString);
  ASSERT_FALSE(found.isEmpty()) << text.toStdString() << " in " << Items(l).join(',').toStdString();
  l->setCurrentItem(found.front());
}

// Runs the wizard without any blocking window: modal dialogs go through replaceable functions,
// messages through a recording presenter with answers queued in advance. TearDown puts these
// globals back.
class SearchWizardTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // company is null when the backend has no database, and Prepara dereferences it.
    if (!company) return;
    Prepara();
  }
  // Kept apart from SetUp so that a derived fixture can open its own databases first and then
  // prepare the same data. Needs company and db to be set.
  void Prepara() {
    InstallaRicerche();
    custom = tavotest::PreparaCartelleRicerca(*company, db->folder);
    // The rows are chosen for the tests: "ros" occurs in the first three names and not in the last
    // two, R0003 has no agent to join, and the last two names carry an apostrophe. Each gets a
    // Fido of 2.
    const char* rows[][3] = {{"R0001", "Rossi Mario", "A1"},
                             {"R0002", "Rossetti Anna", "A2"},
                             {"R0003", "Ferri & Rossi Snc", ""},
                             {"R0004", "d'Amico Luigi", "A3"},
                             {"R0005", "O'Brien Patrick", "A1"}};
    for (const auto& r : rows) {
      company->ExecSQL(
          "INSERT INTO Clienti (IdConto, RagioneSociale, IdAgente1, IdContoTp, Fido) VALUES (:C, :R, :A, 'CL', 2)",
          {{"C", r[0]}, {"R", r[1]}, {"A", r[2]}});
    }
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
  }
  void TearDown() override {
    // The tests' handlers capture local variables by reference, so they must not outlive the test
    // body.
    EseguiDialogoRicerca() = [](TFRicerca* d) { return d->exec(); };
    EseguiDialogoWizard() = [](QDialog* d) { return d->exec(); };
    EseguiDialogoSelezionaRicerca() = [](QDialog* d) { return d->exec(); };
    scoped.reset();
    TXZoomConfig::FreeInstance();
    UtenteCorrente() = TUtenteCorrente();
    CompanyDatabaseTest::TearDown();
  }
  QStringList Shown() const {
    QStringList out;
    for (const auto& r : presenter->Shown()) out << r.text;
    return out;
  }
  int Count(const QString& sql) { return SelectRows(*company, sql).front().value("N").toInt(); }
  // A wizard on the company, with a definition read from the custom folder.
  std::unique_ptr<TFZoomWizardDlg> Wizard(const QString& name, const QStringList& lines) {
    // The text after "Clienti_" in the name becomes the search's name; "Clienti" alone is the
    // default definition.
    const QString file = custom + "Dizionario/" + name + ".ric";
    EXPECT_TRUE(ScriviFileDescrittore(file, lines));
    auto w = std::make_unique<TFZoomWizardDlg>();
    w->ImpostaConnessione(*company);
    // ASSERT cannot be used in a function that returns a value, so a failed read is reported and
    // the wizard is returned all the same.
    EXPECT_TRUE(w->LeggiRicerca(file, "Clienti")) << Shown().join('\n').toStdString();
    return w;
  }
  // Leaves the query at its end; a caller that then wants a row has to call First() again.
  static QStringList CustomerCodes(TXQuery* q) {
    QStringList out;
    for (q->First(); !q->Eof(); q->Next()) out << q->FieldByName("IdConto")->AsString();
    return out;
  }

  QString custom;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
};

// The whole path: from the search dialog into the wizard, a related table,
// a criterion, the ordering, the preview, a private named save; the dialog
// opens the new definition, the chooser finds it, the wizard reads it back.
TEST_P(SearchWizardTest, UserComposesPreviewsAndSavesAPrivateSearch) {
  const QString saved = custom + "Dizionario/User.007/Clienti_prova.ric";
  // One function answers each modal dialog of the wizard, and it is entered again while the
  // wizard's own branch is still running: btAdd there opens the chooser and then the relation
  // editor. Hence the choice by type, with the wizard itself as the last case.
  EseguiDialogoWizard() = [&](QDialog* dlg) -> int {
    if (auto* chooser = dynamic_cast<TfXZoomOpenTable*>(dlg)) {
      EXPECT_EQ(chooser->windowTitle(), "Seleziona tabella");
      const QStringList tables = Items(chooser->Tabelle);
      EXPECT_TRUE(tables.contains("Clienti"));
      EXPECT_FALSE(std::any_of(tables.begin(), tables.end(),
                               [](const QString& t) { return t.startsWith("sqlite_") || t.startsWith("pg_"); }));
      Select(chooser->Tabelle, "Agenti");
      chooser->btOk->click();
      return chooser->result();
    }
    if (auto* rel = dynamic_cast<TfXZoomRelazioniDlg*>(dlg)) {
      EXPECT_EQ(rel->Tabella->text(), "Agenti");
      EXPECT_EQ(rel->Indice->currentText(), "IdAgente");
      EXPECT_EQ(Items(rel->Campi1), QStringList{"IdAgente"});
      // One line per key field of the index; "(Nessuno)" holds the place of a field not linked
      // yet.
      EXPECT_EQ(Items(rel->CampiC), QStringList{"(Nessuno)"});
      // OK without a linked table is refused and the dialog stays.
      rel->btOk->click();
      EXPECT_EQ(rel->result(), 0);
      EXPECT_EQ(Shown().last(), "Indicare la tabella con la quale è collegata la relazione!");
      rel->CollegataCon->setCurrentIndex(rel->CollegataCon->findText("Clienti"));
      // Changing the index from code does not stand for the user's choice, so the handler that
      // fills Campi2 is called by hand.
      rel->CollegataConClick();
      EXPECT_EQ(rel->Campi2->item(0)->text(), "(Nessuno)");
      Select(rel->Campi2, "IdAgente1");
      rel->Campi2Click();
      EXPECT_EQ(Items(rel->CampiC), QStringList{"IdAgente1"});
      // Unchecked gives a LEFT JOIN and checked an INNER one, with which R0003 would drop out of
      // the preview.
      rel->TipoJoin->setChecked(false);  // every customer, with or without agent
      rel->btOk->click();
      return rel->result();
    }
    if (auto* crit = dynamic_cast<TfXZoomCriteriDlg*>(dlg)) {
      EXPECT_EQ(crit->Campo->text(), "Clienti.RagioneSociale");
      EXPECT_EQ(crit->Criterio->count(), 12);
      crit->Criterio->setCurrentIndex(crit->Criterio->findText("Simile a"));
      // The criterion decides the page: 1 for a single value, 2 for a range, 3 for a list.
      EXPECT_EQ(crit->Pagine->currentIndex(), 1);
      crit->btOk->click();  // no value yet
      EXPECT_EQ(Shown().last(), "Impossibile valutare l'espressione: manca un valore!");
      crit->Valore->setText("ros");
      crit->btOk->click();
      return crit->result();
    }
    if (auto* ask = dynamic_cast<QInputDialog*>(dlg)) {
      EXPECT_EQ(ask->windowTitle(), "Titolo colonna");
      EXPECT_EQ(ask->labelText(), "Titolo:");
      ask->setTextValue("Agente");
      return int(QDialog::Accepted);
    }
    auto* w = dynamic_cast<TFZoomWizardDlg*>(dlg);
    EXPECT_NE(w, nullptr);
    if (!w) return int(QDialog::Rejected);
    w->show();
    EXPECT_EQ(w->windowTitle(), "Wizard gestione ricerche");
    EXPECT_EQ(w->lblTitoloPagina->text(), "Tabelle e campi");
    EXPECT_FALSE(w->btIndietro->isEnabled());
    // The standard customers' search read back: one table, its three fields.
    EXPECT_EQ(Items(w->Tabelle), QStringList{"Clienti"});
    EXPECT_EQ(Items(w->CampiSEL), (QStringList{"Clienti.IdConto", "Clienti.RagioneSociale", "Clienti.Localita"}));
    Select(w->CampiSEL, "Clienti.Localita");
    // Localita makes room: the agent's name then becomes the third field, which is what Campo02 in
    // the saved file refers to.
    w->sbDelCampo->click();
    w->btAdd->click();
    EXPECT_EQ(Items(w->Tabelle), (QStringList{"Clienti", "Agenti"}));
    EXPECT_EQ(w->Tabelle->currentRow(), 1);
    // The new table's field stands on the left, the linked table's on the right. "Uno a Uno"
    // because the one key field is linked; an inner join would add "(Stretta)".
    EXPECT_EQ(w->lbRel->toPlainText(), "Tabella: Clienti\nTipo: Uno a Uno\nIdAgente = IdAgente1");
    Select(w->Campi, "DsAgente");
    w->sbAddCampo->click();
    EXPECT_EQ(Items(w->CampiSEL), (QStringList{"Clienti.IdConto", "Clienti.RagioneSociale", "Agenti.DsAgente"}));
    // Only the last table may go.
    w->Tabelle->setCurrentRow(0);
    presenter->Clear();
    w->btDelete->click();
    EXPECT_EQ(Shown(), QStringList{"E' possibile eliminare solo l'ultima tabella aggiunta"});

    w->btAvanti->click();
    EXPECT_EQ(w->lblTitoloPagina->text(), "Condizioni / ordinamento");
    EXPECT_EQ(w->CriteriG->rowCount(), 3);
    EXPECT_EQ(w->CriteriG->horizontalHeaderItem(1)->text(), "Operazione");
    EXPECT_EQ(w->CriteriG->item(1, 1)->text(), "(Nessuna)");
    EXPECT_EQ(w->CriteriG->item(1, 2)->text(), "Sì");
    w->CriteriG->setCurrentCell(1, 0);
    // The signal is emitted directly; it opens the criterion editor, whose branch above picks
    // "Simile a" with "ros", and the grid has to show the outcome.
    emit w->CriteriG->cellDoubleClicked(1, 0);
    EXPECT_EQ(w->CriteriG->item(1, 1)->text(), "Simile a");
    EXPECT_EQ(w->CriteriG->item(1, 3)->text(), "ros");
    Select(w->CampiOrd, "Clienti.RagioneSociale");
    w->sbAddOrd->click();
    w->sbAddOrd->click();
    EXPECT_EQ(Shown().last(), "Campo già in elenco ordinamento!");
    EXPECT_EQ(Items(w->OrderBY), QStringList{"Clienti.RagioneSociale"});

    // Entering the last page builds the SQL and runs the preview.
    w->btAvanti->click();
    EXPECT_EQ(w->lblTitoloPagina->text(), "Fine");
    EXPECT_FALSE(w->btAvanti->isEnabled());
    // Only the matching customers, each with its agent (none for the third).
    EXPECT_TRUE(w->XQuery->Active()) << Shown().join('\n').toStdString();
    // By name, "Ferri & Rossi" comes before "Rossetti" and "Rossi", hence R0003, R0002, R0001. The
    // lower-case "ros" has to match "Ros" on both backends.
    EXPECT_EQ(CustomerCodes(w->XQuery), (QStringList{"R0003", "R0002", "R0001"}));
    // Back to R0003, the row without an agent; both NULL and an empty text count as none.
    w->XQuery->First();
    EXPECT_TRUE(w->XQuery->FieldByName("DsAgente")->IsNull() ||
                w->XQuery->FieldByName("DsAgente")->AsString().isEmpty());
    w->XQuery->Next();
    EXPECT_EQ(w->XQuery->FieldByName("DsAgente")->AsString(), "Bianchi Luca");
    // Value 2 of the SQL list is the first join, or the WHERE when the search has one table.
    EXPECT_EQ(w->XQuery->SQL().value(2), "LEFT JOIN Agenti ON ( Agenti.IdAgente = Clienti.IdAgente1 )");
    // A moved column goes back, with the reason.
    w->KDBGrigliaT->horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(Shown().last(),
              "Non è possibile spostare le colonne da qui. Occorre tornare alla pagine dei campi e definire li "
              "l'ordine desiderato");
    EXPECT_EQ(w->KDBGrigliaT->horizontalHeader()->visualIndex(0), 0);
    emit w->KDBGrigliaT->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(w->KDBGrigliaT->TitoloColonna(2), "Agente");

    w->edTitolo->setText("Clienti con agente");
    w->ckPrivata->setChecked(true);
    w->rbNomeRicerca->setChecked(true);
    EXPECT_TRUE(w->edNome->isEnabled());
    // The name becomes part of a file name, where a slash would lead into another folder.
    w->edNome->setText("pro/va");
    w->edNomeExit();
    EXPECT_EQ(w->edNome->text(), "pro_va");
    EXPECT_EQ(Shown().last(),
              "Il nome della ricerca contiene caratteri non validi che sono stati sostituiti con il "
              "carattere \"_\".");
    w->edNome->setText("prova");
    // The definition opens at once, without "AutoOpen": the dialog asks before every row.
    presenter->QueueAnswer(mrYes);
    // Both answers are queued before the save because the search dialog reopens the definition
    // within the same btModifica click, before the test regains control.
    presenter->QueueAnswer(mrYes);
    w->btSalva->click();
    return w->result();
  };

  TRicerca r;
  r.Descrittore = "|Clienti";
  // The checks sit inside the replaced function; without this flag the test would pass even if the
  // dialog never opened.
  bool ran = false;
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    ran = true;
    d->show();
    EXPECT_TRUE(d->btModifica->isVisible());
    d->btModifica->click();
    // The new definition is open at once.
    EXPECT_EQ(d->InfoRic.vDescrittore, saved);
    EXPECT_EQ(d->windowTitle(), "Clienti con agente");
    d->btApplicaFiltro->click();
    EXPECT_EQ(CustomerCodes(d->qFind), (QStringList{"R0003", "R0002", "R0001"}));
    EXPECT_EQ(d->Griglia->TitoloColonna(2), "Agente");
    return int(QDialog::Rejected);
  };
  QString valore;
  EXPECT_FALSE(EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore));
  ASSERT_TRUE(ran);

  QStringList lines;
  ASSERT_TRUE(LeggiFileDescrittore(saved, lines)) << saved.toStdString();
  EXPECT_TRUE(lines.value(0).startsWith("# XZoomWiz v. 1.0"));
  EXPECT_EQ(lines.value(6), "WizInfo=100");
  EXPECT_TRUE(lines.contains("WizTabelle=Clienti;Agenti"));
  // The relation as stored: the linked table, numbers, then the pairs "new field|linked field".
  // The second number is the join: 1 here for LEFT, 0 in the definitions below that give an INNER
  // JOIN.
  EXPECT_TRUE(lines.contains("WizRelazioneAgenti=Clienti;0;1;0;1;IdAgente|IdAgente1"));
  // The criterion is kept twice: the typed value for the wizard to edit, and the finished
  // condition in "Where" for the search.
  EXPECT_TRUE(lines.contains("WizCriteriClienti.RagioneSociale=Simile a|Sì|ros"));
  EXPECT_EQ(ValoreDescrittore(lines, "Where"), "Clienti.RagioneSociale LIKE '%ros%'");
  EXPECT_EQ(ValoreDescrittore(lines, "OrderBY"), "Clienti.RagioneSociale");
  EXPECT_EQ(ValoreDescrittore(lines, "Campi"), "3");
  EXPECT_TRUE(ValoreDescrittore(lines, "Campo02").startsWith("Agente;"));
  EXPECT_EQ(ValoreDescrittore(lines, "Descrizione"), "Clienti con agente");
  EXPECT_EQ(ValoreDescrittore(lines, "AutoOpen"), "0");  // kept from the standard definition

  // The chooser lists it and the dialog shows the same rows.
  EseguiDialogoSelezionaRicerca() = [&](QDialog* dlg) {
    auto* chooser = static_cast<TfXZoomApriRicDlg*>(dlg);
    for (int i = 0; i < chooser->lvElenco->topLevelItemCount(); ++i) {
      if (chooser->lvElenco->topLevelItem(i)->text(0) == "prova")
        chooser->lvElenco->setCurrentItem(chooser->lvElenco->topLevelItem(i));
    }
    chooser->btOk->click();
    return chooser->result();
  };
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    d->show();
    // The two earlier answers are used up by now, so this opening needs its own.
    presenter->QueueAnswer(mrYes);
    presenter->QueueAnswer(mrYes);
    d->btApri->click();
    EXPECT_EQ(d->InfoRic.vDescrittore.compare(saved, Qt::CaseInsensitive), 0);
    d->btApplicaFiltro->click();
    EXPECT_EQ(CustomerCodes(d->qFind), (QStringList{"R0003", "R0002", "R0001"}));
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(EseguiRicercaDescrittore(nullptr, r, "IdConto", 0, QString(), valore));

  // Read back by the wizard: the same tables, fields, criteria and ordering.
  TFZoomWizardDlg again;
  again.ImpostaConnessione(*company);
  ASSERT_TRUE(again.LeggiRicerca(saved, "Clienti"));
  EXPECT_EQ(again.Wiz.Tabelle, (QStringList{"Clienti", "Agenti"}));
  EXPECT_EQ(again.Wiz.CampiSEL, (QStringList{"Clienti.IdConto", "Clienti.RagioneSociale", "Agenti.DsAgente"}));
  EXPECT_EQ(again.Wiz.OrderBY, QStringList{"Clienti.RagioneSociale"});
  // A count, one less than the tables: the first table needs no relation.
  ASSERT_EQ(again.Wiz.MaxRelazioni, 1);
  EXPECT_EQ(again.Wiz.vRelazioni[0].JoinON, "Clienti");
  EXPECT_EQ(again.Wiz.vRelazioni[0].TipoJoin, 1);
  ASSERT_EQ(again.Wiz.vRelazioni[0].MaxRelCampi(), 1);
  EXPECT_EQ(again.Wiz.vRelazioni[0].RelCampi[0].Campo2, "IdAgente1");
  ASSERT_NE(again.Wiz.Criterio("Clienti.RagioneSociale"), nullptr);
  EXPECT_EQ(again.Wiz.Criterio("Clienti.RagioneSociale")->Criterio, "Simile a");
  EXPECT_EQ(again.Wiz.Criterio("Clienti.RagioneSociale")->Valori, "ros");
  EXPECT_TRUE(again.ckPrivata->isChecked());
  EXPECT_TRUE(again.rbNomeRicerca->isChecked());
  EXPECT_EQ(again.edNome->text(), "prova");
  EXPECT_EQ(again.edTitolo->text(), "Clienti con agente");
  EXPECT_EQ(again.Wiz.InfoCol("Agenti.DsAgente").section(';', 0, 0), "Agente");
}

// Values typed by users become stored SQL: a quote is doubled, a number
// must be one, and nothing is saved otherwise.
TEST_P(SearchWizardTest, ValuesAreWrittenSafelyIntoTheStoredSql) {
  // No wizard lines here: table and fields are taken from the Select, which works while "Where" is
  // empty.
  auto w = Wizard("Clienti_valori", {"Select=IdConto, RagioneSociale, Fido FROM Clienti", "Where=", "Campi=3"});
  // Creates a row for each selected field; without it Criterio would find none to fill in below.
  w->Wiz.AggiornaCriteri();
  w->Wiz.Criterio("Clienti.RagioneSociale")->Criterio = "Uguale a";
  w->Wiz.Criterio("Clienti.RagioneSociale")->Valori = "O'Brien Patrick";
  w->Notebook->setCurrentIndex(2);
  // The page is set from code, so its handler is run by hand to build and open the preview.
  w->NotebookPageChanged();
  ASSERT_TRUE(w->XQuery->Active()) << Shown().join('\n').toStdString();
  EXPECT_EQ(CustomerCodes(w->XQuery), QStringList{"R0005"});
  // The apostrophe in O'Brien is doubled, so the literal ends where the value ends.
  EXPECT_EQ(w->XQuery->SQL().value(2), "WHERE Clienti.RagioneSociale = 'O''Brien Patrick'");
  w->rbDefault->setChecked(true);
  w->btSalva->click();
  QStringList lines;
  ASSERT_TRUE(LeggiFileDescrittore(custom + "Dizionario/Clienti.ric", lines));
  EXPECT_EQ(ValoreDescrittore(lines, "Where"), "Clienti.RagioneSociale = 'O''Brien Patrick'");

  // A number field refuses a text, at the preview and at the save.
  const int before = Count("SELECT COUNT(*) AS N FROM Clienti");
  auto bad = Wizard("Clienti_numero", {"Select=IdConto, Fido FROM Clienti", "Campi=2"});
  bad->Wiz.AggiornaCriteri();
  bad->Wiz.Criterio("Clienti.Fido")->Criterio = "Uguale a";
  // Starts with a valid number, so reading just the leading digits would let it through; the whole
  // text must be a number.
  bad->Wiz.Criterio("Clienti.Fido")->Valori = "1; DROP TABLE Clienti";
  bad->Notebook->setCurrentIndex(2);
  presenter->Clear();
  bad->NotebookPageChanged();
  EXPECT_EQ(Shown().value(0), "Il valore '1; DROP TABLE Clienti' non è un numero valido per il campo Clienti.Fido");
  EXPECT_FALSE(bad->XQuery->Active());
  bad->rbNomeRicerca->setChecked(true);
  // A name not used before, so the missing file proves that the refused save wrote nothing.
  bad->edNome->setText("numero2");
  bad->btSalva->click();
  EXPECT_FALSE(QFile::exists(custom + "Dizionario/Clienti_numero2.ric"));
  EXPECT_EQ(bad->result(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM Clienti"), before);
  // A number and a list as written: points or commas, quoted texts.
  bad->Wiz.Criterio("Clienti.Fido")->Valori = "2,0";
  bad->Wiz.Criterio("Clienti.IdConto")->Criterio = "Nella lista";
  bad->Wiz.Criterio("Clienti.IdConto")->Valori = "R0001;R0004";
  bad->NotebookPageChanged();
  ASSERT_TRUE(bad->XQuery->Active()) << Shown().join('\n').toStdString();
  // "2,0" is read with a decimal comma and written as 2. The list is cut at the semicolon into
  // 'R0001' and 'R0004', each quoted on its own. The five customers added here all have a Fido of
  // 2, so the list decides the result.
  EXPECT_EQ(bad->XQuery->SQL().value(2),
            "WHERE ( Clienti.IdConto = 'R0001' OR Clienti.IdConto = 'R0004' ) AND Clienti.Fido = 2");
  QStringList codes = CustomerCodes(bad->XQuery);
  codes.sort();
  EXPECT_EQ(codes, (QStringList{"R0001", "R0004"}));
}

// A definition whose select would write or change the session: the preview
// refuses it or runs it read-only, and the session stays as it was (the
// sleep meets the limit the wizard's connection takes from the company's).
TEST_P(SearchWizardTest, APreviewOfAHostileDefinitionLeavesTheSessionAsItWas) {
  // Set before the first wizard is made, since its connection takes the limit over from the
  // company's.
  company->SetParamValue("TimeoutRicerca", "1");
  const tavotest::StatoSessione prima = tavotest::LeggiStatoSessione(*company);
  int n = 0;
  for (const QString& e : tavotest::EspressioniOstili()) {
    auto w = Wizard(QString("Clienti_ostile%1").arg(++n), {"Select=IdConto, " + e + " FROM Clienti", "Campi=2"});
    w->Wiz.AggiornaCriteri();
    w->Notebook->setCurrentIndex(2);
    presenter->Clear();
    QElapsedTimer clock;
    clock.start();
    w->NotebookPageChanged();
    if (company->TipoDataBase() == tdbPostgreSQL && e.contains("pg_sleep")) {
      // The clock runs over the whole page change, not just the statement, so the bound lies well
      // above the limit of one second.
      EXPECT_LT(clock.elapsed(), 2900);
      // Refused as a name, or stopped at the limit.
      EXPECT_FALSE(Shown().isEmpty());
    }
    // The preview's own connection, read-only by design, and the company's data.
    ASSERT_TRUE(w->DataBase);
    tavotest::StatoSessione wizard = prima;
    // The preview's session is expected to equal the company's except for this one value, which
    // depends on the backend.
    wizard.readOnly = company->TipoDataBase() == tdbPostgreSQL ? "onon" : QString();
    tavotest::ControllaSessioneIntatta(*w->DataBase, wizard, e, false);
    // Checked within the loop, so that a failure points to the definition that caused it.
    tavotest::ControllaSessioneIntatta(*company, prima, e);
  }
  // A sound definition still previews.
  auto w = Wizard("Clienti_sano", {"Select=IdConto, RagioneSociale FROM Clienti", "Campi=2"});
  w->Wiz.AggiornaCriteri();
  w->Notebook->setCurrentIndex(2);
  w->NotebookPageChanged();
  ASSERT_TRUE(w->XQuery->Active()) << Shown().join('\n').toStdString();
  // At least the five customers added here; the DEMO data may bring more.
  EXPECT_GE(CustomerCodes(w->XQuery).size(), 5);
}

// The condition of each criterion, per kind of field; every text runs.
TEST_P(SearchWizardTest, ConditionsOfEveryCriterion) {
  auto w = Wizard("Clienti_cond", {"Select=IdConto, Fido, DataCreazione FROM Clienti", "Campi=3"});
  // Date literals differ by backend, so the expected text is built by the connection itself.
  const QString d1 = company->FormatDataSQL(QDate(2026, 1, 31));
  const QString d2 = company->FormatDataSQL(QDate(2026, 2, 28));
  struct Case {
    const char* field;
    const char* criterion;
    const char* values;
    QString where;
  } cases[] = {
      {"IdConto", "Diverso da", "R0001", "Clienti.IdConto <> 'R0001'"},
      {"IdConto", "Maggiore di", "R0003", "Clienti.IdConto > 'R0003'"},
      {"Fido", "Maggiore / Uguale a", "1,5", "Clienti.Fido >= 1.5"},
      {"Fido", "Minore di", "-3", "Clienti.Fido < -3"},
      {"Fido", "Minore / Uguale a", "[Limite]", "Clienti.Fido <= NULL"},
      {"Fido", "Compreso tra", "1;2.5", "(Clienti.Fido >= 1 AND Clienti.Fido <= 2.5)"},
      {"DataCreazione", "Compreso tra", "31/01/2026;28/02/2026",
       "(Clienti.DataCreazione >= " + d1 + " AND Clienti.DataCreazione <= " + d2 + ")"},
      {"IdConto", "Non simile a", "o'b", "( NOT ( Clienti.IdConto LIKE '%o''b%' ) )"},
      {"IdConto", "Non nella lista", "R0001;R0002",
       "( NOT ( Clienti.IdConto = 'R0001' OR Clienti.IdConto = 'R0002' ) )"},
      {"Fido", "Nella lista", "1;2", "( Clienti.Fido = 1 OR Clienti.Fido = 2 )"},
      {"IdConto", "(Nessuna)", "R0001", ""},
  };
  // One criterion at a time. Worth noting: "1,5" becomes 1.5, the bracketed "[Limite]" becomes
  // NULL for a number, a list turns into OR terms, and "(Nessuna)" gives no condition although a
  // value is present.
  for (const Case& c : cases) {
    // Without this the condition of the previous case would stay and be joined to the new one with
    // AND.
    w->Wiz.Criteri.clear();
    w->Wiz.AggiornaCriteri();
    TRigaCriterio* row = w->Wiz.Criterio(QStringLiteral("Clienti.") + c.field);
    ASSERT_NE(row, nullptr);
    row->Criterio = QString::fromUtf8(c.criterion);
    row->Valori = c.values;
    w->Wiz.RaccogliParametri();
    EXPECT_EQ(w->Wiz.CostruisciWhere(), c.where) << c.criterion;
    TXQuery q;
    q.SetDatabase(company.get());
    // A right-looking text is not enough: the statement is run so that each server accepts the
    // condition for that type of field.
    q.SetSQL(w->Wiz.CostruisciSQL());
    EXPECT_NO_THROW(q.Open()) << q.SQL().join(' ').toStdString();
  }
  // A date that is none, a number list with a text in it.
  w->Wiz.Criterio("Clienti.IdConto")->Criterio = "(Nessuna)";
  // One faulty value at a time: each criterion is switched off again before the next, so the
  // exception can have only one source.
  w->Wiz.Criterio("Clienti.DataCreazione")->Criterio = "Uguale a";
  w->Wiz.Criterio("Clienti.DataCreazione")->Valori = "32/01/2026";
  EXPECT_THROW(w->Wiz.CostruisciWhere(), XException);
  w->Wiz.Criterio("Clienti.DataCreazione")->Criterio = "(Nessuna)";
  w->Wiz.Criterio("Clienti.Fido")->Criterio = "Nella lista";
  // Cut at the semicolon this gives "1", which is valid, and "2) OR (1=1", which is not; the
  // message names the second part alone.
  w->Wiz.Criterio("Clienti.Fido")->Valori = "1;2) OR (1=1";
  try {
    w->Wiz.CostruisciWhere();
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Il valore '2) OR (1=1' non è un numero valido per il campo Clienti.Fido");
  }
  // Names that are not plain names never reach the text.
  w->Wiz.Criterio("Clienti.Fido")->Criterio = "(Nessuna)";
  w->Wiz.OrderBY = QStringList{"Clienti.IdConto; DELETE FROM Clienti"};
  EXPECT_THROW(w->Wiz.CostruisciSQL(), XException);
}

// What the wizard refuses to read, and what it reads.
TEST_P(SearchWizardTest, ReadingDefinitions) {
  // The name serves as file suffix and, for the definition that is read, as the expected search
  // name. An error holds just the part after the common prefix.
  struct Case {
    const char* name;
    QStringList lines;
    const char* error;  // null: read
  } cases[] = {
      {"WizInfo200", {"WizInfo=200", "Select=IdConto FROM Clienti"}, "Versione di wizard non riconosciuta."},
      {"ConWhere",
       {"Select=IdConto FROM Clienti", "Where=IdConto = 'X'"},
       "Non sono supportati i descrittori con condizioni WHERE già impostate (senza wizard)"},
      {"WhereVuota", {"Select=IdConto, RagioneSociale FROM Clienti", "Where=", "OrderBY=RagioneSociale"}, nullptr},
      {"SenzaFrom", {"Select=IdConto"}, "Istruzione SELECT non valida"},
      {"DueTabelle",
       {"Select=IdConto FROM Clienti, Agenti"},
       "Non sono supportati i descrittori con più di una tabella (senza wizard)"},
      {"Relazioni",
       {"WizInfo=100", "WizTabelle=Clienti;Agenti", "WizCampi=Clienti.IdConto",
        "WizRelazioneAgenti=Clienti;0;1;0;1;IdAgente"},
       "Formato relazioni non valido."},
      {"Criteri",
       {"WizInfo=100", "WizTabelle=Clienti", "WizCampi=Clienti.IdConto", "WizCriteriClienti.IdConto=Uguale a"},
       "Formato criteri non valido."},
  };
  for (const Case& c : cases) {
    const QString file = custom + "Dizionario/Clienti_" + c.name + ".ric";
    ASSERT_TRUE(ScriviFileDescrittore(file, c.lines));
    TFZoomWizardDlg w;
    w.ImpostaConnessione(*company);
    presenter->Clear();
    const bool ok = w.LeggiRicerca(file, "Clienti");
    EXPECT_EQ(ok, c.error == nullptr) << c.name;
    if (c.error) {
      EXPECT_EQ(Shown(), QStringList{"Errore in lettura ricerca '" + file + "': " + QString::fromUtf8(c.error)})
          << c.name;
    } else {
      // The plain names of the Select and the OrderBY come back with their table in front: IdConto
      // becomes Clienti.IdConto.
      EXPECT_EQ(w.Wiz.CampiSEL, (QStringList{"Clienti.IdConto", "Clienti.RagioneSociale"}));
      EXPECT_EQ(w.Wiz.OrderBY, QStringList{"Clienti.RagioneSociale"});
      EXPECT_EQ(w.Wiz.InfoCol("Clienti.IdConto"), ";100;-1;0");
      // Nothing in the file gives this name; it comes from the path, as does the unticked private
      // box for a file outside the user's folder.
      EXPECT_EQ(w.edNome->text(), c.name);
      EXPECT_FALSE(w.ckPrivata->isChecked());
    }
  }
  // A file the store does not know.
  TFZoomWizardDlg w;
  w.ImpostaConnessione(*company);
  presenter->Clear();
  const QString missing = custom + "Dizionario/Clienti_Nessuna.ric";
  EXPECT_FALSE(w.LeggiRicerca(missing, "Clienti"));
  EXPECT_EQ(Shown(), QStringList{"Errore in lettura ricerca '" + missing + "': Il file " + missing +
                                 " non è una ricerca valda."});
  // Cancelled from the search dialog: nothing saved, the dialog stays on its definition.
  EXPECT_EQ(ModificaRicerca(nullptr, company.get(), missing, "Clienti"), QString());
}

// The last related table goes with its fields and join; a bracketed
// parameter is an empty value in "Where" and keeps its name; replacing a
// definition asks first.
TEST_P(SearchWizardTest, RemovingTablesParametersAndReplacing) {
  auto w = Wizard(
      "Clienti",
      {"WizInfo=100", "WizTabelle=Clienti;Agenti", "WizCampi=Clienti.IdConto;Clienti.RagioneSociale;Agenti.DsAgente",
       "WizOrderBY=Agenti.DsAgente;Clienti.IdConto", "WizRelazioneAgenti=Clienti;0;0;0;1;IdAgente|IdAgente1",
       "WizCriteriClienti.RagioneSociale=Uguale a|Sì|[Nome]", "WizCriteriAgenti.DsAgente=(Nessuna)|No|", "AutoOpen=1",
       "Select=Clienti.IdConto FROM Clienti", "Campi=1", "Descrizione=Prima"});
  EXPECT_EQ(w->Wiz.Criterio("Agenti.DsAgente")->Visibile, "No");
  // The lines that are not the wizard's own are kept in their order, which is how AutoOpen
  // survives the save below.
  EXPECT_EQ(w->Wiz.FileOrig,
            (QStringList{"AutoOpen=1", "Select=Clienti.IdConto FROM Clienti", "Campi=1", "Descrizione=Prima"}));
  w->Notebook->setCurrentIndex(2);
  w->NotebookPageChanged();
  ASSERT_TRUE(w->XQuery->Active()) << Shown().join('\n').toStdString();
  // INNER because the second number of the relation is 0; customers without an agent are left out.
  EXPECT_EQ(w->XQuery->SQL().value(2), "INNER JOIN Agenti ON ( Agenti.IdAgente = Clienti.IdAgente1 )");
  EXPECT_EQ(w->XQuery->SQL().value(3), "WHERE Clienti.RagioneSociale = ''");
  // Visibile "No" hides the column of Agenti.DsAgente; the field is still selected.
  EXPECT_TRUE(w->KDBGrigliaT->isColumnHidden(2));

  // Saving over the file that was read asks; No leaves it as it was.
  const QString file = custom + "Dizionario/Clienti.ric";
  QStringList before;
  ASSERT_TRUE(LeggiFileDescrittore(file, before));
  presenter->QueueAnswer(mrNo);
  w->btSalva->click();
  EXPECT_EQ(Shown().last(), "Esiste già una ricerca con questo nome. Devo sostituirla ?");
  QStringList after;
  ASSERT_TRUE(LeggiFileDescrittore(file, after));
  EXPECT_EQ(after, before);
  // After No the wizard stays open, so the same one can save again below.
  EXPECT_EQ(w->result(), 0);
  presenter->QueueAnswer(mrYes);
  w->btSalva->click();
  ASSERT_TRUE(LeggiFileDescrittore(file, after));
  EXPECT_EQ(ValoreDescrittore(after, "Where"), "Clienti.RagioneSociale = ''");
  EXPECT_TRUE(after.contains("WizCriteriClienti.RagioneSociale=Uguale a|Sì|[Nome]"));
  EXPECT_TRUE(after.contains("WizCriteriAgenti.DsAgente=(Nessuna)|No|"));
  EXPECT_EQ(ValoreDescrittore(after, "Campo02"), "Descrizione;50;0;0");
  EXPECT_EQ(ValoreDescrittore(after, "AutoOpen"), "1");
  // The old "Campi=1" was among the kept lines; the count must be written anew, once, for the
  // three fields.
  EXPECT_EQ(after.count("Campi=3"), 1);
  EXPECT_EQ(w->_NomeFile, file);

  // Removing the related table: its fields, its ordering and its join go.
  auto again = Wizard("Clienti", after);
  // Row 1 is the last table; the wizard refuses to remove any other.
  again->Tabelle->setCurrentRow(1);
  again->btDelete->click();
  EXPECT_EQ(Items(again->Tabelle), QStringList{"Clienti"});
  EXPECT_EQ(Items(again->CampiSEL), (QStringList{"Clienti.IdConto", "Clienti.RagioneSociale"}));
  again->Notebook->setCurrentIndex(2);
  again->NotebookPageChanged();
  ASSERT_TRUE(again->XQuery->Active()) << Shown().join('\n').toStdString();
  EXPECT_FALSE(again->XQuery->SQL().join(' ').contains("JOIN"));
  // Agenti.DsAgente went first in the ordering and is dropped with its table; the other entry
  // stays.
  EXPECT_EQ(again->Wiz.OrderBY, QStringList{"Clienti.IdConto"});
  EXPECT_EQ(again->XQuery->FieldCount(), 2);
}

// The criterion editor's pages, its completeness and its moving from field to field.
TEST_P(SearchWizardTest, CriterionEditorPagesAndMoving) {
  // Two lists of different length and a range, so that moving along changes both the page and the
  // number of rows in use.
  auto w =
      Wizard("Clienti_crit",
             {"WizInfo=100", "WizTabelle=Clienti", "WizCampi=Clienti.IdConto;Clienti.RagioneSociale;Clienti.Localita",
              "WizCriteriClienti.IdConto=Nella lista|Sì|A;B;C", "WizCriteriClienti.RagioneSociale=Non nella lista|Sì|X",
              "WizCriteriClienti.Localita=Compreso tra|Sì|Bologna;Modena"});
  w->Wiz.AggiornaCriteri();
  // Opened on field 0, the first, so there is no previous field to go to; on the last one the next
  // button is disabled.
  TfXZoomCriteriDlg dlg(w.get(), 0);
  EXPECT_FALSE(dlg.sbCampoP->isEnabled());
  EXPECT_EQ(dlg.Pagine->currentIndex(), 3);
  EXPECT_EQ(dlg.Lista->horizontalHeaderItem(0)->text(), "Lista valori");
  EXPECT_EQ(dlg.Lista->item(2, 0)->text(), "C");
  dlg.sbCampoS->click();
  EXPECT_EQ(dlg.Campo->text(), "Clienti.RagioneSociale");
  EXPECT_EQ(dlg.Lista->item(0, 0)->text(), "X");
  // "B" from the field before must not remain in row 1. A table cell without an item is null,
  // hence the double check.
  EXPECT_TRUE(!dlg.Lista->item(1, 0) || dlg.Lista->item(1, 0)->text().isEmpty());
  dlg.sbCampoS->click();
  EXPECT_EQ(dlg.Pagine->currentIndex(), 2);
  EXPECT_EQ(dlg.Valore1->text(), "Bologna");
  EXPECT_EQ(dlg.Valore2->text(), "Modena");
  EXPECT_FALSE(dlg.sbCampoS->isEnabled());
  // A range needs both ends; with one missing OK refuses, and the dialog stays open for the next
  // steps.
  dlg.Valore2->clear();
  presenter->Clear();
  dlg.btOk->click();
  EXPECT_EQ(Shown(), QStringList{"Impossibile valutare l'espressione: manca un valore!"});
  EXPECT_EQ(dlg.result(), 0);
  dlg.Valore2->setText("Parma");
  // Ticking this box is stored as "No".
  dlg.Visibile->setChecked(true);
  // Moving to another field stores the current one first, as OK would.
  dlg.sbCampoP->click();
  EXPECT_EQ(w->Wiz.Criteri[2].Valori, "Bologna;Parma");
  EXPECT_EQ(w->Wiz.Criteri[2].Visibile, "No");
  EXPECT_EQ(w->Wiz.Criteri[1].Valori, "X");  // stored as shown: one value
  EXPECT_EQ(w->Wiz.Criteri[0].Valori, "A;B;C");
}

// The relation editor: linked fields kept only for the same index and
// table, a partial link, and the wizard's memo of it.
TEST_P(SearchWizardTest, RelationEditorKeepsLinksOnlyForTheSameIndex) {
  auto w = Wizard("Clienti_rel", {"WizInfo=100", "WizTabelle=Agenti;Clienti", "WizCampi=Agenti.IdAgente",
                                  "WizRelazioneClienti=Agenti;0;0;0;1;IdConto|IdConto"});
  {
    TfXZoomRelazioniDlg rel(w.get(), "Clienti");
    ASSERT_GE(rel.Indice->count(), 2);
    EXPECT_EQ(rel.Indice->itemText(0), "IdConto");
    EXPECT_EQ(rel.Indice->itemText(1), "RagioneSociale");
    EXPECT_TRUE(rel.TipoJoin->isChecked());
    EXPECT_EQ(Items(rel.CampiC), QStringList{"IdConto"});
    rel.Indice->setCurrentIndex(1);
    // With another index the key fields change and the old link no longer fits, so it shows as
    // "(Nessuno)".
    rel.IndiceClick();
    EXPECT_EQ(Items(rel.Campi1), QStringList{"RagioneSociale"});
    EXPECT_EQ(Items(rel.CampiC), QStringList{"(Nessuno)"});
    rel.Indice->setCurrentIndex(0);
    rel.IndiceClick();
    // Back on the stored index the link is taken again from the stored relation.
    EXPECT_EQ(Items(rel.CampiC), QStringList{"IdConto"});
    rel.btAnnulla->click();
  }
  // Three key fields, only the first linked: one pair, "Molti a Uno".
  EseguiDialogoWizard() = [&](QDialog* dlg) -> int {
    if (auto* chooser = dynamic_cast<TfXZoomOpenTable*>(dlg)) {
      Select(chooser->Tabelle, "BudgetAgenti");
      chooser->btOk->click();
      return chooser->result();
    }
    auto* rel = dynamic_cast<TfXZoomRelazioniDlg*>(dlg);
    EXPECT_NE(rel, nullptr);
    if (!rel) return int(QDialog::Rejected);
    EXPECT_EQ(Items(rel->Campi1), (QStringList{"IdAgente", "Anno", "Mese"}));
    rel->CollegataCon->setCurrentIndex(rel->CollegataCon->findText("Agenti"));
    rel->CollegataConClick();
    // The key field is chosen first, since Campi2Click links the partner to the row that is
    // current in Campi1.
    rel->Campi1->setCurrentRow(0);
    rel->Campi1Click();
    Select(rel->Campi2, "IdAgente");
    rel->Campi2Click();
    rel->btOk->click();
    return rel->result();
  };
  w->btAdd->click();
  ASSERT_EQ(w->Wiz.MaxRelazioni, 2);
  const TRelazione& r = w->Wiz.vRelazioni[1];
  // With Anno and Mese unlinked an agent can have several budget rows, hence "Molti a Uno". The
  // two pairs left open are not stored.
  EXPECT_EQ(r.TipoRel, 1);
  // Nobody unticked TipoJoin, so the join is inner, shown as "(Stretta)" in the memo.
  EXPECT_EQ(r.TipoJoin, 0);
  ASSERT_EQ(r.MaxRelCampi(), 1);
  EXPECT_EQ(r.RelCampi[0].Campo1, "IdAgente");
  EXPECT_EQ(w->lbRel->toPlainText(), "Tabella: Agenti\nTipo: Molti a Uno (Stretta)\nIdAgente = IdAgente");
  // A double click on the memo reopens the relation of the selected table.
  QString reopened;
  EseguiDialogoWizard() = [&](QDialog* dlg) {
    reopened = static_cast<TfXZoomRelazioniDlg*>(dlg)->Tabella->text();
    return int(QDialog::Rejected);
  };
  // A text edit gets its mouse events through the viewport, not through the widget itself.
  QTest::mouseDClick(w->lbRel->viewport(), Qt::LeftButton);
  EXPECT_EQ(reopened, "BudgetAgenti");
  // The fields are reordered by dragging.
  w->Tabelle->setCurrentRow(0);
  w->sbAddCampoT->click();
  const QStringList before = w->Wiz.CampiSEL;
  ASSERT_GE(before.size(), 3);
  // The target row counts before the move: "before row 3" puts the first field at position 2, once
  // its old place is gone, and the second moves up to 0.
  ASSERT_TRUE(w->CampiSEL->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
  EXPECT_EQ(w->Wiz.CampiSEL.value(2), before.value(0));
  EXPECT_EQ(w->Wiz.CampiSEL.value(0), before.value(1));
  EXPECT_EQ(Items(w->CampiSEL), w->Wiz.CampiSEL);
}

// The table chooser: the message only for a database without any table;
// the server's own tables are never listed.
TEST_P(SearchWizardTest, TableChooserOnADatabaseWithoutUserTables) {
  company->CreaDatabaseLogico("vuota");
  TXDatabase empty;
  tavotest::ConfigureConnection(empty, *db, "vuota");
  empty.Open();
  int shown = 0;
  EseguiDialogoWizard() = [&](QDialog* dlg) {
    ++shown;
    EXPECT_EQ(static_cast<TfXZoomOpenTable*>(dlg)->Tabelle->count(), 0);
    return int(QDialog::Rejected);
  };
  presenter->Clear();
  EXPECT_EQ(ScegliTabella(nullptr, empty), QString());
  EXPECT_EQ(Shown(), QStringList{"Nessuna tabella presente nel database!"});
  EXPECT_EQ(shown, 0);
  // These names are left out of the list but count as tables: no message this time, and the
  // chooser opens empty.
  empty.ExecSQL("CREATE TABLE sysprova (A INTEGER)");
  empty.ExecSQL("CREATE TABLE dtproperties (A INTEGER)");
  presenter->Clear();
  EXPECT_EQ(ScegliTabella(nullptr, empty), QString());
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(shown, 1);
}

TAVO_INSTANTIATE_BACKENDS(SearchWizardTest);

// With the searches kept in the login database the wizard saves a row.
class SearchWizardStoreTest : public SearchWizardTest {
 protected:
  // The base SetUp is not called: company and login have to come from one database set up from a
  // common template. Prepara is therefore called here.
  void SetUp() override {
    SetUpFromTemplate(tavotest::CompanyAndLoginTemplate());
    if (!db) GTEST_SKIP();
    company = tavotest::OpenCompanyDatabase(*db, "GlobalDatabase");
    login = tavotest::ConnectLoginDatabase(*db);
    Prepara();
    // Has to follow Prepara, whose folder helper installs the file store; this one replaces it.
    TXZoomConfig::CreateInstance(true, login.get(), 1);
  }
  void TearDown() override {
    // The store uses the login connection and goes first; the base then calls FreeInstance a
    // second time.
    TXZoomConfig::FreeInstance();
    login.reset();
    SearchWizardTest::TearDown();
  }
  std::unique_ptr<TXDatabase> login;
};

TEST_P(SearchWizardStoreTest, PrivateSearchIsACustomZoomRow) {
  TFZoomWizardDlg w;
  w.ImpostaConnessione(*company);
  ASSERT_TRUE(w.LeggiRicerca(tavotest::DictionaryDir() + "Clienti.ric", "Clienti")) << Shown().join('\n').toStdString();
  w.Wiz.AggiornaCriteri();
  w.Wiz.Criterio("Clienti.RagioneSociale")->Criterio = "Simile a";
  w.Wiz.Criterio("Clienti.RagioneSociale")->Valori = "ros";
  w.ckPrivata->setChecked(true);
  w.rbNomeRicerca->setChecked(true);
  w.edNome->setText("prova");
  w.btSalva->click();
  const QString file = custom + "Dizionario/User.007/Clienti_prova.ric";
  EXPECT_EQ(w._NomeFile, file);
  EXPECT_FALSE(QFile::exists(file));
  const auto rows = SelectRows(*login, "SELECT IdRicerca, NomeZoom, FlPrivato, IdUtente, Ricerca FROM CustomZoom");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(RowValue(rows[0], "NomeZoom").toString(), "prova");
  EXPECT_EQ(RowValue(rows[0], "FlPrivato").toInt(), 1);
  EXPECT_EQ(RowValue(rows[0], "IdUtente").toInt(), 7);
  // The row holds the whole definition as one text, which is split into lines again to read its
  // keys.
  const QStringList lines = RigheDescrittore(RowValue(rows[0], "Ricerca").toString());
  EXPECT_EQ(ValoreDescrittore(lines, "WizInfo"), "100");
  EXPECT_EQ(ValoreDescrittore(lines, "Where"), "Clienti.RagioneSociale LIKE '%ros%'");
  // Read back from the row; saving again asks, No leaves the row.
  TFZoomWizardDlg again;
  again.ImpostaConnessione(*company);
  ASSERT_TRUE(again.LeggiRicerca(file, "Clienti"));
  EXPECT_TRUE(again.ckPrivata->isChecked());
  EXPECT_EQ(again.Wiz.Criterio("Clienti.RagioneSociale")->Valori, "ros");
  again.Wiz.Criterio("Clienti.RagioneSociale")->Valori = "bianchi";
  presenter->QueueAnswer(mrNo);
  again.btSalva->click();
  EXPECT_EQ(Shown().last(), "Esiste già una ricerca con questo nome. Devo sostituirla ?");
  // The quotes tie the match to the "Where" line: the wizard's own line holds ros without them.
  EXPECT_TRUE(
      RowValue(SelectRows(*login, "SELECT Ricerca FROM CustomZoom").front(), "Ricerca").toString().contains("'%ros%'"));
}

// Instantiations do not pass to a derived fixture, so this one needs its own.
TAVO_INSTANTIATE_BACKENDS(SearchWizardStoreTest);

TEST(SearchWizardButton, FollowsTheCustomSearchesSetting) {
  // Ends with true, which leaves the global setting on for the tests that follow.
  for (bool on : {false, true}) {
    AbilitaRicerchePersonalizzate = on;
    TFRicerca d;
    // isVisibleTo asks whether the button would show if the dialog did, so no window has to be
    // opened.
    EXPECT_EQ(d.btModifica->isVisibleTo(&d), on);
    EXPECT_EQ(d.btApri->isVisibleTo(&d), on);
    EXPECT_EQ(d.btModifica->toolTip(), "Modifica/creazione ricerche");
  }
}

}  // namespace
