// TDMISPrb: work orders launched and launches cancelled, balanced and their
// balance reversed, the subcontractor orders linked to them, the states of
// production orders and of grouped work orders, the queries on events.
//
// The statements are the SQL Server texts the system always sent, with keys
// as decimal integers (read from the caller's integers or key lists) and
// dates as the connection's literals; EseguiODL gives the other servers
// their form. Nothing here opens a transaction.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/procedures/ProcedureSql.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/DMI_SClv.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

#include <QStringList>

using namespace sqlrows;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Campo;
using procedurehelpers::ChiudiSenzaErrori;
using procedurehelpers::DecimaliQuantita;
using procedurehelpers::Magazzino;
using procedurehelpers::N;
using procedurehelpers::Parametro;

namespace {

void ScriviNumero(TDataSet* ds, const char* nome, long double v) {
  ds->FieldByName(QLatin1String(nome))->SetAsFloat(v);
}
void ScriviIntero(TDataSet* ds, const char* nome, int v) { ds->FieldByName(QLatin1String(nome))->SetAsInteger(v); }
// A dataset already in edit or insert state is left as it is, so values the caller has written but
// not yet posted stay in the same pending record.
void InModifica(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}
// A launch date that is set: neither empty nor the zero date.
bool DataImpostata(const TXField* f) {
  // Day 30 December 1899 is the zero of the date scale, so a stored 0 reads back as that day. The
  // strict comparison makes it count as not set, while 31 December 1899 would already count as a
  // launch date.
  if (!f || f->IsNull()) return false;
  const QDateTime d = f->AsDateTime();
  return d.isValid() && d.date() > QDate(1899, 12, 30);
}

// Turns the stock module's false into an exception, so a refused commitment update reaches the
// catch block of the balance like any other error instead of being passed over.
void Impegni(int tipo, int chiave, const QString& errore) {
  if (!Magazzino().AggiornaMovImpegno(tipo, chiave, -1)) throw XException(errore);
}

// The first value of a statement with its parameters, null without rows.
QVariant PrimoValore(TXSQLDataSet* ds, const QVariantMap& parametri) {
  // The statement is closed before its parameters change, because a reopened statement must run
  // with the new values. The first value is copied into the QVariant before the second Close,
  // since the field has no current row afterwards.
  ds->Close();
  for (auto it = parametri.cbegin(); it != parametri.cend(); ++it) ds->ParamByName(it.key())->SetValue(it.value());
  ds->Open();
  const QVariant v = ds->Eof() || ds->Fields().empty() ? QVariant() : ds->Field(0)->Value();
  ds->Close();
  return v;
}
// No rows, a null value and a stored 0 all give 0 here. Callers can therefore use 0 as "not
// found", as LanciaODL does with the key that GetODPDaODL returns, but cannot tell the three cases
// apart.
int PrimoIntero(TXSQLDataSet* ds, const QVariantMap& parametri) {
  const QVariant v = PrimoValore(ds, parametri);
  return v.isNull() ? 0 : v.toInt();
}

// The quantities of closed events no deposit has taken (one text for every
// server).
const char* const kQuantitaDaEventi[] = {
    "SELECT SUM( E.Quantita + E.QuantitaSca + E.QuantitaScaRec ) AS Quantita",
    "FROM PRDEventiJob E",
    "INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento AND D.FlTipoEvento IN ( 0, 2 ) )",
    "LEFT JOIN PRDVersamenti V ON ( V.KMovimentiBM = E.KMovimentiBM )",
    "WHERE E.IdRisorsa <> '' AND E.FlChiuso = 1 AND E.KMovimentiBM >= 0",
    " AND ( E.FlElaborato = 0",
    "     OR E.FlElaboratoOpe = 0",
    "     OR E.KMovimentiBM = 0",
    "     OR ( E.KMovimentiBM > 0 AND COALESCE( V.KMovimentiBM, 0 ) = 0 ) )",
    " AND E.KODL = :KODL AND ( :KODLSK = 0 OR E.KODLSK = :KODLSK )"};

// In the joined text a KODLSK of 0 switches the activity filter off and sums the events of the
// whole work order; another value restricts the sum to that activity. COALESCE makes a missing
// deposit row compare as 0, which is how an event with a movement key but no deposit still counts.
QString TestoQuantitaDaEventi() {
  QStringList l;
  for (const char* r : kQuantitaDaEventi) l << QString::fromLatin1(r);
  return l.join(QStringLiteral("\r\n"));
}

// The subcontracting module's rules on the order heads and rows.
TDMISClv& Terzisti() {
  // Checked at each use, so that a missing module ends as a readable message through the callers'
  // catch blocks and not as a null dereference.
  if (!DMISClv) throw XException(QStringLiteral("Modulo conto lavoro non disponibile"));
  return *DMISClv;
}

}  // namespace

// ---------------------------------------------------------------------------

void TDMISPrb::CreaComponentiODL() {
  const auto righe = [](std::initializer_list<const char*> l) {
    QStringList out;
    for (const char* r : l) out << QString::fromLatin1(r);
    return out;
  };
  // Leads from a work order to its subcontractor order row: in a work request of kind 32, KRigoDoc
  // holds the KODL, and the request's KOrdTR names the order row. Field 0 is the head key and
  // field 1 the row key; SaldoODLAggiornaDatiCLV reads them by position.
  XSQLLeggiOT = Statement("XSQLLeggiOT", righe({"SELECT O.KOrdTT, O.KOrdTR", "FROM CLVRichiesteLav R",
                                                "INNER JOIN CLVOrdiniRighe O ON ( O.KOrdTR = R.KOrdTR )",
                                                "WHERE R.FlTipoDoc = 32 AND R.KRigoDoc = :KRifDoc"}));
  XSQLLeggiOrdiniCLVD =
      Statement("XSQLLeggiOrdiniCLVD", righe({"SELECT KOrdTD", "FROM CLVOrdiniDet", "WHERE KOrdTR = :KOrdTR"}));
  qRigheOrdiniCLV = new TXQuery(this);
  qRigheOrdiniCLV->SetName(QStringLiteral("qRigheOrdiniCLV"));
  qRigheOrdiniCLV->SetSQL(righe({"SELECT *", "FROM CLVOrdiniRighe", "WHERE KOrdTT = :KTesta"}));
  qAggiornaODLRagg = new TXQuery(this);
  qAggiornaODLRagg->SetName(QStringLiteral("qAggiornaODLRagg"));
  // The form with the placeholders is the one ImpostaSQL works with: AllineaODLRaggruppati passes
  // it a condition and an ordering. Min( O.FlStato ) yields the state of the least advanced work
  // order of each group, the value the group's own state is compared with.
  qAggiornaODLRagg->SetXSQL(righe({"SELECT R.KODLRagg, R.FlStato, Min( O.FlStato ) AS FlStatoODL",
                                   "FROM PRDODLFasiRagg R", "INNER JOIN PRDODLFasi O ON ( O.KODLRagg = R.KODLRagg )",
                                   "{WHERE XWHERE}", "GROUP BY R.KODLRagg, R.FlStato", "{ORDER BY XORDERBY}"}));
  // The plain text asks for the groups of work order -1, so that the query has a complete
  // statement before any condition has been set.
  qAggiornaODLRagg->SetSQL(righe({"SELECT R.KODLRagg, R.FlStato, Min( O.FlStato ) AS FlStatoODL",
                                  "FROM PRDODLFasiRagg R", "INNER JOIN PRDODLFasi O ON ( O.KODLRagg = R.KODLRagg )",
                                  "WHERE R.KODLRagg IN ( SELECT KODLRagg FROM PRDODLFasi WHERE KODL = -1 )",
                                  "GROUP BY R.KODLRagg, R.FlStato"}));
  // Lowest and highest state are read together, so one row is enough to tell whether all work
  // orders of a phase share the same state.
  XSQLCheckODPFaseSaldata =
      Statement("XSQLCheckODPFaseSaldata", righe({"SELECT MIN( FlStato ), MAX( FlStato )", "FROM PRDODLFasi",
                                                  "WHERE KODP = :KODP", " AND NumSequenza = :NumSequenza"}));
  XSQLGetODPDaODL = Statement("XSQLGetODPDaODL", righe({"SELECT KODP", "FROM PRDODLFasi", "WHERE KODL = :KODL"}));
  // Two ways lead from a stock movement to its work order. A movement of kind 32 points to a
  // production deposit, which carries the KODL. One of kind 23 points to a subcontractor return
  // row, followed back through the order row and the work request to the KODL. The parameter
  // KMovMag occurs in both halves, so both must receive the key.
  XSQLTrovaODLCaricoMagazzino =
      Statement("XSQLTrovaODLCaricoMagazzino",
                righe({"SELECT MM.KMagTR, VL.KODL AS KODL", "FROM CLVMovMagazzino MM",
                       "INNER JOIN PRDVersamenti VL ON VL.KVersamento = MM.KRigoDoc",
                       "WHERE MM.FlTipoDocum = 32 AND MM.KMagTR = :KMovMag", "", "UNION ALL", "",
                       "SELECT MM.KMagTR, RL.KRigoDoc AS KODL", "FROM CLVMovMagazzino MM",
                       "INNER JOIN CLVMovRientroD MD ON MD.KMovRieD = MM.KRigoDoc",
                       "INNER JOIN CLVOrdiniRighe RO ON RO.KOrdTR = MD.KOrdTR",
                       "INNER JOIN CLVRichiesteLav RL ON RL.KOrdTR = RO.KOrdTR AND RL.FlTipoDoc = 32",
                       "INNER JOIN PRDODLFasi OL ON OL.KODL = RL.KRigoDoc",
                       "WHERE MM.FlTipoDocum = 23 AND MM.KMagTR = :KMovMag"}));
  XSQLCheckEventiJob =
      Statement("XSQLCheckEventiJob",
                righe({"SELECT COUNT( * )", "FROM PrdEventiJob", "WHERE KODL = :KODL AND KODLSK = :KODLSK"}));
  // Narrower than XSQLCheckEventiJob: an event counts only if it has a resource, is not closed and
  // its definition is of type 0.
  XSQLCheckEventiProdAperti = Statement(
      "XSQLCheckEventiProdAperti",
      righe({"SELECT COUNT( * )", "FROM PRDEventiJob E",
             "INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento AND D.FlTipoEvento = 0 )",
             "WHERE E.IdRisorsa <> ''", " AND E.FlChiuso = 0", " AND E.KODL = :KODL AND E.KODLSK = :KODLSK"}));
  XSQLQuantitaDaEventiPr = Statement("XSQLQuantitaDaEventiPr");
  XSQLQuantitaDaEventiPr->SetCommandText(TestoQuantitaDaEventi());
  // With KODL 0 the count covers every work order of the production order; with a key it covers
  // that one alone. AssegnaValoreCampoStato relies on this to serve both grids of orders and grids
  // of work orders.
  XSQLCheckStato = Statement("XSQLCheckStato", righe({"SELECT COUNT( * )", "FROM vODLLanciatiEventi",
                                                      "WHERE KODP = :KODP", " AND ( :KODL = 0 OR KODL = :KODL )"}));
}

// The one place of the block where a text stays T-SQL: EseguiODL's
// contract is the SQL Server statement (the work-order tests record and
// compare it there, SQL Server having no server in the tests), so the other
// servers' form is the rewrite of that text.
void TDMISPrb::EseguiODL(TXSQLDataSet* ds, const QString& sqlServer) {
  // The same dataset objects run many different statements in turn, so each call closes what was
  // open and sets connection and text afresh. A result still being read from the same dataset is
  // lost, hence rows are copied out before an update goes through it.
  ds->Close();
  ds->SetSQLConnection(&Database());
  ds->SetCommandText(AdattaSQLServer(sqlServer, Database()));
  ds->ExecSQL();
}

// ---------------------------------------------------------------------------
// Balance

bool TDMISPrb::SaldoODL(TDataSet* TRSPRDSaldiOrd, TDataSet* TRSODLFasi, bool FlStorno, int KODL, int KODP,
                        QString& ErrMsg) {
  // The steps depend on each other: the work order is posted first, then its components and
  // activities, the grouping, the commitments and the production order follow, each reading what
  // the earlier ones stored. An ordinary error returns false with ErrMsg filled; an EAbort is
  // passed on to the caller.
  ErrMsg.clear();
  try {
    const int n = DecimaliQuantita();
    // Locate also makes this the current record, and everything read from TRSODLFasi further down,
    // even after the Post, comes from it.
    if (!TRSODLFasi->Locate(QStringLiteral("KODL"), KODL)) throw XException(proceduremsg::ErroreLetturaODL(KODL));
    InModifica(TRSODLFasi);
    const long double rientrata = NumeroCampo(TRSODLFasi, "QuantitaRie");
    if (!FlStorno) {
      // The balance is the quantity that will no longer come in: with 100 ordered and 60 returned,
      // QuantitaSal becomes 40 and the state 4. If more was returned than ordered, the result is
      // negative and is stored as such.
      ScriviNumero(TRSODLFasi, "QuantitaSal", ArrotondaValore(n, NumeroCampo(TRSODLFasi, "Quantita") - rientrata));
      ScriviIntero(TRSODLFasi, "FlStato", 4);
    } else {
      // The state before the balance is not stored anywhere, so the reversal derives it: 60 pieces
      // returned give 3, nothing returned but a launch date set gives 2, neither gives 1. The
      // returned quantity is tested first and prevails over the launch date.
      ScriviNumero(TRSODLFasi, "QuantitaSal", 0);
      int stato = 1;
      // Rounded before the comparison, so that a floating-point residue does not count as a
      // return: with 2 decimals, 0.004 becomes 0 and the work order is not put in state 3.
      if (ArrotondaValore(n, rientrata) != 0)
        stato = 3;
      else if (DataImpostata(Campo(TRSODLFasi, "DataLancio")))
        stato = 2;
      ScriviIntero(TRSODLFasi, "FlStato", stato);
    }
    // Must come before the SQL statements below. They and the state queries read FlStato of
    // PRDODLFasi from the database and would otherwise still find the old state.
    TRSODLFasi->Post();
    // The phase number of the work order, for the production order's balance.
    int sequenza = 0;
    // The caller's dataset need not contain the phase number; when the field is absent it is read
    // from the table by key.
    if (Campo(TRSODLFasi, "NumSequenza"))
      sequenza = InteroCampo(TRSODLFasi, "NumSequenza");
    else
      sequenza = IntOf(Database().ScalarValue(QStringLiteral("SELECT NumSequenza FROM PRDODLFasi WHERE KODL = :KODL"),
                                              {{QStringLiteral("KODL"), KODL}}));

    if (!FlStorno) {
      // One journal row is added for each balance, with the user's working date without a time,
      // the operator and the balanced quantity just posted. The pair KODL and KODP is what the
      // reversal uses to find it again.
      const TDatiUtenteCorrente utente = DatiUtenteCorrente();
      TRSPRDSaldiOrd->Append();
      ScriviIntero(TRSPRDSaldiOrd, "KODL", KODL);
      ScriviIntero(TRSPRDSaldiOrd, "KODP", KODP);
      TRSPRDSaldiOrd->FieldByName(QStringLiteral("Data"))->SetAsDateTime(QDateTime(utente.Data, QTime()));
      ScriviIntero(TRSPRDSaldiOrd, "IdOperatore", utente.IdUtente);
      ScriviNumero(TRSPRDSaldiOrd, "Quantita", NumeroCampo(TRSODLFasi, "QuantitaSal"));
      TRSPRDSaldiOrd->Post();
    } else if (TRSPRDSaldiOrd->Locate(QStringLiteral("KODL;KODP"), QVariantList{KODL, KODP})) {
      // The reversal removes the one row that Locate stops on. When no row matches the pair the
      // method simply goes on, so a missing journal row does not block a reversal.
      TRSPRDSaldiOrd->Delete();
    }

    // The number of decimals is also put into the SQL text, so that ROUND on the server and
    // ArrotondaValore here work to the same precision.
    const QString k = N(KODL), dec = N(n);
    if (!FlStorno) {
      // Only components with FlManuale 0 or 1 receive a balance, each computed from its own
      // quantity and usage: 50 required and 30 used leave 20. The following statement does the
      // same for their detail rows, reached through KODLC.
      EseguiODL(XSQLAppo, QStringLiteral("UPDATE PRDODLComponenti SET QuantitaSal = ROUND( Quantita - QuantitaUti, ") +
                              dec + QStringLiteral(" ) WHERE FlManuale IN ( 0, 1 ) AND KODL = ") + k);
      EseguiODL(XSQLAppo, QStringLiteral("UPDATE D SET D.QuantitaSal = ROUND( D.Quantita - D.QuantitaUti, ") + dec +
                              QStringLiteral(" ) FROM PRDODLComponentiD D INNER JOIN PRDODLComponenti C ON ( C.KODLC = "
                                             "D.KODLC ) WHERE C.FlManuale IN ( 0, 1 ) AND C.KODL = ") +
                              k);
      // The activities follow the work order to state 4. The condition on O.FlStato makes the
      // statement depend on the posted row, and the last condition leaves alone the activities
      // that are already in that state.
      EseguiODL(XSQLAppo,
                QStringLiteral("UPDATE S   SET S.FlStato = O.FlStato FROM PRDODLFasiSK S INNER JOIN PRDODLFasi "
                               "O ON ( O.KODL = S.KODL ) WHERE O.FlStato = 4 AND S.KODL = ") +
                    k + QStringLiteral(" AND S.FlStato <> O.FlStato"));
    } else {
      // The reversal has no filter on FlManuale: every component of the work order goes back to 0,
      // which changes nothing for those the balance had skipped with 0.
      EseguiODL(XSQLAppo, QStringLiteral("UPDATE PRDODLComponenti SET QuantitaSal = 0 WHERE KODL = ") + k);
      EseguiODL(XSQLAppo, QStringLiteral("UPDATE D SET D.QuantitaSal = 0 FROM PRDODLComponentiD D INNER JOIN "
                                         "PRDODLComponenti C ON ( C.KODLC = D.KODLC ) WHERE C.KODL = ") +
                              k);
      // Each activity is judged by its own returned quantity, not by that of the work order. If
      // one of two activities has returned 10 pieces and the other none, they become 3 and 2, even
      // though the work order itself is in state 3.
      EseguiODL(XSQLAppo,
                QStringLiteral("UPDATE PRDODLFasiSK   SET FlStato = CASE WHEN QuantitaRie <> 0 THEN 3 ELSE 2 END "
                               "WHERE KODL = ") +
                    k);
    }

    // The shared module instance is preferred when it exists, because AllineaODLRaggruppati works
    // on datasets that belong to the instance it is called on; otherwise this object does the work
    // itself.
    TDMISPrb* globale = DMISPrb ? DMISPrb : this;
    QString msg;
    if (!globale->AllineaODLRaggruppati(KODL, QString(), msg)) throw XException(msg);

    // A commitment that could not follow is a failed balance (the stock
    // module showed why): the caller rolls back.
    Impegni(32, KODP, QStringLiteral("Errore in aggiornamento movimenti impegno"));
    // Kinds 32 and 33 are both updated with the production order's key, not the work order's, so
    // the refresh is not limited to the work order being balanced.
    Impegni(33, KODP, QStringLiteral("Errore in aggiornamento movimenti impegno"));
    // Derives the production order's state from its work orders. It has to stand before the
    // last-phase block, whose update to state 4 would otherwise be overwritten.
    AggiornaStatoODP(KODP);

    if (!DMIBClv) throw XException(QStringLiteral("Modulo cicli di lavorazione non disponibile"));
    // The production order's balance quantity depends on its last phase alone; balancing an
    // earlier phase changes at most its state. The last phase may be split over several work
    // orders, so all those with the same phase number must be in state 4. With 1000 ordered and
    // 950 returned, the first of two leaves QuantitaSal untouched and the second sets it to 50.
    if (DMIBClv->UltimaFaseODP(KODL)) {
      const QString p = N(KODP);
      if (!FlStorno) {
        if (CheckODPFaseSaldata(KODP, sequenza))
          EseguiODL(XSQLAppo,
                    QStringLiteral("UPDATE PRDODP SET FlStato = 4, QuantitaSal = ROUND( Quantita - QuantitaRie, ") +
                        dec + QStringLiteral(" ) WHERE KODP = ") + p);
      } else {
        // Only the quantity is reset here, since AggiornaStatoODP has already recalculated the
        // state from the reversed work order.
        EseguiODL(XSQLAppo, QStringLiteral("UPDATE PRDODP SET QuantitaSal = 0 WHERE KODP = ") + p);
      }
      Impegni(31, KODP, QStringLiteral("Errore in aggiornamento movimenti impegno"));
    }
    return true;
  } catch (const EAbort&) {
    // Drops only edits still pending in the two datasets. Records already posted and statements
    // already executed are not undone here; that takes the caller's transaction.
    AnnullaModifica(TRSODLFasi);
    AnnullaModifica(TRSPRDSaldiOrd);
    throw;
  } catch (const std::exception& e) {
    AnnullaModifica(TRSODLFasi);
    AnnullaModifica(TRSPRDSaldiOrd);
    ErrMsg = MessaggioDi(e);
  }
  return false;
}

bool TDMISPrb::SaldoODLAggiornaDatiCLV(TDataSet* TRSOrdiniT, TDataSet* TRSOrdiniR, bool FlStorno, int KODL,
                                       QString& ErrMsg) {
  // Brings the subcontractor order linked to a work order into line with its balance or reversal.
  // It goes from the row to its details, then to the head, the commitments and the supplier's
  // balances, so that each total is drawn from rows already updated.
  ErrMsg.clear();
  try {
    const int n = DecimaliQuantita();
    XSQLLeggiOT->Close();
    XSQLLeggiOT->ParamByName(QStringLiteral("KRifDoc"))->SetAsInteger(KODL);
    XSQLLeggiOT->Open();
    // Both keys are taken as plain integers before the statement is closed, because the fields
    // cannot be read afterwards.
    const bool trovato = !XSQLLeggiOT->Eof();
    const int T = trovato ? XSQLLeggiOT->Field(0)->AsInteger() : 0;
    const int R = trovato ? XSQLLeggiOT->Field(1)->AsInteger() : 0;
    XSQLLeggiOT->Close();
    // A work order without a subcontractor order has nothing to update and counts as success, so a
    // caller may call this for internal work orders too. The same holds when the row is not in the
    // dataset passed in.
    if (!trovato || !TRSOrdiniR->Locate(QStringLiteral("KOrdTR"), R)) return true;

    InModifica(TRSOrdiniR);
    if (!FlStorno) {
      // With 100 ordered and 30 returned, the row gets a balance of 70 and return state 2.
      ScriviNumero(TRSOrdiniR, "QuantitaRieSal",
                   ArrotondaValore(n, NumeroCampo(TRSOrdiniR, "QuantitaOrd") - NumeroCampo(TRSOrdiniR, "QuantitaRie")));
      ScriviIntero(TRSOrdiniR, "FlStatoRie", 2);
    } else {
      ScriviNumero(TRSOrdiniR, "QuantitaRieSal", 0);
      // The reversal leads back to one of two return states: 1 when something has come in, 0 when
      // the rounded returned quantity is zero.
      ScriviIntero(TRSOrdiniR, "FlStatoRie", ArrotondaValore(n, NumeroCampo(TRSOrdiniR, "QuantitaRie")) != 0 ? 1 : 0);
    }
    // Runs while the row is still in edit, after the new balance is written and before Post, so
    // the recalculated values are saved together with it.
    Terzisti().CalcolaValoriRientratoRigoOT(TRSOrdiniR);
    TRSOrdiniR->Post();

    const QString t = N(T), r = N(R), dec = N(n);
    // The quantity details of the order's detail rows (kind 97) hang on
    // KTestaDoc 0 and KRigoDoc = their KOrdTD: reached through the details
    // of this order row.
    const QString dettagli97 = QStringLiteral(
                                   "FlTipoDocumento = 97 AND KTestaDoc = 0 AND KRigoDoc IN ( SELECT KOrdTD FROM "
                                   "CLVOrdiniDet WHERE KOrdTT = ") +
                               t + QStringLiteral(" AND KOrdTR = ") + r + QStringLiteral(" )");
    if (!FlStorno) {
      // Three levels carry the balance: the quantity details of the order row (kind 22), the
      // detail rows, and the quantity details of those (kind 97). Each line is calculated from its
      // own quantities and the row's total is not spread over them. The reversal below sets the
      // same three levels to 0, so a level added to one branch is needed in the other.
      EseguiODL(XSQLAggiornaOT,
                QStringLiteral("UPDATE DettQtaDoc SET QuantitaRieSal = ROUND( Quantita - QuantitaRie, ") + dec +
                    QStringLiteral(" ) WHERE FlTipoDocumento = 22 AND KTestaDoc = ") + t +
                    QStringLiteral(" AND KRigoDoc = ") + r);
      EseguiODL(XSQLAggiornaOT,
                QStringLiteral("UPDATE CLVOrdiniDet SET QuantitaRieSal = ROUND( Quantita - QuantitaRie, ") + dec +
                    QStringLiteral(" ) WHERE KOrdTT = ") + t + QStringLiteral(" AND KOrdTR = ") + r);
      EseguiODL(XSQLAggiornaOT,
                QStringLiteral("UPDATE DettQtaDoc SET QuantitaRieSal = ROUND( Quantita - QuantitaRie, ") + dec +
                    QStringLiteral(" ) WHERE ") + dettagli97);
    } else {
      EseguiODL(XSQLAggiornaOT,
                QStringLiteral("UPDATE DettQtaDoc SET QuantitaRieSal = 0 WHERE FlTipoDocumento = 22 AND "
                               "KTestaDoc = ") +
                    t + QStringLiteral(" AND KRigoDoc = ") + r);
      EseguiODL(XSQLAggiornaOT, QStringLiteral("UPDATE CLVOrdiniDet SET QuantitaRieSal = 0 WHERE KOrdTT = ") + t +
                                    QStringLiteral(" AND KOrdTR = ") + r);
      EseguiODL(XSQLAggiornaOT, QStringLiteral("UPDATE DettQtaDoc SET QuantitaRieSal = 0 WHERE ") + dettagli97);
    }

    // The head is derived from its rows and so comes after their update. A false answer is turned
    // into an exception, because going on would refresh commitments and supplier balances from a
    // head that does not match.
    if (!Terzisti().AggiornaStatoTestaOT(T, TRSOrdiniT, false))
      throw XException(QStringLiteral("Errore in aggiornamento stato testa ordine terzista"));
    Terzisti().AggiornaStatoRieTestaOT(T, TRSOrdiniT, false);
    if (!Magazzino().AggiornaMovImpegno(22, T, -1))
      throw XException(QStringLiteral("Errore in aggiornamento impegni da ordine terzista"));
    if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
    // The supplier's type and code come from the record on which TRSOrdiniT stands at this point.
    // This method does not locate the head itself.
    if (!DMIBbas->AggiornaSaldiCF(TestoCampo(TRSOrdiniT, "IdFornitoreTp"), TestoCampo(TRSOrdiniT, "IdFornitore"), 22))
      throw XException(QStringLiteral("Errore in aggiornamento progressivi fornitore"));
    return true;
  } catch (const EAbort&) {
    AnnullaModifica(TRSOrdiniR);
    AnnullaModifica(TRSOrdiniT);
    throw;
  } catch (const std::exception& e) {
    AnnullaModifica(TRSOrdiniR);
    AnnullaModifica(TRSOrdiniT);
    ErrMsg = MessaggioDi(e);
  }
  return false;
}

// ---------------------------------------------------------------------------
// Small queries

int TDMISPrb::GetODPDaODL(int KODL) { return PrimoIntero(XSQLGetODPDaODL, {{QStringLiteral("KODL"), KODL}}); }

// Work order 120 with activity 3 is shown as "120/3". If either key is 0 only the work order
// number appears, so a row without an activity shows "120".
QString TDMISPrb::VisualizzaRifODL(TDataSet* dsODL) {
  const int kodl = InteroCampo(dsODL, "KODL");
  const int kodlsk = InteroCampo(dsODL, "KODLSK");
  if (kodl != 0 && kodlsk != 0) return N(kodl) + QLatin1Char('/') + N(kodlsk);
  return N(kodl);
}

// Returns 0 when the movement belongs neither to a deposit nor to a subcontractor return. If the
// statement finds several rows, the first one decides.
int TDMISPrb::CalcolaKODLMovMagazzino(int KMovmag) {
  XSQLTrovaODLCaricoMagazzino->Close();
  Parametro(XSQLTrovaODLCaricoMagazzino, "KMovMag", KMovmag);
  XSQLTrovaODLCaricoMagazzino->Open();
  const int k = XSQLTrovaODLCaricoMagazzino->Eof() ? 0 : InteroCampo(XSQLTrovaODLCaricoMagazzino, "KODL");
  XSQLTrovaODLCaricoMagazzino->Close();
  return k;
}

// KODLSK is compared exactly here: 0 finds only events stored with activity 0 and does not stand
// for all activities as it does in CalcolaQuantitaDaEventi.
bool TDMISPrb::CheckEventiJob(int KODL, int KODLSK) {
  return PrimoIntero(XSQLCheckEventiJob, {{QStringLiteral("KODL"), KODL}, {QStringLiteral("KODLSK"), KODLSK}}) > 0;
}

bool TDMISPrb::CheckODPFaseSaldata(int KODP, int NumSequenza) {
  XSQLCheckODPFaseSaldata->Close();
  XSQLCheckODPFaseSaldata->ParamByName(QStringLiteral("KODP"))->SetAsInteger(KODP);
  XSQLCheckODPFaseSaldata->ParamByName(QStringLiteral("NumSequenza"))->SetAsInteger(NumSequenza);
  XSQLCheckODPFaseSaldata->Open();
  bool saldata = false;
  // MIN and MAX without GROUP BY return one row even if no work order matches, with both values
  // null. Without the null test an unknown phase would depend on how a null reads as an integer;
  // with it, such a phase counts as not balanced.
  if (!XSQLCheckODPFaseSaldata->Eof() && !XSQLCheckODPFaseSaldata->Field(1)->IsNull()) {
    const int minimo = XSQLCheckODPFaseSaldata->Field(0)->AsInteger();
    const int massimo = XSQLCheckODPFaseSaldata->Field(1)->AsInteger();
    // States 4 and 4 give true, 2 and 4 give false. Equal states alone are not enough: a phase
    // entirely in state 2 is not balanced.
    saldata = massimo == 4 && minimo == massimo;
  }
  XSQLCheckODPFaseSaldata->Close();
  return saldata;
}

bool TDMISPrb::CheckEventiProdAperti(int KODL, int KODLSK) {
  return PrimoIntero(XSQLCheckEventiProdAperti, {{QStringLiteral("KODL"), KODL}, {QStringLiteral("KODLSK"), KODLSK}}) >
         0;
}

long double TDMISPrb::CalcolaQuantitaDaEventi(int KODL, int KODLSK) {
  // Key 0 means no work order, so the events stored without one are not added up as if they
  // belonged together.
  if (KODL == 0) return 0;
  XSQLQuantitaDaEventiPr->Close();
  Parametro(XSQLQuantitaDaEventiPr, "KODL", KODL);
  Parametro(XSQLQuantitaDaEventiPr, "KODLSK", KODLSK);
  XSQLQuantitaDaEventiPr->Open();
  long double q = 0;
  // SUM over no events yields a row with null, which must become 0 and not be read as a number.
  if (!XSQLQuantitaDaEventiPr->Eof() && !XSQLQuantitaDaEventiPr->Field(0)->IsNull())
    q = XSQLQuantitaDaEventiPr->Field(0)->AsFloat();
  XSQLQuantitaDaEventiPr->Close();
  return q;
}

// Computes the state to show without writing it anywhere: a launched order, stored as 2, is shown
// as 3 as soon as the view reports events for it. Every other state is returned as stored, and a
// null or missing field gives 0. The keys come from the current record of the field's own dataset.
int TDMISPrb::AssegnaValoreCampoStato(bool FlConsideraEventi, bool FlODL, TXField* ACampoStato) {
  if (!ACampoStato || ACampoStato->IsNull()) return 0;
  const int stato = ACampoStato->AsInteger();
  if (stato != 2 || !FlConsideraEventi) return stato;
  TDataSet* ds = ACampoStato->DataSet();
  const int kodp = InteroCampo(ds, "KODP");
  const int kodl = FlODL ? InteroCampo(ds, "KODL") : 0;
  // The view is the ERP database's: a database without it shows the state
  // as stored, and a caller's transaction stays usable.
  int eventi = 0;
  // On an error eventi keeps its initial 0, so the state shown stays 2.
  Database().RunIgnoringErrors([&] {
    XSQLCheckStato->Close();
    Parametro(XSQLCheckStato, "KODP", kodp);
    Parametro(XSQLCheckStato, "KODL", kodl);
    XSQLCheckStato->Open();
    eventi = XSQLCheckStato->Eof() ? 0 : XSQLCheckStato->Field(0)->AsInteger();
    XSQLCheckStato->Close();
  });
  // Repeated outside the block because an error may leave it before its own Close, and the
  // statement would then stay open for the next row.
  XSQLCheckStato->Close();
  return eventi > 0 ? 3 : stato;
}

// ---------------------------------------------------------------------------
// States

bool TDMISPrb::AllineaODLRaggruppati(int KODL, const QString& ListaKODL, QString& ErrMsg) {
  // Keeps the state of each group in step with its work orders: 1 when all of them are balanced, 0
  // otherwise. The work orders are named either by one key or by a list; a positive KODL takes
  // precedence and the list is then ignored.
  ErrMsg.clear();
  try {
    RiapriDataSet(TRSPRDODLFasiRagg);
    qAggiornaODLRagg->Close();
    qAggiornaODLRagg->SetSQLConnection(&Database());
    const QString lista = ElencoChiaviSQL(ListaKODL);
    if (KODL > 0)
      qAggiornaODLRagg->ImpostaSQL(QStringLiteral("R.KODLRagg IN ( SELECT KODLRagg FROM PRDODLFasi WHERE KODL = ") +
                                       N(KODL) + QStringLiteral(" )"),
                                   QStringLiteral("R.KODLRagg"));
    else if (!lista.isEmpty())
      qAggiornaODLRagg->ImpostaSQL(QStringLiteral("R.KODLRagg IN ( SELECT KODLRagg FROM PRDODLFasi WHERE KODL IN ( ") +
                                       lista + QStringLiteral(" ) )"),
                                   QStringLiteral("R.KODLRagg"));
    else
      return true;  // the design-time statement selects nothing
    struct Gruppo {
      int chiave, stato, statoODL;
    };
    QList<Gruppo> gruppi;
    // All groups are read into memory and the query is closed before the first edit, so changing
    // PRDODLFasiRagg cannot disturb a result still being read.
    qAggiornaODLRagg->Open();
    for (qAggiornaODLRagg->First(); !qAggiornaODLRagg->Eof(); qAggiornaODLRagg->Next())
      gruppi << Gruppo{InteroCampo(qAggiornaODLRagg, "KODLRagg"), InteroCampo(qAggiornaODLRagg, "FlStato"),
                       InteroCampo(qAggiornaODLRagg, "FlStatoODL")};
    qAggiornaODLRagg->Close();
    for (const Gruppo& g : gruppi) {
      // Skips groups that already agree. With members in states 4, 4 and 3 the minimum is 3: a
      // group at 1 goes back to 0, a group at 0 is left alone. Once the third member reaches 4 the
      // minimum is 4 and the group goes to 1.
      if (!((g.statoODL > 3 && g.stato == 0) || (g.statoODL < 4 && g.stato == 1))) continue;
      if (!TRSPRDODLFasiRagg->Locate(QStringLiteral("KODLRagg"), g.chiave))
        throw XException(QStringLiteral("Errore in lettura raggruppamento ODL (rif. %1)").arg(g.chiave));
      TRSPRDODLFasiRagg->Edit();
      ScriviIntero(TRSPRDODLFasiRagg, "FlStato", g.statoODL > 3 ? 1 : 0);
      TRSPRDODLFasiRagg->Post();
    }
    return true;
  } catch (const EAbort&) {
    qAggiornaODLRagg->Close();
    // The dataset is closed on failure, without letting an error in closing replace the original
    // one, so no pending edit survives; the next call reopens it.
    ChiudiSenzaErrori(TRSPRDODLFasiRagg);
    throw;
  } catch (const std::exception& e) {
    qAggiornaODLRagg->Close();
    ErrMsg = MessaggioDi(e);
    ChiudiSenzaErrori(TRSPRDODLFasiRagg);
  }
  return false;
}

void TDMISPrb::AggiornaStatoODP(int KODP) {
  XSQLAggStatoODP->Close();
  XSQLAggStatoODP->SetSQLConnection(&Database());
  XSQLAggStatoODP->SetCommandText(
      QStringLiteral("SELECT MIN( FlStato ), MAX( FlStato ) FROM PRDODLFasi WHERE KODP = ") + N(KODP));
  XSQLAggStatoODP->Open();
  // Stays 0 if the production order has no work orders, and that 0 is then written to PRDODP like
  // any other result.
  int stato = 0;
  if (!XSQLAggStatoODP->Eof() && !XSQLAggStatoODP->Field(1)->IsNull()) {
    const int minimo = XSQLAggStatoODP->Field(0)->AsInteger();
    const int massimo = XSQLAggStatoODP->Field(1)->AsInteger();
    // Equal states pass straight through: 2 and 2 give 2. Mixed ones are read from the highest: 1
    // and 2 give 2, while 1 and 3 or 2 and 4 give 3, in progress. State 4 therefore results only
    // when every work order is in state 4.
    if (minimo == massimo)
      stato = minimo;
    else if (massimo == 3 || massimo == 4)
      stato = 3;
    else
      stato = massimo;
  }
  // The update below reuses this dataset with another text, so the query must be closed and its
  // two values already copied.
  XSQLAggStatoODP->Close();
  EseguiODL(XSQLAggStatoODP,
            QStringLiteral("UPDATE PRDODP SET FlStato = ") + N(stato) + QStringLiteral(" WHERE KODP = ") + N(KODP));
}

// ---------------------------------------------------------------------------
// Launch

void TDMISPrb::LanciaODL(int KODL, const QDateTime& DataLancio) {
  // Launches one planned work order. Any unmet condition ends the method silently before the first
  // write, with no message to the caller: a key of 0, a work order not found or not in state 1, no
  // production order, or a production order without a production unit.
  if (KODL == 0) return;
  TXDatabase& db = Database();
  const QString k = N(KODL);
  const QVariant stato = db.ScalarValue(QStringLiteral("SELECT FlStato FROM PRDODLFasi WHERE KODL = :KODL"),
                                        {{QStringLiteral("KODL"), KODL}});
  if (stato.isNull() || stato.toInt() != 1) return;
  const int KODP = GetODPDaODL(KODL);
  if (KODP == 0) return;
  const QString unita = TextOf(db.ScalarValue(QStringLiteral("SELECT IdUnitaProd FROM PRDODP WHERE KODP = :KODP"),
                                              {{QStringLiteral("KODP"), KODP}}))
                            .trimmed();
  if (unita.isEmpty()) return;

  // This comes first because the later statements read F.FlStato and O.FlStato from the row it
  // changes. The date is written as a literal in the form the connected database expects.
  EseguiODL(XSQLAggiorna, QStringLiteral("UPDATE PRDODLFasi SET FlStato = 2, DataLancio = ") +
                              db.FormatDataSQL(DataLancio) + QStringLiteral(" WHERE FlFaseEsterna = 0 AND KODL = ") +
                              k);
  // Only a production order still in state 1 moves to 2. One that is already further on, because
  // another of its work orders was launched earlier, keeps its state.
  EseguiODL(XSQLAggiorna, QStringLiteral("UPDATE PRDODP SET FlStato = 2 WHERE FlStato = 1 AND KODP = ") + N(KODP));
  // The withdrawal warehouse is the resource's own WIP warehouse if it has one, else that of its
  // department: resource 0 and department 7 give 7. If both are 0, the WHERE condition excludes
  // the component and its warehouse stays as it was. This must run before the next statement,
  // which copies IdMagazzinoScarico to the commitments.
  EseguiODL(XSQLAggiorna,
            QStringLiteral(
                "UPDATE C     SET C.IdMagazzinoScarico = CASE WHEN R.IdMagazzinoWip <> 0 THEN R.IdMagazzinoWip ELSE "
                "                CASE WHEN ISNULL( RE.IdMagazzinoWip, 0 ) <> 0 THEN RE.IdMagazzinoWip ELSE      "
                "                C.IdMagazzinoImpegno END END FROM PRDODLComponenti C INNER JOIN PRDODLFasi F ON ( "
                "F.KODL = C.KODL ) INNER JOIN PRDRisorse R ON ( R.IdRisorsa = F.IdRisorsa ) LEFT JOIN PRDReparti "
                "RE ON ( RE.IdReparto = R.IdReparto ) WHERE C.FlSfrido = 0 AND C.FlMaterialeDaTerzista = 0 AND "
                "C.FlArticoloSoloCosto = 0 AND R.IdRisorsa <> ''  AND ( ( CASE WHEN R.IdMagazzinoWip <> 0 THEN "
                "R.IdMagazzinoWip ELSE               CASE WHEN ISNULL( RE.IdMagazzinoWip, 0 ) <> 0 THEN "
                "RE.IdMagazzinoWip END END  ) <> 0 )  AND F.FlFaseEsterna = 0 AND F.KODL = ") +
                k);
  // MovImpegno names the document kind FlTipoDocum.
  EseguiODL(XSQLAggiorna,
            QStringLiteral("UPDATE M     SET M.IdMagazzino = CASE WHEN F.FlStato >= 2 THEN C.IdMagazzinoScarico ELSE "
                           "C.IdMagazzinoImpegno END FROM MovImpegno M INNER JOIN PRDODLComponenti C ON ( C.KODLC = "
                           "M.KDettaglio ) INNER JOIN PRDODLFasi F ON ( F.KODL = M.KRigoDoc ) WHERE C.FlSfrido = 0 AND "
                           "C.FlMaterialeDaTerzista = 0 AND C.FlArticoloSoloCosto = 0 AND M.FlTipoDocum = 33  AND "
                           "F.FlFaseEsterna = 0 AND M.KRigoDoc = ") +
                k);
  // The activities copy the state from the work order itself, so they can only follow after the
  // first update has stored 2.
  EseguiODL(XSQLAggiorna,
            QStringLiteral("UPDATE S   SET S.FlStato = O.FlStato FROM PRDODLFasiSK S INNER JOIN PRDODLFasi O "
                           "ON ( O.KODL = S.KODL ) WHERE O.FlFaseEsterna = 0 AND S.KODL = ") +
                k);
  // Binding the scheduled activities is an option of the production unit. If the unit is not found
  // or its flag is not 1, the launch ends without touching them. Activities already bound are
  // excluded, so they do not receive the launch mark.
  if (lkPRDUnitaProd->Locate(QStringLiteral("IdUnitaProd"), unita) &&
      InteroCampo(lkPRDUnitaProd, "FlVincolaLanciati") == 1)
    // Each activity it binds is marked: the cancel unbinds those alone.
    EseguiODL(XSQLAggiorna, QStringLiteral("UPDATE PRDODLFasiSK   SET FlVincolata = 1, FlVincolataLancio = 1 WHERE "
                                           "FlSchedulato = 1 AND FlVincolata = 0 AND KODL = ") +
                                k);
}

void TDMISPrb::AnnullaLanci(const QString& ListaKODL, QString& Errore) {
  // Errore is empty on success and on an empty list, and holds the message otherwise. Statements
  // completed before an error are not undone here.
  Errore.clear();
  try {
    const QList<qint64> chiavi = LeggiElencoChiavi(ListaKODL);
    if (chiavi.isEmpty()) return;
    // The list text is parsed into integers and rebuilt from them, so only numeric keys reach the
    // IN conditions of all the statements below.
    const QString L = ElencoChiaviSQL(chiavi);
    // Unlike LanciaODL, this does not test the previous state: each listed work order goes to 1,
    // so choosing which may be cancelled is up to the caller. It runs first because the activities
    // and the production order are set from this state.
    EseguiODL(XSQLAggiorna, QStringLiteral("UPDATE PRDODLFasi SET FlStato = 1, DataLancio = NULL WHERE KODL IN ( ") +
                                L + QStringLiteral(" )"));
    // The launch leaves IdMagazzinoImpegno as it is, so that column still holds the value to which
    // the withdrawal warehouse can return.
    EseguiODL(XSQLAggiorna,
              QStringLiteral("UPDATE C     SET C.IdMagazzinoScarico = C.IdMagazzinoImpegno FROM "
                             "PRDODLComponenti C INNER JOIN PRDODLFasi F ON ( F.KODL = C.KODL ) INNER JOIN "
                             "PRDRisorse R ON ( R.IdRisorsa = F.IdRisorsa ) WHERE C.FlSfrido = 0 AND "
                             "C.FlMaterialeDaTerzista = 0 AND R.IdRisorsa <> '' AND F.KODL IN ( ") +
                  L + QStringLiteral(" )"));
    // The work orders with serials, read whole before their release runs.
    QList<int> conMatricole;
    XSQLLeggiMatricole->Close();
    XSQLLeggiMatricole->SetSQLConnection(&Database());
    XSQLLeggiMatricole->SetCommandText(
        QStringLiteral(
            "SELECT DISTINCT KTestaDoc FROM MATDettMatricole WHERE FlTipoDocumento = 133 AND KTestaDoc IN ( ") +
        L + QStringLiteral(" )"));
    XSQLLeggiMatricole->Open();
    for (; !XSQLLeggiMatricole->Eof(); XSQLLeggiMatricole->Next())
      conMatricole << XSQLLeggiMatricole->Field(0)->AsInteger();
    XSQLLeggiMatricole->Close();
    // The serials module is required only if one of the work orders has serials; without any, the
    // cancellation works even when the module is absent.
    if (!conMatricole.isEmpty() && !DMIBMat) throw XException(QStringLiteral("Modulo matricole non disponibile"));
    // The reservations are released while the serial rows of the work order still exist; the
    // DELETE that removes those rows has to stay after this loop.
    for (int k : conMatricole) DMIBMat->AggiornaPrenotatoMatricoleDoc(1, 133, k, 0);
    EseguiODL(XSQLAggiorna,
              QStringLiteral("DELETE FROM MATDettMatricole WHERE FlTipoDocumento = 133 AND KTestaDoc IN ( ") + L +
                  QStringLiteral(" )"));
    // The activities take over the state already reset above, so each returns to 1 along with its
    // work order.
    EseguiODL(XSQLAggiorna,
              QStringLiteral("UPDATE S   SET S.FlStato = O.FlStato FROM PRDODLFasiSK S INNER JOIN PRDODLFasi "
                             "O ON ( O.KODL = S.KODL ) WHERE S.KODL IN ( ") +
                  L + QStringLiteral(" )"));
    // What else the launch changed goes back too, so that commitments,
    // production order and activities agree with work orders no longer
    // launched: the components' commitments on their commitment warehouse,
    // the production order planned again when none of its work orders is
    // launched, the activities the launch bound unbound (one bound before
    // the launch stays bound).
    EseguiODL(
        XSQLAggiorna,
        QStringLiteral("UPDATE M     SET M.IdMagazzino = C.IdMagazzinoImpegno FROM MovImpegno M INNER JOIN "
                       "PRDODLComponenti C ON ( C.KODLC = M.KDettaglio ) INNER JOIN PRDODLFasi F ON ( F.KODL = "
                       "M.KRigoDoc ) WHERE C.FlSfrido = 0 AND C.FlMaterialeDaTerzista = 0 AND C.FlArticoloSoloCosto = "
                       "0 AND M.FlTipoDocum = 33  AND F.FlFaseEsterna = 0 AND M.KRigoDoc IN ( ") +
            L + QStringLiteral(" )"));
    // The inner query looks at all work orders of the production order, not just those in the
    // list. If A is cancelled while B stays in state 2, the order remains launched; when B is
    // cancelled too, it goes back to 1.
    EseguiODL(
        XSQLAggiorna,
        QStringLiteral("UPDATE PRDODP SET FlStato = 1 WHERE FlStato = 2 AND KODP IN ( SELECT F.KODP FROM PRDODLFasi "
                       "F WHERE F.KODL IN ( ") +
            L +
            QStringLiteral(" ) ) AND NOT EXISTS ( SELECT 1 FROM PRDODLFasi G WHERE G.KODP = PRDODP.KODP AND "
                           "G.FlStato >= 2 )"));
    EseguiODL(XSQLAggiorna, QStringLiteral("UPDATE PRDODLFasiSK SET FlVincolata = 0, FlVincolataLancio = 0 WHERE "
                                           "FlVincolataLancio = 1 AND KODL IN ( ") +
                                L + QStringLiteral(" )"));
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    XSQLLeggiMatricole->Close();
    Errore = MessaggioDi(e);
  }
}

// ---------------------------------------------------------------------------
// Subcontractor order rows deleted

bool TDMISPrb::EliminaOrdiniTerzisti(const QString& ListaKR, QString& ErrMsg) {
  // Works in two passes: the first deletes the rows and frees the requests and work orders behind
  // them, the second puts right each order head that lost rows. An empty list is a success with
  // nothing done.
  ErrMsg.clear();
  TDataSet* tabelle[] = {TRSOrdiniT, TRSOrdiniR, TRSOrdiniTot, TRSRichiesteLav, TRSPRDODLFasi};
  try {
    const QList<qint64> chiavi = LeggiElencoChiavi(ListaKR);
    if (chiavi.isEmpty()) return true;
    // Reopened at the start so that the Locate calls below search current records and not those
    // left from an earlier use.
    for (TDataSet* t : tabelle) RiapriDataSet(t);
    TXDatabase& db = Database();

    struct Rigo {
      int testa, rigo;
    };
    QList<Rigo> righe;
    XSQLLeggiOrdiniCLV->Close();
    XSQLLeggiOrdiniCLV->SetSQLConnection(&db);
    XSQLLeggiOrdiniCLV->SetCommandText(QStringLiteral("SELECT KOrdTT, KOrdTR FROM CLVOrdiniRighe WHERE KOrdTR IN ( ") +
                                       ElencoChiaviSQL(chiavi) +
                                       QStringLiteral(" ) ORDER BY KOrdTT, NumOrdine, KOrdTR"));
    XSQLLeggiOrdiniCLV->Open();
    // The keys are copied out first because the loop below deletes these same rows. A requested
    // key that no longer exists in the table is not returned and is therefore passed over without
    // an error.
    for (; !XSQLLeggiOrdiniCLV->Eof(); XSQLLeggiOrdiniCLV->Next())
      righe << Rigo{XSQLLeggiOrdiniCLV->Field(0)->AsInteger(), XSQLLeggiOrdiniCLV->Field(1)->AsInteger()};
    XSQLLeggiOrdiniCLV->Close();

    QList<int> teste;
    for (const Rigo& r : righe) {
      // Each head is noted once, however many of its rows go: deleting three rows of the same
      // order leads to one recalculation in the second pass.
      if (!teste.contains(r.testa)) teste << r.testa;
      if (!TRSOrdiniR->Locate(QStringLiteral("KOrdTR"), r.rigo))
        throw XException(QStringLiteral("Errore in lettura rigo OT <%1>").arg(r.rigo));
      const int kRicLav = InteroCampo(TRSOrdiniR, "KRicLav");
      if (!TRSRichiesteLav->Locate(QStringLiteral("KRicLav"), kRicLav))
        throw XException(proceduremsg::ErroreRichiestaLavorazione(kRicLav));
      TRSRichiesteLav->Edit();
      // Clearing the flag and the row key detaches the request from the order row about to
      // disappear, so it no longer refers to a deleted key.
      ScriviIntero(TRSRichiesteLav, "FlGeneraOrd", 0);
      ScriviIntero(TRSRichiesteLav, "KOrdTR", 0);
      TRSRichiesteLav->Post();
      const int kRigoDoc = InteroCampo(TRSRichiesteLav, "KRigoDoc");
      // A request of kind 32 comes from a work order, whose key is in KRigoDoc. Without its
      // subcontractor row that work order is no longer launched, so it returns to state 1 with an
      // empty launch date. Requests of other kinds have no work order to reset.
      if (InteroCampo(TRSRichiesteLav, "FlTipoDoc") == 32 && kRigoDoc != 0) {
        if (!TRSPRDODLFasi->Locate(QStringLiteral("KODL"), kRigoDoc))
          throw XException(proceduremsg::ErroreLetturaODL(kRigoDoc));
        TRSPRDODLFasi->Edit();
        ScriviIntero(TRSPRDODLFasi, "FlStato", 1);
        TRSPRDODLFasi->FieldByName(QStringLiteral("DataLancio"))->Clear();
        TRSPRDODLFasi->Post();
      }
      EseguiODL(XSQLAggiorna, QStringLiteral("DELETE FROM DettQtaDoc WHERE FlTipoDocumento = 22 AND KTestaDoc = ") +
                                  N(r.testa) + QStringLiteral(" AND KRigoDoc = ") + N(r.rigo));
      // The detail keys must be read before CLVOrdiniDet is emptied, since the quantity details of
      // kind 97 can be found through them alone. Deletion goes from the innermost level outwards:
      // quantity details, detail rows, then the order row.
      QList<qint64> dettagli;
      XSQLLeggiOrdiniCLVD->Close();
      XSQLLeggiOrdiniCLVD->ParamByName(QStringLiteral("KOrdTR"))->SetAsInteger(r.rigo);
      XSQLLeggiOrdiniCLVD->Open();
      for (; !XSQLLeggiOrdiniCLVD->Eof(); XSQLLeggiOrdiniCLVD->Next())
        dettagli << XSQLLeggiOrdiniCLVD->Field(0)->AsInteger();
      XSQLLeggiOrdiniCLVD->Close();
      for (qint64 d : dettagli)
        EseguiODL(
            XSQLAggiorna,
            QStringLiteral("DELETE FROM DettQtaDoc WHERE FlTipoDocumento = 97 AND KTestaDoc = 0 AND KRigoDoc = ") +
                N(d));
      // The check keeps an empty key list from producing an IN condition with nothing in it, which
      // is not valid SQL.
      if (!dettagli.isEmpty())
        EseguiODL(XSQLAggiorna, QStringLiteral("DELETE FROM CLVOrdiniDet WHERE KOrdTR = ") + N(r.rigo) +
                                    QStringLiteral(" AND KOrdTD IN ( ") + ElencoChiaviSQL(dettagli) +
                                    QStringLiteral(" )"));
      TRSOrdiniR->Delete();
    }

    // Runs only after all rows are gone, so that totals and states are calculated from the final
    // set of remaining rows.
    for (int kt : teste) {
      if (!TRSOrdiniT->Locate(QStringLiteral("KOrdTT"), kt))
        throw XException(QStringLiteral("Errore in lettura testa OT <%1>").arg(kt));
      // Read now because the head may be deleted below, while the supplier's balances must be
      // updated in either case.
      const QString fornitore = TestoCampo(TRSOrdiniT, "IdFornitore");
      qRigheOrdiniCLV->Close();
      qRigheOrdiniCLV->SetSQLConnection(&db);
      qRigheOrdiniCLV->ParamByName(QStringLiteral("KTesta"))->SetAsInteger(kt);
      qRigheOrdiniCLV->Open();
      // If rows remain, the order lives on and its totals and states are recalculated. If none
      // remain, the head goes as well, with its totals deleted before it, and the commitments of
      // the order are refreshed.
      if (!qRigheOrdiniCLV->IsEmpty()) {
        RiapriDataSet(TRSOrdiniTot);
        TXQuery appo;
        appo.SetSQLConnection(&db);
        // The head comes from the table, the remaining rows from the query just opened, and the
        // totals go to TRSOrdiniTot. The query therefore has to stay open until the calculation
        // returns.
        TXParam_TotaliDocs P;
        P.FlTipoDocumento = 22;
        P.DST = TRSOrdiniT;
        P.DSR = qRigheOrdiniCLV;
        P.DSTotDoc = nullptr;
        P.DSTotali = TRSOrdiniTot;
        P.QAppo = &appo;
        P.TipoOperazione = 1;
        P.FlScadenzeVariabili = false;
        if (!CalcolaTotaliDocs(P, false)) throw XException(QStringLiteral("Errore in calcolo totali ordine terzista"));
        qRigheOrdiniCLV->Close();
        // The head is put in edit before the two state calls and posted here after them, so that
        // totals and states are saved in one record.
        InModifica(TRSOrdiniT);
        if (!Terzisti().AggiornaStatoTestaOT(kt, TRSOrdiniT, true))
          throw XException(QStringLiteral("Errore in aggiornamento stato testa OT <%1>").arg(kt));
        Terzisti().AggiornaStatoRieTestaOT(kt, TRSOrdiniT, true);
        TRSOrdiniT->Post();
      } else {
        qRigheOrdiniCLV->Close();
        EseguiODL(XSQLAggiorna, QStringLiteral("DELETE FROM CLVOrdiniTot WHERE KOrdTT = ") + N(kt));
        TRSOrdiniT->Delete();
        if (!Magazzino().AggiornaMovImpegno(22, kt, -1))
          throw XException(QStringLiteral("Errore in aggiornamento movimenti impegno OT <%1>").arg(kt));
      }
      if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
      if (!DMIBbas->AggiornaSaldiCF(QStringLiteral("FO"), fornitore, 22))
        throw XException(QStringLiteral("Errore in aggiornamento progressivi fornitore"));
    }
    return true;
  } catch (const EAbort&) {
    qRigheOrdiniCLV->Close();
    // Inside a transaction the tables may hold changes that a rollback will undo, so they are
    // closed and not left showing them; the next call reopens them. Without a transaction they
    // stay open.
    if (Database().InTransaction())
      for (TDataSet* t : tabelle) ChiudiSenzaErrori(t);
    throw;
  } catch (const std::exception& e) {
    // The row and detail queries may have been interrupted in mid-read, so they are closed here as
    // well; closing one that is already closed does no harm.
    XSQLLeggiOrdiniCLV->Close();
    XSQLLeggiOrdiniCLVD->Close();
    qRigheOrdiniCLV->Close();
    if (Database().InTransaction())
      for (TDataSet* t : tabelle) ChiudiSenzaErrori(t);
    ErrMsg = MessaggioDi(e);
  }
  return false;
}
