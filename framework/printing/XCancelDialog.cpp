/*
 * Gives a running print its progress window, with a confirmed cancel, and holds a general progress
 * state that drives an optional label and bar. Both run on the caller's own thread and process
 * pending events as they advance, so clicks are handled in the middle of the work. The dialog only
 * records a cancel, whereas the progress manager stops the work by throwing from its next check.
 */
#include "framework/printing/XCancelDialog.h"

#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// For a device other than a printer, cuts the destination off the page message: "Stampo la pagina
// 3 su Ufficio" becomes "Stampo la pagina 3". The search uses an upper-case copy, the cut the
// original, so the letter case survives.
QString TestoProgressoStampa(const QString& testoPack, const QString& deviceType) {
  if (deviceType.trimmed().compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0) return testoPack;
  const QString upper = testoPack.toUpper();
  if (!upper.contains(QLatin1String("STAMPO LA PAGINA"))) return testoPack;
  const int su = upper.indexOf(QLatin1String(" SU "));
  return su < 0 ? testoPack : testoPack.left(su);
}

TXCancelDialog::TXCancelDialog(const QString& deviceType, bool canCancel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      device_(deviceType),
      canCancel_(canCancel) {
  setObjectName(QStringLiteral("XCancelDialog"));
  setWindowTitle(QStringLiteral("Stampa in corso..."));
  setWindowIcon(QApplication::windowIcon());
  setCursor(Qt::WaitCursor);
  QFont f = font();
  f.setBold(true);
  setFont(f);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  memMessage = new QPlainTextEdit(this);
  memMessage->setObjectName(QStringLiteral("memMessage"));
  memMessage->setReadOnly(true);
  memMessage->setFrameShape(QFrame::NoFrame);
  memMessage->setFixedHeight(48);
  memMessage->viewport()->setAutoFillBackground(false);
  btnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setDefault(true);
  btnCancel->setCursor(Qt::ArrowCursor);
  connect(btnCancel, &QPushButton::clicked, this, &TXCancelDialog::btnCancelClick);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(memMessage, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
  resize(320, 120);
}

void TXCancelDialog::showEvent(QShowEvent* event) {
  btnCancel->setEnabled(canCancel_);
  QDialog::showEvent(event);
}

void TXCancelDialog::Progress(const QString& text) {
  memMessage->setPlainText(TestoProgressoStampa(text, device_));
  if (!isVisible()) show();
  // Lets the window paint and a click on the button arrive while the caller is busy;
  // btnCancelClick can therefore run inside this call.
  QApplication::processEvents();
}

void TXCancelDialog::btnCancelClick() {
  // The second test keeps the question from being asked again once the user has confirmed.
  if (!canCancel_ || cancelled_) return;
  if (MostraMessaggio(QStringLiteral("Conferma interruzione stampa?"), mtConfirmation, {mbYes, mbNo}, 1) != mrYes)
    return;
  cancelled_ = true;
  hide();
}

// Escape ends up here in a QDialog, so it asks the same question and does nothing when cancelling
// is not allowed.
void TXCancelDialog::reject() { btnCancelClick(); }

// ---------------------------------------------------------------------------

TXProgressManager::TXProgressManager() { Clear(); }

// The label and the bar are shared with the source, not duplicated, so both managers write to the
// same widgets.
void TXProgressManager::CreateClone(const TXProgressManager& s) {
  Etichetta = s.Etichetta;
  ProgressBar = s.ProgressBar;
  GestioneTerminato = s.GestioneTerminato;
  Terminato = s.Terminato;
  TerminatoRaiseText = s.TerminatoRaiseText;
  testo_ = s.testo_;
  subTesto_ = s.subTesto_;
  inEsecuzione_ = s.inEsecuzione_;
}

void TXProgressManager::Clear() {
  // The flags are cleared first because setting the text below checks for termination and would
  // throw on a stale request.
  inEsecuzione_ = false;
  Terminato = false;
  ImpostaProgressBar(QString(), 0, 100);
}

void TXProgressManager::ImpostaProgressBar(int Valore, int Massimo) {
  if (ProgressBar) {
    // The maximum goes first, as QProgressBar ignores a value outside its range: going from 100 to
    // 250, a value of 200 would be lost.
    ProgressBar->setMaximum(Massimo);
    ProgressBar->setValue(Valore);
  }
  if (qApp) QApplication::processEvents();
}

void TXProgressManager::ImpostaProgressBar(const QString& Testo, int Valore, int Massimo) {
  SetTesto(Testo);
  ImpostaProgressBar(Valore, Massimo);
}

void TXProgressManager::AvanzaProgressBar() {
  VerificaTerminato();
  if (ProgressBar) {
    // Capped at the maximum: at 100 of 100 it stays at 100.
    ProgressBar->setValue(std::min(ProgressBar->maximum(), ProgressBar->value() + 1));
    if (qApp) QApplication::processEvents();
  }
}

void TXProgressManager::SetTesto(const QString& value) {
  VerificaTerminato();
  testo_ = value;
  if (Etichetta) Etichetta->setText(testo_);
}

void TXProgressManager::SetSubTesto(const QString& value) {
  VerificaTerminato();
  subTesto_ = value;
  if (Etichetta) Etichetta->setText(testo_ + subTesto_);
}

void TXProgressManager::SetInEsecuzione(bool value) {
  inEsecuzione_ = value;
  // A new run starts without the termination request of the previous one.
  if (value) Terminato = false;
}

// Throws only while a run is in progress and termination is both handled and requested; otherwise
// a request has no effect.
void TXProgressManager::VerificaTerminato() const {
  if (GestioneTerminato && inEsecuzione_ && Terminato)
    throw XException(TerminatoRaiseText.isEmpty() ? QStringLiteral("Esecuzione terminata dall'utente.")
                                                  : TerminatoRaiseText);
}

namespace {
TXProgressManagerClass& ProgressClass() {
  static TXProgressManagerClass factory;
  return factory;
}
}  // namespace

void SetProgressManagerClass(TXProgressManagerClass factory) { ProgressClass() = std::move(factory); }

std::unique_ptr<TXProgressManager> CreaProgressManager() {
  // With no factory installed, the plain manager is created.
  return ProgressClass() ? ProgressClass()() : std::make_unique<TXProgressManager>();
}
