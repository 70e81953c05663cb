/*
 * Shows a stored print in a window with paging, zoom, text search, printing, saving and export.
 * The window keeps its own copy of the page archive, and the viewer widget paints one page of it
 * through a pointer. Toolbar buttons and most menu entries carry an action number in a property,
 * and one click handler turns that number into a call on the viewer, a page change or a print.
 * Pages are counted from 0 inside and from 1 in what the user reads or types. RegistraFormStampa
 * connects the window to the report devices and must run before a report asks for a preview.
 */
#include "framework/printing/XPrintPreview.h"
#include "framework/printing/XPrintExport.h"

#include "framework/data/XErrors.h"
#include "framework/printing/XCancelDialog.h"
#include "framework/printing/XDlgSpool.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XScaleForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

// ---------------------------------------------------------------------------
// Zoom and page rules

TXZoomButton ZoomButtonDopo(int tag) {
  // The argument is the zoom just applied. The result holds the action of the next click, its
  // caption as the tooltip, and the list text of the zoom now in force. Clicks thus go round:
  // 100%, whole page, page width, 100% again.
  switch (tag) {
    case paWholePage: return {paPageWidth, QStringLiteral("Larghezza della pagina"), QStringLiteral("Pagina intera")};
    case paPageWidth: return {pa100, QStringLiteral("100%"), QStringLiteral("Larghezza della pagina")};
    case pa100: return {paWholePage, QStringLiteral("Pagina intera"), QStringLiteral("100%")};
    default: return {pa100, QStringLiteral("100%"), QStringLiteral("Larghezza della pagina")};
  }
}

// Turns a line of the zoom list into a viewer mode plus, for some choices, a new action and
// tooltip for the zoom button. After "75%" the percentage is 75 and the tag and hint keep their
// defaults.
TXZoomChoice SceltaZoom(const QString& item) {
  TXZoomChoice c;
  if (item == QLatin1String("Larghezza della pagina")) {
    c.mode = TXZoomMode::PageWidth;
    c.tag = pa100;
    c.hint = QStringLiteral("100%");
  } else if (item == QLatin1String("Pagina intera")) {
    c.mode = TXZoomMode::WholePage;
    c.hint = QStringLiteral("Larghezza della pagina");
  } else {
    QString p = item;
    p.remove(QLatin1Char('%'));
    bool ok = false;
    c.percent = p.trimmed().toInt(&ok);
    // Text that is no positive number falls back to 100, so a zero or negative scale does not
    // reach the viewer.
    if (!ok || c.percent <= 0) c.percent = 100;
    if (c.percent == 100) {
      c.tag = paWholePage;
      c.hint = QStringLiteral("Pagina intera");
    }
  }
  return c;
}

// Works on 1-based numbers. With 8 pages "0" gives 1 and "99" gives 8, while "abc" or a number too
// large for an int keeps the current page. The upper bound is at least 1 because std::clamp needs
// its limits in order, also for an empty archive.
int PaginaRichiesta(const QString& testo, int corrente, int pagine) {
  bool ok = false;
  const int n = testo.trimmed().toInt(&ok);
  if (!ok) return corrente;
  return std::clamp(n, 1, std::max(1, pagine));
}

// Searches item by item: a phrase split over two text items is not found, and an item that holds
// the text twice counts once. Matches come in page order and then item order, with a 0-based page
// and the rectangle of the whole item.
QVector<TXTextMatch> CercaTestoArchivio(const TXPageArchive& archive, const QString& testo, bool maiuscole) {
  QVector<TXTextMatch> out;
  // An empty string is contained in every string, so without this exit each text item would match.
  if (testo.isEmpty()) return out;
  const Qt::CaseSensitivity cs = maiuscole ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (int p = 0; p < archive.PageCount(); ++p) {
    const auto& items = archive.pages[p].items;
    for (int i = 0; i < items.size(); ++i)
      if (items[i].kind == TXDrawKind::Text && items[i].text.contains(testo, cs))
        out.push_back({p, i, items[i].rect, items[i].text});
  }
  return out;
}

// ---------------------------------------------------------------------------
// Page viewer

namespace {
constexpr int kPaperMargin = 10;  // pixels of grey around the page

QCursor ZoomCursor() {
  // A magnifier drawn once: the pack's zoom cursor.
  static const QCursor cursor = [] {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QRectF(2, 2, 13, 13));
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(13.5, 13.5), QPointF(21, 21));
    // The painter has to finish with the pixmap before the cursor is made from it. The hot spot
    // (8, 8) lies at the centre of the lens.
    p.end();
    return QCursor(pm, 8, 8);
  }();
  return cursor;
}
}  // namespace

TXPageViewer::TXPageViewer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PageViewer"));
  setCursor(ZoomCursor());
  // The grey of the palette is filled in before paintEvent runs, which then draws just the page;
  // with no archive or no pages the grey is all that shows.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(128, 128, 128));
  setPalette(pal);
}

// Keeps the pointer without copying, so the archive must live at that address as long as the
// viewer shows it. Call this again after the contents are replaced: page, highlight and widget
// size all belong to the old archive.
void TXPageViewer::SetArchive(const TXPageArchive* archive) {
  archive_ = archive;
  page_ = 0;
  highlightPage_ = -1;
  Relayout();
}

// Out-of-range pages are clamped, which lets callers pass the current page minus or plus one
// without a check. An empty archive gives page 0. The size needs no new computation because the
// paper size is one for the whole archive.
void TXPageViewer::SetPage(int page) {
  const int count = archive_ ? archive_->PageCount() : 0;
  page_ = std::clamp(page, 0, std::max(0, count - 1));
  update();
}

void TXPageViewer::SetZoom(TXZoomMode mode, int percent) {
  mode_ = mode;
  percent_ = percent;
  Relayout();
}

// Takes the visible area of the scroll area, not the viewer's own size, which Relayout derives
// from it.
void TXPageViewer::SetViewportSize(QSize size) {
  viewport_ = size;
  Relayout();
}

// Scale 1 is the paper at its physical size under the logical resolution. A4 at 96 dpi is about
// 794 by 1123 pixels; in a viewport of 1000 by 700 the margins leave 980 by 680, so page width
// gives about 1.23 and whole page the smaller of 1.23 and 0.61.
double TXPageViewer::Scale() const {
  const QSizeF paper = archive_ ? archive_->paperSize : QSizeF(210, 297);
  const double pxPerMm = logicalDpiX() / 25.4;
  const double w = paper.width() * pxPerMm, h = paper.height() * logicalDpiY() / 25.4;
  // The floor of 50 pixels keeps the fitted scales positive while the viewport is still unset or
  // very small.
  const double availW = std::max(50, viewport_.width() - 2 * kPaperMargin);
  const double availH = std::max(50, viewport_.height() - 2 * kPaperMargin);
  switch (mode_) {
    case TXZoomMode::PageWidth: return availW / w;
    case TXZoomMode::WholePage: return std::min(availW / w, availH / h);
    default: return percent_ / 100.0;
  }
}

// Sizes the widget to the scaled page plus both margins, but at least to the viewport so that the
// grey reaches its edges. A4 at 96 dpi and 100% needs 814 by 1143 pixels; adding 0.5 before the
// cast rounds to the nearest pixel.
void TXPageViewer::Relayout() {
  const QSizeF paper = archive_ ? archive_->paperSize : QSizeF(210, 297);
  const double s = Scale();
  const QSize page(int(paper.width() * logicalDpiX() / 25.4 * s + 0.5),
                   int(paper.height() * logicalDpiY() / 25.4 * s + 0.5));
  resize(std::max(viewport_.width(), page.width() + 2 * kPaperMargin),
         std::max(viewport_.height(), page.height() + 2 * kPaperMargin));
  // Needed on its own: a resize to the same size causes no repaint, yet the archive or the zoom
  // may have changed.
  update();
}

// The page is 0-based, and -1 with an empty rectangle removes the marker. The viewer does not
// change page here; the marker shows once its page is the current one.
void TXPageViewer::SetHighlight(int page, const QRectF& rectMm) {
  highlightPage_ = page;
  highlight_ = rectMm;
  update();
}

// Converts millimetres on the paper to widget pixels. The origin must be computed as in
// paintEvent, or the marker and the scrolling to a match would drift from the text. The page is
// centred when the widget is wider and otherwise starts at the margin. The result is widened
// outwards to whole pixels.
QRect TXPageViewer::PageToWidget(const QRectF& rectMm) const {
  const QSizeF paper = archive_ ? archive_->paperSize : QSizeF(210, 297);
  const double s = Scale();
  const double kx = logicalDpiX() / 25.4 * s, ky = logicalDpiY() / 25.4 * s;
  const QPointF origin(std::max<double>(kPaperMargin, (width() - paper.width() * kx) / 2), kPaperMargin);
  return QRectF(origin.x() + rectMm.x() * kx, origin.y() + rectMm.y() * ky, rectMm.width() * kx, rectMm.height() * ky)
      .toAlignedRect();
}

void TXPageViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!archive_ || archive_->PageCount() == 0) return;
  const QSizeF paper = archive_->paperSize;
  const double s = Scale();
  const QSizeF px(paper.width() * logicalDpiX() / 25.4 * s, paper.height() * logicalDpiY() / 25.4 * s);
  const QPointF origin(std::max<double>(kPaperMargin, (width() - px.width()) / 2), kPaperMargin);
  // The shadow goes first, three pixels down and right, so that the white paper covers all but its
  // edge.
  p.fillRect(QRectF(origin + QPointF(3, 3), px), QColor(64, 64, 64));
  p.fillRect(QRectF(origin, px), Qt::white);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.translate(origin);
  p.scale(s, s);
  // The painter is already scaled here, so the clip is the paper at 100%, px divided by s. It
  // keeps items that reach past the paper from being drawn over the grey.
  p.setClipRect(QRectF(QPointF(0, 0), px / s));
  PaintArchivePage(p, archive_->pages[page_]);
  p.restore();
  // Drawn after restore(), because PageToWidget answers in widget pixels with the scale already
  // included; under the scaled painter it would be applied twice.
  if (highlightPage_ == page_ && !highlight_.isEmpty()) {
    // The found text under a light marker.
    const QRect r = PageToWidget(highlight_);
    p.fillRect(r.adjusted(-1, -1, 1, 1), QColor(255, 200, 0, 90));
    p.setPen(QPen(QColor(230, 120, 0), 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline of drawRect falls one pixel beyond the right and bottom of its
    // rectangle, so these uneven offsets put it just around the filled marker on all four sides.
    p.drawRect(r.adjusted(-2, -2, 1, 1));
  }
}

void TXPageViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnClick) OnClick();
}

// ---------------------------------------------------------------------------
// Dialogs

TXPreviewDialogs& PreviewDialogs() {
  // One set of callbacks for the process. Dialogs go through Run, which executes them modally
  // unless replaced; the two export callbacks start out null, which the window takes as "no
  // export".
  static TXPreviewDialogs dialogs{[](QDialog& d) { return d.exec(); }, nullptr, nullptr};
  return dialogs;
}

// Collects text and does not check it: the caller reads edPagina after acceptance and passes it to
// PaginaRichiesta, which deals with wrong numbers.
TfXVaiAPagina::TfXVaiAPagina(int pagina, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VaiAPagina"));
  setWindowTitle(QStringLiteral("Vai a pagina"));
  setWindowIcon(QApplication::windowIcon());
  auto* label = new QLabel(QStringLiteral("Vai alla pagina:"), this);
  edPagina = new QLineEdit(QString::number(pagina), this);
  edPagina->setObjectName(QStringLiteral("edPagina"));
  edPagina->selectAll();
  auto* vai = new QPushButton(QStringLiteral("&Vai"), this);
  vai->setObjectName(QStringLiteral("btnVai"));
  vai->setDefault(true);
  auto* annulla = new QPushButton(QStringLiteral("&Annulla"), this);
  annulla->setObjectName(QStringLiteral("btnAnnulla"));
  connect(vai, &QPushButton::clicked, this, &QDialog::accept);
  connect(annulla, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(edPagina, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(vai);
  buttons->addWidget(annulla);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  resize(230, 79);
}

// Builds the widgets and connects nothing; the preview window attaches the search and the choice
// of a result to its own methods. The fixed width leaves the rest of the row to the page.
TXTextSearchPanel::TXTextSearchPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TextSearchPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(new QLabel(QStringLiteral("Testo da cercare:"), this));
  edTesto = new QLineEdit(this);
  edTesto->setObjectName(QStringLiteral("edTesto"));
  layout->addWidget(edTesto);
  cbMaiuscole = new QCheckBox(QStringLiteral("Maiuscole/minuscole"), this);
  cbMaiuscole->setObjectName(QStringLiteral("cbMaiuscole"));
  layout->addWidget(cbMaiuscole);
  btnCerca = new QPushButton(QStringLiteral("&Cerca"), this);
  btnCerca->setObjectName(QStringLiteral("btnCerca"));
  layout->addWidget(btnCerca);
  lblEsito = new QLabel(this);
  lblEsito->setObjectName(QStringLiteral("lblEsito"));
  lblEsito->setWordWrap(true);
  layout->addWidget(lblEsito);
  lstRisultati = new QListWidget(this);
  lstRisultati->setObjectName(QStringLiteral("lstRisultati"));
  layout->addWidget(lstRisultati, 1);
  setFixedWidth(220);
}

// ---------------------------------------------------------------------------
// The preview window

namespace {
// The property that holds an action number on toolbar buttons and menu actions alike, so that one
// handler can serve both.
const char* const kTag = "Tag";
}

TppXPrintPreview::TppXPrintPreview(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("ppXPrintPreview"));
  // The window frees itself on closing, so it must be created with new and not be used after it
  // was closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Anteprima di stampa"));

  FToolbar = new QToolBar(this);
  FToolbar->setObjectName(QStringLiteral("FToolbar"));
  FToolbar->setMovable(false);
  FToolbar->setFixedHeight(32);
  addToolBar(FToolbar);
  auto button = [&](const char* name, const QString& hint, QStyle::StandardPixmap icon, int tag) {
    auto* b = new QToolButton(FToolbar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setProperty(kTag, tag);
    // Buttons take no focus, so a click leaves the keyboard where it was, on the page or in the
    // search panel.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, b] { ToolbarButtonClick(b); });
    // A toolbar shows and hides an added widget through the action returned by addWidget, not
    // through the widget itself. The action is kept as a property of the button for the places
    // that change its visibility.
    b->setProperty("ToolbarAction", QVariant::fromValue<QObject*>(FToolbar->addWidget(b)));
    return b;
  };
  sbClose = button("sbClose", QStringLiteral("Chiudi"), QStyle::SP_DialogCloseButton, paClose);
  FToolbar->addSeparator();
  sbFirst = button("sbFirst", QStringLiteral("Prima pagina"), QStyle::SP_MediaSkipBackward, paFirst);
  sbPrior = button("sbPrior", QStringLiteral("Pagina precedente"), QStyle::SP_MediaSeekBackward, paPrior);
  sbNext = button("sbNext", QStringLiteral("Pagina successiva"), QStyle::SP_MediaSeekForward, paNext);
  sbLast = button("sbLast", QStringLiteral("Ultima pagina"), QStyle::SP_MediaSkipForward, paLast);
  FToolbar->addSeparator();
  // Starts with the action for 100%, the step that follows the page width set by Attiva.
  sbZoom = button("sbZoom", QStringLiteral("100%"), QStyle::SP_FileDialogContentsView, pa100);
  cbZoom = new QComboBox(FToolbar);
  cbZoom->setObjectName(QStringLiteral("cbZoom"));
  cbZoom->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"), QStringLiteral("75%"),
                    QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("Larghezza della pagina"),
                    QStringLiteral("Pagina intera")});
  cbZoom->setFocusPolicy(Qt::NoFocus);
  // activated fires for a choice by the user and not for setCurrentText, so SetZoomButton and
  // Attiva can update the list without triggering another zoom.
  connect(cbZoom, &QComboBox::activated, this, [this](int) { cbZoomClick(); });
  FToolbar->addWidget(cbZoom);
  FToolbar->addSeparator();
  sbPrint = button("sbPrint", QStringLiteral("Stampa..."), QStyle::SP_DialogSaveButton, paPrint);
  sbExport = button("sbExport", QStringLiteral("Esporta..."), QStyle::SP_ArrowRight, -1);
  // The helper has connected the general click handler, which has no action for -1. That
  // connection is dropped so that the button runs the same method as the menu entry and nothing
  // else.
  disconnect(sbExport, &QToolButton::clicked, nullptr, nullptr);
  connect(sbExport, &QToolButton::clicked, this, &TppXPrintPreview::mnuEsportaClick);
  autoSearchDivider_ = FToolbar->addSeparator();
  sbAutoSearch =
      button("sbAutoSearch", QStringLiteral("Ricerca testo"), QStyle::SP_FileDialogDetailedView, paAutoSearch);
  sbAutoSearch->setCheckable(true);
  // Shown by Init when the report offers its text search; the cancel button
  // shows only while busy.
  autoSearchDivider_->setVisible(false);
  qobject_cast<QAction*>(sbAutoSearch->property("ToolbarAction").value<QObject*>())->setVisible(false);
  sbCancel = button("sbCancel", QStringLiteral("Annulla"), QStyle::SP_BrowserStop, paCancel);
  qobject_cast<QAction*>(sbCancel->property("ToolbarAction").value<QObject*>())->setVisible(false);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  mnuApri = file->addAction(QStringLiteral("&Apri..."), this, &TppXPrintPreview::mnuApriClick);
  mnuSalvaConNome =
      file->addAction(QStringLiteral("&Salva con nome..."), this, &TppXPrintPreview::mnuSalvaConNomeClick);
  // Entries added without a slot get their action number here and their connection in the loop
  // below; an entry that has neither would do nothing.
  mnuStampa = file->addAction(QStringLiteral("Sta&mpa..."));
  mnuStampa->setShortcut(Qt::Key_F2);
  mnuStampa->setProperty(kTag, paPrint);
  mnuEsporta = file->addAction(QStringLiteral("&Esporta..."), this, &TppXPrintPreview::mnuEsportaClick);
  file->addSeparator();
  mnuChiudi = file->addAction(QStringLiteral("&Chiudi"));
  mnuChiudi->setShortcut(Qt::Key_Escape);
  mnuChiudi->setProperty(kTag, paClose);
  QMenu* pagina = menuBar()->addMenu(QStringLiteral("&Pagina"));
  mnuPrima = pagina->addAction(QStringLiteral("&Prima"));
  mnuPrima->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
  mnuPrima->setProperty(kTag, paFirst);
  mnuPrecedente = pagina->addAction(QStringLiteral("P&recedente"));
  mnuPrecedente->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  mnuPrecedente->setProperty(kTag, paPrior);
  mnuSuccessiva = pagina->addAction(QStringLiteral("&Successiva"));
  mnuSuccessiva->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  mnuSuccessiva->setProperty(kTag, paNext);
  mnuUltima = pagina->addAction(QStringLiteral("&Ultima"));
  mnuUltima->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
  mnuUltima->setProperty(kTag, paLast);
  pagina->addSeparator();
  mnuVaiAPagina = pagina->addAction(QStringLiteral("&Vai a pagina..."), this, &TppXPrintPreview::mnuVaiAPaginaClick);
  // These entries pass through the same handler as the buttons. For instance Ctrl+PgDn and sbNext
  // both arrive there with paNext.
  for (QAction* a : {mnuStampa, mnuChiudi, mnuPrima, mnuPrecedente, mnuSuccessiva, mnuUltima}) {
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, a] { ToolbarButtonClick(a); });
  }

  // The scrolling keys, on a menu that never opens: they act on the page.
  PopupMenu = new QMenu(this);
  // dx and dy are units for ScrollBy, where 1 is a small step and 10 stands for a page, not for
  // ten steps.
  struct Key {
    const char* text;
    int key, dx, dy;
  };
  for (const Key& k :
       {Key{"Up", Qt::Key_Up, 0, -1}, Key{"Down", Qt::Key_Down, 0, 1}, Key{"PgUp", Qt::Key_PageUp, 0, -10},
        Key{"PgDn", Qt::Key_PageDown, 0, 10}, Key{"Left", Qt::Key_Left, -1, 0}, Key{"Right", Qt::Key_Right, 1, 0}}) {
    QAction* a = PopupMenu->addAction(QString::fromLatin1(k.text));
    a->setShortcut(QKeySequence(k.key));
    a->setShortcutContext(Qt::WindowShortcut);
    // The shortcut needs a widget of this window to belong to. The menu is not part of the menu
    // bar, so the action is added to the window itself.
    addAction(a);
    const int dx = k.dx, dy = k.dy;
    connect(a, &QAction::triggered, this, [this, dx, dy] { ScrollBy(dx, dy); });
  }

  Scroll = new QScrollArea(this);
  Scroll->setObjectName(QStringLiteral("Scroll"));
  Scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Scroll->setFocusPolicy(Qt::StrongFocus);
  Viewer = new TXPageViewer;
  // A click on the page acts like a click on the zoom button: it applies the button's pending zoom
  // and moves the button on to the next one.
  Viewer->OnClick = [this] { ToolbarButtonClick(sbZoom); };
  Scroll->setWidget(Viewer);
  // The viewer sets its own size in Relayout; a resizing scroll area would overrule it and a
  // zoomed page could not be scrolled.
  Scroll->setWidgetResizable(false);
  // The viewport's resize events are the viewer's source for the area that the fitted zooms use;
  // see eventFilter.
  Scroll->viewport()->installEventFilter(this);
  TextSearchPanel = new TXTextSearchPanel;
  TextSearchPanel->hide();
  connect(TextSearchPanel->btnCerca, &QPushButton::clicked, this, &TppXPrintPreview::CercaTesto);
  connect(TextSearchPanel->edTesto, &QLineEdit::returnPressed, this, &TppXPrintPreview::CercaTesto);
  connect(TextSearchPanel->lstRisultati, &QListWidget::currentRowChanged, this, &TppXPrintPreview::MostraRisultato);
  TextSearchPanel->lstRisultati->installEventFilter(this);
  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(TextSearchPanel);
  row->addWidget(Scroll, 1);
  setCentralWidget(central);

  FStatusBar = new QStatusBar(this);
  FStatusBar->setObjectName(QStringLiteral("FStatusBar"));
  setStatusBar(FStatusBar);
  ScalaForm(this);
}

// Answers -1 for a null object or one without the property, a value that RunAction ignores.
int TppXPrintPreview::Tag(QObject* o) const {
  const QVariant v = o ? o->property(kTag) : QVariant();
  return v.isValid() ? v.toInt() : -1;
}

int TppXPrintPreview::PaginaCorrente() const { return Viewer->Page() + 1; }

// Copies the archive and the source into the window, so that later paging, searching and saving
// work on its own pages. The viewer gets the address of the copy, which stays the same for the
// life of the window.
void TppXPrintPreview::Init(const TXPageArchive& archive, const TXPreviewSource& source) {
  archive_ = archive;
  source_ = source;
  Viewer->SetArchive(&archive_);
  // The count callback may create the export devices on this call, and may show a message if that
  // fails.
  const bool export_ = PreviewDialogs().ExportDevicesCount && PreviewDialogs().ExportDevicesCount() > 0;
  mnuEsporta->setEnabled(export_);
  sbExport->setEnabled(export_);
  const bool search = source.textSearch.Enabled;
  autoSearchDivider_->setVisible(search);
  qobject_cast<QAction*>(sbAutoSearch->property("ToolbarAction").value<QObject*>())->setVisible(search);
  TextSearchPanel->edTesto->setText(source.textSearch.DefaultString);
  // The matches are emptied before the list, since they refer to items of the previous archive. If
  // clearing the list reports row -1, MostraRisultato ignores it.
  matches_.clear();
  TextSearchPanel->lstRisultati->clear();
  TextSearchPanel->lblEsito->clear();
  // sbAutoSearchClick toggles, so it is called just when the panel is open and the new print does
  // not offer a search.
  if (!search && searchShown_) sbAutoSearchClick();
  UpdateStatus();
  // Without a window manager (a bare X server) the maximised state alone
  // gives no size: the screen's area first, then the state.
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
  setWindowState(windowState() | Qt::WindowMaximized);
}

// Puts the window in its starting state: the page at full width and the button set to offer 100%.
// As it runs at each activation, a zoom chosen before gives way to page width when the user comes
// back from another window or a dialog.
void TppXPrintPreview::Attiva() {
  setWindowTitle(QStringLiteral("Anteprima di stampa"));
  setWindowIcon(QApplication::windowIcon());
  sbZoom->setProperty(kTag, pa100);
  sbZoom->setToolTip(QStringLiteral("100%"));
  sbCancel->setProperty(kTag, paCancel);
  sbAutoSearch->setProperty(kTag, paAutoSearch);
  cbZoom->setCurrentText(QStringLiteral("Larghezza della pagina"));
  Viewer->SetZoom(TXZoomMode::PageWidth);
}

void TppXPrintPreview::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // ActivationChange is also sent when the window loses its focus, hence the second test.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Attiva();
}

bool TppXPrintPreview::eventFilter(QObject* watched, QEvent* event) {
  // In the list of found texts the arrow and page keys move the choice, not the page.
  if (TextSearchPanel && watched == TextSearchPanel->lstRisultati && event->type() == QEvent::ShortcutOverride) {
    auto* ke = static_cast<QKeyEvent*>(event);
    switch (ke->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        if (ke->modifiers() == Qt::NoModifier) {
          // Accepting a ShortcutOverride makes Qt deliver the key to the list as an ordinary key
          // press. Otherwise the window's scrolling shortcuts on the same keys would take it.
          event->accept();
          return true;
        }
        break;
      default: break;
    }
  }
  // The fitted zooms follow the visible area of the page.
  if (watched == Scroll->viewport() && event->type() == QEvent::Resize)
    Viewer->SetViewportSize(Scroll->viewport()->size());
  return QMainWindow::eventFilter(watched, event);
}

// Updates the button and the list text but does not touch the viewer; the caller has already
// applied the zoom.
void TppXPrintPreview::SetZoomButton(const TXZoomButton& b) {
  sbZoom->setProperty(kTag, b.tag);
  sbZoom->setToolTip(b.hint);
  cbZoom->setCurrentText(b.listText);
}

// Shared entry point for tagged buttons and menu actions. The wait cursor is put back by the
// destructor of the local object, so the early return and an exception are covered too.
void TppXPrintPreview::ToolbarButtonClick(QObject* sender) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  const int action = Tag(sender);
  if (action == paCancel) return;  // only while the viewer is busy, which it never is
  // Closing is among the actions. Deletion on close is deferred to the event loop, so the members
  // used after this call still exist.
  RunAction(action);
  // The button advances from the action just run. With pa100 the page goes to 100%, the list shows
  // "100%" and the next click will give the whole page. Other senders leave the button alone.
  if (sender == sbZoom) SetZoomButton(ZoomButtonDopo(action));
}

void TppXPrintPreview::RunAction(int action) {
  switch (action) {
    case paPrint:
      try {
        TXPrinterSetup setup;
        setup.DocumentName = source_.documentName;
        // The report's setup replaces the whole structure, including the document name set above;
        // that name counts just for a print without a report, such as one opened from a file.
        if (source_.report) setup = source_.report->PrinterSetup;
        PrintArchiveOnPrinter(archive_, setup, true, true);
      } catch (const EAbort&) {
      } catch (const XException& e) {
        MostraMessaggio(e.Message(), mtError, {mbOK});
      }
      break;
    case paAutoSearch:
      if (source_.textSearch.Enabled) sbAutoSearchClick();
      break;
    case paWholePage: Viewer->SetZoom(TXZoomMode::WholePage); break;
    case paPageWidth: Viewer->SetZoom(TXZoomMode::PageWidth); break;
    case pa100: Viewer->SetZoom(TXZoomMode::Percent, 100); break;
    // The four page moves rely on the clamping in SetPage: going back from the first page or on
    // from the last stays there, and paLast on an empty archive passes -1 and ends at 0.
    case paFirst: ShowPage(0); break;
    case paPrior: ShowPage(Viewer->Page() - 1); break;
    case paNext: ShowPage(Viewer->Page() + 1); break;
    case paLast: ShowPage(archive_.PageCount() - 1); break;
    case paClose: close(); break;
    default: break;
  }
}

// Takes a 0-based page and starts it at the top. The status is written last because it reads the
// page the viewer accepted, which may differ from the one asked for.
void TppXPrintPreview::ShowPage(int page) {
  Viewer->SetPage(page);
  Scroll->verticalScrollBar()->setValue(0);
  UpdateStatus();
}

void TppXPrintPreview::UpdateStatus() {
  FStatusBar->showMessage(archive_.PageCount()
                              ? QStringLiteral("Pagina %1 di %2").arg(PaginaCorrente()).arg(archive_.PageCount())
                              : QString());
}

void TppXPrintPreview::cbZoomClick() {
  const TXZoomChoice c = SceltaZoom(cbZoom->currentText());
  Viewer->SetZoom(c.mode, c.percent);
  // A negative tag or an empty hint means that the choice says nothing about the button, which
  // then keeps its present action or tooltip.
  if (c.tag >= 0) sbZoom->setProperty(kTag, c.tag);
  if (!c.hint.isEmpty()) sbZoom->setToolTip(c.hint);
  // Focus goes back to the page, away from the zoom list or the search field.
  Scroll->setFocus();
}

// A value of 10 or more in size moves by the scroll bar's page step in the direction of its sign;
// smaller values move by three single steps per unit. With a single step of 20, Down moves 60
// pixels. The scroll bars stop at their own limits.
void TppXPrintPreview::ScrollBy(int dx, int dy) {
  QScrollBar* h = Scroll->horizontalScrollBar();
  QScrollBar* v = Scroll->verticalScrollBar();
  auto step = [](QScrollBar* b, int n) {
    return std::abs(n) >= 10 ? (n > 0 ? b->pageStep() : -b->pageStep()) : n * b->singleStep() * 3;
  };
  if (dx) h->setValue(h->value() + step(h, dx));
  if (dy) v->setValue(v->value() + step(v, dy));
}

void TppXPrintPreview::wheelEvent(QWheelEvent* event) {
  // One event is one unit whatever the size of its delta; a positive delta, the wheel turned away
  // from the user, moves towards the top. Purely horizontal turns are left to others.
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    event->ignore();
    return;
  }
  ScrollBy(0, delta > 0 ? -1 : 1);
  event->accept();
}

// Toggles the panel and then sets the button from searchShown_, because the checkable button has
// also changed its state by itself on the click. Calls from code, as in Init, thus keep both in
// step.
void TppXPrintPreview::sbAutoSearchClick() {
  searchShown_ = !searchShown_;
  TextSearchPanel->setVisible(searchShown_);
  sbAutoSearch->setChecked(searchShown_);
  if (searchShown_) {
    TextSearchPanel->edTesto->setFocus();
    TextSearchPanel->edTesto->selectAll();
  } else {
    // Closing the panel removes the marker from the page but keeps the matches and the list, which
    // are there again when it is reopened.
    Viewer->SetHighlight(-1, {});
    Scroll->setFocus();
  }
}

void TppXPrintPreview::CercaTesto() {
  const QString testo = TextSearchPanel->edTesto->text();
  matches_ = CercaTestoArchivio(archive_, testo, TextSearchPanel->cbMaiuscole->isChecked());
  QListWidget* list = TextSearchPanel->lstRisultati;
  // Filling the list and choosing its first row would emit currentRowChanged. The blocker lasts to
  // the end of the method, so the first match is shown once, by the direct call at the end.
  const QSignalBlocker block(list);
  list->clear();
  // Row n of the list stands for matches_[n], which MostraRisultato relies on; the list must not
  // be sorted or filtered by itself. simplified() brings a text with line breaks onto one row.
  for (const TXTextMatch& m : matches_)
    list->addItem(QStringLiteral("Pagina %1: %2").arg(m.page + 1).arg(m.text.simplified()));
  if (testo.isEmpty())
    TextSearchPanel->lblEsito->clear();
  else if (matches_.isEmpty())
    TextSearchPanel->lblEsito->setText(QStringLiteral("Nessuna occorrenza di \"%1\".").arg(testo));
  else if (matches_.size() == 1)
    TextSearchPanel->lblEsito->setText(QStringLiteral("Una occorrenza."));
  else
    TextSearchPanel->lblEsito->setText(QStringLiteral("%1 occorrenze.").arg(matches_.size()));
  // With no match, also after an empty search text, the marker of the previous search has to go.
  if (matches_.isEmpty()) {
    Viewer->SetHighlight(-1, {});
    return;
  }
  list->setCurrentRow(0);
  MostraRisultato(0);
}

void TppXPrintPreview::MostraRisultato(int index) {
  // An emptied list reports row -1, which ends here.
  if (index < 0 || index >= matches_.size()) return;
  const TXTextMatch& m = matches_[index];
  // The page is changed just when needed, because ShowPage scrolls to the top and would make the
  // view jump between two matches on one page.
  if (m.page != Viewer->Page()) ShowPage(m.page);
  Viewer->SetHighlight(m.page, m.rect);
  const QRect r = Viewer->PageToWidget(m.rect);
  // The margins are half the match plus some air, so the whole rectangle comes into view and not
  // just its centre: a match of 100 by 20 pixels asks for 70 and 50 around the centre.
  Scroll->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 20, r.height() / 2 + 40);
}

void TppXPrintPreview::mnuApriClick() {
  QString nome;
  if (!XGetNomeFileSpool(this, QString(), stApri, ptRB, nome)) return;
  // Loaded into a local archive first, so a file that cannot be read leaves the present print on
  // the screen.
  TXPageArchive archive;
  try {
    archive.Load(nome);
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtError, {mbOK});
    return;
  }
  archive_ = std::move(archive);
  source_.archiveFileName = nome;
  // The opened file does not come from the report, so its printer setup must no longer be used by
  // the print action.
  source_.report = nullptr;
  if (!archive_.documentName.isEmpty()) source_.documentName = archive_.documentName;
  // The address is the same as before, but the call is needed to return to the first page, drop
  // the marker and fit the new paper size.
  Viewer->SetArchive(&archive_);
  matches_.clear();
  TextSearchPanel->lstRisultati->clear();
  TextSearchPanel->lblEsito->clear();
  UpdateStatus();
}

void TppXPrintPreview::mnuSalvaConNomeClick() {
  if (archive_.PageCount() == 0) return;
  QString nome;
  if (!XGetNomeFileSpool(this, source_.documentName, stSalva, ptRB, nome)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    archive_.Save(nome);  // the pages as the archive held them
  } catch (const XException& e) {
    // The cursor is restored before the message, so the user does not answer it under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    MostraMessaggio(e.Message(), mtError, {mbOK});
    return;
  }
  QApplication::restoreOverrideCursor();
}

void TppXPrintPreview::mnuEsportaClick() {
  // Asked again at the click, because the callbacks may have been removed since Init enabled the
  // entry.
  if (!PreviewDialogs().ExportDevicesCount || PreviewDialogs().ExportDevicesCount() <= 0) return;
  if (PreviewDialogs().Esporta) PreviewDialogs().Esporta(*this);
}

void TppXPrintPreview::mnuVaiAPaginaClick() {
  TfXVaiAPagina dlg(PaginaCorrente(), this);
  ScalaForm(&dlg);
  if (PreviewDialogs().Run(dlg) != QDialog::Accepted) return;
  // The dialog and PaginaRichiesta count from 1 and ShowPage from 0: "5" shows the page with index
  // 4.
  ShowPage(PaginaRichiesta(dlg.edPagina->text(), PaginaCorrente(), archive_.PageCount()) - 1);
}

// ---------------------------------------------------------------------------

void RegistraFormStampa() {
  ReportDevices().Preview = [](const TXPageArchive& archive, const TXPreviewSource& source) {
    // No pointer is kept: the window deletes itself on closing. Init comes before show, so the
    // window appears with its pages and its size in place.
    auto* preview = new TppXPrintPreview;
    preview->Init(archive, source);
    preview->show();
  };
  // The progress dialog gets the window active at that moment as its parent, which may be none.
  ReportDevices().CancelDialog = [](const QString& device, bool canCancel) -> std::unique_ptr<IXPrintProgress> {
    return std::make_unique<TXCancelDialog>(device, canCancel, QApplication::activeWindow());
  };
  SetProgressManagerClass([] { return std::make_unique<TXProgressManager>(); });
  RegistraEsportazioneAnteprima();
}

// Clears what RegistraFormStampa has set, so that no report starts a new preview or dialog through
// it. Previews already open stay, and their export entry does nothing from then on.
void RimuoviFormStampa() {
  ReportDevices().Preview = nullptr;
  ReportDevices().CancelDialog = nullptr;
  SetProgressManagerClass(nullptr);
  RimuoviEsportazioneAnteprima();
}
