#include "framework/data/XDataMessages.h"

#include <QtGlobal>

namespace {
DataWarningPresenter& Presenter() {
  static DataWarningPresenter presenter;
  return presenter;
}
}  // namespace

void SetDataWarningPresenter(DataWarningPresenter presenter) { Presenter() = std::move(presenter); }

void ShowDataWarning(const QString& text) {
  if (Presenter()) {
    Presenter()(text);
  } else {
    qWarning("%s", qUtf8Printable(text));
  }
}
