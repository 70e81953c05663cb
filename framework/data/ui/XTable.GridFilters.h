#pragma once
// The grid's commands on a framework dataset's grid filters
// (TXDataSet::GridFilters).

#include <QStringList>

class QWidget;
class TXDataSet;

// Shows "Filtra dati" on the dataset's grid filters; true when applied.
bool MostraFiltriGriglia(TXDataSet& dataSet, const QStringList& notVisibleColumns = {}, QWidget* parent = nullptr);

// Removes every grid filter and shows all records again.
void RimuoviFiltriGriglia(TXDataSet& dataSet);
