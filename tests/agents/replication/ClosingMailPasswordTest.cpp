// The closing mail's password as the configuration editor stores it: the
// agents module reads it back unscrambled, and a password still in plain text
// keeps working after the editor saves another option of its section.

#include "ReplicationTestSupport.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/replication/XzqvAgentiStampeChiusura.h"
#include "AgentsCompanyTemplate.h"
#include "erp/base/DMI_Base.h"
#include "framework/config/ConfigEditorRules.h"
#include "framework/printing/XReport.h"
#include "support/CompanyDatabase.h"
#include "support/SmtpTestServer.h"

#include <QTemporaryDir>

using namespace tavotest;

namespace {

// Each case stores a configuration row, saves it through the editor's code, reads it back through
// the agents module and checks the login that reaches a local SMTP server.
class ClosingMailPasswordTest : public AgentsCompanyTest {
 protected:
  void SetUp() override {
    AgentsCompanyTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one still runs and must
    // stop when there is no company.
    if (!company) return;
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    // The options are a global shared by the cases of the program, so each case starts from the
    // defaults.
    SFVB51_Config = TSFVB51_Config{};
    savedHome = qgetenv("HOME");
    // The closing PDFs go under the home folder, so a temporary one keeps them out of the real
    // one.
    qputenv("HOME", home.path().toLocal8Bit());
    ReportDevices().PrintOut = [](const TXPageArchive&, QPrinter&) {};
  }
  void TearDown() override {
    if (company) {
      ReportDevices().PrintOut = nullptr;
      qputenv("HOME", savedHome);
      // The global must stop pointing at the module before the next line destroys it.
      if (DMIBase == base.get()) DMIBase = nullptr;
      base.reset();
    }
    CompanyDatabaseTest::TearDown();
  }
  // Reads the raw column instead of the decoded option, so a password left in plain text shows.
  QString Row() {
    return company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'")
        .toString();
  }

  std::unique_ptr<TDMIBase> base;
  QTemporaryDir home;
  QByteArray savedHome;
  RecordingMessages messages;
};

TEST_P(ClosingMailPasswordTest, TheServerGetsThePasswordTheEditorSaved) {
  TestCertificates certificates;
  SmtpTestServer server(SmtpTestServer::Mode::StartTls, &certificates);
  // The part after the colon is a keyword: "agenti:TLS" asks for STARTTLS and logs in as "agenti".
  const QString account = QStringLiteral(
                              "HostSMTP=127.0.0.1\r\nPortaSMTP=%1\r\nUserIdSMTP=agenti:TLS\r\n"
                              "FromAddressSMTP=agenti@demo.it\r\nAAddressSMTP=ufficio@demo.it")
                              .arg(server.Port());
  using configeditor::EditedOption;
  const struct Case {
    const char* what;
    const char* stored;  // the row before the editor saves
    std::vector<EditedOption> edited;
  } cases[] = {
      {"typed in the editor", "FlTipoLav=1", {{"FlTipoLav", "1", "1"}, {"PasswordSMTP", "", "segreta", true}}},
      {"plain, another option saved",
       "FlTipoLav=0\r\nPasswordSMTP=segreta",
       {{"FlTipoLav", "0", "1"}, {"PasswordSMTP", "segreta", "segreta", true}}},
  };
  size_t mails = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'");
    company->ExecSQL("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('SFVB', '51', :o)",
                     {{"o", QString::fromLatin1(c.stored) + "\r\n" + account}});
    std::vector<EditedOption> options = c.edited;
    // The account options carry empty old and new values while the row holds real ones. The
    // delivery below works only if the save leaves those stored values alone.
    for (const char* name : {"HostSMTP", "PortaSMTP", "UserIdSMTP", "FromAddressSMTP", "AAddressSMTP"})
      options.push_back({name, "", ""});
    configeditor::SaveSection(*company, "CFG_SFVB51_P", options, {}, [](const QStringList&) {});
    EXPECT_FALSE(Row().contains("segreta")) << Row().toStdString();

    TFXzqvAgentiDMAgenti m(nullptr, company.get());
    m.LeggeConfigurazione();
    EXPECT_EQ(SFVB51_Config.FlTipoLav, 1);
    EXPECT_EQ(SFVB51_Config.PasswordSMTP, "segreta");
    // The test server's certificate comes from this private authority, which the module has to be
    // told about.
    m.FileAutoritaCertificatiChiusura = certificates.AuthorityFile();
    m.AproTabelleStampa();
    TRStampaIncasso r;
    r.IdDispositivo = "001";
    r.IdAgente1 = "A1";
    r.IdCliente = "C0001";
    r.TipoDoc = "Fattura";
    r.NumDocumento = "FT/12";
    r.Incasso = 12.35L;
    m.PostIncasso(r);
    m.StampeChiusura(true);
    const auto received = server.Messages();
    // The server keeps its mails across both cases, so the expected count is 1, then 2, and the
    // last mail belongs to the current case.
    ASSERT_EQ(received.size(), ++mails) << messages.Texts().join("|").toStdString();
    EXPECT_TRUE(received.back().OverTls);
    EXPECT_EQ(received.back().User, "agenti");
    EXPECT_EQ(received.back().Password, "segreta");
  }
}

TAVO_INSTANTIATE_BACKENDS(ClosingMailPasswordTest);

}  // namespace
