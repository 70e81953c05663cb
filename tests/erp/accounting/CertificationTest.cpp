// Suppliers waiting for a certification: references, links and blocked
// instalments; the identifying data of a document's instalments.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

namespace {

using accountingtest::At;

// Checks how supplier documents awaiting a certification block their instalments, and how a
// document's instalments are found with their account, movement and VAT registration. Movimento
// writes a posted movement with its instalments, ApriTabelle opens the two client tables, and
// NAP_CreaRiferimentiFor receives both to record a reference (NAPMovimentiT) and its links to
// movements (NAPMovimentiD). The counts are then read back by SQL, so they show what reached the
// database. Settings must be written before the call that obeys them, and the tables opened before
// they are handed over.
class CertificationTest : public accountingtest::AccountingTest {
 protected:
  // When the base set-up provides no company database, nothing is created here; the tests'
  // pointers stay empty and can still be reset.
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
  }
  // The client tables use the company connection, so they are closed first, then the module, and
  // the base class comes last.
  void TearDown() override {
    teste.reset();
    righe.reset();
    pcf.reset();
    AccountingTest::TearDown();
  }
  void Insert(const char* table, const QVariantMap& v) { tavotest::InsertRow(*company, table, v); }
  // A posted movement head with one row on supplier F0001 and the two
  // supplier instalments of item 2031/`protocollo` pointing at it.
  void Movimento(int kMovConT, int protocollo) {
    Insert("MovContabiliT", {{"KMovConT", kMovConT},
                             {"Esercizio", 2031},
                             {"Protocollo", protocollo},
                             {"DataMovimento", At(2031, 4, 10)},
                             {"IdCausale", "FA"}});
    Insert("MovContabili", {{"KMovCon", kMovConT * 10},
                            {"KMovConT", kMovConT},
                            {"Esercizio", 2031},
                            {"Protocollo", protocollo},
                            {"DataMovimento", At(2031, 4, 10)},
                            {"IdCausale", "FA"}});
    // Keys follow from the head: movement 500 has row 5000 and instalments 5001 and 5002.
    // Instalment 1 alone carries the movement row; instalment 2 has KMovCon = 0 and can be reached
    // just through its year and protocol. The tests on suspended and blocked instalments rely on
    // this difference.
    for (int rata : {1, 2})
      Insert("Scadenze", {{"KScadenze", kMovConT * 10 + rata},
                          {"TipoScadenza", 2},
                          {"Esercizio", 2031},
                          {"Protocollo", protocollo},
                          {"NumRata", rata},
                          {"IdContoTp", "FO"},
                          {"IdConto", "F0001"},
                          {"IdTipoMovimento", "RD"},
                          {"KMovCon", rata == 1 ? kMovConT * 10 : 0},
                          {"FlPagSospeso", 0},
                          {"FlEffetto", 0}});
  }
  // Assigning a new table destroys the one from the previous call, so a test that empties the
  // database tables and calls this again starts without rows kept in memory. The condition 1 = 1
  // holds for all rows and so filters nothing out.
  void ApriTabelle() {
    for (auto* t : {&teste, &righe}) {
      *t = std::make_unique<TXClientTable>();
      (*t)->SetDBConnection(company.get());
    }
    teste->SetXTableName("NAPMovimentiT");
    teste->SetXWhereVuoto("1 = 1");
    righe->SetXTableName("NAPMovimentiD");
    righe->SetXWhereVuoto("1 = 1");
    teste->Open();
    righe->Open();
  }
  int Riferimenti() { return Int("SELECT COUNT(*) FROM NAPMovimentiT"); }
  int Collegamenti() { return Int("SELECT COUNT(*) FROM NAPMovimentiD"); }

  std::unique_ptr<TDMIBPCF> pcf;
  std::unique_ptr<TXClientTable> teste, righe;
};

TEST_P(CertificationTest, TheInstalmentsOfADocumentWithAccountMovementAndVatRegistration) {
  Exec("UPDATE PianoConti SET RagioneSociale = 'Viterie Lombarde S.p.A.' WHERE IdContoTp = 'FO' AND IdConto = 'F0001'");
  // The register kind of the causal is what picks the VAT registration among those of the
  // movement. With 2 here, registration 80 (register 3, protocol 44) must be chosen, not 81.
  Exec("UPDATE CausaliContab SET FlTipoRegistro = 2 WHERE IdCausale = 'FA'");
  Insert("MovContabiliT", {{"KMovConT", 70},
                           {"Esercizio", 2031},
                           {"Protocollo", 12},
                           {"DataMovimento", At(2031, 5, 2)},
                           {"IdCausale", "FA"}});
  Insert("MovContabili", {{"KMovCon", 700},
                          {"KMovConT", 70},
                          {"Esercizio", 2031},
                          {"Protocollo", 12},
                          {"DataMovimento", At(2031, 5, 2)},
                          {"IdCausale", "FA"}});
  // The same movement in two registers: only the causal's kind counts.
  Insert("MovIvaT", {{"KRegIvaT", 80}, {"KMovConT", 70}, {"TipoRegistro", 2}, {"NumRegistro", 3}, {"Protocollo", 44}});
  Insert("MovIvaT", {{"KRegIvaT", 81}, {"KMovConT", 70}, {"TipoRegistro", 1}, {"NumRegistro", 9}, {"Protocollo", 99}});
  struct Riga {
    int rata;
    const char* tipo;
    int effetto;
  };
  int k = 7000;
  // Five rows share the document, but two must not come back: the AC row of instalment 3, which is
  // not an RD movement, and the second row of instalment 2, which is a bill. The keys run from
  // 7001 to 7005.
  for (const Riga& r : {Riga{1, "RD", 0}, Riga{2, "RD", 0}, Riga{3, "RD", 0}, Riga{3, "AC", 0}, Riga{2, "RD", 1}})
    Insert("Scadenze", {{"KScadenze", ++k},
                        {"TipoScadenza", 2},
                        {"Esercizio", 2031},
                        {"Protocollo", 12},
                        {"NumRata", r.rata},
                        {"IdContoTp", "FO"},
                        {"IdConto", "F0001"},
                        {"IdTipoMovimento", r.tipo},
                        {"NumDocumento", "F/77"},
                        {"DataDocumento", At(2031, 4, 30)},
                        {"KMovCon", 700},
                        {"FlEffetto", r.effetto},
                        {"DataScadenza", At(2031, 6, r.rata)}});

  // The document date, 30 April, identifies the document; the movement is dated 2 May. A last
  // argument of 0 asks for all instalments.
  ASSERT_TRUE(pcf->LeggiInfoScadenza(2, "FO", "F0001", "F/77", accountingtest::Day(2031, 4, 30), 0));
  // The result stays open in the module's own query, and a later call refills the same object.
  // That is why q can be read again further down without being fetched anew, and why its rows must
  // be used before the next call.
  TXQuery* q = pcf->XSQLInfoScadenza;
  std::vector<int> rate;
  for (q->First(); !q->Eof(); q->Next()) {
    rate.push_back(q->FieldByName("NumRata")->AsInteger());
    EXPECT_EQ(q->FieldByName("RagioneSociale")->AsString(), "Viterie Lombarde S.p.A.");
    EXPECT_EQ(q->FieldByName("Protocollo")->AsInteger(), 12);
    EXPECT_EQ(q->FieldByName("NumRegistro")->AsInteger(), 3);
    EXPECT_EQ(q->FieldByName("NRegistrazione")->AsInteger(), 44);
  }
  // A join that let both VAT registrations through would return each instalment twice, so this
  // list checks the register choice as well as the excluded rows.
  EXPECT_EQ(rate, (std::vector<int>{1, 2, 3}));

  // One instalment: the number bound once serves both places.
  ASSERT_TRUE(pcf->LeggiInfoScadenza(2, "FO", "F0001", "F/77", accountingtest::Day(2031, 4, 30), 2));
  EXPECT_EQ(q->RecordCount(), 1);
  // One day off in the document date, or customer type 1 in place of 2, finds nothing, and the
  // function then returns false.
  EXPECT_FALSE(pcf->LeggiInfoScadenza(2, "FO", "F0001", "F/77", accountingtest::Day(2031, 4, 29), 0));
  EXPECT_FALSE(pcf->LeggiInfoScadenza(1, "FO", "F0001", "F/77", accountingtest::Day(2031, 4, 30), 0));
}

TEST_P(CertificationTest, ModesOfTheBlockOnInvoicePosting) {
  Insert("NAPCliFor", {{"IdContoTp", "FO"}, {"IdConto", "F0001"}, {"FlCertificazione", 1}});
  // Contract 3 has FlUtilizzo = 0 and contract 1 has 1. The reference is expected to take 3, so
  // the row with the flag set is passed over although its number is lower.
  Insert("NAPContratti", {{"IdContoTP", "FO"}, {"IdConto", "F0001"}, {"Progressivo", 3}, {"FlUtilizzo", 0}});
  Insert("NAPContratti", {{"IdContoTP", "FO"}, {"IdConto", "F0001"}, {"Progressivo", 1}, {"FlUtilizzo", 1}});
  Insert("FattureForTeste", {{"KFattForT", 41}, {"NumDocEsterno", "A-12"}, {"DataDocEsterno", At(2031, 4, 3)}});
  Movimento(500, 1);
  struct Caso {
    const char* opzioni;
    int risposta;  // queued answer, 0 for none
    int riferimenti, collegamenti, domande;
  };
  // Mode 0 does nothing, mode 2 blocks without asking, and mode 1 leaves it to the user. The yes
  // case stands last on purpose: its reference is still in the database for the check after the
  // loop.
  for (const Caso& c : {Caso{"FlModBloccoFat=0", 0, 0, 0, 0}, Caso{"FlModBloccoFat=2", 0, 1, 1, 0},
                        Caso{"FlModBloccoFat=1", mrNo, 0, 0, 1}, Caso{"FlModBloccoFat=1", mrYes, 1, 1, 1}}) {
    SCOPED_TRACE(std::string(c.opzioni) + " " + std::to_string(c.risposta));
    Exec("DELETE FROM NAPMovimentiT");
    Exec("DELETE FROM NAPMovimentiD");
    Config("BNAP", "01", c.opzioni);
    // Clearing drops the messages of the previous case, so the count below covers this case alone.
    // An answer is queued just where a question is expected.
    presenter->Clear();
    if (c.risposta) presenter->QueueAnswer(quint16(c.risposta));
    ApriTabelle();
    // The result is true in all four cases, even when no reference is made: declining or having
    // the block switched off is not a failure.
    EXPECT_TRUE(pcf->NAP_CreaRiferimentiFor(0, "FO", "F0001", tipodoc::kFatturaFornitore, 41, 2031, 4, 500, teste.get(),
                                            righe.get()));
    EXPECT_EQ(Riferimenti(), c.riferimenti);
    EXPECT_EQ(Collegamenti(), c.collegamenti);
    // This has to be an ASSERT: it ends the test when the number of messages is wrong, so
    // Shown()[0] is not read from an empty list.
    ASSERT_EQ(int(presenter->Shown().size()), c.domande);
    if (c.domande) {
      EXPECT_EQ(presenter->Shown()[0].text,
                "Il fornitore F0001 prevede il ricevimento della certificazione. Si intende bloccare le scadenze "
                "della fattura n. A-12 del 03/04/2031 ? ");
    }
    if (c.riferimenti) {
      EXPECT_EQ(Int("SELECT FlBloccato FROM NAPMovimentiT"), 1);
      EXPECT_EQ(Int("SELECT ProgrContratto FROM NAPMovimentiT"), 3);
      // The link names the movement head, 500, under document type 999, and not invoice 41. Later
      // lookups and deletions by movement use this same pair.
      EXPECT_EQ(Int("SELECT KTestaDoc FROM NAPMovimentiD WHERE FlTipoDocumento = 999"), 500);
    }
  }
  // Blocked through the reference; without the option no row is suspended.
  EXPECT_TRUE(pcf->NAP_ScadenzaBloccata(5001));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE FlPagSospeso = 2"), 0);
}

TEST_P(CertificationTest, ASecondMovementJoinsTheReferenceAndSuspendsItsInstalments) {
  Insert("NAPCliFor", {{"IdContoTp", "FO"}, {"IdConto", "F0001"}, {"FlCertificazione", 1}});
  Config("BNAP", "01", "FlModBloccoFat=2\r\nFlModBloccoPnc=1");
  Config("BNAP", "00", "FlAggiornaPagSospeso=2");
  // An open lookup may still hold the settings read before Config changed them. Closing it makes
  // the next use read the new rows; both pointers are tested since the lookup may not be there or
  // not be open.
  if (DMIBase && DMIBase->lkConfigurazioni->Active()) DMIBase->lkConfigurazioni->Close();
  Movimento(500, 1);
  Movimento(600, 2);
  // This customer instalment shares year, protocol and movement row with the supplier's instalment
  // 5001. An update or a check that ignored the type or the account would catch it too.
  Insert("Scadenze", {{"KScadenze", 9001},
                      {"TipoScadenza", 1},
                      {"Esercizio", 2031},
                      {"Protocollo", 1},
                      {"NumRata", 1},
                      {"IdContoTp", "CL"},
                      {"IdConto", "C0001"},
                      {"IdTipoMovimento", "RD"},
                      {"KMovCon", 5000},
                      {"FlPagSospeso", 0}});
  ApriTabelle();
  ASSERT_TRUE(pcf->NAP_CreaRiferimentiFor(0, "FO", "F0001", tipodoc::kFatturaFornitore, 41, 2031, 4, 500, teste.get(),
                                          righe.get()));
  // A journal entry on the posted movement asks, but the movement already has its reference.
  presenter->Clear();
  // Document 999/500 is the first movement, already referenced, and 600 is the new one.
  // FlModBloccoPnc=1 would call for a question, but the existing reference settles it, so 600
  // joins it: still one reference, now two links.
  ASSERT_TRUE(pcf->NAP_CreaRiferimentiFor(1, "FO", "F0001", 999, 500, 2031, 4, 600, teste.get(), righe.get()));
  EXPECT_TRUE(presenter->Shown().empty());
  EXPECT_EQ(Riferimenti(), 1);
  EXPECT_EQ(Collegamenti(), 2);
  // Both instalments of both supplier items, not the customer's.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE FlPagSospeso = 2 AND TipoScadenza = 2"), 4);
  EXPECT_EQ(Int("SELECT FlPagSospeso FROM Scadenze WHERE KScadenze = 9001"), 0);
  int rif = 0, bloccato = 0, rif2 = 0;
  EXPECT_TRUE(pcf->NAP_CercaKRifAppalto(999, 500, rif, bloccato));
  EXPECT_NE(rif, 0);
  EXPECT_TRUE(pcf->NAP_CercaKRifAppalto(999, 600, rif2, bloccato));
  EXPECT_EQ(rif2, rif);
  EXPECT_EQ(bloccato, 1);
  // A movement without a reference still returns true; callers must look at the key, which is 0.
  // Here rif2 and bloccato held non-zero values, so the call is seen to reset both.
  EXPECT_TRUE(pcf->NAP_CercaKRifAppalto(999, 777, rif2, bloccato));
  EXPECT_EQ(rif2, 0);
  EXPECT_EQ(bloccato, 0);
  EXPECT_TRUE(pcf->NAP_ScadenzaBloccata(5001));
  // Instalment 5002 was suspended above, yet it does not count as blocked: this check goes through
  // the movement row, which it lacks, and not through FlPagSospeso.
  EXPECT_FALSE(pcf->NAP_ScadenzaBloccata(5002)) << "an instalment without a movement row";
  EXPECT_FALSE(pcf->NAP_ScadenzaBloccata(9001));
  // A supplier no longer certified: nothing is blocked.
  Exec("UPDATE NAPCliFor SET FlCertificazione = 0");
  // The reference and its links are still in the tables at this point. The supplier's flag is
  // enough to lift the block, so it is read at the time of the check.
  EXPECT_FALSE(pcf->NAP_ScadenzaBloccata(5001));
  EXPECT_FALSE(pcf->NAP_IsCliFor("FO", "F0001"));
  EXPECT_FALSE(pcf->NAP_IsCliFor("FO", "F9999"));

  // Deleting one of two linked movements keeps the reference; the last removes it.
  EXPECT_TRUE(pcf->NAP_EliminaRiferimentiFor(999, 500));
  EXPECT_EQ(Riferimenti(), 1);
  EXPECT_EQ(Collegamenti(), 1);
  EXPECT_TRUE(pcf->NAP_EliminaRiferimentiFor(999, 600));
  EXPECT_EQ(Riferimenti(), 0);
  EXPECT_EQ(Collegamenti(), 0);
}

TAVO_INSTANTIATE_BACKENDS(CertificationTest);

}  // namespace
