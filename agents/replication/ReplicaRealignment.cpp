#include "agents/replication/ReplicaRealignment.h"

#include "agents/replication/XzqvRiallineamento.h"
#include "framework/data/XErrors.h"

TXRiallineamento RiallineamentoConcentratore() {
  return [](TXRichiestaRiallineamento& r) -> bool {
    if (!r.Ditta || !r.Info) throw XException(QStringLiteral("Riallineamento senza ditta o senza elenco messaggi."));
    // The device-data import is not part of the program yet: what a device
    // sent stays in the staging tables for the import to come.
    const TXzqvImportaDati nessunaImportazione;
    return RiallineaDatiConcentratore(*r.Ditta, r.CartellaCustom, r.CodiceDitta, r.Dispositivo, r.DataElaborazione,
                                      r.InvioTotale, r.InvioProtocolli, r.SoloRicezione, r.EseguiSP, *r.Info,
                                      r.NErrori, r.NWarning, r.ProgressBar, r.Etichetta, nessunaImportazione,
                                      r.Automatico);
  };
}
