// The DEMO company's habitual exporter and its two declarations of intent,
// seen through the base rules.
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DlgSelLettIntento.h"
#include "framework/config/ConfigTestSupport.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "BaseTestValues.h"

#include <gtest/gtest.h>

using basetest::Day;

namespace {

using namespace tavotest;

// Follows one exporter from the date its declarations become valid to the split of an invoice over
// both of them. The fixture gives the rules object the company connection and a recording
// presenter, so messages are captured, not shown. The single test goes from plain queries to the
// exemption, the selection dialog and the multiple assignment; the option for the last step is set
// only just before it, so the earlier steps run without it.
class DemoLettereIntentoTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    FormatiApplicazione().SetDecimali(fnValoreIT, 2);
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
  }
  void TearDown() override {
    rules.reset();
    installed.reset();
    // The configuration pointer is global and would outlast this fixture, so it is cleared before
    // the base teardown.
    XZT4Config = nullptr;
    CompanyDatabaseTest::TearDown();
  }
  configtest::InstalledStore store;
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  std::unique_ptr<ScopedMessagePresenter> installed;
  std::unique_ptr<TDMIBbas> rules;
};

TEST_P(DemoLettereIntentoTest, ExporterWithTwoDeclarations) {
  auto row = std::make_unique<TXCustomClientDataSet>();
  row->FieldDefs().Add("IdContoTp", ftWideString, 2);
  row->FieldDefs().Add("IdConto", ftWideString, 10);
  row->FieldDefs().Add("IdEsenzione", ftWideString, 4);
  row->CreateDataSet();
  row->AppendRecord({"CL", "C0006", "N8"});
  row->First();
  EXPECT_FALSE(rules->BBAS_LettIntentoValida(Day(2026, 1, 10), row.get(), 0, 0)) << "not yet received";
  EXPECT_TRUE(rules->BBAS_LettIntentoValida(Day(2026, 1, 12), row.get(), 0, 0));
  EXPECT_EQ(rules->BBAS_CheckMultiEsenzione("CL", "C0006", Day(2026, 2, 1), 0), 1);
  // The second declaration starts to count between 1 February and 10 March, so the later date is
  // used below wherever two are needed.
  EXPECT_EQ(rules->BBAS_CheckMultiEsenzione("CL", "C0006", Day(2026, 3, 10), 0), 2);

  // The exporter's documents take its exemption; another customer's none.
  for (const auto& [conto, expected] : {std::pair{"C0006", "N8"}, std::pair{"C0001", ""}}) {
    auto testa = std::make_unique<TXCustomClientDataSet>();
    testa->FieldDefs().Add("IdCliente", ftWideString, 10);
    testa->FieldDefs().Add("IdEsenzione", ftWideString, 4);
    testa->CreateDataSet();
    testa->AppendRecord({conto, ""});
    // The exemption starts empty and the record is put in edit state, so that the rule can write
    // the field.
    testa->Edit();
    rules->BBAS_ImpostaIdEsenzione(0, testa.get(), Day(2026, 3, 10), tipodoc::kFatturaCliente);
    EXPECT_EQ(testa->FieldByName("IdEsenzione")->AsString(), QString(expected)) << conto;
  }

  TfDlgSelLettIntento dlg(*rules);
  EXPECT_EQ(dlg.InitPars("CL", "C0006", Day(2026, 3, 10), -1, 0), 2);
  // With two candidates no letter is preselected and the key stays 0, leaving the choice to the
  // user.
  EXPECT_EQ(dlg._KLettera, 0) << "two to choose from";

  store.rows->Set("BBAS", "05", "FlAssegnaMulti=1");
  // Clears what the store has already read, so that the option just set is the one found by the
  // assignment below.
  store->Clear();
  auto ds = std::make_unique<TXCustomClientDataSet>();
  ds->FieldDefs().Add("KLettera", ftInteger, 0);
  ds->FieldDefs().Add("FlTipoDocumento", ftInteger, 0);
  ds->FieldDefs().Add("KTestaDoc", ftInteger, 0);
  ds->FieldDefs().Add("Importo", ftFloat, 0);
  ds->CreateDataSet();
  tParamSelLettereIntento p;
  p.Inizializza();
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.IdContoTp = "CL";
  p.IdConto = "C0006";
  p.DataDocumento = Day(2026, 3, 10);
  p.IdEsenzione = "N8";
  p.ValoreDocumento = 60000;
  // The split is returned through this table, one record per declaration used.
  p.dsLettereIntentoDoc = ds.get();
  QString err;
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(false, p, err), 1);
  EXPECT_EQ(err, "");
  ds->First();
  // The invoice of 60000 is more than the first declaration can take: 50000 goes there and the
  // remaining 10000 to letter 2.
  EXPECT_EQ(double(ds->FieldByName("Importo")->AsFloat()), 50000);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("KLettera")->AsInteger(), 2);
  EXPECT_EQ(double(ds->FieldByName("Importo")->AsFloat()), 10000);
}

TAVO_INSTANTIATE_BACKENDS(DemoLettereIntentoTest);

}  // namespace
