/*
 * Builds the text and parameters of the query that lists the quantities available to fill a
 * document's detail, by variant, location, lot and warehouse; running it is left to the caller.
 * QueryDettaglioAuto picks one of three builders: the lines of a return movement, phase stock
 * joined with lot balances, or lot balances alone. Each builder passes its values through one
 * Valori object, which either writes them into the text or collects them as named parameters. The
 * three selects give their columns in the same order, because the shared ORDER BY texts refer to
 * columns by position.
 */
#include "erp/base/DettaglioAutoSql.h"

#include <QStringList>
#include <cmath>

#include "erp/base/SqlRowReader.h"
#include "framework/data/XDialect.h"

namespace {

// Writes the values of the statement: literals on SQL Server, bound
// parameters elsewhere.
struct Valori {
  const XSqlDialect& d;
  bool ss;
  QVariantMap params;

  // Inserting a name again replaces its value, so two different values in one statement need two
  // names. Reuse is fine where the value is the same, as with DataElab in both halves of a union.
  QString Bind(const QString& nome, const QVariant& v) {
    params.insert(nome, v);
    return QLatin1Char(':') + nome;
  }
  QString Testo(const QString& nome, const QString& v) {
    return ss ? d.LetteraleSQLUnicode(v) : Bind(nome, sqlrows::TextParam(v));
  }
  QString Intero(const QString& nome, int v) { return ss ? QString::number(v) : Bind(nome, v); }
  // The time of day is dropped before comparing, so 45000.75 becomes day 45000.
  QString Data(DayNumber giorno) {
    const DayNumber g = std::floor(giorno);
    return ss ? d.FormatDataSQL(dateFromDayNumber(g)) : Bind(QStringLiteral("DataElab"), sqlrows::MidnightOf(g));
  }
  // The open years: the list as given on SQL Server, one bound number each elsewhere.
  QString Esercizi(const QString& lista) {
    if (ss) return lista;
    // A list such as "2023, 2024" becomes ":Esercizio0, :Esercizio1". Parts that are not numbers
    // are skipped, and numbering by the names collected so far leaves no gaps.
    QStringList nomi;
    const QStringList parti = lista.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& parte : parti) {
      bool ok = false;
      const int anno = parte.trimmed().toInt(&ok);
      if (!ok) continue;
      nomi << Bind(QStringLiteral("Esercizio%1").arg(nomi.size()), anno);
    }
    // IN needs at least one element, so with no usable year a single -1 is bound, which matches no
    // real year.
    if (nomi.isEmpty()) nomi << Bind(QStringLiteral("Esercizio0"), -1);
    return nomi.join(QStringLiteral(", "));
  }
  QString IsNull() const { return ss ? QStringLiteral("ISNULL( ") : QStringLiteral("COALESCE( "); }
  QString TestoVuoto() const {
    return ss ? QStringLiteral("CAST( '' AS NVARCHAR( 10 ) )") : QStringLiteral("CAST( '' AS VARCHAR( 10 ) )");
  }
  // The cast gives the column a quantity type; a plain 0 would make it an integer.
  QString ZeroQuantita() const {
    return ss ? QStringLiteral("CAST( 0 AS FLOAT )") : QStringLiteral("CAST( 0 AS NUMERIC( 19, 6 ) )");
  }
  // Before a keyword that follows a number: the SQL Server text glues them,
  // PostgreSQL refuses a number followed by letters.
  QString Giunta() const { return ss ? QString() : QStringLiteral(" "); }
};

// Tells whether a variant, location or lot given by the caller narrows the query. Empty never
// does, and neither does the base value, whatever its case, when that feature is managed: it then
// stands for no choice made. When the feature is not managed, the base value filters like any
// other.
bool PezzoFiltrato(const QString& valore, bool gestito, const QString& base) {
  return !valore.isEmpty() && !(gestito && valore.compare(base, Qt::CaseInsensitive) == 0);
}

// The conditions of a stock-table select, each ending in " AND " but the last.
QString Condizioni(const TParamQueryDettaglioAuto& p, Valori& v, const QString& colonnaVariante, bool conLotti,
                   const QString& suffisso) {
  // The joined lot may be missing, and a null state is read as 0, so stock without a lot record
  // still passes the state test. The expiry must fall after the processing day: a lot expiring on
  // that very day is left out, one without an expiry stays.
  QString s;
  if (p.FlGesLotti) {
    s += QStringLiteral(" ") + v.IsNull() + QStringLiteral("L.FlStato, 0 ) = 0 AND LS.IdLotto <> ") +
         v.Testo(QStringLiteral("IdLottoBase") + suffisso, p.IdLottoBase) + QStringLiteral(" AND ");
    s += QStringLiteral(" ( L.DataScadenza IS NULL OR L.DataScadenza > ") + v.Data(p.DataElab) +
         QStringLiteral(" ) AND ");
  }
  // With locations managed, stock at the base location is excluded. Filtering on the base value as
  // well would contradict this and return nothing, which PezzoFiltrato prevents.
  if (p.FlGesGruppi)
    s += QStringLiteral(" LS.Gruppo <> ") + v.Testo(QStringLiteral("GruppoBASE") + suffisso, p.GruppoBASE) +
         QStringLiteral(" AND ");
  // The base variant has no such exclusion: asking for it with variants managed returns every
  // variant. The column name is a parameter because the two stock sources call it differently.
  if (PezzoFiltrato(p.IdVariante, p.FlGesVarianti, p.IdVarianteBASE))
    s += QStringLiteral(" ") + colonnaVariante + QStringLiteral(" = ") +
         v.Testo(QStringLiteral("IdVariante") + suffisso, p.IdVariante) + QStringLiteral(" AND ");
  if (PezzoFiltrato(p.Gruppo, p.FlGesGruppi, p.GruppoBASE))
    s += QStringLiteral(" LS.Gruppo = ") + v.Testo(QStringLiteral("Gruppo") + suffisso, p.Gruppo) +
         QStringLiteral(" AND ");
  if (PezzoFiltrato(p.IdLotto, p.FlGesLotti, p.IdLottoBase))
    s += QStringLiteral(" LS.IdLotto = ") + v.Testo(QStringLiteral("IdLotto") + suffisso, p.IdLotto) +
         QStringLiteral(" AND ");
  // Only the phase stock select asks for the lot list; the selects on LottiSaldi pass false and
  // ignore it.
  if (conLotti && !p.ListaLotti.isEmpty())
    s += QStringLiteral(" LS.IdLotto IN ( ") + p.ListaLotti + QStringLiteral(" ) AND ");
  // Warehouse and years are always written, and last, so the text never ends in a dangling AND. A
  // new optional condition must go before them.
  s += QStringLiteral(" LS.IdMagazzino = ") + v.Intero(QStringLiteral("IdMagazzino") + suffisso, p.IdMagazzino) +
       QStringLiteral(" AND ");
  s += QStringLiteral(" LS.Esercizio IN ( ") + v.Esercizi(p.ListaEsercizi) + QStringLiteral(" ) ");
  return s;
}

// Rounds before comparing, so that tiny remainders do not show up as stock: with 2 decimals a sum
// of 0.004 is dropped and 0.006 is kept. The text ends in a digit with no space after it, which is
// why Giunta is needed before whatever follows.
QString Quantita(const TParamQueryDettaglioAuto& p) {
  return QStringLiteral("HAVING ROUND( SUM( LS.Esistenza ), %1 ) > 0").arg(p.DecimaliQuantita);
}

// Lot before location makes sense only when both are managed; otherwise the location priority
// leads the sort.
bool LottoPrima(const TParamQueryDettaglioAuto& p) { return p.FlGesLotti && p.FlGesGruppi && p.FlPriorUbiLot == 1; }

// Reads the quantities from the detail rows of one return movement instead of from the stock
// tables. Warehouse and reserved quantity are therefore constant zeros that keep the column
// positions equal to the other selects, and the warehouse, year and lot list parameters play no
// part.
QString Rientro(const TParamQueryDettaglioAuto& p, Valori& v) {
  QString s = QStringLiteral("SELECT M.IdProdotto, D.IdVariante, ") + v.IsNull() +
              QStringLiteral(
                  "U.FlPriorita, 0 ) AS UBIPriorita, D.Gruppo, D.IdLotto, L.DataScadenza, L.FlPriorita, "
                  "L.DataCreazione, CAST( 0 AS INTEGER ) AS IdMagazzino , ") +
              v.TestoVuoto() + QStringLiteral(" AS IdDimensioneD, SUM( D.Quantita ) AS Esistenza, ") +
              v.ZeroQuantita() +
              QStringLiteral(
                  " AS Prenotato FROM CLVMovRientro M INNER JOIN CLVMovRientroD MD ON ( MD.KMovRie = M.KMovRie AND "
                  "MD.FlTipoQuantita = 0 ) INNER JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 23 AND D.KTestaDoc = 0 AND "
                  "D.KRigoDoc = MD.KMovRieD ) LEFT JOIN Lotti L ON ( L.IdProdotto = M.IdProdotto AND L.IdLotto = "
                  "D.IdLotto ) LEFT JOIN ");
  // A location code may exist in several warehouses: elsewhere one priority
  // per code, so that the quantities are not counted once per warehouse.
  s += v.ss ? QStringLiteral("Collocazioni U")
            : QStringLiteral(
                  "( SELECT IdCollocazione, MAX( FlPriorita ) AS FlPriorita FROM Collocazioni GROUP BY "
                  "IdCollocazione ) U");
  s += QStringLiteral(" ON ( U.IdCollocazione = D.Gruppo )WHERE M.KMovRie = ") +
       v.Intero(QStringLiteral("KMovRie"), p.KMovRie) + QStringLiteral(" AND M.IdProdotto = ") +
       v.Testo(QStringLiteral("IdProdotto"), p.IdProdotto) + QStringLiteral(" ");
  // Here each optional piece begins with AND, the reverse of Condizioni, because two fixed
  // conditions already stand before it.
  if (p.FlGesLotti)
    s += QStringLiteral(" AND ") + v.IsNull() + QStringLiteral("L.FlStato, 0 ) = 0 AND D.IdLotto <> ") +
         v.Testo(QStringLiteral("IdLottoBase"), p.IdLottoBase) +
         QStringLiteral(" AND ( L.DataScadenza IS NULL OR L.DataScadenza > ") + v.Data(p.DataElab) +
         QStringLiteral(" ) ");
  if (p.FlGesGruppi)
    s +=
        QStringLiteral(" AND D.Gruppo <> ") + v.Testo(QStringLiteral("GruppoBASE"), p.GruppoBASE) + QStringLiteral(" ");
  if (PezzoFiltrato(p.IdVariante, p.FlGesVarianti, p.IdVarianteBASE))
    s += QStringLiteral(" AND D.IdVariante = ") + v.Testo(QStringLiteral("IdVariante"), p.IdVariante) +
         QStringLiteral(" ");
  if (PezzoFiltrato(p.Gruppo, p.FlGesGruppi, p.GruppoBASE))
    s += QStringLiteral(" AND D.Gruppo = ") + v.Testo(QStringLiteral("Gruppo"), p.Gruppo) + QStringLiteral(" ");
  if (PezzoFiltrato(p.IdLotto, p.FlGesLotti, p.IdLottoBase))
    s += QStringLiteral(" AND D.IdLotto = ") + v.Testo(QStringLiteral("IdLotto"), p.IdLotto) + QStringLiteral(" ");
  // The grouping must repeat each plain column and the null-replacing expression of the select. It
  // ends in a space, so the ORDER BY can follow without Giunta on either platform.
  s += QStringLiteral("GROUP BY M.IdProdotto, D.IdVariante, ") + v.IsNull() +
       QStringLiteral("U.FlPriorita, 0 ), D.Gruppo, D.IdLotto, L.DataScadenza, L.FlPriorita, L.DataCreazione ");
  s += OrdinamentoDettaglioAuto(p.FlOrdLotti, LottoPrima(p), true);
  return s;
}

// Puts phase stock and lot balances one after the other. UNION ALL does not merge them: a
// combination present in both sources comes back as two rows, each with its own quantity and
// already past its own HAVING.
QString Fasi(const TParamQueryDettaglioAuto& p, Valori& v) {
  // The location is matched by warehouse and code together, which the stock rows allow because
  // they carry their warehouse.
  const QString collocazioni = QStringLiteral(
      "LEFT JOIN vCollocazioniMag U ON ( U.IdMagazzino = LS.IdMagazzino AND U.IdCollocazione = LS.Gruppo )");
  QString s =
      QStringLiteral("SELECT LS.IdProdotto, LS.IdVariante, ") + v.IsNull() +
      QStringLiteral(
          "U.FlPriorita, 0 ) AS UBIPriorita, LS.Gruppo, LS.IdLotto, L.DataScadenza, L.FlPriorita, "
          "L.DataCreazione, LS.IdMagazzino, ") +
      v.TestoVuoto() + QStringLiteral(" AS IdDimensioneD, SUM( LS.Esistenza ) AS Esistenza, ") + v.ZeroQuantita() +
      QStringLiteral(
          " AS Prenotato FROM CLVEsistenzeArtFase LS LEFT JOIN Lotti L ON ( L.IdProdotto = "
          "LS.IdProdotto AND L.IdLotto = LS.IdLotto ) ") +
      collocazioni + QStringLiteral("WHERE LS.IdProdotto = ") + v.Testo(QStringLiteral("IdProdotto"), p.IdProdotto) +
      QStringLiteral(" AND ") + QStringLiteral(" LS.Esistenza <> 0 AND ") +
      Condizioni(p, v, QStringLiteral("LS.IdVariante"), true, QString()) +
      QStringLiteral("GROUP BY LS.IdProdotto, LS.IdVariante, ") + v.IsNull() +
      QStringLiteral(
          "U.FlPriorita, 0 ), LS.Gruppo, LS.IdLotto,L.DataScadenza,L.FlPriorita, L.DataCreazione, "
          "LS.IdMagazzino ") +
      Quantita(p) + v.Giunta() + QStringLiteral("UNION ALL ");
  // The second half repeats the conditions with names ending in 2, while the same Valori collects
  // the parameters of both. Its variant column needs no alias, as a union takes its column names
  // from the first select.
  s += QStringLiteral("SELECT LS.IdProdotto, LS.Variante, ") + v.IsNull() +
       QStringLiteral(
           "U.FlPriorita, 0 ) AS UBIPriorita, LS.Gruppo, LS.IdLotto, L.DataScadenza, L.FlPriorita, "
           "L.DataCreazione, LS.IdMagazzino, ") +
       v.TestoVuoto() + QStringLiteral(" AS IdDimensioneD,") + QStringLiteral(" SUM( LS.Esistenza ) AS Esistenza, ") +
       v.ZeroQuantita() + QStringLiteral(" AS Prenotato ") + QStringLiteral("FROM LottiSaldi LS ") +
       QStringLiteral("LEFT JOIN Lotti L ON ( L.IdProdotto = LS.IdProdotto AND L.IdLotto = LS.IdLotto ) ") +
       collocazioni + QStringLiteral("WHERE LS.IdProdotto = ") + v.Testo(QStringLiteral("IdProdotto2"), p.IdProdotto) +
       QStringLiteral(" AND ") + QStringLiteral(" LS.Esistenza <> 0 AND ") +
       Condizioni(p, v, QStringLiteral("LS.Variante"), false, QStringLiteral("2")) +
       QStringLiteral("GROUP BY LS.IdProdotto, LS.Variante, ") + v.IsNull() +
       QStringLiteral(
           "U.FlPriorita, 0 ), LS.Gruppo, LS.IdLotto,L.DataScadenza,L.FlPriorita, L.DataCreazione, "
           "LS.IdMagazzino ") +
       Quantita(p);
  // The ORDER BY comes once, after the second half, and so sorts the whole union. With no order
  // chosen the joining space is left out too.
  const QString ordine = OrdinamentoDettaglioAuto(p.FlOrdLotti, LottoPrima(p), false);
  if (!ordine.isEmpty()) s += v.Giunta() + ordine;
  return s;
}

// The general case: balances from LottiSaldi with the reservations beside them. It is the only one
// of the three selects to filter on IdDimensioneD and to return its real value.
QString Giacenze(const TParamQueryDettaglioAuto& p, Valori& v) {
  // The reservations of the combination in the row's own warehouse, once
  // per combination however many stock years it has rows in (SQL Server
  // keeps the text it has always sent).
  const QString prenotato =
      v.ss ? QStringLiteral("SUM( LPR.QtaPrenotata )") : QStringLiteral("COALESCE( MAX( LPR.QtaPrenotata ), 0 )");
  // Outside SQL Server the join includes the warehouse, since MAX could otherwise pick up a larger
  // reservation made in another one. With 5 reserved and balances in two years, the join yields 5
  // twice and MAX returns 5.
  const QString magazzino = v.ss ? QString() : QStringLiteral(" AND LPR.IdMagazzino = LS.IdMagazzino");
  QString s = QStringLiteral("SELECT LS.IdProdotto, LS.Variante AS IdVariante, ") + v.IsNull() +
              QStringLiteral(
                  "U.FlPriorita, 0 ) AS UBIPriorita, LS.Gruppo, LS.IdLotto, L.DataScadenza, L.FlPriorita, "
                  "L.DataCreazione, LS.IdMagazzino, LS.IdDimensioneD, SUM( LS.Esistenza ) AS Esistenza, ") +
              prenotato +
              QStringLiteral(
                  " AS Prenotato FROM LottiSaldi LS LEFT JOIN Lotti L ON ( L.IdProdotto = LS.IdProdotto AND "
                  "L.IdLotto = LS.IdLotto ) LEFT JOIN LPRProgressivi LPR ON ( LPR.IdProdotto = LS.IdProdotto AND "
                  "LPR.IdVariante = LS.Variante AND LPR.Gruppo = LS.Gruppo AND LPR.IdLotto = LS.IdLotto AND "
                  "LPR.IdDimensioneD = LS.IdDimensioneD") +
              magazzino +
              QStringLiteral(
                  " ) LEFT JOIN vCollocazioniMag U ON ( U.IdMagazzino = LS.IdMagazzino AND U.IdCollocazione = "
                  "LS.Gruppo )WHERE LS.IdProdotto = ") +
              v.Testo(QStringLiteral("IdProdotto"), p.IdProdotto) + QStringLiteral(" AND ") +
              QStringLiteral(" LS.Esistenza <> 0 AND LS.IdDimensioneD = ") +
              v.Testo(QStringLiteral("IdDimensioneD"), p.IdDimensioneD) + QStringLiteral(" AND ") +
              Condizioni(p, v, QStringLiteral("LS.Variante"), false, QString()) +
              QStringLiteral("GROUP BY LS.IdProdotto, LS.Variante, ") + v.IsNull() +
              QStringLiteral(
                  "U.FlPriorita, 0 ), LS.Gruppo, LS.IdLotto,L.DataScadenza,L.FlPriorita, L.DataCreazione, "
                  "LS.IdMagazzino, LS.IdDimensioneD ") +
              Quantita(p);
  const QString ordine = OrdinamentoDettaglioAuto(p.FlOrdLotti, LottoPrima(p), false);
  if (!ordine.isEmpty()) s += v.Giunta() + ordine;
  return s;
}

}  // namespace

// The numbers are column positions: 3 and 4 are location priority and location, 5 the lot, 6 its
// expiry, 7 its priority, 8 its creation date. FlOrdLotti 1 with the lot first gives 1, 2, 6, 5,
// 3, 4: product, variant, expiry, lot, then location. Moving a column in any of the selects
// changes the sort without an error.
QString OrdinamentoDettaglioAuto(int FlOrdLotti, bool LottoPrimaUbicazione, bool SecondoSet) {
  // Any other value means no ordering; the test also keeps the index inside the four columns of
  // the tables.
  if (FlOrdLotti < 0 || FlOrdLotti > 3) return {};
  static const char* const primo[2][4] = {
      {"ORDER BY 1, 2, 3, 4, 5", "ORDER BY 1, 2, 3, 4, 6, 5", "ORDER BY 1, 2, 3, 4, 7, 5", "ORDER BY 1, 2, 3, 4, 8, 5"},
      {"ORDER BY 1, 2, 5, 3, 4", "ORDER BY 1, 2, 6, 5, 3, 4", "ORDER BY 1, 2, 7, 5, 3, 4",
       "ORDER BY 1, 2, 8, 5, 3, 4"}};
  // Same positions as the first set, with different spacing only; the return movement select uses
  // this one.
  static const char* const secondo[2][4] = {
      {"ORDER BY 1, 2, 3 ,4, 5", "ORDER BY 1, 2, 3 ,4, 6, 5", "ORDER BY 1, 2, 3 ,4, 7, 5", "ORDER BY 1, 2, 3 ,4, 8, 5"},
      {"ORDER BY 1, 2, 5, 3 ,4", "ORDER BY 1, 2, 6, 5, 3 ,4", "ORDER BY 1, 2, 7, 5, 3 ,4",
       "ORDER BY 1, 2, 8, 5, 3 ,4"}};
  const int riga = LottoPrimaUbicazione ? 1 : 0;
  return QString::fromLatin1(SecondoSet ? secondo[riga][FlOrdLotti] : primo[riga][FlOrdLotti]);
}

TQueryDettaglioAuto QueryDettaglioAuto(const TParamQueryDettaglioAuto& p, const XSqlDialect& dialetto) {
  // Holds a reference to the dialect, so it must not outlive this call.
  Valori v{dialetto, dialetto.Kind() == tdbSQLServer, {}};
  TQueryDettaglioAuto q;
  // A return movement wins over the document type: with KMovRie set, even type 96 reads the
  // movement.
  if (p.KMovRie != 0)
    q.sql = Rientro(p, v);
  else if (p.TipoDoc == 96)
    q.sql = Fasi(p, v);
  else
    q.sql = Giacenze(p, v);
  // Empty on SQL Server, where every value is already in the text.
  q.params = v.params;
  return q;
}
