/*
 * Sends an e-mail either by handing it to the desktop's mail program or by an SMTP transfer
 * through libcurl. The factory reads the user's settings, creates the matching sender and fills in
 * the standing cc and bcc; the caller then adds recipients, subject, body and attachments and
 * calls Send. The SMTP route checks account, addresses and attachments before it touches the
 * network, then builds headers and MIME parts and runs one blocking transfer. A failure comes back
 * as false with its text in LastError; for a failed transfer, MessaggioErroreSmtp derives that
 * text from libcurl's result and the reply lines collected meanwhile.
 */
#include "framework/printing/XMessageEmail.h"

#include "framework/printing/MailClientLauncher.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <mutex>

// Appends to what the list already holds and keeps duplicates. With ";" the text "a; ;b" adds "a"
// and "b": the blank piece is dropped after trimming. An empty separator means the text is a
// single item, because splitting on an empty string would cut it into characters.
void TXStringListCaller::AddStrings(const QString& text, const QString& separator) {
  if (separator.isEmpty()) {
    if (!text.trimmed().isEmpty()) Add(text.trimmed());
    return;
  }
  for (const QString& piece : text.split(separator)) {
    const QString item = piece.trimmed();
    if (!item.isEmpty()) Add(item);
  }
}

void TXCustomMessageSender::Clear() {
  oggetto_.clear();
  messaggio_.clear();
  lastError_.clear();
  allegati_.Clear();
}

// Extends the base version, which must still be called for subject, body, attachments and last
// error. The standing cc and bcc that CreateSender put in are emptied too, while an SMTP sender's
// account stays, so the sender can be filled again.
void TXCustomMessageEmailSender::Clear() {
  TXCustomMessageSender::Clear();
  a_.Clear();
  cc_.Clear();
  ccn_.Clear();
  confermaLettura_ = false;
}

namespace {

// The message of a sender, handed to the desktop's mail program.
bool ApriProgrammaPosta(TXCustomMessageEmailSender& s, QString& errore) {
  // The lists are handed over as they stand: an attachment still carries its "|" and shown name,
  // and addresses are neither reduced nor checked at this point.
  TXMessaggioPosta m;
  m.A = s.A().Lista();
  m.CC = s.CC().Lista();
  m.CCN = s.CCN().Lista();
  m.Oggetto = s.Oggetto();
  m.Corpo = s.Messaggio();
  m.Allegati = s.Allegati().Lista();
  return MailClientLauncher::Launch(m, &errore);
}

}  // namespace

// LastError is written on failure alone, so the return value has to be looked at first: after a
// success it may still hold an earlier text.
bool TXMessageEmailMapiSender::SendFromInterface() {
  QString errore;
  if (ApriProgrammaPosta(*this, errore)) return true;
  SetLastError(errore);
  return false;
}

// Takes the same route as the MAPI kind; a change in how the message is handed over belongs in
// ApriProgrammaPosta, which serves both.
bool TXMessageEmailOleSender::SendFromInterface() {
  QString errore;
  if (ApriProgrammaPosta(*this, errore)) return true;
  SetLastError(errore);
  return false;
}

// Looks for the last "<" and the last ">", so brackets inside the display name do no harm: "Nome
// <interno> <indirizzo>" gives "indirizzo". Without a pair in the right order the trimmed text
// comes back unchanged, which is why callers here still pass the result to the validity check.
QString IndirizzoEmail(const QString& item) {
  const QString t = item.trimmed();
  const int open = t.lastIndexOf(QLatin1Char('<'));
  const int close = t.lastIndexOf(QLatin1Char('>'));
  if (open >= 0 && close > open) return t.mid(open + 1, close - open - 1).trimmed();
  return t;
}

// Checks the form alone: one "@" with at least one allowed character on each side. A domain
// without a dot passes, an empty text does not. Display names must be stripped with IndirizzoEmail
// first, since "<" and blanks are refused.
bool IndirizzoEmailValido(const QString& addr) {
  // One mailbox: no blanks or line breaks, and nothing a mail program reads
  // as a link of its own ("mailto:", "?attach=", "&cc=").
  static const QRegularExpression re(QStringLiteral("^[^\\s<>@,;:?&\"]+@[^\\s<>@,;:?&\"]+$"));
  return re.match(addr).hasMatch();
}

QString NomeAllegato(const QString& nome, const QString& percorso) {
  // As the subject: a line break or a control character would end the
  // part's header line and start one of its own.
  const auto pulito = [](const QString& s) {
    // A run of such characters becomes a single space: "a", CR, LF, "b" gives "a b". The final
    // trim leaves nothing of a name made up of control characters, which triggers the fallback
    // below.
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
      if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
        if (!out.endsWith(QLatin1Char(' '))) out += QLatin1Char(' ');
      } else {
        out += c;
      }
    }
    return out.trimmed();
  };
  // The file's own name goes through the same cleaning, as some file systems allow control
  // characters in names.
  const QString shown = pulito(nome);
  return shown.isEmpty() ? pulito(QFileInfo(percorso).fileName()) : shown;
}

namespace {

// libcurl's global setup must come before the first handle; call_once keeps two threads that send
// for the first time together from running it twice.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An empty text counts as ASCII, so an empty subject stays a plain empty header.
bool IsAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > 0x7e || c.unicode() < 0x20) return false;
  return true;
}

// A header text: plain when it is printable ASCII, else an encoded word.
// Line breaks never reach a header (they would start a header of their own).
QByteArray HeaderText(QString s) {
  // Breaks are replaced before the ASCII test, so a two-line subject can still go out as plain
  // text. Other control characters, such as a tab, fail the test and lead to the encoded form.
  // "Città" becomes "=?UTF-8?B?Q2l0dMOg?=".
  s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (IsAscii(s)) return s.toLatin1();
  return "=?UTF-8?B?" + s.toUtf8().toBase64() + "?=";
}

// Writes a list item as a header needs it: the name, encoded if necessary, then the address in
// brackets. Quotes around the name are removed, so they don't end up inside an encoded word. An
// item that starts with "<" or has no brackets gives the bare address.
QByteArray AddressHeader(const QString& item) {
  const QString addr = IndirizzoEmail(item);
  const QString t = item.trimmed();
  const int open = t.lastIndexOf(QLatin1Char('<'));
  const QString name = open > 0 ? t.left(open).trimmed().remove(QLatin1Char('"')) : QString();
  if (name.isEmpty()) return addr.toLatin1();
  return HeaderText(name) + " <" + addr.toLatin1() + ">";
}

bool IsValidAddress(const QString& addr) { return IndirizzoEmailValido(addr); }

// Owns what a transfer allocates, so each early return in Send releases it. The option calls don't
// copy the two lists or the MIME tree, hence they must live until the transfer is over; the easy
// handle is closed last because the MIME tree was created from it.
struct CurlHandles {
  CURL* curl = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* rcpt = nullptr;
  ~CurlHandles() {
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
    if (rcpt) curl_slist_free_all(rcpt);
    if (curl) curl_easy_cleanup(curl);
  }
};

// The server's lines as they arrive: the last refusal (4xx or 5xx) is kept,
// else the last line. Only what the server sent, never what was sent to it.
struct RisposteServer {
  // A later refusal replaces an earlier one; rifiuto stays empty when the server refused nothing.
  QString ultima, rifiuto;
  // Static because libcurl takes a plain C function; self is the object set with
  // CURLOPT_DEBUGDATA. The data has no terminating zero, so its size is passed on, and the
  // callback has to return 0.
  static int Raccogli(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    // Outgoing commands arrive through this same callback, the login among them; this test keeps
    // them from being stored.
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* r = static_cast<RisposteServer*>(self);
    for (const QString& riga : QString::fromUtf8(data, qsizetype(size)).split(QLatin1Char('\n'))) {
      const QString t = riga.trimmed();
      if (t.isEmpty()) continue;
      r->ultima = t;
      // "550 User unknown" is kept as a refusal, "250 OK" is not. Of a reply spread over several
      // lines, the last one remains.
      if (t.size() >= 3 && (t.at(0) == QLatin1Char('4') || t.at(0) == QLatin1Char('5')) && t.at(1).isDigit())
        r->rifiuto = t;
    }
    return 0;
  }
};

}  // namespace

// Works in two steps: libcurl codes that point to one cause choose the text at once, and the rest
// are judged by server code, then by the refused command, then by the kind of connection error.
// The order matters: a 552 given in answer to MAIL is reported as a size problem, not as a refused
// sender.
QString MessaggioErroreSmtp(int codiceCurl, const QString& dettaglio, int codiceServer, const QString& rispostaServer,
                            TXMessageSmtpTipoSicurezza sicurezza, bool credenziali) {
  // libcurl begins its text with the refused command, as in "RCPT failed: 550", which tells which
  // phase the send had reached.
  const auto fase = [&dettaglio](const char* comando) {
    return dettaglio.startsWith(QLatin1String(comando), Qt::CaseInsensitive);
  };
  const QString opzioni = QStringLiteral(" in Opzioni > Email");
  QString why;
  switch (codiceCurl) {
    // This result needs STARTTLS to be mandatory, which Send asks for with tsTLS or with
    // credentials; so the second text can name user and password as the reason.
    case CURLE_USE_SSL_FAILED:
      // Only the choice that differs from the one that failed is proposed.
      why = sicurezza == tsTLS ? QStringLiteral(
                                     "il server non offre la connessione cifrata STARTTLS della sicurezza \"TLS\". "
                                     "Scegliere la sicurezza \"SSL\" con la porta indicata dal fornitore (di solito "
                                     "465)") +
                                     opzioni
                               : QStringLiteral(
                                     "il server non offre la connessione cifrata STARTTLS, necessaria per inviare "
                                     "utente e password. Scegliere la sicurezza \"SSL\" con la porta indicata dal "
                                     "fornitore (di solito 465)") +
                                     opzioni;
      break;
    case CURLE_SSL_CONNECT_ERROR:
      why = sicurezza == tsSSL
                ? QStringLiteral(
                      "connessione cifrata \"SSL\" non riuscita: se il fornitore indica STARTTLS, "
                      "scegliere la sicurezza \"TLS\" con la sua porta (di solito 587)") +
                      opzioni
                : QStringLiteral(
                      "connessione cifrata non riuscita: se il fornitore indica una connessione cifrata "
                      "dal primo byte, scegliere la sicurezza \"SSL\" con la sua porta (di solito 465)") +
                      opzioni;
      break;
    case CURLE_LOGIN_DENIED:
      why = QStringLiteral("il server ha rifiutato l'autenticazione: controllare utente e password") + opzioni;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      why = QStringLiteral("certificato del server non valido: controllare il nome del server") + opzioni +
            QStringLiteral(" e il file delle autorità di certificazione");
      break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      why = QStringLiteral("server non raggiungibile: controllare il nome del server e la porta") + opzioni +
            QStringLiteral(" e la connessione di rete");
      break;
    case CURLE_OPERATION_TIMEDOUT:
      why = QStringLiteral(
                "il server non ha risposto in tempo: controllare la connessione di rete, il nome del "
                "server e la porta") +
            opzioni;
      break;
    case CURLE_FILESIZE_EXCEEDED:
      why = QStringLiteral("il messaggio supera la dimensione accettata dal server: ridurre gli allegati");
      break;
    default: break;
  }
  // Each case above sets a text, so this point is reached with codes that fell to the default.
  if (why.isEmpty()) {
    if (codiceServer == 552)
      why = QStringLiteral("il messaggio supera la dimensione accettata dal server: ridurre gli allegati");
    else if (codiceServer == 530 || codiceServer == 534 || codiceServer == 535)
      why = credenziali
                ? QStringLiteral("il server ha rifiutato l'autenticazione: controllare utente e password") + opzioni
                : QStringLiteral("il server chiede l'autenticazione: indicare utente e password") + opzioni;
    else if (fase("MAIL"))
      why = QStringLiteral("il server ha rifiutato il mittente: controllare l'indirizzo del mittente") + opzioni +
            QStringLiteral(" (il server può accettare solo gli indirizzi del proprio account)");
    else if (fase("RCPT"))
      why = QStringLiteral("il server ha rifiutato un destinatario: controllare gli indirizzi dei destinatari");
    else if (fase("DATA") || codiceCurl == CURLE_WEIRD_SERVER_REPLY)
      why = QStringLiteral(
          "il server ha rifiutato il messaggio: controllare il contenuto e gli allegati, o "
          "chiedere al fornitore del servizio di posta");
    else if (codiceCurl == CURLE_SEND_ERROR || codiceCurl == CURLE_RECV_ERROR || codiceCurl == CURLE_GOT_NOTHING)
      why = QStringLiteral("connessione interrotta dal server: controllare la sicurezza e la porta") + opzioni;
    else
      why = QStringLiteral("errore di comunicazione con il server di posta: controllare le impostazioni") + opzioni;
  }
  QString text = QStringLiteral("Invio email non riuscito: %1.").arg(why);
  // The reply is inserted into a string of its own, so a "%1" in the server's words or in the text
  // before it isn't taken for a placeholder.
  if (!rispostaServer.isEmpty()) text += QStringLiteral(" Risposta del server: \"%1\".").arg(rispostaServer);
  return text;
}

// Blocks the calling thread until the transfer ends or times out. The checks stop at the first
// problem, and one bad address or missing attachment cancels the send for all recipients.
bool TXMessageEmailSmtpSender::Send() {
  SetLastError(QString());
  const TXMessageSmtpConfigCaller& c = config_;
  if (c.Host.trimmed().isEmpty()) {
    SetLastError(QStringLiteral("Server SMTP non indicato nelle impostazioni email."));
    return false;
  }
  const QString from = IndirizzoEmail(c.EMailMittente);
  if (!IsValidAddress(from)) {
    SetLastError(QStringLiteral("Indirizzo del mittente non valido o non indicato nelle impostazioni email."));
    return false;
  }
  // The envelope decides who receives the message. The bcc addresses go in here and get no header
  // below, so the other recipients don't see them.
  QStringList envelope;
  for (TXStringListCaller* list : {&A(), &CC(), &CCN()})
    for (const QString& item : list->Lista()) {
      const QString addr = IndirizzoEmail(item);
      if (!IsValidAddress(addr)) {
        SetLastError(QStringLiteral("Indirizzo email non valido: %1").arg(item.simplified()));
        return false;
      }
      envelope << addr;
    }
  if (envelope.isEmpty()) {
    SetLastError(QStringLiteral("Nessun destinatario indicato per l'email."));
    return false;
  }
  struct Attachment {
    QByteArray path, name;
  };
  std::vector<Attachment> attachments;
  for (const QString& item : Allegati().Lista()) {
    // Splits at the first "|": "/tmp/a.pdf|Listino.pdf" gives the path "/tmp/a.pdf" and the shown
    // name "Listino.pdf". Without a bar the name is taken from the path.
    const int bar = item.indexOf(QLatin1Char('|'));
    const QString path = bar >= 0 ? item.left(bar) : item;
    const QString name = NomeAllegato(bar >= 0 ? item.mid(bar + 1) : QString(), path);
    // isFile also turns down a directory.
    if (!QFileInfo(path).isFile()) {
      SetLastError(QStringLiteral("Allegato non trovato: %1").arg(path));
      return false;
    }
    attachments.push_back({QFile::encodeName(path), name.toUtf8()});
  }

  InitCurlOnce();
  CurlHandles h;
  h.curl = curl_easy_init();
  if (!h.curl) {
    SetLastError(QStringLiteral("Impossibile preparare l'invio dell'email."));
    return false;
  }
  CURL* curl = h.curl;
  const bool implicitTls = c.TipoSicurezza == tsSSL;
  // A port above zero is used as given, whatever the security; 465 or 25 steps in for zero or
  // less.
  const QByteArray url = QByteArray(implicitTls ? "smtps://" : "smtp://") + c.Host.trimmed().toUtf8() + ":" +
                         QByteArray::number(c.Port > 0 ? c.Port : (implicitTls ? 465 : 25));
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  // Credentials are only sent over an encrypted connection.
  const bool credentials = !c.UserId.isEmpty() || !c.Password.isEmpty();
  if (!implicitTls)
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     (c.TipoSicurezza == tsTLS || credentials) ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
  // The two checks complement each other: the first verifies the chain up to a known authority,
  // the second that the certificate was issued for this host name.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const QByteArray caFile = QFile::encodeName(c.FileAutoritaCertificati);
  if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
  const QByteArray user = c.UserId.toUtf8(), password = c.Password.toUtf8();
  if (credentials) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
  }
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // With 60 seconds the connection gets 60 and the whole send 120, upload of the attachments
  // included. Zero or less gives the same two values.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(c.TimeoutSecondi > 0 ? c.TimeoutSecondi : 60));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(c.TimeoutSecondi > 0 ? 2 * c.TimeoutSecondi : 120));
  const QByteArray mailFrom = "<" + from.toUtf8() + ">";
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
  // Each append copies its string, so the temporary may go; the list itself has to outlive the
  // transfer, and h holds it.
  for (const QString& addr : envelope) h.rcpt = curl_slist_append(h.rcpt, ("<" + addr.toUtf8() + ">").constData());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, h.rcpt);

  // The returned pointer must be stored: the first append creates the list.
  auto header = [&h](const QByteArray& line) { h.headers = curl_slist_append(h.headers, line.constData()); };
  const QString sender =
      c.NomeMittente.trimmed().isEmpty() ? from : QStringLiteral("%1 <%2>").arg(c.NomeMittente.trimmed(), from);
  header("From: " + AddressHeader(sender));
  auto join = [](const QStringList& items) {
    QByteArrayList out;
    for (const QString& i : items) out << AddressHeader(i);
    return out.join(", ");
  };
  if (A().Count() > 0) header("To: " + join(A().Lista()));
  if (CC().Count() > 0) header("Cc: " + join(CC().Lista()));
  header("Subject: " + HeaderText(Oggetto()));
  // This Qt format writes English day and month names whatever the user's language, as mail
  // headers require.
  header("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
  if (ConfermaLettura()) {
    header("Disposition-Notification-To: " + from.toUtf8());
    header("Return-Receipt-To: " + from.toUtf8());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, h.headers);

  h.mime = curl_mime_init(curl);
  curl_mimepart* body = curl_mime_addpart(h.mime);
  // The body is added first so that mail programs show it ahead of the attachments.
  // Quoted-printable keeps accented letters and long lines within what any mail server carries.
  const QByteArray text = Messaggio().toUtf8();
  curl_mime_data(body, text.constData(), size_t(text.size()));
  curl_mime_type(body, "text/plain; charset=UTF-8");
  curl_mime_encoder(body, "quoted-printable");
  for (const Attachment& a : attachments) {
    curl_mimepart* part = curl_mime_addpart(h.mime);
    // The content is read during the transfer, so the file must stay in place until then. The
    // shown name has to be set after this call, which sets the name to the path's last part.
    curl_mime_filedata(part, a.path.constData());
    curl_mime_filename(part, a.name.constData());
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, h.mime);

  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  RisposteServer risposte;
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &RisposteServer::Raccogli);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &risposte);
  // Without verbose mode libcurl doesn't call the debug function, and no server reply would be
  // collected.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  const CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    const QString detail = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    long codice = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &codice);
    // The code is taken from the stored refusal when there is one: "550 5.1.1 ..." gives 550.
    // Otherwise libcurl's last response code is used, which is 0 if the server never answered.
    const QString risposta = risposte.rifiuto.isEmpty() ? QString() : risposte.rifiuto;
    SetLastError(MessaggioErroreSmtp(int(rc), detail, risposta.isEmpty() ? int(codice) : risposta.left(3).toInt(),
                                     risposta, c.TipoSicurezza, credentials));
    return false;
  }
  return true;
}

// Copies the settings into the new sender, so later changes to them don't reach it. Timeout and
// certificate file aren't among the copied values and keep the defaults of the account structure.
std::unique_ptr<TXCustomMessageEmailSender> TXMessageEmailMapiSenderFactory::CreateSender() {
  const TXMessageEmailMapiConfigFactory& s = XMessageEmailConfig();
  std::unique_ptr<TXCustomMessageEmailSender> sender;
  switch (s.FEmailType) {
    case etOle: sender = std::make_unique<TXMessageEmailOleSender>(); break;
    case etSmtp: {
      auto smtp = std::make_unique<TXMessageEmailSmtpSender>();
      TXMessageSmtpConfigCaller& c = smtp->Configurazione();
      c.Host = s.FHost;
      c.Port = s.FPort;
      c.UserId = s.FUserId;
      c.Password = s.FPassword;
      c.NomeMittente = s.FNomeMittente;
      c.EMailMittente = s.FEMailMittente;
      c.TipoSicurezza = s.FTipoSicurezza;
      sender = std::move(smtp);
      break;
    }
    default: sender = std::make_unique<TXMessageEmailMapiSender>(); break;
  }
  // The standing addresses go in first; what the caller adds later is appended after them.
  if (!s.FEmailCC.isEmpty()) sender->CC().AddStrings(s.FEmailCC, QStringLiteral(";"));
  if (!s.FEmailCCN.isEmpty()) sender->CCN().AddStrings(s.FEmailCCN, QStringLiteral(";"));
  return sender;
}
