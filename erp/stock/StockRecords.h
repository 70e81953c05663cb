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

// One combination of product, variant, location, batch and detail dimension
// with a quantity and its value (the batch-balance update). InitDatiLotto
// clears it; FattConvProd starts at 1.
struct TDatiLotti {
  QString Prodotto;
  QString IdVariante;
  QString Gruppo;
  QString IdLotto;
  int IdMagazzino = 0;
  DayNumber DataDoc = 0;
  long double Quantita = 0;
  long double Valore = 0;
  QString IdUM;
  QString IdFase;
  QString IdDimensioneD;
  long double FattConvProd = 1;
};

// Input of CalcolaPrezzoDB: the valuation type (0 average load cost, 1 last
// load price, 2 market cost, 3 sale price, 4 price list), the product and
// the caller's fall-back values. InitCalcolaPrezzo clears it.
struct TCalcolaPrezzoDB {
  int TipoValore = 0;
  int IdMagazzino = 0;
  QString IdComponente;
  QString IdVarianteComp;
  QString IdLotto;
  QString IdDimensioneD;
  QString IdStabilimento;
  QString IdListino;
  DayNumber DataElaborazione = 0;
  long double CostoStandard = 0;
  long double PrezzoVendita = 0;
  long double PercRic = 0;
  QString IdFase;
  QString IdProgetto;
};
