#pragma once
// TDMISOrc: the customer-order rules module. One instance for the program's
// life, made through the data-module registry (CreaDMISOrc, a subclass
// registered under "TDMISOrc" is made instead) and reached through the
// global DMISOrc. Its datasets are here; the order state updates take their
// slots when they are built. The generation engine reads the order heads
// (lkOrdiniCliTeste by "Anno;Serie;Numero") to refuse a duplicate number.

#include "framework/shell/XDataModule.h"

class TXClientTable;
class TXDatabase;
class TXlkTable;

class TDMISOrc : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISOrc(QObject* owner = nullptr);
  ~TDMISOrc() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- components (created closed on the company connection)
  TXlkTable* lkOrdiniCliTeste = nullptr;
  TXlkTable* lkOrdiniCliRighe = nullptr;
  TXlkTable* lkOrdiniCliTot = nullptr;
  TXClientTable* tOrdiniCliTeste = nullptr;  // empty filter "KOrdiniCliT = -1"
  TXClientTable* TRSDettQtaDoc = nullptr;    // empty filter "FlTipoDocumento = -1"

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISOrc* DMISOrc;

inline constexpr const char* kDMISOrcClassName = "TDMISOrc";

TDMISOrc* CreaDMISOrc(QObject* owner);
