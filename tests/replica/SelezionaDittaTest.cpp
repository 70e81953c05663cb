/*
 * Drives SelezionaDitta and the TfxdlgDitta dialog against the fixture's login database, once per
 * backend. The direct calls pass a company code and a target database: success leaves the target
 * connected, failure leaves it closed and tells the caller only through the result and the
 * optional reason. The dialog tests go through ConnettiDBLogon, CaricaDitte and btOkClick in that
 * order. A recording presenter stands in for message boxes, so each test can also state whether
 * the user was shown anything.
 */
#include "ReplicaFixture.h"

#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "replica/ReplicaSettings.h"
#include "replica/xdlgDitta.h"

#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

namespace tavotest {
namespace {

class SelezionaDittaTest : public ReplicaFixture {
 protected:
  // The presenter goes in after the fixture's own set-up, so messages raised there would not count
  // in Shown().
  void SetUp() override {
    ReplicaFixture::SetUp();
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
  }
  // Reverse order of SetUp: the scoped presenter ends while the fixture is still whole.
  void TearDown() override {
    scoped.reset();
    ReplicaFixture::TearDown();
  }
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
};

TEST_P(SelezionaDittaTest, BothKeyStylesReachTheCompany) {
  // DEMO's row holds CompanyParams(false), VECCHIA's the other key style; both must lead to the
  // same company, told by its RagioneSociale.
  AddCompany("VECCHIA", CompanyParams(true));
  for (const QString code : {"DEMO", "VECCHIA"}) {
    TXDatabase target;
    ASSERT_TRUE(SelezionaDitta(nullptr, target, code, kReplicaRegPathBase, false)) << qPrintable(code);
    EXPECT_TRUE(target.Connected());
    EXPECT_EQ(target.ScalarValue("SELECT RagioneSociale FROM Ditta").toString(), "Ferramenta Demo S.r.l.")
        << qPrintable(code);
  }
  EXPECT_TRUE(presenter->Shown().empty());
}

TEST_P(SelezionaDittaTest, CodeMustMatchExactly) {
  // ROTTA has a row, but one whose database cannot be opened: a file in a directory "manca" on
  // SQLite, a DataBase value of "manca" on PostgreSQL. The other codes match no row: "demo"
  // differs from DEMO only in case, "DEM" is just its beginning.
  AddCompany("ROTTA", backend() == Backend::SQLite ? "DataBase=" + db->filePath("manca/ditta.sqlite")
                                                   : "HostName=" + db->host + "\r\nDataBase=manca\r\nPort=" +
                                                         QString::number(db->port) + "\r\nCatalog=" + db->database);
  const char* codes[] = {"demo", "DEM", "ALTRA", "ROTTA"};
  for (const char* code : codes) {
    TXDatabase target;
    EXPECT_FALSE(SelezionaDitta(nullptr, target, code, kReplicaRegPathBase, false)) << code;
    EXPECT_FALSE(target.Connected()) << code;
  }
  // A company that cannot be set is the caller's to report.
  EXPECT_TRUE(presenter->Shown().empty());
}

TEST_P(SelezionaDittaTest, ARowTakesNothingFromTheLoginConnection) {
  const bool pg = backend() == Backend::PostgreSQL;
  const QString port = "\r\nPort=" + QString::number(db->port) + "\r\nCatalog=" + db->database;
  // NOHOST leaves out a value the row must give itself, and the reason has to name that key. LOGIN
  // is complete but points at the login database, which is refused as a company.
  const struct {
    const char* code;
    QString params;
    const char* reason;
  } cases[] = {
      {"NOHOST", pg ? "DataBase=ditta\r\nUser_Name=" + db->user + port : QString("DataBase="),
       pg ? "HostName" : "DataBase"},
      {"LOGIN",
       pg ? "HostName=" + db->host + "\r\nDataBase=login\r\nUser_Name=" + db->user + port
          : "DataBase=" + db->filePath("login.sqlite"),
       "database di login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    AddCompany(c.code, c.params);
    TXDatabase target;
    QString reason;
    EXPECT_FALSE(SelezionaDitta(nullptr, target, c.code, kReplicaRegPathBase, false, &reason));
    EXPECT_FALSE(target.Connected());
    EXPECT_TRUE(reason.contains(c.reason)) << qPrintable(reason);
  }
  EXPECT_TRUE(presenter->Shown().empty());
}

TEST_P(SelezionaDittaTest, CurrentCompanyFilledOnlyWhenAsked) {
  // A reference to the shared current user's company, so what either call changes shows here; it
  // is emptied again at the end for the tests that follow.
  TDatiDitta& current = UtenteCorrente().DatiDitta;
  current = TDatiDitta{};
  current.Id = "PRIMA";
  TXDatabase target;
  ASSERT_TRUE(SelezionaDitta(nullptr, target, "DEMO", kReplicaRegPathBase, false));
  EXPECT_EQ(current.Id, "PRIMA");
  EXPECT_TRUE(current.dbParams.isEmpty());

  // The target is still connected from the first call and is selected again as it is.
  ASSERT_TRUE(SelezionaDitta(nullptr, target, "DEMO", kReplicaRegPathBase, true));
  EXPECT_EQ(current.Id, "DEMO");
  EXPECT_EQ(current.Descrizione, "Azienda DEMO");
  EXPECT_EQ(current.dbParams.join("\r\n"), CompanyParams(false));
  EXPECT_EQ(current.dbTipoDataBase, backend() == Backend::SQLite ? tdbSQLite : tdbPostgreSQL);
  current = TDatiDitta{};
}

TEST_P(SelezionaDittaTest, ListOfCompanies) {
  // Added after DEMO yet expected first, so the list cannot simply follow insertion order.
  AddCompany("ALFA", CompanyParams(false));
  TfxdlgDitta dialog;
  TXDatabase target;
  dialog.XDB = &target;
  dialog.XRegPathBase = kReplicaRegPathBase;
  ASSERT_TRUE(dialog.ConnettiDBLogon());
  dialog.CaricaDitte();
  ASSERT_EQ(dialog.ListaDitte->topLevelItemCount(), 2);
  // By name: "Azienda ALFA" before "Azienda DEMO".
  EXPECT_EQ(dialog.ListaDitte->topLevelItem(0)->text(1), "ALFA");
  // Loading selects the first row, which is why OK is enabled before any choice.
  EXPECT_EQ(dialog.ListaDitte->currentItem(), dialog.ListaDitte->topLevelItem(0));
  EXPECT_TRUE(dialog.btOk->isEnabled());
  dialog.ListaDitte->setCurrentItem(dialog.ListaDitte->topLevelItem(1));
  dialog.btOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(target.Connected());
}

TEST_P(SelezionaDittaTest, EmptyCompaniesTableDisablesOk) {
  login->ExecSQL("DELETE FROM Ditte");
  TfxdlgDitta dialog;
  dialog.XRegPathBase = kReplicaRegPathBase;
  ASSERT_TRUE(dialog.ConnettiDBLogon());
  dialog.CaricaDitte();
  EXPECT_EQ(dialog.ListaDitte->topLevelItemCount(), 0);
  EXPECT_FALSE(dialog.btOk->isEnabled());
  // Called directly, past the disabled button: with no current row the handler itself must not
  // accept.
  dialog.btOkClick();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_P(SelezionaDittaTest, LoginDatabaseFailureIsShown) {
  // Without "TipoDB" the login database is taken for SQL Server, which is not here.
  {
    // The inner block matters: the QSettings destructor writes the removal out before the dialog
    // reads the settings.
    QSettings store(QSettings::IniFormat, QSettings::SystemScope, "Brevanta", "Registry");
    store.remove("SOFTWARE/Brevanta/ZT4/Login/TipoDB");
  }
  {
    TfxdlgDitta dialog;
    dialog.XRegPathBase = kReplicaRegPathBase;
    EXPECT_FALSE(dialog.ConnettiDBLogon());
    EXPECT_EQ(dialog.DBLogon.TipoDataBase(), tdbSQLServer);
    ASSERT_EQ(presenter->Shown().size(), 1u);
    EXPECT_TRUE(presenter->Shown()[0].text.startsWith("Errore in fase di inizializzazione database: \n\n"));
  }

  TXDatabase target;
  EXPECT_FALSE(SelezionaDitta(nullptr, target, "DEMO", kReplicaRegPathBase, false));
}

TAVO_INSTANTIATE_BACKENDS(SelezionaDittaTest);

}  // namespace
}  // namespace tavotest
