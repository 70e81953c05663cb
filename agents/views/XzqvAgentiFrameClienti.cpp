/*
 * Builds the editor of a mobile customer row and keeps its searches and description labels in step
 * with the table. The data module supplies the table and the visit rounds; two data sources owned
 * by the frame feed the controls. State changes reach DSMainStateChange and data changes reach
 * AggiornaDescrizioni, from DSMain and, once a host is bound, from the host's source too. A host
 * calls AssegnaDataSource first and ToglieDataSource when it is done; the destructor releases a
 * host still bound.
 */
#include "agents/views/XzqvAgentiFrameClienti.h"

#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMClienti.h"
#include "agents/views/XzqvAgentiOpzioni.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The label has no data source: AggiornaDescrizioni writes its text. Column 2 is the one the top
// grid stretches, so long descriptions get the spare width.
QLabel* Descrizione(QWidget* parent, QGridLayout* layout, int row, const QString& nome) {
  auto* l = new QLabel(parent);
  l->setObjectName(nome);
  l->setMinimumWidth(220);
  layout->addWidget(l, row, 2);
  return l;
}

}  // namespace

TFXzqvAgentiFrameClienti::TFXzqvAgentiFrameClienti(QWidget* owner) : TXFrame(owner) {
  // The data module comes first because the table and the visit query are taken from it. The two
  // sources get no Qt parent here, and the destructor deletes them itself.
  DM = new TXzqvAgentiDMClienti(this);
  tMain = DM->tMain();
  DSMain = new TXDataSource(tMain);
  dsGiriVisita = new TXDataSource(DM->qGiriVisita());

  auto* main = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  main->addLayout(top);
  // The top panel's controls sit directly on the frame.
  IdConto = RigaEdit(this, top, 0, 0, QStringLiteral("Cliente:"), QStringLiteral("IdConto"), DSMain, 90);
  _dsCliente = Descrizione(this, top, 0, QStringLiteral("_dsCliente"));
  IdDestinazione =
      RigaEdit(this, top, 1, 0, QStringLiteral("Destinazione:"), QStringLiteral("IdDestinazione"), DSMain, 60);
  _dsDestinazione = Descrizione(this, top, 1, QStringLiteral("_dsDestinazione"));
  IdGruppoCliente =
      RigaEdit(this, top, 2, 0, QStringLiteral("Gruppo clienti:"), QStringLiteral("IdGruppoCliente"), DSMain, 60);
  _dsGruppoCliente = Descrizione(this, top, 2, QStringLiteral("_dsGruppoCliente"));
  FlUtilizzo = SpuntaCampo(this, QStringLiteral("Disabilita Esportazione"), QStringLiteral("FlUtilizzo"), DSMain);
  top->addWidget(FlUtilizzo, 0, 3);
  top->setColumnStretch(2, 1);

  auto* riga = new QHBoxLayout;
  main->addLayout(riga);
  gbDocumento = new QGroupBox(QStringLiteral("Documento abituale"), this);
  {
    auto* g = new QGridLayout(gbDocumento);
    g->addWidget(new QLabel(QStringLiteral("Tipo:"), gbDocumento), 0, 0);
    FlDocAbituale = ListaDizionario(gbDocumento, tMain, QStringLiteral("FlDocAbituale"), DSMain);
    // The list spans columns 1 and 2, so it ends level with the description label of the row
    // below.
    g->addWidget(FlDocAbituale, 0, 1, 1, 2);
    IdCausale = RigaEdit(gbDocumento, g, 1, 0, QStringLiteral("Causale:"), QStringLiteral("IdCausale"), DSMain, 60);
    _dsCausaleDocumentoAbituale = Descrizione(gbDocumento, g, 1, QStringLiteral("_dsCausaleDocumentoAbituale"));
  }
  riga->addWidget(gbDocumento, 1);
  gbPermessi = new QGroupBox(this);
  {
    auto* g = new QGridLayout(gbPermessi);
    FlVariaPrezzi =
        SpuntaCampo(gbPermessi, QStringLiteral("Consenti variazione prezzi"), QStringLiteral("FlVariaPrezzi"), DSMain);
    FlVariaSconti =
        SpuntaCampo(gbPermessi, QStringLiteral("Consenti variazione sconti"), QStringLiteral("FlVariaSconti"), DSMain);
    g->addWidget(FlVariaPrezzi, 0, 0, 1, 2);
    g->addWidget(FlVariaSconti, 1, 0, 1, 2);
    UT_GiorniScadenza = RigaEdit(gbPermessi, g, 2, 0, QStringLiteral("GG tolleranza scadenze (0 da config)"),
                                 QStringLiteral("UT_GiorniScadenza"), DSMain, 50);
  }
  riga->addWidget(gbPermessi);

  auto* riga2 = new QHBoxLayout;
  main->addLayout(riga2);
  gbChiusura = new QGroupBox(QStringLiteral("Chiusura settimanale"), this);
  {
    auto* g = new QGridLayout(gbChiusura);
    // Each pair is a label and its field. The labels hold accented letters and are read as UTF-8;
    // the field names are plain ASCII, so Latin-1 is enough for them.
    const char* giorni[][2] = {{"Lunedì:", "FlLunedi"},    {"Martedì:", "FlMartedi"}, {"Mercoledì:", "FlMercoledi"},
                               {"Giovedì:", "FlGiovedi"},  {"Venerdì:", "FlVenerdi"}, {"Sabato:", "FlSabato"},
                               {"Domenica:", "FlDomenica"}};
    int r = 0;
    for (const auto& giorno : giorni) {
      g->addWidget(new QLabel(QString::fromUtf8(giorno[0]), gbChiusura), r, 0);
      TKComboBox* c = ListaDizionario(gbChiusura, tMain, QLatin1String(giorno[1]), DSMain);
      g->addWidget(c, r, 1);
      // The list keeps the order of the table above: index 0 is Monday and index 6 is Sunday.
      GiorniChiusura << c;
      ++r;
    }
  }
  riga2->addWidget(gbChiusura, 1);
  gbOrari = new QGroupBox(QStringLiteral("Orari di visita"), this);
  {
    auto* g = new QGridLayout(gbOrari);
    OraVisita01Da =
        RigaEdit(gbOrari, g, 0, 0, QStringLiteral("Dalle ore:"), QStringLiteral("OraVisita01Da"), DSMain, 60);
    OraVisita01A = RigaEdit(gbOrari, g, 1, 0, QStringLiteral("Alle ore:"), QStringLiteral("OraVisita01A"), DSMain, 60);
    OraVisita02Da =
        RigaEdit(gbOrari, g, 2, 0, QStringLiteral("Dalle ore:"), QStringLiteral("OraVisita02Da"), DSMain, 60);
    OraVisita02A = RigaEdit(gbOrari, g, 3, 0, QStringLiteral("Alle ore:"), QStringLiteral("OraVisita02A"), DSMain, 60);
    g->setRowStretch(4, 1);
  }
  riga2->addWidget(gbOrari);

  grVisite = new TKDBGriglia(this);
  grVisite->setObjectName(QStringLiteral("grVisite"));
  grVisite->SetDataSource(dsGiriVisita);
  grVisite->setMinimumHeight(110);
  main->addWidget(grVisite, 1);
  // The columns are arranged after the query opens, when its fields can be walked, and again at
  // each opening.
  DM->qGiriVisita()->AfterOpen = [](TDataSet* q) {
    const char* titoli[][2] = {{"IdAgente", "Agente"},
                               {"DsAgente", "Nome agente"},
                               {"IdGiroVisita", "Giro"},
                               {"DsGiroVisita", "Descrizione"},
                               {"_dsTipoVisita", "Tipo visita"}};
    // Everything is hidden first, so a column added to the query stays out of the grid until it is
    // listed in titoli. A listed field the query lacks is skipped.
    for (TXField* f : q->Fields()) f->SetVisible(false);
    for (const auto& t : titoli)
      if (TXField* f = q->FindField(QLatin1String(t[0]))) {
        f->SetVisible(true);
        f->SetDisplayLabel(QString::fromUtf8(t[1]));
      }
    // The code beside its description in "Mostra/Nascondi colonne": told apart.
    if (TXField* f = q->FindField(QStringLiteral("FlTipoVisita")))
      f->SetDisplayLabel(QStringLiteral("Tipo visita (codice)"));
  };
  // The visit rounds show only where the module manages them.
  grVisite->setVisible(OpzioneAgentiAttiva(QStringLiteral("FlGestioneGiriVisita")));

  // The data module passes the kind of usual document through this callback, and the frame answers
  // by changing the search of IdCausale.
  DM->OnRicercaCausale = [this](int tipo) { setRicercaCausale(tipo); };
  IdDestinazione->Ricerca().Tipo = trLookUp;
  IdDestinazione->Ricerca().Descrittore = QStringLiteral("Destinazioni");
  // The filter is worked out when the search asks for it, not here, so it follows the customer
  // then in the row. With the table closed the filter is asked for an empty customer.
  IdDestinazione->OnRicerca = [this](QObject*, QString& where) {
    where =
        DM->FiltroDestinazioni(tMain->Active() ? tMain->FieldByName(QStringLiteral("IdConto"))->AsString() : QString());
  };
  DSMain->OnStateChange = [this](TDataSource*) { DSMainStateChange(); };
  DSMain->OnDataChange = [this](TDataSource*, TXField*) { AggiornaDescrizioni(); };
  // The handler only hears later changes, so the search for the current state is set once by hand.
  DSMainStateChange();
}

// The order matters: the host gets its handlers back first, because the wrapped ones call into
// this frame. Then the frame's own handlers are cleared, so that taking the controls down cannot
// call methods that write to deleted labels.
TFXzqvAgentiFrameClienti::~TFXzqvAgentiFrameClienti() {
  if (host_) ToglieDataSource(host_);
  // The controls unlink before their sources, the sources before the tables.
  DSMain->OnStateChange = nullptr;
  DSMain->OnDataChange = nullptr;
  // A copy of the list is walked, because deleting a child takes it out of children(). Children
  // that are not widgets are passed over here.
  const QObjectList figli = children();
  for (QObject* c : figli)
    if (c->isWidgetType()) delete c;
  delete DSMain;
  delete dsGiriVisita;
}

// Moves the frame's direct controls to DS, or unbinds them when it is null. children() does not go
// down into the group boxes, which is what leaves their controls on DSMain.
void TFXzqvAgentiFrameClienti::Rilega(TDataSource* DS) {
  // Only the controls placed on the frame itself; those in the group boxes keep DSMain.
  for (QObject* c : children()) {
    // The grid is caught by the last cast as well, so both callers put it back on dsGiriVisita
    // afterwards.
    if (auto* e = dynamic_cast<TKDBEdit*>(c))
      e->SetDataSource(DS);
    else if (auto* k = dynamic_cast<TKDBCheckBox*>(c))
      k->SetDataSource(DS);
    else if (auto* b = dynamic_cast<TKComboBox*>(c))
      b->SetDataSource(DS);
    else if (auto* g = dynamic_cast<TKDBGriglia*>(c))
      g->SetDataSource(DS);
  }
}

// Only one host is remembered with its handlers, so release it with ToglieDataSource before
// binding another. A null source is ignored.
void TFXzqvAgentiFrameClienti::AssegnaDataSource(TDataSource* DS) {
  if (!DS) return;
  DS->SetDataSet(tMain);
  host_ = DS;
  // The handlers are saved twice over: in the members, to be given back on release, and inside the
  // lambdas as prima, to be called on each event.
  hostStateChange_ = DS->OnStateChange;
  hostDataChange_ = DS->OnDataChange;
  // The host's own handlers run first, then the frame's.
  DS->OnStateChange = [this, prima = hostStateChange_](TDataSource* s) {
    if (prima) prima(s);
    DSMainStateChange();
  };
  DS->OnDataChange = [this, prima = hostDataChange_](TDataSource* s, TXField* f) {
    if (prima) prima(s, f);
    AggiornaDescrizioni();
  };
  Rilega(DS);
  // The visit rounds keep their own source.
  grVisite->SetDataSource(dsGiriVisita);
}

// Undoes AssegnaDataSource: the controls let go of the source before it loses its dataset. They
// are left without a source, not moved back to DSMain.
void TFXzqvAgentiFrameClienti::ToglieDataSource(TDataSource* DS) {
  if (!DS) return;
  Rilega(nullptr);
  grVisite->SetDataSource(dsGiriVisita);
  if (DS == host_) {
    // Putting the saved handlers back also drops the lambdas that hold a pointer to this frame.
    DS->OnStateChange = hostStateChange_;
    DS->OnDataChange = hostDataChange_;
    host_ = nullptr;
  } else {
    DS->OnStateChange = nullptr;
  }
  DS->SetDataSet(nullptr);
}

// Posts only a row being inserted; in dsEdit or while browsing it does nothing. AnnullaRecord
// keeps to the same rule.
void TFXzqvAgentiFrameClienti::SalvaRecord() {
  if (tMain->State() == dsInsert) tMain->Post();
}

void TFXzqvAgentiFrameClienti::AnnullaRecord() {
  if (tMain->State() == dsInsert) tMain->Cancel();
}

// Reads the state from the table and not from the source that raised the event, so DSMain and a
// host on the same table give the same result. Any state other than edit or insert, a closed table
// included, gets the positioning search.
void TFXzqvAgentiFrameClienti::DSMainStateChange() {
  const TDataSetState s = tMain->State();
  TRicerca& r = IdConto->Ricerca();
  if (s == dsEdit || s == dsInsert) {
    r.Descrittore = QStringLiteral("Clienti");
    r.Tipo = trLookUp;
  } else {
    r.Descrittore = QStringLiteral("FVClienti");
    r.Tipo = trPosizione;
  }
}

void TFXzqvAgentiFrameClienti::setRicercaCausale(int flDocAbituale) {
  TRicerca& r = IdCausale->Ricerca();
  r.Descrittore = TXzqvAgentiDMClienti::DescrittoreRicercaCausale(flDocAbituale);
  // A kind for which the data module gives no descriptor switches the search off instead of
  // leaving the previous kind's search in place.
  r.Tipo = r.Descrittore.isEmpty() ? trNessuna : trLookUp;
}

// Labels are renewed one after another, so if the group lookup throws, the customer and
// destination texts are already new and the last two keep their old text. The exception stops here
// because this runs inside data events.
void TFXzqvAgentiFrameClienti::AggiornaDescrizioni() {
  if (!tMain->Active()) return;
  try {
    const QString conto = tMain->FieldByName(QStringLiteral("IdConto"))->AsString();
    const TXField* d = tMain->FieldByName(QStringLiteral("IdDestinazione"));
    _dsCliente->setText(DM->DsCliente(conto));
    // A null destination is looked up as 0, the number the select of fnFV_TavoClienti also accepts
    // without a destination record.
    _dsDestinazione->setText(DM->DsDestinazione(conto, d->IsNull() ? 0 : d->AsInteger()));
    _dsGruppoCliente->setText(DM->DsGruppoCliente(tMain->FieldByName(QStringLiteral("IdGruppoCliente"))->AsString()));
    _dsCausaleDocumentoAbituale->setText(DM->DsCausaleDocumentoAbituale());
  } catch (const std::exception&) {
    // A description that cannot be read leaves the labels as they are.
  }
}
