/*
 * Fills in one message and hands it to a desktop mail program or to the SMTP sender. InvioEmail
 * drives the rest: it can load the sender's settings from the tables, then builds the merge list,
 * fills the placeholders of subject and body and picks the sender by service kind. The object's
 * fields are the shared state, so the caller sets recipients, texts, document key and any manual
 * kind before that call. The merge list includes the sender address, which is why the settings are
 * loaded first. A failed send ends in a message box, while a missing configuration or an unknown
 * kind raises an XException.
 */
#include "agents/replication/TavoDMInvioEmail.h"

#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/printing/XMessageEmail.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XIniText.h"

// Each entry works on the result of the entries before it, so list order counts: the first entry
// of a name replaces all its placeholders and a second one finds none left. With "Nome=Rossi",
// "Gent. [Nome]" matches at 6, gives "Gent. Rossi", and the search goes on from 12.
QString SostituisciCampiMailMerge(const QString& testo, const QStringList& campi) {
  QString r = testo;
  for (const QString& riga : campi) {
    const int eq = riga.indexOf(QLatin1Char('='));
    // A line without "=" names no placeholder and is passed over.
    if (eq < 0) continue;
    const QString segnaposto = QLatin1Char('[') + riga.left(eq) + QLatin1Char(']');
    // Only the first "=" divides the line, so a value may contain others.
    const QString valore = riga.mid(eq + 1);
    // Left to right, never searching inside what was put in.
    QString out;
    int from = 0;
    for (int at = r.indexOf(segnaposto, 0, Qt::CaseSensitive); at >= 0;
         at = r.indexOf(segnaposto, from, Qt::CaseSensitive)) {
      out += r.mid(from, at - from) + valore;
      from = at + int(segnaposto.size());
    }
    // Adds the tail after the last match; with no match `from` is still 0 and the text comes back
    // whole.
    r = out + r.mid(from);
  }
  return r;
}

// Only the outer blanks and line ends go; line breaks inside a body stay.
QString PulisciTesto(const QString& testo) {
  QString r = testo;
  r.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return r.trimmed();
}

TFTavoDMInvioEmail::TFTavoDMInvioEmail(QObject* owner, TXDatabase* database) : QObject(owner), database_(database) {}

// A database given to the constructor wins. Otherwise the session is asked again on each call, so
// no pointer to its connection is kept here.
TXDatabase& TFTavoDMInvioEmail::Database() const {
  if (database_) return *database_;
  TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
  return *db;
}

QString TFTavoDMInvioEmail::NomeTipoDocumento() const {
  if (FNomeTipoDocumento.isEmpty()) return QString();
  QString nome = FNomeTipoDocumento;
  // Only a name without a suffix gets one: "ordine" becomes "ordine.cfg", while "ordine.txt" stays
  // as it is.
  if (QFileInfo(nome).suffix().isEmpty()) nome += QStringLiteral(".cfg");
  QString cartella = UtenteCorrente().Cartelle.Custom;
  cartella.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString path = QDir(cartella).filePath(QStringLiteral("Email-fax/") + nome);
  return QFileInfo::exists(path) ? path : QString();
}

void TFTavoDMInvioEmail::LeggoTestoInvio(const QString& AIdTesto) {
  QSqlQuery q = Database().ExecSQL(QStringLiteral("SELECT Oggetto, Corpo FROM IDMTestiInvio WHERE Idtesto = :Id"),
                                   {{"Id", AIdTesto}});
  // With no row the subject and body set earlier remain.
  if (!q.next()) return;
  SetOggetto(q.value(0).toString());
  Corpo = q.value(1).toString();
}

// Reads the company row first and then lays the user's row over it, so the order of the two
// queries matters. The service kind and the read confirmation come from the company row alone.
void TFTavoDMInvioEmail::LeggoConfigurazioneEmail() {
  TXDatabase& db = Database();
  QSqlQuery p = db.ExecSQL(QStringLiteral(
      "SELECT TipoServizio, HostSMTP, PortaSMTP, UserIdSMTP, PasswordSMTP, UserDescrSMTP, FromAddressSMTP, "
      "FlConfermaLettura FROM IDMCfgParametri WHERE KConfigurazione = 1"));
  if (!p.next()) throw XException(QStringLiteral("Impossibile trovare la configurazione del servizio Email."));
  TipoServizio = p.value(0).toInt();
  HostSMTP = p.value(1).toString();
  // Goes through the setter so that a missing or zero port becomes 25.
  SetPortaSMTP(p.value(2).toInt());
  UserSMTP = p.value(3).toString();
  PasswordSMTP = p.value(4).toString();
  UserDescrittivoSMTP = p.value(5).toString();
  FromAddressSMTP = p.value(6).toString();
  FlConfermaLettura = p.value(7).toInt() == 1;
  QSqlQuery u = db.ExecSQL(QStringLiteral("SELECT FlUsaSMTPBase, HostSMTP, PortaSMTP, UserIdSMTP, PasswordSMTP, "
                                          "UserDescrSMTP, FromAddressSMTP FROM IDMCfgUtenti WHERE Idutente = :U"),
                           {{"U", UtenteCorrente().Codice}});
  // A user without a row works with the company settings just read.
  if (!u.next()) return;
  // 0 means the user has a server of his own; host, port, user and password are then replaced
  // together, never mixed with the company's.
  if (u.value(0).toInt() == 0) {
    HostSMTP = u.value(1).toString();
    SetPortaSMTP(u.value(2).toInt());
    UserSMTP = u.value(3).toString();
    PasswordSMTP = u.value(4).toString();
  }
  // The sender's name and address are taken whatever the flag says, but only when filled in, so a
  // blank column keeps the company's value.
  if (!u.value(5).toString().isEmpty()) UserDescrittivoSMTP = u.value(5).toString();
  if (!u.value(6).toString().isEmpty()) FromAddressSMTP = u.value(6).toString();
}

// Turns the "Name=Field" lines of the settings file into "Name=value" lines, reading the fields
// from the first row of the file's own query.
void TFTavoDMInvioEmail::PreparaCampiMailMerge() {
  // Cleared first, so that the early returns below leave an empty list and not that of a previous
  // document.
  FListaCampiMailMerge.clear();
  const QString file = NomeTipoDocumento();
  if (file.isEmpty()) return;
  XIniText ini;
  if (!ini.LoadFromFile(file)) return;
  const QString select = ini.ReadString(QStringLiteral("Dati"), QStringLiteral("Select"));
  QStringList righe = ini.ReadSectionValues(QStringLiteral("MailMerge"));
  // The key is bound, never pasted into the settings file's text.
  TXQuery q;
  // Connection and text are set before the parameter lookup; a Select that has no Chiave parameter
  // is opened without it.
  q.SetDatabase(&Database());
  q.SetSQLText(select);
  // The key is bound, never pasted into the settings file's text.
  if (TXParam* p = q.Params().FindParam(QStringLiteral("Chiave"))) p->SetValue(KChiaveDoc);
  q.Open();
  if (!q.IsEmpty()) {
    for (QString& riga : righe) {
      const int eq = riga.indexOf(QLatin1Char('='));
      if (eq < 0) continue;
      const QString nome = riga.left(eq);
      const QString valore = riga.mid(eq + 1).trimmed();
      // A leading "%" marks a fixed text, not a field: "Saluto=%Buongiorno" becomes
      // "Saluto=Buongiorno".
      if (valore.startsWith(QLatin1Char('%'))) {
        riga = nome + QLatin1Char('=') + valore.mid(1);
        continue;
      }
      TXField* f = q.FindField(valore);
      // An unknown field gives an empty value, so its placeholder disappears from the message
      // instead of showing the field's name.
      if (!f) {
        riga = nome + QLatin1Char('=');
        continue;
      }
      const TFieldType t = f->DataType();
      // Date and timestamp fields are written as day/month/year without the time, and a null one
      // as empty text.
      if (t == ftDate || t == ftDateTime || t == ftTimeStamp)
        riga = nome + QLatin1Char('=') +
               (f->IsNull() ? QString() : f->AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy")));
      else
        riga = nome + QLatin1Char('=') + f->AsString();
    }
  }
  q.Close();
  // These two are appended last, so they also fill a [Firma] or [emailpartenza] that a document's
  // value brought into the text.
  righe << QStringLiteral("Firma=") + UtenteCorrente().Nome;
  righe << QStringLiteral("emailpartenza=") + FromAddressSMTP;
  FListaCampiMailMerge = righe;
}

void TFTavoDMInvioEmail::InvioEmail(bool AFlLeggoConfig) {
  if (AFlLeggoConfig) LeggoConfigurazioneEmail();
  // Applied after the load, since the load overwrites TipoServizio; the default -1 leaves the
  // configured kind in force.
  if (TipoServizioManuale >= 0) TipoServizio = TipoServizioManuale;
  // Nothing to send without a recipient, nor without a server unless the
  // kind opens the mail program.
  const bool programmaPosta = TipoServizio == 0 || TipoServizio == 2;
  // This silent return comes before the check of the kind, so an unknown kind without a recipient
  // raises nothing. FlVisualizzaOutlook skips the test altogether.
  if (!FlVisualizzaOutlook && (EmailC.isEmpty() || (!programmaPosta && HostSMTP.isEmpty()))) return;
  if (!programmaPosta && TipoServizio != 1)
    throw XException(QStringLiteral("Tipo servizio email [%1] non gestito!").arg(TipoServizio));
  // Needs both a document key and a type of 0 or more; the default type -1 sends the texts without
  // reading a settings file.
  if (!KChiaveDoc.isEmpty() && FlTipoDocumento >= 0) PreparaCampiMailMerge();
  if (programmaPosta) {
    // 0 (MAPI) and 2 (mail client): the desktop's mail program opens on the message.
    std::unique_ptr<TXCustomMessageEmailSender> posta;
    if (TipoServizio == 0)
      posta = std::make_unique<TXMessageEmailMapiSender>();
    else
      posta = std::make_unique<TXMessageEmailOleSender>();
    posta->A().AddStrings(EmailC, QStringLiteral(";"));
    if (!EmailCC.isEmpty()) posta->CC().AddStrings(EmailCC, QStringLiteral(";"));
    if (!EmailCCN.isEmpty()) posta->CCN().AddStrings(EmailCCN, QStringLiteral(";"));
    // The trim comes after the merge, so blanks brought in by a value at either end go too; the
    // default subject "Documenti " leaves as "Documenti".
    posta->SetOggetto(PulisciTesto(SostituisciCampiMailMerge(Oggetto(), FListaCampiMailMerge)));
    posta->SetMessaggio(PulisciTesto(SostituisciCampiMailMerge(Corpo, FListaCampiMailMerge)));
    if (!FileAllegato.isEmpty()) posta->Allegati().AddStrings(FileAllegato, QStringLiteral(";"));
    if (!posta->Send())
      MostraMessaggio(QStringLiteral("Errore in invio email/fax: ") + posta->LastError(), mtInformation, {mbOK});
    // The mail program path ends here and uses none of the SMTP settings below.
    return;
  }
  TXMessageEmailSmtpSender sender;
  // A reference into the sender: the assignments below configure it directly and must come before
  // Send.
  TXMessageSmtpConfigCaller& c = sender.Configurazione();
  c.Host = HostSMTP;
  c.Port = FPortaSMTP;
  c.Password = PasswordSMTP;
  c.NomeMittente = UserDescrittivoSMTP;
  c.EMailMittente = FromAddressSMTP;
  c.FileAutoritaCertificati = FileAutoritaCertificati;
  // The user field may carry the security keyword after its first colon. " ufficio : tls " gives
  // the user "ufficio" and tsTLS, since both parts are trimmed and case is ignored; any other
  // keyword, even an empty one, raises before anything is sent.
  const int colon = UserSMTP.indexOf(QLatin1Char(':'));
  if (colon >= 0) {
    c.UserId = UserSMTP.left(colon).trimmed();
    const QString security = UserSMTP.mid(colon + 1).trimmed();
    if (security.compare(QStringLiteral("TLS"), Qt::CaseInsensitive) == 0)
      c.TipoSicurezza = tsTLS;
    else if (security.compare(QStringLiteral("SSL"), Qt::CaseInsensitive) == 0)
      c.TipoSicurezza = tsSSL;
    else
      throw XException(QStringLiteral("Indirizzo mittente non valido [%1]!").arg(FromAddressSMTP));
  } else {
    c.UserId = UserSMTP;
    c.TipoSicurezza = tsNessuna;  // with a password the sender still requires STARTTLS
  }
  sender.A().AddStrings(EmailC, QStringLiteral(";"));
  if (!EmailCC.isEmpty()) sender.CC().AddStrings(EmailCC, QStringLiteral(";"));
  if (!EmailCCN.isEmpty()) sender.CCN().AddStrings(EmailCCN, QStringLiteral(";"));
  sender.SetOggetto(PulisciTesto(SostituisciCampiMailMerge(Oggetto(), FListaCampiMailMerge)));
  sender.SetMessaggio(PulisciTesto(SostituisciCampiMailMerge(Corpo, FListaCampiMailMerge)));
  if (!FileAllegato.isEmpty()) sender.Allegati().AddStrings(FileAllegato, QStringLiteral(";"));
  sender.SetConfermaLettura(FlConfermaLettura);
  if (!sender.Send())
    MostraMessaggio(QStringLiteral("Errore in invio email/fax: ") + sender.LastError(), mtInformation, {mbOK});
}
