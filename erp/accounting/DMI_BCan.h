#pragma once
// TDMIBCan: the analytic accounting rules module (cost and revenue centres,
// items, job orders, the analytic protocol, the balances per centre and the
// analytic movements generated from document rows and from expenses). One
// instance for the program's life, created through the data-module registry
// (CreaDMIBCan) and reached through the global DMIBCan; the rules are
// virtual, declared in the order of their slots.
//
// The generators write through the caller's client tables (TRSMovComT,
// TRSMovComm, TRSSaldiCom), inside the caller's transaction: a failure
// leaves what was already posted for the caller to roll back.

#include <QString>
#include <QStringList>
#include <vector>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXQuery;

// One analytic row computed by a generator.
struct TDatiCDC {
  QString IdContoCCR;
  QString IdVoceCR;
  QString IdCommessa;
  long double Importo = 0;
  long double Parametro = 0;
  long double Percentuale = 0;
};

// What the caller hands to the generators (copied on entry).
struct TParametriGenAnalitica {
  int TipoDoc = 0;
  int KTesta = 0;
  int Anno = 0;
  QString Causale;
  int Numero = 0;
  DayNumber DataDoc = 0;
  int GestioneDateComp = 0;
  QString IdCausaleCont;
  QString IdConto;
  DayNumber DataInizioComp = 0;
  DayNumber DataFineComp = 0;
  TXQuery* qDatiRighe = nullptr;
  TDataSet* TRigheCont = nullptr;
  TDataSet* TTesteCont = nullptr;
  TDataSet* cdsTotIvaInd = nullptr;
  bool FlDefinitiva = false;
  bool Scorporo = false;
  bool FlAvere = false;
  long double TotRicavo = 0;
  TDataSet* TRSSaldiCom = nullptr;
  TDataSet* TRSMovComm = nullptr;
  TDataSet* TRSMovComT = nullptr;
};

class TDMIBCan : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBCan(QObject* owner = nullptr);
  ~TDMIBCan() override;

  // The company connection of the statements (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // Fills the appended TRSMovComT record from the current TRigheCont record.
  virtual void CompilaTestaAnalitica(const TParametriGenAnalitica& Param);
  // Fills the appended TRSMovComm record; NumOrdine from SezioneComm.
  virtual void CompilaRigoAnalitica(const TParametriGenAnalitica& Param);
  // The year's next analytic protocol, raised by one statement inside the
  // caller's transaction; 0 (after a warning when the year has no row).
  virtual int CalcolaProtCommesse(TDataSet* Tab, int Esercizio);
  // Balances per centre; FlTipoAgg 0 adds, 1 replaces old by new, 2 removes.
  virtual bool AggiornaSaldiCommesse(TDataSet* TSaldiCommesse, const QString& TipoNew, const QString& ContoNew,
                                     const QString& TipoOld, const QString& ContoOld, const QString& ContoCCRNew,
                                     const QString& ContoCCROld, int EsercizioNew, int EsercizioOld, int MeseNew,
                                     int MeseOld, long double DareNew, long double AvereNew, long double DareOld,
                                     long double AvereOld, int FlTipoAgg);
  // The analytic row has generated a derived movement.
  virtual bool ControllaCollegamenti(int KMovCom, bool FlMessaggi);
  virtual bool GeneraAnaliticaDaRigheDocumenti(const TParametriGenAnalitica& Param, QStringList& Risultato);
  virtual bool GeneraAnaliticaDaSpese(const TParametriGenAnalitica& Param, QStringList& Risultato);
  // Moves the centre details of document row OldRigo to NewRigo.
  virtual bool AggiornaContiCCRDDetDoc(TDataSet* cdsDatiCCRDetDoc, int OldRigo, int NewRigo);

  // Running section of the rows of one generation (NumOrdine = x 1024).
  int SezioneComm = 1;
  // The rows computed by the last GeneraAnaliticaDaRigheDocumenti; grows
  // with the document.
  std::vector<TDatiCDC> CDCRigo;

  // --- components (created closed)
  TXlkTable* lkMastriCCR = nullptr;
  TXlkTable* lkContiCCR = nullptr;
  TXlkTable* lkTipiVociCR = nullptr;
  TXlkTable* lkBudget = nullptr;
  TXClientTable* tBudgetCCR = nullptr;
  TXlkTable* lkPeriodiRip = nullptr;
  TXlkTable* lkVociCR = nullptr;
  TXlkTable* lkCommesse = nullptr;
  TXClientTable* tProtAnalitica = nullptr;
  TXlkTable* lkMovComT = nullptr;

 private:
  // The distribution rows of an account valid at a date (qRipartizioni).
  struct Ripartizione {
    QString IdContoCCR, IdVoceCR;
    long double Parametro = 0, Percentuale = 0;
  };
  std::vector<Ripartizione> LeggiRipartizioni(const QString& IdConto, DayNumber Data);
  // The code exists in the table and is not obsolete (FlUtilizzo <> 1).
  bool CodiceValido(const QString& tabella, const QString& campo, const QString& codice);
  // Competence dates, centre marks and balance of the appended analytic row.
  bool CompletaRigo(const TParametriGenAnalitica& Param);
  void Avviso(const QString& testo) const;

  TXDatabase* database_ = nullptr;
};

// The program's one instance (or the registered subclass); null before
// CreaDMIBCan and after its destruction.
extern TDMIBCan* DMIBCan;

inline constexpr const char* kDMIBCanClassName = "TDMIBCan";

// Creates the module through the registry (a subclass registered under
// "TDMIBCan" is built instead), owned by `owner`, and sets DMIBCan.
TDMIBCan* CreaDMIBCan(QObject* owner);
