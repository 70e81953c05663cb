/*
 * Runs the export dialog of the print preview and hands the chosen settings to the export devices.
 * The dialog offers the kinds that have an active device and rebuilds the proposed file name when
 * the kind or the document name changes. EsportaAnteprima fills the dialog, saves the preview's
 * pages to a temporary archive and passes that archive to the devices. The preview reaches this
 * through two callbacks in PreviewDialogs(), which have to be registered first; the devices are
 * created when the preview asks for their number and none exist yet.
 */
#include "framework/printing/XPrintExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/printing/XPrintPreview.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XScaleForm.h"

// A document "Ordini 3/24" exported as etPDF becomes "Ordini 3_24.pdf" in the given folder. The
// path is just composed: whether the folder or the file exists is not checked here.
QString NomeFileEsportazione(const QString& cartella, const QString& documento, TMornavoType tipo) {
  QString nome = documento;
  // A document name is a caption, not a path: no folder separators in it.
  nome.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  return QDir(cartella).filePath(nome + QLatin1Char('.') + EstensioneTipoExport(tipo));
}

TFXPrintExport::TFXPrintExport(const TXPrintDevices* devices, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FXPrintExport"));
  setWindowTitle(QStringLiteral("Esporta..."));
  FPathDocumenti = CartelleSpeciali().Docs();
  auto* grid = new QGridLayout(this);
  cbTipoExport = new QComboBox(this);
  cbTipoExport->setObjectName(QStringLiteral("cbTipoExport"));
  edNomeFile = new QLineEdit(this);
  edNomeFile->setObjectName(QStringLiteral("edNomeFile"));
  btNomeFile = new QToolButton(this);
  btNomeFile->setText(QStringLiteral("..."));
  btNomeFile->setToolTip(QStringLiteral("Nome file"));
  lbDaPagina = new QLabel(QStringLiteral("Da pagina:"), this);
  lbAPagina = new QLabel(QStringLiteral("A pagina:"), this);
  edDaPagina = new QSpinBox(this);
  edAPagina = new QSpinBox(this);
  edDaPagina->setObjectName(QStringLiteral("edDaPagina"));
  edAPagina->setObjectName(QStringLiteral("edAPagina"));
  ckVisualizza = new QCheckBox(QStringLiteral("Visualizza file al termine dell'esportazione"), this);
  ckVisualizza->setChecked(true);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("&Annulla"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  grid->addWidget(new QLabel(QStringLiteral("Tipo esportazione:"), this), 0, 0);
  grid->addWidget(cbTipoExport, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Nome file:"), this), 1, 0);
  grid->addWidget(edNomeFile, 1, 1, 1, 2);
  grid->addWidget(btNomeFile, 1, 3);
  grid->addWidget(lbDaPagina, 2, 0);
  grid->addWidget(edDaPagina, 2, 1);
  grid->addWidget(lbAPagina, 2, 2);
  grid->addWidget(edAPagina, 2, 3);
  grid->addWidget(ckVisualizza, 3, 0, 1, 4);
  grid->addWidget(buttons, 4, 0, 1, 4);
  // Hidden explicitly, because DaPagina and APagina read a hidden field as "no range" and answer
  // 0, the whole print.
  for (QWidget* w : {static_cast<QWidget*>(lbDaPagina), static_cast<QWidget*>(lbAPagina),
                     static_cast<QWidget*>(edDaPagina), static_cast<QWidget*>(edAPagina)})
    w->setVisible(false);
  // The item data carries the enum value, because inactive kinds are skipped and the row alone
  // does not tell the kind: with just etPDF and etHTML active, row 1 holds 3.
  if (devices && devices->Initialized())
    for (TMornavoType t : {etPDF, etExcel, etWord, etHTML, etTXT})
      if (devices->GetActive(t)) cbTipoExport->addItem(DescrizioneTipoExport(t), int(t));
  if (cbTipoExport->count() > 0) cbTipoExport->setCurrentIndex(0);
  // Connected after the list is filled, so adding the items does not run the handler; the
  // constructor calls it once itself at the end.
  connect(cbTipoExport, &QComboBox::currentIndexChanged, this, [this] { cbTipoExportClick(); });
  connect(btNomeFile, &QToolButton::clicked, this, [this] { btNomeFileClick(); });
  // With no kind selected or a blank file name the dialog stays open, so an accepted form has
  // both.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (cbTipoExport->currentIndex() < 0) return;
    if (edNomeFile->text().trimmed().isEmpty()) {
      MostraMessaggio(QStringLiteral("E' necessario indicare il nome del file!"), mtWarning, {mbOK});
      return;
    }
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  cbTipoExportClick();
}

// Rebuilds the proposal and so replaces what stands in the file name field; call it before the
// user can edit the name.
void TFXPrintExport::SetDocumentName(const QString& name) {
  FDocumentName = name;
  cbTipoExportClick();
}

// The range is set before the values because a spin box clamps them: under its default maximum of
// 99 a last page of 250 would be cut. A count of 0 gives the range 1 to 1.
void TFXPrintExport::MostraPagine(int pages) {
  const int n = std::max(1, pages);
  for (QSpinBox* e : {edDaPagina, edAPagina}) e->setRange(1, n);
  edDaPagina->setValue(1);
  edAPagina->setValue(n);
  for (QWidget* w : {static_cast<QWidget*>(lbDaPagina), static_cast<QWidget*>(lbAPagina),
                     static_cast<QWidget*>(edDaPagina), static_cast<QWidget*>(edAPagina)})
    w->setVisible(true);
}

QString TFXPrintExport::NomeFile() const { return edNomeFile->text().trimmed(); }
// isVisibleTo asks whether the field would show if the dialog did, so the answer still holds after
// the dialog has closed. isVisible would be false by then and turn a chosen range into the whole
// print.
int TFXPrintExport::DaPagina() const { return edDaPagina->isVisibleTo(this) ? edDaPagina->value() : 0; }
int TFXPrintExport::APagina() const { return edAPagina->isVisibleTo(this) ? edAPagina->value() : 0; }
bool TFXPrintExport::Visualizza() const { return ckVisualizza->isChecked(); }

// Picking another kind builds the name anew, extension included, so a typed or browsed name is
// replaced.
void TFXPrintExport::cbTipoExportClick() {
  if (cbTipoExport->currentIndex() < 0) return;
  FDeviceType = TMornavoType(cbTipoExport->currentData().toInt());
  edNomeFile->setText(NomeFileEsportazione(FPathDocumenti, FDocumentName, FDeviceType));
}

void TFXPrintExport::btNomeFileClick() {
  const QString ext = EstensioneTipoExport(FDeviceType);
  // For etExcel this gives "Excel (*.xlsx);;Tutti i file (*)"; the default suffix set below
  // completes a name typed without an extension.
  const QString filter = QStringLiteral("%1 (*.%2);;Tutti i file (*)").arg(DescrizioneTipoExport(FDeviceType), ext);
  QFileDialog dlg(this, DescrizioneTipoExport(FDeviceType), NomeFile(), filter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(ext);
  if (PreviewDialogs().Run(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  edNomeFile->setText(dlg.selectedFiles().first());
}

void EsportaAnteprima(TppXPrintPreview& preview) {
  TXPrintDevices* devices = PrintDevices();
  if (!devices || !devices->Initialized() || devices->DevicesCount() == 0) return;
  TFXPrintExport form(devices, &preview);
  ScalaForm(&form);
  form.SetDocumentName(preview.Archive().documentName.isEmpty() ? QStringLiteral("Report")
                                                                : preview.Archive().documentName);
  form.MostraPagine(preview.Archive().PageCount());
  if (PreviewDialogs().Run(form) != QDialog::Accepted) return;
  // The window holds its pages in memory: they go to a temporary archive for the device.
  const QString raf = CartelleSpeciali().NomeFileTemporaneo(QStringLiteral("raf"), QString());
  if (raf.isEmpty()) {
    MostraMessaggio(QStringLiteral("Impossibile creare il file temporaneo della stampa."), mtError, {mbOK});
    return;
  }
  // Deletes the temporary archive on each way out from here, also when Save raises halfway. Being
  // a local of the function, it outlives the Print call that reads the file.
  struct RemoveAtEnd {
    QString file;
    ~RemoveAtEnd() { QFile::remove(file); }
  } remove{raf};
  try {
    preview.Archive().Save(raf);
    // A false result has already been reported by Print, so nothing more is shown for it. When the
    // result is opened, the file itself tells the user that the export is done.
    const bool ok =
        devices->Print(raf, form.NomeFile(), form.DeviceType(), form.Visualizza(), form.DaPagina(), form.APagina());
    if (ok && !form.Visualizza()) MostraMessaggio(QStringLiteral("Esportazione terminata"), mtInformation, {mbOK});
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtError, {mbOK});
  }
}

void RegistraEsportazioneAnteprima() {
  PreviewDialogs().ExportDevicesCount = [] {
    // Without a "DBLogon" connection no devices are created, so a later call can try again. After
    // a failed initialisation the object exists, so the warning is not repeated at each call.
    if (!PrintDevices()) {
      if (!BRVSession().GetDatabaseByName(QStringLiteral("DBLogon"))) return 0;
      try {
        CreaPrintDevices();
      } catch (const XException& e) {
        MostraMessaggio(e.Message(), mtWarning, {mbOK});
      }
    }
    TXPrintDevices* d = PrintDevices();
    return d && d->Initialized() ? d->DevicesCount() : 0;
  };
  PreviewDialogs().Esporta = [](TppXPrintPreview& preview) { EsportaAnteprima(preview); };
}

// An open preview tests both callbacks before calling them, so they may be cleared while its
// window is up.
void RimuoviEsportazioneAnteprima() {
  PreviewDialogs().ExportDevicesCount = nullptr;
  PreviewDialogs().Esporta = nullptr;
}
