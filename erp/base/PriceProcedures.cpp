/*
 * Answers three questions with SQL on a connection: which contract applies to an account, what
 * price and discounts a product has, and which discounts a value scale grants. The price look-up
 * has one typed core, which tries its sources in a fixed order and stops at the first that has a
 * price. Two ways lead to it: the registered procedure, which turns text arguments into typed
 * values and the answer into a row, and the direct call, which passes the structure itself. On
 * PostgreSQL the direct call runs the server's function instead and reads its row back by
 * position. Parameter order is therefore shared by the name list, the text conversion and the
 * PostgreSQL call, and has to change in all of them together.
 */
#include "erp/base/PriceProcedures.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <functional>
#include <mutex>

#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XReservations.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XSQLStatement.h"

namespace {

// The arguments arrive as texts: numbers with a "." point, dates in ISO or
// the stored form, null as an empty text.
long double number(const QString& text) {
  long double v = 0;
  const QByteArray utf8 = text.trimmed().toUtf8();
  // An empty text stands for null and counts as 0; a text that is there but cannot be parsed is an
  // error, so a bad argument never turns into a price of 0.
  if (utf8.isEmpty()) return 0;
  if (!parseDecimalText(std::string_view(utf8.constData(), size_t(utf8.size())), v)) {
    throw XException(QStringLiteral("Valore numerico non valido: '") + text + QLatin1Char('\''));
  }
  return v;
}

// Goes through number(), so an empty text gives 0 and a decimal text is rounded rather than
// rejected.
int integer(const QString& text) { return int(XRoundToInteger(number(text))); }

QDateTime dateTime(const QString& text) {
  const QString t = text.trimmed();
  // A null date becomes 1899-12-30 at midnight, which is a valid value: comparisons in the SQL
  // still work, where a null would make them all fail.
  if (t.isEmpty()) return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
  // The stored and ISO forms by hand: the general parser costs more than a statement.
  const QDateTime stored = XParseStoredDateTime(t);
  if (stored.isValid()) return stored;
  // Each format has to match the whole text. For example \"2024-03-05\" fails the four with a time
  // and is taken by the last one, as midnight of that day.
  for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                             "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
    const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(format));
    if (d.isValid()) return d;
  }
  throw XException(QStringLiteral("Data non valida: '") + text + QLatin1Char('\''));
}

// Null discounts leave as 0, so the answer row has a number in each discount column.
QVariant floatValue(const QVariant& v) { return XVariantFromFloat(v.isNull() ? 0.0L : XVariantToFloat(v)); }

// The contract header in use at :Data (a null start is always valid, a null
// end never ends), in the wanted currency or in none.
const char* kValidContract =
    "T.FlUtilizzo = 0 AND ( T.IdDivisa IS NULL OR T.IdDivisa = '' OR T.IdDivisa = :IdDivisa )"
    " AND ( T.DataInizio IS NULL OR T.DataInizio <= :Data ) AND ( T.DataFine IS NULL OR T.DataFine >= :Data )";

// The assignment rows (ContrattiR) that reach the account, its destination
// or its agent; a general row names neither account, agent, zone nor
// activity (the zone and the activity of the account are not known here).
void searchContract(TXDatabase& db, const QVariantMap& p, const std::function<void(QSqlQuery&)>& use) {
  // One text for every call: the connection prepares it once.
  static const QString sql =
      QStringLiteral(
          "SELECT T.KContrattoT, R.IdContoTp, R.IdConto, R.IdZona, R.IdAttivita, R.IdAgente, "
          "T.FlQuantita\nFROM ContrattiT T JOIN ContrattiR R ON R.KContrattoT = T.KContrattoT\n"
          "WHERE ") +
      QString::fromLatin1(kValidContract) +
      QStringLiteral(
          "\n AND ( ( R.IdContoTp = :IdContoTp AND R.IdConto = :IdConto AND R.IdConto <> ''"
          " AND ( COALESCE( R.IdDestinazione, 0 ) = 0 OR R.IdDestinazione = :IdDestinazione ) )"
          " OR ( COALESCE( R.IdConto, '' ) = '' AND :IdAgente <> '' AND R.IdAgente = :IdAgente"
          " AND ( COALESCE( R.IdContoTp, '' ) = '' OR R.IdContoTp = :IdContoTp ) )"
          " OR ( COALESCE( R.IdConto, '' ) = '' AND COALESCE( R.IdAgente, '' ) = ''"
          " AND COALESCE( R.IdZona, '' ) = '' AND COALESCE( R.IdAttivita, '' ) = ''"
          " AND ( COALESCE( R.IdContoTp, '' ) = '' OR R.IdContoTp = :IdContoTp ) ) )\n"
          "ORDER BY CASE WHEN COALESCE( R.IdConto, '' ) <> '' AND COALESCE( R.IdDestinazione, 0 ) <> 0"
          " THEN 1 WHEN COALESCE( R.IdConto, '' ) <> '' THEN 2 WHEN COALESCE( R.IdAgente, '' ) <> ''"
          " THEN 3 ELSE 4 END, T.DataInizio DESC, T.KContrattoT DESC\nLIMIT 1");
  // The ORDER BY ranks the assignments before it looks at dates: account with destination 1,
  // account 2, agent 3, general 4. An account row of a 2020 contract thus beats an agent row of a
  // 2024 one. Within a rank the latest start wins, a null start sorts last on SQLite, and the
  // higher key settles a tie. A row for another destination is filtered out, not ranked lower.
  db.WithStatement(sql, p, use);
}

XProcedureResult proceduraCercaContratto(TXDatabase& db, const QStringList& a) {
  // The count is checked first because the arguments are then read by index, and an index past the
  // end of a QStringList is not allowed.
  if (a.size() != 6) throw XException(QStringLiteral("spCercaContratto: numero di parametri errato"));
  XProcedureResult r;
  r.columns = {"KContrattoT", "IdContoTp", "IdConto", "IdZona", "IdAttivita", "IdAgente", "FlQuantita"};
  searchContract(
      db,
      {{"IdDivisa", a[0]},
       {"IdContoTp", a[1]},
       {"IdConto", a[2]},
       {"IdDestinazione", integer(a[3])},
       {"IdAgente", a[4]},
       {"Data", dateTime(a[5])}},
      [&](QSqlQuery& q) {
        // No contract is a normal answer: the result then has its columns and no rows. The values
        // are read by position, in the order of the SELECT list.
        if (q.next()) {
          r.rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString(), q.value(5).toString(), q.value(6).toInt()});
        }
      });
  return r;
}

XProcedureResult leggiScontiSI(TXDatabase& db, const QStringList& a) {
  if (a.size() != 6) throw XException(QStringLiteral("spLeggiScontiSI: numero di parametri errato"));
  // The three OR branches are the account, the activity and the general rows, and the ORDER BY
  // ranks them in that order. Inside a rank the latest DataInizio comes before the highest
  // ValoreMin. With one start date and steps 0, 1000 and 2000, a Valore of 1500 drops the 2000 row
  // and takes the 1000 one.
  static const QString sql = QStringLiteral(
      "SELECT S.Sconto1, S.Sconto2, S.Sconto3, S.Sconto4, S.Sconto5\nFROM ScontiScaglioni S\n"
      "WHERE S.IdDivisa = :IdDivisa AND S.DataInizio <= :Data AND S.ValoreMin <= :Valore\n"
      " AND ( ( S.IdConto <> '' AND S.IdConto = :IdConto AND S.IdContoTp = :IdContoTp )"
      " OR ( S.IdConto = '' AND S.IdAttivita <> '' AND S.IdAttivita = :IdAttivita"
      " AND ( S.IdContoTp = '' OR S.IdContoTp = :IdContoTp ) )"
      " OR ( S.IdConto = '' AND S.IdAttivita = '' AND ( S.IdContoTp = '' OR S.IdContoTp = :IdContoTp ) ) )\n"
      "ORDER BY CASE WHEN S.IdConto <> '' THEN 1 WHEN S.IdAttivita <> '' THEN 2 ELSE 3 END,"
      " S.DataInizio DESC, S.ValoreMin DESC\nLIMIT 1");
  XProcedureResult r;
  r.columns = {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "FlTrovato"};
  QVariantList row;
  db.WithStatement(sql,
                   {{"IdAttivita", a[0]},
                    {"IdContoTp", a[1]},
                    {"IdConto", a[2]},
                    {"IdDivisa", a[3]},
                    {"Data", dateTime(a[4])},
                    {"Valore", XVariantFromFloat(number(a[5]))}},
                   [&](QSqlQuery& q) {
                     // The row is filled in both cases, so the caller gets one row with or without
                     // a match. FlTrovato tells a scale that grants nothing from no scale at all;
                     // the zeros alone could not.
                     const bool found = q.next();
                     for (int k = 0; k < 5; ++k) row.append(found ? floatValue(q.value(k)) : XVariantFromFloat(0));
                     row.append(found ? 1 : 0);
                   });
  r.rows.append(row);
  return r;
}

// One priced source row: price, five discounts, currency, unit, date.
struct SourceRow {
  // Tells a row with no values from no row at all; the look-up tests this flag, not the price, to
  // decide whether to go on to the next source.
  bool found = false;
  long double prezzo = 0;
  long double sconti[5] = {0, 0, 0, 0, 0};
  QString divisa;
  QString um;
  QVariant data;
  // The document of a last price.
  int tipoDoc = 0, serie = 0, numero = 0;
};

long double amount(const QVariant& v) { return v.isNull() ? 0.0L : XVariantToFloat(v); }

// Reads by position, so each query that ends here must select price, five discounts, currency,
// unit and date as columns 0 to 8. It moves the query to its first row and leaves it there, which
// lets the caller read further columns of the same row. With no row it returns a fresh SourceRow,
// so assigning the result also clears what was there before.
SourceRow readSource(QSqlQuery& q) {
  SourceRow s;
  if (!q.next()) return s;
  s.found = true;
  s.prezzo = amount(q.value(0));
  for (int k = 1; k <= 5; ++k) s.sconti[k - 1] = amount(q.value(k));
  s.divisa = q.value(6).toString();
  s.um = q.value(7).toString();
  s.data = q.value(8);
  return s;
}

// A sort key, not a filter: rows in another unit stay as candidates behind those in the wanted
// one. The query that embeds it must call its price table R and bind :IdUm.
const char* kUnitFirst = "CASE WHEN COALESCE( R.IdUm, '' ) = :IdUm THEN 0 ELSE 1 END";

// The last prices: the newest row of the account's documents of one kind
// (delivery notes and invoices, orders, quotation requests) dated on or
// before the date, with a unit price (quantity above 0, not a lump sum,
// price not 0). Newest by document date, then number, then row order.
struct LastPriceTable {
  const char* rows;
  const char* heads;
  // The column that links rows to heads; it has the same name in both tables.
  const char* key;
  // Selected as a constant beside each row, so that after the union the answer still says which
  // kind of document the price came from.
  int tipoDoc;
};

QString lastPriceSql(std::initializer_list<LastPriceTable> tables, bool fornitore) {
  // The side decides only which header columns hold the account; the rest of the text is common to
  // customers and suppliers.
  const QString conto = fornitore ? QStringLiteral("T.IdFornitoreTp = :IdContoTp AND T.IdFornitore = :IdConto")
                                  : QStringLiteral("T.IdClienteTp = :IdContoTp AND T.IdCliente = :IdConto");
  QStringList parts;
  for (const LastPriceTable& t : tables) {
    // The number fills %1 first, then the four texts fill %2 to %5 in one call; %4 occurs twice
    // and both places get the key.
    parts << QStringLiteral(
                 "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,"
                 " T.DataDocumento, %1 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd\n"
                 "FROM %2 R JOIN %3 T ON T.%4 = R.%4\n"
                 "WHERE %5 AND R.IdProdotto = :IdProdotto AND T.DataDocumento <= :Data AND R.Prezzo <> 0"
                 " AND R.Quantita > 0 AND COALESCE( R.FlPrezzoForf, 0 ) = 0")
                 .arg(t.tipoDoc)
                 .arg(QLatin1String(t.rows), QLatin1String(t.heads), QLatin1String(t.key), conto);
  }
  // Sorting happens outside the union, so the newest row wins across all the tables together: an
  // invoice of 10 May beats a delivery note of 3 May. NumOrdine serves the sort and is left out of
  // the outer list, which puts TipoDoc, Serie, Numero and FattConvProd at columns 9 to 12.
  return QStringLiteral(
             "SELECT X.Prezzo, X.Sconto1, X.Sconto2, X.Sconto3, X.Sconto4, X.Sconto5, X.IdDivisa, X.IdUm,"
             " X.DataDocumento, X.TipoDoc, X.Serie, X.Numero, X.FattConvProd\nFROM ( ") +
         parts.join(QStringLiteral("\nUNION ALL\n")) +
         QStringLiteral(" ) X\nORDER BY X.DataDocumento DESC, X.Numero DESC, X.NumOrdine DESC\nLIMIT 1");
}

// Source 7, 8 or 9 of a customer (false) or supplier (true); 9 is the
// supplier's only.
const QString& lastPriceQuery(int tipo, bool fornitore) {
  // The texts are built once, on the first call, and returned by reference; they stay valid for
  // the rest of the program and give the connection the same text each time.
  static const QString ultimaVendita = lastPriceSql(
      {{"BolleCliRighe", "BolleCliTeste", "KBolleCliT", 0}, {"FattureCliRighe", "FattureCliTeste", "KFattCliT", 1}},
      false);
  static const QString ultimoAcquisto = lastPriceSql(
      {{"BolleForRighe", "BolleForTeste", "KBolleForT", 10}, {"FattureForRighe", "FattureForTeste", "KFattForT", 11}},
      true);
  static const QString ordineCliente = lastPriceSql({{"OrdiniCliRighe", "OrdiniCliTeste", "KOrdiniCliT", 2}}, false);
  static const QString ordineFornitore = lastPriceSql({{"OrdiniForRighe", "OrdiniForTeste", "KOrdiniForT", 12}}, true);
  static const QString richiestaOfferta =
      lastPriceSql({{"OfferteForRighe", "OfferteForTeste", "KOfferteForT", 14}}, true);
  if (tipo == 7) return fornitore ? ultimoAcquisto : ultimaVendita;
  if (tipo == 8) return fornitore ? ordineFornitore : ordineCliente;
  // Does not look at fornitore: the caller's loop ends before asking for source 9 for a customer.
  return richiestaOfferta;
}

// Like kUnitFirst a preference and not a filter, on alias R. The price-list query cannot use it,
// since there the currency sits on the header L, and spells out its own.
const char* kCurrencyFirst = "CASE WHEN R.IdDivisa = :IdDivisa THEN 0 ELSE 1 END";

// The look-up on typed values: the in-out members of `c` come in as given
// and leave as answered.
void leggiPrezzoSconti(TXDatabase& db, XChiamataLeggiPrezzo& c) {
  // Starts from not found. The other in-out members are written only once a source has a price, so
  // an early return leaves them as the caller gave them.
  c.Esito = 0;
  int tipo = -1;
  SourceRow s;
  int kContratto = c.KContratto;
  int flQuantita = c.FlQuantita;
  // A contract given by the caller is used as it is: the search is skipped, and with it the
  // conditions on the header's dates, currency and use. A searched one is kept in the local
  // variables until one of its rows has a price.
  if (kContratto == 0) {
    searchContract(db,
                   {{QStringLiteral("IdDivisa"), c.IdDivisa},
                    {QStringLiteral("IdContoTp"), c.IdContoTp},
                    {QStringLiteral("IdConto"), c.IdConto},
                    {QStringLiteral("IdDestinazione"), c.IdDestinazione},
                    {QStringLiteral("IdAgente"), c.IdAgente},
                    {QStringLiteral("Data"), c.DataRicerca}},
                   [&](QSqlQuery& q) {
                     if (q.next()) {
                       kContratto = q.value(0).toInt();
                       flQuantita = q.value(6).toInt();
                     }
                   });
  }
  if (kContratto != 0) {
    // The product's own row before a row of its price category; then the
    // highest quantity step reached, then the wanted unit.
    static const QString sql1 =
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,"
            " COALESCE( R.DataInizio, T.DataInizio ), T.FlQuantita\nFROM ContrattiD R JOIN ContrattiT T"
            " ON T.KContrattoT = R.KContrattoT\nWHERE R.KContrattoT = :KContratto"
            " AND ( R.IdProdotto = :IdProdotto OR ( COALESCE( R.IdProdotto, '' ) = ''"
            " AND COALESCE( R.IdCategoriaP, '' ) <> '' AND R.IdCategoriaP = ( SELECT A.IdCategoriaP"
            " FROM Articoli A WHERE A.IdProdotto = :IdProdotto ) ) )"
            " AND ( R.QuantitaMin IS NULL OR R.QuantitaMin <= :Quantita )"
            " AND ( R.DataInizio IS NULL OR R.DataInizio <= :Data )"
            " AND ( R.DataFine IS NULL OR R.DataFine >= :Data )\n"
            "ORDER BY CASE WHEN R.IdProdotto = :IdProdotto THEN 0 ELSE 1 END,"
            " COALESCE( R.QuantitaMin, 0 ) DESC, ") +
        QString::fromLatin1(kUnitFirst) + QStringLiteral("\nLIMIT 1");
    // The step is chosen on the absolute quantity, so a return of -12 pieces gets the price of 12.
    const long double quantita = c.Quantita < 0 ? -c.Quantita : c.Quantita;
    // For a quantity of 12 and own rows with steps 1, 10 and 50, the 50 is filtered out and the 10
    // wins. The product's own row with step 1 still beats a category row with step 10, because the
    // owner of the row is sorted before the step.
    db.WithStatement(sql1,
                     {{QStringLiteral("KContratto"), kContratto},
                      {QStringLiteral("IdProdotto"), c.IdProdotto},
                      {QStringLiteral("Quantita"), XVariantFromFloat(quantita)},
                      {QStringLiteral("Data"), c.DataRicerca},
                      {QStringLiteral("IdUm"), c.IdUm}},
                     [&](QSqlQuery& q) {
                       s = readSource(q);
                       // Taken from the header of the matched row, since a contract given by the
                       // caller did not pass through the search that would have read it.
                       // readSource has left the query on that row.
                       if (s.found) flQuantita = q.value(9).toInt();
                     });
    if (s.found) {
      // The contract is reported only when it gave the price. If none of its rows fits,
      // c.KContratto keeps the given value and the look-up goes on.
      tipo = 4;
      c.KContratto = kContratto;
      c.FlQuantita = flQuantita;
    }
  }
  if (!s.found) {
    // Here the currency is a filter: an offer in another currency is left out, and one without a
    // currency passes and is later answered in IdDivisaGes.
    static const QString sql2 =
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, R.IdDivisa, R.IdUm,"
            " R.DataInizio\nFROM OfferteSpeciali R\nWHERE R.IdProdotto = :IdProdotto AND R.DataInizio <= "
            ":Data AND ( R.DataFine IS NULL OR R.DataFine >= :Data )"
            " AND ( COALESCE( R.IdDivisa, '' ) = '' OR R.IdDivisa = :IdDivisa )\nORDER BY ") +
        QString::fromLatin1(kUnitFirst) + QStringLiteral(", R.DataInizio DESC\nLIMIT 1");
    db.WithStatement(sql2,
                     {{QStringLiteral("IdProdotto"), c.IdProdotto},
                      {QStringLiteral("IdUm"), c.IdUm},
                      {QStringLiteral("Data"), c.DataRicerca},
                      {QStringLiteral("IdDivisa"), c.IdDivisa}},
                     [&](QSqlQuery& q) { s = readSource(q); });
    if (s.found) tipo = 5;
  }
  // Without an account there is no special price to look for.
  if (!s.found && !c.IdConto.isEmpty()) {
    static const QString sql3 =
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, R.IdDivisa, R.IdUm,"
            " R.DataValidita\nFROM ListiniCF R\nWHERE R.IdContoTp = :IdContoTp AND R.IdConto = :IdConto"
            " AND R.IdProdotto = :IdProdotto AND R.DataValidita <= :Data"
            " AND ( R.DataFine IS NULL OR R.DataFine >= :Data )\nORDER BY ") +
        QString::fromLatin1(kUnitFirst) + QStringLiteral(", ") + QString::fromLatin1(kCurrencyFirst) +
        QStringLiteral(", R.DataValidita DESC\nLIMIT 1");
    // Currency only orders the rows, after the unit: a row in the wanted unit and another currency
    // comes before one in the wanted currency and another unit. The caller must read RetDivisa, as
    // the price may not be in IdDivisa.
    db.WithStatement(sql3,
                     {{QStringLiteral("IdProdotto"), c.IdProdotto},
                      {QStringLiteral("IdUm"), c.IdUm},
                      {QStringLiteral("Data"), c.DataRicerca},
                      {QStringLiteral("IdDivisa"), c.IdDivisa},
                      {QStringLiteral("IdContoTp"), c.IdContoTp},
                      {QStringLiteral("IdConto"), c.IdConto}},
                     [&](QSqlQuery& q) { s = readSource(q); });
    if (s.found) tipo = 1;
  }
  if (!s.found && !c.IdListino.isEmpty()) {
    static const QString sql4 =
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, L.IdDivisa, R.IdUm,"
            " R.DataInizio\nFROM ListiniD R JOIN Listini L ON L.KListino = R.KListino\n"
            "WHERE L.IdListino = :IdListino AND R.IdProdotto = :IdProdotto AND R.DataInizio <= :Data"
            " AND ( R.DataFine IS NULL OR R.DataFine >= :Data )\nORDER BY ") +
        QString::fromLatin1(kUnitFirst) + QStringLiteral(", CASE WHEN L.IdDivisa = :IdDivisa THEN 0 ELSE 1 END") +
        QStringLiteral(", R.DataInizio DESC\nLIMIT 1");
    // One IdListino code can have several headers, for instance one per currency, and the join
    // takes the rows of all of them; unit, then currency, then latest start choose among them.
    db.WithStatement(sql4,
                     {{QStringLiteral("IdProdotto"), c.IdProdotto},
                      {QStringLiteral("IdUm"), c.IdUm},
                      {QStringLiteral("Data"), c.DataRicerca},
                      {QStringLiteral("IdDivisa"), c.IdDivisa},
                      {QStringLiteral("IdListino"), c.IdListino}},
                     [&](QSqlQuery& q) { s = readSource(q); });
    if (s.found) tipo = 2;
  }
  QString umProdotto;
  {
    // Runs even when a price is already found, because the product's unit is needed at the end for
    // a price row that names none. The empty text in column 6 keeps the positions readSource
    // expects.
    static const QString sql5 = QStringLiteral(
        "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, '', R.IdUm1\n"
        "FROM Articoli R\nWHERE R.IdProdotto = :IdProdotto");
    SourceRow product;
    db.WithStatement(sql5, {{QStringLiteral("IdProdotto"), c.IdProdotto}},
                     [&](QSqlQuery& q) { product = readSource(q); });
    if (product.found) umProdotto = product.um;
    // A product price of 0 counts as no price, which leaves the way open to the last prices.
    if (!s.found && product.found && product.prezzo != 0) {
      s = product;
      // This price has no start date; the null makes the end of the function leave RetDataValid as
      // given.
      s.data = QVariant();
      tipo = 3;
    }
  }
  // The last prices only when no other source has one.
  if (!s.found && !c.IdConto.isEmpty()) {
    const bool fornitore = c.FlClasse == 2;
    // The order of the kinds comes before the dates: a delivery note from last year is used even
    // if there is an order from last week.
    for (int last : {7, 8, 9}) {
      if (last == 9 && !fornitore) break;
      db.WithStatement(lastPriceQuery(last, fornitore),
                       {{QStringLiteral("IdContoTp"), c.IdContoTp},
                        {QStringLiteral("IdConto"), c.IdConto},
                        {QStringLiteral("IdProdotto"), c.IdProdotto},
                        {QStringLiteral("Data"), c.DataRicerca}},
                       [&](QSqlQuery& q) {
                         // Each turn replaces s completely, so a kind without rows leaves no trace
                         // for the next.
                         s = readSource(q);
                         if (!s.found) return;
                         s.tipoDoc = q.value(9).toInt();
                         s.serie = q.value(10).toInt();
                         s.numero = q.value(11).toInt();
                         // A row in another unit of the product: the price per
                         // primary unit, which the look-up converts to the
                         // wanted row's unit.
                         const long double fattConv = amount(q.value(12));
                         // For example a price of 24 with a factor of 12 becomes 2 per primary
                         // unit. The unit is cleared along with it, so that RetIdUm falls back to
                         // the product's own unit; keeping the row's unit would label the
                         // converted price wrongly. A factor of 0 or null means no conversion and
                         // also keeps the division away from zero.
                         if (fattConv != 0 && fattConv != 1) {
                           s.prezzo /= fattConv;
                           s.um.clear();
                         }
                       });
      if (!s.found) continue;
      tipo = last;
      // Only the last prices set these four; for the other sources they go back as they came.
      c.TipoDocRet = s.tipoDoc;
      c.SerieDocRet = s.serie;
      c.NumDocRet = s.numero;
      c.DataDocRet = XVariantToDateTime(s.data);
      break;
    }
  }
  if (!s.found) return;
  c.Esito = 1;
  c.RetPrezzo = s.prezzo;
  bool discounts = false;
  for (int k = 0; k < 5; ++k) {
    c.RetSconto[k] = s.sconti[k];
    if (s.sconti[k] != 0) discounts = true;
  }
  c.RetTipoLis = tipo;
  // With all five discounts at 0 RetTipoSc keeps the starting value, so a caller can tell that the
  // source brought a price and no discount.
  if (discounts) c.RetTipoSc = tipo;
  c.RetDivisa = s.divisa.isEmpty() ? c.IdDivisaGes : s.divisa;
  // Rows without a unit are taken to be in the product's unit; if the product was not found
  // either, the answer is empty.
  c.RetIdUm = s.um.isEmpty() ? umProdotto : s.um;
  if (!s.data.isNull()) c.RetDataValid = XVariantToDateTime(s.data);
}

// The registered procedure: text arguments in, one row of texts and numbers out.
XProcedureResult leggiPrezzoScontiTesti(TXDatabase& db, const QStringList& a) {
  const QStringList& names = ParametriLeggiPrezzoSconti();
  // All 33 positions are read below without further checks, so the size has to match the name list
  // exactly.
  if (a.size() != names.size()) throw XException(QStringLiteral("spLeggiPrezzoSconti: numero di parametri errato"));
  XChiamataLeggiPrezzo c;
  c.IdListino = a[0];
  c.IdContoTp = a[1];
  c.IdConto = a[2];
  c.IdDestinazione = integer(a[3]);
  c.IdProdotto = a[4];
  c.IdUm = a[5];
  c.FattConv = number(a[6]);
  c.IdDivisa = a[7];
  c.IdDivisaGes = a[8];
  c.DataRicerca = dateTime(a[9]);
  c.Quantita = number(a[10]);
  c.IdAgente = a[11];
  c.FlClasse = integer(a[12]);
  c.FlTipoRicerca = integer(a[13]);
  c.RetDivisa = a[14];
  c.RetPrezzo = number(a[15]);
  for (int k = 0; k < 5; ++k) c.RetSconto[k] = number(a[16 + k]);
  c.RetDataValid = dateTime(a[21]);
  // The nine whole-number in-outs in the order of the name list, from RetTipoLis to NumDocRet. The
  // same pointers read positions 22 to 30 and later write the answer, which keeps both directions
  // in step.
  int* ints[] = {&c.RetTipoLis,    &c.RetTipoSc,  &c.KContratto,  &c.FlQuantita, &c.RetFlScontiCM,
                 &c.RetFlScontiCF, &c.TipoDocRet, &c.SerieDocRet, &c.NumDocRet};
  for (int k = 0; k < 9; ++k) *ints[k] = integer(a[22 + k]);
  c.DataDocRet = dateTime(a[31]);
  c.RetIdUm = a[32];
  leggiPrezzoSconti(db, c);

  QVariantList out;
  out.append(c.Esito);
  // An empty currency leaves as null, as does an empty unit below, in line with the way null
  // arrives here as an empty text.
  out.append(c.RetDivisa.isEmpty() ? QVariant() : QVariant(c.RetDivisa));
  out.append(XVariantFromFloat(c.RetPrezzo));
  for (long double v : c.RetSconto) out.append(XVariantFromFloat(v));
  out.append(XStoredDateTimeText(c.RetDataValid));
  for (int* v : ints) out.append(*v);
  out.append(XStoredDateTimeText(c.DataDocRet));
  out.append(c.RetIdUm.isEmpty() ? QVariant() : QVariant(c.RetIdUm));
  XProcedureResult r;
  // One column for the return value and 19 for the parameters from position 14 on; the values
  // appended above must follow the same order.
  r.columns = QStringList{QStringLiteral("RETURN_VALUE")} + names.mid(kPrimoParametroInOut);
  r.rows.append(out);
  return r;
}

}  // namespace

const QStringList& ParametriLeggiPrezzoSconti() {
  // The order is the contract: the text arguments, the PostgreSQL placeholders and the columns of
  // the answer all follow it. A new in-out goes after position 14, a new input before it, and the
  // latter also moves kPrimoParametroInOut.
  static const QStringList names = {
      "IdListino",    "IdContoTp",   "IdConto",     "IdDestinazione", "IdProdotto",  "IdUm",          "FattConv",
      "IdDivisa",     "IdDivisaGes", "DataRicerca", "Quantita",       "IdAgente",    "FlClasse",      "FlTipoRicerca",
      "RetDivisa",    "RetPrezzo",   "RetSconto1",  "RetSconto2",     "RetSconto3",  "RetSconto4",    "RetSconto5",
      "RetDataValid", "RetTipoLis",  "RetTipoSc",   "_KContratto",    "_FlQuantita", "RetFlScontiCM", "RetFlScontiCF",
      "TipoDocRet",   "SerieDocRet", "NumDocRet",   "DataDocRet",     "RetIdUm"};
  return names;
}

void RegistraProcedurePrezzi() {
  static std::once_flag once;
  // Concurrent first calls wait until the registration is done. If it throws, the next call tries
  // again.
  std::call_once(once, [] {
    RegisterSqliteProcedure(QStringLiteral("spLeggiPrezzoSconti"), leggiPrezzoScontiTesti);
    RegisterSqliteProcedure(QStringLiteral("spCercaContratto"), proceduraCercaContratto);
    RegisterSqliteProcedure(QStringLiteral("spLeggiScontiSI"), leggiScontiSI);
  });
}

bool EseguiLeggiPrezzoSconti(TXDatabase& db, XChiamataLeggiPrezzo& c) {
  switch (db.TipoDataBase()) {
    case tdbSQLite:
      RegistraProcedurePrezzi();
      // Calls the typed core directly, without the round trip through texts that the registered
      // procedure makes for each value.
      leggiPrezzoSconti(db, c);
      return true;
    case tdbPostgreSQL: break;
    // False means that nothing was run and c is unchanged, which is different from true with Esito
    // 0, a look-up that found no price.
    default: return false;
  }
  // One text for every call, so the connection prepares it once.
  static const QString sql = [] {
    // Placeholders count from 1, so index 0 of the name list is :xp1 and the last, index 32, is
    // :xp33.
    QStringList marks;
    for (int i = 1; i <= ParametriLeggiPrezzoSconti().size(); ++i) marks << QStringLiteral(":xp%1").arg(i);
    return QStringLiteral("SELECT * FROM spLeggiPrezzoSconti(") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
  }();
  static const QStringList keys = [] {
    QStringList k;
    // The same numbers without the colon, as the parameter map wants them.
    for (int i = 1; i <= ParametriLeggiPrezzoSconti().size(); ++i) k << QStringLiteral("xp%1").arg(i);
    return k;
  }();
  // Numbers as decimal texts (exact); an empty RetDivisa or RetIdUm as null.
  const QVariant values[] = {c.IdListino,
                             c.IdContoTp,
                             c.IdConto,
                             c.IdDestinazione,
                             c.IdProdotto,
                             c.IdUm,
                             XDecimalText(c.FattConv),
                             c.IdDivisa,
                             c.IdDivisaGes,
                             c.DataRicerca,
                             XDecimalText(c.Quantita),
                             c.IdAgente,
                             c.FlClasse,
                             c.FlTipoRicerca,
                             c.RetDivisa.isEmpty() ? QVariant() : QVariant(c.RetDivisa),
                             XDecimalText(c.RetPrezzo),
                             XDecimalText(c.RetSconto[0]),
                             XDecimalText(c.RetSconto[1]),
                             XDecimalText(c.RetSconto[2]),
                             XDecimalText(c.RetSconto[3]),
                             XDecimalText(c.RetSconto[4]),
                             c.RetDataValid,
                             c.RetTipoLis,
                             c.RetTipoSc,
                             c.KContratto,
                             c.FlQuantita,
                             c.RetFlScontiCM,
                             c.RetFlScontiCF,
                             c.TipoDocRet,
                             c.SerieDocRet,
                             c.NumDocRet,
                             c.DataDocRet,
                             c.RetIdUm.isEmpty() ? QVariant() : QVariant(c.RetIdUm)};
  QVariantMap params;
  // Pairs key and value by index, and the loop runs to the size of the name list: a parameter
  // added there needs its entry in values at the same place, or the loop reads past the end of the
  // array.
  for (int i = 0; i < keys.size(); ++i) params.insert(keys.at(i), values[i]);
  bool found = false;
  db.WithStatement(sql, params, [&](QSqlQuery& q) {
    if (!q.next()) return;
    found = true;
    // The driver's value is first brought to the timestamp field type, so both date columns are
    // converted in the same way.
    auto day = [&](int i) { return XVariantToDateTime(XValueForFieldType(q.value(i), ftTimeStamp)); };
    // SELECT * is read by position: 0 the return value, 1 the currency, 2 the price, 3 to 7 the
    // discounts, 8 the validity date, 9 to 17 the whole numbers, 18 the document date, 19 the
    // unit. The function on the server has to return its columns in this order.
    c.Esito = q.value(0).toInt();
    c.RetDivisa = q.value(1).toString();
    c.RetPrezzo = amount(q.value(2));
    for (int k = 0; k < 5; ++k) c.RetSconto[k] = amount(q.value(3 + k));
    c.RetDataValid = day(8);
    int* ints[] = {&c.RetTipoLis,    &c.RetTipoSc,  &c.KContratto,  &c.FlQuantita, &c.RetFlScontiCM,
                   &c.RetFlScontiCF, &c.TipoDocRet, &c.SerieDocRet, &c.NumDocRet};
    for (int k = 0; k < 9; ++k) *ints[k] = q.value(9 + k).toInt();
    c.DataDocRet = day(18);
    c.RetIdUm = q.value(19).toString();
  });
  // Finding no price still gives a row, with Esito 0, so an empty result means the function itself
  // did not do its job and is raised as an error.
  if (!found) throw XException(QStringLiteral("La procedura spLeggiPrezzoSconti non ha restituito risultati"));
  return true;
}
