// The engine's stock movements go through the program's stock module: a
// registered subclass that replaces the movement generation is the one the
// import of a delivery note calls.

#include "EngineFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/stock/StockDocumentMovements.h"
#include "framework/shell/XDataModule.h"

using namespace enginetest;

namespace {

// Counts the rows it generates and leaves the work to the module's own rules.
class GenerazioneContata : public TDMIBMag {
 public:
  using TDMIBMag::TDMIBMag;
  // Static, because the factory creates the object and the test has no pointer of this type to
  // ask. The values outlive a test, so each run has to reset them.
  static inline int righe = 0;
  static inline int teste = 0;
  // Counts the call before handing the arguments on unchanged, so a failed generation is counted
  // too.
  bool GeneraTestaMovMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT, TDataSet* DsMovMagT,
                               int Mag1, int Mag2) override {
    ++teste;
    return TDMIBMag::GeneraTestaMovMagazzino(TipoOp, TipoDoc, IdCausMag, DsDocT, DsMovMagT, Mag1, Mag2);
  }
  // Same pattern for the movement of a row: count first, then the module's own work and its
  // result.
  bool GeneraMovimentoMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, const QString& IdVoceMerce,
                                bool FlDettCosti, TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                                TDataSet* DsEsistMag, TDataSet* DsPartite, TDataSet* DsMovMagD, TXQuery* QAppo,
                                TDataSet* cdsMovMatricole) override {
    ++righe;
    return TDMIBMag::GeneraMovimentoMagazzino(TipoOp, TipoDoc, IdCausMag, IdVoceMerce, FlDettCosti, DsDocT, DsDocR,
                                              DsMovMag, DsEsistMag, DsPartite, DsMovMagD, QAppo, cdsMovMatricole);
  }
};

}  // namespace

// Swaps the fixture's stock module for the counting subclass and clears the class registry
// afterwards, so that later tests don't create the subclass.
class EngineStockModuleTest : public EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    XClearDMClasses();
  }
};

// Takes one delivery note with one row through the order the import uses: complete and check the
// head, complete and check the row, post it, then update the row's data. The last step is where
// movements arise.
TEST_P(EngineStockModuleTest, TheRegisteredModuleGeneratesTheMovements) {
  bmag.reset();
  // Registers the subclass under the base module's name, which makes the factory call below return
  // it. Registering after that call would leave the ordinary module in place.
  XRegisterDMClass(QStringLiteral("TDMIBMag"), DataModuleClassOf<GenerazioneContata>(QStringLiteral("TDMIBMag")), true,
                   false);
  bmag.reset(CreaDMIBMag(nullptr));
  bmag->SetDatabase(company.get());
  // The test runs once per backend, and without this the second run would start from the first
  // one's counts.
  GenerazioneContata::righe = GenerazioneContata::teste = 0;
  company->StartTransaction();
  Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto = 'C0001'");
  TDataSet* h = NewHead(
      tipodoc::kBollaCliente,
      {{"IdCliente", "C0001"}, {"IdCausale", "DV"}, {"DataDocumento", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}});
  QString rif;
  engine->InitVariabiliCFG();
  // The check runs only if the completion succeeded, as && stops at the first false.
  ASSERT_TRUE(engine->CompletaTestaDDT(h, engine->TabellaProtocolli(0), rif, false) && engine->ControllaTestaDDT(h))
      << Messages().toStdString();
  TXClientTable* r = engine->TabellaRighe(0);
  TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(r);
  r->Append();
  for (const auto& [k, v] : std::vector<std::pair<const char*, QVariant>>{{"IdProdotto", "DAD-M6"},
                                                                          {"Quantita", 5},
                                                                          {"Prezzo", 10},
                                                                          {"IdMagazzino", 1},
                                                                          {"IdConto", "40010001"},
                                                                          {"NumOrdine", 1024}})
    r->FieldByName(k)->SetValue(v);
  ASSERT_TRUE(engine->CompletaRigoDDT(h, r, false) && engine->ControllaRigoDDT(h, r)) << Messages().toStdString();
  // The row is posted only after its check, and before the step that generates movements from it.
  r->Post();
  ASSERT_TRUE(engine->AggiornaDatiRigheDDT(h, r)) << Messages().toStdString();
  // One head and one row must give one call each: 0 would mean the override was bypassed, 2 that
  // the generation ran twice.
  EXPECT_EQ(GenerazioneContata::teste, 1);
  EXPECT_EQ(GenerazioneContata::righe, 1);
  // Shows that the inherited work was done as well, since the counters alone would rise without
  // any movement being written.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovMagazzino WHERE IdProdotto = 'DAD-M6'").toInt(), 1);
}

TAVO_INSTANTIATE_BACKENDS(EngineStockModuleTest);
