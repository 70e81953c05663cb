#pragma once
// The texts of the device-data import that its tests compare, in one place:
// used where they are shown or raised and by the tests that expect them.

#include <QString>

namespace importmsg {

// The prefix of a document's failure in the import's log.
inline constexpr const char* kElaborazioneDocumenti = "Elaborazione Documenti: ";
inline constexpr const char* kMagazzinoCentraleNonDefinito =
    "Magazzino centrale non definito in configurazione tentata vendita";
// The tail of an invoice's warning on mixed durations.
inline constexpr const char* kDurataNonCoerente =
    " contiene prodotti con durata non coerente. Si prega di controllare il documento al termine dell'importazione";
// A collection's closing line after its failure.
inline constexpr const char* kRecordNonImportato = "Il record non è stato importato";
inline constexpr const char* kIncassoGiaImportato = "Incasso già importato";

// `documento` is the device's name and reference: "Ddt 0/7".
inline QString AttenzioneDocumento(const QString& documento, const QString& cosa) {
  return QStringLiteral("Attenzione Documento: ") + documento + QStringLiteral(" - ") + cosa;
}
inline QString DocumentoGiaImportato(const QString& documento) {
  return AttenzioneDocumento(documento, QStringLiteral("già importato"));
}
inline QString DocumentoGiaPresente(const QString& documento) {
  return AttenzioneDocumento(documento, QStringLiteral("già presente in ZT4"));
}
inline QString ChiaveGiaUsata(const QString& documento, const QString& chiave) {
  return AttenzioneDocumento(documento,
                             QStringLiteral("chiave <") + chiave + QStringLiteral("> già usata da un altro documento"));
}
inline QString CodiceClienteMancante(const QString& documento) {
  return AttenzioneDocumento(documento, QStringLiteral("codice cliente mancante"));
}
inline QString ClienteNonTrovato(const QString& documento, const QString& cliente) {
  return AttenzioneDocumento(documento,
                             QStringLiteral("codice cliente <") + cliente + QStringLiteral("> non trovato in ZT4"));
}
inline QString NessunRigo(const QString& documento) { return documento + QStringLiteral(": nessun rigo presente"); }
inline QString TipoNonDefinito(const QString& documento, int tipo) {
  return documento + QStringLiteral(": tipo movimento non definito <") + QString::number(tipo) + QLatin1Char('>');
}
// `motore`: the engine's name and reference ("Ordine 0/15").
inline QString PrezzoZero(const QString& motore, const QString& prodotto) {
  return motore + QStringLiteral(": Il rigo del prodotto <") + prodotto + QStringLiteral("> ha prezzo zero");
}
// `origine`: " da ordine <0/15>".
inline QString ErroreCustomRigo(const QString& origine) {
  return QStringLiteral("Errore in salvataggio custom rigo") + origine;
}
inline QString ClienteNuovoGiaImportato(const QString& conto) {
  return QStringLiteral("Cliente nuovo <") + conto + QStringLiteral("> già importato");
}
inline QString InventarioGiaImportato(const QString& riferimento) {
  return QStringLiteral("Inventario <") + riferimento + QStringLiteral("> già importato");
}

}  // namespace importmsg
