// Formula evaluator: grammar quirks, functions, locale-dependent numbers and
// the faults that must come back as a failed formula.
#include "framework/data/XCalcExpr.h"
#include "framework/data/XFormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

struct FormulaCase {
  const char* formula;
  bool ok;
  long double expected;  // checked when ok
};

// Variables a = 2 and B = 3 are passed to every case.
const FormulaCase kCases[] = {
    {"2^3^2", true, 64},
    {"-2^2", true, 4},
    {"-[a]^2", true, -4},
    {"-[a]*[b]", true, -6},
    {"2*(-3)", true, -6},
    {"2*-3", false, 0},
    {"2+-3", false, 0},
    {"1+2*3-4/2", true, 5},
    {"(1+2)*3", true, 9},
    {"2^(-1)", true, 0.5},
    {"2^[a]", true, 4},
    {"2^(1+1)", false, 0},
    {"2^-1", false, 0},
    {"sgn(0)", true, 0},
    {"sign(-5)", true, -1},
    {"h(0)", true, 1},
    {"heaviside(-1)", true, 0},
    {"abs(-[b])", true, 3},
    {"sqrt(16)+ln(1)+exp(0)", true, 5},
    {"[A]+[b]", true, 5},
    {"[c]+1", false, 0},
    {"", false, 0},
    {"(1+2", false, 0},
    {"1+2)", false, 0},
    {"()", false, 0},
    {"1e3", true, 1000},
    {"2E-1*10", true, 2},
    {"1e", false, 0},
    {"1e+", false, 0},
    {"3,5*2", true, 7},
    {"3.5*2", false, 0},
    {"3,*2", false, 0},
    {"2$", false, 0},
    {"2 3", false, 0},
    {"[a]\n*\r\n[b]", true, 6},
    {"[a]\t*[b]", false, 0},
    {"1/0", false, 0},
    {"0/0", false, 0},
    {"sqrt(-1)", false, 0},
    {"ln(0)", false, 0},
    {"ln(-2)", false, 0},
    {"exp(100000)", false, 0},
    {"ctg(0)", false, 0},
    {"cth(0)", false, 0},
    {"arcsin(2)", false, 0},
    {"0^(-1)", false, 0},
    {"(-8)^0,5", false, 0},
    {"(-2)^3", true, -8},
    {"0^0", true, 1},
};

class FormulaTest : public ::testing::TestWithParam<FormulaCase> {
 protected:
  // Several cases use the decimal comma, such as 3,5*2 = 7, so the shared settings are put back to
  // their defaults before each case.
  void SetUp() override { ResetFormatSettings(); }
};

// The cases fix the grammar: powers group from the left, so 2^3^2 is 8^2 = 64, not 512. The minus
// of a literal belongs to the number, so -2^2 is 4, while -[a]^2 negates the power and gives -4. A
// signed operand after an operator needs brackets: 2*(-3) passes, 2*-3 does not.
TEST_P(FormulaTest, Evaluates) {
  const FormulaCase& c = GetParam();
  // The start value -1 shows that a failed formula really writes 0 to the result. Variable names
  // match without regard to case: B is found as [b].
  long double value = -1;
  const bool ok = CalcolaFormula(QString::fromUtf8(c.formula), {"a", "B"}, {2, 3}, value);
  ASSERT_EQ(ok, c.ok) << c.formula;
  if (ok) {
    EXPECT_NEAR(static_cast<double>(value), static_cast<double>(c.expected), 1e-12) << c.formula;
  } else {
    EXPECT_EQ(value, 0) << c.formula;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormulaTest, ::testing::ValuesIn(kCases));

TEST(FormulaFunctions, MatchTheMathematicalDefinitions) {
  // The argument goes in as a variable, so no decimal separator appears in the text and the test
  // does not depend on the format settings.
  const long double x = 0.5L;
  struct {
    const char* formula;
    long double expected;
  } cases[] = {
      {"cos([x])", std::cos(x)},     {"sin([x])", std::sin(x)},
      {"tg([x])", std::tan(x)},      {"ctg([x])", 1 / std::tan(x)},
      {"arcsin([x])", std::asin(x)}, {"arccos([x])", std::acos(x)},
      {"arctg([x])", std::atan(x)},  {"arcctg(0)", std::numbers::pi_v<long double> / 2},
      {"sh([x])", std::sinh(x)},     {"ch([x])", std::cosh(x)},
      {"th([x])", std::tanh(x)},     {"cth([x])", 1 / std::tanh(x)},
  };
  for (const auto& c : cases) {
    long double value = 0;
    ASSERT_TRUE(CalcolaFormula(QString::fromUtf8(c.formula), {"x"}, {x}, value)) << c.formula;
    EXPECT_NEAR(static_cast<double>(value), static_cast<double>(c.expected), 1e-15) << c.formula;
  }
}

TEST(FormulaPrecision, EvaluatesInExtendedPrecision) {
  long double value = 0;
  ASSERT_TRUE(CalcolaFormula("[a]*[b]", {"a", "b"}, {1.0L / 3, 3}, value));
  EXPECT_EQ(value, (1.0L / 3) * 3);
  // 2^64 + 1 is exact in the 64-bit mantissa, not in a double.
  ASSERT_TRUE(CalcolaFormula("2^64+1", {}, {}, value));
  EXPECT_EQ(value, 18446744073709551617.0L);
}

TEST(FormulaNotANumber, GivesZeroAndSuccess) {
  long double value = -1;
  // A NaN handed in as a variable is not a fault: the result is 0 with success. The case 0/0, by
  // contrast, is a failed formula.
  EXPECT_TRUE(CalcolaFormula("[a]+1", {"a"}, {std::nanl("")}, value));
  EXPECT_EQ(value, 0);
}

TEST(TCalcExpressTest, ParsesOnceAndRejectsWithOneMessage) {
  ResetFormatSettings();
  TCalcExpress calc;
  EXPECT_EQ(calc.Formula(), "0");
  EXPECT_EQ(calc.calc({}), 0);
  calc.SetVariables({"lar", "lun"});
  calc.SetFormula("LAR*LUN");
  // SetFormula stores the text in lower case and resolves names against the variables set before
  // it. The two calc calls then use one parse with new values, passed in the order of
  // SetVariables.
  EXPECT_EQ(calc.Formula(), "lar*lun");
  EXPECT_EQ(calc.calc({2, 5}), 10);
  EXPECT_EQ(calc.calc({3, 4}), 12);
  // Dropping a variable the formula uses makes it invalid.
  try {
    // SetVariables parses the current formula again, so the error appears here, not at the next
    // calc.
    calc.SetVariables({"lar"});
    FAIL() << "expected an error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Errore nella formula!");
  }
  EXPECT_THROW(calc.calc({2}), XException);  // no formula after a failed parse
  try {
    calc.SetFormula("1e");
    FAIL() << "expected an error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Errore nella formula!");
  }
  calc.SetFormula("1/lar");
  // The text parses; the division fails only once lar is 0, and then with EMathError.
  EXPECT_THROW(calc.calc({0}), EMathError);
}

TEST(TCalcExpressTest, DecimalSeparatorFollowsTheSettings) {
  ResetFormatSettings();
  // FormatSettings() hands out settings shared with the evaluator. With the point as separator the
  // comma is refused, and the default must be restored for the tests that follow.
  FormatSettings().DecimalSeparator = QLatin1Char('.');
  long double value = 0;
  EXPECT_TRUE(CalcolaFormula("3.5*2", {}, {}, value));
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(CalcolaFormula("3,5*2", {}, {}, value));
  ResetFormatSettings();
}

// Formulas far longer or deeper than any real one: each gives its value or
// the Italian error, and never runs the process out of stack, neither while
// parsing, nor evaluating, nor freeing the tree.
QString Repeated(const QString& first, const QString& each, int times) {
  QString text = first;
  text.reserve(first.size() + each.size() * times);
  for (int i = 0; i < times; ++i) text += each;
  return text;
}

// Adds one closing bracket per repetition, so open must contain exactly one. Nested("1+(", 2, "1")
// gives 1+(1+(1)) = 3.
QString Nested(const QString& open, int depth, const QString& inner) {
  return Repeated(QString(), open, depth) + inner + QString(depth, QLatin1Char(')'));
}

struct LongFormulaCase {
  const char* name;
  QString formula;
  bool ok;
  long double expected;  // when ok
  QString error;         // when not ok
};

TEST(LongFormulas, GiveTheirValueOrTheError) {
  ResetFormatSettings();
  // deep is read from the class, so the cases sit exactly at the limit and one past it. Nested
  // sums at the limit give deep + 1: one for each level and one for the innermost term.
  const int deep = TCalcExpress::MaxNesting;
  const QString tooDeep = TCalcExpress::NestingErrorText();
  const QString invalid = QStringLiteral("Errore nella formula!");
  const LongFormulaCase cases[] = {
      {"50,000 sums", Repeated("1", "+1", 49999), true, 50000, {}},
      {"50,000 differences", Repeated("1", "-1", 49999), true, -49998, {}},
      {"50,000 products", Repeated("1", "*1", 49999), true, 1, {}},
      {"50,000 powers", Repeated("2", "^1", 49999), true, 2, {}},
      {"sums of a variable", Repeated("[x]", "+[x]", 49999), true, 100000, {}},
      {"50,000 terms, the last one missing", Repeated("1", "+1", 49999) + "+", false, 0, invalid},
      {"a fault at the end of 50,000 terms", Repeated("1", "+1", 49999) + "/0", false, 0, {}},
      {"nesting at the limit", Nested("(", deep, "1"), true, 1, {}},
      {"functions at the limit", Nested("abs(", deep, "-1"), true, 1, {}},
      {"sums nested at the limit", Nested("1+(", deep, "1"), true, deep + 1, {}},
      {"one bracket past the limit", Nested("(", deep + 1, "1"), false, 0, tooDeep},
      {"20,000 nested brackets", Nested("(", 20000, "1"), false, 0, tooDeep},
      {"20,000 nested functions", Nested("sin(", 20000, "1"), false, 0, tooDeep},
      {"20,000 nested sums", Nested("1+(", 20000, "1"), false, 0, tooDeep},
      {"20,000 brackets never closed", Repeated("", "(", 20000), false, 0, tooDeep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCalcExpress calc;
    calc.SetVariables({"vx"});
    try {
      // TCalcExpress takes bare names, CalcolaFormula names in square brackets. The replacement
      // turns [x] into vx and a blank, matching the variable vx, so one text serves both.
      calc.SetFormula(QString(c.formula).replace('[', 'v').replace(']', ' '));
      const long double value = calc.calc({2});
      ASSERT_TRUE(c.ok) << "no error";
      EXPECT_EQ(value, c.expected);
    } catch (const EMathError&) {
      EXPECT_FALSE(c.ok);
      // An empty error marks a formula that parses and fails while being calculated, like the
      // 50,000 terms ending in /0. This handler stands before the one for XException so the two
      // kinds stay apart.
      EXPECT_TRUE(c.error.isEmpty()) << "a parse error was expected";
    } catch (const XException& e) {
      EXPECT_FALSE(c.ok) << e.what();
      EXPECT_EQ(e.Message(), c.error);
    }
    long double value = -1;
    EXPECT_EQ(CalcolaFormula(c.formula, {"x"}, {2}, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.expected : 0);
  }
}

TEST(LongFormulas, TheNestingErrorIsItalianAndNamesTheLimit) {
  // The text spells out 256, so it has to change together with MaxNesting.
  EXPECT_EQ(TCalcExpress::NestingErrorText(),
            QString::fromUtf8("Errore nella formula! Troppi livelli di parentesi annidate (al massimo 256)."));
}

TEST(LongFormulas, AMillionTermsParseEvaluateAndFree) {
  long double value = 0;
  EXPECT_TRUE(CalcolaFormula(Repeated("[x]", "+1", 999999), {"x"}, {1}, value));
  EXPECT_EQ(value, 1000000);
}

TEST(LongFormulas, AHandBuiltChainOfAMillionNodesIsFreed) {
  auto root = std::make_unique<TCalcNode>();
  TCalcNode* tip = root.get();
  for (int i = 0; i < 1000000; ++i) {
    tip->Left = std::make_unique<TCalcNode>();
    // Each step adds two children and moves to the left one, so the tree is a million levels deep.
    // Destroying it through nested unique_ptr destructors would take stack for each level; the
    // node's own clean-up must avoid that. Passing means that reset returned.
    tip->Right = std::make_unique<TCalcNode>();
    tip = tip->Left.get();
  }
  root.reset();
  SUCCEED();
}

}  // namespace
