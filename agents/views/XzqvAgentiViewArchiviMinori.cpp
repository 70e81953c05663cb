/*
 * Builds seven small archive forms on one pattern: the constructor creates the data module, binds
 * its table to DSMain, puts the navigator on top and lays out the field editors through a
 * TSchedaCampi. Forms that show looked-up descriptions, a colour swatch or a panel of rows add
 * data sources of their own, which listen to the same tables and are detached in the destructor.
 * Four of the forms also print a list by filling a TStampaElenco and handing it to
 * EseguiStampaElenco. The last function registers the seven under their class names.
 */
#include "agents/views/XzqvAgentiViewArchiviMinori.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/views/FieldReads.h"
#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMArchiviMinori.h"
#include "agents/views/XzqvAgentiStampeArchivi.h"
#include "agents/views/XzqvAgentiViste.h"
#include "agents/views/dlgRptParam.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The lookup of an archive in the import module, else one of the module's own.
TDataSet* LookupArchivio(TXzqvAgentiDMArchivio* dm, const QString& nome, const QString& tabella) {
  return dm->Lookup(nome, tabella);
}

// The captions of a grid's designed columns, in order.
void TitoliGriglia(TKDBGriglia* griglia, const QStringList& titoli) {
  // Titles go by column index, so SetColonne has to run first. An empty entry keeps the title the
  // column has: the vehicles' list fills entries 0 and 3 and leaves 1, 2 and 4 alone.
  for (int i = 0; i < titoli.size(); ++i)
    if (!titoli[i].isEmpty()) griglia->Model()->SetTitle(i, titoli[i]);
}

// A layout of the view with the navigator on top.
QVBoxLayout* LayoutVista(QWidget* vista) {
  // Reuses the box layout a base class may have installed. The view must not hold a layout of
  // another kind, because Qt does not put a second one on a widget and the navigator would end up
  // outside the form's layout.
  if (auto* v = qobject_cast<QVBoxLayout*>(vista->layout())) return v;
  auto* v = new QVBoxLayout(vista);
  v->setContentsMargins(4, 4, 4, 4);
  return v;
}

}  // namespace

// ---------------------------------------------------------------- vehicles

TFXzqvAgentiViewAutomezzi::TFXzqvAgentiViewAutomezzi(QWidget* owner) : TFDBTabChild(owner) {
  setWindowTitle(QStringLiteral("Automezzi"));
  // The module has to exist before anything below, since the sources, editors and grid all work on
  // its table.
  DM = new TDMXzqvAgentiAutomezzi(this);
  DSMain()->SetDataSet(DM->tAutomezzi());
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  // Position 0 puts the navigator above whatever the layout already holds; the forms without tabs
  // add their widgets from top to bottom instead.
  LayoutVista(this)->insertWidget(0, Navigatore);
  // The helper lives only for this constructor, while the editors it returns stay in the members.
  // Its calls fill the form in the order they are written, so moving a line moves the field.
  TSchedaCampi s(ScrollBox, DSMain());
  IdAutomezzo = s.Edit(QStringLiteral("Codice"), QStringLiteral("IdAutomezzo"), 50);
  DsAutomezzo = s.Edit(QStringLiteral("Descrizione"), QStringLiteral("DsAutomezzo"), 300);
  Targa = s.Edit(QStringLiteral("Targa"), QStringLiteral("Targa"), 100);
  IdMagazzino = s.Edit(QStringLiteral("Codice magazzino:"), QStringLiteral("IdMagazzino"), 60);
  _dsMagazzino = s.Descrizione(QStringLiteral("_dsMagazzino"));
  FlUtilizzo = s.Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  // The stretch goes to the row after the last field, so spare height collects at the bottom and
  // the fields stay together at the top.
  s.Griglia()->setRowStretch(s.riga, 1);
  DBGriglia->SetColonne({{QStringLiteral("IdAutomezzo"), 70},
                         {QStringLiteral("DsAutomezzo"), 220},
                         {QStringLiteral("Targa"), 90},
                         {QStringLiteral("IdMagazzino"), 70},
                         {QStringLiteral("_dsMagazzino"), 220}});
  TitoliGriglia(DBGriglia, {QStringLiteral("Automezzo"), QString(), QString(), QStringLiteral("Magazzino"), QString()});
  // A second source on the same table, so the description can follow the record without taking
  // over the handler of DSMain.
  descrizioni_ = std::make_unique<TXDataSource>(DM->tAutomezzi());
  descrizioni_->OnDataChange = [this](TDataSource*, TXField*) {
    TXTable* t = DM->tAutomezzi();
    if (!t->Active()) return;
    // A description that cannot be read leaves the label as it is and does not disturb the record
    // change that caused the refresh.
    try {
      _dsMagazzino->setText(t->FieldByName(QStringLiteral("_dsMagazzino"))->AsString());
    } catch (const std::exception&) {
    }
  };
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

TFXzqvAgentiViewAutomezzi::~TFXzqvAgentiViewAutomezzi() {
  // Detached while the view's members are still whole: the handler captures this and writes to a
  // label, so the table must not be able to call it once destruction goes on.
  if (descrizioni_) descrizioni_->SetDataSet(nullptr);
}

// Describes the print instead of running it: title, the lookup that supplies the records, the
// field that holds their code, and a factory for the report. EseguiStampaElenco does the rest, for
// preview and print alike, told apart by Anteprima.
void TFXzqvAgentiViewAutomezzi::XFormXStampa(bool Anteprima) {
  TStampaElenco s;
  s.Titolo = windowTitle();
  s.Lookup = LookupArchivio(DM, QStringLiteral("lkFVAutomezzi"), QStringLiteral("FVAutomezzi"));
  s.CampoCodice = QStringLiteral("IdAutomezzo");
  s.Prefisso = QStringLiteral("A");
  s.CreaReport = CreaStampaElenco<TfXzqvAgentiStampaAutomezzi>(QStringLiteral("TfXzqvAgentiStampaAutomezzi"));
  EseguiStampaElenco(this, s, Anteprima);
}

// ---------------------------------------------------------------- saleability

std::function<QColor(const QColor&, QWidget*)>& TFXzqvAgentiViewVendibilitaProdotti::DialogoColore() {
  // Kept in a static and returned by reference, so a caller can put another chooser in its place,
  // and the replacement then holds for all instances of the form. A replacement has to keep the
  // convention of QColorDialog::getColor, which returns an invalid colour when the user cancels.
  static std::function<QColor(const QColor&, QWidget*)> dialogo = [](const QColor& iniziale, QWidget* parent) {
    return QColorDialog::getColor(iniziale, parent);
  };
  return dialogo;
}

TFXzqvAgentiViewVendibilitaProdotti::TFXzqvAgentiViewVendibilitaProdotti(QWidget* owner) : TFDBChild(owner) {
  setWindowTitle(QStringLiteral("Gestione Vendibilita Prodotti"));
  DM = new TDMXzqvAgentiVendibilita(this);
  DSMain()->SetDataSet(DM->tVendibilita());
  QVBoxLayout* v = LayoutVista(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  v->addWidget(Navigatore);
  auto* pannello = new QWidget(this);
  pannello->setObjectName(QStringLiteral("Pannello"));
  v->addWidget(pannello);
  v->addStretch(1);
  TSchedaCampi s(pannello, DSMain());
  IdVendibilita = s.Edit(QStringLiteral("Codice Vendibilità"), QStringLiteral("IdVendibilita"), 50);
  DsVendibilita = s.Edit(QStringLiteral("Descrizione"), QStringLiteral("DsVendibilita"), 300);
  // The dictionary has to be initialised before GetListaValori is asked for the values of Colore
  // just below.
  DM->tVendibilita()->InizializzaDizionario();
  Colore = s.Lista(QStringLiteral("Colore da Abbinare"), QStringLiteral("Colore"),
                   DM->tVendibilita()->GetListaValori(QStringLiteral("Colore")));
  // The swatch and the free colour choice stay hidden, as on the devices' forms.
  shColore = s.Descrizione(QStringLiteral("shColore"));
  // Without this a label does not paint its Window colour, and the palette set by AggiornaColore
  // would not show.
  shColore->setAutoFillBackground(true);
  shColore->setFixedSize(40, 20);
  shColore->hide();
  btColore = new QPushButton(QStringLiteral("..."), pannello);
  btColore->setObjectName(QStringLiteral("btColore"));
  // Keeps Enter from pressing this button when the form sits in a dialog.
  btColore->setAutoDefault(false);
  btColore->hide();
  // The row counter already stands past the swatch, so one less puts the button on the swatch's
  // own row.
  s.Griglia()->addWidget(btColore, s.riga - 1, 3, Qt::AlignLeft);
  connect(btColore, &QPushButton::clicked, this, [this] { Guarda([this] { btColoreClick(); }); });
  FlUtilizzo = s.Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  colore_ = std::make_unique<TXDataSource>(DM->tVendibilita());
  colore_->OnDataChange = [this](TDataSource*, TXField* campo) {
    // A null field means that the change is not tied to one field, as when another record is
    // shown, so the swatch is refreshed then too. Otherwise only Colore counts, in any letter
    // case: a change to DsVendibilita leaves the swatch alone.
    if (!campo || campo->FieldName().compare(QLatin1String("Colore"), Qt::CaseInsensitive) == 0) AggiornaColore();
  };
}

TFXzqvAgentiViewVendibilitaProdotti::~TFXzqvAgentiViewVendibilitaProdotti() {
  // Cuts the link to the table before the swatch that the handler paints is destroyed.
  if (colore_) colore_->SetDataSet(nullptr);
}

void TFXzqvAgentiViewVendibilitaProdotti::AggiornaColore() {
  const QColor c = DM->Colore();
  QPalette p = shColore->palette();
  // With no valid colour the swatch takes the form's own background and so blends in, instead of
  // keeping the colour of the previous record.
  p.setColor(QPalette::Window, c.isValid() ? c : palette().color(QPalette::Window));
  shColore->setPalette(p);
}

void TFXzqvAgentiViewVendibilitaProdotti::btColoreClick() {
  // Outside an edit or insert the click ends here, before the dialog opens, so no colour is chosen
  // that could not be stored.
  if (!InModifica(DM->tVendibilita())) return;
  const QColor scelto = DialogoColore()(DM->Colore(), this);
  // A cancelled dialog gives an invalid colour and the stored one stays. The swatch is not
  // repainted here: that is left to the handler of colore_, which follows the field.
  if (scelto.isValid()) DM->ImpostaColore(scelto);
}

// ---------------------------------------------------------------- articles and saleability

TFXzqvAgentiViewArtVend::TFXzqvAgentiViewArtVend(QWidget* owner) : TFDBChild(owner) {
  // The plainest of the forms: two codes with no descriptions, print or further source, so there
  // is nothing to detach and it needs no destructor.
  setWindowTitle(QStringLiteral("Associazione Articoli/Vendibilita"));
  DM = new TDMXzqvAgentiArtVend(this);
  DSMain()->SetDataSet(DM->tArtVend());
  QVBoxLayout* v = LayoutVista(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  v->addWidget(Navigatore);
  auto* pannello = new QWidget(this);
  v->addWidget(pannello);
  v->addStretch(1);
  TSchedaCampi s(pannello, DSMain());
  IdProdotto = s.Edit(QStringLiteral("Codice prodotto:"), QStringLiteral("IdProdotto"), 180);
  IdVendibilita = s.Edit(QStringLiteral("Codice Vendibilità:"), QStringLiteral("IdVendibilita"), 50);
}

// ---------------------------------------------------------------- categories

TFXzqvAgentiViewCategorieFV::TFXzqvAgentiViewCategorieFV(QWidget* owner) : TFDBTabChild(owner) {
  setWindowTitle(QStringLiteral("Categorie"));
  DM = new TDMXzqvAgentiCategorieFV(this);
  DSMain()->SetDataSet(DM->tCategorie());
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  LayoutVista(this)->insertWidget(0, Navigatore);
  TSchedaCampi s(ScrollBox, DSMain());
  IdCategoriaFV = s.Edit(QStringLiteral("Codice:"), QStringLiteral("IdCategoriaFV"), 80);
  DsCategoriaFV = s.Edit(QStringLiteral("Descrizione:"), QStringLiteral("DsCategoriaFV"), 300);
  NumOrdine = s.Edit(QStringLiteral("Ordine"), QStringLiteral("NumOrdine"), 60);
  // Edited on the form only; the grid columns below leave this field out.
  IdCategoriaFVRif = s.Edit(QStringLiteral("Categoria di riferimento"), QStringLiteral("IdCategoriaFVRif"), 80);
  FlUtilizzo = s.Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  s.Griglia()->setRowStretch(s.riga, 1);
  DBGriglia->SetColonne({{QStringLiteral("IdCategoriaFV"), 80},
                         {QStringLiteral("DsCategoriaFV"), 250},
                         {QStringLiteral("NumOrdine"), 60},
                         {QStringLiteral("FlUtilizzo"), 60}});
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

// Same steps as the vehicles' print. The lookup, the code field and the report class have to
// change together, since the report is run on the records of this lookup.
void TFXzqvAgentiViewCategorieFV::XFormXStampa(bool Anteprima) {
  TStampaElenco s;
  s.Titolo = windowTitle();
  s.Lookup = LookupArchivio(DM, QStringLiteral("lkFVCategorie"), QStringLiteral("FVCategorie"));
  s.CampoCodice = QStringLiteral("IdCategoriaFV");
  s.Prefisso = QStringLiteral("C");
  s.CreaReport = CreaStampaElenco<TfXzqvAgentiStampaCategorieFV>(QStringLiteral("TfXzqvAgentiStampaCategorieFV"));
  EseguiStampaElenco(this, s, Anteprima);
}

// ---------------------------------------------------------------- visit rounds

TFXzqvAgentiViewGiriVisita::TFXzqvAgentiViewGiriVisita(QWidget* owner) : TFDBTabChild(owner) {
  setWindowTitle(QStringLiteral("Giri Visita"));
  DM = new TDMXzqvAgentiGiriVisita(this);
  DSMain()->SetDataSet(DM->tGiriVisita());
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  LayoutVista(this)->insertWidget(0, Navigatore);
  TSchedaCampi s(ScrollBox, DSMain());
  IdGiroVisita = s.Edit(QStringLiteral("Giro visita"), QStringLiteral("IdGiroVisita"), 60);
  DsGiroVisita = s.Edit(QStringLiteral("Descrizione giro"), QStringLiteral("DsGiroVisita"), 300);
  Ordinamento = s.Edit(QStringLiteral("Ordinamento"), QStringLiteral("Ordinamento"), 60);
  FlUtilizzo = s.Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  s.Griglia()->setRowStretch(s.riga, 1);
  DBGriglia->SetColonne({{QStringLiteral("IdGiroVisita"), 70},
                         {QStringLiteral("DsGiroVisita"), 250},
                         {QStringLiteral("Ordinamento"), 80}});
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

// Sets no Prefisso, unlike the other three list prints, so the default of TStampaElenco applies.
void TFXzqvAgentiViewGiriVisita::XFormXStampa(bool Anteprima) {
  TStampaElenco s;
  s.Titolo = windowTitle();
  s.Lookup = LookupArchivio(DM, QStringLiteral("lkFVGiriVisite"), QStringLiteral("FVGiriVisite"));
  s.CampoCodice = QStringLiteral("IdGiroVisita");
  s.CreaReport = CreaStampaElenco<TfXzqvAgentiStampaGiriVisita>(QStringLiteral("TfXzqvAgentiStampaGiriVisita"));
  EseguiStampaElenco(this, s, Anteprima);
}

// ---------------------------------------------------------------- article lists

TFXzqvAgentiViewListeArticoli::TFXzqvAgentiViewListeArticoli(QWidget* owner) : TFDBChild(owner) {
  setWindowTitle(QStringLiteral("Liste Articoli"));
  DM = new TDMXzqvAgentiListeArticoli(this);
  DSMain()->SetDataSet(DM->tListe());
  QVBoxLayout* v = LayoutVista(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  v->addWidget(Navigatore);
  auto* testa = new QWidget(this);
  testa->setObjectName(QStringLiteral("pnTesta"));
  v->addWidget(testa);
  TSchedaCampi s(testa, DSMain());
  IdListaArticoli = s.Edit(QStringLiteral("Codice"), QStringLiteral("IdListaArticoli"), 50);
  DsListaArticoli = s.Edit(QStringLiteral("Descrizione lista articoli"), QStringLiteral("DsListaArticoli"), 300);
  FlUtilizzo = s.Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));

  // Created before the panel because the navigator, the grid and the row editors below all receive
  // this pointer. The view keeps the ownership.
  righe_ = std::make_unique<TXDataSource>(DM->tRighe());
  // Off only until FormCreate copies the setting of DSMain.
  righe_->AutoEdit = false;
  pnRighe = new QWidget(this);
  pnRighe->setObjectName(QStringLiteral("pnRighe"));
  auto* r = new QVBoxLayout(pnRighe);
  r->setContentsMargins(0, 0, 0, 0);
  NavRighe = CreaNavigatore(pnRighe, righe_.get(), QStringLiteral("NavRighe"));
  // Rows are deleted without the navigator's question.
  NavRighe->ConfirmDelete = false;
  r->addWidget(NavRighe);
  grRighe = new TKDBGriglia(pnRighe);
  grRighe->setObjectName(QStringLiteral("grRighe"));
  grRighe->SetDataSource(righe_.get());
  grRighe->SetColonne(
      {{QStringLiteral("IdCategoria"), 90}, {QStringLiteral("IdProdotto"), 150}, {QStringLiteral("FlUtilizzo"), 60}});
  r->addWidget(grRighe, 1);
  auto* campiRighe = new QWidget(pnRighe);
  r->addWidget(campiRighe);
  // A second helper on the rows' source. The choice of helper decides which table a field edits: s
  // writes to the list, rs to its current row.
  TSchedaCampi rs(campiRighe, righe_.get());
  IdCategoria = rs.Edit(QStringLiteral("Cat. Merceologica:"), QStringLiteral("IdCategoria"), 90);
  _dsCategoria = rs.Descrizione(QStringLiteral("_dsCategoria"));
  IdProdotto = rs.Edit(QStringLiteral("Prodotto:"), QStringLiteral("IdProdotto"), 180);
  _dsProdotto = rs.Descrizione(QStringLiteral("_dsProdotto"));
  FlUtilizzoRigo = rs.Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  // The list's own check box is bound to a field of the same name, so this one gets a different
  // object name and a search by name can tell them apart.
  FlUtilizzoRigo->setObjectName(QStringLiteral("FlUtilizzoRigo"));
  v->addWidget(pnRighe, 1);
  righe_->OnDataChange = [this](TDataSource*, TXField*) {
    TXTable* t = DM->tRighe();
    // With the rows closed there is no current code, so both labels are emptied instead of keeping
    // those of the last row shown.
    if (!t->Active()) {
      _dsCategoria->clear();
      _dsProdotto->clear();
      return;
    }
    try {
      _dsCategoria->setText(DM->DsCategoria(TestoCampoSeAperto(t, "IdCategoria")));
      _dsProdotto->setText(DM->DsProdotto(TestoCampoSeAperto(t, "IdProdotto")));
    } catch (const std::exception&) {
    }
  };
  // Listens to the list's state, not to its data: entering or leaving edit is what decides whether
  // the rows can be touched.
  testa_ = std::make_unique<TXDataSource>(DM->tListe());
  testa_->OnStateChange = [this](TDataSource*) { AggiornaPannelloRighe(); };
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

TFXzqvAgentiViewListeArticoli::~TFXzqvAgentiViewListeArticoli() {
  // The header source goes first, because its handler reaches the row widgets and the module. Both
  // sources are detached while the members that their handlers use still exist.
  if (testa_) testa_->SetDataSet(nullptr);
  if (righe_) righe_->SetDataSet(nullptr);
}

void TFXzqvAgentiViewListeArticoli::FormCreate() {
  TFDBChild::FormCreate();
  // The rows take the list's auto-edit setting.
  righe_->AutoEdit = DSMain()->AutoEdit;
  // Hands over a borrowed pointer; righe_ still owns the source.
  AltriDataSource.push_back(righe_.get());
  // Called once by hand, since OnStateChange reports only later changes and the panel would
  // otherwise open with its widgets enabled whatever the state.
  AggiornaPannelloRighe();
}

// Disables the children one by one and not pnRighe itself, because in Qt a disabled parent
// disables all its children and the navigator could not stay enabled.
void TFXzqvAgentiViewListeArticoli::AggiornaPannelloRighe() {
  const bool abilitato = DM->RigheAbilitate();
  // Direct children are enough: the editors lie inside campiRighe and follow it.
  for (QWidget* w : pnRighe->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w != NavRighe) w->setEnabled(abilitato);
  // The navigator stays enabled (its buttons follow the rows' state).
  NavRighe->setEnabled(true);
}

void TFXzqvAgentiViewListeArticoli::XFormXStampa(bool Anteprima) {
  TStampaElenco s;
  s.Titolo = windowTitle();
  s.Lookup = LookupArchivio(DM, QStringLiteral("lkFVListeArticoli"), QStringLiteral("FVListeArticoli"));
  s.CampoCodice = QStringLiteral("IdListaArticoli");
  s.Prefisso = QStringLiteral("L");
  // Set by this print alone; the other three leave the default.
  s.TipiStampa = true;
  s.CreaReport = CreaStampaElenco<TfXzqvAgentiStampaListeArticoli>(QStringLiteral("TfXzqvAgentiStampaListeArticoli"));
  EseguiStampaElenco(this, s, Anteprima);
}

// ---------------------------------------------------------------- product kits

TFXzqvAgentiViewKitProdotti::TFXzqvAgentiViewKitProdotti(QWidget* owner) : TFDBChild(owner) {
  // Laid out like the article lists, with a header and a panel of rows, but without a print and
  // with the rows locked as a whole.
  setWindowTitle(QStringLiteral("Gestione Kit/Composizioni"));
  DM = new TDMXzqvAgentiKitProdotti(this);
  DSMain()->SetDataSet(DM->tKit());
  QVBoxLayout* v = LayoutVista(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  v->addWidget(Navigatore);
  auto* testa = new QWidget(this);
  testa->setObjectName(QStringLiteral("pnTesta"));
  v->addWidget(testa);
  TSchedaCampi s(testa, DSMain());
  IdKit = s.Edit(QStringLiteral("Codice Kit/Composizione:"), QStringLiteral("IdKit"), 180);
  DsKit = s.Edit(QStringLiteral("Descrizione"), QStringLiteral("DsKit"), 300);
  DaData = s.Edit(QStringLiteral("Data Inizio Validita:"), QStringLiteral("DaData"), 100);
  AData = s.Edit(QStringLiteral("Data Fine Validita:"), QStringLiteral("AData"), 100);

  righe_ = std::make_unique<TXDataSource>(DM->tRighe());
  // As in the article lists, off until FormCreate copies the setting of DSMain.
  righe_->AutoEdit = false;
  pnRighe = new QWidget(this);
  pnRighe->setObjectName(QStringLiteral("pnRighe"));
  auto* r = new QVBoxLayout(pnRighe);
  r->setContentsMargins(0, 0, 0, 0);
  NavRighe = CreaNavigatore(pnRighe, righe_.get(), QStringLiteral("NavRighe"));
  NavRighe->ConfirmDelete = false;
  r->addWidget(NavRighe);
  grRighe = new TKDBGriglia(pnRighe);
  grRighe->setObjectName(QStringLiteral("grRighe"));
  grRighe->SetDataSource(righe_.get());
  grRighe->SetColonne({{QStringLiteral("IdProdotto"), 150},
                       {QStringLiteral("TipoRigo"), 40},
                       {QStringLiteral("Quantita"), 80},
                       {QStringLiteral("Prezzo"), 80}});
  // One title for each of the four columns above, in the same order; a column inserted there
  // shifts the titles unless one is added here.
  TitoliGriglia(grRighe, {QStringLiteral("Prodotto"), QStringLiteral("TR"), QStringLiteral("Quantità"),
                          QStringLiteral("Prezzo Un.")});
  r->addWidget(grRighe, 1);
  auto* campiRighe = new QWidget(pnRighe);
  r->addWidget(campiRighe);
  TSchedaCampi rs(campiRighe, righe_.get());
  IdProdotto = rs.Edit(QStringLiteral("Codice prodotto:"), QStringLiteral("IdProdotto"), 180);
  _DsProdotto = rs.Descrizione(QStringLiteral("_DsProdotto"));
  Quantita = rs.Edit(QStringLiteral("Quantità:"), QStringLiteral("Quantita"), 90);
  Prezzo = rs.Edit(QStringLiteral("Prezzo:"), QStringLiteral("Prezzo"), 90);
  TipoRigo = rs.Edit(QStringLiteral("Tipo rigo:"), QStringLiteral("TipoRigo"), 40);
  v->addWidget(pnRighe, 1);
  righe_->OnDataChange = [this](TDataSource*, TXField*) {
    try {
      // There is no separate test for a closed table, as the article lists have: the code is read
      // through TestoCampoSeAperto, and its result goes straight to the lookup.
      _DsProdotto->setText(DM->DsProdotto(TestoCampoSeAperto(DM->tRighe(), "IdProdotto")));
    } catch (const std::exception&) {
    }
  };
  testa_ = std::make_unique<TXDataSource>(DM->tKit());
  // Re-evaluates the panel whenever the kit changes state, so the rows unlock on edit or insert
  // and lock again afterwards.
  testa_->OnStateChange = [this](TDataSource*) { AggiornaPannelloRighe(); };
}

TFXzqvAgentiViewKitProdotti::~TFXzqvAgentiViewKitProdotti() {
  // Same order as in the article lists: first the source whose handler touches the rows' panel,
  // then the rows.
  if (testa_) testa_->SetDataSet(nullptr);
  if (righe_) righe_->SetDataSet(nullptr);
}

void TFXzqvAgentiViewKitProdotti::FormCreate() {
  TFDBChild::FormCreate();
  // Follows the base FormCreate, so the rows take over the value that DSMain has after it.
  righe_->AutoEdit = DSMain()->AutoEdit;
  AltriDataSource.push_back(righe_.get());
  // Sets the starting state of the panel, before any state change has been reported.
  AggiornaPannelloRighe();
}

void TFXzqvAgentiViewKitProdotti::AggiornaPannelloRighe() {
  // The rows and their navigator work only while the kit is edited or inserted.
  pnRighe->setEnabled(DM->RigheAbilitate());
}

// ---------------------------------------------------------------- registration

void RegistraVisteArchiviMinori() {
  // Each name must match the class built by its lambda, since the name is what the form is
  // registered under. The lambdas only describe how to build a form; no module or table is touched
  // here.
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewAutomezzi"),
                               [] { return XCreaVista<TFXzqvAgentiViewAutomezzi>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewVendibilitaProdotti"),
                               [] { return XCreaVista<TFXzqvAgentiViewVendibilitaProdotti>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewArtVend"),
                               [] { return XCreaVista<TFXzqvAgentiViewArtVend>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewCategorieFV"),
                               [] { return XCreaVista<TFXzqvAgentiViewCategorieFV>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewGiriVisita"),
                               [] { return XCreaVista<TFXzqvAgentiViewGiriVisita>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewListeArticoli"),
                               [] { return XCreaVista<TFXzqvAgentiViewListeArticoli>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewKitProdotti"),
                               [] { return XCreaVista<TFXzqvAgentiViewKitProdotti>(); });
}
