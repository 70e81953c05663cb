#pragma once
// TFDBChildBase: the base of every maintenance and parameter view, a child
// window of the main window's MDI area. It binds the view to its main data
// source DSMain, applies the user's access level and the fields' protection,
// opens its main dataset positioned as asked, turns Enter, the arrows, Esc
// and the function keys into field moves and record commands (ViewRules.h),
// marks the caption while a record is edited or inserted, writes the access
// log, exports its grids and takes pictures and prints of itself.
//
// A Qt view builds its controls in its own constructor, so the creation steps
// run in FormCreate, called once the view is built (XCreaVista, or the first
// show). Descendants override FormCreate and call the base first.
//
// The view is the base module's TFormScelta: ApriVista<T> opens it from a
// menu choice through ApriFormScelta, which passes the user's access.
//
// Not here: notes on records (the note link stays off), the extended-data
// page and the saved window layouts; the view builds none of them.

#include "framework/shell/BaseForms.h"
#include "framework/shell/FormScelta.h"
#include "framework/shell/XLoadSaveParamsManager.h"
#include "framework/views/ViewRules.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QPushButton;
class TDataSet;
class TDataSource;
class TKDBGriglia;
class TKFormati;
class TKPageControl;
class TXDataSource;

// The note link of a view: notes in use, the record's "KPostIN" field
// (looked up once), the note open for the current record (-1 none).
struct TXPostIN {
  bool Utilizza = true;
  bool CampoCercato = false;
  QString Campo;
  int KPostIN = -1;
};

class TFDBChildBase : public TXForm, public TFormScelta, public IXFormDSMain {
  Q_OBJECT
 public:
  explicit TFDBChildBase(QWidget* owner = nullptr);
  ~TFDBChildBase() override;

  // Components ----------------------------------------------------------------
  TXDataSource* DSMain() const { return dsMain_.get(); }
  TDataSet* DataSetPrincipale() const override;
  // DSMain's Tag: -99 or -1 no record buttons, -2 navigation only, else all.
  int DSMainTag = 0;
  // Its right and bottom edges give the design client size (none: the size hint).
  QWidget* spDimW;
  QMenu* pmExcel;
  QAction *mnuEsporta, *mnuCopia;
  QMenu* PopupBase;
  QAction *mgSucc, *mgPrec, *StampaFinestra, *mnuSalvaBitmap, *mnuSalvaPngInterno;
  QMenu* PopupBaseGriglia;

  // Fields ----------------------------------------------------------------------
  bool IsClosed = false;
  bool FMassimizzata = false;
  TXPostIN XPostIN;
  // The note of the current record: the previous one closed, the new one opened.
  void AggiornaNotaRecord();
  // The note questions of the notes window.
  void XFormXUsaPostIN(bool& Abilitato, QString& Titolo);
  void XFormXCollegaPostIN(int KPostIN, bool& Associato);
  QString FStartCaption;
  QString FUltimaScelta;
  QString SavedCaption;
  QSize MinDimW;
  QPointer<QWidget> PrimoControllo;
  int vLivelloProt = 0;
  QString HTMLHelpTopic;
  // Asked before the key commands run; Continua false stops them.
  std::function<void(int key, Qt::KeyboardModifiers shift, bool& Continua)> OnChildKeyPress;
  std::function<void()> OnAfterInitProtezioni;
  // Further data sources whose edits the close cancels.
  std::vector<TDataSource*> AltriDataSource;

  // Virtual operations ------------------------------------------------------------
  // Position on the handed-over key (default true) / already positioned (false).
  virtual void ImpostaPosizionamento(bool& Posiziona, bool& Posizionato);
  virtual const TKFormati* GetFormati() { return nullptr; }
  virtual void InitProtezioni(int lAccesso, int lProtezione, const QString& HTopic, int Tipo) override;
  // The creation steps; see the top of this file.
  virtual void FormCreate();
  // The extended-data page when the main table has a user area (once); a
  // view that binds its main table after FormCreate calls it then.
  void InitAreaUtente();
  // False refuses the close (asked before FormClose).
  virtual bool CloseQuery() { return true; }
  // The close steps, once.
  virtual void FormClose();

  // TFormScelta: into the main window's MDI area (a window of its own without one).
  void Show() override;
  void BringToFront() override;

  // Commands ------------------------------------------------------------------------
  // Closes the view (its MDI window).
  void Chiudi();
  // The maximise command: fills the MDI area, or back to the design size.
  void Massimizza();
  // Saves the window picture; the file written (empty on failure).
  QString SalvaImmagine(bool interno);
  // "Stampa Finestra": the print dialog, then the window on the page.
  void StampaLaFinestra();
  // The focused grid's export with the main window's progress bar.
  void EsportaGriglia(bool excel);
  // The key rules on a key of a focused control; true when used.
  bool ChildKey(QWidget* focused, int key, Qt::KeyboardModifiers mods);

  QMdiSubWindow* FinestraMdi() const;
  // Runs a step of a handler: a failure is shown through the message box
  // (the silent abort is not), never passed on to Qt.
  static void Guarda(const std::function<void()>& step);
  // The view's global reference, cleared when the view goes.
  TFormScelta** RiferimentoGlobale = nullptr;

  // The print dialog (tests replace it): true to print on `printer`.
  static std::function<bool(QPrinter& printer, QWidget* parent)>& DialogoStampa();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // F1 a field leaves to the view: the view's topic when help is there.
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // A note dragged from its window links the current record when the view takes a note now.
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool focusNextPrevChild(bool next) override;

  // Activation (ActivateMDI): the main window's buttons follow the view.
  void ActivateMDI();
  void DSMainStateChange();
  void DSMainDataChange();
  TXForm* Form() { return this; }

 private:
  void Watch(QObject* object);
  void PostaTab(QWidget* focused, bool avanti);
  void MuoviControllo(bool avanti);
  void ComandoRecord(int comando);
  void Esc();
  QList<QWidget*> OrdineTab() const;

  std::unique_ptr<TXDataSource> dsMain_;
  bool created_ = false;
  bool togglingState_ = false;
  bool savedCaptionSet_ = false;
};

// Creates a view and runs its creation steps.
template <class T, class... Args>
T* XCreaVista(Args&&... args) {
  T* view = new T(std::forward<Args>(args)...);
  view->AfterConstruction();
  return view;
}

// Opens the view of the current menu choice (ApriFormScelta) with the
// main window as its menu window: a new one with the user's access, or the
// open one to the front. True when a new view opened.
bool ApriVistaScelta(const QString& nomeClasse, const std::function<TFDBChildBase*()>& crea, TFormScelta*& riferimento,
                     int modo);
template <class T>
bool ApriVista(TFormScelta*& riferimento, int modo) {
  return ApriVistaScelta(
      QString::fromLatin1(T::staticMetaObject.className()), [] { return static_cast<TFDBChildBase*>(XCreaVista<T>()); },
      riferimento, modo);
}
