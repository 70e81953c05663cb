// Dashboard figures: the script model and its date functions, one script run
// with the cache table on both backends, the errors that become "!!!", and the
// builder's worker thread.
#include "replica/NotificationScripts.h"
#include "replica/dlgNotificationDetail.h"
#include "ReplicaTestHelpers.h"

#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"
#include "support/TestBackends.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using tavotest::Backend;
using tavotest::CompanyDatabaseTest;

namespace {

using replicatest::MessageOf;

// Pins the date that TNScriptVar takes as today for as long as the object lives. The date is
// static state of TNScriptVar, so the destructor sets a null QDate again even when an expectation
// or an exception leaves the scope early.
struct FixedToday {
  explicit FixedToday(const QDate& d) { TNScriptVar::SetToday(d); }
  ~FixedToday() { TNScriptVar::SetToday(QDate()); }
};

// Evaluates the text through a temporary date variable and drops the time. A text that can't be
// read as a date throws out of here, which is what the MessageOf checks below rely on.
QDate DateOf(const QString& value) { return TNScriptVar(QStringLiteral("D"), svtDate, value).AsDateTime().date(); }

// Five rows of figures, on the company database.
void FiveRows(TXDatabase& db) {
  // Data is a text column, so the scripts' date conditions run against strings such as "2026-01-10
  // 00:00:00.000" and not against a native date type.
  db.ExecSQL(QStringLiteral("CREATE TABLE ProvaFigure ( Codice INTEGER, Data VARCHAR(30), Descrizione VARCHAR(40) )"));
  // The day is i * 5, padded to two digits: row 1 gets 2026-01-05, row 2 gets 2026-01-10, row 5
  // gets 2026-01-25. The expected figures further down are counted from these dates.
  for (int i = 1; i <= 5; ++i)
    db.ExecSQL(QStringLiteral("INSERT INTO ProvaFigure ( Codice, Data, Descrizione ) VALUES ( :C, :D, :T )"),
               {{QStringLiteral(":C"), i},
                {QStringLiteral(":D"), QStringLiteral("2026-01-%1 00:00:00.000").arg(i * 5, 2, 10, QLatin1Char('0'))},
                {QStringLiteral(":T"), QStringLiteral("Riga %1").arg(i)}});
}

// The figure: rows from a code and from a date; the hint quotes both parameters and a second column.
QString CountScript(bool noCache = false) {
  // The spelling differs on purpose between declaration and use: "Dal" is used as {dal} and
  // "Totale" as "totale", so each run also covers lookup without regard to case. NoCache is the
  // last key here, which matters for the key order checked in the load test.
  return QStringLiteral(R"({
    "Params": [{"ParamName": "Soglia", "ParamType": "Intero", "ParamValue": "2"},
               {"ParamName": "Dal", "ParamType": "Data", "ParamValue": "20260110"}],
    "Values": [{"ValueName": "Totale", "ValueType": "Intero"}, {"ValueName": "Ultimo", "ValueType": "Testo"}],
    "SQL": "SELECT COUNT(*), MAX(Descrizione) FROM ProvaFigure WHERE Codice >= {Soglia} AND Data >= {dal}",
    "Titolo": "Righe dal {Dal}",
    "Valore": "totale",
    "Hint": "{Totale} righe da {Soglia}, ultima {Ultimo}",
    "DetailSQL": "SELECT * FROM ProvaFigure WHERE Codice >= {Soglia}",
    "NoCache": %1
  })")
      .arg(noCache ? QStringLiteral("true") : QStringLiteral("false"));
}

// Tells whether a run stored its figure: 0 means no row for that script id, 1 a single row that
// later runs rewrite.
int TileValuesRows(TXDatabase& db, const QString& id) {
  QSqlQuery q =
      db.ExecSQL(QStringLiteral("SELECT COUNT(*) FROM TileValues WHERE IdTile = :ID"), {{QStringLiteral(":ID"), id}});
  // A COUNT query returns a row even when nothing matches, so -1 stands for a query that gave no
  // row at all and can't be mistaken for an empty cache.
  return q.next() ? q.value(0).toInt() : -1;
}

}  // namespace

// The argument in brackets counts whole periods from today's own period. From 15 January 2026,
// month -13 is December 2024; from 3 November 2025, the end of month +2 is 31 January 2026. Weeks
// run from Monday to Sunday, so a Sunday is already its own week's end.
TEST(NotificationScriptVars, DateFunctionsOnAFixedToday) {
  struct Case {
    QDate today;
    const char* value;
    QDate expected;
  } cases[] = {
      {QDate(2026, 1, 15), "INIZIOMESE(-1)", QDate(2025, 12, 1)},
      {QDate(2026, 1, 15), "iniziomese(-13)", QDate(2024, 12, 1)},
      {QDate(2024, 2, 10), "FINEMESE(0)", QDate(2024, 2, 29)},
      {QDate(2025, 2, 10), "FINEMESE(0)", QDate(2025, 2, 28)},
      {QDate(2025, 11, 3), "FINEMESE(2)", QDate(2026, 1, 31)},
      {QDate(2026, 3, 15), "FINESETTIMANA(0)", QDate(2026, 3, 15)},    // a Sunday
      {QDate(2026, 3, 16), "INIZIOSETTIMANA(1)", QDate(2026, 3, 23)},  // a Monday
      {QDate(2026, 3, 18), "INIZIOSETTIMANA(0)", QDate(2026, 3, 16)},
      {QDate(2026, 3, 18), "OGGI(-3)", QDate(2026, 3, 15)},
      {QDate(2026, 3, 18), "OGGI", QDate(2026, 3, 18)},
      {QDate(2026, 3, 18), "INIZIOANNO(1)", QDate(2027, 1, 1)},
      {QDate(2026, 3, 18), "FINEANNO(-1)", QDate(2025, 12, 31)},
      {QDate(2026, 3, 18), "20240131", QDate(2024, 1, 31)},
      {QDate(2026, 3, 18), "05/02/2024", QDate(2024, 2, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Declared inside the loop, so each case gets its own today and the null date is back before
    // the next one.
    FixedToday today(c.today);
    EXPECT_EQ(DateOf(QString::fromLatin1(c.value)), c.expected);
  }
  // These inputs fail whatever today is, so no fixed date is needed: a letter where the offset
  // belongs, a month 13, and an empty text. The first is reported as a bad expression, the other
  // two as values that can't be converted.
  EXPECT_EQ(MessageOf([] { DateOf(QStringLiteral("OGGI(X)")); }), QStringLiteral("Espressione non valida: OGGI(X)"));
  EXPECT_EQ(MessageOf([] { DateOf(QStringLiteral("20241341")); }),
            QStringLiteral("Impossibile convertire in data il valore \"20241341\""));
  EXPECT_EQ(MessageOf([] { DateOf(QString()); }), QStringLiteral("Impossibile convertire in data il valore \"\""));
}

TEST(NotificationScriptVars, TypesGettersAndValidation) {
  // UtenteCorrente() is shared by the whole program. The fields have to be set before the
  // variables that name utente.codice and UTENTE.NOME are read.
  UtenteCorrente().Codice = 42;
  UtenteCorrente().Nome = QStringLiteral("Rossi");
  EXPECT_EQ(TNScriptVar(QStringLiteral("U"), QStringLiteral("intero"), QStringLiteral("utente.codice")).AsInteger(),
            42);
  // An integer variable with unreadable text gives 0 and doesn't throw, unlike a date variable.
  EXPECT_EQ(TNScriptVar(QStringLiteral("U"), svtInteger, QStringLiteral("abc")).AsInteger(), 0);
  EXPECT_EQ(TNScriptVar(QStringLiteral("N"), svtText, QStringLiteral("UTENTE.NOME")).AsString(),
            QStringLiteral("Rossi"));
  // An unknown type name is no error at this point: the variable is built with svtUndefined, and
  // its formatted value is empty, as checked below.
  EXPECT_EQ(TNScriptVar(QStringLiteral("N"), QStringLiteral("Sconosciuto"), QString()).VarType(), svtUndefined);
  EXPECT_EQ(TNScriptVar::GetVarTypeNameByType(svtFloat), QStringLiteral("Decimale"));
  // The getters go by the declared type and not by the text, so "1" in a text variable is still
  // refused as an integer.
  EXPECT_EQ(MessageOf([] { TNScriptVar(QStringLiteral("X"), svtText, QStringLiteral("1")).AsInteger(); }),
            QStringLiteral("E' possibile utilizzare getAsInteger solo per variabili di tipo \"Intero\""));
  EXPECT_EQ(MessageOf([] { TNScriptVar(QStringLiteral("X"), svtInteger, QStringLiteral("1")).AsString(); }),
            QStringLiteral("E' possibile utilizzare getAsString solo per variabili di tipo \"Testo\""));
  EXPECT_EQ(MessageOf([] { TNScriptVar(QStringLiteral("X"), svtText, QStringLiteral("1")).AsDateTime(); }),
            QStringLiteral("E' possibile utilizzare AsDateTime solo per variabili di tipo \"Data\""));
  // The space makes the name invalid, and the constructor itself throws, so a variable with such a
  // name never exists.
  EXPECT_EQ(MessageOf([] { TNScriptVar(QStringLiteral("Nome variabile"), svtText, QString()); }),
            QStringLiteral("Nome variabile non valido!"));

  // Stays in force to the end of the test, so OGGI(1) below is 19 March 2026.
  FixedToday today(QDate(2026, 3, 18));
  EXPECT_EQ(TNScriptVar(QStringLiteral("D"), svtDate, QStringLiteral("OGGI(1)")).FormattedValue(),
            DateToStr(QDate(2026, 3, 19)));
  // The text uses a point for thousands and a comma for decimals, and comes back from formatting
  // unchanged.
  EXPECT_EQ(TNScriptVar(QStringLiteral("F"), svtFloat, QStringLiteral("1.234,5")).FormattedValue(),
            QStringLiteral("1.234,5"));
  EXPECT_EQ(TNScriptVar(QStringLiteral("Z"), svtUndefined, QStringLiteral("x")).FormattedValue(), QString());

  // Validation is not the same as evaluation. It refuses lower case "oggi(1)", although evaluation
  // takes "iniziomese(-13)", and it accepts the incomplete "FINEM". A change to either side has to
  // keep this difference or change the table.
  struct Valid {
    const char* value;
    TNScriptVarType type;
    bool ok;
  } valid[] = {
      {"OGGI(-1)", svtDate, true},
      {"FINEM", svtDate, true},
      {"20240131", svtDate, true},
      {"20240231", svtDate, false},
      {"oggi(1)", svtDate, false},
      {"12", svtInteger, true},
      {"UTENTE.CODICE", svtInteger, true},
      {"1,5", svtInteger, false},
      {"1,5", svtFloat, true},
      {"abc", svtFloat, false},
      {"qualsiasi", svtText, true},
      {"OGGI(X)", svtDate, false},
  };
  for (const Valid& v : valid)
    EXPECT_EQ(TNScriptVar::IsValidValueForType(QString::fromLatin1(v.value), v.type), v.ok) << v.value;
  QStringList functions;
  // The same list is passed twice. The second call, for a type without functions, must empty the
  // seven entries left by the first, so the method replaces the contents and doesn't append.
  TNScriptVar::GetFunctionListByVarType(svtDate, functions);
  EXPECT_EQ(functions.size(), 7);
  EXPECT_EQ(functions.first(), QStringLiteral("OGGI(+/-N)"));
  TNScriptVar::GetFunctionListByVarType(svtFloat, functions);
  EXPECT_TRUE(functions.isEmpty());
}

// Follows one script from text to object and back, then checks which message each malformed text
// gives.
TEST(NotificationScriptLoad, KeysMessagesAndTheJsonWrittenBack) {
  const TNotificationScript script(QStringLiteral("T1"), CountScript());
  EXPECT_EQ(script.Params().Count(), 2);
  EXPECT_EQ(script.Values().Count(), 2);
  // The script asks for "totale"; what comes back is the declared entry, with the spelling of its
  // declaration.
  EXPECT_EQ(script.Value().Name(), QStringLiteral("Totale")) << "the entry's own name";
  EXPECT_EQ(script.Value().VarType(), svtInteger);
  EXPECT_FALSE(script.NoCache());
  // Each {name} becomes a bound parameter spelled as declared, so {dal} turns into :Dal. The
  // values themselves are not written into the SQL.
  EXPECT_EQ(
      script.ParameterisedText(script.SelectText()),
      QStringLiteral("SELECT COUNT(*), MAX(Descrizione) FROM ProvaFigure WHERE Codice >= :Soglia AND Data >= :Dal"));
  // Written back and read again: the same script, keys in their order.
  const QString json = script.AsJSON();
  EXPECT_TRUE(json.startsWith(QStringLiteral("{\"Params\":[{\"ParamName\":\"Soglia\",\"ParamType\":\"Intero\"")));
  // CountScript puts NoCache after DetailSQL, yet the written text has it before: AsJSON follows
  // its own key order and not that of the input.
  EXPECT_LT(json.indexOf(QStringLiteral("\"NoCache\"")), json.indexOf(QStringLiteral("\"DetailSQL\"")));
  const TNotificationScript again(QStringLiteral("T1"), json);
  // Writing must be stable: a script read from its own output has to give the same text again.
  EXPECT_EQ(again.AsJSON(), json);
  EXPECT_EQ(again.DetailSelectText(), script.DetailSelectText());
  // The parameter keeps its raw text. Reading and writing must not turn "20260110" into a
  // formatted date.
  EXPECT_EQ(again.Params().Item(1)->Value(), QStringLiteral("20260110"));

  // The cases also fix the order of the checks. A missing "Params" is accepted, but one that is
  // not an array is refused. The last case lacks "SQL" as well, yet the message is about
  // "ValueType", because the entries of "Values" are read before the SQL.
  struct Bad {
    QString json;
    QString message;
  } bad[] = {
      {QStringLiteral("[1]"), QStringLiteral("Script JSon non valido: [1]")},
      {QStringLiteral(R"({"Values": 3})"), QStringLiteral("Script JSon non valido: array \"Values\" non trovato")},
      {QStringLiteral(R"({"Params": {}, "Values": []})"),
       QStringLiteral("Script JSon non valido: array \"Params\" non trovato")},
      {QStringLiteral(R"({"Values": [], "Titolo": "t"})"), QStringLiteral("Value 'SQL' not found")},
      {QStringLiteral(
           R"({"Values": [{"ValueName": "A", "ValueType": "Testo"}], "SQL": "s", "Titolo": "t", "Valore": "B", "Hint": ""})"),
       QStringLiteral("Nome variabile B non valida in elemento Valore")},
      {QStringLiteral(R"({"Values": [{"ValueName": "A"}]})"), QStringLiteral("Value 'ValueType' not found")},
  };
  // Only the constructor runs inside MessageOf, so each of these errors has to appear at load
  // time, before any query.
  for (const Bad& b : bad)
    EXPECT_EQ(MessageOf([&] { TNotificationScript(QStringLiteral("X"), b.json); }), b.message) << b.json.toStdString();
}

// Gives the database cases five known rows and a helper that runs a builder and returns its first
// result. TileValues starts without the rows of these scripts, so the cache counts below begin at
// zero.
class NotificationRunTest : public CompanyDatabaseTest {
 protected:
  NotificationRunTest() : CompanyDatabaseTest(false) {}
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    FiveRows(*company);
    // The current user is shared state, which TypesGettersAndValidation sets to 42; here every
    // case starts from 7.
    UtenteCorrente().Codice = 7;
  }
  // One script run on the builder (its own connection), the first result.
  TNotificationScriptResult RunOne(TNotificationBuilder& builder) {
    // The results belong to the builder and are held only by reference here. The return below
    // copies the first one, so it outlives both the next Execute and the builder itself.
    const TNotificationScriptResults& results = builder.Execute();
    EXPECT_EQ(results.size(), builder.Scripts().size());
    return results.empty() ? TNotificationScriptResult() : *results.front();
  }
};

// The order of the steps is the test: compute, read back from the cache, bypass the cache, then
// let the cached row grow old. Each step depends on the rows and the cache left by the one before.
TEST_P(NotificationRunTest, FigureTitleAndHintThenTheCachedFigure) {
  TNotificationBuilder builder(company.get());
  builder.AddScript(QStringLiteral("T1"), CountScript());
  TNotificationScriptResult first = RunOne(builder);
  ASSERT_EQ(first.Stato(), nrsCompleted) << first.Messaggio().toStdString();
  // Codes 2..5 with dates from 10 January: codes 2 (10th) to 5 (25th).
  EXPECT_EQ(first.Valore(), QStringLiteral("4"));
  // Parameters in the title are shown formatted for the user, so the stored "20260110" appears as
  // a date in the local form.
  EXPECT_EQ(first.Titolo(), QStringLiteral("Righe dal ") + DateToStr(QDate(2026, 1, 10)));
  EXPECT_EQ(first.Messaggio(), QStringLiteral("4 righe da 2, ultima Riga 5"));
  EXPECT_EQ(TileValuesRows(*company, QStringLiteral("T1")), 1);

  // Within the validity the old figure comes back, even though the data changed.
  company->ExecSQL(QStringLiteral("DELETE FROM ProvaFigure WHERE Codice = 5"));
  // With code 5 deleted, a fresh count would be 3. The 4 expected here can therefore only come
  // from the stored row, and the hint comes back with it.
  TNotificationScriptResult cached = RunOne(builder);
  EXPECT_EQ(cached.Stato(), nrsCompleted);
  EXPECT_EQ(cached.Valore(), QStringLiteral("4"));
  EXPECT_EQ(cached.Messaggio(), first.Messaggio());
  EXPECT_TRUE(cached.UltimoAggiornamento().isValid());

  // Not cached: the new figure, and no row in the cache table.
  TNotificationBuilder fresh(company.get());
  // Another id, so this script can't meet the row stored for T1.
  fresh.AddScript(QStringLiteral("T2"), CountScript(true));
  TNotificationScriptResult uncached = RunOne(fresh);
  EXPECT_EQ(uncached.Valore(), QStringLiteral("3"));
  EXPECT_EQ(TileValuesRows(*company, QStringLiteral("T2")), 0);

  // An old cached row is recomputed and rewritten in place.
  company->ExecSQL(QStringLiteral("UPDATE TileValues SET LastUpdated = :D"),
                   {{QStringLiteral(":D"), QDateTime(QDate(2020, 1, 1), QTime(8, 0))}});
  // The same builder as before, now facing a row dated 2020, counts codes 2, 3 and 4. The row
  // count after it shows an update and not a second insert.
  EXPECT_EQ(RunOne(builder).Valore(), QStringLiteral("3"));
  EXPECT_EQ(TileValuesRows(*company, QStringLiteral("T1")), 1);
}

TEST_P(NotificationRunTest, ErrorsBecomeTheMarkAndValuesStayValues) {
  // Builds a new builder for each call and returns a copy of the result. The calls use different
  // ids, so a figure stored by one can't be handed to another.
  const auto run = [&](const QString& id, const QString& json) {
    TNotificationBuilder builder(company.get());
    builder.AddScript(id, json);
    return RunOne(builder);
  };
  // No row: every value is empty, and an empty text is no date.
  const TNotificationScriptResult empty = run(QStringLiteral("E1"), QStringLiteral(R"({
    "Values": [{"ValueName": "Giorno", "ValueType": "Data"}],
    "SQL": "SELECT Data FROM ProvaFigure WHERE Codice > 100", "Titolo": "Vuota", "Valore": "Giorno", "Hint": "{Giorno}"})"));
  // A failed conversion doesn't leave Execute as an exception. It ends in the result: state
  // nrsErrors, "!!!" as the figure and the error text in place of the hint. The title needs no
  // value from the query and is still filled in.
  EXPECT_EQ(empty.Stato(), nrsErrors);
  EXPECT_EQ(empty.Valore(), QStringLiteral("!!!"));
  EXPECT_EQ(empty.Titolo(), QStringLiteral("Vuota"));
  EXPECT_EQ(empty.Messaggio(), QStringLiteral("Impossibile convertire in data il valore \"\""));

  const TNotificationScriptResult columns = run(QStringLiteral("E2"), QStringLiteral(R"({
    "Values": [{"ValueName": "A", "ValueType": "Intero"}, {"ValueName": "B", "ValueType": "Intero"}],
    "SQL": "SELECT COUNT(*) FROM ProvaFigure", "Titolo": "t", "Valore": "A", "Hint": ""})"));
  EXPECT_EQ(columns.Valore(), QStringLiteral("!!!"));
  // Two values are declared but the query returns one column. Values are matched to columns by
  // position, so the missing one is an error and not an empty value.
  EXPECT_EQ(columns.Messaggio(), QStringLiteral("Query con numero campi inferiori ai valori attesi."));

  // A text parameter is a value of the query, never SQL.
  const TNotificationScriptResult injected = run(QStringLiteral("E3"), QStringLiteral(R"({
    "Params": [{"ParamName": "Cerca", "ParamType": "Testo", "ParamValue": "1; DROP TABLE ProvaFigure"}],
    "Values": [{"ValueName": "N", "ValueType": "Intero"}],
    "SQL": "SELECT COUNT(*) FROM ProvaFigure WHERE Descrizione = {Cerca}", "Titolo": "t", "Valore": "N",
    "Hint": "cercato {Cerca}", "NoCache": true})"));
  EXPECT_EQ(injected.Stato(), nrsCompleted) << injected.Messaggio().toStdString();
  // The whole parameter text is compared with Descrizione, which no row equals, so the count is 0
  // and the run still completes. The table must then still hold its five rows.
  EXPECT_EQ(injected.Valore(), QStringLiteral("0"));
  EXPECT_EQ(injected.Messaggio(), QStringLiteral("cercato 1; DROP TABLE ProvaFigure"));
  QSqlQuery still = company->ExecSQL(QStringLiteral("SELECT COUNT(*) FROM ProvaFigure"));
  ASSERT_TRUE(still.next());
  EXPECT_EQ(still.value(0).toInt(), 5);

  // Two statements in the script's text are refused, not run; a ";" in a literal or a last one is no second statement.
  const auto oneColumn = [](const QString& sql) {
    // The SQL is put into the JSON as it stands, so the texts passed here must not contain a
    // double quote, which would end the JSON string.
    return QStringLiteral(R"({"Values": [{"ValueName": "N", "ValueType": "Testo"}], "SQL": "%1",
      "Titolo": "t", "Valore": "N", "Hint": "", "NoCache": true})")
        .arg(sql);
  };
  const TNotificationScriptResult twice =
      run(QStringLiteral("E4"), oneColumn(QStringLiteral("SELECT 1; DELETE FROM ProvaFigure")));
  EXPECT_EQ(twice.Valore(), QStringLiteral("!!!"));
  EXPECT_TRUE(
      twice.Messaggio().startsWith(QStringLiteral("Il testo SQL dello script deve contenere una sola istruzione")));
  // Three semicolons that don't separate statements: one in a literal, one in a line comment, and
  // a last one after the comment's line break, followed only by blanks.
  EXPECT_EQ(run(QStringLiteral("E5"), oneColumn(QStringLiteral("SELECT 'a;b' -- ; DELETE\n;  "))).Valore(),
            QStringLiteral("a;b"));
  // The constructor accepts the two statements in DetailSQL. The refusal comes from
  // InitDetailQuery, before the dialog could open the query.
  TNotificationScript withDetail(QStringLiteral("E6"),
                                 QStringLiteral(R"({"Values": [{"ValueName": "N", "ValueType": "Intero"}],
    "SQL": "SELECT 1", "Titolo": "t", "Valore": "N", "Hint": "", "DetailSQL": "SELECT 1; DELETE FROM ProvaFigure"})"));
  TXQuery detail;
  detail.SetDatabaseName(QStringLiteral("GlobalDatabase"));
  EXPECT_FALSE(MessageOf([&] { withDetail.InitDetailQuery(detail); }).isEmpty());
  // One count covers both attempts: neither E4 nor E6 may have deleted the rows.
  QSqlQuery after = company->ExecSQL(QStringLiteral("SELECT COUNT(*) FROM ProvaFigure"));
  ASSERT_TRUE(after.next());
  EXPECT_EQ(after.value(0).toInt(), 5);
}

TEST_P(NotificationRunTest, WorkerRunsOnItsOwnConnectionAndStopsWithTheBuilder) {
  // Taken before any builder exists, so the comparison at the end shows that the worker's
  // connection was removed and no other one was lost.
  const QStringList namesBefore = QSqlDatabase::connectionNames();
  int completions = 0;
  bool onUiThread = false;
  {
    TNotificationBuilder builder(company.get());
    builder.AddScript(QStringLiteral("A1"), CountScript(true));
    builder.OnComplete = [&] {
      ++completions;
      // Recorded inside the callback, because only there does the current thread say where the
      // completion is delivered.
      onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    builder.ExecuteAsync();
    // True right after the call: the run is not finished on the calling thread before ExecuteAsync
    // returns.
    EXPECT_TRUE(builder.IsRunning());
    QElapsedTimer waited;
    // The completion arrives on this thread, so the loop has to keep events moving with qWait; a
    // plain sleep would block it. The 20 seconds only limit how long a failing run can hang.
    waited.start();
    while (completions == 0 && waited.elapsed() < 20000) QTest::qWait(10);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(onUiThread);
    EXPECT_FALSE(builder.IsRunning());
    ASSERT_EQ(builder.ScriptResults().size(), 1u);
    EXPECT_EQ(builder.ScriptResults().front()->Valore(), QStringLiteral("4"));
  }
  // A slow figure, the builder gone mid-run: its destructor waits, no completion follows.
  const QString slow = GetParam() == Backend::PostgreSQL
                           ? QStringLiteral("SELECT COUNT(*) FROM ( SELECT pg_sleep(1.5) ) s")
                           : QStringLiteral(
                                 "WITH RECURSIVE n(i) AS ( SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000 ) "
                                 "SELECT COUNT(*) FROM n");
  // The callback below counts in the same variable, so the completion of the first run must be
  // cleared first.
  completions = 0;
  QElapsedTimer took;
  {
    TNotificationBuilder builder(company.get());
    builder.AddScript(QStringLiteral("S1"),
                      QStringLiteral(R"({"Values": [{"ValueName": "N", "ValueType": "Intero"}], "SQL": "%1",
                        "Titolo": "lenta", "Valore": "N", "Hint": "", "NoCache": true})")
                          .arg(slow));
    builder.OnComplete = [&] { ++completions; };
    builder.ExecuteAsync();
    // Gives the worker time to start while the query, 1.5 seconds on PostgreSQL and three million
    // recursion steps on the other backend, is meant to be still running when the scope ends.
    QTest::qWait(100);
    took.start();
  }
  // Lets events run once more, so a completion still queued for the destroyed builder would show
  // up in the count.
  QTest::qWait(200);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(QSqlDatabase::connectionNames(), namesBefore) << "the worker's connection is gone";

  // A connection that cannot be opened: the synchronous run passes the failure on, the worker ends silently.
  TXDatabase closed;
  // The database has no connection settings, so the builder has nothing it could open.
  TNotificationBuilder broken(&closed);
  broken.AddScript(QStringLiteral("B1"), CountScript(true));
  EXPECT_FALSE(MessageOf([&] { broken.Execute(); }).isEmpty());
  EXPECT_FALSE(broken.IsRunning());
  broken.OnComplete = [&] { ++completions; };
  broken.ExecuteAsync();
  // An absence can't be waited for, so the test allows a fixed time and then checks that no
  // completion came and that the worker is no longer marked as running.
  QTest::qWait(300);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(broken.IsRunning());
}

TEST_P(NotificationRunTest, DetailDialogShowsTheDetailRowsWithTheirFormats) {
  TNotificationScript script(QStringLiteral("D1"), QStringLiteral(R"({
    "Params": [{"ParamName": "Soglia", "ParamType": "Intero", "ParamValue": "2"}],
    "Values": [{"ValueName": "N", "ValueType": "Intero"}],
    "SQL": "SELECT COUNT(*) FROM ProvaFigure", "Titolo": "Figure", "Valore": "N", "Hint": "",
    "DetailSQL": "SELECT Codice, Codice * 1.5 AS Importo_DVI, Codice * 2.5 AS Altro FROM ProvaFigure WHERE Codice >= {soglia}"})"));
  TXQuery query;
  query.SetDatabaseName(QStringLiteral("GlobalDatabase"));
  // Only text and parameters are checked at this point: {soglia} has become :Soglia with the
  // declared spelling. The test looks for an open query after InitDlg.
  script.InitDetailQuery(query);
  EXPECT_EQ(
      query.SQLText(),
      QStringLiteral(
          "SELECT Codice, Codice * 1.5 AS Importo_DVI, Codice * 2.5 AS Altro FROM ProvaFigure WHERE Codice >= :Soglia"));

  TfdlgNotificationDetail dlg;
  dlg.InitDlg(&script, &query);
  EXPECT_TRUE(query.Active());
  // The threshold 2 is bound as a value, which leaves codes 2 to 5.
  EXPECT_EQ(query.RecordCount(), 4);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Dettagli tile selezionata"));
  ASSERT_NE(query.FindField(QStringLiteral("Importo_DVI")), nullptr);
  // The display format depends on the column's name: the _DVI ending selects the application's own
  // value format, while Altro, also a decimal number, falls back to "#,##0.00".
  EXPECT_EQ(query.FindField(QStringLiteral("Importo_DVI"))->DisplayFormat(),
            FormatiApplicazione().GetDisplay(fnValoreIT));
  EXPECT_EQ(query.FindField(QStringLiteral("Altro"))->DisplayFormat(), QStringLiteral("#,##0.00"));
  EXPECT_EQ(dlg.KDBGriglia1->model()->rowCount(), 4);

  // Shown by a tile: its title, and "&Esegui" only with a menu choice.
  QObject tile;
  // The title travels as a dynamic property, so a plain QObject can stand for the tile.
  tile.setProperty("Titolo", QStringLiteral("Ordini aperti"));
  script.SetTileObject(&tile);
  TfdlgNotificationDetail withTile;
  withTile.InitDlg(&script, &query);
  // A child widget reports isVisible() as false until its window is shown, so without show() the
  // button check would pass for the wrong reason.
  withTile.show();
  EXPECT_EQ(withTile.windowTitle(), QStringLiteral("Ordini aperti"));
  EXPECT_FALSE(withTile.btOk->isVisible());
  EXPECT_EQ(withTile.btOk->text(), QStringLiteral("&Esegui"));
  script.SetSceltaMenu(QStringLiteral("AGEN0001"));
  // The menu choice was set after the previous dialog had been prepared, so a new dialog is set up
  // to see its effect.
  TfdlgNotificationDetail withChoice;
  withChoice.InitDlg(&script, &query);
  withChoice.show();
  EXPECT_TRUE(withChoice.btOk->isVisible());
}

// Runs every TEST_P of this fixture on each backend; the slow query above picks its SQL by
// GetParam().
TAVO_INSTANTIATE_BACKENDS(NotificationRunTest);
