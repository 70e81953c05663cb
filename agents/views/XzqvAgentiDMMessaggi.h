#pragma once
// The rules of the messages to agents and customers (FVMessaggi), without
// widgets: a message goes to every device (kind 0), to one agent (1) or about
// one customer and destination (2); each field rule holds only for its kind.

#include "agents/views/XzqvAgentiDMDispositivi.h"

class QWidget;

// Which recipient fields a kind uses.
struct TDestinatarioMessaggio {
  bool Agente = false;
  bool Cliente = false;
};
TDestinatarioMessaggio AbilitaDestinatario(int FlTipoDestinatario);

class TDMXzqvAgentiMessaggi : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiMessaggi(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tMessaggi() const { return Tabella(); }

  void DataValidate(TXField* campo);
  void IdAgenteValidate(TXField* campo);
  void IdContoValidate(TXField* campo);
  void IdDestinazioneValidate(TXField* campo);
  // Empties the recipient fields the new kind does not use.
  void FlTipoDestinatarioChange(TXField* campo);
  void BeforePost(TDataSet* ds);
  // The sender chosen from the users (only while the message is edited).
  bool ImpostaMittente(const QString& dsUtente);
  // The sender's search among the users of the login database ("BBAS|Utenti"
  // with the company's dictionary); only while the message is edited. An
  // error is shown as a warning. True when a user was chosen.
  bool RicercaMittente(QWidget* owner);
  // The destination search: the customer's destinations.
  void RicercaDestinazione(QString& where) const;
  QString DsDestinazione(const QString& conto, int destinazione);

 protected:
  void InstallaRegole() override;

 private:
  int Tipo() const;
};
