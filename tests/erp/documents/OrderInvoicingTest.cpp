// Invoicing orders, as the invoicing procedure drives the sales rules: the
// order value a document's rows consume, the advances collected on orders
// and delivery notes, and the reversal of advance invoices.
#include "DocumentsFixture.h"

#include "erp/base/BusinessRecords.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

struct Campo {
  const char* nome;
  TFieldType tipo;
};

// Common ground for the three groups below: orders are stored in the company database, while the
// documents being invoiced are mostly datasets in memory, as a calling procedure would hold them.
class OrderInvoicingTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    // The rules also reach the base module through its global, so it is pointed at the fixture's
    // instance.
    DMISBas = sbas.get();
    // With FlScorporo 1 the prices include VAT, so an order under this causal counts at its plain
    // amounts. The causal OC, used for contrast, has VAT added on top.
    Insert("CausaliOrdCli", {{"IdCausale", "OCI"}, {"DsCausale", "Ordine IVA compresa"}, {"FlScorporo", 1}});
  }

  // Text fields get a width of 40 and the other types need none. CreateDataSet turns the
  // definitions into an open, empty dataset, so it has to follow them.
  std::unique_ptr<TXCustomClientDataSet> Memoria(std::initializer_list<Campo> campi) {
    auto m = std::make_unique<TXCustomClientDataSet>();
    for (const auto& c : campi) m->FieldDefs().Add(c.nome, c.tipo, c.tipo == ftWideString ? 40 : 0);
    m->CreateDataSet();
    return m;
  }

  // The key also serves as the order number. `extra` is applied last and therefore overrides the
  // defaults as well as adding columns.
  void Ordine(int k, const char* causale = "OCI", int lettera = 0, QVariantMap extra = {}) {
    QVariantMap v{{"KOrdiniCliT", k},     {"Anno", 2026},         {"Serie", 1},
                  {"Numero", k},          {"IdCausale", causale}, {"IdClienteTp", "CL"},
                  {"IdCliente", "C0001"}, {"KLettera", lettera},  {"FlStato", 0}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v[it.key()] = it.value();
    Insert("OrdiniCliTeste", v);
  }
  // `cv` is the amount of the whole row and the price is derived from it: 1000 for 10 pieces gives
  // 100. A quantity of zero gives price 0 instead of a division by zero.
  void RigoOrdine(int k, int testa, double qta, double cv, const char* iva = "22", QVariantMap extra = {}) {
    QVariantMap v{{"KOrdiniCliR", k},     {"KOrdiniCliT", testa}, {"TipoRigo", tipirigodemo::kProdotto},
                  {"QuantitaOrd", qta},   {"QuantitaAnn", 0},     {"ImportoNN", cv},
                  {"ControvaloreNN", cv}, {"IdIva", iva},         {"Prezzo", qta != 0 ? cv / qta : 0}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v[it.key()] = it.value();
    Insert("OrdiniCliRighe", v);
  }
};

// ---------------------------------------------------------------------------
// Order values

class OrderValuesTest : public OrderInvoicingTest {
 protected:
  // The order rows as the caller holds them: a dataset that locates.
  TDataSet* RigheOrdini() {
    // The query takes in the rows present when it is opened, so it has to be called after the
    // orders of the case have been inserted.
    auto q = std::make_unique<TXQuery>();
    q->SetSQLConnection(company.get());
    q->SetSQLText("SELECT * FROM OrdiniCliRighe");
    q->Open();
    datasets.push_back(std::move(q));
    return datasets.back().get();
  }
  // Each entry holds the order row's key, the quantity, the price and the value, in that order.
  // The key is passed as a double and cut back to an integer, which is exact for the small keys
  // used here.
  std::unique_ptr<TXCustomClientDataSet> RigheDoc(std::initializer_list<std::array<double, 4>> righe) {
    auto m = Memoria({{"KOrdineR", ftInteger},
                      {"Quantita", ftFloat},
                      {"QuantitaSaldo", ftFloat},
                      {"Prezzo", ftFloat},
                      {"ControValoreNN", ftFloat}});
    for (const auto& r : righe) {
      m->Append();
      m->FieldByName("KOrdineR")->SetAsInteger(int(r[0]));
      m->FieldByName("Quantita")->SetAsFloat(r[1]);
      m->FieldByName("QuantitaSaldo")->SetAsFloat(0);
      m->FieldByName("Prezzo")->SetAsFloat(r[2]);
      m->FieldByName("ControValoreNN")->SetAsFloat(r[3]);
      m->Post();
    }
    return m;
  }
};

// The value is taken from the order row and not from the document row. Every case uses an order
// row of 10 pieces worth 1000, so a piece counts 100 before VAT is considered.
TEST_P(OrderValuesTest, EachRowCountsAtItsOrderRowsConditions) {
  struct Caso {
    const char* nome;
    const char* causale;
    double annullata, quantita, prezzo;
    int evasione;
    double atteso;
  };
  // Where the quantity counts, 4 pieces give 400, and 400 plus 22 % makes 488. With 6 cancelled, 4
  // + 6 reaches the ordered 10, so the row is closed and counts in full at 1000. By value, the
  // document's price is the amount consumed, limited to the row's 1000.
  const Caso casi[] = {
      {"4 of 10", "OCI", 0, 4, 0, 0, 400},
      {"4 closing a row with 6 cancelled", "OCI", 6, 4, 0, 0, 1000},
      {"net-price causal adds VAT 22", "OC", 0, 4, 0, 0, 488},
      {"by value, part of the row", "OCI", 0, 0, 250, 1, 250},
      {"by value above the row's amount", "OCI", 0, 0, 1500, 1, 1000},
  };
  // Each case gets its own order and row keys, because the earlier ones remain in the database.
  int k = 0;
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    ++k;
    Ordine(k, c.causale);
    RigoOrdine(100 + k, k, 10, 1000, "22", {{"QuantitaAnn", c.annullata}});
    // The second document row has order key 0, meaning no order. Its 99s would spoil the sum if it
    // were counted or looked up.
    auto doc = RigheDoc({{double(100 + k), c.quantita, c.prezzo, 0}, {0, 99, 99, 99}});
    TDataSet* ord = RigheOrdini();
    long double valore = 0;
    ASSERT_TRUE(sven->CalcolaTotaleValoreOrdini(doc.get(), ord, c.evasione, valore))
        << Shown().join(" | ").toStdString();
    EXPECT_NEAR(double(valore), c.atteso, 1e-9);
  }
}

// One unknown reference fails the whole calculation. The 400 of the row already found is not
// handed out; the result is -1, so that a caller who ignores the return value does not take a
// partial sum for the total.
TEST_P(OrderValuesTest, AMissingOrderRowFailsWithItsReference) {
  Ordine(1);
  RigoOrdine(11, 1, 10, 1000);
  auto doc = RigheDoc({{11, 4, 0, 0}, {77, 1, 0, 0}});
  long double valore = 0;
  EXPECT_FALSE(sven->CalcolaTotaleValoreOrdini(doc.get(), RigheOrdini(), 0, valore));
  EXPECT_EQ(double(valore), -1.0);
  ASSERT_EQ(presenter->Shown().size(), 1);
  EXPECT_EQ(presenter->Shown().front().text, "Rigo ordine con rif. interno 77 non trovato.");
  EXPECT_EQ(presenter->Shown().front().icon, TMessageIcon::Information);

  // This variant has no separate success flag: it answers 0 after the same failure and shows the
  // message a second time. Zero can therefore mean an error as well as no matching order.
  EXPECT_EQ(double(sven->CalcolaTotaleValoreOrdiniIntento(1, doc.get(), RigheOrdini(), 0)), 0.0);
  EXPECT_EQ(presenter->Shown().size(), 2);
}

// A row counts if its order carries the declaration asked for and its VAT code is exempt. The
// expected sum is 400 for 4 of 10 pieces, 8 for the same share of the fee of 20, 500 for the full
// second row and 30 of expenses. Orders 2 and 3 each miss one of the two conditions.
TEST_P(OrderValuesTest, TheDeclarationCountsItsExemptOrdersWithTheirExpensesOnce) {
  Ordine(1, "OCI", 1);  // bound to the declaration, exempt rows
  RigoOrdine(11, 1, 10, 1000, "N8");
  RigoOrdine(12, 1, 10, 500, "N8");
  // The expenses belong to the order and not to a row. Two of its rows are in the document, yet
  // the 30 must be added once.
  Insert("OrdiniCliTot", {{"KOrdiniCliT", 1}, {"TipoRecord", "SPT"}, {"Progressivo", 1}, {"ControValore1", 30}});
  Ordine(2, "OCI", 2);  // another declaration
  RigoOrdine(21, 2, 10, 1000, "N8");
  Ordine(3, "OCI", 1);  // the declaration, taxable row
  RigoOrdine(31, 3, 10, 1000, "22");
  // A WEEE fee row of 20 on the first row: the document row's share of it counts.
  RigoOrdine(15, 1, 1, 20, "N8", {{"TipoRigo", tipirigodemo::kRecuperoSpeseOmaggio}});
  // Ties fee row 15 to goods row 11. The document does not list row 15 itself, so its amount can
  // enter only through this link.
  Insert("RAEDatiDoc",
         {{"FlTipoDocumento", tipodoc::kOrdineCliente}, {"KTestaDoc", 1}, {"KRigoDoc", 11}, {"KRigoRAE", 15}});
  auto doc = RigheDoc({{11, 4, 0, 400}, {12, 10, 0, 500}, {21, 10, 0, 1000}, {31, 10, 0, 1000}});
  const long double v = sven->CalcolaTotaleValoreOrdiniIntento(1, doc.get(), RigheOrdini(), 0);
  EXPECT_NEAR(double(v), 400 + 8 + 500 + 30, 1e-9) << Shown().join(" | ").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(OrderValuesTest);

// ---------------------------------------------------------------------------
// Advances collected on orders and delivery notes

class CollectionsTest : public OrderInvoicingTest {
 protected:
  // `contab` says whether the note is posted. Both exclusion flags are 0, so the posting alone
  // decides about the note's own advance.
  void Bolla(int k, int contab, double acconto) {
    Insert("BolleCliTeste", {{"KBolleCliT", k},
                             {"Anno", 2026},
                             {"Serie", 1},
                             {"Numero", k},
                             {"IdCausale", "DDT"},
                             {"IdClienteTp", "CL"},
                             {"IdCliente", "C0001"},
                             {"FlContab", contab},
                             {"Acconto", acconto},
                             {"Abbuono", 0},
                             {"FlNoContabAcconto", 0},
                             {"FlNoContabAbbuono", 0}});
  }
  // Meant as the `extra` of an order: it adds the collected amount and the delivery note that took
  // the order over. The invoice key stays 0.
  QVariantMap Acconto(double acconto, int contab, int bolla) {
    return {{"Acconto", acconto},     {"Abbuono", 0},        {"FlContab", contab}, {"FlNoContabAcconto", 0},
            {"FlNoContabAbbuono", 0}, {"KBolleCliT", bolla}, {"KFattCliT", 0}};
  }
};

// An advance counts if the order is posted or if its FlNoContabAcconto flag is set. Of the two
// orders on note 51, the one with 100 has neither and is left out, while the one with 40 has the
// flag.
TEST_P(CollectionsTest, AnOrdersAdvanceCountsWhenPostedOrSettled) {
  Ordine(1, "OCI", 0, Acconto(100, 1, 50));
  Ordine(2, "OCI", 0, Acconto(100, 0, 51));
  QVariantMap settled = Acconto(40, 0, 51);
  settled["FlNoContabAcconto"] = 1;
  Ordine(3, "OCI", 0, settled);
  // Started at -1, so a zero below shows that the function wrote its results and did not just
  // leave them alone.
  long double a = -1, b = -1;
  sven->CalcolaTotaleIncassiORD(tipodoc::kBollaCliente, 50, QString(), -1, a, b);
  EXPECT_EQ(double(a), 100.0);
  EXPECT_EQ(double(b), 0.0);
  sven->CalcolaTotaleIncassiORD(tipodoc::kBollaCliente, 51, QString(), -1, a, b);
  EXPECT_EQ(double(a), 40.0);
  // The same number 50 is now taken as an invoice key. The orders have 0 there, so nothing is
  // found.
  sven->CalcolaTotaleIncassiORD(tipodoc::kFatturaCliente, 50, QString(), -1, a, b);
  EXPECT_EQ(double(a), 0.0);
}

// The note's 300 includes the 100 already collected on its order. If the note is posted, the
// result is split into 200 of its own and 100 from orders. If it is not, the order's 100 is what
// remains, and it comes back in the first total with the order part at 0.
TEST_P(CollectionsTest, AnInvoiceOfADeliveryNoteSplitsWhatItsOrdersCollected) {
  for (int contab : {1, 0}) {
    SCOPED_TRACE(contab);
    // The loop uses the same keys twice, so the first round's rows have to go.
    Exec("DELETE FROM BolleCliTeste");
    Exec("DELETE FROM BolleCliRighe");
    Exec("DELETE FROM FattureCliRighe");
    Exec("DELETE FROM OrdiniCliTeste");
    Bolla(60, contab, 300);
    Insert("BolleCliRighe", {{"KBolleCliR", 601}, {"KBolleCliT", 60}, {"KFatturaR", 7001}});
    // Two rows link the same note to invoice 700. The note must still count once, or its 300 would
    // be doubled.
    Insert("BolleCliRighe", {{"KBolleCliR", 602}, {"KBolleCliT", 60}, {"KFatturaR", 7002}});
    Insert("FattureCliRighe", {{"KFattCliR", 7001}, {"KFattCliT", 700}});
    Insert("FattureCliRighe", {{"KFattCliR", 7002}, {"KFattCliT", 700}});
    Ordine(3, "OCI", 0, Acconto(100, 1, 60));
    long double a = 0, b = 0, ao = 0, bo = 0;
    sven->CalcolaTotaleIncassiDDT(700, nullptr, a, b, ao, bo);
    EXPECT_EQ(double(a), contab ? 200.0 : 100.0);
    EXPECT_EQ(double(ao), contab ? 100.0 : 0.0);
    EXPECT_EQ(double(b), 0.0);
    // The listed delivery notes give their own posted amounts.
    const QStringList elenco{"60", "x"};
    sven->CalcolaTotaleIncassiDDT(0, &elenco, a, b, ao, bo);
    // For notes named in a list nothing is split off: the posted note gives its full 300 and the
    // order part stays 0. The entry "x" is no key and adds nothing.
    EXPECT_EQ(double(a), contab ? 300.0 : 100.0);
    EXPECT_EQ(double(ao), 0.0);
  }
}

// The work table lives on the local connection while the orders are in the company database, so
// the row keys have to be read from one and looked up in the other.
TEST_P(CollectionsTest, TheRowsOfAWorkTableFindTheirOrders) {
  auto locale = std::make_unique<TXDatabase>();
  tavotest::ConfigureConnection(*locale, *db);
  locale->Open();
  // The base module keeps a plain pointer to this connection, which is why it is set back to null
  // at the end, before `locale` goes out of scope.
  bbas->SetDatabaseLocale(locale.get());
  locale->ExecSQL("CREATE TABLE t_RigheFattOrd ( KOrdineRifR INTEGER, Stato INTEGER )");
  Ordine(1, "OCI", 0, Acconto(100, 1, 50));  // already taken over by delivery note 50
  RigoOrdine(11, 1, 1, 10);
  Ordine(2, "OCI", 0, Acconto(70, 1, 0));
  RigoOrdine(21, 2, 1, 10);
  long double a = -1, b = -1;
  // A row with order key 0 belongs to no order; the answer is 0 and not an error.
  locale->ExecSQL("INSERT INTO t_RigheFattOrd VALUES ( 0, 0 )");
  sven->CalcolaTotaleIncassiORD(tipodoc::kFatturaCliente, 0, "t_RigheFattOrd", -1, a, b);
  EXPECT_EQ(double(a), 0.0);
  locale->ExecSQL("INSERT INTO t_RigheFattOrd VALUES ( 11, 0 )");
  locale->ExecSQL("INSERT INTO t_RigheFattOrd VALUES ( 21, 1 )");
  // Order row 21 is now listed twice, in different states. Its order must count once: 100 + 70 =
  // 170, not 240.
  locale->ExecSQL("INSERT INTO t_RigheFattOrd VALUES ( 21, 3 )");
  sven->CalcolaTotaleIncassiORD(tipodoc::kFatturaCliente, 0, "t_RigheFattOrd", -1, a, b);
  EXPECT_EQ(double(a), 170.0);
  // The last argument limits the orders by the delivery note that took them over. -1 sets no
  // limit, while 0 keeps those without a note, which leaves order 2 with its 70.
  sven->CalcolaTotaleIncassiORD(tipodoc::kFatturaCliente, 0, "t_RigheFattOrd", 0, a, b);
  EXPECT_EQ(double(a), 70.0);
  // The table's name is passed as text, so anything beyond a plain name has to end in an
  // exception.
  EXPECT_THROW(
      sven->CalcolaTotaleIncassiORD(tipodoc::kFatturaCliente, 0, "t_RigheFattOrd; DELETE FROM Clienti", -1, a, b),
      XException);
  bbas->SetDatabaseLocale(nullptr);
}

TAVO_INSTANTIATE_BACKENDS(CollectionsTest);

// ---------------------------------------------------------------------------
// Reversal of advance invoices

class AdvanceReversalTest : public OrderInvoicingTest {
 protected:
  // The final invoices, their rows and both link tables are kept in memory, as the invoicing
  // procedure would hand them in. The order and the advance invoices are stored, because the rules
  // look them up.
  void SetUp() override {
    OrderInvoicingTest::SetUp();
    if (!company) return;
    // Names the recovery item that supplies the description and account of the reversal rows.
    // Without a valid one no row can be made.
    SetOption("SVEN", "01", "IdVoceRecAnticipi", "ANT");
    Insert("VociRecupero", {{"IdVoceRecupero", "ANT"},
                            {"DsVoceRecupero", "Storno anticipo"},
                            {"IdIva", "22"},
                            {"IdTipoRicavo", ""},
                            {"IdConto", "40010001"},
                            {"IdContoCCR", ""},
                            {"IdVoceCR", ""},
                            {"IdCommessa", ""}});
    Ordine(1);
    // Two rows at 100 a piece with different VAT codes; the advances can be limited to one of
    // these codes.
    RigoOrdine(11, 1, 10, 1000);
    RigoOrdine(12, 1, 10, 1000, "10");
    testa = Memoria({{"KFattCliT", ftInteger},
                     {"DataDocumento", ftDateTime},
                     {"IdClienteTp", ftWideString},
                     {"IdCliente", ftWideString},
                     {"IdDestinazione", ftInteger},
                     {"IdCausale", ftWideString},
                     {"IdLingua", ftInteger},
                     {"IdDivisa", ftWideString},
                     {"Cambio", ftFloat},
                     {"IdAgente1", ftWideString},
                     {"IdAgente2", ftWideString}});
    righe = Memoria({{"KFattCliT", ftInteger},
                     {"NumOrdine", ftInteger},
                     {"TipoRigo", ftInteger},
                     {"Stato", ftInteger},
                     {"FlGenFattura", ftInteger},
                     {"FlSospFattura", ftInteger},
                     {"IdIva", ftWideString},
                     {"Descrizione", ftWideString},
                     {"IdConto", ftWideString},
                     {"Quantita", ftFloat},
                     {"ImportoNN", ftFloat},
                     {"Prezzo", ftFloat},
                     {"ControValoreNN", ftFloat},
                     {"Note02", ftMemo}});
    ass = Memoria({{"KAssOrdFat", ftInteger},
                   {"KOrdiniCliT", ftInteger},
                   {"KFattCliR", ftInteger},
                   {"IdIva", ftWideString},
                   {"ImportoInc", ftFloat},
                   {"ImportoFatt", ftFloat},
                   {"ImportoSpese", ftFloat},
                   {"FlFattSpese", ftInteger}});
    assD = Memoria({{"KAssOrdFat", ftInteger}, {"KFattCliT", ftInteger}, {"ImportoFatt", ftFloat}});
  }

  // An advance invoice with one row per VAT code.
  void Anticipo(int k, std::initializer_list<std::pair<int, const char*>> righeIva) {
    Insert("FattureCliTeste", {{"KFattCliT", k},
                               {"Anno", 2026},
                               {"Serie", 1},
                               {"Numero", k},
                               {"IdCausale", "FTV"},
                               {"DataDocumento", QDateTime(QDate(2026, 2, 10), QTime())},
                               {"IdLingua", 0}});
    for (const auto& [r, iva] : righeIva)
      Insert("FattureCliRighe", {{"KFattCliR", r}, {"KFattCliT", k}, {"IdIva", iva}});
  }
  // A link says how much was collected on the order through a given row of an advance invoice. An
  // empty `iva` leaves it open to order rows of any VAT code.
  void Legame(int k, int rigoAnticipo, double importo, const char* iva = "") {
    const QVariantMap v{{"KAssOrdFat", k},       {"KOrdiniCliT", 1}, {"KFattCliR", rigoAnticipo}, {"IdIva", iva},
                        {"ImportoInc", importo}, {"ImportoFatt", 0}, {"ImportoSpese", 0},         {"FlFattSpese", 0}};
    Insert("AssOrdFat", v);
    ass->Append();
    // The same values go into the table and into the dataset. The rule reads one and updates the
    // other, so they have to start out equal.
    for (auto it = v.cbegin(); it != v.cend(); ++it) ass->FieldByName(it.key())->SetAsVariant(it.value());
    ass->Post();
  }
  void Finale(int k) {
    testa->Append();
    testa->FieldByName("KFattCliT")->SetAsInteger(k);
    testa->FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 3, 1), QTime()));
    testa->FieldByName("IdClienteTp")->SetAsString("CL");
    testa->FieldByName("IdCliente")->SetAsString("C0001");
    testa->FieldByName("IdCausale")->SetAsString("FTV");
    testa->FieldByName("IdDivisa")->SetAsString("EUR");
    testa->FieldByName("Cambio")->SetAsFloat(1);
    testa->Post();
  }
  // The rule works on the current head, so the cursor is placed first. Charges are appended to
  // `lista`, which later tells Genera what to reverse; the list has to be cleared by the caller
  // between runs.
  bool Storno(int fattura, int rigo, double qta) {
    EXPECT_TRUE(testa->Locate("KFattCliT", fattura));
    return sven->StornoFattAnticipo(testa.get(), ass.get(), rigo, 2, qta, lista);
  }
  // `definitivo` is -1 for a trial, 0 for a provisional run and 1 for a final one. The callback
  // supplies the highest row position in use, and the new row goes 1024 after it: 2048 gives 3072.
  bool Genera(int definitivo, QString& err) {
    TProvvInfo provv;
    return sven->GeneraStornoAnticipi(
        definitivo, testa.get(), righe.get(), assD.get(), lista, 2, provv, [this] { return maxNum; }, err);
  }
  // Leaves the cursor on the link it has read, which later checks of the same record make use of.
  double Fatturato(int legame) {
    EXPECT_TRUE(ass->Locate("KAssOrdFat", legame));
    return double(ass->FieldByName("ImportoFatt")->AsFloat());
  }
  // "<invoice> <NumOrdine> <VAT> <amount> <price>" of each reversal row.
  QStringList Righe() {
    // Six decimals are printed so that a digit beyond the cents would be seen and not rounded away
    // by the test itself.
    QStringList v;
    for (righe->First(); !righe->Eof(); righe->Next())
      v << QString("%1 %2 %3 %4 %5")
               .arg(righe->FieldByName("KFattCliT")->AsInteger())
               .arg(righe->FieldByName("NumOrdine")->AsInteger())
               .arg(righe->FieldByName("IdIva")->AsString())
               .arg(double(righe->FieldByName("ImportoNN")->AsFloat()), 0, 'f', 6)
               .arg(double(righe->FieldByName("Prezzo")->AsFloat()), 0, 'f', 6);
    return v;
  }

  std::unique_ptr<TXCustomClientDataSet> testa, righe, ass, assD;
  QStringList lista;
  int maxNum = 2048;
};

// The value of the invoiced goods is charged against the advance until it is used up. 3 pieces
// take 300 of 1000. The next 9 are worth 900 but find 700 left, so the second invoice reverses
// 700.
TEST_P(AdvanceReversalTest, AnAdvanceIsConsumedByTheFinalInvoicesUpToItsResidue) {
  Anticipo(501, {{5011, "22"}});
  Legame(1, 5011, 1000);
  Finale(900);
  Finale(901);
  ASSERT_TRUE(Storno(900, 11, 3));
  EXPECT_EQ(lista.size(), 1);
  EXPECT_EQ(Fatturato(1), 300.0);
  QString err;
  ASSERT_TRUE(Genera(0, err)) << err.toStdString();
  EXPECT_EQ(Righe(), QStringList{"900 3072 22 -300.000000 -300.000000"});
  ASSERT_TRUE(righe->Locate("KFattCliT", 900));
  EXPECT_EQ(righe->FieldByName("FlSospFattura")->AsInteger(), -1);
  EXPECT_EQ(righe->FieldByName("FlGenFattura")->AsInteger(), 1);
  EXPECT_EQ(righe->FieldByName("TipoRigo")->AsInteger(), 13);
  EXPECT_EQ(righe->FieldByName("Descrizione")->AsString(), "Storno anticipo");
  EXPECT_EQ(righe->FieldByName("IdConto")->AsString(), "40010001");
  EXPECT_EQ(double(righe->FieldByName("ControValoreNN")->AsFloat()), -300.0);
  // The note has to name the advance invoice being reversed.
  EXPECT_TRUE(righe->FieldByName("Note02")->AsString().contains("501"))
      << righe->FieldByName("Note02")->AsString().toStdString();
  // The provisional run also records how much of the link this invoice used, keyed by link and
  // invoice.
  ASSERT_TRUE(assD->Locate("KAssOrdFat;KFattCliT", QVariantList{1, 900}));
  EXPECT_EQ(double(assD->FieldByName("ImportoFatt")->AsFloat()), 300.0);

  // Without this the first invoice's charge would still be in the list and would be reversed a
  // second time.
  lista.clear();
  ASSERT_TRUE(Storno(901, 11, 9));
  EXPECT_EQ(Fatturato(1), 1000.0);
  ASSERT_TRUE(Genera(0, err)) << err.toStdString();
  EXPECT_EQ(Righe().last(), "901 3072 22 -700.000000 -700.000000");
  // Nothing is left to charge.
  lista.clear();
  // An exhausted advance is no error: the call succeeds and adds no entry.
  ASSERT_TRUE(Storno(901, 11, 1));
  EXPECT_TRUE(lista.isEmpty());
}

// 6 pieces make 600, taken from the links in order: 200, 200 and then 200 of the 400 in the third.
// The fourth is limited to code 10, while order row 11 has 22, so it is passed over.
TEST_P(AdvanceReversalTest, AdvancesAreChargedInTheirOrderAndGroupedByInvoiceAndVatCode) {
  Anticipo(501, {{5011, "22"}, {5012, "10"}});
  Anticipo(502, {{5021, "22"}});
  Legame(1, 5011, 200);
  Legame(2, 5012, 200);
  Legame(3, 5021, 400);
  Legame(4, 5021, 500, "10");  // limited to another VAT code
  Finale(900);
  ASSERT_TRUE(Storno(900, 11, 6));
  EXPECT_EQ(Fatturato(1), 200.0);
  EXPECT_EQ(Fatturato(2), 200.0);
  EXPECT_EQ(Fatturato(3), 200.0);
  EXPECT_EQ(Fatturato(4), 0.0);
  QString err;
  ASSERT_TRUE(Genera(0, err)) << err.toStdString();
  // Each reversal takes the VAT code of the advance's own row, so link 2 appears under 10 although
  // the goods have 22. Two rows with 22 remain apart because they reverse different advance
  // invoices. The position repeats because the test's callback returns a constant.
  EXPECT_EQ(Righe(), (QStringList{"900 3072 10 -200.000000 -200.000000", "900 3072 22 -200.000000 -200.000000",
                                  "900 3072 22 -200.000000 -200.000000"}));
}

// Of the 1100 collected, 100 is for expenses. The first charge takes 500 for goods and the 100,
// and sets FlFattSpese; the second finds the flag and takes 300 only. That makes three entries and
// 900 in total.
TEST_P(AdvanceReversalTest, TheExpensePartIsChargedOnceWhenTheAdvanceExceedsTheGoods) {
  Anticipo(501, {{5011, "22"}});
  Legame(1, 5011, 1100, "22");
  // The expense part is set in the stored link here and in the dataset just below, so that both
  // agree.
  Exec("UPDATE AssOrdFat SET ImportoSpese = 100");
  ASSERT_TRUE(ass->Locate("KAssOrdFat", 1));
  ass->Edit();
  ass->FieldByName("ImportoSpese")->SetAsFloat(100);
  ass->Post();
  // The order's goods total of 1000 is what the advance of 1100 exceeds.
  Insert("OrdiniCliTot", {{"KOrdiniCliT", 1}, {"TipoRecord", "TMF"}, {"Progressivo", 11}, {"Importo3", 1000}});
  RigoOrdine(13, 1, 10, 1000);
  Finale(900);
  ASSERT_TRUE(Storno(900, 11, 5));
  ASSERT_TRUE(Storno(900, 13, 3));
  EXPECT_EQ(lista.size(), 3) << lista.join(" | ").toStdString();
  EXPECT_EQ(Fatturato(1), 900.0);
  EXPECT_EQ(ass->FieldByName("FlFattSpese")->AsInteger(), 1);
  QString err;
  ASSERT_TRUE(Genera(0, err)) << err.toStdString();
  // The three entries share final invoice, advance invoice and VAT code, so they become one row.
  EXPECT_EQ(Righe(), QStringList{"900 3072 22 -900.000000 -900.000000"});
}

// The value charged is what the goods cost after discounts, not their list amount. 5 pieces start
// at 500 and go through 450, 405 and 364.50 to 346.275.
TEST_P(AdvanceReversalTest, DiscountsAndTheFeeShareOfTheOrderRowMakeTheValueCharged) {
  // The third discount of 50 % is a trap: with FlNumScontiR at 2 it must not be applied, and the
  // result would be far lower if it were.
  Exec("UPDATE OrdiniCliRighe SET Sconto1 = 10, Sconto2 = 10, Sconto3 = 50 WHERE KOrdiniCliR = 11");
  Exec("UPDATE OrdiniCliTeste SET Sconto1 = 10, ScontoPagamento = 5 WHERE KOrdiniCliT = 1");
  SetOption("BBAS", "01", "FlTipoSconti", "-1");
  SetOption("BBAS", "01", "FlNumScontiR", "2");
  SetOption("BBAS", "01", "FlNumScontiT", "1");
  SetOption("BBAS", "08", "FlGesRae", "1");
  SetOption("BBAS", "08", "FlGesRaeSORC", "1");
  // A fee of 50 belongs to the 10 pieces of row 11. Invoicing 5 of them brings in half of it,
  // without any of the discounts.
  RigoOrdine(15, 1, 1, 50, "22", {{"TipoRigo", tipirigodemo::kRecuperoSpeseOmaggio}});
  Insert("RAEDatiDoc",
         {{"FlTipoDocumento", tipodoc::kOrdineCliente}, {"KTestaDoc", 1}, {"KRigoDoc", 11}, {"KRigoRAE", 15}});
  Anticipo(501, {{5011, "22"}});
  Legame(1, 5011, 1000);
  Finale(900);
  // 500 less 10 %, 10 % (the third row discount is beyond the company's two),
  // 10 % of the head and 5 % of payment: 346.28; half the fee row: 25.
  ASSERT_TRUE(Storno(900, 11, 5));
  EXPECT_EQ(Fatturato(1), 371.28);
}

// The amount already charged must be read from the database at the moment of charging. If it were
// taken from the second session's dataset, which still says 0, the second charge would write 300
// over the first 300 and lose it.
TEST_P(AdvanceReversalTest, TwoSessionsChargingOneAdvanceBothCount) {
  Anticipo(501, {{5011, "22"}});
  Legame(1, 5011, 1000);
  Finale(900);
  Finale(901);
  // A second session holds the links as they were before the first charged.
  auto altra = tavotest::OpenCompanyDatabase(*db);
  TXClientTable legamiAltra;
  legamiAltra.SetDBConnection(altra.get());
  legamiAltra.SetXTableName("AssOrdFat");
  legamiAltra.SetXWhereVuoto("KOrdiniCliT = 1");
  // Opened before the first session charges; the test depends on this order to get an outdated
  // copy.
  legamiAltra.Open();
  ASSERT_TRUE(legamiAltra.Locate("KAssOrdFat", 1));

  company->StartTransaction();
  ASSERT_TRUE(Storno(900, 11, 3));
  QString err;
  ASSERT_TRUE(Genera(0, err)) << err.toStdString();
  // The first charge has to be committed before the second session starts its own transaction, so
  // that the stored 300 is visible there.
  company->Commit();
  EXPECT_EQ(Fatturato(1), 300.0);
  EXPECT_EQ(legamiAltra.FieldByName("ImportoFatt")->AsFloat(), 0.0L);  // stale

  QStringList listaAltra;
  ASSERT_TRUE(testa->Locate("KFattCliT", 901));
  altra->StartTransaction();
  ASSERT_TRUE(sven->StornoFattAnticipo(testa.get(), &legamiAltra, 11, 2, 3, listaAltra));
  altra->Commit();
  EXPECT_EQ(listaAltra.size(), 1);
  // Both charges count, and the dataset shows the stored amount with nothing
  // left for it to write.
  EXPECT_EQ(double(sqlrows::AmountOf(Scalar("SELECT ImportoFatt FROM AssOrdFat WHERE KAssOrdFat = 1"))), 600.0);
  EXPECT_EQ(double(legamiAltra.FieldByName("ImportoFatt")->AsFloat()), 600.0);
  // A pending change would be sent again when the dataset is applied, although the rule has
  // already written the amount itself.
  EXPECT_EQ(legamiAltra.ChangeCount(), 0);
  EXPECT_EQ(
      double(sqlrows::AmountOf(Scalar("SELECT ImportoFatt FROM AssOrdFatD WHERE KAssOrdFat = 1 AND KFattCliT = 900"))),
      300.0);

  // What is left is read as stored: with 900 charged elsewhere, a value of
  // 500 charges the last 100 only.
  Exec("UPDATE AssOrdFat SET ImportoFatt = 900 WHERE KAssOrdFat = 1");
  listaAltra.clear();
  // 5 pieces are worth 500, but 1000 - 900 leaves 100. The dataset still shows 600, from which 400
  // would have been charged.
  ASSERT_TRUE(sven->StornoFattAnticipo(testa.get(), &legamiAltra, 11, 2, 5, listaAltra));
  ASSERT_EQ(listaAltra.size(), 1);
  EXPECT_TRUE(listaAltra.first().contains("100")) << listaAltra.first().toStdString();
  EXPECT_EQ(double(sqlrows::AmountOf(Scalar("SELECT ImportoFatt FROM AssOrdFat WHERE KAssOrdFat = 1"))), 1000.0);
}

// The mode decides what Genera marks and records, not what it calculates. A trial gives the row
// state 2 and leaves FlGenFattura empty; the record of how much each invoice used is written by
// the provisional run alone.
TEST_P(AdvanceReversalTest, ATrialRunBuildsNewRowsAndRecordsNothing) {
  Anticipo(501, {{5011, "22"}});
  Legame(1, 5011, 1000);
  Finale(900);
  ASSERT_TRUE(Storno(900, 11, 3));
  QString err;
  ASSERT_TRUE(Genera(-1, err)) << err.toStdString();
  ASSERT_EQ(righe->RecordCount(), 1);
  righe->First();
  EXPECT_EQ(righe->FieldByName("Stato")->AsInteger(), 2);
  EXPECT_TRUE(righe->FieldByName("FlGenFattura")->IsNull());
  EXPECT_EQ(assD->RecordCount(), 0);
  // Final: the rows are invoiced and nothing is recorded either.
  ASSERT_TRUE(Genera(1, err)) << err.toStdString();
  EXPECT_EQ(assD->RecordCount(), 0);
}

// The row's amount is rounded to cents and the price keeps the remaining digits, so the exact
// figure can still be found on the row.
TEST_P(AdvanceReversalTest, AmountsAreRoundedOnTheRowAndKeptWholeInThePrice) {
  Anticipo(501, {{5011, "22"}});
  Finale(900);
  // An entry written by hand in the form the charging step produces: final invoice, advance
  // invoice, VAT code, link key and amount, separated by "#". The numbers are filled up to ten
  // digits.
  lista << "0000000900#0000000501#22#0000000001#123.456789";
  QString err;
  ASSERT_TRUE(Genera(1, err)) << err.toStdString();
  EXPECT_EQ(Righe(), QStringList{"900 3072 22 -123.460000 -123.456789"});
}

// Entries are grouped by comparing text. Without leading zeros "100000000" would sort before
// "99999999"; at ten digits the text order is the numeric order, so both pairs of keys must give
// the same result.
TEST_P(AdvanceReversalTest, LongKeysGroupAsShortOnesDo) {
  for (const auto& chiavi : {std::pair{1, 2}, std::pair{99999999, 100000000}}) {
    SCOPED_TRACE(chiavi.second);
    Exec("DELETE FROM AssOrdFat");
    Exec("DELETE FROM FattureCliRighe");
    Exec("DELETE FROM FattureCliTeste");
    ass->EmptyDataSet();
    testa->EmptyDataSet();
    righe->EmptyDataSet();
    lista.clear();
    Anticipo(501, {{5011, "22"}});
    Legame(1, 5011, 1000);
    Finale(chiavi.first);
    Finale(chiavi.second);
    // The charges alternate between the invoices, so the two entries of the second one are not
    // neighbours until they have been sorted. They add up to 100 + 300 = 400 against 200 for the
    // first.
    ASSERT_TRUE(Storno(chiavi.second, 11, 1));
    ASSERT_TRUE(Storno(chiavi.first, 11, 2));
    ASSERT_TRUE(Storno(chiavi.second, 11, 3));
    QString err;
    ASSERT_TRUE(Genera(1, err)) << err.toStdString();
    EXPECT_EQ(Righe(), (QStringList{QString("%1 3072 22 -200.000000 -200.000000").arg(chiavi.first),
                                    QString("%1 3072 22 -400.000000 -400.000000").arg(chiavi.second)}));
  }
}

// Errors come back in `err` with a false result. No reversal row may be left behind, nor a dataset
// waiting in insert state, as the caller goes on using it.
TEST_P(AdvanceReversalTest, FailuresLeaveNoHalfRowAndNameTheirCause) {
  Anticipo(501, {{5011, "22"}});
  Legame(1, 5011, 1000);
  Finale(900);
  ASSERT_TRUE(Storno(900, 11, 3));
  QString err;
  TProvvInfo provv;
  // The empty braces pass a callback that is not set; without it no position could be given to a
  // new row.
  EXPECT_FALSE(sven->GeneraStornoAnticipi(0, testa.get(), righe.get(), assD.get(), lista, 2, provv, {}, err));
  EXPECT_EQ(err, "Errore nel passaggio dei parametri: funzione GetMaxNumOrdine non assegnata");
  // Names a recovery item that does not exist, so the failure now comes from the data and not from
  // the arguments.
  SetOption("SVEN", "01", "IdVoceRecAnticipi", "NONC");
  EXPECT_FALSE(Genera(1, err));
  EXPECT_EQ(err, documentmsg::kImpossibileGenerareRigheFattura);
  EXPECT_EQ(righe->RecordCount(), 0);
  EXPECT_NE(righe->State(), dsInsert);
}

TAVO_INSTANTIATE_BACKENDS(AdvanceReversalTest);

}  // namespace
