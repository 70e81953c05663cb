#pragma once
// The connection a dataset of the data layer runs on.

class TDataSet;
class TXDatabase;

// The connection of a client dataset, SQL dataset or memory table; null for
// any other dataset.
TXDatabase* GetSQLConnectionDataSet(const TDataSet* dataSet);
