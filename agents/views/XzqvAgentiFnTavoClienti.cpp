/*
 * Answers which mobile customers and destinations an agent has on a day, through one select that
 * SQLite runs behind a table-valued function. UNION joins three sources and drops repeated pairs:
 * the agent's own rows, the rows of an agent it replaces for all customers, and the pairs listed
 * in a replacement. ?1 is the agent and ?2 the day; both end days of a replacement count.
 */
#include "agents/views/XzqvAgentiFnTavoClienti.h"

#include "framework/data/XSqliteModules.h"

namespace {

// The rule of the schema scripts, on SQLite's stored dates (compared by day);
// a row whose customer or destination is gone is nobody's.
const char* const kSelect =
    "SELECT F.IdConto, F.IdDestinazione FROM FVClienti F "
    "LEFT JOIN Clienti C ON C.IdConto = F.IdConto "
    "LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto "
    "AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0 "
    "WHERE F.FlUtilizzo = 0 AND COALESCE( NULLIF( D.IdAgente1, '' ), C.IdAgente1 ) = ?1 COLLATE NOCASE "
    "AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL ) "
    "UNION "
    "SELECT F.IdConto, F.IdDestinazione FROM FVAgentiSost S "
    "INNER JOIN FVClienti F ON F.FlUtilizzo = 0 "
    "LEFT JOIN Clienti C ON C.IdConto = F.IdConto "
    "LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto "
    "AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0 "
    "WHERE S.IdAgenteA = ?1 AND S.FlTuttiClienti = 1 "
    "AND substr( ?2, 1, 10 ) >= substr( S.DataInizio, 1, 10 ) AND substr( ?2, 1, 10 ) <= substr( S.DataFine, 1, 10 ) "
    "AND COALESCE( NULLIF( D.IdAgente1, '' ), C.IdAgente1 ) = S.IdAgenteDa COLLATE NOCASE "
    "AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL ) "
    "UNION "
    "SELECT F.IdConto, F.IdDestinazione FROM FVAgentiSost S "
    "INNER JOIN FVAgentiSostD SD ON SD.KSostituzione = S.KSostituzione "
    "INNER JOIN FVClienti F ON F.IdConto = SD.IdConto AND F.IdDestinazione = SD.IdDestinazione "
    "LEFT JOIN Clienti C ON C.IdConto = F.IdConto "
    "LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto "
    "AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0 "
    "WHERE S.IdAgenteA = ?1 AND COALESCE( S.FlTuttiClienti, 0 ) = 0 "
    "AND substr( ?2, 1, 10 ) >= substr( S.DataInizio, 1, 10 ) AND substr( ?2, 1, 10 ) <= substr( S.DataFine, 1, 10 ) "
    "AND F.FlUtilizzo = 0 AND C.IdConto IS NOT NULL AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )";

}  // namespace

void RegistraFnFVTavoClienti(TXDatabase& db) {
  // The column names follow the order of the selected columns. In kSelect a destination with
  // IdAgente1 'B2' belongs to B2 even when its customer has 'A1'; with an empty IdAgente1, NULLIF
  // makes it null and COALESCE falls back to A1.
  static const XFunzioneTabellaSQLite funzione{"fnFV_TavoClienti", "IdConto, IdDestinazione", {"?1", "?2"}, kSelect};
  RegistraFunzioneTabellaSQLite(db, funzione);
}
