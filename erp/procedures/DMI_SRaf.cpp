/*
 * Creates the components the purchase request operations work on and publishes the module through
 * the global DMISRaf. The constructor makes the tables, lookups and statements, then sets the
 * connection. CreaDMISRaf fills the global, and the destructor empties it.
 */
#include "erp/procedures/DMI_SRaf.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISRaf* DMISRaf = nullptr;

TDMISRaf::TDMISRaf(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISRaf")) {
  TRSRDARighe = Client("TRSRDARighe", "RDARighe", "KRDAR = -1");
  TRSDettQtaDoc = Client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  TRSRDACronologia = Client("TRSRDACronologia", "RDACronologia", "KCronologia = -1");
  lkRDAUtentiAcq = Lookup("lkRDAUtentiAcq", "RDAUtentiAcq");
  qCheckTMCron = Statement("qCheckTMCron", {QStringLiteral("SELECT *"), QStringLiteral("FROM RDATipiCronologia"),
                                            QStringLiteral("WHERE FlTipoMovCrono = :FlTipoMovCrono")});
  qCheckOrdFor = Statement("qCheckOrdFor", {QStringLiteral("SELECT COUNT( * )"), QStringLiteral("FROM OrdiniForRighe"),
                                            QStringLiteral("WHERE KRDARifR = :KRigo")});
  qCheckRDO = Statement("qCheckRDO", {QStringLiteral("SELECT COUNT( * )"), QStringLiteral("FROM OfferteForRighe"),
                                      QStringLiteral("WHERE KRDARifR = :KRigo")});
  qCheckQta = Statement("qCheckQta");
  lkRDATeste = Lookup("lkRDATeste", "RDATeste");
  lkRDACausali = Lookup("lkRDACausali", "RDACausali");
  lkRDAUtentiPrd = Lookup("lkRDAUtentiPrd", "RDAUtentiPrd");
  lkRDACausaliUtenti = Lookup("lkRDACausaliUtenti", "RDACausaliUtenti");
  lkRDATipiCronologia = Lookup("lkRDATipiCronologia", "RDATipiCronologia");
  // Comes last, when the components it concerns exist.
  SetDatabase(nullptr);
}

TDMISRaf::~TDMISRaf() {
  // The test keeps the end of another instance from clearing a global that points elsewhere.
  if (DMISRaf == this) DMISRaf = nullptr;
}

// The global is simply overwritten, so a second call leaves the earlier instance to its owner.
TDMISRaf* CreaDMISRaf(QObject* owner) {
  DMISRaf = XCreaDataModule<TDMISRaf>(QString::fromLatin1(kDMISRafClassName), owner);
  return DMISRaf;
}
