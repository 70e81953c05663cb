// The document dispatch rules on the DEMO company: recipients per document
// type and destination, the fall-back to the account's addresses, the copy
// decision against the register, the register of deleted documents, the
// service settings; and the web shops' e-mail through the tests' mail server.
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DocumentDispatch.h"
#include "framework/config/XZT4Config.h"
#include "framework/printing/XStampaArchDoc.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"
#include "support/SmtpTestServer.h"
#include "erp/base/BaseMessages.h"

#include <gtest/gtest.h>

namespace {

using namespace tavotest;

class DocumentDispatchTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) GTEST_SKIP();
    presenter = std::make_shared<TRecordingMessagePresenter>();
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
    idm.reset(CreaDMIBIdm(nullptr));
    idm->SetDatabase(company.get());
  }
  void TearDown() override {
    idm.reset();
    installed.reset();
    CompanyDatabaseTest::TearDown();
  }
  void Exec(const QString& sql, const QVariantMap& p = {}) { company->ExecSQL(sql, p); }
  void Regola(const QString& conto, int dest, int tipo, int recapitoDefault, const QString& recapito,
              const QString& cc = QString()) {
    Exec(
        "INSERT INTO IDMCliFor (IdContoTp, IdConto, IdDestinazione, FlTipoDocumento, FlTipoInvio, FlUtilizzo, "
        "FlRecapitoDefault, Recapito, ElencoCC) VALUES ('CL', :c, :d, :t, 0, 0, :r, :a, :cc)",
        {{"c", conto}, {"d", dest}, {"t", tipo}, {"r", recapitoDefault}, {"a", recapito}, {"cc", cc}});
  }

  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> installed;
  std::unique_ptr<TDMIBIdm> idm;
};

TEST_P(DocumentDispatchTest, RecipientsByDocumentTypeAndDestination) {
  EXPECT_EQ(DMIBIdm, idm.get());
  // The DEMO customer: a rule for every document and one for invoices with two copies.
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0001", 0, tipodoc::kFatturaCliente), "fatture@rinaldi-demo.it");
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0001", 0, tipodoc::kOrdineCliente), "ordini@rinaldi-demo.it");
  EXPECT_EQ(idm->GetIndirizzoEMailCC("CL", "C0001", 0, tipodoc::kFatturaCliente),
            "contabilita@rinaldi-demo.it;direzione@rinaldi-demo.it");
  EXPECT_EQ(idm->GetIndirizzoEMailCC("CL", "C0001", 0, tipodoc::kOrdineCliente), "");
  EXPECT_TRUE(idm->CliForRecapitoIDM("CL", "C0001", 5,
                                     tipodoc::kOrdineCliente));  // the account's default rule serves its destinations

  // Destination 3 of an account whose only rule is its own, not the default one.
  Regola("C0002", 0, -1, 0, "edilcasa@demo.it");
  Exec("UPDATE PianoConti SET EMail = 'amministrazione@edilcasa-demo.it' WHERE IdContoTp = 'CL' AND IdConto = 'C0002'");
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0002", 3, tipodoc::kOrdineCliente), "amministrazione@edilcasa-demo.it");
  EXPECT_FALSE(idm->CliForRecapitoIDM("CL", "C0002", 3, tipodoc::kOrdineCliente));
  Exec("UPDATE IDMCliFor SET FlRecapitoDefault = 1 WHERE IdConto = 'C0002'");
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0002", 3, tipodoc::kOrdineCliente), "edilcasa@demo.it");
  // The destination's own rule comes before the account's.
  Regola("C0002", 3, -1, 0, "cantiere3@demo.it");
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0002", 3, tipodoc::kOrdineCliente), "cantiere3@demo.it");
  // A rule out of use counts for nothing.
  Exec("UPDATE IDMCliFor SET FlUtilizzo = 1 WHERE IdConto = 'C0002'");
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0002", 3, tipodoc::kOrdineCliente), "amministrazione@edilcasa-demo.it");

  // Only a certified address: it is the address; no copies; unknown accounts nothing.
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0003", 0, tipodoc::kFatturaCliente),
            "protocollo@pec.comune-casalecchio-demo.it");
  EXPECT_EQ(idm->GetIndirizzoEMailCC("CL", "C0003", 0, tipodoc::kFatturaCliente), "");
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "NONCE", 0, tipodoc::kFatturaCliente), "");
  // Values are bound, never pasted.
  EXPECT_EQ(idm->GetIndirizzoEMail("CL", "C0001' OR '1'='1", 0, tipodoc::kFatturaCliente), "");
}

TEST_P(DocumentDispatchTest, CopiesAndTheRegister) {
  // The e-mail copy (StampaModDefault 1 of the DEMO service) of a customer with a rule.
  EXPECT_FALSE(idm->CheckDatiPerStampa("CL", "C0001", 0, 1, tipodoc::kFatturaCliente, 77, 0));  // no paper copy
  EXPECT_TRUE(
      idm->CheckDatiPerStampa("CL", "C0001", 0, 2, tipodoc::kFatturaCliente, 77, 0));  // another copy goes on paper
  EXPECT_TRUE(idm->CheckDatiPerStampa("CL", "C0002", 0, 1, tipodoc::kFatturaCliente, 77, 0));  // no rule
  EXPECT_TRUE(idm->CheckDatiPerStampa("CL", "C0001", 0, 1, tipodoc::kFatturaCliente, 77, 1));
  Exec("INSERT INTO IDMRegistroEmail (KRegistroEMail, FlTipoDocumento, KDocumentoT) VALUES (1, 1, 77)");
  EXPECT_FALSE(idm->CheckDatiPerStampa("CL", "C0001", 0, 1, tipodoc::kFatturaCliente, 77, 1));  // already sent
  EXPECT_TRUE(idm->CheckDatiPerStampa("CL", "C0001", 0, 1, tipodoc::kFatturaCliente, 77, 3));
  EXPECT_FALSE(idm->CheckDatiPerStampa("CL", "C0002", 0, 1, tipodoc::kFatturaCliente, 77, 3));
  EXPECT_TRUE(idm->CheckDatiPerStampa("CL", "C0002", 0, 1, tipodoc::kFatturaCliente, 77, 4));
  EXPECT_FALSE(idm->CheckDatiPerStampa("CL", "C0002", 0, 2, tipodoc::kFatturaCliente, 77, 4));
  EXPECT_TRUE(idm->CheckDatiPerStampa("CL", "C0002", 0, 2, tipodoc::kFatturaCliente, 77, 9));
  // Without the service row the e-mail copy is copy 1.
  Exec("DELETE FROM IDMCfgParametri");
  EXPECT_FALSE(idm->CheckDatiPerStampa("CL", "C0001", 0, 1, tipodoc::kOrdineCliente, 5, 0));

  // Deleted invoices 12 and 15: their register keys are negated once one of them was sent.
  Exec(
      "INSERT INTO IDMRegistroEmail (KRegistroEMail, FlTipoDocumento, KDocumentoT) VALUES "
      "(2, 1, 12), (3, 1, 15), (4, 1, 16), (5, 2, 15)");
  idm->CheckRifDocIDM(tipodoc::kFatturaCliente, 0, QStringLiteral("12,15"));
  auto chiave = [&](int k) {
    return company->ScalarValue("SELECT KDocumentoT FROM IDMRegistroEmail WHERE KRegistroEMail = :k", {{"k", k}})
        .toInt();
  };
  EXPECT_EQ(chiave(2), -12);
  EXPECT_EQ(chiave(3), -15);
  EXPECT_EQ(chiave(4), 16);
  EXPECT_EQ(chiave(5), 15);                                              // another document type
  idm->CheckRifDocIDM(tipodoc::kFatturaCliente, 0, QList<int>{40, 41});  // none sent: nothing changes
  idm->CheckRifDocIDM(tipodoc::kFatturaCliente, 16, QList<int>{12});     // the key wins over the list
  EXPECT_EQ(chiave(4), -16);
  EXPECT_EQ(chiave(2), -12);
  EXPECT_THROW(idm->CheckRifDocIDM(tipodoc::kFatturaCliente, 0, QStringLiteral("12) OR (1=1")), XException);
  EXPECT_EQ(chiave(5), 15);
}

TEST_P(DocumentDispatchTest, ServiceSettingsAndFolders) {
  EXPECT_EQ(idm->GetTipoInvioEMail(), 1);
  presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(idm->CheckInvioEMail());
  EXPECT_FALSE(idm->CheckInvioEMail());  // the default button is No
  ASSERT_FALSE(presenter->Shown().empty());
  EXPECT_EQ(presenter->Shown().back().text, basemsg::kConfermaInvio);
  Exec("UPDATE IDMCfgParametri SET TipoServizio = 2, PathTmpPdf = '/srv/pdf', PathInvioFax = '/srv/fax'");
  EXPECT_TRUE(idm->CheckInvioEMail());
  EXPECT_TRUE(idm->InvioEMailMassivoConsentito());
  EXPECT_TRUE(idm->TestIndirizzo("a@b.it"));
  EXPECT_FALSE(idm->TestIndirizzo("a@b"));

  const int savedUser = UtenteCorrente().Codice;
  UtenteCorrente().Codice = 7;
  TXInviaDocEMail invio;
  invio.SetPathPDF("/vecchia");
  idm->SetPathDocumenti(&invio);
  EXPECT_EQ(invio.PathPDF(), "/srv/pdf");
  EXPECT_EQ(invio.PathInvioFax(), "/srv/fax");
  Exec("INSERT INTO IDMCfgUtenti (IdUtente, PathTmpPdf, PathInvioFax) VALUES (7, '/home/sette/pdf', '')");
  idm->SetPathDocumenti(&invio);
  EXPECT_EQ(invio.PathPDF(), "/home/sette/pdf");
  EXPECT_EQ(invio.PathInvioFax(), "/srv/fax");
  idm->SetPathDocumenti(nullptr);
  UtenteCorrente().Codice = savedUser;

  Exec("DELETE FROM IDMCfgParametri");
  try {
    idm->GetTipoInvioEMail();
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), basemsg::kServizioEmailAssente);
  }
  EXPECT_THROW(idm->CheckInvioEMail(), XException);
}

// The web shops' e-mail: the settings of EB2B 01 on the tests' mail server.
TEST_P(DocumentDispatchTest, WebShopEmail) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  auto opzioni = [&](const QString& mittente) {
    Exec("DELETE FROM Configurazioni WHERE Modulo = 'EB2B'");
    Exec("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('EB2B', '01', :o)",
         {{"o", QString("FlTipoInvioEMail=1\r\nSMTPHost=127.0.0.1\r\nSMTPPort=%1\r\nSMTPUserId=\r\n"
                        "SMTPPassword=\r\nIndirizzoEmail=%2")
                    .arg(server.Port())
                    .arg(mittente)}});
  };
  TXZT4Config* saved = XZT4Config;
  const QStringList savedDefaults = ValoriDefault;
  ValoriDefault.clear();
  std::unique_ptr<TDMIEBAS> ebas(CreaDMIEBAS(nullptr));
  auto invia = [&](const QString& mittente, TEBASDatiInvio& d) {
    opzioni(mittente);
    TXZT4Config store(*company);
    XZT4Config = &store;
    const bool sent = ebas->EBAS_PreparaInvioEMail(d);
    XZT4Config = saved;
    return sent;
  };
  TEBASDatiInvio d;
  d.ModuloEC = "eb2b";
  d.IndirizzoA = "cliente@example.it; ;";
  d.IndirizzoCC = "copia@example.it";
  d.Oggetto = "Ordine web\r\nn. 5\tconfermato ";
  d.Messaggio = "Grazie per l'ordine.";
  // No password: none is made up, and the send goes without authentication.
  ASSERT_TRUE(invia("agenti@demo.it", d)) << d.MessaggioErr.toStdString();
  ASSERT_EQ(server.Messages().size(), 1u);
  const SmtpTestMessage m = server.Messages()[0];
  EXPECT_EQ(SmtpTestHeader(m.Data, "Subject"), "Ordine web  n. 5 confermato");
  EXPECT_EQ(m.From, "<agenti@demo.it>");
  EXPECT_EQ(m.Recipients, (QStringList{"<cliente@example.it>", "<copia@example.it>"}));
  EXPECT_TRUE(m.User.isEmpty());
  EXPECT_FALSE(m.PasswordGiven);

  // ":tls" asks for STARTTLS, which the plain server does not offer: nothing sent.
  TEBASDatiInvio tls = d;
  EXPECT_FALSE(invia("agenti@demo.it:tls", tls));
  EXPECT_TRUE(tls.MessaggioErr.startsWith("Errore in invio email: ")) << tls.MessaggioErr.toStdString();
  EXPECT_TRUE(tls.MessaggioErr.contains("STARTTLS")) << tls.MessaggioErr.toStdString();
  TEBASDatiInvio starttls = d;
  EXPECT_FALSE(invia("agenti@demo.it:STARTTLS", starttls));
  EXPECT_EQ(starttls.MessaggioErr, QStringLiteral("Indirizzo mittente non valido [agenti@demo.it:STARTTLS]!"));
  EXPECT_EQ(server.Messages().size(), 1u);

  // Another module has no mail service; the default sender address wins.
  TEBASDatiInvio altro = d;
  altro.ModuloEC = "EXYZ";
  EXPECT_FALSE(ebas->EBAS_PreparaInvioEMail(altro));
  EXPECT_EQ(altro.MessaggioErr, QStringLiteral("Tipo servizio email [-1] non gestito!"));
  ValoriDefault << QStringLiteral("INDIRIZZOEMAIL=vendite@demo.it");
  TEBASDatiInvio def = d;
  EXPECT_TRUE(invia("agenti@demo.it:STARTTLS", def)) << def.MessaggioErr.toStdString();
  EXPECT_EQ(server.Messages().back().From, "<vendite@demo.it>");
  ValoriDefault = savedDefaults;
}

TAVO_INSTANTIATE_BACKENDS(DocumentDispatchTest);

}  // namespace
