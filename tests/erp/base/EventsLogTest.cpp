// The events log: rows and their catalogue on both databases, the header of
// the informative rows, failures shown or collected without losing the
// caller's transaction.
#include <QDateTime>
#include <QSysInfo>

#include "erp/base/BaseRulesFixture.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/KUTFunctions.h"

using namespace baserules;

namespace {

// Gives the tests the log as a list in key order and a row count per table, both read from the
// database and not from the rules that wrote it.
class EventsLogTest : public BaseRulesTest {
 protected:
  // Key, date and text stay QVariant so that a NULL can be told apart from a zero or an empty
  // text.
  struct Row {
    QVariant key;
    QString evento;
    int stato = 0;
    QVariant data;
    QVariant log;
  };
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    // Later rows get higher keys, so ordering by key returns the events in the order they were
    // written.
    QSqlQuery q = conn->ExecSQL("SELECT KLogEvento, IdEvento, FlStato, Data, Log FROM EventiLog ORDER BY KLogEvento");
    while (q.next()) rows.push_back({q.value(0), q.value(1).toString(), q.value(2).toInt(), q.value(3), q.value(4)});
    return rows;
  }
  int Count(const QString& table) { return Scalar("SELECT COUNT(*) FROM " + table).toInt(); }
};

// A driver may return the timestamp as a date or as text, as with SQLite, which has no date type.
// Text in another format gives an invalid value, which the caller asserts against.
QDateTime StoredDateTime(const QVariant& v) {
  if (v.userType() == QMetaType::QDateTime) return v.toDateTime();
  return QDateTime::fromString(v.toString(), "yyyy-MM-dd HH:mm:ss.zzz");
}

TEST_P(EventsLogTest, WritesOneRowWithKeyAndLocalTimeFromTheDatabase) {
  // Two seconds of margin on each side absorb rounding and small differences between the clock
  // read here and the database's.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
  rules->RegistraLogEventi("MOBIL", 2, {"a", "b"});
  const QDateTime after = QDateTime::currentDateTime().addSecs(2);

  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].key.isNull());
  EXPECT_EQ(rows[0].evento, "MOBIL");
  EXPECT_EQ(rows[0].stato, 2);
  // Each entry is closed by CR LF, the last one included.
  EXPECT_EQ(rows[0].log.toString(), "a\r\nb\r\n");
  // Local wall-clock time, also on SQLite whose CURRENT_TIMESTAMP is UTC.
  const QDateTime stamped = StoredDateTime(rows[0].data);
  ASSERT_TRUE(stamped.isValid()) << rows[0].data.toString().toStdString();
  // Only the date and time parts are kept, so a time zone attached by the driver does not shift
  // the comparison. A stamp in UTC would miss the window by the local offset.
  const QDateTime local(stamped.date(), stamped.time());
  EXPECT_LE(QDateTime(before.date(), before.time()), local);
  EXPECT_GE(QDateTime(after.date(), after.time()), local);
  // The first event with a code also creates its catalogue row, described as "Evento " followed by
  // the code.
  EXPECT_EQ(Scalar("SELECT DsEvento FROM EventiAppl WHERE IdEvento = 'MOBIL'").toString(), "Evento MOBIL");
  EXPECT_TRUE(presenter->Shown().empty());

  // Later events keep the description and get a new key; an empty list is an
  // empty text, not a missing one.
  Exec("UPDATE EventiAppl SET DsEvento = 'Riallineamento' WHERE IdEvento = 'MOBIL'");
  rules->RegistraLogEventi("MOBIL", 0, {});
  rules->RegistraLogEventi("mobil", -1, {"x"});
  rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LT(rows[0].key.toLongLong(), rows[1].key.toLongLong());
  EXPECT_LT(rows[1].key.toLongLong(), rows[2].key.toLongLong());
  EXPECT_FALSE(rows[1].log.isNull());
  EXPECT_EQ(rows[1].log.toString(), "");
  EXPECT_EQ(rows[2].stato, -1);
  EXPECT_EQ(Count("EventiAppl"), 1) << "a code in other case is the same code";
  EXPECT_EQ(Scalar("SELECT DsEvento FROM EventiAppl").toString(), "Riallineamento");
}

// Both entry points must ignore an empty code, and neither may leave a catalogue row behind.
TEST_P(EventsLogTest, EmptyCodeWritesNothing) {
  rules->RegistraLogEventi("", 0, {"a"});
  rules->RegistraLogEventiInfo("", 0, "m");
  EXPECT_EQ(Count("EventiLog"), 0);
  EXPECT_EQ(Count("EventiAppl"), 0);
}

TEST_P(EventsLogTest, InfoRowsStartWithUserTimeAndComputer) {
  // The current user is shared state, set here for the header line and reset at the end so that
  // later tests do not run as user 7.
  UtenteCorrente().Codice = 7;
  UtenteCorrente().Nome = "Rossi";
  const struct {
    QString message;
    QString tail;
  } cases[] = {{"Fatto", "Messaggio: \r\nFatto\r\n"}, {"", "Messaggio: \r\n\r\n"}};
  for (const auto& c : cases) {
    // Removes the row of the previous case, so exactly one row is expected each time.
    Exec("DELETE FROM EventiLog");
    rules->RegistraLogEventiInfo("CONFG", 1, c.message);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const QStringList lines = rows[0].log.toString().split("\r\n");
    // Guards the indexed reads below. The three header lines and the message title already make
    // four parts.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Utente=7 Rossi");
    EXPECT_TRUE(lines[1].startsWith("Data/Ora: ")) << lines[1].toStdString();
    // The label "Data/Ora: " is ten characters long, so the date starts at position 10.
    EXPECT_TRUE(QDateTime::fromString(lines[1].mid(10), "dd/MM/yyyy HH:mm:ss").isValid()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "Nome PC: " + CartelleSpeciali().NomeComputer());
    EXPECT_TRUE(rows[0].log.toString().endsWith(c.tail)) << rows[0].log.toString().toStdString();
  }
  UtenteCorrente() = TUtenteCorrente{};
}

TEST_P(EventsLogTest, FailureIsCollectedOrShownAndLeavesNothingBehind) {
  // Without the table the log row cannot be written, so every call below takes the failure path.
  Exec("DROP TABLE EventiLog");
  {
    // While this object is alive, messages go to its text. The block ends before the last call,
    // whose message must therefore reach the presenter.
    ScopedMessageCollection collecting;
    rules->RegistraLogEventi("MOBIL", 2, {"a"});
    const QString collected = collecting.Text();
    EXPECT_TRUE(collected.contains("Errore in registrazione log evento MOBIL\n")) << collected.toStdString();
    // Being longer than the heading shows that the cause follows it.
    EXPECT_GT(collected.size(), QString("Errore in registrazione log evento MOBIL\n").size()) << "database message";
  }
  EXPECT_TRUE(presenter->Shown().empty()) << "collected, not shown";
  EXPECT_EQ(Count("EventiAppl"), 0) << "the catalogue row went back with the failed row";

  rules->RegistraLogEventiInfo("CAIRS", 0, "m");
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_TRUE(presenter->Shown()[0].text.startsWith("Errore in registrazione log evento CAIRS\n"));
  EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Exclamation);
}

TEST_P(EventsLogTest, FailureInsideTheCallersTransactionKeepsItUsable) {
  // The catalogue row is there from the start, so only the write to the log can fail in the first
  // call.
  Exec("INSERT INTO EventiAppl ( IdEvento, DsEvento ) VALUES ( 'MOBIL', 'x' )");
  conn->StartTransaction();
  Exec("INSERT INTO Divise ( IdDivisa, DsDivisa ) VALUES ( 'USD', 'Dollaro' )");
  // Renaming makes the next write fail inside the open transaction, and unlike dropping the table
  // it can be undone for the second attempt.
  Exec("ALTER TABLE EventiLog RENAME TO EventiLogVecchi");
  rules->RegistraLogEventi("MOBIL", 2, {"a"});
  EXPECT_EQ(presenter->Shown().size(), 1u);
  Exec("ALTER TABLE EventiLogVecchi RENAME TO EventiLog");
  // This call works only if the failed write left the caller's transaction open and able to run
  // further statements.
  rules->RegistraLogEventi("MOBIL", 0, {"b"});
  conn->Commit();
  // The currency was inserted before the failure, so finding it after the commit shows that only
  // the failed log write was undone.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Divise").toInt(), 1);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].log.toString(), "b\r\n");
}

TAVO_INSTANTIATE_BACKENDS(EventsLogTest);

}  // namespace
