#pragma once
// A login database on a scratch database, for the tests of the login, the
// per-user settings and everything else that reads users, companies and
// applications. The tables are the data dictionary's "[Login]" tables.

#include "framework/data/XDatabase.h"
#include "support/DatabaseTemplates.h"
#include "support/TestBackends.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace tavotest {

// The login database (logical "login", the login tables and no rows) as a template.
const DatabaseTemplate& LoginTemplate();

// A connected connection named "DBLogon" on the logical database `logical`
// with the login tables built (on SQLite the file <folder>/<logical>.sqlite,
// a copy of LoginTemplate when it has no file yet).
std::unique_ptr<TXDatabase> OpenLoginDatabase(const ScratchDatabase& scratch, const QString& logical = "login");

// The same connection on a login database already built (by a template).
std::unique_ptr<TXDatabase> ConnectLoginDatabase(const ScratchDatabase& scratch, const QString& logical = "login");

// Inserts one row; the column names are the map's keys, every value bound.
void InsertRow(TXDatabase& db, const QString& table, const QVariantMap& values);

// The usual rows of a login test: application 1 with the given menu, company
// "DEMO" (SQLite parameters of the scratch folder), user 1 "ROSSI" with the
// stored password given, bound to company "DEMO" and to the generic row.
struct LoginSeed {
  QString menu;            // Applicazioni.Menu
  QString storedPassword;  // Utenti.PWDUtente as stored
  QString companyParams;   // Ditte.Params
};
void SeedLoginDatabase(TXDatabase& db, const LoginSeed& seed);

}  // namespace tavotest
