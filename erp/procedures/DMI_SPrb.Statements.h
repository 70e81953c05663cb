#pragma once
// The production module's statements are stored as the SQL Server batches
// the module always sent (DECLARE/SET of the parameters, ISNULL, TOP); the
// other servers run the one SELECT with the same bound parameters.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class TXDatabase;
class TXSQLDataSet;

namespace prbsql {

// The SELECT of a batch without its declarations, in the servers' common
// subset: each variable becomes the bound parameter it was set from,
// ISNULL( becomes COALESCE( and TOP n a row limit.
QString Portabile(const QStringList& righe, const QList<std::pair<QString, QString>>& variabili = {});
// The statement's text for the connection (closed, bound to it): the stored
// batch on SQL Server, the portable text elsewhere.
void Imposta(TXSQLDataSet* ds, TXDatabase& db, const QStringList& sqlServer, const QString& portabile);
// Both at once, the portable text derived from the batch.
void Imposta(TXSQLDataSet* ds, TXDatabase& db, const QStringList& sqlServer,
             const QList<std::pair<QString, QString>>& variabili = {});

}  // namespace prbsql
