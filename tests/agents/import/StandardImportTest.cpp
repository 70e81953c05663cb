// The ERP's standard import module and engine on the DEMO company, both
// backends: each difference against the agents' module on the same input,
// and the register the two share.

#include "DocumentImportFixture.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/DMI_GeneraDocumenti.h"
#include "agents/import/DMI_SFvb.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XlkTable.h"

#include <QSqlQuery>
#include <functional>

using namespace importtest;

class StandardImportTest : public DocumentImportFixture {
 protected:
  void TearDown() override {
    if (company) TDMIGeneraDocumenti::LiberaIstanza();
    DocumentImportFixture::TearDown();
  }
  QString Text(const QString& sql, const QVariantMap& p = {}) { return company->ScalarValue(sql, p).toString(); }
  void Clear() {
    for (const char* t : {"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD"}) Exec(QString("DELETE FROM ") + t);
    messages.presenter->Clear();
  }
  bool Contains(const QString& text) { return Messages().contains(text); }
};

TEST_P(StandardImportTest, TheModuleAndItsEngineAreApartFromTheAgents) {
  ASSERT_EQ(DMISFvb, nullptr);
  TDMISFvb* m = CreaDMISFvb(nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DMISFvb, m);
  EXPECT_EQ(CreaDMISFvb(nullptr), m);
  EXPECT_TRUE(m->ModuloStandard());
  EXPECT_EQ(m->TRSRicReintegri, nullptr);
  TDMIGeneraDocumenti* e = TDMIGeneraDocumenti::Instance();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(TDMIGeneraDocumenti::Instance(), e);
  EXPECT_NE(static_cast<TFXzqvAgentiDMGeneraDocumenti*>(e), TFXzqvAgentiDMGeneraDocumenti::Instance());
  delete m;
  EXPECT_EQ(DMISFvb, nullptr);
}

// One staged order through the standard entry: the head's first note only,
// the vehicle of the agent; sent again, it is imported already, by either
// module.
TEST_P(StandardImportTest, AStagedOrderBecomesOneOrderOnce) {
  Options("SFVB", "50", "FlAnnotazioni=1");
  Exec("INSERT INTO FVAutomezzi ( IdAutomezzo, DsAutomezzo, IdMagazzino ) VALUES ( 'V2', 'Secondo furgone', 1 )");
  StageDocument(15, tipodoc::kOrdineCliente, 0, 15, "C0001", {{"Note", "Nota di testa"}, {"Note02", "Seconda nota"}});
  StageLine(15, 151, "DAD-M6", 10, 0.5);
  StageDocument(16, tipodoc::kBollaCliente, 0, 16, "C0001", {{"IdAutomezzo", "V2"}});
  StageLine(16, 161, "DAD-M6", 2, 1);
  TDMISFvb m(nullptr, company.get());
  ASSERT_TRUE(m.EseguiImportazione("001", "A1")) << Messages().toStdString();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
  EXPECT_EQ(Text("SELECT Note01 FROM OrdiniCliTeste"), "Nota di testa");
  // The standard module reads the heads only up to the transport time: the
  // second note is never read, nor put into the annotations.
  EXPECT_EQ(Text("SELECT COALESCE( Note02, '' ) FROM OrdiniCliTeste"), "");
  EXPECT_EQ(Text("SELECT COALESCE( Annotazioni, '' ) FROM OrdiniCliTeste"), "");
  EXPECT_NEAR(company->ScalarValue("SELECT Importo1 FROM OrdiniCliTot WHERE TipoRecord = 'TDC'").toDouble(), 6.1, 1e-9);
  // The delivery note moves the agent's van (warehouse 2), not the one the device named.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliRighe WHERE IdMagazzino = 2"), 1);
  EXPECT_EQ(Text("SELECT COALESCE( UT_TavoAgentiIdAutomezzo, '' ) FROM BolleCliTeste"), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVDocumentiElab WHERE FlTipoDocumento = 0 AND Numero = 16"), 1);
  EXPECT_EQ(Staged(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE FlTipoDocumento = 2 AND Chiave = '15'"), 1);

  for (const bool agenti : {false, true}) {
    SCOPED_TRACE(agenti);
    Clear();
    StageDocument(15, tipodoc::kOrdineCliente, 0, 15, "C0001", {{"Note", "Nota di testa"}});
    StageLine(15, 151, "DAD-M6", 10, 0.5);
    TFXzqvAgentiDMElaborazioni a(nullptr, company.get());
    EXPECT_TRUE(agenti ? a.EseguiImportazioneDocumenti("001", "A1") : m.EseguiImportazioneDocumenti("001", "A1"));
    EXPECT_EQ(messages.Texts(), QStringList{importmsg::DocumentoGiaImportato("Ordine 0/15")});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
    EXPECT_EQ(Staged(), 0);
  }
}

// The same staged input through both modules: what the standard one does
// otherwise.
TEST_P(StandardImportTest, WhereTheStandardModuleDiffers) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> stage;
    bool agentsResult, standardResult;
    const char* standardMessage;       // contained in the messages
    int agentsStaged, standardStaged;  // staged heads after the run
  };
  const Case cases[] = {
      {"obsolete article",
       [&] {
         Exec(
             "UPDATE Articoli SET FlStato = 1, DataCambioStato = :d, IdProdottoAlt = 'TRP-18V' WHERE IdProdotto = "
             "'DAD-M6'",
             {{"d", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}});
       },
       [&] {
         StageDocument(1, tipodoc::kOrdineCliente, 0, 1);
         StageLine(1, 11, "DAD-M6");
       },
       true, false, "Il prodotto risulta obsoleto <DAD-M6>\nUtilizzare codice alternativo: TRP-18V", 0, 1},
      {"customer in state 7",
       [&] {
         Exec("UPDATE PianoConti SET IdStato = 7 WHERE IdContoTp = 'CL' AND IdConto = 'C0001'");
         // The chart of accounts is read again.
         if (DMIBase->lkPianoConti->Active()) DMIBase->lkPianoConti->Close();
       },
       [&] {
         StageDocument(1, tipodoc::kBollaCliente, 0, 1);
         StageLine(1, 11, "DAD-M6");
       },
       true, false, "Errore in controllo testa DDT", 0, 1},
      {"restock request", [] {},
       [&] {
         StageDocument(1, tipodoc::kRichiestaReintegro, 0, 1);
         StageLine(1, 11, "DAD-M6");
       },
       true, false, "0/1: tipo movimento non definito <410>", 1, 1},
      {"no rows", [] {}, [&] { StageDocument(1, tipodoc::kBollaCliente, 0, 1); }, true, true,
       "Ddt 0/1: nessun rigo presente", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool standard : {false, true}) {
      SCOPED_TRACE(standard);
      Clear();
      c.prepare();
      c.stage();
      if (XZT4Config) XZT4Config->Clear();
      TFXzqvAgentiDMElaborazioni agenti(nullptr, company.get());
      TDMISFvb modulo(nullptr, company.get());
      TFXzqvAgentiDMElaborazioni& m = standard ? static_cast<TFXzqvAgentiDMElaborazioni&>(modulo) : agenti;
      EXPECT_EQ(m.EseguiImportazioneDocumenti("001", "A1"), standard ? c.standardResult : c.agentsResult)
          << Messages().toStdString();
      if (standard) {
        EXPECT_TRUE(Contains(QString::fromUtf8(c.standardMessage))) << Messages().toStdString();
      }
      EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), standard ? c.standardStaged : c.agentsStaged);
      // Back to the DEMO rows for the next run.
      Exec("UPDATE Articoli SET FlStato = 0, IdProdottoAlt = '' WHERE IdProdotto = 'DAD-M6'");
      Exec("UPDATE PianoConti SET IdStato = 0 WHERE IdContoTp = 'CL' AND IdConto = 'C0001'");
      if (DMIBase->lkPianoConti->Active()) DMIBase->lkPianoConti->Close();
      Exec("DELETE FROM FVTavoImportati");
    }
  }
}

// An article with lots: a staged lot the company does not know is left out
// of the standard module's row with a message (the agents' module creates
// it); an order without details takes the base lot for its quantity.
TEST_P(StandardImportTest, LotsTheCompanyDoesNotKnow) {
  Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'CAV-3G15'");
  Options("SLOT", "01", "IdLottoBase=BASE");
  Options("SBAS", "01", "FlGesBollaCli=1\nFlGesOrdineCli=1");
  StageDocument(7, tipodoc::kBollaCliente, 0, 7);
  StageLine(7, 71, "CAV-3G15", 5, 10, {{"IdUm", "MT"}});
  Exec(
      "INSERT INTO FVTMPDocumentiD ( IdDispositivo, KDocumentoR, KDocumentoD, IdLotto, Quantita, QuantitaDoc ) "
      "VALUES ( '001', 71, 711, 'L9', 5, 5 )");
  StageDocument(8, tipodoc::kOrdineCliente, 0, 8);
  StageLine(8, 81, "CAV-3G15", 3, 10, {{"IdUm", "MT"}});
  TDMISFvb m(nullptr, company.get());
  ASSERT_TRUE(m.EseguiImportazioneDocumenti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliRighe"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 0"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'CAV-3G15' AND IdLotto = 'L9'"), 0);
  EXPECT_TRUE(Contains(QString::fromUtf8(
      ": Il rigo prodotto CAV-3G15 utilizza un lotto L9 che è inesistente e non è stato importato; è necessario "
      "variare il documento per attribuire i lotti")))
      << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 2 AND IdLotto = 'BASE' AND Quantita = 3"),
            1);
  EXPECT_EQ(Staged(), 0);

  // The agents' module on the same delivery note creates the lot.
  Clear();
  StageDocument(9, tipodoc::kBollaCliente, 0, 9);
  StageLine(9, 91, "CAV-3G15", 5, 10, {{"IdUm", "MT"}});
  Exec(
      "INSERT INTO FVTMPDocumentiD ( IdDispositivo, KDocumentoR, KDocumentoD, IdLotto, Quantita, QuantitaDoc ) "
      "VALUES ( '001', 91, 911, 'L9', 5, 5 )");
  TFXzqvAgentiDMElaborazioni agenti(nullptr, company.get());
  ASSERT_TRUE(agenti.EseguiImportazioneDocumenti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'CAV-3G15' AND IdLotto = 'L9'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 0 AND IdLotto = 'L9'"), 1);
}

// What the standard module reads of the staging, against the agents': heads
// up to the transport time, the rows' basic columns, the details with the
// row's variant, collections without payment kind.
TEST_P(StandardImportTest, TheStandardModuleReadsTheNarrowerStaging) {
  StageHead("001", 41);
  Exec("UPDATE FVTMPDocumentiT SET IdAgente1 = 'A1' WHERE KDocumentoT = 41");
  StageRow("001", 41, 411);
  Exec("UPDATE FVTMPDocumentiR SET IdVariante = 'ROSSO', IdAgente1 = 'A1' WHERE KDocumentoR = 411");
  StageDetail("001", 411, 4111);
  Exec("UPDATE FVTMPDocumentiD SET IdVariante = 'BLU', Gruppo = 2 WHERE KDocumentoD = 4111");
  for (const bool standard : {false, true}) {
    SCOPED_TRACE(standard);
    std::unique_ptr<TFXzqvAgentiDMElaborazioni> m(standard ? new TDMISFvb(nullptr, company.get())
                                                           : new TFXzqvAgentiDMElaborazioni(nullptr, company.get()));
    m->ApriDocumentiDispositivo("001");
    m->ApriIncassiDispositivo("001");
    ASSERT_FALSE(m->cdsDocumentiT->IsEmpty());
    EXPECT_NE(m->cdsDocumentiT->FindField("OraTrasporto"), nullptr);
    for (const char* campo : {"IdDispositivo", "IdAgente1", "IdPorto"})
      EXPECT_EQ(m->cdsDocumentiT->FindField(campo) == nullptr, standard) << campo;
    EXPECT_EQ(m->cdsDocumentiR->FindField("IdAgente1") == nullptr, standard);
    EXPECT_NE(m->cdsDocumentiR->FindField("IdVariante"), nullptr);
    ASSERT_FALSE(m->cdsDocumentiRDett->IsEmpty());
    EXPECT_EQ(m->cdsDocumentiRDett->FieldByName("IdVariante")->AsString(), standard ? "ROSSO" : "BLU");
    EXPECT_EQ(m->cdsDocumentiRDett->FindField("Gruppo") == nullptr, standard);
    for (const char* campo : {"FlTipoIncasso", "DsIncasso"})
      EXPECT_EQ(m->cdsIncassi->FindField(campo) == nullptr, standard) << campo;
  }
}

TAVO_INSTANTIATE_BACKENDS(StandardImportTest);
