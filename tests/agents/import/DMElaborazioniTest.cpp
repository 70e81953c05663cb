// The import module: the driver, the program version, the staged reads and
// the shared operations, on both backends.

#include "ImportFixture.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/BusinessRecords.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

#include <memory>

using namespace importtest;

namespace {

// Records the order of the four imports; one of them can fail or raise.
class RecordingImport : public TFXzqvAgentiDMElaborazioni {
 public:
  using TFXzqvAgentiDMElaborazioni::TFXzqvAgentiDMElaborazioni;
  // Grows from run to run; a test clears it before it compares again.
  QStringList calls;
  // Names of the step that answers false and of the step that throws. Left unset they match no
  // step, and all four succeed.
  QString failing, raising;
  // The name is logged before the outcome is decided, so a step that throws is still in calls.
  // That is how the tests tell a failed import from a skipped one.
  bool step(const QString& name) {
    calls << name;
    if (name == raising) throw XException("Errore di prova in " + name);
    return name != failing;
  }
  bool EseguiImportazioneClienti(const QString&, const QString&) override { return step("clienti"); }
  bool EseguiImportazioneRichiesteReintegro(const QString&, const QString&) override { return step("reintegro"); }
  bool EseguiImportazioneDocumenti(const QString&, const QString&) override { return step("documenti"); }
  bool EseguiImportazioneIncassi(const QString&, const QString&, const QDateTime&) override { return step("incassi"); }
};

const QStringList kOrder{"clienti", "reintegro", "documenti", "incassi"};

// Builds an open, empty data set in memory. Strings are 40 characters wide; the other types take
// size 0 because their type fixes it.
std::unique_ptr<TXCustomClientDataSet> Memory(const QList<QPair<QString, TFieldType>>& fields) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? 40 : 0);
  ds->CreateDataSet();
  return ds;
}

}  // namespace

// Adds nothing to the fixture; its own name gives these tests a suite that the last line of the
// file can instantiate per backend.
class DMElaborazioniTest : public ImportFixture {};

TEST_P(DMElaborazioniTest, TheDriverRunsAllFourImportsInOrderAndAnswersTheirAnd) {
  RecordingImport m(nullptr, company.get());
  // The flag is true on a new module and then follows the last argument of EseguiImportazione:
  // false after this call, true after the next.
  EXPECT_TRUE(m.FlAutomatico());
  EXPECT_TRUE(m.EseguiImportazione("001", "A1", QDateTime::currentDateTime(), false));
  EXPECT_EQ(m.calls, kOrder);
  EXPECT_FALSE(m.FlAutomatico());

  m.calls.clear();
  // The second of four fails. Joining the results with a short-circuiting && would leave calls at
  // two names, so the full list proves that the later imports still ran.
  m.failing = "reintegro";
  EXPECT_FALSE(m.EseguiImportazione("001", "A1", QDateTime::currentDateTime(), true));
  EXPECT_EQ(m.calls, kOrder);
  EXPECT_TRUE(m.FlAutomatico());

  // An import that raises counts as failed, is reported, and stops nothing.
  m.calls.clear();
  m.failing.clear();
  m.raising = "clienti";
  EXPECT_FALSE(m.EseguiImportazione("001", "A1", QDateTime::currentDateTime(), true));
  EXPECT_EQ(m.calls, kOrder);
  EXPECT_TRUE(messages.Texts().contains("Errore di prova in clienti")) << messages.Texts().join("|").toStdString();

  // The pause points come in the same order.
  QStringList points;
  m.raising.clear();
  // The pause points have names of their own: the step logged as "reintegro" announces itself as
  // "RichiesteReintegro".
  m.SetPuntoDiPausa([&](const QString& p) { points << p; });
  m.EseguiImportazione("001", "A1", QDateTime(), true);
  EXPECT_EQ(points, (QStringList{"Clienti", "RichiesteReintegro", "Documenti", "Incassi"}));
}

TEST_P(DMElaborazioniTest, TheStandardModuleAnswersTrueAndARegisteredSubclassTakesItsPlace) {
  TFXzqvAgentiDMElaborazioni plain(nullptr, company.get());
  // The test stages nothing, and the real imports count that as success without reporting a
  // message.
  EXPECT_TRUE(plain.EseguiImportazione("001", "A1", QDateTime::currentDateTime(), true));
  EXPECT_TRUE(messages.Texts().isEmpty());

  XRegisterDMClass(TFXzqvAgentiDMElaborazioni::kNomeClasse, DataModuleClassOf<RecordingImport>("RecordingImport"), true,
                   false);
  QObject owner;
  TFXzqvAgentiDMElaborazioni* m = CreaDMElaborazioni(&owner);
  EXPECT_NE(dynamic_cast<RecordingImport*>(m), nullptr);
  // The second call answers the module made by the first; the global pointer checked at the end
  // refers to the same object.
  EXPECT_EQ(CreaDMElaborazioni(&owner), m);  // one per run
  // The callback runs the very module it was built from, as the recorded calls show, so it must
  // not be used after the delete below.
  const TXzqvImportaDati callback = ImportCallback(*m);
  EXPECT_TRUE(callback("001", "A1", QDateTime::currentDateTime(), true));
  EXPECT_EQ(static_cast<RecordingImport*>(m)->calls, kOrder);
  XClearDMClasses();
  // Clearing the registrations affects later creations; the module that already exists stays the
  // current one.
  EXPECT_EQ(FXzqvAgentiDMElaborazioni, m);
  // Deleting the module also resets the global pointer, so nobody is handed a dangling one. A
  // QObject deleted early leaves its parent's list of children, so owner does not free it again.
  delete m;
  EXPECT_EQ(FXzqvAgentiDMElaborazioni, nullptr);
}

TEST_P(DMElaborazioniTest, CreationSetsTheProgramVersionOr999999WithoutTheVersionTable) {
  { TFXzqvAgentiDMElaborazioni m(nullptr, company.get()); }
  // Building the module is enough to set the version, which lives outside it: the object is
  // already gone when the value is read.
  EXPECT_EQ(ProgramVersion(), 50508);
  // An empty table and a missing one are different cases: the first read finds no row, the second
  // fails as a statement. Both must end at 999999.
  Exec("DELETE FROM Versione");
  { TFXzqvAgentiDMElaborazioni m(nullptr, company.get()); }
  EXPECT_EQ(ProgramVersion(), 999999);
  Exec("DROP TABLE Versione");
  // Also inside an open transaction, which survives the failed read.
  company->StartTransaction();
  { TFXzqvAgentiDMElaborazioni m(nullptr, company.get()); }
  EXPECT_EQ(ProgramVersion(), 999999);
  // Some databases, PostgreSQL among them, refuse further statements in a transaction once one has
  // failed. There this query would raise if the failed read were not contained.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVDispositivi"), 0);  // the transaction is still usable
  company->Rollback();
}

TEST_P(DMElaborazioniTest, EliminaDocumentoTMPRemovesOnlyTheDevicesHeadWithItsRowsAndDetails) {
  // 001 and 002 both hold head 5; 001's head 6 has a row key equal to one of
  // 002's head 5.
  StageHead("001", 5);
  StageRow("001", 5, 51);
  StageDetail("001", 51, 511);
  StageHead("002", 5);
  StageRow("002", 5, 61);
  StageDetail("002", 61, 611);
  // The trap for a lookup without the device: the rows of head 5 would then be 51 and 61, and
  // deleting 001's details with those row keys would take 612 as well as 511, although 612 belongs
  // to head 6.
  StageHead("001", 6);
  StageRow("001", 6, 61);
  StageDetail("001", 61, 612);

  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // The caller owns the transaction. After the rollback all three details are back, so
  // EliminaDocumentoTMP does not commit on its own.
  company->StartTransaction();
  EXPECT_EQ(m.EliminaDocumentoTMP("001", 5), 1);
  company->Rollback();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiD"), 3);  // rolled back: nothing went

  company->StartTransaction();
  // Answers 1 although a head, a row and a detail go: the result does not add up the records of
  // the three tables.
  EXPECT_EQ(m.EliminaDocumentoTMP("001", 5), 1);
  company->Commit();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001' AND KDocumentoT = 5"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE IdDispositivo = '001' AND KDocumentoT = 5"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiD WHERE KDocumentoD = 511"), 0);
  // 001's head 6 keeps its detail, 002 keeps everything.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiD WHERE KDocumentoD = 612"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiD WHERE KDocumentoD = 611"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '002'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001'"), 1);
  // Deleting a head that is already gone is no error; the answer is 0.
  EXPECT_EQ(m.EliminaDocumentoTMP("001", 5), 0);
}

TEST_P(DMElaborazioniTest, CercaDocumentoEsternoFindsTheDeliveryNoteByExternalNumberAndDate) {
  // The ERP keeps the external number as one text, series and number joined by a slash, while the
  // staged row has them in two columns. Series 0 and number 123 therefore look for "0/123", which
  // note 900 carries.
  Exec(
      "INSERT INTO BolleCliTeste ( KBolleCliT, IdCliente, NumDocEsterno, DataDocEsterno ) "
      "VALUES ( 900, 'C0001', '0/123', :d )",
      {{"d", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}});
  Exec(
      "INSERT INTO FattureCliTeste ( KFattCliT, IdCliente, NumDocEsterno, DataDocEsterno ) "
      "VALUES ( 901, 'C0001', '1/124', :d )",
      {{"d", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}});
  auto staged = Memory({{"KRigo", ftInteger},
                        {"IdConto", ftWideString},
                        {"TipoDocumento", ftWideString},
                        {"NumeroDocumento", ftWideString},
                        {"DataDocumento", ftDateTime}});
  staged->AppendRecord({77, "C0001", "0", "123", QDateTime(QDate(2026, 3, 2), QTime(0, 0))});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_EQ(m.CercaDocumentoEsterno(0, staged.get()), 900);
  // The type picks the table to search, 0 the delivery notes and 1 the invoices. Without a match
  // the answer is the row's own KRigo, here 77, not zero.
  EXPECT_EQ(m.CercaDocumentoEsterno(1, staged.get()), 77);  // no invoice "0/123"

  // The first two cases change one search value each, the date or the customer. Every case has its
  // own KRigo, so a fallback can be told from a hit.
  struct Case {
    const char* what;
    QVariantList values;
    int tipo;
    int expected;
  } cases[] = {
      {"another date", {78, "C0001", "0", "123", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}, 0, 78},
      {"another customer", {79, "C0002", "0", "123", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}, 0, 79},
      {"the invoice", {80, "C0001", "1", "124", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}, 1, 901},
  };
  for (const Case& c : cases) {
    staged->EmptyDataSet();
    staged->AppendRecord(c.values);
    EXPECT_EQ(m.CercaDocumentoEsterno(c.tipo, staged.get()), c.expected) << c.what;
  }
}

TEST_P(DMElaborazioniTest, AssegnaContoIncassoTakesTheAgentsAccountElseTheFixedAccountOfThePayment) {
  Device("001", "A1");
  // A2 has an account of its own, C99; A1 has none and depends on the fixed accounts.
  Device("002", "A2", "C99");
  // ContiFissi is global, so a copy is kept and put back at the end. The loop below uses EXPECT
  // rather than ASSERT, so that a failing case still reaches the restore.
  const TContiFissi saved = ContiFissi;
  ContiFissi = TContiFissi{};
  const QStringList names{"IdCassa", "IdCassaAssegni", "IdContoBancomat", "IdContoCartaCredito", "IdContoTicket"};
  // Slot i gets account "F" plus i: IdCassa F0, IdCassaAssegni F1, and so on up to IdContoTicket
  // F4.
  for (int i = 0; i < names.size(); ++i) {
    ContiFissi.IdConto[size_t(i)] = names[i];
    ContiFissi.VFConto[size_t(i)] = QString("F%1").arg(i);
  }
  ContiFissi.MaxConti = int(names.size());

  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  auto head = Memory({{"IdContoIncasso", ftWideString}, {"FlTipoAcconto", ftInteger}, {"IdCausale", ftWideString}});
  // The payment goes into FlTipoAcconto: 0 leads to IdCassa, 1 and 2 to IdCassaAssegni, 3, 4 and 7
  // to the bancomat, card and ticket accounts, and 5 to none. Kinds 0 to 2 are handled; with 3 or
  // 4 the head is left alone, even for device 002, whose agent has an account.
  struct Case {
    const char* device;
    int kind;
    int payment;
    const char* expected;
  } cases[] = {
      {"002", 0, 0, "C99"},       {"002", 2, 5, "C99"},  // the agent's account wins
      {"001", 0, 0, "F0"},        {"001", 1, 1, "F1"},        {"001", 2, 2, "F1"},        {"001", 0, 3, "F2"},
      {"001", 0, 4, "F3"},        {"001", 0, 7, "F4"},        {"001", 0, 5, "unchanged"}, {"001", 3, 0, "unchanged"},
      {"002", 4, 0, "unchanged"}, {"009", 0, 0, "unchanged"},  // unknown device
  };
  for (const Case& c : cases) {
    head->EmptyDataSet();
    head->AppendRecord({"unchanged", c.payment, "FT"});
    // AppendRecord has already posted the row, so it must be reopened before the method can write
    // the account into it; the caller posts it afterwards.
    head->Edit();
    m.AssegnaContoIncasso(c.device, c.kind, head.get());
    head->Post();
    EXPECT_EQ(head->FieldByName("IdContoIncasso")->AsString(), QString(c.expected))
        << c.device << " kind " << c.kind << " payment " << c.payment;
  }
  ContiFissi = saved;
}

TEST(TroncaOrarioCampiData, MidnightOfTheSameDayAndTheZeroDateForNull) {
  for (const bool standard : {false, true}) {
    SCOPED_TRACE(standard);
    auto ds =
        Memory({{"Data", ftDateTime}, {"Vuota", ftDateTime}, {"Testo", ftWideString}, {"BRVRowVersion", ftDateTime}});
    const QDateTime versione(QDate(2026, 5, 4), QTime(15, 30, 12));
    // One field for each rule: a date with a time, which drops from 15:30 to 00:00 of the same
    // day; a null date; a text that looks like a time and must survive, because the field's type
    // decides; and a row version, which is a date as well.
    ds->AppendRecord({QDateTime(QDate(2026, 5, 4), QTime(15, 30)), QVariant(), "15:30", versione});
    ds->Edit();
    TroncaOrarioCampiData(ds.get(), standard);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Data")->AsDateTime(), QDateTime(QDate(2026, 5, 4), QTime(0, 0)));
    EXPECT_EQ(ds->FieldByName("Vuota")->AsDateTime(), XZeroDateTime());
    EXPECT_EQ(ds->FieldByName("Testo")->AsString(), "15:30");
    // The standard module's copy leaves the row version as it is.
    EXPECT_EQ(ds->FieldByName("BRVRowVersion")->AsDateTime(),
              standard ? versione : QDateTime(QDate(2026, 5, 4), QTime(0, 0)));
  }
}

TEST_P(DMElaborazioniTest, TheStagedReadsUseTheImportsNamesAndTheDevicesRowsOnly) {
  StageHead("001", 5);
  StageRow("001", 5, 52);
  // Staged after 52 on purpose: when 51 comes first below, that is the query's ordering and not
  // the order of insertion.
  StageRow("001", 5, 51);
  StageDetail("001", 51, 511);
  StageDetail("001", 51, 512);
  StageHead("001", 6);
  StageRow("001", 6, 61);
  // Another device with the same keys.
  StageHead("002", 5);
  StageRow("002", 5, 51);
  StageDetail("002", 51, 513);
  StageDetail("002", 61, 614);  // a detail whose row key is 001's, of another device

  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // Must come before the two reads below. RigheDocumento and DettagliRiga take no device, so they
  // work on the one opened here.
  m.ApriDocumentiDispositivo("001");
  EXPECT_EQ(m.cdsDocumentiT->RecordCount(), 2);
  m.cdsDocumentiT->First();
  // The reads rename the staging columns: the head key KDocumentoT arrives as KTesta, the row key
  // as KRiga.
  EXPECT_EQ(m.cdsDocumentiT->FieldByName("KTesta")->AsInteger(), 5);
  EXPECT_EQ(m.cdsDocumentiT->FieldByName("TipoDocumento")->AsInteger(), 2);
  EXPECT_EQ(m.cdsDocumentiT->FieldByName("NumeroDocumento")->AsInteger(), 50);
  EXPECT_EQ(m.cdsDocumentiT->FieldByName("Note")->AsString(), "001 testa");

  m.RigheDocumento(5);
  // Three staged rows carry head key 5; the third is 002's and must not appear.
  ASSERT_EQ(m.cdsDocumentiR->RecordCount(), 2);
  EXPECT_EQ(m.cdsDocumentiR->FieldByName("KRiga")->AsInteger(), 51);  // by row number
  EXPECT_EQ(m.cdsDocumentiR->FieldByName("DsProdotto")->AsString(), "Descrizione P1");
  EXPECT_EQ(m.cdsDocumentiR->FieldByName("Note")->AsString(), "001 riga");
  EXPECT_EQ(m.cdsDocumentiR->FieldByName("NoteVarie")->AsString(), "varie");
  EXPECT_EQ(m.cdsDocumentiR->FieldByName("FlLibero03")->AsInteger(), 1);
  // Calling it again replaces the rows of the previous head instead of adding to them.
  m.RigheDocumento(6);
  EXPECT_EQ(m.cdsDocumentiR->RecordCount(), 1);

  m.DettagliRiga(5, 51);
  // Details 511, 512 and 513 all have row key 51, but 513 is 002's, which leaves two.
  EXPECT_EQ(m.cdsDocumentiRDett->RecordCount(), 2);
  EXPECT_EQ(m.cdsDocumentiRDett->FieldByName("TipoDocumento")->AsInteger(), 2);
  EXPECT_EQ(m.cdsDocumentiRDett->FieldByName("IdLotto")->AsString(), "L1");
  m.DettagliRiga(6, 61);
  EXPECT_EQ(m.cdsDocumentiRDett->RecordCount(), 0);  // 002's detail never joins 001's row

  // A device code with a quote is a value, not SQL.
  m.ApriDocumentiDispositivo("0' OR '1'='1");
  EXPECT_EQ(m.cdsDocumentiT->RecordCount(), 0);
}

TEST_P(DMElaborazioniTest, TheStagedCustomersHaveTheColumnsInOrderWithTheirGroups) {
  Exec(
      "INSERT INTO FVTMPClienti ( IdDispositivo, IdContoTp, IdConto, IdUG, RagioneSociale, Recapito ) "
      "VALUES ( '001', 'CL', 'C0001', 'G1', 'Rinaldi', 'ABC1234' )");
  Exec("INSERT INTO FVTMPClienti ( IdDispositivo, IdContoTp, IdConto ) VALUES ( '002', 'CL', 'C0002' )");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  m.ApriClientiDispositivo("001");
  ASSERT_EQ(m.cdsClienti->RecordCount(), 1);
  const auto& columns = ColonneClientiStaging();
  // An ASSERT, because the loop below indexes the fields by position in the column list.
  ASSERT_EQ(m.cdsClienti->FieldCount(), columns.size());
  for (int i = 0; i < columns.size(); ++i) {
    // Compared without regard to case, since databases differ in the case in which they return
    // unquoted column names.
    EXPECT_EQ(m.cdsClienti->Field(i)->FieldName().toLower(), QString(columns[i].nome).toLower());
    EXPECT_EQ(m.cdsClienti->Field(i)->Tag(), columns[i].tag) << columns[i].nome;
  }
  // Three tags spelled out as numbers: the loop compares with the list itself and would accept
  // whatever value the list holds.
  EXPECT_EQ(m.cdsClienti->FieldByName("IdConto")->Tag(), -1);
  EXPECT_EQ(m.cdsClienti->FieldByName("IdUG")->Tag(), 1);
  EXPECT_EQ(m.cdsClienti->FieldByName("Recapito")->Tag(), 0);
  EXPECT_EQ(m.cdsClienti->FieldByName("Recapito")->AsString(), "ABC1234");
}

TEST_P(DMElaborazioniTest, RefusedCollectionsGoToTheErrorList) {
  Device("001", "A1");
  Exec(
      "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, "
      "ImportoAssegno ) VALUES ( '001', 1, 'C0001', 'ASS-7', :d, 0 )",
      {{"d", QDateTime(QDate(2026, 4, 1), QTime(0, 0))}});
  // The collection itself names neither customer nor document number. Through KIncassoDoc = 1 the
  // read takes them from the record above: C0001 and ASS-7.
  Exec(
      "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, ImportoIncasso ) "
      "VALUES ( '001', 10, 1, 1, 5, 12.5 )");
  // The same keys on another device. Read without the device condition, it would turn up as a
  // second record with the amount 99.
  Exec(
      "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, ImportoIncasso ) "
      "VALUES ( '002', 10, 1, 1, 5, 99 )");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  m.ApriIncassiDispositivo("001");
  ASSERT_EQ(m.cdsIncassi->RecordCount(), 1);
  EXPECT_EQ(m.cdsIncassi->FieldByName("IdCliente")->AsString(), "C0001");
  EXPECT_EQ(m.cdsIncassi->FieldByName("NumeroDocumento")->AsString(), "ASS-7");

  auto head = Memory({{"IdCausale", ftWideString}, {"Numero", ftInteger}, {"DataDocumento", ftDateTime}});
  head->AppendRecord({"FT", 42, QDateTime(QDate(2026, 3, 31), QTime(0, 0))});
  m.AggiungiErroreIncasso(head.get(), m.cdsIncassi, "Documento non trovato");
  // A null head is allowed, for a collection whose document was not found; the entry is still
  // added, with the document's number left empty.
  m.AggiungiErroreIncasso(nullptr, m.cdsIncassi, "Secondo errore");
  TXCustomClientDataSet* list = m.cdsIncassiStampa;
  ASSERT_EQ(list->RecordCount(), 2);
  list->First();
  EXPECT_EQ(list->FieldByName("NumeroDocumento")->AsString(), "Fattura  ASS-7");
  EXPECT_EQ(list->FieldByName("IdCliente")->AsString(), "C0001");
  // Made of the head's IdCausale and Numero: FT and 42 give "FT/42".
  EXPECT_EQ(list->FieldByName("NumDocZT4")->AsString(), "FT/42");
  EXPECT_EQ(list->FieldByName("DataDocZT4")->AsDateTime().date(), QDate(2026, 3, 31));
  EXPECT_EQ(list->FieldByName("DataIncasso")->AsDateTime().date(), QDate(2026, 4, 1));
  // 12.5 has an exact binary form, so plain equality is enough here.
  EXPECT_EQ(double(list->FieldByName("ImportoIncassato")->AsFloat()), 12.5);
  EXPECT_EQ(list->FieldByName("Errore")->AsString(), "Documento non trovato");
  list->Next();
  EXPECT_EQ(list->FieldByName("NumDocZT4")->AsString(), "");
  // Empties the same data set that list points to; the pointer stays valid.
  m.SvuotaErroriIncassi();
  EXPECT_EQ(list->RecordCount(), 0);
}

// TEST_P tests run once they are instantiated, here for the backends. TroncaOrarioCampiData is a
// plain TEST: it works in memory and needs no database.
TAVO_INSTANTIATE_BACKENDS(DMElaborazioniTest);
