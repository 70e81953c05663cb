#pragma once
// TDMISLis: the derived price lists realigned from their base or supplier list.
// One instance for the program's life (CreaDMISLis, a subclass registered
// under "TDMISLis" is made instead), reached through the global DMISLis.
// Its operations take their slots as they are built.

#include "erp/base/BusinessRecords.h"
#include "erp/procedures/ProcedureModule.h"

// What to realign: the lists derived from the base list IdListinoBase
// (FlOrigine 0) or from the supplier IdFornitore's prices (5), all of them or
// the one list IdListinoColl/IdDivisaColl.
struct TParamAggiornaListini {
  int FlOrigine = -1;
  QString IdListinoBase;
  QString IdDivisaBase;
  QString IdFornitore;
  QString IdListinoColl;
  QString IdDivisaColl;
  DayNumber DataCambio = 0;
};

void InitParamAggiornaListini(TParamAggiornaListini& P);

class TDMISLis : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISLis(QObject* owner = nullptr);
  ~TDMISLis() override;

  // 1 realigned, 0 nothing to realign, -1 failed (Messaggio says why). Works
  // in the caller's transaction, which a failure leaves for the caller to
  // roll back.
  virtual int AggiornaListiniCollegati(const TParamAggiornaListini& ParamAggiornaListini, QString& Messaggio);
  // The lists derived from one base list; raises on failure.
  virtual void AggiornaListiniValorizzazione(const QString& AIdListino, const QString& AIdDivisa,
                                             DayNumber ADataCambioListino);

  // --- components (created closed on the company connection)
  TXlkTable* tListiniD = nullptr;
  TXlkTable* lkContrattiT = nullptr;
  TXlkTable* lkListini = nullptr;
  TXSQLDataSet* XSQLEliminaLis = nullptr;
  TXSQLDataSet* XSQLSelDest = nullptr;
};

extern TDMISLis* DMISLis;

inline constexpr const char* kDMISLisClassName = "TDMISLis";

TDMISLis* CreaDMISLis(QObject* owner);
