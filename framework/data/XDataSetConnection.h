#pragma once
// The connection a dataset of the data layer runs on.

class TDataSet;
class TXDatabase;

// The connection of a client dataset, SQL dataset or memory table; null for
// any other dataset.
TXDatabase* GetSQLConnectionDataSet(const TDataSet* dataSet);

// Anything that keeps a pointer to a connection, or a statement prepared on
// it, beyond one call (an SQL dataset and its open cursor). The connection
// tells each one when it goes: the holder drops its statement (finished while
// the connection's handle is still open) and forgets the connection, so its
// own close or destruction later never reaches the freed connection.
class XConnectionHolder {
 public:
  virtual void ConnectionGone() = 0;

 protected:
  ~XConnectionHolder() = default;
};
