#pragma once
// TDMISClv: the subcontracting procedure module. One instance for the
// program's life, created through the data-module registry (CreaDMISClv) and
// reached through the global DMISClv; every rule is virtual so that a
// registered subclass can replace it. The rules are declared in the order of
// their slots; those whose area is not built yet are left out.
//
// Statements run on the company connection (SetDatabase's, else the
// session's "GlobalDatabase") with bound values.

#include <QString>

#include "erp/stock/DMI_BClv.h"
#include "erp/stock/StockRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXQuery;

class TDMISClv : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISClv(QObject* owner = nullptr);
  ~TDMISClv() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // CLV_LeggiPrezzoTerzista of the work-cycle module, unchanged.
  virtual TDatiCLVListino LeggiPrezzoTerzista(const TParamCLVListino& AParamCLVListino);
  // Writes every row of DsDatiPre (the columns of CLVListini) into the
  // subcontractors' price lists: a row must start after the latest period
  // of its keys, which must be open or already ended; an open period ends
  // the day before the new row starts. False after a warning at the first
  // refusal or failure; the rows already written stay for the caller to
  // roll back.
  virtual bool RegistraListinoCLV(TDataSet* DsDatiPre);
  // RegistraListinoCLV in a transaction of its own (the caller's when one is
  // open): committed on success, else everything rolled back and false.
  virtual bool RegistraVariazioniPrezzi(TDataSet* dsDatiPre);

  // --- phase stock movements: forwards to the work-cycle module (DMIBClv)
  // and the stock module (DMIBMag); DMI_SClv.Fasi.cpp.
  virtual bool GeneraTestaMovMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT,
                                           TDataSet* DsMovMagT, int Mag1, int Mag2);
  virtual bool GeneraMovimentoMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, bool FlDettCosti,
                                            TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                                            TDataSet* DsEsistMag, TDataSet* DsMovMagD, TXQuery* QAppo,
                                            TDataSet* cdsMovMatricole);
  virtual bool ReplicaMagazzinoBase(int TipoOp, TDataSet* DsMovMag);
  virtual int GetProtocolloMagazzinoCLV(int TipoDoc, TDataSet* tTesta);
  virtual bool SetProtocolloMagazzino(int EsercizioElab, DayNumber DataElab, int& ProtMagazzino);
  virtual bool AggiornaEsistenzeFasi(bool FlStorno, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                     TDataSet* tEsistenzeFasi, bool FlTrattaQta, bool FlTrattaDati);
  virtual bool CheckCicloLav(const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                             int IdAlternativa);
  virtual bool ControllaDatiFase(bool Controllo, const QString& IdProdotto, const QString& IdVariante,
                                 const QString& IdFase, QString& IdFaseP, QString& IdFaseS, int& FlCF,
                                 DayNumber DataRicerca, int IdAlternativa, int KODL);
  // --- end of the phase stock movements

  TXClientTable* TRSCLVListini = nullptr;  // empty filter "IdFornitore = ''"

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISClv* DMISClv;

inline constexpr const char* kDMISClvClassName = "TDMISClv";

// Creates the module through the class-substitution registry (a registered
// subclass replaces it) and sets DMISClv.
TDMISClv* CreaDMISClv(QObject* owner);
