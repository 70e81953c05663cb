/*
 * Shows the rows of a dataset in a grid within a modal dialog and, once the user accepts it, runs
 * the script's menu choice. MostraDettaglioNotifica creates the dialog and calls InitDlg before
 * the modal run, so that title, button and number formats are set when it appears. The grid gets
 * its rows through DataSource. Nothing here deletes the script or the dataset, so both must
 * outlive the dialog.
 */
#include "replica/dlgNotificationDetail.h"

#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/MdiMainBase.h"
#include "replica/NotificationScripts.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfdlgNotificationDetail::TfdlgNotificationDetail(QWidget* owner) : TfdlgBase(owner) {
  setObjectName(QStringLiteral("fdlgNotificationDetail"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  resize(830, 504);
  DataSource = new TDataSource();
  KDBGriglia1 = new TKDBGriglia(Contenuto);
  KDBGriglia1->setObjectName(QStringLiteral("KDBGriglia1"));
  KDBGriglia1->Opzioni = ogOrdinamento | ogFiltro;
  KDBGriglia1->Esportazioni = egAppunti | egExcel;
  KDBGriglia1->SetAltezzaRiga(17);
  KDBGriglia1->SetDataSource(DataSource);
  auto* layout = new QVBoxLayout(Contenuto);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(KDBGriglia1);
}

TfdlgNotificationDetail::~TfdlgNotificationDetail() {
  // The grid is a child widget and is destroyed only after this body has run, so it must let go of
  // the data source before that is deleted.
  KDBGriglia1->SetDataSource(nullptr);
  delete DataSource;
}

void TfdlgNotificationDetail::InitDlg(TNotificationScript* script, TDataSet* dataSet) {
  FScript = script;
  DataSource->SetDataSet(dataSet);
  QObject* tile = script ? script->TileObject() : nullptr;
  if (tile) {
    // The tile shows its title as the "Titolo" property (the script's title otherwise).
    const QString title = tile->property("Titolo").toString();
    setWindowTitle(title.isEmpty() ? script->Title() : title);
    btOk->setVisible(!script->SceltaMenu().isEmpty());
  } else {
    setWindowTitle(QStringLiteral("Dettagli tile selezionata"));
  }
  // Opened before the loop below, so that the formats go to the fields of the open dataset.
  if (dataSet && !dataSet->Active()) dataSet->Open();
  if (!dataSet) return;
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TXField* field = dataSet->Field(i);
    const TFieldType t = field->DataType();
    if (t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd)
      field->SetDisplayFormat(GetDisplayFormat(*field));
  }
}

// The last four characters decide: "PREZZO_DPI" gives "_DPI", which starts with "_D", and the
// remaining "PI" selects fnPrezzoIT. The match ignores case. Names under four characters and
// unlisted codes get the two-decimal default.
QString TfdlgNotificationDetail::GetDisplayFormat(const TXField& field) const {
  const QString name = field.FieldName();
  if (name.size() > 3) {
    const QString suffix = name.right(4).toUpper();
    if (suffix.startsWith(QLatin1String("_D"))) {
      static const struct {
        const char* code;
        TFormatoNumero kind;
      } kinds[] = {{"Q1", fnQuantita}, {"Q2", fnQuantitaSec}, {"QD", fnQuantitaDB},
                   {"VI", fnValoreIT}, {"VE", fnValoreES},    {"PI", fnPrezzoIT},
                   {"PE", fnPrezzoES}, {"CA", fnCambio},      {"IN", fnIntero}};
      for (const auto& k : kinds)
        if (suffix.mid(2) == QLatin1String(k.code)) return FormatiApplicazione().GetDisplay(k.kind);
    }
  }
  return QStringLiteral("#,##0.00");
}

void MostraDettaglioNotifica(QWidget* owner, TNotificationScript* script, TXQuery* query) {
  std::unique_ptr<TfdlgNotificationDetail> dlg(
      XCreaDialogo<TfdlgNotificationDetail>(QStringLiteral("TfdlgNotificationDetail"), owner));
  dlg->InitDlg(script, query);
  const bool ok = EseguiDialogoDettaglio()(dlg.get()) == QDialog::Accepted;
  // The main window gets the first four characters of the choice and then the whole choice.
  if (ok && script && !script->SceltaMenu().isEmpty())
    if (TFMDIMainBase* main = MainWindowBase()) main->SceltaMenu(script->SceltaMenu().left(4), script->SceltaMenu());
}

// Returns a reference to the one shared runner, so an assignment through it replaces the modal run
// for later calls too.
std::function<int(QDialog*)>& EseguiDialogoDettaglio() {
  static std::function<int(QDialog*)> run = [](QDialog* d) { return d->exec(); };
  return run;
}
