// The dialog that asks for a staged document's missing customer, offscreen,
// driven with keys and clicks on the DEMO company with the base rules.

#include "agents/import/ImportMessages.h"
#include "agents/import/XvqzAgentiViewDClienteRichiesta.h"
#include "erp/base/DMIBaseTestSupport.h"
#include "erp/base/DMI_BBas.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class ClienteRichiestaDialogTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    Init();
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    head.FieldDefs().Add("IdCliente", ftWideString, 8);
    head.FieldDefs().Add("IdClienteTp", ftWideString, 2);
    head.FieldDefs().Add("DataDocumento", ftDateTime);
    head.CreateDataSet();
    head.AppendRecord({"C9999", "CL", QDateTime(QDate(2026, 6, 15), QTime(0, 0))});
    presenter->Clear();
  }
  void TearDown() override {
    rules.reset();
    DMIBaseTest::TearDown();
  }
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  std::unique_ptr<TDMIBbas> rules;
  TXCustomClientDataSet head;
};

TEST_P(ClienteRichiestaDialogTest, RefusesAnInvalidCodeAndWritesAValidOneIntoTheStagedHead) {
  TFXzqvAgentiViewDClienteRichiesta dialog;
  dialog.EseguiUI(&head, "Ordine", "0/15");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Richiesta Cliente");
  EXPECT_EQ(dialog.Titolo()->text(), importmsg::ClienteNonTrovato("Ordine 0/15", "C9999"));
  EXPECT_TRUE(dialog.Titolo()->font().bold());
  EXPECT_EQ(dialog.BottoneAggiorna()->text(), "&Aggiorna Doc.");

  // A code of no account: refused on leaving the field and again on confirm.
  Type(dialog.EditIdConto(), "C8888");
  EXPECT_EQ(Shown(), QStringList{"Codice conto <C8888> non esistente"});
  EXPECT_TRUE(dialog.EditIdConto()->text().isEmpty());
  QTest::keyClicks(dialog.EditIdConto(), "C7777");
  QTest::mouseClick(dialog.BottoneAggiorna(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(head.FieldByName("IdCliente")->AsString(), "C9999");
  EXPECT_TRUE(Shown().contains("Codice conto <C7777> non esistente")) << Shown().join("|").toStdString();

  // A valid one: the name shows, the confirm writes it and closes with 1.
  Type(dialog.EditIdConto(), "C0002");
  EXPECT_EQ(dialog.EditRagioneSociale()->text(), "Edilcasa di Marchetti Luca");
  QTest::mouseClick(dialog.BottoneAggiorna(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(head.FieldByName("IdCliente")->AsString(), "C0002");
  EXPECT_EQ(head.State(), dsBrowse);

  // Escape closes with 2 and changes nothing.
  TFXzqvAgentiViewDClienteRichiesta other;
  other.EseguiUI(&head, "Ordine", "0/16");
  other.show();
  QTest::keyClick(&other, Qt::Key_Escape);
  EXPECT_EQ(other.result(), 2);
  EXPECT_EQ(head.FieldByName("IdCliente")->AsString(), "C0002");
}

TAVO_INSTANTIATE_BACKENDS(ClienteRichiestaDialogTest);
