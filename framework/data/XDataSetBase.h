#pragma once
// The dataset base: TDataSet (fields, state, events) with its field and
// index definitions, and the data sources and links through which controls
// follow a dataset. The in-memory engine is in XDBClient.h; docs/DATASETS.md
// is the contract.

#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

#include <QFlags>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TDataLink;

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsOpening
};

// Notifications from a dataset to its data sources and links.
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  deFocusControl
};

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// A set of update statuses (StatusFilter).
class TUpdateStatusSet {
 public:
  TUpdateStatusSet() = default;
  TUpdateStatusSet(std::initializer_list<TUpdateStatus> list) {
    for (auto s : list) bits_ |= 1u << s;
  }
  bool Contains(TUpdateStatus s) const { return bits_ & (1u << s); }
  bool IsEmpty() const { return bits_ == 0; }
  bool operator==(const TUpdateStatusSet&) const = default;

 private:
  unsigned bits_ = 0;
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

enum TIndexOption { ixPrimary = 0x1, ixUnique = 0x2, ixDescending = 0x4, ixCaseInsensitive = 0x8 };
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

enum TDataAction { daFail, daAbort, daRetry };

// A bookmark names one record of a store (valid in every clone); 0 is none.
using TBookmark = quint64;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, const std::exception& error, TDataAction& action)>;
using TRemoteEvent = std::function<void(TDataSet* dataSet, QVariant& ownerData)>;

// Handler for exceptions that must not stop a loop (record filters): the
// program installs one that shows or logs them; without one they are dropped.
using TApplicationExceptionHandler = std::function<void(const std::exception& error)>;
TApplicationExceptionHandler& XApplicationExceptionHandler();

// One column of a dataset's store.
struct TFieldDef {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  int Precision = 0;
};

class TFieldDefs {
 public:
  TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
  void Clear() { items_.clear(); }
  int Count() const { return int(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  TFieldDef& operator[](int i) { return items_[size_t(i)]; }
  const TFieldDef& operator[](int i) const { return items_[size_t(i)]; }
  int IndexOf(const QString& name) const;  // without regard to case, -1 when none
  const TFieldDef* Find(const QString& name) const;
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  bool operator==(const TFieldDefs&) const;

 private:
  std::vector<TFieldDef> items_;
};

// An index of a client dataset. Fields, DescFields and CaseInsFields are
// names separated by ";".
struct TIndexDef {
  QString Name;
  QString Fields;
  TIndexOptions Options;
  QString DescFields;
  QString CaseInsFields;
};

class TIndexDefs {
 public:
  void Add(const TIndexDef& def);
  bool Remove(const QString& name);
  void Clear() { items_.clear(); }
  int Count() const { return int(items_.size()); }
  const TIndexDef& operator[](int i) const { return items_[size_t(i)]; }
  const TIndexDef* Find(const QString& name) const;  // without regard to case
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<TIndexDef> items_;
};

// ---------------------------------------------------------------------------
// TDataSet: what every dataset has. TXCustomClientDataSet implements it over
// its store; a forward-only SQL dataset implements the reading part.
class TDataSet : public QObject {
 public:
  explicit TDataSet(QObject* owner = nullptr);
  ~TDataSet() override;

  // --- component
  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }
  QObject* Owner() const { return parent(); }
  qintptr Tag() const { return tag_; }
  void SetTag(qintptr tag) { tag_ = tag; }

  // --- fields
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  const std::vector<TXField*>& Fields() const { return fieldList_; }
  int FieldCount() const { return int(fieldList_.size()); }
  TXField* Field(int index) const { return fieldList_[size_t(index)]; }
  // Adds a field owned by the dataset (persistent when added while closed).
  TXField* AddField(std::unique_ptr<TXField> field);
  template <class T, class... A>
  T* AddField(const QString& name, A&&... args) {
    auto f = std::make_unique<T>(std::forward<A>(args)...);
    f->SetFieldName(name);
    return static_cast<T*>(AddField(std::move(f)));
  }
  void RemoveField(TXField* field);
  // Fields created from FieldDefs at open (freed at close).
  bool DefaultFields() const { return defaultFields_; }
  // Ordinary search over the fields, without regard to case.
  TXField* FindField(const QString& name) const;
  // The same for a name in Latin-1 (the names written in the code), without
  // making a QString of it.
  TXField* FindField(QLatin1StringView name) const;
  // FindField or "Campo 'X' non trovato".
  TXField* FieldByName(const QString& name) const;
  TXField* FieldByName(QLatin1StringView name) const;
  QVariant FieldValue(const QString& name) const;
  void SetFieldValue(const QString& name, const QVariant& value);
  // The data fields' store columns; calculated fields get -1.
  virtual QVariant GetFieldData(const TXField* field) const = 0;
  // The one funnel every field write goes through.
  virtual void SetFieldData(TXField* field, const QVariant& value);
  // dsOldValue, dsCurValue or dsNewValue version of a field's value.
  virtual QVariant GetFieldVersion(const TXField* field, TDataSetState version) const;
  // On the local work database 1 January 1900 stands for an empty date.
  virtual bool UsesLocalEmptyDate() const { return false; }

  // --- state
  TDataSetState State() const { return state_; }
  bool Active() const { return state_ != dsInactive; }
  virtual void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  virtual bool CanModify() const { return false; }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
  // Runs the calculated and lookup fields of the active record again.
  virtual void CalcFields() {}

  // --- navigation
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual void Prior();
  virtual void Last();
  virtual int MoveBy(int distance);
  virtual bool Eof() const = 0;
  virtual bool Bof() const = 0;
  virtual int RecordCount() const = 0;
  virtual int RecNo() const { return -1; }
  virtual void SetRecNo(int) {}
  virtual bool IsEmpty() const;
  virtual TBookmark GetBookmark() const { return 0; }
  virtual void GotoBookmark(TBookmark) { RaiseNotSupported(); }
  virtual bool BookmarkValid(TBookmark) const { return false; }
  virtual int CompareBookmarks(TBookmark a, TBookmark b) const { return a < b ? -1 : (a > b ? 1 : 0); }
  virtual bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
  virtual QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

  // --- editing (read-only datasets keep the base, which refuses)
  virtual void Append() { RaiseNotSupported(); }
  virtual void Insert() { RaiseNotSupported(); }
  virtual void Edit() { RaiseNotSupported(); }
  virtual void Post() { RaiseNotSupported(); }
  virtual void Cancel() {}
  virtual void Delete() { RaiseNotSupported(); }
  virtual void Refresh() { RaiseNotSupported(); }
  virtual void AppendRecord(const QVariantList& values);
  virtual void InsertRecord(const QVariantList& values);
  // Posts a pending edit (an untouched insert is cancelled).
  virtual void CheckBrowseMode();
  // Asks the links to write their pending values (deUpdateRecord).
  void UpdateRecord();

  // --- filter
  const QString& Filter() const { return filterText_; }
  virtual void SetFilter(const QString& text);
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions options);
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler);

  // --- controls
  virtual void DisableControls();
  virtual void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }
  // Sends a notification to the data sources (and through them to the links).
  virtual void DataEvent(TDataEvent event, qintptr info = 0);

  // --- events of the dataset itself
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
      BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeRefresh, AfterRefresh,
      BeforeScroll, AfterScroll, OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;

 protected:
  friend class TXField;
  friend class TDataSource;
  // Whether the dispatchers call the process-wide data events first.
  virtual bool FiresDataEvents() const { return false; }
  // The eighteen dispatchers: data events (when fired), then the own handler.
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoOnNewRecord();
  virtual void DoOnCalcFields();

  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Field class for a column of FieldDefs (the framework classes).
  virtual std::unique_ptr<TXField> CreateFieldForDef(const TFieldDef& def);
  // A persistent field meets its column at open; the base accepts any type.
  virtual void CheckFieldCompatibility(TXField* /*field*/, const TFieldDef& /*def*/) {}
  // Creates the default fields from FieldDefs when there are none, then binds
  // every data field to its column (by name). Raises for a missing column.
  void CreateAndBindFields();
  // Frees the default fields (at close).
  void DestroyDefaultFields();
  void SetState(TDataSetState state);
  // Runs an internal step with the matching error handler (retry/abort/fail).
  void CheckOperation(const std::function<void()>& step, const TDataSetErrorEvent& handler);
  [[noreturn]] void RaiseNotSupported() const;
  void CheckActive() const;
  void CheckInactive() const;
  static int BindFieldNo(TXField* field, int no) { return field->fieldNo_ = no; }
  static int& CalcIndexOf(TXField* field) { return field->calcIndex_; }
  static void AttachField(TXField* field, TDataSet* ds) { field->dataSet_ = ds; }

  // The value being validated (OnValidate reads the new value).
  struct Validating {
    const TXField* field;
    QVariant value;
  };
  std::vector<Validating> validating_;
  const QVariant* ValidatingValue(const TXField* field) const;

  TFieldDefs fieldDefs_;
  std::vector<std::unique_ptr<TXField>> ownedFields_;
  std::vector<TXField*> fieldList_;
  // FindField's index of fieldList_ by name (case ignored), rebuilt after a
  // change of the list or of a name.
  mutable std::vector<TXField*> fieldIndex_;
  // The same fields by a hash of their ASCII-folded names, with their place
  // in fieldList_ (names with other characters are left to the sorted index).
  struct FieldHashEntry {
    quint64 hash;
    size_t position;
    TXField* field;
  };
  mutable std::vector<FieldHashEntry> fieldHash_;
  // Latin-1 names are the code's own literals, asked for row after row: the
  // field each text (by its address) was last found as, checked by name at
  // every use. Emptied with the index.
  struct LiteralEntry {
    const char* text = nullptr;
    TXField* field = nullptr;
  };
  static constexpr size_t kLiteralSlots = 128;
  mutable std::unique_ptr<LiteralEntry[]> literalFields_;
  mutable bool fieldIndexValid_ = false;
  void rebuildFieldIndex() const;
  template <class Text>
  TXField* findHashed(const Text& name, bool& answered) const;
  std::vector<TDataSource*> dataSources_;
  bool defaultFields_ = false;
  std::vector<TXField*> autoFields_;  // created at open, freed at close
  TDataSetState state_ = dsInactive;
  bool modified_ = false;
  bool autoCalcFields_ = true;
  int disableCount_ = 0;
  bool fieldsRemadeWhileDisabled_ = false;
  TDataSetState stateAtDisable_ = dsInactive;
  bool destroying_ = false;
  QString filterText_;
  bool filtered_ = false;
  TFilterOptions filterOptions_;
  TFilterRecordEvent onFilterRecord_;
  qintptr tag_ = 0;
};

// ---------------------------------------------------------------------------
// Data sources and links: how controls follow a dataset.
class TDataSource {
 public:
  explicit TDataSource(TDataSet* dataSet = nullptr);
  virtual ~TDataSource();
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TDataSetState State() const { return dataSet_ && enabled_ ? dataSet_->State() : dsInactive; }
  bool AutoEdit = true;
  // Puts the dataset in edit state when AutoEdit allows it.
  void Edit();
  std::function<void(TDataSource*, TXField*)> OnDataChange;
  std::function<void(TDataSource*)> OnStateChange;
  std::function<void(TDataSource*)> OnUpdateData;
  const std::vector<TDataLink*>& Links() const { return links_; }

 protected:
  friend class TDataSet;
  friend class TDataLink;
  virtual void NotifyDataEvent(TDataEvent event, qintptr info);
  void Detach();  // the dataset goes away

 private:
  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly = false;
  // Puts the dataset in edit state (AutoEdit of the source); true when editing.
  bool Edit();

 protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}
  virtual void RecordChanged(TXField* /*field*/) {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(TXField* /*field*/) {}
  virtual void DataEvent(TDataEvent event, qintptr info);

 private:
  void UpdateState();
  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
};
