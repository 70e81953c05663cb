#pragma once
// QCoreApplication::exit() called while no loop runs (a failed start asks the
// program to end) leaves the application marked to quit: every later loop,
// a modal dialog's too, then returns at once. A case that asked for it clears
// the mark by one run of the application's own loop, which resets it.
#include <QCoreApplication>
#include <QTimer>

namespace tavotest {

inline void ClearQuitRequest() {
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

}  // namespace tavotest
