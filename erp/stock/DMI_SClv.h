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
#include <QStringList>
#include <functional>

#include "erp/stock/DMI_BClv.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXQuery;
class TXSQLDataSet;
class TXTable;

// The document rules the subcontracting rules call. They live in the
// documents layer, above this one, which sets them when it creates its
// module; unset, a rule that needs one raises "Modulo delle regole dei
// documenti non disponibile".
struct TRegoleDocumentiCLV {
  std::function<bool(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe)> ImpostaContiRigoDoc;
  std::function<bool(int TipoDoc, TDataSet* dsTesta)> AggiornaTotDocDaEvadere;
};
TRegoleDocumentiCLV& RegoleDocumentiCLV();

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

  // --- subcontractor orders and returns (DMI_SClv.Ordini.cpp, DMI_SClv.Rientri.cpp)
  // Their slots: AggiornaStatoTestaOT and AggiornaRigoOT after
  // ControllaDatiFase; CheckEvaOrdiniCli, LeggiDatiFaseDoc and
  // CheckRientroFatturato after SetProtocolloMagazzino; the return rules
  // from AggiornaStatoRieTestaOT on after RegistraListinoCLV;
  // EsisteDDTEvasione last.

  // The order header's fulfilment state from its rows' (rows of a class-2
  // type count only when exported), then the order's commitments. False
  // after a warning.
  virtual bool AggiornaStatoTestaOT(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine);
  // A delivery-note row (kind 20 only) added (TipoOp 0) or removed (1):
  // the order row or order detail it fulfils follows in quantities, state,
  // values sent and detail quantities. False after a warning.
  virtual bool AggiornaRigoOT(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsOrdR, TDataSet* DsOrdD,
                              TDataSet* qDetQta, long double QtaOld, long double QtaSaldoOld, bool FlImpegnatoDT,
                              bool FlOrdinatoDT, int IdMagazzinoDT);
  // Which selected customer orders (work tables of qOrdiniTmp's local work
  // database) QtaEva of the product fulfils: entries "KOrdiniCliR#quantity#mark"
  // (mark 2 fulfilled, 1 partly), a quantity left over as "0#quantity#0".
  virtual bool CheckEvaOrdiniCli(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheOrdini,
                                 TDataSet* tOrdiniTmpT, TDataSet* tOrdiniTmpR, TXQuery* qOrdiniTmp);
  // The cost type and accounts of a document row being edited from its phase.
  virtual void LeggiDatiFaseDoc(int TipoDoc, TDataSet* DST, TDataSet* DSR, bool FlAggiorna);
  // How far a return is invoiced: 0 not at all, 1 in part, 2 wholly.
  virtual int CheckRientroFatturato(int KMovRieT);
  // The order header's return state, the lowest of its product rows', then
  // its totals still to fulfil. Raises on a missing header.
  virtual void AggiornaStatoRieTestaOT(int AKOrdT, TDataSet* ADsOrdT, bool AInModDocumento);
  // The returned values of the order row ADsRigo stands on (in edit).
  virtual void CalcolaValoriRientratoRigoOT(TDataSet* ADsRigo);
  // The value of a return row at its order row's price and discounts.
  virtual void CalcolaValoriRigoRientro(TDataSet* ADsRigo);
  // Deletes the return's totals of the part still to invoice (AFlDaEvadere)
  // or of the whole return.
  virtual void EliminaTotaliRientro(int AKMovRieT, bool AFlDaEvadere);
  // Writes the return's "TII" and "TDC" totals (Progressivo 101 for the part
  // still to invoice, else 1) into ATRSTotali; VAT rounded per rate.
  virtual void CalcolaTotaliRientro(TDataSet* ATRSTotali, int AKMovRieT, bool AFlDaEvadere);
  // Whether a delivery-note row fulfils the order row.
  virtual bool EsisteDDTEvasione(int AKOrdineTer);

  TXlkTable* lkCLVCausaliOrdini = nullptr;
  TXlkTable* lkCLVCausaliBolle = nullptr;
  TXlkTable* lkCLVCausaliFatture = nullptr;
  TXlkTable* lkCLVGruppiFasi = nullptr;
  TXlkTable* lkCLVFasi = nullptr;
  TXlkTable* lkCLVTerFasi = nullptr;
  TXlkTable* lkCLVArticoliFasi = nullptr;
  TXlkTable* lkCLVOrdiniTeste = nullptr;
  TXlkTable* lkCLVOrdiniRighe = nullptr;
  TXlkTable* lkCLVOrdiniDet = nullptr;
  TXlkTable* lkCLVBolleTeste = nullptr;
  TXlkTable* lkCLVFattureTeste = nullptr;
  TXlkTable* lkCLVFattureRighe = nullptr;
  TXlkTable* lkCLVFattureTot = nullptr;
  TXlkTable* lkCLVMovMagazzino = nullptr;
  TXlkTable* lkCLVMovMagazzinoT = nullptr;
  TXlkTable* lkDetQtaDoc = nullptr;
  TXClientTable* TRSOrdiniT = nullptr;           // "KOrdTT = -1"
  TXClientTable* TRSBolleT = nullptr;            // "KBolleTT = -1"
  TXClientTable* trsFattForT = nullptr;          // "KFattureTT = -1"
  TXClientTable* TRSDettQtaDoc = nullptr;        // "FlTipoDocumento = -1"
  TXClientTable* TRSEsistenzeArtFase = nullptr;  // "IdProdotto = ''"
  // t_CLVEsistenzeArtFase of the local work database.
  TXTable* TMPEsistenzeFasi = nullptr;
  TXQuery* qMovMag = nullptr;
  TXQuery* qTemp = nullptr;
  TXQuery* qTmpLis = nullptr;
  TXSQLDataSet* XSQLLeggiRieFatt = nullptr;
  TXSQLDataSet* XSQLAggStatoRieOrdine = nullptr;
  TXSQLDataSet* XSQLCalcImportiRientro = nullptr;
  TXSQLDataSet* XSQLEliminaTotaliRientro = nullptr;
  TXSQLDataSet* XSQLCalcolaTotaliRientro = nullptr;
  TXSQLDataSet* XSQLEsisteDDTEvasione = nullptr;
  // --- end of subcontractor orders and returns

  TXClientTable* TRSCLVListini = nullptr;  // empty filter "IdFornitore = ''"

 private:
  void CreaComponentiOrdini();
  // The statement on the company connection, closed.
  TXSQLDataSet* Prepara(TXSQLDataSet* ds) const;

  TXDatabase* database_ = nullptr;
};

extern TDMISClv* DMISClv;

inline constexpr const char* kDMISClvClassName = "TDMISClv";

// Creates the module through the class-substitution registry (a registered
// subclass replaces it) and sets DMISClv.
TDMISClv* CreaDMISClv(QObject* owner);
