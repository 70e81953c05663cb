#pragma once
// TXlkTable: the lookup table of the business rules. A forward-only SQL
// dataset that holds at most the one row it last looked up: Locate and
// Lookup fetch that row with a one-row SELECT and skip the server when the
// row in hand already matches (always with Ottimizza, else within three
// seconds of the previous search).

#include "framework/data/XDatabaseTypes.h"
#include "framework/data/XSQLDataSet.h"

#include <QString>
#include <functional>
#include <vector>

class XSqlDialect;

class TXlkTable : public TXSQLDataSet {
 public:
  explicit TXlkTable(QObject* owner = nullptr);
  ~TXlkTable() override;

  const QString& DatabaseName() const { return databaseName_; }
  // Binds the table to the session's connection of that name (none when absent).
  void SetDatabaseName(const QString& name);
  const QString& TableName() const { return tableName_; }
  // Raises "E' necessario chiudere la tabella per impostare la proprietà
  // TableName!" when open.
  void SetTableName(const QString& name);
  bool Ottimizza() const { return ottimizza_; }
  void SetOttimizza(bool value) { ottimizza_ = value; }
  // SQL Server: read without shared locks. Only while closed.
  bool NoLock() const { return noLock_; }
  void SetNoLock(bool value);
  bool NoMetaData() const { return noMetaData_; }
  void SetNoMetaData(bool value) { noMetaData_ = value; }
  // The condition of the last search, with its values written in.
  const QString& LastWhere() const;

  // Milliseconds of a steady clock; replaceable (tests).
  std::function<qint64()> TickCount;

  void SetActive(bool value) override;
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {}) override;
  // The values of ResultFields (a list for several fields); an empty variant
  // when no row matches.
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) override;

 protected:
  void DoAfterOpen() override;

 private:
  bool Cerca(const QString& keyFields, const QVariant& keyValues, bool locate, TLocateOptions options);
  // The SELECT of the table alone (one row at most).
  QString InitialSelect() const;
  TTipoDataBase Kind() const;

  QString databaseName_;
  QString tableName_;
  bool ottimizza_ = true;
  qint64 lastTick_ = 0;
  // LastWhere is written when asked, from the last search's keys.
  mutable QString lastWhere_;
  mutable bool lastWhereWritten_ = true;
  const XSqlDialect* lastDialect_ = nullptr;
  QStringList lastNames_;
  std::vector<TFieldType> lastTypes_;
  QVariantList lastValues_;
  // The key fields of the last search, found again only when the fields
  // were made again (at every open) or the key names change.
  QString keyFieldsText_;
  QStringList keyNames_;
  std::vector<TXField*> keyFields_;
  quint64 opens_ = 0;
  quint64 keyFieldsOpen_ = ~quint64(0);
  bool noLock_ = false;
  bool noMetaData_ = true;
  bool tableNameModified_ = true;
};
