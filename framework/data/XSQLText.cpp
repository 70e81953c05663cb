/*
 * Fills WHERE and ORDER BY clauses into statement templates, works out which table and column each
 * plain item of a SELECT comes from, and holds the small rules for table names, default dates and
 * rounding. A template is expanded line by line, so a clause that is empty takes its whole block
 * away with it. The SELECT reader first cuts the text into tokens, then walks the select list,
 * then the FROM chain, and joins the two by alias at the end. The one piece of state kept between
 * calls is the working date, which must be set before a user default is computed if today is not
 * wanted.
 */
#include "framework/data/XSQLText.h"

#include "framework/data/XDecimalText.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"

#include <cmath>
#include <vector>

// ---------------------------------------------------------------- templates

QString EspandiRigaModello(const QString& riga, const QString& where, const QString& orderBy) {
  // Text outside braces is copied as it stands; a block from "{" to the next "}" survives when it
  // holds a tag whose clause is not empty. With where "A=1", "{WHERE XWHERE}" becomes "WHERE A=1";
  // with an empty where it becomes nothing. A block with neither tag is dropped too.
  QString out;
  int i = 0;
  const int n = riga.size();
  while (i < n) {
    const QChar c = riga[i];
    if (c != QLatin1Char('{')) {
      out += c;
      ++i;
      continue;
    }
    const int close = riga.indexOf(QLatin1Char('}'), i + 1);
    if (close < 0) {
      // An unclosed block is empty; what follows is plain text.
      out += riga.mid(i + 1);
      break;
    }
    QString block = riga.mid(i + 1, close - i - 1);
    if (block.contains(QLatin1String("XWHERE"))) {
      if (!where.isEmpty()) {
        block.replace(block.indexOf(QLatin1String("XWHERE")), 6, where);
        out += block;
      }
    } else if (block.contains(QLatin1String("XORDERBY"))) {
      if (!orderBy.isEmpty()) {
        block.replace(block.indexOf(QLatin1String("XORDERBY")), 8, orderBy);
        out += block;
      }
    }
    i = close + 1;
  }
  return out;
}

void ApplicaWhereOrderBy(const QStringList& modello, QStringList& righe, const QString& where, const QString& orderBy) {
  // Working copies, because a leading keyword is cut off: the template's block can then carry the
  // word itself without doubling it. "WHERE A=1" becomes "A=1", while a bare "A=1" stays as it is.
  QString w = where;
  QString o = orderBy;
  if (w.startsWith(QLatin1String("WHERE "), Qt::CaseInsensitive)) w = w.mid(6);
  if (o.startsWith(QLatin1String("ORDER BY "), Qt::CaseInsensitive)) o = o.mid(9);
  // Emptied before modello is read, so the two must be different lists.
  righe.clear();
  for (const QString& line : modello) {
    const QString expanded = EspandiRigaModello(line, w, o);
    // A line whose sole content was a removed block leaves no blank line in the statement; blank
    // lines of the template go the same way.
    if (!expanded.trimmed().isEmpty()) righe << expanded;
  }
}

QString TestoSenzaWhereOrderBy(const QString& sql) {
  QString s = sql;
  // Tabs and line breaks become blanks so that a keyword at the start or end of a line is still
  // found by the searches below. The returned text keeps these blanks.
  s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  int at = s.indexOf(QLatin1String(" WHERE "), 0, Qt::CaseInsensitive);
  // ORDER BY is looked for when there is no WHERE; otherwise the cut at WHERE already removes what
  // follows it.
  if (at < 0) at = s.indexOf(QLatin1String(" ORDER BY "), 0, Qt::CaseInsensitive);
  return at < 0 ? s : s.left(at);
}

// ------------------------------------------------------------ AnalizzaSelect

namespace {

enum class SelectTok { String, Open, Close, Comma, Number, Compare, Name, Keyword };

struct SelectToken {
  SelectTok kind;
  QString text;  // keywords in upper case
};

// A bare word found here is never taken for a column, table or alias, which is how the loops below
// know where a list ends. A qualified word such as "T.Order" is compared whole, so it stays a
// name.
const QStringList kKeywords = {"SELECT", "FROM",  "WHERE", "ORDER",  "BY",  "AND",   "OR", "NOT",
                               "LEFT",   "INNER", "JOIN",  "ON",     "IDX", "DESC",  "AS", "GROUP",
                               "HAVING", "LIKE",  "IN",    "UPDATE", "SET", "DELETE"};

bool IsSqlBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}
bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool IsCompare(QChar c) { return c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>'); }

// Blanks separate tokens and are not kept. There is no escape handling: 'it''s' comes out as two
// String tokens, 'it' and 's'.
std::vector<SelectToken> Tokenise(const QString& sql) {
  std::vector<SelectToken> tokens;
  const int n = sql.size();
  int i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (IsSqlBlank(c)) {
      ++i;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      int j = sql.indexOf(c, i + 1);
      // An unclosed literal runs to the end of the text, which also ends the loop.
      if (j < 0) j = n - 1;
      tokens.push_back({SelectTok::String, sql.mid(i, j - i + 1)});
      i = j + 1;
    } else if (c == QLatin1Char('(')) {
      tokens.push_back({SelectTok::Open, c});
      ++i;
    } else if (c == QLatin1Char(')')) {
      tokens.push_back({SelectTok::Close, c});
      ++i;
    } else if (c == QLatin1Char(',')) {
      tokens.push_back({SelectTok::Comma, c});
      // A minus always starts a number here, and digits, minuses and points are taken together, so
      // "10-2" is a single Number token.
      ++i;
    } else if (IsDigit(c) || c == QLatin1Char('-')) {
      int j = i;
      while (j < n && (IsDigit(sql[j]) || sql[j] == QLatin1Char('-') || sql[j] == QLatin1Char('.'))) ++j;
      tokens.push_back({SelectTok::Number, sql.mid(i, j - i)});
      i = j;
    } else if (IsCompare(c)) {
      tokens.push_back({SelectTok::Compare, c});
      ++i;
    } else {
      // The word takes at least one character, since the characters that stop it were handled by
      // the branches above; without that the outer loop would not advance. Points and "*" belong
      // to the word, so "T.*" is one Name.
      int j = i;
      while (j < n && !IsSqlBlank(sql[j]) && sql[j] != QLatin1Char('(') && sql[j] != QLatin1Char(',') &&
             !IsCompare(sql[j]))
        ++j;
      const QString word = sql.mid(i, j - i);
      const QString upper = word.toUpper();
      if (kKeywords.contains(upper)) {
        tokens.push_back({SelectTok::Keyword, upper});
      } else {
        tokens.push_back({SelectTok::Name, word});
      }
      i = j;
    }
  }
  return tokens;
}

struct SelectItem {
  QString alias;
  QString qualifier;
  QString column;
};

// Without an alias of its own a table gets its name as alias, so one comparison resolves both
// "T.A" and "X.A".
struct TableRef {
  QString name;
  QString alias;
};

}  // namespace

void AnalizzaSelect(const TXDatabase* db, const QString& sql, QStringList& origini, QString& tabellaPrincipale,
                    int& numeroAsterischi) {
  // The results are emptied first, so text that does not begin with SELECT returns empty lists and
  // a zero count, not leftovers of an earlier call.
  origini.clear();
  tabellaPrincipale.clear();
  numeroAsterischi = 0;
  const std::vector<SelectToken> t = Tokenise(sql);
  const std::size_t n = t.size();
  if (n == 0 || t[0].kind != SelectTok::Keyword || t[0].text != QLatin1String("SELECT")) return;

  auto isKeyword = [&](std::size_t i, const char* k) {
    return i < n && t[i].kind == SelectTok::Keyword && t[i].text == QLatin1String(k);
  };
  auto isName = [&](std::size_t i) { return i < n && t[i].kind == SelectTok::Name; };

  std::vector<SelectItem> items;
  std::size_t i = 1;
  // Each round starts at a name: "C.Nome AS N" gives qualifier "C", column "Nome" and alias "N".
  while (isName(i)) {
    SelectItem item;
    const QString& name = t[i].text;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
      item.qualifier = name.left(dot);
      item.column = name.mid(dot + 1);
    } else {
      item.column = name;
    }
    ++i;
    if (isKeyword(i, "AS") && isName(i + 1)) {
      item.alias = t[i + 1].text;
      i += 2;
    } else if (isName(i)) {
      item.alias = t[i].text;
      ++i;
    }
    bool expression = false;
    // Anything left before the next comma or FROM means the name was the start of an expression,
    // which has no single origin. In "COUNT(*) AS N, A" the first item is skipped up to the comma
    // and A alone is recorded.
    if (i < n && t[i].kind != SelectTok::Comma && !isKeyword(i, "FROM")) {
      expression = true;
      while (i < n && t[i].kind != SelectTok::Comma && !isKeyword(i, "FROM")) ++i;
    }
    if (!expression) {
      if (item.alias.isEmpty()) item.alias = item.column;
      items.push_back(item);
    }
    if (i < n && t[i].kind == SelectTok::Comma) {
      ++i;
      continue;
    }
    break;
  }

  std::vector<TableRef> tables;
  if (isKeyword(i, "FROM")) {
    ++i;
    // Reads a chain such as "T A LEFT JOIN U ON U.K = A.K", one table per round. A token that is
    // not a name, such as WHERE or ORDER, ends it.
    while (isName(i)) {
      TableRef ref{t[i].text, t[i].text};
      ++i;
      if (isKeyword(i, "AS") && isName(i + 1)) {
        ref.alias = t[i + 1].text;
        i += 2;
      } else if (isName(i)) {
        ref.alias = t[i].text;
        ++i;
      }
      tables.push_back(ref);
      if (isKeyword(i, "ON")) {
        ++i;
        // Skips the join condition; LEFT, INNER, JOIN and WHERE are not in this set, so the skip
        // stops in front of them.
        while (i < n &&
               (isKeyword(i, "AND") || isKeyword(i, "OR") || isKeyword(i, "NOT") || t[i].kind == SelectTok::Open ||
                t[i].kind == SelectTok::Close || t[i].kind == SelectTok::Compare || t[i].kind == SelectTok::Name ||
                t[i].kind == SelectTok::Number || t[i].kind == SelectTok::String))
          ++i;
      }
      if (isKeyword(i, "LEFT") || isKeyword(i, "INNER")) ++i;
      if (isKeyword(i, "JOIN")) ++i;
    }
  }
  // The name is kept as written in the statement, whereas the origins below pass through
  // NomeTabellaSemplice.
  if (!tables.empty()) tabellaPrincipale = tables.front().name;

  for (const SelectItem& item : items) {
    QString table;
    if (item.qualifier.isEmpty()) {
      // An unqualified column is credited to the first table, even in a join.
      table = tabellaPrincipale;
    } else {
      // A qualifier that matches no alias stands as the table name itself.
      table = item.qualifier;
      for (const TableRef& ref : tables) {
        if (ref.alias.compare(item.qualifier, Qt::CaseInsensitive) == 0) {
          table = ref.name;
          break;
        }
      }
    }
    // Without a database the names go out as written.
    if (db) table = db->NomeTabellaSemplice(table);
    if (item.column == QLatin1String("*")) {
      ++numeroAsterischi;
      // Asterisks are numbered from 1 in select order: "A.*, B.*" gives "*1=" and "*2=", each
      // followed by its table.
      origini << QStringLiteral("*%1=%2").arg(numeroAsterischi).arg(table);
    } else {
      origini << item.alias + QLatin1Char('=') + table + QLatin1Char('.') + item.column;
    }
  }
}

// ------------------------------------------------------------------- names

QString NormalizzaNomeTabella(const QString& nome) {
  QString s = nome;
  if (s.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) s = s.mid(4);
  // The suffix goes when the first ".db" found is also the end of the name: "dbo.Clienti.db"
  // becomes "Clienti", while "X.dbf" is unchanged.
  const int at = s.indexOf(QLatin1String(".db"), 0, Qt::CaseInsensitive);
  if (at >= 0 && at == s.size() - 3) s.chop(3);
  return s;
}

bool IsCampoDiSistema(const QString& nomeCampo) {
  static const QStringList kSystem = {"FlStatoTrf", "KPostIN", "KTrasferimento", "BRVRowVersion"};
  return kSystem.contains(nomeCampo, Qt::CaseInsensitive);
}

bool IsCounterColumn(bool autoIncrement, const QString& dictionaryDefault, const QString& fieldName, bool integerField,
                     bool localWorkDatabase) {
  if (autoIncrement) return true;
  if (dictionaryDefault == QLatin1String("+++")) return true;
  // The name alone is not enough: it counts for an integer field of a local work database.
  return integerField && localWorkDatabase && fieldName.compare(QLatin1String("Contatore"), Qt::CaseInsensitive) == 0;
}

// ------------------------------------------------------------------- dates

namespace {
// Starts as a null date, which CalcolaDataDefaultUtente reads as "not set".
QDate& WorkingDate() {
  static QDate date;
  return date;
}

QDate EncodeDate(int year, int month, int day) {
  const QDate d(year, month, day);
  if (!d.isValid() || year < 1 || year > 9999) {
    throw XException(QStringLiteral("Argomento non valido per la codifica della data (%1/%2/%3)")
                         .arg(day, 2, 10, QLatin1Char('0'))
                         .arg(month, 2, 10, QLatin1Char('0'))
                         .arg(year));
  }
  return d;
}
}  // namespace

void SetDefaultsWorkingDate(const QDate& date) { WorkingDate() = date; }
QDate DefaultsWorkingDate() { return WorkingDate(); }

// Reads a keyword with an optional offset in brackets, a letter (A years, M months, G days)
// followed by the amount. An empty expression or an unknown keyword gives a null date; a date that
// does not exist raises XException.
QDate CalcolaDataDefault(const QString& espressione, const QDate& base) {
  if (espressione.isEmpty()) return QDate();
  QString keyword = espressione;
  int years = 0, months = 0, days = 0;
  const int open = espressione.indexOf(QLatin1Char('('));
  const int close = espressione.indexOf(QLatin1Char(')'));
  if (open >= 0 && close > open) {
    keyword = espressione.left(open);
    const QString offset = espressione.mid(open + 1, close - open - 1).trimmed();
    if (!offset.isEmpty()) {
      const int amount = StrToIntDef(offset.mid(1), 0);
      switch (offset[0].toUpper().unicode()) {
        case 'A': years = amount; break;
        case 'M': months = amount; break;
        case 'G': days = amount; break;
        default: break;
      }
    }
  }
  keyword = keyword.trimmed().toUpper();
  int year = base.year() + years;
  int month = base.month() + months;
  // Whole years move the month back into 1..12.
  year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
  // Must follow the year's adjustment, which needs the month before it is folded. January with -2
  // months gives month -1: the year drops by 1 and the month becomes 11. Month 14 adds a year and
  // becomes 2.
  month = ((month - 1) % 12 + 12) % 12 + 1;
  // The day is not clamped: 31 January plus one month asks for 31 February and raises. Days are
  // added after the encoding, so they cross month ends freely; the other keywords ignore them.
  if (keyword == QLatin1String("DATE")) return EncodeDate(year, month, base.day()).addDays(days);
  if (keyword == QLatin1String("INIZIOA")) return EncodeDate(year, 1, 1);
  if (keyword == QLatin1String("FINEA")) return EncodeDate(year, 12, 31);
  if (keyword == QLatin1String("INIZIOM")) return EncodeDate(year, month, 1);
  if (keyword == QLatin1String("FINEM")) return EncodeDate(year, month, QDate(year, month, 1).daysInMonth());
  return QDate();
}

QDate CalcolaDataDefaultUtente(const QString& espressione) {
  const QDate base = WorkingDate().isValid() ? WorkingDate() : QDate::currentDate();
  return CalcolaDataDefault(espressione, base);
}

// ----------------------------------------------------------------- numbers

namespace {

// The decimals of a plain mask ("0.000000", "#,##0.00", "0"): digits only,
// fixed decimals, no text, sign sections or exponent; -1 for any other.
int plainMaskDecimals(const QString& format) {
  // "#,##0.00" gives 2 and "0" gives 0; "0.0#" and "0." give -1 and so take the slower text route
  // in ArrotondaFormato.
  qsizetype i = 0;
  const qsizetype n = format.size();
  bool digits = false;
  while (i < n && (format[i] == QLatin1Char('#') || format[i] == QLatin1Char('0') || format[i] == QLatin1Char(','))) {
    digits = true;
    ++i;
  }
  if (!digits) return -1;
  if (i == n) return 0;
  if (format[i] != QLatin1Char('.')) return -1;
  ++i;
  int decimals = 0;
  for (; i < n; ++i, ++decimals) {
    if (format[i] != QLatin1Char('0')) return -1;
  }
  return decimals > 0 ? decimals : -1;
}

}  // namespace

// Finite numbers under an empty or plain mask are rounded directly; other masks, and values that
// are not finite, are formatted to text and read back.
long double ArrotondaFormato(const QString& formato, long double numero) {
  if (formato.isEmpty() && std::isfinite(numero)) {
    // The default mask "0.000000": the value the mask shows, without the text.
    const long double r = roundThroughDecimal(std::fabs(numero), 6);
    return r == 0 ? 0 : (numero < 0 ? -r : r);
  }
  if (const int decimals = plainMaskDecimals(formato); decimals >= 0 && std::isfinite(numero)) {
    const long double r = roundThroughDecimal(std::fabs(numero), decimals);
    // The size is rounded and the sign put back after, so opposite numbers round alike; a zero
    // result is returned without a sign.
    return r == 0 ? 0 : (numero < 0 ? -r : r);
  }
  QString format = formato.isEmpty() ? QStringLiteral("0.000000") : formato;
  // Thousands separators would stop the formatted text from being read back as a number.
  format.remove(QLatin1Char(','));
  const QString text = FormatFloat(format, numero);
  // Nothing shown: the rounded value is zero.
  if (text.trimmed().isEmpty()) return 0;
  long double value = 0;
  if (TryStrToFloat(text, value)) return value;
  // A mask with literal text ("0.00 €", "0.00;(0.00)"): keep the number's
  // own characters and the sign of the value.
  QString digits;
  for (const QChar c : text) {
    if ((c.unicode() >= '0' && c.unicode() <= '9') || c == FormatSettings().DecimalSeparator || c == QLatin1Char('-') ||
        c == QLatin1Char('E') || c == QLatin1Char('e') || c == QLatin1Char('+'))
      digits += c;
  }
  // When the mask shows no readable number, the value comes back unrounded.
  if (!TryStrToFloat(digits, value)) return numero;
  // With "0.00;(0.00)", -12.5 shows as "(12.50)"; the filter leaves 12.50, and the minus lost with
  // the brackets is restored here.
  if ((numero < 0) != (value < 0) && value != 0) value = -value;
  return value;
}

int InteroDaCifre(const QString& testo, int predefinito) {
  if (testo.isEmpty()) return predefinito;
  // A sign or a blank already gives the default, so "-5" and " 5" are refused.
  for (const QChar c : testo) {
    if (c.unicode() < '0' || c.unicode() > '9') return predefinito;
  }
  bool ok = false;
  const int v = testo.toInt(&ok);
  // Digits alone can still exceed an int: "3000000000" gives the default.
  return ok ? v : predefinito;
}

QString VirgolaInPunto(const QString& testo) {
  // Works on a copy because replace changes the string in place. Points already there stay, so
  // "1.234,56" becomes "1.234.56".
  QString s = testo;
  return s.replace(QLatin1Char(','), QLatin1Char('.'));
}
