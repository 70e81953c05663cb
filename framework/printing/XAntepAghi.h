#pragma once
// The dot-matrix preview: a print's text page by page, printed raw with the
// emulation's control codes (XRawPrinter.h), saved as a stored print (".kpa"
// with its definition file beside it) and opened again from the spool.
//
// The markup tags of the text ("<G>", "</S>", "<12>" ...; any letter case)
// become the emulation's codes when printing and go in the preview; other
// text between angle brackets stays as written.

#include "framework/printing/XStampaSu.h"

#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// Pairs of upper-case hexadecimal digits to their characters; a pair whose
// first character is no digit gives its second character, a second character
// that is no upper-case digit counts as 0, an odd last character is ignored.
QByteArray DecodificaHex(const QString& codici);

// The text without its markup tags (the preview).
QString RimuoviTagAghi(const QString& riga);
// The line in code page 1252 with its tags replaced by the emulation's
// decoded codes (the print).
QByteArray SostituisciTagAghi(const QString& riga, const TXEmulazione& e);

// The pages to print the print dialog answers.
struct TXPagineAghi {
  bool tutte = true;
  bool selezione = false;
  int da = 0, a = 0;
  QString stampante;
};

class TfXAntepAghi : public QDialog {
  Q_OBJECT
 public:
  explicit TfXAntepAghi(QWidget* owner = nullptr);
  ~TfXAntepAghi() override;

  QStringList FFile;
  int Pagina = 1;
  int TotalePagine = 0;
  int FRighe = 72;
  bool FAnteprima = false;
  int FInizioFont = 0, FFineFont = 0;
  QString FIFont_ESA, FFFont_ESA;
  QByteArray FIFont, FFFont;
  TXEmulazione* EEmulazione = nullptr;
  bool FDefault = false;

  QToolButton* btnClose;
  QToolButton* firstpage;
  QToolButton* PreviousPage;
  QToolButton* NextPage;
  QToolButton* LastPage;
  QToolButton* sendprinter;
  QLabel* PageNum;
  QPlainTextEdit* reAnteprima;
  QAction* mnuApri;
  QAction* Salvaconnome1;
  QAction* mnuStampa;
  QAction* mnuChiudi;
  QAction* mnuPrima;
  QAction* mnuPrecedente;
  QAction* mnuSuccessiva;
  QAction* mnuUltima;
  QAction* Vaiapagina1;

  void MostraPagina();
  void PreparaCodiciFont();
  void StampaPagine(int da, int a);
  // Lines and pages from the file's lines and the rows per page.
  void ImpostaRighe(const QStringList& righe, int righePagina, bool completaPagine);

  void btnCloseClick();
  void firstpageClick();
  void PreviousPageClick();
  void NextPageClick();
  void LastPageClick();
  void Vaiapagina1Click();
  void sendprinterClick();
  void mnuApriClick();
  void Salvaconnome1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The emulation read from a definition file when the form was given none.
  std::unique_ptr<TXEmulazione> propria_;
  bool vuota_ = false;
};

// How the dialogs of the preview are shown: tests replace them.
struct TXAntepAghiDialogs {
  // The modal run of the preview (exec by default).
  std::function<int(TfXAntepAghi&)> Run;
  // The print dialog: pages 1 to `pagine`, the selection when offered;
  // false when cancelled.
  std::function<bool(QWidget* parent, int pagine, bool selezione, TXPagineAghi& scelta)> ScegliPagine;
  // "Vai a pagina": the text typed; false when cancelled.
  std::function<bool(QWidget* parent, QString& testo)> ChiediPagina;
};
TXAntepAghiDialogs& AntepAghiDialogs();

// A print's lines delivered: to the preview (shown modally) or at once to
// the printer (`stampaDiretta` without the print dialog). Pitches 0 to 3.
void EseguiStampaAghi(const QStringList& file, TXEmulazione* emulazione, int righe, bool stampaDiretta, bool anteprima,
                      int fineFont, int inizioFont);

// A stored dot-matrix print shown in the preview; raises "File di
// definizione della stampa non trovato!" or "File di definizione della
// stampa non valido!" (0 rows per page).
void AnteprimaFileSpool(const QString& file);

// The definition of a stored print read into `e`; answers the rows per page.
int LeggiDefinizioneAghi(const QString& file, TXEmulazione& e, QString& inizioFont, QString& fineFont);
// The lines of a stored print (code page 1252, one line per row).
QStringList LeggiRigheAghi(const QString& file);
