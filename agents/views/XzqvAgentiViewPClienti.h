#pragma once
// TFXzqvAgentiViewPClienti ("Stampa clienti"): the customers' print by
// customer and destination range, synthetic or analytic.

#include "agents/views/XzqvAgentiViewP.h"

class QLabel;
class TKDBCheckBox;
class TKDBEdit;
class TXzqvAgentiDMClienti;

class TFXzqvAgentiViewPClienti : public TFXzqvAgentiViewPBase {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPClienti(TXDatabase* database = nullptr, QWidget* owner = nullptr);
  ~TFXzqvAgentiViewPClienti() override;
  void StampaReport() override;
  // The WHERE text of the filled ranges.
  QString Condizioni() const;

  TKDBEdit* IdClienteDa = nullptr;
  QLabel* _dsClienteDa = nullptr;
  TKDBEdit* IdClienteA = nullptr;
  QLabel* _dsClienteA = nullptr;
  TKDBEdit* IdDestDa = nullptr;
  QLabel* _dsDestDa = nullptr;
  TKDBEdit* IdDestA = nullptr;
  QLabel* _dsDestA = nullptr;
  TKDBCheckBox* FlSintetica = nullptr;

 private:
  void AggiornaDescrizioni();
  TXzqvAgentiDMClienti* clienti_ = nullptr;
};
