#pragma once
// Number formats: a display mask and an edit mask for each kind of number.
// The business rules take from here the decimals to which amounts, prices and
// quantities of a kind are rounded, the controls and prints the masks with
// which they show them (see FormatFloat in framework/data/XFormatSettings.h
// for the notation).

#include <QString>
#include <QVariant>
#include <array>

#include "framework/controls/NumberMask.h"

enum TFormatoNumero {
  fnNessuno,      // no format: controls leave the field alone
  fnIntero,       // integer
  fnValoreIT,     // amount in the local currency
  fnPrezzoIT,     // price in the local currency
  fnValoreES,     // amount in a foreign currency
  fnPrezzoES,     // price in a foreign currency
  fnCambio,       // exchange rate
  fnQuantita,     // quantity
  fnQuantitaSec,  // quantity in the secondary unit
  fnQuantitaDB,   // bill-of-materials quantity
};

inline constexpr int kNumberFormatKinds = 10;

class TKFormati {
 public:
  TKFormati();

  // Copies every display and edit mask of `altri`.
  void Assegna(const TKFormati& altri);

  // Characters after the first "." of the display mask (within its first
  // section); 0 without a point. The edit mask is not looked at.
  int GetDecimali(TFormatoNumero index) const;
  // 0 decimals: "#,##0" / "0"; n > 0: "#,##0." and "0." followed by n zeros.
  // A negative count is taken as 0.
  void SetDecimali(TFormatoNumero index, int value);

  QString GetDisplay(TFormatoNumero index) const;
  void SetDisplay(TFormatoNumero index, const QString& value);
  QString GetEdit(TFormatoNumero index) const;
  void SetEdit(TFormatoNumero index, const QString& value);

  // The value shown through the display mask of its kind, Italian separators.
  QString FormattaDisplay(TFormatoNumero index, long double value) const {
    return formatNumberMask(GetDisplay(index), value);
  }

 private:
  std::array<QString, kNumberFormatKinds> FFDisplay;
  std::array<QString, kNumberFormatKinds> FFEdit;
};

// The program's number formats, with the built-in defaults until a company
// loads its own.
TKFormati& FormatiApplicazione();

// Applies one row of table FormatiCampo: IdFormato (a TFormatoNumero ordinal;
// unreadable or out of range skips the row, as does 0), NumDecimali, then the
// edit and display masks when they are not empty.
void applyFormatiCampoRow(TKFormati& formati, const QVariant& idFormato, const QVariant& numDecimali,
                          const QString& formatoEdit, const QString& formatoDisplay);

// The kind of number of a dictionary number attribute (0-9); 0 and unknown
// values keep `current`.
TFormatoNumero numberFormatForAttribute(int attribute, TFormatoNumero current);
