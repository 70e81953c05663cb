/*
 * Presents a synchronisation run and the list of refused collections, leaving the rules to two
 * objects it owns: dati_ for parameters, devices and the run, rifiutati_ for the refusals. The
 * constructor builds three pages and connects the data sources; FormCreate then opens the
 * parameters, loads the devices and sets the grids' columns. btEseguiClick binds an import if none
 * is set, runs dati_->Esegui, shows its messages on the summary page and reloads the refusals. Two
 * pieces of state steer the flow: spuntaInCorso_ stops the tick rule from setting itself off, and
 * the enabled state of btEsegui also tells the close query that a run is on.
 */
#include "agents/views/XzqvAgentiViewSincronizzazione.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/views/ViewsHelpers.h"
#include "erp/base/DMI_Base.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KPageControl.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TFormScelta* FXzqvAgentiViewSincronizzazione = nullptr;

TFXzqvAgentiViewSincronizzazione::TFXzqvAgentiViewSincronizzazione(TXDatabase* ditta)
    : dsDispositivi(std::make_unique<TXDataSource>()), dsRifiutati(std::make_unique<TXDataSource>()) {
  setWindowTitle(QStringLiteral("Sincronizzazione Dati"));
  TXDatabase& db = DittaDi(ditta);
  // The third argument is the connection's own company code; when that is empty, the company id of
  // the current session stands in for it.
  dati_ = std::make_unique<TXzqvSincronizzazione>(
      db, UtenteCorrente().Cartelle.Custom,
      db.CodiceDitta().isEmpty() ? UtenteCorrente().DatiDitta.Id : db.CodiceDitta());
  rifiutati_ = std::make_unique<TXIncassiRifiutati>(db);
  // DSMain carries the run's parameters, so the check boxes and the date edit built below write
  // straight into tPars. The two lists have sources of their own, and moving in a grid doesn't
  // touch the parameters.
  DSMain()->SetDataSet(&dati_->tPars);
  dsRifiutati->SetDataSet(&rifiutati_->qElenco);
  dsDispositivi->SetDataSet(&dati_->DispositiviFDMT);
  btEsegui->setText(QStringLiteral("&Riallinea"));

  auto* layout = new QVBoxLayout(PannelloParametri);
  lblStato = new QLabel(QStringLiteral("Stato Elaborazione"), PannelloParametri);
  lblStato->setObjectName(QStringLiteral("lblStato"));
  ProgressBar = new QProgressBar(PannelloParametri);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setValue(0);
  layout->addWidget(lblStato);
  layout->addWidget(ProgressBar);

  PageControl = new TKPageControl(PannelloParametri);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  tsSelezione = new QWidget;
  tsSelezione->setObjectName(QStringLiteral("tsSelezione"));
  tsRiepilogo = new QWidget;
  tsRiepilogo->setObjectName(QStringLiteral("tsRiepilogo"));
  PageControl->addTab(tsSelezione, QStringLiteral("Selezione"));
  PageControl->addTab(tsRiepilogo, QStringLiteral("Riepilogo"));
  tsRifiutati = new QWidget;
  tsRifiutati->setObjectName(QStringLiteral("tsRifiutati"));
  PageControl->addTab(tsRifiutati, QStringLiteral("Incassi rifiutati"));
  layout->addWidget(PageControl, 1);

  auto* sel = new QVBoxLayout(tsSelezione);
  auto* campi = new QGridLayout;
  // Builds a check box bound to a parameter field that holds the text "1" or "0". The field name
  // also makes the object name: "FlEseguiSP" gives "cbFlEseguiSP".
  const auto casella = [&](const QString& testo, const QString& campo) {
    auto* c = new TKDBCheckBox(testo, tsSelezione);
    c->setObjectName(QStringLiteral("cb") + campo);
    c->ValueChecked = QStringLiteral("1");
    c->ValueUnchecked = QStringLiteral("0");
    c->SetDataSource(DSMain());
    c->SetDataField(campo);
    return c;
  };
  cbEseguiSP = casella(QStringLiteral("Ricalcola prezzi clienti e articoli frequenti"), QStringLiteral("FlEseguiSP"));
  auto* lblData = new QLabel(QStringLiteral("Data Elaborazione:"), tsSelezione);
  edDataElaborazione = new TKDBEdit(tsSelezione);
  edDataElaborazione->setObjectName(QStringLiteral("edDataElaborazione"));
  edDataElaborazione->SetDataSource(DSMain());
  edDataElaborazione->SetDataField(QStringLiteral("DataElaborazione"));
  lblData->setBuddy(edDataElaborazione);
  cbStampaIncassi = casella(QStringLiteral("Stampe Incassi"), QStringLiteral("FlStampaIncassi"));
  cbStampaClientiNuovi = casella(QStringLiteral("Stampa Clienti Nuovi"), QStringLiteral("FlStampaClientiNuovi"));
  cbStampaElencoDocumenti =
      casella(QStringLiteral("Stampa Elenco Documenti Ricevuti"), QStringLiteral("FlStampaElencoDocumenti"));
  campi->addWidget(lblData, 0, 0);
  campi->addWidget(edDataElaborazione, 0, 1);
  campi->addWidget(cbEseguiSP, 0, 2);
  campi->addWidget(cbStampaIncassi, 1, 0);
  campi->addWidget(cbStampaClientiNuovi, 1, 1);
  campi->addWidget(cbStampaElencoDocumenti, 1, 2);
  sel->addLayout(campi);

  ElencoDatiGrid = new TKDBGriglia(tsSelezione);
  ElencoDatiGrid->setObjectName(QStringLiteral("ElencoDatiGrid"));
  sel->addWidget(ElencoDatiGrid, 1);
  auto* pulsanti = new QHBoxLayout;
  // The three buttons share one slot and pass themselves to it, since SelezionaButtonClick tells
  // them apart by pointer. Auto-default is off so that Enter in a dialog doesn't press one of them
  // and overwrite the ticks.
  const auto pulsante = [&](const QString& testo, const QString& nome) {
    auto* b = new QPushButton(testo, tsSelezione);
    b->setObjectName(nome);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, b] { SelezionaButtonClick(b); });
    pulsanti->addWidget(b);
    return b;
  };
  btSeleziona = pulsante(QStringLiteral("Seleziona"), QStringLiteral("btSeleziona"));
  btSoloRicezione = pulsante(QStringLiteral("Solo Ric."), QStringLiteral("btSoloRicezione"));
  btTotale = pulsante(QStringLiteral("Totale"), QStringLiteral("btTotale"));
  pulsanti->addStretch(1);
  sel->addLayout(pulsanti);

  auto* riep = new QVBoxLayout(tsRiepilogo);
  Memo = new QPlainTextEdit(tsRiepilogo);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  riep->addWidget(Memo);

  auto* rif = new QVBoxLayout(tsRifiutati);
  RifiutatiGrid = new TKDBGriglia(tsRifiutati);
  RifiutatiGrid->setObjectName(QStringLiteral("RifiutatiGrid"));
  rif->addWidget(RifiutatiGrid, 1);
  auto* comandi = new QHBoxLayout;
  cbAncheGestiti = new QCheckBox(QStringLiteral("Mostra anche i gestiti"), tsRifiutati);
  cbAncheGestiti->setObjectName(QStringLiteral("cbAncheGestiti"));
  connect(cbAncheGestiti, &QCheckBox::toggled, this, [this] { Guarda([this] { CaricaRifiutati(); }); });
  btSegnaGestito = new QPushButton(QStringLiteral("Segna come gestito"), tsRifiutati);
  btSegnaGestito->setObjectName(QStringLiteral("btSegnaGestito"));
  btSegnaGestito->setAutoDefault(false);
  connect(btSegnaGestito, &QPushButton::clicked, this, [this] { Guarda([this] { SegnaGestito(); }); });
  btStampaRifiutati = new QPushButton(QStringLiteral("Stampa"), tsRifiutati);
  btStampaRifiutati->setObjectName(QStringLiteral("btStampaRifiutati"));
  btStampaRifiutati->setAutoDefault(false);
  connect(btStampaRifiutati, &QPushButton::clicked, this, [this] { Guarda([this] { StampaRifiutati(); }); });
  comandi->addWidget(cbAncheGestiti);
  comandi->addStretch(1);
  comandi->addWidget(btSegnaGestito);
  comandi->addWidget(btStampaRifiutati);
  rif->addLayout(comandi);

  // A tick on "Solo Ricezione" or "Invio Totale" follows the tick rule once the edit is written.
  dsDispositivi->OnDataChange = [this](TDataSource*, TXField* field) {
    // Without a field the event concerns the record as a whole, not a single tick. While
    // spuntaInCorso_ is up, the change comes from the tick rule itself and must not queue it
    // again.
    if (!field || spuntaInCorso_) return;
    const QString nome = field->FieldName();
    if (nome.compare(QStringLiteral("FlSoloRicezione"), Qt::CaseInsensitive) != 0 &&
        nome.compare(QStringLiteral("FlInvioTotale"), Qt::CaseInsensitive) != 0)
      return;
    // A zero timer puts the rule off until control is back in the event loop, because it writes to
    // the same row whose change is being notified here. With this as context, Qt drops the call if
    // the view is destroyed first.
    QTimer::singleShot(0, this, [this, nome] {
      TKDBGridModel* model = ElencoDatiGrid->Model();
      // The click handler takes a column index while the event gives a field name, so the column
      // is looked up in the grid's model. Without a model the loop doesn't run.
      for (int c = 0; model && c < model->columnCount(); ++c)
        if (model->FieldOf(c) && model->FieldOf(c)->FieldName().compare(nome, Qt::CaseInsensitive) == 0)
          ElencoDatiGridCellCheckBoxClick(c);
    });
  };
  // The devices come first: the user ticks them, then runs.
  PrimoControllo = ElencoDatiGrid;
  // Every column of the devices grid in view (4 x 120 + 3 x 90, the row mark, the scroll bar).
  spDimW->setGeometry(0, 0, 820, 460);
}

TFXzqvAgentiViewSincronizzazione::~TFXzqvAgentiViewSincronizzazione() {
  // The grids let go of their sources first, then the sources of their datasets. Members are
  // destroyed in reverse order of declaration, so rifiutati_ and dati_ go before dsRifiutati and
  // dsDispositivi, and the child widgets go last of all. Without these lines a source or grid
  // would still point at a dataset already destroyed.
  ElencoDatiGrid->SetDataSource(nullptr);
  RifiutatiGrid->SetDataSource(nullptr);
  dsRifiutati->SetDataSet(nullptr);
  dsDispositivi->SetDataSet(nullptr);
  DSMain()->SetDataSet(nullptr);
  // Only a reference to this very view is cleared; if another instance has taken the global, it
  // stays.
  if (FXzqvAgentiViewSincronizzazione == static_cast<TFormScelta*>(this)) FXzqvAgentiViewSincronizzazione = nullptr;
}

void TFXzqvAgentiViewSincronizzazione::FormCreate() {
  TFDBChildPars::FormCreate();
  // The selection flags start from their defaults at each creation of the form. The devices are
  // loaded before the columns are set up, because the loop below looks up the fields of that
  // dataset by name.
  dati_->Flag = TFlagSelezione{};
  dati_->ApriParametri();
  dati_->CaricaDispositivi();
  TXCustomClientDataSet& d = dati_->DispositiviFDMT;
  const struct {
    const char* campo;
    const char* titolo;
    bool solaLettura;
  } colonne[] = {{"IdDispositivo", "ID", true},
                 {"DsDispositivo", "Dispositivo", true},
                 {"IdAgente", "ID", true},
                 {"DsAgente", "Agente", true},
                 {"FlSelezionato", "Selezionato", false},
                 {"FlSoloRicezione", "Solo Ricezione", false},
                 {"FlInvioTotale", "Invio Totale", false}};
  std::vector<TKDBGridColumn> griglia;
  for (const auto& c : colonne) {
    TXField* f = d.FieldByName(QLatin1StringView(c.campo));
    f->SetDisplayLabel(QString::fromUtf8(c.titolo));
    // Read-only is set on the field itself: ids and descriptions can't be edited, the three ticks
    // can. The same flag picks the width, so four columns of 120 and three of 90 take 750 of the
    // view's 820.
    f->SetReadOnly(c.solaLettura);
    griglia.push_back({QString::fromLatin1(c.campo), c.solaLettura ? 120 : 90, true});
  }
  ElencoDatiGrid->SetColonne(griglia);
  ElencoDatiGrid->SetDataSource(dsDispositivi.get());
  Guarda([this] { CaricaRifiutati(); });
  std::vector<TKDBGridColumn> rifiutati;
  for (const char* campo : {"IdDispositivo", "IdAgente", "IdCliente", "RagioneSociale", "NumDocumento", "DataDocumento",
                            "ImportoIncasso", "Motivo", "DataRifiuto", "IdUtenteGestione", "DataGestione"})
    rifiutati.push_back({QString::fromLatin1(campo), 90, true});
  RifiutatiGrid->SetColonne(rifiutati);
  RifiutatiGrid->SetDataSource(dsRifiutati.get());
  PageControl->setCurrentWidget(tsSelezione);
  lblStato->setText(kPremereEsegui);
}

void TFXzqvAgentiViewSincronizzazione::SelezionaButtonClick(QPushButton* pulsante) {
  // A button that is neither btSoloRicezione nor btTotale, null included, counts as "Seleziona".
  const TPulsanteSelezione p = pulsante == btSoloRicezione ? TPulsanteSelezione::SoloRicezione
                               : pulsante == btTotale      ? TPulsanteSelezione::Totale
                                                           : TPulsanteSelezione::Seleziona;
  Guarda([this, p] { dati_->Seleziona(p); });
}

void TFXzqvAgentiViewSincronizzazione::ElencoDatiGridCellCheckBoxClick(int colonna) {
  TKDBGridModel* model = ElencoDatiGrid->Model();
  TXField* f = model ? model->FieldOf(colonna) : nullptr;
  // This may be reached with a column that has no field, or from a change the rule itself is
  // making; both are ignored. Columns other than the two exclusive ticks, such as "Selezionato",
  // have no rule to apply.
  if (!f || spuntaInCorso_) return;
  const QString nome = f->FieldName();
  if (nome.compare(QStringLiteral("FlSoloRicezione"), Qt::CaseInsensitive) != 0 &&
      nome.compare(QStringLiteral("FlInvioTotale"), Qt::CaseInsensitive) != 0)
    return;
  // The flag stays up while the rule writes. Ticking "Invio Totale" on a row with "Solo Ricezione"
  // clears the latter, which comes back through OnDataChange as a change of FlSoloRicezione;
  // without the flag that would queue the rule again for the wrong column.
  spuntaInCorso_ = true;
  Guarda([this, nome] { dati_->SpuntaCliccata(nome); });
  spuntaInCorso_ = false;
}

void TFXzqvAgentiViewSincronizzazione::CaricaRifiutati() {
  rifiutati_->Carica(cbAncheGestiti->isChecked());
  // Right after the load, Eof means that the list is empty, so there is nothing to settle.
  btSegnaGestito->setEnabled(!rifiutati_->qElenco.Eof());
}

bool TFXzqvAgentiViewSincronizzazione::SegnaGestito() {
  TXQuery& q = rifiutati_->qElenco;
  // Settled rows are in the list too when "Mostra anche i gestiti" is ticked, so the current one
  // is checked here and not asked about again. A closed or empty list also ends here with false.
  if (!q.Active() || q.Eof() || q.FieldByName(QStringLiteral("FlGestito"))->AsInteger() != 0) return false;
  const QString domanda = QStringLiteral("Segnare come gestito l'incasso %1 del dispositivo %2?\n%3")
                              .arg(q.FieldByName(QStringLiteral("KIncasso"))->AsString(),
                                   q.FieldByName(QStringLiteral("IdDispositivo"))->AsString(),
                                   q.FieldByName(QStringLiteral("Motivo"))->AsString());
  if (MostraMessaggio(domanda, mtConfirmation, {mbYes, mbNo}, 1) != mrYes) return false;
  const TUtenteCorrente& u = UtenteCorrente();
  // The settlement is signed with the user's name or, when that is empty, with the user code as
  // text: code 7 without a name gives "7".
  const bool fatto = rifiutati_->SegnaGestitoCorrente(u.Nome.isEmpty() ? QString::number(u.Codice) : u.Nome);
  // Settling can change which rows the list shows, so the button is set again from the list's
  // present state.
  btSegnaGestito->setEnabled(!q.Eof());
  return fatto;
}

void TFXzqvAgentiViewSincronizzazione::StampaRifiutati(const QString& filePdf) { rifiutati_->Stampa(filePdf); }

void TFXzqvAgentiViewSincronizzazione::btEseguiClick() {
  TFDBChildPars::btEseguiClick();
  Memo->clear();
  PageControl->setCurrentWidget(tsRiepilogo);
  // From here until the guard below runs, the disabled btEsegui also makes XFormCloseQuery refuse
  // to close, even before dati_ reports a run.
  btEsegui->setEnabled(false);
  btChiudi->setEnabled(false);
  QStringList memo;
  // The destructor gives both buttons back on each way out: the return when the import can't be
  // bound, an exception out of Esegui, which isn't wrapped in Guarda, and the normal end. Without
  // it the view could stay impossible to close.
  struct Riabilita {
    TFXzqvAgentiViewSincronizzazione* v;
    ~Riabilita() {
      v->btEsegui->setEnabled(true);
      v->btChiudi->setEnabled(true);
    }
  } riabilita{this};
  // Turns true only when BindImport has come to its end. If it breaks off inside Guarda, the flag
  // stays false and the run doesn't start without its import.
  bool pronto = false;
  Guarda([&] {
    BindImport();
    pronto = true;
  });
  if (!pronto) return;
  // Esegui gets the bar and the label for its progress and the string list for its messages. The
  // list reaches the page only after Esegui returns, so the page stays blank during the run.
  dati_->Esegui(memo, ProgressBar, lblStato);
  Memo->setPlainText(memo.join(QLatin1Char('\n')));
  // What this run refused is on its page at once.
  Guarda([this] { CaricaRifiutati(); });
}

void TFXzqvAgentiViewSincronizzazione::BindImport() {
  // An import set from outside through Dati() is kept, and so is the one bound by an earlier run
  // of this view.
  if (dati_->Importa) return;
  // The program's modules when the menu made them; else the view's own,
  // gone with it. The agents module comes first: the import's hooks fill
  // its closing lists, which the run prints.
  if (!FXzqvAgentiDMAgenti) {
    CreaDMAgenti(this);
    // As the menu dispatch does on every choice: the closing reports follow
    // the module's configuration.
    if (FXzqvAgentiDMAgenti && DMIBase) FXzqvAgentiDMAgenti->LeggeConfigurazione();
  }
  TFXzqvAgentiDMElaborazioni* modulo = CreaDMElaborazioni(this);
  dati_->Importa = ImportCallback(*modulo);
}

// Both tests are needed: the button covers the whole of btEseguiClick, including the binding
// before the run and the reload after it, while InEsecuzione asks the run itself.
bool TFXzqvAgentiViewSincronizzazione::XFormCloseQuery() { return btEsegui->isEnabled() && !dati_->InEsecuzione(); }

void TFXzqvAgentiViewSincronizzazione::FormClose() {
  TFDBChildPars::FormClose();
  // Stampe may be null, so it is tested first. The global reference is cleared here as well as in
  // the destructor, because closing and destruction are separate moments and the view may be
  // destroyed without passing through here.
  if (dati_->Stampe) dati_->Stampe->Chiudi();
  if (FXzqvAgentiViewSincronizzazione == static_cast<TFormScelta*>(this)) FXzqvAgentiViewSincronizzazione = nullptr;
}
