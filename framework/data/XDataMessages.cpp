#include "framework/data/XDataMessages.h"

#include "framework/data/XNotifier.h"

// One channel for the data layer's warnings: the presenter form is a thin
// adapter over the notifier of XNotifier.h, so whatever the shell installs
// there shows these warnings too.

namespace {
class PresenterNotifier : public XWarningNotifier {
 public:
  explicit PresenterNotifier(DataWarningPresenter presenter) : presenter_(std::move(presenter)) {}
  void Warning(const QString& text) override { presenter_(text); }

 private:
  DataWarningPresenter presenter_;
};
}  // namespace

void SetDataWarningPresenter(DataWarningPresenter presenter) {
  SetDataWarningNotifier(presenter ? std::make_shared<PresenterNotifier>(std::move(presenter)) : nullptr);
}

void ShowDataWarning(const QString& text) { DataWarningNotifier().Warning(text); }
