/*
 * Runs the stock procedures on SQLite as C++ functions, and brings the tables behind them up to
 * date in older company databases. RegistraProcedureMagazzino ties each function to its procedure
 * name; from then on a call brings the arguments as a list of texts, read by position, and gets
 * back an XProcedureResult with column names and rows. The two balance procedures fill one
 * Progressivi and share a single calculation. The four commitment procedures share one path that
 * deletes a document's rows in MovImpegno and inserts them again from what is still open. The
 * upgrade functions look at the columns present first, so running them again changes nothing.
 */
#include "erp/stock/StockProcedures.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <mutex>

#include "erp/base/Amounts.h"
#include "erp/base/CompanyUpgrades.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XSystemScripts.h"
#include "framework/data/XFields.h"
#include "framework/data/XReservations.h"
#include "framework/data/XSQLStatement.h"

using namespace sqlrows;

namespace {

// Reads a numeric argument. A blank text counts as 0, which is how an omitted option reaches the
// procedures; a text that can't be parsed raises an error quoting it as received, spaces included.
long double number(const QString& text) {
  long double v = 0;
  const QByteArray utf8 = text.trimmed().toUtf8();
  if (utf8.isEmpty()) return 0;
  // The view points into utf8, which therefore has to stay alive as a named variable during the
  // parse.
  if (!parseDecimalText(std::string_view(utf8.constData(), size_t(utf8.size())), v)) {
    throw XException(QStringLiteral("Valore numerico non valido: '") + text + QLatin1Char('\''));
  }
  return v;
}

// Goes through number(), so a blank argument gives 0 here too, and a value with decimals is
// rounded instead of refused.
int integer(const QString& text) { return int(XRoundToInteger(number(text))); }

// A date argument; none (null) for an empty text or a day on or before 1900-01-01.
QVariant dateArg(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QVariant();
  // The stored form is tried first, the other formats only if it fails.
  QDateTime d = XParseStoredDateTime(t);
  if (!d.isValid()) {
    // QDateTime::fromString wants the whole text to match, so milliseconds, seconds and the bare
    // day each need a format of their own. A bare day becomes midnight.
    for (const char* format : {"yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
      d = QDateTime::fromString(t, QString::fromLatin1(format));
      if (d.isValid()) break;
    }
  }
  if (!d.isValid()) throw XException(QStringLiteral("Data non valida: '") + text + QLatin1Char('\''));
  if (d.date() <= QDate(1900, 1, 1)) return QVariant();
  return d;
}

// Guards the a[i] accesses of the procedures that call it: they index without a bounds check, so
// this must come first. Only the number of arguments is compared; the order remains the caller's
// duty.
void checkCount(const QStringList& a, const QStringList& names, const char* procedure) {
  if (a.size() != names.size()) {
    throw XException(QString::fromLatin1(procedure) + QStringLiteral(": numero di parametri errato"));
  }
}

// The input of progressivi(), filled by the two balance procedures. An empty unita means that
// magazzino chooses the warehouse, with 0 for all of them; otherwise the unit's own warehouses are
// used and magazzino is not looked at.
struct Progressivi {
  QString unita;
  // Outside 0, 1 and 2, so the default takes all three warehouses of a unit.
  int tipoArt = -1;
  // Chooses the balance table: 0 EsistenzeArt, 1 LottiSaldi, 2 CLVEsistenzeArtFase. Other values
  // read no balance and leave the stock at 0.
  int tipoCalcolo = 0;
  QString prodotto, variante, ubicazione, lotto, fase, dimensione;
  int magazzino = 0;
  int esercizio = 0;
  // Only the value 1 makes progressivi() read MovImpegno.
  int impOrd = 0;
};

// The warehouse condition on alias A: the production unit's, else the one asked (0 all).
QString warehouseCondition(const Progressivi& p) {
  if (p.unita.isEmpty()) return QStringLiteral("( :IdMagazzino = 0 OR A.IdMagazzino = :IdMagazzino )");
  // FlTipoArt picks the warehouse: 0 gives IdMagazzinoPF, 1 IdMagazzinoSL, 2 IdMagazzinoMP, other
  // values all three. With 0, for instance, the first branch holds through its equality, while the
  // second and third fail because 0 is in both of their NOT IN lists.
  return QStringLiteral(
      "A.IdMagazzino IN ( SELECT U.IdMagazzinoPF FROM PRDUnitaProd U WHERE U.IdUnitaProd = :IdUnitaProd"
      " AND ( :FlTipoArt = 0 OR :FlTipoArt NOT IN ( 1, 2 ) )"
      " UNION SELECT U.IdMagazzinoSL FROM PRDUnitaProd U WHERE U.IdUnitaProd = :IdUnitaProd"
      " AND ( :FlTipoArt = 1 OR :FlTipoArt NOT IN ( 0, 2 ) )"
      " UNION SELECT U.IdMagazzinoMP FROM PRDUnitaProd U WHERE U.IdUnitaProd = :IdUnitaProd"
      " AND ( :FlTipoArt = 2 OR :FlTipoArt NOT IN ( 0, 1 ) ) )");
}

// Sums the stock on hand and, on request, the commitments of one product, in two queries that
// share the parameters and the warehouse condition. The result is one row even when nothing
// matches: the amounts start from 0.
XProcedureResult progressivi(TXDatabase& db, const Progressivi& p) {
  // The whole map goes to both queries, although a given text names only some of its entries. An
  // empty text parameter switches its own filter off in the conditions below.
  const QVariantMap params{{"IdUnitaProd", TextParam(p.unita)},
                           {"FlTipoArt", p.tipoArt},
                           {"IdProdotto", TextParam(p.prodotto)},
                           {"IdVariante", TextParam(p.variante)},
                           {"IdUbicazione", TextParam(p.ubicazione)},
                           {"IdLotto", TextParam(p.lotto)},
                           {"IdFase", TextParam(p.fase)},
                           {"IdDimensioneD", TextParam(p.dimensione)},
                           {"IdMagazzino", p.magazzino},
                           {"Esercizio", p.esercizio}};
  // Both queries give their table the alias A, which this condition relies on.
  const QString magazzini = warehouseCondition(p);
  long double esistenza = 0;
  QString tabella, dettaglio;
  // Each kind sets the table and the filters that its columns allow. Kind 0 has no extra filter,
  // so variant, location, batch, phase and dimension are ignored there.
  switch (p.tipoCalcolo) {
    case 0: tabella = QStringLiteral("EsistenzeArt"); break;
    case 1:
      tabella = QStringLiteral("LottiSaldi");
      // The variant column is called Variante in LottiSaldi but IdVariante in the phase balances
      // and in MovImpegno, so this filter can't be shared with them.
      dettaglio = QStringLiteral(
          " AND ( :IdVariante = '' OR A.Variante = :IdVariante ) AND ( :IdUbicazione = '' OR A.Gruppo = :IdUbicazione )"
          " AND ( :IdLotto = '' OR A.IdLotto = :IdLotto ) AND ( :IdDimensioneD = '' OR A.IdDimensioneD = :IdDimensioneD )");
      break;
    case 2:
      tabella = QStringLiteral("CLVEsistenzeArtFase");
      dettaglio = QStringLiteral(
          " AND ( :IdVariante = '' OR A.IdVariante = :IdVariante ) AND ( :IdUbicazione = '' OR A.Gruppo = :IdUbicazione )"
          " AND ( :IdLotto = '' OR A.IdLotto = :IdLotto ) AND ( :IdFase = '' OR A.IdFase = :IdFase )");
      break;
    default: break;
  }
  if (!tabella.isEmpty()) {
    const auto row =
        FirstRowValues(db,
                       QStringLiteral("SELECT SUM( A.Esistenza ) FROM %1 A\nWHERE A.IdProdotto = :IdProdotto"
                                      " AND A.Esercizio = :Esercizio AND ")
                               .arg(tabella) +
                           magazzini + dettaglio,
                       params);
    // A SUM over no rows still returns one row, holding NULL, so an unknown product reaches this
    // line as well.
    if (row) esistenza = AmountOf(row->value(0));
  }
  // The order is that of the SELECT below and of the result columns: customer commitments,
  // supplier orders, production commitments, production orders.
  long double impegni[4] = {0, 0, 0, 0};
  // Commitments are not filtered by fiscal year, unlike the balances: an order still open from an
  // earlier year keeps counting.
  if (p.impOrd == 1) {
    QString filtro;
    // The filters follow those of the balance query, so that stock and commitments describe the
    // same selection: none for kind 0, the dimension only for kind 1, the phase only for kind 2.
    if (p.tipoCalcolo != 0) {
      filtro = QStringLiteral(
          " AND ( :IdVariante = '' OR A.IdVariante = :IdVariante ) AND ( :IdUbicazione = '' OR A.Gruppo = :IdUbicazione )"
          " AND ( :IdLotto = '' OR A.IdLotto = :IdLotto )");
    }
    if (p.tipoCalcolo == 1)
      filtro += QStringLiteral(" AND ( :IdDimensioneD = '' OR A.IdDimensioneD = :IdDimensioneD )");
    if (p.tipoCalcolo == 2) filtro += QStringLiteral(" AND ( :IdFase = '' OR A.IdFase = :IdFase )");
    const auto row = FirstRowValues(
        db,
        QStringLiteral("SELECT SUM( A.ImpegnatoCli ), SUM( A.OrdinatoFor ), SUM( A.ImpegnatoPrd ), SUM( A.OrdinatoPrd )"
                       " FROM MovImpegno A\n"
                       "WHERE A.IdProdotto = :IdProdotto AND ") +
            magazzini + filtro,
        params);
    if (row) {
      for (int k = 0; k < 4; ++k) impegni[k] = AmountOf(row->value(k));
    }
  }
  XProcedureResult r;
  // Names and values are paired by position. The last two columns are returned as a constant 0.
  r.columns = {"Esistenza", "ImpCli", "OrdFor", "ImpPrd", "OrdPrd", "Prenotato", "PrenotatoOrd"};
  r.rows.append({XVariantFromFloat(esistenza), XVariantFromFloat(impegni[0]), XVariantFromFloat(impegni[1]),
                 XVariantFromFloat(impegni[2]), XVariantFromFloat(impegni[3]), XVariantFromFloat(0),
                 XVariantFromFloat(0)});
  return r;
}

// Balances by warehouse. unita stays empty, so the warehouse argument decides and 0 adds up all
// warehouses. The indexes follow ParametriGetProgressiviProdotti, where the dimension comes after
// the warehouse.
XProcedureResult getProgressiviProdotti(TXDatabase& db, const QStringList& a) {
  checkCount(a, ParametriGetProgressiviProdotti(), "spGetProgressiviProdotti");
  Progressivi p;
  p.tipoCalcolo = integer(a[0]);
  p.prodotto = a[1];
  p.variante = a[2];
  p.ubicazione = a[3];
  p.lotto = a[4];
  p.fase = a[5];
  p.magazzino = integer(a[6]);
  p.dimensione = a[7];
  p.esercizio = integer(a[8]);
  p.impOrd = integer(a[9]);
  return progressivi(db, p);
}

// Balances by production unit. The list starts with the unit and the article type and has no
// warehouse, so the positions differ from those of the procedure above and can't be copied from
// it.
XProcedureResult getProgressiviProdottiUP(TXDatabase& db, const QStringList& a) {
  checkCount(a, ParametriGetProgressiviProdottiUP(), "spGetProgressiviProdottiUP");
  Progressivi p;
  p.unita = a[0];
  p.tipoArt = integer(a[1]);
  p.tipoCalcolo = integer(a[2]);
  p.prodotto = a[3];
  p.variante = a[4];
  p.ubicazione = a[5];
  p.lotto = a[6];
  p.fase = a[7];
  p.dimensione = a[8];
  p.esercizio = integer(a[9]);
  p.impOrd = integer(a[10]);
  // Left empty, the unit would send warehouseCondition to its other branch, and with magazzino
  // still 0 that would add up all the warehouses. A blank keeps the condition on the unit's
  // warehouses.
  if (p.unita.isEmpty()) p.unita = QStringLiteral(" ");  // no unit: no warehouse
  return progressivi(db, p);
}

// Gives one price for a load: with TipoPrezzo 1 the average cost, value divided by quantity of a
// year's loads; with 2 the price of the last load. Another type, or no data, gives price 0 in a
// row that is still returned.
XProcedureResult calcoloPrezzoCarico(TXDatabase& db, const QStringList& a) {
  checkCount(a, ParametriCalcoloPrezzoCarico(), "spCalcoloPrezzoCarico");
  const int magazzino = integer(a[1]);
  const QString prodotto = a[2];
  const QString variante = a[3].trimmed();
  const QString lotto = a[4].trimmed();
  const QVariant dataTest = dateArg(a[6]);
  const QVariant dataSistema = dateArg(a[7]);
  const int tipo = integer(a[8]);
  int esercizio = integer(a[9]);
  const bool valoriPrec = integer(a[10]) == 1;
  // Without a year, the one whose period contains the test date is used, or the system date when
  // there is no test date. Both ends of the period count, and the lowest year wins if periods
  // overlap. If none matches, the year stays 0.
  if (esercizio == 0) {
    const auto row = FirstRowValues(
        db,
        QStringLiteral("SELECT Esercizio FROM ProtMagazzino WHERE DataInizio <= :Data AND DataFine >= :Data\n"
                       "ORDER BY Esercizio LIMIT 1"),
        {{"Data", dataTest.isNull() ? dataSistema : dataTest}});
    if (row) esercizio = IntOf(row->value(0));
  }
  // Built only now, because Esercizio has to carry the year resolved above.
  QVariantMap params{{"IdProdotto", TextParam(prodotto)}, {"IdMagazzino", magazzino}, {"Esercizio", esercizio}};
  // A batch (given only when the average cost is kept per batch) is priced
  // from its own balances: its loads, its opening stock, its last load.
  const bool perLotto = !lotto.isEmpty();
  QString filtro =
      QStringLiteral("A.IdProdotto = :IdProdotto AND ( :IdMagazzino = 0 OR A.IdMagazzino = :IdMagazzino )");
  if (perLotto) {
    filtro += QStringLiteral(" AND A.IdLotto = :IdLotto");
    params.insert("IdLotto", TextParam(lotto));
    // The variant narrows the search only together with a batch; EsistenzeArt is read for the
    // product as a whole.
    if (!variante.isEmpty()) {
      filtro += QStringLiteral(" AND A.Variante = :Variante");
      params.insert("Variante", TextParam(variante));
    }
  }
  long double prezzo = 0;
  QVariant dataPrezzo;
  if (tipo == 1) {
    // Tells whether the opening stock is already inside the loads. The first causal that moves
    // RIQuantita is read, and if one of its four purchase or work flags is 1, adding the opening
    // stock again would count it twice.
    bool riCarico = false;
    if (const auto ri = FirstRowValues(
            db, QStringLiteral("SELECT FlAcquistiQta, FlAcquistiVal, FlCaricoLavQta, FlCaricoLavVal\n"
                               "FROM CausaliMagaz WHERE FlRIQuantita <> 0 ORDER BY IdCausale LIMIT 1"))) {
      for (const QVariant& v : *ri) riCarico = riCarico || IntOf(v) == 1;
    }
    // Both texts give the same four aliases, so the loop below needn't know which table was read.
    // COALESCE works on each column, since a single NULL would otherwise make the whole sum of
    // that row NULL.
    const QString somme =
        perLotto ? QStringLiteral(
                       "SUM( COALESCE( A.QtaCarico, 0 ) ) AS Q, SUM( COALESCE( A.RIQta, 0 ) ) AS QRI,"
                       " SUM( COALESCE( A.ProgrCaricoVal, 0 ) ) AS V, SUM( COALESCE( A.RIValore, 0 ) ) AS VRI\n"
                       "FROM LottiSaldi A\n")
                 : QStringLiteral(
                       "SUM( COALESCE( A.AcquistiQta, 0 ) + COALESCE( A.CaricoLavQta, 0 )"
                       " + COALESCE( A.AcquistiNonV, 0 ) + COALESCE( A.CaricoLavNonV, 0 ) ) AS Q,"
                       " SUM( COALESCE( A.RIQuantita, 0 ) ) AS QRI,"
                       " SUM( COALESCE( A.AcquistiVal, 0 ) + COALESCE( A.CaricoLavVal, 0 ) ) AS V,"
                       " SUM( COALESCE( A.RIValore, 0 ) ) AS VRI\nFROM EsistenzeArt A\n");
    // One row for each year up to the one asked, newest first; the loop stops at the first that
    // gives a price.
    const QList<SqlRow> anni =
        AllRows(db,
                QStringLiteral("SELECT A.Esercizio, ") + somme + QStringLiteral("WHERE ") + filtro +
                    QStringLiteral(" AND A.Esercizio <= :Esercizio\nGROUP BY A.Esercizio ORDER BY A.Esercizio DESC"),
                params);
    for (const SqlRow& anno : anni) {
      // Without FlValoriPrec only the asked year may give the price. The check is needed even on
      // the first row, which is already an older year when the asked one has no balances.
      if (anno.Int("Esercizio") != esercizio && !valoriPrec) break;
      long double q = anno.Amount("Q"), v = anno.Amount("V");
      // With Q 30, V 100, QRI 10 and VRI 20 the price is 120 / 40 = 3 when the opening stock is
      // separate, and 100 / 30 = 3.33 when the loads already hold it.
      if (!riCarico) {
        q += anno.Amount("QRI");
        v += anno.Amount("VRI");
      }
      // A year whose quantity compares as zero is passed over, which also keeps the division from
      // a zero divisor. With FlValoriPrec, a 2024 with no loads falls back to 2023: value 100 on
      // quantity 50 gives 2.
      if (ConfrontaValori(6, q, 0) != 0) {
        prezzo = v / q;
        break;
      }
    }
    // An average has no date of its own, so the system date is returned, even when no year gave a
    // price.
    dataPrezzo = dataSistema;
  } else if (tipo == 2) {
    // A copy, so the names that only this query uses stay out of the shared parameters.
    QVariantMap p = params;
    p.insert("ValoriPrec", valoriPrec ? 1 : 0);
    // The two tables name the last load price differently. The chosen name is used both in the
    // SELECT and in the filter that drops missing and zero prices.
    const QString colonna = perLotto ? QStringLiteral("A.PrezzoUltCarico") : QStringLiteral("A.PrezzoUltCar");
    QString sql =
        QStringLiteral("SELECT ") + colonna + QStringLiteral(", A.DataUltCarico FROM ") +
        (perLotto ? QStringLiteral("LottiSaldi") : QStringLiteral("EsistenzeArt")) + QStringLiteral(" A\nWHERE ") +
        filtro + QStringLiteral(" AND COALESCE( ") + colonna +
        QStringLiteral(
            ", 0 ) <> 0 AND ( A.Esercizio = :Esercizio OR ( :ValoriPrec = 1 AND A.Esercizio < :Esercizio ) )");
    // With a test date, rows without a load date drop out as well, because a comparison with NULL
    // is not true. Without one they remain, as the last choice.
    if (!dataTest.isNull()) {
      sql += QStringLiteral(" AND A.DataUltCarico <= :DataTest");
      p.insert("DataTest", dataTest);
    }
    // The latest load wins, over all warehouses when none is asked; the CASE puts undated rows
    // last without leaning on how a database orders NULL. On equal dates the newer year is taken.
    sql += QStringLiteral(
        "\nORDER BY CASE WHEN A.DataUltCarico IS NULL THEN 1 ELSE 0 END, A.DataUltCarico DESC, A.Esercizio DESC LIMIT 1");
    if (const auto row = FirstRowValues(db, sql, p)) {
      prezzo = AmountOf(row->value(0));
      dataPrezzo = row->value(1);
    }
  }
  XProcedureResult r;
  r.columns = {"Prezzo", "DataPrezzo", "TipoPrezzo"};
  r.rows.append({XVariantFromFloat(prezzo), dataPrezzo, tipo});
  return r;
}

}  // namespace

namespace {

// spMATGetProtocollo on SQLite: the counter row is raised (or created at
// ValoreIniziale + Incremento) and read back under one write lock, inside
// the caller's transaction when one is open.
XProcedureResult matGetProtocollo(TXDatabase& db, const QStringList& a) {
  // Arguments are read with value(), so a missing one becomes an empty text, or 0 for the two
  // numbers, instead of an invalid access.
  const QString classe = a.value(0);
  const QString prodotto = a.value(1);
  const int iniziale = integer(a.value(2));
  const int incremento = integer(a.value(3));
  // Only a transaction opened here is committed or rolled back here. Inside the caller's, the new
  // number stands or falls with the caller's work.
  const bool own = !db.InTransaction();
  if (own) db.StartWriteTransaction();
  try {
    const QVariantMap key{{QStringLiteral("C"), TextParam(classe)}, {QStringLiteral("P"), TextParam(prodotto)}};
    QVariantMap raise = key;
    raise.insert(QStringLiteral("I"), incremento);
    // The increase is done by the database in a single statement, without reading the counter
    // first, so no number is computed from an old value.
    QSqlQuery u = db.ExecSQL(QStringLiteral("UPDATE MATProtocolli SET Protocollo = Protocollo + :I "
                                            "WHERE IdClasseMat = :C AND IdProdotto = :P"),
                             raise);
    // No row was raised, so this class and product have no counter yet. With ValoreIniziale 100
    // and Incremento 1 the first call stores and returns 101, the second 102.
    if (u.numRowsAffected() <= 0) {
      QVariantMap m = key;
      m.insert(QStringLiteral("V"), iniziale + incremento);
      db.ExecSQL(
          QStringLiteral("INSERT INTO MATProtocolli ( IdClasseMat, IdProdotto, Protocollo ) VALUES ( :C, :P, :V )"), m);
    }
    // Read back inside the same transaction, so the number returned is the one this call wrote.
    const int numero = IntOf(db.ScalarValue(
        QStringLiteral("SELECT Protocollo FROM MATProtocolli WHERE IdClasseMat = :C AND IdProdotto = :P"), key));
    if (own) db.Commit();
    XProcedureResult r;
    r.columns << QStringLiteral("Protocollo");
    r.rows.append(QVariantList{numero});
    return r;
  } catch (...) {
    // The transaction may already be closed when the error arrives, hence the second test. The
    // error goes on to the caller in both cases.
    if (own && db.InTransaction()) db.Rollback();
    throw;
  }
}

// The commitment procedures: the document's rows of the procedure's own
// column rewritten from the rows still to deliver (contract in the header).
// A row with detail lines (variant, location, batch, dimension) gives one
// commitment per line still to deliver, a row without lines one of its own:
// the first statement writes the rows without lines, the second the lines.
QStringList RigheImpegno(const char* colonna, const char* righe, const char* teste, const char* kRiga,
                         const char* kTesta, bool clienti) {
  // Orders keep their quantity in QuantitaOrd.
  const QString residuo = QStringLiteral(
      "( COALESCE( R.QuantitaOrd, 0 ) - COALESCE( R.QuantitaSpe, 0 ) - COALESCE( R.QuantitaAnn, 0 )"
      " - COALESCE( R.QuantitaSal, 0 ) )");
  // Detail lines keep their ordered quantity in Quantita, where the row has it in QuantitaOrd.
  const QString residuoDettaglio = QStringLiteral(
      "( COALESCE( D.Quantita, 0 ) - COALESCE( D.QuantitaSpe, 0 ) - COALESCE( D.QuantitaAnn, 0 )"
      " - COALESCE( D.QuantitaSal, 0 ) )");
  // Closes the "ROUND( " that is opened where valori is filled, so the two pieces must change
  // together. A missing or zero factor counts as 1: 5 pieces still open with factor 12 give 60,
  // with factor 0 they give 5.
  const QString fattore =
      QStringLiteral(" * CASE WHEN COALESCE( R.FattConvProd, 0 ) = 0 THEN 1 ELSE R.FattConvProd END, 6 )");
  static const char* kColonne[4] = {"ImpegnatoCli", "OrdinatoFor", "ImpegnatoPrd", "OrdinatoPrd"};
  // The head of a customer order may not be stored yet (the import posts it
  // after its commitments): its rows carry its date.
  const QString data =
      clienti ? QStringLiteral("COALESCE( R.DataDocumento, T.DataDocumento )") : QStringLiteral("T.DataDocumento");
  // Serves the NOT EXISTS of the first statement: a row with detail lines is left to the second
  // one and is not committed twice.
  const QString dettaglio =
      QStringLiteral("SELECT 1 FROM DettQtaDoc D WHERE D.FlTipoDocumento = :TipoDoc AND D.KRigoDoc = R.%1")
          .arg(QLatin1String(kRiga));
  auto testo = [&](bool perDettaglio) {
    // Four amounts in the order of the INSERT, of which only the procedure's own column gets the
    // open quantity. The delete in aggiornaImpegni finds the rows again through that non-zero
    // column.
    QStringList valori{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    for (int i = 0; i < 4; ++i)
      if (QLatin1String(kColonne[i]) == QLatin1String(colonna))
        valori[i] = QStringLiteral("ROUND( ") + (perDettaglio ? residuoDettaglio : residuo) + fattore;
    // Fills five columns in the order IdVariante, Gruppo, IdLotto, IdFase, IdDimensioneD. The
    // phase is empty in both forms; a row without lines has no location or dimension either.
    const QString chiavi = perDettaglio
                               ? QStringLiteral(
                                     "COALESCE( D.IdVariante, '' ), COALESCE( D.Gruppo, '' ),"
                                     " COALESCE( D.IdLotto, '' ), '', COALESCE( D.IdDimensioneD, '' )")
                               : QStringLiteral("COALESCE( R.IdVariante, '' ), '', COALESCE( R.IdLotto, '' ), '', ''");
    // The head is joined with LEFT JOIN, so rows whose head is absent are still written. Rows and
    // heads share the name of the key column, which is why one placeholder appears on both sides.
    const QString origine =
        perDettaglio ? QStringLiteral(
                           "FROM %1 R JOIN DettQtaDoc D ON D.FlTipoDocumento = :TipoDoc AND D.KRigoDoc = R.%2"
                           " LEFT JOIN %3 T ON T.%4 = R.%4")
                           .arg(QLatin1String(righe), QLatin1String(kRiga), QLatin1String(teste), QLatin1String(kTesta))
                     : QStringLiteral("FROM %1 R LEFT JOIN %2 T ON T.%3 = R.%3")
                           .arg(QLatin1String(righe), QLatin1String(teste), QLatin1String(kTesta));
    // This comes on top of the row's own test: a detail line counts only if both the line and its
    // row still have something to deliver.
    const QString condizione = perDettaglio ? QStringLiteral(" AND ") + residuoDettaglio + QStringLiteral(" > 0")
                                            : QStringLiteral(" AND NOT EXISTS ( ") + dettaglio + QStringLiteral(" )");
    // The fiscal year is the lowest whose period contains the document's date, else the head's
    // year, else 0. The warehouse is the row's, or the head's when the row has none. Twelve
    // placeholders need two arg calls, as one takes nine texts at most; the second call scans what
    // the first inserted, so no fragment may carry a leftover % number.
    return QStringLiteral(
               "INSERT INTO MovImpegno ( FlTipoDocum, KTestaDoc, KRigoDoc, Esercizio, DataMovimento, DataConsegna,"
               " IdProdotto, IdVariante, Gruppo, IdLotto, IdFase, IdDimensioneD, IdMagazzino, FlStatoProvvisorio,"
               " ImpegnatoCli, OrdinatoFor, ImpegnatoPrd, OrdinatoPrd )\n"
               "SELECT :TipoDoc, R.%4, R.%3,"
               " COALESCE( ( SELECT MIN( P.Esercizio ) FROM ProtMagazzino P WHERE P.DataInizio <= %10"
               " AND P.DataFine >= %10 ), T.Anno, 0 ), %10, COALESCE( R.DataConsegna, T.DataConsegna ),"
               " R.IdProdotto, %12,"
               " CASE WHEN COALESCE( R.IdMagazzino, 0 ) <> 0 THEN R.IdMagazzino ELSE COALESCE( T.IdMagazzino, 0 ) END, 0,"
               " %5, %6, %7, %8\n"
               "%1\n"
               "WHERE R.%4 = :KTesta AND COALESCE( R.IdProdotto, '' ) <> '' AND %9 > 0%11%2")
        .arg(origine, condizione, QLatin1String(kRiga), QLatin1String(kTesta), valori[0], valori[1], valori[2],
             valori[3], residuo)
        .arg(data, clienti ? QStringLiteral(" AND R.FlImpegnato = 1") : QString(), chiavi);
  };
  return {testo(false), testo(true)};
}

// The components of a subcontractor order still to send (CLVOrdiniDet, the
// order details' lines of kind 97 where they have them) as production
// commitments: one row per component, or per detail line, still open.
QString ComponentiOrdineTerzista(bool perDettaglio) {
  // What is still to send of the component itself. It is tested in both forms of the statement, so
  // a closed component writes nothing even if its lines are open.
  const QString residuo =
      QStringLiteral("( COALESCE( D.Quantita, 0 ) - COALESCE( D.QuantitaEva, 0 ) - COALESCE( D.QuantitaSal, 0 ) )");
  const QString residuoDettaglio =
      QStringLiteral("( COALESCE( Q.Quantita, 0 ) - COALESCE( Q.QuantitaSpe, 0 ) - COALESCE( Q.QuantitaSal, 0 ) )");
  // A component without detail lines is committed with empty keys.
  const QString chiavi = perDettaglio ? QStringLiteral(
                                            "COALESCE( Q.IdVariante, '' ), COALESCE( Q.Gruppo, '' ), "
                                            "COALESCE( Q.IdLotto, '' ), '', COALESCE( Q.IdDimensioneD, '' )")
                                      : QStringLiteral("'', '', '', '', ''");
  const QString dettaglio =
      perDettaglio ? QStringLiteral(" JOIN DettQtaDoc Q ON Q.FlTipoDocumento = 97 AND Q.KRigoDoc = D.KOrdTD")
                   : QString();
  // The two forms exclude each other: a component with lines of kind 97 is written line by line,
  // one without them as a whole.
  const QString condizione = perDettaglio
                                 ? QStringLiteral(" AND ") + residuoDettaglio + QStringLiteral(" > 0")
                                 : QStringLiteral(
                                       " AND NOT EXISTS ( SELECT 1 FROM DettQtaDoc Q WHERE Q.FlTipoDocumento = 97 AND "
                                       "Q.KRigoDoc = D.KOrdTD )");
  // The amount goes into the third of the four quantity columns, ImpegnatoPrd, with no conversion
  // factor. KDettaglio keeps the component's key, which tells apart the components of one order
  // row.
  return QStringLiteral(
             "INSERT INTO MovImpegno ( FlTipoDocum, KTestaDoc, KRigoDoc, KDettaglio, Esercizio, DataMovimento,"
             " DataConsegna, IdProdotto, IdVariante, Gruppo, IdLotto, IdFase, IdDimensioneD, IdMagazzino,"
             " FlStatoProvvisorio, ImpegnatoCli, OrdinatoFor, ImpegnatoPrd, OrdinatoPrd )\n"
             "SELECT :TipoDoc, R.KOrdTT, R.KOrdTR, D.KOrdTD,"
             " COALESCE( ( SELECT MIN( P.Esercizio ) FROM ProtMagazzino P WHERE P.DataInizio <= T.DataDocumento"
             " AND P.DataFine >= T.DataDocumento ), T.Anno, 0 ), T.DataDocumento,"
             " COALESCE( R.DataConsegna, T.DataConsegna ), D.IdComponente, %1,"
             " CASE WHEN COALESCE( R.IdMagazzino, 0 ) <> 0 THEN R.IdMagazzino ELSE COALESCE( T.IdMagazzino, 0 ) END, 0,"
             " 0, 0, ROUND( %2, 6 ), 0\n"
             "FROM CLVOrdiniDet D JOIN CLVOrdiniRighe R ON R.KOrdTR = D.KOrdTR%3"
             " LEFT JOIN CLVOrdiniTeste T ON T.KOrdTT = R.KOrdTT\n"
             "WHERE R.KOrdTT = :KTesta AND COALESCE( D.IdComponente, '' ) <> '' AND %4 > 0%5")
      .arg(chiavi, perDettaglio ? residuoDettaglio : residuo, dettaglio, residuo, condizione);
}

// The production commitments of a production order (the same statements as
// the PostgreSQL function): 33 the components still to use of its work
// orders not balanced, on the warehouse they unload from once launched; 31
// the product still to deposit; 32 the semi-finished products of its phases
// before the last. Keys: KTestaDoc the production order, KRigoDoc the work
// order, KDettaglio the component.
QStringList RigheImpegnoProduzione(int tipo) {
  // The column list shared by the three kinds; each SELECT below has to give its values in exactly
  // this order.
  const QString colonne = QStringLiteral(
      "INSERT INTO MovImpegno ( FlTipoDocum, KTestaDoc, KRigoDoc, KDettaglio, Esercizio, DataMovimento, DataConsegna,"
      " IdProdotto, IdVariante, Gruppo, IdLotto, IdFase, IdDimensioneD, IdMagazzino, FlStatoProvvisorio,"
      " ImpegnatoCli, OrdinatoFor, ImpegnatoPrd, OrdinatoPrd )\n");
  // The year comes from the start date of the production order, and is 0 when no period contains
  // it; there is no further fallback here.
  const QString esercizio = QStringLiteral(
      "COALESCE( ( SELECT MIN( P.Esercizio ) FROM ProtMagazzino P WHERE P.DataInizio <= O.DataInizio"
      " AND P.DataFine >= O.DataInizio ), 0 )");
  if (tipo == 33)
    return {
        // The delivery date is the first one present, from the phase's commitment date down to the
        // start of the order. The three Fl... = 0 conditions leave out components flagged as
        // scrap, as the subcontractor's material or as cost only, and a NULL flag leaves the
        // component out too.
        colonne + QStringLiteral("SELECT 33, F.KODP, C.KODL, C.KODLC, ") + esercizio +
        QStringLiteral(
            ", O.DataInizio, COALESCE( F.DataImpegnoCompSK, F.DataInizioSk, F.DataInizio, O.DataInizio ),"
            " C.IdComponente, COALESCE( C.IdVarianteComp, '' ), '', '', COALESCE( F.IdFase, '' ), '',"
            " CASE WHEN F.FlStato >= 2 THEN C.IdMagazzinoScarico ELSE C.IdMagazzinoImpegno END, 0, 0, 0,"
            " ROUND( COALESCE( C.Quantita, 0 ) - COALESCE( C.QuantitaUti, 0 ) - COALESCE( C.QuantitaSal, 0 ), 6 ), 0\n"
            "FROM PRDODLComponenti C INNER JOIN PRDODLFasi F ON F.KODL = C.KODL"
            " INNER JOIN PRDODP O ON O.KODP = F.KODP\n"
            "WHERE F.KODP = :KTesta AND F.FlStato BETWEEN 0 AND 3 AND C.FlSfrido = 0"
            " AND C.FlMaterialeDaTerzista = 0 AND C.FlArticoloSoloCosto = 0"
            " AND COALESCE( C.Quantita, 0 ) - COALESCE( C.QuantitaUti, 0 ) - COALESCE( C.QuantitaSal, 0 ) > 0")};
  // Written for the order as a whole, so work order and component keys are 0. An order without a
  // production unit is still written, on warehouse 0, thanks to the LEFT JOIN.
  if (tipo == 31)
    return {colonne + QStringLiteral("SELECT 31, O.KODP, 0, 0, ") + esercizio +
            QStringLiteral(
                ", O.DataInizio, COALESCE( O.DataFineSk, O.DataFine ), O.IdProdotto, COALESCE( O.IdVariante, '' ),"
                " '', '', '', '', COALESCE( U.IdMagazzinoPF, 0 ), 0, 0, 0, 0,"
                " ROUND( COALESCE( O.Quantita, 0 ) - COALESCE( O.QuantitaRie, 0 ) - COALESCE( O.QuantitaSal, 0 ), 6 )\n"
                "FROM PRDODP O LEFT JOIN PRDUnitaProd U ON U.IdUnitaProd = O.IdUnitaProd\n"
                "WHERE O.KODP = :KTesta AND O.FlStato BETWEEN 0 AND 3"
                " AND COALESCE( O.Quantita, 0 ) - COALESCE( O.QuantitaRie, 0 ) - COALESCE( O.QuantitaSal, 0 ) > 0")};
  // The last phase is excluded by its sequence number: with phases 10, 20 and 30 only 10 and 20
  // are written, and an order with a single phase writes none. What the last phase makes is the
  // product itself, which kind 31 covers.
  if (tipo == 32)
    return {colonne + QStringLiteral("SELECT 32, F.KODP, F.KODL, 0, ") + esercizio +
            QStringLiteral(
                ", O.DataInizio, COALESCE( F.DataFineSk, O.DataFineSk, O.DataFine ), F.IdProdotto, "
                "COALESCE( O.IdVariante, '' ), '', '', COALESCE( F.IdFase, '' ), '', COALESCE( U.IdMagazzinoSL, 0 ),"
                " 0, 0, 0, 0,"
                " ROUND( COALESCE( F.Quantita, 0 ) - COALESCE( F.QuantitaRie, 0 ) - COALESCE( F.QuantitaSal, 0 ), 6 )\n"
                "FROM PRDODLFasi F INNER JOIN PRDODP O ON O.KODP = F.KODP"
                " LEFT JOIN PRDUnitaProd U ON U.IdUnitaProd = O.IdUnitaProd\n"
                "WHERE F.KODP = :KTesta AND F.FlStato BETWEEN 0 AND 3"
                " AND F.NumSequenza < ( SELECT MAX( X.NumSequenza ) FROM PRDODLFasi X WHERE X.KODP = F.KODP )"
                " AND COALESCE( F.Quantita, 0 ) - COALESCE( F.QuantitaRie, 0 ) - COALESCE( F.QuantitaSal, 0 ) > 0")};
  return {};
}

// Rewrites the commitments of one document in one column: delete first, then insert what is still
// open. No transaction is opened here, so the caller needs one if the delete and the inserts are
// to succeed or fail together.
XProcedureResult aggiornaImpegni(TXDatabase& db, const QStringList& args, const char* colonna) {
  const int tipo = args.value(0).toInt(), testa = args.value(1).toInt();
  const QVariantMap p{{"TipoDoc", tipo}, {"KTesta", testa}};
  // The condition on the column matters for kind 22, where a subcontractor order has rows in both
  // OrdinatoPrd and ImpegnatoPrd under the same keys. Without it each of the two procedures would
  // delete the other's rows.
  db.ExecSQL(QStringLiteral("DELETE FROM MovImpegno WHERE FlTipoDocum = :TipoDoc AND KTestaDoc = :KTesta AND %1 <> 0")
                 .arg(QLatin1String(colonna)),
             p);
  const QString c = QLatin1String(colonna);
  // Stays empty for a pair of column and kind not listed below: the old rows are then deleted and
  // no new ones written.
  QStringList testi;
  if (c == QLatin1String("ImpegnatoCli") && tipo == 2) {
    testi = RigheImpegno(colonna, "OrdiniCliRighe", "OrdiniCliTeste", "KOrdiniCliR", "KOrdiniCliT", true);
  } else if (c == QLatin1String("OrdinatoFor") && tipo == 12) {
    testi = RigheImpegno(colonna, "OrdiniForRighe", "OrdiniForTeste", "KOrdiniForR", "KOrdiniForT", false);
  } else if (c == QLatin1String("OrdinatoPrd") && tipo == 22) {
    // Subcontractor orders: the worked products still to come back.
    testi = RigheImpegno(colonna, "CLVOrdiniRighe", "CLVOrdiniTeste", "KOrdTR", "KOrdTT", false);
  } else if (c == QLatin1String("ImpegnatoPrd") && tipo == 22) {
    testi = {ComponentiOrdineTerzista(false), ComponentiOrdineTerzista(true)};
  } else if ((c == QLatin1String("ImpegnatoPrd") && tipo == 33) ||
             (c == QLatin1String("OrdinatoPrd") && (tipo == 31 || tipo == 32))) {
    testi = RigheImpegnoProduzione(tipo);
  }
  // The statements run in list order with the same parameters; those of production orders carry
  // their kind as a literal and use only the order's key.
  for (const QString& t : testi) db.ExecSQL(t, p);
  XProcedureResult r;
  r.columns << QStringLiteral("Esito");
  // A fixed 0, reached once all the statements have run; it says nothing about how many rows were
  // written.
  r.rows.append(QVariantList{0});
  return r;
}

// These four only bind the column, since registration wants a function that takes just the
// database and the arguments.
XProcedureResult impegniIC(TXDatabase& db, const QStringList& a) { return aggiornaImpegni(db, a, "ImpegnatoCli"); }
XProcedureResult impegniOF(TXDatabase& db, const QStringList& a) { return aggiornaImpegni(db, a, "OrdinatoFor"); }
XProcedureResult impegniIPP(TXDatabase& db, const QStringList& a) { return aggiornaImpegni(db, a, "ImpegnatoPrd"); }
XProcedureResult impegniOPP(TXDatabase& db, const QStringList& a) { return aggiornaImpegni(db, a, "OrdinatoPrd"); }

}  // namespace

// The order of the names is the contract with getProgressiviProdotti, which reads by index: moving
// a name here means changing the indexes there. The list is built once, so the reference stays
// valid.
const QStringList& ParametriGetProgressiviProdotti() {
  static const QStringList names = {"TipoCalcolo", "IdProdotto",  "IdVariante",    "IdUbicazione", "IdLotto",
                                    "IdFase",      "IdMagazzino", "IdDimensioneD", "Esercizio",    "FlImpOrd"};
  return names;
}

const QStringList& ParametriGetProgressiviProdottiUP() {
  static const QStringList names = {"IdUnitaprod",   "FlTipoArt",    "TipoCalcolo", "IdProdotto",
                                    "IdVariante",    "IdUbicazione", "IdLotto",     "IdFase",
                                    "IdDimensioneD", "Esercizio",    "FlImpOrd"};
  return names;
}

// calcoloPrezzoCarico reads by position here too: the batch at 4, the test date at 6, the price
// type at 8, the year at 9.
const QStringList& ParametriCalcoloPrezzoCarico() {
  static const QStringList names = {"IdStabilimento", "IdMagazzino", "IdProdotto",     "IdVariante",    "IdLotto",
                                    "IdFase",         "DataTest",    "DataSistema",    "TipoPrezzo",    "Esercizio",
                                    "FlValoriPrec",   "FlEuro",      "FlRicMagazzino", "IdDimensioneD", "IdProgetto"};
  return names;
}

namespace {

// spLeggiPrezzoTerzista on SQLite: the first price-list row of the
// subcontractor (contract in the header).
XProcedureResult leggiPrezzoTerzista(TXDatabase& db, const QStringList& a) {
  checkCount(a, ParametriLeggiPrezzoTerzista(), "spLeggiPrezzoTerzista");
  // A blank price-list date becomes NULL, and the validity conditions of the query then find no
  // row.
  const QVariantMap params{
      {"IdFornitore", TextParam(a[0])}, {"IdProdotto", TextParam(a[1])}, {"IdVariante", TextParam(a[2])},
      {"IdFase", TextParam(a[3])},      {"IdDivisa", TextParam(a[4])},   {"IdDivisaGes", TextParam(a[5])},
      {"DataLis", dateArg(a[6])},       {"FlQuantita", integer(a[7])},   {"Quantita", XVariantFromFloat(number(a[8]))}};
  XProcedureResult r;
  // The names repeat the SELECT list of TestoLeggiPrezzoTerzista in the same order, because the
  // row is appended as it comes.
  r.columns = {"IdDivisa", "Prezzo",  "PrezzoForf", "IdUm",    "IdUm2",   "PrezzoUM2",   "IdUm3",   "PrezzoUM3",
               "Sconto1",  "Sconto2", "Sconto3",    "Sconto4", "Sconto5", "TipoListino", "Quantita"};
  // The limit is added here, since the shared text leaves it out and the ordering alone puts the
  // right row first.
  const auto row = FirstRowValues(db, TestoLeggiPrezzoTerzista() + QStringLiteral(" LIMIT 1"), params);
  // With no matching price the result keeps its columns and has no rows, so a caller can tell that
  // from a price of 0.
  if (row) r.rows.append(*row);
  return r;
}

}  // namespace

// Builds the price search. Rows in the requested currency come before those in IdDivisaGes. With
// FlQuantita 1 the highest threshold not above the quantity wins: of 1, 10 and 100, a quantity of
// 50 takes 10. Otherwise the lowest threshold comes first and the quantity isn't tested. On a tie
// the latest DataInizio is taken. TipoListino is 2 when a flat cost is present, else 1.
QString TestoLeggiPrezzoTerzista() {
  return QStringLiteral(
      "SELECT L.IdDivisa, COALESCE( L.Costo, 0 ) AS Prezzo, COALESCE( L.CostoForfait, 0 ) AS PrezzoForf, L.IdUm, "
      "L.IdUm2, COALESCE( L.CostoUM2, 0 ) AS PrezzoUM2, L.IdUm3, COALESCE( L.CostoUM3, 0 ) AS PrezzoUM3, "
      "COALESCE( L.Sconto1, 0 ) AS Sconto1, COALESCE( L.Sconto2, 0 ) AS Sconto2, COALESCE( L.Sconto3, 0 ) AS Sconto3, "
      "COALESCE( L.Sconto4, 0 ) AS Sconto4, COALESCE( L.Sconto5, 0 ) AS Sconto5, "
      "CASE WHEN COALESCE( L.CostoForfait, 0 ) <> 0 THEN 2 ELSE 1 END AS TipoListino, "
      "COALESCE( L.Quantita, 0 ) AS Quantita FROM CLVListini L "
      "WHERE L.IdFornitore = :IdFornitore AND L.IdProdotto = :IdProdotto AND L.IdVariante = :IdVariante "
      "AND L.IdFase = :IdFase AND L.DataInizio <= :DataLis AND L.DataFine >= :DataLis "
      "AND ( L.IdDivisa = :IdDivisa OR L.IdDivisa = :IdDivisaGes ) "
      "AND ( :FlQuantita <> 1 OR L.Quantita <= :Quantita ) "
      "ORDER BY CASE WHEN L.IdDivisa = :IdDivisa THEN 0 ELSE 1 END, "
      "CASE WHEN :FlQuantita = 1 THEN -L.Quantita ELSE L.Quantita END, L.DataInizio DESC");
}

// Position by position the arguments that leggiPrezzoTerzista binds; the length of this list is
// also what checkCount compares.
const QStringList& ParametriLeggiPrezzoTerzista() {
  static const QStringList names = {"IdFornitore", "IdProdotto", "IdVariante", "IdFase",  "IdDivisa",
                                    "IdDivisaGes", "DataLis",    "FlQuantita", "Quantita"};
  return names;
}

// Has to run before a procedure is called by name on SQLite. Repeated calls, also from several
// threads, register only once.
void RegistraProcedureMagazzino() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSqliteProcedure(QStringLiteral("spGetProgressiviProdotti"), getProgressiviProdotti);
    RegisterSqliteProcedure(QStringLiteral("spGetProgressiviProdottiUP"), getProgressiviProdottiUP);
    RegisterSqliteProcedure(QStringLiteral("spCalcoloPrezzoCarico"), calcoloPrezzoCarico);
    RegisterSqliteProcedure(QStringLiteral("spMATGetProtocollo"), matGetProtocollo);
    RegisterSqliteProcedure(QStringLiteral("spAggiornaMovImpegniIC"), impegniIC);
    RegisterSqliteProcedure(QStringLiteral("spAggiornaMovImpegniOF"), impegniOF);
    RegisterSqliteProcedure(QStringLiteral("spAggiornaMovImpegniIPP"), impegniIPP);
    RegisterSqliteProcedure(QStringLiteral("spAggiornaMovImpegniOPP"), impegniOPP);
    RegisterSqliteProcedure(QStringLiteral("spLeggiPrezzoTerzista"), leggiPrezzoTerzista);
  });
}

// --- the company upgrade of the commitments' columns

namespace {
// Old and new names are paired by index with the array below.
const char* const kVecchieImpegni[4] = {"ImpCli", "OrdFor", "ImpPrd", "OrdPrd"};
const char* const kNuoveImpegni[4] = {"ImpegnatoCli", "OrdinatoFor", "ImpegnatoPrd", "OrdinatoPrd"};
}  // namespace

// Builds the rename statements without running them, from the columns passed in. Once the names
// are new the list is empty, so the upgrade can be repeated.
QStringList IstruzioniRinominaImpegni(TTipoDataBase kind, const QStringList& colonnePresenti) {
  // Case is ignored because PostgreSQL reports unquoted names in lower case.
  auto presente = [&](const char* c) { return colonnePresenti.contains(QLatin1String(c), Qt::CaseInsensitive); };
  QStringList out;
  for (int i = 0; i < 4; ++i) {
    // A column is renamed only if the old name is there and the new one isn't; a rename onto an
    // existing column would fail.
    if (!presente(kVecchieImpegni[i]) || presente(kNuoveImpegni[i])) continue;
    const QString vecchia = QLatin1String(kVecchieImpegni[i]), nuova = QLatin1String(kNuoveImpegni[i]);
    // SQL Server renames through sp_rename, where the new name stands alone without the table; the
    // other databases accept RENAME COLUMN.
    if (kind == tdbSQLServer)
      out << QStringLiteral("EXEC sp_rename N'MovImpegno.%1', N'%2', N'COLUMN'").arg(vecchia, nuova);
    else
      out << QStringLiteral("ALTER TABLE MovImpegno RENAME COLUMN %1 TO %2").arg(vecchia, nuova);
  }
  return out;
}

void AggiornaColonneImpegni(TXDatabase& db) {
  // The driver's catalogue read: a company without the table (an agents-only
  // database) has nothing to rename, and no statement fails on the way.
  const QSqlRecord record = db.Connection().record(db.TipoDataBase() == tdbPostgreSQL ? QStringLiteral("movimpegno")
                                                                                      : QStringLiteral("MovImpegno"));
  if (record.isEmpty()) return;
  QStringList colonne;
  for (int i = 0; i < record.count(); ++i) colonne << record.fieldName(i);
  // The list is worked out in full from the columns read above before the first rename runs.
  for (const QString& sql : IstruzioniRinominaImpegni(db.TipoDataBase(), colonne)) db.ExecSQL(sql);
}

namespace {

// The columns a table of the catalogue has; empty when it has no such table.
QStringList ColonneDi(TXDatabase& db, const QString& tabella) {
  // PostgreSQL stores unquoted names in lower case, so the catalogue is asked with the lowered
  // name there.
  const QSqlRecord record = db.Connection().record(db.TipoDataBase() == tdbPostgreSQL ? tabella.toLower() : tabella);
  QStringList colonne;
  for (int i = 0; i < record.count(); ++i) colonne << record.fieldName(i);
  return colonne;
}

}  // namespace

// Adds missing columns first, then brings two views up to date, in one transaction confirmed at
// the end. Tables a company doesn't have are passed over, and what is already there is left as it
// is.
void AggiornaSchemaDettagliAuto(TXDatabase& db) {
  const TTipoDataBase kind = db.TipoDataBase();
  const bool ss = kind == tdbSQLServer;
  struct Colonna {
    const char* tabella;
    const char* colonna;
    const char* tipo;  // "S" smallint, "I" integer, "T" text of 30
  };
  // To add a column, append a row here; its third value must be one of the letters that the tipo
  // lambda translates.
  static const Colonna colonne[] = {
      {"Lotti", "FlStato", "S"},
      {"Lotti", "FlPriorita", "I"},
      {"Collocazioni", "FlPriorita", "I"},
      {"CLVMovRientro", "KMovRie", "I"},
      {"CLVMovRientroD", "KMovRie", "I"},
      {"CLVMovRientroD", "FlTipoQuantita", "S"},
      {"PRDRichieste", "IdLottoRientro", "T"},
  };
  auto tipo = [&](char t) {
    if (t == 'S') return QStringLiteral("SMALLINT");
    if (t == 'I') return ss ? QStringLiteral("INT") : QStringLiteral("INTEGER");
    if (ss) return QStringLiteral("NVARCHAR(30)");
    // Both types compare without regard to case, so a batch code matches whether typed in capitals
    // or not.
    return kind == tdbPostgreSQL ? QStringLiteral("CITEXT") : QStringLiteral("VARCHAR(30) COLLATE NOCASE");
  };
  OwnTransaction tx(db);
  for (const Colonna& c : colonne) {
    const QStringList presenti = ColonneDi(db, QLatin1String(c.tabella));
    // An empty list means that the table doesn't exist, which is not an error here.
    if (presenti.isEmpty() || presenti.contains(QLatin1String(c.colonna), Qt::CaseInsensitive)) continue;
    // SQL Server wants ADD without the word COLUMN. No default is given, so the rows already
    // stored hold NULL in the new column.
    db.ExecSQL(QStringLiteral("ALTER TABLE %1 %2 %3 %4")
                   .arg(QLatin1String(c.tabella), ss ? QStringLiteral("ADD") : QStringLiteral("ADD COLUMN"),
                        QLatin1String(c.colonna), tipo(c.tipo[0])));
  }
  // The views as the script has them, when the company's are older.
  auto vista = [&](const QString& nome) {
    // The view is found by the literal text "CREATE VIEW name AS", whatever its case, so a script
    // spaced differently would not be found and would end in the exception.
    for (const QString& sql : ScriptViste(kind))
      if (sql.contains(QStringLiteral("CREATE VIEW ") + nome + QStringLiteral(" AS"), Qt::CaseInsensitive)) return sql;
    throw XException(QStringLiteral("Vista %1 non presente negli script").arg(nome));
  };
  const QStringList collocazioni = ColonneDi(db, QStringLiteral("vCollocazioniMag"));
  // A missing FlPriorita shows that the view is old or absent. This step follows the loop above,
  // which has by then added the column to Collocazioni.
  if (!collocazioni.contains(QStringLiteral("FlPriorita"), Qt::CaseInsensitive) &&
      !ColonneDi(db, QStringLiteral("Collocazioni")).isEmpty()) {
    // Dropped only if it exists: an absent view gives an empty column list, and dropping it would
    // fail.
    if (!collocazioni.isEmpty()) db.ExecSQL(QStringLiteral("DROP VIEW vCollocazioniMag"));
    db.ExecSQL(vista(QStringLiteral("vCollocazioniMag")));
  }
  // Created only when absent, and only for a company that has PRDRichieste; an existing view is
  // not replaced.
  if (ColonneDi(db, QStringLiteral("vPRDODPLottiPF")).isEmpty() &&
      !ColonneDi(db, QStringLiteral("PRDRichieste")).isEmpty())
    db.ExecSQL(vista(QStringLiteral("vPRDODPLottiPF")));
  tx.Commit();
}

namespace {
// The automatic details' columns and views reach an older company through
// the upgrade derived from the dictionary and the system views; only the
// renames, which must see the old columns, are a step of this module.
const bool kAggiornamentoImpegni = RegistraAggiornamentoDitta(
    {QStringLiteral("colonne degli impegni di MovImpegno"), [](TXDatabase& db) { AggiornaColonneImpegni(db); }});
}  // namespace
