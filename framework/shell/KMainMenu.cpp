/*
 * Builds the floating menu form and copies the same model into a menu bar. Tree nodes carry a
 * pointer to their model item and a picture number, and those two values decide what can be run,
 * added to the favourites or looked up in the help. The trees must be filled before Visualizza,
 * which falls back to the full menu while the favourites tree is empty. A choice from a tree or
 * from the bar copy ends in OnSceltaMenu() with the module code and the command. FUpdating
 * silences selection changes during a refill, and AutoClose lets the form close while the main
 * window has no children.
 */
#include "framework/shell/KMainMenu.h"

#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuFavorites.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XApplication.h"
#include "framework/shell/XScaleForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Set by the constructor and cleared by the destructor, so KMenu() gives null when no form exists.
TKMenu* g_kmenu = nullptr;

// Holds the node's TXMenuItem pointer as void*. The node does not own the item, so the trees have
// to be refilled when the model replaces its items.
constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kPictureRole = Qt::UserRole + 2;

// The custom context-menu policy is what makes the tree emit customContextMenuRequested, on which
// both popups depend. Editing is off, so a double click only runs the entry.
QTreeWidget* NewTree(QWidget* parent, const char* name) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(QString::fromLatin1(name));
  tree->setHeaderHidden(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  tree->setIconSize(QSize(18, 18));
  return tree;
}

// The number is stored even when no icon is set, because PictureOf reads it back to decide whether
// a node may run.
void SetPicture(QTreeWidgetItem* node, int picture) {
  node->setData(0, kPictureRole, picture);
  if (picture == TKMenu::kNoPicture) return;
  const QStyle* style = QApplication::style();
  const QStyle::StandardPixmap icon = picture == TKMenu::kClosedFolder  ? QStyle::SP_DirClosedIcon
                                      : picture == TKMenu::kNotRunnable ? QStyle::SP_FileLinkIcon
                                                                        : QStyle::SP_FileIcon;
  node->setIcon(0, style->standardIcon(icon));
}

// Lists a node before its children, which is the order on screen with everything expanded.
// Collapsed branches are included, so the search reaches them too.
void Preorder(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& out) {
  out << node;
  for (int i = 0; i < node->childCount(); ++i) Preorder(node->child(i), out);
}

}  // namespace

// The function-local static exists from the first call on, so a handler can be assigned through
// the reference at any moment of start-up.
TSceltaMenuEvent& OnSceltaMenu() {
  static TSceltaMenuEvent event;
  return event;
}

TKMenu* KMenu() { return g_kmenu; }

TKMenu::TKMenu(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("KMenu"));
  setWindowTitle(QStringLiteral("Menù principale"));
  resize(292, 400);
  setMinimumSize(295, 250);

  Completo = new QWidget(this);
  Completo->setObjectName(QStringLiteral("Completo"));
  Menu = NewTree(Completo, "Menu");
  auto* completoLayout = new QVBoxLayout(Completo);
  completoLayout->setContentsMargins(0, 0, 0, 0);
  completoLayout->addWidget(Menu);
  Personalizzato = new QWidget(this);
  Personalizzato->setObjectName(QStringLiteral("Personalizzato"));
  MenuP = NewTree(Personalizzato, "MenuP");
  auto* personalizzatoLayout = new QVBoxLayout(Personalizzato);
  personalizzatoLayout->setContentsMargins(0, 0, 0, 0);
  personalizzatoLayout->addWidget(MenuP);

  // The buttons are children of the form, which deletes them. The texts are UTF-8 literals, hence
  // fromUtf8 for the accented letters.
  const auto button = [this](const char* name, const char* text, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setStatusTip(QString::fromUtf8(hint));
    return b;
  };
  btnTrova = button("btnTrova", "&Trova", "Trova voce di menù");
  btnEsegui = button("btnEsegui", "&Esegui", "Esegue la voce di menù");
  btnEsegui->setDefault(true);
  btnChiudi = button("btnChiudi", "&Chiudi", "Chiude il menù");
  // Handlers that can throw are wrapped in Guarded, since an exception must not travel through
  // Qt's signal delivery.
  connect(btnTrova, &QPushButton::clicked, this, [this] { Guarded([this] { Trova(); }); });
  connect(btnEsegui, &QPushButton::clicked, this, [this] { Guarded([this] { EseguiScelta(); }); });
  connect(btnChiudi, &QPushButton::clicked, this, [this] { Guarded([this] { ChiudiMenu(); }); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnTrova);
  buttons->addStretch();
  buttons->addWidget(btnEsegui);
  buttons->addWidget(btnChiudi);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Completo, 1);
  layout->addWidget(Personalizzato, 1);
  layout->addLayout(buttons);
  Personalizzato->hide();

  actTrova = new QAction(QStringLiteral("Trova"), this);
  actTrova->setShortcut(QKeySequence(Qt::Key_F3));
  // Limits F3 to the time when the form or one of its children has the focus, so other windows can
  // use the key for themselves.
  actTrova->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actTrova, &QAction::triggered, this, [this] { Guarded([this] { Trova(); }); });
  addAction(actTrova);
  actHelp = new QAction(QStringLiteral("Help"), this);
  actHelp->setShortcut(QKeySequence(Qt::Key_F1));
  actHelp->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actHelp, &QAction::triggered, this, [this] { Guarded([this] { Help(); }); });
  addAction(actHelp);

  PopupMNU = new QMenu(this);
  mnuChiudiTutto = PopupMNU->addAction(QStringLiteral("Chiudi tutto"));
  mnuChiudiTutto->setStatusTip(QStringLiteral("Chiude tutte le voci del menù"));
  PopupMNU->addSeparator();
  mnuAggiungi = PopupMNU->addAction(QStringLiteral("Aggiungi a preferiti"));
  mnuAggiungi->setStatusTip(QStringLiteral("Aggiunge la voce selezionata alle scelte rapide"));
  PopupMNUP = new QMenu(this);
  mnuOrganizzaPreferiti = PopupMNUP->addAction(QStringLiteral("Organizza preferiti..."));
  connect(mnuChiudiTutto, &QAction::triggered, this, [this] { Guarded([this] { mnuChiudiTuttoClick(); }); });
  connect(mnuAggiungi, &QAction::triggered, this, [this] { Guarded([this] { mnuAggiungiClick(); }); });
  connect(mnuOrganizzaPreferiti, &QAction::triggered, this,
          [this] { Guarded([this] { mnuOrganizzaPreferitiClick(); }); });
  connect(Menu, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The state is worked out each time the popup opens, because it depends on the current node
    // and on the favourites at that moment.
    mnuAggiungi->setEnabled(PuoAggiungerePreferito());
    PopupMNU->popup(Menu->viewport()->mapToGlobal(p));
  });
  connect(MenuP, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMNUP->popup(MenuP->viewport()->mapToGlobal(p)); });

  // Both trees share the same handlers. EseguiScelta finds out through VisibleTree() which of them
  // is meant.
  for (QTreeWidget* tree : {Menu, MenuP}) {
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { MenuChange(node); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { EseguiScelta(); }); });
    // Only the icon changes on expanding and collapsing. The stored picture stays kClosedFolder,
    // so PictureOf identifies a folder in either state.
    connect(tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* n) {
      if (PictureOf(n) == kClosedFolder) n->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* n) {
      if (PictureOf(n) == kClosedFolder) n->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon));
    });
  }
  g_kmenu = this;
}

TKMenu::~TKMenu() {
  // The comparison keeps an older form from clearing the pointer of one created after it.
  if (g_kmenu == this) g_kmenu = nullptr;
}

// Runs a step and passes a std::exception on to the application's handler. Exceptions of other
// types are not caught here.
void TKMenu::Guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    GestisciEccezioneNonGestita(e);
  }
}

// False also when there is no main window; the form then closes normally and does not come back
// after a choice.
bool TKMenu::MainFormHasNoChildren() {
  const TFMDIMainBase* main = MainWindowBase();
  return main && main->MDIChildCount() == 0;
}

int TKMenu::PictureOf(const QTreeWidgetItem* node) { return node ? node->data(0, kPictureRole).toInt() : kNoPicture; }

// Null for a null node, so callers can pass currentItem() without testing it first.
TXMenuItem* TKMenu::ItemOf(const QTreeWidgetItem* node) {
  return node ? static_cast<TXMenuItem*>(node->data(0, kItemRole).value<void*>()) : nullptr;
}

// An empty command type gives no picture. Otherwise an image index above zero is shifted by one,
// as in AddNode: 3 becomes 4, while 0 becomes kNotRunnable.
int TKMenu::PictureOfFavorite(const TXMenuItem* item) {
  if (item->CommandType().isEmpty()) return kNoPicture;
  const int index = item->ImageIndex();
  return index > 0 ? index + 1 : kNotRunnable;
}

QTreeWidget* TKMenu::VisibleTree() const { return TipoMenu == 1 ? MenuP : Menu; }

// Filling ---------------------------------------------------------------------------

void TKMenu::AddNode(QTreeWidgetItem* parent, TXMenuItem* item) {
  // A hidden folder drops its whole subtree, because the recursion below is never reached for it.
  if (item->IsSeparator() || !item->IsVisible()) return;
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Menu);
  node->setText(0, item->Description());
  node->setData(0, kItemRole, QVariant::fromValue(static_cast<void*>(item)));
  if (item->IsFolder()) {
    SetPicture(node, kClosedFolder);
    for (TXMenuItem* child : item->Items()) AddNode(node, child);
  } else {
    // The shift by one matters beyond the icon: image index 6 is stored as 7, which is
    // kNotRunnable, and MenuChange then disables btnEsegui for that entry.
    SetPicture(node, item->ImageIndex() + 1);
  }
}

void TKMenu::CaricaMenu() {
  // Clearing and filling can move the current item. MenuChange returns at once while this is set,
  // and is called by hand at the end to bring the buttons up to date.
  FUpdating = true;
  Menu->clear();
  for (TXMenuItem* item : XMenu().Items())
    if (item->ID() != QLatin1String("^^")) AddNode(nullptr, item);
  FUpdating = false;
  MenuChange(Menu->currentItem());
}

// Rebuilds the flat favourites list; without a favourites folder the tree stays empty. MenuChange
// is not called here, so a caller showing this tree has to do it.
void TKMenu::CaricaPreferiti() {
  FUpdating = true;
  MenuP->clear();
  if (TXMenuItem* folder = XMenu().FavoritesItem()) {
    for (TXMenuItem* item : folder->Items()) {
      auto* node = new QTreeWidgetItem(MenuP);
      node->setText(0, item->Description());
      node->setData(0, kItemRole, QVariant::fromValue(static_cast<void*>(item)));
      SetPicture(node, PictureOfFavorite(item));
    }
  }
  FUpdating = false;
}

void TKMenu::AggiornaMenu() {
  CaricaMenu();
  CaricaPreferiti();
}

// Showing and placing -----------------------------------------------------------------

QRect GeometriaNelloSchermo(const QRect& voluta, const QRect& disponibile, const QMargins& cornice,
                            const QSize& minima) {
  // Without a usable screen area the wanted rectangle is returned untouched, even if it is below
  // the minimum.
  if (disponibile.isEmpty()) return voluta;
  const QRect dentro = disponibile.marginsRemoved(cornice);
  // The place is kept while the size fits; the far edges are cut first, the
  // form moves only when its minimum would not fit.
  QRect g = voluta;
  // Moving the near edges first keeps the size; only what then sticks out on the far side is cut.
  if (g.left() < dentro.left()) g.moveLeft(dentro.left());
  if (g.top() < dentro.top()) g.moveTop(dentro.top());
  g.setRight(std::min(g.right(), dentro.right()));
  g.setBottom(std::min(g.bottom(), dentro.bottom()));
  // Cutting may leave too little, or even a negative width when the place lies wholly beyond the
  // far edge. The minimum restores a valid size before the last move.
  g.setWidth(std::max(g.width(), minima.width()));
  g.setHeight(std::max(g.height(), minima.height()));
  // Example: inside area from x 5 to 994, wanted left 800 and width 300, minimum 295. The right
  // edge 1099 is cut to 994, leaving 195; the minimum makes it 295 and the right edge 1094, so the
  // form moves to left 700. The std::max covers a form wider than the area: its left edge then
  // stays at the area's left and the excess runs out to the right.
  if (g.right() > dentro.right()) g.moveRight(std::max(dentro.right(), dentro.left() + g.width() - 1));
  if (g.bottom() > dentro.bottom()) g.moveBottom(std::max(dentro.bottom(), dentro.top() + g.height() - 1));
  return g;
}

QMargins TKMenu::Cornice() const {
  // A shown window knows its frame; before that, a title bar and a border
  // of the style's size stand for it.
  QMargins cornice(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  // Only a form not yet visible gets the estimate. A visible one with zero margins really has no
  // frame.
  if (cornice.isNull() && !isVisible()) {
    const int bordo = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    cornice = QMargins(bordo, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + bordo, bordo, bordo);
  }
  return cornice;
}

// Takes the screen under the form's centre, or the widget's own screen when the centre lies on
// none. Geometry that already fits is not set again.
void TKMenu::AdattaAlloSchermo() {
  QScreen* schermo = QGuiApplication::screenAt(geometry().center());
  if (!schermo) schermo = screen();
  if (!schermo) return;
  const QRect g = GeometriaNelloSchermo(geometry(), schermo->availableGeometry(), Cornice(), minimumSize());
  if (g != geometry()) setGeometry(g);
}

void TKMenu::Visualizza(int Tipo, const QRect& R, bool Ridimensiona) {
  // Must come before TipoMenu is stored, since VisibleTree(), EseguiScelta and ArgomentoHelp all
  // go by that field.
  if (Tipo == 1 && MenuP->topLevelItemCount() == 0) Tipo = 0;
  TipoMenu = Tipo;
  Completo->setVisible(Tipo == 0);
  Personalizzato->setVisible(Tipo == 1);
  // The search walks the full menu only, so the button and the F3 action are both off while the
  // favourites are shown.
  btnTrova->setEnabled(Tipo == 0);
  actTrova->setEnabled(Tipo == 0);
  setWindowTitle(Tipo == 0 ? QStringLiteral("Menù") : QStringLiteral("Preferiti"));
  if (Ridimensiona) {
    MinDimensioni = R;
    // A form already on screen keeps the place the user gave it; only MinDimensioni is updated.
    if (!isVisible()) {
      move(R.left() + 5, R.top() + 5);
      // Leaves a 5 pixel rim and takes at most half the area's width. For R 600 wide and 700 high,
      // with a scaled limit of 400, the form becomes 295 by 690.
      resize(std::min(ScalaDimensione(400), (R.width() - 10) / 2), R.height() - 10);
      AdattaAlloSchermo();
    }
  }
  // The other tree may have just become the visible one, so the button states are recomputed for
  // its current node.
  MenuChange(VisibleTree()->currentItem());
  AutoClose = false;
  show();
  // The frame is known once shown.
  AdattaAlloSchermo();
  raise();
  VisibleTree()->setFocus();
}

// Unlike Visualizza, this also moves a form that is already visible, and the width is half the
// area with no upper limit.
void TKMenu::ImpostaBounds(const QRect& R) {
  MinDimensioni = R;
  setGeometry(R.left() + 5, R.top() + 5, (R.width() - 10) / 2, R.height() - 10);
  AdattaAlloSchermo();
}

void TKMenu::MenuChange(QTreeWidgetItem* node) {
  if (FUpdating) return;
  btnChiudi->setEnabled(true);
  // Only a leaf can run: a node with children is a folder to open, and kNotRunnable marks a leaf
  // that must not start.
  btnEsegui->setEnabled(node && node->childCount() == 0 && PictureOf(node) != kNotRunnable);
  const TXMenuItem* item = ItemOf(node);
  for (QTreeWidget* tree : {Menu, MenuP}) tree->setStatusTip(item ? item->Hint() : QString());
}

// Running a choice -----------------------------------------------------------------------

void TKMenu::EseguiScelta() {
  QTreeWidgetItem* node = VisibleTree()->currentItem();
  QString command;
  // In the full menu the test matches the one in MenuChange, because a double click does not pass
  // through the button. In the favourites only an empty command stops the run.
  if (node && (TipoMenu == 1 || (node->childCount() == 0 && PictureOf(node) != kNotRunnable)))
    if (const TXMenuItem* item = ItemOf(node)) command = item->Command();
  if (command.isEmpty()) return;
  // Lets ChiudiMenu and closeEvent close the form even with no child window open; otherwise
  // ChiudiMenu would close the main window instead.
  AutoClose = true;
  ChiudiMenu();
  AutoClose = false;
  // The destructor runs on every way out, including the two lines below throwing. The form is then
  // back before Guarded handles the exception. It must still exist when the handler returns.
  struct ShowAgain {
    TKMenu* form;
    ~ShowAgain() {
      // The menu comes back while no window is open, also after a failed choice.
      if (MainFormHasNoChildren()) form->show();
    }
  } showAgain{this};
  if (!OnSceltaMenu()) throw XException(QStringLiteral("Evento 'OnSceltaMenu' non assegnato!"));
  // The first four characters name the module: "ABCD01" is sent as "ABCD" and "ABCD01".
  OnSceltaMenu()(command.left(4), command);
}

void TKMenu::ChiudiMenu() {
  // MainFormHasNoChildren() is true only with a main window present, so the pointer used below is
  // not null.
  if (!AutoClose && MainFormHasNoChildren()) {
    // The main window decides whether the program ends.
    MainWindowBase()->close();
    return;
  }
  close();
}

void TKMenu::closeEvent(QCloseEvent* e) {
  // The menu stays on screen as long as no window is open.
  if (!AutoClose && MainFormHasNoChildren()) {
    // Covers closing by the window frame, which does not go through ChiudiMenu. The condition is
    // the same, but here the request is just refused.
    e->ignore();
    return;
  }
  e->accept();
}

// Find ------------------------------------------------------------------------------------

void TKMenu::Trova() {
  // Built on first use and then kept. Annulla only hides it, so the last search text is still
  // there next time.
  if (!FindDialog) {
    FindDialog = new QDialog(this);
    FindDialog->setObjectName(QStringLiteral("FindDialog"));
    FindDialog->setWindowTitle(QStringLiteral("Trova"));
    FindText = new QLineEdit(FindDialog);
    FindText->setObjectName(QStringLiteral("FindText"));
    auto* next = new QPushButton(QStringLiteral("Trova &successivo"), FindDialog);
    next->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), FindDialog);
    auto* layout = new QHBoxLayout(FindDialog);
    layout->addWidget(FindText, 1);
    layout->addWidget(next);
    layout->addWidget(cancel);
    connect(next, &QPushButton::clicked, this, [this] { Guarded([this] { FindDialogFind(FindText->text()); }); });
    connect(cancel, &QPushButton::clicked, FindDialog, &QDialog::hide);
  }
  FindDialog->show();
  FindDialog->raise();
  FindText->setFocus();
}

bool TKMenu::FindDialogFind(const QString& text) {
  QList<QTreeWidgetItem*> nodes;
  // The list is rebuilt for each search, so it cannot hold nodes from before a refill.
  for (int i = 0; i < Menu->topLevelItemCount(); ++i) Preorder(Menu->topLevelItem(i), nodes);
  const QString wanted = text.toUpper();
  QTreeWidgetItem* selected = Menu->currentItem();
  // With no selection the start is -1, which makes index 0 the first one tried.
  const qsizetype start = selected ? nodes.indexOf(selected) : -1;
  // After the selected node to the end, then from the top up to it.
  const qsizetype n = nodes.size();
  for (qsizetype k = 1; k <= n; ++k) {
    // With five nodes and number 3 selected the order is 4, 0, 1, 2; reaching 3 again ends the
    // search, so the selected node itself is never tested. An empty tree skips the loop, so the
    // division by n never sees zero.
    const qsizetype i = (start + k) % n;
    if (nodes[i] == selected) break;
    if (nodes[i]->text(0).toUpper().contains(wanted)) {
      Menu->setCurrentItem(nodes[i]);
      Menu->scrollToItem(nodes[i]);
      return true;
    }
  }
  // An OK-only message, so it is collected instead of shown while message collecting is on.
  MostraMessaggio(QStringLiteral("Impossibile trovare il valore specificato!"), mtInformation, {mbOK});
  return false;
}

// Favourites ------------------------------------------------------------------------------

bool TKMenu::PuoAggiungerePreferito() const {
  const TXMenuItem* item = ItemOf(Menu->currentItem());
  return item && item->IsCommand() && !XMenu().ContainsFavorite(item);
}

void TKMenu::mnuAggiungiClick() {
  // Tested again because the method is public and can be called without the popup that sets the
  // enabled state.
  if (!PuoAggiungerePreferito()) return;
  XMenu().AddToFavorites(ItemOf(Menu->currentItem()));
  CaricaPreferiti();
  if (OnAfterSceltaRapida) OnAfterSceltaRapida();
}

void TKMenu::mnuOrganizzaPreferitiClick() {
  // A dialog that returns false leaves the tree alone and sends no notice.
  if (!TOrganizeFavoritesForm::ShowDialog(this)) return;
  CaricaPreferiti();
  // With the last favourite gone there is nothing to show on that page, so the form turns to the
  // full menu without changing its size.
  if (MenuP->topLevelItemCount() == 0)
    Visualizza(0, MinDimensioni, false);
  else
    MenuChange(MenuP->currentItem());
  if (OnAfterSceltaRapida) OnAfterSceltaRapida();
}

void TKMenu::mnuChiudiTuttoClick() {
  Menu->collapseAll();
  if (QTreeWidgetItem* first = Menu->topLevelItem(0)) {
    Menu->setCurrentItem(first);
    Menu->scrollToTop();
  }
  // Called explicitly because setCurrentItem emits nothing when the first node was already
  // current.
  MenuChange(Menu->currentItem());
}

QString TKMenu::ArgomentoHelp() const {
  const QTreeWidgetItem* node = VisibleTree()->currentItem();
  const TXMenuItem* item = ItemOf(node);
  if (!item) return {};
  // A favourite uses its command as topic. In the full menu only a runnable leaf does; other nodes
  // give their ID with a prefix, so ID "12" becomes "index_12".
  if (TipoMenu == 1) return item->Command();
  if (node->childCount() == 0 && PictureOf(node) != kNotRunnable) return item->Command();
  return QStringLiteral("index_") + item->ID();
}

void TKMenu::Help() {
  const QString topic = ArgomentoHelp();
  // Nothing happens when there is no topic or no help function has been installed.
  if (!topic.isEmpty() && MostraHelpMenu()) MostraHelpMenu()(topic);
}

std::function<void(const QString&)>& MostraHelpMenu() {
  static std::function<void(const QString&)> mostra;
  return mostra;
}

// Menu-bar copy ---------------------------------------------------------------------------

namespace {
// Accepts ASCII letters, digits and underscores, with no digit in front. A command holding a space
// or a hyphen fails and has to go through ListaVociMenu.
bool NomeComponenteValido(const QString& name) {
  static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return ident.match(name).hasMatch();
}
}  // namespace

// Makes one action whose object name carries the command, to be read back by
// EseguiSceltaMNUStandard. With numero 3, "ABCD01" gives "mnu3_ABCD01"; "AB-1" is stored in the
// empty list and gives "mnu3_IDX__0". numero keeps the names distinct, and the caller must pass
// the same counter through the whole copy.
QAction* TKMenu::VoceStandard(QObject* owner, const TXMenuItem* item, int& numero) {
  auto* action = new QAction(item->Description(), owner);
  action->setEnabled(!item->CommandType().startsWith(u'X', Qt::CaseInsensitive));
  if (!item->Command().startsWith(u'[')) {
    QString name = QStringLiteral("mnu%1_%2").arg(numero).arg(item->Command());
    if (!NomeComponenteValido(name)) {
      ListaVociMenu << item->Command().toUpper();
      name = QStringLiteral("mnu%1_IDX__%2").arg(numero).arg(ListaVociMenu.size() - 1);
    }
    action->setObjectName(name);
    ++numero;
  }
  action->setStatusTip(item->Hint());
  action->setToolTip(item->Hint());
  if (item->IsSeparator()) action->setSeparator(true);
  // Entries without a command stay unconnected. Guarded is needed here too, as the program's
  // handler runs inside the signal.
  if (!item->Command().isEmpty())
    connect(action, &QAction::triggered, this,
            [this, action] { Guarded([this, action] { EseguiSceltaMNUStandard(action); }); });
  return action;
}

void TKMenu::AggiungiVociStandard(QMenu* menu, const TXMenuItem* folder, int& numero) {
  const TXMenuItems& items = folder->Items();
  for (int i = 0; i < items.Count(); ++i) {
    const TXMenuItem* child = items[i];
    if (!child->IsVisible()) continue;
    QAction* action = VoceStandard(menu, child, numero);
    // For a folder the action serves only as a source of name, state and hint for the sub-menu's
    // own action, and is then deleted. Its number in numero remains used.
    if (child->IsFolder() && !child->IsSeparator()) {
      auto* sub = new QMenu(child->Description(), menu);
      sub->menuAction()->setObjectName(action->objectName());
      sub->menuAction()->setEnabled(action->isEnabled());
      sub->menuAction()->setStatusTip(action->statusTip());
      delete action;
      AggiungiVociStandard(sub, child, numero);
      menu->addMenu(sub);
    } else {
      menu->addAction(action);
      if (child->IsSeparator()) menu->addSeparator();
    }
  }
}

void TKMenu::InitStandardMenu(QMenuBar* MainMenu, int vPosizione) {
  if (!MainMenu) return;
  // Also empties ListaVociMenu, so the IDX numbers of the new copy start at 0. An earlier copy is
  // found only if it begins at the same vPosizione.
  PulisciStandardMenu(MainMenu, vPosizione);
  int numero = 0;
  const TXMenuItems& items = XMenu().Items();
  for (int i = 0; i < items.Count(); ++i) {
    const TXMenuItem* item = items[i];
    if (!item->IsVisible() || item->ID() == QLatin1String("^^")) continue;
    QAction* action = VoceStandard(MainMenu, item, numero);
    QAction* top = action;
    if (item->IsFolder() && !item->IsSeparator()) {
      auto* sub = new QMenu(item->Description(), MainMenu);
      top = sub->menuAction();
      top->setObjectName(action->objectName());
      top->setEnabled(action->isEnabled());
      top->setStatusTip(action->statusTip());
      delete action;
      AggiungiVociStandard(sub, item, numero);
    }
    // Without the tag PulisciStandardMenu would stop at this item and leave the rest of the copy
    // in the bar.
    top->setProperty("Tag", kTagMenuStandard);
    const QList<QAction*> bar = MainMenu->actions();
    // Read afresh for each item, as the bar grows. With two foreign items and vPosizione 1, the
    // first entry goes in at 1 and the next at 2, both before the second foreign item. A position
    // past the end appends.
    QAction* before = vPosizione >= 0 && vPosizione < bar.size() ? bar[vPosizione] : nullptr;
    MainMenu->insertAction(before, top);
    ++vPosizione;
    if (item->IsSeparator()) {
      auto* extra = new QAction(MainMenu);
      extra->setSeparator(true);
      extra->setProperty("Tag", kTagMenuStandard);
      MainMenu->insertAction(before, extra);
      ++vPosizione;
    }
  }
}

void TKMenu::PulisciStandardMenu(QMenuBar* MainMenu, int vPosizione) {
  if (!MainMenu) return;
  for (;;) {
    // Each removal moves the following items down, so the same position is examined until an
    // untagged item or the end is met. An item without the property reads as 0 and stops the loop.
    const QList<QAction*> bar = MainMenu->actions();
    if (vPosizione < 0 || vPosizione >= bar.size()) break;
    QAction* a = bar[vPosizione];
    if (a->property("Tag").toInt() != kTagMenuStandard) break;
    MainMenu->removeAction(a);
    // Deleting the sub-menu takes its own action and the entries it owns with it. deleteLater
    // waits for the event loop, so an action whose signal is still being handled stays valid
    // meanwhile.
    if (QMenu* sub = a->menu())
      sub->deleteLater();
    else
      a->deleteLater();
  }
  ListaVociMenu.clear();
}

void TKMenu::EseguiSceltaMNUStandard(QObject* Sender) {
  // With no handler the choice is dropped silently, whereas EseguiScelta throws.
  if (!OnSceltaMenu() || !qobject_cast<QAction*>(Sender)) return;
  const QString name = Sender->objectName();
  // Cuts at the first underscore only, so a command may contain others: "mnu3_AB_CD" gives
  // "AB_CD". The command is sent in upper case, as the entries of ListaVociMenu are.
  QString command = name.mid(name.indexOf(u'_') + 1).toUpper();
  if (command.startsWith(QLatin1String("IDX__"))) {
    bool ok = false;
    const int n = command.mid(5).toInt(&ok);
    // The range test protects the lookup; a number outside the list leaves the text as it is.
    if (ok && n >= 0 && n < ListaVociMenu.size()) command = ListaVociMenu[n];
  }
  OnSceltaMenu()(command.left(4), command);
}
