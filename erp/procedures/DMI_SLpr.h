#pragma once
// TDMISLpr: the pick-list progressives.
// One instance for the program's life (CreaDMISLpr, a subclass registered
// under "TDMISLpr" is made instead), reached through the global DMISLpr.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDataSet;

// One change of a progressive: its six key fields, the pick-list causal, the
// caller's progressives and the quantities (FlStorno takes them back).
struct TAggLPRPrg {
  bool FlStorno = false;
  int IdMagazzino = 0;
  QString IdProdotto;
  QString IdVariante;
  QString Gruppo;
  QString IdLotto;
  QString IdDimensioneD;
  QString IdCausale;
  TDataSet* dsLPRProgressivi = nullptr;
  bool FlDaOrd = false;
  long double QtaPrenotata = 0;
  long double QtaPrenotata2 = 0;
};

class TDMISLpr : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISLpr(QObject* owner = nullptr);
  ~TDMISLpr() override;

  virtual bool AggiornaLPRProgressivi(const TAggLPRPrg& AggLPRPrg);
  // The progressives of the current row of dsRighe (of head dsTesta).
  virtual bool AggiornaLPRProgressiviDaDoc(bool FlStorno, TDataSet* dsTesta, TDataSet* dsRighe,
                                           TDataSet* dsProgressivi);

  // --- components (created closed on the company connection)
  TXlkTable* lkCausaliPrelievi = nullptr;
  TXlkTable* lkPrelieviT = nullptr;
  TXlkTable* lkLPRProgressivi = nullptr;
  TXSQLDataSet* qDettRigo = nullptr;
  TXSQLDataSet* XSQLTestProd = nullptr;
};

extern TDMISLpr* DMISLpr;

inline constexpr const char* kDMISLprClassName = "TDMISLpr";

TDMISLpr* CreaDMISLpr(QObject* owner);
