/*
 * Builds the SQL texts that select rows of LettereIntento and the documents tied to them; nothing
 * is run here, and the caller binds the named parameters. Customer and supplier variants mostly
 * come from shared private builders that put table, key and type into one template. The longer
 * texts are UNION ALL chains, so their parts must agree on the number and order of columns, and
 * the first part names them. Keys of the current document exclude it from the result and need a
 * non-null value.
 */
#include "erp/base/LettereIntentoSql.h"

#include <QRegularExpression>

namespace lettereintento {

namespace {

// Valid at the date: a period declaration within its period, not revoked.
const char* const kPeriodoERevoca =
    " AND (FlTipoOperazione < 2 OR :Data BETWEEN DataInizioIntento AND DataScadIntento)\r\n"
    " AND (DataRevIntento IS NULL OR DataRevIntento > :Data)\r\n";

// The word boundary leaves longer names such as :DataDoc whole and the colon leaves the column
// names alone, so kPeriodoERevoca can serve a statement that names its date differently.
QString WithDate(QString text, const QString& name) {
  return text.replace(QRegularExpression(QStringLiteral(":Data\\b")), QStringLiteral(":") + name);
}

}  // namespace

// Customer letters are compared by DataProtIntento, supplier letters by DataLettIntento. A NULL
// DataProtIntento fails the comparison, so such a row is not returned. The revocation test is
// strict: a letter revoked on :Data itself is already out.
QString SqlControllaLettIntentoCli() {
  return QStringLiteral(
             "SELECT *\r\nFROM LettereIntento\r\nWHERE IdContoTp = 'CL'\r\n AND IdConto = :IdConto\r\n"
             " AND Anno = :Anno\r\n AND DataProtIntento <= :Data\r\n") +
         QString::fromLatin1(kPeriodoERevoca) + QStringLiteral("ORDER BY DataLettIntento, NumLettIntento");
}

// With :FlDogana = 1 the account is ignored and rows with any non-empty IdDogana are taken;
// COALESCE makes a NULL count as empty.
QString SqlControllaLettIntentoFor() {
  return QStringLiteral(
             "SELECT *\r\nFROM LettereIntento\r\nWHERE IdContoTp = 'FO'\r\n"
             " AND ((:FlDogana = 1 AND COALESCE(IdDogana, '') <> '') OR (:FlDogana <> 1 AND IdConto = :IdConto))\r\n"
             " AND Anno = :Anno\r\n AND DataLettIntento <= :Data\r\n") +
         QString::fromLatin1(kPeriodoERevoca) + QStringLiteral("ORDER BY DataLettIntento, NumLettIntento");
}

// Covers both sides in one count, the account type choosing which date is compared. The whole text
// goes through WithDate, so the parameter to bind is :DataDoc, not :Data.
QString SqlCheckLettIntento() {
  return WithDate(
      QStringLiteral("SELECT COUNT(*) AS Conta\r\nFROM LettereIntento\r\nWHERE IdContoTp = :IdContoTp\r\n"
                     " AND ((:FlDogana = 1 AND COALESCE(IdDogana, '') <> '') OR (:FlDogana <> 1 AND IdConto "
                     "= :IdConto))\r\n"
                     " AND Anno = :Anno\r\n"
                     " AND ((:IdContoTp = 'CL' AND DataProtIntento <= :Data)\r\n"
                     "   OR (:IdContoTp <> 'CL' AND DataLettIntento <= :Data))\r\n") +
          QString::fromLatin1(kPeriodoERevoca),
      QStringLiteral("DataDoc"));
}

QString SqlLettIntento() {
  return QStringLiteral("SELECT FlTipoOperazione, Importo\r\nFROM LettereIntento\r\nWHERE KLettera = :KLettera");
}

// Yields six rows, one count for each branch, which the caller has to combine. UNION ALL matters:
// UNION would merge two branches that both count 1 into a single row. Each branch leaves out the
// current document by its key; a NULL key would make that comparison unknown and the count 0.
// Types 1 and 102 share FattureCliTeste and are told apart by FlTipoDoc.
QString SqlCheckIntentoOpSpec() {
  const QString head = QStringLiteral(
      "SELECT COUNT(*) AS Conta\r\nFROM LettereIntentoDoc D\r\nJOIN LettereIntento L ON L.KLettera = D.KLettera\r\n");
  const QString lettera = QStringLiteral("WHERE D.KLettera = :KLettera AND L.FlTipoOperazione = 0");
  return head + QStringLiteral("JOIN FattureCliTeste T ON T.KFattCliT = D.KTestaDoc\r\n") + lettera +
         QStringLiteral(
             " AND D.FlTipoDocumento = 1 AND T.FlTipoDoc <> 2 AND T.FlContab = 0\r\n"
             " AND (T.FlProforma = 0 OR T.KFattPFDef = 0) AND T.KFattCliT <> :KFatturaC\r\n"
             "UNION ALL\r\n") +
         head + QStringLiteral("JOIN FattureCliTeste T ON T.KFattCliT = D.KTestaDoc\r\n") + lettera +
         QStringLiteral(
             " AND D.FlTipoDocumento = 102 AND T.FlTipoDoc = 2 AND T.FlContab = 0\r\n"
             " AND (T.FlProforma = 0 OR T.KFattPFDef = 0) AND T.KFattCliT <> :KParcella\r\n"
             "UNION ALL\r\n") +
         head + QStringLiteral("JOIN FattureForTeste T ON T.KFattForT = D.KTestaDoc\r\n") + lettera +
         QStringLiteral(
             " AND D.FlTipoDocumento = 11 AND T.FlContab = 0 AND T.KFattForT <> :KFatturaF\r\nUNION ALL\r\n") +
         head + QStringLiteral("JOIN FattureAutTeste T ON T.KFattAutT = D.KTestaDoc\r\n") + lettera +
         QStringLiteral(
             " AND D.FlTipoDocumento = 13 AND T.FlContab = 0 AND T.KFattAutT <> :KFatturaA\r\nUNION ALL\r\n") +
         head + QStringLiteral("JOIN CLVFattureTeste T ON T.KFattureTT = D.KTestaDoc\r\n") + lettera +
         QStringLiteral(
             " AND D.FlTipoDocumento = 21 AND T.FlContab = 0 AND T.KFattureTT <> :KFatturaT\r\nUNION ALL\r\n") +
         head + QStringLiteral("JOIN MovIvaT T ON T.KRegivaT = D.KTestaDoc\r\n") + lettera +
         QStringLiteral(" AND D.FlTipoDocumento IN (100, 101) AND T.KRegivaT <> :KRegiva");
}

namespace {

// The delivery notes (rows and expenses) of a side: tables, key, document type.
QString PartiBolle(const QString& lato, const QString& chiave, int tipoDoc, const QString& colonnaOrdine) {
  // This part must open the chain, because its first SELECT names the result columns. Rows are
  // judged by their own VAT code, expenses by the header's IdEsenzione. Notes with FlGenFattura
  // set and rows with a KFatturaR are left out; invoices enter through ParteDocumenti. Thanks to
  // GROUP BY, a SELECT with nothing to sum returns no row instead of a NULL.
  const QString teste = QStringLiteral("Bolle%1Teste").arg(lato);
  const QString righe = QStringLiteral("Bolle%1Righe").arg(lato);
  const QString tot = QStringLiteral("Bolle%1Tot").arg(lato);
  const QString tipo = QString::number(tipoDoc);
  return QStringLiteral(
             "SELECT %1 AS FlTipoDoc, 0 AS %2, T.KLettera AS Klettera, 0 AS FlTipoEvasione, "
             "SUM(R.ControValoreNN) AS ImportoAss\r\n"
             "FROM %3 R\r\nJOIN %4 T ON T.%5 = R.%5\r\nJOIN AliquoteIVA A ON A.IdIva = R.IdIva\r\n"
             "JOIN TipiRigoCfg C ON C.FlTipoDocumento = %1 AND COALESCE(C.IdCausale, '') = '' AND "
             "C.TipoRigo = R.TipoRigo\r\n"
             "WHERE :FlAssegnaMulti = 0 AND T.KLettera = :KLettera AND T.%5 <> :KBolla\r\n"
             " AND A.FlTipoEsportazione <> 0 AND C.FlEscludiImporto = 0 AND C.FlEsportaFat = 1\r\n"
             " AND T.FlGenFattura = 0 AND R.KFatturaR = 0 AND R.TipoRigo <> :TRConaiSA\r\n"
             "GROUP BY T.KLettera\r\nUNION ALL\r\n"
             "SELECT %1, 0, T.KLettera, 0, SUM(TT.ControValore1)\r\n"
             "FROM %6 TT\r\nJOIN %4 T ON T.%5 = TT.%5\r\nJOIN AliquoteIVA A ON A.IdIva = T.IdEsenzione\r\n"
             "WHERE :FlAssegnaMulti = 0 AND T.KLettera = :KLettera AND T.%5 <> :KBolla\r\n"
             " AND TT.TipoRecord IN ('SPT', 'SPV', 'SPI') AND T.FlGenFattura = 0 AND A.FlTipoEsportazione "
             "<> 0\r\n"
             "GROUP BY T.KLettera\r\n")
      .arg(tipo, colonnaOrdine, righe, teste, chiave, tot);
}

// The declaration rows of documents of a type whose header is unposted.
QString ParteDocumenti(int tipoDoc, const QString& tabella, const QString& chiave, const QString& esclusa,
                       const QString& altro) {
  // The five columns keep the order set by PartiBolle. The multi-argument arg fills the markers in
  // one pass, so text arriving through altro is not searched for markers again.
  return QStringLiteral(
             "SELECT %1, 0, D.KLettera, 0, SUM(D.Importo)\r\nFROM LettereIntentoDoc D\r\n"
             "JOIN %2 T ON T.%3 = D.KTestaDoc\r\n"
             "WHERE D.KLettera = :KLettera AND D.FlTipoDocumento = %1 AND T.FlContab = 0%5 AND T.%3 <> :%4\r\n"
             "GROUP BY D.KLettera\r\n")
      .arg(QString::number(tipoDoc), tabella, chiave, esclusa, altro);
}

// Must stay last in the chain: its text ends without a line break, and a following UNION ALL would
// run into the column name. No header is joined, so FlContab is not tested.
QString ParteRegistrazioni(int tipoDoc, const QString& esclusa) {
  return QStringLiteral(
             "SELECT %1, 0, D.KLettera, 0, SUM(D.Importo)\r\nFROM LettereIntentoDoc D\r\n"
             "WHERE D.KLettera = :KLettera AND D.FlTipoDocumento = %1 AND D.KTestaDoc <> :%2\r\n"
             "GROUP BY D.KLettera")
      .arg(QString::number(tipoDoc), esclusa);
}

// One row for each order, with its key in the second column and a fixed 0 as amount, where the
// other parts return sums. SqlLeggiRigheOrdini and its supplier twin read an order's rows by such
// a key.
QString ParteOrdini(int tipoDoc, const QString& lato, const QString& chiave) {
  return QStringLiteral(
             "SELECT %1, T.%3, T.KLettera, C.FlTipoEvasione, 0\r\nFROM Ordini%2Teste T\r\n"
             "JOIN CausaliOrd%2 C ON C.IdCausale = T.IdCausale\r\n"
             "WHERE :FlAssegnaMulti = 0 AND T.KLettera = :KLettera AND T.%3 <> :KOrdine\r\n")
      .arg(QString::number(tipoDoc), lato, chiave);
}

// A proforma counts only while its KFattPFDef is 0, so it drops out once that key is filled.
const char* const kProforma = " AND (T.FlProforma = 0 OR (T.FlProforma = 1 AND T.KFattPFDef = 0))";

}  // namespace

// Types 1 and 102 read the same header table and differ by the type stored in LettereIntentoDoc
// and by the excluded key, :KFattura or :KParcella. The order key column is KOrdiniCliT here and
// KOrdiniForT in the supplier text, so reading by name must follow the side.
QString SqlLeggiDocIntento() {
  const QString ordine = QStringLiteral("KOrdiniCliT");
  return PartiBolle(QStringLiteral("Cli"), QStringLiteral("KBolleCliT"), 0, ordine) + QStringLiteral("UNION ALL\r\n") +
         ParteDocumenti(1, QStringLiteral("FattureCliTeste"), QStringLiteral("KFattCliT"), QStringLiteral("KFattura"),
                        QString::fromLatin1(kProforma)) +
         QStringLiteral("UNION ALL\r\n") +
         ParteDocumenti(102, QStringLiteral("FattureCliTeste"), QStringLiteral("KFattCliT"),
                        QStringLiteral("KParcella"), QString::fromLatin1(kProforma)) +
         QStringLiteral("UNION ALL\r\n") + ParteOrdini(2, QStringLiteral("Cli"), ordine) +
         QStringLiteral("UNION ALL\r\n") + ParteRegistrazioni(100, QStringLiteral("KRegiva"));
}

// The supplier chain has no proforma condition, hence the empty last arguments, and its excluded
// registration is :KRegivaT where the customer text has :KRegiva.
QString SqlLeggiDocIntentoF() {
  const QString ordine = QStringLiteral("KOrdiniForT");
  return PartiBolle(QStringLiteral("For"), QStringLiteral("KBolleForT"), 10, ordine) + QStringLiteral("UNION ALL\r\n") +
         ParteDocumenti(11, QStringLiteral("FattureForTeste"), QStringLiteral("KFattForT"), QStringLiteral("KFattFor"),
                        QString()) +
         QStringLiteral("UNION ALL\r\n") +
         ParteDocumenti(13, QStringLiteral("FattureAutTeste"), QStringLiteral("KFattAutT"), QStringLiteral("KFattAut"),
                        QString()) +
         QStringLiteral("UNION ALL\r\n") +
         ParteDocumenti(21, QStringLiteral("CLVFattureTeste"), QStringLiteral("KFattureTT"),
                        QStringLiteral("KFatturaT"), QString()) +
         QStringLiteral("UNION ALL\r\n") + ParteOrdini(12, QStringLiteral("For"), ordine) +
         QStringLiteral("UNION ALL\r\n") + ParteRegistrazioni(101, QStringLiteral("KRegivaT"));
}

QString SqlLeggiRigheOrdini() {
  return QStringLiteral(
      "SELECT R.KOrdiniCliR, R.QuantitaOrd, R.QuantitaAnn, R.ControvaloreNN, R.ImportoNN, A.Aliquota, C.FlScorporo, "
      "R.TipoRigo, R.ControvSpedito, R.QuantitaSal\r\n"
      "FROM OrdiniCliRighe R\r\nJOIN OrdiniCliTeste T ON T.KOrdiniCliT = R.KOrdiniCliT\r\n"
      "JOIN CausaliOrdCli C ON C.IdCausale = T.IdCausale\r\nJOIN AliquoteIVA A ON A.IdIva = R.IdIva\r\n"
      "WHERE R.KOrdiniCliT = :KTesta AND A.FlTipoEsportazione <> 0\r\nORDER BY R.KOrdiniCliR");
}

// Without FlScorporo the positions differ from the customer text: TipoRigo is the seventh column
// here and the eighth there.
QString SqlLeggiRigheOrdiniFor() {
  return QStringLiteral(
      "SELECT R.KOrdiniForR, R.QuantitaOrd, R.QuantitaAnn, R.ControvaloreNN, R.ImportoNN, A.Aliquota, R.TipoRigo, "
      "R.ControvSpedito, R.QuantitaSal\r\n"
      "FROM OrdiniForRighe R\r\nJOIN AliquoteIVA A ON A.IdIva = R.IdIva\r\n"
      "WHERE R.KOrdiniForT = :KTesta AND A.FlTipoEsportazione <> 0\r\nORDER BY R.KOrdiniForR");
}

namespace {
// Collects the invoice rows, the delivery note rows and the rows of orders with FlAperto = 0 that
// point to one order row. UNION ALL keeps equal rows apart: two deliveries of 5 at the same price
// give two rows, where UNION would leave one.
QString DocOrdini(const QString& lato) {
  return QStringLiteral(
             "SELECT R.Quantita, R.QuantitaSaldo, R.Prezzo\r\nFROM Fatture%1Righe R\r\nWHERE R.KOrdineR = :KOrdineR\r\n"
             "UNION ALL\r\n"
             "SELECT R.Quantita, R.QuantitaSaldo, R.Prezzo\r\nFROM Bolle%1Righe R\r\nWHERE R.KOrdineR = :KOrdineR\r\n"
             "UNION ALL\r\n"
             "SELECT R.QuantitaOrd AS Quantita, 0 AS QuantitaSaldo, R.Prezzo\r\nFROM Ordini%1Righe R\r\n"
             "JOIN Ordini%1Teste T ON T.KOrdini%1T = R.KOrdini%1T\r\nJOIN CausaliOrd%1 C ON C.IdCausale = T.IdCausale\r\n"
             "WHERE C.FlAperto = 0 AND R.KOrdineRigo = :KOrdineR")
      .arg(lato);
}
// A SUM without GROUP BY returns one row even when nothing matches, for instance when FlStato is
// not 0, and that row holds NULL. The column has no alias, so it is read by position.
QString SpeseOrdini(const QString& lato) {
  return QStringLiteral(
             "SELECT SUM( TT.ControValore1 )\r\nFROM Ordini%1Tot TT\r\nJOIN Ordini%1Teste T ON T.KOrdini%1T = "
             "TT.KOrdini%1T\r\n"
             "WHERE TT.KOrdini%1T = :KOrdineT AND T.FlStato = 0 AND TT.TipoRecord IN ('SPT', 'SPV', 'SPI')")
      .arg(lato);
}
}  // namespace

QString SqlLeggiDocOrdini() { return DocOrdini(QStringLiteral("Cli")); }
QString SqlLeggiDocOrdiniFor() { return DocOrdini(QStringLiteral("For")); }
QString SqlLeggiSpeseOrdiniIntento() { return SpeseOrdini(QStringLiteral("Cli")); }
QString SqlLeggiSpeseOrdiniIntentoFor() { return SpeseOrdini(QStringLiteral("For")); }

// SqlCercaLettereIntento finds its insertion point by the exact FlTipoOperazione line, line break
// included, so a change to that line must be made in both.
QString SqlCercaLettIntento() {
  return QStringLiteral(
      "SELECT *\r\nFROM LettereIntento\r\nWHERE IdContoTp = :IdContoTp\r\n AND IdConto = :IdConto\r\n"
      " AND Anno = :Anno\r\n AND FlTipoOperazione <> 2\r\n"
      " AND ((:IdContoTp = 'CL' AND DataProtIntento <= :DataDoc) OR (:IdContoTp <> 'CL' AND DataLettIntento <= "
      ":DataDoc))\r\n"
      " AND (DataRevIntento IS NULL OR DataRevIntento > :DataDoc)\r\n"
      "ORDER BY DataLettIntento, NumLettIntento");
}

QString SqlCercaLettereIntento() {
  QString sql = SqlCercaLettIntento();
  // If the searched text were not found, replace would leave the statement unchanged and the
  // exemption filter would be lost without an error.
  return sql.replace(QStringLiteral(" AND FlTipoOperazione <> 2\r\n"),
                     QStringLiteral(" AND FlTipoOperazione <> 2\r\n AND IdEsenzione = :IdEsenzione\r\n"));
}

// Table and column names cannot be bound as parameters, so they come from a fixed list: type 11
// reads FattureForTot, record IVA, by KFattForT. A type not listed, such as 100, gives an empty
// text, which the caller must check for before running it.
QString SqlTotaliIvaDocumento(int FlTipoDocumento, bool FlFattDef) {
  struct Totali {
    int tipo;
    const char* tabella;
    const char* record;
    const char* chiave;
  };
  static const Totali kTotali[] = {
      {0, "BolleCliTot", "IVD", "KBolleCliT"},   {1, "FattureCliTot", "IVA", "KFattCliT"},
      {2, "OrdiniCliTot", "IVD", "KOrdiniCliT"}, {10, "BolleForTot", "IVD", "KBolleForT"},
      {11, "FattureForTot", "IVA", "KFattForT"}, {12, "OrdiniForTot", "IVD", "KOrdiniForT"},
      {13, "FattureAutTot", "IVA", "KFattAutT"}, {21, "CLVFattureTot", "IVA", "KFattureTT"},
  };
  for (const Totali& t : kTotali) {
    if (t.tipo != FlTipoDocumento) continue;
    QString tabella = QString::fromLatin1(t.tabella);
    if (t.tipo == 1 && !FlFattDef) tabella = QStringLiteral("t_FattureCliTot");
    return QStringLiteral(
               "SELECT Codice as IdIva, Controvalore1 AS Imponibile FROM %1 WHERE TipoRecord = '%2' AND %3 = "
               ":KTesta")
        .arg(tabella, QString::fromLatin1(t.record), QString::fromLatin1(t.chiave));
  }
  return {};
}

// :Anno = 0 lifts the year, period and revocation tests together, but the letter's date must still
// not be after :DataDoc. The newest letter comes first, unlike in the searches above.
QString SqlSelLettIntento() {
  return QStringLiteral(
      "SELECT *\r\nFROM LettereIntento\r\nWHERE IdContoTp = :IdContoTp\r\n"
      " AND ((:FlDogana = 1 AND COALESCE(IdDogana, '') <> '') OR (:FlDogana <> 1 AND IdConto = :IdConto))\r\n"
      " AND (:Anno = 0 OR Anno = :Anno)\r\n"
      " AND ((:IdContoTp = 'CL' AND DataProtIntento <= :DataDoc) OR (:IdContoTp <> 'CL' AND DataLettIntento <= "
      ":DataDoc))\r\n"
      " AND (:Anno = 0 OR FlTipoOperazione < 2 OR :DataDoc BETWEEN DataInizioIntento AND DataScadIntento)\r\n"
      " AND (:Anno = 0 OR DataRevIntento IS NULL OR DataRevIntento > :DataDoc)\r\n"
      "ORDER BY DataLettIntento DESC, NumLettIntento");
}

namespace {
// A document belongs to its IdClienteFatt when that is filled: with IdCliente C1 and IdClienteFatt
// C9 it is listed for C9, not for C1. The CASE is repeated because WHERE cannot use a column
// alias. Each date bound has a flag that switches it off. condizioni is spliced right after
// :IdEsenzione, so it must begin with a space and AND.
QString Pendenti(const QString& teste, const QString& causali, const QString& chiave, const QString& tipoConto,
                 const QString& conto, const QString& data, const QString& condizioni) {
  return QStringLiteral(
             "SELECT T.%3 AS KDoc, T.Anno, T.Serie, T.Numero, T.IdCausale, T.%6 AS DataDocumento, C.DsCausale, "
             "(CASE WHEN COALESCE(T.IdClienteFatt, '') <> '' THEN T.IdClienteFatt ELSE T.%5 END) AS IdConto\r\n"
             "FROM %1 T\r\nJOIN %2 C ON C.IdCausale = T.IdCausale\r\n"
             "WHERE COALESCE(T.IdEsenzione, '') <> '' AND T.IdEsenzione = :IdEsenzione%7\r\n"
             " AND T.%5Tp = '%4'\r\n"
             " AND (CASE WHEN COALESCE(T.IdClienteFatt, '') <> '' THEN T.IdClienteFatt ELSE T.%5 END) = :IdConto\r\n"
             " AND (:FlDataDaNulla = 1 OR T.%6 >= :DataDa)\r\n AND (:FlDataANulla = 1 OR T.%6 <= :DataA)\r\n"
             "ORDER BY T.%6, T.Serie, T.Numero")
      .arg(teste, causali, chiave, tipoConto, conto, data, condizioni);
}
}  // namespace

// A note is listed while its CausaliBolleCli row has FlGeneraFattura = 1 and its own FlGenFattura
// is still 0.
QString SqlLeggiDdtC() {
  return Pendenti(QStringLiteral("BolleCliTeste"), QStringLiteral("CausaliBolleCli"), QStringLiteral("KBolleCliT"),
                  QStringLiteral("CL"), QStringLiteral("IdCliente"), QStringLiteral("DataDocumento"),
                  QStringLiteral(" AND C.FlGeneraFattura = 1 AND T.FlGenFattura = 0"));
}

QString SqlLeggiOrdiniC() {
  return Pendenti(QStringLiteral("OrdiniCliTeste"), QStringLiteral("CausaliOrdCli"), QStringLiteral("KOrdiniCliT"),
                  QStringLiteral("CL"), QStringLiteral("IdCliente"), QStringLiteral("DataDocumento"),
                  QStringLiteral(" AND T.FlStato < 2"));
}

// DataDocEsterno takes the place of DataDocumento on this side for the date shown, the date range
// and the sorting.
QString SqlLeggiDdtF() {
  return Pendenti(QStringLiteral("BolleForTeste"), QStringLiteral("CausaliBolleFor"), QStringLiteral("KBolleForT"),
                  QStringLiteral("FO"), QStringLiteral("IdFornitore"), QStringLiteral("DataDocEsterno"),
                  QStringLiteral(" AND C.FlGeneraFattura = 1 AND T.FlGenFattura = 0"));
}

QString SqlLeggiOrdiniF() {
  return Pendenti(QStringLiteral("OrdiniForTeste"), QStringLiteral("CausaliOrdFor"), QStringLiteral("KOrdiniForT"),
                  QStringLiteral("FO"), QStringLiteral("IdFornitore"), QStringLiteral("DataDocumento"),
                  QStringLiteral(" AND T.FlStato < 2"));
}

}  // namespace lettereintento
