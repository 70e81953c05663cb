#pragma once
// The texts of the agents' views and data modules that their tests compare:
// the rules' refusals, the start-up and the questions and notices shown.

namespace viewsmsg {

// Agents and their groups.
inline constexpr const char* kAgenteGiaEsistente = "Codice Agente già esistente";
inline constexpr const char* kAgenteNonValido = "Codice Agente non valido";
// An agent a group or a device refers to.
inline constexpr const char* kAgenteCollegatoNonValido = "Codice agente non valido";
inline constexpr const char* kCausaleDocumentoNonValida = "Codice Causale Documento non valido";
inline constexpr const char* kErroreGruppoAgenti = "Errore in aggiornamento Gruppo Agenti";
inline constexpr const char* kAutomezzoNonValido = "Codice Automezzo non valido";
// Devices.
inline constexpr const char* kDispositivoGiaPresente = "Codice Dispositivo già presente";
inline constexpr const char* kPrefissoObbligatorio = "Il prefisso per i nuovi clienti è obbligatorio";
inline constexpr const char* kPrefissoGiaUsato =
    "Il prefisso per i nuovi clienti è già utilizzato da un altro dispositivo";
inline constexpr const char* kTipoStampanteNonTrovato = "Tipo stampante non trovato";
// Minor archives, document schemes, customers.
inline constexpr const char* kDataInizioValidita = "Impostare data inizio validita";
inline constexpr const char* kProdottoNonValido = "Codice prodotto non valido";
inline constexpr const char* kImpostareQuantita = "Impostare una quantità";
inline constexpr const char* kVarianteNonValida = "Variante non valida per il prodotto";
inline constexpr const char* kDestinazioneNonEsistente = "Destinazione non esistente per il cliente";
inline constexpr const char* kDestinazioneNonInAnagrafica =
    "L'associazione cliente/destinazione non esiste sull'anagrafica di Tavo Agenti Mobile";
inline constexpr const char* kClienteDestinazioneGiaPresente = "Combinazione Cliente e Destinazione già presente";
// Screens.
inline constexpr const char* kNomeFileNonTrovato = "Nome file non trovato";
inline constexpr const char* kNessunDatoNeiLimiti = "Nessun dato trovato per i limiti indicati";
inline constexpr const char* kGenerazioneTerminata = "Generazione terminata";
inline constexpr const char* kAccessoNonConsentito = "Accesso non consentito al programma!";
inline constexpr const char* kAnnullareModifiche = "Si desidera annullarle le modifiche effettuate ?";
inline constexpr const char* kDittaNonEsistente = "Attenzione: ditta non esistente. Eseguire configurazione ditta";

}  // namespace viewsmsg
