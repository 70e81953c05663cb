// The agents module: its configuration, the lists of a run and the import's
// hooks, on the DEMO company with the agents module's tables.

#include "ReplicationTestSupport.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "AgentsCompanyTemplate.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "support/CompanyDatabase.h"

#include <memory>

using namespace tavotest;

// Runs the module's hooks on a company database. The hooks also depend on globals, DMIBase and
// SFVB51_Config, which outlive a test, so the fixture sets them before each one.
class DMAgentiTest : public AgentsCompanyTest {
 protected:
  void SetUp() override {
    AgentsCompanyTest::SetUp();
    // A skip or failure inside the base SetUp returns only from that function, so this one has to
    // check for a missing company itself before using it.
    if (!company) return;
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    // Back to the defaults, or a test that switches archiving on would leave it on for the next
    // one.
    SFVB51_Config = TSFVB51_Config{};
  }
  void TearDown() override {
    // The global is cleared before the object it points to is destroyed, and only if it still
    // points to this fixture's object. The object in turn goes before the company connection it
    // was built on.
    if (DMIBase == base.get()) DMIBase = nullptr;
    base.reset();
    CompanyDatabaseTest::TearDown();
  }
  void Exec(const QString& sql, const QVariantMap& p = {}) { company->ExecSQL(sql, p); }
  long long N(const QString& sql, const QVariantMap& p = {}) { return Count(*company, sql, p); }
  // Stages a document head of type 0 with a signature. The signature is a bound parameter, so
  // bytes that are not text, including zero bytes, reach the column unchanged.
  void StageSignedHead(const QString& device, int key, const QByteArray& signature) {
    Exec("INSERT INTO FVTMPDocumentiT ( IdDispositivo, KDocumentoT, FlTipoDocumento, Firma ) VALUES ( :d, :k, 0, :f )",
         {{"d", device}, {"k", key}, {"f", signature}});
  }
  // Looks the signature up by the key of the ERP document, not by the staged key. A missing row
  // gives an empty array, which matches none of the expected signatures.
  QByteArray Signature(int erpKey) {
    return company->ScalarValue("SELECT Firma FROM FVTavoAgentiFirmeDoc WHERE KTestaDoc = :k", {{"k", erpKey}})
        .toByteArray();
  }

  std::unique_ptr<TDMIBase> base;
  RecordingMessages messages;
};

TEST_P(DMAgentiTest, WithoutConfigurationRowsTheDefaultsHold) {
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  // Leftovers of an earlier reading. They have to be overwritten even though no row mentions them:
  // the host becomes empty and FlAbilitaBeVi goes from 7 to 0.
  SFVB51_Config.HostSMTP = "resto";
  FlAbilitaBeVi = 7;
  m.LeggeConfigurazione();
  const TSFVB51_Config& c = SFVB51_Config;
  EXPECT_EQ(c.FlStampaIncassi, 1);
  EXPECT_EQ(c.FlStampaClientiNuovi, 0);
  EXPECT_EQ(c.FlStampaElencoDocumenti, 0);
  EXPECT_EQ(c.FlTipoLav, 0);
  EXPECT_EQ(c.FlArchiviazione, 0);
  EXPECT_EQ(c.PortaSMTP, 25);
  for (const QString& t : {c.HostSMTP, c.UserIdSMTP, c.PasswordSMTP, c.UserDescrSMTP, c.FromAddressSMTP, c.AAddressSMTP,
                           c.CCAddressSMTP, c.CCNAddressSMTP})
    EXPECT_TRUE(t.isEmpty());
  // These two flags are globals outside the structure, so the fixture's reset doesn't reach them
  // and LeggeConfigurazione has to set them.
  EXPECT_EQ(FlDisabilitaCalPro, 0);
  EXPECT_EQ(FlAbilitaBeVi, 0);
}

TEST_P(DMAgentiTest, TheOptionsAreReadWithDefaultsForWhatIsNotANumber) {
  // Options are name=value lines separated by CR LF. The text mixes the cases to tell apart:
  // blanks round the host are trimmed, abc is no number and gives port 25, and
  // FlStampaElencoDocumenti is absent and gives 0.
  Exec("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SFVB', '51', :o )",
       {{"o",
         "FlStampaIncassi=0\r\nFlStampaClientiNuovi=1\r\nFlTipoLav=2\r\nFlArchiviazione=1\r\nHostSMTP= smtp.demo.it "
         "\r\nPortaSMTP=abc\r\nUserIdSMTP=ufficio:TLS\r\nAAddressSMTP=a@demo.it;b@demo.it"}});
  // Three rows feed the settings: SFVB 51 fills the structure, SFVB 50 gives FlDisabilitaCalPro
  // and SFVR 01 gives FlAbilitaBeVi.
  Exec("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SFVB', '50', 'FlDisabilitaCalPro=1' )");
  Exec("DELETE FROM Configurazioni WHERE Modulo = 'SFVR' AND NumConfig = '01'");  // the DEMO company's own
  Exec("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SFVR', '01', 'FlAbilitaBeVi=1' )");
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  m.LeggeConfigurazione();
  const TSFVB51_Config& c = SFVB51_Config;
  EXPECT_EQ(c.FlStampaIncassi, 0);
  EXPECT_EQ(c.FlStampaClientiNuovi, 1);
  EXPECT_EQ(c.FlStampaElencoDocumenti, 0);
  EXPECT_EQ(c.FlTipoLav, 2);
  EXPECT_EQ(c.FlArchiviazione, 1);
  EXPECT_EQ(c.HostSMTP, "smtp.demo.it");
  EXPECT_EQ(c.PortaSMTP, 25);
  // The user with its suffix and the address list with its semicolon are handed over whole;
  // reading the configuration doesn't split them.
  EXPECT_EQ(c.UserIdSMTP, "ufficio:TLS");
  EXPECT_EQ(c.AAddressSMTP, "a@demo.it;b@demo.it");
  EXPECT_EQ(FlDisabilitaCalPro, 1);
  EXPECT_EQ(FlAbilitaBeVi, 1);
}

TEST_P(DMAgentiTest, TheListsOfARunStartEmptyAndTakeWhatTheImportHandsOver) {
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  // Closed lists take nothing.
  m.PostIncasso(TRStampaIncasso{});
  EXPECT_FALSE(m.cdsTavoIncassi->Active());

  m.AproTabelleStampa();
  // The opened list of collections already holds one record with a zero amount, unlike the other
  // two lists. Counts are therefore one higher than the number of collections posted.
  ASSERT_EQ(m.cdsTavoIncassi->RecordCount(), 1);
  EXPECT_EQ(double(m.cdsTavoIncassi->FieldByName("Incasso")->AsFloat()), 0.0);
  EXPECT_EQ(m.ElencoClientiNuoviFDM->RecordCount(), 0);
  EXPECT_EQ(m.ElencoDocumentiFDM->RecordCount(), 0);

  TRStampaIncasso r;
  r.IdDispositivo = "001";
  r.IdAgente1 = "A1";
  r.IdCliente = "C0001";
  r.TipoDoc = "Fattura";
  r.NumDocumento = "FT/12";
  // 120.5 has an exact binary form, so the equality check after the conversion to double is
  // reliable.
  r.Incasso = 120.5L;
  m.PostIncasso(r);
  EXPECT_EQ(m.cdsTavoIncassi->RecordCount(), 2);
  // Asserted because Locate also moves to the record that the following lines read. The lower-case
  // name shows that field names are matched without regard to case.
  ASSERT_TRUE(m.cdsTavoIncassi->Locate("idcliente", "C0001"));
  EXPECT_EQ(double(m.cdsTavoIncassi->FieldByName("Incasso")->AsFloat()), 120.5);
  EXPECT_EQ(m.cdsTavoIncassi->FieldByName("NumDocumento")->AsString(), "FT/12");
  // The test never put a name into r, so it was found through the customer code C0001.
  EXPECT_EQ(m.cdsTavoIncassi->FieldByName("RagioneSociale")->AsString(), "Officine Meccaniche Rinaldi S.p.A.");

  auto staged = MemoryDataSet({{"KDocumentoT", ftInteger},
                               {"IdCliente", ftWideString},
                               {"TotDocumento", ftFloat},
                               {"Numero", ftInteger},
                               {"Campo", ftWideString}});
  staged->AppendRecord({5, "C0001", 99.5, 3, "x"});
  // The ERP document has number 17 and the staged one number 3, so the list shows which of the two
  // it takes: 17.
  auto erp = MemoryDataSet({{"Numero", ftInteger}});
  erp->AppendRecord({17});
  // The known types give a text padded with blanks to eight characters, for example DDT and five
  // blanks; type 3 gives an empty text.
  struct Case {
    int type;
    const char* text;
  } cases[] = {{0, "DDT     "}, {1, "Fattura "}, {2, "Ordine  "}, {4, "Offerta "}, {3, ""}};
  for (const Case& c : cases) {
    m.PostNuovoDocumento("A1", "001", c.type, "Rinaldi", staged.get(), erp.get());
    // Each new record goes to the end of the list, so Last reaches the one just posted.
    m.ElencoDocumentiFDM->Last();
    EXPECT_EQ(m.ElencoDocumentiFDM->FieldByName("DsTipoDocumento")->AsString(), QString(c.text)) << c.type;
  }
  m.ElencoDocumentiFDM->First();
  EXPECT_EQ(m.ElencoDocumentiFDM->FieldByName("Numero")->AsInteger(), 17);
  EXPECT_EQ(m.ElencoDocumentiFDM->FieldByName("KDocumentoT")->AsInteger(), 5);
  EXPECT_EQ(m.ElencoDocumentiFDM->FieldByName("RagioneSociale")->AsString(), "Rinaldi");
  EXPECT_EQ(m.ElencoDocumentiFDM->FieldByName("IdAgente")->AsString(), "A1");

  auto customer = MemoryDataSet({{"IdConto", ftWideString}, {"RagioneSociale", ftWideString}, {"IDUG", ftWideString}});
  customer->AppendRecord({"C0042", "Nuovo cliente", "G-1"});
  m.PostClienteNuovo("A1", "001", customer.get());
  ASSERT_EQ(m.ElencoClientiNuoviFDM->RecordCount(), 1);
  EXPECT_EQ(m.ElencoClientiNuoviFDM->FieldByName("IdDispositivo")->AsString(), "001");
  EXPECT_EQ(m.ElencoClientiNuoviFDM->FieldByName("IDUG")->AsString(), "G-1");

  // Reopened for the next run: empty again.
  m.AproTabelleStampa();
  // The single record is the initial one again; the two collections and documents of the earlier
  // run don't leak into the next.
  EXPECT_EQ(m.cdsTavoIncassi->RecordCount(), 1);
  EXPECT_EQ(m.ElencoDocumentiFDM->RecordCount(), 0);
  m.ChiudoTabelleStampa();
  EXPECT_FALSE(m.ElencoClientiNuoviFDM->Active());
}

TEST(DMAgenti, ThePrinterServiceIdentifier) {
  // Built without a company connection, so the identifier depends on the arguments alone.
  TFXzqvAgentiDMAgenti m;
  EXPECT_EQ(m.AggiornaServizioUUID("001", 0), "");
  EXPECT_EQ(m.AggiornaServizioUUID("001", 1), "");
  // From the values tried, 0 and 1 give no identifier while 2 and 5 give the same one, and the
  // device code makes no difference, even when empty.
  EXPECT_EQ(m.AggiornaServizioUUID("001", 2), "{00001101-0000-1000-8000-00805F9B34FB}");
  EXPECT_EQ(m.AggiornaServizioUUID("", 5), "{00001101-0000-1000-8000-00805F9B34FB}");
}

TEST_P(DMAgentiTest, EachDocumentGetsTheSignatureOfItsOwnDevice) {
  // Both devices stage a head with key 5, because staged keys are unique only within a device. The
  // explicit length of 13 counts 9 characters, the zero byte and 3 more; without it the array
  // would end at the zero.
  StageSignedHead("001", 5, QByteArray("firma-001\0bin", 13));
  StageSignedHead("002", 5, QByteArray("firma-002"));
  Exec("INSERT INTO FVTMPDocumentiT ( IdDispositivo, KDocumentoT, FlTipoDocumento ) VALUES ( '001', 6, 0 )");
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  // Plays the ERP document just created. Its KBolleCliT, here 700, is the key under which the
  // signature is filed.
  auto head = MemoryDataSet({{"KBolleCliT", ftInteger}});
  head->AppendRecord({700});

  m.ArchiviazioneFirma("002", tipodoc::kBollaCliente, 5, "KBolleCliT", head.get());
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoAgentiFirmeDoc"), 0);  // archiving is off

  SFVB51_Config.FlArchiviazione = 1;
  m.ArchiviazioneFirma("002", tipodoc::kBollaCliente, 5, "KBolleCliT", head.get());
  // Gives the head a new key, so the second call files its signature under 701 instead of meeting
  // the document already stored under 700.
  head->Edit();
  head->FieldByName("KBolleCliT")->SetAsInteger(701);
  head->Post();
  m.ArchiviazioneFirma("001", tipodoc::kBollaCliente, 5, "KBolleCliT", head.get());
  EXPECT_EQ(Signature(700), QByteArray("firma-002"));
  EXPECT_EQ(Signature(701), QByteArray("firma-001\0bin", 13));
  // A head without a signature and a kind that is not archived add nothing.
  m.ArchiviazioneFirma("001", tipodoc::kBollaCliente, 6, "KBolleCliT", head.get());
  m.ArchiviazioneFirma("001", tipodoc::kPackingList, 5, "KBolleCliT", head.get());
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoAgentiFirmeDoc"), 2);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoAgentiFirmeDoc WHERE FlTipoDocumento = 0"), 2);
}

TEST_P(DMAgentiTest, AMissingSignatureTableNeverAbortsTheImportsTransaction) {
  StageSignedHead("001", 5, QByteArray("firma"));
  Exec("DROP TABLE FVTavoAgentiFirmeDoc");
  SFVB51_Config.FlArchiviazione = 1;
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  auto head = MemoryDataSet({{"KBolleCliT", ftInteger}});
  head->AppendRecord({700});
  // Opens the transaction in which the import calls the hook, with a write before the call and a
  // statement after it.
  company->StartTransaction();
  Exec("UPDATE FVTMPDocumentiT SET Note = 'importato' WHERE KDocumentoT = 5");
  // The error pointer is optional. Without it the hook still must not throw, or the import would
  // stop here.
  m.ArchiviazioneFirma("001", tipodoc::kBollaCliente, 5, "KBolleCliT", head.get());
  // After a failed statement PostgreSQL refuses everything else in the transaction until a
  // rollback, at least to a savepoint. This statement matches no row; it only has to be accepted.
  Exec("DELETE FROM FVTMPDocumentiR WHERE KDocumentoT = 5");  // the transaction is still usable
  company->Commit();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE Note = 'importato'"), 1);
}

// The import goes on without the signature or the address, and is told so:
// the hook answers false with the server's text.
TEST_P(DMAgentiTest, AFailedSignatureOrAddressWriteAnswersFalseWithItsText) {
  StageSignedHead("001", 5, QByteArray("firma"));
  SFVB51_Config.FlArchiviazione = 1;
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  auto head = MemoryDataSet({{"KBolleCliT", ftInteger}});
  head->AppendRecord({700});
  auto created = MemoryDataSet({{"IdContoTp", ftWideString}, {"IdConto", ftWideString}});
  created->AppendRecord({"CL", "C0042"});
  auto src = MemoryDataSet({{"Recapito", ftWideString}});
  src->AppendRecord({"ABC1234"});
  QString errore;
  // Both hooks first succeed with the normal tables, which shows that the failures further down
  // come from the changed tables and not from the arguments.
  EXPECT_TRUE(m.ArchiviazioneFirma("001", 0, 5, "KBolleCliT", head.get(), &errore));
  EXPECT_TRUE(m.PostClienteNuovoRecapitoSDI("", "001", created.get(), src.get(), &errore));
  EXPECT_TRUE(errore.isEmpty()) << errore.toStdString();

  // Tables that refuse the rows: the address without its column, the
  // signatures' table gone.
  Exec("DROP VIEW IF EXISTS vFERecapiti");
  // The view goes before the table because PostgreSQL refuses to drop a table on which a view
  // depends.
  Exec("DROP TABLE FERecapiti");
  // The customer's key columns are there but Recapito is not, so storing the address fails.
  Exec("CREATE TABLE FERecapiti ( IdContoTp varchar(2), IdConto varchar(8) )");
  Exec("DROP TABLE FVTavoAgentiFirmeDoc");
  // C0042 received its address above, and a customer who has one gets no second. A new code is
  // needed for the hook to attempt a write at all.
  created->Edit();
  created->FieldByName("IdConto")->SetAsString("C0043");
  created->Post();
  company->StartTransaction();
  Exec("UPDATE FVTMPDocumentiT SET Note = 'importato' WHERE KDocumentoT = 5");
  EXPECT_FALSE(m.PostClienteNuovoRecapitoSDI("", "001", created.get(), src.get(), &errore));
  EXPECT_FALSE(errore.isEmpty());
  // Emptied so that the text checked next can only come from the signature hook.
  errore.clear();
  EXPECT_FALSE(m.ArchiviazioneFirma("001", 0, 5, "KBolleCliT", head.get(), &errore));
  EXPECT_FALSE(errore.isEmpty());
  company->Commit();  // the import's own writes stay
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE Note = 'importato'"), 1);
}

TEST_P(DMAgentiTest, AKnownCustomerIsUpdatedAndItsStagedRowGoesEvenWhenUnknown) {
  Exec(
      "INSERT INTO FVTMPClienti ( IdDispositivo, IdContoTp, IdConto, IdDestinazione, RagioneSociale, Localita ) "
      "VALUES ( '001', 'CL', 'C9999', 0, 'Sconosciuto', 'Nessuna' )");
  Exec(
      "INSERT INTO FVTMPClienti ( IdDispositivo, IdContoTp, IdConto, IdDestinazione, RagioneSociale, Localita ) "
      "VALUES ( '001', 'CL', 'C0001', 0, 'Rinaldi Nuova', 'Imola' )");
  // The same unknown code staged by another device. It shows whether the staged row is deleted by
  // code alone or by device and code.
  Exec(
      "INSERT INTO FVTMPClienti ( IdDispositivo, IdContoTp, IdConto, IdDestinazione, RagioneSociale ) "
      "VALUES ( '002', 'CL', 'C9999', 0, 'Altro dispositivo' )");
  const long long customers = N("SELECT COUNT(*) FROM Clienti");
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  auto clienti = std::make_unique<TXClientTable>();
  clienti->SetDBConnection(company.get());
  clienti->SetXTableName("Clienti");
  // Set before Open, so the table starts on an empty customer code and C0001 is not among its rows
  // when the hook is called.
  clienti->SetXWhereVuoto("IdConto = ''");
  clienti->Open();

  auto staged = MemoryDataSet({{"IdDispositivo", ftWideString},
                               {"IdContoTp", ftWideString},
                               {"IdConto", ftWideString},
                               {"IdDestinazione", ftInteger},
                               {"RagioneSociale", ftWideString},
                               {"Localita", ftWideString}});
  staged->AppendRecord({"001", "CL", "C9999", 0, "Sconosciuto", "Nessuna"});
  m.AggiornaAnagraficaCliente(staged.get(), clienti.get(), nullptr);
  // An unknown customer is not created: neither the number of customers nor the names change.
  EXPECT_EQ(N("SELECT COUNT(*) FROM Clienti"), customers);
  EXPECT_EQ(N("SELECT COUNT(*) FROM Clienti WHERE RagioneSociale = 'Sconosciuto'"), 0);
  // Two staged rows had this code; only the one of device 001 was removed.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTMPClienti WHERE IdConto = 'C9999'"), 1);  // 002's stays
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTMPClienti WHERE IdDispositivo = '002'"), 1);

  staged->EmptyDataSet();
  staged->AppendRecord({"001", "CL", "C0001", 0, "Rinaldi Nuova", "Imola"});
  m.AggiornaAnagraficaCliente(staged.get(), clienti.get(), nullptr);
  EXPECT_EQ(company->ScalarValue("SELECT Localita FROM Clienti WHERE IdConto = 'C0001'").toString(), "Imola");
  // The staged row of the known customer is removed as well, so nothing of device 001 is left for
  // another import to apply again.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTMPClienti WHERE IdDispositivo = '001'"), 0);
}

TEST_P(DMAgentiTest, TheElectronicInvoicingAddressOfANewCustomerIsStoredOnce) {
  TDatiUtenteCorrente user;
  user.Data = QDate(2026, 6, 15);
  // Fixes the current user's date, which becomes the first day of the stored address, so the test
  // doesn't depend on the day it runs.
  SetUtenteCorrenteProvider([user] { return user; });
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  auto created = MemoryDataSet({{"IdContoTp", ftWideString}, {"IdConto", ftWideString}});
  created->AppendRecord({"CL", "C0042"});
  auto src = MemoryDataSet({{"Recapito", ftWideString}});
  src->AppendRecord({""});
  m.PostClienteNuovoRecapitoSDI("", "001", created.get(), src.get());
  // An empty address is passed over, which leaves the customer free to receive a real one later.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FERecapiti"), 0);
  src->EmptyDataSet();
  src->AppendRecord({"ABC1234"});
  m.PostClienteNuovoRecapitoSDI("", "001", created.get(), src.get());
  src->EmptyDataSet();
  src->AppendRecord({"ZZZ9999"});
  // The customer already has ABC1234, so this second address is neither added nor put in its
  // place.
  m.PostClienteNuovoRecapitoSDI("", "001", created.get(), src.get());
  // The provider is global and is taken back before the assertions: a failed ASSERT leaves the
  // test at once and would pass the fixed date on to later tests.
  SetUtenteCorrenteProvider({});
  ASSERT_EQ(N("SELECT COUNT(*) FROM FERecapiti"), 1);
  EXPECT_EQ(company->ScalarValue("SELECT Recapito FROM FERecapiti").toString(), "ABC1234");
  EXPECT_EQ(company->ScalarValue("SELECT DataInizio FROM FERecapiti").toDateTime().date(), QDate(2026, 6, 15));
  // The hook is given no end date; it writes the last day of 2100 itself.
  EXPECT_EQ(company->ScalarValue("SELECT DataFine FROM FERecapiti").toDateTime().date(), QDate(2100, 12, 31));
}

TEST_P(DMAgentiTest, ASerialNumberRowOnlyForDeliveryNotesAndInvoicesWithTheManagementOn) {
  TFXzqvAgentiDMAgenti m(nullptr, company.get());
  // Head and row carry the keys of both document kinds with different values, 10 and 20 here, 11
  // and 21 in the row, so a key read from the wrong field shows up.
  auto head = MemoryDataSet({{"KBolleCliT", ftInteger}, {"KFattCliT", ftInteger}});
  head->AppendRecord({10, 20});
  auto row = MemoryDataSet(
      {{"KBolleCliR", ftInteger}, {"KFattCliR", ftInteger}, {"IdProdotto", ftWideString}, {"IdMagazzino", ftInteger}});
  row->AppendRecord({11, 21, "P1", 3});
  auto serials = MemoryDataSet({{"FlTipoDocumento", ftInteger},
                                {"KTestaDoc", ftInteger},
                                {"KRigoDoc", ftInteger},
                                {"IdProdotto", ftWideString},
                                {"IdMagazzino", ftInteger},
                                {"IdMatricola", ftWideString}});
  auto staged = MemoryDataSet({{"IdMatricola", ftWideString}});
  staged->AppendRecord({"SN-1"});

  m.AggiornaRigaMatricola(tipodoc::kBollaCliente, head.get(), row.get(), serials.get(), staged.get());
  EXPECT_EQ(serials->RecordCount(), 0);  // the management is off
  Exec("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SMAT', '01', 'FlGesMatricole=1' )");
  // The configuration lookup may still hold what it read during the call above. Closing it makes
  // the next call read the row just inserted.
  base->lkConfigurazioni->Close();
  m.AggiornaRigaMatricola(tipodoc::kOrdineCliente, head.get(), row.get(), serials.get(), staged.get());
  EXPECT_EQ(serials->RecordCount(), 0);  // an order
  m.AggiornaRigaMatricola(tipodoc::kFatturaCliente, head.get(), row.get(), serials.get(), staged.get());
  ASSERT_EQ(serials->RecordCount(), 1);
  // An invoice takes its keys from KFattCliT and KFattCliR, hence 20 and 21; a delivery note would
  // have given 10 and 11.
  EXPECT_EQ(serials->FieldByName("KTestaDoc")->AsInteger(), 20);
  EXPECT_EQ(serials->FieldByName("KRigoDoc")->AsInteger(), 21);
  EXPECT_EQ(serials->FieldByName("IdMagazzino")->AsInteger(), 3);
  EXPECT_EQ(serials->FieldByName("IdMatricola")->AsString(), "SN-1");
  staged->Edit();
  staged->FieldByName("IdMatricola")->SetAsString("");
  staged->Post();
  // Delivery notes do take serial numbers, so it is the empty number alone that keeps a second row
  // from being added.
  m.AggiornaRigaMatricola(tipodoc::kBollaCliente, head.get(), row.get(), serials.get(), staged.get());
  EXPECT_EQ(serials->RecordCount(), 1);
}

// Runs the TEST_P cases of this fixture on the backends; the printer identifier test is a plain
// TEST and needs none.
TAVO_INSTANTIATE_BACKENDS(DMAgentiTest);
