#include "framework/config/ConfigRowSource.h"

#include "framework/data/XErrors.h"

#include <QSqlError>
#include <QSqlQuery>

std::vector<ConfigRow> SqlConfigRowSource::ReadRows() {
  QSqlQuery query(database_);
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT Modulo, NumConfig, Opzioni FROM Configurazioni ORDER BY 1, 2")))
    throw EXDatabaseError(QStringLiteral("Impossibile leggere la tabella Configurazioni: %1")
                              .arg(query.lastError().text()));
  std::vector<ConfigRow> rows;
  while (query.next())
    rows.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
  return rows;
}
