/*
 * Lets the user edit the filters of a grid on a private copy and writes them back only on Apply.
 * The constructor copies the grid's filters into filters_ and lists them; adding and removing
 * change that copy, and Cancel simply drops it. Each row of the list holds a plain pointer to a
 * filter in filters_, so the list and filters_ have to change together. Apply assigns the copy to
 * the grid's filters, switches the dataset's filtering on again and closes the dialog.
 */
#include "framework/data/ui/XTable.Filter.Dialog.h"

#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XNotifier.h"
#include "framework/data/ui/XTable.Filter.DialogAdd.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// The text is read from the filter once, here: a filter changed later shows its new text only
// after FillList has made the rows again.
TXFilterDialogListItem::TXFilterDialogListItem(TXAbstractFilter* filter) : filter_(filter) {
  setText(0, filter->ToString());
  setIcon(0, QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
}

TXFilterDialog::TXFilterDialog(TDataSet* dataSet, TXFilters* gridFilters, const QStringList& notVisibleColumns,
                               QWidget* parent)
    : QDialog(parent), dataSet_(dataSet), gridFilters_(gridFilters), notVisibleColumns_(notVisibleColumns) {
  setObjectName(QStringLiteral("XFilterDialog"));
  setWindowTitle(QStringLiteral("Filtra dati"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(645, 298);

  ApplicationIcon = new QLabel(this);
  ApplicationIcon->setObjectName(QStringLiteral("ApplicationIcon"));
  ApplicationIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  ApplicationIcon->setFixedSize(32, 32);

  FiltersListView = new QTreeWidget(this);
  FiltersListView->setObjectName(QStringLiteral("FiltersListView"));
  FiltersListView->setColumnCount(1);
  FiltersListView->setHeaderLabels({QStringLiteral("Filtri impostati")});
  FiltersListView->setRootIsDecorated(false);
  FiltersListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FiltersListView->setSelectionMode(QAbstractItemView::SingleSelection);
  FiltersListView->setIconSize(QSize(18, 18));

  auto button = [this](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog push buttons are auto-default, so Enter would press whichever has the focus;
    // with this off, Enter goes to ApplyButton, the default set below.
    b->setAutoDefault(false);
    return b;
  };
  AddFilterButton = button("AddFilterButton", QStringLiteral("A&ggiungi"));
  RemoveFilterButton = button("RemoveFilterButton", QStringLiteral("&Rimuovi"));
  RemoveAllFiltersButton = button("RemoveAllFiltersButton", QStringLiteral("Ri&muovi tutti"));
  ApplyButton = button("ApplyButton", QStringLiteral("&Applica"));
  CancelButton = button("CancelButton", QStringLiteral("A&nnulla"));
  ApplyButton->setDefault(true);
  RemoveFilterButton->setEnabled(false);
  RemoveAllFiltersButton->setEnabled(false);

  auto* side = new QVBoxLayout;
  side->addWidget(AddFilterButton);
  side->addWidget(RemoveFilterButton);
  side->addWidget(RemoveAllFiltersButton);
  side->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(ApplicationIcon, 0, Qt::AlignTop);
  body->addWidget(FiltersListView, 1);
  body->addLayout(side);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ApplyButton);
  bottom->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(bottom);

  connect(FiltersListView, &QTreeWidget::itemSelectionChanged, this, [this] { FiltersListViewChange(); });
  connect(AddFilterButton, &QPushButton::clicked, this, [this] { AddFilterButtonClick(); });
  connect(RemoveFilterButton, &QPushButton::clicked, this, [this] { RemoveFilterButtonClick(); });
  connect(RemoveAllFiltersButton, &QPushButton::clicked, this, [this] { RemoveAllFiltersButtonClick(); });
  connect(ApplyButton, &QPushButton::clicked, this, [this] {
    // No exception may cross the event loop: a failure is shown, the dialog stays.
    try {
      ApplyButtonClick();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      DataWarningNotifier().Warning(QString::fromUtf8(e.what()));
    }
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // The runner works on the dialog's copy, not on the grid's filters, and returns true when the
  // list must be rebuilt.
  AddFilterRunner = [this](TXFilters& filters) {
    return TXFilterDialogAdd::ShowDialog(dataSet_, notVisibleColumns_, &filters, this);
  };

  // The copy comes before FillList because the rows point into filters_. Without grid filters the
  // dialog starts empty.
  if (gridFilters_) filters_.Assign(*gridFilters_);
  FillList(false);
}

TXFilterDialog::~TXFilterDialog() = default;

// Blocks until the dialog closes; true means Apply went through, while Cancel or closing the
// window gives false.
bool TXFilterDialog::ShowDialog(TDataSet* dataSet, TXFilters* gridFilters, const QStringList& notVisibleColumns,
                                QWidget* parent) {
  TXFilterDialog dialog(dataSet, gridFilters, notVisibleColumns, parent);
  return dialog.exec() == QDialog::Accepted;
}

void TXFilterDialog::FillList(bool selectLast) {
  FiltersListView->clear();
  for (int i = 0; i < filters_.Count(); ++i)
    FiltersListView->addTopLevelItem(new TXFilterDialogListItem(filters_.Item(i)));
  const int count = FiltersListView->topLevelItemCount();
  if (count > 0) FiltersListView->setCurrentItem(FiltersListView->topLevelItem(selectLast ? count - 1 : 0));
  // Called directly as well, because an empty list may signal no selection change and the buttons
  // would keep their old state.
  FiltersListViewChange();
}

void TXFilterDialog::FiltersListViewChange() {
  RemoveFilterButton->setEnabled(!FiltersListView->selectedItems().isEmpty());
  RemoveAllFiltersButton->setEnabled(FiltersListView->topLevelItemCount() > 0);
}

void TXFilterDialog::AddFilterButtonClick() {
  if (AddFilterRunner && AddFilterRunner(filters_)) FillList(true);
}

void TXFilterDialog::RemoveFilterButtonClick() {
  const auto selected = FiltersListView->selectedItems();
  if (selected.isEmpty()) return;
  // The cast holds because FillList puts only TXFilterDialogListItem rows in the list.
  auto* item = static_cast<TXFilterDialogListItem*>(selected.first());
  const int row = FiltersListView->indexOfTopLevelItem(item);
  // Taken before the row is deleted, since the pointer is stored in the row itself.
  TXAbstractFilter* filter = item->Filter();
  delete item;
  filters_.RemoveFilter(filter);
  const int count = FiltersListView->topLevelItemCount();
  // Selects the row above the removed one: removing row 2 of 4 selects row 1, removing row 0
  // selects the new row 0.
  if (count > 0) FiltersListView->setCurrentItem(FiltersListView->topLevelItem(row > 0 ? row - 1 : 0));
  FiltersListViewChange();
}

void TXFilterDialog::RemoveAllFiltersButtonClick() {
  // Rows go first, so none is left pointing at a filter that filters_ has dropped.
  FiltersListView->clear();
  filters_.Clear();
  FiltersListViewChange();
}

void TXFilterDialog::ApplyButtonClick() {
  if (gridFilters_) {
    // Each disabling needs its enabling: the catch block does it on failure, the line after it on
    // success.
    if (dataSet_) dataSet_->DisableControls();
    try {
      gridFilters_->Assign(filters_);
      if (dataSet_) {
        // Switched off first so that the next line is a real change from false to true, even when
        // the dataset was already filtered.
        if (dataSet_->Filtered()) dataSet_->SetFiltered(false);
        dataSet_->SetFiltered(true);
      }
    } catch (...) {
      if (dataSet_) dataSet_->EnableControls();
      throw;
    }
    if (dataSet_) dataSet_->EnableControls();
  }
  // Reached only when nothing was raised; an exception goes to the click handler and the dialog
  // stays open.
  accept();
}
