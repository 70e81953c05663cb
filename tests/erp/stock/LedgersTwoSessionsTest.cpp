// Stock levels, batch balances and parcels posted by two sessions: an
// unload of 2 left uncommitted and an unload of 3 of the same row both count (on PostgreSQL
// the second waits on the first's row lock; on SQLite they run one after
// the other).
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "support/TestConnections.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;

// Runs the same unload from two database sessions and checks that the totals hold both. Each test
// seeds one row, then hands DueSessioni the posting to make as a callback. DueSessioni opens a
// session, calls the callback with 2 and then, in a second session, with 3, ending each
// transaction according to the result. The totals are read back through the fixture's own
// connection once both sessions are closed.
class LedgersTwoSessionsTest : public stocktest::LedgerTest {
 protected:
  // Declaration order matters: members are destroyed in reverse, so the tables and the module go
  // before the connection they point to.
  struct Sessione {
    std::unique_ptr<TXDatabase> db;
    std::unique_ptr<TDMIBMag> mag;
    std::unique_ptr<TXClientTable> mov, tabella;
  };
  // A movement row of DAD-M6 in warehouse 1 on 10/03/2026, written and current.
  static void Scrivi(TXClientTable& mov, int k, const char* causale, long double q, const char* partita = "") {
    // Valore follows from the fixed price of 10: an unload of 2 is worth 20, one of 3 is worth 30.
    mov.Open();
    mov.Append();
    mov.FieldByName("KMovMag")->SetAsInteger(k);
    mov.FieldByName("Esercizio")->SetAsInteger(2026);
    mov.FieldByName("Protocollo")->SetAsInteger(k);
    mov.FieldByName("IdCausale")->SetAsString(causale);
    mov.FieldByName("IdProdotto")->SetAsString("DAD-M6");
    mov.FieldByName("IdMagazzino1")->SetAsInteger(1);
    mov.FieldByName("KLotto")->SetAsInteger(0);
    mov.FieldByName("Partita")->SetAsString(partita);
    mov.FieldByName("DataMovimento")->SetAsDateTime(sqlrows::MidnightOf(Day(2026, 3, 10)));
    mov.FieldByName("Quantita")->SetAsFloat(q);
    mov.FieldByName("Valore")->SetAsFloat(q * 10);
    mov.FieldByName("PrezzoMov")->SetAsFloat(10);
    mov.Post();
  }
  // The two postings, each a session of its own in its own transaction.
  void DueSessioni(const char* tabella, const char* vuota, const std::function<bool(Sessione&, long double)>& scarica) {
    std::mutex guard;  // the session's connection list is not shared between threads
    auto apri = [&] {
      std::lock_guard<std::mutex> lock(guard);
      Sessione s;
      s.db = tavotest::OpenCompanyDatabase(*db);
      s.mag = std::make_unique<TDMIBMag>(nullptr);
      s.mag->SetDatabase(s.db.get());
      s.mov = std::make_unique<TXClientTable>();
      s.mov->SetXTableName("MovMagazzino");
      s.mov->SetXWhereVuoto("KMovMag = -1");
      s.mov->SetDBConnection(s.db.get());
      s.tabella = std::make_unique<TXClientTable>();
      s.tabella->SetXTableName(tabella);
      s.tabella->SetXWhereVuoto(vuota);
      s.tabella->SetDBConnection(s.db.get());
      // Started before the callback runs, so whatever it writes through this session is committed
      // or rolled back as one.
      s.db->StartWriteTransaction();
      return s;
    };
    auto chiudi = [&](Sessione& s, bool ok) {
      if (ok)
        s.db->Commit();
      else
        s.db->Rollback();
      // Taken only after the commit or rollback: ending A's transaction, which B may be waiting
      // for, never depends on this mutex.
      std::lock_guard<std::mutex> lock(guard);
      s.tabella.reset();
      s.mov.reset();
      s.mag.reset();
      s.db.reset();
    };
    Sessione a = apri();
    const bool okA = scarica(a, 2);
    // An EXPECT, not an ASSERT: after a refused posting the flow must still reach chiudi, which
    // rolls back and releases the session.
    EXPECT_TRUE(okA) << Shown().join('|').toStdString();
    if (backend() == tavotest::Backend::PostgreSQL) {
      bool okB = false;
      std::thread b([&] {
        Sessione s = apri();
        okB = scarica(s, 3);  // waits for A's row lock
        chiudi(s, okB);
      });
      // Gives B time to reach the row while A is still uncommitted. If B gets there later, the
      // expected totals are the same.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      chiudi(a, okA);
      // okB is written by the thread, so it may be read only after the join.
      b.join();
      EXPECT_TRUE(okB);
    } else {
      chiudi(a, okA);
      // SQLite allows one writer at a time, so the second session opens its write transaction only
      // after the first is closed.
      Sessione s = apri();
      const bool okB = scarica(s, 3);
      EXPECT_TRUE(okB);
      chiudi(s, okB);
    }
  }
};

TEST_P(LedgersTwoSessionsTest, StockLevel) {
  Exec(
      "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza, VenditeQta)"
      " VALUES ('DAD-M6', 1, 0, 2026, 10, 0)");
  // Shared by both sessions, giving movement keys 1 and 2. A's callback has returned before B's
  // thread starts, so the increments never overlap.
  int k = 0;
  DueSessioni("EsistenzeArt", "Esercizio = -1", [&k](Sessione& s, long double q) {
    Scrivi(*s.mov, ++k, "SV", q);
    return s.mag->AggiornaEsistenzeMagazzino(false, s.mov.get(), s.mag->lkCausaliMagaz, s.tabella.get(), true);
  });
  // 10 - 2 - 3 = 5. If the second posting had overwritten the first from a stale 10, the stock
  // would read 7.
  EXPECT_EQ(Num("Esistenza"), 5);
  EXPECT_EQ(Num("VenditeQta"), 5);
  EXPECT_EQ(Num("NumScarichi"), 2);
}

TEST_P(LedgersTwoSessionsTest, BatchBalance) {
  Exec(
      "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto, IdDimensioneD,"
      " Esistenza, QtaScarico) VALUES (2026, 1, 'DAD-M6', '', '', 'L1', '', 10, 0)");
  // Each session asks its own connection whether the warehouse keeps
  // locations, not the base rules' one.
  DMIBbas = nullptr;
  // The batch posting takes its data from the TDatiLotti structure, so no movement row is written
  // here.
  DueSessioni("LottiSaldi", "IdProdotto = ''", [](Sessione& s, long double q) {
    TDatiLotti d;
    d.Prodotto = "DAD-M6";
    d.IdLotto = "L1";
    d.IdMagazzino = 1;
    d.DataDoc = Day(2026, 3, 10);
    d.Quantita = q;
    d.Valore = q * 10;
    return s.mag->AggiornaSaldiLotti(0, "SV", d, s.tabella.get(), true, s.mag->lkCausaliMagaz, 0);
  });
  // Put back only after DueSessioni returns, when B's thread has been joined and no session is
  // using the pointer.
  DMIBbas = rules.get();
  auto saldo = [&](const char* col) {
    return sqlrows::AmountOf(company->ScalarValue(
        QString("SELECT %1 FROM LottiSaldi WHERE IdProdotto = 'DAD-M6' AND IdLotto = 'L1'").arg(col)));
  };
  EXPECT_EQ(saldo("Esistenza"), 5);
  // Still one row: both unloads updated the seeded balance instead of adding another.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM LottiSaldi"), 1);
}

TEST_P(LedgersTwoSessionsTest, Parcel) {
  Exec(
      "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPartita) VALUES ('SP', 'Scarico partita', -1, 2)");
  Exec(
      "INSERT INTO PartiteMaga (Partita, IdProdotto, IdMagazzino, QuantitaCarico, QuantitaScarico)"
      " VALUES ('P1', 'DAD-M6', 1, 10, 0)");
  int k = 0;
  DueSessioni("PartiteMaga", "IdProdotto = ''", [&k](Sessione& s, long double q) {
    Scrivi(*s.mov, ++k, "SP", q, "P1");
    return s.mag->AggiornaPartiteMagazzino(false, s.mov.get(), s.mag->lkCausaliMagaz, s.tabella.get(), true);
  });
  // Unloads add up in their own column, 0 + 2 + 3 = 5, while the loaded quantity stays at 10.
  EXPECT_EQ(sqlrows::AmountOf(company->ScalarValue("SELECT QuantitaScarico FROM PartiteMaga WHERE Partita = 'P1'")), 5);
  EXPECT_EQ(sqlrows::AmountOf(company->ScalarValue("SELECT QuantitaCarico FROM PartiteMaga WHERE Partita = 'P1'")), 10);

  // A parcel the causal may not open: refused, nothing written.
  auto partite = std::make_unique<TXClientTable>();
  partite->SetXTableName("PartiteMaga");
  partite->SetXWhereVuoto("IdProdotto = ''");
  partite->SetDBConnection(company.get());
  // Key 99 stays clear of the sessions' keys 1 and 2, and no parcel P9 was seeded.
  Scrivi(*mov, 99, "SP", 1, "P9");
  EXPECT_FALSE(mag->AggiornaPartiteMagazzino(false, mov.get(), mag->lkCausaliMagaz, partite.get(), true));
  EXPECT_EQ(Shown(), QStringList{stockmsg::PartitaNonTrovata("P9", "DAD-M6")});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PartiteMaga WHERE Partita = 'P9'"), 0);
}

TAVO_INSTANTIATE_BACKENDS(LedgersTwoSessionsTest);

}  // namespace
