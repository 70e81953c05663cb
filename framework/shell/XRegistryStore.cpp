#include "framework/shell/XRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<QSettings> OpenStore(TRegistryRoot root) {
  const auto scope = root == TRegistryRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
  auto store = std::make_unique<QSettings>(QSettings::IniFormat, scope, QStringLiteral("Brevanta"),
                                           QStringLiteral("Registry"));
  // The current user's values never show the machine's.
  store->setFallbacksEnabled(false);
  return store;
}

QString Matching(const QStringList& names, const QString& wanted) {
  for (const QString& n : names)
    if (n.compare(wanted, Qt::CaseInsensitive) == 0) return n;
  return wanted;
}

// Enters the groups of the key path, taking the stored spelling of each part.
void EnterKey(QSettings& store, const QString& keyPath) {
  const QStringList parts = QString(keyPath).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
  for (const QString& part : parts) store.beginGroup(Matching(store.childGroups(), part));
}

}  // namespace

std::optional<QString> ReadRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  const QString key = Matching(store->childKeys(), name);
  if (!store->contains(key)) return std::nullopt;
  return store->value(key).toString();
}

bool WriteRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name, const QString& value) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  store->setValue(Matching(store->childKeys(), name), value);
  // Both stores hold scrambled passwords. The user's is its owner's alone;
  // the machine's must be read by every user of the programs: 0640, for the
  // group of those users (given by the administrator). Made with its mode
  // before the first write, so it is never readable by others in between.
  const QFileDevice::Permissions mode =
      root == TRegistryRoot::CurrentUser
          ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
          : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
  const QString file = store->fileName();
  if (!QFileInfo::exists(file)) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          root == TRegistryRoot::CurrentUser ? 0600 : 0640);
    if (fd >= 0) ::close(fd);
  }
  store->sync();
  QFile::setPermissions(file, mode);
  return store->status() == QSettings::NoError && store->isWritable();
}

bool RegistryKeyExists(TRegistryRoot root, const QString& keyPath) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  return !store->childKeys().isEmpty() || !store->childGroups().isEmpty();
}

QStringList RegistrySubKeys(TRegistryRoot root, const QString& keyPath) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  return store->childGroups();
}
