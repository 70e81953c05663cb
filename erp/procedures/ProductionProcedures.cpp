/*
 * Carries out on SQLite, in C++, the stored procedure that realigns the delivery dates of one
 * production order's commitments with its schedule. Registration ties the handler to the
 * procedure's name; a call then checks its single text argument, runs three updates bound to the
 * same order key and answers one row. Each update handles its own kind of commitment and reads
 * dates from the order and its phases only, so none depends on the result of another.
 */
#include "erp/procedures/ProductionProcedures.h"

#include <QStringList>
#include <QVariantMap>

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XReservations.h"

namespace {

// The same three statements as the PostgreSQL function.
const char* const kAggiornaImpegniSK[] = {
    "UPDATE MovImpegno SET DataConsegna = ( SELECT O.DataFineSk FROM PRDODP O WHERE O.KODP = MovImpegno.KTestaDoc ) "
    "WHERE MovImpegno.FlTipoDocum = 31 AND MovImpegno.KTestaDoc = :KODP "
    "AND EXISTS ( SELECT 1 FROM PRDODP O WHERE O.KODP = MovImpegno.KTestaDoc AND O.DataFineSk IS NOT NULL )",
    "UPDATE MovImpegno SET DataConsegna = ( SELECT MIN( COALESCE( F.DataFineSk, O.DataFineSk ) ) FROM PRDODLFasi F "
    "INNER JOIN PRDODP O ON O.KODP = F.KODP WHERE F.KODL = MovImpegno.KRigoDoc AND F.KODP = MovImpegno.KTestaDoc ) "
    "WHERE MovImpegno.FlTipoDocum = 32 AND MovImpegno.KTestaDoc = :KODP "
    "AND EXISTS ( SELECT 1 FROM PRDODLFasi F INNER JOIN PRDODP O ON O.KODP = F.KODP "
    "WHERE F.KODL = MovImpegno.KRigoDoc AND F.KODP = MovImpegno.KTestaDoc "
    "AND COALESCE( F.DataFineSk, O.DataFineSk ) IS NOT NULL )",
    "UPDATE MovImpegno SET DataConsegna = ( SELECT MIN( COALESCE( F.DataImpegnoCompSK, F.DataInizioSk, O.DataInizioSk ) ) "
    "FROM PRDODLFasi F INNER JOIN PRDODP O ON O.KODP = F.KODP "
    "WHERE F.KODL = MovImpegno.KRigoDoc AND F.KODP = MovImpegno.KTestaDoc ) "
    "WHERE MovImpegno.FlTipoDocum = 33 AND MovImpegno.KTestaDoc = :KODP "
    "AND EXISTS ( SELECT 1 FROM PRDODLFasi F INNER JOIN PRDODP O ON O.KODP = F.KODP "
    "WHERE F.KODL = MovImpegno.KRigoDoc AND F.KODP = MovImpegno.KTestaDoc "
    "AND COALESCE( F.DataImpegnoCompSK, F.DataInizioSk, O.DataInizioSk ) IS NOT NULL )",
};

// Arguments arrive as text. Exactly one is accepted, and it must be a single integer once trimmed:
// " 12 " works, while an empty text or "12,15" raises before any statement runs.
XProcedureResult AggiornaImpegniSKSqlite(TXDatabase& db, const QStringList& a) {
  if (a.size() != 1) throw EXDatabaseError(QStringLiteral("spPRDAggiornaImpegniSK: atteso 1 parametro"));
  bool ok = false;
  const qint64 kodp = a[0].trimmed().toLongLong(&ok);
  if (!ok) throw EXDatabaseError(QStringLiteral("spPRDAggiornaImpegniSK: ordine di produzione non valido: ") + a[0]);
  // The EXISTS part of each statement repeats the search of its subquery. Without it, a commitment
  // whose schedule has no date would get a NULL DataConsegna instead of keeping its present one.
  for (const char* sql : kAggiornaImpegniSK) db.ExecSQL(QString::fromLatin1(sql), {{QStringLiteral("KODP"), kodp}});
  XProcedureResult result;
  result.columns << QStringLiteral("Esito");
  result.rows << QVariantList{1};
  return result;
}

}  // namespace

void RegistraProcedureProduzioneSqlite() {
  // The initializer of a local static runs once, so later calls leave the registration as it is.
  static const bool registered = [] {
    RegisterSqliteProcedure(QStringLiteral("spPRDAggiornaImpegniSK"), AggiornaImpegniSKSqlite);
    return true;
  }();
  (void)registered;
}
