#pragma once
// TFXzqvAgentiViewPAgenti ("Stampa agenti") and the agents' print
// TfXzqvAgentiStampaAgenti: per agent its vehicle, article list and, in the
// analytic kind, its settings and document causals.

#include "agents/views/XzqvAgentiStampe.h"
#include "agents/views/XzqvAgentiViewP.h"

class QLabel;
class TKDBCheckBox;
class TKDBEdit;

class TfXzqvAgentiStampaAgenti : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaAgenti(QObject* owner = nullptr);
  void InitPars(bool FlSintetica) override;

  TXReportGroup* ppGroup = nullptr;
  TXRegion* RegionAnalitica = nullptr;
  TXSubReport* srCausali = nullptr;
  TXQuery* qCausali = nullptr;
  TXDataSource* dsCausali = nullptr;
  TXDBPipeline* plCausali = nullptr;

 private:
  void ApriCausali();
};

QStringList SQLStampaAgenti();

class TFXzqvAgentiViewPAgenti : public TFXzqvAgentiViewPBase {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPAgenti(TXDatabase* database = nullptr, QWidget* owner = nullptr);
  void StampaReport() override;
  QString Condizioni() const;

  TKDBEdit* IdAgenteDa = nullptr;
  TKDBEdit* IdAgenteA = nullptr;
  TKDBCheckBox* FlSintetica = nullptr;
};
