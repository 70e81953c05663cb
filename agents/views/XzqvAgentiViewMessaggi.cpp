/*
 * Shows a message record with its navigator and keeps the recipient controls and the destination
 * description in step with it. The constructor creates the data module, ties its table to DSMain
 * and builds the controls on that source. From then on a data change on DSMain runs
 * AbilitaDestinatario and rereads the description through DM. The destructor raises chiusa_ and
 * then cuts the links, in that order.
 */
#include "agents/views/XzqvAgentiViewMessaggi.h"

#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMMessaggi.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/MdiMainBase.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TFXzqvAgentiViewMessaggi::TFXzqvAgentiViewMessaggi(TXDatabase* ditta) {
  setObjectName(QStringLiteral("FXzqvAgentiViewMessaggi"));
  setWindowTitle(QStringLiteral("Messaggi"));
  DM = new TDMXzqvAgentiMessaggi(this, ditta);
  TXTable* t = DM->tMessaggi();
  DSMain()->SetDataSet(t);
  auto* main = new QVBoxLayout(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  main->addWidget(Navigatore);
  auto* p = new QWidget(this);
  TSchedaCampi s(p, DSMain(), QStringLiteral("ed"), QStringLiteral("cb"));
  QGridLayout* g = s.Griglia();
  // Comes before the first lista call, which takes its value list from the table.
  t->InizializzaDizionario();
  const auto lista = [&s, t](const QString& caption, const QString& campo) {
    return s.Lista(caption, campo, t->GetListaValori(campo));
  };
  edData = s.Edit(QStringLiteral("Data:"), QStringLiteral("Data"), 100);
  cbFlTipoDestinatario = lista(QStringLiteral("Destinatario:"), QStringLiteral("FlTipoDestinatario"));
  edIdAgente = s.Edit(QStringLiteral("Agente:"), QStringLiteral("IdAgente"), 60);
  // UltimaEtichetta gives the label of the field just added, so it has to be read before the next
  // field is made.
  lbAgente = s.UltimaEtichetta();
  edIdConto = s.Edit(QStringLiteral("Cliente:"), QStringLiteral("IdConto"), 90);
  lbCliente = s.UltimaEtichetta();
  edIdDestinazione = s.Edit(QStringLiteral("Destinazione:"), QStringLiteral("IdDestinazione"), 60);
  lbDestinazione = s.UltimaEtichetta();
  _dsDestinazione = new QLabel(p);
  _dsDestinazione->setObjectName(QStringLiteral("_dsDestinazione"));
  // s.riga is the next free row, so s.riga - 1 is the row of the destination edit just added. With
  // riga at 5 the description lands in row 4, columns 2 and 3; the memo then takes row 5 and moves
  // riga to 6.
  g->addWidget(_dsDestinazione, s.riga - 1, 2, 1, 2);
  meMessaggio = new TKDBMemo(p);
  meMessaggio->setObjectName(QStringLiteral("meMessaggio"));
  meMessaggio->SetDataSource(DSMain());
  meMessaggio->SetDataField(QStringLiteral("Messaggio"));
  g->addWidget(new QLabel(QStringLiteral("Testo messaggio:"), p), s.riga, 0, Qt::AlignTop);
  g->addWidget(meMessaggio, s.riga++, 1, 1, 3);
  cbFlTipoMessaggio = lista(QStringLiteral("Tipo messaggio:"), QStringLiteral("FlTipoMessaggio"));
  edDataScadenza = s.Edit(QStringLiteral("Data scadenza messaggio:"), QStringLiteral("DataScadenza"), 100);
  edMittente = s.Edit(QStringLiteral("Mittente:"), QStringLiteral("Mittente"), 220);
  edOggetto = s.Edit(QStringLiteral("Oggetto:"), QStringLiteral("Oggetto"), 220);
  // The sender is chosen among the users of the login database; that search
  // replaces the edit's own.
  edMittente->Ricerca().Descrittore = QStringLiteral("BBAS|Utenti");
  edMittente->Ricerca().Tipo = trLookUp;
  edMittente->OnRicerca = [this](QObject*, QString&) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    DM->RicercaMittente(this);
    QApplication::restoreOverrideCursor();
    // EAbort stops the edit here, before its own lookup would start.
    throw EAbort();
  };
  // No abort in this one: DM receives the search's where text by reference and can change it
  // before the edit uses it.
  edIdDestinazione->OnRicerca = [this](QObject*, QString& where) { DM->RicercaDestinazione(where); };
  main->addWidget(p, 1);
  // A handler already hooked on DSMain is kept and called first; plain assignment would lose it.
  auto dati = DSMain()->OnDataChange;
  DSMain()->OnDataChange = [this, dati](TDataSource* s, TXField* f) {
    if (dati) dati(s, f);
    if (chiusa_) return;
    AbilitaDestinatario();
    TXTable* m = DM->tMessaggi();
    // The fields are read only while the table is open; when it is closed the label keeps its last
    // text.
    if (m->Active())
      _dsDestinazione->setText(DM->DsDestinazione(m->FieldByName(QStringLiteral("IdConto"))->AsString(),
                                                  m->FieldByName(QStringLiteral("IdDestinazione"))->AsInteger()));
  };
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
  spDimW->setGeometry(0, 0, 640, 480);
  PrimoControllo = edData;
}

// chiusa_ goes up first because the detaching steps below may themselves fire OnDataChange, and
// the handler must then stop before it touches the controls and DM.
TFXzqvAgentiViewMessaggi::~TFXzqvAgentiViewMessaggi() {
  chiusa_ = true;
  Navigatore->SetDataSource(nullptr);
  DSMain()->OnDataChange = nullptr;
  DSMain()->SetDataSet(nullptr);
}

// Turns the recipient kind into two switches through the free function of the same name; the
// leading :: is needed because the method hides it. The destination has no switch of its own and
// follows the customer's.
void TFXzqvAgentiViewMessaggi::AbilitaDestinatario() {
  TXTable* t = DM->tMessaggi();
  const TDestinatarioMessaggio d = ::AbilitaDestinatario(InteroCampoSeAperto(t, QStringLiteral("FlTipoDestinatario")));
  for (QWidget* w : {static_cast<QWidget*>(edIdAgente), static_cast<QWidget*>(lbAgente)}) w->setEnabled(d.Agente);
  for (QWidget* w : {static_cast<QWidget*>(edIdConto), static_cast<QWidget*>(lbCliente),
                     static_cast<QWidget*>(edIdDestinazione), static_cast<QWidget*>(lbDestinazione)})
    w->setEnabled(d.Cliente);
}

// The preview flag is passed beside the prefix and not added to it here.
void TFXzqvAgentiViewMessaggi::XFormXStampa(bool Anteprima) {
  EseguiSceltaStampa(QStringLiteral("_XZQVAGENTI0111D_"), Anteprima);
}

// Only a factory is registered under the class name; the view is built when that factory is
// called.
void RegistraVisteMessaggi() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewMessaggi"),
                               [] { return XCreaVista<TFXzqvAgentiViewMessaggi>(); });
}
