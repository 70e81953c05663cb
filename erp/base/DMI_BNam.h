#pragma once
// TDMIBNam: the references of public contracts on documents (the CUP
// project code and the CIG tender code) and the vehicle and driver proposed
// on a delivery. One instance for the program's life, created through the
// data-module registry (CreaDMIBNam) and reached through the global DMIBNam;
// the rules are virtual, declared in the order of their slots.

#include <QString>

#include "framework/shell/XDataModule.h"

class TDataSet;
class TXDatabase;
class TXlkTable;

class TDMIBNam : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBNam(QObject* owner = nullptr);
  ~TDMIBNam() override;

  // The company connection of the reads (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The printable text of a reference ("CUP: ... CIG: ..."); empty without
  // the NAM switch of BBAS 00. With a dataset its current record is used.
  virtual QString CreaRiferimentoCommessa(const QString& IdRiferimento, TDataSet* dsTabRiferimenti = nullptr);
  // Fills NAMNominativo and NAMTarga of a header being edited with the
  // vehicle that fits it best (carrier's, then account's, then general).
  virtual void ProponiDatiAutomezzoDoc(TDataSet* tTesta);
  // Whether the reference may be used on the document; warns and answers
  // false for a missing reference or a wrong account or destination.
  virtual bool CheckRiferimento(int TipoDoc, const QString& IdRiferimento, TDataSet* tTabella);

  // --- components (created closed)
  TXlkTable* lkNAMAutomezzi = nullptr;
  TXlkTable* lkNAMRiferimenti = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMIBNam* DMIBNam;

inline constexpr const char* kDMIBNamClassName = "TDMIBNam";

TDMIBNam* CreaDMIBNam(QObject* owner);
