#pragma once
// TDMISCon: the packaging environmental contribution (CONAI). Products
// packed in materials subject to it get, on the documents that sell or buy
// them, one contribution row per material, valued at the rate of the
// material type per unit of weight and linked to the product row in
// CPConaiDatiDoc. One instance for the program's life, made through the
// data-module registry (CreaDMISCon) into the global DMISCon; every
// operation is virtual. Statements run on the company connection
// (SetDatabase, else "GlobalDatabase") with bound values; rows of a
// document being edited live in the local work database (DMIBbas).

#include <QString>

#include "erp/documents/DMI_SBas.h"
#include "framework/shell/XDataModule.h"

class QWidget;
class TDataSet;
class TKFormati;
class TXClientTable;
class TXDatabase;
class TXField;
class TXlkTable;

class TDMISCon : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISCon(QObject* owner = nullptr);
  ~TDMISCon() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual operations, in slot order
  // The article manages the contribution (FlGesConai 1): from ADsArticoli
  // when given, else read by code (false for an empty or unknown code).
  virtual bool CONAITestArticolo(TDataSet* ADsArticoli, const QString& AIdProdotto);
  virtual bool ValidaIdTipoMateriale(bool AccettaNullo, TXField* Campo);
  virtual bool ValidaIdMateriale(bool AccettaNullo, TXField* Campo);
  virtual bool ValidaIdTipoImballaggio(bool AccettaNullo, TXField* Campo);
  // The declaration of the year was exported (false for a year <= 0).
  virtual bool EsisteCPExportProgressivi(int Anno);
  // (Re)builds the contribution rows of the document (FlGenera: rows in the
  // company database; else in the local work database, old rows removed
  // first). True when done or not active for the document; failures raise
  // "Errore in creazione righe CONAI: ...".
  virtual bool CONAIGestione(bool FlGenera, int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc,
                             TDataSet* cdsCONAIDati, TDataSet* tRigheApp, const TKFormati& LocalFormati,
                             const TXControllaRigheDoc& fnControllaRighe,
                             const TXCalcolaImportiRigoDoc& fnCalcolaImportiRighe,
                             const TXCalcolaTotMerceDoc& fnCalcolaTotMerce, const TDataSetNotifyEvent& EventoNewRecord);
  virtual bool CONAIAggiornaRiferimenti(TDataSet* cdsCONAIDati, int OldRigo, int NewRigo, bool TipoAgg,
                                        QString& ErrMsg);
  // State and fulfilment of product row KRigo passed to its contribution
  // rows; only "FlStato" is accepted as state column. The rows updated by
  // the last statement, 0 when off, -1 with ErrMsg.
  virtual int CONAIAggiornaRighe(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato, QString& ErrMsg,
                                 long double QtaSpe, long double ImpSpe, long double CValSpe, long double QtaSal);
  // Deletes the links whose contribution row is gone; rows deleted, -1 with ErrMsg.
  virtual int CONAIPulisciRifDoc(int TipoDoc, QString& ErrMsg);
  virtual bool CONAITestRigheNuove(int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc);
  // Refreshes the amounts of the current contribution row of TRighe.
  virtual void CONAISistemaRigheDoc(TDataSet* TRighe, TDataSet* TTesta, int TipoDocumento);
  // The contribution applies to the document's customer or supplier.
  virtual bool CONAITestCliFor(int TipoDoc, TDataSet* tTestaDoc);
  virtual void AbilitaBtnCONAIDoc(bool AFlGestioneCONAI, QWidget* AButtonCONAI, TDataSet* ADsArticoli,
                                  const QString& AIdProdotto);

  // --- components (created closed on the company connection)
  TXlkTable* lkCPTipiImballaggi = nullptr;
  TXlkTable* lkCPMaterialiT = nullptr;
  TXlkTable* lkCPMaterialiD = nullptr;
  TXlkTable* lkCPArticoliConai = nullptr;
  TXlkTable* lkCPEsenzioniConai = nullptr;

 protected:
  // One material of a product (qCONAIMateriali), largest share first.
  struct Materiale {
    QString IdMateriale, DsMateriale, IdIva, IdContoRicavoTp, IdContoRicavo, IdTipoRicavo, IdContoCostoTp, IdContoCosto,
        IdTipoCosto, IdTipoMateriale, DsTipoMateriale;
    long double Percentuale = 0;
    int FlTipoImballaggio = 0;
  };
  virtual QList<Materiale> LeggiMateriali(const QString& IdProdotto);
  // qCONAIContributi: the rate of the nation of the account, or of its
  // destination when that has one; 0 when none.
  virtual long double LeggiContributo(const QString& IdContoTp, const QString& IdConto, int IdDestinazione,
                                      const QString& IdDivisa, const QString& IdTipoMateriale, DayNumber DataDoc);
  virtual long double LeggiContributoNazione(const QString& IdNazione, const QString& IdDivisa,
                                             const QString& IdTipoMateriale, DayNumber DataDoc);
  // qCONAIEsenzione: found and its percentage.
  virtual bool LeggiEsenzione(const QString& IdContoTp, const QString& IdConto, const QString& IdTipoMateriale,
                              DayNumber DataDoc, long double& PercEsenzione);
  // The switch of CPConfigCausali for the type and causal (active when not configured).
  bool GestioneAttiva(int TipoDoc, const QString& IdCausale);

 private:
  TXDatabase* database_ = nullptr;
};

// The program's one instance (or the registered subclass); null before
// CreaDMISCon and after its destruction.
extern TDMISCon* DMISCon;

inline constexpr const char* kDMISConClassName = "TDMISCon";

TDMISCon* CreaDMISCon(QObject* owner);
