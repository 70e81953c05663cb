// Units of measure: conversion, validation, the proposals of a new row, the
// search filter, the probes of a product's use and the label of the second
// quantity. The DEMO screw VIT-M6X20 is counted in NR and sold by the box CF
// of 100; the quantity format has 3 decimals.
#include "StockFixture.h"
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "erp/stock/StockMessages.h"

namespace {

// Works on the DEMO articles through `mag`. The preferred-unit option is a program-wide setting,
// so it is switched off after each test, including one that stopped at a failed assertion.
class StockUnitsTest : public stocktest::StockTest {
 protected:
  void TearDown() override {
    ApplConfig.FlGesUmPref = false;
    StockTest::TearDown();
  }
};

TEST_P(StockUnitsTest, QuantityConversion) {
  // A factor of 0 asks the method to look the factor up itself. KG is not a unit of the screw, so
  // its factor is 1 and 1.23456 is only rounded to 3 decimals, 1.235. A given factor close enough
  // to 1 leaves the quantity exactly as it was, without rounding. `divisore` reverses the
  // direction: 250 pieces / 100 are 2.5 boxes.
  const struct {
    const char* name;
    const char* um;
    long double fattore;
    long double quantita;
    bool divisore;
    bool result;
    long double expected;
  } cases[] = {
      {"no factor, unit without a row: only rounded", "KG", 0, 1.23456L, false, true, 1.235L},
      {"factor counted as 1: untouched", "CF", 1.0000004L, 1.23456L, false, true, 1.23456L},
      {"box to pieces", "CF", 100, 2.5L, false, true, 250},
      {"pieces to boxes", "CF", 100, 250, true, true, 2.5L},
      {"factor proposed from the unit", "CF", 0, 2.5L, false, true, 250},
      {"factor proposed, divided and rounded", "CF", 0, 1, true, true, 0.01L},
  };
  for (const auto& c : cases) {
    // The quantity is converted in place, so each case works on a copy.
    long double q = c.quantita;
    EXPECT_EQ(mag->ConvQuantitaProdotto("VIT-M6X20", c.um, c.fattore, q, c.divisore), c.result) << c.name;
    EXPECT_EQ(ConfrontaValori(9, q, c.expected), 0) << c.name << ": " << double(q);
  }
  EXPECT_EQ(mag->ProponiFattConvProd("VIT-M6X20", "CF"), 100);
  // The unit's code is matched without regard to case.
  EXPECT_EQ(mag->ProponiFattConvProd("VIT-M6X20", "cf"), 100);
  EXPECT_EQ(mag->ProponiFattConvProd("VIT-M6X20", "KG"), 1);
  // An unknown product also proposes 1, which is neutral whether the caller multiplies or divides.
  EXPECT_EQ(mag->ProponiFattConvProd("NESSUNO", "NR"), 1);
  // A unit whose factor is 0 proposes 1.
  Exec("UPDATE Articoli SET IdUM3 = 'KG', FattConv13 = 0 WHERE IdProdotto = 'VIT-M6X20'");
  EXPECT_EQ(mag->ProponiFattConvProd("VIT-M6X20", "KG"), 1);
}

TEST_P(StockUnitsTest, UnitValidation) {
  // Gives the screw a secondary unit, which the KG cases below depend on.
  Exec("UPDATE Articoli SET IdUmSec = 'KG' WHERE IdProdotto = 'VIT-M6X20'");
  // `verifica` selects the check: 0 asks only that the unit exists, 2 that it belongs to the
  // product, 1 that it is still free on the product, and 3 adds nothing to existence. `vuoto` lets
  // an empty code through, and `qta2` says that the unit is meant for the second quantity, where
  // finding KG in that place is no conflict.
  const struct {
    const char* name;
    const char* um;
    int verifica;
    bool vuoto;
    bool qta2;
    const char* msg;
  } cases[] = {
      {"empty refused", "", 2, false, false, "Codice unità di misura <> non esistente"},
      {"empty accepted", "", 2, true, false, ""},
      {"unknown unit", "XX", 0, false, false, "Codice unità di misura <XX> non esistente"},
      {"existing unit, no check", "MT", 0, false, false, ""},
      {"not a unit of the product", "MT", 2, false, false,
       "Unità di misura <MT> non valida per il prodotto <VIT-M6X20>"},
      {"unit of the product", "cf", 2, false, false, ""},
      {"already a unit of the product", "CF", 1, false, false,
       "Unità di misura <CF> già in uso per il prodotto <VIT-M6X20>"},
      {"the second quantity's unit", "KG", 1, false, false,
       "Unità di misura <KG> già in uso, sulla quantita secondaria del prodotto <VIT-M6X20>"},
      {"for the second quantity itself", "KG", 1, false, true, ""},
      {"free unit", "MT", 1, false, false, ""},
      {"other checks", "MT", 3, false, false, ""},
  };
  for (const auto& c : cases) {
    // The old text has to be gone afterwards: a successful call must empty the message, not just
    // leave it alone.
    QString msg = "stale";
    // The expected result is derived from the message, since success and an empty message must go
    // together.
    EXPECT_EQ(mag->ValidaIdUmProdotto("VIT-M6X20", c.um, msg, c.verifica, c.vuoto, c.qta2), *c.msg == 0) << c.name;
    EXPECT_EQ(msg, QString::fromUtf8(c.msg)) << c.name;
  }
  QString msg;
  // The secondary unit is not one of the units in which the product itself may be counted, so
  // check 2 refuses it.
  EXPECT_FALSE(mag->ValidaIdUmProdotto("VIT-M6X20", "KG", msg, 2, false, false));
  EXPECT_EQ(msg, "Unità di misura <KG> non valida per il prodotto <VIT-M6X20>");
  // Refusals are returned in the message argument only; showing them is up to the caller.
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(StockUnitsTest, PreferredUnitOfANewRow) {
  // Rows from general to specific, with -1 standing for any area or any type. The last one has an
  // empty unit.
  Exec(
      "INSERT INTO ArticoliUmDoc (IdProdotto, FlAreaDocumento, FlTipoDocumento, IdUm) VALUES "
      "('VIT-M6X20', -1, -1, 'CF'), ('VIT-M6X20', 0, -1, 'MT'), ('VIT-M6X20', 0, 1, 'KG'), ('VIT-M6X20', 1, 10, '')");
  ApplConfig.FlGesUmPref = true;
  // The most specific row wins. Type 1 has a row of its own and gives KG; types 0 and 6 fall back
  // to their area's MT; 7, 11 and 99 reach the general CF. Type 10 does find its own row, but the
  // unit there is empty, so the result is the primary NR and not the general CF.
  const struct {
    int tipo;
    const char* um;
  } cases[] = {{7, "CF"}, {1, "KG"}, {0, "MT"}, {6, "MT"}, {11, "CF"}, {10, "NR"}, {99, "CF"}};
  for (const auto& c : cases) EXPECT_EQ(mag->ProponiIdUmPref(c.tipo, "VIT-M6X20", nullptr), c.um) << c.tipo;
  EXPECT_EQ(mag->ProponiIdUmPref(tipodoc::kFatturaCliente, "CAV-3G15", nullptr), "MT");  // no rows: the primary unit
  ApplConfig.FlGesUmPref = false;
  // With the option off the preference rows are ignored, even though they are still in the table.
  EXPECT_EQ(mag->ProponiIdUmPref(tipodoc::kFatturaCliente, "VIT-M6X20", nullptr), "NR");
  // The caller's article row, positioned on the product, gives the primary unit.
  TXCustomClientDataSet articolo;
  articolo.FieldDefs().Add("IdUm1", ftWideString, 3);
  articolo.CreateDataSet();
  articolo.Append();
  // KG is deliberately not the screw's real primary unit; getting it back shows that the value
  // came from this dataset and not from the database.
  articolo.FieldByName("IdUm1")->SetAsString("KG");
  articolo.Post();
  EXPECT_EQ(mag->ProponiIdUmPref(tipodoc::kFatturaCliente, "VIT-M6X20", &articolo), "KG");
  EXPECT_EQ(mag->ProponiIdUmPref(tipodoc::kFatturaCliente, "NESSUNO", nullptr), "");

  // Maps document types to areas. Types such as 7 or 23 belong to no area and give -1, which is
  // why only the general row can serve type 7 above.
  const struct {
    int tipo;
    int area;
  } areas[] = {{0, 0},  {4, 0},  {6, 0},  {5, 3},  {7, -1},  {10, 1},  {15, 1},  {16, 2},
               {99, 2}, {30, 3}, {20, 4}, {22, 4}, {199, 4}, {23, -1}, {101, -1}};
  for (const auto& a : areas) EXPECT_EQ(AreaDocumentoUm(a.tipo), a.area) << a.tipo;
}

TEST_P(StockUnitsTest, UnitsOfAProduct) {
  EXPECT_TRUE(mag->AbilitaCampoIdUm("VIT-M6X20"));
  EXPECT_FALSE(mag->AbilitaCampoIdUm("DAD-M6"));
  // An empty unit or an empty product counts as primary, whereas an unknown product does not. The
  // comparison ignores case, as "nr" shows.
  const struct {
    bool leggi;
    const char* prodotto;
    const char* um;
    bool primaria;
  } cases[] = {{true, "VIT-M6X20", "nr", true},
               {true, "VIT-M6X20", "CF", false},
               {false, "VIT-M6X20", "NR", true},
               {false, "VIT-M6X20", "CF", false},
               {false, "VIT-M6X20", "KG", false},
               {true, "NESSUNO", "NR", false},
               {true, "", "NR", true},
               {false, "VIT-M6X20", "", true}};
  for (const auto& c : cases)
    EXPECT_EQ(mag->IsIdUmPrimaria(c.leggi, c.prodotto, c.um), c.primaria) << c.leggi << c.prodotto << c.um;
}

TEST_P(StockUnitsTest, SearchFilterOnUnits) {
  // Without a product there is nothing to restrict, so the filter is empty and the caller must not
  // append it after a WHERE as it stands.
  EXPECT_EQ(mag->CreaFiltroRicercaUmProdotto("", true), "");
  EXPECT_EQ(mag->CreaFiltroRicercaUmProdotto("VIT-M6X20", false),
            "( UnitaMisura.IdUm IN ( SELECT IdUm FROM vArticoliUM WHERE IdProdotto = 'VIT-M6X20' ) )");
  // The quote in the code is doubled so that it stays inside the literal. COALESCE matters for
  // products without a secondary unit: NOT IN against a NULL is never true, so a single NULL would
  // hide every unit.
  EXPECT_EQ(mag->CreaFiltroRicercaUmProdotto("A'B", true),
            "( ( UnitaMisura.IdUm NOT IN ( SELECT IdUm FROM vArticoliUM WHERE IdProdotto = 'A''B' ) ) AND "
            "( UnitaMisura.IdUm NOT IN ( SELECT COALESCE( IdUmSec, '' ) FROM Articoli WHERE IdProdotto = 'A''B' ) ) )");
  // Runs the filter inside a real statement, so its syntax is checked on each backend as well as
  // its text.
  auto units = [&](bool escluse) {
    QStringList list;
    for (const auto& r :
         sqlrows::AllRows(*company, "SELECT IdUm FROM UnitaMisura WHERE " +
                                        mag->CreaFiltroRicercaUmProdotto("VIT-M6X20", escluse) + " ORDER BY IdUm"))
      list << r.Text("IdUm");
    return list;
  };
  EXPECT_EQ(units(false), (QStringList{"CF", "NR"}));
  EXPECT_EQ(units(true), (QStringList{"H", "KG", "LT", "MT", "PZ"}));  // no secondary unit: none excluded for it
  Exec("UPDATE Articoli SET IdUmSec = 'KG' WHERE IdProdotto = 'VIT-M6X20'");
  EXPECT_EQ(units(true), (QStringList{"H", "LT", "MT", "PZ"}));
}

TEST_P(StockUnitsTest, UseOfAProductOrOfItsUnit) {
  // Codes of their own: the DEMO price lists and contracts use the DEMO articles.
  Exec(
      "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, IdProdotto, IdUm) VALUES (1, 1, 1024, 'P-ORD', 'CF')");
  Exec("INSERT INTO MovMagazzino (KMovMag, IdProdotto, IdUm) VALUES (1, 'P-MOV', 'NR')");
  Exec("INSERT INTO PRDRichieste (KPRDRichiesta, IdProdotto, IdUm) VALUES (1, 'P-RIC', 'MT')");
  Exec("INSERT INTO CLVOrdiniDet (KOrdTD, IdComponente, IdUm) VALUES (1, 'P-CMP', 'NR')");
  // Stock rows are matched by product alone when `primaria` is set, so P-MOV is found with CF
  // although its row says NR. The order rows keep comparing the unit in that case, so P-ORD with
  // NR is not found until `solo` drops the unit. An empty unit is not compared either.
  const struct {
    const char* prodotto;
    const char* um;
    bool primaria;
    bool solo;
    bool usato;
  } cases[] = {
      {"", "NR", true, true, false},           {"P-NEW", "NR", true, true, false},  // never used
      {"P-ORD", "NR", true, false, false},  // Primaria drops the unit only from stock and contracts
      {"P-ORD", "CF", false, false, true},     {"P-ORD", "NR", false, true, true},   // SoloProdotto drops it everywhere
      {"P-ORD", "", false, false, true},       {"P-MOV", "CF", true, false, true},   // stock rows by product alone
      {"P-MOV", "CF", false, false, false},    {"P-RIC", "mt", false, false, true},  // the last table of the list
      {"P-RIC", "KG", false, false, false},    {"P-CMP", "NR", false, false, true},  // components by their own column
      {"VIT-M6X20", "CF", false, false, true},                                       // the DEMO price lists
  };
  for (const auto& c : cases)
    EXPECT_EQ(mag->TestProdottoUMMovimentato(c.prodotto, c.um, c.primaria, c.solo), c.usato)
        << c.prodotto << " " << c.um << " " << c.primaria << c.solo;
  EXPECT_TRUE(mag->EsisteProdottoInTabella("ordiniclirighe", "idprodotto", "P-ORD"));
  // The final true leaves the unit out of the search, so the row in CF is found when asking for
  // NR; with false it is not.
  EXPECT_TRUE(mag->EsisteProdottoUMInTabella("OrdiniCliRighe", "IdProdotto", "P-ORD", "NR", true));
  EXPECT_FALSE(mag->EsisteProdottoUMInTabella("OrdiniCliRighe", "IdProdotto", "P-ORD", "NR", false));
  // Only the tables and columns of the probes reach the statement.
  const int prodotti = Int("SELECT COUNT(*) FROM Articoli");
  // Refused in turn are a table outside the probes, a column that does not hold the product, a
  // table name carrying a second statement, and a listed table with the wrong column, as
  // CLVOrdiniDet keeps its product in IdComponente.
  for (const auto& [tabella, campo] :
       std::vector<std::pair<QString, QString>>{{"Articoli", "IdProdotto"},
                                                {"OrdiniCliRighe", "IdUm"},
                                                {"OrdiniCliRighe; DELETE FROM Articoli", "IdProdotto"},
                                                {"CLVOrdiniDet", "IdProdotto"}}) {
    try {
      mag->EsisteProdottoInTabella(tabella, campo, "DAD-M6");
      ADD_FAILURE() << "accepted " << tabella.toStdString() << "." << campo.toStdString();
    } catch (const XException& e) {
      EXPECT_TRUE(e.Message().startsWith("Ricerca del prodotto non ammessa")) << e.Message().toStdString();
    }
  }
  // The articles are counted again to make sure that the DELETE inside the table name was never
  // run.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Articoli"), prodotti);
}

TEST_P(StockUnitsTest, SecondQuantityLabel) {
  Exec("UPDATE Articoli SET IdUmSec = 'KG' WHERE IdProdotto = 'VIT-M6X20'");
  // The unit passed in comes first, then the product's secondary unit, and last the default text.
  // A colon is added to a unit, while the default is used as given.
  const struct {
    const char* umSec;
    const char* prodotto;
    const char* caption;
  } cases[] = {{"MT", "VIT-M6X20", "MT:"}, {"", "VIT-M6X20", "KG:"}, {"", "DAD-M6", "Qtà 2:"}, {"", "", "Qtà 2:"}};
  for (const auto& c : cases) {
    QString caption = "stale";
    // The label is set through a callback, so no window is needed here; a caption still "stale"
    // would mean that it was never called.
    mag->AssegnaLabelQtaSec([&](const QString& t) { caption = t; }, c.umSec, c.prodotto, QString::fromUtf8("Qtà 2:"));
    EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.prodotto;
  }
}

TEST_P(StockUnitsTest, DuplicatedUnitsOfProducts) {
  QString titolo;
  QStringList pagine;
  auto mostra = [&](const QString& t, const QStringList& p) {
    titolo = t;
    pagine = p;
  };
  // With nothing duplicated the result is true and the callback is not called, so the title stays
  // empty.
  EXPECT_TRUE(mag->CheckCoerenzaArticoliUM(mostra, "", ""));
  EXPECT_TRUE(titolo.isEmpty());
  // Repeats the primary unit in lower case, which must count as a duplicate too; the next line
  // repeats a secondary code instead.
  Exec("UPDATE Articoli SET IdUM2 = 'nr', FattConv12 = 10 WHERE IdProdotto = 'DAD-M6'");
  Exec("UPDATE Articoli SET IdUM3 = 'CF', FattConv13 = 50 WHERE IdProdotto = 'VIT-M6X20'");
  EXPECT_FALSE(mag->CheckCoerenzaArticoliUM(mostra, "", ""));
  EXPECT_EQ(titolo, stockmsg::kUnitaDuplicate);
  // The first entry names the page and the second is its text, with one line for each product
  // naming the repeated unit, in order of product code.
  EXPECT_EQ(pagine, (QStringList{"Errori",
                                 "DAD-M6 - Dado esagonale M6 zincato (NR)\r\n"
                                 "VIT-M6X20 - Vite TE M6x20 zincata (CF)\r\n"}));
  titolo.clear();
  // The two codes bound the range of products, and an empty one leaves its side open. "DAD-M6"
  // sorts before "E", so only the screw is reported.
  EXPECT_FALSE(mag->CheckCoerenzaArticoliUM(mostra, "E", ""));
  EXPECT_EQ(pagine.value(1), "VIT-M6X20 - Vite TE M6x20 zincata (CF)\r\n");
  // The screw sorts after "TZZ" and the nut before "E", so no duplicate falls inside the range.
  EXPECT_TRUE(mag->CheckCoerenzaArticoliUM(mostra, "E", "TZZ"));
  // The upper bound is inclusive: a range ending exactly at DAD-M6 still finds it.
  EXPECT_FALSE(mag->CheckCoerenzaArticoliUM(mostra, "", "DAD-M6"));
}

TAVO_INSTANTIATE_BACKENDS(StockUnitsTest);

}  // namespace
