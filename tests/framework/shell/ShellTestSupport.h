#pragma once
// Small fixtures shared by the shell tests.

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>
#include <optional>

namespace shelltest {

// Points the user and machine registry stores at a fresh folder for the life
// of the object.
class ScopedRegistry {
 public:
  ScopedRegistry() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath("user"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir_.filePath("machine"));
  }
  ~ScopedRegistry() {
    // Leave the stores pointing at a folder nobody reads rather than at ours.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath("gone"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir_.filePath("gone"));
  }

 private:
  QTemporaryDir dir_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (old_)
      qputenv(name_, *old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};

}  // namespace shelltest
