#pragma once
// The dialog of a print in progress ("Stampa in corso...", with a confirmed
// "Annulla") and the progress manager of long runs with a user stop.

#include "framework/printing/XReport.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The text the cancel dialog shows for the pack's progress text: outside the
// printer, "Stampo la pagina n su m" loses its " su m" (no page total is
// known for the screen and the files).
QString TestoProgressoStampa(const QString& testoPack, const QString& deviceType);

// Not modal: shown while the pages are made, the events processed at each step.
class TXCancelDialog : public QDialog, public IXPrintProgress {
  Q_OBJECT
 public:
  explicit TXCancelDialog(const QString& deviceType = QStringLiteral("Screen"), bool canCancel = true,
                          QWidget* parent = nullptr);
  void Progress(const QString& text) override;
  bool Cancelled() const override { return cancelled_; }
  // "Annulla": asks "Conferma interruzione stampa?" (No preselected); Yes stops the print.
  void btnCancelClick();

  QPlainTextEdit* memMessage = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Esc is the cancel button

 private:
  QString device_;
  bool canCancel_;
  bool cancelled_ = false;
};

// A progress bar and label driver for long runs; the stop the user asks for
// (Terminato) raises at the next step when GestioneTerminato is on.
class TXProgressManager {
 public:
  TXProgressManager();
  virtual ~TXProgressManager() = default;
  // Copies every property of ASource.
  virtual void CreateClone(const TXProgressManager& ASource);
  virtual void Clear();
  virtual void ImpostaProgressBar(int Valore, int Massimo);
  virtual void ImpostaProgressBar(const QString& Testo, int Valore, int Massimo);
  virtual void AvanzaProgressBar();

  QLabel* Etichetta = nullptr;          // not owned
  QProgressBar* ProgressBar = nullptr;  // not owned
  bool GestioneTerminato = false;
  bool Terminato = false;
  QString TerminatoRaiseText;

  const QString& Testo() const { return testo_; }
  void SetTesto(const QString& value);
  const QString& SubTesto() const { return subTesto_; }
  void SetSubTesto(const QString& value);
  bool InEsecuzione() const { return inEsecuzione_; }
  void SetInEsecuzione(bool value);

 protected:
  // Raises the stop text when a stop is asked for and honoured.
  void VerificaTerminato() const;

 private:
  QString testo_, subTesto_;
  bool inEsecuzione_ = false;
};

// The process-wide progress-manager class (recorded at start-up).
using TXProgressManagerClass = std::function<std::unique_ptr<TXProgressManager>()>;
void SetProgressManagerClass(TXProgressManagerClass factory);
std::unique_ptr<TXProgressManager> CreaProgressManager();
