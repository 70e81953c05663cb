#pragma once
// TDMIBMin: the Intrastat rules of document rows. Which Intrastat fields a
// row fills and how (the handling codes of section BMIN 01, replaced by the
// transaction type's own where it sets one), the transaction-type checks,
// the net mass in the alternative unit and the country-code fix. One
// instance for the program's life, created through the data-module registry
// (CreaDMIBMin) and reached through the global DMIBMin; the rules are
// virtual, declared in the order of their slots.

#include <QString>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TXDatabase;
class TXlkTable;
class TXQuery;

struct TParamImpostaCampiIntra {
  QString TipoTransazione;
  qint32 TipoIntra = 0;   // 1 sale/dispatch, other purchase/arrival
  qint32 TipoCodice = 0;  // 0 goods, other services
  DayNumber DataCompetenza = 0;
};

// The handling of each Intrastat field (0 not handled; the configuration's
// codes otherwise).
struct TConfCampiIntra {
  qint32 FlModoTrasporto = 0;
  qint32 FlRegime = 0;
  qint32 FlMassa = 0;
  qint32 FlTransazione = 0;
  qint32 FlTransazioneT = 0;
  qint32 FlValoreStat = 0;
  qint32 FlNomenclatura = 0;
  qint32 FlIsoDes = 0;
  qint32 FlIsoProv = 0;
  qint32 FlProvv = 0;
  qint32 FlImportoDivisa = 0;
  qint32 FlRifFattura = 0;
  qint32 FlModoErogazione = 0;
  qint32 FlModoIncasso = 0;
  qint32 FlIsoPagamento = 0;
};

class TDMIBMin : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBMin(QObject* owner = nullptr);
  ~TDMIBMin() override;

  // The company connection of the reads (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The goods defaults of a sale (dispatch) and of a purchase (arrival).
  virtual void CampiIntraCessioneBeni(const TParamImpostaCampiIntra& AParamImpostaCampiIntra,
                                      TConfCampiIntra& Parametri);
  virtual void CampiIntraAcquistoBeni(const TParamImpostaCampiIntra& AParamImpostaCampiIntra,
                                      TConfCampiIntra& Parametri);
  virtual void ImpostaCampiIntra(const TParamImpostaCampiIntra& AParamImpostaCampiIntra, TConfCampiIntra& Parametri);
  // Exact, no rounding; 0 without a unit.
  virtual long double CalcolaMassaNettaUMAlt(const QString& IdUm, int TipoConvMN, long double QtaDoc,
                                             long double MassaNetta, long double TarFC, long double ArtFC);
  virtual QString ControllaPaeseOrigine(const QString& IdIso);
  // Both raise XException with the code when it may not be used.
  virtual void ValidaTipoTransazioneT(const QString& AIdTransazioneT, int AFlGestioneCampo);
  virtual void ValidaTipoTransazioneD(const QString& AIdTransazioneT, const QString& AIdTransazioneD,
                                      int AFlGestioneCampo);
  virtual bool IsIntra2022(DayNumber ADataCompetenza);

  // --- components (created closed)
  TXlkTable* lkMovIntraT = nullptr;
  TXlkTable* lkMovIntraR = nullptr;
  TXlkTable* lkProtIntra = nullptr;
  TXlkTable* lkTipiTransazioni = nullptr;
  TXlkTable* lkIntraPagamenti = nullptr;
  TXlkTable* lkFrontespizi = nullptr;
  TXlkTable* lkIntraTipiTransazioniT = nullptr;
  TXlkTable* lkIntraTipiTransazioniD = nullptr;
  TXQuery* qControllaNC = nullptr;

 private:
  // The goods defaults of one side: Ces (sale) or Acq (purchase).
  void CampiIntraBeni(const TParamImpostaCampiIntra& p, TConfCampiIntra& c, bool cessione);

  TXDatabase* database_ = nullptr;
};

// The program's one instance (or the registered subclass); null before
// CreaDMIBMin and after its destruction.
extern TDMIBMin* DMIBMin;

inline constexpr const char* kDMIBMinClassName = "TDMIBMin";

// Creates the module through the registry (a subclass registered under
// "TDMIBMin" is built instead), owned by `owner`, and sets DMIBMin.
TDMIBMin* CreaDMIBMin(QObject* owner);
