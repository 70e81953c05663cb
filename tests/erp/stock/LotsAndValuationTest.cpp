// Parcels of a movement row, batch balances of a detail and the price of
// one product by valuation type, on both backends.

#include "LedgerFixture.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/StockMessages.h"

using namespace stocktest;

// Tests three stock rules that work beside the stock level: parcels in PartiteMaga, batch balances
// in LottiSaldi, and the price of a product by valuation type. Partita writes a movement and posts
// it on its parcel in one call, while Lotto only fills the detail that AggiornaSaldiLotti
// receives, without any movement row. The results are read back from the tables by Parcel and
// Saldo. Refusals are checked by the false answer together with the message shown, so the
// presenter is cleared before each of them.
class LotsAndValuationTest : public LedgerTest {
 protected:
  // The sign in FlEsistenza chooses the loaded or the unloaded quantity. FlPartita 1 may open a
  // parcel, while 2 needs one that exists. ZP has a parcel flag but sign 0, which the rule must
  // refuse.
  void BeforeInit() override {
    company->ExecSQL(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPartita) VALUES ('CP', 'Carico partita', 1, 1)");
    company->ExecSQL(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPartita) VALUES ('SP', 'Scarico partita', -1, 2)");
    company->ExecSQL(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPartita) VALUES ('ZP', 'Partita senza segno', 0, 1)");
  }
  void SetUp() override {
    LedgerTest::SetUp();
    // The base set-up may end without a connection, and a skip or failure there returns only from
    // that function, so this one has to stop by itself.
    if (!company) return;
    partite = std::make_unique<TXClientTable>();
    partite->SetXTableName("PartiteMaga");
    partite->SetXWhereVuoto("IdProdotto = ''");
    partite->SetDBConnection(company.get());
    saldi = std::make_unique<TXClientTable>();
    saldi->SetXTableName("LottiSaldi");
    saldi->SetXWhereVuoto("IdProdotto = ''");
    saldi->SetDBConnection(company.get());
  }
  void TearDown() override {
    // Both tables use the company connection, so they are released before the base class tears it
    // down.
    saldi.reset();
    partite.reset();
    LedgerTest::TearDown();
  }
  // A movement row of the causal with a parcel code, on its parcel.
  bool Partita(const QString& causale, const QString& partita, long double quantita, int magazzino = 1,
               bool storno = false) {
    Movimento m;
    // Each call writes a new movement, reversals included: taking back means posting an equal row
    // with storno true, not finding the earlier one.
    m.KMovMag = ++chiave;
    m.IdCausale = causale;
    m.IdMagazzino1 = magazzino;
    m.DataMovimento = Day(2026, 5, 4);
    m.Quantita = quantita;
    Scrivi(m);
    // The parcel code is set in a second edit of the row Scrivi has just written, which must still
    // be current in mov.
    mov->Edit();
    mov->FieldByName("Partita")->SetAsString(partita);
    mov->Post();
    return mag->AggiornaPartiteMagazzino(storno, mov.get(), mag->lkCausaliMagaz, partite.get(), true);
  }
  // A column name cannot be a bound parameter, so it is put into the text. The answer is null when
  // the parcel does not exist, which the tests use to show that nothing was written.
  QVariant Parcel(const char* colonna) {
    return company->ScalarValue(
        QStringLiteral("SELECT %1 FROM PartiteMaga WHERE Partita = 'P1' AND IdProdotto = 'DAD-M6'")
            .arg(QLatin1String(colonna)));
  }
  QVariant Saldo(const char* colonna, const QString& lotto = "L1") {
    return company->ScalarValue(QStringLiteral("SELECT %1 FROM LottiSaldi WHERE IdProdotto = 'DAD-M6' AND IdLotto = :L "
                                               "AND Esercizio = 2026 AND IdMagazzino = 1")
                                    .arg(QLatin1String(colonna)),
                                {{"L", lotto}});
  }
  // InitDatiLotto comes first, so that the fields not set here have defined values. No unit price
  // is given: the rule gets it from value and quantity.
  TDatiLotti Lotto(long double quantita, long double valore, DayNumber data = Day(2026, 5, 4)) {
    TDatiLotti d;
    mag->InitDatiLotto(d);
    d.Prodotto = "DAD-M6";
    d.IdLotto = "L1";
    d.IdMagazzino = 1;
    d.DataDoc = data;
    d.Quantita = quantita;
    d.Valore = valore;
    return d;
  }
  QStringList Testi() const { return Shown(); }

  std::unique_ptr<TXClientTable> partite, saldi;
  int chiave = 7000;
};

TEST_P(LotsAndValuationTest, ParcelsAreLoadedUnloadedAndTakenBack) {
  company->StartWriteTransaction();
  // No parcel code, or a causal without parcels: nothing.
  ASSERT_TRUE(Partita("CA", "P1", 5));
  ASSERT_TRUE(Partita("CP", "", 5));
  EXPECT_TRUE(Parcel("Partita").isNull());

  ASSERT_TRUE(Partita("CP", "P1", 10)) << Testi().join(" | ").toStdString();
  EXPECT_EQ(sqlrows::DayOf(Parcel("DataInizio")), Day(2026, 5, 4));
  EXPECT_DOUBLE_EQ(Parcel("QuantitaCarico").toDouble(), 10.0);
  EXPECT_EQ(Parcel("IdMagazzino").toInt(), 1);
  ASSERT_TRUE(Partita("SP", "P1", 3));
  EXPECT_DOUBLE_EQ(Parcel("QuantitaScarico").toDouble(), 3.0);
  ASSERT_TRUE(Partita("SP", "P1", 3, 1, true));  // its reversal
  EXPECT_DOUBLE_EQ(Parcel("QuantitaScarico").toDouble(), 0.0);
  // A later load from another warehouse moves the parcel there.
  ASSERT_TRUE(Partita("CP", "P1", 2, 2));
  EXPECT_EQ(Parcel("IdMagazzino").toInt(), 2);
  // The load from warehouse 2 adds to the same parcel, 10 + 2 = 12, because a parcel is found by
  // its code and product and not by warehouse.
  EXPECT_DOUBLE_EQ(Parcel("QuantitaCarico").toDouble(), 12.0);

  presenter->Clear();
  EXPECT_FALSE(Partita("SP", "P2", 1));
  EXPECT_EQ(Testi(), QStringList{stockmsg::PartitaNonTrovata("P2", "DAD-M6")});
  presenter->Clear();
  // Parcel P1 exists here, so the refusal comes from the missing sign alone.
  EXPECT_FALSE(Partita("ZP", "P1", 1));
  EXPECT_EQ(Testi(), QStringList{stockmsg::kSegnoNonValido});
}

TEST_P(LotsAndValuationTest, BatchBalancesFollowTheCausalsPositionsAndTheirReversal) {
  company->StartWriteTransaction();
  // CA: stock, last load date and price, purchases.
  ASSERT_TRUE(mag->AggiornaSaldiLotti(0, "CA", Lotto(10, 50), saldi.get(), true, nullptr, 0))
      << Testi().join(" | ").toStdString();
  EXPECT_DOUBLE_EQ(Saldo("Esistenza").toDouble(), 10.0);
  EXPECT_DOUBLE_EQ(Saldo("QtaCarico").toDouble(), 10.0);
  EXPECT_DOUBLE_EQ(Saldo("ProgrCaricoVal").toDouble(), 50.0);
  EXPECT_EQ(sqlrows::DayOf(Saldo("DataUltCarico")), Day(2026, 5, 4));
  // Unit price from the detail: 50 / 10 = 5.
  EXPECT_DOUBLE_EQ(Saldo("PrezzoUltCarico").toDouble(), 5.0);
  // An older load replaces the price only.
  ASSERT_TRUE(mag->AggiornaSaldiLotti(0, "CA", Lotto(2, 12, Day(2026, 3, 1)), saldi.get(), true, nullptr, 0));
  // The older load gives 12 / 2 = 6. The price follows the order of posting, the date keeps the
  // latest day.
  EXPECT_DOUBLE_EQ(Saldo("PrezzoUltCarico").toDouble(), 6.0);
  EXPECT_EQ(sqlrows::DayOf(Saldo("DataUltCarico")), Day(2026, 5, 4));
  // The reversal takes back exactly what came, not the date and price.
  ASSERT_TRUE(mag->AggiornaSaldiLotti(1, "CA", Lotto(2, 12, Day(2026, 3, 1)), saldi.get(), true, nullptr, 0));
  ASSERT_TRUE(mag->AggiornaSaldiLotti(1, "CA", Lotto(10, 50), saldi.get(), true, nullptr, 0));
  EXPECT_DOUBLE_EQ(Saldo("Esistenza").toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(Saldo("ProgrCaricoVal").toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(Saldo("PrezzoUltCarico").toDouble(), 6.0);
  // An unload lowers the stock; a detail without any key part writes nothing.
  ASSERT_TRUE(mag->AggiornaSaldiLotti(0, "SV", Lotto(4, 20), saldi.get(), true, nullptr, 0));
  // The balance starts from 0 and goes to -4; an unload is not refused for lack of stock.
  EXPECT_DOUBLE_EQ(Saldo("Esistenza").toDouble(), -4.0);
  TDatiLotti vuoto = Lotto(1, 1);
  vuoto.IdLotto.clear();
  // Without a batch code the call still answers true, so only an unchanged row count shows that it
  // wrote nothing.
  const int righe = company->ScalarValue("SELECT COUNT(*) FROM LottiSaldi").toInt();
  ASSERT_TRUE(mag->AggiornaSaldiLotti(0, "CA", vuoto, saldi.get(), true, nullptr, 0));
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM LottiSaldi").toInt(), righe);

  presenter->Clear();
  // No valid fiscal year is found for a document of 2031, so the detail is refused before the
  // causal matters.
  EXPECT_FALSE(mag->AggiornaSaldiLotti(0, "CA", Lotto(1, 1, Day(2031, 6, 15)), saldi.get(), true, nullptr, 0));
  EXPECT_EQ(Testi(), QStringList{stockmsg::EsercizioNonValidoDocumento("15/06/2031")});
  presenter->Clear();
  EXPECT_FALSE(mag->AggiornaSaldiLotti(0, "XX", Lotto(1, 1), saldi.get(), true, nullptr, 0));
  EXPECT_EQ(Testi(), QStringList{stockmsg::CausaleNonTrovata("XX")});
}

TEST_P(LotsAndValuationTest, ThePriceOfAProductByValuationType) {
  struct Caso {
    const char* nome;
    int tipo;
    double ricarico;
    double atteso;
  };
  // No loads in 2026: the load prices fall back on the standard cost 2.5.
  const QList<Caso> casi{{"average cost", 0, 0, 2.5},
                         {"last load", 1, 0, 2.5},
                         {"market cost", 2, 0, 2.5},
                         {"sale price", 3, 0, 4.0},
                         {"sale price with markup", 3, 10, 4.4},
                         {"other type", 9, 0, 0}};
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    TCalcolaPrezzoDB p;
    mag->InitCalcolaPrezzo(p);
    p.TipoValore = c.tipo;
    p.IdMagazzino = 1;
    p.IdComponente = "DAD-M6";
    p.DataElaborazione = Day(2026, 6, 15);
    p.CostoStandard = 2.5;
    p.PrezzoVendita = 4;
    p.PercRic = c.ricarico;
    // Starts at -1, a value no case expects, so a type that left the price unwritten would fail,
    // the unknown one included.
    long double prezzo = -1;
    SDBA_CalcolaPrezzoDB(p, prezzo, 0);
    EXPECT_NEAR(double(prezzo), c.atteso, 1e-9);
  }
  TCalcolaPrezzoDB p;
  mag->InitCalcolaPrezzo(p);
  p.TipoValore = 3;
  p.PrezzoVendita = 4;
  p.DataElaborazione = Day(2031, 6, 15);
  // A refused date must leave the caller's price alone, hence a 7 that none of the inputs could
  // produce.
  long double prezzo = 7;
  presenter->Clear();
  mag->CalcolaPrezzoDB(p, prezzo, 0);
  EXPECT_DOUBLE_EQ(double(prezzo), 7.0);
  // Looks for the message among those shown, so others beside it do not fail the test.
  EXPECT_TRUE(Testi().contains(stockmsg::DataElaborazioneNonValida("15/06/2031"))) << Testi().join(" | ").toStdString();
}

// Runs the cases above on the test backends; they all take the backend as parameter.
TAVO_INSTANTIATE_BACKENDS(LotsAndValuationTest);
