/*
 * Builds the stock view layouts on top of TFDBChildBase: a plain view, a grid view, a two-page
 * table and detail view, and two parameter views with Esegui and Chiudi buttons. Constructors
 * create the controls and connect their signals; FormCreate then runs the base creation steps and
 * adds what depends on them. In the two-page view, page changes go through MostraPagina, which
 * keeps the grid's data source, the visible page and the focus in step. In the parameter views, a
 * button click and the command key meet in btEseguiClick, and FormClose closes an in-memory table
 * before handing over to the base.
 */
#include "framework/views/DBChildren.h"

#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KPageControl.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XMemTable.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/NewLook.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Does nothing unless the new look is in use, so the button then keeps its plain text. The
// button's own palette colour goes along with the image name.
void Immagine(QPushButton* b, const QString& nome) {
  if (NewLook().UseNewLook()) NewLook().SetButtonImage(nome, b, b->palette().color(QPalette::Button));
}

QPushButton* Pulsante(QWidget* parent, const QString& testo, const QString& nome) {
  auto* b = new QPushButton(testo, parent);
  b->setObjectName(nome);
  // Inside a dialog, an auto-default button would react to Enter; here Enter belongs to the view's
  // key rules.
  b->setAutoDefault(false);
  return b;
}

// The two buttons at the right end of a row.
QWidget* RigaPulsanti(QWidget* parent, QPushButton* esegui, QPushButton* chiudi) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(6, 4, 6, 6);
  // The stretch comes first and takes the spare width, which pushes both buttons to the right.
  h->addStretch(1);
  h->addWidget(esegui);
  h->addWidget(chiudi);
  return row;
}

// The cast yields null both for a missing dataset and for one of another type, so database-backed
// datasets are left as they are. The data source itself must exist.
void ChiudiTabellaMemoria(TDataSource* ds) {
  if (auto* mem = dynamic_cast<TXMemTable*>(ds->DataSet()))
    if (mem->Active()) mem->Close();
}

}  // namespace

TFDBChild::TFDBChild(QWidget* owner) : TFDBChildBase(owner) {}

TFDBGridChild::TFDBGridChild(QWidget* owner) : TFDBChildBase(owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ContenitoreGriglia = new QFrame(this);
  ContenitoreGriglia->setObjectName(QStringLiteral("ContenitoreGriglia"));
  ContenitoreGriglia->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* inner = new QVBoxLayout(ContenitoreGriglia);
  inner->setContentsMargins(1, 1, 1, 1);
  DBGriglia = new TKDBGriglia(ContenitoreGriglia);
  DBGriglia->setObjectName(QStringLiteral("DBGriglia"));
  DBGriglia->SetDataSource(DSMain());
  DBGriglia->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in viewport coordinates, hence the mapping through
  // viewport() and not through the grid.
  connect(DBGriglia, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmExcel->popup(DBGriglia->viewport()->mapToGlobal(p)); });
  inner->addWidget(DBGriglia);
  layout->addWidget(ContenitoreGriglia);
}

TFDBTabChild::TFDBTabChild(QWidget* owner) : TFDBChildBase(owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PaginaTabella = new QWidget(this);
  PaginaTabella->setObjectName(QStringLiteral("PaginaTabella"));
  auto* t = new QVBoxLayout(PaginaTabella);
  t->setContentsMargins(0, 0, 0, 0);
  DBGriglia = new TKDBGriglia(PaginaTabella);
  DBGriglia->setObjectName(QStringLiteral("DBGriglia"));
  t->addWidget(DBGriglia);
  PaginaDettaglio = new QScrollArea(this);
  PaginaDettaglio->setObjectName(QStringLiteral("PaginaDettaglio"));
  PaginaDettaglio->setWidgetResizable(true);
  // Created without a parent because setWidget below hands its ownership to the scroll area.
  ScrollBox = new QWidget;
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  PaginaDettaglio->setWidget(ScrollBox);
  layout->addWidget(PaginaTabella);
  layout->addWidget(PaginaDettaglio);
  // The order fixes the page numbers: 0 is the table, 1 the detail.
  Pagine = {PaginaTabella, PaginaDettaglio};
}

void TFDBTabChild::FormCreate() {
  // Set before the base steps, so whatever they trigger already finds the detail page as current.
  PaginaCorrente = 1;
  TFDBChildBase::FormCreate();
  MostraPagina();
}

void TFDBTabChild::MostraPagina() {
  // The grid is bound to DSMain just while the table page shows; on the detail page it is detached
  // and does not follow the record moves.
  DBGriglia->SetDataSource(PaginaCorrente == 0 ? DSMain() : nullptr);
  for (int i = 0; i < 2; ++i) Pagine[size_t(i)]->setVisible(i == PaginaCorrente);
  ActivateMDI();
  QWidget* pagina = Pagine[size_t(PaginaCorrente)];
  // Focus goes to the page first so that the step to the next control starts from there. That step
  // is skipped while the view is hidden, as during creation before the first show.
  pagina->setFocus();
  if (isVisible()) focusNextPrevChild(true);
}

void TFDBTabChild::CambiaPagina(int Pagina) {
  // Anything but 0 becomes 1, so CambiaPagina(5) opens the detail page and the index into Pagine
  // stays in range.
  PaginaCorrente = Pagina == 0 ? 0 : 1;
  MostraPagina();
}

TFDBChildPars::TFDBChildPars(QWidget* owner) : TFDBChildBase(owner) {
  // A parameter view has no records to browse, so -1 turns the record buttons off.
  DSMainTag = -1;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PannelloParametri = new QWidget(this);
  PannelloParametri->setObjectName(QStringLiteral("PannelloParametri"));
  btEsegui = Pulsante(this, QStringLiteral("&Esegui"), QStringLiteral("btEsegui"));
  btChiudi = Pulsante(this, QStringLiteral("&Chiudi"), QStringLiteral("btChiudi"));
  PannelloPulsanti = RigaPulsanti(this, btEsegui, btChiudi);
  layout->addWidget(PannelloParametri, 1);
  layout->addWidget(PannelloPulsanti);
  // Guarda keeps an exception from the run out of Qt's event loop and shows it in a message box.
  connect(btEsegui, &QPushButton::clicked, this, [this] { Guarda([this] { btEseguiClick(); }); });
  connect(btChiudi, &QPushButton::clicked, this, [this] { Chiudi(); });
}

void TFDBChildPars::FormCreate() {
  TFDBChildBase::FormCreate();
  XPostIN.Utilizza = false;
  // The base asks this hook before its own key commands, which lets ChildKeyPress take a key
  // first.
  OnChildKeyPress = [this](int key, Qt::KeyboardModifiers shift, bool& continua) {
    ChildKeyPress(key, shift, continua);
  };
  Immagine(btEsegui, QStringLiteral("Vari/Esegui"));
  Immagine(btChiudi, QStringLiteral("Vari/Uscita"));
}

void TFDBChildPars::FormClose() {
  // Must precede the base close steps, while DSMain still refers to the table.
  ChiudiTabellaMemoria(DSMain());
  TFDBChildBase::FormClose();
}

void TFDBChildPars::ChildKeyPress(int key, Qt::KeyboardModifiers shift, bool& Continua) {
  // Command 10 runs Esegui through click(), so key and mouse share the guarded path. A disabled
  // button ignores click(), yet the key still counts as used.
  if (TastoComando(key, shift) == 10) {
    btEsegui->click();
    Continua = false;
  }
}

// A click made from the keyboard does not move the focus, so this takes it away from the field
// being edited.
void TFDBChildPars::btEseguiClick() { btEsegui->setFocus(); }

TFDBChildParsPage::TFDBChildParsPage(QWidget* owner) : TFDBChildBase(owner) {
  DSMainTag = -1;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  KPageControl = new TKPageControl(this);
  KPageControl->setObjectName(QStringLiteral("KPageControl"));
  tsParametri = new QWidget;
  tsParametri->setObjectName(QStringLiteral("tsParametri"));
  tsRisultati = new QWidget;
  tsRisultati->setObjectName(QStringLiteral("tsRisultati"));
  KPageControl->addTab(tsParametri, QStringLiteral("Parametri"));
  KPageControl->addTab(tsRisultati, QStringLiteral("Risultati"));
  auto* p = new QVBoxLayout(tsParametri);
  PannelloParametri = new QWidget(tsParametri);
  btEsegui = Pulsante(tsParametri, QStringLiteral("&Esegui"), QStringLiteral("btEsegui"));
  btChiudi = Pulsante(tsParametri, QStringLiteral("&Chiudi"), QStringLiteral("btChiudi"));
  p->addWidget(PannelloParametri, 1);
  // The buttons sit inside the parameters tab, so they are out of sight while the results tab is
  // open.
  p->addWidget(RigaPulsanti(tsParametri, btEsegui, btChiudi));
  layout->addWidget(KPageControl);
  connect(btEsegui, &QPushButton::clicked, this, [this] { Guarda([this] { btEseguiClick(); }); });
  connect(btChiudi, &QPushButton::clicked, this, [this] { Chiudi(); });
}

void TFDBChildParsPage::FormCreate() {
  TFDBChildBase::FormCreate();
  XPostIN.Utilizza = false;
  OnChildKeyPress = [this](int key, Qt::KeyboardModifiers shift, bool& continua) {
    ChildKeyPress(key, shift, continua);
  };
  Immagine(btEsegui, QStringLiteral("Vari/Esegui"));
  Immagine(btChiudi, QStringLiteral("Vari/Uscita"));
}

void TFDBChildParsPage::FormClose() {
  // As in TFDBChildPars, the parameter table closes ahead of the base steps.
  ChiudiTabellaMemoria(DSMain());
  TFDBChildBase::FormClose();
}

void TFDBChildParsPage::ChildKeyPress(int key, Qt::KeyboardModifiers shift, bool& Continua) {
  if (TastoComando(key, shift) == 10) {
    btEsegui->click();
    Continua = false;
  }
}

void TFDBChildParsPage::btEseguiClick() { btEsegui->setFocus(); }
