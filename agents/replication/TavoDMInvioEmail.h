#pragma once
// One e-mail of the agents module: the sender's settings from the company's
// e-mail service tables (IDMCfgParametri row 1, the user's IDMCfgUtenti row)
// or from the caller, a mail-merge list from a per-document-type settings
// file ("Email-fax/<name>" of the custom folder), the "[Name]" placeholders
// replaced in subject and body, and the send through the printing layer's
// SMTP sender.
//
// Service kind 1 sends through SMTP; kinds 0 (MAPI) and 2 (mail client) open
// the desktop's mail program on the message, and the user sends it from
// there; any other kind raises "Tipo servizio email [n] non gestito!". Security: "user:TLS" asks STARTTLS,
// "user:SSL" TLS from the start; without a keyword a password still forces
// STARTTLS (the sender refuses to send it in clear). A refused send is shown
// as information through the message box and does not raise; the password is
// never part of a message.

#include <QObject>
#include <QString>
#include <QStringList>

class TXDatabase;

class TFTavoDMInvioEmail : public QObject {
  Q_OBJECT
 public:
  // Works on the session's "GlobalDatabase" (or `database` when given).
  explicit TFTavoDMInvioEmail(QObject* owner = nullptr, TXDatabase* database = nullptr);

  virtual void InvioEmail(bool AFlLeggoConfig);
  // Subject and body from IDMTestiInvio; nothing changes when not found.
  void LeggoTestoInvio(const QString& AIdTesto);

  int TipoServizio = 1;
  int TipoServizioManuale = -1;
  QString HostSMTP;
  int PortaSMTP() const { return FPortaSMTP; }
  void SetPortaSMTP(int porta) { FPortaSMTP = porta <= 0 ? 25 : porta; }
  QString UserSMTP;
  QString PasswordSMTP;
  QString UserDescrittivoSMTP;
  QString FromAddressSMTP;
  QString Oggetto() const { return FOggetto.isEmpty() ? QStringLiteral("Documenti ") : FOggetto; }
  void SetOggetto(const QString& v) { FOggetto = v; }
  QString Corpo;
  QString EmailC, EmailCC, EmailCCN;
  QString FileAllegato;  // paths separated by ";"
  bool FlConfermaLettura = false;
  // The settings file's full path when it exists, else empty.
  QString NomeTipoDocumento() const;
  void SetNomeTipoDocumento(const QString& nome) { FNomeTipoDocumento = nome; }
  int FlTipoDocumento = -1;
  QString KChiaveDoc;
  bool FlVisualizzaOutlook = false;
  int FlTipoCorpoOutlook = 1;
  // A private mail server's certificate authority (empty: the system's).
  QString FileAutoritaCertificati;

  const QStringList& ListaCampiMailMerge() const { return FListaCampiMailMerge; }

 protected:
  void LeggoConfigurazioneEmail();
  void PreparaCampiMailMerge();

 private:
  TXDatabase& Database() const;
  TXDatabase* database_ = nullptr;
  int FPortaSMTP = 25;
  QString FOggetto;
  QString FNomeTipoDocumento;
  QStringList FListaCampiMailMerge;
};

// Every "[Name]" of the list's Name=Value lines replaced, in list order,
// case-sensitive; replaced values are not searched again.
QString SostituisciCampiMailMerge(const QString& testo, const QStringList& campi);
// Tabs to blanks, then trimmed.
QString PulisciTesto(const QString& testo);
