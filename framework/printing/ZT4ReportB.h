#pragma once
// TfZT4ReportB: the report module every print form derives from. It looks up,
// per application, report, company, user and computer, which files describe
// the report (ReportsUtenti, with a choice among variants) and which printer,
// copies, kind of print and emulation apply (ReportsStampanti, Emulazioni),
// all in the login database, and stores the printer association the user
// sets from the print-to dialog.
//
// Layouts are code: a ".rtm" layout file is looked up and its path kept for
// the print-to dialog, but not read. A ".sql" file holds "[SQL_n]" sections,
// each one SELECT statement.

#include "framework/printing/ReportB.h"
#include "framework/printing/ReportDialogs.h"
#include "framework/shell/ClassRegistry.h"

class TfZT4ReportB : public TfReportB {
  Q_OBJECT
 public:
  explicit TfZT4ReportB(QObject* owner = nullptr);
  ~TfZT4ReportB() override;

  TXQuery* qTemp = nullptr;
  QString NomePC;
  int TipoEmulazione = 0;
  int NumeroCopie = 1;
  QString NomeOriginale;
  QString FNomeReport;

  // The user's custom folder + "Reports/".
  virtual QString GetCartellaReport();
  // The class name without its first two characters.
  virtual QString GetNomeReport();
  virtual void CercaReportUtente(QString& Nome);
  virtual void CercaFileReport(const QString& Nome, const QString& Estensione, QString& Percorso,
                               const QString& SottoCartellaModelli);
  virtual bool ImpostaReport(const QString& Nome);
  virtual bool ImpostaQuery(TXQuery* Query, int Sezione, const QString& Where, const QString& OrderBy,
                            const QString& Nome = QString());
  virtual QString GetDescrittoreAGHI(const QString& Nome);
  void ImpostaStampante(bool& AnteprimaDEF) override;

  // The footer's print date: the user's working date.
  void ppDataGetText(QObject* Sender, QString& Text);
  // The print-to dialog's "A:" and "CC:" buttons: the addresses chosen from
  // the master data; a cancelled choice is a silent abort (EAbort).
  void SelezionaEMail(QObject* Sender, QString& EMail);
  // The print-to dialog's "&Predefinito...".
  void StampaSuSalvaDefault(QObject* Sender, const QString& Stampante, bool FlAghi);

 private:
  void CopiaEmulazione(TDataSet& q);
};

// The lines of section "[SQL_<n>]" of a ".sql" file's lines (empty when missing).
QStringList SezioneSQL(const QStringList& righe, int Sezione);
// Raises unless the text is one SELECT statement (an empty text passes).
void ControllaSelectUnica(const QString& sql, const QString& origine);

// The report-class registry: the class registered under the upper-case name,
// else the class itself.
using TXReportClass = TXClassOf<TfZT4ReportB, QObject*>;
template <class T>
TXReportClass ReportClassOf(const QString& className) {
  return {className, [](QObject* owner) -> TfZT4ReportB* { return new T(owner); }};
}
void XRegisterReportClass(const QString& name, const TXReportClass& cls, bool replace, bool raise);
TXReportClass GetClasseReport(const TXReportClass& Classe);
void XClearReportClasses();
