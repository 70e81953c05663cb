#pragma once
// TXDatabase: the one connection class of the framework, over a Qt SQL
// connection, and TBRVSession, the process-wide list of live connections.
//
// A connection knows its kind (TTipoDataBase) and renders what differs
// between servers through its dialect (XDialect.h). Logical databases:
//  - SQL Server: one database per logical database ("DataBase" parameter).
//  - PostgreSQL: one server database ("Catalog" parameter) with one schema per
//    logical database; the "DataBase" parameter names the schema (lower case),
//    which becomes the search path; "Db.dbo.Table" in statements becomes
//    "db.table".
//  - SQLite: one file per logical database ("DataBase" parameter is the file);
//    a statement naming "Db.dbo.Table" gets the file of Db attached as schema
//    Db (SetAttachedDatabaseFile, or Db + ".sqlite" beside the main file).
//
// Statements: ExecSQL runs one statement with bound parameters (":Name")
// after the dialect has prepared it; errors raise EXSQLError.

#include "framework/data/XDataSetConnection.h"
#include "framework/data/XDatabaseTypes.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TXDatabase;
class XLettureCorsa;

// The data-dictionary descriptor cache of one connection (defined with the
// data dictionary). The connection owns it and frees it first when it goes.
class TXDescrittoriCache;
class XSqlStatement;
class TXDataSet;

// A dataset open on a connection. Datasets add themselves when they become
// active and remove themselves when they close; a disconnect with
// AutoCloseCDS closes each of them.
class XConnectedDataset {
 public:
  virtual ~XConnectedDataset() = default;
  virtual void CloseForDisconnect() = 0;
};

// A statement that failed on the server: the server's text, its native code
// (SQLSTATE on PostgreSQL, the extended result code on SQLite, the error
// number on SQL Server) and the statement.
class EXSQLError : public EXDatabaseError {
 public:
  EXSQLError(QString message, QString nativeCode, QString statement)
      : EXDatabaseError(std::move(message)), nativeCode_(std::move(nativeCode)), statement_(std::move(statement)) {}
  const QString& NativeCode() const { return nativeCode_; }
  const QString& Statement() const { return statement_; }

 private:
  QString nativeCode_;
  QString statement_;
};

// The rows a shipped procedure answers.
struct XProcedureResult {
  QStringList columns;
  QList<QVariantList> rows;
  QVariant FirstValue() const { return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first(); }
};

class TXDatabase {
 public:
  TXDatabase();
  ~TXDatabase();
  TXDatabase(const TXDatabase&) = delete;
  TXDatabase& operator=(const TXDatabase&) = delete;

  // --- properties ---
  const QString& DatabaseName() const { return databaseName_; }
  // Raises "Il database '<name>' è già presente!" when another connection
  // of the session bears the name (without regard to case).
  void SetDatabaseName(const QString& name);
  // A read-only connection refuses every write on the server side:
  // PostgreSQL sessions start with default_transaction_read_only, SQLite
  // files (attached ones too) are opened read-only. Takes effect at the next
  // connect.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  // The driver name the company record carries; the kind chooses the driver.
  const QString& DriverName() const { return driverName_; }
  void SetDriverName(const QString& value) { driverName_ = value; }
  // Runs after every successful connect (a failure of the handler closes the
  // connection again and reaches the caller of Open).
  using AfterConnectHandler = std::function<void(TXDatabase&)>;
  void SetAfterConnect(AfterConnectHandler handler) { afterConnect_ = std::move(handler); }
  TTransIsolation TransIsolation() const { return transIsolation_; }
  void SetTransIsolation(TTransIsolation value) { transIsolation_ = value; }
  bool FiltraKSQL() const { return filtraKSQL_; }
  void SetFiltraKSQL(bool value) { filtraKSQL_ = value; }
  const QString& CodiceDitta() const { return codiceDitta_; }
  void SetCodiceDitta(const QString& value) { codiceDitta_ = value; }
  // The standard and custom dictionary folders, each ending in "/" when set.
  const QString& Dizionario() const { return pathDizionario_; }
  const QString& PathCustom() const { return pathCustom_; }
  // "standard[;custom]". Raises "Impossibile indicare più di due path per il
  // dizionario!" for a third folder.
  QString PathDizionario() const;
  void SetPathDizionario(const QString& value);
  TTipoDataBase TipoDataBase() const { return tipoDataBase_; }
  // Ignored while connected.
  void SetTipoDataBase(TTipoDataBase value);
  TUsoMaiuscole UsoMaiuscole() const { return usoMaiuscole_; }
  // Ignored while connected.
  void SetUsoMaiuscole(TUsoMaiuscole value);
  bool AvvisaSize() const { return avvisaSize_; }
  void SetAvvisaSize(bool value) { avvisaSize_ = value; }
  bool AutoCloseCDS() const { return autoCloseCDS_; }
  void SetAutoCloseCDS(bool value) { autoCloseCDS_ = value; }
  // The server's version line; empty when not connected or not asked.
  QString VersioneDBServer();
  const XSqlDialect& Dialect() const { return XSqlDialect::ForKind(tipoDataBase_); }

  // --- parameters ("Name=Value" lines; names without regard to case) ---
  const QStringList& Params() const { return params_; }
  void SetParams(const QStringList& lines) { params_ = lines; }
  QString ParamValue(const QString& name) const;
  void SetParamValue(const QString& name, const QString& value);
  QString GetParametro(TTipoParametro tipo) const;
  // Raises "Il database è già connesso!" while connected.
  void SetParametro(TTipoParametro tipo, const QString& value);
  static void GetConnectionParameters(QStringList& params, TTipoDataBase kind);

  // --- connection ---
  void Open();
  void Close();
  bool Connected() const { return connected_; }
  void SetConnected(bool value) { value ? Open() : Close(); }
  // A connection that connects again on its next use after a close (the
  // connections module's two, closed when the company is set up again): the
  // statements open it instead of raising "Il database non è connesso!".
  void SetRiconnettiAlBisogno(bool value) { reconnectOnUse_ = value; }
  bool RiconnettiAlBisogno() const { return reconnectOnUse_; }
  // True when connected, after opening the connection when it reconnects on
  // use (a failed open raises).
  bool EnsureConnected();
  // The tag stored in the server session (computed at connect unless set).
  QString ConnectionTag() const;
  void SetConnectionTag(const QString& tag) { tagOverride_ = tag; }
  // The running program's file name without folder and extension.
  static QString ProgramName();
  // The Qt connection (valid while connected).
  QSqlDatabase& Connection() { return db_; }
  // The logical database this connection is on (the "DataBase" parameter;
  // SQLite: the file's name without folder and extension).
  QString LogicalDatabase() const;
  // SQLite: the file of another logical database, attached when a statement
  // names it.
  void SetAttachedDatabaseFile(const QString& logicalName, const QString& path);
  // Makes an empty logical database beside this one (PostgreSQL: a schema;
  // SQLite: nothing, files are made when opened; SQL Server: the database).
  void CreaDatabaseLogico(const QString& name);

  // --- transactions (one at a time) ---
  void StartTransaction();
  // A transaction that writes: SQLite takes the write lock of every attached
  // file at once (BEGIN IMMEDIATE, waiting within the busy timeout), so a
  // writer that commits meanwhile is waited for instead of refusing the
  // later lock upgrade; the other servers start a plain transaction.
  void StartWriteTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }
  // Runs a step whose errors are to be ignored: inside a transaction under a
  // savepoint, so that on PostgreSQL a failure does not abort the
  // transaction. False (and the message in `error`) when the step raised;
  // raises when the step's savepoint cannot be rolled back (its writes, or
  // the transaction itself, would be lost without a word).
  bool RunIgnoringErrors(const std::function<void()>& step, QString* error = nullptr);
  // Saves several datasets in one transaction of this connection (see the
  // free ApplicaModifiche in XDataSet.h; defined there).
  void ApplicaModifiche(const std::vector<TXDataSet*>& Datasets);

  // --- statements ---
  // The statement as the server gets it (dialect checks and names; SQLite
  // attaches the databases it names).
  QString PrepareSQL(const QString& sql);
  // Runs one statement with bound ":Name" parameters (keys with or without
  // the colon). Dates and times are bound in the server's stored form.
  QSqlQuery ExecSQL(const QString& sql, const QVariantMap& params = {});
  // The first column of the first row (null without rows); through the
  // statement cache.
  QVariant ScalarValue(const QString& sql, const QVariantMap& params = {});
  // Runs one statement on a query prepared once per connection and text,
  // re-bound at each call, and hands it to `use`, which reads it before
  // returning (the query is reset after). The text must carry only bound
  // values (":Name"), never a value of its own, or the cache would keep one
  // statement per value. A nested call on the same text gets a query of its
  // own; a statement that fails is prepared again once (its table may have
  // changed). The cache goes when the connection closes and when a statement
  // changes the schema.
  void WithStatement(const QString& sql, const QVariantMap& params, const std::function<void(QSqlQuery&)>& use);
  // How many statements the cache holds (tests).
  int CachedStatementCount() const { return int(statements_.size()); }
  // The datasets' statements, kept prepared between opens by their text:
  // TakeStatement hands one over (null when none is kept), KeepStatement
  // takes a finished one back. They go, like the cache above, when the
  // connection closes and when a statement changes the schema.
  std::unique_ptr<XSqlStatement> TakeStatement(const QString& sql);
  void KeepStatement(const QString& sql, std::unique_ptr<XSqlStatement> statement);
  // The same for a caller that runs one text again and again: its place in
  // the cache is remembered, so neither step looks the text up while the
  // caller passes the very string (the same shared text) it passed before
  // and the cache was not cleared meanwhile.
  struct KeptPlace {
    QString sql;  // holds the text's data, so no other text takes its address
    const TXDatabase* owner = nullptr;
    std::unique_ptr<XSqlStatement>* slot = nullptr;
    quint64 generation = 0;
  };
  std::unique_ptr<XSqlStatement> TakeStatement(const QString& sql, KeptPlace& place);
  void KeepStatement(const QString& sql, std::unique_ptr<XSqlStatement> statement, KeptPlace& place);
  int KeptStatementCount() const;
  // The reads a batch run keeps for its length (XLettureCorsa.h); null
  // outside such a run.
  XLettureCorsa* LettureCorsa() const { return letture_.get(); }
  // What the PostgreSQL catalogue said of the tables (by oid: name and
  // column names by number) and types (by oid: name) of the results read on
  // this connection, so a result describes itself without asking again. It
  // goes with the statement caches.
  struct PgCatalogue {
    QHash<quint32, QString> tableNames;
    QHash<QPair<quint32, int>, QString> columnNames;
    QHash<quint32, QString> typeNames;
  };
  PgCatalogue& PostgresCatalogue() { return pgCatalogue_; }
  // Calls a shipped procedure with text arguments: SQL Server EXEC,
  // PostgreSQL a function, SQLite a C++ procedure of the connection.
  XProcedureResult CallProcedure(const QString& name, const QStringList& arguments);

  // --- SQL text services ---
  QString FormatDataSQL(const QDateTime& value) const { return Dialect().FormatDataSQL(value); }
  QString FormatDataSQL(const QDate& value) const { return Dialect().FormatDataSQL(value); }
  QString LetteraleSQLUnicode(const QString& text) const { return Dialect().LetteraleSQLUnicode(text); }
  QString NomeTabellaSemplice(const QString& table) const { return Dialect().NomeTabellaSemplice(table); }
  bool IsDuplicateKeyError(const std::exception& e) const;
  // The text of a failed statement for the user: the server's text, preceded
  // by a plain explanation when the write was refused because the connection
  // is read-only.
  QString ServerErrorText(const QString& serverText, const QString& nativeCode) const;
  // What the user reads when a wait for another program's lock ran out.
  static QString LockTimeoutText();

  // --- catalogue and session ---
  // The number of distinct tags of this program on this database (999 and a
  // warning when the count fails).
  int GetUtentiCollegati();
  void GetFieldNames(const QString& tableName, QStringList& list);
  void GetFileNames(QStringList& lista);
  // External tables, read from ElencoView at connect: "TABELLA=NomeDB".
  const QStringList& ListaViews() const { return listaViews_; }
  bool IsExternalTable(const QString& table) const;

  // --- reservations and counters ---
  bool Prenota(const QString& tabella, const QString& gruppo, const QString& chiave);
  void Rilascia(const QString& tabella, const QString& gruppo, const QString& chiave);
  int GetContatore(const QString& tabella);
  // A new key of a table whose key field draws its counter ("+++"): handed
  // out from a block of numbers drawn at once on the counters connection
  // (`previste` of them when the caller knows how many rows it still writes,
  // at most 64; 64 otherwise). The counter's rule holds: never the same key
  // twice, across connections and processes; what a block leaves unused (a
  // rolled-back document, a process that ends) is a gap. Document numbers
  // and protocols are not keys: they keep their own one-at-a-time draws.
  int PrelevaChiave(const QString& tabella, int previste = 0);
  bool CheckContatoreTabella(const QString& tabella);
  // The connection counters are drawn on (made on first use): PostgreSQL and
  // SQL Server a second connection in autocommit; SQLite the counters file
  // beside the database file (so a draw never waits for this connection's
  // own transaction).
  QSqlDatabase& CounterConnection();
  // What the draws keep on the counters connection (their statements,
  // prepared once); released before that connection closes.
  std::shared_ptr<void>& CounterDrawState() { return counterDrawState_; }
  // The counter field of a table (the descriptor field whose default is
  // "+++"), or empty when the table has no descriptor or no such field.
  // The data dictionary installs it.
  using CounterFieldLookup = std::function<QString(TXDatabase&, const QString& table)>;
  // Answers the lookup it replaces, so a caller can put it back.
  static CounterFieldLookup SetCounterFieldLookup(CounterFieldLookup lookup);
  // Identifies this connected life of the connection (SQLite reservations).
  const QString& SessionToken() const { return sessionToken_; }

  // --- datasets open on the connection ---
  void AddDataset(XConnectedDataset* dataset);
  void RemoveDataset(XConnectedDataset* dataset);
  const QList<XConnectedDataset*>& Datasets() const { return datasets_; }
  // --- holders of the connection, told when it goes (see XConnectionHolder) ---
  void AddHolder(XConnectionHolder* holder);
  void RemoveHolder(XConnectionHolder* holder);

  // --- the data-dictionary descriptor cache slot ---
  const std::shared_ptr<TXDescrittoriCache>& DescrittoriCache() const { return descrittoriCache_; }
  void SetDescrittoriCache(std::shared_ptr<TXDescrittoriCache> cache) { descrittoriCache_ = std::move(cache); }

 private:
  void openPlatformConnection();
  void configureSession(QSqlDatabase& c, bool counterConnection);
  void setPostgresTimeZone(QSqlDatabase& c);
  void readExternalTables();
  void closeCounterConnection();
  void attachDatabases(const QStringList& names);
  QString postgresSchema() const;
  QSqlQuery run(QSqlDatabase& c, const QString& sql, const QVariantMap& params);
  [[noreturn]] void throwQueryError(const QSqlQuery& q, const QString& sql) const;
  // A failed begin or commit: the step, then the lock text or the driver's.
  QString transactionErrorText(const QString& step, const QSqlError& e) const;
  void clearStatementCache();
  QVariant bindable(const QVariant& v) const;

  int globalContatore_ = 0;
  bool readOnly_ = false;
  QString driverName_;
  AfterConnectHandler afterConnect_;
  QString databaseName_;
  TTransIsolation transIsolation_ = tiReadCommitted;
  bool filtraKSQL_ = false;
  QString codiceDitta_;
  QString pathDizionario_;
  QString pathCustom_;
  std::shared_ptr<TXDescrittoriCache> descrittoriCache_;
  TTipoDataBase tipoDataBase_ = tdbSconosciuto;
  TUsoMaiuscole usoMaiuscole_ = umNessuno;
  bool avvisaSize_ = false;
  QStringList listaViews_;
  bool autoCloseCDS_ = true;
  QList<XConnectedDataset*> datasets_;
  std::unordered_set<XConnectionHolder*> holders_;
  bool reconnectOnUse_ = false;

  QStringList params_;
  QString connectionName_;
  QSqlDatabase db_;
  QString counterConnectionName_;
  QSqlDatabase counterDb_;
  std::shared_ptr<void> counterDrawState_;
  std::unique_ptr<QSqlQuery> counterQuery_;       // PostgreSQL: the draw, prepared once
  std::unique_ptr<QSqlQuery> counterBlockQuery_;  // PostgreSQL: a block's draw
  // The keys drawn and not yet handed out, by upper-case table name.
  struct BloccoChiavi {
    qint64 prossima = 1;
    qint64 ultima = 0;
  };
  QHash<QString, BloccoChiavi> blocchiChiavi_;
  // Adds `quante` to the table's counter in one draw; the block's last number.
  qint64 prelevaBlocco(const QString& nome, int quante);
  bool connected_ = false;
  // Whether the schema holds the release procedure (PostgreSQL; -1 not asked yet this connection).
  int rilasciaPresente_ = -1;
  bool inTransaction_ = false;
  int savepointSerial_ = 0;
  QString tagOverride_;
  QString tag_;
  QString sessionToken_;
  // The statement cache: per statement text, its prepared query and the
  // names bound last (a name not bound again is bound as NULL).
  struct CachedStatement {
    QSqlQuery query;
    QStringList names;
  };
  std::unordered_map<QString, std::unique_ptr<CachedStatement>> statements_;
  friend class XLettureCorsaAttive;
  std::shared_ptr<XLettureCorsa> letture_;
  std::unordered_map<QString, std::unique_ptr<XSqlStatement>> kept_;
  // Unique in the process: a new one at every clear of kept_ and for every
  // connection object, so that no remembered place outlives its map entry.
  static quint64 nextKeptGeneration();
  quint64 keptGeneration_ = nextKeptGeneration();
  PgCatalogue pgCatalogue_;
  QHash<QString, QString> attachFiles_;  // upper-case logical name -> file
  QStringList attached_;                 // upper-case names attached now
};

// The process-wide list of live connections.
class TBRVSession {
 public:
  void AddDatabase(TXDatabase* db);
  void RemoveDatabase(TXDatabase* db);
  // The first connection with the name (without regard to case), or null.
  TXDatabase* GetDatabaseByName(const QString& name) const;
  // The names that are not empty, sorted.
  void GetListaDatabases(QStringList& lista) const;
  TXDatabase* GetDatabaseByIndex(int index) const;
  // Whether the connection is still alive (long-lived holders of a pointer).
  bool Contains(const TXDatabase* db) const;
  int Count() const;

 private:
  // Connections are made and dropped on any thread (a worker's own
  // connection, parallel builders): the list is guarded.
  mutable QMutex mutex_;
  QList<TXDatabase*> lista_;
};

TBRVSession& BRVSession();

// What a user reads when a PostgreSQL server refuses the connection: an
// Italian sentence that says what to check (the password file, the server's
// address, whether it runs), with the server's own text beside it.
QString SpiegaErroreConnessionePostgreSQL(const QString& error, const QString& host, int port, const QString& user);
