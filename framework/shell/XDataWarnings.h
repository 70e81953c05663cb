#pragma once
// Plugs the message box into the data layer's notifier: every warning of the
// data layer becomes an OK-only notice of MostraMessaggio, so it goes through
// the installed presenter and, in collecting mode, into the collected text;
// every question becomes a Yes/No confirmation with the default answer on
// its default button.

#include <memory>

#include "framework/data/XNotifier.h"

class TMessageBoxWarningNotifier : public XWarningNotifier {
 public:
  void Warning(const QString& text) override;
  bool Question(const QString& text, bool defaultAnswer) override;
};

// Installs the notifier above; answers the previous one.
std::shared_ptr<XWarningNotifier> InstallaAvvisiDatiSuMessaggi();
