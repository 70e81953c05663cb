/*
 * Asks the user for a report's printer settings and for the variant of a report to print. The two
 * free functions at the end pass the request to the installed presenter, the unattended one until
 * SetReportDialogsPresenter puts in another. The widget presenter creates a dialog, fills it with
 * Imposta, runs it and reads the answer back. The printer dialog holds its ReportsStampanti row in
 * edit or insert from Imposta until a button is pressed: Ok posts it, Annulla cancels it.
 */
#include "framework/printing/ReportDialogs.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/kIMainFN.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Gathers the part of the row key that does not depend on the report. With the report's id added
// in Imposta, settings are kept apart by application, company, user and computer. Without INI data
// the application counts as 0.
TXReportKeys ChiaviReportCorrenti() {
  TXReportKeys k;
  k.IdApplicazione = IDatiINI() ? IDatiINI()->IdApplicazione : 0;
  k.IdDitta = UtenteCorrente().DatiDitta.Id;
  k.IdUtente = UtenteCorrente().Codice;
  k.NomePC = CartelleSpeciali().NomeComputer();
  return k;
}

TXDatabase* DatabaseLoginReport() { return BRVSession().GetDatabaseByName(QStringLiteral("DBLogon")); }

// ---------------------------------------------------------------------------
// "Associazione report / stampante"

TfdlgDefReports::TfdlgDefReports(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Associazione report / stampante"));
  setObjectName(QStringLiteral("fdlgDefReports"));
  lblStampante = new QLabel(QStringLiteral("Stampante:"), this);
  NomeStampante = new QLabel(this);
  QFont bold = NomeStampante->font();
  bold.setBold(true);
  NomeStampante->setFont(bold);
  lblNumeroCopie = new QLabel(QStringLiteral("Num. copie:"), this);
  NumeroCopie = new QSpinBox(this);
  // The spin box clamps what it is given: 1200 copies would show, and be saved on Ok, as 999.
  NumeroCopie->setRange(0, 999);
  lblTipoStampa = new QLabel(QStringLiteral("Tipo stampa:"), this);
  FlAnteprima = new QComboBox(this);
  // The second argument is the value stored in FlAnteprima. Saving and loading go by this value
  // and not by the position, so the entries can be reordered but not renumbered.
  FlAnteprima->addItem(QStringLiteral("Stampa"), 0);
  FlAnteprima->addItem(QStringLiteral("Anteprima"), 1);
  FlAnteprima->addItem(QStringLiteral("Stampa diretta"), 2);
  lblEmulazione = new QLabel(QStringLiteral("Emulazione:"), this);
  _DsTipoEmulazione = new QComboBox(this);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setDefault(true);
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  auto* form = new QFormLayout;
  form->addRow(lblStampante, NomeStampante);
  form->addRow(lblNumeroCopie, NumeroCopie);
  form->addRow(lblTipoStampa, FlAnteprima);
  form->addRow(lblEmulazione, _DsTipoEmulazione);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btAnnulla);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // The buttons go through the dialog's own methods because the open row has to be posted or
  // cancelled before the dialog closes.
  connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
  connect(btAnnulla, &QPushButton::clicked, this, [this] { btAnnullaClick(); });

  qEmulazioni = new TXQuery(this);
  tReportsStampanti = new TXTable(this);
}

TfdlgDefReports::~TfdlgDefReports() = default;

// Fills the dialog and opens the row for editing, so it must run before the dialog is shown. The
// row found or inserted here is the one that the buttons later post or cancel.
void TfdlgDefReports::Imposta(const QString& IdReport, const QString& Stampante, int TipoEmulazione, int NumeroCopieV,
                              bool AnteprimaNuovaRiga, bool FlAghi) {
  // A database set on the dialog wins over the login database. Having neither is an error, raised
  // before anything is opened.
  TXDatabase* db = database_ ? database_ : DatabaseLoginReport();
  if (!db) throw XException(QStringLiteral("Il database di accesso non è disponibile."));
  const TXReportKeys k = ChiaviReportCorrenti();
  qEmulazioni->SetDatabase(db);
  qEmulazioni->SetSQL({QStringLiteral("SELECT IdTipoEmulazione, DsTipoEmulazione"), QStringLiteral("FROM Emulazioni"),
                       QStringLiteral("ORDER BY DsTipoEmulazione")});
  qEmulazioni->Open();
  _DsTipoEmulazione->clear();
  // The blank entry with value 0 stands for no emulation and is also where an unknown id ends up.
  _DsTipoEmulazione->addItem(QString(), 0);
  for (qEmulazioni->First(); !qEmulazioni->Eof(); qEmulazioni->Next())
    _DsTipoEmulazione->addItem(qEmulazioni->FieldByName(QStringLiteral("DsTipoEmulazione"))->AsString(),
                               qEmulazioni->FieldByName(QStringLiteral("IdTipoEmulazione"))->AsInteger());

  tReportsStampanti->SetDatabase(db);
  tReportsStampanti->SetTableName(QStringLiteral("ReportsStampanti"));
  tReportsStampanti->SetXAutoApply(true);
  tReportsStampanti->Open();
  // The values must stay in the same order as the field names in Locate below.
  const QVariantList key{k.IdApplicazione, IdReport, k.IdDitta, k.IdUtente, k.NomePC};
  if (tReportsStampanti->Locate(QStringLiteral("IdApplicazione;IdReport;IdDitta;IdUtente;NomePC"), QVariant(key))) {
    tReportsStampanti->Edit();
  } else {
    tReportsStampanti->Insert();
    tReportsStampanti->FieldByName(QStringLiteral("IdApplicazione"))->SetAsInteger(k.IdApplicazione);
    tReportsStampanti->FieldByName(QStringLiteral("IdReport"))->SetAsString(IdReport);
    tReportsStampanti->FieldByName(QStringLiteral("IdDitta"))->SetAsString(k.IdDitta);
    tReportsStampanti->FieldByName(QStringLiteral("IdUtente"))->SetAsInteger(k.IdUtente);
    tReportsStampanti->FieldByName(QStringLiteral("NomePC"))->SetAsString(k.NomePC);
    // Only a new row takes the caller's preview flag; an existing row keeps the print type saved
    // in it.
    tReportsStampanti->FieldByName(QStringLiteral("FlAnteprima"))->SetAsInteger(AnteprimaNuovaRiga ? 1 : 0);
  }
  // These three are written for new and existing rows alike, so the caller's printer, copies and
  // emulation replace the saved ones.
  tReportsStampanti->FieldByName(QStringLiteral("NomeStampante"))->SetAsString(Stampante);
  tReportsStampanti->FieldByName(QStringLiteral("NumeroCopie"))->SetAsInteger(NumeroCopieV);
  tReportsStampanti->FieldByName(QStringLiteral("IdTipoEmulazione"))->SetAsInteger(TipoEmulazione);

  NomeStampante->setText(Stampante);
  NumeroCopie->setValue(NumeroCopieV);
  // Read back from the row, so it holds either the saved type or the one just set. A saved 2
  // selects "Stampa diretta"; a value not in the list, such as 7, makes findData answer -1 and max
  // turns that into entry 0, "Stampa".
  const int fl = tReportsStampanti->FieldByName(QStringLiteral("FlAnteprima"))->AsInteger();
  FlAnteprima->setCurrentIndex(std::max(0, FlAnteprima->findData(fl)));
  _DsTipoEmulazione->setCurrentIndex(std::max(0, _DsTipoEmulazione->findData(TipoEmulazione)));
  // FlAghi decides which choice is open: the emulation when it is true, the number of copies when
  // it is false. The disabled control still holds its value, and btOkClick saves it as well.
  NumeroCopie->setEnabled(!FlAghi);
  lblNumeroCopie->setEnabled(!FlAghi);
  _DsTipoEmulazione->setEnabled(FlAghi);
  lblEmulazione->setEnabled(FlAghi);
}

void TfdlgDefReports::btOkClick() {
  const TDataSetState state = tReportsStampanti->State();
  // With no row in edit or insert nothing is written, yet the dialog still closes as accepted.
  if (state == dsEdit || state == dsInsert) {
    tReportsStampanti->FieldByName(QStringLiteral("NumeroCopie"))->SetAsInteger(NumeroCopie->value());
    tReportsStampanti->FieldByName(QStringLiteral("FlAnteprima"))->SetAsInteger(FlAnteprima->currentData().toInt());
    tReportsStampanti->FieldByName(QStringLiteral("IdTipoEmulazione"))
        ->SetAsInteger(_DsTipoEmulazione->currentData().toInt());
    // Posted before the dialog closes: if Post throws, done is not reached and the dialog stays
    // open.
    tReportsStampanti->Post();
  }
  done(QDialog::Accepted);
}

void TfdlgDefReports::btAnnullaClick() {
  const TDataSetState state = tReportsStampanti->State();
  // Drops the values Imposta wrote as well, so an existing row keeps its former printer and a new
  // one is never stored.
  if (state == dsEdit || state == dsInsert) tReportsStampanti->Cancel();
  done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------
// "Selezione tipo report"

TfdlgSelReports::TfdlgSelReports(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Selezione tipo report"));
  setObjectName(QStringLiteral("fdlgSelReports"));
  lbReports = new QListWidget(this);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setDefault(true);
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  btAnnulla->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btAnnulla);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbReports);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(lbReports, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  resize(340, 240);
}

void TfdlgSelReports::Imposta(const TXVariantiReport& Varianti) {
  // Kept in the same order as the list rows, because Scelta uses the row number as an index into
  // it.
  varianti_ = Varianti;
  lbReports->clear();
  for (const auto& v : Varianti) lbReports->addItem(v.first);
  // With the first row selected, Enter straight after opening picks the first variant.
  if (!Varianti.isEmpty()) lbReports->setCurrentRow(0);
  lbReports->setFocus();
}

// Answers the number paired with the selected row. With the variants ("A4", 3) and ("Etichetta",
// 7), row 1 gives 7, and no selection (row -1) falls back to the first, 3. An empty list gives 0.
int TfdlgSelReports::Scelta() const {
  if (varianti_.isEmpty()) return 0;
  const int row = lbReports->currentRow();
  return varianti_[row >= 0 && row < varianti_.size() ? row : 0].second;
}

void TfdlgSelReports::keyPressEvent(QKeyEvent* event) {
  // Both Enter keys take the highlighted row; other keys, Escape among them, keep QDialog's
  // handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Presenters

namespace {
// Made on first use and never null, since SetReportDialogsPresenter replaces a null with the
// unattended presenter. That is why the callers below do not test it.
std::shared_ptr<IReportDialogsPresenter>& Presenter() {
  static std::shared_ptr<IReportDialogsPresenter> presenter = std::make_shared<TUnattendedReportDialogsPresenter>();
  return presenter;
}
// A function set in `run` takes the place of the modal loop and its result counts as the dialog's;
// with none, exec is used.
int RunDialog(const std::function<int(QDialog&)>& run, QDialog& dialog) { return run ? run(dialog) : dialog.exec(); }
}  // namespace

std::shared_ptr<IReportDialogsPresenter> SetReportDialogsPresenter(std::shared_ptr<IReportDialogsPresenter> presenter) {
  // Copied before the slot is overwritten, so the caller can hand it back later to restore it.
  auto previous = Presenter();
  Presenter() = presenter ? std::move(presenter) : std::make_shared<TUnattendedReportDialogsPresenter>();
  return previous;
}

bool TWidgetReportDialogsPresenter::AssociaReportStampante(const QString& IdReport, const QString& Stampante,
                                                           int& TipoEmulazione, int& NumeroCopie,
                                                           bool AnteprimaNuovaRiga, bool FlAghi) {
  // The unique_ptr deletes the dialog when this method ends; without it the dialog would live on
  // as a child of the active window.
  std::unique_ptr<TfdlgDefReports> dialog(
      XCreaDialogo<TfdlgDefReports>(QStringLiteral("TfdlgDefReports"), QApplication::activeWindow()));
  dialog->Imposta(IdReport, Stampante, TipoEmulazione, NumeroCopie, AnteprimaNuovaRiga, FlAghi);
  // On a refusal both reference parameters keep the caller's values.
  if (RunDialog(Run, *dialog) != QDialog::Accepted) return false;
  // Taken from the row and not from the controls, so the caller gets the values as they were
  // saved.
  NumeroCopie = dialog->tReportsStampanti->FieldByName(QStringLiteral("NumeroCopie"))->AsInteger();
  TipoEmulazione = dialog->tReportsStampanti->FieldByName(QStringLiteral("IdTipoEmulazione"))->AsInteger();
  return true;
}

int TWidgetReportDialogsPresenter::SelezionaReport(const TXVariantiReport& Varianti) {
  std::unique_ptr<TfdlgSelReports> dialog(
      XCreaDialogo<TfdlgSelReports>(QStringLiteral("TfdlgSelReports"), QApplication::activeWindow()));
  dialog->Imposta(Varianti);
  // The result is not looked at: closing the dialog in another way also answers with the
  // highlighted variant.
  RunDialog(Run, *dialog);
  return dialog->Scelta();
}

bool AssociaReportStampante(const QString& IdReport, const QString& Stampante, int& TipoEmulazione, int& NumeroCopie,
                            bool AnteprimaNuovaRiga, bool FlAghi) {
  // This copy of the shared pointer keeps the presenter alive if another one is installed while
  // its dialog is open.
  auto presenter = Presenter();
  return presenter->AssociaReportStampante(IdReport, Stampante, TipoEmulazione, NumeroCopie, AnteprimaNuovaRiga,
                                           FlAghi);
}

int SelezionaReport(const TXVariantiReport& Varianti) {
  auto presenter = Presenter();
  return presenter->SelezionaReport(Varianti);
}
