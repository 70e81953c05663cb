#pragma once
// The in-memory dataset engine TXCustomClientDataSet: store shared by clones,
// cursor, change log and delta, indexes, filters, streams. It stands on the
// dataset base (XDataSetBase.h); docs/DATASETS.md is the contract.

#include "framework/data/XDataSetBase.h"

#include <QByteArray>
#include <QHash>
#include <memory>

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
  // The row itself, not owned: for a delta read only while the row lives
  // unchanged (the apply's own delta).
  static TXDeltaValues ViewOf(const std::vector<QVariant>& values) {
    return TXDeltaValues(std::shared_ptr<const std::vector<QVariant>>(std::shared_ptr<void>(), &values));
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
class TXAggregate;
class TXAggregates;
class TXDataSetField;
class TXCustomClientDataSet;
struct XAggregateCache;
class XMasterDataLink;

// The format SaveToFile and SaveToStream write: our binary stream or the XML
// packet (docs/DATASETS.md); by default the file's extension chooses (".xml").
enum TDataPacketFormat { dfDefault, dfBinary, dfXML };

// The position of the current record in its group (GetGroupState).
enum TGroupPosInd { gbFirst = 0x1, gbMiddle = 0x2, gbLast = 0x4 };
Q_DECLARE_FLAGS(TGroupPosInds, TGroupPosInd)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGroupPosInds)

// One failed change of an apply, as Reconcile gets it.
struct TXUpdateError {
  TBookmark RecordId = 0;
  TUpdateStatus Status = usModified;  // the kind of change that failed
  QString Message;
  QString NativeCode;
};

// What a reconcile handler answers for one failed change (the same values
// as the provider's TReconcileAction).
enum TXReconcileAnswer { rxSkip, rxAbort, rxMerge, rxCorrect, rxCancel, rxRefresh };
using TXReconcileErrorEvent =
    std::function<void(TXCustomClientDataSet* dataSet, const TXUpdateError& error, TXReconcileAnswer& action)>;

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
  // Records a provider reads per packet: -1 all at open (default), 0 the
  // structure only, n rows at open and n more each time the cursor passes
  // the last row held (FetchOnDemand) or GetNextPacket asks.
  int PacketRecords() const { return packetRecords_; }
  void SetPacketRecords(int value) { packetRecords_ = value; }
  bool FetchOnDemand() const { return fetchOnDemand_; }
  void SetFetchOnDemand(bool value) { fetchOnDemand_ = value; }
  // Fetches the next packet from the provider; answers the rows it added.
  int GetNextPacket();
  // True when the provider has no more rows to give.
  bool ProviderEOF() const { return providerEOF_; }
  // Around each packet asked of the provider; after it, `ownerData` holds
  // the number of rows the packet brought.
  TRemoteEvent BeforeGetRecords, AfterGetRecords;
  // Optional parameters of the packet (saved with it): "DISABLE_INSERTS",
  // "DISABLE_EDITS", "DISABLE_DELETES" refuse those edits; "NO_RESET_CALL"
  // leaves the provider's read as it is at close.
  void SetOptionalParam(const QString& name, const QVariant& value);
  QVariant GetOptionalParam(const QString& name) const;
  const QVariantMap& OptionalParams() const { return optionalParams_; }

  // Adds the rows of a packet (binary or XML, the dataset's own fields) as
  // rows read from the provider; `hitEOF` says the provider has no more.
  // Closed, the packet becomes the data. In browse state the cursor goes
  // to the first row when the dataset was empty, else stays on its row.
  void AppendData(const QByteArray& data, bool hitEOF);
  // Makes current the record current in `other`, a cursor on the same rows.
  void GotoCurrent(TXCustomClientDataSet* other);
  // The stored values of the current record (not an edit in progress);
  // false when there is none.
  bool GetCurrentRecord(std::vector<QVariant>& values) const;
  // The engine's own checks at post (required fields) are off from the
  // first DisableConstraints to the matching EnableConstraints.
  void DisableConstraints() { ++constDisableCount_; }
  void EnableConstraints() {
    if (constDisableCount_ > 0) --constDisableCount_;
  }
  bool ConstraintsDisabled() const { return constDisableCount_ > 0; }

  // --- maintained aggregates (XDBClient.Aggregates.cpp)
  TXAggregates& Aggregates();
  // Off by default: nothing is computed, at open or while walking.
  bool AggregatesActive() const { return aggregatesActive_; }
  void SetAggregatesActive(bool value);
  // The grouping level of the current index (its field count).
  int GroupingLevel() const { return IndexFieldCount(); }
  // Where the current record stands in its group of `level` fields.
  TGroupPosInds GetGroupState(int level) const;
  // The aggregates in use at `level` (0: over all rows).
  std::vector<TXAggregate*> GetActiveAggs(int level) const;
  // The aggregate's value for the current record's group.
  QVariant AggregateValue(const TXAggregate* aggregate) const;

  // --- master/detail and nested datasets (XDBClient.Links.cpp)
  // A detail follows the master's current record: the first fields of its
  // index (IndexFieldNames) take the values of MasterFields, as a range.
  // Virtual: a dataset with a statement of its own (TXDataSet) links by
  // the statement's parameters instead, whatever the pointer's type.
  virtual void SetMasterSource(TDataSource* source);
  virtual TDataSource* MasterSource() const;
  virtual void SetMasterFields(const QString& names);
  virtual const QString& MasterFields() const { return masterFields_; }
  // A nested dataset shows the rows the field holds in its master's
  // current record; its changes go into that record (and with it into the
  // master's change log, its files and its apply).
  TXDataSetField* DataSetField() const { return dataSetField_; }
  void SetDataSetField(TXDataSetField* field);

  // --- reconcile (XDBClient.Links.cpp)
  // After an apply: the applied changes leave the log, the failed ones stay
  // with their error (RecordError) and OnReconcileError is asked for each,
  // on the temporary ReconcileDataSet (the failed rows with
  // "ERROR_MESSAGE"). True when no change is left.
  // A subclass with a provider of its own answers through DoReconcileError
  // and carries out merge, correct and refresh in DoReconcileAnswer.
  bool Reconcile(const std::vector<TBookmark>& applied, const std::vector<TXUpdateError>& failed);
  QString RecordError(TBookmark record) const;
  TXCustomClientDataSet* ReconcileDataSet() const { return reconcileDataSet_.get(); }
  TXReconcileErrorEvent OnReconcileErrorClient;

  // --- files: the packet loaded at open and saved at close
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }
  // The XML packet as text (docs/DATASETS.md) and its reverse.
  QByteArray XMLData() const;
  void SetXMLData(const QByteArray& xml);
  // A stream over a blob or memo field (TXClientBlobStream).
  std::unique_ptr<QIODevice> CreateBlobStream(TXField* field, int openMode);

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
  void AddIndex(const QString& name, const QString& fields, TIndexOptions options = {}, const QString& descFields = {},
                const QString& caseInsFields = {});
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
  // Replaces structure, rows and change log with the stream's (closes and
  // reopens); the binary stream or the XML packet, told apart by its start.
  virtual void LoadFromStream(QIODevice* device);
  void SaveToStream(QIODevice* device, TDataPacketFormat format) const;
  void SaveToFile(const QString& fileName, TDataPacketFormat format = dfDefault) const;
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
  // The provider's next packet: appends up to `count` rows (all when -1)
  // with AppendStoreRecord and answers whether the provider has more. The
  // base has no provider: nothing more.
  virtual bool FetchPacket(int count);
  // The provider's read is given up (at close, unless "NO_RESET_CALL").
  virtual void ResetProvider() {}
  // A subclass that reads by packets says whether rows are left after its
  // first packet.
  void SetProviderEOF(bool value);
  // The records the store holds (deleted ones still logged included).
  int StoreRecordCount() const;
  // Set while the store is being read from FileName at open: a subclass
  // then takes the store as it is and does not query.
  bool OpeningFile() const { return openingFile_; }
  // The failed changes of the last apply keep their error texts.
  void KeepUpdateErrors(const std::vector<TXUpdateError>& failed);
  void ClearUpdateErrors();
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
  // Reconcile: whether a handler is there to ask, the question (on the
  // failed record, ReconcileDataSet set), and an answer other than skip,
  // abort or cancel carried out (`leaveDeleted` puts the status filter
  // back before the record is changed).
  virtual bool HasReconcileHandler() const;
  virtual void DoReconcileError(const TXUpdateError& error, TXReconcileAnswer& action);
  virtual void DoReconcileAnswer(const TXUpdateError& error, TXReconcileAnswer action,
                                 const std::function<void()>& leaveDeleted);

 private:
  std::vector<TXDeltaRecord> deltaOf(bool viewCurrent) const;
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
  // Packets: more rows when the cursor would pass the last one held.
  bool FetchMoreRows(int count);
  void FetchAllRows() {
    if (!providerEOF_) FetchMoreRows(-1);
  }
  // Aggregates and links.
  QVariant AggregateFieldValue(const TXField* field) const;
  void MasterChanged();
  void InitLinkFields();
  void NestedLoad();
  // A nested dataset's rows go back into its master's record.
  void NestedWriteBack();
  // A record that reached the database (or whose log was merged) becomes
  // unmodified: the one settling step of MergeChangeLog and
  // CommitDeltaRecords. A changed record with nested rows goes into
  // `nested`, whose packets the caller settles next (SettleNestedPackets).
  void SettleRecord(XRecord* record, std::vector<XRecord*>& nested);
  // Records of this master reached the database: their nested changes are settled.
  void SettleNestedPackets(const std::vector<XRecord*>& records);
  // The same for the packets a delta is about to write.
  void SettleNestedValues(std::vector<TXDeltaRecord>& delta) const;
  std::vector<int> NestedColumns() const;
  friend class XMasterDataLink;
  friend class TXDataSetField;
  friend struct XAggregateCache;
  // XML packets (XDBClient.Xml.cpp).
  void WriteXml(QIODevice* device) const;
  void ReadXml(QIODevice* device);
  // The packet of FileName, its field properties (XML) into `props`.
  void ReadFileAtOpen(QMap<QString, QMap<QString, QString>>* props);
  void AdoptLoadedStore(std::shared_ptr<XStore> store, const TIndexDefs& indexes);

  std::shared_ptr<XStore> store_;
  mutable std::vector<XRecord*> view_;
  mutable quint64 viewStamp_ = 0;
  mutable quint64 viewGen_ = 0;  // counts the rebuilds of the view
  mutable int pos_ = -1;
  mutable quint64 curId_ = 0;
  mutable bool eof_ = true, bof_ = true;
  std::vector<QVariant> editData_, editCalc_;
  mutable std::vector<QVariant> browseCalc_;
  mutable quint64 browseCalcId_ = 0, browseCalcStamp_ = 0;
  quint64 editRecordId_ = 0;    // record being edited (0 while inserting)
  quint64 insertBeforeId_ = 0;  // natural place of an insert (0: at the end)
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
  // Packets.
  bool providerEOF_ = true, fetchOnDemand_ = true, fetching_ = false, openingFile_ = false;
  QString fileName_;
  // Aggregates: declared ones, and the values of the last computation.
  std::unique_ptr<TXAggregates> aggregates_;
  mutable std::unique_ptr<XAggregateCache> aggCache_;
  bool aggregatesActive_ = false;
  // Master/detail and nesting.
  std::unique_ptr<XMasterDataLink> masterLink_;
  QString masterFields_;
  TXDataSetField* dataSetField_ = nullptr;
  bool nestedWriting_ = false;
  bool hasNestedFields_ = false;  // a field of this dataset holds nested rows
  int constDisableCount_ = 0;     // DisableConstraints nesting
  // Reconcile.
  std::unique_ptr<QHash<TBookmark, QString>> updateErrors_;
  std::unique_ptr<TXCustomClientDataSet> reconcileDataSet_;
};
