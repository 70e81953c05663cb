/*
 * Holds the decisions behind the edit controls as free functions that keep no state of their own:
 * splitting value lists, masking and parsing numbers and dates, filtering typed characters,
 * mapping keys to panel commands and composing lookup SQL. Number and date functions take their
 * separators from FormatSettings(), so masks, filters and parsers follow the same settings. For
 * lookups, LeggiRicercaEstesaDef parses the definition from which BaseRicercaEstesa starts the
 * query.
 */
#include "framework/controls/KCtrlsRules.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"

// ---- value lists -------------------------------------------------------------------
bool DividiListaValori(const QString& lista, QStringList& values, QStringList& items) {
  // An empty text leaves both lists untouched, whereas any other text replaces them, even when no
  // piece turns out usable.
  if (lista.isEmpty()) return false;
  values.clear();
  items.clear();
  // Character 1 separates the pieces, and the first equals sign splits each one: "A=x=y" gives
  // value "A" and item "x=y". A piece without an equals sign is skipped in both lists, so their
  // indexes keep matching.
  for (const QString& piece : lista.split(QChar(1))) {
    const int eq = piece.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    values << piece.left(eq);
    items << piece.mid(eq + 1);
  }
  return true;
}

QString ValoreCombo(TComboBoxStyle style, const QString& editText, const QStringList& values, int itemIndex) {
  if (StileConTesto(style)) return editText;
  // No selection (-1) and an index past the end both give a null string.
  if (itemIndex < 0 || itemIndex >= values.size()) return QString();
  return values.at(itemIndex);
}

int IndiceValore(const QStringList& values, const QString& value) {
  // An empty value means no selection, even if the list contains an empty entry.
  if (value.isEmpty()) return -1;
  return int(values.indexOf(value));
}

// ---- number edit -------------------------------------------------------------------
QString MascheraNumEdit(TNumEditFormat formato, int decimali) {
  // Two decimals give "#,##0.00"; zero or fewer fall back to the whole-number mask.
  if (formato == neDecimale && decimali > 0) return QStringLiteral("#,##0.") + QString(decimali, QLatin1Char('0'));
  return QStringLiteral("#,##0");
}

bool LeggiNumEdit(const QString& testo, long double& valore) {
  QString t = testo;
  // Thousands separators go before the conversion: with "." as separator, "1.234,5" is parsed as
  // "1234,5". Text that is then blank counts as 0 and not as an error.
  t.remove(FormatSettings().ThousandSeparator);
  if (t.trimmed().isEmpty()) t = QStringLiteral("0");
  return TryStrToFloat(t, valore);
}

QString TestoNumeroPiano(long double valore) { return FloatToStr(valore); }

void ControllaIntervalloNumEdit(long double valore, int minValue, int maxValue) {
  // Both limits at 0 mean no check at all. Otherwise the limits are inclusive: with 0 and 100, 100
  // passes and 101 raises.
  if (minValue == 0 && maxValue == 0) return;
  if (valore < minValue || valore > maxValue)
    throw XException(QStringLiteral("Il valore deve essere compreso tra ") +
                     FormatFloat(QStringLiteral("#,##0"), minValue) + QStringLiteral(" e ") +
                     FormatFloat(QStringLiteral("#,##0"), maxValue));
}

// Returns the character to insert, or a null one to refuse it. Point and comma both become the
// configured decimal separator, which a whole-number field refuses. A minus sign is accepted at
// any position, because only the character is known here.
QChar CarattereNumEdit(QChar typed, TNumEditFormat formato) {
  QChar c = typed;
  if (c == QLatin1Char('.') || c == QLatin1Char(',')) c = FormatSettings().DecimalSeparator;
  if (c == FormatSettings().DecimalSeparator) return formato == neIntero ? QChar() : c;
  if (c.isDigit() || c == QLatin1Char('-')) return c;
  return QChar();
}

// ---- date edit ---------------------------------------------------------------------
QString MascheraDataEdit(TDataEditFormat formato) {
  const QString sep(FormatSettings().DateSeparator);
  switch (formato) {
    case deCorto: return QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + QStringLiteral("yy");
    case deLungo: return QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + QStringLiteral("yyyy");
    default: return FormatSettings().ShortDateFormat;
  }
}

QDate LeggiDataEdit(const QString& testo) {
  QString t;
  // Text that cannot be completed as a typed date still goes to the general parser as it stands.
  if (CompletaDataDigitata(testo, FormatSettings().DateSeparator, t) == TCompletamentoData::NonValido) t = testo;
  return XTextToDateTime(t.trimmed()).date();
}

bool CarattereDataAccettato(QChar typed) {
  // Control characters such as Backspace must pass, or the field could not be edited.
  if (!typed.isPrint()) return true;
  return typed.isDigit() || typed == FormatSettings().DateSeparator;
}

// ---- keyboard record panel ---------------------------------------------------------
TKDBPanelKey TastoPannello(int key, Qt::KeyboardModifiers mods, bool wantsTab, bool appendNew) {
  // Drops other modifiers such as the keypad flag, which would make the exact comparison with Ctrl
  // below fail.
  mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  // Qt usually reports Shift+Tab as Key_Backtab, so both forms lead to the prior field. With Ctrl,
  // or when the control wants tabs itself, the key falls through to the later tests.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrl && !wantsTab)
    return (mods & Qt::ShiftModifier) || key == Qt::Key_Backtab ? pkPriorTab : pkNextTab;
  if (key == Qt::Key_Escape) return pkCancel;
  // Ctrl must be the only modifier: Ctrl+Shift+Up is not handled here and goes on to TastoComando.
  if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Up: return pkUp;
      case Qt::Key_Down: return pkDown;
      case Qt::Key_Home: return pkHome;
      case Qt::Key_End: return pkEnd;
      case Qt::Key_Delete: return pkDelete;
      case Qt::Key_F7: return pkExitInd;
      case Qt::Key_F8: return pkExit;
      default: break;
    }
  }
  switch (TastoComando(key, mods)) {
    case 2: return pkEdit;
    case 3: return appendNew ? pkAppend : pkInsert;
    case 5: return pkDelete;
    case 6: return pkUp;
    case 7: return pkDown;
    case 10: return pkPost;
    default: return pkNull;
  }
}

// For descending order, up and down change places, as do home and end; other commands pass
// unchanged. Applying it twice gives back the original key.
TKDBPanelKey TastoPannelloOrdinato(TKDBPanelKey key, bool discendente) {
  if (!discendente) return key;
  switch (key) {
    case pkUp: return pkDown;
    case pkDown: return pkUp;
    case pkHome: return pkEnd;
    case pkEnd: return pkHome;
    default: return key;
  }
}

// ---- extended key lookup -----------------------------------------------------------
TRicercaEstesaDef LeggiRicercaEstesaDef(const QString& testo) {
  TRicercaEstesaDef def;
  // Targets, names and seen flags share one index, so a new entry needs all three arrays and the
  // loop limit extended.
  QString* targets[] = {&def.CampoKey, &def.CampoDsc, &def.Tabella, &def.Filtro};
  const char* names[] = {"CampoKey", "CampoDsc", "Tabella", "Filtro"};
  bool seen[4] = {false, false, false, false};
  for (QString line : testo.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // A byte order mark left in front of a name would keep it from matching.
    if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
    const int eq = line.indexOf(QLatin1Char('='));
    // Only the first equals sign separates, so "Filtro=Tipo=1" gives the filter "Tipo=1". Lines
    // without a name are ignored.
    if (eq <= 0) continue;
    const QString name = line.left(eq).trimmed();
    for (int i = 0; i < 4; ++i) {
      // The first occurrence of a name counts, as in a string list's Values.
      if (!seen[i] && name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
        *targets[i] = line.mid(eq + 1).trimmed();
        // Set even when the value is empty, so a later line cannot fill it in.
        seen[i] = true;
      }
    }
  }
  return def;
}

// Pads numeric codes with zeros: "42" with size 6 gives "000042", and "0042" with size 3 gives
// "042". Text with anything but the digits 0 to 9, or too large for an int, comes back as typed,
// and a number longer than the size is not cut.
QString ValoreCodiceRicercaEstesa(const QString& testo, int tipoNumero, int dimensione) {
  if (tipoNumero != 1 || testo.isEmpty()) return testo;
  for (QChar c : testo)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return testo;
  bool ok = false;
  const int n = testo.toInt(&ok);
  if (!ok) return testo;
  return QString::number(n).rightJustified(dimensione, QLatin1Char('0'));
}

// Takes the right side of an association, CampoAssociazione the left: for "IdArt=Codice" they give
// "Codice" and "IdArt". Without an equals sign both give the whole line.
QString ColonnaAssociazione(const QString& riga) {
  const int eq = riga.indexOf(QLatin1Char('='));
  return (eq < 0 ? riga : riga.mid(eq + 1)).trimmed();
}

QString CampoAssociazione(const QString& riga) {
  const int eq = riga.indexOf(QLatin1Char('='));
  return (eq < 0 ? riga : riga.left(eq)).trimmed();
}

// The result ends in "WHERE " or "AND ", so the caller must append a condition. A filter "Tipo =
// 1" on Articoli with column Codice gives "SELECT Codice FROM Articoli WHERE ( Tipo = 1 ) AND ".
// The parentheses keep an OR inside one condition from loosening the others.
QString BaseRicercaEstesa(const TRicercaEstesaDef& def, const QStringList& campiRet, const QString& whereEvento) {
  QStringList columns;
  for (const QString& riga : campiRet) columns << ColonnaAssociazione(riga);
  QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                def.Tabella + QStringLiteral(" WHERE ");
  if (!def.Filtro.isEmpty()) sql += QStringLiteral("( ") + def.Filtro + QStringLiteral(" ) AND ");
  if (!whereEvento.isEmpty()) sql += QStringLiteral("( ") + whereEvento + QStringLiteral(" ) AND ");
  return sql;
}
