#pragma once
// The demo realignment on a scratch database: the DEMO company "ditta", its
// concentrator and a copy of the shipped custom folder with the demo
// configuration file.

#include "agents/replication/ReplicaConfig.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "ReplicationTestSupport.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

#include <QDate>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace tavotest {

// The DEMO company with the demo concentrator and the custom folder it wrote
// its configuration into ("custom/" of the scratch folder); with
// `importazione`, device 001 sending what the import turns into ERP records.
inline void BuildDemoConcentrator(const ScratchDatabase& s, bool importazione = false) {
  BuildCompanyDatabase(s, true);
  auto company = OpenCompanyDatabase(s);
  TXDemoConcentratore::Crea(*company, CopyCustomFolder(s.backend, s.folder + "/custom"),
                            TXDemoConcentratore::kNomeConcentratore, importazione);
}

// The demo concentrator's template. Its rows are dated today: the date is
// part of the key.
inline const DatabaseTemplate& DemoConcentratorTemplate() {
  static const DatabaseTemplate recipe{QStringLiteral("concentratore-demo"), CompanySources(),
                                       QDate::currentDate().toString(Qt::ISODate),
                                       [](const ScratchDatabase& s) { BuildDemoConcentrator(s); }};
  return recipe;
}

// The same, with device 001 sending what the import turns into ERP records
// (what the demo program shows).
inline const DatabaseTemplate& DemoImportTemplate() {
  static const DatabaseTemplate recipe{QStringLiteral("concentratore-demo-importazione"), CompanySources(),
                                       QDate::currentDate().toString(Qt::ISODate),
                                       [](const ScratchDatabase& s) { BuildDemoConcentrator(s, true); }};
  return recipe;
}

// The demo concentrator's template with the login database beside it: what
// the program's views need.
inline const DatabaseTemplate& CompanyAgentsAndLoginTemplate() {
  static const DatabaseTemplate recipe{QStringLiteral("ditta-demo-agenti-login"), CompanySources(),
                                       QDate::currentDate().toString(Qt::ISODate), [](const ScratchDatabase& s) {
                                         BuildDemoConcentrator(s);
                                         OpenLoginDatabase(s, QStringLiteral("login"));
                                       }};
  return recipe;
}

TAVO_REGISTER_TEMPLATE(DemoConcentratorTemplate);
TAVO_REGISTER_TEMPLATE(DemoImportTemplate);
TAVO_REGISTER_TEMPLATE(CompanyAgentsAndLoginTemplate);

class ReplicaFixture : public DatabaseTest {
 protected:
  virtual const DatabaseTemplate& Template() const { return DemoConcentratorTemplate(); }
  void SetUp() override {
    SetUpFromTemplate(Template());
    if (!db) GTEST_SKIP();
    TXDemoConcentratore::RegistraProcedureSQLite();
    ditta = OpenCompanyDatabase(*db);
    ditta->SetCodiceDitta("DEMO");
    custom = db->folder + "/custom/";
    TXDemoConcentratore::ConfiguraConcentratore(*ditta, conc, TXDemoConcentratore::kNomeConcentratore);
    conc.Open();
  }

  std::unique_ptr<TFXzqvAgentiDMReplica> Module() {
    auto m = std::make_unique<TFXzqvAgentiDMReplica>();
    m->SetCartellaCustom(custom);
    m->InitDB(*ditta);
    return m;
  }

  // The state of one realignment call for a device of the demo.
  TInfoDispositivo Info(const QString& device = "001", const QString& agent = "A1", int kind = 3) {
    TXReplicaConfig cfg;
    cfg.CaricaTesto(TXDemoConcentratore::TestoConfigurazione(), false, true);
    TInfoDispositivo info;
    info.ListaTabIn = cfg.ListaTabIn;
    info.ListaTabOut = cfg.ListaTabOut;
    info.TabDispositivi = cfg.TabDispositivi;
    info.TabConfigWS = cfg.TabConfigWS;
    info.TabConfig = cfg.TabConfig;
    info.ListaSP = cfg.ListaSP;
    info.Info = &lines;
    info.IdDispositivo = device;
    info.IdAgente = agent;
    info.IdListaArticoli = "L1";
    info.FlTipoGestione = kind;
    return info;
  }

  long long C(const QString& sql, const QVariantMap& p = {}) { return Count(conc, sql, p); }
  long long Z(const QString& sql, const QVariantMap& p = {}) { return Count(*ditta, sql, p); }

  std::unique_ptr<TXDatabase> ditta;
  TXDatabase conc;
  QString custom;
  QStringList lines;
  RecordingMessages messages;
};

}  // namespace tavotest
