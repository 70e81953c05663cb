// Courier movements on the DEMO company (carrier S01, tariff T1 of 2025 and
// 2026 with brackets of 10, 18.5 and 30 kg): the bracket and tariff of a
// shipped note, the collection fee against the guaranteed minimum, the
// yearly movement number drawn once, and the refusals.
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BCor.h"

#include <gtest/gtest.h>

#include <QDate>
#include <memory>

#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "BaseTestValues.h"

using namespace tavotest;

using basetest::Dt;

namespace {

// Fixture for the tests below: the courier rules and an open movement data set, both on the
// company's connection. They are given the database by plain pointer, so they must be gone before
// the company is; TearDown keeps that order.
class CourierMovementsTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Skipping here leaves the other members null. The test body does not run, but TearDown still
    // does, and resetting a null pointer does nothing.
    if (!company) GTEST_SKIP();
    FormatiApplicazione().SetDecimali(fnValoreIT, 2);
    presenter = std::make_shared<TRecordingMessagePresenter>();
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
    // A cash-on-delivery payment.
    company->ExecSQL(
        "INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, "
        "FlSpeseIncasso) VALUES ('CA', 'Contrassegno', 1, 'CR', 0)");
    company->ExecSQL(
        "INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento) VALUES ('CONT', "
        "'Contrassegno', 'CA')");
    rules.reset(CreaDMIBCor(nullptr));
    ASSERT_NE(rules, nullptr);
    rules->SetDatabase(company.get());
    mov = Movimenti(*company);
  }
  void TearDown() override {
    mov.reset();
    rules.reset();
    installed.reset();
    CompanyDatabaseTest::TearDown();
  }
  // The condition 1 = 0 holds for no row, so the set opens on MovCorrieri without a record. The
  // caller must keep db alive longer than the returned set.
  static std::unique_ptr<TXClientTable> Movimenti(TXDatabase& db) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(&db);
    t->SetXTableName("MovCorrieri");
    t->SetXWhereVuoto("1 = 0");
    t->Open();
    return t;
  }
  // A shipped delivery note of C0001 by carrier S01 on tariff T1.
  static std::unique_ptr<TXCustomClientDataSet> Bolla(int numero, double peso, QDateTime data = Dt(2026, 3, 10),
                                                      const char* pagamento = "CONT") {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const char* f :
         {"IdSpedizione1", "IdTariffa", "IdTipoTrasporto", "IdPagamento", "NumContrassegno", "IdCliente", "IdDivisa"})
      ds->FieldDefs().Add(f, ftWideString, 20);
    for (const char* f : {"KBolleCliT", "Anno", "Serie", "Numero", "NumeroColli"}) ds->FieldDefs().Add(f, ftInteger, 0);
    ds->FieldDefs().Add("PesoLordo", ftFloat, 0);
    ds->FieldDefs().Add("DataDocumento", ftDateTime, 0);
    ds->CreateDataSet();
    // The values go in the order of the definitions above: seven texts, five integers, weight,
    // date. Bolla(7, 12) gives key 107, year 2026 taken from the date, series 1 and number 7. A
    // new field needs its value at the same place.
    ds->AppendRecord({"S01", "T1", "3", pagamento, "C-77", "C0001", "EUR", 100 + numero, data.date().year(), 1, numero,
                      2, peso, data});
    ds->First();
    return ds;
  }
  // A NULL comes back as -1, so it cannot pass for the 0 that several checks expect. Parsing the
  // text avoids a detour through a double before the exact comparisons.
  long double Amount(const QString& sql) {
    const QVariant v = company->ScalarValue(sql);
    if (v.isNull()) return -1;
    long double x = 0;
    EXPECT_TRUE(parseDecimalText(v.toString().toStdString(), x)) << v.toString().toStdString();
    return x;
  }
  int Count() { return company->ScalarValue("SELECT COUNT(*) FROM MovCorrieri").toInt(); }
  // The prefix tells information (i:) from the other icons (!:), so a comparison covers the kind
  // of message as well as its text. Messages pile up until the presenter is cleared.
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : presenter->Shown())
      texts << QString(r.icon == TMessageIcon::Information ? "i: " : "!: ") + r.text;
    return texts;
  }

  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> installed;
  std::unique_ptr<TDMIBCor> rules;
  std::unique_ptr<TXClientTable> mov;
};

TEST_P(CourierMovementsTest, TariffBracketAndCollectionFee) {
  struct Case {
    const char* name;
    double peso;
    QDateTime data;
    const char* pagamento;
    const char* minimo;  // the 2026 tariff's guaranteed minimum
    long double tariffa, diritto, minimoMov, contrassegno;
  };
  // The fee is 2% of 1000, that is 20. Below a minimum of 25 it becomes 0 and the 25 is stored
  // instead; a minimum of 20 is just reached, so the fee stays and the stored minimum is 0. A
  // weight equal to a bracket stays in it (18.5 kg costs 8), while 18.6 kg moves up to the 30 kg
  // one (10).
  const Case cases[] = {
      {"exactly a bracket", 18.5, Dt(2026, 3, 10), "CONT", "0", 8, 20, 0, 1000},
      {"the latest tariff valid at the date", 18.5, Dt(2025, 6, 1), "CONT", "0", 7, 20, 0, 1000},
      {"above a bracket", 18.6, Dt(2026, 3, 10), "CONT", "0", 10, 20, 0, 1000},
      {"below the guaranteed minimum", 18.5, Dt(2026, 3, 10), "CONT", "25", 8, 0, 25, 1000},
      {"equal to the guaranteed minimum", 18.5, Dt(2026, 3, 10), "CONT", "20", 8, 20, 0, 1000},
      {"no cash on delivery", 18.5, Dt(2026, 3, 10), "RD", "0", 8, 0, 0, 0},
  };
  // The case dated 2025 draws its number from that year's counter, so the row must exist. A year
  // without one is refused, as the 2027 case of DocumentsWithoutAMovement shows.
  company->ExecSQL("INSERT INTO ProtSpedizioni (Anno, Progressivo) VALUES (2025, 0)");
  int numero = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    company->ExecSQL(QString("UPDATE TariffeSpedT SET ImpMinimoGar = %1 WHERE KTariffaSpedT = 2").arg(c.minimo));
    auto bolla = Bolla(++numero, c.peso, c.data, c.pagamento);
    EXPECT_TRUE(rules->AggiornaMovCorrieri(mov.get(), bolla.get(), tipodoc::kBollaCliente, 1000));
    EXPECT_EQ(Shown(), QStringList());
    const QString where = QString(" FROM MovCorrieri WHERE Numero = %1").arg(numero);
    EXPECT_EQ(Amount("SELECT Tariffa" + where), c.tariffa);
    EXPECT_EQ(Amount("SELECT DirittoIncasso" + where), c.diritto);
    EXPECT_EQ(Amount("SELECT ImpMinimoGar" + where), c.minimoMov);
    EXPECT_EQ(Amount("SELECT ImpContrassegno" + where), c.contrassegno);
    EXPECT_EQ(Amount("SELECT PercIncasso" + where), c.contrassegno ? 2 : 0);
    EXPECT_EQ(company->ScalarValue("SELECT IdSpedizione" + where).toString(), "S01");
    EXPECT_EQ(company->ScalarValue("SELECT NumContrassegno" + where).toString(), "C-77");
  }
}

TEST_P(CourierMovementsTest, OneNumberPerMovementDrawnOnce) {
  auto prima = Bolla(1, 12);
  // The fee follows the total: 2% of 500 is 10 here, and 2% of 600 is the 12 found after the
  // second save.
  ASSERT_TRUE(rules->AggiornaMovCorrieri(mov.get(), prima.get(), tipodoc::kBollaCliente, 500));
  // Saved again with another total: the same movement, the same number.
  ASSERT_TRUE(rules->AggiornaMovCorrieri(mov.get(), prima.get(), tipodoc::kBollaCliente, 600));
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(company->ScalarValue("SELECT NumMovimento FROM MovCorrieri WHERE Numero = 1").toInt(), 1);
  EXPECT_EQ(Amount("SELECT DirittoIncasso FROM MovCorrieri WHERE Numero = 1"), 12);
  // Paid otherwise after all: the cash-on-delivery fields go back to 0.
  auto rimessa = Bolla(1, 12, Dt(2026, 3, 10), "RD");
  ASSERT_TRUE(rules->AggiornaMovCorrieri(mov.get(), rimessa.get(), tipodoc::kBollaCliente, 600));
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Amount("SELECT DirittoIncasso FROM MovCorrieri WHERE Numero = 1"), 0);
  EXPECT_EQ(Amount("SELECT ImpContrassegno FROM MovCorrieri WHERE Numero = 1"), 0);

  // A second program on its own connection draws the next number.
  auto other = OpenCompanyDatabase(*db);
  std::unique_ptr<TDMIBCor> otherRules(CreaDMIBCor(nullptr));
  otherRules->SetDatabase(other.get());
  auto otherMov = Movimenti(*other);
  auto seconda = Bolla(2, 12);
  // The commit must come before the third note is saved, because that draw has to find the counter
  // already at 2.
  other->StartTransaction();
  ASSERT_TRUE(otherRules->AggiornaMovCorrieri(otherMov.get(), seconda.get(), tipodoc::kBollaCliente, 500));
  other->Commit();
  auto terza = Bolla(3, 12);
  ASSERT_TRUE(rules->AggiornaMovCorrieri(mov.get(), terza.get(), tipodoc::kBollaCliente, 500));
  EXPECT_EQ(company->ScalarValue("SELECT NumMovimento FROM MovCorrieri WHERE Numero = 2").toInt(), 2);
  EXPECT_EQ(company->ScalarValue("SELECT NumMovimento FROM MovCorrieri WHERE Numero = 3").toInt(), 3);
  // Five saves but three documents: the counter moved just for the first save of each.
  EXPECT_EQ(company->ScalarValue("SELECT Progressivo FROM ProtSpedizioni WHERE Anno = 2026").toInt(), 3);
  // Reset by hand, because at the end of the scope the second module would be destroyed after the
  // assignment below. The global is then pointed back at the module that is still alive.
  otherMov.reset();
  otherRules.reset();
  DMIBCor = rules.get();
}

TEST_P(CourierMovementsTest, DocumentsWithoutAMovement) {
  struct Case {
    const char* name;
    const char* campo;
    QVariant valore;
    bool expected;
    QStringList shown;
  };
  // True means the document can go on without a movement; false comes from the failed number draw.
  // 31 kg is above the last bracket of 30. In the 2027 case the date stays 10 March 2026, so a
  // tariff is found and the counter alone is missing: its year comes from the Anno field.
  const Case cases[] = {
      {"sent by the sender", "IdTipoTrasporto", "1", true, {}},
      {"no carrier", "IdSpedizione1", "", true, {}},
      {"no tariff", "IdTariffa", "", true, {}},
      {"no bracket holds the weight",
       "PesoLordo",
       31.0,
       true,
       {"!: Tariffa non trovata. Documento:2026-1-7\nNon verra' generato il movimento per la gestione corrieri"}},
      {"another carrier's tariff",
       "IdSpedizione1",
       "POS",
       true,
       {"!: Tariffa non trovata. Documento:2026-1-7\nNon verra' generato il movimento per la gestione corrieri"}},
      {"a year without numbers", "Anno", 2027, false, {"i: Errore in lettura protocolli spedizione"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter->Clear();
    auto bolla = Bolla(7, 12);
    bolla->Edit();
    bolla->FieldByName(c.campo)->SetValue(c.valore);
    bolla->Post();
    EXPECT_EQ(rules->AggiornaMovCorrieri(mov.get(), bolla.get(), tipodoc::kBollaCliente, 100), c.expected);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Count(), 0);
    // A refusal must leave the shared data set out of insert or edit and without a record, or the
    // next document would start on a half-made row.
    EXPECT_EQ(mov->State(), dsBrowse);
    EXPECT_EQ(mov->RecordCount(), 0);
  }
}

TEST_P(CourierMovementsTest, DeletedAndCollected) {
  auto bolla = Bolla(4, 5);
  // The states are 0 for no movement, 1 for one not yet collected and 2 once DataIncasso is set.
  EXPECT_EQ(rules->TestMovCorrieri(tipodoc::kBollaCliente, 2026, 1, 4), 0);
  ASSERT_TRUE(rules->AggiornaMovCorrieri(mov.get(), bolla.get(), tipodoc::kBollaCliente, 100));
  EXPECT_EQ(rules->TestMovCorrieri(tipodoc::kBollaCliente, 2026, 1, 4), 1);
  // The document type is part of the key: an invoice with the same year, series and number has no
  // movement.
  EXPECT_EQ(rules->TestMovCorrieri(tipodoc::kFatturaCliente, 2026, 1, 4), 0);
  company->ExecSQL("UPDATE MovCorrieri SET DataIncasso = :d", {{"d", Dt(2026, 3, 20)}});
  EXPECT_EQ(rules->TestMovCorrieri(tipodoc::kBollaCliente, 2026, 1, 4), 2);

  // Deletion does not look at the collection: this movement has its DataIncasso and still goes. A
  // caller that must keep collected movements has to ask TestMovCorrieri first.
  EXPECT_TRUE(rules->EliminaMovCorrieri(mov.get(), bolla.get(), tipodoc::kBollaCliente));
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_FALSE(rules->EliminaMovCorrieri(mov.get(), bolla.get(), tipodoc::kBollaCliente));
  EXPECT_EQ(Shown(), QStringList{"i: Errore in lettura movimento corriere"});
  EXPECT_EQ(rules->TestMovCorrieri(tipodoc::kBollaCliente, 2026, 1, 4), 0);
}

TAVO_INSTANTIATE_BACKENDS(CourierMovementsTest);

}  // namespace
