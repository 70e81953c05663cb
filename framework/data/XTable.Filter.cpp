/*
 * Judges the record a dataset is reading against a list of user conditions. XCreateFilter picks
 * the filter class from the field's type and converts the values, and TXFilters owns the result.
 * For each record IsValidFilter asks the filters in turn; each switches on its operator and
 * compares the field's value, read at that moment, with its stored ones. The same operator also
 * selects the caption and the pattern that ToString fills.
 */
#include "framework/data/XTable.Filter.h"

#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLText.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace {

struct OperatorTexts {
  const char* caption;
  const char* description;
};

// Indexed directly by TXFilterOperatorType, so the rows must keep the order of the enum:
// fotCompresoTra is 6 and takes the seventh row. A new operator needs its row at the same
// position.
const OperatorTexts kOperators[] = {
    {"Uguale a", "%s uguale a %s"},
    {"Diverso da", "%s diverso da %s"},
    {"Maggiore di", "%s maggiore di %s"},
    {"Maggiore o uguale a", "%s maggiore o uguale a %s"},
    {"Minore di", "%s minore di %s"},
    {"Minore o uguale a", "%s minore o uguale a %s"},
    {"Compreso tra", "%s compreso tra %s e %s"},
    {"Non compreso tra", "%s non compreso tra %s e %s"},
    {"Contiene", "%s contiene %s"},
    {"Non contiene", "%s non contiene %s"},
};

// The sign is taken instead of casting the difference to int, which would turn 0.4 into 0 and make
// two different values equal.
int Sign(long double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Fills the "%s" of a pattern in order.
QString FillPattern(const QString& pattern, const QStringList& args) {
  // A single pass over the pattern: a "%s" inside a field label or a value is copied as it is and
  // never filled. A missing argument gives empty text.
  QString out;
  int arg = 0;
  for (int i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('s')) {
      out += arg < args.size() ? args[arg] : QString();
      ++arg;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

const QCollator& UserCollator() {
  // Built once and kept, because the comparison runs for every record judged. The locale is fixed,
  // so the order does not change with the machine's settings.
  static const QCollator collator = [] {
    QCollator c{QLocale(QLocale::Italian, QLocale::Italy)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

QString NumericFormat(const TXField* field) {
  // An empty result also covers fields that are not numeric; the callers then write the number
  // without a format.
  return dynamic_cast<const TXNumericField*>(field) ? field->DisplayFormat() : QString();
}

}  // namespace

QString XFilterOperatorCaption(TXFilterOperatorType op) { return QString::fromUtf8(kOperators[op].caption); }

QString XFilterOperatorDescription(TXFilterOperatorType op) { return QString::fromUtf8(kOperators[op].description); }

bool XFilterOperatorHasTwoValues(TXFilterOperatorType op) { return op == fotCompresoTra || op == fotNonCompresoTra; }

// --- typed filters -----------------------------------------------------------

template <class T>
bool TXAbstractTypedFilter<T>::IsValidValue() const {
  switch (op_) {
    case fotUguale: return CompareValue(value1_) == 0;
    case fotDiverso: return CompareValue(value1_) != 0;
    case fotMaggiore: return CompareValue(value1_) > 0;
    case fotMaggioreUguale: return CompareValue(value1_) >= 0;
    case fotMinore: return CompareValue(value1_) < 0;
    case fotMinoreUguale: return CompareValue(value1_) <= 0;
    // Both bounds are included. With the bounds reversed nothing passes: for 10 and 5, the value 7
    // fails the first test and 12 fails the second.
    case fotCompresoTra: return CompareValue(value1_) >= 0 && CompareValue(value2_) <= 0;
    // The complement of "Compreso tra": the bounds themselves are between.
    case fotNonCompresoTra: return CompareValue(value1_) < 0 || CompareValue(value2_) > 0;
    case fotSimileA: return ContainsValue(value1_);
    case fotNonSimileA: return !ContainsValue(value1_);
  }
  // Reached only if op_ holds a value outside the enum; the record is then rejected.
  return false;
}

template <class T>
bool TXAbstractTypedFilter<T>::ContainsValue(const T&) const {
  // Thrown while a record is being judged, not when the filter is built. XFilterOperatorsFor
  // offers the two "Contiene" operators only for text and memo fields.
  throw XException(QStringLiteral("Tipo non valido per la funzione simile a."));
}

template <class T>
QString TXAbstractTypedFilter<T>::ToString() const {
  // A filter without a field can still describe itself, with an empty label, but judging a record
  // needs the field.
  QStringList args{Field() ? Field()->DisplayName() : QString(), FormatValue(value1_)};
  if (XFilterOperatorHasTwoValues(op_)) args << FormatValue(value2_);
  return FillPattern(XFilterOperatorDescription(op_), args);
}

// The template bodies are in this file, where other files cannot see them, so each value type
// needs its own instantiation here.
template class TXAbstractTypedFilter<QString>;
template class TXAbstractTypedFilter<qint32>;
template class TXAbstractTypedFilter<long double>;
template class TXAbstractTypedFilter<QDateTime>;

std::unique_ptr<TXAbstractFilter> TXStringFilter::CreateClone() const {
  return std::make_unique<TXStringFilter>(Field(), OperatorType(), Value1(), Value2());
}

int TXStringFilter::CompareValue(const QString& value) const {
  return UserCollator().compare(Field()->AsString(), value);
}

bool TXStringFilter::ContainsValue(const QString& value) const {
  // This does not use the collator: both texts are put in upper case and searched. An empty value
  // is contained in any text, so "Contiene" then passes every record and "Non contiene" none.
  return Field()->AsString().toUpper().contains(value.toUpper());
}

QString TXStringFilter::FormatValue(const QString& value) const { return value; }

std::unique_ptr<TXAbstractFilter> TXIntegerFilter::CreateClone() const {
  return std::make_unique<TXIntegerFilter>(Field(), OperatorType(), Value1(), Value2());
}

int TXIntegerFilter::CompareValue(const qint32& value) const {
  // A null field counts as 0, so "Uguale a" 0 also keeps the records without a value. The field is
  // held in 64 bits, so a value beyond the 32-bit range still compares correctly.
  const qint64 current = Field()->IsNull() ? 0 : Field()->AsLargeInt();
  return current < value ? -1 : (current > value ? 1 : 0);
}

QString TXIntegerFilter::FormatValue(const qint32& value) const {
  const QString format = NumericFormat(Field());
  return format.isEmpty() ? QString::number(value) : XFormatFloat(format, value);
}

std::unique_ptr<TXAbstractFilter> TXDoubleFilter::CreateClone() const {
  return std::make_unique<TXDoubleFilter>(Field(), OperatorType(), Value1(), Value2());
}

int TXDoubleFilter::CompareValue(const long double& value) const {
  // Null counts as 0 here too, and the comparison is exact, with no tolerance for rounding.
  const long double current = Field()->IsNull() ? 0 : Field()->AsFloat();
  return Sign(current - value);
}

QString TXDoubleFilter::FormatValue(const long double& value) const {
  const QString format = NumericFormat(Field());
  return format.isEmpty() ? XFloatToText(value) : XFormatFloat(format, value);
}

std::unique_ptr<TXAbstractFilter> TXDateTimeFilter::CreateClone() const {
  return std::make_unique<TXDateTimeFilter>(Field(), OperatorType(), Value1(), Value2());
}

int TXDateTimeFilter::CompareValue(const QDateTime& value) const {
  QDateTime current = Field()->IsNull() ? QDateTime() : Field()->AsDateTime();
  // Null and invalid dates become the same zero date on both sides, so "Uguale a" with no date
  // finds the records that have none.
  if (!current.isValid()) current = XZeroDateTime();
  const QDateTime other = value.isValid() ? value : XZeroDateTime();
  return current < other ? -1 : (other < current ? 1 : 0);
}

QString TXDateTimeFilter::FormatValue(const QDateTime& value) const {
  // Only the day is shown, although a time held in the value still counts in CompareValue.
  return XFormatDateTime(QStringLiteral("dd/mm/yyyy"), value.isValid() ? value : XZeroDateTime());
}

// --- the list ----------------------------------------------------------------

bool TXFilterEnumerator::MoveNext() {
  // The index starts at -1, so MoveNext must succeed once before Current is read. At the end it
  // stays on the last filter.
  if (index_ + 1 >= list_->Count()) return false;
  ++index_;
  return true;
}

TXAbstractFilter* TXFilterEnumerator::Current() const { return list_->Item(index_); }

TXAbstractFilter* TXFilters::AddFilter(std::unique_ptr<TXAbstractFilter> filter) {
  if (!filter) return nullptr;
  filters_.push_back(std::move(filter));
  // The pointer stays good while the list grows, since only the owning pointers move; it ends when
  // the filter is removed or the list is cleared.
  return filters_.back().get();
}

void TXFilters::RemoveFilter(TXAbstractFilter* filter) {
  // Matched by identity: another filter with the same field and values is left alone.
  auto it = std::find_if(filters_.begin(), filters_.end(), [&](const auto& f) { return f.get() == filter; });
  if (it != filters_.end()) filters_.erase(it);
}

void TXFilters::Assign(const TXFilters& other) {
  // Without this test, assigning a list to itself would empty it before anything was cloned.
  if (&other == this) return;
  filters_.clear();
  // The clones borrow the same field objects as the originals, so they are bound by the same field
  // lifetime.
  for (const auto& f : other.filters_) filters_.push_back(f->CreateClone());
}

bool TXFilters::IsValidFilter() const {
  return std::all_of(filters_.begin(), filters_.end(), [](const auto& f) { return f->IsValidValue(); });
}

bool TXFilters::IsFiltered(const TXField* field) const {
  // Compares field objects, not names: a field of the same name in another dataset does not count.
  return std::any_of(filters_.begin(), filters_.end(), [&](const auto& f) { return f->Field() == field; });
}

QList<TXField*> TXFilters::FilteredFields() const {
  QList<TXField*> out;
  // A field used by several filters is listed once, at the place of its first filter.
  for (const auto& f : filters_)
    if (!out.contains(f->Field())) out << f->Field();
  return out;
}

// --- rules of the add dialog ---------------------------------------------------

QList<TXField*> XFilterableFields(const TDataSet* dataSet, const QStringList& notVisible) {
  QList<TXField*> out;
  if (!dataSet) return out;
  for (TXField* f : dataSet->Fields()) {
    if (IsCampoDiSistema(f->FieldName())) continue;
    if (notVisible.contains(f->FieldName(), Qt::CaseInsensitive)) continue;
    out << f;
  }
  return out;
}

QList<TXFilterOperatorType> XFilterOperatorsFor(TFieldType type) {
  const QList<TXFilterOperatorType> comparisons{fotUguale, fotDiverso,      fotMaggiore,    fotMaggioreUguale,
                                                fotMinore, fotMinoreUguale, fotCompresoTra, fotNonCompresoTra};
  if (type == ftMemo || type == ftWideMemo) return {fotSimileA, fotNonSimileA};
  if (type == ftString || type == ftWideString)
    return comparisons + QList<TXFilterOperatorType>{fotSimileA, fotNonSimileA};
  // Being offered operators does not mean a filter can be made: a boolean field gets the eight
  // comparisons here, but XCreateFilter answers null for it.
  return comparisons;
}

std::unique_ptr<TXAbstractFilter> XCreateFilter(TXField* field, TXFilterOperatorType op, const QVariant& value1,
                                                const QVariant& value2) {
  const TFieldType type = field->DataType();
  switch (type) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo: return std::make_unique<TXStringFilter>(field, op, value1.toString(), value2.toString());
    case ftSmallint:
    case ftInteger:
      // A value that cannot be read as an integer also becomes 0, as a missing one does.
      return std::make_unique<TXIntegerFilter>(field, op, value1.isValid() ? value1.toInt() : 0,
                                               value2.isValid() ? value2.toInt() : 0);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return std::make_unique<TXDoubleFilter>(field, op, value1.isValid() ? XVariantToFloat(value1) : 0.0L,
                                              value2.isValid() ? XVariantToFloat(value2) : 0.0L);
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      // Both missing and unreadable dates end as the zero date, and a time given with the value is
      // kept.
      auto date = [](const QVariant& v) {
        const QDateTime d = v.isValid() ? XVariantToDateTime(v) : QDateTime();
        return d.isValid() ? d : XZeroDateTime();
      };
      return std::make_unique<TXDateTimeFilter>(field, op, date(value1), date(value2));
    }
    // The caller can pass this null on to AddFilter, which adds nothing and answers null.
    default: return nullptr;
  }
}
