/*
 * Maintains the customer groups in a record form with a grid, both bound to DSMain over the
 * module's tMain, and prints them as a list. XFormXStampa only describes the print: title, lookup,
 * code field and a factory for the report. The report class at the end lays out its own query and
 * bands, so a new column has to be added to the form, the grid and the report separately.
 */
#include "agents/views/XzqvAgentiViewGruppiClienti.h"

#include "agents/views/RecordRows.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/views/XzqvAgentiDMClienti.h"
#include "agents/views/dlgRptParam.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TFXzqvAgentiViewGruppiClienti::TFXzqvAgentiViewGruppiClienti(QWidget* owner) : TFDBTabChild(owner) {
  setWindowTitle(QStringLiteral("Gruppi clienti Tavo Agenti"));
  DM = new TXzqvAgentiDMGruppiClienti(this);
  DSMain()->SetDataSet(DM->tMain());
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  // The base class owns the layout, so the navigator is slipped in at its top. This works only as
  // long as that layout is a QVBoxLayout.
  if (auto* v = qobject_cast<QVBoxLayout*>(layout())) v->insertWidget(0, Navigatore);
  auto* g = new QGridLayout(ScrollBox);
  // The field name doubles as the object name, so each edit can be found by the field it shows.
  const auto edit = [&](int row, const QString& caption, const QString& campo, int larghezza) {
    auto* e = new TKDBEdit(ScrollBox);
    e->setObjectName(campo);
    e->setFixedWidth(larghezza);
    e->SetDataSource(DSMain());
    e->SetDataField(campo);
    auto* l = new QLabel(caption, ScrollBox);
    l->setBuddy(e);
    g->addWidget(l, row, 0);
    g->addWidget(e, row, 1);
    return e;
  };
  IdGruppoCliente = edit(0, QStringLiteral("Codice:"), QStringLiteral("IdGruppoCliente"), 60);
  DsGruppoCliente = edit(1, QStringLiteral("Descrizione:"), QStringLiteral("DsGruppoCliente"), 300);
  FlUtilizzo = new TKDBCheckBox(QStringLiteral("Obsoleto"), ScrollBox);
  FlUtilizzo->setObjectName(QStringLiteral("FlUtilizzo"));
  // The field stores 1 for an obsolete group and 0 for one in use.
  FlUtilizzo->ValueChecked = QStringLiteral("1");
  FlUtilizzo->ValueUnchecked = QStringLiteral("0");
  FlUtilizzo->SetDataSource(DSMain());
  FlUtilizzo->SetDataField(QStringLiteral("FlUtilizzo"));
  g->addWidget(FlUtilizzo, 2, 1);
  // The empty row 3 and column 2 take all the spare room, which keeps the fields together at the
  // top left.
  g->setRowStretch(3, 1);
  g->setColumnStretch(2, 1);
  DBGriglia->SetColonne({{QStringLiteral("IdGruppoCliente"), 60, true},
                         {QStringLiteral("DsGruppoCliente"), 300, true},
                         {QStringLiteral("FlUtilizzo"), 60, true}});
  spDimW->setGeometry(0, 0, 520, 300);
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

TFXzqvAgentiViewGruppiClienti::~TFXzqvAgentiViewGruppiClienti() {
  // The controls let go of DSMain before it goes.
  Navigatore->SetDataSource(nullptr);
  DBGriglia->SetDataSource(nullptr);
  IdGruppoCliente->SetDataSource(nullptr);
  DsGruppoCliente->SetDataSource(nullptr);
  FlUtilizzo->SetDataSource(nullptr);
  // Detached last, when none of the controls above listens to DSMain any more.
  DSMain()->SetDataSet(nullptr);
}

void TFXzqvAgentiViewGruppiClienti::FormCreate() {
  TFDBTabChild::FormCreate();
  // The table is opened only if it is not active yet, so one that is already open keeps its
  // position.
  if (!DM->tMain()->Active()) DM->tMain()->Open();
}

void TFXzqvAgentiViewGruppiClienti::XFormXStampa(bool Anteprima) {
  TStampaElenco s;
  s.Titolo = windowTitle();
  // Prefers the lookup of the shared processing module when that module and its table exist, and
  // otherwise asks this view's own module for one. The casts give both branches of the conditional
  // the same type.
  s.Lookup =
      FXzqvAgentiDMElaborazioni && FXzqvAgentiDMElaborazioni->LkFVGruppiClienti
          ? static_cast<TDataSet*>(FXzqvAgentiDMElaborazioni->LkFVGruppiClienti)
          : static_cast<TDataSet*>(DM->Lookup(QStringLiteral("LkFVGruppiClienti"), QStringLiteral("FVGruppiClienti")));
  s.CampoCodice = QStringLiteral("IdGruppoCliente");
  s.CreaReport = CreaStampaElenco<TFXzqvAgentiStampaGrtuppiClienti>(QStringLiteral("TFXzqvAgentiStampaGrtuppiClienti"));
  EseguiStampaElenco(this, s, Anteprima);
}

// ---------------------------------------------------------------- the print

TFXzqvAgentiStampaGrtuppiClienti::TFXzqvAgentiStampaGrtuppiClienti(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Gruppi clienti Mobile");
  // The query selects the fields printed below by name. The WHERE and ORDER BY parts are
  // placeholders in braces, so they must keep their form for the print's limits and order to be
  // inserted.
  qMain->SetXSQL(
      {QStringLiteral("SELECT IdGruppoCliente, DsGruppoCliente, FlUtilizzo, FlStatoTrf, kPostIN, KTrasferimento"),
       QStringLiteral("FROM FVGruppiClienti"), QStringLiteral("{WHERE XWHERE}"),
       QStringLiteral("{ORDER BY XORDERBY}")});
  // Titles and values are aligned only by their numbers: the columns start at 0 and 22 in both
  // bands, and the check box, from 188 to 191.5, lies under the title that spans 186 to 196.
  // Moving one means moving the other.
  TXBand* intestazione = ppReport->AddBand(TXBandKind::ColumnHeader, 6);
  const auto etichetta = [](TXBand* b, const QString& testo, const QRectF& r) {
    // The label is created on the band and no pointer is kept, so later changes have to go through
    // the band.
    auto* l = new TXLabel(b);
    l->Bounds = r;
    l->Caption = testo;
    l->Font.size = 8;
    l->Font.bold = true;
  };
  etichetta(intestazione, QStringLiteral("Codice"), QRectF(0, 0.5, 20, 4.5));
  etichetta(intestazione, QStringLiteral("Descrizione"), QRectF(22, 0.5, 120, 4.5));
  etichetta(intestazione, QStringLiteral("Obs"), QRectF(186, 0.5, 10, 4.5));
  // High enough for the tallest item: the texts end at 0.3 + 4.2 = 4.5 and the check box at 0.6 +
  // 3.5 = 4.1.
  ppDetailBand->Height = 5;
  const auto campo = [this](const QString& f, const QRectF& r) {
    auto* t = new TXDBText(ppDetailBand);
    t->UserName = f;
    t->Bounds = r;
    t->DataField = f;
    t->Font.size = 8;
  };
  campo(QStringLiteral("IdGruppoCliente"), QRectF(0, 0.3, 20, 4.2));
  campo(QStringLiteral("DsGruppoCliente"), QRectF(22, 0.3, 120, 4.2));
  auto* c = new TXCheckBox(ppDetailBand);
  c->UserName = QStringLiteral("FlUtilizzo");
  c->Bounds = QRectF(188, 0.6, 3.5, 3.5);
  c->DataField = QStringLiteral("FlUtilizzo");
}
