// The document rule modules come from the data-module registry into their
// globals; the packing-list module's commitment test; the program version
// the offers module keeps for the generation engine.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SPkg.h"
#include "erp/documents/DMI_SVed.h"
#include "framework/data/XlkTable.h"

using namespace documentstest;

namespace {

// Gives the numbering rule a fixed answer. The test calls it through the global with a null
// dataset, so getting 42 back shows that the virtual call reached this override and that no table
// was read.
class CustomSBas : public TDMISBas {
 public:
  using TDMISBas::TDMISBas;
  int GetProtocolloDoc(TDataSet*, int, int, int) override { return 42; }
};

// The global follows the life of the module: CreaDMISBas sets it and destroying the instance puts
// it back to null. The inner block ends the plain module's life before the subclass is registered,
// so the two instances never compete for DMISBas.
TEST(DocumentModules, ARegisteredSubclassIsMadeInsteadAndBecomesTheGlobal) {
  {
    std::unique_ptr<TDMISBas> plain(CreaDMISBas(nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ(DMISBas, plain.get());
    EXPECT_EQ(plain->objectName(), "DMISBas");
    EXPECT_FALSE(dynamic_cast<CustomSBas*>(plain.get()));
  }
  EXPECT_EQ(DMISBas, nullptr);
  // Registration has to come before the creation, under the same class name that the factory
  // function uses. The function's callers stay as they are and still receive a TDMISBas pointer.
  XRegisterDMClass(kDMISBasClassName, DataModuleClassOf<CustomSBas>(kDMISBasClassName), true, false);
  std::unique_ptr<TDMISBas> custom(CreaDMISBas(nullptr));
  // Cleared before the first assertion, because a failing ASSERT leaves the test at once and a
  // registration left behind would reach later tests. The instance already made belongs to
  // `custom` and is not affected.
  XClearDMClasses();
  ASSERT_TRUE(dynamic_cast<CustomSBas*>(custom.get()));
  EXPECT_EQ(DMISBas, custom.get());
  EXPECT_EQ(DMISBas->GetProtocolloDoc(nullptr, tipodoc::kBollaCliente, 2026, 1), 42);

  // These four are declared after `custom`, so they are destroyed before it and the base module is
  // present for as long as they live.
  std::unique_ptr<TDMISVen> ven(CreaDMISVen(nullptr));
  std::unique_ptr<TDMISOrc> orc(CreaDMISOrc(nullptr));
  std::unique_ptr<TDMISOfc> ofc(CreaDMISOfc(nullptr));
  std::unique_ptr<TDMISPkg> pkg(CreaDMISPkg(nullptr));
  EXPECT_EQ(DMISVen, ven.get());
  EXPECT_EQ(DMISOrc, orc.get());
  EXPECT_EQ(DMISOfc, ofc.get());
  EXPECT_EQ(DMISPkg, pkg.get());
  EXPECT_EQ(QStringList({ven->objectName(), orc->objectName(), ofc->objectName(), pkg->objectName()}),
            QStringList({"DMISVen", "DMISOrc", "DMISOfc", "DMISPkg"}));
}

class CustomSVed : public TDMISVed {
 public:
  using TDMISVed::TDMISVed;
  // Differs from the plain module in a way that can be asked through the base class pointer, which
  // line by line mirrors the base-module test.
  bool GestionePosAttiva() override { return true; }
};

TEST(DocumentModules, TheRetailSalesModuleComesFromTheRegistryWithOpenItemsAndCommissionsOn) {
  {
    std::unique_ptr<TDMISVed> plain(CreaDMISVed(nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ(DMISVed, plain.get());
    EXPECT_EQ(plain->objectName(), "DMISVed");
    // Both switches are read before any database is assigned, so they are the module's own
    // defaults and not company options.
    EXPECT_TRUE(plain->GeneraPartite());
    EXPECT_TRUE(plain->GeneraProvvigioni());
    EXPECT_FALSE(dynamic_cast<CustomSVed*>(plain.get()));
  }
  EXPECT_EQ(DMISVed, nullptr);
  XRegisterDMClass(kDMISVedClassName, DataModuleClassOf<CustomSVed>(kDMISVedClassName), true, false);
  std::unique_ptr<TDMISVed> custom(CreaDMISVed(nullptr));
  XClearDMClasses();
  ASSERT_TRUE(dynamic_cast<CustomSVed*>(custom.get()));
  EXPECT_EQ(DMISVed, custom.get());
  EXPECT_TRUE(DMISVed->GestionePosAttiva());
}

// Reads process-wide state without preparing it, so a test in the same program that sets the
// version has to put 0 back.
TEST(DocumentModules, TheProgramVersionIsZeroUntilTheImportSetsIt) { EXPECT_EQ(VersionePGMCorrente(), 0); }

class PackingTest : public DocumentsTest {};

// The answer is found from the row through its head to the causal. Row 10 leads to head 1 and PK1,
// whose flag is 1, hence false; row 20 leads to head 2 and PK0, hence true. A row that does not
// exist also answers true, so a caller cannot tell it from a row whose causal commits nothing.
TEST_P(PackingTest, ARowOfAPackingListWhoseCausalCommitsTheDocumentAnswersFalse) {
  Insert("CausaliPacking", {{"IdCausale", "PK1"}, {"DsCausale", "Impegna"}, {"FlImpegnatoDoc", 1}});
  Insert("CausaliPacking", {{"IdCausale", "PK0"}, {"DsCausale", "Non impegna"}, {"FlImpegnatoDoc", 0}});
  Insert("PackingTeste", {{"KPackingT", 1}, {"Anno", 2026}, {"Serie", 1}, {"Numero", 1}, {"IdCausale", "PK1"}});
  Insert("PackingTeste", {{"KPackingT", 2}, {"Anno", 2026}, {"Serie", 1}, {"Numero", 2}, {"IdCausale", "PK0"}});
  Insert("PackingRighe", {{"KPackingR", 10}, {"KPackingT", 1}, {"IdProdotto", "VIT-M6X20"}, {"Quantita", 5}});
  Insert("PackingRighe", {{"KPackingR", 20}, {"KPackingT", 2}, {"IdProdotto", "VIT-M6X20"}, {"Quantita", 5}});
  std::unique_ptr<TDMISPkg> pkg(CreaDMISPkg(nullptr));
  pkg->SetDatabase(company.get());
  EXPECT_FALSE(pkg->TestTipoAggImpegnato(10));
  EXPECT_TRUE(pkg->TestTipoAggImpegnato(20));
  EXPECT_TRUE(pkg->TestTipoAggImpegnato(99));  // no such row
}

TEST_P(PackingTest, TheOrderAndOfferHeadsAreFoundByYearSeriesAndNumber) {
  Insert("OrdiniCliTeste", {{"KOrdiniCliT", 5}, {"Anno", 2026}, {"Serie", 1}, {"Numero", 8}, {"IdCausale", "OC"}});
  Insert("OfferteCliTeste", {{"KOfferteCliT", 6}, {"Anno", 2026}, {"Serie", 1}, {"Numero", 3}, {"IdCausale", "OF"}});
  Insert("Marche", {{"IdCliente", "C0001"}, {"IdDestinazione", 0}, {"Marca1", "ACME"}});
  std::unique_ptr<TDMISOrc> orc(CreaDMISOrc(nullptr));
  std::unique_ptr<TDMISOfc> ofc(CreaDMISOfc(nullptr));
  orc->SetDatabase(company.get());
  ofc->SetDatabase(company.get());
  EXPECT_TRUE(orc->lkOrdiniCliTeste->Locate("Anno;Serie;Numero", QVariantList{2026, 1, 8}));
  // Differs from the stored order in the number alone, which shows that the third key field takes
  // part in the search.
  EXPECT_FALSE(orc->lkOrdiniCliTeste->Locate("Anno;Serie;Numero", QVariantList{2026, 1, 9}));
  EXPECT_TRUE(ofc->lkOfferteCliTeste->Locate("Anno;Serie;Numero", QVariantList{2026, 1, 3}));
  // Stops the test on failure, because the next line reads the record on which Locate has left the
  // cursor.
  ASSERT_TRUE(sbas->lkMarche->Locate("IdCliente;IdDestinazione", QVariantList{"C0001", 0}));
  EXPECT_EQ(sbas->lkMarche->FieldByName("Marca1")->AsString(), "ACME");
}

TAVO_INSTANTIATE_BACKENDS(PackingTest);

}  // namespace
