/*
 * Builds the application's MDI main window and routes its commands. Menu and button clicks run
 * through Guarded, which turns exceptions into messages, and then act on the active child, on the
 * data source that child announced through MDIGetFocus, or on hooks tested before use. Children
 * enter through AggiungiFiglio; once none is left, ChildrenChanged drops the data sources and
 * restores the exit hints. AggiornaFinestra brings session and settings into the widgets, and
 * leaving by Esci, Opzioni or CambioUtente ends in closeEvent. The constructor must create menus,
 * tool bar and status bar before the steps that use their widgets.
 */
#include "framework/shell/MdiMainBase.h"

#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XTable.h"
#include "framework/shell/BaseForms.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KGesStampanti.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/kAbout.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/MdiMainRules.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/OpzioniAppl.h"
#include "framework/shell/WebApp.h"
#include "framework/shell/XLoadSaveParamsManager.h"
#include "framework/shell/kIMainFN.h"
#include "framework/shell/XSpoolFolders.h"
#include "framework/shell/XScaleForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

// Set by the constructor. The destructor clears it only when it still points at the window being
// destroyed, so a later window that took its place stays registered.
TFMDIMainBase* g_mainWindow = nullptr;

// A steady clock in milliseconds, well above 0 so that the first move after
// the start processes messages.
qint64 DefaultTick() {
  static QElapsedTimer timer;
  if (!timer.isValid()) timer.start();
  return timer.elapsed() + 1000;
}
void DefaultProcess() { QCoreApplication::processEvents(); }

// The function is handed out by reference so that SetTickCount can replace it. Callers write
// TickCount()(): the first pair of brackets gets the clock, the second reads it.
std::function<qint64()>& TickCount() {
  static std::function<qint64()> tick = DefaultTick;
  return tick;
}

std::function<void()>& ProcessMessages() {
  static std::function<void()> process = DefaultProcess;
  return process;
}

const char kNeedsNoChildren[] = "E' necessario chiudere prima tutte le finestre dell'applicazione!";
const char kExitHint[] = "Esce|Esce dall'applicazione";
const char kCloseHint[] = "Chiudi|Chiude la finestra attiva";

bool Editing(const TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

}  // namespace

TFMDIMainBase* MainWindowBase() { return g_mainWindow; }

// An empty function brings the default back. The stored clock is therefore callable at any time;
// calling an empty std::function would throw.
void TFMDIMainBase::SetTickCount(std::function<qint64()> tick) {
  TickCount() = tick ? std::move(tick) : std::function<qint64()>(DefaultTick);
}
void TFMDIMainBase::SetProcessMessages(std::function<void()> process) {
  ProcessMessages() = process ? std::move(process) : std::function<void()>(DefaultProcess);
}

TFMDIMainBase::TFMDIMainBase(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FMDIMainBase"));
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setObjectName(QStringLiteral("MDIClient"));
  AboutDlg = new TAboutDlg(this);
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BuildFullerForm();
  ImpostaModalitaWeb(WebAppInstance().IsWeb());

  FIsRestarting = false;
  PulsantiPiatti();
  ProgressBarLastTick = 0;
  ScalaForm(this);

  // The background lies in the MDI area, behind the children.
  cIMGSfondo = new QLabel(mdiArea_->viewport());
  cIMGSfondo->setObjectName(QStringLiteral("cIMGSfondo"));
  cIMGSfondo->hide();
  CaricaSfondo(QCoreApplication::applicationFilePath());

  ApplicaTasti();
  kUltimaScelta.clear();
  kUltimaSceltaHelp.clear();
  XSpool().PathPubblica.clear();

  // Three quarters of the usable screen, divided before multiplying: a width of 1366 gives 341 * 3
  // = 1023. Without a screen the default geometry stays.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize s = screen->availableGeometry().size();
    setGeometry(0, 0, s.width() / 4 * 3, s.height() / 4 * 3);
  }
  g_mainWindow = this;
  BeforeAggiornaFinestra = nullptr;
  OnBeforeCambioUtente = nullptr;
  OnAfterCambioUtente = nullptr;
  KMenuForm = new TKMenu(this);
  MainMenuForm = KMenuForm;
  // A favourite added or organised in the menu form enables the favourites at once.
  KMenuForm->OnAfterSceltaRapida = [this] { AggiornaPreferiti(); };
  // A provisional value: AggiornaFinestra replaces it with the GestioneUtenti setting.
  MultiUser = true;
  UsaManTab = true;
  mnuLogin->setVisible(MultiUser);
  mnuPassword->setVisible(MultiUser);
  setWindowIcon(QApplication::windowIcon());
  setWindowTitle(QGuiApplication::applicationDisplayName());
  HintLabel->clear();
  mnuRecord->menuAction()->setVisible(false);
  ImpostaHint(SBExit, QString::fromUtf8(kExitHint));
  // buttonHints_ must hold the same text as the button. ApplyToolbarHints writes the hints again
  // from this map, so a hint set on the button alone would be lost at the next ApplySettings.
  buttonHints_[SBExit] = QString::fromUtf8(kExitHint);
  SavePosMenu = -1;
  Uscendo = false;
  setEnabled(false);  // the start-up enables it once the data modules exist

  // No sub-window signal has come yet at this point, so the direct call after the connection puts
  // the window in its state without children.
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { ChildrenChanged(); });
  ChildrenChanged();
}

// The sub-windows are deleted by the QWidget base destructor, when the members used by their
// destroyed handlers are already gone. That is why the connections to this object are cut here,
// while the window is still whole.
TFMDIMainBase::~TFMDIMainBase() {
  // The dashboard's manager goes before the frame it fills.
  if (tilesInitialised_ && PannelliTile().TerminaTiles) PannelliTile().TerminaTiles();
  // The children go with the base classes, after this part of the window.
  mdiArea_->disconnect(this);
  // Closed children still waiting for their deletion are no longer listed by the area.
  for (QMdiSubWindow* s : mdiArea_->findChildren<QMdiSubWindow*>()) s->disconnect(this);
  if (g_mainWindow == this) g_mainWindow = nullptr;
}

// Building ----------------------------------------------------------------------------

QAction* TFMDIMainBase::AddAction(QMenu* menu, const QString& name, const QString& text,
                                  const std::function<void()>& run) {
  QAction* a = menu->addAction(text);
  a->setObjectName(name);
  // The command is captured by value, as the parameter is gone by the time the action fires.
  // Guarded keeps exceptions from travelling through Qt's signal delivery, which does not support
  // them.
  connect(a, &QAction::triggered, this, [this, run] { Guarded(run); });
  return a;
}

void TFMDIMainBase::BuildMenus() {
  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuOpzioni = AddAction(mnuFile, QStringLiteral("mnuOpzioni"), QStringLiteral("&Opzioni..."), [this] { Opzioni(); });
  mnuImpostaStampante =
      AddAction(mnuFile, QStringLiteral("mnuImpostaStampante"), QStringLiteral("Imposta &stampante..."), [this] {
        if (hooks_.ImpostaStampante) hooks_.ImpostaStampante();
      });
  mnuGestioneStampanti =
      AddAction(mnuFile, QStringLiteral("mnuGestioneStampanti"), QStringLiteral("Associazione stampe / stampanti..."),
                [this] { MostraGestioneStampanti(); });
  mnuAnteprima = AddAction(mnuFile, QStringLiteral("mnuAnteprima"), QStringLiteral("Antep&rima di stampa"),
                           [this] { Stampa(true); });
  mnuStampa = AddAction(mnuFile, QStringLiteral("mnuStampa"), QStringLiteral("Stam&pa"), [this] { Stampa(false); });
  mnuSpool = AddAction(mnuFile, QStringLiteral("mnuSpool"), QStringLiteral("St&ampe di spool"), [this] {
    if (hooks_.ApriStampaSpool) hooks_.ApriStampaSpool();
  });
  mnuFile->addSeparator();
  mnuLogin =
      AddAction(mnuFile, QStringLiteral("mnuLogin"), QStringLiteral("&Login utente"), [this] { CambioUtente(); });
  mnuPassword = AddAction(mnuFile, QStringLiteral("mnuPassword"), QStringLiteral("Cambia pass&word"), [this] {
    if (hooks_.CambiaPassword) hooks_.CambiaPassword();
  });
  mnuFile->addSeparator();
  mnuChiudiFinestra =
      AddAction(mnuFile, QStringLiteral("mnuChiudiFinestra"), QStringLiteral("C&hiudi finestra"), [this] {
        if (QMdiSubWindow* s = mdiArea_->currentSubWindow()) s->close();
      });
  mnuEsci = AddAction(mnuFile, QStringLiteral("mnuEsci"), QStringLiteral("&Esci"), [this] { Esci(ExitSource::Menu); });
  // This goes through ExitSource::Menu, so unlike Esc it leaves the program even when children are
  // open.
  mnuEsci->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  // The state is worked out each time the menu opens. Opzioni and CambioUtente test the child
  // count again themselves, for calls that do not come through this menu.
  connect(mnuFile, &QMenu::aboutToShow, this, [this] {
    const bool none = MDIChildCount() == 0;
    mnuLogin->setEnabled(none);
    mnuOpzioni->setEnabled(none);
  });

  mnuRecord = menuBar()->addMenu(QStringLiteral("R&ecord"));
  mnuRecord->setObjectName(QStringLiteral("mnuRecord"));
  // Every record command gets its action from here and ends in EseguiComandoRecord, so the rules
  // about the dataset's state are kept in that one place.
  const auto record = [this](const char* name, const char* text, RecordCommand c) {
    return AddAction(mnuRecord, QString::fromLatin1(name), QString::fromUtf8(text),
                     [this, c] { EseguiComandoRecord(c); });
  };
  mnuPrimo = record("mnuPrimo", "&Primo", RecordCommand::First);
  mnuPrecedente = record("mnuPrecedente", "P&recedente", RecordCommand::Prior);
  mnuSuccessivo = record("mnuSuccessivo", "&Successivo", RecordCommand::Next);
  mnuUltimo = record("mnuUltimo", "&Ultimo", RecordCommand::Last);
  mnuRecord->addSeparator();
  mnuNuovo = record("mnuNuovo", "&Nuovo", RecordCommand::Insert);
  mnuElimina = record("mnuElimina", "&Elimina", RecordCommand::Delete);
  mnuModifica = record("mnuModifica", "&Modifica", RecordCommand::Edit);
  mnuSalva = record("mnuSalva", "Sal&va", RecordCommand::Post);
  mnuAnnulla = record("mnuAnnulla", "&Annulla", RecordCommand::Cancel);
  mnuRefresh = record("mnuRefresh", "Refres&h", RecordCommand::Refresh);
  mnuRecord->addSeparator();
  mnuDuplica = record("mnuDuplica", "&Duplica", RecordCommand::Duplica);
  mnuDuplica->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));

  mnuFinestra = menuBar()->addMenu(QStringLiteral("Fi&nestra"));
  mnuFinestra->setObjectName(QStringLiteral("mnuFinestra"));
  mnuSovrapponi =
      AddAction(mnuFinestra, QStringLiteral("mnuSovrapponi"), QStringLiteral("&Sovrapponi"), [this] { Sovrapponi(); });
  QMenu* affianca = mnuFinestra->addMenu(QStringLiteral("&Affianca"));
  affianca->setObjectName(QStringLiteral("mnuAffianca"));
  mnuVerticale = AddAction(affianca, QStringLiteral("mnuVerticale"), QStringLiteral("&Verticale"),
                           [this] { AffiancaVerticale(); });
  mnuOrizzontale = AddAction(affianca, QStringLiteral("mnuOrizzontale"), QStringLiteral("&Orizzontale"),
                             [this] { AffiancaOrizzontale(); });
  mnuDisponiIcone = AddAction(mnuFinestra, QStringLiteral("mnuDisponiIcone"), QStringLiteral("&Disponi icone"),
                              [this] { DisponiIcone(); });
  connect(mnuFinestra, &QMenu::aboutToShow, this, [this, affianca] {
    const bool any = MDIChildCount() > 0;
    for (QAction* a : {mnuSovrapponi, mnuVerticale, mnuOrizzontale, mnuDisponiIcone, affianca->menuAction()})
      a->setEnabled(any);
  });

  mnuAiuto = menuBar()->addMenu(QStringLiteral("&?"));
  mnuAiuto->setObjectName(QStringLiteral("mnuAiuto"));
  mnuInformazioni =
      AddAction(mnuAiuto, QStringLiteral("mnuInformazioni"), QStringLiteral("&Informazioni su..."), [] {});

  // The pop-up commands: F1 help (nothing here) and Esc.
  actLanciaHelp = new QAction(QStringLiteral("Lancial'Help"), this);
  actLanciaHelp->setObjectName(QStringLiteral("LancialHelp"));
  actLanciaHelp->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(actLanciaHelp);
  actUscitaESC = new QAction(QStringLiteral("UscitaESC"), this);
  actUscitaESC->setObjectName(QStringLiteral("UscitaESC"));
  actUscitaESC->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(actUscitaESC, &QAction::triggered, this, [this] { Guarded([this] { Esci(ExitSource::Esc); }); });
  addAction(actUscitaESC);
}

// The hint is stored as well as shown, so that ApplyToolbarHints can bring it back after the
// descriptions were switched off. Clicks go through Guarded, as for menu actions.
QToolButton* TFMDIMainBase::AddButton(const QString& name, const QString& hint, const std::function<void()>& run) {
  auto* b = new QToolButton(ButtonBar);
  b->setObjectName(name);
  ImpostaHint(b, hint);
  buttonHints_[b] = hint;
  connect(b, &QToolButton::clicked, this, [this, run] { Guarded(run); });
  ButtonBar->addWidget(b);
  return b;
}

void TFMDIMainBase::BuildToolBar() {
  ButtonBar = addToolBar(QStringLiteral("Pulsantiera"));
  ButtonBar->setObjectName(QStringLiteral("ButtonBar"));
  ButtonBar->setMovable(false);
  // Makes the handler for one event number. The focused widget is read at the click, not when the
  // bar is built; a QToolButton takes the focus by Tab and not by mouse, so a click leaves the
  // user's field focused.
  const auto focusedEvent = [this](int event) {
    return [this, event] {
      if (hooks_.EventiInterniControllo) hooks_.EventiInterniControllo(QApplication::focusWidget(), event);
    };
  };
  SBExit = AddButton(QStringLiteral("SBExit"), QString::fromUtf8(kExitHint), [this] { Esci(ExitSource::Button); });
  sbMenu =
      AddButton(QStringLiteral("sbMenu"), QStringLiteral("Menu|Menu principale"), [this] { mnuMenuClick(sbMenu); });
  sbMenuP = AddButton(QStringLiteral("sbMenuP"), QStringLiteral("Preferiti|Menu dei preferiti"),
                      [this] { mnuMenuClick(sbMenuP); });
  ButtonBar->addSeparator();
  sbVisualizza =
      AddButton(QStringLiteral("sbVisualizza"),
                QStringLiteral("Cambia visualizzazione|Passa dalla tabella alla scheda e viceversa"), [this] {
                  if (hooks_.CambiaVisualizzazione) hooks_.CambiaVisualizzazione(ActiveMDIChild());
                });
  // The "%" marks where the shortcut text goes. ApplicaTasti fills it in later in the constructor;
  // until then the raw text is in the hint.
  btnAnteprima = AddButton(QStringLiteral("btnAnteprima"), QStringLiteral("Anteprima%|Anteprima di stampa"),
                           [this] { Stampa(true); });
  btnStampa = AddButton(QStringLiteral("btnStampa"), QStringLiteral("Stampa%|Stampa"), [this] { Stampa(false); });
  sbSpool = AddButton(QStringLiteral("sbSpool"), QStringLiteral("Stampe di spool%|Apre le stampe di spool"), [this] {
    if (hooks_.ApriStampaSpool) hooks_.ApriStampaSpool();
  });
  ButtonBar->addSeparator();
  sbRicerca =
      AddButton(QStringLiteral("sbRicerca"), QStringLiteral("Trova%|Effettua ricerca sulla tabella"), focusedEvent(2));
  sbManut = AddButton(QStringLiteral("sbManut"), QStringLiteral("Manutenzione (Ctrl+W)"), focusedEvent(3));
  SbNavigation = AddButton(QStringLiteral("SbNavigation"), QStringLiteral("Naviga (Ctrl+D)"), focusedEvent(4));
  sbHelpC = AddButton(QStringLiteral("sbHelpC"), QStringLiteral("Help di campo (F1)"), focusedEvent(1));
  SBHelp = AddButton(QStringLiteral("SBHelp"), QStringLiteral("Help|Guida in linea"), [] {});
  ButtonBar->addSeparator();
  sbFileStore = AddButton(QStringLiteral("sbFileStore"), QStringLiteral("Gestione documenti allegati"), [] {});
  sbLeggiParametri = AddButton(QStringLiteral("sbLeggiParametri"), QStringLiteral("Importa parametri salvati"), [] {});
  sbSalvaParametri = AddButton(QStringLiteral("sbSalvaParametri"), QStringLiteral("Salva parametri correnti"), [] {});
  // These four start disabled and wait for the active child: AbilitaRicercaManutenzione turns on
  // the first three, AbilitaCambioVisualizzazione the last.
  sbRicerca->setEnabled(false);
  sbManut->setEnabled(false);
  SbNavigation->setEnabled(false);
  sbVisualizza->setEnabled(false);

  imgTabella = new QLabel(this);
  imgTabella->setObjectName(QStringLiteral("imgTabella"));
  imgTabella->hide();
  imgScheda = new QLabel(this);
  imgScheda->setObjectName(QStringLiteral("imgScheda"));
  imgScheda->hide();
}

void TFMDIMainBase::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBarPanel"));
  const auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  HintLabel = label("HintLabel");
  kHintCaption = label("kHintCaption");
  kHintCaption->setFrameShape(QFrame::Panel);
  kHintCaption->setMinimumWidth(120);
  kHintCaption->hide();
  cEsercizio = label("cEsercizio");
  cSysData = label("cSysData");
  ContainerUser = new QWidget(this);
  ContainerUser->setObjectName(QStringLiteral("ContainerUser"));
  auto* userLayout = new QHBoxLayout(ContainerUser);
  userLayout->setContentsMargins(0, 0, 0, 0);
  UserName = label("UserName");
  UserName->setMinimumWidth(120);
  // This limit is also the width to which AggiornaFinestra shortens the user's name.
  UserName->setMaximumWidth(240);
  userLayout->addWidget(UserName);

  Percentuale = new QWidget(this);
  Percentuale->setObjectName(QStringLiteral("Percentuale"));
  auto* progressLayout = new QHBoxLayout(Percentuale);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  CPercentuale = label("CPercentuale");
  ProgressBar = new QProgressBar(Percentuale);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  progressLayout->addWidget(CPercentuale);
  progressLayout->addWidget(ProgressBar, 1);
  Percentuale->hide();

  // The hint and the progress panel have the same stretch and take turns in the same space:
  // InizializzaProgressBar hides the one and shows the other, ChiudiProgressBar swaps them back.
  bar->addWidget(HintLabel, 1);
  bar->addWidget(Percentuale, 1);
  bar->addPermanentWidget(kHintCaption);
  bar->addPermanentWidget(cEsercizio);
  bar->addPermanentWidget(cSysData);
  bar->addPermanentWidget(ContainerUser);
}

// Spreads the configured keys over actions and hints. One print key gives three shortcuts: with
// F9, preview is F9, print Ctrl+F9 and spool Shift+F9. When it is 0 the three sequences stay
// empty, which removes the shortcuts the actions had.
void TFMDIMainBase::ApplicaTasti() {
  mnuPrecedente->setShortcut(keys_.Precedente);
  mnuSuccessivo->setShortcut(keys_.Successivo);
  QKeySequence preview, print, spool;
  if (keys_.Stampa != 0) {
    preview = QKeySequence(keys_.Stampa);
    print = QKeySequence(Qt::CTRL | keys_.Stampa);
    spool = QKeySequence(Qt::SHIFT | keys_.Stampa);
  }
  mnuAnteprima->setShortcut(preview);
  mnuStampa->setShortcut(print);
  mnuSpool->setShortcut(spool);
  for (auto [button, key] : {std::pair{sbSpool, spool}, std::pair{btnAnteprima, preview}, std::pair{btnStampa, print},
                             std::pair{sbRicerca, keys_.Ricerca}}) {
    // The hint with its "%" is saved the first time only. After the replacement the mark is gone
    // from buttonHints_, so a second call with other keys could not place the new text without
    // this template.
    if (!hintTemplates_.contains(button)) hintTemplates_.insert(button, buttonHints_.value(button));
    buttonHints_[button] = HintConTasto(hintTemplates_.value(button), key);
    ImpostaHint(button, buttonHints_[button]);
  }
}

// Hints ---------------------------------------------------------------------------

QString TFMDIMainBase::HintConTasto(const QString& hint, const QKeySequence& key) {
  // "Stampa%|Stampa" with Ctrl+P becomes "Stampa (Ctrl+P)|Stampa"; with no key the mark just
  // disappears and leaves "Stampa|Stampa".
  QString h = hint;
  const QString text = key.toString(QKeySequence::NativeText);
  h.replace(u'%', text.isEmpty() ? QString() : QStringLiteral(" (") + text + u')');
  return h;
}

// The part before "|" is the tool tip and the part after it the status text: "Chiudi|Chiude la
// finestra attiva" shows "Chiudi" beside the button. Without a bar both get the whole text.
void TFMDIMainBase::ImpostaHint(QWidget* w, const QString& hint) {
  const int bar = hint.indexOf(u'|');
  w->setToolTip(bar < 0 ? hint : hint.left(bar));
  w->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

void TFMDIMainBase::ImpostaHint(QAction* a, const QString& hint) {
  const int bar = hint.indexOf(u'|');
  a->setToolTip(bar < 0 ? hint : hint.left(bar));
  a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Switching the descriptions off clears only the tool tips. The status tips stay, so the status
// bar goes on describing the button under the mouse.
void TFMDIMainBase::ApplyToolbarHints() {
  for (auto it = buttonHints_.cbegin(); it != buttonHints_.cend(); ++it) {
    if (settings_.DescrizioniComandi)
      ImpostaHint(it.key(), it.value());
    else
      it.key()->setToolTip(QString());
  }
}

// Answers true when the text had to be cut. A text exactly as wide as the limit counts as too
// wide. Characters are dropped until the rest and the dots fit; if not even the dots fit, the
// result is "..." alone.
bool TFMDIMainBase::AggiustaCaption(int width, const QString& text, QString& out) const {
  const QFontMetrics fm(font());
  if (fm.horizontalAdvance(text) < width) {
    out = text;
    return false;
  }
  QString t = text;
  const QString dots = QStringLiteral("...");
  while (!t.isEmpty() && fm.horizontalAdvance(t + dots) >= width) t.chop(1);
  out = t + dots;
  return true;
}

void TFMDIMainBase::ShowKHint(QObject*, const QString& KHint) {
  kHintCaption->setHidden(KHint.isEmpty());
  if (KHint.isEmpty()) return;
  QString fitted;
  // The text must fit inside the frame, with 4 pixels to spare: a label 120 wide with a frame of 1
  // leaves 120 - 2 - 4 = 114. The whole hint goes to the tool tip only when it was cut.
  const int width = kHintCaption->width() - 2 * kHintCaption->frameWidth() - 4;
  const bool cut = AggiustaCaption(width, QStringLiteral(" ") + KHint, fitted);
  kHintCaption->setText(fitted);
  kHintCaption->setToolTip(cut ? QStringLiteral(" ") + KHint : QString());
}

bool TFMDIMainBase::event(QEvent* e) {
  // Answering true keeps the event from QMainWindow, which would show the tip as a temporary
  // status bar message and cover the labels placed there.
  if (e->type() == QEvent::StatusTip) {
    // The hint goes to the hint label, unless the progress bar stands there.
    if (Percentuale->isHidden()) HintLabel->setText(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  if (e->type() == QEvent::WindowActivate && MainMenuForm && !MainMenuForm->isHidden()) {
    // The main menu takes the focus back, without flicker.
    setUpdatesEnabled(false);
    MainMenuForm->setFocus();
    setUpdatesEnabled(true);
  }
  return QMainWindow::event(e);
}

// Background ----------------------------------------------------------------------

QString TFMDIMainBase::FileSfondo(const QString& programPath) {
  if (programPath.isEmpty()) return {};
  const QFileInfo program(programPath);
  // Only the last suffix is dropped, so "gest.v2.exe" looks for "gest.v2.bmp" and then
  // "gest.v2.jpg", beside the program. The first that exists is used.
  const QString base = program.path() + u'/' + program.completeBaseName();
  for (const char* ext : {".bmp", ".jpg"})
    if (QFileInfo::exists(base + QLatin1String(ext))) return base + QLatin1String(ext);
  return {};
}

// A missing file and one that cannot be read end the same way: the pixmap is null, the label is
// hidden and CentraSfondo does nothing.
void TFMDIMainBase::CaricaSfondo(const QString& programPath) {
  const QString file = FileSfondo(programPath);
  QPixmap picture;
  if (!file.isEmpty()) picture.load(file);
  cIMGSfondo->setPixmap(picture);
  cIMGSfondo->adjustSize();
  cIMGSfondo->setVisible(!picture.isNull());
  CentraSfondo();
}

void TFMDIMainBase::CentraSfondo() {
  if (cIMGSfondo->isHidden()) return;
  const QSize client = mdiArea_->viewport()->size();
  const QSize picture = cIMGSfondo->size();
  // Centred across, but with a third of the free height above: in an area 900 high, a picture of
  // 300 starts at 600 / 3 = 200.
  cIMGSfondo->move((client.width() - picture.width()) / 2, (client.height() - picture.height()) / 3);
  cIMGSfondo->lower();
}

void TFMDIMainBase::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // Menu kinds below 3 use a form laid over the client area between tool bar and status bar.
  // KMenuForm gets that area in screen coordinates; another form in MainMenuForm gets it in the
  // window's own coordinates.
  if (settings_.TipoOpenMenu < 3 && MainMenuForm) {
    const int top = ButtonBar->geometry().bottom() + 1;
    const int bottom = statusBar()->isHidden() ? height() : statusBar()->geometry().top();
    // In screen coordinates: the menu form is a window of its own.
    QRect area(mapToGlobal(QPoint(0, top)), QSize(width(), std::max(0, bottom - top)));
    if (KMenuForm && MainMenuForm == KMenuForm) {
      // Beside the start page the menu form keeps its own width, the page
      // starts right of it.
      if (!PanelWeb->isHidden()) {
        area.setWidth(2 * KMenuForm->width() + 10);
        AdattaPaginaWeb();
      }
      KMenuForm->ImpostaBounds(area);
    } else
      MainMenuForm->setGeometry(0, top, width(), std::max(0, bottom - top));
  }
  CentraSfondo();
}

// Children ------------------------------------------------------------------------

QMdiSubWindow* TFMDIMainBase::AggiungiFiglio(QWidget* child) {
  // Takes a child into the MDI area and ties its end to this window. WA_DeleteOnClose deletes it
  // some time after the close, so the handler below runs at the real deletion; by then a closed
  // child is hidden and MDIChildCount leaves it out.
  QMdiSubWindow* sub = mdiArea_->addSubWindow(child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  connect(sub, &QObject::destroyed, this, [this] {
    ChiudiMdiChild();
    ChildrenChanged();
    if (MDIChildCount() == 0) PannelliNessunFiglio();
  });
  child->show();
  sub->show();
  AttivaMdiChild();
  PannelliFiglioAttivo();
  ChildrenChanged();
  return sub;
}

int TFMDIMainBase::MDIChildCount() const {
  // A child that has closed is hidden until it is deleted, and no longer counts.
  int n = 0;
  for (QMdiSubWindow* s : mdiArea_->subWindowList())
    if (!s->isHidden()) ++n;
  return n;
}

QWidget* TFMDIMainBase::ActiveMDIChild() const {
  // currentSubWindow still names the last active child when another window, such as the menu form,
  // has the activation; activeSubWindow would answer null then.
  QMdiSubWindow* s = mdiArea_->currentSubWindow();
  return s && !s->isHidden() ? s->widget() : nullptr;
}

void TFMDIMainBase::ChildrenChanged() {
  const bool any = MDIChildCount() > 0;
  // Esc belongs to the children while there are any.
  actUscitaESC->setEnabled(!any);
  if (!any) {
    ImpostaHint(SBExit, QString::fromUtf8(kExitHint));
    buttonHints_[SBExit] = QString::fromUtf8(kExitHint);
    mnuChiudiFinestra->setEnabled(false);
    mnuRecord->menuAction()->setVisible(false);
    // The data sources belong to the children. Once the last child is gone, clearing these
    // pointers is what keeps EseguiComandoRecord and ChildStateChange from reaching a source that
    // no longer exists.
    DBMainNavRead = DBMainNavWrite = DBMainNavPost = DBMainNavPostX = DBMainNavWriteX = nullptr;
    DataSetBarre = nullptr;
    for (QAction* a : {mnuAnteprima, mnuStampa}) a->setEnabled(false);
    for (QToolButton* b : {btnAnteprima, btnStampa, sbVisualizza}) b->setEnabled(false);
  }
}

void TFMDIMainBase::Sovrapponi() { mdiArea_->cascadeSubWindows(); }

namespace {
// Picks the children that take part in tiling. Creation order keeps each child's place the same
// from one tiling to the next, whichever is active.
QList<QMdiSubWindow*> Tiled(QMdiArea* area) {
  QList<QMdiSubWindow*> list;
  for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
    if (!s->isHidden() && !s->isMinimized()) list << s;
  return list;
}
}  // namespace

void TFMDIMainBase::AffiancaVerticale() {
  // Side by side: each child as tall as the area.
  const QList<QMdiSubWindow*> list = Tiled(mdiArea_);
  if (list.isEmpty()) return;
  const QSize area = mdiArea_->viewport()->size();
  // The last child takes what the division leaves over: three children in a width of 1000 get 333,
  // 333 and 1000 - 666 = 334. showNormal comes first because a maximised child would not keep the
  // geometry set after it.
  const int n = static_cast<int>(list.size()), w = area.width() / n;
  for (int i = 0; i < n; ++i) {
    list[i]->showNormal();
    list[i]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
  }
}

void TFMDIMainBase::AffiancaOrizzontale() {
  // One above the other: each child as wide as the area.
  const QList<QMdiSubWindow*> list = Tiled(mdiArea_);
  if (list.isEmpty()) return;
  const QSize area = mdiArea_->viewport()->size();
  // As in AffiancaVerticale, the last child takes the remainder: three children in a height of 700
  // get 233, 233 and 234.
  const int n = static_cast<int>(list.size()), h = area.height() / n;
  for (int i = 0; i < n; ++i) {
    list[i]->showNormal();
    list[i]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
  }
}

void TFMDIMainBase::DisponiIcone() {
  // Minimised children in a row along the bottom.
  int x = 0;
  // Icons may differ in height, so each is placed by its own height to stand on the bottom edge,
  // starting where the previous one ends.
  const int bottom = mdiArea_->viewport()->height();
  for (QMdiSubWindow* s : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
    if (!s->isMinimized()) continue;
    s->move(x, bottom - s->height());
    x += s->width();
  }
}

// Child focus and the Record menu -------------------------------------------------------

void TFMDIMainBase::AbilitaRicercaManutenzione(bool Ricerca, bool Manutenzione, bool, bool Navigazione) {
  sbRicerca->setEnabled(Ricerca);
  sbManut->setEnabled(Manutenzione);
  // The navigation button follows the focused field as Ctrl+D does (internal event 4).
  SbNavigation->setEnabled(Navigazione);
}

void TFMDIMainBase::AbilitaCambioVisualizzazione(bool value) {
  QWidget* child = ActiveMDIChild();
  // The button needs all of these: the caller's wish, an active child, and a hook that says the
  // child has tables. With no hook set it stays disabled.
  sbVisualizza->setEnabled(value && child && hooks_.IsChildATabelle && hooks_.IsChildATabelle(child));
}

void TFMDIMainBase::MDIGetFocus(TDataSource* DataSource, bool Read, bool Post, bool Write) {
  AbilitaCambioVisualizzazione(true);
  // The cast gives null without a child and for one that is not a TXForm; in both cases, and for a
  // form with no print handler, the print commands are disabled.
  const auto* form = qobject_cast<const TXForm*>(ActiveMDIChild());
  const bool prints = form && static_cast<bool>(form->OnXStampa());
  for (QAction* a : {mnuAnteprima, mnuStampa}) a->setEnabled(prints);
  for (QToolButton* b : {btnAnteprima, btnStampa}) b->setEnabled(prints);
  // Called when a child gets the focus, to say which data source the record commands work on. The
  // same source is given to each role whose flag is set, and the other roles become null, so
  // nothing of the previous child stays behind.
  DataSetBarre = DataSource ? DataSource->DataSet() : nullptr;
  DBMainNavRead = Read ? DataSource : nullptr;
  DBMainNavWrite = DBMainNavWriteX = Write ? DataSource : nullptr;
  DBMainNavPost = DBMainNavPostX = Post ? DataSource : nullptr;
  // The Record menu shows only for a source that has a dataset which is not a TXMemTable.
  const bool record = DataSource && DataSource->DataSet() && !dynamic_cast<TXMemTable*>(DataSource->DataSet());
  mnuRecord->menuAction()->setVisible(record);
  if (record)
    for (TDataSource* nav : {DBMainNavRead, DBMainNavWrite, DBMainNavPost, DBMainNavPostX, DBMainNavWriteX})
      if (nav) {
        // One call is enough: ChildStateChange ignores its argument and works everything out from
        // the stored sources. With no role assigned the menu keeps its previous states.
        ChildStateChange(nav);
        break;
      }
  // From here the exit button closes the child, as Esci does for ExitSource::Button, so its hint
  // changes with it. ChildrenChanged puts the exit hint back after the last child.
  ImpostaHint(SBExit, QString::fromUtf8(kCloseHint));
  buttonHints_[SBExit] = QString::fromUtf8(kCloseHint);
  mnuChiudiFinestra->setEnabled(true);
  cIMGSfondo->lower();
  PannelliFiglioAttivo();
}

void TFMDIMainBase::ChildStateChange(TDataSource*) {
  // Sets the record commands from three roles: moving and refreshing follow the read dataset, save
  // and cancel the post dataset, and new, delete, edit and duplicate the write dataset. A missing
  // role disables its commands.
  const TDataSet* read = DBMainNavRead ? DBMainNavRead->DataSet() : nullptr;
  const TDataSet* post = DBMainNavPost ? DBMainNavPost->DataSet() : nullptr;
  TDataSet* write = DBMainNavWrite ? DBMainNavWrite->DataSet() : nullptr;
  // This test also stands for the null check: the lines below call Bof and Eof only when it is
  // true.
  const bool browse = read && read->Active();
  mnuPrimo->setEnabled(browse && !read->Bof());
  mnuPrecedente->setEnabled(browse && !read->Bof());
  mnuSuccessivo->setEnabled(browse && !read->Eof());
  mnuUltimo->setEnabled(browse && !read->Eof());
  const bool saving = Editing(post);
  mnuSalva->setEnabled(saving);
  mnuAnnulla->setEnabled(saving);
  const bool canNew = write && write->Active() && write->CanModify();
  mnuNuovo->setEnabled(canNew);
  mnuElimina->setEnabled(canNew && !write->IsEmpty());
  // Edit is refused while the post dataset is already editing or inserting, and on an empty table
  // there is no record to open.
  mnuModifica->setEnabled(canNew && !saving && !write->IsEmpty());
  mnuRefresh->setEnabled(browse);
  // The cast of a null pointer gives null, so without a write source, or with one that is not a
  // TXTable, duplicating is disabled.
  const auto* table = dynamic_cast<const TXTable*>(write);
  mnuDuplica->setEnabled(table && table->UsaDuplicaRecord());
}

void TFMDIMainBase::EseguiComandoRecord(RecordCommand command) {
  // Commands go to the read dataset, also those that change data. Without it nothing happens.
  TDataSet* ds = DBMainNavRead ? DBMainNavRead->DataSet() : nullptr;
  if (!ds) return;
  // While a record is being edited only saving or cancelling it goes through.
  if (Editing(ds) && command != RecordCommand::Post && command != RecordCommand::Cancel) return;
  switch (command) {
    case RecordCommand::First: ds->First(); break;
    case RecordCommand::Prior: ds->Prior(); break;
    case RecordCommand::Next: ds->Next(); break;
    case RecordCommand::Last: ds->Last(); break;
    case RecordCommand::Insert: ds->Insert(); break;
    case RecordCommand::Delete:
      if (MostraMessaggio(QStringLiteral("Eliminare il record corrente?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes)
        ds->Delete();
      break;
    case RecordCommand::Edit: ds->Edit(); break;
    case RecordCommand::Post: ds->Post(); break;
    case RecordCommand::Cancel: ds->Cancel(); break;
    case RecordCommand::Refresh: ds->Refresh(); break;
    // Only a TXTable can duplicate a record; for other datasets the command does nothing.
    case RecordCommand::Duplica:
      if (auto* table = dynamic_cast<TXTable*>(ds)) table->DuplicaRecord(false);
      break;
  }
  // A command moves the position or changes the state, so the menu is worked out again. If the
  // command throws, this is skipped and the exception goes up to Guarded.
  ChildStateChange(DBMainNavRead);
}

void TFMDIMainBase::Stampa(bool Anteprima) {
  auto* form = qobject_cast<TXForm*>(ActiveMDIChild());
  // A web client has no preview: the request prints.
  if (modalitaWeb_) Anteprima = false;
  if (form && form->OnXStampa()) form->OnXStampa()(Anteprima);
}

void TFMDIMainBase::SceltaMenu(const QString&, const QString&) {}

// Progress -------------------------------------------------------------------------

void TFMDIMainBase::InizializzaProgressBar(int Max, const QString& Testo) {
  // A total of 0 is turned away because a QProgressBar with the range 0 to 0 shows an endless busy
  // bar.
  if (Max <= 0) {
    Percentuale->hide();
    return;
  }
  HintLabel->clear();
  CPercentuale->setText(QStringLiteral(" ") + Testo + QStringLiteral("   "));
  ProgressBar->setRange(0, Max);
  HintLabel->hide();
  Percentuale->show();
  ProgressBar->setValue(0);
}

// Moves the bar and lets the window repaint during long work. Events are processed only when more
// than 250 ms have passed: after a run at 1000, a call at 1250 does nothing more and one at 1251
// processes them. The user's actions can run inside this call too.
void TFMDIMainBase::PosizioneProgressBar(int Posizione) {
  if (Percentuale->isHidden()) return;
  ProgressBar->setValue(Posizione);
  const qint64 now = TickCount()();
  if (now - ProgressBarLastTick > 250) {
    // The time is stored before the events run, so a nested call made from one of them does not
    // process events again straight away.
    ProgressBarLastTick = now;
    ProcessMessages()();
  }
}

void TFMDIMainBase::ChiudiProgressBar() {
  Percentuale->hide();
  HintLabel->show();
}

// Refresh ----------------------------------------------------------------------------

void TFMDIMainBase::ApplySettings() {
  // Brings settings_ into the widgets and can be repeated at will: AggiornaFinestra calls it after
  // a session change and Opzioni after the dialog.
  AutoEdit = settings_.ModificaAutomatica;
  statusBar()->setVisible(settings_.VisualizzaStatusBar);
  ApplyToolbarHints();
  // The user's data show only when the option asks for them and user management is on, so
  // AggiornaFinestra sets MultiUser before it calls this.
  const bool user = settings_.VisualizzaUtente && MultiUser;
  ContainerUser->setVisible(user);
  cSysData->setVisible(user);
  cEsercizio->setVisible(user);
  mdiArea_->setBackground(settings_.ColoreSfondo.isValid() ? QBrush(settings_.ColoreSfondo)
                                                           : QBrush(palette().color(QPalette::Dark)));
  mdiArea_->viewport()->update();
}

void TFMDIMainBase::AggiornaFinestra(bool InitDataBase, TXDatabase* connection) {
  // The docked panels first: their failures are this refresh's.
  if (FMainMenuFrame && PannelliTile().InizializzaMenu) PannelliTile().InizializzaMenu(FMainMenuFrame);
  ImpostaPannelloMenu();
  ImpostaPannelloTile();
  if (SBTiles->isVisible() && FTileFrame && connection && !tilesInitialised_ && PannelliTile().InizializzaTiles) {
    // The tiles are set up once per window, and the destructor uses the flag to end them. It is
    // set after the call, so a failure that throws leaves the next refresh free to try again.
    PannelliTile().InizializzaTiles(FTileFrame, connection);
    tilesInitialised_ = true;
  }
  if (hooks_.CancellaAutoLogin) hooks_.CancellaAutoLogin();
  // Runs before session_ and most settings are read below, so what the callback changes in them is
  // already used by this refresh.
  if (BeforeAggiornaFinestra) BeforeAggiornaFinestra(this, InitDataBase);
  MultiUser = settings_.GestioneUtenti;
  if (hooks_.ApplicaImpostazioniControlli) hooks_.ApplicaImpostazioniControlli();
  PublicSpool = session_.PublicSpool;
  XSpool().PathPubblica = session_.PublicSpool;
  setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(" - ") + session_.DescrizioneDitta);
  QString fitted;
  // Measured against the maximum width, not the present one, because the label can grow up to it.
  // The tool tip has the full name, and only when the label does not.
  const bool cut = AggiustaCaption(UserName->maximumWidth(), QStringLiteral(" ") + session_.NomeUtente, fitted);
  UserName->setText(fitted);
  UserName->setToolTip(cut ? session_.NomeUtente : QString());
  // In Qt "MM" is the month and "mm" the minutes. An invalid date leaves the label empty.
  cSysData->setText(session_.DataLavoro.isValid() ? session_.DataLavoro.toString(QStringLiteral("dd/MM/yyyy"))
                                                  : QString());
  ApplySettings();
  // Comes after ApplySettings so that the tiles are refreshed under the new settings, and only if
  // they have been set up.
  if (NewLook().UseTileDashboard() && SBTiles->isVisible() && PannelliTile().AvviaAggiornamentoTile &&
      tilesInitialised_)
    PannelliTile().AvviaAggiornamentoTile();
  AggiornaVociServizio();
  ImpostaVociHelp();
  CaricaMenuUtilita(MUtilita);
  ImpostaMenu();
  if (isVisible()) setMinimumSize(DimensioneMinimaFinestra());
}

void TFMDIMainBase::PulsantiPiatti() {
  for (QToolButton* b : ButtonBar->findChildren<QToolButton*>()) b->setAutoRaise(true);
}

void TFMDIMainBase::AggiornaImmaginiPulsanti() {
  // Without the new look the buttons and logos keep the pictures they have.
  if (!NewLook().UseNewLook()) return;
  const QColor transparent = ButtonBar->palette().color(QPalette::Button);
  const std::pair<QToolButton*, const char*> pictures[] = {
      {SBExit, "Toolbar/Uscita"},     {sbMenu, "Toolbar/Menu"},
      {sbMenuP, "Toolbar/Preferiti"}, {sbVisualizza, "Toolbar/Maschera"},
      {sbRicerca, "Toolbar/Ricerca"}, {sbManut, "Toolbar/CtrlW"},
      {sbSpool, "Toolbar/Spool"},     {btnAnteprima, "Toolbar/Anteprima"},
      {btnStampa, "Toolbar/Stampa"}};
  for (const auto& [button, name] : pictures) {
    button->setProperty("NumGlyphs", 2);
    NewLook().SetButtonImage(QString::fromLatin1(name), button, transparent);
  }
  const std::pair<QToolButton*, const char*> more[] = {{SbNavigation, "Toolbar/Navigazione"},
                                                       {sbFileStore, "Toolbar/Allegati"},
                                                       {sbLeggiParametri, "Toolbar/LoadPar"},
                                                       {sbSalvaParametri, "Toolbar/SavePar"},
                                                       {sbHelpC, "Toolbar/HelpCampo"},
                                                       {SBHelp, "Toolbar/Help"},
                                                       {SBTiles, "Toolbar/Tiles"}};
  for (const auto& [button, name] : more) {
    button->setProperty("NumGlyphs", 2);
    NewLook().SetButtonImage(QString::fromLatin1(name), button, transparent);
  }
  // One pixmap serves all the labels in turn. setPixmap keeps its own implicitly shared copy, so
  // filling the variable again does not change a label set before.
  QPixmap picture;
  NewLook().Loghi().AssignTo(QStringLiteral("ZT4"), picture);
  ZT4LogoImage->setPixmap(picture);
  ZT4LogoImage->adjustSize();
  NewLook().Loghi().AssignTo(QStringLiteral("Brevanta"), picture);
  BrevantaLogoImage->setPixmap(picture);
  BrevantaLogoImage->adjustSize();
  NewLook().Buttons().AssignTo(QStringLiteral("Toolbar/Maschera"), picture, transparent);
  imgScheda->setPixmap(picture);
  NewLook().Buttons().AssignTo(QStringLiteral("Toolbar/Griglia"), picture, transparent);
  imgTabella->setPixmap(picture);
}

// Exit, options, user change ---------------------------------------------------------------

void TFMDIMainBase::Esci(ExitSource source) {
  // close() can open the confirmation and process events, during which another exit command may
  // arrive; Uscendo makes that one return at once. It is reset at the end because the user may
  // refuse and stay.
  if (Uscendo || QCoreApplication::closingDown()) return;
  // With two children open, the button closes the current one and stops, Esc does nothing, and the
  // menu command goes on to end the program.
  if (MDIChildCount() > 0) {
    if (source == ExitSource::Button) {
      if (QMdiSubWindow* s = mdiArea_->currentSubWindow()) s->close();
      return;
    }
    if (source == ExitSource::Esc) return;
  }
  Uscendo = true;
  close();
  Uscendo = false;
}

void TFMDIMainBase::closeEvent(QCloseEvent* e) {
  // The question is asked only when the option is on, and anything but yes keeps the window open.
  // Opzioni and CambioUtente switch the option off before closing for a restart, so no question
  // can stop it.
  if (settings_.ConfermaUscita && MostraMessaggio(QStringLiteral("Si desidera terminare l'applicazione ?"),
                                                  mtConfirmation, {mbYes, mbNo}, 0) != mrYes) {
    e->ignore();
    return;
  }
  // Every child goes, without asking it: the program is ending.
  for (QMdiSubWindow* s : mdiArea_->subWindowList()) {
    // Deleting passes by the child's own closeEvent, so no child can refuse. The loop goes over a
    // list of its own, which does not shrink when the area loses a sub-window.
    delete s;
    ProcessMessages()();
  }
  // A failure while saving is shown but does not keep the program open: Guarded returns normally
  // and the close is accepted.
  Guarded([this] { SalvaImpostazioniChiusura(); });
  e->accept();
}

void TFMDIMainBase::Opzioni() {
  if (MDIChildCount() > 0) throw XException(QString::fromUtf8(kNeedsNoChildren));
  // Read before the dialog runs, because the dialog can change the same data; the comparison
  // further down needs the old kind.
  const int tipoPrima = IDatiINI() ? IDatiINI()->TipoOpenMenu : settings_.TipoOpenMenu;
  bool restart = false;
  // A hook here replaces the whole dialog and only reports whether a restart is wanted; the
  // copying and storing in the other branch are then not done.
  if (hooks_.Opzioni) {
    restart = hooks_.Opzioni(this);
  } else {
    std::unique_ptr<TOpzioni> dlg(OpzioniFRM ? OpzioniFRM(this) : new TOpzioni(this));
    const int result = OpzioniHooks().Run ? OpzioniHooks().Run(*dlg) : dlg->exec();
    restart = dlg->FRestartRequired;
    // After OK the options are the user's: stored now, not only before a restart.
    if (result == QDialog::Accepted && IDatiINI()) {
      ImpostazioniDaDatiINI(*IDatiINI());
      // The write is left out when a restart can follow, since that path stores the data itself
      // further down, after the panel widths have been noted.
      if (hooks_.ScriviDatiUtente && !(restart && hooks_.ProgrammaRiavvioEsiste && hooks_.ProgrammaRiavvioEsiste()))
        hooks_.ScriviDatiUtente();
    }
  }
  ApplySettings();
  // A changed menu kind shows the tile menu again from its root; the panels follow the new settings.
  const int tipoDopo = IDatiINI() ? IDatiINI()->TipoOpenMenu : settings_.TipoOpenMenu;
  if (tipoDopo != tipoPrima && FMainMenuFrame && PannelliTile().InizializzaMenu)
    PannelliTile().InizializzaMenu(FMainMenuFrame);
  ImpostaPannelloMenu();
  ImpostaPannelloTile();
  ShowPaginaWeb();
  // The order matters: the widths are noted first so that the write includes them, and the window
  // closes only after the restart was started. If starting it fails, the window stays open.
  if (restart && hooks_.ProgrammaRiavvioEsiste && hooks_.ProgrammaRiavvioEsiste()) {
    FIsRestarting = true;
    MemorizzaLarghezzePannelli();
    if (hooks_.ScriviDatiUtente) hooks_.ScriviDatiUtente();
    if (hooks_.RiavviaApplicazione && hooks_.RiavviaApplicazione()) {
      settings_.ConfermaUscita = false;
      close();
    }
  }
}

void TFMDIMainBase::ImpostazioniDaDatiINI(const TIDatiINI& dati) {
  settings_.GestioneUtenti = dati.GestioneUtenti;
  settings_.ModificaAutomatica = dati.ModificaAutomatica;
  settings_.VisualizzaStatusBar = dati.VisualizzaStatusBar;
  settings_.DescrizioniComandi = dati.DescrizioniComandi;
  settings_.VisualizzaUtente = dati.VisualizzaUtente;
  settings_.ConfermaUscita = dati.ConfermaUscita;
  settings_.TipoOpenMenu = dati.TipoOpenMenu;
  // The colour is kept twice: here as a QColor made from what the getter answers, for painting,
  // and in Colore as the stored field itself.
  settings_.ColoreSfondo = QColor::fromRgb(ColoreRGB(dati.GetColoreSfondo()));
  settings_.HideMenu = dati.HideMenu;
  settings_.TipoDashboard = dati.TipoDashboard;
  settings_.DisattivaPaginaWebUtente = dati.DisattivaPaginaWebUtente;
  settings_.MenuWidth = dati.MenuWidth;
  settings_.DashboardWidth = dati.DashboardWidth;
  settings_.MenuUtilita = dati.MenuUtilita;
  settings_.Colore = dati.ColoreSfondo;
}

// Fits the menu buttons, the menu entries and the standard menu to the menu kind. IDatiINI is
// preferred when there is one, with settings_ as the fallback.
void TFMDIMainBase::ImpostaMenu() {
  const int tipo = IDatiINI() ? IDatiINI()->TipoOpenMenu : settings_.TipoOpenMenu;
  const TXStatoMenu stato = StatoPulsantiMenu(tipo, XMenu().FavoritesItem() != nullptr);
  sbMenu->setEnabled(stato.Menu);
  // Enabled by kind alone at first, because the entry's visibility and the separator below are
  // taken from this state. For kinds under 3 the end of the method then enables it by whether
  // there are favourites, which leaves the entry visible but greyed.
  sbMenuP->setEnabled(tipo < 3);
  mnuMenu->setEnabled(sbMenu->isEnabled());
  mnuMenu->setVisible(sbMenu->isEnabled());
  mnuMenuP->setEnabled(sbMenuP->isEnabled());
  mnuMenuP->setVisible(sbMenuP->isEnabled());
  SepMenu->setVisible(sbMenu->isEnabled() || sbMenuP->isEnabled());
  if (KMenuForm) {
    if (tipo > 2) KMenuForm->hide();
    // The place just after the File menu: with File at index 0 this is 1. Kind 3 builds the
    // standard menu there; other kinds remove it from there.
    const int posizione = int(menuBar()->actions().indexOf(mnuFile->menuAction())) + 1;
    if (tipo == 3)
      KMenuForm->InitStandardMenu(menuBar(), posizione);
    else
      KMenuForm->PulisciStandardMenu(menuBar(), posizione);
  }
  if (tipo < 3) {
    sbMenuP->setEnabled(stato.Preferiti);
    mnuMenuP->setEnabled(stato.Preferiti);
  }
  MDIChildClose();
}

void TFMDIMainBase::AbilitaPulsantiParametri() {
  TXLoadSaveParamsManager* m = LoadSaveParamsManagerAttivo();
  QWidget* child = ActiveMDIChild();
  const bool salva = m && child && m->ConsentiSalvataggio(child);
  sbSalvaParametri->setEnabled(salva);
  // The manager and the child are used only when salva is true, which already means that neither
  // is null.
  sbLeggiParametri->setEnabled(salva && m->EsistonoParametriSalvati(child));
}

// The "::" picks the free function of the same name; without it the name would mean this method.
void TFMDIMainBase::MostraGestioneStampanti() { ::MostraGestioneStampanti(this); }

void TFMDIMainBase::CambioUtente() {
  if (MDIChildCount() > 0) throw XException(QString::fromUtf8(kNeedsNoChildren));
  // The favourites go back into the session's list before the user's data are written and before
  // the login can bring in another user.
  if (XMenu().UserData()) XMenu().SaveFavorites();
  // The panels' widths go with the user's settings before another user logs in.
  MemorizzaLarghezzePannelli();
  // Writing needs an open login database; without a connection the user change goes on and nothing
  // is stored.
  if (hooks_.ScriviDatiUtente && loginDatabase_ && loginDatabase_->Connected()) hooks_.ScriviDatiUtente();
  if (OnBeforeCambioUtente) OnBeforeCambioUtente();
  // With no login hook this counts as a login that failed. The window then stays open and
  // OnAfterCambioUtente runs, which it does only on this path.
  const bool logged = hooks_.EseguiLogin ? hooks_.EseguiLogin() : false;
  if (!logged) {
    if (OnAfterCambioUtente) OnAfterCambioUtente();
    return;
  }
  // A failed restart is reported, but the window closes all the same: the new user is already
  // logged in, and this window was set up for the previous one.
  if (!hooks_.RiavviaApplicazione || !hooks_.RiavviaApplicazione())
    MostraMessaggio(QStringLiteral("Non è stato possibile riavviare automaticamente l'applicazione!\r\n"
                                   "Occorre effettuare un nuovo avvio manuale."),
                    mtWarning, {mbOK});
  settings_.ConfermaUscita = false;
  FIsRestarting = true;
  close();
}

// Exceptions ---------------------------------------------------------------------------

void TFMDIMainBase::MostraEccezione(const std::exception& e) {
  // EAbort ends an operation without a message. For the others, override cursors are stacked, so
  // the loop below restores them all; a single restore could leave a wait cursor over the message.
  if (dynamic_cast<const EAbort*>(&e)) return;
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  QString text;
  // Tested first, because a duplicate key error may also be an XException, and the next branch
  // would then show its own text instead of this one. Without a login database the test is
  // skipped.
  if (loginDatabase_ && loginDatabase_->IsDuplicateKeyError(e))
    text = QStringLiteral("Chiave duplicata: impossibile salvare il record");
  else if (const auto* xe = dynamic_cast<const XException*>(&e))
    text = xe->Message();
  else
    text = QString::fromUtf8(e.what());
  MostraMessaggio(text, mtError, {mbOK});
}

// Runs a step and shows what it throws. It then returns normally, so the caller cannot tell that
// the step failed. Exceptions not derived from std::exception pass through.
void TFMDIMainBase::Guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    MostraEccezione(e);
  }
}
