/*
 * Shows the about box and the start-up splash, both driven by TAboutDlg. Execute runs a TAboutFrm
 * modally; ExecuteInitFrm shows one of two splash windows, which AbilitaTimerInitForm takes down
 * after a delay and ChiudiInitForm at once. The current splash is kept in initForm_, tested before
 * use because the older kind deletes itself on closing. Each splash pushes a wait cursor and notes
 * it in cursor_ so that it is popped again. The about box can also reveal the class chain of the
 * active MDI child.
 */
#include "framework/shell/kAbout.h"

#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XScaleForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The form base of the program's windows: the class walk ends there.
constexpr const char* kFormBase = "TXForm";

QString TitoloApplicazione() {
  const QString t = QGuiApplication::applicationDisplayName();
  return t.isEmpty() ? QCoreApplication::applicationName() : t;
}

void Centra(QWidget* w) {
  // Prefers the widget's own screen to the primary one; with no screen at all the window stays
  // where it is. The move uses the current width and height, so the window needs its final size
  // before this call.
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect r = screen->availableGeometry();
  w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
}

QFrame* Linea(QWidget* parent, QFrame::Shape shape, const QString& name) {
  auto* l = new QFrame(parent);
  l->setObjectName(name);
  l->setFrameShape(shape);
  l->setFrameShadow(QFrame::Sunken);
  l->hide();
  return l;
}

// The hourglass while a window is built or a splash is up; every push is
// popped once.
void PushWait() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
// Override cursors form a stack: one pop removes one push and uncovers the cursor set before it.
void PopWait() {
  if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

}  // namespace

// ---- about box ---------------------------------------------------------------------

TAboutFrm::TAboutFrm(QWidget* mainForm, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutFrm"));
  setWindowTitle(QStringLiteral("Informazioni su..."));
  auto* layout = new QVBoxLayout(this);

  TopPanel = new QFrame(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  TopPanel->setFrameShape(QFrame::StyledPanel);
  auto* top = new QHBoxLayout(TopPanel);
  ContenitoreLic = new QFrame(TopPanel);
  ContenitoreLic->setObjectName(QStringLiteral("ContenitoreLic"));
  auto* pictures = new QVBoxLayout(ContenitoreLic);
  pictures->setContentsMargins(0, 0, 0, 0);
  Immagine1 = new QLabel(ContenitoreLic);
  Immagine1->setObjectName(QStringLiteral("Immagine1"));
  Immagine1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
  Immagine2 = new QLabel(ContenitoreLic);
  Immagine2->setObjectName(QStringLiteral("Immagine2"));
  Immagine2->hide();
  pictures->addWidget(Immagine1);
  pictures->addWidget(Immagine2);
  top->addWidget(ContenitoreLic);
  auto* texts = new QVBoxLayout;
  AppName = new QLabel(TopPanel);
  AppName->setObjectName(QStringLiteral("AppName"));
  QFont big = AppName->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 4);
  AppName->setFont(big);
  AppName1 = new QLabel(TopPanel);
  AppName1->setObjectName(QStringLiteral("AppName1"));
  Versione = new QLabel(TopPanel);
  Versione->setObjectName(QStringLiteral("Versione"));
  lblEMail = new QLabel(TopPanel);
  lblEMail->setObjectName(QStringLiteral("lblEMail"));
  lblEMail->setToolTip(QStringLiteral("Invia una E-Mail"));
  lblEMail->hide();
  lblWeb = new QLabel(TopPanel);
  lblWeb->setObjectName(QStringLiteral("lblWeb"));
  lblWeb->hide();
  for (QLabel* l : {AppName, AppName1, Versione, lblEMail, lblWeb}) texts->addWidget(l);
  top->addLayout(texts, 1);
  layout->addWidget(TopPanel);

  Pannello = new QFrame(this);
  Pannello->setObjectName(QStringLiteral("Pannello"));
  Pannello->setFrameShape(QFrame::StyledPanel);
  auto* panel = new QVBoxLayout(Pannello);
  // Five rows, indented by 0, 16, 32, 48 and 64 pixels to look like a tree. The first has no
  // connecting lines, so its two separators are null and must not be used. Everything starts
  // hidden and is shown only for a class that is found.
  for (int i = 0; i < 5; ++i) {
    SeparatoriL[i] = i ? Linea(Pannello, QFrame::VLine, QStringLiteral("cl%1L").arg(i + 1)) : nullptr;
    SeparatoriT[i] = i ? Linea(Pannello, QFrame::HLine, QStringLiteral("cl%1T").arg(i + 1)) : nullptr;
    Classe[i] = new QLabel(Pannello);
    Classe[i]->setObjectName(QStringLiteral("Classe%1").arg(i + 1));
    Classe[i]->hide();
    auto* row = new QHBoxLayout;
    row->addSpacing(16 * i);
    if (i) {
      row->addWidget(SeparatoriL[i]);
      row->addWidget(SeparatoriT[i]);
    }
    row->addWidget(Classe[i], 1);
    panel->addLayout(row);
  }
  pLinkWEB = new QWidget(Pannello);
  pLinkWEB->setObjectName(QStringLiteral("pLinkWEB"));
  auto* links = new QHBoxLayout(pLinkWEB);
  cbElencoLink = new QComboBox(pLinkWEB);
  cbElencoLink->setObjectName(QStringLiteral("cbElencoLink"));
  links->addWidget(cbElencoLink, 1);
  links->addWidget(new QPushButton(QStringLiteral("Vai"), pLinkWEB));
  pLinkWEB->hide();
  panel->addWidget(pLinkWEB);
  Pannello->hide();
  layout->addWidget(Pannello);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setToolTip(QStringLiteral("Chiude la finestra"));
  btOk->setDefault(true);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(btOk);
  layout->addLayout(bottom);

  ScalaForm(this);
  AppName->setText(TitoloApplicazione());
  AppName1->setText(TitoloApplicazione());

  // The class chain of the active child of an MDI main window, or of the
  // active window when the main one is not an MDI frame.
  const QWidget* attiva = nullptr;
  if (auto* mdi = qobject_cast<TFMDIMainBase*>(mainForm)) {
    VisualizzaPannello = mdi->MDIChildCount() > 0;
    attiva = mdi->ActiveMDIChild();
  }
  if (VisualizzaPannello && attiva) {
    int i = 0;
    // Walks from the object's own class towards its bases, one row each and five at most. The
    // kFormBase row is still shown before the walk stops, while QWidget is not: a form derived
    // directly from TXForm fills two rows.
    for (const QMetaObject* m = attiva->metaObject(); m && i < 5; m = m->superClass()) {
      const QString nome = QString::fromLatin1(m->className());
      if (nome == QLatin1String("QWidget")) break;  // not a form of ours: the walk ends at Qt's base
      Classe[i]->setText(nome);
      Classe[i]->show();
      if (i) {
        SeparatoriL[i]->show();
        SeparatoriT[i]->show();
      }
      ++i;
      if (nome == QLatin1String(kFormBase)) break;
    }
  }
  // Double clicks on the frame or the picture are delivered to those widgets, so the dialog has to
  // filter their events to see them.
  TopPanel->installEventFilter(this);
  Immagine1->installEventFilter(this);
}

QStringList TAboutFrm::Classi() const {
  QStringList out;
  // isHidden() asks about the label's own state. isVisible() would be false for every label while
  // the panel around them is closed, and the list would come out empty.
  for (const QLabel* l : Classe)
    if (!l->isHidden()) out << l->text();
  return out;
}

void TAboutFrm::CommutaPannello() {
  if (!VisualizzaPannello) return;
  // The panel's own hidden state is flipped, then the dialog is resized to gain or give back the
  // space.
  Pannello->setVisible(Pannello->isHidden());
  adjustSize();
}

bool TAboutFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && (watched == TopPanel || watched == Immagine1)) {
    CommutaPannello();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- older splash ------------------------------------------------------------------

TInitForm::TInitForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
  setObjectName(QStringLiteral("InitForm"));
  // close() destroys the splash, so code that closed it must not go on using the pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(400, 234);
  ScalaForm(this);
  PushWait();
  // True while this window's cursor push is still to be popped. closeEvent and the destructor both
  // check it, so whichever runs first pops it.
  cursor_ = true;
  setWindowTitle(QString());
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Raised);
  frame->setGeometry(rect());
  auto* layout = new QVBoxLayout(frame);
  Icona = new QLabel(frame);
  Icona->setObjectName(QStringLiteral("Icona"));
  Icona->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  AppName = new QLabel(TitoloApplicazione(), frame);
  AppName->setObjectName(QStringLiteral("AppName"));
  QFont big = AppName->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 6);
  AppName->setFont(big);
  Versione = new QLabel(frame);
  Versione->setObjectName(QStringLiteral("Versione"));
  Note = new QLabel(QStringLiteral("Programma protetto dalle leggi sul diritto d'autore."), frame);
  Note->setObjectName(QStringLiteral("Note"));
  Note->setWordWrap(true);
  for (QWidget* w : {static_cast<QWidget*>(Icona), static_cast<QWidget*>(AppName), static_cast<QWidget*>(Versione)})
    layout->addWidget(w, 0, Qt::AlignHCenter);
  layout->addStretch();
  layout->addWidget(Note);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(1000);
  // The timer is not started here but by AbilitaTimerInitForm. Stopping it in the handler makes it
  // fire once, one second after that start.
  connect(Timer, &QTimer::timeout, this, [this] {
    Timer->stop();
    close();
  });
  Centra(this);
}

// Covers a splash that is deleted without having been closed.
TInitForm::~TInitForm() {
  if (cursor_) PopWait();
}

void TInitForm::closeEvent(QCloseEvent* event) {
  // Closing gives the owner window back to the user if it was disabled in the meantime.
  if (owner_) owner_->setEnabled(true);
  if (cursor_) {
    PopWait();
    // Cleared because the deletion that follows the close runs the destructor, which would
    // otherwise pop a second time.
    cursor_ = false;
  }
  QWidget::closeEvent(event);
}

// ---- newer splash ------------------------------------------------------------------

TNewInitForm::TNewInitForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("NewInitForm"));
  resize(562, 301);
  PushWait();
  cursor_ = true;
  setWindowTitle(QString());
  SfondoXP = new QLabel(this);
  SfondoXP->setObjectName(QStringLiteral("SfondoXP"));
  Sfondo = new QLabel(this);
  Sfondo->setObjectName(QStringLiteral("Sfondo"));
  // Two backgrounds share the same rectangle, and ExecuteInitFrm shows one of them according to
  // XPLogo. They are created before the text labels, so they lie beneath them.
  for (QLabel* l : {SfondoXP, Sfondo}) {
    l->setGeometry(0, 0, 562, 301);
    l->setAutoFillBackground(true);
    l->hide();
  }
  AppName = new QLabel(TitoloApplicazione(), this);
  AppName->setObjectName(QStringLiteral("AppName"));
  QFont big = AppName->font();
  big.setBold(true);
  big.setPointSize(24);
  AppName->setFont(big);
  AppName->setGeometry(24, 120, 514, 48);
  Versione = new QLabel(this);
  Versione->setObjectName(QStringLiteral("Versione"));
  Versione->setGeometry(24, 176, 514, 24);
  AdattaTitolo();
}

TNewInitForm::~TNewInitForm() {
  if (cursor_) PopWait();
}

// Shrinks the title point by point until it fits with 10 pixels to spare, so within 504 of the
// label's 514 pixels, or until it reaches 1 point.
void TNewInitForm::AdattaTitolo() {
  QFont f = AppName->font();
  while (f.pointSize() > 1 && QFontMetrics(f).horizontalAdvance(AppName->text()) > AppName->width() - 10)
    f.setPointSize(f.pointSize() - 1);
  AppName->setFont(f);
}

// ---- the component -----------------------------------------------------------------

TAboutDlg::TAboutDlg(QWidget* owner) : QObject(owner) { setObjectName(QStringLiteral("AboutDlg")); }

// Removes a splash that is still up; deleting a null pointer does nothing.
TAboutDlg::~TAboutDlg() { delete initForm_.data(); }

// Null when the component has no parent or its parent is not a widget; the windows are then
// created without an owner.
QWidget* TAboutDlg::MainForm() const { return qobject_cast<QWidget*>(parent()); }

TAboutFrm* TAboutDlg::CreaForm(const QString& testoVersione) const {
  PushWait();
  TAboutFrm* form = nullptr;
  // The wait cursor covers only the construction. It is popped on failure too, and before the box
  // runs, so the user gets the normal pointer there.
  try {
    form = new TAboutFrm(MainForm(), MainForm());
  } catch (...) {
    PopWait();
    throw;
  }
  PopWait();
  form->Versione->setText(testoVersione);
  // The size depends on the version text just set, and the centring depends on the size, so this
  // order matters.
  form->adjustSize();
  Centra(form);
  return form;
}

void TAboutDlg::Execute() { Execute(Versione); }

void TAboutDlg::Execute(const QString& testoVersione) {
  // The box is also a child of the main window, but is freed here when exec() returns, so repeated
  // calls do not pile up hidden dialogs.
  std::unique_ptr<TAboutFrm> form(CreaForm(testoVersione));
  form->exec();
}

void TAboutDlg::ExecuteInitFrm() {
  // A splash from an earlier call goes first, so there is at most one.
  delete initForm_.data();
  QWidget* main = MainForm();
  if (NewInit) {
    if (main) main->setEnabled(true);
    auto* form = new TNewInitForm(main);
    form->Versione->setText(Versione);
    (XPLogo ? form->SfondoXP : form->Sfondo)->show();
    // TInitForm centres itself in its constructor; this kind does not.
    Centra(form);
    initForm_ = form;
    form->show();
    // Draws the splash at once instead of waiting for the event loop, which may not be running yet
    // during start-up.
    form->repaint();
  } else {
    auto* form = new TInitForm(main);
    form->Versione->setText(Versione);
    initForm_ = form;
    form->show();
  }
}

void TAboutDlg::AbilitaTimerInitForm() {
  if (!initForm_) return;
  if (auto* old = qobject_cast<TInitForm*>(initForm_.data())) {
    // For the older splash the call returns immediately and the window closes itself when its
    // timer fires.
    old->Timer->start();
    return;
  }
  // For the newer splash the call itself lasts about 1.5 seconds. Events are processed meanwhile,
  // so other handlers can run inside it; the loop therefore tests initForm_ on each round and ends
  // early if the splash is gone.
  QElapsedTimer clock;
  clock.start();
  while (initForm_ && clock.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ChiudiInitForm();
}

void TAboutDlg::ChiudiInitForm() {
  if (!initForm_) return;
  if (auto* old = qobject_cast<TInitForm*>(initForm_.data())) {
    // Closing is enough here: closeEvent enables the owner and pops the cursor, and Qt then
    // deletes the window.
    old->close();
    return;
  }
  QWidget* form = initForm_.data();
  // Hiding sends no close event, so the deletion and the enabling of the main window are done by
  // hand.
  form->hide();
  delete form;
  if (QWidget* main = MainForm()) main->setEnabled(true);  // the splash's own cursor went with it
}
