#pragma once
// TXDataSet: the base of every framework dataset on a connection. An
// in-memory dataset (TXCustomClientDataSet) that reads all rows through an
// internal forward-only TXSQLDataSet ("DataSet") and saves its change log
// through a provider ("Provider") with the resolver of docs/RESOLVER.md.
// Also here: the master/detail link, the grid sort indexes, the table filter
// settings and the framework data source.

#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XProvider.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.Filter.h"

#include <QBuffer>
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TXDataSet;

enum TXDatasetSortType { dstNone, dstAscending, dstDescending };

struct TXDataSetOrderIndex {
  TXDataSetOrderIndex(const QString& fieldName, TXDatasetSortType sortType)
      : FieldName(fieldName), SortType(sortType) {}
  QString FieldName;
  TXDatasetSortType SortType;
};

// The sort indexes a grid creates on a dataset ("GridSortIndex_<n>").
class TXDataSetOrderIndexes {
 public:
  explicit TXDataSetOrderIndexes(TXDataSet* dataset) : dataset_(dataset) {}
  void Clear();
  bool Contains(const QString& indexName) const { return indexes_.contains(indexName); }
  void SetCurrentIndex(const QString& fieldName, TXDatasetSortType sortType);
  // The entry of the dataset's current index name, or null.
  const TXDataSetOrderIndex* GetCurrentIndex() const;
  int Count() const { return count_; }

 private:
  TXDataSet* dataset_;
  int count_ = 0;
  std::map<QString, std::unique_ptr<TXDataSetOrderIndex>> indexes_;
};

// The table filter settings read by the table's SQL builder.
struct TXFiltroDataSet {
  bool Active = false;
  QString Where;
  QString OrderBy;
  int MaxRecord = 0;
  bool GetIsFiltered() const {
    return Active && (!Where.trimmed().isEmpty() || !OrderBy.trimmed().isEmpty() || MaxRecord > 0);
  }
};

// Follows the master of a detail dataset.
class TXSQLDataLink : public TDataLink {
 public:
  explicit TXSQLDataLink(TXDataSet* dataSet) : dataSet_(dataSet) {}
  TXDataSet* GetDetailDataSet() const { return dataSet_; }

 protected:
  void ActiveChanged() override;
  void RecordChanged(TXField* field) override;

 private:
  TXDataSet* dataSet_;
};

using XNavigatorClick = std::function<void(QObject* sender, int button)>;

// The framework data source: the navigator's settings, and a dataset named
// as "Module.Component" resolved when the source is loaded.
class TXDataSource : public TDataSource {
 public:
  explicit TXDataSource(TDataSet* dataSet = nullptr) : TDataSource(dataSet) {}
  const QString& KDataSet() const { return kDataSet_; }
  void SetKDataSet(const QString& name) { kDataSet_ = name; }
  XNavigatorClick OnNavClick;
  bool OrdinamentoDESC = false;
  // Without a dataset, "Module.Component" of KDataSet names a data module
  // among `modules` (by object name) and a dataset among its children.
  void Loaded(const QList<QObject*>& modules);

 private:
  QString kDataSet_;
};

// Handler asked for each failed change after an apply.
using TReconcileErrorEvent =
    std::function<void(TXDataSet* dataSet, const EUpdateError& error, TUpdateKind kind, TReconcileAction& action)>;

class TXDataSet : public TXCustomClientDataSet, public XConnectedDataset {
 public:
  explicit TXDataSet(QObject* owner = nullptr);
  ~TXDataSet() override;

  // --- parts
  TXSQLDataSet* IDataSet() const { return dataSet_.get(); }
  TXProvider* IProvider() const { return provider_.get(); }

  // --- connection
  const QString& DatabaseName() const { return databaseName_; }
  // Binds the internal dataset to the session's connection of that name.
  void SetDatabaseName(const QString& name);
  // The connection (null when none is set).
  TXDatabase* Database() const { return dataSet_->SQLConnection(); }
  void SetDatabase(TXDatabase* db);
  TXDatabase* SQLConnection() const { return Database(); }
  void SetSQLConnection(TXDatabase* db);

  // --- the internal statement's parameters
  TXParams& Params() { return dataSet_->Params(); }
  bool ParamCheck() const { return dataSet_->ParamCheck(); }
  void SetParamCheck(bool value) { dataSet_->SetParamCheck(value); }
  int RowsAffected() const { return rowsAffected_; }

  // --- master/detail
  // The statement's parameters take the master's fields (of the same
  // names, or those of MasterFields); these replace the in-memory link.
  TDataSource* MasterSource() const override { return dataSet_->DataSource(); }
  void SetMasterSource(TDataSource* source) override;
  TDataSource* DataSource() const { return MasterSource(); }
  void SetDataSource(TDataSource* source) { SetMasterSource(source); }
  const QString& MasterFields() const override { return masterFields_; }
  void SetMasterFields(const QString& names) override { masterFields_ = names; }

  // --- provider
  TUpdateMode UpdateMode() const { return provider_->UpdateMode; }
  void SetUpdateMode(TUpdateMode mode) { provider_->UpdateMode = mode; }
  TProviderOptions Options() const { return provider_->Options; }
  void SetOptions(TProviderOptions options) { provider_->Options = options; }
  TReconcileErrorEvent OnReconcileError;
  // The errors of the last apply (one text per failed change).
  const QStringList& LastApplyErrors() const { return lastApplyErrors_; }
  // The last reconcile error kept by ApplicaModifiche.
  const QString& InternalLastError() const { return internalLastError_; }

  // --- grid sort and filters
  TXDatasetSortType SortBy(TXField* field);
  QString SortFieldName() const;
  TXDatasetSortType SortType() const;
  TXDataSetOrderIndexes& OrderIndexes() { return orderIndexes_; }
  TXFiltroDataSet& XFiltro() { return filtro_; }
  // The filters set from the grid: a record is shown when all of them hold.
  TXFilters& GridFilters() { return gridFilters_; }

  // --- content
  // Raises when this dataset has pending changes; else takes the source's
  // content (records and change log).
  void CopiaDatiDa(TXDataSet* source);
  void LoadFromFile(const QString& fileName);
  void LoadFromStream(QIODevice* device);
  void Prepare() {}
  void Unprepare() {}
  // The result columns of the last open (store columns, in order).
  const std::vector<XColumnInfo>& Columns() const { return columns_; }
  // The SQL text the dataset reads with.
  virtual QString SelectText() const { return dataSet_->CommandText(); }
  // Puts the rows of a statement just run (a write's RETURNING rows) in
  // place of the store's, settled: nothing is left to send and the first
  // row is the current one. The statement's columns must be the last open's,
  // by name and in order; false, with nothing changed, when they differ or
  // the dataset is in a state a reread refuses (see RileggiRighe).
  bool AdottaRighe(XSqlStatement& statement);
  // The same for one row of values already in the store's form, by store
  // column (XRigaNuova): it becomes the only row, settled and current.
  // PuoAdottareRecord says beforehand whether the dataset takes it.
  bool PuoAdottareRecord() const;
  bool AdottaRecord(std::vector<QVariant> record);

  // XConnectedDataset
  void CloseForDisconnect() override;

 protected:
  friend class TXSQLDataLink;
  friend class TXProvider;
  friend class XApplicaModificheRun;
  bool FiresDataEvents() const override { return true; }
  void SetActive(bool value) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalRefresh() override;
  void InternalRefreshRecord() override;
  void DoAcceptRecord(TDataSet* dataSet, bool& accept) override;
  int DoApplyUpdates(const std::vector<TXDeltaRecord>& delta, int maxErrors) override;
  // Reconcile: OnReconcileError answers for this dataset, merge and refresh
  // read the server's row.
  bool HasReconcileHandler() const override;
  void DoReconcileError(const TXUpdateError& error, TXReconcileAnswer& action) override;
  void DoReconcileAnswer(const TXUpdateError& error, TXReconcileAnswer action,
                         const std::function<void()>& leaveDeleted) override;
  // Fetching by packets: the internal statement stays open between them.
  bool FetchPacket(int count) override;
  void ResetProvider() override;
  // Whether the connection is looked up again by DatabaseName at open.
  virtual bool RebindsByName() const { return true; }
  // Loads the internal dataset's rows into the store.
  void LoadFromSQL();
  // Runs the statement again (its parameters as set) and puts its rows in
  // place of the store's when the result has the columns of the last open
  // (names, types, sizes, origins): fields, dictionary and events stay as
  // they are. False, with nothing changed, when the structure differs or the
  // dataset is in a state a reopen would change (clone, index, master
  // values, grid filters, pending edit).
  bool RileggiRighe();
  // The server's current row of a record by its key; false when it is gone.
  bool ReadServerRow(TBookmark record, std::vector<QVariant>& values);
  // Reopens a detail when its master's values changed.
  void MasterChanged();
  // The field name of a result column (a subclass re-cases it from the
  // data dictionary).
  virtual QString FieldNameForColumn(const XColumnInfo& column);
  // Gives the fields the column flags and origins of the last open.
  void ApplyColumnFlags();
  // Between reading the rows and binding the fields (persistent fields of a
  // subclass get their companions here).
  virtual void BeforeBindFields() {}
  // Persistent text fields take the column sizes of this open; with the
  // connection's AvvisaSize a differing size is reported first.
  void ControllaDimensioniCampi();
  // Adds a field for every column without one (when the dataset has
  // persistent fields), visible or not; unknown types are skipped.
  void AddMissingFields(bool visible);
  int rowsAffected_ = 0;

  // Snapshot used by ApplicaModifiche.
  QByteArray xStream_;
  int xRecNo_ = 0;
  bool xEditing_ = false;
  bool hasSnapshot_ = false;
  QString internalLastError_;

 private:
  void RiapriConservandoStato();
  QString databaseName_;
  std::unique_ptr<TXSQLDataSet> dataSet_;
  std::unique_ptr<TXProvider> provider_;
  std::unique_ptr<TXSQLDataLink> dataLink_;
  TXDataSetOrderIndexes orderIndexes_{this};
  TXFiltroDataSet filtro_;
  TXFilters gridFilters_;
  QString masterFields_;
  QStringList valoriMaster_;
  bool chiudoIO_ = false;  // set while RiapriConservandoStato closes and opens
  bool streamLoading_ = false;
  std::vector<XColumnInfo> columns_;
  std::vector<TProviderFlags> columnFlags_;
  std::vector<int> packetKeep_;
  bool noResetFromOptions_ =
      false;  // "NO_RESET_CALL" came from poNoReset  // the statement's columns a packet keeps (all: empty)
  // The columns of the last open as the server described them, and whether
  // every one of them became a field.
  std::vector<XColumnInfo> serverColumns_;
  quint64 serverColumnsGen_ = 0;  // counts the assignments of serverColumns_
  bool allColumnsKept_ = false;
  // AdottaRighe: the statement columns (by ColumnsSerial) last found to be
  // those of the open, and the store types of the open's columns.
  quint64 adottaSerial_ = 0;
  quint64 adottaGen_ = 0;
  std::vector<TFieldType> adottaTipi_;
  std::vector<char> adottaStretti_;
  std::vector<TXDeltaRecord> pendingFailures_;
  QStringList lastApplyErrors_;
  TXDatabase* registeredOn_ = nullptr;
};

// Saves several datasets in one transaction of `db`; on failure the
// transaction is rolled back and every dataset is put back as it was
// (content and change log, current record, edit state).
void ApplicaModifiche(TXDatabase& db, const std::vector<TXDataSet*>& datasets);
