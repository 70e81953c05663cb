// Restock requests and vehicle inventories on the DEMO company, both backends.

#include "ImportFixture.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/DMI_SFvb.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

#include <QSet>

using namespace importtest;

namespace {

// Fails the removal of one staged document, as a database error would.
class FailingRemoval : public TFXzqvAgentiDMElaborazioni {
 public:
  using TFXzqvAgentiDMElaborazioni::TFXzqvAgentiDMElaborazioni;
  // Staged head whose removal throws. The initial -1 matches no head staged here, so until a test
  // sets it the class behaves like its base.
  int failing = -1;
  // Throws before the base method removes anything. The staged rows of that head are then still
  // there, and whatever the import wrote for it is left to the import's own rollback.
  int EliminaDocumentoTMP(const QString& IdDispositivo, int AKTesta) override {
    if (AKTesta == failing) throw XException("Errore di prova in eliminazione");
    return TFXzqvAgentiDMElaborazioni::EliminaDocumentoTMP(IdDispositivo, AKTesta);
  }
};

}  // namespace

// Each test stages heads, rows and details for device 001, runs one import method of the module,
// then checks the result tables, what is left staged, the register of imported items and the exact
// message texts. The common ground is agent A1 with vehicle V1, whose warehouse 5 reappears in the
// inventories.
class ImportReintegriTest : public ImportFixture {
 protected:
  // The base SetUp comes first because it provides company; without one the test is skipped before
  // any statement is run on it.
  void SetUp() override {
    ImportFixture::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    Device("001", "A1");
    Exec("INSERT INTO FVAutomezzi ( IdAutomezzo, DsAutomezzo, IdMagazzino ) VALUES ( 'V1', 'Furgone', 5 )");
    Exec("UPDATE FVAgenti SET IdAutomezzo = 'V1' WHERE IdAgente = 'A1'");
  }
  // Row keys are head * 10 + r, so head 7 with 3 rows gets 71, 72 and 73; more than ten rows would
  // run into the keys of the next head. The first row is TRP-18V and the others DAD-M6, and rows =
  // 0 stages a bare head. The time 15:30 is there so a test can see that the request drops it.
  void StageRequest(int head, int rows) {
    StageHead("001", head, tipodoc::kRichiestaReintegro);
    Exec("UPDATE FVTMPDocumentiT SET DataDocumento = :d, IdAgente1 = 'A1' WHERE KDocumentoT = :k",
         {{"d", QDateTime(QDate(2026, 3, 2), QTime(15, 30))}, {"k", head}});
    for (int r = 1; r <= rows; ++r) StageRow("001", head, head * 10 + r, r == 1 ? "TRP-18V" : "DAD-M6");
  }
  // Stages the head only; the tests add rows and details themselves, because quantities, units and
  // lots differ from case to case.
  void StageInventory(int head, const QDate& date) {
    StageHead("001", head, tipodoc::kInventario);
    Exec("UPDATE FVTMPDocumentiT SET DataDocumento = :d WHERE KDocumentoT = :k",
         {{"d", QDateTime(date, QTime(0, 0))}, {"k", head}});
  }
  // Places the module's own dataset on the head before handing it to the import. The third
  // argument is the document's label in the messages: head 5 becomes "1/50". A head that is not
  // found fails the test but does not stop it.
  bool Inventory(TFXzqvAgentiDMElaborazioni& m, int head) {
    m.ApriDocumentiDispositivo("001");
    EXPECT_TRUE(m.cdsDocumentiT->Locate("KTesta", head));
    return m.EseguiImportazioneInventario("001", "A1", QString("1/%1").arg(head * 10), m.cdsDocumentiT);
  }
  QString Scalar(const QString& sql) { return company->ScalarValue(sql).toString(); }
  QString Messages() { return messages.Texts().join(" | "); }
};

// Head 7 becomes requests while head 8, an order staged beside it, must stay where it is.
TEST_P(ImportReintegriTest, ARequestOfThreeRowsBecomesThreeRequestRows) {
  // Lot management on TRP-18V alone, together with the base lot BASE, explains the expected lots
  // below: its request row carries BASE, the DAD-M6 rows carry none.
  Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'TRP-18V'");
  SetOptions("SLOT", "01", "IdLottoBase=BASE");
  StageRequest(7, 3);
  // A detail under row 71, so that the removal is checked in all three staging tables.
  StageDetail("001", 71, 711);
  StageHead("001", 8, tipodoc::kOrdineCliente);  // an order: left to the document import
  StageRow("001", 8, 81);
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_TRUE(m.EseguiImportazioneRichiesteReintegro("001", "A1")) << Messages().toStdString();

  QSqlQuery q = company->ExecSQL(
      "SELECT IDGUI, IdProdotto, IdLotto, IdVariante, Anno, Numero, DataDocumento, "
      "DataRichiesta, Quantita FROM FVTMPTavoAgentiRicReintegro ORDER BY IdProdotto");
  QSet<QString> guids;
  QStringList products;
  while (q.next()) {
    const QString guid = q.value(0).toString();
    // 36 characters of GUID text plus the two braces.
    EXPECT_EQ(guid.size(), 38);
    EXPECT_TRUE(guid.startsWith('{') && guid.endsWith('}')) << guid.toStdString();
    // A set drops repeats, so its size of 3 below proves that no two rows share a GUID.
    guids << guid;
    products << q.value(1).toString() + "/" + q.value(2).toString() + "/" + q.value(3).toString();
    EXPECT_EQ(q.value(4).toInt(), 2026);
    EXPECT_EQ(q.value(5).toInt(), 70);
    // Staged at 15:30, expected at midnight: only the day survives.
    EXPECT_EQ(q.value(6).toDateTime(), QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    EXPECT_EQ(q.value(8).toDouble(), 2.0);
  }
  EXPECT_EQ(guids.size(), 3);
  // Product, lot and variant joined by slashes. The two DAD-M6 entries are equal, so their order
  // within the sort does not matter.
  EXPECT_EQ(products, (QStringList{"DAD-M6//", "DAD-M6//", "TRP-18V/BASE/"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 7"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoT = 7"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiD"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 8"), 1);
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 1 AND FlTipoDocumento = 410 AND Chiave = '7'"),
      1);
  EXPECT_EQ(messages.Texts(), QStringList{"Generata Richiesta Reintegro Dispositivo <001> - Agente <A1>"});

  // Nothing more on a second run; the same request sent again is discarded.
  messages.presenter->Clear();
  // With no request left staged the run still answers true: nothing to do is not a failure.
  EXPECT_TRUE(m.EseguiImportazioneRichiesteReintegro("001", "A1"));
  EXPECT_TRUE(messages.Texts().isEmpty());
  // The same keys as before. The register already holds key 7, so the head is removed from staging
  // and the request rows stay at 3 instead of becoming 6.
  StageRequest(7, 3);
  EXPECT_TRUE(m.EseguiImportazioneRichiesteReintegro("001", "A1"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 7"), 0);
}

// Three heads for three outcomes: 7 will fail, 8 will succeed and 9 has no rows. The first run
// must stop before it touches any of them.
TEST_P(ImportReintegriTest, WithoutTheCentralWarehouseOrWithAFailingRequest) {
  StageRequest(7, 1);
  StageRequest(8, 2);
  StageRequest(9, 0);  // no rows: removed without a request
  // Warehouse 0 counts as not defined: one message, the answer false, and all three heads still
  // staged.
  SetOptions("SFVT", "01", "IdMagazzino=0");
  TFXzqvAgentiDMElaborazioni plain(nullptr, company.get());
  EXPECT_FALSE(plain.EseguiImportazioneRichiesteReintegro("001", "A1"));
  EXPECT_EQ(messages.Texts(), QStringList{"Magazzino centrale non definito in configurazione tentata vendita"});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT"), 3);

  // A request that fails is rolled back and reported; the next one still goes.
  SetOptions("SFVT", "01", "IdMagazzino=1");
  messages.presenter->Clear();
  FailingRemoval m(nullptr, company.get());
  m.failing = 7;
  // One failed request is enough for false, even though head 8 went through.
  EXPECT_FALSE(m.EseguiImportazioneRichiesteReintegro("001", "A1"));
  EXPECT_EQ(messages.Texts(), (QStringList{"Elaborazione Documenti: Errore di prova in eliminazione",
                                           "Generata Richiesta Reintegro Dispositivo <001> - Agente <A1>"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE Numero = 70"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE Numero = 80"), 2);
  // Head 7 and its row are still staged, so a later run can take them up again.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 7"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoT = 7"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT IN ( 8, 9 )"), 0);
  // The single entry belongs to head 8. Head 7 lost its own in the rollback, and head 9 was
  // removed without being registered.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 1);

  // An agent the module does not know fails its requests.
  messages.presenter->Clear();
  // Head 7, left over from the failed run, is the request that fails here.
  EXPECT_FALSE(plain.EseguiImportazioneRichiesteReintegro("001", "ZZ"));
  EXPECT_EQ(messages.Texts(), QStringList{"Elaborazione Documenti: Errore in lettura agente <ZZ>"});
}

TEST_P(ImportReintegriTest, AnInventoryOfTheVehiclesWarehouseInThePrimaryUnit) {
  // The warehouse is padded to three digits, month and day are not padded: 7 March 2024 gives
  // 202437, 12 November gives 20241112.
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::CodiceInventario(5, QDate(2024, 3, 7)), "INVAG005-202437");
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::CodiceInventario(12, QDate(2025, 1, 1)), "INVAG012-202511");
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::CodiceInventario(0, QDate(2024, 11, 12)), "INVAG000-20241112");

  Exec(
      "INSERT INTO Articoli ( IdProdotto, DsProdotto, IdUm1, IdUM2, FattConv12 ) VALUES ( 'CONF6', 'Confezione', "
      "'NR', 'CF', 6 )");
  StageInventory(5, QDate(2024, 3, 7));
  // The row counts in CF, the second unit, at 6 NR each. The inventory is kept in NR, so 2 x 6 =
  // 12 is expected below.
  StageRow("001", 5, 51, "CONF6");  // 2 boxes of 6
  Exec("UPDATE FVTMPDocumentiR SET IdUm = 'CF' WHERE KDocumentoR = 51");
  // With details present the inventory gets one row per lot, each with the detail's quantity of 1,
  // instead of one row with the quantity of the staged row.
  StageRow("001", 5, 52, "DAD-M6");  // two lots of one
  StageDetail("001", 52, 521, "L1");
  StageDetail("001", 52, 522, "L2");
  StageInventory(6, QDate(2024, 3, 7));
  StageRow("001", 6, 61, "DAD-M6");

  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_TRUE(Inventory(m, 5)) << Messages().toStdString();
  EXPECT_EQ(Scalar("SELECT DsCodInventario FROM InventarioGiacT WHERE IdCodInventario = 'INVAG005-202437'"),
            "Inventario al 07/03/2024");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiacT WHERE IdCodInventario = 'INVAG005-202437' AND FlChiusura = 1"),
            1);
  // Only the start and the end of the note are compared; the text between them is not known to the
  // test.
  EXPECT_TRUE(Scalar("SELECT Note FROM InventarioGiacT").startsWith("Inventario Tavo Agenti \ndel "));
  EXPECT_TRUE(Scalar("SELECT Note FROM InventarioGiacT")
                  .endsWith(" con data inventario 07/03/2024\n Agente : A1 Dispositivo : 001"));
  EXPECT_EQ(Scalar("SELECT Esistenza FROM InventarioGiac WHERE IdProdotto = 'CONF6'").toDouble(), 12.0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiac WHERE IdProdotto = 'DAD-M6' AND IdMagazzino = 5 AND "
                  "Esistenza = 1 AND IdCodInventario = 'INVAG005-202437'"),
            2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 5"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiD"), 0);
  EXPECT_EQ(messages.Texts(), QStringList{"Generato inventario da <1/50>\r\n"});

  // A second one that day.
  EXPECT_TRUE(Inventory(m, 6));
  // Same warehouse and same day give the same code, which head 5 has already taken, so head 6 gets
  // the suffix -2.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiac WHERE IdCodInventario = 'INVAG005-202437-2'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE FlTipoDocumento = 406"), 2);
}

// The standard module writes the same inventory under its own code and note,
// and registers it like the agents' module: neither imports it again.
TEST_P(ImportReintegriTest, TheStandardModulesInventoryCodeAndNote) {
  // Unlike the agents' code this one has no warehouse, and month and day are padded to two digits.
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::CodiceInventarioStandard(QDate(2024, 3, 7)), "INVFV20240307");
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::CodiceInventarioStandard(QDate(2025, 11, 21)), "INVFV20251121");
  StageInventory(5, QDate(2024, 3, 7));
  StageRow("001", 5, 51, "DAD-M6");
  TDMISFvb m(nullptr, company.get());
  EXPECT_TRUE(Inventory(m, 5)) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiac WHERE IdCodInventario = 'INVFV20240307' AND IdMagazzino = 5"),
            1);
  const QString note = Scalar("SELECT Note FROM InventarioGiacT WHERE IdCodInventario = 'INVFV20240307'");
  EXPECT_TRUE(note.startsWith("Inventario generato dalla procedura di Riallineamento dati ZT4Mobile\nil "))
      << qPrintable(note);
  EXPECT_TRUE(note.endsWith(" con data inventario 07/03/2024")) << qPrintable(note);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE FlTipoDocumento = 406"), 1);

  // Sent again: the agents' module meets it as imported.
  StageInventory(5, QDate(2024, 3, 7));
  StageRow("001", 5, 51, "DAD-M6");
  messages.presenter->Clear();
  TFXzqvAgentiDMElaborazioni agenti(nullptr, company.get());
  // Answers true although nothing is written: an inventory already in the register is reported,
  // not treated as an error.
  EXPECT_TRUE(Inventory(agenti, 5));
  EXPECT_EQ(messages.Texts(), QStringList{importmsg::InventarioGiaImportato("1/50")});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiacT"), 1);
}

// The inventory must be written whole or not at all, and a failed one must stay staged for another
// attempt.
TEST_P(ImportReintegriTest, AFailureWritingARowLeavesNothingOfTheInventory) {
  StageInventory(5, QDate(2024, 3, 7));
  StageRow("001", 5, 51, "DAD-M6");
  StageRow("001", 5, 52, "TRP-18V");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  int rows = 0;
  // The module calls this hook with the name of the point it has reached. Throwing at the second
  // RigaInventario lets the first row pass, so there is work to undo. The lambda holds rows by
  // reference, so rows must outlive its use.
  m.SetPuntoDiPausa([&](const QString& p) {
    if (p == "RigaInventario" && ++rows == 2) throw XException("Errore di prova in scrittura");
  });
  EXPECT_FALSE(Inventory(m, 5));
  EXPECT_EQ(messages.Texts(), QStringList{"Elaborazione inventario: Errore di prova in scrittura"});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiac"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiacT"), 0);
  // Both staged rows are still there and nothing is registered; otherwise the next run would find
  // nothing to import or take the inventory for a duplicate.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoT = 5"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 0);
  // The next run writes it.
  m.SetPuntoDiPausa({});
  // The same module object is used again, so the failed run must not have left it in a state that
  // blocks the next one.
  EXPECT_TRUE(Inventory(m, 5));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InventarioGiac"), 2);
}

TAVO_INSTANTIATE_BACKENDS(ImportReintegriTest);
