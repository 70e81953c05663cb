#pragma once
// The two dialogs of the report form: "Associazione report / stampante"
// (TfdlgDefReports, the printer association of a report) and "Selezione tipo
// report" (TfdlgSelReports, the choice among a report's variants).
//
// The report form asks for them through a presenter, as the message box does:
// the default never shows a window (the first variant, no association saved),
// so a run without a user never waits; the interactive program installs
// TWidgetReportDialogsPresenter. Both dialogs are plain QDialogs created
// through the dialog-class registry; callers only use AssociaReportStampante
// and SelezionaReport.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class TXDatabase;
class TXQuery;
class TXTable;

using TXVariantiReport = QList<QPair<QString, int>>;

class TfdlgDefReports : public QDialog {
  Q_OBJECT
 public:
  explicit TfdlgDefReports(QWidget* parent = nullptr);
  ~TfdlgDefReports() override;

  // The login database the table and the emulations are read from (the
  // session's "DBLogon" unless set).
  void SetDatabase(TXDatabase* db) { database_ = db; }
  // Opens the emulations and the table and edits (or inserts) the row of this
  // application, report, company, user and computer.
  void Imposta(const QString& IdReport, const QString& Stampante, int TipoEmulazione, int NumeroCopie,
               bool AnteprimaNuovaRiga, bool FlAghi);
  // "&Ok": the widgets' values into the row, posted (saved at once). "&Annulla": the edit cancelled.
  void btOkClick();
  void btAnnullaClick();

  TXTable* tReportsStampanti = nullptr;
  TXQuery* qEmulazioni = nullptr;
  QLabel* lblStampante = nullptr;
  QLabel* NomeStampante = nullptr;
  QLabel* lblNumeroCopie = nullptr;
  QSpinBox* NumeroCopie = nullptr;
  QLabel* lblTipoStampa = nullptr;
  QComboBox* FlAnteprima = nullptr;
  QLabel* lblEmulazione = nullptr;
  QComboBox* _DsTipoEmulazione = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btAnnulla = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

class TfdlgSelReports : public QDialog {
  Q_OBJECT
 public:
  explicit TfdlgSelReports(QWidget* parent = nullptr);
  // The texts in order, the first selected.
  void Imposta(const TXVariantiReport& Varianti);
  // The integer of the selected entry (the first when none is).
  int Scelta() const;

  QListWidget* lbReports = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btAnnulla = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TXVariantiReport varianti_;
};

class IReportDialogsPresenter {
 public:
  virtual ~IReportDialogsPresenter() = default;
  virtual bool AssociaReportStampante(const QString& IdReport, const QString& Stampante, int& TipoEmulazione,
                                      int& NumeroCopie, bool AnteprimaNuovaRiga, bool FlAghi) = 0;
  virtual int SelezionaReport(const TXVariantiReport& Varianti) = 0;
};

// Never shows a window: no association is saved, the first variant is chosen.
class TUnattendedReportDialogsPresenter : public IReportDialogsPresenter {
 public:
  bool AssociaReportStampante(const QString&, const QString&, int&, int&, bool, bool) override { return false; }
  int SelezionaReport(const TXVariantiReport& Varianti) override { return Varianti.isEmpty() ? 0 : Varianti[0].second; }
};

// The dialogs, through the dialog-class registry with the active window as
// owner. `Run` shows a prepared dialog and answers its result (exec by
// default; widget tests drive the dialog instead).
class TWidgetReportDialogsPresenter : public IReportDialogsPresenter {
 public:
  std::function<int(QDialog&)> Run;
  bool AssociaReportStampante(const QString& IdReport, const QString& Stampante, int& TipoEmulazione, int& NumeroCopie,
                              bool AnteprimaNuovaRiga, bool FlAghi) override;
  int SelezionaReport(const TXVariantiReport& Varianti) override;
};

// Installs a presenter and answers the one it replaces (null: the unattended one).
std::shared_ptr<IReportDialogsPresenter> SetReportDialogsPresenter(std::shared_ptr<IReportDialogsPresenter> presenter);

bool AssociaReportStampante(const QString& IdReport, const QString& Stampante, int& TipoEmulazione, int& NumeroCopie,
                            bool AnteprimaNuovaRiga, bool FlAghi);
int SelezionaReport(const TXVariantiReport& Varianti);

// What the dialogs and the report form read of the session: application,
// company, user, computer and the login database.
struct TXReportKeys {
  int IdApplicazione = 0;
  QString IdDitta;
  int IdUtente = 0;
  QString NomePC;
};
TXReportKeys ChiaviReportCorrenti();
TXDatabase* DatabaseLoginReport();
