// The customisation module of the import: the base class lets every row
// through, a class registered in its place changes or vetoes rows.

#include "agents/import/XzqvAgentiDMCustom.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Vetoes rows of a product and marks the description of the others.
class CustomDiProva : public TFXzqvAgentiDMCustom {
 public:
  using TFXzqvAgentiDMCustom::TFXzqvAgentiDMCustom;
  // Writes the type it was handed into the row, so a test can see that the override ran and with
  // which value.
  bool PrimaDi_CompletaRigo(int tipo, TDataSet*, TDataSet* riga) override {
    riga->FieldByName("Descrizione")->SetAsString(QString("tipo %1").arg(tipo));
    return true;
  }
  bool PrimaDi_PostRigo(int, TDataSet*, TDataSet* riga) override {
    return riga->FieldByName("IdProdotto")->AsString() != "VIETATO";
  }
};

// The row is appended and never posted, so it stays open for writing and the tests can assign its
// fields without calling Edit first.
std::unique_ptr<TXCustomClientDataSet> Righe() {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  ds->FieldDefs().Add("IdProdotto", ftWideString, 20);
  ds->FieldDefs().Add("Descrizione", ftWideString, 40);
  ds->CreateDataSet();
  ds->Append();
  return ds;
}

}  // namespace

TEST(DMCustomTest, TheBaseClassLetsEveryRowThroughUnchanged) {
  QObject owner;
  TFXzqvAgentiDMCustom* m = CreaDMCustom(&owner);
  ASSERT_NE(m, nullptr);
  // As the QObject parent, owner deletes the module when the test ends; nothing here frees it.
  EXPECT_EQ(m->parent(), &owner);
  auto riga = Righe();
  // This is the code that CustomDiProva refuses. Passing it here shows that the veto comes from
  // the subclass, not from the value.
  riga->FieldByName("IdProdotto")->SetAsString("VIETATO");
  EXPECT_TRUE(m->PrimaDi_CompletaRigo(tipodoc::kOrdineCliente, nullptr, riga.get()));
  EXPECT_TRUE(m->PrimaDi_PostRigo(tipodoc::kOrdineCliente, nullptr, riga.get()));
  EXPECT_TRUE(riga->FieldByName("Descrizione")->AsString().isEmpty());
}

TEST(DMCustomTest, ARegisteredSubclassIsCreatedInstead) {
  // Registered under the base class's own key, which is the one CreaDMCustom looks up.
  XRegisterDMClass(TFXzqvAgentiDMCustom::kNomeClasse, DataModuleClassOf<CustomDiProva>("CustomDiProva"), true, false);
  QObject owner;
  TFXzqvAgentiDMCustom* m = CreaDMCustom(&owner);
  // Cleared as soon as the module exists: the registrations outlive the test, and a failing ASSERT
  // below would return before a later clean-up.
  XClearDMClasses();
  ASSERT_NE(dynamic_cast<CustomDiProva*>(m), nullptr);
  auto riga = Righe();
  riga->FieldByName("IdProdotto")->SetAsString("VIETATO");
  EXPECT_TRUE(m->PrimaDi_CompletaRigo(tipodoc::kOffertaCliente, nullptr, riga.get()));
  EXPECT_EQ(riga->FieldByName("Descrizione")->AsString(), "tipo 4");
  EXPECT_FALSE(m->PrimaDi_PostRigo(tipodoc::kOffertaCliente, nullptr, riga.get()));
  // The same row with another product: the answer follows the current field value, not an earlier
  // veto.
  riga->FieldByName("IdProdotto")->SetAsString("TRP-18V");
  EXPECT_TRUE(m->PrimaDi_PostRigo(tipodoc::kOffertaCliente, nullptr, riga.get()));

  // A registered class that is no customisation module is refused.
  XRegisterDMClass(TFXzqvAgentiDMCustom::kNomeClasse, DataModuleClassOf<TXDataModule>("Altro"), true, false);
  EXPECT_THROW(CreaDMCustom(&owner), XException);
  XClearDMClasses();
}
