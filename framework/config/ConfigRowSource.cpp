/*
 * Loads the rows of Configurazioni into memory with one query; values are taken by position, so
 * the SELECT order must match the members of ConfigRow.
 */
#include "framework/config/ConfigRowSource.h"

#include "framework/data/XDatabase.h"

#include <QSqlQuery>

std::vector<ConfigRow> DatabaseConfigRowSource::ReadRows() {
  if (!database_.Connected()) database_.Open();
  QSqlQuery query =
      database_.ExecSQL(QStringLiteral("SELECT Modulo, NumConfig, Opzioni FROM Configurazioni ORDER BY 1, 2"));
  std::vector<ConfigRow> rows;
  while (query.next())
    rows.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
  return rows;
}
