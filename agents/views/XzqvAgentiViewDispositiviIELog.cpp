/*
 * Shows a list of devices and, beside it, the log of the selected one. A move in the device query
 * fires dsDispositivi, whose handler calls CaricaLog; that reopens the log query with the device's
 * code as parameter. The log query belongs to the replication module dm_, created in FormCreate
 * and released in FormClose, so dsLog and its grid must be detached before dm_ goes. FlInElabora
 * keeps the handler quiet while the device list is being opened.
 */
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
#include <QKeyEvent>
#include <cmath>
#include <QPushButton>

TFormScelta* FXzqvAgentiViewDispositiviIELog = nullptr;

namespace {
void TitoliCampi(TDataSet& ds, const std::vector<std::pair<const char*, const char*>>& titoli) {
  // A name the dataset does not have is skipped, so a title list may name fields missing from the
  // query.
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
  // The devices are the view's main data (read only, no record commands): Esc closes it.
  DSMain()->SetDataSet(&qDispositivi);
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
    // Reached on record moves alone: a change inside a field, the opening phase and a closed view
    // were turned away above.
    Guarda([this] { CaricaLog(); });
  };
  spDimW->setGeometry(0, 0, 760, 420);
}

TFXzqvAgentiViewDispositiviIELog::~TFXzqvAgentiViewDispositiviIELog() {
  // Grids let go of their sources first, then the sources of their queries, and last dm_, which
  // owns the log query. After FormClose the log part is already detached and the reset does
  // nothing.
  GrigliaDispositivi->SetDataSource(nullptr);
  GrigliaLog->SetDataSource(nullptr);
  DSMain()->SetDataSet(nullptr);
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
    TitoliCampi(qDispositivi, {{"IdDispositivo", "Disp."},
                               {"IdAgente", "Agente"},
                               {"DsAgente", "Descrizione"},
                               {"IdAutomezzo", "Automezzo"}});
    GrigliaDispositivi->SetDataSource(dsDispositivi.get());
    // Moves count from here on, but CaricaLog returns at once until dm_ exists; the first log is
    // loaded by the explicit call below.
    FlInElabora = false;
    dm_ = std::make_unique<TFXzqvAgentiDMReplica>();
    dm_->SetCartellaCustom(UtenteCorrente().Cartelle.Custom);
    dm_->InitDB(ditta_);
    dsLog->SetDataSet(&dm_->qLog());
    CaricaLog();
    // Attached last, when the titles and the time format are already set on the log fields.
    GrigliaLog->SetDataSource(dsLog.get());
  } catch (const std::exception& e) {
    // The failure may have come before the flag was cleared above; left set, it would block the
    // log for later moves.
    FlInElabora = false;
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
  }
}

void TFXzqvAgentiViewDispositiviIELog::CaricaLog() {
  if (!dm_ || !qDispositivi.Active()) return;
  TXQuery& log = dm_->qLog();
  log.Close();
  // The parameter changes while the query is closed and takes effect at Open. With no devices it
  // gets an empty string, as there is no record to read.
  log.ParamByName(QStringLiteral("IdDispositivo"))
      ->SetValue(qDispositivi.IsEmpty() ? QString()
                                        : qDispositivi.FieldByName(QStringLiteral("IdDispositivo"))->AsString());
  log.Open();
  // Titles and the time format are applied after each Open, so they do not depend on the fields
  // surviving a Close.
  TitoliCampi(log, {{"IdDispositivo", "Disp."}, {"DataOperazione", "Data Oper."}, {"OraOperazione", "Ora"}});
  // The log keeps the time as hours + minutes / 100 (2.55 is 02:55): shown as a time.
  if (TXField* ora = log.FindField(QStringLiteral("OraOperazione")))
    ora->OnGetText = [](TXField* f, QString& text, bool) {
      // A missing time shows as an empty cell, not as 00:00.
      if (f->IsNull()) {
        text.clear();
        return;
      }
      const double valore = f->AsFloat();
      const int ore = int(valore);
      // Rounding is needed because 2.55 is stored slightly low: the fraction times 100 gives
      // 54.99..., which truncation would turn into 54. Rounded it is 55, shown as 02:55.
      const int minuti = int(std::lround((valore - ore) * 100));
      text = QStringLiteral("%1:%2").arg(ore, 2, 10, QLatin1Char('0')).arg(minuti, 2, 10, QLatin1Char('0'));
    };
}

void TFXzqvAgentiViewDispositiviIELog::FormClose() {
  GrigliaLog->SetDataSource(nullptr);
  dsLog->SetDataSet(nullptr);
  // With dm_ gone, a late move of the device list finds CaricaLog returning at once.
  dm_.reset();
  TFDBChildPars::FormClose();
  if (FXzqvAgentiViewDispositiviIELog == static_cast<TFormScelta*>(this)) FXzqvAgentiViewDispositiviIELog = nullptr;
}
