#pragma once
// "Messaggi": the messages to agents and customers on the framework's
// single-record view; the recipient edits follow the recipient kind
// (AbilitaDestinatario). The rules are the data module's (XzqvAgentiDMMessaggi.h).

#include "framework/views/DBChildren.h"

class QLabel;
class TDBNavigatore;
class TDMXzqvAgentiMessaggi;
class TKComboBox;
class TKDBEdit;
class TKDBMemo;
class TXDatabase;

class TFXzqvAgentiViewMessaggi : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewMessaggi(TXDatabase* ditta = nullptr);
  ~TFXzqvAgentiViewMessaggi() override;

  TDMXzqvAgentiMessaggi* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* edData = nullptr;
  TKComboBox* cbFlTipoDestinatario = nullptr;
  QLabel* lbAgente = nullptr;
  TKDBEdit* edIdAgente = nullptr;
  QLabel* lbCliente = nullptr;
  TKDBEdit* edIdConto = nullptr;
  QLabel* lbDestinazione = nullptr;
  TKDBEdit* edIdDestinazione = nullptr;
  QLabel* _dsDestinazione = nullptr;
  TKDBMemo* meMessaggio = nullptr;
  TKComboBox* cbFlTipoMessaggio = nullptr;
  TKDBEdit* edDataScadenza = nullptr;
  TKDBEdit* edMittente = nullptr;
  TKDBEdit* edOggetto = nullptr;

  // Enables the recipient edits of the current kind.
  virtual void AbilitaDestinatario();
  // The print choice "_XZQVAGENTI0111D_A" / "_S", in any state.
  void XFormXStampa(bool Anteprima);

 private:
  bool chiusa_ = false;
};

void RegistraVisteMessaggi();
