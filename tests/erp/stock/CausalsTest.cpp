// The stock-progressives reader and its procedures, the warehouse and
// location checks, the kind of a document's stock causal, reorder levels
// and the negative-stock check.
#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"

namespace {

using stocktest::Day;
using stocktest::Movimento;

// The tests put stock, commitments and options into the company database and then question mag.
// Balances sit in several tables (by warehouse, by batch and location, by phase), and many checks
// store different quantities in them so that the result shows which one was read. Messages gather
// in presenter, so a test clears them before it compares a new list.
class StockCausalsTest : public stocktest::LedgerTest {
 protected:
  // Builds a movement worth 2.00 a piece; a negative quantity makes an unload with a negative
  // value. k is both the key and the day of March, so it must be from 1 to 31 and differ between
  // movements. Product and warehouse keep the defaults of Movimento.
  Movimento Carico(int k, long double q) {
    Movimento m;
    m.KMovMag = k;
    m.Quantita = q;
    m.Valore = q * 2;
    m.PrezzoMov = 2;
    m.DataMovimento = Day(2026, 3, k);
    return m;
  }
  // A row to check: product, warehouse and the detail of the stock.
  std::unique_ptr<TDataSet> Riga(const QString& prodotto, int magazzino, const QString& variante = {},
                                 const QString& gruppo = {}, const QString& lotto = {}, const QString& fase = {}) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const char* n : {"IdProdotto", "IdVariante", "Gruppo", "IdLotto", "IdDimensioneD", "IdFase"})
      ds->FieldDefs().Add(QString::fromLatin1(n), ftWideString, 30);
    ds->FieldDefs().Add("IdMagazzino", ftInteger);
    ds->CreateDataSet();
    // The values follow the order in which the fields were defined, so the warehouse comes last.
    // The empty string fills IdDimensioneD, which no caller sets.
    ds->AppendRecord({prodotto, variante, gruppo, lotto, QString(), fase, magazzino});
    ds->First();
    return ds;
  }
};

TEST_P(StockCausalsTest, ProgressivesOfAProduct) {
  // An empty product is answered without reading: no connection is needed.
  {
    // This database is never opened, so a query on it could not give the expected answer. mag
    // holds its address and must be given the company again before the block ends and closed is
    // destroyed.
    TXDatabase closed;
    mag->SetDatabase(&closed);
    TInternalGetProgressivi p;
    // Starting from 5 shows that the call clears each total instead of leaving it alone.
    p.Esistenza = p.ImpCli = p.OrdFor = p.ImpPrd = p.OrdPrd = p.Prenotata = p.PrenotataOrd = 5;
    mag->InternalGetProgressivi(p);
    for (long double v : {p.Esistenza, p.ImpCli, p.OrdFor, p.ImpPrd, p.OrdPrd, p.Prenotata, p.PrenotataOrd})
      EXPECT_EQ(v, 0);
    mag->SetDatabase(company.get());
  }
  // The two movements leave 10 - 3 = 7 pieces in warehouse 1.
  ASSERT_TRUE(Carica(Carico(1, 10)));
  ASSERT_TRUE(Carica(Carico(2, -3)));
  // The customer's 4 pieces are committed in warehouse 1 and the supplier's 6 are due in warehouse
  // 2, so a total tells which warehouses were read.
  Exec(
      "INSERT INTO MovImpegno (KMovImpegno, FlTipoDocum, IdProdotto, IdMagazzino, ImpegnatoCli, OrdinatoFor)"
      " VALUES (1, 2, 'DAD-M6', 1, 4, 0)");
  Exec(
      "INSERT INTO MovImpegno (KMovImpegno, FlTipoDocum, IdProdotto, IdMagazzino, ImpegnatoCli, OrdinatoFor)"
      " VALUES (2, 12, 'DAD-M6', 2, 0, 6)");
  TGetProgressiviArt d;
  mag->InitGetProgressiviArt(d);
  d.IdProdotto = "DAD-M6";
  d.IdMagazzino = 1;
  d.DataElab = Day(2026, 5, 1);
  // With this flag customer commitments are read and taken off what is available: 7 - 4 = 3.
  d.CKOrdCli = true;
  mag->GetProgressiviProdotti(d, false);
  EXPECT_EQ(d.Esistenza, 7);
  EXPECT_EQ(d.ImpCli, 4);
  EXPECT_EQ(d.OrdFor, 0);
  EXPECT_EQ(d.Disponibile, 3);
  // A phase alone reads the whole product.
  d.IdFase = "F10";
  mag->GetProgressiviProdotti(d, false);
  EXPECT_EQ(d.Esistenza, 7);
  d.IdFase.clear();
  // Every warehouse, supplier orders counted; without a CK flag no commitments.
  d.IdMagazzino = 0;
  d.CKOrdFor = true;
  mag->GetProgressiviProdotti(d, true);
  EXPECT_EQ(d.OrdFor, 6);
  // Warehouse 0 brings in the supplier order of warehouse 2, giving 9 available.
  EXPECT_EQ(d.Disponibile, 7 - 4 + 6);
  d.CKOrdCli = d.CKOrdFor = false;
  mag->GetProgressiviProdotti(d, false);
  EXPECT_EQ(d.ImpCli, 0);
  EXPECT_EQ(d.Disponibile, 7);
  // Another year has no stock.
  d.DataElab = Day(2027, 5, 1);
  mag->GetProgressiviProdotti(d, false);
  EXPECT_EQ(d.Esistenza, 0);

  // By location: the nut is not kept by location, the drill is.
  for (const char* p : {"DAD-M6", "TRP-18V"}) {
    // Each product gets 5 pieces in A1 and 3 in B2, so 5 means that the location was respected and
    // 8 that it was ignored.
    company->ExecSQL(
        "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto, IdDimensioneD,"
        " Esistenza) VALUES (2026, 1, :P, '', 'A1', '', '', 5)",
        {{"P", p}});
    company->ExecSQL(
        "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto, IdDimensioneD,"
        " Esistenza) VALUES (2026, 1, :P, '', 'B2', '', '', 3)",
        {{"P", p}});
  }
  // The expected results below depend on the drill being kept by location, so this is checked
  // first.
  ASSERT_EQ(Int("SELECT COUNT(*) FROM Articoli WHERE IdProdotto = 'TRP-18V' AND FlGesGruppi = 1"), 1);
  TInternalGetProgressivi p;
  mag->InitInternalGetProgressivi(p);
  EXPECT_EQ(p.FlTipoArt, -1);
  p.TipoCalcolo = 1;
  p.IdMagazzino = 1;
  p.Esercizio = 2026;
  p.IdUbicazione = "A1";
  p.IdProdotto = "DAD-M6";
  mag->InternalGetProgressivi(p);
  // The nut's location is ignored and both balances are added, 5 + 3. The movements' 7 does not
  // appear, so this kind of calculation reads LottiSaldi.
  EXPECT_EQ(p.Esistenza, 8);
  p.IdProdotto = "TRP-18V";
  mag->InternalGetProgressivi(p);
  EXPECT_EQ(p.Esistenza, 5);

  // A production unit reads the warehouses of its kind of product.
  Exec(
      "INSERT INTO PRDUnitaProd (IdUnitaProd, DsUnitaProd, IdMagazzinoPF, IdMagazzinoSL, IdMagazzinoMP)"
      " VALUES ('UP9', 'Reparto', 1, 2, 2)");
  // Clears the location and kind of calculation left by the earlier reads, which would otherwise
  // carry over.
  mag->InitInternalGetProgressivi(p);
  p.IdProdotto = "DAD-M6";
  p.Esercizio = 2026;
  p.FlImpOrd = 1;
  p.IdUnitaProd = "UP9";
  // Kind 0 reads warehouse 1, with its 7 pieces and 4 committed; kind 2 reads warehouse 2, which
  // has no stock but 6 on order. No warehouse is passed, so the unit alone decides.
  p.FlTipoArt = 0;
  mag->InternalGetProgressivi(p);
  EXPECT_EQ(p.Esistenza, 7);
  EXPECT_EQ(p.ImpCli, 4);
  EXPECT_EQ(p.OrdFor, 0);
  p.FlTipoArt = 2;
  mag->InternalGetProgressivi(p);
  EXPECT_EQ(p.Esistenza, 0);
  EXPECT_EQ(p.OrdFor, 6);
  // An unknown unit finds no warehouse and gives zero, rather than falling back to the whole
  // stock.
  p.IdUnitaProd = "NESSUNA";
  mag->InternalGetProgressivi(p);
  EXPECT_EQ(p.Esistenza, 0);
}

TEST_P(StockCausalsTest, WarehousesLocationsAndDescriptions) {
  // Warehouse 9 is left out for checks 1 and 2 but not for 0 or 3. Warehouse 0 and the unknown 77
  // are not left out.
  const struct {
    int magazzino, check;
    bool escluso;
  } cases[] = {{9, 1, true}, {9, 2, true}, {9, 0, false}, {9, 3, false}, {1, 1, false}, {0, 1, false}, {77, 1, false}};
  for (const auto& c : cases) EXPECT_EQ(mag->MagazzinoEscludeGiacDisp(c.magazzino, c.check), c.escluso) << c.magazzino;

  Opzione("SBAS", "01", "GruppoBASE=BASE");
  Exec("INSERT INTO Collocazioni (IdMagazzino, IdCollocazione, DsCollocazione) VALUES (1, 'A1', 'Scaffale A1')");
  // A1 exists in warehouse 1 alone and matches in either case, so the same code is refused for
  // warehouse 2.
  EXPECT_TRUE(mag->CheckCollocazioniMagazzino(1, "A1"));
  EXPECT_TRUE(mag->CheckCollocazioniMagazzino(1, "a1"));
  EXPECT_FALSE(mag->CheckCollocazioniMagazzino(2, "A1"));
  // The base location is accepted without a row in Collocazioni. Neither warehouse 0 nor an empty
  // location gives anything to check, so both pass.
  EXPECT_TRUE(mag->CheckCollocazioniMagazzino(2, "base"));
  EXPECT_TRUE(mag->CheckCollocazioniMagazzino(0, "Z9"));
  EXPECT_TRUE(mag->CheckCollocazioniMagazzino(1, ""));
  // The quotes belong to the value, which must be compared as plain text and match no location;
  // inside the statement they would make the condition true for every row.
  EXPECT_FALSE(mag->CheckCollocazioniMagazzino(1, "x' OR '1'='1"));
  EXPECT_TRUE(mag->IsUbicazioneBase("Base"));
  EXPECT_FALSE(mag->IsLottoBase("L1"));

  EXPECT_EQ(mag->LeggiDescrizioneProdotto("DAD-M6"), "Dado esagonale M6 zincato");
  EXPECT_EQ(mag->LeggiDescrizioneProdotto("NESSUNO"), "");
  // The description on the document row, when the option asks for it.
  Exec(
      "INSERT INTO BolleCliRighe (KBolleCliR, IdProdotto, Descrizione) VALUES (77, 'DAD-M6', 'Dado M6 come da ordine')");
  // Links movement 5 to delivery note row 77, whose description differs from the article's.
  Exec("INSERT INTO MovMagazzino (KMovMag, FlTipoDocum, KRigoDoc, IdProdotto) VALUES (5, 0, 77, 'DAD-M6')");
  // Without the option, the text passed in comes back unchanged. It comes back too for movement 6,
  // which does not exist, even with the option on.
  EXPECT_EQ(mag->LeggiDesProdMagDaDoc(5, "DAD-M6", "Dado"), "Dado");
  Opzione("BMAG", "01", "FlVisDesDoc=1");
  EXPECT_EQ(mag->LeggiDesProdMagDaDoc(5, "DAD-M6", "Dado"), "Dado M6 come da ordine");
  EXPECT_EQ(mag->LeggiDesProdMagDaDoc(6, "DAD-M6", "Dado"), "Dado");
}

TEST_P(StockCausalsTest, KindOfTheStockCausalOfADocument) {
  Exec("INSERT INTO CausaliBolleCli (IdCausale, DsCausale, IdCausaleMaga) VALUES ('DR', 'DDT di reso', 'RC')");
  // This row has an empty stock causal, so a row of kind 2 under DR expects 1, while kind 1 keeps
  // the 0 that comes from the document's own causal RC.
  Exec("INSERT INTO CausaliMagScar (FlTipoDoc, IdCausale, TipoRigo, IdCausaleMaga) VALUES (0, 'DR', 2, '')");
  Exec("INSERT INTO CausaliMagScar (FlTipoDoc, IdCausale, TipoRigo, IdCausaleMaga) VALUES (10, 'BFA', 3, 'SV')");
  Exec("UPDATE CausaliFattAut SET IdCausaleMaga = 'CA' WHERE IdCausale = 'AF'");
  // Row kind 0 must not use this entry: AF is expected to give the 0 of its own causal CA, not the
  // 1 of SV.
  Exec("INSERT INTO CausaliMagScar (FlTipoDoc, IdCausale, TipoRigo, IdCausaleMaga) VALUES (13, 'AF', 0, 'SV')");
  Exec("INSERT INTO PRDCausaliBP (IdCausale, DsCausale, IdCausaleMaga) VALUES ('BP', 'Versamento', 'CA')");
  // SV gives 1 and CA gives 0. Type 99 takes the code as a stock causal directly, and an unknown
  // one gives 0; for types 0 and 20 an unknown document causal gives 1 instead.
  const struct {
    int tipo;
    const char* causale;
    int rigo;
    int expected;
  } cases[] = {
      {0, "DV", 0, 1},   {0, "DR", 1, 0},  {0, "DR", 2, 1},  {0, "NONE", 0, 1}, {10, "BFA", 0, 0},
      {10, "BFA", 3, 1}, {13, "AF", 0, 0}, {34, "BP", 0, 0}, {99, "SV", 0, 1},  {99, "CA", 0, 0},
      {99, "XX", 0, 0},  {3, "", 0, 1},    {16, "DV", 0, 1}, {50, "DV", 0, 0},  {20, "NONE", 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mag->CausaleMagazzinoTipoCausale(c.tipo, c.causale, c.rigo), c.expected)
        << c.tipo << " " << c.causale << " " << c.rigo;
  }
  // Unknown causals are answered with a default, without a message.
  EXPECT_TRUE(Titles().isEmpty());
}

TEST_P(StockCausalsTest, ReorderLevels) {
  Exec(
      "UPDATE Articoli SET ScortaMinima = 100, ScortaMassima = 400, LottoRiordino = 500, LottoProduzione = 600"
      " WHERE IdProdotto = 'DAD-M6'");
  Exec("INSERT INTO DettScorte (IdProdotto, IdMagazzino, ScortaMinima, ScortaMassima) VALUES ('DAD-M6', 1, 50, 200)");
  // Warehouse 9 has levels of its own, so the zeros expected for it show that it is left out and
  // not merely that rows are missing.
  Exec("INSERT INTO DettScorte (IdProdotto, IdMagazzino, ScortaMinima, ScortaMassima) VALUES ('DAD-M6', 9, 5, 9)");
  // Warehouse 0 stands for any warehouse, and -1 marks a level as not set, so that the search goes
  // on.
  Exec(
      "INSERT INTO DettScorteVar (IdProdotto, IdVariante, IdMagazzino, ScortaMinima, ScortaMassima, LottoRiordino,"
      " LottoProduzione) VALUES ('DAD-M6', 'INOX', 0, 30, -1, 300, -1)");
  Exec(
      "INSERT INTO DettScorteVar (IdProdotto, IdVariante, IdMagazzino, ScortaMinima, ScortaMassima, LottoRiordino,"
      " LottoProduzione) VALUES ('DAD-M6', 'INOX', 1, 20, -1, -1, -1)");
  // Kinds 0 to 3 are minimum, maximum, reorder quantity and production run. A level is sought from
  // the variant in the warehouse, to the variant in any warehouse, to the warehouse, to the
  // article. For INOX in warehouse 1 the reorder quantity skips one -1 and finds 300; the maximum
  // skips two and finds the warehouse's 200.
  const struct {
    const char* name;
    int tipo;
    const char* variante;
    int magazzino;
    long double expected;
  } withLevels[] = {
      {"article minimum", 0, "", 0, 100},
      {"warehouse minimum", 0, "", 1, 50},
      {"warehouse maximum", 1, "", 1, 200},
      {"no reorder quantity in a warehouse", 2, "", 1, 500},
      {"no production run in a warehouse", 3, "", 1, 600},
      {"warehouse left out of reorder levels", 0, "", 9, 0},
      {"reorder quantity, warehouse left out", 2, "", 9, 0},
      {"variant in the warehouse", 0, "INOX", 1, 20},
      {"variant, its warehouse level unset", 2, "INOX", 1, 300},
      {"variant and warehouse unset: the warehouse", 1, "INOX", 1, 200},
      {"variant in any warehouse", 0, "INOX", 0, 30},
      {"unknown variant falls to the warehouse", 0, "ALTRA", 1, 50},
      {"kind out of range", 4, "", 1, 0},
      {"no such product", 0, "", 1, 0},
  };
  Opzione("BMAG", "01", "FlGesScorte=1");
  Opzione("SVVA", "01", "FlGesVarianti=1");
  for (const auto& c : withLevels) {
    // The case's name selects the product here, so renaming that case would change what it tests.
    const QString prodotto = QString(c.name) == "no such product" ? "NESSUNO" : "DAD-M6";
    EXPECT_EQ(ConfrontaValori(6, mag->LeggiScorta(c.tipo, prodotto, c.variante, c.magazzino), c.expected), 0) << c.name;
  }
  // Without reorder levels per warehouse only the article counts.
  Opzione("BMAG", "01", "FlGesScorte=0");
  // Warehouse 1 no longer gives its 50, and warehouse 9 is no longer left out.
  EXPECT_EQ(mag->LeggiScorta(0, "DAD-M6", "", 1), 100);
  EXPECT_EQ(mag->LeggiScorta(0, "DAD-M6", "", 9), 100);
}

TEST_P(StockCausalsTest, NegativeStockCheck) {
  ASSERT_TRUE(Carica(Carico(1, 7)));
  Exec("UPDATE Articoli SET ScortaMinima = 10 WHERE IdProdotto = 'DAD-M6'");
  Opzione("SBAS", "01", "FlCalcolaScorta=1");
  auto riga = Riga("DAD-M6", 1);
  // The 7 pieces are below the article's minimum of 10. Mode 0 passes silently, mode 1 warns and
  // passes, mode 2 warns and refuses, hence the two equal messages.
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(0, riga.get()));
  EXPECT_TRUE(Titles().isEmpty());
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(1, riga.get()));
  EXPECT_FALSE(mag->CheckEsistenzaNegativa(2, riga.get()));
  EXPECT_EQ(Shown(), QStringList(2, "Articolo <DAD-M6> Magazzino <1>. Giacenza di magazzino insufficiente"));
  EXPECT_EQ(Titles(), QStringList({"Attenzione", "Attenzione"}));
  presenter->Clear();

  // The warehouse's own minimum, and no minimum when it is not computed.
  Exec("INSERT INTO DettScorte (IdProdotto, IdMagazzino, ScortaMinima, ScortaMassima) VALUES ('DAD-M6', 1, 7, 0)");
  // The warehouse's minimum of 7 replaces the article's 10. Stock equal to the minimum passes;
  // raising it to 8 makes the same 7 pieces fail.
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(2, riga.get()));
  Exec("UPDATE DettScorte SET ScortaMinima = 8");
  EXPECT_FALSE(mag->CheckEsistenzaNegativa(2, riga.get()));
  Opzione("SBAS", "01", "FlCalcolaScorta=2");
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(2, riga.get()));
  // Products that move no stock pass.
  Opzione("SBAS", "01", "FlCalcolaScorta=1");
  Exec("UPDATE Articoli SET FlTipoCarico = 20 WHERE IdProdotto = 'DAD-M6'");
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(2, riga.get()));
  Exec("UPDATE Articoli SET FlTipoCarico = 0 WHERE IdProdotto = 'DAD-M6'");
  presenter->Clear();

  // Stock short of nothing in another warehouse, and a closed earlier year
  // that does not count.
  auto altro = Riga("DAD-M6", 2);
  // Warehouse 2 has no stock and no minimum of its own, so 0 is compared with the article's 10.
  EXPECT_FALSE(mag->CheckEsistenzaNegativa(2, altro.get()));
  Exec(
      "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza) VALUES ('DAD-M6', 2, 0, 2024, 50)");
  EXPECT_FALSE(mag->CheckEsistenzaNegativa(2, altro.get()));
  // The same 50 pieces count when they belong to 2025, the year before the current stock, whereas
  // those of 2024 did not.
  Exec(
      "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza) VALUES ('DAD-M6', 2, 0, 2025, 50)");
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(2, altro.get()));
  presenter->Clear();

  // A batch row keeps no minimum and reads the batch balances.
  auto lotto = Riga("TRP-18V", 1, "", "A1", "L1");
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(2, lotto.get()));  // none: 0 is not below the minimum 0
  Exec(
      "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto, IdDimensioneD, Esistenza)"
      " VALUES (2026, 1, 'TRP-18V', '', 'A1', 'L1', '', -2)");
  // -2 is below zero, so the row is refused. The message names the location and batch because the
  // row carries them.
  EXPECT_FALSE(mag->CheckEsistenzaNegativa(2, lotto.get()));
  EXPECT_EQ(Shown(), QStringList("Articolo <TRP-18V> Ubicazione <A1>\n Lotto <L1> Magazzino <1>. "
                                 "Giacenza di magazzino insufficiente"));
  Exec("UPDATE LottiSaldi SET Esistenza = 0");
  EXPECT_TRUE(mag->CheckEsistenzaNegativa(2, lotto.get()));
  // A phase row reads the phase stock.
  presenter->Clear();
  auto fase = Riga("DAD-M6", 1, "", "", "", "F10");
  Exec(
      "INSERT INTO CLVEsistenzeArtFase (Esercizio, IdMagazzino, IdProdotto, IdVariante, Gruppo, IdLotto, IdFase, Esistenza)"
      " VALUES (2026, 1, 'DAD-M6', '', '', '', 'F10', -1)");
  // The phase's -1 is what fails here, although the warehouse as a whole holds 7 pieces.
  EXPECT_FALSE(mag->CheckEsistenzaNegativa(2, fase.get()));
  EXPECT_EQ(Shown(), QStringList("Articolo <DAD-M6> Fase <F10> Magazzino <1>. Giacenza di magazzino insufficiente"));
}

TAVO_INSTANTIATE_BACKENDS(StockCausalsTest);

}  // namespace
