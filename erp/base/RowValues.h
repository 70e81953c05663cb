#pragma once
// Net price and values of one document row (TKRigoDoc): gross, after the row
// discounts, after the header and payment discounts, optionally in the
// accounting currency; rows of products with detail quantities (DettQtaDoc,
// or a table of the local work database) valued from their details. The
// discounts are applied with ApplConfig.SegnoSconto; NumScontiR and
// NumScontiT say how many are in use. None of these raises, except a value
// whose detail quantities could not be read.

#include <QString>
#include <functional>

#include "erp/base/BusinessRecords.h"

class TDataSet;
class TXDatabase;
class TXDataSet;

// What the value routine reads besides the row.
struct XContestoValoriRigo {
  TXDatabase* db = nullptr;      // the company connection (DettQtaDoc)
  TXDatabase* locale = nullptr;  // the local work database (a named details table)
  // Whether the product keeps detail quantities (the sector test of kind 1).
  std::function<bool(const QString& IdProdotto)> prodottoConDettagli;
};

// The context of the current company: the base rules module's sector test
// (kind 1) on its connection, and the session's local work database.
XContestoValoriRigo ContestoValoriRigoDitta();

// The price (DecPrezzo) and value (DecValore) decimals of the row: its own
// when not negative, else its currency's in lkDivise, else 6. A failed read
// of the currency raises its error: never taken for 6 decimals.
int DecimaliPrezzoRigo(const TKRigoDoc& rigo);
int DecimaliValoreRigo(const TKRigoDoc& rigo);

// Mode 1: after the row discounts; any other: also header and payment
// discounts. A failed read of the currency's decimals raises; an error of
// the arithmetic on the row's numbers answers the gross price.
long double CalcolaPrezzoNettoRigo(const TKRigoDoc& rigo, int modo);

// Modes 1 gross, 2 after row discounts, 3 after all discounts, 4..6 the same
// in the accounting currency; any other mode answers 0. A value that cannot
// be computed raises "Impossibile calcolare il valore del rigo: " and the
// cause; detail quantities that cannot be read raise their own text. Reads
// run under a savepoint, so the caller's transaction stays usable.
long double CalcolaValoreRigoDoc(const XContestoValoriRigo& ctx, const TKRigoDoc& rigo, int modo, bool prezzoForfait,
                                 const QString& tabellaDettagli, bool perKRigo, bool residuo, bool arrotondaT,
                                 bool arrotondaR);

// Fills the row record from a document's header and row; false when a field
// is missing or unreadable. lkDivise is the currencies lookup to put in it.
bool LeggiPrezzoOrigine(int TipoDoc, TDataSet* testa, TDataSet* righe, TXDataSet* lkDivise, TKRigoDoc& rigo);
