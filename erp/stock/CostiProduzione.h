#pragma once
// TXCostiProduzione: the costs of one phase of a work cycle at a date - the
// flat cost, the cost of one setup, the hourly costs of resource and
// operators, the setup time and the capacity - read from the cycle phase
// (PRDCicliFasi and CLVFasi), the resource's hourly cost (PRDRisorseCosti) and
// its operators' activities (PRDRisorseAttivita over PRDTipiAttivitaD, time
// band 0). One object per computation: create it through CreateInstance (a
// registered descendant takes the place of the class), run Calcola or
// CalcolaDaVersamento, read the properties, free it. Values are bound;
// statements are closed again after an error, which reaches the caller.

#include <QString>
#include <functional>
#include <memory>

#include "erp/base/BusinessRecords.h"

class TXDatabase;

class TXCostiProduzione {
 public:
  TXCostiProduzione(const QString& AIdRisorsa, const QString& AIdCiclo, const QString& AIdFase, DayNumber ADataValore,
                    long double AQuantita);
  virtual ~TXCostiProduzione() = default;

  using TClasse = std::function<std::unique_ptr<TXCostiProduzione>(const QString&, const QString&, const QString&,
                                                                   DayNumber, long double)>;
  // The object of the registered class (TXCostiProduzione unless a
  // descendant was registered with RegistraClasse).
  static std::unique_ptr<TXCostiProduzione> CreateInstance(const QString& AIdRisorsa, const QString& AIdCiclo,
                                                           const QString& AIdFase, DayNumber ADataValore,
                                                           long double AQuantita);
  // Sets the class of CreateInstance (empty: TXCostiProduzione again).
  static void RegistraClasse(TClasse classe);

  // --- in slot order
  virtual bool GetIsForfait() const;
  // Reads the phase and the costs; FlDaVersamento: for a production load
  // (the flat cost is never multiplied by the quantity).
  virtual void CalcolaCosti(bool FlDaVersamento);
  virtual void Calcola() { CalcolaCosti(false); }
  virtual void CalcolaDaVersamento() { CalcolaCosti(true); }

  // The connection of the statements (null: the stock module's, else
  // "GlobalDatabase").
  void SetDatabase(TXDatabase* db) { FDatabase = db; }

  bool IsForfait() const { return GetIsForfait(); }
  long double CostoRisorsa() const { return FCostoRisorsa; }
  long double CostoOperatori() const { return FCostoOperatori; }
  long double CostoForfait() const { return FCostoForfait; }
  long double CostoSetup() const { return FCostoSetup; }
  int TempoSetup() const { return FTempoSetup; }
  long double CapacitaQta() const { return FCapacitaQta; }
  bool FlFaseCapacita() const { return FFlFaseCapacita; }

 protected:
  TXDatabase& Database() const;

  QString FIdRisorsa;
  QString FIdCiclo;
  QString FIdFase;
  DayNumber FDataValore = 0;
  long double FQuantita = 0;
  long double FCostoRisorsa = 0;
  long double FCostoOperatori = 0;
  long double FCostoForfait = 0;
  long double FCostoSetup = 0;
  int FTempoSetup = 0;
  long double FCapacitaQta = 0;
  bool FFlFaseCapacita = false;
  TXDatabase* FDatabase = nullptr;
};
