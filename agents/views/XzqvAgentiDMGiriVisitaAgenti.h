#pragma once
// The rules of the agents' visit rounds, without widgets: the rounds of each
// agent (FVGiriVisiteT) and their stops (FVGiriVisiteD, a detail of the round
// by KGiroVisita, in sequence order), the copy of the stops when a round is
// duplicated, the stops' reordering and the customer import. The view
// (XzqvAgentiViewGiriVisitaAgenti.h) presents both tables.
//
// Rules raise an XException with the user's text; the record stays in edit.

#include "agents/views/XzqvAgentiDMDispositivi.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <functional>

class TDataSource;
class TKDBGriglia;
class TXTable;

// One customer/destination offered by the import.
struct TClienteGiro {
  QString IdConto;
  QString RagioneSociale;
  int IdDestinazione = 0;
  QString DsDestinazione;
};

class TDMXzqvAgentiGiriVisitaAgenti : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiGiriVisitaAgenti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TDMXzqvAgentiGiriVisitaAgenti() override;

  TXTable* tGiri() const { return Tabella(); }
  TXTable* tTappe() const { return tTappe_; }
  // The rounds' source the stops follow.
  TDataSource* dsGiri() const { return dsGiri_.get(); }

  // State of the view's work.
  int OldKGiro = 0;
  int maxNumSeq = 0;
  bool InseriscoIO = false;
  bool InDuplicazione = false;

  // The working date of the current user (today when none is set).
  static QDate DataLavoro();
  // The warehouse customer of SFVB/01 (CodiceClienteMagazzino).
  QString ClienteMagazzino() const;

  // Round rules.
  void IdAgenteValidate(TXField* campo);
  void IdGiroVisitaValidate(TXField* campo);
  void GiriBeforePost(TDataSet* ds);
  // Deletes the stops of a round ("Errore in cancellazione righe." on failure).
  virtual void CancellaRigheGiro(int KGiro);
  // Duplicates the current round (the stops are copied at its post).
  void DuplicaGiro();

  // Stop rules.
  void IdContoValidate(TXField* campo);
  void IdDestinazioneValidate(TXField* campo);
  void TappeBeforePost(TDataSet* ds);
  // The highest sequence of a round's stops (0 without stops).
  int MaxSequenza(int KGiro);

  // Descriptions.
  QString DsAgente(const QString& agente);
  QString DsGiroVisita(int giro);
  QString DsCliente(const QString& conto);
  QString DsDestinazione(const QString& conto, int destinazione);
  // The filter of the stop's destination search: the destinations of the
  // current stop's customer (none without one).
  void RicercaDestinazione(QString& where);

  // The round in edit or insert and the stops browsed: the stops can be reordered.
  bool OrdinamentoAbilitato() const;
  // ... and imported when the round has no stops yet.
  bool ImportazioneAbilitata() const;
  // Reorders the stops with the dialog (automatic apply off while it
  // writes, the stop rules skipped). False when the user cancelled.
  bool OrdinaTappe(QWidget* owner, TKDBGriglia* griglia);

  // The customers of the round's agent on the working date, the warehouse
  // customer left out, in customer and destination order.
  QVector<TClienteGiro> ClientiAgente(const QString& agente);
  // Appends a stop per ticked item, at (position + 1) x 100 among all the items.
  void ImportaClienti(const QVector<TClienteGiro>& clienti, const QVector<bool>& spuntati);

  // Called when the stops change state (the view updates its buttons).
  std::function<void()> OnStatoTappe;

 protected:
  void InstallaRegole() override;
  void InstallaRegoleGiri();
  void InstallaRegoleTappe();

 private:
  void CopiaTappeDuplicate(int nuovoGiro);
  void ControllaCliente(const QString& conto);
  void ControllaDestinazione(const QString& conto, int destinazione);
  int KGiroCorrente() const;

  TXTable* tTappe_ = nullptr;
  std::unique_ptr<TDataSource> dsGiri_;
  bool nuovaTappa_ = false;
};
