// The engine's life cycle, views, field values and navigation. The editing
// and change log are in XDBClient.Editing.cpp, indexes and filters in
// XDBClient.Indexes.cpp, the streams in XDBClient.Streams.cpp.
#include "framework/data/XDBClient.Store.h"

#include "framework/data/XDBClient.Aggregates.h"
#include "framework/data/XDBClient.Links.h"
#include "framework/data/XDataSetBase.Messages.h"
#include "framework/data/XDataSetFilterParser.h"

#include <QFile>
#include <algorithm>
#include <cstring>

using xdbclient::keepFreedMemory;

std::size_t XRecordPoolFreeBytes() { return xdbclient::recordPool().FreeBytes(); }

// ---------------------------------------------------------------------------
// TXCustomClientDataSet: life cycle

TXCustomClientDataSet::TXCustomClientDataSet(QObject* owner) : TDataSet(owner) {}

// The name list goes first because it holds plain pointers to the fields; with destroying_ set,
// FindField uses the base class search. The owning field must forget this dataset before it is
// gone. An open dataset is closed without SetActive, so no close events run and no packet file is
// saved.
TXCustomClientDataSet::~TXCustomClientDataSet() {
  destroying_ = true;
  nameList_.clear();
  masterLink_.reset();
  if (dataSetField_) dataSetField_->nested_ = nullptr;
  if (Active()) {
    // Closing without the after-close step.
    state_ = dsInactive;
    InternalClose();
    DestroyDefaultFields();
  }
}

// The store takes a copy of the definitions. InternalOpen later copies them back from the store,
// so from then on the store's version counts.
void TXCustomClientDataSet::CreateStore() {
  keepFreedMemory();
  store_ = std::make_shared<XStore>();
  store_->defs = fieldDefs_;
}

// Gives a null one single form: a typed null becomes an invalid QVariant. Dates pass through
// XWallClock, as they do in SetFieldData, so loaded and edited values have the same form.
QVariant XStoreValue(const QVariant& v) {
  if (!v.isValid()) return v;
  if (v.isNull()) return QVariant();
  if (v.userType() == QMetaType::QDateTime) return XWallClock(v.toDateTime());
  return v;
}

// For values from outside, which are first brought to the stored form; AppendStoreRecord takes
// them as they are.
void TXCustomClientDataSet::AppendLoadedRecord(std::vector<QVariant> values) {
  for (QVariant& v : values) {
    if (v.isValid()) v = XStoreValue(v);
  }
  AppendStoreRecord(std::move(values));
}

void TXCustomClientDataSet::AppendStoreRecord(std::vector<QVariant> values) {
  if (!store_) CreateStore();
  store_->NewRecord(std::move(values));
  // Touches the store but not this cursor's own stamp, so the view is rebuilt once at the next
  // EnsureView and not after each record appended.
  store_->Touch();
}

// First half of a refill, to be closed by EndStoreRefill. TouchStore marks the view as current
// although it still lists the records just cleared, so no field may be read and no move made until
// records are appended or the refill ends.
void TXCustomClientDataSet::BeginStoreRefill(std::vector<QVariant>* reused) {
  CheckActive();
  // With exactly one record, its vector is handed to the caller before the clear, so that its
  // memory can serve for the next row.
  if (reused && store_->records.size() == 1) *reused = std::move(store_->records.front()->values);
  store_->records.clear();
  store_->byId.Clear();
  store_->log.clear();
  store_->pending = 0;
  TouchStore();
}

void TXCustomClientDataSet::EndStoreRefill() {
  TouchStore();
  // Drops the calculated values kept for the row shown before the refill.
  browseCalcId_ = 0;
  RebuildView();
  SetCurrent(view_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = view_.empty();
  DataEvent(deDataSetChange);
}

// Field definitions already present win; the field objects serve only when there are none. The
// store has to exist before Open, as InternalOpen raises without one and SetActive then leaves the
// packet file unread.
void TXCustomClientDataSet::CreateDataSet() {
  CheckInactive();
  if (fieldDefs_.IsEmpty()) {
    for (TXField* f : fieldList_)
      if (f->IsDataField()) {
        TFieldDef& d = fieldDefs_.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        d.Precision = f->Precision();
      }
  }
  if (fieldDefs_.IsEmpty()) xdataset::Raise("Impossibile creare il dataset: nessun campo definito");
  CreateStore();
  Open();
}

// Opening looks for a store in a fixed order: one already set (CreateDataSet, CloneCursor), the
// packet file, then the parent's nested field. InternalOpen raises if none of them gave one.
// Closing saves the packet before InternalClose lets go of the store.
void TXCustomClientDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    SetState(dsOpening);
    providerEOF_ = true;
    QMap<QString, QMap<QString, QString>> props;
    try {
      // A packet file named by FileName takes the place of the provider.
      if (!store_ && !fileName_.isEmpty() && QFile::exists(fileName_)) ReadFileAtOpen(&props);
      if (!store_ && dataSetField_) NestedLoad();
      // Puts the flag back on every way out, an exception during the opening included.
      struct Opening {
        bool& flag;
        bool was;
        ~Opening() { flag = was; }
      } opening{openingFile_, openingFile_};
      openingFile_ = openingFile_ || (!fileName_.isEmpty() && store_);
      InternalOpen();
      // The saved properties need the field objects, which InternalOpen creates and binds.
      for (auto it = props.begin(); it != props.end(); ++it)
        TPropReader::Apply(TDataSet::FindField(it.key()), it.value());
    } catch (...) {
      // The state is set directly, without SetState. The store is dropped as well, so that the
      // next attempt starts from its source again.
      state_ = dsInactive;
      store_.reset();
      DestroyDefaultFields();
      throw;
    }
    SetState(dsBrowse);
    // Until this point the list is empty and FindField uses the base class search.
    RebuildNameList();
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoBeforeClose();
    // A pending edit is dropped, not posted.
    editData_.clear();
    editCalc_.clear();
    // The packet goes back to its file.
    if (!fileName_.isEmpty() && store_ && !cloneSource_ && !dataSetField_) SaveToFile(fileName_);
    // A missing parameter gives an invalid value, which reads as false, so the provider is reset
    // unless NO_RESET_CALL was set. With no rows left to fetch there is nothing to reset.
    if (!providerEOF_ && !GetOptionalParam(QStringLiteral("NO_RESET_CALL")).toBool()) ResetProvider();
    providerEOF_ = true;
    InternalClose();
    SetState(dsInactive);
    DestroyDefaultFields();
    DoAfterClose();
    nameList_.clear();
  }
}

// The order matters: fields are bound first, then the index and the filters are resolved, and only
// then is the view built, since RebuildView uses both. The cursor ends on the first row, or on
// none with both end flags set.
void TXCustomClientDataSet::InternalOpen() {
  if (!store_) xdataset::Raise(xdataset::kNoProvider);
  fieldDefs_ = store_->defs;
  CreateAndBindFields();
  calcFields_.clear();
  for (TXField* f : fieldList_)
    if (!f->IsDataField() && f->FieldKind() != fkAggregate) {
      // Each calculated or look-up field gets a slot number, its place in the calculated value
      // vectors. Aggregates get none here, as GetFieldData sends them to AggregateFieldValue.
      CalcIndexOf(f) = int(calcFields_.size());
      calcFields_.push_back(f);
    }
  aggCache_.reset();
  hasNestedFields_ = false;
  for (TXField* f : fieldList_) hasNestedFields_ |= dynamic_cast<TXDataSetField*>(f) != nullptr;
  ResolveIndex();
  filterExpr_.reset();
  callbackFilter_ = false;
  InstallFilters();
  RebuildView();
  SetCurrent(view_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = view_.empty();
}

// Lets go of this cursor's share of the store; a clone that holds the same store keeps it alive.
// The filter text and index name are left alone, so a later opening applies them again, while the
// range is dropped.
void TXCustomClientDataSet::InternalClose() {
  store_.reset();
  view_.clear();
  pos_ = -1;
  curId_ = 0;
  eof_ = bof_ = true;
  filterExpr_.reset();
  callbackFilter_ = false;
  indexKeys_.clear();
  indexFields_.clear();
  ranged_ = false;
  cloneSource_ = nullptr;
  browseCalcId_ = 0;
}

void TXCustomClientDataSet::RebuildNameList() {
  nameList_.clear();
  nameList_.reserve(fieldList_.size());
  for (TXField* f : fieldList_) nameList_.emplace_back(f->FieldName().toCaseFolded(), f);
  // The stable sort keeps fields with equal folded names in field order, so that the first of them
  // is the one kept below.
  std::stable_sort(nameList_.begin(), nameList_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A second entry with a name already present is ignored.
  nameList_.erase(
      std::unique(nameList_.begin(), nameList_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
      nameList_.end());
}

namespace {

// A folded name against an ASCII name folded as it is read (no copy made).
bool AsciiFolded(const QString& name) {
  for (const QChar c : name)
    if (c.unicode() >= 0x80) return false;
  return true;
}
// Must order names as the sort in RebuildNameList does, by UTF-16 unit and then by length, or the
// binary search goes wrong. "id" against "IDX" is equal over two units, and the shorter name comes
// first, so the result is -1.
int CompareWithAsciiFolded(const QString& folded, const QString& ascii) {
  const qsizetype n = std::min(folded.size(), ascii.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = folded[i].unicode();
    char16_t y = ascii[i].unicode();
    // Adding 32 turns an ASCII capital into its small letter, 'K' (75) into 'k' (107).
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return folded.size() == ascii.size() ? 0 : (folded.size() < ascii.size() ? -1 : 1);
}

}  // namespace

// A binary search in the folded names, which needs no copy of the name when it is plain ASCII.
// While the dataset is being destroyed, before the list is built, and after a miss, the base class
// search answers.
TXField* TXCustomClientDataSet::FindField(const QString& name) const {
  if (!destroying_ && !nameList_.empty() && AsciiFolded(name)) {
    auto it = std::lower_bound(nameList_.begin(), nameList_.end(), name,
                               [](const auto& e, const QString& k) { return CompareWithAsciiFolded(e.first, k) < 0; });
    // lower_bound gives the first entry not below the name, which may be another name, hence the
    // second comparison.
    if (it != nameList_.end() && CompareWithAsciiFolded(it->first, name) == 0 && it->second) return it->second;
  } else if (!destroying_ && !nameList_.empty()) {
    // Folding beyond ASCII can change more than single letters, so the name is folded as a whole,
    // as the list entries were.
    const QString key = name.toCaseFolded();
    auto it = std::lower_bound(nameList_.begin(), nameList_.end(), key,
                               [](const auto& e, const QString& k) { return e.first < k; });
    if (it != nameList_.end() && it->first == key && it->second) return it->second;
  }
  return TDataSet::FindField(name);
}

void TXCustomClientDataSet::SetReadOnly(bool value) { readOnly_ = value; }

bool TXCustomClientDataSet::CanModify() const { return Active() && !readOnly_; }

void TXCustomClientDataSet::CheckCanModify() const {
  if (!CanModify()) xdataset::Raise(xdataset::kReadOnly);
}

// Names are held in upper case, here and in XReadXmlPacket, and GetOptionalParam converts the name
// it is asked for, so the case a caller uses does not matter.
void TXCustomClientDataSet::SetOptionalParam(const QString& name, const QVariant& value) {
  // A null value takes the parameter away.
  if (!value.isValid())
    optionalParams_.remove(name.toUpper());
  else
    optionalParams_[name.toUpper()] = value;
}

QVariant TXCustomClientDataSet::GetOptionalParam(const QString& name) const {
  return optionalParams_.value(name.toUpper());
}

void TXCustomClientDataSet::CheckEditAllowed(const char* param) const {
  // Asked at every append and edit: most datasets have no parameters.
  if (optionalParams_.isEmpty()) return;
  // The name is used as given, without conversion, so callers must pass it in upper case.
  const QVariant v = optionalParams_.value(QString::fromLatin1(param));
  if (v.isValid() && v.toBool()) {
    const QString p = QString::fromLatin1(param);
    if (p == QLatin1String("DISABLE_INSERTS")) xdataset::Raise("Inserimento non consentito");
    if (p == QLatin1String("DISABLE_DELETES")) xdataset::Raise("Cancellazione non consentita");
    xdataset::Raise("Modifica non consentita");
  }
}

// Removes the rows together with the change log, so the removal leaves no deletions among the
// pending changes. A running edit is cancelled first, while its record still exists. A nested
// dataset then writes its emptied content back to the parent.
void TXCustomClientDataSet::EmptyDataSet() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  store_->records.clear();
  store_->byId.Clear();
  store_->log.clear();
  store_->pending = 0;
  TouchStore();
  RebuildView();
  SetCurrent(-1);
  eof_ = bof_ = true;
  if (dataSetField_) NestedWriteBack();
  DataEvent(deDataSetChange);
}

// The clone shares the store, so rows and changes are common, while position, filter and index are
// its own. With reset the view settings are cleared; with keepSettings alone they stay as they
// were; with neither they are copied from the source, read-only flag included.
void TXCustomClientDataSet::CloneCursor(TXCustomClientDataSet* source, bool reset, bool keepSettings) {
  if (!source || !source->Active() || !source->store_) xdataset::Raise(xdataset::kNoProvider);
  // Both cursors share one store, so the id taken here names the same record in the clone.
  const TBookmark at = source->GetBookmark();
  Close();
  if (reset) {
    filterText_.clear();
    filtered_ = false;
    filterOptions_ = {};
    indexFieldNames_.clear();
    indexName_.clear();
    ranged_ = false;
    statusFilter_ = {};
  } else if (!keepSettings) {
    filterText_ = source->filterText_;
    filtered_ = source->filtered_;
    filterOptions_ = source->filterOptions_;
    indexFieldNames_ = source->indexFieldNames_;
    indexName_ = source->indexName_;
    indexDefs_ = source->indexDefs_;
    statusFilter_ = source->statusFilter_;
    readOnly_ = source->readOnly_;
  }
  // Index definitions of the source can be selected by name in the clone.
  for (const TIndexDef& d : source->indexDefs_)
    if (!indexDefs_.Find(d.Name)) indexDefs_.Add(d);
  // Set before Open, which then takes neither the packet file nor the nested field as its source.
  store_ = source->store_;
  Open();
  // Set after the Close above, which clears it. While it is set, closing the clone does not write
  // a packet file.
  cloneSource_ = source;
  // The range comes after Open because the Close dropped it and its keys are compared through the
  // index resolved while opening.
  if (!reset && !keepSettings && source->ranged_) {
    rangeStart_ = source->rangeStart_;
    rangeEnd_ = source->rangeEnd_;
    ranged_ = true;
    RebuildView();
  }
  if (at) {
    // When the clone's settings hide the record, the cursor stays on the first row.
    const int p = FindInView(at);
    if (p >= 0) {
      SetCurrent(p);
      bof_ = eof_ = false;
    }
  }
}

// ---------------------------------------------------------------------------
// View: the visible records of this cursor in index order

void TXCustomClientDataSet::TouchStore() {
  // For changes that this cursor brings into its own view itself: it takes over the new stamp and
  // so does not rebuild. Other cursors on the store still hold the old stamp and rebuild at their
  // next EnsureView.
  store_->Touch();
  viewStamp_ = store_->stamp;
}

// Has to run before pos_ or view_ is used: another cursor may have changed the store, and view_
// holds plain pointers to its records.
void TXCustomClientDataSet::EnsureView() const {
  if (store_ && viewStamp_ != store_->stamp) RebuildView();
}

// Both ends are included, and an empty end leaves that side open. CompareKey turns the sign on a
// descending key, so there the start is the higher value: from 10 to 5, the value 7 compares as 1
// to the start and -1 to the end and is inside.
bool TXCustomClientDataSet::InRange(const XRecord* rec) const {
  if (!ranged_) return true;
  if (!rangeStart_.empty() && CompareKey(rec, rangeStart_, rangeStart_.size(), false) < 0) return false;
  if (!rangeEnd_.empty() && CompareKey(rec, rangeEnd_, rangeEnd_.size(), false) > 0) return false;
  return true;
}

bool TXCustomClientDataSet::RecordVisible(const XRecord* rec) const {
  // A deleted record shows only when the status filter asks for deleted ones, and then regardless
  // of range and filter. One whose status is something else stays hidden under any status filter.
  if (rec->deleted) return rec->status == usDeleted && !statusFilter_.IsEmpty() && statusFilter_.Contains(usDeleted);
  if (!statusFilter_.IsEmpty() && !statusFilter_.Contains(rec->status)) return false;
  if (ranged_ && !InRange(rec)) return false;
  // Left for last because it may run the filter handler for the record.
  if (filtered_ && !RecordPassesFilter(rec)) return false;
  return true;
}

bool TXCustomClientDataSet::RecordPassesFilter(const XRecord* rec) const {
  // The expression sees the stored values alone and runs first, so a record it refuses costs no
  // calculated fields and no handler call.
  if (filterExpr_ && !filterExpr_->Accepts(rec->values)) return false;
  if (!callbackFilter_) return true;
  bool accept = true;
  std::vector<QVariant> calc;
  RecordContext ctx{&rec->values, &calc};
  // While this context is set, GetFieldData answers from the record under test, so a handler can
  // read fields as usual although the cursor stands elsewhere.
  ContextScope scope(this, &ctx, dsFilter);
  auto* self = const_cast<TXCustomClientDataSet*>(this);
  try {
    if (!calcFields_.empty()) ComputeCalcFields(&rec->values, calc);
    if (onFilterRecord_) onFilterRecord_(self, accept);
    // Asked only when the handler has accepted, so an override can turn a record down but not
    // bring a refused one back.
    if (accept) self->DoAcceptRecord(self, accept);
  } catch (std::exception& e) {
    // The filtering goes on; the record keeps the Accept it had.
    if (XApplicationExceptionHandler()) XApplicationExceptionHandler()(e);
  }
  return accept;
}

void TXCustomClientDataSet::DoAcceptRecord(TDataSet*, bool& accept) { accept = true; }

// The first key that differs decides. Equal records give 0, and the stable sorts then leave them
// in store order.
int TXCustomClientDataSet::CompareRecords(const XRecord* a, const XRecord* b) const {
  for (const IndexKey& k : indexKeys_) {
    int c = XCompareValues(a->values[size_t(k.column)], b->values[size_t(k.column)], k.caseInsensitive);
    if (c) return k.descending ? -c : c;
  }
  return 0;
}

int TXCustomClientDataSet::CompareKey(const XRecord* rec, const std::vector<QVariant>& key, size_t count,
                                      bool partial) const {
  // Clipped to the shortest of the three, so a key for one column of a two-column index compares
  // equal to each record with that first value.
  count = std::min({count, key.size(), indexKeys_.size()});
  for (size_t i = 0; i < count; ++i) {
    const IndexKey& k = indexKeys_[i];
    const QVariant& v = rec->values[size_t(k.column)];
    int c;
    // Only the last component compared may match by its beginning: the key "Ro" against "Rossi"
    // compares "Ro" with "Ro" and gives 0. A null value or a key that is no text takes the full
    // comparison.
    if (partial && i + 1 == count && !v.isNull() && key[i].userType() == QMetaType::QString) {
      const QString kv = key[i].toString();
      c = QString::compare(v.toString().left(kv.size()), kv,
                           k.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
      c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
      c = XCompareValues(v, key[i], k.caseInsensitive);
    }
    if (c) return k.descending ? -c : c;
  }
  return 0;
}

bool TXCustomClientDataSet::RangeFromOrder() const {
  // Rows read range after range (the rows of one head, then the next one's):
  // from the second range over an unchanged store its records are kept in
  // index order, and each range is found by binary search. A store that
  // changes between ranges keeps the plain scan and sort.
  const quint64 stamp = store_->stamp;
  const auto kept = [&] { return rangeOrderStamp_ == stamp && rangeOrder_.size() == store_->records.size(); };
  // The first range over a given stamp only notes it and returns false. When a second one comes
  // with the stamp unchanged, all records are sorted once; the ranges after that reuse the order.
  if (!kept() && lastRangedStamp_ == stamp) {
    rangeOrder_.clear();
    rangeOrder_.reserve(store_->records.size());
    for (const auto& r : store_->records) rangeOrder_.push_back(r.get());
    std::stable_sort(rangeOrder_.begin(), rangeOrder_.end(),
                     [this](const XRecord* a, const XRecord* b) { return CompareRecords(a, b) < 0; });
    rangeOrderStamp_ = stamp;
  }
  lastRangedStamp_ = stamp;
  if (!kept()) return false;
  // The order is stable on the store's order, so the visible records of the
  // slice stand as a sort of the visible records would put them.
  auto first = rangeOrder_.begin(), last = rangeOrder_.end();
  if (!rangeStart_.empty())
    first = std::partition_point(
        first, last, [this](const XRecord* r) { return CompareKey(r, rangeStart_, rangeStart_.size(), false) < 0; });
  // Records equal to the end key are kept (<= 0), as in InRange. The search starts at first, so an
  // end that lies before the start gives an empty slice.
  if (!rangeEnd_.empty())
    last = std::partition_point(
        first, last, [this](const XRecord* r) { return CompareKey(r, rangeEnd_, rangeEnd_.size(), false) <= 0; });
  // The kept order holds all the store's records, so deleted, filtered and status-hidden ones
  // still have to be left out.
  for (auto it = first; it != last; ++it)
    if (RecordVisible(*it)) view_.push_back(*it);
  return true;
}

void TXCustomClientDataSet::RebuildView() const {
  ++viewGen_;
  view_.clear();
  if (!store_) return;
  // RangeFromOrder adds to view_ only when it returns true, so after a false the full scan starts
  // from an empty view.
  if (!ranged_ || indexKeys_.empty() || !RangeFromOrder()) {
    view_.reserve(store_->records.size());
    for (const auto& r : store_->records)
      if (RecordVisible(r.get())) view_.push_back(r.get());
    if (!indexKeys_.empty())
      std::stable_sort(view_.begin(), view_.end(),
                       [this](const XRecord* a, const XRecord* b) { return CompareRecords(a, b) < 0; });
  }
  viewStamp_ = store_->stamp;
  // Stay on the same record when it is still visible.
  const bool hadRecord = curId_ != 0;
  int p = curId_ ? FindInView(curId_) : -1;
  // When the record is gone, the cursor keeps its row number as far as the view allows: at
  // position 4 with three rows left it goes to 2.
  if (p < 0) p = view_.empty() ? -1 : std::clamp(pos_, 0, int(view_.size()) - 1);
  pos_ = p;
  curId_ = p >= 0 ? view_[size_t(p)]->id : 0;
  if (view_.empty()) {
    eof_ = bof_ = true;
  } else if (!hadRecord) {
    // Rows appeared (through another cursor): we stand on the first.
    bof_ = true;
    eof_ = false;
  }
}

// A linear search by id, which gives -1 when the record exists but this cursor does not show it.
int TXCustomClientDataSet::FindInView(quint64 id) const {
  for (size_t i = 0; i < view_.size(); ++i)
    if (view_[i]->id == id) return int(i);
  return -1;
}

// Keeps the id beside the position, so that RebuildView can find the record again after the rows
// have moved. The end flags are left to the callers.
void TXCustomClientDataSet::SetCurrent(int pos) const {
  pos_ = pos;
  curId_ = pos >= 0 && pos < int(view_.size()) ? view_[size_t(pos)]->id : 0;
}

XRecord* TXCustomClientDataSet::CurrentRecord() const {
  EnsureView();
  if (pos_ < 0 || pos_ >= int(view_.size())) return nullptr;
  return view_[size_t(pos_)];
}

// Puts a posted record in its place in this cursor's view and makes it current.
void TXCustomClientDataSet::PlaceRecord(XRecord* rec, bool isNew) {
  int at = -1;
  if (!isNew) {
    // Tries the current position first, as an edited record is usually there. After the erase, at
    // is both the old place and the index of the following row.
    at = pos_ >= 0 && pos_ < int(view_.size()) && view_[size_t(pos_)] == rec ? pos_ : FindInView(rec->id);
    if (at >= 0) view_.erase(view_.begin() + at);
  }
  if (!RecordVisible(rec)) {
    // It left the view: the neighbour becomes current.
    const int p = view_.empty() ? -1 : std::clamp(at >= 0 ? at : pos_, 0, int(view_.size()) - 1);
    SetCurrent(p);
    return;
  }
  int place;
  // A changed key moves the record behind those with an equal key. With keys 1, 3, 5 and the 3
  // changed to 6, the erase leaves 1, 5; the old place 1 fails against 5, and upper_bound gives
  // place 2.
  if (!indexKeys_.empty()) {
    // Unchanged keys keep the record where it was.
    if (at >= 0 && (at == 0 || CompareRecords(view_[size_t(at - 1)], rec) <= 0) &&
        (at >= int(view_.size()) || CompareRecords(rec, view_[size_t(at)]) <= 0))
      place = at;
    else
      place = int(std::upper_bound(view_.begin(), view_.end(), rec,
                                   [this](const XRecord* a, const XRecord* b) { return CompareRecords(a, b) < 0; }) -
                  view_.begin());
  } else if (at >= 0) {
    place = at;
  } else if (insertBeforeId_) {
    // Without an index a new record goes before the row the insertion started from, or to the end
    // when that row is not in the view.
    const int p = FindInView(insertBeforeId_);
    place = p >= 0 ? p : int(view_.size());
  } else {
    place = int(view_.size());
  }
  view_.insert(view_.begin() + place, rec);
  SetCurrent(place);
}

// ---------------------------------------------------------------------------
// Field values

QVariant TXCustomClientDataSet::GetFieldData(const TXField* field) const {
  // While OnValidate runs, the field shows the value proposed, although the edit buffer still
  // holds the old one.
  if (const QVariant* v = ValidatingValue(field)) return *v;
  const int no = field->FieldNo();
  const bool data = field->IsDataField();
  const int ci = data ? -1 : CalcIndexOf(const_cast<TXField*>(field));
  if (!data && field->FieldKind() == fkAggregate) return AggregateFieldValue(field);
  // A context comes before the state, so filters, calculated fields and ValueAt can read a record
  // other than the current one, even during an edit.
  if (context_) {
    if (data) return no >= 0 && no < int(context_->data->size()) ? (*context_->data)[size_t(no)] : QVariant();
    return ci >= 0 && ci < int(context_->calc->size()) ? (*context_->calc)[size_t(ci)] : QVariant();
  }
  switch (state_) {
    case dsInactive:
    case dsOpening: return {};
    case dsEdit:
    case dsInsert:
      if (data) return no >= 0 && no < int(editData_.size()) ? editData_[size_t(no)] : QVariant();
      return ci >= 0 && ci < int(editCalc_.size()) ? editCalc_[size_t(ci)] : QVariant();
    default: {
      const XRecord* rec = CurrentRecord();
      if (!rec) return {};
      if (data) return no >= 0 ? rec->values[size_t(no)] : QVariant();
      if (ci < 0) return {};
      // Calculated values are kept for one record and one state of the store. Moving to another
      // row or any change to the store computes them again, and setting browseCalcId_ to 0 forces
      // it.
      if (browseCalcId_ != rec->id || browseCalcStamp_ != store_->stamp) {
        browseCalcId_ = rec->id;
        browseCalcStamp_ = store_->stamp;
        ComputeCalcFields(&rec->values, browseCalc_);
      }
      return ci < int(browseCalc_.size()) ? browseCalc_[size_t(ci)] : QVariant();
    }
  }
}

// During an edit the stored record is looked up by id, as the new values are only in the edit
// buffer. With 10 in the originals, 12 posted and 15 being typed, the old value is 10, the current
// one 12 and the default branch gives 15. A record being inserted has neither old nor current
// value.
QVariant TXCustomClientDataSet::GetFieldVersion(const TXField* field, TDataSetState version) const {
  if (!field->IsDataField()) return GetFieldData(field);
  const int no = field->FieldNo();
  if (no < 0) return {};
  const XRecord* rec = nullptr;
  if (state_ == dsEdit)
    rec = store_ ? store_->Find(editRecordId_) : nullptr;
  else if (state_ != dsInsert)
    rec = CurrentRecord();
  switch (version) {
    case dsOldValue:
      if (!rec || rec->status == usInserted) return {};
      if (rec->original) return (*rec->original)[size_t(no)];
      return rec->values[size_t(no)];
    case dsCurValue: return rec ? rec->values[size_t(no)] : QVariant();
    default: return GetFieldData(field);
  }
}

// Writes straight to the edit buffers: no read-only check, no handlers, no modified flag and no
// event. The value is not normalised either.
void TXCustomClientDataSet::InitFieldValue(TXField* field, const QVariant& value) {
  if (state_ != dsInsert && state_ != dsEdit) xdataset::Raise(xdataset::kNotEditing);
  if (field->IsDataField()) {
    if (field->FieldNo() >= 0) editData_[size_t(field->FieldNo())] = value;
  } else if (CalcIndexOf(field) >= 0) {
    editCalc_[size_t(CalcIndexOf(field))] = value;
  }
}

// A short way for plain fields. It returns false without changing anything when a handler,
// calculated fields, a read-only field or the state call for SetFieldData. The value must already
// be in stored form, as nulls and dates are not converted here.
bool TXCustomClientDataSet::StoreFieldValue(TXField* field, const QVariant& stored) {
  if ((state_ != dsEdit && state_ != dsInsert) || !field->IsDataField() || field->ReadOnly() || field->OnValidate ||
      field->OnChange || field->FieldNo() < 0 || !calcFields_.empty())
    return false;
  editData_[size_t(field->FieldNo())] = stored;
  modified_ = true;
  DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
  return true;
}

void TXCustomClientDataSet::SetFieldData(TXField* field, const QVariant& value) {
  if (!field->IsDataField()) {
    const int ci = CalcIndexOf(field);
    // While calculated fields are being computed, assignments go to the vector being filled and
    // raise no change event.
    if (context_ && state_ == dsCalcFields) {
      if (ci >= 0) (*context_->calc)[size_t(ci)] = value;
      return;
    }
    if (state_ != dsEdit && state_ != dsInsert) xdataset::Raise(xdataset::kNotEditing);
    if (ci >= 0) editCalc_[size_t(ci)] = value;
    if (field->OnChange) field->OnChange(field);
    DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) xdataset::Raise(xdataset::kNotEditing);
  if (field->ReadOnly())
    xdataset::Raise(QStringLiteral("Il campo '%1' non può essere modificato").arg(field->DisplayName()));
  const int no = field->FieldNo();
  if (no < 0) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(field->FieldName()));
  if (field->OnValidate) {
    // Kept as a stack, since a handler may set another field that has its own. The entry comes off
    // on both ways out, and an exception leaves the edit buffer with the old value.
    validating_.push_back({field, value});
    try {
      field->OnValidate(field);
    } catch (...) {
      validating_.pop_back();
      throw;
    }
    validating_.pop_back();
  }
  // The same normal form as in XStoreValue: nulls become invalid and dates go through XWallClock.
  if (value.isNull())
    editData_[size_t(no)] = QVariant();
  else
    editData_[size_t(no)] = value.userType() == QMetaType::QDateTime ? QVariant(XWallClock(value.toDateTime())) : value;
  modified_ = true;
  // Called after the buffer is updated, so the handler reads the new value.
  if (field->OnChange) field->OnChange(field);
  // The state is tested again because the OnChange handler may have posted or cancelled the edit.
  if (autoCalcFields_ && !calcFields_.empty() && (state_ == dsEdit || state_ == dsInsert))
    ComputeCalcFields(&editData_, editCalc_);
  DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

// Fills calc with one slot per calculated field, null to begin with. Look-up fields come first, so
// that DoOnCalcFields can use their results. The context makes field reads use the given data and
// sends assignments to calc.
void TXCustomClientDataSet::ComputeCalcFields(const std::vector<QVariant>* data, std::vector<QVariant>& calc) const {
  calc.assign(calcFields_.size(), QVariant());
  if (calcFields_.empty()) return;
  RecordContext ctx{data, &calc};
  ContextScope scope(this, &ctx, dsCalcFields);
  auto* self = const_cast<TXCustomClientDataSet*>(this);
  for (TXField* f : calcFields_) {
    // A closed look-up dataset leaves the field empty.
    if (!f->Lookup() || !f->LookupDataSet() || !f->LookupDataSet()->Active()) continue;
    const QStringList keys = xdataset::SplitNames(f->KeyFields());
    QVariantList values;
    for (const QString& k : keys) {
      TXField* kf = FindField(k);
      values << (kf ? kf->Value() : QVariant());
    }
    // With no key value there is nothing to look up; a single non-null key is enough to search.
    if (std::all_of(values.begin(), values.end(), [](const QVariant& v) { return v.isNull(); })) continue;
    // One key goes as a bare value and several as a list, the two forms FindMatch accepts.
    calc[size_t(CalcIndexOf(f))] = f->LookupDataSet()->Lookup(
        f->LookupKeyFields(), values.size() == 1 ? values[0] : QVariant(values), f->LookupResultField());
  }
  self->DoOnCalcFields();
}

// During an edit the values are computed at once; otherwise only the kept ones are dropped, and
// the next read computes them.
void TXCustomClientDataSet::CalcFields() {
  if (state_ == dsEdit || state_ == dsInsert)
    ComputeCalcFields(&editData_, editCalc_);
  else
    browseCalcId_ = 0;
}

// For a field that is not stored, this computes all calculated fields of the record at each call,
// so searching on such a field is much dearer than on a stored one.
QVariant TXCustomClientDataSet::RecordFieldValue(const XRecord* rec, const TXField* field) const {
  if (field->IsDataField()) return field->FieldNo() >= 0 ? rec->values[size_t(field->FieldNo())] : QVariant();
  std::vector<QVariant> calc;
  ComputeCalcFields(&rec->values, calc);
  const int ci = CalcIndexOf(const_cast<TXField*>(field));
  return ci >= 0 ? calc[size_t(ci)] : QVariant();
}

// Reads a row of the view, counted from 0, without moving the cursor or firing scroll events; a
// row outside the view gives an invalid value. The calculated values are computed only when the
// field needs them, but the vector keeps its full size.
QVariant TXCustomClientDataSet::ValueAt(int row, const TXField* field) {
  EnsureView();
  if (row < 0 || row >= int(view_.size())) return {};
  const XRecord* rec = view_[size_t(row)];
  std::vector<QVariant> calc;
  if (!calcFields_.empty() && !field->IsDataField())
    ComputeCalcFields(&rec->values, calc);
  else
    calc.assign(calcFields_.size(), QVariant());
  RecordContext ctx{&rec->values, &calc};
  ContextScope scope(this, &ctx, state_);
  return field->Value();
}

QString TXCustomClientDataSet::DisplayTextAt(int row, const TXField* field) {
  EnsureView();
  if (row < 0 || row >= int(view_.size())) return {};
  const XRecord* rec = view_[size_t(row)];
  std::vector<QVariant> calc;
  // Calculated values only when the text may need them.
  if (!calcFields_.empty() && (!field->IsDataField() || field->OnGetText))
    ComputeCalcFields(&rec->values, calc);
  else
    calc.assign(calcFields_.size(), QVariant());
  RecordContext ctx{&rec->values, &calc};
  ContextScope scope(this, &ctx, state_);
  return field->DisplayText();
}

// ---------------------------------------------------------------------------
// Navigation

void TXCustomClientDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalFirst();
  // Brought up to date after the before-scroll step, whose handlers may have changed the store.
  EnsureView();
  SetCurrent(view_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = view_.empty();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TXCustomClientDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalLast();
  // The rows still at the provider are fetched first, or the cursor would stop at the last one
  // held so far.
  FetchAllRows();
  EnsureView();
  SetCurrent(int(view_.size()) - 1);
  eof_ = true;
  bof_ = view_.empty();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TXCustomClientDataSet::Next() { MoveBy(1); }
void TXCustomClientDataSet::Prior() { MoveBy(-1); }

// Returns the rows really moved, negative when going back. The end flag comes only from an attempt
// to pass the last row: with three rows at position 2, Next gives target 3, moves 0 and sets eof_.
// A loop that runs until the end thus still handles the last row.
int TXCustomClientDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  DoBeforeScroll();
  EnsureView();
  int moved = 0;
  // Fetching by packets: the rows past the last one held are asked for.
  while (distance > 0 && !providerEOF_ && fetchOnDemand_ && pos_ + distance >= int(view_.size()))
    if (!FetchMoreRows(packetRecords_ > 0 ? packetRecords_ : -1)) break;
  const int n = int(view_.size());
  if (n == 0) {
    eof_ = bof_ = true;
  } else if (distance > 0 && !eof_) {
    const int target = pos_ + distance;
    if (target >= n) {
      moved = n - 1 - pos_;
      SetCurrent(n - 1);
      eof_ = true;
    } else {
      moved = distance;
      SetCurrent(target);
      eof_ = false;
    }
    bof_ = false;
  } else if (distance < 0 && !bof_) {
    const int target = pos_ + distance;
    if (target < 0) {
      moved = -pos_;
      SetCurrent(0);
      bof_ = true;
    } else {
      moved = distance;
      SetCurrent(target);
      bof_ = false;
    }
    eof_ = false;
  }
  // An attempt that moves nowhere sends no scroll event, but the after-scroll step still runs.
  if (moved) DataEvent(deDataSetScroll, moved);
  DoAfterScroll();
  return moved;
}

int TXCustomClientDataSet::RecordCount() const {
  if (!Active()) return 0;
  EnsureView();
  return int(view_.size());
}

// Counted from 1 within the view; -1 stands for no row, a record being inserted included.
int TXCustomClientDataSet::RecNo() const {
  if (!Active() || state_ == dsInsert) return -1;
  EnsureView();
  return pos_ >= 0 ? pos_ + 1 : -1;
}

// Landing on a row clears both end flags, even on the first or last one; they stay set only for an
// empty view.
void TXCustomClientDataSet::MoveTo(int pos) {
  SetCurrent(pos);
  bof_ = eof_ = view_.empty();
  DataEvent(deDataSetChange);
}

void TXCustomClientDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  EnsureView();
  // The clamp below needs at least one row, as its upper bound must not be under 1. With five
  // rows, 9 goes to row 5 and 0 to row 1.
  if (view_.empty()) return;
  DoBeforeScroll();
  MoveTo(std::clamp(recNo, 1, int(view_.size())) - 1);
  DoAfterScroll();
}

bool TXCustomClientDataSet::IsEmpty() const {
  if (!Active()) return true;
  // A record being inserted counts as content even when no row has been posted yet.
  if (state_ == dsInsert) return false;
  EnsureView();
  return view_.empty();
}

// The bookmark is the record's id, so it outlives sorting and filtering; 0 means no record.
TBookmark TXCustomClientDataSet::GetBookmark() const {
  if (!Active() || state_ == dsInsert) return 0;
  const XRecord* r = CurrentRecord();
  return r ? r->id : 0;
}

void TXCustomClientDataSet::GotoBookmark(TBookmark bookmark) {
  CheckBrowseMode();
  EnsureView();
  const int p = FindInView(bookmark);
  // Raised before the scroll steps, so a bookmark that is not in the view leaves the cursor and
  // the handlers alone.
  if (p < 0) xdataset::Raise("Record non trovato");
  DoBeforeScroll();
  MoveTo(p);
  DoAfterScroll();
}

// Asks the store, not the view: a record hidden by a filter is still valid here, although
// GotoBookmark would raise for it.
bool TXCustomClientDataSet::BookmarkValid(TBookmark bookmark) const {
  if (!store_ || !bookmark) return false;
  const XRecord* r = store_->Find(bookmark);
  return r && !r->deleted;
}

// Follows the view order when both records are visible and falls back to the ids otherwise. An
// empty bookmark comes before any other.
int TXCustomClientDataSet::CompareBookmarks(TBookmark a, TBookmark b) const {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  EnsureView();
  const int pa = FindInView(a), pb = FindInView(b);
  if (pa >= 0 && pb >= 0) return pa < pb ? -1 : 1;
  return a < b ? -1 : 1;
}

// Shared by Locate and Lookup. It does not move the cursor, and pos is set only when it returns
// true, to the first match in view order.
bool TXCustomClientDataSet::FindMatch(const QString& keyFields, const QVariant& keyValues, TLocateOptions options,
                                      int& pos) const {
  CheckActive();
  const_cast<TXCustomClientDataSet*>(this)->FetchAllRows();
  EnsureView();
  const QStringList names = xdataset::SplitNames(keyFields);
  if (names.isEmpty()) xdataset::Raise("Nessun campo indicato per la ricerca");
  std::vector<const TXField*> fields;
  for (const QString& n : names) fields.push_back(FieldByName(n));
  QVariantList keys;
  // For one field, a list holding a single value is unwrapped; for several, the value must be a
  // list of the same length.
  if (names.size() == 1)
    keys << (keyValues.userType() == QMetaType::QVariantList && keyValues.toList().size() == 1 ? keyValues.toList()[0]
                                                                                               : keyValues);
  else
    keys = keyValues.toList();
  if (keys.size() != names.size()) xdataset::Raise("Numero di valori diverso dal numero dei campi di ricerca");
  // Key values converted to the field kinds, so that 5 finds "5" and '01/02/2024' a date.
  for (size_t i = 0; i < fields.size(); ++i) {
    QVariant& k = keys[int(i)];
    if (k.isNull()) continue;
    const TFieldType t = fields[i]->DataType();
    if (XIsDateTimeType(t) && k.userType() == QMetaType::QString) {
      // Text that is no date stays as it is and is compared as text.
      const QDateTime d = XTextToDateTime(k.toString());
      if (d.isValid()) k = d;
    }
  }
  const bool ci = options.testFlag(loCaseInsensitive);
  const bool partial = options.testFlag(loPartialKey);
  auto matches = [&](const XRecord* rec) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const QVariant v = RecordFieldValue(rec, fields[i]);
      const QVariant& k = keys[int(i)];
      if (k.isNull() || v.isNull()) {
        // A null key finds a null value and nothing else.
        if (k.isNull() != v.isNull()) return false;
        continue;
      }
      // A partial search accepts the beginning of the text for each text key, not just for the
      // last one as CompareKey does.
      if (partial && k.userType() == QMetaType::QString) {
        if (!v.toString().startsWith(k.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive)) return false;
      } else if (XCompareValues(v, k, ci) != 0) {
        return false;
      }
    }
    return true;
  };
  // Binary search when the index starts with the key fields, compared the same way.
  bool indexed = fields.size() <= indexKeys_.size();
  for (size_t i = 0; indexed && i < fields.size(); ++i) {
    const IndexKey& k = indexKeys_[i];
    const bool isText = XIsStringType(fields[i]->DataType()) || XIsMemoType(fields[i]->DataType());
    // The index serves only when CompareKey would agree with matches: the same columns in the same
    // order, the same case rule for text, and in a partial search no text field before the last
    // key.
    indexed = fields[i]->IsDataField() && fields[i]->FieldNo() == k.column && (!isText || k.caseInsensitive == ci) &&
              (!partial || i + 1 == fields.size() || !isText);
  }
  if (indexed) {
    std::vector<QVariant> key(keys.begin(), keys.end());
    auto it = std::lower_bound(view_.begin(), view_.end(), key, [&](const XRecord* r, const std::vector<QVariant>& k) {
      return CompareKey(r, k, k.size(), partial) < 0;
    });
    // Walks the rows whose keys compare equal and lets matches confirm each one. The first row
    // past them ends the search, with no scan of the rest.
    for (; it != view_.end() && CompareKey(*it, key, key.size(), partial) == 0; ++it)
      if (matches(*it)) {
        pos = int(it - view_.begin());
        return true;
      }
    return false;
  }
  for (size_t i = 0; i < view_.size(); ++i)
    if (matches(view_[i])) {
      pos = int(i);
      return true;
    }
  return false;
}

// After a miss the cursor stays where it was and the after-scroll step does not run.
bool TXCustomClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  int pos = -1;
  if (!FindMatch(keyFields, keyValues, options, pos)) return false;
  MoveTo(pos);
  DoAfterScroll();
  return true;
}

// Searches with the default options, so by whole values and with case respected, and leaves the
// cursor in place. One result field gives its bare value, several give a list, and a miss gives an
// invalid value.
QVariant TXCustomClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                                       const QString& resultFields) {
  int pos = -1;
  if (!FindMatch(keyFields, keyValues, {}, pos)) return {};
  const XRecord* rec = view_[size_t(pos)];
  const QStringList names = xdataset::SplitNames(resultFields);
  if (names.size() == 1) return RecordFieldValue(rec, FieldByName(names[0]));
  QVariantList out;
  for (const QString& n : names) out << RecordFieldValue(rec, FieldByName(n));
  return out;
}

void TXCustomClientDataSet::GotoCurrent(TXCustomClientDataSet* other) {
  CheckActive();
  if (!other || !other->Active()) xdataset::Raise(xdataset::kClosed);
  // Record ids mean the same in both datasets only when they hold the very same store, as after
  // CloneCursor.
  if (other->store_ != store_) xdataset::Raise("I due dataset non condividono gli stessi dati");
  CheckBrowseMode();
  const XRecord* rec = other->CurrentRecord();
  // Raises through GotoBookmark when this cursor's filter or range hides the record; if the other
  // dataset has no current record, nothing happens.
  if (rec) GotoBookmark(rec->id);
}

// Copies the stored values, so changes still in the edit buffer are not included. When it returns
// false, values is left as it was.
bool TXCustomClientDataSet::GetCurrentRecord(std::vector<QVariant>& values) const {
  if (!Active() || !store_) return false;
  const XRecord* rec = CurrentRecord();
  if (!rec) return false;
  values = rec->values;
  return true;
}
