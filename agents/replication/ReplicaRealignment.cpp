/*
 * Wraps the realignment entry in a function object that unpacks a request into its arguments.
 */
#include "agents/replication/ReplicaRealignment.h"

#include "framework/data/XErrors.h"

TXRiallineamento RiallineamentoConcentratore() {
  return [](TXRichiestaRiallineamento& r) -> bool {
    // Both pointers are dereferenced below, so a request without either is refused before the run
    // starts.
    if (!r.Ditta || !r.Info) throw XException(QStringLiteral("Riallineamento senza ditta o senza elenco messaggi."));
    return RiallineaDatiConcentratore(*r.Ditta, r.CartellaCustom, r.CodiceDitta, r.Dispositivo, r.DataElaborazione,
                                      r.InvioTotale, r.InvioProtocolli, r.SoloRicezione, r.EseguiSP, *r.Info, r.NErrori,
                                      r.NWarning, r.ProgressBar, r.Etichetta, r.Importa, r.Automatico);
  };
}
