/*
 * Holds the one process-wide policy that decides how the program ends and implements its two
 * kinds: one warns and quits through the event loop, the other records messages and may throw.
 */
#include "erp/base/ProgramStop.h"

#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
std::shared_ptr<ProgramStopPolicy>& Installed() {
  static std::shared_ptr<ProgramStopPolicy> policy = std::make_shared<RecordingProgramStop>();
  return policy;
}
}  // namespace

void InteractiveProgramStop::StopWithMessage(const QString& message) {
  MostraMessaggio(message, mtWarning, {mbOK});
  Terminate();
}

void InteractiveProgramStop::Terminate() {
  terminating_ = true;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Queued, so the caller returns before the loop ends; without an application object only the
    // flag is set.
    QMetaObject::invokeMethod(
        app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
  }
}

void RecordingProgramStop::StopWithMessage(const QString& message) {
  messages_.push_back(message);
  // Set before the throw, so that Terminating() already answers true to whoever catches it.
  terminating_ = true;
  if (raise_) throw ProgramStopped(message);
}

void RecordingProgramStop::Terminate() {
  terminating_ = true;
  if (raise_) throw ProgramStopped(QString());
}

std::shared_ptr<ProgramStopPolicy> SetProgramStopPolicy(std::shared_ptr<ProgramStopPolicy> policy) {
  std::shared_ptr<ProgramStopPolicy> previous = Installed();
  Installed() = policy ? std::move(policy) : std::make_shared<RecordingProgramStop>();
  return previous;
}

ProgramStopPolicy& ProgramStop() { return *Installed(); }
