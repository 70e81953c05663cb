#pragma once
// The stock rules module on the DEMO company after its initialisation, with
// a recording message box. The stock years of the DEMO company run from 2024
// (closed) to 2028.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "erp/base/DMIBaseTestSupport.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"

namespace stocktest {

inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }
inline QDateTime Ts(int y, int m, int d) { return QDateTime(QDate(y, m, d), {}); }

// An open memory dataset of the typed columns, texts 40 long.
inline std::unique_ptr<TXCustomClientDataSet> Memoria(const QList<QPair<QString, TFieldType>>& campi) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [nome, tipo] : campi) ds->FieldDefs().Add(nome, tipo, tipo == ftString ? 40 : 0);
  ds->CreateDataSet();
  return ds;
}

// Column names with values: integers, decimals as doubles, texts, dates.
using Valori = QList<QPair<QString, QVariant>>;

// An open memory dataset without rows, of the columns of `colonne` typed by
// their values.
inline std::unique_ptr<TXCustomClientDataSet> Vuoto(const Valori& colonne) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [nome, v] : colonne) {
    const TFieldType tipo = v.typeId() == QMetaType::Int      ? ftInteger
                            : v.typeId() == QMetaType::Double ? ftFloat
                            : v.typeId() == QMetaType::QDate  ? ftDateTime
                                                              : ftString;
    ds->FieldDefs().Add(nome, tipo, tipo == ftString ? 40 : 0);
  }
  ds->CreateDataSet();
  return ds;
}
// Appends a record of the values.
inline void Aggiungi(TDataSet* ds, const Valori& valori) {
  ds->Append();
  for (const auto& [nome, v] : valori) {
    TXField* f = ds->FieldByName(nome);
    if (v.typeId() == QMetaType::QDate)
      f->SetAsDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    else if (v.typeId() == QMetaType::Double)
      f->SetAsFloat(v.toDouble());
    else if (v.typeId() == QMetaType::Int)
      f->SetAsInteger(v.toInt());
    else
      f->SetAsString(v.toString());
  }
  ds->Post();
}
// A memory dataset with one record of the values; with `vuoto` no record.
inline std::unique_ptr<TXCustomClientDataSet> Riga(const Valori& valori, bool vuoto = false) {
  auto ds = Vuoto(valori);
  if (!vuoto) Aggiungi(ds.get(), valori);
  return ds;
}

// A client table of `tabella` on `db` that opens empty with the `vuoto`
// condition; not opened.
inline std::unique_ptr<TXClientTable> TabellaClient(TXDatabase* db, const char* tabella, const char* vuoto) {
  auto t = std::make_unique<TXClientTable>();
  t->SetXTableName(QString::fromLatin1(tabella));
  t->SetXWhereVuoto(QString::fromLatin1(vuoto));
  t->SetDBConnection(db);
  return t;
}

// Runs `lavoro(indice, modulo)` on two threads at once, each with a module of
// its own on a connection of its own. Connections and modules open and close
// under one lock: the session's connection list is not shared between threads.
template <class Modulo>
void DueSessioni(const tavotest::ScratchDatabase& db, const std::function<void(int, Modulo&, TXDatabase&)>& lavoro) {
  std::mutex guard;
  auto worker = [&](int indice) {
    std::unique_ptr<TXDatabase> mine;
    std::unique_ptr<Modulo> own;
    {
      std::lock_guard<std::mutex> lock(guard);
      mine = tavotest::OpenCompanyDatabase(db);
      own = std::make_unique<Modulo>(nullptr);
      own->SetDatabase(mine.get());
    }
    lavoro(indice, *own, *mine);
    std::lock_guard<std::mutex> lock(guard);
    own.reset();
    mine.reset();
  };
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  a.join();
  b.join();
}

// The numbers the two sessions drew, each expected once.
inline std::set<int> Distinti(const std::vector<int> (&numeri)[2]) {
  std::set<int> seen;
  for (const auto& list : numeri)
    for (int n : list) EXPECT_TRUE(seen.insert(n).second) << "number handed out twice: " << n;
  return seen;
}

class StockTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    BeforeInit();
    Init();
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    presenter->Clear();
  }
  void TearDown() override {
    mag.reset();
    DMIBaseTest::TearDown();
  }
  // Rows the company initialisation must already see.
  virtual void BeforeInit() {}

  int Int(const QString& sql) { return company->ScalarValue(sql).toInt(); }
  // The titles of the messages shown, in order ("Attenzione", "Informazione").
  QStringList Titles() const {
    QStringList titles;
    for (const auto& r : presenter->Shown()) titles << r.title;
    return titles;
  }

  std::unique_ptr<TDMIBMag> mag;
};

}  // namespace stocktest
