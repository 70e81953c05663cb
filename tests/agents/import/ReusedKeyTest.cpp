// A device that restarts its counters sends a new item under a key it used
// before: the register tells it from a re-send by what the item is, keeps
// it staged with every row and says why; a true re-send is consumed once.

#include "ImportFixture.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/data/XQuery.h"

#include <QProcess>
#include <functional>

using namespace importtest;

// Stages items in the device tables, runs the agents' import on them and judges the outcome by
// message texts and row counts. Two tests import an item, stage a different one under its key,
// then stage the first again; the third sets two child processes on one staged item. The staging
// helpers fix the key and vary the content, so two calls with different arguments collide.
// Database rows and recorded messages carry over between the runs of a test, so the messages are
// cleared before a step that inspects them.
class ReusedKeyTest : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    // A skip or return inside the parent's SetUp ends only that function, so the company is tested
    // again before the lines below use it.
    if (!company) GTEST_SKIP() << "backend not available";
    Device("001", "A1");
    Exec("INSERT INTO FVAutomezzi ( IdAutomezzo, DsAutomezzo, IdMagazzino ) VALUES ( 'V1', 'Furgone', 5 )");
    Exec("UPDATE FVAgenti SET IdAutomezzo = 'V1' WHERE IdAgente = 'A1'");
    user.CodiceDitta = "DEMO";
    user.Data = QDate(2026, 6, 15);
    // The provider captures this and reads user at each call, so it must not outlive the fixture;
    // TearDown puts an empty one in its place.
    SetUtenteCorrenteProvider([this] { return user; });
    previousStop = SetProgramStopPolicy(std::make_shared<RecordingProgramStop>());
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    base->InitDatiDitta(false);
  }
  // GoogleTest calls this after a skipped SetUp too. Without a company nothing was installed and
  // previousStop is still null, so there is nothing to put back. base was built on the raw company
  // pointer and is destroyed before the parent's TearDown runs.
  void TearDown() override {
    if (company) {
      base.reset();
      LiberaDMICalcoloTotaliDocs();
      SetProgramStopPolicy(previousStop);
      SetUtenteCorrenteProvider({});
    }
    ImportFixture::TearDown();
  }

 public:
  // What a device stages (the cases of the tables call them).
  void Collection(int payment, const QDate& day, const QString& amount) {
    Exec(
        "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, "
        "ImportoAssegno, Note ) VALUES ( '001', :k, 'C0001', 'R1', :d, 0, '' )",
        {{"k", payment}, {"d", QDateTime(day, QTime(10, 15))}});
    // KIncasso stays 11 while payment and amount vary, so Collection(1, ..., "50.00") and
    // Collection(2, ..., "20.00") are two collections under one register key. The payment key
    // links this row to the FVTMPIncassiDoc record above.
    Exec(
        "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, DataDocumento, "
        "ImportoIncasso, IdTipoMovimento, FlTipoIncasso ) VALUES ( '001', 11, :p, 0, 1, :d, :a, 'RD', 0 )",
        {{"p", payment}, {"a", amount}, {"d", QDateTime(QDate(2026, 2, 1), QTime(0, 0))}});
  }
  // The head's key is 7 whatever the number, which goes only into Numero. Row keys start at 71:
  // Request(70, 2) stages rows 71 and 72, Request(71, 3) stages 71 to 73, the first on TRP-18V and
  // the others on DAD-M6.
  void Request(int number, int rows) {
    StageHead("001", 7, tipodoc::kRichiestaReintegro);
    Exec("UPDATE FVTMPDocumentiT SET DataDocumento = :d, IdAgente1 = 'A1', Numero = :n WHERE KDocumentoT = 7",
         {{"d", QDateTime(QDate(2026, 3, 2), QTime(15, 30))}, {"n", number}});
    for (int r = 1; r <= rows; ++r) StageRow("001", 7, 70 + r, r == 1 ? "TRP-18V" : "DAD-M6");
  }
  void Inventory(const QDate& day) {
    StageHead("001", 9, tipodoc::kInventario);
    Exec("UPDATE FVTMPDocumentiT SET DataDocumento = :d WHERE KDocumentoT = 9", {{"d", QDateTime(day, QTime(0, 0))}});
    StageRow("001", 9, 91, "DAD-M6");
  }
  // The import is handed the dataset positioned on head 9. False can mean that the head is not
  // staged or that the import refused it, so a test expecting a refusal has to check the message
  // as well.
  bool ImportInventory(TFXzqvAgentiDMElaborazioni& m) {
    m.ApriDocumentiDispositivo("001");
    if (!m.cdsDocumentiT->Locate("KTesta", 9)) return false;
    return m.EseguiImportazioneInventario("001", "A1", "1/90", m.cdsDocumentiT);
  }
  QString Messages() { return messages.Texts().join(" | "); }
  void Change(const QString& sql) { Exec(sql); }

 protected:
  TDatiUtenteCorrente user;
  std::unique_ptr<TDMIBase> base;
  std::shared_ptr<ProgramStopPolicy> previousStop;
};

TEST_P(ReusedKeyTest, AnotherItemUnderAUsedKeyStaysStagedTheSameOneIsConsumedOnce) {
  using M = TFXzqvAgentiDMElaborazioni;
  const struct Case {
    const char* kind;
    // The lambdas reach the fixture through a ReusedKeyTest reference from a test class derived
    // from it. C++ does not allow protected members to be used that way, so the helpers they call
    // have to be public.
    std::function<void(ReusedKeyTest&)> first, other;
    std::function<bool(ReusedKeyTest&, M&)> run;
    int type;  // TipoElemento, FlTipoDocumento of the register
    int documentType;
    QString key;
    QStringList staged;  // what stays staged of the other item
    QString message;
    QString made;  // what the first one became, counted after each run
    long long madeCount;
  } cases[] = {
      {"collection",
       [](ReusedKeyTest& t) { t.Collection(1, QDate(2026, 6, 10), "50.00"); },
       [](ReusedKeyTest& t) { t.Collection(2, QDate(2026, 6, 12), "20.00"); },
       [](ReusedKeyTest&, M& m) {
         return m.EseguiImportazioneIncassi("001", "A1", QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
       },
       3,
       -1,
       "11",
       {"SELECT COUNT(*) FROM FVTMPIncassi WHERE KIncasso = 11 AND ImportoIncasso = 20",
        "SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE KIncassoDoc = 2"},
       "Incasso 11 del dispositivo 001: chiave già usata da un altro incasso",
       "SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'",
       1},
      {"request",
       [](ReusedKeyTest& t) { t.Request(70, 2); },
       [](ReusedKeyTest& t) { t.Request(71, 3); },
       [](ReusedKeyTest&, M& m) { return m.EseguiImportazioneRichiesteReintegro("001", "A1"); },
       1,
       410,
       "7",
       {"SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 7 AND Numero = 71",
        "SELECT COUNT(*) - 2 FROM FVTMPDocumentiR WHERE KDocumentoT = 7"},
       "Richiesta Reintegro <7> del dispositivo <001>: chiave già usata da un'altra richiesta",
       "SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro",
       2},
      // Number and day the same (a reset device restarts both): told apart
      // by the rows.
      {"request with the same number",
       [](ReusedKeyTest& t) { t.Request(70, 2); },
       [](ReusedKeyTest& t) { t.Request(70, 3); },
       [](ReusedKeyTest&, M& m) { return m.EseguiImportazioneRichiesteReintegro("001", "A1"); },
       1,
       410,
       "7",
       {"SELECT COUNT(*) - 2 FROM FVTMPDocumentiR WHERE KDocumentoT = 7"},
       "Richiesta Reintegro <7> del dispositivo <001>: chiave già usata da un'altra richiesta",
       "SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro",
       2},
      {"inventory of the same day",
       [](ReusedKeyTest& t) { t.Inventory(QDate(2026, 3, 7)); },
       [](ReusedKeyTest& t) {
         // Key and day equal the first inventory's; only the quantity of row 91 is changed, so a
         // comparison of the heads alone would take this for a re-send.
         t.Inventory(QDate(2026, 3, 7));
         t.Change("UPDATE FVTMPDocumentiR SET Quantita = 9 WHERE KDocumentoR = 91");
       },
       [](ReusedKeyTest& t, M& m) { return t.ImportInventory(m); },
       1,
       406,
       "9",
       {"SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoR = 91 AND Quantita = 9"},
       "Inventario <1/90>: chiave 9 già usata da un altro inventario",
       "SELECT COUNT(*) FROM InventarioGiacT",
       1},
      {"inventory",
       [](ReusedKeyTest& t) { t.Inventory(QDate(2026, 3, 7)); },
       [](ReusedKeyTest& t) { t.Inventory(QDate(2026, 9, 21)); },
       [](ReusedKeyTest& t, M& m) { return t.ImportInventory(m); },
       1,
       406,
       "9",
       {"SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 9",
        "SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoR = 91"},
       "Inventario <1/90>: chiave 9 già usata da un altro inventario",
       "SELECT COUNT(*) FROM InventarioGiacT",
       1},
  };
  // The cases share one database and the loop empties only the staging tables. The second request
  // case therefore starts with the very item the first one registered under key 7, and its two
  // made rows stay 2, not 4; the two inventory cases share their first item likewise. Change the
  // first item of one such case and its partner must change too, or the run that has to succeed
  // meets a different item under a used key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const QString registered = QString(
                                   "SELECT COUNT(*) FROM FVTavoImportati WHERE IdDispositivo = '001' AND "
                                   "TipoElemento = %1 AND FlTipoDocumento = %2 AND Chiave = '%3'")
                                   .arg(c.type)
                                   .arg(c.documentType)
                                   .arg(c.key);
    M m(nullptr, company.get());
    c.first(*this);
    ASSERT_TRUE(c.run(*this, m)) << Messages().toStdString();
    EXPECT_EQ(Count(registered), 1);
    EXPECT_EQ(Count(c.made), c.madeCount);

    // Another item under the same key: refused, staged with all its rows.
    messages.presenter->Clear();
    c.other(*this);
    EXPECT_FALSE(c.run(*this, m));
    EXPECT_TRUE(Messages().contains(c.message)) << Messages().toStdString();
    // The queries with "- 2" check that no row was lost: three staged rows give 3 - 2 = 1 and
    // pass, while two left give 0 and fail.
    for (const QString& staged : c.staged) EXPECT_GE(Count(staged), 1) << staged.toStdString();
    EXPECT_EQ(Count(registered), 1);
    EXPECT_EQ(Count(c.made), c.madeCount);
    // Refused again at the next run: nothing is lost.
    messages.presenter->Clear();
    // Nothing is staged again before this run, so the same refusal shows that the item was still
    // there and that the first refusal did not register it.
    EXPECT_FALSE(c.run(*this, m));
    EXPECT_TRUE(Messages().contains(c.message)) << Messages().toStdString();

    // The office removes it; the first item sent again is consumed once.
    for (const char* t : {"FVTMPIncassi", "FVTMPIncassiDoc", "FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD"})
      Exec(QString("DELETE FROM %1").arg(t));
    // The refusals above left the very text that is checked below to be absent.
    messages.presenter->Clear();
    c.first(*this);
    c.run(*this, m);
    EXPECT_FALSE(Messages().contains("chiave già usata")) << Messages().toStdString();
    // Collections have their heads in one table and documents in the other, so the sum serves
    // every case.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi") + Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 0);
    EXPECT_EQ(Count(registered), 1);
    EXPECT_EQ(Count(c.made), c.madeCount);
  }
}

// With the code and the name equal, only PartitaIVA tells the two customers apart.
TEST_P(ReusedKeyTest, ANewCustomerWithoutIdUGUnderAUsedCodeStaysStaged) {
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  const QString registered = "SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 2 AND Chiave = 'S0001'";
  StageCustomer("001", "CN", "S0001", "", {{"RagioneSociale", "Bar Centrale"}, {"PartitaIVA", "01234567890"}});
  ASSERT_TRUE(m.EseguiImportazioneClienti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(Count(registered), 1);
  // Taken after the first import, so the later comparisons hold whatever customers the company
  // already had.
  const long long clienti = Count("SELECT COUNT(*) FROM Clienti");

  messages.presenter->Clear();
  StageCustomer("001", "CN", "S0001", "", {{"RagioneSociale", "Bar Centrale"}, {"PartitaIVA", "09876543210"}});
  EXPECT_FALSE(m.EseguiImportazioneClienti("001", "A1"));
  EXPECT_TRUE(Messages().contains("Cliente nuovo <S0001>: chiave già usata da un altro cliente"))
      << Messages().toStdString();
  // Selecting by the second PartitaIVA proves that the refused customer itself is still staged,
  // unaltered.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti WHERE IdConto = 'S0001' AND PartitaIVA = '09876543210'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti"), clienti);
  EXPECT_EQ(Count(registered), 1);

  // The same customer again: a re-send, consumed.
  Exec("DELETE FROM FVTMPClienti");
  messages.presenter->Clear();
  StageCustomer("001", "CN", "S0001", "", {{"RagioneSociale", "Bar Centrale"}, {"PartitaIVA", "01234567890"}});
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1"));
  EXPECT_TRUE(Messages().contains(importmsg::ClienteNuovoGiaImportato("S0001"))) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti"), clienti);
}

// Two importers on one staged request or inventory: the second waits for the
// first's registration and meets the item as imported, without an error.
TEST_P(ReusedKeyTest, TheSecondImporterMeetsTheFirstsItemAsImported) {
  const struct {
    const char* import;
    const char* pause;
    std::function<void(ReusedKeyTest&)> stage;
    QString made;
    long long madeCount;
    QString already;
  } cases[] = {
      {"reintegro", "reintegro", [](ReusedKeyTest& t) { t.Request(70, 2); },
       "SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro", 2,
       "MSG Richiesta Reintegro <7> del dispositivo <001> già importata"},
      {"inventario", "inventario", [](ReusedKeyTest& t) { t.Inventory(QDate(2026, 3, 7)); },
       "SELECT COUNT(*) FROM InventarioGiacT", 1, "MSG Inventario <1/90> già importato"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.import);
    c.stage(*this);
    const QStringList common{QString::number(company->TipoDataBase()), "001", "A1", c.import};
    // Each to its pause: the first holds its registration uncommitted, the
    // second has read the staged item and is about to register it.
    const auto paused = [&](QProcess& p, const QString& point) {
      // The helper takes its arguments by position: database type, device, agent, import, pause
      // point, then the connection parameters.
      p.start(TAVO_IMPORT_HELPER, QStringList(common) << point << company->Params());
      EXPECT_TRUE(p.waitForStarted());
      QByteArray out;
      // The marker may arrive in pieces, so the output is gathered until it is complete, the
      // process ends or 30 seconds pass without output. What is read here is gone from the
      // process, so a later readAll returns only what follows the pause.
      while (!out.contains("PAUSA " + point.toUtf8()) && p.state() == QProcess::Running && p.waitForReadyRead(30000))
        out += p.readAll();
      return out.contains("PAUSA " + point.toUtf8());
    };
    QProcess first, second;
    // The order matters: the first must already hold its uncommitted registration when the second
    // reads the item, which then still looks staged.
    ASSERT_TRUE(paused(first, c.pause));
    ASSERT_TRUE(paused(second, QString("registra ") + c.pause));
    // The second goes on before the first, so that it runs into the registration still held;
    // released the other way round, it could find it committed and never wait.
    second.write("avanti\n");
    second.closeWriteChannel();
    // Gives the second up to half a second to reach its wait. It is not expected to finish, so the
    // result is not checked.
    second.waitForFinished(500);
    first.write("avanti\n");
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray secondOut = second.readAll();
    EXPECT_TRUE(secondOut.contains(c.already.toUtf8())) << secondOut.toStdString();
    EXPECT_FALSE(secondOut.contains("Errore")) << secondOut.toStdString();
    EXPECT_FALSE(secondOut.contains("ERRORE")) << secondOut.toStdString();
    // Two importers, one result: the request's two rows give 2, where a double import would give
    // 4.
    EXPECT_EQ(Count(c.made), c.madeCount);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 0);
  }
}

TAVO_INSTANTIATE_BACKENDS(ReusedKeyTest);
