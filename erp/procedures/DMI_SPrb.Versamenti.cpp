// TDMISPrb: the values of production deposits (resources, operators, flat
// rate, setup) and the deposits simulated for closed events without quantity.
#include <QHash>
#include <memory>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/FasceOrarie.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/stock/CostiProduzione.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;
using procedurehelpers::ImpostaValore;

namespace {

// The rounding, and the comparisons that use these decimals, follow the application's number
// formats, so changing a format changes the computed values too.
int Decimali(TFormatoNumero f) { return FormatiApplicazione().GetDecimali(f); }

// The operator of a record as text: the key is an integer, 0 for none.
QString Operatore(TDataSet* ds) {
  const QString t = TestoCampo(ds, QStringLiteral("IdOperatore")).trimmed();
  // Without this mapping a record with no operator would pass "0" on as a real key to the hourly
  // cost and to the check on long events.
  return t == QLatin1String("0") ? QString() : t;
}

// The events without quantity of a work order: one SELECT for the
// activities without a deposit and one for those with one.
QStringList SelectEventiNoQta(bool conVersamento, const XSqlDialect& dialect) {
  // Both halves of the union come from this list, so their columns match in number and order.
  // KOrdiniCliR is signed: an order line keeps its own key, a request without one gives minus its
  // key (57 becomes -57), and a work order without requests gives minus KODP. The join on
  // PRDRichieste yields one row for each request, and each of those rows carries the full summed
  // times; NumRichieste tells how many requests share them.
  QStringList l = {
      QStringLiteral("SELECT E.KODL, E.KODLSK, E.DataMovimento AS DataVersamento, OP.KODP, F.NumSequenza,"),
      QStringLiteral(" CASE WHEN RO.KOrdiniCliR IS NOT NULL THEN RO.KOrdiniCliR WHEN RC.KPRDRichiesta IS NOT NULL THEN "
                     "- RC.KPRDRichiesta ELSE - OP.KODP END AS KOrdiniCliR,"),
      QStringLiteral(" E.IdRisorsa, E.IdOperatore, CASE WHEN D.FlTipoEvento = 1 THEN 1 ELSE 0 END AS FlSetup,"),
      QStringLiteral(" R.DsRisorsa AS Descrizione, COALESCE( RC.Quantita, 0 ) AS QtaRic,"),
      QStringLiteral(" OP.QtaDispImp AS QtaNettificataODP, OP.Quantita AS QtaODP, CIC.IdCiclo, CIC.IdFaseSucc,"),
      QStringLiteral(" CASE WHEN CIC.CostoForfait > 0 THEN 1 ELSE 0 END AS FlPrezzoForf,"),
      QStringLiteral(" COALESCE( T.IdCliente, :IdClienteMagazzino ) AS IdCliente,"),
      QStringLiteral(" OP.IdProdotto, OP.IdVariante, OP.IdAlternativa, F.IdReparto,"),
      QStringLiteral(" COALESCE( RC.IdLottoRientro, OP.IdLottoRientro ) AS IdLottoRientro,"),
      QStringLiteral(" A.DsProdotto, A.LottoProduzione, F.IdUm,"),
      QStringLiteral(" COALESCE( C.RagioneSociale, :DsClienteMagazzino ) AS DsCliente,"),
      QStringLiteral(" COALESCE( RE.DsReparto, '' ) AS DsReparto, F.IdFase, F.Descrizione AS DsFase,"),
      QStringLiteral(" COALESCE( T.Anno, %1 ) AS AnnoOrd,")
          .arg(dialect.YearOf(QStringLiteral("COALESCE( RC.DataDocumento, OP.DataDocumento )"))),
      QStringLiteral(" COALESCE( T.IdCausale, CASE WHEN RC.KPRDRichiesta IS NOT NULL THEN 'RDP' ELSE 'ODP' END ) AS "
                     "IdCausaleORD,"),
      QStringLiteral(" CAST( COALESCE( T.Numero, RC.KPRDRichiesta, OP.KODP ) AS VARCHAR( 20 ) ) AS NumeroORD,"),
      QStringLiteral(" COALESCE( T.DataDocumento, RC.DataDocumento, OP.DataDocumento ) AS DataOrdine,"),
      QStringLiteral(" COALESCE( RO.DataRichiesta, RC.DataRichiesta, OP.DataRichiesta ) AS DataRichiestaOrd,"),
      QStringLiteral(" COALESCE( RO.DataConsegna, RC.DataRichiesta, OP.DataRichiesta ) AS DataConsegnaOrd,"),
      QStringLiteral(" OP.DataRichiesta AS DataRichiestaODP, OP.NumDocumento AS NumODP, OP.DataDocumento AS DataODP, "
                     "OP.IdProgetto,"),
      QStringLiteral(" F.Quantita AS QtaODL, F.QuantitaRie AS QtaVersODL,"),
      QStringLiteral(" COALESCE( RO.KOrdiniCliR, 0 ) AS KRigoOrdine, COALESCE( DQ.KDettQta, 0 ) AS KDettOrdine, "
                     "COALESCE( RC.KPRDRichiesta, 0 ) AS KPRDRichiesta,"),
      QStringLiteral(" F.TempoSetup, F.TempoLavorazione, F.TempoSetup + F.TempoLavorazione AS TempoPrev,"),
      QStringLiteral(" ( SELECT COUNT( * ) FROM PRDRichieste RN WHERE RN.KODP = OP.KODP ) AS NumRichieste,"),
      QStringLiteral(" SUM( E.TempoRisorsa ) AS TempoRisorsa, SUM( E.TempoOperatore ) AS TempoOperatore"),
      QStringLiteral("FROM PRDEventiJob E"),
      QStringLiteral("INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento )"),
      QStringLiteral("INNER JOIN PRDODLFasi F ON ( F.KODL = E.KODL )"),
      QStringLiteral("INNER JOIN PRDODP OP ON ( OP.KODP = F.KODP )"),
      QStringLiteral("INNER JOIN PRDSchedaTecnicaT SKT ON ( SKT.KSchedaTecT = OP.KSchedaTecT )"),
      QStringLiteral("LEFT JOIN PRDCicliFasi CIC ON ( CIC.IdCiclo = SKT.IdCiclo AND CIC.IdFase = F.IdFase )"),
      QStringLiteral("LEFT JOIN PRDRichieste RC ON ( RC.KODP = OP.KODP )"),
      QStringLiteral("LEFT JOIN Articoli A ON ( A.IdProdotto = OP.IdProdotto )"),
      QStringLiteral("LEFT JOIN OrdiniCliRighe RO ON ( RO.KOrdiniCliR = RC.KOrdiniCliR )"),
      QStringLiteral("LEFT JOIN OrdiniCliTeste T ON ( T.KOrdiniCliT = RO.KOrdiniCliT )"),
      QStringLiteral("LEFT JOIN DettQtaDoc DQ ON ( DQ.KDettQta = RC.KDettQta )"),
      QStringLiteral("LEFT JOIN PRDRisorse R ON ( R.IdRisorsa = E.IdRisorsa )"),
      QStringLiteral("LEFT JOIN PRDReparti RE ON ( RE.IdReparto = F.IdReparto )"),
      QStringLiteral("LEFT JOIN Clienti C ON ( C.IdConto = T.IdCliente )")};
  // This join only serves the test for a missing deposit further down. The other half must not
  // join PRDVersamenti: an activity with three deposits would repeat each event three times and
  // triple the SUMs, which is why it counts them in a subquery.
  if (!conVersamento) l << QStringLiteral("LEFT JOIN PRDVersamenti V ON ( V.KODL = E.KODL AND V.KODLSK = E.KODLSK )");
  // These conditions have to agree with those of qContaOperatoriNoQta, which counts the operators
  // of the same events. KMovimentiBM = 0 keeps out events already tied to a movement, since those
  // are valued through their deposit.
  l << QStringLiteral("WHERE E.FlAddebitoODL = 1")
    << QStringLiteral("  AND E.Quantita = 0 AND E.QuantitaSca = 0 AND E.QuantitaScaRec = 0")
    << QStringLiteral("  AND E.FlChiuso = 1 AND E.FlElaborato = 1 AND E.FlElaboratoOpe = 1 AND E.KMovimentiBM = 0")
    << QStringLiteral("  AND E.FlRaggEvento <> 1 AND D.FlTipoEvento NOT IN ( 2, 4 ) AND E.IdRisorsa <> ''")
    << QStringLiteral("  AND E.DataChiusura <= :DataElab");
  // The two conditions exclude each other, so an event falls in one half only and UNION ALL cannot
  // return it twice.
  if (conVersamento)
    l << QStringLiteral(
        "  AND ( SELECT COUNT( * ) FROM PRDVersamenti V WHERE V.KODL = E.KODL AND V.KODLSK = "
        "E.KODLSK ) > 0");
  else
    l << QStringLiteral("  AND V.KVersamento IS NULL");
  // The marker takes the caller's extra condition and stands in both halves, so that condition may
  // only use aliases known to both; V is not one of them. The GROUP BY must name each plain column
  // used in the SELECT list, so a column added above has to be added here as well.
  l << QStringLiteral("{ AND XWHERE}")
    << QStringLiteral(
           "GROUP BY E.KODL, E.KODLSK, E.DataMovimento, OP.KODP, F.NumSequenza, RO.KOrdiniCliR, "
           "RC.KPRDRichiesta,")
    << QStringLiteral(
           " E.IdRisorsa, E.IdOperatore, CASE WHEN D.FlTipoEvento = 1 THEN 1 ELSE 0 END, R.DsRisorsa, "
           "RC.Quantita,")
    << QStringLiteral(" OP.QtaDispImp, OP.Quantita, CIC.IdCiclo, CIC.IdFaseSucc, CIC.CostoForfait, T.IdCliente,")
    << QStringLiteral(
           " OP.IdProdotto, OP.IdVariante, OP.IdAlternativa, F.IdReparto, RC.IdLottoRientro, "
           "OP.IdLottoRientro,")
    << QStringLiteral(
           " A.DsProdotto, A.LottoProduzione, F.IdUm, C.RagioneSociale, RE.DsReparto, F.IdFase, "
           "F.Descrizione,")
    << QStringLiteral(" T.Anno, RC.DataDocumento, OP.DataDocumento, T.IdCausale, T.Numero, T.DataDocumento,")
    << QStringLiteral(
           " RO.DataRichiesta, RC.DataRichiesta, OP.DataRichiesta, RO.DataConsegna, OP.NumDocumento, "
           "OP.IdProgetto,")
    << QStringLiteral(" F.Quantita, F.QuantitaRie, DQ.KDettQta, F.TempoSetup, F.TempoLavorazione");
  return l;
}

// The columns of qLeggiEventiNoQta, copied into the records of the same name.
const QStringList& ColonneEventiNoQta() {
  // The names must equal the aliases of SelectEventiNoQta. A column added to the SELECT reaches
  // the records only after it is listed here.
  static const QStringList c = {"KODL",         "KODLSK",           "DataVersamento",  "KODP",
                                "NumSequenza",  "KOrdiniCliR",      "IdRisorsa",       "IdOperatore",
                                "FlSetup",      "Descrizione",      "QtaRic",          "QtaNettificataODP",
                                "QtaODP",       "IdCiclo",          "IdFaseSucc",      "FlPrezzoForf",
                                "IdCliente",    "IdProdotto",       "IdVariante",      "IdAlternativa",
                                "IdReparto",    "IdLottoRientro",   "DsProdotto",      "LottoProduzione",
                                "IdUm",         "DsCliente",        "DsReparto",       "IdFase",
                                "DsFase",       "AnnoOrd",          "IdCausaleORD",    "NumeroORD",
                                "DataOrdine",   "DataRichiestaOrd", "DataConsegnaOrd", "DataRichiestaODP",
                                "NumODP",       "DataODP",          "IdProgetto",      "QtaODL",
                                "QtaVersODL",   "KRigoOrdine",      "KDettOrdine",     "KPRDRichiesta",
                                "TempoSetup",   "TempoLavorazione", "TempoPrev",       "NumRichieste",
                                "TempoRisorsa", "TempoOperatore"};
  return c;
}

// The statement of qLeggiEventiNoQta for a dialect: the union ordered by
// the positions of its columns, the values bound in both SELECTs.
QStringList LineeEventiNoQta(const XSqlDialect& dialect) {
  // The sort positions stand for KODL, KODLSK, DataVersamento and IdRisorsa. Inserting a column
  // before the seventh in the SELECT changes the order of the rows unless the numbers are adjusted
  // too.
  QStringList l = SelectEventiNoQta(false, dialect);
  l << QStringLiteral("UNION ALL") << SelectEventiNoQta(true, dialect) << QStringLiteral("ORDER BY 1, 2, 3, 7");
  return l;
}

// A column of a result row into the field of the same name, by the field's kind.
void Copia(TXField* f, const SqlRow& r, const QString& colonna) {
  const QVariant v = r.Value(colonna);
  // A null is kept as null instead of passing through the conversions below, so it stays distinct
  // from a zero or an empty text.
  if (v.isNull()) {
    f->Clear();
    return;
  }
  // The field's kind decides the conversion, not the type the driver returned, because servers may
  // deliver the same expression differently. The integer kinds drop decimals towards zero, so 2.9
  // is stored as 2; kinds not listed are written as text.
  switch (f->DataType()) {
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: f->SetAsDateTime(dateTimeFromDayNumber(DayOf(v))); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: f->SetAsFloat(AmountOf(v)); break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftBoolean: f->SetAsInteger(int(AmountOf(v))); break;
    default: f->SetAsString(TextOf(v)); break;
  }
}

}  // namespace

// The first non-zero quantity wins, in the order of the list, and the later ones are ignored; the
// balance is then added. With QuantitaRie 0, QuantitaRnl 5, QuantitaSca 2 and QuantitaSal 1 the
// result is 5 + 1 = 6. When all four are zero the balance alone is returned.
long double QuantitaVersamento(TDataSet* dsVersamento) {
  const int dec = Decimali(fnQuantita);
  long double q = 0;
  for (const char* c : {"QuantitaRie", "QuantitaRnl", "QuantitaSca", "QuantitaScaRec"}) {
    q = NumeroCampo(dsVersamento, c);
    if (q != 0) break;
  }
  const long double saldo = NumeroCampo(dsVersamento, "QuantitaSal");
  // Rounding happens only when a balance is added; otherwise the quantity is returned exactly as
  // the record holds it.
  if (ConfrontaValori(dec, saldo, 0) != 0) q = ArrotondaValore(dec, q + saldo);
  return q;
}

// Builds a statement component from its name. The texts sit in a table created once, except for
// qLeggiEventiNoQta, whose text depends on the SQL dialect. The other methods read CommandText
// from these components and bind by name, so a renamed parameter must be changed at its callers
// too; note that the movement is :KMovBM in most texts but :KMovimentoBM in XSQLCkEvPiuGiorni.
TXSQLDataSet* TDMISPrb::ComponenteVersamenti(const char* name) {
  static const QHash<QString, QStringList> testi = {
      {"qContaRisorseV",
       {"SELECT E.IdRisorsa", "FROM PRDEventiJob E", "INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento )",
        "WHERE E.KMovimentiBM = :KMovBM", " AND E.FlRaggEvento <> 1", " AND D.FlTipoEvento NOT IN ( 2, 4 )",
        " AND E.FlChiuso = 1 AND E.FlElaborato = 1 AND E.FlElaboratoOpe = 1", " AND E.KODL <> 0 AND E.IdRisorsa <> '' ",
        "GROUP BY E.IdRisorsa"}},
      {"qContaOperatori",
       {"SELECT E.IdOperatore", "FROM PRDEventiJob E", "INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento )",
        "WHERE E.KMovimentiBM = :KMovBM", " AND E.FlRaggEvento <> 1", " AND D.FlTipoEvento NOT IN ( 2, 4 )",
        " AND E.FlChiuso = 1 AND E.FlElaborato = 1 AND E.FlElaboratoOpe = 1", " AND E.KODL <> 0",
        "GROUP BY E.IdOperatore"}},
      {"XSQLODLFasi",
       {"SELECT F.IdProdotto, F.IdVariante, F.IdFase, A.LottoProduzione, F.Quantita, F.TempoLavorazione, "
        "F.TempoSetup, ODP.IdAlternativa",
        "FROM PRDODLFasi F", "INNER JOIN PRDODP ODP ON ( ODP.KODP = F.KODP )",
        "INNER JOIN Articoli A ON ( A.IdProdotto = F.IdProdotto )", "WHERE F.KODL = :KODL"}},
      {"XSQLLeggiCiclo",
       {"SELECT C.IdCiclo", "FROM PRDArticoliSchedeT A",
        "INNER JOIN PRDSchedaTecnicaT S ON ( S.KSchedaTecT = A.KSchedaTecT )",
        "INNER JOIN PRDCicliFasi C ON ( C.IdCiclo = S.IdCiclo AND C.IdFase = :IdFase )",
        "WHERE A.IdProdotto = :IdProdotto", "     AND A.IdVariante = :IdVariante",
        "     AND A.IdAlternativa = :IdAlternativa", "     AND :DataElab BETWEEN A.DataInizio AND A.DataFine"}},
      {"qLeggiEventi",
       {"SELECT E.IdRisorsa, CASE WHEN D.FlTipoEvento = 1 THEN 1 ELSE 0 END AS FlSetup, SUM( E.TempoRisorsa ) AS "
        "TempoRisorsa, SUM( E.TempoOperatore ) AS TempoOperatore",
        "FROM PRDEventiJob E", "INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento )",
        "WHERE E.KMovimentiBM = :KMovBM", " AND E.FlRaggEvento <> 1 AND D.FlTipoEvento NOT IN ( 2, 4 )",
        " AND E.FlChiuso = 1 AND E.FlElaborato = 1 AND E.FlElaboratoOpe = 1", " AND E.KODL <> 0 AND E.IdRisorsa <> '' ",
        " AND D.FlAddebitoODL = 1", "GROUP BY E.IdRisorsa, CASE WHEN D.FlTipoEvento = 1 THEN 1 ELSE 0 END"}},
      {"qContaOperatoriNoQta",
       {"SELECT E.IdOperatore", "FROM PRDEventiJob E", "INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento )",
        "WHERE E.FlAddebitoODL = 1", "  AND E.KODL = :KODL", "  AND ( :KODLSK = 0 OR E.KODLSK = :KODLSK )",
        "  AND E.Quantita = 0 AND E.QuantitaSca = 0 AND E.QuantitaScaRec = 0",
        "  AND E.FlChiuso = 1 AND E.FlElaborato = 1 AND E.FlElaboratoOpe = 1 AND E.KMovimentiBM = 0",
        "  AND E.FlRaggEvento <> 1 AND D.FlTipoEvento NOT IN ( 2, 4 ) AND E.IdRisorsa <> ''",
        "  AND E.DataChiusura <= :DataElab", "GROUP BY E.IdOperatore"}},
      {"XSQLCkEvPiuGiorni",
       {"SELECT COUNT( * )", "FROM PRDEventiJob E", "INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento )",
        "INNER JOIN PRDOperatori O ON ( O.IdOperatore = E.IdOperatore )",
        "INNER JOIN PRDRisorse R ON ( R.IdRisorsa = E.IdRisorsa AND R.FlNonAssistita = 0 )",
        "WHERE E.KMovimentiBM = :KMovimentoBM",
        " AND ( :IdOperatore = '' OR CAST( E.IdOperatore AS VARCHAR( 20 ) ) = :IdOperatore )",
        " AND E.KODL <> 0 AND E.FlAddebitoODL = 1", " AND E.FlRaggEvento <> 1 AND D.FlTipoEvento IN ( 0, 6 )",
        " AND E.FlChiuso = 1 AND E.FlElaboratoOpe = 1", " AND E.TempoEvento > 86400"}},
  };
  const QString nome = QString::fromLatin1(name);
  // The component shows the SQL Server form; a run writes the statement
  // for its connection.
  if (nome == QLatin1String("qLeggiEventiNoQta"))
    return Statement(name, LineeEventiNoQta(XSqlDialect::ForKind(tdbSQLServer)));
  // A name that is not in the table gets an empty text here, not an error, so a misspelt name
  // shows up only later.
  return Statement(name, testi.value(nome));
}

// The query groups by resource, so its number of rows is the number of distinct resources on the
// movement. No rows and one row both count as a single resource.
bool TDMISPrb::CheckMultiRisorsa(int KMovBM) {
  return AllRows(Database(), qContaRisorseV->CommandText(), {{QStringLiteral("KMovBM"), KMovBM}}).size() > 1;
}

// Prices the operators' work by time bands. A result of 0 means that no such value is available,
// and CalcolaValoriVersamento then keeps the value it worked out from the times.
long double TDMISPrb::CalcolaValoreOperatoriOrario(const QString& IdOperatore, int KMovimentiBM) {
  TXDatabase& db = Database();
  const QVariantMap p{{QStringLiteral("KMovimentoBM"), KMovimentiBM},
                      {QStringLiteral("IdOperatore"), TextParam(IdOperatore)}};
  // A single matching event with TempoEvento above 86400 is enough to give up the time bands for
  // the whole movement. With an empty operator the query looks at the events of all operators.
  if (IntOf(db.ScalarValue(XSQLCkEvPiuGiorni->CommandText(), p)) > 0) return 0;
  TElencoFasceOrarie fasce(IdOperatore, KMovimentiBM, &db);
  return ArrotondaValore(Decimali(fnValoreIT), fasce.CalcolaCosto());
}

// Splits the deposit into steps of one resource each, prices every step with its own cost
// calculator and adds the results up in V. Afterwards the operators' value may be replaced by the
// hourly one, and with several resources the unit costs are cleared. Returns false when the work
// order phase is not found; V then holds the operator and the times but no values.
bool TDMISPrb::CalcolaValoriVersamento(TDataSet* dsVersamento, TDatiVersamentiVal& V) {
  TXDatabase& db = Database();
  const int decPrezzo = Decimali(fnPrezzoIT);
  const int decValore = Decimali(fnValoreIT);
  const QString operatoreVersamento = Operatore(dsVersamento);
  const int kMov = InteroCampo(dsVersamento, QStringLiteral("KMovimentiBM"));
  const DayNumber data = FieldDay(dsVersamento, QStringLiteral("DataMovimento"));

  V = TDatiVersamentiVal();
  V.IdOperatore = operatoreVersamento;
  V.TempoLavorazione = NumeroCampo(dsVersamento, "TempoLavorazione");
  V.TempoSetup = NumeroCampo(dsVersamento, "TempoSetup");
  // A deposit made by several operators belongs to none of them in the result. Only V is cleared:
  // operatoreVersamento keeps the record's operator for the hourly calculation at the end.
  if (AllRows(db, qContaOperatori->CommandText(), {{QStringLiteral("KMovBM"), kMov}}).size() > 1) V.IdOperatore.clear();

  const auto odl = FirstRow(db, XSQLODLFasi->CommandText(),
                            {{QStringLiteral("KODL"), InteroCampo(dsVersamento, QStringLiteral("KODL"))}});
  if (!odl) return false;
  const QString fase = odl->Text(QStringLiteral("IdFase"));
  const long double lotto = odl->Amount(QStringLiteral("LottoProduzione"));
  const long double qtaOdl = odl->Amount(QStringLiteral("Quantita"));
  // The planned time of the phase, setup included, is the divisor of flat-rate option 1.
  const long double tempoPrev =
      odl->Amount(QStringLiteral("TempoLavorazione")) + odl->Amount(QStringLiteral("TempoSetup"));
  // The cycle is the one valid on the movement's date. If none is found the text stays empty and
  // the calculation goes on with the phase alone.
  QString ciclo;
  if (const auto c = FirstRow(db, XSQLLeggiCiclo->CommandText(),
                              {{QStringLiteral("IdFase"), TextParam(fase)},
                               {QStringLiteral("IdProdotto"), TextParam(odl->Text(QStringLiteral("IdProdotto")))},
                               {QStringLiteral("IdVariante"), TextParam(odl->Text(QStringLiteral("IdVariante")))},
                               {QStringLiteral("IdAlternativa"), odl->Int(QStringLiteral("IdAlternativa"))},
                               {QStringLiteral("DataElab"), MidnightOf(data)}}))
    ciclo = c->Text(QStringLiteral("IdCiclo"));

  // One priced step: a resource with its working time w and its setup time s.
  struct Passo {
    QString risorsa;
    long double w = 0;
    long double s = 0;
  };
  std::vector<Passo> passi;
  // The flat-rate lambda captures these totals by reference, so the loop must update them before
  // calling it.
  long double W = 0, S = 0;
  const bool multi = CheckMultiRisorsa(kMov);
  if (multi) {
    // The record's own times are dropped because the loop over the steps rebuilds them from the
    // events; leaving them would count the time twice.
    V.TempoLavorazione = 0;
    V.TempoSetup = 0;
    // The query returns setup and work as separate rows, so a resource with 600 of setup and 3600
    // of work becomes two steps, (0, 600) and (3600, 0).
    for (const SqlRow& r : AllRows(db, qLeggiEventi->CommandText(), {{QStringLiteral("KMovBM"), kMov}})) {
      const long double t = r.Amount(QStringLiteral("TempoRisorsa"));
      if (r.Int(QStringLiteral("FlSetup")) == 1)
        passi.push_back({r.Text(QStringLiteral("IdRisorsa")), 0, t});
      else
        passi.push_back({r.Text(QStringLiteral("IdRisorsa")), t, 0});
    }
  } else {
    passi.push_back({TestoCampo(dsVersamento, QStringLiteral("IdRisorsa")), V.TempoLavorazione, V.TempoSetup});
  }

  const long double q = QuantitaVersamento(dsVersamento);
  const int opzioneForfait = ConfigStore().GetSPRB03()->FlGesCostoForf();
  // The flat-rate value of a run, on the running totals of the times.
  auto valoreForfait = [&](long double C) -> long double {
    long double v = 0;
    // With C = 80, option 0 takes the share of the ordered quantity (50 of 200 gives 20), option 1
    // the share of the planned time (1800 of 7200 gives 20), option 2 the whole 80, and option 3
    // multiplies by the quantity (50 gives 4000). A zero divisor or an unknown option gives 0.
    switch (opzioneForfait) {
      case 0: v = qtaOdl != 0 ? ArrotondaValore(decPrezzo, q / qtaOdl * C) : 0; break;
      case 1: v = tempoPrev != 0 ? ArrotondaValore(decPrezzo, (W + S) * C / tempoPrev) : 0; break;
      case 2: v = C; break;
      case 3: v = ArrotondaValore(decPrezzo, C * q); break;
      default: v = 0; break;
    }
    // A share may not exceed the full flat rate: 250 pieces deposited on an order of 200 would
    // give 100 and is cut back to 80. Option 3 is a price per piece, so it has no such limit.
    if (opzioneForfait != 3 && ConfrontaValori(decPrezzo, v, C) > 0) v = C;
    return v;
  };

  for (const Passo& p : passi) {
    if (multi) {
      W += p.w;
      S += p.s;
      V.TempoLavorazione += p.w;
      V.TempoSetup += p.s;
    } else {
      W = p.w;
      S = p.s;
    }
    // The rates depend on the resource, so each step needs a calculator of its own, dated at the
    // movement and released when the step ends.
    std::unique_ptr<TXCostiProduzione> calc = TXCostiProduzione::CreateInstance(p.risorsa, ciclo, fase, data, q);
    calc->SetDatabase(&db);
    calc->CalcolaDaVersamento();
    if (calc->IsForfait()) {
      const long double v = valoreForfait(calc->CostoForfait());
      // CostoForfait keeps the value of the last flat-rate step, while ValoreRisorsa adds up all
      // steps. The test before the hourly calculation relies on CostoForfait being non-zero here.
      V.CostoForfait = v;
      V.ValoreRisorsa += v;
    } else {
      // The unit costs are overwritten by each step and only the values accumulate. The rates
      // refer to 3600 units of time: a rate of 36 with a working time of 1800 gives 18. A setup
      // step has w = 0 and adds nothing here.
      V.CostoRisorsa = calc->CostoRisorsa();
      V.CostoOperatori = calc->CostoOperatori();
      V.ValoreRisorsa += ArrotondaValore(decValore, V.CostoRisorsa / 3600 * p.w);
      V.ValoreOperatori += ArrotondaValore(decValore, V.CostoOperatori / 3600 * p.w);
    }
    // Setup is priced outside the branch above, so it is charged on flat-rate steps as well. The
    // stock module is required only at this point; deposits without a setup cost are valued even
    // when it is absent.
    if (p.s != 0 && ConfrontaValori(6, calc->CostoSetup(), 0) != 0) {
      if (!DMIBMag) throw XException(QStringLiteral("Modulo di gestione magazzino non disponibile"));
      V.CostoAggiuntivo += DMIBMag->CalcolaCostoSetup(2, *calc, lotto, q, p.s, decPrezzo);
    }
  }

  // The hourly cost replaces the operators' value instead of adding to it, and only where no flat
  // rate applied. This test has to run before the block below, which resets CostoForfait.
  if (ConfigStore().GetSPRB01()->FlCostoOpOrario() && ConfrontaValori(6, V.CostoForfait, 0) == 0 && kMov > 0) {
    const long double h = CalcolaValoreOperatoriOrario(operatoreVersamento, kMov);
    if (ConfrontaValori(6, h, 0) != 0) {
      V.ValoreOperatori = h;
      V.CostoOperatori = 0;
      // The unit cost is worked back from the value so that the two agree: 30 over a working time
      // of 5400 gives 30 * 3600 / 5400 = 20. Without working time it stays 0, which also avoids
      // dividing by zero.
      if (V.TempoLavorazione != 0) V.CostoOperatori = ArrotondaValore(decPrezzo, h * 3600 / V.TempoLavorazione);
    }
  }
  // With several resources the unit costs would be those of the last step only, so they are
  // cleared; the summed values and times remain.
  if (multi) {
    V.CostoOperatori = 0;
    V.CostoRisorsa = 0;
    V.CostoForfait = 0;
  }
  return true;
}

// Refills the dataset with one posted record for each row of the union, valued much like a real
// deposit but without a quantity. The previous content and any unapplied edits are discarded, so
// the caller must save what it needs first. A null dataset raises an exception.
void TDMISPrb::SimulaVersamentoNoQta(const QDateTime& DataElab, TXCustomClientDataSet* ds, const QString& aWHERE) {
  if (!ds) throw XException(QStringLiteral("Dataset dei versamenti simulati non assegnato"));
  TXDatabase& db = Database();
  const int decPrezzo = Decimali(fnPrezzoIT);
  const int decValore = Decimali(fnValoreIT);
  if (ds->Active()) {
    ds->CancelUpdates();
    ds->EmptyDataSet();
    ds->Close();
  }
  // A dataset over SQL reopens on its provider, an in-memory one from its
  // field definitions.
  if (dynamic_cast<TXClientDataSet*>(ds))
    ds->Open();
  else
    ds->CreateDataSet();

  // The warehouse customer: the configured one, "INTERNO" when unknown.
  QString idCliente = QStringLiteral("INTERNO"), dsCliente = QStringLiteral("INTERNO");
  // Both defaults stay in place when no customer is configured, the base module is absent or the
  // key is not found. The lookup is DMIBase's own dataset: it is left open and its current record
  // moves.
  const QString configurato = ConfigStore().GetSPRB01()->IdClienteMagazzino();
  TDataSet* clienti = DMIBase ? DMIBase->lkClienti : nullptr;
  if (!configurato.isEmpty() && clienti) {
    if (!clienti->Active()) clienti->Open();
    if (clienti->Locate(QStringLiteral("IdConto"), configurato)) {
      idCliente = TestoCampo(clienti, QStringLiteral("IdConto"));
      dsCliente = TestoCampo(clienti, QStringLiteral("RagioneSociale"));
    }
  }

  QStringList righe;
  // The text is built for the dialect of the connection in use; the component's text is the SQL
  // Server form and would not suit the others.
  ApplicaWhereOrderBy(LineeEventiNoQta(db.Dialect()), righe, aWHERE, QString());
  const QString testo = righe.join(QStringLiteral("\r\n"));
  const QDateTime dataElab = DataElab;
  const QList<SqlRow> eventi = AllRows(db, testo,
                                       {{QStringLiteral("IdClienteMagazzino"), TextParam(idCliente)},
                                        {QStringLiteral("DsClienteMagazzino"), TextParam(dsCliente)},
                                        {QStringLiteral("DataElab"), dataElab}});
  const int opzioneForfait = ConfigStore().GetSPRB03()->FlGesCostoForf();
  for (const SqlRow& r : eventi) {
    ds->Append();
    // A dataset may define only some of the columns; those it lacks are skipped without an error.
    for (const QString& c : ColonneEventiNoQta())
      if (TXField* f = ds->FindField(c)) Copia(f, r, c);
    const int kodl = r.Int(QStringLiteral("KODL"));
    const int kodlsk = r.Int(QStringLiteral("KODLSK"));
    // Each row already belongs to one operator because of the GROUP BY, so the count goes back to
    // the whole activity, without the caller's condition. If more than one operator worked on it,
    // the record names none. A KODLSK of 0 extends the count to all activities of that KODL.
    if (AllRows(db, qContaOperatoriNoQta->CommandText(),
                {{QStringLiteral("KODL"), kodl},
                 {QStringLiteral("KODLSK"), kodlsk},
                 {QStringLiteral("DataElab"), dataElab}})
            .size() > 1) {
      if (TXField* f = ds->FindField(QStringLiteral("IdOperatore"))) f->Clear();
    }
    const long double tempo = r.Amount(QStringLiteral("TempoRisorsa"));
    const bool setup = r.Int(QStringLiteral("FlSetup")) == 1;
    const long double s = setup ? tempo : 0;
    const long double w = setup ? 0 : tempo;
    // The copy above filled these two fields with the planned times of the phase. They are
    // overwritten with the time actually recorded, so this must follow the copy; the planned total
    // remains in TempoPrev.
    ImpostaValore(ds, "TempoSetup", s);
    ImpostaValore(ds, "TempoLavorazione", w);

    // The costs are taken at the processing date, not at the date of the events, and for a
    // quantity of 1 because these events have none.
    std::unique_ptr<TXCostiProduzione> calc =
        TXCostiProduzione::CreateInstance(r.Text(QStringLiteral("IdRisorsa")), r.Text(QStringLiteral("IdCiclo")),
                                          r.Text(QStringLiteral("IdFase")), dayNumberFromDateTime(DataElab), 1);
    calc->SetDatabase(&db);
    calc->Calcola();
    if (calc->IsForfait()) {
      const long double C = calc->CostoForfait();
      const long double tempoPrev = r.Amount(QStringLiteral("TempoPrev"));
      long double v = 0;
      // Without a quantity only options 1 and 2 produce a value. With C = 80 and a planned time of
      // 7200, option 1 gives 20 for a time of 1800; a time of 9000 would give 100 and is limited
      // to 80.
      if (opzioneForfait == 1 && tempoPrev != 0) v = ArrotondaValore(decPrezzo, (w + s) / tempoPrev * C);
      if (opzioneForfait == 2) v = C;
      if (opzioneForfait != 3 && ConfrontaValori(decPrezzo, v, C) > 0) v = C;
      ImpostaValore(ds, "ValoreRisorsa", v);
    } else {
      // On a setup row w is 0, so both values come out as 0 and its cost goes to CostoAggiuntivo
      // below. Flat-rate rows do not set ValoreOperatori at all.
      ImpostaValore(ds, "ValoreRisorsa", ArrotondaValore(decValore, w * (calc->CostoRisorsa() / 3600)));
      ImpostaValore(ds, "ValoreOperatori", ArrotondaValore(decValore, w * (calc->CostoOperatori() / 3600)));
    }
    if (s != 0 && ConfrontaValori(6, calc->CostoSetup(), 0) != 0) {
      if (!DMIBMag) throw XException(QStringLiteral("Modulo di gestione magazzino non disponibile"));
      // The quantity passed is 0, unlike in CalcolaValoriVersamento, which passes the deposited
      // one.
      ImpostaValore(ds, "CostoAggiuntivo",
                    DMIBMag->CalcolaCostoSetup(2, *calc, r.Amount(QStringLiteral("LottoProduzione")), 0, s, decPrezzo));
    }
    ds->Post();
  }
}
