// The typed records: defaults of an empty section, the class registry and
// the overriding records.
#include "ConfigTestSupport.h"

#include "framework/data/XErrors.h"

#include <functional>
#include <gtest/gtest.h>

using configtest::InstalledStore;

namespace {

// The Show overloads turn every option type into text, so one table of expected strings can cover
// them all. Overload resolution on the getter's return type picks the right one.
std::string Show(bool v) { return v ? "true" : "false"; }
std::string Show(qint32 v) { return std::to_string(v); }
// The value is narrowed to double and printed with 15 significant digits. That is few enough to
// hide binary rounding, so 103.29 prints as "103.29", and enough to print 200000 without an
// exponent.
std::string Show(long double v) { return QString::number(static_cast<double>(v), 'g', 15).toStdString(); }
std::string Show(double v) { return QString::number(v, 'g', 15).toStdString(); }
// The quotes keep a text apart from a number or a truth value with the same characters, and make
// an empty text visible as a pair of quotes.
std::string Show(const QString& v) { return "\"" + v.toStdString() + "\""; }

// One option to read and the text it should give. The getter is wrapped in a function because
// sections and return types differ from case to case.
struct OptionCase {
  const char* option;
  std::function<std::string(TXZT4Config&)> read;
  std::string expected;
};

// Builds a case from a section and an option name. OPT(SFVB01, TipoRigo, "1") gets the label
// "SFVB01.TipoRigo" and a function that calls GetSFVB01()->TipoRigo() and passes the result to
// Show. A name that the record lacks therefore fails to compile.
#define OPT(KEY, NAME, EXPECTED) \
  OptionCase { \
#KEY "." #NAME, [](TXZT4Config & c) { return Show(c.Get##KEY()->NAME()); }, EXPECTED \
  }

// What a section without options reads, for the options whose default is
// worth stating (the zero date is 0).
const std::vector<OptionCase>& EmptySectionCases() {
  // Built at the first call and kept for the rest of the run. A changed default in a record must
  // be matched here, and expected texts need their own quotes when the option is a text.
  static const std::vector<OptionCase> cases = {
      OPT(SFVB01, FlIncassiDdt, "true"),
      OPT(SFVB01, FlEsportaLottiScaduti, "true"),
      OPT(SFVB01, FlEsportaGiacenzeZero, "true"),
      OPT(SFVB01, FlFiltroVuotoClienti, "true"),
      OPT(SFVB01, FlFiltroVuotoArticoli, "true"),
      OPT(SFVB01, TipoRigo, "1"),
      OPT(SFVB01, FlIncassiFat, "false"),
      OPT(SFVB01, DBtransito, "\"\""),
      OPT(SFVR01, FlUsaNumDoc, "true"),
      OPT(SFVR01, FlImportaNoteFAT, "false"),
      OPT(SFVT01, FlUsaNumDoc, "true"),
      OPT(SFVT01, FlImportaNoteFAT, "true"),
      OPT(BBAS07, MaxRecZoom, "1000"),
      OPT(BBAS07, MaxRecDoc, "100"),
      OPT(BBAS07, MaxRecAnagrafiche, "0"),
      OPT(BBAS01, FlLivelliConto, "2"),
      OPT(BBAS01, FlNumScontiT, "2"),
      OPT(BBAS01, FlNumScontiR, "2"),
      OPT(BBAS01, FlTipoSconti, "1"),
      OPT(BBAS01, FlConferma, "true"),
      OPT(BBAS06, PathRIBA, "\"A:\\\""),
      OPT(BBAS06, PathBonifici, "\"A:\\\""),
      OPT(BBAS06, PathWordOffC, "\"\""),
      OPT(BBAS04, AltezzaEtichetteCF, "37"),
      OPT(BBAS08, DataIntTasse, "0"),
      OPT(BBAS12, AbilitaPagina, "true"),
      OPT(BBAS05, FlStoricoLettIntento, "true"),
      OPT(BBAS05, FlStRifLettera, "true"),
      OPT(BBAS05, FlGestioneOF, "2"),
      OPT(BCGE01, MaxCreditoComp, "5000"),
      OPT(BCGE01, ValMinAccontoIva, "103.29"),
      OPT(BCGE01, TipoRegistroLiq, "1"),
      OPT(BCGE01, FlSegnoNoteCredito, "1"),
      OPT(BCGE01, FlControlloProtIva, "3"),
      OPT(BCGE01, RiportoIva, "true"),
      OPT(BCGE01, FlTipoQuadratura, "true"),
      OPT(BCGE01, FlPropostaImponibile, "true"),
      OPT(BCGE02, MaxVolumeAffari, "200000"),
      OPT(BCGE02, NumMesiScad, "12"),
      OPT(BCGE03, FLTipoPagElettronico, "0"),
      OPT(BCSP01, ProspettoQuadroSempl, "\"RG\""),
      OPT(BCSP01, MaxScartoGir, "0.01"),
      OPT(BCAN01, NLivelli, "2"),
      OPT(BCAN01, LimRiallinea, "0.01"),
      OPT(BCES01, NumEserciziDiffManut, "5"),
      OPT(BCES01, FlTipoAmmortamento, "1"),
      OPT(BCES01, NumEserciziDiffValoreCessione, "6"),
      OPT(BCES01, NumEserciziDiffRivBeniCess, "4"),
      OPT(BPCF01, FlTipoQuad, "2"),
      OPT(BPCF01, InteressiMoraValoreMinimo, "5"),
      OPT(BPCF01, InteressiMoraDeltaTassi, "2"),
      OPT(BPCF01, IdStatoClientiInsoluti, "7"),
      OPT(BPCF02, FlProponiDS, "3"),
      OPT(BPCO01, FlTipoQuad, "2"),
      OPT(BNAP01, FlModBloccoFat, "1"),
      OPT(BNAP01, FlModBloccoPnc, "1"),
      OPT(BPRA01, FlIncMovSospesi, "true"),
      OPT(BPGF01, PathAvvisatura, "\"C:\\\""),
      OPT(BAFC01, PathAnticipi, "\"C:\\\""),
      OPT(BABI01, FlUtilPcZT4, "true"),
      OPT(BMAG01, StDittaBollati, "true"),
      OPT(BMAG01, FlPrenotaInvGiac, "true"),
      OPT(BMAG01, FlRimProdottiNoInv, "2"),
      OPT(BMAG01, FlControlloMovDaDoc, "1"),
      OPT(BMAG01, GGNoMov, "365"),
      OPT(BMAG01, DataStoric, "0"),
      OPT(BNAM01, FlGesNAMSVEN, "true"),
      OPT(BNAM01, FlGesNAMSOFC, "false"),
      OPT(BMIN01, LimiteIntra1Trimestrale, "50000"),
      OPT(BMIN01, LimiteIntra2AC, "200000"),
      OPT(BMIN01, LimiteIntra2PR, "100000"),
      OPT(BMIN01, FlInvioIntra1CEStat, "true"),
      OPT(BMIN01, FlModoErogazionePE, "\"I\""),
      OPT(BMIN01, DataIntra2022, "0"),
      OPT(BPOS02, BarcodeIni, "2"),
      OPT(BRTS01, MinimoTaxFree, "154.94"),
      OPT(BRTS01, BtnAltezza, "80"),
      OPT(BRTS01, DimensioniGriglia, "12"),
      OPT(MBAS01, LungSettore, "2"),
      OPT(MBAS01, FlCheckStArt, "true"),
      OPT(SBAS01, LenDsProdotto1, "60"),
      OPT(SBAS01, LenDsProdottoRep2, "30"),
      OPT(SBAS01, FlTipoAltezza, "1"),
      OPT(SBAS01, PercSoggettoRdA, "100"),
      OPT(SBAS01, AliquotaRdA, "4"),
      OPT(SBAS01, TipoRigoSPE, "62"),
      OPT(SBAS01, FlGeneraLisDaDerivati, "true"),
      OPT(SBAS01, FlGesImpegnatoC, "false"),
      OPT(SBAS02, PercMin, "0"),
      OPT(SBAS03, SVEDFlIncPOS, "true"),
      OPT(SBAS03, SVENFlIncAS, "true"),
      OPT(SBAS03, EtichettaRDA01, "\"Principale\""),
      OPT(SBAS03, EtichettaRDA02, "\"Aggiuntiva\""),
      OPT(SVEN01, FlFatturaBolle, "true"),
      OPT(SVEN01, FlCheckDataDDT, "1"),
      OPT(SVED01, ImpMaxFatSemp, "100"),
      OPT(SVED01, FormatoData, "\"mm/dd/yyyy\""),
      OPT(SVED01, FlSospendiNoContanti, "true"),
      OPT(SORC01, FlControlloPrezzo, "true"),
      OPT(SORC01, DataPR, "false"),
      OPT(SORF01, FlControlloPrezzo, "false"),
      OPT(SORF01, FlOrdinatoSospesi, "true"),
      OPT(SOFC01, FlCheckData, "1"),
      OPT(SOFF01, DataCT, "true"),
      OPT(SACQ01, FlAggPreDdt, "true"),
      OPT(SACQ01, FlControlloPrezzo, "false"),
      OPT(SRAF01, FlGesGenRDO, "true"),
      OPT(SPVP01, FlGesComPrd, "1"),
      OPT(SCON01, TipoRigoConai, "36"),
      OPT(SCON01, TipoRigoConaiSA, "37"),
      OPT(SCON01, FlDicPesoUni, "true"),
      OPT(SCON01, FlTipoUM, "1"),
      OPT(SCON01, DicituraRigo, "\"Contributo ambientale CONAI\""),
      OPT(SLOT01, DimLottoEA, "4"),
      OPT(SLOT01, FlVisGiacNetta, "true"),
      OPT(SPAR01, FlCheckDataPAR, "1"),
      OPT(SSTA01, FlCalcoloValoreListino, "true"),
      OPT(SMAT01, FlTipoBarcode, "1"),
      OPT(SMAT01, FlAssegnaMatPrdUF, "true"),
      OPT(SPRB01, UMOre, "\"H.\""),
      OPT(SPRB02, MaxLivello, "10"),
      OPT(SPRB02, FlBlkSktOrdPrec, "1"),
      OPT(SPRB03, NumGGPiano, "30"),
      OPT(SPRB03, FlTipoValVers, "-1"),
      OPT(SPRB03, FLAssegnaEvNoQta, "false"),
      OPT(SPRB03, FlAssegnaLottiFasePrec, "true"),
      OPT(SPRB04, GGRicODLSaldati, "15"),
      OPT(SPRB04, ServerEMachina, "\"\""),
      OPT(SPRB04, PortaEMachina, "0"),
      OPT(SPRC01, FlCostoLavInternaRisorse, "2"),
      OPT(SDBA01, MaxLivello, "10"),
      OPT(SDBA01, FlSegnalaCmpVar, "1"),
      OPT(SCLV01, GGRicOTEvasi, "15"),
      OPT(SCLA01, TipoRigoDdtIng, "40"),
      OPT(SCOM01, DsManodopera, "\"Manodopera\""),
      OPT(SCOM01, DsVarie, "\"Varie\""),
      OPT(SCOM01, FlStProgettiFat, "2"),
      OPT(BARC01, IdBarcodeDitta, "-1"),
      OPT(BARX01, FlMantieniConnessione, "true"),
      OPT(EB2B01, LinguaWEBDefault, "\"IT\""),
      OPT(EB2B01, SMTPPort, "25"),
      OPT(EB2B01, SMTPPassword, "\"\""),
      OPT(EB2B01, FlControlloRischio, "2"),
      OPT(EB2C01, SMTPPassword, "\"\""),
      OPT(EB2C01, FlInviaEMail, "true"),
      OPT(TFIS01, FilePath, "\"C:\\LogFiscali\\\""),
      OPT(TFIS01, TipoSoggetto, "6"),
      OPT(TFIS01, StatoCivile, "1"),
      OPT(TIWR01, TipoCodiceBarcode, "-1"),
      OPT(TZIP01, FlTipoCodiceCliente, "1"),
      OPT(TZIP01, VersioneApplicazione, "0"),
      OPT(TZIP01, FlImpAccontiDoc, "true"),
  };
  return cases;
}

// A section can be empty in two ways: the table has no row for it, or it has a row whose options
// are blank. Both must give the same defaults, so the whole list runs once for each.
TEST(XZT4ConfigRecords, EmptySectionGivesTheDefaults) {
  for (const bool withRow : {false, true}) {
    // The store is created inside the loop because it caches the sections it has read. A store
    // shared by both rounds would answer the second from the first.
    InstalledStore store;
    if (withRow) {
// TAVO_CONFIG_SECTIONS applies the macro it is given to every section, so a section added to that
// list gets its blank row here without a change to this test.
#define TAVO_EMPTY_ROW(KEY, MODULO, NUM) store.rows->Set(MODULO, NUM, QString());
      TAVO_CONFIG_SECTIONS(TAVO_EMPTY_ROW)
#undef TAVO_EMPTY_ROW
    }
    for (const OptionCase& c : EmptySectionCases()) {
      // The trace names the option and the round, since the failing line is the same for every
      // case.
      SCOPED_TRACE(std::string(c.option) + (withRow ? " (empty row)" : " (no row)"));
      EXPECT_EQ(c.read(*store), c.expected);
    }
  }
}

// A text made only of blanks counts as not set, and what it falls back to depends on the option: a
// drive path for PathRIBA, a word for EtichettaRDA01, an empty text for PathWordOffC.
TEST(XZT4ConfigRecords, BlankTextsTakeTheirOwnDefaultAndOthersAreTrimmed) {
  InstalledStore store;
  store.rows->Set("BBAS", "06", "PathRIBA=   \r\nPathRID= D:\\Banca \r\nPathWordOffC=  ");
  store.rows->Set("SBAS", "03", "EtichettaRDA01= \r\nEtichettaRDA02=Seconda");
  store.rows->Set("BMIN", "01", "FlModoErogazionePE= D ");
  EXPECT_EQ(store->GetBBAS06()->PathRIBA(), "A:\\");
  // The blanks around the stored path are cut off, while the path itself is kept as written.
  EXPECT_EQ(store->GetBBAS06()->PathRID(), "D:\\Banca");
  EXPECT_EQ(store->GetBBAS06()->PathWordOffC(), "");
  EXPECT_EQ(store->GetSBAS03()->EtichettaRDA01(), "Principale");
  EXPECT_EQ(store->GetSBAS03()->EtichettaRDA02(), "Seconda");
  EXPECT_EQ(store->GetBMIN01()->FlModoErogazionePE(), "D");
}

// SFVR and SFVT share option names but not defaults or values, so a record that read the wrong
// section would show here: IdMagazzino is 3 in one and 9 in the other.
TEST(XZT4ConfigRecords, SpellingAndSectionsOfSameNamedOptions) {
  InstalledStore store;
  store.rows->Set("SFVR", "01", "FlImportaNoteDDT=1\r\nFlUsaNumDoc=abc\r\nIdMagazzino=3");
  store.rows->Set("SFVT", "01", "FlUsaNumDoc=0\r\nFlImportaNoteFAT=0\r\nIdMagazzino=9\r\nFlStampaLotti=2");
  store.rows->Set("BCGE", "03", "FlTipoPagElettronico=1");
  EXPECT_FALSE(store->GetSFVR01()->FlIImportaNoteDDT());  // one I is another name
  // "abc" is no number, so the option falls back to its default of true. The 0 stored for SFVT is
  // readable and gives false.
  EXPECT_TRUE(store->GetSFVR01()->FlUsaNumDoc());
  EXPECT_EQ(store->GetSFVR01()->IdMagazzino(), 3);
  EXPECT_FALSE(store->GetSFVT01()->FlUsaNumDoc());
  EXPECT_FALSE(store->GetSFVT01()->FlImportaNoteFAT());
  EXPECT_EQ(store->GetSFVT01()->IdMagazzino(), 9);
  // The stored 2 counts as true, so a switch is not limited to 0 and 1.
  EXPECT_TRUE(store->GetSFVT01()->FlStampaLotti());
  EXPECT_EQ(store->GetBCGE03()->FLTipoPagElettronico(), 1);  // names ignore case
}

// Asks for each section twice, through the getter and through the accessor without "Get", and
// compares the pointers. Equal pointers show that the second request met the cached record.
TEST(XZT4ConfigRecords, EveryAccessorBuildsItsRecordOnce) {
  // With true the overriding records are installed. Some of them ask for another section while
  // they are being built, and the single table read counted below must hold for them too.
  InstalledStore store(true);
  std::vector<const TXZT4CustomConfig*> first;
// Both macros run over the same section list in the same order, so the index i below always points
// at the record that the first pass stored for that section.
#define TAVO_TOUCH(KEY, MODULO, NUM) first.push_back(store->Get##KEY());
  TAVO_CONFIG_SECTIONS(TAVO_TOUCH)
#undef TAVO_TOUCH
  ASSERT_EQ(first.size(), size_t(kConfigSectionCount));
  EXPECT_EQ(store.rows->reads, 1);  // one read of the table for every section
  size_t i = 0;
#define TAVO_AGAIN(KEY, MODULO, NUM) EXPECT_EQ(store->KEY(), first[i++]) << #KEY;
  TAVO_CONFIG_SECTIONS(TAVO_AGAIN)
#undef TAVO_AGAIN
  store->Clear();
  EXPECT_NE(store->GetSBAS01(), nullptr);
  // Clear drops the cached sections as well as the records, so one request afterwards raises the
  // count of reads from 1 to 2. The pointers collected in first are not used after that.
  EXPECT_EQ(store.rows->reads, 2);
}

// The standard constructor reads the option list first and the body then replaces one value. So
// TipoRigoRAE is 777 whatever the row says, while the other options keep what was read.
class TestBBAS08 : public TXZT4ConfigBBAS08 {
 public:
  explicit TestBBAS08(const QStringList& AList) : TXZT4ConfigBBAS08(AList) { FTipoRigoRAE = 777; }
};

// Derives from the common base but not from the BBAS08 record, so registering it for that section
// compiles and the mismatch can only come out when the record is requested.
class Unrelated : public TXZT4CustomConfig {
 public:
  using TXZT4CustomConfig::TXZT4CustomConfig;
};

// Throws at its first construction and succeeds afterwards. A second request can thus tell a
// failure that was forgotten from one that was kept.
class Failing : public TXZT4ConfigBBAS07 {
 public:
  // The count belongs to the class and outlives a test, so the test that uses it sets it to 0
  // before it starts.
  static inline int built = 0;
  explicit Failing(const QStringList& AList) : TXZT4ConfigBBAS07(AList) {
    if (++built == 1) throw XException("costruzione non riuscita");
  }
};

// A registration changes what the next construction builds, not the record already cached, so each
// new class here is followed by Clear. The section key is accepted in lower case.
TEST(XZT4ConfigRegistry, RegisteredClassReplacesTheStandardOne) {
  InstalledStore store;
  store.rows->Set("BBAS", "08", "TipoRigoRAE=5\r\nFlGesRae=1");
  EXPECT_EQ(store->GetBBAS08()->TipoRigoRAE(), 5);
  store->RegistraClasse<TestBBAS08>("bbas", "08");  // takes effect after Clear
  EXPECT_EQ(store->GetBBAS08()->TipoRigoRAE(), 5);
  store->Clear();
  const TXZT4ConfigBBAS08* r = store->GetBBAS08();
  // The getter still returns the standard type, so callers need no change. Only the cast shows
  // that the registered class was built.
  EXPECT_NE(dynamic_cast<const TestBBAS08*>(r), nullptr);
  EXPECT_EQ(r->TipoRigoRAE(), 777);
  // FlGesRae still comes from the stored row, which shows that the replacement received the
  // section's option list.
  EXPECT_TRUE(r->FlGesRae());

  // The last registration wins; a class of another section is refused.
  store->RegistraClasse<Unrelated>("BBAS", "08");
  store->Clear();
  EXPECT_THROW(store->GetBBAS08(), XException);
  // Asked again, the section throws again: the refused object was not left in the cache for the
  // second caller.
  EXPECT_THROW(store->GetBBAS08(), XException);
}

// When a constructor throws, the store must hold neither a null nor a half-built record. The next
// request has to build again, which is why built reaches 2.
TEST(XZT4ConfigRegistry, FailedConstructionLeavesNoRecord) {
  InstalledStore store;
  store.rows->Set("BBAS", "07", "MaxRecZoom=12");
  Failing::built = 0;
  store->RegistraClasse<Failing>("BBAS", "07");
  EXPECT_THROW(store->GetBBAS07(), XException);
  EXPECT_EQ(store->GetBBAS07()->MaxRecZoom(), 12);
  EXPECT_EQ(Failing::built, 2);
  EXPECT_EQ(store.rows->reads, 1);  // the section list stayed cached
}

// One case per overriding rule, on the registered overrides.
TEST(XZT4ConfigOverrides, RulesAfterTheStandardReading) {
  // The rows are the whole content of the configuration table for the case, and the expected
  // options are read one after the other from the same store.
  struct Case {
    const char* name;
    std::vector<configtest::ConfigRow> rows;
    // Two rules depend on another section. BNAM01 turns its FlGesNAM switches and FlRaggrNAM off
    // when FlGesNAM in BBAS 00 is 0, but leaves FlUtilizzaDestBase alone. SDBA01 takes MaxLivello
    // from SPRB02: its own 5 gives way to 8, and without an SPRB02 row to 10, the default of that
    // section.
    std::vector<OptionCase> expected;
  };
  // The rules run after the options are read and can overrule the row. In BCSP01 a FlTipoCont of
  // -1 turns a stored FlRegimeContProf of 1 into 0, while 2 leaves it. With the main switch of
  // BBAS08 or SCON01 off, dependent switches stored as 1 read false, but values such as
  // TipoRigoRAE and FlCompDaProd pass through. The order flags of SBAS01 and DataPR of SORC01 are
  // true even when stored as 0.
  const std::vector<Case> cases = {
      {"BCSP01 non-positive FlTipoCont",
       {{"BCSP", "01", "FlTipoCont=-1\r\nFlRegimeContProf=1"}},
       {OPT(BCSP01, FlRegimeContProf, "0"), OPT(BCSP01, FlTipoCont, "-1")}},
      {"BCSP01 positive FlTipoCont",
       {{"BCSP", "01", "FlTipoCont=2\r\nFlRegimeContProf=1"}},
       {OPT(BCSP01, FlRegimeContProf, "1")}},
      {"BBAS08 off",
       {{"BBAS", "08",
         "FlGesRae=0\r\nFlGesRaeSVEN=1\r\nFlGesRaeSACQ=1\r\nFlStRieDoc=1\r\nFlIvaSuTasse=1\r\n"
         "FlCompDaProd=1\r\nTipoRigoRAE=4"}},
       {OPT(BBAS08, FlGesRaeSVEN, "false"), OPT(BBAS08, FlGesRaeSACQ, "false"), OPT(BBAS08, FlStRieDoc, "false"),
        OPT(BBAS08, FlIvaSuTasse, "false"), OPT(BBAS08, FlCompDaProd, "true"), OPT(BBAS08, TipoRigoRAE, "4")}},
      {"BBAS08 on",
       {{"BBAS", "08", "FlGesRae=1\r\nFlGesRaeSVEN=1\r\nFlStTotMerce=1"}},
       {OPT(BBAS08, FlGesRaeSVEN, "true"), OPT(BBAS08, FlStTotMerce, "true")}},
      {"SCON01 off",
       {{"SCON", "01",
         "FlGesConai=0\r\nFlGesConaiSVEN=1\r\nFlGesConaiSCLV=1\r\nFlDicPesoUni=1\r\n"
         "FlGesScT=1\r\nTipoRigoConai=5\r\nDicituraRigo=CONAI\r\nFlGenRigoRag=1"}},
       {OPT(SCON01, FlGesConaiSVEN, "false"), OPT(SCON01, FlGesConaiSCLV, "false"), OPT(SCON01, FlDicPesoUni, "false"),
        OPT(SCON01, FlGesScT, "false"), OPT(SCON01, TipoRigoConai, "5"), OPT(SCON01, TipoRigoConaiSA, "37"),
        OPT(SCON01, DicituraRigo, "\"CONAI\""), OPT(SCON01, FlGenRigoRag, "true")}},
      {"SCON01 on",
       {{"SCON", "01", "FlGesConai=1\r\nFlGesConaiSVEN=1"}},
       {OPT(SCON01, FlGesConaiSVEN, "true"), OPT(SCON01, FlDicPesoUni, "true")}},
      {"BNAM01 with FlGesNAM off",
       {{"BBAS", "00", "FlGesNAM=0"},
        {"BNAM", "01", "FlGesNAMSVEN=1\r\nFlGesNAMSPAR=1\r\nFlRaggrNAM=1\r\nFlUtilizzaDestBase=1"}},
       {OPT(BNAM01, FlGesNAMSVEN, "false"), OPT(BNAM01, FlGesNAMSPAR, "false"), OPT(BNAM01, FlRaggrNAM, "false"),
        OPT(BNAM01, FlUtilizzaDestBase, "true")}},
      {"BNAM01 with FlGesNAM on",
       {{"BBAS", "00", "FlGesNAM=1"}, {"BNAM", "01", "FlGesNAMSPAR=1\r\nFlGesNAMSVEN=0"}},
       {OPT(BNAM01, FlGesNAMSPAR, "true"), OPT(BNAM01, FlGesNAMSVEN, "false"), OPT(BNAM01, FlGesNAMSORC, "false")}},
      {"SBAS01 always on",
       {{"SBAS", "01", "FlGesOrdinatoF=0\r\nFlGesImpegnatoP=0"}},
       {OPT(SBAS01, FlGesImpegnatoC, "true"), OPT(SBAS01, FlGesOrdinatoF, "true"), OPT(SBAS01, FlGesImpegnatoP, "true"),
        OPT(SBAS01, FlGesOrdinatoP, "true")}},
      {"SORC01 DataPR", {{"SORC", "01", "DataPR=0"}}, {OPT(SORC01, DataPR, "true")}},
      {"SDBA01 from SPRB02",
       {{"SDBA", "01", "MaxLivello=5"}, {"SPRB", "02", "MaxLivello=8"}},
       {OPT(SDBA01, MaxLivello, "8")}},
      {"SDBA01 without SPRB02", {{"SDBA", "01", "MaxLivello=5"}}, {OPT(SDBA01, MaxLivello, "10")}},
      {"BBAS05", {{"BBAS", "05", "FlStoricoLettIntento=0"}}, {OPT(BBAS05, FlStoricoLettIntento, "true")}},
      {"plain overrides",
       {{"BPCF", "01", "FlTipoQuad=3"},
        {"BCAN", "01", "NLivelli=4"},
        {"BPCO", "01", "FlTipoQuad=1"},
        {"SPAR", "01", "FlCheckDataPAR=0"},
        {"BPRA", "01", "FlIncMovSospesi=0"}},
       {OPT(BPCF01, FlTipoQuad, "3"), OPT(BCAN01, NLivelli, "4"), OPT(BPCO01, FlTipoQuad, "1"),
        OPT(SPAR01, FlCheckDataPAR, "0"), OPT(BPRA01, FlIncMovSospesi, "false")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs a new store, because records cached for one case would answer the next.
    InstalledStore store(true);
    // Assigning the rows replaces the table content. It has to happen before the first getter,
    // which reads the table and caches it.
    store.rows->rows = c.rows;
    for (const OptionCase& e : c.expected) {
      SCOPED_TRACE(e.option);
      EXPECT_EQ(e.read(*store), e.expected);
    }
  }
}

#undef OPT

// For sections such as BPCF01 the values alone prove nothing: a stored FlTipoQuad of 3 reads 3
// with the standard record too. So the class itself is checked.
TEST(XZT4ConfigOverrides, SectionsBuildTheirCustomClass) {
  InstalledStore store(true);
  EXPECT_NE(dynamic_cast<const TXZT4ConfigBPCF01Custom*>(store->GetBPCF01()), nullptr);
  EXPECT_NE(dynamic_cast<const TXZT4ConfigBPRA01Custom*>(store->GetBPRA01()), nullptr);
  EXPECT_NE(dynamic_cast<const TXZT4ConfigSDBA01Custom*>(store->GetSDBA01()), nullptr);
}

}  // namespace
