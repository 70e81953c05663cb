// Batch balances and phase stock: a movement of a combination posted on its
// row of LottiSaldi or CLVEsistenzeArtFase, taken back, and the batch stock
// check of a document row.
#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDataSetBase.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;

// Each test builds a movement with Lotto, posts it through mag on one of the two client tables,
// and reads the result back from company with plain SQL, so the figures checked are those stored
// in the database and not those held by the table object. Saldo, S and N serve LottiSaldi, while
// the phase test has lambdas of its own for CLVEsistenzeArtFase. Messages collect in presenter and
// stay there until a test clears them.
class StockBatchesTest : public stocktest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // Without a company connection there is nothing to bind, so both tables stay null; TearDown
    // copes, since resetting an empty unique_ptr does nothing.
    if (!company) return;
    saldi = std::make_unique<TXClientTable>();
    saldi->SetXTableName(QStringLiteral("LottiSaldi"));
    saldi->SetXWhereVuoto(QStringLiteral("IdProdotto = ''"));
    saldi->SetDBConnection(company.get());
    fasi = std::make_unique<TXClientTable>();
    fasi->SetXTableName(QStringLiteral("CLVEsistenzeArtFase"));
    fasi->SetXWhereVuoto(QStringLiteral("IdProdotto = ''"));
    fasi->SetDBConnection(company.get());
  }
  // Both tables hold a raw pointer to company, so they go before the base class takes its own
  // state down.
  void TearDown() override {
    fasi.reset();
    saldi.reset();
    LedgerTest::TearDown();
  }
  // InitDatiLotto runs first so that the fields not set here hold their starting values, such as a
  // conversion factor of 1. Valore is the value of the whole movement, not a unit price: 10 for 50
  // means 5 each.
  TDatiLotti Lotto(const char* lotto, long double q, long double valore, DayNumber data) {
    TDatiLotti d;
    mag->InitDatiLotto(d);
    d.Prodotto = "CAV-3G15";
    d.IdLotto = QString::fromLatin1(lotto);
    d.IdMagazzino = 1;
    d.DataDoc = data;
    d.Quantita = q;
    d.Valore = valore;
    d.IdUM = "MT";
    return d;
  }
  // A tipo of 0 posts the movement and 1 takes it back. With esercizio 0 the stock year is worked
  // out from the document date; another value is used as given.
  bool Saldo(int tipo, const char* causale, const TDatiLotti& d, int esercizio = 0) {
    return mag->AggiornaSaldiLotti(tipo, QString::fromLatin1(causale), d, saldi.get(), true, nullptr, esercizio);
  }
  // Product, year 2026 and warehouse 1 are fixed, so a movement posted elsewhere is not seen here.
  // The column goes into the text because SQL cannot bind a column name; the batch is bound.
  QVariant S(const char* colonna, const char* lotto = "C26010001") {
    return company->ScalarValue(
        QStringLiteral("SELECT %1 FROM LottiSaldi WHERE IdProdotto = 'CAV-3G15' AND IdLotto = :L"
                       " AND Esercizio = 2026 AND IdMagazzino = 1")
            .arg(QLatin1String(colonna)),
        {{"L", QString::fromLatin1(lotto)}});
  }
  // The amounts in these tests are whole numbers, which is why they can be compared with EXPECT_EQ
  // and no tolerance.
  long double N(const char* colonna, const char* lotto = "C26010001") { return sqlrows::AmountOf(S(colonna, lotto)); }
  QStringList Testi() const {
    QStringList t;
    for (const auto& r : presenter->Shown()) t << r.text;
    return t;
  }

  std::unique_ptr<TXClientTable> saldi;
  std::unique_ptr<TXClientTable> fasi;
};

TEST_P(StockBatchesTest, InitialState) {
  TDatiLotti d;
  d.Prodotto = "X";
  d.IdMagazzino = 4;
  d.Quantita = 3;
  d.FattConvProd = 7;
  // The structure is filled with other values beforehand, so the checks prove a real reset and not
  // just the defaults of a new object. The conversion factor returns to 1, not 0.
  mag->InitDatiLotto(d);
  EXPECT_TRUE(d.Prodotto.isEmpty());
  EXPECT_EQ(d.IdMagazzino, 0);
  EXPECT_EQ(d.Quantita, 0);
  EXPECT_EQ(d.FattConvProd, 1);
}

TEST_P(StockBatchesTest, LoadReversalAndPrices) {
  // No variant, location, batch or dimension: nothing to keep.
  EXPECT_TRUE(Saldo(0, "CA", Lotto("", 10, 50, Day(2026, 3, 10))));
  // The skipped movement still returned true: having no balance to keep is not a failure.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM LottiSaldi"), 0);

  // A first load inserts the seven-key row.
  ASSERT_TRUE(Saldo(0, "CA", Lotto("C26010001", 10, 50, Day(2026, 3, 10)))) << Testi().join("|").toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM LottiSaldi WHERE IdProdotto = 'CAV-3G15' AND Variante = '' AND Gruppo = ''"
                " AND IdLotto = 'C26010001' AND IdDimensioneD = '' AND Esercizio = 2026 AND IdMagazzino = 1"),
            1);
  EXPECT_EQ(N("Esistenza"), 10);
  EXPECT_EQ(N("QtaCarico"), 10);
  EXPECT_EQ(N("ProgrCaricoVal"), 50);
  EXPECT_EQ(N("QtaScarico"), 0);
  // The last load price is value over quantity: 50 / 10 = 5.
  EXPECT_EQ(N("PrezzoUltCarico"), 5);
  EXPECT_EQ(sqlrows::DayOf(S("DataUltCarico")), Day(2026, 3, 10));

  // An unload, then a later load taken back: exactly what it added, date
  // and price stay.
  ASSERT_TRUE(Saldo(0, "SV", Lotto("C26010001", 4, 40, Day(2026, 3, 12))));
  // 10 - 4 = 6 in stock, while the loaded quantity keeps its 10 because an unload does not touch
  // it.
  EXPECT_EQ(N("Esistenza"), 6);
  EXPECT_EQ(N("QtaCarico"), 10);
  ASSERT_TRUE(Saldo(0, "CA", Lotto("C26010001", 2, 12, Day(2026, 3, 20))));
  EXPECT_EQ(N("PrezzoUltCarico"), 6);
  // The same data with tipo 1. The load had brought stock to 8, loads to 12 and value to 62;
  // taking off 2, 2 and 12 gives 6, 10 and 50. The price stays at 12 / 2 = 6 and does not fall
  // back to 5.
  ASSERT_TRUE(Saldo(1, "CA", Lotto("C26010001", 2, 12, Day(2026, 3, 20))));
  EXPECT_EQ(N("Esistenza"), 6);
  EXPECT_EQ(N("QtaCarico"), 10);
  EXPECT_EQ(N("ProgrCaricoVal"), 50);
  EXPECT_EQ(N("PrezzoUltCarico"), 6);
  EXPECT_EQ(sqlrows::DayOf(S("DataUltCarico")), Day(2026, 3, 20));

  // A load dated before the last one replaces the price, not the date.
  ASSERT_TRUE(Saldo(0, "CA", Lotto("C26010001", 1, 8, Day(2026, 2, 1))));
  EXPECT_EQ(N("PrezzoUltCarico"), 8);
  EXPECT_EQ(sqlrows::DayOf(S("DataUltCarico")), Day(2026, 3, 20));
  EXPECT_TRUE(Testi().isEmpty());
}

TEST_P(StockBatchesTest, QuantityZeroAndTheDateModes) {
  Exec(
      "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlDataUltCarico, FlPrezzoUltCar)"
      " VALUES ('D1', 'Data modo 1', 1, 1, 1)");
  Exec(
      "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlDataUltCarico, FlPrezzoUltCar)"
      " VALUES ('D2', 'Data modo 2', 1, 2, 1)");
  ASSERT_TRUE(Saldo(0, "CA", Lotto("C26010001", 10, 50, Day(2026, 3, 10))));
  // Quantity 0 under FlDataUltCarico 1 leaves the date alone, while 2 writes it even so. The price
  // stays 5 in both cases, although both causals have FlPrezzoUltCar set: a zero quantity gives no
  // unit price.
  ASSERT_TRUE(Saldo(0, "D1", Lotto("C26010001", 0, 0, Day(2026, 4, 1))));
  EXPECT_EQ(sqlrows::DayOf(S("DataUltCarico")), Day(2026, 3, 10));
  EXPECT_EQ(N("PrezzoUltCarico"), 5);
  ASSERT_TRUE(Saldo(0, "D2", Lotto("C26010001", 0, 0, Day(2026, 4, 1))));
  EXPECT_EQ(sqlrows::DayOf(S("DataUltCarico")), Day(2026, 4, 1));
  EXPECT_EQ(N("PrezzoUltCarico"), 5);
}

TEST_P(StockBatchesTest, ReturnPositionsAndTheFiscalYear) {
  // Positions 11 and 29 both set: the quantity counts once.
  Exec(
      "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlAcquistiQta, FlResiCliQta)"
      " VALUES ('R1', 'Reso con carico', 1, 1, 1)");
  // Position 29 alone takes the quantity off the loads.
  Exec(
      "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlResiCliQta, FlResiCliVal, FlGesFase)"
      " VALUES ('R2', 'Reso a fornitore', -1, 1, 1, 1)");
  // The loads show 3, neither 6 nor 0. R1 has no value flag, so the 30 is not added to
  // ProgrCaricoVal.
  ASSERT_TRUE(Saldo(0, "R1", Lotto("C26010001", 3, 30, Day(2026, 3, 10))));
  EXPECT_EQ(N("QtaCarico"), 3);
  EXPECT_EQ(N("Esistenza"), 3);
  // Loads go from 3 to 2 and stock from 3 to 2. The value was still 0, so taking off 10 leaves
  // -10: the progressive may go negative.
  ASSERT_TRUE(Saldo(0, "R2", Lotto("C26010001", 1, 10, Day(2026, 3, 11))));
  EXPECT_EQ(N("QtaCarico"), 2);
  EXPECT_EQ(N("ProgrCaricoVal"), -10);
  EXPECT_EQ(N("Esistenza"), 2);

  // Year 0 and a date outside every stock year.
  EXPECT_FALSE(Saldo(0, "CA", Lotto("C26010001", 1, 1, Day(2031, 6, 15))));
  EXPECT_EQ(Testi(), QStringList{stockmsg::EsercizioNonValidoDocumento("15/06/2031")});
  presenter->Clear();
  // A given year is taken as it is; a missing causal fails.
  EXPECT_FALSE(Saldo(0, "ZZ", Lotto("C26010001", 1, 1, Day(2031, 6, 15)), 2026));
  EXPECT_EQ(Testi(), QStringList{stockmsg::CausaleNonTrovata("ZZ")});
}

TEST_P(StockBatchesTest, PhaseStock) {
  Exec(
      "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlAcquistiQta, FlAcquistiVal, FlGesFase)"
      " VALUES ('F1', 'Carico fase', 1, 1, 1, 1)");
  Exec(
      "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlResiCliQta, FlResiCliVal, FlGesFase)"
      " VALUES ('R2', 'Reso a fornitore', -1, 1, 1, 1)");
  auto fase = [&](bool storno, const char* causale, TDatiLotti d) {
    return mag->SCLV_AggiornaEsistenzeFasi(storno, QString::fromLatin1(causale), d, fasi.get(), true, true, 0);
  };
  // The batch is not in the condition, so this reads the right row only while the test keeps a
  // single batch for the phase.
  auto f = [&](const char* colonna) {
    return sqlrows::AmountOf(company->ScalarValue(
        QStringLiteral("SELECT %1 FROM CLVEsistenzeArtFase WHERE IdProdotto = 'CAV-3G15' AND IdFase = 'TAGLIO'"
                       " AND Esercizio = 2026 AND IdMagazzino = 1")
            .arg(QLatin1String(colonna))));
  };
  TDatiLotti d = Lotto("C26010001", 5, 25, Day(2026, 3, 10));
  // No phase, or a causal without phase stock: nothing.
  EXPECT_TRUE(fase(false, "F1", d));
  d.IdFase = "TAGLIO";
  d.IdDimensioneD = "D1";
  EXPECT_TRUE(fase(false, "CA", d));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVEsistenzeArtFase"), 0);
  ASSERT_TRUE(fase(false, "F1", d));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVEsistenzeArtFase WHERE IdLotto = 'C26010001' AND IdVariante = ''"
                " AND Gruppo = ''"),
            1);
  EXPECT_EQ(f("Esistenza"), 5);
  EXPECT_EQ(f("QtaCarico"), 5);
  EXPECT_EQ(f("ProgrCaricoVal"), 25);
  // Positions 29 and 30 do nothing on phase stock.
  ASSERT_TRUE(fase(false, "R2", Lotto("C26010001", 1, 5, Day(2026, 3, 11))));
  d.Quantita = 1;
  d.Valore = 5;
  ASSERT_TRUE(fase(false, "R2", d));
  // Only the stock moves, 5 - 1 = 4. On LottiSaldi the same flags also lower the loaded quantity
  // and value.
  EXPECT_EQ(f("Esistenza"), 4);
  EXPECT_EQ(f("QtaCarico"), 5);
  EXPECT_EQ(f("ProgrCaricoVal"), 25);
  // The reversal gives the 1 back: 4 + 1 = 5.
  ASSERT_TRUE(fase(true, "R2", d));
  EXPECT_EQ(f("Esistenza"), 5);
  EXPECT_TRUE(Testi().isEmpty());
}

TEST_P(StockBatchesTest, TheBatchStockCheckOfARow) {
  ASSERT_TRUE(Saldo(0, "CA", Lotto("C26010001", 10, 50, Day(2026, 3, 10))));
  TDatiLotti d = Lotto("C26010001", 12.5L, 0, Day(2026, 3, 15));
  // The kind decides the outcome of a shortage: 0 refuses silently, 1 and 3 show a message and let
  // the row pass, 2 shows it and refuses. The row asks for 12.5 against 10 in stock, so it is 2.5
  // short.
  auto check = [&](int kind, int stato = 2, long double qtaDoc = 0) {
    return mag->ControlloGiacenzaLotto(tipodoc::kMovimentoMagazzino, d, QString(), false, kind, 0, stato, qtaDoc,
                                       false);
  };
  // The reading gives the stored balance, whatever quantity the row asks for.
  EXPECT_EQ(mag->LeggiGiacenzaLotto(1, d, false), 10);
  EXPECT_FALSE(check(2));
  ASSERT_EQ(Testi().size(), 1);
  EXPECT_EQ(presenter->Shown().front().title, "Informazione");
  const QString testo = Testi().first();
  EXPECT_TRUE(
      testo.startsWith("Articolo <CAV-3G15>\nLotto <C26010001>\nMagazzino <1>\n\n"
                       "Giacenza di magazzino insufficiente (dettaglio)\n"))
      << testo.toStdString();
  EXPECT_TRUE(testo.contains("Quantità mancante: ")) << testo.toStdString();
  EXPECT_FALSE(testo.contains("Scorta minima")) << testo.toStdString();
  presenter->Clear();
  EXPECT_TRUE(check(1));
  EXPECT_TRUE(check(3));
  EXPECT_EQ(Testi().size(), 2);
  // Over all warehouses: no warehouse line.
  EXPECT_FALSE(Testi().last().contains("Magazzino <"));
  presenter->Clear();
  EXPECT_FALSE(check(0));
  EXPECT_TRUE(Testi().isEmpty());
  // A row not in state 2, a load causal, or what the row already took.
  EXPECT_TRUE(check(2, 1));
  EXPECT_TRUE(mag->ControlloGiacenzaLotto(tipodoc::kMovimentoMagazzino, d, QString(), true, 2, 0, 2, 0, false));
  // The row had already taken 2.5, so it needs only 12.5 - 2.5 = 10 more. That equals the stock,
  // and an exact match passes.
  EXPECT_TRUE(check(2, 2, 2.5L));
  EXPECT_TRUE(Testi().isEmpty());
}

}  // namespace

// Supplies the backends as parameters; without an instantiation the TEST_P cases would have
// nothing to run on.
TAVO_INSTANTIATE_BACKENDS(StockBatchesTest);
