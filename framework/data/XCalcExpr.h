#pragma once
// Small arithmetic formulas over named numeric variables (a product's measure
// formula such as [LAR]*[LUN], a balance index). A formula is parsed once into
// a tree and evaluated in extended precision with one value per variable.

#include "framework/data/XErrors.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// An arithmetic fault while evaluating (division by zero, root or logarithm
// of a negative number, overflow, any other invalid operation).
class EMathError : public XException {
 public:
  using XException::XException;
};

// One node of a parsed formula. A chain of "+" terms makes a tree as deep as
// the formula is long, so freeing it walks the subtrees with a stack of its
// own instead of one nested destructor call per node.
struct TCalcNode {
  int Kind = 0;  // token or operation code
  QString Text;  // number literal, variable index, or function name
  std::unique_ptr<TCalcNode> Left;
  std::unique_ptr<TCalcNode> Right;

  TCalcNode() = default;
  TCalcNode(const TCalcNode&) = delete;
  TCalcNode& operator=(const TCalcNode&) = delete;
  ~TCalcNode();
};

class TCalcExpress {
 public:
  // Brackets (and function calls) open at once at most; a deeper formula is
  // refused with the text of NestingErrorText() instead of running the
  // parser out of stack.
  static constexpr int MaxNesting = 256;
  static QString NestingErrorText();

  TCalcExpress();
  ~TCalcExpress();
  TCalcExpress(const TCalcExpress&) = delete;
  TCalcExpress& operator=(const TCalcExpress&) = delete;

  // The formula as last assigned, lower-cased.
  const QString& Formula() const { return FFormula; }
  // Parses the text; raises "Errore nella formula!" when it is not a valid
  // formula, NestingErrorText() when it nests deeper than MaxNesting (the
  // evaluator then holds no formula until the next good one).
  void SetFormula(const QString& formula);

  const QStringList& Variables() const { return FVariables; }
  // Replaces the variable names and parses the current formula again, since
  // the tree holds the variables' positions.
  void SetVariables(const QStringList& names);

  // The formula's value; args holds one value per variable, in the order of
  // Variables(). Raises EMathError on an arithmetic fault.
  long double calc(const std::vector<long double>& args) const;

 private:
  // Lexer and parser state of the formula being read.
  bool Err = false;
  int Bc = 0;
  int PrevLex = 0;
  int Curlex = 0;
  int Pos = 1;
  QString FFormula;
  std::unique_ptr<TCalcNode> Tree;
  QStringList FVariables;
  QString TokenText;  // text of the current token

  void NextToken();
  void ReadNumber(bool negative);
  std::unique_ptr<TCalcNode> Expression();
  std::unique_ptr<TCalcNode> Term();
  std::unique_ptr<TCalcNode> Factor();
  std::unique_ptr<TCalcNode> Primary();
  std::unique_ptr<TCalcNode> Exponent();
  std::unique_ptr<TCalcNode> Leaf();
  long double Evaluate(const TCalcNode& node, const std::vector<long double>& args) const;
};

// Evaluates once a formula written with bracketed variable names ("[LAR]*[LUN]")
// with one value per name. True and the result when it parses and evaluates
// (a result that is not a number gives 0); false and 0 on any error.
bool CalcolaFormula(const QString& formula, const QStringList& names, const std::vector<long double>& values,
                    long double& value);
