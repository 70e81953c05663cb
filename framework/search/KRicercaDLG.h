#pragma once
// TFRicerca: the modal search dialog of the whole system. A search
// descriptor gives the SELECT, its fixed conditions and one definition per
// column; the user types a value for the ordering column, moves the ordering
// with Left and Right, switches the options and the saved definitions, and
// chooses a row, which stays current in qFind for the launch routine
// (KRicercaLancio.h). The rules are TRicercaRegole; this class presents them.

#include "framework/controls/KDBCtrls.h"
#include "framework/search/KRicercaRules.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TKDBGriglia;
class TXDataSource;
class TXField;
class TXQuery;

// What reopening the search with another definition needs.
struct TFInfoRicerca {
  QString vDescrittore;    // the file in use
  QString vCodiceRicerca;  // the search code
  int vTipoRicerca = 0;    // the column mode
  int vColonna = 0;        // the column asked by the control
  TXField* vField = nullptr;
  TRicerca vRicerca;
  QString vTesto;  // the control's text when the search started
};

using TSUNuovoEvent = std::function<void(QObject* sender, bool& aggiorna)>;

// The search box: hands its keys to the dialog first.
class TRicercaEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<bool(QKeyEvent*)> OnTasto;
  std::function<void()> OnUscita;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
};

class TFRicerca : public QDialog {
 public:
  explicit TFRicerca(QWidget* owner = nullptr);
  ~TFRicerca() override;

  // Reads a descriptor and prepares the columns; raises the opening errors.
  void InitRicerca(TXField* campo, const QString& id, int colonna, int tipo, const QString& nomeFile,
                   const QString& paramEx);
  // The query routine: null = refresh; mnuSinistra/mnuDestra = move the ordering column.
  void CambiaOrdine(QObject* sender);
  void ImpostaColonne();
  void AdattaDimensioni();
  // Reopens the search on another definition file.
  void ApriRicerca(const QString& file);
  // The filter (from FROM on) and ordering of the last query.
  void EstraiFiltroOrdine(QString& filtro, QString& ordine) const;

  // Handlers of the user's actions (also called by tests).
  void GrigliaTitleClick(int colonna);
  void btApplicaFiltroClick();
  void btRimuoviFiltriClick();
  void btNewClick();
  void btApriClick();
  // The search wizard on the definition in use; a saved one opens at once.
  void btModificaClick();
  void mnuCopiaClick();
  void mnuExcelClick();
  void MuoviRecord(int passo);  // +-1 rows, +-14 pages, 0 first, INT_MAX last

  TRicercaRegole Regole;
  TFInfoRicerca InfoRic;
  TSUNuovoEvent SUNuovo;
  // Moves onto the caller's record or value again (set by the launch routine).
  std::function<void()> PosizionaChiamante;

  TXQuery* qFind;
  TXDataSource* dsFind;
  TKDBGriglia* Griglia;
  QLabel* Etichetta;
  TRicercaEdit* Ricerca;
  QToolButton* btNew;
  QToolButton* btApplicaFiltro;
  QToolButton* btRimuoviFiltri;
  QToolButton* btApri;
  QToolButton* btModifica;
  QLabel* pSelectTOP;
  QWidget* ContainerOpzioni;
  QComboBox* cbOpzioni;
  QWidget* PannelloPulsanti;
  QPushButton* btnOKEY;
  QPushButton* btnAnnulla;
  QMenu* pmGriglia;
  QMenu* pmEdit;
  QAction* mnuSinistra;
  QAction* mnuDestra;
  QAction* mnuCopia;
  QAction* mnuExcel;

  // The SELECT text of the last query run (or refused).
  const QStringList& UltimoSQL() const { return ultimoSQL_; }
  bool UsaLimite() const { return usaLimite_; }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool TastoRicerca(QKeyEvent* event);
  void RicercaExit();
  void AggiornaTitoli();
  TRCampi& Ordine() { return Regole.RCampi[size_t(Regole.iOrderBy)]; }

  int OldiOrderBy = -999;
  QString OldRicerca;
  bool OldAutoOpen = false;
  int OldOpzioni = -999;
  bool inCambiaOrdine_ = false;
  bool caricamento_ = false;
  bool usaLimite_ = false;
  QStringList ultimoSQL_;
};

// The chooser of the saved definitions of a search ("Seleziona ricerca"):
// the chosen file, empty when cancelled.
QString SelezionaRicercaSalvata(QWidget* owner, const QString& fileCorrente, const QString& codice);
// How the chooser is shown (tests drive it); by default a modal exec.
std::function<int(QDialog*)>& EseguiDialogoSelezionaRicerca();
