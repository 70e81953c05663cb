#pragma once
// TDMISPar: the fee notes: the progress of their rows and heads.
// One instance for the program's life (CreaDMISPar, a subclass registered
// under "TDMISPar" is made instead), reached through the global DMISPar.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDataSet;

class TDMISPar : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPar(QObject* owner = nullptr);
  ~TDMISPar() override;

  // The state of a fee note from its rows; with FlDocOrigine the current row
  // of DsOrdT, which the caller has in edit and posts.
  virtual bool AggiornaStatoTestaParcella(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine);
  // The fee-note row of a document row: TipoOp 2 added, 3 removed (with its
  // old quantities), else only recomputed; TipoEvasione 0 by quantity, else
  // by amount. A failure leaves the row as it was.
  virtual bool AggiornaRigoParcella(int TipoOp, int TipoDoc, int TipoEvasione, TDataSet* DsDocR, TDataSet* DsParcR,
                                    long double QtaOld, long double QtaSaldoOld);

  // --- components (created closed on the company connection)
  TXlkTable* lkPACausaliParcelleCli = nullptr;
  TXlkTable* lkAliquoteIVA = nullptr;
  TXlkTable* lkTipiPrestazioni = nullptr;
  TXlkTable* lkCollaboratori = nullptr;
  TXlkTable* lkPAParcelleTeste = nullptr;
  TXSQLDataSet* qAppoDef = nullptr;
  TXSQLDataSet* qFunzioni = nullptr;
  TXClientTable* tPAParcelleTeste = nullptr;
};

extern TDMISPar* DMISPar;

inline constexpr const char* kDMISParClassName = "TDMISPar";

TDMISPar* CreaDMISPar(QObject* owner);
