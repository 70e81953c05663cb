#pragma once
// Warnings of the data layer (a failed count of connected programs, for
// instance) and its Yes/No questions (confirming a save) go through one
// replaceable notifier. The shell plugs the message box into it; the default
// never blocks: it records the text and logs it, and answers every question
// with its default, so that unattended runs and tests go on.

#include <QString>
#include <QStringList>
#include <memory>

class XWarningNotifier {
 public:
  virtual ~XWarningNotifier() = default;
  // Shows (or records) a warning with only an OK button.
  virtual void Warning(const QString& text) = 0;
  // Asks a question that expects Yes (true) or No; `defaultAnswer` is the
  // answer a user gets by pressing Enter, and the one taken where nobody can
  // be asked.
  virtual bool Question(const QString& text, bool defaultAnswer) {
    (void)text;
    return defaultAnswer;
  }
};

// The default notifier: keeps every text and writes it to the log.
class XRecordingWarningNotifier : public XWarningNotifier {
 public:
  void Warning(const QString& text) override;
  // Records the question and answers its default.
  bool Question(const QString& text, bool defaultAnswer) override;
  const QStringList& Messages() const { return messages_; }
  const QStringList& Questions() const { return questions_; }
  void Clear() {
    messages_.clear();
    questions_.clear();
  }

 private:
  QStringList messages_;
  QStringList questions_;
};

// The process-wide notifier (a recording one until something else is set).
XWarningNotifier& DataWarningNotifier();
// Replaces the notifier; null puts back a fresh recording one. Returns the
// previous one so that a test can restore it.
std::shared_ptr<XWarningNotifier> SetDataWarningNotifier(std::shared_ptr<XWarningNotifier> notifier);
