// Login users of the company, the lots of a subcontracting row's production
// orders, the navigation from a document key to its
// management view, the printed address line, the map of an address and the
// scale of a rich-text field.
#include "erp/base/DMI_BBas.h"
#include "erp/base/BaseMessages.h"
#include "erp/base/DMI_Base.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XScaleForm.h"

#include <QDesktopServices>
#include <QSqlQuery>
#include <QTextEdit>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The EXISTS link asks for application 1, a non-zero group and the given company, and returns the
// user at most once even when several UtentiDitte rows match. ValidaUtenteZT4 and
// GetDescrizioneUtenteZT4 share it, so a user the first refuses is also unknown to the second.
const QString kLeggiUtentiZT4 = QStringLiteral(
    "SELECT U.*\r\nFROM Utenti U\r\nWHERE U.IdUtente = :IdUtente\r\n AND EXISTS ( SELECT 1 FROM UtentiDitte D\r\n"
    "  WHERE D.IdUtente = U.IdUtente AND D.IdApplicazione = 1 AND D.IdGruppoUtenti <> 0 AND D.IdDitta = :IdDitta )");

// Works on its own copy of the text and swaps one character for one, so the length stays the same:
// "Bar & Grill" becomes "Bar e Grill" and "12/A" becomes "12-A".
QString Pulisci(QString testo) {
  testo.replace(QLatin1Char('&'), QLatin1Char('e'));
  testo.replace(QLatin1Char('?'), QLatin1Char(' '));
  testo.replace(QLatin1Char('/'), QLatin1Char('-'));
  testo.replace(QLatin1Char('\\'), QLatin1Char('-'));
  return testo;
}

// The menu choice through the main window (which checks the user's rights),
// else through the program's menu-choice handler.
void Scelta(const QString& modulo, const QString& scelta) {
  if (TFMDIMainBase* main = MainWindowBase()) {
    main->SceltaMenu(modulo, scelta);
    return;
  }
  // With neither a main window nor a handler installed, the choice is dropped without a message.
  if (OnSceltaMenu()) OnSceltaMenu()(modulo, scelta);
}

}  // namespace

// Returns a reference to the one static function object, so an assignment through it replaces how
// links are opened for the whole program. Assigning an empty function turns opening off, because
// VisualizzaGoogleMaps tests it before the call.
std::function<void(const QUrl&)>& ApriIndirizzoDesktop() {
  static std::function<void(const QUrl&)> hook = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return hook;
}

// ---------------------------------------------------------------------------
// Login users

TXDatabase& TDMIBbas::DatabaseLogin() const {
  // A connection set on the module wins, then the main window's users connection, then the session
  // database named DBLogon. When all three are missing it throws, so callers get a reference and
  // need no null test.
  if (databaseLogin_) return *databaseLogin_;
  if (TDMIBaseMainWindow* main = DMIBaseMainWindow())
    if (TXDatabase* db = main->ConnessioneUtenti()) return *db;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("DBLogon"))) return *db;
  throw XException(QStringLiteral("Database di login non disponibile!"));
}

// Builds a condition for a query that exposes the table under the name Utenti, since the subquery
// is tied to Utenti.IdUtente. It repeats the rules of kLeggiUtentiZT4 and the two must change
// together, or the search would offer users that the validation refuses. The company code is
// written in as a literal because the result is plain text without parameters.
QString TDMIBbas::GetFiltroRicercaUtentiZT4() {
  return QStringLiteral(
             " ( SELECT COUNT( * )    FROM UtentiDitte    WHERE UtentiDitte.IdApplicazione = 1      AND "
             "UtentiDitte.IdGruppoUtenti <> 0      AND UtentiDitte.IdDitta = ") +
         DatabaseLogin().LetteraleSQLUnicode(DatiUtenteCorrente().CodiceDitta) +
         QStringLiteral("     AND UtentiDitte.IdUtente = Utenti.IdUtente ) > 0");
}

void TDMIBbas::RicercaUtentiZT4(QObject* Sender, QString& Filtro) {
  (void)Sender;
  // Replaces the text the caller passed in; a condition already there is lost, not combined.
  Filtro = GetFiltroRicercaUtentiZT4();
}

// A null field is accepted without a check. The value 0 stands for no user: it passes only with
// AAccettaZero, otherwise it throws its own message before the database is read.
void TDMIBbas::ValidaUtenteZT4(TXField* ACampo, bool AAccettaZero) {
  if (!ACampo) return;
  const int utente = ACampo->AsInteger();
  if (utente == 0) {
    if (AAccettaZero) return;
    throw XException(QString::fromUtf8(basemsg::kUtenteRichiesto));
  }
  QSqlQuery q = DatabaseLogin().ExecSQL(
      kLeggiUtentiZT4,
      {{QStringLiteral("IdUtente"), utente}, {QStringLiteral("IdDitta"), DatiUtenteCorrente().CodiceDitta}});
  // A user who exists but is not linked to the current company gives no row either, and is refused
  // with the same message.
  if (!q.next()) throw XException(QString::fromUtf8(basemsg::kUtenteNonValido));
}

// For display, so an unknown user gives a fixed text instead of an exception: 0 gives an empty
// string, and a user not found or not linked to the current company gives kUtenteInesistente. A
// missing login database still throws.
QString TDMIBbas::GetDescrizioneUtenteZT4(int AIdUtente) {
  if (AIdUtente == 0) return {};
  QSqlQuery q = DatabaseLogin().ExecSQL(
      kLeggiUtentiZT4,
      {{QStringLiteral("IdUtente"), AIdUtente}, {QStringLiteral("IdDitta"), DatiUtenteCorrente().CodiceDitta}});
  if (!q.next()) return QString::fromUtf8(basemsg::kUtenteInesistente);
  return q.value(QStringLiteral("DsUtente")).toString();
}

void TDMIBbas::ImpostaRicercaLookupUtente(TKDBEdit* AComponent) {
  if (!AComponent) return;
  TRicerca& r = AComponent->Ricerca();
  r.Tipo = trLookUp;
  // The search keeps the address of the connection, which must therefore outlive the control's use
  // of it.
  r.DataBase = &DatabaseLogin();
  r.Descrittore = QStringLiteral("BBAS|Utenti");
  const QString campo = AComponent->DataLink().FieldName();
  // A field already called IdUtente needs no pairing. Any other name is paired with it: a field
  // "IdResp" adds "IdResp=IdUtente". The contains test keeps a second call on the same control
  // from adding the pair again.
  if (campo.compare(QLatin1String("IdUtente"), Qt::CaseInsensitive) != 0) {
    const QString associazione = campo + QStringLiteral("=IdUtente");
    if (!r.AssocCampi.contains(associazione)) r.AssocCampi << associazione;
  }
  // The handler captures this module, so the module must still exist whenever the control starts a
  // search. The filter is built at that moment and follows the company then current.
  AComponent->OnRicerca = [this](QObject* sender, QString& where) { RicercaUtentiZT4(sender, where); };
}

// ---------------------------------------------------------------------------
// Lots of the production orders behind a subcontracting order row

QString TDMIBbas::ElencoLottiODPRigo(int Tipo, int KRigo) {
  // Without a configuration, or with the lots option off, the list is empty and no query runs.
  if (!XZT4Config || !XZT4Config->GetSPRB01()->FlLottiODP()) return {};
  // Only type 1 has a query here; other types give an empty list.
  if (Tipo != 1) return {};
  TXDatabase& db = Database();
  const QString base = XZT4Config->GetSLOT01()->IdLottoBase();
  // Goes from the row key through the requests of document type 32 to the production phases, and
  // from each phase's KODP to its lots. Several phases may share one KODP, which is why the lots
  // are read with DISTINCT.
  QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT DISTINCT VL.IdLotto\r\nFROM CLVRichiesteLav RL\r\n"
                                          "INNER JOIN PRDODLFasi OL ON OL.KODL = RL.KRigoDoc\r\n"
                                          "INNER JOIN vPRDODPLottiPF VL ON VL.KODP = OL.KODP\r\n"
                                          "WHERE RL.KOrdTR = :KRigo AND RL.FlTipoDoc = 32\r\n"
                                          // One order on every server, so the list reads the same.
                                          "ORDER BY VL.IdLotto"),
                           {{QStringLiteral("KRigo"), KRigo}});
  QStringList lotti;
  while (q.next()) {
    const QString lotto = q.value(0).toString();
    // The configured base lot is left out, whatever its letter case.
    if (lotto.compare(base, Qt::CaseInsensitive) == 0) continue;
    // The list holds SQL literals separated by a comma and a space, not bare codes, so it can be
    // placed inside a statement but is not plain text for display.
    const QString letterale = db.LetteraleSQLUnicode(lotto);
    if (!lotti.contains(letterale)) lotti << letterale;
  }
  return lotti.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Navigation

void TDMIBbas::EseguiGestioneOrdiniClienti(int KTesta) {
  // The flag in the order's header chooses the view: non-zero opens the SCLA one, zero or null the
  // SORC one.
  const QVariant cl = Database().ScalarValue(
      QStringLiteral("SELECT FlContoLavoro\r\nFROM OrdiniCliTeste\r\nWHERE KOrdiniCliT = :KTesta"),
      {{QStringLiteral("KTesta"), KTesta}});
  // The choice is the view's name, a semicolon and the key, so key 42 of an ordinary order gives
  // "SORC0001F;42".
  const QString chiave = QString::number(KTesta);
  if (cl.toInt() != 0)
    Scelta(QStringLiteral("SCLA"), QStringLiteral("SCLA0001F;") + chiave);
  else
    Scelta(QStringLiteral("SORC"), QStringLiteral("SORC0001F;") + chiave);
}

void TDMIBbas::EseguiGestioneDdtClienti(int KTesta) {
  TXDatabase& db = Database();
  const QVariantMap p{{QStringLiteral("KTesta"), KTesta}};
  const int cl =
      db.ScalarValue(QStringLiteral("SELECT FlContoLavoro\r\nFROM BolleCliTeste\r\nWHERE KBolleCliT = :KTesta"), p)
          .toInt();
  const QString chiave = QString::number(KTesta);
  // Values 1 and 2 each have a view of their own and end the method here; any other value goes on
  // to the customer type.
  if (cl == 1) return Scelta(QStringLiteral("SCLA"), QStringLiteral("SCLA0011F_U;") + chiave);
  if (cl == 2) return Scelta(QStringLiteral("SCLA"), QStringLiteral("SCLA0011F_I;") + chiave);
  const QString tp =
      db.ScalarValue(QStringLiteral("SELECT IdClienteTp\r\nFROM BolleCliTeste\r\nWHERE KBolleCliT = :KTesta"), p)
          .toString();
  // "FO" in any letter case opens the _F view; every other type, an empty one included, opens the
  // _C view.
  if (tp.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0)
    Scelta(QStringLiteral("SVEN"), QStringLiteral("SVEN0001F_F;") + chiave);
  else
    Scelta(QStringLiteral("SVEN"), QStringLiteral("SVEN0001F_C;") + chiave);
}

// ---------------------------------------------------------------------------
// Addresses and rich text

QString TDMIBbas::GetIndirizzoStampa(const QString& IdCap, const QString& Localita, const QString& IdProvincia) {
  // Without a province the brackets are left out too: "12345 Town" instead of "12345 Town ()".
  if (IdProvincia.isEmpty()) return IdCap + QLatin1Char(' ') + Localita;
  return IdCap + QLatin1Char(' ') + Localita + QStringLiteral(" (") + IdProvincia + QLatin1Char(')');
}

void TDMIBbas::VisualizzaGoogleMaps(const QString& RagioneSociale, const QString& Indirizzo, const QString& IdCap,
                                    const QString& Localita, const QString& IdProvincia, const QString& DsNazione) {
  // An empty or blank setting means no map service is configured, and the request ends silently.
  const QString servizio = IndirizzoServizioMappe().trimmed();
  if (servizio.isEmpty()) return;
  QString testo = Pulisci(Indirizzo);
  // Empty parts are skipped together with their blank, so a missing province does not leave two
  // spaces in the search text.
  for (const QString& parte : {IdCap, Localita, IdProvincia, DsNazione}) {
    const QString p = Pulisci(parte);
    if (!p.isEmpty()) testo += QLatin1Char(' ') + p;
  }
  testo += QStringLiteral(" (") + Pulisci(RagioneSociale) + QLatin1Char(')');
  QUrl url(servizio);
  // A setting without a scheme, such as a bare host name, is dropped here and never reaches the
  // desktop.
  if (!url.isValid() || url.scheme().isEmpty()) return;
  // The search text is only the value of "q": percent-encoded, it cannot
  // change the request.
  QUrlQuery query(url);
  // A "q" already in the configured address would otherwise stay beside the new one. Its other
  // parameters are kept.
  query.removeAllQueryItems(QStringLiteral("q"));
  // Encoded before it is added, because QUrlQuery leaves a character such as '+' as it is, and
  // many services read that as a blank.
  query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(testo)));
  url.setQuery(query);
  if (ApriIndirizzoDesktop()) ApriIndirizzoDesktop()(url);
}

// Read from the machine-wide part of the registry, so the setting is common to the users of the
// computer. A missing value becomes an empty string, which VisualizzaGoogleMaps takes as no
// service.
QString TDMIBbas::IndirizzoServizioMappe() {
  return ReadRegistryString(TRegistryRoot::LocalMachine, kChiaveServizioMappe, kValoreServizioMappe)
      .value_or(QString());
}

void TDMIBbas::ScalaRichEdit(QTextEdit* reCampo) {
  // The user's zoom reaches Qt at start-up (QT_SCALE_FACTOR), which scales the
  // fonts of every window, rich edits included: scaling the font here again
  // would show the text at the square of the zoom. Like ScalaForm, nothing is
  // left to do.
  (void)reCampo;
}
