#pragma once
// The totals engine's messages that its callers (and tests) compare; most
// are shown after the document's reference (RifDocumento).

#include <QString>

namespace totalsmsg {

inline constexpr const char* kTipoDocumentoNonValido = "Tipo documento non valido!";
inline constexpr const char* kDocumentoNonValido = "Documento non valido";
inline constexpr const char* kDocumentoNonValidoCalcolo = "Documento non valido in funzione calcolo totali";
inline constexpr const char* kDocumentoNonValidoRiallineamento = "Documento non valido per riallineamento importi";
inline constexpr const char* kErroreLetturaRata = "Errore in lettura rata documento";
inline constexpr const char* kTipoDocumentoDatiIva = "Tipo documento non previsto per la lettura dei dati Iva";
inline constexpr const char* kTipoOperazioneDatiIva = "GestioneDatiIvaDoc: tipo operazione non previsto";
// Follows the fee note's own message when its totals were not written.
inline constexpr const char* kTotaliNonAllineati = "\r\nI totali non sono stati allineati";

inline QString TipoRigoNonValido(int tipoRigo) {
  return QStringLiteral("Tipo rigo non valido nel documento: ") + QString::number(tipoRigo);
}
inline QString ErroreLetturaPagamento(const QString& idPagamento) {
  return QStringLiteral("Errore in lettura pagamento <") + idPagamento + QLatin1Char('>');
}
inline QString CodiceDivisaNonValido(const QString& idDivisa) {
  return QStringLiteral("Codice divisa <") + idDivisa + QStringLiteral("> non valido");
}
inline QString PrestazioneNonValida(const QString& idProdotto) {
  return QStringLiteral("Prestazione <") + idProdotto + QStringLiteral("> con tipo non valido!");
}

}  // namespace totalsmsg
