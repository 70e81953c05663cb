#pragma once
// The data-dictionary questions of any dataset, as the controls ask them: the
// five dictionary datasets (TXTable, TXQuery, TXMemTable, TXClientTable,
// TXClientDataSet) read their descriptor first and answer with their own
// operation; any other dataset gives 0, an empty text or the given default.

#include "framework/data/XDizionario.h"

#include <QString>

class TDataSet;

bool IsDataSetDizionario(const TDataSet* dataSet);
// Reads the dataset's descriptor now if it has not yet.
void InizializzaDizionarioDataSet(TDataSet* dataSet);
// `colonna` is -1 unless the search column is asked.
int GetAttributoCampoDataSet(TDataSet* dataSet, const QString& campo, TAttributoCampo tipo, int& colonna);
QString GetManutenzioneCampoDataSet(TDataSet* dataSet, const QString& campo, const QString& predefinito);
QString GetListaValoriDataSet(TDataSet* dataSet, const QString& campo);
QString GetAssociazioneCampiDataSet(TDataSet* dataSet, const QString& campo);
QString GetDescrittoreRicercaDataSet(TDataSet* dataSet, const QString& campo);
QString GetHelpCampoDataSet(TDataSet* dataSet, const QString& campo, const QString& predefinito = QString());
QString GetDefaultCampoDataSet(TDataSet* dataSet, const QString& campo);
