// The base module as a module: created through the registry, its seams into
// the main window and the other layers, and the smaller loaders of the
// company initialisation.
#include "DMIBaseTestSupport.h"

#include "erp/base/BusinessRecords.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/XPRDCalendari.h"
#include "erp/base/ZT4DataModule.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XTable.h"
#include "framework/shell/XFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using basetest::DMIBaseTest;

class DMIBaseModuleTest : public DMIBaseTest {};

// The agents module's kind of subclass: its own company reading.
class TDMIBaseProva : public TDMIBase {
 public:
  using TDMIBase::TDMIBase;
  // Counts the readings and passes on to the base, so a test can tell that the derived module was
  // used while the company data still load.
  bool LeggiInfoDitta(TDataSet* ADitta, const QString& CodiceDitta) override {
    ++letture;
    return TDMIBase::LeggiInfoDitta(ADitta, CodiceDitta);
  }
  int letture = 0;
};

// Stands in for the main window and records what the module tells it. The module is given a plain
// pointer, so a test has to detach the window before it goes out of scope.
struct RecordingWindow : TDMIBaseMainWindow {
  TXTable* tabella = nullptr;
  QStringList calls;
  void SetTabellaDitta(TXTable* t) override { tabella = t; }
  void MostraPaginaWeb(bool abilita, const QString& url) override {
    calls << QStringLiteral("pagina %1 %2").arg(abilita).arg(url);
  }
  TXDatabase* ConnessioneUtenti() override { return nullptr; }
  void SetRagioneSocialeDitta(const QString& t) override { calls << "ditta " + t; }
  void SetEsercizio(const QString& t) override { calls << "esercizio " + t; }
};

TEST_P(DMIBaseModuleTest, CreatedThroughTheRegistryUnderItsRuntimeName) {
  // CreaDMIBase is given no database, so the module has to find one itself. The company is closed
  // and opened again under the name GlobalDatabase for that.
  company.reset();
  company = tavotest::OpenCompanyDatabase(*db, "GlobalDatabase");
  XRegisterDMClass("TDMIBase", DataModuleClassOf<TDMIBaseProva>("TDMIBaseProva"), true, false);
  std::unique_ptr<TDMIBase> created(CreaDMIBase(nullptr));
  // Cleared before the assertion, so the substitution does not reach later tests even when this
  // one stops here.
  XClearDMClasses();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(DMIBase, created.get());
  EXPECT_EQ(created->objectName(), "DMIBase");
  auto* prova = dynamic_cast<TDMIBaseProva*>(created.get());
  ASSERT_NE(prova, nullptr);
  EXPECT_EQ(created->KDBBase(), company.get());
  created->InitDatiDitta(false);
  EXPECT_EQ(prova->letture, 1);
  EXPECT_TRUE(Stops().isEmpty());
  ASSERT_NE(XZT4Config, nullptr);
  ASSERT_NE(CalendariProduzione, nullptr);
  created.reset();
  EXPECT_EQ(DMIBase, nullptr);
  EXPECT_EQ(XZT4Config, nullptr);  // the store and the calendars go with the module
  EXPECT_EQ(CalendariProduzione, nullptr);
}

TEST_P(DMIBaseModuleTest, HooksAndTheMainWindowInTheirSteps) {
  RecordingWindow window;
  SetDMIBaseMainWindow(&window);
  QStringList order;
  // The hooks capture locals of this test by reference; they are emptied further down, before
  // those locals end.
  DMIBaseHooks().InizializzaConnessioniDB = [&] { order << "connessioni"; };
  DMIBaseHooks().InizializzaLoadSaveParamsManager = [&](TXDatabase&) {
    // The imposed values are in place before the saved selections.
    order << QStringLiteral("parametri %1").arg(ValoriConfigImposti.isEmpty() ? "senza" : "con");
  };
  DMIBaseHooks().InizializzaFormGridsAndPos = [&](TXDatabase&) { order << "griglie"; };
  Exec(
      "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('BBAS', '12', 'AbilitaPagina=1\r\nUrlPagina=https://intranet.example/')");
  Init();
  Module().InitDatiDitta(false);
  DMIBaseHooks() = {};
  SetDMIBaseMainWindow(nullptr);
  // Init went through the company steps once and InitDatiDitta(false) repeats them, so parameters
  // and grids come twice, while the connections are set up just the first time.
  EXPECT_EQ(order, (QStringList{"connessioni", "parametri con", "griglie", "parametri con", "griglie"}));
  // The company initialisation rebuilds the base rules' row-type cache.
  Exec("INSERT INTO TipiRigo ( TipoRigo, DsTipoRigo ) VALUES ( 5, 'Prodotto' )");
  Exec("INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo ) VALUES ( 2, '', 5, 2 )");
  // The cache is emptied first: the null lookup that follows then proves that it is the
  // initialisation which fills it again.
  SvuotaTipiRigoDoc();
  EXPECT_EQ(TrovaTipoRigoDoc(tipodoc::kOrdineCliente, "", 5), nullptr) << "no cache before the initialisation";
  Module().InitDatiDitta(false);
  ASSERT_NE(TrovaTipoRigoDoc(tipodoc::kOrdineCliente, "", 5), nullptr);
  EXPECT_EQ(TrovaTipoRigoDoc(tipodoc::kOrdineCliente, "", 5)->FlClasseRigo, classerigo::kDescrittivo);
  EXPECT_EQ(window.tabella, Module().lkDitta);
  // Just the first three calls are compared, because the second initialisation ran with the window
  // still attached and may have added its own.
  EXPECT_EQ(window.calls.mid(0, 3),
            (QStringList{"pagina 1 https://intranet.example/", "ditta Ferramenta Demo S.r.l. Forniture per l'industria",
                         "esercizio 2026"}));
}

TEST_P(DMIBaseModuleTest, ATerminatingProgramCreatesNothing) {
  stop->Terminate();
  // With termination already requested, the constructor leaves out the configuration store and the
  // calendars. The check on VMProtoRegDettMulti still works without them.
  TDMIBase module(nullptr, company.get());
  EXPECT_EQ(XZT4Config, nullptr);
  EXPECT_EQ(CalendariProduzione, nullptr);
  // Without a handler the answer is true. Once one is set, its answer counts: here it refuses type
  // 11, the supplier invoice.
  EXPECT_TRUE(module.VMProtoRegDettMulti(tipodoc::kFatturaCliente, 0, nullptr));
  module.fnVMProtoRegDettMulti = [](int tipo, int, TDataSet*) { return tipo != 11; };
  EXPECT_FALSE(module.VMProtoRegDettMulti(tipodoc::kFatturaFornitore, 0, nullptr));
}

TEST_P(DMIBaseModuleTest, ArchivingSettingsOfThisComputer) {
  QTemporaryDir custom;
  ASSERT_TRUE(custom.isValid());
  // The dictionary path is a list separated by semicolons. The settings are found in the
  // Archiviazione folder of a directory on it, here the second one.
  company->SetPathDizionario(tavotest::DictionaryDir() + ";" + custom.path());
  Init();
  EXPECT_FALSE(BARCConfig.FlAbilita);  // no file, no message
  EXPECT_TRUE(Shown().isEmpty());

  ASSERT_TRUE(QDir(custom.path()).mkdir("Archiviazione"));
  QFile f(custom.path() + "/Archiviazione/" + CartelleSpeciali().NomeComputer() + "_ARCHDOC.cfg");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A program that does not exist turns archiving off but does not stop the reading: the other
  // values are still taken over, and the plug-in, not named here, comes out as on.
  f.write("[Config]\r\nScanner=1\r\nDifferita=2\r\nProgramma=/nessun/programma\r\n");
  f.close();
  Init();
  EXPECT_FALSE(BARCConfig.FlAbilita);
  EXPECT_TRUE(BARCConfig.FlScanner);
  EXPECT_EQ(BARCConfig.FlTipoAcquisizione, 1);
  EXPECT_EQ(BARCConfig.FlScanDifferita, 2);
  EXPECT_TRUE(BARCConfig.FlUsaQuivelPlugIn);
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_EQ(Shown()[0],
            "Procedura di archiviazione non esistente o configurata in maniera errata. (Percorso: "
            "/nessun/programma)");

  presenter->Clear();
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The settings file names itself as the program: a path that exists is enough to enable
  // archiving.
  f.write(("[Config]\r\nProgramma=" + f.fileName() + "\r\nUsaQuivelPlugIn=0\r\n").toUtf8());
  f.close();
  Init();
  EXPECT_TRUE(BARCConfig.FlAbilita);
  EXPECT_FALSE(BARCConfig.FlUsaQuivelPlugIn);
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(DMIBaseModuleTest, FormatsLiraYearsOpeningStockAndPublishersVat) {
  // A format of the unknown kind 12 must neither stop the initialisation nor disturb the known
  // ones, checked below with 4 decimals for prices.
  Exec(
      "INSERT INTO FormatiCampo (IdFormato, NumDecimali, FormatoEdit, FormatoDisplay) VALUES (12, 3, '', '')");  // no
                                                                                                                 // such
                                                                                                                 // kind
  Exec(
      "UPDATE Configurazioni SET Opzioni = 'FlMonetaConto=0\r\nEsercizioEuro=2026' WHERE Modulo = 'BBAS' AND NumConfig = '01'");
  Exec("UPDATE CausaliMagaz SET FlCaricoLavVal = 1 WHERE IdCausale = 'RI'");
  Exec(
      "INSERT INTO ParsIvaEditoria (IdIvaEditoriF, IdIvaEditoriL, IdScontiEditori, PercAbbEditoria) VALUES ('22', '4', 'S1', 30)");
  Exec(
      "INSERT INTO ParsIvaEditoria (IdIvaEditoriF, IdIvaEditoriL, IdScontiEditori, PercAbbEditoria) VALUES ('ZZ', '', '', 0)");
  Init();
  EXPECT_TRUE(Stops().isEmpty());
  EXPECT_EQ(FormatiApplicazione().GetDecimali(fnPrezzoIT), 4);
  EXPECT_EQ(FormatiApplicazione().GetDisplay(fnValoreIT), "#,##0.00");
  // Before the first euro year the accounts are in lire.
  EXPECT_EQ(EserciziContabili[0].IdDivisa, "ITL");
  // EsercizioEuro is 2026, so 2024 and 2025 at indexes 0 and 1 are lire years, and 2026 at index 2
  // is the first in euro.
  EXPECT_EQ(EserciziContabili[1].IdDivisa, "ITL");
  EXPECT_EQ(EserciziContabili[2].IdDivisa, "EUR");
  EXPECT_EQ(ApplConfig.DsMonetaConto, "L.");  // the accounting currency of the current setting
  EXPECT_TRUE(FlRimInizCarico);
  // The row with the unknown code ZZ still takes a slot: NumCfg counts it and its code stays
  // empty, so a reader of these arrays has to expect blanks.
  ASSERT_EQ(ParametriIvaEditoria.NumCfg, 2);
  EXPECT_EQ(ParametriIvaEditoria.IdIvaEditoriFOIM[0], "O22");
  EXPECT_EQ(ParametriIvaEditoria.IdIvaEditoriFOIM[1], "");  // not a VAT code
  EXPECT_EQ(ParametriIvaEditoria.PercAbbEditoria[0], 30.0L);
}

TAVO_INSTANTIATE_BACKENDS(DMIBaseModuleTest);

TEST(DataModuleSubstitution, WithoutEntriesEveryClassIsItself) {
  struct TDMLettereIntento : TXZT4DataModule {
    using TXZT4DataModule::TXZT4DataModule;
  };
  struct TDMLettereIntentoCliente : TDMLettereIntento {
    using TDMLettereIntento::TDMLettereIntento;
  };
  const TXDataModuleClass base = DataModuleClassOf<TDMLettereIntento>("TDMLettereIntento");
  EXPECT_EQ(GetClasseDataModule(base).name, "TDMLettereIntento");
  // The name is matched without regard to case: this spelling replaces TDMLettereIntento all the
  // same.
  RegistraClasseDataModule("tdmletterEintento",
                           DataModuleClassOf<TDMLettereIntentoCliente>("TDMLettereIntentoCliente"));
  EXPECT_EQ(GetClasseDataModule(base).name, "TDMLettereIntentoCliente");
  std::unique_ptr<TXDataModule> m(GetClasseDataModule(base).create(nullptr));
  EXPECT_NE(dynamic_cast<TDMLettereIntentoCliente*>(m.get()), nullptr);
  // An empty class takes the entry out again. The registrations outlive a test, so this also keeps
  // the substitution away from later ones.
  RegistraClasseDataModule("TDMLettereIntento", {});
  EXPECT_EQ(GetClasseDataModule(base).name, "TDMLettereIntento");
}

}  // namespace
