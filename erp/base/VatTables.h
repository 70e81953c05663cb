#pragma once
// The company rows the VAT and declaration-of-intent rules look up by key
// (VAT codes, products, accounts, destinations, causals), the fixed codes and
// the configuration store they read. Every value is bound.

#include <QString>
#include <memory>
#include <optional>

#include "erp/base/SqlRowReader.h"

class TDataSet;
class TXDatabase;
class TXZT4Config;

namespace sqlrows {

// A name that can stand in a statement as written: letters, digits, "_".
bool NomeSemplice(const QString& nome);

std::optional<SqlRow> TrovaAliquotaIva(TXDatabase& db, const QString& IdIva);
// The column of the product code in Articoli (the dictionary's key).
QString ColonnaCodiceProdotto(TXDatabase& db);
// A product of Articoli by its code.
std::optional<SqlRow> TrovaProdotto(TXDatabase& db, const QString& IdProdotto);
// A customer (Clienti) or supplier (Fornitori) by IdConto; another table
// name is refused.
std::optional<SqlRow> TrovaConto(TXDatabase& db, const QString& tabella, const QString& IdConto);
std::optional<SqlRow> TrovaDestinazione(TXDatabase& db, const QString& IdContoTp, const QString& IdConto,
                                        int IdDestinazione);
// A causal of CausaliFattFor, CausaliFattAut or CLVCausaliFatture.
std::optional<SqlRow> TrovaCausale(TXDatabase& db, const QString& tabella, const QString& IdCausale);
std::optional<SqlRow> TrovaPianoConti(TXDatabase& db, const QString& IdContoTp, const QString& IdConto);

// A one-row dataset with IdContoTp, IdConto and IdEsenzione, the row the
// validity of a declaration is asked on.
std::unique_ptr<TDataSet> RigaEsenzione(const QString& IdContoTp, const QString& IdConto, const QString& IdEsenzione);

}  // namespace sqlrows

// The value of a fixed code (a causal's own, else the company's).
QString LeggiCodiceFisso(const QString& Nome, const QString& Causale);
// The company's configuration store; raises when there is none.
TXZT4Config& ConfigStore();
