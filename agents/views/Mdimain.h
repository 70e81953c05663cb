#pragma once
// The agents server program's main window: the framework's main window plus
// the agents menu tree on the left, the login database connection KDBLogon,
// the version label and the program's own reactions to child windows,
// company refreshes and user changes. Every menu choice goes to the agents
// dispatcher (EseguiSceltaModulo).
//
// Construction builds the window; FormCreate (the start-up calls it right
// after) reads the registry preferences, the command line and the
// configuration, prepares the work folders and opens the login database. A
// step that fails asks the program to end (TerminazioneRichiesta()).

#include "erp/base/DMI_Base.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"

#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// One node of the agents tree: its group (empty at the root), its text and
// its choice number (-1 for a group).
struct TVoceMenuAgenti {
  const char* gruppo;
  const char* voce;
  int scelta;
};
// The tree as the program shows it, in order.
const std::vector<TVoceMenuAgenti>& VociMenuAgenti();

// The version text of the program and the installation date of its last
// service pack, from "<program>.Patch" beside it.
struct TVersionePatch {
  QString Suffisso;           // " - SP3 (Fix 2).Custom", or empty
  int DataInstallazione = 0;  // whole days since 30/12/1899; 0 when unknown
  QString Versione() const { return QStringLiteral("Versione 5.5") + Suffisso; }
};
TVersionePatch LeggiVersionePatch(const QString& patchFile);

class TMDIMainForm : public TFMDIMainBase, public TDMIBaseMainWindow {
  Q_OBJECT
 public:
  explicit TMDIMainForm(QWidget* parent = nullptr);
  ~TMDIMainForm() override;

  // The creation steps that read the configuration and open the login
  // database. False when the program must end.
  // `arguments`: the command line without the program.
  bool FormCreate(const QStringList& arguments);

  bool FIsMultiConfig = false;
  QString PathLocale;
  // The folders of the registry configuration, for the login.
  TCartelle CartelleConfigurazione;
  TVersionePatch VersionePatch;
  // FormCreate failed (not a choice of the user).
  bool ErroreAvvio = false;

  TXDatabase KDBLogon;

  // The company initialisation run before every refresh (the base business
  // module's InitDatiDitta); the start-up binds it.
  std::function<void(bool InitDataBase)> InitDatiDitta;
  // The company connection of the version label (DMIDataBases' KDBBase unless set).
  TXDatabase* ConnessioneDitta = nullptr;

  // What the base business module asks of the window.
  void SetTabellaDitta(TXTable* tabella) override { TabellaDitta = tabella; }
  void MostraPaginaWeb(bool abilita, const QString& url) override;
  TXDatabase* ConnessioneUtenti() override { return &KDBLogon; }
  void SetRagioneSocialeDitta(const QString& testo) override { RagioneSocialeDitta = testo; }
  void SetEsercizio(const QString& testo) override;
  TXTable* TabellaDitta = nullptr;

  void SceltaMenu(const QString& Modulo, const QString& Scelta) override;
  void MDIChildClose() override;
  void MDIGetFocus(TDataSource* DataSource, bool Read, bool Post, bool Write) override;
  void AggiornaFinestra(bool InitDataBase, TXDatabase* connection) override;
  void AggiornaImmaginiPulsanti() override;
  void AttivaMdiChild() override;
  void ChiudiMdiChild() override;
  // The docked tile menu runs its commands as the tree does.
  void CollegaMenuTile(QWidget* menuFrame) override;
  // The about box with the version and its installation date.
  void MostraInformazioni() override;

  virtual void DoBeforeAggiornaFinestra(bool InitDataBase);
  virtual void DoAfterCambioUtente();
  virtual void DoBeforeCambioUtente();
  virtual void VisualizzaNote();

  // The tree's click on its selected node.
  void TavoMenuTreeViewClick();
  void TavoSceltaMenuImageClick();
  // The version text with the installation date of the last service pack:
  // "Versione 5.5 - SP3 (Installata il 10/03/2024)".
  QString TestoVersione() const;
  // Reads the schema version of the company database into the label.
  void AggiornaVersione();

  QWidget* ScelteMenuPanel;
  QTreeWidget* TavoMenuTreeView;
  QLabel* lblVersione;
  QLabel* TavoSceltaMenuImage;
  QMenu* mnuMemorandum;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenuTree();
  void DopoChiusuraFiglio(int children);
  QAction* separatoreChiudi_ = nullptr;
};

// The window while it exists, else null.
TMDIMainForm* MDIMainForm();
