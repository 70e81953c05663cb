/*
 * Shows the data layer's warnings and questions as message boxes.
 */
#include "framework/shell/XDataWarnings.h"

#include "framework/shell/KMessages.h"

void TMessageBoxWarningNotifier::Warning(const QString& text) { MostraMessaggio(text, mtWarning, {mbOK}, 0); }

// Any result other than mrYes counts as No.
bool TMessageBoxWarningNotifier::Question(const QString& text, bool defaultAnswer) {
  // Yes is the first button, No the second.
  return MostraMessaggio(text, mtConfirmation, {mbYes, mbNo}, defaultAnswer ? 0 : 1) == mrYes;
}

// Keep the returned notifier to put it back later.
std::shared_ptr<XWarningNotifier> InstallaAvvisiDatiSuMessaggi() {
  return SetDataWarningNotifier(std::make_shared<TMessageBoxWarningNotifier>());
}
