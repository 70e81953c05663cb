// The agents' visit rounds: the renumbering of the reorder dialog, the dialog
// driven as a user would, the rounds' and stops' rules through the view, the
// customer import, fnFV_TavoClienti on both backends and the print to PDF.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "framework/data/XQuery.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/search/KRicercaDLG.h"
#include "agents/views/XzqvAgentiDMGiriVisitaAgenti.h"
#include "agents/views/XzqvAgentiViewGiriVisitaAgenti.h"
#include "agents/views/XzqvAgentiViewPGiriVisitaAgenti.h"
#include "agents/views/dlgOrdinamento.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "support/TestLoginDatabase.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace agentiviews;

// A row keeps its number when it fits the new order; otherwise it gets one halfway between its
// neighbours or, without room, the next free one. With 3, 1, 2, 4 nothing fits below 1, so 3
// stays; 4 still belongs to another row, so the others become 5, 6 and 7. With 400, 100, 200, 300
// the first becomes 50 and the rest stay.
TEST(RinumeraOrdine, NumbersNeverCollideWhileRowsAreWritten) {
  struct Case {
    const char* name;
    std::vector<int> order;  // the old numbers in the new order
    QList<int> deleted;
    std::vector<int> expected;
    int max;
  } cases[] = {
      {"moved first", {3, 1, 2, 4}, {}, {3, 5, 6, 7}, 7},
      {"a deleted row's number is skipped", {3, 1, 2, 4}, {5}, {3, 6, 7, 8}, 8},
      {"already in order", {1, 2, 3, 4}, {}, {1, 2, 3, 4}, 4},
      {"last to first: between 0 and the next", {400, 100, 200, 300}, {}, {50, 100, 200, 300}, 300},
      {"a gap is used", {100, 300, 200}, {}, {100, 150, 200}, 200},
      {"no rows", {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<TNumeroOrdine> righe;
    // Old and new number start out equal, so a row the function leaves alone counts as unchanged.
    for (int v : c.order) righe.push_back({v, v});
    // The result is the highest number given out, or 0 when there are no rows.
    EXPECT_EQ(RinumeraOrdine(righe, c.deleted), c.max) << c.name;
    std::vector<int> got;
    for (const TNumeroOrdine& r : righe) got.push_back(r.Nuovo);
    EXPECT_EQ(got, c.expected) << c.name;
    // Written one by one, no new number meets another row's old one.
    for (size_t i = 0; i < righe.size(); ++i) {
      // Numbering simply 1, 2, 3 would fail here: the row moved to the front would take 1 while
      // another row still has it. A row's own old number is left out, since keeping it is allowed.
      for (size_t j = 0; j < righe.size(); ++j) {
        if (i != j) {
          EXPECT_NE(righe[i].Nuovo, righe[j].Vecchio) << c.name;
        }
      }
    }
  }
}

namespace {

// Field names split by semicolons, in the order of the dialog's columns: column 0 is the customer
// and column 2 the destination.
const char* const kColonne = "IdConto;_DsCliente;IdDestinazione;_dsDestinazione;_DsTipoVisita";

// Reads the sequence numbers from the database and not from the view's table, so it shows what has
// really been written at that moment.
QList<int> Sequenze(TXDatabase& db, int giro) {
  QList<int> out;
  QSqlQuery q =
      db.ExecSQL("SELECT NumSequenza FROM FVGiriVisiteD WHERE KGiroVisita = :K ORDER BY NumSequenza", {{"K", giro}});
  while (q.next()) out << q.value(0).toInt();
  return out;
}

// The stops of a round in sequence order, each as customer/destination/visit type. C0001/0/1 is
// customer C0001, destination 0, visit type 1; a null number reads as 0.
QStringList Ordine(TXDatabase& db, int giro) {
  QStringList out;
  QSqlQuery q = db.ExecSQL(
      "SELECT IdConto, IdDestinazione, FlTipoVisita FROM FVGiriVisiteD WHERE KGiroVisita = :K ORDER BY NumSequenza",
      {{"K", giro}});
  while (q.next())
    out << QString("%1/%2/%3").arg(q.value(0).toString()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
  return out;
}

}  // namespace

// Drives the rounds view on the demo data, mostly on round 901 of agent A1. Its four stops all
// belong to C0001: 100 for destination 0, 200 for destination 1, 300 for destination 0 again as a
// "Ripasso", and 400 for destination 7. Many expected lists below follow from these four rows.
class GiriVisitaAgentiTest : public AgentiViewsFixture {
 protected:
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!db) return;
    UtenteCorrente().ScelteABL << "XZQVAGENTI0106D";
    // Midnight of today as the working date, which new rounds take as their creation date.
    UtenteCorrente().Data = QDateTime(QDate::currentDate(), QTime(0, 0));
    // The dialogs are run through replaceable functions. They start out showing the real dialog,
    // and a test puts its own function there to act as the user.
    EseguiDialogoOrdinamento() = [](TfdlgOrdinamento& d) { return d.exec(); };
    EseguiDialogoImportaClienti() = [](TfXzqvAgentiViewDGiriVisitaAgenti& d) { return d.exec(); };
    // The report forms look their files and printers up in the login database.
    if (company) login = tavotest::ConnectLoginDatabase(*db);
  }
  void TearDown() override {
    // The login connection was made from db, so it is closed before the base class takes the
    // databases down.
    login.reset();
    SetStampaSuDialogo(nullptr);
    // The functions live longer than a test, and the lambdas put there may hold references to its
    // local variables. Putting the plain ones back keeps a later test from calling them.
    EseguiDialogoOrdinamento() = [](TfdlgOrdinamento& d) { return d.exec(); };
    EseguiDialogoImportaClienti() = [](TfXzqvAgentiViewDGiriVisitaAgenti& d) { return d.exec(); };
    AgentiViewsFixture::TearDown();
  }
  // Opens the view from its choice and moves to round 901. Returns null when another form, or
  // none, is active, so callers check the result before using it.
  TFXzqvAgentiViewGiriVisitaAgenti* Apri() {
    Scegli("_XZQV8");
    auto* v = dynamic_cast<TFXzqvAgentiViewGiriVisitaAgenti*>(Attiva());
    if (v) v->DM->tGiri()->Locate("KGiroVisita", 901);
    return v;
  }
  std::unique_ptr<TXDatabase> login;
  // The error a step raises, or "" when it passes.
  static QString Errore(const std::function<void()>& step) {
    // Only XException is turned into text. Any other exception goes through and fails the test.
    try {
      step();
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  }
};

TEST_P(GiriVisitaAgentiTest, TheViewShowsTheDemoRoundsAndTheirStops) {
  auto* v = Apri();
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  EXPECT_EQ(v->windowTitle(), "Giri visita agenti");
  EXPECT_EQ(v->edIdAgente->text(), "A1");
  EXPECT_EQ(v->_dsAgente->text(), "Rossi Mario");
  EXPECT_EQ(v->_dsGiroVisita->text(), QString::fromUtf8("Giro del lunedì"));
  TXTable* tappe = v->DM->tTappe();
  // The stops table follows the round that Apri located.
  EXPECT_EQ(tappe->RecordCount(), 4);
  tappe->First();
  EXPECT_EQ(tappe->FieldByName("_DsCliente")->AsString(), "Officine Meccaniche Rinaldi S.p.A.");
  tappe->Locate("NumSequenza", 300);
  EXPECT_EQ(tappe->FieldByName("_DsTipoVisita")->AsString(), "Ripasso");
  // Browsing: the stops panel and its buttons are off, the print is attached.
  EXPECT_FALSE(v->pnDettaglio->isEnabled());
  EXPECT_FALSE(v->btnOrdina->isEnabled());
  // The print handler is there only while browsing. Once the round is being edited it is empty, so
  // a round cannot be printed halfway through a change.
  EXPECT_TRUE(bool(v->OnXStampa()));
  v->Navigatore->BtnClick(nbEdit);
  EXPECT_TRUE(v->pnDettaglio->isEnabled());
  EXPECT_TRUE(v->btnOrdina->isEnabled());
  EXPECT_FALSE(v->btnImportaCli->isEnabled());  // the round has stops
  EXPECT_FALSE(bool(v->OnXStampa()));
  // Leaves the edit without saving, and no message has been shown on the way.
  v->Navigatore->BtnClick(nbCancel);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// F9 on a stop's destination offers that stop's customer's destinations only;
// a stop without a customer is offered none.
TEST_P(GiriVisitaAgentiTest, TheStopsDestinationSearchOffersItsCustomersOnly) {
  // Sets up the searches before the view is opened, so that F9 on a field has one to start.
  InstallaRicerche();
  auto* v = Apri();
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  TXTable* tappe = v->DM->tTappe();
  ASSERT_TRUE(tappe->Locate("IdConto", "C0001"));
  QStringList offerti;
  int ricerche = 0;
  // Puts the real search dialog back when the test ends, also when an ASSERT returns early. The
  // lambda set below refers to local variables and must not be called after they are gone.
  struct Ripristina {
    ~Ripristina() {
      EseguiDialogoRicerca() = [](TFRicerca* d) { return d->exec(); };
    }
  } ripristina;
  // Stands in for the user: notes the destinations offered and then rejects, so the stop is left
  // as it was.
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    ++ricerche;
    offerti.clear();
    // A query that is not open counts as offering nothing.
    if (d->qFind->Active())
      for (d->qFind->First(); !d->qFind->Eof(); d->qFind->Next())
        offerti << d->qFind->FieldByName("IdDestinazione")->AsString();
    return int(QDialog::Rejected);
  };
  v->Navigatore->BtnClick(nbEdit);
  // Located again after the round goes into edit, so the search starts from a stop of C0001
  // whatever row is current by then.
  ASSERT_TRUE(tappe->Locate("IdConto", "C0001"));
  tappe->Edit();
  v->edIdDestinazione->setFocus();
  // The key goes to the control itself, so the whole way from the field to the search dialog is
  // covered. The counter then shows that it opened exactly once.
  QTest::keyClick(v->edIdDestinazione, Qt::Key_F9);
  EXPECT_EQ(ricerche, 1) << Shown().join("|").toStdString();
  // Exactly C0001's destinations.
  QStringList attese;
  QSqlQuery q = company->ExecSQL(
      "SELECT IdDestinazione FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = 'C0001' "
      "ORDER BY IdDestinazione");
  while (q.next()) attese << q.value(0).toString();
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(attese.isEmpty());
  EXPECT_EQ(offerti, attese);
  tappe->Cancel();
  // A new stop, its customer not given yet.
  tappe->Append();
  QString where;
  v->DM->RicercaDestinazione(where);
  EXPECT_EQ(where, "Destinazioni.IdContoTp = 'CL' AND Destinazioni.IdConto = " + company->LetteraleSQLUnicode(""));
  tappe->Cancel();
  v->Navigatore->BtnClick(nbCancel);
}

TEST_P(GiriVisitaAgentiTest, RoundRulesTypedIntoTheView) {
  auto* v = Apri();
  ASSERT_TRUE(v);
  TXTable* giri = v->DM->tGiri();
  // Inserts a round as a user would and returns the error of its Post, or "". The fields are
  // selected first so that typing replaces what they hold. Post is called on the table itself so
  // that its exception reaches Errore.
  const auto nuovo = [&](const QString& agente, const QString& giro) {
    v->Navigatore->BtnClick(nbInsert);
    v->edIdAgente->selectAll();
    QTest::keyClicks(v->edIdAgente, agente);
    v->edIdGiroVisita->selectAll();
    QTest::keyClicks(v->edIdGiroVisita, giro);
    return Errore([&] { giri->Post(); });
  };
  EXPECT_EQ(nuovo("A1", "1"), "Combinazione Agente e Giro Visita già presente");
  // A refused Post leaves the table in insert, so the round is cancelled before the next one is
  // begun.
  giri->Cancel();
  EXPECT_EQ(nuovo("A9", "1"), "Codice Agente non esistente");
  giri->Cancel();
  EXPECT_EQ(nuovo("A2", "99"), "Codice Giro Visita non esistente");
  giri->Cancel();
  // A new round has the working date; saved through the navigator.
  EXPECT_EQ(nuovo("A2", "1"), "");
  // The key is read after the Post and finds the same round in the database, both here and after
  // the deletion.
  const int k = giri->FieldByName("KGiroVisita")->AsInteger();
  EXPECT_EQ(V("SELECT IdAgente FROM FVGiriVisiteT WHERE KGiroVisita = :K", {{"K", k}}).toString(), "A2");
  EXPECT_EQ(giri->FieldByName("DataCreazione")->AsDateTime().date(), QDate::currentDate());
  // Deleted through the navigator (no question with the recording box).
  v->Navigatore->ConfirmDelete = false;
  v->Navigatore->BtnClick(nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVGiriVisiteT WHERE KGiroVisita = :K", {{"K", k}}), 0);
}

TEST_P(GiriVisitaAgentiTest, StopRules) {
  // With 400 gone the last stop is 300, which makes the next number 300 + 100.
  company->ExecSQL("DELETE FROM FVGiriVisiteD WHERE KGiroVisita = 901 AND NumSequenza = 400");
  // C0001's destination 2 without mobile data (the DEMO may have it already).
  company->ExecSQL(
      "INSERT INTO Destinazioni ( IdContoTp, IdConto, IdDestinazione, RagioneSociale ) "
      "SELECT 'CL', 'C0001', 2, 'Deposito senza dati mobili' WHERE NOT EXISTS ( SELECT 1 FROM "
      "Destinazioni WHERE IdContoTp = 'CL' AND IdConto = 'C0001' AND IdDestinazione = 2 )");
  auto* v = Apri();
  ASSERT_TRUE(v);
  v->Navigatore->BtnClick(nbEdit);
  // One new stop goes through all the cases. Each refused Post leaves it in insert, so the next
  // case just overwrites customer and destination.
  TXTable* tappe = v->DM->tTappe();
  // A new stop after 300 gets 400.
  v->NavDettaglio->BtnClick(nbInsert);
  EXPECT_EQ(tappe->FieldByName("NumSequenza")->AsInteger(), 400);
  // One case for each rule: a warehouse customer, one of another agent, one without mobile data, a
  // destination that does not exist, one that exists without mobile data, and last a pair already
  // on the round.
  struct Case {
    const char* conto;
    int dest;
    const char* message;
  } cases[] = {
      {"C0099", 0, "Cliente magazzino non utilizzabile"},
      {"C0002", 0, "Cliente non valido per l'agente"},
      {"C0003", 0, "Il cliente non esiste sull'anagrafica di Tavo Agenti Mobile"},
      {"C0001", 5, viewsmsg::kDestinazioneNonEsistente},
      {"C0001", 2, viewsmsg::kDestinazioneNonInAnagrafica},
      {"C0001", 0, "Cliente/destinazione già presente"},
  };
  for (const Case& c : cases) {
    const QString e = Errore([&] {
      tappe->FieldByName("IdConto")->SetAsString(c.conto);
      tappe->FieldByName("IdDestinazione")->SetAsInteger(c.dest);
      tappe->Post();
    });
    EXPECT_EQ(e, QString::fromUtf8(c.message)) << c.conto << "/" << c.dest;
  }
  // The same customer as a "Ripasso" is another stop.
  tappe->FieldByName("FlTipoVisita")->SetAsInteger(1);
  tappe->FieldByName("IdDestinazione")->SetAsInteger(1);
  EXPECT_EQ(Errore([&] { tappe->Post(); }), "");
  // The stop is in the database already, although the round is still being edited.
  EXPECT_EQ(Sequenze(*company, 901), (QList<int>{100, 200, 300, 400}));
  v->Navigatore->BtnClick(nbCancel);
}

TEST_P(GiriVisitaAgentiTest, DuplicatedRoundCopiesItsStopsInUseAndACancelledNewRoundLosesItsStops) {
  // Agent A1 already has a round for code 1, and an agent cannot have the same code twice. The
  // copy needs a free code, here 7.
  company->ExecSQL(
      "INSERT INTO FVGiriVisite ( IdGiroVisita, DsGiroVisita, FlUtilizzo ) VALUES ( 7, 'Giro del sabato', 0 )");
  // An old date on the source, so that today's date on the copy can only come from the duplication
  // and not from the copied row.
  company->ExecSQL("UPDATE FVGiriVisiteT SET DataCreazione = '2020-01-01 00:00:00.000' WHERE KGiroVisita = 901");
  auto* v = Apri();
  ASSERT_TRUE(v);
  TXTable* giri = v->DM->tGiri();
  v->btnDuplica->click();
  // The button does not save: it leaves a new round in insert with the agent filled in, and the
  // user still has to give the round code.
  ASSERT_EQ(giri->State(), dsInsert);
  EXPECT_EQ(giri->FieldByName("IdAgente")->AsString(), "A1");
  giri->FieldByName("IdGiroVisita")->SetAsInteger(7);
  // The new key is there before the Post, and the copied stops are looked up by it afterwards.
  const int k = giri->FieldByName("KGiroVisita")->AsInteger();
  EXPECT_NE(k, 901);
  v->Navigatore->BtnClick(nbPost);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  // Three stops of the four: the one for destination 7 is not carried over. The others keep their
  // order and visit type.
  EXPECT_EQ(Ordine(*company, k), (QStringList{"C0001/0/0", "C0001/1/0", "C0001/0/1"}));
  EXPECT_EQ(Sequenze(*company, k), (QList<int>{100, 200, 300}));
  // Only the first ten characters are read, the yyyy-MM-dd part, so the time and how a backend
  // writes it do not matter.
  EXPECT_EQ(QDateTime::fromString(
                V("SELECT DataCreazione FROM FVGiriVisiteT WHERE KGiroVisita = :K", {{"K", k}}).toString().left(10),
                "yyyy-MM-dd")
                .date(),
            QDate::currentDate());
  EXPECT_EQ(Sequenze(*company, 901).size(), 4);  // the source keeps its own

  // A new round with stops, cancelled: its stops go.
  company->ExecSQL("INSERT INTO FVGiriVisite ( IdGiroVisita, DsGiroVisita, FlUtilizzo ) VALUES ( 8, 'Giro extra', 0 )");
  v->Navigatore->BtnClick(nbInsert);
  giri->FieldByName("IdAgente")->SetAsString("A1");
  giri->FieldByName("IdGiroVisita")->SetAsInteger(8);
  const int nuovo = giri->FieldByName("KGiroVisita")->AsInteger();
  TXTable* tappe = v->DM->tTappe();
  // The stop is added while the round itself is still unsaved.
  v->NavDettaglio->BtnClick(nbInsert);
  tappe->FieldByName("IdConto")->SetAsString("C0001");
  tappe->Post();
  // The stop is written on its own Post, before its round. The first stop of an empty round gets
  // 100.
  EXPECT_EQ(Sequenze(*company, nuovo), (QList<int>{100}));
  v->Navigatore->BtnClick(nbCancel);
  // Since the stop was already written, cancelling the round has to delete it; otherwise it would
  // be left without a round.
  EXPECT_TRUE(Sequenze(*company, nuovo).isEmpty());
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVGiriVisiteT WHERE KGiroVisita = :K", {{"K", nuovo}}), 0);
}

TEST_P(GiriVisitaAgentiTest, ImportGivesSequencesByPositionAmongAllItems) {
  // Makes three more customers fit for agent A1: each needs the agent on the customer and a row in
  // FVClienti that is in use.
  for (const char* c : {"C0004", "C0005", "C0006"}) {
    company->ExecSQL("UPDATE Clienti SET IdAgente1 = 'A1' WHERE IdConto = :C", {{"C", c}});
    company->ExecSQL("INSERT INTO FVClienti ( IdConto, IdDestinazione, FlUtilizzo ) VALUES ( :C, 0, 0 )", {{"C", c}});
  }
  // The warehouse customer gets the agent as well, so having another agent cannot be what keeps it
  // out of the list.
  company->ExecSQL("UPDATE Clienti SET IdAgente1 = 'A1' WHERE IdConto = 'C0099'");
  company->ExecSQL(
      "INSERT INTO FVGiriVisite ( IdGiroVisita, DsGiroVisita, FlUtilizzo ) VALUES ( 7, 'Giro del sabato', 0 )");
  auto* v = Apri();
  ASSERT_TRUE(v);
  TXTable* giri = v->DM->tGiri();
  v->Navigatore->BtnClick(nbInsert);
  giri->FieldByName("IdAgente")->SetAsString("A1");
  giri->FieldByName("IdGiroVisita")->SetAsInteger(7);
  // Import is offered only for a round without stops, such as this new one.
  ASSERT_TRUE(v->btnImportaCli->isEnabled());
  QStringList offerti;
  // Acts in the dialog as the user. Both menu entries are tried, ending with all rows ticked, and
  // then rows 1 and 3 are unticked: C0001/1 and C0005/0.
  EseguiDialogoImportaClienti() = [&](TfXzqvAgentiViewDGiriVisitaAgenti& d) {
    for (int i = 0; i < d.lvDettaglio->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = d.lvDettaglio->topLevelItem(i);
      offerti << it->text(0) + "/" + it->text(2);
      // The rows arrive ticked, so pressing OK at once would import them all.
      EXPECT_EQ(it->checkState(0), Qt::Checked);
    }
    d.mnuAnnullaSelezioni->trigger();
    d.mnuSelezionaTutto->trigger();
    d.lvDettaglio->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    d.lvDettaglio->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    d.btOk->click();
    return d.result();
  };
  v->btnImportaCli->click();
  // The warehouse customer is never offered.
  EXPECT_EQ(offerti, (QStringList{"C0001/0", "C0001/1", "C0004/0", "C0005/0", "C0006/0"}));
  const int k = giri->FieldByName("KGiroVisita")->AsInteger();
  // The number comes from the place in the whole list, (index + 1) * 100, not from a count of the
  // ticked rows. Rows 0, 2 and 4 get 100, 300 and 500, and the unticked ones leave gaps.
  EXPECT_EQ(Sequenze(*company, k), (QList<int>{100, 300, 500}));
  EXPECT_EQ(Ordine(*company, k), (QStringList{"C0001/0/0", "C0004/0/0", "C0006/0/0"}));
  // The round has stops now, so the button has gone off.
  EXPECT_FALSE(v->btnImportaCli->isEnabled());
  v->Navigatore->BtnClick(nbPost);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(GiriVisitaAgentiTest, ReorderDialogDrivenAsAUser) {
  auto* v = Apri();
  ASSERT_TRUE(v);
  v->Navigatore->BtnClick(nbEdit);
  TXTable* tappe = v->DM->tTappe();
  // The dialog on the stops with the obsolete flag as row state: 3 marks a deleted row.
  company->ExecSQL("UPDATE FVGiriVisiteD SET FlUtilizzo = 3 WHERE KGiroVisita = 901 AND NumSequenza = 400");
  // The state was changed straight in the database, so the table has to read its rows again before
  // the dialog uses them.
  tappe->Refresh();
  TParsOrdina pars;
  pars.Tabella = tappe;
  pars.CampoOrdine = "NumSequenza";
  pars.CampoStato = "FlUtilizzo";
  pars.Colonne = kColonne;
  pars.Griglia = v->DBGDettaglio;
  // Receives the highest number given out. It starts at -1, which no renumbering returns.
  int max = -1;

  // Cancelled: nothing written.
  EseguiDialogoOrdinamento() = [](TfdlgOrdinamento& d) {
    EXPECT_EQ(d.windowTitle(), "Ordinamento righe");
    EXPECT_EQ(d.lvRighe->topLevelItemCount(), 3);  // the deleted row is not listed
    // The number of the deleted row is kept aside because its row still exists, and no other row
    // may be given it.
    EXPECT_EQ(d.ListaCancellati, QStringList{"400"});
    auto items = d.Elementi();
    // Moves a row before cancelling, so there is a change to throw away.
    d.lvRigheDragDrop(items[2], items[0]);
    d.btAnnulla->click();
    return d.result();
  };
  EXPECT_FALSE(EseguiOrdinamento(v, pars, max));
  EXPECT_EQ(Sequenze(*company, 901), (QList<int>{100, 200, 300, 400}));

  // Drops, then holding "down" on the first row.
  EseguiDialogoOrdinamento() = [](TfdlgOrdinamento& d) {
    // The items in their first order. The later checks name rows by their index here, so items[2]
    // stays the row that was number 300 wherever it is moved.
    auto items = d.Elementi();
    const QStringList prima{items[0]->text(0) + items[0]->text(2), items[1]->text(0) + items[1]->text(2)};
    d.lvRigheDragDrop(items[1], items[1]);  // on itself: nothing
    EXPECT_EQ(d.Elementi(), items);
    d.lvRigheDragDrop(items[2], items[0]);  // on the first: it becomes first
    EXPECT_EQ(d.Elementi(), (QList<TfdlgOrdinamentoItem*>{items[2], items[0], items[1]}));
    d.lvRighe->setCurrentItem(items[2]);
    EXPECT_FALSE(d.sbUp->isEnabled());
    // Pressed and not released, as when the button is held. The press only starts the timer; the
    // first move comes when it fires.
    QTest::mousePress(d.sbDown, Qt::LeftButton);
    EXPECT_TRUE(d.DownTimer->isActive());
    EXPECT_EQ(d.DownTimer->interval(), 400);
    // The timer's method is called directly, so the test does not depend on real waiting.
    d.DownTimerTimer();  // the first pause is over: one move, then every 100 ms
    EXPECT_EQ(d.DownTimer->interval(), 100);
    EXPECT_TRUE(d.DownTimer->isActive());
    EXPECT_EQ(d.Elementi(), (QList<TfdlgOrdinamentoItem*>{items[0], items[2], items[1]}));
    d.DownTimerTimer();  // reaches the last row: the button goes off, the repeat stops
    EXPECT_EQ(d.Elementi(), (QList<TfdlgOrdinamentoItem*>{items[0], items[1], items[2]}));
    EXPECT_FALSE(d.sbDown->isEnabled());
    EXPECT_FALSE(d.DownTimer->isActive());
    QTest::mouseRelease(d.sbDown, Qt::LeftButton);
    // The order 300, 100, 200: 300 goes between 0 and 100.
    d.lvRigheDragDrop(items[2], items[0]);
    d.btOk->click();
    return d.result();
  };
  ASSERT_TRUE(EseguiOrdinamento(v, pars, max));
  // The highest number among the rows listed: 50, 100 and 200. The deleted row's 400 does not
  // count.
  EXPECT_EQ(max, 200);
  EXPECT_EQ(Sequenze(*company, 901), (QList<int>{50, 100, 200, 400}));
  // Number 50 is the row that was 300, known by its visit type 1. The row was renumbered and its
  // other data went with it.
  EXPECT_EQ(V("SELECT FlTipoVisita FROM FVGiriVisiteD WHERE KGiroVisita = 901 AND NumSequenza = 50").toInt(), 1);
  // Only the row written, whose state was 0, is marked changed (1).
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVGiriVisiteD WHERE KGiroVisita = 901 AND FlUtilizzo = 1"), 1);
  v->Navigatore->BtnClick(nbCancel);
}

TEST_P(GiriVisitaAgentiTest, ReorderFromTheViewAndTheDialogsRefusals) {
  auto* v = Apri();
  ASSERT_TRUE(v);
  v->Navigatore->BtnClick(nbEdit);
  // All four stops are listed here, as none is marked deleted. The last, for destination 7, is
  // dropped on the first.
  EseguiDialogoOrdinamento() = [](TfdlgOrdinamento& d) {
    auto items = d.Elementi();
    EXPECT_EQ(items.size(), 4);
    d.lvRigheDragDrop(items[3], items[0]);
    d.btOk->click();
    return d.result();
  };
  v->btnOrdina->click();
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  // Read from the database before the round is saved: the new order is already written by then.
  EXPECT_EQ(Ordine(*company, 901), (QStringList{"C0001/7/0", "C0001/0/0", "C0001/1/0", "C0001/0/1"}));
  TXTable* tappe = v->DM->tTappe();
  // Both are read once the reorder is over, to see the state it leaves the table and the data
  // module in.
  EXPECT_TRUE(tappe->XAutoApply());
  EXPECT_FALSE(v->DM->InseriscoIO);
  tappe->First();
  EXPECT_EQ(tappe->FieldByName("IdDestinazione")->AsInteger(), 7);
  // Ends the edit of the round, so that the rounds table can move to another one below.
  v->Navigatore->BtnClick(nbPost);

  TParsOrdina pars;
  pars.Tabella = tappe;
  pars.CampoOrdine = "NumSequenza";
  // Neither name is a field of the stops. The error comes before the dialog is run: the lambda set
  // above would otherwise act on four rows.
  pars.Colonne = "Manca;Nessuno";
  int max = 0;
  EXPECT_EQ(Errore([&] { EseguiOrdinamento(v, pars, max); }),
            QString::fromUtf8("Non è stato possibile trovare i campi indicati nell'elenco delle colonne!"));
  // Leaves round 902 without stops, so that the columns are valid and only the lack of rows can
  // raise the error.
  company->ExecSQL("DELETE FROM FVGiriVisiteD WHERE KGiroVisita = 902");
  v->DM->tGiri()->Locate("KGiroVisita", 902);
  pars.Colonne = kColonne;
  EXPECT_EQ(Errore([&] { EseguiOrdinamento(v, pars, max); }),
            "Nessun record presente: impossibile utilizzare la funzione di ordinamento.");
}

TEST_P(GiriVisitaAgentiTest, CustomersOfAnAgentOnADate) {
  TDMXzqvAgentiGiriVisitaAgenti dm(nullptr, company.get());
  // Asks the database function directly and gives customer/destination pairs. The agent and the
  // date are written as literals by the database object, so the same query text fits each backend.
  const auto clienti = [&](const QString& agente, const QDate& data) {
    QStringList out;
    QSqlQuery q = company->ExecSQL("SELECT S.IdConto, S.IdDestinazione FROM fnFV_TavoClienti( " +
                                   company->LetteraleSQLUnicode(agente) + ", " + company->FormatDataSQL(data) +
                                   " ) S ORDER BY S.IdConto, S.IdDestinazione");
    while (q.next()) out << q.value(0).toString() + "/" + QString::number(q.value(1).toInt());
    return out;
  };
  // C0002's destination 3 has an agent of its own; C0003 is A2's but not in use.
  company->ExecSQL("UPDATE Clienti SET IdAgente1 = 'A2' WHERE IdConto = 'C0003'");
  // FlUtilizzo 1 marks the row as not in use. C0003 now has the right agent, so this flag alone
  // keeps it out of the lists of A2.
  company->ExecSQL("INSERT INTO FVClienti ( IdConto, IdDestinazione, FlUtilizzo ) VALUES ( 'C0003', 0, 1 )");
  company->ExecSQL(
      "INSERT INTO Destinazioni ( IdContoTp, IdConto, IdDestinazione, RagioneSociale, IdAgente1 ) "
      "VALUES ( 'CL', 'C0001', 3, 'Filiale di A2', 'A2' )");
  // The new destination gets its mobile data too. It belongs to a customer of A1 but names A2 as
  // its own agent.
  company->ExecSQL("INSERT INTO FVClienti ( IdConto, IdDestinazione, FlUtilizzo ) VALUES ( 'C0001', 3, 0 )");
  const QDate oggi = QDate::currentDate();
  const QDate primo(oggi.year(), oggi.month(), 1);
  // The first of the next month less one day gives the last day of this month whatever its length:
  // from 1 April back to 31 March.
  const QDate ultimo = primo.addMonths(1).addDays(-1);
  // A1's own customer and destination; the one with A2 as its own agent goes
  // to A2; a destination that no longer exists (7) and a customer that no
  // longer exists (C9999) to nobody.
  EXPECT_EQ(clienti("A1", oggi), (QStringList{"C0001/0", "C0001/1"}));
  // The agent is given in lower case and still found. C0001/3 is listed here and not under A1,
  // because a destination's own agent comes before that of its customer.
  EXPECT_EQ(clienti("a2", oggi), (QStringList{"C0001/3", "C0002/0", "C0002/2"}));
  // A3 stands in for A2 this month for the chosen C0002 and its destination 2 only.
  EXPECT_EQ(clienti("A3", primo), (QStringList{"C0002/0", "C0002/2"}));
  // The last day of the substitution still counts, like the first; the two checks after this show
  // that the days just outside do not.
  EXPECT_EQ(clienti("A3", ultimo), (QStringList{"C0002/0", "C0002/2"}));
  EXPECT_TRUE(clienti("A3", ultimo.addDays(1)).isEmpty());
  EXPECT_TRUE(clienti("A3", primo.addDays(-1)).isEmpty());
  // For all the customers, each row once.
  company->ExecSQL("UPDATE FVAgentiSost SET FlTuttiClienti = 1 WHERE KSostituzione = 901");
  // C0002/0 and C0002/2 are also among the chosen customers, so without care they would come
  // twice. C0001/3 is added, being a destination of A2.
  EXPECT_EQ(clienti("A3", oggi), (QStringList{"C0001/3", "C0002/0", "C0002/2"}));
}

TEST_P(GiriVisitaAgentiTest, PrintToPdf) {
  // Gives A2 a round with one stop, so the print has two agents to show and to filter.
  company->ExecSQL(
      "INSERT INTO FVGiriVisiteT ( KGiroVisita, IdAgente, IdGiroVisita, FlUtilizzo ) VALUES ( 903, 'A2', 1, 0 )");
  company->ExecSQL(
      "INSERT INTO FVGiriVisiteD ( KGiroVisita, NumSequenza, IdConto, IdDestinazione, FlTipoVisita, FlUtilizzo ) "
      "VALUES ( 903, 100, 'C0002', 0, 0, 0 )");
  Scegli("_XZQVAGENTI0106D_S");
  auto* p = dynamic_cast<TFXzqvAgentiViewPGiriVisitaAgenti*>(Attiva());
  ASSERT_TRUE(p) << Shown().join("|").toStdString();
  EXPECT_EQ(p->windowTitle(), "Stampa schema documenti");
  EXPECT_FALSE(p->Anteprima);
  QTemporaryDir dir;
  QString pdf;
  // Takes the place of the print dialog and prints at once to a PDF. The file name is held by
  // reference and read at each print, so every run gets its own file. TearDown removes the
  // function, which must not outlive this test's variables.
  SetStampaSuDialogo([&](TXStampaSu& s, bool) {
    s.Report->DeviceType = "PDF";
    s.Report->TextFileName = pdf;
    s.Report->Print();
  });
  // Fills the parameters, prints through the view's button and returns the text of the PDF. Empty
  // agent codes and round numbers of 0 leave that side without a limit.
  const auto stampa = [&](const QString& nome, const QString& da, const QString& a, int giroDa, int giroA,
                          bool sintetica) {
    pdf = dir.filePath(nome);
    TXMemTable& t = p->tParam;
    // The fields can be set only while the table is in edit or insert, and a previous run may have
    // left that state.
    if (t.State() != dsEdit && t.State() != dsInsert) t.Edit();
    t.FieldByName("IdAgenteDa")->SetAsString(da);
    t.FieldByName("IdAgenteA")->SetAsString(a);
    t.FieldByName("IdGiroVisitaDa")->SetAsInteger(giroDa);
    t.FieldByName("IdGiroVisitaA")->SetAsInteger(giroA);
    t.FieldByName("FlSintetica")->SetAsInteger(sintetica ? 1 : 0);
    p->btEsegui->click();
    return tavotest::PdfText(pdf);
  };
  const QString tutti = stampa("tutti.pdf", "", "", 0, 0, false);
  // Both agents and the text of their rounds and stops are there, which shows that the empty
  // limits exclude nobody.
  for (const char* s :
       {"Rossi Mario", "Giro del lunedì", "Giro del mercoledì", "Officine Meccaniche Rinaldi", "Ripasso",
        "Bar Centrale - magazzino", "Bianchi Luca", "Edilcasa di Marchetti Luca", "Tipo visita"})
    EXPECT_TRUE(tutti.contains(QString::fromUtf8(s))) << s;
  // Equal limits select exactly that agent and round, so both ends are included. A1's other round
  // and the whole of A2 drop out.
  const QString a1giro1 = stampa("a1.pdf", "A1", "A1", 1, 1, false);
  EXPECT_TRUE(a1giro1.contains(QString::fromUtf8("Giro del lunedì")));
  EXPECT_FALSE(a1giro1.contains(QString::fromUtf8("Giro del mercoledì")));
  EXPECT_FALSE(a1giro1.contains("Bianchi Luca"));
  const QString sintetica = stampa("sintetica.pdf", "", "", 0, 0, true);
  // The short form keeps the agents and drops the stops together with the heading of their
  // columns.
  EXPECT_TRUE(sintetica.contains("Rossi Mario"));
  EXPECT_FALSE(sintetica.contains("Officine Meccaniche Rinaldi"));
  EXPECT_FALSE(sintetica.contains("Tipo visita"));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  // The button is usable again after three prints, so each run has given it back.
  EXPECT_TRUE(p->btEsegui->isEnabled());
}

TAVO_INSTANTIATE_BACKENDS(GiriVisitaAgentiTest);
