// The engine's indexes, key searches, ranges and filters.
#include "framework/data/XDBClient.Store.h"

#include "framework/data/XDataSetBase.Messages.h"
#include "framework/data/XDataSetFilterParser.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Indexes

void TXCustomClientDataSet::ResolveIndex() {
  // Turns the chosen order into indexKeys_ and indexFields_, which the searches, ranges and master
  // links rely on. A field list comes first, then a named index; with neither, both lists stay
  // empty and FindKey, FindNearest and SetRange raise.
  rangeOrderStamp_ = lastRangedStamp_ = 0;
  indexKeys_.clear();
  indexFields_.clear();
  QStringList fields, desc, caseIns;
  TIndexOptions options;
  if (!indexFieldNames_.isEmpty()) {
    fields = xdataset::SplitNames(indexFieldNames_);
  } else if (!indexName_.isEmpty()) {
    const TIndexDef* d = indexDefs_.Find(indexName_);
    if (!d) xdataset::Raise(QStringLiteral("Indice '%1' non trovato").arg(indexName_));
    fields = xdataset::SplitNames(d->Fields);
    desc = xdataset::SplitNames(d->DescFields);
    caseIns = xdataset::SplitNames(d->CaseInsFields);
    options = d->Options;
  }
  auto inList = [](const QStringList& list, const QString& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
  };
  for (const QString& n : fields) {
    TXField* f = TDataSet::FindField(n);
    if (!f) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(n));
    // A calculated field has no column in the stored record, so there would be nothing to compare.
    if (!f->IsDataField()) xdataset::Raise(QStringLiteral("Impossibile ordinare sul campo calcolato '%1'").arg(n));
    IndexKey k;
    k.column = f->FieldNo();
    // An index option applies to all its keys, the name lists to single ones: with fields A and B
    // and only B in DescFields, A sorts ascending and B descending. A plain field list leaves
    // options and lists empty, so its keys are ascending and case-sensitive.
    k.descending = options.testFlag(ixDescending) || inList(desc, n);
    k.caseInsensitive = options.testFlag(ixCaseInsensitive) || inList(caseIns, n);
    // Both lists grow together, so position i means the same field in each.
    indexKeys_.push_back(k);
    indexFields_.push_back(f);
  }
}

void TXCustomClientDataSet::SetIndexFieldNames(const QString& names) {
  if (names == indexFieldNames_) return;
  if (Active()) CheckBrowseMode();
  indexFieldNames_ = names;
  // The two ways of choosing an order exclude each other: each setter clears the other's value
  // when it takes a name.
  if (!names.isEmpty()) indexName_.clear();
  if (Active()) {
    ResolveIndex();
    RebuildView();
    DataEvent(deDataSetChange);
  }
}

void TXCustomClientDataSet::SetIndexName(const QString& name) {
  // The same name counts as no change only if no field list is set, since a list would take
  // precedence over it.
  if (name.compare(indexName_, Qt::CaseInsensitive) == 0 && indexFieldNames_.isEmpty()) return;
  if (Active()) CheckBrowseMode();
  indexName_ = name;
  indexFieldNames_.clear();
  if (Active()) {
    ResolveIndex();
    RebuildView();
    DataEvent(deDataSetChange);
  }
}

// Only records the definition; no sorting happens until the index is selected. Field names are
// checked here just when the dataset is open, and ResolveIndex checks them again on use.
void TXCustomClientDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                                     const QString& descFields, const QString& caseInsFields) {
  if (name.trimmed().isEmpty()) xdataset::Raise("Nome dell'indice mancante");
  if (Active())
    for (const QString& n : xdataset::SplitNames(fields))
      if (!TDataSet::FindField(n)) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(n));
  indexDefs_.Add({name, fields, options, descFields, caseInsFields});
}

void TXCustomClientDataSet::DeleteIndex(const QString& name) {
  if (!indexDefs_.Remove(name)) xdataset::Raise(QStringLiteral("Indice '%1' non trovato").arg(name));
  // Dropping the index in use also drops the order; otherwise the next ResolveIndex would look for
  // a definition that is gone.
  if (name.compare(indexName_, Qt::CaseInsensitive) == 0) SetIndexName(QString());
}

QStringList TXCustomClientDataSet::GetIndexNames() const {
  QStringList out;
  for (const TIndexDef& d : indexDefs_) out << d.Name;
  return out;
}

TXField* TXCustomClientDataSet::GetIndexField(int index) const {
  return index >= 0 && index < int(indexFields_.size()) ? indexFields_[size_t(index)] : nullptr;
}

// Built from the resolved fields, so it also answers for an order chosen by index name.
QString TXCustomClientDataSet::GetIndexFieldNames() const {
  QStringList out;
  for (TXField* f : indexFields_) out << f->FieldName();
  return out.join(QLatin1Char(';'));
}

// Binary search over the view, which must be sorted by indexKeys_. Only as many leading keys as
// there are values are compared, so a partial key finds the first row of its group. In a view with
// keys 10, 20, 20, 30, searching 20 lands on position 1; searching 25 stops at 30, fails the
// equality check and returns false without moving.
bool TXCustomClientDataSet::FindKey(const QVariantList& keyValues) {
  CheckBrowseMode();
  if (indexKeys_.empty()) xdataset::Raise("Nessun indice attivo");
  EnsureView();
  const std::vector<QVariant> key(keyValues.begin(), keyValues.end());
  auto it = std::lower_bound(view_.begin(), view_.end(), key, [&](const XRecord* r, const std::vector<QVariant>& k) {
    return CompareKey(r, k, k.size(), false) < 0;
  });
  if (it == view_.end() || CompareKey(*it, key, key.size(), false) != 0) return false;
  DoBeforeScroll();
  MoveTo(int(it - view_.begin()));
  DoAfterScroll();
  return true;
}

// Same search as FindKey but without the equality check: with keys 10, 20, 20, 30, a search for 25
// lands on 30, and one for 99 runs past the end and takes the last row. An empty view leaves the
// position alone.
void TXCustomClientDataSet::FindNearest(const QVariantList& keyValues) {
  CheckBrowseMode();
  if (indexKeys_.empty()) xdataset::Raise("Nessun indice attivo");
  EnsureView();
  const std::vector<QVariant> key(keyValues.begin(), keyValues.end());
  auto it = std::lower_bound(view_.begin(), view_.end(), key, [&](const XRecord* r, const std::vector<QVariant>& k) {
    return CompareKey(r, k, k.size(), false) < 0;
  });
  if (view_.empty()) return;
  DoBeforeScroll();
  MoveTo(it == view_.end() ? int(view_.size()) - 1 : int(it - view_.begin()));
  DoAfterScroll();
}

void TXCustomClientDataSet::SetRange(const QVariantList& startValues, const QVariantList& endValues) {
  CheckBrowseMode();
  if (indexKeys_.empty()) xdataset::Raise("Nessun indice attivo");
  // Bounds and flag must be in place before RebuildView, which builds the rows from them.
  rangeStart_.assign(startValues.begin(), startValues.end());
  rangeEnd_.assign(endValues.begin(), endValues.end());
  ranged_ = true;
  RebuildView();
  MoveTo(view_.empty() ? -1 : 0);
}

void TXCustomClientDataSet::CancelRange() {
  // Leaves before CheckBrowseMode, so a call without a range does not disturb an edit in progress.
  if (!ranged_) return;
  CheckBrowseMode();
  ranged_ = false;
  rangeStart_.clear();
  rangeEnd_.clear();
  RebuildView();
  MoveTo(view_.empty() ? -1 : 0);
}

// ---------------------------------------------------------------------------
// Filters

void TXCustomClientDataSet::InstallFilters() {
  // Old filters go first, so switching Filtered off ends with neither an expression nor a
  // callback.
  filterExpr_.reset();
  callbackFilter_ = false;
  if (!filtered_) return;
  if (!filterText_.trimmed().isEmpty()) {
    const TFieldDefs& defs = fieldDefs_;
    filterExpr_ =
        XFilterExpression::Parse(filterText_, filterOptions_.testFlag(foCaseInsensitive),
                                 !filterOptions_.testFlag(foNoPartialCompare), [this, &defs](const QString& name) {
                                   XFilterExpression::Column c;
                                   const TXField* f = TDataSet::FindField(name);
                                   // A data field gives its own column and type. A name without a
                                   // field object is looked up in the definitions, so a column can
                                   // be filtered on even if no field shows it. A calculated field
                                   // leaves the column as constructed.
                                   if (f && f->IsDataField() && f->FieldNo() >= 0) {
                                     c.index = f->FieldNo();
                                     c.type = f->DataType();
                                   } else if (!f) {
                                     c.index = defs.IndexOf(name);
                                     if (c.index >= 0) c.type = defs[c.index].DataType;
                                   }
                                   return c;
                                 });
  }
  // The callback filter is always there, handler or not, so that
  // DoAcceptRecord judges every record.
  callbackFilter_ = true;
}

void TXCustomClientDataSet::SetFilter(const QString& text) {
  if (text == filterText_) return;
  if (Active() && filtered_) {
    CheckBrowseMode();
    // InstallFilters reads the text from the member, so the new text goes in before it is parsed.
    // If parsing raises, the old text and its expression come back and the view is not rebuilt.
    const QString old = filterText_;
    filterText_ = text;
    try {
      InstallFilters();
    } catch (...) {
      filterText_ = old;
      InstallFilters();
      throw;
    }
    RebuildView();
    First();
  } else {
    // Without an active filter the text is only stored; a syntax error shows up when the filter is
    // installed.
    filterText_ = text;
  }
}

void TXCustomClientDataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  if (Active()) {
    CheckBrowseMode();
    filtered_ = value;
    try {
      InstallFilters();
    } catch (...) {
      // Only switching on can fail to parse, so falling back to false restores the earlier state;
      // InstallFilters then returns before parsing and the caller still gets the error.
      filtered_ = false;
      InstallFilters();
      RebuildView();
      throw;
    }
    RebuildView();
    First();
  } else {
    filtered_ = value;
  }
}

void TXCustomClientDataSet::SetFilterOptions(TFilterOptions options) {
  if (options == filterOptions_) return;
  filterOptions_ = options;
  if (Active() && filtered_) {
    CheckBrowseMode();
    // The options are built into the parsed expression, so a change needs a new parse and not just
    // a new view.
    InstallFilters();
    RebuildView();
    First();
  }
}

void TXCustomClientDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  const bool had = bool(onFilterRecord_);
  const bool has = bool(handler);
  // The view is rebuilt only when a handler appears or disappears. Swapping one handler for
  // another just stores it, and the rows shown stay as they are until the next rebuild.
  if (Active() && filtered_ && had != has) {
    CheckBrowseMode();
    onFilterRecord_ = std::move(handler);
    // Removing the handler drops the callback filter until Filtered is set again.
    callbackFilter_ = has;
    RebuildView();
    First();
    return;
  }
  onFilterRecord_ = std::move(handler);
}
