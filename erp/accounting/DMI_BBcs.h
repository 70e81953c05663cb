#pragma once
// TDMIBBcs: cash-basis accounting. How much of a customer or supplier
// invoice was collected or paid by a date, and the contribution value of a
// fee note. One instance for the program's life, created through the
// data-module registry (CreaDMIBBcs) and reached through the global
// DMIBBcs; every rule is virtual, in slot order. Statements run on the
// company connection (SetDatabase, else "GlobalDatabase") with bound
// values; dates are day numbers. No message is shown: missing rows give 0.
//
// Supplier payments read the company's fnScadenze_DataIncasso (views.sql,
// contract there); on SQLite the same query stands in its place.

#include <QString>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TXClientDataSet;
class TXDatabase;

class TDMIBBcs : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBBcs(QObject* owner = nullptr);
  ~TDMIBBcs() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---
  // Lists the reissues of the customers IdClienteDa..IdClienteA up to DataA
  // (the open-items module's processing, every reissue re-read), so that
  // the collections count what was collected on reissued bills.
  virtual void InitCalcoloIncassatoRS(const QString& IdClienteDa, const QString& IdClienteA, DayNumber DataA);
  // What was collected on the customer item of the document by DataIncassoA,
  // in the document currency, signed by the accounting document type.
  virtual long double CalcolaIncassatoClienti(int EsercizioPart, int ProtocolloPart, int FlTipoDocumento,
                                              DayNumber DataIncassoA, DayNumber DataDocumento,
                                              const QString& NumDocumento);
  // What was paid on the supplier item of the document by DataIncassoA (in
  // the document currency with FlInDivisa), signed by the document type.
  virtual long double CalcolaIncassatoFornitori(bool FlInDivisa, int EsercizioPart, int ProtocolloPart,
                                                int FlTipoDocumento, DayNumber DataIncassoA, DayNumber DataDocumento,
                                                const QString& NumDocumento);
  // ValoreContributo of the customer fee note the accounting movement posted
  // (by its header when AKMovConT is not 0, else by its row); 0 when none.
  virtual long double GetValoreContributoParcella(int AKMovConT, int AKMovCon);

  // The reissue lists of InitCalcoloIncassatoRS (cdsElenco holds IncassatoRS).
  TXClientDataSet* cdsElenco = nullptr;
  TXClientDataSet* cdsEffetti = nullptr;
  TXClientDataSet* cdsIncassi = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMIBBcs* DMIBBcs;

inline constexpr const char* kDMIBBcsClassName = "TDMIBBcs";

TDMIBBcs* CreaDMIBBcs(QObject* owner);
