// The realignment of one device of a company with 3 devices against the same
// call with 40 devices more, each with its password hashed: the password
// step looks at the devices of the call only, and verifies a hash only when
// the password changed since it was made, so the second stays within 1.3x of
// the first. On SQLite, with the hashes' real cost; five alternating rounds,
// medians. Exits 1 when the goal is missed.
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "agents/replication/XzqvRiallineamento.h"
#include "agents/replication/ReplicaFixture.h"
#include "framework/shell/XPasswordHash.h"
#include "support/CompanyDatabase.h"
#include "support/DatabaseTemplates.h"
#include "support/TestBackends.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using tavotest::Backend;

namespace {

constexpr double kGoal = 1.3;
constexpr int kRounds = 5;

struct Company {
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  std::unique_ptr<TXDatabase> ditta;
  QString custom;
  explicit Company(int extraDevices) {
    scratch = tavotest::CreateScratchFromTemplate(Backend::SQLite, tavotest::DemoConcentratorTemplate());
    if (!scratch) return;
    TXDemoConcentratore::RegistraProcedureSQLite();
    ditta = tavotest::OpenCompanyDatabase(*scratch);
    ditta->SetCodiceDitta(QStringLiteral("DEMO"));
    custom = scratch->folder + QStringLiteral("/custom/");
    ditta->ExecSQL(QStringLiteral("UPDATE FVDispositivi SET vPassword = 'Abc-12' WHERE IdDispositivo = '001'"));
    for (int i = 0; i < extraDevices; ++i) {
      const QString pw = QStringLiteral("Pw-%1").arg(i);
      ditta->ExecSQL(
          QStringLiteral("INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente, vPassword, "
                         "vPasswordHash ) SELECT :Id, DsDispositivo, IdAgente, :Pw, :Hash FROM FVDispositivi "
                         "WHERE IdDispositivo = '001'"),
          {{QStringLiteral("Id"), QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0'))},
           {QStringLiteral("Pw"), pw},
           {QStringLiteral("Hash"), HashPasswordAsTyped(pw)}});
    }
    run();  // the first call hashes device 001
  }
  double run() {
    QStringList lines;
    int errors = 0, warnings = 0;
    const auto t0 = std::chrono::steady_clock::now();
    RiallineaDatiConcentratore(*ditta, custom, QStringLiteral("DEMO"), QStringLiteral("001"),
                               QDateTime::currentDateTime(), false, false, false, true, lines, errors, warnings,
                               nullptr, nullptr, {}, false);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Company three(0), fortyThree(40);
  if (!three.ditta || !fortyThree.ditta) {
    std::printf("PasswordStepBench: no SQLite company\n");
    return 1;
  }
  std::vector<double> a, b;
  for (int r = 0; r < kRounds; ++r) {
    if (r % 2) {
      b.push_back(fortyThree.run());
      a.push_back(three.run());
    } else {
      a.push_back(three.run());
      b.push_back(fortyThree.run());
    }
  }
  const double ratio = median(b) / median(a);
  std::printf("Realignment of one device, 3 devices %.3f s, 43 devices %.3f s: %.2fx (goal <= %.1fx) %s\n", median(a),
              median(b), ratio, kGoal, ratio <= kGoal ? "ok" : "MISSED");
  return ratio <= kGoal ? 0 : 1;
}
