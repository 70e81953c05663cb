// Stock parcels and project stock: a movement row posted on its parcel of
// PartiteMaga and on its project row of EsistenzeProgetti, and taken back.
#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "framework/data/XDataSetBase.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;
using stocktest::Movimento;

class StockParcelsTest : public stocktest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    if (!company) return;
    partite = std::make_unique<TXClientTable>();
    partite->SetXTableName(QStringLiteral("PartiteMaga"));
    partite->SetXWhereVuoto(QStringLiteral("IdProdotto = ''"));
    partite->SetDBConnection(company.get());
    progetti = std::make_unique<TXClientTable>();
    progetti->SetXTableName(QStringLiteral("EsistenzeProgetti"));
    progetti->SetXWhereVuoto(QStringLiteral("IdProgetto = ''"));
    progetti->SetDBConnection(company.get());
    // A parcel load (opens the parcel) and a parcel unload (needs it).
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPartita, FlGesProgetti)"
        " VALUES ('PC', 'Carico partita', 1, 1, 1)");
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPartita, FlGesProgetti)"
        " VALUES ('PS', 'Scarico partita', -1, 2, 1)");
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPartita, FlGesProgetti)"
        " VALUES ('P0', 'Partita senza segno', 0, 1, 1)");
  }
  void TearDown() override {
    progetti.reset();
    partite.reset();
    LedgerTest::TearDown();
  }
  // Writes the movement row with a parcel and a project; it stays current.
  void Riga(int k, const char* causale, long double q, DayNumber data, const QString& partita, int magazzino = 1,
            const QString& progetto = QString(), long double valore = 0, long double prezzo = 0) {
    Movimento m;
    m.KMovMag = k;
    m.IdCausale = QString::fromLatin1(causale);
    m.IdProdotto = "CAV-3G15";
    m.IdMagazzino1 = magazzino;
    m.DataMovimento = data;
    m.Quantita = q;
    m.Valore = valore;
    m.PrezzoMov = prezzo;
    Scrivi(m);
    mov->Edit();
    mov->FieldByName("Partita")->SetAsString(partita);
    mov->FieldByName("IdProgetto")->SetAsString(progetto);
    mov->Post();
  }
  bool Partita(bool storno) {
    partite->Close();
    return mag->AggiornaPartiteMagazzino(storno, mov.get(), mag->lkCausaliMagaz, partite.get(), true);
  }
  bool Progetto(bool storno) {
    return mag->AggiornaEsistenzeProgetti(storno, mov.get(), mag->lkCausaliMagaz, progetti.get());
  }
  QVariant P(const char* colonna) {
    return company->ScalarValue(
        QStringLiteral("SELECT %1 FROM PartiteMaga WHERE Partita = 'P1' AND IdProdotto = 'CAV-3G15'")
            .arg(QLatin1String(colonna)));
  }
  long double E(const char* colonna) {
    return sqlrows::AmountOf(company->ScalarValue(
        QStringLiteral("SELECT %1 FROM EsistenzeProgetti WHERE IdProgetto = 'P1' AND IdProdotto = 'CAV-3G15'"
                       " AND Esercizio = 2026")
            .arg(QLatin1String(colonna))));
  }
  QStringList Testi() const {
    QStringList t;
    for (const auto& r : presenter->Shown()) t << r.text;
    return t;
  }

  std::unique_ptr<TXClientTable> partite;
  std::unique_ptr<TXClientTable> progetti;
};

TEST_P(StockParcelsTest, ParcelsLoadUnloadAndReversal) {
  // No parcel code, or a causal that does not touch parcels: nothing.
  Riga(1, "PC", 5, Day(2026, 3, 2), "");
  EXPECT_TRUE(Partita(false));
  Riga(2, "CA", 5, Day(2026, 3, 2), "P1");
  EXPECT_TRUE(Partita(false));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PartiteMaga"), 0);

  // An unload of a parcel that does not exist.
  Riga(3, "PS", 2, Day(2026, 3, 3), "P1");
  EXPECT_FALSE(Partita(false));
  EXPECT_EQ(Testi(), QStringList{stockmsg::PartitaNonTrovata("P1", "CAV-3G15")});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PartiteMaga"), 0);
  presenter->Clear();

  // The first load opens the parcel.
  Riga(4, "PC", 20, Day(2026, 3, 4), "P1");
  ASSERT_TRUE(Partita(false));
  EXPECT_EQ(sqlrows::DayOf(P("DataInizio")), Day(2026, 3, 4));
  EXPECT_EQ(P("IdMagazzino").toInt(), 1);
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaCarico")), 20);
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaScarico")), 0);

  // An unload of 3 on 5 already unloaded gives 8, its reversal 5 again.
  Exec("UPDATE PartiteMaga SET QuantitaScarico = 5");
  Riga(5, "PS", 3, Day(2026, 3, 5), "P1");
  ASSERT_TRUE(Partita(false));
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaScarico")), 8);
  ASSERT_TRUE(Partita(true));
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaScarico")), 5);
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaCarico")), 20);

  // A later load from warehouse 2 moves the parcel there, keeping its start.
  Riga(6, "PC", 1.5L, Day(2026, 4, 1), "P1", 2);
  ASSERT_TRUE(Partita(false));
  EXPECT_EQ(P("IdMagazzino").toInt(), 2);
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaCarico")), 21.5L);
  EXPECT_EQ(sqlrows::DayOf(P("DataInizio")), Day(2026, 3, 4));

  // A parcel causal without a sign.
  Riga(7, "P0", 1, Day(2026, 4, 2), "P1");
  EXPECT_FALSE(Partita(false));
  EXPECT_EQ(Testi(), QStringList{stockmsg::kSegnoNonValido});
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaCarico")), 21.5L);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PartiteMaga"), 1);
}

TEST_P(StockParcelsTest, ParcelRowPositionedByTheCaller) {
  Exec(
      "INSERT INTO PartiteMaga (Partita, IdProdotto, IdMagazzino, QuantitaCarico, QuantitaScarico)"
      " VALUES ('P1', 'CAV-3G15', 1, 10, 0)");
  partite->SetXWhereVuoto(QStringLiteral("Partita = 'P1'"));
  partite->Open();
  ASSERT_TRUE(partite->Locate("Partita;IdProdotto", QVariant(QVariantList{"P1", "CAV-3G15"})));
  partite->Edit();
  Riga(1, "PS", 4, Day(2026, 3, 5), "P1");
  ASSERT_TRUE(mag->AggiornaPartiteMagazzino(false, mov.get(), mag->lkCausaliMagaz, partite.get(), false));
  // Not posted by the rule: the caller posts.
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaScarico")), 0);
  partite->Post();
  EXPECT_EQ(sqlrows::AmountOf(P("QuantitaScarico")), 4);
  EXPECT_TRUE(Testi().isEmpty());
}

TEST_P(StockParcelsTest, ProjectStockLoadsAndReversal) {
  // Off by default: nothing.
  Riga(1, "PC", 10, Day(2026, 3, 2), "", 1, "P1", 50, 5);
  EXPECT_TRUE(Progetto(false));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeProgetti"), 0);

  Opzione("SCOM", "01", "FlSaldiProgetto=1");
  // A row without project, or a causal without project stock: nothing.
  Riga(2, "PC", 10, Day(2026, 3, 2), "", 1, "", 50, 5);
  EXPECT_TRUE(Progetto(false));
  Riga(3, "CA", 10, Day(2026, 3, 2), "", 1, "P1", 50, 5);
  EXPECT_TRUE(Progetto(false));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeProgetti"), 0);

  Riga(4, "PC", 10, Day(2026, 3, 2), "", 3, "P1", 50, 5);
  ASSERT_TRUE(Progetto(false));
  Riga(5, "PC", 10, Day(2026, 3, 9), "", 1, "P1", 70, 7);
  ASSERT_TRUE(Progetto(false));
  EXPECT_EQ(E("QuantitaCarico"), 20);
  EXPECT_EQ(E("ValoreCarico"), 120);
  EXPECT_EQ(E("PrezzoMedio"), 6);
  EXPECT_EQ(E("PrezzoUltCarico"), 7);
  EXPECT_EQ(E("Esistenza"), 20);
  // The warehouse of the first movement.
  EXPECT_EQ(E("IdMagazzino"), 3);

  // Reversing the second load: 10, 50, 5; the last price stays.
  ASSERT_TRUE(Progetto(true));
  EXPECT_EQ(E("QuantitaCarico"), 10);
  EXPECT_EQ(E("ValoreCarico"), 50);
  EXPECT_EQ(E("PrezzoMedio"), 5);
  EXPECT_EQ(E("PrezzoUltCarico"), 7);

  // An unload adds its quantity and value to the unloaded columns.
  Riga(6, "PS", 4, Day(2026, 3, 12), "", 1, "P1", 24, 6);
  ASSERT_TRUE(Progetto(false));
  EXPECT_EQ(E("Esistenza"), 6);
  EXPECT_EQ(E("QuantitaScarico"), 4);
  EXPECT_EQ(E("ValoreScarico"), 24);
  EXPECT_EQ(E("QuantitaCarico"), 10);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeProgetti"), 1);
  EXPECT_TRUE(Testi().isEmpty());
}

TEST_P(StockParcelsTest, ProjectRowOfACausalWithoutSign) {
  Opzione("SCOM", "01", "FlSaldiProgetto=1");
  Riga(1, "P0", 10, Day(2026, 3, 2), "", 1, "P1", 50, 5);
  ASSERT_TRUE(Progetto(false));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeProgetti WHERE IdProgetto = 'P1'"), 1);
  EXPECT_EQ(E("Esistenza"), 0);
  EXPECT_EQ(E("QuantitaCarico"), 0);
  // A missing causal.
  Riga(2, "ZZ", 1, Day(2026, 3, 2), "", 1, "P1");
  EXPECT_FALSE(Progetto(false));
  EXPECT_EQ(Testi(), QStringList{stockmsg::CausaleNonTrovata("ZZ")});
}

}  // namespace

TAVO_INSTANTIATE_BACKENDS(StockParcelsTest);
