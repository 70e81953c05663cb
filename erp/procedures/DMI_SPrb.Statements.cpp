#include "erp/procedures/DMI_SPrb.Statements.h"

#include "erp/procedures/ProcedureSql.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XSQLDataSet.h"

namespace prbsql {

QString Portabile(const QStringList& righe, const QList<std::pair<QString, QString>>& variabili) {
  QStringList corpo;
  for (const QString& r : righe) {
    const QString t = r.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1String("DECLARE "), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("SET @"), Qt::CaseInsensitive))
      continue;
    corpo << r;
  }
  QString s = corpo.join(QStringLiteral("\r\n"));
  for (const auto& [variabile, parametro] : variabili) s.replace(variabile, parametro, Qt::CaseInsensitive);
  // The batches stay T-SQL: SQL Server runs them as stored, DECLARE/SET of
  // their variables included, and the module's tests compare the stored
  // texts. ISNULL( and TOP n of the SELECT go through the procedures'
  // rewrite (PostgreSQL's form serves SQLite too: neither keeps a
  // server-only word).
  return AdattaSQLServer(s, tdbPostgreSQL);
}

void Imposta(TXSQLDataSet* ds, TXDatabase& db, const QStringList& sqlServer, const QString& portabile) {
  if (ds->Active()) ds->Close();
  if (ds->SQLConnection() != &db) ds->SetSQLConnection(&db);
  const QString testo = db.TipoDataBase() == tdbSQLServer ? sqlServer.join(QStringLiteral("\r\n")) : portabile;
  if (ds->CommandText() != testo) ds->SetCommandText(testo);
}

void Imposta(TXSQLDataSet* ds, TXDatabase& db, const QStringList& sqlServer,
             const QList<std::pair<QString, QString>>& variabili) {
  if (db.TipoDataBase() == tdbSQLServer)
    Imposta(ds, db, sqlServer, QString());
  else
    Imposta(ds, db, sqlServer, Portabile(sqlServer, variabili));
}

}  // namespace prbsql
