// The ten procedure modules come from the data-module registry into their
// globals, each of its own class, on the company connection.
#include "erp/procedures/DMI_SCom.h"
#include "erp/procedures/DMI_SLis.h"
#include "erp/procedures/DMI_SLpr.h"
#include "erp/procedures/DMI_SOff.h"
#include "erp/procedures/DMI_SOrf.h"
#include "erp/procedures/DMI_SPar.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/DMI_SPrl.h"
#include "erp/procedures/DMI_SPrp.h"
#include "erp/procedures/DMI_SRaf.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Creates the ten procedure modules through their creators, compares each global with the object
// just made, then registers a replacement class and checks that the creator builds that one
// instead. The modules live in an inner block whose end destroys them, so the globals are empty
// again before the second half starts. The subclass here adds nothing, as only its dynamic type is
// looked at.
class CustomRaf : public TDMISRaf {
 public:
  using TDMISRaf::TDMISRaf;
};

TEST(ProcedureModules, EachCreatorFillsItsGlobalAndAReplacementIsMadeInstead) {
  {
    std::unique_ptr<TDMISPrb> prb(CreaDMISPrb(nullptr));
    std::unique_ptr<TDMISPrp> prp(CreaDMISPrp(nullptr));
    std::unique_ptr<TDMISLis> lis(CreaDMISLis(nullptr));
    std::unique_ptr<TDMISLpr> lpr(CreaDMISLpr(nullptr));
    std::unique_ptr<TDMISCom> com(CreaDMISCom(nullptr));
    std::unique_ptr<TDMISPar> par(CreaDMISPar(nullptr));
    std::unique_ptr<TDMISPRL> prl(CreaDMISPRL(nullptr));
    std::unique_ptr<TDMISRaf> raf(CreaDMISRaf(nullptr));
    std::unique_ptr<TDMISOff> off(CreaDMISOff(nullptr));
    std::unique_ptr<TDMISOrf> orf(CreaDMISOrf(nullptr));
    // The globals are read after all creators have run, so a creator that wrote to another
    // module's global would show up as a mismatch.
    const QList<std::pair<TXDataModule*, TXDataModule*>> globals = {
        {DMISPrb, prb.get()}, {DMISPrp, prp.get()}, {DMISLis, lis.get()}, {DMISLpr, lpr.get()}, {DMISCom, com.get()},
        {DMISPar, par.get()}, {DMISPRL, prl.get()}, {DMISRaf, raf.get()}, {DMISOff, off.get()}, {DMISOrf, orf.get()}};
    QStringList names;
    for (const auto& [global, made] : globals) {
      EXPECT_EQ(global, made);
      names << made->objectName();
    }
    EXPECT_EQ(names, QStringList({"DMISPrb", "DMISPrp", "DMISLis", "DMISLpr", "DMISCom", "DMISPar", "DMISPRL",
                                  "DMISRaf", "DMISOff", "DMISOrf"}));
    // Nothing is registered in its place yet, so the plain class is expected; this gives the later
    // cast its meaning.
    EXPECT_FALSE(dynamic_cast<CustomRaf*>(raf.get()));
    // The components carry their tables and fixed statements.
    EXPECT_EQ(prb->TRSOrdiniT->XTableName(), "CLVOrdiniTeste");
    EXPECT_EQ(prb->lkPRDODP->TableName(), "PRDODP");
    // The line breaks inside the statement are part of the text compared.
    EXPECT_EQ(
        orf->XSQLCheckUtente->CommandText(),
        "SELECT FlApprovazione, ImportoMin\r\nFROM OrdiniForAddetti\r\nWHERE IdUtente = :IdUtente\r\n AND FlUtilizzo = 0");
    EXPECT_EQ(com->TRSGruppiProgetti->XWhereVuoto(), "IdGruppoProgetto = ''");
  }
  EXPECT_EQ(DMISPrb, nullptr);
  EXPECT_EQ(DMISOrf, nullptr);

  // The replacement is registered under the class name the creator asks for, so callers of
  // CreaDMISRaf need no change.
  XRegisterDMClass(kDMISRafClassName, DataModuleClassOf<CustomRaf>(kDMISRafClassName), true, false);
  std::unique_ptr<TDMISRaf> custom(CreaDMISRaf(nullptr));
  // The registry is shared by the whole process, so it is emptied at once, before an assertion can
  // end the test and leave the replacement to later ones. The object already made is not affected.
  XClearDMClasses();
  ASSERT_TRUE(dynamic_cast<CustomRaf*>(custom.get()));
  EXPECT_EQ(DMISRaf, custom.get());
}

}  // namespace
