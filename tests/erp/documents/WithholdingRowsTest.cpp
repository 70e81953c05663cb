// The withholding row of a customer invoice on the DEMO company, whose
// customer C0001 is bound to rate R20 (20 % on 50 %, row type 70) for 2026:
// the customer's test and row type, the row built for an invoice being
// generated and for one being edited, the test for new rows and the
// description that does not fit its field.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/documents/DocumentExpenses.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/shell/ClassRegistry.h"
#include "support/TestConnections.h"

using namespace documentstest;

namespace {

// Runs the withholding rules against a company database and compares the row they write with
// amounts worked out by hand. Rows of an invoice being generated are stored in the company itself,
// rows being edited in a second, local work database, and RitDocsGestione receives datasets open
// on one or the other. Keys of new rows come from a counter in the fixture, handed over as a
// new-record event, so an expected key such as 101 depends on how many rows the test has created
// before. The last tests cover the upgrade of the old rate table and a subclass that takes the
// place of the rules.
constexpr int kTipoRit = 70;

// Fixture that owns the datasets and the work database a test opens, so that the raw pointers its
// helpers return stay valid until TearDown.
class WithholdingRowsTest : public DocumentsTest {
 protected:
  // Without a company there is nothing to configure, so the early return leaves the options
  // untouched. With one, withholding is switched on and FlTipoSconti is 1, the setting under which
  // the row's price comes out positive; single tests change either option.
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    SetOption("BBAS", "00", "FlRitenuteDocs", "1");
    SetOption("BBAS", "01", "FlTipoSconti", "1");
  }
  // The order matters: the datasets go first because some of them are open on the work database,
  // then bbas lets go of its pointer to that database, and then the database itself is destroyed.
  // The base fixture comes last, since bbas is still needed here.
  void TearDown() override {
    owned.clear();
    if (locale) bbas->SetDatabaseLocale(nullptr);
    locale.reset();
    DocumentsTest::TearDown();
  }
  // Opens a query and keeps it in the fixture; callers must not delete it. When the vector grows
  // it moves the smart pointers and not the datasets, so pointers handed out earlier stay good.
  TDataSet* Query(TXDatabase& db, const QString& sql) {
    auto q = std::make_unique<TXQuery>();
    q->SetSQLConnection(&db);
    q->SetSQLText(sql);
    q->Open();
    owned.push_back(std::move(q));
    return owned.back().get();
  }
  // The stored invoice header (key 1) read as callers hand it in.
  TDataSet* Testa(const char* cliente = "C0001") {
    // Each call inserts the header with the same key 1, so a test calls this once. The date, 15
    // June 2026, lies inside the period in which C0001 has rate R20.
    Insert("FattureCliTeste", {{"KFattCliT", 1},
                               {"Anno", 2026},
                               {"IdClienteTp", "CL"},
                               {"IdCliente", cliente},
                               {"IdDivisa", "EUR"},
                               {"Cambio", 1},
                               {"DataDocumento", QDateTime(QDate(2026, 6, 15), QTime())}});
    return Query(*company, "SELECT * FROM FattureCliTeste WHERE KFattCliT = 1");
  }
  // Stores a row of invoice 1 in the company. The two amounts are kept apart on purpose (600 and
  // 660, for instance), so that the resulting price shows which of them was summed.
  void Rigo(int k, int numOrdine, int tipo, double nn, double netto) {
    Insert("FattureCliRighe", {{"KFattCliR", k},
                               {"KFattCliT", 1},
                               {"NumOrdine", numOrdine},
                               {"TipoRigo", tipo},
                               {"Quantita", 1},
                               {"ImportoNN", nn},
                               {"ImportoNetto", netto},
                               {"IdMagazzino", 1}});
  }
  // Returns the event that fills in the keys of an appended row. The counter belongs to the
  // fixture and is raised before use, so the first key is 101 and later events of the same test go
  // on from there. Stato is set just for a value of 0 or more: the default leaves it alone for the
  // company's rows, while the work table gets 2, a new row.
  TDataSetNotifyEvent Chiavi(int stato = -1) {
    return [this, stato](TDataSet* ds) {
      ds->FieldByName("KFattCliR")->SetAsInteger(++prossimo);
      ds->FieldByName("KFattCliT")->SetAsInteger(1);
      if (stato >= 0) ds->FieldByName("Stato")->SetAsInteger(stato);
    };
  }
  // The invoice rows being edited, in the local work table (the stored rows plus Stato).
  void Locale() {
    // The work database uses the same dictionary as the company, and its table is created from the
    // definition of FattureCliRighe under another name. Stato is not part of that definition and
    // is added by hand. bbas keeps a plain pointer to this connection, which TearDown must clear.
    locale = std::make_unique<TXDatabase>();
    tavotest::ConfigureConnection(*locale, *db);
    locale->Open();
    bbas->SetDatabaseLocale(locale.get());
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + "FattureCliRighe.deft", ""));
    for (const QString& sql : SchemaTableDDL(def, "t_RigheFattCli", locale->TipoDataBase())) locale->ExecSQL(sql);
    locale->ExecSQL("ALTER TABLE t_RigheFattCli ADD Stato INTEGER");
  }
  // Adds a row to the work table. As the tests use it, Stato is 0 for a stored row, 2 for one not
  // saved yet and 3 for a deleted one. Prezzo is left out, which is why an old withholding row
  // later reads as price 0.
  void RigoLocale(int k, int numOrdine, int tipo, int stato, double nn = 0, double netto = 0) {
    locale->ExecSQL(
        "INSERT INTO t_RigheFattCli (KFattCliR, KFattCliT, NumOrdine, TipoRigo, Quantita, ImportoNN, "
        "ImportoNetto, IdClienteTp, IdCliente, DataDocumento, Stato) "
        "VALUES (:k, 1, :n, :t, 1, :nn, :nt, 'CL', 'C0001', :d, :s)",
        {{"k", k},
         {"n", numOrdine},
         {"t", tipo},
         {"nn", nn},
         {"nt", netto},
         {"d", QDateTime(QDate(2026, 6, 15), QTime())},
         {"s", stato}});
  }
  // Opens the work table without the dictionary. Tests that change the rows through direct SQL
  // call this again, so that the rules read a freshly opened dataset and not rows fetched earlier.
  TXTable* TabellaLocale() {
    auto t = std::make_unique<TXTable>();
    t->SetDatabase(locale.get());
    t->SetUsaDizionario(false);
    t->SetTableName("t_RigheFattCli");
    t->Open();
    TXTable* raw = t.get();
    owned.push_back(std::move(t));
    return raw;
  }
  // Lists the withholding rows as "key order state price". For example "101 4106 2 100" is the new
  // row with key 101, order number 4106, state 2 and price 100.
  QStringList RigheLocali() {
    QStringList v;
    for (const auto& r : sqlrows::AllRows(*locale,
                                          "SELECT KFattCliR, NumOrdine, Stato, Prezzo FROM t_RigheFattCli "
                                          "WHERE TipoRigo = 70 ORDER BY KFattCliR"))
      v << QString("%1 %2 %3 %4")
               .arg(r.Int("KFattCliR"))
               .arg(r.Int("NumOrdine"))
               .arg(r.Int("Stato"))
               .arg(double(r.Amount("Prezzo")));
    return v;
  }

  // Declared before locale, so plain member destruction would close the work database ahead of the
  // datasets open on it; TearDown therefore empties this list explicitly.
  std::vector<std::unique_ptr<TDataSet>> owned;
  std::unique_ptr<TXDatabase> locale;
  int prossimo = 100;
};

TEST_P(WithholdingRowsTest, TheCustomersRateAtTheDateAndTheOption) {
  struct Caso {
    const char* cliente;
    DayNumber data;
    bool ritenuta;
    int tipoRigo;
  };
  // Both ends of the period count: 1 January and 31 December 2026 have the rate, the day before it
  // starts does not. A customer without a rate gets row type -1, not 0.
  for (const Caso& c : std::vector<Caso>{{"C0001", Day(2026, 1, 1), true, kTipoRit},
                                         {"C0001", Day(2026, 12, 31), true, kTipoRit},
                                         {"C0001", Day(2025, 12, 31), false, -1},
                                         {"C0002", Day(2026, 6, 1), false, -1}}) {
    EXPECT_EQ(sbas->CheckContoRitDocs("CL", c.cliente, c.data), c.ritenuta) << c.cliente << " " << c.data;
    EXPECT_EQ(sbas->GetTipoRigoRitDocsConto("CL", c.cliente, c.data), c.tipoRigo) << c.cliente << " " << c.data;
  }

  // Two rates holding one date: the earlier start wins on every backend.
  Insert("AliquoteDocs", {{"IdAliqDocs", "A05"},
                          {"DsAliqDocs", "Altra"},
                          {"AliquotaRitDocs", 5},
                          {"PercSoggettoAliqDocs", 100},
                          {"IdVoceRecuperoAliqDocs", ""},
                          {"FlNoScontiTesta", 0},
                          {"TipoRigoAliqDocs", 71}});
  // From 1 December 2025 to 31 March 2026 this overlaps R20, which starts on 1 January. On 1
  // February both hold and A05, having started first, gives 71; on 1 April A05 has ended and R20
  // gives 70 again.
  Insert("AliquoteDocsCF", {{"IdAliqDocs", "A05"},
                            {"IdContoTp", "CL"},
                            {"IdConto", "C0001"},
                            {"DataInizio", QDateTime(QDate(2025, 12, 1), QTime())},
                            {"DataFine", QDateTime(QDate(2026, 3, 31), QTime())}});
  EXPECT_EQ(sbas->GetTipoRigoRitDocsConto("CL", "C0001", Day(2026, 2, 1)), 71);
  EXPECT_EQ(sbas->GetTipoRigoRitDocsConto("CL", "C0001", Day(2026, 4, 1)), kTipoRit);

  // The two methods part ways here: the check on the customer follows the option, while the row
  // type is still looked up. A caller that needs the option respected cannot rely on the row type
  // alone.
  SetOption("BBAS", "00", "FlRitenuteDocs", "0");
  EXPECT_FALSE(sbas->CheckContoRitDocs("CL", "C0001", Day(2026, 6, 1))) << "the option is off";
  EXPECT_EQ(sbas->GetTipoRigoRitDocsConto("CL", "C0001", Day(2026, 6, 1)), kTipoRit) << "the row type ignores it";
}

TEST_P(WithholdingRowsTest, AGeneratedInvoiceGetsOneRowOnTheShareOfItsRows) {
  TDataSet* testa = Testa();
  Rigo(1, 10, 10, 600, 660);
  Rigo(2, 30, 12, 400, 440);
  Rigo(3, 20, 11, 999, 999);  // a descriptive row: not in the sums
  // This condition picks the rows that enter the sum. Type 11 is missing from it, and so is 70, so
  // the withholding row is never computed on itself.
  EXPECT_EQ(sbas->RitDocsListaTR(tipodoc::kFatturaCliente, kTipoRit),
            "(TipoRigo = 10 OR TipoRigo = 12 OR TipoRigo = 13 OR TipoRigo = 19 OR TipoRigo = 20)");

  struct Caso {
    const char* tipoSconti;
    int noScontiTesta;
    double prezzo;
  };
  // The rows of types 10 and 12 add up to 1000 in ImportoNN and 1100 in ImportoNetto. With
  // FlNoScontiTesta at 0 the first sum is used, 1000 x 50% x 20% = 100; at 1 the second, giving
  // 110. FlTipoSconti at -1 turns the sign. Had the descriptive row counted, the first case would
  // give 199.9.
  for (const Caso& c : std::vector<Caso>{{"1", 0, 100}, {"1", 1, 110}, {"-1", 0, -100}}) {
    SetOption("BBAS", "01", "FlTipoSconti", c.tipoSconti);
    company->ExecSQL("UPDATE AliquoteDocs SET FlNoScontiTesta = :f", {{"f", c.noScontiTesta}});
    // Removes the row of the previous case, so that the last order number is 30 again and one
    // withholding row is expected each time.
    company->ExecSQL("DELETE FROM FattureCliRighe WHERE TipoRigo = 70");
    TDataSet* righe = Query(*company, "SELECT * FROM FattureCliRighe WHERE KFattCliT = 1 ORDER BY NumOrdine");
    auto app = std::make_unique<TXClientTable>();
    app->SetDBConnection(company.get());
    app->SetXTableName("FattureCliRighe");
    // No row has key -1, so the client table opens empty and serves just to receive the new row
    // and write it to the company.
    app->SetXWhereVuoto("KFattCliR = -1");
    app->Open();
    int totali = 0;
    ASSERT_TRUE(sbas->RitDocsGestione(
        true, tipodoc::kFatturaCliente, kTipoRit, testa, righe, app.get(), {}, [&] { ++totali; }, Chiavi()))
        << Shown().join(" | ").toStdString();
    // The callback that recalculates the totals has to run once for the generated row, neither
    // skipped nor repeated.
    EXPECT_EQ(totali, 1);
    const auto r = sqlrows::AllRows(*company,
                                    "SELECT NumOrdine, Prezzo, Quantita, Descrizione, IdIva, IdConto, IdMagazzino "
                                    "FROM FattureCliRighe WHERE TipoRigo = 70");
    ASSERT_EQ(r.size(), 1) << c.tipoSconti << " " << c.noScontiTesta;
    // The new row takes the highest order number plus 1024, here 30 + 1024. The highest belongs to
    // the second row stored, not to the last one.
    EXPECT_EQ(r[0].Int("NumOrdine"), 1054);
    EXPECT_DOUBLE_EQ(double(r[0].Amount("Prezzo")), c.prezzo) << c.tipoSconti << " " << c.noScontiTesta;
    EXPECT_DOUBLE_EQ(double(r[0].Amount("Quantita")), 1);
    EXPECT_EQ(r[0].Text("Descrizione").trimmed(), "Ritenuta del 20% su 50% dell'imponibile.");
    EXPECT_EQ(r[0].Text("IdIva").trimmed(), "22");
    EXPECT_EQ(r[0].Text("IdConto").trimmed(), "40010001");
    EXPECT_EQ(r[0].Int("IdMagazzino"), 1);
  }
}

TEST_P(WithholdingRowsTest, TheEditorsOldRowsGoAndTheNewOneComesAfterTheLast) {
  Locale();
  TDataSet* testa = Testa();
  // With the deleted row left out the base is 1000, which gives a price of 100; counting its 500
  // would give 150.
  RigoLocale(1, 10, 10, 0, 1000, 1100);
  // Two neighbouring rows to remove check that deleting the first while walking the dataset does
  // not skip the second.
  RigoLocale(2, 1034, kTipoRit, 2);  // two unsaved old withholding rows in a row
  RigoLocale(3, 2058, kTipoRit, 2);
  RigoLocale(4, 3082, kTipoRit, 0);    // a stored one
  RigoLocale(5, 20, 10, 3, 500, 500);  // a deleted row: not in the sums
  TXTable* righe = TabellaLocale();
  // For an invoice being edited the same dataset is both the source of the sums and the target of
  // the new row, hence righe is passed twice.
  ASSERT_TRUE(sbas->RitDocsGestione(false, tipodoc::kFatturaCliente, kTipoRit, testa, righe, righe, {}, {}, Chiavi(2)))
      << Shown().join(" | ").toStdString();
  // The unsaved old rows vanish, while the stored one stays with state 3, so that its deletion can
  // still reach the company. The new row follows it at 3082 + 1024 = 4106: a row marked as deleted
  // still counts for the order number.
  EXPECT_EQ(RigheLocali(), QStringList({"4 3082 3 0", "101 4106 2 100"}));

  // Rows summing to 0: no new row, the old ones removed all the same.
  locale->ExecSQL("UPDATE t_RigheFattCli SET ImportoNN = 0, ImportoNetto = 0 WHERE TipoRigo = 10");
  righe = TabellaLocale();
  ASSERT_TRUE(sbas->RitDocsGestione(false, tipodoc::kFatturaCliente, kTipoRit, testa, righe, righe, {}, {}, Chiavi(2)));
  // The unsaved row 101 of the first call is gone too and no row of price 0 replaces it; the call
  // still reports success.
  EXPECT_EQ(RigheLocali(), QStringList({"4 3082 3 0"}));
}

TEST_P(WithholdingRowsTest, NewRowsCallForTheRowToBeRebuilt) {
  Locale();
  struct Caso {
    const char* nome;
    std::vector<std::pair<int, int>> righe;  // row type, state
    int tipoDoc;
    bool atteso;
  };
  // One new row is enough, wherever it stands, so the search may not stop at the first stored row.
  // State 1 does not count as new. A withholding row left on its own also calls for a rebuild, as
  // there is nothing left to compute it on.
  for (const Caso& c : std::vector<Caso>{{"a new row, then a stored one", {{10, 2}, {10, 0}}, 1, true},
                                         {"only stored rows", {{10, 0}, {12, 1}}, 1, false},
                                         {"a stored row, then a new one", {{10, 0}, {10, 2}}, 1, true},
                                         {"only the withholding row", {{kTipoRit, 0}}, 1, true},
                                         {"another document type", {{10, 2}}, 0, false}}) {
    locale->ExecSQL("DELETE FROM t_RigheFattCli");
    int k = 0;
    for (auto [tipo, stato] : c.righe) {
      ++k;
      RigoLocale(k, k * 10, tipo, stato, 1, 1);
    }
    TXTable* righe = TabellaLocale();
    righe->First();
    EXPECT_EQ(sbas->RitDocsTestRigheNuove(kTipoRit, c.tipoDoc, righe), c.atteso) << c.nome;
  }
  // The last case left a new row of type 10 in the table, which would normally ask for a rebuild,
  // so the false comes from the option.
  SetOption("BBAS", "00", "FlRitenuteDocs", "0");
  TXTable* righe = TabellaLocale();
  righe->First();
  EXPECT_FALSE(sbas->RitDocsTestRigheNuove(kTipoRit, tipodoc::kFatturaCliente, righe)) << "the option is off";
}

TEST_P(WithholdingRowsTest, ALongDescriptionContinuesInTheNotes) {
  company->ExecSQL(
      "UPDATE AliquoteDocs SET DsAliqDocs = 'Ritenuta d''acconto sui compensi professionali', "
      "AliquotaRitDocs = 12.5");
  TDataSet* testa = Testa();
  // The invoice rows' own columns, with a short Descrizione.
  Locale();
  // The work table lends its column list to a dataset in memory, where Descrizione can be cut to
  // 30 characters without touching a real table.
  TXTable* modello = TabellaLocale();
  auto righe = std::make_unique<TXCustomClientDataSet>();
  for (TXField* f : modello->Fields())
    righe->FieldDefs().Add(f->FieldName(), f->DataType(),
                           f->FieldName().compare("Descrizione", Qt::CaseInsensitive) == 0 ? 30 : f->Size());
  righe->CreateDataSet();
  int eventi = 0;
  righe->OnNewRecord = [&](TDataSet*) { ++eventi; };
  // Called directly, with the order number and both sums given, so nothing is read from the rows.
  // The base is 1000, since the rate has FlNoScontiTesta at 0: 1000 x 50% x 12.5% = 62.50.
  sbas->RitDocsCreaRigo(tipodoc::kFatturaCliente, kTipoRit, 1, 2048, 1000, 1100, testa, righe.get(), {}, Chiavi());
  EXPECT_EQ(eventi, 0) << "the caller's event in place while appending";
  // A record appended by hand must fire the dataset's own event again; Cancel then discards it, so
  // the withholding row is the one read below.
  righe->Append();
  righe->Cancel();
  EXPECT_EQ(eventi, 1) << "and the previous one back afterwards";
  righe->First();
  const QString intero = "Ritenuta d'acconto sui compensi professionali del 12,5% su 50% dell'imponibile.";
  const QString descrizione = righe->FieldByName("Descrizione")->AsString();
  // One character less than the field's size is used. The cut ignores word ends: Descrizione stops
  // at "compen" and Note02 goes on with "si professionali", so joining the two without a separator
  // gives back the full text.
  EXPECT_EQ(descrizione.size(), 29);
  EXPECT_EQ(descrizione + righe->FieldByName("Note02")->AsString(), intero);
  EXPECT_DOUBLE_EQ(righe->FieldByName("Prezzo")->AsFloat(), 62.5);
  EXPECT_EQ(righe->FieldByName("NumOrdine")->AsInteger(), 2048);
}

TEST_P(WithholdingRowsTest, NoRowTypeToSumWarnsAndSendsNothingToTheDatabase) {
  TDataSet* testa = Testa();
  Rigo(1, 10, 10, 600, 660);
  // Excludes the amount of each row type configured for this document type, which leaves the
  // condition on the rows empty.
  company->ExecSQL("UPDATE TipiRigoCfg SET FlEscludiImporto = 1 WHERE FlTipoDocumento = 1");
  EXPECT_EQ(sbas->RitDocsListaTR(tipodoc::kFatturaCliente, kTipoRit), "");
  // The transaction is what makes the check work: on PostgreSQL a failed statement aborts it and
  // later queries fail as well. The counts below therefore also show that no broken SQL was sent.
  company->StartTransaction();
  TDataSet* righe = Query(*company, "SELECT * FROM FattureCliRighe WHERE KFattCliT = 1");
  auto app = std::make_unique<TXClientTable>();
  app->SetDBConnection(company.get());
  app->SetXTableName("FattureCliRighe");
  app->SetXWhereVuoto("KFattCliR = -1");
  app->Open();
  presenter->Clear();
  EXPECT_FALSE(
      sbas->RitDocsGestione(true, tipodoc::kFatturaCliente, kTipoRit, testa, righe, app.get(), {}, {}, Chiavi()));
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(Shown()[0].contains("Nessun tipo rigo configurato")) << Shown()[0].toStdString();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FattureCliRighe WHERE TipoRigo = 70").toInt(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FattureCliRighe").toInt(), 1) << "the caller's transaction is still usable";
  company->Commit();

  // A rows dataset that is neither a table nor a client table has no table name to sum on.
  TDataSet* scansione = Query(*company, "SELECT * FROM FattureCliRighe WHERE KFattCliT = 1");
  // Lifts the exclusion again, so that the call gets past the check on row types and reaches the
  // one on the table name.
  company->ExecSQL("UPDATE TipiRigoCfg SET FlEscludiImporto = 0 WHERE FlTipoDocumento = 1");
  presenter->Clear();
  EXPECT_FALSE(
      sbas->RitDocsGestione(false, tipodoc::kFatturaCliente, kTipoRit, testa, scansione, scansione, {}, {}, Chiavi()));
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(Shown()[0].contains("Oggetto tRigheDoc non corretto: impossibile determinare nome tabella"))
      << Shown()[0].toStdString();
}

// A company whose rates are still the old row-type list keyed by row type
// and code gets the new table with its rows, and the customers' table.
TEST_P(WithholdingRowsTest, TheUpgradeRekeysTheOldRatesAndAddsTheCustomers) {
  // Puts the company back to the old layout, where the key is row type plus code and there is no
  // description. Both current tables must exist when it runs, which holds at the start and again
  // after a successful upgrade. Type 70 gets flag 1 and the others 0, to show that the flag is
  // carried over.
  auto vecchia = [&](std::vector<std::pair<int, const char*>> righe) {
    company->ExecSQL("DROP TABLE AliquoteDocsCF");
    company->ExecSQL("DROP TABLE AliquoteDocs");
    company->ExecSQL(
        "CREATE TABLE AliquoteDocs (TipoRigoAliqDocs SMALLINT NOT NULL, IdAliquota VARCHAR(4) NOT NULL, "
        "FlNoScontiTesta SMALLINT, PRIMARY KEY (TipoRigoAliqDocs, IdAliquota))");
    for (auto [tipo, codice] : righe)
      company->ExecSQL("INSERT INTO AliquoteDocs (TipoRigoAliqDocs, IdAliquota, FlNoScontiTesta) VALUES (:t, :c, :f)",
                       {{"t", tipo}, {"c", codice}, {"f", tipo == 70 ? 1 : 0}});
  };
  auto aliquote = [&] {
    QStringList v;
    for (const auto& r : sqlrows::AllRows(*company,
                                          "SELECT IdAliqDocs, TipoRigoAliqDocs, FlNoScontiTesta, DsAliqDocs "
                                          "FROM AliquoteDocs ORDER BY IdAliqDocs"))
      v << QString("%1 %2 %3 '%4'")
               .arg(r.Text("IdAliqDocs").trimmed())
               .arg(r.Int("TipoRigoAliqDocs"))
               .arg(r.Int("FlNoScontiTesta"))
               .arg(r.Text("DsAliqDocs").trimmed());
    return v;
  };
  vecchia({{70, "R20"}, {71, "R05"}});
  AggiornaTabelleRitenuteDocs(*company);
  // The old code becomes the key by itself, row type and flag come along, and the description,
  // which the old table did not have, is empty.
  EXPECT_EQ(aliquote(), QStringList({"R05 71 0 ''", "R20 70 1 ''"}));
  // This insert works only if the upgrade has created the customers' table. No end date is given,
  // and the rate is still found in June further down.
  Insert("AliquoteDocsCF", {{"IdAliqDocs", "R20"},
                            {"IdContoTp", "CL"},
                            {"IdConto", "C0001"},
                            {"DataInizio", QDateTime(QDate(2026, 1, 1), QTime())}});
  // An edited description tells a second run that leaves the table alone from one that rebuilds
  // it, which would lose the text.
  company->ExecSQL("UPDATE AliquoteDocs SET DsAliqDocs = 'Ritenuta' WHERE IdAliqDocs = 'R20'");
  AggiornaTabelleRitenuteDocs(*company);  // nothing left to do
  EXPECT_EQ(aliquote(), QStringList({"R05 71 0 ''", "R20 70 1 'Ritenuta'"}));
  EXPECT_EQ(sbas->GetTipoRigoRitDocsConto("CL", "C0001", Day(2026, 6, 1)), 70);

  // One code under two row types cannot take the new key: refused, nothing changed.
  vecchia({{70, "R20"}, {71, "R20"}});
  EXPECT_THROW(AggiornaTabelleRitenuteDocs(*company), XException);
  // IdAliquota is a column of the old layout, so the query proves that the table still has its old
  // shape as well as both rows.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM AliquoteDocs WHERE IdAliquota = 'R20'").toInt(), 2);
}

// A module registered in place of the document rules answers the
// withholding and expense rows in their place.
class RitenuteSBas : public TDMISBas {
 public:
  using TDMISBas::TDMISBas;
  // The overrides ignore their arguments and return true, so the test can pass null datasets and
  // needs no database.
  bool RitDocsGestione(bool, int, int, TDataSet*, TDataSet*, TDataSet*, const TXControllaRigheDoc&,
                       const TXCalcolaTotMerceDoc&, const TDataSetNotifyEvent&) override {
    return true;
  }
  bool GeneraRigheSpese(const TXElencoSpeseDoc&, const tParamCalcolaSpese&, TDataSet*, TDataSet*,
                        const TXCalcolaImportiRigoDoc&) override {
    return true;
  }
  bool SelezionaLettereIntentoImporto(tParamSelLettereIntento&) override { return true; }
};

TEST(WithholdingRowsModule, ARegisteredSubclassIsReachedThroughTheGlobal) {
  XRegisterDMClass(kDMISBasClassName, DataModuleClassOf<RitenuteSBas>(kDMISBasClassName), true, false);
  std::unique_ptr<TDMISBas> custom(CreaDMISBas(nullptr));
  // The registration is dropped as soon as the object exists, so that tests running later get the
  // standard rules; the object already created is not affected.
  XClearDMClasses();
  ASSERT_EQ(DMISBas, custom.get());
  ASSERT_TRUE(dynamic_cast<RitenuteSBas*>(DMISBas));
  EXPECT_TRUE(
      DMISBas->RitDocsGestione(true, tipodoc::kFatturaCliente, kTipoRit, nullptr, nullptr, nullptr, {}, {}, {}));
  TXElencoSpeseDoc elenco;
  tParamCalcolaSpese par;
  InitParamCalcolaSpese(par);
  EXPECT_TRUE(DMISBas->GeneraRigheSpese(elenco, par, nullptr, nullptr, {}))
      << "the base rules write nothing for type -1";
  tParamSelLettereIntento lettere{};
  EXPECT_TRUE(DMISBas->SelezionaLettereIntentoImporto(lettere)) << "no dialog: the subclass answers";
}

}  // namespace

TAVO_INSTANTIATE_BACKENDS(WithholdingRowsTest);
