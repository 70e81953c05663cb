// The memorandum notes' rows on both databases: written, sent, closed and
// listed; two connections writing new notes at once; attachments; a note
// linked to a customer through bound key values.
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/XPINStore.h"
#include "support/CompanyDatabase.h"

#include <QDateTime>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using tavotest::CompanyDatabaseTest;

TEST(PostINTime, HoursAndMinutesAsTheNotesStoreThem) {
  // The hour is the whole part and the minutes are the hundredths, so 14:30 is 14.30 and not 14.5.
  // The text form pads both parts to two digits.
  const struct {
    QTime time;
    double stored;
    const char* shown;
  } cases[] = {{QTime(9, 5), 9.05, "09:05"},
               {QTime(14, 30), 14.30, "14:30"},
               {QTime(0, 0), 0.0, "00:00"},
               {QTime(23, 59), 23.59, "23:59"}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(OraPostIN(c.time), c.stored);
    EXPECT_EQ(TestoOraPostIN(OraPostIN(c.time)), QString::fromLatin1(c.shown));
  }
}

namespace {
class PostINStoreTest : public CompanyDatabaseTest {
 protected:
  PostINStoreTest() : CompanyDatabaseTest(false) {}
  // Gives the first column of the first row, or -1 without a row, so a query that finds nothing
  // cannot pass for a count of 0.
  int Count(const QString& sql) {
    QSqlQuery q = company->ExecSQL(sql);
    return q.next() ? q.value(0).toInt() : -1;
  }
};
}  // namespace

TEST_P(PostINStoreTest, WrittenSentClosedAndListed) {
  TPostINStore store(*company);
  TXPostINRow note = TPostINStore::NuovaNota(1, 1280, QDateTime(QDate(2026, 3, 2), QTime(9, 5)));
  note.Oggetto = QStringLiteral("Chiamare Rossi");
  note.Messaggio = QStringLiteral("Richiamare entro sera");
  const int k = store.Inserisci(note);
  EXPECT_EQ(k, 1);
  TXPostINRow read;
  ASSERT_TRUE(store.Carica(k, read));
  EXPECT_DOUBLE_EQ(read.Ora, 9.05);
  EXPECT_EQ(read.Data, QDate(2026, 3, 2));
  EXPECT_EQ(read.FlAperta, 1);
  // With 1280 passed to NuovaNota, the left position comes out 250 lower, at 1030.
  EXPECT_EQ(read.vLeft, 1030);
  EXPECT_EQ(read.Oggetto, QStringLiteral("Chiamare Rossi"));
  EXPECT_EQ(store.NoteDaMostrare(1), std::vector<int>{k});

  // Sent to user 2: it leaves user 1's screen and shows at user 2's search.
  read.IdUtente = 2;
  // IdUtente is the user who has the note now and IdUtenteDa the one who sent it. Sending changes
  // these two on the same row, so the key k stays valid for user 2.
  read.IdUtenteDa = 1;
  read.FlAperta = 1;
  // Salva finds the row by the key that Carica put into `read`, and returns false when that row no
  // longer exists, as the last check of this test shows.
  ASSERT_TRUE(store.Salva(read));
  EXPECT_TRUE(store.NoteDaMostrare(1).empty());
  EXPECT_EQ(store.NoteDaMostrare(2), std::vector<int>{k});
  // Closed by user 2: no longer shown on its own, still in the list.
  read.FlAperta = 0;
  ASSERT_TRUE(store.Salva(read));
  EXPECT_TRUE(store.NoteDaMostrare(2).empty());
  ASSERT_EQ(store.NoteUtente(2).size(), 1u);
  EXPECT_EQ(store.NoteUtente(2)[0].IdUtenteDa, 1);

  // Attachments numbered per note; a deleted note takes them along.
  EXPECT_EQ(store.AggiungiAllegato(k, QStringLiteral("/tmp/offerta.pdf")), 1);
  EXPECT_EQ(store.AggiungiAllegato(k, QStringLiteral("/tmp/listino.xlsx")), 2);
  EXPECT_TRUE(store.EliminaAllegato(k, 1));
  ASSERT_EQ(store.Allegati(k).size(), 1u);
  // The remaining attachment keeps its number 2. Numbers are not closed up after a deletion, so a
  // number identifies an attachment and is not its position in the list.
  EXPECT_EQ(store.Allegati(k)[0].first, 2);
  store.Elimina(k);
  EXPECT_FALSE(store.Carica(k, read));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PostINAll")), 0);
  EXPECT_FALSE(store.Salva(read)) << "a note that is gone is not written";
}

// Two threads insert 15 notes each. Inserisci has to give every note its own key even when both
// ask at the same moment, and no insert may fail because of the other.
TEST_P(PostINStoreTest, TwoConnectionsWritingAtOnceKeepEveryNote) {
  constexpr int kPerConnection = 15;
  std::atomic<int> failures{0};
  const auto writer = [&](int user) {
    try {
      // Each thread opens its own connection, because a Qt SQL connection may be used only in the
      // thread that created it.
      auto conn = tavotest::OpenCompanyDatabase(*db);
      TPostINStore store(*conn);
      for (int i = 0; i < kPerConnection; ++i) {
        TXPostINRow note = TPostINStore::NuovaNota(user, 1280, QDateTime::currentDateTime());
        store.Inserisci(note);
      }
    } catch (...) {
      // An exception that left the thread function would end the whole program through
      // std::terminate, so it is counted here and checked after both joins.
      ++failures;
    }
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PostIN")), 2 * kPerConnection);
  // 30 rows with 30 different keys: no key was given twice.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT KPostIN) FROM PostIN")), 2 * kPerConnection);
}

TEST_P(PostINStoreTest, LinkedToACustomerThroughBoundKeyValues) {
  company->ExecSQL(QStringLiteral("INSERT INTO Clienti ( IdConto, RagioneSociale ) VALUES ( 'C0001', 'Rossi' )"));
  company->ExecSQL(QStringLiteral("INSERT INTO Clienti ( IdConto, RagioneSociale ) VALUES ( 'C0002', 'Bianchi' )"));
  // A key value that would change the statement's meaning is only a value.
  TPostINStore::AggiornaKPostIN(*company, QStringLiteral("Clienti"),
                                {{QStringLiteral("IdConto"), QStringLiteral("C0001' OR '1'='1")}},
                                QStringLiteral("KPostIN"), 7);
  // Bound as a value, the whole text is compared with IdConto and matches no customer. Joined into
  // the statement it would match both rows, and the count would be 2.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Clienti WHERE KPostIN = 7")), 0);
  TPostINStore::AggiornaKPostIN(*company, QStringLiteral("Clienti"),
                                {{QStringLiteral("IdConto"), QStringLiteral("C0001")}}, QStringLiteral("KPostIN"), 7);
  EXPECT_EQ(Count(QStringLiteral("SELECT KPostIN FROM Clienti WHERE IdConto = 'C0001'")), 7);
  // Exactly one row is linked, so C0002 was left alone.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Clienti WHERE KPostIN = 7")), 1);

  // Returns the message of the XException, or an empty string when the update went through.
  const auto message = [&](const QString& table, const QVariant& value) {
    try {
      TPostINStore::AggiornaKPostIN(*company, table, {{QStringLiteral("IdConto"), value}}, QStringLiteral("KPostIN"),
                                    8);
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  };
  // The bytes spell an existing key, yet the call is refused because of the value's type.
  EXPECT_EQ(message(QStringLiteral("Clienti"), QVariant(QByteArray("C0001"))),
            QStringLiteral("Il campo 'IdConto' è di un tipo non atteso: impossibile proseguire!"));
  // A table name cannot be bound like a value, so a name that is more than an identifier has to
  // end in an exception. The count below confirms that both customers are still there.
  EXPECT_FALSE(message(QStringLiteral("Clienti; DELETE FROM Clienti"), QStringLiteral("C0001")).isEmpty());
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Clienti")), 2);
}

TAVO_INSTANTIATE_BACKENDS(PostINStoreTest);
