// The access rights the demo data ship: the DEMO administrator deletes, every
// other user edits only.
#include "AgentiViewsFixture.h"
#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "erp/base/DMI_Base.Routines.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"

#include <QFile>
#include <QToolButton>
#include <QSqlQuery>

namespace agentiviews {
namespace {

// Replaces the access rows of the company database with those of the demo script and checks what
// they grant. One test reads the rights of three users straight from the access query, then opens
// the device view as the administrator and deletes a record through its navigator. User installs
// the provider of the current user, so it is called before the view is opened.
class DemoRightsTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    // The rows of the demo data, not the fixture's.
    company->ExecSQL("DELETE FROM Accessi");
    QFile file(tavotest::SourceDir() + "/demo/ditta/Accessi.sql");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The script is read line by line, so an INSERT has to fit on one line. trimmed() comes first
    // so that chopped(1) takes off the last visible character and not a carriage return.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
      if (line.startsWith("INSERT")) company->ExecSQL(line.trimmed().chopped(1));
  }
  void User(int id) {
    TDatiUtenteCorrente user;
    user.IdUtente = id;
    user.CodiceDitta = QStringLiteral("DEMO");
    SetUtenteCorrenteProvider([user] { return user; });
  }
  void TearDown() override {
    // The provider is set outside the fixture and would outlive the test, so it is emptied here.
    SetUtenteCorrenteProvider({});
    AgentiViewsFixture::TearDown();
  }
};

TEST_P(DemoRightsTest, TheAdministratorDeletesADevice) {
  const struct { int user, tipoAccesso; } cases[] = {{1, 0}, {2, 1}, {0, 1}};
  for (const auto& c : cases) {
    int tipo = -1, visibilita = -1;
    LeggiAccessoProgramma(base->lkqAccessi, c.user, "XZQV2", tipo, visibilita);
    EXPECT_EQ(tipo, c.tipoAccesso) << c.user;
    EXPECT_EQ(visibilita, 0) << c.user;
  }

  User(1);
  Scegli("_XZQV2");
  auto* v = dynamic_cast<TFXzqvAgentiViewDispositivi*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  ASSERT_TRUE(v->DM->tDispositivi()->Locate("IdDispositivo", "003"));
  QApplication::processEvents();
  // The answer is queued before the click because the question comes up while the click is
  // handled.
  messages.presenter->QueueAnswer(mrYes);
  v->Navigatore->Pulsante(nbDelete)->click();
  QApplication::processEvents();
  EXPECT_EQ(Shown(), QStringList{"Eliminare il record corrente?"});
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = '003'"), 0);
}

TAVO_INSTANTIATE_BACKENDS(DemoRightsTest);

}  // namespace
}  // namespace agentiviews
