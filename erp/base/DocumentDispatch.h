#pragma once
// The document dispatch rules (TDMIBIdm): who receives a document of a type
// by e-mail (IDMCliFor), which copy goes by e-mail instead of paper, whether a
// document was already sent (IDMRegistroEmail), which mail service the
// company uses (IDMCfgParametri row 1, per-user folders in IDMCfgUtenti). One
// instance, DMIBIdm, created with the base business modules through the
// data-module substitution (CreaDMIBIdm).
//
// TDMIEBAS prepares and sends one e-mail of the web shops with the mail
// settings of their configuration records; it never raises.
//
// The optional run-time package the dispatch module could load is outside the
// system: nothing is loaded.

#include <QList>
#include <QString>

#include "framework/shell/XDataModule.h"

class TXDatabase;
class TXInviaDocEMail;

// What a recipient look-up asks for: FlTipoRecapito 0 the address, 1 the copy addresses.
struct TParamCercaRecapitiInvioMassivo {
  QString IdContoTp;
  QString IdConto;
  int IdDestinazione = 0;
  int FlTipoDocumento = 0;
  int FlTipoRecapito = 0;
};

class TDMIBIdm : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBIdm(QObject* owner = nullptr);
  ~TDMIBIdm() override;

  // The company connection (null: the session's "GlobalDatabase").
  void SetDatabase(TXDatabase* db) { database_ = db; }
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The destination's own rule before the account's default one, the
  // document type's before every document's; empty when none or blank.
  virtual QString CercaRecapito(const TParamCercaRecapitiInvioMassivo& P);
  // The base rules' e-mail list check.
  virtual bool TestIndirizzo(const QString& vCampo);
  // The folders of the produced files and of the fax sending: the service's,
  // replaced by the current user's when set.
  virtual void SetPathDocumenti(TXInviaDocEMail* XInviaEmail);
  // Whether a copy of the document is printed (kinds 0, 1, 3, 4; others true).
  virtual bool CheckDatiPerStampa(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione, int TipoCopia,
                                  int TipoDocumento, int KDocumento, int TipoStampa);
  // Some rule in use names a recipient of the account for the type.
  virtual bool CliForRecapitoIDM(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione,
                                 int TipoDocumento);
  // The recipient, else the account's EMail, else its EMailPEC.
  virtual QString GetIndirizzoEMail(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione,
                                    int TipoDocumento);
  // The copy addresses of the rule; no fall-back.
  virtual QString GetIndirizzoEMailCC(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione,
                                      int TipoDocumento);
  // The service of row 1 (0 MAPI, 1 SMTP, 2 mail client); raises without the row.
  virtual int GetTipoInvioEMail();
  // Services 0 and 2 go at once; SMTP asks "Conferma invio ?".
  virtual bool CheckInvioEMail();
  // A deleted document's register rows: when any of the keys was sent, all
  // their register keys are negated. Keys: KDocumento when not 0 or the list
  // is empty, else the list.
  virtual void CheckRifDocIDM(int TipoDocumento, int KDocumento, const QList<int>& ListaKDoc);
  virtual void SetKRegistroMailDocEliminato(int TipoDocumento, int KDocumento, const QList<int>& ListaKDoc);
  virtual bool InvioEMailMassivoConsentito();

  // The same with the keys as a comma-separated text ("12,15"); anything
  // but whole numbers is refused.
  void CheckRifDocIDM(int TipoDocumento, int KDocumento, const QString& ListaKDoc);
  void SetKRegistroMailDocEliminato(int TipoDocumento, int KDocumento, const QString& ListaKDoc);

 protected:
  friend TDMIBIdm* CreaDMIBIdm(QObject* owner);
  virtual void XDataModuleCreate() {}
  virtual void XDataModuleDestroy() {}

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMIBIdm* DMIBIdm;
inline constexpr const char* kDMIBIdmClassName = "TDMIBIdm";
// Creates the module through the substitution registry and sets DMIBIdm.
TDMIBIdm* CreaDMIBIdm(QObject* owner);

// The keys a register statement names (the list rule above).
QList<int> ChiaviRegistroDocumenti(int KDocumento, const QList<int>& ListaKDoc);
// A comma-separated list of whole numbers; raises on anything else.
QList<int> ChiaviDaTesto(const QString& ListaKDoc);

// ---------------------------------------------------------------------------

// One e-mail of the web shops.
struct TEBASDatiInvio {
  QString IndirizzoA;
  QString IndirizzoCC;
  QString Oggetto;
  QString Messaggio;
  QString Allegato;      // ";"-separated attachment items ("path|name")
  QString MessaggioErr;  // out: why it was not sent
  QString ModuloEC;      // "EB2B" or "EB2C"
};

// The mail settings of one send.
struct TLocalEmailConfig {
  qint16 TipoServizioEmail = -1;
  QString HostSMTP;
  int PortaSMTP = 25;
  QString UserIdSMTP;
  QString PasswordSMTP;
  QString UserDescrSMTP;
  QString FromAddressSMTP;
  bool FlConfermaLettura = false;
};

class TDMIEBAS : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIEBAS(QObject* owner = nullptr);
  ~TDMIEBAS() override;
  // True when the e-mail went out; otherwise MessaggioErr says why.
  virtual bool EBAS_PreparaInvioEMail(TEBASDatiInvio& DatiInvio);
  // The settings of a web-shop module (service -1 for any other module).
  virtual TLocalEmailConfig LeggiConfigurazioneEMail(const QString& ModuloEC);
};

extern TDMIEBAS* DMIEBAS;
inline constexpr const char* kDMIEBASClassName = "TDMIEBAS";
TDMIEBAS* CreaDMIEBAS(QObject* owner);
