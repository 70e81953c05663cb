// Stock protocol numbers: the counter of a year, taken inside or outside the
// caller's transaction and by two connections at once, and the protocol of a
// document header by its causal.
#include <QSqlQuery>
#include <mutex>
#include <set>
#include <thread>

#include "StockFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "support/TestConnections.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;

class StockProtocolsTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    // With the counter at 41, the first number drawn in every test is 42, and an unchanged 41
    // means that nothing was drawn.
    Exec("UPDATE ProtMagazzino SET Progressivo = 41 WHERE Esercizio = 2026");
  }
  // Reads the counter back from the table, so a test can compare the number handed out with the
  // number stored.
  int Stored(int anno = 2026) {
    return Int(QString("SELECT Progressivo FROM ProtMagazzino WHERE Esercizio = %1").arg(anno));
  }

  // A header as a document editor holds it, posted and browsing.
  void Header(TXCustomClientDataSet& ds, int tipo, const QString& causale, const QDate& data) {
    // Kind 99 is a stock movement, which keeps its date in DataMovimento and its number in
    // Esercizio and Protocollo. Every other kind gets DataDocumento and a single ProtMagazzino
    // column.
    const bool movimento = tipo == 99;
    ds.FieldDefs().Add("IdCausale", ftWideString, 4);
    ds.FieldDefs().Add(movimento ? "DataMovimento" : "DataDocumento", ftDateTime, 0);
    for (const char* f :
         movimento ? std::vector<const char*>{"Esercizio", "Protocollo"} : std::vector<const char*>{"ProtMagazzino"})
      ds.FieldDefs().Add(f, ftInteger, 0);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("IdCausale")->SetAsString(causale);
    // The date carries a time of 10:30, so finding the year has to work with a fractional day too.
    ds.FieldByName(movimento ? "DataMovimento" : "DataDocumento")->SetAsDateTime(QDateTime(data, QTime(10, 30)));
    if (movimento) {
      ds.FieldByName("Esercizio")->SetAsInteger(0);
      ds.FieldByName("Protocollo")->SetAsInteger(0);
    } else {
      ds.FieldByName("ProtMagazzino")->SetAsInteger(0);
    }
    // Post brings the dataset back to browse. The tests rely on this: a later dsEdit can only come
    // from the call under test.
    ds.Post();
  }
};

TEST_P(StockProtocolsTest, NextNumberOfAYear) {
  int numero = 0;
  ASSERT_TRUE(mag->SetProtocolloMagazzino(2026, 0, numero));
  EXPECT_EQ(numero, 42);
  EXPECT_EQ(Stored(), 42);
  // By the date when no year is given.
  ASSERT_TRUE(mag->SetProtocolloMagazzino(0, Day(2026, 5, 5), numero));
  // Year 0 makes the call take the year from the date, here 5 May 2026, so the same counter moves
  // on from 42 to 43.
  EXPECT_EQ(numero, 43);
  // Called without a transaction, the draw must finish whatever transaction it opens itself.
  EXPECT_FALSE(company->InTransaction());
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(StockProtocolsTest, TheCallersTransactionOwnsTheNumber) {
  company->StartTransaction();
  int numero = 0;
  ASSERT_TRUE(mag->SetProtocolloMagazzino(2026, 0, numero));
  EXPECT_EQ(numero, 42);
  EXPECT_TRUE(company->InTransaction());  // neither committed nor rolled back
  company->Rollback();
  // The increment belongs to the caller's transaction, so its rollback brings the counter back to
  // 41 and the next draw hands out 42 a second time.
  EXPECT_EQ(Stored(), 41);
  ASSERT_TRUE(mag->SetProtocolloMagazzino(2026, 0, numero));
  EXPECT_EQ(numero, 42);
  // A failure inside the caller's transaction leaves it open too.
  company->StartTransaction();
  // There is no counter row for 2031, so this draw fails.
  EXPECT_FALSE(mag->SetProtocolloMagazzino(2031, 0, numero));
  EXPECT_TRUE(company->InTransaction());
  // The transaction is still the caller's to close after the failure, and the test ends it here.
  company->Commit();
}

TEST_P(StockProtocolsTest, MissingYearRow) {
  // A value other than 0 goes in, to show that a failed draw resets the number instead of leaving
  // the old one.
  int numero = 5;
  EXPECT_FALSE(mag->SetProtocolloMagazzino(2031, 0, numero));
  EXPECT_EQ(numero, 0);
  EXPECT_FALSE(company->InTransaction());
  EXPECT_EQ(Shown(), QStringList{QString::fromUtf8(stockmsg::kErroreProtocolli) +
                                 "Errore in lettura protocolli di magazzino esercizio <2031>"});
  // Clears the first message, because the comparison below is against the whole list shown.
  presenter->Clear();
  numero = 5;
  EXPECT_FALSE(mag->SetProtocolloMagazzino(0, Day(2024, 5, 5), numero));  // closed year
  EXPECT_EQ(numero, 0);
  EXPECT_EQ(Shown(), QStringList{stockmsg::EsercizioChiuso(2024)});
}

TEST_P(StockProtocolsTest, TwoConnectionsNeverShareANumber) {
  if (backend() != tavotest::Backend::PostgreSQL) GTEST_SKIP() << "concurrent writers: PostgreSQL";
  constexpr int kDraws = 50;
  std::vector<int> numbers[2];
  bool failed[2] = {false, false};
  // Each session draws through its own TDMIBMag and writes only to the elements at its own index,
  // so the two never touch the same vector or flag.
  stocktest::DueSessioni<TDMIBMag>(*db, [&](int index, TDMIBMag& own, TXDatabase&) {
    for (int i = 0; i < kDraws; ++i) {
      int numero = 0;
      // A failed draw is only noted here and is checked once both sessions are over.
      if (!own.SetProtocolloMagazzino(2026, 0, numero)) failed[index] = true;
      numbers[index].push_back(numero);
    }
  });
  EXPECT_FALSE(failed[0] || failed[1]);
  const std::set<int> seen = stocktest::Distinti(numbers);
  // Two sessions of 50 draws must give 100 different numbers. With 42 as the lowest and 141 as the
  // highest (41 + 100), the range has neither duplicates nor gaps.
  EXPECT_EQ(seen.size(), 2u * kDraws);
  EXPECT_EQ(*seen.begin(), 42);
  EXPECT_EQ(*seen.rbegin(), 141);
  EXPECT_EQ(Stored(), 141);
}

// The blocks share one counter and depend on their order: the delivery note takes 42 and the
// invoice 43, the next two headers take none, and the movement takes 44.
TEST_P(StockProtocolsTest, HeaderProtocolByItsCausal) {
  {  // a delivery note whose causal moves stock: in edit, not posted
    TXCustomClientDataSet testa;
    Header(testa, 0, "DV", QDate(2026, 5, 5));
    ASSERT_TRUE(mag->GetProtocolloMagazzino(tipodoc::kBollaCliente, &testa));
    // The number is written to the header but not posted, so the caller still has to post or
    // cancel the edit.
    EXPECT_EQ(testa.State(), dsEdit);
    EXPECT_EQ(testa.FieldByName("ProtMagazzino")->AsInteger(), 42);
    EXPECT_EQ(Stored(), 42);
  }
  {  // an invoice causal moving stock
    TXCustomClientDataSet testa;
    Header(testa, 1, "FTA", QDate(2026, 5, 5));
    ASSERT_TRUE(mag->GetProtocolloMagazzino(tipodoc::kFatturaCliente, &testa));
    EXPECT_EQ(testa.FieldByName("ProtMagazzino")->AsInteger(), 43);
  }
  {  // no stock causal: nothing done
    TXCustomClientDataSet testa;
    Header(testa, 0, "DDT", QDate(2026, 5, 5));
    ASSERT_TRUE(mag->GetProtocolloMagazzino(tipodoc::kBollaCliente, &testa));
    // Success with the header still in browse means that no number was needed. A caller cannot
    // read a true result as proof that one was assigned.
    EXPECT_EQ(testa.State(), dsBrowse);
    EXPECT_EQ(testa.FieldByName("ProtMagazzino")->AsInteger(), 0);
  }
  {  // an order: no stock, nothing looked at
    TXCustomClientDataSet testa;
    Header(testa, 2, "XX", QDate(2026, 5, 5));
    ASSERT_TRUE(mag->GetProtocolloMagazzino(tipodoc::kOrdineCliente, &testa));
    EXPECT_EQ(testa.State(), dsBrowse);
    EXPECT_EQ(testa.FieldByName("ProtMagazzino")->AsInteger(), 0);
  }
  {  // a stock movement takes year and protocol
    TXCustomClientDataSet testa;
    Header(testa, 99, "SV", QDate(2026, 5, 5));
    ASSERT_TRUE(mag->GetProtocolloMagazzino(tipodoc::kMovimentoMagazzino, &testa));
    // The year comes from the movement's date and replaces the 0 set by the helper.
    EXPECT_EQ(testa.FieldByName("Esercizio")->AsInteger(), 2026);
    EXPECT_EQ(testa.FieldByName("Protocollo")->AsInteger(), 44);
  }
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(Stored(), 44);
}

TEST_P(StockProtocolsTest, HeaderProtocolRefusals) {
  // Each refusal shows exactly one message and leaves the header in browse, so the caller has no
  // half-made edit to cancel.
  const struct {
    const char* name;
    int tipo;
    const char* causale;
    QDate data;
    const char* shown;
  } cases[] = {
      {"movement without causal", 99, "", QDate(2026, 5, 5), "Causale movimento non presente"},
      {"unknown causal", 0, "XX", QDate(2026, 5, 5), "Causale <XX> non esistente"},
      {"unknown stock causal", 99, "XX", QDate(2026, 5, 5), "Causale <XX> non esistente"},
      {"closed year", 0, "DV", QDate(2024, 5, 5), "Esercizio di magazzino chiuso <2024>"},
      {"no year", 0, "DV", QDate(2031, 5, 5),
       "Protocolli di magazzino non trovati per la data specificata <05/05/2031>"},
  };
  for (const auto& c : cases) {
    // The presenter gathers messages across calls, so it is emptied before each case.
    presenter->Clear();
    TXCustomClientDataSet testa;
    Header(testa, c.tipo, c.causale, c.data);
    EXPECT_FALSE(mag->GetProtocolloMagazzino(c.tipo, &testa)) << c.name;
    EXPECT_EQ(testa.State(), dsBrowse) << c.name;
    EXPECT_EQ(Shown(), QStringList{QString::fromUtf8(c.shown)}) << c.name;
  }
  // None of the refusals may use up a number, not even those for a valid causal with an unusable
  // year.
  EXPECT_EQ(Stored(), 41);
}

TAVO_INSTANTIATE_BACKENDS(StockProtocolsTest);

}  // namespace
