// Document references after their configured layout, print titles, the
// highest series in use; the module through the class substitution.
#include "erp/base/BaseRulesFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XFormatSettings.h"

using namespace baserules;

namespace {

// Checks how document references, print titles and the highest series are derived from rows that
// the tests write by SQL. SetUp stores the series texts and the labels; Configure then decides the
// layout, which ImpostaRiferimentoDoc applies and GetTitoloReport reuses behind a label. One test
// puts a subclass in the place of the program's module to see that the title follows it. The
// closing test needs no database and checks the start values of two parameter records.
class ReferencesTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it is asked
    // for here before any SQL is run.
    if (IsSkipped() || HasFatalFailure()) return;
    // The expected 1.234 and 10-03-2026 depend on the separators and the date order, so the
    // settings are reset before each test.
    ResetFormatSettings();
    // Three situations for invoices of 2026: series 1 has the text A, series 2 an empty text, and
    // series 3 no row.
    Exec("INSERT INTO ProtIva ( Anno, Serie, DsSerie ) VALUES ( 2026, 1, 'A' )");
    Exec("INSERT INTO ProtIva ( Anno, Serie, DsSerie ) VALUES ( 2026, 2, '' )");
    // Series 1 is B here and A in ProtIva, so the letter in a reference shows which table was
    // read: B for type 0, A for type 1.
    Exec("INSERT INTO ProtDocumenti ( FlTipoDocumento, Anno, Serie, DsSerie ) VALUES ( 0, 2026, 1, 'B' )");
    Exec("INSERT INTO VociFisse ( IdVoceFissa, DsVoceFissa ) VALUES ( 161, 'Documento di trasporto' )");
    Exec("INSERT INTO VociFisse ( IdVoceFissa, DsVoceFissa ) VALUES ( 162, 'DDT a fornitore' )");
    Exec("INSERT INTO VociFisse ( IdVoceFissa, DsVoceFissa ) VALUES ( 189, 'Movimento di magazzino' )");
    Exec("INSERT INTO VociFisse ( IdVoceFissa, DsVoceFissa ) VALUES ( 181, 'Documento esterno' )");
    // The one translation: language 2 has a text for label 161, and the other labels exist in the
    // base language alone.
    Exec("INSERT INTO VociFisseLingua ( IdVoceFissa, IdLingua, DsVoceFissa ) VALUES ( 161, 2, 'Delivery note' )");
  }
  struct Cfg {
    int tipo;
    QString causale;
    int layout;
  };
  // Empties the table first, so the list passed is the whole configuration and nothing stays from
  // an earlier case.
  void Configure(const std::vector<Cfg>& rows) {
    Exec("DELETE FROM CfgRifDocs");
    for (const Cfg& r : rows) {
      // A null causal is stored as an empty text, the value that stands for a row valid for the
      // type's other causals.
      Exec("INSERT INTO CfgRifDocs ( FlTipoDocumento, IdCausale, FlTipoRifDoc ) VALUES ( :t, :c, :l )",
           {{"t", r.tipo}, {"c", r.causale.isNull() ? QString("") : r.causale}, {"l", r.layout}});
    }
  }
};

// The row is looked up from the narrow to the general: type and causal, then the type with an
// empty causal, then type -1. For type 1 and FV, with rows for -1, for 1 and for 1 with NC, the
// second step finds layout 2 and gives 1234/A.
TEST_P(ReferencesTest, ImpostaRiferimentoDocFollowsTheConfiguredLayout) {
  // The layout picks the parts and their order: 1 gives FV/1234, 3 gives A/1234, 5 gives 2/1234.
  // Where the series text is empty or unknown, layout 2 drops the slash as well. Layout 9 returns
  // ORI for series 1, but the bare number for series 2, whose text is empty.
  const struct {
    const char* name;
    std::vector<Cfg> cfg;
    int tipo;
    const char* causale;
    int serie;
    bool formatta;
    const char* expected;
  } cases[] = {
      {"causal/number", {{1, "FV", 1}}, 1, "FV", 1, false, "FV/1234"},
      {"formatted number", {{1, "FV", 1}}, 1, "FV", 1, true, "FV/1.234"},
      {"number/series", {{1, "", 2}}, 1, "FV", 1, false, "1234/A"},
      {"number/series, empty series text", {{1, "", 2}}, 1, "FV", 2, false, "1234"},
      {"number/series, series unknown", {{1, "", 2}}, 1, "FV", 3, false, "1234"},
      {"series/number", {{1, "", 3}}, 1, "FV", 1, false, "A/1234"},
      {"number", {{1, "", 4}}, 1, "FV", 1, false, "1234"},
      {"series number/number, empty text", {{1, "", 5}}, 1, "FV", 2, false, "2/1234"},
      {"number/series number", {{1, "", 6}}, 1, "FV", 1, false, "1234/1"},
      {"number/causal", {{1, "", 7}}, 1, "FV", 1, false, "1234/FV"},
      {"unknown layout", {{1, "", 9}}, 1, "FV", 1, false, "ORI"},
      {"unknown layout, empty text", {{1, "", 9}}, 1, "FV", 2, false, "1234"},
      {"document series of other types", {{-1, "", 3}}, 0, "DDT", 1, false, "B/1234"},
      {"causal without row: the type's", {{-1, "", 1}, {1, "", 2}, {1, "NC", 4}}, 1, "FV", 1, false, "1234/A"},
      {"type without row: every type's", {{-1, "", 1}, {0, "", 2}}, 1, "FV", 1, false, "FV/1234"},
      {"nothing configured", {}, 1, "FV", 1, false, "ORI"},
      {"type the dictionary does not list", {{-1, "", 1}}, 7, "FV", 1, false, "ORI"},
      {"empty causal", {{1, "", 1}}, 1, "", 1, false, "/1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.cfg);
    // ORI is the text handed in; it comes back when nothing is configured or the type is not
    // listed, as with type 7 despite a row for type -1.
    EXPECT_EQ(rules->ImpostaRiferimentoDoc(c.tipo, c.causale, 2026, c.serie, 1234, "ORI", c.formatta), c.expected);
  }
}

TEST_P(ReferencesTest, PrintTitleIsTheLabelAndTheReferenceWithDashes) {
  // Layout 1 yields DDT/15, which the title shows as DDT-15.
  Configure({{0, "", 1}});
  const std::vector<std::pair<QString, TFieldType>> fields = {{"IdCausale", ftWideString},   {"Numero", ftInteger},
                                                              {"Anno", ftInteger},           {"Serie", ftInteger},
                                                              {"IdClienteTp", ftWideString}, {"IdLingua", ftInteger}};
  // Language 0 has no translated row, so the label is the base text.
  auto ddt = OneRecord(fields, {"DDT", 15, 2026, 1, "CL", 0});
  EXPECT_EQ(rules->GetTitoloReport(tipodoc::kBollaCliente, ddt.get()), "Documento di trasporto DDT-15");
  auto english = OneRecord(fields, {"DDT", 15, 2026, 1, "CL", 2});
  EXPECT_EQ(rules->GetTitoloReport(tipodoc::kBollaCliente, english.get()), "Delivery note DDT-15");
  // The document type is still the customer delivery note; account type FO alone changes the label
  // to the supplier one.
  auto supplier = OneRecord(fields, {"DDT", 15, 2026, 1, "FO", 0});
  EXPECT_EQ(rules->GetTitoloReport(tipodoc::kBollaCliente, supplier.get()), "DDT a fornitore DDT-15");

  // No layout row covers this type: the title takes year and protocol straight from the record,
  // which has no causal, number or series.
  auto movement = OneRecord({{"Esercizio", ftInteger}, {"Protocollo", ftInteger}}, {2026, 7});
  EXPECT_EQ(rules->GetTitoloReport(tipodoc::kMovimentoMagazzino, movement.get()), "Movimento di magazzino 2026-7");
  // The slash inside the external number turns into a dash too, and the date follows the number
  // with dashes.
  auto external = OneRecord({{"NumDocEsterno", ftWideString}, {"DataDocEsterno", ftDateTime}},
                            {"A/5", QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC)});
  EXPECT_EQ(rules->GetTitoloReport(tipodoc::kRientroContoLavoro, external.get()), "Documento esterno A-5 10-03-2026");
}

TEST_P(ReferencesTest, SerieMaxDocumentiReadsTheCausalsInUse) {
  EXPECT_EQ(rules->SerieMaxDocumenti(tipodoc::kBollaCliente), 0) << "no causals";
  Exec("INSERT INTO CausaliBolleCli ( IdCausale, Serie, FlUtilizzo ) VALUES ( 'A', 1, 0 )");
  Exec("INSERT INTO CausaliBolleCli ( IdCausale, Serie, FlUtilizzo ) VALUES ( 'B', 4, 0 )");
  // The highest series belongs to a causal with FlUtilizzo 1, so counting it would give 9 instead
  // of 4.
  Exec("INSERT INTO CausaliBolleCli ( IdCausale, Serie, FlUtilizzo ) VALUES ( 'C', 9, 1 )");
  Exec("INSERT INTO CausaliFattCli ( IdCausale, SerieRegistro, FlUtilizzo ) VALUES ( 'FV', 3, 0 )");
  EXPECT_EQ(rules->SerieMaxDocumenti(tipodoc::kBollaCliente), 4) << "causals out of use do not count";
  EXPECT_EQ(rules->SerieMaxDocumenti(tipodoc::kFatturaCliente), 3) << "invoices count their register series";
  EXPECT_EQ(rules->SerieMaxDocumenti(7), 0) << "a type without causals asks nothing";
  // Without its table the query must fail. The exception has to get through, because a returned 0
  // would look the same as having no causals.
  Exec("DROP TABLE CausaliOrdCli");
  EXPECT_THROW(rules->SerieMaxDocumenti(tipodoc::kOrdineCliente), XException) << "a database error reaches the caller";
}

// A replacement of one rule, registered in place of the module.
class CustomRules : public TDMIBbas {
 public:
  using TDMIBbas::TDMIBbas;
  // A fixed text that no label row contains, so a title with it must have passed through this
  // override. The record is ignored.
  QString GetDescrizioneTipoDocumento(int, TDataSet*) override { return "Bolla"; }
};

TEST_P(ReferencesTest, RegisteredSubclassTakesTheModulesPlace) {
  // The registration has to precede CreaDMIBbas, which picks the class when it creates the module.
  XRegisterDMClass(kDMIBbasClassName, DataModuleClassOf<CustomRules>("TCustomRules"), true, true);
  QObject owner;
  TDMIBbas* custom = CreaDMIBbas(&owner);
  // Cleared straight after the creation so that later modules are built from the normal class; the
  // object already made stays as it is.
  XClearDMClasses();
  ASSERT_NE(dynamic_cast<CustomRules*>(custom), nullptr);
  EXPECT_EQ(DMIBbas, custom);
  EXPECT_EQ(custom->objectName(), "DMIBBas");
  custom->SetDatabase(conn.get());
  Configure({{0, "", 1}});
  auto ddt = OneRecord({{"IdCausale", ftWideString}, {"Numero", ftInteger}, {"Anno", ftInteger}, {"Serie", ftInteger}},
                       {"DDT", 15, 2026, 1});
  // The title asks the label of the program's module.
  EXPECT_EQ(rules->GetTitoloReport(tipodoc::kBollaCliente, ddt.get()), "Bolla DDT-15");
  // Deleted by hand while the owner still lives, to see that the global pointer is emptied with
  // the module and does not dangle.
  delete custom;
  EXPECT_EQ(DMIBbas, nullptr);
}

TAVO_INSTANTIATE_BACKENDS(ReferencesTest);

// The fields are first given values other than their start values, so that a field Inizializza
// left out would show.
TEST(BaseRulesRecords, InitialisersSetTheirStartValues) {
  tParamSelLettereIntento p;
  p.FlTipoDocumento = 3;
  p.Anno = 2026;
  p.IdConto = "C1";
  p.FlCheckResiduoLocale = true;
  p.Inizializza();
  EXPECT_EQ(p.FlTipoDocumento, -1);
  EXPECT_EQ(p.Anno, -1);
  EXPECT_EQ(p.IdConto, "");
  EXPECT_FALSE(p.FlCheckResiduoLocale);
  EXPECT_EQ(p.dsLettereIntentoDoc, nullptr);

  TXParamGeneraCodiceLotto l;
  // This flag starts as true, unlike the one in the record above, so it is set to false
  // beforehand.
  l.FlAggProtocolli = false;
  l.IdLotto = "L1";
  l.UltProtolloLotto = 9;
  l.Inizializza();
  EXPECT_TRUE(l.FlAggProtocolli);
  EXPECT_EQ(l.IdLotto, "");
  EXPECT_EQ(l.UltProtolloLotto, 0);
}

}  // namespace
