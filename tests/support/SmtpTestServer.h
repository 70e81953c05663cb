#pragma once
// A mail server of the tests on 127.0.0.1: plain, with STARTTLS, or with TLS
// from the first byte, on a throwaway certificate authority and server
// certificate the tests make with openssl. It accepts any login and records
// each message it receives.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A certificate authority and a certificate for 127.0.0.1 signed by it.
class TestCertificates {
 public:
  TestCertificates();  // throws std::runtime_error when openssl fails
  QString AuthorityFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
  QString CertificateFile() const { return dir_.filePath(QStringLiteral("server.pem")); }
  QString KeyFile() const { return dir_.filePath(QStringLiteral("server.key")); }

 private:
  QTemporaryDir dir_;
};

struct SmtpTestMessage {
  QString From;
  QStringList Recipients;
  QByteArray Data;       // headers and body as received, dot-stuffing undone
  bool OverTls = false;  // the message travelled encrypted
  QString User;          // the login given, empty for none
  bool PasswordGiven = false;
  QString Password;  // the password the login gave
};

class SmtpTestServer {
 public:
  enum class Mode { Plain, StartTls, ImplicitTls };
  // Certificates are needed for the two TLS modes.
  explicit SmtpTestServer(Mode mode, const TestCertificates* certificates = nullptr);
  ~SmtpTestServer();

  int Port() const { return port_; }
  std::vector<SmtpTestMessage> Messages() const;
  // Commands seen, in order (AUTH lines without their argument).
  QStringList Commands() const;
  // The server refuses the command ("AUTH", "MAIL", "RCPT", "DATA", or "."
  // for the message's end) with the reply (a line without CRLF).
  void Rifiuta(const QByteArray& command, const QByteArray& reply);
  // The server accepts connections and never answers (a timeout).
  void Muto() { muto_ = true; }

 private:
  void Run();
  void Serve(int fd);

  Mode mode_;
  const TestCertificates* certificates_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> muto_{false};
  QByteArray Rifiuto(const QByteArray& command) const;
  std::vector<std::pair<QByteArray, QByteArray>> rifiuti_;
  mutable std::mutex mutex_;
  std::vector<SmtpTestMessage> messages_;
  QStringList commands_;
  void* ctx_ = nullptr;  // SSL_CTX
  std::thread thread_;
};

// The parts of a received message: headers of the message, and each MIME
// part's headers and decoded body.
struct SmtpTestPart {
  QByteArray Headers;
  QByteArray Body;  // transfer encoding undone (base64, quoted-printable)
};
QByteArray SmtpTestHeader(const QByteArray& data, const QByteArray& name);
std::vector<SmtpTestPart> SmtpTestParts(const QByteArray& data);
