// TDMISPrp: the scheduled activities realigned with their work orders, the
// tests on scheduled and hand-changed activities, the scheduling cancelled,
// and the Gantt settings of a production unit.
#include "erp/procedures/DMI_SPrp.h"

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/procedures/ProcedureSql.h"
#include "erp/procedures/ProductionProcedures.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/gantt/BRVGantt.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/kIMainFN.h"

#include <QColor>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace sqlrows;
using procedurehelpers::ChiudiSenzaErrori;
using procedurehelpers::N;
using procedurehelpers::Parametro;

// Null until CreaDMISPrp has run, and null again once the module it points to is destroyed.
TDMISPrp* DMISPrp = nullptr;

namespace {

// The keys are written into the text of an IN list, so this bounds the length of each statement:
// 1200 keys run as blocks of 500, 500 and 200.
constexpr int kChiaviPerBlocco = 500;

// The highest mark of the activities of a production order or of a work
// order (the one not 0), both values bound: one text for every server.
QString TestPortabile(const char* colonna, bool soloNonSchedulate) {
  // The tests on 0 switch off the side that was not given. With KODP 0 and KODL 42 only the rows
  // of work order 42 count, and rows whose KODP is 0 do not slip in. When both are given, a match
  // on either is enough.
  return QStringLiteral("SELECT Max( %1 )\r\nFROM PRDODLFasiSK\r\nWHERE ").arg(QLatin1String(colonna)) +
         (soloNonSchedulate ? QStringLiteral("FlSchedulato = 0 AND ") : QString()) +
         QStringLiteral("( ( :KODP <> 0 AND KODP = :KODP ) OR ( :KODL <> 0 AND KODL = :KODL ) )");
}

// One row of a result by column name.
struct Riga {
  // The two lists run in parallel: the value at index i belongs to the name at index i.
  QStringList nomi;
  QVariantList valori;
};

}  // namespace

TDMISPrp::TDMISPrp(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISPrp")) {
  XSQLRiallinea = Statement("XSQLRiallinea");
  XSQLAggiorna = Statement("XSQLAggiorna");
  TRSPRDODLFasiSK = Client("TRSPRDODLFasiSK", "PRDODLFasiSK", "KODLSK = -1");
  XSQLTestSchedulato =
      Statement("XSQLTestSchedulato", TestPortabile("FlSchedulato", false).split(QStringLiteral("\r\n")));
  XSQLTestModificato =
      Statement("XSQLTestModificato", TestPortabile("FlModManuale", true).split(QStringLiteral("\r\n")));
  XSQLLeggiODLSK = Statement(
      "XSQLLeggiODLSK", {QStringLiteral("SELECT SK.KODLSK, F.KODL, F.KODP"), QStringLiteral("FROM PRDODLFasiSK SK"),
                         QStringLiteral("INNER JOIN PRDODLFasi F ON ( F.KODL = SK.KODL )"),
                         QStringLiteral("WHERE SK.KODL = :KODL AND F.FlStato < 3 AND F.NumSequenza >= :NSeq"),
                         QStringLiteral("ORDER BY F.KODP, F.NumSequenza")});
  SetDatabase(nullptr);
  RegistraProcedureProduzioneSqlite();
}

TDMISPrp::~TDMISPrp() {
  // The test matters when a newer module has taken the global: destroying the older one then
  // leaves the pointer alone.
  if (DMISPrp == this) DMISPrp = nullptr;
}

TDMISPrp* CreaDMISPrp(QObject* owner) {
  DMISPrp = XCreaDataModule<TDMISPrp>(QString::fromLatin1(kDMISPrpClassName), owner);
  return DMISPrp;
}

// The base module runs each text as it was written. An override has to return the same result for
// the same text if LeggiTest is to recognise the statement it already holds.
QString TDMISPrp::Prepara(const QString& testo) { return testo; }

void TDMISPrp::AggiornaImpegniSK(int KODP) {
  TXStoredProc sp;
  // The procedure runs on the module's own connection, so it sees the dates that
  // AnnullaSchedulazione has just written there. The parameter is created by hand and must exist
  // before it is looked up by name.
  sp.SetDatabase(&Database());
  sp.SetStoredProcName(QStringLiteral("spPRDAggiornaImpegniSK"));
  sp.Params().CreateParam(ftInteger, QStringLiteral("KODP"), ptInput);
  sp.ParamByName(QStringLiteral("KODP"))->SetAsInteger(KODP);
  sp.ExecProc();
}

// ---------------------------------------------------------------------------
// Realignment

bool TDMISPrp::RiallineaAttivita(const QStringList* ListaKODL) {
  // A null list is a success with nothing done, and so is an empty one, since no block is ever
  // filled.
  if (!ListaKODL) return true;
  return EsitoRegola(
      [&](const QString& testo) {
        // The failure may come while the rows of a block are still being read, so the shared
        // statement is closed before the message waits for the user.
        XSQLRiallinea->Close();
        MostraMessaggio(testo, mtWarning, {mbOK});
      },
      [&] {
        QStringList blocco;
        for (const QString& testo : *ListaKODL) {
          bool ok = false;
          // Each key must parse as a whole number because it ends up in the SQL text itself: " 15
          // " passes as 15, while an empty or alphabetic entry raises. A bad entry at position 700
          // is met after the first 500 keys have been realigned.
          const qint64 k = testo.trimmed().toLongLong(&ok);
          if (!ok) throw XException(proceduremsg::ElencoChiaviNonValido(testo));
          blocco << N(k);
          if (blocco.size() == kChiaviPerBlocco) {
            RiallineaBloccoAttivita(blocco.join(QStringLiteral(", ")));
            blocco.clear();
          }
        }
        // The last, shorter block; the test keeps an empty IN list from being run when the count
        // is an exact multiple of the block size.
        if (!blocco.isEmpty()) RiallineaBloccoAttivita(blocco.join(QStringLiteral(", ")));
        return true;
      });
}

void TDMISPrp::RiallineaBloccoAttivita(const QString& L) {
  // The order of the steps matters. Free activities are deleted first, the surviving ones are
  // updated, and then work orders left without an activity get a new one. A free activity is
  // therefore rebuilt from its work order rather than updated, and it does not come back if the
  // order no longer meets the conditions of the SELECT.
  TXDatabase& db = Database();
  auto esegui = [&](const QString& sql) {
    XSQLRiallinea->Close();
    XSQLRiallinea->SetSQLConnection(&db);
    XSQLRiallinea->SetCommandText(Prepara(sql));
    XSQLRiallinea->ExecSQL();
  };
  // One flag other than 0 is enough to keep the row.
  esegui(QStringLiteral("DELETE FROM PRDODLFasiSK WHERE FlSchedulato = 0 AND FlModManuale = 0 AND FlVincolata = 0 AND "
                        "KODL IN ( ") +
         L + QStringLiteral(" )"));
  const XSqlDialect& dialect = db.Dialect();
  // After the delete above, the rows that still match are the bound ones: they take the
  // quantities, times and resource of the work order but keep their bound date, which is not in
  // the list.
  esegui(dialect.UpdateJoined(
      QStringLiteral("PRDODLFasiSK"), QStringLiteral("S"),
      {QStringLiteral("QuantitaODL = O.Quantita"), QStringLiteral("FlStato = O.FlStato"),
       QStringLiteral("TempoSetup = O.TempoSetup"), QStringLiteral("TempoLavorazione = O.TempoLavorazione"),
       QStringLiteral("IdRisorsa = O.IdRisorsa"), QStringLiteral("QuantitaRie = O.QuantitaRie")},
      QStringLiteral("PRDODLFasi O"), QStringLiteral("( O.KODL = S.KODL )"),
      QStringLiteral("S.FlSchedulato = 0 AND S.FlModManuale = 0 AND S.KODL IN ( ") + L + QStringLiteral(" )")));
  // Hand-changed activities were left out above and keep their own quantities and times, but they
  // still follow the status of the work order. Status 3 is not carried over, and rows that already
  // agree are not written.
  esegui(dialect.UpdateJoined(QStringLiteral("PRDODLFasiSK"), QStringLiteral("S"),
                              {QStringLiteral("FlStato = O.FlStato")}, QStringLiteral("PRDODLFasi O"),
                              QStringLiteral("( O.KODL = S.KODL )"),
                              QStringLiteral("S.FlSchedulato = 0 AND O.FlStato IN ( 0, 1, 2, 4 ) AND S.FlStato <> "
                                             "O.FlStato AND S.KODL IN ( ") +
                                  L + QStringLiteral(" )")));

  // The work orders without activity, read whole before the appends.
  XSQLRiallinea->Close();
  // The aliases are the field names of the activity table, because the append below copies by
  // name. The grouping folds several requests of one production order into a single row with the
  // highest priority: levels 3 and 7 give 7, and no request at all gives 5. Without it the join
  // would yield one activity per request. A work order with any surviving activity is excluded by
  // the test on S.KODL.
  XSQLRiallinea->SetCommandText(Prepara(
      QStringLiteral(
          "SELECT O.KODL, O.KODP, O.NumSequenza, O.Quantita AS QuantitaODL, O.Quantita, O.FlStato, "
          "O.TempoSetup, O.TempoLavorazione, O.IdRisorsa, O.QuantitaRie, O.DataInizio AS DataVincolata, MAX( "
          "COALESCE( R.LivPriorita, 5 )) AS LivPriorita FROM PRDODLFasi O INNER JOIN PRDODP ODP ON ( ODP.KODP = "
          "O.KODP AND ODP.FlStato IN ( 0, 1, 2, 3 ) ) LEFT JOIN PRDRichieste R ON ( R.KODP = O.KODP ) LEFT "
          "JOIN PRDODLFasiSK S ON ( S.KODL = O.KODL ) WHERE O.Quantita <> 0 AND O.FlStato IN ( 0, 1, 2 ) AND "
          "O.KODL IN ( ") +
      L +
      QStringLiteral(
          " ) AND S.KODL IS NULL GROUP BY O.KODL, O.KODP, O.NumSequenza, O.Quantita, O.FlStato, O.TempoSetup, "
          "O.TempoLavorazione, O.IdRisorsa, O.QuantitaRie, O.DataInizio ORDER BY O.KODP, O.NumSequenza, "
          "O.KODL")));
  QList<Riga> nuove;
  XSQLRiallinea->Open();
  for (; !XSQLRiallinea->Eof(); XSQLRiallinea->Next()) {
    Riga r;
    for (int i = 0; i < int(XSQLRiallinea->Fields().size()); ++i) {
      r.nomi << XSQLRiallinea->Field(i)->FieldName();
      r.valori << XSQLRiallinea->Field(i)->Value();
    }
    nuove << r;
  }
  XSQLRiallinea->Close();
  if (!nuove.isEmpty()) {
    RiapriDataSet(TRSPRDODLFasiSK);
    for (const Riga& r : nuove) {
      TRSPRDODLFasiSK->Append();
      for (int i = 0; i < r.nomi.size(); ++i) {
        // The activity's own key is never taken from the result, and a column that the table lacks
        // is passed over.
        if (r.nomi[i].compare(QLatin1String("KODLSK"), Qt::CaseInsensitive) == 0) continue;
        if (TXField* f = TRSPRDODLFasiSK->FindField(r.nomi[i])) f->SetValue(r.valori[i]);
      }
      TRSPRDODLFasiSK->Post();
    }
  }

  // The last two deletes are not limited to the keys of the block: they sweep the whole table,
  // whatever the flags, so even scheduled or bound activities go when their work order no longer
  // exists.
  esegui(
      QStringLiteral("DELETE FROM PRDODLFasiSK WHERE NOT EXISTS ( SELECT 1 FROM PRDODLFasi O WHERE O.KODL = "
                     "PRDODLFasiSK.KODL )"));
  // The same sweep for activities whose production order has a negative status.
  esegui(
      QStringLiteral("DELETE FROM PRDODLFasiSK WHERE KODL IN ( SELECT F.KODL FROM PRDODLFasi F INNER JOIN PRDODP O "
                     "ON ( O.KODP = F.KODP ) WHERE O.FlStato < 0 )"));
}

// ---------------------------------------------------------------------------
// Tests

bool TDMISPrp::LeggiTest(TXSQLDataSet* ds, const char* colonna, bool soloNonSchedulate, int KODP, int KODL) {
  // With both keys 0 the query could match no row, so the answer is given without running it.
  if (KODP == 0 && KODL == 0) return false;
  TXDatabase& db = Database();
  const QString pronto = Prepara(TestPortabile(colonna, soloNonSchedulate));
  ds->Close();
  ds->SetSQLConnection(&db);
  // The text is assigned again only when it differs, so repeated tests reuse the statement as it
  // stands. The parameters are set after this, on the final text.
  if (ds->CommandText() != pronto) ds->SetCommandText(pronto);
  Parametro(ds, "KODP", KODP);
  Parametro(ds, "KODL", KODL);
  ds->Open();
  // MAX without grouping returns one row even when nothing matches, with NULL in it, hence the
  // null test. Flags 0, 1, 0 give 1 and so true; all 0 gives false.
  const bool uno = !ds->Eof() && !ds->Field(0)->IsNull() && ds->Field(0)->AsInteger() == 1;
  ds->Close();
  return uno;
}

bool TDMISPrp::CheckAttivitaSchedulata(int KODP, int KODL) {
  return LeggiTest(XSQLTestSchedulato, "FlSchedulato", false, KODP, KODL);
}

bool TDMISPrp::CheckAttivitaModificata(int KODP, int KODL) {
  // Activities already scheduled are left out by the query, so a hand change on one of them does
  // not make this true.
  return LeggiTest(XSQLTestModificato, "FlModManuale", true, KODP, KODL);
}

// ---------------------------------------------------------------------------
// Scheduling cancelled

void TDMISPrp::AnnullaSchedulazione(TDataSet* dsDatiODL, int KDOL, int NumSeq) {
  // Both branches do the same work on different sources: they reset the flags of each activity
  // without events and remember its keys. The common part then clears the dates of those work
  // orders and recomputes their production orders from what remains.
  TXDatabase& db = Database();
  try {
    TDMISPrb* prb = DMISPrb;
    // Checked before anything is changed, since both branches need this module to decide which
    // activities to skip.
    if (!prb) throw XException(QStringLiteral("Modulo procedure di produzione non disponibile"));
    QList<qint64> odl;
    QList<int> odp;
    // Each key is kept once, so a production order with several work orders is recomputed a single
    // time.
    auto ricorda = [&](int kodl, int kodp) {
      if (!odl.contains(kodl)) odl << kodl;
      if (!odp.contains(kodp)) odp << kodp;
    };
    auto azzera = [](TDataSet* ds) {
      ds->Edit();
      ds->FieldByName(QStringLiteral("FlVincolata"))->SetAsInteger(0);
      ds->FieldByName(QStringLiteral("FlSchedulato"))->SetAsInteger(0);
      ds->Post();
    };
    if (dsDatiODL) {
      // Both values come from the row the caller stands on, so they are read before the new index
      // and filter can move the cursor.
      const int kodp = InteroCampo(dsDatiODL, "KODP");
      const int sequenza = InteroCampo(dsDatiODL, "_NumSequenza");
      if (auto* cds = dynamic_cast<TXCustomClientDataSet*>(dsDatiODL))
        cds->SetIndexFieldNames(QStringLiteral("KODP;_NumSequenza;KODL"));
      // With KODP 12 and sequence 30 on the current row, the steps 30 and 40 of that order are
      // visited and 10 and 20 are not. The loop edits only FlVincolata and FlSchedulato, which are
      // in neither the filter nor the index, so a post does not move or hide a row under the
      // cursor.
      dsDatiODL->SetFilter(QStringLiteral("( KODP = ") + N(kodp) +
                           QStringLiteral(" ) AND ( FlStato < 3 ) AND ( _NumSequenza >= ") + N(sequenza) +
                           QStringLiteral(" )"));
      dsDatiODL->SetFiltered(true);
      for (dsDatiODL->First(); !dsDatiODL->Eof(); dsDatiODL->Next()) {
        const int kodl = InteroCampo(dsDatiODL, "KODL");
        // A skipped activity keeps its flags, and its keys are not remembered on its account.
        if (prb->CheckEventiJob(kodl, InteroCampo(dsDatiODL, "KODLSK"))) continue;
        ricorda(kodl, InteroCampo(dsDatiODL, "KODP"));
        azzera(dsDatiODL);
      }
    } else {
      RiapriDataSet(TRSPRDODLFasiSK);
      struct Attivita {
        int kodlsk, kodl, kodp;
      };
      // The keys are read whole and the query is closed before the loop, which edits the same
      // table the query reads from.
      QList<Attivita> attivita;
      XSQLLeggiODLSK->Close();
      XSQLLeggiODLSK->SetSQLConnection(&db);
      Parametro(XSQLLeggiODLSK, "KODL", KDOL);
      Parametro(XSQLLeggiODLSK, "NSeq", NumSeq);
      XSQLLeggiODLSK->Open();
      for (; !XSQLLeggiODLSK->Eof(); XSQLLeggiODLSK->Next())
        attivita << Attivita{InteroCampo(XSQLLeggiODLSK, "KODLSK"), InteroCampo(XSQLLeggiODLSK, "KODL"),
                             InteroCampo(XSQLLeggiODLSK, "KODP")};
      XSQLLeggiODLSK->Close();
      for (const Attivita& a : attivita) {
        if (prb->CheckEventiJob(a.kodl, a.kodlsk)) continue;
        // An activity that was just read but cannot be found stops the whole operation instead of
        // being passed over while still scheduled.
        if (!TRSPRDODLFasiSK->Locate(QStringLiteral("KODLSK"), a.kodlsk))
          throw XException(QStringLiteral("Errore in lettura attività <%1>").arg(a.kodlsk));
        ricorda(a.kodl, a.kodp);
        azzera(TRSPRDODLFasiSK);
      }
    }
    auto esegui = [&](const QString& sql) {
      XSQLAggiorna->Close();
      XSQLAggiorna->SetSQLConnection(&db);
      XSQLAggiorna->SetCommandText(Prepara(sql));
      XSQLAggiorna->ExecSQL();
    };
    // The dates must be cleared before the loop below, which takes its MIN and MAX from these
    // rows. The test avoids an empty IN list; in that case no production order was remembered
    // either.
    if (!odl.isEmpty())
      esegui(
          QStringLiteral("UPDATE PRDODLFasi  SET DataInizioSk = NULL ,  DataFineSk = NULL ,  DataImpegnoCompSK = NULL "
                         "WHERE KODL IN ( ") +
          ElencoChiaviSQL(odl) + QStringLiteral(" )"));
    // An open end stays open: the far date stands for it in the MAX and
    // becomes NULL again (a date literal of the server, compared as a date).
    const QString fine = db.FormatDataSQL(QDate(2100, 12, 31));
    // MIN ignores NULL, so the start is the earliest among the work orders still dated, or NULL
    // when none is. For the end, 10 May and 20 May give 20 May, while 10 May and an open end give
    // the far date, which NULLIF turns into NULL.
    for (int p : odp) {
      esegui(db.Dialect().UpdateJoined(
          QStringLiteral("PRDODP"), QStringLiteral("OP"),
          {QStringLiteral("DataInizioSk = OL.DataInizioSk"),
           QStringLiteral("DataFineSk = NULLIF( OL.DataFineSk, %1 )").arg(fine)},
          QStringLiteral("( SELECT KODP, MIN( DataInizioSk ) AS DataInizioSk, MAX( COALESCE( DataFineSk, %1 ) ) AS "
                         "DataFineSk FROM PRDODLFasi WHERE KODP = %2 GROUP BY KODP ) OL")
              .arg(fine, N(p)),
          QStringLiteral("OL.KODP = OP.KODP"), QString()));
      // Run after the update, so that the procedure finds the new dates of the production order.
      AggiornaImpegniSK(p);
    }
  } catch (...) {
    // The statements are shared members, so they are not left open for the next call. The
    // exception then goes on to the caller unchanged.
    XSQLLeggiODLSK->Close();
    XSQLAggiorna->Close();
    // Within a transaction the caller may roll back, and the rows held by the table would then
    // show flags that the database no longer has.
    if (db.InTransaction()) {
      ChiudiSenzaErrori(TRSPRDODLFasiSK);
    }
    throw;
  }
}

// ---------------------------------------------------------------------------
// Gantt settings

bool ColoreConfigGantt(int valore, int& colore) {
  // The target is left untouched here, which is how the caller's default survives.
  if (valore < 0) return false;
  // Small numbers are read as an index and never as a raw colour: 3 gives the fourth entry of the
  // table, while 255 is taken as it is.
  colore = valore < kNumeroColori ? ColoreTabella(valore).colore : valore;
  return true;
}

TXPRPConfiguraGantt::TXPRPConfiguraGantt(const QString& IdUnitaProd, TXDatabase* db) {
  // The member initialisers have already set the defaults when the body runs, so leaving early
  // keeps them all. Once a row is found, colours and templates replace a default only with a
  // usable value, while sizes, flags and the date format are always overwritten.
  TXDatabase& conn = moduleconnection::Resolve(db);
  TXSQLDataSet ds;
  ds.SetSQLConnection(&conn);
  ds.SetCommandText(QStringLiteral("SELECT * FROM PRPGanttCfg WHERE IdUnitaProd = :IdUnitaProd"));
  ds.ParamByName(QStringLiteral("IdUnitaProd"))->SetAsString(IdUnitaProd);
  ds.Open();
  // AssegnaConfigGantt tests this flag and leaves the chart alone when it is false.
  CFGValida = !ds.Eof();
  if (!CFGValida) {
    ds.Close();
    return;
  }
  auto intero = [&](const char* nome) { return InteroCampo(&ds, nome); };
  // The default stays in three cases: the column does not exist, it is NULL, or its value is
  // negative.
  auto colore = [&](const char* nome, int& campo) {
    const TXField* f = ds.FindField(QLatin1String(nome));
    if (f && !f->IsNull()) ColoreConfigGantt(f->AsInteger(), campo);
  };
  // Only 1 counts as true; any other number is false.
  auto flag = [&](const char* nome) { return intero(nome) == 1; };
  // A blank template keeps the default text. Trimming serves the test only: the stored value keeps
  // its outer spaces.
  auto modello = [&](const char* nome, QString& campo) {
    const QString v = TestoCampo(&ds, QLatin1String(nome));
    if (!v.trimmed().isEmpty()) campo = v;
  };
  colore("ClBordoColonna", ClBordoColonna);
  colore("ClPerChiusura", ClPerChiusura);
  colore("ClPerPausa", ClPerPausa);
  colore("ClSfondoGruppo", ClSfondoGruppo);
  colore("ClSfondoSx", ClSfondoSx);
  colore("ClSfondoDx", ClSfondoDx);
  colore("ClSfondoExtraDx", ClSfondoExtraDx);
  colore("ClTitoloSx", ClTitoloSx);
  colore("ClTitoloDx", ClTitoloDx);
  colore("ClSfondoElem", ClSfondoElem);
  colore("ClBordoEstElem", ClBordoEstElem);
  colore("ClBordoSelElem", ClBordoSelElem);
  colore("ClBordoUnSelElem", ClBordoUnSelElem);
  DimBordoElem = intero("DimBordoElem");
  DimColonna = intero("DimColonna");
  FormatoDate = TestoCampo(&ds, QStringLiteral("FormatoDate"));
  AltezzaRiga = intero("AltezzaRiga");
  AltezzaTitolo = intero("AltezzaTitolo");
  FlMostraGGChiusura = flag("FlMostraGGChiusura");
  DimTestoSx = intero("DimTestoSx");
  colore("ClTestoSx", ClTestoSx);
  DimTestoElem = intero("DimTestoElem");
  colore("ClTestoElem", ClTestoElem);
  DimTestoTitoloSx = intero("DimTestoTitoloSx");
  colore("ClTestoTitoloSx", ClTestoTitoloSx);
  DimTestoTitoloDx = intero("DimTestoTitoloDx");
  colore("ClTestoTitoloDx", ClTestoTitoloDx);
  // The defaults 150, 120 and 350 of these three widths hold only for a unit without a row.
  DimODP = intero("DimODP");
  DimRisorsa = intero("DimRisorsa");
  DimDesRisorsa = intero("DimDesRisorsa");
  colore("ClSfondoSimula", ClSfondoSimula);
  colore("ClSfondoProv", ClSfondoProv);
  colore("ClSfondoPian", ClSfondoPian);
  colore("ClSfondoLanc", ClSfondoLanc);
  colore("ClSfondoInCor", ClSfondoInCor);
  colore("ClSfondoEvaso", ClSfondoEvaso);
  colore("ClSfondoEsterna", ClSfondoEsterna);
  colore("ClSfondoNonSchedulabile", ClSfondoNonSchedulabile);
  colore("ClBarraCompl", ClBarraCompl);
  FlMostraBarraCompl = flag("FlMostraBarraCompl");
  // The column and the member have different names here, so a search for one does not find the
  // other.
  colore("ClBordoEviden", ClBordoEvidElem);
  FlMostraStatoODL = flag("FlMostraStatoODL");
  modello("CaptionGanttR", CaptionGanttR);
  modello("HintGanttR", HintGanttR);
  modello("CaptionGanttO", CaptionGanttO);
  modello("HintGanttO", HintGanttO);
  ds.Close();
}

void TDMISPrp::AssegnaConfigGantt(TXPRPConfiguraGantt* ConfigGantt, TGantt* gGantt) {
  // A configuration without a row is not applied, so the chart keeps the look it already has
  // instead of receiving zero sizes and black colours.
  if (!ConfigGantt || !gGantt || !ConfigGantt->CFGValida) return;
  const TXPRPConfiguraGantt& c = *ConfigGantt;
  // The settings hold blue in the high byte and Qt expects red there, so every colour passes
  // through this conversion: 16711680 (0xFF0000) is blue as a setting but would be red if given to
  // QColor directly.
  auto qc = [](int colore) { return QColor::fromRgb(ColoreRGB(colore)); };
  // Only the general look is set by this method. The background colours by order status, the
  // widths of the order and resource columns and the caption and hint templates stay in the
  // configuration object.
  TGanttColors* col = gGantt->Colors();
  col->SetBorderGrid(qc(c.ClBordoColonna));
  col->SetLeftBackground(qc(c.ClSfondoSx));
  col->SetRightBackground(qc(c.ClSfondoDx));
  col->SetRightExtraBackground(qc(c.ClSfondoExtraDx));
  col->SetClosedPeriod(qc(c.ClPerChiusura));
  col->SetStoppedPeriod(qc(c.ClPerPausa));
  col->SetGroupsBackground(qc(c.ClSfondoGruppo));
  col->SetLeftTitle(qc(c.ClTitoloSx));
  col->SetRightTitle(qc(c.ClTitoloDx));
  col->SetItemsBackground(qc(c.ClSfondoElem));
  col->SetItemsExternBorder(qc(c.ClBordoEstElem));
  col->SetItemsSelectedBorder(qc(c.ClBordoSelElem));
  col->SetItemsUnselectedBorder(qc(c.ClBordoUnSelElem));
  gGantt->SetItemsBorderWidth(c.DimBordoElem);
  col->SetItemsLinkedBorder(qc(c.ClBordoEvidElem));
  col->SetItemsFinished(qc(c.ClBarraCompl));
  gGantt->SetDateCellWidth(c.DimColonna);
  gGantt->SetDateFormat(c.FormatoDate);
  gGantt->SetRowHeight(c.AltezzaRiga);
  gGantt->SetTitleHeight(c.AltezzaTitolo);
  gGantt->SetShowClosedDate(c.FlMostraGGChiusura);
  gGantt->SetShowStatus(c.FlMostraStatoODL);
  TGanttFonts* fonts = gGantt->Fonts();
  // The font is a copy of the chart's own, so family and style are preserved and only the size
  // changes. Qt requires a point size above 0, so a size of 0 leaves the current one in place.
  auto dimensione = [](QFont f, int punti) {
    if (punti > 0) f.setPointSize(punti);
    return f;
  };
  fonts->SetLeft(dimensione(fonts->Left(), c.DimTestoSx));
  fonts->SetLeftColor(qc(c.ClTestoSx));
  fonts->SetItems(dimensione(fonts->Items(), c.DimTestoElem));
  fonts->SetItemsColor(qc(c.ClTestoElem));
  fonts->SetLeftTitle(dimensione(fonts->LeftTitle(), c.DimTestoTitoloSx));
  fonts->SetLeftTitleColor(qc(c.ClTestoTitoloSx));
  fonts->SetRightTitle(dimensione(fonts->RightTitle(), c.DimTestoTitoloDx));
  fonts->SetRightTitleColor(qc(c.ClTestoTitoloDx));
}
