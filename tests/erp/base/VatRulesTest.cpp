// VAT codes, exemptions of document headers, EU membership, split payment
// and the OSS/IOSS regimes.
#include <QComboBox>

#include "erp/base/BaseRulesFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/config/ConfigTestSupport.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDialect.h"
#include "erp/base/VatTables.h"
#include "erp/base/IvaSql.h"
#include "framework/data/XDizionario.h"

using namespace baserules;

namespace {

// Prepares VAT codes, accounts, declarations of intent and configuration options for the tests of
// the VAT rules. SetUp writes the VAT codes shared by the tests, and the helpers add the rest
// where a test needs it, so that the data stands next to the cases that use it. Config replaces
// options in the installed store, which the rules consult during the calls that follow. Document
// headers are memory datasets made by Testata and changed in place by the rules.
class VatRulesTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    if (IsSkipped()) return;
    // VAT codes: 22 ordinary with gift codes, N8 export (kind 1), N41 EU
    // supply (kind 2), P1 purchase under ceiling, E15 excluded at rate 0,
    // R10 a reduced rate used as an exemption.
    Iva("22", 22, 0, 0, "O22", "O22I");
    // The gift codes exist as codes of their own. Row class 1 turns 22 into O22, row class 5 turns
    // it into O22I.
    Iva("O22", 22, 0, 0);
    Iva("O22I", 22, 0, 0);
    Iva("N8", 0, 1, 0);
    Iva("N41", 0, 2, 0);
    Iva("P1", 0, 0, 1);
    Iva("E15", 0, 0, 0);
    Iva("R10", 10, 0, 0);
    // Z0 is a zero rate carried by a product and not by an account; it serves the option that lets
    // such a product keep its code.
    Iva("Z0", 0, 0, 0);
  }
  void TearDown() override {
    // The configuration pointer is global and would outlast this test, so it is reset before the
    // base fixture is taken down.
    XZT4Config = nullptr;
    BaseRulesTest::TearDown();
  }
  // Sets the whole option text of one module and number, so an empty text also removes what an
  // earlier case had set. Clear comes after Set: it leaves the rows in place and makes the store
  // read them again, without which a later case could still see the old options.
  void Config(const QString& modulo, const QString& num, const QString& opzioni) {
    store.rows->Set(modulo, num, opzioni);
    store->Clear();
  }
  // The code doubles as the description. The defaults give a code in use and without gift codes;
  // utilizzo 1 makes it retired, liquidazione 2 puts it outside the settlement.
  void Iva(const QString& id, double aliquota, int esportazione, int plafond, const QString& omaggio = {},
           const QString& omaggioIva = {}, int utilizzo = 0, int liquidazione = 0) {
    Exec(
        "INSERT INTO AliquoteIVA ( IdIva, DsIva, Aliquota, FlTipoEsportazione, FlTipoPlafond, IdIvaOmaggioImp, "
        "IdIvaOmaggioImpIva, FlUtilizzo, FlLiquidazione ) VALUES ( :id, :id, :al, :esp, :pl, :om, :omi, :ut, :liq )",
        {{"id", id},
         {"al", aliquota},
         {"esp", esportazione},
         {"pl", plafond},
         {"om", omaggio},
         {"omi", omaggioIva},
         {"ut", utilizzo},
         {"liq", liquidazione}});
  }
  void Cliente(const QString& id, const QString& esenzione, const QString& nazione = "IT", int privato = 0) {
    // A customer table keyed by its own code carries the account as well.
    const auto def = GetTabellaDef(*conn, "Clienti", ".deft");
    const QString codice = def && def->GetCampo("IdCliente") ? "IdCliente, " : "";
    // Must follow the choice made for the column, or the two lists of the INSERT would differ in
    // length.
    const QString valore = codice.isEmpty() ? "" : ":id, ";
    Exec("INSERT INTO Clienti ( " + codice +
             "RagioneSociale, IdContoTp, IdConto, IdEsenzione, IdNazione, FlPrivato ) "
             "VALUES ( " +
             valore + ":id, 'CL', :id, :es, :naz, :pr )",
         {{"id", id}, {"es", esenzione}, {"naz", nazione}, {"pr", privato}});
  }
  void Fornitore(const QString& id, const QString& esenzione) {
    Exec("INSERT INTO Fornitori ( IdContoTp, IdConto, RagioneSociale, IdEsenzione ) VALUES ( 'FO', :id, :id, :es )",
         {{"id", id}, {"es", esenzione}});
  }
  // A declaration valid for the whole of 2025 (received and dated 10/01/2025).
  void Lettera(int k, const QString& tipo, const QString& conto, const QString& esenzione, DayNumber data,
               QVariant revoca = QVariant()) {
    // The key k also serves as number and protocol number, and the year is taken from the date. A
    // null revocation date means that the declaration was not revoked.
    Exec(
        "INSERT INTO LettereIntento ( KLettera, IdContoTp, IdConto, IdEsenzione, NumLettIntento, DataLettIntento, "
        "NumProtIntento, DataProtIntento, DataRevIntento, Anno, FlTipoOperazione, Importo ) "
        "VALUES ( :k, :tp, :conto, :es, :num, :data, :k, :data, :rev, :anno, 1, 1000 )",
        {{"k", k},
         {"tp", tipo},
         {"conto", conto},
         {"es", esenzione},
         {"num", QString::number(k)},
         {"data", MidnightOf(data)},
         {"rev", revoca},
         {"anno", dateFromDayNumber(data).year()}});
  }
  static QDateTime MidnightOf(DayNumber d) { return QDateTime(dateFromDayNumber(d), QTime(0, 0)); }

  // A document header with the fields of a customer or supplier document.
  std::unique_ptr<TXCustomClientDataSet> Testata(bool cliente, const QString& conto, const QString& esenzione,
                                                 int destinazione = 0, const QString& fatt = {},
                                                 const QString& causale = {}, int lettera = 0) {
    // The name of the account field depends on the side: IdCliente with type CL, or IdFornitore
    // with type FO. The type field has the same name with Tp added.
    const QString campo = cliente ? "IdCliente" : "IdFornitore";
    auto ds = OneRecord({{campo, ftWideString},
                         {campo + "Tp", ftWideString},
                         {"IdEsenzione", ftWideString},
                         {"IdDestinazione", ftInteger},
                         {"IdClienteFatt", ftWideString},
                         {"IdCausale", ftWideString},
                         {"KLettera", ftInteger}},
                        {conto, cliente ? "CL" : "FO", esenzione, destinazione, fatt, causale, lettera});
    // The rule writes the exemption into the record, so the header is handed over already in edit
    // state. The test then checks that the state has not changed.
    ds->Edit();
    return ds;
  }

  configtest::InstalledStore store;
};

TEST_P(VatRulesTest, HeaderExemptionFollowsAccountDestinationInvoicingCustomerThenCausal) {
  // 10 March 2025 falls after the declarations of 10 January and after the revocation of 1
  // February, so C1 has a valid declaration on this date and C4 does not.
  const DayNumber doc = Day(2025, 3, 10);
  Cliente("C1", "N8");  // declaration valid
  Lettera(1, "CL", "C1", "N8", Day(2025, 1, 10));
  Cliente("C2", "N8");  // no declaration: the exemption does not hold
  Cliente("C3", "E15");
  Cliente("C4", "N8");  // declaration revoked before the document
  Lettera(4, "CL", "C4", "N8", Day(2025, 1, 10), MidnightOf(Day(2025, 2, 1)));
  // Destination 3 gives N8 to C3, which has no declaration of its own. That case shows that the
  // declaration is looked for on the account even when the exemption comes from the destination.
  Exec(
      "INSERT INTO Destinazioni ( IdContoTp, IdConto, IdDestinazione, IdEsenzione, FlUtilizzo ) "
      "VALUES ( 'CL', 'C1', 1, 'E15', 0 ), ( 'CL', 'C1', 2, 'N8', 0 ), ( 'CL', 'C3', 3, 'N8', 0 )");
  // The causal may already exist in the test data; removing it first keeps the insert from
  // clashing.
  Exec("DELETE FROM CausaliFattFor WHERE IdCausale = 'FA'");
  // FA and AU stand in different tables, because the document type decides which causals are read:
  // type 11 finds FA here, type 13 finds AU among the self-invoice causals, and type 1 ignores the
  // causal.
  Exec("INSERT INTO CausaliFattFor ( IdCausale, IdIva ) VALUES ( 'FA', 'N41' )");
  Exec("INSERT INTO CausaliFattAut ( IdCausale, IdIva ) VALUES ( 'AU', 'E15' )");
  Fornitore("F1", "P1");
  Fornitore("F2", "P1");
  Lettera(5, "FO", "F2", "P1", Day(2025, 1, 10));
  // The later source wins: for C1 the account gives N8 and destination 1 replaces it with E15. A
  // non-zero lettera stops the search altogether, so R10 stays on C2 although the account has no
  // declaration, and the number 7 needs no row in LettereIntento.
  const struct {
    const char* name;
    bool cliente;
    const char* conto;
    const char* esenzione;
    int destinazione;
    const char* fatt;
    const char* causale;
    int tipoDoc;
    int lettera;
    const char* expected;
  } cases[] = {
      {"account with a valid declaration", true, "C1", "", 0, "", "", 1, 0, "N8"},
      {"account without a declaration clears", true, "C2", "N8", 0, "", "", 1, 0, ""},
      {"revoked declaration clears", true, "C4", "N8", 0, "", "", 1, 0, ""},
      {"exemption needing no declaration", true, "C3", "", 0, "", "", 1, 0, "E15"},
      {"destination overrides the account", true, "C1", "", 1, "", "", 1, 0, "E15"},
      {"destination needing a declaration of its account", true, "C3", "", 3, "", "", 1, 0, ""},
      {"destination with the same exemption keeps it", true, "C1", "", 2, "", "", 1, 0, "N8"},
      {"invoicing customer overrides both", true, "C1", "", 1, "C3", "", 1, 0, "E15"},
      {"invoicing customer without declaration clears", true, "C3", "", 0, "C2", "", 1, 0, ""},
      {"declaration already chosen keeps the header", true, "C2", "R10", 0, "", "", 1, 7, "R10"},
      {"causal ignored on customer documents", true, "C2", "N8", 0, "", "FA", 1, 0, ""},
      {"causal fills a supplier-side invoice", true, "C2", "N8", 0, "", "FA", 11, 0, "N41"},
      {"self-invoice causal", true, "C2", "N8", 0, "", "AU", 13, 0, "E15"},
      {"supplier without a declaration", false, "F1", "", 0, "", "", 11, 0, ""},
      {"supplier with a declaration", false, "F2", "", 0, "", "", 11, 0, "P1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto testa = Testata(c.cliente, c.conto, c.esenzione, c.destinazione, c.fatt, c.causale, c.lettera);
    // The first argument tells the sides apart, 0 for a customer and 1 for a supplier, and must
    // agree with the fields of the header.
    rules->BBAS_ImpostaIdEsenzione(c.cliente ? 0 : 1, testa.get(), doc, c.tipoDoc);
    EXPECT_EQ(testa->FieldByName("IdEsenzione")->AsString(), QString::fromLatin1(c.expected));
    EXPECT_EQ(testa->State(), dsEdit) << "the header stays in the caller's state";
  }
}

TEST_P(VatRulesTest, ProductRowCodeUnderTheDocumentExemption) {
  Exec(
      "INSERT INTO TipiRigo ( TipoRigo, DsTipoRigo ) VALUES ( 1, 'Prodotto' ), ( 5, 'Omaggio' ), ( 6, 'Omaggio imp' )");
  Exec(
      "INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlStampa, FlEscludiImporto ) "
      "VALUES ( 1, '', 1, 0, 1, 0 ), ( 1, '', 5, 5, 1, 0 ), ( 1, '', 6, 1, 1, 0 )");
  // The gift rows are recognised by the class in the row-type cache, which finds nothing until it
  // is initialised.
  ReinizializzaTipiRigoDoc(*conn);
  // The column that holds the product code has no fixed name, so it is asked of the connection.
  Exec("INSERT INTO Articoli ( " + sqlrows::ColonnaCodiceProdotto(*conn) +
       ", DsProdotto, IdIva, FlEsclAgIva ) VALUES "
       "( 'NORMALE', 'n', '22', 0 ), ( 'ESCLUSO', 'e', '22', 1 ), ( 'ZERO', 'z', 'Z0', 0 )");
  // An exemption with a rate does not touch a product marked FlEsclAgIva: R10 at 10 leaves 22,
  // while N8 at 0 replaces it. XX is no VAT code, so the product's 22 is used and then, on row
  // type 5 of class 5, becomes O22I.
  const struct {
    const char* name;
    const char* options;  // SBAS 01
    const char* esenzione;
    const char* prodotto;
    int tipoRigo;
    const char* expected;
  } cases[] = {
      {"no exemption: the product's code", "", "", "NORMALE", 1, "22"},
      {"no exemption on a class-5 gift row", "", "", "NORMALE", 5, "O22I"},
      {"no exemption on a class-1 gift row", "", "", "NORMALE", 6, "O22"},
      {"exemption applies", "", "N8", "NORMALE", 1, "N8"},
      {"non-zero exemption on an excluded product", "", "R10", "ESCLUSO", 1, "22"},
      {"zero exemption on an excluded product", "", "N8", "ESCLUSO", 1, "N8"},
      {"product already at zero keeps its code", "FlUsaCodiceIvaAlZero=1", "N8", "ZERO", 1, "Z0"},
      {"without the option the exemption wins", "", "N8", "ZERO", 1, "N8"},
      {"product not found: the exemption", "", "N8", "NESSUNO", 1, "N8"},
      {"exemption not a VAT code: the product's", "", "XX", "NORMALE", 5, "O22I"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config("SBAS", "01", QString::fromLatin1(c.options));
    EXPECT_EQ(rules->AssegnaIdEsenzioneBase(c.esenzione, c.prodotto, c.tipoRigo, tipodoc::kFatturaCliente),
              QString::fromLatin1(c.expected));
  }
  // Without a document type or a row type no class can be found, so the code comes back as it was
  // given.
  EXPECT_EQ(rules->AssegnaIdIvaBase("22", 5, -1), "22") << "no document type";
  EXPECT_EQ(rules->AssegnaIdIvaBase("22", 0, tipodoc::kFatturaCliente), "22") << "no row type";
}

TEST_P(VatRulesTest, ExportKindsAndPurchaseExemptions) {
  // The fixed accounts are a global table of pairs: IdConto holds the name, VFConto at the same
  // index the value, and MaxConti the number of pairs in use.
  ContiFissi.MaxConti = 2;
  ContiFissi.IdConto[0] = "IdIvaArt41";
  ContiFissi.VFConto[0] = "E15";
  ContiFissi.IdConto[1] = "IdIvaArt82";
  ContiFissi.VFConto[1] = "R10";
  EXPECT_TRUE(rules->CheckTipoEsportazione("N8", 1));
  // R10 has export kind 0 in its own row and passes as kind 1 only through the fixed account
  // IdIvaArt82.
  EXPECT_TRUE(rules->CheckTipoEsportazione("R10", 1)) << "article 82 code";
  EXPECT_FALSE(rules->CheckTipoEsportazione("N8", 2));
  EXPECT_TRUE(rules->CheckTipoEsportazione("N41", 2));
  EXPECT_TRUE(rules->CheckTipoEsportazione("E15", 2)) << "article 41 code";
  EXPECT_FALSE(rules->CheckTipoEsportazione("NONE", 1));
  // A kind other than 1 and 2 is refused, even for a code that is an export code.
  EXPECT_FALSE(rules->CheckTipoEsportazione("N8", 3));
  EXPECT_TRUE(rules->CheckEsenzioneAcquisti("P1"));
  EXPECT_FALSE(rules->CheckEsenzioneAcquisti("N8"));
  Config("BBAS", "05", "IdIva=N8");
  // N8 has no ceiling flag and was refused two lines earlier; naming it in the option is enough to
  // accept it.
  EXPECT_TRUE(rules->CheckEsenzioneAcquisti("N8")) << "the declarations' own code";
}

TEST_P(VatRulesTest, VatAndExemptionCodesTypedByTheUser) {
  Iva("OLD", 0, 0, 0, {}, {}, 1);
  Iva("L2", 10, 0, 0, {}, {}, 0, 2);
  EXPECT_FALSE(rules->ValidaIdIva(nullptr, "XX", true));
  // value(0) gives an empty text when nothing was shown, so a missing message fails the comparison
  // instead of reading past the end.
  EXPECT_EQ(Shown().value(0), "Aliquota Iva <XX> non esistente");
  presenter->Clear();
  EXPECT_FALSE(rules->ValidaIdIva(nullptr, "OLD", true)) << "No is the default";
  EXPECT_EQ(Shown().value(0), "Aliquota Iva <OLD> obsoleta. Proseguo ?");
  // The answer is used up by the next question, so it is queued right before the call it is meant
  // for.
  presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(rules->ValidaIdIva(nullptr, "OLD", true));
  // With the last argument false a retired code passes although no answer is queued, where the
  // default No would have refused it.
  EXPECT_TRUE(rules->ValidaIdIva(nullptr, "OLD", false));
  presenter->Clear();

  EXPECT_TRUE(rules->ValidaIdEsenzione("", tipodoc::kFatturaCliente));
  EXPECT_TRUE(rules->ValidaIdEsenzione("N8", tipodoc::kFatturaCliente));
  // L2 has a rate of 10, which would normally bring the warning about a rate other than 0; here no
  // message may appear.
  EXPECT_TRUE(rules->ValidaIdEsenzione("L2", tipodoc::kFatturaFornitore)) << "outside the settlement on a purchase";
  EXPECT_TRUE(Shown().isEmpty());
  // The rate only brings a warning: the exemption is accepted and the result stays true.
  EXPECT_TRUE(rules->ValidaIdEsenzione("R10", tipodoc::kFatturaCliente));
  EXPECT_EQ(Shown().value(0), "Attenzione: l'aliquota dell'esenzione <R10> ha un valore diverso da 0");
  presenter->Clear();
  Config("BBAS", "01", "FlTipoControlloEsenzione=1");
  EXPECT_TRUE(rules->ValidaIdEsenzione("R10", tipodoc::kFatturaCliente));
  EXPECT_TRUE(Shown().isEmpty());
  // The option silences the warning for a customer invoice, but with -1, no document type, it is
  // shown all the same.
  EXPECT_TRUE(rules->ValidaIdEsenzione("R10", -1));
  EXPECT_EQ(Shown().size(), 1);
  EXPECT_FALSE(rules->ValidaIdEsenzione("XX", tipodoc::kFatturaCliente));
}

TEST_P(VatRulesTest, EuropeanUnionAndSplitPayment) {
  Exec(
      "INSERT INTO Nazioni ( IdNazione, IdIso, FlMembroCEE, FlUtilizzo ) VALUES ( 'F', 'FR', 1, 0 ), ( 'CH', 'CH', 0, 0 )");
  // The argument is the ISO code and not the nation's own code: the row for France has IdNazione F
  // and IdIso FR.
  EXPECT_TRUE(rules->IsCodiceIsoCEE("FR"));
  EXPECT_FALSE(rules->IsCodiceIsoCEE("CH"));
  EXPECT_FALSE(rules->IsCodiceIsoCEE("ZZ"));
  EXPECT_FALSE(rules->IsCodiceIsoCEE(""));
  Exec("DROP TABLE Nazioni");  // Italy is answered without a statement
  EXPECT_TRUE(rules->IsCodiceIsoCEE("IT"));

  // A customer and a supplier get the same period, so that the different answers further down come
  // from the account type and not from the dates.
  Exec(
      "INSERT INTO CfgContiSplitPayment ( IdContoTp, IdConto, DataInizio, DataFine ) VALUES "
      "( 'CL', 'PA1', :da, :a ), ( 'FO', 'F1', :da, :a )",
      {{"da", MidnightOf(Day(2025, 1, 1))}, {"a", MidnightOf(Day(2025, 12, 31))}});
  EXPECT_EQ(rules->DataInizioSplitPayment("CL", "PA1", Day(2025, 6, 1)), Day(2025, 1, 1));
  // 0 stands for no period: the day after the end date is no longer covered.
  EXPECT_EQ(rules->DataInizioSplitPayment("CL", "PA1", Day(2026, 1, 1)), 0);
  EXPECT_TRUE(rules->CheckDataInSplitPayment("CL", "PA1", Day(2025, 6, 1)));
  EXPECT_FALSE(rules->CheckDataInSplitPayment("CL", "PA2", Day(2025, 6, 1)));
  // The row for F1 covers this date and is still not used.
  EXPECT_FALSE(rules->CheckDataInSplitPayment("FO", "F1", Day(2025, 6, 1))) << "suppliers: only the configuration";
  Config("BCGE", "01", "DataInizioSplitPayment=01/07/2025");
  // The start date of the option is inclusive and written day first: 30 June 2025 is outside, 1
  // July is inside, and no row for F9 is needed.
  EXPECT_FALSE(rules->CheckDataInSplitPayment("FO", "F9", Day(2025, 6, 30)));
  EXPECT_TRUE(rules->CheckDataInSplitPayment("FO", "F9", Day(2025, 7, 1)));
  // SC is neither customer nor supplier, so neither the table nor the option applies, although PA1
  // exists as a customer.
  EXPECT_FALSE(rules->CheckDataInSplitPayment("SC", "PA1", Day(2025, 7, 1)));
}

// Adds nations, private customers, destinations and member-state VAT codes to the data of
// VatRulesTest, for the rules on sales to private customers in other EU countries. The tests
// follow the chain those rules use: the nation of the customer or destination, then the regime
// open on the document date, then the VAT code that replaces the one on the row. The regimes open
// only through the start dates under SBAS 03, so each test sets them with Config.
class OssRulesTest : public VatRulesTest {
 protected:
  void SetUp() override {
    VatRulesTest::SetUp();
    if (IsSkipped()) return;
    // The nations' own codes differ from the ISO codes, F against FR, so using one for the other
    // would show. D belongs to the EU but is retired.
    Exec(
        "INSERT INTO Nazioni ( IdNazione, IdIso, FlMembroCEE, FlUtilizzo ) VALUES "
        "( 'F', 'FR', 1, 0 ), ( 'D', 'DE', 1, 1 ), ( 'I', 'IT', 1, 0 ), ( 'CH', 'CH', 0, 0 )");
    Cliente("PFR", "", "F", 1);  // private customer in France
    Cliente("PIT", "", "I", 1);  // private customer in Italy
    Cliente("PDE", "", "D", 1);  // nation retired
    Cliente("AFR", "", "F", 0);  // a company, not private
    // Covers Italy, a nation outside the EU, a destination without a nation, and a French
    // destination for a customer in Italy.
    Exec(
        "INSERT INTO Destinazioni ( IdContoTp, IdConto, IdDestinazione, IdNazione, FlUtilizzo ) VALUES "
        "( 'CL', 'PFR', 1, 'I', 0 ), ( 'CL', 'PFR', 2, 'CH', 0 ), ( 'CL', 'PFR', 3, '', 0 ), ( 'CL', 'PIT', 4, 'F', 0 )");
    const DayNumber da = Day(2021, 7, 1), a = Day(2100, 12, 31);
    // Code 22 has three replacements in France: F20 in general and F55 for tariff T123 under
    // regime 1, and F2I under regime 2.
    for (const auto& [tariffa, regime, codice] :
         std::vector<std::tuple<QString, int, QString>>{{"", 1, "F20"}, {"T123", 1, "F55"}, {"", 2, "F2I"}}) {
      Exec(
          "INSERT INTO CodiciIvaNazione ( IdNazione, IdIva, IdTariffa, FlTipoRegime, IdIvaNazione, DataInizio, DataFine ) "
          "VALUES ( 'F', '22', :t, :r, :c, :da, :a )",
          {{"t", tariffa}, {"r", regime}, {"c", codice}, {"da", MidnightOf(da)}, {"a", MidnightOf(a)}});
    }
  }
};

TEST_P(OssRulesTest, NationOfAPrivateCustomerAndTheRegime) {
  // The nation of the destination counts when it has one: PFR with destination 1 is in Italy and
  // gives nothing, PIT with destination 4 is in France and gives F. Destination 3 without a nation
  // and the unknown 9 fall back to the customer's own.
  const struct {
    const char* cliente;
    int destinazione;
    const char* expected;
  } cases[] = {
      {"PFR", 0, "F"}, {"PFR", 1, ""},  {"PFR", 2, ""}, {"PFR", 3, "F"}, {"PFR", 9, "F"},
      {"PIT", 0, ""},  {"PIT", 4, "F"}, {"PDE", 0, ""}, {"AFR", 0, ""},  {"NONE", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cliente) + " " + std::to_string(c.destinazione));
    EXPECT_EQ(rules->GetNazioneClientePrivatoUE(c.cliente, c.destinazione), QString::fromLatin1(c.expected));
  }
  // Only IOSS has a start date, so the regime is 2 from that day on and 0 the day before.
  Config("SBAS", "03", "DataInizioIOSS=01/07/2021");
  EXPECT_EQ(rules->CalcolaTipoRegimeOSSDocumento("PFR", 0, Day(2021, 6, 30)), 0);
  EXPECT_EQ(rules->CalcolaTipoRegimeOSSDocumento("PFR", 0, Day(2021, 7, 1)), 2);
  EXPECT_EQ(rules->CalcolaTipoRegimeOSSDocumento("PIT", 0, Day(2021, 7, 1)), 0);
  EXPECT_EQ(rules->CalcolaTipoRegimeOSSDocumento("PDE", 0, Day(2021, 7, 1)), 0);
  Config("SBAS", "03", "DataInizioOSS=01/07/2021\r\nDataInizioIOSS=01/07/2021");
  // With both regimes started, OSS comes first.
  EXPECT_EQ(rules->CalcolaTipoRegimeOSSDocumento("PFR", 0, Day(2022, 1, 1)), 1);

  auto testa = OneRecord({{"FlTipoRegimeOSS", ftInteger}}, {2});
  EXPECT_EQ(rules->GetTipoRegimeOSSDocumento(tipodoc::kFatturaCliente, testa.get()), 2);
  EXPECT_EQ(rules->GetTipoRegimeOSSDocumento(tipodoc::kVenditaDettaglio, testa.get()), 2);
  // -1 means that the document type has no regime. The header still holds 2, so the type is looked
  // at before the field.
  EXPECT_EQ(rules->GetTipoRegimeOSSDocumento(tipodoc::kBollaCliente, testa.get()), -1);
  EXPECT_EQ(rules->GetTipoRegimeOSSDocumento(tipodoc::kFatturaFornitore, testa.get()), -1);
}

TEST_P(OssRulesTest, MemberStateCodeReplacesTheRowCode) {
  // A regime needs its own start date: a row with regime 2 keeps 22 while only OSS has started. An
  // unknown tariff such as T999 is no error and takes the generic F20.
  const struct {
    const char* name;
    const char* options;  // SBAS 03
    const char* cliente;
    const char* tariffa;
    int regime;
    int anno;
    const char* iva;
    const char* expected;
  } cases[] = {
      {"OSS generic row", "DataInizioOSS=01/07/2021", "PFR", "", 1, 2022, "22", "F20"},
      {"the product's tariff wins", "DataInizioOSS=01/07/2021", "PFR", "T123", 1, 2022, "22", "F55"},
      {"unknown tariff takes the generic row", "DataInizioOSS=01/07/2021", "PFR", "T999", 1, 2022, "22", "F20"},
      {"IOSS row", "DataInizioIOSS=01/07/2021", "PFR", "", 2, 2022, "22", "F2I"},
      {"IOSS row but only OSS started", "DataInizioOSS=01/07/2021", "PFR", "", 2, 2022, "22", "22"},
      {"before the start date", "DataInizioOSS=01/07/2021", "PFR", "", 1, 2021, "22", "22"},
      {"no regime on the row", "DataInizioOSS=01/07/2021", "PFR", "", 0, 2022, "22", "22"},
      {"no start date at all", "", "PFR", "", 1, 2022, "22", "22"},
      {"private customer in Italy", "DataInizioOSS=01/07/2021", "PIT", "", 1, 2022, "22", "22"},
      {"retired nation", "DataInizioOSS=01/07/2021", "PDE", "", 1, 2022, "22", "22"},
      {"code without a member-state row", "DataInizioOSS=01/07/2021", "PFR", "", 1, 2022, "R10", "R10"},
      {"empty code stays empty", "DataInizioOSS=01/07/2021", "PFR", "", 1, 2022, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config("SBAS", "03", QString::fromLatin1(c.options));
    TParamAssegnaIdIvaClienteUE p;
    p.IdCliente = c.cliente;
    p.IdTariffaDogana = c.tariffa;
    p.FlTipoRegimeOSS = c.regime;
    // The first of March puts the 2021 case before the start on 1 July 2021 and the 2022 cases
    // after it.
    p.DataDocumento = Day(c.anno, 3, 1);
    // The code goes in and comes out through the same variable; when no replacement applies it
    // must keep its first value.
    QString iva = c.iva;
    rules->AssegnaIdIvaClientePrivatoUE(p, iva);
    EXPECT_EQ(iva, QString::fromLatin1(c.expected));
  }
}

TEST_P(OssRulesTest, RegimeComboAndVatAccount) {
  ContiFissi.MaxConti = 2;
  ContiFissi.IdConto[0] = "IdIvaVenditeOSS";
  ContiFissi.VFConto[0] = "4OSS";
  ContiFissi.IdConto[1] = "IdIvaVenditeIOSS";
  ContiFissi.VFConto[1] = "4IOSS";
  // Without start dates the combo is hidden and its entries are left alone. With at least one date
  // it stays visible and loses the entry of the regime that has not started.
  const struct {
    const char* options;
    bool visible;
    QStringList items;
  } cases[] = {
      {"", false, {"0 - Nessuno", "1 - OSS", "2 - IOSS"}},
      {"DataInizioIOSS=01/07/2021", true, {"0 - Nessuno", "2 - IOSS"}},
      {"DataInizioOSS=01/07/2021", true, {"0 - Nessuno", "1 - OSS"}},
      {"DataInizioOSS=01/07/2021\r\nDataInizioIOSS=01/07/2021", true, {"0 - Nessuno", "1 - OSS", "2 - IOSS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Config("SBAS", "03", QString::fromLatin1(c.options));
    // A new combo for each case, since the call removes entries.
    QComboBox combo;
    combo.addItems({"0 - Nessuno", "1 - OSS", "2 - IOSS"});
    // Shown beforehand, as a widget that was never shown is not visible in Qt and the hidden case
    // would pass without the call doing anything.
    combo.setVisible(true);
    rules->MostraComboRegimeOSS(&combo);
    EXPECT_EQ(combo.isVisible(), c.visible);
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
    EXPECT_EQ(items, c.items);
  }
  // The regime chooses the fixed account, 1 for OSS and 2 for IOSS; with 0 the ordinary account
  // passed as second argument comes back.
  EXPECT_EQ(rules->GetContoIvaOSS(1, "ORD", ""), "4OSS");
  EXPECT_EQ(rules->GetContoIvaOSS(2, "ORD", ""), "4IOSS");
  EXPECT_EQ(rules->GetContoIvaOSS(0, "ORD", ""), "ORD");
  for (int t : {0, 1, 2, 4, 6, 101}) EXPECT_TRUE(rules->CheckIsDocumentoVendita(t)) << t;
  for (int t : {3, 5, 10, 11, 100}) EXPECT_FALSE(rules->CheckIsDocumentoVendita(t)) << t;
}

TAVO_INSTANTIATE_BACKENDS(VatRulesTest);
// The derived fixture is a suite of its own and has to be instantiated separately; this does not
// run the VatRulesTest cases again.
TAVO_INSTANTIATE_BACKENDS(OssRulesTest);

// The SQL Server texts, as the system has always sent them.
TEST(VatStatements, SqlServerTextsAndPortableOnes) {
  // The order of the rows carries the tariff rule: IdTariffa descending puts T123 before the empty
  // tariff, so TOP 1 takes the specific row when there is one and the generic row otherwise. A
  // regime of -1 lets rows of any regime through.
  const QString top = SqlLeggiCodiceIvaNazioneUE(tdbSQLServer);
  EXPECT_TRUE(top.contains(
      "SELECT TOP 1 FlTipoRegime, IdIvaNazione\r\nFROM CodiciIvaNazione\r\nWHERE IdNazione = @IdNazione\r\n"
      " AND IdIva = @IdIva\r\n AND (IdTariffa = @IdTariffa OR IdTariffa = N'')\r\n"
      " AND (FlTipoRegime = @FlTipoRegime OR @FlTipoRegime = -1)\r\n AND @DataElab BETWEEN DataInizio AND DataFine\r\n"
      "ORDER BY IdTariffa DESC, FlTipoRegime, DataFine, DataInizio"));
  // The lengths of the declared parameters are part of the compared text, so changing one makes
  // this check fail.
  EXPECT_TRUE(top.startsWith("DECLARE @IdNazione NVarchar(3), @IdIva NVarchar(3), @IdTariffa NVarchar(8)"));
  EXPECT_TRUE(SqlGetNazioneClientePrivatoUE(tdbSQLServer)
                  .startsWith("SELECT ISNULL(N.IdNazione, N'') AS IdNazioneCli, ISNULL(ND.IdNazione, N'') AS "
                              "IdNazioneDestValida, ISNULL(D.IdNazione, N'') AS IdNazioneDest\r\nFROM Clienti C\r\n"));
  // The other servers get text without SQL Server syntax: their dialects refuse it.
  for (TTipoDataBase kind : {tdbPostgreSQL, tdbSQLite}) {
    // Preparing is enough to have the dialect examine the text; the statement is not run, so the
    // test needs no database.
    EXPECT_NO_THROW(XSqlDialect::ForKind(kind).PrepareStatement(SqlLeggiCodiceIvaNazioneUE(kind)));
    EXPECT_NO_THROW(XSqlDialect::ForKind(kind).PrepareStatement(SqlGetNazioneClientePrivatoUE(kind)));
  }
}

}  // namespace
