#pragma once
// TfReportB: the base of every report module. It holds one report with the
// standard page frame (title between two lines; footer with the print date,
// the page number and the company name), the main query on the company
// database with its data source and pipeline, and the print-to component that
// sends the report to its device.

#include "framework/data/XDataSet.h"
#include "framework/data/XQuery.h"
#include "framework/printing/XDBText.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/shell/BaseForms.h"

#include <QString>
#include <functional>

// What the report modules take from the program: the company name the main
// window shows (the programs set it; empty without one).
struct TXReportSession {
  std::function<QString()> RagioneSocialeDitta;
};
TXReportSession& ReportSession();

class TfReportB : public TXRptModule {
  Q_OBJECT
 public:
  explicit TfReportB(QObject* owner = nullptr);
  ~TfReportB() override;

  // Components.
  TXReport* ppReport = nullptr;
  TXBand* ppHeaderBand = nullptr;
  TXBand* ppDetailBand = nullptr;
  TXBand* ppFooterBand = nullptr;
  TXLabel* ppTitolo = nullptr;
  TXLine* ppLineaU = nullptr;
  TXLine* ppLineaD = nullptr;
  TXLine* ppLine3 = nullptr;
  TXLabel* pplblData = nullptr;
  TXSystemVariable* ppData = nullptr;
  TXLabel* pplblPagina = nullptr;
  TXSystemVariable* ppPagina = nullptr;
  TXLabel* ppRagSocDitta = nullptr;
  TXQuery* qMain = nullptr;
  TXDataSource* dsMain = nullptr;
  TXDBPipeline* ppDBPipeline = nullptr;
  TXStampaSu* StampaSu = nullptr;

  // Fields.
  TXReport* XReport = nullptr;
  bool Inizializzato = false;
  QString NomeDocumento;

  virtual void DopoInitReport() {}
  virtual void ImpostaStampante(bool& AnteprimaDEF) { Q_UNUSED(AnteprimaDEF); }
  virtual QString NomeDocumentoValido(const QString& Testo);
  // Binds the module to a report (null keeps the current one) and fills the page frame.
  virtual void InitReport(TXReport* FReport);
  virtual void EseguiStampa(bool Anteprima, bool AnteprimaDEF);
  // The e-mail addresses picked from the master data ("Indirizzi E-Mail"):
  // true with the ticked addresses, false (text unchanged) when cancelled or
  // when no dialog is installed.
  virtual bool ScegliIndirizziEMail(QString& Indirizzi);
  virtual bool IsRegion(const QObject* Sender) const { return Sender && IsReportRegion(Sender); }
  virtual bool IsBand(const QObject* Sender) const { return Sender && IsReportBand(Sender); }
  virtual bool IsDBText(const QObject* Sender) const { return Sender && IsReportDBText(Sender); }
  virtual bool IsXDBText(const QObject* Sender) const;
  virtual bool IsLabel(const QObject* Sender) const { return Sender && IsReportLabel(Sender); }
  // Whether a component belongs to a report (null: ppReport).
  virtual bool CheckOggetto(const QObject* Oggetto, const TXReport* Report) const;

  // The module's class name (its meta-object's).
  QString ClassName() const { return QString::fromLatin1(metaObject()->className()); }

 protected:
  void XRptModuleCreate();
};
