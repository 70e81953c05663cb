// The engine's editing (insert, edit, post, cancel, delete, refresh) and
// change log (undo, save points, merge, delta, apply).
#include "framework/data/XDBClient.Store.h"

#include "framework/data/XDataSetBase.Messages.h"

#include <algorithm>
#include <unordered_set>

// ---------------------------------------------------------------------------
// Editing

void TXCustomClientDataSet::BeginInsertAppend(bool append) {
  // The checks and the Before events come ahead of any change to the buffers, so one that raises
  // leaves no half-begun insert.
  CheckBrowseMode();
  CheckCanModify();
  CheckEditAllowed("DISABLE_INSERTS");
  DoBeforeInsert();
  DoBeforeScroll();
  InternalInsert();
  const XRecord* cur = append ? nullptr : CurrentRecord();
  // Only Insert on an existing row keeps an id here; 0 makes InternalPost leave the new record at
  // the end. An id is kept rather than a position, which may shift before the post.
  insertBeforeId_ = cur ? cur->id : 0;
  editRecordId_ = 0;
  // The new row lives in the edit buffers, one null per field, and enters the store only in
  // InternalPost.
  editData_.assign(size_t(fieldDefs_.Count()), QVariant());
  editCalc_.assign(calcFields_.size(), QVariant());
  SetState(dsInsert);
  try {
    InternalInitRecord();
    if (masterLink_) InitLinkFields();
    // Cleared once the defaults and the link fields are in, so filling those does not leave the
    // record marked as modified; what DoOnNewRecord does comes after and is not cleared.
    modified_ = false;
    if (!calcFields_.empty()) ComputeCalcFields(&editData_, editCalc_);
    DoOnNewRecord();
  } catch (...) {
    // A failure while the record is being prepared drops the buffers and returns to browsing, then
    // tells the listeners before the error goes on.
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
  // With no row to edit, editing turns into inserting, with the insert's events and checks in
  // place of the edit's.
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
  // The id is kept, not the pointer, so InternalPost looks the record up again and notices if it
  // was deleted meanwhile. The values are copied: the store's row stays as it was until the post,
  // and Cancel has only to drop the buffer.
  editRecordId_ = rec->id;
  editData_ = rec->values;
  SetState(dsEdit);
  if (!calcFields_.empty())
    ComputeCalcFields(&editData_, editCalc_);
  else
    editCalc_.clear();
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TXCustomClientDataSet::CheckRequiredFields() {
  if (ConstraintsDisabled()) return;
  // Stops at the first missing value, moving the focus to that field before raising. Read-only
  // fields and fields that hold no stored data are not checked.
  for (TXField* f : fieldList_)
    if (f->Required() && !f->ReadOnly() && f->IsDataField() && f->IsNull()) {
      f->FocusControl();
      xdataset::Raise(QStringLiteral("Il campo '%1' deve avere un valore").arg(f->DisplayName()));
    }
}

void TXCustomClientDataSet::LogStep(XRecord* rec, bool existed) {
  // Takes the record's state for undo, so on an edit or a delete it must be called before the
  // record is touched. An entry for an insert carries no values, since undoing it removes the
  // record.
  XStore::LogEntry e{rec, existed, {}, {}, rec->original, rec->status, rec->deleted, rec->firstChange};
  if (existed) {
    if (rec->status == usUnmodified) {
      // The first change: the values before it are the record's original,
      // kept once for both.
      e.before = std::make_shared<const std::vector<QVariant>>(rec->values);
    } else {
      // The record already has its original, so this step keeps its own copy of the values to go
      // back to.
      e.values = rec->values;
    }
  }
  store_->log.push_back(std::move(e));
}

std::shared_ptr<const std::vector<QVariant>> TXCustomClientDataSet::OriginalOfLastStep(XRecord* rec) const {
  const auto& log = store_->log;
  // Shares the copy LogStep has just made instead of making another. This works only straight
  // after LogStep for the same record; otherwise the current values are copied.
  if (!log.empty() && log.back().rec == rec && log.back().before) return log.back().before;
  return std::make_shared<const std::vector<QVariant>>(rec->values);
}

void TXCustomClientDataSet::InternalPost() {
  // Runs before the store is touched, so a missing value leaves the buffer and the state ready for
  // correction.
  CheckRequiredFields();
  EnsureView();
  if (state_ == dsInsert) {
    // The buffer's values become the record's (the post clears the buffer
    // next); a step that fails gives the buffer its values back.
    XRecord* rec = store_->NewRecord(std::move(editData_));
    try {
      if (insertBeforeId_) {
        // Natural place: before the record that was current.
        auto& recs = store_->records;
        auto it = std::find_if(recs.begin(), recs.end(), [&](const auto& p) { return p->id == insertBeforeId_; });
        // Moves the last element, the new record, in front of the one found: A, B, C, N inserted
        // before B becomes A, N, B, C. If that record has gone, the new one stays at the end.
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
    } catch (...) {
      editData_ = rec->values;
      throw;
    }
  } else {
    XRecord* rec = store_->Find(editRecordId_);
    // Another cursor on the same rows may have deleted it meanwhile.
    if (!rec || rec->deleted) xdataset::Raise("Il record non esiste più: è stato eliminato");
    if (logChanges_) {
      // The step is logged before the status changes, because the entry must hold the status and
      // values to go back to.
      LogStep(rec, true);
      // Only the first change sets the original, the order number and the pending count. A later
      // edit just adds a log step, and an inserted record stays usInserted, so it is still sent as
      // one insert with its latest values.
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
  // If the post raises, the lines below do not run: state and buffers stay, and the user can
  // correct the row or cancel.
  CheckOperation([this] { InternalPost(); }, OnPostError);
  editData_.clear();
  editCalc_.clear();
  insertBeforeId_ = 0;
  editRecordId_ = 0;
  // Both flags are set only when the view is empty after the post, as when the posted row is not
  // among those shown and no other is.
  bof_ = eof_ = view_.empty();
  SetState(dsBrowse);
  if (dataSetField_) NestedWriteBack();
  DataEvent(deDataSetChange);
  DoAfterPost();
}

void TXCustomClientDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforeCancel();
  // The store was not changed by the edit, so cancelling only discards the buffers and returns to
  // browsing.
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

// Frees the record and everything in the store that refers to it. The record must be in the store,
// and the caller must take it out of view_ or rebuild the view, since view_ holds plain pointers.
void TXCustomClientDataSet::RemoveRecordPhysically(XRecord* rec) {
  // Asked while the record still exists. The log entries and the id go next, and the record itself
  // last, because erasing its unique_ptr destroys it.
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
    // The pending count moves by the difference between before and after, so a modified row that
    // was already counted is not counted twice when it is deleted.
    const bool was = store_->Pending(rec);
    if (rec->status == usUnmodified) {
      rec->original = OriginalOfLastStep(rec);
      rec->firstChange = ++store_->changeSeq;
    }
    // An inserted record keeps its status and is only flagged as deleted, which tells it apart
    // from a deleted row that was there before the changes.
    if (rec->status != usInserted) rec->status = usDeleted;
    // With the log on the record stays in the store, out of view, so that undo can bring it back
    // and the delta can report it.
    rec->deleted = true;
    store_->pending += int(store_->Pending(rec)) - int(was);
  } else {
    // The view lets go of the pointer before the record is freed. Setting rec to null then keeps
    // the common line below from erasing a second view row.
    view_.erase(view_.begin() + at);
    RemoveRecordPhysically(rec);
    rec = nullptr;
  }
  if (rec) view_.erase(view_.begin() + at);
  TouchStore();
  // The row that followed moves into the same position; after the last row, the new last is taken.
  // Of 5 rows, deleting position 2 stays at 2, and deleting position 4 goes to min(4, 3) = 3.
  const int next = view_.empty() ? -1 : std::min(at, int(view_.size()) - 1);
  SetCurrent(next);
}

void TXCustomClientDataSet::Delete() {
  CheckActive();
  // A row not yet posted is not in the store, so deleting it is a plain cancel, without the delete
  // events.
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
  if (dataSetField_) NestedWriteBack();
  DataEvent(deDataSetChange);
  DoAfterDelete();
  DoAfterScroll();
}

void TXCustomClientDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  // Refused while changes are waiting, so reading the rows again cannot overwrite them.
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

// RefreshRecord works only in a class that overrides this step; here it raises.
void TXCustomClientDataSet::InternalRefreshRecord() { xdataset::Raise(xdataset::kNoProvider); }

// ---------------------------------------------------------------------------
// Change log

int TXCustomClientDataSet::ChangeCount() const { return store_ ? store_->pending : 0; }

TUpdateStatus TXCustomClientDataSet::UpdateStatus() const {
  // A new row has no record yet, so its status is given directly. During an edit the record is
  // found by id, not by the cursor's position.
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
  // Closes the null slots left by callers that freed records in place, in one pass and keeping the
  // order; until then the other walks over the records must not run.
  recs.erase(std::remove_if(recs.begin(), recs.end(),
                            [&](const std::unique_ptr<XRecord>& r) {
                              if (!r) return true;
                              return false;
                            }),
             recs.end());
}

void TXCustomClientDataSet::ResyncAfterChange(bool viewStands) {
  TouchStore();
  // viewStands is the caller's word that view_ still shows the same records. It must be false
  // after any record was freed, since the view would keep pointers to it.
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
      // The id is read before the record is freed. The slot stays null, so the loop is not
      // disturbed, until CompactStore removes it.
      store_->byId.Erase(r->id);
      r.reset();
      continue;
    }
    // The original holds the values from before the first change, so one copy undoes any number of
    // edits. A row that was deleted also comes back, through the flag below.
    if (r->original) r->values = *r->original;
    r->original.reset();
    r->status = usUnmodified;
    r->deleted = false;
    r->firstChange = 0;
  }
  CompactStore();
  // The entries point to records that may just have been freed, so the whole log goes before
  // anything can read them.
  store_->log.clear();
  store_->pending = 0;
  ResyncAfterChange();
  if (dataSetField_) NestedWriteBack();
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
    // All steps of this record leave the log together, while those of other records can still be
    // undone.
    log.erase(std::remove_if(log.begin(), log.end(), [&](const XStore::LogEntry& e) { return e.rec == rec; }),
              log.end());
    if (store_->Pending(rec)) --store_->pending;
    if (rec->original) rec->values = *rec->original;
    rec->original.reset();
    rec->status = usUnmodified;
    rec->deleted = false;
    rec->firstChange = 0;
  }
  ResyncAfterChange();
  if (dataSetField_) NestedWriteBack();
  return true;
}

bool TXCustomClientDataSet::UndoLastChange(bool followChange) {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  auto& log = store_->log;
  // Takes back one step, the latest, whichever record it belongs to; the current row plays no
  // part.
  if (log.empty()) return false;
  XStore::LogEntry e = std::move(log.back());
  log.pop_back();
  XRecord* rec = e.rec;
  quint64 id = rec->id;
  if (!e.existed) {
    RemoveRecordPhysically(rec);
    // The record is gone, so there is nothing to follow, and the id is cleared to skip the search
    // below.
    id = 0;
  } else {
    const bool was = store_->Pending(rec);
    // The values of a first change are shared with the record's original and must be copied. Those
    // of a later step belong to this entry alone and can be moved.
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
  if (dataSetField_) NestedWriteBack();
  DataEvent(deDataSetChange);
  return true;
}

// A save point is the length of the log. Taken at 3 and restored when the log holds 8 steps, it
// undoes the last 5. After MergeChangeLog has emptied the log, an earlier number above 0 is
// refused until the log is that long again.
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
  auto& log = store_->log;
  const bool removed = std::any_of(log.begin(), log.end(), [](const XStore::LogEntry& e) { return e.rec->deleted; });
  std::vector<XRecord*> nested;
  if (removed) {
    for (auto& r : store_->records) {
      if (r->deleted) {
        store_->byId.Erase(r->id);
        // Log entries may still point to the freed record, but from here on they are only cleared,
        // not followed.
        r.reset();
      } else {
        SettleRecord(r.get(), nested);
      }
    }
    CompactStore();
  } else {
    for (const XStore::LogEntry& e : log) SettleRecord(e.rec, nested);
  }
  if (!nested.empty()) SettleNestedPackets(nested);
  // Only now, since the loop above walks the log to find the records to settle.
  log.clear();
  store_->pending = 0;
  // No record left and no filter on the update status: this cursor shows
  // the same records in the same order, so a view that was up to date
  // stands. (Rebuilt at every post, it made a table that gathers the rows
  // of a document quadratic in them.)
  ResyncAfterChange(!removed && statusFilter_.IsEmpty() && viewStamp_ == store_->stamp);
  if (dataSetField_) NestedWriteBack();
}

void TXCustomClientDataSet::SettleRecord(XRecord* r, std::vector<XRecord*>& nested) {
  // A record logged more than once is settled at its first entry.
  const bool changed = r->status != usUnmodified || r->firstChange != 0 || r->original;
  // Settling makes the current values the unmodified ones. The log, the pending count and deleted
  // records are left to the caller.
  r->original.reset();
  r->status = usUnmodified;
  r->firstChange = 0;
  // The nested changes went with their master's record: settled once the
  // caller has settled every record.
  if (changed && hasNestedFields_) nested.push_back(r);
}

const std::vector<QVariant>& TXDeltaValues::Empty() {
  static const std::vector<QVariant> empty;
  return empty;
}

bool TXDeltaRecord::Changed(int column) const {
  // These two answers must come before the columns are read: an inserted record has no old values
  // and a deleted one no new values to index.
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
        // A null string and an empty one differ, so going from one to the other counts as a
        // change.
        if (x.isNull() || y.isNull()) return x.isNull() != y.isNull();
        return x.size() != y.size() || (x.constData() != y.constData() && x != y);
      }
      case QMetaType::Int: return *static_cast<const int*>(a.constData()) != *static_cast<const int*>(b.constData());
      case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(a.constData()) != *static_cast<const qlonglong*>(b.constData());
      case QMetaType::QDateTime: {
        const QDateTime& x = *static_cast<const QDateTime*>(a.constData());
        const QDateTime& y = *static_cast<const QDateTime*>(b.constData());
        if (x.isNull() || y.isNull()) return x.isNull() != y.isNull();
        // Only two valid UTC times are compared directly; other pairs leave the switch for the
        // general comparison.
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
  // A different type counts as a change even when the values compare equal, such as the integer 5
  // replaced by the decimal 5.
  return XCompareValues(a, b) != 0 || a.userType() != b.userType();
}

std::vector<TXDeltaRecord> TXCustomClientDataSet::GetDelta() const { return deltaOf(false); }

// `viewCurrent`: the values are the store's own rows and originals (no copy
// and no shared count per record), for the apply: nothing changes them while
// it writes, and it reads none of them once the log is settled.
std::vector<TXDeltaRecord> TXCustomClientDataSet::deltaOf(bool viewCurrent) const {
  std::vector<const XRecord*> changed;
  if (!store_) return {};
  for (const auto& r : store_->records)
    if (store_->Pending(r.get())) changed.push_back(r.get());
  // Records are mostly changed in the store's order: then no sort is needed.
  const auto byFirstChange = [](const XRecord* a, const XRecord* b) { return a->firstChange < b->firstChange; };
  if (!std::is_sorted(changed.begin(), changed.end(), byFirstChange))
    std::sort(changed.begin(), changed.end(), byFirstChange);
  std::vector<TXDeltaRecord> out;
  out.reserve(changed.size());
  for (const XRecord* r : changed) {
    TXDeltaRecord d;
    d.RecordId = r->id;
    // The deleted flag wins over the status, so a row edited and then deleted is sent as a delete,
    // with its original as the old values.
    d.UpdateStatus = r->deleted ? usDeleted : r->status;
    if (d.UpdateStatus != usInserted) {
      const std::vector<QVariant>& old = r->original ? *r->original : r->values;
      if (viewCurrent)
        d.OldValues = TXDeltaValues::ViewOf(old);
      else
        d.OldValues = r->original ? TXDeltaValues(r->original) : TXDeltaValues::CopyOf(r->values);
    }
    if (d.UpdateStatus != usDeleted)
      d.NewValues = viewCurrent ? TXDeltaValues::ViewOf(r->values) : TXDeltaValues::CopyOf(r->values);
    out.push_back(std::move(d));
  }
  return out;
}

QStringList TXCustomClientDataSet::DeltaFieldNames() const {
  QStringList out;
  // The store's definitions follow the columns of its records, so the name at a position belongs
  // to the delta value at the same position.
  const TFieldDefs& defs = store_ ? store_->defs : fieldDefs_;
  for (const TFieldDef& d : defs) out << d.Name;
  return out;
}

void TXCustomClientDataSet::CommitDeltaRecord(TBookmark recordId) { CommitDeltaRecords({recordId}); }

void TXCustomClientDataSet::CommitDeltaRecords(const std::vector<TBookmark>& recordIds) {
  CheckActive();
  std::unordered_set<const XRecord*> committed;
  std::unordered_set<const XRecord*> removed;  // deleted rows: they leave the store
  std::vector<XRecord*> kept;                  // the others with nested rows, settled
  for (TBookmark id : recordIds) {
    XRecord* rec = store_->Find(id);
    // Unknown ids are passed over, and an id given twice is settled once, so the pending count
    // drops once per record.
    if (!rec || !committed.insert(rec).second) continue;
    // Asked before SettleRecord resets the status the answer depends on.
    if (store_->Pending(rec)) --store_->pending;
    if (rec->deleted) {
      removed.insert(rec);
      store_->byId.Erase(rec->id);
    } else {
      SettleRecord(rec, kept);
    }
  }
  if (committed.empty()) return;
  if (!kept.empty()) SettleNestedPackets(kept);
  auto& log = store_->log;
  // Only the steps of the committed records go. Records left out of the list keep their changes
  // and can be applied or undone later.
  log.erase(
      std::remove_if(log.begin(), log.end(), [&](const XStore::LogEntry& e) { return committed.count(e.rec) != 0; }),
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
  // Writes straight into the record, with no log step and no change of status, so the values do
  // not become a change to apply. Surplus values are ignored, and columns beyond the list keep
  // theirs.
  for (size_t i = 0; i < values.size() && i < rec->values.size(); ++i) rec->values[i] = values[i];
  for (QVariant& v : rec->values) {
    if (v.isValid()) v = XStoreValue(v);
  }
  store_->Touch();
}

int TXCustomClientDataSet::ApplyUpdates(int maxErrors) {
  CheckActive();
  CheckBrowseMode();
  // With nothing to write neither the Before nor the After handler is called.
  if (ChangeCount() == 0) return 0;
  QVariant ownerData;
  if (BeforeApplyUpdates) BeforeApplyUpdates(this, ownerData);
  std::vector<TXDeltaRecord> delta = deltaOf(true);
  // The nested rows are written settled: the packet the database keeps
  // holds no changes, as the store's will once the save succeeds.
  if (hasNestedFields_) SettleNestedValues(delta);
  // The delta only refers to the store's rows, so it must be used before they change. If this
  // raises, the notification and the After handler are skipped.
  const int errors = DoApplyUpdates(delta, maxErrors);
  EnsureView();
  DataEvent(deDataSetChange);
  if (AfterApplyUpdates) AfterApplyUpdates(this, ownerData);
  return errors;
}

int TXCustomClientDataSet::DoApplyUpdates(const std::vector<TXDeltaRecord>&, int) {
  // Writing needs a class that overrides this step; here any attempt raises.
  xdataset::Raise(xdataset::kNoProvider);
}

int TXCustomClientDataSet::GetCommandStates(const QString& command) const {
  if (command.compare(QLatin1String("ApplyUpdates"), Qt::CaseInsensitive) == 0 ||
      command.compare(QLatin1String("CancelUpdates"), Qt::CaseInsensitive) == 0)
    return ChangeCount() > 0 ? 3 : 1;
  return 0;
}

void TXCustomClientDataSet::ExecuteCommand(const QString& command, const QVariantList& args) {
  // Without an argument the error limit passed on is -1. Names are matched without regard to case,
  // and an unknown command does nothing.
  if (command.compare(QLatin1String("ApplyUpdates"), Qt::CaseInsensitive) == 0)
    ApplyUpdates(args.isEmpty() ? -1 : args[0].toInt());
  else if (command.compare(QLatin1String("CancelUpdates"), Qt::CaseInsensitive) == 0)
    CancelUpdates();
}
