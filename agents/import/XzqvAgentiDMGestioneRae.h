#pragma once
// The WEEE fee rows of the document import: behind a product row whose
// article bears electrical-waste fees, one document row per fee, completed,
// checked and updated by the document engine like any other row, and one
// link row (RAEDatiDoc) tying it to its product row. The import makes one
// module per run and frees it at the end.

#include "framework/data/XDatabase.h"

#include <QObject>
#include <QString>

class TDataSet;
class TXQuery;

// One product row the fees belong to, as the import fills it.
struct TRXzqvDatiRigoRae {
  int TipoDoc = 0;                 // engine kind: 0 DDT, 1 FAT, 2 ORC, 4 OFC
  TDataSet* TTestaDoc = nullptr;   // the head being built, on its record
  TDataSet* TRigoDoc = nullptr;    // the rows table the fee rows go into
  TDataSet* cdsRaeDati = nullptr;  // the link table RAEDatiDoc, open for appending
  int AKRigoRif = 0;               // key of the product row
  QString IdProdotto;
  long double Quantita = 0;  // in the row's unit IdUm
  QString IdUm;
  long double FattConvProd = 0;  // IdUm to the product's primary unit
  int IdMagazzino = 0;
};

class TXzqvAgentiDMGestioneRae : public QObject {
  Q_OBJECT
 public:
  // Works on the session's "GlobalDatabase" (or `database` when given).
  explicit TXzqvAgentiDMGestioneRae(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TXzqvAgentiDMGestioneRae() override;

  TXDatabase& Database() const;

  // Adds the fee rows of one product row; ANumRiga is the document's running
  // row number (NumOrdine), advanced for every fee row. True when the fees
  // were handled (also when the product has none). On a failure the fee row
  // being built is taken back out of the rows table, the reason is shown
  // (information) and the answer is false.
  virtual bool RAEGestioneTasse(const TRXzqvDatiRigoRae& ADatiRiga, int& ANumRiga);

  // The fee rows of one product (parameter IdProdotto), columns named
  // after the document-row fields they feed.
  TXQuery* qRAETasse = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

// The row number after `numero`: the next multiple of 1024 above its
// rounded-up value (0 gives 1024, 1000 gives 2048, 1024 gives 2048).
int ProssimoNumeroRiga(int numero);
