#pragma once
// The DEMO company after the agents module's upgrade with the shipped custom
// folder of the backend: the agents' tables, views and procedures, as a
// template that cases copy instead of running the upgrade each.

#include "ReplicationTestSupport.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "framework/data/XErrors.h"
#include "support/CompanyDatabase.h"

#include <QDate>
#include <gtest/gtest.h>

namespace tavotest {

// The agents' upgrade of the built company "ditta" of a template, with the
// shipped custom folder. A case that upgraded its own copy saw no message of
// the upgrade: one here would be lost, so it fails the build instead.
inline void UpgradeAgentsCompany(const ScratchDatabase& s) {
  auto company = OpenCompanyDatabase(s, QStringLiteral("GlobalDatabase"));
  RecordingMessages messages;
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(ShippedCustomFolder(s.backend));
  update.UpdateDBDitta(*company);
  if (!messages.Texts().isEmpty())
    throw XException(QStringLiteral("Aggiornamento della ditta con messaggi: ") +
                     messages.Texts().join(QStringLiteral(" / ")));
}

// The upgrade writes its run's date beside each step: the date is part of the key.
inline const DatabaseTemplate& AgentsCompanyTemplate() {
  static const DatabaseTemplate recipe{QStringLiteral("ditta-demo-agenti"), CompanySources(),
                                       QDate::currentDate().toString(Qt::ISODate), [](const ScratchDatabase& s) {
                                         BuildCompanyDatabase(s, true);
                                         UpgradeAgentsCompany(s);
                                       }};
  return recipe;
}

TAVO_REGISTER_TEMPLATE(AgentsCompanyTemplate);

// CompanyDatabaseTest on a copy of AgentsCompanyTemplate: `company` is the
// upgraded DEMO company, connected and named "GlobalDatabase".
class AgentsCompanyTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(AgentsCompanyTemplate());
    if (!db) GTEST_SKIP();
    company = OpenCompanyDatabase(*db, QStringLiteral("GlobalDatabase"));
  }
};

}  // namespace tavotest
