// Expansion of product structures into flat component lists, on a small
// product P: A x2 (semi-finished: its own bill of C x3, phase F10), B x1
// (aggregate, phase F20: its bill E x5 without phase), D x4 in its second
// unit (2.5 primary units each) with 10 % additional consumption rounded up
// to units. The same structure as a bill of materials and as a technical
// sheet; the production start date decides which is read.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "StockFixture.h"
#include "erp/stock/DistintaBase.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"

namespace {

using stocktest::Day;

struct RigaEsplosa {
  QString componente;
  long double quantita;
  int livello;
  QString fase;
  QString um;
};

class BillOfMaterialsTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    // Production starts on 1 July 2026: earlier dates read bills, later ones sheets.
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SPRB' AND NumConfig = '01'");
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) "
        "VALUES ('SPRB', '01', 'DataAttivazione=01/07/2026', 0, 0, 0)");
    XZT4Config->Clear();
    DimenticaConfigDistintaBase();
    for (const char* p : {"P", "A", "B", "C", "D", "E", "S1"}) Articolo(p);
    company->ExecSQL("UPDATE Articoli SET FlDistintaBase = 1 WHERE IdProdotto = 'B'");
    company->ExecSQL("UPDATE Articoli SET IdUM2 = 'CF', FattConv12 = 2.5 WHERE IdProdotto = 'D'");
    company->ExecSQL("INSERT INTO CLVFasi (IdFase, DsFase) VALUES ('F10', 'Taglio')");
    company->ExecSQL("INSERT INTO CLVFasi (IdFase, DsFase) VALUES ('F20', 'Montaggio')");
    // Bills valid in the first half of 2026.
    Testata(1, "P");
    Testata(2, "A");
    Testata(3, "B");
    RigaDistinta(1, 1, "A", 2, "NR", "");
    RigaDistinta(1, 2, "B", 1, "NR", "F20");
    RigaDistinta(1, 3, "D", 4, "CF", "", 10, 1, 0);
    RigaDistinta(2, 1, "C", 3, "NR", "F10");
    RigaDistinta(3, 1, "E", 5, "NR", "");
    // The same structure as sheets, valid in the second half.
    Scheda(11, "P", 21);
    Scheda(12, "A", 22);
    Scheda(13, "B", 23);
    RigaScheda(21, 101, 1, "A", 2, "NR", "", 0);
    RigaScheda(21, 102, 2, "B", 1, "NR", "F20", 1);
    RigaScheda(21, 103, 3, "D", 4, "CF", "", 0, 10, 1, 0);
    RigaScheda(22, 104, 1, "C", 3, "NR", "F10", 0);
    RigaScheda(23, 105, 1, "E", 5, "NR", "", 0);
  }
  void TearDown() override {
    DimenticaConfigDistintaBase();
    StockTest::TearDown();
  }

  void Articolo(const QString& id) {
    company->ExecSQL("DELETE FROM Articoli WHERE IdProdotto = :P", {{"P", id}});
    company->ExecSQL("INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1) VALUES (:P, :D, 'NR')",
                     {{"P", id}, {"D", "Articolo " + id}});
  }
  void Testata(int k, const QString& prodotto, int rif = 0) {
    company->ExecSQL(
        "INSERT INTO DistintaBase (KDistintaB, IdProdotto, IdVariante, DataInizio, DataFine, KDistintaRif) "
        "VALUES (:K, :P, '', :I, :F, :R)",
        {{"K", k},
         {"P", prodotto},
         {"I", QDateTime(QDate(2026, 1, 1), {})},
         {"F", QDateTime(QDate(2026, 6, 30), {})},
         {"R", rif}});
  }
  void RigaDistinta(int kb, int kd, const QString& comp, double q, const QString& um, const QString& fase,
                    double perc = 0, int modo = 0, int dec = 0, int compVar = 0) {
    company->ExecSQL(
        "INSERT INTO DistintaBaseD (KDistintaB, KDistintaD, NumOrdine, IdComponente, IdVarianteComp, IdUm, "
        "Quantita, PercValore, FlCompVar, FlSfrido, IdFase, PercConsAgg, TipoArrConsAgg, NumDecConsAgg, "
        "PercRicarico) VALUES (:B, :D, :N, :C, '', :U, :Q, 0, :V, 0, :F, :P, :M, :X, 0)",
        {{"B", kb},
         {"D", kd},
         {"N", kd},
         {"C", comp},
         {"U", um},
         {"Q", q},
         {"V", compVar},
         {"F", fase},
         {"P", perc},
         {"M", modo},
         {"X", dec}});
  }
  void Scheda(int kart, const QString& prodotto, int ksch) {
    company->ExecSQL("INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev) VALUES (:K, :P, 0)",
                     {{"K", ksch}, {"P", prodotto}});
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT) VALUES (:A, :P, '', 0, :I, :F, 1, :K)",
        {{"A", kart},
         {"P", prodotto},
         {"I", QDateTime(QDate(2026, 7, 1), {})},
         {"F", QDateTime(QDate(2026, 12, 31), {})},
         {"K", ksch}});
  }
  void RigaScheda(int ksch, int kd, int n, const QString& comp, double q, const QString& um, const QString& fase,
                  int utilizzo, double perc = 0, int modo = 0, int dec = 0, const QString& segnaposto = {}) {
    company->ExecSQL(
        "INSERT INTO PRDSchedaTecnicaD (KSchedaTecD, KSchedaTecT, NumOrdine, NumOrdineFase, IdFase, IdComponente, "
        "IdVarianteComp, IdUm, Quantita, FlTipoUtilizzoSL, FlSfrido, IdSegnaposto, PercConsAgg, TipoArrConsAgg, "
        "NumDecConsAgg, PercRicarico) VALUES (:D, :K, :N, :N, :F, :C, '', :U, :Q, :T, 0, :S, :P, :M, :X, 0)",
        {{"D", kd},
         {"K", ksch},
         {"N", n},
         {"F", fase},
         {"C", comp},
         {"U", um},
         {"Q", q},
         {"T", utilizzo},
         {"S", segnaposto},
         {"P", perc},
         {"M", modo},
         {"X", dec}});
  }

  static QList<RigaEsplosa> Righe(const TXEspandiDistintaBase& e) {
    QList<RigaEsplosa> out;
    const auto* items = e.Items();
    if (!items) return out;
    for (int i = 0; i < items->Count(); ++i) {
      const auto* it = items->GetItem(i);
      out.append({it->IdComponente, it->Quantita, it->Livello, it->IdFase, it->IdUm});
    }
    return out;
  }
  static void Attese(const TXEspandiDistintaBase& e, const QList<RigaEsplosa>& attese) {
    const QList<RigaEsplosa> righe = Righe(e);
    ASSERT_EQ(righe.size(), attese.size());
    for (int i = 0; i < righe.size(); ++i) {
      SCOPED_TRACE(attese[i].componente.toStdString());
      EXPECT_EQ(righe[i].componente, attese[i].componente);
      EXPECT_NEAR(double(righe[i].quantita), double(attese[i].quantita), 1e-9);
      if (attese[i].livello >= 0) {
        EXPECT_EQ(righe[i].livello, attese[i].livello);
      }
      EXPECT_EQ(righe[i].fase, attese[i].fase);
      if (!attese[i].um.isEmpty()) {
        EXPECT_EQ(righe[i].um, attese[i].um);
      }
    }
  }
};

// The kinds of expansion, on the bill (spring) and on the sheet (autumn):
// both structures must give the same lists.
TEST_P(BillOfMaterialsTest, KindsOfExpansionOnBillAndSheet) {
  for (const DayNumber data : {Day(2026, 3, 10), Day(2026, 9, 10)}) {
    SCOPED_TRACE(data);
    TXEspandiDistintaBase e(*company);
    e.Espandi(10, "P", "", data, tedbTuttiComp, 5, 6);
    Attese(e, {{"C", 60, 2, "F10", "NR"}, {"E", 50, 2, "F20", "NR"}, {"D", 110, 1, "", "NR"}});
    EXPECT_EQ(e.NumLivelliEspansi(), 2);
    e.Espandi(10, "P", "", data, tedbStampaTutto, 5, 6);
    Attese(e, {{"A", 20, 1, "", ""},
               {"C", 60, 2, "F10", ""},
               {"B", 10, 1, "F20", ""},
               {"E", 50, 2, "F20", ""},
               {"D", 110, 1, "", ""}});
    e.Espandi(10, "P", "", data, tedbRaggruppato, 5, 6);
    Attese(e, {{"A", 20, 0, "", ""}, {"D", 110, 0, "", ""}, {"E", 50, 0, "", ""}});
    EXPECT_EQ(e.Items()->GetItem(0)->TipoElemento, tdbiSemilavorato);
    e.Espandi(10, "P", "", data, tedbTuttiComp, 1, 6);
    Attese(e, {{"A", 20, 1, "", ""}, {"B", 10, 1, "F20", ""}, {"D", 110, 1, "", ""}});
    EXPECT_EQ(e.Items()->GetItem(1)->TipoElemento, tdbiAggregato);
    e.Espandi(10, "P", "", data, tedbStampaPrimo, 5, 6);
    Attese(e, {{"A", 20, 1, "", ""}, {"B", 10, 1, "F20", ""}, {"D", 44, 1, "", "CF"}});
    // A negative quantity: one unit, no additional consumption.
    e.Espandi("P", "", data, tedbTuttiComp, 1, 6);
    Attese(e, {{"A", 2, 1, "", ""}, {"B", 1, 1, "F20", ""}, {"D", 10, 1, "", "NR"}});
    // Zero expands with the consumption applied and gives zeros.
    e.Espandi(0, "P", "", data, tedbTuttiComp, 1, 6);
    Attese(e, {{"A", 0, 1, "", ""}, {"B", 0, 1, "F20", ""}, {"D", 0, 1, "", "NR"}});
  }
}

TEST_P(BillOfMaterialsTest, StampaPrimoKeepsTheRowUnitAndConsumptionRoundsUp) {
  TXEspandiDistintaBase e(*company);
  e.Espandi("P", "", Day(2026, 3, 10), tedbStampaPrimo, 5, 6);
  const auto* d = e.Items()->GetItem(2);
  EXPECT_EQ(d->IdComponente, "D");
  EXPECT_NEAR(double(d->Quantita), 4, 1e-9);
  EXPECT_EQ(d->IdUm, "CF");
  // 2.3 units with 10 % rounded up to units: 3.
  company->ExecSQL("UPDATE DistintaBaseD SET Quantita = 2.3, IdUm = 'NR' WHERE KDistintaB = 1 AND KDistintaD = 3");
  TXEspandiDistintaBase f(*company);
  f.Espandi(1, "P", "", Day(2026, 3, 10), tedbPrimoLivello, 5, 6);
  EXPECT_NEAR(double(f.Items()->GetItem(2)->Quantita), 3, 1e-9);
  EXPECT_NEAR(double(f.Items()->GetItem(2)->QuantitaOriginale), 3, 1e-9);
}

// Equal components merge under kinds 1, 6, 7, 8; by phase they stay apart.
TEST_P(BillOfMaterialsTest, GroupingMergesEqualComponents) {
  RigaDistinta(2, 2, "E", 1, "NR", "F10");  // E under A too, with A's own phase
  TXEspandiDistintaBase e(*company);
  e.Espandi(10, "P", "", Day(2026, 3, 10), tedbTuttiComp, 5, 6);
  Attese(e, {{"C", 60, 2, "F10", ""}, {"E", 20, 2, "F10", ""}, {"E", 50, 2, "F20", ""}, {"D", 110, 1, "", ""}});
  // Make A an aggregate so that its rows land in the grouped list.
  company->ExecSQL("UPDATE Articoli SET FlDistintaBase = 1 WHERE IdProdotto = 'A'");
  TXEspandiDistintaBase g(*company);
  g.Espandi(10, "P", "", Day(2026, 3, 10), tedbRaggruppato, 5, 6);
  Attese(g, {{"C", 60, 0, "", ""}, {"D", 110, 0, "", ""}, {"E", 70, 0, "", ""}});
  g.Espandi(10, "P", "", Day(2026, 3, 10), tedbRaggruppatoXFase, 5, 6);
  Attese(g, {{"C", 60, 0, "F10", ""}, {"D", 110, 0, "", ""}, {"E", 20, 0, "F10", ""}, {"E", 50, 0, "F20", ""}});
}

TEST_P(BillOfMaterialsTest, CacheAndLookUp) {
  TXEspandiDistintaBase e(*company);
  e.Espandi(10, "P", "", Day(2026, 3, 10), tedbTuttiComp, 5, 6);
  company->ExecSQL("DELETE FROM DistintaBaseD");
  e.Espandi(10, "P", "", Day(2026, 3, 10), tedbTuttiComp, 5, 6);
  EXPECT_EQ(e.Items()->Count(), 3);  // read from the cache
  TXEspandiDistintaBase nuovo(*company);
  nuovo.Espandi(10, "P", "", Day(2026, 3, 10), tedbTuttiComp, 5, 6);
  EXPECT_EQ(nuovo.Items()->Count(), 0);

  // A second header valid at the date: the lowest key is the one found.
  Testata(7, "A");
  Testata(5, "A");
  EXPECT_EQ(e.Trova("a", "", Day(2026, 3, 10)), 2);
  EXPECT_EQ(e.Trova("X", "", Day(2026, 3, 10)), -1);
  // Trova on the expander that last expanded in spring reads the bills, even for an autumn date.
  EXPECT_EQ(e.Trova("P", "", Day(2026, 9, 10)), -1);
  e.Espandi(10, "P", "", Day(2026, 9, 10), tedbTuttiComp, 5, 6);
  EXPECT_EQ(e.Trova("P", "", Day(2026, 9, 10)), 21);
  // A fresh expander chooses by today's date.
  TXEspandiDistintaBase oggi(*company);
  const bool schede = ConfigDistintaBase().DataAttivazione <= dayNumberFromDate(QDate::currentDate());
  EXPECT_EQ(oggi.Trova("P", "", Day(2026, 3, 10)), schede ? -1 : 1);
}

TEST_P(BillOfMaterialsTest, SheetPlaceholdersAndVariableComponents) {
  // A placeholder row of P's sheet, replaced by S1 x7 in P's assignment.
  RigaScheda(21, 106, 4, "", 1, "NR", "", 0, 0, 0, 0, "SP1");
  company->ExecSQL(
      "INSERT INTO PRDArticoliSchedeTSP (KArtSktTSP, KArtSktT, IdSegnaposto, IdComponente, IdVarianteComp, IdUm, "
      "Quantita) VALUES (1, 11, 'SP1', 'S1', '', 'NR', 7)");
  TXEspandiDistintaBase e(*company);
  e.Espandi(1, "P", "", Day(2026, 9, 10), tedbPrimoLivello, 5, 6);
  Attese(e, {{"A", 2, 1, "", ""}, {"B", 1, 1, "F20", ""}, {"D", 11, 1, "", ""}, {"S1", 7, 1, "", ""}});
  // Read by key the placeholder has no article.
  e.Espandi(21, Day(2026, 9, 10), tedbPrimoLivello, 5, 6);
  ASSERT_EQ(e.Items()->Count(), 4);
  EXPECT_EQ(e.Items()->GetItem(3)->IdComponente, "(segnaposto)");

  // A variable component of quantity 0: taken from a bill, dropped from a sheet.
  RigaDistinta(1, 9, "S1", 0, "NR", "", 0, 0, 0, 1);
  RigaScheda(21, 107, 9, "S1", 0, "NR", "", 0);
  TXEspandiDistintaBase f(*company);
  f.Espandi(1, "P", "", Day(2026, 3, 10), tedbPrimoLivello, 5, 6);
  EXPECT_EQ(f.Items()->Count(), 4);
  EXPECT_EQ(f.Items()->GetItem(3)->IdComponente, "S1");
  f.Espandi(1, "P", "", Day(2026, 9, 10), tedbPrimoLivello, 5, 6);
  EXPECT_EQ(f.Items()->Count(), 4);  // A, B, D and the substituted placeholder
}

TEST_P(BillOfMaterialsTest, ReferencedHeaderByKey) {
  // Header 4 refers to P's bill: it has its own row 3 (D x1) and takes 1 and 2.
  Testata(4, "Q", 1);
  RigaDistinta(4, 3, "D", 1, "NR", "");
  TXEspandiDistintaBase e(*company);
  e.Espandi(4, Day(2026, 3, 10), tedbPrimoLivello, 5, 6);
  Attese(e, {{"A", 2, 1, "", ""}, {"B", 1, 1, "F20", ""}, {"D", 1, 1, "", "NR"}});
}

TEST_P(BillOfMaterialsTest, DatasetWithDescriptions) {
  TXEspandiDistintaBase e(*company);
  e.Espandi(10, "P", "", Day(2026, 3, 10), tedbStampaTutto, 5, 6);
  TXCustomClientDataSet* ds = e.Items()->GetDataset(true);
  ASSERT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(int(ds->Fields().size()), 27);
  ds->First();
  QStringList componenti, fasi;
  while (!ds->Eof()) {
    EXPECT_FALSE(ds->FieldByName("_DsComponente")->AsString().isEmpty());
    componenti << ds->FieldByName("IdComponente")->AsString();
    fasi << ds->FieldByName("_DsFase")->AsString();
    ds->Next();
  }
  EXPECT_EQ(componenti, (QStringList{"A", "C", "B", "E", "D"}));
  EXPECT_EQ(fasi, (QStringList{"", "Taglio", "Montaggio", "Montaggio", ""}));
  EXPECT_EQ(e.Items()->GetDataset(true), ds);  // kept while it has rows
}

// A failure while reading leaves no items and reaches the caller.
TEST_P(BillOfMaterialsTest, FailureLeavesNoItems) {
  struct Rotto : TXDistintaBase {
    using TXDistintaBase::TXDistintaBase;
    void ImpostaTipoComando(TXCustomDistintaBaseSqlCommandType t) override {
      TXDistintaBase::ImpostaTipoComando(t);
      FSql = QStringLiteral("SELECT * FROM TabellaInesistente");
    }
  };
  TXEspandiDistintaBase::RegisterDistintaBaseClass(
      [](TXDatabase& db) -> std::unique_ptr<TXCustomDistintaBase> { return std::make_unique<Rotto>(db); });
  TXEspandiDistintaBase e(*company);
  EXPECT_ANY_THROW(e.Espandi(10, "P", "", Day(2026, 3, 10), tedbTuttiComp, 5, 6));
  TXEspandiDistintaBase::RegisterDistintaBaseClass(nullptr);
  EXPECT_EQ(e.Items(), nullptr);
}

// The DEMO drill: four screws and four nuts, in any year.
TEST_P(BillOfMaterialsTest, DemoDrill) {
  TXEspandiDistintaBase e(*company);
  e.Espandi(2, "TRP-18V", "", Day(2025, 5, 5), tedbTuttiComp, 5, 6);
  Attese(e, {{"VIT-M6X20", 8, 1, "", "NR"}, {"DAD-M6", 8, 1, "", "NR"}});
  EXPECT_EQ(e.Trova("TRP-18V", "", Day(2025, 5, 5)), 900);
}

// The stock module keeps one expander, on its connection, with its cache.
TEST_P(BillOfMaterialsTest, StockModuleKeepsItsExpander) {
  ASSERT_TRUE(mag->vEspandiDistinta);
  TXEspandiDistintaBase& e = *mag->vEspandiDistinta;
  e.Espandi(10, "P", "", Day(2026, 3, 10), tedbTuttiComp, 5, 6);
  EXPECT_EQ(e.Items()->Count(), 3);
  EXPECT_EQ(e.Trova("P", "", Day(2026, 3, 10)), 1);
}

TAVO_INSTANTIATE_BACKENDS(BillOfMaterialsTest);

}  // namespace
