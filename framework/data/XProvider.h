#pragma once
// The provider between a framework dataset and its internal SQL dataset: the
// update mode, the provider options and events, and the resolver that writes
// a dataset's delta to the database (docs/RESOLVER.md).

#include "framework/data/XDBClient.h"

#include <QFlags>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TXDataSet;
class TXDatabase;
class XSqlStatement;

enum TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };

enum TProviderOption {
  poFetchBlobsOnDemand = 0x1,
  poFetchDetailsOnDemand = 0x2,
  poIncFieldProps = 0x4,
  poCascadeDeletes = 0x8,
  poCascadeUpdates = 0x10,
  poReadOnly = 0x20,
  poAllowMultiRecordUpdates = 0x40,
  poDisableInserts = 0x80,
  poDisableEdits = 0x100,
  poDisableDeletes = 0x200,
  poNoReset = 0x400,
  poAutoRefresh = 0x800,
  poPropogateChanges = 0x1000,
  poAllowCommandText = 0x2000,
  poRetainServerOrder = 0x4000,
  poUseQuoteChar = 0x8000,
};
Q_DECLARE_FLAGS(TProviderOptions, TProviderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderOptions)

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TResolverResponse { rrSkip, rrAbort, rrMerge, rrApply, rrIgnore };
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

TUpdateKind XUpdateKindOf(TUpdateStatus status);

// A change that the database refused.
class EUpdateError : public EDBClient {
 public:
  EUpdateError(QString message, QString nativeCode = {})
      : EDBClient(std::move(message)), nativeCode_(std::move(nativeCode)) {}
  const QString& NativeCode() const { return nativeCode_; }

 private:
  QString nativeCode_;
};

// One column of the delta as the resolver writes it.
struct TXDeltaColumn {
  QString FieldName;   // the dataset's field (store column)
  QString ColumnName;  // the column of the update table
  TFieldType DataType = ftUnknown;
  TProviderFlags Flags;       // as the field had them; OnUpdateData may change them
  bool InUpdateTable = true;  // false: another table of a join, or an expression
};

// What OnUpdateData and the record events see.
struct TXUpdateDelta {
  explicit TXUpdateDelta(const std::vector<TXDeltaRecord>& records) : Records(records) {}
  QString TableName;
  std::vector<TXDeltaColumn> Columns;
  const std::vector<TXDeltaRecord>& Records;
  TXDeltaColumn* FindColumn(const QString& fieldName);
  int IndexOf(const QString& fieldName) const;
};

// A failed entry of an apply.
struct XApplyFailure {
  TBookmark RecordId = 0;
  TUpdateKind Kind = ukModify;
  QString Message;
  QString NativeCode;
};

struct XApplyResult {
  int ErrorCount = 0;
  std::vector<TBookmark> Applied;  // entries written, in change order
  std::vector<XApplyFailure> Failures;
};

class TXProvider {
 public:
  TXProvider() = default;
  ~TXProvider();
  TXProvider(const TXProvider&) = delete;
  TXProvider& operator=(const TXProvider&) = delete;

  TUpdateMode UpdateMode = upWhereAll;
  TProviderOptions Options;

  // The update table (set `tableName`); without a handler the first table of
  // the statement's FROM clause.
  std::function<void(TXProvider* sender, TXDataSet* dataSet, QString& tableName)> OnGetTableName;
  // Called once per apply before anything is written.
  std::function<void(TXProvider* sender, TXUpdateDelta& delta)> OnUpdateData;
  // Before an entry is written; `applied` true: the handler wrote it.
  std::function<void(TXProvider* sender, TXUpdateDelta& delta, int record, TUpdateKind kind, bool& applied)>
      BeforeUpdateRecord;
  std::function<void(TXProvider* sender, TXUpdateDelta& delta, int record, TUpdateKind kind)> AfterUpdateRecord;
  std::function<void(TXProvider* sender, const EUpdateError& error, TUpdateKind kind, TResolverResponse& response)>
      OnUpdateError;

  // Writes the delta of `dataSet` (docs/RESOLVER.md); leaves the change log
  // to the caller.
  XApplyResult Resolve(TXDataSet& dataSet, const std::vector<TXDeltaRecord>& delta, int maxErrors);

  // The update table of a dataset.
  QString UpdateTableName(TXDataSet& dataSet);

 private:
  // The statement of one shape of entry (see shapeOf) and where its values come from.
  struct Plan {
    QString sql;
    std::vector<std::pair<bool, int>> params;  // (original value?, column) in the order of the marks
    bool coversKey = false;                    // the WHERE pins every primary-key column
    XSqlStatement* statement = nullptr;        // its prepared statement, for this apply
  };
  Plan planFor(const TXUpdateDelta& delta, const QByteArray& shape) const;
  XSqlStatement& statementFor(TXDatabase& db, const QString& sql);
  QHash<QByteArray, Plan> plans_;
  QHash<QString, std::shared_ptr<XSqlStatement>> cache_;
  QStringList primaryKey_;
};

// The first table of a SELECT's FROM clause (empty when there is none).
QString XMainTableOfSelect(const QString& sql);
