/*
 * Reads the login database to decide who may work on which company, and builds the session that
 * follows. TLoginService lists users and companies; Conferma checks the choice, the password and
 * the policy, then DoLogin records the access and LetturaDatiDitta loads the company's connection
 * parameters, folders, menu rights and options. The result lands in the process-wide object behind
 * UtenteCorrente, which SceltaAbilitata consults, so a login has to come before questions about
 * rights. The password policy is a second shared object, read on first use. Settings travel as
 * name=value lines, handled by the small helpers at the top.
 */
#include "framework/shell/KUTFunctions.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XPasswordHash.h"
#include "framework/shell/XSqlRows.h"

#include <QFileInfo>

namespace {

// Answers the pointer itself by reference, so that PasswordPolicy can fill it and
// LiberaPasswordPolicy can empty it.
std::unique_ptr<TPasswordPolicy>& PolicyInstance() {
  static std::unique_ptr<TPasswordPolicy> policy;
  return policy;
}

// Splits a text column into lines whatever its line ends: "A=1\r\n\r\nB=2" gives two lines. Blank
// lines are dropped, the others keep their spaces, and a null column gives an empty list.
QStringList Lines(const QVariant& text) {
  QStringList lines = text.toString().remove(u'\r').split(u'\n');
  lines.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
  return lines;
}

QString NameOf(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  return eq < 0 ? line : line.left(eq);
}

// The first line with the name wins and the value starts after the first equals sign, so it may
// contain others. Spaces around the name are ignored, those of the value are kept. A missing name
// and an empty value both read as empty; HasName tells them apart.
QString ValueOf(const QStringList& lines, const QString& name) {
  for (const QString& l : lines) {
    const qsizetype eq = l.indexOf(u'=');
    if (eq >= 0 && l.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) return l.mid(eq + 1);
  }
  return QString();
}

bool HasName(const QStringList& lines, const QString& name) {
  for (const QString& l : lines)
    if (l.indexOf(u'=') >= 0 && NameOf(l).trimmed().compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Replaces the value in place, keeping the position and spelling of the name already there:
// setting "port" to 2 on "Port=1" gives "Port=2". An unknown name is appended.
void SetValue(QStringList& lines, const QString& name, const QString& value) {
  for (QString& l : lines) {
    if (l.indexOf(u'=') >= 0 && NameOf(l).compare(name, Qt::CaseInsensitive) == 0) {
      l = NameOf(l) + u'=' + value;
      return;
    }
  }
  lines << name + u'=' + value;
}

// The two dates stay invalid when their column is null; Conferma gives a missing date its own
// meaning for each of them.
TUtenteLogin UserFromRow(const XSqlRow& r) {
  TUtenteLogin u;
  u.IdUtente = RowValue(r, "IdUtente").toInt();
  u.DsUtente = RowValue(r, "DsUtente").toString();
  u.FlAdmin = RowValue(r, "FlAdmin").toInt() != 0;
  u.TipoMaiuscole = RowValue(r, "TipoMaiuscole").toInt();
  u.NTUserName = RowValue(r, "NTUserName").toString();
  u.FlNoPasswordPolicy = RowValue(r, "FlNoPasswordPolicy").toInt() != 0;
  const QVariant last = RowValue(r, "UltimoAccesso"), change = RowValue(r, "UltimoCambioPassword");
  if (last.isValid() && !last.isNull()) u.UltimoAccesso = last.toDateTime();
  if (change.isValid() && !change.isNull()) u.UltimoCambioPassword = change.toDateTime();
  return u;
}

// A user has a row in UtentiDitte for each company, hence the grouping that follows. Users bound
// to another operating-system user are filtered out here. The text stops inside the WHERE clause
// so that Utente can add a condition before the GROUP BY.
const QString kSelectUtenti = QStringLiteral(
    "SELECT U.IdUtente, U.DsUtente, U.FlAdmin, A.TipoMaiuscole, U.NTUserName, U.FlNoPasswordPolicy, "
    "U.UltimoAccesso, U.UltimoCambioPassword FROM UtentiDitte UD "
    "INNER JOIN Utenti U ON ( U.IdUtente = UD.IdUtente ) "
    "INNER JOIN Applicazioni A ON ( A.IdApplicazione = UD.IdApplicazione ) "
    "WHERE UD.IdApplicazione = :Applicazione AND ( U.NTUserName = '' OR U.NTUserName IS NULL OR "
    "U.NTUserName = :NTUser ) ");
// Repeats the select list of kSelectUtenti: a column added there must be added here too, since SQL
// Server rejects a selected column that is neither grouped nor aggregated.
const QString kGroupUtenti = QStringLiteral(
    "GROUP BY U.IdUtente, U.DsUtente, U.FlAdmin, A.TipoMaiuscole, U.NTUserName, U.FlNoPasswordPolicy, "
    "U.UltimoAccesso, U.UltimoCambioPassword ");

// Left open after the WHERE conditions: callers append either a further AND or an ORDER BY. Both
// tables have a Moduli column, so the application's one gets an alias.
const QString kSelectDitte = QStringLiteral(
    "SELECT D.IdDitta, D.DsDitta, D.DriverName, D.Params, D.TipoDataBase, A.Menu, A.AliasMenu, D.Moduli, "
    "A.Moduli AS ModuliA, D.Varie, UD.IdGruppoUtenti FROM UtentiDitte UD "
    "INNER JOIN Ditte D ON D.IdDitta = UD.IdDitta "
    "INNER JOIN Applicazioni A ON A.IdApplicazione = UD.IdApplicazione "
    "WHERE UD.IdApplicazione = :Applicazione AND UD.IdUtente = :Utente ");

}  // namespace

TUtenteCorrente& UtenteCorrente() {
  static TUtenteCorrente user;
  return user;
}

bool SceltaAbilitata(const QString& scelta) {
  // CalcolaDirittiMenu stores the choices in upper case, and the list lookup is case-sensitive, so
  // the question is raised to upper case as well.
  return !scelta.isEmpty() && UtenteCorrente().ScelteABL.contains(scelta.toUpper());
}

// ---------------------------------------------------------------- policy

TPasswordPolicy::TPasswordPolicy(TXDatabase& login) {
  const auto rows =
      SelectRows(login, QStringLiteral("SELECT LunghezzaMinima, FlComplessita, GiorniValidita, FlCriptate, "
                                       "NumeroDiverse, GiorniLogon\rFROM PasswordPolicy\r"
                                       "WHERE IdPasswordPolicy = 0"));
  // Without row 0 the fields keep their initial values.
  if (rows.empty()) return;
  const XSqlRow& r = rows.front();
  FLunghessaMinima = RowValue(r, "LunghezzaMinima").toInt();
  const int complexity = RowValue(r, "FlComplessita").toInt();
  FComplessitaPassword =
      complexity >= cpNormale && complexity <= cpCaratteriSpeciali ? TComplessitaPassword(complexity) : cpNormale;
  FGiorniValidita = RowValue(r, "GiorniValidita").toInt();
  FCriptaPassword = RowValue(r, "FlCriptate").toInt() != 0;
  FNumeroPasswordDiverse = RowValue(r, "NumeroDiverse").toInt();
  FGiorniPerDisattivazioneUtente = RowValue(r, "GiorniLogon").toInt();
}

// Tests length first, then composition, and stops at the first rule broken, with its text in
// Messaggio. A minimum length of 0 or less turns the length test off.
bool TPasswordPolicy::CheckPassword(const QString& Password, QString& Messaggio) const {
  Messaggio.clear();
  if (FLunghessaMinima > 0 && Password.size() < FLunghessaMinima) {
    Messaggio = QStringLiteral("La password deve ssere lunga almeno ") + QString::number(FLunghessaMinima) +
                QStringLiteral(" caratteri.");
    return false;
  }
  int letters = 0, digits = 0, special = 0;
  // Only unaccented A-Z and a-z count as letters; accented letters and spaces count as special.
  // "abc1" has 3 letters and 1 digit, so it passes cpAlfanumerica but fails cpCaratteriSpeciali,
  // while "abc1è" passes both.
  for (const QChar c : Password) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
      ++letters;
    else if (u >= '0' && u <= '9')
      ++digits;
    else
      ++special;
  }
  if (FComplessitaPassword == cpAlfanumerica && (letters == 0 || digits == 0)) {
    Messaggio = QStringLiteral("La password deve essere composta da lettere e numeri.");
    return false;
  }
  if (FComplessitaPassword == cpCaratteriSpeciali && (letters == 0 || digits == 0 || special == 0)) {
    Messaggio = QStringLiteral("La password deve essere composta da lettere, numeri e caratteri speciali.");
    return false;
  }
  return true;
}

// The database is read at the first call; later calls ignore their argument and answer the same
// object. Changes to the table are seen only after LiberaPasswordPolicy, which also ends the life
// of references handed out before.
const TPasswordPolicy& PasswordPolicy(TXDatabase& login) {
  if (!PolicyInstance()) PolicyInstance() = std::make_unique<TPasswordPolicy>(login);
  return *PolicyInstance();
}
bool PasswordPolicyCreata() { return PolicyInstance() != nullptr; }
void LiberaPasswordPolicy() { PolicyInstance().reset(); }

// ---------------------------------------------------------------- rights

void CalcolaDirittiMenu(const QStringList& menuApplicazione, const QStringList& esclusiUtente,
                        const QStringList& esclusiGruppo, QStringList& Menu, QStringList& ScelteABL, bool& ShrinkMenu) {
  // The results are emptied before the inputs are read, so the three input lists must not be the
  // same objects as Menu or ScelteABL.
  Menu.clear();
  ScelteABL.clear();
  ShrinkMenu = false;
  QStringList excluded;
  for (const QStringList* list : {&esclusiUtente, &esclusiGruppo}) {
    for (const QString& line : *list) {
      const QString code = line.section(u';', 0, 0).trimmed();
      // An empty code must stay out: every string starts with the empty one, so it would exclude
      // the whole menu.
      if (!code.isEmpty()) excluded << code;
    }
  }
  const QString shrink = QStringLiteral("#SHRINK->");
  for (const QString& line : menuApplicazione) {
    // A directive and not a menu entry, so it is not copied to Menu. "#SHRINK->1" turns shrinking
    // on, 0 or a text that is no number turns it off, and the last such line decides.
    if (line.startsWith(shrink, Qt::CaseInsensitive)) {
      bool ok = false;
      const int n = line.mid(shrink.size()).trimmed().toInt(&ok);
      ShrinkMenu = ok && n != 0;
      continue;
    }
    if (!line.contains(u';')) continue;
    const QString code = line.section(u';', 0, 0).trimmed();
    // A child line is excluded with its parent, wherever it is listed.
    bool skip = false;
    // Exclusion works by prefix: an excluded "02" removes "02" and "0201" but leaves "03".
    for (const QString& e : excluded) {
      if (code.startsWith(e, Qt::CaseInsensitive)) {
        skip = true;
        break;
      }
    }
    if (skip) continue;
    Menu << line;
    // The third field names the choice: "0201;Ordini;ord01" enables ORD01. A line without one
    // still appears in the menu but enables nothing.
    const QString choice = line.section(u';', 2, 2).trimmed().toUpper();
    if (!choice.isEmpty()) ScelteABL << choice;
  }
}

void UnisciOpzioni(QStringList& opzioni, const QStringList& righe) {
  for (const QString& line : righe) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    const QString value = line.mid(eq + 1);
    // A blank value does not erase an option set by a more general row: merging "Copie=" over
    // "Copie=2" leaves 2, while "Copie=3" replaces it.
    if (value.trimmed().isEmpty()) continue;
    SetValue(opzioni, line.left(eq), value);
  }
}

// Starts from the parameter list of the database kind and writes the company's host, database,
// user and password over it. Kinds other than PostgreSQL and SQLite use the SQL Server list.
QStringList ParametriPropriDitta(const QStringList& paramsDitta, TTipoDataBase tipo) {
  const bool ownKind = tipo == tdbPostgreSQL || tipo == tdbSQLite;
  QStringList params;
  TXDatabase::GetConnectionParameters(params, ownKind ? tipo : tdbSQLServer);
  const struct {
    const char* from;
    const char* to;
  } translated[] = {
      {"SERVER NAME", "HostName"}, {"DATABASE NAME", "DataBase"}, {"USER NAME", "User_Name"}, {"PASSWORD", "Password"}};
  // The presence of SERVER NAME, even with an empty value, decides for the whole list which set of
  // names is read. "SERVER NAME=srv1" then becomes "HostName=srv1". A name that is missing is
  // written with an empty value.
  const bool oldNames = HasName(paramsDitta, QStringLiteral("SERVER NAME"));
  for (const auto& t : translated) {
    const QString target = QString::fromLatin1(t.to);
    SetValue(params, target, ValueOf(paramsDitta, oldNames ? QString::fromLatin1(t.from) : target));
  }
  // The kinds added here keep their other parameters (port, server database).
  if (ownKind) {
    for (const QString& line : paramsDitta) {
      const qsizetype eq = line.indexOf(u'=');
      if (eq <= 0) continue;
      const QString name = line.left(eq).trimmed();
      bool known = false;
      for (const auto& t : translated) known = known || name.compare(QLatin1String(t.to), Qt::CaseInsensitive) == 0;
      // The translated names were set above and must not be written a second time from the raw
      // line.
      if (!known) SetValue(params, name, line.mid(eq + 1));
    }
  }
  return params;
}

// Fills the gaps of a company's parameters from the login connection. Without a host the login
// parameters are answered whole, and the company's own are discarded; with a host but no user,
// just the credentials are borrowed.
QStringList ParametriConnessioneDitta(const QStringList& paramsDitta, TTipoDataBase tipo,
                                      const QStringList& paramsLogin) {
  QStringList params = ParametriPropriDitta(paramsDitta, tipo);
  // An embedded database file has no host.
  if (tipo != tdbSQLite && ValueOf(params, QStringLiteral("HostName")).trimmed().isEmpty()) return paramsLogin;
  if (ValueOf(params, QStringLiteral("User_Name")).trimmed().isEmpty() && tipo != tdbSQLite) {
    // User and password are taken as a pair, because a password left in the company's row would
    // not belong to the login user.
    SetValue(params, QStringLiteral("User_Name"), ValueOf(paramsLogin, QStringLiteral("User_Name")));
    SetValue(params, QStringLiteral("Password"), ValueOf(paramsLogin, QStringLiteral("Password")));
  }
  return params;
}

// A blank setting means the standard folder beside the program. The result ends with a separator,
// so callers can append a file name directly; either kind of slash is accepted as already present.
QString CartellaSessione(const QString& configurata, const QString& standard) {
  QString folder = configurata.trimmed();
  if (folder.isEmpty()) folder = QFileInfo(PercorsoProgramma()).absolutePath() + u'/' + standard;
  if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
  return folder;
}

// ---------------------------------------------------------------- login

TLoginService::TLoginService(TXDatabase& login, int applicazione)
    : login_(login), app_(applicazione), osUser_(CartelleSpeciali().NomeUtente()) {}

// The date checks and the recorded access go through here, so setting today_ moves them together;
// otherwise the system clock is used.
QDate TLoginService::Oggi() const { return today_.isValid() ? today_ : QDate::currentDate(); }

std::vector<TUtenteLogin> TLoginService::Utenti() {
  std::vector<TUtenteLogin> users;
  for (const XSqlRow& r : SelectRows(login_, kSelectUtenti + kGroupUtenti + QStringLiteral("ORDER BY U.DsUtente"),
                                     {{QStringLiteral("Applicazione"), app_}, {QStringLiteral("NTUser"), osUser_}}))
    users.push_back(UserFromRow(r));
  return users;
}

// Applies the same filter as Utenti, so an existing user who is not listed for this application
// and operating-system user gives no value.
std::optional<TUtenteLogin> TLoginService::Utente(int utente) {
  const auto rows = SelectRows(login_, kSelectUtenti + QStringLiteral("AND U.IdUtente = :Utente ") + kGroupUtenti,
                               {{QStringLiteral("Applicazione"), app_},
                                {QStringLiteral("NTUser"), osUser_},
                                {QStringLiteral("Utente"), utente}});
  if (rows.empty()) return std::nullopt;
  return UserFromRow(rows.front());
}

std::vector<TDittaLogin> TLoginService::Ditte(int utente) {
  std::vector<TDittaLogin> companies;
  for (const XSqlRow& r : SelectRows(login_, kSelectDitte + QStringLiteral("ORDER BY D.DsDitta"),
                                     {{QStringLiteral("Applicazione"), app_}, {QStringLiteral("Utente"), utente}}))
    companies.push_back({RowValue(r, "IdDitta").toString(), RowValue(r, "DsDitta").toString()});
  // Listing the companies also updates the session: the flag reflects the user last asked for.
  UtenteCorrente().MultiDitte = companies.size() > 1;
  return companies;
}

bool TLoginService::UtenteDittaValidi(int utente, const QString& ditta) {
  // The company query does not look at the operating-system user, so Utente has to be asked first.
  if (!Utente(utente) || ditta.isEmpty()) return false;
  return !SelectRows(login_, kSelectDitte + QStringLiteral("AND D.IdDitta = :Ditta"),
                     {{QStringLiteral("Applicazione"), app_},
                      {QStringLiteral("Utente"), utente},
                      {QStringLiteral("Ditta"), ditta}})
              .empty();
}

// Runs the checks from the cheapest to the most specific and returns at the first that fails.
// Until the transaction further down nothing is written, so a refusal or a request to change the
// password leaves both database and session as they were.
TEsitoLogin TLoginService::Conferma(int utente, const QString& ditta, const QString& password, const QDate& data) {
  auto refused = [](const QString& text) { return TEsitoLogin{TEsitoLogin::Rifiutato, text}; };
  if (utente < 0 || ditta.isEmpty())
    return refused(QStringLiteral("E' necessario selezionare un utente ed un'azienda!"));
  // Only a user listed for this operating-system user, on one of its companies.
  const std::optional<TUtenteLogin> user = Utente(utente);
  if (!user) return refused(QStringLiteral("Utente non valido."));
  if (!UtenteDittaValidi(utente, ditta)) return refused(QStringLiteral("Ditta non valida per l'utente."));

  const TPasswordPolicy& policy = PasswordPolicy(login_);
  const QString stored = login_
                             .ScalarValue(QStringLiteral("SELECT PWDUtente FROM Utenti WHERE IdUtente = :Utente"),
                                          {{QStringLiteral("Utente"), utente}})
                             .toString();
  bool rehash = false;
  // A user bound to the operating-system user needs no password.
  if (user->NTUserName.trimmed().isEmpty()) {
    if (!VerifyPassword(password, stored, policy.CriptaPassword()))
      return refused(QStringLiteral("PassWord non valida per l'utente ") + user->DsUtente);
    // Only noted here and written later with the access, so a login stopped by the policy keeps
    // its stored value. For a user bound to the operating system it stays false, because the typed
    // password was not verified and must not be stored.
    rehash = PasswordNeedsRehash(stored);
    if (!user->FlNoPasswordPolicy) {
      const QDate today = Oggi();
      // No recorded access counts as today, so a new user is not disabled at the first login.
      const QDate last = user->UltimoAccesso.isValid() ? user->UltimoAccesso.date() : today;
      const int idle = policy.GiorniPerDisattivazioneUtente();
      // The limit day itself still passes. With 30 days and a last access on 1 March, 31 March is
      // accepted and 1 April refused.
      if (idle > 0 && today > last.addDays(idle)) {
        return refused(QStringLiteral("L'utente ") + user->DsUtente +
                       QStringLiteral(" non ha eseguito un accesso da almeno ") + QString::number(idle) +
                       QStringLiteral(" giorni ed è stato disabilitato.") +
                       QStringLiteral("\n\nContattare l'amministratore del sistema."));
      }
      const int valid = policy.GiorniValidita();
      // Never changed counts as changed on the first day of the calendar.
      const QDate changed =
          user->UltimoCambioPassword.isValid() ? user->UltimoCambioPassword.date() : QDate(1899, 12, 30);
      if (valid > 0 && today > changed.addDays(valid)) {
        return {TEsitoLogin::CambioPassword, QStringLiteral("La password dell'utente ") + user->DsUtente +
                                                 QStringLiteral(" è scaduta.") +
                                                 QStringLiteral("\n\nE' necessario cambiare la password.")};
      }
      QString message;
      // The rules are applied to the typed password because the stored one may be a hash. A policy
      // made stricter therefore reaches existing users at their next login.
      if (!policy.CheckPassword(password, message))
        return {TEsitoLogin::CambioPassword, message + QStringLiteral("\n\nE' necessario cambiare la password.")};
    }
  }

  // Inside a caller's transaction the writes join it, and commit or rollback is left to that
  // caller. The start stays outside the try block, so a failed start is not followed by a
  // rollback.
  const bool own = !login_.InTransaction();
  if (own) login_.StartWriteTransaction();
  try {
    // A legacy value is stored as a hash at its first successful login.
    if (rehash) {
      ExecuteCommand(login_, QStringLiteral("UPDATE Utenti SET PWDUtente = :Hash WHERE IdUtente = :Utente"),
                     {{QStringLiteral("Hash"), HashPassword(password)}, {QStringLiteral("Utente"), utente}});
    }
    DoLogin(utente, ditta, data);
    if (own) login_.Commit();
  } catch (...) {
    if (own) login_.Rollback();
    throw;
  }
  return {TEsitoLogin::Accesso, QString()};
}

// Checks no password; Conferma has done so before calling. The user is read again, and here a
// missing one raises an exception instead of giving a result.
void TLoginService::DoLogin(int utente, const QString& ditta, const QDate& data) {
  const std::optional<TUtenteLogin> user = Utente(utente);
  if (!user) throw XException(QStringLiteral("Utente non valido."));
  // Records the current date and not the working date chosen by the user, since the idle limit in
  // Conferma is counted from it.
  ExecuteCommand(login_, QStringLiteral("UPDATE Utenti SET UltimoAccesso = :Oggi WHERE IdUtente = :Utente"),
                 {{QStringLiteral("Oggi"), Oggi()}, {QStringLiteral("Utente"), utente}});
  TUtenteCorrente& uc = UtenteCorrente();
  uc.Codice = user->IdUtente;
  uc.Nome = user->DsUtente;
  uc.Admin = user->FlAdmin;
  uc.TipoMaiuscole = user->TipoMaiuscole;
  // The working date is stored at midnight; an invalid one falls back to the current date.
  uc.Data = QDateTime(data.isValid() ? data : Oggi(), QTime(0, 0));
  LetturaDatiDitta(utente, ditta);
}

// Fills the session for one company and answers the same company data it stores there. DoLogin
// must have set the user fields first, as they are not touched here.
TDatiDitta TLoginService::LetturaDatiDitta(int utente, const QString& ditta) {
  const auto rows = SelectRows(
      login_, kSelectDitte + QStringLiteral("AND D.IdDitta = :Ditta"),
      {{QStringLiteral("Applicazione"), app_}, {QStringLiteral("Utente"), utente}, {QStringLiteral("Ditta"), ditta}});
  if (rows.empty()) throw XException(QStringLiteral("Ditta non valida per l'utente."));
  const XSqlRow& r = rows.front();
  TUtenteCorrente& uc = UtenteCorrente();

  uc.AliasMenu = Lines(RowValue(r, "AliasMenu"));
  TDatiDitta d;
  d.Id = RowValue(r, "IdDitta").toString();
  d.Descrizione = RowValue(r, "DsDitta").toString();
  d.dbDriverName = RowValue(r, "DriverName").toString();
  const int kind = RowValue(r, "TipoDataBase").toInt();
  // The column is checked against the known range before the cast; a number outside it becomes
  // tdbSconosciuto.
  d.dbTipoDataBase = kind >= tdbSconosciuto && kind <= tdbSQLite ? TTipoDataBase(kind) : tdbSconosciuto;
  d.dbParams = ParametriConnessioneDitta(Lines(RowValue(r, "Params")), d.dbTipoDataBase, login_.Params());

  uc.Cartelle.Dizionario = CartellaSessione(config_.Dizionario, QStringLiteral("Dizionario"));
  uc.Cartelle.Modelli = CartellaSessione(config_.Modelli, QStringLiteral("Modelli"));
  uc.Cartelle.Custom = CartellaSessione(config_.Custom, QStringLiteral("Custom"));
  // Unlike the three folders above, a blank setting keeps the present value, and a given one is
  // used as written.
  if (!config_.TempDB.isEmpty()) uc.Cartelle.TempDB = config_.TempDB;

  const int group = RowValue(r, "IdGruppoUtenti").toInt();
  // The spool setting is kept per application: for application 7 the line read is "7#Spool=...".
  d.PublicSpool = ValueOf(Lines(RowValue(r, "Varie")), QString::number(app_) + QStringLiteral("#Spool"));

  // A user without a group row keeps the user's own exclusions.
  const auto menu = SelectRows(
      login_,
      QStringLiteral("SELECT UD.Menu AS MenuU, GU.Menu AS MenuG, UD.MenuP, UD.Opzioni "
                     "FROM UtentiDitte UD LEFT JOIN GruppiUtenti GU ON "
                     "UD.IdApplicazione = GU.IdApplicazione AND "
                     "UD.IdGruppoUtenti = GU.IdGruppoUtenti "
                     "WHERE UD.IdApplicazione = :Applicazione AND UD.IdUtente = :Utente "
                     "AND UD.IdDitta = :Ditta"),
      {{QStringLiteral("Applicazione"), app_}, {QStringLiteral("Utente"), utente}, {QStringLiteral("Ditta"), d.Id}});
  // Emptied first, so that lists of an earlier login do not survive when no row is found.
  uc.MenuU.clear();
  uc.MenuG.clear();
  uc.MenuP.clear();
  if (!menu.empty()) {
    uc.MenuU = Lines(RowValue(menu.front(), "MenuU"));
    uc.MenuG = Lines(RowValue(menu.front(), "MenuG"));
    uc.MenuP = Lines(RowValue(menu.front(), "MenuP"));
  }
  CalcolaDirittiMenu(Lines(RowValue(r, "Menu")), uc.MenuU, uc.MenuG, uc.Menu, uc.ScelteABL, uc.ShrinkMenu);

  // Administrative options: generic, then ever more specific rows.
  uc.Opzioni.clear();
  // Oracle stores an empty string as null, which no comparison with '' matches, so there the
  // generic rows carry an asterisk as company. The query accepts both marks and the lookup below
  // picks the one in use.
  const QString generic = login_.TipoDataBase() == tdbOracle ? QStringLiteral("*") : QString();
  const auto options = SelectRows(login_,
                                  QStringLiteral("SELECT IdApplicazione, IdDitta, IdGruppoUtenti, IdUtente, OpzioniADM "
                                                 "FROM UtentiDitte WHERE IdApplicazione = :Applicazione AND "
                                                 "( IdDitta = :Ditta OR IdDitta = '' OR IdDitta = '*' ) AND "
                                                 "( IdGruppoUtenti = :Gruppo OR IdGruppoUtenti = 0 ) AND "
                                                 "( IdUtente = :Utente OR IdUtente = :GruppoMeno OR IdUtente = 0 )"),
                                  {{QStringLiteral("Applicazione"), app_},
                                   {QStringLiteral("Ditta"), d.Id},
                                   {QStringLiteral("Gruppo"), group},
                                   {QStringLiteral("Utente"), utente},
                                   {QStringLiteral("GruppoMeno"), -group}});
  // Answers a pointer into options, valid as long as that list, or null when there is no such row.
  auto find = [&](const QString& company, int grp, int usr) -> const XSqlRow* {
    for (const XSqlRow& o : options) {
      if (RowValue(o, "IdDitta").toString().compare(company, Qt::CaseInsensitive) == 0 &&
          RowValue(o, "IdGruppoUtenti").toInt() == grp && RowValue(o, "IdUtente").toInt() == usr)
        return &o;
    }
    return nullptr;
  };
  if (const XSqlRow* o = find(generic, 0, 0)) uc.Opzioni = Lines(RowValue(*o, "OpzioniADM"));
  // Ordered from general to specific, since a later merge overrides an earlier one. Group rows
  // carry the negated group as user: for group 3 and user 12 the keys after the company row are
  // (generic, 0, -3), (generic, 0, 12), (company, 0, -3) and (company, 3, 12). "Copie=1" in the
  // first and "Copie=2" in the last leave 2.
  const struct {
    QString company;
    int grp, usr;
  } merged[] = {{d.Id, 0, 0}, {generic, 0, -group}, {generic, 0, utente}, {d.Id, 0, -group}, {d.Id, group, utente}};
  for (const auto& m : merged)
    if (const XSqlRow* o = find(m.company, m.grp, m.usr)) UnisciOpzioni(uc.Opzioni, Lines(RowValue(*o, "OpzioniADM")));

  uc.DatiDitta = d;
  return d;
}
