#pragma once
// TfXzqvAgentiStampaClienti: the customers' mobile data, one group per
// customer and destination (_Gruppo); the analytic region (permissions, usual
// document, closing days, visiting hours) and the visit rounds' sub-report
// print only in the analytic kind.

#include "agents/views/XzqvAgentiStampe.h"

class TXDatabase;

class TfXzqvAgentiStampaClienti : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaClienti(QObject* owner = nullptr);
  // The detail and the analytic region (StampaAnalitica) and the group
  // footer print only in the detailed kind.
  void InitPars(bool FlSintetica) override;

  // IdConto followed by IdDestinazione as nine digits.
  static QString Gruppo(const QString& conto, int destinazione);
  // The causal's description by the usual document's kind (0, 1, 2, 4).
  QString DsCausaleDocAb();

  TXReportGroup* ppGroup = nullptr;
  TXRegion* RegionAnalitica = nullptr;
  TXSubReport* srGiriVisita = nullptr;
  TXQuery* qGiriVisita = nullptr;
  TXDataSource* dsGiriVisita = nullptr;
  TXDBPipeline* plGiriVisita = nullptr;

 private:
  QString TestoCodificato(const QString& campo, int valore);
  void ApriGiriVisita();
};

// The main query of the customers' print.
QStringList SQLStampaClienti();
