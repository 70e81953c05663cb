#pragma once
// The filter-text language of the in-memory datasets: a parsed expression
// evaluated on the stored values of one record.
//   and / or / not, ( ), = <> != < > <= >=, is [not] null, [not] like,
//   [not] in (...), + - * /, Upper() Lower() Trim(), numbers ("." as point),
//   'texts' ('' is a quote), [field names], true/false/null.
// A text compared with a date field is read in the short date format; a text
// ending with '*' compared with = or <> matches as a prefix unless partial
// comparison is switched off.

#include "framework/data/XFields.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct XFilterNode;

class XFilterExpression {
 public:
  struct Column {
    int index = -1;  // position in the record's values
    TFieldType type = ftUnknown;
  };
  // Resolves a field name; an index of -1 means no such field.
  using Resolver = std::function<Column(const QString& name)>;

  // Raises EDBClient with an Italian message quoting the text on a syntax
  // error or an unknown field.
  static std::unique_ptr<XFilterExpression> Parse(const QString& text, bool caseInsensitive, bool partialCompare,
                                                  const Resolver& resolve);
  ~XFilterExpression();
  bool Accepts(const std::vector<QVariant>& values) const;

 private:
  XFilterExpression() = default;
  std::unique_ptr<XFilterNode> root_;
  bool caseInsensitive_ = false;
};
