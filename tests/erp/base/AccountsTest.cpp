// Account rules: account states, codes in use, kinds of a code, the
// classification of customers and suppliers, balances through
// spCalcolaSaldiCliFor and their refresh after a document, the CRM's use of
// an account and the IBAN.
#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <QWidget>

#include "erp/base/BaseRulesFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/config/ConfigTestSupport.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDecimalText.h"
#include "BaseTestValues.h"

using namespace baserules;

using basetest::Dt;

namespace {

// Checks the account rules of TDMIBbas through `rules`, with rows each test inserts for itself and
// a presenter that records messages and plays back queued answers. The fixture adds a
// configuration store, so options can change within a test, and helpers that open look-up tables
// or read one balance. The balance tests go from the stored procedure's figures up to the retry
// dialogue after a document. That dialogue and the IBAN need no database and run as plain tests on
// a module of their own.
class AccountsTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // A skip or fatal failure in the base SetUp ends only that function, so it has to be tested
    // here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    store = std::make_unique<configtest::InstalledStore>();
    // The number formats are application-wide, not part of the fixture, so the decimals are set
    // for each test.
    FormatiApplicazione().SetDecimali(fnValoreIT, 2);
  }
  void TearDown() override {
    store.reset();
    // Cleared after the store is gone, so the global pointer does not outlive the configuration it
    // served.
    XZT4Config = nullptr;
    BaseRulesTest::TearDown();
  }
  // The row is written first and the configuration cleared afterwards. The account states test
  // changes an option between cases and relies on both steps.
  void Config(const char* modulo, const char* num, const char* opzioni) {
    store->rows->Set(modulo, num, opzioni);
    (*store)->Clear();
  }
  // A client table over a dictionary table, opened empty: Locate reads the row.
  std::unique_ptr<TXClientTable> Table(const char* name) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(conn.get());
    t->SetXTableName(name);
    t->SetXWhereVuoto("1 = 0");
    return t;
  }
  // Kind and code are bound, the column name is spliced in because it cannot be. -999 comes back
  // when the account has no balance row.
  long double Saldo(const char* colonna, const char* tipo, const char* conto) {
    return bbasAmount(Scalar(QString("SELECT %1 FROM SaldiCliFor WHERE IdContoTp = :t AND IdConto = :c").arg(colonna),
                             {{"t", tipo}, {"c", conto}}));
  }
  // Parses the database's decimal text straight into a long double, so figures such as 179.5 and
  // 80.25 can be compared for equality. Null becomes -999, a value none of the expected balances
  // has; text that does not parse fails the test.
  static long double bbasAmount(const QVariant& v) {
    if (v.isNull()) return -999;
    long double x = 0;
    EXPECT_TRUE(parseDecimalText(v.toString().toStdString(), x)) << v.toString().toStdString();
    return x;
  }
  std::unique_ptr<configtest::InstalledStore> store;
};

TEST_P(AccountsTest, TestContoTpStates) {
  // State 9 has FlContoAlter 1, so its refusal also names the alternative account. State 5 has an
  // empty message. States 0 and 7 are deliberately absent from the table, though accounts below
  // use them.
  Exec(
      "INSERT INTO StatoConti ( IdStato, DsStato, Messaggio, FlContoAlter ) VALUES "
      "( 3, 'Sorvegliato', 'Verificare fido', 0 ), ( 9, 'Bloccato', 'Conto bloccato', 1 ), "
      "( 10, 'Obsoleto', 'Obsoleto', 0 ), ( 5, 'Nota', '', 0 )");
  const QString ins =
      "INSERT INTO Conti ( IdContoTp, IdConto, IdStato, DataObsoleto, IdContoAlter ) "
      "VALUES ( 'SC', :c, :s, :d, :a )";
  Exec(ins, {{"c", "OK"}, {"s", 0}, {"d", QVariant()}, {"a", ""}});
  Exec(ins, {{"c", "SORV"}, {"s", 3}, {"d", QVariant()}, {"a", ""}});
  Exec(ins, {{"c", "NOTA"}, {"s", 5}, {"d", QVariant()}, {"a", ""}});
  Exec(ins, {{"c", "BLOC"}, {"s", 9}, {"d", QVariant()}, {"a", "ALT1"}});
  // OBS becomes obsolete after 31 March 2026, while OBSND has the obsolete state but no date.
  Exec(ins, {{"c", "OBS"}, {"s", 10}, {"d", Dt(2026, 3, 31)}, {"a", ""}});
  Exec(ins, {{"c", "OBSND"}, {"s", 10}, {"d", QVariant()}, {"a", ""}});
  Exec(ins, {{"c", "STATO7"}, {"s", 7}, {"d", QVariant()}, {"a", ""}});

  const struct {
    const char* name;
    const char* conto;
    // The lowest state refused: an account in state 9 is refused at 9 and accepted at 10. State 10
    // stands outside this comparison and is refused even with 11, unless the document date lets it
    // through.
    int flagTest;
    // Matters for obsolete accounts only. A document up to and including the obsolescence day is
    // accepted whatever its time, as the added 0.6 of a day shows. 0 means no document date and
    // refuses, a negative value accepts. With a document date but no obsolescence date the account
    // is accepted.
    DayNumber data;
    // Shows the message of a state that is accepted. It changes what is displayed, never the
    // result: SORV at limit 9 is accepted with and without it.
    bool mostraStati;
    bool expected;
    const char* message;  // nullptr: nothing shown
  } cases[] = {
      {"state 0 below the limit", "OK", 9, Day(2026, 4, 1), false, true, nullptr},
      {"state 9 at the limit, alternative offered", "BLOC", 9, Day(2026, 4, 1), false, false,
       "Codice BLOC - Conto bloccato - Usare codice alternativo: ALT1"},
      {"state 9 below a higher limit", "BLOC", 10, Day(2026, 4, 1), false, true, nullptr},
      {"state 3 at the limit", "SORV", 3, Day(2026, 4, 1), false, false, "Codice SORV - Verificare fido"},
      {"unlisted state refused", "STATO7", 5, Day(2026, 4, 1), false, false, "Errore in controllo stato"},
      {"obsolete: document before the date", "OBS", 9, Day(2026, 3, 30), false, true, nullptr},
      {"obsolete: document on that day, afternoon", "OBS", 9, Day(2026, 3, 31) + 0.6, false, true, nullptr},
      {"obsolete: document after the date", "OBS", 9, Day(2026, 4, 1), false, false,
       "Il codice selezionato <OBS> risulta obsoleto"},
      {"obsolete: no document date", "OBS", 9, 0, false, false, "Il codice selezionato <OBS> risulta obsoleto"},
      {"obsolete: negative date accepts", "OBS", 9, -1, false, true, nullptr},
      {"obsolete without date, document date given", "OBSND", 9, Day(2030, 1, 1), false, true, nullptr},
      {"obsolete without date, no document date", "OBSND", 9, 0, false, false,
       "Il codice selezionato <OBSND> risulta obsoleto"},
      {"state 10 refused whatever FlagTest", "OBS", 11, 0, false, false,
       "Il codice selezionato <OBS> risulta obsoleto"},
      {"not existing", "NONE", 9, Day(2026, 4, 1), false, false, "Codice conto <NONE> non esistente"},
      {"accepted state with message, states shown", "SORV", 9, Day(2026, 4, 1), true, true,
       "Codice SORV - Verificare fido"},
      {"accepted state with message, states not shown", "SORV", 9, Day(2026, 4, 1), false, true, nullptr},
      {"accepted state with empty message, states shown", "NOTA", 9, Day(2026, 4, 1), true, true, nullptr},
      {"accepted state 7 is never shown", "STATO7", 9, Day(2026, 4, 1), true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config("BBAS", "01", c.mostraStati ? "FlMostraStati=1" : "FlMostraStati=0");
    presenter->Clear();
    // New tables for each case, so a row located by one case cannot serve the next.
    auto conti = Table("Conti");
    auto stati = Table("StatoConti");
    EXPECT_EQ(rules->TestContoTp(conti.get(), stati.get(), c.conto, "SC", c.flagTest, c.data), c.expected);
    if (c.message) {
      EXPECT_EQ(Shown(), QStringList{c.message});
      // The comparison above does not stop the test on failure, so an empty list must be ruled out
      // before front().
      if (!presenter->Shown().empty()) {
        EXPECT_EQ(presenter->Shown().front().icon, TMessageIcon::Exclamation);
      }
    } else {
      EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
    }
  }
}

TEST_P(AccountsTest, TestContoTpWithoutDatasetsRaises) {
  // A missing accounts table raises an exception instead of showing a message and returning false.
  auto stati = Table("StatoConti");
  EXPECT_THROW(rules->TestContoTp(nullptr, stati.get(), "X", "SC", 9, 1), XException);
}

TEST_P(AccountsTest, TestCodiceContoAsksOnlyForBlockedAccounts) {
  // A1 exists as SC and as CL but not as FO, so a search by code alone would wrongly accept FO.
  Exec(
      "INSERT INTO PianoConti ( IdContoTp, IdConto, IdStato ) VALUES ( 'SC', 'A1', 0 ), ( 'SC', 'B9', 9 ), "
      "( 'CL', 'A1', 8 )");
  EXPECT_TRUE(rules->TestCodiceConto("SC", "A1", true));
  EXPECT_TRUE(rules->TestCodiceConto("CL", "A1", true)) << "state 8 is not blocked";
  EXPECT_FALSE(rules->TestCodiceConto("FO", "A1", true));
  EXPECT_TRUE(rules->TestCodiceConto("SC", "B9", false)) << "no state check";
  EXPECT_TRUE(Shown().isEmpty());

  // With no answer queued the question gets its default, No, and the account is refused. State 9
  // asks, state 8 does not.
  EXPECT_FALSE(rules->TestCodiceConto("SC", "B9", true)) << "No is the default";
  ASSERT_EQ(Shown(), QStringList{"Il codice \"B9\" è bloccato oppure obsoleto. Proseguo ?"});
  // The answer must be queued before the call that asks, because the question is answered inside
  // it.
  presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(rules->TestCodiceConto("SC", "B9", true));
}

TEST_P(AccountsTest, CodiceInUsoAndAssegnaTipoConto) {
  // C001 exists under two kinds and S100 under one, the difference that decides whether
  // AssegnaTipoConto has to ask.
  Exec("INSERT INTO PianoConti ( IdContoTp, IdConto ) VALUES ( 'CL', 'C001' ), ( 'FO', 'C001' ), ( 'SC', 'S100' )");
  EXPECT_TRUE(rules->CodiceInUso("IdConto", "PianoConti", "S100"));
  EXPECT_TRUE(rules->CodiceInUso("IdConto", "PianoConti", "s100")) << "codes compare without regard to case";
  // The quotes stay part of the value looked for, so this is just a code that does not exist.
  EXPECT_FALSE(rules->CodiceInUso("IdConto", "PianoConti", "X' OR '1' = '1"));
  // Table and column names go into the statement's text, so anything beyond a plain name raises
  // before a query runs.
  EXPECT_THROW(rules->CodiceInUso("IdConto", "PianoConti; DROP TABLE Conti", "x"), XException);
  EXPECT_THROW(rules->CodiceInUso("IdConto = IdConto OR 1", "PianoConti", "x"), XException);

  EXPECT_EQ(rules->AssegnaTipoConto(nullptr, "S100"), "SC");
  EXPECT_EQ(rules->AssegnaTipoConto(nullptr, "NONE"), "");
  EXPECT_EQ(rules->AssegnaTipoConto(nullptr, "C001"), "") << "nobody to ask: no kind";
  QStringList asked;
  // Installs a chooser in place of the dialog. It records the kinds offered and answers with the
  // last one; for other codes it would answer with none.
  SetSceltaTipoConto([&](QWidget*, const QString& conto, const QStringList& tipi) {
    asked = tipi;
    return conto == "C001" ? tipi.last() : QString();
  });
  const QString scelto = rules->AssegnaTipoConto(nullptr, "C001");
  ASSERT_EQ(asked.size(), 2);
  // The order of the kinds is not fixed, so the answer is compared with the list as offered,
  // before it is sorted.
  EXPECT_EQ(scelto, asked.last());
  asked.sort();
  EXPECT_EQ(asked, (QStringList{"CL", "FO"}));
  // Emptied so that a list still empty after the next call proves the chooser was not asked.
  asked.clear();
  EXPECT_EQ(rules->AssegnaTipoConto(nullptr, "S100"), "SC");
  EXPECT_TRUE(asked.isEmpty()) << "one kind: no question";
  // The chooser refers to the local `asked` and is not tied to the fixture, so it has to be
  // removed before the test returns. The dialog test further down also needs it gone.
  SetSceltaTipoConto({});
}

TEST_P(AccountsTest, GetTipoCliFor) {
  // The home country the customers' IdNazione is compared with. The comparison ignores case: ESIT
  // has "it" and is not foreign, although its master account has the foreign customers' type 2.
  ApplConfig.NazioneDef = "IT";
  Exec("INSERT INTO Mastri ( IdMastro, FlTipoMastro ) VALUES ( 'CLIT', 1 ), ( 'CLES', 2 ), ( 'FOES', 4 )");
  const QString cli =
      "INSERT INTO Clienti ( IdConto, IdMastro, IdNazione, FlPrivato, PartitaIva, IdIso, FlEntePubblico, "
      "FlSoggettoRdA, FlRipartizione ) VALUES ( :c, :m, :n, :p, :iva, :iso, :ep, :rda, :rip )";
  auto cliente = [&](const char* c, const char* m, const char* n, int p, const char* iva, const char* iso, int ep,
                     int rda, int rip) {
    Exec(cli,
         {{"c", c}, {"m", m}, {"n", n}, {"p", p}, {"iva", iva}, {"iso", iso}, {"ep", ep}, {"rda", rda}, {"rip", rip}});
  };
  // No VAT number and a home address make PRIV private. AZ has a number and is not; PRIV1 has one
  // too, but its own FlPrivato prevails. ESTERO lacks a number and is still not private, being
  // foreign.
  cliente("PRIV", "CLIT", "IT", 0, "", "IT", 0, 0, 0);
  cliente("AZ", "CLIT", "IT", 0, "01234567890", "IT", 1, 1, 0);
  cliente("PRIV1", "CLIT", "IT", 1, "01234567890", "IT", 0, 0, 1);
  cliente("ESTERO", "CLES", "DE", 0, "", "DE", 0, 0, 0);
  cliente("ESIT", "CLES", "it", 0, "", "IT", 0, 0, 0);
  cliente("NOMASTRO", "ZZZ", "IT", 0, "", "IT", 0, 0, 0);
  Exec(
      "INSERT INTO Fornitori ( IdConto, IdMastro, IdNazione, FlPrivato, PartitaIva, IdIso, FlEntePubblico, FlPercepente )"
      " VALUES ( 'F1', 'FOES', 'FR', 0, 'FR123', 'FR', 0, 1 )");

  const struct {
    const char* tipo;
    const char* conto;
    bool ok;
    // -1 stands for "no" in `privato`, and for "does not apply" where the other kind of account
    // owns the flag: `percipiente` for customers, `condominio` and `procConc` for suppliers. A
    // failed call leaves all of them at -1.
    int mastro, estero, privato, condominio, ente, percipiente, procConc;
    const char* message;
  } cases[] = {
      {"CL", "PRIV", true, 1, 0, 1, 0, 0, -1, 0, nullptr},
      {"CL", "AZ", true, 1, 0, -1, 1, 1, -1, 0, nullptr},
      {"CL", "PRIV1", true, 1, 0, 1, 0, 0, -1, 1, nullptr},
      {"CL", "ESTERO", true, 2, 1, -1, 0, 0, -1, 0, nullptr},
      {"CL", "ESIT", true, 2, 0, 1, 0, 0, -1, 0, nullptr},
      {"FO", "F1", true, 4, 1, -1, -1, 0, 1, -1, nullptr},
      {"CL", "NONE", false, -1, -1, -1, -1, -1, -1, -1, nullptr},
      {"CL", "NOMASTRO", false, -1, -1, -1, -1, -1, -1, -1, "Mastro <ZZZ> non trovato"},
      {"SC", "PRIV", false, -1, -1, -1, -1, -1, -1, -1, "Tipo conto diverso da CL/FO non valido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tipo) + " " + c.conto);
    presenter->Clear();
    TXTipoCliFor t;
    t.IdContoTp = c.tipo;
    t.IdConto = c.conto;
    // A leftover value that no case expects, so a field the call forgets to reset is noticed.
    t.FlPrivato = 7;
    EXPECT_EQ(rules->GetTipoCliFor(t), c.ok);
    EXPECT_EQ(t.FlTipoMastro, c.mastro);
    EXPECT_EQ(t.FlEstero, c.estero);
    EXPECT_EQ(t.FlPrivato, c.privato);
    EXPECT_EQ(t.FlCondominio, c.condominio);
    EXPECT_EQ(t.FlEntePubblico, c.ente);
    EXPECT_EQ(t.FlPercipiente, c.percipiente);
    EXPECT_EQ(t.FlSoggProcConc, c.procConc);
    // An unknown account fails silently, while a missing master account or a kind other than CL
    // and FO is reported.
    EXPECT_EQ(Shown(), c.message ? QStringList{c.message} : QStringList{});
  }
}

// Two invoices of a customer (1000 due long ago, 500 due far ahead), a
// payment of 600 on the first, an order half delivered and a delivery note
// still to invoice; another customer's invoice must not count.
TEST_P(AccountsTest, AggiornaSaldiCFComputesTheBalancesThroughTheProcedure) {
  const QString doc =
      "INSERT INTO DocumentiCliFor ( FlTipoDocumento, KTestaDoc, IdContoTp, IdConto, DataDocumento, "
      "Totale, TotaleEvaso ) VALUES ( :t, :k, :tp, :c, :d, :tot, :ev )";
  auto documento = [&](int t, int k, const char* tp, const char* c, const char* tot, const char* ev) {
    Exec(doc, {{"t", t}, {"k", k}, {"tp", tp}, {"c", c}, {"d", Dt(2026, 2, 1)}, {"tot", tot}, {"ev", ev}});
  };
  // Type 1 is an invoice, 2 an order and 0 a delivery note. The order's last amount is the part
  // already delivered.
  documento(1, 1, "CL", "C001", "1000.00", "0");
  documento(1, 2, "CL", "C001", "500.00", "0");
  documento(1, 3, "CL", "C002", "999.00", "0");
  documento(2, 4, "CL", "C001", "300.00", "120.50");
  documento(0, 5, "CL", "C001", "80.25", "0");
  const QString scad =
      "INSERT INTO ScadenzeCliFor ( IdContoTp, IdConto, FlTipoDocumento, KTestaDoc, DataScadenza, "
      "Importo, ImportoPagato, FlInsoluto ) VALUES ( :tp, :c, 1, :k, :d, :imp, :pag, :ins )";
  // Due in 2000, while the second invoice falls due in 2099: what counts as overdue does not
  // depend on the day the test runs.
  Exec(scad, {{"tp", "CL"},
              {"c", "C001"},
              {"k", 1},
              {"d", Dt(2000, 1, 31)},
              {"imp", "1000.00"},
              {"pag", "600.00"},
              {"ins", 1}});
  Exec(scad,
       {{"tp", "CL"}, {"c", "C001"}, {"k", 2}, {"d", Dt(2099, 1, 31)}, {"imp", "500.00"}, {"pag", "0"}, {"ins", 0}});
  Exec(scad,
       {{"tp", "CL"}, {"c", "C002"}, {"k", 3}, {"d", Dt(2000, 1, 31)}, {"imp", "999.00"}, {"pag", "0"}, {"ins", 1}});

  // Level 2 switches the balances on; 0 and 1 leave them alone, as a later test shows.
  ApplConfig.FlGesSaldiCliFor = 2;
  ASSERT_TRUE(rules->AggiornaSaldiCF("CL", "C001", tipodoc::kFatturaCliente));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  // Invoiced is 1000 + 500. Open is (1000 - 600) + 500 = 900, of which only the first invoice's
  // 400 is overdue and unpaid. Orders keep 300 - 120.50 = 179.50 to deliver.
  EXPECT_EQ(Saldo("Fatturato", "CL", "C001"), 1500);
  EXPECT_EQ(Saldo("Scoperto", "CL", "C001"), 900);
  EXPECT_EQ(Saldo("Insoluto", "CL", "C001"), 400);
  EXPECT_EQ(Saldo("Scaduto", "CL", "C001"), 400);
  EXPECT_EQ(Saldo("MonteOrdini", "CL", "C001"), 179.5L);
  EXPECT_EQ(Saldo("DaFatturare", "CL", "C001"), 80.25L);
  EXPECT_EQ(Saldo("Fatturato", "CL", "C002"), -999) << "no row for the other customer";

  // A second payment: the refresh updates the row in place.
  Exec("UPDATE ScadenzeCliFor SET ImportoPagato = 1000 WHERE KTestaDoc = 1");
  ASSERT_TRUE(rules->AggiornaSaldiCF("CL", "C001", tipodoc::kFatturaCliente));
  EXPECT_EQ(Saldo("Scoperto", "CL", "C001"), 500);
  EXPECT_EQ(Saldo("Scaduto", "CL", "C001"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SaldiCliFor").toInt(), 1);

  // Only the figures asked for are recomputed; a provisional run writes nothing.
  Exec("UPDATE DocumentiCliFor SET Totale = 2000 WHERE KTestaDoc = 1");
  // Asks for the open amount only, so Fatturato stays at 1500 although the invoices now add up to
  // 2500. The call returns 1 when the procedure ran, even if FlDefinitivo is false and nothing was
  // written.
  TCalcolaSaldiCF p;
  p.FlTipoDoc = tipodoc::kFatturaCliente;
  p.IdContoTp = "CL";
  p.IdConto = "C001";
  p.FlScoperto = true;
  p.FlDefinitivo = true;
  EXPECT_EQ(rules->CalcolaSaldiCF(p, 2), 1);
  EXPECT_EQ(Saldo("Fatturato", "CL", "C001"), 1500) << "not asked for";
  p.FlFatturato = true;
  p.FlDefinitivo = false;
  EXPECT_EQ(rules->CalcolaSaldiCF(p, 2), 1);
  EXPECT_EQ(Saldo("Fatturato", "CL", "C001"), 1500) << "not definitive";
  p.FlDefinitivo = true;
  // Level 3 computes as level 2 does: 2000 + 500 = 2500 is now stored.
  EXPECT_EQ(rules->CalcolaSaldiCF(p, 3), 1);
  EXPECT_EQ(Saldo("Fatturato", "CL", "C001"), 2500);

  // A ledger account has no customer balances: nothing done, no failure.
  EXPECT_TRUE(rules->AggiornaSaldiCF("SC", "S100", tipodoc::kFatturaCliente));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SaldiCliFor").toInt(), 1);
  EXPECT_TRUE(Shown().isEmpty());
}

// Two figures asked after both changed: each is recomputed, on SQLite too
// (whose procedure once read the flags after the first asked uninitialised).
TEST_P(AccountsTest, TwoFiguresAskedAreBothRecomputed) {
  Exec(
      "INSERT INTO DocumentiCliFor ( FlTipoDocumento, KTestaDoc, IdContoTp, IdConto, DataDocumento, Totale, "
      "TotaleEvaso ) VALUES ( 1, 1, 'CL', 'C001', :d, 1000, 0 )",
      {{"d", Dt(2026, 2, 1)}});
  Exec(
      "INSERT INTO ScadenzeCliFor ( IdContoTp, IdConto, FlTipoDocumento, KTestaDoc, DataScadenza, Importo, "
      "ImportoPagato, FlInsoluto ) VALUES ( 'CL', 'C001', 1, 1, :d, 1000, 0, 0 )",
      {{"d", Dt(2099, 1, 31)}});
  ApplConfig.FlGesSaldiCliFor = 2;
  // Stores 1000 in both figures first. The values expected later can then come only from the
  // second calculation.
  ASSERT_TRUE(rules->AggiornaSaldiCF("CL", "C001", tipodoc::kFatturaCliente));
  ASSERT_EQ(Saldo("Fatturato", "CL", "C001"), 1000);
  ASSERT_EQ(Saldo("Scoperto", "CL", "C001"), 1000);

  Exec("UPDATE DocumentiCliFor SET Totale = 1200 WHERE KTestaDoc = 1");
  // Changes the open amount as well: 1200 - 450 = 750, distinct from the 1200 invoiced, so the two
  // figures cannot be confused.
  Exec("UPDATE ScadenzeCliFor SET Importo = 1200, ImportoPagato = 450 WHERE KTestaDoc = 1");
  TCalcolaSaldiCF p;
  p.FlTipoDoc = tipodoc::kFatturaCliente;
  p.IdContoTp = "CL";
  p.IdConto = "C001";
  p.FlFatturato = p.FlScoperto = true;
  p.FlDefinitivo = true;
  EXPECT_EQ(rules->CalcolaSaldiCF(p, 2), 1);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(Saldo("Fatturato", "CL", "C001"), 1200);
  EXPECT_EQ(Saldo("Scoperto", "CL", "C001"), 750);
}

TEST_P(AccountsTest, BalanceLevelOneOrLessTouchesNothingAndAFailureIsReported) {
  // Without the balance tables the procedure can only fail.
  Exec("DROP TABLE SaldiCliFor");
  Exec("DROP TABLE ScadenzeCliFor");
  for (int livello : {0, 1}) {
    SCOPED_TRACE(livello);
    ApplConfig.FlGesSaldiCliFor = livello;
    TCalcolaSaldiCF p;
    p.IdContoTp = "CL";
    p.IdConto = "C001";
    // 0 says nothing was computed. With the tables dropped, a call that reached the procedure
    // would have shown an error.
    EXPECT_EQ(rules->CalcolaSaldiCF(p, livello), 0);
    EXPECT_TRUE(rules->AggiornaSaldiCF("CL", "C001", tipodoc::kFatturaCliente));
  }
  EXPECT_TRUE(Shown().isEmpty());

  // From level 2 the procedure is reached, and its failure becomes one message and false, not an
  // exception.
  ApplConfig.FlGesSaldiCliFor = 2;
  EXPECT_FALSE(rules->AggiornaSaldiCF("CL", "C001", tipodoc::kFatturaCliente));
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_TRUE(
      Shown().first().startsWith("Errore in aggiornamento saldi clienti/fornitori. Codice: <CL> <C001>. Errore: "))
      << Shown().first().toStdString();
  EXPECT_EQ(presenter->Shown().front().icon, TMessageIcon::Information);
}

// A rules module whose refresh fails a given number of times per account.
class FlakyBalances : public TDMIBbas {
 public:
  // Failures still to come for each account. A positive number counts down to success, a negative
  // one fails for good, and an account not listed starts at 0 and succeeds.
  std::map<QString, int> failures;
  QStringList calls;
  // AggiornaSaldiCFDoc refreshes through this virtual method, so overriding it lets the retry
  // logic run without a database.
  bool AggiornaSaldiCF(const QString& Tipo, const QString& IdConto, int) override {
    calls << Tipo + ":" + IdConto;
    // A reference, so the decrement is kept for the next attempt: with 1 the first call fails and
    // the second succeeds.
    int& left = failures[IdConto];
    if (left == 0) return true;
    if (left > 0) --left;
    return false;
  }
};

TEST(BalanceRefreshOfADocument, RetriesOnlyWhileTheUserAsks) {
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter installed(presenter);
  // The wording tells the two holders apart: these texts name the current one, those further down
  // the original one.
  const QString domandaAttuale =
      "Errore in aggiornamento dei progressivi del cliente <C2> intestatario. Effettuo nuovamente l'aggiornamento ?";
  const QString rinunciaAttuale =
      "I progressivi del cliente <C2> intestatario del documento non sono stati "
      "aggiornati, sarà necessario effettuare manualmente tale operazione.";
  const QString domandaPre =
      "Errore in aggiornamento dei progressivi del cliente <C1> originariamente intestatario. "
      "Effettuo nuovamente l'aggiornamento ?";
  const QString rinunciaPre =
      "I progressivi del cliente <C1> originariamente intestatario del documento non sono "
      "stati aggiornati, sarà necessario effettuare manualmente tale operazione.";
  const struct {
    const char* name;
    // 0 is a new document, where `pre` is ignored even if filled. 1 is a change: the previous
    // holder is refreshed first, and only if it differs from the current one.
    int tipoOperazione;
    const char* pre;
    int failPre, failNow;
    // An empty list leaves each question on its default, No: one question, then the notice that
    // the balances must be updated by hand.
    std::vector<quint16> answers;
    bool expected;
    QStringList calls;
    QStringList shown;
  } cases[] = {
      {"new document, success", 0, "C1", 0, 0, {}, true, {"CL:C2"}, {}},
      {"change with the same holder refreshes one", 1, "C2", 0, 0, {}, true, {"CL:C2"}, {}},
      {"change of holder refreshes both", 1, "C1", 0, 0, {}, true, {"CL:C1", "CL:C2"}, {}},
      {"no user: one question, then given up", 0, "", 0, -1, {}, false, {"CL:C2"}, {domandaAttuale, rinunciaAttuale}},
      {"retry asked once, then success", 0, "", 0, 1, {mrYes}, true, {"CL:C2", "CL:C2"}, {domandaAttuale}},
      {"previous holder given up, current still refreshed",
       1,
       "C1",
       -1,
       0,
       {},
       false,
       {"CL:C1", "CL:C2"},
       {domandaPre, rinunciaPre}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presenter->Clear();
    for (quint16 a : c.answers) presenter->QueueAnswer(a);
    // A new module for each case starts with no recorded calls and no failures left over.
    FlakyBalances rules;
    rules.failures["C1"] = c.failPre;
    rules.failures["C2"] = c.failNow;
    // One holder given up is enough for false, but it does not stop the refresh of the other.
    EXPECT_EQ(rules.AggiornaSaldiCFDoc("CL", "C2", c.pre, tipodoc::kFatturaCliente, c.tipoOperazione), c.expected);
    EXPECT_EQ(rules.calls, c.calls);
    QStringList shown;
    for (const auto& r : presenter->Shown()) shown << r.text;
    EXPECT_EQ(shown, c.shown);
  }
  // The holder word follows the kind.
  presenter->Clear();
  FlakyBalances fornitore;
  fornitore.failures["F1"] = -1;
  EXPECT_FALSE(fornitore.AggiornaSaldiCFDoc("FO", "F1", "", tipodoc::kBollaFornitore, 0));
  ASSERT_FALSE(presenter->Shown().empty());
  EXPECT_TRUE(presenter->Shown().front().text.contains("del fornitore <F1>"));
  presenter->Clear();
  fornitore.failures["S1"] = -1;
  EXPECT_FALSE(fornitore.AggiornaSaldiCFDoc("SC", "S1", "", tipodoc::kBollaFornitore, 0));
  EXPECT_TRUE(presenter->Shown().front().text.contains("del sottoconto <S1>"));
}

TEST_P(AccountsTest, CrmUseOfAnAccountAndItsProfilingRows) {
  Exec("INSERT INTO CTM_Profilazione ( KProfilo, IdContoTp, IdConto ) VALUES ( 1, 'CL', 'C1' ), ( 2, 'CL', 'C2' )");
  Exec(
      "INSERT INTO CTM_ProfilazioneAss ( KProfilo, IdContoTp, IdConto, IdAssegnazione ) VALUES ( 1, 'CL', 'C1', 'A' )");
  Exec("INSERT INTO CTM_ProfilazioneCont ( KProfilo, IdContoTp, IdConto, KContatto ) VALUES ( 1, 'CL', 'C1', 7 )");
  // Profiling rows alone do not count as use; they are what CMT_DeleteConto removes further down.
  EXPECT_TRUE(rules->CMT_CheckContoMovimentato("CL", "C1"));
  Exec("INSERT INTO CTM_Opportunita ( KOpportunita, IdContoTp, IdConto ) VALUES ( 1, 'CL', 'C1' )");
  // Caught by hand because EXPECT_THROW would not show which table the message names.
  try {
    rules->CMT_CheckContoMovimentato("CL", "C1");
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile eliminare conto utilizzato in ZT4 CRM, sono presenti Opportunita");
  }
  // C1 is now used in both tables and the message names Impegni alone, so that table is checked
  // before Opportunita.
  Exec("INSERT INTO CTM_Impegni ( KImpegno, IdContoTp, IdConto ) VALUES ( 1, 'CL', 'C1' )");
  try {
    rules->CMT_CheckContoMovimentato("CL", "C1");
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile eliminare conto utilizzato in ZT4 CRM, sono presenti Impegni");
  }
  EXPECT_TRUE(rules->CMT_CheckContoMovimentato("FO", "C1")) << "the kind counts";

  rules->CMT_DeleteConto("CL", "C1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CTM_Profilazione").toInt(), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CTM_ProfilazioneAss").toInt(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CTM_ProfilazioneCont").toInt(), 0);

  // Makes the second of the deletions fail. Profilazione comes before it and its row for C2 is
  // already gone, since the deletions are not undone together.
  Exec("DROP TABLE CTM_ProfilazioneAss");
  try {
    rules->CMT_DeleteConto("CL", "C2");
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Errore in cancellazione tabella CTM_ProfilazioneAss");
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CTM_Profilazione").toInt(), 0) << "tables before the failure stay emptied";
}

TEST_P(AccountsTest, AssegnaTipoContoAsksOnBehalfOfAControl) {
  Exec("INSERT INTO PianoConti ( IdContoTp, IdConto ) VALUES ( 'CL', 'C001' ), ( 'FO', 'C001' )");
  QWidget controllo;
  for (const bool accetta : {true, false}) {
    SCOPED_TRACE(accetta ? "chosen" : "cancelled");
    QString etichetta;
    QStringList voci;
    // The call below blocks in the dialog's own event loop, so the answer is scheduled beforehand
    // and runs once that loop starts. The captured locals are still alive then, because the call
    // has not returned.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      // Without a dialog the label and the items stay empty, and the comparisons below fail
      // instead of the test crashing.
      if (!d) return;
      etichetta = d->labelText();
      voci = d->comboBoxItems();
      // Picks the entry by its kind, since the order of the entries is not fixed. Cancelling
      // afterwards must still give an empty kind.
      d->setTextValue(voci.filter("FO").value(0));
      accetta ? d->accept() : d->reject();
    });
    const QString tipo = rules->AssegnaTipoConto(&controllo, "C001");
    EXPECT_EQ(etichetta, "Il codice C001 esiste con più tipi di conto: scegliere il tipo");
    voci.sort();
    EXPECT_EQ(voci, (QStringList{"CL - Cliente", "FO - Fornitore"}));
    EXPECT_EQ(tipo, accetta ? "FO" : "");
  }
}

TEST(Iban, PartsJoinedWithoutSeparators) {
  TDMIBbas rules;
  TIbanElementi p;
  p.IdStatoIBAN = "IT";
  p.CkDgtIBAN = "60";
  p.CIN = "X";
  p.ABI = "05428";
  p.CAB = "11101";
  p.NumeroCC = "000000123456";
  // The parts are joined in a fixed order: country, check digits, CIN, ABI, CAB, account number.
  // The account number keeps its leading zeros, giving 2 + 2 + 1 + 5 + 5 + 12 = 27 characters.
  EXPECT_EQ(rules.SetCampiIban(p), "IT60X0542811101000000123456");
  p.Inizializza();
  EXPECT_EQ(rules.SetCampiIban(p), "");
}

// GoogleTest runs a TEST_P only for the parameters given by an instantiation; the two plain tests
// above do not depend on it.
TAVO_INSTANTIATE_BACKENDS(AccountsTest);

}  // namespace
