// The stock level moved by one statement that adds to the row and answers
// it: every rule of the positions on a row of known values, the text
// following the causal's flags, and the text as SQL Server gets it (two
// sessions posting to one row: LedgersTwoSessionsTest).

#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "erp/stock/StockPositions.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDialect.h"

namespace {

using stocktest::Day;
using stocktest::Movimento;

class StockLevelStatementTest : public stocktest::LedgerTest {
 protected:
  // Causal XR with every flag 0 but the ones given.
  void Causale(const QList<QPair<QString, int>>& flags) {
    Exec("DELETE FROM CausaliMagaz WHERE IdCausale = 'XR'");
    QStringList cols{"IdCausale", "DsCausale"}, vals{"'XR'", "'Prova regole'"};
    for (const auto& f : flags) {
      cols << f.first;
      vals << QString::number(f.second);
    }
    Exec(QString("INSERT INTO CausaliMagaz (%1) VALUES (%2)").arg(cols.join(", "), vals.join(", ")));
    mag->lkCausaliMagaz->Close();
  }
  // The stock-level row of DAD-M6 in warehouse 1 as it stood before the
  // movement of each case.
  void RigaIniziale() {
    Exec("DELETE FROM EsistenzeArt");
    company->ExecSQL(
        "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza, VenditeQta, AcquistiVal,"
        " NumCarichi, PrezzoUltMov, IdContoUltCar, DataUltCarico, PrezzoUltCar, DataPenCarico, PrezzoPenCar,"
        " DataUltScaric, PrezzoScarico)"
        " VALUES ('DAD-M6', 1, 0, 2026, 10, 1, 0, 2, 4, 'OLD', :U, 4, :P, 3, :S, 6)",
        {{"U", sqlrows::MidnightOf(Day(2026, 3, 1))},
         {"P", sqlrows::MidnightOf(Day(2026, 2, 1))},
         {"S", sqlrows::MidnightOf(Day(2026, 3, 5))}});
  }
  Movimento Mov(int k, long double q, long double valore, long double prezzo, DayNumber data) {
    return LedgerTest::Mov(k, "XR", q, valore, prezzo, data);
  }
};

// One causal per rule family on the row above; the expected values worked
// out by hand from the rules, the "held before" values being the row's.
TEST_P(StockLevelStatementTest, EveryRuleOnAKnownRow) {
  struct Caso {
    const char* nome;
    QList<QPair<QString, int>> flags;
    long double q, valore, prezzo;
    DayNumber data;
    QList<QPair<QString, QVariant>> attesi;  // numbers as double, dates as day numbers, texts
  };
  const DayNumber dopo = Day(2026, 3, 10), prima = Day(2026, 2, 20);
  const QList<Caso> casi{
      {"quantity",
       {{"FlVenditeQta", 2}, {"FlEsistenza", -1}},
       3,
       30,
       10,
       dopo,
       {{"VenditeQta", 7.0}, {"Esistenza", 7.0}}},
      {"value", {{"FlAcquistiVal", -1}}, 3, 50, 10, dopo, {{"AcquistiVal", -50.0}}},
      {"counter", {{"FlNumCarichi", 1}}, 3, 30, 10, dopo, {{"NumCarichi", 3.0}}},
      {"price kind 1", {{"FlPrezzoUltMov", 1}}, 3, 30, 7, dopo, {{"PrezzoUltMov", 7.0}}},
      {"price kind 1 without price", {{"FlPrezzoUltMov", 1}}, 3, 30, 0, dopo, {{"PrezzoUltMov", 4.0}}},
      {"account", {{"FlIdContoUltCar", 1}}, 3, 30, 10, dopo, {{"IdContoUltCar", QString("F0001")}}},
      {"date kind 1", {{"FlDataUltCarico", 1}}, 3, 30, 5, dopo, {{"DataUltCarico", dopo}}},
      {"date kind 1 without price", {{"FlDataUltCarico", 1}}, 3, 30, 0, dopo, {{"DataUltCarico", Day(2026, 3, 1)}}},
      {"date kind 2 without price", {{"FlDataUltCarico", 2}}, 3, 30, 0, dopo, {{"DataUltCarico", dopo}}},
      {"date kind 2 older", {{"FlDataUltCarico", 2}}, 3, 30, 0, prima, {{"DataUltCarico", Day(2026, 3, 1)}}},
      {"unload date kind 2", {{"FlDataUltScaric", 2}}, 3, 30, 0, dopo, {{"DataUltScaric", dopo}}},
      {"last load price newer", {{"FlPrezzoUltCar", 1}}, 3, 30, 5, dopo, {{"PrezzoUltCar", 5.0}}},
      {"last load price older", {{"FlPrezzoUltCar", 1}}, 3, 30, 5, prima, {{"PrezzoUltCar", 4.0}}},
      {"penultimate date", {{"FlDataPenCarico", 1}}, 3, 30, 5, dopo, {{"DataPenCarico", Day(2026, 3, 1)}}},
      {"penultimate date older", {{"FlDataPenCarico", 1}}, 3, 30, 5, prima, {{"DataPenCarico", Day(2026, 2, 1)}}},
      {"unload price", {{"FlPrezzoScarico", 1}}, 3, 30, 9, dopo, {{"PrezzoScarico", 9.0}}},
      // The whole load: each position reads the row as it was, not as the
      // positions before it left it.
      {"load",
       {{"FlDataUltCarico", 1}, {"FlPrezzoUltCar", 1}, {"FlDataPenCarico", 1}, {"FlPrezzoPenCar", 1}},
       3,
       15,
       5,
       dopo,
       {{"DataUltCarico", dopo}, {"PrezzoUltCar", 5.0}, {"DataPenCarico", Day(2026, 3, 1)}, {"PrezzoPenCar", 4.0}}},
  };
  int k = 0;
  // Alone, and inside the caller's transaction (where SQLite reads the row
  // back after a plain update).
  for (const bool transazione : {false, true}) {
    SCOPED_TRACE(transazione ? "in a transaction" : "alone");
    if (transazione) company->StartTransaction();
    for (const Caso& c : casi) {
      SCOPED_TRACE(c.nome);
      Causale(c.flags);
      RigaIniziale();
      ASSERT_TRUE(Carica(Mov(++k, c.q, c.valore, c.prezzo, c.data)));
      // The caller's dataset stands on the posted row, settled.
      EXPECT_EQ(esist->State(), dsBrowse);
      EXPECT_EQ(esist->RecordCount(), 1);
      for (const auto& [col, atteso] : c.attesi) {
        SCOPED_TRACE(col.toStdString());
        const TXField* f = esist->FieldByName(col);
        if (col.startsWith("Data")) {
          EXPECT_EQ(Data(col.toLatin1().constData()), atteso.toDouble());
          EXPECT_EQ(std::floor(sqlrows::FieldDay(f)), atteso.toDouble());
        } else if (atteso.typeId() == QMetaType::QString) {
          EXPECT_EQ(Livello(col.toLatin1().constData()).toString(), atteso.toString());
          EXPECT_EQ(f->AsString(), atteso.toString());
        } else {
          EXPECT_EQ(double(Num(col.toLatin1().constData())), atteso.toDouble());
          EXPECT_EQ(double(f->AsFloat()), atteso.toDouble());
        }
      }
      // Columns the causal does not flag stay as they were.
      if (c.flags.first().first != "FlEsistenza" && c.flags.size() == 1) {
        EXPECT_EQ(Num("Esistenza"), 10);
      }
    }
    if (transazione) company->Rollback();
  }
  EXPECT_TRUE(Titles().isEmpty());
}

// A causal whose flags change between two postings: the second follows the
// new flags. All flags 0 still make the row, with its key only.
TEST_P(StockLevelStatementTest, TheTextFollowsTheCausal) {
  Causale({{"FlEsistenza", 1}});
  ASSERT_TRUE(Carica(Mov(1, 2, 20, 10, Day(2026, 3, 10))));
  EXPECT_EQ(Num("Esistenza"), 2);
  // A value of the posted row kept by the caller stays as it was read when
  // the next posting replaces the row.
  const QVariant letta = esist->FieldByName("Esistenza")->Value();
  Causale({{"FlEsistenza", -1}, {"FlVenditeQta", 1}});
  ASSERT_TRUE(Carica(Mov(2, 5, 50, 10, Day(2026, 3, 11))));
  EXPECT_EQ(Num("Esistenza"), -3);
  EXPECT_EQ(Num("VenditeQta"), 5);
  EXPECT_EQ(double(sqlrows::AmountOf(letta)), 2.0);
  EXPECT_EQ(double(esist->FieldByName("Esistenza")->AsFloat()), -3.0);

  Causale({});
  Movimento m = Mov(3, 5, 50, 10, Day(2026, 3, 11));
  m.IdMagazzino1 = 2;
  ASSERT_TRUE(Carica(m));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeArt WHERE IdMagazzino = 2"), 1);
  EXPECT_EQ(sqlrows::AmountOf(Livello("Esistenza", "DAD-M6", 2)), 0);
  EXPECT_TRUE(Livello("DataUltCarico", "DAD-M6", 2).isNull());

  // A load of 10 taken back takes 10 away.
  Causale({{"FlEsistenza", 1}, {"FlAcquistiQta", 1}, {"FlPrezzoMedio", 1}, {"FlAcquistiVal", 1}});
  ASSERT_TRUE(Carica(Mov(4, 10, 40, 4, Day(2026, 3, 12))));
  EXPECT_EQ(Num("Esistenza"), 7);
  EXPECT_EQ(Num("PrezzoMedio"), 4);
  EXPECT_EQ(esist->FieldByName("PrezzoMedio")->AsFloat(), 4);
  ASSERT_TRUE(Storna());
  EXPECT_EQ(Num("Esistenza"), -3);
  EXPECT_EQ(Num("AcquistiQta"), 0);
  EXPECT_TRUE(Titles().isEmpty());
}

// The level statement as the SQL Server connection sends it: the changed row
// answered through OUTPUT inserted.*, the reversal without dates and prices.
TEST_P(StockLevelStatementTest, SqlServerText) {
  if (backend() != tavotest::Backend::SQLite) GTEST_SKIP() << "text only";
  int flag[kPosizioniMagazzino] = {};
  flag[0] = -1;  // Esistenza
  flag[20] = 1;  // NumScarichi
  flag[21] = 1;  // DataUltScaric
  flag[22] = 1;  // PrezzoScarico
  flag[23] = 1;  // VenditeQta
  const XSqlDialect& d = XSqlDialect::ForKind(tdbSQLServer);
  EXPECT_EQ(TestoAggiornamentoEsistenze(d, flag, false),
            "UPDATE EsistenzeArt SET\r"
            "Esistenza = COALESCE( Esistenza, 0 ) + -1.0 * :Q,\r"
            "NumScarichi = COALESCE( NumScarichi, 0 ) + 1,\r"
            "DataUltScaric = CASE WHEN :CP = 1 AND ( DataUltScaric IS NULL OR :D > DataUltScaric ) THEN :D"
            " ELSE DataUltScaric END,\r"
            "PrezzoScarico = CASE WHEN :CP = 1 AND ( DataUltScaric IS NULL OR :D >= DataUltScaric ) THEN :P"
            " ELSE PrezzoScarico END,\r"
            "VenditeQta = COALESCE( VenditeQta, 0 ) + 1.0 * :Q\r"
            "OUTPUT inserted.*\r"
            "WHERE IdProdotto = :XK0 AND IdMagazzino = :XK1 AND KLotto = :XK2 AND Esercizio = :XK3");
  EXPECT_EQ(TestoAggiornamentoEsistenze(d, flag, true),
            "UPDATE EsistenzeArt SET\r"
            "Esistenza = COALESCE( Esistenza, 0 ) + 1.0 * :Q,\r"
            "NumScarichi = COALESCE( NumScarichi, 0 ) + -1,\r"
            "VenditeQta = COALESCE( VenditeQta, 0 ) + -1.0 * :Q\r"
            "OUTPUT inserted.*\r"
            "WHERE IdProdotto = :XK0 AND IdMagazzino = :XK1 AND KLotto = :XK2 AND Esercizio = :XK3");
  // PostgreSQL and SQLite answer the row at the end.
  EXPECT_TRUE(TestoAggiornamentoEsistenze(XSqlDialect::ForKind(tdbPostgreSQL), flag, false)
                  .endsWith("Esercizio = :XK3\rRETURNING *"));
}

TAVO_INSTANTIATE_BACKENDS(StockLevelStatementTest);

}  // namespace
