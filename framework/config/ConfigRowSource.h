#pragma once
// Where the configuration store reads table Configurazioni from: every row
// with its module code, section number and option text.

#include <QSqlDatabase>
#include <QString>
#include <vector>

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

// Reads Configurazioni through a Qt SQL connection (the company database).
class SqlConfigRowSource : public ConfigRowSource {
 public:
  explicit SqlConfigRowSource(QSqlDatabase database) : database_(std::move(database)) {}
  std::vector<ConfigRow> ReadRows() override;

 private:
  QSqlDatabase database_;
};
