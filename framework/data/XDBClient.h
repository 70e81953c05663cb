#pragma once
// The in-memory dataset engine TXCustomClientDataSet: store shared by clones,
// cursor, change log and delta, indexes, filters, streams. It stands on the
// dataset base (XDataSetBase.h); docs/DATASETS.md is the contract.

#include "framework/data/XDataSetBase.h"

class QIODevice;

// ---------------------------------------------------------------------------
// The values of a delta entry: a read-only row, shared with the store where
// it can be (the originals of a modified record are not copied per apply).
class TXDeltaValues {
 public:
  TXDeltaValues() = default;
  TXDeltaValues(std::vector<QVariant> values)  // NOLINT: a row converts
      : values_(std::make_shared<const std::vector<QVariant>>(std::move(values))) {}
  explicit TXDeltaValues(std::shared_ptr<const std::vector<QVariant>> shared) : values_(std::move(shared)) {}
  // A copy of a row, made in place.
  static TXDeltaValues CopyOf(const std::vector<QVariant>& values) {
    return TXDeltaValues(std::make_shared<const std::vector<QVariant>>(values));
  }
  size_t size() const { return values_ ? values_->size() : 0; }
  bool empty() const { return size() == 0; }
  const QVariant& operator[](size_t i) const { return (*values_)[i]; }
  const std::vector<QVariant>& Values() const { return values_ ? *values_ : Empty(); }
  operator const std::vector<QVariant>&() const { return Values(); }  // NOLINT
  auto begin() const { return Values().begin(); }
  auto end() const { return Values().end(); }

 private:
  static const std::vector<QVariant>& Empty();
  std::shared_ptr<const std::vector<QVariant>> values_;
};

// One change of the delta (a coalesced change of one record).
struct TXDeltaRecord {
  TUpdateStatus UpdateStatus = usUnmodified;  // usInserted, usModified or usDeleted
  TBookmark RecordId = 0;
  TXDeltaValues OldValues;  // originals (empty for an inserted record)
  TXDeltaValues NewValues;  // current values (empty for a deleted record)
  // The column's value differs from the original (always true when inserted).
  bool Changed(int column) const;
};

// A value in the form the store keeps it: a null (a database null arrives
// typed) as an invalid variant, a date-time as its wall-clock value.
QVariant XStoreValue(const QVariant& value);

struct XStore;
struct XRecord;
// The bytes of record blocks waiting for reuse (kept by the process, held by
// no dataset).
std::size_t XRecordPoolFreeBytes();
class XFilterExpression;

// The in-memory dataset.
class TXCustomClientDataSet : public TDataSet {
 public:
  explicit TXCustomClientDataSet(QObject* owner = nullptr);
  ~TXCustomClientDataSet() override;

  // --- store
  // Builds an empty store from FieldDefs (or the persistent fields) and opens.
  void CreateDataSet();
  // Removes every record and the change log.
  virtual void EmptyDataSet();
  // Shares the source's store; own position, index, filter and range.
  virtual void CloneCursor(TXCustomClientDataSet* source, bool reset, bool keepSettings = false);
  TXCustomClientDataSet* CloneSource() const { return cloneSource_; }
  bool IsClone() const { return cloneSource_ != nullptr; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool CanModify() const override;
  // Keep trailing blanks of strings (read by the text rules of subclasses).
  bool DisableStringTrim() const { return disableStringTrim_; }
  void SetDisableStringTrim(bool value) { disableStringTrim_ = value; }
  // Records a provider reads per open: -1 all (default), 0 the structure only.
  // Read by the subclasses that fill the store.
  int PacketRecords() const { return packetRecords_; }
  void SetPacketRecords(int value) { packetRecords_ = value; }
  // Optional parameters: "DISABLE_INSERTS", "DISABLE_EDITS", "DISABLE_DELETES" refuse those edits.
  void SetOptionalParam(const QString& name, const QVariant& value);
  QVariant GetOptionalParam(const QString& name) const;

  // --- fields
  // Sorted, case-insensitive name list built at open, then the ordinary search.
  TXField* FindField(const QString& name) const;
  QVariant GetFieldData(const TXField* field) const override;
  void SetFieldData(TXField* field, const QVariant& value) override;
  QVariant GetFieldVersion(const TXField* field, TDataSetState version) const override;
  void CalcFields() override;

  // --- navigation
  void First() override;
  void Next() override;
  void Prior() override;
  void Last() override;
  int MoveBy(int distance) override;
  bool Eof() const override {
    EnsureView();
    return eof_;
  }
  bool Bof() const override {
    EnsureView();
    return bof_;
  }
  int RecordCount() const override;
  int RecNo() const override;  // 1-based; -1 when there is no record
  void SetRecNo(int recNo) override;
  bool IsEmpty() const override;
  TBookmark GetBookmark() const override;
  void GotoBookmark(TBookmark bookmark) override;
  bool BookmarkValid(TBookmark bookmark) const override;
  int CompareBookmarks(TBookmark a, TBookmark b) const override;
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {}) override;
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) override;
  // Reads visible row `row` (0-based) without moving (calculated fields too).
  QVariant ValueAt(int row, const TXField* field);
  QString DisplayTextAt(int row, const TXField* field);

  // --- editing
  void Append() override;
  void Insert() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;
  // Refused with "Must apply updates before refreshing data" while changes are pending.
  void Refresh() override;
  // Reads the current record again from the provider (InternalRefreshRecord).
  void RefreshRecord();

  // --- change log
  bool LogChanges() const { return logChanges_; }
  void SetLogChanges(bool value) { logChanges_ = value; }
  int ChangeCount() const;
  TUpdateStatus UpdateStatus() const;
  TUpdateStatusSet StatusFilter() const { return statusFilter_; }
  void SetStatusFilter(TUpdateStatusSet filter);
  void CancelUpdates();
  bool RevertRecord();
  bool UndoLastChange(bool followChange);
  int SavePoint() const;
  void SetSavePoint(int savePoint);
  void MergeChangeLog();
  // Delta for the resolver, in the order of each record's first change.
  std::vector<TXDeltaRecord> GetDelta() const;
  QStringList DeltaFieldNames() const;
  // A delta entry reached the database: it leaves the log.
  void CommitDeltaRecord(TBookmark recordId);
  // Several entries reached the database: they leave the log in one pass
  // over it (unknown ids are ignored), so a partly failed save of many rows
  // stays linear.
  void CommitDeltaRecords(const std::vector<TBookmark>& recordIds);
  // Writes stored values without logging (keys made by the server, refreshed rows).
  void SetRecordValues(TBookmark recordId, const std::vector<QVariant>& values);
  // Sends the delta (when ChangeCount > 0); answers the changes that failed.
  int ApplyUpdates(int maxErrors);
  TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates;
  // "ApplyUpdates"/"CancelUpdates": 3 with changes, 1 without; 0 otherwise.
  int GetCommandStates(const QString& command) const;
  void ExecuteCommand(const QString& command, const QVariantList& args = {});

  // --- indexes
  QString IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const QString& names);
  QString IndexName() const { return indexName_; }
  void SetIndexName(const QString& name);
  TIndexDefs& IndexDefs() { return indexDefs_; }
  void AddIndex(const QString& name, const QString& fields, TIndexOptions options = {},
                const QString& descFields = {}, const QString& caseInsFields = {});
  void DeleteIndex(const QString& name);
  QStringList GetIndexNames() const;
  int IndexFieldCount() const { return int(indexFields_.size()); }
  TXField* GetIndexField(int index) const;
  // The current index's field names separated by ";", empty without index.
  QString GetIndexFieldNames() const;
  bool FindKey(const QVariantList& keyValues);
  void FindNearest(const QVariantList& keyValues);
  void SetRange(const QVariantList& startValues, const QVariantList& endValues);
  void CancelRange();
  bool Ranged() const { return ranged_; }

  // --- filters
  void SetFilter(const QString& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions options) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;

  // --- streams
  virtual void SaveToStream(QIODevice* device) const;
  // Replaces structure, rows and change log with the stream's (closes and reopens).
  virtual void LoadFromStream(QIODevice* device);
  void SaveToFile(const QString& fileName) const;
  void LoadFromFile(const QString& fileName);

  void SetActive(bool value) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  // Reload hook of Refresh; the base has no provider and keeps its rows.
  virtual void InternalRefresh();
  // Re-reads the current record; the base has no provider and raises.
  virtual void InternalRefreshRecord();
  // Defaults of a new record (the edit buffer is clear when called).
  virtual void InternalInitRecord() {}
  virtual void InternalInsert() {}
  // Called by First and Last before they move (an EAbort refuses the move).
  virtual void InternalFirst() {}
  virtual void InternalLast() {}
  virtual void InternalEdit() {}
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete();
  // The framework's record-filter hook, asked after OnFilterRecord.
  virtual void DoAcceptRecord(TDataSet* dataSet, bool& accept);
  // Writes the delta; the base has no provider and raises.
  virtual int DoApplyUpdates(const std::vector<TXDeltaRecord>& delta, int maxErrors);
  // Checks Required data fields of the edit buffer.
  void CheckRequiredFields();

  // For subclasses that fill the store themselves.
  void CreateStore();  // empty store from FieldDefs
  void AppendLoadedRecord(std::vector<QVariant> values);
  // The same for values already in the store's form (XStoreValue).
  void AppendStoreRecord(std::vector<QVariant> values);
  bool HasStore() const { return store_ != nullptr; }
  // Puts new rows in place of the store's while open (the fields stay):
  // BeginStoreRefill drops the records and the change log, the subclass
  // appends with AppendStoreRecord, EndStoreRefill puts the cursor on the
  // first record as an open does. Only for a store no clone shares.
  bool StoreShared() const { return store_ && store_.use_count() > 1; }
  // With `reused`, the values of a store's only record are moved there
  // first, for the refill's row to be written into (no new set of values
  // row after row).
  void BeginStoreRefill(std::vector<QVariant>* reused = nullptr);
  void EndStoreRefill();

 protected:
  // Writes a default into the new record without events (for InternalInitRecord).
  void InitFieldValue(TXField* field, const QVariant& value);
  // Writes a value already in the store's form as SetFieldData would leave
  // it, for a writable data field that no handler watches on a record being
  // edited, in a dataset without calculated fields; false, with nothing
  // written, otherwise.
  bool StoreFieldValue(TXField* field, const QVariant& stored);

 private:
  struct IndexKey {
    int column = -1;
    bool descending = false;
    bool caseInsensitive = false;
  };
  // The record the fields read while a filter judges it, calculated fields
  // are computed or a row is read without moving.
  struct RecordContext {
    const std::vector<QVariant>* data;
    std::vector<QVariant>* calc;
  };
  friend struct ContextScope;

  void BeginInsertAppend(bool append);
  void RebuildView() const;
  // The ranged view from the records kept in index order; false when none are kept.
  bool RangeFromOrder() const;
  void EnsureView() const;
  bool RecordVisible(const XRecord* rec) const;
  bool RecordPassesFilter(const XRecord* rec) const;
  bool InRange(const XRecord* rec) const;
  int CompareRecords(const XRecord* a, const XRecord* b) const;
  int CompareKey(const XRecord* rec, const std::vector<QVariant>& key, size_t count, bool partial) const;
  void ResolveIndex();
  void PlaceRecord(XRecord* rec, bool isNew);
  void SetCurrent(int pos) const;
  XRecord* CurrentRecord() const;
  void ComputeCalcFields(const std::vector<QVariant>* data, std::vector<QVariant>& calc) const;
  QVariant RecordFieldValue(const XRecord* rec, const TXField* field) const;
  void LogStep(XRecord* rec, bool existed);
  // The values the last step logged for `rec`, shared, to become its original.
  std::shared_ptr<const std::vector<QVariant>> OriginalOfLastStep(XRecord* rec) const;
  void TouchStore();
  void RemoveRecordPhysically(XRecord* rec);
  void CompactStore();
  int FindInView(quint64 id) const;
  void RebuildNameList();
  void InstallFilters();
  void CheckCanModify() const;
  void CheckEditAllowed(const char* param) const;
  bool FindMatch(const QString& keyFields, const QVariant& keyValues, TLocateOptions options, int& pos) const;
  void MoveTo(int pos);
  // After a change of the store: other cursors rebuild when next read; this
  // one rebuilds its view unless `viewStands` (the same records, in order).
  void ResyncAfterChange(bool viewStands = false);

  std::shared_ptr<XStore> store_;
  mutable std::vector<XRecord*> view_;
  mutable quint64 viewStamp_ = 0;
  mutable int pos_ = -1;
  mutable quint64 curId_ = 0;
  mutable bool eof_ = true, bof_ = true;
  std::vector<QVariant> editData_, editCalc_;
  mutable std::vector<QVariant> browseCalc_;
  mutable quint64 browseCalcId_ = 0, browseCalcStamp_ = 0;
  quint64 editRecordId_ = 0;     // record being edited (0 while inserting)
  quint64 insertBeforeId_ = 0;   // natural place of an insert (0: at the end)
  mutable RecordContext* context_ = nullptr;
  TXCustomClientDataSet* cloneSource_ = nullptr;
  bool readOnly_ = false, logChanges_ = true, disableStringTrim_ = false;
  int packetRecords_ = -1;
  QVariantMap optionalParams_;
  TUpdateStatusSet statusFilter_;
  QString indexFieldNames_, indexName_;
  TIndexDefs indexDefs_;
  std::vector<IndexKey> indexKeys_;
  std::vector<TXField*> indexFields_;
  bool ranged_ = false;
  std::vector<QVariant> rangeStart_, rangeEnd_;
  // Every record of the store in index order while the store stays as it
  // was (its stamp), so that a range is a binary search, not a scan.
  mutable std::vector<XRecord*> rangeOrder_;
  mutable quint64 rangeOrderStamp_ = 0;  // 0: none kept
  mutable quint64 lastRangedStamp_ = 0;  // the store's stamp at the last ranged view
  std::unique_ptr<XFilterExpression> filterExpr_;
  bool callbackFilter_ = false;
  std::vector<std::pair<QString, TXField*>> nameList_;
  std::vector<TXField*> calcFields_;
};
