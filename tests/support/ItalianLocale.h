#pragma once
// Puts the process under an Italian numeric locale for one test, so that a
// test can show that a conversion does not depend on it (the C library then
// writes and reads "1,5"). Builds the locale with localedef when the machine
// lacks it, once: the built locale is kept in the test cache folder under the
// identity of localedef and of the locale sources (a few seconds saved on
// each test that asks for it); `active()` is false when neither works.

#include "support/DatabaseTemplates.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavotest {

class ScopedItalianNumericLocale {
 public:
  ScopedItalianNumericLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)), savedLocPath_(qgetenv("LOCPATH")) {
    active_ = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr;
    if (active_) return;
    const QString folder = builtLocaleFolder();
    if (folder.isEmpty()) return;
    setenv("LOCPATH", QDir::toNativeSeparators(folder).toLocal8Bit().constData(), 1);
    active_ = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr;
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
  // A folder holding "it_IT.UTF-8" built by localedef, built first when the
  // cache lacks it (into a folder of its own, published by rename: parallel
  // tests may build it at once, one rename wins). Empty when localedef fails.
  static QString builtLocaleFolder() {
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty()) return {};
    QCryptographicHash key(QCryptographicHash::Sha256);
    auto identity = [&key](const QString& path) {
      const QFileInfo info(path);
      key.addData((path + QLatin1Char(':') + QString::number(info.size()) + QLatin1Char(':') +
                   QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n'))
                      .toUtf8());
    };
    identity(localedef);
    for (const char* sources : {"/usr/share/i18n/locales", "/usr/share/i18n/charmaps"}) {
      QStringList files;
      QDirIterator it(QString::fromLatin1(sources), QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next();
      files.sort();
      for (const QString& file : files) identity(file);
    }
    const QString cache = TemplateCacheDir();
    const QString folder =
        QDir(cache).filePath(QStringLiteral("locale-it-") + QString::fromLatin1(key.result().toHex().left(20)));
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("it_IT.UTF-8")))) return folder;
    const QString staging =
        QDir(cache).filePath(QStringLiteral(".locale-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
    QDir().mkpath(staging);
    const bool built = QProcess::execute(localedef, {QStringLiteral("-i"), QStringLiteral("it_IT"),
                                                     QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                     QDir(staging).filePath(QStringLiteral("it_IT.UTF-8"))}) == 0;
    if (built) std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(folder).constData());
    QDir(staging).removeRecursively();  // the loser of a race, or a failed build
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("it_IT.UTF-8"))) ? folder : QString();
  }

  std::string saved_;
  QByteArray savedLocPath_;
  bool active_ = false;
};

}  // namespace tavotest
