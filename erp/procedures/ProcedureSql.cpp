/*
 * Reads lists of integer keys and rewrites SQL Server statements for the other database kinds.
 * AdattaSQLServer cuts the text into tokens, replaces literals, ISNULL and TOP with the help of
 * the dialect, and then restructures an UPDATE or DELETE that names its target by alias over a
 * FROM clause; other statements are only put back together. The restructuring comes last because
 * it works on tokens already translated. The functions share no changing state. A construct
 * recognised as not translatable raises an exception that quotes the original SQL.
 */
#include "erp/procedures/ProcedureSql.h"
#include "erp/procedures/ProcedureMessages.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"

// Key lists ---------------------------------------------------------------------------

QList<qint64> LeggiElencoChiavi(const QString& testo) {
  QString t = testo.trimmed();
  // One comma at the end is tolerated: "12, 7," gives 12 and 7, and a lone comma gives an empty
  // list. A second one leaves an empty element, which fails below.
  if (t.endsWith(QLatin1Char(','))) t.chop(1);
  QList<qint64> chiavi;
  if (t.trimmed().isEmpty()) return chiavi;
  for (const QString& elemento : t.split(QLatin1Char(','))) {
    const QString e = elemento.trimmed();
    bool ok = false;
    const qint64 k = e.toLongLong(&ok);
    // Digits only, an optional sign: toLongLong alone takes no blanks inside
    // but this says it plainly.
    static const QRegularExpression intero(QStringLiteral("^[+-]?[0-9]+$"));
    // ok is false for an empty element and for a number beyond 64 bits, so neither slips through
    // as 0.
    if (!ok || !intero.match(e).hasMatch()) throw XException(proceduremsg::ElencoChiaviNonValido(testo));
    chiavi << k;
  }
  return chiavi;
}

// Order and duplicates are kept. An empty list gives an empty string, which a caller placing it
// inside IN ( ) has to handle first.
QString ElencoChiaviSQL(const QList<qint64>& chiavi) {
  QStringList out;
  for (qint64 k : chiavi) out << QString::number(k);
  return out.join(QStringLiteral(", "));
}

// Goes through the parsed numbers, so the text itself never reaches the SQL: "+5,07" becomes "5,
// 7".
QString ElencoChiaviSQL(const QString& testo) { return ElencoChiaviSQL(LeggiElencoChiavi(testo)); }

// SQL Server texts --------------------------------------------------------------------

namespace {

struct Token {
  enum Kind { Space, Word, String, Number, Param, Punct } kind;
  QString text;
  bool nazionale = false;  // N'...'
};
using Tokens = QList<Token>;

[[noreturn]] void NonConvertibile(const QString& sql) {
  throw XException(QStringLiteral("Istruzione SQL non convertibile per il database: ") + sql);
}

bool IsWordStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@' || c == u'#'; }
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$'; }

// The order of the branches matters: comments are tested before single punctuation, and N'...'
// before words, or the N would be read as a name. A string is one token, so a WHERE or a bracket
// inside it does not count as syntax later.
Tokens Tokenize(const QString& sql) {
  Tokens out;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  auto push = [&](Token::Kind k, qsizetype from, qsizetype to) { out.push_back({k, sql.mid(from, to - from)}); };
  while (i < n) {
    const QChar c = sql[i];
    const qsizetype start = i;
    if (c.isSpace()) {
      while (i < n && sql[i].isSpace()) ++i;
      push(Token::Space, start, i);
    } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      while (i < n && sql[i] != u'\n') ++i;
      out.push_back({Token::Space, QStringLiteral(" ")});
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) NonConvertibile(sql);
      i = end + 2;
      out.push_back({Token::Space, QStringLiteral(" ")});
    } else if (c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < n && sql[i + 1] == u'\'')) {
      const bool nazionale = c != u'\'';
      if (nazionale) ++i;
      const qsizetype body = i;
      ++i;
      while (true) {
        if (i >= n) NonConvertibile(sql);
        if (sql[i] == u'\'') {
          // Two quotes in a row are an escaped quote and stay in the token: 'L''ora' is one
          // string.
          if (i + 1 < n && sql[i + 1] == u'\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      Token t{Token::String, sql.mid(body, i - body)};
      t.nazionale = nazionale;
      out.push_back(t);
    } else if (c == u'[' || c == u'"') {
      const QChar close = c == u'[' ? u']' : u'"';
      const qsizetype end = sql.indexOf(close, i + 1);
      if (end < 0) NonConvertibile(sql);
      i = end + 1;
      push(Token::Word, start, i);
    } else if (IsWordStart(c)) {
      while (i < n && IsWordChar(sql[i])) ++i;
      push(Token::Word, start, i);
    } else if (c.isDigit()) {
      while (i < n && (sql[i].isDigit() || sql[i] == u'.')) ++i;
      push(Token::Number, start, i);
    } else if (c == u':' && i + 1 < n && IsWordStart(sql[i + 1])) {
      ++i;
      while (i < n && IsWordChar(sql[i])) ++i;
      push(Token::Param, start, i);
    } else {
      // Without the pair ::, a cast such as X::int would end in :int, read as a parameter. Keeping
      // <= and >= whole stops them from matching a bare = later.
      static const QStringList pairs{QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                     QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("::")};
      const QString two = sql.mid(i, 2);
      i += pairs.contains(two) ? 2 : 1;
      push(Token::Punct, start, i);
    }
  }
  return out;
}

// Joins the texts from `from` up to, but not including, `to`; a negative `to` means the end. Only
// the ends are trimmed, and an all-blank range gives an empty string, which callers test to find a
// missing clause.
QString Render(const Tokens& t, qsizetype from = 0, qsizetype to = -1) {
  if (to < 0) to = t.size();
  QString s;
  for (qsizetype i = from; i < to; ++i) s += t[i].text;
  return s.simplified().isEmpty() ? QString() : s.trimmed();
}

bool IsWord(const Token& t, const char* w) {
  return t.kind == Token::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}
bool IsPunct(const Token& t, const char* p) { return t.kind == Token::Punct && t.text == QLatin1String(p); }

// The next token that is not blank at or after i (t.size() when none).
qsizetype Next(const Tokens& t, qsizetype i) {
  while (i < t.size() && t[i].kind == Token::Space) ++i;
  return i;
}

// Literals, functions and TOP for the server kind.
Tokens Lessico(Tokens t, const XSqlDialect& dialect, const QString& sql) {
  static const QRegularExpression giorno(QStringLiteral("^'([0-9]{4})([0-9]{2})([0-9]{2})'$"));
  int depth = 0;
  QString limit;
  for (qsizetype i = 0; i < t.size(); ++i) {
    Token& tok = t[i];
    if (IsPunct(tok, "(")) ++depth;
    if (IsPunct(tok, ")")) --depth;
    if (tok.kind == Token::String) {
      tok.nazionale = false;
      // A literal of exactly eight digits that forms a real date counts as a day: '20240131' goes
      // through FormatDataSQL, '20240230' stays as it is.
      const auto m = giorno.match(tok.text);
      if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) tok.text = dialect.FormatDataSQL(d);
      }
    } else if (IsWord(tok, "ISNULL")) {
      const qsizetype j = Next(t, i + 1);
      if (j < t.size() && IsPunct(t[j], "(")) tok.text = QStringLiteral("COALESCE");
    } else if (IsWord(tok, "TOP")) {
      // The limit is appended to the whole statement, so a TOP inside brackets, which limits a
      // subquery, is refused.
      if (depth != 0) NonConvertibile(sql);
      qsizetype j = Next(t, i + 1);
      bool paren = j < t.size() && IsPunct(t[j], "(");
      if (paren) j = Next(t, j + 1);
      if (j >= t.size() || t[j].kind != Token::Number) NonConvertibile(sql);
      limit = t[j].text;
      qsizetype end = j + 1;
      if (paren) {
        end = Next(t, end);
        if (end >= t.size() || !IsPunct(t[end], ")")) NonConvertibile(sql);
        ++end;
      }
      if (end < t.size() && t[end].kind == Token::Space) ++end;
      // SELECT TOP 10 X FROM T becomes SELECT X FROM T followed by LimitClause(10). Brackets
      // around the number go before the loop reaches them, which keeps depth balanced. tok refers
      // into the list and must not be used after this erase.
      t.erase(t.begin() + i, t.begin() + end);
      --i;
    }
  }
  if (!limit.isEmpty()) t.push_back({Token::Space, dialect.LimitClause(limit.toInt())});
  return t;
}

// One item of a FROM clause: its source and, for a join, kind and condition.
struct Elemento {
  QString tipo;  // "" for the first item, else "INNER JOIN", "LEFT JOIN", ...
  Tokens sorgente, condizione;
  QString tabella, alias;
};

// The depth of every token (0 outside brackets).
QList<int> Profondita(const Tokens& t) {
  QList<int> d;
  int depth = 0;
  for (const Token& tok : t) {
    // Closing brackets are counted before and opening ones after, so both carry the depth outside
    // them: the tokens of A(B) get 0, 0, 1, 0.
    if (IsPunct(tok, ")")) --depth;
    d << depth;
    if (IsPunct(tok, "(")) ++depth;
  }
  return d;
}

// A join keyword at i: its length in tokens (0 when none) and kind.
qsizetype JoinAt(const Tokens& t, qsizetype i, QString& tipo) {
  auto parola = [&](qsizetype k, const char* w) { return k < t.size() && IsWord(t[k], w); };
  const qsizetype a = i, b = Next(t, a + 1), c = Next(t, b + 1);
  if (parola(a, "JOIN")) {
    tipo = QStringLiteral("INNER JOIN");
    return 1;
  }
  if (parola(a, "INNER") && parola(b, "JOIN")) {
    tipo = QStringLiteral("INNER JOIN");
    return b - a + 1;
  }
  if (parola(a, "LEFT") && parola(b, "JOIN")) {
    tipo = QStringLiteral("LEFT JOIN");
    return b - a + 1;
  }
  if (parola(a, "LEFT") && parola(b, "OUTER") && parola(c, "JOIN")) {
    tipo = QStringLiteral("LEFT JOIN");
    // Blanks count too, because the caller skips by token: LEFT OUTER JOIN with single blanks is
    // five.
    return c - a + 1;
  }
  if (parola(a, "RIGHT") || parola(a, "FULL") || parola(a, "CROSS") || IsPunct(t[a], ",")) {
    // Marks a kind that is not rewritten, the comma between tables included; LeggiFrom refuses it.
    tipo = QStringLiteral("?");
    return 1;
  }
  return 0;
}

void NomiSorgente(Elemento& e, const QString& sql) {
  Tokens s;
  for (const Token& tok : e.sorgente)
    if (tok.kind != Token::Space) s << tok;
  if (s.isEmpty()) NonConvertibile(sql);
  // A subquery has only an alias, its last word. tabella stays empty, which Update and Delete
  // check, since a subquery cannot be the target.
  if (IsPunct(s.front(), "(")) {
    if (s.back().kind != Token::Word) NonConvertibile(sql);
    e.alias = s.back().text;
    return;
  }
  if (s.front().kind != Token::Word) NonConvertibile(sql);
  e.tabella = s.front().text;
  e.alias = s.back().kind == Token::Word && s.size() > 1 ? s.back().text : e.tabella;
}

// The FROM clause from `from` (just after FROM) up to WHERE or the end.
QList<Elemento> LeggiFrom(const Tokens& t, qsizetype from, qsizetype& where, const QString& sql) {
  const QList<int> depth = Profondita(t);
  QList<Elemento> items;
  items << Elemento{};
  bool inCondizione = false;
  where = t.size();
  for (qsizetype i = from; i < t.size(); ++i) {
    // A WHERE or a join inside a subquery has depth 1 or more and stays part of the current item.
    if (depth[i] == 0 && IsWord(t[i], "WHERE")) {
      where = i;
      break;
    }
    QString tipo;
    const qsizetype len = depth[i] == 0 ? JoinAt(t, i, tipo) : 0;
    if (len > 0) {
      if (tipo == QLatin1String("?")) NonConvertibile(sql);
      Elemento e;
      e.tipo = tipo;
      items << e;
      inCondizione = false;
      i += len - 1;
      continue;
    }
    if (depth[i] == 0 && IsWord(t[i], "ON") && !items.back().tipo.isEmpty() && !inCondizione) {
      inCondizione = true;
      continue;
    }
    (inCondizione ? items.back().condizione : items.back().sorgente) << t[i];
  }
  for (Elemento& e : items) {
    NomiSorgente(e, sql);
    // Also refuses the nested form A JOIN B JOIN C ON ... ON ..., where B is left without a
    // condition.
    if (!e.tipo.isEmpty() && Render(e.condizione).isEmpty()) NonConvertibile(sql);
  }
  return items;
}

bool Nomina(const Tokens& t, const QString& alias) {
  // Only a qualified name counts, as in X.K, so join conditions have to qualify the target's
  // columns.
  for (qsizetype i = 0; i + 1 < t.size(); ++i)
    if (t[i].kind == Token::Word && t[i].text.compare(alias, Qt::CaseInsensitive) == 0 && IsPunct(t[i + 1], "."))
      return true;
  return false;
}

// The brackets keep an OR inside one condition from spreading when conditions are joined with AND.
QString Tra(const QString& s) { return QStringLiteral("( ") + s + QStringLiteral(" )"); }

QString Joins(const QList<Elemento>& items, qsizetype from) {
  QString out;
  for (qsizetype i = from; i < items.size(); ++i)
    out += QLatin1Char(' ') + items[i].tipo + QLatin1Char(' ') + Render(items[i].sorgente) + QStringLiteral(" ON ") +
           Render(items[i].condizione);
  return out;
}

// One row that takes the target's place in a subquery's FROM. It gives a LEFT JOIN something to
// hang on and still yields a row when the join finds no match.
const QString kUnaRiga = QStringLiteral("( SELECT 1 AS X_ ) X_");

// The assignments of a SET list: the target's alias dropped from each column.
QStringList Assegnazioni(const Tokens& sets, const QString& sql) {
  const QList<int> depth = Profondita(sets);
  QList<Tokens> parti{{}};
  for (qsizetype i = 0; i < sets.size(); ++i) {
    if (depth[i] == 0 && IsPunct(sets[i], ",")) {
      parti << Tokens{};
      continue;
    }
    parti.back() << sets[i];
  }
  QStringList out;
  for (const Tokens& p : parti) {
    qsizetype eq = -1;
    // The first = ends the column; later ones belong to the value, as in a CASE.
    for (qsizetype i = 0; i < p.size() && eq < 0; ++i)
      if (IsPunct(p[i], "=")) eq = i;
    if (eq < 0) NonConvertibile(sql);
    Tokens colonna;
    for (qsizetype i = 0; i < eq; ++i)
      if (p[i].kind != Token::Space) colonna << p[i];
    if (colonna.isEmpty() || colonna.back().kind != Token::Word) NonConvertibile(sql);
    // Taking the last word drops the alias, which SQLite does not accept here: X.QTA = X.QTA + 1
    // becomes QTA = X.QTA + 1. Update splits the result again at the " = " written here.
    out << colonna.back().text + QStringLiteral(" = ") + Render(p, eq + 1);
  }
  return out;
}

QString Update(const Tokens& t, const QString& sql) {
  const QList<int> depth = Profondita(t);
  const qsizetype bersaglio = Next(t, 1);
  const qsizetype set = Next(t, bersaglio + 1);
  if (bersaglio >= t.size() || t[bersaglio].kind != Token::Word || set >= t.size() || !IsWord(t[set], "SET"))
    NonConvertibile(sql);
  qsizetype from = -1;
  for (qsizetype i = set + 1; i < t.size() && from < 0; ++i)
    if (depth[i] == 0 && IsWord(t[i], "FROM")) from = i;
  if (from < 0) return Render(t);  // a plain UPDATE
  const Tokens sets = t.mid(set + 1, from - set - 1);
  qsizetype where = 0;
  const QList<Elemento> items = LeggiFrom(t, from + 1, where, sql);
  const QString alias = t[bersaglio].text;
  const Elemento& primo = items.front();
  // The forms built below leave out the first item as the target, so an alias found further down
  // the FROM is refused.
  if (primo.tabella.isEmpty() || primo.alias.compare(alias, Qt::CaseInsensitive) != 0) NonConvertibile(sql);
  const QString condWhere = where < t.size() ? Render(t, where + 1) : QString();
  const QStringList assegnazioni = Assegnazioni(sets, sql);
  QString testa = QStringLiteral("UPDATE ") + primo.tabella + QStringLiteral(" AS ") + primo.alias;
  if (items.size() == 1)
    return testa + QStringLiteral(" SET ") + assegnazioni.join(QStringLiteral(", ")) +
           (condWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condWhere);

  // A left join that depends on the target cannot move its condition to the WHERE, as that would
  // lose target rows without a match; it takes the subquery form. An inner join can, because ON
  // and WHERE filter it alike.
  bool correlato = items[1].tipo != QLatin1String("INNER JOIN");
  for (qsizetype i = 2; i < items.size(); ++i)
    if (items[i].tipo != QLatin1String("INNER JOIN") && Nomina(items[i].condizione, alias)) correlato = true;
  if (!correlato) {
    QStringList condizioni{Tra(Render(items[1].condizione))};
    QString joins;
    for (qsizetype i = 2; i < items.size(); ++i) {
      // A join condition naming the target goes to the WHERE: the target is
      // not part of the FROM's joins on these servers.
      if (Nomina(items[i].condizione, alias)) {
        joins += QLatin1Char(' ') + items[i].tipo + QLatin1Char(' ') + Render(items[i].sorgente) +
                 QStringLiteral(" ON 1 = 1");
        condizioni << Tra(Render(items[i].condizione));
      } else {
        joins += QLatin1Char(' ') + items[i].tipo + QLatin1Char(' ') + Render(items[i].sorgente) +
                 QStringLiteral(" ON ") + Render(items[i].condizione);
      }
    }
    if (!condWhere.isEmpty()) condizioni << Tra(condWhere);
    return testa + QStringLiteral(" SET ") + assegnazioni.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
           Render(items[1].sorgente) + joins + QStringLiteral(" WHERE ") + condizioni.join(QStringLiteral(" AND "));
  }
  // The target is left-joined: each value from a correlated subquery over
  // the same joins, the rows those joins reach.
  const QString corpo = QStringLiteral(" FROM ") + kUnaRiga + Joins(items, 1) +
                        (condWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condWhere);
  // corpo is repeated in each value and in the EXISTS, so with two assignments a parameter in it
  // occurs three times, and every occurrence needs its value.
  QStringList valori;
  for (const QString& a : assegnazioni) {
    const qsizetype eq = a.indexOf(QStringLiteral(" = "));
    // The joins may reach several rows where one value is needed; with no ordering, which row
    // supplies it is not fixed.
    valori << a.left(eq) + QStringLiteral(" = ( SELECT ") + a.mid(eq + 3) + corpo + QStringLiteral(" LIMIT 1 )");
  }
  // Without this test, rows that the WHERE excludes would be set to null by their empty
  // subqueries.
  return testa + QStringLiteral(" SET ") + valori.join(QStringLiteral(", ")) +
         QStringLiteral(" WHERE EXISTS ( SELECT 1") + corpo + QStringLiteral(" )");
}

// Expects DELETE as the first token. DELETE Y FROM T X INNER JOIN U Y ON Y.K = X.K WHERE X.C = 0
// becomes DELETE FROM U AS Y WHERE EXISTS ( SELECT 1 FROM T X WHERE ( Y.K = X.K ) AND ( X.C = 0 )
// ).
QString Delete(const Tokens& t, const QString& sql) {
  const qsizetype bersaglio = Next(t, 1);
  if (bersaglio >= t.size()) NonConvertibile(sql);
  if (IsWord(t[bersaglio], "FROM")) return Render(t);  // a plain DELETE
  const qsizetype from = Next(t, bersaglio + 1);
  if (t[bersaglio].kind != Token::Word || from >= t.size() || !IsWord(t[from], "FROM")) NonConvertibile(sql);
  qsizetype where = 0;
  QList<Elemento> items = LeggiFrom(t, from + 1, where, sql);
  const QString alias = t[bersaglio].text;
  qsizetype k = -1;
  for (qsizetype i = 0; i < items.size() && k < 0; ++i)
    if (items[i].alias.compare(alias, Qt::CaseInsensitive) == 0) k = i;
  if (k < 0 || items[k].tabella.isEmpty()) NonConvertibile(sql);
  const Elemento target = items[k];
  QStringList condizioni;
  QString sorgenti;
  if (k == 0) {
    sorgenti = kUnaRiga + Joins(items, 1);
  } else {
    if (target.tipo != QLatin1String("INNER JOIN")) NonConvertibile(sql);
    condizioni << Tra(Render(target.condizione));
    // target is a copy, so it outlives the removal; k is above 0 here, so the first item still
    // heads the joins.
    items.removeAt(k);
    sorgenti = Render(items.front().sorgente) + Joins(items, 1);
  }
  if (where < t.size()) condizioni << Tra(Render(t, where + 1));
  return QStringLiteral("DELETE FROM ") + target.tabella + QStringLiteral(" AS ") + target.alias +
         QStringLiteral(" WHERE EXISTS ( SELECT 1 FROM ") + sorgenti +
         (condizioni.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condizioni.join(QStringLiteral(" AND "))) +
         QStringLiteral(" )");
}

}  // namespace

QString AdattaSQLServer(const QString& sqlServer, TTipoDataBase kind) {
  // SQL Server gets its text back untouched, comments included.
  if (kind == tdbSQLServer) return sqlServer;
  const XSqlDialect& dialect = XSqlDialect::ForKind(kind == tdbLocale ? tdbSQLite : kind);
  const Tokens t = Lessico(Tokenize(sqlServer), dialect, sqlServer);
  const qsizetype primo = Next(t, 0);
  // mid puts the keyword at index 0, from where Update and Delete look for the target. The text is
  // taken as one statement: its first word alone chooses the form.
  if (primo < t.size() && IsWord(t[primo], "UPDATE")) return Update(t.mid(primo), sqlServer);
  if (primo < t.size() && IsWord(t[primo], "DELETE")) return Delete(t.mid(primo), sqlServer);
  return Render(t);
}

QString AdattaSQLServer(const QString& sqlServer, const TXDatabase& db) {
  return AdattaSQLServer(sqlServer, db.TipoDataBase());
}
