#pragma once
// The company procedures of the price and discount look-up, one contract on
// the three backends: T-SQL (sql/sqlserver/prices.sql), PL/pgSQL
// (sql/postgresql/prices.sql) and the C++ procedures of SQLite connections
// registered here. Each answers one row (spCercaContratto none or one).
//
// spLeggiPrezzoSconti( IdListino, IdContoTp, IdConto, IdDestinazione,
//   IdProdotto, IdUm, FattConv, IdDivisa, IdDivisaGes, DataRicerca, Quantita,
//   IdAgente, FlClasse, FlTipoRicerca, then the starting values of the
//   in-out parameters RetDivisa, RetPrezzo, RetSconto1..5, RetDataValid,
//   RetTipoLis, RetTipoSc, _KContratto, _FlQuantita, RetFlScontiCM,
//   RetFlScontiCF, TipoDocRet, SerieDocRet, NumDocRet, DataDocRet, RetIdUm )
//   answers RETURN_VALUE (1 price found, 0 none) and the final values of the
//   in-out parameters, under their names. The first source that has a price
//   for the product at DataRicerca wins:
//     4 contract: the contract spCercaContratto chooses (or the _KContratto
//       given); of its rows (ContrattiD) valid at the date, the product's
//       own before one of the product's price category (IdCategoriaP, no
//       product), then the highest QuantitaMin not above Quantita (a
//       quantity contract prices by scale); the currency is the header's
//       (ContrattiT.IdDivisa); _KContratto and _FlQuantita name it;
//     5 special offer (OfferteSpeciali) covering the date;
//     1 the account's special price (ListiniCF) valid at the date
//       (DataValidita to DataFine), the latest start;
//     2 the price list IdListino: its rows (ListiniD) valid at the date
//       (DataInizio to DataFine), the latest start, under the headers
//       (Listini, by KListino) of that code; the currency is the header's;
//     3 the product's own price (Articoli.Prezzo, not 0), in IdDivisaGes;
//   then, only when none of those has a price, the last prices of the
//   account (IdContoTp, IdConto; the supplier's side with FlClasse 2, else
//   the customer's): the newest row (document date, then number, then row
//   order) dated on or before DataRicerca with a unit price (Prezzo not 0,
//   Quantita above 0, not FlPrezzoForf) of
//     7 its delivery notes and invoices (BolleCli/FattureCli, BolleFor/
//       FattureFor),
//     8 its orders (OrdiniCli, OrdiniFor),
//     9 its quotation requests (OfferteFor; suppliers only);
//   the currency is the document's, the unit the row's, RetDataValid the
//   document date, and TipoDocRet, SerieDocRet, NumDocRet, DataDocRet name
//   the document.
//   Among rows of one source a row in the wanted unit IdUm comes first, then
//   (special prices, price lists) one in the wanted currency IdDivisa. The
//   discounts come with the price; RetTipoSc is the source when one of them
//   is not 0, else stays as given. RetDivisa is the currency of the price
//   (empty means IdDivisaGes), RetIdUm its unit (empty: the product's
//   unit), RetDataValid the start of its validity. Nothing found: the values
//   come back as given. FlTipoRicerca, FlClasse, IdDestinazione beyond the
//   contract and, for the other sources, the last-price outputs are passed
//   through. A null end never ends.
//
// spCercaContratto( IdDivisa, IdContoTp, IdConto, IdDestinazione, IdAgente,
//   Data ) answers the one contract in use (ContrattiT: FlUtilizzo 0, valid
//   at Data, in the currency or in none) by its assignment rows (ContrattiR):
//   the account's with that destination, else the account's for every
//   destination (0), else the agent's, else a general one (no account,
//   agent, zone or activity); the latest start first. Columns KContrattoT,
//   then IdContoTp, IdConto, IdZona, IdAttivita, IdAgente of the assignment,
//   FlQuantita of the header.
//
// spLeggiScontiSI( IdAttivita, IdContoTp, IdConto, IdDivisa, Data, Valore )
//   answers the discounts of the value scale (ScontiScaglioni) in the
//   currency valid at Data with the highest ValoreMin not above Valore: the
//   account's, else the activity's, else the general one. Columns Sconto1..5
//   and FlTrovato (1 found, 0 none, with zeros).

#include <QDateTime>
#include <QString>
#include <QStringList>

class TXDatabase;

// Registers the three procedures on SQLite connections (once; later calls
// do nothing).
void RegistraProcedurePrezzi();

// The parameter names of spLeggiPrezzoSconti after RETURN_VALUE, in order,
// with the in-out ones last.
const QStringList& ParametriLeggiPrezzoSconti();
// The first in-out parameter's position in ParametriLeggiPrezzoSconti().
inline constexpr int kPrimoParametroInOut = 14;

// One call of spLeggiPrezzoSconti with typed values: the inputs, the in-out
// values (their starting values in, the answer out) and RETURN_VALUE.
struct XChiamataLeggiPrezzo {
  QString IdListino, IdContoTp, IdConto;
  int IdDestinazione = 0;
  QString IdProdotto, IdUm;
  long double FattConv = 0;
  QString IdDivisa, IdDivisaGes;
  QDateTime DataRicerca;
  long double Quantita = 0;
  QString IdAgente;
  int FlClasse = 0, FlTipoRicerca = 0;
  // In-out; an empty RetDivisa or RetIdUm goes as null.
  QString RetDivisa;
  long double RetPrezzo = 0;
  long double RetSconto[5] = {0, 0, 0, 0, 0};
  QDateTime RetDataValid;
  int RetTipoLis = -1, RetTipoSc = -1, KContratto = 0, FlQuantita = 0, RetFlScontiCM = 0, RetFlScontiCF = 0,
      TipoDocRet = 0, SerieDocRet = 0, NumDocRet = 0;
  QDateTime DataDocRet;
  QString RetIdUm;
  int Esito = 0;  // RETURN_VALUE
};

// Runs spLeggiPrezzoSconti on the connection without a dataset, for the
// callers that repeat it per row: on SQLite the C++ procedure itself, on
// PostgreSQL the function through the connection's statement cache. False
// on another server (the caller goes through its procedure dataset).
bool EseguiLeggiPrezzoSconti(TXDatabase& db, XChiamataLeggiPrezzo& c);
