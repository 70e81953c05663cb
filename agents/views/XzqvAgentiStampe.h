#pragma once
// The list prints of the agents module's archives: the report forms the
// list-print action runs (dlgRptParam.h), each with its main query as a
// template ("{WHERE XWHERE}", "{ORDER BY XORDERBY}") on the company database.

#include "framework/printing/ZT4ReportB.h"

#include <functional>

// The base of the list prints: InitPars receives the kind of print of the
// dialog (true: summary).
class TXzqvAgentiStampaElenco : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TXzqvAgentiStampaElenco(QObject* owner = nullptr) : TfZT4ReportB(owner) {}
  virtual void InitPars(bool FlSintetica) { FlSintetica_ = FlSintetica; }
  bool FlSintetica() const { return FlSintetica_; }
  // Hides the sender (the detail band without one) in the summary kind.
  void StampaAnalitica(TXReportComponent* sender);

 protected:
  // The detail band `altezza` high with the analytic region on it
  // ("RegionAnalitica", `altezzaRegione` high), both printed only in the
  // detailed kind.
  TXRegion* RegioneAnalitica(double altezza, double altezzaRegione);

  bool FlSintetica_ = true;
};

// The list print registered in place of `classe` (named `nome`), owned by
// `owner`; raises when the registered class is not a list print.
TXzqvAgentiStampaElenco* CreaStampaElenco(const TXReportClass& classe, const QString& nome, QObject* owner);
// The maker of the list print registered in place of `Report`.
template <class Report>
std::function<TXzqvAgentiStampaElenco*(QObject*)> CreaStampaElenco(const QString& nome) {
  return [nome](QObject* owner) { return CreaStampaElenco(ReportClassOf<Report>(nome), nome, owner); };
}

// The device list: per device code, description, serial number, agent and the
// obsolete flag; the detailed kind adds the region of technical data. The
// device's password is not read.
class TfXzqvAgentiStampaDispositivi : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaDispositivi(QObject* owner = nullptr);
  void InitPars(bool FlSintetica) override;
  // Hides the detailed region for the summary kind.
  void ppRegionAnaliticaPrint();

  TXBand* ppColumnHeaderBand = nullptr;
  TXRegion* ppRegionAnalitica = nullptr;
};

// The main query of the device list.
QStringList SQLStampaDispositivi();
