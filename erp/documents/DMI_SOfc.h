#pragma once
// TDMISOfc: the customer-offer rules module. One instance for the program's
// life, made through the data-module registry (CreaDMISOfc, a subclass
// registered under "TDMISOfc" is made instead) and reached through the
// global DMISOfc. Its datasets are here; the offer state updates take their
// slots when they are built. The generation engine reads the offer heads
// (lkOfferteCliTeste by "Anno;Serie;Numero") to refuse a duplicate number.

#include "framework/shell/XDataModule.h"

class TXClientTable;
class TXDatabase;
class TXlkTable;

class TDMISOfc : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISOfc(QObject* owner = nullptr);
  ~TDMISOfc() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- components (created closed on the company connection)
  TXlkTable* LkClientiProvv = nullptr;
  TXlkTable* LkArticoliProvv = nullptr;
  TXClientTable* TRSOfferteCliTeste = nullptr;  // empty filter "KOfferteCliT = -1"
  TXlkTable* LkCausaliOff = nullptr;
  TXlkTable* lkTestiOfferte = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;  // empty filter "FlTipoDocumento = -1"
  TXlkTable* lkOfferteCliTeste = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISOfc* DMISOfc;

inline constexpr const char* kDMISOfcClassName = "TDMISOfc";

TDMISOfc* CreaDMISOfc(QObject* owner);

// The program version of the company database (Versione.VersionePGM) as the
// import module recorded it when it was made: 0 until then, 999999 when the
// version could not be read. The generation engine handles the packing
// quantity only above 50299.
int VersionePGMCorrente();
void SetVersionePGMCorrente(int versione);
