// fnSDBADistintaBase on SQLite: a table-valued function of the program over
// the query the servers' function runs.
#include "erp/stock/DistintaBase.h"
#include "framework/data/XSqliteModules.h"

QString SelectRigheDistintaBase(const QString& condizioneTestata);

void RegistraFnSDBADistintaBase(TXDatabase& db) {
  // Built on the first call and shared by the connections registered later. The names repeat the
  // column order of SelectRigheDistintaBase and the parameters the argument order used in
  // TXDistintaBase::ImpostaTipoComando, so a change there has to be made here too. A null variant
  // is searched as the empty one.
  static const XFunzioneTabellaSQLite funzione{
      "fnSDBADistintaBase",
      "NumOrdine, KDistintaB, KDistintaD, IdComponente, IdVarianteComp, IdUm, Quantita, PercValore, Descrizione, "
      "Note, IdUM1, IdUM2, IdUM3, FattConv12, FattConv13, FlDistintaBase, FlTipoCarico, FlTipoVal, IdListino, "
      "PercRicarico, FlCompVar, FlSfrido, IdFase, Distinta, PercConsAgg, TipoArrConsAgg, NumDecConsAgg, "
      "IdAlternativa, FlArticoloSoloCosto",
      {":Composto", ":Variante", ":Data"},
      SelectRigheDistintaBase(
          QStringLiteral("H.KDistintaB = ( SELECT MIN( Y.KDistintaB ) FROM DistintaBase Y WHERE Y.IdProdotto = "
                         ":Composto AND Y.IdVariante = COALESCE( :Variante, '' ) AND Y.DataInizio <= :Data "
                         "AND Y.DataFine >= :Data )"))
          .toStdString()};
  RegistraFunzioneTabellaSQLite(db, funzione);
}
