/*
 * Stores string values under a root, a key path and a value name, as groups and keys of an INI
 * file handled by QSettings. The functions that take a key path each open a store of their own,
 * enter the key's groups and work from there, so nothing is shared between calls. Names are
 * matched to the stored spelling without regard to case, and a name that is not found is used as
 * given. The writers also create the file with its mode before the sync, and Flush decides their
 * answer.
 */
#include "framework/shell/XRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

std::unique_ptr<QSettings> OpenStore(TRegistryRoot root) {
  const auto scope = root == TRegistryRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
  auto store =
      std::make_unique<QSettings>(QSettings::IniFormat, scope, QStringLiteral("Brevanta"), QStringLiteral("Registry"));
  // The current user's values never show the machine's.
  store->setFallbacksEnabled(false);
  return store;
}

// Answers the first stored name equal to the wanted one apart from case, else the wanted name
// itself. This keeps a write of "SCALEFORM" from adding a second value beside a stored
// "ScaleForm".
QString Matching(const QStringList& names, const QString& wanted) {
  for (const QString& n : names)
    if (n.compare(wanted, Qt::CaseInsensitive) == 0) return n;
  return wanted;
}

// Enters the groups of the key path, taking the stored spelling of each part.
void EnterKey(QSettings& store, const QString& keyPath) {
  // Both separators are accepted and empty parts dropped, so "\A\B" and "A/B/" lead to the same
  // two groups.
  const QStringList parts = QString(keyPath).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
  // childGroups() lists the groups below the current one, so each part can only be matched after
  // the part before it was entered.
  for (const QString& part : parts) store.beginGroup(Matching(store.childGroups(), part));
}

}  // namespace

std::optional<QString> ReadRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  const QString key = Matching(store->childKeys(), name);
  // Separates a missing value from one stored as empty text, which is answered as an empty string.
  if (!store->contains(key)) return std::nullopt;
  return store->value(key).toString();
}

namespace {

// Creates the store's file with its mode before the first write, so that it
// is never readable by others in between: the user's is its owner's alone,
// the machine's is read by every user of the programs (0640, for the group
// the administrator gives). Both hold scrambled passwords.
void PrepareFile(TRegistryRoot root, const QSettings& store) {
  const QString file = store.fileName();
  if (QFileInfo::exists(file)) return;
  QDir().mkpath(QFileInfo(file).absolutePath());
  // O_EXCL and O_NOFOLLOW make the open fail if anything, even a link, has appeared at the path
  // since the check above. The descriptor is closed at once, since QSettings opens the file by
  // itself.
  const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        root == TRegistryRoot::CurrentUser ? 0600 : 0640);
  if (fd >= 0) ::close(fd);
}

bool Flush(TRegistryRoot root, QSettings& store) {
  const QFileDevice::Permissions mode = root == TRegistryRoot::CurrentUser
                                            ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
  // The sync comes first: it writes the pending values and updates the status read below. The mode
  // is set afterwards so that it holds for the file as written, whatever the umask took away at
  // creation.
  store.sync();
  QFile::setPermissions(store.fileName(), mode);
  return store.status() == QSettings::NoError && store.isWritable();
}

}  // namespace

bool WriteRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name, const QString& value) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  // The value is only pending in memory here; the file is created next, and Flush writes it.
  store->setValue(Matching(store->childKeys(), name), value);
  PrepareFile(root, *store);
  return Flush(root, *store);
}

QStringList RegistryValues(TRegistryRoot root, const QString& keyPath) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  QStringList lines;
  for (const QString& key : store->childKeys()) lines << key + u'=' + store->value(key).toString();
  return lines;
}

bool WriteRegistryValues(TRegistryRoot root, const QString& keyPath, const QStringList& lines) {
  auto store = OpenStore(root);
  PrepareFile(root, *store);
  // A store this user may not write takes nothing.
  if (!store->isWritable()) return false;
  EnterKey(*store, keyPath);
  const QStringList existing = store->childKeys();
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(u'=');
    // Skips a line without "=" (-1) or with an empty name (0). Only the first "=" separates, so
    // "A=b=c" stores "b=c" under A.
    if (eq <= 0) continue;
    store->setValue(Matching(existing, line.left(eq)), line.mid(eq + 1));
  }
  return Flush(root, *store);
}

bool RegistryKeyExists(TRegistryRoot root, const QString& keyPath) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  // Entering a group does not create it, so a path that is not stored shows neither values nor
  // groups here.
  return !store->childKeys().isEmpty() || !store->childGroups().isEmpty();
}

QStringList RegistrySubKeys(TRegistryRoot root, const QString& keyPath) {
  auto store = OpenStore(root);
  EnterKey(*store, keyPath);
  return store->childGroups();
}

QString RegistryStoreUnreadable(TRegistryRoot root) {
  const QString file = OpenStore(root)->fileName();
  const QByteArray path = QFile::encodeName(file);
  // A missing file and a readable one both give the empty text.
  if (::access(path.constData(), F_OK) != 0 || ::access(path.constData(), R_OK) == 0) return {};
  QString user = QString::fromLocal8Bit(qgetenv("USER"));
  if (const passwd* pw = ::getpwuid(::geteuid())) user = QString::fromLocal8Bit(pw->pw_name);
  return QStringLiteral(
             "Il file di configurazione %1 non è leggibile dall'utente %2: chiedere all'amministratore di "
             "renderlo leggibile (gruppo degli utenti del programma, permessi 0640).")
      .arg(file, user);
}
