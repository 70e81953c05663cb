#pragma once
// The replication program's command line: company code, kind of run, custom
// folder, as positional arguments in this order.
#include "framework/data/XErrors.h"
#include <QString>
#include <QStringList>

// The kind of a realignment run (shared with the realignment's callers).
enum TNXZQVAgentiFlSincronizzazione { tnTotale = 0, tnNormale = 1, tnRicezione = 2 };

// "0", "1", "2" choose the kind; a text that is no number counts as 0, any
// other number leaves the complete run.
TNXZQVAgentiFlSincronizzazione TipoSincronizzazioneDaTesto(const QString& text);

// The three switches the realignment takes for a kind of run.
struct TFlagsSincronizzazione {
  bool InvioTotale = false;
  bool InvioProtocolli = false;
  bool SoloRicezione = false;
  bool operator==(const TFlagsSincronizzazione&) const = default;
};
TFlagsSincronizzazione FlagsSincronizzazione(TNXZQVAgentiFlSincronizzazione kind);

// The syntax text shown when the company code is missing.
QString TestoSintassiReplica(const QString& programPath);

// No argument at all: the caller prints the syntax and ends with exit code 2.
class EReplicaSintassi : public XException {
 public:
  explicit EReplicaSintassi(const QString& message) : XException(message) {}
};

struct TArgomentiReplica {
  QString CodiceDitta;
  TNXZQVAgentiFlSincronizzazione TipoSincro = tnTotale;
  QString CartellaCustom;  // empty: from the machine's settings, else the program's "Custom/"
};

// Reads the arguments (without the program). Raises EReplicaSintassi without
// arguments and XException with the Italian text for a third argument that
// names no existing folder (an empty one included).
TArgomentiReplica LeggiArgomentiReplica(const QStringList& arguments, const QString& programPath);
