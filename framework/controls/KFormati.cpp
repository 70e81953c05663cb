/*
 * Keeps the display and edit masks in two arrays indexed by the ordinal of the number kind, and
 * derives the decimal count from the display mask instead of storing it. A mask set through
 * SetDisplay therefore changes what GetDecimali answers, while SetDecimali rewrites both masks.
 * The getters and setters check the ordinal: outside 0 to 9 they read an empty mask or 0 decimals,
 * and write nothing. Callers of FormatiApplicazione share one object, so a row applied to it is
 * seen by all of them.
 */
#include "framework/controls/KFormati.h"

namespace {

bool validKind(int index) { return index >= 0 && index < kNumberFormatKinds; }

}  // namespace

TKFormati::TKFormati() {
  // fnNessuno is in none of the three lists, so its masks stay empty and its decimals read 0.
  for (TFormatoNumero kind : {fnIntero, fnValoreIT, fnPrezzoIT}) {
    FFDisplay[kind] = QStringLiteral("#,##0");
    FFEdit[kind] = QStringLiteral("0");
  }
  for (TFormatoNumero kind : {fnValoreES, fnPrezzoES, fnCambio}) {
    FFDisplay[kind] = QStringLiteral("#,##0.000");
    FFEdit[kind] = QStringLiteral("0.000");
  }
  for (TFormatoNumero kind : {fnQuantita, fnQuantitaSec, fnQuantitaDB}) {
    FFDisplay[kind] = QStringLiteral("#,##0.00");
    FFEdit[kind] = QStringLiteral("0.00");
  }
}

void TKFormati::Assegna(const TKFormati& altri) {
  FFDisplay = altri.FFDisplay;
  FFEdit = altri.FFEdit;
}

int TKFormati::GetDecimali(TFormatoNumero index) const {
  if (!validKind(index)) return 0;
  const QString& mask = FFDisplay[index];
  const qsizetype point = mask.indexOf(QLatin1Char('.'));
  if (point < 0) return 0;
  // A mask with sections for negatives and zero counts its first section only:
  // the other sections' characters are no decimals.
  qsizetype end = mask.indexOf(QLatin1Char(';'), point + 1);
  // For "#,##0.00;-0" the point is at 5 and the ";" at 8, which gives 8 - 5 - 1 = 2 decimals.
  if (end < 0) end = mask.size();
  return static_cast<int>(end - point - 1);
}

void TKFormati::SetDecimali(TFormatoNumero index, int value) {
  if (!validKind(index)) return;
  if (value <= 0) {
    FFDisplay[index] = QStringLiteral("#,##0");
    FFEdit[index] = QStringLiteral("0");
  } else {
    const QString zeros(value, QLatin1Char('0'));
    FFDisplay[index] = QStringLiteral("#,##0.") + zeros;
    FFEdit[index] = QStringLiteral("0.") + zeros;
  }
}

QString TKFormati::GetDisplay(TFormatoNumero index) const { return validKind(index) ? FFDisplay[index] : QString(); }

void TKFormati::SetDisplay(TFormatoNumero index, const QString& value) {
  if (validKind(index)) FFDisplay[index] = value;
}

QString TKFormati::GetEdit(TFormatoNumero index) const { return validKind(index) ? FFEdit[index] : QString(); }

void TKFormati::SetEdit(TFormatoNumero index, const QString& value) {
  if (validKind(index)) FFEdit[index] = value;
}

TKFormati& FormatiApplicazione() {
  static TKFormati formati;
  return formati;
}

void applyFormatiCampoRow(TKFormati& formati, const QVariant& idFormato, const QVariant& numDecimali,
                          const QString& formatoEdit, const QString& formatoDisplay) {
  bool ok = false;
  const int id = idFormato.toInt(&ok);
  if (!ok || id <= 0 || id >= kNumberFormatKinds) return;
  const auto kind = static_cast<TFormatoNumero>(id);
  // The decimals must come first, because SetDecimali overwrites both masks; a mask given in the
  // row then replaces the built one.
  formati.SetDecimali(kind, numDecimali.toInt());
  if (!formatoEdit.isEmpty()) formati.SetEdit(kind, formatoEdit);
  if (!formatoDisplay.isEmpty()) formati.SetDisplay(kind, formatoDisplay);
}

TFormatoNumero numberFormatForAttribute(int attribute, TFormatoNumero current) {
  // The attribute numbers are not the enum ordinals: 5 is fnCambio (ordinal 6) and 7 is fnPrezzoES
  // (ordinal 5), so a cast cannot replace this table.
  switch (attribute) {
    case 1: return fnIntero;
    case 2: return fnValoreIT;
    case 3: return fnPrezzoIT;
    case 4: return fnValoreES;
    case 5: return fnCambio;
    case 6: return fnQuantita;
    case 7: return fnPrezzoES;
    case 8: return fnQuantitaSec;
    case 9: return fnQuantitaDB;
    default: return current;
  }
}
