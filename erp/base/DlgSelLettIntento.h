#pragma once
// "Selezione lettera di intento": the declarations of an account at a date,
// one to choose for a document. The rules are in SelLettIntento.h.

#include <QDialog>
#include <QList>
#include <QString>

#include "erp/base/SqlRowReader.h"
#include "erp/base/BusinessRecords.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TDMIBbas;
class TXDatabase;

class TfDlgSelLettIntento : public QDialog {
  Q_OBJECT
 public:
  explicit TfDlgSelLettIntento(TDMIBbas& regole, QWidget* parent = nullptr);
  // On the program's base rules module (DMIBbas).
  explicit TfDlgSelLettIntento(QWidget* parent = nullptr);

  // Lists the declarations and answers how many there are; with exactly one
  // it is already chosen.
  int InitPars(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc, int Anno, int FlDogana);

  // The declaration chosen, 0 for none.
  int _KLettera = 0;

  // The controls, for the tests.
  QTableWidget* Griglia() const { return grid_; }
  QPushButton* BottoneResiduo() const { return residuo_; }
  QPushButton* BottoneSeleziona() const { return seleziona_; }
  QPushButton* BottoneAnnulla() const { return annulla_; }
  QString TestoDescrizione() const;
  QString TestoOperazione() const;
  bool ColonnaMostrata(const QString& campo) const;

 private:
  void Riempi();
  void AggiornaColonne();
  void AggiornaTesti();
  void MostraResiduo(bool down);
  void Seleziona();
  void Annulla();

  TDMIBbas& Regole() const;

  TDMIBbas* regole_;
  QTableWidget* grid_;
  QPushButton* residuo_;
  QPushButton* seleziona_;
  QPushButton* annulla_;
  QLabel* descrizione_;
  QLabel* operazione_;
  QList<sqlrows::SqlRow> righe_;
  QString tipoConto_;
  DayNumber dataDoc_ = 0;
};
