/*
 * Builds the SQL text that adds bound values to a row of running totals; nothing here runs it.
 * SqlSommaInRiga picks the insert-or-add form by connection kind, while SqlSommaInRigaEsistente
 * gives a plain UPDATE. The builders share assegnazioni for the SET list, and each hands it its
 * own expression for the new value of an added column.
 */
#include "framework/data/XSommaInRiga.h"

#include <functional>

namespace {

// The expression of a computed column with "{Col}" replaced by the new value
// of each added column.
QString nuovoValore(QString expression, const QStringList& somme, const std::function<QString(const QString&)>& di) {
  // With ( COALESCE( Qta, 0 ) + :Qta ) as the new value of Qta, "{Qta} * 2" becomes "( COALESCE(
  // Qta, 0 ) + :Qta ) * 2"; the callers' parentheses keep the sum whole. The match is
  // case-sensitive, so the expression must spell the column as somme does.
  for (const QString& c : somme) expression.replace(QLatin1Char('{') + c + QLatin1Char('}'), di(c));
  return expression;
}

QStringList assegnazioni(const XSommaInRiga& r, const std::function<QString(const QString&)>& nuovo) {
  QStringList set;
  for (const QString& c : r.somme) set << c + QStringLiteral(" = ") + nuovo(c);
  // The whole sum is repeated here because a column named on the right of a SET still reads its
  // value from before the statement.
  for (const auto& c : r.calcolate) set << c.first + QStringLiteral(" = ") + nuovoValore(c.second, r.somme, nuovo);
  return set;
}

// Column names and inserted values are both built from this one list, which keeps them at matching
// positions.
QStringList colonneDi(const XSommaInRiga& r) {
  QStringList colonne = r.chiave + r.somme + r.soloNuova;
  for (const auto& c : r.calcolate) colonne << c.first;
  return colonne;
}

QString merge(const XSommaInRiga& r) {
  const QStringList colonne = colonneDi(r);
  QStringList sorgente, on, valori;
  for (const QString& c : colonne) {
    sorgente << QStringLiteral(":%1 AS %1").arg(c);
    valori << QStringLiteral("S.") + c;
  }
  for (const QString& c : r.chiave) on << QStringLiteral("D.%1 = S.%1").arg(c);
  const QStringList set =
      assegnazioni(r, [](const QString& c) { return QStringLiteral("( COALESCE( D.%1, 0 ) + S.%1 )").arg(c); });
  return QStringLiteral(
             "MERGE INTO %1 WITH (HOLDLOCK) AS D\r\nUSING ( SELECT %2 ) AS S\r\nON %3\r\n"
             "WHEN MATCHED THEN UPDATE SET %4\r\nWHEN NOT MATCHED THEN INSERT ( %5 ) VALUES ( %6 );")
      .arg(r.tabella, sorgente.join(QStringLiteral(", ")), on.join(QStringLiteral(" AND ")),
           set.join(QStringLiteral(", ")), colonne.join(QStringLiteral(", ")), valori.join(QStringLiteral(", ")));
}

QString onConflict(const XSommaInRiga& r) {
  const QStringList colonne = colonneDi(r);
  QStringList parametri;
  for (const QString& c : colonne) parametri << QLatin1Char(':') + c;
  // In DO UPDATE the table's name qualifies the stored value (a bare name
  // is ambiguous on PostgreSQL), excluded.X is the value the INSERT carried.
  const QString t = r.tabella.mid(r.tabella.lastIndexOf(QLatin1Char('.')) + 1);
  // For a table "dbo.Saldi" t is "Saldi"; without a dot lastIndexOf gives -1, so the whole name is
  // kept.
  const QStringList set = assegnazioni(
      r, [&t](const QString& c) { return QStringLiteral("( COALESCE( %1.%2, 0 ) + excluded.%2 )").arg(t, c); });
  const QString sql = QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 )\r\nON CONFLICT ( %4 ) ")
                          .arg(r.tabella, colonne.join(QStringLiteral(", ")), parametri.join(QStringLiteral(", ")),
                               r.chiave.join(QStringLiteral(", ")));
  // With neither added nor computed columns there is nothing to set, and a row already stored
  // stays as it is.
  return sql + (set.isEmpty() ? QStringLiteral("DO NOTHING")
                              : QStringLiteral("DO UPDATE SET ") + set.join(QStringLiteral(", ")));
}

}  // namespace

QString SqlSommaInRiga(TTipoDataBase kind, const XSommaInRiga& riga) {
  // The local work database is an SQLite file too.
  return kind == tdbPostgreSQL || kind == tdbSQLite || kind == tdbLocale ? onConflict(riga) : merge(riga);
}

// The columns in soloNuova play no part here, and a computed column's own parameter is not used:
// its value comes from the expression.
QString SqlSommaInRigaEsistente(const XSommaInRiga& r) {
  const QStringList set =
      assegnazioni(r, [](const QString& c) { return QStringLiteral("( COALESCE( %1, 0 ) + :%1 )").arg(c); });
  QStringList where;
  for (const QString& c : r.chiave) where << QStringLiteral("%1 = :%1").arg(c);
  return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
      .arg(r.tabella, set.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
}
