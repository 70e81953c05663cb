#pragma once
// The valuation of one production deposit (TDMISPrb::CalcolaValoriVersamento)
// and the quantity a deposit record carries.

#include <QString>

class TDataSet;

struct TDatiVersamentiVal {
  QString IdOperatore;               // empty when several operators worked
  long double TempoLavorazione = 0;  // seconds
  long double TempoSetup = 0;        // seconds
  long double CostoOperatori = 0;    // per hour
  long double CostoRisorsa = 0;      // per hour
  long double CostoForfait = 0;      // the flat-rate value
  long double CostoAggiuntivo = 0;   // the setup cost
  long double ValoreOperatori = 0;
  long double ValoreRisorsa = 0;
};

// The first of QuantitaRie, QuantitaRnl, QuantitaSca, QuantitaScaRec that is
// not 0 (else 0), plus a QuantitaSal that is not 0, at the quantity decimals.
long double QuantitaVersamento(TDataSet* dsVersamento);
