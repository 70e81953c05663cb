#pragma once
// "Analisi Eventi  Sincronizzazioni": the rows of the events log of one
// event (the synchronisation runs, "MOBIL") for a day range and an outcome,
// on a parameters page and a results page. The selection is the data
// module's (XzqvAgentiDMEventiLog.h); rows are coloured by their outcome.

#include "framework/views/DBChildren.h"

#include <memory>

class QLabel;
class TDMXzqvAgentiEventiLog;
class TKComboBox;
class TKDBEdit;
class TKDBGriglia;
class TKDBMemo;
class TXDataSource;

class TFXzqvAgentiViewEventiLog : public TFDBChildParsPage {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewEventiLog(QWidget* owner = nullptr);
  ~TFXzqvAgentiViewEventiLog() override;
  void FormCreate() override;
  // The event of the parameters and the view's caption.
  virtual void InitForm(const QString& IdEvento, const QString& Titolo);
  void btEseguiClick() override;
  // The selection; shows the results page when it found rows.
  virtual void EseguiSelezione();

  TDMXzqvAgentiEventiLog* DM = nullptr;
  TKDBEdit* IdEvento = nullptr;
  QLabel* _DsEvento = nullptr;
  TKDBEdit* DataDa = nullptr;
  TKDBEdit* DataA = nullptr;
  TKComboBox* FlStato = nullptr;
  TKDBGriglia* grDati = nullptr;
  TKDBMemo* Log = nullptr;

 private:
  std::unique_ptr<TXDataSource> risultati_;
};

void RegistraVistaEventiLog();
