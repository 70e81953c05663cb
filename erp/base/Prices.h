#pragma once
// Price and discount look-up of a document row: the calls of the company
// procedures spLeggiPrezzoSconti, spCercaContratto and spLeggiScontiSI
// (PriceProcedures.h), what is done with their answer (currency, rounding,
// unit), the row assignment by calling mode, the discount fields of a
// dataset and the small checks around them. The base rules module's
// members call these with its own datasets and lookups.

#include <QString>

#include "erp/base/BusinessRecords.h"

class TDataSet;
class TXDatabase;
class TXStoredProc;

// Parameters of one price look-up.
struct TXParamLeggiPrezzoListino {
  QString IdListino;
  QString IdContoTp;
  QString IdConto;
  int IdDestinazione = 0;
  QString IdProdotto;
  QString IdDivisa;
  DayNumber DataTest = 0;
  long double Cambio = 0;
  int FlClasse = 0;
  int FlTipoRicerca = 0;
  long double Quantita = 0;
  QString IdAgente;
  QString IdUm;
  long double FattConv = 0;

  void Inizializza() { *this = TXParamLeggiPrezzoListino(); }
};

// Parameters of a contract search.
struct TXParamCercaContratto {
  QString IdDivisa;
  QString IdContoTp;
  QString IdConto;
  int IdDestinazione = 0;
  QString IdAgente;
  DayNumber DataDocumento = 0;

  void Inizializza() { *this = TXParamCercaContratto(); }
};

// Gives the procedure datasets their procedure, connection and parameters
// (in the procedures' order) and registers the SQLite procedures.
void PreparaSpLeggiPrezzoSconti(TXStoredProc& sp, TXDatabase* db);
void PreparaSpCercaContratto(TXStoredProc& sp, TXDatabase* db);
void PreparaSpLeggiScontiSI(TXStoredProc& sp, TXDatabase* db);

// What the price look-up reads besides its parameters.
struct XContestoPrezzi {
  TXStoredProc* spLeggiPrezzoSconti = nullptr;  // prepared
  TDataSet* lkDivise = nullptr;                 // IdDivisa, DecPrezzo; opened when closed (null: Divise)
  QString IdDivisaGes;                          // the accounting currency of the current setting
  DayNumber DataLavoro = 0;                     // the user's working date
};

// The price and discounts of a product. An unknown wanted currency and a
// zero conversion factor are shown (warning, information) as ever; a failing
// procedure raises an XException with its message, so that no caller takes
// the initial price 0 for a price found.
void LeggiPrezzoSconti(const XContestoPrezzi& ctx, const TXParamLeggiPrezzoListino& p, TDatiListino& dati);

// The price for a unit of another factor: divided by the old factor, rounded,
// multiplied by the new one and rounded again; unchanged when the factors are
// equal (6 decimals) or the old one is 0.
long double ConvPrezzoProdotto(long double Prezzo, long double OldFattConvProd, long double NewFattConvProd,
                               int DecPrezzo);

// Sums the contracts the procedure answers into KContratto and FlQuantita;
// false, without a message, when the search fails (run under a savepoint).
bool CercaContrattoCliFor(TXStoredProc& sp, const TXParamCercaContratto& p, int& KContratto, int& FlQuantita);

// The discounts of the value scale; zeros and FlTrovato -1 when the call fails.
void LeggiScontiSI(TXStoredProc& sp, const QString& IdAttivita, const QString& IdContoTp, const QString& IdConto,
                   const QString& IdDivisa, DayNumber DataTest, long double Valore, long double& Sconto1,
                   long double& Sconto2, long double& Sconto3, long double& Sconto4, long double& Sconto5,
                   int& FlTrovato);

// Whether one of the fields Prefisso1..PrefissoN holds a value other than 0
// (N discounts in use, 0 to 5).
bool ScontiAssegnati(TDataSet* DS, const QString& Prefisso, int numeroSconti);
// Writes the first N discounts into Prefisso1..PrefissoN; the others stay.
void AssegnaSconti(TDataSet* DS, const QString& Prefisso, long double Sconto1, long double Sconto2, long double Sconto3,
                   long double Sconto4, long double Sconto5, int numeroSconti);

// The caption naming the source of a price.
QString TestoLabelPrezzo(int FlClasse, const TDatiListino& DatiListino, int FlTipo);

// What AssegnaPrezzoRigoDoc reads besides the document.
struct XContestoPrezzoRigo {
  XContestoPrezzi prezzi;
  TXStoredProc* spCercaContratto = nullptr;  // prepared
  TXDatabase* db = nullptr;                  // for the special-offer test
  bool FlGesListinoRigo = false;             // price list of the row (SBAS 03)
  int TipoRigoReso = 0;                      // return row type of retail sales (SVED 01)
  QString DivisaEuro;                        // currency of the worked hours
  int NumScontiR = 0;                        // row discounts in use
};

// Prices the current row of a document by calling mode (0 full, 1 offers
// and quantity contracts only, 2 look-up only). An unknown document type is
// shown and answers true with the row untouched; a failure in reading the
// header or the row is shown and answers false. A failing look-up, an unknown
// currency and a zero conversion factor leave the row's price and discounts
// as they were and raise their message.
bool AssegnaPrezzoRigoDoc(const XContestoPrezzoRigo& ctx, TDataSet* TTesta, TDataSet* TRighe, TDataSet* lkArticoli,
                          int TipoDoc, int FlTipoAnagrafica, int TipoChiamata, int& KContratto, int& FlQuantita,
                          TDatiListino& DatiListino);

// Whether a special offer of the product covers the date (a null end is open).
bool CheckOfferteSpeciali(TXDatabase& db, const QString& IdProdotto, DayNumber DataTest);

// The statements of the special-offer test (product and date bound) and of
// the withholding row types that take no header discounts.
extern const QString XSQLCheckOffSpe;
inline const QString XSQLRitDocsTRNoScontiTesta = QStringLiteral(
    "SELECT TipoRigoAliqDocs, FlNoScontiTesta FROM AliquoteDocs GROUP BY TipoRigoAliqDocs, FlNoScontiTesta");

// A price-list code: empty (accepted only with AccettaNullo), known in
// lkTipiListino (IdListino, FlTipoListino), of the right kind (TipoLis 0
// sale, 1 purchase). Refusals are shown as warnings.
bool TestCodiceListino(TDataSet* lkTipiListino, const QString& Codice, int TipoLis, bool AccettaNullo);
