/*
 * Turns positional arguments into a company code, a kind of run and a custom folder, and a kind of
 * run into the realignment's switches; bad input either falls back to the complete run or throws.
 */
#include "replica/ReplicaCommandLine.h"

#include <QFileInfo>

TNXZQVAgentiFlSincronizzazione TipoSincronizzazioneDaTesto(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // The complete run is the fallback: "2x" fails to convert and ends in default like "7", while "
  // 2 " is trimmed and gives tnRicezione.
  switch (ok ? value : 0) {
    case 1: return tnNormale;
    case 2: return tnRicezione;
    default: return tnTotale;
  }
}

TFlagsSincronizzazione FlagsSincronizzazione(TNXZQVAgentiFlSincronizzazione kind) {
  TFlagsSincronizzazione flags;
  // tnNormale matches none of these comparisons, so it leaves all three switches false.
  flags.InvioTotale = kind == tnTotale;
  flags.InvioProtocolli = kind == tnTotale;
  flags.SoloRicezione = kind == tnRicezione;
  return flags;
}

QString TestoSintassiReplica(const QString& programPath) {
  return QStringLiteral("E' necessario specificare il codice della ditta ZT4 sulla linea di comando.\nSintassi: \n\n") +
         programPath +
         QStringLiteral(
             " CodiceDitta  [ [Tipo sincr. (0=completa 1=Ricezione/Invio 2=Solo Ricezione )] [Path "
             "completa cartella Custom (se diversa da standard)] ]");
}

TArgomentiReplica LeggiArgomentiReplica(const QStringList& arguments, const QString& programPath) {
  // Must come first, since at(0) below needs a non-empty list.
  if (arguments.isEmpty()) throw EReplicaSintassi(TestoSintassiReplica(programPath));
  TArgomentiReplica result;
  result.CodiceDitta = arguments.at(0);
  if (arguments.size() > 1) result.TipoSincro = TipoSincronizzazioneDaTesto(arguments.at(1));
  if (arguments.size() > 2) {
    const QString folder = arguments.at(2);
    // A relative folder is checked against the current directory and stored unchanged.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      throw XException(QStringLiteral("Il valore della PathCustom specificato [") + folder +
                       QStringLiteral("] non è valido."));
    }
    result.CartellaCustom = folder;
  }
  return result;
}
