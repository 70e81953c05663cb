// Maintained aggregates: computed in one pass over the cursor's visible rows
// (in index order, so that a group is a run of rows) the first time a value
// is read after the rows, the view or a definition changed, and kept until
// the next change. With the aggregates off nothing is computed or held.
#include "framework/data/XDBClient.Aggregates.h"

#include "framework/data/XCalcExpr.h"
#include "framework/data/XDBClient.Store.h"
#include "framework/data/XDataSetBase.Messages.h"

#include <QRegularExpression>
#include <algorithm>
#include <unordered_map>

// The values of the last computation, per aggregate and per level.
struct XAggregateCache {
  struct Entry {
    // TXAggregate's generation_ starts at 1 and only grows, so 0 here matches no aggregate and
    // marks the values as due for computing.
    quint64 generation = 0;
    std::vector<QVariant> values;  // per group of the aggregate's level
    QVariant lastSeen;             // the value OnUpdate last reported
    bool seen = false;
  };
  // The store stamp and view generation the cached groups and values were computed for.
  // AggregateValue compares them before each read and invalidates everything when either has
  // moved.
  quint64 storeStamp = 0, viewGen = 0;
  // Per grouping level: the group of each visible row.
  std::unordered_map<int, std::vector<int>> groups;
  std::unordered_map<const TXAggregate*, Entry> entries;

  // Gives the group number of each visible row for a level, worked out once and shared by the
  // aggregates of that level. The returned reference stays good when other levels are added, since
  // an unordered_map does not move its elements.
  static const std::vector<int>& GroupsOf(const TXCustomClientDataSet& ds, XAggregateCache& cache, int level) {
    auto it = cache.groups.find(level);
    if (it != cache.groups.end()) return it->second;
    std::vector<int>& out = cache.groups[level];
    const auto& view = ds.view_;
    out.resize(view.size());
    int g = 0;
    // A level deeper than the index has fields is cut to the fields there are. With no index
    // fields every row compares equal and falls in group 0.
    const size_t keys = std::min(size_t(level), ds.indexKeys_.size());
    for (size_t i = 0; i < view.size(); ++i) {
      // Each row is compared only with the one before it, which is enough because index order
      // keeps equal keys together: keys A, A, B give groups 0, 0, 1.
      if (i > 0) {
        bool same = true;
        for (size_t k = 0; k < keys && same; ++k) {
          const auto& key = ds.indexKeys_[k];
          same = XCompareValues(view[i - 1]->values[size_t(key.column)], view[i]->values[size_t(key.column)],
                                key.caseInsensitive) == 0;
        }
        if (!same) ++g;
      }
      out[i] = level == 0 ? 0 : g;
    }
    return out;
  }

  static QVariant RowValue(const TXAggregate& a, const XRecord* rec) {
    // COUNT(*) needs a value that is not null for every row, so that Compute counts rows whatever
    // their fields hold.
    if (a.star_) return 1;
    // A single field is returned as stored, not turned into a number, so MIN and MAX also work on
    // text and dates.
    if (a.column_ >= 0) return rec->values[size_t(a.column_)];
    std::vector<long double> args;
    args.reserve(a.columns_.size());
    // The arguments follow columns_, which Parse fills in the same order as the formula's
    // variables. One null or non-numeric argument makes the whole row null, and Compute then
    // leaves it out.
    for (int c : a.columns_) {
      const QVariant& v = rec->values[size_t(c)];
      if (v.isNull()) return {};
      bool ok = false;
      long double x = XVariantToFloat(v, &ok);
      if (!ok) x = v.toDouble(&ok);
      if (!ok) return {};
      args.push_back(x);
    }
    try {
      return XVariantFromFloat(a.formula_->calc(args));
    } catch (const EMathError&) {
      // A row whose formula cannot be calculated counts as null instead of stopping the
      // computation for the other rows. Other exceptions pass through to the reader.
      return {};
    }
  }

  static std::vector<QVariant> Compute(const TXCustomClientDataSet& ds, XAggregateCache& cache, const TXAggregate& a) {
    // Must come first: the kind, the column and the formula used below are set by Parse, which
    // raises on a bad expression.
    a.Parse();
    const std::vector<int>& groups = GroupsOf(ds, cache, a.groupingLevel_);
    const auto& view = ds.view_;
    // Group numbers never fall along the view, so the last row holds the highest one. With no rows
    // there is still one slot, which gives COUNT its 0 and leaves the other kinds null.
    const int count = view.empty() ? 0 : groups.back() + 1;
    std::vector<QVariant> out(size_t(std::max(count, 1)));
    std::vector<long double> sums(out.size(), 0);
    std::vector<qint64> counts(out.size(), 0);
    for (size_t i = 0; i < view.size(); ++i) {
      const QVariant v = RowValue(a, view[i]);
      // Nulls are skipped before the row is counted, so they do not weigh on an average: 10, null
      // and 20 give 30 / 2 = 15.
      if (v.isNull()) continue;
      const size_t g = size_t(groups[i]);
      ++counts[g];
      switch (a.kind_) {
        case akSum:
        case akAvg: {
          bool ok = false;
          long double x = XVariantToFloat(v, &ok);
          if (!ok) x = v.toDouble(&ok);
          sums[g] += x;
          break;
        }
        case akMin:
          // A null slot means no value has been met yet in this group, so the first one is taken
          // without a comparison.
          if (out[g].isNull() || XCompareValues(v, out[g]) < 0) out[g] = v;
          break;
        case akMax:
          if (out[g].isNull() || XCompareValues(v, out[g]) > 0) out[g] = v;
          break;
        case akCount: break;
      }
    }
    for (size_t g = 0; g < out.size(); ++g) {
      switch (a.kind_) {
        // A group where no row counted keeps its null, so an empty sum reads as null and not as 0;
        // only COUNT answers 0.
        case akSum:
          if (counts[g]) out[g] = XVariantFromFloat(sums[g]);
          break;
        case akAvg:
          if (counts[g]) out[g] = XVariantFromFloat(sums[g] / static_cast<long double>(counts[g]));
          break;
        case akCount: out[g] = qlonglong(counts[g]); break;
        default: break;
      }
    }
    return out;
  }
};

// ---------------------------------------------------------------------------
// TXAggregate

TXAggregate::TXAggregate(TXAggregates* owner) : owner_(owner), dataSet_(owner ? owner->DataSet() : nullptr) {}
TXAggregate::TXAggregate(TXCustomClientDataSet* dataSet) : dataSet_(dataSet) {}
TXAggregate::~TXAggregate() = default;

TXCustomClientDataSet* TXAggregate::DataSet() const { return dataSet_; }

void TXAggregate::SetExpression(const QString& text) {
  // The same text keeps the parsed expression and the cached values. A different one goes through
  // Changed, which forces a new parse and a new computation at the next read.
  if (text == expression_) return;
  expression_ = text;
  Changed();
}

void TXAggregate::SetGroupingLevel(int level) {
  if (level < 0) xdataset::Raise("Livello di raggruppamento non valido");
  groupingLevel_ = level;
  Changed();
}

void TXAggregate::SetIndexName(const QString& name) {
  indexName_ = name;
  Changed();
}

void TXAggregate::SetActive(bool value) {
  active_ = value;
  Changed();
}

// Reading the kind parses the expression if needed, so it can raise, even for an aggregate that is
// not in use.
TXAggregateKind TXAggregate::Kind() const {
  Parse();
  return kind_;
}

void TXAggregate::Parse() const {
  if (parsed_) return;
  // The inner part is greedy and runs to the last bracket, so brackets inside a formula survive:
  // SUM((A+B)*C) gives "(A+B)*C".
  static const QRegularExpression shape(QStringLiteral("^\\s*(SUM|COUNT|MIN|MAX|AVG)\\s*\\((.*)\\)\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
  const auto m = shape.match(expression_);
  if (!m.hasMatch() || m.captured(2).trimmed().isEmpty())
    xdataset::Raise(QStringLiteral("Espressione di aggregazione non valida: \"%1\"").arg(expression_));
  const QString fn = m.captured(1).toUpper();
  // The pattern admits just five names, so what is left after four tests is AVG.
  kind_ = fn == QLatin1String("SUM")     ? akSum
          : fn == QLatin1String("COUNT") ? akCount
          : fn == QLatin1String("MIN")   ? akMin
          : fn == QLatin1String("MAX")   ? akMax
                                         : akAvg;
  const QString inner = m.captured(2).trimmed();
  star_ = inner == QLatin1String("*");
  if (star_ && kind_ != akCount)
    xdataset::Raise(QStringLiteral("Espressione di aggregazione non valida: \"%1\"").arg(expression_));
  column_ = -1;
  columns_.clear();
  formula_.reset();
  if (!star_) {
    if (!dataSet_) xdataset::Raise(xdataset::kClosed);
    const TFieldDefs& defs = dataSet_->FieldDefs();
    // The whole text is tried as a field name before it is read as a formula; a match leaves
    // formula_ empty, and RowValue tells the two cases apart by column_.
    column_ = defs.IndexOf(inner);
    if (column_ < 0) {
      // A formula: its names are the dataset's columns.
      static const QRegularExpression names(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
      QStringList variables;
      for (auto it = names.globalMatch(inner); it.hasNext();) {
        const QString n = it.next().captured(0);
        const int c = defs.IndexOf(n);
        // Names that are not columns are left for the evaluator to accept or refuse. A repeated
        // name is taken once: "Importo*Quantita+Importo" gives two variables and two columns in
        // the same order.
        if (c < 0 || variables.contains(n, Qt::CaseInsensitive)) continue;
        variables << n;
        columns_.push_back(c);
      }
      formula_ = std::make_unique<TCalcExpress>();
      try {
        formula_->SetVariables(variables);
        formula_->SetFormula(inner);
      } catch (const std::exception& e) {
        formula_.reset();
        columns_.clear();
        xdataset::Raise(QStringLiteral("Espressione di aggregazione non valida: \"%1\" (%2)")
                            .arg(expression_, QString::fromUtf8(e.what())));
      }
    }
  }
  // Set only at the end, so an expression that failed is parsed again, and raises again, at the
  // next read.
  parsed_ = true;
}

bool TXAggregate::InUse() const {
  if (!active_ || !dataSet_ || !dataSet_->Active() || !dataSet_->AggregatesActive()) return false;
  if (!indexName_.isEmpty() && indexName_.compare(dataSet_->IndexName(), Qt::CaseInsensitive) != 0) return false;
  // An aggregate grouped more deeply than the dataset's current grouping is out of use: level 2
  // reads as null while the dataset groups at level 1.
  return groupingLevel_ <= dataSet_->GroupingLevel();
}

QVariant TXAggregate::Value() const { return dataSet_ ? dataSet_->AggregateValue(this) : QVariant(); }

// ---------------------------------------------------------------------------
// TXAggregates

TXAggregate* TXAggregates::Add() {
  // The collection owns the aggregate through a unique_ptr, so the pointer handed out stays valid
  // as more are added, until Remove or Clear destroys it.
  items_.push_back(std::make_unique<TXAggregate>(this));
  return items_.back().get();
}

TXAggregate* TXAggregates::Find(const QString& name) const {
  for (const auto& a : items_)
    if (a->AggregateName().compare(name, Qt::CaseInsensitive) == 0) return a.get();
  return nullptr;
}

void TXAggregates::Remove(TXAggregate* aggregate) {
  items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& a) { return a.get() == aggregate; }),
               items_.end());
}

void TXAggregates::Clear() { items_.clear(); }

// ---------------------------------------------------------------------------
// TXAggregateField

TXAggregateField::TXAggregateField() : TXField(ftUnknown) {
  SetFieldKind(fkAggregate);
  SetReadOnly(true);
}

TXAggregateField::~TXAggregateField() = default;

// The aggregate is made at the first request and made again when the field has moved to another
// dataset, which destroys the earlier one. The settings are therefore kept in the field too, and
// each setter updates both.
TXAggregate* TXAggregateField::Aggregate() const {
  auto* ds = dynamic_cast<TXCustomClientDataSet*>(DataSet());
  if (!ds) return nullptr;
  if (!aggregate_ || aggregate_->DataSet() != ds) {
    aggregate_ = std::make_unique<TXAggregate>(ds);
    aggregate_->SetExpression(expression_);
    aggregate_->SetGroupingLevel(groupingLevel_);
    aggregate_->SetIndexName(indexName_);
    aggregate_->SetActive(active_);
  }
  return aggregate_.get();
}

void TXAggregateField::SetExpression(const QString& text) {
  expression_ = text;
  if (aggregate_) aggregate_->SetExpression(text);
}

QString TXAggregateField::Expression() const { return expression_; }

void TXAggregateField::SetGroupingLevel(int level) {
  groupingLevel_ = level;
  if (aggregate_) aggregate_->SetGroupingLevel(level);
}

void TXAggregateField::SetIndexName(const QString& name) {
  indexName_ = name;
  if (aggregate_) aggregate_->SetIndexName(name);
}

void TXAggregateField::SetActive(bool value) {
  active_ = value;
  if (aggregate_) aggregate_->SetActive(value);
}

// ---------------------------------------------------------------------------
// The dataset's side

TXAggregates& TXCustomClientDataSet::Aggregates() {
  if (!aggregates_) aggregates_ = std::make_unique<TXAggregates>(this);
  return *aggregates_;
}

void TXCustomClientDataSet::SetAggregatesActive(bool value) {
  aggregatesActive_ = value;
  // Besides the values this drops what OnUpdate last reported, so the next read of an aggregate in
  // use calls its handler again.
  aggCache_.reset();
}

QVariant TXCustomClientDataSet::AggregateValue(const TXAggregate* aggregate) const {
  if (!aggregate || !aggregate->InUse() || !store_) return {};
  // The view must be up to date before the stamps are compared and pos_ is used, because the
  // cached groups hold one number per row of view_.
  EnsureView();
  if (!aggCache_) aggCache_ = std::make_unique<XAggregateCache>();
  XAggregateCache& cache = *aggCache_;
  if (cache.storeStamp != store_->stamp || cache.viewGen != viewGen_) {
    cache.storeStamp = store_->stamp;
    cache.viewGen = viewGen_;
    cache.groups.clear();
    // The entries are marked stale rather than erased: lastSeen and seen must survive for OnUpdate
    // to tell whether the new value differs from the old.
    for (auto& e : cache.entries) e.second.generation = 0;
  }
  XAggregateCache::Entry& entry = cache.entries[aggregate];
  if (entry.generation != aggregate->generation_) {
    entry.values = XAggregateCache::Compute(*this, cache, *aggregate);
    entry.generation = aggregate->generation_;
  }
  size_t group = 0;
  if (aggregate->GroupingLevel() > 0) {
    // A grouped aggregate needs a current row to pick its group; without one COUNT gives 0 and the
    // others null. Level 0 needs no row and reads group 0.
    if (pos_ < 0 || pos_ >= int(view_.size()))
      return aggregate->Kind() == akCount ? QVariant(qlonglong(0)) : QVariant();
    group = size_t(XAggregateCache::GroupsOf(*this, cache, aggregate->GroupingLevel())[size_t(pos_)]);
  }
  const QVariant value = group < entry.values.size() ? entry.values[group] : QVariant();
  if (aggregate->OnUpdate) {
    const bool changed =
        !entry.seen || XCompareValues(entry.lastSeen, value) != 0 || entry.lastSeen.isNull() != value.isNull();
    // Recorded before the handler runs, so a handler that reads the value again finds it unchanged
    // and is not called recursively. The result is a local copy, so it does not depend on the
    // cache afterwards.
    entry.seen = true;
    entry.lastSeen = value;
    if (changed) aggregate->OnUpdate(const_cast<TXAggregate*>(aggregate));
  }
  return value;
}

QVariant TXCustomClientDataSet::AggregateFieldValue(const TXField* field) const {
  // The cast is unchecked: the caller must pass a TXAggregateField.
  const auto* f = static_cast<const TXAggregateField*>(field);
  return AggregateValue(f->Aggregate());
}

TGroupPosInds TXCustomClientDataSet::GetGroupState(int level) const {
  CheckActive();
  EnsureView();
  if (pos_ < 0 || pos_ >= int(view_.size())) return {};
  // At level 0 the whole view is one group. A single row is both gbFirst and gbLast; gbMiddle is
  // given only when neither holds.
  if (level <= 0) {
    TGroupPosInds out;
    if (pos_ == 0) out |= gbFirst;
    if (pos_ == int(view_.size()) - 1) out |= gbLast;
    return out ? out : TGroupPosInds(gbMiddle);
  }
  // Compared on the first `level` index fields, as the groups are.
  const size_t keys = std::min(size_t(level), indexKeys_.size());
  auto same = [&](const XRecord* a, const XRecord* b) {
    for (size_t k = 0; k < keys; ++k)
      if (XCompareValues(a->values[size_t(indexKeys_[k].column)], b->values[size_t(indexKeys_[k].column)],
                         indexKeys_[k].caseInsensitive) != 0)
        return false;
    return true;
  };
  const XRecord* cur = view_[size_t(pos_)];
  TGroupPosInds out;
  // Neighbours decide the state: with keys A, A, B the second row matches the one before and
  // differs from the one after, so it is gbLast alone.
  if (pos_ == 0 || !same(view_[size_t(pos_ - 1)], cur)) out |= gbFirst;
  if (pos_ + 1 == int(view_.size()) || !same(view_[size_t(pos_ + 1)], cur)) out |= gbLast;
  return out ? out : TGroupPosInds(gbMiddle);
}

std::vector<TXAggregate*> TXCustomClientDataSet::GetActiveAggs(int level) const {
  std::vector<TXAggregate*> out;
  if (!aggregates_) return out;
  for (int i = 0; i < aggregates_->Count(); ++i) {
    TXAggregate* a = aggregates_->Items(i);
    // Wants the exact level, not that level or below. Aggregates owned by aggregate fields are not
    // in this collection and so are not listed.
    if (a->GroupingLevel() == level && a->InUse()) out.push_back(a);
  }
  return out;
}
