// The engine's own driver on both backends: one document per staged head,
// rows numbered by 1024, keys written back, lots and base lots, the
// counterpart of a transfer, and a run that ends at the first failure.

#include "EngineStepsFixture.h"
#include "agents/import/ImportMessages.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDBClient.h"

using namespace importtest;

namespace {

using Campi = QList<QPair<QString, TFieldType>>;

// Builds an empty in-memory dataset that stands for one staged table. The caller owns it and
// passes the raw pointer to the engine.
std::unique_ptr<TXCustomClientDataSet> Staged(const Campi& campi) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  // Only text columns take a length, 40 characters; the other types used here have a fixed size
  // and get 0. The definitions must be complete before CreateDataSet, which builds the fields from
  // them.
  for (const auto& [nome, tipo] : campi) ds->FieldDefs().Add(nome, tipo, tipo == ftWideString ? 40 : 0);
  ds->CreateDataSet();
  return ds;
}

// Adds one record and posts it. A QVariantMap is walked in key order, so the fields are set
// alphabetically and not in the order the test writes them. Columns that are not named keep what
// Append gave them, which is how the key columns to be written back start out unset.
void Aggiungi(TDataSet* ds, const QVariantMap& valori) {
  ds->Append();
  for (auto it = valori.cbegin(); it != valori.cend(); ++it) ds->FieldByName(it.key())->SetAsVariant(it.value());
  ds->Post();
}

}  // namespace

// Runs whole documents through ElaboraDocumenti from three staged datasets. They are tied together
// by staged keys: an order row repeats its head's KOrdiniCliT, a stock movement row repeats
// Esercizio and Protocollo, and a detail names its row in KRigoDoc. KTesta, KRiga and KDettaglio
// are left unset by the tests and read after the run to find the generated records.
class EngineDriverTest : public EngineStepsTest {
 protected:
  // Lot handling is switched on for this one product, so the cases use CAV-3G15 when they need
  // lots and other products when they do not.
  void BeforeInit() override { Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'CAV-3G15'"); }
  void SetUp() override {
    EngineStepsTest::SetUp();
    // A skip raised in a base SetUp only returns from that function, so this override still runs
    // on. Without a company there is no database in which to store the option below.
    if (!company) return;
    // Names the lot that takes the quantity of a lot managed row staged without details. The base
    // lot case searches for exactly this name.
    SetOption("SLOT", "01", "IdLottoBase", "BASE");
    // One head layout serves both kinds. Orders fill Numero and KOrdiniCliT, transfers fill
    // Esercizio, Protocollo and the two warehouses, and KTesta is kept for the generated key.
    teste = Staged({{"TipoDocumento", ftInteger},
                    {"Serie", ftWideString},
                    {"Numero", ftInteger},
                    {"KOrdiniCliT", ftInteger},
                    {"IdCliente", ftWideString},
                    {"IdClienteTp", ftWideString},
                    {"IdCausale", ftWideString},
                    {"DataDocumento", ftDateTime},
                    {"Esercizio", ftInteger},
                    {"Protocollo", ftInteger},
                    {"IdMagazzino1", ftInteger},
                    {"IdMagazzino2", ftInteger},
                    {"KTesta", ftInteger}});
    // The row key is KOrdiniCliR for an order and KMovMag for a movement, and the price is Prezzo
    // or PrezzoMov in the same way. KRiga receives the key of the generated row.
    righe = Staged({{"KOrdiniCliT", ftInteger},
                    {"KOrdiniCliR", ftInteger},
                    {"Esercizio", ftInteger},
                    {"Protocollo", ftInteger},
                    {"KMovMag", ftInteger},
                    {"IdProdotto", ftWideString},
                    {"Quantita", ftFloat},
                    {"IdUm", ftWideString},
                    {"IdVariante", ftWideString},
                    {"PrezzoMov", ftFloat},
                    {"IdMagazzino", ftInteger},
                    {"Prezzo", ftFloat},
                    {"IdConto", ftWideString},
                    {"KRiga", ftInteger}});
    // KRigoDoc holds the staged row key of either kind, for example 53 for an order row or 903 for
    // a movement. KTestaDoc is the staged order key, or 0 for a movement.
    dettagli = Staged({{"KTestaDoc", ftInteger},
                       {"KRigoDoc", ftInteger},
                       {"IdLotto", ftWideString},
                       {"QuantitaDoc", ftFloat},
                       {"KDettaglio", ftInteger}});
  }

  // Stages an order head. The parameter chiave is only the staged key that ties rows to the head;
  // the generated key is a different value and comes back in KTesta. Series 1 and the number make
  // up the label that the messages show, such as 1/76.
  void TestaOrdine(int chiave, int numero, const QString& cliente = "C0001") {
    Aggiungi(teste.get(), {{"TipoDocumento", tipodoc::kOrdineCliente},
                           {"Serie", "1"},
                           {"Numero", numero},
                           {"KOrdiniCliT", chiave},
                           {"IdCliente", cliente},
                           {"IdClienteTp", "CL"},
                           {"IdCausale", "OC"},
                           {"DataDocumento", QDate(2026, 6, 15)}});
  }
  // Stages an order row. The value of testa must match the chiave of a staged head, and chiave
  // should be unique among the rows, because Scritto stops at the first record that matches.
  void RigoOrdine(int testa, int chiave, const QString& prodotto, double quantita) {
    Aggiungi(righe.get(), {{"KOrdiniCliT", testa},
                           {"KOrdiniCliR", chiave},
                           {"IdProdotto", prodotto},
                           {"Quantita", quantita},
                           {"IdMagazzino", 1},
                           {"Prezzo", 10},
                           {"IdConto", "40010001"}});
  }
  // Runs every staged head in one call. The result is false as soon as one document fails, while a
  // report that does not stop the run still leaves it true.
  bool Elabora() { return engine->ElaboraDocumenti(teste.get(), righe.get(), dettagli.get()); }
  // A null result converts to 0, so an expected 0 cannot tell an empty value from a stored zero.
  // The cases therefore mostly compare counts or keys above 0.
  int Int(const QString& sql, const QVariantMap& p = {}) { return company->ScalarValue(sql, p).toInt(); }
  // The staged field of the record whose key field holds `chiave`.
  int Scritto(TDataSet* ds, const char* campoChiave, int chiave, const char* campo) {
    // A filter still set on the dataset would hide records of other documents from the search.
    ds->SetFiltered(false);
    for (ds->First(); !ds->Eof(); ds->Next()) {
      if (I(ds, campoChiave) == chiave) return I(ds, campo);
    }
    // The value -1 means that no record has the key, whereas a record whose field was never
    // written gives 0. The tests use this difference to tell a lost record from one left alone.
    return -1;
  }

  // The fixture owns the staged data for the whole test, so a case can stage more records and run
  // the engine again on the same datasets.
  std::unique_ptr<TXCustomClientDataSet> teste, righe, dettagli;
};

// Covers the full path of an order: head, numbered rows, lot detail and the three keys written
// back. Two rows have no detail, and only the third, of the lot managed product, has one.
TEST_P(EngineDriverTest, AnOrderWithThreeRowsAndALotDetailIsGeneratedWithItsKeysWrittenBack) {
  TestaOrdine(5, 70);
  RigoOrdine(5, 51, "DAD-M6", 2);
  RigoOrdine(5, 52, "VIT-M6X20", 3);
  RigoOrdine(5, 53, "CAV-3G15", 25);
  Aggiungi(dettagli.get(), {{"KTestaDoc", 5}, {"KRigoDoc", 53}, {"IdLotto", "C26010001"}, {"QuantitaDoc", 25}});
  ASSERT_TRUE(Elabora()) << AllTexts().toStdString();

  const int testa = Scritto(teste.get(), "KOrdiniCliT", 5, "KTesta");
  // The queries below use this key, so the case stops here if the head was not found (-1) or its
  // key was not written (0).
  ASSERT_GT(testa, 0);
  EXPECT_EQ(Int("SELECT FlStampa FROM OrdiniCliTeste WHERE KOrdiniCliT = :k", {{"k", testa}}), 1);
  QList<int> numeri;
  company->WithStatement("SELECT NumOrdine FROM OrdiniCliRighe WHERE KOrdiniCliT = :k ORDER BY NumOrdine",
                         {{"k", testa}}, [&](QSqlQuery& q) {
                           while (q.next()) numeri << q.value(0).toInt();
                         });
  // Row numbers are multiples of 1024 in staged order: 1 x 1024, 2 x 1024, 3 x 1024.
  EXPECT_EQ(numeri, (QList<int>{1024, 2048, 3072}));
  // Each staged row must lead to a generated row that belongs to the generated head, which proves
  // that the keys were written to the right records and not merely filled in.
  for (int staged : {51, 52, 53}) {
    const int generato = Scritto(righe.get(), "KOrdiniCliR", staged, "KRiga");
    EXPECT_EQ(Int("SELECT KOrdiniCliT FROM OrdiniCliRighe WHERE KOrdiniCliR = :k", {{"k", generato}}), testa) << staged;
  }
  const int rigoCavo = Scritto(righe.get(), "KOrdiniCliR", 53, "KRiga");
  const int dettaglio = Scritto(dettagli.get(), "KRigoDoc", 53, "KDettaglio");
  // The detail must carry the generated head and row keys in place of the staged 5 and 53, with
  // the lot and the 25 units unchanged. Searching by its own key as well checks the value written
  // to KDettaglio.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE KDettQta = :d AND FlTipoDocumento = 2 AND KTestaDoc = :t AND "
                "KRigoDoc = :r AND IdLotto = 'C26010001' AND Quantita = 25",
                {{"d", dettaglio}, {"t", testa}, {"r", rigoCavo}}),
            1);
  // The driver must close the transaction it worked in, even after a successful run.
  EXPECT_FALSE(company->InTransaction());
}

// The staged row names no lot, so its whole quantity has to go on the configured base lot. The
// first run creates that lot and the second must reuse it.
TEST_P(EngineDriverTest, ALotManagedOrderRowWithoutDetailsGoesOnTheBaseLotCreatedWhenMissing) {
  TestaOrdine(5, 71);
  RigoOrdine(5, 51, "CAV-3G15", 12);
  // Without this starting point, the count of 1 after the run would not prove that the engine
  // created the lot.
  ASSERT_EQ(Int("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'CAV-3G15' AND IdLotto = 'BASE'"), 0);
  ASSERT_TRUE(Elabora()) << AllTexts().toStdString();
  const int rigo = Scritto(righe.get(), "KOrdiniCliR", 51, "KRiga");
  // All 12 units of the row end up in a single detail on the base lot.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 2 AND KRigoDoc = :r AND IdLotto = 'BASE' "
                "AND Quantita = 12",
                {{"r", rigo}}),
            1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'CAV-3G15' AND IdLotto = 'BASE'"), 1);
  // No staged detail: nothing was written into the staged details.
  EXPECT_EQ(dettagli->RecordCount(), 0);

  // A second order finds the lot and does not create it again.
  TestaOrdine(6, 72);
  RigoOrdine(6, 61, "CAV-3G15", 3);
  // The first head was staged first, so it is the record deleted here. Otherwise the second run
  // would process order 71 again. Its row 51 stays in the dataset but no head refers to it any
  // more.
  teste->First();
  teste->Delete();
  ASSERT_TRUE(Elabora()) << AllTexts().toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'CAV-3G15' AND IdLotto = 'BASE'"), 1);
}

// An unknown lot is reported without failing the document: the run returns true and the row is
// generated, but it gets no lot detail.
TEST_P(EngineDriverTest, AnUnknownLotIsReportedAndTheDocumentIsStillGenerated) {
  TestaOrdine(5, 73);
  RigoOrdine(5, 51, "CAV-3G15", 10);
  Aggiungi(dettagli.get(), {{"KTestaDoc", 5}, {"KRigoDoc", 51}, {"IdLotto", "NOPE"}, {"QuantitaDoc", 10}});
  ASSERT_TRUE(Elabora()) << AllTexts().toStdString();
  bool trovato = false;
  // Only the beginning and the end of the message are compared, so the test does not depend on how
  // the document is labelled in between.
  for (const QString& t : Texts()) {
    trovato = trovato || (t.startsWith("Ordine ") &&
                          t.endsWith(": Il rigo prodotto CAV-3G15 utilizza un lotto NOPE che è inesistente e non è "
                                     "stato importato; è necessario variare il documento per attribuire i lotti"));
  }
  EXPECT_TRUE(trovato) << AllTexts().toStdString();
  const int rigo = Scritto(righe.get(), "KOrdiniCliR", 51, "KRiga");
  EXPECT_GT(rigo, 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE KRigoDoc = :r AND FlTipoDocumento = 2", {{"r", rigo}}), 0);
  // The result 0, and not -1, shows that the staged detail is still there and that no generated
  // key was written to it.
  EXPECT_EQ(Scritto(dettagli.get(), "KRigoDoc", 51, "KDettaglio"), 0);
}

// A transfer row is stored as a pair: the staged movement and a counterpart that brings the goods
// into the other warehouse. Head and rows are matched here by the year 2026 and protocol 5.
TEST_P(EngineDriverTest, ATransferGetsItsCounterpartRowWithTheWarehousesSwapped) {
  Aggiungi(teste.get(), {{"TipoDocumento", tipodoc::kMovimentoMagazzino},
                         {"Serie", "0"},
                         {"Numero", 0},
                         {"Esercizio", 2026},
                         {"Protocollo", 5},
                         {"IdCausale", "TR"},
                         {"IdMagazzino1", 1},
                         {"IdMagazzino2", 2},
                         {"DataDocumento", QDate(2026, 6, 10)}});
  Aggiungi(righe.get(), {{"Esercizio", 2026},
                         {"Protocollo", 5},
                         {"KMovMag", 901},
                         {"IdProdotto", "DAD-M6"},
                         {"Quantita", 4},
                         {"IdUm", "NR"},
                         {"PrezzoMov", 1}});
  Aggiungi(righe.get(), {{"Esercizio", 2026},
                         {"Protocollo", 5},
                         {"KMovMag", 902},
                         {"IdProdotto", "VIT-M6X20"},
                         {"Quantita", 10},
                         {"IdUm", "NR"},
                         {"PrezzoMov", 0.1}});
  ASSERT_TRUE(Elabora()) << AllTexts().toStdString();
  const int primo = Scritto(righe.get(), "KMovMag", 901, "KRiga");
  // The protocol is read back from the generated row, so the test does not assume that the staged
  // 5 was kept.
  const int protocollo = Int("SELECT Protocollo FROM MovMagazzino WHERE KMovMag = :k", {{"k", primo}});
  struct Atteso {
    QString prodotto;
    int sub;
    QString causale;
    int mag1, mag2;
  };
  QList<Atteso> letti;
  // Sorting by row number and then by sub number puts each counterpart right after its own row,
  // which the comparison by position below relies on.
  company->WithStatement(
      "SELECT IdProdotto, SubNumOrdine, IdCausale, IdMagazzino1, IdMagazzino2 FROM MovMagazzino "
      "WHERE Esercizio = 2026 AND Protocollo = :p ORDER BY NumOrdine, SubNumOrdine",
      {{"p", protocollo}}, [&](QSqlQuery& q) {
        while (q.next()) {
          letti << Atteso{q.value(0).toString(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt(),
                          q.value(4).toInt()};
        }
      });
  // This has to stop the case on a wrong count, since the loop below reads four elements by index.
  ASSERT_EQ(letti.size(), 4);
  // Two staged rows give four movements. Sub number 0 keeps causale TR and warehouses 1 and 2, and
  // sub number 1 has causale TA with the warehouses as 2 and 1.
  const QList<Atteso> attesi{
      {"DAD-M6", 0, "TR", 1, 2}, {"DAD-M6", 1, "TA", 2, 1}, {"VIT-M6X20", 0, "TR", 1, 2}, {"VIT-M6X20", 1, "TA", 2, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(letti[i].prodotto, attesi[i].prodotto) << i;
    EXPECT_EQ(letti[i].sub, attesi[i].sub) << i;
    EXPECT_EQ(letti[i].causale, attesi[i].causale) << i;
    EXPECT_EQ(letti[i].mag1, attesi[i].mag1) << i;
    EXPECT_EQ(letti[i].mag2, attesi[i].mag2) << i;
  }
  // Both rows and their counterparts share a single movement head, and its date must be filled.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE Esercizio = 2026 AND Protocollo = :p AND "
                "DataMovimento IS NOT NULL",
                {{"p", protocollo}}),
            1);
  // The goods left warehouse 1 and arrived in warehouse 2.
  EXPECT_DOUBLE_EQ(company
                       ->ScalarValue("SELECT Esistenza FROM EsistenzeArt WHERE IdProdotto = 'DAD-M6' AND "
                                     "IdMagazzino = 1 AND Esercizio = 2026")
                       .toDouble(),
                   -4.0);
  // The arrival is the exact opposite of the -4 above. Both figures count on the year 2026 having
  // no earlier balance for this product.
  EXPECT_DOUBLE_EQ(company
                       ->ScalarValue("SELECT Esistenza FROM EsistenzeArt WHERE IdProdotto = 'DAD-M6' AND "
                                     "IdMagazzino = 2 AND Esercizio = 2026")
                       .toDouble(),
                   4.0);
  // No head key for stock movements.
  EXPECT_EQ(I(teste.get(), "KTesta"), 0);
}

// One movement of 30 is split over two lots, 20 and 10, and both the lot details and the balances
// per lot must follow the goods into the second warehouse.
TEST_P(EngineDriverTest, ATransferOfLotsMovesTheBatchBalancesOfBothWarehouses) {
  Aggiungi(teste.get(), {{"TipoDocumento", tipodoc::kMovimentoMagazzino},
                         {"Serie", "0"},
                         {"Numero", 0},
                         {"Esercizio", 2026},
                         {"Protocollo", 6},
                         {"IdCausale", "TR"},
                         {"IdMagazzino1", 1},
                         {"IdMagazzino2", 2},
                         {"DataDocumento", QDate(2026, 6, 10)}});
  Aggiungi(righe.get(), {{"Esercizio", 2026},
                         {"Protocollo", 6},
                         {"KMovMag", 903},
                         {"IdProdotto", "CAV-3G15"},
                         {"Quantita", 30},
                         {"IdUm", "MT"},
                         {"PrezzoMov", 0.5}});
  // A movement has no head key, so KTestaDoc is 0 and the detail finds its row through KRigoDoc
  // alone, here the staged KMovMag 903.
  Aggiungi(dettagli.get(), {{"KTestaDoc", 0}, {"KRigoDoc", 903}, {"IdLotto", "C26010001"}, {"QuantitaDoc", 20}});
  Aggiungi(dettagli.get(), {{"KTestaDoc", 0}, {"KRigoDoc", 903}, {"IdLotto", "C26030002"}, {"QuantitaDoc", 10}});
  ASSERT_TRUE(Elabora()) << AllTexts().toStdString();
  const int rigo = Scritto(righe.get(), "KMovMag", 903, "KRiga");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KTestaDoc = 0 AND KRigoDoc = :r",
                {{"r", rigo}}),
            2);
  // The counterpart row repeats both details.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc D JOIN MovMagazzino M ON M.KMovMag = D.KRigoDoc "
                "WHERE D.FlTipoDocumento = 99 AND M.SubNumOrdine = 1 AND M.IdCausale = 'TA'"),
            2);
  // Reads the 2026 balance of one lot in one warehouse. A missing balance gives 0, which fails
  // against every figure expected below.
  auto saldo = [&](int magazzino, const char* lotto) {
    return company
        ->ScalarValue(
            "SELECT Esistenza FROM LottiSaldi WHERE IdProdotto = 'CAV-3G15' AND IdLotto = :l AND "
            "IdMagazzino = :m AND Esercizio = 2026",
            {{"l", lotto}, {"m", magazzino}})
        .toDouble();
  };
  // For each lot the two warehouses cancel out: -20 and 20 for the first, -10 and 10 for the
  // second.
  EXPECT_DOUBLE_EQ(saldo(1, "C26010001"), -20.0);
  EXPECT_DOUBLE_EQ(saldo(2, "C26010001"), 20.0);
  EXPECT_DOUBLE_EQ(saldo(1, "C26030002"), -10.0);
  EXPECT_DOUBLE_EQ(saldo(2, "C26030002"), 10.0);
  // Two staged details share row 903 and Scritto stops at the first, so this looks at the key of
  // that one only.
  EXPECT_GT(Scritto(dettagli.get(), "KRigoDoc", 903, "KDettaglio"), 0);
}

// Three heads are staged with the faulty one in the middle. The first must stay committed and the
// third must not be reached, although it would be valid.
TEST_P(EngineDriverTest, AnUnknownKindEndsTheRunAndTheEarlierDocumentsStayCommitted) {
  TestaOrdine(5, 74);
  RigoOrdine(5, 51, "DAD-M6", 2);
  // Kind 3 has no entry in the engine's table of document kinds. A row is staged for it as well,
  // so a lack of rows cannot be what ends the run.
  Aggiungi(teste.get(), {{"TipoDocumento", 3}, {"Serie", "A"}, {"Numero", 7}, {"KOrdiniCliT", 6}});
  RigoOrdine(6, 61, "DAD-M6", 1);
  TestaOrdine(7, 75);
  RigoOrdine(7, 71, "DAD-M6", 1);
  EXPECT_FALSE(Elabora());
  EXPECT_TRUE(Shown(QString::fromUtf8(importmsg::kElaborazioneDocumenti) + importmsg::TipoNonDefinito(" A/7", 3)))
      << AllTexts().toStdString();
  // The key written back for the first document survives the later failure, just as its committed
  // records do.
  EXPECT_GT(Scritto(teste.get(), "KOrdiniCliT", 5, "KTesta"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM OrdiniCliTeste WHERE Numero = 74"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM OrdiniCliTeste WHERE Numero = 75"), 0);  // never looked at
  EXPECT_FALSE(company->InTransaction());
}

// Two different outcomes in one run: the order without rows is reported and passed over, then the
// order of an unknown customer fails its head check and makes the result false.
TEST_P(EngineDriverTest, AHeadWithoutRowsIsSkippedAndAFailedCheckRollsItsDocumentBack) {
  TestaOrdine(5, 76);
  TestaOrdine(6, 77, "NESSUNO");
  RigoOrdine(6, 61, "DAD-M6", 1);
  // Taken before the run, so that any row left behind by the failed document would show as a
  // difference.
  const int righePrima = Int("SELECT COUNT(*) FROM OrdiniCliRighe");
  EXPECT_FALSE(Elabora());
  EXPECT_TRUE(Shown(importmsg::NessunRigo("Ordine 1/76"))) << AllTexts().toStdString();
  bool trovato = false;
  for (const QString& t : Texts()) {
    trovato = trovato || (t.startsWith("Elaborazione Documenti: Ordine ") &&
                          t.endsWith(": Errore in controllo testa ordine da ordine <1/77>"));
  }
  EXPECT_TRUE(trovato) << AllTexts().toStdString();
  // Neither order may remain: 76 had nothing to generate and 77 did not pass its check.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM OrdiniCliTeste WHERE Numero IN (76, 77)"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM OrdiniCliRighe"), righePrima);
  EXPECT_FALSE(company->InTransaction());
}

TAVO_INSTANTIATE_BACKENDS(EngineDriverTest);
