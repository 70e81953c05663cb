/*
 * Edits document schemes, with a header record above and its rows in a detail panel below. The
 * data module DM owns the logic for both tables, while this view binds controls to them and
 * forwards the row editors' searches. Header state changes reach StatoTesta, which switches the
 * form between browsing, where schemes are searched and printed, and editing, where the rows are
 * open to change. The flag chiusa_ silences these callbacks once destruction begins.
 */
#include "agents/views/XzqvAgentiViewSchemiDocumento.h"

#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMSchemiDocumento.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/MdiMainBase.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <tuple>

TFXzqvAgentiViewSchemiDocumento::TFXzqvAgentiViewSchemiDocumento(TXDatabase* ditta) {
  setObjectName(QStringLiteral("FXzqvAgentiViewSchemiDocumento"));
  setWindowTitle(QStringLiteral("Schemi documento"));
  DM = new TDMXzqvAgentiSchemiDocumento(this, ditta);
  TXTable* t = DM->tTesta();
  DSMain()->SetDataSet(t);
  auto* main = new QVBoxLayout(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  main->addWidget(Navigatore);
  auto* p = new QWidget(this);
  TSchedaCampi s(p, DSMain(), QStringLiteral("ed"), QStringLiteral("cb"));
  edIdConto = s.Edit(QStringLiteral("Codice cliente:"), QStringLiteral("IdConto"), 90);
  edIdDestinazione = s.Edit(QStringLiteral("Destinazione:"), QStringLiteral("IdDestinazione"), 60);
  edIdGiroVisita = s.Edit(QStringLiteral("Giro visita:"), QStringLiteral("IdGiroVisita"), 60);
  edDataInizio = s.Edit(QStringLiteral("Data inizio validità:"), QStringLiteral("DataInizio"), 100);
  edDataFine = s.Edit(QStringLiteral("Data fine validità:"), QStringLiteral("DataFine"), 100);
  // The dictionary is initialised before GetListaValori asks the table for the values offered in
  // the list below.
  t->InizializzaDizionario();
  cbFlTipoDocAss = s.Lista(QStringLiteral("Tipo documento associato:"), QStringLiteral("FlTipoDocAss"),
                           t->GetListaValori(QStringLiteral("FlTipoDocAss")));
  main->addWidget(p);
  pnDettaglio = new QWidget(this);
  pnDettaglio->setObjectName(QStringLiteral("pnDettaglio"));
  auto* d = new QVBoxLayout(pnDettaglio);
  d->setContentsMargins(0, 0, 0, 0);
  // The rows have their own data source beside DSMain, which serves the header. The view owns it,
  // and the detail controls keep only its plain pointer.
  dsDettaglio = std::make_unique<TXDataSource>(DM->tDettaglio());
  NavDettaglio = CreaNavigatore(pnDettaglio, dsDettaglio.get(), QStringLiteral("NavDettaglio"));
  d->addWidget(NavDettaglio);
  auto* righe = new QWidget(pnDettaglio);
  auto* gr = new QGridLayout(righe);
  gr->setContentsMargins(0, 0, 0, 0);
  gr->setColumnStretch(4, 1);
  // The caption goes in column c and the editor in c + 1: with c = 2 they take columns 2 and 3,
  // and column 4 absorbs the spare width. The label is returned too because the variant's caption
  // is enabled and disabled with its editor.
  const auto editRigo = [&](const QString& caption, const QString& campo, int larghezza, int r, int c) {
    auto* e = new TKDBEdit(righe);
    e->setObjectName(QStringLiteral("ed") + campo);
    e->setFixedWidth(larghezza);
    e->SetDataSource(dsDettaglio.get());
    e->SetDataField(campo);
    auto* l = new QLabel(caption, righe);
    l->setBuddy(e);
    gr->addWidget(l, r, c);
    gr->addWidget(e, r, c + 1);
    return std::pair{e, l};
  };
  edTipoRigo = editRigo(QStringLiteral("Tipo rigo:"), QStringLiteral("TipoRigo"), 60, 0, 0).first;
  edIdProdotto = editRigo(QStringLiteral("Prodotto:"), QStringLiteral("IdProdotto"), 160, 1, 0).first;
  std::tie(edIdVariante, lbVariante) = editRigo(QStringLiteral("Variante:"), QStringLiteral("IdVariante"), 160, 2, 0);
  edIdUm = editRigo(QString::fromUtf8("Unità di misura:"), QStringLiteral("IdUm"), 60, 0, 2).first;
  edQuantita = editRigo(QString::fromUtf8("Quantità:"), QStringLiteral("Quantita"), 100, 1, 2).first;
  d->addWidget(righe);
  // The row editors search within what the scheme and the row's product allow.
  edTipoRigo->OnRicerca = [this](QObject*, QString& where) { DM->RicercaTipoRigo(where); };
  // The search condition arrives by reference, so the data module's method can change it in place.
  edIdVariante->OnRicerca = [this](QObject*, QString& where) { DM->RicercaVariante(where); };
  edIdUm->OnRicerca = [this](QObject*, QString& where) { DM->RicercaUnita(where); };
  edIdDestinazione->OnRicerca = [this](QObject*, QString& where) { DM->RicercaDestinazione(where); };
  DM->OnAbilitaVariante = [this](bool abilitata) {
    if (chiusa_) return;
    edIdVariante->setEnabled(abilitata);
    lbVariante->setEnabled(abilitata);
  };
  // Called once by hand so that the variant editor starts disabled, until the data module enables
  // it.
  DM->OnAbilitaVariante(false);
  DBGDettaglio = new TKDBGriglia(pnDettaglio);
  DBGDettaglio->setObjectName(QStringLiteral("DBGDettaglio"));
  d->addWidget(DBGDettaglio, 1);
  main->addWidget(pnDettaglio, 1);
  DBGDettaglio->SetDataSource(dsDettaglio.get());
  // The handler already present is kept and called first, so replacing OnStateChange doesn't lose
  // its work.
  auto stato = DSMain()->OnStateChange;
  DSMain()->OnStateChange = [this, stato](TDataSource* s) {
    if (stato) stato(s);
    if (!chiusa_) StatoTesta();
  };
  spDimW->setGeometry(0, 0, 720, 520);
  PrimoControllo = edIdConto;
}

// The order matters. chiusa_ is set first, so that detaching the controls can't call back into
// StatoTesta. The detail panel is deleted by hand while dsDettaglio still exists: left to Qt, its
// editors would go only in the base destructor, after the members, and would hold a dangling
// pointer.
TFXzqvAgentiViewSchemiDocumento::~TFXzqvAgentiViewSchemiDocumento() {
  chiusa_ = true;
  DM->OnAbilitaVariante = nullptr;
  DBGDettaglio->SetDataSource(nullptr);
  NavDettaglio->SetDataSource(nullptr);
  Navigatore->SetDataSource(nullptr);
  delete pnDettaglio;
  dsDettaglio.reset();
  DSMain()->OnStateChange = nullptr;
  DSMain()->SetDataSet(nullptr);
}

void TFXzqvAgentiViewSchemiDocumento::FormCreate() {
  TFDBChild::FormCreate();
  // The dictionary's search of the customer edit, read now so that it can be saved.
  edIdConto->EseguiLoaded(false);
  // The customer edit's own search is kept here because StatoTesta overwrites it while browsing
  // and needs it back for editing.
  sRicerca = edIdConto->Ricerca().Descrittore;
  sTipoRic = edIdConto->Ricerca().Tipo;
  StatoTesta();
}

// Sets the panel, the customer search and the print handler together, so they can't disagree about
// the state. During editing the customer edit looks up customers with its saved search and there
// is no print handler; otherwise it positions on an existing scheme and printing is offered.
void TFXzqvAgentiViewSchemiDocumento::StatoTesta() {
  const bool modifica = InModifica(DM->tTesta());
  pnDettaglio->setEnabled(modifica);
  if (modifica) {
    edIdConto->Ricerca().Descrittore = sRicerca;
    edIdConto->Ricerca().Tipo = sTipoRic;
    SetOnXStampa(nullptr);
  } else {
    // While browsing the customer edit finds a scheme.
    edIdConto->Ricerca().Descrittore = QStringLiteral("SFVB|FVSchemiDocumento");
    edIdConto->Ricerca().Tipo = trPosizione;
    SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
  }
}

void TFXzqvAgentiViewSchemiDocumento::XFormXStampa(bool Anteprima) {
  // The handler is already removed during editing; this check also covers a direct call, so a
  // scheme being changed is not printed.
  if (InModifica(DM->tTesta())) return;
  EseguiSceltaStampa(QStringLiteral("_XZQVAGENTI0110D_"), Anteprima);
}

// The lambda creates the view without a database argument of its own, and the text must stay equal
// to the class name used to ask for it.
void RegistraVisteSchemiDocumento() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewSchemiDocumento"),
                               [] { return XCreaVista<TFXzqvAgentiViewSchemiDocumento>(); });
}
