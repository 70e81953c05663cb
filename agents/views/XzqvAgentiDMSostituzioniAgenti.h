#pragma once
// The rules of the agent substitutions (FVAgentiSost) and their chosen
// customers (FVAgentiSostD), without widgets. The head and its chosen
// customers are written together in one transaction: a failure leaves both
// as they were in the database and pending here.

#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "framework/shell/ClassRegistry.h"

#include <QDate>
#include <QVector>
#include <functional>

// One customer/destination of the replaced agent, ticked when chosen.
struct TClienteSostituzione {
  QString IdConto;
  QString RagioneSociale;
  int IdDestinazione = 0;
  QString DsDestinazione;
  bool Spuntato = false;
};

// True when [inizio, fine] and [altroInizio, altroFine] share a day.
bool PeriodiSovrapposti(const QDate& inizio, const QDate& fine, const QDate& altroInizio, const QDate& altroFine);

class TDMXzqvAgentiSostituzioniAgenti : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiSostituzioniAgenti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tSostituzioni() const { return Tabella(); }
  TXTable* TRSFVAgentiSostD() const { return righe_; }

  void DataInizioValidate(TXField* campo);
  void DataFineValidate(TXField* campo);
  void IdAgenteDaValidate(TXField* campo);
  void IdAgenteAValidate(TXField* campo);
  void BeforePost(TDataSet* ds);

  // ---- virtual operations, in slot order (a registered subclass replaces them)
  // The replaced agent's customers: on insert all unticked; otherwise the
  // saved ones ticked and the others unticked; in customer and destination
  // order, without the warehouse customer.
  virtual QVector<TClienteSostituzione> CaricaClientiSostituzione();
  // Removes the chosen customers of the current substitution; written with
  // the head, in its transaction.
  virtual void CancellaClientiSostituzione();
  // One chosen-customer row per ticked customer of `clienti`, written with
  // the head, in its transaction.
  virtual void RegistraClientiSostituzione(const QVector<TClienteSostituzione>& clienti);
  // True (after "Periodo non valido") when another substitution of the same
  // two agents shares a day with this one.
  virtual bool ControllaPeriodo();
  // Ticks (`Value` true) or unticks every customer of the list.
  virtual void ImpostaSelezione(QVector<TClienteSostituzione>& clienti, bool Value);

  // Posts the substitution with its chosen customers (none with "Tutti i
  // clienti") in one transaction: CancellaClientiSostituzione, then
  // RegistraClientiSostituzione; a failure of either writes nothing.
  void Salva(const QVector<TClienteSostituzione>& clienti);
  // The customers chosen on screen, asked at each post (the rows saved with the head).
  std::function<QVector<TClienteSostituzione>()> OnClientiScelti;
  // Deletes the substitution with its customers in one transaction (also
  // through the table's own delete).
  void Elimina();

 protected:
  void InstallaRegole() override;

 private:
  void CaricaRighe(int k);
  TXTable* righe_ = nullptr;
  QVector<TClienteSostituzione> scelti_;
};

// The class the view makes its substitutions module of: a subclass
// registered under "TDMXzqvAgentiSostituzioniAgenti" takes the module's place.
using TDMSostituzioniAgentiClass = TXClassOf<TDMXzqvAgentiSostituzioniAgenti, QObject*, TXDatabase*>;
void RegistraClasseDMSostituzioniAgenti(const TDMSostituzioniAgentiClass& cls);
// Removes every registered subclass (tests).
void AzzeraClassiDMSostituzioniAgenti();
TDMXzqvAgentiSostituzioniAgenti* CreaDMSostituzioniAgenti(QObject* owner, TXDatabase* database);
