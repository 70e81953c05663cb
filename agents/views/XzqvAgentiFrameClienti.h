#pragma once
// TFXzqvAgentiFrameClienti: the embedded editor of one customer's mobile row
// (FVClienti) with the visit rounds that hold the customer. The rules are the
// data module's (XzqvAgentiDMClienti.h); the frame presents them, switches the
// searches by state and kind and shows the descriptions.
//
// The host binds its data source with AssegnaDataSource: the source then
// serves the frame's table, follows the frame's state handler, and the
// controls placed directly on the frame move to it; the controls inside the
// group boxes keep the frame's own DSMain on the same table.

#include "framework/shell/BaseForms.h"

#include <QList>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class TDataSource;
class TKComboBox;
class TKDBCheckBox;
class TKDBEdit;
class TKDBGriglia;
class TXDataSource;
class TXTable;
class TXzqvAgentiDMClienti;

class TFXzqvAgentiFrameClienti : public TXFrame {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiFrameClienti(QWidget* owner = nullptr);
  ~TFXzqvAgentiFrameClienti() override;

  // Virtual operations, in slot order.
  virtual void AssegnaDataSource(TDataSource* DS);
  virtual void ToglieDataSource(TDataSource* DS);
  virtual void SalvaRecord();
  virtual void AnnullaRecord();

  // The search of the customer edit follows the state: ERP customers while
  // editing, the mobile rows (positioning) while browsing.
  void DSMainStateChange();
  // The causal's search by the usual document's kind.
  void setRicercaCausale(int flDocAbituale);
  // Refreshes the description labels.
  void AggiornaDescrizioni();

  TXzqvAgentiDMClienti* DM = nullptr;
  TXTable* tMain = nullptr;
  TXDataSource* DSMain = nullptr;
  TXDataSource* dsGiriVisita = nullptr;

  // On the frame.
  TKDBEdit* IdConto = nullptr;
  QLabel* _dsCliente = nullptr;
  TKDBEdit* IdDestinazione = nullptr;
  QLabel* _dsDestinazione = nullptr;
  TKDBEdit* IdGruppoCliente = nullptr;
  QLabel* _dsGruppoCliente = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;
  TKDBGriglia* grVisite = nullptr;
  // In the group boxes.
  QGroupBox* gbDocumento = nullptr;
  TKComboBox* FlDocAbituale = nullptr;
  TKDBEdit* IdCausale = nullptr;
  QLabel* _dsCausaleDocumentoAbituale = nullptr;
  QGroupBox* gbPermessi = nullptr;
  TKDBCheckBox* FlVariaPrezzi = nullptr;
  TKDBCheckBox* FlVariaSconti = nullptr;
  TKDBEdit* UT_GiorniScadenza = nullptr;
  QGroupBox* gbChiusura = nullptr;
  QList<TKComboBox*> GiorniChiusura;
  QGroupBox* gbOrari = nullptr;
  TKDBEdit* OraVisita01Da = nullptr;
  TKDBEdit* OraVisita01A = nullptr;
  TKDBEdit* OraVisita02Da = nullptr;
  TKDBEdit* OraVisita02A = nullptr;

 private:
  // The data-aware controls placed directly on the frame.
  void Rilega(TDataSource* DS);
  TDataSource* host_ = nullptr;
  std::function<void(TDataSource*)> hostStateChange_;
  std::function<void(TDataSource*, class TXField*)> hostDataChange_;
};
