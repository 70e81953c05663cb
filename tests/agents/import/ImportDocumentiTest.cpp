// The document import on the DEMO company, both backends: one ERP document
// per staged document, exactly once; discards, skips and failures; rows,
// details, counterpart movements, down payments and the hooks.

#include "DocumentImportFixture.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/ImportDocumenti.h"
#include "agents/import/XzqvAgentiDMCustom.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/XDataModule.h"
#include "framework/controls/KFormati.h"
#include "agents/import/XvqzAgentiViewDClienteRichiesta.h"
#include "support/DemoTipiRigo.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <functional>

using namespace importtest;

namespace {

// Refuses the row check of the delivery notes whose staged number is given.
class RefusingEngine : public TFXzqvAgentiDMGeneraDocumenti {
 public:
  using TFXzqvAgentiDMGeneraDocumenti::TFXzqvAgentiDMGeneraDocumenti;
  // Compared with the head's NumDocEsterno, so it takes the form "0/3".
  QString refusedReference;
  bool ControllaRigoDDT(TDataSet* testa, TDataSet* rigo) override {
    if (testa->FieldByName("NumDocEsterno")->AsString() == refusedReference) {
      // The refusal gives its own message first; the import then adds the one that names the
      // document, and the test relies on this order.
      Avviso("Rigo rifiutato dal controllo di prova");
      return false;
    }
    return TFXzqvAgentiDMGeneraDocumenti::ControllaRigoDDT(testa, rigo);
  }
};

// Charges the collection costs on every delivery note it completes.
class ChargingEngine : public TFXzqvAgentiDMGeneraDocumenti {
 public:
  using TFXzqvAgentiDMGeneraDocumenti::TFXzqvAgentiDMGeneraDocumenti;
  bool CompletaTestaDDT(TDataSet* testa, TDataSet* proto, QString& rif, bool sconti) override {
    const bool ok = TFXzqvAgentiDMGeneraDocumenti::CompletaTestaDDT(testa, proto, rif, sconti);
    // Set after the base method has run, so that nothing it writes to the field can undo the
    // charge.
    testa->FieldByName("FlSpeseIncasso")->SetAsInteger(1);
    return ok;
  }
};

// Vetoes every row just before it is posted.
class VetoingCustom : public TFXzqvAgentiDMCustom {
 public:
  using TFXzqvAgentiDMCustom::TFXzqvAgentiDMCustom;
  // The base method is not called, so no row of any document type gets through.
  bool PrimaDi_PostRigo(int, TDataSet*, TDataSet*) override { return false; }
};

// Puts an engine in place of the standard one for one scope. The pointer is global and not owned:
// declare the engine first, so that it is destroyed after this object. The destructor also runs
// when an ASSERT leaves the test early, and so the next test gets the standard engine back.
struct EngineOverride {
  explicit EngineOverride(TFXzqvAgentiDMGeneraDocumenti* e) { importdocumenti::SetEngineOverride(e); }
  ~EngineOverride() { importdocumenti::SetEngineOverride(nullptr); }
};

}  // namespace

// Each test stages documents through the fixture, runs the import inside the test process and
// compares tables, messages and result. The fixture's message presenter collects across runs, so a
// test that runs twice clears it before it compares the exact list.
class ImportDocumentiTest : public DocumentImportFixture {
 protected:
  // The result is false when a document failed. Discarded duplicates, and documents skipped for a
  // missing customer, leave it true.
  bool Run(TFXzqvAgentiDMElaborazioni& m) { return m.EseguiImportazioneDocumenti("001", "A1"); }
};

TEST_P(ImportDocumentiTest, AStagedOrderBecomesOneOrderOnceAndASecondSendingIsDiscarded) {
  StageDocument(15, tipodoc::kOrdineCliente, 0, 15);
  StageLine(15, 151, "DAD-M6", 10, 0.5);
  StageLine(15, 152, "TRP-18V", 1, 120);
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // Opened before the run, as the list of generated documents is read from these tables
  // afterwards.
  m.Agenti().AproTabelleStampa();
  ASSERT_TRUE(Run(m)) << Messages().toStdString();

  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliRighe"), 2);
  // Rows are numbered in steps of 1024, which leaves room to insert others between them later.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliRighe WHERE NumOrdine IN ( 1024, 2048 )"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste WHERE IdCliente = 'C0001'"), 1);
  // 10 x 0.50 + 120, VAT 22 %.
  EXPECT_NEAR(company->ScalarValue("SELECT Importo1 FROM OrdiniCliTot WHERE TipoRecord = 'TDC'").toDouble(), 152.5,
              1e-9);
  EXPECT_EQ(Staged(), 0);
  // This register row, by document type and device key, stays after the staged rows are gone and
  // marks the order as already imported.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE FlTipoDocumento = 2 AND Chiave = '15'"), 1);
  EXPECT_EQ(m.Agenti().ElencoDocumentiFDM->RecordCount(), 1);
  const QStringList texts = messages.Texts();
  ASSERT_FALSE(texts.isEmpty());
  // The number the order received stands between the two parts, so only the start and the end of
  // the text are compared.
  EXPECT_TRUE(texts.last().startsWith("Generato ordine <")) << Messages().toStdString();
  EXPECT_TRUE(texts.last().endsWith("> da ordine <0/15>")) << Messages().toStdString();

  // Nothing left to import.
  messages.presenter->Clear();
  // An empty staging area counts as success.
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);

  // The device sends it again.
  StageDocument(15, tipodoc::kOrdineCliente, 0, 15);
  StageLine(15, 151, "DAD-M6", 10, 0.5);
  messages.presenter->Clear();
  EXPECT_TRUE(Run(m)) << Messages().toStdString();
  EXPECT_EQ(messages.Texts(), QStringList{importmsg::DocumentoGiaImportato("Ordine 0/15")});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
  EXPECT_EQ(Staged(), 0);
  // A discarded duplicate adds nothing to the list of generated documents.
  EXPECT_EQ(m.Agenti().ElencoDocumentiFDM->RecordCount(), 1);
}

TEST_P(ImportDocumentiTest, ADeliveryNoteSentAgainWithoutDeviceNumberingIsNotImportedTwice) {
  StageDocument(7, tipodoc::kBollaCliente, 0, 7);
  StageLine(7, 71, "DAD-M6");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste"), 1);
  // The note gets its number from the ERP here, so the device's own number survives only in the
  // external reference and in the FVDocumentiElab row checked next.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste WHERE NumDocEsterno = '0/7'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVDocumentiElab WHERE FlTipoDocumento = 0 AND Numero = 7"), 1);

  StageDocument(7, tipodoc::kBollaCliente, 0, 7);
  StageLine(7, 71, "DAD-M6");
  messages.presenter->Clear();
  EXPECT_TRUE(Run(m));
  EXPECT_EQ(messages.Texts(), QStringList{importmsg::DocumentoGiaImportato("Ddt 0/7")});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste"), 1);
  EXPECT_EQ(Staged(), 0);

  // The same key for another document: kept staged, reported as a failure.
  StageDocument(7, tipodoc::kBollaCliente, 0, 8);
  StageLine(7, 71, "DAD-M6");
  messages.presenter->Clear();
  // Key 7 is registered for note 0/7, so note 0/8 with that key is neither a duplicate to discard
  // nor a document to import. It must stay staged, or its data would be lost.
  EXPECT_FALSE(Run(m));
  EXPECT_EQ(messages.Texts(), QStringList{QString::fromUtf8(importmsg::kElaborazioneDocumenti) +
                                          importmsg::ChiaveGiaUsata("Ddt 0/8", "7")});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1);

  // A reset device restarts keys and numbers: the same key, number and day
  // for another customer or with another total is another document.
  const char* const others[] = {"UPDATE FVTMPDocumentiT SET IdCliente = 'C0002'",
                                "UPDATE FVTMPDocumentiT SET TotDocumento = 99.5"};
  for (const char* other : others) {
    SCOPED_TRACE(other);
    // The failed document of the step before is still staged and has the same keys, so it must go
    // before the next one is staged.
    Exec("DELETE FROM FVTMPDocumentiR");
    Exec("DELETE FROM FVTMPDocumentiT");
    StageDocument(7, tipodoc::kBollaCliente, 0, 7);
    StageLine(7, 71, "DAD-M6");
    // The updates have no WHERE clause: they rely on the staged head being the only one in the
    // table.
    Exec(other);
    messages.presenter->Clear();
    EXPECT_FALSE(Run(m));
    EXPECT_EQ(messages.Texts(), QStringList{QString::fromUtf8(importmsg::kElaborazioneDocumenti) +
                                            importmsg::ChiaveGiaUsata("Ddt 0/7", "7")});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1);
    // The row count matters too: a failed document must keep its rows, not just its head.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiR"), 1);
  }
}

// A reset device's other order of the same customer, key, number, day and
// total is told from a re-send by its rows (product, quantity, price): kept
// staged with every row. A re-send with fewer rows is still the same one.
TEST_P(ImportDocumentiTest, AnotherOrderWithTheSameHeadIsToldFromAReSendByItsRows) {
  // Replaces whatever is staged with a document whose head is the same in each case. The total
  // stays 48.8 whatever the rows add up to, so that nothing but the rows can tell the documents
  // apart.
  auto stage = [&](const QList<std::tuple<int, const char*, double, double>>& rows) {
    Exec("DELETE FROM FVTMPDocumentiR");
    Exec("DELETE FROM FVTMPDocumentiT");
    StageDocument(7, tipodoc::kOrdineCliente, 0, 7, "C0001", {{"TotDocumento", 48.8}});
    for (const auto& [key, product, quantity, price] : rows) StageLine(7, key, product, quantity, price);
  };
  // DAD-M6, 2 pieces at 10, is there twice on purpose: the cases below need a repeated row to show
  // that repetitions are counted.
  stage({{71, "DAD-M6", 2, 10}, {72, "TRP-18V", 1, 20}, {73, "DAD-M6", 2, 10}});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
  const long long rows = Count("SELECT COUNT(*) FROM OrdiniCliRighe");

  // Rows are compared as a collection with repetitions. Three times DAD-M6, 2 at 10, is more than
  // the two imported and makes another document; one of them with the TRP-18V row is contained in
  // the original and makes a re-send.
  const struct {
    const char* what;
    QList<std::tuple<int, const char*, double, double>> rows;
    bool reSend;
  } cases[] = {
      {"another product", {{71, "DAD-M6", 2, 10}, {72, "VIT-M6X20", 1, 20}}, false},
      {"another quantity", {{71, "DAD-M6", 3, 10}}, false},
      {"another price", {{72, "TRP-18V", 1, 21}}, false},
      {"a row more often than sent", {{71, "DAD-M6", 2, 10}, {72, "DAD-M6", 2, 10}, {73, "DAD-M6", 2, 10}}, false},
      {"fewer rows", {{72, "TRP-18V", 1, 20}, {73, "DAD-M6", 2, 10}}, true},
      {"the same rows", {{71, "DAD-M6", 2, 10}, {72, "TRP-18V", 1, 20}, {73, "DAD-M6", 2, 10}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stage(c.rows);
    messages.presenter->Clear();
    // A re-send is discarded and the run succeeds; a different document makes it fail. The
    // expected result is therefore the reSend flag itself.
    EXPECT_EQ(Run(m), c.reSend) << Messages().toStdString();
    if (c.reSend) {
      EXPECT_EQ(messages.Texts(), QStringList{importmsg::DocumentoGiaImportato("Ordine 0/7")});
      EXPECT_EQ(Staged(), 0);
    } else {
      EXPECT_EQ(messages.Texts(), QStringList{QString::fromUtf8(importmsg::kElaborazioneDocumenti) +
                                              importmsg::ChiaveGiaUsata("Ordine 0/7", "7")});
      EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1);
      EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiR"), c.rows.size());
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
    // Checked for both outcomes: the order already imported must not gain or lose a row through
    // any comparison.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliRighe"), rows);
  }
}

TEST_P(ImportDocumentiTest, DeviceNumbering) {
  // The text replaces the whole option set, so IdMagazzino has to be repeated: without it the
  // import refuses to start.
  Options("SFVT", "01", "IdMagazzino=1\nFlUsaNumDoc=1");
  Exec(
      "INSERT INTO BolleCliTeste ( KBolleCliT, Anno, Serie, Numero, IdClienteTp, IdCliente ) "
      "VALUES ( 900, 2026, 0, 7, 'CL', 'C0002' )");
  // Number 8 of another series is no clash.
  Exec(
      "INSERT INTO BolleCliTeste ( KBolleCliT, Anno, Serie, Numero, IdClienteTp, IdCliente ) "
      "VALUES ( 901, 2026, 2, 8, 'CL', 'C0002' )");
  // Its number 7 is taken by a note of another customer that never came from a device, so the
  // import register cannot reveal the clash; the number itself must.
  StageDocument(7, tipodoc::kBollaCliente, 0, 7);
  StageLine(7, 71, "DAD-M6");
  StageDocument(8, tipodoc::kBollaCliente, 0, 8);
  StageLine(8, 81, "DAD-M6");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // A number already taken discards the staged document with a message, and the run still
  // succeeds.
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  ASSERT_FALSE(messages.Texts().isEmpty());
  EXPECT_EQ(messages.Texts().first(), importmsg::DocumentoGiaPresente("Ddt 0/7"));
  // The single note left with number 7 is the one inserted by hand.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste WHERE Numero = 7"), 1);
  // The discarded note was never imported, so its key must not be registered as if it had been.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE Chiave = '7'"), 0);
  // The next one keeps the device's number.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste WHERE Anno = 2026 AND Serie <> 2 AND Numero = 8"), 1);
  EXPECT_EQ(Staged(), 0);
}

TEST_P(ImportDocumentiTest, TwoNotesWithOneDeviceNumberAreBothImportedWithOneRegisterRow) {
  StageDocument(7, tipodoc::kBollaCliente, 0, 7);
  StageLine(7, 71, "DAD-M6");
  // Another key with the same number 7: these are two documents, not one sent twice, as the device
  // key decides.
  StageDocument(9, tipodoc::kBollaCliente, 0, 7);
  StageLine(9, 91, "TRP-18V");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste"), 2);
  // The register of device numbers holds number 7 once, so the second note must accept the
  // existing row instead of failing on it. The register of keys gets one row for each note, 7 and
  // 9.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVDocumentiElab"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE FlTipoDocumento = 0"), 2);
}

TEST_P(ImportDocumentiTest, ABadDocumentIsRolledBackAndLeftStagedWhileTheOthersGoOn) {
  // The bad document sits in the middle, so the test sees both that the earlier ones stay
  // committed and that the later ones are still imported.
  for (int k = 1; k <= 5; ++k) {
    StageDocument(k, tipodoc::kBollaCliente, 0, k);
    StageLine(k, k * 10 + 1, "DAD-M6");
    StageLine(k, k * 10 + 2, "TRP-18V");
  }
  RefusingEngine engine;
  engine.SetDatabase(company.get());
  engine.refusedReference = "0/3";
  // Declared after the engine, so that the global pointer is reset before the engine is destroyed.
  EngineOverride use(&engine);
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  m.Agenti().AproTabelleStampa();
  EXPECT_FALSE(Run(m));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste"), 4);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste WHERE NumDocEsterno = '0/3'"), 0);
  // Four notes with two rows each. A higher count would mean that rows of the refused note
  // outlived its rollback.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliRighe"), 8);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 3"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoT = 3"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE Chiave = '3'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVDocumentiElab"), 4);
  // The refused note must not appear in the printed list, which has to agree with what was
  // committed.
  EXPECT_EQ(m.Agenti().ElencoDocumentiFDM->RecordCount(), 4);
  const QStringList texts = messages.Texts();
  const qsizetype failure = texts.indexOf("Rigo rifiutato dal controllo di prova");
  ASSERT_GE(failure, 0) << Messages().toStdString();
  // The next message is read by index below, so it must exist. The two are adjacent: first the
  // reason from the row check, then the failure that names the document.
  ASSERT_LT(failure + 1, texts.size());
  EXPECT_TRUE(texts[failure + 1].startsWith("Elaborazione Documenti: Ddt ")) << Messages().toStdString();
  EXPECT_TRUE(texts[failure + 1].endsWith(": Errore in controllo rigo DDT da ddt <0/3>")) << Messages().toStdString();
}

TEST_P(ImportDocumentiTest, DiscardsSkipsAndFailuresBeforeTheEngine) {
  // Whether a document stays staged and whether the run succeeds are separate questions. Without
  // rows or without a customer code it is discarded; with an unknown customer, or as a restock
  // request, it waits in staging and the run still succeeds; a type outside the table waits too,
  // but makes the run fail.
  struct Case {
    const char* what;
    int type;
    const char* customer;
    bool rows;
    const char* message;  // empty: none
    bool staysStaged;
    bool result;
  } cases[] = {
      {"no rows", 0, "C0001", false, "Ddt 0/1: nessun rigo presente", false, true},
      {"no customer", 1, "", true, "Attenzione Documento: Fattura 0/1 - codice cliente mancante", false, true},
      {"customer missing, automatic", 2, "C9999", true,
       "Attenzione Documento: Ordine 0/1 - codice cliente <C9999> non trovato in ZT4", true, true},
      {"restock request", 410, "C0001", true, "", true, true},
      {"type outside the table", 3, "C0001", true, "Elaborazione Documenti:  0/1: tipo movimento non definito <3>",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case reuses document key 1, so whatever the case before left staged has to go first.
    Exec("DELETE FROM FVTMPDocumentiT");
    Exec("DELETE FROM FVTMPDocumentiR");
    messages.presenter->Clear();
    StageDocument(1, c.type, 0, 1, c.customer);
    if (c.rows) StageLine(1, 11, "DAD-M6");
    TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
    EXPECT_EQ(Run(m), c.result);
    // An empty message means that the run must say nothing at all, not that the text is left
    // unchecked.
    EXPECT_EQ(messages.Texts(), QString(c.message).isEmpty() ? QStringList{} : QStringList{c.message});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), c.staysStaged ? 1 : 0);
    // Holds for the discarded cases too: only a real import writes to the register, so the device
    // can send a corrected document under the same key.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 0);
  }
}

TEST_P(ImportDocumentiTest, AFailingTypeDoesNotStopTheNextHead) {
  // This type has no entry among the importable ones. No type name can be given for it, hence the
  // message starts with a blank before "0/7".
  StageDocument(1, tipodoc::kPackingList, 0, 7);
  StageLine(1, 11, "DAD-M6");
  StageDocument(2, tipodoc::kOrdineCliente, 0, 8);
  StageLine(2, 21, "DAD-M6");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // The failure of one head makes the result of the whole run false, though the order after it is
  // imported.
  EXPECT_FALSE(Run(m));
  ASSERT_FALSE(messages.Texts().isEmpty());
  EXPECT_EQ(messages.Texts().first(),
            QString::fromUtf8(importmsg::kElaborazioneDocumenti) + importmsg::TipoNonDefinito(" 0/7", 3));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 1"), 1);
}

TEST_P(ImportDocumentiTest, WithoutTheCentralWarehouseNothingIsImported) {
  // IdMagazzino is left out. The check comes before any document is looked at: there is one
  // message for the run, and the staged order is untouched.
  Options("SFVT", "01", "FlUsaNumDoc=0");
  StageDocument(1, tipodoc::kOrdineCliente, 0, 1);
  StageLine(1, 11, "DAD-M6");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_FALSE(Run(m));
  EXPECT_EQ(messages.Texts(), QStringList{QString::fromUtf8(importmsg::kMagazzinoCentraleNonDefinito)});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1);
}

TEST_P(ImportDocumentiTest, DownPaymentRebateAndCollectionCharges) {
  Options("SFVB", "01", "IdCausaleRegInc=INC\nIdTipoTrasporto=1\nMaxAbbuono=1");
  // Abbuono is total minus down payment, rounded to cents and kept only up to MaxAbbuono, here 1.
  // Case 1: 0.004 rounds to 0. Case 2: 100 - 100.30 = -0.30, within the limit. Case 3: 100 - 130 =
  // -30, over the limit, so 0. The collection costs are cleared only in case 4, where both amounts
  // are equal; the 0.004 of case 1 is enough to keep them.
  struct Case {
    int key;
    double acconto, totale;
    double abbuono;
    bool speseIncassoAzzerate;
  } cases[] = {
      {1, 100, 100.004, 0, false},
      {2, 100.30, 100, -0.30, false},
      {3, 130, 100, 0, false},
      {4, 100, 100, 0, true},
  };
  for (const Case& c : cases) {
    StageDocument(c.key, tipodoc::kBollaCliente, 0, c.key, "C0001",
                  {{"Acconto", c.acconto}, {"TotDocumento", c.totale}, {"FlTipoIncasso", 0}});
    StageLine(c.key, c.key * 10 + 1, "DAD-M6");
  }
  // The setting is application-wide, so the destructor puts back 0 decimals for the tests that
  // follow, also when an ASSERT leaves this one early.
  struct Decimals {  // amounts in euro cents for this test
    Decimals() { FormatiApplicazione().SetDecimali(fnValoreIT, 2); }
    ~Decimals() { FormatiApplicazione().SetDecimali(fnValoreIT, 0); }
  } decimals;
  // With the charge set on every note, a 0 found afterwards can only mean that the import cleared
  // it.
  ChargingEngine engine;
  engine.SetDatabase(company.get());
  EngineOverride use(&engine);
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  m.Agenti().AproTabelleStampa();
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QSqlQuery q =
        company->ExecSQL("SELECT Abbuono, FlSpeseIncasso, Acconto FROM BolleCliTeste WHERE NumDocEsterno = :n",
                         {{"n", QString("0/%1").arg(c.key)}});
    ASSERT_TRUE(q.next());
    EXPECT_NEAR(q.value(0).toDouble(), c.abbuono, 1e-9);
    EXPECT_EQ(q.value(1).toInt(), c.speseIncassoAzzerate ? 0 : 1);
    // The down payment is stored as the device sent it, even the 130 that exceeds the total of
    // 100.
    EXPECT_NEAR(q.value(2).toDouble(), c.acconto, 1e-9);
  }
  // One collection line per down payment, handed over after each commit.
  long long lines = 0;
  TXCustomClientDataSet* incassi = m.Agenti().cdsTavoIncassi;
  for (incassi->First(); !incassi->Eof(); incassi->Next()) {
    // Only lines with origin 99 are counted, so others in the same dataset do not disturb the
    // result.
    if (incassi->FieldByName("FlTipoOrigine")->AsInteger() == 99) ++lines;
  }
  EXPECT_EQ(lines, 4);
}

TEST_P(ImportDocumentiTest, ARowVetoedByTheCustomisationFailsTheDocument) {
  // The class registry is global, and the replacement must be in place before the module below is
  // created and run.
  XRegisterDMClass(TFXzqvAgentiDMCustom::kNomeClasse, DataModuleClassOf<VetoingCustom>("VetoingCustom"), true, false);
  StageDocument(15, tipodoc::kOrdineCliente, 0, 15);
  StageLine(15, 151, "DAD-M6");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // The result is kept and checked later, so that the standard class is registered again before
  // any check is made.
  const bool ok = Run(m);
  XRegisterDMClass(TFXzqvAgentiDMCustom::kNomeClasse,
                   DataModuleClassOf<TFXzqvAgentiDMCustom>(TFXzqvAgentiDMCustom::kNomeClasse), true, false);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(messages.Texts().contains(QString::fromUtf8(importmsg::kElaborazioneDocumenti) +
                                        importmsg::ErroreCustomRigo(" da ordine <0/15>")))
      << Messages().toStdString();
  // The veto falls on a row, when the head has already been prepared; no order without rows may
  // remain.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1);
}

TEST_P(ImportDocumentiTest, AReturnWithACounterpartCausalMovesEachRowBack) {
  // Warehouse 1 is the central one and 9 the one for scrap. Row type 7, set in the next options,
  // marks a returned row as scrap.
  Options("SFVT", "01", "IdMagazzino=1\nIdMagazzinoScarti=9\nFlUsaNumDoc=0");
  Options("SFVB", "01", "IdCausaleRegInc=INC\nIdTipoTrasporto=1\nTipoRigoResoScarto=7");
  Exec("INSERT INTO FVAgentiCausali ( IdAgente, FlTipoDocumento, IdCausale ) VALUES ( 'A1', 404, 'TR' )");
  // The customer is empty: a movement between vehicle and warehouse needs none, while an invoice
  // without one is discarded.
  StageDocument(30, tipodoc::kResoParziale, 0, 30, "");
  StageLine(30, 301, "DAD-M6", 3);
  StageLine(30, 302, "TRP-18V", 1, 10, {{"TipoRigo", 7}});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  // Two staged rows give two movements each: the return itself with SubNumOrdine 0 and its
  // counterpart with 1.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovMagazzino"), 4);
  // Both returns leave the vehicle's warehouse 2 for the central warehouse 1, the scrap row
  // included; only the counterpart tells them apart.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovMagazzino WHERE IdCausale = 'TR' AND SubNumOrdine = 0 AND "
                  "IdMagazzino1 = 2 AND IdMagazzino2 = 1"),
            2);
  // The counterpart of the ordinary row brings the goods back from warehouse 1 to 2.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovMagazzino WHERE IdCausale = 'TA' AND SubNumOrdine = 1 AND "
                  "IdProdotto = 'DAD-M6' AND IdMagazzino1 = 1 AND IdMagazzino2 = 2"),
            1);
  // The scrap row's counterpart starts from warehouse 9 instead of 1, because of its row type 7.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovMagazzino WHERE IdCausale = 'TA' AND SubNumOrdine = 1 AND "
                  "IdProdotto = 'TRP-18V' AND IdMagazzino1 = 9 AND IdMagazzino2 = 2"),
            1);
  EXPECT_EQ(Staged(), 0);
  // A partial reload goes the other way: from the central warehouse to the vehicle.
  Exec("INSERT INTO FVAgentiCausali ( IdAgente, FlTipoDocumento, IdCausale ) VALUES ( 'A1', 403, 'TR' )");
  StageDocument(31, tipodoc::kRicaricoParziale, 0, 31, "");
  StageLine(31, 311, "DAD-M6", 2);
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  // The same causal as for the return, but with the warehouses swapped: the document type decides
  // the direction, not the causal.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovMagazzino WHERE IdCausale = 'TR' AND SubNumOrdine = 0 AND "
                  "IdMagazzino1 = 1 AND IdMagazzino2 = 2"),
            1);
  EXPECT_EQ(Staged(), 0);
}

TEST_P(ImportDocumentiTest, FeeRowsTakeTheNumbersBetweenTheirProductRowAndTheNext) {
  // A second fee for TRP-18V, so that two fee rows have to fit between this product and the next
  // one.
  Exec(
      "INSERT INTO RAETasse ( IdTassa, DsTassa, ImpTassa, IdIva, IdContoRicavoTp, IdContoRicavo, IdTipoRicavo, "
      "IdContoCostoTp, IdContoCosto, IdTipoCosto ) VALUES ( 'RAE-X', 'Contributo batterie', 1.5, '22', 'SC', "
      "'40010002', '', 'SC', '30010002', '' )");
  Exec("INSERT INTO RAEArticoliTasse ( IdProdotto, IdTassa, Quantita ) VALUES ( 'TRP-18V', 'RAE-X', 1 )");
  // Fees are switched on both for the customer and, in the options below, for the company.
  Exec("UPDATE Clienti SET FlGesRae = 1 WHERE IdConto = 'C0001'");
  Options("BBAS", "08", "FlGesRae=1\nFlGesRaeSVEN=1\nTipoRigoRAE=12");
  StageDocument(7, tipodoc::kBollaCliente, 0, 7);
  StageLine(7, 71, "DAD-M6");
  StageLine(7, 72, "TRP-18V", 1, 120);
  StageLine(7, 73, "RAE-R4", 1, 0.5,
            {{"TipoRigo", tipirigodemo::kNonProdotto}});  // a fee row the device computed: rebuilt
  StageLine(7, 74, "VIT-M6X20");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  QStringList rows;
  QSqlQuery q = company->ExecSQL("SELECT NumOrdine, IdProdotto, DsCodProdotto FROM BolleCliRighe ORDER BY NumOrdine");
  while (q.next()) {
    // A fee row may carry no product code; its label is then taken from DsCodProdotto.
    const QString product = q.value(1).toString().trimmed();
    rows << q.value(0).toString() + " " + (product.isEmpty() ? q.value(2).toString().trimmed() : product);
  }
  // Numbers run in steps of 1024 over products and fees together. TRP-18V has 2048, its two fees
  // take 3072 and 4096, and VIT-M6X20, staged fourth, moves to 5120. RAE-R4 appears once, so the
  // device's own row was not added to the computed one.
  EXPECT_EQ(rows, (QStringList{"1024 DAD-M6", "2048 TRP-18V", "3072 RAE-R4", "4096 RAE-X", "5120 VIT-M6X20"}))
      << Messages().toStdString();
  // One fee record for each of the two fee rows.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RAEDatiDoc WHERE FlTipoDocumento = 0"), 2);
}

TEST_P(ImportDocumentiTest, LotDetailsTakeTheBaseLotWhichIsCreatedWhenMissing) {
  // With lot management on, each row of this product is expected to have lot details.
  Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'CAV-3G15'");
  Options("SLOT", "01", "IdLottoBase=BASE");
  StageDocument(7, tipodoc::kBollaCliente, 0, 7);
  StageLine(7, 71, "CAV-3G15", 5, 10, {{"IdUm", "MT"}});
  // This second row gets no detail at all, which leads to the warning checked at the end.
  StageLine(7, 72, "CAV-3G15", 3, 10, {{"IdUm", "MT"}});
  // The lot is empty on purpose: the import must fill in the base lot from the options. The detail
  // belongs to its row through KDocumentoR 71.
  Exec(
      "INSERT INTO FVTMPDocumentiD ( IdDispositivo, KDocumentoR, KDocumentoD, IdLotto, Gruppo, Quantita, QuantitaDoc ) "
      "VALUES ( '001', 71, 711, '', 'G1', 5, 5 )");
  Exec(
      "INSERT INTO FVTMPDocumentiD ( IdDispositivo, KDocumentoR, KDocumentoD, IdLotto, Quantita, QuantitaDoc ) "
      "VALUES ( '001', 71, 712, '', 0, 0 )");  // nothing in it: left out
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(Run(m)) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DettQtaDoc"), 1);
  // The join proves that the detail carries the new ERP keys of head and row, not the device's,
  // and that it hangs on the first row, number 1024.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DettQtaDoc D INNER JOIN BolleCliRighe R ON R.KBolleCliR = D.KRigoDoc AND "
                  "R.KBolleCliT = D.KTestaDoc WHERE D.FlTipoDocumento = 0 AND D.IdLotto = 'BASE' AND D.Quantita = 5 "
                  "AND R.NumOrdine = 1024"),
            1);
  // No lot was inserted by this test, so the import itself had to create BASE for the product.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'CAV-3G15' AND IdLotto = 'BASE'"), 1);
  bool senzaDettaglio = false;
  // The warning is searched among all messages and by its ending, as its start names the document.
  // It does not make the run fail: the row is imported without lots.
  for (const QString& t : messages.Texts()) {
    senzaDettaglio =
        senzaDettaglio || t.endsWith(
                              ": Il rigo prodotto CAV-3G15 è stato generato senza dettaglio lotti; è necessario "
                              "variare il documento per attribuire i lotti");
  }
  EXPECT_TRUE(senzaDettaglio) << Messages().toStdString();
}

TEST_P(ImportDocumentiTest, InAnInteractiveRunTheUserGivesTheMissingCustomer) {
  StageDocument(15, tipodoc::kOrdineCliente, 0, 15, "C9999");
  StageLine(15, 151, "DAD-M6");
  StageDocument(16, tipodoc::kOrdineCliente, 0, 16, "C9998");
  StageLine(16, 161, "DAD-M6");
  // The first dialog gets an existing code, the second is closed.
  int shown = 0;
  // The import blocks while its dialog is open, so the answer comes from a timer that fires in the
  // dialog's own event loop. It tries again every 10 ms until the dialog is the active modal
  // window. It refers to itself and to the counter by reference, so both must live as long as a
  // timer is pending.
  std::function<void()> answer = [&] {
    auto* dialog = qobject_cast<TFXzqvAgentiViewDClienteRichiesta*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, answer);
      return;
    }
    if (++shown == 1) {
      dialog->EditIdConto()->setText("C0001");
      dialog->Conferma();
    } else {
      // Closing the dialog leaves the customer unknown, and the order has to stay staged.
      dialog->reject();
    }
    // Armed again after the first dialog only; after the second no timer is left to fire on
    // variables that are gone.
    if (shown < 2) QTimer::singleShot(10, answer);
  };
  // Armed before the import starts, as the call below does not return until both dialogs are
  // answered.
  QTimer::singleShot(10, answer);
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // The last argument false asks for an interactive run. The result is true although the second
  // order was not imported: a question the user declines is no failure.
  EXPECT_TRUE(m.EseguiImportazione("001", "A1", QDateTime::currentDateTime(), false)) << Messages().toStdString();
  EXPECT_EQ(shown, 2);
  // The order is stored under the code typed in the dialog, not under the C9999 the device had
  // sent.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste WHERE IdCliente = 'C0001'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 16"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1);
}

TEST_P(ImportDocumentiTest, TheVehicleTheDeviceNamedOrTheAgentsInTheReplicationProgram) {
  // V2 belongs to warehouse 1 while the agent's own vehicle uses 2, so the warehouse on the row
  // shows which vehicle was taken.
  Exec("INSERT INTO FVAutomezzi ( IdAutomezzo, DsAutomezzo, IdMagazzino ) VALUES ( 'V2', 'Secondo furgone', 1 )");
  for (const bool replication : {false, true}) {
    SCOPED_TRACE(replication);
    // A new key for the second pass, otherwise the note would be discarded as already imported.
    const int key = replication ? 8 : 7;
    StageDocument(key, tipodoc::kBollaCliente, 0, key, "C0001", {{"IdAutomezzo", "V2"}});
    StageLine(key, key * 10 + 1, "DAD-M6");
    TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
    // Must be set before the run, as it changes how the vehicle is chosen for the rows.
    m.SetAlwaysAgentVehicle(replication);
    ASSERT_TRUE(Run(m)) << Messages().toStdString();
    QSqlQuery q = company->ExecSQL(
        "SELECT T.UT_TavoAgentiIdAutomezzo, R.IdMagazzino FROM BolleCliTeste T INNER JOIN "
        "BolleCliRighe R ON R.KBolleCliT = T.KBolleCliT WHERE T.NumDocEsterno = :n",
        {{"n", QString("0/%1").arg(key)}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "V2");
    // The head keeps the V2 the device named in both passes; only the row's warehouse changes,
    // from V2's 1 to 2 of the agent's vehicle.
    EXPECT_EQ(q.value(1).toInt(), replication ? 2 : 1);
  }
}

TAVO_INSTANTIATE_BACKENDS(ImportDocumentiTest);
