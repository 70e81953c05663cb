#pragma once
// Archiving and mailing after print: the archiving hook of the print-to
// component. A print run records which pages belong to which document; the
// stored print is then split into one PDF per document through the export
// devices and the list goes to a procedure registered by whoever archives
// (TXStampaArchDoc) or sends (TXInviaDocEMail) the files. Nothing in these
// programs registers a procedure, so switching the hook on fails with its
// message until one is registered.
//
// Each document type has a configuration file for the procedure, looked up in
// the custom folder first and then in the models folder, names matched
// without regard to case.

#include "framework/printing/XStampaSu.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;

// One document of the run.
class TXStampaArchDocItem {
 public:
  QString Titolo;
  QString NomeFile;     // the PDF to produce, without folder; empty: a temporary name
  QString NomeFileTmp;  // the temporary name given during the run
  QString IdDoc;
  QString IdSubDoc;  // "0" when blank
  QString SubTipo;
  int PaginaInizio = 0;
  int PaginaFine = 0;
  QStringList Valori, ValoriCustom, InfoGestore;
};

class TXStampaArchDoc;
using TXProceduraArchDoc = std::function<void(TXStampaArchDoc&)>;
// The process-wide procedures (empty until someone registers one).
TXProceduraArchDoc& ArchiviazioneDocumenti();
TXProceduraArchDoc& InvioDocumenti();
// The sub-folder of the models' "Archiviazione" folder.
QString& CartellaModelliArchiviazione();

class TXStampaArchDoc : public TXVirtualStampaArchDoc {
  Q_OBJECT
 public:
  explicit TXStampaArchDoc(QObject* owner = nullptr);
  ~TXStampaArchDoc() override;

  // A new item with its keys and the page as first and last page: its index.
  int AddDocumento(const QString& IdDoc, const QString& IdSubDoc, int Pagina);
  // The first item with these keys (without regard to case), -1 when none.
  int FindDocumento(const QString& IdDoc, const QString& IdSubDoc) const;
  TXStampaArchDocItem* GetDocByIndex(int Index) const;
  int Count() const { return static_cast<int>(FList.size()); }
  void Clear() { FList.clear(); }

  QString PathPDF() const { return FPathPDF; }
  void SetPathPDF(const QString& v) { FPathPDF = v; }
  QString TipoDocumento() const { return FTipoDocumento; }
  // Stores the type; when on, the configuration is checked at once.
  void SetTipoDocumento(const QString& v);
  QString NomeFileCfg() const { return FNomeFileCfg; }
  TXStampaArchDocItem* CurrentDoc() const { return FCurrentDoc; }
  // "TA" and the creation time ("yyMMddhhmmss").
  QString BaseNomeTmp() const { return FBaseNomeTmp; }

  // One PDF per document from the stored print, then the procedure.
  void EseguiArchiviazione(const QString& NomeFileRaf) override;

  // The configuration files of a type, first and second choice.
  virtual QString PrimaSceltaCfg() const;
  virtual QString SecondaSceltaCfg() const;

 protected:
  void SetAttivo(bool value) override;
  bool GetAttivo() const override { return FAttivo; }
  virtual void VerificaConfigurazione();
  virtual void EseguiProcedura();
  virtual QString DescrizioneOperazione() const;
  // The check shared by both kinds: the procedure slot, then the two files.
  void VerificaFileConfigurazione(bool procedura, const QString& messaggioProcedura);

 private:
  bool FAttivo = false;
  std::vector<std::unique_ptr<TXStampaArchDocItem>> FList;
  QString FPathPDF, FTipoDocumento, FNomeFileCfg, FBaseNomeTmp;
  TXStampaArchDocItem* FCurrentDoc = nullptr;
  int FProgressivoTmp = 0;
};

class TXInviaDocEMail : public TXStampaArchDoc {
  Q_OBJECT
 public:
  explicit TXInviaDocEMail(QObject* owner = nullptr) : TXStampaArchDoc(owner) {}
  QString PathInvioFax() const { return FPathInvioFax; }
  void SetPathInvioFax(const QString& v) { FPathInvioFax = v; }
  QString PrimaSceltaCfg() const override;
  QString SecondaSceltaCfg() const override;

 protected:
  void VerificaConfigurazione() override;
  void EseguiProcedura() override;
  QString DescrizioneOperazione() const override;

 private:
  QString FPathInvioFax;
};

// The progress window of a run ("Elaborazione...").
class TfXStampaArchDoc : public QDialog {
  Q_OBJECT
 public:
  TfXStampaArchDoc();
  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
};

// A path whose existing components are matched without regard to case: the
// path as found on disk, or the path unchanged when some component is missing.
QString PercorsoSenzaMaiuscole(const QString& path);
// The folder of the produced files when none is set: "DocsTemp" in the user's
// private folder (created 0700, with a final "/").
QString CartellaDocsTemp();
