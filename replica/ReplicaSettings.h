#pragma once
// What the replication program reads of the machine: the registry store's
// system scope (its file follows XDG_CONFIG_DIRS: "<first folder>/Brevanta/
// Registry.ini"), the login database's connection values, and the
// application log it writes when nobody watches the screen.
#include "framework/data/XDatabaseTypes.h"
#include <QString>

class TXDatabase;

inline const QString kReplicaRegPathBase = QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\");

// The value of a machine key, or `def` when missing.
QString LeggiValoreMacchina(const QString& keyPath, const QString& name, const QString& def = QString());

// A kind of database from its stored number; `def` when it is no number.
TTipoDataBase TipoDataBaseDaTesto(const QString& text, TTipoDataBase def);

// Sets kind and parameters of a login connection from the stored values, as
// the interactive program reads them (ImpostaConnessioneLogin, XCfgRegistry.h);
// the password is stored scrambled (or plain) and unscrambled here.
void ConfiguraConnessioneLogin(TXDatabase& db, TTipoDataBase kind, const QString& server, const QString& database,
                               const QString& user, const QString& storedPassword);

// Reads the connection values of a "Login" key of the machine's store into db.
void ConfiguraConnessioneDaRegistro(TXDatabase& db, const QString& loginKeyPath, TTipoDataBase defaultKind);

// Joins a folder and a sub-path, inserting a separator when the folder does
// not end with one.
QString UnisciPercorso(const QString& folder, const QString& rest);

// The application log: TAVO_REPLICA_LOG when set, else
// "<XDG data home>/Brevanta/TavoAgentiServerReplica.log".
QString FileLogApplicazione();
// The run's wait after start-up in milliseconds: TAVO_REPLICA_ATTESA_AVVIO
// when it is a whole number from 0 on, else the form timer's 1000.
int AttesaAvvio();
// Appends one time-stamped line; a log that cannot be written is skipped.
void ScriviLogApplicazione(const QString& text);
