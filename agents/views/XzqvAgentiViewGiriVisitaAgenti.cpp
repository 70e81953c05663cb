/*
 * Edits a visiting round as a master record with its stops, and imports stops from the agent's
 * customers through a dialog. Nearly everything hangs on the state of the rounds table: StatoGiri
 * reacts to each change by switching the panel, the stops' read-only mode, the agent search and
 * the print, and then lets dsDettaglioStateChange settle the two stop buttons. The import dialog
 * shares the same data module and hands it the list with its ticks. The flag chiusa_ silences the
 * handlers once closing begins, because unlinking and closing tables can raise the same events.
 */
#include "agents/views/XzqvAgentiViewGiriVisitaAgenti.h"

#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMGiriVisitaAgenti.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/XzqvAgentiViewPGiriVisitaAgenti.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/MdiMainBase.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFXzqvAgentiViewGiriVisitaAgenti::TFXzqvAgentiViewGiriVisitaAgenti(TXDatabase* ditta) {
  setObjectName(QStringLiteral("FXzqvAgentiViewGiriVisitaAgenti"));
  setWindowTitle(QStringLiteral("Giri visita agenti"));
  DM = new TDMXzqvAgentiGiriVisitaAgenti(this, ditta);
  DSMain()->SetDataSet(DM->tGiri());

  auto* main = new QVBoxLayout(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  main->addWidget(Navigatore);

  auto* testa = new QWidget(this);
  testa->setObjectName(QStringLiteral("pnTesta"));
  TSchedaCampi s(testa, DSMain(), QStringLiteral("ed"), QStringLiteral("cb"));
  QGridLayout* g = s.Griglia();
  edIdAgente = s.Edit(QStringLiteral("Agente:"), QStringLiteral("IdAgente"), 60);
  _dsAgente = s.Descrizione(QStringLiteral("_dsAgente"), 220);
  edIdGiroVisita = s.Edit(QStringLiteral("Giro visita:"), QStringLiteral("IdGiroVisita"), 60);
  _dsGiroVisita = s.Descrizione(QStringLiteral("_dsGiroVisita"), 220);
  edDataCreazione = s.Edit(QStringLiteral("Data creazione:"), QStringLiteral("DataCreazione"), 100);
  edDataCreazione->setReadOnly(true);
  // Without focus the tab order skips the creation date, which the user can only read.
  edDataCreazione->setFocusPolicy(Qt::NoFocus);
  cbFlUtilizzo = s.Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  main->addWidget(testa);

  btnDuplica = new QPushButton(QStringLiteral("D&uplica giro"), testa);
  btnDuplica->setObjectName(QStringLiteral("btnDuplica"));
  btnDuplica->setAutoDefault(false);
  g->addWidget(btnDuplica, 0, 4);
  connect(btnDuplica, &QPushButton::clicked, this, [this] { Guarda([this] { DM->DuplicaGiro(); }); });

  // The stops: their navigator just above the panel.
  NavDettaglio = CreaNavigatore(this, nullptr, QStringLiteral("NavDettaglio"));
  main->addWidget(NavDettaglio);
  pnDettaglio = new QWidget(this);
  pnDettaglio->setObjectName(QStringLiteral("pnDettaglio"));
  auto* d = new QVBoxLayout(pnDettaglio);
  d->setContentsMargins(0, 0, 0, 0);
  DBGDettaglio = new TKDBGriglia(pnDettaglio);
  DBGDettaglio->setObjectName(QStringLiteral("DBGDettaglio"));
  d->addWidget(DBGDettaglio, 1);
  auto* tappa = new QHBoxLayout;
  // Builds a label and edit pair in the row under the grid. The edits get their source and field
  // further down, once dsDettaglio exists.
  const auto editTappa = [&](const QString& caption, const QString& campo, int larghezza) {
    auto* e = new TKDBEdit(pnDettaglio);
    e->setObjectName(QStringLiteral("ed") + campo);
    e->setFixedWidth(larghezza);
    auto* l = new QLabel(caption, pnDettaglio);
    l->setBuddy(e);
    tappa->addWidget(l);
    tappa->addWidget(e);
    return e;
  };
  edIdConto = editTappa(QStringLiteral("Cliente:"), QStringLiteral("IdConto"), 90);
  edIdDestinazione = editTappa(QStringLiteral("Destinazione:"), QStringLiteral("IdDestinazione"), 60);
  edIdDestinazione->Ricerca().Descrittore = QStringLiteral("Destinazioni");
  edIdDestinazione->Ricerca().Tipo = trLookUp;
  // Only the stop's customer's destinations are offered.
  edIdDestinazione->OnRicerca = [this](QObject*, QString& where) { DM->RicercaDestinazione(where); };
  tappa->addStretch(1);
  d->addLayout(tappa);
  auto* pulsanti = new QHBoxLayout;
  btnOrdina = new QPushButton(QStringLiteral("&Ordina"), pnDettaglio);
  btnOrdina->setObjectName(QStringLiteral("btnOrdina"));
  btnOrdina->setToolTip(QStringLiteral("Il pulsante consente di attivare la funzione di ordinamento righe"));
  btnOrdina->setStatusTip(QStringLiteral("Ordinamento righe"));
  btnImportaCli = new QPushButton(QStringLiteral("&Importa clienti"), pnDettaglio);
  btnImportaCli->setObjectName(QStringLiteral("btnImportaCli"));
  btnImportaCli->setToolTip(QStringLiteral(
      "Genera automaticamente la sequenza dei clienti/destinazione in base all'agente presente in anagrafica"));
  // Both start disabled; from here on only dsDettaglioStateChange enables them, by asking the data
  // module.
  for (QPushButton* b : {btnOrdina, btnImportaCli}) {
    b->setAutoDefault(false);
    b->setEnabled(false);
    pulsanti->addWidget(b);
  }
  pulsanti->addStretch(1);
  d->addLayout(pulsanti);
  main->addWidget(pnDettaglio, 1);
  connect(btnOrdina, &QPushButton::clicked, this, [this] { Guarda([this] { btnOrdinaClick(); }); });
  connect(btnImportaCli, &QPushButton::clicked, this, [this] { Guarda([this] { btnImportaCliClick(); }); });

  // The source is created after the controls that show the stops, so they are linked here. All of
  // them share it, which makes the two edits follow the grid's current stop.
  dsDettaglio = std::make_unique<TXDataSource>(DM->tTappe());
  NavDettaglio->SetDataSource(dsDettaglio.get());
  DBGDettaglio->SetDataSource(dsDettaglio.get());
  edIdConto->SetDataSource(dsDettaglio.get());
  edIdConto->SetDataField(QStringLiteral("IdConto"));
  edIdDestinazione->SetDataSource(dsDettaglio.get());
  edIdDestinazione->SetDataField(QStringLiteral("IdDestinazione"));
  dsDettaglio->OnStateChange = [this](TDataSource*) { dsDettaglioStateChange(); };

  // The round's state after the base's own handling.
  auto base = DSMain()->OnStateChange;
  // The previous handler is captured and called first, so the base keeps its behaviour and
  // StatoGiri works on the result. Assigning without chaining would drop it.
  DSMain()->OnStateChange = [this, base](TDataSource* s) {
    if (base) base(s);
    if (!chiusa_) StatoGiri();
  };
  auto dati = DSMain()->OnDataChange;
  // Chained in the same way. The descriptions are read again on data changes, so they follow both
  // a move to another round and a new code in the current one.
  DSMain()->OnDataChange = [this, dati](TDataSource* s, TXField* f) {
    if (dati) dati(s, f);
    if (!chiusa_) AggiornaDescrizioni();
  };
  spDimW->setGeometry(0, 0, 760, 520);
  PrimoControllo = edIdAgente;
}

TFXzqvAgentiViewGiriVisitaAgenti::~TFXzqvAgentiViewGiriVisitaAgenti() {
  // Set before anything is unlinked, so that an event raised by the steps below finds the handlers
  // already inactive.
  chiusa_ = true;
  // The controls unlink before the tables go.
  DBGDettaglio->SetDataSource(nullptr);
  edIdConto->SetDataSource(nullptr);
  edIdDestinazione->SetDataSource(nullptr);
  NavDettaglio->SetDataSource(nullptr);
  Navigatore->SetDataSource(nullptr);
  dsDettaglio->OnStateChange = nullptr;
  // The grid and the edits are children of this panel and go with it, before the source they were
  // bound to is released. NavDettaglio belongs to the view itself, so it is only unlinked above.
  delete pnDettaglio;
  pnDettaglio = nullptr;
  dsDettaglio.reset();
  // The handlers capture this view and are removed before the dataset is detached, since detaching
  // can itself raise a state or data change.
  DSMain()->OnStateChange = nullptr;
  DSMain()->OnDataChange = nullptr;
  DSMain()->SetDataSet(nullptr);
}

void TFXzqvAgentiViewGiriVisitaAgenti::FormCreate() {
  TFDBChild::FormCreate();
  // Keeps the agent edit's original search, because StatoGiri replaces it while browsing and needs
  // it back for editing. It must be saved before the first StatoGiri call below.
  sRicerca = edIdAgente->Ricerca().Descrittore;
  sTipoRic = edIdAgente->Ricerca().Tipo;
  // The module's working flags are reset before StatoGiri, which may open the stops.
  DM->OldKGiro = 0;
  DM->InseriscoIO = false;
  DM->InDuplicazione = false;
  dsDettaglio->AutoEdit = DSMain()->AutoEdit;
  // Lets the module ask for the same button refresh that a state change of the stops triggers.
  DM->OnStatoTappe = [this] { dsDettaglioStateChange(); };
  StatoGiri();
}

void TFXzqvAgentiViewGiriVisitaAgenti::FormClose() {
  // Must precede the base's closing, so that state changes raised by it no longer reopen the stops
  // or touch the buttons.
  chiusa_ = true;
  TFDBChild::FormClose();
}

void TFXzqvAgentiViewGiriVisitaAgenti::StatoGiri() {
  TXTable* giri = DM->tGiri();
  TXTable* tappe = DM->tTappe();
  // Whether the round is being edited decides everything that follows.
  const bool modifica = InModifica(giri);
  pnDettaglio->setEnabled(modifica);
  if (giri->Active()) {
    // The stops are read-only while the round is only browsed.
    if (tappe->ReadOnly() == modifica || !tappe->Active()) {
      // The outer test finds a read-only flag that does not fit the round's state. When browsing,
      // modifica is false, so ReadOnly() false matches it and the stops are reopened read-only;
      // when editing, true meets true and they are reopened writable. A closed table is opened in
      // either case. A stop with a pending edit is left alone, as closing the table would cut that
      // edit short.
      if (!InModifica(tappe)) {
        tappe->Close();
        tappe->SetReadOnly(!modifica);
        tappe->Open();
      }
    }
  }
  // The stops' navigator stays enabled even while the panel is not, so one can still move through
  // the stops of a round that is only browsed.
  NavDettaglio->setEnabled(true);
  // While editing, the agent field searches for an agent to enter and printing is off. While
  // browsing, the same field searches the rounds to position on one, and printing is offered.
  if (modifica) {
    edIdAgente->Ricerca().Descrittore = sRicerca;
    edIdAgente->Ricerca().Tipo = sTipoRic;
    SetOnXStampa(nullptr);
  } else {
    edIdAgente->Ricerca().Descrittore = QStringLiteral("SFVB|FVGiriVisitaAgenti");
    edIdAgente->Ricerca().Tipo = trPosizione;
    SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
  }
  // Duplicating needs a current round that is not being changed, so an empty table or a pending
  // edit disables it.
  btnDuplica->setEnabled(giri->Active() && giri->State() == dsBrowse && !giri->IsEmpty());
  // Comes last because the button rules are to be evaluated on the stops as they were just
  // reopened.
  dsDettaglioStateChange();
}

void TFXzqvAgentiViewGiriVisitaAgenti::dsDettaglioStateChange() {
  if (chiusa_) return;
  btnOrdina->setEnabled(DM->OrdinamentoAbilitato());
  // Importing requires everything that ordering requires plus its own condition, so with ordering
  // disabled the import button is disabled too.
  btnImportaCli->setEnabled(btnOrdina->isEnabled() && DM->ImportazioneAbilitata());
}

void TFXzqvAgentiViewGiriVisitaAgenti::AggiornaDescrizioni() {
  TXTable* t = DM->tGiri();
  if (!t->Active()) return;
  try {
    _dsAgente->setText(DM->DsAgente(t->FieldByName(QStringLiteral("IdAgente"))->AsString()));
    const TXField* giro = t->FieldByName(QStringLiteral("IdGiroVisita"));
    // A new round has no number yet; testing for null avoids describing it as round 0. If the
    // agent's description fails above, this one is skipped as well and both labels keep their
    // text.
    _dsGiroVisita->setText(giro->IsNull() ? QString() : DM->DsGiroVisita(giro->AsInteger()));
  } catch (const std::exception&) {
    // A description that cannot be read leaves the label as it is.
  }
}

void TFXzqvAgentiViewGiriVisitaAgenti::XFormXStampa(bool Anteprima) {
  // Repeats the check made by StatoGiri, since this method is public and can be called without the
  // print handler.
  if (InModifica(DM->tGiri())) return;
  EseguiSceltaStampa(QStringLiteral("_XZQVAGENTI0106D_"), Anteprima);
}

void TFXzqvAgentiViewGiriVisitaAgenti::btnOrdinaClick() {
  DM->OrdinaTappe(this, DBGDettaglio);
  dsDettaglioStateChange();
}

void TFXzqvAgentiViewGiriVisitaAgenti::btnImportaCliClick() {
  // Without an agent there are no customers to propose, so the dialog is not opened.
  if (DM->tGiri()->FieldByName(QStringLiteral("IdAgente"))->AsString().isEmpty()) return;
  TXTable* tappe = DM->tTappe();
  tappe->DisableControls();
  // The grid is detached for the whole import so that it does not follow each appended stop.
  DBGDettaglio->SetDataSource(nullptr);
  // Undoes the two steps above and refreshes the buttons, as the stops may have changed. It must
  // run on both ways out, otherwise the controls would stay disabled and the grid empty.
  const auto fine = [&] {
    tappe->EnableControls();
    DBGDettaglio->SetDataSource(dsDettaglio.get());
    dsDettaglioStateChange();
  };
  try {
    // The dialog lives only inside the try block, so it is destroyed before fine() reattaches the
    // grid, also when an exception leaves the block.
    std::unique_ptr<TfXzqvAgentiViewDGiriVisitaAgenti> dlg(
        XCreaDialogo<TfXzqvAgentiViewDGiriVisitaAgenti>(QStringLiteral("TfXzqvAgentiViewDGiriVisitaAgenti"), this));
    // Fills the list, so it has to come before the dialog is run.
    dlg->InitPars(DM);
    EseguiDialogoImportaClienti()(*dlg);
  } catch (...) {
    fine();
    throw;
  }
  fine();
}

// ---------------------------------------------------------------- the import dialog

TfXzqvAgentiViewDGiriVisitaAgenti::TfXzqvAgentiViewDGiriVisitaAgenti(QWidget* owner) : TfdlgBase(owner) {
  setObjectName(QStringLiteral("fXzqvAgentiViewDGiriVisitaAgenti"));
  setWindowTitle(QStringLiteral("Importazione clienti"));
  btOk->setText(QStringLiteral("OK"));
  btAnnulla->setText(QStringLiteral("Annulla"));
  auto* layout = new QVBoxLayout(Contenuto);
  layout->setContentsMargins(0, 0, 0, 0);
  lvDettaglio = new QTreeWidget(Contenuto);
  lvDettaglio->setObjectName(QStringLiteral("lvDettaglio"));
  lvDettaglio->setRootIsDecorated(false);
  lvDettaglio->setHeaderLabels({QStringLiteral("Cliente"), QStringLiteral("Ragione sociale"),
                                QStringLiteral("Destinazione"), QStringLiteral("Ragione sociale")});
  lvDettaglio->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(lvDettaglio);
  pmSelezione = new QMenu(this);
  mnuSelezionaTutto = pmSelezione->addAction(QStringLiteral("&Seleziona tutto"));
  mnuSelezionaTutto->setShortcut(QKeySequence(Qt::Key_F11));
  mnuSelezionaTutto->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The action is also added to the dialog because a shortcut of an action found only in a closed
  // popup menu would not fire. With this context F11 works from the dialog and its children.
  addAction(mnuSelezionaTutto);
  mnuAnnullaSelezioni = pmSelezione->addAction(QStringLiteral("&Annulla tutte le selezioni"));
  connect(mnuSelezionaTutto, &QAction::triggered, this, [this] { ImpostaSelezione(true); });
  connect(mnuAnnullaSelezioni, &QAction::triggered, this, [this] { ImpostaSelezione(false); });
  connect(lvDettaglio, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmSelezione->popup(lvDettaglio->viewport()->mapToGlobal(p)); });
  // The standard connection would close the dialog at once. OK now goes through btOkClick, which
  // accepts only after the import, so a failed import leaves the dialog open.
  disconnect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btOk, &QPushButton::clicked, this, [this] { TFDBChildBase::Guarda([this] { btOkClick(); }); });
  resize(640, 420);
}

void TfXzqvAgentiViewDGiriVisitaAgenti::InitPars(TDMXzqvAgentiGiriVisitaAgenti* dm) {
  dm_ = dm;
  lvDettaglio->clear();
  // The list items are created in the order of clienti_ and the tree is not sorted, so item i
  // stands for customer i. btOkClick relies on this; sorting the tree would tick the wrong
  // customers.
  clienti_ = dm_->ClientiAgente(dm_->tGiri()->FieldByName(QStringLiteral("IdAgente"))->AsString());
  for (const TClienteGiro& c : clienti_) {
    auto* item = new QTreeWidgetItem(
        lvDettaglio, {c.IdConto, c.RagioneSociale, QString::number(c.IdDestinazione), c.DsDestinazione});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
  }
}

void TfXzqvAgentiViewDGiriVisitaAgenti::ImpostaSelezione(bool Value) {
  for (int i = 0; i < lvDettaglio->topLevelItemCount(); ++i)
    lvDettaglio->topLevelItem(i)->setCheckState(0, Value ? Qt::Checked : Qt::Unchecked);
}

void TfXzqvAgentiViewDGiriVisitaAgenti::btOkClick() {
  // One flag per item, in list order: three customers with the second unticked give true, false,
  // true. The full customer list is passed along with it, so the indexes must match.
  QVector<bool> spuntati;
  for (int i = 0; i < lvDettaglio->topLevelItemCount(); ++i)
    spuntati << (lvDettaglio->topLevelItem(i)->checkState(0) == Qt::Checked);
  setUpdatesEnabled(false);
  setEnabled(false);
  // Unlocks the dialog in its destructor, so it happens after accept() and also when
  // ImportaClienti throws. Without it a failed import would leave an open dialog that cannot be
  // used.
  const struct Ripristino {
    TfXzqvAgentiViewDGiriVisitaAgenti* d;
    ~Ripristino() {
      d->setEnabled(true);
      d->setUpdatesEnabled(true);
    }
  } ripristino{this};
  if (dm_) dm_->ImportaClienti(clienti_, spuntati);
  accept();
}

std::function<int(TfXzqvAgentiViewDGiriVisitaAgenti&)>& EseguiDialogoImportaClienti() {
  // Built at the first call and shared by the whole program. Assigning through the returned
  // reference changes how every later import dialog is run.
  static std::function<int(TfXzqvAgentiViewDGiriVisitaAgenti&)> run = [](TfXzqvAgentiViewDGiriVisitaAgenti& d) {
    return d.exec();
  };
  return run;
}

// ---------------------------------------------------------------- registration

void RegistraVisteGiriVisitaAgenti() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewGiriVisitaAgenti"),
                               [] { return XCreaVista<TFXzqvAgentiViewGiriVisitaAgenti>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewPGiriVisitaAgenti"),
                               [] { return XCreaVista<TFXzqvAgentiViewPGiriVisitaAgenti>(); });
}
