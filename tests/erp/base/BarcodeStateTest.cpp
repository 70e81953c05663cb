// The usability of a product's alternative codes and variant barcodes
// follows its state: obsolete (1) switches them off, leaving 1 on again,
// other changes leave them alone; both tables change together or neither.
#include <gtest/gtest.h>

#include "erp/base/BaseRulesFixture.h"

using namespace baserules;

namespace {

class BarcodeStateTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int k = 0;
    for (const char* codice : {"8001234567895", "RIN-TRP18"})
      Exec(
          "INSERT INTO ArticoliCliFor (IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo, KArtCF) "
          "VALUES ('TRP-18V', :c, '', '', 0, 0, :k)",
          {{"c", codice}, {"k", ++k}});
    Exec(
        "INSERT INTO ArticoliCliFor (IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo, KArtCF) "
        "VALUES ('VIT-M6X20', '8009999999999', '', '', 0, 0, 9)");
    Exec(
        "INSERT INTO VMVariantiBC (KVMVariantiBC, IdProdotto, IdVariante, DsCodProdotto, FlUtilizzo) VALUES "
        "(1, 'TRP-18V', 'ROSSO', '8001234567000', 0)");
  }
  // FlUtilizzo of the product's codes and variant barcodes, and of the other product's code.
  std::vector<int> Stati() {
    return {Scalar("SELECT MIN(FlUtilizzo) FROM ArticoliCliFor WHERE IdProdotto = 'TRP-18V'").toInt(),
            Scalar("SELECT MAX(FlUtilizzo) FROM ArticoliCliFor WHERE IdProdotto = 'TRP-18V'").toInt(),
            Scalar("SELECT FlUtilizzo FROM VMVariantiBC WHERE KVMVariantiBC = 1").toInt(),
            Scalar("SELECT FlUtilizzo FROM ArticoliCliFor WHERE KArtCF = 9").toInt()};
  }
};

TEST_P(BarcodeStateTest, CodesFollowTheProductState) {
  struct Case {
    int oldStato, newStato;
    bool expected;
    std::vector<int> stati;
  };
  const Case cases[] = {
      {0, 1, true, {1, 1, 1, 0}},   // made obsolete
      {1, 1, false, {1, 1, 1, 0}},  // no change
      {1, 0, true, {0, 0, 0, 0}},   // usable again
      {2, 3, false, {0, 0, 0, 0}},  // neither
      {2, 1, true, {1, 1, 1, 0}},  {1, 3, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.oldStato) + " -> " + std::to_string(c.newStato));
    EXPECT_EQ(rules->CheckBarcodeObsoleto(c.oldStato, c.newStato, "TRP-18V"), c.expected);
    EXPECT_EQ(Stati(), c.stati);
  }
  // A product without alternative codes: nothing to switch.
  EXPECT_FALSE(rules->CheckBarcodeObsoleto(0, 1, "SENZA-CODICI"));
}

TEST_P(BarcodeStateTest, BothTablesOrNeither) {
  Exec("ALTER TABLE VMVariantiBC RENAME TO VMVariantiBCAltrove");
  EXPECT_ANY_THROW(rules->CheckBarcodeObsoleto(0, 1, "TRP-18V"));
  Exec("ALTER TABLE VMVariantiBCAltrove RENAME TO VMVariantiBC");
  EXPECT_EQ(Stati(), (std::vector<int>{0, 0, 0, 0}));
  // Inside the caller's transaction the caller decides.
  conn->StartTransaction();
  EXPECT_TRUE(rules->CheckBarcodeObsoleto(0, 1, "TRP-18V"));
  conn->Rollback();
  EXPECT_EQ(Stati(), (std::vector<int>{0, 0, 0, 0}));
}

TAVO_INSTANTIATE_BACKENDS(BarcodeStateTest);

}  // namespace
