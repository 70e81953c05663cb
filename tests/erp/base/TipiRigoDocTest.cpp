// The row-type cache over TipiRigoCfg: causal settings before generic ones,
// causals without regard to case, the default searches, types without
// settings asked again, nothing before the first company initialisation.
#include "erp/base/BaseRulesFixture.h"
#include "erp/base/CodiciDocumento.h"

using namespace baserules;

namespace {

// Checks the row-type searches against a few rows written to TipiRigo and TipiRigoCfg. SetUp fills
// the tables but builds no cache: a test first calls ReinizializzaTipiRigoDoc with a connection,
// after which the first search for a document type reads its settings and later ones are answered
// from memory. The tests rely on that order, changing or dropping tables or releasing the
// connection between initialisation and search, and they look at the presenter to tell whether a
// load failed.
class TipiRigoDocTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // A skip or fatal failure in the base set-up does not leave this function by itself; without
    // the return the inserts would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    // 6 and 8 are left out on purpose: 8 gets a setting below but has no row type, 6 has neither,
    // and both must be reported as not found.
    for (int t : {1, 2, 3, 4, 5, 7, 9}) {
      Exec("INSERT INTO TipiRigo ( TipoRigo, DsTipoRigo ) VALUES ( :t, :ds )",
           {{"t", t}, {"ds", QString("Tipo %1").arg(t)}});
    }
    // type, causal, row type, class, product, quantity, expenses, band, fields
    struct Cfg {
      int tipo;
      const char* causale;
      int rigo, classe, prodotto, quantita, spese, banda;
      const char* campi;
    };
    // The V3 rows go in as 9 and then 1, yet the list expected for V3 is "1, 9", so the result
    // follows the row type and not the order of insertion.
    const Cfg cfg[] = {
        {1, "V1", 5, 0, 1, 1, 0, 3, "Prezzo=1\r\nSconto=0"},
        {1, "", 5, 0, 1, 1, 0, 0, ""},
        {1, "", 7, 2, 0, 0, 0, 0, ""},
        {1, "", 9, 2, 0, 0, 0, 0, ""},
        {1, "", 8, 2, 0, 0, 0, 0, ""},  // row type 8 is not in TipiRigo
        {1, "", 3, 0, 0, 0, 1, 0, ""},
        {1, "", 4, 4, 0, 0, 1, 0, ""},
        {1, "", 2, 0, 0, 1, 0, 0, ""},
        {1, "V3", 9, 2, 0, 0, 0, 0, ""},
        {1, "V3", 1, 2, 0, 0, 0, 0, ""},
    };
    for (const Cfg& c : cfg) {
      Exec(
          "INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlProdotto, FlQuantita, "
          "FlVociRecSpesa, BandaStampa, GestioneCampi, FlStampa, FlEscludiImporto ) "
          "VALUES ( :tipo, :causale, :rigo, :classe, :prodotto, :quantita, :spese, :banda, :campi, 1, 0 )",
          {{"tipo", c.tipo},
           {"causale", QString::fromLatin1(c.causale)},
           {"rigo", c.rigo},
           {"classe", c.classe},
           {"prodotto", c.prodotto},
           {"quantita", c.quantita},
           {"spese", c.spese},
           {"banda", c.banda},
           {"campi", QString::fromLatin1(c.campi)}});
    }
  }
};

TEST_P(TipiRigoDocTest, BeforeTheFirstCompanyInitialisationNothingIsFound) {
  // With the table gone a query would fail and leave a message, so the empty presenter at the end
  // proves that none was sent.
  Exec("DROP TABLE TipiRigoCfg");  // not even asked
  // The list starts non-empty so that the test can see it being cleared even when nothing is
  // found.
  QString elenco = "x";
  EXPECT_EQ(TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "V1", 5), nullptr);
  EXPECT_EQ(TrovaTipoRigoDescrittivo(tipodoc::kFatturaCliente, "", elenco), -1);
  EXPECT_EQ(elenco, "");
  EXPECT_TRUE(presenter->Shown().empty());
}

TEST_P(TipiRigoDocTest, CausalSettingWinsOverTheGenericOne) {
  ReinizializzaTipiRigoDoc(*conn);
  const struct {
    const char* causale;
    int rigo;
    // An empty string means that the generic setting is expected, which is different from null.
    const char* expectedCausale;  // null: none
    // The band falls back to the row type when the setting holds 0: V1 with row type 5 stores 3
    // and gives 3, the generic row type 5 stores 0 and gives 5.
    int banda;
  } cases[] = {
      {"V1", 5, "V1", 3}, {"v1", 5, "V1", 3},  {"V2", 5, "", 5},    {"", 5, "", 5},
      {"V1", 7, "", 7},   {"", 8, nullptr, 0}, {"", 6, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.causale) + "#" + std::to_string(c.rigo));
    const TTipoRigoDoc* r = TrovaTipoRigoDoc(tipodoc::kFatturaCliente, c.causale, c.rigo);
    if (!c.expectedCausale) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->IdCausale, c.expectedCausale);
    EXPECT_EQ(r->TipoRigo, c.rigo);
    EXPECT_EQ(r->FlTipoDocumento, tipodoc::kFatturaCliente);
    EXPECT_EQ(r->BandaStampa, c.banda) << "band 0 is the row type";
    EXPECT_TRUE(r->FlStampa);
    EXPECT_FALSE(r->FlEsclusioneValore);
  }
  const TTipoRigoDoc* v1 = TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "V1", 5);
  ASSERT_NE(v1, nullptr);
  EXPECT_TRUE(v1->FlProdotto);
  EXPECT_TRUE(v1->FlTrattaQta) << "from FlQuantita";
  // The text of the setting is cut at its line breaks, one entry for each field.
  EXPECT_EQ(v1->GestioneCampi, QStringList({"Prezzo=1", "Sconto=0"}));
}

TEST_P(TipiRigoDocTest, DefaultSearchesPickTheFirstOfTheCausalElseTheGeneric) {
  ReinizializzaTipiRigoDoc(*conn);
  using Search = int (*)(int, const QString&, QString&);
  // The search gives the first row type and fills elenco with all that match, or gives -1 and an
  // empty list. V2 has no rows and takes the generic 7 and 9; V3 has its own, and the generic 7 is
  // not mixed in.
  const struct {
    const char* name;
    Search search;
    const char* causale;
    int expected;
    const char* elenco;
  } cases[] = {
      {"descrittivo", TrovaTipoRigoDescrittivo, "", 7, "7, 9"},
      {"descrittivo V2", TrovaTipoRigoDescrittivo, "V2", 7, "7, 9"},
      {"descrittivo V3", TrovaTipoRigoDescrittivo, "v3", 1, "1, 9"},
      {"prodotto", TrovaTipoRigoProdotto, "", 5, "5"},
      {"spese", TrovaTipoRigoSpese, "", 3, "3"},
      {"spese omaggio", TrovaTipoRigoSpeseOmaggio, "", 4, "4"},
      {"spese classe 5", TrovaTipoRigoSpeseClasse5, "", -1, ""},
      {"classe 1", TrovaTipoRigoClasse1, "", -1, ""},
      {"non prodotto", TrovaTipoRigoNonProdotto, "", 2, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString elenco = "x";
    EXPECT_EQ(c.search(1, c.causale, elenco), c.expected);
    EXPECT_EQ(elenco, c.elenco);
  }
}

TEST_P(TipiRigoDocTest, TypeWithoutSettingsIsAskedAgainALoadedOneIsNot) {
  ReinizializzaTipiRigoDoc(*conn);
  QString elenco;
  // These two searches fix the starting point: type 2 is read and found empty, type 1 is read and
  // kept.
  ASSERT_EQ(TrovaTipoRigoDoc(tipodoc::kOrdineCliente, "", 5), nullptr);
  ASSERT_NE(TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", 5), nullptr);
  Exec("INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo ) VALUES ( 2, '', 5, 2 )");
  Exec("INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo ) VALUES ( 1, '', 1, 1 )");
  EXPECT_NE(TrovaTipoRigoDoc(tipodoc::kOrdineCliente, "", 5), nullptr) << "type 2 had no settings: read again";
  EXPECT_EQ(TrovaTipoRigoClasse1(tipodoc::kFatturaCliente, "", elenco), -1) << "type 1 stays as loaded";
  ReinizializzaTipiRigoDoc(*conn);
  EXPECT_EQ(TrovaTipoRigoClasse1(tipodoc::kFatturaCliente, "", elenco), 1) << "the next initialisation sees the change";
}

TEST_P(TipiRigoDocTest, FailingLoadIsShownAsInformationAndFindsNothing) {
  ReinizializzaTipiRigoDoc(*conn);
  // The load is put off until the first search, so a table dropped after the initialisation still
  // makes it fail.
  Exec("DROP TABLE TipiRigo");
  EXPECT_EQ(TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", 5), nullptr);
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Information);
  // After emptying, a further attempt to load would add a second message.
  SvuotaTipiRigoDoc();
  EXPECT_EQ(TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", 5), nullptr);
  EXPECT_EQ(presenter->Shown().size(), 1u) << "no cache: the database is not asked";
}

TEST_P(TipiRigoDocTest, ConnectionGoneSinceTheInitialisationLoadsNothing) {
  auto other = OpenCompanyTables(*db);
  ReinizializzaTipiRigoDoc(*other);
  ASSERT_NE(TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", 5), nullptr);
  // Type 1 is already in memory and needs no connection; type 2 would need one, and gives null
  // without a message.
  other.reset();
  EXPECT_NE(TrovaTipoRigoDoc(tipodoc::kFatturaCliente, "", 5), nullptr) << "what was loaded stays";
  EXPECT_EQ(TrovaTipoRigoDoc(tipodoc::kOrdineCliente, "", 5), nullptr);
  EXPECT_TRUE(presenter->Shown().empty());
}

TAVO_INSTANTIATE_BACKENDS(TipiRigoDocTest);

}  // namespace
