#pragma once
// Hourly cost bands of the operators: the cost per hour of an activity type
// depends on the time of day and on Saturdays and Sundays. TElencoFasceOrarie
// holds the bands that apply to one operator's work on one production
// movement, day by day over the movement's events, and costs that work.
// Times are seconds from midnight.

#include <QString>
#include <memory>
#include <vector>

#include "erp/base/BusinessRecords.h"

class TXDatabase;

// One band of an activity type on one day.
class TFasciaOraria {
 public:
  virtual ~TFasciaOraria() = default;
  // The hourly cost of the band on its day: on Saturday FCostoS, else FCosto
  // raised by FPercS; on Sunday FCostoDF, else FCosto raised by FPercDF.
  virtual long double GetCostoDay() const;

  QString FIdTipoAttivita;
  DayNumber FData = 0;
  int FOraInizio = 0;
  int FOraFine = 0;  // at most 86400
  int FDurata = 0;
  long double FCosto = 0;
  long double FCostoS = 0;   // 0: not set
  long double FCostoDF = 0;  // 0: not set
  long double FPercS = 0;
  long double FPercDF = 0;
  bool FIncDay = false;  // continues a band of the previous day past midnight
};

class TElencoFasceOrarie {
 public:
  // Builds the bands of the operator (empty: all operators) on the movement
  // (0: none); db null: the session's company connection.
  TElencoFasceOrarie(const QString& IdOperatore, int KMovimentoBM, TXDatabase* db = nullptr);
  virtual ~TElencoFasceOrarie() = default;
  TElencoFasceOrarie(const TElencoFasceOrarie&) = delete;
  TElencoFasceOrarie& operator=(const TElencoFasceOrarie&) = delete;

  // The cost of the operator's events of the movement over the bands, not
  // rounded; 0 without a movement.
  virtual long double CalcolaCosto();

  const std::vector<std::unique_ptr<TFasciaOraria>>& Fasce() const { return FFasciaOraria; }

 protected:
  TXDatabase& Database() const;

  std::vector<std::unique_ptr<TFasciaOraria>> FFasciaOraria;  // in the order built
  QString FIdOperatore;
  int FKMovimentoBM = 0;
  TXDatabase* FDatabase = nullptr;
};
