#pragma once
// Upgrade steps of the company database that modules of other layers own
// (the stock module's column renames, ...): each module adds its step when
// it is linked in; the company upgrade (TXzqvDMDBUpdate::UpdateDBDitta) runs
// them after its own steps. A step is idempotent: it looks at the schema
// and changes only what is still in its old form, keeping the data.

#include <QString>
#include <functional>
#include <vector>

class TXDatabase;

struct TAggiornamentoDitta {
  QString descrizione;  // shown when the step fails
  std::function<void(TXDatabase&)> esegui;
};

inline std::vector<TAggiornamentoDitta>& AggiornamentiDitta() {
  static std::vector<TAggiornamentoDitta> passi;
  return passi;
}

// Adds a step once (by its description); for a static registrar.
inline bool RegistraAggiornamentoDitta(TAggiornamentoDitta passo) {
  for (const TAggiornamentoDitta& p : AggiornamentiDitta())
    if (p.descrizione == passo.descrizione) return true;
  AggiornamentiDitta().push_back(std::move(passo));
  return true;
}
