/*
 * Builds the data module behind the supplier order operations and holds its SQL in one place. The
 * fulfilment and suspension methods mostly take only the text of these statements and run it
 * through Database() with their own parameters. Parameter names are therefore a contract between
 * the two sides, and renaming one means changing both.
 */
#include "erp/procedures/DMI_SOrf.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISOrf* DMISOrf = nullptr;

TDMISOrf::TDMISOrf(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISOrf")) {
  tOrdiniForTeste = Client("tOrdiniForTeste", "OrdiniForTeste", "KOrdiniForT = -1");
  lkOrdiniForTeste = Lookup("lkOrdiniForTeste", "OrdiniForTeste");
  lkOrdiniForRighe = Lookup("lkOrdiniForRighe", "OrdiniForRighe");
  lkOrdiniForTot = Lookup("lkOrdiniForTot", "OrdiniForTot");
  TRSDettQtaDoc = Client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  qAppo = Statement("qAppo");
  // A row type without a matching TipiRigoCfg row is not updated here, nor is it counted by the
  // query for the head state.
  XSQLAggRigheNoEsp = Statement(
      "XSQLAggRigheNoEsp",
      {QStringLiteral("UPDATE OrdiniForRighe"), QStringLiteral(" SET FLStato = :NewStato"),
       QStringLiteral(
           "WHERE kOrdiniForT = :KOrdine AND TipoRigo <> :TipoRigoRAE AND TipoRigo <> :TipoRigoCONAI AND TipoRigo <> :TipoRigoCONAI_SA"),
       QStringLiteral(
           " AND TipoRigo IN ( SELECT C.TipoRigo FROM TipiRigoCfg C WHERE C.FlTipoDocumento = 12 AND C.IdCausale = ''"),
       QStringLiteral("  AND C.FlEsportaOrd = 0 AND C.FlEsportaBol = 0 AND C.FlEsportaFat = 0 )")});
  // This and the next two statements must keep the same FlUtilizzo condition, or a user counted by
  // one would be unknown to another.
  XSQLCheckUtente = Statement(
      "XSQLCheckUtente", {QStringLiteral("SELECT FlApprovazione, ImportoMin"), QStringLiteral("FROM OrdiniForAddetti"),
                          QStringLiteral("WHERE IdUtente = :IdUtente"), QStringLiteral(" AND FlUtilizzo = 0")});
  XSQLTestAddetti =
      Statement("XSQLTestAddetti", {QStringLiteral("SELECT COUNT( * )"), QStringLiteral("FROM OrdiniForAddetti"),
                                    QStringLiteral("WHERE FlUtilizzo = 0")});
  XSQLCercaUtenti = Statement(
      "XSQLCercaUtenti", {QStringLiteral("SELECT IdUtente"), QStringLiteral("FROM OrdiniForAddetti"),
                          QStringLiteral("WHERE IdResponsabile = :Utente"), QStringLiteral(" AND FlUtilizzo = 0")});
  // Has no condition on the row type, so fee and descriptive rows are cleared too.
  XSQLAggiornaOrdinato =
      Statement("XSQLAggiornaOrdinato", {QStringLiteral("UPDATE OrdiniForRighe"), QStringLiteral(" SET FlOrdinato = 0"),
                                         QStringLiteral("WHERE KOrdiniForT =:KOrdineT")});
  SetDatabase(nullptr);
}

TDMISOrf::~TDMISOrf() {
  // A later instance may already have taken the global, which must then stay set.
  if (DMISOrf == this) DMISOrf = nullptr;
}

TDMISOrf* CreaDMISOrf(QObject* owner) {
  DMISOrf = XCreaDataModule<TDMISOrf>(QString::fromLatin1(kDMISOrfClassName), owner);
  return DMISOrf;
}
