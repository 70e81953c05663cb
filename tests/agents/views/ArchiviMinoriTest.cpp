// The small archives' rules without a window (vehicles, saleability,
// categories, article lists, kits), then their views opened from their
// choice, typed into, saved and deleted through the navigator, and the list
// prints read back from their PDFs.
#include "AgentiViewsFixture.h"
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
#include "framework/printing/XStampaSu.h"
#include "framework/shell/KMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace agentiviews;

namespace {

template <class F>
QString Raised(F&& step) {
  try {
    step();
  } catch (const EAbort&) {
    return "<abort>";
  } catch (const XException& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace

class ArchiviRulesTest : public AgentiViewsFixture {
 protected:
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
  EXPECT_TRUE(dm.ImpostaColore(Qt::blue));
  t->Post();
  EXPECT_EQ(V("SELECT Colore FROM FVTavoAgentiVendibilita WHERE IdVendibilita = 3").toInt(), 16711680);
}

TEST_P(ArchiviRulesTest, CategoriesRefuseAnExistingCode) {
  TDMXzqvAgentiCategorieFV dm(nullptr, company.get());
  TXTable* t = dm.tCategorie();
  t->Open();
  t->Append();
  EXPECT_EQ(Raised([&] { t->FieldByName("IdCategoriaFV")->SetAsString("MINU"); }), "<abort>");
  EXPECT_EQ(Last(), "Categoria già esistente");
  t->FieldByName("IdCategoriaFV")->SetAsString("NUOV");
  t->FieldByName("DsCategoriaFV")->SetAsString("Nuova");
  t->Post();
  // Editing a category keeps its own code.
  t->Edit();
  t->FieldByName("IdCategoriaFV")->SetAsString("NUOV");
  t->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVCategorie"), 4);
}

TEST_P(ArchiviRulesTest, ArticleListRows) {
  TDMXzqvAgentiListeArticoli dm(nullptr, company.get());
  TXTable* l = dm.tListe();
  TXTable* r = dm.tRighe();
  l->Open();
  ASSERT_TRUE(l->Locate("IdListaArticoli", "L1"));
  EXPECT_EQ(r->RecordCount(), 3);
  EXPECT_FALSE(dm.RigheAbilitate());
  EXPECT_TRUE(r->ReadOnly());
  l->Append();
  EXPECT_EQ(Raised([&] { l->FieldByName("IdListaArticoli")->SetAsString("L1"); }), "<abort>");
  EXPECT_EQ(Last(), "Codice Lista Articoli già presente");
  l->Cancel();

  ASSERT_TRUE(l->Locate("IdListaArticoli", "L1"));
  l->Edit();
  EXPECT_TRUE(dm.RigheAbilitate());
  EXPECT_FALSE(r->ReadOnly());
  struct Caso {
    const char* categoria;
    const char* prodotto;
    const char* messaggio;
  };
  const Caso casi[] = {
      {"BULL", "TRP-18V", "Valorizzare solo un campo tra Categoria e Prodotto"},
      {"", "", "Valorizzare il campo Categoria o il campo Prodotto"},
      {"UTEN", "", "Combinazione Categoria e Prodotto già presente"},
      {"", "VIT-M6X20", "Combinazione Categoria e Prodotto già presente"},
  };
  for (const Caso& c : casi) {
    messages.presenter->Clear();
    r->Append();
    if (*c.categoria) r->FieldByName("IdCategoria")->SetAsString(c.categoria);
    if (*c.prodotto) r->FieldByName("IdProdotto")->SetAsString(c.prodotto);
    EXPECT_EQ(Raised([&] { r->Post(); }), "<abort>") << c.messaggio;
    EXPECT_EQ(Last(), c.messaggio);
    r->Cancel();
  }
  r->Append();
  EXPECT_EQ(Raised([&] { r->FieldByName("IdCategoria")->SetAsString("ZZZ"); }), "<abort>");
  EXPECT_EQ(Last(), "Codice Categoria non valido");
  EXPECT_EQ(Raised([&] { r->FieldByName("IdProdotto")->SetAsString("NESSUNO"); }), "<abort>");
  EXPECT_EQ(Last(), "Codice Prodotto non valido");
  r->FieldByName("IdCategoria")->SetAsString("ELET");
  r->Post();
  l->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L1'"), 4);
  EXPECT_TRUE(r->ReadOnly());
}

namespace {

// A list whose head cannot be deleted once its rows are gone.
class ListeTestaBloccata : public TDMXzqvAgentiListeArticoli {
 public:
  using TDMXzqvAgentiListeArticoli::TDMXzqvAgentiListeArticoli;
  int righeEliminate = 0;

 protected:
  void EliminaRighe(const QString& lista) override {
    TDMXzqvAgentiListeArticoli::EliminaRighe(lista);
    righeEliminate = int(Database().ScalarValue("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = :L",
                                                {{"L", lista}})
                             .toInt());
  }
  void EliminaTesta() override { throw XException("Eliminazione della testata non riuscita"); }
};

}  // namespace

TEST_P(ArchiviRulesTest, DeletingAListTakesItsRowsInOneTransaction) {
  {
    ListeTestaBloccata dm(nullptr, company.get());
    dm.tListe()->Open();
    ASSERT_TRUE(dm.tListe()->Locate("IdListaArticoli", "L1"));
    EXPECT_EQ(Raised([&] { dm.tListe()->Delete(); }), "Eliminazione della testata non riuscita");
    EXPECT_EQ(dm.righeEliminate, 0);  // they were gone inside the transaction
    EXPECT_FALSE(company->InTransaction());
    EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = 'L1'"), 3);
    EXPECT_EQ(N("SELECT COUNT(*) FROM FVListeArticoli WHERE IdListaArticoli = 'L1'"), 1);
    EXPECT_EQ(dm.tRighe()->RecordCount(), 3);
  }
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
  EXPECT_EQ(r->State(), dsBrowse);
  k->FieldByName("IdKit")->SetAsString("KIT-2");
  k->FieldByName("DsKit")->SetAsString("Secondo kit");
  EXPECT_EQ(Raised([&] { k->Post(); }), "Impostare data inizio validita");
  k->FieldByName("DaData")->SetAsDateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
  r->Append();
  EXPECT_EQ(r->FieldByName("IdKit")->AsString(), "KIT-2");
  EXPECT_EQ(Raised([&] { r->FieldByName("IdProdotto")->SetAsString("NESSUNO"); }), "Codice prodotto non valido");
  EXPECT_EQ(Raised([&] { r->FieldByName("IdProdotto")->SetAsString("TRP-18V"); }),
            "Codice prodotto non abilitato al travaso su dispositivi");
  r->FieldByName("IdProdotto")->SetAsString("VIT-M6X20");
  EXPECT_EQ(Raised([&] { r->FieldByName("Quantita")->SetAsFloat(0); }), "Impostare una quantità");
  EXPECT_EQ(Raised([&] { r->Post(); }), "Impostare una quantità");
  r->FieldByName("Quantita")->SetAsFloat(50);
  r->Post();
  // A row without a product is dropped at post.
  r->Append();
  r->Post();
  EXPECT_EQ(r->RecordCount(), 1);
  // Nothing of the kit reaches the database before the kit is saved.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-2'"), 0);
  k->Post();
  EXPECT_FALSE(company->InTransaction());
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-2' AND IdProdotto = 'VIT-M6X20'"), 1);
  EXPECT_EQ(V("SELECT AData FROM FVTavoKitProdottiT WHERE IdKit = 'KIT-2'").toString().left(10), "2100-12-31");

  // Deleting a kit takes its rows.
  ASSERT_TRUE(k->Locate("IdKit", "KIT-M6"));
  k->Delete();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-M6'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiT WHERE IdKit = 'KIT-M6'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoKitProdottiR WHERE IdKit = 'KIT-2'"), 1);
}

TAVO_INSTANTIATE_BACKENDS(ArchiviRulesTest);
