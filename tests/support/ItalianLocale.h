#pragma once
// Puts the process under an Italian numeric locale for one test, so that a
// test can show that a conversion does not depend on it (the C library then
// writes and reads "1,5"). Builds the locale with localedef when the machine
// lacks it; `active()` is false when neither works.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <string>

namespace tavotest {

class ScopedItalianNumericLocale {
 public:
  ScopedItalianNumericLocale()
      : saved_(std::setlocale(LC_NUMERIC, nullptr)), savedLocPath_(qgetenv("LOCPATH")) {
    active_ = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr;
    if (!active_ && folder_.isValid() &&
        QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("it_IT"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                           folder_.filePath(QStringLiteral("it_IT.UTF-8"))}) == 0) {
      setenv("LOCPATH", QDir::toNativeSeparators(folder_.path()).toLocal8Bit().constData(), 1);
      active_ = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr;
    }
  }
  ~ScopedItalianNumericLocale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    if (savedLocPath_.isNull())
      qunsetenv("LOCPATH");
    else
      qputenv("LOCPATH", savedLocPath_);
  }
  ScopedItalianNumericLocale(const ScopedItalianNumericLocale&) = delete;
  ScopedItalianNumericLocale& operator=(const ScopedItalianNumericLocale&) = delete;

  bool active() const { return active_; }

 private:
  std::string saved_;
  QByteArray savedLocPath_;
  QTemporaryDir folder_;
  bool active_ = false;
};

}  // namespace tavotest
