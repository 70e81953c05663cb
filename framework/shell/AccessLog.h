#pragma once
// The access log: one LogAccessi row of the login database per logon, logoff,
// opening and closing of a child view (who, which view, from which computer
// and operating-system account).
//
// Every row is written on a connection of its own, opened and closed for that
// row, so it is committed whatever becomes of a transaction open on the
// program's connections. A failed write never reaches the caller: it leaves a
// warning in the application log (category "tavo.shell.accesslog") and the
// program goes on.

#include <QLoggingCategory>
#include <QString>

class TXDatabase;

Q_DECLARE_LOGGING_CATEGORY(lcAccessLog)

enum TXAccessLogType { altLogon, altLogOff, altFormOpen, altFormClose };

// The Operazione text of a log type; raises "Tipo log non riconosciuto!"
// for a value outside the four.
QString AccessLogOperation(TXAccessLogType type);

class TXAccessLogManager {
 public:
  // The process's one manager, inactive until Initialize. The computer and
  // operating-system user are taken when it is created.
  static TXAccessLogManager& Instance();

  // Binds the manager to the connection whose kind and parameters each write
  // copies (not owned; ScollegaConnessione before it goes) and activates it.
  // loginDatabase: the "DataBase" parameter that reaches the login database
  // from that connection's server (PostgreSQL schema or SQL Server database,
  // SQLite file); empty when the connection is on the login database itself.
  // idUtente: the user code the rows carry; the first one given is kept for
  // the whole run.
  void Initialize(TXDatabase* connection, int idUtente, const QString& loginDatabase = QString());

  // Writes one row. Ignored while inactive. Raises "LogAccess: SQLConnection
  // non definita" without a connection and "Tipo log non riconosciuto!" for
  // an unknown type; every other failure is logged and swallowed. True when
  // the row was written.
  bool LogAccess(TXAccessLogType type, const QString& formName = QString(), const QString& formDescription = QString(),
                 const QString& formDetail = QString());

  // The connection is going away: the manager forgets it and becomes
  // inactive when it was bound to it.
  void ScollegaConnessione(const TXDatabase* connection);

  bool Active() const { return active_; }
  int IdUtente() const { return idUtente_; }
  const QString& Computer() const { return computer_; }
  const QString& NTUser() const { return ntUser_; }

  // Back to the state of a new manager (tests).
  void Reset();

 private:
  TXAccessLogManager();
  void writeRow(const QString& operation, const QString& formName, const QString& formDescription,
                const QString& formDetail);

  bool active_ = false;
  TXDatabase* connection_ = nullptr;
  QString loginDatabase_;
  int idUtente_ = 0;
  bool idUtenteSet_ = false;
  QString computer_;
  QString ntUser_;
};
