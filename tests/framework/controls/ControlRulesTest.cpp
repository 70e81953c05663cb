// The rules of the combos, the number and date edits, the keyboard panel and
// the extended lookup, without widgets.
#include "framework/controls/KCtrlsRules.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"

#include <gtest/gtest.h>

namespace {

// DividiListaValori cuts the list at each character 1 and each entry at its first "=", the left
// part going to the values and the right part to the items. The entry "x" has no "=" and is
// dropped, so three entries give two pairs. The old contents of both lists are replaced, not added
// to.
TEST(ControlRulesTest, ValueListsAndComboValues) {
  QStringList values{"old"}, items{"vecchio"};
  const QString list = QStringLiteral("1=Uno") + QChar(1) + "x" + QChar(1) + "2=Due=due";
  ASSERT_TRUE(DividiListaValori(list, values, items));
  EXPECT_EQ(values, QStringList({"1", "2"}));
  EXPECT_EQ(items, QStringList({"Uno", "Due=due"}));  // split at the first "="
  EXPECT_FALSE(DividiListaValori(QString(), values, items));
  EXPECT_EQ(values.size(), 2);  // an empty list leaves the form's

  const QStringList sn{"S", "N"};
  // The two list styles go by the index and ignore the text: index 0 gives "S" even though "Sì" is
  // shown. The styles with a free text return that text, whatever the index.
  EXPECT_EQ(ValoreCombo(csDropDownList, "Sì", sn, 0), "S");
  EXPECT_EQ(ValoreCombo(csOwnerDrawFixed, "", sn, 1), "N");
  // Index -1, nothing selected, gives an empty string instead of reading outside the values.
  EXPECT_EQ(ValoreCombo(csDropDownList, "", sn, -1), "");
  EXPECT_EQ(ValoreCombo(csDropDownList, "", {"S"}, 1), "");  // fewer values than items
  EXPECT_EQ(ValoreCombo(csDropDown, "scritto", sn, 0), "scritto");
  EXPECT_EQ(ValoreCombo(csSimple, "scritto", sn, 0), "scritto");
  EXPECT_EQ(IndiceValore(sn, "N"), 1);
  EXPECT_EQ(IndiceValore(sn, "X"), -1);
  // An empty value is never looked up: the list holds "" at index 0, yet the answer is -1.
  EXPECT_EQ(IndiceValore({"", "S"}, ""), -1);
}

// The expected texts use a point for thousands and a comma for decimals, so the format settings
// are first put back to their defaults.
TEST(ControlRulesTest, NumberEditTexts) {
  ResetFormatSettings();
  // The integer kind ignores the decimals asked for: 3 gives the same mask as a decimal edit with
  // 0.
  EXPECT_EQ(MascheraNumEdit(neIntero, 3), "#,##0");
  EXPECT_EQ(MascheraNumEdit(neDecimale, 0), "#,##0");
  EXPECT_EQ(MascheraNumEdit(neDecimale, 2), "#,##0.00");
  EXPECT_EQ(FormatFloat(MascheraNumEdit(neDecimale, 2), 1234.5L), "1.234,50");
  EXPECT_EQ(TestoNumeroPiano(1234.5L), "1234,5");
  long double v = -1;
  EXPECT_TRUE(LeggiNumEdit("1.234,50", v));
  EXPECT_EQ(double(v), 1234.5);
  // Empty text is accepted as zero, and the 0 overwrites the 1234.5 left in v by the call above.
  EXPECT_TRUE(LeggiNumEdit("", v));
  EXPECT_EQ(double(v), 0.0);
  EXPECT_FALSE(LeggiNumEdit("12a", v));

  // Limits 0 and 0 mean that there is no range, so even -5e9 passes. As soon as one limit differs
  // from zero both count, as with 0 and 5000 below.
  EXPECT_NO_THROW(ControllaIntervalloNumEdit(-5e9L, 0, 0));
  EXPECT_NO_THROW(ControllaIntervalloNumEdit(100, 1, 100));
  try {
    ControllaIntervalloNumEdit(101, 1, 100);
    // Reached only when no exception was thrown; without it a missing check would let the test
    // pass.
    FAIL() << "101 accepted";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Il valore deve essere compreso tra 1 e 100");
  }
  try {
    ControllaIntervalloNumEdit(-1, 0, 5000);
    FAIL() << "-1 accepted";
  } catch (const XException& e) {
    // The limits in the message are formatted with the thousands separator, 5000 becoming "5.000".
    EXPECT_EQ(e.Message(), "Il valore deve essere compreso tra 0 e 5.000");
  }

  // Point and comma both become the decimal separator, so the numeric keypad works too. A null
  // character means that the key is refused, as the point is in an integer edit.
  EXPECT_EQ(CarattereNumEdit('.', neDecimale), QChar(','));
  EXPECT_EQ(CarattereNumEdit(',', neDecimale), QChar(','));
  EXPECT_TRUE(CarattereNumEdit('.', neIntero).isNull());
  EXPECT_TRUE(CarattereNumEdit('a', neDecimale).isNull());
  EXPECT_EQ(CarattereNumEdit('-', neIntero), QChar('-'));
  EXPECT_EQ(CarattereNumEdit('7', neIntero), QChar('7'));
}

TEST(ControlRulesTest, DateEditTexts) {
  ResetFormatSettings();
  EXPECT_EQ(MascheraDataEdit(deDefault), "dd/MM/yyyy");
  EXPECT_EQ(MascheraDataEdit(deCorto), "dd/MM/yy");
  EXPECT_EQ(MascheraDataEdit(deLungo), "dd/MM/yyyy");
  const int year = QDate::currentDate().year();
  // Without separators the number of digits decides: 4 are day and month of the current year, 6
  // add a two-digit year, 8 a full one.
  EXPECT_EQ(LeggiDataEdit("01022024"), QDate(2024, 2, 1));
  EXPECT_EQ(LeggiDataEdit("0102"), QDate(year, 2, 1));
  // The expected century comes from ExpandTwoDigitYear, so the test follows the same rule as the
  // edit instead of fixing a century of its own.
  EXPECT_EQ(LeggiDataEdit("010224"), QDate(ExpandTwoDigitYear(24), 2, 1));
  EXPECT_EQ(LeggiDataEdit("1/2/2024"), QDate(2024, 2, 1));
  // Five digits fit none of the three lengths. The next text has the right length but names 31
  // February. Both give an invalid QDate, not an exception.
  EXPECT_FALSE(LeggiDataEdit("01022").isValid());
  EXPECT_FALSE(LeggiDataEdit("31022024").isValid());
  EXPECT_TRUE(CarattereDataAccettato('5'));
  EXPECT_TRUE(CarattereDataAccettato('/'));
  EXPECT_FALSE(CarattereDataAccettato('-'));
  EXPECT_FALSE(CarattereDataAccettato('a'));
}

// Each row is one key with its modifiers and the two panel settings. Ctrl changes the meaning of a
// key: F7 alone is pkUp, with Ctrl it is pkExitInd. The arrow Up is a command only with Ctrl;
// alone it gives pkNull. With wantsTab the Tab key also gives pkNull, and append turns F4 from
// pkInsert into pkAppend.
TEST(ControlRulesTest, PanelKeys) {
  const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    bool wantsTab, append;
    TKDBPanelKey expected;
  } cases[] = {
      {Qt::Key_Tab, none, false, false, pkNextTab},   {Qt::Key_Backtab, shift, false, false, pkPriorTab},
      {Qt::Key_Tab, shift, false, false, pkPriorTab}, {Qt::Key_Tab, none, true, false, pkNull},
      {Qt::Key_Tab, ctrl, false, false, pkNull},      {Qt::Key_Escape, none, false, false, pkCancel},
      {Qt::Key_Up, ctrl, false, false, pkUp},         {Qt::Key_Down, ctrl, false, false, pkDown},
      {Qt::Key_Home, ctrl, false, false, pkHome},     {Qt::Key_End, ctrl, false, false, pkEnd},
      {Qt::Key_Delete, ctrl, false, false, pkDelete}, {Qt::Key_F7, ctrl, false, false, pkExitInd},
      {Qt::Key_F8, ctrl, false, false, pkExit},       {Qt::Key_F3, none, false, false, pkEdit},
      {Qt::Key_F4, none, false, false, pkInsert},     {Qt::Key_F4, none, false, true, pkAppend},
      {Qt::Key_F6, none, false, false, pkDelete},     {Qt::Key_F7, none, false, false, pkUp},
      {Qt::Key_F8, none, false, false, pkDown},       {Qt::Key_F10, none, false, false, pkPost},
      {Qt::Key_F5, none, false, false, pkNull},       {Qt::Key_Up, none, false, false, pkNull},
      {Qt::Key_A, none, false, false, pkNull},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TastoPannello(c.key, c.mods, c.wantsTab, c.append), c.expected) << c.key << " " << int(c.mods);
  // With the second argument true the movements are mirrored, first with last and up with down.
  // Commands that do not move, such as pkPost, pass unchanged.
  EXPECT_EQ(TastoPannelloOrdinato(pkHome, true), pkEnd);
  EXPECT_EQ(TastoPannelloOrdinato(pkUp, true), pkDown);
  EXPECT_EQ(TastoPannelloOrdinato(pkDown, true), pkUp);
  EXPECT_EQ(TastoPannelloOrdinato(pkHome, false), pkHome);
  EXPECT_EQ(TastoPannelloOrdinato(pkPost, true), pkPost);
}

// The arguments are the number of controls, the current index, the direction, the test for a
// usable control and the output that tells whether the walk passed an end of the list. From 0
// forward, index 1 is refused and the walk stops at 2.
TEST(ControlRulesTest, TabWalkWrapsAndSkipsUnusable) {
  const bool usable[] = {true, false, true, true};
  const auto can = [&](int i) { return usable[i]; };
  bool wrapped = false;
  EXPECT_EQ(ProssimoControllo(4, 0, true, can, wrapped), 2);
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(ProssimoControllo(4, 3, true, can, wrapped), 0);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(ProssimoControllo(4, 0, false, can, wrapped), 3);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(ProssimoControllo(4, 2, false, can, wrapped), 0);
  // The call before left wrapped at true, so this also proves that each call sets the flag anew.
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(ProssimoControllo(4, -1, true, can, wrapped), 0);  // not in the list: from the end
  // When no control is usable the walk must end after one round with -1 instead of going on for
  // ever.
  EXPECT_EQ(ProssimoControllo(
                4, 1, true, [](int) { return false; }, wrapped),
            -1);
  EXPECT_EQ(ProssimoControllo(0, -1, true, can, wrapped), -1);
}

TEST(ControlRulesTest, ExtendedLookupStatements) {
  // The text has a byte order mark, mixed line ends, spaces around one "=", an unknown key and a
  // second CampoKey. The first CampoKey wins and the unknown key is skipped.
  const TRicercaEstesaDef def = LeggiRicercaEstesaDef(
      QString(QChar(0xFEFF)) + "CampoKey=IdConto\r\nCampoDsc = RagioneSociale\nAltro=1\nTabella=Clienti\nCampoKey=X\n");
  EXPECT_EQ(def.CampoKey, "IdConto");
  EXPECT_EQ(def.CampoDsc, "RagioneSociale");
  EXPECT_EQ(def.Tabella, "Clienti");
  EXPECT_TRUE(def.Filtro.isEmpty());

  // With 1 as second argument a whole number is filled with zeros up to the width, "12" becoming
  // "000012" at 6. With 0, with letters, or when the text is already longer than the width, it
  // comes back unchanged and is never cut.
  EXPECT_EQ(ValoreCodiceRicercaEstesa("12", 1, 6), "000012");
  EXPECT_EQ(ValoreCodiceRicercaEstesa("12", 0, 6), "12");
  EXPECT_EQ(ValoreCodiceRicercaEstesa("1a", 1, 6), "1a");
  EXPECT_EQ(ValoreCodiceRicercaEstesa("99999999999", 1, 12), "99999999999");  // no integer
  EXPECT_EQ(ValoreCodiceRicercaEstesa("1234567", 1, 6), "1234567");

  // The statement ends with an open "WHERE " because the caller adds the search condition. When
  // there are filters it ends with " AND " for the same reason.
  EXPECT_EQ(BaseRicercaEstesa(def, {"IdConto=IdConto"}, ""), "SELECT IdConto FROM Clienti WHERE ");
  TRicercaEstesaDef filtered = def;
  filtered.Filtro = "IdContoTp = 'CL'";
  // The columns are the right-hand sides of the associations, in their order. Each filter gets its
  // own parentheses, so an OR inside one cannot change the meaning of the others.
  EXPECT_EQ(BaseRicercaEstesa(filtered, {"IdCliente=IdConto", "Descrizione=RagioneSociale"}, "Fido > 0"),
            "SELECT IdConto, RagioneSociale FROM Clienti WHERE ( IdContoTp = 'CL' ) AND ( Fido > 0 ) AND ");
  EXPECT_EQ(CampoAssociazione("Descrizione=RagioneSociale"), "Descrizione");
  EXPECT_EQ(ColonnaAssociazione("Descrizione=RagioneSociale"), "RagioneSociale");
}

}  // namespace
