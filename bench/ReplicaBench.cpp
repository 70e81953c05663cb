// The receive of one device with 10,000 document rows against the same
// physical writes as plain set-based statements in one transaction: the
// heads, rows and details copied into the staging tables, copied again into
// the document log (every column the log shares with the concentrator, with
// an ID computed in the statement) and deleted from the concentrator. On
// SQLite and, when TAVO_PG_HOST (TAVO_PG_PORT, TAVO_PG_USER) names a server,
// on PostgreSQL (run `bash scripts/with-postgres.sh build/bench/bench_ReplicaBench`).
// Goals: the receive within 1.25x of the plain statements, and the receive's
// growth from 10,000 to 100,000 rows at most 1.1 times the plain statements'
// growth (a server that slows with size does not fail it, a step of ours that
// grows faster than the rows does). The two run in turn, each round in the
// other order (eleven rounds at 10,000 rows, five at 100,000), so a machine
// busy with other work slows both alike: each ratio is the median of the
// rounds' own ratios (the receive against the plain statements run beside
// it), the times printed are medians and the quartiles show how much the runs
// spread. On SQLite, whose work is all in
// this process, the process's CPU time of the two is printed too: it does
// not count the time the machine gave to other programs. Exits 1 when a goal
// is missed.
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
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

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
    conc.ExecSQL(
        QStringLiteral(
            "INSERT INTO FVCDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga, IdProdotto, "
            "Descrizione, Quantita, Prezzo ) WITH RECURSIVE n ( k ) AS ( SELECT 1 UNION ALL "
            "SELECT k + 1 FROM n WHERE k < %1 ) SELECT '001', 1, k, k % 30000, 'ART001', 'Acqua minerale', 6, 0.35 "
            "FROM n")
            .arg(rows));
    conc.ExecSQL(QStringLiteral("CREATE TABLE BenchR AS SELECT * FROM FVCDocumentiR WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("CREATE TABLE BenchT AS SELECT * FROM FVCDocumentiT WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("CREATE TABLE BenchD AS SELECT * FROM FVCDocumentiD WHERE IdDispositivo = '001'"));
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
    // A scratch database the throwaway server drops with itself.
    if (!pgDatabase.isEmpty()) IgnoraErrori([&] { pgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + pgDatabase); });
  }
  void restore() {
    for (const char* t : {"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPClienti", "FVTMPIncassi",
                          "FVTavoDocumentiT_Log", "FVTavoDocumentiR_Log", "FVTavoDocumentiD_Log"}) {
      ditta.ExecSQL(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
    conc.ExecSQL(QStringLiteral("DELETE FROM FVCDocumentiD WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("DELETE FROM FVCDocumentiR WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("DELETE FROM FVCDocumentiT WHERE IdDispositivo = '001'"));
    conc.ExecSQL(QStringLiteral("INSERT INTO FVCDocumentiD SELECT * FROM BenchD"));
    conc.ExecSQL(QStringLiteral("INSERT INTO FVCDocumentiR SELECT * FROM BenchR"));
    conc.ExecSQL(QStringLiteral("INSERT INTO FVCDocumentiT SELECT * FROM BenchT"));
    conc.ExecSQL(
        QStringLiteral("UPDATE FVCDispositivi SET FlDatiDispositivoModificati = 1 WHERE IdDispositivo = '001'"));
    // The throwaway server runs without autovacuum: without this, every run
    // leaves its deleted rows behind and the next run, of either kind, reads
    // through all of them (the receive, which reads the rows more often,
    // the most), while a production server vacuums and analyses
    // tables that churn like these. Outside the timed part, for both alike.
    if (!pgDatabase.isEmpty()) {
      for (const char* t : {"FVCDocumentiT", "FVCDocumentiR", "FVCDocumentiD", "FVCDispositivi"})
        conc.ExecSQL(QStringLiteral("VACUUM ANALYZE ") + QLatin1String(t));
      for (const char* t : {"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTavoDocumentiT_Log",
                            "FVTavoDocumentiR_Log", "FVTavoDocumentiD_Log"})
        ditta.ExecSQL(QStringLiteral("VACUUM ANALYZE ") + QLatin1String(t));
      // The restore's writes flushed here: otherwise the checkpoint that
      // the write-ahead log of a few rounds sets off (seconds of writing at
      // 100,000 rows) falls inside whichever run comes next, of either kind.
      try {
        conc.ExecSQL(QStringLiteral("CHECKPOINT"));
      } catch (const std::exception&) {
        // A user without the right: the runs as before.
      }
    }
  }
};

enum class Mode { Plain, Log, Receive };

// The columns each plain statement copies, as the receive learns them: the
// staging tables' and the log's shared with the concentrator's tables.
struct PlainColumns {
  QStringList staging[3];
  QStringList log[3];  // with the alias of their table
};

const char* const kParts[] = {"T", "R", "D"};

// The baseline: the receive's physical writes as plain set-based statements
// in one transaction (a function of its own, so a profile shows it beside
// the receive). The log's ID as the receive makes it: device, the last six
// digits of the head's key and the moment of the run.
[[gnu::noinline]] void plainCopy(TXDatabase& c, const QString& zt4, const PlainColumns& cols) {
  const bool sqlite = c.TipoDataBase() == tdbSQLite;
  const QString key = QStringLiteral("'000000' || CAST( %1.KDocumentoT AS varchar(10) )");
  const auto id = [&](const QString& alias) {
    const QString digits = sqlite ? QStringLiteral("substr( %1, -6 )").arg(key.arg(alias))
                                  : QStringLiteral("RIGHT( %1, 6 )").arg(key.arg(alias));
    return QStringLiteral("'001_' || ") + digits + QStringLiteral(" || '_20261218-090000'");
  };
  c.StartWriteTransaction();
  for (int i = 0; i < 3; ++i) {
    const QString t = QLatin1String(kParts[i]);
    c.ExecSQL(QStringLiteral(
                  "INSERT INTO %1FVTMPDocumenti%2 ( %3 ) SELECT %3 FROM FVCDocumenti%2 WHERE IdDispositivo = '001'")
                  .arg(zt4, t, cols.staging[i].join(QStringLiteral(", "))));
    QStringList names;
    for (const QString& col : cols.log[i]) names << col.mid(col.indexOf(QLatin1Char('.')) + 1);
    const QString target =
        QStringLiteral("INSERT INTO %1FVTavoDocumenti%2_Log ( ID, %3 ) ").arg(zt4, t, names.join(QStringLiteral(", ")));
    const QString values = cols.log[i].join(QStringLiteral(", "));
    if (i < 2) {
      c.ExecSQL(
          target +
          QStringLiteral("SELECT %1, %2 FROM FVCDocumenti%3 %3 WHERE %3.IdDispositivo = '001'").arg(id(t), values, t));
    } else {
      c.ExecSQL(target +
                QStringLiteral("SELECT %1, %2 FROM FVCDocumentiD D JOIN FVCDocumentiR R ON R.IdDispositivo = "
                               "D.IdDispositivo AND R.KDocumentoR = D.KDocumentoR WHERE D.IdDispositivo = '001'")
                    .arg(id(QStringLiteral("R")), values));
    }
  }
  for (const char* t : {"D", "R", "T"})
    c.ExecSQL(QStringLiteral("DELETE FROM FVCDocumenti%1 WHERE IdDispositivo = '001'").arg(QLatin1String(t)));
  c.Commit();
}

struct Timing {
  double wall = 0;  // ms
  double cpu = 0;   // ms of this process
};

double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One timed run of a mode on a restored device.
Timing timedRun(Fixture& f, Mode mode) {
  TXDatabase& c = f.module->DBConcentratore();
  const QString zt4 = f.module->NomeDBZT4() + QStringLiteral("..");
  // The plain statements copy the same columns as the receive.
  PlainColumns cols;
  for (int i = 0; i < 3; ++i) {
    const QString conc = QStringLiteral("FVCDocumenti") + QLatin1String(kParts[i]);
    f.module->ApriTabelle(conc, QStringLiteral("FVTMPDocumenti") + QLatin1String(kParts[i]));
    cols.staging[i] = f.module->ElencoCampiReplica(0, TXReplicaConfig::IncorniciaEsclusi(QString()), {}, {}, {})
                          .split(QStringLiteral(", "));
    f.module->ApriTabelle(conc, QStringLiteral("FVTavoDocumenti") + QLatin1String(kParts[i]) + QStringLiteral("_Log"));
    cols.log[i] = f.module
                      ->ElencoCampiReplica(0, TXReplicaConfig::IncorniciaEsclusi(QStringLiteral("ID")),
                                           QLatin1String(kParts[i]), {}, {})
                      .split(QStringLiteral(", "));
  }
  f.restore();
  f.lines.clear();
  const double cpu = cpuNow();
  const auto start = std::chrono::steady_clock::now();
  if (mode == Mode::Receive) {
    f.module->RiceviDatiDispositivo(f.info);
  } else if (mode == Mode::Log) {
    if (!f.module->GeneraLogDocumenti(f.info)) throw XException(QStringLiteral("log dei documenti non riuscito"));
  } else {
    plainCopy(c, zt4, cols);
  }
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {wall, cpuNow() - cpu};
}

// The q-quantile (0.5: the median), interpolated between the sorted runs.
double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * double(v.size() - 1);
  const size_t i = size_t(at);
  return i + 1 < v.size() ? v[i] + (at - double(i)) * (v[i + 1] - v[i]) : v[i];
}
double median(const std::vector<double>& v) { return quantile(v, 0.5); }

std::vector<double> walls(const std::vector<Timing>& v) {
  std::vector<double> out;
  for (const Timing& t : v) out.push_back(t.wall);
  return out;
}
std::vector<double> cpus(const std::vector<Timing>& v) {
  std::vector<double> out;
  for (const Timing& t : v) out.push_back(t.cpu);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // --runs N (rounds at 10,000 rows; half as many at 100,000);
  // --only SQLite|PostgreSQL; --sizes 1 (10,000 rows only).
  int runs = 11, sizes = 2;
  QString only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const QByteArray key = argv[i], value = argv[i + 1];
    if (key == "--runs" && value.toInt() > 0) runs = value.toInt();
    if (key == "--sizes" && value.toInt() > 0) sizes = std::min(2, value.toInt());
    if (key == "--only") only = QString::fromLocal8Bit(value);
  }
  const double goal = 1.25, growthGoal = 1.1;
  bool allMet = true;
  std::printf(
      "receive of one device: %d rounds (%d at %d rows), the two in turn, medians in ms (quartiles); %u cores\n", runs,
      std::max(1, runs / 2), kSizes[1], std::thread::hardware_concurrency());
  try {
    for (bool pg : {false, true}) {
      const char* backend = pg ? "PostgreSQL" : "SQLite";
      if (!only.isEmpty() && only.compare(QLatin1String(backend), Qt::CaseInsensitive) != 0) continue;
      if (pg && env("TAVO_PG_HOST").isEmpty()) {
        std::printf("%s: no server (TAVO_PG_HOST), skipped (run `make bench`)\n", backend);
        continue;
      }
      double receiveAt[2] = {0, 0}, plainAt[2] = {0, 0}, ratioAt[2] = {0, 0};
      for (int size = 0; size < sizes; ++size) {
        Fixture f(pg, kSizes[size]);
        // Warm: the first run learns the catalogue and fills the caches.
        timedRun(f, Mode::Plain);
        timedRun(f, Mode::Receive);
        std::vector<Timing> plain, receive, log;
        const int n = size == 0 ? runs : std::max(1, runs / 2);
        for (int r = 0; r < n; ++r) {
          // Each round in the other order: neither always runs right after
          // the other's restore.
          if (r % 2 == 0) plain.push_back(timedRun(f, Mode::Plain));
          receive.push_back(timedRun(f, Mode::Receive));
          if (r % 2 == 1) plain.push_back(timedRun(f, Mode::Plain));
          if (size == 0) log.push_back(timedRun(f, Mode::Log));
        }
        const std::vector<double> p = walls(plain), rc = walls(receive);
        plainAt[size] = median(p);
        receiveAt[size] = median(rc);
        // Each round's receive against the plain statements of its round.
        std::vector<double> ratios;
        for (size_t r = 0; r < rc.size() && r < p.size(); ++r) ratios.push_back(rc[r] / p[r]);
        const double ratio = median(ratios);
        ratioAt[size] = ratio;
        const bool met = ratio <= goal;
        allMet = allMet && met;
        std::printf(
            "%s, %d righe: ricezione %.1f ms (%.1f-%.1f) = %.2fx delle istruzioni semplici (%.1f ms, %.1f-%.1f)  "
            "<= %.2fx  %s",
            backend, kSizes[size], receiveAt[size], quantile(rc, 0.25), quantile(rc, 0.75), ratio, plainAt[size],
            quantile(p, 0.25), quantile(p, 0.75), goal, met ? "ok" : "MISSED");
        if (!log.empty()) std::printf("; log dei documenti da solo %.1f ms", median(walls(log)));
        std::printf("\n");
        if (!pg) {
          const double cr = median(cpus(receive)), cp = median(cpus(plain));
          std::printf("%s, %d righe: tempo di CPU del processo, ricezione %.1f ms = %.2fx di %.1f ms\n", backend,
                      kSizes[size], cr, cr / cp, cp);
        }
        std::fflush(stdout);
      }
      if (sizes > 1) {
        // The growth against the plain statements' growth: the ratio at
        // 100,000 rows against the ratio at 10,000.
        const double relative = ratioAt[1] / ratioAt[0];
        const bool met = relative <= growthGoal;
        allMet = allMet && met;
        std::printf("%s, da %d a %d righe: ricezione x%.1f, istruzioni semplici x%.1f: %.2fx  <= %.2fx  %s\n", backend,
                    kSizes[0], kSizes[1], receiveAt[1] / receiveAt[0], plainAt[1] / plainAt[0], relative, growthGoal,
                    met ? "ok" : "MISSED");
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ReplicaBench: %s\n", e.what());
    return 2;
  }
  return allMet ? 0 : 1;
}
