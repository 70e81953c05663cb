#pragma once
// The customers' mobile data (FVClienti) and the customer groups
// (FVGruppiClienti) without widgets: the field rules and before-post checks
// of a mobile row, the defaults of a new row (the pending maintenance key and
// the SFVB/01 options), the causal search by the usual document's kind, the
// descriptions the views show and the visit rounds that hold the customer.
//
// A field rule that refuses a value shows its message as information and
// aborts silently (EAbort), so the field keeps its old value; the duplicate
// key fails the post with an error and the record stays in insert.

#include "agents/views/XzqvAgentiDMDispositivi.h"

#include <QString>
#include <functional>
#include <memory>

class TDMIBbas;
class TXQuery;

class TXzqvAgentiDMClienti : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TXzqvAgentiDMClienti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TXzqvAgentiDMClienti() override;

  TXTable* tMain() const { return Tabella(); }
  // The visit rounds of the current row (agent, round, kind of visit).
  TXQuery* qGiriVisita() const { return qGiriVisita_; }

  // The key a maintenance command left for the next new row; cleared after the
  // first post. Taken from the pending hand-over (RecordCTRLK) when there is one.
  QString ChiaveManutenzione;
  // "C0003;3" gives C0003 and 3, "C0003" C0003 and 0, "C0003;x" C0003 and 0.
  static void DividiChiaveManutenzione(const QString& chiave, QString& conto, int& destinazione);

  // The search descriptor of the causal for a usual-document kind (empty: no search).
  static QString DescrittoreRicercaCausale(int flDocAbituale);
  // "Normale" for 0, "Ripasso" for 1, else empty.
  static QString DsTipoVisita(int flTipoVisita);
  // Visiting hours are stored as hours + minutes / 100 (8.3 is 08:30): shown
  // and typed as "hh:mm" ("8:30", "8.30", "8,30" and "8" are read too; empty
  // is no hour). A text that is no time raises with the Italian reason.
  static QString TestoOraVisita(const QVariant& valore);
  static QVariant OraVisitaDaTesto(const QString& testo);
  // The search filter of the customer's destinations.
  QString FiltroDestinazioni(const QString& conto) const;
  // The visit rounds' statement (parameters IdConto and IdDestinazione).
  static QStringList SQLGiriVisita();

  // Descriptions (empty when not found).
  QString DsCliente(const QString& conto);
  QString DsDestinazione(const QString& conto, int destinazione);
  QString DsGruppoCliente(const QString& gruppo);
  // The causal's description by the kind of the usual document (0 delivery
  // notes, 1 invoices, 2 orders, 4 offers; other kinds none).
  QString DsCausale(int flDocAbituale, const QString& causale);
  QString DsCausaleDocumentoAbituale();

  // Rules (the table's handlers call them).
  void NewRecord(TDataSet* ds);
  void IdContoValidate(TXField* campo);
  void IdDestinazioneValidate(TXField* campo);
  void IdCausaleValidate(TXField* campo);
  void FlDocAbitualeChange(TXField* campo);
  void BeforePost(TDataSet* ds);
  void AfterPost(TDataSet* ds);
  void AfterScroll(TDataSet* ds);
  // Reopens the visit rounds of the current row.
  void AggiornaGiriVisita();

  // Called when the causal's search must follow the kind (after a scroll or a kind change).
  std::function<void(int flDocAbituale)> OnRicercaCausale;

 protected:
  void InstallaRegole() override;

 private:
  // Refuses a value: the message as information, then the silent abort.
  [[noreturn]] void Rifiuta(const QString& messaggio);
  void ControllaCausale(int tipo, const QString& causale);
  bool Esiste(const QString& sql, const QVariantMap& parametri);
  TDMIBbas& RegoleBase();

  TXQuery* qGiriVisita_ = nullptr;
  std::unique_ptr<TDMIBbas> regole_;
  TXlkTable* lkDestinazioni_ = nullptr;
};

// The customer groups: no rule beyond the dictionary.
class TXzqvAgentiDMGruppiClienti : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TXzqvAgentiDMGruppiClienti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tMain() const { return Tabella(); }
};
