#pragma once
// TDMIBCor: the courier movements, one per shipped document: carrier, the
// tariff that holds the document's weight at its date, the cash on delivery
// with its collection fee, and a yearly movement number. One instance for
// the program's life, created through the data-module registry (CreaDMIBCor)
// and reached through the global DMIBCor; the rules are virtual, declared in
// the order of their slots.

#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXQuery;

class TDMIBCor : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBCor(QObject* owner = nullptr);
  ~TDMIBCor() override;

  // The company connection of the reads (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // Writes (or rewrites) the document's movement in TMov after it was saved;
  // false after an error (shown as a warning).
  virtual bool AggiornaMovCorrieri(TDataSet* TMov, TDataSet* TTesta, int TipoDocumento, long double Totale);
  virtual bool EliminaMovCorrieri(TDataSet* TMov, TDataSet* TTesta, int TipoDocumento);
  // 0 no movement, 1 movement not collected, 2 collected.
  virtual int TestMovCorrieri(int TipoDocumento, int Anno, int Serie, int Numero);

  // --- components (created closed)
  TXlkTable* lkTariffeSpedT = nullptr;
  TXlkTable* lkTariffeSpedR = nullptr;
  TXlkTable* lkMovCorrieri = nullptr;
  TXQuery* QTrasporti = nullptr;  // its condition line is replaced at each use
  TXClientTable* TProtSped = nullptr;

 private:
  // The next movement number of the year, raised by one statement in the
  // caller's transaction (its own when none is open); 0: the year has no row.
  int ProssimoMovimento(int anno);

  TXDatabase* database_ = nullptr;
};

extern TDMIBCor* DMIBCor;

inline constexpr const char* kDMIBCorClassName = "TDMIBCor";

TDMIBCor* CreaDMIBCor(QObject* owner);
