#pragma once
// The records the stock rules pass by reference: the request and answer of
// the stock-progressives reader, the input of the load-price rules and the
// progressive quantities of a product.

#include <QString>

#include "erp/base/BusinessRecords.h"

// Request and answer of InternalGetProgressivi.
struct TInternalGetProgressivi {
  QString IdUnitaProd;  // not empty: the production unit's procedure, no warehouse
  int FlTipoArt = -1;
  int TipoCalcolo = 0;  // 0 product totals, 1 by variant/location/batch/dimension, 2 by phase
  QString IdProdotto;
  QString IdVariante;
  QString IdUbicazione;
  QString IdLotto;
  QString IdFase;
  QString IdDimensioneD;
  int IdMagazzino = 0;  // 0: every warehouse
  int Esercizio = 0;
  int FlImpOrd = 0;  // 1: also commitments and orders
  long double Esistenza = 0;
  long double ImpCli = 0;
  long double OrdFor = 0;
  long double ImpPrd = 0;
  long double OrdPrd = 0;
  long double Prenotata = 0;
  long double PrenotataOrd = 0;
};

// Input of CalcoloPrezzoCarico and CalcoloDataPrezzoCarico.
struct TXParamCalcoloPrezzoCarico {
  QString IdStabilimento;
  int IdMagazzino = 0;
  QString IdProdotto;
  QString IdProgetto;
  QString IdVariante;
  DayNumber DataTest = 0;
  int TipoPrezzo = 0;  // 1 average cost of the year, 2 last load price
  int Esercizio = 0;
  bool FlValoriPrec = true;
  bool FlEuro = true;
  QString IdFase;
  int FlRicMagazzino = 0;
  QString IdLotto;
  QString IdDimensioneD;
  // Back to the values above; FlValoriPrec follows the option
  // FlEsclRicercaPrezzi of the stock configuration (set: false).
  void Inizializza();
};

// In and out of GetProgressiviProdotti.
struct TGetProgressiviArt {
  QString IdUnitaProd;
  int FlTipoArt = -1;
  QString IdProdotto;
  QString IdVariante;
  QString Gruppo;
  QString IdLotto;
  QString IdFase;  // not passed on
  QString IdDimensioneD;
  int IdMagazzino = 0;
  DayNumber DataElab = 0;
  bool CKOrdCli = false;
  bool CKOrdFor = false;
  bool CKImpPrd = false;
  bool CKOrdPrd = false;
  long double Esistenza = 0;
  long double Disponibile = 0;
  long double ImpCli = 0;
  long double OrdFor = 0;
  long double ImpPrd = 0;
  long double OrdPrd = 0;
  long double Prenotato = 0;
  long double PrenotatoOrd = 0;
};

// One combination of product, variant, location, batch, detail dimension,
// phase and warehouse, with a date, a quantity and its value (the batch
// balances, the phase stock and the batch stock check). InitDatiLotto
// gives this default state; callers always start from it.
struct TDatiLotti {
  QString Prodotto;
  QString IdVariante;
  QString Gruppo;
  QString IdLotto;
  int IdMagazzino = 0;
  DayNumber DataDoc = 0;
  long double Quantita = 0;  // primary unit for the balances, IdUM for the check
  long double Valore = 0;    // local currency
  QString IdUM;
  QString IdFase;
  QString IdDimensioneD;
  long double FattConvProd = 1;  // from IdUM to the primary unit
};
