#pragma once
// The record store behind TXCustomClientDataSet, shared by the files that
// make up the engine (XDBClient*.cpp). Not a public header.

#include "framework/data/XDBClient.h"

#include <QMap>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace xdbclient {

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

inline RecordPool& recordPool() {
  // Never destroyed: stores of static datasets close after the pool would.
  static RecordPool* pool = new RecordPool;
  return *pool;
}

// The heap keeps what a closed dataset gives back (glibc would hand the top
// of the heap and every large block back to the system at each close and
// fault the pages in again at the next open).
inline void keepFreedMemory() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  });
#endif
}

// Record ids and store stamps are unique in the process, so that a bookmark
// or a cursor never mistakes a record of a reloaded store for an old one.
inline quint64 g_nextId = 0;
inline quint64 g_nextStamp = 0;

}  // namespace xdbclient

struct XRecord {
  static void* operator new(std::size_t size) { return xdbclient::recordPool().Take(size, alignof(XRecord)); }
  static void operator delete(void* p, std::size_t size) { xdbclient::recordPool().Give(p, size); }

  quint64 id = 0;
  std::vector<QVariant> values;
  std::shared_ptr<const std::vector<QVariant>> original;  // originals of a modified or deleted record
  TUpdateStatus status = usUnmodified;
  bool deleted = false;     // deleted (still logged) or an inserted record deleted again
  quint64 firstChange = 0;  // order of the record's first change, 0 when unchanged
};
// One pool slot per record.
static_assert(sizeof(XRecord) <= 64);

struct XStore {
  struct LogEntry {
    XRecord* rec;
    bool existed;                                         // false: the step created the record
    std::vector<QVariant> values;                         // the record before the step (empty when `before` holds them)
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
  quint64 stamp = ++xdbclient::g_nextStamp;  // moves on every change, so clones know to rebuild
  void Touch() { stamp = ++xdbclient::g_nextStamp; }

  XRecord* NewRecord(std::vector<QVariant> values) {
    auto r = std::make_unique<XRecord>();
    r->id = ++xdbclient::g_nextId;
    r->values = std::move(values);
    r->values.resize(size_t(defs.Count()));
    XRecord* raw = r.get();
    byId.Add(raw);
    records.push_back(std::move(r));
    return raw;
  }
  XRecord* Find(quint64 id) const { return byId.Find(id); }
  bool Pending(const XRecord* r) const { return r->status != usUnmodified && !(r->status == usInserted && r->deleted); }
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

// Our binary stream of a store (XDBClient.Streams.cpp): structure, rows with
// status, originals and change order, index definitions.
void XWriteStoreStream(const XStore& store, const TIndexDefs& indexes, QIODevice* device);
// Raises an Italian message on a stream that is not ours or is damaged.
std::shared_ptr<XStore> XReadStoreStream(QIODevice* device, TIndexDefs& indexes);
// The undo log of a loaded store: one step per changed record, in change order.
void XRebuildLoadedLog(XStore& store);
// A value read from a packet fits its field: of the kind the store keeps
// for the type and, when `strict`, within its size and range (null always
// fits). The readers check each value so, as a field write would have.
bool XPacketValueFits(const QVariant& value, const TFieldDef& def, bool strict);
// A row read from a packet: every value fits (strictly those a save would
// write), and a modified or deleted row carries its originals. False when not.
bool XPacketRowFits(const XStore& store, const std::vector<QVariant>& values, const std::vector<QVariant>* original,
                    int status, bool deleted, int* badColumn);
// The XML packet (XDBClient.Xml.cpp): the store, its index definitions, the
// optional parameters and, when asked, the field properties by field name.
std::shared_ptr<XStore> XReadXmlPacket(QIODevice* device, TIndexDefs& indexes, QVariantMap& params,
                                       QMap<QString, QMap<QString, QString>>* props);
