#pragma once
// How the program stops when the company data cannot be loaded. The program
// installs its policy at start-up: the interactive program shows the message
// as a warning and asks the application to quit; the unattended program and
// the tests record the message and never show a box (the throwing variant
// also raises ProgramStopped, so that the unattended main can end with an
// error code).

#include "framework/data/XErrors.h"

#include <QString>
#include <memory>
#include <vector>

class ProgramStopPolicy {
 public:
  virtual ~ProgramStopPolicy() = default;
  // Shows or records the message, then asks the program to end.
  virtual void StopWithMessage(const QString& message) = 0;
  // Asks the program to end, without a message.
  virtual void Terminate() = 0;
  // The program was asked to end.
  virtual bool Terminating() const = 0;
};

// Raised by the throwing policy; carries the message (empty for a plain stop).
class ProgramStopped : public XException {
 public:
  explicit ProgramStopped(const QString& message) : XException(message) {}
};

// The message box and QCoreApplication::exit(1) on the next turn of the event loop.
class InteractiveProgramStop : public ProgramStopPolicy {
 public:
  void StopWithMessage(const QString& message) override;
  void Terminate() override;
  bool Terminating() const override { return terminating_; }

 private:
  bool terminating_ = false;
};

// Records every message; with `raise` each stop also throws ProgramStopped.
class RecordingProgramStop : public ProgramStopPolicy {
 public:
  explicit RecordingProgramStop(bool raise = false) : raise_(raise) {}
  void StopWithMessage(const QString& message) override;
  void Terminate() override;
  bool Terminating() const override { return terminating_; }

  const std::vector<QString>& Messages() const { return messages_; }
  void Reset() {
    messages_.clear();
    terminating_ = false;
  }

 private:
  bool raise_;
  bool terminating_ = false;
  std::vector<QString> messages_;
};

// The installed policy (a recording one until the program installs its own);
// installing null puts a fresh recording policy back. Answers the previous one.
std::shared_ptr<ProgramStopPolicy> SetProgramStopPolicy(std::shared_ptr<ProgramStopPolicy> policy);
ProgramStopPolicy& ProgramStop();
