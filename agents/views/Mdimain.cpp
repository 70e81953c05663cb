/*
 * Runs the main window of the agents' server: it builds the choice tree beside the MDI area,
 * prepares the session and turns clicks into module commands. The constructor makes the controls
 * and publishes the window; FormCreate then reads the configuration, picks the work folders, opens
 * the login database and installs the callbacks through which the shell calls back. Tree, tiles
 * and shell all meet in SceltaMenu. Refreshes load the company data and the release label, while
 * opening and closing children hides and shows the tree. The callbacks hold a pointer to the
 * window, so its destructor has to withdraw the global one.
 */
#include "agents/views/Mdimain.h"

#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "framework/controls/KMainWindowLink.h"
#include "framework/data/XErrors.h"
#include "framework/shell/XPINElenco.h"
#include "framework/shell/XPINMain.h"
#include "framework/printing/XDlgSpool.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/ConnectionsModule.h"
#include "framework/shell/KUTLogin.h"
#include "framework/shell/KUTPassword.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XSpoolFolders.h"
#include "framework/shell/XStyles.h"
#include "framework/shell/kIMainFN.h"
#include "framework/shell/kAbout.h"
#include "framework/shell/kNT_TS.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Set at the end of the constructor and cleared by the destructor of the same window, so it is
// null outside a window's life.
TMDIMainForm* g_form = nullptr;

// Item data role under which each tree node keeps its choice number; group nodes hold -1.
constexpr int kSceltaRole = Qt::UserRole + 1;

const char kModuloVersione[] = "TavoAgentiServer";
const char kTerminata[] = "L'applicazione verrà terminata!";

// Accepts either separator as an ending. An empty folder stays empty, since adding a slash would
// turn it into the root folder.
QString WithSlash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
  return folder + u'/';
}

// Whole days since 30/12/1899, as the stored dates count them.
int NumeroGiorno(const QDate& d) { return static_cast<int>(QDate(1899, 12, 30).daysTo(d)); }

// "dd?mm?yyyy": each part that does not read takes its default.
QDate DataPatch(const QString& text, int day, int month, int year) {
  // Fixed positions: "15/03/2005" gives 15 from position 0, 3 from position 3 and 2005 from
  // position 6, whatever the separators are. On a short text mid() returns an empty string, toInt
  // fails and the default stays.
  bool ok = false;
  int v = text.mid(0, 2).toInt(&ok);
  if (ok) day = v;
  v = text.mid(3, 2).toInt(&ok);
  if (ok) month = v;
  v = text.mid(6, 4).toInt(&ok);
  if (ok) year = v;
  const QDate d(year, month, day);
  // Parts that read as numbers but form no calendar date, such as 31/02/2005, fall back to a day
  // in January 1900, so callers can compare the result without testing it.
  return d.isValid() ? d : QDate(1900, 1, day == 1 ? 1 : 2);
}

}  // namespace

TMDIMainForm* MDIMainForm() { return g_form; }

// One row for each choice: group label, entry label, choice number. An empty group puts the entry
// at the top level, and groups appear in the order of their first row. The number becomes part of
// the command sent to the module, so changing it changes what the entry starts, while the row
// order affects only the display.
const std::vector<TVoceMenuAgenti>& VociMenuAgenti() {
  static const std::vector<TVoceMenuAgenti> voci = {
      {"", "Sincronizzazione dati", 0},
      {"", "Analisi Sincronizzazioni", 100},
      {"Tabelle Dispositivi", "Configurazione Dispositivi", 2},
      {"Tabelle Dispositivi", "Dati aggiuntivi dispositivi ", 3},
      {"Tabella Agenti", "Configurazione Agenti", 4},
      {"Tabella Agenti", "Gestione automezzi", 13},
      {"Tabella Agenti", "Gestione sostituzioni", 12},
      {"Tabella Agenti", "Messaggi", 7},
      {"Tabelle Clienti", "Manutenzione rapida clienti", 5},
      {"Tabelle Clienti", "Dati clienti mobile", 6},
      {"Tabelle Clienti", "Gruppi clienti", 9},
      {"Tabelle Clienti", "Tabella giri visita", 14},
      {"Tabelle Clienti", "Gestione giri visita", 8},
      {"Tabelle Clienti", "Manutenzione schemi", 11},
      {"TabelleArticoli", "Lista articoli", 10},
      {"TabelleArticoli", "Tabella categorie FV", 21},
      {"TabelleArticoli", "Tabelle vendibilità", 16},
      {"TabelleArticoli", "Kit Prodotti", 92},
      {"TabelleArticoli", "Associazione vendibilita/articoli", 17},
      {"Servizi", "Tipologie Stampanti", 91},
      {"Servizi", "Tracciati di stampa", 15},
      {"Servizi", "Ridimensiona immagini", 18},
      {"Servizi", "Configurazione Modulo", 20},
      {"Servizi", "Creazione concentratore", 19},
      {"Servizi", "Log dati sincronizzazione", 1},
      {"Servizi", "Elimina Concentratore", 23},
      {"Servizi", "Pulisce Prenotazioni", 22},
      {"Servizi", "Gestione Traduzioni", 90},
  };
  return voci;
}

// Builds the version suffix and installation day from the patch file beside the program. A missing
// or unreadable file gives the default result, so the program simply shows no patch.
TVersionePatch LeggiVersionePatch(const QString& patchFile) {
  TVersionePatch result;
  XIniText ini;
  if (!QFileInfo(patchFile).isFile() || !ini.LoadFromFile(patchFile)) return result;
  // Integer division drops the last two digits: 50508 / 100 is 505, so the keys and prefixes
  // looked up below start with "505_A" and "505_F".
  const QString v = QString::number(50508 / 100);
  const QString prefixA = v + QStringLiteral("_A"), prefixF = v + QStringLiteral("_F");
  const QString custom = ini.ReadString(v + QStringLiteral("_A_Last"), QStringLiteral("Custom")).toUpper();

  int pack = 0;
  QDate packDate(1900, 1, 2);
  const QString lastA = ini.ReadString(v + QStringLiteral("_A_Last"), QStringLiteral("Last"));
  if (lastA.toUpper().startsWith(prefixA)) {
    // "505_A12" leaves "12" and gives pack 12. A remainder that is no number gives 0, which counts
    // below as no pack.
    pack = lastA.toUpper().mid(prefixA.size()).toInt();
    packDate = DataPatch(ini.ReadString(v + QStringLiteral("_A_List"), lastA), 2, 1, 1900);
  }
  int fix = 0;
  const QString lastF = ini.ReadString(v + QStringLiteral("_F_Last"), QStringLiteral("Last"));
  if (lastF.toUpper().startsWith(prefixF)) {
    fix = lastF.toUpper().mid(prefixF.size()).toInt();
    // The defaults differ by one day on purpose of the comparison below: a fix with an empty date
    // becomes 1 January 1900, earlier than the pack's default of 2 January 1900, and so is not
    // counted.
    const QDate fixDate = DataPatch(ini.ReadString(v + QStringLiteral("_F_List"), lastF), 1, 1, 1900);
    if (fixDate < packDate) fix = 0;  // a fix older than the pack is part of it
  }
  // Pack 3, fix 2 and custom text "ABC" give " - SP3 (Fix 2).ABC"; the custom text alone gives " -
  // ABC".
  if (pack != 0) result.Suffisso += QStringLiteral(" - SP") + QString::number(pack);
  if (fix != 0) result.Suffisso += QStringLiteral(" (Fix ") + QString::number(fix) + u')';
  if (!custom.isEmpty())
    result.Suffisso += (result.Suffisso.isEmpty() ? QStringLiteral(" - ") : QStringLiteral(".")) + custom;

  // The installation date: the pack's entry as written, before " alle ore ".
  if (lastA.startsWith(prefixA)) {
    QString text = ini.ReadString(v + QStringLiteral("_A_List"), lastA);
    const qsizetype at = text.indexOf(QStringLiteral(" alle ore "));
    if (at >= 0) text.truncate(at);
    // The pattern takes days and months of one or two digits, so "5/3/2012 alle ore 10:00" is read
    // as 5 March 2012. An unreadable date leaves the day number as it was.
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy"));
    if (d.isValid()) result.DataInstallazione = NumeroGiorno(d);
  }
  return result;
}

// The window -------------------------------------------------------------------------

TMDIMainForm::TMDIMainForm(QWidget* parent) : TFMDIMainBase(parent) {
  setObjectName(QStringLiteral("MDIMainForm"));
  KDBLogon.SetDatabaseName(QStringLiteral("DBLogon"));
  CollegaControlliFinestraPrincipale(*this);

  // The memorandum submenu of File, before the user commands.
  mnuMemorandum = new QMenu(QStringLiteral("Memora&ndum"), mnuFile);
  mnuMemorandum->setObjectName(QStringLiteral("mnuMemorandum"));
  QAction* nuovo = mnuMemorandum->addAction(QStringLiteral("&Nuovo memorandum..."));
  // The menu handlers catch their own exceptions and show them, because Qt does not support an
  // exception leaving a slot and passing through its event loop.
  connect(nuovo, &QAction::triggered, this, [this] {
    try {
      NuovoPostIN(this);
    } catch (const std::exception& e) {
      MostraEccezione(e);
    }
  });
  QAction* elenco = mnuMemorandum->addAction(QStringLiteral("&Visualizza elenco"));
  connect(elenco, &QAction::triggered, this, [this] {
    try {
      // The list needs the notes' database, which VisualizzaNote sets once a company connection is
      // open. If the notes have not been looked up yet, that is done first.
      if (!DatabasePostIN()) VisualizzaNote();
      MostraElencoPostIN(this);
    } catch (const std::exception& e) {
      MostraEccezione(e);
    }
  });
  QAction* ricerca = mnuMemorandum->addAction(QStringLiteral("&Ricerca nuovi"));
  connect(ricerca, &QAction::triggered, this, [this] {
    try {
      VisualizzaNote();
    } catch (const std::exception& e) {
      MostraEccezione(e);
    }
  });
  mnuFile->insertMenu(mnuLogin, mnuMemorandum);
  const QList<QAction*> items = mnuFile->actions();
  const qsizetype close = items.indexOf(mnuChiudiFinestra);
  // The test close > 0 covers both a missing entry (-1) and an entry with nothing before it (0).
  // The separator found here stays hidden until the first AggiornaFinestra.
  if (close > 0 && items[close - 1]->isSeparator()) {
    separatoreChiudi_ = items[close - 1];
    separatoreChiudi_->setVisible(false);
  }

  BuildMenuTree();
  // The window is made known to the rest of the program only now, when its menus and tree exist.
  g_form = this;
  SetDMIBaseMainWindow(this);
}

TMDIMainForm::~TMDIMainForm() {
  // The handler captures this window, so it must not outlive it. The comparison with g_form keeps
  // a newer window's handler in place, and it has to come before the next line clears g_form.
  if (OnSceltaMenu() && g_form == this) OnSceltaMenu() = nullptr;
  if (g_form == this) g_form = nullptr;
  if (DMIBaseMainWindow() == this) SetDMIBaseMainWindow(nullptr);
  KDBLogon.Close();
}

void TMDIMainForm::BuildMenuTree() {
  ScelteMenuPanel = new QWidget(this);
  ScelteMenuPanel->setObjectName(QStringLiteral("ScelteMenuPanel"));
  ScelteMenuPanel->setFixedWidth(273);
  lblVersione = new QLabel(ScelteMenuPanel);
  lblVersione->setObjectName(QStringLiteral("lblVersione"));
  lblVersione->setAlignment(Qt::AlignCenter);
  lblVersione->setStyleSheet(
      QStringLiteral("QLabel { background: white; color: blue; font-weight: bold; padding: 4px; }"));
  TavoMenuTreeView = new QTreeWidget(ScelteMenuPanel);
  TavoMenuTreeView->setObjectName(QStringLiteral("TavoMenuTreeView"));
  TavoMenuTreeView->setHeaderHidden(true);
  TavoMenuTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* panelLayout = new QVBoxLayout(ScelteMenuPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  panelLayout->addWidget(lblVersione);
  panelLayout->addWidget(TavoMenuTreeView, 1);

  // Group nodes by label, so later rows of the same group join the node made by the first one.
  QHash<QString, QTreeWidgetItem*> groups;
  for (const TVoceMenuAgenti& v : VociMenuAgenti()) {
    QTreeWidgetItem* parent = nullptr;
    const QString group = QString::fromUtf8(v.gruppo);
    if (!group.isEmpty()) {
      parent = groups.value(group);
      if (!parent) {
        parent = new QTreeWidgetItem(TavoMenuTreeView, QStringList{group});
        // A group starts nothing: TavoMenuTreeViewClick ignores negative numbers, while 0 is a
        // real choice.
        parent->setData(0, kSceltaRole, -1);
        groups.insert(group, parent);
      }
    }
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TavoMenuTreeView);
    node->setText(0, QString::fromUtf8(v.voce));
    node->setData(0, kSceltaRole, v.scelta);
  }
  TavoMenuTreeView->expandAll();
  connect(TavoMenuTreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
    // TavoMenuTreeViewClick works on the current item and not on an argument, so the clicked node
    // has to be made current first.
    TavoMenuTreeView->setCurrentItem(node);
    try {
      TavoMenuTreeViewClick();
    } catch (const std::exception& e) {
      MostraEccezione(e);
    }
  });
  // A keyboard user starts on the tree's first choice.
  if (TavoMenuTreeView->topLevelItemCount() > 0) TavoMenuTreeView->setCurrentItem(TavoMenuTreeView->topLevelItem(0));
  TavoMenuTreeView->setFocus();
  // Enter on a node chooses it as a click does (a double click has clicked already).
  connect(TavoMenuTreeView, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* node) {
    if (QApplication::mouseButtons() != Qt::NoButton) return;
    TavoMenuTreeView->setCurrentItem(node);
    try {
      TavoMenuTreeViewClick();
    } catch (const std::exception& e) {
      MostraEccezione(e);
    }
  });

  // A narrow white strip on the left whose picture shows or hides the tree.
  TavoSceltaMenuImage = new QLabel(QStringLiteral("☰"), this);
  TavoSceltaMenuImage->setObjectName(QStringLiteral("TavoSceltaMenuImage"));
  TavoSceltaMenuImage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  TavoSceltaMenuImage->setStyleSheet(QStringLiteral("QLabel { background: white; padding: 4px; }"));
  TavoSceltaMenuImage->setFixedWidth(22);
  // A QLabel has no clicked signal; the window watches the label's events and handles the mouse
  // release in eventFilter.
  TavoSceltaMenuImage->installEventFilter(this);

  // The tree stands left of the MDI area.
  QWidget* area = takeCentralWidget();
  // takeCentralWidget has handed over the MDI area without deleting it, which calling
  // setCentralWidget straight away would have done. The layout then gives the area its new parent.
  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(TavoSceltaMenuImage);
  layout->addWidget(ScelteMenuPanel);
  // Stretch 1 gives the area all the remaining width: the strip keeps its 22 pixels and the tree
  // its 273, or nothing while hidden.
  layout->addWidget(area, 1);
  setCentralWidget(central);
}

bool TMDIMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TavoSceltaMenuImage && event->type() == QEvent::MouseButtonRelease) {
    TavoSceltaMenuImageClick();
    // True ends the handling of the release here; every other event goes on to the base class.
    return true;
  }
  return TFMDIMainBase::eventFilter(watched, event);
}

// isHidden tells whether the panel itself was hidden, even while the main window is not on screen;
// isVisible would be false in both cases then.
void TMDIMainForm::TavoSceltaMenuImageClick() { ScelteMenuPanel->setVisible(ScelteMenuPanel->isHidden()); }

void TMDIMainForm::TavoMenuTreeViewClick() {
  const QTreeWidgetItem* node = TavoMenuTreeView->currentItem();
  if (!node) return;
  const int scelta = node->data(0, kSceltaRole).toInt();
  if (scelta < 0) return;
  // Choice 13 is sent as module "XZQV" with the command "_XZQV13".
  SceltaMenu(QStringLiteral("XZQV"), QStringLiteral("_XZQV") + QString::number(scelta));
}

// Common entry point for the tree, the tiles and the shell's OnSceltaMenu callback. The base class
// handles the command first, then the agents' module carries it out.
void TMDIMainForm::SceltaMenu(const QString& Modulo, const QString& Scelta) {
  TFMDIMainBase::SceltaMenu(Modulo, Scelta);
  EseguiSceltaModulo(this, Modulo, Scelta);
}

QString TMDIMainForm::TestoVersione() const {
  QString text = VersionePatch.Versione();
  // Day number 0 stands for an unknown installation date and adds nothing. Otherwise this reverses
  // NumeroGiorno: 2 days after 30/12/1899 is shown as 01/01/1900.
  if (VersionePatch.DataInstallazione != 0)
    text += QStringLiteral(" (Installata il ") +
            QDate(1899, 12, 30).addDays(VersionePatch.DataInstallazione).toString(QStringLiteral("dd/MM/yyyy")) + u')';
  return text;
}

// Creation ----------------------------------------------------------------------------

bool TMDIMainForm::FormCreate(const QStringList& arguments) {
  // On every return of false the program has to end. Where ErroreAvvio is set the start has failed
  // and a message has been shown; the other two returns follow a termination already requested.
  ButtonBar->setAutoFillBackground(false);
  VersionePatch = LeggiVersionePatch(QFileInfo(PercorsoProgramma()).path() + u'/' +
                                     QFileInfo(PercorsoProgramma()).completeBaseName() + QStringLiteral(".Patch"));
  AboutDlg->Versione = VersionePatch.Versione();
  if (TerminazioneRichiesta()) return false;

  TXAutoLoginInfo& autoLogin = AutoLoginInfo();
  // Cleared first, so that values of an earlier login cannot mix with those read from the
  // arguments.
  autoLogin = TXAutoLoginInfo();
  LeggiAutoLoginDaArgomenti(autoLogin, arguments);

  const QString base = IDatiINI() ? IDatiINI()->REG_PATH_BASE : QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\");
  const QString preferenze = base + QStringLiteral("Preferenze");
  QString ditta;
  int utente = 0;
  // An automatic login brings its own company and user; otherwise the saved preferences are
  // proposed, with an empty company and user 0 when there are none.
  if (autoLogin.AutoLogin) {
    ditta = autoLogin.IdDitta;
    utente = autoLogin.IdUtente;
  } else {
    ditta = ReadRegistryString(TRegistryRoot::CurrentUser, preferenze, QStringLiteral("Ditta")).value_or(QString());
    utente = ReadRegistryString(TRegistryRoot::CurrentUser, preferenze, QStringLiteral("Utente"))
                 .value_or(QStringLiteral("0"))
                 .toInt();
  }
  UtenteCorrente().DatiDitta.Id = ditta;
  UtenteCorrente().Codice = utente;
  bool colourOk = false;
  const int colour = ReadRegistryString(TRegistryRoot::CurrentUser, preferenze, QStringLiteral("Colore"))
                         .value_or(QString())
                         .toInt(&colourOk);
  // A missing or unreadable colour fails the conversion and leaves the present background, so that
  // it is not taken for colour 0.
  if (colourOk) Settings().ColoreSfondo = QColor::fromRgb(ColoreRGB(colour));

  // An empty text means the machine's settings can be read; otherwise the text itself is the
  // message to show.
  if (const QString unreadable = RegistryStoreUnreadable(TRegistryRoot::LocalMachine); !unreadable.isEmpty()) {
    MostraMessaggio(unreadable, mtError, {mbOK});
    RichiediTerminazione();
    ErroreAvvio = true;
    return false;
  }
  const TXCfgRegistry config;
  // Handling the pending events can bring in a request to end the program, hence the second test
  // right after it.
  QCoreApplication::processEvents();
  if (TerminazioneRichiesta()) return false;

  FIsMultiConfig = config.MultiConfig();
  FCurrentConfigName = config.CurrentConfigName();
  PathLocale = config.PathLocale();

  // The work folders.
  QString tempDB;
  bool local = !PathLocale.trimmed().isEmpty();
  if (local) {
    PathLocale = WithSlash(PathLocale);
    // A machine-wide folder serves the user who may write it and whose work
    // folder it is (made 0700 by its first user); any other user of the
    // machine works in the private folder.
    const QFileInfo work(PathLocale + QStringLiteral("DbTemp"));
    QString nearest = PathLocale;  // the folder, or the nearest one above it that exists
    // Climbs to the first existing folder. With only /srv present, "/srv/tavo/" becomes "/srv".
    // cleanPath removes the trailing slash, without which absolutePath would return the same
    // folder again, and the root ends the loop because it is its own parent.
    while (!QFileInfo(nearest).isDir() && QFileInfo(nearest).absolutePath() != nearest)
      nearest = QFileInfo(QDir::cleanPath(nearest)).absolutePath();
    // An existing work folder is judged by its owner alone. If it is still to be made, the nearest
    // existing folder must allow writing and entering, which creating a subfolder needs.
    local = work.exists() ? work.ownerId() == ::geteuid()
                          : ::access(QFile::encodeName(nearest).constData(), W_OK | X_OK) == 0;
  }
  if (local) {
    tempDB = PathLocale + QStringLiteral("DbTemp");
  } else {
    // The user's private folder, never the shared temporary one: another
    // local user could take or swap the work files there.
    PathLocale = CartelleSpeciali().CartellaPrivata() + QFileInfo(PercorsoProgramma()).completeBaseName();
    tempDB = PathLocale + QStringLiteral("DbTemp");
  }
  ImpostaSpoolPrivata(local ? PathLocale : QString(), CartelleSpeciali().Docs(), PercorsoProgramma());
  QDir().mkpath(tempDB);

  if (IsSessioneTerminalServer()) {
    // Sessions on a terminal server share the user's folders, so each works in a subfolder of its
    // own. An empty name means that no session place is left.
    const QString session = GetCartellaSessione();
    if (session.isEmpty()) {
      MostraMessaggio(QStringLiteral("Raggiunto il numero massimo di sessioni contemporanee configurate per "
                                     "l'applicazione. L'applicazione verrà terminata!"),
                      mtWarning, {mbOK});
      RichiediTerminazione();
      ErroreAvvio = true;
      return false;
    }
    tempDB = tempDB + u'/' + session;
    QDir().mkpath(tempDB);
  }

  // This only sets the connection up; it is opened further down, inside the block that reports a
  // failure.
  ImpostaConnessioneLogin(KDBLogon, config.TipoDatabase(), config.Server(), config.Database(), config.UserName(),
                          XDecriptaPassword(config.Password()));

  TXStyle::CreateInstance(base, config.PathModelli(), WithSlash(config.PathCustom()) + QStringLiteral("Modelli"));

  IdUtenteINI = utente;
  IdDittaINI = ditta;
  // tempDB has its final value only here, with the session's subfolder added, so both copies are
  // taken after that step.
  CartelleConfigurazione = {config.PathDizionario(), config.PathModelli(), config.PathCustom(), tempDB};
  UtenteCorrente().Cartelle.TempDB = tempDB;

  try {
    KDBLogon.Open();
  } catch (const std::exception& e) {
    // An XException carries its own message text; the message of any other exception is read as
    // UTF-8.
    const auto* xe = dynamic_cast<const XException*>(&e);
    MostraMessaggio(QStringLiteral("Le opzioni per la connessione al database di login non sono corrette oppure il "
                                   "server indicato non è disponibile!\n\nErrore: '") +
                        (xe ? xe->Message() : QString::fromUtf8(e.what())) + u'\'',
                    mtInformation, {mbOK});
    RichiediTerminazione();
    ErroreAvvio = true;
    return false;
  }
  // The login database is published only once it is open, so a failed connection never reaches its
  // users.
  SetLoginDatabase(&KDBLogon);
  // A login database of an earlier release gains the tables and columns of
  // this one (failures are shown; the login goes on). A database that is no
  // login one is refused, unchanged.
  try {
    TXzqvDMDBUpdate().UpdateDBLogin(KDBLogon, {config.PathDizionario(), config.PathCustom(), QString()});
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtError, {mbOK});
    RichiediTerminazione();
    ErroreAvvio = true;
    return false;
  }

  setWindowTitle(QGuiApplication::applicationDisplayName());
  UsaManTab = false;
  // These callbacks capture the window and are installed only when the login database has opened
  // and passed its update.
  OnBeforeCambioUtente = [this] { DoBeforeCambioUtente(); };
  OnAfterCambioUtente = [this] { DoAfterCambioUtente(); };
  BeforeAggiornaFinestra = [this](TFMDIMainBase*, bool init) { DoBeforeAggiornaFinestra(init); };
  OnSceltaMenu() = [this](const QString& m, const QString& s) { SceltaMenu(m, s); };

  // The shell's commands of the window: user change, restart, password.
  TXMainWindowHooks& hooks = Hooks();
  hooks.EseguiLogin = [this] {
    // User and company are read when the command runs, not when it is installed, so a later login
    // proposes whoever is logged in at that moment.
    return EseguiLogin(this, UtenteCorrente().Codice, UtenteCorrente().DatiDitta.Id, KDBLogon,
                       IDatiINI() ? IDatiINI()->IdApplicazione : 1, CartelleConfigurazione, nullptr, AboutDlg);
  };
  hooks.ProgrammaRiavvioEsiste = [] { return QFileInfo(NomeProgrammaRiavvio()).isFile(); };
  hooks.RiavviaApplicazione = [this] {
    TXAutoLoginInfo info;
    // With this flag FormCreate takes company and user from the automatic login instead of the
    // saved preferences, so the restart can keep the present user, company and working date.
    info.AutoLogin = true;
    info.CurrentConfigName = FCurrentConfigName;
    info.IdUtente = UtenteCorrente().Codice;
    info.IdDitta = UtenteCorrente().DatiDitta.Id;
    info.DataCorrente = UtenteCorrente().Data;
    return ::RiavviaApplicazione(info, FCurrentConfigName);
  };
  hooks.ScriviDatiUtente = [this] {
    if (IDatiINI()) IDatiINI()->ScriviDatiDB(KDBLogon, UtenteCorrente().Codice);
  };
  hooks.CambiaPassword = [this] { MostraCambioPassword(this, KDBLogon); };
  hooks.CancellaAutoLogin = [] { AutoLoginInfo().AutoLogin = false; };
  hooks.ApriStampaSpool = [this] { ::ApriStampaSpool(this); };

  // The saved selections of the active view, through the base module.
  const auto guarded = [this](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      MostraEccezione(e);
    }
  };
  connect(sbLeggiParametri, &QToolButton::clicked, this, [this, guarded] {
    guarded([this] {
      // The base module may not exist yet; the click then does nothing. The same holds for the
      // save button.
      if (DMIBase) DMIBase->MostraMenuElencoParametri(ActiveMDIChild(), sbLeggiParametri);
    });
  });
  connect(sbSalvaParametri, &QToolButton::clicked, this, [this, guarded] {
    guarded([this] {
      if (DMIBase) DMIBase->SalvaParametri(ActiveMDIChild());
    });
  });
  for (QToolButton* b :
       {sbMenuP, SbNavigation, SBHelp, sbHelpC, sbFileStore, sbLeggiParametri, sbSalvaParametri, sbMenu, sbManut})
    b->setVisible(false);
  return true;
}

// Refresh -----------------------------------------------------------------------------

void TMDIMainForm::SetEsercizio(const QString& testo) { cEsercizio->setText(testo); }

void TMDIMainForm::MostraPaginaWeb(bool abilita, const QString& url) {
  FAbilitaPaginaWeb = abilita;
  FPaginaWebURL = url;
  ShowPaginaWeb();
}

void TMDIMainForm::MostraInformazioni() { AboutDlg->Execute(TestoVersione()); }

// Runs before each refresh of the window and loads the company data. Any failure here ends the
// program, since the window cannot work without its company.
void TMDIMainForm::DoBeforeAggiornaFinestra(bool InitDataBase) {
  try {
    if (InitDatiDitta) InitDatiDitta(InitDataBase);
    AggiornaVersione();
  } catch (const std::exception& e) {
    const auto* xe = dynamic_cast<const XException*>(&e);
    const QString text = xe ? xe->Message() : QString::fromUtf8(e.what());
    // A stop without a message (the company row could not be made) shows only the end.
    if (!text.isEmpty()) MostraMessaggio(text, mtError, {mbOK});
    MostraMessaggio(QString::fromUtf8(kTerminata), mtError, {mbOK});
    RichiediTerminazione();
    // exit() acts only on a running message loop and makes it return 1. The request made just
    // before also covers a failure that comes earlier.
    QCoreApplication::exit(1);
  }
}

void TMDIMainForm::AggiornaVersione() {
  // The company's own connection comes first, then the base database. With neither, the label
  // keeps its present text.
  TXDatabase* db = ConnessioneDitta ? ConnessioneDitta : (DMIDataBases ? &DMIDataBases->KDBBase : nullptr);
  if (!db) return;
  const TRTavoVersione v = TFTavoDMDBFunzioni::RecuperaVersione(*db, QString::fromLatin1(kModuloVersione));
  lblVersione->setText(QStringLiteral("Tavo Agenti Rel. ") + QString::number(v.IdVersione));
}

void TMDIMainForm::AggiornaFinestra(bool InitDataBase, TXDatabase* connection) {
  // A caller that passes no connection gets the base database, or null while the databases module
  // does not exist.
  TFMDIMainBase::AggiornaFinestra(InitDataBase,
                                  connection ? connection : (DMIDataBases ? &DMIDataBases->KDBBase : nullptr));
  if (separatoreChiudi_) separatoreChiudi_->setVisible(true);
}

void TMDIMainForm::AggiornaImmaginiPulsanti() {
  TFMDIMainBase::AggiornaImmaginiPulsanti();
  if (NewLook().UseNewLook()) return;
  // Without the new look's pictures the buttons take the style's own.
  const QStyle* st = style();
  const std::pair<QToolButton*, QStyle::StandardPixmap> icons[] = {{SBExit, QStyle::SP_DialogCloseButton},
                                                                   {sbVisualizza, QStyle::SP_FileDialogDetailedView},
                                                                   {btnAnteprima, QStyle::SP_FileDialogContentsView},
                                                                   {btnStampa, QStyle::SP_DialogSaveButton},
                                                                   {sbSpool, QStyle::SP_DirOpenIcon},
                                                                   {sbRicerca, QStyle::SP_FileDialogContentsView}};
  // Only buttons left without a picture by the base class are filled in.
  for (const auto& [button, icon] : icons)
    if (button->icon().isNull()) button->setIcon(st->standardIcon(icon));
  // The desktop theme's print picture, where there is one, replaces whatever the print button has,
  // including the save symbol given above.
  if (const QIcon print = QIcon::fromTheme(QStringLiteral("document-print")); !print.isNull())
    btnStampa->setIcon(print);
}

void TMDIMainForm::DoAfterCambioUtente() { VisualizzaNote(); }

void TMDIMainForm::DoBeforeCambioUtente() {
  // The favourites the window has just saved into the model go to the user.
  if (const TXMenuUserData* data = XMenu().UserData()) UtenteCorrente().MenuP = data->MenuP;
  // The open notes stay open for the next login of their user.
  ChiudiTuttiPostIN(true);
}

// Needs an open company connection and otherwise returns without changing anything. The login
// database is optional and is passed as null when closed. Errors are shown here, so a failed
// search for notes does not stop the caller.
void TMDIMainForm::VisualizzaNote() {
  TXDatabase* company = ConnessioneDitta ? ConnessioneDitta : (DMIDataBases ? &DMIDataBases->KDBBase : nullptr);
  if (!company || !company->Connected()) return;
  DatabasePostIN() = company;
  DatabaseUtenti() = KDBLogon.Connected() ? &KDBLogon : nullptr;
  try {
    CercaNote(this);
  } catch (const std::exception& e) {
    MostraEccezione(e);
  }
}

// Children ----------------------------------------------------------------------------

void TMDIMainForm::DopoChiusuraFiglio(int children) {
  // The number passed in includes the child that is closing: 1 means none will remain, 2 that one
  // stays open. That is why the tests below compare with 1 and not with 0.
  CentraSfondo();
  mnuRecord->menuAction()->setVisible(children > 1 && DBMainNavRead);
  AbilitaCambioVisualizzazione(children > 1);
  for (QAction* a : {mnuAnteprima, mnuStampa}) a->setEnabled(false);
  for (QToolButton* b : {btnAnteprima, btnStampa}) b->setEnabled(false);
  DataSetBarre = nullptr;
  ShowKHint(this, QString());
  if (mnuRecord->menuAction()->isVisible()) {
    ImpostaHint(SBExit, QStringLiteral("Chiudi|Chiude la finestra attiva"));
  } else {
    ImpostaHint(SBExit, QStringLiteral("Uscita|Esce dall'applicazione"));
    AbilitaRicercaManutenzione(false, false, false, false);
  }
  actLanciaHelp->setEnabled(children < 2);
  mnuChiudiFinestra->setEnabled(children > 1);
  // The tree comes back when the last child closes, undoing the hiding done on activation, but not
  // while the main window itself is off screen.
  if (isVisible() && !mnuChiudiFinestra->isEnabled()) ScelteMenuPanel->show();
}

void TMDIMainForm::MDIChildClose() {
  TFMDIMainBase::MDIChildClose();
  // The closing child still counts.
  DopoChiusuraFiglio(MDIChildCount());
}

// With no child left the count is 0 and 1 is passed on, the same number MDIChildClose gives for
// the last child, so both ways of closing leave the same state.
void TMDIMainForm::ChiudiMdiChild() {
  TFMDIMainBase::ChiudiMdiChild();
  // Called once the child has gone: count it as the closing child.
  DopoChiusuraFiglio(MDIChildCount() + 1);
}

void TMDIMainForm::CollegaMenuTile(QWidget* menuFrame) {
  // Without a connector for the tiles there is nothing to link, and the tree remains the way to
  // the choices.
  if (!PannelliTile().CollegaSceltaMenu) return;
  PannelliTile().CollegaSceltaMenu(menuFrame, [this](const QString& command) {
    // The first four characters of a tile's command are taken as the module, and the whole command
    // is passed as the choice. An empty command is ignored.
    if (!command.isEmpty()) SceltaMenu(command.left(4), command);
  });
}

void TMDIMainForm::AttivaMdiChild() {
  TFMDIMainBase::AttivaMdiChild();
  // The views write their own access-log rows (the view base).
  ScelteMenuPanel->hide();
}

void TMDIMainForm::MDIGetFocus(TDataSource* DataSource, bool Read, bool Post, bool Write) {
  TFMDIMainBase::MDIGetFocus(DataSource, Read, Post, Write);
  // Attachments come with their module; the saved selections follow the active view.
  sbFileStore->setEnabled(false);
  AbilitaPulsantiParametri();
  ScelteMenuPanel->hide();
}

// The base class decides first whether the window may close; if it refuses, notes and connections
// stay as they are.
void TMDIMainForm::closeEvent(QCloseEvent* e) {
  TFMDIMainBase::closeEvent(e);
  if (!e->isAccepted()) return;
  // The open notes show again at the next start: saved open, not closed.
  ChiudiTuttiPostIN(false);
  // The notes are closed while their databases are still set. Then the shared pointers are
  // cleared, before the login connection that DatabaseUtenti may point to is closed.
  DatabasePostIN() = nullptr;
  DatabaseUtenti() = nullptr;
  KDBLogon.Close();
}
