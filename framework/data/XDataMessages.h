#pragma once
// Warnings the data layer shows to the user (a warning dialog with an OK
// button). The data layer has no window: the shell installs the presenter
// (its message box) at start-up; without one the text goes to the log, so a
// batch run or a test never blocks.

#include <QString>
#include <functional>

using DataWarningPresenter = std::function<void(const QString& text)>;

// The same channel as DataWarningNotifier() (XNotifier.h).
// Installs the presenter; an empty one puts the default (record and log) back.
void SetDataWarningPresenter(DataWarningPresenter presenter);

// Shows a warning through the installed presenter.
void ShowDataWarning(const QString& text);
