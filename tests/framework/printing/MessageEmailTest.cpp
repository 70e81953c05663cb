// E-mail senders: the lists, the sender the user's settings ask for, and SMTP
// against the tests' own mail server in clear, with STARTTLS and with TLS.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "framework/printing/MailClientLauncher.h"
#include "framework/printing/XMessageEmail.h"
#include "support/SmtpTestServer.h"

namespace {

// AddStrings splits at the separator, trims each piece and drops the empty ones, keeping the
// order. "a; ;b;" splits into "a", " ", "b" and a last empty piece, so only "a" and "b" stay. The
// sender tests below rely on this when a list ends with a semicolon.
TEST(MessageEmailLists, AddStringsTakesTrimmedNonEmptyPieces) {
  struct Case {
    const char* text;
    QStringList expected;
  } cases[] = {
      {"a; ;b;", {"a", "b"}},
      {"", {}},
      {"  uno@x.it ;due@y.it", {"uno@x.it", "due@y.it"}},
      {";;", {}},
  };
  for (const Case& c : cases) {
    TXStringListCaller l;
    l.AddStrings(QString::fromUtf8(c.text), QStringLiteral(";"));
    EXPECT_EQ(l.Lista(), c.expected) << c.text;
  }
}

// These tests change two settings shared by the whole process: the object behind
// XMessageEmailConfig() and the program MailClientLauncher runs. TearDown puts both back even when
// an ASSERT ends the test early, so no test starts with another's host, password or script path.
class MessageEmailFactory : public ::testing::Test {
 protected:
  void TearDown() override {
    XMessageEmailConfig().Reset();
    MailClientLauncher::SetProgram(QString());
  }
};

// An address that begins with "-" would reach the mail program as one of its
// options ("--attach" and a file): refused before the program runs.
TEST_F(MessageEmailFactory, AnAddressBeginningWithADashNeverReachesTheProgram) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The script writes its arguments to the file "ran". Whether that file exists tells if the
  // program was started, and its content tells with what.
  const QString ran = dir.filePath("ran"), script = dir.filePath("mail.sh");
  {
    // The inner block closes the file before the script is used. One still open for writing may be
    // incomplete, and the system refuses to execute it.
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(ran).toUtf8());
  }
  // A file made by QFile has no execute permission, so the script could not start without this.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  MailClientLauncher::SetProgram(script);
  const struct {
    QStringList a, cc, ccn;
  } cases[] = {{{"--attach", "/etc/passwd"}, {}, {}},
               {{"ok@x.it"}, {" -x@y.it"}, {}},
               {{"ok@x.it"}, {}, {"--help"}},
               // A link the program reads as more than an address.
               {{"mailto:a@example.com?attach=/etc/passwd"}, {}, {}},
               {{"a@example.com?attach=/etc/passwd"}, {}, {}},
               {{"ok@x.it"}, {"a@example.com&attach=/etc/passwd"}, {}},
               {{"Rossi? <a@example.com>"}, {}, {}},
               {{"ok@x.it"}, {}, {"senza-chiocciola"}}};
  for (const auto& c : cases) {
    TXMessaggioPosta m;
    m.A = c.a;
    m.CC = c.cc;
    m.CCN = c.ccn;
    QString errore;
    EXPECT_FALSE(MailClientLauncher::Launch(m, &errore));
    EXPECT_TRUE(errore.startsWith(QStringLiteral("Indirizzo e-mail non valido"))) << errore.toStdString();
  }
  // One check serves all the rows above. It must come before the valid launch below, which creates
  // this same file.
  EXPECT_FALSE(QFile::exists(ran));
  // A plain address still goes, as the last argument.
  TXMessaggioPosta m;
  m.A = QStringList{"uno@x.it"};
  // A subject may begin with a dash, unlike an address: it travels right after "--subject", as
  // that option's value.
  m.Oggetto = QStringLiteral("-oggetto");
  EXPECT_TRUE(MailClientLauncher::Launch(m));
  // Launch can return before the script has written its file, so the test polls for up to 100 x 20
  // ms, two seconds.
  for (int i = 0; i < 100 && !QFile::exists(ran); ++i) QThread::msleep(20);
  QFile f(ran);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The script's echo joins the arguments with single spaces and ends with a newline, which
  // trimmed() removes.
  EXPECT_EQ(f.readAll().trimmed(), QByteArray("--subject -oggetto uno@x.it"));
}

// The print reaches the desktop's mail program under the name the user saw
// ("Dispositivi.pdf"), not as the temporary file it was written to.
TEST_F(MessageEmailFactory, TheMailProgramGetsTheAttachmentUnderItsName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ran = dir.filePath("ran"), script = dir.filePath("mail.sh");
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One argument goes on each line, so a path or name with spaces stays whole. The list is
    // written to a ".tmp" file and renamed at the end: the loop below waits for the final name, so
    // it can't read a half-written list.
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                .arg(ran)
                .toUtf8());
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  MailClientLauncher::SetProgram(script);
  const QString rpt = dir.filePath("rptA1B2C3D4.tmp"), plain = dir.filePath("Listino.pdf");
  // Each file contains its own path, so a copy can be traced back to the file it was made from.
  for (const QString& p : {rpt, plain}) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 " + p.toUtf8());
  }
  TXMessaggioPosta m;
  m.A = QStringList{"uno@x.it"};
  // An attachment is a path, optionally followed by "|" and the name to show. The four entries are
  // a different name, no name, a name with folders in it, and a bar with nothing after it.
  m.Allegati = QStringList{rpt + "|Dispositivi.pdf", plain, rpt + "|../../altrove/Copia.pdf", rpt + "|"};
  ASSERT_TRUE(MailClientLauncher::Launch(m));
  for (int i = 0; i < 100 && !QFile::exists(ran); ++i) QThread::msleep(20);
  QFile f(ran);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  // Four attachments give "--attach" and a path each, 4 x 2 = 8 arguments, and the address is the
  // ninth. The paths are therefore at 1, 3, 5 and 7, in the order the attachments were added.
  ASSERT_EQ(args.size(), 9) << args.join(' ').toStdString();
  EXPECT_EQ(args[0], "--attach");
  const QFileInfo named(args[1]);
  EXPECT_EQ(named.fileName(), "Dispositivi.pdf");
  // section('/', -1) takes the last folder of the path, the one that directly holds the copy;
  // "tavo-posta-" is 11 characters long.
  EXPECT_EQ(named.absolutePath().section('/', -1).left(11), "tavo-posta-");
  // Qt keeps permissions as one hexadecimal digit per class, so 0x0077 covers the group and
  // everybody else. It is not the octal mode of stat().
  EXPECT_EQ(QFileInfo(named.absolutePath()).permissions() & 0x0077, 0);  // nobody else reads it
  QFile copy(args[1]);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "%PDF-1.4 " + rpt.toUtf8());
  // The attachment is copied, not moved: the caller's file is still in place.
  EXPECT_TRUE(QFile::exists(rpt));
  EXPECT_EQ(args[3], plain);                              // a file under its own name goes as it is
  EXPECT_EQ(QFileInfo(args[5]).fileName(), "Copia.pdf");  // a name never leaves its folder
  EXPECT_EQ(QFileInfo(args[5]).absolutePath().section('/', -1).left(11), "tavo-posta-");
  EXPECT_EQ(args[7], rpt);  // no name: the path
  EXPECT_EQ(args[8], "uno@x.it");
  // The folders made for the two renamed copies are still there after Launch, so the test removes
  // them. The paths at 3 and 7 are the test's own files, which go away with dir.
  for (const QString& a : {args[1], args[5]}) QDir(QFileInfo(a).absolutePath()).removeRecursively();
}

// CreateSender reads the shared settings at each call: FEmailType chooses the class of the sender,
// and the other fields fill it. The test changes the settings step by step and asks for a new
// sender each time.
TEST_F(MessageEmailFactory, SenderFollowsTheSettings) {
  XMessageEmailConfig().Reset();
  // No mail program: the kinds that open one fail pointing to SMTP.
  MailClientLauncher::SetProgram(QStringLiteral("/nonexistent/xdg-email"));
  auto smtp = TXMessageEmailMapiSenderFactory::CreateSender();
  auto* s = dynamic_cast<TXMessageEmailSmtpSender*>(smtp.get());
  // An ASSERT, because the pointer is used on the next lines: a sender of another class gives null
  // here.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Configurazione().Port, 25);
  EXPECT_EQ(s->Configurazione().TipoSicurezza, tsNessuna);
  EXPECT_EQ(s->CC().Count(), 0);

  // This is a reference to the shared settings, not a copy, so each assignment below counts for
  // the next CreateSender. Values stay set from one step to the next.
  TXMessageEmailMapiConfigFactory& cfg = XMessageEmailConfig();
  cfg.FEmailType = TXMessageEmailType(7);
  // The text goes through the same splitting as AddStrings: the blank piece in the middle and the
  // one after the last semicolon are dropped, which leaves two addresses.
  cfg.FEmailCC = QStringLiteral("a@x.it; ;b@x.it;");
  cfg.FEmailCCN = QStringLiteral("c@x.it");
  auto mapi = TXMessageEmailMapiSenderFactory::CreateSender();
  ASSERT_NE(dynamic_cast<TXMessageEmailMapiSender*>(mapi.get()), nullptr);
  EXPECT_EQ(mapi->CC().Lista(), (QStringList{"a@x.it", "b@x.it"}));
  EXPECT_EQ(mapi->CCN().Lista(), QStringList{"c@x.it"});
  mapi->A().Add(QStringLiteral("d@x.it"));
  EXPECT_FALSE(mapi->Send());
  EXPECT_TRUE(mapi->LastError().contains(QStringLiteral("SMTP"))) << mapi->LastError().toStdString();

  cfg.FEmailType = etOle;
  auto ole = TXMessageEmailMapiSenderFactory::CreateSender();
  ASSERT_NE(dynamic_cast<TXMessageEmailOleSender*>(ole.get()), nullptr);
  EXPECT_FALSE(ole->Send());
  EXPECT_TRUE(ole->LastError().contains(QStringLiteral("SMTP")));

  // The values differ from the defaults checked at the start, such as port 587 against 25 and
  // tsTLS against tsNessuna, so a field that was not carried over to the sender would show.
  cfg.FEmailType = etSmtp;
  cfg.FHost = QStringLiteral("posta.example.it");
  cfg.FPort = 587;
  cfg.FUserId = QStringLiteral("utente");
  cfg.FPassword = QStringLiteral("segreta");
  cfg.FEMailMittente = QStringLiteral("ufficio@example.it");
  cfg.FTipoSicurezza = tsTLS;
  auto conf = TXMessageEmailMapiSenderFactory::CreateSender();
  auto& c = static_cast<TXMessageEmailSmtpSender*>(conf.get())->Configurazione();
  EXPECT_EQ(c.Host, "posta.example.it");
  EXPECT_EQ(c.Port, 587);
  EXPECT_EQ(c.UserId, "utente");
  EXPECT_EQ(c.Password, "segreta");
  EXPECT_EQ(c.EMailMittente, "ufficio@example.it");
  EXPECT_EQ(c.TipoSicurezza, tsTLS);
}

// Each test starts its own server, fills a sender with Prepare for that server's port, changes
// what it needs, calls Send and then looks at what the server recorded. Only the certificates are
// shared between the tests.
class SmtpSend : public ::testing::Test {
 protected:
  // One set of certificates serves the whole suite. The servers receive it as a pointer, so it
  // must outlive them and is deleted only after the last test.
  static void SetUpTestSuite() { certificates_ = new TestCertificates(); }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }

  // A sender to the server with the message the tests look for.
  static void Prepare(TXMessageEmailSmtpSender& s, int port, TXMessageSmtpTipoSicurezza security) {
    // The reference leads to the sender's own configuration, so a test can still change any value
    // after Prepare and before Send.
    TXMessageSmtpConfigCaller& c = s.Configurazione();
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = port;
    c.EMailMittente = QStringLiteral("ufficio@example.it");
    c.NomeMittente = QStringLiteral("Ufficio Vendite");
    c.TipoSicurezza = security;
    // Twenty seconds leave room for a slow machine; the test with the silent server lowers this to
    // one.
    c.TimeoutSecondi = 20;
    s.SetOggetto(QStringLiteral("Oggetto"));
    // The accent and the line break show that the text comes back unchanged after it is encoded
    // for the mail.
    s.SetMessaggio(QStringLiteral("Corpo del messaggio, più righe.\nSeconda riga."));
    // The semicolon at the end adds no empty recipient, so the message has exactly one until a
    // test adds more.
    s.A().AddStrings(QStringLiteral("cliente@example.it;"), QStringLiteral(";"));
  }

  static TestCertificates* certificates_;
};
TestCertificates* SmtpSend::certificates_ = nullptr;

TEST_F(SmtpSend, PlainMessageWithAttachmentArrives) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("raf123.tmp"));
  QByteArray bytes("%PDF-1.4\n");
  // 3000 bytes go through every value from 0 to 255 more than eleven times, zero bytes and line
  // ends included, so an encoding that altered any of them would fail the comparison at the end.
  for (int i = 0; i < 3000; ++i) bytes.append(char(i % 256));
  {
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TXMessageEmailSmtpSender s;
  Prepare(s, server.Port(), tsNessuna);
  s.CC().Add(QStringLiteral("Mario Rossi <copia@example.it>"));
  s.CCN().Add(QStringLiteral("nascosta@example.it"));
  s.Allegati().Add(pdf + QStringLiteral("|Fattura 12.pdf"));
  s.SetConfermaLettura(true);
  ASSERT_TRUE(s.Send()) << s.LastError().toStdString();

  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const SmtpTestMessage& m = messages[0];
  EXPECT_FALSE(m.OverTls);
  EXPECT_TRUE(m.User.isEmpty());
  EXPECT_EQ(m.From, "<ufficio@example.it>");
  // The envelope lists the To, CC and CCN recipients in that order, without their shown names.
  EXPECT_EQ(m.Recipients, (QStringList{"<cliente@example.it>", "<copia@example.it>", "<nascosta@example.it>"}));
  EXPECT_EQ(SmtpTestHeader(m.Data, "Subject"), "Oggetto");
  EXPECT_EQ(SmtpTestHeader(m.Data, "To"), "cliente@example.it");
  EXPECT_EQ(SmtpTestHeader(m.Data, "Cc"), "Mario Rossi <copia@example.it>");
  EXPECT_TRUE(SmtpTestHeader(m.Data, "Bcc").isEmpty());  // the blind copy is in the envelope only
  EXPECT_FALSE(m.Data.contains("nascosta@"));
  EXPECT_EQ(SmtpTestHeader(m.Data, "Disposition-Notification-To"), "ufficio@example.it");
  EXPECT_EQ(SmtpTestHeader(m.Data, "From"), "Ufficio Vendite <ufficio@example.it>");

  // The first part is the text and the second the attachment. The bodies are compared with the
  // original content, so they come back already decoded.
  const auto parts = SmtpTestParts(m.Data);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(QString::fromUtf8(parts[0].Body), QStringLiteral("Corpo del messaggio, più righe.\nSeconda riga."));
  EXPECT_TRUE(parts[1].Headers.contains("filename=\"Fattura 12.pdf\"")) << parts[1].Headers.toStdString();
  EXPECT_EQ(parts[1].Body, bytes);
}

// A shown name with line breaks would end the part's header line and start
// headers of its own: it arrives as one part whose header holds the name on
// one line; a name that is nothing but breaks gives the file's own name.
TEST_F(SmtpSend, AnAttachmentNameWithLineBreaksKeepsOnePartWithACleanHeader) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("raf9.pdf"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
  }
  TXMessageEmailSmtpSender s;
  Prepare(s, server.Port(), tsNessuna);
  // The name holds text shaped like two further headers. The second attachment below has a name
  // made only of breaks and a tab.
  s.Allegati().Add(file + QStringLiteral("|fattura.pdf\r\nBcc: spia@example.it\r\nContent-Type: text/html"));
  s.Allegati().Add(file + QStringLiteral("|\r\n\t"));
  ASSERT_TRUE(s.Send()) << s.LastError().toStdString();
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Recipients, QStringList{"<cliente@example.it>"});
  EXPECT_TRUE(SmtpTestHeader(messages[0].Data, "Bcc").isEmpty());
  const auto parts = SmtpTestParts(messages[0].Data);
  // The text and the two attachments: a break that got through could have changed this count.
  ASSERT_EQ(parts.size(), 3u);
  // Each run of breaks becomes one space, so "\r\n" gives a single space and the rest stays inside
  // the quotes as part of the name.
  EXPECT_TRUE(parts[1].Headers.contains("filename=\"fattura.pdf Bcc: spia@example.it Content-Type: text/html\""))
      << parts[1].Headers.toStdString();
  // The words "Bcc:" rightly remain in the name, so the check looks for them only at the start of
  // a line. In the same way the next one looks for "text/html" only at the end of a line, since
  // within the name a quote follows it.
  EXPECT_FALSE(parts[1].Headers.contains("\nBcc:")) << parts[1].Headers.toStdString();
  EXPECT_FALSE(parts[1].Headers.contains("text/html\r\n")) << parts[1].Headers.toStdString();
  EXPECT_EQ(parts[1].Body, QByteArray("%PDF-1.4\n"));
  EXPECT_TRUE(parts[2].Headers.contains("filename=\"raf9.pdf\"")) << parts[2].Headers.toStdString();
  // Other control characters and the Unicode line separator U+2028 also become spaces. The literal
  // is split after \x01 because a hexadecimal escape takes all the digits that follow, and "b"
  // would be read as one of them.
  EXPECT_EQ(NomeAllegato(QStringLiteral("a\x01"
                                        "b\u2028c"),
                         file),
            QStringLiteral("a b c"));
}

// The server offers no STARTTLS. With a user and password set, the sender insists on it even under
// tsNessuna, so the send fails before logging in or naming the sender, and the error says where to
// change the setting.
TEST_F(SmtpSend, CredentialsNeverTravelInClear) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  TXMessageEmailSmtpSender s;
  Prepare(s, server.Port(), tsNessuna);
  s.Configurazione().UserId = QStringLiteral("utente");
  s.Configurazione().Password = QStringLiteral("PasswordSegreta");
  EXPECT_FALSE(s.Send());
  EXPECT_TRUE(s.LastError().contains(QStringLiteral("STARTTLS"))) << s.LastError().toStdString();
  EXPECT_TRUE(s.LastError().contains(QStringLiteral("Opzioni > Email"))) << s.LastError().toStdString();
  EXPECT_FALSE(s.LastError().contains(QStringLiteral("not supported"))) << s.LastError().toStdString();
  EXPECT_FALSE(s.LastError().contains(QStringLiteral("PasswordSegreta")));
  EXPECT_TRUE(server.Messages().empty());
  // The sender does connect here, so the server may have recorded a greeting; what must be absent
  // is a login or the start of a message.
  for (const QString& cmd : server.Commands()) {
    EXPECT_FALSE(cmd.startsWith(QStringLiteral("AUTH"), Qt::CaseInsensitive)) << cmd.toStdString();
    EXPECT_FALSE(cmd.startsWith(QStringLiteral("MAIL"), Qt::CaseInsensitive)) << cmd.toStdString();
  }
}

TEST_F(SmtpSend, EncryptedSendsVerifyTheServer) {
  struct Case {
    SmtpTestServer::Mode mode;
    TXMessageSmtpTipoSicurezza security;
    bool trustAuthority;
    bool credentials;
    bool sent;
  } cases[] = {
      {SmtpTestServer::Mode::StartTls, tsTLS, true, true, true},
      {SmtpTestServer::Mode::StartTls, tsNessuna, true, true, true},  // credentials force STARTTLS
      {SmtpTestServer::Mode::ImplicitTls, tsSSL, true, false, true},
      {SmtpTestServer::Mode::StartTls, tsTLS, false, true, false},  // unknown authority: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode) * 10 + int(c.security));
    SmtpTestServer server(c.mode, certificates_);
    TXMessageEmailSmtpSender s;
    Prepare(s, server.Port(), c.security);
    // The servers' certificates come from the tests' own authority, which the client does not know
    // unless it is given this file. The last row leaves it out.
    if (c.trustAuthority) s.Configurazione().FileAutoritaCertificati = certificates_->AuthorityFile();
    if (c.credentials) {
      s.Configurazione().UserId = QStringLiteral("utente");
      s.Configurazione().Password = QStringLiteral("segreta");
    }
    EXPECT_EQ(s.Send(), c.sent) << s.LastError().toStdString();
    const auto messages = server.Messages();
    // An ASSERT, because messages[0] is read next. The refused row must leave no message at all.
    ASSERT_EQ(messages.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_TRUE(messages[0].OverTls);
      EXPECT_EQ(messages[0].User, c.credentials ? QStringLiteral("utente") : QString());
    } else {
      // The error must speak of the certificate, which shows that the send failed for that reason
      // and not for another.
      EXPECT_TRUE(s.LastError().contains(QStringLiteral("certificato"))) << s.LastError().toStdString();
    }
  }
}

// Each failure of the transport reaches the user as an Italian sentence of
// what to check, the server's refusal beside it; never the transport's text.
TEST_F(SmtpSend, TransportFailuresAreToldInItalian) {
  struct Case {
    const char* name;
    SmtpTestServer::Mode mode;
    TXMessageSmtpTipoSicurezza security;
    QByteArray command, reply;  // the refused command, empty for a silent server
    const char* check;          // what the message says to check
  } cases[] = {
      {"mittente", SmtpTestServer::Mode::Plain, tsNessuna, "MAIL", "550 5.7.1 Mittente non autorizzato",
       "controllare l'indirizzo del mittente"},
      {"destinatario", SmtpTestServer::Mode::Plain, tsNessuna, "RCPT", "550 5.1.1 Casella inesistente",
       "controllare gli indirizzi dei destinatari"},
      {"dimensione", SmtpTestServer::Mode::Plain, tsNessuna, ".", "552 5.3.4 Messaggio troppo grande",
       "ridurre gli allegati"},
      {"autenticazione", SmtpTestServer::Mode::StartTls, tsTLS, "AUTH", "535 5.7.8 Credenziali errate",
       "controllare utente e password"},
      {"tempo", SmtpTestServer::Mode::Plain, tsNessuna, "", "", "non ha risposto in tempo"},
      {"starttls", SmtpTestServer::Mode::Plain, tsTLS, "", "", "Scegliere la sicurezza \"SSL\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpTestServer server(c.mode, certificates_);
    // Rows with a command have the server refuse it with the given reply, where "." is the end of
    // the message's content. "tempo" makes the server silent. "starttls" needs no preparation: a
    // plain server is asked for TLS it does not offer.
    if (!c.command.isEmpty())
      server.Rifiuta(c.command, c.reply);
    else if (QByteArray(c.name) == "tempo")
      server.Muto();
    TXMessageEmailSmtpSender s;
    Prepare(s, server.Port(), c.security);
    // The "autenticazione" row needs this: the encrypted connection must succeed for the sender to
    // get as far as AUTH.
    s.Configurazione().FileAutoritaCertificati = certificates_->AuthorityFile();
    // Credentials go only to the rows that ask for TLS. On the others they would force STARTTLS,
    // and the send would fail before the MAIL, RCPT or end-of-content refusal being tested.
    if (c.security == tsTLS) {
      s.Configurazione().UserId = QStringLiteral("utente");
      s.Configurazione().Password = QStringLiteral("segreta");
    }
    if (QByteArray(c.name) == "tempo") s.Configurazione().TimeoutSecondi = 1;
    EXPECT_FALSE(s.Send());
    const QString e = s.LastError();
    EXPECT_TRUE(e.startsWith(QStringLiteral("Invio email non riuscito: "))) << e.toStdString();
    EXPECT_TRUE(e.contains(QString::fromUtf8(c.check))) << e.toStdString();
    // The server's reply must appear whole, code included, as in "550 5.1.1 Casella inesistente".
    // The rows without a reply have nothing to look for.
    if (!c.reply.isEmpty()) {
      EXPECT_TRUE(e.contains(QString::fromUtf8(c.reply))) << e.toStdString();
    }
    for (const char* english : {"failed", "timed out", "Operation", "not supported"})
      EXPECT_FALSE(e.contains(QLatin1String(english), Qt::CaseInsensitive)) << e.toStdString();
    EXPECT_FALSE(e.contains(QStringLiteral("segreta")));
    // STARTTLS failed under "TLS": "TLS" is not proposed again.
    if (c.security == tsTLS && c.command.isEmpty()) {
      EXPECT_FALSE(e.contains(QStringLiteral("\"TLS\" o"))) << e.toStdString();
    }
    // This holds also for "dimensione", where the refusal comes only after the whole content was
    // sent.
    EXPECT_TRUE(server.Messages().empty());
  }
}

TEST_F(SmtpSend, BadInputIsRefusedBeforeConnecting) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  // Each spoil function breaks one thing in a sender that Prepare has made valid, so the error can
  // only come from that. It must run after Prepare, which would otherwise set the host and the
  // sender's address again.
  struct Case {
    const char* what;
    std::function<void(TXMessageEmailSmtpSender&)> spoil;
    const char* message;
  } cases[] = {
      {"header injection", [](auto& s) { s.A().Add(QStringLiteral("a@b.it\r\nBcc: x@y.it")); },
       "Indirizzo email non valido"},
      {"no recipient", [](auto& s) { s.A().Clear(); }, "Nessun destinatario"},
      {"missing attachment", [](auto& s) { s.Allegati().Add(QStringLiteral("/non/esiste.pdf|x.pdf")); },
       "Allegato non trovato"},
      {"no server", [](auto& s) { s.Configurazione().Host.clear(); }, "Server SMTP non indicato"},
      {"no sender", [](auto& s) { s.Configurazione().EMailMittente.clear(); }, "mittente"},
  };
  for (const Case& c : cases) {
    TXMessageEmailSmtpSender s;
    Prepare(s, server.Port(), tsNessuna);
    c.spoil(s);
    EXPECT_FALSE(s.Send()) << c.what;
    EXPECT_TRUE(s.LastError().contains(QString::fromUtf8(c.message))) << c.what << ": " << s.LastError().toStdString();
  }
  // One server serves all five cases and has recorded no command, so each refusal came before
  // anything was sent to it.
  EXPECT_TRUE(server.Commands().isEmpty());
}

TEST_F(SmtpSend, SubjectWithAccentsIsEncoded) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  TXMessageEmailSmtpSender s;
  Prepare(s, server.Port(), tsNessuna);
  // The subject has both a character outside ASCII, which requires encoding, and a line break
  // followed by text shaped like a header.
  s.SetOggetto(QStringLiteral("Conferma d'ordine n° 5\r\nBcc: x@y.it"));
  ASSERT_TRUE(s.Send()) << s.LastError().toStdString();
  const QByteArray subject = SmtpTestHeader(server.Messages().at(0).Data, "Subject");
  ASSERT_TRUE(subject.startsWith("=?UTF-8?B?")) << subject.toStdString();
  // "=?UTF-8?B?" takes 10 characters and the closing "?=" takes 2, so the Base64 text starts at 10
  // and is 12 shorter than the whole. In a subject the CR and the LF each become a space, hence
  // the two spaces before "Bcc:"; in an attachment's name the pair gives one.
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(subject.mid(10, subject.size() - 12))),
            QStringLiteral("Conferma d'ordine n° 5  Bcc: x@y.it"));
  EXPECT_TRUE(SmtpTestHeader(server.Messages().at(0).Data, "Bcc").isEmpty());
}

}  // namespace
