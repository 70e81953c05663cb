#pragma once
// The texts of the replication that its callers and tests compare: the
// device outcome lines, the busy device, the configuration file and the
// concentrator's name, the held payments, the log of the documents, the
// closing mail's subject.

#include <QString>

namespace replicamsg {

inline constexpr const char* kErroreLogDocumenti = "Errore in generazione LOG documenti";
inline constexpr const char* kOggettoMailSincronizzazione = "Sincronizzazione dati agenti";
inline constexpr const char* kAggiornamentoParallelo = "E' in corso un aggiornamento parallelo!";
inline constexpr const char* kInvioTotaleConPendenti =
    "Attenzione. Esistono dati inviati dal dispositivo da aggiornare su ZT4 \r\n"
    "Effettuare la sola ricezione dati  e successivamente l'invio totale.";

inline QString FileConfigurazioneNonTrovato(const QString& percorso) {
  return QStringLiteral("File di configurazione non trovato: ") + percorso;
}
inline QString NomeConcentratoreNonValido(const QString& nome) {
  return QStringLiteral("Nome del database del concentratore non valido: \"") + nome + QStringLiteral("\".");
}
inline QString DispositivoOccupato(const QString& dispositivo) {
  return QStringLiteral("Dispositivo ") + dispositivo + QStringLiteral(": ") +
         QString::fromUtf8(kAggiornamentoParallelo) + QStringLiteral(" Si consiglia di riprovare più tardi.");
}
// The held payment's first words are the part a reader looks for.
inline QString PagamentoChiaveUsata(int chiave, const QString& dispositivo) {
  return QStringLiteral("Pagamento %1 del dispositivo %2: chiave già usata").arg(chiave).arg(dispositivo);
}
inline QString PagamentoTenuto(int chiave, const QString& dispositivo) {
  return PagamentoChiaveUsata(chiave, dispositivo) +
         QStringLiteral(
             " da un pagamento ancora da importare; resta nel concentratore con i suoi incassi fino "
             "all'importazione del primo.");
}
// The last line of a device's realignment.
inline QString DispositivoAggiornato(const QString& dispositivo) {
  return QStringLiteral("Dispositivo ") + dispositivo + QStringLiteral(": aggiornato con successo");
}
inline QString DispositivoConErrori(const QString& dispositivo) {
  return QStringLiteral("Dispositivo ") + dispositivo + QStringLiteral(": aggiornamento terminato con errori");
}
inline QString DispositivoConSegnalazioni(const QString& dispositivo) {
  return QStringLiteral("Dispositivo ") + dispositivo + QStringLiteral(": aggiornamento completato con segnalazioni");
}

}  // namespace replicamsg
