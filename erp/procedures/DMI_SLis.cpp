/*
 * Creates the components used to realign derived price lists, publishes the module through a
 * global pointer and clears that pointer on destruction.
 */
#include "erp/procedures/DMI_SLis.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISLis* DMISLis = nullptr;

TDMISLis::TDMISLis(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISLis")) {
  tListiniD = Lookup("tListiniD", "ListiniD");
  lkContrattiT = Lookup("lkContrattiT", "ContrattiT");
  lkListini = Lookup("lkListini", "Listini");
  XSQLEliminaLis = Statement("XSQLEliminaLis",
                             {QStringLiteral("DELETE FROM ListiniD"), QStringLiteral("WHERE KListino = :KListino")});
  // Has no text of its own: AggiornaListiniCollegati sets it at each call, according to the
  // origin.
  XSQLSelDest = Statement("XSQLSelDest");
  SetDatabase(nullptr);
}

TDMISLis::~TDMISLis() {
  // Leaves the global alone if it already points to another instance.
  if (DMISLis == this) DMISLis = nullptr;
}

TDMISLis* CreaDMISLis(QObject* owner) {
  DMISLis = XCreaDataModule<TDMISLis>(QString::fromLatin1(kDMISLisClassName), owner);
  return DMISLis;
}
