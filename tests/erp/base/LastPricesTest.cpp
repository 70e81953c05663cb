// The last prices of the price look-up (last sale or purchase, last order,
// last quotation request) on both backends, one table of cases the SQLite
// procedure and the PostgreSQL function answer alike; the T-SQL script and
// the SQL Server call read as text.
#include "erp/base/Prices.h"

#include <gtest/gtest.h>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/PriceProcedures.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "framework/shell/KMessages.h"
#include "support/InsertRow.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "BaseTestValues.h"
#include "CompanyTablesTemplate.h"

using namespace tavotest;

using basetest::L;
using basetest::Day;
using basetest::Dt;

namespace {

// A product with no contract, account price, list or price of its own, sold
// to C4 by delivery note and invoice, ordered by C5, sold by the box to C7,
// asked of supplier F1 in a quotation request.
class LastPrices : public DatabaseTest {
 protected:
  // Builds the whole scenario in the database first, then the global settings, and last the
  // context handed to LeggiPrezzoSconti. The documents are described in two small tables and
  // written by loops, so a new case usually needs one more line in docs and one in rows.
  void SetUp() override {
    SetUpFromTemplate(baserules::BaseRulesTemplate());
    if (!db) GTEST_SKIP();
    company = baserules::OpenCompanyTables(*db);
    // This small table stands in for the currency look-up of the context and gives the price
    // decimals, 4 for EUR and 2 for USD.
    company->ExecSQL("CREATE TABLE DiviseTest ( IdDivisa VARCHAR(3), DecPrezzo INTEGER )");
    company->ExecSQL("INSERT INTO DiviseTest VALUES ( 'EUR', 4 )");
    company->ExecSQL("INSERT INTO DiviseTest VALUES ( 'USD', 2 )");
    // The product's own price is 0, so it cannot hide a last price. One CF holds 10 NR, which the
    // box cases rely on.
    company->ExecSQL(
        "INSERT INTO Articoli ( IdProdotto, DsProdotto, IdUm1, IdUM2, FattConv12, Prezzo ) VALUES "
        "( 'TRP-18V', 'Trapano', 'NR', 'CF', 10, 0 )");
    company->ExecSQL(
        "INSERT INTO TipiListino ( IdListino, DsListino, FlTipoListino, IdDivisa ) VALUES "
        "( 'L1', 'Base', 'V', '' )");
    // The single list price is reached only by the case that names L1. The other cases pass an
    // empty list code and fall through to the documents.
    Insert("Listini", {{"KListino", 1}, {"IdListino", "L1"}, {"IdDivisa", "EUR"}});
    Insert(
        "ListiniD",
        {{"KListino", 1}, {"IdProdotto", "TRP-18V"}, {"IdUm", "NR"}, {"DataInizio", Dt(2026, 1, 1)}, {"Prezzo", 14.5}});

    // One document head. The table and key names are data, so the same loop writes delivery notes,
    // invoices, orders and quotation requests.
    struct Doc {
      const char* table;  // the head; the rows' table replaces "Teste" with "Righe"
      const char* key;
      bool fornitore;
      const char* conto;
      QDateTime data;
      int serie, numero;
      const char* divisa;
    };
    // One document row. The first field is a position in docs, counted from 0, so inserting a head
    // in the middle of that list shifts the rows that follow it.
    struct Row {
      int doc;
      int ordine;
      double prezzo, quantita;
      int forfait;
      const char* um;
      double fattConv;
      double sconto;
    };
    const std::vector<Doc> docs = {
        {"BolleCliTeste", "KBolleCliT", false, "C4", Dt(2026, 3, 1), 1, 30, "EUR"},
        {"FattureCliTeste", "KFattCliT", false, "C4", Dt(2026, 3, 10), 2, 45, "EUR"},
        // Newer, but no unit price: a row of quantity 0, a lump sum, a price of 0.
        {"BolleCliTeste", "KBolleCliT", false, "C4", Dt(2026, 3, 12), 1, 31, "EUR"},
        {"OrdiniCliTeste", "KOrdiniCliT", false, "C5", Dt(2026, 3, 1), 1, 7, "EUR"},
        {"FattureCliTeste", "KFattCliT", false, "C7", Dt(2026, 3, 2), 1, 50, "EUR"},
        {"FattureCliTeste", "KFattCliT", false, "C8", Dt(2026, 3, 2), 1, 51, "USD"},
        {"OfferteForTeste", "KOfferteForT", true, "F1", Dt(2026, 2, 20), 1, 3, "EUR"},
        // A quotation request head written for a customer code: never a customer's price.
        {"OfferteForTeste", "KOfferteForT", true, "C6", Dt(2026, 2, 20), 1, 4, "EUR"},
    };
    // Rows 1/2, 2/1 and 2/2 are the decoys: quantity 0 at 13.10, a lump sum of 77, and a price of
    // 0. The first shares the invoice that wins and the others sit on a newer delivery note, so
    // ignoring just one of the conditions would change the answer of the first case.
    const std::vector<Row> rows = {
        {0, 1, 11.90, 2, 0, "NR", 1, 0},  {1, 1, 12.40, 1, 0, "NR", 1, 5}, {1, 2, 13.10, 0, 0, "NR", 1, 0},
        {2, 1, 77, 1, 1, "NR", 1, 0},     {2, 2, 0, 3, 0, "NR", 1, 0},     {3, 1, 13.00, 4, 0, "NR", 1, 0},
        {4, 1, 25.00, 2, 0, "CF", 10, 0}, {5, 1, 20.00, 1, 0, "NR", 1, 0}, {6, 1, 7.25, 50, 0, "NR", 1, 0},
        {7, 1, 6.00, 50, 0, "NR", 1, 0},
    };
    int key = 100;
    // Keeps the generated head keys in the order of docs, so a row finds its head as keys[r.doc].
    // The first head gets 101, the second 102.
    std::vector<int> keys;
    for (const Doc& d : docs) {
      keys.push_back(++key);
      // The flag picks the columns of the head table, while the account type below comes from the
      // first letter of the code. For C6 they disagree on purpose: a customer type and code end up
      // in the supplier columns of a quotation request.
      const QString tp = d.fornitore ? "IdFornitoreTp" : "IdClienteTp";
      const QString conto = d.fornitore ? "IdFornitore" : "IdCliente";
      Insert(d.table, {{d.key, key},
                       {tp, d.conto[0] == 'F' ? "FO" : "CL"},
                       {conto, d.conto},
                       {"Anno", 2026},
                       {"Serie", d.serie},
                       {"Numero", d.numero},
                       {"DataDocumento", d.data},
                       {"IdDivisa", d.divisa}});
    }
    int rowKey = 500;
    for (const Row& r : rows) {
      const Doc& d = docs[r.doc];
      // The names of the row table and its key are derived from the head's: BolleCliTeste gives
      // BolleCliRighe, and KBolleCliT loses its last letter and gains an R, giving KBolleCliR. A
      // document kind that breaks this naming would need its own columns here.
      const QString table = QString(d.table).replace("Teste", "Righe");
      const QString rowKeyName = QString(d.key).chopped(1) + "R";
      Insert(table, {{rowKeyName, ++rowKey},
                     {d.key, keys[r.doc]},
                     {"NumOrdine", r.ordine},
                     {"TipoRigo", 1},
                     {"IdProdotto", "TRP-18V"},
                     {"IdUm", r.um},
                     {"FattConvProd", r.fattConv},
                     {"Quantita", r.quantita},
                     {"Prezzo", r.prezzo},
                     {"FlPrezzoForf", r.forfait},
                     {"Sconto1", r.sconto}});
    }

    // The company settings are global, so they are emptied before being filled here and emptied
    // again in TearDown.
    clearCompanySettings();
    ApplConfig.DivisaEuro = "EUR";
    ApplConfig.DivisaLire = "ITL";
    ApplConfig.FlMonetaConto = true;
    ApplConfig.NumScontiR = 3;
    // The fiscal year covers all of 2026 and carries the euro as its currency.
    TDatiProtCont year;
    year.Esercizio = 2026;
    year.DataInizio = Day(2026, 1, 1);
    year.DataFine = Day(2026, 12, 31);
    year.IdDivisa = "EUR";
    ASSERT_TRUE(addFiscalYear(year));
    lkDivise = std::make_unique<TXQuery>();
    lkDivise->SetDatabase(company.get());
    lkDivise->SetSQLText("SELECT IdDivisa, DecPrezzo FROM DiviseTest");
    PreparaSpLeggiPrezzoSconti(sp, company.get());
    // The context keeps plain pointers to fixture members, so the procedure and the look-up query
    // must outlive the calls made with it.
    ctx.spLeggiPrezzoSconti = &sp;
    ctx.lkDivise = lkDivise.get();
    ctx.IdDivisaGes = "EUR";
    ctx.DataLavoro = Day(2026, 3, 15);
  }
  // The look-up query holds a pointer to the company connection, so it is released before the
  // connection, and the connection before the base class tears down its database.
  void TearDown() override {
    lkDivise.reset();
    company.reset();
    clearCompanySettings();
    DatabaseTest::TearDown();
  }
  void Insert(const QString& table, const std::vector<std::pair<QString, QVariant>>& values) {
    InsertRow(*company, table, values);
  }

  std::unique_ptr<TXDatabase> company;
  std::unique_ptr<TXQuery> lkDivise;
  TXStoredProc sp;
  XContestoPrezzi ctx;
  // Declared before the presenter, which is initialised from it. Members are built in declaration
  // order, so swapping the two would hand over an unbuilt pointer.
  std::shared_ptr<TRecordingMessagePresenter> messages = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter presenter{messages};
};

// Asks for the price of the same product under different accounts, dates, units and currencies,
// and checks price, origin, source document and label together. The kinds of price seen here are 2
// for a list, 7 for the last sale, 8 for the last order, 9 for the last quotation request and -1
// when nothing is found.
TEST_P(LastPrices, TheNewestUnitPriceOfTheAccountsDocuments) {
  // The trailing members have defaults for an ordinary row in pieces and euros, so most cases stop
  // at the label. The order of the members is the order of the initialisers, so a new one belongs
  // at the end.
  struct Case {
    const char* name;
    const char* conto;
    int classe;
    DayNumber data;
    const char* prezzo;
    int tipo;
    int tipoDoc, serie, numero;  // 0 when the price is no last price
    DayNumber dataDoc;
    const char* label;
    QString listino = "";
    QString um = "NR";
    long double fattConv = 1;
    QString divisa = "EUR";
    long double cambio = 1;
    int tipoSconti = -1;
  };
  // Conversions go through the product's unit: 25.00 a box of 10 is 2.50 a piece, and a row in
  // boxes multiplies it back to 25.00. The euro price becomes 12.40 x 1.10 = 13.64 for a dollar
  // row, while a dollar sale stays 20.00. The discount kind is 7 just where the winning row, the
  // invoice of C4, has a discount.
  const std::vector<Case> cases = {
      {"the invoice is newest", "C4", 1, Day(2026, 3, 15), "12.40", 7, 1, 2, 45, Day(2026, 3, 10), "(Ult. vendita)", "",
       "NR", 1, "EUR", 1, 7},
      {"before the invoice: the delivery note", "C4", 1, Day(2026, 3, 5), "11.90", 7, 0, 1, 30, Day(2026, 3, 1),
       "(Ult. vendita)"},
      {"before any document", "C4", 1, Day(2026, 2, 28), "0", -1, 0, 0, 0, 0, ""},
      {"a list price wins over the last sale", "C4", 1, Day(2026, 3, 15), "14.5", 2, 0, 0, 0, 0, "(Listino)", "L1"},
      {"only an order", "C5", 1, Day(2026, 3, 15), "13.00", 8, 2, 1, 7, Day(2026, 3, 1), "(Ult. Ordine)"},
      {"a box price for a row in pieces", "C7", 1, Day(2026, 3, 15), "2.50", 7, 1, 1, 50, Day(2026, 3, 2),
       "(Ult. vendita)"},
      {"a box price for a row in boxes", "C7", 1, Day(2026, 3, 15), "25.00", 7, 1, 1, 50, Day(2026, 3, 2),
       "(Ult. vendita)", "", "CF", 10},
      {"an euro sale for a dollar row at 1.10", "C4", 1, Day(2026, 3, 15), "13.64", 7, 1, 2, 45, Day(2026, 3, 10),
       "(Ult. vendita)", "", "NR", 1, "USD", L("1.10"), 7},
      {"a dollar sale for a dollar row", "C8", 1, Day(2026, 3, 15), "20.00", 7, 1, 1, 51, Day(2026, 3, 2),
       "(Ult. vendita)", "", "NR", 1, "USD", L("1.10")},
      {"the supplier's quotation request", "F1", 2, Day(2026, 3, 15), "7.25", 9, 14, 1, 3, Day(2026, 2, 20),
       "(Ultima RDO)"},
      {"a customer never gets a quotation request", "C6", 1, Day(2026, 3, 15), "0", -1, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXParamLeggiPrezzoListino p;
    // Class 2 stands for suppliers in this table and class 1 for customers, so the account type
    // always agrees with the class.
    p.IdContoTp = c.classe == 2 ? "FO" : "CL";
    p.IdConto = c.conto;
    p.IdListino = c.listino;
    p.IdProdotto = "TRP-18V";
    p.IdDivisa = c.divisa;
    p.DataTest = c.data;
    p.Cambio = c.cambio;
    p.FlClasse = c.classe;
    p.FlTipoRicerca = 1;
    p.Quantita = 3;
    p.IdUm = c.um;
    p.FattConv = c.fattConv;
    TDatiListino dati;
    LeggiPrezzoSconti(ctx, p, dati);
    // The price is checked through ConfrontaValori, not with ==, because results such as 12.40 x
    // 1.10 need not have an exact binary form. The second operand is parsed from text for the same
    // reason.
    EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, L(c.prezzo)), 0) << double(dati.Prezzo);
    EXPECT_EQ(dati.TipoListino, c.tipo);
    EXPECT_EQ(dati.TipoSconti, c.tipoSconti);
    EXPECT_EQ(dati.TipoDocRet, c.tipoDoc);
    EXPECT_EQ(dati.SerieDocRet, c.serie);
    EXPECT_EQ(dati.NumDocRet, c.numero);
    EXPECT_EQ(dati.DataDocRet, c.dataDoc);
    EXPECT_EQ(TestoLabelPrezzo(c.classe, dati, 0), QString::fromUtf8(c.label));
    // A list price or no price at all is left out here, since these two checks concern prices
    // taken from a document.
    if (c.tipo == 7 || c.tipo == 8 || c.tipo == 9) {
      // A box row's price is answered per piece, the product's unit.
      EXPECT_EQ(dati.IdUm, "NR");
      EXPECT_EQ(dati.DataListino, c.dataDoc);
    }
  }
  // No case may put a message on screen. The text after << is evaluated only on failure, so
  // front() is not called on an empty list.
  EXPECT_TRUE(messages->Shown().empty()) << messages->Shown().front().text.toStdString();
}

// The SQL Server procedure cannot run here: its text holds the three sources,
// and the call the procedure dataset sends is the dialect's.
TEST(LastPricesScripts, SqlServerTextAndCall) {
  // The fragments cover both sides, customers and suppliers, and the conditions that keep rows of
  // zero quantity and lump sums out. They are matched literally, so even a change of spacing in
  // the script breaks this test.
  const QString script = ScriptSistema(tdbSQLServer).join("\n");
  for (const char* part : {"FROM BolleCliRighe R JOIN BolleCliTeste T ON T.KBolleCliT = R.KBolleCliT",
                           "FROM FattureCliRighe R JOIN FattureCliTeste T ON T.KFattCliT = R.KFattCliT",
                           "FROM BolleForRighe R JOIN BolleForTeste T ON T.KBolleForT = R.KBolleForT",
                           "FROM FattureForRighe R JOIN FattureForTeste T ON T.KFattForT = R.KFattForT",
                           "FROM OrdiniCliRighe R JOIN OrdiniCliTeste T ON T.KOrdiniCliT = R.KOrdiniCliT",
                           "FROM OrdiniForRighe R JOIN OrdiniForTeste T ON T.KOrdiniForT = R.KOrdiniForT",
                           "FROM OfferteForRighe R JOIN OfferteForTeste T ON T.KOfferteForT = R.KOfferteForT",
                           "ORDER BY X.Fonte, X.DataDocumento DESC, X.Numero DESC, X.NumOrdine DESC",
                           "AND R.Quantita > 0", "AND ISNULL( R.FlPrezzoForf, 0 ) = 0", "IF @Tipo IN ( 7, 8, 9 )"})
    EXPECT_TRUE(script.contains(QString::fromLatin1(part))) << part;

  // The connection is given a type but is not opened: preparing the procedure and building its
  // call text need no server.
  TXDatabase server;
  server.SetTipoDataBase(tdbSQLServer);
  TXStoredProc proc;
  PreparaSpLeggiPrezzoSconti(proc, &server);
  QStringList marks;
  // One numbered mark for each declared parameter, starting from 1. The count comes from the
  // shared parameter list, so a parameter added there lengthens the expected call as well.
  for (int i = 1; i <= ParametriLeggiPrezzoSconti().size(); ++i) marks << QString(":xp%1").arg(i);
  EXPECT_EQ(proc.IDataSet()->StoredProcStatement(), "EXEC spLeggiPrezzoSconti " + marks.join(", "));
}

TAVO_INSTANTIATE_BACKENDS(LastPrices);

}  // namespace
