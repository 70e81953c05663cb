#pragma once
// The records the stock rules pass by reference: the request and answer of
// the stock-progressives reader, the input of the load-price rules and the
// progressive quantities of a product.

#include <QString>
#include <vector>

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

class TDataSet;

// Input of ValorizzaDBScalare: the composite, how its composite components
// are valued (FlTipoValSL 0 own price, 1 from their components, 2 plus
// labour, 3 plus production markups) and the valuation type of the
// components (FlTipoValore 0 to 4, 5 each row's own).
struct TXParamValorizzaDBScalare {
  QString IdProdotto;
  QString IdVariante;
  QString IdListino;
  QString IdLavorante;
  int IdMagazzinoSL = 0;
  int IdMagazzinoMP = 0;
  int FlTipoValSL = 0;
  int FlTipoValore = 0;
  DayNumber DataElab = 0;
  long double QtaComposto = 0;
  bool AggCosti = false;
  int IdAlternativa = 0;
  bool AggCostoLav = false;
  bool AggCostoPrd = false;
  QString IdProgetto;

  void Inizializza() { *this = TXParamValorizzaDBScalare(); }
};

// One expanded component of ValorizzaDBScalare.
struct TValorizzaDB {
  int Livello = 0;
  QString IdComponente;
  QString IdVarianteComp;
  QString IdUm;
  long double Quantita = 0;
  long double PercValore = 0;
  int FlTipoVal = 0;
  QString IdListino;
  long double PercRicarico = 0;
  int FlCompVar = 0;
  int KDistintaB = 0;
  int KDistintaD = 0;
  int FlDistinta = 0;
  int FlEspandiDB = 0;
  QString IdFase;
};

// A bill of materials a production load produced with.
struct TXDatiGenDetCostiMag {
  int KDistinta = 0;
  QString IdVariante;
  long double Quantita = 0;
};

// Input of GeneraDettCostiMagDaDistinta; the list belongs to the caller.
struct TXParamGeneraDettCostiMagDaDistinta {
  QString IdGruppoCosti;
  QString IdLavorante;
  TDataSet* tDettCosti = nullptr;
  TDataSet* tMovMag = nullptr;
  QString IdFase;
  bool FlGeneraRicarichi = true;
  bool FlRientroCLV = false;
  long double Prezzo = 0;
  long double Valore = 0;
  long double ValoreMateriali = 0;
  const std::vector<TXDatiGenDetCostiMag>* ElencoDistinte = nullptr;

  void Inizializza() { *this = TXParamGeneraDettCostiMagDaDistinta(); }
};
