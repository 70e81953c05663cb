// The document import of one device: 1,000 and 2,000 staged orders of
// three rows, then of ten, spread over 100 customers, and as many delivery
// notes of as many rows with their stock movements (causal DV, unloading with SV, the
// products cycling), on the DEMO company with the
// replication program's business modules, on SQLite and, beside the server
// of scripts/with-postgres.sh (`make bench`), on PostgreSQL. The baseline
// writes the same ERP rows the import wrote (heads, rows, totals, register:
// read back after each document's commit, untimed, on a connection of their
// own) with plain prepared INSERTs into a second company with the same
// tables, and DELETEs that company's copy of the staged rows, one
// transaction per document; for the delivery notes also the stock-movement
// heads and rows and the stock levels each note touched (the level row
// inserted by the first note, updated by the next). Each document's baseline
// runs right after the import committed it, so the two sides share the same
// minutes of the machine: the import's time is the run's less those pauses.
// Staging and companies are built outside the timed parts. After the notes'
// import the run checks their heads with consecutive protocols, their rows
// and, per product, a stock equal to minus the quantities imported.
// Goals, for each count of rows a document: at 1,000 documents the import
// within 3x of the baseline; from 1,000
// to 2,000 documents (10,000 with BENCH_FULL=1) the import grows at most 1.1
// times as much as its own baseline in the same run (a server that slows
// with size does not fail it, a step of ours that grows faster than the rows
// does). Exits 1 when a goal is missed, 2 on an error.
//   bench_ImportBench [--only SQLite|PostgreSQL] [--sizes 1] [--fasi 1] [--documenti ordini|bolle] [--righe N]
// --righe N stages documents of N rows only (3 and 10 without it).
// --fasi 1 also prints, per document, the time between the import's pause
// points (what grows with the staged data shows there).
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/ReplicationTestSupport.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "agents/views/AvvioProgramma.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "replica/ReplicaModules.h"
#include "support/CompanyDatabase.h"
#include "support/TestBackends.h"

#include <QApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using tavotest::Backend;

namespace {

// The second size: 2,000 documents (enough to show a step that grows faster
// than the rows), 10,000 with BENCH_FULL=1.
const int kSizes[] = {1000, qEnvironmentVariableIntValue("BENCH_FULL") > 0 ? 10000 : 2000};
constexpr double kRatioGoal = 3.0;
constexpr double kGrowthGoal = 1.1;
constexpr int kCustomers = 100;
// The rows of each staged document (--righe).
int kRowsPerOrder = 3;
const QString kDevice = QStringLiteral("001");
const QString kAgent = QStringLiteral("A1");

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

QString customerCode(int i) { return QStringLiteral("B%1").arg(i % kCustomers + 1, 4, 10, QLatin1Char('0')); }

// The ERP rows one imported document became, as read back.
struct DocumentRows {
  std::vector<std::pair<QString, QSqlRecord>> rows;  // table, row
};

const char* const kProducts[] = {"VIT-M6X20", "DAD-M6", "CAV-3G15", "DAD-M6"};
const char* const kUnits[] = {"NR", "NR", "MT", "NR"};
const char* const kPrices[] = {"0.35", "0.30", "1.20", "0.30"};
constexpr int kProductCount = 4;

// The kind of document staged: 2 orders, 0 delivery notes.
struct Kind {
  int type;
  const char* name;
  const char* head;
  const char* rows;
  const char* totals;
  const char* key;
};
const Kind kOrders{2, "ordini", "OrdiniCliTeste", "OrdiniCliRighe", "OrdiniCliTot", "KOrdiniCliT"};
const Kind kNotes{0, "bolle", "BolleCliTeste", "BolleCliRighe", "BolleCliTot", "KBolleCliT"};

class Bench {
 public:
  Bench(Backend backend, const Kind& kind) : backend_(backend), kind_(kind) {}
  ~Bench() {
    inserts_.clear();
    deleteD_.reset();
    deleteR_.reset();
    deleteT_.reset();
    levelUpdate_.reset();
    moduli_.reset();
    reader_.reset();
    company_.reset();
    base_.reset();
    scratch_.reset();
    baseScratch_.reset();
  }

  bool Open() {
    if (backend_ == Backend::PostgreSQL && !tavotest::PostgresAvailable()) return false;
    scratch_ = tavotest::CreateScratch(backend_);
    tavotest::BuildCompanyDatabase(*scratch_, true);
    company_ = tavotest::OpenCompanyDatabase(*scratch_, QStringLiteral("GlobalDatabase"));
    TXzqvDMDBUpdate update;
    update.SetCartellaCustom(tavotest::ShippedCustomFolder(backend_));
    update.UpdateDBDitta(*company_);
    // The baseline's company: the same tables, written by plain statements.
    baseScratch_ = tavotest::CreateScratch(backend_);
    tavotest::BuildCompanyDatabase(*baseScratch_, true);
    base_ = tavotest::OpenCompanyDatabase(*baseScratch_, QStringLiteral("BenchIstruzioniSemplici"));
    update.UpdateDBDitta(*base_);
    // The device, its agent with the van, the agent's order causal.
    Exec("INSERT INTO FVAutomezzi ( IdAutomezzo, DsAutomezzo, IdMagazzino ) VALUES ( 'F01', 'Furgone', 2 )");
    Exec("INSERT INTO FVAgenti ( IdAgente, IdAutomezzo ) VALUES ( 'A1', 'F01' )");
    Exec("INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente ) VALUES ( '001', 'Palmare', 'A1' )");
    Exec("INSERT INTO FVAgentiCausali ( IdAgente, FlTipoDocumento, IdCausale ) VALUES ( 'A1', 2, 'OC' )");
    Exec("INSERT INTO FVAgentiCausali ( IdAgente, FlTipoDocumento, IdCausale ) VALUES ( 'A1', 0, 'DV' )");
    // 100 customers: copies of C0001 under other codes, with their accounts.
    for (const char* table : {"Clienti", "PianoConti"}) {
      QStringList names;
      company_->GetFieldNames(QLatin1String(table), names);
      QStringList select;
      for (const QString& n : names) {
        if (n.compare(QLatin1String("IdConto"), Qt::CaseInsensitive) == 0)
          select << QStringLiteral(":Codice");
        else if (n.compare(QLatin1String("RagioneSociale"), Qt::CaseInsensitive) == 0 ||
                 n.compare(QLatin1String("DsConto"), Qt::CaseInsensitive) == 0)
          select << QStringLiteral(":Nome");
        else
          select << n;
      }
      const QString sql =
          QStringLiteral("INSERT INTO %1 ( %2 ) SELECT %3 FROM %1 WHERE IdConto = 'C0001'")
              .arg(QLatin1String(table), names.join(QStringLiteral(", ")), select.join(QStringLiteral(", ")));
      company_->StartWriteTransaction();
      for (int i = 0; i < kCustomers; ++i)
        company_->ExecSQL(sql, {{QStringLiteral("Codice"), customerCode(i)},
                                {QStringLiteral("Nome"), QStringLiteral("Cliente di prova %1").arg(i + 1)}});
      company_->Commit();
    }
    // The replication program's modules on the company.
    TUtenteCorrente& user = UtenteCorrente();
    user.DatiDitta.Id = QStringLiteral("DEMO");
    user.Data = QDateTime(QDate::currentDate(), QTime(0, 0));
    moduli_ = std::make_unique<TXModuliReplica>();
    moduli_->Elaborazioni().SetAlwaysAgentVehicle(true);
    moduli_->Base().InitDatiDitta(false);
    return true;
  }

  // n documents of three rows, numbered 1 to n from the device, in the
  // import's company and in the baseline's (whose statements delete them).
  void Stage(int n) {
    Stage(*company_, n, true);
    Stage(*base_, n, false);
  }

 private:
  void Stage(TXDatabase& db, int n, bool count) {
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    const QString head = QStringLiteral(
        "INSERT INTO FVTMPDocumentiT ( IdDispositivo, KDocumentoT, FlTipoDocumento, Numero, Anno, Serie, "
        "DataDocumento, IdCliente, IdClienteTp, IdAgente1, IdPagamento ) "
        "VALUES ( :d, :k, :t, :k, :a, 0, :dt, :c, 'CL', 'A1', 'RD' )");
    const QString row = QStringLiteral(
        "INSERT INTO FVTMPDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga, TipoRigo, IdProdotto, "
        "Descrizione, IdUm, Quantita, QuantitaDoc, FattConvProd, Prezzo, IdIva ) "
        "VALUES ( :d, :k, :r, :n, 10, :p, :p, :u, :q, :q, 1, :pr, '22' )");
    const char* products[] = {"VIT-M6X20", "DAD-M6", "VIT-M6X20"};
    const char* prices[] = {"0.35", "0.30", "0.35"};
    const bool notes = kind_.type == 0;
    db.StartWriteTransaction();
    for (int k = 1; k <= n; ++k) {
      db.WithStatement(head,
                       {{QStringLiteral("d"), kDevice},
                        {QStringLiteral("k"), k},
                        {QStringLiteral("t"), kind_.type},
                        {QStringLiteral("a"), today.date().year()},
                        {QStringLiteral("dt"), today},
                        {QStringLiteral("c"), customerCode(k)}},
                       [](QSqlQuery&) {});
      for (int r = 0; r < kRowsPerOrder; ++r) {
        // Notes cycle over the products, orders over their three.
        const int c = (k * kRowsPerOrder + r) % kProductCount;
        const QString product = QString::fromLatin1(notes ? kProducts[c] : products[r % 3]);
        const QString price = QString::fromLatin1(notes ? kPrices[c] : prices[r % 3]);
        db.WithStatement(row,
                         {{QStringLiteral("d"), kDevice},
                          {QStringLiteral("k"), k},
                          {QStringLiteral("r"), k * kRowsPerOrder + r},
                          {QStringLiteral("n"), r + 1},
                          {QStringLiteral("p"), product},
                          {QStringLiteral("u"), QString::fromLatin1(notes ? kUnits[c] : "NR")},
                          {QStringLiteral("q"), 6 + r % 3},
                          {QStringLiteral("pr"), price}},
                         [](QSqlQuery&) {});
        if (count) staged_[product] += 6 + r % 3;
      }
    }
    db.Commit();
  }

 public:
  long long Staged() { return Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001'"); }
  long long Orders() { return Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(kind_.head))); }

  // The notes' stock: one head per note with consecutive protocols, three
  // rows per note, per product a stock of minus the quantities imported.
  // Empty when all holds, else what does not.
  QString CheckStock(int n) {
    if (kind_.type != 0) return {};
    QStringList wrong;
    const long long heads = Count(QStringLiteral("SELECT COUNT(*) FROM MovMagazzinoT"));
    const long long span = Count(QStringLiteral("SELECT MAX( Protocollo ) - MIN( Protocollo ) + 1 FROM MovMagazzinoT"));
    const long long rows = Count(QStringLiteral("SELECT COUNT(*) FROM MovMagazzino"));
    if (heads != n || span != n) wrong << QStringLiteral("%1 teste, protocolli su %2 numeri").arg(heads).arg(span);
    if (rows != n * kRowsPerOrder) wrong << QStringLiteral("%1 righe di magazzino").arg(rows);
    for (const auto& [product, quantity] : staged_) {
      const double stock =
          company_
              ->ScalarValue(QStringLiteral("SELECT SUM( Esistenza ) FROM EsistenzeArt WHERE IdProdotto = :p"),
                            {{QStringLiteral("p"), product}})
              .toDouble();
      if (std::abs(stock + quantity) > 1e-6)
        wrong << QStringLiteral("%1: esistenza %2 invece di %3").arg(product).arg(stock).arg(-quantity);
    }
    return wrong.join(QStringLiteral("; "));
  }

  // The import, with the baseline of each document run right after it: at
  // the pause point after a document's commit its rows are read back
  // (untimed, on a connection of their own) and the baseline writes them
  // into the second company, timed on its own. The import's time is the
  // run's less what the pause point took, so both sides ran in the same
  // minutes and a machine busy with other work slows both alike.
  bool Import() {
    static const QString kDopo = QStringLiteral("dopo");
    importMs_ = baselineMs_ = 0;
    double pauses = 0;
    int done = 0;
    QString error;
    moduli_->Elaborazioni().SetPuntoDiPausa([&, this](const QString& punto) {
      const auto now = std::chrono::steady_clock::now();
      if (phases) {
        // Time between consecutive pause points, summed by the pair of points.
        if (!lastPoint_.isEmpty()) phases_[lastPoint_ + QStringLiteral(" -> ") + punto] += msBetween(lastTime_, now);
        lastPoint_ = punto;
      }
      if (punto == kDopo && error.isEmpty()) {
        try {
          const DocumentRows rows = ReadDocument(++done);
          const auto start = std::chrono::steady_clock::now();
          BaselineDocument(rows, done);
          baselineMs_ += msBetween(start, std::chrono::steady_clock::now());
        } catch (const std::exception& e) {
          error = QString::fromUtf8(e.what());
        }
      }
      const auto after = std::chrono::steady_clock::now();
      pauses += msBetween(now, after);
      lastTime_ = after;
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = moduli_->Elaborazioni().EseguiImportazioneDocumenti(kDevice, kAgent);
    importMs_ = msBetween(start, std::chrono::steady_clock::now()) - pauses;
    moduli_->Elaborazioni().SetPuntoDiPausa({});
    if (!error.isEmpty()) throw XException(QStringLiteral("istruzioni semplici: ") + error);
    return ok;
  }
  double ImportMs() const { return importMs_; }
  double BaselineMs() const { return baselineMs_; }

  bool phases = false;
  void PrintPhases(int n) const {
    for (const auto& [name, ms] : phases_) std::printf("  %-40s %8.3f ms/documento\n", qUtf8Printable(name), ms / n);
  }

 private:
  // The ERP rows of the document just committed (the head with the highest
  // key), the register's row of staged document `k`, and for the notes the
  // stock levels as they are now.
  DocumentRows ReadDocument(int k) {
    if (!reader_) reader_ = tavotest::OpenCompanyDatabase(*scratch_, QStringLiteral("BenchLettura"));
    DocumentRows out;
    QSqlQuery q(reader_->Connection());
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const auto read = [&](const QString& table, const QString& sql, const QVariant& value) {
      if (!q.prepare(sql)) throw XException(q.lastError().text());
      q.addBindValue(value);
      if (!q.exec()) throw XException(q.lastError().text());
      int found = 0;
      while (q.next()) {
        out.rows.emplace_back(table, q.record());
        ++found;
      }
      return found;
    };
    const QString head = QLatin1String(kind_.head), key = QLatin1String(kind_.key);
    if (!q.exec(QStringLiteral("SELECT MAX( %2 ) FROM %1").arg(head, key)) || !q.next())
      throw XException(q.lastError().text());
    const qint64 chiave = q.value(0).toLongLong();
    if (read(head, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(head, key), chiave) != 1)
      throw XException(QStringLiteral("testa del documento %1 non trovata").arg(k));
    read(QLatin1String(kind_.rows), QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(QLatin1String(kind_.rows), key),
         chiave);
    read(QLatin1String(kind_.totals),
         QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(QLatin1String(kind_.totals), key), chiave);
    if (kind_.type == 0) {
      read(QStringLiteral("MovMagazzinoT"),
           QStringLiteral("SELECT M.* FROM MovMagazzinoT M JOIN BolleCliTeste B ON B.ProtMagazzino = M.Protocollo"
                          " AND M.Esercizio = B.Anno WHERE B.KBolleCliT = ?"),
           chiave);
      read(QStringLiteral("MovMagazzino"),
           QStringLiteral("SELECT * FROM MovMagazzino WHERE FlTipoDocum = 0 AND KTestaDoc = ?"), chiave);
      if (!q.exec(QStringLiteral("SELECT * FROM EsistenzeArt"))) throw XException(q.lastError().text());
      while (q.next()) levels_[q.value(QStringLiteral("IdProdotto")).toString()] = q.record();
    }
    if (read(QStringLiteral("FVTavoImportati"),
             QStringLiteral(
                 "SELECT * FROM FVTavoImportati WHERE IdDispositivo = '001' AND TipoElemento = 1 AND Chiave = ?"),
             QString::number(k)) != 1)
      throw XException(QStringLiteral("registro del documento %1 non trovato").arg(k));
    return out;
  }

  // The baseline of one document: one transaction with the prepared INSERTs
  // of its rows and the DELETEs of its staged rows, in the second company.
  // The notes' levels: the row of a product inserted by the first note with
  // it, its values written again by each later note.
  void BaselineDocument(const DocumentRows& document, int k) {
    QSqlDatabase& c = base_->Connection();
    const auto run = [](QSqlQuery& q) {
      if (!q.exec()) throw XException(q.lastError().text());
    };
    const auto insertFor = [&](const QString& table, const QSqlRecord& r) -> QSqlQuery& {
      auto& q = inserts_[table];
      if (!q) {
        QStringList names, marks;
        for (int i = 0; i < r.count(); ++i) {
          names << r.fieldName(i);
          marks << QStringLiteral("?");
        }
        q = std::make_unique<QSqlQuery>(c);
        if (!q->prepare(QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 )")
                            .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
          throw XException(q->lastError().text());
      }
      return *q;
    };
    if (!deleteT_) {
      deleteD_ = std::make_unique<QSqlQuery>(c);
      deleteR_ = std::make_unique<QSqlQuery>(c);
      deleteT_ = std::make_unique<QSqlQuery>(c);
      deleteD_->prepare(
          QStringLiteral("DELETE FROM FVTMPDocumentiD WHERE IdDispositivo = ? AND KDocumentoR IN "
                         "( SELECT KDocumentoR FROM FVTMPDocumentiR WHERE IdDispositivo = ? AND KDocumentoT = ? )"));
      deleteR_->prepare(QStringLiteral("DELETE FROM FVTMPDocumentiR WHERE IdDispositivo = ? AND KDocumentoT = ?"));
      deleteT_->prepare(QStringLiteral("DELETE FROM FVTMPDocumentiT WHERE IdDispositivo = ? AND KDocumentoT = ?"));
    }
    const auto writeLevel = [&](const QString& product) {
      auto it = levels_.find(product);
      if (it == levels_.end()) return;
      const QSqlRecord& r = it->second;
      if (!levelWritten_[product]) {
        levelWritten_[product] = true;
        QSqlQuery& q = insertFor(QStringLiteral("EsistenzeArt"), r);
        for (int i = 0; i < r.count(); ++i) q.bindValue(i, r.value(i));
        run(q);
        return;
      }
      if (!levelUpdate_) {
        QStringList sets;
        for (int i = 0; i < r.count(); ++i) sets << r.fieldName(i) + QStringLiteral(" = ?");
        levelUpdate_ = std::make_unique<QSqlQuery>(c);
        if (!levelUpdate_->prepare(QStringLiteral("UPDATE EsistenzeArt SET %1 WHERE IdProdotto = ? AND IdMagazzino = ?"
                                                  " AND KLotto = ? AND Esercizio = ?")
                                       .arg(sets.join(QStringLiteral(", ")))))
          throw XException(levelUpdate_->lastError().text());
      }
      int p = 0;
      for (int i = 0; i < r.count(); ++i) levelUpdate_->bindValue(p++, r.value(i));
      for (const char* col : {"IdProdotto", "IdMagazzino", "KLotto", "Esercizio"})
        levelUpdate_->bindValue(p++, r.value(QLatin1String(col)));
      run(*levelUpdate_);
    };
    base_->StartWriteTransaction();
    for (const auto& [table, r] : document.rows) {
      QSqlQuery& q = insertFor(table, r);
      for (int i = 0; i < r.count(); ++i) q.bindValue(i, r.value(i));
      run(q);
      if (table == QLatin1String("MovMagazzino")) writeLevel(r.value(QStringLiteral("IdProdotto")).toString());
    }
    deleteD_->bindValue(0, kDevice);
    deleteD_->bindValue(1, kDevice);
    deleteD_->bindValue(2, k);
    run(*deleteD_);
    for (QSqlQuery* q : {deleteR_.get(), deleteT_.get()}) {
      q->bindValue(0, kDevice);
      q->bindValue(1, k);
      run(*q);
    }
    base_->Commit();
  }

 private:
  void Exec(const char* sql) { company_->ExecSQL(QString::fromLatin1(sql)); }
  long long Count(const char* sql) { return Count(QString::fromLatin1(sql)); }
  long long Count(const QString& sql) { return company_->ScalarValue(sql).toLongLong(); }

  Backend backend_;
  Kind kind_;
  std::map<QString, double> staged_;  // quantity staged per product
  std::unique_ptr<tavotest::ScratchDatabase> scratch_, baseScratch_;
  std::unique_ptr<TXDatabase> company_, reader_, base_;
  std::unique_ptr<TXModuliReplica> moduli_;
  // The baseline's statements on the second company, and the level rows.
  std::map<QString, std::unique_ptr<QSqlQuery>> inserts_;
  std::unique_ptr<QSqlQuery> deleteD_, deleteR_, deleteT_, levelUpdate_;
  std::map<QString, QSqlRecord> levels_;
  std::map<QString, bool> levelWritten_;
  std::map<QString, double> phases_;
  double importMs_ = 0, baselineMs_ = 0;
  QString lastPoint_;
  std::chrono::steady_clock::time_point lastTime_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int sizes = 2;
  QString only;
  bool phases = false;
  QString onlyKind;
  std::vector<int> rowCounts{3, 10};
  for (int i = 1; i + 1 < argc; i += 2) {
    const QByteArray key = argv[i], value = argv[i + 1];
    if (key == "--sizes" && value.toInt() > 0) sizes = std::min(2, value.toInt());
    if (key == "--only") only = QString::fromLocal8Bit(value);
    if (key == "--fasi") phases = value.toInt() > 0;
    if (key == "--documenti") onlyKind = QString::fromLocal8Bit(value);
    if (key == "--righe" && value.toInt() > 0) rowCounts = {value.toInt()};
  }
  // Nothing waits for a user: messages are collected, a stop only recorded.
  auto messages = std::make_shared<TRecordingMessagePresenter>();
  SetMessagePresenter(messages);
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
  InizializzaModuliProgramma();
  std::printf("importazione documenti di un dispositivo: documenti su %d clienti, tempi in ms; %u core\n", kCustomers,
              std::thread::hardware_concurrency());
  bool allMet = true;
  try {
    for (const int rows : rowCounts)
      for (const Kind* kind : {&kOrders, &kNotes})
        for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
          if (!onlyKind.isEmpty() && onlyKind.compare(QLatin1String(kind->name), Qt::CaseInsensitive) != 0) continue;
          kRowsPerOrder = rows;
          const QString label =
              QStringLiteral("%1, %2 di %3 righe")
                  .arg(QLatin1String(backend == Backend::SQLite ? "SQLite" : "PostgreSQL"), QLatin1String(kind->name))
                  .arg(rows);
          const QByteArray labelText = label.toUtf8();
          const char* name = labelText.constData();
          const char* backendName = backend == Backend::SQLite ? "SQLite" : "PostgreSQL";
          if (!only.isEmpty() && only.compare(QLatin1String(backendName), Qt::CaseInsensitive) != 0) continue;
          double importAt[2] = {0, 0}, baselineAt[2] = {0, 0};
          bool measured = true;
          for (int size = 0; size < sizes && measured; ++size) {
            const int n = kSizes[size];
            Bench bench(backend, *kind);
            if (!bench.Open()) {
              std::printf("%s: nessun server (TAVO_PG_HOST), saltato (usare `make bench`)\n", name);
              measured = false;
              break;
            }
            bench.Stage(n);
            bench.phases = phases;
            messages->Clear();
            const bool ok = bench.Import();
            const long long orders = bench.Orders();
            if (!ok || orders != n || bench.Staged() != 0) {
              std::printf(
                  "%s, %d documenti: l'importazione ne ha generati %lld (esito %s), restano %lld in attesa: "
                  "nessun confronto\n",
                  name, n, orders, ok ? "vero" : "falso", bench.Staged());
              for (const auto& m : messages->Shown()) std::printf("  %s\n", qUtf8Printable(m.text));
              measured = false;
              allMet = false;
              break;
            }
            const QString stock = bench.CheckStock(n);
            if (!stock.isEmpty()) {
              std::printf("%s, %d documenti: magazzino non coerente: %s\n", name, n, qUtf8Printable(stock));
              allMet = false;
            }
            const double import = bench.ImportMs(), baseline = bench.BaselineMs();
            importAt[size] = import;
            baselineAt[size] = baseline;
            const double ratio = import / baseline;
            const bool met = size > 0 || ratio <= kRatioGoal;
            allMet = allMet && met;
            char goal[32] = "";
            if (size == 0) std::snprintf(goal, sizeof goal, "  <= %.1fx  %s", kRatioGoal, met ? "ok" : "MISSED");
            std::printf("%s, %d documenti: importazione %.1f ms = %.2fx delle istruzioni semplici (%.1f ms)%s\n", name,
                        n, import, ratio, baseline, goal);
            if (phases) bench.PrintPhases(n);
            std::fflush(stdout);
          }
          if (measured && sizes > 1) {
            // The import's growth against its baseline's in the same run.
            const double growth = importAt[1] / importAt[0], baseGrowth = baselineAt[1] / baselineAt[0];
            const double relative = growth / baseGrowth;
            const bool met = relative <= kGrowthGoal;
            allMet = allMet && met;
            std::printf(
                "%s, da %d a %d documenti: importazione x%.2f, istruzioni semplici x%.2f: %.2fx  <= %.2fx  %s\n", name,
                kSizes[0], kSizes[1], growth, baseGrowth, relative, kGrowthGoal, met ? "ok" : "MISSED");
          }
        }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ImportBench: %s\n", e.what());
    return 2;
  }
  return allMet ? 0 : 1;
}
