#pragma once
// The dialog in which the document import asks for the customer code that a
// staged document lacks: a valid code (the base rules' account test) is
// written into the staged head; a refused one leaves the head as it was.
// Modal result 1 when confirmed, 2 when closed.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TDataSet;
class TXCustomClientDataSet;

class TFXzqvAgentiViewDClienteRichiesta : public QDialog {
  Q_OBJECT

 public:
  explicit TFXzqvAgentiViewDClienteRichiesta(QWidget* parent = nullptr);
  ~TFXzqvAgentiViewDClienteRichiesta() override;

  // Sets the title for the staged head ADati (positioned) and remembers it.
  void EseguiUI(TDataSet* ADati, const QString& ADocOri, const QString& ARifDoc);

  // The account test of the entered code against the staged head; the test
  // shows its own refusal. True when the code may be used.
  bool ValidaIdConto();
  // Validates, then writes the code into the staged head and closes with 1.
  void Conferma();
  // Escape and the close button: 2.
  void reject() override { done(2); }

  QLabel* Titolo() const { return titolo_; }
  QLineEdit* EditIdConto() const { return idConto_; }
  QLineEdit* EditRagioneSociale() const { return ragSoc_; }
  QPushButton* BottoneAggiorna() const { return aggiorna_; }
  QPushButton* BottoneChiudi() const { return chiudi_; }
  // The parameters' memory table ("TavoViewDClienteRichiesta", field IdConto).
  TXCustomClientDataSet* Parametri() const { return parametri_; }

 private:
  void aggiornaRagioneSociale();

  QLabel* titolo_ = nullptr;
  QLineEdit* idConto_ = nullptr;
  QLineEdit* ragSoc_ = nullptr;
  QPushButton* aggiorna_ = nullptr;
  QPushButton* chiudi_ = nullptr;
  TXCustomClientDataSet* parametri_ = nullptr;
  TDataSet* dati_ = nullptr;
};
