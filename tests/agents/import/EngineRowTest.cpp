// The generation engine's shared row steps: completion from the article and
// the customer's codes, amounts, and the row check.

#include "EngineFixture.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/TipiRigoDoc.h"

using namespace enginetest;

// Drives the engine's row completion and row check directly, without posting a document. A test
// opens a transaction, builds a completed head with Head(), creates an unposted row with NewRow(),
// then calls CompletaRigoBase or ControllaRigoBase and reads the fields or messages back. Each row
// is cancelled before the next one is made on the same head. Options and master data have to be in
// place before the head is completed, because the row takes values such as agents and the VAT
// exemption from it.
class EngineRowTest : public EngineTest {
 protected:
  // Adds the master data that the completion cases expect to find: a currency and payment for the
  // customer, a package for one article and a customer's own code for another.
  void SetUp() override {
    EngineTest::SetUp();
    // A return or skip inside the base SetUp leaves only that function, so this one has to test
    // for the database itself before it runs any SQL.
    if (!company) return;
    Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto = 'C0001'");
    Insert("Imballi", {{"IdImballo", "SCAT"}, {"DsImballo", "Scatola"}, {"Peso", 0.2}});
    // The "article package" case relies on this link: its row arrives with BUSTA and must leave
    // with SCAT.
    Exec("UPDATE Articoli SET IdImballo = 'SCAT' WHERE IdProdotto = 'DAD-M6'");
    // Gives customer C0001 its own code for TRP-18V. The "customer code" case sends the row with
    // DEV and expects CLI-TRAP in its place.
    Insert("ArticoliCliFor", {{"IdProdotto", "TRP-18V"},
                              {"IdContoTp", "CL"},
                              {"IdConto", "C0001"},
                              {"FlUtilizzo", 0},
                              {"TipoCodice", 0},
                              {"DsCodProdotto", "CLI-TRAP"},
                              {"DsProdotto", "Trapano del cliente"}});
  }
  // Builds a head for C0001 and completes it. Entries in `extra` win over the default, since
  // insert() replaces the value of a key already present. The configuration is read again before
  // the completion, so a test that changes an option must do so before calling this.
  TDataSet* Head(int kind, const QVariantMap& extra = {}) {
    QVariantMap v{{"IdCliente", "C0001"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v.insert(it.key(), it.value());
    TDataSet* h = NewHead(kind, v);
    engine->InitVariabiliCFG();
    // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one
    // returns the head.
    EXPECT_TRUE(engine->CompletaTestaBase(0, h, false, true)) << Messages().toStdString();
    return h;
  }
  // Passed as the last argument of the TrovaTipoRigo... calls; the tests don't read it back.
  QString Elenco;
};

// Runs a table of rows through the completion on one order head. Each case lists just the fields
// it is about, so a field left out of `expected` is not checked.
TEST_P(EngineRowTest, RowsAreCompletedFromTheArticleAndTheCustomersCodes) {
  company->StartTransaction();
  TDataSet* h = Head(tipodoc::kOrdineCliente);
  const int classe1 = TrovaTipoRigoClasse1(tipodoc::kOrdineCliente, QString(), Elenco);
  const int prodotto = TrovaTipoRigoProdotto(tipodoc::kOrdineCliente, QString(), Elenco);
  // Guards the "no price" case: with a row type of 0 its comparison would prove little.
  ASSERT_GT(classe1, 0);
  // The first two cases show the conversion factor rule: a factor of 1 gives way to the article's
  // 100, while 2.5 is kept. The factor doesn't enter the amount: 3 at a price of 5 gives 15 with a
  // factor of 2.5. The missing price also changes the row type, from the product type to the class
  // 1 type.
  struct Case {
    const char* what;
    QVariantMap row;
    QVariantMap expected;
  } cases[] = {
      {"no price",
       {{"IdProdotto", "VIT-M6X20"}, {"QuantitaOrd", 3}, {"IdUm", "CF"}, {"FattConvProd", 1}},
       {{"Prezzo", 0}, {"TipoRigo", classe1}, {"FattConvProd", 100}, {"ImportoNetto", 0}}},
      {"own factor",
       {{"IdProdotto", "VIT-M6X20"}, {"QuantitaOrd", 3}, {"Prezzo", 5}, {"IdUm", "CF"}, {"FattConvProd", 2.5}},
       {{"FattConvProd", 2.5}, {"TipoRigo", prodotto}, {"ImportoNetto", 15}, {"ControvaloreNN", 15}}},
      {"article package",
       {{"IdProdotto", "DAD-M6"}, {"QuantitaOrd", 1}, {"Prezzo", 1}, {"IdImballo", "BUSTA"}},
       {{"IdImballo", "SCAT"}, {"IdUm", "NR"}, {"DataDocumento", QDateTime(QDate(2026, 6, 15), QTime(0, 0))}}},
      {"customer code",
       {{"IdProdotto", "TRP-18V"}, {"QuantitaOrd", 1}, {"Prezzo", 2}, {"DsCodProdotto", "DEV"}},
       {{"DsCodProdotto", "CLI-TRAP"}, {"IdCliente", "C0001"}, {"IdClienteTp", "CL"}}},
      {"row VAT kept",
       {{"IdProdotto", "VIT-M6X20"}, {"QuantitaOrd", 1}, {"Prezzo", 1}, {"IdIva", "10"}},
       {{"IdIva", "10"}}},
      {"article VAT", {{"IdProdotto", "VIT-M6X20"}, {"QuantitaOrd", 1}, {"Prezzo", 1}}, {{"IdIva", "22"}}},
      {"descriptive",
       {{"Descrizione", "Nota"}},
       {{"TipoRigo", TrovaTipoRigoDescrittivo(tipodoc::kOrdineCliente, QString(), Elenco)}}},
  };
  for (const auto& c : cases) {
    QVariantMap row = c.row;
    TDataSet* r = NewRow(tipodoc::kOrdineCliente, row);
    // The literal 2 is the kind that goes with rows made for kOrdineCliente; kind and row table
    // have to agree.
    EXPECT_TRUE(engine->CompletaRigoBase(2, 0, h, r, false)) << c.what << " " << Messages().toStdString();
    // The completion must also tie the row to its head through the head's key.
    EXPECT_EQ(Int(r, "KOrdiniCliT"), Int(h, "KOrdiniCliT")) << c.what;
    for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
      TXField* f = r->FieldByName(it.key());
      // The field's own type picks the comparison. Floats go through ConfrontaValori, where 0
      // means equal, so 2.5 is not compared by its text or bit by bit. Dates compare as
      // date-times. The rest, integers such as TipoRigo included, compare as text.
      if (XIsFloatType(f->DataType()))
        EXPECT_EQ(ConfrontaValori(6, f->AsFloat(), it.value().toDouble()), 0)
            << c.what << " " << it.key().toStdString() << " " << double(f->AsFloat());
      else if (XIsDateTimeType(f->DataType()))
        EXPECT_EQ(f->AsDateTime(), it.value().toDateTime()) << c.what << " " << it.key().toStdString();
      else
        EXPECT_EQ(f->AsString(), it.value().toString()) << c.what << " " << it.key().toStdString();
    }
    // Drops the unposted row, so the next case starts from a fresh one under the same head.
    r->Cancel();
  }
}

// The counterpart of the "row VAT kept" case: the same row with VAT code 10 keeps it under a plain
// head, but takes N41 when the head carries that exemption.
TEST_P(EngineRowTest, AHeadExemptionReplacesTheRowVat) {
  company->StartTransaction();
  TDataSet* h = Head(tipodoc::kOrdineCliente, {{"IdEsenzione", "N41"}});
  TDataSet* r = NewRow(tipodoc::kOrdineCliente,
                       {{"IdProdotto", "VIT-M6X20"}, {"QuantitaOrd", 1}, {"Prezzo", 1}, {"IdIva", "10"}});
  // Fatal on failure, because the fields read below mean nothing on a row whose completion
  // stopped.
  ASSERT_TRUE(engine->CompletaRigoBase(2, 0, h, r, false)) << Messages().toStdString();
  EXPECT_NE(Text(r, "IdIva"), "10");
  EXPECT_EQ(Text(r, "IdIva"), "N41");
}

// Follows the agent from customer to head to row, then tries the two values a row may bring
// itself: a rate, and an agent when agents are managed per row.
TEST_P(EngineRowTest, CommissionsPerRowOrFromTheHead) {
  // Has to come before Head(), which is where the customer's agent reaches the document.
  Exec("UPDATE Clienti SET IdAgente1 = 'A1' WHERE IdConto = 'C0001'");
  company->StartTransaction();
  // Agents on the head: the rows take them.
  TDataSet* h = Head(tipodoc::kOrdineCliente);
  TDataSet* r = NewRow(tipodoc::kOrdineCliente, {{"IdProdotto", "TRP-18V"}, {"QuantitaOrd", 1}, {"Prezzo", 100}});
  ASSERT_TRUE(engine->CompletaRigoBase(2, 0, h, r, false)) << Messages().toStdString();
  EXPECT_EQ(Text(r, "IdAgente1"), "A1");
  // Just the sign is tested: the row must receive some rate, whatever the commission data makes
  // it.
  EXPECT_GT(ConfrontaValori(6, Num(r, "Provvigione1"), 0), 0);
  r->Cancel();
  // A rate already on the row stays.
  TDataSet* r2 = NewRow(tipodoc::kOrdineCliente,
                        {{"IdProdotto", "TRP-18V"}, {"QuantitaOrd", 1}, {"Prezzo", 100}, {"Provvigione1", 7.5}});
  ASSERT_TRUE(engine->CompletaRigoBase(2, 0, h, r2, false));
  EXPECT_EQ(ConfrontaValori(6, Num(r2, "Provvigione1"), 7.5), 0);
  r2->Cancel();
  // Agents per row: an agent on the row stays.
  SetOption("BPRA", "01", "FlAgentiRigo", "1");
  TDataSet* h2 = Head(tipodoc::kOrdineCliente);
  TDataSet* r3 = NewRow(tipodoc::kOrdineCliente,
                        {{"IdProdotto", "TRP-18V"}, {"QuantitaOrd", 1}, {"Prezzo", 100}, {"IdAgente1", "A3"}});
  ASSERT_TRUE(engine->CompletaRigoBase(2, 0, h2, r3, false));
  // The customer's agent is A1, so finding A3 shows that the row's own value was not overwritten.
  EXPECT_EQ(Text(r3, "IdAgente1"), "A3");
}

// Starts from a row that is valid for its kind and spoils one or a few fields per case. The result
// and the messages are both tested, since which checks apply depends on the document kind and on
// the counterpart.
TEST_P(EngineRowTest, TheRowCheckByKindAndCounterpart) {
  SetOption("BPRA", "01", "FlAgentiRigo", "1");
  company->StartTransaction();
  const int prodotto = TrovaTipoRigoProdotto(tipodoc::kOrdineCliente, QString(), Elenco);
  TDataSet* h = Head(tipodoc::kOrdineCliente);
  // Makes the valid row. The quantity field's name differs by document kind, so it is asked of the
  // engine; `extra` then replaces defaults by key, as {"IdMagazzino", 77} does with warehouse 1.
  auto row = [&](int kind, const QVariantMap& extra) {
    const QString qta = TFXzqvAgentiDMGeneraDocumenti::CampoQuantitaRigo(kind);
    QVariantMap v{{"TipoRigo", TrovaTipoRigoProdotto(kind, QString(), Elenco)},
                  {"IdProdotto", "TRP-18V"},
                  {qta, 1},
                  {"Prezzo", 10},
                  {"IdUm", "NR"},
                  {"IdIva", "22"},
                  {"IdMagazzino", 1},
                  {"IdConto", "40010001"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v.insert(it.key(), it.value());
    return NewRow(kind, v);
  };
  // `kind` and `tipoCF` go to the check as they are. `notShown` matters where the check passes: it
  // proves that a particular test was not applied. The first two cases bracket the commission
  // limit: 0.004 without an agent is accepted, 0.01 is refused. The supplier cases use tipoCF 2,
  // where wrong VAT, account and agent codes pass but a wrong warehouse still stops the row.
  struct Case {
    const char* what;
    int kind;
    int tipoCF;
    QVariantMap row;
    bool ok;
    QStringList shown, notShown;
  } cases[] = {
      {"small commission without agent",
       2,
       0,
       {{"Provvigione1", 0.004}},
       true,
       {},
       {"E' necessario indicare il primo agente"}},
      {"commission without agent",
       2,
       0,
       {{"Provvigione1", 0.01}},
       false,
       {"E' necessario indicare il primo agente"},
       {}},
      {"gift VAT on an ordinary row",
       1,
       0,
       {{"IdIva", "O22"}},
       false,
       {"Codice Iva non coerente (valido solo per righe omaggio) <O22>"},
       {}},
      {"gift VAT on a receipt row",
       991,
       0,
       {{"IdIva", "O22"}},
       true,
       {},
       {"Codice Iva non coerente (valido solo per righe omaggio) <O22>"}},
      {"order row without warehouse and account",
       2,
       0,
       {{"IdMagazzino", 77}, {"IdConto", ""}},
       false,
       {"Codice magazzino errato <77>", "Conto di ricavo non valido <>"},
       {}},
      {"offer row without warehouse and account",
       4,
       0,
       {{"IdMagazzino", 77}, {"IdConto", ""}},
       true,
       {},
       {"Codice magazzino errato <77>", "Conto di ricavo non valido <>"}},
      {"supplier delivery note row",
       0,
       2,
       {{"IdIva", "XX"}, {"IdConto", ""}, {"IdAgente1", "ZZ"}},
       true,
       {},
       {"Codice Iva errato <XX>", "Conto di ricavo non valido <>", "Agente 1 non valido <ZZ>"}},
      {"supplier row still checks the warehouse",
       0,
       2,
       {{"IdMagazzino", 77}},
       false,
       {"Codice magazzino errato <77>"},
       {}},
      {"unknown product", 2, 0, {{"IdProdotto", "NOPE"}}, false, {"Codice prodotto errato <NOPE>"}, {}},
      {"no quantity", 2, 0, {{"QuantitaOrd", 0}}, false, {"Quantità non presente sul rigo"}, {}},
      {"unknown row type", 2, 0, {{"TipoRigo", 999}}, false, {"Tipo rigo non valido <999>"}, {}},
  };
  ASSERT_GT(prodotto, 0);
  for (const auto& c : cases) {
    // 991 is a kind for the check alone here; its row is built as kind 1, like the ordinary row
    // with the same gift VAT that is refused.
    TDataSet* r = row(c.kind == 991 ? 1 : c.kind, c.row);
    engine->InitVariabiliCFG();
    // Without this, messages of an earlier case could satisfy `shown` or break `notShown`.
    presenter->Clear();
    EXPECT_EQ(engine->ControllaRigoBase(c.kind, c.tipoCF, h, r), c.ok) << c.what << ": " << Messages().toStdString();
    for (const QString& m : c.shown) EXPECT_TRUE(Shown().contains(m)) << c.what << ": " << Messages().toStdString();
    for (const QString& m : c.notShown) EXPECT_FALSE(Shown().contains(m)) << c.what << ": " << Messages().toStdString();
    r->Cancel();
  }
  // The revenue kind only with the counterparts managed, never on offers.
  SetOption("SVEN", "01", "FlGesContropart", "1");
  // No new head is made here, so the changed option has to be loaded explicitly.
  engine->InitVariabiliCFG();
  for (int kind : {2, 4}) {
    TDataSet* r = row(kind, {{"IdTipoRicavo", "NOPE"}});
    presenter->Clear();
    // The return value is left alone; the message by itself tells whether the revenue kind was
    // looked at.
    engine->ControllaRigoBase(kind, 0, h, r);
    EXPECT_EQ(Shown().contains("Tipo ricavo errato <NOPE>"), kind == 2) << kind << ": " << Messages().toStdString();
    r->Cancel();
  }
}

// TEST_P bodies run only for suites that are instantiated, so each fixture class with its own
// tests needs such a line.
TAVO_INSTANTIATE_BACKENDS(EngineRowTest);

// Adds nothing to the fixture. It gives the weight tests a suite name of their own, which is why
// they have a separate instantiation below.
class EngineWeightsTest : public EngineRowTest {};

// Package, weight and volume data are taken as one group: a single value already on the row keeps
// the article's others away. For six pieces the article gives 6 x 1.5 = 9 net, 6 x 2 = 12 gross
// and 6 x 0.01 = 0.06 volume. With a gross weight of 9 on the row, net weight and volume stay at
// 0.
TEST_P(EngineWeightsTest, PackagesWeightsAndVolumeComeFromTheArticleOnlyWhenTheRowHasNone) {
  Exec(
      "UPDATE Articoli SET PesoNetto = 1.5, PesoLordo = 2, Volume = 0.01, UmVolume = 'MC', QtaImballo = 4, "
      "IdImballo = 'SCAT' WHERE IdProdotto = 'TRP-18V'");
  company->StartTransaction();
  TDataSet* h = Head(tipodoc::kBollaCliente);
  // `version` is the program version the case runs under. The five numbers are the expected
  // package count, net weight, gross weight, volume and pieces per package, in that order.
  struct Case {
    const char* what;
    int version;
    QVariantMap row;
    double packages, net, gross, volume, perPackage;
  } cases[] = {
      // Older databases: the row has no package quantity, so no packages and
      // no package weight; the weights and volume come from the article.
      {"from the article", 50200, {{"IdProdotto", "TRP-18V"}, {"Quantita", 6}, {"Prezzo", 1}}, 0, 9, 12, 0.06, 0},
      {"the row's own weight",
       50200,
       {{"IdProdotto", "TRP-18V"}, {"Quantita", 6}, {"Prezzo", 1}, {"PesoLordo", 9}},
       0,
       0,
       9,
       0,
       0},
      // Newer databases: the article's package quantity comes to the row, which then counts as filled.
      {"package quantity of a newer database",
       50300,
       {{"IdProdotto", "TRP-18V"}, {"Quantita", 6}, {"Prezzo", 1}},
       0,
       0,
       0,
       0,
       4},
  };
  const int saved = ProgramVersion();
  for (const auto& c : cases) {
    // Set before the row is created, so that creation and completion work under the same version.
    SetProgramVersion(c.version);
    TDataSet* r = NewRow(tipodoc::kBollaCliente, c.row);
    ASSERT_TRUE(engine->CompletaRigoBase(0, 0, h, r, false)) << c.what << " " << Messages().toStdString();
    EXPECT_EQ(ConfrontaValori(6, Num(r, "NumeroImballi"), c.packages), 0)
        << c.what << " " << double(Num(r, "NumeroImballi"));
    EXPECT_EQ(ConfrontaValori(6, Num(r, "PesoNetto"), c.net), 0) << c.what << " " << double(Num(r, "PesoNetto"));
    EXPECT_EQ(ConfrontaValori(6, Num(r, "PesoLordo"), c.gross), 0) << c.what << " " << double(Num(r, "PesoLordo"));
    EXPECT_EQ(ConfrontaValori(6, Num(r, "Volume"), c.volume), 0) << c.what << " " << double(Num(r, "Volume"));
    // Tells the two versions apart: the article's 4 pieces per package arrive on the row under
    // 50300, and 0 is read under 50200.
    EXPECT_EQ(ConfrontaValori(6, Num(r, "QtaImballo"), c.perPackage), 0) << c.what;
    r->Cancel();
  }
  SetProgramVersion(saved);
}

TAVO_INSTANTIATE_BACKENDS(EngineWeightsTest);
