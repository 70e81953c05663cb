#pragma once
// The document schemes' print and its parameter form ("sfvb0110d"): per
// scheme customer, destination, round, period and document group, then its
// rows; the synthetic print leaves the rows out.

#include "agents/views/XzqvAgentiViewP.h"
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

class TFXzqvAgentiViewPSchemiDocumento : public TFXzqvAgentiViewPBase {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPSchemiDocumento(TXDatabase* database = nullptr, QWidget* owner = nullptr);
  void StampaReport() override;
  // The WHERE text of the filled values.
  QString Condizioni() const;
};

void RegistraStampaSchemiDocumento();
