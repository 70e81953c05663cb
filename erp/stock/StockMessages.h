/*
 * Holds the Italian texts of the stock errors in two forms: constants for the fixed ones, and
 * small functions for those that name a causal, a year, a date, a product or a batch. The
 * functions return a finished QString with the value in place; the constants stay plain char
 * arrays, so the point of use converts them.
 */
#pragma once
// The stock rules' messages the user reads and the tests compare: one text,
// named once, used where it is raised or shown and in the tests.

#include <QString>

namespace stockmsg {

inline constexpr const char* kNessunaDistinta = "Nessuna distinta trovata";
inline constexpr const char* kDettaglioNonEsistente = "Dati di dettaglio non esistenti";
inline constexpr const char* kRigoCollegatoNonTrovato = "Rigo non trovato in eliminazione righe collegate";
inline constexpr const char* kMovimentoNonTrovato = "Movimento di magazzino non trovato";
inline constexpr const char* kSegnoNonValido = "Segno non valido";
inline constexpr const char* kStatoMatricolaParametri = "AggiornaStatoMatricola: errore in passaggio parametri";
inline constexpr const char* kControlloMatricole = "Controllo matricole";
// Holds an accented letter: it has to become a QString as UTF-8, because a Latin-1 conversion
// would show two wrong characters in its place.
inline constexpr const char* kUnitaDuplicate = "Presenza di articoli con unità di misura duplicate";
// Titles put before the error's own text.
inline constexpr const char* kErroreProtocolli = "Errore in aggiornamento protocolli di magazzino. Errore: ";
inline constexpr const char* kErroreTestaMovimento = "Errore in generazione testa movimento di magazzino. Errore: ";
// Ends with a line break, so the error's own text starts on a new line.
inline constexpr const char* kErroreRettifica = "Errore in generazione movimento magazzino: \n";
inline constexpr const char* kErroreRettificaFasi = "Errore in generazione movimento magazzino fasi: \n";
inline constexpr const char* kErroreImpegni = "Errore in aggiornamento movimenti impegno: ";

inline QString CausaleNonTrovata(const QString& causale) {
  return QStringLiteral("Causale di magazzino <%1> non trovata!").arg(causale);
}
inline QString EsercizioNonValidoDocumento(const QString& data) {
  return QStringLiteral("Esercizio di magazzino non trovato o non valido con la data del documento <%1>").arg(data);
}
inline QString EsercizioChiuso(int esercizio) {
  return QStringLiteral("Esercizio di magazzino chiuso <%1>").arg(esercizio);
}
inline QString ProdottoNonEsistente(const QString& prodotto) {
  // The space at the end is part of the text, and a comparison must include it.
  return QStringLiteral("Prodotto %1 non esistente ").arg(prodotto);
}
inline QString PartitaNonTrovata(const QString& partita, const QString& prodotto) {
  // Both values go in with one arg call, so a batch code that itself holds "%2" is not filled with
  // the product.
  return QStringLiteral("Partita <%1> - Prodotto <%2> non trovati ").arg(partita, prodotto);
}
inline QString DataElaborazioneNonValida(const QString& data) {
  return QStringLiteral("Data elaborazione non valida <%1> ( Esercizio non trovato )").arg(data);
}

}  // namespace stockmsg
