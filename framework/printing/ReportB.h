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
#include "framework/shell/BaseForms.h"

#include <QString>
#include <functional>

// The dot-matrix printer's control codes (pairs of hexadecimal digits).
struct TXEmulazione {
  QString Reset, Set10CPI, Set12CPI, Set17CPI, SetGrassetto, ResetGrassetto, SetSottolineato, ResetSottolineato;
};

// The files a print was looked up under.
struct TXDEFFiles {
  QString Report, Aghi, SQL;
};

// The print-to component as the report modules use it. Esegui hands over to
// one replaceable function (SetStampaSuEsegui), which the print-to layer puts
// in place; the default sends the report to its device: the preview when asked
// for, the printer without dialog for a direct print, else the report's
// DeviceType.
class TXStampaSu : public QObject {
  Q_OBJECT
 public:
  explicit TXStampaSu(QObject* owner = nullptr) : QObject(owner) {}
  TXReport* Report = nullptr;
  bool EsportaDati = true;
  bool FStampaDiretta = false;
  TXEmulazione Emulazione;
  TXDEFFiles XDEFFiles;
  // The print-to dialog's "&Predefinito..." button.
  std::function<void(QObject* Sender, const QString& Stampante, bool FlAghi)> OnSalvaDefault;
  std::function<void(QObject* Sender, QString& EMail)> OnEMailA;
  std::function<void(QObject* Sender, QString& EMail)> OnEMailCC;

  void Esegui(bool Anteprima, bool AnteprimaDEF);
};
using TXStampaSuEsegui = std::function<void(TXStampaSu& stampaSu, bool Anteprima, bool AnteprimaDEF)>;
// Installs the function Esegui hands over to (null: the default).
void SetStampaSuEsegui(TXStampaSuEsegui esegui);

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
