#include "replica/ReplicaSettings.h"

#include "framework/data/XDatabase.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XRegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString LeggiValoreMacchina(const QString& keyPath, const QString& name, const QString& def) {
  return ReadRegistryString(TRegistryRoot::LocalMachine, keyPath, name).value_or(def);
}

TTipoDataBase TipoDataBaseDaTesto(const QString& text, TTipoDataBase def) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) return def;
  return value >= tdbSconosciuto && value <= tdbSQLite ? static_cast<TTipoDataBase>(value) : tdbSconosciuto;
}

void ConfiguraConnessioneLogin(TXDatabase& db, TTipoDataBase kind, const QString& server, const QString& database,
                               const QString& user, const QString& storedPassword) {
  if (db.Connected()) db.Close();
  QStringList params;
  TXDatabase::GetConnectionParameters(params, kind);
  db.SetParams(params);
  db.SetTipoDataBase(kind);
  const QString password = XDecriptaPassword(storedPassword);
  if (kind == tdbPostgreSQL) {
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    db.SetParamValue(QStringLiteral("HostName"), colon > 0 ? server.left(colon) : server);
    if (colon > 0) db.SetParamValue(QStringLiteral("Port"), server.mid(colon + 1));
    const int dot = database.indexOf(QLatin1Char('.'));
    db.SetParamValue(QStringLiteral("Catalog"), dot > 0 ? database.left(dot) : database);
    db.SetParamValue(QStringLiteral("DataBase"), dot > 0 ? database.mid(dot + 1) : QStringLiteral("public"));
  } else {
    db.SetParamValue(QStringLiteral("HostName"), server);
    db.SetParamValue(QStringLiteral("DataBase"), database);
  }
  db.SetParamValue(QStringLiteral("User_Name"), user);
  db.SetParamValue(QStringLiteral("Password"), password);
}

void ConfiguraConnessioneDaRegistro(TXDatabase& db, const QString& loginKeyPath, TTipoDataBase defaultKind) {
  const auto read = [&](const char* name) { return LeggiValoreMacchina(loginKeyPath, QString::fromLatin1(name)); };
  const QString kindText = ReadRegistryString(TRegistryRoot::LocalMachine, loginKeyPath, QStringLiteral("TipoDB"))
                               .value_or(QString::number(defaultKind));
  ConfiguraConnessioneLogin(db, TipoDataBaseDaTesto(kindText, defaultKind), read("Server"), read("DataBase"),
                            read("UserName"), read("Password"));
}

QString UnisciPercorso(const QString& folder, const QString& rest) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + rest;
  return folder + QLatin1Char('/') + rest;
}

QString FileLogApplicazione() {
  const QString configured = qEnvironmentVariable("TAVO_REPLICA_LOG");
  if (!configured.isEmpty()) return configured;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Brevanta/TavoAgentiServerReplica.log");
}

void ScriviLogApplicazione(const QString& text) {
  const QString path = FileLogApplicazione();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  file.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
              QString(text).replace(QLatin1Char('\n'), QStringLiteral("\n    ")) + QLatin1Char('\n'))
                 .toUtf8());
}
