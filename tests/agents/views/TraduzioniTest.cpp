// The form-caption translations: deleting a text with its translations, the
// import of a workbook's sheet into the login database, the print, and the
// view opened from its choice.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/PersTavoDMTraduzioni.h"
#include "agents/views/PersTavoViewTraduzioni.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/shell/KMessages.h"
#include "support/TestLoginDatabase.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

using namespace agentiviews;

namespace {

// A workbook with sheet "Foglio1": KTesta, Testo, "Testo Tradotto".
void Workbook(const QString& path, const QList<std::tuple<int, QString, QString>>& rows, bool numbers = true) {
  // libxlsxwriter keeps the sheet in memory and writes the file at workbook_close, so a path can
  // be read only after this function returns. A second call on the same path replaces the
  // workbook, which the import test relies on.
  lxw_workbook* wb = workbook_new(path.toUtf8().constData());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Foglio1");
  worksheet_write_string(ws, 0, 0, "KTesta", nullptr);
  worksheet_write_string(ws, 0, 1, "Testo", nullptr);
  worksheet_write_string(ws, 0, 2, "Testo Tradotto", nullptr);
  // Row 0 holds the headings, so the first pair of texts lands in row 1 and a list of four gives a
  // sheet of five rows.
  int r = 1;
  for (const auto& [k, t, tr] : rows) {
    // The key goes in either as a numeric cell or as text, because the import has to accept both
    // forms of KTesta.
    if (numbers)
      worksheet_write_number(ws, lxw_row_t(r), 0, k, nullptr);
    else
      worksheet_write_string(ws, lxw_row_t(r), 0, QByteArray::number(k).constData(), nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 1, t.toUtf8().constData(), nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 2, tr.toUtf8().constData(), nullptr);
    ++r;
  }
  workbook_close(wb);
}

}  // namespace

// Each test starts from the same three texts in the company database, while imports land in
// TraduzR of the login database. The two are separate connections: company comes from the base
// fixture, and login is opened here and read through L().
class TraduzioniTest : public AgentiViewsFixture {
 protected:
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    // A skip inside the base SetUp returns only from that function, so a null company has to stop
    // this one too, before it is dereferenced.
    if (!company) return;
    login = tavotest::ConnectLoginDatabase(*db);
    company->ExecSQL("DELETE FROM TavoTraduzioniR");
    company->ExecSQL("DELETE FROM TavoTraduzioniT");
    // A language is inserted only if its id is absent, so a row already in the template keeps its
    // own description. Tests that need the exact description of language 2 therefore read it back
    // from Lingue.
    for (const auto& [id, ds] : {std::pair{1, "Inglese"}, std::pair{2, "Tedesco"}})
      if (N("SELECT COUNT(*) FROM Lingue WHERE IdLingua = :L", {{"L", id}}) == 0)
        company->ExecSQL("INSERT INTO Lingue ( IdLingua, DsLingua ) VALUES ( :L, :D )", {{"L", id}, {"D", ds}});
    // The three cases the tests count on: text 1 with two translations, text 2 with one, and text
    // 3 with none and a different FlTipo.
    Text(1, "Salva", 0, {{1, "Save"}, {2, "Speichern"}});
    Text(2, "Esci", 0, {{1, "Exit"}});
    Text(3, "Nessuna traduzione", 1, {});
  }
  void TearDown() override {
    // The login connection was opened on the fixture's db, so it is closed before the base class
    // tears down. The print hook is global and would otherwise stay set for the next test.
    login.reset();
    SetStampaSuDialogo(nullptr);
    AgentiViewsFixture::TearDown();
  }
  // Writes the original text under IdLingua 0 and one TavoTraduzioniR row for each translation.
  // These are plain inserts, so k must not be in use yet.
  void Text(int k, const char* testo, int tipo, const QList<QPair<int, const char*>>& tr) {
    company->ExecSQL("INSERT INTO TavoTraduzioniT ( KTesta, IdLingua, Testo, FlTipo ) VALUES ( :K, 0, :T, :F )",
                     {{"K", k}, {"T", testo}, {"F", tipo}});
    for (const auto& [l, t] : tr)
      company->ExecSQL("INSERT INTO TavoTraduzioniR ( KTesta, IdLingua, TestoTradotto ) VALUES ( :K, :L, :T )",
                       {{"K", k}, {"L", l}, {"T", t}});
  }
  long long L(const QString& sql, const QVariantMap& p = {}) { return login->ScalarValue(sql, p).toLongLong(); }
  std::unique_ptr<TXDatabase> login;
  QTemporaryDir dir;
};

TEST_P(TraduzioniTest, DeletingATextTakesItsTranslations) {
  TDMPersTavoTraduzioni dm(nullptr, company.get());
  dm.tTesti()->Open();
  ASSERT_TRUE(dm.tTesti()->Locate("KTesta", 1));
  // The translations follow the current text: after locating text 1 only its English and German
  // rows are counted, not the three in the table.
  EXPECT_EQ(dm.tTraduzioni()->RecordCount(), 2);
  dm.tTesti()->Delete();
  EXPECT_EQ(N("SELECT COUNT(*) FROM TavoTraduzioniT WHERE KTesta = 1"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM TavoTraduzioniR WHERE KTesta = 1"), 0);
  EXPECT_EQ(dm.tTesti()->RecordCount(), 2);
  // A text someone else deleted meanwhile: the message, and nothing changes.
  company->ExecSQL("DELETE FROM TavoTraduzioniT WHERE KTesta = 2");
  // The head row is gone but its "Exit" translation is still there. The refusal must leave that
  // row alone, hence the count of 1 below, and must not leave a transaction open.
  EXPECT_FALSE(dm.EliminaTraduzione(2));
  EXPECT_EQ(Shown(), QStringList{"Codice non trovato!"});
  EXPECT_EQ(N("SELECT COUNT(*) FROM TavoTraduzioniR WHERE KTesta = 2"), 1);
  EXPECT_FALSE(company->InTransaction());
}

TEST_P(TraduzioniTest, ImportOfTheSheetIntoTheLoginDatabase) {
  const QString file = dir.filePath("traduzioni.xlsx");
  // One plain row, one translation of spaces only, one padded with spaces and one empty: the four
  // cases the import tells apart.
  Workbook(file, {{1, "Salva", "Save"}, {2, "Esci", "   "}, {3, "Apri", " Open "}, {4, "Vuoto", ""}});
  const QList<QStringList> rows = LeggiFoglioXlsx(file, "Foglio1");
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0], (QStringList{"KTesta", "Testo", "Testo Tradotto"}));
  // A numeric cell is read back as "1", with no decimals, so it can serve as a key like a text
  // cell.
  EXPECT_EQ(rows[1][0], "1");
  // The reader keeps the surrounding spaces. Trimming belongs to Importa, which stores "Open"
  // further down.
  EXPECT_EQ(rows[3][2], " Open ");

  TDMPersTavoTraduzioni dm(nullptr, company.get());
  UtenteCorrente().Admin = false;
  // Without Admin the import throws before writing, so TraduzR is still empty afterwards.
  EXPECT_THROW(dm.Importa(file, 1, *login), XException);
  EXPECT_EQ(L("SELECT COUNT(*) FROM TraduzR"), 0);
  UtenteCorrente().Admin = true;
  try {
    dm.Importa(dir.filePath("manca.xlsx"), 1, *login);
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), viewsmsg::kNomeFileNonTrovato);
  }
  // The result is the number of rows written: of the four, texts 1 and 3 count and texts 2 and 4
  // do not.
  EXPECT_EQ(dm.Importa(file, 1, *login), 2);  // blank translations skipped
  EXPECT_EQ(dm.Importa(file, 1, *login), 2);  // the same sheet again updates
  EXPECT_EQ(L("SELECT COUNT(*) FROM TraduzR"), 2);
  EXPECT_EQ(login->ScalarValue("SELECT TestoTradotto FROM TraduzR WHERE KTesta = 3 AND IdLingua = 1").toString(),
            "Open");
  Workbook(file, {{1, "Salva", "Sichern"}}, false);
  // Same KTesta but another language, so this adds a row instead of updating one: 2 + 1 gives the
  // 3 checked next.
  EXPECT_EQ(dm.Importa(file, 2, *login), 1);
  EXPECT_EQ(L("SELECT COUNT(*) FROM TraduzR"), 3);
  EXPECT_THROW(LeggiFoglioXlsx(dir.filePath("vecchio.xls"), "Foglio1"), XException);
}

// The Excel 97-2003 workbook kept with the tests (two rows, the second with a
// blank translation); a text file under its name is refused and writes nothing.
TEST_P(TraduzioniTest, AnXlsWorkbookIsImportedAndAnythingElseRefused) {
  const QString xls = QStringLiteral(TAVO_AGENTSVIEWS_DATA "/traduzioni.xls");
  const QList<QStringList> rows = LeggiFoglioExcel(xls, "Foglio1");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (QStringList{"KTesta", "Testo", "Testo Tradotto"}));
  EXPECT_EQ(rows[1], (QStringList{"1", "Salva", "Speichern"}));
  EXPECT_THROW(LeggiFoglioXls(xls, "Foglio2"), XException);

  TDMPersTavoTraduzioni dm(nullptr, company.get());
  UtenteCorrente().Admin = true;
  EXPECT_EQ(dm.Importa(xls, 2, *login), 1);
  EXPECT_EQ(dm.Importa(xls, 2, *login), 1);  // again: the row is updated
  EXPECT_EQ(L("SELECT COUNT(*) FROM TraduzR"), 1);
  EXPECT_EQ(login->ScalarValue("SELECT TestoTradotto FROM TraduzR WHERE KTesta = 1 AND IdLingua = 2").toString(),
            "Speichern");

  const QString falso = dir.filePath("falso.xls");
  {
    // The inner block closes the file, which flushes the text to disk before Importa opens it.
    QFile f(falso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("KTesta;Testo;Testo Tradotto\n1;Salva;Save\n");
  }
  try {
    dm.Importa(falso, 1, *login);
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QString("Il file <%1> non è una cartella di lavoro Excel (.xls o .xlsx)").arg(falso));
  }
  EXPECT_EQ(L("SELECT COUNT(*) FROM TraduzR"), 1);

  // The translations' grid names the language.
  dm.tTesti()->Open();
  ASSERT_TRUE(dm.tTesti()->Locate("KTesta", 1));
  TXTable* r = dm.tTraduzioni();
  ASSERT_TRUE(r->Locate("IdLingua", 2));
  // The expected name comes from Lingue itself. The check after it rules out a match between two
  // empty strings.
  EXPECT_EQ(r->FieldByName("_DsLingua")->AsString(),
            company->ScalarValue("SELECT DsLingua FROM Lingue WHERE IdLingua = 2").toString());
  EXPECT_FALSE(r->FieldByName("_DsLingua")->AsString().isEmpty());
}

TEST_P(TraduzioniTest, TheViewPrintsAndImports) {
  // The choice is added to the user's ScelteABL before Scegli asks for it.
  UtenteCorrente().ScelteABL << "XZQV90";
  UtenteCorrente().Admin = true;
  Scegli("XZQV90");
  auto* v = dynamic_cast<TFPersTavoViewTraduzioniGestione*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  EXPECT_EQ(v->windowTitle(), "Gestione Traduzioni Maschere");
  // Opened at its designed size: the navigators' buttons and the grids' columns in view.
  QApplication::processEvents();
  EXPECT_GE(v->width(), v->NavTraduzioni->sizeHint().width());
  EXPECT_GE(v->width(), 60 + 150 + 400);

  const QString pdf = dir.filePath("traduzioni.pdf");
  // Stands in for the print dialog and sends the report to a PDF file. The path is captured by
  // value because the hook stays set until TearDown.
  SetStampaSuDialogo([pdf](TXStampaSu& s, bool) {
    s.Report->DeviceType = "PDF";
    s.Report->TextFileName = pdf;
    s.Report->Print();
  });
  v->btExport->click();
  const QString text = tavotest::PdfText(pdf);
  EXPECT_TRUE(text.contains("Traduzioni")) << text.toStdString();
  EXPECT_TRUE(text.contains("Speichern"));
  EXPECT_TRUE(text.contains("Inglese"));
  // A text without translations must still be printed, and once only.
  EXPECT_EQ(text.count("Nessuna traduzione"), 1);

  const QString file = dir.filePath("da-vista.xlsx");
  Workbook(file, {{2, "Esci", "Exit"}});
  // Runs in place of the dialog's exec. The answer is queued before the click because btOk asks
  // for confirmation during that click. The captures are references to locals, so the normal hook
  // is put back before the test ends.
  DialogoImportaTraduzioni() = [&](TFPersTavoViewTraduzioniExcel& d) {
    d.edFile->setText(file);
    messages.presenter->QueueAnswer(mrYes);
    d.btOk->click();
    return d.result();
  };
  messages.presenter->Clear();
  v->btImporta->click();
  DialogoImportaTraduzioni() = [](TFPersTavoViewTraduzioniExcel& d) { return d.exec(); };
  EXPECT_EQ(Shown(), QStringList{"Confermi importazione ?"});
  // The hook chooses no language, so the row is stored under IdLingua 0.
  EXPECT_EQ(L("SELECT COUNT(*) FROM TraduzR WHERE KTesta = 2 AND IdLingua = 0"), 1);
}

// Each navigator lies above its grid, whole, at the opening size and maximised:
// nothing of a grid's headings or of a navigator's buttons is covered.
TEST_P(TraduzioniTest, NavigatorsLieAboveTheirGrids) {
  UtenteCorrente().ScelteABL << "XZQV90";
  UtenteCorrente().Admin = true;
  Scegli("XZQV90");
  auto* v = dynamic_cast<TFPersTavoViewTraduzioniGestione*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  QWidget* window = v->window();
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "massimizzata" : "apertura");
    if (maximised) window->showMaximized();
    QApplication::processEvents();
    // The widgets may have different parents, so their rectangles are all mapped to the view
    // before being compared.
    const auto in = [v](QWidget* w) { return QRect(w->mapTo(v, QPoint(0, 0)), w->size()); };
    const QList<QPair<QString, QRect>> order = {{"Navigatore", in(v->Navigatore)},
                                                {"DBGriglia", in(v->ContenitoreGriglia)},
                                                {"NavTraduzioni", in(v->NavTraduzioni)},
                                                {"grTraduzioni", in(v->grTraduzioni)},
                                                {"pnComandi", in(v->pnComandi)}};
    // QRect::bottom() is top + height - 1, so neighbours may touch but not overlap: a navigator 30
    // high at 0 ends at 29, and its grid may start at 30.
    for (int i = 0; i + 1 < order.size(); ++i)
      EXPECT_LE(order[i].second.bottom(), order[i + 1].second.top() - 1)
          << order[i].first.toStdString() << " sopra " << order[i + 1].first.toStdString();
    for (TDBNavigatore* nav : {v->Navigatore, v->NavTraduzioni})
      for (int b = 0; b < kPulsantiNavigatore; ++b)
        if (nav->Pulsante(TNavigateBtn(b))->isVisible()) {
          // A button's geometry is relative to its navigator: in one 40 high, the last row a
          // button may cover is 39.
          EXPECT_LE(nav->Pulsante(TNavigateBtn(b))->geometry().bottom(), nav->height() - 1);
        }
    EXPECT_GE(v->NavTraduzioni->height(), 20);
    // Each heading whole in its column.
    for (TKDBGriglia* g : {v->DBGriglia, v->grTraduzioni})
      for (int c = 0; c < g->ColumnCount(); ++c) {
        const QString titolo = g->TitoloColonna(c);
        // Strictly less, so a heading 80 pixels wide needs a column of at least 81.
        EXPECT_LT(g->horizontalHeader()->fontMetrics().horizontalAdvance(titolo), g->columnWidth(c))
            << titolo.toStdString();
      }
  }
  EXPECT_EQ(v->grTraduzioni->TitoloColonna(0), "Lingua");
  EXPECT_EQ(v->grTraduzioni->TitoloColonna(2), "Descrizione in lingua");
}

// TEST_P bodies run only once instantiated; this supplies the backends as their parameter.
TAVO_INSTANTIATE_BACKENDS(TraduzioniTest);
