/*
 * Opens the filter dialog on a dataset's grid filters, or clears them.
 */
#include "framework/data/ui/XTable.GridFilters.h"

#include "framework/data/XDataSet.h"
#include "framework/data/ui/XTable.Filter.Dialog.h"

bool MostraFiltriGriglia(TXDataSet& dataSet, const QStringList& notVisibleColumns, QWidget* parent) {
  return TXFilterDialog::ShowDialog(&dataSet, &dataSet.GridFilters(), notVisibleColumns, parent);
}

void RimuoviFiltriGriglia(TXDataSet& dataSet) {
  dataSet.GridFilters().Clear();
  // Switching Filtered off and on makes the emptied list take effect.
  if (dataSet.Filtered()) {
    dataSet.SetFiltered(false);
    dataSet.SetFiltered(true);
  }
}
