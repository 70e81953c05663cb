#pragma once
// The quick maintenance of the customers' mobile data without widgets: the
// selection of the ERP customers and their goods-delivery destinations (with
// or without a mobile row), and the registration that creates or resets the
// mobile rows of the selected ones with the SFVB/01 defaults, in one
// transaction: a failure rolls every row of the registration back.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TXDatabase;

// One line of the selection.
struct TRigaManutenzioneRapida {
  QString IdConto;
  QString RagioneSociale;
  int IdDestinazione = 0;
  QString FVIdConto;  // the mobile row's customer, empty when there is none
  int FlSelez = 0;
};

// The SFVB/01 defaults a registered row gets.
struct TDefaultManutenzioneRapida {
  int FlVariaPrezzi = 0;
  int FlVariaSconti = 0;
  int FlDocAbituale = 0;
  QString IdCausaleDDT;
  QString IdCausaleFAT;
  // The causal of the usual document: the delivery note's for 0, the invoice's for 1, none otherwise.
  QString IdCausale() const;
  // From the agents module's options (XzqvAgentiOpzioni.h).
  static TDefaultManutenzioneRapida DaOpzioni();
};

class TXzqvAgentiDMManutenzioneRapidaClienti {
 public:
  explicit TXzqvAgentiDMManutenzioneRapidaClienti(TXDatabase& db) : db_(db) {}
  virtual ~TXzqvAgentiDMManutenzioneRapidaClienti() = default;

  // The selection statement: the customers, then their kind-0 destinations, each half with "{WHERE XWHERE}".
  static QStringList SQLSelezione();
  // "C.IdConto >= " / "C.IdConto <= " with the codes, "FV.IdConto IS NULL" in creation mode.
  QString Condizione(const QString& da, const QString& a, int flCodAutom) const;
  // The lines of the range, each selected when creating (flCodAutom 1).
  QList<TRigaManutenzioneRapida> Seleziona(const QString& da, const QString& a, int flCodAutom) const;

  // Registers the selected lines (nothing in reset mode without a change):
  // one transaction; `avanza` after each row. Answers the rows written.
  int RegistraSelezione(const QList<TRigaManutenzioneRapida>& righe, int flCodAutom, bool modificata,
                        const TDefaultManutenzioneRapida& valori, const std::function<void()>& avanza = {});

 protected:
  // Creates or resets one mobile row (a test subclass makes it fail).
  virtual void RegistraRiga(const TRigaManutenzioneRapida& riga, const TDefaultManutenzioneRapida& valori);

 private:
  TXDatabase& db_;
};
