#pragma once
// TDMISPkg: the packing-list module: the packing-list tables and whether a
// packing-list row may update the stock commitment of its document. One
// instance for the program's life, made through the data-module registry
// (CreaDMISPkg, a subclass registered under "TDMISPkg" is made instead) and
// reached through the global DMISPkg.

#include "framework/shell/XDataModule.h"

class TXClientTable;
class TXDatabase;
class TXlkTable;

class TDMISPkg : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISPkg(QObject* owner = nullptr);
  ~TDMISPkg() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // True when the causal of the packing list that row KRigo belongs to does
  // not update the document's commitment (FlImpegnatoDoc 0); an unknown row
  // reads as 0.
  virtual bool TestTipoAggImpegnato(int KRigo);

  // --- components (created closed on the company connection)
  TXClientTable* tPackingTeste = nullptr;  // empty filter "KPackingT = -1"
  TXlkTable* lkPackingTeste = nullptr;
  TXlkTable* lkPackingRighe = nullptr;
  TXlkTable* lkPackingDettaglio = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISPkg* DMISPkg;

inline constexpr const char* kDMISPkgClassName = "TDMISPkg";

TDMISPkg* CreaDMISPkg(QObject* owner);
