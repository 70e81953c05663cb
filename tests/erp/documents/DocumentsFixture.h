#pragma once
// The DEMO company initialised with the base rules module and the document
// rule modules on it; the message box records and answers the default
// button unless a case queues an answer.

#include <QDate>
#include <QRegularExpression>
#include <QVariantMap>
#include <algorithm>
#include <memory>

#include "erp/base/DMIBaseTestSupport.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SVen.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"

namespace documentstest {

inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }

class DocumentsTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) return;
    Init();
    ASSERT_TRUE(Stops().isEmpty()) << Stops().join(" | ").toStdString();
    bbas.reset(CreaDMIBbas(nullptr));
    bbas->SetDatabase(company.get());
    sbas.reset(CreaDMISBas(nullptr));
    sbas->SetDatabase(company.get());
    sven.reset(CreaDMISVen(nullptr));
    sven->SetDatabase(company.get());
    presenter->Clear();
  }
  void TearDown() override {
    datasets.clear();
    sven.reset();
    sbas.reset();
    bbas.reset();
    DMIBaseTest::TearDown();
  }

  // Sets one option of a configuration section and forgets the cached records.
  void SetOption(const QString& modulo, const QString& num, const QString& nome, const QString& valore) {
    const QVariantMap key{{"m", modulo}, {"n", num}};
    const QVariant v =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n", key);
    QStringList righe = v.toString().split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    righe.erase(
        std::remove_if(righe.begin(), righe.end(),
                       [&](const QString& r) { return r.section('=', 0, 0).compare(nome, Qt::CaseInsensitive) == 0; }),
        righe.end());
    righe << nome + "=" + valore;
    QVariantMap p = key;
    p["o"] = righe.join("\r\n");
    if (v.isNull())
      company->ExecSQL("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES (:m, :n, :o)", p);
    else
      company->ExecSQL("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = :m AND NumConfig = :n", p);
    XZT4Config->Clear();
  }

  // Inserts a row with the values given.
  void Insert(const QString& table, const QVariantMap& values) {
    QStringList colonne, segnaposti;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      colonne << it.key();
      segnaposti << ":" + it.key();
    }
    company->ExecSQL(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, colonne.join(", "), segnaposti.join(", ")),
        values);
  }

  // A dataset on the rows of a statement, positioned on the first.
  TDataSet* Rows(const QString& sql) {
    auto ds = std::make_unique<TXSQLDataSet>();
    ds->SetSQLConnection(company.get());
    ds->SetCommandText(sql);
    ds->Open();
    datasets.push_back(std::move(ds));
    return datasets.back().get();
  }

  // A client table over a protocol table, as callers hand one in.
  TXClientTable* Protocols(const QString& table) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(table);
    t->SetXWhereVuoto("Anno = -1");
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }

  QVariant Scalar(const QString& sql, const QVariantMap& p = {}) { return company->ScalarValue(sql, p); }
  // A stored date as day number (0 for NULL).
  DayNumber StoredDay(const QString& sql, const QVariantMap& p = {}) { return sqlrows::DayOf(Scalar(sql, p)); }

  std::unique_ptr<TDMIBbas> bbas;
  std::unique_ptr<TDMISBas> sbas;
  std::unique_ptr<TDMISVen> sven;
  std::vector<std::unique_ptr<TDataSet>> datasets;
};

}  // namespace documentstest
