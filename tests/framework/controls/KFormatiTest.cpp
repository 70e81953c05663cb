/*
 * Checks how a TKFormati keeps a display mask and an edit mask for each number kind, and how the
 * decimal count is read back from the display mask. The tests go from the defaults of a new object
 * to setting decimals or masks, copying with Assegna, and loading rows through
 * applyFormatiCampoRow. After that come the mapping from dictionary attributes to kinds and the
 * formatting of a value. Apart from the last checks, which read the object shared through
 * FormatiApplicazione, the tests work on local objects and leave no state behind.
 */
#include "framework/controls/KFormati.h"

#include <gtest/gtest.h>

TEST(KFormati, DefaultsOfAFreshObject) {
  const TKFormati formati;
  struct Case {
    TFormatoNumero kind;
    const char* display;
    const char* edit;
    int decimals;
  };
  // The decimals column agrees with the display mask in each row: "#,##0.000" has three characters
  // after the point, "#,##0" has no point and gives 0. The empty masks of fnNessuno also give 0.
  const Case cases[] = {
      {fnNessuno, "", "", 0},
      {fnIntero, "#,##0", "0", 0},
      {fnValoreIT, "#,##0", "0", 0},
      {fnPrezzoIT, "#,##0", "0", 0},
      {fnValoreES, "#,##0.000", "0.000", 3},
      {fnPrezzoES, "#,##0.000", "0.000", 3},
      {fnCambio, "#,##0.000", "0.000", 3},
      {fnQuantita, "#,##0.00", "0.00", 2},
      {fnQuantitaSec, "#,##0.00", "0.00", 2},
      {fnQuantitaDB, "#,##0.00", "0.00", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formati.GetDisplay(c.kind), QString::fromLatin1(c.display)) << c.kind;
    EXPECT_EQ(formati.GetEdit(c.kind), QString::fromLatin1(c.edit)) << c.kind;
    EXPECT_EQ(formati.GetDecimali(c.kind), c.decimals) << c.kind;
  }
}

TEST(KFormati, DecimalsFollowTheDisplayMask) {
  TKFormati formati;
  // One call rewrites both masks. With 2 the display mask becomes "#,##0.00" and the edit mask
  // "0.00", which has no thousands separator.
  formati.SetDecimali(fnValoreIT, 2);
  EXPECT_EQ(formati.GetDisplay(fnValoreIT), QStringLiteral("#,##0.00"));
  EXPECT_EQ(formati.GetEdit(fnValoreIT), QStringLiteral("0.00"));
  EXPECT_EQ(formati.GetDecimali(fnValoreIT), 2);
  formati.SetDecimali(fnValoreIT, 0);
  EXPECT_EQ(formati.GetDisplay(fnValoreIT), QStringLiteral("#,##0"));
  EXPECT_EQ(formati.GetEdit(fnValoreIT), QStringLiteral("0"));
  // A negative count must give a mask without a point, the same result as 0 decimals.
  formati.SetDecimali(fnPrezzoIT, -1);
  EXPECT_EQ(formati.GetDisplay(fnPrezzoIT), QStringLiteral("#,##0"));

  struct Case {
    const char* display;
    const char* edit;
    int decimals;
  };
  // Counting starts after the first point and stops at a semicolon. "0.00.0" leaves "00.0", four
  // characters, while "#,##0.00;-#,##0.00" stops after "00" and gives 2.
  const Case cases[] = {
      {"0.0##", "0.000", 3},           // characters after the point, whatever they are
      {"#,##0", "0.0000", 0},          // only the display mask counts
      {"#,##0.00;-#,##0.00", "0", 2},  // the sections for negatives and zero are no decimals
      {"0.00.0", "0", 4},
  };
  for (const Case& c : cases) {
    formati.SetDisplay(fnQuantita, QString::fromLatin1(c.display));
    formati.SetEdit(fnQuantita, QString::fromLatin1(c.edit));
    EXPECT_EQ(formati.GetDecimali(fnQuantita), c.decimals) << c.display;
    // The edit mask comes back exactly as set, even where its decimals disagree with the display
    // mask.
    EXPECT_EQ(formati.GetEdit(fnQuantita), QString::fromLatin1(c.edit));
  }
}

TEST(KFormati, AssegnaCopiesEveryMask) {
  TKFormati source;
  // The three setters change different things: both masks of one kind, an edit mask alone, and a
  // display mask of kind 0. A copy that skipped one of these would still hold a default and fail
  // below.
  source.SetDecimali(fnValoreIT, 2);
  source.SetEdit(fnCambio, QStringLiteral("0.000000"));
  source.SetDisplay(fnNessuno, QStringLiteral("0"));
  TKFormati target;
  target.Assegna(source);
  for (int k = 0; k < kNumberFormatKinds; ++k) {
    const auto kind = static_cast<TFormatoNumero>(k);
    EXPECT_EQ(target.GetDisplay(kind), source.GetDisplay(kind));
    EXPECT_EQ(target.GetEdit(kind), source.GetEdit(kind));
  }
}

TEST(KFormati, LoadsRowsOfFormatiCampo) {
  TKFormati formati;
  // decimals alone: generated masks
  applyFormatiCampoRow(formati, 2, 2, QString(), QString());
  // The arguments after the object are kind, decimals, edit mask and display mask. Kind 2 is
  // fnValoreIT.
  EXPECT_EQ(formati.GetDisplay(fnValoreIT), QStringLiteral("#,##0.00"));
  EXPECT_EQ(formati.GetEdit(fnValoreIT), QStringLiteral("0.00"));
  // own masks win over the generated ones
  applyFormatiCampoRow(formati, QStringLiteral("7"), 3, QStringLiteral("0.000"), QStringLiteral("#,##0.000 'kg'"));
  // The kind arrived as the text "7", so a numeric string must be converted just like an integer.
  EXPECT_EQ(formati.GetDisplay(fnQuantita), QStringLiteral("#,##0.000 'kg'"));
  EXPECT_EQ(formati.GetEdit(fnQuantita), QStringLiteral("0.000"));
  // only the edit mask given
  applyFormatiCampoRow(formati, 6, 4, QStringLiteral("0.0###"), QString());
  // Each mask falls back on its own: the missing display mask is generated from the 4 decimals,
  // while the given edit mask is kept.
  EXPECT_EQ(formati.GetDisplay(fnCambio), QStringLiteral("#,##0.0000"));
  EXPECT_EQ(formati.GetEdit(fnCambio), QStringLiteral("0.0###"));

  // skipped: kind 0, unreadable, out of range
  const TKFormati fresh;
  TKFormati untouched;
  // This row carries masks of its own, so applying it by mistake would show up against the empty
  // defaults of kind 0.
  applyFormatiCampoRow(untouched, 0, 5, QStringLiteral("0.0"), QStringLiteral("0.0"));
  applyFormatiCampoRow(untouched, QStringLiteral("x"), 5, QString(), QString());
  applyFormatiCampoRow(untouched, QVariant(), 5, QString(), QString());
  applyFormatiCampoRow(untouched, 10, 5, QString(), QString());
  applyFormatiCampoRow(untouched, -1, 5, QString(), QString());
  for (int k = 0; k < kNumberFormatKinds; ++k) {
    const auto kind = static_cast<TFormatoNumero>(k);
    EXPECT_EQ(untouched.GetDisplay(kind), fresh.GetDisplay(kind)) << k;
    EXPECT_EQ(untouched.GetEdit(kind), fresh.GetEdit(kind)) << k;
  }
}

TEST(KFormati, MapsDictionaryNumberAttributes) {
  // The array index is the dictionary attribute, which isn't the enum value. Attribute 5 means
  // fnCambio, yet a row of kind 6 sets fnCambio above, so a plain cast would pick the wrong kind.
  const TFormatoNumero expected[] = {fnQuantitaDB /*0 keeps*/,
                                     fnIntero,
                                     fnValoreIT,
                                     fnPrezzoIT,
                                     fnValoreES,
                                     fnCambio,
                                     fnQuantita,
                                     fnPrezzoES,
                                     fnQuantitaSec,
                                     fnQuantitaDB};
  for (int attribute = 0; attribute <= 9; ++attribute)
    EXPECT_EQ(numberFormatForAttribute(attribute, fnQuantitaDB), expected[attribute]) << attribute;
  // Attributes outside the table return the second argument, as attribute 0 does.
  EXPECT_EQ(numberFormatForAttribute(12, fnPrezzoIT), fnPrezzoIT);
  EXPECT_EQ(numberFormatForAttribute(-1, fnNessuno), fnNessuno);
}

TEST(KFormati, FormatsThroughTheDisplayMask) {
  TKFormati formati;
  formati.SetDecimali(fnValoreIT, 2);
  // The comma and point in the mask are placeholders. The text uses the Italian separators, and
  // 1234.5 is padded to two decimals.
  EXPECT_EQ(formati.FormattaDisplay(fnValoreIT, 1234.5L), QStringLiteral("1.234,50"));
  // Both calls must return the same object, so a change made through one caller is seen by the
  // others. The next check therefore relies on no earlier test having altered fnQuantita there.
  EXPECT_EQ(&FormatiApplicazione(), &FormatiApplicazione());
  EXPECT_EQ(FormatiApplicazione().GetDecimali(fnQuantita), 2);
}
