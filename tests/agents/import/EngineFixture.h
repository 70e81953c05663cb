/*
 * Joins the business modules and one engine to a single company database, and gives the tests
 * short ways to prepare options, master data and documents. SetUp first lets the base fixture open
 * the company, then connects the modules, and builds the engine last; TearDown rolls back first
 * and then releases them in the opposite direction. Heads and rows are made in the engine's own
 * client tables, so a test and the engine's steps work on the same record. Options are written to
 * the database, and the engine sees them once InitVariabiliCFG copies them.
 */
#pragma once
// The document generation engine on the DEMO company with the business
// modules it calls; every case runs inside a transaction that TearDown rolls
// back, as a driver's failed document would be.

#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/DMIBaseTestSupport.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <algorithm>
#include <memory>

namespace enginetest {

// Gives an expected date in the same form that DayOf returns, so the two can be compared directly.
inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }

class EngineTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // The skip returns from this function only. A derived SetUp that calls it must test company
    // itself before it goes on.
    if (!company) GTEST_SKIP() << "backend not available";
    Init();
    // A failure here returns before any module exists, which TearDown tolerates because resetting
    // an empty pointer does nothing.
    ASSERT_TRUE(Stops().isEmpty()) << Stops().join(" | ").toStdString();
    bbas.reset(CreaDMIBbas(nullptr));
    bbas->SetDatabase(company.get());
    sbas.reset(CreaDMISBas(nullptr));
    sbas->SetDatabase(company.get());
    sven.reset(CreaDMISVen(nullptr));
    sven->SetDatabase(company.get());
    sorc.reset(CreaDMISOrc(nullptr));
    sorc->SetDatabase(company.get());
    sofc.reset(CreaDMISOfc(nullptr));
    sofc->SetDatabase(company.get());
    bmag.reset(CreaDMIBMag(nullptr));
    bmag->SetDatabase(company.get());
    bpra.reset(CreaDMIBPra(nullptr));
    bpra->SetDatabase(company.get());
    // The engine receives a plain pointer to the company, so the company has to outlive it.
    engine = std::make_unique<TFXzqvAgentiDMGeneraDocumenti>(nullptr, company.get());
    // Drops whatever was shown during the set-up, so that a test finds only its own messages.
    presenter->Clear();
  }
  void TearDown() override {
    // The company is null after a skip. The rollback comes before the releases, while the modules
    // and the engine are still alive.
    if (company && company->InTransaction()) company->Rollback();
    engine.reset();
    // The totals module is not held by a member of this fixture, so it has its own release call.
    LiberaDMICalcoloTotaliDocs();
    bpra.reset();
    bmag.reset();
    sofc.reset();
    sorc.reset();
    sven.reset();
    sbas.reset();
    bbas.reset();
    DMIBaseTest::TearDown();
  }

  // The options of one configuration section, replaced or added one by one.
  void SetOption(const QString& modulo, const QString& num, const QString& nome, const QString& valore) {
    const QVariantMap key{{"m", modulo}, {"n", num}};
    const QVariant v =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n", key);
    // Options are stored as one name=value per line. Both kinds of line end are accepted and empty
    // lines are dropped.
    QStringList righe = v.toString().split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    // An earlier entry of the same name, in any letter case, is removed before the new one is
    // added. Setting NumDayVal to 30 and then to 0 thus leaves the single line NumDayVal=0.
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
    // The configuration object is cleared so that the next read takes the new text from the
    // database.
    if (XZT4Config) XZT4Config->Clear();
  }
  void Exec(const QString& sql, const QVariantMap& p = {}) { company->ExecSQL(sql, p); }
  QVariant Scalar(const QString& sql, const QVariantMap& p = {}) { return company->ScalarValue(sql, p); }
  long double Amount(const QString& sql, const QVariantMap& p = {}) { return sqlrows::AmountOf(Scalar(sql, p)); }
  // The map keys serve both as column names and as placeholder names. The values are bound, while
  // table and columns go into the SQL text as they are.
  void Insert(const QString& table, const QVariantMap& values) {
    QStringList colonne, segnaposti;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      colonne << it.key();
      segnaposti << ":" + it.key();
    }
    Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, colonne.join(", "), segnaposti.join(", ")),
         values);
  }
  // A delivery address of a customer.
  void Destination(const QString& customer, int id, const QVariantMap& values = {}, int flTipo = 0) {
    // The key fields, type and name are set after the caller's values and so win over them.
    QVariantMap v = values;
    v["IdContoTp"] = "CL";
    v["IdConto"] = customer;
    v["IdDestinazione"] = id;
    v["FlTipo"] = flTipo;
    v["RagioneSociale"] = "Destinazione " + QString::number(id);
    Insert("Destinazioni", v);
  }

  // A new head of a kind in insert, with the fields given.
  TDataSet* NewHead(int kind, const QVariantMap& values) {
    // The head lives in the engine's one table for this kind. Reopening it empty discards the
    // previous head, so an earlier pointer from this method now shows the new record. The head is
    // returned still in insert, and the caller decides whether to post it.
    TXClientTable* t = engine->TabellaTeste(kind);
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(t);
    t->Append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) t->FieldByName(it.key())->SetValue(it.value());
    return t;
  }
  // Works like NewHead on the row table. The caller must post the row before asking for the next
  // one, because reopening drops a pending record.
  TDataSet* NewRow(int kind, const QVariantMap& values) {
    TXClientTable* t = engine->TabellaRighe(kind);
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(t);
    t->Append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) t->FieldByName(it.key())->SetValue(it.value());
    return t;
  }
  static QString Text(TDataSet* ds, const char* f) { return TestoCampo(ds, QString::fromLatin1(f)); }
  static int Int(TDataSet* ds, const char* f) { return InteroCampo(ds, QString::fromLatin1(f)); }
  static long double Num(TDataSet* ds, const char* f) { return NumeroCampo(ds, QString::fromLatin1(f)); }
  static DayNumber DayOf(TDataSet* ds, const char* f) { return generadoc::Giorno(ds, QString::fromLatin1(f)); }
  QString Messages() const { return Shown().join(" | "); }

  std::unique_ptr<TDMIBbas> bbas;
  std::unique_ptr<TDMISBas> sbas;
  std::unique_ptr<TDMISVen> sven;
  std::unique_ptr<TDMISOrc> sorc;
  std::unique_ptr<TDMISOfc> sofc;
  std::unique_ptr<TDMIBMag> bmag;
  std::unique_ptr<TDMIBPra> bpra;
  std::unique_ptr<TFXzqvAgentiDMGeneraDocumenti> engine;
};

}  // namespace enginetest
