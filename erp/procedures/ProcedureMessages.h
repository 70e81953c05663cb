/*
 * Builds the Italian texts that the procedure modules show, raise or log. Fixed wordings are
 * constants of plain characters, to be turned into a QString where they are used; wordings with
 * values in them are inline functions that return a new QString. No state is kept and no call
 * depends on another. Many inserted codes and numbers stand between angle brackets, so that an
 * empty value still shows, while error texts from elsewhere are added after a lead-in.
 */
#pragma once
// The texts of the procedure modules that their callers (and tests) read:
// one place each, used where the text is raised or shown.

#include <QString>

namespace proceduremsg {

// Keys and key lists
inline QString ElencoChiaviNonValido(const QString& elenco) {
  // The list is shown whole, not just the element that failed, because LeggiElencoChiavi passes on
  // the text it was given.
  return QStringLiteral("Elenco chiavi non valido: ") + elenco;
}

// Price lists and pick lists
inline constexpr const char* kNessunListinoDaRiallineare = "Nessun listino derivato da riallineare";
inline constexpr const char* kErroreListiniCollegati = "Errore in aggiornamento listini collegati";
inline QString OrigineListinoNonValida(int origine) {
  return QStringLiteral("Origine listino non valida <%1>").arg(origine);
}
inline QString CausaleListaPrelievoInesistente(const QString& causale) {
  return QStringLiteral("Errore in lettura causale lista di prelievo: causale <%1> inesistente").arg(causale);
}

// Fee-note forecast protocols
inline QString ErroreProtocolliDisposizioni(const QString& errore) {
  // The error is appended as it comes; the lead-in already ends with a blank.
  return QStringLiteral("Aggiornamento protocolli disposizioni. ") + errore;
}
inline QString ProtocolliDisposizioniNonTrovati(int anno, int serie) {
  // The first arg call fills %1 and the second %2, so year and series must keep this order: 2024
  // and 3 give anno <2024> serie <3>. Plain markers put no thousands separator in the year.
  return QStringLiteral("Protocolli disposizioni non trovati per anno <%1> serie <%2>").arg(anno).arg(serie);
}

// Production master data
inline constexpr const char* kErroreLetturaSchedaTecnica = "Errore in lettura scheda tecnica";
// Holds an accented letter, which takes two bytes in UTF-8: a Latin-1 conversion to QString would
// show two wrong characters in its place.
inline constexpr const char* kUnitaProduttivaVuota =
    "Errore in passaggio parametri: unità produttiva da controllare vuota";
inline constexpr const char* kTipologiaArticoloNonValida = "Tipologia articolo non valida";
inline constexpr const char* kArticoloNonEsistente = "Articolo non esistente";
inline QString UnitaProduttivaNonValida(const QString& unita) {
  return QStringLiteral("Unità produttiva <%1> non valida").arg(unita);
}
inline QString UtenteNonAbilitato(int utente, const QString& unita) {
  // The overload of arg that fills both markers at once takes strings, hence the user number
  // turned into text first.
  return QStringLiteral("Utente <%1> non abilitato ad operare su questa unità produttiva <%2>")
      .arg(QString::number(utente), unita);
}
// The lines of the production log: a value, or a value changed.
inline QString RigaLogValore(const QString& campo, const QString& valore) {
  return QStringLiteral("Campo: ") + campo + QStringLiteral(" - Valore: ") + valore;
}
inline QString RigaLogModifica(const QString& campo, const QString& prima, const QString& dopo) {
  // Changing Stato from A to B gives "Campo: Stato - Valore precedente: A - Nuovo valore: B"; an
  // empty value leaves its label bare.
  return QStringLiteral("Campo: ") + campo + QStringLiteral(" - Valore precedente: ") + prima +
         QStringLiteral(" - Nuovo valore: ") + dopo;
}
inline QString ErroreLogProduzione(const QString& evento, const QString& errore) {
  // The event ends the first line and the error starts the second.
  return QStringLiteral("Errore in registrazione log produzione ") + evento + QStringLiteral("\r\n") + errore;
}

// Production requests
inline QString ErroreSalvataggioRichieste(const QString& errore) {
  return QStringLiteral("Errore in salvataggio richieste: ") + errore;
}
inline QString ErroreAggiornamentoRDP(const QString& errore) {
  return QStringLiteral("Errore in aggiornamento RDP: ") + errore;
}
inline constexpr const char* kIncoerenzaDataProduzione = "Errore di incoerenza data produzione da ordine su RDP";
inline QString DataProduzioneAntecedente(const QString& chi, const QString& produzione, const QString& oggi) {
  // One arg call fills the three markers in a single pass, so a %2 inside chi stays as it is,
  // whereas chained calls would replace it with the next value. Both days arrive as text, already
  // formatted by the caller.
  return QStringLiteral("%1 - Data produzione <%2> antecedente a data corrente <%3> ").arg(chi, produzione, oggi);
}

// Work orders
inline QString ErroreLetturaODL(qint64 kodl) { return QStringLiteral("Errore in lettura ODL <%1>").arg(kodl); }
inline QString ErroreRichiestaLavorazione(qint64 k) {
  return QStringLiteral("Errore in aggiornamento richiesta di lavorazione <%1>").arg(k);
}

// Projects and their valuation
inline constexpr const char* kQuantitaMaterialiNonConvertibile =
    "Impossibile convertire quantità del documento per calcolo costo materiali";
inline constexpr const char* kCodiceProgettoDimensione =
    "Errore in creazione codice progetto: la dimensione del codice creato non corrisponde con quanto configurato";
inline constexpr const char* kCodiceProgettoSerie =
    "Errore in creazione codice progetto: descrizione serie non trovata";
inline constexpr const char* kErroreCreazioneProgetto = "Errore in creazione progetto";
inline QString ProtocolliProgettiNonPresenti(int anno) {
  return QStringLiteral("Protocolli progetti non presenti per l'anno <%1>").arg(anno);
}
inline QString ErroreDettaglioValoriProgetto(const QString& errore) {
  return QStringLiteral("Errore in aggiornamento dettaglio valori progetto. Errore: %1").arg(errore);
}

// Purchase requests
inline constexpr const char* kErroreCronologiaRichiesta = "Errore in aggiornamento cronologia richiesta";
inline constexpr const char* kAssegnatoUtenteAcquisti = "Assegnato utente ufficio acquisti. Assegnatario: ";
inline constexpr const char* kSostituitoAssegnatario = "Sostituito utente assegnatario. Nuovo assegnatario: ";
inline constexpr const char* kNessunUtente = "(nessun utente)";

// Supplier orders from offers
inline constexpr const char* kOrdiniGenerati = "Sono stati generati i seguenti ordini:";
inline constexpr const char* kStampaOrdiniGenerati = "Effettuo stampa ordini generati? ";
inline constexpr const char* kErroreTestaOrdineFornitore = "Errore in salvataggio testa ordine fornitore";
inline constexpr const char* kImpossibileGenerareOrdini = "Impossibile generare ordini a fornitori";
inline constexpr const char* kNessunOrdineGenerato = "Nessun ordine fornitore generato";
inline QString ErroreLetturaFornitore(const QString& fornitore) {
  // Names two possible causes because the function is not told which of them applied.
  return QStringLiteral(
             "Errore in lettura fornitore <%1>: fornitore non valido o causale ordine non specificata in "
             "anagrafica")
      .arg(fornitore);
}

}  // namespace proceduremsg
