#pragma once
// Notification scripts: the JSON documents that say how a dashboard figure
// is computed (a parameterised query, typed parameters, the typed columns it
// returns, which column is the figure, a title and a hint with "{Name}"
// placeholders, an optional detail query, whether the result is cached), the
// runner that evaluates one script with the cache table TileValues, and the
// builder that evaluates a set of them, synchronously or on a worker thread
// with a connection of its own.
//
// "{Name}" placeholders in the queries become bound ":Name" parameters; a
// parameter's value never becomes SQL text.

#include "framework/data/XDatabaseTypes.h"
#include "framework/data/XErrors.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;
class TXDatabase;
class TXQuery;

class ENotificationScript : public XException {
 public:
  using XException::XException;
};

enum TNScriptVarType : quint8 { svtUndefined = 0, svtInteger = 1, svtFloat = 2, svtDate = 3, svtText = 4 };

class TNScriptVar {
 public:
  TNScriptVar() = default;
  TNScriptVar(const QString& name, const QString& typeName, const QString& value);
  TNScriptVar(const QString& name, TNScriptVarType type, const QString& value);

  const QString& Name() const { return FName; }
  // An empty name or letters and digits only, else "Nome variabile non valido!".
  void SetName(const QString& name);
  TNScriptVarType VarType() const { return FVarType; }
  void SetVarType(TNScriptVarType type) { FVarType = type; }
  QString VarTypeName() const { return GetVarTypeNameByType(FVarType); }
  const QString& Value() const { return FValue; }
  void SetValue(const QString& value) { FValue = value; }

  QString FormattedValue() const;
  QDateTime AsDateTime() const;
  int AsInteger() const;
  QString AsString() const;

  static bool IsValidName(const QString& name);
  static bool IsValidValueForType(const QString& value, TNScriptVarType type);
  static void GetFunctionListByVarType(TNScriptVarType type, QStringList& list);
  static QString GetVarTypeNameByType(TNScriptVarType type);
  static TNScriptVarType GetVarTypeByTypeName(const QString& name);
  // NAME(N) split into the trimmed name and N; a plain value gives itself and 0.
  // Raises "Espressione non valida: ..." when N is not an integer.
  static void ParseExpression(const QString& value, QString& name, int& n);
  // The date functions' today: the system date unless a test sets another.
  static QDate Today();
  static void SetToday(const QDate& day);  // an invalid date goes back to the system date

 private:
  QString FName;
  TNScriptVarType FVarType = svtUndefined;
  QString FValue;
};

class TNScriptVars {
 public:
  TNScriptVar* Add(std::unique_ptr<TNScriptVar> var);
  TNScriptVar* GetVarByName(const QString& name) const;  // ignoring case
  int Count() const { return int(FItems.size()); }
  TNScriptVar* Item(int i) const { return FItems.at(i).get(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TNScriptVar>> FItems;
};

class TNotificationScript {
 public:
  TNotificationScript(const QString& scriptID, const QString& json);
  TNotificationScript(const QString& scriptID, QObject* tileObject, const QString& json);

  void LoadFromJSON(const QString& json);
  QString AsJSON() const;

  const QString& ScriptID() const { return FScriptID; }
  TNScriptVars& Params() { return FParams; }
  const TNScriptVars& Params() const { return FParams; }
  TNScriptVars& Values() { return FValues; }
  const TNScriptVars& Values() const { return FValues; }
  const QString& SelectText() const { return FSelectText; }
  const QString& DetailSelectText() const { return FDetailSelectText; }
  bool NoCache() const { return FNoCache; }
  const QString& Title() const { return FTitle; }
  const TNScriptVar& Value() const { return FValue; }
  // The value of the entry of "Values" named by "Valore".
  QString ActualValue() const;
  const QString& Hint() const { return FMessage; }
  const QString& SceltaMenu() const { return FSceltaMenu; }
  void SetSceltaMenu(const QString& v) { FSceltaMenu = v; }
  QObject* TileObject() const { return FTileObject; }
  void SetTileObject(QObject* tile) { FTileObject = tile; }

  // A text with every "{Name}" of the parameters turned into ":Name" (ignoring case).
  QString ParameterisedText(const QString& text) const;
  // Binds the script's parameters to the query's parameters of the same names.
  static void SetParamValues(QSqlQuery& query, const QString& preparedText, const TNotificationScript& script,
                             TTipoDataBase kind);
  static void SetParamValues(TXQuery& query, const TNotificationScript& script);
  // The detail query: closed, its text the detail text with bound parameters, the parameters bound.
  void InitDetailQuery(TXQuery& query) const;

 private:
  QString FScriptID;
  TNScriptVars FParams, FValues;
  QString FSelectText;
  bool FNoCache = false;
  QString FDetailSelectText;
  QString FTitle;
  TNScriptVar FValue;
  QString FMessage;
  QString FSceltaMenu;
  QObject* FTileObject = nullptr;
};

enum TNotificationResultState { nrsUndefined = 0, nrsCompleted = 1, nrsErrors = 2 };

class TNotificationScriptResult {
 public:
  explicit TNotificationScriptResult(TNotificationScript* script = nullptr) : FScript(script) {}
  TNotificationScript* Script() const { return FScript; }
  QString FTitle, FMessage, FValue;
  QDateTime FLastUpdated;
  TNotificationResultState FResultState = nrsUndefined;
  const QString& Titolo() const { return FTitle; }
  const QString& Messaggio() const { return FMessage; }
  const QString& Valore() const { return FValue; }
  const QDateTime& UltimoAggiornamento() const { return FLastUpdated; }
  TNotificationResultState Stato() const { return FResultState; }

 private:
  TNotificationScript* FScript;
};

using TNotificationScriptResults = std::vector<std::unique_ptr<TNotificationScriptResult>>;

class TNotificationScriptRunner {
 public:
  int FValidTimeInterval = 300;  // seconds
  // Fills the result; a failure of the script becomes a result "!!!" with the error text.
  void Execute(QSqlDatabase& db, TTipoDataBase kind, TNotificationScript& script, TNotificationScriptResult& result);

 private:
  bool ReadCache(QSqlDatabase& db, TTipoDataBase kind, const TNotificationScript& script,
                 TNotificationScriptResult& result);
  void WriteCache(QSqlDatabase& db, TTipoDataBase kind, const TNotificationScript& script,
                  const TNotificationScriptResult& result);
};

class TNotificationThread;

class TNotificationBuilder : public QObject {
  Q_OBJECT
 public:
  explicit TNotificationBuilder(TXDatabase* connection, QObject* parent = nullptr);
  ~TNotificationBuilder() override;

  TNotificationScript* AddScript(const QString& id, const QString& json);
  void ClearScripts();
  // Runs every script on a connection of its own; a failure to open it is raised.
  const TNotificationScriptResults& Execute();
  // The same on a worker thread; OnComplete then runs on the user-interface thread.
  void ExecuteAsync();
  TNotificationScript* GetScriptByTileObject(const QObject* tile) const;
  bool IsRunning() const { return FRunning.load(); }
  std::function<void()> OnComplete;
  int ValidTimeInterval() const { return FValidTimeInterval; }
  void SetValidTimeInterval(int seconds) { FValidTimeInterval = seconds; }
  const TNotificationScriptResults& ScriptResults() const { return FScriptResults; }
  const std::vector<std::unique_ptr<TNotificationScript>>& Scripts() const { return FScripts; }

  // Runs the scripts (either thread): results rebuilt; a failure to open the connection is raised.
  void RunScripts(const std::atomic<bool>* stop = nullptr);

 signals:
  void Completed(quint64 run);

 private:
  friend class TNotificationThread;
  void StopWorker();
  void OnCompleted(quint64 run);

  TXDatabase* FSQLConnection;
  QString FSourceConnectionName;
  TTipoDataBase FKind = tdbSconosciuto;
  QStringList FSessionSetup;  // statements that give the own connection the session of the given one
  std::vector<std::unique_ptr<TNotificationScript>> FScripts;
  TNotificationScriptResults FScriptResults;
  std::unique_ptr<TNotificationThread> FRunScriptsThread;
  int FValidTimeInterval = 300;
  std::atomic<bool> FRunning{false};
  quint64 FRun = 0;
};

class TNotificationThread : public QThread {
  Q_OBJECT
 public:
  TNotificationThread(TNotificationBuilder* manager, quint64 run) : FManager(manager), FRunId(run) {}
  void Stop() { FStop = true; }

 protected:
  void run() override;

 private:
  TNotificationBuilder* FManager;
  quint64 FRunId;
  std::atomic<bool> FStop{false};
};
