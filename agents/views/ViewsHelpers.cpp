/*
 * Finds the connection and the working date the agents' screens share, and checks customers and
 * destinations by counting rows. The checks return nothing: they pass silently or raise an
 * XException with the text for the user.
 */
#include "agents/views/ViewsHelpers.h"
#include "agents/views/ViewsMessages.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KUTFunctions.h"

TXDatabase& DittaDi(TXDatabase* ditta) {
  if (ditta) return *ditta;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database 'GlobalDatabase' non trovato!"));
}

QDate DataLavoroUtente() {
  const QDate d = UtenteCorrente().Data.date();
  return d.isValid() ? d : QDate::currentDate();
}

void ControllaClienteAgenti(TXDatabase& db, const QString& conto) {
  // Refused before the query, so a missing code and an unknown customer give different messages.
  if (conto.isEmpty()) throw XException(QStringLiteral("E' necessario indicare il cliente"));
  if (db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVClienti WHERE IdConto = :C"),
                     {{QStringLiteral("C"), conto}})
          .toInt() == 0)
    throw XException(QStringLiteral("Il cliente non esiste sull'anagrafica di Tavo Agenti Mobile"));
}

void ControllaDestinazioneAgenti(TXDatabase& db, const QString& conto, int destinazione) {
  const QVariantMap p{{QStringLiteral("C"), conto}, {QStringLiteral("D"), destinazione}};
  // Destination 0 skips this query but still needs its row in FVClienti below. Another number must
  // pass both: one found in Destinazioni but not in FVClienti gets the second message.
  if (destinazione != 0 &&
      db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = :C AND "
                                    "IdDestinazione = :D"),
                     p)
              .toInt() == 0)
    throw XException(viewsmsg::kDestinazioneNonEsistente);
  if (db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVClienti WHERE IdConto = :C AND IdDestinazione = :D"), p)
          .toInt() == 0)
    throw XException(viewsmsg::kDestinazioneNonInAnagrafica);
}
