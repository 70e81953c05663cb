/*
 * Builds the modal dialogs and turns their key presses into field moves. One event filter is
 * spread over the child widgets by Watch; a key press on the focused control goes to ChildKey,
 * which asks TastoDialogo and carries out the move in the nearest panel, page control or the
 * dialog itself. The window layout is loaded at the first show and saved when the dialog is done.
 * MostraSegnalazioni creates, fills, runs and frees the notice dialog, in that order.
 */
#include "framework/views/dlgBase.h"
#include "framework/shell/XFormGridsAndPosManager.h"

#include "framework/controls/KDBPanel.h"
#include "framework/controls/KPageControl.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/kIMainFN.h"
#include "framework/views/ViewRules.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

namespace {

// Any widget inside a table view counts as its editor, and this test comes first, so a combo box
// in a cell is EditorGriglia and not LookupOCombo. The walk ends at the window, so a table outside
// the dialog has no effect.
TTipoControllo TipoControlloDialogo(QWidget* w) {
  for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<QTableView*>(p)) return p == w ? TTipoControllo::Griglia : TTipoControllo::EditorGriglia;
  if (qobject_cast<QTreeView*>(w) || qobject_cast<QListView*>(w)) return TTipoControllo::AlberoOLista;
  // The parent test covers a part of the combo box, such as its line edit.
  if (qobject_cast<QComboBox*>(w) || (w && qobject_cast<QComboBox*>(w->parentWidget())))
    return TTipoControllo::LookupOCombo;
  return TTipoControllo::Altro;
}

void ImmagineSuFinestra(QPushButton* b, const QString& nome) {
  if (NewLook().UseNewLook()) NewLook().SetButtonImage(nome, b, b->palette().color(QPalette::Window));
}

}  // namespace

TfdlgBase::TfdlgBase(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Dialogo"));
  // A fixed dialog without border icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  Contenuto = new QWidget(this);
  Contenuto->setObjectName(QStringLiteral("Contenuto"));
  layout->addWidget(Contenuto, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  btOk = new QPushButton(QStringLiteral("&Esegui"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btAnnulla = new QPushButton(QStringLiteral("&Chiudi"), this);
  btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
  for (QPushButton* b : {btOk, btAnnulla}) {
    // Push buttons in a QDialog are auto-default, so without this Enter in a field could press one
    // of them.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  layout->addLayout(row);
  // Both accept and reject end in done, where the layout is saved. TfdlgSegnalazioni undoes this
  // connection by naming the same signal and slot, so change the two together.
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);

  PopupBitmap = new QMenu(this);
  const auto tasti = Qt::SHIFT | Qt::CTRL | Qt::ALT;
  mnuSalvabitmap = PopupBitmap->addAction(QStringLiteral("Salva immagine finestra"));
  mnuSalvabitmap->setShortcut(QKeySequence(tasti | Qt::Key_B));
  mnuSalvaPngInterno = PopupBitmap->addAction(QStringLiteral("Salva immagine finestra (interno)"));
  mnuSalvaPngInterno->setShortcut(QKeySequence(tasti | Qt::Key_I));
  // The actions belong to the menu; adding them to the dialog as well makes their shortcuts work
  // while the menu is closed.
  for (QAction* a : {mnuSalvabitmap, mnuSalvaPngInterno}) addAction(a);
  connect(mnuSalvabitmap, &QAction::triggered, this, [this] { SalvaImmagine(false); });
  connect(mnuSalvaPngInterno, &QAction::triggered, this, [this] { SalvaImmagine(true); });

  ScalaForm(this);
  ImmagineSuFinestra(btOk, QStringLiteral("Vari/Esegui"));
  ImmagineSuFinestra(btAnnulla, QStringLiteral("Vari/Uscita"));
}

void TfdlgBase::showEvent(QShowEvent* e) {
  Watch(this);
  // The class is known once built: the layout comes at the first show.
  if (!layoutLoaded_) {
    layoutLoaded_ = true;
    if (TXFormGridsAndPosManager::Instance().Initialized())
      TXFormGridsAndPosManager::Instance().LoadWindowsPosAndGrids(this);
  }
  QDialog::showEvent(e);
}

// Saves before QDialog::done hides the window. A dialog that was never shown has loaded no layout
// and so saves none.
void TfdlgBase::done(int r) {
  if (layoutLoaded_ && TXFormGridsAndPosManager::Instance().Initialized())
    TXFormGridsAndPosManager::Instance().SaveWindowsPosAndGrids(this);
  QDialog::done(r);
}

void TfdlgBase::Watch(QObject* object) {
  if (!object->isWidgetType()) return;
  // A dialog or pop-up opened under a control is a window of its own: its
  // keys are its own (Esc there closes it, not this window).
  if (object != this && static_cast<QWidget*>(object)->isWindow()) return;
  if (object != this) {
    // Removing first keeps a single filter per widget however often Watch passes, as it does at
    // each show.
    object->removeEventFilter(this);
    object->installEventFilter(this);
  }
  for (QObject* child : object->children()) Watch(child);
}

bool TfdlgBase::event(QEvent* e) {
  // The dialog has no filter on itself, so its direct children are noticed here; those added
  // deeper down are noticed in eventFilter.
  if (e->type() == QEvent::ChildAdded) Watch(static_cast<QChildEvent*>(e)->child());
  return QDialog::event(e);
}

bool TfdlgBase::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::ChildAdded) {
    Watch(static_cast<QChildEvent*>(e)->child());
    return false;
  }
  if (e->type() != QEvent::KeyPress) return false;
  auto* sender = qobject_cast<QWidget*>(watched);
  // A key that a control ignores is passed on to its parent, which has this filter too. Accepting
  // only the focused widget keeps one press from being handled again on its way up.
  if (!sender || sender != QApplication::focusWidget() || sender->window() != window()) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  return ChildKey(sender, key->key(), key->modifiers());
}

bool TfdlgBase::ChildKey(QWidget* focused, int key, Qt::KeyboardModifiers mods) {
  TContenitore tipo = TContenitore::Form;
  QWidget* contenitore = this;
  // The nearest container wins: a field in a panel on a page moves within the panel. The search
  // starts at the parent, so a focused page control is not its own container. `tipo` and
  // `contenitore` are set together, and the casts in the switch below depend on that.
  for (QWidget* p = focused->parentWidget(); p && p != this; p = p->parentWidget()) {
    if (dynamic_cast<TKDBPanel*>(p)) {
      tipo = TContenitore::Pannello;
      contenitore = p;
      break;
    }
    if (dynamic_cast<TKPageControl*>(p)) {
      tipo = TContenitore::PageControl;
      contenitore = p;
      break;
    }
  }
  // Without the settings object Enter is not a field move.
  const bool tastoEnter = IDatiINI() && IDatiINI()->TastoEnter;
  const TDecisioneTasto d = TastoDialogo(key, mods, TipoControlloDialogo(focused), tipo, tastoEnter);
  if (!d.consuma()) return false;
  if (d.ancheCarattere) {
    QKeyEvent enter(QEvent::KeyPress, key, Qt::NoModifier);
    // The control gets Enter before the focus moves. The filter is off for this one event;
    // otherwise it would come back to ChildKey and be sent again without end.
    focused->removeEventFilter(this);
    QCoreApplication::sendEvent(focused, &enter);
    focused->installEventFilter(this);
  }
  switch (d.azione) {
    case TAzioneTasto::PannelloAvanti: static_cast<TKDBPanel*>(contenitore)->DoKey(pkNextTab); break;
    case TAzioneTasto::PannelloIndietro: static_cast<TKDBPanel*>(contenitore)->DoKey(pkPriorTab); break;
    case TAzioneTasto::PaginaAvanti: static_cast<TKPageControl*>(contenitore)->SelectNext(true); break;
    case TAzioneTasto::PaginaIndietro: static_cast<TKPageControl*>(contenitore)->SelectNext(false); break;
    case TAzioneTasto::ControlloSuccessivo: Muovi(true); break;
    case TAzioneTasto::ControlloPrecedente: Muovi(false); break;
    default: return false;
  }
  return true;
}

void TfdlgBase::Muovi(bool avanti) { focusNextPrevChild(avanti); }

QString TfdlgBase::SalvaImmagine(bool interno) {
  const QString cartella = CartellaImmaginiFinestre();
  if (!QDir().mkpath(cartella)) return QString();
  // The name is that of the actual class, so a derived dialog gets a picture of its own, and
  // saving again replaces the earlier one.
  const QString file = FileImmagineFinestra(cartella, QString::fromLatin1(metaObject()->className()));
  // "(interno)": the client area; otherwise the dialog with its frame as the screen shows it.
  QPixmap picture = grab();
  if (!interno && windowHandle() && screen()) {
    const QRect frame = frameGeometry();
    const QPixmap screenPicture = screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    // A screen grab can come back null; the picture from grab() is then kept.
    if (!screenPicture.isNull()) picture = screenPicture;
  }
  return picture.save(file, "PNG") ? file : QString();
}

TfdlgBaseICO::TfdlgBaseICO(QWidget* owner) : TfdlgBase(owner) {
  AppIcon = new QLabel(this);
  AppIcon->setObjectName(QStringLiteral("AppIcon"));
  AppIcon->setPixmap(qApp->windowIcon().pixmap(32, 32));
  // Relies on the button row being the last item the base constructor put in the layout. Index 0
  // places the icon left of the stretch, away from the buttons.
  if (auto* h = qobject_cast<QBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout()))
    h->insertWidget(0, AppIcon);
}

TfdlgSegnalazioni::TfdlgSegnalazioni(QWidget* owner) : TfdlgBaseICO(owner) {
  auto* l = new QVBoxLayout(Contenuto);
  l->setContentsMargins(0, 0, 0, 0);
  PageControl = new TKPageControl(Contenuto);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  l->addWidget(PageControl);
  const int scala = GetScalaForm();
  for (int i = 0; i < 4; ++i) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPagina%1").arg(i + 1));
    auto* pl = new QVBoxLayout(page);
    auto* edit = new QTextEdit(page);
    edit->setObjectName(QStringLiteral("reMessaggio%1").arg(i + 1));
    edit->setReadOnly(true);
    edit->setLineWrapMode(QTextEdit::NoWrap);
    edit->setAcceptRichText(false);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // These editors are made after the base constructor has called ScalaForm, so their font is
    // enlarged here: at 150, 10 points become 15.
    if (scala > 100) {
      QFont f = edit->font();
      f.setPointSizeF(f.pointSizeF() * scala / 100.0);
      edit->setFont(f);
    }
    pl->addWidget(edit);
    tsPagina[size_t(i)] = page;
    reMessaggio[size_t(i)] = edit;
    PageControl->addTab(page, QString());
  }
  btOk->setText(QStringLiteral("&Appunti"));
  btOk->setToolTip(QStringLiteral("Copia in appunti"));
  btOk->setStatusTip(QStringLiteral("Copia il contenuto della segnalazione in appunti di Windows"));
  // Without this the copy button would also close the dialog.
  disconnect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btOk, &QPushButton::clicked, this, [this] { CopiaAppunti(); });
  btAnnulla->setDefault(true);
  if (NewLook().UseNewLook())
    NewLook().SetButtonImage(QStringLiteral("Altri/Note"), btOk, palette().color(QPalette::Window));
  resize(560, 400);
}

// An index is used only if it is both in the list and not above n. Page 1 takes its caption from
// testi[2] and its text from testi[3]. Unused pages are emptied as well as hidden, so a second
// call leaves no old text behind.
void TfdlgSegnalazioni::ImpostaSegnalazioni(const QString& titolo, const QStringList& testi, int n) {
  setWindowTitle(titolo);
  const std::array<bool, 4> visibili = PagineSegnalazioni(testi, n);
  for (int p = 0; p < 4; ++p) {
    const int c = 2 * p, t = c + 1;
    PageControl->setTabText(p, c < testi.size() && c <= n ? testi[c] : QString());
    reMessaggio[size_t(p)]->setPlainText(t < testi.size() && t <= n ? testi[t] : QString());
    PageControl->setTabVisible(p, visibili[size_t(p)]);
  }
  // Selects the first visible page, which need not be page 0 if its text is empty.
  for (int p = 0; p < 4; ++p)
    if (visibili[size_t(p)]) {
      PageControl->setCurrentIndex(p);
      break;
    }
}

void TfdlgSegnalazioni::CopiaAppunti() {
  const int attiva = PageControl->currentIndex();
  // Tests the index before it is used on reMessaggio. The pages were added in array order, so the
  // tab index is also the array index.
  const bool visibile = attiva >= 0 && PageControl->isTabVisible(attiva);
  QApplication::clipboard()->setText(visibile ? reMessaggio[size_t(attiva)]->toPlainText() : QString());
  MostraMessaggio(QStringLiteral("Le informazioni sono state copiate negli appunti di Windows. Adesso possono essere "
                                 "copiate nell'applicazione desiderata."),
                  mtInformation, {mbOK});
}

// Returns a reference to the one stored function, so a replacement assigned through it holds for
// later calls.
std::function<int(QDialog*)>& EseguiDialogoSegnalazioni() {
  static std::function<int(QDialog*)> run = [](QDialog* d) { return d->exec(); };
  return run;
}

void MostraSegnalazioni(QWidget* owner, const QString& titolo, const QStringList& testi, int n) {
  std::unique_ptr<TfdlgSegnalazioni> d(XCreaDialogo<TfdlgSegnalazioni>(QStringLiteral("TfdlgSegnalazioni"), owner));
  // The texts must be set before the run, because exec returns only when the dialog closes.
  d->ImpostaSegnalazioni(titolo, testi, n);
  EseguiDialogoSegnalazioni()(d.get());
}
