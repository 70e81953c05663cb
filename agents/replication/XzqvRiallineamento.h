#pragma once
// The realignment entry: for one device or all devices, receive what the
// device sent into the staging tables of the company database, hand it to
// the import, and send the device's share of the company data back to the
// concentrator. It never shows a dialog: its messages go into the caller's
// list and counts and into the concentrator's logs.

#include "agents/replication/XzqvAgentiDMReplica.h"
#include "framework/data/XDatabase.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QProgressBar;

// The import of a device's received data (device, agent, processing date,
// automatic run): true when all went well. Its messages go through the
// message box, which the realignment puts in collecting mode.
using TXzqvImportaDati = TXzqvImportaDatiFn;

// The entry, parameters in the system's order. A null `importa` skips the
// import: the received rows stay in the staging tables. True when the call
// counted no error.
bool RiallineaDatiConcentratore(TXDatabase& ditta, const QString& cartellaCustom, const QString& codiceDitta,
                                const QString& dispositivo, const QDateTime& dataElaborazione, bool invioTotale,
                                bool invioProtocolli, bool soloRicezione, bool eseguiSP, QStringList& info,
                                int& nErrori, int& nWarning, QProgressBar* progressBar, QLabel* etichetta,
                                const TXzqvImportaDati& importa, bool automatico);

// The same exported by name for the programs; pointers stand for the
// references above (`importa` may be null).
extern "C" __attribute__((visibility("default"))) bool XzqvAgentiRiallineaDatiConcentratore(
    TXDatabase* ditta, const QString* cartellaCustom, const QString* codiceDitta, const QString* dispositivo,
    const QDateTime* dataElaborazione, bool invioTotale, bool invioProtocolli, bool soloRicezione, bool eseguiSP,
    QStringList* info, int* nErrori, int* nWarning, QProgressBar* progressBar, QLabel* etichetta,
    const TXzqvImportaDati* importa, bool automatico);
