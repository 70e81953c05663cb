#pragma once
// The senders of e-mail: one class per kind of sender, the message's lists
// and the SMTP account. SMTP sends through libcurl; the MAPI and mail-client
// kinds open the desktop's mail program on the message (MailClientLauncher.h)
// and answer whether it started; without one the send fails with a message
// that points to SMTP.
//
// Security of SMTP: implicit TLS (tsSSL) or STARTTLS (tsTLS) as chosen; with a
// user or a password STARTTLS is required even when no security is chosen, so
// credentials never travel in clear. Server certificates are always verified.
// The password is never part of a message or a log.

#include <QString>
#include <QStringList>
#include <memory>

#include "framework/shell/XMessageEmailConfig.h"

// A list of texts of a message (attachments, to, cc, bcc).
class TXStringListCaller {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  QString Items(int index) const { return items_.value(index); }
  void Add(const QString& text) { items_.append(text); }
  // Adds each non-empty, trimmed piece of a list separated by Separator.
  void AddStrings(const QString& text, const QString& separator);
  void Clear() { items_.clear(); }
  const QStringList& Lista() const { return items_; }

 private:
  QStringList items_;
};

class TXCustomMessageSender {
 public:
  virtual ~TXCustomMessageSender() = default;

  QString Oggetto() const { return oggetto_; }
  void SetOggetto(const QString& v) { oggetto_ = v; }
  QString Messaggio() const { return messaggio_; }
  void SetMessaggio(const QString& v) { messaggio_ = v; }
  // Items are a file's full path, optionally followed by "|" and the name
  // the attachment is shown under.
  TXStringListCaller& Allegati() { return allegati_; }
  QString LastError() const { return lastError_; }

  // Empties subject, body, lists and the last error.
  virtual void Clear();
  // The message's generic send: true when it went out; else LastError says why.
  virtual bool Send() = 0;

 protected:
  void SetLastError(const QString& e) { lastError_ = e; }

 private:
  QString oggetto_, messaggio_, lastError_;
  TXStringListCaller allegati_;
};

class TXCustomMessageEmailSender : public TXCustomMessageSender {
 public:
  TXStringListCaller& A() { return a_; }
  TXStringListCaller& CC() { return cc_; }
  TXStringListCaller& CCN() { return ccn_; }
  bool ConfermaLettura() const { return confermaLettura_; }
  void SetConfermaLettura(bool v) { confermaLettura_ = v; }
  void Clear() override;

 private:
  TXStringListCaller a_, cc_, ccn_;
  bool confermaLettura_ = false;
};

// The kinds that hand the message to the user's mail program.
class TXMessageEmailMapiSender : public TXCustomMessageEmailSender {
 public:
  bool Send() override { return SendFromInterface(); }
  bool SendFromInterface();
};

class TXMessageEmailOleSender : public TXCustomMessageEmailSender {
 public:
  bool Send() override { return SendFromInterface(); }
  bool SendFromInterface();
};

// The SMTP account a sender uses.
struct TXMessageSmtpConfigCaller {
  QString Host;
  int Port = 25;
  QString UserId;
  QString Password;
  QString NomeMittente;
  QString EMailMittente;
  TXMessageSmtpTipoSicurezza TipoSicurezza = tsNessuna;
  // A file of certificate authorities to trust instead of the system's
  // (a private mail server's own authority); empty: the system's store.
  QString FileAutoritaCertificati;
  // Seconds for the connection and for the whole send.
  int TimeoutSecondi = 60;

  void Clear() { *this = TXMessageSmtpConfigCaller(); }
};

// The user's text of a failed SMTP send: in Italian, what to check (sender
// or recipient refused, size, timeout, authentication, security, server),
// with the server's reply beside it when it gave one. codiceCurl is the
// transport's result, dettaglio its own (English) text, codiceServer and
// rispostaServer the server's last refusal (0 and empty for none).
QString MessaggioErroreSmtp(int codiceCurl, const QString& dettaglio, int codiceServer, const QString& rispostaServer,
                            TXMessageSmtpTipoSicurezza sicurezza, bool credenziali);

class TXMessageEmailSmtpSender : public TXCustomMessageEmailSender {
 public:
  TXMessageSmtpConfigCaller& Configurazione() { return config_; }
  bool Send() override;

 private:
  TXMessageSmtpConfigCaller config_;
};

class TXMessageEmailMapiSenderFactory {
 public:
  // A new sender of the kind the user's settings ask for (an unknown kind
  // gives the MAPI one), with the account and the standing cc and bcc lists.
  static std::unique_ptr<TXCustomMessageEmailSender> CreateSender();
};

// The plain address of a list item ("Nome <a@b.it>" gives "a@b.it").
QString IndirizzoEmail(const QString& item);
// An address the SMTP envelope and the desktop's mail program may carry:
// one mailbox, without blanks, line breaks, ":", "?" or "&" (a "mailto:"
// link with its "?attach=" would be read as more than an address).
bool IndirizzoEmailValido(const QString& addr);
// An attachment's shown name as a part's header carries it: line breaks and
// control characters out; empty after that, the file's own name.
QString NomeAllegato(const QString& nome, const QString& percorso);
