#pragma once
// The handheld's side of the device login, as the devices do it: it reads
// only the concentrator and checks the typed password against the Argon2id
// string it finds there.
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "framework/data/XDatabase.h"

namespace tavotest {

class TDispositivoSimulato {
 public:
  explicit TDispositivoSimulato(TXDatabase& concentratore) : conc_(concentratore) {}
  bool Accedi(const QString& dispositivo, const QString& password) const {
    const QString hash =
        conc_
            .ScalarValue(QStringLiteral("SELECT vPassword FROM FVCDispositivi WHERE IdDispositivo = :d"),
                         {{QStringLiteral("d"), dispositivo}})
            .toString();
    return VerificaPasswordDispositivo(hash, password);
  }

 private:
  TXDatabase& conc_;
};

}  // namespace tavotest
