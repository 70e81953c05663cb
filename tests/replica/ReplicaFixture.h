#pragma once
// A login database with the DEMO company, the DEMO company database and the
// machine settings of the replication program in a scratch folder, on each
// backend. The program reads the settings through XDG_CONFIG_DIRS (child
// processes) or QSettings::setPath (in this process).
#include "framework/data/XDatabase.h"
#include "support/DatabaseTemplates.h"
#include "support/TestBackends.h"
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tavotest {

struct ReplicaEvent {
  int stato = -1;
  QString log;
};

// The fixture's databases with the demo concentrator, dated today, and the
// custom folder ("custom" of the scratch folder) it wrote its configuration
// into: three devices, 001 with data sent and not yet received.
const DatabaseTemplate& ReplicaDemoTemplate();
// The fixture's databases with the company the agents' upgrade (the shipped
// custom folder) has already made current, as a run leaves it: for cases of a
// run whose subject is not that upgrade.
const DatabaseTemplate& UpgradedCompanyTemplate();

class ReplicaFixture : public DatabaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // What each case starts from: the DEMO company and an empty login database.
  virtual const DatabaseTemplate& Template() const;

  // Ditte.Params of the scratch company database, new or older key names.
  QString CompanyParams(bool oldNames) const;
  void AddCompany(const QString& code, const QString& params);
  void WriteLogin(const QString& name, const QString& value);
  // The environment of a child program: settings, log, user folders, offscreen.
  QProcessEnvironment ChildEnvironment() const;
  // The "MOBIL" rows of the company's events log, oldest first.
  std::vector<ReplicaEvent> Events() const;
  QString ReadLog() const;
  // A connection of its own on the company database (another session).
  std::unique_ptr<TXDatabase> OtherCompanySession() const;

  std::unique_ptr<TXDatabase> login;
  std::unique_ptr<TXDatabase> company;
  QString registryDir;
  QString userDir;
  QString logFile;
  QString customFolder;
};

}  // namespace tavotest
