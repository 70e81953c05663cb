/*
 * Decides whether and where a document goes by email, keeps the email register in step with
 * deleted documents, and sends messages. TDMIBIdm works from the IDM tables: contact rows per
 * account, destination and document type, one service row, and per-user paths. TDMIEBAS builds a
 * sender from the module's mail settings, fills it and reports failures as text in the caller's
 * structure. The two Crea functions make the modules and publish them in the global pointers,
 * which the destructors clear again.
 */
#include "erp/base/DocumentDispatch.h"
#include "erp/base/BaseMessages.h"

#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/EmailAddressCheck.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/printing/XMessageEmail.h"
#include "framework/printing/XStampaArchDoc.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QRegularExpression>

using namespace sqlrows;

// Both pointers stay null until the matching Crea function has run, and return to null when the
// module they point to is destroyed.
TDMIBIdm* DMIBIdm = nullptr;
TDMIEBAS* DMIEBAS = nullptr;

namespace {

// The service row, or none.
std::optional<SqlRow> RigaServizio(TXDatabase& db) {
  // A missing row is not an error here; the callers decide. SetPathDocumenti leaves the paths
  // empty, CheckDatiPerStampa assumes copy type 1, GetTipoInvioEMail throws.
  return FirstRow(db, QStringLiteral("SELECT TipoServizio, StampaModDefault, PathTmpPdf, PathInvioFax\n"
                                     "FROM IDMCfgParametri\nWHERE KConfigurazione = 1"));
}

// " IN ( :K0, :K1 ... )" with the keys bound.
QString InChiavi(const QList<int>& keys, QVariantMap& params) {
  // Keys 7 and 9 give " IN ( :K0, :K1 )" and add K0 = 7 and K1 = 9 to the parameters already
  // there. An empty list would give an empty IN, which is not portable SQL, so callers pass the
  // keys through ChiaviRegistroDocumenti first.
  QStringList names;
  for (int i = 0; i < keys.size(); ++i) {
    const QString name = QStringLiteral("K%1").arg(i);
    names << u':' + name;
    params.insert(name, keys[i]);
  }
  return QStringLiteral(" IN ( ") + names.join(QStringLiteral(", ")) + QStringLiteral(" )");
}

}  // namespace

QList<int> ChiaviRegistroDocumenti(int KDocumento, const QList<int>& ListaKDoc) {
  // A single key other than 0 wins over the list. With neither, the answer is a list holding just
  // 0, so the result is never empty.
  if (KDocumento != 0 || ListaKDoc.isEmpty()) return {KDocumento};
  return ListaKDoc;
}

QList<int> ChiaviDaTesto(const QString& ListaKDoc) {
  QList<int> keys;
  // "12, 15,,18" gives 12, 15 and 18: empty pieces are skipped and blanks trimmed. A piece that is
  // not a number, even one made only of blanks, rejects the whole text, so no partial list is ever
  // used.
  for (const QString& piece : ListaKDoc.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int k = piece.trimmed().toInt(&ok);
    if (!ok) throw XException(QStringLiteral("Elenco documenti non valido [%1]!").arg(ListaKDoc));
    keys << k;
  }
  return keys;
}

// ---------------------------------------------------------------------------

TDMIBIdm::TDMIBIdm(QObject* owner) : TXDataModule(owner) { setObjectName(QStringLiteral("DMIBIdm")); }

TDMIBIdm::~TDMIBIdm() {
  // Counterpart of the XDataModuleCreate call in CreaDMIBIdm.
  XDataModuleDestroy();
  // A newer module may have taken the global pointer, and destroying the older one must not clear
  // it.
  if (DMIBIdm == this) DMIBIdm = nullptr;
}

TXDatabase& TDMIBIdm::Database() const { return moduleconnection::Resolve(database_); }

QString TDMIBIdm::CercaRecapito(const TParamCercaRecapitiInvioMassivo& P) {
  TXDatabase& db = Database();
  // The descending order makes the first row the most specific one. For destination 5 and type 3
  // the preference is (5, 3), (5, -1), then the default contacts of destination 0 with type 3 and
  // with type -1. Type -1 is valid for any document, and destination 0 stands in for another
  // destination only when flagged as default.
  const QString sql = db.Dialect().ApplyRowLimit(
      QStringLiteral("SELECT Recapito, ElencoCC\n"
                     "FROM IDMCliFor\n"
                     "WHERE IdContoTp = :IdContoTp\n"
                     " AND IdConto = :IdConto\n"
                     " AND FlUtilizzo = 0\n"
                     " AND (FlTipoDocumento = :FlTipoDocumento OR FlTipoDocumento = -1)\n"
                     " AND (IdDestinazione = :IdDestinazione OR ((IdDestinazione = 0) AND (FlRecapitoDefault = 1)))\n"
                     "ORDER BY IdDestinazione DESC, FlTipoDocumento DESC"),
      1);
  const auto row = FirstRow(db, sql,
                            {{QStringLiteral("IdContoTp"), TextParam(P.IdContoTp)},
                             {QStringLiteral("IdConto"), TextParam(P.IdConto)},
                             {QStringLiteral("FlTipoDocumento"), P.FlTipoDocumento},
                             {QStringLiteral("IdDestinazione"), P.IdDestinazione}});
  // Only the best row counts: if its requested column is empty the answer is empty, and less
  // specific rows are not tried. FlTipoRecapito 0 asks for the address, 1 for the copy list, and
  // other values give an empty text.
  if (!row) return {};
  if (P.FlTipoRecapito == 0) return row->Text(QStringLiteral("Recapito"));
  if (P.FlTipoRecapito == 1) return row->Text(QStringLiteral("ElencoCC"));
  return {};
}

bool TDMIBIdm::TestIndirizzo(const QString& vCampo) {
  // The rules module is preferred when it exists; the free function lets the check work without
  // it.
  return DMIBbas ? DMIBbas->TestIndirizzoEMail(vCampo) : IndirizziEMailValidi(vCampo);
}

void TDMIBIdm::SetPathDocumenti(TXInviaDocEMail* XInviaEmail) {
  if (!XInviaEmail) return;
  // Cleared first so that a sender used before doesn't keep old paths when there is no service
  // row.
  XInviaEmail->SetPathPDF(QString());
  XInviaEmail->SetPathInvioFax(QString());
  TXDatabase& db = Database();
  if (const auto s = RigaServizio(db)) {
    XInviaEmail->SetPathPDF(s->Text(QStringLiteral("PathTmpPdf")));
    XInviaEmail->SetPathInvioFax(s->Text(QStringLiteral("PathInvioFax")));
  }
  // The user's row overrides the service row one path at a time. A user with only PathTmpPdf
  // filled gets that PDF path and the fax path of the service.
  const auto u =
      FirstRow(db, QStringLiteral("SELECT PathTmpPdf, PathInvioFax FROM IDMCfgUtenti WHERE IdUtente = :IdUtente"),
               {{QStringLiteral("IdUtente"), UtenteCorrente().Codice}});
  if (!u) return;
  if (!u->Text(QStringLiteral("PathTmpPdf")).isEmpty()) XInviaEmail->SetPathPDF(u->Text(QStringLiteral("PathTmpPdf")));
  if (!u->Text(QStringLiteral("PathInvioFax")).isEmpty())
    XInviaEmail->SetPathInvioFax(u->Text(QStringLiteral("PathInvioFax")));
}

bool TDMIBIdm::CheckDatiPerStampa(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione, int TipoCopia,
                                  int TipoDocumento, int KDocumento, int TipoStampa) {
  // R says the account has a contact for this document, and C that the copy is the type the
  // service handles. With StampaModDefault 2, copy type 2 sets C and copy type 1 doesn't.
  const bool R = CliForRecapitoIDM(IdCliForTP, IdCliFor, IdDestinazione, TipoDocumento);
  const auto s = RigaServizio(Database());
  const int M = s ? s->Int(QStringLiteral("StampaModDefault")) : 1;
  const bool C = TipoCopia == M;
  switch (TipoStampa) {
    // The exact complement of case 3: for the same document one of the two answers true and the
    // other false.
    case 0: return !(C && R);
    case 1: {
      if (!(C && R)) return false;
      // Case 1 also wants the document not to be in the register yet. Keys negated by
      // SetKRegistroMailDocEliminato no longer match, so entries of a deleted document don't
      // count.
      const QVariant n = Database().ScalarValue(
          QStringLiteral("SELECT COUNT(*)\n"
                         "FROM IDMRegistroEmail\n"
                         "WHERE FlTipoDocumento = :TipoDocumento\n"
                         "    AND KDocumentoT = :KDocumento"),
          {{QStringLiteral("TipoDocumento"), TipoDocumento}, {QStringLiteral("KDocumento"), KDocumento}});
      return n.toInt() == 0;
    }
    case 3: return C && R;
    case 4: return C;
    // Includes type 2, which has no condition.
    default: return true;
  }
}

bool TDMIBIdm::CliForRecapitoIDM(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione,
                                 int TipoDocumento) {
  // Same conditions as the query in CercaRecapito; change them together, or this could announce a
  // contact that the search then fails to find. True only means a row exists, as its address may
  // still be empty.
  const QVariant n =
      Database().ScalarValue(QStringLiteral("SELECT COUNT(*)\n"
                                            "FROM IDMCliFor\n"
                                            "WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto\n"
                                            " AND ( FlTipoDocumento = :TipoDocumento OR FlTipoDocumento = -1 )\n"
                                            " AND FlUtilizzo = 0\n"
                                            " AND ( IdDestinazione = :IdDestinazione\n"
                                            "          OR ( ( IdDestinazione = 0 ) AND ( FlRecapitoDefault = 1 ) ) )"),
                             {{QStringLiteral("IdContoTp"), TextParam(IdCliForTP)},
                              {QStringLiteral("IdConto"), TextParam(IdCliFor)},
                              {QStringLiteral("TipoDocumento"), TipoDocumento},
                              {QStringLiteral("IdDestinazione"), IdDestinazione}});
  return n.toInt() > 0;
}

QString TDMIBIdm::GetIndirizzoEMail(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione,
                                    int TipoDocumento) {
  // Three sources in order: the IDM contact, then EMail of the account, then EMailPEC. The final 0
  // asks CercaRecapito for the address column.
  const QString recapito = CercaRecapito({IdCliForTP, IdCliFor, IdDestinazione, TipoDocumento, 0});
  if (!recapito.isEmpty()) return recapito;
  const auto conto = FirstRow(
      Database(),
      QStringLiteral("SELECT EMail, EMailPEC FROM PianoConti\n"
                     "WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto"),
      {{QStringLiteral("IdContoTp"), TextParam(IdCliForTP)}, {QStringLiteral("IdConto"), TextParam(IdCliFor)}});
  if (!conto) return {};
  const QString email = conto->Text(QStringLiteral("EMail"));
  return email.isEmpty() ? conto->Text(QStringLiteral("EMailPEC")) : email;
}

QString TDMIBIdm::GetIndirizzoEMailCC(const QString& IdCliForTP, const QString& IdCliFor, int IdDestinazione,
                                      int TipoDocumento) {
  // Unlike the main address there is no fallback to the account: without a copy list in the chosen
  // contact row the answer is empty.
  return CercaRecapito({IdCliForTP, IdCliFor, IdDestinazione, TipoDocumento, 1});
}

int TDMIBIdm::GetTipoInvioEMail() {
  const auto s = RigaServizio(Database());
  if (!s) throw XException(QString::fromUtf8(basemsg::kServizioEmailAssente));
  return s->Int(QStringLiteral("TipoServizio"));
}

bool TDMIBIdm::CheckInvioEMail() {
  // Types 0 and 2 go ahead without a question, type 1 needs the user's yes, and other values
  // refuse. A missing service row gets here as the exception of GetTipoInvioEMail.
  switch (GetTipoInvioEMail()) {
    case 0:
    case 2: return true;
    case 1:
      return MostraMessaggio(QString::fromUtf8(basemsg::kConfermaInvio), mtConfirmation, {mbYes, mbNo}, 1) == mrYes;
    default: return false;
  }
}

void TDMIBIdm::CheckRifDocIDM(int TipoDocumento, int KDocumento, const QList<int>& ListaKDoc) {
  QVariantMap params{{QStringLiteral("TipoDocumento"), TipoDocumento}};
  const QString sql = QStringLiteral(
                          " SELECT KRegistroEMail FROM IDMRegistroEmail WHERE FlTipoDocumento = :TipoDocumento"
                          " AND KDocumentoT") +
                      InChiavi(ChiaviRegistroDocumenti(KDocumento, ListaKDoc), params);
  // The update runs only when at least one of the keys is in the register.
  if (FirstRowValues(Database(), sql, params)) SetKRegistroMailDocEliminato(TipoDocumento, KDocumento, ListaKDoc);
}

void TDMIBIdm::SetKRegistroMailDocEliminato(int TipoDocumento, int KDocumento, const QList<int>& ListaKDoc) {
  QVariantMap params{{QStringLiteral("TipoDocumento"), TipoDocumento}};
  // The entry is kept but detached by changing the sign of its key: 120 becomes -120. Repeating
  // the call with 120 finds nothing more to change, while passing -120 would turn the entry back.
  const QString sql =
      QStringLiteral(
          " UPDATE IDMRegistroEmail SET KDocumentoT = KDocumentoT * -1 WHERE FlTipoDocumento = :TipoDocumento"
          " AND KDocumentoT") +
      InChiavi(ChiaviRegistroDocumenti(KDocumento, ListaKDoc), params);
  Database().ExecSQL(sql, params);
}

void TDMIBIdm::CheckRifDocIDM(int TipoDocumento, int KDocumento, const QString& ListaKDoc) {
  // The text is parsed even when KDocumento decides the key, so a malformed list throws before the
  // register is read or changed.
  CheckRifDocIDM(TipoDocumento, KDocumento, ChiaviDaTesto(ListaKDoc));
}

void TDMIBIdm::SetKRegistroMailDocEliminato(int TipoDocumento, int KDocumento, const QString& ListaKDoc) {
  SetKRegistroMailDocEliminato(TipoDocumento, KDocumento, ChiaviDaTesto(ListaKDoc));
}

// The framework's web mode is never on in these programs.
bool TDMIBIdm::InvioEMailMassivoConsentito() { return true; }

TDMIBIdm* CreaDMIBIdm(QObject* owner) {
  // The class is looked up by name, so a class registered under it can take the place of the base
  // one. A null result means that what is registered does not derive from TDMIBIdm.
  TDMIBIdm* module = XCreaDataModule<TDMIBIdm>(QString::fromLatin1(kDMIBIdmClassName), owner);
  if (!module)
    throw XException(
        QStringLiteral("La classe registrata per %1 non deriva da %1!").arg(QString::fromLatin1(kDMIBIdmClassName)));
  // Runs before the pointer is published, so if it throws, DMIBIdm still has its earlier value.
  module->XDataModuleCreate();
  DMIBIdm = module;
  return module;
}

// ---------------------------------------------------------------------------

TDMIEBAS::TDMIEBAS(QObject* owner) : TXDataModule(owner) { setObjectName(QStringLiteral("DMIEBAS")); }

TDMIEBAS::~TDMIEBAS() {
  // As for TDMIBIdm, only the module currently published clears the pointer.
  if (DMIEBAS == this) DMIEBAS = nullptr;
}

TLocalEmailConfig TDMIEBAS::LeggiConfigurazioneEMail(const QString& ModuloEC) {
  TLocalEmailConfig c;
  // Generic because the EB2B and EB2C settings come as separate records with the same accessors.
  auto fill = [&c](const auto* r) {
    c.TipoServizioEmail = qint16(r->FlTipoInvioEMail());
    c.HostSMTP = r->SMTPHost();
    c.PortaSMTP = r->SMTPPort();
    c.UserIdSMTP = r->SMTPUserId();
    c.PasswordSMTP = r->SMTPPassword();  // empty stays empty: no authentication
    c.FromAddressSMTP = r->IndirizzoEmail();
  };
  // The module name is compared without regard to case. For another name, or with no configuration
  // loaded, the structure keeps its defaults and gets only the user's name and sender address.
  if (ModuloEC.compare(QStringLiteral("EB2B"), Qt::CaseInsensitive) == 0 && XZT4Config)
    fill(XZT4Config->GetEB2B01());
  else if (ModuloEC.compare(QStringLiteral("EB2C"), Qt::CaseInsensitive) == 0 && XZT4Config)
    fill(XZT4Config->GetEB2C01());
  c.UserDescrSMTP = UtenteCorrente().Nome;
  QString mittente;
  LeggiValoreDefault(QStringLiteral("IndirizzoEmail"), mittente);
  // The user's own default address replaces the module's. EBAS_PreparaInvioEMail reads the
  // security suffix from whichever address ends up here.
  if (!mittente.isEmpty()) c.FromAddressSMTP = mittente;
  return c;
}

bool TDMIEBAS::EBAS_PreparaInvioEMail(TEBASDatiInvio& DatiInvio) {
  // Nothing thrown as XException or std::exception reaches the caller: the answer becomes false
  // and the text goes into MessaggioErr. On success that field is not touched, so only the
  // returned value tells the outcome.
  try {
    const TLocalEmailConfig c = LeggiConfigurazioneEMail(DatiInvio.ModuloEC);
    std::unique_ptr<TXCustomMessageEmailSender> sender;
    // Only type 1, SMTP, uses the host, credentials and sender read above. Types 0 and 2 hand the
    // message to MAPI or OLE and take nothing but the type from the configuration.
    switch (c.TipoServizioEmail) {
      case 0: sender = std::make_unique<TXMessageEmailMapiSender>(); break;
      case 2: sender = std::make_unique<TXMessageEmailOleSender>(); break;
      case 1: {
        auto smtp = std::make_unique<TXMessageEmailSmtpSender>();
        TXMessageSmtpConfigCaller& cfg = smtp->Configurazione();
        cfg.Host = c.HostSMTP;
        cfg.Port = c.PortaSMTP;
        cfg.UserId = c.UserIdSMTP;
        cfg.Password = c.PasswordSMTP;
        cfg.NomeMittente = c.UserDescrSMTP;
        // "address:TLS" or "address:SSL" chooses the security.
        const qsizetype colon = c.FromAddressSMTP.indexOf(u':');
        // Split at the first colon. Without one the whole text is the address and no security is
        // set; with one, anything but TLS or SSL after it, even nothing, is refused before
        // sending.
        if (colon < 0) {
          cfg.EMailMittente = c.FromAddressSMTP.trimmed();
          cfg.TipoSicurezza = tsNessuna;
        } else {
          cfg.EMailMittente = c.FromAddressSMTP.left(colon).trimmed();
          const QString security = c.FromAddressSMTP.mid(colon + 1).trimmed();
          if (security.compare(QStringLiteral("TLS"), Qt::CaseInsensitive) == 0)
            cfg.TipoSicurezza = tsTLS;
          else if (security.compare(QStringLiteral("SSL"), Qt::CaseInsensitive) == 0)
            cfg.TipoSicurezza = tsSSL;
          else
            throw XException(QStringLiteral("Indirizzo mittente non valido [%1]!").arg(c.FromAddressSMTP));
        }
        sender = std::move(smtp);
        break;
      }
      default: throw XException(QStringLiteral("Tipo servizio email [%1] non gestito!").arg(c.TipoServizioEmail));
    }
    sender->A().AddStrings(DatiInvio.IndirizzoA, QStringLiteral(";"));
    if (!DatiInvio.IndirizzoCC.isEmpty()) sender->CC().AddStrings(DatiInvio.IndirizzoCC, QStringLiteral(";"));
    sender->SetConfermaLettura(false);
    QString oggetto = DatiInvio.Oggetto;
    // A subject is a single header line, so tabs and line breaks become blanks, one for one: a CR
    // LF pair leaves two blanks. Those at the ends are then trimmed.
    oggetto.replace(QRegularExpression(QStringLiteral("[\t\n\r]")), QStringLiteral(" "));
    sender->SetOggetto(oggetto.trimmed());
    sender->SetMessaggio(DatiInvio.Messaggio);
    if (!DatiInvio.Allegato.isEmpty()) sender->Allegati().AddStrings(DatiInvio.Allegato, QStringLiteral(";"));
    // Send reports failure by its result; throwing here brings it to the same handler as the other
    // errors.
    if (!sender->Send()) throw XException(QStringLiteral("Errore in invio email: %1").arg(sender->LastError()));
    return true;
  } catch (const XException& e) {
    DatiInvio.MessaggioErr = e.Message();
  } catch (const std::exception& e) {
    DatiInvio.MessaggioErr = QString::fromLocal8Bit(e.what());
  }
  return false;
}

TDMIEBAS* CreaDMIEBAS(QObject* owner) {
  TDMIEBAS* module = XCreaDataModule<TDMIEBAS>(QString::fromLatin1(kDMIEBASClassName), owner);
  if (!module)
    throw XException(
        QStringLiteral("La classe registrata per %1 non deriva da %1!").arg(QString::fromLatin1(kDMIEBASClassName)));
  // Unlike CreaDMIBIdm, no XDataModuleCreate is called here, and the destructor has no matching
  // destroy call.
  DMIEBAS = module;
  return module;
}
