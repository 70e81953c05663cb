/*
 * Edits the substitution of one agent by another, together with a tree of customers whose ticks
 * belong to the record. The tree isn't bound to data: CaricaClientiSostituzione fills it from the
 * data module, and the module reads it back through OnClientiScelti, which calls Elenco. Handlers
 * on DSMain reload or clear the tree as the record changes and enable it only in edit or insert
 * without "Tutti i clienti". The texts in the tree's columns are the only copy the view keeps, so
 * filling and reading must agree on their order.
 */
#include "agents/views/XzqvAgentiViewSostituzioniAgenti.h"

#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMSostituzioniAgenti.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/MdiMainBase.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

TFXzqvAgentiViewSostituzioniAgenti::TFXzqvAgentiViewSostituzioniAgenti(TXDatabase* ditta) {
  setObjectName(QStringLiteral("FXzqvAgentiViewSostituzioniAgenti"));
  setWindowTitle(QStringLiteral("Sostituzioni agenti"));
  DM = CreaDMSostituzioniAgenti(this, ditta);
  TXTable* t = DM->tSostituzioni();
  DSMain()->SetDataSet(t);
  auto* main = new QVBoxLayout(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  main->addWidget(Navigatore);
  auto* p = new QWidget(this);
  TSchedaCampi s(p, DSMain(), QStringLiteral("ed"), QStringLiteral("cb"));
  edIdAgenteDa = s.Edit(QStringLiteral("Agente da sostituire:"), QStringLiteral("IdAgenteDa"), 60);
  edIdAgenteA = s.Edit(QStringLiteral("Agente in sostituzione:"), QStringLiteral("IdAgenteA"), 60);
  edDataInizio = s.Edit(QStringLiteral("Data inizio:"), QStringLiteral("DataInizio"), 100);
  edDataFine = s.Edit(QStringLiteral("Data fine:"), QStringLiteral("DataFine"), 100);
  cbFlTuttiClienti = s.Spunta(QStringLiteral("Tutti i clienti"), QStringLiteral("FlTuttiClienti"));
  main->addWidget(p);
  lvDettaglio = new QTreeWidget(this);
  lvDettaglio->setObjectName(QStringLiteral("lvDettaglio"));
  lvDettaglio->setRootIsDecorated(false);
  lvDettaglio->setHeaderLabels({QStringLiteral("Cliente"), QStringLiteral("Ragione sociale"),
                                QStringLiteral("Destinazione"), QStringLiteral("Ragione sociale")});
  lvDettaglio->setContextMenuPolicy(Qt::CustomContextMenu);
  main->addWidget(lvDettaglio, 1);
  pmSelezione = new QMenu(this);
  mnuSelezionaTutto = pmSelezione->addAction(QStringLiteral("&Seleziona tutto"));
  mnuAnnullaSelezioni = pmSelezione->addAction(QStringLiteral("&Annulla tutte le selezioni"));
  connect(mnuSelezionaTutto, &QAction::triggered, this, [this] { ImpostaSelezione(true); });
  connect(mnuAnnullaSelezioni, &QAction::triggered, this, [this] { ImpostaSelezione(false); });
  connect(lvDettaglio, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmSelezione->popup(lvDettaglio->viewport()->mapToGlobal(pos)); });
  connect(cbFlTuttiClienti, &QCheckBox::toggled, this, [this] { AbilitaElenco(); });

  // The handler already on the source is kept and called first, so that what it does isn't lost
  // when this view puts its own in place. OnDataChange below is chained in the same way.
  auto stato = DSMain()->OnStateChange;
  DSMain()->OnStateChange = [this, stato](TDataSource* s) {
    if (stato) stato(s);
    if (!chiusa_) AbilitaElenco();
  };
  auto dati = DSMain()->OnDataChange;
  DSMain()->OnDataChange = [this, dati](TDataSource* s, TXField* f) {
    if (dati) dati(s, f);
    if (chiusa_) return;
    // A move, or a new replaced agent: the list again; a new record starts empty.
    const TDataSetState stato = DM->tSostituzioni()->State();
    // Browsing reloads on each record change, while a change of IdAgenteDa reloads in whatever
    // state. A change without a field during dsEdit takes neither branch, so ticks made but not
    // yet saved survive it.
    if ((!f && stato == dsBrowse) ||
        (f && f->FieldName().compare(QLatin1String("IdAgenteDa"), Qt::CaseInsensitive) == 0))
      Guarda([this] { CaricaClientiSostituzione(); });
    else if (!f && stato == dsInsert &&
             DM->tSostituzioni()->FieldByName(QStringLiteral("IdAgenteDa"))->AsString().isEmpty())
      lvDettaglio->clear();
    AbilitaElenco();
  };
  // Saved with its customers in one transaction.
  DM->OnClientiScelti = [this] { return Elenco(); };
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
  spDimW->setGeometry(0, 0, 640, 480);
  PrimoControllo = edIdAgenteDa;
}

TFXzqvAgentiViewSostituzioniAgenti::~TFXzqvAgentiViewSostituzioniAgenti() {
  // Raised first, because detaching the navigator and the dataset can still set off the handlers,
  // which would then work on a view being taken down. The module's callback is removed too, as it
  // captures this view and reads its tree.
  chiusa_ = true;
  DM->OnClientiScelti = nullptr;
  Navigatore->SetDataSource(nullptr);
  DSMain()->OnStateChange = nullptr;
  DSMain()->OnDataChange = nullptr;
  DSMain()->SetDataSet(nullptr);
}

void TFXzqvAgentiViewSostituzioniAgenti::CaricaClientiSostituzione() {
  // Repainting is off while the tree is refilled, and the local guard turns it on again even if
  // the load throws. The tree is emptied before the load, so a failed one leaves no customers of
  // the previous agent.
  lvDettaglio->setUpdatesEnabled(false);
  lvDettaglio->clear();
  const struct Fine {
    TFXzqvAgentiViewSostituzioniAgenti* v;
    ~Fine() {
      v->lvDettaglio->setUpdatesEnabled(true);
      v->AbilitaElenco();
    }
  } fine{this};
  for (const TClienteSostituzione& c : DM->CaricaClientiSostituzione()) {
    // The destination id is stored as text in column 2 and the tick sits on column 0; Elenco reads
    // both from those places.
    auto* item = new QTreeWidgetItem(
        lvDettaglio, {c.IdConto, c.RagioneSociale, QString::number(c.IdDestinazione), c.DsDestinazione});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, c.Spuntato ? Qt::Checked : Qt::Unchecked);
  }
}

void TFXzqvAgentiViewSostituzioniAgenti::AbilitaElenco() {
  lvDettaglio->setEnabled(InModifica(DM->tSostituzioni()) && !cbFlTuttiClienti->isChecked());
}

void TFXzqvAgentiViewSostituzioniAgenti::ImpostaSelezione(bool Value) {
  // The ticks go from the tree to the module, which applies the choice, and back again. Rows are
  // matched by position, so the module must keep their order; the double limit in the loop covers
  // a difference in length.
  QVector<TClienteSostituzione> clienti = Elenco();
  DM->ImpostaSelezione(clienti, Value);
  for (int i = 0; i < lvDettaglio->topLevelItemCount() && i < clienti.size(); ++i)
    lvDettaglio->topLevelItem(i)->setCheckState(0, clienti[i].Spuntato ? Qt::Checked : Qt::Unchecked);
}

QVector<TClienteSostituzione> TFXzqvAgentiViewSostituzioniAgenti::Elenco() const {
  QVector<TClienteSostituzione> out;
  for (int i = 0; i < lvDettaglio->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = lvDettaglio->topLevelItem(i);
    bool ok = false;
    // A destination text that isn't a number becomes 0: "12" gives 12, an empty text gives 0.
    const int dest = it->text(2).toInt(&ok);
    out.append({it->text(0), it->text(1), ok ? dest : 0, it->text(3), it->checkState(0) == Qt::Checked});
  }
  return out;
}

void TFXzqvAgentiViewSostituzioniAgenti::XFormXStampa(bool Anteprima) {
  EseguiSceltaStampa(QStringLiteral("_XZQVAGENTI0112D_"), Anteprima);
}

void RegistraVisteSostituzioniAgenti() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewSostituzioniAgenti"),
                               [] { return XCreaVista<TFXzqvAgentiViewSostituzioniAgenti>(); });
}
