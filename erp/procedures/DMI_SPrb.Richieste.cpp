// TDMISPrb: production requests from customer orders and planning. The
// requests of an order's rows are created and follow the order's changes;
// the production orders a change touches are invalidated; the planning sets
// the states of production orders in bulk; delivery lead times and the
// bill-of-materials alternatives of products.
//
// The statements are stored as the SQL Server batches the module always
// sent (DECLARE/SET of the parameters); the other servers run the one
// SELECT with the same bound parameters. Key lists go through the key-list
// reader, every other value is bound.
#include "erp/procedures/DMI_SPrb.h"

#include <QSqlQuery>
#include <chrono>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Products.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/base/XPRDCalendari.h"
#include "erp/procedures/DMI_SPrb.Statements.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/procedures/ProcedureSql.h"
#include "erp/stock/DMI_BClv.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Avvisa;
using procedurehelpers::Ddmmyyyy;
using procedurehelpers::DecimaliQuantita;
using procedurehelpers::ImpostaValore;
using procedurehelpers::Param;
using procedurehelpers::Scrivi;
using procedurehelpers::Valore;

namespace {

// The column name is turned into the string type the field lookup takes; the day comes back as a
// whole number, which the callers compare without any time of day.
DayNumber Giorno(TDataSet* ds, const char* nome) { return FieldDay(ds, QLatin1String(nome)); }

// Runs a component statement with its parameters and reads its first row
// with `leggi` (`vuoto` when it answers none); closed again on every path.
template <class T, class Leggi>
T PrimaRiga(TXSQLDataSet* q, TXDatabase& db, const QStringList& linee,
            std::initializer_list<std::pair<const char*, QVariant>> parametri, T vuoto, Leggi leggi) {
  // The text is set at every call, so a component left with other parameters or another connection
  // starts again from the statement given here.
  prbsql::Imposta(q, db, linee);
  for (const auto& [nome, valore] : parametri) Param(q, nome, valore);
  q->Open();
  // The statement is closed by the destructor of a local guard, so an exception thrown by the
  // reader still closes it. The guard is built after Open, hence a failing Open leaves it nothing
  // to do.
  struct Chiudi {
    TXSQLDataSet* q;
    ~Chiudi() { q->Close(); }
  } chiudi{q};
  // The value is built before the guard closes the statement, so the reader must return a copy of
  // the data and never a pointer into the row.
  return q->IsEmpty() ? vuoto : leggi(q);
}
// A day of zero or less stands for "no date" and empties the field instead of writing a date near
// the epoch. A dataset without the field is skipped silently.
void ScriviGiorno(TDataSet* ds, const char* nome, DayNumber d) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) {
    if (d <= 0)
      f->Clear();
    else
      f->SetAsDateTime(dateTimeFromDayNumber(d));
  }
}

// Codes that differ only in case count as equal, so "ab01" against "AB01" does not make a request
// look changed.
bool Uguali(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// --- the statements: SQL Server batch and portable text

const QStringList& LineeLeggiOrdini() {
  // Gives one row for each quantity detail of an order row, or a single row with a null KDettQta
  // when it has none. The outer join on PRDRichieste with the IS NULL test drops rows that already
  // have a request, so running it twice on an order does not duplicate them. The technical card is
  // joined strictly: the alternative chosen on the order, or the preferred one (FlAltPref = 1)
  // when there is none, valid on the document date. A product without such a card gets no request.
  static const QStringList l = {
      "DECLARE @KTestaOrd integer",
      "",
      "SET @KTestaOrd = :KTestaOrd",
      "",
      "SELECT O.KOrdiniCliR, D.KDettQta,",
      "O.IdProdotto, ISNULL( D.IdVariante, '' ) AS IdVariante, ISNULL( AL.IdAlternativa, -1 ) AS IdAlternativa, "
      "ISNULL( D.IdLotto, '' ) AS IdLottoRientro, O.IdUM, O.FattConvProd, O.DataRichiesta, O.DataConsegna, "
      "O.DataProduzione,",
      "O.IdMagazzino, O.IdProgetto, T.IdZonaConsegna, O.IdCliente, O.IdDestinazione, O.FlContoLavoro, T.Anno, "
      "T.Serie, T.Numero, T.IdCausale, T.DataDocumento, A.LeadTimeProd, T.LivPriorita, O.IdUnitaProd, C.FlAperto AS "
      "FlOrdineAperto,",
      "SUM( ( O.QuantitaOrd - O.QuantitaSpe - O.QuantitaAnn - O.QuantitaSal - O.QuantitaPre ) ) AS QtaRigo, ISNULL( "
      "SUM( ( D.Quantita - D.QuantitaSpe - D.QuantitaAnn - D.QuantitaSal - D.QuantitaPre ) ), 0 ) AS QtaDet, SUM( "
      "CAST( CASE WHEN O.Note01 IS NULL THEN 0 ELSE 1 END AS INTEGER ) ) AS FlNote",
      "FROM OrdiniCliRighe O",
      "INNER JOIN OrdiniCliTeste T ON ( T.KOrdiniCliT = O.KOrdiniCliT )",
      "INNER JOIN CausaliOrdCli C ON ( C.IdCausale = T.IdCausale )",
      "LEFT JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 2 AND D.KTestaDoc = O.KOrdiniCliT AND D.KRigoDoc = "
      "O.KOrdiniCliR )",
      "LEFT JOIN PRDOrdiniAlt AL ON ( AL.KOrdineT = O.KOrdiniCliT AND AL.KOrdineR = O.KOrdiniCliR AND AL.IdProdotto "
      "= O.IdProdotto AND AL.IdVariante = ISNULL( D.IdVariante, '' ) )",
      "INNER JOIN Articoli A ON ( A.IdProdotto = O.IdProdotto )",
      "INNER JOIN Magazzini M ON ( M.IdMagazzino = O.IdMagazzino )",
      "INNER JOIN PRDArticoliSchedeT ST ON ( ST.IdProdotto = O.IdProdotto AND ST.IdVariante = ISNULL( D.IdVariante, "
      "'' )  AND ( ( ISNULL( AL.IdAlternativa, -1 ) <> -1 AND ST.IdAlternativa = ISNULL( AL.IdAlternativa, -1 ) ) OR "
      "( ISNULL( AL.IdAlternativa, -1 ) = -1 AND  ST.FlAltPref = 1 ) ) AND T.DataDocumento BETWEEN ST.DataInizio AND "
      "ST.DataFine )",
      "LEFT JOIN PRDRichieste PR ON ( PR.KOrdiniCliR = O.KOrdiniCliR )",
      "WHERE C.FlEscludiProd = 0 AND T.FlSospeso = 0 AND T.FlStato < 2",
      "  AND PR.KPRDRichiesta IS NULL",
      "  AND T.KOrdiniCliT = @KTestaOrd",
      "  AND O.FlStato < 2 AND ( O.QuantitaOrd - O.QuantitaSpe - O.QuantitaAnn - O.QuantitaSal ) > 0",
      "GROUP BY O.KOrdiniCliR, D.KDettQta, O.IdProdotto, ISNULL( D.IdVariante, '' ), ISNULL( AL.IdAlternativa, -1 ), "
      "ISNULL( D.IdLotto, '' ), O.IdUM, O.FattConvProd, O.DataRichiesta, O.DataConsegna, O.DataProduzione,",
      "O.IdMagazzino, O.IdProgetto, T.IdZonaConsegna, O.IdCliente, O.IdDestinazione, O.FlContoLavoro, T.Anno, "
      "T.Serie, T.Numero, T.IdCausale, T.DataDocumento, A.LeadTimeProd, T.LivPriorita, O.IdUnitaProd, C.FlAperto"};
  return l;
}

const QStringList& LineeLeggiNoteRigoOrdine() {
  // The note is read by itself because the main statement groups its rows and only returns FlNote,
  // the count of rows with a note.
  static const QStringList l = {"SELECT Note01", "FROM OrdiniCliRighe", "WHERE KOrdiniCliR = :KOrdineR"};
  return l;
}

const QStringList& LineeAggRDP() {
  // Pairs each request with the current values of its order row and detail; the columns ending in
  // Ord (QtaDetORD included) come from the order, the others from the request, except
  // DataProduzioneOri, which is the request's own date. A key of 0 switches its filter off, so
  // either the order or the single row can be given. Requests whose production order is past state
  // 0 are left out, except that with open orders managed an open-order request is still returned
  // at state 1. State -1 is accepted in both cases.
  static const QStringList l = {
      "DECLARE @KTesta integer",
      "DECLARE @KRigo integer",
      "DECLARE @FlOrdiniAperti integer",
      "",
      "SET @KTesta = :KTesta",
      "SET @KRigo = :KRigo",
      "SET @FlOrdiniAperti = :FlOrdiniAperti",
      "",
      "SELECT ",
      "O.DataDocumento,",
      " R.KPRDRichiesta,",
      " ISNULL( D.KDettQta, 0 ) AS KDettOrd,",
      " O.IdProdotto AS IdProdottoOrd,",
      " ISNULL( D.IdVariante, '' ) AS IdVarianteOrd,",
      " ISNULL( D.IdLotto, '' ) AS IdLottoOrd,",
      " O.IdUM AS IdUMOrd,",
      " O.FattConvProd AS FattConvOrd,",
      " O.DataProduzione AS DataProduzioneOrd,",
      " O.IdMagazzino AS IdMagazzinoOrd,",
      " O.IdProgetto AS IdProgettoOrd,",
      " ( O.QuantitaOrd - O.QuantitaSpe - O.QuantitaAnn - O.QuantitaSal ) AS QtaRigoOrd,",
      " ISNULL( ( D.Quantita - D.QuantitaSpe - D.QuantitaAnn - D.QuantitaSal ), 0 ) AS QtaDetORD,",
      " O.Note01 AS NoteOrd,",
      " O.IdUnitaProd AS IdUnitaProdOrd,",
      "ISNULL( AL.IdAlternativa, -1 ) AS IdAlternativaOrd,",
      " R.IdProdotto,",
      " R.IdVariante,",
      " R.IdLottoRientro,",
      " R.IdUm,",
      " R.FattConvProd,",
      " R.IdMagazzino,",
      " R.IdProgetto,",
      " R.Quantita,",
      " R.Note,",
      " R.DataRichiesta AS DataProduzioneOri,",
      " R.IdUnitaProd,",
      " R.IdAlternativa, R.KODP",
      "FROM OrdiniCliRighe O",
      "LEFT JOIN OrdiniCliTeste T ON ( T.KOrdiniCliT = O.KOrdiniCliT )",
      "LEFT JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 2 AND D.KTestaDoc = O.KOrdiniCliT AND D.KRigoDoc = "
      "O.KOrdiniCliR )",
      "LEFT JOIN PRDOrdiniAlt AL ON ( AL.KOrdineT = O.KOrdiniCliT AND AL.KOrdineR = O.KOrdiniCliR AND AL.IdProdotto "
      "= O.IdProdotto AND AL.IdVariante = ISNULL( D.IdVariante, '' ) )",
      "INNER JOIN Articoli A ON ( A.IdProdotto = O.IdProdotto )",
      "INNER JOIN Magazzini M ON ( M.IdMagazzino = O.IdMagazzino  )",
      "INNER JOIN PRDArticoliSchedeT ST ON ( ST.IdProdotto = O.IdProdotto AND ST.IdVariante = ISNULL( D.IdVariante, "
      "'' ) AND O.DataDocumento BETWEEN ST.DataInizio AND ST.DataFine",
      "                                 AND ( ST.IdAlternativa = ISNULL( AL.IdAlternativa, -1 ) OR (ISNULL( "
      "AL.IdAlternativa, -1 ) < 0 AND ST.FlAltPref = 1 ) ) )",
      "INNER JOIN PRDRichieste R ON ( R.KOrdiniCliR = O.KOrdiniCliR AND R.KDettQta = ISNULL( D.KDettQta, 0 ) )",
      "LEFT JOIN PRDODP OD ON ( OD.KODP = R.KODP )",
      "WHERE ( ( @KTesta <> 0 AND T.KOrdiniCliT = @KTesta ) OR ( @KRigo <> 0 AND O.KOrdiniCliR = @KRigo ) )",
      " AND ( ( ( @FlOrdiniAperti = 0 OR R.FlOrdineAperto = 0 ) AND ISNULL( OD.FlStato, 0 ) IN ( 0, -1 ) ) OR ( "
      "@FlOrdiniAperti = 1 AND R.FlOrdineAperto = 1 AND ISNULL( OD.FlStato, 0 ) IN ( 0, 1, -1 ) ) )",
      " AND O.FlStato < 2 AND ( O.QuantitaOrd - O.QuantitaSpe - O.QuantitaAnn - O.QuantitaSal ) > 0"};
  return l;
}

const QStringList& LineeEliminaRDPNoOrd() {
  // Removes requests born from an order (FlOrigine = 1) whose order row no longer exists. A
  // request without a production order counts as state 0 and goes; one whose production order has
  // any other state, -1 included, stays. The filter names no order, so it works on the whole
  // table.
  static const QStringList l = {"DELETE R", "FROM PRDRichieste R",
                                "LEFT JOIN OrdiniCliRighe O ON ( O.KOrdiniCliR = R.KOrdiniCliR )",
                                "LEFT JOIN PRDODP OD ON ( OD.KODP = R.KODP )",
                                "WHERE R.FlOrigine = 1 AND O.KOrdiniCliR IS NULL AND ISNULL( OD.FlStato, 0 ) = 0"};
  return l;
}
// The same deletion without a join on the target, for the other servers.
const QString kEliminaRDPNoOrdPortabile = QStringLiteral(
    "DELETE FROM PRDRichieste\r\n"
    "WHERE FlOrigine = 1\r\n"
    " AND NOT EXISTS ( SELECT 1 FROM OrdiniCliRighe O WHERE O.KOrdiniCliR = PRDRichieste.KOrdiniCliR )\r\n"
    " AND COALESCE( ( SELECT OD.FlStato FROM PRDODP OD WHERE OD.KODP = PRDRichieste.KODP ), 0 ) = 0");

const QStringList& LineeLeggiODPDaOrd() {
  // DISTINCT is needed because several requests of the row, one per detail, can point to the same
  // production order. The inner join leaves out requests that have none.
  static const QStringList l = {"SELECT DISTINCT O.KODP", "FROM PRDODP O",
                                "INNER JOIN PRDRichieste P ON ( P.KODP = O.KODP )", "WHERE P.KOrdiniCliR = :KOrdineR"};
  return l;
}
const QStringList& LineeEliminaRDP() {
  // Takes away all the requests of the order row without looking at the state of their production
  // orders, which is why the caller deals with those first.
  static const QStringList l = {"DELETE", "FROM PRDRichieste", "WHERE KOrdiniCliR = :KOrdineR"};
  return l;
}
const QStringList& LineeTestPRDRDP() {
  // With aggregates and no GROUP BY one row always comes back: a row without requests answers 0,
  // 0, 0. With several requests each maximum is taken by itself, so the three values need not
  // belong to the same request.
  static const QStringList l = {
      "SELECT ISNULL( MAX( R.KPRDRichiesta ), 0 ) AS KPRDRichiesta, ISNULL( MAX( R.KODP ), 0 ) AS KODP, ISNULL( MAX( "
      "O.FlStato ), 0 ) AS FlStato",
      "FROM PRDRichieste R", "LEFT JOIN PRDODP O ON ( O.KODP = R.KODP )", "WHERE R.KOrdiniCliR = :KOrdineR"};
  return l;
}
const QStringList& LineeEliminaRDPAltraUP() {
  // Only requests that did not come from an order (FlOrigine = 0) and have no production order yet
  // (KODP = 0) are removed.
  static const QStringList l = {"DELETE FROM PRDRichieste",
                                "WHERE IdUnitaProdOri = :IdUnitaProdOri AND FlOrigine = 0 AND KODP = 0"};
  return l;
}
const QStringList& LineeCheckUPM() {
  // Counts the units other than the given one that have FlUtilizzo = 0; the caller only asks
  // whether the count is above zero.
  static const QStringList l = {"SELECT COUNT( * )", "FROM PRDUnitaProd", "WHERE IdUnitaProd <> :IdUnitaProd",
                                " AND FlUtilizzo = 0"};
  return l;
}
const QStringList& LineeAggiornaUP() {
  // Raises the flag that LineeTestPianoValido reads back: 1 means the unit's plan does not hold.
  static const QStringList l = {"UPDATE PRDUnitaProd", " SET FlNonPianificabile = 1",
                                "WHERE IdUnitaProd = :IdUnitaProd"};
  return l;
}
const QStringList& LineeTestPianoValido() {
  static const QStringList l = {"SELECT FlNonPianificabile", "FROM PRDUnitaProd", "WHERE IdUnitaProd = :IdUnitaProd"};
  return l;
}
const QStringList& LineeLeggiCausaleOrdCli() {
  // The outer join keeps the order's row even when its IdCausale is not in the table; FlAperto is
  // then 0 and the order counts as not open.
  static const QStringList l = {"SELECT T.IdCausale, ISNULL(C.FlAperto, 0) AS FlAperto", "FROM OrdiniCliTeste T",
                                "LEFT JOIN CausaliOrdCli C ON (C.IdCausale = T.IdCausale)",
                                "WHERE T.KOrdiniCliT = :KTesta"};
  return l;
}
const QStringList& LineeGetProgettoRigoOrdineCliente() {
  static const QStringList l = {"SELECT IdProgetto", "FROM OrdiniCliRighe", "WHERE KOrdiniCliR = :KOrdineRigo"};
  return l;
}
const QStringList& LineeMaxAlternativa() {
  // HAVING tells two cases apart that MAX alone would merge: no card at all gives no row, while a
  // product whose only card is alternative 0 gives a row holding 0. CalcolaMaxAlternativa relies
  // on this difference.
  static const QStringList l = {"SELECT ",
                                "ISNULL( MAX( IdAlternativa ), 0 ) AS MaxAlternativa",
                                "FROM PRDArticoliSchedeT",
                                "WHERE IdProdotto = :IdProdotto ",
                                " AND IdVariante = :IdVariante ",
                                " AND :DataRicerca BETWEEN DataInizio AND DataFine",
                                "HAVING COUNT(*) > 0"};
  return l;
}
const QStringList& LineeTempiConsegna() {
  // Reads the whole table of usable rows once, without parameters; CalcolaTempiConsegna then
  // searches it in memory by zone or by customer.
  static const QStringList l = {"SELECT IdZonaConsegna, IdContoTp, IdConto, IdDestinazione, NumGiorni",
                                "FROM PRDTempiConsegna", "WHERE FlUtilizzo = 0"};
  return l;
}

// Runs `passo` in a transaction of its own. Inside a transaction of the
// caller it runs under a savepoint instead: a failure undoes this step only,
// never the caller's work.
void TransazionePropria(TXDatabase& db, const std::function<void()>& passo) {
  // Without a transaction open, the step gets a write transaction and is committed here. Commit
  // sits inside the try, so a failing commit is rolled back like a failing step.
  if (!db.InTransaction()) {
    db.StartWriteTransaction();
    try {
      passo();
      db.Commit();
    } catch (...) {
      // The transaction may already be gone by the time the error arrives, hence the test. An
      // error of the rollback itself is swallowed so that the caller sees the first one.
      if (db.InTransaction()) {
        IgnoraErrori([&] { db.Rollback(); });
      }
      throw;
    }
    return;
  }
  QString errore;
  // The failure comes back as text and is thrown again as an XException, so the caller's own
  // handling still runs after the step has been undone.
  if (!db.RunIgnoringErrors(passo, &errore)) throw XException(errore);
}

quint32 TickSteady() {
  using namespace std::chrono;
  // A steady clock is used because the value only serves to measure elapsed time; a change of the
  // system time must not shorten or stretch it.
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Keeping the low 32 bits makes the counter restart after about 49.7 days. Differences taken in
  // the same unsigned type stay right across the restart.
  const quint32 t = quint32(quint64(ms));
  return t == 0 ? 1 : t;  // 0 means "never used"
}

}  // namespace

TXSQLDataSet* TDMISPrb::ComponenteRichieste(const char* name) {
  // Maps each component name to the function that builds its text. A new statement of this part
  // needs its entry here to be created with its SQL already set.
  static const QList<std::pair<const char*, const QStringList& (*)()>> righe = {
      {"XSQLLeggiOrdini", LineeLeggiOrdini},
      {"XSQLLeggiNoteRigoOrdine", LineeLeggiNoteRigoOrdine},
      {"XSQLAggRDP", LineeAggRDP},
      {"XSQLEliminaRDPNoOrd", LineeEliminaRDPNoOrd},
      {"XSQLLeggiODPDaOrd", LineeLeggiODPDaOrd},
      {"XSQLEliminaRDP", LineeEliminaRDP},
      {"XSQLTestPRDRDP", LineeTestPRDRDP},
      {"XSQLEliminaRDPAltraUP", LineeEliminaRDPAltraUP},
      {"XSQLCheckUPM", LineeCheckUPM},
      {"XSQLAggiornaUP", LineeAggiornaUP},
      {"XSQLTestPianoValido", LineeTestPianoValido},
      {"XSQLLeggiCausaleOrdCli", LineeLeggiCausaleOrdCli},
      {"XSQLGetProgettoRigoOrdineCliente", LineeGetProgettoRigoOrdineCliente},
      {"qMaxAlternativa", LineeMaxAlternativa}};
  // The comparison is case sensitive. A name that is not in the table still gets a component,
  // created without a text from here.
  for (const auto& [nome, linee] : righe)
    if (qstrcmp(nome, name) == 0) return Statement(name, linee());
  return Statement(name);
}

TXQuery* TDMISPrb::CreaTempiConsegna() {
  // The query is a child of the module, which therefore owns and frees it. No connection is set
  // here: CalcolaTempiConsegna assigns it before the first Open.
  auto* q = new TXQuery(this);
  q->setObjectName(QStringLiteral("cdsPRDTempiConsegna"));
  q->SetSQL(LineeTempiConsegna());
  return q;
}

// ---------------------------------------------------------------------------
// Helpers

bool TDMISPrb::IsOrdineAperto(int KTesta) {
  // An order that is not found counts as not open, as does one whose FlAperto is anything but 1.
  return PrimaRiga(XSQLLeggiCausaleOrdCli, Database(), LineeLeggiCausaleOrdCli(), {{"KTesta", KTesta}}, false,
                   [](TXSQLDataSet* q) { return InteroCampo(q, "FlAperto") == 1; });
}

QString TDMISPrb::GetProgettoRigoOrdine(int KOrdineRigo) {
  // A row that is not found gives an empty string, which AggiornaDatiODP treats like a row without
  // a project.
  return PrimaRiga(XSQLGetProgettoRigoOrdineCliente, Database(), LineeGetProgettoRigoOrdineCliente(),
                   {{"KOrdineRigo", KOrdineRigo}}, QString(),
                   [](TXSQLDataSet* q) { return q->Fields()[0]->AsString(); });
}

// ---------------------------------------------------------------------------
// Requests from a customer order

bool TDMISPrb::GeneraRDPDaOrdineCliente(int KTestaOrdine) {
  // A key of 0 means there is no order to work on, which is reported as success and not as an
  // error.
  if (KTestaOrdine == 0) return true;
  TXDatabase& db = Database();
  try {
    TXZT4Config& cfg = ConfigStore();
    const bool ordiniAperti = cfg.GetSPRB03()->FlOrdiniAperti();
    const bool gesAlternative = cfg.GetSPRB02()->FlGesAlternative();
    const bool altDaOrdine = cfg.GetSPRB02()->FlAltDaOrdine();
    const QString lottoBase = cfg.GetSLOT01()->IdLottoBase();
    const int decQ = DecimaliQuantita();
    // The working date of the user's session comes first; the system date is used only when the
    // session has no valid one. This day becomes the document date of the requests and the limit
    // for the late-date message.
    const QDate oggi = DatiUtenteCorrente().Data.isValid() ? DatiUtenteCorrente().Data : QDate::currentDate();
    const DayNumber dataLavoro = dayNumberFromDate(oggi);

    // The pair ties the variable of the batch to the bound parameter that feeds it, so the same
    // list of lines can serve the servers that do not take the DECLARE/SET part.
    prbsql::Imposta(XSQLLeggiOrdini, db, LineeLeggiOrdini(),
                    {{QStringLiteral("@KTestaOrd"), QStringLiteral(":KTestaOrd")}});
    Param(XSQLLeggiOrdini, "KTestaOrd", KTestaOrdine);
    XSQLLeggiOrdini->Open();
    // The rows are read before the transaction: a read left open keeps its
    // shared lock on SQLite.
    QList<QVariantMap> righe;
    for (XSQLLeggiOrdini->First(); !XSQLLeggiOrdini->Eof(); XSQLLeggiOrdini->Next()) {
      QVariantMap r;
      // Names are stored in upper case because servers differ in the case they return; the lookup
      // below raises its name in the same way.
      for (TXField* f : XSQLLeggiOrdini->Fields()) r.insert(f->FieldName().toUpper(), f->Value());
      righe << r;
    }
    XSQLLeggiOrdini->Close();

    std::unique_ptr<TXArticoloDettagli> dettagli = CreaArticoloDettagli();
    dettagli->Initialize(&db);
    // All the requests of the order are written as one step. If one row fails, none of them
    // remains, and work the caller already did in its own transaction is kept.
    TransazionePropria(db, [&] {
      RiapriDataSet(TRSPRDRichieste);
      for (const QVariantMap& r : righe) {
        auto v = [&](const char* nome) { return r.value(QString::fromLatin1(nome).toUpper()); };
        const DayNumber produzione = DayOf(v("DataProduzione"));
        // A row without a production date cannot be planned, so it is passed over without a
        // message; it stays eligible and gets its request at a later run, once the date is set.
        if (produzione <= 0) continue;
        const int kDett = IntOf(v("KDettQta"));
        const long double qtaDet = AmountOf(v("QtaDet"));
        // Applies only to rows split into details. A detail of 10 with 10 already shipped has
        // nothing left and is skipped, while the other details of the same row still get their
        // request.
        if (kDett > 0 && ConfrontaValori(decQ, qtaDet, 0) <= 0) continue;

        TRSPRDRichieste->Append();
        // Columns are copied by name wherever the request has a field with the same one; the rest
        // are ignored. A column added to the statement is therefore copied with no change here.
        // The lines after this loop overwrite some of the copied values, so they have to stay
        // below it.
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
          TXField* f = TRSPRDRichieste->FindField(it.key());
          // The key of the request is never taken from the source row: it belongs to the new
          // record.
          if (!f || f->FieldName().compare(QLatin1String("KPRDRichiesta"), Qt::CaseInsensitive) == 0) continue;
          if (it.value().isNull())
            f->Clear();
          else if (XIsDateTimeType(f->DataType()))
            f->SetAsDateTime(dateTimeFromDayNumber(DayOf(it.value())));
          else if (XIsFloatType(f->DataType()))
            f->SetAsFloat(AmountOf(it.value()));
          else
            f->SetValue(it.value());
        }
        // The statement filters on the order's key but does not return it, so the loop above
        // cannot have filled this field.
        Scrivi(TRSPRDRichieste, "KOrdiniCliT", KTestaOrdine);
        // Written explicitly so that a row without details holds 0 and not null: LineeAggRDP
        // matches on KDettQta = 0 for such rows, and a null would never be found again.
        Scrivi(TRSPRDRichieste, "KDettQta", kDett);
        // The flag copied from the order is reset when open orders are not managed, so later
        // statements treat the request like an ordinary one.
        if (!ordiniAperti) Scrivi(TRSPRDRichieste, "FlOrdineAperto", 0);
        if (IntOf(v("FlNote")) > 0) {
          prbsql::Imposta(XSQLLeggiNoteRigoOrdine, db, LineeLeggiNoteRigoOrdine());
          Param(XSQLLeggiNoteRigoOrdine, "KOrdineR", IntOf(v("KOrdiniCliR")));
          XSQLLeggiNoteRigoOrdine->Open();
          if (!XSQLLeggiNoteRigoOrdine->IsEmpty())
            Scrivi(TRSPRDRichieste, "Note", Valore(XSQLLeggiNoteRigoOrdine, "Note01"));
          XSQLLeggiNoteRigoOrdine->Close();
        }
        // The delivery date has a different name on the request, so the copy by name does not
        // reach this field.
        ScriviGiorno(TRSPRDRichieste, "DataConsegnaOrd", DayOf(v("DataConsegna")));
        // With a detail the request takes that detail's remaining quantity, otherwise the
        // remaining quantity of the whole row. A row of 100 split into 60 and 40 gives two
        // requests of 60 and 40, not two of 100.
        ImpostaValore(TRSPRDRichieste, "Quantita", kDett > 0 ? qtaDet : AmountOf(v("QtaRigo")));
        // Replaces the order's own DataRichiesta, copied above: on a request this field holds the
        // production date, and AggiornaPRDRichieste compares it as such.
        ScriviGiorno(TRSPRDRichieste, "DataRichiesta", produzione);
        // The document date copied from the order is replaced by the working date, since the
        // request is a document of its own.
        ScriviGiorno(TRSPRDRichieste, "DataDocumento", dataLavoro);
        // Marks the request as born from an order. The removal of requests without an order looks
        // for this value, and the one by production unit leaves it alone.
        Scrivi(TRSPRDRichieste, "FlOrigine", 1);

        const QString prodotto = TextOf(v("IdProdotto"));
        const QString variante = TextOf(v("IdVariante"));
        // A production date already past is only reported; the request is still created with that
        // date.
        if (produzione < dataLavoro) {
          QString chi = QStringLiteral("Prodotto: ") + prodotto;
          if (!variante.isEmpty()) chi += QStringLiteral(" variante: ") + variante;
          chi += QStringLiteral(" ordine: ") + FormatFloat(QStringLiteral("0000"), IntOf(v("Anno"))) +
                 QLatin1Char('/') + TextOf(v("IdCausale")) + QLatin1Char('/') +
                 FormatFloat(QStringLiteral("#,##0"), IntOf(v("Numero")));
          MostraMessaggio(proceduremsg::DataProduzioneAntecedente(chi, Ddmmyyyy(produzione), Ddmmyyyy(dataLavoro)),
                          mtInformation, {mbOK});
        }
        if (gesAlternative) {
          // The alternative copied from the order is kept only when the settings allow it and the
          // order names one (-1 means none). In the other cases it is searched for by product,
          // variant, production date and customer.
          if (IntOf(v("IdAlternativa")) == -1 || !altDaOrdine) {
            // The shared module is preferred when it exists, and this instance answers otherwise,
            // so the search also works when the shared one has not been created.
            TDMISPrb* modulo = DMISPrb ? DMISPrb : this;
            Scrivi(TRSPRDRichieste, "IdAlternativa",
                   modulo->TrovaAlternativa(prodotto, variante, dateTimeFromDayNumber(produzione),
                                            TextOf(v("IdCliente"))));
          }
        } else {
          Scrivi(TRSPRDRichieste, "IdAlternativa", 0);
        }
        // The default lot fills the gap only for products managed in lots. The article is read
        // only when the lot is empty and a default is configured, which spares a read for the
        // other rows.
        if (TestoCampo(TRSPRDRichieste, "IdLottoRientro").isEmpty() && !lottoBase.isEmpty()) {
          dettagli->LeggiParametri(prodotto, 0, 3);
          if (dettagli->FlLotti()) Scrivi(TRSPRDRichieste, "IdLottoRientro", lottoBase);
        }
        TRSPRDRichieste->Post();
      }
    });
    return true;
  } catch (const EAbort&) {
    // A silent abort is not reported here: the table is closed and the exception goes on to the
    // caller, unlike the errors below, which become a message and a false result.
    ChiudiClientTable(TRSPRDRichieste);
    throw;
  } catch (const std::exception& e) {
    // The error may have come while the rows were still being read, so the statement can be open
    // at this point.
    if (XSQLLeggiOrdini->Active()) XSQLLeggiOrdini->Close();
    ChiudiClientTable(TRSPRDRichieste);
    Avvisa(proceduremsg::ErroreSalvataggioRichieste(MessaggioDi(e)));
  }
  return false;
}

// ---------------------------------------------------------------------------
// Requests following their order

bool TDMISPrb::AggiornaPRDRichieste(TDataSet* Richieste, TDataSet* dsDatiTesta, int KRigoOrd) {
  TXDatabase& db = Database();
  // The dataset in use must be able to find requests by KPRDRichiesta and KDettQta; requests it
  // does not hold are passed over further down.
  if (!Richieste) Richieste = TRSPRDRichieste;  // no dataset of the caller: the module's own
  return EsitoRegola(
      [&](const QString& testo) {
        // On failure the statement is closed and the pending edit is dropped before the message
        // appears, so the dataset is not left in the middle of a change.
        if (XSQLAggRDP->Active()) XSQLAggRDP->Close();
        AnnullaModifica(Richieste);
        Avvisa(proceduremsg::ErroreAggiornamentoRDP(testo));
      },
      [&] {
        TXZT4Config& cfg = ConfigStore();
        const bool ordiniAperti = cfg.GetSPRB03()->FlOrdiniAperti();
        const bool altDaOrdine = cfg.GetSPRB02()->FlAltDaOrdine();
        const QString lottoBase = cfg.GetSLOT01()->IdLottoBase();
        const int decQ = DecimaliQuantita();
        // Without a header dataset the key is 0, which turns the order filter off and leaves
        // KRigoOrd to select the row.
        const int kTesta = dsDatiTesta ? InteroCampo(dsDatiTesta, "KOrdiniCliT") : 0;

        std::unique_ptr<TXArticoloDettagli> dettagli = CreaArticoloDettagli();
        dettagli->Initialize(&db);
        prbsql::Imposta(XSQLAggRDP, db, LineeAggRDP(),
                        {{QStringLiteral("@KTesta"), QStringLiteral(":KTesta")},
                         {QStringLiteral("@KRigo"), QStringLiteral(":KRigo")},
                         {QStringLiteral("@FlOrdiniAperti"), QStringLiteral(":FlOrdiniAperti")}});
        Param(XSQLAggRDP, "KTesta", kTesta);
        Param(XSQLAggRDP, "KRigo", KRigoOrd);
        Param(XSQLAggRDP, "FlOrdiniAperti", ordiniAperti ? 1 : 0);
        XSQLAggRDP->Open();
        // The rows are copied and the statement closed before anything is changed, so no read is
        // open while the requests are posted.
        QList<QVariantMap> righe;
        for (XSQLAggRDP->First(); !XSQLAggRDP->Eof(); XSQLAggRDP->Next()) {
          QVariantMap r;
          for (TXField* f : XSQLAggRDP->Fields()) r.insert(f->FieldName().toUpper(), f->Value());
          righe << r;
        }
        XSQLAggRDP->Close();

        QString elenco;
        for (const QVariantMap& r : righe) {
          auto v = [&](const char* nome) { return r.value(QString::fromLatin1(nome).toUpper()); };
          const DayNumber dataOrd = DayOf(v("DataProduzioneOrd"));
          const DayNumber dataOri = DayOf(v("DataProduzioneOri"));
          // A request that had a production date cannot follow an order row that has lost it. The
          // whole update stops with a message, since an empty date would leave the request out of
          // planning. When neither side has a date the two are equal and the row goes on.
          if (dataOrd != dataOri && dataOrd <= 0) throw XException(proceduremsg::kIncoerenzaDataProduzione);
          const int kDett = IntOf(v("KDettOrd"));
          // Same choice as when the request was created: the row's quantity without details, the
          // detail's quantity otherwise.
          const long double qtaOrd = kDett == 0 ? AmountOf(v("QtaRigoOrd")) : AmountOf(v("QtaDetORD"));
          const int altOrd = IntOf(v("IdAlternativaOrd"));
          // An alternative on the order replaces the request's own only if the settings say so and
          // the order names one. Order 2 against request 0 is a change; order -1 against request 0
          // is not, since the request's alternative was found by search.
          const bool prendiAlternativa = altDaOrdine && altOrd != -1 && altOrd != IntOf(v("IdAlternativa"));
          // The lot the request would take from the order: the default lot for a
          // product managed in lots when the order names none. Compared as such,
          // a request that got the default lot is not changed (and its production
          // order not invalidated) at every update of an unchanged order.
          QString lotto = TextOf(v("IdLottoOrd"));
          if (lotto.isEmpty() && !lottoBase.isEmpty()) {
            dettagli->LeggiParametri(TextOf(v("IdProdottoOrd")), 0, 3);
            if (dettagli->FlLotti()) lotto = lottoBase;
          }
          // The comparison decides more than a write: any difference also puts the production
          // order on the list to be invalidated. Quantities are compared with the configured
          // decimals and the conversion factor with 6, so rounding noise is not taken for a
          // change. A field copied further down must also be compared here, otherwise a change to
          // that field alone goes unnoticed.
          const bool uguale = Uguali(TextOf(v("IdUnitaProdOrd")), TextOf(v("IdUnitaProd"))) &&
                              Uguali(TextOf(v("IdProdottoOrd")), TextOf(v("IdProdotto"))) &&
                              Uguali(TextOf(v("IdVarianteOrd")), TextOf(v("IdVariante"))) &&
                              Uguali(lotto, TextOf(v("IdLottoRientro"))) &&
                              Uguali(TextOf(v("IdUMOrd")), TextOf(v("IdUm"))) &&
                              ConfrontaValori(6, AmountOf(v("FattConvOrd")), AmountOf(v("FattConvProd"))) == 0 &&
                              dataOrd == dataOri && IntOf(v("IdMagazzinoOrd")) == IntOf(v("IdMagazzino")) &&
                              Uguali(TextOf(v("IdProgettoOrd")), TextOf(v("IdProgetto"))) &&
                              ConfrontaValori(decQ, qtaOrd, AmountOf(v("Quantita"))) == 0 &&
                              Uguali(TextOf(v("NoteOrd")), TextOf(v("Note"))) && !prendiAlternativa;
          if (uguale) continue;
          const int kRichiesta = IntOf(v("KPRDRichiesta"));
          // Moves to the request's own record and skips it when the dataset does not contain it;
          // its production order is then not listed either.
          if (!Richieste->Locate(QStringLiteral("KPRDRichiesta;KDettQta"), QVariantList{kRichiesta, kDett})) continue;
          Richieste->Edit();
          // Writes a field only when the value differs, and leaves out fields the dataset does not
          // have. Text is compared with its case here, so a code that differs only in case is
          // brought into line once some other difference has led to this point.
          auto copia = [&](const char* campo, const QVariant& valore) {
            TXField* f = Richieste->FindField(QLatin1String(campo));
            if (!f) return;
            if (XIsStringType(f->DataType()) || XIsMemoType(f->DataType())) {
              if (f->AsString() != TextOf(valore)) f->SetAsString(TextOf(valore));
            } else if (f->Value() != valore) {
              f->SetValue(valore);
            }
          };
          copia("IdUnitaProd", v("IdUnitaProdOrd"));
          copia("IdProdotto", v("IdProdottoOrd"));
          copia("IdVariante", v("IdVarianteOrd"));
          if (prendiAlternativa) copia("IdAlternativa", altOrd);
          // Takes the lot worked out above and not the order's raw one, or a request with the
          // default lot would be emptied.
          copia("IdLottoRientro", lotto);
          copia("IdUm", v("IdUMOrd"));
          if (ConfrontaValori(6, AmountOf(v("FattConvOrd")), NumeroCampo(Richieste, "FattConvProd")) != 0)
            ImpostaValore(Richieste, "FattConvProd", AmountOf(v("FattConvOrd")));
          if (dataOrd != Giorno(Richieste, "DataRichiesta")) ScriviGiorno(Richieste, "DataRichiesta", dataOrd);
          copia("IdMagazzino", IntOf(v("IdMagazzinoOrd")));
          copia("IdProgetto", v("IdProgettoOrd"));
          if (ConfrontaValori(decQ, qtaOrd, NumeroCampo(Richieste, "Quantita")) != 0)
            ImpostaValore(Richieste, "Quantita", qtaOrd);
          copia("Note", v("NoteOrd"));
          Richieste->Post();
          const int kOdp = IntOf(v("KODP"));
          // Only requests that already have a production order add to the list, which grows as
          // text such as "12, 15, " and is taken apart by AggiornaDatiODP.
          if (kOdp != 0) elenco += QString::number(kOdp) + QStringLiteral(", ");
        }

        // Runs even when no request has changed, because a deleted order row no longer appears in
        // the statement above and its request can only be found this way.
        prbsql::Imposta(XSQLEliminaRDPNoOrd, db, LineeEliminaRDPNoOrd(), kEliminaRDPNoOrdPortabile);
        XSQLEliminaRDPNoOrd->ExecSQL();
        // The production orders are invalidated last, once all the requests hold their new values.
        if (!elenco.isEmpty()) AggiornaDatiODP(elenco, kTesta, KRigoOrd);
        return true;
      });
}

void TDMISPrb::AggiornaDatiODP(const QString& AElencoODP, int AKOrdineT, int AKOrdineR) {
  QList<qint64> chiavi = LeggiElencoChiavi(AElencoODP);
  // Without keys there is nothing to mark, and the IN lists below would have no content.
  if (chiavi.isEmpty()) return;
  TXDatabase& db = Database();
  // Two conditions: the management of open orders is on and this order is of that kind. Only then
  // does the change reach phases, commitments and plans; otherwise the production orders are
  // marked and nothing else is touched.
  const bool aperto = ConfigStore().GetSPRB03()->FlOrdiniAperti() && IsOrdineAperto(AKOrdineT);
  if (aperto) {
    const QString progetto = GetProgettoRigoOrdine(AKOrdineR);
    if (!progetto.isEmpty()) {
      // The semi-finished products of the project's open orders go too.
      const QList<SqlRow> semilavorati = AllRows(
          db,
          QStringLiteral("SELECT KODP FROM PRDODP WHERE FlSemilavorato = 1 AND FlOrdineAperto = 1 AND IdProgetto = "
                         ":IdProgetto"),
          {{QStringLiteral("IdProgetto"), progetto}});
      // The added keys go through the same statements as the ones received. A key present in both
      // groups does no harm inside an IN list.
      for (const SqlRow& r : semilavorati) chiavi << r.Value(QStringLiteral("KODP")).toLongLong();
    }
  }
  const QString L = ElencoChiaviSQL(chiavi);
  // State -1 marks a production order to be worked out again. LineeAggRDP accepts it, so the
  // requests of an invalidated order keep following the customer order.
  db.ExecSQL(QStringLiteral("UPDATE PRDODP SET FlStato = -1 WHERE KODP IN (%1)").arg(L));
  if (!aperto) return;
  db.ExecSQL(QStringLiteral("UPDATE PRDODLFasi SET FlStato = -1 WHERE KODP IN (%1)").arg(L));
  // Commitments tied to these production orders go back to provisional; GestionePianificazione
  // clears the same flag when the orders are planned. Rows already provisional are not written
  // again.
  db.ExecSQL(QStringLiteral("UPDATE MovImpegno SET FlStatoProvvisorio = 1 WHERE FlTipoDocum IN (31, 32, 33) AND "
                            "FlStatoProvvisorio <> 1 AND KTestaDoc IN (%1)")
                 .arg(L));
  QStringList unita;
  {
    // The units are collected first and invalidated afterwards, one call for each distinct unit,
    // however many production orders it has on the list.
    const QList<SqlRow> righe =
        AllRows(db, QStringLiteral("SELECT DISTINCT IdUnitaProd FROM PRDODP WHERE KODP IN (%1)").arg(L));
    for (const SqlRow& r : righe) unita << r.Text(QStringLiteral("IdUnitaProd"));
  }
  for (const QString& u : unita) InvalidaPiano(u);
  // The inner filter restricts the deletion to production orders flagged as open, since the list
  // received can also hold others.
  db.ExecSQL(QStringLiteral("DELETE FROM PRDODLFasiSK WHERE KODP IN ( SELECT O.KODP FROM PRDODP O WHERE "
                            "O.FlOrdineAperto = 1 AND O.KODP IN (%1) )")
                 .arg(L));
}

void TDMISPrb::CancellaRDPDaOrdini(int KOrdineT, int KOrdineR) {
  TXDatabase& db = Database();
  // The production orders are read before the requests are deleted: the link between them and the
  // order row is in PRDRichieste, and after the deletion it could no longer be followed.
  prbsql::Imposta(XSQLLeggiODPDaOrd, db, LineeLeggiODPDaOrd());
  Param(XSQLLeggiODPDaOrd, "KOrdineR", KOrdineR);
  XSQLLeggiODPDaOrd->Open();
  QString elenco;
  for (XSQLLeggiODPDaOrd->First(); !XSQLLeggiODPDaOrd->Eof(); XSQLLeggiODPDaOrd->Next())
    elenco += QString::number(InteroCampo(XSQLLeggiODPDaOrd, "KODP")) + QStringLiteral(", ");
  XSQLLeggiODPDaOrd->Close();
  // Marks the production orders that lose their request; a row whose requests had none goes
  // straight to the deletion.
  if (!elenco.isEmpty()) AggiornaDatiODP(elenco, KOrdineT, KOrdineR);
  prbsql::Imposta(XSQLEliminaRDP, db, LineeEliminaRDP());
  Param(XSQLEliminaRDP, "KOrdineR", KOrdineR);
  XSQLEliminaRDP->ExecSQL();
}

int TDMISPrb::RigoGenRDP(int KOrdineR, const QString& IdCausale, bool FlGenerico) {
  // Results: -1 when the row has no request or cannot have one, 0 when the request has no
  // production order, and from 1 up according to the state of that order.
  if (KOrdineR == 0) return -1;
  TXDatabase& db = Database();
  const std::optional<SqlRow> causale =
      FirstRow(db, QStringLiteral("SELECT FlEscludiProd, FlAperto FROM CausaliOrdCli WHERE IdCausale = :IdCausale"),
               {{QStringLiteral("IdCausale"), TextParam(IdCausale)}});
  // An IdCausale that is not found does not exclude the row; only an explicit FlEscludiProd of 1
  // does.
  if (causale && causale->Int(QStringLiteral("FlEscludiProd")) == 1) return -1;
  const auto [richiesta, odp, stato] =
      PrimaRiga(XSQLTestPRDRDP, db, LineeTestPRDRDP(), {{"KOrdineR", KOrdineR}}, std::tuple<int, int, int>{0, 0, 0},
                [](TXSQLDataSet* q) {
                  return std::tuple<int, int, int>{InteroCampo(q, "KPRDRichiesta"), InteroCampo(q, "KODP"),
                                                   InteroCampo(q, "FlStato")};
                });
  if (richiesta == 0) return -1;
  if (odp <= 0) return 0;
  int codice = 0;
  // The generic form knows two outcomes: 1 up to state 0, 2 beyond it. The detailed form gives 1
  // for state 0, 2 for states 1 to 3 and 3 for state 4; a state outside these, such as -1, leaves
  // 0. So state 4 answers 2 in the generic form and 3 in the detailed one.
  if (FlGenerico)
    codice = stato <= 0 ? 1 : 2;
  else if (stato == 0)
    codice = 1;
  else if (stato >= 1 && stato <= 3)
    codice = 2;
  else if (stato == 4)
    codice = 3;
  // With open orders managed, a row of an open order whose production order is at state 2 answers
  // 1 and not 2. A result of 3 is not lowered.
  if (codice == 2 && ConfigStore().GetSPRB03()->FlOrdiniAperti() && causale &&
      causale->Int(QStringLiteral("FlAperto")) != 0)
    codice = 1;
  return codice;
}

bool TDMISPrb::EliminaRDPAltreUP(const QString& IdUnitaProd) {
  TXDatabase& db = Database();
  return EsitoRegola(Avvisa, [&] {
    // The deletion gets a transaction of its own, or a savepoint inside the caller's, and an error
    // ends in a message through the handler given above.
    TransazionePropria(db, [&] {
      prbsql::Imposta(XSQLEliminaRDPAltraUP, db, LineeEliminaRDPAltraUP());
      Param(XSQLEliminaRDPAltraUP, "IdUnitaProdOri", TextParam(IdUnitaProd));
      XSQLEliminaRDPAltraUP->ExecSQL();
    });
    return true;
  });
}

bool TDMISPrb::CheckUPCollegate(const QString& IdUnitaProdBase) {
  const auto* sprb01 = ConfigStore().GetSPRB01();
  // Both settings are required; if either is off the answer is false and the database is not
  // queried.
  if (!sprb01->FlUnitaProdMultiple() || !sprb01->FlUPCollegate()) return false;
  return PrimaRiga(XSQLCheckUPM, Database(), LineeCheckUPM(), {{"IdUnitaProd", TextParam(IdUnitaProdBase)}}, 0,
                   [](TXSQLDataSet* q) { return q->Fields()[0]->AsInteger(); }) > 0;
}

bool TDMISPrb::GestionePianificazione(const QStringList* ListaODPEvasi, const QStringList* ListaODPPian,
                                      const QStringList* ListaODPAnPian) {
  return EsitoRegola(Avvisa, [&] {
    // A null pointer and an empty list both become an empty text, so a caller can pass only the
    // lists it has. The tests below skip the empty ones, because an IN with no keys is not valid
    // SQL.
    auto elenco = [](const QStringList* l) { return l ? ElencoChiaviSQL(l->join(QLatin1Char(','))) : QString(); };
    const QString evasi = elenco(ListaODPEvasi);
    const QString pianificati = elenco(ListaODPPian);
    const QString annullati = elenco(ListaODPAnPian);
    TXDatabase& db = Database();
    auto esegui = [&](const QString& testo, const QString& L) { db.ExecSQL(testo.arg(L)); };
    // The order of the three blocks matters when a key is in more than one list, because the last
    // one written wins: cancelled (0), then planned (1), then fulfilled (4). A key both cancelled
    // and planned ends at 1, with its commitments no longer provisional.
    if (!annullati.isEmpty()) {
      esegui(QStringLiteral("UPDATE PRDODP SET FlStato = 0 WHERE KODP IN ( %1 )"), annullati);
      esegui(QStringLiteral("UPDATE PRDODLFasi SET FlStato = 0 WHERE KODP IN ( %1 )"), annullati);
      esegui(QStringLiteral("UPDATE MovImpegno SET FlStatoProvvisorio = 1 WHERE FlTipoDocum IN ( 31, 32, 33 ) AND "
                            "KTestaDoc IN ( %1 )"),
             annullati);
      // Of the phases' SK rows only those changed by hand and not scheduled are deleted; the
      // others survive the cancellation.
      esegui(QStringLiteral("DELETE FROM PRDODLFasiSK WHERE FlSchedulato = 0 AND FlModManuale = 1 AND KODP IN ( %1 )"),
             annullati);
    }
    if (!pianificati.isEmpty()) {
      esegui(QStringLiteral("UPDATE PRDODP SET FlStato = 1 WHERE KODP IN ( %1 )"), pianificati);
      esegui(QStringLiteral("UPDATE PRDODLFasi SET FlStato = 1 WHERE KODP IN ( %1 )"), pianificati);
      esegui(QStringLiteral("UPDATE MovImpegno SET FlStatoProvvisorio = 0 WHERE FlTipoDocum IN ( 31, 32, 33 ) AND "
                            "KTestaDoc IN ( %1 )"),
             pianificati);
    }
    // Fulfilled orders change state together with their phases, while their commitments are left
    // as they are.
    if (!evasi.isEmpty()) {
      esegui(QStringLiteral("UPDATE PRDODP SET FlStato = 4 WHERE KODP IN ( %1 )"), evasi);
      esegui(QStringLiteral("UPDATE PRDODLFasi SET FlStato = 4 WHERE KODP IN ( %1 )"), evasi);
    }
    return true;
  });
}

bool TDMISPrb::TestPianoValido(const QString& IdUnitaProd) {
  // Only a flag of 0 means valid. A unit that is not found also answers true, because 0 is the
  // value given when there is no row.
  return PrimaRiga(XSQLTestPianoValido, Database(), LineeTestPianoValido(), {{"IdUnitaProd", TextParam(IdUnitaProd)}},
                   0, [](TXSQLDataSet* q) { return InteroCampo(q, "FlNonPianificabile"); }) == 0;
}

void TDMISPrb::InvalidaPiano(const QString& IdUnitaProd) {
  // Production orders without a unit can reach this point through AggiornaDatiODP; there is no
  // plan to mark for them.
  if (IdUnitaProd.isEmpty()) return;
  TXDatabase& db = Database();
  prbsql::Imposta(XSQLAggiornaUP, db, LineeAggiornaUP());
  Param(XSQLAggiornaUP, "IdUnitaProd", IdUnitaProd);
  XSQLAggiornaUP->ExecSQL();
}

// ---------------------------------------------------------------------------
// Delivery lead times and alternatives

QDateTime TDMISPrb::CalcolaTempiConsegna(const QString& IdZonaConsegna, const QString& IdCliente,
                                         const QString& IdCalendario, int IdDestinazione,
                                         const QDateTime& DataConsegna) {
  TXDatabase& db = Database();
  // OrologioMs, when set, takes the place of the real clock, so elapsed time can be controlled
  // from outside.
  const quint32 adesso = OrologioMs ? OrologioMs() : TickSteady();
  // The table stays open between calls and is read again after more than 5000 ms without use. The
  // unsigned difference holds when the counter restarts: from 4294967000 to 704 it gives 1000, so
  // the rows are kept.
  if (FFTick != 0 && quint32(adesso - FFTick) > 5000 && cdsPRDTempiConsegna->Active()) cdsPRDTempiConsegna->Close();
  if (!cdsPRDTempiConsegna->Active()) {
    if (cdsPRDTempiConsegna->Database() != &db) cdsPRDTempiConsegna->SetDatabase(&db);
    cdsPRDTempiConsegna->Open();
  }
  // Every call renews the time, so a long run of close calls works on the same rows from start to
  // end. A tick of 0 is stored as 1, because 0 means "never used".
  FFTick = adesso == 0 ? 1 : adesso;

  TXQuery* c = cdsPRDTempiConsegna;
  // The row of the key, the current one when it has it already.
  auto cerca = [&](const QString& zona, const QString& conto, int destinazione) -> bool {
    const QVariantList chiave{zona, QStringLiteral("CL"), conto, destinazione};
    // Successive calls often ask for the same key; checking the current row first avoids a search.
    // Case is ignored here as it is in Locate, so both ways agree on what matches.
    auto corrente = [&] {
      return !c->IsEmpty() && !c->Eof() && Uguali(TestoCampo(c, "IdZonaConsegna"), zona) &&
             Uguali(TestoCampo(c, "IdContoTp"), "CL") && Uguali(TestoCampo(c, "IdConto"), conto) &&
             InteroCampo(c, "IdDestinazione") == destinazione;
    };
    if (corrente()) return true;
    return c->Locate(QStringLiteral("IdZonaConsegna;IdContoTp;IdConto;IdDestinazione"), chiave, loCaseInsensitive);
  };
  int giorni = 0;
  // The zone comes first and is looked up with an empty customer and destination 0, which is how a
  // row for a whole zone must be stored to be found.
  if (!IdZonaConsegna.isEmpty() && cerca(IdZonaConsegna, QString(), 0)) giorni = InteroCampo(c, "NumGiorni");
  // The customer is tried only if the zone gave no positive number of days: first with the
  // destination, then in general with destination 0. With zone 0, destination 3 and customer 5 the
  // result is 3; with no row for the destination it is 5.
  if (giorni <= 0 && !IdCliente.isEmpty()) {
    if (IdDestinazione != 0 && cerca(QString(), IdCliente, IdDestinazione)) giorni = InteroCampo(c, "NumGiorni");
    if (giorni <= 0 && cerca(QString(), IdCliente, 0)) giorni = InteroCampo(c, "NumGiorni");
  }
  // With no lead time the delivery date is returned as it came, without passing through the
  // calendar.
  if (giorni <= 0) return DataConsegna;
  // The shared calendars are used when present; otherwise a temporary object on the same
  // connection does the same calculation and ends with the call.
  if (CalendariProduzione) return CalendariProduzione->DataPrecedente(IdCalendario, DataConsegna, giorni);
  TXCalendariProduzione calendari(&db);
  return calendari.DataPrecedente(IdCalendario, DataConsegna, giorni);
}

int TDMISPrb::TrovaAlternativa(const QString& IdProdotto, const QString& IdVariante, const QDateTime& Data,
                               const QString& IdCliente) {
  // A missing module is an error and not "alternative 0". When it is raised from
  // GeneraRDPDaOrdineCliente, the requests of that run are undone and the message is shown.
  if (!DMIBClv) throw XException(QStringLiteral("Modulo dei cicli di lavorazione non disponibile"));
  return DMIBClv->TrovaAlternativa(IdProdotto, IdVariante, dayNumberFromDateTime(Data), IdCliente);
}

int TDMISPrb::CalcolaMaxAlternativa(const QString& AIdProdotto, const QString& AIdVariante,
                                    const QDateTime& ADataRicerca) {
  // Gives the number for the next alternative: cards 0 and 2 valid on the date give 3. With no
  // card on that date the answer is 0, the first number. The date is cut to midnight, so the time
  // of day cannot push it past the last day of a card's validity.
  return PrimaRiga(qMaxAlternativa, Database(), LineeMaxAlternativa(),
                   {{"IdProdotto", TextParam(AIdProdotto)},
                    {"IdVariante", TextParam(AIdVariante)},
                    {"DataRicerca", MidnightOf(dayNumberFromDateTime(ADataRicerca))}},
                   0, [](TXSQLDataSet* q) { return InteroCampo(q, "MaxAlternativa") + 1; });
}
