#pragma once
// What the connections-module and access-log tests share: a program folder
// with the work-database template, the module's inputs reset around each
// test, and the inputs of a company database on a scratch backend.

#include "framework/data/XDatabase.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/ConnectionsModule.h"
#include "framework/shell/WorkDatabaseFile.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace conntest {

inline QString RepoDictionary() { return tavotest::SourceDir() + "/dictionary/"; }

// A program folder holding the template and a session work folder.
struct ProgramFolders {
  QTemporaryDir dir;
  QString program() const { return dir.filePath("prog"); }
  QString work(const QString& session = "User.001") const { return dir.filePath("temp/" + session); }
  QString templateFile() const { return dir.filePath(QString("prog/") + kDBTempTemplate); }
  ProgramFolders() {
    QDir().mkpath(program());
    CreaModelloDBTemp(templateFile(), RepoDictionary());
  }
};

// Fills the module's inputs for a session of ProgramFolders and leaves them
// reset when it goes.
class ScopedInputs {
 public:
  ScopedInputs(const ProgramFolders& folders, const QString& session = "User.001") {
    XConnectionInputs& in = DatiConnessioni();
    in = XConnectionInputs();
    in.cartellaDizionario = RepoDictionary();
    in.cartellaProgramma = folders.program();
    in.cartellaTempDB = folders.work(session);
    in.nomeProgramma = "Prog";
    in.codiceDitta = "DEMO";
  }
  ~ScopedInputs() {
    DatiConnessioni() = XConnectionInputs();
    TXAccessLogManager::Instance().Reset();
  }
};

// The company connection of a scratch backend as the login hands it over.
inline void SetCompany(XConnectionInputs& in, const tavotest::ScratchDatabase& scratch,
                       const QString& logical = "ditta") {
  TXDatabase probe;
  tavotest::ConfigureConnection(probe, scratch, logical);
  in.dbParams = probe.Params();
  in.dbTipoDataBase = probe.TipoDataBase();
  in.dbDriverName = probe.TipoDataBase() == tdbPostgreSQL ? "PostgreSQL" : "SQLite";
}

}  // namespace conntest
