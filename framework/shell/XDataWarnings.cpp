#include "framework/shell/XDataWarnings.h"

#include "framework/shell/KMessages.h"

void TMessageBoxWarningNotifier::Warning(const QString& text) { MostraMessaggio(text, mtWarning, {mbOK}, 0); }

std::shared_ptr<XWarningNotifier> InstallaAvvisiDatiSuMessaggi() {
  return SetDataWarningNotifier(std::make_shared<TMessageBoxWarningNotifier>());
}
