#pragma once
// Questions asked about a product before a document row is written: is the
// code valid at the document date, which product a typed or scanned code
// stands for (composite barcodes included), does it belong to a sector, is
// its season checked, does it keep stock by storage location, and which
// warehouse a new row gets. The base rules module's members call these with
// its lookups and options; TXArticoloDettagli caches one product's flags.

#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/ClassRegistry.h"

class TDataSet;
class TXDatabase;
class TXField;
class TXQuery;
class TXSQLDataSet;

using PDatiBarcode = TDatiBarcode*;

enum TXAreaDoc { ADVendite = 0, ADAcquisti = 1, ADOrdiniCli = 2, ADOrdiniFor = 3, ADMagazzino = 4 };

// Validates a product code in the products dataset (reopened first). The
// refusals are warnings, the running-out and under-revision notes
// information; nothing raises for a missing or unusable code.
bool TestProdotto(TDataSet* TArticoli, const QString& Codice, DayNumber DataDoc, bool FlProvvisorio);

// What the product search reads besides its arguments.
struct XOpzioniCercaProdotto {
  bool FlCtrlBarcode = false;  // BPOS 01: decode only codes beginning with 2
  int FlEscludiObsoleti = 0;   // BPOS 01: 2 refuses a code no longer in use
  int DecimaliQuantita = 3;    // the number formats' quantity decimals
  int DecimaliValore = 2;      // the local-currency value decimals
  // Whether a code is a product (the products lookup).
  std::function<bool(const QString& IdProdotto)> esisteProdotto;
};

// The product a typed or scanned code stands for, else the (decoded) code.
// The alternative codes are read through QAppo with bound values.
QString CercaProdotto(const XOpzioniCercaProdotto& opzioni, TDataSet* TArticoli, TXQuery* QAppo,
                      const QString& Prodotto, const QString& TipoConto, const QString& Conto,
                      const std::array<int, 4>& OrdineRicerca, PDatiBarcode DatiBarcode);

// Sector test on a located product (lkArticoli standing on it or not found):
// kind 0 a sector, kind 1 also a price handling; others false.
bool MBASTestProdotto(TDataSet* lkArticoli, int TipoCTRL, const QString& IdProdotto);

// Season handling options (MBAS 01) and the user's FlForzaStagione.
struct XOpzioniStagione {
  bool FlGesStagione = false;
  int FlCheckStVEN = 0, FlCheckStACQ = 0, FlCheckStORC = 0, FlCheckStORF = 0, FlCheckStMAG = 0;
  QString FlForzaStagione;
};
// 0 no season handling, 1 a season check to be made, 2 no check.
int VMTestStagione(const XOpzioniStagione& opzioni, int AreaDoc);

// Stock kept by storage location for the product in the warehouse.
bool TestUbicazione(TXDatabase& db, const QString& IdProdotto, int IdMagazzino, int FlArt);

// What the row warehouse reads besides its arguments.
struct XOpzioniMagazzino {
  int FlTipoMagazzini = 0;         // BBAS 01: 2 warehouses not handled
  int IdMagazzinoDefault = 0;      // BBAS 02
  QString ValoreDefaultMagazzino;  // the defaults' "IdMagazzino"
};
// Sets the row's warehouse field (only in edit or insert state, only when it
// changes) from the CfgSelMagazzino rule or the fallback chain.
void AssegnaMagazzinoRigo(TXDatabase& db, const XOpzioniMagazzino& opzioni, int FlTipoDocumento, int IdUtente,
                          const QString& IdCausale, int IdMagTesta, int IdMagCausale, int IdMagProdotto,
                          TXField* CampoMagazzino);

// The management flags of one product in one warehouse, read once for a
// product, warehouse and kind.
class TXArticoloDettagli : public TXFactoryObject {
 public:
  TXArticoloDettagli();
  ~TXArticoloDettagli() override;

  virtual void Initialize(TXDatabase* ADatabase);
  virtual void LeggiParametri(const QString& Prodotto, int Magazzino, int TipoCalcolo);

  const QString& IdProdotto() const { return FIdProdotto; }
  void SetIdProdotto(const QString& v) { FIdProdotto = v; }
  int IdMagazzino() const { return FIdMagazzino; }
  void SetIdMagazzino(int v) { FIdMagazzino = v; }
  int FlTipoCalcolo() const { return FFlTipoCalcolo; }
  void SetFlTipoCalcolo(int v) { FFlTipoCalcolo = v; }
  bool FlVarianti() const { return FFlVarianti; }
  void SetFlVarianti(bool v) { FFlVarianti = v; }
  bool FlUbicazioni() const { return FFlUbicazioni; }
  void SetFlUbicazioni(bool v) { FFlUbicazioni = v; }
  bool FlLotti() const { return FFlLotti; }
  void SetFlLotti(bool v) { FFlLotti = v; }
  int FlTipoOrdinamento() const { return FFlTipoOrdinamento; }
  void SetFlTipoOrdinamento(int v) { FFlTipoOrdinamento = v; }

 private:
  QString FIdProdotto;
  int FIdMagazzino = 0;
  int FFlTipoCalcolo = 0;
  bool FLetto = false;
  std::unique_ptr<TXSQLDataSet> FArticoli;
  std::unique_ptr<TXSQLDataSet> FMagazzini;
  bool FFlVarianti = false;
  bool FFlUbicazioni = false;
  bool FFlLotti = false;
  int FFlTipoOrdinamento = -1;
};

// Creates the class registered in place of TXArticoloDettagli, or the class.
std::unique_ptr<TXArticoloDettagli> CreaArticoloDettagli();
