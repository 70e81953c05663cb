/*
 * Runs a small SMTP server on the loopback address, so that a test can send real mail and then
 * look at what arrived. The certificates are made first, by the openssl program, since a TLS mode
 * loads them when the server is constructed. One background thread accepts connections and holds
 * the whole dialogue over a line-based connection, in clear or over TLS. The received messages,
 * the commands and the replies prepared by the test are shared with the test's thread under one
 * mutex. The functions at the end take a received message apart into headers and decoded parts.
 */
#include "support/SmtpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace {

// Blocks until openssl ends, because each certificate step reads files the previous one wrote. A
// program that cannot start, runs past 60 seconds, crashes or exits non-zero throws with its
// standard error.
void RunOpenssl(const QString& dir, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("openssl failed: " + p.readAllStandardError().toStdString());
}

// A connection that reads lines and writes text, in clear or over TLS.
class Connection {
 public:
  // Takes ownership of the descriptor: the destructor closes it, after the TLS session that uses
  // it.
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  bool StartTls(SSL_CTX* ctx) {
    buffer_.clear();  // anything sent before the handshake is not trusted
    // The session is stored before the handshake, so the destructor frees it after a failed one
    // too.
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    return SSL_accept(ssl_) == 1;
  }
  bool Tls() const { return ssl_ != nullptr; }
  bool Write(const QByteArray& text) {
    qsizetype done = 0;
    while (done < text.size()) {
      // Both calls may take fewer bytes than offered, hence the loop from `done`. MSG_NOSIGNAL
      // turns a write to a closed clear connection into an error instead of a SIGPIPE that would
      // end the test process.
      const int n = ssl_ ? SSL_write(ssl_, text.constData() + done, int(text.size() - done))
                         : int(::send(fd_, text.constData() + done, size_t(text.size() - done), MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }
  // One line without its CRLF; false at the end of the connection.
  bool ReadLine(QByteArray* line) {
    for (;;) {
      // Bytes after the first CRLF stay in the buffer for the next call: if "NOOP\r\nQUIT\r\n"
      // arrives at once, this call gives "NOOP" and the next "QUIT" without touching the socket.
      const qsizetype eol = buffer_.indexOf("\r\n");
      if (eol >= 0) {
        *line = buffer_.left(eol);
        buffer_.remove(0, eol + 2);
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      // OpenSSL may hold decrypted bytes that poll() cannot see on the socket, so waiting for it
      // then could time out with data at hand. Otherwise 20 seconds of silence count as the end of
      // the connection.
      if (!(ssl_ && SSL_pending(ssl_) > 0) && ::poll(&p, 1, 20000) <= 0) return false;
      char chunk[4096];
      const int n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : int(::recv(fd_, chunk, sizeof chunk, 0));
      if (n <= 0) return false;
      buffer_.append(chunk, n);
    }
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  QByteArray buffer_;
};

// Drops soft line breaks ("=" before CRLF) and turns "=XX" into its byte, so "a=3D=\r\nb" gives
// "a=b". An "=" with fewer than two characters after it is kept as it is.
QByteArray DecodeQuotedPrintable(const QByteArray& in) {
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '=' && i + 2 < in.size() && in.mid(i + 1, 2) == "\r\n") {
      i += 2;
    } else if (in[i] == '=' && i + 2 < in.size()) {
      out.append(char(in.mid(i + 1, 2).toInt(nullptr, 16)));
      i += 2;
    } else {
      out.append(in[i]);
    }
  }
  return out;
}

}  // namespace

TestCertificates::TestCertificates() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
  const QString d = dir_.path();
  RunOpenssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                 "-subj", "/CN=Autorita di prova", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"});
  RunOpenssl(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                 "/CN=127.0.0.1"});
  QFile ext(dir_.filePath(QStringLiteral("ext.cnf")));
  ext.open(QIODevice::WriteOnly);
  ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
  ext.close();
  RunOpenssl(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                 "server.pem", "-days", "2", "-extfile", "ext.cnf"});
}

SmtpTestServer::SmtpTestServer(Mode mode, const TestCertificates* certificates)
    : mode_(mode), certificates_(certificates) {
  if (mode_ != Mode::Plain) {
    if (!certificates_) throw std::runtime_error("TLS server without certificates");
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(ctx, certificates_->CertificateFile().toLocal8Bit().constData(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, certificates_->KeyFile().toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
      // A constructor that throws does not run its destructor, so the context is freed here.
      SSL_CTX_free(ctx);
      throw std::runtime_error("cannot load the test certificate");
    }
    ctx_ = ctx;
  }
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, so parallel test processes do not collide;
  // getsockname() then tells which one it was.
  addr.sin_port = 0;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 8) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, as the thread reads the socket and the TLS context set above.
  thread_ = std::thread([this] { Run(); });
}

SmtpTestServer::~SmtpTestServer() {
  // The thread uses the socket and the context, so it is joined before either is released.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listen_);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// Returns a copy taken under the lock, because the server thread may be adding messages meanwhile.
std::vector<SmtpTestMessage> SmtpTestServer::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

QStringList SmtpTestServer::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

// The command must be given as Serve looks it up: the first four letters in upper case ("STAR" for
// STARTTLS), or "." for the reply after the message text. The CRLF is added here. For a command
// given twice the first reply stays in force.
void SmtpTestServer::Rifiuta(const QByteArray& command, const QByteArray& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  rifiuti_.emplace_back(command, reply + "\r\n");
}

QByteArray SmtpTestServer::Rifiuto(const QByteArray& command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [c, reply] : rifiuti_)
    if (c == command) return reply;
  return {};
}

// Serves one connection at a time; others wait in the listen queue. The 50 ms poll lets the loop
// notice stop_ when nobody connects.
void SmtpTestServer::Run() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listen_, nullptr, nullptr);
    if (fd >= 0) Serve(fd);
  }
}

void SmtpTestServer::Serve(int fd) {
  Connection c(fd);
  SSL_CTX* ctx = static_cast<SSL_CTX*>(ctx_);
  if (mode_ == Mode::ImplicitTls && !c.StartTls(ctx)) return;
  // The mute server accepts the connection, and the handshake under implicit TLS, but never
  // greets: the client sees an open connection without a reply.
  if (muto_) {
    QByteArray ignored;
    while (!stop_ && c.ReadLine(&ignored)) {
    }
    return;
  }
  c.Write("220 127.0.0.1 ESMTP prova\r\n");
  // Lives as long as the connection, so the login is carried into each message sent after it.
  SmtpTestMessage current;
  QByteArray line;
  auto log = [this](const QByteArray& l) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An AUTH line is cut after its method, keeping credentials out of the log: "AUTH PLAIN abc"
    // is recorded as "AUTH PLAIN". Position 5 is where the method starts.
    commands_ << QString::fromUtf8(
        l.toUpper().startsWith("AUTH") ? l.left(l.indexOf(' ', 5) < 0 ? l.size() : l.indexOf(' ', 5)) : l);
  };
  while (c.ReadLine(&line)) {
    log(line);
    const QByteArray cmd = line.left(4).toUpper();
    // Looked up before the command is handled, so a refused one changes nothing in `current`, and
    // the connection stays open for the next.
    if (const QByteArray r = Rifiuto(cmd); !r.isEmpty()) {
      if (cmd == "AUTH" && line.split(' ').size() < 3) {
        // The credentials follow on a line of their own.
        c.Write("334 \r\n");
        if (!c.ReadLine(&line)) return;
      }
      c.Write(r);
      continue;
    }
    if (cmd == "EHLO" || cmd == "HELO") {
      QByteArray reply = "250-127.0.0.1\r\n";
      // Offered until the connection is encrypted, so the EHLO repeated after the handshake no
      // longer lists it.
      if (mode_ == Mode::StartTls && !c.Tls()) reply += "250-STARTTLS\r\n";
      reply += "250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n";
      c.Write(reply);
    } else if (line.toUpper() == "STARTTLS") {
      if (mode_ != Mode::StartTls || c.Tls()) {
        c.Write("502 non disponibile\r\n");
        continue;
      }
      c.Write("220 pronto\r\n");
      if (!c.StartTls(ctx)) return;
    } else if (cmd == "AUTH") {
      const QList<QByteArray> parts = line.split(' ');
      const QByteArray kind = parts.value(1).toUpper();
      if (kind == "PLAIN") {
        QByteArray b64 = parts.value(2);
        if (b64.isEmpty()) {
          c.Write("334 \r\n");
          if (!c.ReadLine(&b64)) return;
        }
        // The decoded text has three fields separated by NUL bytes, with the user second and the
        // password third. value() gives an empty field when one is missing.
        const QList<QByteArray> f = QByteArray::fromBase64(b64).split('\0');
        current.User = QString::fromUtf8(f.value(1));
        current.PasswordGiven = !f.value(2).isEmpty();
        current.Password = QString::fromUtf8(f.value(2));
      } else if (kind == "LOGIN") {
        // The user name may come on the AUTH line itself, and then its prompt is skipped. Any
        // credentials are accepted; the test checks what was recorded.
        QByteArray u = parts.value(2), pw;
        if (u.isEmpty()) {
          c.Write("334 VXNlcm5hbWU6\r\n");
          if (!c.ReadLine(&u)) return;
        }
        c.Write("334 UGFzc3dvcmQ6\r\n");
        if (!c.ReadLine(&pw)) return;
        current.User = QString::fromUtf8(QByteArray::fromBase64(u));
        current.PasswordGiven = !QByteArray::fromBase64(pw).isEmpty();
        current.Password = QString::fromUtf8(QByteArray::fromBase64(pw));
      } else {
        c.Write("504 metodo non gestito\r\n");
        continue;
      }
      c.Write("235 ok\r\n");
    } else if (cmd == "MAIL") {
      // Keeps all that follows the first colon, brackets and parameters included: "MAIL FROM:<a>
      // SIZE=9" gives "<a> SIZE=9".
      current.From = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
      current.Recipients.clear();
      c.Write("250 ok\r\n");
    } else if (cmd == "RCPT") {
      current.Recipients << QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
      c.Write("250 ok\r\n");
    } else if (cmd == "DATA") {
      c.Write("354 avanti\r\n");
      QByteArray data;
      while (c.ReadLine(&line) && line != ".") {
        // Undoes the client's dot stuffing: a text line ".x" travels as "..x", while a lone "."
        // ends the message.
        if (line.startsWith('.')) line.remove(0, 1);
        data += line + "\r\n";
      }
      if (const QByteArray r = Rifiuto("."); !r.isEmpty()) {
        c.Write(r);
        continue;
      }
      current.Data = data;
      current.OverTls = c.Tls();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the final reply, so a client that has read the 250 finds its message in
        // Messages().
        messages_.push_back(current);
      }
      c.Write("250 ricevuto\r\n");
    } else if (cmd == "RSET" || cmd == "NOOP") {
      c.Write("250 ok\r\n");
    } else if (cmd == "QUIT") {
      c.Write("221 arrivederci\r\n");
      return;
    } else {
      c.Write("500 comando sconosciuto\r\n");
    }
  }
}

// Searches the header block only, ignoring the case of the name. Folded lines are joined with
// their leading blank kept: "Subject: a\r\n b" gives "a b". A repeated header gives its last
// value, a missing one an empty text.
QByteArray SmtpTestHeader(const QByteArray& data, const QByteArray& name) {
  const qsizetype end = data.indexOf("\r\n\r\n");
  const QList<QByteArray> lines = data.left(end < 0 ? data.size() : end).split('\n');
  QByteArray value;
  bool in = false;
  for (QByteArray l : lines) {
    if (l.endsWith('\r')) l.chop(1);
    if (in && (l.startsWith(' ') || l.startsWith('\t'))) {
      value += l;
      continue;
    }
    in = false;
    if (l.toLower().startsWith(name.toLower() + ":")) {
      value = l.mid(name.size() + 1).trimmed();
      in = true;
    }
  }
  return value;
}

// Splits one level of a multipart message; a nested multipart comes back as the undivided body of
// its part. Without a boundary in Content-Type the result is empty.
std::vector<SmtpTestPart> SmtpTestParts(const QByteArray& data) {
  std::vector<SmtpTestPart> parts;
  const QByteArray type = SmtpTestHeader(data, "Content-Type");
  const QRegularExpression re(QStringLiteral("boundary=\"?([^\";]+)\"?"));
  const auto m = re.match(QString::fromLatin1(type));
  if (!m.hasMatch()) return parts;
  const QByteArray boundary = "--" + m.captured(1).toLatin1();
  const qsizetype bodyStart = data.indexOf("\r\n\r\n") + 4;
  QByteArray joined = data.mid(bodyStart);
  qsizetype pos = joined.indexOf(boundary);
  while (pos >= 0) {
    qsizetype start = pos + boundary.size();
    // Two dashes right after the boundary mark the closing delimiter.
    if (joined.mid(start, 2) == "--") break;
    start = joined.indexOf("\r\n", start) + 2;
    // The CRLF before a boundary belongs to the delimiter, not to the body, so it is searched for
    // together with it.
    const qsizetype next = joined.indexOf("\r\n" + boundary, start);
    if (next < 0) break;
    const QByteArray part = joined.mid(start, next - start);
    const qsizetype sep = part.indexOf("\r\n\r\n");
    SmtpTestPart p;
    p.Headers = part.left(sep);
    QByteArray body = part.mid(sep + 4);
    const QByteArray enc = SmtpTestHeader(p.Headers + "\r\n\r\n", "Content-Transfer-Encoding").toLower();
    if (enc == "base64")
      body = QByteArray::fromBase64(QByteArray(body).replace("\r\n", ""));
    else if (enc == "quoted-printable")
      body = DecodeQuotedPrintable(body);
    p.Body = body;
    parts.push_back(p);
    // Steps over that CRLF, to stand on the next boundary as at the start of the loop.
    pos = next + 2;
  }
  return parts;
}
