/*
 * Builds single-record views from small row helpers and remembers, for each view class, the record
 * it was left on. A derived constructor creates its data module, calls Collega to bind the table
 * to DSMain, then adds its rows from top to bottom; the helpers share the row counter riga_.
 * Afterwards a data change on DSMain runs the base handling and then AggiornaDescrizioni, which
 * refreshes the texts beside the codes. FormClose stores the current key in a map shared by the
 * views, and InitProtezioni uses it to go back to that record at the next opening.
 */
#include "agents/views/XzqvAgentiViewDispositivi.h"

#include "agents/views/RecordRows.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "agents/views/XzqvAgentiStampe.h"
#include "agents/views/dlgRptParam.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/views/ViewRules.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The record each view class was last left on, by class name.
QHash<QString, QVariant>& UltimiRecord() {
  // Created at the first call and kept until the program ends, so the keys outlive the views but
  // not the run.
  static QHash<QString, QVariant> ultimi;
  return ultimi;
}

// The key of the current record: the index fields' values (their saved
// values while the record is edited).
QVariant ChiaveCorrente(TXTable* t) {
  // An empty table or one without index fields gives an invalid value, which FormClose takes as
  // nothing to remember.
  const QStringList campi = t->IndexFieldNames().split(u';', Qt::SkipEmptyParts);
  if (campi.isEmpty() || t->IsEmpty()) return {};
  QVariantList valori;
  for (const QString& c : campi) {
    const TXField* f = t->FieldByName(c);
    // While a record is edited its key may already be changed on screen but not saved; the old
    // value is the one that can still be found in the table if the edit is cancelled.
    valori << (t->State() == dsEdit ? f->OldValue() : f->Value());
  }
  // An index "A" gives the bare value, an index "A;B" a list of two values in index order.
  // InitProtezioni hands this same form to Locate with the same field names.
  return valori.size() == 1 ? valori.first() : QVariant(valori);
}

}  // namespace

// ---------------------------------------------------------------- the single-record view

TXzqvAgentiVistaScheda::TXzqvAgentiVistaScheda(const QString& caption, QWidget* owner) : TFDBChild(owner) {
  setWindowTitle(caption);
  auto* main = new QVBoxLayout(this);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  main->addWidget(Navigatore);
  pannello_ = new QWidget(this);
  pannello_->setObjectName(QStringLiteral("Pannello"));
  griglia_ = new QGridLayout(pannello_);
  // Columns are caption, control, and two for descriptions or wide controls; the last one takes
  // the spare width.
  griglia_->setColumnStretch(3, 1);
  main->addWidget(pannello_);
  main->addStretch(1);
  // The base's own handling first, then the descriptions.
  DSMain()->OnDataChange = [this](TDataSource*, TXField*) {
    DSMainDataChange();
    AggiornaDescrizioni();
  };
}

TXzqvAgentiVistaScheda::~TXzqvAgentiVistaScheda() {
  // The controls unlink from the data source before it goes, and it before the table.
  DSMain()->OnDataChange = nullptr;
  // Left to the QWidget destructor, these children would go only after the TFDBChild part is gone.
  // Deleting the panel also deletes the labels and controls created on it.
  delete pannello_;
  delete Navigatore;
  pannello_ = nullptr;
  Navigatore = nullptr;
  DSMain()->SetDataSet(nullptr);
}

// Must come before the first call of Lista, which reads the value list through tabella_ and leaves
// the combo empty without it. The module must not be null.
void TXzqvAgentiVistaScheda::Collega(TXzqvAgentiDMArchivio* modulo) {
  tabella_ = modulo->Tabella();
  DSMain()->SetDataSet(tabella_);
}

void TXzqvAgentiVistaScheda::FormCreate() {
  TFDBChild::FormCreate();
  // The first field, not the navigator.
  for (int i = 0; i < griglia_->count(); ++i) {
    // Grid items come in the order they were added, and a caption is added before its control, so
    // labels have to be skipped. Rows must therefore exist before FormCreate runs. If nothing can
    // take the focus, PrimoControllo stays as the base left it.
    QWidget* w = griglia_->itemAt(i)->widget();
    if (w && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(w)) {
      PrimoControllo = w;
      break;
    }
  }
}

void TXzqvAgentiVistaScheda::InitProtezioni(int lAccesso, int lProtezione, const QString& HTopic, int Tipo) {
  // A value handed over by a field's maintenance wins over the last record.
  const bool consegna = RecordCTRLK.Flag;
  // The flag was copied beforehand, so whatever this call does to RecordCTRLK cannot change the
  // decision below.
  TFDBChild::InitProtezioni(lAccesso, lProtezione, HTopic, Tipo);
  // The meta object gives the name of the actual derived class, so each view class has its own
  // entry. A new derived view needs Q_OBJECT, or it would share the entry of its parent class.
  const QVariant ultimo = UltimoRecord(QString::fromLatin1(metaObject()->className()));
  if (Tipo != taPrimo || consegna || !ultimo.isValid() || !tabella_ || !tabella_->Active()) return;
  try {
    // The result is not checked: a key that is not found is no error here.
    tabella_->Locate(tabella_->IndexFieldNames(), ultimo);
  } catch (const std::exception&) {
    // A record that went stays on the first one.
  }
}

void TXzqvAgentiVistaScheda::FormClose() {
  // Remembered before the base cancels a pending edit; a new record that was
  // never saved leaves the last one as it was.
  if (tabella_ && tabella_->Active() && tabella_->State() != dsInsert) {
    const QString classe = QString::fromLatin1(metaObject()->className());
    const QVariant chiave = ChiaveCorrente(tabella_);
    // When the table has become empty the old entry is removed, so the next opening does not look
    // for a key that is gone.
    if (chiave.isValid())
      UltimiRecord().insert(classe, chiave);
    else
      UltimiRecord().remove(classe);
  }
  TFDBChild::FormClose();
}

// A class without an entry gives an invalid QVariant, which InitProtezioni tests for.
QVariant TXzqvAgentiVistaScheda::UltimoRecord(const QString& nomeClasse) { return UltimiRecord().value(nomeClasse); }

void TXzqvAgentiVistaScheda::AzzeraUltimiRecord() { UltimiRecord().clear(); }

// Adds a row with the caption in column 0 and the edit in column 1, then moves riga_ on. The field
// name doubles as the object name, and the width is fixed in pixels.
TKDBEdit* TXzqvAgentiVistaScheda::Edit(const QString& caption, const QString& campo, int larghezza) {
  auto* e = new TKDBEdit(pannello_);
  e->setObjectName(campo);
  e->setFixedWidth(larghezza);
  e->SetDataSource(DSMain());
  e->SetDataField(campo);
  auto* l = new QLabel(caption, pannello_);
  l->setBuddy(e);
  griglia_->addWidget(l, riga_, 0);
  griglia_->addWidget(e, riga_, 1);
  ++riga_;
  return e;
}

TKDBCheckBox* TXzqvAgentiVistaScheda::Spunta(const QString& caption, const QString& campo) {
  auto* c = new TKDBCheckBox(caption, pannello_);
  c->setObjectName(campo);
  // The field holds "1" or "0"; both values are set before the control is bound, so the first
  // record shown is already read with them.
  c->ValueChecked = QStringLiteral("1");
  c->ValueUnchecked = QStringLiteral("0");
  c->SetDataSource(DSMain());
  c->SetDataField(campo);
  // The check box carries its own caption, so column 0 stays blank and the box spans columns 1 to
  // 3.
  griglia_->addWidget(c, riga_, 1, 1, 3);
  ++riga_;
  return c;
}

TKComboBox* TXzqvAgentiVistaScheda::Lista(const QString& caption, const QString& campo) {
  auto* c = new TKComboBox(pannello_);
  c->setObjectName(campo);
  c->SetStyle(csDropDownList);
  QStringList values, items;
  // The dictionary is initialised before it is asked for the field's values.
  if (tabella_) tabella_->InizializzaDizionario();
  // The two lists run in parallel: values are what the field stores, items what the user sees. If
  // the dictionary yields no usable list, the combo stays without entries.
  if (tabella_ && DividiListaValori(tabella_->GetListaValori(campo), values, items)) {
    c->SetItems(items);
    c->SetValues(values);
  }
  c->SetDataSource(DSMain());
  c->SetDataField(campo);
  auto* l = new QLabel(caption, pannello_);
  l->setBuddy(c);
  griglia_->addWidget(l, riga_, 0);
  griglia_->addWidget(c, riga_, 1, 1, 2);
  ++riga_;
  return c;
}

TKDBMemo* TXzqvAgentiVistaScheda::Memo(const QString& caption, const QString& campo) {
  auto* m = new TKDBMemo(pannello_);
  m->setObjectName(campo);
  m->SetDataSource(DSMain());
  m->SetDataField(campo);
  auto* l = new QLabel(caption, pannello_);
  l->setBuddy(m);
  // The caption is aligned to the top because the memo is taller than one line of text.
  griglia_->addWidget(l, riga_, 0, Qt::AlignTop);
  griglia_->addWidget(m, riga_, 1, 1, 3);
  ++riga_;
  return m;
}

QLabel* TXzqvAgentiVistaScheda::Descrizione(const QString& nome) {
  auto* l = new QLabel(pannello_);
  l->setObjectName(nome);
  l->setMinimumWidth(200);
  // The control before it has already advanced riga_, hence the minus one. In the device view
  // IdAgente goes to row 2 and leaves riga_ at 3, so _dsAgente lands on row 2 as well. Call it
  // straight after Edit: the other helpers' controls already reach into column 2.
  griglia_->addWidget(l, riga_ - 1, 2, 1, 2);
  return l;
}

// ---------------------------------------------------------------- devices

TFXzqvAgentiViewDispositivi::TFXzqvAgentiViewDispositivi(QWidget* owner)
    : TXzqvAgentiVistaScheda(QStringLiteral("Dispositivi"), owner) {
  // The module comes first because Collega takes the table from it; the rows follow in the order
  // they appear on screen.
  DM = new TDMXzqvAgentiDispositivi(this);
  Collega(DM);
  IdDispositivo = Edit(QStringLiteral("Codice dispositivo"), QStringLiteral("IdDispositivo"), 50);
  DsDispositivo = Edit(QStringLiteral("Descrizione disposizione"), QStringLiteral("DsDispositivo"), 300);
  IdAgente = Edit(QStringLiteral("Codice agente"), QStringLiteral("IdAgente"), 50);
  _dsAgente = Descrizione(QStringLiteral("_dsAgente"));
  IdAutomezzo = Edit(QStringLiteral("Codice automezzo"), QStringLiteral("IdAutomezzo"), 50);
  _dsAutomezzo = Descrizione(QStringLiteral("_dsAutomezzo"));
  PrefissoNuoviClienti = Edit(QStringLiteral("Prefisso clienti nuovi"), QStringLiteral("PrefissoNuoviClienti"), 50);
  FlTipoStampante = Edit(QStringLiteral("Tipo stampante"), QStringLiteral("FlTipoStampante"), 50);
  _DsTipoStampante = Descrizione(QStringLiteral("_DsTipoStampante"));
  CartellaDati = Edit(QStringLiteral("Servizio Stampa BT:"), QStringLiteral("CartellaDati"), 300);
  CartellaDati->setReadOnly(true);
  // Without a focus policy the field is skipped by Tab and by the search for the first control in
  // FormCreate.
  CartellaDati->setFocusPolicy(Qt::NoFocus);
  FlZoomGiacenza =
      Spunta(QStringLiteral("Visualizzazione solo articoli con giacenza"), QStringLiteral("FlZoomGiacenza"));
  FlStorico = Spunta(QStringLiteral("Gestione storico articoli"), QStringLiteral("FlStorico"));
  FlFrequenti = Spunta(QStringLiteral("Gestione articoli frequenti"), QStringLiteral("FlFrequenti"));
  FlUtilizzo = Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  // Features the module does not manage cannot be ticked.
  FlStorico->setEnabled(DM->FlStorico());
  FlFrequenti->setEnabled(DM->FlFrequenti());
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

void TFXzqvAgentiViewDispositivi::AggiornaDescrizioni() {
  TXTable* t = DM->tDispositivi();
  // Data changes can arrive while the table is closed, when there is no record to read codes from.
  if (!t->Active()) return;
  try {
    // The three reads share one try, so one that throws also skips those after it.
    _dsAgente->setText(DM->DsAgente(t->FieldByName(QStringLiteral("IdAgente"))->AsString()));
    _dsAutomezzo->setText(DM->DsAutomezzo(t->FieldByName(QStringLiteral("IdAutomezzo"))->AsString()));
    _DsTipoStampante->setText(DM->DsTipoStampante(t->FieldByName(QStringLiteral("FlTipoStampante"))->AsInteger()));
  } catch (const std::exception&) {
    // A description that cannot be read leaves the label as it is.
  }
}

void TFXzqvAgentiViewDispositivi::XFormXStampa(bool Anteprima) {
  TStampaElenco s;
  s.Titolo = windowTitle();
  // The lookup of the shared processing module is preferred when that module exists; otherwise the
  // view's own module supplies one. The casts give both branches the common type the conditional
  // operator needs.
  s.Lookup =
      FXzqvAgentiDMElaborazioni
          ? static_cast<TDataSet*>(FXzqvAgentiDMElaborazioni->lkFvDispositivi)
          : static_cast<TDataSet*>(DM->Lookup(QStringLiteral("lkFvDispositivi"), QStringLiteral("FVDispositivi")));
  s.CampoCodice = QStringLiteral("IdDispositivo");
  s.Prefisso = QStringLiteral("D");
  s.TipiStampa = true;
  s.CreaReport = CreaStampaElenco<TfXzqvAgentiStampaDispositivi>(QStringLiteral("TfXzqvAgentiStampaDispositivi"));
  EseguiStampaElenco(this, s, Anteprima);
}

// ---------------------------------------------------------------- the other three

TFXzqvAgentiViewDispositiviDatAgg::TFXzqvAgentiViewDispositiviDatAgg(QWidget* owner)
    : TXzqvAgentiVistaScheda(QStringLiteral("Dati Aggiuntivi Dispositivi"), owner) {
  DM = new TDMXzqvAgentiDispositiviDatAgg(this);
  Collega(DM);
  // No descriptions beside codes here, so AggiornaDescrizioni keeps its empty default.
  IdDispositivo = Edit(QStringLiteral("Codice dispositivo:"), QStringLiteral("IdDispositivo"), 50);
  Imei = Edit(QStringLiteral("Codice Imei Dispositivo:"), QStringLiteral("Imei"), 300);
  FlSistemaOperativo = Lista(QStringLiteral("Sistema Operativo:"), QStringLiteral("FlSistemaOperativo"));
  FlTipoDispositivo = Lista(QStringLiteral("Tipo Dispositivo:"), QStringLiteral("FlTipoDispositivo"));
}

TFXzqvAgentiViewTipiStampanti::TFXzqvAgentiViewTipiStampanti(QWidget* owner)
    : TXzqvAgentiVistaScheda(QStringLiteral("Tipologie Stampanti"), owner) {
  DM = new TDMXzqvAgentiTipiStampanti(this);
  Collega(DM);
  FlTipoStampante = Edit(QStringLiteral("Tipo Stampante:"), QStringLiteral("FlTipoStampante"), 50);
  DsTipoStampante = Edit(QStringLiteral("Descrizione:"), QStringLiteral("DsTipoStampante"), 300);
}

TFXzqvAgentiViewTracciatiStampa::TFXzqvAgentiViewTracciatiStampa(QWidget* owner)
    : TXzqvAgentiVistaScheda(QStringLiteral("Definizione Tracciati Stampa"), owner) {
  DM = new TDMXzqvAgentiTracciatiStampa(this);
  Collega(DM);
  FlTipoStampante = Edit(QStringLiteral("Tipo Stampante:"), QStringLiteral("FlTipoStampante"), 50);
  _DsTipoStampante = Descrizione(QStringLiteral("_DsTipoStampante"));
  // Both lists depend on the table set by Collega above. The description was added before them so
  // that it sits beside the printer type on row 0.
  FlTipoDocumento = Lista(QStringLiteral("Tipo documento:"), QStringLiteral("FlTipoDocumento"));
  Sezione = Lista(QStringLiteral("Sezione Documento:"), QStringLiteral("Sezione"));
  Definizione = Memo(QStringLiteral("Definizione Report:"), QStringLiteral("Definizione"));
}

void TFXzqvAgentiViewTracciatiStampa::AggiornaDescrizioni() {
  TXTable* t = DM->tTracciatiStampa();
  if (!t->Active()) return;
  try {
    // If the lookup throws, the label keeps the text of the previous record.
    _DsTipoStampante->setText(DM->DsTipoStampante(t->FieldByName(QStringLiteral("FlTipoStampante"))->AsInteger()));
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------- registration

void RegistraVisteDispositivi() {
  // No view is built here: each class name is paired with a function that creates the view when it
  // is called.
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewDispositivi"),
                               [] { return XCreaVista<TFXzqvAgentiViewDispositivi>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewDispositiviDatAgg"),
                               [] { return XCreaVista<TFXzqvAgentiViewDispositiviDatAgg>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewTipiStampanti"),
                               [] { return XCreaVista<TFXzqvAgentiViewTipiStampanti>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewTracciatiStampa"),
                               [] { return XCreaVista<TFXzqvAgentiViewTracciatiStampa>(); });
}
