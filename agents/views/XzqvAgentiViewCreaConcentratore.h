#pragma once
// "Creazione database Concentratore": the name of the new concentrator
// database (company code + "_Concentratore" by default) and, on SQL Server
// when the company does not log in as "sa", the 'sa' password, which stays
// in its edit only. "C&rea" runs CreaDatabaseConcentratore
// (XzqvAgentiDMConcentratore.h) and closes the view.

#include "framework/data/XMemTable.h"
#include "framework/views/DBChildren.h"

class QLabel;
class QLineEdit;
class TKDBEdit;
class TXDatabase;

class TFXzqvAgentiViewCreaConcentratore : public TFDBChildPars {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewCreaConcentratore(TXDatabase* ditta = nullptr);
  ~TFXzqvAgentiViewCreaConcentratore() override;

  TXMemTable tPars;
  TKDBEdit* edNomeDB;
  QLabel* lblPassword;
  QLineEdit* edPassword;

  void FormCreate() override;
  void btEseguiClick() override;
  void FormClose() override;

 private:
  TXDatabase& ditta_;
};

extern TFormScelta* FXzqvAgentiViewCreaConcentratore;
