// Open items: amounts, state, balance and regrouping of instalments, the item
// counters, the allocation of a movement over open instalments, exposure,
// split-payment VAT and the collected amounts of reissued bills.
#include <set>

#include "AccountingFixture.h"
#include "erp/accounting/DMI_BPCF.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "support/CompanyDatabase.h"

namespace {

using accountingtest::Day;
using Cols = std::vector<std::pair<const char*, QVariant>>;

using accountingtest::At;

// Fixture for the open-item module. Tests write instalments straight into Scadenze with Row and
// Rata, call the module, and check the rows it leaves behind.
class OpenItemsTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
  }
  void TearDown() override {
    // The tables work on the company connection through a plain pointer, so they are released
    // first, then the module, then the base.
    for (auto* t : {&scad, &scadNew, &provvT, &provvR, &provvTNew, &provvRNew}) t->reset();
    pcf.reset();
    AccountingTest::TearDown();
  }

  // One Scadenze row of the customer item 2026/50 unless the columns say
  // otherwise; answers its key.
  int Row(const Cols& cols) {
    // Keys are raised before use, so the first is 500001, well away from the low keys of the demo
    // rows such as 2.
    QVariantMap v{{"KScadenze", ++key},
                  {"TipoScadenza", 1},
                  {"Esercizio", 2026},
                  {"Protocollo", 50},
                  {"NumRata", 1},
                  {"IdContoTp", "CL"},
                  {"IdConto", "C0001"},
                  {"IdTipoMovimento", "RD"},
                  {"DataScadenza", At(2026, 6, 30)},
                  {"IdDivisa", "EUR"},
                  {"Cambio", 1},
                  {"DataMovimento", At(2026, 5, 2)},
                  {"DataDocumento", At(2026, 5, 2)},
                  {"NumDocumento", "21"}};
    // Amounts and flags default to 0 so that sums and comparisons do not meet NULL. KEffetto is
    // not in the list, which is why the regrouping test reads it through COALESCE.
    for (const char* a : {"Dare", "Avere", "Esposizione", "DareDiv", "AvereDiv", "EsposizioneDiv", "EsercizioEP",
                          "ProtocolloEP", "EsitoEffetto", "FlEffetto", "KMovCon", "FlStato", "FlLibero01", "FlGenProvv",
                          "FlScadVista", "FlOrigine", "ImportoRit", "CValoreRit"})
      v.insert(a, 0);
    // Applied after the defaults, because inserting an existing name replaces its value. A column
    // given twice ends with its last value, which the exposure test relies on.
    for (const auto& [name, value] : cols) v.insert(name, value);
    QStringList names, marks;
    for (auto it = v.begin(); it != v.end(); ++it) {
      names << it.key();
      marks << ":" + it.key();
    }
    company->ExecSQL("INSERT INTO Scadenze (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", v);
    return key;
  }
  // A customer instalment of the amount in debit (both currencies).
  int Rata(int rata, double amount, int protocollo = 50) {
    return Row({{"NumRata", rata}, {"Dare", amount}, {"DareDiv", amount}, {"Protocollo", protocollo}});
  }
  // The caller owns the table returned, already open, and must release it before the connection
  // goes.
  std::unique_ptr<TXClientTable> Client(const char* table, const char* vuoto) {
    auto t = std::make_unique<TXClientTable>();
    t->SetXTableName(table);
    t->SetXWhereVuoto(vuoto);
    t->SetDBConnection(company.get());
    t->Open();
    return t;
  }
  // Calling this again replaces all six tables with freshly opened ones, dropping whatever the
  // previous allocation left in them.
  void OpenAllocationTables() {
    scad = Client("Scadenze", "KScadenze = -1");
    scadNew = Client("Scadenze", "KScadenze = -1");
    provvT = Client("ProvvigioniT", "KProvviT = -1");
    provvR = Client("ProvvigioniR", "KProvviR = -1");
    provvTNew = Client("ProvvigioniT", "KProvviT = -1");
    provvRNew = Client("ProvvigioniR", "KProvviR = -1");
  }
  // Runs an allocation without naming a target item or instalment (the three zeros). Tables are
  // opened only when scad is empty, so a test that wants fresh ones resets scad first.
  bool Ripartisci(int k, int tipoAss, const TImportiRipartizione& importi = {}, int tipoPartita = 1) {
    if (!scad) OpenAllocationTables();
    return pcf->RipartizioneDoc(k, tipoPartita, tipoAss, scad.get(), scadNew.get(), provvT.get(), provvR.get(),
                                provvTNew.get(), provvRNew.get(), importi, 0, 0, 0);
  }
  // "rata:amount" of the rows an allocation wrote on the item, by instalment.
  QStringList Nuove(int protocollo = 50) {
    // Row writes FlLibero01 as 0 and the allocation sets it to 1 on the rows it creates, which is
    // what separates them from the test's own rows.
    QStringList out;
    QSqlQuery r = company->ExecSQL(
        QString("SELECT NumRata, AvereDiv FROM Scadenze WHERE Protocollo = %1 AND FlLibero01 = 1 ORDER BY NumRata, "
                "KScadenze")
            .arg(protocollo));
    while (r.next()) out << QString("%1:%2").arg(r.value(0).toInt()).arg(r.value(1).toDouble());
    return out;
  }
  // The condition is pasted in as it stands, so callers put their values into the text themselves.
  int Count(const QString& where) { return Int("SELECT COUNT(*) FROM Scadenze WHERE " + where); }

  std::unique_ptr<TDMIBPCF> pcf;
  std::unique_ptr<TXClientTable> scad, scadNew, provvT, provvR, provvTNew, provvRNew;
  int key = 500000;
};

// ---------------------------------------------------------------------------

TEST_P(OpenItemsTest, ModuleReadsTheDemoItemThroughItsLookup) {
  // The factory names the module and also publishes it through the global DMIBPCF.
  EXPECT_EQ(pcf->objectName(), "DMIBPCF");
  EXPECT_EQ(DMIBPCF, pcf.get());
  pcf->lkScadenze->Open();
  ASSERT_TRUE(pcf->lkScadenze->Locate("KScadenze", 2));
  EXPECT_EQ(pcf->lkScadenze->FieldByName("IdConto")->AsString(), "C0001");
  EXPECT_EQ(pcf->lkScadenze->FieldByName("NumRata")->AsInteger(), 2);
  EXPECT_EQ(pcf->lkScadenze->FieldByName("DareDiv")->AsFloat(), 61.0L);
  EXPECT_EQ(pcf->lkScadenze->FieldByName("IdAgente1")->AsString(), "A1");
  // FindField gives null for an unknown name, so each missing field is reported by name without
  // ending the test.
  for (const char* f : {"KEffetto", "FlLibero01", "EstremiPag", "CValoreSpese", "FlScadVista", "kPostIN"})
    EXPECT_NE(pcf->lkScadenze->FindField(f), nullptr) << f;
  EXPECT_NEAR(double(pcf->CalcoloSaldoRata(1, 2026, 1, 1, true, true)), 61.0, 1e-9);
  // The counter test further down starts from this 1 and expects the next customer protocol to be
  // 2.
  EXPECT_EQ(Int("SELECT ProgrClienti FROM ProtPartite WHERE Esercizio = 2026"), 1);
}

// For each case the method finds the configuration of the movement type and spreads a local and a
// currency amount over debit, credit and exposure. The sign is judged separately for the two
// currencies, and a negative amount swaps debit and credit.
TEST_P(OpenItemsTest, AmountsGoToTheSidesOfTheMovementType) {
  struct Case {
    int tipo;
    const char* movimento;
    int effetto;
    const char* conto;
    long double cvl, div;
    // The order must match the amounts array used for the comparison below.
    std::array<long double, 6> atteso;  // Dare, Avere, Esposizione, DareDiv, AvereDiv, EsposizioneDiv
    const char* messaggio;
  };
  // Account type 4 makes this a payable account, so its items follow the supplier configuration.
  Exec(
      "INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, FlTipoConto) VALUES ('SC', '99990004', 'Debiti', 0, 4)");
  const std::vector<Case> cases = {
      {1, "RD", 0, "C0001", 100, 80, {100, 0, 0, 80, 0, 0}, ""},
      // A negative countervalue goes into credit; the currency side on its own.
      {1, "RD", 0, "C0001", -100, 80, {0, 100, 0, 80, 0, 0}, ""},
      {1, "RD", 0, "C0001", 100, -80, {100, 0, 0, 0, 80, 0}, ""},
      // A bill row: the exposure keeps its sign.
      {1, "RB", 1, "C0001", -30, -30, {30, 0, -30, 30, 0, -30}, ""},
      {2, "AC", 0, "F0001", 50, 50, {50, 0, 0, 50, 0, 0}, ""},
      // An account item of a payable account takes the supplier rows.
      {3, "AC", 0, "99990004", 70, 70, {70, 0, 0, 70, 0, 0}, ""},
      {1, "ZZ", 0, "C0001", 100, 100, {0, 0, 0, 0, 0, 0}, "Tipo movimento ZZ non configurato"},
      // An account that is not in the chart keeps side 3, which nothing configures.
      {3, "AC", 0, "99999999", 70, 70, {0, 0, 0, 0, 0, 0}, "Tipo movimento AC non configurato"},
  };
  // The row lives in memory; the method needs only its fields, not a stored instalment.
  TXCustomClientDataSet row;
  for (const char* f : {"TipoScadenza", "FlEffetto"}) row.FieldDefs().Add(f, ftInteger);
  for (const char* f : {"IdConto", "IdTipoMovimento"}) row.FieldDefs().Add(f, ftWideString, 10);
  const char* amounts[] = {"Dare", "Avere", "Esposizione", "DareDiv", "AvereDiv", "EsposizioneDiv"};
  for (const char* f : amounts) row.FieldDefs().Add(f, ftFloat);
  row.CreateDataSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.movimento) + " " + c.conto + " " + std::to_string(double(c.cvl)));
    // Messages are cleared so that each case is judged on its own.
    presenter->Clear();
    // Values follow the order of the field definitions. The six amounts start at 9, so a column
    // the method forgets to reset shows up, even in the cases that end with an error message.
    row.AppendRecord({c.tipo, c.effetto, c.conto, c.movimento, 9, 9, 9, 9, 9, 9});
    pcf->SetImportiScadenze(&row, Module().lkCfgScad, c.cvl, c.div);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row.FieldByName(amounts[i])->AsFloat(), c.atteso[size_t(i)]) << amounts[i];
    EXPECT_EQ(Shown(), *c.messaggio ? QStringList{c.messaggio} : QStringList{});
    // The method leaves the row in edit, and the caller posts it before the next record is
    // appended.
    EXPECT_EQ(row.State(), dsEdit);
    row.Post();
  }
}

// An instalment is settled when its debits and credits match and nothing is still exposed.
// Instalment 1 balances at 100 but its bill is exposed for 100, so it stays open.
TEST_P(OpenItemsTest, StateAndBalanceOfAnInstalment) {
  // Rata 1: debit 100, credit 100 on a bill still exposed by 100.
  Rata(1, 100);
  Row({{"NumRata", 1},
       {"IdTipoMovimento", "RB"},
       {"FlEffetto", 1},
       {"Avere", 100},
       {"AvereDiv", 100},
       {"Esposizione", 100},
       {"EsposizioneDiv", 100}});
  // Rata 2: equal below the sixth decimal.
  Rata(2, 50.0000004);
  Row({{"NumRata", 2}, {"IdTipoMovimento", "AC"}, {"Avere", 50}, {"AvereDiv", 50}});
  // Starting from -1 shows whether the call really assigns both results.
  int stato = -1, esposizione = -1;
  pcf->CalcoloStatoRata(1, 2026, 50, 1, stato, esposizione);
  EXPECT_EQ(std::pair(stato, esposizione), std::pair(0, 1));
  pcf->CalcoloStatoRata(1, 2026, 50, 2, stato, esposizione);
  EXPECT_EQ(std::pair(stato, esposizione), std::pair(1, 0));
  // No rows: settled and not exposed.
  pcf->CalcoloStatoRata(1, 2026, 50, 9, stato, esposizione);
  EXPECT_EQ(std::pair(stato, esposizione), std::pair(1, 0));

  // The last three arguments are state, exposure and outcome. With -1 the state and the exposure
  // are worked out from the rows; the result goes onto both rows of the instalment.
  EXPECT_TRUE(pcf->AggiornaStatoRata(1, 2026, 50, 1, -1, -1, -1));
  EXPECT_EQ(Count("Protocollo = 50 AND NumRata = 1 AND FlStato = 0 AND FlEsposizione = 1"), 2);
  // State is worked out as 1, exposure is given as 0, and outcome 3 is stored as passed.
  EXPECT_TRUE(pcf->AggiornaStatoRata(1, 2026, 50, 2, -1, 0, 3));
  EXPECT_EQ(Count("Protocollo = 50 AND NumRata = 2 AND FlStato = 1 AND FlEsposizione = 0 AND EsitoEffetto = 3"), 2);
  // Given values win over calculated ones: the bill is still exposed by 100, yet the flag becomes
  // 0.
  EXPECT_TRUE(pcf->AggiornaStatoRata(1, 2026, 50, 1, 0, 0, -1));
  EXPECT_EQ(Count("Protocollo = 50 AND NumRata = 1 AND EsitoEffetto = 0 AND FlEsposizione = 0"), 2);

  // Balances by side, in local currency or in the document's.
  Exec("UPDATE Scadenze SET Dare = 120 WHERE Protocollo = 50 AND NumRata = 1 AND IdTipoMovimento = 'RD'");
  // Only the local debit was raised to 120, the currency debit is still 100. Local debit less
  // credit gives 20.
  EXPECT_NEAR(double(pcf->CalcoloSaldoRata(1, 2026, 50, 1, false, false)), 20, 1e-9);
  // With the last flag set, the bill still exposed no longer lowers the customer's balance: 120
  // instead of 20. The next line reads the currency columns and gets 100.
  EXPECT_NEAR(double(pcf->CalcoloSaldoRata(1, 2026, 50, 1, false, true)), 120, 1e-9);
  EXPECT_NEAR(double(pcf->CalcoloSaldoRata(1, 2026, 50, 1, true, true)), 100, 1e-9);
  Exec("UPDATE Scadenze SET TipoScadenza = 2 WHERE Protocollo = 50");
  // For a supplier the balance is credit less debit: 100 - 120 = -20.
  EXPECT_NEAR(double(pcf->CalcoloSaldoRata(2, 2026, 50, 1, false, true)), -20, 1e-9);
  Exec("UPDATE Scadenze SET TipoScadenza = 3 WHERE Protocollo = 50");
  // An account item counts debit less credit like a customer, but the exposure does not change its
  // balance.
  EXPECT_NEAR(double(pcf->CalcoloSaldoRata(3, 2026, 50, 1, false, true)), 20, 1e-9);
  // An unknown item type gives 0 without a message.
  EXPECT_EQ(pcf->CalcoloSaldoRata(4, 2026, 50, 1, false, true), 0);
  EXPECT_TRUE(Shown().isEmpty());
}

// The key is the year followed by the protocol in at least five digits: 987 and 4 give 98700004,
// 2026 and 123456 give 2026123456.
TEST_P(OpenItemsTest, RegroupingKeysTheWholeItem) {
  Rata(1, 10);
  Rata(2, 10);
  Rata(1, 10, 51);
  struct Case {
    int esercizio, protocollo;
    qlonglong atteso;
  };
  for (const Case& c : {Case{2026, 37, 202600037}, Case{987, 4, 98700004}, Case{2026, 123456, 2026123456}}) {
    // Rows are found by their item, not by the key they already carry, so each pass overwrites the
    // one before. Neither 7 nor 9 is an instalment of item 2026/50, and both of its instalments
    // are keyed all the same.
    EXPECT_TRUE(pcf->RaggruppaScadenze(c.esercizio, c.protocollo, 7, 1, 2026, 50, 9));
    EXPECT_EQ(Count(QString("Protocollo = 50 AND KEffetto = %1").arg(c.atteso)), 2);
  }
  // Row leaves KEffetto out of its insert, so an untouched row may hold NULL or 0.
  EXPECT_EQ(Count("Protocollo = 51 AND COALESCE(KEffetto, 0) = 0"), 1);
}

TEST_P(OpenItemsTest, ItemProtocolsRiseOnceAndNeverTwiceTheSame) {
  // Given a table, the method leaves it on the year's row with the raised counter; with nullptr it
  // manages on its own.
  EXPECT_EQ(pcf->CalcolaProtPartita(pcf->TProtPartite, 1, 2026), 2);
  EXPECT_EQ(pcf->TProtPartite->FieldByName("ProgrClienti")->AsInteger(), 2);
  EXPECT_EQ(pcf->CalcolaProtPartita(nullptr, 2, 2026), 1);
  // Customers, suppliers and accounts have separate counters. An unknown type 4 gives 0 silently,
  // while a year without a row gives 0 with a message.
  EXPECT_EQ(pcf->CalcolaProtPartita(nullptr, 3, 2026), 1);
  EXPECT_EQ(pcf->CalcolaProtPartita(nullptr, 4, 2026), 0);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(pcf->CalcolaProtPartita(nullptr, 1, 2030), 0);
  EXPECT_EQ(Shown(), QStringList{"Protocolli partite non trovati per l'esercizio <2030>"});

  // Two connections drawing in turn, each in its own transaction.
  auto other = tavotest::OpenCompanyDatabase(*db);
  // Declared after its connection, so it is destroyed before it.
  TDMIBPCF second;
  second.SetDatabase(other.get());
  std::set<int> numbers;
  for (int i = 0; i < 50; ++i) {
    company->StartTransaction();
    numbers.insert(pcf->CalcolaProtPartita(nullptr, 2, 2027));
    company->Commit();
    // No transaction is open on this connection, so the call has to store its number by itself.
    // The commit above comes first, so the two connections do not hold the same row at once.
    numbers.insert(second.CalcolaProtPartita(nullptr, 2, 2027));
  }
  // A set drops duplicates, so 100 entries from 100 draws prove that no number came twice.
  // Together with a first value of 1 and a final counter of 100, there are no gaps either.
  EXPECT_EQ(numbers.size(), 100u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(Int("SELECT ProgrFornitori FROM ProtPartite WHERE Esercizio = 2027"), 100);
  // A number drawn inside a transaction that rolls back is given again.
  company->StartTransaction();
  EXPECT_EQ(pcf->CalcolaProtPartita(nullptr, 2, 2027), 101);
  company->Rollback();
  EXPECT_EQ(pcf->CalcolaProtPartita(nullptr, 2, 2027), 101);
}

// ---------------------------------------------------------------------------
// Allocation

TEST_P(OpenItemsTest, AllocationOverTheOpenInstalments) {
  struct Case {
    const char* nome;
    std::vector<double> rate;
    const char* movimento;
    double importo;
    int modo;
    TImportiRipartizione importi;
    QStringList nuove;
    int rataMovimento;  // 0: the movement row is gone
    double resto;
  };
  // Mode 2 fills instalments in order: 130 over 50 and 50 leaves 30, which goes to instalment 3.
  // Mode 1 divides evenly but caps at what is open: 60 over 10, 10 and 100 gives 10, 10 and 40.
  // When cents do not divide, the first instalment takes them: 100 over three gives 33.34, 33.33
  // and 33.33.
  const std::vector<Case> cases = {
      {"zero", {50, 50}, "NC", 0, 2, {}, {}, 1, 0},
      {"nota oltre il totale", {50, 50}, "NC", 130, 2, {}, {"1:50", "2:50"}, 3, 30},
      {"meno della prima", {50, 50}, "NC", 20, 2, {}, {"1:20"}, 0, 0},
      {"in parti uguali", {10, 10, 100}, "NC", 60, 1, {}, {"1:10", "2:10", "3:40"}, 0, 0},
      {"in parti uguali con resto", {40, 40, 40}, "AC", 100, 1, {}, {"1:33.34", "2:33.33", "3:33.33"}, 0, 0},
      {"per importi", {50, 50}, "AC", 30, 3, {{1, 10}, {2, 45}}, {"1:10", "2:30"}, 0, 0},
      {"partita chiusa", {}, "NC", 40, 2, {}, {}, 2, 40},
  };
  // Raised before use, so the cases get items 101 onwards and the second one is 102, the item
  // checked after the loop.
  int protocollo = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    ++protocollo;
    int rata = 0;
    for (double r : c.rate) Rata(++rata, r, protocollo);
    // The movement sits on instalment 1 at first. With nothing to place it stays there; on the
    // closed item, which has no other rows, it moves to 2.
    const int mov = Row(
        {{"Protocollo", protocollo}, {"IdTipoMovimento", c.movimento}, {"Avere", c.importo}, {"AvereDiv", c.importo}});
    // Each case gets fresh tables, so no rows of the previous item are left in them.
    OpenAllocationTables();
    // Mode 3 needs the target item named; the other modes take it from the movement and get zeros.
    EXPECT_TRUE(pcf->RipartizioneDoc(mov, 1, c.modo, scad.get(), scadNew.get(), provvT.get(), provvR.get(),
                                     provvTNew.get(), provvRNew.get(), c.importi, c.modo == 3 ? 2026 : 0,
                                     c.modo == 3 ? protocollo : 0, 0));
    EXPECT_EQ(Nuove(protocollo), c.nuove);
    if (c.rataMovimento == 0) {
      EXPECT_EQ(Count(QString("KScadenze = %1").arg(mov)), 0);
    } else {
      EXPECT_EQ(Int(QString("SELECT NumRata FROM Scadenze WHERE KScadenze = %1").arg(mov)), c.rataMovimento);
      // Local and currency amounts must both be lowered to the rest.
      EXPECT_NEAR(double(Amount(QString("SELECT AvereDiv FROM Scadenze WHERE KScadenze = %1").arg(mov))), c.resto,
                  1e-9);
      EXPECT_NEAR(double(Amount(QString("SELECT Avere FROM Scadenze WHERE KScadenze = %1").arg(mov))), c.resto, 1e-9);
    }
    EXPECT_TRUE(Shown().isEmpty());
  }
  // The credit note above the total settled both instalments; the rest is open.
  EXPECT_EQ(Count("Protocollo = 102 AND NumRata IN (1, 2) AND FlStato = 1"), 4);
  EXPECT_EQ(Count("Protocollo = 102 AND NumRata = 3 AND FlStato = 0"), 1);
}

TEST_P(OpenItemsTest, ModeThreePlacesOnAnotherItemAndOneInstalment) {
  // A payment recorded on item 2026/50 placed on instalment 2 of item 2026/52.
  Rata(1, 50, 52);
  Rata(2, 50, 52);
  const int mov = Row({{"IdTipoMovimento", "AC"}, {"Avere", 35}, {"AvereDiv", 35}});
  OpenAllocationTables();
  // Both instalments have a requested amount of 50, but the final 2 restricts the placing to
  // instalment 2, which receives the whole 35.
  EXPECT_TRUE(pcf->RipartizioneDoc(mov, 1, 3, scad.get(), scadNew.get(), provvT.get(), provvR.get(), provvTNew.get(),
                                   provvRNew.get(), {{1, 50}, {2, 50}}, 2026, 52, 2));
  EXPECT_EQ(Nuove(52), QStringList{"2:35"});
  EXPECT_EQ(Count(QString("KScadenze = %1").arg(mov)), 0);
  // Both rows of the instalment stay open, as 50 - 35 = 15 is still due.
  EXPECT_EQ(Count("Protocollo = 52 AND NumRata = 2 AND FlStato = 0"), 2);
}

// Checks the limit from both sides: 100 instalments are allocated in full, 101 are refused.
TEST_P(OpenItemsTest, AllocationHandlesAHundredOpenInstalmentsAndNoMore) {
  for (int r = 1; r <= 100; ++r) Rata(r, 1, 60);
  const int mov = Row({{"Protocollo", 60}, {"IdTipoMovimento", "NC"}, {"Avere", 100}, {"AvereDiv", 100}});
  EXPECT_TRUE(Ripartisci(mov, 2));
  EXPECT_EQ(Nuove(60).size(), 100);
  // 100 invoice rows and 100 credit rows, all settled.
  EXPECT_EQ(Count("Protocollo = 60 AND FlStato = 1"), 200);

  for (int r = 1; r <= 101; ++r) Rata(r, 1, 61);
  const int other = Row({{"Protocollo", 61}, {"IdTipoMovimento", "NC"}, {"Avere", 100}, {"AvereDiv", 100}});
  EXPECT_FALSE(Ripartisci(other, 2));
  EXPECT_EQ(Shown(), QStringList{"Superato limite di rate gestite <100>"});
  // 101 instalments and the movement: the refusal comes before anything is written, and the
  // movement stays on instalment 1.
  EXPECT_EQ(Count("Protocollo = 61"), 102);
  EXPECT_EQ(Int(QString("SELECT NumRata FROM Scadenze WHERE KScadenze = %1").arg(other)), 1);
}

// An advance of 80 over two instalments of 50 gives 50 and 30. Both new rows carry agents A2 and
// A3 of instalment 2, even the row on instalment 1, and the advance's own A1 is replaced.
TEST_P(OpenItemsTest, AnAdvanceTakesTheAgentsOfTheLastInstalment) {
  Rata(1, 50);
  Row({{"NumRata", 2}, {"Dare", 50}, {"DareDiv", 50}, {"IdAgente1", "A2"}, {"IdAgente2", "A3"}});
  const int mov = Row({{"IdTipoMovimento", "AN"}, {"Avere", 80}, {"AvereDiv", 80}, {"IdAgente1", "A1"}});
  EXPECT_TRUE(Ripartisci(mov, 2));
  EXPECT_EQ(Nuove(), (QStringList{"1:50", "2:30"}));
  EXPECT_EQ(Count("FlLibero01 = 1 AND IdAgente1 = 'A2' AND IdAgente2 = 'A3'"), 2);
}

// A payment of 90 is split into three shares of 30, and its commission of 10 on a base of 100 has
// to follow. Each third is rounded to 3.33 and 33.33, and the missing cent goes to the first, so
// the totals are kept.
TEST_P(OpenItemsTest, CommissionsFollowTheSharesWithTheRemainderOnTheFirst) {
  for (bool perRigo : {false, true}) {
    SCOPED_TRACE(perRigo ? "per rigo" : "per testata");
    Config("BPRA", "01", perRigo ? "FlProvvRigo=1" : "FlProvvRigo=0");
    // The second pass inserts commission keys 900 and 901 again, so the rows of the first must go.
    Exec("DELETE FROM ProvvigioniT");
    Exec("DELETE FROM ProvvigioniR");
    // Instalments of the first pass stay in the database, so the second works on another item.
    const int protocollo = perRigo ? 71 : 70;
    for (int r = 1; r <= 3; ++r) Rata(r, 30, protocollo);
    const int mov = Row(
        {{"Protocollo", protocollo}, {"IdTipoMovimento", "AC"}, {"Avere", 90}, {"AvereDiv", 90}, {"FlGenProvv", 1}});
    company->ExecSQL(
        "INSERT INTO ProvvigioniT (KProvviT, KScadenze, IdAgente, Percentuale, Imponibile, Provvigioni, "
        "ImponibileDiv, ProvvigioniDiv, ImpRecupero) VALUES (900, :K, 'A1', 10, 100, 10, 100, 10, 0)",
        {{"K", mov}});
    if (perRigo)
      company->ExecSQL(
          "INSERT INTO ProvvigioniR (KProvviR, KProvviT, KScadenze, Percentuale, Imponibile, Provvigioni, "
          "ImponibileDiv, ProvvigioniDiv) VALUES (901, 900, :K, 10, 100, 10, 100, 10)",
          {{"K", mov}});
    // Forces Ripartisci to reopen its tables, which still hold the rows of the previous pass.
    scad.reset();
    ASSERT_TRUE(Ripartisci(mov, 2));
    // The payment was used up, so its own commission records must be gone together with it.
    EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM ProvvigioniT WHERE KScadenze = %1").arg(mov)), 0);
    EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM ProvvigioniR WHERE KScadenze = %1").arg(mov)), 0);
    // Filled with the table, the item protocol and the instalment, in that order.
    const QString join = QString(
        " FROM %1 P INNER JOIN Scadenze S ON S.KScadenze = P.KScadenze WHERE S.Protocollo = %2 "
        "AND S.NumRata = %3");
    for (const char* table : perRigo ? std::vector{"ProvvigioniT", "ProvvigioniR"} : std::vector{"ProvvigioniT"}) {
      for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(std::string(table) + " rata " + std::to_string(r));
        EXPECT_NEAR(double(Amount("SELECT SUM(P.Provvigioni)" + join.arg(table).arg(protocollo).arg(r))),
                    r == 1 ? 3.34 : 3.33, 1e-9);
        EXPECT_NEAR(double(Amount("SELECT SUM(P.ImponibileDiv)" + join.arg(table).arg(protocollo).arg(r))),
                    r == 1 ? 33.34 : 33.33, 1e-9);
      }
    }
    if (perRigo) {
      // Each copied detail row must point to the header copied for the same instalment and not to
      // the original header 900.
      EXPECT_EQ(Int("SELECT COUNT(*) FROM ProvvigioniR R INNER JOIN ProvvigioniT T ON T.KProvviT = R.KProvviT AND "
                    "T.KScadenze = R.KScadenze"),
                3);
    }
    EXPECT_TRUE(Shown().isEmpty());
  }
}

// Of a payment of 100, 60 is placed and takes 6 of the commission. The other 4 stays with the
// movement, which moves to instalment 2 with the remaining 40.
TEST_P(OpenItemsTest, CommissionsLeftOverStayOnTheMovement) {
  Config("BPRA", "01", "FlProvvRigo=0");
  Rata(1, 60);
  const int mov = Row({{"IdTipoMovimento", "AC"}, {"Avere", 100}, {"AvereDiv", 100}, {"FlGenProvv", 1}});
  company->ExecSQL(
      "INSERT INTO ProvvigioniT (KProvviT, KScadenze, IdAgente, Imponibile, Provvigioni, ImponibileDiv, "
      "ProvvigioniDiv) VALUES (900, :K, 'A1', 100, 10, 100, 10)",
      {{"K", mov}});
  ASSERT_TRUE(Ripartisci(mov, 2));
  EXPECT_EQ(Nuove(), QStringList{"1:60"});
  EXPECT_NEAR(double(Amount(QString("SELECT Provvigioni FROM ProvvigioniT WHERE KScadenze = %1").arg(mov))), 4, 1e-9);
  EXPECT_NEAR(double(Amount("SELECT SUM(Provvigioni) FROM ProvvigioniT")), 10, 1e-9);
  EXPECT_EQ(Int(QString("SELECT NumRata FROM Scadenze WHERE KScadenze = %1").arg(mov)), 2);
}

TEST_P(OpenItemsTest, ACommissionRowThatIsGoneStopsTheAllocation) {
  // With commissions kept per row, the allocation reads ProvvigioniR and needs the header of each
  // row. The row below names header 777, which does not exist.
  Config("BPRA", "01", "FlProvvRigo=1");
  Rata(1, 60);
  const int mov = Row({{"IdTipoMovimento", "AC"}, {"Avere", 30}, {"AvereDiv", 30}, {"FlGenProvv", 1}});
  // The row is read by the snapshot but the caller's table cannot find its header.
  company->ExecSQL(
      "INSERT INTO ProvvigioniR (KProvviR, KProvviT, KScadenze, Imponibile, Provvigioni, ImponibileDiv, "
      "ProvvigioniDiv) VALUES (901, 777, :K, 100, 10, 100, 10)",
      {{"K", mov}});
  EXPECT_FALSE(Ripartisci(mov, 2));
  EXPECT_EQ(Shown(), QStringList{"Errore in lettura testa provvigione da duplicare"});
}

// With deferred VAT on purchases, a credit note can be placed on an invoice only if the invoice
// has the note's VAT codes. Otherwise the user is told and the note is left unplaced.
TEST_P(OpenItemsTest, DeferredVatCreditNotesMustMatchTheInvoiceCodes) {
  Config("BCGE", "01", "FlIvaDifferitaAcquisti=1");
  // Writes an accounting movement, its VAT registration and one VAT row per code, all keyed from
  // k. Document type 11 is used here for the invoice and 12 for the credit notes.
  auto registrazione = [&](int k, int tipo, const QStringList& codici) {
    company->ExecSQL("INSERT INTO MovContabili (KMovCon, KMovConT) VALUES (:K, :K)", {{"K", k}});
    company->ExecSQL("INSERT INTO MovIvaT (KRegIvaT, KMovConT, FlTipoDocumento) VALUES (:K, :K, :T)",
                     {{"K", k}, {"T", tipo}});
    int n = 0;
    // Row keys are ten times k plus the position, such as 90011 and 90012. Values in braces are
    // evaluated from left to right, so NumOrdine reads n after the key has raised it.
    for (const QString& c : codici)
      company->ExecSQL("INSERT INTO MovIva (KRegIva, KRegIvaT, NumOrdine, IdIva) VALUES (:R, :K, :N, :C)",
                       {{"R", k * 10 + ++n}, {"K", k}, {"N", n}, {"C", c}});
  };
  // The invoice holds codes 22 and 10. Note 9002 with code 10 fits, note 9003 with code 04 does
  // not.
  registrazione(9001, 11, {"22", "10"});
  registrazione(9002, 12, {"10"});
  registrazione(9003, 12, {"04"});
  Row({{"NumRata", 1}, {"Dare", 100}, {"DareDiv", 100}, {"KMovCon", 9001}});
  // A subset with the same first code and a smaller amount passes.
  const int passa = Row({{"IdTipoMovimento", "NC"}, {"Avere", 40}, {"AvereDiv", 40}, {"KMovCon", 9002}});
  EXPECT_TRUE(Ripartisci(passa, 2));
  EXPECT_EQ(Nuove(), QStringList{"1:40"});
  EXPECT_TRUE(Shown().isEmpty());
  // A code the invoice does not have: nothing is allocated, the note stays.
  const int ferma = Row({{"IdTipoMovimento", "NC"},
                         {"Avere", 40},
                         {"AvereDiv", 40},
                         {"KMovCon", 9003},
                         {"NumDocumento", "5"},
                         {"DataDocumento", At(2026, 5, 9)},
                         {"FlLibero01", 1}});
  // The refusal is reported as a message, but the call still answers true.
  EXPECT_TRUE(Ripartisci(ferma, 2));
  EXPECT_EQ(Shown(),
            QStringList{"La nota di credito n. <5> del 09/05/2026 è soggetta ad Iva differita e non può essere "
                        "associata alla fattura scelta in quanto ci sono differenze fra i codici Iva "
                        "utilizzati per i due documenti. Si raccomanda di compensare i due documenti"});
  // The refused note was created with FlLibero01 = 1 and would be listed here as well if the flag
  // had not been cleared.
  EXPECT_EQ(Nuove(), QStringList{"1:40"});
  // It came from an earlier allocation: it becomes an instalment of its own.
  EXPECT_EQ(Int(QString("SELECT NumRata FROM Scadenze WHERE KScadenze = %1").arg(ferma)), 2);
  EXPECT_EQ(Int(QString("SELECT FlLibero01 FROM Scadenze WHERE KScadenze = %1").arg(ferma)), 0);
}

// ---------------------------------------------------------------------------
// Exposure and split payment

TEST_P(OpenItemsTest, ExposureOfTheCustomerBills) {
  Config("BPCF", "01", "GiorniScadenza=10");
  // Adds a posted or unposted bill row to item 2026/80. Extra columns are put last, so they
  // override the ones set here.
  auto bill = [&](int rata, QDate due, double esp, int kMovCon, const Cols& more = {}) {
    Cols c{{"NumRata", rata},
           {"Protocollo", 80},
           {"IdTipoMovimento", "RB"},
           {"FlEffetto", 1},
           {"DataScadenza", QDateTime(due, QTime(0, 0))},
           {"Esposizione", esp},
           {"EsposizioneDiv", esp},
           {"Avere", esp},
           {"AvereDiv", esp},
           {"KMovCon", kMovCon}};
    c.insert(c.end(), more.begin(), more.end());
    Row(c);
  };
  // With ten days of grace a bill due on 10 June still counts on 20 June, while one due on 9 June
  // does not.
  const QDate test(2026, 6, 20);
  bill(1, test.addDays(-11), 100, 1);  // too long past its due date
  bill(2, test.addDays(-10), 50, 1, {{"ImportoRit", 5}, {"CValoreRit", 5}});
  bill(3, test.addDays(5), 20, 0);                        // not posted yet
  bill(4, test.addDays(5), 7, 1, {{"TipoScadenza", 2}});  // a supplier item of the same number
  long double cvl, div, cvlNo, divNo;
  pcf->CalcolaEsposizione(2026, 80, 0, Day(2026, 6, 20), 0, 0, cvl, div, cvlNo, divNo, false, false);
  // 50 less the 5 withheld, plus 20, gives 65. The bill of 100 is too old, and the supplier row of
  // 7 has another item type.
  EXPECT_EQ(std::tuple(double(cvl), double(div), double(cvlNo), double(divNo)), std::tuple(65.0, 65.0, 0.0, 0.0));
  pcf->CalcolaEsposizione(2026, 80, 0, Day(2026, 6, 20), 0, 0, cvl, div, cvlNo, divNo, true, false);
  // With the first flag set, bills without an accounting movement are reported apart: 45 posted
  // and 20 not posted.
  EXPECT_EQ(std::tuple(double(cvl), double(div), double(cvlNo), double(divNo)), std::tuple(45.0, 45.0, 20.0, 20.0));
  // A protocol followed by 0 covers all instalments; here 3 narrows the sum to the bill of 20.
  pcf->CalcolaEsposizione(2026, 80, 3, Day(2026, 6, 20), 0, 0, cvl, div, cvlNo, divNo, false, false);
  EXPECT_EQ(double(cvl), 20.0);
  // Movement-date bounds.
  pcf->CalcolaEsposizione(2026, 80, 0, Day(2026, 6, 20), Day(2026, 5, 3), 0, cvl, div, cvlNo, divNo, false, false);
  EXPECT_EQ(double(cvl), 0.0);
  pcf->CalcolaEsposizione(2026, 80, 0, Day(2026, 6, 20), 0, Day(2026, 5, 2), cvl, div, cvlNo, divNo, false, false);
  EXPECT_EQ(double(cvl), 65.0);

  // At a date: an outcome registered on the test date ends the exposure.
  Config("BPCF", "01", "GiorniScadenza=0");
  // The instalment number is also the amount, with values 1, 2, 4 and 8, so the total tells
  // exactly which bills were counted. The stored exposure is 0, which leaves the outcome to
  // decide.
  auto outcome = [&](int rata, int esito, const QVariant& data) {
    bill(rata, QDate(2026, 6, 30), rata, 1,
         {{"Protocollo", 81}, {"EsitoEffetto", esito}, {"DataEsito", data}, {"Esposizione", 0}, {"EsposizioneDiv", 0}});
  };
  // The time of day must not matter: 10:30 on the test date still ends the exposure.
  outcome(1, 1, QDateTime(test, QTime(10, 30)));
  outcome(2, 1, At(2026, 6, 21));
  outcome(4, 0, At(2026, 6, 1));
  outcome(8, 1, QVariant());
  pcf->CalcolaEsposizione(2026, 81, 0, Day(2026, 6, 20), 0, 0, cvl, div, cvlNo, divNo, false, true);
  // 2 + 4 + 8: an outcome on the next day, no outcome despite a past date, and an outcome without
  // a date all count as still exposed.
  EXPECT_EQ(double(div), 14.0);
  pcf->CalcolaEsposizione(2026, 81, 0, Day(2026, 6, 20), 0, 0, cvl, div, cvlNo, divNo, false, false);
  // Without the last flag the stored exposure is used, and that is 0.
  EXPECT_EQ(double(div), 0.0);
}

// Sums debit less credit of the supplier rows with FlScadVista set: 22 + (4.4 - 2.2) = 24.2. The
// row of 100 lacks the flag. The other item type and an item without such rows both give 0.
TEST_P(OpenItemsTest, SplitPaymentVatOfAnItem) {
  Row({{"TipoScadenza", 2}, {"IdTipoMovimento", "AC"}, {"FlScadVista", 1}, {"Dare", 22}, {"DareDiv", 22}});
  Row({{"TipoScadenza", 2}, {"IdTipoMovimento", "AC"}, {"FlScadVista", 1}, {"Dare", 4.4}, {"Avere", 2.2}});
  Row({{"TipoScadenza", 2}, {"IdTipoMovimento", "AC"}, {"FlScadVista", 0}, {"Dare", 100}});
  EXPECT_NEAR(double(pcf->CalcolaIvaSplitPaymentDaScadenze(2, 2026, 50)), 24.2, 1e-9);
  EXPECT_EQ(pcf->CalcolaIvaSplitPaymentDaScadenze(1, 2026, 50), 0);
  EXPECT_EQ(pcf->CalcolaIvaSplitPaymentDaScadenze(2, 2026, 1), 0);
}

// ---------------------------------------------------------------------------
// Reissued bills

class ReissuesTest : public OpenItemsTest {
 protected:
  // A customer invoice reissued on bill 2026/nuovo: its instalment closed by
  // the "RS" row, the new bill's instalment with its bill row.
  int Riemissione(int protocollo, double importo, int nuovo, const char* doc, QDate dataDoc, double incassato,
                  QDate esito, const char* conto = "C0001", const char* origine = "RD") {
    Row({{"Protocollo", protocollo},
         {"IdConto", conto},
         {"IdTipoMovimento", origine},
         {"Dare", importo},
         {"DareDiv", importo},
         {"NumDocumento", doc},
         {"DataDocumento", QDateTime(dataDoc, QTime(0, 0))}});
    // The key of this row is returned; tests use it to find the reissue in the results.
    const int rs = Row({{"Protocollo", protocollo},
                        {"IdConto", conto},
                        {"IdTipoMovimento", "RS"},
                        {"Avere", importo},
                        {"AvereDiv", importo},
                        {"EsercizioEP", 2026},
                        {"ProtocolloEP", nuovo},
                        {"DataDocumento", QDateTime(dataDoc, QTime(0, 0))}});
    // A second invoice reissued on the same bill finds the bill row already there, so the bill is
    // not duplicated and its collected amount is not doubled.
    if (Count(QString("IdTipoMovimento = 'RB' AND ProtocolloEP = %1").arg(nuovo)) == 0) {
      // The bill's instalment goes on protocol nuovo + 1000, for example 1901 for bill 901, which
      // keeps it apart from the invoice's item.
      Row({{"Protocollo", nuovo + 1000}, {"IdConto", conto}, {"Dare", incassato}, {"DareDiv", incassato}});
      Row({{"Protocollo", nuovo + 1000},
           {"IdConto", conto},
           {"IdTipoMovimento", "RB"},
           {"FlEffetto", 1},
           {"EsercizioEP", 2026},
           {"ProtocolloEP", nuovo},
           {"Avere", incassato},
           {"AvereDiv", incassato},
           {"DataScadenza", At(2026, 5, 5)},
           {"EsitoEffetto", esito.isValid() ? 1 : 0},
           {"DataEsito", esito.isValid() ? QVariant(QDateTime(esito, QTime(0, 0))) : QVariant()}});
    }
    return rs;
  }
  std::unique_ptr<TXClientDataSet> Cds() {
    auto c = std::make_unique<TXClientDataSet>();
    c->SetDBConnection(company.get());
    return c;
  }
  // Each run gets new datasets, so results of an earlier run are gone. The document start date is
  // fixed at 1 January 2026, and the result is the number of reissues listed.
  int Elabora(DayNumber elab, const QString& da = {}, const QString& a = {}, bool tutto = false) {
    elenco = Cds();
    effetti = Cds();
    incassi = Cds();
    return pcf->Riemissioni_Elabora(elab, Day(2026, 1, 1), da, a, elenco.get(), effetti.get(), incassi.get(), tutto);
  }
  // "conto:importo:incassato:data" of every reissue listed.
  QStringList Elenco() {
    QStringList out;
    // Walks the list from the start and leaves it at the end, so a test that needs a certain row
    // afterwards must position it again.
    for (elenco->First(); !elenco->Eof(); elenco->Next()) {
      const TXField* d = elenco->FieldByName("DataIncassoRS");
      out << QString("%1:%2:%3:%4")
                 .arg(elenco->FieldByName("IdConto")->AsString())
                 .arg(double(elenco->FieldByName("Importo")->AsFloat()))
                 .arg(double(elenco->FieldByName("IncassatoRS")->AsFloat()))
                 .arg(d->IsNull() ? QString() : d->AsDateTime().date().toString("dd/MM"));
    }
    return out;
  }
  std::unique_ptr<TXClientDataSet> elenco, effetti, incassi;
};

// A reissue is listed when its invoice is dated within the period, its bill is due by the
// processing date and any outcome is dated by then. The same reissue is run with one condition
// changed at a time.
TEST_P(ReissuesTest, CollectedAmountsOfTheReissues) {
  Riemissione(90, 100, 901, "11", QDate(2026, 3, 1), 100, QDate(2026, 5, 10));
  EXPECT_EQ(Elabora(Day(2026, 6, 30)), 1);
  EXPECT_EQ(Elenco(), QStringList{"C0001:100:100:10/05"});
  // Bills are identified by year and protocol together.
  ASSERT_TRUE(effetti->Locate("EsercizioEP;ProtocolloEP", QVariantList{2026, 901}));
  EXPECT_EQ(effetti->FieldByName("ImportoInc")->AsFloat(), 100.0L);
  EXPECT_EQ(effetti->FieldByName("FlTrattato")->AsInteger(), 1);
  // Its outcome comes after the processing date: not listed.
  EXPECT_EQ(Elabora(Day(2026, 5, 9)), 0);
  // No outcome yet: listed, nothing collected and no date.
  Exec("UPDATE Scadenze SET EsitoEffetto = 0, DataEsito = NULL WHERE ProtocolloEP = 901 AND FlEffetto = 1");
  EXPECT_EQ(Elabora(Day(2026, 6, 30)), 1);
  EXPECT_EQ(Elenco(), QStringList{"C0001:100:0:"});
  // Bill due after the processing date: not listed.
  EXPECT_EQ(Elabora(Day(2026, 5, 4)), 0);
  // An invoice dated before the first date: not listed.
  Exec("UPDATE Scadenze SET DataDocumento = '2025-12-20 00:00:00.000' WHERE Protocollo = 90");
  EXPECT_EQ(Elabora(Day(2026, 6, 30)), 0);
}

// The last argument of Elabora sets aside the processing date and the customer bounds. On 4 May
// the bill is not due yet and its customer is C0001, yet it is listed for bounds of C0002.
TEST_P(ReissuesTest, AnEmptyPeriodRereadsEveryReissueUpToTheFarDate) {
  Riemissione(90, 100, 901, "11", QDate(2026, 3, 1), 100, QDate(2026, 5, 10));
  EXPECT_EQ(Elabora(Day(2026, 5, 4)), 0);
  EXPECT_EQ(Elabora(Day(2026, 5, 4), "C0002", "C0002", true), 1);
  EXPECT_EQ(elenco->ParamByName("DataElab")->AsDateTime().date(), QDate(2173, 10, 13));
  EXPECT_EQ(elenco->ParamByName("IdContoDa")->AsString(), "");
  // Customer bounds select by code.
  EXPECT_EQ(Elabora(Day(2026, 6, 30), "C0002", "C0009"), 0);
  EXPECT_EQ(Elabora(Day(2026, 6, 30), "C0001", "C0001"), 1);
  // An empty lower bound leaves that side open.
  EXPECT_EQ(Elabora(Day(2026, 6, 30), "", "C0001"), 1);
}

// The bill collected 120 for invoices of 50 and 40. Each reissue is capped at its own amount, and
// the remaining 30 is assigned to neither.
TEST_P(ReissuesTest, ABillCollectingMoreFillsItsReissuesInDocumentOrder) {
  // Two invoices reissued on one bill that collected 120 of their 90.
  const int second = Riemissione(91, 50, 902, "13", QDate(2026, 2, 15), 120, QDate(2026, 5, 10));
  const int first = Riemissione(92, 40, 902, "12", QDate(2026, 2, 1), 120, QDate(2026, 5, 10));
  EXPECT_EQ(Elabora(Day(2026, 6, 30)), 2);
  // The variables are named by document order, not by insertion: invoice 12 of 1 February is
  // inserted second but is served first.
  ASSERT_TRUE(incassi->Locate("KScadenze", first));
  EXPECT_EQ(incassi->FieldByName("ImportoInc")->AsFloat(), 40.0L);
  ASSERT_TRUE(incassi->Locate("KScadenze", second));
  EXPECT_EQ(incassi->FieldByName("ImportoInc")->AsFloat(), 50.0L);
  incassi->First();
  // The collected shares are sorted by document, while the list below keeps the invoice of 50 in
  // front.
  EXPECT_EQ(incassi->FieldByName("NumDocumento")->AsString(), "12");
  EXPECT_EQ(Elenco(), (QStringList{"C0001:50:50:10/05", "C0001:40:40:10/05"}));
}

// An excess moves on within one customer only: 60 - 40 = 20 brings the next reissue of C0001 from
// 30 to 50, while C0002 stays at 30.
TEST_P(ReissuesTest, AnExcessIsCarriedToTheCustomerNextShortReissue) {
  // The first reissue has no source document to hold its share: it takes all
  // its bill collected (60 of 40), the excess goes to the next one (30 of 50).
  Riemissione(93, 40, 903, "14", QDate(2026, 2, 1), 60, QDate(2026, 5, 10), "C0001", "GC");
  Riemissione(94, 50, 904, "15", QDate(2026, 2, 2), 30, QDate(2026, 5, 11));
  Riemissione(95, 50, 905, "16", QDate(2026, 2, 3), 30, QDate(2026, 5, 11), "C0002");
  Exec("UPDATE Scadenze SET DataScadenza = '2026-05-06 00:00:00.000' WHERE ProtocolloEP = 904 AND FlEffetto = 1");
  EXPECT_EQ(Elabora(Day(2026, 6, 30)), 3);
  // The filled-up reissue keeps its own collection date, 11 May, and does not take over that of
  // the excess.
  EXPECT_EQ(Elenco(), (QStringList{"C0001:40:40:10/05", "C0001:50:50:11/05", "C0002:50:30:11/05"}));
}

// The calculation follows a reissue to the bill it landed on, and here that leads back to the same
// bill. Each level adds the 10 collected, so the stop after 100 levels shows as 1000.
TEST_P(ReissuesTest, ALoopingChainStopsAfterAHundredLevels) {
  // The reissue lands on the instalment of the very bill it reissues.
  Row({{"Protocollo", 96}, {"Dare", 10}, {"DareDiv", 10}});
  Row({{"Protocollo", 96},
       {"IdTipoMovimento", "RB"},
       {"FlEffetto", 1},
       {"EsercizioEP", 2026},
       {"ProtocolloEP", 906},
       {"Avere", 10},
       {"AvereDiv", 10},
       {"EsitoEffetto", 1},
       {"DataEsito", At(2026, 5, 10)}});
  // Item 96 holds both the bill row of 906 and the reissue on 906, which closes the loop.
  const int rs = Row({{"Protocollo", 96}, {"IdTipoMovimento", "RS"}, {"EsercizioEP", 2026}, {"ProtocolloEP", 906}});
  // The log may already hold such events, so the test counts the increase.
  const int before = Int("SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'CAIRS'");
  // The method is given a row with just these three fields: the bill's year and protocol, and the
  // key of the reissue.
  TXCustomClientDataSet rigo;
  for (const char* f : {"EsercizioEP", "ProtocolloEP", "KScadenze"}) rigo.FieldDefs().Add(f, ftInteger);
  rigo.CreateDataSet();
  rigo.AppendRecord({2026, 906, rs});
  long double importo = 0;
  DayNumber data = 0;
  EXPECT_TRUE(pcf->Riemissioni_CalcolaIncassato(&rigo, 0, 1, Day(2026, 6, 30), importo, data, nullptr, nullptr));
  EXPECT_NEAR(double(importo), 1000, 1e-6);
  EXPECT_EQ(data, Day(2026, 5, 10));
  // The stop is logged once for the whole chain, not once per level.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'CAIRS'"), before + 1);
  // Dated by the due date, the outcome falls after the calculation date.
  EXPECT_FALSE(pcf->Riemissioni_CalcolaIncassato(&rigo, 0, 0, Day(2026, 6, 29), importo, data, nullptr, nullptr));
  EXPECT_EQ(double(importo), 0.0);
}

// Puts movements of several types on the bill's instalment and checks which of them add to the 100
// of the bill itself.
TEST_P(ReissuesTest, WhatCountsAsCollectedOnABill) {
  const int rs = Riemissione(90, 100, 901, "11", QDate(2026, 3, 1), 100, QDate(2026, 5, 10));
  auto movimento = [&](const char* tipo, double avere, const Cols& more = {}) {
    // Item 1901 is where Riemissione placed the instalment of bill 901.
    Cols c{{"Protocollo", 1901}, {"IdTipoMovimento", tipo}, {"Avere", avere}, {"AvereDiv", avere}};
    c.insert(c.end(), more.begin(), more.end());
    Row(c);
  };
  movimento("AC", 10);
  // This 1000 and the 400 of the separate credit note are large enough to stand out in the total
  // if they were counted.
  movimento("AC", 1000, {{"DataMovimento", At(2026, 7, 1)}});  // after the calculation date
  movimento("SC", 3);
  movimento("NC", 4, {{"FlLibero01", 1}});
  movimento("NC", 400);  // a credit note of its own, not from an allocation
  movimento("AN", 2, {{"FlLibero01", 1}});
  movimento("SI", 7);
  TXCustomClientDataSet rigo;
  for (const char* f : {"EsercizioEP", "ProtocolloEP", "KScadenze"}) rigo.FieldDefs().Add(f, ftInteger);
  rigo.CreateDataSet();
  rigo.AppendRecord({2026, 901, rs});
  long double importo = 0;
  DayNumber data = 0;
  EXPECT_TRUE(pcf->Riemissioni_CalcolaIncassato(&rigo, 0, 1, Day(2026, 6, 30), importo, data, nullptr, nullptr));
  EXPECT_NEAR(double(importo), 112, 1e-9);
  EXPECT_EQ(data, Day(2026, 6, 30));  // the collection's due date is the latest
  // With 1 as second argument more movement types count, and the total rises by 7, from 112 to
  // 119.
  EXPECT_TRUE(pcf->Riemissioni_CalcolaIncassato(&rigo, 1, 1, Day(2026, 6, 30), importo, data, nullptr, nullptr));
  EXPECT_NEAR(double(importo), 119, 1e-9);
}

TEST_P(ReissuesTest, ReissueCheckAndTheDocumentsOfABill) {
  const int rs = Riemissione(90, 100, 901, "11", QDate(2026, 3, 1), 100, QDate(2026, 5, 10));
  // The result is 1 for a reissue with origin 0, 3 once its origin is 2, and 0 for a bill that has
  // no reissue.
  EXPECT_EQ(pcf->CheckRiemissione(2026, 901), 1);
  Exec(QString("UPDATE Scadenze SET FlOrigine = 2 WHERE KScadenze = %1").arg(rs));
  EXPECT_EQ(pcf->CheckRiemissione(2026, 901), 3);
  EXPECT_EQ(pcf->CheckRiemissione(2026, 999), 0);

  // The bill 2026/901 pays the invoice of its instalment and a credit note.
  Row({{"Protocollo", 1901},
       {"IdTipoMovimento", "NC"},
       {"Avere", 5},
       {"NumDocumento", "3"},
       {"DataDocumento", At(2026, 5, 3)},
       {"KMovCon", 77}});
  // On success the query stays open on the documents found. Both belong to item 1901: the
  // instalment with its default document number 21, and the credit note 3.
  ASSERT_TRUE(pcf->ElencoDocumentiEffetto(2026, 901, 1));
  QStringList docs;
  for (pcf->qElencoDocEP->First(); !pcf->qElencoDocEP->Eof(); pcf->qElencoDocEP->Next())
    docs << pcf->qElencoDocEP->FieldByName("NumDocumento")->AsString() + ":" +
                pcf->qElencoDocEP->FieldByName("_TipoDoc")->AsString();
  EXPECT_EQ(docs, (QStringList{"21:Fattura", "3:Nota di credito"}));
  EXPECT_FALSE(pcf->ElencoDocumentiEffetto(2026, 999, 1));
  // Movement 77 belongs to the credit note alone, so that is the document found; no row has
  // movement 78.
  ASSERT_TRUE(pcf->ElencoDocumentiKMovCon(77));
  EXPECT_EQ(pcf->qElencoDocMC->FieldByName("_TipoDoc")->AsString(), "Nota di credito");
  EXPECT_FALSE(pcf->ElencoDocumentiKMovCon(78));
}

TAVO_INSTANTIATE_BACKENDS(OpenItemsTest);
// The derived suite needs an instantiation of its own. It runs the ReissuesTest cases and does not
// repeat those of OpenItemsTest.
TAVO_INSTANTIATE_BACKENDS(ReissuesTest);

}  // namespace
