/*
 * Builds a data module from three lookups and two parameterised queries, then finishes its setup
 * with SetDatabase(nullptr). CreaDMISLpr makes the instance and publishes it in the global
 * DMISLpr, which the destructor clears again.
 */
#include "erp/procedures/DMI_SLpr.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISLpr* DMISLpr = nullptr;

TDMISLpr::TDMISLpr(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISLpr")) {
  lkCausaliPrelievi = Lookup("lkCausaliPrelievi", "LPRCausali");
  lkPrelieviT = Lookup("lkPrelieviT", "LPRPrelieviT");
  lkLPRProgressivi = Lookup("lkLPRProgressivi", "LPRProgressivi");
  qDettRigo =
      Statement("qDettRigo", {QStringLiteral("SELECT *"), QStringLiteral("FROM DettQtaDoc"),
                              QStringLiteral("WHERE FlTipoDocumento = 16"), QStringLiteral(" AND KTestaDoc = :KTesta"),
                              QStringLiteral(" AND KRigoDoc = :KRigo")});
  XSQLTestProd =
      Statement("XSQLTestProd", {QStringLiteral("SELECT COUNT( O.KODP )"), QStringLiteral("FROM PRDRichieste R"),
                                 QStringLiteral("INNER JOIN PRDODP O ON ( O.KODP = R.KODP )"),
                                 QStringLiteral("WHERE R.KOrdiniCliR = :KOrdineR")});
  SetDatabase(nullptr);
}

TDMISLpr::~TDMISLpr() {
  // The global may already point to a newer instance, so a module clears it only when it is the
  // one published there.
  if (DMISLpr == this) DMISLpr = nullptr;
}

TDMISLpr* CreaDMISLpr(QObject* owner) {
  DMISLpr = XCreaDataModule<TDMISLpr>(QString::fromLatin1(kDMISLprClassName), owner);
  return DMISLpr;
}
