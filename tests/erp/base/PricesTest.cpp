// Price and discount look-up on both backends: the three company procedures
// (sources, contracts, scales), what the look-up does with their answer
// (currency, rounding, unit), the row assignment by calling mode and the
// failure of a look-up, which must leave the row as it was.
#include "erp/base/Prices.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/PriceProcedures.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "framework/shell/KMessages.h"
#include "support/InsertRow.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "BaseTestValues.h"
#include "CompanyTablesTemplate.h"
#include "erp/base/BaseMessages.h"

using namespace tavotest;

using basetest::L;
using basetest::Day;
using basetest::Dt;

namespace {

// A company in euro with prices in four decimals, a list in dollars, a
// product sold also by the box of 12, a customer contract by quantity and by
// price category, and a value scale.
class PriceLookup : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(baserules::BaseRulesTemplate());
    if (!db) GTEST_SKIP();
    company = baserules::OpenCompanyTables(*db);
    // The look-ups read the price decimals from this table through lkDivise. Keeping it apart from
    // Divise lets a later test use different decimals there and tell the two routes apart.
    company->ExecSQL("CREATE TABLE DiviseTest ( IdDivisa VARCHAR(3), DecPrezzo INTEGER )");
    for (
        const char* sql : {
            "INSERT INTO DiviseTest VALUES ( 'EUR', 4 )",
            "INSERT INTO DiviseTest VALUES ( 'USD', 2 )",
            "INSERT INTO Articoli ( IdProdotto, DsProdotto, IdUm1, IdUM2, FattConv12, Prezzo, Sconto1, Sconto2,"
            " Sconto3, Sconto4, Sconto5, IdCategoriaP ) VALUES ( 'VITE', 'Vite', 'NR', 'CF', 12, 0.5, 3, 0, 0, 0, 0,"
            " 'MINU' )",
            "INSERT INTO Articoli ( IdProdotto, DsProdotto, IdUm1, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4,"
            " Sconto5, IdCategoriaP ) VALUES ( 'DADO', 'Dado', 'NR', 0, 0, 0, 0, 0, 0, 'MINU' )",
            "INSERT INTO TipiListino ( IdListino, DsListino, FlTipoListino, IdDivisa ) VALUES ( 'L1', 'Base', 'V', '' )",
            "INSERT INTO TipiListino ( IdListino, DsListino, FlTipoListino, IdDivisa ) VALUES ( 'LUS', 'Dollari', "
            "'V', 'USD' )",
        }) {
      company->ExecSQL(sql);
    }
    // Price lists: L1 in euro, LUS in dollars with an euro twin.
    for (const auto& [k, listino, divisa] : std::vector<std::tuple<int, const char*, const char*>>{
             {1, "L1", "EUR"}, {2, "LUS", "USD"}, {3, "LUS", "EUR"}}) {
      // The code LUS has two headers, one for each currency, so the look-up has to choose by list
      // code and currency together.
      Insert("Listini", {{"KListino", k}, {"IdListino", listino}, {"IdDivisa", divisa}});
    }
    // Two periods that join without overlap: 0.4 to 31 May, then 0.45 with a 5 % discount from 1
    // June. The date of a look-up alone decides which one applies.
    Insert("ListiniD", {{"KListino", 1},
                        {"IdProdotto", "VITE"},
                        {"IdUm", "NR"},
                        {"DataInizio", Dt(2026, 1, 1)},
                        {"DataFine", Dt(2026, 5, 31)},
                        {"Prezzo", 0.4}});
    Insert("ListiniD", {{"KListino", 1},
                        {"IdProdotto", "VITE"},
                        {"IdUm", "NR"},
                        {"DataInizio", Dt(2026, 6, 1)},
                        {"DataFine", Dt(2100, 12, 31)},
                        {"Prezzo", 0.45},
                        {"Sconto1", 5}});
    // Both LUS rows are priced by the box and have no end date. The prices 6 and 5 show which
    // currency's list was read.
    Insert("ListiniD",
           {{"KListino", 2}, {"IdProdotto", "VITE"}, {"IdUm", "CF"}, {"DataInizio", Dt(2026, 1, 1)}, {"Prezzo", 6}});
    Insert("ListiniD",
           {{"KListino", 3}, {"IdProdotto", "VITE"}, {"IdUm", "CF"}, {"DataInizio", Dt(2026, 1, 1)}, {"Prezzo", 5}});
    // The end on 31 December 2026 matters: a look-up in January 2027 must pass over this row and
    // go on to the price list.
    Insert("ListiniCF", {{"IdContoTp", "CL"},
                         {"IdConto", "C2"},
                         {"IdProdotto", "VITE"},
                         {"IdUm", "NR"},
                         {"IdDivisa", ""},
                         {"DataValidita", Dt(2026, 1, 1)},
                         {"DataFine", Dt(2026, 12, 31)},
                         {"Prezzo", 0.42}});
    // Contracts: C1 by quantity for every destination (7) and for its
    // destination 2 (8), the agent A1's for 2026 (9), one for a zone only (10).
    for (const auto& [k, quantita, fine] : std::vector<std::tuple<int, int, QVariant>>{
             {7, 1, QVariant()}, {8, 0, QVariant()}, {9, 0, Dt(2026, 12, 31)}, {10, 0, QVariant()}}) {
      // Contract 7 is the one priced by quantity, and contract 9 the one with an end date. The
      // others leave the end null and stay valid.
      Insert("ContrattiT", {{"KContrattoT", k},
                            {"IdContratto", QString("K%1").arg(k)},
                            {"IdDivisa", ""},
                            {"DataInizio", Dt(2026, 1, 1)},
                            {"DataFine", fine},
                            {"FlQuantita", quantita},
                            {"FlUtilizzo", 0}});
    }
    for (const auto& [k, conto, destinazione, agente, zona] :
         std::vector<std::tuple<int, const char*, int, const char*, const char*>>{
             {7, "C1", 0, "", ""}, {8, "C1", 2, "", ""}, {9, "", 0, "A1", ""}, {10, "", 0, "", "Z1"}}) {
      // Each contract gets a single link row that says whom it is for: the account, the account
      // with one destination, an agent, or a zone.
      Insert("ContrattiR", {{"KContrattoR", k},
                            {"KContrattoT", k},
                            {"IdContoTp", "CL"},
                            {"IdConto", conto},
                            {"IdDestinazione", destinazione},
                            {"IdAgente", agente},
                            {"IdZona", zona},
                            {"IdAttivita", ""}});
    }
    struct ContractRow {
      int k;
      const char* prodotto;
      const char* categoria;
      int quantita;
      const char* um;
      double prezzo;
      int sconto;
    };
    // The key is counted up here, so rows can be added to the table below without numbering them.
    int kRiga = 0;
    // Contract 7 has two steps for VITE, from 0 and from 100 pieces, and a row for the category
    // MINU that also prices DADO. Contract 10 has the lowest price for VITE, so a zone contract
    // taken by mistake would show up at once.
    for (const ContractRow& r : std::vector<ContractRow>{{7, "VITE", "", 0, "NR", 0.38, 2},
                                                         {7, "VITE", "", 100, "NR", 0.35, 4},
                                                         {7, "", "MINU", 0, "NR", 0.2, 0},
                                                         {9, "VITE", "", 0, "", 0.41, 0},
                                                         {10, "VITE", "", 0, "NR", 0.1, 0}}) {
      Insert("ContrattiD", {{"KContrattoD", ++kRiga},
                            {"KContrattoT", r.k},
                            {"IdProdotto", r.prodotto},
                            {"IdCategoriaP", r.categoria},
                            {"QuantitaMin", r.quantita},
                            {"IdUm", r.um},
                            {"Prezzo", r.prezzo},
                            {"Sconto1", r.sconto}});
    }
    // In August 2026 the offer price of 0.3 competes with the list's 0.45. Outside that month it
    // must play no part.
    Insert("OfferteSpeciali", {{"IdProdotto", "VITE"},
                               {"DataInizio", QDateTime(QDate(2026, 8, 1), QTime(0, 0))},
                               {"DataFine", QDateTime(QDate(2026, 8, 31), QTime(0, 0))},
                               {"IdDivisa", ""},
                               {"IdUm", "NR"},
                               {"Prezzo", 0.3}});
    // One scale for everyone with steps at 0 and 1000, one for an activity, and one for account C1
    // that begins only at 500. The four discounts differ, so the result names the step that was
    // used.
    for (const auto& [conto, attivita, valore, sconto] : std::vector<std::tuple<const char*, const char*, int, int>>{
             {"", "", 0, 1}, {"", "", 1000, 2}, {"", "EDI", 0, 3}, {"C1", "", 500, 6}}) {
      Insert("ScontiScaglioni", {{"IdAttivita", attivita},
                                 {"IdContoTp", "CL"},
                                 {"IdConto", conto},
                                 {"IdDivisa", "EUR"},
                                 {"DataInizio", QDateTime(QDate(2026, 1, 1), QTime(0, 0))},
                                 {"ValoreMin", valore},
                                 {"Sconto1", sconto}});
    }

    // The last prices of DADO, which no other source prices for C4, C5, F1.
    Insert("FattureCliTeste", {{"KFattCliT", 1},
                               {"IdClienteTp", "CL"},
                               {"IdCliente", "C4"},
                               {"Serie", 1},
                               {"Numero", 45},
                               {"DataDocumento", Dt(2026, 3, 10)},
                               {"IdDivisa", "EUR"}});
    // DADO has no price of its own, so when no list is given and no contract fits, the look-up
    // reaches the documents. This row makes 12.4 the last sale price for C4.
    Insert("FattureCliRighe", {{"KFattCliR", 1},
                               {"KFattCliT", 1},
                               {"NumOrdine", 1},
                               {"IdProdotto", "DADO"},
                               {"IdUm", "NR"},
                               {"Quantita", 1},
                               {"Prezzo", 12.4}});
    Insert("OrdiniCliTeste", {{"KOrdiniCliT", 1},
                              {"IdClienteTp", "CL"},
                              {"IdCliente", "C5"},
                              {"Serie", 1},
                              {"Numero", 7},
                              {"DataDocumento", Dt(2026, 3, 1)},
                              {"IdDivisa", "EUR"}});
    // Customer C5 has an order but no invoice, so the look-up goes one step further than for C4
    // and answers 13.
    Insert("OrdiniCliRighe", {{"KOrdiniCliR", 1},
                              {"KOrdiniCliT", 1},
                              {"NumOrdine", 1},
                              {"IdProdotto", "DADO"},
                              {"IdUm", "NR"},
                              {"Quantita", 4},
                              {"Prezzo", 13}});
    Insert("OfferteForTeste", {{"KOfferteForT", 1},
                               {"IdFornitoreTp", "FO"},
                               {"IdFornitore", "F1"},
                               {"Serie", 1},
                               {"Numero", 3},
                               {"DataDocumento", Dt(2026, 2, 20)},
                               {"IdDivisa", "EUR"}});
    // A supplier's quotation request, reached by a look-up with account type FO and class 2.
    Insert("OfferteForRighe", {{"KOfferteForR", 1},
                               {"KOfferteForT", 1},
                               {"NumOrdine", 1},
                               {"IdProdotto", "DADO"},
                               {"IdUm", "NR"},
                               {"Quantita", 50},
                               {"Prezzo", 7.25}});

    // These settings are global to the program: they are cleared before being set and again in
    // TearDown, so that no test sees those of another.
    clearCompanySettings();
    ApplConfig.DivisaEuro = "EUR";
    ApplConfig.DivisaLire = "ITL";
    ApplConfig.FlMonetaConto = true;
    // The number of discounts a document row uses. The discounts after the third must stay
    // untouched when a price is assigned.
    ApplConfig.NumScontiR = 3;
    TDatiProtCont year;
    year.Esercizio = 2026;
    year.DataInizio = Day(2026, 1, 1);
    // The year reaches to the end of 2027, so the case dated 10 January 2027 still falls inside
    // it.
    year.DataFine = Day(2027, 12, 31);
    year.IdDivisa = "EUR";
    ASSERT_TRUE(addFiscalYear(year));
    lkDivise = std::make_unique<TXQuery>();
    lkDivise->SetDatabase(company.get());
    lkDivise->SetSQLText("SELECT IdDivisa, DecPrezzo FROM DiviseTest");
    // The procedures are prepared once for each test; the look-ups then just set parameters and
    // run them.
    PreparaSpLeggiPrezzoSconti(sp, company.get());
    PreparaSpCercaContratto(spContratto, company.get());
    PreparaSpLeggiScontiSI(spSconti, company.get());
    // The context borrows these objects and does not own them.
    ctx.spLeggiPrezzoSconti = &sp;
    ctx.lkDivise = lkDivise.get();
    ctx.IdDivisaGes = "EUR";
    ctx.DataLavoro = Day(2026, 7, 1);
  }
  void TearDown() override {
    // The query holds a plain pointer to the database, so it goes first and the database after it.
    lkDivise.reset();
    company.reset();
    clearCompanySettings();
    DatabaseTest::TearDown();
  }

  void Insert(const QString& table, const std::vector<std::pair<QString, QVariant>>& values) {
    InsertRow(*company, table, values);
  }

  // The common request: a customer, 10 pieces of VITE, rate 1 and conversion factor 1. A test
  // changes the one or two members it is about, so a difference in the answer has a single cause.
  TXParamLeggiPrezzoListino Param(const QString& conto, const QString& listino, DayNumber data,
                                  const QString& divisa = "EUR") {
    TXParamLeggiPrezzoListino p;
    p.IdContoTp = "CL";
    p.IdConto = conto;
    p.IdListino = listino;
    p.IdProdotto = "VITE";
    p.IdDivisa = divisa;
    p.DataTest = data;
    p.Cambio = 1;
    p.FlClasse = 1;
    p.FlTipoRicerca = 1;
    p.Quantita = 10;
    p.IdUm = "NR";
    p.FattConv = 1;
    return p;
  }

  std::unique_ptr<TXDatabase> company;
  std::unique_ptr<TXQuery> lkDivise;
  TXStoredProc sp, spContratto, spSconti;
  XContestoPrezzi ctx;
  std::shared_ptr<TRecordingMessagePresenter> messages = std::make_shared<TRecordingMessagePresenter>();
  // Declared after the recorder it is built from. Messages are collected while it lives, instead
  // of being shown.
  ScopedMessagePresenter presenter{messages};
};

// The sources are tried in a fixed order, and each case leaves one more of them without an answer:
// contract, special offer, account price, price list, product, then the last documents. The codes
// expected in tipo are 4, 5, 1, 2, 3 and then 7, 8, 9 for sale, order and quotation request.
TEST_P(PriceLookup, TheFirstSourceWithAPriceWins) {
  struct Case {
    const char* name;
    QString conto;
    QString agente;
    QString listino;
    DayNumber data;
    long double quantita;
    // Prices are given as text and converted by L, so the expected value does not pass through a
    // double first.
    const char* prezzo;
    int tipo;
    // Where the discounts came from, or -1 when the source that set the price has none. The list
    // row from June has 5 % and gives 2; the earlier one has none and gives -1.
    int tipoSconti;
    int contratto;
    // Members with a default come last, so a case names them only when it differs from a customer
    // asking for VITE.
    QString prodotto = "VITE";
    QString tipoConto = "CL";
    int classe = 1;
  };
  // Neighbouring cases differ in one input. For C1 the quantity 150 passes the step at 100 and
  // moves the price from 0.38 to 0.35; for C3 the date alone moves it from 0.45 to 0.4, and before
  // any list row starts to the product's 0.5.
  const std::vector<Case> cases = {
      {"contract", "C1", "", "L1", Day(2026, 7, 1), 10, "0.38", 4, 4, 7},
      {"quantity scale of the contract", "C1", "", "L1", Day(2026, 7, 1), 150, "0.35", 4, 4, 7},
      {"agent contract", "C9", "A1", "L1", Day(2026, 7, 1), 10, "0.41", 4, -1, 9},
      {"special offer", "C3", "", "L1", Day(2026, 8, 10), 10, "0.3", 5, -1, 0},
      {"account price", "C2", "", "L1", Day(2026, 7, 1), 10, "0.42", 1, -1, 0},
      {"contract row of the price category", "C1", "", "L1", Day(2026, 7, 1), 10, "0.2", 4, -1, 7, "DADO"},
      {"account price ended", "C2", "", "L1", Day(2027, 1, 10), 10, "0.45", 2, 2, 0},
      {"latest list price", "C3", "", "L1", Day(2026, 7, 1), 10, "0.45", 2, 2, 0},
      {"earlier list price", "C3", "", "L1", Day(2026, 3, 1), 10, "0.4", 2, -1, 0},
      {"list row not yet started", "C3", "", "L1", Day(2025, 12, 31), 10, "0.5", 3, 3, 0},
      {"product price", "C3", "", "", Day(2026, 7, 1), 10, "0.5", 3, 3, 0},
      {"last sale", "C4", "", "", Day(2026, 3, 15), 10, "12.4", 7, -1, 0, "DADO"},
      {"last order", "C5", "", "", Day(2026, 3, 15), 10, "13", 8, -1, 0, "DADO"},
      {"last quotation request", "F1", "", "", Day(2026, 3, 15), 10, "7.25", 9, -1, 0, "DADO", "FO", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXParamLeggiPrezzoListino p = Param(c.conto, c.listino, c.data);
    p.IdAgente = c.agente;
    p.Quantita = c.quantita;
    p.IdProdotto = c.prodotto;
    p.IdContoTp = c.tipoConto;
    p.FlClasse = c.classe;
    // A new result for each case, so nothing of an earlier answer can be mistaken for this one.
    TDatiListino dati;
    LeggiPrezzoSconti(ctx, p, dati);
    EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, L(c.prezzo)), 0) << double(dati.Prezzo);
    EXPECT_EQ(dati.TipoListino, c.tipo);
    EXPECT_EQ(dati.TipoSconti, c.tipoSconti);
    EXPECT_EQ(dati.CodContratto, c.contratto);
    EXPECT_EQ(dati.IdDivisa, "EUR");
    // True means that the price found is already in the currency of the document and needed no
    // conversion.
    EXPECT_TRUE(dati.FlagDivisa);
    EXPECT_EQ(dati.IdUm, "NR");
  }
  EXPECT_TRUE(messages->Shown().empty());
}

// The look-up reads the procedure without its dataset; the procedure opened
// as a dataset (other servers, other callers) gives the same answer.
TEST_P(PriceLookup, DirectCallAndProcedureDatasetAgree) {
  struct Case {
    const char* name;
    QString conto, listino, prodotto;
    DayNumber data;
  };
  const std::vector<Case> cases = {{"contract", "C1", "L1", "VITE", Day(2026, 7, 1)},
                                   {"special offer", "C3", "L1", "VITE", Day(2026, 8, 10)},
                                   {"account price", "C2", "L1", "VITE", Day(2026, 7, 1)},
                                   {"nothing found", "C3", "L1", "DADO", Day(2026, 7, 1)}};
  // Each request is answered twice, first by LeggiPrezzoSconti and then by opening the procedure
  // as a dataset, and the two answers are compared field by field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXParamLeggiPrezzoListino p = Param(c.conto, c.listino, c.data);
    p.IdProdotto = c.prodotto;
    TDatiListino dati;
    LeggiPrezzoSconti(ctx, p, dati);

    const QDateTime zero = dateTimeFromDayNumber(0);
    // The values to return are parameters as well and need starting values. A look-up that finds
    // nothing hands them back as they are: price 0 and -1 for both source codes.
    const std::vector<std::pair<const char*, QVariant>> inputs = {{"IdListino", p.IdListino},
                                                                  {"IdContoTp", p.IdContoTp},
                                                                  {"IdConto", p.IdConto},
                                                                  {"IdDestinazione", 0},
                                                                  {"IdProdotto", p.IdProdotto},
                                                                  {"IdUm", p.IdUm},
                                                                  {"FattConv", 1},
                                                                  {"IdDivisa", p.IdDivisa},
                                                                  {"IdDivisaGes", "EUR"},
                                                                  {"DataRicerca", dateTimeFromDayNumber(p.DataTest)},
                                                                  {"Quantita", 10},
                                                                  {"IdAgente", ""},
                                                                  {"FlClasse", 1},
                                                                  {"FlTipoRicerca", 1},
                                                                  {"RetPrezzo", 0},
                                                                  {"RetSconto1", 0},
                                                                  {"RetSconto2", 0},
                                                                  {"RetSconto3", 0},
                                                                  {"RetSconto4", 0},
                                                                  {"RetSconto5", 0},
                                                                  {"RetDataValid", zero},
                                                                  {"DataDocRet", zero},
                                                                  {"RetTipoLis", -1},
                                                                  {"RetTipoSc", -1},
                                                                  {"_KContratto", 0},
                                                                  {"_FlQuantita", 0},
                                                                  {"RetFlScontiCM", 0},
                                                                  {"RetFlScontiCF", 0},
                                                                  {"TipoDocRet", 0},
                                                                  {"SerieDocRet", 0},
                                                                  {"NumDocRet", 0}};
    for (const auto& [name, value] : inputs) sp.ParamByName(name)->SetValue(value);
    // Clear sets these two to null instead of an empty text, so they have to be handled apart from
    // the loop.
    sp.ParamByName("RetDivisa")->Clear();
    sp.ParamByName("RetIdUm")->Clear();
    sp.Open();
    ASSERT_FALSE(sp.IsEmpty());
    EXPECT_EQ(ConfrontaValori(6, sp.FieldByName("RetPrezzo")->AsFloat(), dati.Prezzo), 0);
    EXPECT_EQ(ConfrontaValori(6, sp.FieldByName("RetSconto1")->AsFloat(), dati.Sconto1), 0);
    EXPECT_EQ(sp.FieldByName("RetTipoLis")->AsInteger(), dati.TipoListino);
    EXPECT_EQ(sp.FieldByName("RetTipoSc")->AsInteger(), dati.TipoSconti);
    EXPECT_EQ(sp.FieldByName("_KContratto")->AsInteger(), dati.CodContratto);
    EXPECT_EQ(sp.FieldByName("_FlQuantita")->AsInteger(), dati.FlQuantita);
    // The procedure returns a date and the look-up a day number, so the date is converted before
    // they are compared.
    EXPECT_EQ(sqlrows::DayOf(sp.FieldByName("RetDataValid")->Value()), dati.DataListino);
    EXPECT_EQ(sp.FieldByName("RetIdUm")->AsString(), dati.IdUm);
    if (dati.TipoListino != 3) {
      EXPECT_EQ(sp.FieldByName("RetDivisa")->AsString(), dati.IdDivisa);
    }
    // Closed before the next case sets its parameters, since an open dataset would still show the
    // old answer.
    sp.Close();
  }
}

TEST_P(PriceLookup, NothingFoundAnswersTheStartingValues) {
  TXParamLeggiPrezzoListino p = Param("C3", "L1", Day(2026, 7, 1));
  // DADO is in no price list, its own price is 0, and C3 has neither a contract nor earlier
  // documents, so every source is passed over.
  p.IdProdotto = "DADO";
  TDatiListino dati;
  LeggiPrezzoSconti(ctx, p, dati);
  EXPECT_EQ(dati.Prezzo, 0);
  // Nothing found is told by -1. A caller must test this code and not the price, which is 0.
  EXPECT_EQ(dati.TipoListino, -1);
  EXPECT_EQ(dati.TipoSconti, -1);
  EXPECT_EQ(dati.DataListino, 0);
  EXPECT_EQ(dati.CodContratto, 0);
  EXPECT_EQ(dati.FlScontiCM, 0);
}

TEST_P(PriceLookup, CurrencyAndUnitConversions) {
  // The product's own price is in euro even for a dollar document: divided
  // by the dollar's factor (1 / 1.25) and rounded to the dollar's 2 decimals.
  TDatiListino dati;
  TXParamLeggiPrezzoListino p = Param("C3", "", Day(2026, 7, 1), "USD");
  // The rate is dollars for one euro: 0.5 x 1.25 = 0.625, which becomes 0.63 at two decimals.
  p.Cambio = L("1.25");
  LeggiPrezzoSconti(ctx, p, dati);
  EXPECT_EQ(dati.TipoListino, 3);
  // False tells the caller that the price was found in another currency, and IdDivisa then names
  // the currency of the source, not that of the document.
  EXPECT_FALSE(dati.FlagDivisa);
  EXPECT_EQ(dati.IdDivisa, "EUR");
  EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, L("0.63")), 0) << double(dati.Prezzo);

  // A dollar list for a dollar document: no conversion, and the box price
  // stays a box price for a box row whatever the letter case.
  p = Param("C3", "LUS", Day(2026, 7, 1), "USD");
  // Written in lower case while the list has CF. If the two were taken for different units, the
  // price of 6 would be multiplied by 12 and come out as 72.
  p.IdUm = "cf";
  p.FattConv = 12;
  LeggiPrezzoSconti(ctx, p, dati);
  EXPECT_TRUE(dati.FlagDivisa);
  EXPECT_EQ(dati.IdDivisa, "USD");
  EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, 6), 0);
  // The same code for an euro document: its euro list, not the dollar one.
  p.IdDivisa = "EUR";
  // The result object is used again: a look-up has to overwrite whatever the last one left in it.
  LeggiPrezzoSconti(ctx, p, dati);
  EXPECT_TRUE(dati.FlagDivisa);
  EXPECT_EQ(dati.IdDivisa, "EUR");
  EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, 5), 0);

  // A price per piece for a row in boxes of 12: multiplied by the factor.
  p = Param("C3", "L1", Day(2026, 7, 1));
  p.IdUm = "CF";
  p.FattConv = 12;
  LeggiPrezzoSconti(ctx, p, dati);
  // The unit returned is that of the price row, NR, although the request was for boxes. The price
  // itself is already converted: 0.45 x 12 = 5.4.
  EXPECT_EQ(dati.IdUm, "NR");
  EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, L("5.4")), 0) << double(dati.Prezzo);
  // Factor 0: no conversion.
  p.FattConv = 0;
  // Multiplying by 0 would wipe out the price, so a factor of 0 counts as no factor and 0.45
  // stays.
  LeggiPrezzoSconti(ctx, p, dati);
  EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, L("0.45")), 0);

  // A dollar price with no rate: the message, and price 0 with the discounts kept.
  p = Param("C3", "L1", Day(2026, 7, 1), "USD");
  p.Cambio = 0;
  // A missing rate is not an exception: the message is shown and the call returns. A caller sees a
  // price of 0 next to a valid discount of 5.
  LeggiPrezzoSconti(ctx, p, dati);
  ASSERT_EQ(messages->Shown().size(), 1u);
  EXPECT_EQ(messages->Shown().back().text, basemsg::kCambioZero);
  EXPECT_EQ(dati.Prezzo, 0);
  EXPECT_EQ(ConfrontaValori(6, dati.Sconto1, 5), 0);
}

TEST_P(PriceLookup, UnknownCurrencyAndFailingProcedure) {
  TDatiListino dati;
  // C1 has a contract price for this date, so the empty result is due to the unknown currency
  // alone. The user gets a message and the caller no exception.
  LeggiPrezzoSconti(ctx, Param("C1", "L1", Day(2026, 7, 1), "XYZ"), dati);
  ASSERT_EQ(messages->Shown().size(), 1u);
  EXPECT_EQ(messages->Shown().back().text, "Codice divisa <XYZ> non valido");
  EXPECT_EQ(dati.TipoListino, -1);
  EXPECT_EQ(dati.Prezzo, 0);

  // A procedure that cannot read its tables raises its message.
  company->ExecSQL("DROP TABLE Listini");
  // A failure of the procedure itself is raised, so it cannot be confused with a price that was
  // not found.
  EXPECT_THROW(LeggiPrezzoSconti(ctx, Param("C3", "L1", Day(2026, 7, 1)), dati), XException);
}

// The contract is searched by account and destination, then by account, then by agent. The call
// also tells whether that contract is priced by quantity.
TEST_P(PriceLookup, ContractSearch) {
  struct Case {
    const char* name;
    QString conto;
    int destinazione;
    QString agente;
    DayNumber data;
    int contratto;
    int quantita;
  };
  // In the second case contracts 7, 8 and 9 could all apply; the one made for destination 2 wins.
  // Contract 10 is bound to a zone, so an account without any other contract gets 0 and not 10.
  const std::vector<Case> cases = {
      {"account, every destination", "C1", 0, "", Day(2026, 7, 1), 7, 1},
      {"account and its destination", "C1", 2, "A1", Day(2026, 7, 1), 8, 0},
      {"agent", "C5", 0, "A1", Day(2026, 7, 1), 9, 0},
      {"agent contract ended", "C5", 0, "A1", Day(2027, 1, 10), 0, 0},
      {"a zone's contract is not general", "C5", 0, "", Day(2026, 7, 1), 0, 0},
      {"before every start", "C1", 0, "", Day(2025, 12, 31), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXParamCercaContratto p;
    p.IdDivisa = "EUR";
    p.IdContoTp = "CL";
    p.IdConto = c.conto;
    p.IdDestinazione = c.destinazione;
    p.IdAgente = c.agente;
    p.DataDocumento = c.data;
    // The value -5 is no possible answer, so a 0 found afterwards was written by the call.
    int k = -5, q = -5;
    EXPECT_TRUE(CercaContrattoCliFor(spContratto, p, k, q));
    EXPECT_EQ(k, c.contratto);
    EXPECT_EQ(q, c.quantita);
  }
  company->ExecSQL("DROP TABLE ContrattiT");
  TXParamCercaContratto p;
  int k = 1, q = 1;
  // Unlike the price look-up, a failing contract search raises nothing and shows nothing: it
  // returns false. The values k and q began at 1, so the zeros below show that a failure also
  // clears them.
  EXPECT_FALSE(CercaContrattoCliFor(spContratto, p, k, q));
  EXPECT_EQ(k, 0);
  EXPECT_EQ(q, 0);
  EXPECT_TRUE(messages->Shown().empty());
}

// The scale is chosen by the value of the document. The most specific scale with a step at or
// below that value wins: account, then activity, then the general one.
TEST_P(PriceLookup, ValueScales) {
  struct Case {
    const char* name;
    QString attivita;
    QString conto;
    const char* valore;
    int sconto;
    int trovato;
  };
  // A step begins at its own value: 999.99 still gets 1 % and 1000 gets 2 %. For C1 a value of 100
  // is below the account's first step at 500, so the search goes on to the activity's 3 %.
  const std::vector<Case> cases = {
      {"general, first step", "", "C3", "999.99", 1, 1},
      {"general, second step", "", "C3", "1000", 2, 1},
      {"activity before general", "EDI", "C3", "5000", 3, 1},
      {"account before activity", "EDI", "C1", "600", 6, 1},
      {"account below its step: the activity", "EDI", "C1", "100", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Impossible starting values, so each output checked below must have been written by the call.
    long double s1 = -1, s2 = -1, s3 = -1, s4 = -1, s5 = -1;
    int trovato = -9;
    LeggiScontiSI(spSconti, c.attivita, "CL", c.conto, "EUR", Day(2026, 7, 1), L(c.valore), s1, s2, s3, s4, s5,
                  trovato);
    EXPECT_EQ(ConfrontaValori(6, s1, c.sconto), 0) << double(s1);
    EXPECT_EQ(s2, 0);
    EXPECT_EQ(trovato, c.trovato);
  }
  long double s1 = -1, s2 = -1, s3 = -1, s4 = -1, s5 = -1;
  int trovato = -9;
  // The scales are in euro, so a request in dollars finds none: the flag is 0 and the discount is
  // set to 0.
  LeggiScontiSI(spSconti, "", "CL", "C3", "USD", Day(2026, 7, 1), 100, s1, s2, s3, s4, s5, trovato);
  EXPECT_EQ(trovato, 0);
  EXPECT_EQ(s1, 0);
  company->ExecSQL("DROP TABLE ScontiScaglioni");
  LeggiScontiSI(spSconti, "", "CL", "C3", "EUR", Day(2026, 7, 1), 100, s1, s2, s3, s4, s5, trovato);
  // The flag has three answers: 1 for found, 0 for no scale and -1 for a failed read. The caller
  // has to check it, as no exception is raised.
  EXPECT_EQ(trovato, -1);
}

// An order header and its row, in memory.
class PriceRow : public PriceLookup {
 protected:
  void SetUp() override {
    PriceLookup::SetUp();
    // A skip in the base SetUp returns from that function only, so this one goes on. Without the
    // check it would use a database that was never opened.
    if (!company) return;
    for (auto [n, t] : std::vector<std::pair<const char*, TFieldType>>{{"IdCliente", ftWideString},
                                                                       {"IdClienteTp", ftWideString},
                                                                       {"IdDestinazione", ftInteger},
                                                                       {"IdDivisa", ftWideString},
                                                                       {"IdAgente1", ftWideString},
                                                                       {"DataDocumento", ftDateTime},
                                                                       {"Cambio", ftFloat},
                                                                       {"IdListino", ftWideString}}) {
      // Text fields get a length of 20; the other types have a fixed size and take 0.
      testa.FieldDefs().Add(n, t, t == ftWideString ? 20 : 0);
    }
    for (auto [n, t] : std::vector<std::pair<const char*, TFieldType>>{{"IdProdotto", ftWideString},
                                                                       {"IdUm", ftWideString},
                                                                       {"Quantita", ftFloat},
                                                                       {"QuantitaOrd", ftFloat},
                                                                       {"FattConvProd", ftFloat},
                                                                       {"IdListino", ftWideString},
                                                                       {"TipoRigo", ftInteger},
                                                                       {"Prezzo", ftFloat},
                                                                       {"Sconto1", ftFloat},
                                                                       {"Sconto2", ftFloat},
                                                                       {"Sconto3", ftFloat},
                                                                       {"Sconto4", ftFloat},
                                                                       {"Sconto5", ftFloat}}) {
      righe.FieldDefs().Add(n, t, t == ftWideString ? 20 : 0);
    }
    for (auto n : {"IdProdotto", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"}) {
      articolo.FieldDefs().Add(n, QString(n) == "IdProdotto" ? ftWideString : ftFloat,
                               QString(n) == "IdProdotto" ? 20 : 0);
    }
    testa.CreateDataSet();
    righe.CreateDataSet();
    articolo.CreateDataSet();
    testa.Append();
    // The header starts with C3, who has no contract, so the first price comes from list L1. A
    // test that needs a contract changes the customer to C1.
    testa.FieldByName("IdCliente")->SetAsString("C3");
    testa.FieldByName("IdClienteTp")->SetAsString("CL");
    testa.FieldByName("IdDestinazione")->SetAsInteger(0);
    testa.FieldByName("IdDivisa")->SetAsString("EUR");
    testa.FieldByName("IdAgente1")->SetAsString("");
    testa.FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    testa.FieldByName("Cambio")->SetAsFloat(1);
    testa.FieldByName("IdListino")->SetAsString("L1");
    testa.Post();
    righe.Append();
    righe.FieldByName("IdProdotto")->SetAsString("VITE");
    righe.FieldByName("IdUm")->SetAsString("NR");
    righe.FieldByName("Quantita")->SetAsFloat(0);
    righe.FieldByName("QuantitaOrd")->SetAsFloat(10);
    righe.FieldByName("FattConvProd")->SetAsFloat(1);
    righe.FieldByName("TipoRigo")->SetAsInteger(1);
    // Price 9 and discount 50 come from no source in the test data, so a field that still has them
    // was not touched.
    righe.FieldByName("Prezzo")->SetAsFloat(9);
    for (int k = 1; k <= 5; ++k) righe.FieldByName(QString("Sconto%1").arg(k))->SetAsFloat(50);
    righe.Post();
    articolo.Append();
    articolo.FieldByName("IdProdotto")->SetAsString("VITE");
    // Discounts 1 to 5, all different and unlike those of the list, so the test can tell which of
    // the two sets ended up in the row.
    for (int k = 1; k <= 5; ++k) articolo.FieldByName(QString("Sconto%1").arg(k))->SetAsFloat(k);
    articolo.Post();
    // Copies the context with its pointers, so it has to come after the base SetUp has filled it.
    row.prezzi = ctx;
    row.spCercaContratto = &spContratto;
    row.db = company.get();
    row.NumScontiR = 3;
    row.DivisaEuro = "EUR";
  }
  long double Value(const char* name) { return righe.FieldByName(name)->AsFloat(); }
  // Shortens the calls to what the tests vary: document type, calling mode, and the contract key
  // and quantity flag, which the call also writes back.
  bool Assign(int tipoDoc, int modo, TDatiListino& dati, int& k, int& q) {
    return AssegnaPrezzoRigoDoc(row, &testa, &righe, &articolo, tipoDoc, 0, modo, k, q, dati);
  }

  TXCustomClientDataSet testa, righe, articolo;
  XContestoPrezzoRigo row;
};

TEST_P(PriceRow, OrderRowByCallingMode) {
  TDatiListino dati;
  int k = 0, q = 0;
  // Mode 0: the product's discounts first, then those found (list L1: 5, 0, 0).
  ASSERT_TRUE(Assign(2, 0, dati, k, q));
  // The row is left in edit state for the caller to post. The tests below count on that when they
  // set the price without calling Edit first.
  EXPECT_EQ(righe.State(), dsEdit);
  EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), L("0.45")), 0);
  EXPECT_EQ(ConfrontaValori(6, Value("Sconto1"), 5), 0);
  // The product's second discount is 2, but the list price brings its own set of 5, 0, 0 that
  // replaces the product's, zeros included.
  EXPECT_EQ(Value("Sconto2"), 0);
  EXPECT_EQ(Value("Sconto3"), 0);
  EXPECT_EQ(ConfrontaValori(6, Value("Sconto4"), 50), 0) << "beyond the discounts in use";

  // Mode 1 without offer or quantity contract: the row stays, the look-up is filled.
  righe.FieldByName("Prezzo")->SetAsFloat(9);
  ASSERT_TRUE(Assign(2, 1, dati, k, q));
  EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), 9), 0);
  // Mode 1 leaves an ordinary list price out of the row but still returns it: type 2 is the price
  // list.
  EXPECT_EQ(dati.TipoListino, 2);

  // Mode 1 with the customer's quantity contract: price and discounts.
  testa.Edit();
  testa.FieldByName("IdCliente")->SetAsString("C1");
  testa.Post();
  // Set back to 0, so that the 7 below is the result of this call and not of an earlier one.
  k = 0;
  ASSERT_TRUE(Assign(2, 1, dati, k, q));
  EXPECT_EQ(k, 7);
  EXPECT_EQ(q, 1);
  // Ten pieces fall in the first step of contract 7, which has price 0.38 and discount 2. Because
  // the contract is priced by quantity, mode 1 now writes the row.
  EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), L("0.38")), 0);
  EXPECT_EQ(ConfrontaValori(6, Value("Sconto1"), 2), 0);

  // Mode 2 only looks up.
  righe.FieldByName("Prezzo")->SetAsFloat(9);
  ASSERT_TRUE(Assign(2, 2, dati, k, q));
  // The contract price would be found here as well, yet the row keeps the 9 set just before.
  EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), 9), 0);
  EXPECT_TRUE(messages->Shown().empty());
}

TEST_P(PriceRow, UnknownTypeMissingFieldAndFailingLookUp) {
  TDatiListino dati;
  int k = 0, q = 0;
  // An unknown document type is reported by a message but still returns true, so the result alone
  // does not tell the caller that a price was assigned.
  EXPECT_TRUE(Assign(7, 0, dati, k, q));
  ASSERT_EQ(messages->Shown().size(), 1u);
  EXPECT_EQ(messages->Shown().back().text, "Tipo documento 7 non valido per il calcolo del prezzo");
  EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), 9), 0);
  EXPECT_EQ(ConfrontaValori(6, Value("Sconto1"), 50), 0);

  // A supplier document on a customer header: the missing field is shown, false.
  EXPECT_FALSE(Assign(10, 0, dati, k, q));
  EXPECT_EQ(messages->Shown().size(), 2u);

  // The look-up fails: the row keeps its price and discounts, the caller gets the message.
  company->ExecSQL("DROP TABLE Listini");
  try {
    // The look-up has to finish before the first field is written. If the product's discounts were
    // assigned before it, they would remain in the row after a failure.
    Assign(2, 0, dati, k, q);
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_FALSE(e.Message().isEmpty());
  }
  EXPECT_EQ(ConfrontaValori(6, Value("Prezzo"), 9), 0);
  EXPECT_EQ(ConfrontaValori(6, Value("Sconto1"), 50), 0);
}

TEST_P(PriceLookup, SpecialOffers) {
  // The first and the last day both belong to the offer, and the product code is matched without
  // regard to letter case.
  EXPECT_TRUE(CheckOfferteSpeciali(*company, "VITE", Day(2026, 8, 1)));
  EXPECT_TRUE(CheckOfferteSpeciali(*company, "vite", Day(2026, 8, 31)));
  EXPECT_FALSE(CheckOfferteSpeciali(*company, "VITE", Day(2026, 9, 1)));
  // The quotes are part of the product code being searched. No product has such a code, so the
  // answer is false even on a day when the offer runs.
  EXPECT_FALSE(CheckOfferteSpeciali(*company, "VITE' OR ''='", Day(2026, 8, 10)));
}

// Plain rules without a database.
TEST(PriceRules, ConvPrezzoProdotto) {
  struct Case {
    const char* prezzo;
    const char* vecchio;
    const char* nuovo;
    int dec;
    const char* atteso;
  };
  // The price is divided by the old factor and multiplied by the new one, then rounded: 10 / 3 x 1
  // = 3.33 at two decimals. With equal factors it is returned as it is, without rounding, and an
  // old factor of 0 also leaves it alone, which avoids a division by zero.
  for (const Case& c : std::vector<Case>{{"0.45", "1", "12", 4, "5.4"},
                                         {"5.4", "12", "1", 4, "0.45"},
                                         {"10", "3", "1", 2, "3.33"},
                                         {"7.123456", "1", "1", 2, "7.123456"},
                                         {"7", "0", "5", 2, "7"}}) {
    EXPECT_EQ(ConfrontaValori(6, ConvPrezzoProdotto(L(c.prezzo), L(c.vecchio), L(c.nuovo), c.dec), L(c.atteso)), 0)
        << c.prezzo << " " << c.vecchio << " " << c.nuovo;
  }
}

TEST(PriceRules, LabelOfThePriceSource) {
  struct Case {
    int tipo;
    int flTipo;
    int classe;
    const char* testo;
  };
  // The same source code has two meanings. With flTipo 1 code 1 is the list and 2 the product;
  // with flTipo 0 they are 2 and 3, and 1 is the customised price. The class changes the text for
  // code 7 alone, and codes without a label give an empty text.
  for (const Case& c : std::vector<Case>{{1, 1, 1, "(Listino)"},
                                         {2, 1, 1, "(Prodotto)"},
                                         {3, 1, 1, ""},
                                         {-99, 1, 1, "(In modifica)"},
                                         {1, 0, 1, "(Personalizzato)"},
                                         {2, 0, 1, "(Listino)"},
                                         {3, 0, 1, "(Prodotto)"},
                                         {4, 0, 1, "(Contratto)"},
                                         {5, 0, 1, "(Off. speciale)"},
                                         {7, 0, 1, "(Ult. vendita)"},
                                         {7, 0, 2, "(Ult. acquisto)"},
                                         {7, 0, 5, "(Ult. ven/acq)"},
                                         {8, 0, 1, "(Ult. Ordine)"},
                                         {9, 0, 1, "(Ultima RDO)"},
                                         {-99, 0, 1, "(In modifica)"},
                                         {6, 0, 1, ""},
                                         {-1, 0, 1, ""}}) {
    TDatiListino d;
    d.TipoListino = c.tipo;
    EXPECT_EQ(TestoLabelPrezzo(c.classe, d, c.flTipo), QString(c.testo)) << c.tipo << " " << c.flTipo;
  }
}

TEST(PriceRules, DiscountFieldsInUse) {
  TXCustomClientDataSet ds;
  for (int k = 1; k <= 5; ++k) ds.FieldDefs().Add(QString("Sconto%1").arg(k), ftFloat);
  ds.CreateDataSet();
  ds.Append();
  for (int k = 1; k <= 5; ++k) ds.FieldByName(QString("Sconto%1").arg(k))->SetAsFloat(0);
  // The last argument is the number of discounts in use: the first three are written and the 4 and
  // 5 passed along are dropped.
  AssegnaSconti(&ds, "Sconto", 1, 2, 3, 4, 5, 3);
  EXPECT_EQ(ds.FieldByName("Sconto3")->AsFloat(), 3);
  EXPECT_EQ(ds.FieldByName("Sconto4")->AsFloat(), 0);
  EXPECT_TRUE(ScontiAssegnati(&ds, "Sconto", 3));
  // With no discounts in use there is nothing to look at, so the answer is false although the
  // fields are filled.
  EXPECT_FALSE(ScontiAssegnati(&ds, "Sconto", 0));
  // Now all five are in use: the first three go back to 0 and the last two become 9. The two
  // checks below therefore depend just on how many fields are looked at.
  AssegnaSconti(&ds, "Sconto", 0, 0, 0, 9, 9, 5);
  EXPECT_FALSE(ScontiAssegnati(&ds, "Sconto", 3)) << "Sconto4 is beyond the three in use";
  EXPECT_TRUE(ScontiAssegnati(&ds, "Sconto", 4));
}

}  // namespace

namespace {

// The SQL Server procedures cannot run here: their text must declare the
// parameters in the order the callers bind them, as the other backends do.
TEST(PriceProcedureScripts, SqlServerTextDeclaresTheCallersParameters) {
  // The script comes as a list of batches, and each procedure is looked for in all of them.
  const QStringList batches = ScriptSistema(tdbSQLServer);
  auto header = [&](const QString& name) -> QStringList {
    for (const QString& b : batches) {
      // The line break after the name ends the match there, so a procedure whose name merely
      // begins with the same text is not taken.
      const int at = b.indexOf("CREATE PROCEDURE dbo." + name + "\n");
      if (at < 0) continue;
      // Cut at the AS line that ends the declaration: variables in the body start with @ too and
      // would be counted as parameters.
      const QString head = b.mid(at, b.indexOf("\nAS\n", at) - at);
      QStringList names;
      static const QRegularExpression param("@(\\w+) ");
      for (auto it = param.globalMatch(head); it.hasNext();) names << it.next().captured(1);
      return names;
    }
    // A procedure that is not in the script gives an empty list, which then fails the comparison
    // with the names expected.
    return {};
  };
  // Compares names and order. Parameters bound by position would otherwise put values in the wrong
  // place without any error.
  EXPECT_EQ(header("spLeggiPrezzoSconti"), ParametriLeggiPrezzoSconti());
  EXPECT_EQ(header("spCercaContratto"),
            QStringList({"IdDivisa", "IdContoTp", "IdConto", "IdDestinazione", "IdAgente", "Data"}));
  EXPECT_EQ(header("spLeggiScontiSI"),
            QStringList({"IdAttivita", "IdContoTp", "IdConto", "IdDivisa", "Data", "Valore"}));
  // PostgreSQL declares the same parameters, prefixed and in lower case.
  const QString pg = ScriptSistema(tdbPostgreSQL).join("\n");
  const int at = pg.indexOf("FUNCTION spleggiprezzosconti(");
  ASSERT_GE(at, 0);
  // For PostgreSQL the parameters stand between the function name and RETURNS, so the body is
  // again left out.
  const QString head = pg.mid(at, pg.indexOf("RETURNS", at) - at);
  QStringList names;
  static const QRegularExpression param("p_(\\w+) ");
  for (auto it = param.globalMatch(head); it.hasNext();) names << it.next().captured(1);
  QStringList expected;
  // Underscores are removed and the rest is put in lower case before comparing, so a name like
  // _KContratto is expected as kcontratto after the p_ prefix.
  for (const QString& n : ParametriLeggiPrezzoSconti()) expected << QString(n).remove('_').toLower();
  EXPECT_EQ(names, expected);
}

}  // namespace

namespace {

// Without the currencies lookup the currency's decimals come from Divise.
TEST_P(PriceLookup, DecimalsFromTheCurrenciesTableWithoutLookup) {
  // One decimal here against four in DiviseTest, so the rounding of the price reveals which table
  // was read.
  company->ExecSQL("INSERT INTO Divise ( IdDivisa, DsDivisa, DecValore, DecPrezzo ) VALUES ( 'EUR', 'Euro', 2, 1 )");
  // A null lookup is allowed and means that the decimals are read from Divise through the database
  // connection.
  ctx.lkDivise = nullptr;
  TDatiListino dati;
  LeggiPrezzoSconti(ctx, Param("C3", "L1", Day(2026, 7, 1)), dati);
  EXPECT_EQ(ConfrontaValori(6, dati.Prezzo, L("0.5")), 0) << "0.45 at one decimal";
  // GBP is missing from Divise, so this route must end in the same message as an unknown currency
  // in the lookup.
  LeggiPrezzoSconti(ctx, Param("C3", "L1", Day(2026, 7, 1), "GBP"), dati);
  ASSERT_EQ(messages->Shown().size(), 1u);
  EXPECT_EQ(messages->Shown().back().text, "Codice divisa <GBP> non valido");
}

}  // namespace

namespace {
// Runs the tests once for each backend. It has to name each fixture: tests written with TEST_P do
// not run without it.
TAVO_INSTANTIATE_BACKENDS(PriceLookup);
// PriceRow needs its own line. It inherits the set-up of PriceLookup but not its tests, so those
// are not run a second time.
TAVO_INSTANTIATE_BACKENDS(PriceRow);
}  // namespace
