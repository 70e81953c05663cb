#include "agents/views/XzqvAgentiViewSchemiDocumento.h"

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

namespace {
bool InModifica(const TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }
}  // namespace

TFXzqvAgentiViewSchemiDocumento::TFXzqvAgentiViewSchemiDocumento(TXDatabase* ditta) {
  setObjectName(QStringLiteral("FXzqvAgentiViewSchemiDocumento"));
  setWindowTitle(QStringLiteral("Schemi documento"));
  DM = new TDMXzqvAgentiSchemiDocumento(this, ditta);
  TXTable* t = DM->tTesta();
  DSMain()->SetDataSet(t);
  auto* main = new QVBoxLayout(this);
  Navigatore = new TDBNavigatore(this);
  Navigatore->setObjectName(QStringLiteral("Navigatore"));
  Navigatore->setMinimumHeight(25);
  Navigatore->SetDataSource(DSMain());
  main->addWidget(Navigatore);
  auto* p = new QWidget(this);
  auto* g = new QGridLayout(p);
  g->setColumnStretch(3, 1);
  int riga = 0;
  const auto edit = [&](const QString& caption, const QString& campo, int larghezza) {
    auto* e = new TKDBEdit(p);
    e->setObjectName(QStringLiteral("ed") + campo);
    e->setFixedWidth(larghezza);
    e->SetDataSource(DSMain());
    e->SetDataField(campo);
    g->addWidget(new QLabel(caption, p), riga, 0);
    g->addWidget(e, riga++, 1);
    return e;
  };
  edIdConto = edit(QStringLiteral("Codice cliente:"), QStringLiteral("IdConto"), 90);
  edIdDestinazione = edit(QStringLiteral("Destinazione:"), QStringLiteral("IdDestinazione"), 60);
  edIdGiroVisita = edit(QStringLiteral("Giro visita:"), QStringLiteral("IdGiroVisita"), 60);
  edDataInizio = edit(QStringLiteral("Data inizio validità:"), QStringLiteral("DataInizio"), 100);
  edDataFine = edit(QStringLiteral("Data fine validità:"), QStringLiteral("DataFine"), 100);
  cbFlTipoDocAss = new TKComboBox(p);
  cbFlTipoDocAss->setObjectName(QStringLiteral("cbFlTipoDocAss"));
  cbFlTipoDocAss->SetStyle(csDropDownList);
  QStringList values, items;
  t->InizializzaDizionario();
  if (DividiListaValori(t->GetListaValori(QStringLiteral("FlTipoDocAss")), values, items)) {
    cbFlTipoDocAss->SetItems(items);
    cbFlTipoDocAss->SetValues(values);
  }
  cbFlTipoDocAss->SetDataSource(DSMain());
  cbFlTipoDocAss->SetDataField(QStringLiteral("FlTipoDocAss"));
  g->addWidget(new QLabel(QStringLiteral("Tipo documento associato:"), p), riga, 0);
  g->addWidget(cbFlTipoDocAss, riga++, 1, 1, 2);
  main->addWidget(p);
  pnDettaglio = new QWidget(this);
  pnDettaglio->setObjectName(QStringLiteral("pnDettaglio"));
  auto* d = new QVBoxLayout(pnDettaglio);
  d->setContentsMargins(0, 0, 0, 0);
  NavDettaglio = new TDBNavigatore(pnDettaglio);
  NavDettaglio->setObjectName(QStringLiteral("NavDettaglio"));
  NavDettaglio->setMinimumHeight(25);
  d->addWidget(NavDettaglio);
  DBGDettaglio = new TKDBGriglia(pnDettaglio);
  DBGDettaglio->setObjectName(QStringLiteral("DBGDettaglio"));
  d->addWidget(DBGDettaglio, 1);
  main->addWidget(pnDettaglio, 1);
  dsDettaglio = std::make_unique<TXDataSource>(DM->tDettaglio());
  NavDettaglio->SetDataSource(dsDettaglio.get());
  DBGDettaglio->SetDataSource(dsDettaglio.get());
  auto stato = DSMain()->OnStateChange;
  DSMain()->OnStateChange = [this, stato](TDataSource* s) {
    if (stato) stato(s);
    if (!chiusa_) StatoTesta();
  };
  spDimW->setGeometry(0, 0, 720, 520);
  PrimoControllo = edIdConto;
}

TFXzqvAgentiViewSchemiDocumento::~TFXzqvAgentiViewSchemiDocumento() {
  chiusa_ = true;
  DBGDettaglio->SetDataSource(nullptr);
  NavDettaglio->SetDataSource(nullptr);
  Navigatore->SetDataSource(nullptr);
  delete pnDettaglio;
  dsDettaglio.reset();
  DSMain()->OnStateChange = nullptr;
  DSMain()->SetDataSet(nullptr);
}

void TFXzqvAgentiViewSchemiDocumento::StatoTesta() {
  const bool modifica = InModifica(DM->tTesta());
  pnDettaglio->setEnabled(modifica);
  if (modifica)
    SetOnXStampa(nullptr);
  else
    SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

void TFXzqvAgentiViewSchemiDocumento::XFormXStampa(bool Anteprima) {
  if (InModifica(DM->tTesta())) return;
  const QString scelta = QStringLiteral("_XZQVAGENTI0110D_") + (Anteprima ? QLatin1Char('A') : QLatin1Char('S'));
  if (TFMDIMainBase* main = MainWindowBase()) EseguiSceltaModulo(main, QStringLiteral("XZQV"), scelta);
}

void RegistraVisteSchemiDocumento() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewSchemiDocumento"),
                               [] { return XCreaVista<TFXzqvAgentiViewSchemiDocumento>(); });
}
