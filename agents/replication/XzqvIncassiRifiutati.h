#pragma once
// The collections the import refused on business grounds, kept in
// FVIncassiRifiutati until the office settles them: the list the
// synchronisation view shows (device, agent, customer, document, amount,
// reason, date), by default only the unsettled ones, the settling of one
// (who and when, bound), and the printed list of what is shown.

#include "framework/data/XQuery.h"
#include "framework/printing/ZT4ReportB.h"

#include <QDateTime>
#include <QString>

class TXDatabase;

class TXIncassiRifiutati {
 public:
  // The company connection; it must outlive the object.
  explicit TXIncassiRifiutati(TXDatabase& ditta);

  // The list, open on its first row: IdDispositivo, KIncasso, IdAgente,
  // DsAgente, IdCliente, RagioneSociale, NumDocumento, DataDocumento,
  // ImportoIncasso, Motivo, DataRifiuto, FlGestito, IdUtenteGestione,
  // DataGestione; oldest refusal first.
  TXQuery qElenco;

  // Reloads the list: only the unsettled rows unless `ancheGestiti`.
  void Carica(bool ancheGestiti = false);
  bool AncheGestiti() const { return ancheGestiti_; }

  // Settles one refused collection: marks it handled by `utente` at `quando`
  // and reloads the list. False when it is not there or already settled.
  bool SegnaGestito(const QString& idDispositivo, int kIncasso, const QString& utente,
                    const QDateTime& quando = QDateTime::currentDateTime());
  // The current row of the list.
  bool SegnaGestitoCorrente(const QString& utente, const QDateTime& quando = QDateTime::currentDateTime());

  // The list as shown, printed: to the PDF `filePdf` when given, else on the
  // printer through the usual print dialog.
  void Stampa(const QString& filePdf = QString());

 private:
  TXDatabase& ditta_;
  bool ancheGestiti_ = false;
};

// The printed list of refused collections.
class TfXzqvAgentiStampaIncassiRifiutati : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaIncassiRifiutati(QObject* owner = nullptr);
  void InitForm(TDataSet* ADati);
};
