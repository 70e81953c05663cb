#pragma once
// Maintained aggregates of the in-memory dataset: SUM, COUNT, MIN, MAX and
// AVG of a field expression, over all the visible rows (grouping level 0) or
// per group of rows that share the first fields of the current index, kept
// up to date with every change of the rows. Aggregate fields read them.

#include "framework/data/XDBClient.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCalcExpress;

enum TXAggregateKind { akSum, akCount, akMin, akMax, akAvg };

class TXAggregate {
 public:
  explicit TXAggregate(TXAggregates* owner);
  // An aggregate of its own (an aggregate field's), in no collection.
  explicit TXAggregate(TXCustomClientDataSet* dataSet);
  ~TXAggregate();
  TXAggregate(const TXAggregate&) = delete;
  TXAggregate& operator=(const TXAggregate&) = delete;

  const QString& AggregateName() const { return name_; }
  void SetAggregateName(const QString& name) { name_ = name; }
  // "SUM(Importo*Quantita)", "COUNT(*)", "COUNT(Campo)", "MIN(Data)",
  // "MAX(Codice)", "AVG(Prezzo)". Inside the brackets one field, or an
  // arithmetic formula of numeric fields (the framework's evaluator);
  // a row where the expression is null does not count.
  const QString& Expression() const { return expression_; }
  void SetExpression(const QString& text);
  // 0: over all rows; n: per group of the current index's first n fields.
  int GroupingLevel() const { return groupingLevel_; }
  void SetGroupingLevel(int level);
  // When set, the aggregate is in use only while that index is current.
  const QString& IndexName() const { return indexName_; }
  void SetIndexName(const QString& name);
  bool Active() const { return active_; }
  void SetActive(bool value);
  bool Visible = true;
  // Called when the value of the current group changed, after a change of
  // the rows, the first time the value is read again.
  std::function<void(TXAggregate*)> OnUpdate;

  TXCustomClientDataSet* DataSet() const;
  // Active, the dataset's aggregates active and the current index fits.
  bool InUse() const;
  // The value for the current record's group; null when not in use or no
  // row counts (COUNT: 0).
  QVariant Value() const;
  // The kind and the expression read (raises an Italian message on a bad one).
  TXAggregateKind Kind() const;

 private:
  friend struct XAggregateCache;
  friend class TXCustomClientDataSet;
  void Parse() const;
  void Changed() {
    ++generation_;
    parsed_ = false;
  }
  TXAggregates* owner_ = nullptr;
  TXCustomClientDataSet* dataSet_ = nullptr;
  quint64 generation_ = 1;
  QString name_, expression_, indexName_;
  int groupingLevel_ = 0;
  bool active_ = false;
  // Parsed expression.
  mutable bool parsed_ = false;
  mutable TXAggregateKind kind_ = akSum;
  mutable bool star_ = false;         // COUNT(*)
  mutable int column_ = -1;           // a single field
  mutable std::vector<int> columns_;  // the formula's fields
  mutable std::unique_ptr<TCalcExpress> formula_;
};

class TXAggregates {
 public:
  explicit TXAggregates(TXCustomClientDataSet* dataSet) : dataSet_(dataSet) {}
  TXAggregate* Add();
  int Count() const { return int(items_.size()); }
  TXAggregate* Items(int index) const { return items_.at(size_t(index)).get(); }
  TXAggregate* Find(const QString& name) const;
  void Remove(TXAggregate* aggregate);
  void Clear();
  TXCustomClientDataSet* DataSet() const { return dataSet_; }

 private:
  TXCustomClientDataSet* dataSet_;
  std::vector<std::unique_ptr<TXAggregate>> items_;
};

// A field that reads an aggregate of its dataset (FieldKind fkAggregate).
// Its expression, level and index are those of an aggregate it owns.
class TXAggregateField : public TXField {
 public:
  TXAggregateField();
  ~TXAggregateField() override;
  void SetExpression(const QString& text);
  QString Expression() const;
  void SetGroupingLevel(int level);
  void SetIndexName(const QString& name);
  void SetActive(bool value);
  // The field's own aggregate (made for the dataset the field belongs to).
  TXAggregate* Aggregate() const;

 private:
  QString expression_, indexName_;
  int groupingLevel_ = 0;
  bool active_ = true;
  mutable std::unique_ptr<TXAggregate> aggregate_;
};
