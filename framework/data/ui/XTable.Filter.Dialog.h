#pragma once
// "Filtra dati": lists a dataset's grid filters and applies the edited list.
// The dialog works on a copy; nothing reaches the dataset before "Applica".

#include "framework/data/XTable.Filter.h"

#include <QDialog>
#include <QStringList>
#include <QTreeWidgetItem>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TDataSet;

// One line of the list: a filter of the working list.
class TXFilterDialogListItem : public QTreeWidgetItem {
 public:
  explicit TXFilterDialogListItem(TXAbstractFilter* filter);
  TXAbstractFilter* Filter() const { return filter_; }

 private:
  TXAbstractFilter* filter_;
};

class TXFilterDialog : public QDialog {
 public:
  // gridFilters is the dataset's own list (read now, written by "Applica").
  TXFilterDialog(TDataSet* dataSet, TXFilters* gridFilters, const QStringList& notVisibleColumns = {},
                 QWidget* parent = nullptr);
  ~TXFilterDialog() override;

  // Shows the dialog modally; true when the filters were applied.
  static bool ShowDialog(TDataSet* dataSet, TXFilters* gridFilters, const QStringList& notVisibleColumns = {},
                         QWidget* parent = nullptr);

  // How "Aggiungi" asks for a new filter on the working list (the add dialog
  // by default; tests put their own).
  std::function<bool(TXFilters& filters)> AddFilterRunner;

  TXFilters& WorkingFilters() { return filters_; }

  // Components.
  QLabel* ApplicationIcon = nullptr;
  QTreeWidget* FiltersListView = nullptr;
  QPushButton* AddFilterButton = nullptr;
  QPushButton* RemoveFilterButton = nullptr;
  QPushButton* RemoveAllFiltersButton = nullptr;
  QPushButton* ApplyButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // Handlers.
  void FiltersListViewChange();
  void AddFilterButtonClick();
  void RemoveFilterButtonClick();
  void RemoveAllFiltersButtonClick();
  void ApplyButtonClick();

 private:
  // Refills the list; selects the first line, or the last when `selectLast`.
  void FillList(bool selectLast);

  TDataSet* dataSet_;
  TXFilters* gridFilters_;
  QStringList notVisibleColumns_;
  TXFilters filters_;
};
