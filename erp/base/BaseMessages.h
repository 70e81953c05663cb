/*
 * Holds fixed Italian texts as inline constexpr C strings, so any source can include them without
 * clashing definitions. Most are complete messages; the last two are prefixes to which further
 * text is appended.
 */
#pragma once
// The base rules' messages the user reads and the tests compare: one text,
// named once, used where it is raised or shown and in the tests.

namespace basemsg {

inline constexpr const char* kStrutturaCodici = "Struttura codici non inizializzata";
inline constexpr const char* kParametriErrati = "Operazione non completata a causa di parametri errati";
// The accented letter is not ASCII, so a QString must be built from this as UTF-8; reading it as
// Latin-1 would garble the word and break comparisons.
inline constexpr const char* kEsercizioChiuso = "Esercizio già chiuso";
inline constexpr const char* kDittaNonEsistente = "Attenzione: ditta non esistente. Eseguire configurazione ditta";
// The asterisks belong to the text, so a comparison must include them.
inline constexpr const char* kDittaNonConfigurata = "** Ditta non configurata **";
inline constexpr const char* kConfermaInvio = "Conferma invio ?";
inline constexpr const char* kServizioEmailAssente = "Impossibile trovare la configurazione del servizio Email-Fax.";
inline constexpr const char* kUtenteNonValido = "Utente non valido";
inline constexpr const char* kUtenteRichiesto = "E' necessario inserire un utente valido";
inline constexpr const char* kUtenteInesistente = "*** Utente inesistente ***";
inline constexpr const char* kCampiNonPrevisti = "Errore nella formula: presenza di campi non previsti";
inline constexpr const char* kErroreListiniCollegati = "Errore in aggiornamento listini collegati";
inline constexpr const char* kErroreListinoSpeciale = "Errore in registrazione listino speciale";
inline constexpr const char* kErroreContratto = "Errore in registrazione contratto";
inline constexpr const char* kCambioZero = "Attenzione prezzo in divisa con cambio a zero";
inline constexpr const char* kNessunaLettera = "Attenzione, non è stata selezionata nessuna lettera di esenzione";
inline constexpr const char* kXmlNonPresente = "Documento XML non presente";
inline constexpr const char* kErroreMovimentoCorriere = "Errore in lettura movimento corriere";
// Titles put before the error's own text.
inline constexpr const char* kErroreContatore = "Errore in calcolo contatore: ";
// Ends in a blank with no colon, unlike the counter title; the blank separates the title from
// whatever is appended.
inline constexpr const char* kErroreMisure = "Errore in aggiornamento dati misure prodotti ";

}  // namespace basemsg
