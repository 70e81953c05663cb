#pragma once
// The print of the agents' visit rounds and its parameter form: per round
// (agent, round code, description, obsolete flag) the stops in sequence with
// customer, destination, visit kind and their obsolete flag; the synthetic
// print leaves the stops out.

#include "agents/views/XzqvAgentiViewP.h"
#include "framework/printing/ZT4ReportB.h"

class QLabel;
class TDataSet;

class TfXzqvAgentiStampaGiriVisitaAgenti : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaGiriVisitaAgenti(QObject* owner = nullptr);
  // The parameter table (its FlSintetica decides what prints).
  virtual void InitPars(TDataSet* tParam);

  TXReportGroup* ppGroup = nullptr;
  TXRegion* RegionInt = nullptr;

 private:
  bool sintetica_ = false;
};

// The main query's text.
QStringList SQLStampaGiriVisitaAgenti();

class TFXzqvAgentiViewPGiriVisitaAgenti : public TFXzqvAgentiViewPBase {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPGiriVisitaAgenti(TXDatabase* database = nullptr, QWidget* owner = nullptr);
  void StampaReport() override;
  // The WHERE text of the filled ranges.
  QString Condizioni() const;

  QLabel* _dsAgenteDa;
  QLabel* _dsAgenteA;
  QLabel* _dsGiroVisitaDa;
  QLabel* _dsGiroVisitaA;

 private:
  void AggiornaDescrizioni();
};
