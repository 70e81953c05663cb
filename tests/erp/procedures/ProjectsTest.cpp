// Project codes composed from a customer order, the project created with its
// group and yearly number, and its assignment to the order; one order of the
// DEMO customer C0001 (123 of 2024, cause OC, series 2, key 4567).
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentsFixture.h"

#include "erp/procedures/DMI_SCom.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "support/TestConnections.h"

using namespace documentstest;

namespace {

// Gives the tests an order held in memory, with a header and one row, and a module on the company
// connection. The order itself is not in the database unless a test inserts it; the projects,
// groups and numbers made from it are.
class ProjectsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    com.reset(CreaDMISCom(nullptr));
    com->SetDatabase(company.get());
    // Only the fields set up here can be read or written by the module, IdProgetto being the one
    // it fills in. It is not given a value below, so the order starts without a project.
    testa = Memoria({{"KOrdiniCliT", ftInteger},
                     {"Anno", ftInteger},
                     {"Serie", ftInteger},
                     {"Numero", ftInteger},
                     {"IdCausale", ftString},
                     {"IdCliente", ftString},
                     {"IdClienteTp", ftString},
                     {"DataDocumento", ftDateTime},
                     {"FlSospeso", ftInteger},
                     {"IdProgetto", ftString}});
    righe = Memoria({{"KOrdiniCliR", ftInteger},
                     {"KOrdiniCliT", ftInteger},
                     {"NumeroRigo", ftInteger},
                     {"IdProdotto", ftString},
                     {"Descrizione", ftString},
                     {"QuantitaOrd", ftFloat},
                     {"IdProgetto", ftString}});
    testa->Append();
    for (const auto& [f, v] :
         std::vector<std::pair<const char*, QVariant>>{{"KOrdiniCliT", 4567},
                                                       {"Anno", 2024},
                                                       {"Serie", 2},
                                                       {"Numero", 123},
                                                       {"IdCausale", "OC"},
                                                       {"IdCliente", "C0001"},
                                                       {"IdClienteTp", "CL"},
                                                       {"DataDocumento", QDateTime(QDate(2024, 3, 15), QTime())},
                                                       {"FlSospeso", 0}})
      testa->FieldByName(f)->SetAsVariant(v);
    testa->Post();
    // Key 4601 and row number 5; the number is what ends up in the project codes as -005.
    Rigo(4601, 5, "VIT-M6X20", "Viti M6", 12);
  }
  void TearDown() override {
    righe.reset();
    testa.reset();
    com.reset();
    DocumentsTest::TearDown();
  }
  // Builds an empty dataset from names and types. Strings get 80 characters, the other types need
  // no size.
  static std::unique_ptr<TXCustomClientDataSet> Memoria(const std::vector<std::pair<const char*, TFieldType>>& campi) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const auto& [nome, tipo] : campi) ds->FieldDefs().Add(nome, tipo, tipo == ftString ? 80 : 0);
    ds->CreateDataSet();
    return ds;
  }
  // Adds a row to order 4567. Tests with more than one row use Locate before an assignment, since
  // the module works on the current one.
  void Rigo(int k, int numero, const char* prodotto, const char* descrizione, double qta) {
    righe->Append();
    righe->FieldByName("KOrdiniCliR")->SetAsInteger(k);
    righe->FieldByName("KOrdiniCliT")->SetAsInteger(4567);
    righe->FieldByName("NumeroRigo")->SetAsInteger(numero);
    righe->FieldByName("IdProdotto")->SetAsString(prodotto);
    righe->FieldByName("Descrizione")->SetAsString(descrizione);
    righe->FieldByName("QuantitaOrd")->SetAsFloat(qta);
    righe->Post();
  }
  // Replaces the whole code structure, for any causal, with the parts given. Their position in the
  // list becomes NumOrdine, counted from 1, and so the order in which they are joined.
  void Struttura(const QString& causale, const std::vector<std::tuple<int, int, QString>>& parti) {
    Exec("DELETE FROM CausaliOrdCliDP");
    int n = 0;
    for (const auto& [criterio, lunghezza, valore] : parti)
      Insert("CausaliOrdCliDP", {{"IdCausale", causale},
                                 {"NumOrdine", ++n},
                                 {"Criterio", criterio},
                                 {"Lunghezza", lunghezza},
                                 {"Valore", valore}});
  }
  // The field goes into the statement as it is, so an expression such as COALESCE works too. A
  // null or a project that does not exist both come back as an empty or zero value, which a test
  // has to keep in mind.
  QString Progetto(const QString& campo, const QString& id) {
    return Scalar("SELECT " + campo + " FROM Progetti WHERE IdProgetto = :I", {{"I", id}}).toString();
  }

  std::unique_ptr<TDMISCom> com;
  std::unique_ptr<TXCustomClientDataSet> testa, righe;
};

TEST_P(ProjectsTest, CodesOfEachKind) {
  // Kind 0 joins year 24, causal OC and the number on six digits. With the first argument true the
  // row number follows on three digits, and kind 1 puts the series 002 in the place of the causal.
  EXPECT_EQ(com->GeneraCodiceProgetto(false, testa.get(), righe.get(), 0), "24OC000123");
  EXPECT_EQ(com->GeneraCodiceProgetto(true, testa.get(), righe.get(), 0), "24OC000123-005");
  EXPECT_EQ(com->GeneraCodiceProgetto(false, testa.get(), righe.get(), 1), "24002000123");
  // "2" + 00000004567: odd places 2+0+0+0+4+6 = 12, even 0+0+0+0+5+7 = 12; 10 - (36 + 12) % 10 = 2.
  EXPECT_EQ(com->GeneraCodiceProgetto(false, testa.get(), righe.get(), 2), "2000000045672");
  // A row code of this kind keeps the same 13 characters, with no suffix added.
  EXPECT_EQ(com->GeneraCodiceProgetto(true, testa.get(), righe.get(), 2).size(), 13);
  // A kind that is not known gives an empty code and no exception.
  EXPECT_EQ(com->GeneraCodiceProgetto(false, testa.get(), righe.get(), 7), "");

  Struttura("OC", {{0, 1, "P "}, {1, 2, ""}, {2, 3, ""}, {5, 5, ""}});
  // Kind -1 reads the configured structure. "P " is cut to one character, then come the year 24,
  // the series 002 and the number 00123, which together make P2400200123.
  EXPECT_EQ(com->GeneraCodiceProgetto(false, testa.get(), righe.get(), -1), "P2400200123");
  // Ten characters configured, the number 123 needs three of a mask of two.
  Struttura("OC", {{0, 1, "P"}, {1, 2, ""}, {2, 5, ""}, {5, 2, ""}});
  try {
    com->GeneraCodiceProgetto(false, testa.get(), righe.get(), -1);
    ADD_FAILURE() << "size not checked";
  } catch (const XException& e) {
    // The result would be 1 + 2 + 5 + 3 = 11 characters against the 10 configured. The number is
    // not cut to fit, since a shortened one could coincide with that of another order.
    EXPECT_EQ(e.Message(), proceduremsg::kCodiceProgettoDimensione);
  }
  Struttura("OC", {{3, 4, ""}});
  try {
    com->GeneraCodiceProgetto(false, testa.get(), righe.get(), -1);
    ADD_FAILURE() << "series description not checked";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), proceduremsg::kCodiceProgettoSerie);
  }
}

TEST_P(ProjectsTest, AssignCreatesTheProjectAndWritesTheCodeToTheHeader) {
  // The header is put in edit before the call because the code is written into the current record.
  // The module neither posts nor cancels it: the state is still dsEdit afterwards, and saving is
  // left to the caller.
  testa->Edit();
  ASSERT_TRUE(com->AssegnaProgetto(0, 0, testa.get(), righe.get(), 0)) << Shown().join("|").toStdString();
  EXPECT_EQ(testa->State(), dsEdit);
  EXPECT_EQ(testa->FieldByName("IdProgetto")->AsString(), "24OC000123");
  EXPECT_TRUE(Progetto("DsProgetto", "24OC000123").endsWith(" del 15/03/2024 (C0001)"))
      << Progetto("DsProgetto", "24OC000123").toStdString();
  EXPECT_EQ(Progetto("IdCliente", "24OC000123"), "C0001");
  EXPECT_EQ(Progetto("IdClienteTp", "24OC000123"), "CL");
  // Follows FlSospeso of the order: 0 gives state 0 here, and 1 gives state 2 in the next test.
  EXPECT_EQ(Progetto("FlStato", "24OC000123").toInt(), 0);
  EXPECT_EQ(Progetto("Anno", "24OC000123").toInt(), 2024);
  EXPECT_EQ(sqlrows::DayOf(Scalar("SELECT DataInizio FROM Progetti WHERE IdProgetto = '24OC000123'")),
            dayNumberFromDate(QDate(2024, 3, 15)));
  // Called with 0, 0 the module creates no group; COALESCE makes a null and an empty group look
  // the same.
  EXPECT_EQ(Progetto("COALESCE(IdGruppoProgetto, '')", "24OC000123"), "");
  // Drops the code from the header in memory. The project is already in the database and is not
  // touched by this.
  testa->Cancel();
}

TEST_P(ProjectsTest, RowProjectsOfOneOrderShareOneGroup) {
  Rigo(4602, 6, "VIT-M6X20", "Dadi", 3);
  testa->Edit();
  testa->FieldByName("FlSospeso")->SetAsInteger(1);
  testa->Post();
  // The first call creates the group and the second has to find it, so one group must remain for
  // the two projects. Its code is that of the order without the row suffix.
  for (int k : {4601, 4602}) {
    ASSERT_TRUE(righe->Locate("KOrdiniCliR", k));
    righe->Edit();
    ASSERT_TRUE(com->AssegnaProgetto(1, 2, testa.get(), righe.get(), 0)) << Shown().join("|").toStdString();
    righe->Post();
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GruppiProgetti WHERE IdGruppoProgetto = '24OC000123'").toInt(), 1);
  EXPECT_EQ(Progetto("IdGruppoProgetto", "24OC000123-006"), "24OC000123");
  // Product and quantity are taken from the order row, so projects 005 and 006 differ although the
  // order is the same.
  EXPECT_EQ(Progetto("IdProdotto", "24OC000123-005"), "VIT-M6X20");
  EXPECT_DOUBLE_EQ(Progetto("Quantita", "24OC000123-005").toDouble(), 12);
  EXPECT_TRUE(Progetto("DsProgetto", "24OC000123-006").endsWith(" - Dadi"));
  EXPECT_EQ(Progetto("FlStato", "24OC000123-006").toInt(), 2);
  EXPECT_TRUE(Scalar("SELECT DsGruppoProgetto FROM GruppiProgetti WHERE IdGruppoProgetto = '24OC000123'")
                  .toString()
                  .endsWith(" del 15/03/2024 (C0001)"));
  ASSERT_TRUE(righe->Locate("KOrdiniCliR", 4601));
  EXPECT_EQ(righe->FieldByName("IdProgetto")->AsString(), "24OC000123-005");
  // Key projects group under "2" + the order key.
  righe->Edit();
  // The group code is "2" and the key on eleven digits, 200000004567. It has 12 characters because
  // the check digit of the project code is not added.
  ASSERT_TRUE(com->AssegnaProgetto(1, 2, testa.get(), righe.get(), 2)) << Shown().join("|").toStdString();
  // The new code is dropped from the row, but the group just created stays and is counted below.
  righe->Cancel();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GruppiProgetti WHERE IdGruppoProgetto = '200000004567'").toInt(), 1);
}

TEST_P(ProjectsTest, ProjectOfAnotherCustomer) {
  // The state of the customer who holds the project decides. With 10 the user is asked, and the
  // answer settles it; with 3 the assignment is refused without a question, so no answer is
  // queued.
  for (const auto& [stato, risposta, assegna] :
       std::vector<std::tuple<int, quint16, bool>>{{10, mrYes, true}, {10, mrNo, false}, {3, 0, false}}) {
    Exec(QString("UPDATE Clienti SET IdStato = %1 WHERE IdConto = 'C0002'").arg(stato));
    // The project is built again at each pass, so that it surely belongs to C0002 whatever the
    // pass before did.
    Exec("DELETE FROM Progetti WHERE IdProgetto = '24OC000123'");
    Insert("Progetti", {{"IdProgetto", "24OC000123"}, {"DsProgetto", "altro"}, {"IdCliente", "C0002"}, {"FlStato", 0}});
    presenter->Clear();
    if (risposta) presenter->QueueAnswer(risposta);
    testa->Edit();
    testa->FieldByName("IdProgetto")->SetAsString("");
    EXPECT_EQ(com->AssegnaProgetto(0, 0, testa.get(), righe.get(), 0), assegna) << stato;
    EXPECT_EQ(testa->FieldByName("IdProgetto")->AsString(), assegna ? "24OC000123" : "");
    testa->Cancel();
    QStringList attesi;
    if (stato == 10) attesi << "Il progetto risulta assegnato ad altro cliente, proseguo ?";
    // The refusal is shown after an answer of No as well, as a second message. After Yes there is
    // just the question.
    if (!assegna) attesi << "Il progetto risulta assegnato ad altro cliente, impossibile proseguire";
    EXPECT_EQ(Shown(), attesi) << stato;
    if (stato == 10) {
      // The question proposes No, so confirming without reading does not take over a project of
      // another customer.
      EXPECT_EQ(presenter->Shown()[0].DefaultAnswer(), mrNo);
    }
    // Even after a Yes the order receives the code while the project keeps its own customer.
    EXPECT_EQ(Progetto("IdCliente", "24OC000123"), "C0002");
  }
}

TEST_P(ProjectsTest, YearlyNumbers) {
  SetOption("SCOM", "01", "FlNumProgetto", "1");
  Exec("DELETE FROM ProtProgetti");
  // The counter holds the last number given, so the first project of 2024 gets 1. No row is made
  // for 2025, which the end of the test needs.
  Insert("ProtProgetti", {{"Anno", 2024}, {"ProgProgetto", 0}});
  testa->Edit();
  ASSERT_TRUE(com->AssegnaProgetto(0, 0, testa.get(), righe.get(), 0));
  testa->Cancel();
  ASSERT_TRUE(com->AssegnaProgetto(0, 0, testa.get(), righe.get(), 1));
  EXPECT_EQ(Progetto("Numero", "24OC000123").toInt(), 1);
  // Cancelling the header did not give number 1 back; the next project goes on with 2.
  EXPECT_EQ(Progetto("Numero", "24002000123").toInt(), 2);

  // A second connection whose module read the numbering before the first's commit.
  auto altra = tavotest::OpenCompany(*db);
  std::unique_ptr<TDMISCom> seconda(new TDMISCom);
  seconda->SetDatabase(altra.get());
  // Opened now, the table holds the counter at 2. The first connection then takes 3 and commits,
  // so a module trusting what it had read would give 3 again instead of 4.
  seconda->TRSProtProgetti->Open();
  // GeneraProgetto is called here directly, inside a transaction that the test opens and commits
  // itself. The project and the raised counter thus become visible to the other connection
  // together.
  company->StartTransaction();
  ASSERT_TRUE(com->GeneraProgetto("A", testa.get(), righe.get(), 0, 0));
  company->Commit();
  altra->StartTransaction();
  ASSERT_TRUE(seconda->GeneraProgetto("B", testa.get(), righe.get(), 0, 0));
  altra->Commit();
  EXPECT_EQ(Progetto("Numero", "A").toInt(), 3);
  EXPECT_EQ(Progetto("Numero", "B").toInt(), 4);
  seconda.reset();

  testa->Edit();
  testa->FieldByName("Anno")->SetAsInteger(2025);
  presenter->Clear();
  EXPECT_FALSE(com->AssegnaProgetto(0, 0, testa.get(), righe.get(), 0));
  testa->Cancel();
  // The cause comes first and the general failure after it. The header is valid in all else, so
  // the missing year is what stops the creation.
  EXPECT_EQ(Shown(),
            QStringList({proceduremsg::ProtocolliProgettiNonPresenti(2025), proceduremsg::kErroreCreazioneProgetto}));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Progetti WHERE IdProgetto = '25OC000123'").toInt(), 0);
}

TEST_P(ProjectsTest, ValuationDetailOfADocumentRow) {
  long double prezzo = 0, valore = 0, quantita = 0;
  int chiave = 0;
  // The option is off at this point and the answer is false before there is any detail to find.
  EXPECT_FALSE(
      com->TrovaPrezzoValoreDoc(55, tipodoc::kFatturaCliente, prezzo, valore, quantita, chiave));  // option off
  SetOption("SCOM", "01", "FlGesDetValori", "1");
  Insert("ValoriProgettiD", {{"KProgettoD", 9},
                             {"FlTipoDocumento", tipodoc::kFatturaCliente},
                             {"KRigoDoc", 55},
                             {"Prezzo", 2.5},
                             {"Valore", 25},
                             {"Quantita", 10}});
  // The figures come back through the reference arguments, and chiave receives KProgettoD, not the
  // key of the document row.
  ASSERT_TRUE(com->TrovaPrezzoValoreDoc(55, tipodoc::kFatturaCliente, prezzo, valore, quantita, chiave));
  EXPECT_EQ(double(prezzo), 2.5);
  EXPECT_EQ(double(valore), 25);
  EXPECT_EQ(double(quantita), 10);
  EXPECT_EQ(chiave, 9);
  // No detail has row key 56, so the answer is false although the option is on.
  EXPECT_FALSE(com->TrovaPrezzoValoreDoc(56, tipodoc::kFatturaCliente, prezzo, valore, quantita, chiave));
  // A stock movement whose causal does not count for projects.
  Insert("ValoriProgettiD", {{"KProgettoD", 10},
                             {"FlTipoDocumento", tipodoc::kMovimentoMagazzino},
                             {"KRigoDoc", 77},
                             {"Prezzo", 1},
                             {"Valore", 1},
                             {"Quantita", 1}});
  Insert("ValoriProgettiD", {{"KProgettoD", 11},
                             {"FlTipoDocumento", tipodoc::kMovimentoMagazzino},
                             {"KRigoDoc", 78},
                             {"Prezzo", 3},
                             {"Valore", 6},
                             {"Quantita", 2}});
  // For a stock movement a detail is not enough, its causal must count too. ZP1 fails on
  // FlGesProgetti 0, ZP2 has the flag but fails on FlTipoValMatCC 99, and ZP3 meets both
  // conditions.
  Insert("CausaliMagaz", {{"IdCausale", "ZP1"}, {"DsCausale", "Prelievo progetto"}, {"FlGesProgetti", 0}});
  Insert("CausaliMagaz",
         {{"IdCausale", "ZP2"}, {"DsCausale", "Prelievo progetto"}, {"FlGesProgetti", 1}, {"FlTipoValMatCC", 99}});
  Insert("CausaliMagaz",
         {{"IdCausale", "ZP3"}, {"DsCausale", "Prelievo progetto"}, {"FlGesProgetti", 1}, {"FlTipoValMatCC", 1}});
  Insert("MovMagazzino", {{"KMovmag", 77}, {"IdCausale", "ZP1"}});
  EXPECT_FALSE(com->TrovaPrezzoValoreDoc(77, tipodoc::kMovimentoMagazzino, prezzo, valore, quantita, chiave));
  // The same detail row 10 is asked for three times and only the causal of the movement changes,
  // so the different answers depend on it alone.
  Exec("UPDATE MovMagazzino SET IdCausale = 'ZP2' WHERE KMovmag = 77");
  EXPECT_FALSE(com->TrovaPrezzoValoreDoc(77, tipodoc::kMovimentoMagazzino, prezzo, valore, quantita, chiave));
  Exec("UPDATE MovMagazzino SET IdCausale = 'ZP3' WHERE KMovmag = 77");
  ASSERT_TRUE(com->TrovaPrezzoValoreDoc(77, tipodoc::kMovimentoMagazzino, prezzo, valore, quantita, chiave));
  EXPECT_EQ(chiave, 10);
  // Movement 78 has a detail as well, but its causal is ZP1. The yes just given for 77 must not be
  // carried over to it.
  Insert("MovMagazzino", {{"KMovmag", 78}, {"IdCausale", "ZP1"}});
  EXPECT_FALSE(com->TrovaPrezzoValoreDoc(78, tipodoc::kMovimentoMagazzino, prezzo, valore, quantita, chiave));
}

TEST_P(ProjectsTest, TheStoredOrderTakesTheCode) {
  Insert("OrdiniCliTeste", {{"KOrdiniCliT", 4567},
                            {"IdClienteTp", "CL"},
                            {"IdCliente", "C0001"},
                            {"Anno", 2024},
                            {"Serie", 2},
                            {"Numero", 123},
                            {"IdCausale", "OC"},
                            {"DataDocumento", QDateTime(QDate(2024, 3, 15), QTime())},
                            {"FlSospeso", 0}});
  Insert("OrdiniCliRighe", {{"KOrdiniCliR", 4601},
                            {"KOrdiniCliT", 4567},
                            {"NumOrdine", 1024},
                            {"NumeroRigo", 5},
                            {"IdProdotto", "VIT-M6X20"},
                            {"Descrizione", "Viti M6"},
                            {"QuantitaOrd", 12}});
  TXClientTable t, r;
  // Header and row come from the database this time, through tables limited to order 4567.
  // Connection, table name and condition are set before Open, which uses them.
  for (auto [ds, tabella] : {std::pair{&t, "OrdiniCliTeste"}, {&r, "OrdiniCliRighe"}}) {
    ds->SetDBConnection(company.get());
    ds->SetXTableName(tabella);
    ds->SetXWhereVuoto("KOrdiniCliT = 4567");
    ds->Open();
  }
  ASSERT_TRUE(t.Locate("KOrdiniCliT", 4567));
  ASSERT_TRUE(r.Locate("KOrdiniCliR", 4601));
  t.Edit();
  // The header takes a code of kind 1 and the row one of kind 0. The two codes differ in form, so
  // a code written to the wrong table would be noticed.
  ASSERT_TRUE(com->AssegnaProgetto(0, 0, &t, &r, 1)) << Shown().join("|").toStdString();
  t.Post();
  r.Edit();
  ASSERT_TRUE(com->AssegnaProgetto(1, 2, &t, &r, 0)) << Shown().join("|").toStdString();
  r.Post();
  // Read again with a query of its own: the Post calls alone must have brought the codes to the
  // database.
  EXPECT_EQ(Scalar("SELECT IdProgetto FROM OrdiniCliTeste WHERE KOrdiniCliT = 4567").toString(), "24002000123");
  EXPECT_EQ(Scalar("SELECT IdProgetto FROM OrdiniCliRighe WHERE KOrdiniCliR = 4601").toString(), "24OC000123-005");
  EXPECT_EQ(Progetto("IdProdotto", "24OC000123-005"), "VIT-M6X20");
}

TEST_P(ProjectsTest, LabourRowsFollowTheSupplierInvoice) {
  Insert("MovManodoperaR", {{"KMovManodoperaR", 31}, {"KMovManodoperaT", 3}, {"Ore", 2}, {"FlGenFatFor", 0}});
  TXClientTable mov;
  mov.SetDBConnection(company.get());
  mov.SetXTableName("MovManodoperaR");
  mov.SetXWhereVuoto("KMovManodoperaT = 3");
  mov.Open();
  // The document needs just the key of the labour row, by which the module finds it in mov.
  auto doc = Memoria({{"KMovManodoperaR", ftInteger}});
  doc->AppendRecord({31});
  // Reads the flag from the database at each call, so the checks see what was stored and not what
  // the open table holds.
  auto invoiced = [&] { return Scalar("SELECT FlGenFatFor FROM MovManodoperaR WHERE KMovManodoperaR = 31").toInt(); };
  // The first argument is the value given to FlGenFatFor: 1 marks the row as invoiced and 0 frees
  // it again.
  ASSERT_TRUE(com->AggiornaRigoIntervento(1, tipodoc::kFatturaFornitore, doc.get(), &mov));
  EXPECT_EQ(invoiced(), 1);
  // A customer invoice is not an error: the answer is true, and the flag keeps its 1 although 0
  // was passed.
  ASSERT_TRUE(com->AggiornaRigoIntervento(0, tipodoc::kFatturaCliente, doc.get(), &mov));  // other kinds leave it
  EXPECT_EQ(invoiced(), 1);
  ASSERT_TRUE(com->AggiornaRigoIntervento(0, tipodoc::kFatturaFornitore, doc.get(), &mov));
  EXPECT_EQ(invoiced(), 0);
  doc->Edit();
  // Key 32 is not among the rows of mov. The answer is false with no message, so it is up to the
  // caller to tell the user.
  doc->FieldByName("KMovManodoperaR")->SetAsInteger(32);
  doc->Post();
  EXPECT_FALSE(com->AggiornaRigoIntervento(1, tipodoc::kFatturaFornitore, doc.get(), &mov));
  EXPECT_TRUE(Shown().isEmpty());
}

// Without this line the tests above would be compiled but not run on any backend.
TAVO_INSTANTIATE_BACKENDS(ProjectsTest);

}  // namespace
