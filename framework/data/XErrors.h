#pragma once
// The framework's exceptions. A failure the user sees is an XException that
// carries the Italian text; the top level shows it through the message box,
// batch work collects it. EAbort is the silent abort: caught without a message.

#include <QString>
#include <exception>
#include <string>
#include <utility>

class XException : public std::exception {
 public:
  explicit XException(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// Silent abort: stops an operation without telling the user.
class EAbort : public XException {
 public:
  EAbort() : XException(QStringLiteral("Operation aborted")) {}
};

// Errors raised by the in-memory dataset engine and its provider.
class EDBClient : public XException {
 public:
  using XException::XException;
};

// Errors raised by the database layer (connection, statements).
class EXDatabaseError : public XException {
 public:
  using XException::XException;
};

// Raises the silent abort.
[[noreturn]] inline void Abort() { throw EAbort(); }

// The text for the user of any exception: an XException's Italian message,
// otherwise what the exception says of itself.
inline QString MessaggioDi(const std::exception& e) {
  if (const auto* x = dynamic_cast<const XException*>(&e)) return x->Message();
  return QString::fromUtf8(e.what());
}

// Runs a clean-up whose failure the caller can neither act on nor report:
// closing a look-up on the way out, a rollback after the error already being
// reported, a refresh of a view. Every failure is dropped, the silent abort too.
// Never for a step that writes data the caller counts on.
template <class Body>
void IgnoraErrori(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    // Dropping is the helper's whole point (see above).
  }
}

// The boundary of a rule that answers true or false to its caller: the body
// runs and gives the answer; the silent abort passes through; any other
// failure goes, as the user's text, to `canale` (a message box, a warning, the
// caller's message text) and the answer is false.
template <class Canale, class Body>
bool EsitoRegola(Canale&& canale, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    std::forward<Canale>(canale)(MessaggioDi(e));
    return false;
  }
}
