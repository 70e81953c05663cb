// The base module's shared routines: access rights and the menu-choice
// launch on the DEMO company, and the plain text, date and time routines.
#include "DMIBaseTestSupport.h"

#include "erp/base/DMI_Base.Routines.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

#include <gtest/gtest.h>

namespace {

using basetest::DMIBaseTest;

// Exercises the base module's free routines: access rights and the opening of views, obsolete
// codes, text and time conversion, and the copying of records. The access tests start from an
// empty Accessi table, add their own rows and read them through the module's query, directly or by
// way of ApriFormScelta, with a fake form and a fake menu window recording the calls. The
// conversion test needs no database. The copying tests use one stored note as the source for a
// table and for a client table.
class AccessTest : public DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // Returning from the base SetUp on a skip does not end this one, so a missing company has to
    // be caught here.
    if (!company) return;
    Exec("DELETE FROM Accessi");
    Module();
  }
  // The visibility is ten times the access type, so a test can tell whether the two values were
  // mixed up.
  void Row(int user, const char* program, int type) {
    company->ExecSQL("INSERT INTO Accessi (IdUtente, Programma, TipoAccesso, Visibilita) VALUES (:u, :p, :t, :v)",
                     {{"u", user}, {"p", QString::fromUtf8(program)}, {"t", type}, {"v", type * 10}});
  }
  // Both outputs start at -1, a value no row here holds, so an output left unset would be noticed.
  int Access(int user, const QString& program) {
    int type = -1, visibility = -1;
    LeggiAccessoProgramma(Module().lkqAccessi, user, program, type, visibility);
    return type;
  }
};

TEST_P(AccessTest, RowsOfTheUserWinAndTheLongerCode) {
  EXPECT_EQ(Access(5, "XZQV0"), 3);  // no row at all: refused
  Row(0, "*", 1);
  Row(5, "XZQV", 3);
  struct Case {
    int user;
    const char* program;
    int type;
  };
  // User 5 gets 3 for XZQV0 from the prefix row XZQV, but for ABCD1 has no matching row yet and
  // falls back to the "*" row of user 0. User 7 has no rows and gets the same 1. Lower case must
  // match too, and the quote in O'Brien must not break the lookup.
  const Case cases[] = {{5, "XZQV0", 3}, {7, "XZQV0", 1}, {5, "ABCD1", 1}, {0, "xzqv0", 1}, {5, "O'Brien", 1}};
  for (const Case& c : cases) EXPECT_EQ(Access(c.user, QString::fromUtf8(c.program)), c.type) << c.user << c.program;
  Row(5, "XZQV0", 2);  // the whole code wins over the module prefix
  Row(5, "", 4);       // the empty program loses to everything
  EXPECT_EQ(Access(5, "xzqv0"), 2);
  // XZQV9 does not match the new XZQV0 row, so the shorter prefix still decides.
  EXPECT_EQ(Access(5, "XZQV9"), 3);
  EXPECT_EQ(Access(5, "ABCD1"), 4);  // the user's own rows win over user 0's
}

// Records what the launch does to a view. The -1 values show whether InitProtezioni ran, and the
// counters tell a first opening from a mere bring to front.
struct FakeForm : TFormScelta {
  int accesso = -1, visibilita = -1, modo = -1, shown = 0, fronted = 0;
  QString help;
  void InitProtezioni(int a, int v, const QString& h, int m) override {
    accesso = a, visibilita = v, help = h, modo = m;
  }
  void Show() override { ++shown; }
  void BringToFront() override { ++fronted; }
};

// Plays the menu's main window: it keeps the last choice and its help text, and counts the
// requests to close the child window.
struct FakeWindow : TMenuSceltaWindow {
  QString scelta, help;
  int children = 0, closed = 0;
  QString UltimaScelta() const override { return scelta; }
  void SetUltimaScelta(const QString& s) override { scelta = s; }
  QString UltimaSceltaHelp() const override { return help; }
  void SetUltimaSceltaHelp(const QString& h) override { help = h; }
  int MDIChildCount() const override { return children; }
  void MDIChildClose() override { ++closed; }
};

TEST_P(AccessTest, MenuChoiceOpensOnceAndRefusesEvenAnOpenView) {
  Row(0, "*", 1);
  Row(5, "XZQV", 3);
  FakeWindow window;
  // The global now points to a local object, so it has to be cleared again before the function
  // ends.
  SetMenuSceltaWindow(&window);
  FakeForm form;
  // The creator hands out the address of a local form, so the launch must not delete it. The name
  // matters too, since the last part of the test derives a program code from it.
  const TFormSceltaClass cls{"TfXzqvAgentiViewSincronizzazione", [&form] { return &form; }};

  user.IdUtente = 7;
  window.scelta = "XZQV0;1";
  window.help = "Aiuto";
  // A null reference means the view is not open; the launch fills it, and the next call recognises
  // the open view by it.
  TFormScelta* ref = nullptr;
  EXPECT_TRUE(ApriFormScelta(cls, ref, 3));
  EXPECT_EQ(ref, &form);
  // User 7 has no row yet, so type 1 and visibility 10 come from the "*" row of user 0.
  EXPECT_EQ(form.accesso, 1);
  EXPECT_EQ(form.visibilita, 10);
  EXPECT_EQ(form.help, "Aiuto");
  EXPECT_EQ(form.modo, 3);
  EXPECT_EQ(form.shown, 1);
  EXPECT_EQ(window.scelta, "");  // cleared after the launch

  // The last choice was emptied, so the access is now looked up by the class name, which for user
  // 7 still ends at the "*" row.
  EXPECT_FALSE(ApriFormScelta(cls, ref, 3));  // open already: to the front
  EXPECT_EQ(form.fronted, 1);
  EXPECT_EQ(form.shown, 1);

  user.IdUtente = 5;
  // XZQV0 falls under user 5's prefix row with type 3, which refuses the program.
  window.scelta = "XZQV0";
  EXPECT_FALSE(ApriFormScelta(cls, ref, 3));
  EXPECT_EQ(form.fronted, 1);  // refused before the open view is brought forward
  EXPECT_EQ(Shown(), QStringList{"Accesso non consentito al programma!"});
  EXPECT_EQ(window.closed, 1);
  EXPECT_EQ(window.scelta, "");

  // Without a last choice the program is the class name less its first two letters.
  Row(7, "XzqvAgentiViewSincronizzazione", 3);
  user.IdUtente = 7;
  // A separate null reference, so the refusal can be seen to happen before a form is created: it
  // stays null.
  TFormScelta* other = nullptr;
  EXPECT_FALSE(ApriFormScelta(cls, other, 3));
  EXPECT_EQ(other, nullptr);
  SetMenuSceltaWindow(nullptr);
}

TEST_P(AccessTest, ObsoleteValues) {
  TXQuery divisa;
  divisa.SetDatabase(company.get());
  divisa.SetSQLText("SELECT IdDivisa FROM Divise WHERE IdDivisa = 'ITL'");
  divisa.Open();
  TXField* campo = divisa.FieldByName("IdDivisa");
  const DayNumber in2002 = dayNumberFromDate(QDate(2002, 3, 1));
  const DayNumber in2001 = dayNumberFromDate(QDate(2001, 3, 1));
  // The lira is refused for a date in 2002 and accepted for one in 2001. Setting the fourth
  // argument to true lets it through in 2002 as well.
  EXPECT_FALSE(ControllaValoreObsoleto(Module().lkDivisePRT, campo, false, false, in2002, ""));
  EXPECT_TRUE(ControllaValoreObsoleto(Module().lkDivisePRT, campo, false, true, in2002, ""));
  EXPECT_TRUE(ControllaValoreObsoleto(Module().lkDivisePRT, campo, false, false, in2001, ""));

  Exec("UPDATE AliquoteIVA SET FlUtilizzo = 1 WHERE IdIva = '4'");
  TXQuery iva;
  iva.SetDatabase(company.get());
  // The codes sort as text, so '22' comes before '4' and the valid rate is checked first.
  iva.SetSQLText("SELECT IdIva FROM AliquoteIVA WHERE IdIva IN ('4', '22') ORDER BY IdIva");
  iva.Open();  // '22' first
  TXField* codice = iva.FieldByName("IdIva");
  EXPECT_TRUE(ControllaValoreObsoleto(Module().lkAliquoteIva, codice, false, false, in2002, ""));
  // Also shows that the refusal of the lira above asked the user nothing.
  EXPECT_TRUE(Shown().isEmpty());
  iva.Next();  // '4': obsolete, the user is asked (No by default)
  EXPECT_FALSE(ControllaValoreObsoleto(Module().lkAliquoteIva, codice, false, false, in2002, ""));
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_EQ(Shown()[0], "Il campo \"Codice IVA\" contiene un valore obsoleto o non utilizzabile. Proseguo ?");
  // The queued answer is used by the next question, so the same record that was refused is now
  // accepted.
  presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(ControllaValoreObsoleto(Module().lkAliquoteIva, codice, false, false, in2002, ""));
}

TAVO_INSTANTIATE_BACKENDS(AccessTest);

TEST(BaseRoutines, TextsDatesAndTimes) {
  QStringList parts;
  // Parts are trimmed and an empty one in the middle is kept, which makes four; a separator at the
  // very end adds none, so "a;" gives one.
  EXPECT_EQ(DividiStringa("a; b;;c", ';', parts), 4);
  EXPECT_EQ(parts, (QStringList{"a", "b", "", "c"}));
  EXPECT_EQ(DividiStringa("a;", ';', parts), 1);
  EXPECT_EQ(DividiStringa("", ';', parts), 0);
  EXPECT_EQ(VirgolaInPunto("1,5,2"), "1.5.2");

  QString text;
  // 3725 is 1 hour, 2 minutes and 5 seconds, and the sign goes before the whole text. Hours are
  // not wrapped into days: 360000 seconds give 100.
  const std::pair<int, const char*> seconds[] = {{-3725, "-01:02:05"}, {59, "00:00:59"}, {360000, "100:00:00"}};
  for (const auto& [s, t] : seconds) {
    FormattaSecondi(s, true, text);
    EXPECT_EQ(text, t) << s;
  }
  // With the flag true a zero becomes an empty text, and with false it is written out.
  FormattaSecondi(0, true, text);
  EXPECT_EQ(text, "");
  FormattaSecondi(0, false, text);
  EXPECT_EQ(text, "00:00:00");
  FormattaMillisecondi(false, text, OreInMillisecondi(1, 2, 3, 45));
  EXPECT_EQ(text, "01:02:03:045");
  int h, m, s, ms;
  // 3723045 is 3600000 + 120000 + 3000 + 45.
  MillisecondiInOre(3723045, h, m, s, ms);
  EXPECT_EQ((std::vector<int>{h, m, s, ms}), (std::vector<int>{1, 2, 3, 45}));
  SecondiInOre(3725, h, m, s);
  EXPECT_EQ(OreInSecondi(h, m, s), 3725);
  // The decimals are minutes, not a fraction of an hour: 8.30 is 8 * 60 + 30 = 510. A binary 0.59
  // may lie slightly below its decimal value, so the 59 also guards against cutting it to 58.
  EXPECT_EQ(OreMinutiInMinuti(8.30L), 510);
  EXPECT_EQ(OreMinutiInMinuti(0.59L), 59);

  // A leap year, and below it a December, where the following month falls in another year.
  EXPECT_EQ(dateFromDayNumber(FineMese(dayNumberFromDate(QDate(2024, 2, 15)))), QDate(2024, 2, 29));
  EXPECT_EQ(dateFromDayNumber(FineMese(dayNumberFromDate(QDate(2025, 12, 3)))), QDate(2025, 12, 31));
  EXPECT_EQ(AnnoData(dayNumberFromDate(QDate(2025, 12, 3))), 2025);
  const DayNumber day = dayNumberFromDate(QDate(2026, 3, 5));
  const std::pair<int, const char*> formats[] = {{6, "05/03/26"}, {7, "05/03/2026"}, {8, "05/03/2026"}, {9, ""}};
  for (const auto& [code, t] : formats) {
    FormattaDataTipo(code, text, day);
    EXPECT_EQ(text, t) << code;
  }
  // A negative day number gives day zero, 30/12/1899, instead of a date five days earlier.
  FormattaDataTipo(8, text, -5);
  EXPECT_EQ(text, "30/12/1899");

  QStringList sql = {"SELECT *", "FROM Clienti", "WHERE Fido > 0", "ORDER BY IdConto"};
  // The whole line that starts with the keyword is replaced, so the old condition on Fido is gone.
  // An empty text blanks the line but keeps its place, and a keyword not found adds nothing, which
  // leaves four lines.
  SostituisciRigaSQL(sql, "WHERE", "Localita = 'Bologna'");
  EXPECT_EQ(sql[2], " WHERE Localita = 'Bologna'");
  SostituisciRigaSQL(sql, "ORDER BY", "");
  EXPECT_EQ(sql[3], "");
  SostituisciRigaSQL(sql, "GROUP BY", "x");
  EXPECT_EQ(sql.size(), 4);
}

}  // namespace

namespace {

// Adds nothing to the base fixture, but gives these tests a suite of their own, without the
// emptying of Accessi.
class CopyFieldsTest : public basetest::DMIBaseTest {};

TEST_P(CopyFieldsTest, CounterFieldsAreCopiedOnlyWhenForced) {
  Exec("INSERT INTO PostIT (KPostIT, IdUtente, FlAperta, Testo) VALUES (500, 2, 1, 'Richiamare il cliente')");
  TXQuery source;
  source.SetDatabase(company.get());
  source.SetSQLText("SELECT * FROM PostIT WHERE KPostIT = 500");
  source.Open();
  TXTable target;
  target.SetDatabase(company.get());
  target.SetTableName("PostIT");
  target.Open();
  target.Append();
  // Append has already drawn a counter for the new record; an ordinary copy must leave this number
  // alone.
  const int drawn = target.FieldByName("KPostIT")->AsInteger();
  CopiaCampiRecord(&target, &source, 0, 0, false);
  EXPECT_EQ(target.FieldByName("KPostIT")->AsInteger(), drawn);
  // Were the drawn number 500 as well, the check above would pass even if the counter had been
  // copied.
  EXPECT_NE(drawn, 500);
  EXPECT_EQ(target.FieldByName("Testo")->AsString(), "Richiamare il cliente");
  EXPECT_EQ(target.FieldByName("IdUtente")->AsInteger(), 2);
  CopiaCampiRecord(&target, &source, 0, 0, true);
  EXPECT_EQ(target.FieldByName("KPostIT")->AsInteger(), 500);

  // The text is changed first, so that the next copy has a visible effect.
  target.FieldByName("Testo")->SetAsString("Altro");
  // An empty second name means the field has the same name on both sides.
  CopiaCampo("Testo", "", &source, &target, true);
  EXPECT_EQ(target.FieldByName("Testo")->AsString(), "Richiamare il cliente");
  CopiaCampo("Inesistente", "Testo", &source, &target, false);  // nothing, no error
  EXPECT_EQ(target.FieldByName("Testo")->AsString(), "Richiamare il cliente");
  // The record now carries the key of the stored note, so it is dropped and not posted.
  target.Cancel();

  // A client table keeps the counter its new record drew, as a table does.
  TXClientTable client;
  client.SetXTableName("PostIT");
  // This condition is expected to match no note, so the client table opens empty and the appended
  // record is its only one.
  client.SetXWhereVuoto("KPostIT = -1");
  client.SetDBConnection(company.get());
  client.Open();
  client.Append();
  const int drawnClient = client.FieldByName("KPostIT")->AsInteger();
  CopiaCampiRecord(&client, &source, 0, 0, false);
  EXPECT_EQ(client.FieldByName("KPostIT")->AsInteger(), drawnClient);
  EXPECT_EQ(client.FieldByName("Testo")->AsString(), "Richiamare il cliente");
  CopiaCampiRecord(&client, &source, 0, 0, true);
  EXPECT_EQ(client.FieldByName("KPostIT")->AsInteger(), 500);
  client.Cancel();
}

TAVO_INSTANTIATE_BACKENDS(CopyFieldsTest);

}  // namespace
