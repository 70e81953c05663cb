#pragma once
// "Analisi Log Import / Export": the devices on the left, the concentrator's
// import/export log of the current device on the right (the realignment
// data module's qLog; a fresh module per opening). The run button is hidden.

#include "framework/data/XQuery.h"
#include "framework/views/DBChildren.h"

#include <memory>

class TFXzqvAgentiDMReplica;
class TXDatabase;

class TFXzqvAgentiViewDispositiviIELog : public TFDBChildPars {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewDispositiviIELog(TXDatabase* ditta = nullptr);
  ~TFXzqvAgentiViewDispositiviIELog() override;

  TXQuery qDispositivi;
  std::unique_ptr<TXDataSource> dsDispositivi, dsLog;
  TKDBGriglia* GrigliaDispositivi;
  TKDBGriglia* GrigliaLog;
  bool FlInElabora = false;
  TFXzqvAgentiDMReplica* DMReplica() const { return dm_.get(); }

  void FormCreate() override;
  void FormClose() override;
  // The log of the current device.
  void CaricaLog();

 private:
  TXDatabase& ditta_;
  std::unique_ptr<TFXzqvAgentiDMReplica> dm_;
};

extern TFormScelta* FXzqvAgentiViewDispositiviIELog;
