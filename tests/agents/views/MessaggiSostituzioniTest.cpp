// Messages to agents and customers and agent substitutions: the rules through
// the views opened from their choices, the substitution's customers saved
// with it in one transaction.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMMessaggi.h"
#include "agents/views/XzqvAgentiDMSostituzioniAgenti.h"
#include "agents/views/XzqvAgentiViewMessaggi.h"
#include "agents/views/XzqvAgentiViewPMessaggiSostituzioni.h"
#include "agents/views/XzqvAgentiViewSostituzioniAgenti.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/data/XQuery.h"
#include "framework/search/KRicercaDLG.h"
#include "framework/search/KRicercaLancio.h"
#include "support/TestLoginDatabase.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace agentiviews;

// These rules are plain functions, so the test needs no database and runs once, outside the
// fixture below. Kind 0 opens neither recipient field, 1 the agent's and 2 the customer's. The
// period checks are made against 15 March to 15 April, with both end days counted as part of the
// period.
TEST(MessaggiRules, RecipientFieldsByKind) {
  EXPECT_FALSE(AbilitaDestinatario(0).Agente || AbilitaDestinatario(0).Cliente);
  EXPECT_TRUE(AbilitaDestinatario(1).Agente && !AbilitaDestinatario(1).Cliente);
  EXPECT_TRUE(!AbilitaDestinatario(2).Agente && AbilitaDestinatario(2).Cliente);
  const QDate d(2026, 3, 15), e(2026, 4, 15);
  // Starts before the reference period and ends inside it: 15 to 31 March are shared.
  EXPECT_TRUE(PeriodiSovrapposti(QDate(2026, 3, 1), QDate(2026, 3, 31), d, e));
  EXPECT_TRUE(PeriodiSovrapposti(QDate(2026, 4, 1), QDate(2026, 4, 30), d, e));
  EXPECT_TRUE(PeriodiSovrapposti(QDate(2026, 4, 15), QDate(2026, 4, 30), d, e));  // one shared day
  // 16 April is the day after the reference period ends, so moving the start by one day from the
  // case above turns the answer to false.
  EXPECT_FALSE(PeriodiSovrapposti(QDate(2026, 4, 16), QDate(2026, 4, 30), d, e));
  // Neither end of this period falls inside 15 March to 15 April, so a rule that tested just its
  // two end dates would miss the overlap.
  EXPECT_TRUE(PeriodiSovrapposti(QDate(2026, 3, 1), QDate(2026, 5, 1), d, e));  // around it
}

// Adds to the agents' view fixture what these tests share: the enabled menu choices, a fixed date
// and user name, and a second connection to the login database. TearDown puts the global search
// and print hooks back, because the tests replace them with lambdas that refer to their own local
// variables.
class MessaggiSostituzioniTest : public AgentiViewsFixture {
 protected:
  // The template holds the company tables and the login tables together, since the sender search
  // and the reports read the login side as well.
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    // The base SetUp can leave db null, and the login connection below dereferences it.
    if (!db) return;
    // The codes are written here without the underscore that Scegli receives. A test that opens
    // other choices appends their codes itself, as PrintsToPdf does.
    UtenteCorrente().ScelteABL << "XZQV7"
                               << "XZQV12";
    // A new message takes its date and sender from these two values. Fixing them lets
    // MessagesByRecipientKind compare with 4 May 2026 whatever the day of the run.
    UtenteCorrente().Data = QDateTime(QDate(2026, 5, 4), QTime(0, 0));
    UtenteCorrente().Nome = "Ufficio commerciale";
    // The report forms look their files and printers up in the login database.
    if (company) login = tavotest::ConnectLoginDatabase(*db);
  }
  void TearDown() override {
    // Back to running the real dialog. The hook is global, and the lambda left by the sender test
    // refers to variables that no longer exist once that test has returned.
    EseguiDialogoRicerca() = [](TFRicerca* d) { return d->exec(); };
    // Released before the base TearDown, because the connection was opened from *db.
    login.reset();
    SetStampaSuDialogo(nullptr);
    AgentiViewsFixture::TearDown();
  }
  // Stays open for the whole test, so the sender test can change its dictionary path and break its
  // tables while the view is using it.
  std::unique_ptr<TXDatabase> login;
  // Runs one step and returns the message of the XException it throws, or an empty string if it
  // throws none. Comparing with "" therefore means that the step must succeed. An exception of an
  // unrelated type is not caught here and fails the test.
  static QString Errore(const std::function<void()>& step) {
    try {
      step();
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  }
};

// Follows the recipient kind through one view: first how the fields open and close as the current
// record changes, then one new message for each kind, with the refusals at the field and at the
// post.
TEST_P(MessaggiSostituzioniTest, MessagesByRecipientKind) {
  Scegli("_XZQV7");
  // The cast gives null if the choice opened no view or a different one. The assertion then prints
  // the messages shown, which usually tell why.
  auto* v = dynamic_cast<TFXzqvAgentiViewMessaggi*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  TXTable* t = v->DM->tMessaggi();
  // The DEMO messages: to every device and to A1.
  ASSERT_TRUE(t->Locate("KFVMessaggio", 902));
  EXPECT_EQ(v->edIdAgente->text(), "A1");
  EXPECT_TRUE(v->edIdAgente->isEnabled());
  // Moving from 902 to 901 is enough to close the agent field: its state follows the current
  // record and needs no edit.
  ASSERT_TRUE(t->Locate("KFVMessaggio", 901));
  EXPECT_EQ(v->edOggetto->text(), "Nuovo listino");
  EXPECT_FALSE(v->edIdAgente->isEnabled());
  EXPECT_FALSE(v->DM->ImpostaMittente("Rossi"));  // only while editing
  // Inserting through the navigator, as a user does, fills date and sender from the current user
  // set in SetUp.
  v->Navigatore->BtnClick(nbInsert);
  EXPECT_EQ(t->FieldByName("Data")->AsDateTime().date(), QDate(2026, 5, 4));
  EXPECT_EQ(t->FieldByName("Mittente")->AsString(), "Ufficio commerciale");
  // To every device: no agent, no customer.
  QTest::keyClicks(v->edOggetto, "Listino nuovo");
  EXPECT_FALSE(v->edIdAgente->isEnabled());
  // The kind was not touched after the insert, so this also shows that a new message starts as one
  // to every device and needs no recipient.
  EXPECT_EQ(Errore([&] { t->Post(); }), "");
  // The test never sets the key. It is read back from the posted record and used to find the row
  // in the table.
  const int k0 = t->FieldByName("KFVMessaggio")->AsInteger();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVMessaggi WHERE KFVMessaggio = :K AND Oggetto = 'Listino nuovo'", {{"K", k0}}), 1);

  // About a customer, then switched to an agent: customer and destination emptied.
  v->Navigatore->BtnClick(nbInsert);
  t->FieldByName("FlTipoDestinatario")->SetAsInteger(2);
  EXPECT_TRUE(v->edIdConto->isEnabled());
  t->FieldByName("IdConto")->SetAsString("C0001");
  t->FieldByName("IdDestinazione")->SetAsInteger(1);
  // The change of kind empties the two customer fields at once, before any post, so a message
  // cannot be saved with the recipient of its former kind.
  t->FieldByName("FlTipoDestinatario")->SetAsInteger(1);
  EXPECT_TRUE(t->FieldByName("IdConto")->AsString().isEmpty());
  EXPECT_EQ(t->FieldByName("IdDestinazione")->AsInteger(), 0);
  EXPECT_TRUE(v->edIdAgente->isEnabled());
  EXPECT_FALSE(v->edIdConto->isEnabled());
  // An agent message without its agent: refused at the field and at the post.
  EXPECT_EQ(Errore([&] { t->FieldByName("IdAgente")->SetAsString(""); }), "E' necessario indicare l'agente");
  // The field check runs when a value is assigned, so an agent never entered would escape it. The
  // post checks the record as a whole and catches that case.
  EXPECT_EQ(Errore([&] { t->Post(); }), "E' necessario specificare almeno l'agente o il cliente");
  // A refused value leaves the record in insert state, so the valid agent can be assigned right
  // after it.
  EXPECT_EQ(Errore([&] { t->FieldByName("IdAgente")->SetAsString("A9"); }),
            "L'agente non esiste sull'anagrafica di Tavo Agenti Mobile");
  t->FieldByName("IdAgente")->SetAsString("A1");
  // The same call returned false while browsing; here the record is being inserted, so it is
  // accepted and replaces the default sender.
  EXPECT_TRUE(v->DM->ImpostaMittente("Bianchi Luca"));
  EXPECT_EQ(Errore([&] { t->Post(); }), "");
  // 902 is the sample message to A1. Leaving it out makes the query find the message posted just
  // now.
  EXPECT_EQ(V("SELECT Mittente FROM FVMessaggi WHERE IdAgente = 'A1' AND KFVMessaggio <> 902").toString(),
            "Bianchi Luca");

  // About a customer: its destination must have mobile data.
  v->Navigatore->BtnClick(nbInsert);
  t->FieldByName("FlTipoDestinatario")->SetAsInteger(2);
  // C0003 has no mobile data in the template, so the field refuses it. The substitutions test adds
  // an FVClienti row for the same customer before using it.
  EXPECT_EQ(Errore([&] { t->FieldByName("IdConto")->SetAsString("C0003"); }),
            "Il cliente non esiste sull'anagrafica di Tavo Agenti Mobile");
  t->FieldByName("IdConto")->SetAsString("C0001");
  // The destination is checked against the customer already chosen, which is why C0001 is assigned
  // first.
  EXPECT_EQ(Errore([&] { t->FieldByName("IdDestinazione")->SetAsInteger(5); }), viewsmsg::kDestinazioneNonEsistente);
  t->FieldByName("IdDestinazione")->SetAsInteger(1);
  EXPECT_EQ(Errore([&] { t->Post(); }), "");
  // The description is looked up from customer C0001 and destination 1; the test wrote just the
  // two codes.
  EXPECT_EQ(v->_dsDestinazione->text(), "Bar Centrale - magazzino");
  // Deleted through the navigator.
  v->Navigatore->ConfirmDelete = false;
  // The delete acts on the current record, still the customer message posted above. With the
  // confirmation off, no question waits for an answer.
  v->Navigatore->BtnClick(nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVMessaggi WHERE IdConto = 'C0001'"), 0);
  // The refusals above reached Errore as exceptions, and none of them was also shown as a message.
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// The user search runs on the login connection but needs the company's dictionary, so the path is
// switched for the length of the search. The test watches the path during and after searches that
// end in a choice, in no choice, in a query error and in an exception from the dialog.
TEST_P(MessaggiSostituzioniTest, SenderChosenAmongTheLoginUsers) {
  InstallaRicerche();
  for (const auto& [id, nome] : {std::pair{1, "Bianchi Luca"}, std::pair{2, "Verdi Anna"}})
    tavotest::InsertRow(*login, "Utenti",
                        {{"IdUtente", id},
                         {"DsUtente", nome},
                         {"PWDUtente", ""},
                         {"FlAdmin", 0},
                         {"NTUserName", ""},
                         {"FlNoPasswordPolicy", 0}});
  // The login connection's own dictionary has no users' search.
  QTemporaryDir proprio;
  login->SetPathDizionario(proprio.path());
  // Read back from the connection instead of taken from the directory, so the later comparisons
  // hold even if the setter stores the path in another form.
  const QString percorso = login->PathDizionario();
  Scegli("_XZQV7");
  auto* v = dynamic_cast<TFXzqvAgentiViewMessaggi*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  TXTable* t = v->DM->tMessaggi();
  QStringList offerti, percorsi;
  QString scelta;
  // Stands in for the user at the search dialog. It notes the dictionary path in force at that
  // moment, which cannot be seen afterwards, then collects the names offered and picks the one
  // held in scelta.
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    percorsi << login->PathDizionario();
    // The names are those of the latest search, while percorsi keeps growing, so its length also
    // counts the searches made.
    offerti.clear();
    // If the query did not open there are no rows to read, and the search ends as if cancelled.
    if (!d->qFind->Active()) return int(QDialog::Rejected);
    for (d->qFind->First(); !d->qFind->Eof(); d->qFind->Next())
      offerti << d->qFind->FieldByName("DsUtente")->AsString();
    // Locate also moves the query to the chosen user, so the accepted dialog is left on the row
    // whose name the view takes.
    return int(d->qFind->Locate("DsUtente", scelta, {}) ? QDialog::Accepted : QDialog::Rejected);
  };
  const auto cerca = [&](const QString& s) {
    scelta = s;
    // Focus goes to the sender field first, because F9 searches for the field that has it.
    v->edMittente->setFocus();
    QTest::keyClick(v->edMittente, Qt::Key_F9);
  };
  // Browsing: nothing happens.
  t->Locate("KFVMessaggio", 902);
  cerca("Verdi Anna");
  // The hook was never called: while browsing, F9 does not even open the dialog, and the record
  // stays out of edit state.
  EXPECT_TRUE(percorsi.isEmpty());
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->FieldByName("Mittente")->AsString(), "Ufficio commerciale");
  // Editing: the chosen user's name, searched with the company's dictionary.
  v->Navigatore->BtnClick(nbEdit);
  cerca("Verdi Anna");
  // One entry means one search, and its value is the company's path, not the empty directory set
  // on the login connection.
  EXPECT_EQ(percorsi, QStringList{company->PathDizionario()});
  EXPECT_EQ(offerti, (QStringList{"Bianchi Luca", "Verdi Anna"}));
  EXPECT_EQ(t->FieldByName("Mittente")->AsString(), "Verdi Anna");
  // The path is back to the login connection's own as soon as the search ends.
  EXPECT_EQ(login->PathDizionario(), percorso);
  // No choice: the sender stays.
  cerca("Nessuno");
  EXPECT_EQ(t->FieldByName("Mittente")->AsString(), "Verdi Anna");
  EXPECT_EQ(login->PathDizionario(), percorso);
  // A failing search shows its error, and the path comes back all the same.
  login->ExecSQL("ALTER TABLE Utenti RENAME TO UtentiX");
  messages.presenter->Clear();
  cerca("Bianchi Luca");
  login->ExecSQL("ALTER TABLE UtentiX RENAME TO Utenti");
  ASSERT_EQ(Shown().size(), 1) << Shown().join("|").toStdString();
  EXPECT_TRUE(Shown().front().startsWith("Impossibile aprire la selezione")) << Shown().front().toStdString();
  EXPECT_EQ(t->FieldByName("Mittente")->AsString(), "Verdi Anna");
  EXPECT_EQ(login->PathDizionario(), percorso);
  // The second way to fail: the dialog itself throws, when the path has already been switched. The
  // return type is written out because a body that just throws would be deduced as void and would
  // not fit a hook returning int.
  EseguiDialogoRicerca() = [](TFRicerca*) -> int { throw XException("Ricerca interrotta"); };
  messages.presenter->Clear();
  cerca("Bianchi Luca");
  EXPECT_EQ(Shown(), QStringList{"Ricerca interrotta"});
  EXPECT_EQ(login->PathDizionario(), percorso);
  messages.presenter->Clear();
  // The record has stayed in edit state through both failures, so the name chosen before them is
  // the one saved.
  v->Navigatore->BtnClick(nbPost);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(V("SELECT Mittente FROM FVMessaggi WHERE KFVMessaggio = 902").toString(), "Verdi Anna");
}

// Goes through the life of a substitution: the customer list built from the replaced agent, the
// ticks saved as rows, the refusal of an overlapping period, the switch to all customers, and a
// failed save that must undo everything.
TEST_P(MessaggiSostituzioniTest, SubstitutionsWithTheirChosenCustomers) {
  // Three more customers for A2. C0099 gets no FVClienti row, so it belongs to the agent but has
  // no mobile data and must stay out of the list.
  for (const char* c : {"C0003", "C0004", "C0099"}) {
    company->ExecSQL("UPDATE Clienti SET IdAgente1 = 'A2' WHERE IdConto = :C", {{"C", c}});
    if (QString(c) != "C0099")
      company->ExecSQL("INSERT INTO FVClienti ( IdConto, IdDestinazione, FlUtilizzo ) VALUES ( :C, 0, 0 )", {{"C", c}});
  }
  // NOT EXISTS lets this run whether or not the template already has the destination, without
  // creating it twice. The next statement does the same for its mobile data.
  company->ExecSQL(
      "INSERT INTO Destinazioni ( IdContoTp, IdConto, IdDestinazione, RagioneSociale ) "
      "SELECT 'CL', 'C0002', 1, 'Cantiere Modena nord' WHERE NOT EXISTS ( SELECT 1 FROM Destinazioni "
      "WHERE IdContoTp = 'CL' AND IdConto = 'C0002' AND IdDestinazione = 1 )");
  company->ExecSQL(
      "INSERT INTO FVClienti ( IdConto, IdDestinazione, FlUtilizzo ) SELECT 'C0002', 1, 0 WHERE NOT "
      "EXISTS ( SELECT 1 FROM FVClienti WHERE IdConto = 'C0002' AND IdDestinazione = 1 )");
  Scegli("_XZQV12");
  auto* v = dynamic_cast<TFXzqvAgentiViewSostituzioniAgenti*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  TXTable* t = v->DM->tSostituzioni();
  // Turns the list on screen into comparable text: customer, slash, destination, and a plus if
  // ticked. "C0002/2+" is destination 2 of C0002, ticked. It reads the widget and not the
  // database.
  const auto elenco = [&] {
    QStringList out;
    for (int i = 0; i < v->lvDettaglio->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = v->lvDettaglio->topLevelItem(i);
      out << it->text(0) + "/" + it->text(2) + (it->checkState(0) == Qt::Checked ? "+" : "");
    }
    return out;
  };
  // The DEMO substitution: A2 by A3 for C0002 and its destination 2.
  t->Locate("KSostituzione", 901);
  // Five rows: C0002 itself with destinations 1 and 2, then the two customers added above. Ticks
  // mark the rows saved with the substitution.
  EXPECT_EQ(elenco(), (QStringList{"C0002/0+", "C0002/1", "C0002/2+", "C0003/0", "C0004/0"}));
  // While browsing, the ticks can be seen but not changed.
  EXPECT_FALSE(v->lvDettaglio->isEnabled());

  // A new one: every customer of A2 unticked, the warehouse customer never.
  v->Navigatore->BtnClick(nbInsert);
  t->FieldByName("DataInizio")->SetAsDateTime(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
  t->FieldByName("DataFine")->SetAsDateTime(QDateTime(QDate(2026, 6, 30), QTime(0, 0)));
  t->FieldByName("IdAgenteDa")->SetAsString("A2");
  // The replaced agent is already set, so the field can compare the two and refuse the value
  // before any post.
  EXPECT_EQ(Errore([&] { t->FieldByName("IdAgenteA")->SetAsString("A2"); }),
            "L'agente da sostituire ed in sostituzione devono essere diversi");
  t->FieldByName("IdAgenteA")->SetAsString("A3");
  EXPECT_EQ(elenco(), (QStringList{"C0002/0", "C0002/1", "C0002/2", "C0003/0", "C0004/0"}));
  EXPECT_TRUE(v->lvDettaglio->isEnabled());
  // All five are ticked, then rows 2 and 3 are cleared, that is C0002/2 and C0003/0. That leaves
  // the three rows counted after the post.
  v->mnuSelezionaTutto->trigger();
  v->lvDettaglio->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  v->lvDettaglio->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
  v->Navigatore->BtnClick(nbPost);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  const int k = t->FieldByName("KSostituzione")->AsInteger();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSostD WHERE KSostituzione = :K", {{"K", k}}), 3);
  // Moving to another record and back makes the view rebuild the list from the saved rows, so the
  // check does not merely see the ticks left on screen.
  t->Locate("KSostituzione", 901);
  t->Locate("KSostituzione", k);
  EXPECT_EQ(elenco(), (QStringList{"C0002/0+", "C0002/1+", "C0002/2", "C0003/0", "C0004/0+"}));

  // An overlapping period for the same two agents is refused; another pair is saved.
  v->Navigatore->BtnClick(nbInsert);
  // The substitution saved above ends on 30 June and this one starts the same day. One shared day
  // is enough for the refusal.
  t->FieldByName("DataInizio")->SetAsDateTime(QDateTime(QDate(2026, 6, 30), QTime(0, 0)));
  t->FieldByName("DataFine")->SetAsDateTime(QDateTime(QDate(2026, 7, 10), QTime(0, 0)));
  t->FieldByName("IdAgenteDa")->SetAsString("A2");
  t->FieldByName("IdAgenteA")->SetAsString("A3");
  messages.presenter->Clear();
  // The navigator may end a refused post with EAbort after the message has been shown, so that
  // exception is accepted. Any other would fail the test.
  try {
    v->Navigatore->BtnClick(nbPost);
  } catch (const EAbort&) {
  }
  EXPECT_EQ(Shown(), QStringList{"Periodo non valido"});
  // The refused record keeps its values and its insert state, so changing the second agent is all
  // it takes to save it.
  EXPECT_EQ(t->State(), dsInsert);
  t->FieldByName("IdAgenteA")->SetAsString("A1");
  messages.presenter->Clear();
  v->Navigatore->BtnClick(nbPost);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSost WHERE IdAgenteA = 'A1'"), 1);

  // "Tutti i clienti": the list off and no customer rows.
  t->Locate("KSostituzione", k);
  v->Navigatore->BtnClick(nbEdit);
  // Choosing all customers makes the single ticks meaningless: the list closes even though the
  // record is being edited, and the post removes the three rows saved before.
  v->cbFlTuttiClienti->click();
  EXPECT_FALSE(v->lvDettaglio->isEnabled());
  v->Navigatore->BtnClick(nbPost);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSostD WHERE KSostituzione = :K", {{"K", k}}), 0);
  EXPECT_EQ(V("SELECT FlTuttiClienti FROM FVAgentiSost WHERE KSostituzione = :K", {{"K", k}}).toInt(), 1);

  // A failing customer write leaves head and rows as they were.
  t->Locate("KSostituzione", 901);
  v->Navigatore->BtnClick(nbEdit);
  t->FieldByName("DataFine")->SetAsDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
  v->mnuSelezionaTutto->trigger();
  // Read from the table while the new end date is just in the edited record, so this is still the
  // stored value.
  const QString fine = V("SELECT DataFine FROM FVAgentiSost WHERE KSostituzione = 901").toString();
  // With the detail table renamed, writing the customers fails during the post. The stored end
  // date must then survive too, which holds because head and rows share one transaction.
  company->ExecSQL("ALTER TABLE FVAgentiSostD RENAME TO FVAgentiSostDX");
  messages.presenter->Clear();
  EXPECT_FALSE(Errore([&] { v->Navigatore->BtnClick(nbPost); }).isEmpty());
  company->ExecSQL("ALTER TABLE FVAgentiSostDX RENAME TO FVAgentiSostD");
  EXPECT_EQ(V("SELECT DataFine FROM FVAgentiSost WHERE KSostituzione = 901").toString(), fine);
  // Two rows, those of C0002/0 and C0002/2, although all five were ticked when the save failed.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSostD WHERE KSostituzione = 901"), 2);
}

// Runs the two reports from their parameter views into PDF files and reads the text back, first
// without limits and then with a range that must leave something out.
TEST_P(MessaggiSostituzioniTest, PrintsToPdf) {
  UtenteCorrente().ScelteABL << "XZQVAGENTI0111D"
                             << "XZQVAGENTI0112D";
  // Two messages that differ in kind and month: one to agent A1 in May, one about customer C0001
  // in June. The May range further down has to keep the first and drop the second.
  company->ExecSQL(
      "INSERT INTO FVMessaggi ( KFVMessaggio, Data, FlTipoDestinatario, IdAgente, IdConto, IdDestinazione, "
      "Messaggio, Oggetto, Mittente ) VALUES ( 1, '2026-05-04 00:00:00.000', 1, 'A1', '', 0, "
      "'Visitare prima la filiale', 'Promemoria', 'Ufficio' )");
  company->ExecSQL(
      "INSERT INTO FVMessaggi ( KFVMessaggio, Data, FlTipoDestinatario, IdAgente, IdConto, IdDestinazione, "
      "Messaggio, Oggetto, Mittente ) VALUES ( 2, '2026-06-10 00:00:00.000', 2, '', 'C0001', 1, "
      "'Nuovo orario di consegna', 'Orari', 'Ufficio' )");
  QTemporaryDir dir;
  QString pdf;
  // Takes the place of the print dialog and sends the report to the file named in pdf. The name is
  // captured by reference, so each print must set it before pressing the button.
  SetStampaSuDialogo([&](TXStampaSu& s, bool) {
    s.Report->DeviceType = "PDF";
    s.Report->TextFileName = pdf;
    s.Report->Print();
  });
  Scegli("_XZQVAGENTI0111D_S");
  auto* m = dynamic_cast<TFXzqvAgentiViewPMessaggi*>(Attiva());
  ASSERT_TRUE(m) << Shown().join("|").toStdString();
  EXPECT_EQ(m->windowTitle(), "Stampa messaggi");
  // Sets the date range, prints to the given file and returns its text. An invalid date leaves
  // that parameter untouched, so {} means no limit on the first call; dates set by one call stay
  // for the next.
  const auto messaggi = [&](const QString& nome, QDate da, QDate a) {
    pdf = dir.filePath(nome);
    TXMemTable& t = m->tParam;
    // The parameters are a table in memory, and after an earlier call the record may still be in
    // edit state. Edit is called just when it is not.
    if (t.State() != dsEdit && t.State() != dsInsert) t.Edit();
    if (da.isValid()) t.FieldByName("DataDa")->SetAsDateTime(QDateTime(da, QTime(0, 0)));
    if (a.isValid()) t.FieldByName("DataA")->SetAsDateTime(QDateTime(a, QTime(0, 0)));
    m->btEsegui->click();
    return tavotest::PdfText(pdf);
  };
  const QString tutti = messaggi("tutti.pdf", {}, {});
  // "Rossi Mario" and "Bar Centrale - magazzino" are in neither inserted row, which hold codes
  // alone: the report has to look the names up.
  for (const char* s : {"Messaggi", "Visitare prima la filiale", "Rossi Mario", "Nuovo orario di consegna",
                        "Bar Centrale - magazzino", "Promemoria"})
    EXPECT_TRUE(tutti.contains(QString::fromUtf8(s))) << s;
  const QString maggio = messaggi("maggio.pdf", {2026, 5, 1}, {2026, 5, 31});
  EXPECT_TRUE(maggio.contains("Visitare prima la filiale"));
  EXPECT_FALSE(maggio.contains("Nuovo orario di consegna"));
  // Closes the messages view before the next choice is opened; m is not used after this.
  CloseAll();

  Scegli("_XZQVAGENTI0112D_S");
  auto* s = dynamic_cast<TFXzqvAgentiViewPSostituzioneAgenti*>(Attiva());
  ASSERT_TRUE(s) << Shown().join("|").toStdString();
  EXPECT_EQ(s->windowTitle(), "Stampa sostituzioni");
  pdf = dir.filePath("sostituzioni.pdf");
  s->btEsegui->click();
  const QString sost = tavotest::PdfText(pdf);
  for (const char* t : {"Sostituzioni", "Bianchi Luca", "Verdi Anna", "Sostituito da:", "Edilcasa di Marchetti Luca",
                        "Edilcasa - magazzino Carpi"})
    EXPECT_TRUE(sost.contains(QString::fromUtf8(t))) << t;
  // The range bounds the replaced agent.
  pdf = dir.filePath("a1.pdf");
  // With both ends on A1 the range holds a single agent. Substitution 901 replaces A2, so it falls
  // outside and its names must not be printed.
  s->tParam.FieldByName("IdAgenteDa")->SetAsString("A1");
  s->tParam.FieldByName("IdAgenteA")->SetAsString("A1");
  s->btEsegui->click();
  EXPECT_FALSE(tavotest::PdfText(pdf).contains("Verdi Anna"));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

namespace {

// A customisation that refuses to write the chosen customers.
class RifiutaClienti : public TDMXzqvAgentiSostituzioniAgenti {
 public:
  using TDMXzqvAgentiSostituzioniAgenti::TDMXzqvAgentiSostituzioniAgenti;
  void RegistraClientiSostituzione(const QVector<TClienteSostituzione>&) override {
    throw XException("Clienti della sostituzione rifiutati");
  }
};

}  // namespace

// A subclass registered for the module takes its place in the view: its
// refusal leaves head and chosen customers as they were; the plain module
// saves both, and a deletion takes both.
TEST_P(MessaggiSostituzioniTest, ARegisteredModuleReplacesTheCustomersSlots) {
  // The registration is global and a failed ASSERT returns early. The destructor removes it on
  // each way out, so later tests get the plain module again.
  struct Ripristina {
    ~Ripristina() { AzzeraClassiDMSostituzioniAgenti(); }
  } ripristina;
  // The cast gives the lambda the base module as its return type, the type in which the view holds
  // it.
  RegistraClasseDMSostituzioniAgenti({"TDMXzqvAgentiSostituzioniAgenti", [](QObject* o, TXDatabase* d) {
                                        return static_cast<TDMXzqvAgentiSostituzioniAgenti*>(new RifiutaClienti(o, d));
                                      }});
  Scegli("_XZQV12");
  auto* v = dynamic_cast<TFXzqvAgentiViewSostituzioniAgenti*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  // Without this check the test could run on the plain module and the refusal would never be
  // tried.
  ASSERT_TRUE(dynamic_cast<RifiutaClienti*>(v->DM));
  TXTable* t = v->DM->tSostituzioni();
  ASSERT_TRUE(t->Locate("KSostituzione", 901));
  const QString fine = V("SELECT DataFine FROM FVAgentiSost WHERE KSostituzione = 901").toString();
  const long long righe = N("SELECT COUNT(*) FROM FVAgentiSostD WHERE KSostituzione = 901");
  // At least one row must exist, or the later comparison could hold as zero against zero.
  ASSERT_GT(righe, 0);
  v->Navigatore->BtnClick(nbEdit);
  t->FieldByName("DataFine")->SetAsDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
  v->mnuSelezionaTutto->trigger();
  // The module's own message comes out of the navigator unchanged, which tells this refusal from
  // any other failure of the post.
  EXPECT_EQ(Errore([&] { v->Navigatore->BtnClick(nbPost); }), "Clienti della sostituzione rifiutati");
  EXPECT_EQ(V("SELECT DataFine FROM FVAgentiSost WHERE KSostituzione = 901").toString(), fine);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSostD WHERE KSostituzione = 901"), righe);
  v->Chiudi();
  // Objects released with deleteLater go away when the event loop handles the request. Sending
  // those events here removes them before the next view is opened.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The plain module: a new substitution with two customers, then deleted.
  AzzeraClassiDMSostituzioniAgenti();
  Scegli("_XZQV12");
  v = dynamic_cast<TFXzqvAgentiViewSostituzioniAgenti*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  EXPECT_FALSE(dynamic_cast<RifiutaClienti*>(v->DM));
  t = v->DM->tSostituzioni();
  v->Navigatore->BtnClick(nbInsert);
  // 901 has the same two agents, so the new period must not overlap it. January 2027 starts the
  // day after even the end date refused above, 31 December 2026.
  t->FieldByName("DataInizio")->SetAsDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
  t->FieldByName("DataFine")->SetAsDateTime(QDateTime(QDate(2027, 1, 31), QTime(0, 0)));
  t->FieldByName("IdAgenteDa")->SetAsString("A2");
  t->FieldByName("IdAgenteA")->SetAsString("A3");
  ASSERT_GE(v->lvDettaglio->topLevelItemCount(), 2);
  v->lvDettaglio->topLevelItem(0)->setCheckState(0, Qt::Checked);
  v->lvDettaglio->topLevelItem(1)->setCheckState(0, Qt::Checked);
  messages.presenter->Clear();
  v->Navigatore->BtnClick(nbPost);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  const int k = t->FieldByName("KSostituzione")->AsInteger();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSost WHERE KSostituzione = :K", {{"K", k}}), 1);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSostD WHERE KSostituzione = :K", {{"K", k}}), 2);
  ASSERT_TRUE(t->Locate("KSostituzione", k));
  // Called on the module directly, without the navigator and its confirmation. It deletes the
  // current record, hence the Locate just before.
  v->DM->Elimina();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSost WHERE KSostituzione = :K", {{"K", k}}), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiSostD WHERE KSostituzione = :K", {{"K", k}}), 0);
}

// TEST_P bodies run once for each backend listed by this macro, and would not run at all without
// an instantiation.
TAVO_INSTANTIATE_BACKENDS(MessaggiSostituzioniTest);
