#pragma once
// TXSQLDataSet: the plain forward-only SQL dataset of the framework. It runs
// one statement with ":Name" parameters on a TXDatabase, shows the current
// row through its fields and moves forward only; ExecSQL runs a command and
// answers the rows it touched. The framework datasets (TXDataSet) read
// through one of these.

#include "framework/data/XDBClient.h"
#include "framework/data/XDataSetConnection.h"
#include "framework/data/XSQLStatement.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TXDatabase;
struct XProcedureResult;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
enum TSQLCommandType { ctQuery, ctTable, ctStoredProc };

// One parameter of a statement.
class TXParam {
 public:
  TXParam() = default;
  TXParam(const QString& name, TFieldType type, TParamType paramType = ptInput)
      : name_(name), dataType_(type), paramType_(paramType) {}

  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }
  // A parameter is bound once a value (null included) was given to it.
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }

  const QVariant& Value() const { return value_; }
  void SetValue(const QVariant& value);
  bool IsNull() const { return value_.isNull(); }
  void Clear() { SetValue(QVariant()); }
  QString AsString() const;
  void SetAsString(const QString& value);
  int AsInteger() const;
  void SetAsInteger(int value);
  long double AsFloat() const;
  void SetAsFloat(long double value);
  QDateTime AsDateTime() const;
  void SetAsDateTime(const QDateTime& value);
  void SetAsDate(const QDate& value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  // Value, type and bound state of another parameter.
  void Assign(const TXParam& other);

 private:
  QString name_;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_ = ptInput;
  QVariant value_;
  bool bound_ = false;
};

class TXParams {
 public:
  TXParams() = default;
  TXParams(const TXParams& other) { Assign(other); }
  TXParams& operator=(const TXParams& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const { return int(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  TXParam* operator[](int index) const { return items_[size_t(index)].get(); }
  TXParam* Items(int index) const { return items_[size_t(index)].get(); }
  // The first parameter of the name (without regard to case), or null.
  TXParam* FindParam(const QString& name) const;
  // FindParam or "Parametro '<name>' non trovato".
  TXParam* ParamByName(const QString& name) const;
  TXParam* CreateParam(TFieldType type, const QString& name, TParamType paramType = ptInput);
  void Clear() { items_.clear(); }
  // Copies names, types, values and bound states.
  void Assign(const TXParams& other);
  // Gives every parameter that has a namesake in `source` its value.
  void AssignValues(const TXParams& source);
  // The parameters of a statement, one per distinct name; parameters of the
  // same name already here keep their value.
  void ParseSQL(const QString& sql);
  // Values by upper-case name, as the statement binds them.
  QHash<QString, QVariant> ValuesByUpperName() const;
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<TXParam>> items_;
};

// The field type of a result column.
TFieldType XFieldTypeForColumn(const XColumnInfo& column);
// A value read from the server as the field type stores it.
QVariant XValueForFieldType(const QVariant& value, TFieldType type);

// Columns the replication adds to tables: hidden from every framework
// dataset ("[sysdateadded][sysdateupdated]...").
bool XNascondiCampiCRM(const QString& fieldName);

// The index list statement of a table on SQL Server (the system catalogue).
QString XSqlServerIndexQuery(const QString& table);

// The primary key columns of a table, from the catalogue (empty when none
// or when the catalogue cannot be read).
QStringList XPrimaryKeyColumns(TXDatabase& db, const QString& table);

class TXSQLDataSet : public TDataSet, private XConnectionHolder {
 public:
  explicit TXSQLDataSet(QObject* owner = nullptr);
  ~TXSQLDataSet() override;

  // --- connection and command
  TXDatabase* SQLConnection() const { return connection_; }
  void SetSQLConnection(TXDatabase* db);
  const QString& CommandText() const { return commandText_; }
  // Closes the dataset; with ParamCheck the parameters are parsed again
  // (values kept by name).
  void SetCommandText(const QString& text);
  TSQLCommandType CommandType() const { return commandType_; }
  void SetCommandType(TSQLCommandType type);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  TXParams& Params() { return params_; }
  const TXParams& Params() const { return params_; }
  TXParam* ParamByName(const QString& name) const { return params_.ParamByName(name); }
  // The master of a detail statement: unbound parameters take the master's
  // field values of the same name.
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source) { dataSource_ = source; }
  // The table whose primary key flags the fields (pfInKey) after open.
  const QString& TableName() const { return tableName_; }
  // The primary key of TableName as the catalogue gave it at the last open.
  const QStringList& PrimaryKey() const { return primaryKey_; }
  void SetTableName(const QString& table) { tableName_ = table; }
  bool Prepared() const { return prepared_; }
  void SetPrepared(bool value) { prepared_ = value; }
  // The command is an outside text (a search, a descriptor): every run of
  // it, its count too, is a read that leaves the session as it found it
  // (XLeggiTestoEsterno).
  bool TestoEsterno() const { return testoEsterno_; }
  void SetTestoEsterno(bool value) { testoEsterno_ = value; }

  // Runs a command (or the procedure); answers the rows it touched.
  int ExecSQL();
  int RowsAffected() const { return rowsAffected_; }
  // The row count of the statement, counted by the server; -1 when it
  // cannot be counted.
  int XRecordCount();
  // The result columns as the server described them (after open).
  const std::vector<XColumnInfo>& Columns() const { return columns_; }

  // --- TDataSet (forward only)
  QVariant GetFieldData(const TXField* field) const override;
  void First() override;
  void Next() override;
  void Prior() override;
  void Last() override;
  int MoveBy(int distance) override;
  bool Eof() const override { return eof_; }
  bool Bof() const override { return bof_; }
  int RecordCount() const override;
  int RecNo() const override { return Active() && !eof_ ? recNo_ : -1; }
  bool IsEmpty() const override { return !Active() || (bof_ && eof_); }

  // Reads every remaining row (TXDataSet's loading; no field is touched).
  // `sink` receives the row values, one per result column, in the form the
  // in-memory store keeps (XStoreValue).
  void FetchAll(const std::function<void(std::vector<QVariant>&&)>& sink);
  // The same for at most `count` rows (all when negative); answers the rows
  // handed. The dataset stays open on the next row, for the next packet.
  int FetchSome(int count, const std::function<void(std::vector<QVariant>&&)>& sink);
  // Closed, runs the query again and hands every row to `sink` as FetchAll
  // does, without opening: no field is built and no open or close event
  // fires. False, with nothing handed, when the result's columns are not
  // `expected` (compared by `same`) or one of them is hidden. Stays closed.
  bool RieseguiRighe(const std::vector<XColumnInfo>& expected,
                     const std::function<bool(const XColumnInfo&, const XColumnInfo&)>& same,
                     const std::function<void(std::vector<QVariant>&&)>& sink);

  // The procedure call of the command text and the parameters.
  QString StoredProcStatement() const;

 protected:
  bool FiresDataEvents() const override { return true; }
  void InternalOpen() override;
  void InternalClose() override;
  // Keeps the row in hand and frees the statement: the rows end after it.
  // A statement left unfinished keeps its read open on the server (on
  // SQLite the shared lock of the file, which stops every other
  // connection's commit there).
  void RilasciaCursore();
  // Open, runs `text` (with the parameters as they are) in place of the
  // statement: when its result has the columns of the last open (names,
  // types, sizes, origins) the fields stay, bound as they were, and take its
  // first row, without close or open events. False, with the dataset still
  // open on the old fields but without a row, when it cannot: someone
  // watches the open or close, the columns differ, or it is not a query;
  // the caller then closes and opens as usual. A failed run leaves the
  // dataset closed, as a failed reopen does.
  bool RiapriStessiCampi(const QString& text);

 private:
  void execute();
  void readRow();
  void applyKeyFlags();
  TXDatabase& connection() const;
  void ConnectionGone() override;

  TXDatabase* connection_ = nullptr;
  QString commandText_;
  TSQLCommandType commandType_ = ctQuery;
  bool paramCheck_ = true;
  bool prepared_ = false;
  bool testoEsterno_ = false;
  TXParams params_;
  TDataSource* dataSource_ = nullptr;
  QString tableName_;
  QString tableNameIndexes_;
  QStringList primaryKey_;
  int rowsAffected_ = 0;

  std::unique_ptr<XSqlStatement> statement_;
  QString statementSql_;  // the text statement_ was taken or prepared for
  void releaseStatement();
  // Rows of a procedure that runs as C++ code on the connection (SQLite).
  std::unique_ptr<XProcedureResult> procedureRows_;
  int procedurePos_ = 0;
  std::vector<XColumnInfo> columns_;
  std::vector<TFieldType> types_;
  // The current row. Its columns are read from the statement when a field
  // asks for them (a caller reads a few columns of a wide row), all at once
  // before the statement goes.
  mutable std::vector<QVariant> row_;
  mutable std::vector<char> unread_;  // per column: still on the statement
  void readColumn(size_t column) const;
  void readWholeRow() const;
  void clearRow() {
    row_.clear();
    unread_.clear();
  }
  std::vector<bool> narrow_;  // integer columns read as int
  bool storeForm_ = false;    // FetchAll: rows in the store's form
  bool eof_ = true, bof_ = true;
  int recNo_ = 0;
};
