// The memorandum windows offscreen, on both databases: a new note with its
// title, one window per note, sending to a colleague, closing, attachments,
// and the notes saved as open when the program ends.
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XPINElenco.h"
#include "framework/shell/XPINMain.h"
#include "support/CompanyDatabase.h"
#include "support/TestLoginDatabase.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using tavotest::CompanyDatabaseTest;

namespace {

// Gives the memorandum windows what they read from global accessors: the company database, the
// login database and the current user. The title dialog is answered by a function, so no test
// waits for input.
class PostINWindowTest : public CompanyDatabaseTest {
 protected:
  PostINWindowTest() : CompanyDatabaseTest(false) {}
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Without a company database there is nothing to connect, and the login database stays null.
    if (!company) return;
    login = tavotest::OpenLoginDatabase(*db);
    tavotest::SeedLoginDatabase(*login, {});
    tavotest::InsertRow(*login, "Utenti",
                        {{"IdUtente", 2},
                         {"DsUtente", "BIANCHI"},
                         {"PWDUtente", ""},
                         {"FlAdmin", 0},
                         {"NTUserName", ""},
                         {"FlNoPasswordPolicy", 1}});
    // Places user 2 in DEMO, the company that Login sets for the current user.
    tavotest::InsertRow(*login, "UtentiDitte",
                        {{"IdApplicazione", 1},
                         {"IdUtente", 2},
                         {"IdDitta", "DEMO"},
                         {"IdGruppoUtenti", 0},
                         {"Menu", ""},
                         {"MenuP", ""},
                         {"Opzioni", ""}});
    DatabasePostIN() = company.get();
    DatabaseUtenti() = login.get();
    Login(1);
  }
  void TearDown() override {
    // Clears the key first, so that a window being destroyed no longer refers to a note. The loop
    // after it relies on each window taking itself out of ListaPostIN() when deleted; otherwise it
    // would not end.
    for (TfPINMain* w : ListaPostIN()) w->vKPostIT = -1;
    while (!ListaPostIN().isEmpty()) delete ListaPostIN().first();
    // The accessors hold plain pointers, so they are cleared before login.reset() and the base
    // TearDown destroy the databases. The dialog function and the current user are global too and
    // would carry over into the next test.
    DatabasePostIN() = nullptr;
    DatabaseUtenti() = nullptr;
    EseguiDialogoPostIN() = [](QDialog& d) { return d.exec(); };
    UtenteCorrente() = TUtenteCorrente();
    login.reset();
    CompanyDatabaseTest::TearDown();
  }
  void Login(int user) {
    UtenteCorrente().Codice = user;
    UtenteCorrente().DatiDitta.Id = QStringLiteral("DEMO");
  }
  // The title dialog answers with `title`, or is cancelled.
  void AnswerTitle(const QString& title, bool ok = true) {
    // Captures by value, because the function is stored and runs long after AnswerTitle has
    // returned.
    EseguiDialogoPostIN() = [title, ok](QDialog& d) {
      // The cast is unchecked: while this function is installed, the only dialog run through
      // EseguiDialogoPostIN() may be the title dialog.
      auto* dlg = static_cast<TfPINOggetto*>(&d);
      dlg->Titolo->setText(title);
      return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
  }
  // Without a row this gives an invalid QVariant, whose toInt() is 0, so a check for 0 passes for
  // a missing row as well.
  QVariant Value(const QString& sql) {
    QSqlQuery q = company->ExecSQL(sql);
    return q.next() ? q.value(0) : QVariant();
  }
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  // Declared after `recorder`, since members are initialised in declaration order and this one is
  // built from it.
  ScopedMessagePresenter scoped{recorder};
  std::unique_ptr<TXDatabase> login;
  QWidget owner;
};

}  // namespace

TEST_P(PostINWindowTest, NewNoteSentToAColleagueAndClosedThere) {
  AnswerTitle(QStringLiteral("Chiamare Rossi"), false);
  EXPECT_EQ(NuovoPostIN(&owner), nullptr);
  EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PostIN")).toInt(), 0) << "a cancelled title leaves no row";

  AnswerTitle(QStringLiteral("Chiamare Rossi"));
  TfPINMain* w = NuovoPostIN(&owner);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Chiamare Rossi"));
  const int k = w->vKPostIT;
  EXPECT_EQ(k, 1);
  EXPECT_EQ(Value(QStringLiteral("SELECT FlAperta FROM PostIN")).toInt(), 1);
  EXPECT_TRUE(w->Da->isHidden()) << "written by the user it is for";
  // ApriPostIN hands back the window already showing note k instead of building a second one for
  // the same row.
  EXPECT_EQ(ApriPostIN(&owner, k, true, true), w) << "one window per note";
  EXPECT_EQ(ListaPostIN().size(), 1);
  QTest::keyClicks(w->Note, QStringLiteral("Richiamare entro sera"));

  // Sent to user 2: saved for them, sent by user 1, and off user 1's screen.
  w->InizializzaUtenti();
  // The menu offers BIANCHI alone: the current user is not listed as a recipient.
  ASSERT_EQ(w->mnuInviaA->actions().size(), 1);
  EXPECT_EQ(w->mnuInviaA->actions()[0]->text(), QStringLiteral("BIANCHI"));
  w->mnuInviaA->actions()[0]->trigger();
  // No event loop runs in the test, so the deferred deletion of the closed window has to be
  // delivered by hand. Until then the window could still be in ListaPostIN().
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ListaPostIN().isEmpty());
  EXPECT_EQ(Value(QStringLiteral("SELECT IdUtente FROM PostIN")).toInt(), 2);
  EXPECT_EQ(Value(QStringLiteral("SELECT IdUtenteDa FROM PostIN")).toInt(), 1);
  // The typed text was stored along with the change of user, so sending loses nothing that was in
  // the editor.
  EXPECT_EQ(Value(QStringLiteral("SELECT Messaggio FROM PostIN")).toString(), QStringLiteral("Richiamare entro sera"));

  // User 2's search shows it with "Da:" and the sender's name.
  Login(2);
  CercaNote(&owner);
  ASSERT_EQ(ListaPostIN().size(), 1);
  TfPINMain* there = ListaPostIN().first();
  EXPECT_FALSE(there->Da->isHidden());
  EXPECT_EQ(there->lblUtente->text(), QStringLiteral("ROSSI"));
  // The colon shows that the label carries the time and not just the date.
  EXPECT_TRUE(there->lblData->text().contains(QLatin1Char(':')));
  there->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Closing a window by hand marks its note as closed in the database, unlike closing at the end
  // of the program in the next test.
  EXPECT_EQ(Value(QStringLiteral("SELECT FlAperta FROM PostIN")).toInt(), 0);
  CercaNote(&owner);
  EXPECT_TRUE(ListaPostIN().isEmpty()) << "a closed note no longer shows on its own";
  EXPECT_EQ(TPostINStore(*company).NoteUtente(2).size(), 1u) << "the list still has it";
}

TEST_P(PostINWindowTest, AttachmentsAndNotesKeptOpenAtTheEnd) {
  AnswerTitle(QStringLiteral("Offerta"));
  TfPINMain* w = NuovoPostIN(&owner);
  ASSERT_NE(w, nullptr);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("offerta.pdf"));
  {
    QFile f(file);
    // An empty file is enough, since only its existence matters to the menu.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  w->AggiungiAllegato(file);
  EXPECT_FALSE(w->imgAllegati->isHidden());
  ASSERT_EQ(w->pmAllegati->actions().size(), 1);
  // The menu shows the file name without folder or extension, while opening uses the full path.
  EXPECT_EQ(w->pmAllegati->actions()[0]->text(), QStringLiteral("offerta"));
  EXPECT_TRUE(w->pmAllegati->actions()[0]->isEnabled());
  QString opened;
  // Stands in for the desktop, so that no viewer starts and the requested path can be compared.
  ApriFileDesktop() = [&](const QString& path) {
    opened = path;
    return true;
  };
  w->pmAllegati->actions()[0]->trigger();
  EXPECT_EQ(opened, file);
  // Removed from the disk: disabled in the menu, and opening it says so.
  QFile::remove(file);
  // The entry's enabled state is checked here after a rebuild, which looks at the disk again.
  w->RicostruisciMenuAllegati();
  EXPECT_FALSE(w->pmAllegati->actions()[0]->isEnabled());
  ApriFileDesktop() = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  try {
    w->EseguiAllegato(0);
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Il file '%1' non esiste!").arg(file));
  }
  // Deleting proposes No: Enter (the default answer) keeps the attachment and the note.
  w->EliminaAllegato(0);
  EXPECT_EQ(w->Allegati.size(), 1);
  w->mnuElimina->trigger();
  EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PostIN WHERE KPostIN = %1").arg(w->vKPostIT)).toInt(), 1);
  EXPECT_TRUE(ListaPostIN().contains(w));

  // A second note, then the program ends: both stay open and show next time.
  AnswerTitle(QStringLiteral("Listino"));
  ASSERT_NE(NuovoPostIN(&owner), nullptr);
  // Has to come before the close() calls. A plain close() would set FlAperta to 0, as in the first
  // test, and the count of open notes below would not be 2.
  ChiudiTuttiPostIN(false);
  for (TfPINMain* n : ListaPostIN()) n->close();
  // Delivers the deferred deletions, so the two windows counted after CercaNote are newly opened
  // ones.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM PostIN WHERE FlAperta = 1")).toInt(), 2);
  CercaNote(&owner);
  EXPECT_EQ(ListaPostIN().size(), 2);
}

TAVO_INSTANTIATE_BACKENDS(PostINWindowTest);

// "Elenco memorandum": open and closed notes of the user, never linked ones,
// "Nessuno" for a sender who is gone, sorted by a column title.
TEST_P(PostINWindowTest, TheListShowsTheUsersUnlinkedNotes) {
  TPostINStore store(*company);
  // Writes a note for user 1 straight through the store, without opening a window. `from` is the
  // sender, and `linked` marks a note that belongs to another record.
  const auto note = [&](int from, const char* title, QDate day, int open, int linked) {
    TXPostINRow r = TPostINStore::NuovaNota(1, 1280, QDateTime(day, QTime(9, 0)));
    r.IdUtenteDa = from;
    r.Oggetto = QString::fromLatin1(title);
    r.FlAperta = open;
    r.FlCollegata = linked;
    return store.Inserisci(r);
  };
  note(2, "Listino", QDate(2026, 3, 1), 1, 0);
  const int closed = note(1, "Offerta", QDate(2026, 3, 5), 0, 0);
  // There is no user 9 in the login database, so this sender appears as "Nessuno".
  note(9, "Da nessuno", QDate(2026, 3, 3), 1, 0);
  note(1, "Collegata", QDate(2026, 3, 4), 1, 1);
  store.AggiungiAllegato(closed, QStringLiteral("/tmp/offerta.pdf"));

  TfPINElenco* list = MostraElencoPostIN(&owner);
  // Four notes were written and three are listed: the linked one is left out, the closed one is
  // kept.
  ASSERT_EQ(list->Elenco->topLevelItemCount(), 3);
  QStringList senders;
  for (int i = 0; i < 3; ++i) senders << list->Elenco->topLevelItem(i)->text(0);
  EXPECT_EQ(senders, (QStringList{QStringLiteral("BIANCHI"), QStringLiteral("Nessuno"), QStringLiteral("ROSSI")}));
  // Row 2 is ROSSI's "Offerta", the note that was given an attachment.
  EXPECT_FALSE(list->Elenco->topLevelItem(2)->icon(0).isNull()) << "the note with an attachment";
  // The first sort on column 2 is ascending, which puts "Listino" of 1 March on top. Repeating the
  // same column reverses the order and brings up "Offerta" of 5 March.
  list->OrdinaPer(2);
  EXPECT_EQ(list->Elenco->topLevelItem(0)->text(1), QStringLiteral("Listino"));
  list->OrdinaPer(2);
  EXPECT_EQ(list->Elenco->topLevelItem(0)->text(1), QStringLiteral("Offerta")) << "twice on Data: newest first";
  // The row number follows the current sort order, so row 0 is now the closed note. The list can
  // open it although CercaNote would not.
  list->ApriRiga(0);
  ASSERT_EQ(ListaPostIN().size(), 1);
  EXPECT_EQ(ListaPostIN().first()->vKPostIT, closed);
  // A new note shows in the open list at once.
  AnswerTitle(QStringLiteral("Richiamare"));
  ASSERT_NE(NuovoPostIN(&owner), nullptr);
  EXPECT_EQ(list->Elenco->topLevelItemCount(), 4);
  list->close();
}
