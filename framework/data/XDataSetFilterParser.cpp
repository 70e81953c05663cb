/*
 * Compiles a filter text into a tree of nodes and evaluates that tree on the values of one record.
 * The Parser constructor splits the whole text into tokens, then Run descends from or, and, not
 * and comparison down to sums, products, signs and single values, each level building nodes over
 * the ones below. Field names become value positions during the parse, so an unknown name fails at
 * Parse and not at the first record. Accepts then walks the finished tree through EvalBool and
 * Eval, which call each other as a condition or a value is needed. Evaluation leaves the tree
 * unchanged, so one expression can be applied to record after record.
 */
#include "framework/data/XDataSetFilterParser.h"

#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace {

// Keywords have no kind of their own: they arrive as Name and IsKeyword tells them apart where the
// grammar expects one.
enum class Tok { End, Name, Number, String, LParen, RParen, Comma, Op };

struct Token {
  Tok kind = Tok::End;
  QString text;  // name, string, operator
  long double number = 0;
  // Set for a name written in square brackets. Such a name is not read as a keyword or function,
  // so [null] or [in] can name a field.
  bool bracketed = false;
};

// EvalBool handles the kinds that give a condition, Eval those that give a value, and each hands
// the rest to the other in its default case. A new kind must be handled in one of them, or the two
// defaults would call each other without end.
enum class NodeKind { Const, Field, Or, And, Not, Compare, IsNull, Like, In, Arith, Func, Neg, Truth };

}  // namespace

// Which members carry a meaning depends on kind. The type stands outside the unnamed namespace
// because the header declares it for root_.
struct XFilterNode {
  NodeKind kind = NodeKind::Const;
  // A null variant here is the constant NULL.
  QVariant value;   // Const
  int column = -1;  // Field
  TFieldType type = ftUnknown;
  QString op;               // Compare, Arith, Func
  bool negate = false;      // IsNull, Like, In
  bool prefix = false;      // Compare with a trailing '*'
  QRegularExpression like;  // Like with a constant pattern
  // The operands in the order of the text. In keeps the tested value at 0 and its list from 1 on.
  std::vector<std::unique_ptr<XFilterNode>> kids;
};

namespace {

// A LIKE pattern (% any text, _ one character) as an anchored expression.
QString LikePattern(const QString& like) {
  QString rx;
  // Other characters are escaped, so a point in the pattern matches only a point: A_c%.x becomes
  // \A(?:A.c.*\.x)\z.
  for (QChar c : like) {
    if (c == QLatin1Char('%'))
      rx += QStringLiteral(".*");
    else if (c == QLatin1Char('_'))
      rx += QLatin1Char('.');
    else
      rx += QRegularExpression::escape(QString(c));
  }
  // \z and not $, which would also match before a line break at the end of the text.
  return QStringLiteral("\\A(?:%1)\\z").arg(rx);
}

// One method per level of precedence, from ParseOr, which binds loosest, to ParsePrimary. The
// resolver is held by reference, so a parser must not outlive the call that made it.
class Parser {
 public:
  // The text is split at once, so a malformed token throws from the constructor, before Run.
  Parser(const QString& text, bool ci, bool partial, const XFilterExpression::Resolver& resolve)
      : text_(text), ci_(ci), partial_(partial), resolve_(resolve) {
    Lex();
  }

  // The parse has to stop on the End token: in "A = 1 2" the comparison ends after 1 and the
  // leftover 2 is refused here.
  std::unique_ptr<XFilterNode> Run() {
    auto n = ParseOr();
    if (Peek().kind != Tok::End) Fail(QStringLiteral("testo inatteso '%1'").arg(Peek().text));
    return n;
  }

 private:
  // It does not return, which is why ParsePrimary can end on it without giving a node.
  [[noreturn]] void Fail(const QString& why) const {
    throw EDBClient(QStringLiteral("Espressione di filtro non valida \"%1\": %2").arg(text_, why));
  }

  void Lex() {
    int i = 0;
    const int n = text_.size();
    while (i < n) {
      const QChar c = text_[i];
      if (c.isSpace()) {
        ++i;
        continue;
      }
      Token t;
      // Either quote opens a text and only the same one closes it. Doubled inside, it stands for
      // itself: 'dell''uso' gives dell'uso.
      if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        QString s;
        int k = i + 1;
        for (;;) {
          if (k >= n) Fail(QStringLiteral("testo tra apici non chiuso"));
          if (text_[k] == c) {
            if (k + 1 < n && text_[k + 1] == c) {
              s += c;
              k += 2;
              continue;
            }
            break;
          }
          s += text_[k++];
        }
        t.kind = Tok::String;
        t.text = s;
        i = k + 1;
      } else if (c == QLatin1Char('[')) {
        // The name runs to the first closing bracket, so it may hold spaces and operators but no
        // ']'.
        const int k = text_.indexOf(QLatin1Char(']'), i + 1);
        if (k < 0) Fail(QStringLiteral("parentesi quadra non chiusa"));
        t.kind = Tok::Name;
        t.text = text_.mid(i + 1, k - i - 1);
        t.bracketed = true;
        i = k + 1;
      } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && text_[i + 1].isDigit())) {
        // Points are collected without counting them: 1.2.3 is taken whole and refused below,
        // because from_chars stops at the second point.
        int k = i;
        while (k < n && (text_[k].isDigit() || text_[k] == QLatin1Char('.'))) ++k;
        // The exponent belongs to the number only when a digit follows: 5e-3 is one token, while
        // 2e gives the number 2 and the name e.
        if (k < n && (text_[k] == QLatin1Char('e') || text_[k] == QLatin1Char('E'))) {
          int e = k + 1;
          if (e < n && (text_[e] == QLatin1Char('+') || text_[e] == QLatin1Char('-'))) ++e;
          if (e < n && text_[e].isDigit()) {
            k = e;
            while (k < n && text_[k].isDigit()) ++k;
          }
        }
        const QString num = text_.mid(i, k - i);
        const QByteArray b = num.toLatin1();
        // from_chars ignores the locale, so the point is the decimal sign whatever the user's
        // settings. A number out of range sets r.ec and is refused too.
        auto r = std::from_chars(b.constData(), b.constData() + b.size(), t.number, std::chars_format::general);
        const bool ok = r.ec == std::errc() && r.ptr == b.constData() + b.size();
        if (!ok) Fail(QStringLiteral("numero non valido '%1'").arg(num));
        t.kind = Tok::Number;
        t.text = num;
        i = k;
      } else if (c.isLetter() || c == QLatin1Char('_')) {
        int k = i;
        // Points are part of a name, so a qualified name such as T.Campo reaches the resolver in
        // one piece.
        while (k < n && (text_[k].isLetterOrNumber() || text_[k] == QLatin1Char('_') || text_[k] == QLatin1Char('.')))
          ++k;
        t.kind = Tok::Name;
        t.text = text_.mid(i, k - i);
        i = k;
      } else if (c == QLatin1Char('(')) {
        t.kind = Tok::LParen;
        t.text = c;
        ++i;
      } else if (c == QLatin1Char(')')) {
        t.kind = Tok::RParen;
        t.text = c;
        ++i;
      } else if (c == QLatin1Char(',')) {
        t.kind = Tok::Comma;
        t.text = c;
        ++i;
      } else {
        // The two-character operators come first, or "<=" would be read as "<" followed by "=".
        static const char* ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">", "+", "-", "*", "/"};
        bool found = false;
        for (const char* op : ops) {
          const QString s = QString::fromLatin1(op);
          if (text_.mid(i, s.size()) == s) {
            t.kind = Tok::Op;
            // Both spellings of "different" become one, so the parser and EvalBool test only for
            // "<>".
            t.text = s == QLatin1String("!=") ? QStringLiteral("<>") : s;
            i += s.size();
            found = true;
            break;
          }
        }
        if (!found) Fail(QStringLiteral("carattere non valido '%1'").arg(c));
      }
      tokens_.push_back(t);
    }
    // The End token closes the list, so Peek has something to read even after the last real token
    // or in an empty text.
    tokens_.push_back(Token{});
  }

  const Token& Peek() const { return tokens_[pos_]; }
  // Stays on the End token instead of passing it, which keeps pos_ a valid index for the next
  // Peek.
  Token Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool IsKeyword(const Token& t, const char* word) const {
    return t.kind == Tok::Name && !t.bracketed && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }
  bool TakeKeyword(const char* word) {
    if (IsKeyword(Peek(), word)) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Leaves the token in place when it does not match, so a caller can try one operator after
  // another.
  bool TakeOp(const char* op) {
    if (Peek().kind == Tok::Op && Peek().text == QLatin1String(op)) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(Tok kind, const char* what) {
    if (Peek().kind != kind) Fail(QStringLiteral("atteso '%1'").arg(QLatin1String(what)));
    ++pos_;
  }

  static std::unique_ptr<XFilterNode> Make(NodeKind k) {
    auto n = std::make_unique<XFilterNode>();
    n->kind = k;
    return n;
  }

  // Builds from the left: a or b or c becomes Or(Or(a, b), c). Since the operands come from
  // ParseAnd, a or b and c is Or(a, And(b, c)).
  std::unique_ptr<XFilterNode> ParseOr() {
    auto left = ParseAnd();
    while (TakeKeyword("or")) {
      auto n = Make(NodeKind::Or);
      n->kids.push_back(std::move(left));
      n->kids.push_back(ParseAnd());
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<XFilterNode> ParseAnd() {
    auto left = ParseNot();
    while (TakeKeyword("and")) {
      auto n = Make(NodeKind::And);
      n->kids.push_back(std::move(left));
      n->kids.push_back(ParseNot());
      left = std::move(n);
    }
    return left;
  }

  // The operand is a whole comparison, so not A = 1 negates A = 1. The call to itself admits a
  // repeated not.
  std::unique_ptr<XFilterNode> ParseNot() {
    if (TakeKeyword("not")) {
      auto n = Make(NodeKind::Not);
      n->kids.push_back(ParseNot());
      return n;
    }
    return ParseCompare();
  }

  // Converts a constant to the type of the field it is compared with.
  void Coerce(XFilterNode& field, XFilterNode& constant) {
    // Only a field against a constant is converted. Callers may pass the two sides in both orders,
    // and the wrong order returns here, as does NULL.
    if (field.kind != NodeKind::Field || constant.kind != NodeKind::Const || constant.value.isNull()) return;
    // The text is read as a date once, here, so an invalid date stops the parse instead of failing
    // to match record by record.
    if (XIsDateTimeType(field.type) && constant.value.userType() == QMetaType::QString) {
      const QDateTime d = XTextToDateTime(constant.value.toString());
      if (!d.isValid()) Fail(QStringLiteral("data non valida '%1'").arg(constant.value.toString()));
      constant.value = d;
    } else if ((XIsFloatType(field.type) || XIsIntegerType(field.type)) &&
               constant.value.userType() == QMetaType::QString) {
      long double v = 0;
      if (!XTextToFloat(constant.value.toString(), v))
        Fail(QStringLiteral("numero non valido '%1'").arg(constant.value.toString()));
      constant.value = XVariantFromFloat(v);
    }
  }

  // Takes at most one comparison: in 1 < A < 5 the second "<" is left over and the caller refuses
  // it.
  std::unique_ptr<XFilterNode> ParseCompare() {
    auto left = ParseAdd();
    if (TakeKeyword("is")) {
      auto n = Make(NodeKind::IsNull);
      n->negate = TakeKeyword("not");
      if (!TakeKeyword("null")) Fail(QStringLiteral("atteso NULL dopo IS"));
      n->kids.push_back(std::move(left));
      return n;
    }
    bool negate = false;
    // Looks one token ahead, because after a value "not" has a meaning only before like or in.
    // Otherwise it is left where it is.
    if (IsKeyword(Peek(), "not") && pos_ + 1 < tokens_.size() &&
        (IsKeyword(tokens_[pos_ + 1], "like") || IsKeyword(tokens_[pos_ + 1], "in"))) {
      ++pos_;
      negate = true;
    }
    if (TakeKeyword("like")) {
      auto n = Make(NodeKind::Like);
      n->negate = negate;
      auto pattern = ParseAdd();
      // A constant pattern is compiled once for all records; one built from fields leaves n->like
      // empty and EvalBool compiles it at each evaluation. The dot option lets % run across line
      // breaks.
      if (pattern->kind == NodeKind::Const) {
        n->like = QRegularExpression(
            LikePattern(pattern->value.toString()),
            ci_ ? QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
                : QRegularExpression::DotMatchesEverythingOption);
      }
      n->kids.push_back(std::move(left));
      n->kids.push_back(std::move(pattern));
      return n;
    }
    if (TakeKeyword("in")) {
      auto n = Make(NodeKind::In);
      n->negate = negate;
      Expect(Tok::LParen, "(");
      n->kids.push_back(std::move(left));
      // An empty list is accepted: in () is then false for each record and not in () true.
      if (Peek().kind != Tok::RParen) {
        for (;;) {
          auto item = ParseAdd();
          // The tested value has already moved into kids[0], so it is reached there. Each item is
          // converted to the field's type on its own.
          Coerce(*n->kids[0], *item);
          n->kids.push_back(std::move(item));
          if (Peek().kind == Tok::Comma) {
            ++pos_;
            continue;
          }
          break;
        }
      }
      Expect(Tok::RParen, ")");
      return n;
    }
    if (negate) Fail(QStringLiteral("atteso LIKE o IN dopo NOT"));
    // Operator tokens are compared whole, so the order of this list does not matter, unlike the
    // one in Lex.
    static const char* cmp[] = {"=", "<>", "<=", ">=", "<", ">"};
    for (const char* op : cmp) {
      if (TakeOp(op)) {
        auto n = Make(NodeKind::Compare);
        n->op = QString::fromLatin1(op);
        auto right = ParseAdd();
        // A trailing '*' makes a prefix match.
        auto markPrefix = [&](XFilterNode& field, XFilterNode& constant) {
          if (!partial_ || field.kind != NodeKind::Field || constant.kind != NodeKind::Const) return;
          if (constant.value.userType() != QMetaType::QString) return;
          const QString s = constant.value.toString();
          // With partial comparison on, A = 'Ros*' keeps the constant Ros and sets the mark. A
          // lone '*' leaves an empty prefix, which any value that is not null matches.
          if ((n->op == QLatin1String("=") || n->op == QLatin1String("<>")) && s.endsWith(QLatin1Char('*'))) {
            constant.value = s.left(s.size() - 1);
            n->prefix = true;
          }
        };
        // Both orders are tried, since the constant may stand on the left: 'Ros*' = A.
        markPrefix(*left, *right);
        markPrefix(*right, *left);
        // A prefix stays text: converting 12 from '12*' to a number, or part of a date to a date,
        // would change or refuse it.
        if (!n->prefix) {
          Coerce(*left, *right);
          Coerce(*right, *left);
        }
        n->kids.push_back(std::move(left));
        n->kids.push_back(std::move(right));
        return n;
      }
    }
    // A lone value (a boolean field) counts as a condition where one is needed.
    return left;
  }

  // The loop groups from the left: 10 - 4 - 3 is (10 - 4) - 3, which gives 3 and not 9.
  std::unique_ptr<XFilterNode> ParseAdd() {
    auto left = ParseMul();
    for (;;) {
      QString op;
      if (TakeOp("+"))
        op = QStringLiteral("+");
      else if (TakeOp("-"))
        op = QStringLiteral("-");
      else
        break;
      auto n = Make(NodeKind::Arith);
      n->op = op;
      n->kids.push_back(std::move(left));
      n->kids.push_back(ParseMul());
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<XFilterNode> ParseMul() {
    auto left = ParseUnary();
    for (;;) {
      QString op;
      if (TakeOp("*"))
        op = QStringLiteral("*");
      else if (TakeOp("/"))
        op = QStringLiteral("/");
      else
        break;
      auto n = Make(NodeKind::Arith);
      n->op = op;
      n->kids.push_back(std::move(left));
      n->kids.push_back(ParseUnary());
      left = std::move(n);
    }
    return left;
  }

  // The sign binds tighter than * and /. -5 becomes Neg over the constant 5, while a leading plus
  // adds no node.
  std::unique_ptr<XFilterNode> ParseUnary() {
    if (TakeOp("-")) {
      auto n = Make(NodeKind::Neg);
      n->kids.push_back(ParseUnary());
      return n;
    }
    if (TakeOp("+")) return ParseUnary();
    return ParsePrimary();
  }

  std::unique_ptr<XFilterNode> ParsePrimary() {
    const Token t = Take();
    switch (t.kind) {
      case Tok::Number: {
        auto n = Make(NodeKind::Const);
        // Plain whole numbers below 2147483647 become int, which keeps the cast within range.
        // 2147483647 itself, larger ones and those with a point or exponent go through
        // XVariantFromFloat.
        if (!t.text.contains(QLatin1Char('.')) && !t.text.contains(QLatin1Char('e'), Qt::CaseInsensitive) &&
            std::fabs(t.number) < 2147483647.0L)
          n->value = int(t.number);
        else
          n->value = XVariantFromFloat(t.number);
        return n;
      }
      case Tok::String: {
        auto n = Make(NodeKind::Const);
        n->value = t.text;
        return n;
      }
      case Tok::LParen: {
        // Starting again from the loosest level lets parentheses hold a condition or a mere value,
        // as in (A + 1) * 2.
        auto n = ParseOr();
        Expect(Tok::RParen, ")");
        return n;
      }
      case Tok::Name: {
        if (!t.bracketed) {
          if (IsKeyword(t, "null")) return Make(NodeKind::Const);
          if (IsKeyword(t, "true") || IsKeyword(t, "false")) {
            auto n = Make(NodeKind::Const);
            n->value = IsKeyword(t, "true");
            return n;
          }
          // A name is a function only when "(" follows, so a field called Upper still works
          // without brackets.
          if (Peek().kind == Tok::LParen) {
            const QString fn = t.text.toLower();
            if (fn != QLatin1String("upper") && fn != QLatin1String("lower") && fn != QLatin1String("trim"))
              Fail(QStringLiteral("funzione sconosciuta '%1'").arg(t.text));
            ++pos_;
            auto n = Make(NodeKind::Func);
            n->op = fn;
            n->kids.push_back(ParseAdd());
            Expect(Tok::RParen, ")");
            return n;
          }
        }
        // The node keeps only the position, so the values later given to Accepts must follow the
        // order the resolver used.
        const XFilterExpression::Column col = resolve_(t.text);
        if (col.index < 0) Fail(QStringLiteral("campo '%1' non trovato").arg(t.text));
        auto n = Make(NodeKind::Field);
        n->column = col.index;
        n->type = col.type;
        return n;
      }
      default:
        Fail(t.kind == Tok::End ? QStringLiteral("espressione incompleta")
                                : QStringLiteral("testo inatteso '%1'").arg(t.text));
    }
  }

  QString text_;
  bool ci_, partial_;
  const XFilterExpression::Resolver& resolve_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

// Tries the readings in turn: null is false, a boolean is itself, a number is true when not zero,
// and any other value when its text is not empty.
bool Truthy(const QVariant& v) {
  if (v.isNull()) return false;
  if (v.userType() == QMetaType::Bool) return v.toBool();
  bool ok = false;
  const long double f = XVariantToFloat(v, &ok);
  if (ok) return f != 0;
  return !v.toString().isEmpty();
}

QVariant Eval(const XFilterNode& n, const std::vector<QVariant>& values, bool ci);

// There are two truth values, not SQL's three: a comparison with null is false, and Not turns that
// into true. With A null, not (A = 1) accepts the record while A <> 1 refuses it.
bool EvalBool(const XFilterNode& n, const std::vector<QVariant>& values, bool ci) {
  switch (n.kind) {
    case NodeKind::Or: return EvalBool(*n.kids[0], values, ci) || EvalBool(*n.kids[1], values, ci);
    case NodeKind::And: return EvalBool(*n.kids[0], values, ci) && EvalBool(*n.kids[1], values, ci);
    case NodeKind::Not: return !EvalBool(*n.kids[0], values, ci);
    case NodeKind::IsNull: {
      const QVariant v = Eval(*n.kids[0], values, ci);
      const bool isNull = v.isNull();
      return n.negate ? !isNull : isNull;
    }
    case NodeKind::Compare: {
      const QVariant a = Eval(*n.kids[0], values, ci);
      const QVariant b = Eval(*n.kids[1], values, ci);
      if (a.isNull() || b.isNull()) return false;
      if (n.prefix) {
        // The constant may be on either side; the other operand is the field, whose value is
        // compared as text.
        const bool aConst = n.kids[0]->kind == NodeKind::Const;
        const QString field = (aConst ? b : a).toString(), prefix = (aConst ? a : b).toString();
        const bool match = field.startsWith(prefix, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return n.op == QLatin1String("=") ? match : !match;
      }
      const int c = XCompareValues(a, b, ci);
      if (n.op == QLatin1String("=")) return c == 0;
      if (n.op == QLatin1String("<>")) return c != 0;
      if (n.op == QLatin1String("<")) return c < 0;
      if (n.op == QLatin1String(">")) return c > 0;
      if (n.op == QLatin1String("<=")) return c <= 0;
      return c >= 0;
    }
    case NodeKind::Like: {
      const QVariant a = Eval(*n.kids[0], values, ci);
      // A null value matches neither like nor not like.
      if (a.isNull()) return false;
      bool match;
      if (n.like.isValid() && !n.like.pattern().isEmpty()) {
        match = n.like.match(a.toString()).hasMatch();
      } else {
        match = QRegularExpression(LikePattern(Eval(*n.kids[1], values, ci).toString()),
                                   ci ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption)
                    .match(a.toString())
                    .hasMatch();
      }
      return n.negate ? !match : match;
    }
    case NodeKind::In: {
      const QVariant a = Eval(*n.kids[0], values, ci);
      bool found = false;
      // With a null tested value the list is not searched: in gives false and not in gives true.
      // Null items in the list match nothing.
      if (!a.isNull())
        for (size_t i = 1; i < n.kids.size() && !found; ++i) {
          const QVariant b = Eval(*n.kids[i], values, ci);
          found = !b.isNull() && XCompareValues(a, b, ci) == 0;
        }
      return n.negate ? !found : found;
    }
    case NodeKind::Truth: return Truthy(Eval(*n.kids[0], values, ci));
    default: return Truthy(Eval(n, values, ci));
  }
}

QVariant Eval(const XFilterNode& n, const std::vector<QVariant>& values, bool ci) {
  switch (n.kind) {
    case NodeKind::Const: return n.value;
    // A record with fewer values than the resolver's positions reads as null there.
    case NodeKind::Field: return n.column < int(values.size()) ? values[size_t(n.column)] : QVariant();
    case NodeKind::Neg: {
      const QVariant v = Eval(*n.kids[0], values, ci);
      if (v.isNull()) return {};
      return XVariantFromFloat(-XVariantToFloat(v));
    }
    case NodeKind::Arith: {
      const QVariant a = Eval(*n.kids[0], values, ci), b = Eval(*n.kids[1], values, ci);
      if (a.isNull() || b.isNull()) return {};
      // With a text on either side, + adds only if both sides read as numbers; otherwise it joins
      // them, so 'AB' + 1 gives AB1.
      if (n.op == QLatin1String("+") && (a.userType() == QMetaType::QString || b.userType() == QMetaType::QString)) {
        bool oka = false, okb = false;
        XVariantToFloat(a, &oka);
        XVariantToFloat(b, &okb);
        if (!(oka && okb)) return a.toString() + b.toString();
      }
      const long double x = XVariantToFloat(a), y = XVariantToFloat(b);
      if (n.op == QLatin1String("+")) return XVariantFromFloat(x + y);
      if (n.op == QLatin1String("-")) return XVariantFromFloat(x - y);
      if (n.op == QLatin1String("*")) return XVariantFromFloat(x * y);
      // Division by zero gives null, so a comparison around it is false and no error stops the
      // filter.
      if (y == 0) return {};
      return XVariantFromFloat(x / y);
    }
    case NodeKind::Func: {
      const QVariant v = Eval(*n.kids[0], values, ci);
      if (v.isNull()) return {};
      const QString s = v.toString();
      if (n.op == QLatin1String("upper")) return s.toUpper();
      if (n.op == QLatin1String("lower")) return s.toLower();
      return s.trimmed();
    }
    default: return EvalBool(n, values, ci);
  }
}

}  // namespace

// Defined here because destroying root_ needs the complete XFilterNode, which the header only
// declares.
XFilterExpression::~XFilterExpression() = default;

std::unique_ptr<XFilterExpression> XFilterExpression::Parse(const QString& text, bool caseInsensitive,
                                                            bool partialCompare, const Resolver& resolve) {
  Parser p(text, caseInsensitive, partialCompare, resolve);
  // The constructor is private, which make_unique could not call. If Run throws, this pointer
  // frees the half-made expression.
  std::unique_ptr<XFilterExpression> e(new XFilterExpression());
  e->root_ = p.Run();
  e->caseInsensitive_ = caseInsensitive;
  return e;
}

bool XFilterExpression::Accepts(const std::vector<QVariant>& values) const {
  return EvalBool(*root_, values, caseInsensitive_);
}
