#include "agents/views/XzqvAgentiViewDispositivi.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "agents/views/XzqvAgentiStampe.h"
#include "agents/views/dlgRptParam.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

// ---------------------------------------------------------------- the single-record view

TXzqvAgentiVistaScheda::TXzqvAgentiVistaScheda(const QString& caption, QWidget* parent) : TXzqvAgentiVista(parent) {
  setWindowTitle(caption);
  auto* main = new QVBoxLayout(this);
  Navigatore = new TDBNavigatore(this);
  Navigatore->setObjectName(QStringLiteral("Navigatore"));
  Navigatore->setMinimumHeight(25);
  main->addWidget(Navigatore);
  pannello_ = new QWidget(this);
  pannello_->setObjectName(QStringLiteral("Pannello"));
  griglia_ = new QGridLayout(pannello_);
  griglia_->setColumnStretch(3, 1);
  main->addWidget(pannello_);
  main->addStretch(1);
}

TXzqvAgentiVistaScheda::~TXzqvAgentiVistaScheda() {
  // The controls unlink from the data source before it goes, and it before the table.
  delete pannello_;
  delete Navigatore;
  Navigatore = nullptr;
  DSMain = nullptr;
  sorgente_.reset();
}

void TXzqvAgentiVistaScheda::Collega(TXzqvAgentiDMArchivio* modulo) {
  sorgente_ = std::make_unique<TXDataSource>(modulo->Tabella());
  DSMain = sorgente_.get();
  Navigatore->SetDataSource(DSMain);
  SetTabellaPrincipale(modulo->Tabella());
}

void TXzqvAgentiVistaScheda::FormShow() {
  // A maintenance view opened as a procedure (view kind 3) still shows its table.
  if (TabellaPrincipale() && !TabellaPrincipale()->Active()) {
    TabellaPrincipale()->Open();
    TabellaPrincipale()->First();
  }
}

TKDBEdit* TXzqvAgentiVistaScheda::Edit(const QString& caption, const QString& campo, int larghezza) {
  auto* e = new TKDBEdit(griglia_->parentWidget());
  e->setObjectName(campo);
  e->setFixedWidth(larghezza);
  e->SetDataSource(DSMain);
  e->SetDataField(campo);
  auto* l = new QLabel(caption, griglia_->parentWidget());
  l->setBuddy(e);
  griglia_->addWidget(l, riga_, 0);
  griglia_->addWidget(e, riga_, 1);
  ++riga_;
  ultimo_ = e;
  return e;
}

TKDBCheckBox* TXzqvAgentiVistaScheda::Spunta(const QString& caption, const QString& campo) {
  auto* c = new TKDBCheckBox(caption, griglia_->parentWidget());
  c->setObjectName(campo);
  c->ValueChecked = QStringLiteral("1");
  c->ValueUnchecked = QStringLiteral("0");
  c->SetDataSource(DSMain);
  c->SetDataField(campo);
  griglia_->addWidget(c, riga_, 1, 1, 3);
  ++riga_;
  ultimo_ = c;
  return c;
}

TKComboBox* TXzqvAgentiVistaScheda::Lista(const QString& caption, const QString& campo) {
  auto* c = new TKComboBox(griglia_->parentWidget());
  c->setObjectName(campo);
  c->SetStyle(csDropDownList);
  QStringList values, items;
  if (TabellaPrincipale()) TabellaPrincipale()->InizializzaDizionario();
  if (TabellaPrincipale() && DividiListaValori(TabellaPrincipale()->GetListaValori(campo), values, items)) {
    c->SetItems(items);
    c->SetValues(values);
  }
  c->SetDataSource(DSMain);
  c->SetDataField(campo);
  auto* l = new QLabel(caption, griglia_->parentWidget());
  l->setBuddy(c);
  griglia_->addWidget(l, riga_, 0);
  griglia_->addWidget(c, riga_, 1, 1, 2);
  ++riga_;
  ultimo_ = c;
  return c;
}

TKDBMemo* TXzqvAgentiVistaScheda::Memo(const QString& caption, const QString& campo) {
  auto* m = new TKDBMemo(griglia_->parentWidget());
  m->setObjectName(campo);
  m->SetDataSource(DSMain);
  m->SetDataField(campo);
  auto* l = new QLabel(caption, griglia_->parentWidget());
  l->setBuddy(m);
  griglia_->addWidget(l, riga_, 0, Qt::AlignTop);
  griglia_->addWidget(m, riga_, 1, 1, 3);
  ++riga_;
  ultimo_ = m;
  return m;
}

QLabel* TXzqvAgentiVistaScheda::Descrizione(const QString& nome) {
  auto* l = new QLabel(griglia_->parentWidget());
  l->setObjectName(nome);
  l->setMinimumWidth(200);
  griglia_->addWidget(l, riga_ - 1, 2, 1, 2);
  return l;
}

// ---------------------------------------------------------------- devices

TFXzqvAgentiViewDispositivi::TFXzqvAgentiViewDispositivi(QWidget* parent)
    : TXzqvAgentiVistaScheda(QStringLiteral("Dispositivi"), parent) {
  DM = new TDMXzqvAgentiDispositivi(this);
  Collega(DM);
  IdDispositivo = Edit(QStringLiteral("Codice dispositivo"), QStringLiteral("IdDispositivo"), 50);
  DsDispositivo = Edit(QStringLiteral("Descrizione disposizione"), QStringLiteral("DsDispositivo"), 300);
  IdAgente = Edit(QStringLiteral("Codice agente"), QStringLiteral("IdAgente"), 50);
  _dsAgente = Descrizione(QStringLiteral("_dsAgente"));
  PrefissoNuoviClienti = Edit(QStringLiteral("Prefisso clienti nuovi"), QStringLiteral("PrefissoNuoviClienti"), 50);
  FlTipoStampante = Edit(QStringLiteral("Tipo stampante"), QStringLiteral("FlTipoStampante"), 50);
  _DsTipoStampante = Descrizione(QStringLiteral("_DsTipoStampante"));
  CartellaDati = Edit(QStringLiteral("Servizio Stampa BT:"), QStringLiteral("CartellaDati"), 300);
  CartellaDati->setReadOnly(true);
  CartellaDati->setFocusPolicy(Qt::NoFocus);
  FlZoomGiacenza = Spunta(QStringLiteral("Visualizzazione solo articoli con giacenza"), QStringLiteral("FlZoomGiacenza"));
  FlStorico = Spunta(QStringLiteral("Gestione storico articoli"), QStringLiteral("FlStorico"));
  FlFrequenti = Spunta(QStringLiteral("Gestione articoli frequenti"), QStringLiteral("FlFrequenti"));
  FlUtilizzo = Spunta(QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"));
  // Features the module does not manage cannot be ticked.
  FlStorico->setEnabled(DM->FlStorico());
  FlFrequenti->setEnabled(DM->FlFrequenti());
  DSMain->OnDataChange = [this](TDataSource*, TXField*) { AggiornaDescrizioni(); };
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

TFXzqvAgentiViewDispositivi::~TFXzqvAgentiViewDispositivi() {
  // The controls unlink before the table goes.
  if (DSMain) DSMain->OnDataChange = nullptr;
}

void TFXzqvAgentiViewDispositivi::AggiornaDescrizioni() {
  TXTable* t = DM->tDispositivi();
  if (!t->Active()) return;
  try {
    _dsAgente->setText(DM->DsAgente(t->FieldByName(QStringLiteral("IdAgente"))->AsString()));
    _DsTipoStampante->setText(DM->DsTipoStampante(t->FieldByName(QStringLiteral("FlTipoStampante"))->AsInteger()));
  } catch (const std::exception&) {
    // A description that cannot be read leaves the label as it is.
  }
}

void TFXzqvAgentiViewDispositivi::XFormXStampa(bool Anteprima) {
  TStampaElenco s;
  s.Titolo = windowTitle();
  s.Lookup = FXzqvAgentiDMElaborazioni ? static_cast<TDataSet*>(FXzqvAgentiDMElaborazioni->lkFvDispositivi)
                                       : static_cast<TDataSet*>(DM->Lookup(QStringLiteral("lkFvDispositivi"),
                                                                           QStringLiteral("FVDispositivi")));
  s.CampoCodice = QStringLiteral("IdDispositivo");
  s.Prefisso = QStringLiteral("D");
  s.TipiStampa = true;
  s.CreaReport = [](QObject* owner) -> TXzqvAgentiStampaElenco* {
    TfZT4ReportB* r =
        GetClasseReport(ReportClassOf<TfXzqvAgentiStampaDispositivi>(QStringLiteral("TfXzqvAgentiStampaDispositivi")))
            .create(owner);
    if (auto* typed = dynamic_cast<TXzqvAgentiStampaElenco*>(r)) return typed;
    delete r;
    throw XException(QStringLiteral("La classe registrata al posto di 'TfXzqvAgentiStampaDispositivi' non ne deriva."));
  };
  EseguiStampaElenco(this, s, Anteprima);
}

// ---------------------------------------------------------------- the other three

TFXzqvAgentiViewDispositiviDatAgg::TFXzqvAgentiViewDispositiviDatAgg(QWidget* parent)
    : TXzqvAgentiVistaScheda(QStringLiteral("Dati Aggiuntivi Dispositivi"), parent) {
  DM = new TDMXzqvAgentiDispositiviDatAgg(this);
  Collega(DM);
  IdDispositivo = Edit(QStringLiteral("Codice dispositivo:"), QStringLiteral("IdDispositivo"), 50);
  Imei = Edit(QStringLiteral("Codice Imei Dispositivo:"), QStringLiteral("Imei"), 300);
  FlSistemaOperativo = Lista(QStringLiteral("Sistema Operativo:"), QStringLiteral("FlSistemaOperativo"));
  FlTipoDispositivo = Lista(QStringLiteral("Tipo Dispositivo:"), QStringLiteral("FlTipoDispositivo"));
}

TFXzqvAgentiViewTipiStampanti::TFXzqvAgentiViewTipiStampanti(QWidget* parent)
    : TXzqvAgentiVistaScheda(QStringLiteral("Tipologie Stampanti"), parent) {
  DM = new TDMXzqvAgentiTipiStampanti(this);
  Collega(DM);
  FlTipoStampante = Edit(QStringLiteral("Tipo Stampante:"), QStringLiteral("FlTipoStampante"), 50);
  DsTipoStampante = Edit(QStringLiteral("Descrizione:"), QStringLiteral("DsTipoStampante"), 300);
}

TFXzqvAgentiViewTracciatiStampa::TFXzqvAgentiViewTracciatiStampa(QWidget* parent)
    : TXzqvAgentiVistaScheda(QStringLiteral("Definizione Tracciati Stampa"), parent) {
  DM = new TDMXzqvAgentiTracciatiStampa(this);
  Collega(DM);
  FlTipoStampante = Edit(QStringLiteral("Tipo Stampante:"), QStringLiteral("FlTipoStampante"), 50);
  _DsTipoStampante = Descrizione(QStringLiteral("_DsTipoStampante"));
  FlTipoDocumento = Lista(QStringLiteral("Tipo documento:"), QStringLiteral("FlTipoDocumento"));
  Sezione = Lista(QStringLiteral("Sezione Documento:"), QStringLiteral("Sezione"));
  Definizione = Memo(QStringLiteral("Definizione Report:"), QStringLiteral("Definizione"));
  DSMain->OnDataChange = [this](TDataSource*, TXField*) {
    TXTable* t = DM->tTracciatiStampa();
    if (!t->Active()) return;
    try {
      _DsTipoStampante->setText(DM->DsTipoStampante(t->FieldByName(QStringLiteral("FlTipoStampante"))->AsInteger()));
    } catch (const std::exception&) {
    }
  };
}

// ---------------------------------------------------------------- registration

void RegistraVisteDispositivi() {
  RegistraVistaAgentiSeManca(QStringLiteral("TFXzqvAgentiViewDispositivi"),
                             [] { return new TFXzqvAgentiViewDispositivi(); });
  RegistraVistaAgentiSeManca(QStringLiteral("TFXzqvAgentiViewDispositiviDatAgg"),
                             [] { return new TFXzqvAgentiViewDispositiviDatAgg(); });
  RegistraVistaAgentiSeManca(QStringLiteral("TFXzqvAgentiViewTipiStampanti"),
                             [] { return new TFXzqvAgentiViewTipiStampanti(); });
  RegistraVistaAgentiSeManca(QStringLiteral("TFXzqvAgentiViewTracciatiStampa"),
                             [] { return new TFXzqvAgentiViewTracciatiStampa(); });
}
