#pragma once
// The DEMO company initialised, the base rules module on it and a fresh
// totals engine; headers stored in the company database and read back
// through a dataset, as callers hand them in.

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <QSqlQuery>
#include <QVariantMap>
#include <map>
#include <memory>

#include "erp/base/DMIBaseTestSupport.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XSQLDataSet.h"

namespace totalstest {

// A stored totals row, by "<TipoRecord> <Progressivo>".
struct Stored {
  QString codice;
  double i1 = 0, i2 = 0, i3 = 0, c1 = 0, c2 = 0, c3 = 0;
  QDate data;
  int numRata = 0;
};
using Rows = std::map<QString, Stored>;

#define EXPECT_AMOUNTS(r, a1, a2, a3) \
  do { \
    EXPECT_NEAR((r).i1, a1, 1e-9); \
    EXPECT_NEAR((r).i2, a2, 1e-9); \
    EXPECT_NEAR((r).i3, a3, 1e-9); \
  } while (0)

// Two digits, as the numbered fields are named.
inline QString NN(int n) { return QString("%1").arg(n, 2, 10, QChar('0')); }

class TotalsTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) return;
    Init();
    ASSERT_TRUE(Stops().isEmpty()) << Stops().join(" | ").toStdString();
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    LiberaDMICalcoloTotaliDocs();
    engine = GetDMICalcoloTotaliDocs();
  }
  void TearDown() override {
    LiberaDMICalcoloTotaliDocs();
    headers.clear();
    rules.reset();
    DMIBaseTest::TearDown();
  }

  // Stores a header of the type with the values given (key 1 unless given)
  // and answers it opened on its one record.
  TDataSet* Header(int tipo, QVariantMap values) {
    const TTipoDocTotali* t = TrovaTipoDocTotali(tipo);
    const QString chiave = QLatin1String(t->ChiaveTesta);
    if (!values.contains(chiave)) values[chiave] = 1;
    QStringList colonne, segnaposti;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      colonne << it.key();
      segnaposti << ":" + it.key();
    }
    company->ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(QLatin1String(t->TabellaTeste), colonne.join(", "), segnaposti.join(", ")),
                     values);
    auto ds = std::make_unique<TXSQLDataSet>();
    ds->SetSQLConnection(company.get());
    ds->SetCommandText(QStringLiteral("SELECT * FROM %1 WHERE %2 = %3")
                           .arg(QLatin1String(t->TabellaTeste), chiave, values[chiave].toString()));
    ds->Open();
    headers.push_back(std::move(ds));
    return headers.back().get();
  }

  // A header of the type with the usual identification: causal FV, number
  // 15 of 01/03/2026 (external date 20/02/2026), euro, payment RD.
  static QVariantMap Usual(int tipo, QVariantMap extra = {}) {
    const TTipoDocTotali* t = TrovaTipoDocTotali(tipo);
    QVariantMap v{{"Anno", 2026},
                  {"Serie", 1},
                  {"Numero", 15},
                  {"IdCausale", "FV"},
                  {"DataDocumento", QDate(2026, 3, 1)},
                  {"DataDocEsterno", QDate(2026, 2, 20)},
                  {"DataPagamento", QDate(2026, 3, 5)},
                  {"IdDivisa", "EUR"},
                  {"Cambio", 1},
                  {"IdPagamento", "RD"}};
    v[t->Cliente ? "IdClienteTp" : "IdFornitoreTp"] = t->Cliente ? "CL" : "FO";
    v[t->Cliente ? "IdCliente" : "IdFornitore"] = t->Cliente ? "C0001" : "F0001";
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v[it.key()] = it.value();
    return v;
  }

  TXParam_TotaliDocs Read(int tipo, TDataSet* header) {
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = tipo;
    p.DST = header;
    engine->LeggiTestaDocumento(p);
    return p;
  }

  // The rows of a totals table as stored.
  Rows StoredRows(const QString& table) {
    Rows out;
    QSqlQuery q = company->ExecSQL("SELECT * FROM " + table);
    while (q.next()) {
      auto v = [&](const char* c) { return q.value(c); };
      const DayNumber data = sqlrows::DayOf(v("Data"));
      out[v("TipoRecord").toString() + " " + v("Progressivo").toString()] =
          Stored{v("Codice").toString(),        v("Importo1").toDouble(),
                 v("Importo2").toDouble(),      v("Importo3").toDouble(),
                 v("Controvalore1").toDouble(), v("Controvalore2").toDouble(),
                 v("Controvalore3").toDouble(), data ? dateFromDayNumber(data) : QDate(),
                 v("NumRata").toInt()};
    }
    return out;
  }

  std::unique_ptr<TDMIBbas> rules;
  TDMICalcoloTotaliDocs* engine = nullptr;
  std::vector<std::unique_ptr<TXSQLDataSet>> headers;
};

inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }

}  // namespace totalstest
