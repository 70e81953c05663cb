#pragma once
// TDMIBAbi: the reclassified balance sheet. Evaluates an index of a
// reclassification model for a period from the stored item values (formulas
// may refer to earlier periods) and prepares the work table of the
// reclassified balance print. One instance for the program's life, created
// through the data-module registry (CreaDMIBAbi) and reached through the
// global DMIBAbi; the rules are virtual, declared in the order of their slots.

#include <QString>
#include <QStringList>

#include "framework/shell/XDataModule.h"

class TDataSet;
class TXDatabase;
class TXlkTable;
class TXQuery;
class TXTable;

class TDMIBAbi : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBAbi(QObject* owner = nullptr);
  ~TDMIBAbi() override;

  // The company connection (null: "GlobalDatabase") and the local work
  // database of the print's table (null: "LocalDatabase").
  void SetDatabase(TXDatabase* db);
  void SetDatabaseLocale(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The codes between square brackets, in order; false ("Struttura codici
  // non inizializzata") without a list.
  virtual bool LeggiCodiciFormula(const QString& Formula, QStringList* ListaCodici);
  // TipoST 0 with a comparison period, 1 without. On a failure the cause is
  // shown and the work table is left empty.
  virtual bool PreparaStampaBilancio(int TipoST, TDataSet* tSelezione, TDataSet* tPars);
  // TipoValore 0 Saldo, 1 SaldoRet, 2 SaldoPre; 0 when it cannot be computed.
  virtual long double CalcolaValoreIndice(const QString& IdModello, const QString& IdPeriodo, const QString& IdIndice,
                                          int TipoValore);

  // --- components (created closed)
  TXlkTable* lkRBPeriodi = nullptr;
  TXlkTable* lkRBModelli = nullptr;
  TXlkTable* lkRBContiA = nullptr;
  TXlkTable* lkRBPContiRif = nullptr;
  TXlkTable* lkRBAssPdc = nullptr;
  TXlkTable* lkRBVociAss = nullptr;
  TXlkTable* lkRBCodFlussi = nullptr;
  TXlkTable* lkRBVoci = nullptr;
  TXlkTable* lkRBIndici = nullptr;
  TXlkTable* tRBValoriBil = nullptr;
  TXTable* tDatiStampaBil = nullptr;  // t_StBilancioRicl of the local work database
  TXQuery* qPeriodi = nullptr;
  TXQuery* qTemp = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMIBAbi* DMIBAbi;

inline constexpr const char* kDMIBAbiClassName = "TDMIBAbi";

TDMIBAbi* CreaDMIBAbi(QObject* owner);
