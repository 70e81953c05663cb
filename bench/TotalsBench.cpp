// The totals computation of a stored invoice (three VAT codes, a header
// discount, three instalments) on the DEMO company, against a baseline in the
// same run: the rows read (every column, as the engine gets them) by a
// forward-only query and summed per VAT code in plain C++, then as many
// totals rows as the engine writes inserted by a prepared statement in one
// transaction. Nine alternating runs; each ratio is the median of the runs'
// own ratios.
// Goals: 1,000 rows within 2.7x of the baseline on SQLite and PostgreSQL; 4,000
// rows within 4.4x of 1,000; a rerun of the unchanged document not slower
// than its first computation. PostgreSQL runs beside the server of
// scripts/with-postgres.sh (`make bench`). Exits 1 when a goal is missed.
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "support/TestBackends.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using tavotest::Backend;

namespace {

constexpr int kRuns = 9;
bool g_allMet = true;

double elapsedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The ratio is the median of the runs' own ratios: each run's two sides ran
// one beside the other, so a spell in which the machine served other work
// slows both; the times printed are the medians of each side.
void report(const QString& work, const std::vector<double>& bases, const std::vector<double>& measures, double goal) {
  std::vector<double> ratios;
  for (size_t i = 0; i < bases.size() && i < measures.size(); ++i) ratios.push_back(measures[i] / bases[i]);
  const double base = median(bases), measured = median(measures), ratio = median(ratios);
  const bool met = ratio <= goal;
  g_allMet = g_allMet && met;
  std::printf("%-62s %10.1f %10.1f %7.2fx  <= %.2fx  %s\n", work.toUtf8().constData(), base, measured, ratio, goal,
              met ? "ok" : "MISSED");
  std::fflush(stdout);
}

class Bench {
 public:
  explicit Bench(Backend backend) : backend_(backend) {}

  bool Open() {
    if (backend_ == Backend::PostgreSQL && !tavotest::PostgresAvailable()) return false;
    scratch_ = tavotest::CreateScratch(backend_);
    tavotest::BuildCompanyDatabase(*scratch_, true);
    company_ = tavotest::OpenCompanyDatabase(*scratch_, QStringLiteral("GlobalDatabase"));
    SetUtenteCorrenteProvider([] {
      TDatiUtenteCorrente u;
      u.CodiceDitta = QStringLiteral("DEMO");
      u.Data = QDate(2026, 6, 15);
      return u;
    });
    module_ = std::make_unique<TDMIBase>(nullptr, company_.get());
    DMIBase = module_.get();
    module_->InitDatiDitta(true);
    rules_.reset(CreaDMIBbas(nullptr));
    rules_->SetDatabase(company_.get());
    LiberaDMICalcoloTotaliDocs();
    GetDMICalcoloTotaliDocs()->SetDatabase(company_.get());
    company_->ExecSQL(
        QStringLiteral("INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumeroRate, "
                       "Periodicita, Giorni1Scadenza) VALUES ('P3B', 'Tre rate', 'RD', 3, 30, 30)"));
    return true;
  }

  ~Bench() {
    LiberaDMICalcoloTotaliDocs();
    rules_.reset();
    DMIBase = nullptr;
    module_.reset();
    SetUtenteCorrenteProvider({});
  }

  // Invoice k with n rows at 22, 10 and 4 %.
  void Store(int k, int n) {
    company_->StartTransaction();
    company_->ExecSQL(QStringLiteral("INSERT INTO FattureCliTeste (KFattCliT, Anno, Serie, Numero, IdCausale, "
                                     "DataDocumento, IdDivisa, Cambio, IdClienteTp, IdCliente, IdPagamento, Sconto1) "
                                     "VALUES (:k, 2026, 1, :k, 'FTV', :d, 'EUR', 1, 'CL', 'C0001', 'P3B', 10)"),
                      {{QStringLiteral("k"), k}, {QStringLiteral("d"), QDate(2026, 3, 1)}});
    const char* codici[] = {"22", "10", "4"};
    for (int i = 0; i < n; ++i) {
      const double a = (i % 97) + 1.25;
      company_->ExecSQL(QStringLiteral("INSERT INTO FattureCliRighe (KFattCliR, KFattCliT, NumOrdine, TipoRigo, "
                                       "IdProdotto, IdIva, IdConto, Quantita, Prezzo, ImportoNetto, ImportoLordo, "
                                       "ImportoNN, ControvaloreNN) VALUES (:r, :k, :r, 10, 'P1', :iva, 'R', 1, :a, :a, "
                                       ":a, :a, :a)"),
                        {{QStringLiteral("r"), k * 100000 + i},
                         {QStringLiteral("k"), k},
                         {QStringLiteral("iva"), QString::fromLatin1(codici[i % 3])},
                         {QStringLiteral("a"), a}});
    }
    company_->Commit();
  }

  void ClearTotals(int k) {
    company_->ExecSQL(QStringLiteral("DELETE FROM FattureCliTot WHERE KFattCliT = :k"), {{QStringLiteral("k"), k}});
  }
  int TotalsRows(int k) {
    return company_
        ->ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FattureCliTot WHERE KFattCliT = :k"),
                      {{QStringLiteral("k"), k}})
        .toInt();
  }

  // The engine on document k, as a caller runs it: datasets opened, one transaction.
  void Engine(int k) {
    TXSQLDataSet testa;
    testa.SetSQLConnection(company_.get());
    testa.SetCommandText(QStringLiteral("SELECT * FROM FattureCliTeste WHERE KFattCliT = %1").arg(k));
    testa.Open();
    TXSQLDataSet righe;
    righe.SetSQLConnection(company_.get());
    righe.SetCommandText(
        QStringLiteral("SELECT * FROM FattureCliRighe WHERE KFattCliT = %1 ORDER BY NumOrdine").arg(k));
    TXClientTable totali;
    totali.SetDBConnection(company_.get());
    totali.SetXTableName(QStringLiteral("FattureCliTot"));
    totali.SetXWhereVuoto(QStringLiteral("KFattCliT = -1"));
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = 1;
    p.DST = &testa;
    p.DSR = &righe;
    p.DSTotali = &totali;
    company_->StartTransaction();
    if (!CalcolaTotaliDocs(p, false)) {
      company_->Rollback();
      throw XException(QStringLiteral("calcolo dei totali non riuscito"));
    }
    company_->Commit();
  }

  // The baseline: the rows summed per VAT code, then `righe` totals rows inserted.
  void Baseline(int k, int righe) {
    QSqlDatabase& c = company_->Connection();
    QSqlQuery q(c);
    q.setForwardOnly(true);
    // The same rows the engine reads, every column.
    if (!q.exec(QStringLiteral("SELECT * FROM FattureCliRighe WHERE KFattCliT = %1 ORDER BY NumOrdine").arg(k)))
      throw XException(q.lastError().text());
    std::map<QString, long double> perIva;
    int iva = -1, importo = -1;
    while (q.next()) {
      if (iva < 0) {
        iva = q.record().indexOf(QStringLiteral("IdIva"));
        importo = q.record().indexOf(QStringLiteral("ImportoNN"));
        if (iva < 0) iva = q.record().indexOf(QStringLiteral("idiva"));
        if (importo < 0) importo = q.record().indexOf(QStringLiteral("importonn"));
      }
      perIva[q.value(iva).toString()] += q.value(importo).toDouble();
    }
    c.transaction();
    QSqlQuery ins(c);
    ins.prepare(
        QStringLiteral("INSERT INTO FattureCliTot (KFattCliT, TipoRecord, Progressivo, Codice, Importo1, "
                       "Importo2, Importo3, Controvalore1, Controvalore2, Controvalore3) VALUES (?, 'BAS', ?, ?, "
                       "?, ?, 0, ?, ?, 0)"));
    for (int i = 0; i < righe; ++i) {
      const auto it = std::next(perIva.begin(), i % int(perIva.size()));
      ins.addBindValue(k);
      ins.addBindValue(i + 1);
      ins.addBindValue(it->first);
      ins.addBindValue(double(it->second));
      ins.addBindValue(double(it->second * 22 / 100));
      ins.addBindValue(double(it->second));
      ins.addBindValue(double(it->second * 22 / 100));
      if (!ins.exec()) throw XException(ins.lastError().text());
    }
    c.commit();
  }

  Backend backend_;

 private:
  std::unique_ptr<tavotest::ScratchDatabase> scratch_;
  std::unique_ptr<TXDatabase> company_;
  std::unique_ptr<TDMIBase> module_;
  std::unique_ptr<TDMIBbas> rules_;
};

void run() {
  std::printf("totals computation: %d runs alternating, medians in ms\n", kRuns);
  std::printf("%-62s %10s %10s %8s  %s\n", "work", "base", "measured", "ratio", "goal");
  for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
    const QString name = QString::fromStdString(tavotest::BackendName(backend));
    Bench b(backend);
    if (!b.Open()) {
      std::printf("%s: no server, skipped (run `make bench`)\n", name.toUtf8().constData());
      continue;
    }
    b.Store(1, 1000);
    b.Store(2, 4000);
    b.Engine(1);  // warm-up: statement caches, row types, VAT codes
    const int righe = b.TotalsRows(1);
    std::vector<double> base, first, rerun, large;
    for (int r = 0; r < kRuns; ++r) {
      b.ClearTotals(1);
      base.push_back(elapsedMs([&] { b.Baseline(1, righe); }));
      b.ClearTotals(1);
      first.push_back(elapsedMs([&] { b.Engine(1); }));
      rerun.push_back(elapsedMs([&] { b.Engine(1); }));
      b.ClearTotals(2);
      large.push_back(elapsedMs([&] { b.Engine(2); }));
    }
    report(QStringLiteral("CalcolaTotaliDocs of 1,000 rows against the baseline, %1").arg(name), base, first, 2.7);
    report(QStringLiteral("4,000 rows against 1,000 rows, %1").arg(name), first, large, 4.4);
    report(QStringLiteral("rerun of the unchanged document against its first, %1").arg(name), first, rerun, 1.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SetMessagePresenter(std::make_shared<TRecordingMessagePresenter>());
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>());
  try {
    run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_TotalsBench: %s\n", e.what());
    return 2;
  }
  return g_allMet ? 0 : 1;
}
