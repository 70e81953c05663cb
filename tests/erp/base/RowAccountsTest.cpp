// Revenue and cost accounts of document rows: the counterpart table's most
// specific row, and the sources a row's accounts come from (counterparts,
// phase, product, configured levels, causal, the account's counterpart,
// fixed accounts) with the validation of the account found.
#include "erp/base/BaseRulesFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/config/ConfigTestSupport.h"

using namespace baserules;

namespace {

// Checks where a document row's revenue or cost account and its cost-centre account, item and job
// come from. The fixture seeds a company database with customers, suppliers, products, a causal
// and a phase, and gives each account a code that names its source, so an output such as RPROD or
// RCAUS tells which source won. Tests add counterpart rows, then call TrovaContropartita directly
// or CalcolaContiRigo on a header and a row held in memory. The fixed accounts and the
// configuration store are process-wide state, so SetUp fills them again for each test.
void SetFixedAccounts(const std::vector<std::pair<QString, QString>>& values) {
  ContiFissi.MaxConti = int(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ContiFissi.IdConto[i] = values[i].first;
    ContiFissi.VFConto[i] = values[i].second;
  }
}

class RowAccountsTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here; otherwise the inserts below would run without a usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    store = std::make_unique<configtest::InstalledStore>();
    // C1 has both a ledger and an activity to match counterpart rows on. C2 has no activity and,
    // unlike C1, gets no PianoConti row below, so a C2 row can fall through to the fixed accounts.
    Exec("INSERT INTO Clienti ( IdConto, IdMastro, IdAttivita ) VALUES ( 'C1', 'M1', 'A1' ), ( 'C2', 'M2', '' )");
    Exec("INSERT INTO Fornitori ( IdConto, IdMastro, IdAttivita ) VALUES ( 'F1', 'MF', 'AF' )");
    Exec("INSERT INTO ClientiProvv ( IdConto, IdMastro, IdAttivita ) VALUES ( 'P1', 'M1', '' )");
    Exec(
        "INSERT INTO PianoConti ( IdContoTp, IdConto, IdContropartita ) VALUES ( 'CL', 'C1', 'RCONTROP' ), "
        "( 'FO', 'F1', 'CCONTROP' )");
    for (const char* conto : {"RPROD", "CPROD", "RCONTROP", "CCONTROP", "RCAUS", "RFISSO", "CFISSO", "RCP", "CFASE"})
      Exec("INSERT INTO Conti ( IdContoTp, IdConto, IdStato ) VALUES ( 'SC', :c, 0 )", {{"c", conto}});
    // BLOC exists but is in state 9, whose StatoConti message is what the refused-account case
    // expects to be shown. The other accounts above have state 0 and are accepted.
    Exec("INSERT INTO Conti ( IdContoTp, IdConto, IdStato ) VALUES ( 'SC', 'BLOC', 9 )");
    Exec("INSERT INTO StatoConti ( IdStato, Messaggio, FlContoAlter ) VALUES ( 9, 'Bloccato', 0 )");
    Exec(
        "INSERT INTO Articoli ( IdProdotto, DsProdotto, IdContoRicavo, IdContoCosto ) VALUES "
        "( 'ART', 'Articolo', 'RPROD', 'CPROD' ), ( 'NOACC', 'Senza conti', '', '' ), "
        "( 'BLOCCATO', 'Conto bloccato', 'BLOC', 'BLOC' )");
    // The item is left blank on purpose: a B1 row takes CCRC and COMC from the causal but must go
    // on to the fixed accounts for the item, giving CCRC, VCRF, COMC.
    Exec(
        "INSERT INTO CausaliBolleCli ( IdCausale, IdConto, IdContoCCR, IdVoceCR, IdCommessa ) "
        "VALUES ( 'B1', 'RCAUS', 'CCRC', '', 'COMC' )");
    Exec("INSERT INTO CLVFasi ( IdFase, IdContoCosto ) VALUES ( 'FA', 'CFASE' )");
    for (int rigo : {1, 2}) Exec("INSERT INTO TipiRigo ( TipoRigo, DsTipoRigo ) VALUES ( :r, 'Tipo' )", {{"r", rigo}});
    // Type 1 rows carry a product and type 2 rows do not, for each document type used below. The
    // settings have a blank causal, yet rows with causal B1 are still handled by them. Row type 7
    // is left out because one case needs a type without settings.
    for (int tipo : {0, 10, 21}) {
      for (const auto& [rigo, classe, prodotto] : {std::tuple{1, 0, 1}, {2, 2, 0}}) {
        Exec(
            "INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlProdotto ) "
            "VALUES ( :t, '', :r, :c, :p )",
            {{"t", tipo}, {"r", rigo}, {"c", classe}, {"p", prodotto}});
      }
    }
    // Has to follow the TipiRigo and TipiRigoCfg inserts, so that the row types taken from this
    // connection include them.
    ReinizializzaTipiRigoDoc(*conn);
    SetFixedAccounts({{"IdRicavoForfait", "RFISSO"},
                      {"IdCostoForfait", "CFISSO"},
                      {"IdContoCCR", "CCRF"},
                      {"IdVoceCR", "VCRF"},
                      {"IdCommessa", "COMF"}});
  }
  // Undoes SetUp in reverse order, and also runs when SetUp returned early, where resetting an
  // empty store does nothing. The global pointer is nulled so that the next test does not find
  // this test's store through it.
  void TearDown() override {
    store.reset();
    XZT4Config = nullptr;
    BaseRulesTest::TearDown();
  }
  // Sets the options and then clears the installed store, so that the next read sees them. The
  // case loop calls this even with empty options; without that, FlGesContropart=1 from one case
  // would still hold in the next.
  void Config(const char* modulo, const char* num, const char* opzioni) {
    store->rows->Set(modulo, num, opzioni);
    (*store)->Clear();
  }
  // Derives the other columns from the account code: RCP also gets RCP-S, RCP-CCR, RCP-V and
  // RCP-J, so each output shows which row and which column it was read from. The table name is put
  // into the text because SQL cannot bind identifiers; the values are bound.
  void Counterpart(const char* table, const char* tipo, const char* mastro, const char* attivita, int magazzino,
                   const char* conto) {
    Exec(QString("INSERT INTO %1 ( IdTipo, IdMastro, IdAttivita, IdMagazzino, IdConto, IdContoStorno, IdContoCCR, "
                 "IdVoceCR, IdCommessa ) VALUES ( :t, :m, :a, :w, :c, :s, :ccr, :v, :j )")
             .arg(table),
         {{"t", tipo},
          {"m", mastro},
          {"a", attivita},
          {"w", magazzino},
          {"c", conto},
          {"s", QString(conto) + "-S"},
          {"ccr", QString(conto) + "-CCR"},
          {"v", QString(conto) + "-V"},
          {"j", QString(conto) + "-J"}});
  }

  // Writes the same type and code into the customer and the supplier fields, so one helper serves
  // both sides: CL with C1 for sales, FO with F1 for purchases.
  std::unique_ptr<TXCustomClientDataSet> Header(const char* clienteTp, const char* cliente, const char* causale) {
    return OneRecord({{"IdClienteTp", ftWideString},
                      {"IdCliente", ftWideString},
                      {"IdFornitoreTp", ftWideString},
                      {"IdFornitore", ftWideString},
                      {"IdCausale", ftWideString},
                      {"DataDocumento", ftDateTime}},
                     {clienteTp, cliente, clienteTp, cliente, causale, QDateTime(QDate(2026, 5, 4), QTime(0, 0))});
  }
  // A row in edit state.
  std::unique_ptr<TXCustomClientDataSet> Row(int tipoRigo, const char* prodotto, const char* tipoRicavo = "",
                                             const char* fase = "", int magazzino = 0) {
    // The kind goes into both the revenue and the cost field, so a case need not know which of
    // them its document type reads.
    auto r = OneRecord({{"TipoRigo", ftInteger},
                        {"IdProdotto", ftWideString},
                        {"IdTipoRicavo", ftWideString},
                        {"IdTipoCosto", ftWideString},
                        {"IdFase", ftWideString},
                        {"IdMagazzino", ftInteger}},
                       {tipoRigo, prodotto, tipoRicavo, tipoRicavo, fase, magazzino});
    // Needed because CalcolaContiRigo leaves a row alone unless it is being edited, as the last
    // test shows.
    r->Edit();
    return r;
  }

  std::unique_ptr<configtest::InstalledStore> store;
};

// Each pass expects the first remaining row to win and then deletes it, which uncovers the next.
// The order cannot be had from one weight per column: with the ledger matched, warehouse beats
// activity (O2 before O3), but without a ledger, activity beats warehouse (O6 before O7).
TEST_P(RowAccountsTest, TrovaContropartitaTakesTheMostSpecificRow) {
  // One row per candidate, named by its order, plus rows that never match.
  const struct {
    const char* mastro;
    const char* attivita;
    int magazzino;
    const char* conto;
  } rows[] = {
      {"M1", "A1", 3, "O1"}, {"M1", "", 3, "O2"}, {"M1", "A1", 0, "O3"}, {"M1", "", 0, "O4"},
      {"", "A1", 3, "O5"},   {"", "A1", 0, "O6"}, {"", "", 3, "O7"},     {"", "", 0, "O8"},
  };
  // Each of these four differs from the search in a single column and is blank or 0 in the others.
  // They stay in the table to the end, so the final search proves that a wrong value is not
  // treated as a wildcard.
  Counterpart("Contropartite", "RV", "M9", "", 0, "X-LEDGER");
  Counterpart("Contropartite", "RV", "", "A9", 0, "X-ACTIVITY");
  Counterpart("Contropartite", "RV", "", "", 9, "X-WAREHOUSE");
  Counterpart("Contropartite", "ALT", "", "", 0, "X-KIND");
  for (const auto& r : rows) Counterpart("Contropartite", "RV", r.mastro, r.attivita, r.magazzino, r.conto);
  QString ricavo, ccr, voce, commessa;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.conto);
    // The account type is passed in lower case here and in upper case after the loop; both must be
    // understood. C1 supplies ledger M1 and activity A1 for the match.
    ASSERT_TRUE(rules->TrovaContropartita("RV", "cl", "C1", 3, ricavo, ccr, voce, commessa, 0, false));
    EXPECT_EQ(ricavo, r.conto);
    EXPECT_EQ(ccr, QString(r.conto) + "-CCR");
    EXPECT_EQ(voce, QString(r.conto) + "-V");
    EXPECT_EQ(commessa, QString(r.conto) + "-J");
    Exec("DELETE FROM Contropartite WHERE IdConto = :c", {{"c", r.conto}});
  }
  // Only the four rows that never match are left. The variables still hold O8's values at this
  // point, so the empty strings below prove that a failed search clears them.
  EXPECT_FALSE(rules->TrovaContropartita("RV", "CL", "C1", 3, ricavo, ccr, voce, commessa, 0, false));
  EXPECT_EQ(ricavo, "");
  EXPECT_EQ(ccr, "") << "outputs emptied";
}

TEST_P(RowAccountsTest, TrovaContropartitaSidesKindsAndCreditNotes) {
  Counterpart("Contropartite", "RV", "M1", "", 0, "RCP");
  Counterpart("Contropartite", "RV", "", "", 0, "RANY");
  Counterpart("ContiCosto", "CS", "MF", "AF", 0, "CCP");
  QString ricavo, ccr, voce, commessa;
  // The last argument asks for the credit note account. It changes only the account, RCP-S instead
  // of RCP; the cost-centre account stays RCP-CCR.
  EXPECT_TRUE(rules->TrovaContropartita("RV", "CL", "C1", 0, ricavo, ccr, voce, commessa, 0, true));
  EXPECT_EQ(ricavo, "RCP-S") << "credit note: the reversal account";
  EXPECT_EQ(ccr, "RCP-CCR");
  // The argument before the last picks the table: 0 reads Contropartite, 1 reads ContiCosto. The
  // row has warehouse 0, which matches the requested 5 as well.
  EXPECT_TRUE(rules->TrovaContropartita("CS", "FO", "F1", 5, ricavo, ccr, voce, commessa, 1, false));
  EXPECT_EQ(ricavo, "CCP");
  EXPECT_FALSE(rules->TrovaContropartita("RV", "FO", "F1", 0, ricavo, ccr, voce, commessa, 1, false))
      << "costs read ContiCosto";
  EXPECT_TRUE(rules->TrovaContropartita("RV", "CP", "P1", 0, ricavo, ccr, voce, commessa, 0, false));
  EXPECT_EQ(ricavo, "RCP") << "provisional customer's ledger";
  EXPECT_TRUE(rules->TrovaContropartita("RV", "CL", "NONE", 0, ricavo, ccr, voce, commessa, 0, false));
  EXPECT_EQ(ricavo, "RANY") << "unknown account: only rows for any ledger";
  // RANY would match whatever the ledger, so the failure shows that an SC account is turned down
  // for its type and not for lack of a row.
  EXPECT_FALSE(rules->TrovaContropartita("RV", "SC", "C1", 0, ricavo, ccr, voce, commessa, 0, false));
  EXPECT_EQ(ricavo, "");
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(RowAccountsTest, CalcolaContiRigoSources) {
  Counterpart("Contropartite", "RV", "M1", "", 0, "RCP");
  // The level values name sources in the order they are tried. The cases below show 3 to be the
  // account's counterpart and 4 the fixed accounts; 0 adds no source, so B4 stops after its first
  // level.
  Exec(
      "INSERT INTO ConfigContiCR ( FlTipoDocumento, IdCausale, FlLivello01, FlLivello02, FlLivello03, FlLivello04 ) "
      "VALUES ( 0, 'B3', 3, 1, 2, 4 ), ( 0, 'B4', 1, 0, 0, 0 ), ( 10, 'B5', 4, 0, 0, 0 )");
  Exec(
      "INSERT INTO CausaliBolleCli ( IdCausale, IdConto, IdContoCCR, IdVoceCR, IdCommessa ) VALUES "
      "( 'B3', 'RCAUS', 'CCRC', '', '' ), ( 'B4', 'RCAUS', 'CCRC', 'VC', 'JC' )");
  const struct {
    const char* name;
    int tipoDoc;
    const char* gestione;  // SVEN.01 options
    const char* conto;
    const char* causale;
    int tipoRigo;
    const char* prodotto;
    const char* tipoRicavo;
    const char* fase;
    // True does not mean that an account was found: the refused account and the single empty level
    // also return true. False goes with a missing product or phase, and then the outputs keep what
    // they had.
    bool expected;
    QStringList outputs;  // account, cost-centre account, item, job
    // Null means that the case must show no message.
    const char* message;
  } cases[] = {
      {"product account, causal and fixed accounts fill the rest",
       0,
       "",
       "C1",
       "B1",
       1,
       "ART",
       "",
       "",
       true,
       {"RPROD", "CCRC", "VCRF", "COMC"},
       nullptr},
      {"product without account: the customer's counterpart",
       0,
       "",
       "C1",
       "",
       1,
       "NOACC",
       "",
       "",
       true,
       {"RCONTROP", "CCRF", "VCRF", "COMF"},
       nullptr},
      {"no counterpart either: the fixed account",
       0,
       "",
       "C2",
       "",
       1,
       "NOACC",
       "",
       "",
       true,
       {"RFISSO", "CCRF", "VCRF", "COMF"},
       nullptr},
      {"level 1 = 3: the counterpart before the product",
       0,
       "",
       "C1",
       "B3",
       1,
       "ART",
       "",
       "",
       true,
       {"RCONTROP", "CCRC", "VCRF", "COMF"},
       nullptr},
      {"only level 1 configured: nothing else fills",
       0,
       "",
       "C1",
       "B4",
       1,
       "NOACC",
       "",
       "",
       true,
       {"", "", "", ""},
       nullptr},
      {"cost side, level 4 only",
       10,
       "",
       "F1",
       "B5",
       1,
       "ART",
       "",
       "",
       true,
       {"CFISSO", "CCRF", "VCRF", "COMF"},
       nullptr},
      {"cost side, the product's cost account",
       10,
       "",
       "F1",
       "",
       1,
       "ART",
       "",
       "",
       true,
       {"CPROD", "CCRF", "VCRF", "COMF"},
       nullptr},
      {"refused account is emptied, the rest assigned",
       0,
       "",
       "C1",
       "B1",
       1,
       "BLOCCATO",
       "",
       "",
       true,
       {"", "CCRC", "VCRF", "COMC"},
       "Codice BLOC - Bloccato"},
      {"counterparts handled",
       0,
       "FlGesContropart=1",
       "C1",
       "",
       1,
       "ART",
       "RV",
       "",
       true,
       {"RCP", "RCP-CCR", "RCP-V", "RCP-J"},
       nullptr},
      {"counterparts handled, no kind: the account's counterpart",
       0,
       "FlGesContropart=1",
       "C1",
       "",
       1,
       "ART",
       "",
       "",
       true,
       {"RCONTROP", "CCRF", "VCRF", "COMF"},
       nullptr},
      {"subcontracting phase", 21, "", "F1", "", 1, "ART", "", "FA", true, {"CFASE", "CCRF", "VCRF", "COMF"}, nullptr},
      {"missing phase",
       21,
       "",
       "F1",
       "",
       1,
       "ART",
       "",
       "F9",
       false,
       {"keep", "keep", "keep", "keep"},
       "Codice fase <F9> non esistente, impossibile determinare conto di costo"},
      {"missing product",
       0,
       "",
       "C1",
       "",
       1,
       "PX",
       "",
       "",
       false,
       {"keep", "keep", "keep", "keep"},
       "Codice prodotto <PX> non valido"},
      {"descriptive row keeps its accounts",
       0,
       "",
       "C1",
       "B1",
       2,
       "ART",
       "",
       "",
       true,
       {"keep", "keep", "keep", "keep"},
       nullptr},
      {"row type without settings",
       0,
       "",
       "C1",
       "B1",
       7,
       "ART",
       "",
       "",
       true,
       {"keep", "keep", "keep", "keep"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config("SVEN", "01", c.gestione);
    presenter->Clear();
    // Types 10 and 21 are on the supplier side and type 0 on the customer side, so the account
    // type follows from the number.
    auto testa = Header(c.tipoDoc >= 10 ? "FO" : "CL", c.conto, c.causale);
    auto rigo = Row(c.tipoRigo, c.prodotto, c.tipoRicavo, c.fase);
    // Starting from a word that is no account separates an output left untouched ("keep") from one
    // that was emptied ("").
    QString conto = "keep", ccr = "keep", voce = "keep", commessa = "keep";
    EXPECT_EQ(rules->CalcolaContiRigo(c.tipoDoc, testa.get(), rigo.get(), conto, ccr, voce, commessa), c.expected);
    // Joined so that one failure prints the four values together. For the refused account the text
    // is "|CCRC|VCRF|COMC": BLOC is dropped and the causal's RCAUS is not tried in its place.
    EXPECT_EQ((QStringList{conto, ccr, voce, commessa}).join("|").toStdString(), c.outputs.join("|").toStdString());
    EXPECT_EQ(Shown().join("|").toStdString(), c.message ? std::string(c.message) : std::string());
  }
}

TEST_P(RowAccountsTest, CalcolaContiRigoLeavesARowNotBeingEdited) {
  auto testa = Header("CL", "C1", "B1");
  // No Edit call, unlike Row(). The product has an account and the row type has settings, so only
  // the dataset's state can explain why the account stays as it was.
  auto rigo = OneRecord({{"TipoRigo", ftInteger}, {"IdProdotto", ftWideString}}, {1, "ART"});
  QString conto = "keep", ccr, voce, commessa;
  EXPECT_TRUE(rules->CalcolaContiRigo(tipodoc::kBollaCliente, testa.get(), rigo.get(), conto, ccr, voce, commessa));
  EXPECT_EQ(conto, "keep");
}

TAVO_INSTANTIATE_BACKENDS(RowAccountsTest);

}  // namespace
