// The small archives' rules without a window (vehicles, saleability,
// categories, article lists, kits), then their views opened from their
// choice, typed into, saved and deleted through the navigator, and the list
// prints read back from their PDFs.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMArchiviMinori.h"
#include "agents/views/XzqvAgentiViewArchiviMinori.h"
#include "agents/views/dlgRptParam.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/shell/KMessages.h"
#include "support/TestLoginDatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace agentiviews;

class ArchiviRulesTest : public AgentiViewsFixture {
 protected:
  // Gives an empty text when nothing was shown, so a missing message fails the comparison instead
  // of reading from an empty list.
  QString Last() const { return Shown().isEmpty() ? QString() : Shown().last(); }
};

TEST_P(ArchiviRulesTest, VehiclesAskForWarehouseZeroAndRefuseAnUnknownOne) {
  TDMXzqvAgentiAutomezzi dm(nullptr, company.get());
  TXTable* t = dm.tAutomezzi();
  t->Open();
  ASSERT_TRUE(t->Locate("IdAutomezzo", "V01"));
  EXPECT_EQ(t->FieldByName("_dsMagazzino")->AsString(), "Magazzino sede");
  t->Append();
  t->FieldByName("IdAutomezzo")->SetAsString("V03");
  t->FieldByName("DsAutomezzo")->SetAsString("Furgone nuovo");
  t->FieldByName("IdMagazzino")->SetAsInteger(0);
  // Warehouse 0 is allowed but has to be confirmed. No aborts the post and leaves the row in
  // insert, 99 is refused outright without a question, and 0 with Yes saves the same row.
  messages.presenter->QueueAnswer(mrNo);
  EXPECT_EQ(Raised([&] { t->Post(); }), "<abort>");
  EXPECT_EQ(Last(), "Codice magazzino inserito = 0. Proseguo ? ");
  EXPECT_EQ(t->State(), dsInsert);
  t->FieldByName("IdMagazzino")->SetAsInteger(99);
  EXPECT_EQ(Raised([&] { t->Post(); }), "<abort>");
  EXPECT_EQ(Last(), "Codice Magazzino non valido");
  EXPECT_EQ(t->State(), dsInsert);
  t->FieldByName("IdMagazzino")->SetAsInteger(0);
  messages.presenter->QueueAnswer(mrYes);
  t->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAutomezzi WHERE IdAutomezzo = 'V03' AND IdMagazzino = 0"), 1);
}

TEST_P(ArchiviRulesTest, SaleabilityColoursAreTColors) {
  // Red sits in the low byte and blue in the high one: pure red is 255, pure green 255 * 256 =
  // 65280 and pure blue 255 * 65536 = 16711680. This is the reverse of the usual RGB order, so a
  // colour must pass through these two functions on its way to and from the table.
  EXPECT_EQ(TColorDaColore(QColor(255, 0, 0)), 255);
  EXPECT_EQ(TColorDaColore(QColor(0, 0, 255)), 16711680);
  EXPECT_EQ(ColoreDaTColor(65280), QColor(0, 255, 0));
  TDMXzqvAgentiVendibilita dm(nullptr, company.get());
  TXTable* t = dm.tVendibilita();
  t->Open();
  ASSERT_TRUE(t->Locate("IdVendibilita", 3));
  EXPECT_EQ(dm.Colore(), QColor(255, 0, 0));
  EXPECT_FALSE(dm.ImpostaColore(Qt::blue));  // browsing: nothing changes
  t->Edit();
  // The return value tells whether the colour was taken, which needs the record to be in edit.
  EXPECT_TRUE(dm.ImpostaColore(Qt::blue));
  t->Post();
  EXPECT_EQ(V("SELECT Colore FROM FVTavoAgentiVendibilita WHERE IdVendibilita = 3").toInt(), 16711680);
}

TEST_P(ArchiviRulesTest, CategoriesRefuseAnExistingCode) {
  TDMXzqvAgentiCategorieFV dm(nullptr, company.get());
  TXTable* t = dm.tCategorie();
  t->Open();
  t->Append();
  // The duplicate is caught as the code is set, not at post. The user sees the message, the caller
  // gets the silent abort, and the record stays in insert, so another code can be set at once.
  EXPECT_EQ(Raised([&] { t->FieldByName("IdCategoriaFV")->SetAsString("MINU"); }), "<abort>");
  EXPECT_EQ(Last(), "Categoria già esistente");
  t->FieldByName("IdCategoriaFV")->SetAsString("NUOV");
  t->FieldByName("DsCategoriaFV")->SetAsString("Nuova");
  t->Post();
  // Editing a category keeps its own code.
  t->Edit();
  // The duplicate check must not count the record being edited, or setting its unchanged code
  // again would be refused.
  t->FieldByName("IdCategoriaFV")->SetAsString("NUOV");
  t->Post();
  // The three categories of the template plus NUOV; the refused MINU added nothing.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVCategorie"), 4);
}

TEST_P(ArchiviRulesTest, ArticleListRows) {
  TDMXzqvAgentiListeArticoli dm(nullptr, company.get());
  TXTable* l = dm.tListe();
  TXTable* r = dm.tRighe();
  l->Open();
  ASSERT_TRUE(l->Locate("IdListaArticoli", "L1"));
  EXPECT_EQ(r->RecordCount(), 3);
  // Rows follow the head: with the list just browsed they are read-only, and they open when the
  // list goes into edit.
  EXPECT_FALSE(dm.RigheAbilitate());
  EXPECT_TRUE(r->ReadOnly());
  l->Append();
  EXPECT_EQ(Raised([&] { l->FieldByName("IdListaArticoli")->SetAsString("L1"); }), "<abort>");
  EXPECT_EQ(Last(), "Codice Lista Articoli già presente");
  // A row is stored under its list's code, and the L1 refused above has left that code unset.
  EXPECT_EQ(Raised([&] { r->Append(); }), "<abort>");  // no list code yet
  // Rows of a new list that is given up go with it.
  l->FieldByName("IdListaArticoli")->SetAsString("L9");
  r->Append();
  r->FieldByName("IdCategoria")->SetAsString("BULL");
  r->Post();
  // The row is written at its own post, while its list is still unsaved. Cancel therefore has to
  // delete it from the table, or it would stay there without a head.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L9'"), 1);
  l->Cancel();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L9'"), 0);

  ASSERT_TRUE(l->Locate("IdListaArticoli", "L1"));
  l->Edit();
  EXPECT_TRUE(dm.RigheAbilitate());
  EXPECT_FALSE(r->ReadOnly());
  struct Caso {
    const char* categoria;
    const char* prodotto;
    const char* messaggio;
  };
  // A row names either a category or a product: both together are refused, and so is neither. The
  // last two cases repeat a category and a product that L1 already holds.
  const Caso casi[] = {
      {"BULL", "TRP-18V", "Valorizzare solo un campo tra Categoria e Prodotto"},
      {"", "", "Valorizzare il campo Categoria o il campo Prodotto"},
      {"UTEN", "", "Combinazione Categoria e Prodotto già presente"},
      {"", "VIT-M6X20", "Combinazione Categoria e Prodotto già presente"},
  };
  for (const Caso& c : casi) {
    // Old messages are removed so that Last can find just the one this case shows.
    messages.presenter->Clear();
    r->Append();
    // An empty text in the case means that the field is left untouched.
    if (*c.categoria) r->FieldByName("IdCategoria")->SetAsString(c.categoria);
    if (*c.prodotto) r->FieldByName("IdProdotto")->SetAsString(c.prodotto);
    EXPECT_EQ(Raised([&] { r->Post(); }), "<abort>") << c.messaggio;
    EXPECT_EQ(Last(), c.messaggio);
    // The refused post leaves the row open, so it is dropped before the next case appends its own.
    r->Cancel();
  }
  r->Append();
  // Unknown codes are refused as they are set, and the refused value does not stay in the field:
  // with a product left there, the ELET row below would break the rule of one field per row.
  EXPECT_EQ(Raised([&] { r->FieldByName("IdCategoria")->SetAsString("ZZZ"); }), "<abort>");
  EXPECT_EQ(Last(), "Codice Categoria non valido");
  EXPECT_EQ(Raised([&] { r->FieldByName("IdProdotto")->SetAsString("NESSUNO"); }), "<abort>");
  EXPECT_EQ(Last(), "Codice Prodotto non valido");
  r->FieldByName("IdCategoria")->SetAsString("ELET");
  r->Post();
  l->Post();
  // The three original rows plus ELET; none of the refused rows was saved.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L1'"), 4);
  EXPECT_TRUE(r->ReadOnly());
}

namespace {

// A list whose head cannot be deleted once its rows are gone.
class ListeTestaBloccata : public TDMXzqvAgentiListeArticoli {
 public:
  using TDMXzqvAgentiListeArticoli::TDMXzqvAgentiListeArticoli;
  // Holds how many rows are left after the deletion, not how many were deleted.
  int righeEliminate = 0;

 protected:
  // Runs the real deletion, then counts through the module's own connection, which sees the change
  // before it is committed.
  void EliminaRighe(const QString& lista) override {
    TDMXzqvAgentiListeArticoli::EliminaRighe(lista);
    righeEliminate =
        int(Database()
                .ScalarValue("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = :L", {{"L", lista}})
                .toInt());
  }
  // Fails after the rows are gone, the point at which a missing rollback would leave a head
  // without rows.
  void EliminaTesta() override { throw XException("Eliminazione della testata non riuscita"); }
};

}  // namespace

TEST_P(ArchiviRulesTest, DeletingAListTakesItsRowsInOneTransaction) {
  {
    ListeTestaBloccata dm(nullptr, company.get());
    dm.tListe()->Open();
    ASSERT_TRUE(dm.tListe()->Locate("IdListaArticoli", "L1"));
    // The error reaches the caller with its own text, after the transaction has been closed, as
    // the checks below show.
    EXPECT_EQ(Raised([&] { dm.tListe()->Delete(); }), "Eliminazione della testata non riuscita");
    EXPECT_EQ(dm.righeEliminate, 0);  // they were gone inside the transaction
    EXPECT_FALSE(company->InTransaction());
    EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L1'"), 3);
    EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoli WHERE IdListaArticoli = 'L1'"), 1);
    // The open rows table also shows the three rows again, in step with the database.
    EXPECT_EQ(dm.tRighe()->RecordCount(), 3);
  }
  // The real module now deletes the same list, which the failed attempt left whole.
  TDMXzqvAgentiListeArticoli dm(nullptr, company.get());
  dm.tListe()->Open();
  ASSERT_TRUE(dm.tListe()->Locate("IdListaArticoli", "L1"));
  dm.tListe()->Delete();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L1'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoli WHERE IdListaArticoli = 'L1'"), 0);
  EXPECT_FALSE(company->InTransaction());
}

TEST_P(ArchiviRulesTest, KitsAndTheirRows) {
  TDMXzqvAgentiKitProdotti dm(nullptr, company.get());
  TXTable* k = dm.tKit();
  TXTable* r = dm.tRighe();
  k->Open();
  ASSERT_TRUE(k->Locate("IdKit", "KIT-M6"));
  EXPECT_EQ(r->RecordCount(), 2);

  k->Append();
  // A row before the kit has a code does nothing.
  EXPECT_EQ(Raised([&] { r->Append(); }), "<abort>");
  // The refused Append must leave no half-open row behind.
  EXPECT_EQ(r->State(), dsBrowse);
  k->FieldByName("IdKit")->SetAsString("KIT-2");
  k->FieldByName("DsKit")->SetAsString("Secondo kit");
  // The start date is required, while the end date may be left empty: it is stored as 2100-12-31,
  // as checked after the save.
  EXPECT_EQ(Raised([&] { k->Post(); }), viewsmsg::kDataInizioValidita);
  k->FieldByName("DaData")->SetAsDateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
  r->Append();
  // The row takes the code from its kit, which is still unsaved at this point.
  EXPECT_EQ(r->FieldByName("IdKit")->AsString(), "KIT-2");
  EXPECT_EQ(Raised([&] { r->FieldByName("IdProdotto")->SetAsString("NESSUNO"); }), viewsmsg::kProdottoNonValido);
  // A known product can still be refused: TRP-18V gets its own message, different from the one for
  // an unknown code.
  EXPECT_EQ(Raised([&] { r->FieldByName("IdProdotto")->SetAsString("TRP-18V"); }),
            "Codice prodotto non abilitato al travaso su dispositivi");
  r->FieldByName("IdProdotto")->SetAsString("VIT-M6X20");
  EXPECT_EQ(Raised([&] { r->FieldByName("Quantita")->SetAsFloat(0); }), viewsmsg::kImpostareQuantita);
  // Zero is refused when the field is set and the missing quantity again at post, so a row cannot
  // get through without one.
  EXPECT_EQ(Raised([&] { r->Post(); }), viewsmsg::kImpostareQuantita);
  r->FieldByName("Quantita")->SetAsFloat(50);
  r->Post();
  // A row without a product is dropped at post.
  r->Append();
  // Here the post of an empty row raises nothing; the count of 1 shows that the row was simply
  // dropped.
  r->Post();
  EXPECT_EQ(r->RecordCount(), 1);
  // Nothing of the kit reaches the database before the kit is saved.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-2'"), 0);
  // Saves the head and the held rows together and leaves no transaction open.
  k->Post();
  EXPECT_FALSE(company->InTransaction());
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-2' AND IdProdotto = 'VIT-M6X20'"), 1);
  EXPECT_EQ(V("SELECT AData FROM FVTavoKitProdottiT WHERE IdKit = 'KIT-2'").toString().left(10), "2100-12-31");

  // Deleting a kit takes its rows.
  ASSERT_TRUE(k->Locate("IdKit", "KIT-M6"));
  k->Delete();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-M6'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiT WHERE IdKit = 'KIT-M6'"), 0);
  // The other kit keeps its row, so the deletion is limited to the code of the kit deleted.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-2'"), 1);
}

TAVO_INSTANTIATE_BACKENDS(ArchiviRulesTest);

// ---------------------------------------------------------------- the views

class ArchiviViewTest : public AgentiViewsFixture {
 protected:
  // The view tests also print, and the report forms need the login database that comes with this
  // template.
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    // These add to the list of the base fixture, whose TearDown replaces the current user with a
    // new one, so the additions do not reach other tests.
    UtenteCorrente().ScelteABL << "XZQV10"
                               << "XZQV13"
                               << "XZQV14"
                               << "XZQV16"
                               << "XZQV17"
                               << "XZQV21"
                               << "XZQV92";
    // The report forms look their files and printers up in the login database.
    if (company) login = tavotest::ConnectLoginDatabase(*db);
  }
  void TearDown() override {
    login.reset();
    // Both hooks are shared beyond this fixture, so a callback left behind would run in later
    // tests.
    RptParamHooks().Run = nullptr;
    SetStampaSuDialogo(nullptr);
    AgentiViewsFixture::TearDown();
  }
  std::unique_ptr<TXDatabase> login;
  template <class T>
  T* Open(const QString& scelta) {
    Scegli(scelta);
    auto* v = dynamic_cast<T*>(Attiva());
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded here
    // and each caller asserts the pointer before using it. The messages shown so far are printed
    // to explain why the view did not open.
    EXPECT_TRUE(v) << scelta.toStdString() << " " << Shown().join("|").toStdString();
    return v;
  }
  void Type(QWidget* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Selecting the old text makes the typing replace it. An empty text sends no keys, so the old
    // content stays as it was.
    if (auto* e = qobject_cast<QLineEdit*>(edit)) e->selectAll();
    QTest::keyClicks(edit, text);
  }
  void Click(TDBNavigatore* n, TNavigateBtn b) {
    n->Pulsante(b)->click();
    QApplication::processEvents();
  }
  QString Last() const { return Shown().isEmpty() ? QString() : Shown().last(); }
  // The PDF of a list print with the range and kind of print given.
  QString Print(const std::function<void()>& stampa, const QString& name, const QString& da, const QString& a,
                int tipo = -1) {
    // A print passes through two dialogs, the range and then the output, and both are answered by
    // hooks. The output hook keeps its own copy of the path because it stays installed until
    // TearDown. The range hook refers to the arguments of this call and is therefore removed
    // before returning.
    const QString pdf = dir.filePath(name);
    SetStampaSuDialogo([pdf](TXStampaSu& s, bool) {
      s.Report->DeviceType = "PDF";
      s.Report->TextFileName = pdf;
      s.Report->Print();
    });
    RptParamHooks().Run = [&](TFdlgRptParam& d) {
      d.edDaCodice->setText(da);
      d.edACodice->setText(a);
      // With -1 the kind of print stays as the dialog proposes it; the article lists pass 0 or 1.
      if (tipo >= 0) d.cbTipoStampa->setCurrentIndex(tipo);
      d.btOk->click();
      return d.result();
    };
    stampa();
    RptParamHooks().Run = nullptr;
    return tavotest::PdfText(pdf);
  }
  // Holds the PDFs of one test and is deleted with the fixture; prints in the same test use
  // different names.
  QTemporaryDir dir;
};

TEST_P(ArchiviViewTest, VehiclesTypedSavedDeletedAndPrinted) {
  auto* v = Open<TFXzqvAgentiViewAutomezzi>("_XZQV13");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->windowTitle(), "Automezzi");
  EXPECT_EQ(v->IdAutomezzo->text(), "V01");
  EXPECT_EQ(v->_dsMagazzino->text(), "Magazzino sede");
  // The grid is read with page 0 showing, and page 1 is brought back before anything is typed.
  v->CambiaPagina(0);
  TKDBGridModel* m = v->DBGriglia->Model();
  // The column is looked up by field name; a negative index would mean that it is missing.
  const int col = v->DBGriglia->IndiceColonna("_dsMagazzino");
  ASSERT_GE(col, 0);
  EXPECT_EQ(m->data(m->index(0, col), Qt::DisplayRole).toString(), "Magazzino sede");
  EXPECT_EQ(m->data(m->index(1, col), Qt::DisplayRole).toString(), "Furgone agente");
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Automezzo");
  EXPECT_EQ(m->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Magazzino");
  v->CambiaPagina(1);

  Click(v->Navigatore, nbInsert);
  Type(v->IdAutomezzo, "V09");
  Type(v->DsAutomezzo, "Furgone prova");
  Type(v->Targa, "ZZ999ZZ");
  Type(v->IdMagazzino, "0");
  // The same warehouse rule as in the test without a window, here reached by typing and clicking.
  // After No and after the refused 99 the record must still be in insert, so that just the
  // warehouse has to be typed again.
  messages.presenter->QueueAnswer(mrNo);
  Click(v->Navigatore, nbPost);
  EXPECT_EQ(Last(), "Codice magazzino inserito = 0. Proseguo ? ");
  EXPECT_EQ(v->DM->tAutomezzi()->State(), dsInsert);
  Type(v->IdMagazzino, "99");
  Click(v->Navigatore, nbPost);
  EXPECT_EQ(Last(), "Codice Magazzino non valido");
  EXPECT_EQ(v->DM->tAutomezzi()->State(), dsInsert);
  Type(v->IdMagazzino, "0");
  messages.presenter->QueueAnswer(mrYes);
  Click(v->Navigatore, nbPost);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAutomezzi WHERE IdAutomezzo = 'V09' AND Targa = 'ZZ999ZZ'"), 1);
  // Turns the question off, so the delete needs no queued answer. The record just saved is still
  // the current one.
  v->Navigatore->ConfirmDelete = false;
  Click(v->Navigatore, nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAutomezzi WHERE IdAutomezzo = 'V09'"), 0);

  // An empty range prints every vehicle, while V02 to V02 keeps just that one, so the plate
  // AB123CD disappears.
  const QString tutti = Print([&] { v->XFormXStampa(false); }, "automezzi.pdf", "", "");
  for (const char* t : {"Automezzi", "AB123CD", "Magazzino sede", "Furgone agente", "Targa"})
    EXPECT_TRUE(tutti.contains(QString::fromUtf8(t))) << t;
  const QString uno = Print([&] { v->XFormXStampa(false); }, "v02.pdf", "V02", "V02");
  EXPECT_FALSE(uno.contains("AB123CD"));
  EXPECT_TRUE(uno.contains("EF456GH"));
}

TEST_P(ArchiviViewTest, SaleabilityColourFromTheListAndTheButton) {
  auto* v = Open<TFXzqvAgentiViewVendibilitaProdotti>("_XZQV16");
  ASSERT_TRUE(v);
  TXTable* t = v->DM->tVendibilita();
  EXPECT_EQ(t->FieldByName("IdVendibilita")->AsInteger(), 1);
  EXPECT_EQ(v->shColore->palette().color(QPalette::Window), QColor(0, 255, 0));
  Click(v->Navigatore, nbNext);  // the swatch follows the scroll
  EXPECT_EQ(v->shColore->palette().color(QPalette::Window), QColor(255, 255, 0));

  int asked = 0;
  // Replaces the colour dialog and counts its calls. The count shows that the button opens nothing
  // while browsing and opens the dialog once in edit.
  TFXzqvAgentiViewVendibilitaProdotti::DialogoColore() = [&](const QColor&, QWidget*) {
    ++asked;
    return QColor(Qt::blue);
  };
  v->btColoreClick();  // browsing: nothing
  EXPECT_EQ(asked, 0);
  Click(v->Navigatore, nbEdit);
  const int rosso = v->Colore->findText("Rosso");
  ASSERT_GE(rosso, 0);
  v->Colore->setCurrentIndex(rosso);
  // Changing the index in code does not make a QComboBox emit activated, which it sends for a
  // user's choice, so the signal is sent by hand.
  emit v->Colore->activated(rosso);
  Click(v->Navigatore, nbPost);
  // Rosso is stored as 255; the blue picked with the button below becomes 16711680.
  EXPECT_EQ(V("SELECT Colore FROM FVTavoAgentiVendibilita WHERE IdVendibilita = 2").toInt(), 255);
  Click(v->Navigatore, nbEdit);
  v->btColoreClick();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(v->shColore->palette().color(QPalette::Window), QColor(0, 0, 255));
  Click(v->Navigatore, nbPost);
  EXPECT_EQ(V("SELECT Colore FROM FVTavoAgentiVendibilita WHERE IdVendibilita = 2").toInt(), 16711680);
  // The hook outlives this test and refers to its local counter, so it is replaced by one that
  // returns the colour it is given.
  TFXzqvAgentiViewVendibilitaProdotti::DialogoColore() = [](const QColor& c, QWidget*) { return c; };
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(ArchiviViewTest, CategoriesVisitRoundsAndAssociationsOpenWithTheirRows) {
  auto* c = Open<TFXzqvAgentiViewCategorieFV>("_XZQV21");
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->IdCategoriaFV->text().isEmpty());
  Click(c->Navigatore, nbInsert);
  Type(c->IdCategoriaFV, "MINU");
  // Leaving the code field is what starts the check, so the message comes before any save.
  c->DsCategoriaFV->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Last(), "Categoria già esistente");
  Click(c->Navigatore, nbCancel);
  const QString categorie = Print([&] { c->XFormXStampa(false); }, "categorie.pdf", "", "");
  EXPECT_TRUE(categorie.contains("Categorie"));
  EXPECT_TRUE(categorie.contains("Minuteria metallica"));
  EXPECT_TRUE(categorie.contains("Ferramenta"));
  // The range limits the categories printed, not the descriptions they refer to.
  const QString solo = Print([&] { c->XFormXStampa(false); }, "minu.pdf", "MINU", "MINU");
  EXPECT_FALSE(solo.contains("Materiale elettrico"));
  EXPECT_TRUE(solo.contains("Ferramenta"));  // the referred category's description

  // Visit rounds need their management switched on.
  SetOptions("SFVB", "01", "FlGestioneGiriVisita=1\r\n");
  auto* g = Open<TFXzqvAgentiViewGiriVisita>("_XZQV14");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->IdGiroVisita->text(), "1");
  // A start without an end prints from round 2 onwards, which leaves out the Monday round.
  const QString giri = Print([&] { g->XFormXStampa(false); }, "giri.pdf", "2", "");
  EXPECT_TRUE(giri.contains("Giri visita"));
  EXPECT_FALSE(giri.contains(QString::fromUtf8("Giro del lunedì")));
  EXPECT_TRUE(giri.contains(QString::fromUtf8("Giro del venerdì")));

  auto* a = Open<TFXzqvAgentiViewArtVend>("_XZQV17");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->IdProdotto->text(), "VIT-M6X20");
}

TEST_P(ArchiviViewTest, ArticleListRowsFollowTheHeadAndGoWithIt) {
  auto* v = Open<TFXzqvAgentiViewListeArticoli>("_XZQV10");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->IdListaArticoli->text(), "L1");
  EXPECT_EQ(v->DM->tRighe()->RecordCount(), 3);
  EXPECT_FALSE(v->grRighe->isEnabled());
  // The rows' navigator is enabled even while browsing; just the grid waits for the list to be in
  // edit.
  EXPECT_TRUE(v->NavRighe->isEnabled());
  Click(v->Navigatore, nbEdit);
  EXPECT_TRUE(v->grRighe->isEnabled());
  Click(v->NavRighe, nbInsert);
  Type(v->IdCategoria, "BULL");
  // Category and product are both filled in to trigger the refusal; the row stays open, and
  // removing the product makes it valid.
  Type(v->IdProdotto, "DAD-M6");
  Click(v->NavRighe, nbPost);
  EXPECT_EQ(Last(), "Valorizzare solo un campo tra Categoria e Prodotto");
  Type(v->IdProdotto, "");
  // Typing an empty text sends no keys, so the field itself is emptied here.
  v->DM->tRighe()->FieldByName("IdProdotto")->SetAsString("");
  Click(v->NavRighe, nbPost);
  // The row is in the table before the list itself is posted.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L1' AND IdCategoria = 'BULL'"), 1);
  Click(v->Navigatore, nbPost);
  EXPECT_FALSE(v->grRighe->isEnabled());

  // Kind 0 prints the heads alone and kind 1 adds the rows. Bulloneria, the category added above,
  // is therefore missing here and present in the second print.
  const QString sintetica = Print([&] { v->XFormXStampa(false); }, "liste.pdf", "", "", 0);
  EXPECT_TRUE(sintetica.contains("Liste articoli"));
  EXPECT_TRUE(sintetica.contains("Lista di base"));
  EXPECT_FALSE(sintetica.contains("Prodotto"));
  EXPECT_FALSE(sintetica.contains("Bulloneria"));
  const QString analitica = Print([&] { v->XFormXStampa(false); }, "liste-a.pdf", "", "", 1);
  for (const char* t : {"Categoria", "Prodotto", "Bulloneria", "Utensileria", "Vite TE M6x20 zincata"})
    EXPECT_TRUE(analitica.contains(QString::fromUtf8(t))) << t;
  // Starting from L2 leaves out L1 and with it its description.
  const QString fuori = Print([&] { v->XFormXStampa(false); }, "liste-z.pdf", "L2", "", 1);
  EXPECT_FALSE(fuori.contains("Lista di base"));

  v->Navigatore->ConfirmDelete = false;
  // Deletes L1 with its three original rows and the one added in this test.
  Click(v->Navigatore, nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoli WHERE IdListaArticoli = 'L1'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L1'"), 0);
}

TEST_P(ArchiviViewTest, KitRowsWaitForTheKit) {
  auto* v = Open<TFXzqvAgentiViewKitProdotti>("_XZQV92");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->IdKit->text(), "KIT-M6");
  EXPECT_EQ(v->DM->tRighe()->RecordCount(), 2);
  EXPECT_FALSE(v->pnRighe->isEnabled());
  Click(v->Navigatore, nbInsert);
  EXPECT_TRUE(v->pnRighe->isEnabled());
  // The panel opens as soon as the kit is in insert, but a row still needs the kit's code, so this
  // click leaves the rows in browse.
  Click(v->NavRighe, nbInsert);  // no kit code yet: nothing
  EXPECT_EQ(v->DM->tRighe()->State(), dsBrowse);
  Type(v->IdKit, "KIT-3");
  Type(v->DsKit, "Kit dadi");
  // Day first: 1 April 2026.
  Type(v->DaData, "01/04/2026");
  Click(v->NavRighe, nbInsert);
  Type(v->IdProdotto, "DAD-M6");
  Type(v->Quantita, "20");
  Click(v->NavRighe, nbPost);
  // The row posted just before is saved together with its kit.
  Click(v->Navigatore, nbPost);
  // Also shows that the early click on the rows' navigator was refused without a message.
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-3' AND IdProdotto = 'DAD-M6'"), 1);
  // The end date was not typed, so the far default is stored.
  EXPECT_EQ(V("SELECT AData FROM FVTavoKitProdottiT WHERE IdKit = 'KIT-3'").toString().left(10), "2100-12-31");
  EXPECT_FALSE(v->pnRighe->isEnabled());
}

TAVO_INSTANTIATE_BACKENDS(ArchiviViewTest);
