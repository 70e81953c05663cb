// The in-memory dataset's links: a detail that follows its master by a
// range, a nested dataset held by a field of its master, fetching by
// packets, the reconcile of a failed apply; the blob stream and the field
// property reader.
#include "framework/data/XDBClient.Links.h"

#include "framework/data/XDBClient.Store.h"
#include "framework/data/XDataSetBase.Messages.h"

#include <QBuffer>
#include <algorithm>
#include <unordered_set>

// ---------------------------------------------------------------------------
// The link

XMasterDataLink::~XMasterDataLink() {
  // Off the source before it goes (the source of our own is freed after).
  SetDataSource(nullptr);
}

// Detaches before replacing ownSource_, because the assignment destroys the previous source and
// the link must not still point to it.
void XMasterDataLink::FollowDataSet(TDataSet* master) {
  SetDataSource(nullptr);
  ownSource_ = std::make_unique<TDataSource>(master);
  SetDataSource(ownSource_.get());
}

// Every kind of master event leads to MasterChanged, which decides itself whether the detail has
// to reload, so repeated notices are harmless to send.
void XMasterDataLink::ActiveChanged() { detail_->MasterChanged(); }
void XMasterDataLink::DataSetChanged() { detail_->MasterChanged(); }
void XMasterDataLink::DataSetScrolled(int) { detail_->MasterChanged(); }
void XMasterDataLink::LayoutChanged() { detail_->MasterChanged(); }

// Settles the detail's pending edit when the master is asked to settle its own, so a detail row is
// not left half edited while the master moves on.
void XMasterDataLink::CheckBrowseMode() {
  if (detail_->Active() && (detail_->State() == dsEdit || detail_->State() == dsInsert)) detail_->CheckBrowseMode();
}

// Only a notice for the whole record (no field) with the master back in browse counts; changes to
// single fields during an edit do not move the detail.
void XMasterDataLink::RecordChanged(TXField* field) {
  // A link field changed and was posted: the detail follows.
  if (!field && DataSet() && DataSet()->State() == dsBrowse) detail_->MasterChanged();
}

// ---------------------------------------------------------------------------
// Master/detail

void TXCustomClientDataSet::SetMasterSource(TDataSource* source) {
  if (dataSetField_) xdataset::Raise("Un dataset annidato segue già il proprio principale");
  if (source && source->DataSet() == this) xdataset::Raise("Un dataset non può essere il principale di sé stesso");
  if (!source) {
    const bool had = masterLink_ != nullptr;
    masterLink_.reset();
    // The range belongs to the link, so without a master the detail shows its full set of rows
    // again.
    if (had && Active() && ranged_) CancelRange();
    return;
  }
  if (!masterLink_) masterLink_ = std::make_unique<XMasterDataLink>(this);
  masterLink_->SetDataSource(source);
  MasterChanged();
}

TDataSource* TXCustomClientDataSet::MasterSource() const {
  // A nested dataset follows its master through a private source made by FollowDataSet, and that
  // one is not reported here.
  return masterLink_ && !dataSetField_ ? masterLink_->DataSource() : nullptr;
}

void TXCustomClientDataSet::SetMasterFields(const QString& names) {
  masterFields_ = names;
  MasterChanged();
}

void TXCustomClientDataSet::MasterChanged() {
  if (!Active() || !masterLink_) return;
  if (dataSetField_) {
    // NestedWriteBack edits and posts the master, whose events come back here. Reloading at that
    // moment would replace the store whose rows are being written.
    if (nestedWriting_) return;
    // A nested dataset closes with its master.
    if (!dataSetField_->DataSet() || !dataSetField_->DataSet()->Active()) {
      Close();
      return;
    }
    // The master moved or its record changed: the rows of its record.
    if (state_ == dsEdit || state_ == dsInsert) Cancel();
    // Keeps the old store alive so that a packet that cannot be read leaves the dataset with its
    // previous rows instead of none.
    std::shared_ptr<XStore> before = store_;
    store_.reset();
    try {
      NestedLoad();
    } catch (...) {
      store_ = before;
      throw;
    }
    // View stamp, current id, position and aggregates all refer to the previous store, so they are
    // reset before the view is built on the new one.
    viewStamp_ = 0;
    curId_ = 0;
    pos_ = -1;
    aggCache_.reset();
    RebuildView();
    SetCurrent(view_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = view_.empty();
    DataEvent(deDataSetChange);
    return;
  }
  TDataSet* master = masterLink_->DataSet();
  const QStringList names = xdataset::SplitNames(masterFields_);
  if (!master || !master->Active() || names.isEmpty()) return;
  // Master fields pair with index keys by position, so the index needs at least as many keys: two
  // master fields need an index of two or more, and its first two are the ones compared.
  if (indexKeys_.size() < size_t(names.size()))
    xdataset::Raise(QStringLiteral("I campi dell'indice del dettaglio non corrispondono ai campi del principale (%1)")
                        .arg(masterFields_));
  std::vector<QVariant> values;
  // Converted to the store's form, so that they can be compared with the stored bounds and with
  // the rows' values.
  for (const QString& n : names) values.push_back(XStoreValue(master->FieldByName(n)->Value()));
  // The same master values over an unchanged store would give the same rows, so the rebuild and
  // the jump to the first row are skipped. This also absorbs the several notices one master change
  // can send.
  if (ranged_ && values == rangeStart_ && values == rangeEnd_ && viewStamp_ == store_->stamp) return;
  // A linked detail posts its pending row before moving, while a nested one above cancels it.
  if (state_ == dsEdit || state_ == dsInsert) Post();
  // The range is applied to rows already in memory, so matching rows still to be fetched would be
  // absent from it.
  FetchAllRows();
  // Equal bounds keep just the rows whose leading keys equal the master's values: with the master
  // on 42, the range runs from 42 to 42.
  rangeStart_ = values;
  rangeEnd_ = values;
  ranged_ = true;
  RebuildView();
  SetCurrent(view_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = view_.empty();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

// Gives a new detail row the master's values in the linked columns; without them it would fall
// outside the range and vanish from the view once posted. It writes to editData_, so the edit
// buffer must already have its columns. Nested rows need no link values, since they live inside
// the master's record.
void TXCustomClientDataSet::InitLinkFields() {
  if (dataSetField_ || !masterLink_ || !masterLink_->DataSet() || !masterLink_->DataSet()->Active()) return;
  const QStringList names = xdataset::SplitNames(masterFields_);
  // Stops at the shorter of the two lists, as the pairs are made by position.
  for (int i = 0; i < names.size() && size_t(i) < indexKeys_.size(); ++i) {
    const QVariant v = masterLink_->DataSet()->FieldByName(names[i])->Value();
    editData_[size_t(indexKeys_[size_t(i)].column)] = XStoreValue(v);
  }
}

// ---------------------------------------------------------------------------
// Nested datasets

TXDataSetField::~TXDataSetField() {
  // The nested dataset can outlive the field, so its back pointer is cleared here.
  if (nested_) nested_->dataSetField_ = nullptr;
}

// The field and the dataset point at each other, and both pointers must change together. The old
// pair is undone before the new field is checked, so a refused field leaves the dataset attached
// to nothing.
void TXCustomClientDataSet::SetDataSetField(TXDataSetField* field) {
  if (field == dataSetField_) return;
  CheckInactive();
  if (dataSetField_) dataSetField_->nested_ = nullptr;
  dataSetField_ = nullptr;
  masterLink_.reset();
  if (!field) return;
  auto* master = dynamic_cast<TXCustomClientDataSet*>(field->DataSet());
  if (!master)
    xdataset::Raise(QStringLiteral("Il campo '%1' non appartiene a un dataset in memoria").arg(field->FieldName()));
  // A field holds one nested_ pointer, so it can serve a single dataset at a time.
  if (field->nested_)
    xdataset::Raise(QStringLiteral("Il campo '%1' è già mostrato da un altro dataset").arg(field->FieldName()));
  dataSetField_ = field;
  field->nested_ = this;
  masterLink_ = std::make_unique<XMasterDataLink>(this);
  masterLink_->FollowDataSet(master);
}

void TXCustomClientDataSet::NestedLoad() {
  TDataSet* master = dataSetField_->DataSet();
  if (!master || !master->Active()) xdataset::Raise(xdataset::kClosed);
  // An empty master has no current record to take a packet from, so it is treated like a record
  // without nested rows.
  const QByteArray bytes = master->IsEmpty() ? QByteArray() : dataSetField_->Value().toByteArray();
  if (!bytes.isEmpty()) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TIndexDefs indexes;
    store_ = XReadStoreStream(&buffer, indexes);
    // The packet carries its own structure, which replaces the definitions held so far.
    fieldDefs_ = store_->defs;
    // Indexes from the packet are added only under new names; a definition already held by the
    // dataset wins over one with the same name.
    for (const TIndexDef& d : indexes)
      if (!indexDefs_.Find(d.Name)) indexDefs_.Add(d);
    return;
  }
  // No rows yet: the structure is the dataset's own.
  if (fieldDefs_.IsEmpty()) {
    for (TXField* f : fieldList_)
      if (f->IsDataField())
        fieldDefs_.Add(f->FieldName(), f->DataType(), f->Size(), f->Required()).Precision = f->Precision();
  }
  if (fieldDefs_.IsEmpty()) xdataset::Raise("Impossibile creare il dataset: nessun campo definito");
  CreateStore();
}

// Serialises the whole nested store into the master's field, so one changed row rewrites the full
// packet.
void TXCustomClientDataSet::NestedWriteBack() {
  if (!dataSetField_ || !store_ || nestedWriting_) return;
  // The static cast holds because SetDataSetField accepts only fields whose dataset is of this
  // class.
  auto* master = static_cast<TXCustomClientDataSet*>(dataSetField_->DataSet());
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  XWriteStoreStream(*store_, indexDefs_, &buffer);
  nestedWriting_ = true;
  // Clears the flag on every way out, also when the master refuses the value; if it stayed set,
  // the nested dataset would stop following its master.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{nestedWriting_};
  // If the master is already being edited, the packet joins that edit and is posted or cancelled
  // with it. Otherwise the master gets an edit and a post of its own.
  const bool editing = master->State() == dsEdit || master->State() == dsInsert;
  if (!editing) {
    if (master->IsEmpty()) xdataset::Raise("Nessun record principale per le righe annidate");
    master->Edit();
  }
  dataSetField_->SetAsVariant(buffer.data());
  if (!editing) master->Post();
}

namespace {

// A nested packet with its changes settled: deleted rows gone, the others
// unmodified, no log.
QByteArray SettledPacket(const QByteArray& bytes) {
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  TIndexDefs indexes;
  std::shared_ptr<XStore> nested = XReadStoreStream(&in, indexes);
  // With nothing to settle the same bytes go back, which lets SettleNestedValues see by comparison
  // that no rewrite is needed.
  if (nested->log.empty() && nested->pending == 0) return bytes;
  auto& recs = nested->records;
  for (auto& r : recs) {
    if (r->deleted) {
      // The id must leave the lookup before the record is freed. The emptied slot stays in the
      // vector until the loop ends, so the iteration is not disturbed, and the erase below sweeps
      // all of them in one pass.
      nested->byId.Erase(r->id);
      r.reset();
      continue;
    }
    // Original values, status and first change all refer to the log cleared below, so they are
    // reset with it.
    r->original.reset();
    r->status = usUnmodified;
    r->firstChange = 0;
  }
  recs.erase(std::remove(recs.begin(), recs.end(), nullptr), recs.end());
  nested->log.clear();
  nested->pending = 0;
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  XWriteStoreStream(*nested, indexes, &out);
  return out.data();
}

}  // namespace

std::vector<int> TXCustomClientDataSet::NestedColumns() const {
  std::vector<int> columns;
  for (TXField* f : fieldList_)
    if (f->FieldNo() >= 0 && dynamic_cast<TXDataSetField*>(f)) columns.push_back(f->FieldNo());
  return columns;
}

// Works on the delta's copies only: the dataset's own packets keep their change logs until
// SettleNestedPackets settles them.
void TXCustomClientDataSet::SettleNestedValues(std::vector<TXDeltaRecord>& delta) const {
  const std::vector<int> columns = NestedColumns();
  if (columns.empty()) return;
  for (TXDeltaRecord& d : delta) {
    if (d.NewValues.empty()) continue;
    std::vector<QVariant> values = d.NewValues.Values();
    bool any = false;
    for (int c : columns) {
      // A delta row can be shorter than the field list; columns it does not hold are passed over.
      if (size_t(c) >= values.size()) continue;
      const QByteArray bytes = values[size_t(c)].toByteArray();
      if (bytes.isEmpty()) continue;
      const QByteArray settled = SettledPacket(bytes);
      if (settled == bytes) continue;
      values[size_t(c)] = settled;
      any = true;
    }
    // The row is replaced only if at least one packet really changed.
    if (any) d.NewValues = TXDeltaValues(std::move(values));
  }
}

// Settles the packets in the stored records themselves, unlike SettleNestedValues, which touches
// only a delta.
void TXCustomClientDataSet::SettleNestedPackets(const std::vector<XRecord*>& records) {
  const std::vector<int> columns = NestedColumns();
  if (columns.empty()) return;
  bool current = false;
  const XRecord* cur = CurrentRecord();
  for (XRecord* rec : records) {
    current |= rec == cur;
    for (int c : columns) {
      const QByteArray bytes = rec->values[size_t(c)].toByteArray();
      if (bytes.isEmpty()) continue;
      rec->values[size_t(c)] = SettledPacket(bytes);
    }
  }
  // Open nested datasets hold a store decoded from the current record's old packet, change log
  // included. They reload, or their next write-back would put the settled changes back.
  if (current)
    for (TXField* f : fieldList_)
      if (auto* d = dynamic_cast<TXDataSetField*>(f); d && d->nested_) d->nested_->MasterChanged();
}

// ---------------------------------------------------------------------------
// Packets

bool TXCustomClientDataSet::FetchPacket(int) { return false; }

bool TXCustomClientDataSet::FetchMoreRows(int count) {
  // The fetching_ flag stops a second fetch from starting inside the first, for instance from an
  // event handler that asks for more rows.
  if (providerEOF_ || fetching_ || !store_) return false;
  fetching_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{fetching_};
  const size_t before = store_->records.size();
  QVariant ownerData;
  if (BeforeGetRecords) BeforeGetRecords(this, ownerData);
  // FetchPacket answers whether more rows may follow. The base version returns false, so one call
  // marks the end of the data.
  providerEOF_ = !FetchPacket(count);
  const size_t added = store_->records.size() - before;
  // The handler after the fetch receives the number of rows added.
  ownerData = qlonglong(added);
  if (AfterGetRecords) AfterGetRecords(this, ownerData);
  EnsureView();
  // Tells whether rows arrived, not whether more remain: an empty last packet gives false.
  return added > 0;
}

int TXCustomClientDataSet::GetNextPacket() {
  CheckActive();
  if (providerEOF_) return 0;
  CheckBrowseMode();
  const size_t before = store_->records.size();
  // A packet size of zero or less asks for -1 rows, meaning no limit is given.
  FetchMoreRows(packetRecords_ > 0 ? packetRecords_ : -1);
  // Counted in the store and not in the view, so rows hidden by a filter or range are included.
  const int added = int(store_->records.size() - before);
  if (added) DataEvent(deDataSetChange);
  return added;
}

void TXCustomClientDataSet::SetProviderEOF(bool value) { providerEOF_ = value; }

// Counts all stored records, including deleted ones still held for the log and rows the view
// hides.
int TXCustomClientDataSet::StoreRecordCount() const { return store_ ? int(store_->records.size()) : 0; }

// ---------------------------------------------------------------------------
// Reconcile

void TXCustomClientDataSet::KeepUpdateErrors(const std::vector<TXUpdateError>& failed) {
  // No failures means no table at all, and RecordError tests for that first.
  if (failed.empty()) {
    updateErrors_.reset();
    return;
  }
  updateErrors_ = std::make_unique<QHash<TBookmark, QString>>();
  // If a record appears twice, its last message stays.
  for (const TXUpdateError& e : failed) updateErrors_->insert(e.RecordId, e.Message);
}

void TXCustomClientDataSet::ClearUpdateErrors() { updateErrors_.reset(); }

QString TXCustomClientDataSet::RecordError(TBookmark record) const {
  if (!updateErrors_ || !store_) return {};
  const XRecord* rec = store_->Find(record);
  // An error is shown only while the record still has a pending change; once that is reverted or
  // committed, the old message no longer applies.
  if (!rec || !store_->Pending(rec)) return {};
  return updateErrors_->value(record);
}

bool TXCustomClientDataSet::Reconcile(const std::vector<TBookmark>& applied, const std::vector<TXUpdateError>& failed) {
  CheckActive();
  CheckBrowseMode();
  // Applied changes are committed first, so what remains pending is what failed or was not sent,
  // and ChangeCount at the end measures just that.
  CommitDeltaRecords(applied);
  KeepUpdateErrors(failed);
  EnsureView();
  if (failed.empty()) {
    DataEvent(deDataSetChange);
    return ChangeCount() == 0;
  }
  // The failed rows with their errors, for the handler to show; freed at the end.
  reconcileDataSet_ = std::make_unique<TXCustomClientDataSet>();
  // The handler can read this dataset only during the call; the guard frees it on every return and
  // on an exception.
  struct Free {
    std::unique_ptr<TXCustomClientDataSet>& ds;
    ~Free() { ds.reset(); }
  } release{reconcileDataSet_};
  TFieldDefs& defs = reconcileDataSet_->FieldDefs();
  defs = store_->defs;
  // These three columns follow the store's own, and the values pushed below must keep the same
  // order: message, code, status.
  defs.Add(QStringLiteral("ERROR_MESSAGE"), ftWideMemo);
  defs.Add(QStringLiteral("ERROR_CODE"), ftWideString, 40);
  defs.Add(QStringLiteral("UPDATE_STATUS"), ftInteger);
  reconcileDataSet_->CreateStore();
  for (const TXUpdateError& e : failed) {
    const XRecord* rec = store_->Find(e.RecordId);
    if (!rec) continue;
    // A deleted row shows its original values when it has them, so the user sees the row as it was
    // before the change.
    std::vector<QVariant> row = rec->deleted && rec->original ? *rec->original : rec->values;
    row.push_back(e.Message);
    row.push_back(e.NativeCode.isEmpty() ? QVariant() : QVariant(e.NativeCode));
    row.push_back(int(e.Status));
    reconcileDataSet_->AppendStoreRecord(std::move(row));
  }
  reconcileDataSet_->Open();
  for (const TXUpdateError& e : failed) {
    // Without a handler nobody can answer, so the failed changes stay pending with their messages
    // kept by KeepUpdateErrors.
    if (!HasReconcileHandler()) break;
    TXReconcileAnswer action = rxSkip;
    const bool deleted = e.Status == usDeleted;
    // A deleted row is reached through the status filter, put back after
    // the answer whatever happens.
    struct StatusScope {
      TXCustomClientDataSet* ds;
      TUpdateStatusSet saved;
      bool active;
      // Puts the saved filter back unless the answer has already done it. Exceptions stop here,
      // because one leaving a destructor during unwinding would end the program.
      ~StatusScope() {
        if (!active) return;
        try {
          ds->SetStatusFilter(saved);
        } catch (...) {
          // Going away: the answer's outcome stands, a filter not put back has no one to tell.
        }
      }
    } scope{this, statusFilter_, deleted};
    // The scope has already copied the old filter, so this line must come after it.
    if (deleted) SetStatusFilter({usDeleted});
    if (BookmarkValid(e.RecordId) || deleted) {
      EnsureView();
      const int p = FindInView(e.RecordId);
      // The handler is called with the failed row current, if the view contains it.
      if (p >= 0) MoveTo(p);
    }
    DoReconcileError(e, action);
    if (action == rxAbort) break;
    if (action == rxCancel) {
      // The handler may have moved the cursor or changed the view, so the row is looked up again;
      // RevertRecord works on the current record and would otherwise undo another row.
      EnsureView();
      const int p = FindInView(e.RecordId);
      if (p >= 0) {
        MoveTo(p);
        RevertRecord();
      }
      continue;
    }
    if (action == rxSkip) continue;
    DoReconcileAnswer(e, action, [&] {
      // Lets an answer restore the status filter before it works on the row. The flag is cleared
      // only after the restore succeeds, so if it raises, the destructor tries once more.
      if (scope.active) SetStatusFilter(scope.saved);
      scope.active = false;
    });
  }
  EnsureView();
  DataEvent(deDataSetChange);
  // True only when no change is left pending, whatever the answers were.
  return ChangeCount() == 0;
}

bool TXCustomClientDataSet::HasReconcileHandler() const { return bool(OnReconcileErrorClient); }

void TXCustomClientDataSet::DoReconcileError(const TXUpdateError& error, TXReconcileAnswer& action) {
  if (OnReconcileErrorClient) OnReconcileErrorClient(this, error, action);
}

void TXCustomClientDataSet::DoReconcileAnswer(const TXUpdateError& error, TXReconcileAnswer action,
                                              const std::function<void()>&) {
  // Without a provider to read the server's row again, a refresh gives the
  // change up; merge and correct keep it.
  if (action != rxRefresh) return;
  EnsureView();
  const int p = FindInView(error.RecordId);
  // A row that is not in the view cannot be made current, so its change is kept.
  if (p >= 0) {
    MoveTo(p);
    RevertRecord();
  }
}

// ---------------------------------------------------------------------------
// TXClientBlobStream

TXClientBlobStream::TXClientBlobStream(TXField* field, QIODevice::OpenMode mode) : field_(field) {
  if (!field_) xdataset::Raise("Campo non valido");
  write_ = mode.testFlag(QIODevice::WriteOnly);
  // Checked on opening, so a writer learns at once that the dataset is not being edited and not
  // only when the bytes are flushed.
  if (write_) {
    TDataSet* ds = field_->DataSet();
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) xdataset::Raise(xdataset::kNotEditing);
  }
  const QVariant v = field_->Value();
  // The whole value is copied into memory. Text is handed out as UTF-8 and Flush decodes it the
  // same way: the letter è is read as two bytes and written back as one character. Truncate, like
  // a null value, starts empty.
  bytes_ = mode.testFlag(QIODevice::Truncate) || v.isNull()
               ? QByteArray()
               : (v.userType() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray());
  setBuffer(&bytes_);
  open(mode);
}

TXClientBlobStream::~TXClientBlobStream() {
  try {
    Flush();
  } catch (...) {
    // Going away: close() is where a writer learns of a value the field refused.
  }
}

void TXClientBlobStream::close() {
  // Flushes before closing so that a value the field refuses raises to the caller here; the
  // destructor would swallow it.
  Flush();
  QBuffer::close();
}

qint64 TXClientBlobStream::writeData(const char* data, qint64 len) {
  modified_ = true;
  return QBuffer::writeData(data, len);
}

void TXClientBlobStream::Flush() {
  // A stream opened for writing but never written to leaves the field as it was, even when opened
  // with Truncate.
  if (!write_ || !modified_) return;
  // Cleared before the field is set, so a refused value is reported once and not tried again by
  // the destructor.
  modified_ = false;
  if (XIsMemoType(field_->DataType()) || XIsStringType(field_->DataType()))
    field_->SetAsVariant(QString::fromUtf8(bytes_));
  else
    field_->SetAsVariant(bytes_);
}

std::unique_ptr<QIODevice> TXCustomClientDataSet::CreateBlobStream(TXField* field, int openMode) {
  // The caller owns the stream, and the field gets the written bytes when it is closed or
  // destroyed.
  return std::make_unique<TXClientBlobStream>(field, QIODevice::OpenMode(openMode));
}

// ---------------------------------------------------------------------------
// TPropReader

void TPropReader::Apply(TXField* field, const QMap<QString, QString>& p) {
  if (!field) return;
  // Just 1 and true, in any case, switch a flag on; other text, including an empty value, switches
  // it off.
  auto flag = [](const QString& v) {
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  };
  // Property names must match exactly, case included, and unknown ones are skipped without an
  // error.
  for (auto it = p.begin(); it != p.end(); ++it) {
    const QString& k = it.key();
    const QString& v = it.value();
    if (k == QLatin1String("DisplayLabel"))
      field->SetDisplayLabel(v);
    else if (k == QLatin1String("DisplayFormat"))
      field->SetDisplayFormat(v);
    else if (k == QLatin1String("EditFormat"))
      field->SetEditFormat(v);
    else if (k == QLatin1String("Visible"))
      field->SetVisible(flag(v));
    else if (k == QLatin1String("ReadOnly"))
      field->SetReadOnly(flag(v));
    else if (k == QLatin1String("Required"))
      field->SetRequired(flag(v));
    else if (k == QLatin1String("Alignment")) {
      const int a = v.toInt();
      // A number outside the enumeration is ignored, and the field keeps its alignment.
      if (a >= taLeftJustify && a <= taCenter) field->SetAlignment(TAlignment(a));
    } else if (k == QLatin1String("Tag")) {
      field->SetTag(qintptr(v.toLongLong()));
    }
  }
}

QMap<QString, QString> TPropReader::Read(const TXField* field) {
  QMap<QString, QString> p;
  if (!field) return p;
  // A newly built field supplies the default flags, so only flags that differ are written. A field
  // left at its defaults gives an empty map.
  const TXField fresh;
  // A label equal to the field name is left out, so it goes on following the name and is not fixed
  // as text.
  if (field->DisplayLabel() != field->FieldName()) p.insert(QStringLiteral("DisplayLabel"), field->DisplayLabel());
  if (!field->DisplayFormat().isEmpty()) p.insert(QStringLiteral("DisplayFormat"), field->DisplayFormat());
  if (!field->EditFormat().isEmpty()) p.insert(QStringLiteral("EditFormat"), field->EditFormat());
  if (field->Visible() != fresh.Visible())
    p.insert(QStringLiteral("Visible"), field->Visible() ? QStringLiteral("1") : QStringLiteral("0"));
  if (field->ReadOnly() != fresh.ReadOnly())
    p.insert(QStringLiteral("ReadOnly"), field->ReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
  if (field->Required() != fresh.Required())
    p.insert(QStringLiteral("Required"), field->Required() ? QStringLiteral("1") : QStringLiteral("0"));
  if (field->Tag() != 0) p.insert(QStringLiteral("Tag"), QString::number(qlonglong(field->Tag())));
  return p;
}
