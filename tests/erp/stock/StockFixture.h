#pragma once
// The stock rules module on the DEMO company after its initialisation, with
// a recording message box. The stock years of the DEMO company run from 2024
// (closed) to 2028.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QVariant>
#include <memory>

#include "erp/base/DMIBaseTestSupport.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

namespace stocktest {

inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }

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
    if (v.typeId() == QMetaType::QDate) f->SetAsDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    else if (v.typeId() == QMetaType::Double) f->SetAsFloat(v.toDouble());
    else if (v.typeId() == QMetaType::Int) f->SetAsInteger(v.toInt());
    else f->SetAsString(v.toString());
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
