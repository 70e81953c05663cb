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

// The rows of the dialect's index list; `base` the options every index has.
void ReadIndexes(TXDatabase& db, const QString& table, std::vector<TIndexDef>& list, TIndexOptions base) {
  QSqlQuery q = db.ExecSQL(db.Dialect().SqlTableIndexes(table));
  while (q.next()) {
    TIndexOptions options = base;
    if (q.value(2).toInt() != 0) options |= ixPrimary;
    if (q.value(3).toInt() != 0) options |= ixUnique;
    AddColumn(list, q.value(0).toString(), q.value(1).toString(), options);
  }
}

}  // namespace

std::vector<TIndexDef> XLeggiIndiciTabella(TXDatabase& db, const QString& table) {
  std::vector<TIndexDef> list;
  // Under a savepoint inside a transaction: a failed read (the list stays as
  // far as it was read) leaves the transaction usable.
  db.RunIgnoringErrors([&] {
    switch (db.TipoDataBase()) {
      case tdbSQLServer: ReadIndexes(db, table, list, ixCaseInsensitive); break;
      case tdbPostgreSQL: ReadIndexes(db, table, list, TIndexOptions()); break;
      case tdbSQLite:
      case tdbLocale: {
        // The primary key first: a rowid key has no index of its own.
        const QStringList key = XPrimaryKeyColumns(db, table);
        if (!key.isEmpty())
          list.push_back(TIndexDef{QStringLiteral("PK_") + table, key.join(QLatin1Char(';')),
                                   TIndexOptions(ixPrimary) | ixUnique, QString(), QString()});
        ReadIndexes(db, table, list, TIndexOptions());
        break;
      }
      default: break;
    }
  });
  return list;
}
