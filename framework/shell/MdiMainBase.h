#pragma once
// The framework's main window: every view opens in it as a child window of
// its MDI area. It owns the File, Record, Window and help menus, the toolbar
// with the print buttons, the status bar (hint, key hint, fiscal year, date,
// user, progress), the background picture, the exit rules and the
// application-wide exception handler.
//
// What the window follows of the session (user settings, user and company)
// comes in as plain values (Settings(), Session()) that the program fills
// before AggiornaFinestra; what other parts supply (options dialog, login,
// restart, spool, field-control commands) comes in as hooks (Hooks()).

#include <QDate>
#include <QColor>
#include <QKeySequence>
#include <QSize>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;
class TAboutDlg;
class TDataSet;
class TIDatiINI;
class TOpzioni;
class TDataSource;
class TKMenu;
class TXDatabase;

// The user settings the window follows.
struct TXMainWindowSettings {
  bool GestioneUtenti = true;
  bool ModificaAutomatica = false;
  bool VisualizzaStatusBar = true;
  bool DescrizioniComandi = true;  // toolbar hints
  bool VisualizzaUtente = true;
  bool ConfermaUscita = true;
  QColor ColoreSfondo;  // invalid: the MDI area's own
  int TipoOpenMenu = 0;
  // The docked panels and the utilities (the user's TIDatiINI).
  bool HideMenu = false;
  int TipoDashboard = 0;
  bool DisattivaPaginaWebUtente = false;
  int MenuWidth = 0;       // at 100 %
  int DashboardWidth = 0;  // at 100 %
  QStringList MenuUtilita;
  int Colore = 0;  // the background colour as the user stored it
};

// The logged-in session as the window shows it.
struct TXMainWindowSession {
  QString NomeUtente;
  QDate DataLavoro;
  QString DescrizioneDitta;
  QString PublicSpool;
  QString CodiceDitta;
  int CodiceUtente = 0;
  bool Amministratore = false;
};

// The record-command keys the window binds (the function-key table's
// defaults: previous F7, next F8, print F2, search F9).
struct TXMainWindowKeys {
  QKeySequence Precedente{Qt::Key_F7};
  QKeySequence Successivo{Qt::Key_F8};
  int Stampa = Qt::Key_F2;  // alone: preview, with Ctrl: print, with Shift: spool; 0 for none
  QKeySequence Ricerca{Qt::Key_F9};
};

struct TXMainWindowHooks {
  // The options dialog, modal; true when it asks for a restart.
  std::function<bool(QWidget* parent)> Opzioni;
  // The login for a user change; true when a user logged in.
  std::function<bool()> EseguiLogin;
  // Whether the restart program exists, and starting it (true when started).
  std::function<bool()> ProgrammaRiavvioEsiste;
  std::function<bool()> RiavviaApplicazione;
  // Stores the user's settings before a restart.
  std::function<void()> ScriviDatiUtente;
  std::function<void()> CambiaPassword;
  std::function<void()> ApriStampaSpool;
  std::function<void()> ImpostaStampante;
  // The internal event (2 search, 3 maintenance) for the focused control.
  std::function<void(QWidget* focused, int event)> EventiInterniControllo;
  // Whether a child is a tabbed view (table page and detail page), and the switch between them.
  std::function<bool(QWidget* child)> IsChildATabelle;
  std::function<void(QWidget* child)> CambiaVisualizzazione;
  // The field controls take the user's search and focus settings.
  std::function<void()> ApplicaImpostazioniControlli;
  // Clears a pending automatic login of the registry configuration.
  std::function<void()> CancellaAutoLogin;
  // Starts a program with its arguments, without a shell; true when started
  // (QProcess::startDetached when not set).
  std::function<bool(const QString& program, const QStringList& arguments)> AvviaProgramma;
  // Hands the start page's address to the desktop's browser; true when it
  // opened (QDesktopServices when not set).
  std::function<bool(const QUrl& address)> ApriIndirizzo;
  // Whether the statistics module ("SSTP") is part of the program: without
  // it (not set, as in these programs) "Statistiche+" is not offered.
  std::function<bool()> StatistichePresenti;
  // The help of the program (the help library sits above the shell): whether
  // the HTML help exists, a topic of it (empty: its index), whether the
  // program has a help file and that file's contents. Without them the
  // program has no help.
  std::function<bool()> HelpDisponibile;
  std::function<void(const QString& topic)> MostraHelp;
  std::function<bool()> ApplicazioneHaFileHelp;
  std::function<void()> MostraContenutiFileHelp;
};

// The docked tile main menu and dashboard come from the library that has
// them: the program installs their makers before the window exists. Without
// them the panels stay empty.
struct TXPannelliTile {
  std::function<QWidget*(QWidget* panel)> CreaMenu;
  std::function<void(QWidget* menuFrame)> InizializzaMenu;
  // The derived window binds the menu's command choice.
  std::function<void(QWidget* menuFrame, std::function<void(const QString& command)> scelta)> CollegaSceltaMenu;
  std::function<QWidget*(QWidget* panel)> CreaDashboard;
  // Once per process: the tile manager on the frame and the connection.
  std::function<void(QWidget* tileFrame, TXDatabase* connection)> InizializzaTiles;
  std::function<void()> AvviaAggiornamentoTile;
  std::function<void()> TerminaTiles;
};
TXPannelliTile& PannelliTile();

class TFMDIMainBase : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFMDIMainBase(QWidget* parent = nullptr);
  ~TFMDIMainBase() override;

  TXMainWindowSettings& Settings() { return settings_; }
  TXMainWindowSession& Session() { return session_; }
  TXMainWindowKeys& Keys() { return keys_; }
  // Puts Keys() on the menu items and into the button hints (done at creation
  // with the defaults; again after a change of Keys()).
  void ApplicaTasti();
  TXMainWindowHooks& Hooks() { return hooks_; }
  // The login database connection, whose dialect recognises duplicate keys.
  void SetLoginDatabase(TXDatabase* db) { loginDatabase_ = db; }

  // Children ------------------------------------------------------------------
  QMdiArea* MdiArea() const { return mdiArea_; }
  // Opens a view as a child window (the window takes it over).
  QMdiSubWindow* AggiungiFiglio(QWidget* child);
  int MDIChildCount() const;
  QWidget* ActiveMDIChild() const;

  // Virtual operations -------------------------------------------------------
  virtual void AbilitaRicercaManutenzione(bool Ricerca, bool Manutenzione, bool Aiuto, bool Navigazione);
  virtual void AbilitaCambioVisualizzazione(bool value);
  virtual void CentraSfondo();
  virtual void PulsantiPiatti();
  // Visual themes of the platform: none here.
  virtual bool GetIsThemedApplication() const { return false; }
  virtual void ImpostaReport(QWidget*) {}
  // After a child closed: with none left the menu and the dashboard come back by their kind.
  virtual void MDIChildClose();
  virtual void MDIGetFocus(TDataSource* DataSource, bool Read, bool Post, bool Write);
  virtual void AggiornaFinestra(bool InitDataBase, TXDatabase* connection);
  virtual void AggiornaImmaginiPulsanti();
  virtual void ChildStateChange(TDataSource* DataSource);
  virtual void InizializzaProgressBar(int Max, const QString& Testo);
  virtual void PosizioneProgressBar(int Posizione);
  virtual void ChiudiProgressBar();
  virtual void SceltaMenu(const QString& Modulo, const QString& Scelta);
  // The text as it fits in `width` pixels of the window's font: unchanged when
  // narrower, else cut at the end and followed by "..."; true when cut.
  virtual bool AggiustaCaption(int width, const QString& text, QString& out) const;
  virtual void AttivaMdiChild();
  virtual void ChiudiMdiChild();
  // The start page: with the page enabled (FAbilitaPaginaWeb), an address of
  // the web (FPaginaWebURL, http or https only), the user's switch off and no
  // child open, PanelWeb shows it; otherwise PanelWeb hides. There is no
  // browser inside the window here: the panel offers the page to the
  // desktop's browser (Hooks().ApriIndirizzo).
  virtual void ShowPaginaWeb();
  // The key-hint panel.
  void ShowKHint(QObject* Sender, const QString& KHint);

  // The fuller form: docked panels, menu kinds, utilities, service entries --------
  virtual void CaricaMenuUtilita(QMenu* menu);
  virtual void EseguiUtilita(QAction* entry);
  virtual void AggiornaPreferiti();
  virtual void ImpostaPannelloMenu();
  virtual void ImpostaPannelloTile();
  // The docked menu frame was created: the derived window binds its choice here.
  virtual void CollegaMenuTile(QWidget* menuFrame) { (void)menuFrame; }
  void SBTilesClick();
  // The menu and favourites buttons and entries by menu kind.
  void mnuMenuClick(QObject* Sender);
  void MConfiguraUtilitaClick();
  void sbKBClick();
  // The knowledge base, service entries and the import entry by the files they start.
  void AggiornaVociServizio();
  // What the window saves when it closes (favourites, preferences, widths).
  void SalvaImpostazioniChiusura();
  // The two panel widths, at 100 %, into the user's settings.
  void MemorizzaLarghezzePannelli();
  // The size the window may not go below.
  QSize DimensioneMinimaFinestra() const;
  // The docked menu and the dashboard as they show (their panels' visibility).
  bool MenuPanelVisible() const;
  bool DashboardPanelVisible() const;

  // Help: MGuida, the F1 item and the help button open the help (the help
  // file's contents, else the HTML help's index); "&Informazioni su..." the
  // about box; the help button acts as MGuida while that is visible, else as
  // "&Informazioni su...".
  void GestioneHelp(QObject* Sender);
  // MGuida, its separator, the help button's hint and the F1 item by whether
  // the program has help (done at creation and at every refresh).
  void ImpostaVociHelp();
  // The about box (the program's window gives its version text).
  virtual void MostraInformazioni();
  // Web mode: no preview button (a preview request prints), a plain border
  // without the window's buttons. Set at creation from WebAppInstance().
  void ImpostaModalitaWeb(bool web);
  bool ModalitaWeb() const { return modalitaWeb_; }
  // The start page's address as shown (empty while none).
  QString IndirizzoPaginaWeb() const;

  QWidget* FMainMenuFrame = nullptr;
  QWidget* FTileFrame = nullptr;
  QAction* LastMenu = nullptr;
  QString ZT4KnowBase;
  bool FIsSalePoint = false;
  bool FAbilitaPaginaWeb = true;
  QString FPaginaWebURL;
  QSplitter* PannelliSplitter;
  QWidget* MainMenuContainerPanel;
  QWidget* TileContainerPanel;
  QWidget* PanelWeb;  // the start page area, over the empty MDI area
  QLabel* lblPaginaWeb;
  QToolButton* btnApriPaginaWeb;
  QWidget* MainMenuSplitter;  // the splitter handles beside the two panels
  QWidget* TileSplitter;
  QToolButton *SBTiles, *sbKB;
  QWidget* DivBTNKB;
  QLabel *ZT4LogoImage, *BrevantaLogoImage;
  QAction *mnuMenu, *mnuMenuP, *SepMenu;
  QMenu* MUtilita;
  QAction *SepUtilita, *MConfiguraUtilita;
  QAction *mnuSSTP, *sepSSTP;
  QAction *mnuPelvask, *mnuQuarnel, *mnuBrostalB, *mnuSepServizi, *mnuVarmeck, *mnuOmbrisk, *mnuBrostal, *mnuSepManser;
  QAction *mnuManTab, *SepManTab, *mnuZT4Import, *sepZT4Import;
  QAction *MGuida, *SepHelp, *NGestioneUtenti;

  // Commands --------------------------------------------------------------------
  enum class ExitSource { Button, Menu, Esc };
  void Esci(ExitSource source);
  // Raises "E' necessario chiudere prima tutte le finestre dell'applicazione!"
  // with children open. Otherwise the options dialog (OpzioniFRM); after OK
  // the window takes the settings and stores them (ScriviDatiUtente).
  void Opzioni();
  // The class of the options dialog: TOpzioni when not set.
  std::function<TOpzioni*(QWidget* owner)> OpzioniFRM;
  // The window's settings from the user's (what AggiornaFinestra applies).
  void ImpostazioniDaDatiINI(const TIDatiINI& dati);
  // With "Menù windows standard" the menu tree is copied into the menu bar
  // after "&File", otherwise that copy is removed.
  void ImpostaMenu();
  // The save-parameters button follows whether the active child may save
  // selections, the load button also whether it has some (the active
  // saved-selections manager; both off without one).
  void AbilitaPulsantiParametri();
  // The printer-association dialog, modal.
  void MostraGestioneStampanti();
  void CambioUtente();
  void Stampa(bool Anteprima);
  void Sovrapponi();
  void AffiancaVerticale();
  void AffiancaOrizzontale();
  void DisponiIcone();
  // Runs a Record menu command on the read navigator's dataset.
  enum class RecordCommand { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, Duplica };
  void EseguiComandoRecord(RecordCommand command);

  // The unhandled-exception handler: the message through the message box.
  void MostraEccezione(const std::exception& e);

  // The tick count and the message processing the progress bar uses (tests replace them).
  static void SetTickCount(std::function<qint64()> tick);
  static void SetProcessMessages(std::function<void()> process);

  // State ------------------------------------------------------------------------
  TDataSet* DataSetBarre = nullptr;
  int SavePosMenu = -1;
  bool Uscendo = false;
  qint64 ProgressBarLastTick = 0;
  QString FCurrentConfigName;
  bool FIsRestarting = false;
  QString RagioneSocialeDitta;
  bool UsaManTab = true;
  bool AutoEdit = false;
  bool MultiUser = true;
  int IdUtenteINI = 0;
  QString IdDittaINI;
  QString kUltimaScelta;
  QString kUltimaSceltaHelp;
  QString PublicSpool;
  std::function<void(TFMDIMainBase* Sender, bool InitDataBase)> BeforeAggiornaFinestra;
  std::function<void()> OnBeforeCambioUtente;
  std::function<void()> OnAfterCambioUtente;
  // The main-menu form, when the program has one (fitted under the toolbar).
  QWidget* MainMenuForm = nullptr;
  // The main-menu form the window creates and owns.
  TKMenu* KMenuForm = nullptr;

  // The data sources of the five navigators of the toolbar.
  TDataSource* DBMainNavRead = nullptr;
  TDataSource* DBMainNavWrite = nullptr;
  TDataSource* DBMainNavPost = nullptr;
  TDataSource* DBMainNavPostX = nullptr;
  TDataSource* DBMainNavWriteX = nullptr;

  // Components --------------------------------------------------------------------
  QToolBar* ButtonBar;
  QToolButton *SbNavigation, *sbMenu, *SBExit, *sbVisualizza, *btnAnteprima, *btnStampa, *SBHelp, *sbMenuP, *sbSpool,
      *sbRicerca, *sbManut, *sbHelpC, *sbFileStore, *sbLeggiParametri, *sbSalvaParametri;
  QLabel* cIMGSfondo;
  QLabel* HintLabel;
  QLabel* kHintCaption;
  QLabel* cEsercizio;
  QLabel* cSysData;
  QWidget* ContainerUser;
  QLabel* UserName;
  QWidget* Percentuale;
  QLabel* CPercentuale;
  QProgressBar* ProgressBar;
  QLabel* imgTabella;
  QLabel* imgScheda;

  QMenu *mnuFile, *mnuRecord, *mnuFinestra, *mnuAiuto;
  QAction *mnuOpzioni, *mnuImpostaStampante, *mnuGestioneStampanti, *mnuAnteprima, *mnuStampa, *mnuSpool, *mnuLogin,
      *mnuPassword, *mnuChiudiFinestra, *mnuEsci;
  QAction *mnuPrimo, *mnuPrecedente, *mnuSuccessivo, *mnuUltimo, *mnuNuovo, *mnuElimina, *mnuModifica, *mnuSalva,
      *mnuAnnulla, *mnuRefresh, *mnuDuplica;
  QAction *mnuSovrapponi, *mnuVerticale, *mnuOrizzontale, *mnuDisponiIcone, *mnuInformazioni;
  QAction *actLanciaHelp, *actUscitaESC;
  TAboutDlg* AboutDlg;  // the version text, the about box and the splash

  // The hint of a button or item: "short|long" as tool tip and status tip.
  static void ImpostaHint(QWidget* w, const QString& hint);
  static void ImpostaHint(QAction* a, const QString& hint);
  // A hint whose "%" becomes " (" + the shortcut's text + ")" (removed without a shortcut).
  static QString HintConTasto(const QString& hint, const QKeySequence& key);
  // The background picture beside the program: its name with ".bmp", else ".jpg".
  static QString FileSfondo(const QString& programPath);
  void CaricaSfondo(const QString& programPath);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void ApplySettings();
  void ChildrenChanged();
  void Guarded(const std::function<void()>& step);
  QAction* AddAction(QMenu* menu, const QString& name, const QString& text, const std::function<void()>& run);
  QToolButton* AddButton(const QString& name, const QString& hint, const std::function<void()>& run);
  void ApplyToolbarHints();
  void BuildFullerForm();
  void SetPanelWidth(QWidget* panel, int width);
  void PannelliFiglioAttivo();
  void PannelliNessunFiglio();
  void ImpostaPannelli(bool menu, bool dashboard);
  bool AvviaProgrammaEsterno(const QString& program, const QStringList& arguments);
  void AdattaPaginaWeb();
  void ApriPaginaWeb();
  bool tilesInitialised_ = false;
  bool modalitaWeb_ = false;

  QMdiArea* mdiArea_;
  TXMainWindowSettings settings_;
  TXMainWindowSession session_;
  TXMainWindowKeys keys_;
  TXMainWindowHooks hooks_;
  TXDatabase* loginDatabase_ = nullptr;
  QHash<QToolButton*, QString> buttonHints_;
  QHash<QToolButton*, QString> hintTemplates_;  // hints with "%" for the key
};

// The process's main window, set while it exists (null before and after).
TFMDIMainBase* MainWindowBase();
