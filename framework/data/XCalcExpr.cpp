/*
 * Parses a formula into a tree once and evaluates it for any set of arguments. SetFormula drives a
 * recursive descent: Expression handles sums, Term products and a leading sign, Factor powers,
 * Primary brackets and functions, all sharing the current and previous token, the position, the
 * open bracket count and the error flag. Variables must be set before a formula that uses them,
 * since names become indexes during parsing. calc then walks the finished tree without changing
 * it. CalcolaFormula wraps the whole sequence and turns every failure into false.
 */
#include "framework/data/XCalcExpr.h"

#include "framework/data/XFormatSettings.h"

#include <cmath>
#include <numbers>

namespace {

// Token and node codes; 0 and 1 are the tokens after which a sign may begin
// an expression.
enum Code {
  kEnd = 0,
  kOpen = 1,
  kClose = 2,
  kPlus = 3,
  kMinus = 4,
  kTimes = 5,
  kDivide = 6,
  kNumber = 7,
  kVariable = 8,
  kNegate = 9,
  kCos = 10,
  kSin,
  kTg,
  kCtg,
  kAbs,
  kSgn,
  kSqrt,
  kLn,
  kExp,
  kArcsin,
  kArccos,
  kArctg,
  kArcctg,
  kSh,
  kCh,
  kTh,
  kCth,
  kHeaviside,  // 27
  // The parser takes every code from kCos to this one as a function, so a new function must fit in
  // that range, and kPower must stay above it or '^' would be read as a function.
  kLastFunction = 30,
  kPower = 31,
};

// Names must be lower case, because SetFormula lowers the formula and the comparison is exact. Two
// names may share a code, as "sgn" and "sign" do.
struct FunctionName {
  const char* name;
  int code;
};

// Compared in this order.
constexpr FunctionName kFunctions[] = {
    {"cos", kCos},
    {"sin", kSin},
    {"tg", kTg},
    {"ctg", kCtg},
    {"abs", kAbs},
    {"sgn", kSgn},
    {"sign", kSgn},
    {"sqrt", kSqrt},
    {"ln", kLn},
    {"exp", kExp},
    {"arcsin", kArcsin},
    {"arccos", kArccos},
    {"arctg", kArctg},
    {"arcctg", kArcctg},
    {"sh", kSh},
    {"ch", kCh},
    {"th", kTh},
    {"cth", kCth},
    {"heaviside", kHeaviside},
    {"h", kHeaviside},
};

// Inner parse failures; none of them leaves the evaluator.
struct SyntaxError {};
// Brackets nested deeper than MaxNesting; told apart so the user learns why.
struct NestingError {};
struct TextError {
  QString text;
};

const QString kFormulaError = QStringLiteral("Errore nella formula!");

bool IsAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
bool IsAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool IsNameStart(QChar c) { return IsAsciiLetter(c) || c == QLatin1Char('_') || c == QLatin1Char('#'); }
bool IsNamePart(QChar c) { return IsNameStart(c) || IsAsciiDigit(c); }

std::unique_ptr<TCalcNode> MakeNode(int kind, std::unique_ptr<TCalcNode> left = nullptr,
                                    std::unique_ptr<TCalcNode> right = nullptr) {
  auto n = std::make_unique<TCalcNode>();
  n->Kind = kind;
  n->Left = std::move(left);
  n->Right = std::move(right);
  return n;
}

// The platform ran with the invalid-operation, division-by-zero and overflow
// traps on; here every operation checks that a finite input gave a finite
// result. A non-finite input (a NaN value passed in) goes through unchecked.
long double Checked(long double result, std::initializer_list<long double> inputs, const char* fault) {
  if (std::isfinite(result)) return result;
  for (const long double x : inputs) {
    if (!std::isfinite(x)) return result;
  }
  throw EMathError(QString::fromUtf8(fault));
}

constexpr const char* kDivByZero = "Divisione per zero";
constexpr const char* kInvalidOp = "Operazione in virgola mobile non valida";
constexpr const char* kOverflow = "Overflow in virgola mobile";

// For results where the inputs were finite: NaN means the operation had no value, infinity that
// the value was too large.
const char* FaultOf(long double result) { return std::isnan(result) ? kInvalidOp : kOverflow; }

// 0/0 is reported as an invalid operation and 5/0 as a division by zero. A non-finite dividend
// skips both tests and follows the floating-point rules.
long double Divide(long double a, long double b) {
  if (b == 0 && std::isfinite(a)) {
    if (a == 0) throw EMathError(QString::fromUtf8(kInvalidOp));
    throw EMathError(QString::fromUtf8(kDivByZero));
  }
  const long double r = a / b;
  return Checked(r, {a, b}, kOverflow);
}

long double Power(long double base, long double exponent) {
  if (exponent == 0) return 1;
  // Tested before std::pow, whose infinite result for 0^-1 would otherwise be reported as an
  // overflow.
  if (base == 0 && exponent < 0 && std::isfinite(exponent)) throw EMathError(QString::fromUtf8(kDivByZero));
  // A negative base takes whole exponents only: (-2)^3 is -8, (-2)^0.5 is an invalid operation.
  if (base < 0 && std::isfinite(exponent) && exponent != std::trunc(exponent)) {
    throw EMathError(QString::fromUtf8(kInvalidOp));
  }
  const long double r = std::pow(base, exponent);
  return Checked(r, {base, exponent}, FaultOf(r));
}

bool IsBinary(int kind) { return (kind >= kPlus && kind <= kDivide) || kind == kPower; }

long double LeafValue(const TCalcNode& node, const std::vector<long double>& args) {
  if (node.Kind == kNumber) {
    // Converted at each evaluation, with the separator of the moment.
    long double v = 0;
    if (!TryStrToFloat(node.Text, v)) throw XException(QStringLiteral("'%1' non è un numero valido").arg(node.Text));
    return v;
  }
  // The parser stored the variable's position in the name list, so arguments must come in the same
  // order as the names. A short argument list fails only when a missing one is used.
  const auto index = static_cast<std::size_t>(node.Text.toInt());
  if (index >= args.size()) throw XException(kFormulaError);
  return args[index];
}

long double ApplyBinary(int kind, long double a, long double b) {
  switch (kind) {
    case kPlus: return Checked(a + b, {a, b}, kOverflow);
    case kMinus: return Checked(a - b, {a, b}, kOverflow);
    case kTimes: return Checked(a * b, {a, b}, kOverflow);
    case kDivide: return Divide(a, b);
    case kPower: return Power(a, b);
    default: throw XException(kFormulaError);
  }
}

// Cases that return directly either cannot turn a finite input into a non-finite result or go
// through Divide, which checks for itself; the others reach the check at the end. arcsin(2) gives
// NaN there and so an invalid operation.
long double ApplyUnary(int kind, long double x) {
  long double r = 0;
  switch (kind) {
    case kNegate: return -x;
    case kCos: r = std::cos(x); break;
    case kSin: r = std::sin(x); break;
    case kTg: r = std::tan(x); break;
    case kCtg: return Divide(1, std::tan(x));
    case kAbs: return std::fabs(x);
    // NaN fails both comparisons and gives 0.
    case kSgn: return x < 0 ? -1 : (x > 0 ? 1 : 0);
    case kSqrt:
      if (x < 0) throw EMathError(QString::fromUtf8(kInvalidOp));
      r = std::sqrt(x);
      break;
    case kLn:
      // Tested first, since the logarithm of 0 is minus infinity and would be reported as an
      // overflow.
      if (x == 0) throw EMathError(QString::fromUtf8(kDivByZero));
      if (x < 0) throw EMathError(QString::fromUtf8(kInvalidOp));
      r = std::log(x);
      break;
    case kExp: r = std::exp(x); break;
    case kArcsin: r = std::asin(x); break;
    case kArccos: r = std::acos(x); break;
    case kArctg: r = std::atan(x); break;
    // Gives values between 0 and pi: arcctg(-1) is 3/4 of pi.
    case kArcctg: r = std::numbers::pi_v<long double> / 2 - std::atan(x); break;
    case kSh: {
      const long double a = Checked(std::exp(x), {x}, kOverflow), b = Checked(std::exp(-x), {x}, kOverflow);
      r = (a - b) / 2;
      break;
    }
    case kCh: {
      const long double a = Checked(std::exp(x), {x}, kOverflow), b = Checked(std::exp(-x), {x}, kOverflow);
      r = (a + b) / 2;
      break;
    }
    case kTh: {
      const long double a = Checked(std::exp(x), {x}, kOverflow), b = Checked(std::exp(-x), {x}, kOverflow);
      return Divide(a - b, a + b);
    }
    case kCth: {
      const long double a = Checked(std::exp(x), {x}, kOverflow), b = Checked(std::exp(-x), {x}, kOverflow);
      // At x = 0 both exponentials are 1, so this is 2/0 and raises the division by zero.
      return Divide(a + b, a - b);
    }
    case kHeaviside: return x >= 0 ? 1 : 0;
    default: throw XException(kFormulaError);
  }
  return Checked(r, {x}, FaultOf(r));
}

}  // namespace

// A long sum leans left, one level for each operator, so the default member destruction would
// recurse as deep as the formula is long.
TCalcNode::~TCalcNode() {
  if (!Left && !Right) return;
  // Detach the subtrees onto a list so that every node is destroyed with no
  // children left, one level of destructor deep.
  std::vector<std::unique_ptr<TCalcNode>> pending;
  if (Left) pending.push_back(std::move(Left));
  if (Right) pending.push_back(std::move(Right));
  while (!pending.empty()) {
    std::unique_ptr<TCalcNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->Left) pending.push_back(std::move(node->Left));
    if (node->Right) pending.push_back(std::move(node->Right));
  }
}

QString TCalcExpress::NestingErrorText() {
  return QStringLiteral("Errore nella formula! Troppi livelli di parentesi annidate (al massimo %1).").arg(MaxNesting);
}

TCalcExpress::TCalcExpress() { SetFormula(QStringLiteral("0")); }

TCalcExpress::~TCalcExpress() = default;

// Parses the current formula again, because its variable nodes hold positions in the old list.
// Throws when that formula uses a name the new list lacks.
void TCalcExpress::SetVariables(const QStringList& names) {
  FVariables = names;
  SetFormula(FFormula);
}

// The old tree goes first and the new one is stored only after every check, so a rejected formula
// leaves none and calc throws until a valid one is set.
void TCalcExpress::SetFormula(const QString& formula) {
  Tree.reset();
  Err = false;
  FFormula = formula.toLower();
  PrevLex = 0;
  Curlex = 0;
  Pos = 1;
  Bc = 0;
  std::unique_ptr<TCalcNode> tree;
  bool tooDeep = false;
  try {
    NextToken();
    tree = Expression();
  } catch (const NestingError&) {
    Err = true;
    tooDeep = true;
  } catch (...) {
    // Syntax errors, invalid numbers and unknown variables alike: the
    // formula is rejected as a whole.
    Err = true;
  }
  if (tooDeep) throw XException(NestingErrorText());
  // Bc shows unmatched brackets: "(1" ends with 1, and "1)" with -1, where Expression stops at the
  // stray bracket.
  if (Bc != 0 || Err || !tree) {
    Err = true;
    throw XException(kFormulaError);
  }
  Tree = std::move(tree);
}

// Needs Pos on the first digit, with any minus already passed. A separator or exponent without
// digits after it is given back: "2e" yields the token "2" and sets Err, so parsing goes on but
// SetFormula rejects the formula.
void TCalcExpress::ReadNumber(bool negative) {
  const QString& f = FFormula;
  const QChar sep = FormatSettings().DecimalSeparator;
  int i = Pos - 1;  // 0-based index of the first digit
  QString text = negative ? QStringLiteral("-") : QString();
  auto digits = [&]() {
    const int start = i;
    while (i < f.size() && IsAsciiDigit(f[i])) text += f[i++];
    return i > start;
  };
  digits();
  bool bad = false;
  if (i < f.size() && f[i] == sep) {
    const QString before = text;
    const int at = i;
    text += f[i++];
    if (!digits()) {
      text = before;
      i = at;
      bad = true;
    }
  }
  if (!bad && i < f.size() && (f[i] == QLatin1Char('e') || f[i] == QLatin1Char('E'))) {
    const QString before = text;
    const int at = i;
    text += f[i++];
    if (i < f.size() && (f[i] == QLatin1Char('+') || f[i] == QLatin1Char('-'))) text += f[i++];
    if (!digits()) {
      text = before;
      i = at;
      bad = true;
    }
  }
  // The number read so far becomes the token; the error marks the formula.
  if (bad) Err = true;
  Pos = i + 1;
  TokenText = text;
}

void TCalcExpress::NextToken() {
  const QString& f = FFormula;
  int code = Curlex;
  TokenText.clear();
  while (Pos <= f.size() && f[Pos - 1] == QLatin1Char(' ')) ++Pos;
  if (Pos > f.size()) {
    code = kEnd;
  } else {
    const QChar c = f[Pos - 1];
    if (IsNameStart(c)) {
      const int start = Pos - 1;
      int i = start;
      while (i < f.size() && IsNamePart(f[i])) ++i;
      const QString name = f.mid(start, i - start);
      Pos = i + 1;
      int fn = -1;
      // Functions are looked up before variables, so a variable named like one, such as "h",
      // cannot be reached.
      for (const auto& entry : kFunctions) {
        if (name == QLatin1String(entry.name)) {
          fn = entry.code;
          break;
        }
      }
      if (fn >= 0) {
        code = fn;
        TokenText = name;
      } else {
        int index = -1;
        for (int k = 0; k < FVariables.size(); ++k) {
          // The first match wins, so of two equal names the later one is never used.
          if (FVariables[k].compare(name, Qt::CaseInsensitive) == 0) {
            index = k;
            break;
          }
        }
        if (index < 0) {
          Err = true;
          throw TextError{QStringLiteral("Variabile '%1' non definita!").arg(name)};
        }
        code = kVariable;
        TokenText = QString::number(index);
      }
    } else if (IsAsciiDigit(c)) {
      ReadNumber(false);
      // Pos counts from 1, so f[Pos] is the character after the minus. The minus joins the number
      // only at the start or after an opening bracket; in "5-3" it must stay an operator. As part
      // of the number it binds before a power: "-2^2" is 4.
      code = kNumber;
    } else if (c == QLatin1Char('-') && Pos < f.size() && IsAsciiDigit(f[Pos]) && (Curlex == kEnd || Curlex == kOpen)) {
      ++Pos;
      ReadNumber(true);
      code = kNumber;
    } else {
      ++Pos;
      switch (c.unicode()) {
        case '(': code = kOpen; break;
        case ')': code = kClose; break;
        case '+': code = kPlus; break;
        case '-': code = kMinus; break;
        case '*': code = kTimes; break;
        case '/': code = kDivide; break;
        case '^': code = kPower; break;
        default: break;  // no token of its own: the previous code repeats
      }
    }
  }
  PrevLex = Curlex;
  Curlex = code;
}

std::unique_ptr<TCalcNode> TCalcExpress::Expression() {
  auto left = Term();
  for (;;) {
    if (Curlex == kPlus || Curlex == kMinus) {
      // Saved before NextToken overwrites Curlex.
      const int op = Curlex;
      NextToken();
      left = MakeNode(op, std::move(left), Term());
    } else if (Curlex == kEnd) {
      return left;
    } else if (Curlex == kClose) {
      --Bc;
      NextToken();
      return left;
    } else {
      throw SyntaxError{};
    }
  }
}

std::unique_ptr<TCalcNode> TCalcExpress::Term() {
  bool negate = false;
  // A sign is accepted only at the start or after an opening bracket: "2*(-x)" parses, "2*-x"
  // fails in Primary.
  if (PrevLex == kEnd || PrevLex == kOpen) {
    if (Curlex == kMinus) {
      negate = true;
      NextToken();
      if (Curlex == kPlus) NextToken();
    } else if (Curlex == kPlus) {
      NextToken();
    }
  }
  auto left = Factor();
  while (Curlex == kTimes || Curlex == kDivide) {
    const int op = Curlex;
    NextToken();
    left = MakeNode(op, std::move(left), Factor());
  }
  // Applied after the whole product and its powers, so "-x^2" with x = 2 is -4.
  if (negate) left = MakeNode(kNegate, std::move(left));
  return left;
}

std::unique_ptr<TCalcNode> TCalcExpress::Factor() {
  auto left = Primary();
  // Powers group from the left: 2^3^2 is (2^3)^2 = 64.
  while (Curlex == kPower) {
    NextToken();
    left = MakeNode(kPower, std::move(left), Exponent());
  }
  return left;
}

std::unique_ptr<TCalcNode> TCalcExpress::Leaf() {
  auto n = MakeNode(Curlex);
  // Copied before NextToken, which clears TokenText.
  n->Text = TokenText;
  NextToken();
  return n;
}

std::unique_ptr<TCalcNode> TCalcExpress::Primary() {
  // Each open bracket is one more level of parser recursion.
  if ((Curlex == kOpen || (Curlex >= kCos && Curlex <= kLastFunction)) && Bc >= MaxNesting) throw NestingError{};
  if (Curlex == kOpen) {
    ++Bc;
    NextToken();
    return Expression();
  }
  if (Curlex == kNumber || Curlex == kVariable) return Leaf();
  if (Curlex >= kCos && Curlex <= kLastFunction) {
    auto fn = MakeNode(Curlex);
    fn->Text = TokenText;
    NextToken();
    if (Curlex != kOpen) throw SyntaxError{};
    ++Bc;
    NextToken();
    // Expression also takes the closing bracket, so in "sin(x)^2" Factor squares the sine, not x.
    fn->Left = Expression();
    return fn;
  }
  throw SyntaxError{};
}

// Accepts a number or variable, bare or in one pair of brackets: 2^(-3) works because "-3" after a
// bracket is one number, while 2^(1+1) is a syntax error. Both brackets are consumed here, so Bc
// stays untouched.
std::unique_ptr<TCalcNode> TCalcExpress::Exponent() {
  if (Curlex == kNumber || Curlex == kVariable) return Leaf();
  if (Curlex == kOpen) {
    NextToken();
    if (Curlex != kNumber && Curlex != kVariable) throw SyntaxError{};
    auto n = Leaf();
    if (Curlex != kClose) throw SyntaxError{};
    NextToken();
    return n;
  }
  throw SyntaxError{};
}

long double TCalcExpress::calc(const std::vector<long double>& args) const {
  if (!Tree) throw XException(kFormulaError);
  return Evaluate(*Tree, args);
}

// Post-order walk with explicit stacks: a formula of any length evaluates in
// constant native stack. Operands are still evaluated left before right, so
// the first fault met is the one raised.
long double TCalcExpress::Evaluate(const TCalcNode& root, const std::vector<long double>& args) const {
  struct Step {
    const TCalcNode* node;
    bool operandsDone;
  };
  std::vector<Step> pending{{&root, false}};
  std::vector<long double> values;
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    const TCalcNode& node = *step.node;
    if (node.Kind == kNumber || node.Kind == kVariable) {
      values.push_back(LeafValue(node, args));
      continue;
    }
    const bool binary = IsBinary(node.Kind);
    if (!step.operandsDone) {
      if (!node.Left || (binary && !node.Right)) throw XException(kFormulaError);
      // The node goes under its operands and the left one on top, so the left is evaluated first.
      // For 8-2*3 the values grow to 8, 2, 3, then become 8, 6 and finally 2.
      pending.push_back({&node, true});
      if (binary) pending.push_back({node.Right.get(), false});
      pending.push_back({node.Left.get(), false});
      continue;
    }
    if (binary) {
      // The right operand was pushed last, so it comes off first; the result overwrites the left
      // one.
      const long double b = values.back();
      values.pop_back();
      values.back() = ApplyBinary(node.Kind, values.back(), b);
    } else {
      values.back() = ApplyUnary(node.Kind, values.back());
    }
  }
  return values.back();
}

// A column reference such as "[A1]*2" becomes "VA1 *2" and the name "A1" becomes "va1", so with
// the value 5 the result is 10. The added letter also lets a name begin with a digit and keeps it
// apart from the functions.
bool CalcolaFormula(const QString& formula, const QStringList& names, const std::vector<long double>& values,
                    long double& value) {
  value = 0;
  try {
    TCalcExpress calc;
    QString text = formula;
    // Line breaks become spaces because NextToken skips nothing else.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char(']'), QLatin1Char(' '))
        .replace(QLatin1Char('['), QLatin1Char('V'));
    QStringList variables;
    variables.reserve(names.size());
    for (const QString& n : names) variables << QStringLiteral("v") + n.toLower();
    calc.SetVariables(variables);
    calc.SetFormula(text);
    const long double result = calc.calc(values);
    // A NaN result, possible when a NaN argument is passed in, counts as success with 0.
    value = std::isnan(result) ? 0 : result;
    return true;
  } catch (...) {
    value = 0;
    return false;
  }
}
