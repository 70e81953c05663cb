#pragma once
// The document schemes' print and its parameter form ("sfvb0110d"): per
// scheme customer, destination, round, period and document group, then its
// rows; the synthetic print leaves the rows out.

#include "agents/views/XzqvAgentiViewPStampa.h"
#include "framework/printing/ZT4ReportB.h"

class TDataSet;

class TfXzqvAgentiStampaSchemiDocumento : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaSchemiDocumento(QObject* owner = nullptr);
  virtual void InitPars(TDataSet* tParam);
  TXReportGroup* ppGroup = nullptr;
  TXRegion* RegionInt = nullptr;

 private:
  bool sintetica_ = false;
};
QStringList SQLStampaSchemiDocumento();

class TFXzqvAgentiViewPSchemiDocumento : public TXzqvAgentiVistaParametriStampa {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPSchemiDocumento(TXDatabase* ditta = nullptr);

 protected:
  QString Condizioni() override;
  TfZT4ReportB* CreaReport() override;
  void OpzioniReport(TfZT4ReportB* report) override;
};

void RegistraStampaSchemiDocumento();
