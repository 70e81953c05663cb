#pragma once
// TDMISPRL: the production forecasts: their numbering.
// One instance for the program's life (CreaDMISPRL, a subclass registered
// under "TDMISPRL" is made instead), reached through the global DMISPRL.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDataSet;

class TDMISPRL : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPRL(QObject* owner = nullptr);
  ~TDMISPRL() override;

  // TipoAgg 0: Numero was used (the last number rises to it); 1: released
  // (the last number goes back by one when it was Numero). Tabella is the
  // caller's numbering dataset, refreshed afterwards.
  virtual bool SetProtocolloPrev(TDataSet* Tabella, int Anno, int Serie, int Numero, int TipoAgg);

  // --- components (created closed on the company connection)
  TXlkTable* lkCausaliPrevProd = nullptr;
  TXlkTable* lkPrevProduzTeste = nullptr;
  TXlkTable* lkProtPrevProd = nullptr;
};

extern TDMISPRL* DMISPRL;

inline constexpr const char* kDMISPRLClassName = "TDMISPRL";

TDMISPRL* CreaDMISPRL(QObject* owner);
