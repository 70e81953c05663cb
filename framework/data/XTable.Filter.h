#pragma once
// Grid filters: the user filters the rows of a framework dataset without
// touching its SQL. Each filter names a field, a comparison and one or two
// values; a record is shown only when every filter of the list holds for it.
//
// A dataset applies a TXFilters from its record-filter hook
// (TXCustomClientDataSet::DoAcceptRecord): the fields then read the record
// being judged, so IsValidFilter() answers for that record. The dialogs that
// edit a list are in the UI library (framework/data/ui/).

#include "framework/data/XFields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataSet;

enum TXFilterOperatorType {
  fotUguale,
  fotDiverso,
  fotMaggiore,
  fotMaggioreUguale,
  fotMinore,
  fotMinoreUguale,
  fotCompresoTra,
  fotNonCompresoTra,
  fotSimileA,
  fotNonSimileA
};

// The caption the add dialog shows ("Uguale a", ...).
QString XFilterOperatorCaption(TXFilterOperatorType op);
// The description pattern ("%s uguale a %s"): the field's label, then the values.
QString XFilterOperatorDescription(TXFilterOperatorType op);
// The operator uses a second value (the two "between" operators).
bool XFilterOperatorHasTwoValues(TXFilterOperatorType op);

// One filter on one field of a dataset. The field is borrowed: a filter lives
// no longer than the dataset's fields (opening the dataset empties its list).
class TXAbstractFilter {
 public:
  explicit TXAbstractFilter(TXField* field) : field_(field) {}
  virtual ~TXAbstractFilter() = default;
  TXAbstractFilter(const TXAbstractFilter&) = delete;
  TXAbstractFilter& operator=(const TXAbstractFilter&) = delete;

  TXField* Field() const { return field_; }
  virtual TXFilterOperatorType OperatorType() const = 0;
  // Does the dataset's current record (the record being judged) pass.
  virtual bool IsValidValue() const = 0;
  // A new filter with the same field, operator and values.
  virtual std::unique_ptr<TXAbstractFilter> CreateClone() const = 0;
  // "Cliente uguale a Rossi".
  virtual QString ToString() const = 0;

 private:
  TXField* field_;
};

// A filter over values of type T (text, integer, float or date-time).
template <class T>
class TXAbstractTypedFilter : public TXAbstractFilter {
 public:
  TXAbstractTypedFilter(TXField* field, TXFilterOperatorType op, T value1, T value2 = T())
      : TXAbstractFilter(field), op_(op), value1_(std::move(value1)), value2_(std::move(value2)) {}

  TXFilterOperatorType OperatorType() const override { return op_; }
  const T& Value1() const { return value1_; }
  const T& Value2() const { return value2_; }

  bool IsValidValue() const override;
  QString ToString() const override;

 protected:
  // The current record's field value compared with the value: <0, 0, >0.
  virtual int CompareValue(const T& value) const = 0;
  // For "Contiene" / "Non contiene"; only text filters implement it.
  virtual bool ContainsValue(const T& value) const;
  // The value as text for the description.
  virtual QString FormatValue(const T& value) const = 0;

 private:
  TXFilterOperatorType op_;
  T value1_;
  T value2_;
};

// Text: compared without regard to case in the user's (Italian) collation.
class TXStringFilter : public TXAbstractTypedFilter<QString> {
 public:
  using TXAbstractTypedFilter::TXAbstractTypedFilter;
  std::unique_ptr<TXAbstractFilter> CreateClone() const override;

 protected:
  int CompareValue(const QString& value) const override;
  bool ContainsValue(const QString& value) const override;
  QString FormatValue(const QString& value) const override;
};

class TXIntegerFilter : public TXAbstractTypedFilter<qint32> {
 public:
  using TXAbstractTypedFilter::TXAbstractTypedFilter;
  std::unique_ptr<TXAbstractFilter> CreateClone() const override;

 protected:
  int CompareValue(const qint32& value) const override;
  QString FormatValue(const qint32& value) const override;
};

// Decimal values (amounts included) are compared as long double.
class TXDoubleFilter : public TXAbstractTypedFilter<long double> {
 public:
  using TXAbstractTypedFilter::TXAbstractTypedFilter;
  std::unique_ptr<TXAbstractFilter> CreateClone() const override;

 protected:
  int CompareValue(const long double& value) const override;
  QString FormatValue(const long double& value) const override;
};

// Date and time: a date alone means midnight, so "Uguale a" a day does not
// match a time on that day.
class TXDateTimeFilter : public TXAbstractTypedFilter<QDateTime> {
 public:
  using TXAbstractTypedFilter::TXAbstractTypedFilter;
  std::unique_ptr<TXAbstractFilter> CreateClone() const override;

 protected:
  int CompareValue(const QDateTime& value) const override;
  QString FormatValue(const QDateTime& value) const override;
};

class TXFilters;

// Walks a list: MoveNext() advances, Current() is the filter reached.
class TXFilterEnumerator {
 public:
  explicit TXFilterEnumerator(const TXFilters* list) : list_(list) {}
  bool MoveNext();
  TXAbstractFilter* Current() const;

 private:
  const TXFilters* list_;
  int index_ = -1;
};

// The list of a dataset's grid filters; owns them, in the order added.
class TXFilters {
 public:
  TXFilters() = default;
  TXFilters(const TXFilters&) = delete;
  TXFilters& operator=(const TXFilters&) = delete;

  void Clear() { filters_.clear(); }
  // Appends and takes ownership; answers the filter.
  TXAbstractFilter* AddFilter(std::unique_ptr<TXAbstractFilter> filter);
  // Removes and frees (nothing when the filter is not in the list).
  void RemoveFilter(TXAbstractFilter* filter);
  // Empties the list, then appends a clone of each filter of the other list.
  void Assign(const TXFilters& other);
  TXFilterEnumerator GetEnumerator() const { return TXFilterEnumerator(this); }
  int Count() const { return int(filters_.size()); }
  bool IsEmpty() const { return filters_.empty(); }
  TXAbstractFilter* Item(int index) const { return filters_[size_t(index)].get(); }

  // Every filter holds for the current record (evaluated in list order, up to
  // the first that fails); an empty list accepts every record.
  bool IsValidFilter() const;
  // Some filter reads that very field.
  bool IsFiltered(const TXField* field) const;
  // The fields some filter reads (the grid marks their titles).
  QList<TXField*> FilteredFields() const;

 private:
  std::vector<std::unique_ptr<TXAbstractFilter>> filters_;
};

// --- rules of the add dialog, kept out of the window ------------------------

// The fields a user may filter on: every field of the dataset except the
// system columns and the names in notVisible (both without regard to case).
QList<TXField*> XFilterableFields(const TDataSet* dataSet, const QStringList& notVisible);
// The operators offered for a field type: memos only the two "Contiene";
// texts the eight comparisons then the two "Contiene"; others the eight.
QList<TXFilterOperatorType> XFilterOperatorsFor(TFieldType type);
// The filter for a field of that type with the values as the parameter
// fields hold them (null values count as empty text, 0 or the date zero).
// Null for a type no filter handles (booleans, blobs...).
std::unique_ptr<TXAbstractFilter> XCreateFilter(TXField* field, TXFilterOperatorType op, const QVariant& value1,
                                                const QVariant& value2);
