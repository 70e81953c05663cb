// The document rules that complete rows and headers: accounts, discounts,
// the minimum price list, the account's article codes, orders fulfilled by a
// read quantity, the amounts of rule-built rows, weights, labour, residual
// totals, the contribution and the analytic checks.
#include "DocumentsFixture.h"
#include "TextPrinters.h"

#include <QApplication>
#include <QTreeWidget>

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DlgSingleSel.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/documents/DocumentRowAmounts.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/data/XSchema.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

using Campi = QList<QPair<QString, TFieldType>>;

// Two kinds of state live in this fixture for one test: in-memory datasets handed to the rules as
// headers and rows, and a local work database opened on first use. Tests get raw pointers or
// references to both, valid until TearDown.
class DocumentRulesTest : public DocumentsTest {
 protected:
  // The datasets go first, then the work database, and the base fixture last, because bbas and the
  // connection that configured the local one come from it and are still needed here.
  void TearDown() override {
    memory.clear();
    if (locale) {
      // The shared module holds a raw pointer to the local database, so it has to forget it before
      // reset destroys the object, otherwise the base teardown would run with a dangling pointer.
      bbas->SetDatabaseLocale(nullptr);
      locale.reset();
    }
    DocumentsTest::TearDown();
  }
  // An in-memory dataset with one record in insert state holding the values.
  TDataSet* Memory(const Campi& fields, const QVariantMap& values) {
    // Fields are created in the order given, strings 40 characters wide and the other types with
    // size 0. The record is appended but not posted, so a rule can write to it without calling
    // Edit. A field missing from values is not assigned, and a key of values that is not among the
    // fields is a mistake in the test.
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? 40 : 0);
    ds->CreateDataSet();
    ds->Append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      TXField* f = ds->FieldByName(it.key());
      // A plain QDate is turned into midnight of that day, because the date fields of these
      // headers are declared ftDateTime.
      if (it.value().typeId() == QMetaType::QDate)
        f->SetAsDateTime(QDateTime(it.value().toDate(), QTime()));
      else
        f->SetAsVariant(it.value());
    }
    // Ownership moves to the fixture. When the vector grows it moves the unique_ptr objects and
    // not the datasets, so pointers returned earlier in the same test stay valid.
    memory.push_back(std::move(ds));
    return memory.back().get();
  }
  // The local work database (same backend), with tables from their descriptors.
  TXDatabase& Locale() {
    // Opening is lazy, so a test that needs no work tables never creates the second connection.
    // Later calls return the same database, with the tables that earlier calls created in it.
    if (!locale) {
      locale = std::make_unique<TXDatabase>();
      // The settings are taken from the company connection, which keeps the local tables on the
      // backend the test is parameterised for. It has to happen before Open.
      tavotest::ConfigureConnection(*locale, *db);
      locale->Open();
      bbas->SetDatabaseLocale(locale.get());
    }
    return *locale;
  }
  // Reads the table's descriptor from the dictionary folder and runs the statements built from it
  // in the dialect of the local backend. A failed ASSERT leaves just this helper: the test is
  // marked as failed but goes on without the table.
  void LocalTable(const QString& name) {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + name + ".deft", ""));
    for (const QString& sql : SchemaTableDDL(def, name, Locale().TipoDataBase())) Locale().ExecSQL(sql);
  }
  // The explicit conversion to double lets the field be compared with literals in EXPECT_EQ and
  // EXPECT_NEAR whatever numeric type AsFloat returns.
  static double Num(TDataSet* ds, const char* f) { return double(ds->FieldByName(f)->AsFloat()); }

  std::vector<std::unique_ptr<TDataSet>> memory;
  std::unique_ptr<TXDatabase> locale;
};

// One header layout serves several document types, which is why it carries both an invoice key and
// an order key. A test fills in just the fields that its rule depends on.
const Campi kTesta = {{"IdClienteTp", ftWideString}, {"IdCliente", ftWideString},   {"IdDivisa", ftWideString},
                      {"Cambio", ftFloat},           {"DataDocumento", ftDateTime}, {"Sconto1", ftFloat},
                      {"Sconto2", ftFloat},          {"Sconto3", ftFloat},          {"Sconto4", ftFloat},
                      {"Sconto5", ftFloat},          {"ScontoPagamento", ftFloat},  {"IdCausale", ftWideString},
                      {"KFattCliT", ftInteger},      {"KOrdiniCliT", ftInteger}};
// The row layout joins the inputs of the rules (quantities, price, discounts, unit, package) with
// the fields they write (amounts, countervalues, accounts, weights, volume), so one dataset can be
// passed in and then inspected.
const Campi kRigo = {{"TipoRigo", ftInteger},
                     {"IdProdotto", ftWideString},
                     {"Quantita", ftFloat},
                     {"QuantitaOrd", ftFloat},
                     {"Prezzo", ftFloat},
                     {"FlPrezzoForf", ftInteger},
                     {"Sconto1", ftFloat},
                     {"Sconto2", ftFloat},
                     {"Sconto3", ftFloat},
                     {"Sconto4", ftFloat},
                     {"Sconto5", ftFloat},
                     {"ImportoLordo", ftFloat},
                     {"ImportoNetto", ftFloat},
                     {"ImportoNN", ftFloat},
                     {"ControvaloreL", ftFloat},
                     {"ControvaloreN", ftFloat},
                     {"ControvaloreNN", ftFloat},
                     {"IdConto", ftWideString},
                     {"IdContoCCR", ftWideString},
                     {"IdVoceCR", ftWideString},
                     {"IdCommessa", ftWideString},
                     {"IdUm", ftWideString},
                     {"FattConvProd", ftFloat},
                     {"QtaImballo", ftFloat},
                     {"IdImballo", ftWideString},
                     {"NumeroImballi", ftInteger},
                     {"PesoLordo", ftFloat},
                     {"PesoNetto", ftFloat},
                     {"UmVolume", ftWideString},
                     {"Volume", ftFloat},
                     {"DsCodProdotto", ftWideString},
                     {"Descrizione", ftWideString}};

// ---------------------------------------------------------------------------
// Accounts and discounts

TEST_P(DocumentRulesTest, AnEditedRowTakesTheAccountsOfTheRulesAndABrowsedOneIsLeft) {
  // The expected accounts are not written as literals. They are asked of CalcolaContiRigo with the
  // same header and row, so the test keeps holding if the demo accounts change and checks that
  // ImpostaContiRigoDoc stores what the rules return.
  TDataSet* testa = Memory(kTesta, {{"IdClienteTp", "CL"},
                                    {"IdCliente", "C0001"},
                                    {"IdDivisa", "EUR"},
                                    {"DataDocumento", QDate(2026, 6, 15)},
                                    {"IdCausale", "FI"}});
  TDataSet* rigo = Memory(kRigo, {{"TipoRigo", tipirigodemo::kProdotto}, {"IdProdotto", "VIT-M6X20"}, {"Quantita", 1}});
  QString conto, ccr, voce, commessa;
  ASSERT_TRUE(bbas->CalcolaContiRigo(tipodoc::kFatturaCliente, testa, rigo, conto, ccr, voce, commessa));
  // An empty account would equal an untouched field, and the comparison below would then prove
  // nothing.
  ASSERT_FALSE(conto.isEmpty());
  // An old job is planted so that the rule has to overwrite it. If it wrote just empty fields,
  // VECCHIA would survive and the check on IdCommessa would fail.
  rigo->FieldByName("IdCommessa")->SetAsString("VECCHIA");
  EXPECT_TRUE(sbas->ImpostaContiRigoDoc(tipodoc::kFatturaCliente, testa, rigo));
  EXPECT_EQ(rigo->FieldByName("IdConto")->AsString(), conto);
  EXPECT_EQ(rigo->FieldByName("IdCommessa")->AsString(), commessa);
  // The two Post calls leave the row in browse state holding the account X. The rule still answers
  // true there, but X has to stay: the state of the dataset decides whether it writes.
  rigo->Post();
  rigo->Edit();
  rigo->FieldByName("IdConto")->SetAsString("X");
  rigo->Post();
  EXPECT_TRUE(sbas->ImpostaContiRigoDoc(tipodoc::kFatturaCliente, testa, rigo));
  EXPECT_EQ(rigo->FieldByName("IdConto")->AsString(), "X");
}

TEST_P(DocumentRulesTest, HeaderDiscountsByGoodsTotal) {
  // DEMO: 2 % from 1000 euro, 3 % from 5000, for every customer.
  auto testa = [&](double s1) {
    return Memory(kTesta, {{"IdClienteTp", "CL"},
                           {"IdCliente", "C0001"},
                           {"IdDivisa", "EUR"},
                           {"DataDocumento", QDate(2026, 6, 15)},
                           {"Sconto1", s1}});
  };
  // A new document without discounts takes them without a question.
  TDataSet* nuovo = testa(0);
  // 1500 lies between 1000 and 5000, so the 2 % band applies. The first argument is 0 here, and
  // with the header's discount at 0 there is nothing of the user's to overwrite, hence no
  // question.
  sbas->ApplicaScontiSI(0, 0, nuovo, 1500, 2);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(Num(nuovo, "Sconto1"), 2);
  // Nothing to do (2), or the same discounts: nothing asked.
  TDataSet* uguale = testa(2);
  sbas->ApplicaScontiSI(1, 0, uguale, 1500, 2);
  // A header at 9 with goods for 6000 would differ from the 3 % band, so the silence comes from
  // the first argument being 2 and not from equal discounts.
  sbas->ApplicaScontiSI(2, 0, testa(9), 6000, 2);
  EXPECT_TRUE(Shown().isEmpty());
  // A changed set asks; No keeps, Yes (the default) applies.
  TDataSet* cambiato = testa(2);
  // One answer is queued for the first of the two calls. The second finds the queue empty and gets
  // the default of this question, which is Yes: the same header first stays at 2 and then moves to
  // 3, as 6000 is above 5000.
  presenter->QueueAnswer(mrNo);
  sbas->ApplicaScontiSI(1, 0, cambiato, 6000, 2);
  EXPECT_EQ(Shown(), QStringList{"Gli sconti di testa sono cambiati. Si vuole aggiornare il documento ? "});
  EXPECT_EQ(Num(cambiato, "Sconto1"), 2);
  sbas->ApplicaScontiSI(1, 0, cambiato, 6000, 2);
  EXPECT_EQ(Num(cambiato, "Sconto1"), 3);
  // A failing procedure applies none.
  presenter->Clear();
  // Removing the table is how the failure is provoked. It has to come after the other cases, which
  // need the discount bands. The header had 0 and must still have 0, although 6000 would otherwise
  // give 3.
  Exec("DROP TABLE ScontiScaglioni");
  TDataSet* fallito = testa(0);
  sbas->ApplicaScontiSI(0, 0, fallito, 6000, 2);
  EXPECT_EQ(Num(fallito, "Sconto1"), 0);
}

TEST_P(DocumentRulesTest, AccountRowDiscountsGoOnRowsWithoutProduct) {
  // Different figures for the customer (-5 and -2) and the provisional customer (-7) show which of
  // the two tables a discount was read from.
  Exec("UPDATE Clienti SET ScontoRigo1 = -5, ScontoRigo2 = -2 WHERE IdConto = 'C0001'");
  Insert("ClientiProvv", {{"IdConto", "P01"}, {"RagioneSociale", "Prospetto"}, {"ScontoRigo1", -7}});
  // Closing the lookup makes it read the customer again. Rows loaded before the SQL update would
  // still carry the old discounts.
  Module().lkClienti->Close();
  // The row types have to be loaded for the document type before TrovaTipoRigoDoc can return them,
  // and the three pointers are checked before use because a type that is not found gives null.
  CaricaTipiRigoDoc(tipodoc::kFatturaCliente);
  const TTipoRigoDoc* spesa = TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", tipirigodemo::kNonProdotto);
  const TTipoRigoDoc* prodotto = TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", tipirigodemo::kProdotto);
  const TTipoRigoDoc* descrittivo = TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", tipirigodemo::kDescrittivo);
  ASSERT_TRUE(spesa && prodotto && descrittivo);
  TDataSet* rigo = Memory(kRigo, {{"TipoRigo", tipirigodemo::kNonProdotto}});
  // The option off: nothing.
  sbas->AssegnaScontiCliForRigoNoProd(spesa, "CL", "C0001", rigo);
  EXPECT_EQ(Num(rigo, "Sconto1"), 0);
  // The option is turned on while the row still has no discount. The product and descriptive types
  // are tried first, since after the expense type has written -5 a check against 0 could no longer
  // tell whether they wrote anything.
  SetOption("SBAS", "01", "FlAppScRigoClFo", "1");
  sbas->AssegnaScontiCliForRigoNoProd(prodotto, "CL", "C0001", rigo);
  sbas->AssegnaScontiCliForRigoNoProd(descrittivo, "CL", "C0001", rigo);
  EXPECT_EQ(Num(rigo, "Sconto1"), 0);
  // The account type is given in lower case on purpose: "cl" has to find the same customer as
  // "CL".
  sbas->AssegnaScontiCliForRigoNoProd(spesa, "cl", "C0001", rigo);
  EXPECT_EQ(Num(rigo, "Sconto1"), -5);
  EXPECT_EQ(Num(rigo, "Sconto2"), -2);
  // "CP" reads the provisional customers. The row already has -5 from the call before, so -7 also
  // shows that existing discounts are replaced and not added to.
  sbas->AssegnaScontiCliForRigoNoProd(spesa, "CP", "P01", rigo);
  EXPECT_EQ(Num(rigo, "Sconto1"), -7);
}

// ---------------------------------------------------------------------------
// Prices and article codes

TEST_P(DocumentRulesTest, TheMinimumPriceListConvertsUnitAndCurrency) {
  Insert("Listini", {{"KListino", 90}, {"IdListino", "MIN"}, {"IdDivisa", "EUR"}});
  // The list price is 0.10 euro per piece and starts on 1 January 2026. The checks below use a day
  // after that date, and the last one a day before it.
  Insert("ListiniD", {{"KListino", 90},
                      {"IdProdotto", "VIT-M6X20"},
                      {"IdUm", "NR"},
                      {"DataInizio", QDateTime(QDate(2026, 1, 1), QTime())},
                      {"Prezzo", 0.1}});
  TKFormati formati;
  // Four decimals for unit prices in foreign currency explain the form of the figure in the
  // message, 1,2000 and not 1,20.
  formati.SetDecimali(fnPrezzoES, 4);
  const DayNumber giorno = Day(2026, 6, 15);
  // No list configured: always true.
  EXPECT_TRUE(sbas->CheckPrezzoListinoMinimo("USD", "VIT-M6X20", "CF", giorno, 0.01, 1.2, 10, formati, true, true));
  SetOption("SBAS", "03", "IdListinoMinimo", "MIN");
  // With the block on, a price under the minimum makes the check return false. With it off the
  // user is still warned, but the result is true.
  SetOption("SBAS", "03", "FlBloccoLisMin", "1");
  // The box of 10: 0.10 x 10 = 1.00 euro, 1.20 dollars at 1.2.
  EXPECT_FALSE(sbas->CheckPrezzoListinoMinimo("USD", "VIT-M6X20", "CF", giorno, 1.19, 1.2, 10, formati, true, true));
  EXPECT_EQ(Shown(), QStringList{"Il prezzo è inferiore al listino minimo (1,2000)"});
  // A price equal to the minimum passes, so the limit is inclusive: 1.20 is accepted where 1.19
  // was refused.
  EXPECT_TRUE(sbas->CheckPrezzoListinoMinimo("USD", "VIT-M6X20", "CF", giorno, 1.2, 1.2, 10, formati, true, true));
  // Not blocking: a warning (without the figure) and true; a product without price: true.
  presenter->Clear();
  SetOption("SBAS", "03", "FlBloccoLisMin", "0");
  // In euro and single pieces no conversion applies and the minimum stays 0.10, so 0.05 is too
  // low. The argument before the last decides whether the message shows the minimum; here it is
  // false.
  EXPECT_TRUE(sbas->CheckPrezzoListinoMinimo("EUR", "VIT-M6X20", "NR", giorno, 0.05, 1, 1, formati, false, true));
  EXPECT_EQ(Shown(), QStringList{"Il prezzo è inferiore al listino minimo"});
  EXPECT_TRUE(sbas->CheckPrezzoListinoMinimo("EUR", "DAD-M6", "NR", giorno, 0, 1, 1, formati, true, true));
  // Before the price's start: no price.
  SetOption("SBAS", "03", "FlBloccoLisMin", "1");
  // The block is on again and 0.01 is well under 0.10, so the result would be false if the price
  // were applied. On 1 June 2025 it has not started, and a missing price never refuses.
  EXPECT_TRUE(
      sbas->CheckPrezzoListinoMinimo("EUR", "VIT-M6X20", "NR", Day(2025, 6, 1), 0.01, 1, 1, formati, true, false));
}

TEST_P(DocumentRulesTest, TheAccountsOwnArticleCodes) {
  // The demo codes are removed so that the number of codes the account has is known. That number
  // decides whether the dialog is opened.
  Exec("DELETE FROM ArticoliCliFor");
  // FlUtilizzo is 0 for a code in use. The default therefore adds a usable code, and the second
  // one, added later with 1, is a code no longer in use.
  auto codice = [&](const char* cod, const char* ds, int utilizzo = 0) {
    Insert("ArticoliCliFor", {{"IdProdotto", "VIT-M6X20"},
                              {"DsCodProdotto", cod},
                              {"IdContoTp", "CL"},
                              {"IdConto", "C0001"},
                              {"TipoCodice", 0},
                              {"FlUtilizzo", utilizzo},
                              {"DsProdotto", ds}});
  };
  codice("B7", "Vite brunita");
  TDataSet* rigo = Memory(kRigo, {{"IdProdotto", "VIT-M6X20"}, {"DsCodProdotto", "X"}, {"Descrizione", "Vite"}});
  int mostrato = 0;
  // The runner of the dialog is replaced, so no window waits for a user. The lambda counts its
  // calls, picks the entry A1 and confirms. It captures locals of this test by reference, so it
  // has to be taken out again before the test returns.
  EseguiDialogoSceltaSingola() = [&](TFDlgSingleSel& dlg) {
    ++mostrato;
    EXPECT_EQ(dlg.windowTitle(), "Selezione prodotti");
    QTreeWidgetItem* scelto = nullptr;
    for (int i = 0; i < dlg.lvSelezione->topLevelItemCount(); ++i)
      if (dlg.lvSelezione->topLevelItem(i)->text(0) == "A1") scelto = dlg.lvSelezione->topLevelItem(i);
    // The dialog opens with the row's current code already selected, here B7 found from "b7".
    // Clearing it first leaves A1 as the one selected entry when Conferma reads the choice.
    dlg.lvSelezione->clearSelection();
    scelto->setSelected(true);
    dlg.Conferma();
    return dlg.result();
  };
  // One code: true, no dialog, nothing changed; none or blank: false.
  EXPECT_TRUE(sbas->SelArticoloCliForDoc(rigo, "CL", "C0001", "VIT-M6X20", ""));
  EXPECT_FALSE(sbas->SelArticoloCliForDoc(rigo, "CL", "C0002", "VIT-M6X20", ""));
  EXPECT_FALSE(sbas->SelArticoloCliForDoc(rigo, "CL", " ", "VIT-M6X20", ""));
  EXPECT_EQ(mostrato, 0);
  // The X is still there because SelArticoloCliForDoc just answers true when the account has a
  // single code. Writing that code is left to AssegnaArticoloCliForDoc.
  EXPECT_EQ(rigo->FieldByName("DsCodProdotto")->AsString(), "X");
  // Two: the choice, split at its first comma.
  codice("A1", "Vite, zincata, M6", 1);
  EXPECT_TRUE(sbas->SelArticoloCliForDoc(rigo, "CL", "C0001", "VIT-M6X20", "b7"));
  EXPECT_EQ(mostrato, 1);
  EXPECT_EQ(rigo->FieldByName("DsCodProdotto")->AsString(), "A1");
  EXPECT_EQ(rigo->FieldByName("Descrizione")->AsString(), "Vite, zincata, M6");
  // The code in use by its text, else the first in use; none: empty code.
  sbas->AssegnaArticoloCliForDoc(rigo, "CL", "C0001", "VIT-M6X20", "A1");
  EXPECT_EQ(rigo->FieldByName("DsCodProdotto")->AsString(), "B7");
  EXPECT_EQ(rigo->FieldByName("Descrizione")->AsString(), "Vite brunita");
  // C0002 has no codes at all, so the code left on the row by the previous call is emptied and not
  // kept.
  sbas->AssegnaArticoloCliForDoc(rigo, "CL", "C0002", "VIT-M6X20", "");
  EXPECT_EQ(rigo->FieldByName("DsCodProdotto")->AsString(), "");
  // Removes the lambda with its references to mostrato. Left in place, it would be called by a
  // later test after those locals are gone.
  EseguiDialogoSceltaSingola() = nullptr;
}

// An entry of the list is one string whose columns are separated by character 1, while the result
// is a string joined by commas. The test covers both splits without a window, then the
// preselection and the result of the dialog itself.
TEST(DlgSingleSelTest, ItemsChoiceAndSplit) {
  EXPECT_EQ(DividiVoceSceltaSingola(QString("A1") + QChar(1) + " Vite ", 2), (QStringList{"A1", "Vite"}));
  // Missing columns are filled with empty strings up to the requested number, so callers can index
  // the list without checking its size.
  EXPECT_EQ(DividiVoceSceltaSingola("A1", 3), (QStringList{"A1", "", ""}));
  QString codice, ds;
  DividiSceltaCodiceDescrizione("A1,Vite, zincata", codice, ds);
  EXPECT_EQ(codice, "A1");
  EXPECT_EQ(ds, "Vite, zincata");
  // Without a comma the whole text is the code and the description is emptied. The variables still
  // hold the values of the previous split, so a description left alone would show.
  DividiSceltaCodiceDescrizione("SOLO", codice, ds);
  EXPECT_EQ(codice, "SOLO");
  EXPECT_EQ(ds, "");
  // Widgets need a QApplication, and a runner that created just a QCoreApplication would abort
  // when building the dialog. The string checks above need neither and have already run.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "no widget application";
  TFDlgSingleSel dlg;
  EXPECT_EQ(dlg.windowTitle(), "Finestra scelta singola");
  EXPECT_TRUE(dlg.lvSelezione->isHeaderHidden());
  // With one entry there is nothing to choose: InitForm returns false and the caller can skip the
  // dialog. With two entries it returns true.
  EXPECT_FALSE(dlg.InitForm("T", {QString("X") + QChar(1) + "Uno"}, 2, "x"));
  EXPECT_TRUE(
      dlg.InitForm("Titolo", {QString("A1") + QChar(1) + "Vite, zincata", QString("B7") + QChar(1) + "Dado"}, 2, "b7"));
  EXPECT_EQ(dlg.windowTitle(), "Titolo");
  // The current value "b7" selects the entry B7, so the match ignores case. ASSERT guards the call
  // to first(), which must not be made on an empty list.
  ASSERT_EQ(dlg.lvSelezione->selectedItems().size(), 1);
  EXPECT_EQ(dlg.lvSelezione->selectedItems().first()->text(1), "Dado");
  dlg.Conferma();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.ElencoCampiSel(), "B7,Dado");
  // Without a user the runner never shows it.
  AvviaAccumuloMessaggi();
  EXPECT_EQ(EseguiDialogoSceltaSingola()(dlg), QDialog::Rejected);
  FineAccumuloMessaggi();
}

// ---------------------------------------------------------------------------
// Orders fulfilled by a read quantity

TEST_P(DocumentRulesTest, AReadQuantityIsSpreadOverTheOpenOrderDetails) {
  // The search joins three local tables: the details with the quantities, the order headers with
  // the selection flag and the dates, and the order rows with the product and the state.
  for (const char* t : {"T_SelOrdCliDet", "t_SelOrdCliBT", "t_SelOrdCliBR"}) LocalTable(t);
  TXDatabase& l = Locale();
  // Order 7 is older but is due on 1 April, while order 8 is newer and due on 20 March, so sorting
  // by document or by delivery gives opposite results. Order 9 is not selected and must not
  // appear.
  l.ExecSQL(
      "INSERT INTO t_SelOrdCliBT (KOrdiniCliT, FlSelez, DataDocumento, DataConsegna, Anno, Serie, Numero, IdCausale) "
      "VALUES (7, 1, :d1, :c1, 2026, 1, 15, 'OC'), (8, 1, :d2, :c2, 2026, 1, 16, 'OC'), (9, 0, :d2, :c2, 2026, 1, 17, 'OC')",
      {{"d1", QDateTime(QDate(2026, 3, 1), QTime())},
       {"c1", QDateTime(QDate(2026, 4, 1), QTime())},
       {"d2", QDateTime(QDate(2026, 3, 2), QTime())},
       {"c2", QDateTime(QDate(2026, 3, 20), QTime())}});
  // Row 82 is in state 2 and row 91 belongs to the order that is not selected. Both have the right
  // product, so it is the state and the selection that keep them out.
  l.ExecSQL(
      "INSERT INTO t_SelOrdCliBR (KOrdiniCliR, KOrdiniCliT, FlStato, IdProdotto) VALUES "
      "(71, 7, 1, 'VIT-M6X20'), (81, 8, 0, 'VIT-M6X20'), (82, 8, 2, 'VIT-M6X20'), (91, 9, 0, 'VIT-M6X20')");
  // What is open is the ordered quantity less the shipped one: 10 - 4 = 6 for detail 1, 8 for
  // detail 2 and 5 - 5 = 0 for detail 3. Details 4 and 5 have 9 open each, but their rows are
  // excluded, so 14 pieces are available in all.
  l.ExecSQL(
      "INSERT INTO T_SelOrdCliDet (KDettQta, KTestaDoc, KRigoDoc, IdVariante, Gruppo, IdLotto, Quantita, QuantitaSpe, "
      "QuantitaSal, Contatore) VALUES (1, 7, 71, '', '', '', 10, 4, 0, 1), (2, 8, 81, '', '', '', 8, 0, 0, 2), "
      "(3, 8, 81, '', '', '', 5, 5, 0, 3), (4, 8, 82, '', '', '', 9, 0, 0, 4), (5, 9, 91, '', '', '', 9, 0, 0, 5)");
  QStringList dati, teste;
  EXPECT_FALSE(sbas->CheckOrdiniBCDett(tipodoc::kBollaCliente, "VIT-M6X20", "", "", "", 0, dati, &teste));
  EXPECT_FALSE(sbas->CheckOrdiniBCDett(tipodoc::kBollaCliente, "DAD-M6", "", "", "", 3, dati, &teste));
  // An entry reads detail key, quantity, row key. Of the 10 pieces the older order takes its open
  // 6 and the next one the remaining 4. The second list receives the keys of the orders touched.
  EXPECT_TRUE(sbas->CheckOrdiniBCDett(tipodoc::kBollaCliente, "VIT-M6X20", "", "", "", 10, dati, &teste));
  EXPECT_EQ(dati, (QStringList{"1#6#71", "2#4#81"}));
  EXPECT_EQ(teste, (QStringList{"7", "8"}));
  dati.clear();
  // 20 pieces exceed the 14 that are open. The 6 left over are returned in an entry with both keys
  // 0, so the quantities in the list still add up to what was read. The list of orders may be
  // null.
  EXPECT_TRUE(sbas->CheckOrdiniBCDett(tipodoc::kBollaCliente, "VIT-M6X20", "", "", "", 20, dati, nullptr));
  EXPECT_EQ(dati, (QStringList{"1#6#71", "2#8#81", "0#6#0"}));
  // By delivery date (BPOS 01 takes the keys of MBAS 01): the second order is due first.
  SetOption("MBAS", "01", "FlRicOrdine1", "1");
  // The options are read again by Init, so the change has no effect on the calls until it runs.
  // The same holds when the order of search is put back below.
  SetOption("MBAS", "01", "FlOrdRicOrdine1", "0");
  Init();
  dati.clear();
  EXPECT_TRUE(sbas->CheckOrdiniBCDett(tipodoc::kBollaCliente, "VIT-M6X20", "", "", "", 10, dati, nullptr));
  // Order 8 is now first and gives all its 8 pieces, leaving 10 - 8 = 2 for order 7.
  EXPECT_EQ(dati, (QStringList{"2#8#81", "1#2#71"}));
  SetOption("MBAS", "01", "FlRicOrdine1", "0");
  Init();
  // The first call reserved both orders for this session until the caller releases them.
  auto rilascia = [&] {
    for (const char* k : {"7", "8"}) company->Rilascia("OrdiniCliTeste", "SVEN0001F", k);
  };
  rilascia();
  // An order in use by another session: a message, no entry, its share left over.
  auto altro = tavotest::OpenCompanyDatabase(*db);
  // The reservation is made through a second connection, which counts as another session. ASSERT
  // stops the test if it fails, since the checks that follow would then find order 7 free.
  ASSERT_TRUE(altro->Prenota("OrdiniCliTeste", "SVEN0001F", "7"));
  dati.clear();
  teste.clear();
  presenter->Clear();
  EXPECT_TRUE(sbas->CheckOrdiniBCDett(tipodoc::kBollaCliente, "VIT-M6X20", "", "", "", 10, dati, &teste));
  EXPECT_EQ(Shown(), QStringList{documentmsg::OrdineInUso("OC", 15, "01/03/2026")});
  // Order 7 is skipped, so all 10 pieces are offered to order 8. It takes its 8, and the last 2
  // become the entry without keys.
  EXPECT_EQ(dati, (QStringList{"2#8#81", "0#2#0"}));
  EXPECT_EQ(teste, QStringList{"8"});
  // Each session gives back its own reservations: the other one order 7, this one order 8 taken by
  // the last call. After that the same 10 pieces are spread over both orders again.
  altro->Rilascia("OrdiniCliTeste", "SVEN0001F", "7");
  rilascia();
  dati.clear();
  teste.clear();
  EXPECT_TRUE(sbas->CheckOrdiniBCDett(tipodoc::kBollaCliente, "VIT-M6X20", "", "", "", 10, dati, &teste));
  EXPECT_EQ(teste, (QStringList{"7", "8"})) << "free again";
  rilascia();
}

// ---------------------------------------------------------------------------
// Amounts of rule-built rows

TEST_P(DocumentRulesTest, RowAmountsByVariant) {
  // Discounts as signed percentages: -50 halves.
  SetOption("BBAS", "01", "FlTipoSconti", "1");
  // SegnoSconto belongs to the global configuration and outlives the test, so its value is kept
  // here and put back at the end.
  const int segno = ApplConfig.SegnoSconto;
  ApplConfig.SegnoSconto = 1;
  // The three expected figures are the gross amount, the net after the row's discounts and the net
  // after those of the header. For a withholding row of 2 x 10 with a header discount of -10 they
  // are 20, 20 and 18. In a case, 99 means that the amount must not have been written.
  struct Case {
    const char* what;
    TVarianteImportiRigo variante;
    int tipo;
    QVariantMap testa, rigo;
    bool scontiTesta;
    double lordo, netto, nn;
  } cases[] = {
      {"withholding row of a delivery note: nothing written",
       TVarianteImportiRigo::Ritenuta,
       0,
       {},
       {{"Quantita", 2}, {"Prezzo", 10}},
       true,
       99,
       99,
       99},
      {"withholding row without header discounts",
       TVarianteImportiRigo::Ritenuta,
       1,
       {{"Sconto1", -10}},
       {{"Quantita", 2}, {"Prezzo", 10}, {"Sconto1", -50}},
       false,
       20,
       10,
       10},
      {"withholding row with header discounts",
       TVarianteImportiRigo::Ritenuta,
       1,
       {{"Sconto1", -10}},
       {{"Quantita", 2}, {"Prezzo", 10}},
       true,
       20,
       20,
       18},
      {"offer expense: QuantitaOrd, flat price ignored",
       TVarianteImportiRigo::Spese,
       4,
       {},
       {{"QuantitaOrd", 3}, {"Quantita", 1}, {"Prezzo", 10}, {"FlPrezzoForf", 1}},
       false,
       30,
       30,
       30},
      {"order expense: flat price honoured",
       TVarianteImportiRigo::Spese,
       2,
       {{"ScontoPagamento", -10}},
       {{"QuantitaOrd", 3}, {"Prezzo", 10}, {"FlPrezzoForf", 1}},
       false,
       10,
       10,
       9},
      {"contribution valued on the net quantity",
       TVarianteImportiRigo::Contributo,
       0,
       {{"Sconto1", -10}},
       {{"Quantita", 10}, {"Prezzo", 1}, {"Sconto1", -50}},
       false,
       5,
       5,
       5},
      {"fee row: gross everywhere",
       TVarianteImportiRigo::Raee,
       1,
       {{"Sconto1", -10}},
       {{"Quantita", 2}, {"Prezzo", 1.5}, {"Sconto1", -50}},
       false,
       3,
       3,
       3},
      {"currency not in the table: 6 decimals",
       TVarianteImportiRigo::Spese,
       1,
       {{"IdDivisa", "XYZ"}},
       {{"Quantita", 1}, {"Prezzo", 1.23456789}},
       false,
       1.234568,
       1.234568,
       1.234568},
  };
  // Each case starts from a euro header at exchange rate 1 and from a row whose amounts are all
  // 99, then puts its own values on top. An amount that a variant fails to write therefore shows
  // up as 99 and not as a plausible 0.
  for (const auto& c : cases) {
    QVariantMap t{{"IdDivisa", "EUR"}, {"Cambio", 1}, {"DataDocumento", QDate(2026, 6, 15)}};
    for (auto it = c.testa.cbegin(); it != c.testa.cend(); ++it) t[it.key()] = it.value();
    QVariantMap r{{"IdProdotto", ""}, {"ImportoLordo", 99}, {"ImportoNetto", 99}, {"ImportoNN", 99}};
    for (auto it = c.rigo.cbegin(); it != c.rigo.cend(); ++it) r[it.key()] = it.value();
    TDataSet* testa = Memory(kTesta, t);
    TDataSet* rigo = Memory(kRigo, r);
    // Withholding rows go through the module's method, which has no parameter for the variant. The
    // others call the function that takes it.
    if (c.variante == TVarianteImportiRigo::Ritenuta)
      sbas->CalcolaImportiRigoDoc(testa, rigo, c.tipo, "", "", c.scontiTesta);
    else
      CalcolaImportiRigoVariante(c.variante, testa, rigo, c.tipo, "", "", c.scontiTesta);
    // The variants differ in what they leave out. An order expense of 3 at a flat 10 stays 10, and
    // the payment discount of -10 brings the last figure to 9. A contribution applies the row's
    // -50 to the quantity, 10 to 5, so even its gross is 5. A fee row of 2 x 1.5 stays 3 whatever
    // the discounts.
    EXPECT_NEAR(Num(rigo, "ImportoLordo"), c.lordo, 1e-9) << c.what;
    EXPECT_NEAR(Num(rigo, "ImportoNetto"), c.netto, 1e-9) << c.what;
    EXPECT_NEAR(Num(rigo, "ImportoNN"), c.nn, 1e-9) << c.what;
    // Countervalues at the accounting currency's decimals.
    if (c.lordo != 99) {
      EXPECT_NEAR(Num(rigo, "ControvaloreNN"), double(ArrotondaValore(2, c.nn)), 1e-9) << c.what;
    }
  }
  ApplConfig.SegnoSconto = segno;
}

// ---------------------------------------------------------------------------
// Weights, volume and labour

TEST_P(DocumentRulesTest, PackagesAndWeightsOfARow) {
  Insert("Imballi", {{"IdImballo", "SC500"}, {"DsImballo", "Scatola"}, {"Peso", 500}, {"FlUtilizzo", 0}});
  // The article weights are 1 net and 1.2 gross. The same figures mean kilos or grams depending on
  // an option that each case sets, so 25 pieces weigh 25 kg in one case, while 20 units give 0.02
  // kg in another.
  Exec(
      "UPDATE Articoli SET PesoNetto = 1, PesoLordo = 1.2, Volume = 0.002, UmVolume = 'MC' WHERE IdProdotto = 'VIT-M6X20'");
  // An article without weights is needed for the case where no gross weight can be derived from
  // the net one.
  Exec("UPDATE Articoli SET PesoNetto = 0, PesoLordo = 0 WHERE IdProdotto = 'DAD-M6'");
  CaricaTipiRigoDoc(tipodoc::kBollaCliente);
  // The boxes are rounded up, 25 by 12 making 3. A unit in kilos gives the net weight directly: 10
  // kg stay 10, and with package management two boxes of 500 g bring the gross to 11. Without it
  // the boxes weigh nothing: 10 x 2 x 1.2 g is 0.024 kg. The volume follows the quantity without
  // the conversion factor, 10 x 0.002 = 0.02.
  struct Case {
    const char* what;
    bool grammi, gestione;
    QVariantMap rigo;
    double imballi, netto, lordo, volume;
  } cases[] = {
      {"25 pieces by 12",
       false,
       false,
       {{"IdProdotto", "VIT-M6X20"}, {"Quantita", 25}, {"QtaImballo", 12}, {"IdUm", "NR"}},
       3,
       25,
       30,
       0.05},
      {"10 kg in two boxes of 500 g",
       true,
       true,
       {{"IdProdotto", "VIT-M6X20"}, {"Quantita", 10}, {"QtaImballo", 5}, {"IdImballo", "SC500"}, {"IdUm", "kg"}},
       2,
       10,
       11,
       0.02},
      {"boxes without package management",
       true,
       false,
       {{"IdProdotto", "VIT-M6X20"},
        {"Quantita", 10},
        {"QtaImballo", 5},
        {"IdImballo", "SC500"},
        {"IdUm", "NR"},
        {"FattConvProd", 2}},
       2,
       0.02,
       0.024,
       0.02},
      {"net weight 0 in kg: no gross weight",
       false,
       false,
       {{"IdProdotto", "DAD-M6"}, {"Quantita", 4}, {"IdUm", "KG"}, {"PesoLordo", 7}},
       0,
       4,
       7,
       0},
      {"a row that is not a product",
       false,
       false,
       {{"TipoRigo", tipirigodemo::kNonProdotto},
        {"IdProdotto", "VIT-M6X20"},
        {"Quantita", 4},
        {"IdUm", "NR"},
        {"PesoLordo", 7}},
       0,
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    SetOption("SBAS", "01", "FlTipoPesi", c.grammi ? "1" : "0");
    SetOption("SBAS", "01", "FlGestPesiVolMod", c.gestione ? "1" : "0");
    // The product type and a conversion factor of 1 are defaults that a case can replace. The last
    // case replaces the type, and its gross weight of 7 is set to 0, while the article without
    // weights keeps the 7 it had.
    QVariantMap r{{"TipoRigo", tipirigodemo::kProdotto}, {"FattConvProd", 1}};
    for (auto it = c.rigo.cbegin(); it != c.rigo.cend(); ++it) r[it.key()] = it.value();
    TDataSet* rigo = Memory(kRigo, r);
    sbas->CalcolaPesiVolumeRigoDoc(rigo, nullptr, -1, tipodoc::kBollaCliente, false);
    EXPECT_EQ(Num(rigo, "NumeroImballi"), c.imballi) << c.what;
    EXPECT_NEAR(Num(rigo, "PesoNetto"), c.netto, 1e-9) << c.what;
    EXPECT_NEAR(Num(rigo, "PesoLordo"), c.lordo, 1e-9) << c.what;
    EXPECT_NEAR(Num(rigo, "Volume"), c.volume, 1e-9) << c.what;
  }
  // Only what is asked: the packages alone.
  TDataSet* rigo = Memory(
      kRigo,
      {{"TipoRigo", tipirigodemo::kProdotto}, {"IdProdotto", "VIT-M6X20"}, {"Quantita", 25}, {"QtaImballo", 12}});
  // The third argument selects what is computed: -1 above asks for everything, 3 just for the
  // packages. The net weight of 0 shows that the rest was not touched, since 25 pieces would have
  // given a weight.
  sbas->CalcolaPesiVolumeRigoDoc(rigo, Module().lkArticoli, 3, tipodoc::kBollaCliente, false);
  EXPECT_EQ(Num(rigo, "NumeroImballi"), 3);
  EXPECT_EQ(Num(rigo, "PesoNetto"), 0);
}

TEST_P(DocumentRulesTest, TheHeaderSumsItsRowsAndAsksBeforeChangingThem) {
  auto testa = [&](double colli, double lordo, double netto, double volume) {
    return Memory({{"KBolleCliT", ftInteger},
                   {"NumeroColli", ftInteger},
                   {"PesoLordo", ftFloat},
                   {"PesoNetto", ftFloat},
                   {"TotaleVolume", ftFloat}},
                  {{"KBolleCliT", 5},
                   {"NumeroColli", colli},
                   {"PesoLordo", lordo},
                   {"PesoNetto", netto},
                   {"TotaleVolume", volume}});
  };
  // The net weight is always half the gross, so the expected net total can be read from the gross
  // one.
  auto rigo = [&](int k, int tipo, int imballi, double lordo, const char* um, double volume, int packing) {
    Insert("BolleCliRighe", {{"KBolleCliR", k},
                             {"KBolleCliT", 5},
                             {"NumOrdine", k},
                             {"TipoRigo", tipo},
                             {"NumeroImballi", imballi},
                             {"PesoLordo", lordo},
                             {"PesoNetto", lordo / 2},
                             {"UmVolume", um},
                             {"Volume", volume},
                             {"KPackingR", packing}});
  };
  // Rows of type 18 become fee rows through this option. Row 4 has 9 in its figures so that it
  // would be noticed in the totals if it were summed.
  SetOption("BBAS", "08", "TipoRigoRAE", "18");
  // Rows 1 and 2 are the ones that count: 2 + 1 = 3 packages, 3 + 1 = 4 gross and 1.5 + 0.5 = 2
  // net. The volume needs a conversion, as 2500000 cubic centimetres are 2.5 cubic metres, and
  // with 0.5 it makes 3.
  rigo(1, 10, 2, 3, "MC", 0.5, 0);
  rigo(2, 10, 1, 1, "CM3", 2500000, 0);
  rigo(3, 10, 9, 9, "MC", 9, 4);  // packed: counted with its packing list
  rigo(4, 18, 9, 9, "MC", 9, 0);  // a fee row
  // A new document with nothing takes the sums.
  TDataSet* nuovo = testa(0, 0, 0, 0);
  sbas->CalcolaPesiVolumeTestaDoc(nuovo, 0, tipodoc::kBollaCliente, false, true);
  EXPECT_EQ(Num(nuovo, "NumeroColli"), 3);
  EXPECT_EQ(Num(nuovo, "PesoLordo"), 4);
  EXPECT_EQ(Num(nuovo, "PesoNetto"), 2);
  EXPECT_NEAR(Num(nuovo, "TotaleVolume"), 3, 1e-9);
  // Equal figures: nothing asked.
  TDataSet* uguale = testa(3, 4, 2, 3);
  sbas->CalcolaPesiVolumeTestaDoc(uguale, 1, tipodoc::kBollaCliente, false, true);
  EXPECT_TRUE(Shown().isEmpty());
  // Different ones: asked, and without an answer (No) they stay.
  TDataSet* diverso = testa(1, 4, 2, 3);
  sbas->CalcolaPesiVolumeTestaDoc(diverso, 1, tipodoc::kBollaCliente, false, true);
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(
      Shown()[0].startsWith("Il totale colli, pesi, volume presente risulta diverso da quello ricalcolato.\n"
                            "totale colli 1,000 ricalcolato 3,000\n"))
      << Shown()[0].toStdString();
  EXPECT_TRUE(Shown()[0].endsWith("\r\nSi vuole aggiornare il documento con i valori ricalcolati ? "));
  EXPECT_EQ(Num(diverso, "NumeroColli"), 1);
  presenter->QueueAnswer(mrYes);
  sbas->CalcolaPesiVolumeTestaDoc(diverso, 1, tipodoc::kBollaCliente, false, true);
  EXPECT_EQ(Num(diverso, "NumeroColli"), 3);

  // Rows being edited: a packing list's totals come once for its two rows.
  Insert("PackingTeste",
         {{"KPackingT", 1}, {"NumeroColli", 5}, {"PesoLordo", 50}, {"PesoNetto", 40}, {"TotaleVolume", 1}});
  Insert("PackingRighe", {{"KPackingR", 11}, {"KPackingT", 1}});
  Insert("PackingRighe", {{"KPackingR", 12}, {"KPackingT", 1}});
  // The rows of a document being edited are read from this local table and not from the company
  // tables, so it is created with the columns that the sums need.
  Locale().ExecSQL(
      "CREATE TABLE t_RigheBolleCli ( TipoRigo INTEGER, NumeroImballi INTEGER, PesoLordo NUMERIC(19, 6), "
      "PesoNetto NUMERIC(19, 6), UmVolume VARCHAR(5), Volume NUMERIC(19, 6), KPackingR INTEGER, Stato INTEGER )");
  // The second and third rows point to packing rows 11 and 12 of the same list, and their own
  // figures are ignored. The last row has state 3 and is left out, so its 7s must not appear.
  Locale().ExecSQL(
      "INSERT INTO t_RigheBolleCli VALUES ( 10, 1, 2, 1, 'MC', 0.5, 0, 2 ), ( 10, 1, 2, 1, 'MC', 0.5, 11, 0 ), "
      "( 10, 1, 2, 1, 'MC', 0.5, 12, 1 ), ( 10, 7, 7, 7, 'MC', 7, 0, 3 )");
  TDataSet* temp = testa(0, 0, 0, 0);
  // The first row gives 1 package, 2 gross and 0.5 of volume. The packing list adds 5, 50 and 1
  // once, which makes 6, 52 and 1.5. Counting the list for both of its rows would give 11
  // packages.
  sbas->CalcolaPesiVolumeTestaDoc(temp, 0, tipodoc::kBollaCliente, true, false);
  EXPECT_EQ(Num(temp, "NumeroColli"), 6);
  EXPECT_EQ(Num(temp, "PesoLordo"), 52);
  EXPECT_NEAR(Num(temp, "TotaleVolume"), 1.5, 1e-9);
}

TEST_P(DocumentRulesTest, TheLabourTotalOfTheRows) {
  auto rigo = [&](int k, double perc, double prezzo, double sconto) {
    Insert("OrdiniCliRighe", {{"KOrdiniCliR", k},
                              {"KOrdiniCliT", 3},
                              {"NumOrdine", k},
                              {"TipoRigo", tipirigodemo::kProdotto},
                              {"IdProdotto", ""},
                              {"QuantitaOrd", 2},
                              {"Quantita", 2},
                              {"Prezzo", prezzo},
                              {"Sconto1", sconto},
                              {"Sconto2", 0},
                              {"Sconto3", 0},
                              {"Sconto4", 0},
                              {"Sconto5", 0},
                              {"PercManodopera", perc},
                              {"FlPrezzoForf", 0}});
  };
  rigo(1, 30, 100, 0);  // 2 x 100 = 200, no discounts: 60.00
  // A labour percentage of 0 must add nothing, however high the price is.
  rigo(2, 0, 999, 0);
  // The discounts are in the layout but are not assigned, so the labour total is not reduced. The
  // key can be changed to read the rows of the other order.
  auto testa = [&](double totale, int chiave = 3) {
    return Memory({{"KOrdiniCliT", ftInteger},
                   {"IdDivisa", ftWideString},
                   {"Cambio", ftFloat},
                   {"DataDocumento", ftDateTime},
                   {"Sconto1", ftFloat},
                   {"Sconto2", ftFloat},
                   {"Sconto3", ftFloat},
                   {"Sconto4", ftFloat},
                   {"Sconto5", ftFloat},
                   {"ScontoPagamento", ftFloat},
                   {"TotaleManodopera", ftFloat}},
                  {{"KOrdiniCliT", chiave},
                   {"IdDivisa", "EUR"},
                   {"Cambio", 1},
                   {"DataDocumento", QDate(2026, 6, 15)},
                   {"TotaleManodopera", totale}});
  };
  // With a stored total of 0 the computed 60 is written without asking.
  TDataSet* nuovo = testa(0);
  sbas->CalcolaManodoperaTestaDoc(nuovo, 0, 2, 4, 2, false, true);
  EXPECT_NEAR(Num(nuovo, "TotaleManodopera"), 60, 1e-9);
  EXPECT_TRUE(Shown().isEmpty());
  // A stored total of 55 is different, so the user is asked even though the second argument is
  // still 0. No answer is queued and the default leaves 55; the queued Yes of the next call writes
  // 60.
  TDataSet* diverso = testa(55);
  sbas->CalcolaManodoperaTestaDoc(diverso, 0, 2, 4, 2, false, true);
  EXPECT_EQ(Shown(), QStringList{"Il totale manodopera presente risulta diverso da quello ricalcolato.\n"
                                 "totale manodopera 55,00 ricalcolato 60,00\r\n"
                                 "Si vuole aggiornare il documento con il valore ricalcolato ? "});
  EXPECT_NEAR(Num(diverso, "TotaleManodopera"), 55, 1e-9);
  presenter->QueueAnswer(mrYes);
  sbas->CalcolaManodoperaTestaDoc(diverso, 1, 2, 4, 2, false, true);
  EXPECT_NEAR(Num(diverso, "TotaleManodopera"), 60, 1e-9);
  // A document whose rows carry no labour (the other document's do) totals
  // nothing: a stored total differs from it.
  Insert("OrdiniCliRighe", {{"KOrdiniCliR", 3},
                            {"KOrdiniCliT", 4},
                            {"NumOrdine", 1},
                            {"TipoRigo", tipirigodemo::kProdotto},
                            {"IdProdotto", ""},
                            {"QuantitaOrd", 2},
                            {"Quantita", 2},
                            {"Prezzo", 50},
                            {"Sconto1", 0},
                            {"Sconto2", 0},
                            {"Sconto3", 0},
                            {"Sconto4", 0},
                            {"Sconto5", 0},
                            {"PercManodopera", 0},
                            {"FlPrezzoForf", 0}});
  TDataSet* senza = testa(0, 4);
  sbas->CalcolaManodoperaTestaDoc(senza, 0, 2, 4, 2, false, true);
  EXPECT_NEAR(Num(senza, "TotaleManodopera"), 0, 1e-9);
  TDataSet* senzaDiverso = testa(12, 4);
  // The earlier question is still in the list of shown messages, and the comparison below expects
  // just the new one.
  presenter->Clear();
  presenter->QueueAnswer(mrYes);
  sbas->CalcolaManodoperaTestaDoc(senzaDiverso, 1, 2, 4, 2, false, true);
  EXPECT_EQ(Shown(), QStringList{"Il totale manodopera presente risulta diverso da quello ricalcolato.\n"
                                 "totale manodopera 12,00 ricalcolato 0,00\r\n"
                                 "Si vuole aggiornare il documento con il valore ricalcolato ? "});
  EXPECT_NEAR(Num(senzaDiverso, "TotaleManodopera"), 0, 1e-9);
}

TEST_P(DocumentRulesTest, TheResidualTotalsOfAnOrder) {
  Insert("OrdiniCliTeste", {{"KOrdiniCliT", 1},
                            {"Anno", 2026},
                            {"Serie", 1},
                            {"Numero", 15},
                            {"IdCausale", "OC"},
                            {"DataDocumento", QDateTime(QDate(2026, 3, 1), QTime())},
                            {"IdClienteTp", "CL"},
                            {"IdCliente", "C0001"},
                            {"IdDivisa", "EUR"},
                            {"Cambio", 1},
                            {"IdPagamento", "RD"},
                            {"SpeseTrasporto", 5},
                            {"FlStato", 1}});
  // Each row costs 10 and has VAT code 22, so the expected residual follows from the quantities
  // alone: ordered less shipped, unless the row is closed.
  auto rigo = [&](int k, double qta, double spedita, int stato) {
    Insert("OrdiniCliRighe", {{"KOrdiniCliR", k},
                              {"KOrdiniCliT", 1},
                              {"NumOrdine", k * 1024},
                              {"TipoRigo", tipirigodemo::kProdotto},
                              {"IdProdotto", "VIT-M6X20"},
                              {"QuantitaOrd", qta},
                              {"Quantita", qta},
                              {"QuantitaSpe", spedita},
                              {"QuantitaSal", 0},
                              {"Prezzo", 10},
                              {"IdIva", "22"},
                              {"FlStato", stato}});
  };
  // 10 - 4 = 6 pieces are left, worth 60. With 22 % VAT of 13.20 the residual document comes to
  // 73.20. The transport cost of 5 on the header is not part of it.
  rigo(1, 10, 4, 1);
  // Three pieces were never shipped, but the row is in state 2, so the 30 they are worth must not
  // be added to the residual.
  rigo(2, 3, 0, 2);  // closed
  // The ordinary totals of the order are stored with low progressive numbers and the residual ones
  // from 101. This record stands for the first band, and its 999 must survive the update.
  Insert("OrdiniCliTot", {{"KOrdiniCliT", 1}, {"TipoRecord", "TDC"}, {"Progressivo", 1}, {"Importo1", 999}});
  TDataSet* testa = Rows("SELECT * FROM OrdiniCliTeste WHERE KOrdiniCliT = 1");
  sbas->AggiornaTotDocDaEvadere(tipodoc::kOrdineCliente, testa);
  // Reads one amount straight from the totals table, so the checks see what was really stored and
  // not what the rule computed in memory.
  auto importo = [&](const char* tipo, int prog, const char* campo) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM OrdiniCliTot WHERE KOrdiniCliT = 1 AND TipoRecord = '%2' "
                                         "AND Progressivo = %3")
                                     .arg(campo, tipo)
                                     .arg(prog))));
  };
  EXPECT_NEAR(importo("TDC", 101, "Importo1"), 73.20, 1e-9) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Scalar("SELECT Codice FROM OrdiniCliTot WHERE KOrdiniCliT = 1 AND TipoRecord = 'IVD' AND Progressivo = 101")
                .toString()
                .trimmed(),
            "22");
  EXPECT_NEAR(importo("IVD", 101, "Importo1"), 60, 1e-9);
  EXPECT_NEAR(importo("IVD", 101, "Importo2"), 13.20, 1e-9);
  EXPECT_NEAR(importo("TDC", 1, "Importo1"), 999, 1e-9) << "band 1 untouched";
  // A type outside the six writes nothing.
  const QVariant prima = Scalar("SELECT COUNT(*) FROM OrdiniCliTot");
  sbas->AggiornaTotDocDaEvadere(tipodoc::kFatturaCliente, testa);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTot"), prima);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FattureCliTot").toInt(), 0);
}

TEST_P(DocumentRulesTest, TheFulfilmentStateOfDetailRows) {
  // The values of a row are assigned by position, so they must be given in the order in which the
  // fields are added: ordered, selected, shipped, closed from the row, closed. The dataset is
  // destroyed on return and just the state leaves the lambda.
  auto stato = [&](const QList<QList<double>>& righe) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"Quantita", "QtaSelez", "QuantitaSpe", "QuantitaSaldoDaRigo", "QuantitaSal"})
      ds->FieldDefs().Add(f, ftFloat, 0);
    ds->CreateDataSet();
    for (const auto& r : righe) {
      ds->Append();
      for (int i = 0; i < r.size(); ++i) ds->Fields()[i]->SetAsFloat(r[i]);
      ds->Post();
    }
    return sbas->AggStatoSaldoDettaglio(ds.get());
  };
  EXPECT_EQ(stato({}), 0);
  // A row is complete when selected, shipped and closed quantities reach the ordered one: 5 closed
  // of 5, and 1 + 2 of 3. With all rows complete the state is 2.
  EXPECT_EQ(stato({{5, 0, 0, 0, 5}, {3, 1, 2, 0, 0}}), 2);
  EXPECT_EQ(stato({{5, 0, 0, 0, 0}, {3, 0, 0, 0, 0}}), 0);
  // One complete row beside an untouched one gives 1, and so does a single row with 2 shipped of
  // 5. State 0 is left for documents where nothing has moved, or without rows.
  EXPECT_EQ(stato({{5, 0, 0, 0, 5}, {3, 0, 0, 0, 0}}), 1);
  EXPECT_EQ(stato({{5, 0, 2, 0, 0}}), 1);
}

// ---------------------------------------------------------------------------
// The contribution

TEST_P(DocumentRulesTest, TheContributionOfADocument) {
  // The flat contribution counts once for the row whatever its quantity; the other is multiplied
  // by the quantity and the conversion factor. That gives 1.5 for the screws and 0.1 x 4 x 2.5 = 1
  // for the nuts, 2.5 together.
  Exec("UPDATE Articoli SET ImportoContributo = 1.5, FlContributoForf = 1 WHERE IdProdotto = 'VIT-M6X20'");
  Exec("UPDATE Articoli SET ImportoContributo = 0.1, FlContributoForf = 0 WHERE IdProdotto = 'DAD-M6'");
  auto righe = std::make_unique<TXCustomClientDataSet>();
  righe->FieldDefs().Add("IdProdotto", ftWideString, 20);
  righe->FieldDefs().Add("Quantita", ftFloat, 0);
  righe->FieldDefs().Add("FattConvProd", ftFloat, 0);
  righe->CreateDataSet();
  // The row without a product and the tool add nothing to the sum. They are there to show that
  // such rows are passed over.
  for (const auto& [p, q, f] : {std::tuple{"VIT-M6X20", 3.0, 1.0}, std::tuple{"DAD-M6", 4.0, 2.5},
                                std::tuple{"", 9.0, 1.0}, std::tuple{"TRP-18V", 1.0, 1.0}}) {
    righe->Append();
    righe->FieldByName("IdProdotto")->SetAsString(p);
    righe->FieldByName("Quantita")->SetAsFloat(q);
    righe->FieldByName("FattConvProd")->SetAsFloat(f);
    righe->Post();
  }
  // The calculation scans the rows, and an editor showing them must not see its current row move.
  // The position is set to 2 here and checked after the three calls.
  righe->SetRecNo(2);
  // Mode 0 ignores the rows and takes 2 % of the total: 24.6912, rounded to 24.69. Mode 1 is the
  // sum over the rows, 2.5, and mode 2 gives half of it, 1.25.
  EXPECT_NEAR(double(sbas->CalcolaValoreContributo(righe.get(), 0, 2, 2, 1234.56)), 24.69, 1e-9);
  EXPECT_NEAR(double(sbas->CalcolaValoreContributo(righe.get(), 1, 2, 0, 0)), 2.5, 1e-9);
  EXPECT_NEAR(double(sbas->CalcolaValoreContributo(righe.get(), 2, 2, 0, 0)), 1.25, 1e-9);
  EXPECT_EQ(righe->RecNo(), 2);

  // Generated documents: only customers flagged for it.
  Exec("UPDATE Clienti SET FlApplicaContributo = 1 WHERE IdConto = 'C0002'");
  Module().lkClienti->Close();
  const Campi campi = {{"IdCliente", ftWideString},   {"IdDivisa", ftWideString},  {"Cambio", ftFloat},
                       {"ValoreContributo", ftFloat}, {"PercContributo", ftFloat}, {"_FlApplicaContributo", ftInteger}};
  // This customer is not flagged, so the old value of 9 has to be cleared. The record was posted:
  // the rule puts it in edit state itself and leaves the Post to the caller.
  TDataSet* senza = Memory(campi, {{"IdCliente", "C0001"}, {"IdDivisa", "EUR"}, {"ValoreContributo", 9}});
  senza->Post();
  sbas->AggiornaValoreContributo(senza, righe.get());
  EXPECT_EQ(senza->State(), dsEdit);
  EXPECT_EQ(Num(senza, "ValoreContributo"), 0);
  // The flag is read from the customer, since the header itself does not set it. The value is the
  // 2.5 of the rows, and the 50 in PercContributo does not change it.
  TDataSet* con = Memory(campi, {{"IdCliente", "C0002"}, {"IdDivisa", "EUR"}, {"PercContributo", 50}});
  sbas->AggiornaValoreContributo(con, righe.get());
  EXPECT_NEAR(Num(con, "ValoreContributo"), 2.5, 1e-9);

  // The editor: a changed value asks only when the user changed data.
  auto totali = Memory({{"TotDocumento", ftFloat}}, {{"TotDocumento", 0}});
  TDataSet* editor = Memory(campi, {{"IdCliente", "C0002"},
                                    {"IdDivisa", "EUR"},
                                    {"Cambio", 1},
                                    {"ValoreContributo", 2.5},
                                    {"_FlApplicaContributo", 1}});
  editor->Post();
  // The parameters hold plain pointers to the header, the rows, the totals and the formats, so all
  // of these have to live as long as the calls that use them.
  TParAssContributoDoc par;
  par.DsTesta = editor;
  par.DsRighe = righe.get();
  par.DsTotali = totali;
  TKFormati formati;
  formati.SetDecimali(fnValoreES, 2);
  par.FormatiCampo = &formati;
  par.FlDatiModificati = true;
  sbas->AssegnaValoreContributoDocumenti(par);
  EXPECT_TRUE(Shown().isEmpty()) << "unchanged value";
  // The screws go from 1.5 to 2, so the sum becomes 3 while the header still has 2.5. With the
  // flag for modified data off the difference is not reported, and the same call with the flag on
  // asks.
  Exec("UPDATE Articoli SET ImportoContributo = 2 WHERE IdProdotto = 'VIT-M6X20'");
  par.FlDatiModificati = false;
  sbas->AssegnaValoreContributoDocumenti(par);
  EXPECT_TRUE(Shown().isEmpty()) << "nothing changed by the user";
  par.FlDatiModificati = true;
  presenter->QueueAnswer(mrYes);
  sbas->AssegnaValoreContributoDocumenti(par);
  EXPECT_EQ(Shown(),
            QStringList{"Il contributo calcolato risulta di <3,00>, \nil valore attualmente presente è di <2,50>.\n"
                        "Aggiorno il contributo con il valore ricalcolato ?"});
  EXPECT_NEAR(Num(editor, "ValoreContributo"), 3, 1e-9);
  // Once the document no longer applies the contribution, its value goes to 0 even though the rows
  // would still give 3.
  editor->FieldByName("_FlApplicaContributo")->SetAsInteger(0);
  sbas->AssegnaValoreContributoDocumenti(par);
  EXPECT_EQ(Num(editor, "ValoreContributo"), 0);
}

TEST_P(DocumentRulesTest, TheContributionTextOfAnInvoice) {
  Insert("TestiStampe", {{"CodStampa", 50}, {"IdLingua", 0}, {"NoteTesta", "Contributo generale"}});
  Insert("TestiStampe", {{"CodStampa", 61}, {"IdLingua", 0}, {"NoteTesta", "Contributo viti"}});
  Insert("TestiStampe", {{"CodStampa", 62}, {"IdLingua", 0}, {"NoteTesta", "Contributo dadi"}});
  Insert("FattureCliTeste", {{"KFattCliT", 1}, {"ValoreContributo", 2}});
  Insert("FattureCliTeste", {{"KFattCliT", 2}, {"ValoreContributo", 2}});
  // Invoice 1 has two articles that get texts of their own further on, while invoice 2 has one
  // that never does. The order of the rows is also the order expected in the joined text.
  for (const auto& [k, t, p] : {std::tuple{1, 1, "VIT-M6X20"}, std::tuple{2, 1, "DAD-M6"}, std::tuple{3, 2, "TRP-18V"}})
    Insert("FattureCliRighe", {{"KFattCliR", k},
                               {"KFattCliT", t},
                               {"NumOrdine", k},
                               {"TipoRigo", tipirigodemo::kProdotto},
                               {"IdProdotto", p}});
  Module().lkTestiStampe->Close();
  // Articles without codes: the general text; missing in the language: empty.
  EXPECT_EQ(sbas->CalcolaTestoContributo(2, 0), "Contributo generale");
  // There is no text 50 in language 3, and the rule returns an empty string instead of falling
  // back to language 0.
  EXPECT_EQ(sbas->CalcolaTestoContributo(2, 3), "");
  Exec("UPDATE Articoli SET IdTestoContributo = 61 WHERE IdProdotto = 'VIT-M6X20'");
  Exec("UPDATE Articoli SET IdTestoContributo = 62 WHERE IdProdotto = 'DAD-M6'");
  // Both articles now have a code, so the general text is replaced by theirs, one per line in row
  // order.
  EXPECT_EQ(sbas->CalcolaTestoContributo(1, 0), "Contributo viti\r\nContributo dadi");
}

// ---------------------------------------------------------------------------
// Analytic checks

TEST_P(DocumentRulesTest, AnalyticCodesAndTheDetailTotalOfARow) {
  const Campi campi = {{"IdConto", ftWideString},
                       {"IdContoCCR", ftWideString},
                       {"IdCommessa", ftWideString},
                       {"IdVoceCR", ftWideString}};
  auto rigo = [&](const char* conto, const char* ccr, const char* commessa, const char* voce) {
    return Memory(campi, {{"IdConto", conto}, {"IdContoCCR", ccr}, {"IdCommessa", commessa}, {"IdVoceCR", voce}});
  };
  auto dettaglio = std::make_unique<TXCustomClientDataSet>();
  dettaglio->FieldDefs().Add("KRigoDoc", ftInteger, 0);
  dettaglio->FieldDefs().Add("Importo", ftFloat, 0);
  dettaglio->CreateDataSet();
  // The details of row 1 add up to 60 + 39.99 = 99.99, one cent short of the 100 used below. Row 2
  // has its own 5, which must not be mixed into that sum.
  for (const auto& [k, v] : {std::pair{1, 60.0}, std::pair{1, 39.99}, std::pair{2, 5.0}}) {
    dettaglio->Append();
    dettaglio->FieldByName("KRigoDoc")->SetAsInteger(k);
    dettaglio->FieldByName("Importo")->SetAsFloat(v);
    dettaglio->Post();
  }
  // With 3 both the cost centre and the job are checked. The values used later, 2 and 1, limit the
  // check to the job and to the centre.
  SetOption("BCAN", "01", "FlGesCommesse", "3");
  SetOption("BCAN", "01", "FlGesVociCR", "1");
  // An account without analytic accounting passes whatever its codes.
  EXPECT_TRUE(ControllaAnaliticaRigoDoc(rigo("40010001", "NO", "NO", "NO"), false, true));
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_TRUE(ControllaAnaliticaRigoDoc(rigo("30010002", "CC01", "COM2026", "V01"), false, true));
  // All the codes are missing but just the centre is reported, with two spaces in the message
  // where the code would be: the check stops at the first one it refuses. The same row passes
  // next, when the second argument allows empty codes.
  EXPECT_FALSE(ControllaAnaliticaRigoDoc(rigo("30010002", "", "", ""), false, true));
  EXPECT_TRUE(ControllaAnaliticaRigoDoc(rigo("30010002", "", "", ""), true, true));
  EXPECT_FALSE(ControllaAnaliticaRigoDoc(rigo("30010002", "CC01", "COM2026", "V99"), false, true));
  EXPECT_EQ(Shown(),
            (QStringList{"Codice centro di costo/ricavo  non valido", "Codice voce di costo/ricavo V99 non valido"}));
  // Jobs only: the centre is not looked at; messages off: silent.
  presenter->Clear();
  SetOption("BCAN", "01", "FlGesCommesse", "2");
  SetOption("BCAN", "01", "FlGesVociCR", "0");
  EXPECT_TRUE(ControllaAnaliticaRigoDoc(rigo("30010002", "NO", "COM2026", ""), false, true));
  // The third argument turns the messages off. The unknown job is still refused, so a caller can
  // use the result without showing anything.
  EXPECT_FALSE(ControllaAnaliticaRigoDoc(rigo("30010002", "CC01", "NO", ""), false, false));
  EXPECT_TRUE(Shown().isEmpty());
  // The detail total: never with jobs only; a warning with 1, a refusal with 2.
  SetOption("BCAN", "01", "FlDetCCR", "1");
  SetOption("BCAN", "01", "FlTipoQuadratura", "2");
  // The details are a cent short and the setting is the strict one, yet the row passes: with jobs
  // only the total is not compared.
  EXPECT_TRUE(ControllaAnaliticaRigoDoc(rigo("30010002", "CC01", "", ""), false, true, 100, 1, dettaglio.get()));
  SetOption("BCAN", "01", "FlGesCommesse", "1");
  SetOption("BCAN", "01", "FlTipoQuadratura", "1");
  EXPECT_TRUE(ControllaAnaliticaRigoDoc(rigo("30010002", "CC01", "", ""), false, true, 100, 1, dettaglio.get()));
  EXPECT_EQ(Shown(),
            QStringList{"Il totale del dettaglio dell'analitica <99,99> non quadra con l'importo del rigo <100,00>"});
  // With 2 the same difference of one cent refuses the row, where 1 gave just the warning.
  // Messages are off in this call, so the result alone carries the refusal.
  SetOption("BCAN", "01", "FlTipoQuadratura", "2");
  EXPECT_FALSE(ControllaAnaliticaRigoDoc(rigo("30010002", "CC01", "", ""), false, false, 100, 1, dettaglio.get()));
  // Row 2 matches exactly, 5 against 5. A row without details, like 7, also passes whatever its
  // amount, because there is nothing to compare.
  EXPECT_TRUE(ControllaTotaleAnaliticaRigoDoc(dettaglio.get(), true, 2, 5));
  EXPECT_TRUE(ControllaTotaleAnaliticaRigoDoc(dettaglio.get(), true, 7, 100)) << "no detail rows";
}

// The parameterised tests run once for each backend named by this macro, and without it they would
// have no parameter to run with. The test of the dialog is a plain one and does not depend on it.
TAVO_INSTANTIATE_BACKENDS(DocumentRulesTest);

}  // namespace
