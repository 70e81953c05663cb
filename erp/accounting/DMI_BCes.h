#pragma once
// Fixed assets: asset cards, their movements and the twenty totals per card
// and fiscal year (fiscal and statutory versions), the state of a card, the
// asset-book years and the checks of a movement's causal against the card.

#include <QString>
#include <array>
#include <map>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;

// The twenty totals of one card in order (index 0 = Totale01) and a spare
// element, always 0.
using TXTotaliCespiti = std::array<long double, 21>;

// Revaluation totals by card (IdScheda): element k-1 holds the amounts
// weighted by the causals' flag k.
using TXTotaliRivalutazione = std::map<int, TXTotaliCespiti>;

// The movements a sale proposes (TDatiVenScheda of the business records).
inline constexpr int kMaxMovimentiVendita = 8;
using TValoriVendita = std::array<TDatiVenScheda, kMaxMovimentiVendita>;

struct TXParametriElaboraRivalutazione {
  int TipoRivalutazione = 0;  // 1 or 2
  int TipoCalcolo = 0;        // 1 depreciation, 2 sale value, 3 no deferral limit
  int IdSchedaDa = 0, IdSchedaA = 0;
  int EsercizioDa = 0, EsercizioA = 0;
  int Esercizio = 0;  // the year processed
  int KMovCes = 0;    // one movement; 0 all
  QString IdCausaleRivValOrig, IdCausaleRivIncFondoAmm, IdCausaleRivDecFondoAmm;
};

class TDMIBCes : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBCes(QObject* owner = nullptr);
  ~TDMIBCes() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  virtual bool RivalutazioneImmobiliAttiva();
  virtual bool RivalutazioneBeniAttiva();
  // Adds the counted revaluation movements to the map, by card.
  virtual void ElaboraMovimentiRivalutazione(const TXParametriElaboraRivalutazione& Parametri,
                                             TXTotaliRivalutazione& Totali);
  // The summed Importo of the card's movements of the causal, 0 when none.
  virtual long double TotaleCausaleScheda(int IdScheda, const QString& IdCausale);
  // Applies the current movement of DsMovCes to its card and totals (removes
  // it when FlStorno). The totals go in as one addition of the server, so
  // two sessions posting to one card and year both count; DsTotali is read
  // again after. A failure is a warning and false.
  virtual bool AggiornaTotaliSchede(bool FlStorno, TDataSet* DsMovCes, TDataSet* DsCausali, TDataSet* DsTotali,
                                    TDataSet* DsSchede);
  // The first year whose asset book has not been printed, 0 when none.
  virtual int LeggiEsercizioBase();
  // The sums of the card's totals over the years (TipoCalcolo 1: statutory).
  virtual bool CalcolaTotali(int Scheda, int EsercizioDa, int EsercizioA, int TipoCalcolo, TXTotaliCespiti& Totali);
  // The movements that close the card (or its sold part); how many.
  virtual int CalcoloVendita(int IdScheda, int EsercizioDa, int EsercizioA, int TipoVen, bool FlParziale,
                             long double ValoreVen, long double ValoreVenC, long double ImportoVen,
                             TValoriVendita& Valori);
  virtual long double CalcoloValoreCessione(int IdScheda, int EsercizioDa, int EsercizioA, int TipoCalcolo);
  // Stato: 0 in use, 1 sold or disposed in EseCorr, 2 in an earlier year.
  virtual bool LeggiStatoCespite(int EseCorr, int IdScheda, int& Stato);
  // The last printed asset book (dates after 1900 only).
  virtual void CalcoloDataLibro(DayNumber& DataStampa, int& Esercizio);
  virtual int TestClasseCausale(const QString& IdCausale);
  // The number of cards in the map (untouched when no kind is active).
  virtual int RivalutazioniFiscali_ElaboraSchede(int AIdSchedaDa, int AIdSchedaA, int AEsercizioDa, int AEsercizioA,
                                                 int AKMovces, int AEsercizio, int ATipoCalcolo,
                                                 TXTotaliRivalutazione& ValoriRitorno);
  // Whether a movement of AEseMov still counts in AEseElab within AEseDiff
  // consecutive fiscal years.
  virtual bool RivalutazioniFiscali_ControllaEsercizio(int AEseMov, int AEseDiff, int AEseElab);
  virtual long double RivalutazioniFiscali_ElaboraMovimentiScheda(int AIdScheda, int AEsercizioDa, int AEsercizioA,
                                                                  int AKMovces, int AEsercizio, int ATipoCalcolo);
  virtual long double RivalutazioniFiscali_ElaboraTotaliScheda(int AIdScheda, int AEsercizioDa, int AEsercizioA,
                                                               int AKMovces, int AEsercizio, int ATipoCalcolo,
                                                               TXTotaliCespiti& Valori);
  // The latest year of the card's movements of the causal, 0 when none.
  virtual int CalcolaUltimoEsercizioCausale(int IdScheda, const QString& IdCausale);
  virtual bool VenditaCespiteConCreditoImpostaAttivo(const QString& AIdCausale, int AIdScheda,
                                                     DayNumber ADataControllo);
  // Raises with the reason when the causal cannot be used on the card.
  virtual void ControllaCausaleMovimentoCespite(const QString& AIdCausale, int AIdScheda, DayNumber ADataControllo);

  // --- components (closed until an operation or a caller opens them)
  TXlkTable* lkCausaliCespiti = nullptr;
  TXlkTable* lkCategorieFisc = nullptr;
  TXlkTable* lkCategorieGest = nullptr;
  TXlkTable* lkCfgTotaliSchede = nullptr;
  TXlkTable* lkSchedeCespiti = nullptr;
  TXlkTable* lkProtCespiti = nullptr;
  TXlkTable* lkMovCespiti = nullptr;
  TXlkTable* lkTotCespiti = nullptr;
  TXClientTable* tProtCespiti = nullptr;

 private:
  void Avviso(const QString& testo) const;
  TXDatabase* database_ = nullptr;
};

// The module of the program; set by CreaDMIBCes, cleared when it goes.
extern TDMIBCes* DMIBCes;

inline constexpr const char* kDMIBCesClassName = "TDMIBCes";

// Creates the module through the data-module registry (a subclass registered
// under "TDMIBCes" is built instead) and makes it DMIBCes.
TDMIBCes* CreaDMIBCes(QObject* owner);
