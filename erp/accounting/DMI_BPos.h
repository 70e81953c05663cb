#pragma once
// TDMIBPos: the barcode rules module (interactive program only). EAN-13 and
// EAN-8 check digits, new in-house codes on the company's GS1 prefixes
// (ProtBarcode), duplicate checks, obsolete products, the unit of measure of
// a barcode and the reading of a barcode terminal through a driver library
// (BarcodeTerminal.h). One instance, created through the data-module
// registry (CreaDMIBPos) and reached through the global DMIBPos.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "erp/accounting/BarcodeTerminal.h"
#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class QLibrary;
class TXDatabase;

// The caller's queueing of one code read: false with the reason in Messaggio.
using TXAccodaRigoDoc =
    std::function<bool(const QString& Articolo, long double Qta, QString& NewProd, QString& Messaggio)>;
// The caller's own test of whether a candidate code is in use (true skips it).
using TXCheckUsatoLocale = std::function<bool(const QString& Barcode)>;

struct TXDatiTerminale {
  QLibrary* HModulo = nullptr;  // null when no driver is loaded
  TXLeggiTerminale LeggiTerminale = nullptr;
  TXImpostaConfigurazione ImpostaConfigurazione = nullptr;
  QString Port;
  QString Parametri;
};

class TDMIBPos : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBPos(QObject* owner = nullptr);
  ~TDMIBPos() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---
  virtual int LunghezzaBarcode(int Tipo);
  virtual int LeggiLicenze(int Tipo, QStringList& Lista);
  virtual int GeneraBarcode(int Tipo, int NumeroCodici, const QStringList* Licenze,
                            const TXCheckUsatoLocale& fnCheckUsato, QStringList& Codici);
  virtual bool LeggiBarcodes(const TXAccodaRigoDoc& AccodaRigo, int& NBCLetti, int& NBCErrori, QString& Errori,
                             QString& Segnalazioni);
  virtual bool TestLettoreBarcode();
  virtual bool CalcoloCheckDigit(int TipoBarCode, QString& BarCode);
  virtual QString CalcolaBarCode(int TipoBarcode, const TXCheckUsatoLocale& fnCheckUsato);
  virtual QString CalcolaBarCodeSuLicenze(int TipoBarcode, const QStringList& NumLicenze,
                                          const TXCheckUsatoLocale& fnCheckUsato);
  virtual bool TestProdottoBC(QString& IdProdotto, DayNumber DataTest, QString& ErrMsg);
  virtual int CalcolaBarcodeLiberi(int TipoCodice, int NumeroCodici, QStringList& CodiciBarcode,
                                   const TXCheckUsatoLocale& fnCheckUsato);
  virtual int CalcolaBarcodeLiberiSuLicenze(int TipoCodice, int NumeroCodici, const QStringList& NumLicenze,
                                            QStringList& CodiciBarcode, const TXCheckUsatoLocale& fnCheckUsato);
  virtual bool CheckBarcodeValido(const QString& IdProdotto, const QString& Barcode, QString& ErrMsg);
  virtual QString LeggiSeparatoreEANGS1();
  virtual bool GestioneBarcodeUM();
  virtual QString LeggiUMBarcode(const QString& AContoTp, const QString& AConto, const QString& AProdotto,
                                 const QString& ABarcode, const QString& AIdUmAttuale);

  const TXDatiTerminale& DatiTerminale() const { return datiTerminale_; }

 private:
  bool CaricaGestoreTerminale();
  QStringList LeggiCodiciUsati(int Tipo, const QString& Licenza);
  void ScaricaGestore();

  TXDatabase* database_ = nullptr;
  TXDatiTerminale datiTerminale_;
};

extern TDMIBPos* DMIBPos;

inline constexpr const char* kDMIBPosClassName = "TDMIBPos";

TDMIBPos* CreaDMIBPos(QObject* owner);

// The terminal configuration file: "<custom>Barcode/<computer>_<user>_BCODE.cfg",
// else "<custom>Barcode/<computer>_BCODE.cfg" (returned whether it exists or not).
QString NomeFileCfgTerminale();

// The driver's file in the administrator's folder for a "Modulo" value, or
// empty when there is no such folder or the value is not a bare file name.
QString PercorsoGestoreTerminale(const QString& modulo);
