#pragma once
// The main-menu form: a floating tool window over the menu model (XMenu())
// that shows either the whole menu tree or the favourites, runs a choice,
// finds an entry by its text and adds entries to the favourites. Every choice
// leaves through the process-wide OnSceltaMenu(), which the program's main
// window points at its own dispatch.
//
// The main window base creates one form, owned by it (KMenu()). The agents
// program shows its own tree instead and uses only the bounds, the saving of
// the favourites and hiding/showing it.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QDialog;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TXMenuItem;

// The process-wide menu-choice event: module code (the first four characters
// of the command) and the whole command.
using TSceltaMenuEvent = std::function<void(const QString& Modulo, const QString& Scelta)>;
TSceltaMenuEvent& OnSceltaMenu();

// The menu form's geometry (client area) for the wanted one, moved and cut
// so that it and its window frame (cornice: title bar above, border below)
// lie inside the screen's available geometry; never under minima.
QRect GeometriaNelloSchermo(const QRect& voluta, const QRect& disponibile, const QMargins& cornice,
                            const QSize& minima);

class TKMenu : public QWidget {
  Q_OBJECT
 public:
  // The pictures of the tree nodes.
  enum Picture { kClosedFolder = 0, kOpenFolder = 1, kNotRunnable = 7, kNoPicture = -1 };

  explicit TKMenu(QWidget* owner = nullptr);
  ~TKMenu() override;

  int TipoMenu = 0;  // 0 the menu, 1 the favourites
  QRect MinDimensioni;
  bool AutoClose = false;
  bool FUpdating = false;
  std::function<void()> OnAfterSceltaRapida;

  // Shows the form with the kind (favourites fall back to the menu when
  // there are none); with Ridimensiona the area R (left, top, width, height)
  // places a form not yet visible.
  void Visualizza(int Tipo, const QRect& R, bool Ridimensiona);
  // Keeps R and places the form inside it.
  void ImpostaBounds(const QRect& R);
  // Cuts (or moves) the form into the available geometry of its screen, its
  // frame included.
  void AdattaAlloSchermo();
  // The window frame's margins around the client area (estimated before the
  // first show).
  QMargins Cornice() const;
  // Refills both trees from XMenu().
  void AggiornaMenu();
  void CaricaMenu();
  void CaricaPreferiti();

  void MenuChange(QTreeWidgetItem* node);
  // Runs the selected choice through OnSceltaMenu(); raises "Evento
  // 'OnSceltaMenu' non assegnato!" when nobody listens.
  void EseguiScelta();
  void ChiudiMenu();
  // Opens the find dialog (non modal).
  void Trova();
  // Finds the next node whose text holds `text` (case ignored), wrapping
  // round once; without a match shows "Impossibile trovare il valore specificato!".
  // True when a node was selected.
  bool FindDialogFind(const QString& text);
  // "Aggiungi a preferiti" is enabled (the selected command is no favourite yet).
  bool PuoAggiungerePreferito() const;
  void mnuAggiungiClick();
  void mnuChiudiTuttoClick();
  void mnuOrganizzaPreferitiClick();
  // The help topic of the selected node (empty: the form's own help).
  QString ArgomentoHelp() const;
  // F1: the selected node's topic through MostraHelpMenu(); an empty topic
  // gives the form's standard help, which this program does not have.
  void Help();

  // The menu-bar copy of the tree ("Menù windows standard"): the visible
  // top-level items (not the favourites) inserted into the bar at `vPosizione`,
  // tagged -9999, their folders as sub-menus. InitStandardMenu removes an
  // earlier copy first; PulisciStandardMenu removes the consecutive tagged
  // items from the position on.
  void InitStandardMenu(QMenuBar* MainMenu, int vPosizione);
  void PulisciStandardMenu(QMenuBar* MainMenu, int vPosizione);
  // A choice of the copy: the command from the item's name (after the first
  // "_"; "IDX__n" is entry n of ListaVociMenu) through OnSceltaMenu().
  void EseguiSceltaMNUStandard(QObject* Sender);
  // The commands whose names are no valid component name, upper case.
  QStringList ListaVociMenu;
  static constexpr int kTagMenuStandard = -9999;

  // The picture of a node.
  static int PictureOf(const QTreeWidgetItem* node);
  static TXMenuItem* ItemOf(const QTreeWidgetItem* node);
  // The picture of a favourite of this command type.
  static int PictureOfFavorite(const TXMenuItem* item);

  // Components.
  QWidget* Completo;
  QTreeWidget* Menu;
  QWidget* Personalizzato;
  QTreeWidget* MenuP;
  QPushButton* btnTrova;
  QPushButton* btnEsegui;
  QPushButton* btnChiudi;
  QMenu* PopupMNU;
  QMenu* PopupMNUP;
  QAction* mnuChiudiTutto;
  QAction* mnuAggiungi;
  QAction* mnuOrganizzaPreferiti;
  QAction* actTrova;
  QAction* actHelp;
  QDialog* FindDialog = nullptr;
  QLineEdit* FindText = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QTreeWidget* VisibleTree() const;
  void AddNode(QTreeWidgetItem* parent, TXMenuItem* item);
  QAction* VoceStandard(QObject* owner, const TXMenuItem* item, int& numero);
  void AggiungiVociStandard(QMenu* menu, const TXMenuItem* folder, int& numero);
  void Guarded(const std::function<void()>& step);
  static bool MainFormHasNoChildren();
};

// The process's form while it exists, else null.
TKMenu* KMenu();

// Shows the help of a topic for the form (the help library installs it).
std::function<void(const QString& topic)>& MostraHelpMenu();
