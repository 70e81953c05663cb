// Automatic details of lots and locations: a row's quantity split into
// details from the stock of warehouse 1 (the DEMO cable CAV-3G15, kept by
// lot, with lots L1, L2, L3 of 10 each), the stock statement's texts, the
// lots of the production orders behind a subcontracting row, and the single
// automatic detail of order and subcontracting rows.
#include <functional>

#include "LedgerFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DettaglioAutoSql.h"
#include "erp/stock/StockProcedures.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDialect.h"
#include "framework/data/XTable.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"

namespace {

using stocktest::Day;
using stocktest::Memoria;

// Keys given to the document row. A detail shows its origin by carrying 600 in KTestaDoc and 6001
// in KRigoDoc, and one test below writes 6001 straight into its SQL, so the two must change
// together.
constexpr int kTestaAuto = 600, kRigoAuto = 6001;
const char* const kProdotto = "CAV-3G15";

// One detail as (lot, quantity), in the dataset's order.
using Dettagli = std::vector<std::pair<QString, double>>;

// Walks the dataset from First to Eof and leaves the cursor at the end, so a test that wants a
// field of the first detail must call First again. Quantities become double, which lets a whole
// list be compared with literals in one expectation.
Dettagli Leggi(TDataSet* ds) {
  Dettagli out;
  for (ds->First(); !ds->Eof(); ds->Next())
    out.emplace_back(ds->FieldByName("IdLotto")->AsString(),
                     static_cast<double>(ds->FieldByName("Quantita")->AsFloat()));
  return out;
}

// Puts back the stock rules' hooks a test replaced.
struct RipristinaHooks {
  // The copy is taken when the object is built, so it must be declared before a test touches the
  // hooks. The destructor puts the copy back on an early return from an ASSERT or on an exception
  // too, which keeps a replaced hook from reaching the next test.
  TDMIBbasHooks salvati = DMIBbasHooks();
  ~RipristinaHooks() { DMIBbasHooks() = salvati; }
};

// Fixture that adds three things to the ledger's company and rules: a local database for the
// views' work tables, three lots of the cable with stock, and a pair of in-memory datasets, one
// holding the document row and one receiving its details. Tests change the options, the row or the
// lots, call Genera, then read back what was written.
class AutomaticDetailsTest : public stocktest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // Without a company there is nothing to prepare, so the local database stays closed. TearDown
    // still runs in that case, which is why it asks whether locale is connected before closing it.
    if (!company) return;
    // The local database is SQLite whatever backend the test runs on; the parameter of the test
    // concerns the company's database.
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleDettagliAuto");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    // The rules receive a pointer to the fixture's own database, so it is configured and opened
    // before being handed over.
    rules->SetDatabaseLocale(&locale);
    Exec("UPDATE Articoli SET FlGesLotti = 1, FlOrdLotti = 1 WHERE IdProdotto = 'CAV-3G15'");
    // BASE is the lot that stands for stock without a lot of its own. The stock statement leaves
    // it out of the split, while the single automatic detail of a row is placed on it.
    Opzione("SLOT", "01", "FlGesLotti=1\nIdLottoBase=BASE");
    // Expiry, priority and creation date each give the lots another order.
    Lotto("L1", "2027-03-31", 2, "2026-03-01");
    // Expiry runs L1, L2, L3; priority runs L3 (1), L1 (2), L2 (3); creation runs L2 (January), L3
    // (February), L1 (March). Changing one of these values changes the expected lots of several
    // tests.
    Lotto("L2", "2027-04-30", 3, "2026-01-01");
    Lotto("L3", "2027-05-31", 1, "2026-02-01");
    // Thirty in all, in warehouse 1 and year 2026. Requests of 15 and 25 therefore fit, and a
    // request of 40 is 10 short.
    for (const char* l : {"L1", "L2", "L3"}) Giacenza(l, 10);
    rigo = Memoria({{"KBolleCliT", ftInteger},
                    {"KBolleCliR", ftInteger},
                    {"IdProdotto", ftString},
                    {"IdMagazzino", ftInteger},
                    {"IdUM", ftString},
                    {"FattConvProd", ftFloat},
                    {"TipoRigo", ftInteger}});
    // Factor 1 makes the row's unit equal to the stock unit until a test edits it. Row type 10
    // matters as well: a later test ties a warehouse causal to this type.
    rigo->AppendRecord({kTestaAuto, kRigoAuto, kProdotto, 1, "MT", 1.0, 10});
    det = Memoria({{"FlTipoDocumento", ftInteger},
                   {"KTestaDoc", ftInteger},
                   {"KRigoDoc", ftInteger},
                   {"IdVariante", ftString},
                   {"Gruppo", ftString},
                   {"IdLotto", ftString},
                   {"IdDimensioneD", ftString},
                   {"Quantita", ftFloat},
                   {"QuantitaSpe", ftFloat},
                   {"QuantitaSaldo", ftFloat},
                   {"KDettDocEva", ftInteger},
                   {"Stato", ftInteger}});
  }
  // Work tables point at locale and so are closed and released before it; the local database is
  // closed in its turn before the base fixture takes down the company.
  void TearDown() override {
    for (auto& t : tabelle)
      if (t) t->Close();
    tabelle.clear();
    det.reset();
    rigo.reset();
    if (locale.Connected()) locale.Close();
    LedgerTest::TearDown();
  }

  // Adds a lot in state 0, which the stock statement accepts; a test blocks one by setting FlStato
  // to 1. Dates are completed with a midnight time to match the text form the column is given
  // elsewhere.
  void Lotto(const char* lotto, const char* scadenza, int priorita, const char* creazione) {
    company->ExecSQL(
        "INSERT INTO Lotti (IdProdotto, IdLotto, DataCreazione, DataScadenza, FlTipoLotto, FlTipoDocumento, FlStato,"
        " FlPriorita) VALUES ('CAV-3G15', :L, :C, :S, 'A', 10, 0, :P)",
        {{"L", lotto},
         {"C", QString(creazione) + " 00:00:00.000"},
         {"S", QString(scadenza) + " 00:00:00.000"},
         {"P", priorita}});
  }
  // Inserts a balance instead of updating one, so a second call for the same lot must name another
  // year. The lot then has two rows, which the stock statement sums.
  void Giacenza(const char* lotto, double q, int esercizio = 2026) {
    company->ExecSQL(
        "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto,"
        " IdDimensioneD, Esistenza) VALUES (:E, 1, 'CAV-3G15', '', '', :L, '', :Q)",
        {{"E", esercizio}, {"L", lotto}, {"Q", q}});
  }
  // Returns the part of q that found no stock, in the row's unit: 0 means everything was placed.
  // The default date, 15 January 2027, comes before the three expiries, and stock of 2026 is still
  // counted on it. Details go to det unless another dataset is passed, and tmp carries the
  // quantities already assigned from one call to the next.
  long double Genera(long double q, DayNumber data = Day(2027, 1, 15), QStringList* tmp = nullptr,
                     const char* causale = "DV", TDataSet* dettagli = nullptr, const char* lotto = "") {
    return rules->GeneraDettaglioAuto(tipodoc::kBollaCliente, rigo.get(), dettagli ? dettagli : det.get(), "", "",
                                      lotto, "", q, 0, 0, data, causale, tmp, 0);
  }
  // Creates the named work table in the local database and opens it. The fixture owns it: the
  // returned pointer stays good when more tables are added, because the vector holds owning
  // pointers and not the tables themselves, and it ends with TearDown.
  TXTable* Lavoro(const char* nome) {
    auto t = std::make_unique<TXTable>();
    t->SetDatabase(&locale);
    t->SetTableName(nome);
    t->CreaTabella();
    t->Open();
    tabelle.push_back(std::move(t));
    return tabelle.back().get();
  }

  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
  std::unique_ptr<TXCustomClientDataSet> rigo, det;
  std::vector<std::unique_ptr<TXTable>> tabelle;
};

// L1 and L2 are emptied and L3 gives the remaining 5, which adds up to 25. The first detail must
// also carry the row's keys, with document type 0 for the customer delivery note, and the run must
// show no message.
TEST_P(AutomaticDetailsTest, ARowIsSplitAmongTheLotsFirstExpiringFirst) {
  EXPECT_EQ(static_cast<double>(Genera(25)), 0);
  EXPECT_EQ(Leggi(det.get()), (Dettagli{{"L1", 10}, {"L2", 10}, {"L3", 5}}));
  det->First();
  EXPECT_EQ(det->FieldByName("FlTipoDocumento")->AsInteger(), 0);
  EXPECT_EQ(det->FieldByName("KTestaDoc")->AsInteger(), kTestaAuto);
  EXPECT_EQ(det->FieldByName("KRigoDoc")->AsInteger(), kRigoAuto);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(AutomaticDetailsTest, EachLotPolicyOrdersTheLots) {
  const struct {
    int politica;
    // Expected split of 15: the first lot of the order gives its 10 and the second gives 5. Under
    // policy 2, L3 has priority 1 and L1 priority 2, hence L3 with 10 and L1 with 5.
    Dettagli atteso;
  } casi[] = {
      {0, {{"L1", 10}, {"L2", 5}}},  // by lot code
      {1, {{"L1", 10}, {"L2", 5}}},  // first expiring
      {2, {{"L3", 10}, {"L1", 5}}},  // lot priority
      {3, {{"L2", 10}, {"L3", 5}}},  // oldest lot
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.politica);
    Exec(QString("UPDATE Articoli SET FlOrdLotti = %1 WHERE IdProdotto = 'CAV-3G15'").arg(c.politica));
    // Leggi returns the whole dataset, so details left by the previous policy would be compared
    // along with the new ones.
    det->EmptyDataSet();
    EXPECT_EQ(static_cast<double>(Genera(15)), 0);
    EXPECT_EQ(Leggi(det.get()), c.atteso);
  }
  // Policy 4 has no order: the whole quantity is still placed.
  Exec("UPDATE Articoli SET FlOrdLotti = 4 WHERE IdProdotto = 'CAV-3G15'");
  det->EmptyDataSet();
  EXPECT_EQ(static_cast<double>(Genera(15)), 0);
  // With no ORDER BY the server may return the lots in whatever order it likes, so the test adds
  // up the quantities instead of naming lots.
  double totale = 0;
  for (const auto& d : Leggi(det.get())) totale += d.second;
  EXPECT_EQ(totale, 15);
}

// Of the 40 asked for, 30 are in stock: three details are written and 10 come back. Short stock is
// an ordinary result and raises no exception.
TEST_P(AutomaticDetailsTest, ShortStockAndTheRowsUnit) {
  EXPECT_EQ(static_cast<double>(Genera(40)), 10);
  EXPECT_EQ(Leggi(det.get()).size(), 3u);
  // A row in thousands: 0.025 places 25 of stock, each detail in the row's unit.
  det->EmptyDataSet();
  // With a factor of 1000 the request is multiplied on the way in and divided on the way out:
  // 0.025 becomes 25, and a lot's 10 is written as 0.01. Mixing the two units would write 10 km
  // for a lot that holds 10 m.
  rigo->Edit();
  rigo->FieldByName("IdUM")->SetAsString("KM");
  rigo->FieldByName("FattConvProd")->SetAsFloat(1000);
  rigo->Post();
  EXPECT_EQ(static_cast<double>(Genera(0.025L)), 0);
  EXPECT_EQ(Leggi(det.get()), (Dettagli{{"L1", 0.01}, {"L2", 0.01}, {"L3", 0.005}}));
  // Short in thousands: the rest comes back in the row's unit.
  det->EmptyDataSet();
  // 0.04 stands for 40 of stock. Thirty are placed and the missing 10 are returned as 10 / 1000 =
  // 0.01, so a caller can compare the result with the row's own quantity.
  EXPECT_EQ(static_cast<double>(Genera(0.04L)), 0.01);
}

TEST_P(AutomaticDetailsTest, ReservedExpiredAndBlockedLotsAreLeftAndANamedLotIsKept) {
  Exec(
      "INSERT INTO LPRProgressivi (IdMagazzino, IdProdotto, IdVariante, Gruppo, IdLotto, IdDimensioneD, QtaPrenotata)"
      " VALUES (1, 'CAV-3G15', '', '', 'L1', '', 10)");
  // The reservation of another warehouse and the lot's rows in two years count once.
  Exec(
      "INSERT INTO LPRProgressivi (IdMagazzino, IdProdotto, IdVariante, Gruppo, IdLotto, IdDimensioneD, QtaPrenotata)"
      " VALUES (2, 'CAV-3G15', '', '', 'L2', '', 4)");
  // A second balance row for L2, in the next year. The processing date is in 2027, so both years
  // are open and the lot holds 10 + 0.5.
  Giacenza("L2", 0.5, 2027);
  // L1 has 10 in stock and 10 reserved, so nothing of it is free. L2 gives its full 10.5,
  // untouched by the 4 reserved in warehouse 2, and L3 completes the row with 15 - 10.5 = 4.5.
  EXPECT_EQ(static_cast<double>(Genera(15)), 0);
  EXPECT_EQ(Leggi(det.get()), (Dettagli{{"L2", 10.5}, {"L3", 4.5}}));

  det->EmptyDataSet();
  // The reservations go before the next case, so that L1 can be left out for its expiry alone.
  Exec("DELETE FROM LPRProgressivi");
  Exec("UPDATE Lotti SET FlStato = 1 WHERE IdLotto = 'L2'");
  // L1 expires on the processing date itself.
  EXPECT_EQ(static_cast<double>(Genera(15, Day(2027, 3, 31))), 5);
  // L1 expires on 31 March, and the statement wants an expiry later than the processing date, so
  // the day itself is already too late. L2 is blocked by its state. L3 gives 10 and 5 of the 15
  // come back.
  EXPECT_EQ(Leggi(det.get()), (Dettagli{{"L3", 10}}));

  det->EmptyDataSet();
  // The call names L2: all 25 come back and no detail is written, although other lots still have
  // stock. A named lot is not replaced with others.
  EXPECT_EQ(static_cast<double>(Genera(25, Day(2027, 1, 15), nullptr, "DV", nullptr, "L2")), 25);
  EXPECT_EQ(det->RecordCount(), 0);
}

TEST_P(AutomaticDetailsTest, TheRunsTotalsCarryWhatWasAssigned) {
  // A causal of kind 1 (the transfer's): the second call takes only what the first left.
  QStringList tmp;
  // Leaves L1 with 10 and L2 with 5 in the totals. The list holds one text per stock position, in
  // the form key=quantity.
  EXPECT_EQ(static_cast<double>(Genera(15, Day(2027, 1, 15), &tmp, "DT")), 0);
  det->First();
  // The key is built from the product and the detail the cursor is on, so First must come before
  // it; here that detail is L1's.
  const QString chiave = rules->CreaChiaveXTmpProgressivi(kProdotto, det.get(), -1, "");
  EXPECT_EQ(tmp.value(0).toStdString(), (chiave + "=10").toStdString());
  det->EmptyDataSet();
  // The totals count as already taken: L1 has nothing left, L2 has 10 - 5 = 5, and L3 gives the
  // other 10.
  EXPECT_EQ(static_cast<double>(Genera(15, Day(2027, 1, 15), &tmp, "DT")), 0);
  EXPECT_EQ(Leggi(det.get()), (Dettagli{{"L2", 5}, {"L3", 10}}));
  // Still one entry per lot after two runs. L2 was used by both, and its entry must be updated,
  // not added a second time.
  EXPECT_EQ(tmp.size(), 3);
  // The row type's own warehouse causal, a return of kind 0: the
  // quantities assigned add to the stock.
  Exec("INSERT INTO CausaliMagScar (FlTipoDoc, IdCausale, TipoRigo, IdCausaleMaga) VALUES (0, 'DV', 10, 'RC')");
  // A fresh list, so the totals of the earlier causal do not mix with those of the return.
  QStringList zero;
  det->EmptyDataSet();
  Genera(15, Day(2027, 1, 15), &zero, "DV");
  det->EmptyDataSet();
  // The first run assigned 10 to L1 and 5 to L2. Here those quantities are added, so L1 offers 10
  // + 10 = 20 and covers the 15 alone.
  EXPECT_EQ(static_cast<double>(Genera(15, Day(2027, 1, 15), &zero, "DV")), 0);
  EXPECT_EQ(Leggi(det.get()), (Dettagli{{"L1", 15}}));
}

// Two ways of failing with different contracts. Without an open year the call shows a message and
// returns the whole quantity; a failed conversion throws, and must leave both the details and the
// run's totals as it found them.
TEST_P(AutomaticDetailsTest, NoOpenYearAndAFailedConversion) {
  EXPECT_EQ(static_cast<double>(Genera(25, Day(2031, 3, 3))), 25);
  EXPECT_EQ(det->RecordCount(), 0);
  // Checked with ASSERT because last() must not be called on an empty list.
  ASSERT_FALSE(Shown().isEmpty());
  EXPECT_EQ(Shown().last(),
            "Errore in lettura esercizi aperti, controllare protocolli di magazzino\r\n"
            "Generazione automatica dei lotti non possibile");

  // The unit cannot be converted back once the first detail is written:
  // nothing stays, neither in the details nor in the run's totals, on the
  // view's work table as on a client dataset.
  RipristinaHooks ripristino;
  int chiamate = 0;
  // Taken by value before the hook is replaced, so the substitute can still reach the real
  // conversion and the test can reinstall it later.
  const auto conv = DMIBbasHooks().ConvQuantitaProdotto;
  // Two calls go through to the real conversion and the third reports failure, by which time a
  // detail has been written. The lambda refers to chiamate and conv in this test's frame, so it
  // must not stay installed after the test ends.
  DMIBbasHooks().ConvQuantitaProdotto = [&](const QString& p, const QString& um, long double f, long double& q,
                                            bool div) { return ++chiamate < 3 && conv(p, um, f, q, div); };
  TXTable* lavoro = Lavoro("t_BolleCliDet");
  TXClientTable dett;
  dett.SetDBConnection(company.get());
  dett.SetXTableName("DettQtaDoc");
  // A condition on a key of -1 opens the detail table empty, so a record counted later can come
  // only from the run.
  dett.SetXWhereVuoto("KDettQta = -1");
  dett.Open();
  // The three datasets have different classes, so each is cast to the common base for the list to
  // have one type. Undoing written details has to work on a memory dataset, a local table and a
  // client table of the company.
  for (TDataSet* ds :
       {static_cast<TDataSet*>(det.get()), static_cast<TDataSet*>(lavoro), static_cast<TDataSet*>(&dett)}) {
    // The counter restarts for each dataset; otherwise the second one would already fail at its
    // first conversion, before a detail exists to be undone.
    chiamate = 0;
    // An entry from elsewhere shows that a failure restores the list: clearing it would lose
    // altro=3, and leaving it alone would keep what this run added.
    QStringList tmp{"altro=3"};
    try {
      Genera(25, Day(2027, 1, 15), &tmp, "DV", ds);
      ADD_FAILURE() << "no exception";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), "Impossibile convertire quantità.\nCodice articolo: CAV-3G15");
    }
    // Exactly three calls: the run stops at the first failure and does not go on to the next lot.
    EXPECT_EQ(chiamate, 3);
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_EQ(tmp, QStringList{"altro=3"});
  }
  // Counted with SQL too, since a dataset can look empty while its records are still in the table
  // behind it.
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_BolleCliDet").toInt(), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE KRigoDoc = 6001"), 0);

  // On the work table the new details are marked new.
  DMIBbasHooks().ConvQuantitaProdotto = conv;
  // 12 is split into 10 and 2, so two records are expected in state 2. This also shows that the
  // work table is usable again after the undone run.
  EXPECT_EQ(static_cast<double>(Genera(12, Day(2027, 1, 15), nullptr, "DV", lavoro)), 0);
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_BolleCliDet WHERE Stato = 2").toInt(), 2);

  // Without the stock rules the operation cannot run.
  DMIBbasHooks() = TDMIBbasHooks{};
  // With the hooks empty the call throws instead of returning 5, which would read as a row without
  // stock. The saved hooks return when the test ends.
  EXPECT_THROW(Genera(5), XException);
}

// A product kept by location: the locations of the warehouse by their
// priority, the detail on the stock row's location, written to the
// company's detail table through a client table.
TEST_P(AutomaticDetailsTest, LocationsByPriorityIntoTheCompanysDetailTable) {
  // GEN is the base location. Like the base lot it is not offered by the split, which decides the
  // result of this test.
  Opzione("SBAS", "01", "FlGesGruppi=1\nGruppoBASE=GEN");
  Exec("UPDATE Articoli SET FlGesGruppi = 1, FlOrdLotti = 0 WHERE IdProdotto = 'TRP-18V'");
  Exec(
      "INSERT INTO Collocazioni (IdMagazzino, IdCollocazione, DsCollocazione, FlPriorita) VALUES (1, 'A1', 'Scaffale 1', 2)");
  Exec(
      "INSERT INTO Collocazioni (IdMagazzino, IdCollocazione, DsCollocazione, FlPriorita) VALUES (1, 'A2', 'Scaffale 2', 1)");
  // Four pieces in each location. The lot is empty, because this product is followed by location
  // and not by lot.
  for (const char* g : {"A1", "A2", "GEN"})
    company->ExecSQL(
        "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto,"
        " IdDimensioneD, Esistenza) VALUES (2026, 1, 'TRP-18V', '', :G, '', '', 4)",
        {{"G", g}});
  rigo->Edit();
  rigo->FieldByName("IdProdotto")->SetAsString("TRP-18V");
  rigo->FieldByName("IdUM")->SetAsString("NR");
  rigo->Post();
  TXClientTable dett;
  dett.SetDBConnection(company.get());
  dett.SetXTableName("DettQtaDoc");
  dett.SetXWhereVuoto("KDettQta = -1");
  dett.Open();
  // A2 has priority 1 and gives 4, then A1 with priority 2 gives 4. The last 2 come back even
  // though GEN holds 4 pieces.
  EXPECT_EQ(static_cast<double>(Genera(10, Day(2027, 1, 15), nullptr, "DV", &dett)), 2);
  // The details are written without a product, which separates them from other records in the
  // table. Sorting by KDettQta checks the order in which they were written.
  const QList<sqlrows::SqlRow> righe =
      sqlrows::AllRows(*company,
                       "SELECT Gruppo, Quantita, FlTipoDocumento, KRigoDoc FROM DettQtaDoc WHERE IdProdotto = '' OR "
                       "IdProdotto IS NULL ORDER BY KDettQta");
  ASSERT_EQ(righe.size(), 2);
  EXPECT_EQ(righe[0].Text("Gruppo"), "A2");
  EXPECT_EQ(righe[1].Text("Gruppo"), "A1");
  EXPECT_EQ(static_cast<double>(righe[0].Amount("Quantita")), 4);
  EXPECT_EQ(righe[0].Int("FlTipoDocumento"), 0);
  EXPECT_EQ(righe[0].Int("KRigoDoc"), kRigoAuto);
}

// An older company gets the columns and views the automatic details read.
TEST_P(AutomaticDetailsTest, TheCompanyUpgradeAddsWhatTheDetailsRead) {
  // Takes the company back to an earlier schema: one view is missing, one exists without its
  // priority column, and two columns are gone. The upgrade has to replace an existing view as well
  // as create an absent one.
  Exec("DROP VIEW vPRDODPLottiPF");
  Exec("DROP VIEW vCollocazioniMag");
  Exec("CREATE VIEW vCollocazioniMag AS SELECT IdMagazzino, IdCollocazione FROM Collocazioni");
  Exec("ALTER TABLE Lotti DROP COLUMN FlPriorita");
  Exec("ALTER TABLE PRDRichieste DROP COLUMN IdLottoRientro");
  AggiornaSchemaDettagliAuto(*company);
  // The second run must pass over a schema that is already complete, because adding a column or
  // view that exists would be an error.
  AggiornaSchemaDettagliAuto(*company);
  // The restored column comes back null on the existing lots. The view queries below it matter
  // mostly for being able to run, which proves that the views and their columns exist.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Lotti WHERE FlPriorita IS NULL"), Int("SELECT COUNT(*) FROM Lotti"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vCollocazioniMag WHERE FlPriorita IS NOT NULL"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vPRDODPLottiPF"), 0);
  // The split by expiry works on the upgraded schema and places all 25 as before.
  EXPECT_EQ(static_cast<double>(Genera(25)), 0);
}

// The stock statement as SQL Server has always received it, and its
// portable form with the values bound.
TEST_P(AutomaticDetailsTest, TheStockStatementsTexts) {
  TParamQueryDettaglioAuto p;
  p.IdProdotto = kProdotto;
  p.IdMagazzino = 1;
  p.DataElab = Day(2027, 1, 15);
  // The list of years goes into the IN clause as it stands, blanks before the commas included, so
  // the expected text repeats it character by character.
  p.ListaEsercizi = "2027 ,2025 ,2026";
  p.FlGesLotti = true;
  p.IdLottoBase = "BASE";
  p.FlOrdLotti = 1;
  p.DecimaliQuantita = 3;
  // The text is compared whole. Oddities such as the missing blank before WHERE and before ORDER
  // BY belong to it; tidying them here or in the builder makes the comparison fail.
  const QString atteso = QString::fromUtf8(
      "SELECT LS.IdProdotto, LS.Variante AS IdVariante, ISNULL( U.FlPriorita, 0 ) AS UBIPriorita, LS.Gruppo, "
      "LS.IdLotto, L.DataScadenza, L.FlPriorita, L.DataCreazione, LS.IdMagazzino, LS.IdDimensioneD, "
      "SUM( LS.Esistenza ) AS Esistenza, SUM( LPR.QtaPrenotata ) AS Prenotato FROM LottiSaldi LS LEFT JOIN Lotti L "
      "ON ( L.IdProdotto = LS.IdProdotto AND L.IdLotto = LS.IdLotto ) LEFT JOIN LPRProgressivi LPR ON ( "
      "LPR.IdProdotto = LS.IdProdotto AND LPR.IdVariante = LS.Variante AND LPR.Gruppo = LS.Gruppo AND LPR.IdLotto = "
      "LS.IdLotto AND LPR.IdDimensioneD = LS.IdDimensioneD ) LEFT JOIN vCollocazioniMag U ON ( U.IdMagazzino = "
      "LS.IdMagazzino AND U.IdCollocazione = LS.Gruppo )WHERE LS.IdProdotto = "
      "N'CAV-3G15'"
      " AND "
      " LS.Esistenza <> 0 AND LS.IdDimensioneD = "
      "N''"
      " AND "
      " ISNULL( L.FlStato, 0 ) = 0 AND LS.IdLotto <> "
      "N'BASE'"
      " AND "
      " ( L.DataScadenza IS NULL OR L.DataScadenza > "
      "'01/15/2027'"
      " ) AND "
      " LS.IdMagazzino = "
      "1"
      " AND "
      " LS.Esercizio IN ( "
      "2027 ,2025 ,2026"
      " ) "
      "GROUP BY LS.IdProdotto, LS.Variante, ISNULL( U.FlPriorita, 0 ), LS.Gruppo, LS.IdLotto,L.DataScadenza,"
      "L.FlPriorita, L.DataCreazione, LS.IdMagazzino, LS.IdDimensioneD "
      "HAVING ROUND( SUM( LS.Esistenza ), "
      "3"
      " ) > 0"
      "ORDER BY 1, 2, 3, 4, 6, 5");
  const TQueryDettaglioAuto ss = QueryDettaglioAuto(p, XSqlDialect::ForKind(tdbSQLServer));
  EXPECT_EQ(ss.sql.toStdString(), atteso.toStdString());
  // On SQL Server the values stand in the text as literals, so the parameter list must be empty.
  // The loop at the end checks the opposite for the company's own dialect.
  EXPECT_TRUE(ss.params.isEmpty());

  // The order clauses by policy; the lot before the location only when
  // both are handled and the option says so.
  EXPECT_EQ(OrdinamentoDettaglioAuto(0, false, false), "ORDER BY 1, 2, 3, 4, 5");
  EXPECT_EQ(OrdinamentoDettaglioAuto(2, true, false), "ORDER BY 1, 2, 7, 5, 3, 4");
  EXPECT_EQ(OrdinamentoDettaglioAuto(3, false, true), "ORDER BY 1, 2, 3 ,4, 8, 5");
  // The second argument puts the lot's columns before the location's. The third leaves the columns
  // alone and moves a blank, giving "3 ,4" in place of "3, 4", which the exact text has to
  // respect.
  EXPECT_EQ(OrdinamentoDettaglioAuto(1, true, true), "ORDER BY 1, 2, 6, 5, 3 ,4");
  EXPECT_EQ(OrdinamentoDettaglioAuto(4, true, false), "");
  // Locations are now handled together with lots, so FlPriorUbiLot decides: with 1 expiry and lot
  // (6, 5) come first, with 0 location priority and location (3, 4) do.
  p.FlGesGruppi = true;
  p.GruppoBASE = "GEN";
  p.FlPriorUbiLot = 1;
  EXPECT_TRUE(QueryDettaglioAuto(p, XSqlDialect::ForKind(tdbSQLServer)).sql.endsWith("> 0ORDER BY 1, 2, 6, 5, 3, 4"));
  p.FlPriorUbiLot = 0;
  EXPECT_TRUE(QueryDettaglioAuto(p, XSqlDialect::ForKind(tdbSQLServer)).sql.endsWith("> 0ORDER BY 1, 2, 3, 4, 6, 5"));

  // Every kind of statement passes the other servers' checks, values bound.
  for (int kind : {0, 96, 23}) {
    SCOPED_TRACE(kind);
    TParamQueryDettaglioAuto k = p;
    // 23 is not passed as a document type here: that turn keeps type 0 and sets KMovRie to 5,
    // which selects the statement for a return movement.
    k.TipoDoc = kind == 23 ? 0 : kind;
    k.KMovRie = kind == 23 ? 5 : 0;
    // The quote would end a literal early if the lot were pasted into the text. The expectations
    // below require the value to be absent from the SQL and the parameters to be filled.
    k.IdLotto = "L'1";
    // A list cannot travel as one bound value, so it arrives as literals already quoted by the
    // dialect, the same form ElencoLottiODPRigo returns.
    k.ListaLotti = company->Dialect().LetteraleSQLUnicode("L1");
    const TQueryDettaglioAuto q = QueryDettaglioAuto(k, company->Dialect());
    EXPECT_FALSE(q.sql.contains("L'1"));
    EXPECT_FALSE(q.params.isEmpty());
    EXPECT_NO_THROW(company->Dialect().PrepareStatement(q.sql));
    // Running the statement finds what a check of the text cannot, such as an unknown column or a
    // parameter without a value.
    EXPECT_NO_THROW(sqlrows::AllRows(*company, q.sql, q.params));
  }
}

// The lots are found through a chain of keys: KOrdTR 7 leads to row 70, that phase belongs to
// production order 700, and the requests of order 700 carry the lots in IdLottoRientro.
TEST_P(AutomaticDetailsTest, TheLotsOfTheProductionOrdersBehindASubcontractingRow) {
  Exec(
      "INSERT INTO CLVRichiesteLav (KRicLav, KOrdTR, FlTipoDoc, KTestaDoc, KRigoDoc, IdProdotto, IdVariante, IdFase,"
      " Quantita) VALUES (1, 7, 32, 0, 70, 'CAV-3G15', '', 'F1', 1)");
  Exec(
      "INSERT INTO PRDODLFasi (KODLFase, KODL, IdProdotto, IdUm, Quantita, KODP, NumSequenza, FlStato) VALUES"
      " (1, 70, 'CAV-3G15', 'MT', 1, 700, 1, 0)");
  int k = 1;
  // Out of order, with L1 twice and the base lot among them. The expected answer is L1, L2:
  // sorted, without repeats and without BASE.
  for (const char* lotto : {"L2", "L1", "BASE", "L1"})
    company->ExecSQL(
        "INSERT INTO PRDRichieste (KPRDRichiesta, IdProdotto, IdUm, Quantita, KODP, IdVariante,"
        " IdLottoRientro) VALUES (:K, 'CAV-3G15', 'MT', 1, 700, '', :L)",
        {{"K", k++}, {"L", lotto}});
  // Until FlLottiODP is on, the answer is an empty text even though the lots are there.
  EXPECT_EQ(rules->ElencoLottiODPRigo(1, 7), "");
  Opzione("SPRB", "01", "FlLottiODP=1");
  const XSqlDialect& d = company->Dialect();
  EXPECT_EQ(rules->ElencoLottiODPRigo(1, 7), d.LetteraleSQLUnicode("L1") + ", " + d.LetteraleSQLUnicode("L2"));
  EXPECT_EQ(rules->ElencoLottiODPRigo(1, 8), "");
  EXPECT_EQ(rules->ElencoLottiODPRigo(2, 7), "");
}

// The single automatic detail of a customer order row of the drill, kept by
// location in warehouse 1, on the order view's work table.
TEST_P(AutomaticDetailsTest, TheSingleAutomaticDetailOfAnOrderRow) {
  // Options in force for this test: locations are handled with GEN as the base one, and customer
  // orders keep details. The test then follows one detail through creation, update, a split by the
  // user and the cases in which none is made.
  Opzione("SBAS", "01", "FlGesGruppi=1\nGruppoBASE=GEN\nFlGesOrdineCli=1");
  TXTable* lavoro = Lavoro("t_OrdCliDet");
  auto testa = Memoria({{"KOrdiniCliT", ftInteger}, {"DataDocumento", ftDateTime}});
  testa->AppendRecord({70, QDateTime(QDate(2026, 6, 15), QTime())});
  auto righe = Memoria({{"KOrdiniCliT", ftInteger},
                        {"KOrdiniCliR", ftInteger},
                        {"IdProdotto", ftString},
                        {"IdMagazzino", ftInteger},
                        {"QuantitaOrd", ftFloat}});
  righe->AppendRecord({70, 701, "TRP-18V", 1, 5.0});
  // Changes the ordered quantity the way a form would. The check is then given the former quantity
  // separately, since the row no longer knows it.
  auto quantita = [&](double q) {
    righe->Edit();
    righe->FieldByName("QuantitaOrd")->SetAsFloat(q);
    righe->Post();
  };
  // With solo true the call asks a question: false means the row is still on its automatic detail,
  // true that it is not. With solo false it brings the detail in line with the row and returns
  // true, even where it finds nothing to do.
  auto check = [&](bool solo, long double vecchia) {
    return rules->CheckModDettQtaAuto(tipodoc::kOrdineCliente, solo, false, true, true, testa.get(), righe.get(),
                                      lavoro, vecchia);
  };
  // Counts in the table through SQL, so it sees what has reached the local database and not what
  // the open dataset holds in memory.
  auto righeLavoro = [&] {
    return locale.ScalarValue("SELECT COUNT(*) FROM t_OrdCliDet WHERE KRigoDoc = 701").toInt();
  };
  auto valore = [&](const char* colonna) {
    return locale.ScalarValue(QString("SELECT %1 FROM t_OrdCliDet WHERE KRigoDoc = 701").arg(colonna));
  };

  EXPECT_FALSE(check(true, 0)) << "a row without detail is automatic";
  EXPECT_TRUE(check(false, 0));
  ASSERT_EQ(righeLavoro(), 1);
  // The detail takes the base location and the row's whole quantity, and is marked 2, as new. Its
  // lot stays empty because the product is not kept by lot.
  EXPECT_EQ(valore("Gruppo").toString(), "GEN");
  EXPECT_EQ(valore("IdLotto").toString(), "");
  EXPECT_EQ(valore("Quantita").toDouble(), 5);
  EXPECT_EQ(valore("Stato").toInt(), 2);
  EXPECT_EQ(valore("KTestaDoc").toInt(), 70);
  EXPECT_FALSE(check(true, 5)) << "its one detail is the automatic one";

  // Saved: a change of quantity updates it and marks it changed, once.
  locale.ExecSQL("UPDATE t_OrdCliDet SET Stato = 0, Contatore = 1");
  // Reopened because the state was changed by SQL behind the open dataset, which would otherwise
  // go on working with the old record.
  lavoro->Close();
  lavoro->Open();
  quantita(7);
  EXPECT_TRUE(check(false, 5));
  EXPECT_EQ(valore("Quantita").toDouble(), 7);
  // A saved detail, state 0, becomes 1 when its quantity changes. The next change finds it at 1
  // and must leave it there.
  EXPECT_EQ(valore("Stato").toInt(), 1);
  quantita(9);
  EXPECT_TRUE(check(false, 7));
  EXPECT_EQ(valore("Quantita").toDouble(), 9);
  EXPECT_EQ(valore("Stato").toInt(), 1);
  // The same quantity changes nothing.
  locale.ExecSQL("UPDATE t_OrdCliDet SET Quantita = 1");
  // Old and new quantity are both 9, so the detail is not touched and keeps the 1 just forced into
  // it. The decision rests on the row's change, not on a comparison with the detail.
  EXPECT_TRUE(check(false, 9));
  EXPECT_EQ(valore("Quantita").toDouble(), 1);

  // Split by the user into two details: left alone.
  locale.ExecSQL("UPDATE t_OrdCliDet SET Quantita = 9");
  locale.ExecSQL(
      "INSERT INTO t_OrdCliDet (KTestaDoc, KRigoDoc, Stato, IdVariante, Gruppo, IdLotto, IdDimensioneD,"
      " Quantita, Contatore) VALUES (70, 701, 2, '', 'A1', '', '', 2, 2)");
  lavoro->Close();
  lavoro->Open();
  quantita(11);
  EXPECT_TRUE(check(false, 9));
  EXPECT_TRUE(check(true, 9));
  // Both details survive with 9 and 2. Neither was rewritten to the row's 11, so what the user
  // entered is not overwritten.
  EXPECT_EQ(righeLavoro(), 2);
  EXPECT_EQ(locale.ScalarValue("SELECT SUM( Quantita ) FROM t_OrdCliDet").toDouble(), 11);

  // The check on a new row, and a product kept by variants.
  righe->Append();
  righe->FieldByName("KOrdiniCliR")->SetAsInteger(702);
  righe->FieldByName("IdProdotto")->SetAsString("TRP-18V");
  righe->FieldByName("IdMagazzino")->SetAsInteger(1);
  righe->FieldByName("QuantitaOrd")->SetAsFloat(3);
  EXPECT_FALSE(check(true, 0));
  righe->Cancel();
  righe->First();
  Exec("UPDATE Articoli SET FlGesVarianti = 1 WHERE IdProdotto = 'TRP-18V'");
  // Cleared so that a count of 0 afterwards means that no detail was created.
  locale.ExecSQL("DELETE FROM t_OrdCliDet");
  lavoro->Close();
  lavoro->Open();
  EXPECT_TRUE(
      rules->CheckModDettQtaAuto(tipodoc::kOrdineCliente, true, true, true, true, testa.get(), righe.get(), lavoro, 0));
  // A base detail cannot say which variant is meant, so for such a product the call succeeds and
  // writes nothing.
  EXPECT_TRUE(rules->CheckModDettQtaAuto(tipodoc::kOrdineCliente, false, true, true, true, testa.get(), righe.get(),
                                         lavoro, 0));
  EXPECT_EQ(righeLavoro(), 0);
  // A kind without automatic details: nothing to do.
  Exec("UPDATE Articoli SET FlGesVarianti = 0 WHERE IdProdotto = 'TRP-18V'");
  EXPECT_TRUE(rules->CheckModDettQtaAuto(tipodoc::kBollaCliente, false, false, true, true, testa.get(), righe.get(),
                                         lavoro, 0));
  EXPECT_EQ(righeLavoro(), 0);
}

// A subcontracting return row in boxes whose origin is in pieces: the
// automatic detail on the base lot, its quantity of origin in pieces, and
// the base lot's record.
TEST_P(AutomaticDetailsTest, TheAutomaticDetailOfASubcontractingReturn) {
  // The product becomes kept by lot, and the SLOT options of the fixture name BASE as the lot its
  // automatic detail goes to.
  Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'VIT-M6X20'");
  TXTable* lavoro = Lavoro("t_CLVMovRieDet");
  auto testa = Memoria({{"KMovRieT", ftInteger}, {"DataMovimento", ftDateTime}, {"DataDocEsterno", ftDateTime}});
  testa->AppendRecord({80, QDateTime(QDate(2026, 6, 20), QTime()), QDateTime(QDate(2026, 6, 18), QTime())});
  auto righe = Memoria({{"KMovRieD", ftInteger},
                        {"IdProdotto", ftString},
                        {"IdMagazzino", ftInteger},
                        {"Quantita", ftFloat},
                        {"IdUm", ftString},
                        {"FattConvProd", ftFloat},
                        {"IdUmORI", ftString},
                        {"FATTCONVPRODORI", ftFloat}});
  // Two boxes of 100, with the origin counted in single pieces at factor 1. Different units on the
  // two sides are what make the two quantities of the detail differ.
  righe->AppendRecord({801, "VIT-M6X20", 1, 2.0, "CF", 100.0, "NR", 1.0});
  // The product has no lots at the start, so the BASE record counted at the end was created by the
  // call.
  ASSERT_EQ(Int("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'VIT-M6X20'"), 0);
  EXPECT_TRUE(rules->CheckModDettQtaAuto(tipodoc::kRientroContoLavoro, false, false, false, true, testa.get(),
                                         righe.get(), lavoro, 0));
  EXPECT_EQ(locale.ScalarValue("SELECT IdLotto FROM t_CLVMovRieDet WHERE KRigoDoc = 801").toString(), "BASE");
  EXPECT_EQ(locale.ScalarValue("SELECT Quantita FROM t_CLVMovRieDet WHERE KRigoDoc = 801").toDouble(), 2);
  // 2 boxes x 100 / 1 = 200 pieces, while Quantita keeps the row's 2.
  EXPECT_EQ(locale.ScalarValue("SELECT QuantitaORI FROM t_CLVMovRieDet WHERE KRigoDoc = 801").toDouble(), 200);
  // A detail on a lot without a record of its own would point at nothing, so the base lot is
  // created along with it, bearing the return's document type 23.
  EXPECT_EQ(
      Int("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'VIT-M6X20' AND IdLotto = 'BASE' AND FlTipoDocumento = 23"),
      1);
}

// A TEST_P case runs only through an instantiation. It stands inside the unnamed namespace,
// together with the fixture it names.
TAVO_INSTANTIATE_BACKENDS(AutomaticDetailsTest);

}  // namespace
