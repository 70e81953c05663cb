#pragma once
// The preview window "Anteprima di stampa" over a page archive: maximised,
// toolbar, zoom list, "&File" and "&Pagina" menus, page navigation, printing,
// opening and saving stored prints through the spool dialog, and the export
// of the shown print when export devices exist. RegistraFormStampa installs it
// and the cancel dialog as the report devices' previewer and cancel dialog.
//
// The window is a plain QMainWindow that holds its pages in memory, so it
// outlives the temporary archive of the print that opened it. Its small
// dialogs ("Vai a pagina") run through PreviewDialogs().Run, which tests
// replace to drive them.

#include "framework/printing/XReport.h"

#include <QDialog>
#include <QMainWindow>
#include <QString>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;

// The preview actions the toolbar buttons and menu items carry in their tag.
enum TXPreviewAction : int {
  paPrint = 0,
  paAutoSearch = 2,
  paWholePage = 4,
  paPageWidth = 5,
  pa100 = 6,
  paFirst = 7,
  paPrior = 8,
  paNext = 9,
  paLast = 10,
  paCancel = 11,
  paClose = 12
};

enum class TXZoomMode { Percent, PageWidth, WholePage };

// What the zoom button offers: its tag, its hint and the text the zoom list shows.
struct TXZoomButton {
  int tag = pa100;
  QString hint = QStringLiteral("100%");
  QString listText = QStringLiteral("Larghezza della pagina");
  bool operator==(const TXZoomButton&) const = default;
};
// The button after it ran `tag`: whole page -> page width -> 100% -> whole page.
TXZoomButton ZoomButtonDopo(int tag);

// A choice of the zoom list: the zoom it sets and what it changes on the
// zoom button (tag -1 and an empty hint leave it unchanged).
struct TXZoomChoice {
  TXZoomMode mode = TXZoomMode::Percent;
  int percent = 100;
  int tag = -1;
  QString hint;
};
TXZoomChoice SceltaZoom(const QString& item);

// The page a "Vai a pagina" text asks for: the current one when it is not a
// number; kept between 1 and the page count.
int PaginaRichiesta(const QString& testo, int corrente, int pagine);

// A text found on the pages: the page (0-based), the drawn item, its place
// (millimetres) and its text.
struct TXTextMatch {
  int page = 0;
  int item = 0;
  QRectF rect;
  QString text;
  bool operator==(const TXTextMatch&) const = default;
};
// Every text item of the pages that contains `testo` (letter case ignored
// unless `maiuscole`), page by page in drawing order; none for an empty text.
QVector<TXTextMatch> CercaTestoArchivio(const TXPageArchive& archive, const QString& testo, bool maiuscole);

// The page painted at a zoom, on white paper.
class TXPageViewer : public QWidget {
  Q_OBJECT
 public:
  explicit TXPageViewer(QWidget* parent = nullptr);
  void SetArchive(const TXPageArchive* archive);
  int Page() const { return page_; }  // 0-based
  void SetPage(int page);
  TXZoomMode Mode() const { return mode_; }
  int Percent() const { return percent_; }
  void SetZoom(TXZoomMode mode, int percent = 100);
  // The scale in effect (1.0 = 100%), from the viewport for the fitted zooms.
  double Scale() const;
  void SetViewportSize(QSize size);
  // A found text marked on its page (an empty rectangle: none).
  void SetHighlight(int page, const QRectF& rectMm);
  // Where a rectangle of the shown page (millimetres) lies on the widget.
  QRect PageToWidget(const QRectF& rectMm) const;
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Relayout();
  const TXPageArchive* archive_ = nullptr;
  int page_ = 0;
  TXZoomMode mode_ = TXZoomMode::PageWidth;
  int percent_ = 100;
  QSize viewport_{800, 600};
  int highlightPage_ = -1;
  QRectF highlight_;
};

// The text-search panel beside the pages: the text, the letter-case choice,
// "Cerca" and the list of what was found; choosing a line shows its page with
// the text marked.
class TXTextSearchPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TXTextSearchPanel(QWidget* parent = nullptr);
  QLineEdit* edTesto = nullptr;
  QCheckBox* cbMaiuscole = nullptr;
  QPushButton* btnCerca = nullptr;
  QListWidget* lstRisultati = nullptr;
  QLabel* lblEsito = nullptr;
};

class TppXPrintPreview : public QMainWindow {
  Q_OBJECT
 public:
  explicit TppXPrintPreview(QWidget* parent = nullptr);
  // Binds the pages and maximises the window.
  void Init(const TXPageArchive& archive, const TXPreviewSource& source);

  // Each activation: caption, zoom to the page width, the zoom button's start.
  void Attiva();
  void ToolbarButtonClick(QObject* sender);
  void cbZoomClick();
  void mnuApriClick();
  void mnuSalvaConNomeClick();
  void mnuEsportaClick();
  void mnuVaiAPaginaClick();
  // Shows or hides the text-search panel; the button follows.
  void sbAutoSearchClick();
  // Searches the panel's text and lists what it finds (the first one shown).
  void CercaTesto();
  void MostraRisultato(int index);
  const QVector<TXTextMatch>& RisultatiRicerca() const { return matches_; }

  const TXPageArchive& Archive() const { return archive_; }
  int PaginaCorrente() const;  // 1-based
  int Tag(QObject* o) const;

  QToolBar* FToolbar = nullptr;
  QToolButton *sbClose, *sbFirst, *sbPrior, *sbNext, *sbLast, *sbZoom, *sbPrint, *sbExport, *sbAutoSearch, *sbCancel;
  QComboBox* cbZoom = nullptr;
  QStatusBar* FStatusBar = nullptr;
  QAction *mnuApri, *mnuSalvaConNome, *mnuStampa, *mnuEsporta, *mnuChiudi;
  QAction *mnuPrima, *mnuPrecedente, *mnuSuccessiva, *mnuUltima, *mnuVaiAPagina;
  QMenu* PopupMenu = nullptr;
  TXPageViewer* Viewer = nullptr;
  QScrollArea* Scroll = nullptr;
  TXTextSearchPanel* TextSearchPanel = nullptr;

 protected:
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RunAction(int action);
  void ShowPage(int page);
  void UpdateStatus();
  void SetZoomButton(const TXZoomButton& b);
  void ScrollBy(int dx, int dy);
  TXPageArchive archive_;
  TXPreviewSource source_;
  QVector<TXTextMatch> matches_;
  QAction* autoSearchDivider_ = nullptr;
  bool searchShown_ = false;
};

// The window's small dialogs and the export, as the program and tests set them.
struct TXPreviewDialogs {
  // Shows a prepared dialog and answers its result (exec by default).
  std::function<int(QDialog&)> Run;
  // The export devices: how many (none until the export layer installs them)
  // and the export of the shown print.
  std::function<int()> ExportDevicesCount;
  std::function<void(TppXPrintPreview& preview)> Esporta;
};
TXPreviewDialogs& PreviewDialogs();

// The "Vai a pagina" dialog: label "Vai alla pagina:", the edit, "&Vai" and "&Annulla".
class TfXVaiAPagina : public QDialog {
  Q_OBJECT
 public:
  explicit TfXVaiAPagina(int pagina, QWidget* parent = nullptr);
  QLineEdit* edPagina = nullptr;
};

// Installs the previewer and the cancel dialog as the report devices' (at
// start-up) and removes them (at shut-down).
void RegistraFormStampa();
void RimuoviFormStampa();
