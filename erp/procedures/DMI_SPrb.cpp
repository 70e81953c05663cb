/*
 * Builds the production data module and maintains the global pointer through which the program
 * reaches it. The constructor fills the lookup, client-table and statement members, then sets the
 * database and registers the procedures for SQLite. CreaDMISPrb publishes the finished object, and
 * the destructor withdraws it.
 */
#include "erp/procedures/DMI_SPrb.h"

#include "erp/procedures/ProductionProcedures.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

// Null until CreaDMISPrb has run, so code using the global must come after that call.
TDMISPrb* DMISPrb = nullptr;

// The header's member initializers, such as those calling ComponenteRichieste, run before this
// body, while the lk, TRS and XSQL members assigned below are still unset.
TDMISPrb::TDMISPrb(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISPrb")) {
  lkPRDRisorse = Lookup("lkPRDRisorse", "PRDRisorse");
  lkPRDCicli = Lookup("lkPRDCicli", "PRDCicli");
  lkSegnaposto = Lookup("lkSegnaposto", "PRDSegnaposto");
  lkPRDCicliFasi = Lookup("lkPRDCicliFasi", "PRDCicliFasi");
  lkCLVFasi = Lookup("lkCLVFasi", "CLVFasi");
  lkPRDReparti = Lookup("lkPRDReparti", "PRDReparti");
  lkPRDOperatori = Lookup("lkPRDOperatori", "PRDOperatori");
  lkPRDArticoliSchedeT = Lookup("lkPRDArticoliSchedeT", "PRDArticoliSchedeT");
  lkPRDSchedaTecnicaT = Lookup("lkPRDSchedaTecnicaT", "PRDSchedaTecnicaT");
  lkPRDUnitaProd = Lookup("lkPRDUnitaProd", "PRDUnitaProd");
  lkPRDSchedaTecnicaD = Lookup("lkPRDSchedaTecnicaD", "PRDSchedaTecnicaD");
  lkPRDCausaliBP = Lookup("lkPRDCausaliBP", "PRDCausaliBP");
  lkPRDCalendari = Lookup("lkPRDCalendari", "PRDCalendari");
  lkPRDBPTeste = Lookup("lkPRDBPTeste", "PRDBPTeste");
  lkPRDRisorseGruppi = Lookup("lkPRDRisorseGruppi", "PRDRisorseGruppi");
  lkPRDODP = Lookup("lkPRDODP", "PRDODP");
  lkPRDTipiAttivita = Lookup("lkPRDTipiAttivita", "PRDTipiAttivita");
  // Each client table starts with a condition on key -1 rather than on a real record's key.
  TRSPRDLogOperazioni = Client("TRSPRDLogOperazioni", "PRDLogOperazioni", "KLog = -1");
  TRSPRDRichieste = Client("TRSPRDRichieste", "PRDRichieste", "KPRDRichiesta = -1");
  TRSPRDODLFasiRagg = Client("TRSPRDODLFasiRagg", "PRDODLFasiRagg", "KODLRagg = -1");
  TRSOrdiniT = Client("TRSOrdiniT", "CLVOrdiniTeste", "KOrdTT = -1");
  TRSOrdiniR = Client("TRSOrdiniR", "CLVOrdiniRighe", "KOrdTR = -1");
  TRSOrdiniTot = Client("TRSOrdiniTot", "CLVOrdiniTot", "KOrdTT = -1");
  TRSRichiesteLav = Client("TRSRichiesteLav", "CLVRichiesteLav", "KRicLav = -1");
  TRSPRDODLFasi = Client("TRSPRDODLFasi", "PRDODLFasi", "KODL = -1");
  XSQLAppo = Statement("XSQLAppo");
  XSQLAggStatoODP = Statement("XSQLAggStatoODP");
  XSQLDuplicaAppo = Statement("XSQLDuplicaAppo");
  XSQLAggiorna = Statement("XSQLAggiorna");
  XSQLLeggiMatricole = Statement("XSQLLeggiMatricole");
  XSQLLeggiOrdiniCLV = Statement("XSQLLeggiOrdiniCLV");
  XSQLAggiornaOT = Statement("XSQLAggiornaOT");
  TRSQAppo = Statement("TRSQAppo");
  SetDatabase(nullptr);
  RegistraProcedureProduzioneSqlite();
}

TDMISPrb::~TDMISPrb() {
  // The check protects a newer instance: if A is created, then B, destroying A leaves the global
  // on B.
  if (DMISPrb == this) DMISPrb = nullptr;
}

TDMISPrb* CreaDMISPrb(QObject* owner) {
  // The global changes only once construction returns, so constructor code must not rely on it.
  DMISPrb = XCreaDataModule<TDMISPrb>(QString::fromLatin1(kDMISPrbClassName), owner);
  return DMISPrb;
}
