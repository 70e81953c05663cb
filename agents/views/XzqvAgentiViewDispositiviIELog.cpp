#include "agents/views/XzqvAgentiViewDispositiviIELog.h"

#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/views/ViewsHelpers.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QHBoxLayout>
#include <QPushButton>

TFormScelta* FXzqvAgentiViewDispositiviIELog = nullptr;

namespace {
void TitoliCampi(TDataSet& ds, const std::vector<std::pair<const char*, const char*>>& titoli) {
  for (const auto& [campo, titolo] : titoli)
    if (TXField* f = ds.FindField(QLatin1StringView(campo))) f->SetDisplayLabel(QString::fromUtf8(titolo));
}
}  // namespace

TFXzqvAgentiViewDispositiviIELog::TFXzqvAgentiViewDispositiviIELog(TXDatabase* ditta)
    : dsDispositivi(std::make_unique<TXDataSource>()), dsLog(std::make_unique<TXDataSource>()), ditta_(DittaDi(ditta)) {
  setWindowTitle(QStringLiteral("Analisi Log Import / Export"));
  btEsegui->hide();
  qDispositivi.SetName(QStringLiteral("qDispositivi"));
  qDispositivi.SetDatabase(&ditta_);
  qDispositivi.SetSQLText(
      QStringLiteral("select IdDispositivo, IdAgente, DsAgente, IdAutomezzo, DsAutomezzo from vFVDispositivi "
                     "ORDER BY IdDispositivo"));
  dsDispositivi->SetDataSet(&qDispositivi);
  auto* h = new QHBoxLayout(PannelloParametri);
  GrigliaDispositivi = new TKDBGriglia(PannelloParametri);
  GrigliaDispositivi->setObjectName(QStringLiteral("GrigliaDispositivi"));
  GrigliaLog = new TKDBGriglia(PannelloParametri);
  GrigliaLog->setObjectName(QStringLiteral("GrigliaLog"));
  h->addWidget(GrigliaDispositivi, 2);
  h->addWidget(GrigliaLog, 3);
  dsDispositivi->OnDataChange = [this](TDataSource*, TXField* field) {
    // A move (not a field change) of the device list.
    if (field || FlInElabora || IsClosed) return;
    Guarda([this] { CaricaLog(); });
  };
  spDimW->setGeometry(0, 0, 760, 420);
}

TFXzqvAgentiViewDispositiviIELog::~TFXzqvAgentiViewDispositiviIELog() {
  GrigliaDispositivi->SetDataSource(nullptr);
  GrigliaLog->SetDataSource(nullptr);
  dsDispositivi->SetDataSet(nullptr);
  dsLog->SetDataSet(nullptr);
  dm_.reset();
  if (FXzqvAgentiViewDispositiviIELog == static_cast<TFormScelta*>(this)) FXzqvAgentiViewDispositiviIELog = nullptr;
}

void TFXzqvAgentiViewDispositiviIELog::FormCreate() {
  TFDBChildPars::FormCreate();
  FlInElabora = true;
  try {
    qDispositivi.Close();
    qDispositivi.Open();
    TitoliCampi(qDispositivi, {{"IdDispositivo", "Disp."}, {"IdAgente", "Agente"}, {"DsAgente", "Descrizione"},
                          {"IdAutomezzo", "Automezzo"}});
    GrigliaDispositivi->SetDataSource(dsDispositivi.get());
    FlInElabora = false;
    dm_ = std::make_unique<TFXzqvAgentiDMReplica>();
    dm_->SetCartellaCustom(UtenteCorrente().Cartelle.Custom);
    dm_->InitDB(ditta_);
    dsLog->SetDataSet(&dm_->qLog());
    CaricaLog();
    GrigliaLog->SetDataSource(dsLog.get());
  } catch (const std::exception& e) {
    FlInElabora = false;
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
  }
}

void TFXzqvAgentiViewDispositiviIELog::CaricaLog() {
  if (!dm_ || !qDispositivi.Active()) return;
  TXQuery& log = dm_->qLog();
  log.Close();
  log.ParamByName(QStringLiteral("IdDispositivo"))
      ->SetValue(qDispositivi.IsEmpty() ? QString() : qDispositivi.FieldByName(QStringLiteral("IdDispositivo"))->AsString());
  log.Open();
  TitoliCampi(log, {{"IdDispositivo", "Disp."}, {"DataOperazione", "Data Oper."}, {"OraOperazione", "Ora"}});
}

void TFXzqvAgentiViewDispositiviIELog::FormClose() {
  GrigliaLog->SetDataSource(nullptr);
  dsLog->SetDataSet(nullptr);
  dm_.reset();
  TFDBChildPars::FormClose();
  if (FXzqvAgentiViewDispositiviIELog == static_cast<TFormScelta*>(this)) FXzqvAgentiViewDispositiviIELog = nullptr;
}
