// The receive of one device with 10,000 document rows against a plain
// INSERT ... SELECT + DELETE of the same rows in one transaction, on SQLite
// and, when TAVO_PG_HOST (TAVO_PG_PORT, TAVO_PG_USER) names a server, on
// PostgreSQL (run `bash scripts/with-postgres.sh build/bench/bench_ReplicaBench`).
// The goal is the receive within 1.5x of the plain statements; the receive
// also writes the document log of the rows in its own transaction, which is
// timed alone as well. The same pair at 100,000 rows shows how the receive
// grows with the device.
#include "agents/replication/ReplicaConfig.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kSizes[] = {10000, 100000};

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

void copyFolder(const QString& source, const QString& target) {
  QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString rel = QDir(source).relativeFilePath(file);
    QDir().mkpath(QFileInfo(target + QLatin1Char('/') + rel).absolutePath());
    QFile::copy(file, target + QLatin1Char('/') + rel);
  }
}

// A raw statement on the PostgreSQL server's maintenance database.
void pgAdmin(const QString& sql) {
  const QString name = QStringLiteral("bench_admin_") + QUuid::createUuid().toString(QUuid::Id128);
  {
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    c.setHostName(env("TAVO_PG_HOST"));
    c.setPort(env("TAVO_PG_PORT").toInt());
    c.setUserName(env("TAVO_PG_USER"));
    c.setDatabaseName(QStringLiteral("postgres"));
    if (!c.open()) throw XException(c.lastError().text());
    QSqlQuery q(c);
    if (!q.exec(sql)) throw XException(q.lastError().text());
  }
  QSqlDatabase::removeDatabase(name);
}

struct Fixture {
  QTemporaryDir dir;
  QString pgDatabase;
  TXDatabase ditta;
  TXDatabase conc;
  std::unique_ptr<TFXzqvAgentiDMReplica> module;
  TInfoDispositivo info;
  QStringList lines;

  Fixture(bool postgres, int rows) {
    const QString custom = dir.filePath(QStringLiteral("custom"));
    copyFolder(QStringLiteral(TAVO_SOURCE_ROOT) + (postgres ? "/custom/postgresql" : "/custom/sqlite"), custom);
    if (postgres) {
      pgDatabase = QStringLiteral("tavo_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(rows);
      pgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + pgDatabase);
      pgAdmin(QStringLiteral("CREATE DATABASE ") + pgDatabase);
      ditta.SetTipoDataBase(tdbPostgreSQL);
      QStringList params;
      TXDatabase::GetConnectionParameters(params, tdbPostgreSQL);
      ditta.SetParams(params);
      ditta.SetParamValue(QStringLiteral("HostName"), env("TAVO_PG_HOST"));
      ditta.SetParamValue(QStringLiteral("Port"), env("TAVO_PG_PORT"));
      ditta.SetParamValue(QStringLiteral("User_Name"), env("TAVO_PG_USER"));
      ditta.SetParamValue(QStringLiteral("Catalog"), pgDatabase);
      ditta.SetParamValue(QStringLiteral("DataBase"), QStringLiteral("public"));
      ditta.Open();
      ditta.ExecSQL(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
      ditta.ExecSQL(QStringLiteral("CREATE SCHEMA ditta"));
      ditta.Close();
      ditta.SetParamValue(QStringLiteral("DataBase"), QStringLiteral("ditta"));
    } else {
      ditta.SetTipoDataBase(tdbSQLite);
      ditta.SetParams({QStringLiteral("DataBase=") + dir.filePath(QStringLiteral("ditta.sqlite"))});
    }
    ditta.SetCodiceDitta(QStringLiteral("DEMO"));
    ditta.SetPathDizionario(QStringLiteral(TAVO_SOURCE_ROOT "/dictionary/"));
    ditta.Open();
    // The DEMO company, as make demo builds it.
    ApplicaScriptSistema(ditta);
    CreaSchemaDizionario(ditta, QString::fromLatin1(kSchemaDitta));
    ApplicaScriptViste(ditta);
    ApplicaCartellaSQL(ditta, QStringLiteral(TAVO_SOURCE_ROOT "/demo/ditta"));
    TXDemoConcentratore::Crea(ditta, custom);
    TXDemoConcentratore::ConfiguraConcentratore(ditta, conc, TXDemoConcentratore::kNomeConcentratore);
    conc.Open();
    // One order of `rows` rows for device 001, kept aside to restore it.
    conc.ExecSQL(QStringLiteral("DELETE FROM FVCDocumentiR WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("INSERT INTO FVCDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga, IdProdotto, "
                                "Descrizione, Quantita, Prezzo ) WITH RECURSIVE n ( k ) AS ( SELECT 1 UNION ALL "
                                "SELECT k + 1 FROM n WHERE k < %1 ) SELECT '001', 1, k, k % 30000, 'ART001', 'Acqua minerale', 6, 0.35 "
                                "FROM n")
                     .arg(rows));
    conc.ExecSQL(QStringLiteral("CREATE TABLE BenchR AS SELECT * FROM FVCDocumentiR WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("CREATE TABLE BenchT AS SELECT * FROM FVCDocumentiT WHERE IdDispositivo = '001'"));
    module = std::make_unique<TFXzqvAgentiDMReplica>();
    module->SetCartellaCustom(custom);
    module->InitDB(ditta);
    TXReplicaConfig cfg;
    cfg.CaricaTesto(TXDemoConcentratore::TestoConfigurazione(), true, false);
    info.ListaTabIn = cfg.ListaTabIn;
    info.Info = &lines;
    info.IdDispositivo = QStringLiteral("001");
  }
  ~Fixture() {
    module.reset();
    conc.Close();
    ditta.Close();
    if (!pgDatabase.isEmpty()) {
      try {
        pgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + pgDatabase);
      } catch (...) {
      }
    }
  }
  void restore() {
    for (const char* t : {"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPClienti", "FVTMPIncassi",
                          "FVTavoDocumentiT_Log", "FVTavoDocumentiR_Log", "FVTavoDocumentiD_Log"}) {
      ditta.ExecSQL(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
    conc.ExecSQL(QStringLiteral("DELETE FROM FVCDocumentiR WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("DELETE FROM FVCDocumentiT WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("INSERT INTO FVCDocumentiR SELECT * FROM BenchR"));
    conc.ExecSQL(QStringLiteral("INSERT INTO FVCDocumentiT SELECT * FROM BenchT"));
    conc.ExecSQL(QStringLiteral("UPDATE FVCDispositivi SET FlDatiDispositivoModificati = 1 WHERE IdDispositivo = '001'"));
  }
};

std::unique_ptr<Fixture> fixtures[2][2];

Fixture& fixture(bool postgres, int size) {
  if (!fixtures[postgres][size]) fixtures[postgres][size] = std::make_unique<Fixture>(postgres, kSizes[size]);
  return *fixtures[postgres][size];
}

enum class Mode { Plain, Log, Receive };

// Mean milliseconds of each mode per backend and size, for the summary.
double meanMs[2][2][3] = {};

void run(benchmark::State& state, bool postgres, int size, Mode mode) {
  if (postgres && env("TAVO_PG_HOST").isEmpty()) {
    state.SkipWithError("no PostgreSQL server (TAVO_PG_HOST)");
    return;
  }
  Fixture& f = fixture(postgres, size);
  TXDatabase& c = f.module->DBConcentratore();
  const QString zt4 = f.module->NomeDBZT4() + QStringLiteral("..");
  // The plain statements copy the same columns as the receive.
  QStringList cols;
  for (const char* t : {"T", "R"}) {
    f.module->ApriTabelle(QStringLiteral("FVCDocumenti") + QLatin1String(t), QStringLiteral("FVTMPDocumenti") + QLatin1String(t));
    cols << f.module->ElencoCampiReplica(0, TXReplicaConfig::IncorniciaEsclusi(QString()), {}, {}, {});
  }
  double totalMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.restore();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (mode == Mode::Receive) {
      f.module->RiceviDatiDispositivo(f.info);
    } else if (mode == Mode::Log) {
      if (!f.module->GeneraLogDocumenti(f.info)) state.SkipWithError("log dei documenti non riuscito");
    } else {
      c.StartWriteTransaction();
      for (int i = 0; i < 2; ++i) {
        const QString t = i == 0 ? QStringLiteral("T") : QStringLiteral("R");
        c.ExecSQL(QStringLiteral("INSERT INTO %1FVTMPDocumenti%2 ( %3 ) SELECT %3 FROM FVCDocumenti%2 WHERE IdDispositivo = '001'")
                      .arg(zt4, t, cols[i]));
        c.ExecSQL(QStringLiteral("DELETE FROM FVCDocumenti%1 WHERE IdDispositivo = '001'").arg(t));
      }
      c.Commit();
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  if (state.iterations() > 0) meanMs[postgres][size][static_cast<int>(mode)] = totalMs / static_cast<double>(state.iterations());
  state.counters["righe"] = kSizes[size];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (bool pg : {false, true}) {
    const std::string backend = pg ? "PostgreSQL" : "SQLite";
    for (int size : {0, 1}) {
      const std::pair<const char*, Mode> modes[] = {{"ReplicaInsertSelectDelete/", Mode::Plain},
                                                    {"ReplicaLogDocumenti/", Mode::Log},
                                                    {"ReplicaRicezioneDispositivo/", Mode::Receive}};
      for (const auto& [name, mode] : modes) {
        if (size == 1 && mode == Mode::Log) continue;
        benchmark::RegisterBenchmark((name + backend + "/" + std::to_string(kSizes[size])).c_str(),
                                     [pg, size, mode](benchmark::State& s) { run(s, pg, size, mode); })
            ->Iterations(size == 0 ? 5 : 2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The goal is the receive within 1.5x of the plain statements.
  for (int pg : {0, 1}) {
    const char* backend = pg ? "PostgreSQL" : "SQLite";
    for (int size : {0, 1}) {
      const double plain = meanMs[pg][size][0], log = meanMs[pg][size][1], receive = meanMs[pg][size][2];
      if (plain <= 0 || receive <= 0) continue;
      std::printf("%s, %d righe: ricezione %.1f ms = %.2fx di INSERT ... SELECT + DELETE (%.1f ms)", backend, kSizes[size],
                  receive, receive / plain, plain);
      if (log > 0) std::printf("; log dei documenti da solo %.1f ms", log);
      std::printf("\n");
    }
    const double r0 = meanMs[pg][0][2], r1 = meanMs[pg][1][2], p0 = meanMs[pg][0][0], p1 = meanMs[pg][1][0];
    if (r0 > 0 && r1 > 0 && p0 > 0 && p1 > 0) {
      std::printf("%s, da %d a %d righe: ricezione x%.1f, istruzioni semplici x%.1f\n", backend, kSizes[0], kSizes[1],
                  r1 / r0, p1 / p0);
    }
  }
  for (auto& backend : fixtures)
    for (auto& f : backend) f.reset();
  return 0;
}
