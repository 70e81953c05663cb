/*
 * Prices the operator time of one production movement by hourly bands. The constructor reads, for
 * each activity type among the movement's events, the bands valid on each day worked, and stores
 * them as dated pieces in seconds from midnight. CalcolaCosto then walks each event across the
 * pieces of its type and charges the seconds spent in each at the rate GetCostoDay gives for that
 * day. The walk depends on the order in which the constructor stored the pieces.
 */
#include "erp/procedures/FasceOrarie.h"

#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"

using namespace sqlrows;

namespace {

// The valued events of the operator on the movement; the bands' and the
// walk's reads share the conditions. The operator key is an integer column
// compared as text, so that the empty text (every operator) binds on every
// server.
const char* const kCondizioniEventi =
    "FROM PRDEventiJob E INNER JOIN PRDEventiDef D ON ( D.IdEvento = E.IdEvento ) INNER JOIN PRDOperatori O ON ( "
    "O.IdOperatore = E.IdOperatore ) INNER JOIN PRDRisorse R ON ( R.IdRisorsa = E.IdRisorsa AND R.FlNonAssistita = 0 "
    ") WHERE E.KMovimentiBM = :KMovimentoBM  AND ( :IdOperatore = '' OR CAST( E.IdOperatore AS VARCHAR( 20 ) ) = "
    ":IdOperatore )  AND E.KODL <> 0 AND E.FlAddebitoODL = 1  AND E.FlRaggEvento <> 1 AND D.FlTipoEvento IN ( 0, 6 )  "
    "AND E.FlChiuso = 1 AND E.FlElaboratoOpe = 1";

// Drops the time of day, so 100.75 becomes 100 and days can be compared for equality.
DayNumber GiornoSenzaOra(DayNumber d) { return std::floor(d); }

}  // namespace

// Day 6 is Saturday and day 7 Sunday. A cost of its own wins over a percentage, and with neither
// the base cost holds: a base of 20 with 25 percent gives 25. Only the percentage result is
// rounded.
long double TFasciaOraria::GetCostoDay() const {
  const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);
  auto maggiorato = [&](long double costo, long double perc) {
    if (costo != 0) return costo;
    if (perc != 0) return ArrotondaValore(dec, FCosto + FCosto * perc / 100);
    return FCosto;
  };
  switch (dateFromDayNumber(FData).dayOfWeek()) {
    case 6: return maggiorato(FCostoS, FPercS);
    case 7: return maggiorato(FCostoDF, FPercDF);
    default: return FCosto;
  }
}

TElencoFasceOrarie::TElencoFasceOrarie(const QString& IdOperatore, int KMovimentoBM, TXDatabase* db)
    : FIdOperatore(IdOperatore), FKMovimentoBM(KMovimentoBM), FDatabase(db) {
  // Without a movement the list stays empty and no query is run; CalcolaCosto answers 0 for the
  // same key.
  if (FKMovimentoBM == 0) return;
  TXDatabase& conn = Database();
  const QVariantMap chiave{{QStringLiteral("KMovimentoBM"), FKMovimentoBM},
                           {QStringLiteral("IdOperatore"), TextParam(FIdOperatore)}};
  const QList<SqlRow> tipi =
      AllRows(conn,
              QStringLiteral(
                  "SELECT O.IdTipoAttivita, MIN( E.DataMovimento ) AS DataInizio, MAX( E.DataChiusura ) AS DataFine ") +
                  QLatin1String(kCondizioniEventi) + QStringLiteral("  GROUP BY O.IdTipoAttivita ORDER BY 2"),
              chiave);
  // The band's key is text, the activity type's assignment an integer.
  const QString fasce = QStringLiteral(
      "SELECT CAST( ( F.OraInizio * 3600 ) AS Integer ) AS OrarioInizio,  CAST( ( F.OraFine * 3600 ) AS Integer ) "
      "AS OrarioFine,  A.DataInizio, A.DataFine, F.OraInizio, F.OraFine, A.CostoOrario, A.CostoOrarioS, "
      "A.CostoOrarioDF, A.PercMagS, A.PercMagDF,  CASE WHEN F.OraFine > F.OraInizio THEN ( ( F.OraFine * 3600 ) - "
      "( F.OraInizio * 3600 ) ) ELSE ( ( F.OraFine * 3600 ) + ( 86400 - ( F.OraInizio * 3600 ) ) ) END AS Durata,  "
      "CASE WHEN F.OraFine > F.OraInizio THEN 0 ELSE 1 END AS FlGiorno FROM PRDTipiAttivitaD A INNER JOIN "
      "PRDFasceOrarie F ON ( F.IdFasciaOraria = CAST( A.IdFasciaOraria AS VARCHAR( 10 ) ) ) WHERE A.IdTipoAttivita = :IdTipoAttivita AND "
      "A.IdFasciaOraria <> 0  AND :DataInizio BETWEEN A.DataInizio AND A.DataFine ORDER BY A.DataInizio, "
      "F.OraInizio");
  for (const SqlRow& tipo : tipi) {
    const QString idTipo = tipo.Text(QStringLiteral("IdTipoAttivita"));
    const DayNumber primo = GiornoSenzaOra(tipo.Day(QStringLiteral("DataInizio")));
    const DayNumber ultimo = GiornoSenzaOra(tipo.Day(QStringLiteral("DataFine")));
    // The loop below includes both ends: from day 10 to day 12 this is 2, and three days are read.
    const int giorni = int(std::trunc(ultimo - primo));
    for (int i = 0; i <= giorni; ++i) {
      const DayNumber giorno = primo + i;
      // The bands are read day by day because an assignment holds only between its own DataInizio
      // and DataFine, so the rate can change within one movement.
      const QList<SqlRow> righe = AllRows(
          conn, fasce,
          {{QStringLiteral("IdTipoAttivita"), TextParam(idTipo)}, {QStringLiteral("DataInizio"), MidnightOf(giorno)}});
      for (const SqlRow& r : righe) {
        auto fascia = [&](DayNumber data, int inizio, int fine, int durata, bool incDay) {
          auto f = std::make_unique<TFasciaOraria>();
          f->FIdTipoAttivita = idTipo;
          f->FData = data;
          f->FOraInizio = inizio;
          f->FOraFine = fine;
          f->FDurata = durata;
          f->FCosto = r.Amount(QStringLiteral("CostoOrario"));
          f->FCostoS = r.Amount(QStringLiteral("CostoOrarioS"));
          f->FCostoDF = r.Amount(QStringLiteral("CostoOrarioDF"));
          f->FPercS = r.Amount(QStringLiteral("PercMagS"));
          f->FPercDF = r.Amount(QStringLiteral("PercMagDF"));
          f->FIncDay = incDay;
          FFasciaOraria.push_back(std::move(f));
        };
        const int inizio = r.Int(QStringLiteral("OrarioInizio"));
        const int fine = r.Int(QStringLiteral("OrarioFine"));
        if (r.Int(QStringLiteral("FlGiorno")) == 0) {
          fascia(giorno, inizio, fine, int(std::lround(double(r.Amount(QStringLiteral("Durata"))))), false);
        } else {
          // A band whose end is not after its start runs past midnight and is stored as three
          // pieces. From 22 to 6 these are 0 to 21600 and 79200 to 86400 on the day itself, then 0
          // to 21600 on the next day. The last one lets an event begun on the final day read run
          // on after midnight, and its flag tells CalcolaCosto to move to that day.
          fascia(giorno, 0, fine, fine, false);
          fascia(giorno, inizio, 86400, 86400 - inizio, false);
          fascia(giorno + 1, 0, fine, fine, true);
        }
      }
    }
  }
}

TXDatabase& TElencoFasceOrarie::Database() const { return moduleconnection::Resolve(FDatabase); }

// For each event, s is the second and d the day reached so far. A piece is charged only when it
// contains s, and s then moves to the end of that piece, so the next piece charged must contain
// that second. The sum is returned unrounded.
long double TElencoFasceOrarie::CalcolaCosto() {
  if (FKMovimentoBM == 0) return 0;
  TXDatabase& conn = Database();
  const QList<SqlRow> eventi = AllRows(
      conn,
      QStringLiteral("SELECT E.DataMovimento, E.TempoSec, E.DataChiusura, E.TempoChiusura, E.TempoEvento, "
                     "E.TempoOperatore, O.IdTipoAttivita ") +
          QLatin1String(kCondizioniEventi) + QStringLiteral(" ORDER BY O.IdTipoAttivita, E.DataMovimento, E.TempoSec"),
      {{QStringLiteral("KMovimentoBM"), FKMovimentoBM}, {QStringLiteral("IdOperatore"), TextParam(FIdOperatore)}});
  long double somma = 0;
  for (const SqlRow& ev : eventi) {
    const QString tipo = ev.Text(QStringLiteral("IdTipoAttivita"));
    const DayNumber movimento = GiornoSenzaOra(ev.Day(QStringLiteral("DataMovimento")));
    const DayNumber chiusura = GiornoSenzaOra(ev.Day(QStringLiteral("DataChiusura")));
    long double s = ev.Amount(QStringLiteral("TempoSec"));
    const long double e = ev.Amount(QStringLiteral("TempoChiusura"));
    const long double tempoEvento = ev.Amount(QStringLiteral("TempoEvento"));
    // The operator's share of the event: 1800 seconds out of 3600 charge half. An event time of 0
    // would divide by zero, so the full share is taken.
    const long double r = tempoEvento != 0 ? ev.Amount(QStringLiteral("TempoOperatore")) / tempoEvento : 1;
    const bool same = chiusura == movimento;
    DayNumber d = movimento;
    for (const auto& f : FFasciaOraria) {
      if (f->FIdTipoAttivita != tipo) continue;
      // Leaving the loop here needs the later days of a type to come after the earlier ones in the
      // list.
      if (f->FData > chiusura) break;
      if (f->FData < d) continue;
      if (f->FIncDay) d = d + 1;
      const bool dentro = f->FOraInizio <= s && s < f->FOraFine;
      // With bands from 6 to 14 at 18 and from 14 to 22 at 36, an event from 13 to 15 on one
      // weekday adds 3600 seconds at 18, moves s to 50400, then adds 3600 seconds at 36: 54 in
      // all.
      if (same || movimento == d || chiusura == d) {
        if (!dentro) continue;
        // The closing second means something only on the closing day. On the first day of a longer
        // event it belongs to a later date, so the piece is charged to its end instead.
        if (e <= f->FOraFine && (same || chiusura == d)) {
          somma += f->GetCostoDay() / 3600 * (e - s) * r;
          break;
        }
        somma += f->GetCostoDay() / 3600 * (f->FOraFine - s) * r;
      } else {
        if (!dentro || !(chiusura > d)) continue;
        // On a day between the first and the last the rest of the piece is charged; when s stands
        // at its start, that is the whole FDurata.
        somma += f->GetCostoDay() / 3600 * (f->FDurata - (s - f->FOraInizio)) * r;
      }
      // The end of the day, 86400, is second 0 of the next day, where the following piece begins.
      s = f->FOraFine == 86400 ? 0 : f->FOraFine;
    }
  }
  return somma;
}
