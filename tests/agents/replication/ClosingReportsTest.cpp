// The closing reports of a run and the agents module's e-mail: PDFs read back
// with poppler, mails through the tests' SMTP server, on the DEMO company.

#include "ReplicationTestSupport.h"
#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/TavoDMInvioEmail.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/replication/XzqvAgentiStampeChiusura.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/printing/MailClientLauncher.h"
#include "AgentsCompanyTemplate.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"
#include "framework/printing/XReport.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"
#include "support/SmtpTestServer.h"
#include "tests/framework/printing/PdfCheck.h"

#include <QDir>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>

using namespace tavotest;

// The documents folder of this process only: parallel test programs must not share the PDFs.
class PrivateHome {
 public:
  // The old values are copied in the initializer list, before the body overwrites the environment.
  PrivateHome() : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", dir_.path().toLocal8Bit());
    // Qt reads the user's folder settings from this directory, and they could send Documents
    // outside the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
  }
  // An unset variable was saved as an empty array, so an empty value is put back by unsetting it.
  // The temporary folder is deleted afterwards, with the members.
  ~PrivateHome() {
    qputenv("HOME", home_);
    if (config_.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", config_);
  }
  // With no folder settings to read, Qt places the documents folder directly under HOME, which is
  // where the tests look for the PDFs.
  QString Documents() const { return dir_.filePath(QStringLiteral("Documents")); }

 private:
  QTemporaryDir dir_;
  QByteArray home_, config_;
};

// Gives each case a fresh module, default options and a private documents folder, and replaces the
// printer with a counter. Cases fill the report tables through Fill and then look at the three
// places a report can end up: the counter, the SMTP server and the folder.
class ClosingReportsTest : public AgentsCompanyTest {
 protected:
  void SetUp() override {
    AgentsCompanyTest::SetUp();
    // The base class may have skipped the case without a company. TearDown tests the same pointer,
    // so it undoes just what was set up here.
    if (!company) return;
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    SFVB51_Config = TSFVB51_Config{};
    home = std::make_unique<PrivateHome>();
    printed = 0;
    // Counts the print jobs instead of sending them, so a case can prove that a report was not
    // printed.
    ReportDevices().PrintOut = [this](const TXPageArchive&, QPrinter&) { ++printed; };
    // Some cases change the current user in place, through the reference this call returns, so a
    // copy is kept for TearDown.
    savedUser_ = UtenteCorrente();
  }
  void TearDown() override {
    if (company) {
      ReportDevices().PrintOut = nullptr;
      UtenteCorrente() = savedUser_;
      // Destroying the object restores the environment and removes the PDFs.
      home.reset();
      if (DMIBase == base.get()) DMIBase = nullptr;
      base.reset();
    }
    CompanyDatabaseTest::TearDown();
  }
  // Leaves user and password at their defaults, so the plain server can accept the mail without a
  // login.
  void Account(int port) {
    SFVB51_Config.HostSMTP = QStringLiteral("127.0.0.1");
    SFVB51_Config.PortaSMTP = port;
    SFVB51_Config.FromAddressSMTP = QStringLiteral("agenti@demo.it");
    SFVB51_Config.AAddressSMTP = QStringLiteral("ufficio@demo.it");
  }
  // One collection and two documents, as the import hands them over.
  void Fill(TFXzqvAgentiDMAgenti& m) {
    // The tables must be open before the Post calls below can add rows to them.
    m.AproTabelleStampa();
    TRStampaIncasso r;
    r.IdDispositivo = "001";
    r.IdAgente1 = "A1";
    r.IdCliente = "C0001";
    r.TipoDoc = "Fattura";
    r.NumDocumento = "FT/12";
    // Document and movement dates differ on purpose: the PDF is searched for 17/12/2026, the
    // movement date.
    r.DataDocumento = QDateTime(QDate(2026, 12, 10), QTime(0, 0));
    r.DataMovimento = QDateTime(QDate(2026, 12, 17), QTime(0, 0));
    r.Incasso = 12.35L;
    m.PostIncasso(r);
    // The staged set stands for the document received from the device, the other for the one
    // created in the company, whose number the report prints.
    auto staged = MemoryDataSet({{"KDocumentoT", ftInteger}, {"IdCliente", ftWideString}, {"TotDocumento", ftFloat}});
    staged->AppendRecord({15, "C0001", 15.07});
    auto erp = MemoryDataSet({{"Numero", ftInteger}});
    erp->AppendRecord({41});
    m.PostNuovoDocumento("A1", "001", tipodoc::kBollaCliente, "Rinaldi", staged.get(), erp.get());
    // The same two records are changed and passed again. The first call must therefore have taken
    // its values already: the report is expected to show both 41 and 42, and a total of 15.07 +
    // 100 = 115.07.
    staged->Edit();
    staged->FieldByName("TotDocumento")->SetAsFloat(100);
    staged->Post();
    erp->Edit();
    erp->FieldByName("Numero")->SetAsInteger(42);
    erp->Post();
    m.PostNuovoDocumento("A1", "001", tipodoc::kOrdineCliente, "Rinaldi", staged.get(), erp.get());
  }

  std::unique_ptr<TDMIBase> base;
  std::unique_ptr<PrivateHome> home;
  RecordingMessages messages;
  TUtenteCorrente savedUser_;
  int printed = 0;
};

TEST_P(ClosingReportsTest, PdfsMailedOneByOne) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  Account(server.Port());
  // With this value the reports are mailed and not printed, as the counter and the two mails below
  // confirm.
  SFVB51_Config.FlTipoLav = 1;
  SFVB51_Config.FlStampaElencoDocumenti = 1;
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  Fill(m);
  m.StampeChiusura(true);
  EXPECT_EQ(printed, 0);

  const auto mails = server.Messages();
  // Each report travels in its own mail, collections first and documents second; the arrays below
  // follow that order.
  ASSERT_EQ(mails.size(), 2u);
  const char* bodies[] = {"Lista Incassi", "Lista Elenco Documenti"};
  const char* files[] = {"Incassi.pdf", "Documenti.pdf"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(SmtpTestHeader(mails[i].Data, "Subject"), replicamsg::kOggettoMailSincronizzazione);
    EXPECT_EQ(mails[i].Recipients, QStringList{"<ufficio@demo.it>"});
    // Part 0 is the text of the mail and part 1 the attached PDF.
    const auto parts = SmtpTestParts(mails[i].Data);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(QString::fromUtf8(parts[0].Body), QString::fromLatin1(bodies[i]));
    EXPECT_TRUE(parts[1].Headers.contains(QByteArray("filename=\"") + files[i] + "\""))
        << parts[1].Headers.toStdString();
    EXPECT_TRUE(parts[1].Body.startsWith("%PDF"));
  }
  // The PDFs stay in the documents folder after the mailing, so their text can be read from there.
  const QString incassi = QDir(home->Documents()).filePath(QStringLiteral("Incassi.pdf"));
  const QString text = PdfText(incassi);
  for (const char* t :
       {"Incassi Agenti", "FT/12", "C0001", "17/12/2026", "Totali Agente Incassi Partite Aperte", "12,35"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
  // The total is printed with a decimal comma: 15.07 and 100 give "115,07".
  const QString documenti = PdfText(QDir(home->Documents()).filePath(QStringLiteral("Documenti.pdf")));
  for (const char* t : {"Elenco Documenti Importati", "41", "42", "Valore Totale", "115,07", "Rinaldi"})
    EXPECT_TRUE(documenti.contains(QString::fromUtf8(t))) << t << "\n" << documenti.toStdString();
  // The new-customers report is off by default.
  EXPECT_FALSE(QFile::exists(QDir(home->Documents()).filePath(QStringLiteral("Clienti.pdf"))));
}

TEST_P(ClosingReportsTest, WhatTheOptionsAndTheListsLeaveOut) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  Account(server.Port());
  SFVB51_Config.FlStampaElencoDocumenti = 1;
  SFVB51_Config.FlStampaClientiNuovi = 1;
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  Fill(m);
  // Both lists hold rows and their reports are switched on, yet with this value nothing is
  // printed, mailed or written to disk.
  SFVB51_Config.FlTipoLav = 3;
  m.StampeChiusura(true);
  EXPECT_EQ(printed, 0);
  EXPECT_TRUE(server.Messages().empty());
  // Passes when the folder is missing and also when it exists but is empty.
  EXPECT_FALSE(QDir(home->Documents()).exists() && !QDir(home->Documents()).isEmpty());

  // No collection imported (only the placeholder row), no new customer: only the documents.
  m.AproTabelleStampa();
  // The tables were just opened again, so the collection added by Fill must be gone. Only a
  // document is posted this time.
  auto staged = MemoryDataSet({{"KDocumentoT", ftInteger}, {"IdCliente", ftWideString}, {"TotDocumento", ftFloat}});
  staged->AppendRecord({15, "C0001", 15.07});
  auto erp = MemoryDataSet({{"Numero", ftInteger}});
  erp->AppendRecord({41});
  m.PostNuovoDocumento("A1", "001", tipodoc::kBollaCliente, "Rinaldi", staged.get(), erp.get());
  SFVB51_Config.FlTipoLav = 1;
  m.StampeChiusura(true);
  const auto mails = server.Messages();
  // The new-customers report is switched on as well, but with no new customer it produces no mail.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(QString::fromUtf8(SmtpTestParts(mails[0].Data).at(0).Body), QStringLiteral("Lista Elenco Documenti"));
  EXPECT_FALSE(QFile::exists(QDir(home->Documents()).filePath(QStringLiteral("Incassi.pdf"))));
}

TEST_P(ClosingReportsTest, TheSendersAccountAndItsSecurity) {
  TestCertificates certificates;
  SmtpTestServer plain(SmtpTestServer::Mode::Plain);
  SmtpTestServer tls(SmtpTestServer::Mode::StartTls, &certificates);
  // Builds a sender for service kind 1, SMTP, with its settings given directly. The cases below
  // vary the port, the login and the recipient.
  auto mail = [&](int port, const QString& user, const QString& password, const QString& to) {
    auto m = std::make_unique<TFTavoDMInvioEmail>(nullptr, company.get());
    m->TipoServizio = 1;
    m->HostSMTP = QStringLiteral("127.0.0.1");
    m->SetPortaSMTP(port);
    m->UserSMTP = user;
    m->PasswordSMTP = password;
    m->FromAddressSMTP = QStringLiteral("agenti@demo.it");
    m->EmailC = to;
    m->FileAutoritaCertificati = certificates.AuthorityFile();
    return m;
  };
  // No recipient: nothing sent, nothing said.
  mail(plain.Port(), QString(), QString(), QString())->InvioEmail(false);
  // No command at all arrived, so the missing recipient is noticed before any conversation with
  // the server.
  EXPECT_TRUE(plain.Commands().isEmpty());
  EXPECT_TRUE(messages.presenter->Shown().empty());

  // " user : tls ": the user before the colon, STARTTLS.
  mail(tls.Port(), QStringLiteral(" user : tls "), QStringLiteral("segreta"), QStringLiteral("ufficio@demo.it"))
      ->InvioEmail(false);
  ASSERT_EQ(tls.Messages().size(), 1u);
  EXPECT_TRUE(tls.Messages()[0].OverTls);
  // The spaces around both the user and the keyword are dropped.
  EXPECT_EQ(tls.Messages()[0].User, QStringLiteral("user"));
  EXPECT_EQ(SmtpTestHeader(tls.Messages()[0].Data, "Subject"), "Documenti");  // empty subject

  // An unknown keyword after the colon raises an exception instead of showing a message, and the
  // text names the sender's address.
  try {
    mail(tls.Port(), QStringLiteral("user:xyz"), QString(), QStringLiteral("ufficio@demo.it"))->InvioEmail(false);
    FAIL() << "a keyword that is neither TLS nor SSL";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Indirizzo mittente non valido [agenti@demo.it]!"));
  }

  // A password without a keyword against a server without STARTTLS: refused, nothing in clear.
  mail(plain.Port(), QStringLiteral("user"), QStringLiteral("PasswordSegreta"), QStringLiteral("ufficio@demo.it"))
      ->InvioEmail(false);
  EXPECT_TRUE(plain.Messages().empty());
  // The refusal has to come before any AUTH command, since on this connection the password would
  // travel unencrypted.
  for (const QString& c : plain.Commands()) EXPECT_FALSE(c.startsWith(QStringLiteral("AUTH"))) << c.toStdString();
  ASSERT_FALSE(messages.presenter->Shown().empty());
  // A failed delivery is reported to the user as a message; InvioEmail itself does not raise here.
  EXPECT_TRUE(messages.presenter->Shown().back().text.startsWith(QStringLiteral("Errore in invio email/fax: ")));
  EXPECT_FALSE(messages.presenter->Shown().back().text.contains(QStringLiteral("PasswordSegreta")));

  // Port 0 and negative ports fall back to 25, the standard SMTP port.
  auto port = mail(0, QString(), QString(), QString());
  EXPECT_EQ(port->PortaSMTP(), 25);
  port->SetPortaSMTP(-3);
  EXPECT_EQ(port->PortaSMTP(), 25);
  // Kinds 0 and 2 open the mail program on the message: a stand-in records
  // its arguments, one NUL-terminated item each.
  QTemporaryDir launcher;
  const QString recorded = launcher.filePath(QStringLiteral("argomenti"));
  const QString script = launcher.filePath(QStringLiteral("posta"));
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes to a temporary name and then renames it. The test waits for the final
    // name, so it cannot read a half-written list.
    f.write(QStringLiteral(
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                .arg(recorded)
                .toUtf8());
    f.close();
    // Without the execute permission the script could not be started as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  MailClientLauncher::SetProgram(script);
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    // A list left by the previous kind would end the wait below at once and be checked in place of
    // the new one.
    QFile::remove(recorded);
    // Drops the messages of the earlier steps, so that the check at the end of the loop sees this
    // kind's alone.
    messages.presenter->Clear();
    // Recipients are separated by semicolons; each becomes an argument of its own, without the
    // space, at the end of the list.
    auto m = mail(0, QString(), QString(), QStringLiteral("ufficio@demo.it; capo@demo.it"));
    m->HostSMTP.clear();  // not needed by these kinds
    m->TipoServizio = kind;
    m->EmailCC = QStringLiteral("copia@demo.it");
    m->EmailCCN = QStringLiteral("nascosta@demo.it");
    m->SetOggetto(QStringLiteral("Sincronizzazione dati agenti"));
    // Quotes, a command substitution and backticks must arrive unchanged, which shows that no
    // shell interprets the text on the way.
    m->Corpo = QStringLiteral("Lista \"incassi\"; $(rm -rf /) `x`");
    // Attachments are split at the semicolon too, but the space inside the second path must not
    // split it further.
    m->FileAllegato = QStringLiteral("/tmp/Incassi.pdf;/tmp/con spazio.pdf");
    m->InvioEmail(false);
    // The program runs on its own after InvioEmail returns, so the file is awaited for up to 100 ×
    // 50 ms, about 5 seconds.
    for (int i = 0; i < 100 && !QFile::exists(recorded); ++i) QThread::msleep(50);
    QFile f(recorded);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> items = f.readAll().split('\0');
    ASSERT_FALSE(items.isEmpty());
    items.removeLast();  // after the last terminator
    QStringList args;
    for (const QByteArray& a : items) args << QString::fromUtf8(a);
    EXPECT_EQ(args,
              (QStringList{"--cc", "copia@demo.it", "--bcc", "nascosta@demo.it", "--subject",
                           "Sincronizzazione dati agenti", "--body", "Lista \"incassi\"; $(rm -rf /) `x`", "--attach",
                           "/tmp/Incassi.pdf", "--attach", "/tmp/con spazio.pdf", "ufficio@demo.it", "capo@demo.it"}));
    EXPECT_TRUE(messages.presenter->Shown().empty());
  }
  // Without the program: the user is pointed to SMTP, nothing raises.
  MailClientLauncher::SetProgram(launcher.filePath(QStringLiteral("assente")));
  messages.presenter->Clear();
  auto senza = mail(0, QString(), QString(), QStringLiteral("ufficio@demo.it"));
  senza->TipoServizio = 2;
  senza->InvioEmail(false);
  ASSERT_EQ(messages.presenter->Shown().size(), 1u);
  EXPECT_EQ(messages.presenter->Shown().back().text,
            QStringLiteral("Errore in invio email/fax: Programma di posta non disponibile: usare il servizio SMTP"));
  // The program is set for the whole process, not for one sender, so the setting is cleared after
  // use.
  MailClientLauncher::SetProgram(QString());
  // Any other kind raises.
  auto m = mail(plain.Port(), QString(), QString(), QStringLiteral("ufficio@demo.it"));
  m->TipoServizio = 7;
  // The exception carries the unknown kind, 7, in its text.
  try {
    m->InvioEmail(false);
    FAIL() << 7;
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tipo servizio email [7] non gestito!"));
  }
}

TEST_P(ClosingReportsTest, MailMergeFromTheDocumentTypesSettings) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  QTemporaryDir custom;
  // The settings files are looked up in "Email-fax" under this folder, which is given with its
  // final slash.
  UtenteCorrente().Cartelle.Custom = custom.path() + QLatin1Char('/');
  UtenteCorrente().Nome = QStringLiteral("Mario");
  QDir().mkpath(custom.filePath(QStringLiteral("Email-fax")));
  // One date column is filled and one is NULL, to cover both ways a date can reach the text.
  company->ExecSQL(QStringLiteral("CREATE TABLE TmpMerge (K VARCHAR(10), Nome VARCHAR(40), Giorno DATE, Vuota DATE)"));
  company->ExecSQL(QStringLiteral("INSERT INTO TmpMerge (K, Nome, Giorno, Vuota) VALUES ('7', 'Bianchi', :g, NULL)"),
                   {{"g", QDate(2026, 3, 5)}});
  auto write = [&](const QString& name) {
    QFile f(custom.filePath(QStringLiteral("Email-fax/") + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The query's :Chiave takes the document key, here '7'. In the MailMerge section a value
    // starting with % is literal text, so "%Rossi" gives "Rossi"; other values name a column of
    // the query, and a column that does not exist gives an empty text.
    f.write(
        "[Dati]\r\nSelect=SELECT Nome, Giorno, Vuota FROM TmpMerge WHERE K = :Chiave\r\n"
        "[MailMerge]\r\nCliente=%Rossi\r\nNome=Nome\r\nGiorno=Giorno\r\nVuota=Vuota\r\nManca=Assente\r\n");
  };
  write(QStringLiteral("ordini.cfg"));
  write(QStringLiteral("fatture.ini"));
  // A name without an extension is completed with ".cfg", while one that has an extension is used
  // as it is.
  for (const QString& name : {QStringLiteral("ordini"), QStringLiteral("fatture.ini")}) {
    TFTavoDMInvioEmail m(nullptr, company.get());
    m.HostSMTP = QStringLiteral("127.0.0.1");
    m.SetPortaSMTP(server.Port());
    m.FromAddressSMTP = QStringLiteral("agenti@demo.it");
    m.EmailC = QStringLiteral("cliente@demo.it");
    m.SetNomeTipoDocumento(name);
    m.FlTipoDocumento = tipodoc::kBollaCliente;
    m.KChiaveDoc = QStringLiteral("7");
    // [Firma] is not in the file: it becomes the current user's name, "Mario". Field names are
    // case-sensitive, so [nome] stays as written, and the tab arrives as a space.
    m.Corpo = QStringLiteral("[Cliente]\t[Nome] [Giorno] <[Vuota]> <[Manca]> [Firma] [nome]");
    EXPECT_FALSE(m.NomeTipoDocumento().isEmpty()) << name.toStdString();
    m.InvioEmail(false);
    ASSERT_FALSE(server.Messages().empty());
    EXPECT_EQ(QString::fromUtf8(SmtpTestParts(server.Messages().back().Data).at(0).Body),
              QStringLiteral("Rossi Bianchi 05/03/2026 <> <> Mario [nome]"));
  }
  TFTavoDMInvioEmail missing(nullptr, company.get());
  missing.SetNomeTipoDocumento(QStringLiteral("fatture"));  // "fatture.cfg" does not exist
  EXPECT_TRUE(missing.NomeTipoDocumento().isEmpty());
  // A replaced value is not searched again: each [A] becomes "[A]x" once, so a value containing
  // its own field cannot loop.
  EXPECT_EQ(SostituisciCampiMailMerge(QStringLiteral("[A][A]"), {QStringLiteral("A=[A]x")}),
            QStringLiteral("[A]x[A]x"));
}

TEST_P(ClosingReportsTest, SettingsFromTheServiceTablesAndTheUser) {
  // Leaves the row inserted next as the only company settings.
  company->ExecSQL(QStringLiteral("DELETE FROM IDMCfgParametri"));  // the DEMO company's service row
  company->ExecSQL(QStringLiteral(
      "INSERT INTO IDMCfgParametri (KConfigurazione, TipoServizio, HostSMTP, PortaSMTP, UserIdSMTP, PasswordSMTP, "
      "UserDescrSMTP, FromAddressSMTP, FlConfermaLettura) VALUES (1, 1, 'smtp.demo.it', 0, 'ditta', 'p', 'Ditta', "
      "'ditta@demo.it', 1)"));
  // User 4 has settings of their own, with the flag for the company's account at 0 and an empty
  // description.
  company->ExecSQL(QStringLiteral(
      "INSERT INTO IDMCfgUtenti (Idutente, FlUsaSMTPBase, HostSMTP, PortaSMTP, UserIdSMTP, PasswordSMTP, "
      "UserDescrSMTP, FromAddressSMTP) VALUES (4, 0, 'smtp.utente.it', 587, 'utente', 'q', '', 'mario@demo.it')"));
  UtenteCorrente().Codice = 4;
  // The using declaration makes the method callable from the test, and the other one inherits the
  // constructors.
  struct Probe : TFTavoDMInvioEmail {
    using TFTavoDMInvioEmail::TFTavoDMInvioEmail;
    using TFTavoDMInvioEmail::LeggoConfigurazioneEmail;
  } m(nullptr, company.get());
  m.LeggoConfigurazioneEmail();
  // Host, port, login and sender come from the user's row, over those of the company.
  EXPECT_EQ(m.HostSMTP, QStringLiteral("smtp.utente.it"));
  EXPECT_EQ(m.PortaSMTP(), 587);
  EXPECT_EQ(m.UserSMTP, QStringLiteral("utente"));
  EXPECT_EQ(m.UserDescrittivoSMTP, QStringLiteral("Ditta"));  // the user's is empty
  EXPECT_EQ(m.FromAddressSMTP, QStringLiteral("mario@demo.it"));
  // The user's row sets no such option, so the company's value holds.
  EXPECT_TRUE(m.FlConfermaLettura);
  company->ExecSQL(QStringLiteral("DELETE FROM IDMCfgParametri"));
  // The user's row is still there, but without the company's row the reading raises.
  EXPECT_THROW(m.LeggoConfigurazioneEmail(), XException);
}

TAVO_INSTANTIATE_BACKENDS(ClosingReportsTest);
