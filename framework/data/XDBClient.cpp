#include "framework/data/XDBClient.h"

#include "framework/data/XDataSetBase.Messages.h"
#include "framework/data/XDataSetFilterParser.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif


// ---------------------------------------------------------------------------
// Store

namespace {

// Records come from blocks that stay with the process: a dataset reopened
// takes the records the last close gave back, with no allocation per record
// and no allocation header. Shared by every store (a record may outlive the
// store that made it only inside a closing store's own destructor).
class RecordPool {
 public:
  void* Take(std::size_t size, std::size_t align) {
    if (size > kSlot || align > alignof(std::max_align_t)) return ::operator new(size);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_) Grow();
    Slot* s = free_;
    free_ = s->next;
    --freeSlots_;
    return s;
  }
  void Give(void* p, std::size_t size) {
    if (size > kSlot) {
      ::operator delete(p);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* s = static_cast<Slot*>(p);
    s->next = free_;
    free_ = s;
    ++freeSlots_;
  }
  std::size_t FreeBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return freeSlots_ * sizeof(Slot);
  }

 private:
  static constexpr std::size_t kSlot = 64;
  static constexpr std::size_t kPerBlock = 1024;
  union Slot {
    Slot* next;
    alignas(std::max_align_t) unsigned char bytes[kSlot];
  };
  void Grow() {
    blocks_.push_back(std::make_unique<Slot[]>(kPerBlock));
    Slot* block = blocks_.back().get();
    // In address order, so that a fresh load lays its records out forwards.
    for (std::size_t i = kPerBlock; i-- > 0;) {
      block[i].next = free_;
      free_ = &block[i];
    }
    freeSlots_ += kPerBlock;
  }
  std::mutex mutex_;
  Slot* free_ = nullptr;
  std::size_t freeSlots_ = 0;
  std::vector<std::unique_ptr<Slot[]>> blocks_;
};

RecordPool& recordPool() {
  // Never destroyed: stores of static datasets close after the pool would.
  static RecordPool* pool = new RecordPool;
  return *pool;
}

// The heap keeps what a closed dataset gives back (glibc would hand the top
// of the heap and every large block back to the system at each close and
// fault the pages in again at the next open).
void keepFreedMemory() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  });
#endif
}

}  // namespace

std::size_t XRecordPoolFreeBytes() { return recordPool().FreeBytes(); }

struct XRecord {
  static void* operator new(std::size_t size) { return recordPool().Take(size, alignof(XRecord)); }
  static void operator delete(void* p, std::size_t size) { recordPool().Give(p, size); }

  quint64 id = 0;
  std::vector<QVariant> values;
  std::shared_ptr<const std::vector<QVariant>> original;  // originals of a modified or deleted record
  TUpdateStatus status = usUnmodified;
  bool deleted = false;       // deleted (still logged) or an inserted record deleted again
  quint64 firstChange = 0;    // order of the record's first change, 0 when unchanged
};
// One pool slot per record.
static_assert(sizeof(XRecord) <= 64);


namespace {
// Record ids and store stamps are unique in the process, so that a bookmark
// or a cursor never mistakes a record of a reloaded store for an old one.
quint64 g_nextId = 0;
quint64 g_nextStamp = 0;
}  // namespace

struct XStore {
  struct LogEntry {
    XRecord* rec;
    bool existed;  // false: the step created the record
    std::vector<QVariant> values;  // the record before the step (empty when `before` holds them)
    std::shared_ptr<const std::vector<QVariant>> before;  // the same, shared with the original it became
    std::shared_ptr<const std::vector<QVariant>> original;
    TUpdateStatus status;
    bool deleted;
    quint64 firstChange;
  };
  TFieldDefs defs;
  std::vector<std::unique_ptr<XRecord>> records;  // natural order
  // Records by id. A load (and the inserts that follow it) draws consecutive
  // ids, so those sit in a plain table from the first id on, one pointer per
  // record; an id out of that run (another store drew ids meanwhile) goes to
  // the map. When most of the table's records have left, the rest move to the
  // map, so that a store which keeps adding and removing records does not
  // keep a slot for every record it ever held.
  struct IdIndex {
    quint64 first = 0;
    std::vector<XRecord*> dense;  // id first + i; null once the record left
    size_t live = 0;              // non-null entries of dense
    std::unordered_map<quint64, XRecord*> others;
    void Add(XRecord* r) {
      if (dense.empty()) first = r->id;
      if (r->id == first + dense.size()) {
        dense.push_back(r);
        ++live;
      } else {
        others[r->id] = r;
      }
    }
    bool InRun(quint64 id) const { return id >= first && id - first < dense.size(); }
    XRecord* Find(quint64 id) const {
      if (InRun(id)) return dense[size_t(id - first)];
      auto it = others.find(id);
      return it == others.end() ? nullptr : it->second;
    }
    void Erase(quint64 id) {
      if (!InRun(id)) {
        others.erase(id);
        return;
      }
      XRecord*& slot = dense[size_t(id - first)];
      if (!slot) return;
      slot = nullptr;
      --live;
      if (dense.size() >= 64 && live < dense.size() / 4) {
        for (XRecord* r : dense)
          if (r) others[r->id] = r;
        dense.clear();
        dense.shrink_to_fit();
        live = 0;
      }
    }
    void Clear() {
      dense.clear();
      dense.shrink_to_fit();
      live = 0;
      others.clear();
    }
  } byId;
  std::vector<LogEntry> log;
  int pending = 0;  // records with a change to send (ChangeCount)
  quint64 changeSeq = 0;
  quint64 stamp = ++g_nextStamp;  // moves on every change, so clones know to rebuild
  void Touch() { stamp = ++g_nextStamp; }

  XRecord* NewRecord(std::vector<QVariant> values) {
    auto r = std::make_unique<XRecord>();
    r->id = ++g_nextId;
    r->values = std::move(values);
    r->values.resize(size_t(defs.Count()));
    XRecord* raw = r.get();
    byId.Add(raw);
    records.push_back(std::move(r));
    return raw;
  }
  XRecord* Find(quint64 id) const { return byId.Find(id); }
  bool Pending(const XRecord* r) const {
    return r->status != usUnmodified && !(r->status == usInserted && r->deleted);
  }
};

// Sets the record context for the duration of a scope.
struct ContextScope {
  ContextScope(const TXCustomClientDataSet* ds, TXCustomClientDataSet::RecordContext* ctx, TDataSetState state)
      : ds_(const_cast<TXCustomClientDataSet*>(ds)), saved_(ds->context_), savedState_(ds->state_) {
    ds_->context_ = ctx;
    ds_->state_ = state;
  }
  ~ContextScope() {
    ds_->context_ = saved_;
    ds_->state_ = savedState_;
  }
  TXCustomClientDataSet* ds_;
  TXCustomClientDataSet::RecordContext* saved_;
  TDataSetState savedState_;
};

// ---------------------------------------------------------------------------
// TXCustomClientDataSet: life cycle

TXCustomClientDataSet::TXCustomClientDataSet(QObject* owner) : TDataSet(owner) {}

TXCustomClientDataSet::~TXCustomClientDataSet() {
  destroying_ = true;
  nameList_.clear();
  if (Active()) {
    // Closing without the after-close step.
    state_ = dsInactive;
    InternalClose();
    DestroyDefaultFields();
  }
}

void TXCustomClientDataSet::CreateStore() {
  keepFreedMemory();
  store_ = std::make_shared<XStore>();
  store_->defs = fieldDefs_;
}

QVariant XStoreValue(const QVariant& v) {
  if (!v.isValid()) return v;
  if (v.isNull()) return QVariant();
  if (v.userType() == QMetaType::QDateTime) return XWallClock(v.toDateTime());
  return v;
}

void TXCustomClientDataSet::AppendLoadedRecord(std::vector<QVariant> values) {
  for (QVariant& v : values) {
    if (v.isValid()) v = XStoreValue(v);
  }
  AppendStoreRecord(std::move(values));
}

void TXCustomClientDataSet::AppendStoreRecord(std::vector<QVariant> values) {
  if (!store_) CreateStore();
  store_->NewRecord(std::move(values));
  store_->Touch();
}

void TXCustomClientDataSet::BeginStoreRefill(std::vector<QVariant>* reused) {
  CheckActive();
  if (reused && store_->records.size() == 1) *reused = std::move(store_->records.front()->values);
  store_->records.clear();
  store_->byId.Clear();
  store_->log.clear();
  store_->pending = 0;
  TouchStore();
}

void TXCustomClientDataSet::EndStoreRefill() {
  TouchStore();
  browseCalcId_ = 0;
  RebuildView();
  SetCurrent(view_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = view_.empty();
  DataEvent(deDataSetChange);
}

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

void TXCustomClientDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    SetState(dsOpening);
    try {
      InternalOpen();
    } catch (...) {
      state_ = dsInactive;
      store_.reset();
      DestroyDefaultFields();
      throw;
    }
    SetState(dsBrowse);
    RebuildNameList();
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoBeforeClose();
    // A pending edit is dropped, not posted.
    editData_.clear();
    editCalc_.clear();
    InternalClose();
    SetState(dsInactive);
    DestroyDefaultFields();
    DoAfterClose();
    nameList_.clear();
  }
}

void TXCustomClientDataSet::InternalOpen() {
  if (!store_) xdataset::Raise(xdataset::kNoProvider);
  fieldDefs_ = store_->defs;
  CreateAndBindFields();
  calcFields_.clear();
  for (TXField* f : fieldList_)
    if (!f->IsDataField()) {
      CalcIndexOf(f) = int(calcFields_.size());
      calcFields_.push_back(f);
    }
  ResolveIndex();
  filterExpr_.reset();
  callbackFilter_ = false;
  InstallFilters();
  RebuildView();
  SetCurrent(view_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = view_.empty();
}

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
  std::stable_sort(nameList_.begin(), nameList_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A second entry with a name already present is ignored.
  nameList_.erase(std::unique(nameList_.begin(), nameList_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                  nameList_.end());
}

namespace {

// A folded name against an ASCII name folded as it is read (no copy made).
bool AsciiFolded(const QString& name) {
  for (const QChar c : name)
    if (c.unicode() >= 0x80) return false;
  return true;
}
int CompareWithAsciiFolded(const QString& folded, const QString& ascii) {
  const qsizetype n = std::min(folded.size(), ascii.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = folded[i].unicode();
    char16_t y = ascii[i].unicode();
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return folded.size() == ascii.size() ? 0 : (folded.size() < ascii.size() ? -1 : 1);
}

}  // namespace

TXField* TXCustomClientDataSet::FindField(const QString& name) const {
  if (!destroying_ && !nameList_.empty() && AsciiFolded(name)) {
    auto it = std::lower_bound(nameList_.begin(), nameList_.end(), name,
                               [](const auto& e, const QString& k) { return CompareWithAsciiFolded(e.first, k) < 0; });
    if (it != nameList_.end() && CompareWithAsciiFolded(it->first, name) == 0 && it->second) return it->second;
  } else if (!destroying_ && !nameList_.empty()) {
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

void TXCustomClientDataSet::SetOptionalParam(const QString& name, const QVariant& value) {
  optionalParams_[name.toUpper()] = value;
}

QVariant TXCustomClientDataSet::GetOptionalParam(const QString& name) const {
  return optionalParams_.value(name.toUpper());
}

void TXCustomClientDataSet::CheckEditAllowed(const char* param) const {
  const QVariant v = optionalParams_.value(QString::fromLatin1(param));
  if (v.isValid() && v.toBool()) {
    const QString p = QString::fromLatin1(param);
    if (p == QLatin1String("DISABLE_INSERTS")) xdataset::Raise("Inserimento non consentito");
    if (p == QLatin1String("DISABLE_DELETES")) xdataset::Raise("Cancellazione non consentita");
    xdataset::Raise("Modifica non consentita");
  }
}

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
  DataEvent(deDataSetChange);
}

void TXCustomClientDataSet::CloneCursor(TXCustomClientDataSet* source, bool reset, bool keepSettings) {
  if (!source || !source->Active() || !source->store_) xdataset::Raise(xdataset::kNoProvider);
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
  store_ = source->store_;
  Open();
  cloneSource_ = source;
  if (!reset && !keepSettings && source->ranged_) {
    rangeStart_ = source->rangeStart_;
    rangeEnd_ = source->rangeEnd_;
    ranged_ = true;
    RebuildView();
  }
  if (at) {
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
  store_->Touch();
  viewStamp_ = store_->stamp;
}

void TXCustomClientDataSet::EnsureView() const {
  if (store_ && viewStamp_ != store_->stamp) RebuildView();
}

bool TXCustomClientDataSet::InRange(const XRecord* rec) const {
  if (!ranged_) return true;
  if (!rangeStart_.empty() && CompareKey(rec, rangeStart_, rangeStart_.size(), false) < 0) return false;
  if (!rangeEnd_.empty() && CompareKey(rec, rangeEnd_, rangeEnd_.size(), false) > 0) return false;
  return true;
}

bool TXCustomClientDataSet::RecordVisible(const XRecord* rec) const {
  if (rec->deleted)
    return rec->status == usDeleted && !statusFilter_.IsEmpty() && statusFilter_.Contains(usDeleted);
  if (!statusFilter_.IsEmpty() && !statusFilter_.Contains(rec->status)) return false;
  if (ranged_ && !InRange(rec)) return false;
  if (filtered_ && !RecordPassesFilter(rec)) return false;
  return true;
}

bool TXCustomClientDataSet::RecordPassesFilter(const XRecord* rec) const {
  if (filterExpr_ && !filterExpr_->Accepts(rec->values)) return false;
  if (!callbackFilter_) return true;
  bool accept = true;
  std::vector<QVariant> calc;
  RecordContext ctx{&rec->values, &calc};
  ContextScope scope(this, &ctx, dsFilter);
  auto* self = const_cast<TXCustomClientDataSet*>(this);
  try {
    if (!calcFields_.empty()) ComputeCalcFields(&rec->values, calc);
    if (onFilterRecord_) onFilterRecord_(self, accept);
    if (accept) self->DoAcceptRecord(self, accept);
  } catch (std::exception& e) {
    // The filtering goes on; the record keeps the Accept it had.
    if (XApplicationExceptionHandler()) XApplicationExceptionHandler()(e);
  }
  return accept;
}

void TXCustomClientDataSet::DoAcceptRecord(TDataSet*, bool& accept) { accept = true; }

int TXCustomClientDataSet::CompareRecords(const XRecord* a, const XRecord* b) const {
  for (const IndexKey& k : indexKeys_) {
    int c = XCompareValues(a->values[size_t(k.column)], b->values[size_t(k.column)], k.caseInsensitive);
    if (c) return k.descending ? -c : c;
  }
  return 0;
}

int TXCustomClientDataSet::CompareKey(const XRecord* rec, const std::vector<QVariant>& key, size_t count,
                                      bool partial) const {
  count = std::min({count, key.size(), indexKeys_.size()});
  for (size_t i = 0; i < count; ++i) {
    const IndexKey& k = indexKeys_[i];
    const QVariant& v = rec->values[size_t(k.column)];
    int c;
    if (partial && i + 1 == count && !v.isNull() && key[i].userType() == QMetaType::QString) {
      const QString kv = key[i].toString();
      c = QString::compare(v.toString().left(kv.size()), kv, k.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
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
    first = std::partition_point(first, last, [this](const XRecord* r) {
      return CompareKey(r, rangeStart_, rangeStart_.size(), false) < 0;
    });
  if (!rangeEnd_.empty())
    last = std::partition_point(first, last, [this](const XRecord* r) {
      return CompareKey(r, rangeEnd_, rangeEnd_.size(), false) <= 0;
    });
  for (auto it = first; it != last; ++it)
    if (RecordVisible(*it)) view_.push_back(*it);
  return true;
}

void TXCustomClientDataSet::RebuildView() const {
  view_.clear();
  if (!store_) return;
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

int TXCustomClientDataSet::FindInView(quint64 id) const {
  for (size_t i = 0; i < view_.size(); ++i)
    if (view_[i]->id == id) return int(i);
  return -1;
}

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
  if (const QVariant* v = ValidatingValue(field)) return *v;
  const int no = field->FieldNo();
  const bool data = field->IsDataField();
  const int ci = data ? -1 : CalcIndexOf(const_cast<TXField*>(field));
  if (context_) {
    if (data) return no >= 0 && no < int(context_->data->size()) ? (*context_->data)[size_t(no)] : QVariant();
    return ci >= 0 && ci < int(context_->calc->size()) ? (*context_->calc)[size_t(ci)] : QVariant();
  }
  switch (state_) {
    case dsInactive: case dsOpening:
      return {};
    case dsEdit: case dsInsert:
      if (data) return no >= 0 && no < int(editData_.size()) ? editData_[size_t(no)] : QVariant();
      return ci >= 0 && ci < int(editCalc_.size()) ? editCalc_[size_t(ci)] : QVariant();
    default: {
      const XRecord* rec = CurrentRecord();
      if (!rec) return {};
      if (data) return no >= 0 ? rec->values[size_t(no)] : QVariant();
      if (ci < 0) return {};
      if (browseCalcId_ != rec->id || browseCalcStamp_ != store_->stamp) {
        browseCalcId_ = rec->id;
        browseCalcStamp_ = store_->stamp;
        ComputeCalcFields(&rec->values, browseCalc_);
      }
      return ci < int(browseCalc_.size()) ? browseCalc_[size_t(ci)] : QVariant();
    }
  }
}

QVariant TXCustomClientDataSet::GetFieldVersion(const TXField* field, TDataSetState version) const {
  if (!field->IsDataField()) return GetFieldData(field);
  const int no = field->FieldNo();
  if (no < 0) return {};
  const XRecord* rec = nullptr;
  if (state_ == dsEdit) rec = store_ ? store_->Find(editRecordId_) : nullptr;
  else if (state_ != dsInsert) rec = CurrentRecord();
  switch (version) {
    case dsOldValue:
      if (!rec || rec->status == usInserted) return {};
      if (rec->original) return (*rec->original)[size_t(no)];
      return rec->values[size_t(no)];
    case dsCurValue:
      return rec ? rec->values[size_t(no)] : QVariant();
    default:
      return GetFieldData(field);
  }
}

void TXCustomClientDataSet::InitFieldValue(TXField* field, const QVariant& value) {
  if (state_ != dsInsert && state_ != dsEdit) xdataset::Raise(xdataset::kNotEditing);
  if (field->IsDataField()) {
    if (field->FieldNo() >= 0) editData_[size_t(field->FieldNo())] = value;
  } else if (CalcIndexOf(field) >= 0) {
    editCalc_[size_t(CalcIndexOf(field))] = value;
  }
}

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
  if (field->ReadOnly()) xdataset::Raise(QStringLiteral("Il campo '%1' non può essere modificato").arg(field->DisplayName()));
  const int no = field->FieldNo();
  if (no < 0) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(field->FieldName()));
  if (field->OnValidate) {
    validating_.push_back({field, value});
    try {
      field->OnValidate(field);
    } catch (...) {
      validating_.pop_back();
      throw;
    }
    validating_.pop_back();
  }
  if (value.isNull()) editData_[size_t(no)] = QVariant();
  else editData_[size_t(no)] = value.userType() == QMetaType::QDateTime ? QVariant(XWallClock(value.toDateTime())) : value;
  modified_ = true;
  if (field->OnChange) field->OnChange(field);
  if (autoCalcFields_ && !calcFields_.empty() && (state_ == dsEdit || state_ == dsInsert))
    ComputeCalcFields(&editData_, editCalc_);
  DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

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
    if (std::all_of(values.begin(), values.end(), [](const QVariant& v) { return v.isNull(); })) continue;
    calc[size_t(CalcIndexOf(f))] = f->LookupDataSet()->Lookup(f->LookupKeyFields(),
                                                               values.size() == 1 ? values[0] : QVariant(values),
                                                               f->LookupResultField());
  }
  self->DoOnCalcFields();
}

void TXCustomClientDataSet::CalcFields() {
  if (state_ == dsEdit || state_ == dsInsert) ComputeCalcFields(&editData_, editCalc_);
  else browseCalcId_ = 0;
}

QVariant TXCustomClientDataSet::RecordFieldValue(const XRecord* rec, const TXField* field) const {
  if (field->IsDataField()) return field->FieldNo() >= 0 ? rec->values[size_t(field->FieldNo())] : QVariant();
  std::vector<QVariant> calc;
  ComputeCalcFields(&rec->values, calc);
  const int ci = CalcIndexOf(const_cast<TXField*>(field));
  return ci >= 0 ? calc[size_t(ci)] : QVariant();
}

QVariant TXCustomClientDataSet::ValueAt(int row, const TXField* field) {
  EnsureView();
  if (row < 0 || row >= int(view_.size())) return {};
  const XRecord* rec = view_[size_t(row)];
  std::vector<QVariant> calc;
  if (!calcFields_.empty() && !field->IsDataField()) ComputeCalcFields(&rec->values, calc);
  else calc.assign(calcFields_.size(), QVariant());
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
  if (!calcFields_.empty() && (!field->IsDataField() || field->OnGetText)) ComputeCalcFields(&rec->values, calc);
  else calc.assign(calcFields_.size(), QVariant());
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
  EnsureView();
  SetCurrent(int(view_.size()) - 1);
  eof_ = true;
  bof_ = view_.empty();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TXCustomClientDataSet::Next() { MoveBy(1); }
void TXCustomClientDataSet::Prior() { MoveBy(-1); }

int TXCustomClientDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  DoBeforeScroll();
  EnsureView();
  int moved = 0;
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
  if (moved) DataEvent(deDataSetScroll, moved);
  DoAfterScroll();
  return moved;
}

int TXCustomClientDataSet::RecordCount() const {
  if (!Active()) return 0;
  EnsureView();
  return int(view_.size());
}

int TXCustomClientDataSet::RecNo() const {
  if (!Active() || state_ == dsInsert) return -1;
  EnsureView();
  return pos_ >= 0 ? pos_ + 1 : -1;
}

void TXCustomClientDataSet::MoveTo(int pos) {
  SetCurrent(pos);
  bof_ = eof_ = view_.empty();
  DataEvent(deDataSetChange);
}

void TXCustomClientDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  EnsureView();
  if (view_.empty()) return;
  DoBeforeScroll();
  MoveTo(std::clamp(recNo, 1, int(view_.size())) - 1);
  DoAfterScroll();
}

bool TXCustomClientDataSet::IsEmpty() const {
  if (!Active()) return true;
  if (state_ == dsInsert) return false;
  EnsureView();
  return view_.empty();
}

TBookmark TXCustomClientDataSet::GetBookmark() const {
  if (!Active() || state_ == dsInsert) return 0;
  const XRecord* r = CurrentRecord();
  return r ? r->id : 0;
}

void TXCustomClientDataSet::GotoBookmark(TBookmark bookmark) {
  CheckBrowseMode();
  EnsureView();
  const int p = FindInView(bookmark);
  if (p < 0) xdataset::Raise("Record non trovato");
  DoBeforeScroll();
  MoveTo(p);
  DoAfterScroll();
}

bool TXCustomClientDataSet::BookmarkValid(TBookmark bookmark) const {
  if (!store_ || !bookmark) return false;
  const XRecord* r = store_->Find(bookmark);
  return r && !r->deleted;
}

int TXCustomClientDataSet::CompareBookmarks(TBookmark a, TBookmark b) const {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  EnsureView();
  const int pa = FindInView(a), pb = FindInView(b);
  if (pa >= 0 && pb >= 0) return pa < pb ? -1 : 1;
  return a < b ? -1 : 1;
}

bool TXCustomClientDataSet::FindMatch(const QString& keyFields, const QVariant& keyValues, TLocateOptions options,
                                      int& pos) const {
  CheckActive();
  EnsureView();
  const QStringList names = xdataset::SplitNames(keyFields);
  if (names.isEmpty()) xdataset::Raise("Nessun campo indicato per la ricerca");
  std::vector<const TXField*> fields;
  for (const QString& n : names) fields.push_back(FieldByName(n));
  QVariantList keys;
  if (names.size() == 1) keys << (keyValues.userType() == QMetaType::QVariantList && keyValues.toList().size() == 1 ? keyValues.toList()[0] : keyValues);
  else keys = keyValues.toList();
  if (keys.size() != names.size()) xdataset::Raise("Numero di valori diverso dal numero dei campi di ricerca");
  // Key values converted to the field kinds, so that 5 finds "5" and '01/02/2024' a date.
  for (size_t i = 0; i < fields.size(); ++i) {
    QVariant& k = keys[int(i)];
    if (k.isNull()) continue;
    const TFieldType t = fields[i]->DataType();
    if (XIsDateTimeType(t) && k.userType() == QMetaType::QString) {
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
        if (k.isNull() != v.isNull()) return false;
        continue;
      }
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
    indexed = fields[i]->IsDataField() && fields[i]->FieldNo() == k.column && (!isText || k.caseInsensitive == ci) &&
              (!partial || i + 1 == fields.size() || !isText);
  }
  if (indexed) {
    std::vector<QVariant> key(keys.begin(), keys.end());
    auto it = std::lower_bound(view_.begin(), view_.end(), key, [&](const XRecord* r, const std::vector<QVariant>& k) {
      return CompareKey(r, k, k.size(), partial) < 0;
    });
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

bool TXCustomClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  int pos = -1;
  if (!FindMatch(keyFields, keyValues, options, pos)) return false;
  MoveTo(pos);
  DoAfterScroll();
  return true;
}

QVariant TXCustomClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  int pos = -1;
  if (!FindMatch(keyFields, keyValues, {}, pos)) return {};
  const XRecord* rec = view_[size_t(pos)];
  const QStringList names = xdataset::SplitNames(resultFields);
  if (names.size() == 1) return RecordFieldValue(rec, FieldByName(names[0]));
  QVariantList out;
  for (const QString& n : names) out << RecordFieldValue(rec, FieldByName(n));
  return out;
}

// ---------------------------------------------------------------------------
// Editing

void TXCustomClientDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  CheckEditAllowed("DISABLE_INSERTS");
  DoBeforeInsert();
  DoBeforeScroll();
  InternalInsert();
  const XRecord* cur = append ? nullptr : CurrentRecord();
  insertBeforeId_ = cur ? cur->id : 0;
  editRecordId_ = 0;
  editData_.assign(size_t(fieldDefs_.Count()), QVariant());
  editCalc_.assign(calcFields_.size(), QVariant());
  SetState(dsInsert);
  try {
    InternalInitRecord();
    modified_ = false;
    if (!calcFields_.empty()) ComputeCalcFields(&editData_, editCalc_);
    DoOnNewRecord();
  } catch (...) {
    editData_.clear();
    editCalc_.clear();
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    throw;
  }
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TXCustomClientDataSet::Append() { BeginInsertAppend(true); }
void TXCustomClientDataSet::Insert() { BeginInsertAppend(false); }

void TXCustomClientDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  CheckActive();
  if (IsEmpty()) {
    Insert();
    return;
  }
  CheckCanModify();
  CheckEditAllowed("DISABLE_EDITS");
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  XRecord* rec = CurrentRecord();
  if (!rec) xdataset::Raise(xdataset::kEmpty);
  editRecordId_ = rec->id;
  editData_ = rec->values;
  SetState(dsEdit);
  if (!calcFields_.empty()) ComputeCalcFields(&editData_, editCalc_);
  else editCalc_.clear();
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TXCustomClientDataSet::CheckRequiredFields() {
  for (TXField* f : fieldList_)
    if (f->Required() && !f->ReadOnly() && f->IsDataField() && f->IsNull()) {
      f->FocusControl();
      xdataset::Raise(QStringLiteral("Il campo '%1' deve avere un valore").arg(f->DisplayName()));
    }
}

void TXCustomClientDataSet::LogStep(XRecord* rec, bool existed) {
  XStore::LogEntry e{rec, existed, {}, {}, rec->original, rec->status, rec->deleted, rec->firstChange};
  if (existed) {
    if (rec->status == usUnmodified) {
      // The first change: the values before it are the record's original,
      // kept once for both.
      e.before = std::make_shared<const std::vector<QVariant>>(rec->values);
    } else {
      e.values = rec->values;
    }
  }
  store_->log.push_back(std::move(e));
}

std::shared_ptr<const std::vector<QVariant>> TXCustomClientDataSet::OriginalOfLastStep(XRecord* rec) const {
  const auto& log = store_->log;
  if (!log.empty() && log.back().rec == rec && log.back().before) return log.back().before;
  return std::make_shared<const std::vector<QVariant>>(rec->values);
}

void TXCustomClientDataSet::InternalPost() {
  CheckRequiredFields();
  EnsureView();
  if (state_ == dsInsert) {
    XRecord* rec = store_->NewRecord(editData_);
    if (insertBeforeId_) {
      // Natural place: before the record that was current.
      auto& recs = store_->records;
      auto it = std::find_if(recs.begin(), recs.end(), [&](const auto& p) { return p->id == insertBeforeId_; });
      if (it != recs.end()) std::rotate(it, recs.end() - 1, recs.end());
    }
    if (logChanges_) {
      rec->status = usInserted;
      rec->firstChange = ++store_->changeSeq;
      LogStep(rec, false);
      ++store_->pending;
    }
    TouchStore();
    PlaceRecord(rec, true);
  } else {
    XRecord* rec = store_->Find(editRecordId_);
    // Another cursor on the same rows may have deleted it meanwhile.
    if (!rec || rec->deleted) xdataset::Raise("Il record non esiste più: è stato eliminato");
    if (logChanges_) {
      LogStep(rec, true);
      if (rec->status == usUnmodified) {
        rec->original = OriginalOfLastStep(rec);
        rec->status = usModified;
        rec->firstChange = ++store_->changeSeq;
        ++store_->pending;
      }
    }
    rec->values = editData_;
    TouchStore();
    PlaceRecord(rec, false);
  }
}

void TXCustomClientDataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  UpdateRecord();
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  editData_.clear();
  editCalc_.clear();
  insertBeforeId_ = 0;
  editRecordId_ = 0;
  bof_ = eof_ = view_.empty();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  DoAfterPost();
}

void TXCustomClientDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforeCancel();
  InternalCancel();
  editData_.clear();
  editCalc_.clear();
  insertBeforeId_ = 0;
  editRecordId_ = 0;
  SetState(dsBrowse);
  EnsureView();
  DataEvent(deDataSetChange);
  DoAfterCancel();
}

void TXCustomClientDataSet::RemoveRecordPhysically(XRecord* rec) {
  if (store_->Pending(rec)) --store_->pending;
  auto& log = store_->log;
  log.erase(std::remove_if(log.begin(), log.end(), [&](const XStore::LogEntry& e) { return e.rec == rec; }), log.end());
  store_->byId.Erase(rec->id);
  auto& recs = store_->records;
  recs.erase(std::find_if(recs.begin(), recs.end(), [&](const auto& p) { return p.get() == rec; }));
}

void TXCustomClientDataSet::InternalDelete() {
  XRecord* rec = CurrentRecord();
  if (!rec) xdataset::Raise(xdataset::kEmpty);
  const int at = pos_;
  if (logChanges_) {
    LogStep(rec, true);
    const bool was = store_->Pending(rec);
    if (rec->status == usUnmodified) {
      rec->original = OriginalOfLastStep(rec);
      rec->firstChange = ++store_->changeSeq;
    }
    if (rec->status != usInserted) rec->status = usDeleted;
    rec->deleted = true;
    store_->pending += int(store_->Pending(rec)) - int(was);
  } else {
    view_.erase(view_.begin() + at);
    RemoveRecordPhysically(rec);
    rec = nullptr;
  }
  if (rec) view_.erase(view_.begin() + at);
  TouchStore();
  const int next = view_.empty() ? -1 : std::min(at, int(view_.size()) - 1);
  SetCurrent(next);
}

void TXCustomClientDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (IsEmpty()) xdataset::Raise(xdataset::kEmpty);
  CheckCanModify();
  CheckEditAllowed("DISABLE_DELETES");
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  editData_.clear();
  editCalc_.clear();
  SetState(dsBrowse);
  bof_ = eof_ = view_.empty();
  DataEvent(deDataSetChange);
  DoAfterDelete();
  DoAfterScroll();
}

void TXCustomClientDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  if (ChangeCount() > 0) xdataset::Raise(xdataset::kMustApply);
  DoBeforeRefresh();
  InternalRefresh();
  EnsureView();
  DataEvent(deDataSetChange);
  DoAfterRefresh();
}

void TXCustomClientDataSet::InternalRefresh() {}

void TXCustomClientDataSet::RefreshRecord() {
  CheckActive();
  InternalRefreshRecord();
  EnsureView();
  DataEvent(deRecordChange);
}

void TXCustomClientDataSet::InternalRefreshRecord() { xdataset::Raise(xdataset::kNoProvider); }

// ---------------------------------------------------------------------------
// Change log

int TXCustomClientDataSet::ChangeCount() const { return store_ ? store_->pending : 0; }

TUpdateStatus TXCustomClientDataSet::UpdateStatus() const {
  if (state_ == dsInsert) return usInserted;
  const XRecord* r = state_ == dsEdit ? store_->Find(editRecordId_) : CurrentRecord();
  return r ? r->status : usUnmodified;
}

void TXCustomClientDataSet::SetStatusFilter(TUpdateStatusSet filter) {
  if (filter == statusFilter_) return;
  if (Active()) CheckBrowseMode();
  statusFilter_ = filter;
  if (Active()) {
    RebuildView();
    MoveTo(view_.empty() ? -1 : 0);
  }
}

void TXCustomClientDataSet::CompactStore() {
  auto& recs = store_->records;
  recs.erase(std::remove_if(recs.begin(), recs.end(),
                            [&](const std::unique_ptr<XRecord>& r) {
                              if (!r) return true;
                              return false;
                            }),
             recs.end());
}

void TXCustomClientDataSet::ResyncAfterChange(bool viewStands) {
  TouchStore();
  if (!viewStands) RebuildView();
  if (pos_ >= 0) {
    bof_ = eof_ = false;
  } else {
    bof_ = eof_ = true;
  }
  DataEvent(deDataSetChange);
}

void TXCustomClientDataSet::CancelUpdates() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  auto& recs = store_->records;
  for (auto& r : recs) {
    if (r->status == usInserted) {
      store_->byId.Erase(r->id);
      r.reset();
      continue;
    }
    if (r->original) r->values = *r->original;
    r->original.reset();
    r->status = usUnmodified;
    r->deleted = false;
    r->firstChange = 0;
  }
  CompactStore();
  store_->log.clear();
  store_->pending = 0;
  ResyncAfterChange();
}

bool TXCustomClientDataSet::RevertRecord() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  XRecord* rec = CurrentRecord();
  if (!rec || rec->status == usUnmodified) return false;
  if (rec->status == usInserted) {
    RemoveRecordPhysically(rec);
  } else {
    auto& log = store_->log;
    log.erase(std::remove_if(log.begin(), log.end(), [&](const XStore::LogEntry& e) { return e.rec == rec; }), log.end());
    if (store_->Pending(rec)) --store_->pending;
    if (rec->original) rec->values = *rec->original;
    rec->original.reset();
    rec->status = usUnmodified;
    rec->deleted = false;
    rec->firstChange = 0;
  }
  ResyncAfterChange();
  return true;
}

bool TXCustomClientDataSet::UndoLastChange(bool followChange) {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  auto& log = store_->log;
  if (log.empty()) return false;
  XStore::LogEntry e = std::move(log.back());
  log.pop_back();
  XRecord* rec = e.rec;
  quint64 id = rec->id;
  if (!e.existed) {
    RemoveRecordPhysically(rec);
    id = 0;
  } else {
    const bool was = store_->Pending(rec);
    rec->values = e.before ? *e.before : std::move(e.values);
    rec->original = e.original;
    rec->status = e.status;
    rec->deleted = e.deleted;
    rec->firstChange = e.firstChange;
    store_->pending += int(store_->Pending(rec)) - int(was);
  }
  TouchStore();
  RebuildView();
  if (followChange && id) {
    const int p = FindInView(id);
    if (p >= 0) SetCurrent(p);
  }
  bof_ = eof_ = view_.empty();
  DataEvent(deDataSetChange);
  return true;
}

int TXCustomClientDataSet::SavePoint() const { return store_ ? int(store_->log.size()) : 0; }

void TXCustomClientDataSet::SetSavePoint(int savePoint) {
  CheckActive();
  if (savePoint < 0 || savePoint > SavePoint()) xdataset::Raise("Punto di salvataggio non valido");
  while (SavePoint() > savePoint) UndoLastChange(false);
}

void TXCustomClientDataSet::MergeChangeLog() {
  CheckActive();
  // Every change of a record is logged, so the records the log names are
  // the only ones to settle; a deleted one leaves the store, which takes a
  // pass over all of them.
  auto settle = [](XRecord* r) {
    r->original.reset();
    r->status = usUnmodified;
    r->firstChange = 0;
  };
  auto& log = store_->log;
  const bool removed =
      std::any_of(log.begin(), log.end(), [](const XStore::LogEntry& e) { return e.rec->deleted; });
  if (removed) {
    for (auto& r : store_->records) {
      if (r->deleted) {
        store_->byId.Erase(r->id);
        r.reset();
      } else {
        settle(r.get());
      }
    }
    CompactStore();
  } else {
    for (const XStore::LogEntry& e : log) settle(e.rec);
  }
  log.clear();
  store_->pending = 0;
  // No record left and no filter on the update status: this cursor shows
  // the same records in the same order, so a view that was up to date
  // stands. (Rebuilt at every post, it made a table that gathers the rows
  // of a document quadratic in them.)
  ResyncAfterChange(!removed && statusFilter_.IsEmpty() && viewStamp_ == store_->stamp);
}

const std::vector<QVariant>& TXDeltaValues::Empty() {
  static const std::vector<QVariant> empty;
  return empty;
}

bool TXDeltaRecord::Changed(int column) const {
  if (UpdateStatus == usInserted) return true;
  if (UpdateStatus == usDeleted) return false;
  const QVariant& a = OldValues[size_t(column)];
  const QVariant& b = NewValues[size_t(column)];
  // The kinds the store holds, compared for equality straight away (the
  // same answers as the general comparison below).
  const int ta = a.userType();
  if (ta == b.userType()) {
    switch (ta) {
      case QMetaType::QString: {
        const QString& x = *static_cast<const QString*>(a.constData());
        const QString& y = *static_cast<const QString*>(b.constData());
        if (x.isNull() || y.isNull()) return x.isNull() != y.isNull();
        return x.size() != y.size() || (x.constData() != y.constData() && x != y);
      }
      case QMetaType::Int:
        return *static_cast<const int*>(a.constData()) != *static_cast<const int*>(b.constData());
      case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(a.constData()) != *static_cast<const qlonglong*>(b.constData());
      case QMetaType::QDateTime: {
        const QDateTime& x = *static_cast<const QDateTime*>(a.constData());
        const QDateTime& y = *static_cast<const QDateTime*>(b.constData());
        if (x.isNull() || y.isNull()) return x.isNull() != y.isNull();
        if (x.isValid() && y.isValid() && x.timeSpec() == Qt::UTC && y.timeSpec() == Qt::UTC) return x != y;
        break;
      }
      default:
        if (XIsFloatVariant(a)) {
          if (a.constData() == b.constData()) return false;
          const long double x = XVariantToFloat(a), y = XVariantToFloat(b);
          return x < y || x > y;
        }
        break;
    }
  }
  if (a.isNull() || b.isNull()) return a.isNull() != b.isNull();
  return XCompareValues(a, b) != 0 || a.userType() != b.userType();
}

std::vector<TXDeltaRecord> TXCustomClientDataSet::GetDelta() const {
  std::vector<const XRecord*> changed;
  if (!store_) return {};
  for (const auto& r : store_->records)
    if (store_->Pending(r.get())) changed.push_back(r.get());
  std::sort(changed.begin(), changed.end(), [](const XRecord* a, const XRecord* b) { return a->firstChange < b->firstChange; });
  std::vector<TXDeltaRecord> out;
  out.reserve(changed.size());
  for (const XRecord* r : changed) {
    TXDeltaRecord d;
    d.RecordId = r->id;
    d.UpdateStatus = r->deleted ? usDeleted : r->status;
    if (d.UpdateStatus != usInserted) d.OldValues = r->original ? TXDeltaValues(r->original) : TXDeltaValues::CopyOf(r->values);
    if (d.UpdateStatus != usDeleted) d.NewValues = TXDeltaValues::CopyOf(r->values);
    out.push_back(std::move(d));
  }
  return out;
}

QStringList TXCustomClientDataSet::DeltaFieldNames() const {
  QStringList out;
  const TFieldDefs& defs = store_ ? store_->defs : fieldDefs_;
  for (const TFieldDef& d : defs) out << d.Name;
  return out;
}

void TXCustomClientDataSet::CommitDeltaRecord(TBookmark recordId) { CommitDeltaRecords({recordId}); }

void TXCustomClientDataSet::CommitDeltaRecords(const std::vector<TBookmark>& recordIds) {
  CheckActive();
  std::unordered_set<const XRecord*> committed;
  std::unordered_set<const XRecord*> removed;  // deleted rows: they leave the store
  for (TBookmark id : recordIds) {
    XRecord* rec = store_->Find(id);
    if (!rec || !committed.insert(rec).second) continue;
    if (store_->Pending(rec)) --store_->pending;
    if (rec->deleted) {
      removed.insert(rec);
      store_->byId.Erase(rec->id);
    } else {
      rec->original.reset();
      rec->status = usUnmodified;
      rec->firstChange = 0;
    }
  }
  if (committed.empty()) return;
  auto& log = store_->log;
  log.erase(std::remove_if(log.begin(), log.end(),
                           [&](const XStore::LogEntry& e) { return committed.count(e.rec) != 0; }),
            log.end());
  if (!removed.empty()) {
    auto& recs = store_->records;
    recs.erase(std::remove_if(recs.begin(), recs.end(), [&](const auto& p) { return removed.count(p.get()) != 0; }),
               recs.end());
  }
  store_->Touch();  // this view rebuilds when next read
}

void TXCustomClientDataSet::SetRecordValues(TBookmark recordId, const std::vector<QVariant>& values) {
  CheckActive();
  XRecord* rec = store_->Find(recordId);
  if (!rec) xdataset::Raise("Record non trovato");
  for (size_t i = 0; i < values.size() && i < rec->values.size(); ++i) rec->values[i] = values[i];
  for (QVariant& v : rec->values) {
    if (v.isValid()) v = XStoreValue(v);
  }
  store_->Touch();
}

int TXCustomClientDataSet::ApplyUpdates(int maxErrors) {
  CheckActive();
  CheckBrowseMode();
  if (ChangeCount() == 0) return 0;
  QVariant ownerData;
  if (BeforeApplyUpdates) BeforeApplyUpdates(this, ownerData);
  const int errors = DoApplyUpdates(GetDelta(), maxErrors);
  EnsureView();
  DataEvent(deDataSetChange);
  if (AfterApplyUpdates) AfterApplyUpdates(this, ownerData);
  return errors;
}

int TXCustomClientDataSet::DoApplyUpdates(const std::vector<TXDeltaRecord>&, int) { xdataset::Raise(xdataset::kNoProvider); }

int TXCustomClientDataSet::GetCommandStates(const QString& command) const {
  if (command.compare(QLatin1String("ApplyUpdates"), Qt::CaseInsensitive) == 0 ||
      command.compare(QLatin1String("CancelUpdates"), Qt::CaseInsensitive) == 0)
    return ChangeCount() > 0 ? 3 : 1;
  return 0;
}

void TXCustomClientDataSet::ExecuteCommand(const QString& command, const QVariantList& args) {
  if (command.compare(QLatin1String("ApplyUpdates"), Qt::CaseInsensitive) == 0)
    ApplyUpdates(args.isEmpty() ? -1 : args[0].toInt());
  else if (command.compare(QLatin1String("CancelUpdates"), Qt::CaseInsensitive) == 0)
    CancelUpdates();
}

// ---------------------------------------------------------------------------
// Indexes

void TXCustomClientDataSet::ResolveIndex() {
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
    return std::any_of(list.begin(), list.end(), [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
  };
  for (const QString& n : fields) {
    TXField* f = TDataSet::FindField(n);
    if (!f) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(n));
    if (!f->IsDataField()) xdataset::Raise(QStringLiteral("Impossibile ordinare sul campo calcolato '%1'").arg(n));
    IndexKey k;
    k.column = f->FieldNo();
    k.descending = options.testFlag(ixDescending) || inList(desc, n);
    k.caseInsensitive = options.testFlag(ixCaseInsensitive) || inList(caseIns, n);
    indexKeys_.push_back(k);
    indexFields_.push_back(f);
  }
}

void TXCustomClientDataSet::SetIndexFieldNames(const QString& names) {
  if (names == indexFieldNames_) return;
  if (Active()) CheckBrowseMode();
  indexFieldNames_ = names;
  if (!names.isEmpty()) indexName_.clear();
  if (Active()) {
    ResolveIndex();
    RebuildView();
    DataEvent(deDataSetChange);
  }
}

void TXCustomClientDataSet::SetIndexName(const QString& name) {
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

QString TXCustomClientDataSet::GetIndexFieldNames() const {
  QStringList out;
  for (TXField* f : indexFields_) out << f->FieldName();
  return out.join(QLatin1Char(';'));
}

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
  rangeStart_.assign(startValues.begin(), startValues.end());
  rangeEnd_.assign(endValues.begin(), endValues.end());
  ranged_ = true;
  RebuildView();
  MoveTo(view_.empty() ? -1 : 0);
}

void TXCustomClientDataSet::CancelRange() {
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
  filterExpr_.reset();
  callbackFilter_ = false;
  if (!filtered_) return;
  if (!filterText_.trimmed().isEmpty()) {
    const TFieldDefs& defs = fieldDefs_;
    filterExpr_ = XFilterExpression::Parse(
        filterText_, filterOptions_.testFlag(foCaseInsensitive), !filterOptions_.testFlag(foNoPartialCompare),
        [this, &defs](const QString& name) {
          XFilterExpression::Column c;
          const TXField* f = TDataSet::FindField(name);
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
    InstallFilters();
    RebuildView();
    First();
  }
}

void TXCustomClientDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  const bool had = bool(onFilterRecord_);
  const bool has = bool(handler);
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

// ---------------------------------------------------------------------------
// Streams (a format of our own)

namespace {

const char kMagic[] = "TXCDS";
const quint32 kVersion = 1;

enum ValueTag : quint8 { vtNull, vtInt, vtLongLong, vtBool, vtLongDouble, vtString, vtDateTime, vtBytes, vtDouble, vtOther };

void WriteValue(QDataStream& s, const QVariant& v) {
  if (v.isNull()) {
    s << quint8(vtNull);
    return;
  }
  switch (v.userType()) {
    case QMetaType::Int: s << quint8(vtInt) << qint32(v.toInt()); return;
    case QMetaType::LongLong: s << quint8(vtLongLong) << qint64(v.toLongLong()); return;
    case QMetaType::Bool: s << quint8(vtBool) << v.toBool(); return;
    case QMetaType::QString: s << quint8(vtString) << v.toString(); return;
    case QMetaType::QDateTime: {
      const QDateTime d = v.toDateTime();
      s << quint8(vtDateTime) << qint64(d.date().toJulianDay()) << qint32(d.time().msecsSinceStartOfDay());
      return;
    }
    case QMetaType::QByteArray: s << quint8(vtBytes) << v.toByteArray(); return;
    case QMetaType::Double: s << quint8(vtDouble) << v.toDouble(); return;
    default: break;
  }
  if (XIsFloatVariant(v)) {
    // Hexadecimal text keeps every bit of the 80-bit value.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v.value<long double>(), std::chars_format::hex);
    s << quint8(vtLongDouble) << QByteArray(buf, int(r.ptr - buf));
    return;
  }
  s << quint8(vtOther) << v;
}

QVariant ReadValue(QDataStream& s) {
  quint8 tag = 0;
  s >> tag;
  switch (tag) {
    case vtNull: return {};
    case vtInt: { qint32 i; s >> i; return int(i); }
    case vtLongLong: { qint64 i; s >> i; return qlonglong(i); }
    case vtBool: { bool b; s >> b; return b; }
    case vtString: { QString t; s >> t; return t; }
    case vtDateTime: {
      qint64 jd; qint32 ms;
      s >> jd >> ms;
      return XDateTime(QDate::fromJulianDay(jd), QTime::fromMSecsSinceStartOfDay(ms));
    }
    case vtBytes: { QByteArray b; s >> b; return b; }
    case vtDouble: { double d; s >> d; return d; }
    case vtLongDouble: {
      QByteArray b;
      s >> b;
      long double v = 0;
      const char* p = b.constData();
      bool neg = false;
      if (b.startsWith('-')) { neg = true; ++p; }
      std::from_chars(p, b.constData() + b.size(), v, std::chars_format::hex);
      return XVariantFromFloat(neg ? -v : v);
    }
    case vtOther: { QVariant v; s >> v; return v; }
    default:
      s.setStatus(QDataStream::ReadCorruptData);
      return {};
  }
}

void WriteValues(QDataStream& s, const std::vector<QVariant>& values) {
  s << quint32(values.size());
  for (const QVariant& v : values) WriteValue(s, v);
}

std::vector<QVariant> ReadValues(QDataStream& s) {
  quint32 n = 0;
  s >> n;
  std::vector<QVariant> out;
  if (n > 100000) {
    s.setStatus(QDataStream::ReadCorruptData);
    return out;
  }
  out.reserve(n);
  for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) out.push_back(ReadValue(s));
  return out;
}

}  // namespace

void TXCustomClientDataSet::SaveToStream(QIODevice* device) const {
  if (!Active() || !store_) xdataset::Raise(xdataset::kClosed);
  if (!device) xdataset::Raise("Flusso non valido");
  QDataStream s(device);
  s.setVersion(QDataStream::Qt_6_0);
  s.writeRawData(kMagic, 5);
  s << kVersion;
  const TFieldDefs& defs = store_->defs;
  s << quint32(defs.Count());
  for (const TFieldDef& d : defs) s << d.Name << qint32(d.DataType) << qint32(d.Size) << d.Required << qint32(d.Precision);
  s << quint32(indexDefs_.Count());
  for (const TIndexDef& d : indexDefs_) s << d.Name << d.Fields << qint32(d.Options.toInt()) << d.DescFields << d.CaseInsFields;
  s << quint64(store_->changeSeq);
  s << quint32(store_->records.size());
  for (const auto& r : store_->records) {
    s << quint8(r->status) << r->deleted << quint64(r->firstChange);
    WriteValues(s, r->values);
    s << bool(r->original);
    if (r->original) WriteValues(s, *r->original);
  }
  if (s.status() != QDataStream::Ok) xdataset::Raise("Errore in scrittura del flusso dati");
}

void TXCustomClientDataSet::LoadFromStream(QIODevice* device) {
  if (!device) xdataset::Raise("Flusso non valido");
  QDataStream s(device);
  s.setVersion(QDataStream::Qt_6_0);
  char magic[5] = {};
  quint32 version = 0;
  if (s.readRawData(magic, 5) != 5 || std::memcmp(magic, kMagic, 5) != 0) xdataset::Raise("Formato del flusso dati non riconosciuto");
  s >> version;
  if (version != kVersion) xdataset::Raise(QStringLiteral("Versione del flusso dati non supportata (%1)").arg(version));
  keepFreedMemory();
  auto store = std::make_shared<XStore>();
  quint32 nDefs = 0;
  s >> nDefs;
  for (quint32 i = 0; i < nDefs && s.status() == QDataStream::Ok; ++i) {
    QString name;
    qint32 type, size, precision;
    bool required;
    s >> name >> type >> size >> required >> precision;
    if (type < 0 || type > ftGuid) xdataset::Raise("Flusso dati danneggiato");
    store->defs.Add(name, TFieldType(type), size, required).Precision = precision;
  }
  TIndexDefs indexes;
  quint32 nIdx = 0;
  s >> nIdx;
  for (quint32 i = 0; i < nIdx && s.status() == QDataStream::Ok; ++i) {
    TIndexDef d;
    qint32 opt;
    s >> d.Name >> d.Fields >> opt >> d.DescFields >> d.CaseInsFields;
    d.Options = TIndexOptions::fromInt(opt);
    indexes.Add(d);
  }
  quint64 seq = 0;
  quint32 nRec = 0;
  s >> seq >> nRec;
  store->changeSeq = seq;
  std::vector<XRecord*> changed;
  for (quint32 i = 0; i < nRec && s.status() == QDataStream::Ok; ++i) {
    quint8 status;
    bool deleted, hasOriginal;
    quint64 first;
    s >> status >> deleted >> first;
    std::vector<QVariant> values = ReadValues(s);
    s >> hasOriginal;
    std::vector<QVariant> original;
    if (hasOriginal) original = ReadValues(s);
    if (status > usDeleted || values.size() != size_t(store->defs.Count())) xdataset::Raise("Flusso dati danneggiato");
    XRecord* r = store->NewRecord(std::move(values));
    r->status = TUpdateStatus(status);
    r->deleted = deleted;
    r->firstChange = first;
    if (hasOriginal) {
      original.resize(size_t(store->defs.Count()));
      r->original = std::make_shared<const std::vector<QVariant>>(std::move(original));
    }
    if (r->status != usUnmodified) changed.push_back(r);
    store->pending += store->Pending(r);
  }
  if (s.status() != QDataStream::Ok) xdataset::Raise("Flusso dati danneggiato");
  // The undo log comes back as one step per changed record, in change order.
  std::sort(changed.begin(), changed.end(), [](const XRecord* a, const XRecord* b) { return a->firstChange < b->firstChange; });
  for (XRecord* r : changed) {
    XStore::LogEntry e{r, r->status != usInserted, {}, {}, nullptr, usUnmodified, false, 0};
    if (e.existed) e.values = r->original ? *r->original : r->values;
    store->log.push_back(std::move(e));
  }
  Close();
  for (const TIndexDef& d : indexes)
    if (!indexDefs_.Find(d.Name)) indexDefs_.Add(d);
  fieldDefs_ = store->defs;
  store_ = store;
  Open();
}

void TXCustomClientDataSet::SaveToFile(const QString& fileName) const {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly)) xdataset::Raise(QStringLiteral("Impossibile scrivere il file \"%1\"").arg(fileName));
  SaveToStream(&f);
}

void TXCustomClientDataSet::LoadFromFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) xdataset::Raise(QStringLiteral("Impossibile aprire il file \"%1\"").arg(fileName));
  LoadFromStream(&f);
}
