/*
 * Keeps the wording of the document rules' messages in one place, as constants for fixed texts and
 * as functions for texts that carry values. Since callers compare these texts, changing even a
 * space or a bracket changes what they match.
 */
#pragma once
// The document rules' messages that their callers (and tests) compare.

#include <QString>

namespace documentmsg {

// The constants are plain char pointers: compare their text, for instance as a QString, and not
// the pointers.
inline constexpr const char* kNessunDocumento = "Nessun documento trovato";
inline constexpr const char* kClienteBloccato = "Cliente bloccato";
inline constexpr const char* kVoucherNonValido = "Voucher non valido";
inline constexpr const char* kTabellaProtocolliIvaNonTrovata = "Tabella protocolli Iva non trovata";
inline constexpr const char* kImpossibileGenerareRigheFattura = "Impossibile generare le righe fattura";
inline constexpr const char* kEccedeFatturaIntento =
    "L'importo eccede l'importo assegnato alla fattura per la lettera di intento";
// This text holds a letter outside ASCII, so it must be decoded with the encoding it is compiled
// in; UTF-8 bytes read as Latin-1 would show two characters in its place.
inline constexpr const char* kTotaleNonAssegnato =
    "Non è stato assegnato il valore totale del documento, impossibile salvare";

inline QString VoucherChiuso(int chiave) { return QStringLiteral("Voucher Num. %1 chiuso").arg(chiave); }
// The angle brackets keep an empty or blank barcode visible: an empty one reads "Barcode <> non
// valido".
inline QString BarcodeNonValido(const QString& barcode) {
  return QStringLiteral("Barcode <%1> non valido").arg(barcode);
}
inline QString CodiceProdottoNonValido(const QString& prodotto) {
  return QStringLiteral("Codice prodotto <%1> non valido").arg(prodotto);
}
inline QString ErroreStatoRata(int esercizio, int protocollo, int rata) {
  // The order is fiscal year, protocol, instalment: 5, 120 and 2 give "<5/120/2>".
  return QStringLiteral("Errore in aggiornamento stato rata <%1/%2/%3>").arg(esercizio).arg(protocollo).arg(rata);
}
inline QString ErroreLetturaCodiceIva(const QString& idIva) {
  return QStringLiteral("Errore in lettura codice Iva <%1>").arg(idIva);
}
inline QString ProtocolliDdtNonTrovati(int anno, int serie) {
  return QStringLiteral("Protocolli Ddt non trovati per l'anno <%1>, serie <%2>").arg(anno).arg(serie);
}
inline QString ProtocolliDocumentoNonTrovati(int tipoDoc, int anno, int serie) {
  return QStringLiteral("Protocolli documento non trovati per tipo <%1> anno <%2> serie <%3>")
      .arg(tipoDoc)
      .arg(anno)
      .arg(serie);
}
// Both values go into one arg call, so a "%2" inside tipoConto is not taken for the second
// placeholder, as it would be with chained calls.
inline QString PartitaIvaCodiceFiscaleAssenti(const QString& tipoConto, const QString& conto) {
  return QStringLiteral("Partita IVA e codice fiscale non presenti per il conto %1 - %2").arg(tipoConto, conto);
}
inline QString ErroreSalvataggioRigoRaee(const QString& prodotto) {
  return QStringLiteral("Errore in salvataggio rigo RAEE: ") + prodotto;
}
// An order another user holds: "Ordine: <causale>-<numero> del <data> in uso da altro utente".
inline QString OrdineInUso(const QString& causale, int numero, const QString& data) {
  return QStringLiteral("Ordine: ") + causale + QLatin1Char('-') + QString::number(numero) + QStringLiteral(" del ") +
         data + QStringLiteral(" in uso da altro utente");
}

}  // namespace documentmsg
