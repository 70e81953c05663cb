#pragma once
// Where the configuration store reads table Configurazioni from: every row
// with its module code, section number and option text.

#include <QString>
#include <vector>

class TXDatabase;

struct ConfigRow {
  QString Modulo;
  QString NumConfig;
  QString Opzioni;
};

class ConfigRowSource {
 public:
  virtual ~ConfigRowSource() = default;
  // Every row of Configurazioni, ordered by module and number. Raises
  // EXDatabaseError when the table cannot be read.
  virtual std::vector<ConfigRow> ReadRows() = 0;
};

// Reads Configurazioni through a framework connection (the company
// database), connecting it first when it is closed.
class DatabaseConfigRowSource : public ConfigRowSource {
 public:
  explicit DatabaseConfigRowSource(TXDatabase& database) : database_(database) {}
  std::vector<ConfigRow> ReadRows() override;

 private:
  TXDatabase& database_;
};
