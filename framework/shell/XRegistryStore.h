#pragma once
// The registry of the original platform, kept in QSettings stores: the current
// user's values in the user scope, the machine's in the system scope
// (organisation "Brevanta", application "Registry", ini format). A key path is
// written as on Windows ("\SOFTWARE\Brevanta\ZT4\Preferenze"); its parts and
// the value names are matched without regard to case, as the registry does.
// Tests redirect both stores with QSettings::setPath(QSettings::IniFormat, ...).

#include <QString>
#include <QStringList>
#include <optional>

enum class TRegistryRoot { CurrentUser, LocalMachine };

// The value, or nothing when the key or the value is missing.
std::optional<QString> ReadRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name);

// Writes the value, creating the key; false when the store cannot be written.
bool WriteRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name, const QString& value);

// True when the key holds a value or a sub-key.
bool RegistryKeyExists(TRegistryRoot root, const QString& keyPath);

// The names of the key's sub-keys, as stored.
QStringList RegistrySubKeys(TRegistryRoot root, const QString& keyPath);
// The key's values as "name=value" lines, in the store's order.
QStringList RegistryValues(TRegistryRoot root, const QString& keyPath);
// Writes every "name=value" line (name before the first "=") as a value of the
// key in one step; false, with nothing written, when the store may not be
// written by this user.
bool WriteRegistryValues(TRegistryRoot root, const QString& keyPath, const QStringList& lines);

// The Italian text of a store that exists but this user may not read (its
// path and the user), empty otherwise: its values must not be taken as missing.
QString RegistryStoreUnreadable(TRegistryRoot root);
