/*
 * Builds one SQL text that lists customers and their destinations, and writes the ticked lines to
 * FVClienti. Seleziona fills the placeholders of SQLSelezione with the text from Condizione and
 * turns the result into plain lines. The caller hands such lines to RegistraSelezione, which
 * passes the ticked ones to RegistraRiga inside one transaction. The object holds only the
 * database reference, so the lines, the defaults and flCodAutom come from the caller at each step.
 */
#include "agents/views/XzqvAgentiDMManutenzioneRapidaClienti.h"

#include "agents/views/XzqvAgentiOpzioni.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

#include <QSqlQuery>

// With FlDocAbituale at any value but 0 or 1 the result is a null string, and RegistraRiga binds
// that as IdCausale.
QString TDefaultManutenzioneRapida::IdCausale() const {
  if (FlDocAbituale == 0) return IdCausaleDDT;
  if (FlDocAbituale == 1) return IdCausaleFAT;
  return QString();
}

// Reads the options into a plain value, so the rows registered with it share the same settings
// even if an option changes meanwhile.
TDefaultManutenzioneRapida TDefaultManutenzioneRapida::DaOpzioni() {
  TDefaultManutenzioneRapida v;
  v.FlVariaPrezzi = OpzioneAgentiIntera(QStringLiteral("FlVariaPrezzi"));
  v.FlVariaSconti = OpzioneAgentiIntera(QStringLiteral("FlVariaSconti"));
  v.FlDocAbituale = OpzioneAgentiIntera(QStringLiteral("FlDocAbituale"));
  v.IdCausaleDDT = OpzioneAgenti(QStringLiteral("IdCausaleDDT"));
  v.IdCausaleFAT = OpzioneAgenti(QStringLiteral("IdCausaleFAT"));
  return v;
}

// Both halves must keep the same columns in the same order, since UNION ALL matches them by
// position. ORDER BY 1, 3 sorts the whole union by customer and then destination, which puts the
// customer's own line, number 0, beside its destinations. The LEFT JOIN keeps the customers
// without a mobile row.
QStringList TXzqvAgentiDMManutenzioneRapidaClienti::SQLSelezione() {
  return {
      QStringLiteral("SELECT C.IdConto, C.RagioneSociale, 0 AS IdDestinazione, COALESCE(FV.IdConto, '') AS FVIdConto, "
                     "{GENERA} AS FlSelez"),
      QStringLiteral("FROM Clienti C"),
      QStringLiteral("LEFT JOIN FVClienti FV ON FV.IdConto = C.IdConto AND FV.IdDestinazione = 0"),
      QStringLiteral("{WHERE XWHERE}"),
      QStringLiteral("UNION ALL"),
      QStringLiteral("SELECT C.IdConto, C.RagioneSociale, D.IdDestinazione, COALESCE(FV.IdConto, '') AS FVIdConto, "
                     "{GENERA} AS FlSelez"),
      QStringLiteral("FROM Clienti C"),
      QStringLiteral(
          "INNER JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = C.IdConto AND COALESCE(D.FlTipo, 0) = 0"),
      QStringLiteral("LEFT JOIN FVClienti FV ON FV.IdConto = C.IdConto AND FV.IdDestinazione = D.IdDestinazione"),
      QStringLiteral("{WHERE XWHERE}"),
      QStringLiteral("ORDER BY 1, 3")};
}

// Each part ends with AND and the last one is cut off at the end. With only `da` given and
// flCodAutom 1, the text is the lower bound, AND, then FV.IdConto IS NULL. The bounds are
// inclusive, an empty one leaves its side open, and no part at all gives an empty text.
QString TXzqvAgentiDMManutenzioneRapidaClienti::Condizione(const QString& da, const QString& a, int flCodAutom) const {
  static const QString kAnd = QStringLiteral(" AND ");
  QString w;
  if (!da.isEmpty()) w += QStringLiteral("C.IdConto >= ") + db_.LetteraleSQLUnicode(da) + kAnd;
  if (!a.isEmpty()) w += QStringLiteral("C.IdConto <= ") + db_.LetteraleSQLUnicode(a) + kAnd;
  if (flCodAutom != 0) w += QStringLiteral("FV.IdConto IS NULL") + kAnd;
  if (w.endsWith(kAnd)) w.chop(kAnd.size());
  return w;
}

QList<TRigaManutenzioneRapida> TXzqvAgentiDMManutenzioneRapidaClienti::Seleziona(const QString& da, const QString& a,
                                                                                 int flCodAutom) const {
  const QString where = Condizione(da, a, flCodAutom);
  // The same condition in both halves of the union; its values are the connection's literals.
  QString sql = SQLSelezione().join(u'\n');
  // An empty condition must take the word WHERE away with it, or the statement would not parse.
  sql.replace(QStringLiteral("{WHERE XWHERE}"), where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where);
  // The starting flag is a number of ours (a typed parameter in a union confuses PostgreSQL).
  sql.replace(QStringLiteral("{GENERA}"), flCodAutom != 0 ? QStringLiteral("1") : QStringLiteral("0"));
  QSqlQuery q = db_.ExecSQL(sql);
  QList<TRigaManutenzioneRapida> righe;
  while (q.next()) {
    TRigaManutenzioneRapida r;
    // The indexes follow the column order of the SELECT lists in SQLSelezione, so a column
    // inserted there shifts them.
    r.IdConto = q.value(0).toString();
    r.RagioneSociale = q.value(1).toString();
    r.IdDestinazione = q.value(2).toInt();
    r.FVIdConto = q.value(3).toString();
    r.FlSelez = q.value(4).toInt();
    righe << r;
  }
  return righe;
}

// Opens no transaction of its own and relies on the one in RegistraSelezione. Both statements name
// the same six parameters, so one map serves them.
void TXzqvAgentiDMManutenzioneRapidaClienti::RegistraRiga(const TRigaManutenzioneRapida& riga,
                                                          const TDefaultManutenzioneRapida& valori) {
  const QVariantMap p{{QStringLiteral("IdConto"), riga.IdConto},
                      {QStringLiteral("IdDestinazione"), riga.IdDestinazione},
                      {QStringLiteral("FlVariaPrezzi"), valori.FlVariaPrezzi},
                      {QStringLiteral("FlVariaSconti"), valori.FlVariaSconti},
                      {QStringLiteral("FlDocAbituale"), valori.FlDocAbituale},
                      {QStringLiteral("IdCausale"), valori.IdCausale()}};
  // The key is the pair of customer and destination: a row for destination 0 does not count as one
  // for destination 3 of the same customer.
  const bool esiste =
      db_.ScalarValue(
             QStringLiteral(
                 "SELECT COUNT(*) FROM FVClienti WHERE IdConto = :IdConto AND IdDestinazione = :IdDestinazione"),
             {{QStringLiteral("IdConto"), riga.IdConto}, {QStringLiteral("IdDestinazione"), riga.IdDestinazione}})
          .toInt() > 0;
  // An existing row keeps everything but prices, discounts and the usual document.
  if (esiste)
    db_.ExecSQL(QStringLiteral("UPDATE FVClienti SET FlVariaPrezzi = :FlVariaPrezzi, FlVariaSconti = :FlVariaSconti, "
                               "FlDocAbituale = :FlDocAbituale, IdCausale = :IdCausale "
                               "WHERE IdConto = :IdConto AND IdDestinazione = :IdDestinazione"),
                p);
  else
    db_.ExecSQL(
        QStringLiteral("INSERT INTO FVClienti ( IdConto, IdDestinazione, FlVariaPrezzi, FlVariaSconti, FlDocAbituale, "
                       "IdCausale ) VALUES ( :IdConto, :IdDestinazione, :FlVariaPrezzi, :FlVariaSconti, "
                       ":FlDocAbituale, :IdCausale )"),
        p);
}

int TXzqvAgentiDMManutenzioneRapidaClienti::RegistraSelezione(const QList<TRigaManutenzioneRapida>& righe,
                                                              int flCodAutom, bool modificata,
                                                              const TDefaultManutenzioneRapida& valori,
                                                              const std::function<void()>& avanza) {
  // Leaves before a transaction is opened. Creation mode goes on without a change, because its
  // lines come already ticked from Seleziona.
  if (flCodAutom == 0 && !modificata) return 0;
  int scritte = 0;
  db_.StartWriteTransaction();
  try {
    for (const TRigaManutenzioneRapida& r : righe) {
      // Lines with FlSelez 1, 0, 1 give two writes, two calls of `avanza` and the answer 2.
      if (r.FlSelez != 1) continue;
      RegistraRiga(r, valori);
      ++scritte;
      // Runs before the commit, so an exception thrown by `avanza` also undoes the rows already
      // written.
      if (avanza) avanza();
    }
    db_.Commit();
  } catch (...) {
    try {
      db_.Rollback();
    } catch (const std::exception&) {
      // the first error is the one to report
    }
    // The inner handler has ended here, so this rethrows the error of the outer catch and not that
    // of the rollback.
    throw;
  }
  return scritte;
}
