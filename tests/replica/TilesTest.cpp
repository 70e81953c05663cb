// The dashboard's tile manager: which tiles a user sees and in which order,
// the access rules, the figures of a refresh, the stored configuration.
#include "replica/DMI_Tiles.h"
#include "replica/dlgNotificationDetail.h"
#include "replica/dlgTileConfig.h"
#include "replica/DemoLook.h"
#include "replica/Tile.h"
#include "ReplicaTestHelpers.h"
#include "framework/shell/ResourceArchive.h"

#include <QTemporaryDir>

#include "framework/controls/KDBGriglia.h"
#include "framework/shell/MdiMainBase.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"
#include "support/TestBackends.h"
#include "support/TestLoginDatabase.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tavotest::CompanyDatabaseTest;

// A frame that keeps its tiles as plain objects.
class RecordingFrame : public TXTileFrameLink {
 public:
  // The vector keeps ownership and the caller gets a plain pointer, good until Clear. Growing the
  // vector moves the unique_ptrs, not the objects, so earlier pointers stay valid.
  QObject* AddTile(int tipoTile) override {
    tiles.push_back(std::make_unique<QObject>());
    tiles.back()->setProperty("TipoTile", tipoTile);
    return tiles.back().get();
  }
  void Clear() override { tiles.clear(); }
  // IdTile is not set by this class: the manager writes it on each object after AddTile. The order
  // is that of the AddTile calls.
  QStringList Ids() const {
    QStringList ids;
    for (const auto& t : tiles) ids << t->property("IdTile").toString();
    return ids;
  }
  std::vector<std::unique_ptr<QObject>> tiles;
};

namespace {

using replicatest::MessageOf;

// Both texts go into the JSON unescaped, so neither may hold a double quote or a backslash. The
// two-argument arg() replaces in one pass, so a "%2" inside `sql` would stay as it is. With SELECT
// '22' the value is 22 and the hint "valore 22".
QString FigureScript(const QString& title, const QString& sql) {
  return QStringLiteral(R"({"Values": [{"ValueName": "N", "ValueType": "Testo"}], "SQL": "%1", "Titolo": "%2",
    "Valore": "N", "Hint": "valore {N}", "NoCache": true})")
      .arg(sql, title);
}

}  // namespace

TEST(TileConfigText, SectionsReadAndWrittenKeepingTheOthers) {
  const QString stored =
      QStringLiteral("[Form1]\r\nLeft=10\r\n[Ordered]\r\nT2\r\nT1\r\n[Hidden]\r\nT3\r\n[Griglia]\r\nCol=1");
  QStringList ordered, hidden;
  LeggiSezioniTile(stored, ordered, hidden);
  EXPECT_EQ(ordered, (QStringList{QStringLiteral("T2"), QStringLiteral("T1")}));
  EXPECT_EQ(hidden, QStringList{QStringLiteral("T3")});
  // The two tile sections move to the front whatever their place in the stored text. The others
  // follow in their old order, here [Form1] and then [Griglia].
  const QString written = ScriviSezioniTile(stored, {QStringLiteral("T4"), QStringLiteral("T1")},
                                            {QStringLiteral("T2"), QStringLiteral("T3")});
  EXPECT_EQ(written, QStringLiteral(
                         "[Ordered]\r\nT4\r\nT1\r\n[Hidden]\r\nT2\r\nT3\r\n[Form1]\r\nLeft=10\r\n[Griglia]\r\nCol=1"));
  // `ordered` still holds T2 and T1 from the first reading, so this also shows that the lists are
  // replaced and not added to.
  LeggiSezioniTile(written, ordered, hidden);
  EXPECT_EQ(ordered, (QStringList{QStringLiteral("T4"), QStringLiteral("T1")}));
  // Both headings are written even when a list is empty, and no line break follows the last line.
  EXPECT_EQ(ScriviSezioniTile(QString(), {}, {QStringLiteral("T1")}), QStringLiteral("[Ordered]\r\n[Hidden]\r\nT1"));

  // A fixed moment, compared with two values of "today": on the same day the text is the time, on
  // the next one the date. DateToStr builds the expected date, so the check follows the format
  // settings in force.
  const QDateTime now(QDate(2026, 3, 18), QTime(9, 5, 7));
  EXPECT_EQ(TestoDataOraTile(now, QDate(2026, 3, 18)), QStringLiteral("09:05:07"));
  EXPECT_EQ(TestoDataOraTile(now, QDate(2026, 3, 19)), DateToStr(QDate(2026, 3, 18)));
}

// Two databases serve each case: the login database holds the tiles, their areas and the user's
// stored configuration, the company one holds the access rules and the data that figures may
// query. The current user is state outside the fixture, so SetUp sets it again for every case.
// After SetUp the tiles in view are T2, T1 and T4, in that order.
class TilesTest : public CompanyDatabaseTest {
 protected:
  // Asks for a company without the DEMO rows. The access rule added in SetUp is then the only one,
  // which the detail case counts on when it expects one row.
  TilesTest() : CompanyDatabaseTest(false) {}
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // GTEST_SKIP in the base only returns from the base's SetUp, so this one has to stop by itself
    // when there is no database.
    if (!company) return;
    login = tavotest::OpenLoginDatabase(*db);
    tavotest::SeedLoginDatabase(*login, {});
    // Code 1 and "DEMO" are also written out in the SQL of SetPosizioni and Posizioni, so they
    // have to change together.
    UtenteCorrente().Codice = 1;
    UtenteCorrente().DatiDitta.Id = QStringLiteral("DEMO");
    UtenteCorrente().ScelteABL = {QStringLiteral("AGEN0001"), QStringLiteral("AGEN0002"), QStringLiteral("AGEN0003"),
                                  QStringLiteral("AGEN0004")};
    tavotest::InsertRow(*login, "TilesAree", {{"IdTileArea", 2}, {"DsTileArea", "Vendite"}});
    tavotest::InsertRow(*login, "TilesAree", {{"IdTileArea", 3}, {"DsTileArea", "Magazzino"}});
    // T1, T2 and T3 belong to area 2 and T4 to area 3. The area reaches the frame as the tile's
    // type, hence the 3 expected for T4.
    for (int i = 1; i <= 4; ++i) AddTileRow(i, i == 4 ? 3 : 2);
    // Every user may use everything, unless a rule below says otherwise.
    tavotest::InsertRow(
        *company, "Accessi",
        {{"IdUtente", 0}, {"Programma", ""}, {"DsProgramma", ""}, {"TipoAccesso", 0}, {"Visibilita", 0}});
    // One tile of each kind: T2 and T1 placed by the user, T3 hidden, T4 in neither list. [Altro]
    // is not about tiles and must survive every write.
    SetPosizioni(QStringLiteral("[Ordered]\r\nT2\r\nT1\r\n[Hidden]\r\nT3\r\n[Altro]\r\nChiave=1"));
  }
  // The manager goes first, as it was given the company connection that the base then closes. This
  // also runs for a skipped case, or one that already ended the manager, so Termina is called here
  // with no manager present.
  void TearDown() override {
    TDMITiles::Termina();
    login.reset();
    CompanyDatabaseTest::TearDown();
  }
  // Everything follows from the number: 2 gives T2, "Figura 2", the choice AGEN0002 and the query
  // SELECT '22', since arg() replaces both "%1". The value thus tells which tile computed it.
  // Numbers above 9 would give a choice one character longer.
  void AddTileRow(int i, int area) {
    tavotest::InsertRow(
        *login, "Tiles",
        {{"IdTile", QStringLiteral("T%1").arg(i)},
         {"IdTileArea", area},
         {"TileData", FigureScript(QStringLiteral("Figura %1").arg(i), QStringLiteral("SELECT '%1%1'").arg(i))},
         {"SceltaMenu", QStringLiteral("AGEN000%1").arg(i)},
         {"DsTile", QStringLiteral("Figura %1").arg(i)}});
  }
  // An UPDATE creates nothing: the row for user 1 has to come from the seeding in SetUp.
  void SetPosizioni(const QString& text) {
    login->ExecSQL(
        QStringLiteral(
            "UPDATE UtentiDitte SET Posizioni = :P WHERE IdApplicazione = 1 AND IdUtente = 1 AND IdDitta = 'DEMO'"),
        {{QStringLiteral(":P"), text}});
  }
  // The marker text sets a missing row apart from a row whose text is empty.
  QString Posizioni() {
    QSqlQuery q = login->ExecSQL(QStringLiteral(
        "SELECT Posizioni FROM UtentiDitte WHERE IdApplicazione = 1 AND IdUtente = 1 AND IdDitta = 'DEMO'"));
    return q.next() ? q.value(0).toString() : QStringLiteral("<nessuna riga>");
  }
  std::unique_ptr<TXDatabase> login;
  RecordingFrame frame;
};

TEST_P(TilesTest, OrderedTilesFirstThenNewOnesWithoutHiddenOrForbidden) {
  TDMITiles::InizializzaTiles(&frame, company.get());
  // T2 and T1 come in the stored order, T3 is hidden, and T4, in neither list, goes to the end.
  EXPECT_EQ(frame.Ids(), (QStringList{QStringLiteral("T2"), QStringLiteral("T1"), QStringLiteral("T4")}));
  EXPECT_EQ(frame.tiles[2]->property("TipoTile").toInt(), 3);
  EXPECT_EQ(frame.tiles[0]->property("Titolo").toString(), QStringLiteral("Figura 2"));
  EXPECT_EQ(frame.tiles[0]->property("SceltaMenu").toString(), QStringLiteral("AGEN0002"));
  // Only one manager may exist at a time, so each new start below comes after a Termina.
  EXPECT_EQ(MessageOf([&] { TDMITiles::InizializzaTiles(&frame, company.get()); }),
            QStringLiteral("Gestione tile già inizializzata!"));
  TDMITiles::Termina();

  // The user's rule on T1's exact choice (3) wins over every user's on its module (0).
  tavotest::InsertRow(
      *company, "Accessi",
      {{"IdUtente", 1}, {"Programma", "AGEN0001"}, {"DsProgramma", ""}, {"TipoAccesso", 3}, {"Visibilita", 0}});
  tavotest::InsertRow(
      *company, "Accessi",
      {{"IdUtente", 0}, {"Programma", "AGEN"}, {"DsProgramma", ""}, {"TipoAccesso", 0}, {"Visibilita", 0}});
  // Emptied so that Ids lists just what the next start adds.
  frame.Clear();
  TDMITiles::InizializzaTiles(&frame, company.get());
  EXPECT_EQ(frame.Ids(), (QStringList{QStringLiteral("T2"), QStringLiteral("T4")}));
  // A choice the user has not enabled is never shown.
  TDMITiles::Termina();
  // T1 is still barred by the rule added above and T3 is still hidden, so without T4 only T2 is
  // left.
  UtenteCorrente().ScelteABL.removeAll(QStringLiteral("AGEN0004"));
  frame.Clear();
  TDMITiles::InizializzaTiles(&frame, company.get());
  EXPECT_EQ(frame.Ids(), QStringList{QStringLiteral("T2")});
}

TEST_P(TilesTest, ConfigurationWrittenKeepsTheUsersOtherSections) {
  TDMITiles* tiles = TDMITiles::InizializzaTiles(&frame, company.get());
  // T3 stays hidden and T2 joins it, while T4 gets a place of its own: all four tiles are now in
  // one list or the other.
  tiles->WriteTileConfig({QStringLiteral("T4"), QStringLiteral("T1")}, {QStringLiteral("T2"), QStringLiteral("T3")});
  EXPECT_EQ(Posizioni(), QStringLiteral("[Ordered]\r\nT4\r\nT1\r\n[Hidden]\r\nT2\r\nT3\r\n[Altro]\r\nChiave=1"));
  QStringList ordered, hidden;
  tiles->ReadTileConfig(ordered, hidden);
  EXPECT_EQ(ordered, (QStringList{QStringLiteral("T4"), QStringLiteral("T1")}));
  // Every tile hidden: an empty "[Ordered]", and a reload shows nothing.
  tiles->WriteTileConfig({}, {QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4")});
  EXPECT_TRUE(Posizioni().startsWith(QStringLiteral("[Ordered]\r\n[Hidden]\r\nT1")));
  tiles->RicaricaTiles();
  EXPECT_TRUE(frame.Ids().isEmpty());
  // A user without a row stores nothing.
  UtenteCorrente().Codice = 99;
  tiles->WriteTileConfig({QStringLiteral("T1")}, {});
  UtenteCorrente().Codice = 1;
  EXPECT_TRUE(Posizioni().contains(QStringLiteral("[Hidden]\r\nT1")));
}

TEST_P(TilesTest, RefreshFillsEveryTileAndReloadWaitsForIt) {
  // These two calls must come before any start, as they check the errors raised when no manager
  // exists.
  EXPECT_EQ(MessageOf([] { TDMITiles::AvviaAggiornamentoTile(); }), QStringLiteral("Gestione tile non inizializzata!"));
  EXPECT_EQ(MessageOf([] { TDMITiles::GetInstance(); }), QStringLiteral("Istanza non inizializzata!"));
  // A refused start must leave no manager behind, or the next line would raise "Gestione tile già
  // inizializzata!".
  EXPECT_EQ(MessageOf([&] { TDMITiles::InizializzaTiles(&frame, nullptr); }),
            QStringLiteral("Inizializzazione tile; SQLConnection non impostata!"));
  TDMITiles* tiles = TDMITiles::InizializzaTiles(&frame, company.get());
  // In milliseconds: 305 seconds, or five minutes and five seconds.
  EXPECT_EQ(tiles->Timer()->interval(), 305000);
  TDMITiles::AvviaAggiornamentoTile();
  EXPECT_TRUE(tiles->Timer()->isActive());
  // The figures arrive while qWait lets events through, so the loop polls for up to 20 seconds. It
  // watches the last tile, and the checks below count on the others being filled by then.
  QElapsedTimer waited;
  waited.start();
  while (frame.tiles.back()->property("Valore").toString().isEmpty() && waited.elapsed() < 20000) QTest::qWait(10);
  // The first tile is T2, because of the stored order, and its query gives 22.
  EXPECT_EQ(frame.tiles[0]->property("Valore").toString(), QStringLiteral("22"));
  EXPECT_EQ(frame.tiles[1]->property("Valore").toString(), QStringLiteral("11"));
  EXPECT_EQ(frame.tiles[2]->property("Hint").toString(), QStringLiteral("valore 44"));
  // Eight characters is the length of a time such as 09:05:07.
  EXPECT_EQ(frame.tiles[0]->property("DataOra").toString().size(), 8) << "computed today: the time";

  // A figure of yesterday shows its date.
  TNotificationScriptResult old;
  old.FTitle = QStringLiteral("Vecchia");
  old.FValue = QStringLiteral("5");
  old.FLastUpdated = QDateTime(QDate::currentDate().addDays(-1), QTime(10, 0));
  // Hands the result straight to the tile without running a query, so the date can be chosen
  // freely.
  tiles->AggiornaTile(frame.tiles[0].get(), old);
  EXPECT_EQ(frame.tiles[0]->property("DataOra").toString(), DateToStr(QDate::currentDate().addDays(-1)));
  EXPECT_EQ(frame.tiles[0]->property("Titolo").toString(), QStringLiteral("Vecchia"));

  // One tile refreshed on its own, synchronously.
  tiles->TileRefresh(frame.tiles[1].get());
  EXPECT_EQ(frame.tiles[1]->property("Valore").toString(), QStringLiteral("11"));

  // A reload while a refresh runs waits for it, then shows the new set.
  AddTileRow(5, 2);
  UtenteCorrente().ScelteABL << QStringLiteral("AGEN0005");
  tiles->AggiornaTiles();
  // RecordingFrame::Clear destroys the tile objects, so a refresh that still has results to write
  // to them must be over before the frame is emptied.
  tiles->RicaricaTiles();
  EXPECT_EQ(frame.Ids(),
            (QStringList{QStringLiteral("T2"), QStringLiteral("T1"), QStringLiteral("T4"), QStringLiteral("T5")}));
  EXPECT_TRUE(tiles->Timer()->isActive());
  // Nothing here asks for a refresh, and the timer's 305 seconds are far longer than this wait. A
  // value that arrives in time was therefore started by the reload itself.
  waited.restart();
  while (frame.tiles.back()->property("Valore").toString().isEmpty() && waited.elapsed() < 20000) QTest::qWait(10);
  EXPECT_EQ(frame.tiles.back()->property("Valore").toString(), QStringLiteral("55"));
}

TEST_P(TilesTest, ConfigurationDialogDrivenAsAUserWould) {
  // A stored identifier without a tile is dropped.
  SetPosizioni(QStringLiteral("[Ordered]\r\nT2\r\nT9\r\nT1\r\n[Hidden]\r\nT3\r\n[Altro]\r\nChiave=1"));
  TDMITiles* tiles = TDMITiles::InizializzaTiles(&frame, company.get());
  TfdlgTileConfig dlg;
  dlg.InitDlg(tiles);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Configurazione Dashboard"));
  EXPECT_EQ(dlg.ListViewTile->headerItem()->text(0), QStringLiteral("   Tile"));
  EXPECT_EQ(dlg.btOk->text(), QStringLiteral("&Salva"));
  // Writes the list as one line: the identifier from column 2, then "+" for a ticked row or "-"
  // for an unticked one.
  const auto listed = [&] {
    QStringList ids;
    for (int i = 0; i < dlg.ListViewTile->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = dlg.ListViewTile->topLevelItem(i);
      ids << item->text(2) + (item->checkState(0) == Qt::Checked ? QStringLiteral("+") : QStringLiteral("-"));
    }
    return ids.join(QLatin1Char(' '));
  };
  // Placed tiles come first, then the hidden one without its tick, then T4, which is in neither
  // list and starts ticked.
  EXPECT_EQ(listed(), QStringLiteral("T2+ T1+ T3- T4+"));
  EXPECT_EQ(dlg.ListViewTile->topLevelItem(3)->text(1), QStringLiteral("Magazzino"));

  // Untick T2 with the space bar, move T4 up twice (never past the top), save.
  dlg.ListViewTile->setCurrentItem(dlg.ListViewTile->topLevelItem(0));
  QTest::keyClick(dlg.ListViewTile, Qt::Key_Space);
  dlg.ListViewTile->setCurrentItem(dlg.ListViewTile->topLevelItem(3));
  // T4 goes from the fourth row to the third and then to the second: T2 T1 T3 T4, T2 T1 T4 T3, T2
  // T4 T1 T3. The selection must follow it, or the second click would move another tile.
  QTest::mouseClick(dlg.sbTileUp, Qt::LeftButton);
  QTest::mouseClick(dlg.sbTileUp, Qt::LeftButton);
  EXPECT_EQ(listed(), QStringLiteral("T2- T4+ T1+ T3-"));
  EXPECT_EQ(dlg.ListViewTile->currentItem()->text(2), QStringLiteral("T4"));
  QTest::mouseClick(dlg.btOk, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Saving splits the list by tick and keeps its order in both sections: T4 and T1 are ticked, T2
  // and T3 are not.
  EXPECT_EQ(Posizioni(), QStringLiteral("[Ordered]\r\nT4\r\nT1\r\n[Hidden]\r\nT2\r\nT3\r\n[Altro]\r\nChiave=1"));

  // Every tile unticked: an empty "[Ordered]".
  TfdlgTileConfig none;
  // This dialog starts from what the first one saved, so its rows are T4, T1, T2, T3, the order
  // then expected under [Hidden].
  none.InitDlg(tiles);
  for (int i = 0; i < none.ListViewTile->topLevelItemCount(); ++i)
    none.ListViewTile->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  QTest::mouseClick(none.btOk, Qt::LeftButton);
  EXPECT_TRUE(Posizioni().startsWith(QStringLiteral("[Ordered]\r\n[Hidden]\r\nT4\r\nT1\r\nT2\r\nT3\r\n")));
}

namespace {
// A main window that records the menu choices it is asked to run.
class RecordingMainWindow : public TFMDIMainBase {
 public:
  // Notes the module and the choice as "AGEN/AGEN0001" and runs nothing.
  void SceltaMenu(const QString& modulo, const QString& scelta) override { runs << modulo + QLatin1Char('/') + scelta; }
  QStringList runs;
};
}  // namespace

TEST_P(TilesTest, ClickOpensTheDetailRowsOrRunsTheChoice) {
  // Changed before the manager starts, so that it loads this script. Only T2 gets a DetailSQL; T1
  // keeps the plain one from SetUp.
  login->ExecSQL(QStringLiteral("UPDATE Tiles SET TileData = :D WHERE IdTile = 'T2'"),
                 {{QStringLiteral(":D"), QStringLiteral(R"({"Values": [{"ValueName": "N", "ValueType": "Testo"}],
                   "SQL": "SELECT 'x'", "Titolo": "Con dettaglio", "Valore": "N", "Hint": "",
                   "DetailSQL": "SELECT IdUtente, Programma FROM Accessi"})")}});
  // The manager is not handed this window, yet the choice of T1 must reach it, so it has to exist
  // before the clicks.
  RecordingMainWindow main;
  TDMITiles* tiles = TDMITiles::InizializzaTiles(&frame, company.get());
  // Minus one means that no dialog came up, which an empty grid with 0 rows would not tell.
  int rows = -1;
  QString caption;
  // Takes the place of the modal exec(), which would wait for a user, and reads the dialog while
  // it still exists.
  EseguiDialogoDettaglio() = [&](QDialog* d) {
    auto* detail = static_cast<TfdlgNotificationDetail*>(d);
    rows = detail->KDBGriglia1->model()->rowCount();
    caption = detail->windowTitle();
    return int(QDialog::Rejected);
  };
  tiles->TileClick(frame.tiles[0].get());  // T2, with its detail query
  // Puts the normal behaviour back at once: the replacement holds references to locals of this
  // case and must not outlive them.
  EseguiDialogoDettaglio() = [](QDialog* d) { return d->exec(); };
  EXPECT_EQ(rows, 1) << "the one access rule of the company";
  EXPECT_EQ(caption, QStringLiteral("Con dettaglio")) << "the tile's title, its script's";
  EXPECT_TRUE(main.runs.isEmpty());
  // Without a detail query the click asks the main window for the tile's menu choice.
  tiles->TileClick(frame.tiles[1].get());  // T1, without one: its choice
  EXPECT_EQ(main.runs, QStringList{QStringLiteral("AGEN/AGEN0001")});
}

// The shipped dashboard: the DEMO tiles compute on the DEMO company, the
// customers' tile opens their list, and the shipped pictures serve every type.
TEST_P(TilesTest, DemoTilesComputeOnTheDemoCompany) {
  // Tiles are removed before the areas they name, and below the areas are added before the tiles.
  login->ExecSQL(QStringLiteral("DELETE FROM Tiles"));
  login->ExecSQL(QStringLiteral("DELETE FROM TilesAree"));
  for (const auto& [area, name] : DemoTileAreas())
    tavotest::InsertRow(*login, "TilesAree", {{"IdTileArea", area}, {"DsTileArea", name}});
  for (const TXTileRow& r : DemoTileRows())
    tavotest::InsertRow(*login, "Tiles",
                        {{"IdTile", r.IdTile},
                         {"IdTileArea", r.IdTileArea},
                         {"TileData", r.TileData},
                         {"SceltaMenu", r.SceltaMenu},
                         {"DsTile", r.DsTile}});
  // With no stored text nothing is placed or hidden, so every tile whose choice is enabled
  // appears.
  SetPosizioni(QString());
  UtenteCorrente().ScelteABL = {QStringLiteral("XZQV0"), QStringLiteral("XZQV6")};
  TDMITiles* tiles = TDMITiles::InizializzaTiles(&frame, company.get());
  // Stops the case on a different set, as the checks below take the customers' tile by its index,
  // 2.
  ASSERT_EQ(frame.Ids(),
            (QStringList{QStringLiteral("ORDINIAPERTI"), QStringLiteral("BOLLEOGGI"), QStringLiteral("CLIENTI")}));
  int clienti = -1;
  {
    // Counted from the table, so the checks on the figure and on the detail rows hold for whatever
    // number of customers there is, even none. The block ends the query before the tiles run
    // theirs.
    QSqlQuery count = company->ExecSQL(QStringLiteral("SELECT COUNT(*) FROM Clienti"));
    ASSERT_TRUE(count.next());
    clienti = count.value(0).toInt();
  }
  for (const auto& tile : frame.tiles) {
    // Returns with the value already set, so no waiting loop is needed. If the value is not a
    // whole number, the failure prints the tile's hint.
    tiles->TileRefresh(tile.get());
    bool numeric = false;
    tile->property("Valore").toString().toInt(&numeric);
    EXPECT_TRUE(numeric) << tile->property("IdTile").toString().toStdString() << ": "
                         << tile->property("Hint").toString().toStdString();
  }
  EXPECT_EQ(frame.tiles[2]->property("Valore").toString(), QString::number(clienti));
  int rows = -1;
  // Replaced and put back as in the case above, for the same reason.
  EseguiDialogoDettaglio() = [&](QDialog* d) {
    rows = static_cast<TfdlgNotificationDetail*>(d)->KDBGriglia1->model()->rowCount();
    return int(QDialog::Rejected);
  };
  tiles->TileClick(frame.tiles[2].get());
  EseguiDialogoDettaglio() = [](QDialog* d) { return d->exec(); };
  EXPECT_EQ(rows, clienti);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Tile_100.xres"));
  // The pictures are written to a file and read back, so the archive format is tested as well. The
  // same 100 goes to the writer, the pictures and the reader.
  WriteResourceArchive(file, 100, DemoTilePictures(100));
  TXResource set(100);
  set.LoadFromFile(file);
  const TXTileImages images(set);
  // GetIcon raises for a type without a picture, so a missing one fails the case either way.
  for (int type : {2, 3, 4, 5, 6, 8}) EXPECT_FALSE(images.GetIcon(type).isNull());
  EXPECT_EQ(images.TileLeft.height(), 90);
}

// TEST_P cases have no parameter of their own and run only for the values instantiated here.
TAVO_INSTANTIATE_BACKENDS(TilesTest);
