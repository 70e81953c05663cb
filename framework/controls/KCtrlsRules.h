#pragma once
// The rules of the combos, the list, the plain number and date edits, the
// keyboard record panel and the extended key lookup, as plain functions that
// tests call without a window. The controls (KDBCombo.h, kCtrls.h,
// KDBPanel.h, KRicercaEstesa.h) only present them.
//
// Number and date texts follow FormatSettings() (Italian by default), never
// the process locale.

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>
#include <Qt>

// ---- value lists -------------------------------------------------------------------
// Splits a dictionary value list at the character with code 1; each piece
// holding "=" gives its part before the first "=" to `values` and the part
// after it to `items`; pieces without "=" are skipped. False (lists left
// alone) when the list is empty.
bool DividiListaValori(const QString& lista, QStringList& values, QStringList& items);

// The combo styles: the first two have an edit part.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
inline bool StileConTesto(TComboBoxStyle style) { return style == csDropDown || style == csSimple; }

// The value a value-list combo stores: the edit text for the styles with an
// edit part, else Values[itemIndex] (empty without a selection or value).
QString ValoreCombo(TComboBoxStyle style, const QString& editText, const QStringList& values, int itemIndex);
// The item a stored value selects: its position in `values`, -1 when absent
// or empty.
int IndiceValore(const QStringList& values, const QString& value);

// ---- number edit -------------------------------------------------------------------
enum TNumEditFormat { neIntero = 0, neDecimale = 1 };
// "#,##0", or "#,##0." followed by `decimali` zeros for neDecimale.
QString MascheraNumEdit(TNumEditFormat formato, int decimali);
// The text without thousand separators as a number ("0" when empty); false
// when it is no number.
bool LeggiNumEdit(const QString& testo, long double& valore);
// The plain number shown while the edit has the focus ("1234,5").
QString TestoNumeroPiano(long double valore);
// Raises "Il valore deve essere compreso tra <min> e <max>" when a limit is
// set (either not 0) and the value is outside them.
void ControllaIntervalloNumEdit(long double valore, int minValue, int maxValue);
// What a typed character becomes: "." and "," the decimal separator; 0 (a
// beep, dropped) for other printable characters that are not digits or "-",
// and for a decimal separator of an integer edit.
QChar CarattereNumEdit(QChar typed, TNumEditFormat formato);

// ---- date edit ---------------------------------------------------------------------
enum TDataEditFormat { deDefault = 0, deCorto = 1, deLungo = 2 };
// The Qt pattern of a format: the short date, "dd/MM/yy", "dd/MM/yyyy"
// (with the date separator of FormatSettings()).
QString MascheraDataEdit(TDataEditFormat formato);
// The date of a typed text, completed first when it is digits only (4, 6
// or 8 of them); invalid when it cannot be read.
QDate LeggiDataEdit(const QString& testo);
// A printable character other than a digit or the date separator is dropped.
bool CarattereDataAccettato(QChar typed);

// ---- keyboard record panel ---------------------------------------------------------
enum TKDBPanelKey {
  pkNull,
  pkPriorTab,
  pkNextTab,
  pkUp,
  pkDown,
  pkHome,
  pkEnd,
  pkInsert,
  pkAppend,
  pkDelete,
  pkCancel,
  pkPost,
  pkEdit,
  pkExit,
  pkExitInd
};
// The panel key of a key pressed in a contained control (pkNull: none).
// `wantsTab`: the control takes Tab itself; `appendNew`: F4 appends.
TKDBPanelKey TastoPannello(int key, Qt::KeyboardModifiers mods, bool wantsTab, bool appendNew);
// With a descending order the moves up/down and first/last swap.
TKDBPanelKey TastoPannelloOrdinato(TKDBPanelKey key, bool discendente);
// The next control of a tab walk over `count` positions, from `from`
// (-1: not in the list), forward or back, wrapping, each position once;
// `usable(i)` tells whether position i can take the focus. -1 when none.
// `wrapped` tells whether the walk passed an end of the list.
template <class Usable>
int ProssimoControllo(int count, int from, bool forward, Usable usable, bool& wrapped) {
  wrapped = false;
  if (count <= 0) return -1;
  int pos = from;
  if (pos < 0) pos = forward ? count - 1 : 0;
  for (int step = 0; step < count; ++step) {
    pos += forward ? 1 : -1;
    if (pos >= count) {
      pos = 0;
      wrapped = true;
    } else if (pos < 0) {
      pos = count - 1;
      wrapped = true;
    }
    if (usable(pos)) return pos;
  }
  return -1;
}

// ---- extended key lookup -----------------------------------------------------------
// The ".ricx" descriptor: name=value lines, these four names used.
struct TRicercaEstesaDef {
  QString CampoKey, CampoDsc, Tabella, Filtro;
};
TRicercaEstesaDef LeggiRicercaEstesaDef(const QString& testo);
// The typed code: digits only that fit an integer, on a field whose number
// attribute is 1, padded with zeros to the field's size; else as typed.
QString ValoreCodiceRicercaEstesa(const QString& testo, int tipoNumero, int dimensione);
// The statement's head: "SELECT " + the column parts of `campiRet` + " FROM "
// + table + " WHERE ", then "( " + filter + " ) AND " for the file's filter
// and for the caller's extra condition when they are not empty.
QString BaseRicercaEstesa(const TRicercaEstesaDef& def, const QStringList& campiRet, const QString& whereEvento);
// The column of a "field=column" line (the whole line without "=").
QString ColonnaAssociazione(const QString& riga);
QString CampoAssociazione(const QString& riga);
