// The module is built through the data-module registry: a subclass
// registered under "TDMIBMag" replaces it and its rules.
#include <gtest/gtest.h>

#include "erp/stock/DMI_BMag.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/XDataModule.h"

namespace {

// Checks that CreaDMIBMag builds the plain module by default and a registered subclass in its
// place, seen through a conversion factor of 12 that the override answers for every product.
class CustomStock : public TDMIBMag {
 public:
  using TDMIBMag::TDMIBMag;
  long double ProponiFattConvProd(const QString&, const QString&) override { return 12; }
};

TEST(StockModule, CreatedThroughTheRegistry) {
  {
    std::unique_ptr<TDMIBMag> plain(CreaDMIBMag(nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ(DMIBMag, plain.get());
    EXPECT_EQ(plain->objectName(), "DMIBMag");
    EXPECT_EQ(plain->lkMovMag->TableName(), "MovMagazzino");
    EXPECT_FALSE(plain->lkLotti->Active());
  }
  // Destroying the module must also clear the global pointer, or it would dangle.
  EXPECT_EQ(DMIBMag, nullptr);
  XRegisterDMClass(kDMIBMagClassName, DataModuleClassOf<CustomStock>("TCustomStock"), true, false);
  std::unique_ptr<TDMIBMag> custom(CreaDMIBMag(nullptr));
  // The registry is global, so it is emptied before the checks; the module already built is
  // unaffected.
  XClearDMClasses();
  ASSERT_TRUE(dynamic_cast<CustomStock*>(custom.get()));
  EXPECT_EQ(DMIBMag->ProponiFattConvProd("X", "Y"), 12);
}

}  // namespace
