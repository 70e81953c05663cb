#pragma once
// Fee-note and cash-basis routines: the texts of withholding, VAT and
// pension-fund lines in the customer's language, the VAT and pension-fund
// settings of fee notes, the service type of a product, and the cash-basis
// tests. Free functions the totals engine and the purchase posting call.
// Statements run on the company connection (the base module's, else the
// session's "GlobalDatabase") with bound values; missing rows give the
// answers listed, no message is shown.

#include <QString>

#include "erp/base/BusinessRecords.h"

// Label 124 (else "Ritenuta d'acconto") + " del " + rate + "% su " + base at
// Decimali decimals; empty when the base is 0 at those decimals.
QString DescrizioneRitenutaAcconto(const QString& IdConto, int Decimali, long double Aliquota, long double Imponibile);
// Label 48 (else "Iva") + " " + rate + "%"; empty for a rate not above 0.
QString DescrizioneIva(const QString& IdConto, long double Aliquota);
// Label 119 (else "Cassa previdenza") + " " + the customer's rate at the date + "%".
QString DescrizioneCassaPrevidenza(const QString& IdConto, DayNumber Data);
// The customer's language, -1 for a customer that does not exist.
int LinguaConto(const QString& IdConto);
// The rate of a VAT code: -1 (Codice) or 0 when the code does not exist.
long double LeggiAliquotaIvaCodice(const QString& IdIva);
long double LeggiAliquotaIva(const QString& IdIva);
// The VAT code of the pension-fund contribution (the explicit one, else the
// fixed code valid at the date, else SPAR 01 IdIva) and its rate; whether
// the contribution is subject to VAT (rate 0 when not).
bool IvaCassaPrevidenza(long double& Aliquota, QString& IdIva, const QString& IdIvaEsplicito, DayNumber Data);
bool CassaPrevidenzaSoggettaRA();
// The product's service type is subject to withholding / to the pension
// fund; its class (0 fees, 1 expenses, 2 advances), -1 without one.
bool ProdottoSoggettoRA(const QString& IdProdotto);
bool ProdottoSoggettoCP(const QString& IdProdotto);
int ClasseTipoPrestazione(const QString& IdProdotto);
// The customer's latest pension-fund rate not after the date, else SPAR 01's.
long double PercCassaPrevidenzaCliente(const QString& IdConto, DayNumber Data);
// The causal is a transitory open-items movement of side FlMovPartite.
bool CausaleTransitoriaPartite(const QString& IdCausale, int FlMovPartite, bool FlSemplificata);
// Simplified cash-basis accounting (BCSP 01 FlTipoCont 2, FlSemplificataCassa 1).
bool ContabilitaSemplificataCassa();
