#pragma once
// The agents module's data module: the module configuration (reread on every
// agents menu choice), the hooks the device-data import calls while it turns
// a device's staged data into ERP data, and the three in-memory lists of
// what one synchronisation run imported, which the closing reports print.
// One instance per program run (CreaDMAgenti, through the data-module
// registry).
//
// The hooks run inside the import's transactions on the company connection.
// Those that swallow failures run their database work under a savepoint, so
// a swallowed error never aborts the import's PostgreSQL transaction.

#include "framework/data/XDatabase.h"
#include "framework/shell/XDataModule.h"

#include <QDateTime>
#include <QString>
#include <functional>

class TDataSet;
class TXCustomClientDataSet;

// The agents module configuration (section "SFVB", number "51").
struct TSFVB51_Config {
  int FlStampaIncassi = 1;
  int FlStampaClientiNuovi = 0;
  int FlStampaElencoDocumenti = 0;
  int FlTipoLav = 0;  // 0 printer, 1 PDF by e-mail, 2 both
  int FlArchiviazione = 0;
  QString HostSMTP;
  int PortaSMTP = 25;
  QString UserIdSMTP;
  QString PasswordSMTP;  // kept in memory only, never logged
  QString UserDescrSMTP;
  QString FromAddressSMTP;
  QString AAddressSMTP;
  QString CCAddressSMTP;
  QString CCNAddressSMTP;
};
extern TSFVB51_Config SFVB51_Config;
// "FlDisabilitaCalPro" of SFVB 50 and "FlAbilitaBeVi" of SFVR 01.
extern int FlDisabilitaCalPro;
extern int FlAbilitaBeVi;

// One collection of the closing report, as the import hands it over.
struct TRStampaIncasso {
  QString IdDispositivo, IdAgente1, IdAgente2, IdCliente, TipoDoc;
  int FlTipoOrigine = 0;
  QString NumDocumento;
  QDateTime DataDocumento, DataMovimento;
  QString NumDocIncasso;
  long double Incasso = 0;
  int FlTipoIncasso = 0;
};

class TFXzqvAgentiDMAgenti : public TXDataModule {
 public:
  static inline const QString kNomeClasse = QStringLiteral("TFXzqvAgentiDMAgenti");
  static inline const QString kServizioSeriale = QStringLiteral("{00001101-0000-1000-8000-00805F9B34FB}");

  // Works on the session's "GlobalDatabase" (or `database` when given).
  explicit TFXzqvAgentiDMAgenti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TFXzqvAgentiDMAgenti() override;

  TXDatabase& Database() const;

  // The two switches, then the fourteen options of SFVB 51 in the record's
  // order, through the base module's configuration query.
  void LeggeConfigurazione();
  // Closes and reopens the three lists (collections with their placeholder
  // row, new customers, documents), so each starts empty.
  void AproTabelleStampa();
  void ChiudoTabelleStampa();

  // A known customer ("CL" staged row) updated from its staged row, or its
  // delivery address when the staged IdDestinazione is not 0; the staged row
  // is deleted in any case. Failures reach the import.
  void AggiornaAnagraficaCliente(TDataSet* AClienteSrc, TDataSet* AClienteDst, TDataSet* ADestinazioneDst);
  // The serial number of a generated delivery-note or invoice row.
  void AggiornaRigaMatricola(int ATipoDoc, TDataSet* ADST, TDataSet* ADSR, TDataSet* ADSM, TDataSet* ARigaApp);
  // Archives the signature of the device's staged head AKTestaOri for the
  // generated head (its key in field ACampoDest of ADST). A failure never
  // stops the import (the document goes on without its signature): it
  // answers false, with the text in `errore` when given.
  bool ArchiviazioneFirma(const QString& AIdDispositivo, int ATipoDoc, int AKTestaOri, const QString& ACampoDest,
                          TDataSet* ADST, QString* errore = nullptr);
  void PostClienteNuovo(const QString& AIdAgente, const QString& AIdDispositivo, TDataSet* ADati);
  // The electronic-invoicing address ("Recapito" of ASrc) of a new customer,
  // unless the customer has one. A failure answers false, as the signature's.
  bool PostClienteNuovoRecapitoSDI(const QString& AIdAgente, const QString& AIdDispositivo, TDataSet* ADati,
                                   TDataSet* ASrc, QString* errore = nullptr);
  void PostNuovoDocumento(const QString& AIdAgente, const QString& AIdDispositivo, int ATipoDoc, const QString& ARagSoc,
                          TDataSet* ADati, TDataSet* ATesta);
  void PostIncasso(const TRStampaIncasso& ADati);
  // The service identifier of a device's printer.
  QString AggiornaServizioUUID(const QString& AIdDispositivo, int ATipoStampante) const;
  void EliminazioneDBConcentratore() {}
  // The closing reports of a run, in this order: collections
  // (FlStampaIncassi), new customers, documents, each when its switch is 1;
  // FlTipoLav 0 printer, 1 PDF mailed to the office, 2 both. Automatic runs
  // print without dialogs. Nothing raised by a report, its PDF or its mail
  // reaches the caller.
  void StampeChiusura(bool AFlAuto);
  void StampaElencoIncassi(bool AFlAuto);
  void StampaElencoClientiNuovi(bool AFlAuto);
  void StampaElencoDocumenti(bool AFlAuto);
  // The closing mail (SMTP, the agents module's account and recipients);
  // nothing is sent without recipient or server; failures are swallowed.
  void InviaEmailChiusura(const QString& AAllegato, const QString& ACorpo);
  // A private mail server's certificate authority for the closing mail.
  QString FileAutoritaCertificatiChiusura;
  // The text of a document type in the documents list ("DDT ", ...).
  static QString DsTipoDocumento(int tipo);

  // ---- components
  TXCustomClientDataSet* cdsTavoIncassi = nullptr;
  TXCustomClientDataSet* ElencoClientiNuoviFDM = nullptr;
  TXCustomClientDataSet* ElencoDocumentiFDM = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

// The program-wide agents module (null until CreaDMAgenti).
extern TFXzqvAgentiDMAgenti* FXzqvAgentiDMAgenti;
TFXzqvAgentiDMAgenti* CreaDMAgenti(QObject* owner);
