// TDMISCom: the queries of the project valuation's actual, expected and
// invoiced values. Written once with @IdProgetto, @DataNulla, @DataA (and
// @FlCompetenza, @IdVoceCosto, @IdCostoProd where a query needs them); the
// valuation renders them for the connection's server.
#include "erp/procedures/DMI_SCom.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"

namespace {

// A supplier row counts within the date limit by its external document
// date or, with @FlCompetenza, by the end of its accrual period.
const char* const kLimiteFornitori =
    "( @DataNulla = 1 OR COALESCE( T.DataDocEsterno, R.DataDocumento ) <= @DataA OR ( @FlCompetenza = 1 AND "
    "R.DataFineComp IS NOT NULL AND R.DataFineComp <= @DataA ) )";

// A pro-forma invoice counts until its final invoice exists.
const char* const kProforma =
    "( COALESCE( C.FlProforma, 0 ) = 0 OR ( C.FlProforma = 1 AND COALESCE( T.KFattPFDef, 0 ) = 0 ) )";

// The constants passed here are plain ASCII, so the Latin-1 conversion changes nothing. A literal
// with characters outside Latin-1 would come out garbled.
QString L(const char* s) { return QString::fromLatin1(s); }

}  // namespace

// Each query is given as a list of SQL pieces. The pieces have no blanks at their edges, while
// strings joined with + bring their own, so moving text between the two forms needs care. Every
// query named with ValD lists rows, and its partner without the suffix sums them. @DataNulla = 1
// switches the date limit off; otherwise @DataA itself is included, but if it holds midnight, a
// row stamped later that same day stays out.
void TDMISCom::CreaComponentiConsuntivi() {
  // The fragment hard-codes aliases T for the header and R for the row, so a query that appends it
  // must join its tables under those names and bind @FlCompetenza. The accrual test can only add
  // rows: with a document date five days after @DataA and an accrual period ending on @DataA, the
  // row is left out at @FlCompetenza = 0 and counted at 1. The outer brackets keep its OR from
  // undoing the conditions joined before it with AND.
  const QString fornitori = L(kLimiteFornitori);
  // This fragment expects C to be the invoice reason table and T the invoice header. Nulls count
  // as 0 in both columns, so an invoice whose reason has no pro-forma flag passes. A pro-forma
  // whose KFattPFDef is filled drops out, which keeps its amount from being added on top of the
  // final invoice.
  const QString proforma = L(kProforma);

  // --- materials
  const QString movimenti = QStringLiteral(
      "SELECT R.DataMovimento, R.IdProdotto, R.IdMagazzino1, C.ModalitaValutaz, R.Valore, R.Quantita, D.IdVariante, "
      "D.Quantita AS QtaDet, C.%1 AS Fattore, C.%2 AS FlTipoVal, C.%3 AS IdListinoVal, R.Esercizio, R.Protocollo, "
      "R.IdCausale, CAST( '' AS VARCHAR( 15 ) ) AS Numero, A.IdUm1 AS IdUm, R.Prezzo, R.KMovMag, CAST( 99 AS INTEGER ) "
      "AS FlTipoDocumento, R.PrezzoMov");
  // The left join gives one row per variant detail, or a single row with null IdVariante and
  // QtaDet if there is none. R.Valore and R.Quantita belong to the whole movement and repeat on
  // each of those rows: a movement of 10 split into 6 and 4 returns Quantita 10 twice, with QtaDet
  // 6 and 4. Summing Quantita or Valore over the rows would count the movement twice.
  const QString daMovimenti = QStringLiteral(
      "FROM MovMagazzino R LEFT JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 99 AND D.KTestaDoc = 0 AND D.KRigoDoc = "
      "R.KMovmag ) INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN CausaliMagaz C ON ( C.IdCausale "
      "= R.IdCausale )");
  // The three arguments fill %1 to %3 with the cost columns of CausaliMagaz, while the aliases
  // Fattore, FlTipoVal and IdListinoVal stay the same as in the revenue query. The left join with
  // M.KMovMag IS NULL keeps only movements that no CLVMovMagazzino row refers to. Without it a
  // movement could be counted here and again by XSQLConsCostiMatPRD, which reads that table.
  qConsCostiMatNoPRD = Statement(
      "qConsCostiMatNoPRD",
      {movimenti.arg(QStringLiteral("FlCostiConsMat"), QStringLiteral("FlTipoValMatCC"),
                     QStringLiteral("IdListinoValMatCC")),
       daMovimenti, QStringLiteral("LEFT JOIN CLVMovMagazzino M ON ( M.KMovMag = R.KMovMag )"),
       QStringLiteral(
           "WHERE M.KMovMag IS NULL AND R.IdProgetto = @IdProgetto AND A.FlTipoCarico < 10 AND C.FlGesProgetti = "
           "1 AND C.FlCostiConsMat <> 0 AND ( @DataNulla = 1 OR R.DataMovimento <= @DataA )"),
       QStringLiteral("ORDER BY R.KMovMag, D.IdVariante")});
  // The revenue side uses the same columns and joins with the revenue settings of the reason. It
  // does not exclude movements referred to by CLVMovMagazzino, because the material revenue
  // queries have no second one reading that table. Sorting by KMovMag first keeps the variant rows
  // of one movement next to each other.
  qConsRicMatM =
      Statement("qConsRicMatM",
                {movimenti.arg(QStringLiteral("FlRicaviConsMat"), QStringLiteral("FlTipoValMatRC"),
                               QStringLiteral("IdListinoValMatRC")),
                 daMovimenti,
                 QStringLiteral("WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico < 10 AND C.FlGesProgetti = 1 AND "
                                "C.FlRicaviConsMat <> 0 AND ( @DataNulla = 1 OR R.DataMovimento <= @DataA )"),
                 QStringLiteral("ORDER BY R.KMovMag, D.IdVariante")});
  // Here Quantita is already the variant's share, falling back to the movement's quantity when
  // there is no detail, but R.Valore is still the value of the whole movement. A movement of 10
  // worth 200, split 6 and 4, returns quantities 6 and 4 with Valore 200 on both rows. The test
  // FlClasse <> 3 leaves class 3 to XSQLPRDCostiProd; a null class matches neither query.
  XSQLConsCostiMatPRD = Statement(
      "XSQLConsCostiMatPRD",
      {QStringLiteral(
           "SELECT R.DataMovimento, R.IdProdotto, R.IdMagazzino1, C.ModalitaValutaz, R.Valore, D.IdVariante, "
           "COALESCE( D.Quantita, R.Quantita ) AS Quantita, R.Esercizio, R.Protocollo, R.IdCausale, CAST( '' "
           "AS VARCHAR( 15 ) ) AS Numero, A.IdUm1 AS IdUm, R.Prezzo, R.KMagTR, CAST( 199 AS INTEGER ) AS "
           "FlTipoDocumento, R.PrezzoMov"),
       QStringLiteral("FROM CLVMovMagazzino R INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN "
                      "CausaliMagaz C ON ( C.IdCausale = R.IdCausale AND C.FlClasse <> 3 ) LEFT JOIN DettQtaDoc D ON ( "
                      "D.FlTipoDocumento = 199 AND D.KTestaDoc = 0 AND D.KRigoDoc = R.KMagTR )"),
       QStringLiteral("WHERE R.IdFase = '' AND R.IdProgetto = @IdProgetto AND C.FlGesProgetti = 1 AND C.FlCostiConsMat "
                      "<> 0 AND ( @DataNulla = 1 OR R.DataMovimento <= @DataA )"),
       QStringLiteral("ORDER BY R.KMagTR, D.IdVariante")});
  // Shared by the material and the processing revenue queries, this fragment supplies the aliases
  // T and C that the pro-forma condition needs. The inner join on Articoli is required for the
  // FlTipoCarico tests and drops invoice rows without a known article. The invoiced queries at the
  // end therefore use a join of their own.
  const QString fattureCli = QStringLiteral(
      "FROM FattureCliRighe R INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN FattureCliTeste T ON "
      "T.KFattCliT = R.KFattCliT INNER JOIN CausaliFattCli C ON T.IdCausale = C.IdCausale");
  // The total is split by the document type of the reason, so one project can return several rows
  // and the reader has to combine them according to type. With no matching invoice rows the
  // grouping returns no row at all, not a row with zero.
  qConsRicMatF = Statement(
      "qConsRicMatF",
      {QStringLiteral("SELECT R.IdProgetto, C.FlTipoDocumento, SUM( R.ControValoreNN ) AS Totale"), fattureCli,
       QStringLiteral(
           "WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico < 10 AND ( @DataNulla = 1 OR R.DataDocumento "
           "<= @DataA ) AND ") +
           proforma,
       QStringLiteral("GROUP BY R.IdProgetto, C.FlTipoDocumento")});
  // The conditions repeat those of qConsRicMatF, so the listed rows add up to its totals; change
  // both together. Mind the names: there FlTipoDocumento is the reason's type, while here it is
  // the constant 1 and the reason's type is called TipoDocumento.
  qConsRicMatFValD =
      Statement("qConsRicMatFValD",
                {QStringLiteral(
                     "SELECT R.IdProgetto, R.ControValoreNN, R.DataDocumento, R.IdProdotto, R.IdMagazzino, R.Quantita, "
                     "T.Anno, T.Serie, T.IdCausale, A.IdUm1, R.Prezzo, R.KFattCliR, CAST( 1 AS INTEGER ) AS "
                     "FlTipoDocumento, T.Numero, C.FlTipoDocumento AS TipoDocumento"),
                 fattureCli,
                 QStringLiteral(
                     "WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico < 10 AND ( @DataNulla = 1 OR R.DataDocumento "
                     "<= @DataA ) AND ") +
                     proforma,
                 QStringLiteral("ORDER BY R.KFattCliR")});
  // Only the row table and the article are read, so neither the header nor a reason can filter
  // anything. No column about invoicing is tested, unlike the BolleForRighe part of qConsCostiLV,
  // which skips rows with FlGenFattura set.
  qConsRicMatB = Statement(
      "qConsRicMatB",
      {QStringLiteral(
           "SELECT R.IdProgetto, SUM( R.ControValoreNN ) AS Totale FROM BolleCliRighe R INNER JOIN Articoli A "
           "ON ( A.IdProdotto = R.IdProdotto )"),
       QStringLiteral(
           "WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico < 10 AND ( @DataNulla = 1 OR R.DataDocumento "
           "<= @DataA ) GROUP BY R.IdProgetto")});
  // The header is joined just to show year, series, number and reason. The conditions are those of
  // qConsRicMatB, but as an inner join it also requires the header to exist. The constant 0 in
  // FlTipoDocumento tells these rows from the invoice rows, which carry 1.
  qConsRicMatBValD = Statement(
      "qConsRicMatBValD",
      {QStringLiteral(
           "SELECT R.IdProgetto, R.ControValoreNN, R.DataDocumento, R.IdProdotto, R.Quantita, T.Anno, T.Serie, "
           "T.IdCausale, A.IdUm1, R.Prezzo, R.KBolleCliR, CAST( 0 AS INTEGER ) AS FlTipoDocumento, T.Numero"),
       QStringLiteral("FROM BolleCliRighe R INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN "
                      "BolleCliTeste T ON T.KBolleCliT = R.KBolleCliT"),
       QStringLiteral(
           "WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico < 10 AND ( @DataNulla = 1 OR R.DataDocumento "
           "<= @DataA ) ORDER BY R.KBolleCliR")});

  // --- labour
  const QString manodopera = QStringLiteral(
      "SELECT R.IdProgetto, R.ImportoCosto, R.Controvalore, T.Protocollo, COALESCE( R.DataDocumento, R.DataMovimento ) "
      "AS DataMovimento, R.IdProdotto, A.IdUm1, R.Prezzo, R.OreLavoro AS Quantita, CAST( 90 AS INTEGER ) AS "
      "FlTipoDocumento, R.KMovManodoperaR, T.Esercizio, R.Costo, A.FlTipoCarico FROM MovManodoperaR R INNER JOIN "
      "MovManodoperaT T ON T.KMovManodoperaT = R.KMovManodoperaT INNER JOIN Articoli A ON R.IdProdotto = A.IdProdotto");
  // The statement ends in a placeholder instead of a fixed condition. It names neither @IdProgetto
  // nor the date parameters, so the limits on project, date and FlTipoCarico have to come with the
  // text that replaces it.
  qConsManodoperaValD = Statement("qConsManodoperaValD", {manodopera, QStringLiteral("{WHERE XWHERE}")});
  // Up to two rows come back for a project, one from labour movements and one from supplier
  // invoices, and the reader must add them. Movements costing 300 with revenue 500 and invoices of
  // 200 give 500 of cost and 500 of revenue. The second part skips invoice rows linked to a labour
  // movement, whose cost the first part already holds. UNION ALL matters because a plain UNION
  // would merge two equal rows and lose an amount.
  qConsManodopera = Statement(
      "qConsManodopera",
      {QStringLiteral("SELECT R.IdProgetto, SUM( R.ImportoCosto ) AS TotCosto, SUM( R.Controvalore ) AS TotRicavo FROM "
                      "MovManodoperaR R INNER JOIN Articoli A ON R.IdProdotto = A.IdProdotto WHERE R.IdProgetto = "
                      "@IdProgetto AND A.FlTipoCarico = 11 AND ( @DataNulla = 1 OR COALESCE( R.DataDocumento, "
                      "R.DataMovimento ) <= @DataA ) GROUP BY R.IdProgetto"),
       QStringLiteral("UNION ALL"),
       QStringLiteral("SELECT R.IdProgetto, SUM( R.ControvaloreNN ) AS TotCosto, CAST( 0 AS DECIMAL( 19, 6 ) ) AS "
                      "TotRicavo FROM FattureForRighe R INNER JOIN FattureForTeste T ON ( T.KFattForT = R.KFattForT ) "
                      "INNER JOIN Articoli A ON ( R.IdProdotto = A.IdProdotto ) WHERE R.IdProgetto = @IdProgetto AND "
                      "COALESCE( R.KMovManodoperaR, 0 ) = 0 AND A.FlTipoCarico = 11 AND ") +
           fornitori,
       QStringLiteral("GROUP BY R.IdProgetto")});
  // This lists the rows behind both parts of qConsManodopera. A union matches columns by position,
  // so both selects must keep the same order, and the constants for Serie, IdCausale and
  // Controvalore fill the places one side lacks. ORDER BY 9, 10 means FlTipoDocumento and KRigo:
  // invoice rows (11) come before movements (90). A column inserted before those two would
  // silently change the sort.
  XSQLConsManodoperaFattValD = Statement(
      "XSQLConsManodoperaFattValD",
      {QStringLiteral(
           "SELECT R.ImportoCosto, R.Controvalore, T.Protocollo, COALESCE( R.DataDocumento, R.DataMovimento ) "
           "AS DataMovimento, R.IdProdotto, A.IdUm1, R.Prezzo, R.OreLavoro AS Quantita, CAST( 90 AS INTEGER ) "
           "AS FlTipoDocumento, R.KMovManodoperaR AS KRigo, T.Esercizio, R.Costo, A.FlTipoCarico, CAST( 0 AS "
           "INTEGER ) AS Serie, CAST( '' AS VARCHAR( 4 ) ) AS IdCausale"),
       QStringLiteral(
           "FROM MovManodoperaR R INNER JOIN MovManodoperaT T ON T.KMovManodoperaT = R.KMovManodoperaT INNER "
           "JOIN Articoli A ON R.IdProdotto = A.IdProdotto"),
       QStringLiteral("WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico = 11 AND ( @DataNulla = 1 OR COALESCE( "
                      "R.DataDocumento, R.DataMovimento ) <= @DataA )"),
       QStringLiteral("UNION ALL"),
       QStringLiteral(
           "SELECT R.ControvaloreNN AS ImportoCosto, CAST( 0 AS DECIMAL( 19, 6 ) ) AS Controvalore, T.Numero AS "
           "Protocollo, COALESCE( T.DataDocEsterno, R.DataDocumento ) AS DataMovimento, R.IdProdotto, "
           "A.IdUm1, R.Prezzo, R.Quantita, CAST( 11 AS INTEGER ) AS FlTipoDocumento, R.KFattForR AS KRigo, "
           "T.Anno AS Esercizio, R.Prezzo AS Costo, A.FlTipoCarico, T.Serie, T.IdCausale"),
       QStringLiteral("FROM FattureForRighe R INNER JOIN FattureForTeste T ON ( T.KFattForT = R.KFattForT ) INNER JOIN "
                      "Articoli A ON ( R.IdProdotto = A.IdProdotto )"),
       QStringLiteral(
           "WHERE R.IdProgetto = @IdProgetto AND COALESCE( R.KMovManodoperaR, 0 ) = 0 AND A.FlTipoCarico = 11 AND ") +
           fornitori,
       QStringLiteral("ORDER BY 9, 10")});

  // --- processing and sundries
  qConsCostiLV = Statement(
      "qConsCostiLV",
      {QStringLiteral(
           "SELECT A.FlTipoCarico, C.FlTipoDocumento, SUM( R.ControValoreNN ) AS Totale FROM FattureForRighe R "
           "INNER JOIN FattureForTeste T ON ( T.KFattForT = R.KFattForT ) INNER JOIN CausaliFattFor C ON ( "
           "C.IdCausale = T.IdCausale ) INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) WHERE "
           "R.IdProgetto = @IdProgetto AND A.FlTipoCarico IN ( 10, 12, 13 ) AND ") +
           fornitori + QStringLiteral(" GROUP BY A.FlTipoCarico, C.FlTipoDocumento"),
       QStringLiteral("UNION ALL"),
       QStringLiteral(
           "SELECT CAST( 12 AS INTEGER ) AS FlTipoCarico, C.FlTipoDocumento, SUM( R.ControValoreNN ) AS Totale "
           "FROM CLVFattureRighe R INNER JOIN CLVFattureTeste T ON ( T.KFattureTT = R.KFattureTT ) INNER JOIN "
           "CLVCausaliFatture C ON ( C.IdCausale = T.IdCausale ) WHERE R.IdProgetto = @IdProgetto AND "
           "COALESCE( R.FlGenFattura, 0 ) = 0 AND ") +
           fornitori + QStringLiteral(" GROUP BY C.FlTipoDocumento"),
       QStringLiteral("UNION ALL"),
       QStringLiteral(
           "SELECT A.FlTipoCarico, CAST( 0 AS INTEGER ) AS FlTipoDocumento, SUM( R.ImportoCosto ) AS Totale FROM "
           "MovManodoperaR R INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) WHERE R.IdProgetto = "
           "@IdProgetto AND A.FlTipoCarico IN ( 10, 12, 13 ) AND COALESCE( R.FlGenFatFor, 0 ) = 0 AND ( @DataNulla = 1 OR "
           "COALESCE( R.DataDocumento, R.DataMovimento ) <= @DataA ) GROUP BY A.FlTipoCarico"),
       QStringLiteral("UNION ALL"),
       QStringLiteral(
           "SELECT A.FlTipoCarico, CAST( 1 AS INTEGER ) AS FlTipoDocumento, SUM( R.ControValoreNN ) AS Totale "
           "FROM BolleForRighe R INNER JOIN BolleForTeste T ON ( T.KBolleForT = R.KBolleForT ) INNER JOIN "
           "CausaliBolleFor C ON ( C.IdCausale = T.IdCausale ) INNER JOIN Articoli A ON ( A.IdProdotto = "
           "R.IdProdotto ) WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico IN ( 10, 12, 13 ) AND "
           "C.FlGeneraFattura = 1 AND COALESCE( R.FlGenFattura, 0 ) = 0 AND ( @DataNulla = 1 OR COALESCE( T.DataDocEsterno, "
           "R.DataDocumento ) <= @DataA ) GROUP BY A.FlTipoCarico")});
  // These nine columns go into every part of the cost union, which keeps their order equal there.
  // They rely on the aliases T, R and A in each part. DataDocumento is the row's own date, whereas
  // the supplier limit looks first at the header's DataDocEsterno, so a listed date can lie after
  // @DataA.
  const QString colonneLV = QStringLiteral(
      "T.IdCausale, T.Serie, T.Numero, R.DataDocumento, R.IdProdotto, A.IdUm1, R.Quantita, R.Prezzo, R.ControValoreNN");
  // Three of the four parts of qConsCostiLV are listed here; its MovManodoperaR part is not, so
  // these rows alone need not reach its totals. Delivery rows count only while FlGenFattura is
  // empty or 0, otherwise the cost would appear again with the invoice. The CLVFattureRighe part
  // has a fixed FlTipoCarico of 12 and a left join, so rows without an article stay in. ORDER BY
  // 2, 4 sorts by FlTipoDocumento (10, 11, 21) and then KRigo.
  qConsCostiLVValD = Statement(
      "qConsCostiLVValD",
      {QStringLiteral("SELECT A.FlTipoCarico, CAST( 11 AS INTEGER ) AS FlTipoDocumento, C.FlTipoDocumento AS "
                      "TipoDocumento, R.KFattForR AS KRigo, ") +
           colonneLV +
           QStringLiteral(
               " FROM FattureForRighe R INNER JOIN FattureForTeste T ON ( T.KFattForT = R.KFattForT ) INNER "
               "JOIN CausaliFattFor C ON ( C.IdCausale = T.IdCausale ) INNER JOIN Articoli A ON ( A.IdProdotto "
               "= R.IdProdotto ) WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico IN ( 10, 12, 13 ) AND ") +
           fornitori,
       QStringLiteral("UNION ALL"),
       QStringLiteral("SELECT CAST( 12 AS INTEGER ) AS FlTipoCarico, CAST( 21 AS INTEGER ) AS FlTipoDocumento, "
                      "C.FlTipoDocumento AS TipoDocumento, R.KFattureTR AS KRigo, ") +
           colonneLV +
           QStringLiteral(
               " FROM CLVFattureRighe R INNER JOIN CLVFattureTeste T ON ( T.KFattureTT = R.KFattureTT ) INNER "
               "JOIN CLVCausaliFatture C ON ( C.IdCausale = T.IdCausale ) LEFT JOIN Articoli A ON ( "
               "A.IdProdotto = R.IdProdotto ) WHERE R.IdProgetto = @IdProgetto AND COALESCE( R.FlGenFattura, 0 ) = 0 AND ") +
           fornitori,
       QStringLiteral("UNION ALL"),
       QStringLiteral("SELECT A.FlTipoCarico, CAST( 10 AS INTEGER ) AS FlTipoDocumento, CAST( 1 AS INTEGER ) AS "
                      "TipoDocumento, R.KBolleForR AS KRigo, ") +
           colonneLV +
           QStringLiteral(
               " FROM BolleForRighe R INNER JOIN BolleForTeste T ON ( T.KBolleForT = R.KBolleForT ) INNER "
               "JOIN CausaliBolleFor C ON ( C.IdCausale = T.IdCausale ) INNER JOIN Articoli A ON ( "
               "A.IdProdotto = R.IdProdotto ) WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico IN ( 10, 12, "
               "13 ) AND C.FlGeneraFattura = 1 AND COALESCE( R.FlGenFattura, 0 ) = 0 AND ( @DataNulla = 1 OR COALESCE( "
               "T.DataDocEsterno, R.DataDocumento ) <= @DataA )"),
       QStringLiteral("ORDER BY 2, 4")});
  // Labour movements add revenue only while KFattCliR is empty or 0. An unlinked movement of 400
  // with FlTipoCarico 10 returns the row 10, 0, 400; once it is linked to an invoice row it leaves
  // this part, and the revenue is taken from the invoice instead. The same FlTipoCarico can come
  // from both parts, so the reader must accumulate rows and not overwrite.
  qConsRicLV = Statement(
      "qConsRicLV",
      {QStringLiteral("SELECT A.FlTipoCarico, C.FlTipoDocumento, SUM( R.ControValoreNN ) AS Totale ") + fattureCli +
           QStringLiteral(" WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico IN ( 10, 12, 13 ) AND ( @DataNulla = 1 "
                          "OR R.DataDocumento <= @DataA ) AND ") +
           proforma + QStringLiteral(" GROUP BY A.FlTipoCarico, C.FlTipoDocumento"),
       QStringLiteral("UNION ALL"),
       QStringLiteral(
           "SELECT A.FlTipoCarico, CAST( 0 AS INTEGER ) AS FlTipoDocumento, SUM( R.Controvalore ) AS Totale FROM "
           "MovManodoperaR R INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) WHERE R.IdProgetto = "
           "@IdProgetto AND A.FlTipoCarico IN ( 10, 12, 13 ) AND COALESCE( R.KFattCliR, 0 ) = 0 AND ( @DataNulla = 1 OR "
           "COALESCE( R.DataDocumento, R.DataMovimento ) <= @DataA ) GROUP BY A.FlTipoCarico")});
  // Only the invoice part of qConsRicLV is listed, not its labour movements. The single blank
  // between the columns and the joins is needed, since neither fragment has one at that edge and
  // the last column name would run into FROM.
  qConsRicLVValD = Statement(
      "qConsRicLVValD",
      {QStringLiteral(
           "SELECT A.FlTipoCarico, CAST( 1 AS INTEGER ) AS FlTipoDocumento, C.FlTipoDocumento AS TipoDocumento, "
           "R.KFattCliR AS KRigo, ") +
           colonneLV + QLatin1Char(' ') + fattureCli,
       QStringLiteral("WHERE R.IdProgetto = @IdProgetto AND A.FlTipoCarico IN ( 10, 12, 13 ) AND ( @DataNulla = 1 OR "
                      "R.DataDocumento <= @DataA ) AND ") +
           proforma,
       QStringLiteral("ORDER BY R.KFattCliR")});

  // --- production
  XSQLLeggiVersamentiPRD = Statement(
      "XSQLLeggiVersamentiPRD",
      {QStringLiteral("SELECT F.IdProdotto, F.IdVariante, F.IdMagazzino, R.KVersamento, R.DataMovimento, "
                      "R.TempoLavorazione, R.TempoSetup, R.CostoForfait, R.CostoAggiuntivo, R.CostoOperatori, "
                      "R.CostoRisorsa, R.ValoreOperatori, R.ValoreRisorsa, F.KODL AS Numero, O.DataDocumento"),
       QStringLiteral(
           "FROM PRDVersamenti R INNER JOIN PRDODLFasi F ON ( F.KODL = R.KODL ) INNER JOIN PRDODP O ON ( O.KODP "
           "= F.KODP ) INNER JOIN Articoli A ON ( A.IdProdotto = F.IdProdotto )"),
       QStringLiteral("WHERE O.IdProgetto = @IdProgetto AND ( R.ValoreRisorsa <> 0 OR R.ValoreOperatori <> 0 ) AND ( "
                      "@DataNulla = 1 OR R.DataMovimento <= @DataA ) ORDER BY R.KVersamento")});
  // Unlike the other members set here, this one has no SQL behind it: it is a data set whose
  // fields are defined by hand. This method neither opens it nor puts rows in it.
  cdsVersamentiNoQta = new TXCustomClientDataSet(this);
  cdsVersamentiNoQta->SetName(QStringLiteral("cdsVersamentiNoQta"));
  for (const char* c : {"KODL", "KODLSK"}) cdsVersamentiNoQta->FieldDefs().Add(QLatin1String(c), ftInteger, 0);
  // The four codes share a width of 30 characters, which limits the values that can be stored in
  // them.
  for (const char* c : {"IdRisorsa", "IdProdotto", "IdVariante", "IdProgetto"})
    cdsVersamentiNoQta->FieldDefs().Add(QLatin1String(c), ftString, 30);
  cdsVersamentiNoQta->FieldDefs().Add(QStringLiteral("DataVersamento"), ftDateTime, 0);
  // These names match columns of XSQLLeggiVersamentiPRD, but its CostoForfait, CostoOperatori and
  // CostoRisorsa have no field here. The fields are floating point, so sums built from them can
  // carry small rounding differences.
  for (const char* c : {"ValoreOperatori", "ValoreRisorsa", "CostoAggiuntivo", "TempoLavorazione", "TempoSetup"})
    cdsVersamentiNoQta->FieldDefs().Add(QLatin1String(c), ftFloat, 0);
  // The result covers one cost item, so the query has to run once for each @IdVoceCosto wanted.
  // The header is matched by Esercizio and Protocollo together, and because the join is inner,
  // FlEsterna = 1 inside it filters the movements too. The date tested is the header's, or the
  // movement's when the header has none.
  qConsCostiCLV = Statement(
      "qConsCostiCLV",
      {QStringLiteral(
           "SELECT M.IdProgetto, SUM( D.Importo ) AS TotValore FROM CLVMovMagazzino M INNER JOIN "
           "CLVMovMagazzinoT T ON ( T.Esercizio = M.Esercizio AND T.Protocollo = M.Protocollo AND T.FlEsterna "
           "= 1 ) INNER JOIN CLVMovMagazzinoD D ON ( D.KMagTR = M.KMagTR AND D.IdCosto = @IdVoceCosto )"),
       QStringLiteral("WHERE D.Importo <> 0 AND M.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR COALESCE( "
                      "T.DataDocumento, M.DataMovimento ) <= @DataA ) GROUP BY M.IdProgetto")});
  // The conditions equal those of qConsCostiCLV, so the Importo values add up to its total. The
  // article is joined with a left join for that reason: a movement without one is still listed,
  // with a null unit.
  qConsCostiCLVValD = Statement(
      "qConsCostiCLVValD",
      {QStringLiteral(
           "SELECT M.Esercizio, M.Protocollo, M.KMagTR, M.IdCausale, M.DataMovimento, M.RifDocumento, "
           "M.DataDocumento, M.IdProdotto, A.IdUM1, M.Quantita, D.PrezzoDivisa, D.IdDivisa, D.Cambio, "
           "D.DataCambio, D.Importo FROM CLVMovMagazzino M INNER JOIN CLVMovMagazzinoT T ON ( T.Esercizio = "
           "M.Esercizio AND T.Protocollo = M.Protocollo AND T.FlEsterna = 1 ) INNER JOIN CLVMovMagazzinoD D ON "
           "( D.KMagTR = M.KMagTR AND D.IdCosto = @IdVoceCosto ) LEFT JOIN Articoli A ON ( A.IdProdotto = "
           "M.IdProdotto )"),
       QStringLiteral("WHERE D.Importo <> 0 AND M.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR COALESCE( "
                      "T.DataDocumento, M.DataMovimento ) <= @DataA ) ORDER BY M.KMagTR")});
  // This is the counterpart of XSQLConsCostiMatPRD for reasons of class 3. The amount comes from
  // the detail row of the cost @IdCostoProd instead of the movement's value, and a movement
  // without such a row is left out. V.Importo repeats on every variant row while Quantita is
  // split: 90 on a movement of 6 and 4 appears as 90 twice, so it must be taken once per KMagTR.
  XSQLPRDCostiProd = Statement(
      "XSQLPRDCostiProd",
      {QStringLiteral(
           "SELECT R.DataMovimento, R.IdProdotto, R.IdMagazzino1, C.ModalitaValutaz, V.Importo, D.IdVariante, "
           "COALESCE( D.Quantita, R.Quantita ) AS Quantita, R.Esercizio, R.Protocollo, R.IdCausale, CAST( '' "
           "AS VARCHAR( 15 ) ) AS Numero, A.IdUm1 AS IdUm, V.PrezzoDivisa AS Prezzo, R.KMagTR, CAST( 199 AS "
           "INTEGER ) AS FlTipoDocumento, R.DataDocumento, R.RifDocumento"),
       QStringLiteral(
           "FROM CLVMovMagazzino R INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN "
           "CausaliMagaz C ON ( C.IdCausale = R.IdCausale AND C.FlClasse = 3 ) INNER JOIN CLVMovMagazzinoD V "
           "ON V.KMagTR = R.KMagTR AND V.IdCosto = @IdCostoProd LEFT JOIN DettQtaDoc D ON ( D.FlTipoDocumento "
           "= 199 AND D.KTestaDoc = 0 AND D.KRigoDoc = R.KMagTR )"),
       QStringLiteral("WHERE R.IdFase = '' AND R.IdProgetto = @IdProgetto AND C.FlGesProgetti = 1 AND C.FlCostiConsMat "
                      "<> 0 AND ( @DataNulla = 1 OR R.DataMovimento <= @DataA ) ORDER BY R.KMagTR, D.IdVariante")});

  // --- expected values
  qPrevistiCosti =
      Statement("qPrevistiCosti",
                {QStringLiteral(
                    "SELECT A.FlTipoCarico, SUM( R.ControValoreNN - R.ControvSpedito ) AS Totale FROM OrdiniForRighe R "
                    "INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) WHERE R.IdProgetto = @IdProgetto AND "
                    "R.FlStato < 2 AND ( @DataNulla = 1 OR R.DataDocumento <= @DataA ) GROUP BY A.FlTipoCarico")});
  // Value and quantity are what is left of the order row: 1000 ordered and 400 shipped shows 600,
  // and 10 pieces less 4 shows 6. The value keeps the name ControValoreNN although it is the
  // remainder. Prezzo is the row's price as stored, not reduced. Rows with FlStato of 2 or more
  // are out, as in qPrevistiCosti.
  qPrevistiCostiValD = Statement(
      "qPrevistiCostiValD",
      {QStringLiteral(
           "SELECT R.DataDocumento, R.IdProdotto, ( R.ControValoreNN - R.ControvSpedito ) AS ControValoreNN, ( "
           "R.QuantitaOrd - R.QuantitaSpe ) AS Quantita, T.Anno, T.Serie, T.IdCausale, A.FlTipoCarico, "
           "A.IdUm1, R.Prezzo, R.KOrdiniForR AS KRigo, CAST( 12 AS INTEGER ) AS FlTipoDocumento, T.Numero"),
       QStringLiteral(
           "FROM OrdiniForRighe R INNER JOIN OrdiniForTeste T ON ( T.KOrdiniForT = R.KOrdiniForT ) INNER JOIN "
           "Articoli A ON ( A.IdProdotto = R.IdProdotto )"),
       QStringLiteral("WHERE R.IdProgetto = @IdProgetto AND R.FlStato < 2 AND ( @DataNulla = 1 OR R.DataDocumento <= "
                      "@DataA ) ORDER BY R.KOrdiniForR")});
  // No value is computed here. The query returns price, five row discounts, five header discounts,
  // payment discount, exchange rate and decimals, and the reader has to work out the amount.
  // Quantita is a remainder, for example 100 - 5 - 60 - 0 = 35. Because of the OR, a row with
  // FlstatoRie below 2 passes even when that remainder is zero or negative, and a row at 2 or more
  // passes while something is left.
  qPrevistiCostiCLV = Statement(
      "qPrevistiCostiCLV",
      {QStringLiteral(
           "SELECT R.IdProgetto, R.IdProdotto, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, "
           "T.Sconto1 AS Sconto1T, T.Sconto2 AS Sconto2T, T.Sconto3 AS Sconto3T, T.Sconto4 AS Sconto4T, "
           "T.Sconto5 AS Sconto5T, T.ScontoPagamento, T.IdDivisa, T.Cambio, R.DataDocumento, R.KOrdTT, "
           "R.KOrdTR, D.DecPrezzo, D.DecValore, ( R.QuantitaOrd - R.QuantitaAnn - R.QuantitaRie - "
           "R.QuantitaRieSal ) AS Quantita, R.IdMagazzino, T.Anno, T.Serie, T.IdCausale, T.Numero, "
           "A.FlTipoCarico, A.IdUm1, CAST( 22 AS INTEGER ) AS FlTipoDocumento, R.FlPrezzoForf"),
       QStringLiteral(
           "FROM CLVOrdiniRighe R INNER JOIN CLVOrdiniTeste T ON ( T.KOrdTT = R.KOrdTT ) INNER JOIN Articoli A "
           "ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN Divise D ON ( D.IdDivisa = T.IdDivisa )"),
       QStringLiteral("WHERE ( ( R.FlstatoRie < 2 ) OR ( ( R.QuantitaOrd - R.QuantitaAnn - R.QuantitaRie - "
                      "R.QuantitaRieSal ) > 0 ) ) AND R.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR "
                      "R.DataDocumento <= @DataA ) ORDER BY R.DataDocumento, T.Anno, T.Serie, T.Numero, R.IdProdotto, "
                      "R.NumOrdine")});
  // This is the customer order version of qPrevistiCosti, one row for each FlTipoCarico that has
  // open rows. The difference is not held at zero, so an order row shipped for more than its value
  // lowers the total.
  qPrevistiRicavi =
      Statement("qPrevistiRicavi",
                {QStringLiteral(
                    "SELECT A.FlTipoCarico, SUM( R.ControValoreNN - R.ControvSpedito ) AS Totale FROM OrdiniCliRighe R "
                    "INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) WHERE R.IdProgetto = @IdProgetto AND "
                    "R.FlStato < 2 AND ( @DataNulla = 1 OR R.DataDocumento <= @DataA ) GROUP BY A.FlTipoCarico")});
  // Column names and order are the same as in qPrevistiCostiValD, so one reader can handle both.
  // The constant in FlTipoDocumento tells them apart, 2 here and 12 there, and KRigo must be read
  // together with it because the keys come from different tables.
  qPrevistiRicaviValD = Statement(
      "qPrevistiRicaviValD",
      {QStringLiteral(
           "SELECT R.DataDocumento, R.IdProdotto, ( R.ControValoreNN - R.ControvSpedito ) AS ControValoreNN, ( "
           "R.QuantitaOrd - R.QuantitaSpe ) AS Quantita, T.Anno, T.Serie, T.IdCausale, A.FlTipoCarico, "
           "A.IdUm1, R.Prezzo, R.KOrdiniCliR AS KRigo, CAST( 2 AS INTEGER ) AS FlTipoDocumento, T.Numero"),
       QStringLiteral(
           "FROM OrdiniCliRighe R INNER JOIN OrdiniCliTeste T ON ( T.KOrdiniCliT = R.KOrdiniCliT ) INNER JOIN "
           "Articoli A ON ( A.IdProdotto = R.IdProdotto )"),
       QStringLiteral("WHERE R.IdProgetto = @IdProgetto AND R.FlStato < 2 AND ( @DataNulla = 1 OR R.DataDocumento <= "
                      "@DataA ) ORDER BY R.KOrdiniCliR")});

  // --- invoiced
  const QString fatturato = QStringLiteral(
      "FROM FattureCliRighe R INNER JOIN FattureCliTeste T ON T.KFattCliT = R.KFattCliT INNER JOIN CausaliFattCli C ON "
      "T.IdCausale = C.IdCausale");
  // The text ends in AND, so the pro-forma condition has to follow it. Sharing it keeps the total
  // and the list on the same rows. There is no test on FlTipoCarico, so the invoiced value covers
  // materials, labour and processing alike.
  const QString condFatturato =
      QStringLiteral("WHERE R.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR R.DataDocumento <= @DataA ) AND ") +
      proforma;
  // Articoli is not joined, so invoice rows without a known article count here, although the
  // revenue queries built on fattureCli leave them out. The invoiced total can therefore exceed
  // the sum of those.
  qFatturato = Statement("qFatturato",
                         {QStringLiteral("SELECT R.IdProgetto, C.FlTipoDocumento, SUM( R.ControValoreNN ) AS Totale"),
                          fatturato, condFatturato, QStringLiteral("GROUP BY R.IdProgetto, C.FlTipoDocumento")});
  // The article is needed only for its unit of measure and is joined with a left join. An inner
  // join would drop rows without an article, and the list would fall short of qFatturato.
  qFatturatoValD = Statement(
      "qFatturatoValD",
      {QStringLiteral(
           "SELECT R.ControValoreNN, R.DataDocumento, R.IdProdotto, R.Quantita, T.Anno, T.Serie, T.IdCausale, "
           "A.IdUm1, R.Prezzo, R.KFattCliR AS KRigo, T.Numero, C.FlTipoDocumento AS TipoDocumento"),
       fatturato + QStringLiteral(" LEFT JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto )"), condFatturato,
       QStringLiteral("ORDER BY R.KFattCliR")});
}
