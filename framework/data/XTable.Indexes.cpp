#include "framework/data/XTable.Indexes.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XSQLDataSet.h"

#include <QSqlQuery>

namespace {

// Adds a column to the index of that name (made on first sight).
void AddColumn(std::vector<TIndexDef>& list, const QString& index, const QString& column, TIndexOptions options) {
  for (TIndexDef& d : list) {
    if (d.Name.compare(index, Qt::CaseInsensitive) == 0) {
      d.Fields += QLatin1Char(';') + column;
      return;
    }
  }
  list.push_back(TIndexDef{index, column, options, QString(), QString()});
}

void ReadSqlServer(TXDatabase& db, const QString& table, std::vector<TIndexDef>& list) {
  QSqlQuery q = db.ExecSQL(XSqlServerIndexQuery(table));
  while (q.next()) {
    TIndexOptions options = ixCaseInsensitive;
    if (q.value(2).toInt() != 0) options |= ixPrimary;
    if (q.value(3).toInt() != 0) options |= ixUnique;
    AddColumn(list, q.value(0).toString(), q.value(1).toString(), options);
  }
}

void ReadPostgres(TXDatabase& db, const QString& table, std::vector<TIndexDef>& list) {
  QSqlQuery q = db.ExecSQL(
      QStringLiteral("SELECT c.relname, a.attname, ix.indisprimary, ix.indisunique "
                     "FROM pg_index ix "
                     "INNER JOIN pg_class t ON t.oid = ix.indrelid "
                     "INNER JOIN pg_namespace n ON n.oid = t.relnamespace "
                     "INNER JOIN pg_class c ON c.oid = ix.indexrelid "
                     "INNER JOIN LATERAL unnest(ix.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) ON true "
                     "INNER JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
                     "WHERE t.relname = lower(:tabella) AND n.nspname = current_schema() "
                     "ORDER BY ix.indisprimary DESC, c.relname, k.ord"),
      {{QStringLiteral("tabella"), table}});
  while (q.next()) {
    TIndexOptions options;
    if (q.value(2).toBool()) options |= ixPrimary;
    if (q.value(3).toBool()) options |= ixUnique;
    AddColumn(list, q.value(0).toString(), q.value(1).toString(), options);
  }
}

void ReadSqlite(TXDatabase& db, const QString& table, std::vector<TIndexDef>& list) {
  // The primary key first: a rowid key has no index of its own.
  const QStringList key = XPrimaryKeyColumns(db, table);
  if (!key.isEmpty())
    list.push_back(TIndexDef{QStringLiteral("PK_") + table, key.join(QLatin1Char(';')), TIndexOptions(ixPrimary) | ixUnique,
                             QString(), QString()});
  QSqlQuery indexes = db.ExecSQL(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(:tabella)"),
                                 {{QStringLiteral("tabella"), table}});
  std::vector<std::pair<QString, bool>> names;
  while (indexes.next()) {
    if (indexes.value(2).toString() == QLatin1String("pk")) continue;
    names.emplace_back(indexes.value(0).toString(), indexes.value(1).toInt() != 0);
  }
  for (const auto& [name, unique] : names) {
    QSqlQuery columns = db.ExecSQL(QStringLiteral("SELECT name FROM pragma_index_info(:indice) ORDER BY seqno"),
                                   {{QStringLiteral("indice"), name}});
    while (columns.next())
      AddColumn(list, name, columns.value(0).toString(), unique ? TIndexOptions(ixUnique) : TIndexOptions());
  }
}

}  // namespace

std::vector<TIndexDef> XLeggiIndiciTabella(TXDatabase& db, const QString& table) {
  std::vector<TIndexDef> list;
  // Under a savepoint inside a transaction: a failed read (the list stays as
  // far as it was read) leaves the transaction usable.
  db.RunIgnoringErrors([&] {
    switch (db.TipoDataBase()) {
      case tdbSQLServer: ReadSqlServer(db, table, list); break;
      case tdbPostgreSQL: ReadPostgres(db, table, list); break;
      case tdbSQLite:
      case tdbLocale: ReadSqlite(db, table, list); break;
      default: break;
    }
  });
  return list;
}
