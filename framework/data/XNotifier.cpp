/*
 * Holds the one current notifier of the process and lets callers swap it; the recording notifier
 * defined here logs each text and answers a question with its default.
 */
#include "framework/data/XNotifier.h"

#include <QtDebug>

namespace {
std::shared_ptr<XWarningNotifier>& currentNotifier() {
  static std::shared_ptr<XWarningNotifier> notifier = std::make_shared<XRecordingWarningNotifier>();
  return notifier;
}
}  // namespace

void XRecordingWarningNotifier::Warning(const QString& text) {
  messages_.append(text);
  qWarning().noquote() << "Avviso:" << text;
}

bool XRecordingWarningNotifier::Question(const QString& text, bool defaultAnswer) {
  questions_.append(text);
  qInfo().noquote() << "Domanda:" << text << (defaultAnswer ? "-> Sì" : "-> No");
  return defaultAnswer;
}

XWarningNotifier& DataWarningNotifier() { return *currentNotifier(); }

std::shared_ptr<XWarningNotifier> SetDataWarningNotifier(std::shared_ptr<XWarningNotifier> notifier) {
  auto previous = currentNotifier();
  // Null becomes a fresh recording notifier, because DataWarningNotifier dereferences the pointer
  // without a check.
  currentNotifier() = notifier ? std::move(notifier) : std::make_shared<XRecordingWarningNotifier>();
  return previous;
}
