// The sales module's services: VAT-inclusive values, the attachments folder
// of the electronic-invoice box, expense-recovery row types, the head and
// totals lookups, retail-sale links, and the agri-food payment rule.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QDir>
#include <QTemporaryDir>

using namespace documentstest;

namespace {

// Runs the sales services, reached through `sven`, on the fixture's demo company. A test that
// needs the electronic-invoice box calls InstallBox itself, so the tests that don't call it see a
// company without the box. Each test inserts the rows it looks for and compares what the service
// answers with values worked out by hand.
class SalesTest : public DocumentsTest {
 protected:
  // The electronic-invoice box installed, keeping attachments by year or not.
  void InstallBox(const QString& folder, bool perAnno) {
    // The DDL is generated from the table's definition for the database type in use, so the same
    // helper serves each backend.
    const auto def = GetTabellaDef(*company, "FEConfigurazione", ".deft");
    // An ASSERT leaves only this void helper, not the test that called it: after a failure here
    // the test goes on, and its later expectations fail as well.
    ASSERT_TRUE(def);
    for (const QString& sql : SchemaTableDDL(*def, "FEConfigurazione", company->TipoDataBase())) Exec(sql);
    // The blanks around the prefix are deliberate: the caller expects "FT" back, so reading the
    // setting has to trim it.
    Insert("FEConfigurazione", {{"KConfigurazione", 1},
                                {"PathFileAllegati", folder},
                                {"PrefAllegato", " FT "},
                                {"FlAllegatiXAnno", perAnno ? 1 : 0}});
    // These tables are created by hand with just a few columns. FEVersione gets one row and the
    // other three stay empty.
    Exec("CREATE TABLE FEVersione ( VersionePGM integer )");
    Exec("INSERT INTO FEVersione VALUES ( 147 )");
    Exec("CREATE TABLE FELVersioneFile ( IdVersioneFile integer, DataInizio timestamp )");
    Exec("CREATE TABLE FECausaliContab ( IdCausale varchar(10) )");
    Exec("CREATE TABLE FEFattureXML ( Anno integer, Serie integer, FlOrigine integer )");
    // The automatic parameters are cleared and read again after the tables exist. In the opposite
    // order they would describe the company as it was before the box, and the check below would
    // fail.
    DMIBase->ParametriConfigAuto()->Clear();
    DMIBase->ParametriConfigAuto()->Init();
    ASSERT_TRUE(DMIBase->ParametriConfigAuto()->FlBoxFattureAttivo());
  }
};

TEST_P(SalesTest, TheTaxablePartOfAVatInclusiveValueFollowsTheRowsVatCode) {
  // At 22%, 122 / 1.22 gives 100. At 10%, 122 / 1.10 gives 110.909..., which is 110.91 at two
  // decimals. E15, the unknown ZZ and the empty code take nothing off, so the whole 122 comes back
  // instead of an error.
  struct Case {
    const char* iva;
    int decimali;
    long double atteso;
  } cases[] = {{"22", 2, 100.0L},  {"10", 2, 110.91L}, {"10", 0, 110.0L},
               {"E15", 2, 122.0L}, {"ZZ", 2, 122.0L},  {"", 2, 122.0L}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iva);
    // The service wants a row with an IdIva field. Selecting the code as a constant from the
    // single EUR currency row gives just that, without storing a document. It also lets codes
    // missing from the VAT table be tried.
    TDataSet* riga = Rows(QString("SELECT '%1' AS IdIva FROM Divise WHERE IdDivisa = 'EUR'").arg(c.iva));
    // The comparison has no tolerance: the rounded result must be the very same long double as the
    // literal.
    EXPECT_EQ(sven->ValoreScorporatoIva(122.0L, riga, c.decimali), c.atteso);
  }
}

TEST_P(SalesTest, TheAttachmentsFolderIsMadeByYearAndMonthWhenTheBoxKeepsThemSo) {
  QString path, prefisso;
  // The case without a box must come first, because InstallBox below changes the company for the
  // rest of the test. The folder passed in then comes back unchanged, with no year or month added.
  sven->GetCFGAllegatiBoxFatture(path, prefisso);
  EXPECT_EQ(path, "");  // no box
  EXPECT_EQ(prefisso, "");
  EXPECT_EQ(sven->GetCartellaAllegati("/tmp/x/", Day(2024, 3, 15)), "/tmp/x/");

  QTemporaryDir dir;
  // The configured folder has a blank at both ends and no final slash. It is expected back trimmed
  // and closed by a slash, so that subfolders can be appended to it directly.
  InstallBox(" " + dir.path() + "/allegati ", true);
  sven->GetCFGAllegatiBoxFatture(path, prefisso);
  EXPECT_EQ(path, dir.path() + "/allegati/");
  EXPECT_EQ(prefisso, "FT");
  // 15 March 2024 becomes "2024/03/", with the month on two digits. The call has an effect on disk
  // too: it creates the missing folders, which the existence check confirms.
  const QString cartella = sven->GetCartellaAllegati(path, Day(2024, 3, 15));
  EXPECT_EQ(cartella, dir.path() + "/allegati/2024/03/");
  EXPECT_TRUE(QDir(cartella).exists());
  // Without a date there is no year to file under, and without a folder there is nowhere to create
  // one. In both cases the path comes back as it was passed, even with the box active.
  EXPECT_EQ(sven->GetCartellaAllegati(path, 0), path);
  EXPECT_EQ(sven->GetCartellaAllegati("", Day(2024, 3, 15)), "");
}

TEST_P(SalesTest, AttachmentsNotKeptByYearStayInTheFolder) {
  QTemporaryDir dir;
  // Same box as in the previous test but with the yearly flag at 0, so the flag alone explains the
  // different answer.
  InstallBox(dir.path(), false);
  EXPECT_EQ(sven->GetCartellaAllegati(dir.path() + "/", Day(2024, 3, 15)), dir.path() + "/");
  // Checking the returned text is not enough: the call must not leave a year folder behind on disk
  // either.
  EXPECT_FALSE(QDir(dir.path() + "/2024").exists());
}

TEST_P(SalesTest, TheExpenseRowTypeOfAnInvoiceFollowsTheGiftKindOfTheVatCode) {
  // A gift code of kind 2, whose expense row type is not among the row types available to the
  // test. It is there to reach the failure at the end.
  Insert("AliquoteIVA", {{"IdIva", "OM22"}, {"DsIva", "Omaggio 22%"}, {"Aliquota", 22}, {"FlOmaggio", 2}});
  EXPECT_EQ(sven->GetTipoRigoRecSpesaFatturaDaIva("FTV", "22"), 13);   // class 0
  EXPECT_EQ(sven->GetTipoRigoRecSpesaFatturaDaIva("FTV", "ZZ"), 13);   // unknown: not a gift
  EXPECT_EQ(sven->GetTipoRigoRecSpesaFatturaDaIva("FTV", "O22"), 18);  // gift kind 1: class 1 or 4
  // The exception is caught by hand because its text matters: it must name the offending code.
  // ADD_FAILURE covers the case where the call returns normally, which would otherwise pass
  // unnoticed.
  try {
    sven->GetTipoRigoRecSpesaFatturaDaIva("FTV", "OM22");
    ADD_FAILURE() << "no class-5 expense row type, yet an answer";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile trovare il tipo rigo recupero spese per il codice Iva omaggio <OM22>");
  }
}

TEST_P(SalesTest, HeadsAreFoundByYearSeriesAndNumberAndTotalsByTheirKey) {
  // Invoice head 7 and delivery note head 3 share year and series but have different numbers and
  // dates. The second half of the test links them through their rows.
  Insert("FattureCliTeste", {{"KFattCliT", 7},
                             {"Anno", 2026},
                             {"Serie", 1},
                             {"Numero", 15},
                             {"IdCausale", "FTV"},
                             {"DataDocumento", QDate(2026, 3, 1)}});
  Insert("FattureCliTot", {{"KFattCliT", 7}, {"TipoRecord", "IVA"}, {"Progressivo", 1}, {"Codice", "22"}});
  Insert("BolleCliTeste", {{"KBolleCliT", 3},
                           {"Anno", 2026},
                           {"Serie", 1},
                           {"Numero", 4},
                           {"IdCausale", "DDT"},
                           {"DataDocumento", QDate(2026, 2, 20)}});
  // The field names are separated by semicolons and the values follow in the same order. All of
  // them must match: the same year and number in series 2 finds nothing, as the third check shows.
  EXPECT_TRUE(sven->lkFattureCliTeste->Locate("Anno;Serie;Numero", QVariantList{2026, 1, 15}));
  EXPECT_EQ(sven->lkFattureCliTeste->FieldByName("KFattCliT")->AsInteger(), 7);
  EXPECT_FALSE(sven->lkFattureCliTeste->Locate("Anno;Serie;Numero", QVariantList{2026, 2, 15}));
  EXPECT_TRUE(sven->lkBolleCliTeste->Locate("Anno;Serie;Numero", QVariantList{2026, 1, 4}));
  EXPECT_TRUE(sven->lkFattureCliTot->Locate("KFattCliT;TipoRecord;Progressivo", QVariantList{7, "IVA", 1}));
  EXPECT_EQ(sven->lkFattureCliTot->FieldByName("Codice")->AsString(), "22");

  // The delivery notes behind the invoice: the latest of their dates.
  EXPECT_EQ(sven->GetMaxDataDDtFatturati(7), 0.0);
  Insert("FattureCliRighe", {{"KFattCliR", 70}, {"KFattCliT", 7}, {"NumOrdine", 1024}});
  // KFatturaR ties the note's row to the invoice's row, not to its head. The date is reached from
  // invoice 7 through its row 70 to note row 30, then to note head 3, dated 20 February 2026.
  Insert("BolleCliRighe", {{"KBolleCliR", 30}, {"KBolleCliT", 3}, {"NumOrdine", 1024}, {"KFatturaR", 70}});
  EXPECT_EQ(sven->GetMaxDataDDtFatturati(7), Day(2026, 2, 20));
}

TEST_P(SalesTest, AnInvoiceIsDescribedInTheLanguageOfItsHead) {
  // The fixed words exist in the base table and, for language 2, in the translations table. The
  // expected texts show which of the two was read.
  Insert("VociFisse", {{"IdVoceFissa", 157}, {"DsVoceFissa", "Storno"}});
  Insert("VociFisse", {{"IdVoceFissa", 158}, {"DsVoceFissa", "del"}});
  Insert("VociFisseLingua", {{"IdVoceFissa", 157}, {"IdLingua", 2}, {"DsVoceFissa", "Reversal of"}});
  Insert("VociFisseLingua", {{"IdVoceFissa", 158}, {"IdLingua", 2}, {"DsVoceFissa", "dated"}});
  // Heads 10 and 12 differ only in key and language, so any difference between the two
  // descriptions comes from IdLingua.
  for (int lingua : {0, 2}) {
    Insert("FattureCliTeste", {{"KFattCliT", 10 + lingua},
                               {"Anno", 2026},
                               {"Serie", 1},
                               {"Numero", 15},
                               {"IdCausale", "FTV"},
                               {"DataDocumento", QDate(2026, 3, 1)},
                               {"IdLingua", lingua}});
  }
  // The document reference is taken from the service that composes it, so this test fixes the
  // words and the date around it and not its own format. It must not be empty, or the comparisons
  // below would prove nothing about it.
  const QString rif = bbas->ImpostaRiferimentoDoc(tipodoc::kFatturaCliente, "FTV", 2026, 1, 15, "15", true);
  ASSERT_FALSE(rif.isEmpty());
  EXPECT_EQ(sven->GetDescrizioneFatturaLingua(Rows("SELECT * FROM FattureCliTeste WHERE KFattCliT = 10")),
            "Storno " + rif + " del 01/03/2026");
  // The words change with the language, but the date keeps the day/month/year form.
  EXPECT_EQ(sven->GetDescrizioneFatturaLingua(Rows("SELECT * FROM FattureCliTeste WHERE KFattCliT = 12")),
            "Reversal of " + rif + " dated 01/03/2026");
}

TEST_P(SalesTest, ADocumentGeneratedByARetailSaleIsRecognisedByItsKind) {
  // Both reference keys hold 7, but only the invoice flag is set. A matching key is therefore not
  // enough: kind 3 recognises document 7, while kind 0 does not.
  Insert("VenditeDettT",
         {{"KVenditaDettT", 1}, {"FlGenFattura", 1}, {"KFatturaRif", 7}, {"FlGenDDT", 0}, {"KDDTRif", 7}});
  EXPECT_TRUE(sven->CheckCollegamentoSVED(3, 7));
  EXPECT_FALSE(sven->CheckCollegamentoSVED(3, 8));
  EXPECT_FALSE(sven->CheckCollegamentoSVED(0, 7));
  // A kind the check does not handle raises an exception, so a caller can't mistake it for "not
  // linked".
  EXPECT_THROW(sven->CheckCollegamentoSVED(5, 7), XException);
}

// Parameterised tests run only once their suite is instantiated, so a new suite in these tests
// needs a line like this of its own.
TAVO_INSTANTIATE_BACKENDS(SalesTest);

// --- agri-food products -----------------------------------------------------

class AgriFoodTest : public DocumentsTest {
 protected:
  // Turns the payment rule on and stores the alternatives before each test. The test for the
  // option switched off overrides it itself.
  void SetUp() override {
    DocumentsTest::SetUp();
    // When the base setup ends without a company, control still comes back here, and the inserts
    // below would have nothing to work on.
    if (!company) return;
    SetOption("BBAS", "00", "FlNormativaArt62", "1");
    // An alternative is keyed by payment and duration together: RD leads to RD60 at 60 days and to
    // RD30 at 30. BBMN is left out on purpose, since the later tests use it as the payment without
    // an alternative.
    for (const auto& [pagamento, durata, alternativo] :
         {std::tuple{"RD", 60, "RD60"}, {"TR60", 60, "TR6A"}, {"RBP3", 60, "RB6A"}, {"RD", 30, "RD30"}})
      Insert("PagamentiDurate", {{"IdPagamento", pagamento}, {"FlDurata", durata}, {"IdPagamentoDurata", alternativo}});
  }
  // The stored invoice head 1, located in an editable table.
  TXClientTable* Head(const QString& pagamento, int durata, QVariantMap extra = {}) {
    QVariantMap v{{"KFattCliT", 1},     {"Anno", 2026},         {"Serie", 1},           {"Numero", 1},
                  {"IdCausale", "FTV"}, {"IdClienteTp", "CL"},  {"IdCliente", "C0001"}, {"IdPagamento", pagamento},
                  {"FlDurata", durata}, {"IdEsclusione", "E1"}, {"FlTipoDest", 0},      {"IdDestinazione", 0}};
    // Values in `extra` replace the defaults of the same name, so a test states just what differs
    // from the usual head.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v[it.key()] = it.value();
    // Every head has key 1, so the previous one is removed first. This is what lets a test call
    // Head more than once.
    Exec("DELETE FROM FattureCliTeste");
    Insert("FattureCliTeste", v);
    TXClientTable* t = Protocols("FattureCliTeste");
    // No stored head meets this condition, and Locate must still find head 1.
    t->SetXWhereVuoto("KFattCliT = -1");
    EXPECT_TRUE(t->Locate("KFattCliT", 1));
    return t;
  }
  // These two read the table's current record, so they show changes that have not been posted yet.
  static QString Pay(TDataSet* t) { return t->FieldByName("IdPagamento")->AsString(); }
  static QString Excl(TDataSet* t) { return t->FieldByName("IdEsclusione")->AsString(); }
};

TEST_P(AgriFoodTest, TheDurationsAlternativeReplacesThePaymentAndDropsTheExemption) {
  TXClientTable* t = Head("RD", 60);
  // RD at 60 days is in the alternatives, so it becomes RD60 directly and the exemption E1 is
  // emptied along with it.
  sven->ProdottiAA_CalcolaPagamento(t, false);
  EXPECT_EQ(Pay(t), "RD60");
  EXPECT_EQ(Excl(t), "");
  // The service changes the record but leaves it in edit: posting is up to the caller. The query
  // after Post reads the database itself, to show that the change gets there.
  EXPECT_EQ(t->State(), dsEdit);
  t->Post();
  EXPECT_EQ(Scalar("SELECT IdPagamento FROM FattureCliTeste WHERE KFattCliT = 1").toString(), "RD60");
}

TEST_P(AgriFoodTest, OptionOffOrNoDurationLeavesThePayment) {
  TXClientTable* t = Head("RD", 0);
  sven->ProdottiAA_CalcolaPagamento(t, true);
  EXPECT_EQ(Pay(t), "RD");
  // With duration 0 the record is not even put into edit, so a caller doesn't find a pending
  // change.
  EXPECT_EQ(t->State(), dsBrowse);
  SetOption("BBAS", "00", "FlNormativaArt62", "0");
  // A fresh head with a duration that has an alternative for RD: now the option alone keeps the
  // payment and the exemption as they are.
  t = Head("RD", 60);
  sven->ProdottiAA_CalcolaPagamento(t, true);
  EXPECT_EQ(Pay(t), "RD");
  EXPECT_EQ(Excl(t), "E1");
  // Both calls were allowed to ask the user, and neither had a reason to.
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(AgriFoodTest, AMissingAlternativeFallsBackOnlyWhenTheUserSaysYes) {
  // The document's BBMN has no alternative at 60 days, while the customer's TR60 has TR6A. The
  // fallback is therefore possible, and what decides is whether the user is asked and what the
  // answer is.
  Exec("UPDATE Clienti SET IdPagamento = 'TR60' WHERE IdConto = 'C0001'");
  // During an import nobody is asked.
  TXClientTable* t = Head("BBMN", 60);
  sven->ProdottiAA_CalcolaPagamento(t, false);
  EXPECT_EQ(Pay(t), "BBMN");
  EXPECT_TRUE(Shown().isEmpty());
  // Asked, No is the default.
  sven->ProdottiAA_CalcolaPagamento(t, true);
  EXPECT_EQ(Shown(), QStringList{"Attenzione: non è stato trovato nessun pagamento alternativo in base alla durata "
                                 "per il codice <BBMN>. Utilizzo pagamento del cliente ?"});
  // The default must be No, so that a user who just confirms the message keeps the document's
  // payment.
  EXPECT_EQ(presenter->Shown()[0].DefaultAnswer(), mrNo);
  EXPECT_EQ(Pay(t), "BBMN");
  // Yes: the customer's payment's alternative.
  presenter->QueueAnswer(mrYes);
  // After Yes the customer's payment is not copied as it stands: TR60 is looked up in turn at 60
  // days, giving TR6A. The exemption is dropped as in the direct case.
  sven->ProdottiAA_CalcolaPagamento(t, true);
  EXPECT_EQ(Pay(t), "TR6A");
  EXPECT_EQ(Excl(t), "");
}

TEST_P(AgriFoodTest, TheDestinationsPaymentComesBeforeTheCustomers) {
  Exec("UPDATE Clienti SET IdPagamento = 'TR60' WHERE IdConto = 'C0001'");
  Insert("Destinazioni", {{"IdContoTp", "CL"},
                          {"IdConto", "C0001"},
                          {"IdDestinazione", 9},
                          {"RagioneSociale", "Magazzino nord"},
                          {"IdPagamento", "RBP3"}});
  // The head points to stored destination 9. Its RBP3 leads to RB6A, whereas the customer's TR60
  // would lead to TR6A, so the result tells which of the two was consulted first.
  TXClientTable* t = Head("BBMN", 60, {{"FlTipoDest", 1}, {"IdDestinazione", 9}});
  presenter->QueueAnswer(mrYes);
  sven->ProdottiAA_CalcolaPagamento(t, true);
  EXPECT_EQ(Pay(t), "RB6A");
  // A customer payment without an alternative for the duration: nothing changes.
  Exec("UPDATE Clienti SET IdPagamento = 'BBMN' WHERE IdConto = 'C0001'");
  // This head has no destination, so the customer's payment is the one tried. It has no
  // alternative either: even after Yes both fields stay as they were, which shows that the
  // exemption goes only together with a replaced payment.
  t = Head("BBMN", 60);
  presenter->QueueAnswer(mrYes);
  sven->ProdottiAA_CalcolaPagamento(t, true);
  EXPECT_EQ(Pay(t), "BBMN");
  EXPECT_EQ(Excl(t), "E1");
}

TEST_P(AgriFoodTest, AProductOfAnotherDurationIsRefusedWithTheReason) {
  Exec("UPDATE Articoli SET FlDurata = 30 WHERE IdProdotto = 'VIT-M6X20'");
  EXPECT_EQ(sven->ProdottiAA_LeggiDurata("VIT-M6X20"), 30);
  // An unknown product has duration 0 and raises no error.
  EXPECT_EQ(sven->ProdottiAA_LeggiDurata("NESSUNO"), 0);
  // For an empty product code the duration comes from this option's value, here 60.
  SetOption("SVEN", "01", "FlRaggruppaRigheNoAA", "60");
  EXPECT_EQ(sven->ProdottiAA_LeggiDurata(""), 60);

  // The text starts non-empty so that the checks below prove the service writes it each time,
  // including emptying it on success.
  QString msg = "x";
  // The first number is the document's duration, the second the product's. With -1 as the
  // product's, it is read from the product, which is how the message comes to say 30 days.
  EXPECT_FALSE(sven->ProdottiAA_TestDurata(0, -1, "VIT-M6X20", msg));
  EXPECT_EQ(msg,
            "L'articolo <VIT-M6X20> prevede una durata di 30 giorni e il documento non è stato impostato per "
            "gestire tale durata");
  // A document that already has a duration, 60 against 30, is refused with a different text from
  // one that has none.
  EXPECT_FALSE(sven->ProdottiAA_TestDurata(60, 30, "VIT-M6X20", msg));
  EXPECT_EQ(msg,
            "Il documento prevede il trattamento di articoli con durata pari a 60 giorni e l'articolo <VIT-M6X20> "
            "non prevede tale durata");
  EXPECT_TRUE(sven->ProdottiAA_TestDurata(30, -1, "VIT-M6X20", msg));
  EXPECT_EQ(msg, "");
  // A document duration of -1 accepts the product whatever its duration, here 30, unlike the 0 of
  // the first check, which refuses it.
  EXPECT_TRUE(sven->ProdottiAA_TestDurata(-1, 30, "VIT-M6X20", msg));
}

TAVO_INSTANTIATE_BACKENDS(AgriFoodTest);

}  // namespace
