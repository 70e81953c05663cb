/*
 * Supplies a realignment callback that refuses every request by throwing an XException.
 */
#include "replica/ReplicaRealignment.h"

#include "framework/data/XErrors.h"

TXRiallineamento RiallineamentoConcentratore() {
  return [](TXRichiestaRiallineamento&) -> bool {
    throw XException(QStringLiteral("Il riallineamento dei dispositivi non è disponibile in questa versione."));
  };
}
