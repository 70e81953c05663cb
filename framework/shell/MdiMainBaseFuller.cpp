// The main window's fuller form: the docked tile menu and dashboard beside
// the MDI area, the menu kinds, the utilities menu, the service entries and
// the knowledge base, what is saved on close. The rules are the plain
// functions of MdiMainRules.h.
#include "framework/shell/MdiMainBase.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/MdiMainRules.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/kAbout.h"
#include "framework/shell/kIMainFN.h"
#include "framework/shell/kMenuUtil.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stored in the data of the fixed entries of the utilities menu. CaricaMenuUtilita keeps the
// actions with this value and deletes the others, so a new fixed entry must carry it too.
constexpr int kTagFisso = 999;
const char kKnowBaseKey[] = "Software\\Brevanta\\ZT4KnowBase";
const char kImportKey[] = "\\SOFTWARE\\Brevanta\\ZT4Import";

}  // namespace

// The one shared set of callbacks that create, initialise and end the docked menu and the
// dashboard. It is built at the first call, and a callback may be unset, so the callers here test
// each one before using it.
TXPannelliTile& PannelliTile() {
  static TXPannelliTile panels;
  return panels;
}

// Runs once the base form is there: it uses mdiArea_, ButtonBar, SBHelp, actLanciaHelp and the
// File, Window and Help menus without testing them. Side panels, dashboard button and service
// entries are created hidden; ImpostaPannelli, ImpostaPannelloTile and AggiornaVociServizio decide
// later what shows.
void TFMDIMainBase::BuildFullerForm() {
  // The MDI area between the two side panels, each with its splitter handle.
  PannelliSplitter = new QSplitter(Qt::Horizontal, this);
  PannelliSplitter->setObjectName(QStringLiteral("PannelliSplitter"));
  // A panel dragged to nothing would still count as open in MenuPanelVisible and
  // DashboardPanelVisible; this way a panel disappears only by being hidden.
  PannelliSplitter->setChildrenCollapsible(false);
  // A widget created with the splitter as parent joins it at once, so the order of creation fixes
  // the positions: menu 0, centre 1, dashboard 2. SetPanelWidth, the stretch factors and the
  // handles below rely on them.
  MainMenuContainerPanel = new QWidget(PannelliSplitter);
  MainMenuContainerPanel->setObjectName(QStringLiteral("MainMenuContainerPanel"));
  MainMenuContainerPanel->setMinimumWidth(ScalaDimensione(200));
  auto* menuLayout = new QVBoxLayout(MainMenuContainerPanel);
  menuLayout->setContentsMargins(0, 0, 0, 0);
  auto* centre = new QWidget(PannelliSplitter);
  centre->setObjectName(QStringLiteral("MDIContainer"));
  auto* centreLayout = new QVBoxLayout(centre);
  centreLayout->setContentsMargins(0, 0, 0, 0);
  centreLayout->setSpacing(0);
  mdiArea_->setParent(centre);
  // The start page lies over the MDI area, which is empty while it shows; it
  // takes the area's background (no fill of its own).
  PanelWeb = new QWidget(mdiArea_->viewport());
  PanelWeb->setObjectName(QStringLiteral("PanelWeb"));
  auto* webLayout = new QVBoxLayout(PanelWeb);
  webLayout->addStretch(1);
  lblPaginaWeb = new QLabel(PanelWeb);
  lblPaginaWeb->setObjectName(QStringLiteral("lblPaginaWeb"));
  lblPaginaWeb->setTextFormat(Qt::PlainText);
  lblPaginaWeb->setAlignment(Qt::AlignCenter);
  lblPaginaWeb->setWordWrap(true);
  webLayout->addWidget(lblPaginaWeb);
  btnApriPaginaWeb = new QToolButton(PanelWeb);
  btnApriPaginaWeb->setObjectName(QStringLiteral("btnApriPaginaWeb"));
  btnApriPaginaWeb->setText(QStringLiteral("Apri pagina informativa"));
  ImpostaHint(btnApriPaginaWeb, QStringLiteral("Apri pagina informativa|Apre la pagina informativa nel browser"));
  connect(btnApriPaginaWeb, &QToolButton::clicked, this, [this] { Guarded([this] { ApriPaginaWeb(); }); });
  webLayout->addWidget(btnApriPaginaWeb, 0, Qt::AlignHCenter);
  webLayout->addStretch(2);
  PanelWeb->hide();
  // No layout manages PanelWeb inside the viewport, so its size is set by hand; eventFilter sees
  // the viewport's resizes and calls AdattaPaginaWeb.
  mdiArea_->viewport()->installEventFilter(this);
  centreLayout->addWidget(mdiArea_, 1);
  TileContainerPanel = new QWidget(PannelliSplitter);
  TileContainerPanel->setObjectName(QStringLiteral("TileContainerPanel"));
  TileContainerPanel->setMinimumWidth(ScalaDimensione(220));
  auto* tileLayout = new QVBoxLayout(TileContainerPanel);
  tileLayout->setContentsMargins(0, 0, 0, 0);
  // Only the centre has a stretch factor, so when the window is resized the MDI area takes up the
  // difference and the side panels keep their widths.
  PannelliSplitter->setStretchFactor(0, 0);
  PannelliSplitter->setStretchFactor(1, 1);
  PannelliSplitter->setStretchFactor(2, 0);
  // Handle i lies to the left of widget i, so handle 1 is between menu and centre and handle 2
  // between centre and dashboard.
  MainMenuSplitter = PannelliSplitter->handle(1);
  MainMenuSplitter->setObjectName(QStringLiteral("MainMenuSplitter"));
  TileSplitter = PannelliSplitter->handle(2);
  TileSplitter->setObjectName(QStringLiteral("TileSplitter"));
  MainMenuContainerPanel->hide();
  TileContainerPanel->hide();
  setCentralWidget(PannelliSplitter);
  // Both panels are hidden by now, so these calls only record the default widths.
  // ImpostaPannelloMenu and ImpostaPannelloTile replace them when a larger width than the minimum
  // was saved.
  SetPanelWidth(MainMenuContainerPanel, 300);
  SetPanelWidth(TileContainerPanel, 240);

  // The toolbar's additions, right of the other buttons.
  auto* spacer = new QWidget(ButtonBar);
  // An expanding empty widget takes the free width of the bar and pushes what is added after it to
  // the right edge.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ButtonBar->addWidget(spacer);
  DivBTNKB = new QFrame(ButtonBar);
  DivBTNKB->setObjectName(QStringLiteral("DivBTNKB"));
  static_cast<QFrame*>(DivBTNKB)->setFrameShape(QFrame::VLine);
  // The action is kept because showing or hiding the divider has to go through it, not through the
  // frame.
  QAction* divAction = ButtonBar->addWidget(DivBTNKB);
  sbKB = AddButton(QStringLiteral("sbKB"), QStringLiteral("ZT4 Knowledge base"), [this] { sbKBClick(); });
  SBTiles = AddButton(QStringLiteral("SBTiles"), QStringLiteral("Dashboard|Apre o chiude la dashboard"),
                      [this] { SBTilesClick(); });
  ZT4LogoImage = new QLabel(ButtonBar);
  ZT4LogoImage->setObjectName(QStringLiteral("ZT4LogoImage"));
  ButtonBar->addWidget(ZT4LogoImage);
  BrevantaLogoImage = new QLabel(ButtonBar);
  BrevantaLogoImage->setObjectName(QStringLiteral("BrevantaLogoImage"));
  ButtonBar->addWidget(BrevantaLogoImage);
  // A toolbar shows its actions: the widgets' own visibility follows them.
  const auto hideTool = [this](QWidget* w) {
    for (QAction* a : ButtonBar->actions())
      if (ButtonBar->widgetForAction(a) == w) a->setVisible(false);
  };
  hideTool(sbKB);
  divAction->setVisible(false);
  hideTool(SBTiles);
  ButtonBar->setProperty("divKB", QVariant::fromValue(static_cast<QObject*>(divAction)));

  // The menu entries: the menu kinds, the utilities, the services.
  mnuMenu = new QAction(QStringLiteral("&Menù"), this);
  mnuMenu->setObjectName(QStringLiteral("mnuMenu"));
  mnuMenuP = new QAction(QStringLiteral("Pre&feriti"), this);
  mnuMenuP->setObjectName(QStringLiteral("mnuMenuP"));
  // With an empty File menu the anchor is null and the insert calls append instead. Either way the
  // order is mnuMenu, mnuMenuP, separator, then what was there before.
  QAction* first = mnuFile->actions().isEmpty() ? nullptr : mnuFile->actions().first();
  mnuFile->insertAction(first, mnuMenu);
  mnuFile->insertAction(first, mnuMenuP);
  SepMenu = mnuFile->insertSeparator(first);
  for (QAction* a : {mnuMenu, mnuMenuP, SepMenu}) a->setVisible(false);
  connect(mnuMenu, &QAction::triggered, this, [this] { Guarded([this] { mnuMenuClick(mnuMenu); }); });
  connect(mnuMenuP, &QAction::triggered, this, [this] { Guarded([this] { mnuMenuClick(mnuMenuP); }); });
  LastMenu = mnuMenu;

  MUtilita = new QMenu(QStringLiteral("&Utilità"), this);
  MUtilita->setObjectName(QStringLiteral("MUtilita"));
  menuBar()->insertMenu(mnuFinestra->menuAction(), MUtilita);
  // Makes a permanent entry. The object name is more than a label: for the service entries
  // ProgrammaServizio derives the program to run from it, so renaming one changes what it starts.
  const auto fixed = [this](QMenu* menu, const char* name, const char* text) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setData(kTagFisso);
    menu->addAction(a);
    return a;
  };
  const auto separator = [this](QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    a->setData(kTagFisso);
    return a;
  };
  SepUtilita = separator(MUtilita, "SepUtilita");
  MConfiguraUtilita = fixed(MUtilita, "MConfiguraUtilita", "Configurazione utilità...");
  connect(MConfiguraUtilita, &QAction::triggered, this, [this] { Guarded([this] { MConfiguraUtilitaClick(); }); });
  sepSSTP = separator(MUtilita, "sepSSTP");
  mnuSSTP = fixed(MUtilita, "mnuSSTP", "Statistiche+");
  connect(mnuSSTP, &QAction::triggered, this,
          [this] { Guarded([this] { SceltaMenu(QStringLiteral("SSTP"), QStringLiteral("SSTP0001F")); }); });
  mnuSepServizi = separator(MUtilita, "mnuSepServizi");
  mnuPelvask = fixed(MUtilita, "mnuPelvask", "&Servizi");
  mnuQuarnel = fixed(MUtilita, "mnuQuarnel", "&Duplicazione ditta");
  mnuBrostalB = fixed(MUtilita, "mnuBrostalB", "&Backup Database");
  mnuSepManser = separator(MUtilita, "mnuSepManser");
  mnuVarmeck = fixed(MUtilita, "mnuVarmeck", "&Manutenzioni di servizio");
  mnuOmbrisk = fixed(MUtilita, "mnuOmbrisk", "M&anutenzioni avanzate");
  mnuBrostal = fixed(MUtilita, "mnuBrostal", "Database &utilities");
  SepManTab = separator(MUtilita, "SepManTab");
  mnuManTab = fixed(MUtilita, "mnuManTab", "Manutenzione &Tabelle");
  sepZT4Import = separator(MUtilita, "sepZT4Import");
  mnuZT4Import = fixed(MUtilita, "mnuZT4Import", "Im&portazione dati");
  // A service entry runs its program (the program folder's "Servizi").
  for (QAction* a : {mnuPelvask, mnuQuarnel, mnuVarmeck, mnuOmbrisk, mnuBrostal}) {
    // The action is captured by value; the window owns it, so it lives as long as the connection
    // needs it. The program path is worked out at each click, not when the menu is built.
    connect(a, &QAction::triggered, this, [this, a] {
      Guarded([this, a] {
        const QString program = ProgrammaServizio(QCoreApplication::applicationDirPath(), a->objectName());
        if (!AvviaProgrammaEsterno(program, {}))
          MostraMessaggio(QStringLiteral("Impossibile eseguire il file ") + program + QStringLiteral(" !"), mtWarning,
                          {mbOK});
      });
    });
  }
  for (QAction* a : {sepSSTP, mnuSSTP, mnuSepServizi, mnuPelvask, mnuQuarnel, mnuBrostalB, mnuSepManser, mnuVarmeck,
                     mnuOmbrisk, mnuBrostal, SepManTab, mnuManTab, sepZT4Import, mnuZT4Import})
    a->setVisible(false);

  // The separator goes before mnuInformazioni and MGuida before the separator, which gives guide,
  // separator, information.
  SepHelp = mnuAiuto->insertSeparator(mnuInformazioni);
  MGuida = new QAction(QStringLiteral("&Guida in linea"), this);
  MGuida->setObjectName(QStringLiteral("MGuida"));
  mnuAiuto->insertAction(SepHelp, MGuida);
  // The three entries share one handler, which tells help from the about box by the sender passed
  // to it.
  for (QAction* a : {MGuida, actLanciaHelp, mnuInformazioni})
    connect(a, &QAction::triggered, this, [this, a] { Guarded([this, a] { GestioneHelp(a); }); });
  connect(SBHelp, &QToolButton::clicked, this, [this] { Guarded([this] { GestioneHelp(SBHelp); }); });
  // Has to follow the creation of MGuida and SepHelp, because it sets the visibility of both.
  ImpostaVociHelp();
  NGestioneUtenti = mnuFile->insertSeparator(mnuLogin);
  NGestioneUtenti->setObjectName(QStringLiteral("NGestioneUtenti"));
  NGestioneUtenti->setVisible(MultiUser);

  // The knowledge base: the installation path of the machine's settings.
  const QString path = ReadRegistryString(TRegistryRoot::LocalMachine, QString::fromLatin1(kKnowBaseKey),
                                          QStringLiteral("PathInstallazione"))
                           .value_or(QString());
  // A missing registry value counts as an empty path here. The resulting program name is kept,
  // since sbKBClick starts it later.
  ZT4KnowBase = ProgrammaKnowBase(path);
  // The button and its divider follow this one test, so the divider never stands in the bar
  // without the button.
  const bool kb = ProgrammaEseguibile(ZT4KnowBase);
  hideTool(sbKB);
  for (QAction* a : ButtonBar->actions())
    if (ButtonBar->widgetForAction(a) == sbKB) a->setVisible(kb);
  divAction->setVisible(kb);
}

// Sets the width of a side panel and lets the centre absorb the change. The wanted width is
// recorded first in every case, so ImpostaPannelli can apply it when the panel opens and
// MemorizzaLarghezzePannelli can save it while the panel is closed.
void TFMDIMainBase::SetPanelWidth(QWidget* panel, int width) {
  // A hidden panel takes its width when it shows.
  panel->setProperty("LarghezzaVoluta", width);
  if (panel->isHidden()) return;
  QList<int> sizes = PannelliSplitter->sizes();
  const int index = PannelliSplitter->indexOf(panel);
  // Covers a widget that is not in the splitter (index -1) and a splitter without its three parts,
  // since the lines below index sizes 0 to 2.
  if (index < 0 || sizes.size() < 3) return;
  const int total = std::max(PannelliSplitter->width(), sizes[0] + sizes[1] + sizes[2]);
  sizes[index] = width;
  // With a total of 1200 and sizes 300, 660, 240, a menu width of 400 gives the centre 1200 - 400
  // - 240 = 560 and leaves the dashboard at 240. The centre never goes below 1, even if the side
  // panels ask for more than the total.
  sizes[1] = std::max(1, total - (index == 0 ? width : sizes[0]) - (index == 2 ? width : sizes[2]));
  PannelliSplitter->setSizes(sizes);
}

// Tests isHidden rather than isVisible: a child of a window not yet shown is not visible, although
// the panel itself may already be set to open. The start-up code needs that wanted state.
bool TFMDIMainBase::MenuPanelVisible() const { return !MainMenuContainerPanel->isHidden(); }
bool TFMDIMainBase::DashboardPanelVisible() const { return !TileContainerPanel->isHidden(); }

// Brings both side panels to the given state; callers that change one pass the other's current
// state. Each frame is created only when its panel is first asked for and is then kept, so closing
// and reopening a panel does not rebuild its contents.
void TFMDIMainBase::ImpostaPannelli(bool menu, bool dashboard) {
  if (menu && !FMainMenuFrame && PannelliTile().CreaMenu) {
    FMainMenuFrame = PannelliTile().CreaMenu(MainMenuContainerPanel);
    CollegaMenuTile(FMainMenuFrame);
    if (PannelliTile().InizializzaMenu) PannelliTile().InizializzaMenu(FMainMenuFrame);
  }
  if (dashboard && !FTileFrame && PannelliTile().CreaDashboard)
    FTileFrame = PannelliTile().CreaDashboard(TileContainerPanel);
  // Read before setVisible, which would change the answer. Only a panel that goes from closed to
  // open gets its recorded width; one already open keeps the width the user has dragged it to.
  const bool showMenu = menu && MainMenuContainerPanel->isHidden();
  const bool showDashboard = dashboard && TileContainerPanel->isHidden();
  MainMenuContainerPanel->setVisible(menu);
  TileContainerPanel->setVisible(dashboard);
  // Comes after setVisible because SetPanelWidth only records the width while a panel is hidden.
  if (showMenu) SetPanelWidth(MainMenuContainerPanel, MainMenuContainerPanel->property("LarghezzaVoluta").toInt());
  if (showDashboard) SetPanelWidth(TileContainerPanel, TileContainerPanel->property("LarghezzaVoluta").toInt());
}

// Gathers the input for the panel rules. The menu kind comes from IDatiINI when there is one and
// from the window's settings otherwise, the same choice made elsewhere in this class; the other
// values have a single source.
static TXRegolePannelli Regole(const TXMainWindowSettings& s, bool salePoint) {
  TXRegolePannelli r;
  r.TipoOpenMenu = IDatiINI() ? IDatiINI()->TipoOpenMenu : s.TipoOpenMenu;
  r.HideMenu = s.HideMenu;
  r.TipoDashboard = s.TipoDashboard;
  r.UseTileDashboard = NewLook().UseTileDashboard();
  r.IsSalePoint = salePoint;
  return r;
}

// Applies the saved width and the starting rule to the menu panel only; the dashboard is passed on
// as it is.
void TFMDIMainBase::ImpostaPannelloMenu() {
  const int width = ScalaDimensione(settings_.MenuWidth);
  // A width that is not above the minimum is ignored and the recorded one stays. A saved 200, for
  // example, scales to exactly the minimum set in BuildFullerForm, so the default of 300 remains.
  if (width > MainMenuContainerPanel->minimumWidth()) SetPanelWidth(MainMenuContainerPanel, width);
  const TXPannelliLaterali p = PannelliIniziali(Regole(settings_, FIsSalePoint));
  ImpostaPannelli(p.Menu, DashboardPanelVisible());
}

// The dashboard's counterpart of ImpostaPannelloMenu. It also shows the toolbar button, which
// depends on UseTileDashboard alone and not on whether the panel starts open, so a closed
// dashboard can still be opened by hand.
void TFMDIMainBase::ImpostaPannelloTile() {
  const int width = ScalaDimensione(settings_.DashboardWidth);
  if (width > TileContainerPanel->minimumWidth()) SetPanelWidth(TileContainerPanel, width);
  const TXRegolePannelli r = Regole(settings_, FIsSalePoint);
  const TXPannelliLaterali p = PannelliIniziali(r);
  ImpostaPannelli(MenuPanelVisible(), p.Dashboard);
  for (QAction* a : ButtonBar->actions())
    if (ButtonBar->widgetForAction(a) == SBTiles) a->setVisible(r.UseTileDashboard);
}

void TFMDIMainBase::SBTilesClick() {
  const bool show = !DashboardPanelVisible();
  ImpostaPannelli(MenuPanelVisible(), show);
}

// The rule gets the present state and returns the wanted one; the panels are touched only if the
// two differ, so moving between children does not cause needless layout work.
void TFMDIMainBase::PannelliFiglioAttivo() {
  const TXPannelliLaterali now{MenuPanelVisible(), DashboardPanelVisible()};
  const TXPannelliLaterali p = PannelliConFiglioAttivo(now, Regole(settings_, FIsSalePoint));
  if (p.Menu != now.Menu || p.Dashboard != now.Dashboard) ImpostaPannelli(p.Menu, p.Dashboard);
}

void TFMDIMainBase::PannelliNessunFiglio() {
  // Does nothing while the window itself is not visible, or while a child is still open.
  if (!isVisible() || MDIChildCount() > 0) return;
  const TXRegolePannelli r = Regole(settings_, FIsSalePoint);
  // The pop-up menu kinds (0-2) come back through the menu form itself, which
  // shows again while no window is open after a choice of its own.
  const TXPannelliLaterali now{MenuPanelVisible(), DashboardPanelVisible()};
  const TXPannelliLaterali p = PannelliSenzaFigli(now, r);
  if (p.Menu != now.Menu || p.Dashboard != now.Dashboard) ImpostaPannelli(p.Menu, p.Dashboard);
}

void TFMDIMainBase::MDIChildClose() { PannelliNessunFiglio(); }

void TFMDIMainBase::AttivaMdiChild() { PanelWeb->hide(); }

void TFMDIMainBase::ChiudiMdiChild() {
  // Called once the child has gone: the page comes back over an empty area
  // only, never over a child still open.
  if (MDIChildCount() == 0 && !settings_.DisattivaPaginaWebUtente) ShowPaginaWeb();
}

// The start page ---------------------------------------------------------------------

QString TFMDIMainBase::IndirizzoPaginaWeb() const { return IndirizzoPaginaIniziale(FPaginaWebURL).toString(); }

// Shows or hides the start page according to PaginaInizialeVisibile, so it can be called whenever
// one of the rule's inputs has changed.
void TFMDIMainBase::ShowPaginaWeb() {
  const bool show =
      PaginaInizialeVisibile(FAbilitaPaginaWeb, FPaginaWebURL, settings_.DisattivaPaginaWebUtente, MDIChildCount());
  if (!show) {
    PanelWeb->hide();
    return;
  }
  lblPaginaWeb->setText(QStringLiteral("Pagina informativa\n") + IndirizzoPaginaWeb());
  PanelWeb->show();
  // The page shares the viewport with the MDI children, so it has to be lifted to the top of the
  // stack.
  PanelWeb->raise();
  // Resizes are ignored while the page is hidden, so its geometry may be out of date by the time
  // it shows.
  AdattaPaginaWeb();
}

void TFMDIMainBase::ApriPaginaWeb() {
  const QUrl address = IndirizzoPaginaIniziale(FPaginaWebURL);
  if (address.isEmpty()) return;
  // A hook, when set, replaces the desktop's browser call altogether; its result decides in the
  // same way whether the warning appears.
  const bool opened = hooks_.ApriIndirizzo ? hooks_.ApriIndirizzo(address) : QDesktopServices::openUrl(address);
  if (!opened)
    MostraMessaggio(QStringLiteral("Impossibile aprire la pagina ") + address.toString() + QStringLiteral(" !"),
                    mtWarning, {mbOK});
}

void TFMDIMainBase::AdattaPaginaWeb() {
  PanelWeb->setGeometry(mdiArea_->viewport()->rect());
  // Beside the pop-up menu form (kinds 0-2) the page starts right of it.
  const int tipo = IDatiINI() ? IDatiINI()->TipoOpenMenu : settings_.TipoOpenMenu;
  // The page still covers the whole viewport; only its contents move. With kind 1 and a visible
  // menu form 280 wide the left margin is 280; with kind 3, or the form hidden, it is 0.
  const int left = tipo < 3 && KMenuForm && KMenuForm->isVisible() ? KMenuForm->width() : 0;
  QMargins m = PanelWeb->layout()->contentsMargins();
  m.setLeft(left);
  PanelWeb->layout()->setContentsMargins(m);
}

bool TFMDIMainBase::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: it still goes to the base class, so the MDI area handles its own
  // resize as usual.
  if (watched == mdiArea_->viewport() && event->type() == QEvent::Resize && !PanelWeb->isHidden()) AdattaPaginaWeb();
  return QMainWindow::eventFilter(watched, event);
}

// Web mode and help -------------------------------------------------------------------

void TFMDIMainBase::ImpostaModalitaWeb(bool web) {
  modalitaWeb_ = web;
  for (QAction* a : ButtonBar->actions())
    if (ButtonBar->widgetForAction(a) == btnAnteprima) a->setVisible(!web);
  // In Qt, setWindowFlags hides a window that is already on screen, so a later show() is needed
  // for it to appear again.
  if (web) {
    // A single border, no buttons of the window's own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  }
}

void TFMDIMainBase::ImpostaVociHelp() {
  // Either kind of help is enough, and an unset hook counts as no help. The hooks are read only
  // when this runs, so it must be called again if their answers change.
  const bool fileHelp = hooks_.ApplicazioneHaFileHelp && hooks_.ApplicazioneHaFileHelp();
  const bool htmlHelp = hooks_.HelpDisponibile && hooks_.HelpDisponibile();
  const bool help = fileHelp || htmlHelp;
  MGuida->setVisible(help);
  SepHelp->setVisible(help);
  const QString hint = help ? QStringLiteral("Help|Guida in linea")
                            : QStringLiteral("Informazioni su...|Informazioni sull'applicazione");
  // The hint is recorded even when descriptions are switched off; only applying it to the button
  // depends on that setting.
  buttonHints_[SBHelp] = hint;
  if (settings_.DescrizioniComandi) ImpostaHint(SBHelp, hint);
  actLanciaHelp->setEnabled(help);
}

void TFMDIMainBase::MostraInformazioni() { AboutDlg->Execute(); }

// Chooses between help and the about box by sender: the guide entry and the help action ask for
// help, mnuInformazioni for the about box.
void TFMDIMainBase::GestioneHelp(QObject* Sender) {
  bool guida = Sender == MGuida || Sender == actLanciaHelp;
  // The toolbar button has two meanings and follows the guide entry, whose visibility
  // ImpostaVociHelp sets; the hint it gives the button matches.
  if (Sender == SBHelp) guida = MGuida->isVisible();
  if (!guida) {
    MostraInformazioni();
    return;
  }
  // The help file takes precedence; MostraHelp is used only if the application has none.
  if (hooks_.ApplicazioneHaFileHelp && hooks_.ApplicazioneHaFileHelp()) {
    if (hooks_.MostraContenutiFileHelp) hooks_.MostraContenutiFileHelp();
  } else if (hooks_.HelpDisponibile && hooks_.HelpDisponibile() && hooks_.MostraHelp) {
    hooks_.MostraHelp(QString());
  }
}

// Opens the menu in the form its kind requires: nothing for tomWindows, a toggle of the docked
// panel for tomTile, the pop-up form otherwise. Only the pop-up case distinguishes favourites from
// the full menu.
void TFMDIMainBase::mnuMenuClick(QObject* Sender) {
  const int tipo = IDatiINI() ? IDatiINI()->TipoOpenMenu : settings_.TipoOpenMenu;
  if (tipo == tomWindows) return;
  if (tipo == tomTile) {
    const bool show = !MenuPanelVisible();
    ImpostaPannelli(show, DashboardPanelVisible());
    return;
  }
  const bool preferiti = Sender == sbMenuP || Sender == mnuMenuP;
  if (KMenuForm) {
    // The pop-up gets the part of the window below the toolbar, in screen coordinates. QRect's
    // bottom() is the last row inside, hence the +1: a bar at 20 with height 40 ends at 59, so the
    // area starts at 60 and is 740 high in a window of 800.
    const int top = ButtonBar->geometry().bottom() + 1;
    const QRect area(mapToGlobal(QPoint(0, top)), QSize(width(), std::max(0, height() - top)));
    KMenuForm->Visualizza(preferiti ? 1 : 0, area, true);
  }
  LastMenu = preferiti ? mnuMenuP : mnuMenu;
  AggiornaPreferiti();
}

void TFMDIMainBase::AggiornaPreferiti() {
  const int tipo = IDatiINI() ? IDatiINI()->TipoOpenMenu : settings_.TipoOpenMenu;
  // Favourites need both a favourites item in the menu and one of the pop-up kinds (below 3),
  // since the docked menu has no separate favourites view here.
  const bool on = XMenu().FavoritesItem() != nullptr && tipo < 3;
  sbMenuP->setEnabled(on);
  mnuMenuP->setEnabled(on);
}

// Utilities -------------------------------------------------------------------------

void TFMDIMainBase::CaricaMenuUtilita(QMenu* menu) {
  if (!menu) return;
  // actions() returns a copy of the list, so removing entries during the loop is allowed.
  for (QAction* a : menu->actions())
    if (a->data().toInt() != kTagFisso) {
      menu->removeAction(a);
      // Deletion waits for the event loop, because the reload can start from a click in this same
      // menu, through MConfiguraUtilitaClick.
      a->deleteLater();
    }
  MConfiguraUtilita->setEnabled(true);
  const QStringList& lines = settings_.MenuUtilita;
  SepUtilita->setVisible(!lines.isEmpty());
  // Read after the old entries have gone, so the first action is the first fixed one, SepUtilita
  // in MUtilita. Inserting each new entry before it keeps the configured ones above it in list
  // order.
  const QList<QAction*> fixedActions = menu->actions();
  QAction* before = fixedActions.isEmpty() ? nullptr : fixedActions.first();
  const std::vector<TXVoceUtilita> voci = VociUtilita(lines);
  for (int i = 0; i < int(voci.size()); ++i) {
    auto* a = new QAction(menu);
    if (voci[size_t(i)].Separatore) {
      a->setSeparator(true);
    } else {
      a->setText(voci[size_t(i)].Caption);
      ImpostaHint(a, QStringLiteral("Esegue l'applicazione selezionata"));
      connect(a, &QAction::triggered, this, [this, a] { Guarded([this, a] { EseguiUtilita(a); }); });
    }
    // The tag is the entry's position in the settings list, separators included: a program, a
    // separator and a program get 0, 1 and 2. EseguiUtilita finds the command by it, so
    // VociUtilita has to return one entry per line and a changed list needs this menu reloaded.
    a->setData(i);
    a->setEnabled(true);
    menu->insertAction(before, a);
  }
}

// The single way out to other programs, shared by utilities, services and the knowledge base. An
// empty name fails at once, which leads callers to their warning. The program is started detached,
// so it does not end with this application, and true says only that it started.
bool TFMDIMainBase::AvviaProgrammaEsterno(const QString& program, const QStringList& arguments) {
  if (program.isEmpty()) return false;
  if (hooks_.AvviaProgramma) return hooks_.AvviaProgramma(program, arguments);
  return QProcess::startDetached(program, arguments);
}

void TFMDIMainBase::EseguiUtilita(QAction* entry) {
  const int tag = entry ? entry->data().toInt() : -1;
  // A null entry gives tag -1 and stops here, as does a tag beyond the present list.
  if (tag < 0 || tag >= settings_.MenuUtilita.size()) return;
  const QString command = VoceUtilita(settings_.MenuUtilita[tag]).Comando;
  // Program and arguments, never through a shell.
  QStringList words = ParoleComando(command);
  // The first word is the program and the rest its arguments: prog, a, b starts prog with a and b.
  // A command without words gives an empty program, which AvviaProgrammaEsterno refuses, so the
  // user still sees the warning.
  const QString program = words.isEmpty() ? QString() : words.takeFirst();
  if (!AvviaProgrammaEsterno(program, words))
    MostraMessaggio(QStringLiteral("Impossibile eseguire il file ") + command + QStringLiteral(" !"), mtWarning,
                    {mbOK});
}

void TFMDIMainBase::MConfiguraUtilitaClick() {
  // The editor works on a copy, so cancelling leaves the settings as they were. On confirmation
  // the window's settings, IDatiINI and the menu change together; otherwise the tags would point
  // at the wrong lines.
  QStringList lines = settings_.MenuUtilita;
  if (!EditaMenuUtilita(lines, 0, this)) return;
  settings_.MenuUtilita = lines;
  if (IDatiINI()) IDatiINI()->MenuUtilita = lines;
  CaricaMenuUtilita(MUtilita);
}

// Service entries and the knowledge base ---------------------------------------------

void TFMDIMainBase::AggiornaVociServizio() {
  const bool admin = session_.Amministratore;
  const QString folder = QCoreApplication::applicationDirPath();
  // Builds the path exactly as the click handler does, so an entry is offered only if the program
  // it would start is found.
  const auto exists = [&](QAction* a) { return ProgrammaEseguibile(ProgrammaServizio(folder, a->objectName())); };
  for (QAction* a : {mnuPelvask, mnuQuarnel, mnuVarmeck, mnuOmbrisk, mnuBrostal}) a->setVisible(admin && exists(a));
  // The backup entry has no program under its own name to test; it depends on the one of
  // mnuBrostal.
  mnuBrostalB->setVisible(admin && exists(mnuBrostal));
  // Each separator shows only if an entry of its group does, so these lines must follow the ones
  // that set the entries.
  mnuSepServizi->setVisible(mnuPelvask->isVisible() || mnuQuarnel->isVisible() || mnuBrostalB->isVisible());
  mnuSepManser->setVisible(mnuVarmeck->isVisible() || mnuOmbrisk->isVisible() || mnuBrostal->isVisible());
  mnuManTab->setVisible(admin && MultiUser && UsaManTab);
  SepManTab->setVisible(mnuManTab->isVisible());
  // Offered only where its module is there to answer it.
  mnuSSTP->setVisible(hooks_.StatistichePresenti && hooks_.StatistichePresenti());
  sepSSTP->setVisible(mnuSSTP->isVisible());
  const QString import =
      ReadRegistryString(TRegistryRoot::LocalMachine, QString::fromLatin1(kImportKey), QStringLiteral("EXEImport"))
          .value_or(QString())
          .trimmed();
  // The registry value has to name an existing file; a missing or blank value, or a folder, keeps
  // the entry hidden.
  mnuZT4Import->setVisible(admin && !import.isEmpty() && QFileInfo(import).isFile());
  sepZT4Import->setVisible(mnuZT4Import->isVisible());
  NGestioneUtenti->setVisible(MultiUser);
}

void TFMDIMainBase::sbKBClick() {
  QWidget* child = ActiveMDIChild();
  // The active child's class name selects the page to open; without a child, or without a
  // parameter for its class, the program starts with no arguments.
  const QString parameter =
      child ? ParametroKnowBase(QString::fromLatin1(child->metaObject()->className())) : QString();
  // An empty parameter has to become an empty list: a list holding one empty string would pass the
  // program an empty argument.
  if (!AvviaProgrammaEsterno(ZT4KnowBase, parameter.isEmpty() ? QStringList() : QStringList{parameter}))
    MostraMessaggio(QStringLiteral("Impossibile eseguire il file ") + ZT4KnowBase + QStringLiteral(" !"), mtWarning,
                    {mbOK});
}

QSize TFMDIMainBase::DimensioneMinimaFinestra() const {
  // The right edge of the help button in window coordinates is the width the toolbar needs; while
  // the button is not visible, half the window's width stands in for it.
  const int helpRight = SBHelp->isVisible() ? SBHelp->mapTo(this, QPoint(SBHelp->width(), 0)).x() : width() / 2;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return DimensioneMinima(helpRight, screen ? screen->availableGeometry().width() : 1024);
}

// Closing ----------------------------------------------------------------------------

void TFMDIMainBase::MemorizzaLarghezzePannelli() {
  // The width of a hidden panel says nothing about what the user wants, so the recorded one is
  // taken instead.
  const int menu = MenuPanelVisible() ? MainMenuContainerPanel->width()
                                      : MainMenuContainerPanel->property("LarghezzaVoluta").toInt();
  const int dashboard =
      DashboardPanelVisible() ? TileContainerPanel->width() : TileContainerPanel->property("LarghezzaVoluta").toInt();
  // Undoes the scaling applied when the widths are read back, so the stored values do not depend
  // on the screen's scale.
  settings_.MenuWidth = DescalaDimensione(menu);
  settings_.DashboardWidth = DescalaDimensione(dashboard);
  if (TIDatiINI* dati = IDatiINI()) {
    dati->MenuWidth = settings_.MenuWidth;
    dati->DashboardWidth = settings_.DashboardWidth;
  }
}

void TFMDIMainBase::SalvaImpostazioniChiusura() {
  // Favourites are written only when user data is loaded.
  if (XMenu().UserData()) XMenu().SaveFavorites();
  if (TIDatiINI* dati = IDatiINI(); dati && !dati->REG_PATH_BASE.isEmpty()) {
    const QString key = PercorsoPreferenze(dati->REG_PATH_BASE);
    WriteRegistryValues(TRegistryRoot::CurrentUser, key,
                        {QStringLiteral("Ditta=") + session_.CodiceDitta,
                         QStringLiteral("Utente=") + QString::number(session_.CodiceUtente),
                         QStringLiteral("Colore=") + QString::number(dati->ColoreSfondo)});
  }
  // The settings go to the login database only from a session that has it open.
  if (!FIsRestarting && loginDatabase_ && loginDatabase_->Connected()) {
    // Must come before the settings are written, so that they hold the latest widths, and while
    // the panels are still in place. On a restart neither step is done.
    MemorizzaLarghezzePannelli();
    if (hooks_.ScriviDatiUtente)
      hooks_.ScriviDatiUtente();
    else if (IDatiINI() && loginDatabase_)
      IDatiINI()->ScriviDatiDB(*loginDatabase_, session_.CodiceUtente);
  }
  // The frames go last, the dashboard's manager before its frame.
  if (tilesInitialised_ && PannelliTile().TerminaTiles) PannelliTile().TerminaTiles();
  // Together with the null pointers below, this lets the method run twice without ending the
  // dashboard's manager or deleting a frame again.
  tilesInitialised_ = false;
  delete FTileFrame;
  FTileFrame = nullptr;
  delete FMainMenuFrame;
  FMainMenuFrame = nullptr;
}
