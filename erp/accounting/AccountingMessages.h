/*
 * Holds the Italian texts that accounting code reports when it refuses or fails an operation, in
 * one place so that the code raising a message and the code comparing it use the same characters.
 * Fixed texts are compile-time constants, while texts that carry a number are built by inline
 * functions returning a new QString. Nothing here keeps state or decides when a message applies.
 */
#pragma once
// The accounting rules' messages that their callers (and tests) compare.

#include <QString>

namespace accountingmsg {

// Fixed-asset movements refused on the asset's state.
inline constexpr const char* kAmmortamentoIniziato = "Ammortamento già iniziato";
inline constexpr const char* kDataMovimentoNonCorretta = "Data movimento non corretta";
inline constexpr const char* kCespiteDismesso = "Cespite già dismesso";
inline constexpr const char* kDataMessaInEsercizioAssente = "Data messa in esercizio assente";
// Written with an apostrophe where kCespiteDismesso has an accented letter; a comparison tells the
// two spellings apart, so changing either one changes what callers match.
inline constexpr const char* kCespiteVendutoODismesso = "Cespite gia' venduto o dismesso";
inline constexpr const char* kAmmortamentoAnticipatoCompleto = "Ammortamento anticipato gia' eseguito completamente";
// The barcode terminal.
inline constexpr const char* kAccodamentoNonDefinito = "Funzione di accodamento righe non definita";
inline constexpr const char* kGestoreTerminaleBarcode = "Errore in attivazione gestore terminale barcode";
inline constexpr const char* kBarcodeProdottoEsistente = "Esiste già un prodotto con questo codice a barre";
inline constexpr const char* kBarcodeVarianteEsistente = "Esiste già un codice a barre per variante";
inline constexpr const char* kNessunEffetto = "Nessun effetto generato";
// After the document's prefix.
inline constexpr const char* kErroreSaldiCCR = "Errore in aggiornamento saldi C.C/R";

// The angle brackets are part of the text: card 7 gives "Errore in lettura scheda <7>".
inline QString ErroreLetturaScheda(int scheda) { return QStringLiteral("Errore in lettura scheda <%1>").arg(scheda); }
inline QString SchedaNonTrovata(int scheda) { return QStringLiteral("Scheda cespiti %1 non trovata").arg(scheda); }
inline QString DataCessioneNonValida(int scheda) {
  return QStringLiteral("Data di cessione non valida per la scheda %1").arg(scheda);
}
inline QString RigoOrdineNonTrovato(int kOrdine) {
  return QStringLiteral("Rigo ordine con rif. interno %1 non trovato.").arg(kOrdine);
}
// Each arg call fills the lowest marker still left, so the year must come first and the series
// second.
inline QString ProtocolliIvaNonTrovati(int anno, int serie) {
  return QStringLiteral("Protocolli Iva non trovati per l'anno <%1>, serie registro <%2>").arg(anno).arg(serie);
}
inline QString ProtocolliIvaGeneraliAssenti(int anno) {
  return QStringLiteral("Protocolli Iva generali non presenti per l'anno <%1>").arg(anno);
}
inline QString LiquidazioneElaborata(int anno) {
  return QStringLiteral("Anno <%1>: liquidazione Iva già elaborata").arg(anno);
}
inline QString RegistroStampato(int anno, int serie) {
  return QStringLiteral("Anno <%1>, serie registro <%2>: registro Iva già stampato").arg(anno).arg(serie);
}

}  // namespace accountingmsg
