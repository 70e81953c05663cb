/*
 * Points TXDatabase connections at one logical database inside a scratch database and runs the
 * system scripts on it. ConfigureConnection only sets parameters. PrepareCompanyDatabase uses it
 * for a short-lived connection that applies the scripts, and OpenCompany prepares first, then
 * returns a second, open connection that the caller owns.
 */
#include "support/TestConnections.h"

#include "framework/data/XSystemScripts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace tavotest {

void ConfigureConnection(TXDatabase& db, const ScratchDatabase& scratch, const QString& logical,
                         TTipoDataBase sqliteKind) {
  if (scratch.backend == Backend::SQLite) {
    db.SetTipoDataBase(sqliteKind);
    db.SetParams({QStringLiteral("DataBase=") + scratch.filePath(logical + QStringLiteral(".sqlite"))});
    return;
  }
  db.SetTipoDataBase(tdbPostgreSQL);
  QStringList params;
  // Starts from the parameter list TXDatabase gives for PostgreSQL and then sets the scratch
  // server's values. Catalog takes the real database and DataBase the schema; `sqliteKind` plays
  // no part on this branch.
  TXDatabase::GetConnectionParameters(params, tdbPostgreSQL);
  db.SetParams(params);
  db.SetParamValue(QStringLiteral("HostName"), scratch.host);
  db.SetParamValue(QStringLiteral("Port"), QString::number(scratch.port));
  db.SetParamValue(QStringLiteral("Catalog"), scratch.database);
  db.SetParamValue(QStringLiteral("DataBase"), logical);
  db.SetParamValue(QStringLiteral("User_Name"), scratch.user);
}

void PrepareCompanyDatabase(const ScratchDatabase& scratch, const QString& logical) {
  if (scratch.backend == Backend::PostgreSQL) {
    // The schema must exist before a connection can choose it.
    const QString name = QStringLiteral("tavotest_schema_") + QUuid::createUuid().toString(QUuid::Id128);
    {
      QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
      c.setHostName(scratch.host);
      c.setPort(scratch.port);
      c.setUserName(scratch.user);
      c.setDatabaseName(scratch.database);
      if (!c.open()) throw XException(QStringLiteral("PostgreSQL: ") + c.lastError().text());
      QSqlQuery q(c);
      // Silences the notice PostgreSQL sends when IF NOT EXISTS finds the schema already there.
      q.exec(QStringLiteral("SET client_min_messages = warning"));
      // The schema name goes into the statement unquoted, so `logical` must be a plain identifier.
      if (!q.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + logical.toLower())) {
        throw XException(QStringLiteral("PostgreSQL: ") + q.lastError().text());
      }
      // The query has to release the connection before it is closed and, after the block, removed.
      q = QSqlQuery();
      c.close();
    }
    QSqlDatabase::removeDatabase(name);
  }
  TXDatabase db;
  ConfigureConnection(db, scratch, logical);
  db.Open();
  ApplicaScriptSistema(db);
  db.Close();
}

std::unique_ptr<TXDatabase> OpenCompany(const ScratchDatabase& scratch, const QString& logical) {
  PrepareCompanyDatabase(scratch, logical);
  auto db = std::make_unique<TXDatabase>();
  ConfigureConnection(*db, scratch, logical);
  db->Open();
  return db;
}

}  // namespace tavotest
