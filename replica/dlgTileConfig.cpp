/*
 * Lets the user order and hide dashboard tiles in a checkable list and hands the result back to
 * TDMITiles. InitDlg merges the stored configuration with the tiles that exist, the arrows and
 * drags reorder the rows, and btOkClick rebuilds both identifier lists from what the list then
 * shows. The list itself is the only working state, so nothing is stored until the user saves.
 */
#include "replica/dlgTileConfig.h"

#include "framework/shell/ClassRegistry.h"
#include "framework/shell/NewLook.h"
#include "replica/DMI_Tiles.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr int kIdColumn = 2;  // the identifier, not shown
}

TfdlgTileConfig::TfdlgTileConfig(QWidget* owner) : TfdlgBaseICO(owner) {
  setObjectName(QStringLiteral("fdlgTileConfig"));
  setWindowTitle(QStringLiteral("Configurazione Dashboard"));
  resize(555, 360);
  btOk->setText(QStringLiteral("&Salva"));
  btAnnulla->setText(QStringLiteral("&Annulla"));
  // A click must not close the dialog directly: btOkClick stores the configuration first and then
  // calls accept itself.
  disconnect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btOk, &QPushButton::clicked, this, &TfdlgTileConfig::btOkClick);

  ListViewTile = new QTreeWidget(Contenuto);
  ListViewTile->setObjectName(QStringLiteral("ListViewTile"));
  ListViewTile->setColumnCount(3);
  ListViewTile->setHeaderLabels({QStringLiteral("   Tile"), QStringLiteral("Area"), QString()});
  ListViewTile->setColumnWidth(0, 250);
  ListViewTile->setColumnWidth(1, 120);
  // The identifier travels with its row through every move, and btOkClick reads it back from here.
  ListViewTile->setColumnHidden(kIdColumn, true);
  ListViewTile->setRootIsDecorated(false);
  ListViewTile->header()->setSectionsClickable(false);
  // Drags only inside the list: an item dropped on another takes its place.
  ListViewTile->setDragDropMode(QAbstractItemView::InternalMove);
  ListViewTile->setDefaultDropAction(Qt::MoveAction);

  sbTileUp = new QToolButton(Contenuto);
  sbTileUp->setObjectName(QStringLiteral("sbTileUp"));
  sbTileUp->setToolTip(QStringLiteral("Muovi su"));
  sbTileUp->setArrowType(Qt::UpArrow);
  sbTileDown = new QToolButton(Contenuto);
  sbTileDown->setObjectName(QStringLiteral("sbTileDown"));
  sbTileDown->setToolTip(QStringLiteral("Muovi giù"));
  sbTileDown->setArrowType(Qt::DownArrow);
  // The arrow types are set before this, so an XException while an image is loaded still leaves
  // usable buttons.
  if (NewLook().UseNewLook()) {
    try {
      NewLook().SetButtonImage(QStringLiteral("Misc/Su"), sbTileUp, Qt::transparent);
      NewLook().SetButtonImage(QStringLiteral("Misc/Giu"), sbTileDown, Qt::transparent);
    } catch (const XException&) {
      // the arrows stay
    }
  }
  connect(sbTileUp, &QToolButton::clicked, this, [this] { MuoviSelezionato(-1); });
  connect(sbTileDown, &QToolButton::clicked, this, [this] { MuoviSelezionato(1); });
  lbNota = new QLabel(QStringLiteral("(togliere la spunta da un elemento della lista per nasconderlo)"), Contenuto);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(sbTileUp);
  buttons->addWidget(sbTileDown);
  buttons->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(ListViewTile, 1);
  row->addLayout(buttons);
  auto* layout = new QVBoxLayout(Contenuto);
  layout->addLayout(row, 1);
  layout->addWidget(lbNota);
}

// With the stored order B, X, the hidden tile C and the existing tiles A, B, C, D, the list
// becomes B ticked, C unticked, then A and D ticked; X has no row and is skipped.
void TfdlgTileConfig::InitDlg(TDMITiles* tiles) {
  FTiles = tiles;
  ListViewTile->clear();
  QStringList ordered, hidden;
  tiles->ReadTileConfig(ordered, hidden);
  const std::vector<TXTileRow> rows = tiles->ElencoTiles();
  // Points into rows, which stays unchanged until the method ends.
  const auto rowOf = [&](const QString& id) -> const TXTileRow* {
    for (const TXTileRow& r : rows)
      if (r.IdTile.compare(id, Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
  };
  QStringList listed;
  const auto add = [&](const TXTileRow& r, bool ticked) {
    // The first entry wins, whatever its case: an identifier stored as both ordered and hidden
    // appears once, ticked.
    if (listed.contains(r.IdTile, Qt::CaseInsensitive)) return;
    listed << r.IdTile;
    auto* item = new QTreeWidgetItem(ListViewTile, {r.DsTile, r.DsTileArea, r.IdTile});
    // Without the drop flag a dragged row cannot become the child of another; btOkClick walks the
    // top-level items only and would miss it.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  };
  for (const QString& id : ordered)
    if (const TXTileRow* r = rowOf(id)) add(*r, true);
  for (const QString& id : hidden)
    if (const TXTileRow* r = rowOf(id)) add(*r, false);
  // Tiles that the stored configuration doesn't mention, such as newly added ones, go to the end
  // and are shown.
  for (const TXTileRow& r : rows) add(r, true);
  if (ListViewTile->topLevelItemCount() > 0) ListViewTile->setCurrentItem(ListViewTile->topLevelItem(0));
}

void TfdlgTileConfig::MuoviSelezionato(int delta) {
  QTreeWidgetItem* item = ListViewTile->currentItem();
  if (!item) return;
  const int from = ListViewTile->indexOfTopLevelItem(item);
  const int to = from + delta;
  // Checked before the item is taken out, because a taken item belongs to no list until it is
  // inserted again.
  if (to < 0 || to >= ListViewTile->topLevelItemCount()) return;
  ListViewTile->takeTopLevelItem(from);
  // The same index serves both directions: moving row 1 down takes it out, the old row 2 slides to
  // 1, and inserting at 2 puts the item behind it.
  ListViewTile->insertTopLevelItem(to, item);
  // Taking the item out moved the selection elsewhere; restoring it lets repeated clicks carry the
  // same tile on.
  ListViewTile->setCurrentItem(item);
  ListViewTile->scrollToItem(item);
  ListViewTile->setFocus();
}

void TfdlgTileConfig::btOkClick() {
  QStringList ordered, hidden;
  for (int i = 0; i < ListViewTile->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ListViewTile->topLevelItem(i);
    (item->checkState(0) == Qt::Checked ? ordered : hidden) << item->text(kIdColumn);
  }
  // FTiles is null until InitDlg has run.
  if (FTiles) FTiles->WriteTileConfig(ordered, hidden);
  accept();
}

bool EditaTileConfig(QWidget* owner, TDMITiles* tiles) {
  std::unique_ptr<TfdlgTileConfig> dlg(XCreaDialogo<TfdlgTileConfig>(QStringLiteral("TfdlgTileConfig"), owner));
  dlg->InitDlg(tiles);
  return EseguiDialogoTileConfig()(dlg.get()) == QDialog::Accepted;
}

std::function<int(QDialog*)>& EseguiDialogoTileConfig() {
  static std::function<int(QDialog*)> run = [](QDialog* d) { return d->exec(); };
  return run;
}
