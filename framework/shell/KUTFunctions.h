#pragma once
// The current user of the process and the login's rules: the users and
// companies a login may choose, the checks of a confirmation in their order,
// DoLogin, the company's connection data (LetturaDatiDitta), the menu rights
// and the administrative options, and the password policy. The login and
// password dialogs (KUTLogin.h, KUTPassword.h) only present these rules.
//
// No clear password is kept: the current user holds none, the stored value
// is a hash (XPasswordHash.h).

#include "framework/data/XDatabaseTypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class TXDatabase;

// The chosen company and its database connection, handed to the connections
// module as it is.
struct TDatiDitta {
  QString Id;
  QString Descrizione;
  QString dbDriverName;
  QStringList dbParams;  // "Name=Value" connection parameters of the company database
  TTipoDataBase dbTipoDataBase = tdbSconosciuto;
  QString PublicSpool;
};

// The session's folders; the first three end with a separator after login.
struct TCartelle {
  QString Dizionario;
  QString Modelli;
  QString Custom;
  QString TempDB;
};

struct TUtenteCorrente {
  int Codice = 0;
  QString Nome;
  bool Admin = false;
  bool MultiDitte = false;
  QStringList Menu;
  QStringList AliasMenu;
  QStringList AliasMenu_Manutenzioni;
  QStringList MenuP;
  QStringList ScelteABL;
  // The user's and the group's excluded menu codes: the menu packages pass them too.
  QStringList MenuU;
  QStringList MenuG;
  QStringList Opzioni;
  TDatiDitta DatiDitta;
  QDateTime Data;
  int TipoMaiuscole = 0;
  TCartelle Cartelle;
  bool ShrinkMenu = false;
};

// The one current user of the process.
TUtenteCorrente& UtenteCorrente();

// True when the current user may run the choice (its code in ScelteABL).
bool SceltaAbilitata(const QString& scelta);

// ---- password policy

enum TComplessitaPassword : int { cpNormale = 0, cpAlfanumerica = 1, cpCaratteriSpeciali = 2 };

class TPasswordPolicy {
 public:
  TPasswordPolicy() = default;  // every rule off
  TPasswordPolicy(int lunghezzaMinima, TComplessitaPassword complessita, int giorniValidita, bool criptaPassword,
                  int numeroDiverse, int giorniLogon)
      : FLunghessaMinima(lunghezzaMinima),
        FComplessitaPassword(complessita),
        FGiorniValidita(giorniValidita),
        FCriptaPassword(criptaPassword),
        FNumeroPasswordDiverse(numeroDiverse),
        FGiorniPerDisattivazioneUtente(giorniLogon) {}
  // Reads the row 0 of PasswordPolicy; without it every rule stays off.
  explicit TPasswordPolicy(TXDatabase& login);

  int LunghessaMinima() const { return FLunghessaMinima; }
  TComplessitaPassword ComplessitaPassword() const { return FComplessitaPassword; }
  int GiorniValidita() const { return FGiorniValidita; }
  bool CriptaPassword() const { return FCriptaPassword; }
  int NumeroPasswordDiverse() const { return FNumeroPasswordDiverse; }
  int GiorniPerDisattivazioneUtente() const { return FGiorniPerDisattivazioneUtente; }

  // True when the password meets the length and complexity rules; otherwise
  // false with the message.
  bool CheckPassword(const QString& Password, QString& Messaggio) const;

 private:
  int FLunghessaMinima = 0;
  TComplessitaPassword FComplessitaPassword = cpNormale;
  int FGiorniValidita = 0;
  bool FCriptaPassword = false;
  int FNumeroPasswordDiverse = 0;
  int FGiorniPerDisattivazioneUtente = 0;
};

// The policy of the process: read once, on first use, from the login database.
const TPasswordPolicy& PasswordPolicy(TXDatabase& login);
bool PasswordPolicyCreata();
void LiberaPasswordPolicy();  // tests, a new login database

// ---- menu rights and options

// The menu lines the user may use and their upper-cased choice codes, from
// the application's menu and the exclusions of the user and of the group. An
// excluded code hides every line whose code begins with it, wherever it
// stands in the menu. "#SHRINK->n" sets the shrunk look.
void CalcolaDirittiMenu(const QStringList& menuApplicazione, const QStringList& esclusiUtente,
                        const QStringList& esclusiGruppo, QStringList& Menu, QStringList& ScelteABL, bool& ShrinkMenu);

// Sets each Name=Value line of `righe` whose value is not blank in `opzioni`.
void UnisciOpzioni(QStringList& opzioni, const QStringList& righe);

// ---- login

struct TUtenteLogin {
  int IdUtente = 0;
  QString DsUtente;
  bool FlAdmin = false;
  int TipoMaiuscole = 0;
  QString NTUserName;
  bool FlNoPasswordPolicy = false;
  QDateTime UltimoAccesso;         // invalid: never
  QDateTime UltimoCambioPassword;  // invalid: never
};

struct TDittaLogin {
  QString IdDitta;
  QString DsDitta;
};

// What a confirmation came to.
struct TEsitoLogin {
  enum Kind { Accesso, Rifiutato, CambioPassword };
  Kind kind = Rifiutato;
  QString messaggio;  // the warning to show (empty on Accesso)
};

class TLoginService {
 public:
  // `login`: the users' connection; `applicazione`: the application code.
  TLoginService(TXDatabase& login, int applicazione);

  // The folders of the registry configuration (blank ones take the program's).
  void SetCartelleConfigurazione(const TCartelle& cartelle) { config_ = cartelle; }
  // The operating-system user (the kernel's unless a test sets another).
  void SetUtenteSistema(const QString& user) { osUser_ = user; }
  const QString& UtenteSistema() const { return osUser_; }
  // Today (the clock unless a test sets a day).
  void SetOggi(const QDate& day) { today_ = day; }
  QDate Oggi() const;

  // The users this operating-system user may log in as, by name.
  std::vector<TUtenteLogin> Utenti();
  // The companies of a user, by name; sets UtenteCorrente().MultiDitte.
  std::vector<TDittaLogin> Ditte(int utente);
  // True when the user is listed and has the company.
  bool UtenteDittaValidi(int utente, const QString& ditta);

  // The checks of a confirmation, in order; logs in (DoLogin) when they pass.
  TEsitoLogin Conferma(int utente, const QString& ditta, const QString& password, const QDate& data);

  // Logs the user in on the company: last access, current user, company data.
  void DoLogin(int utente, const QString& ditta, const QDate& data);

  // The company's connection data, folders, spool, menu rights and options
  // for the user into UtenteCorrente(); answers the company data.
  TDatiDitta LetturaDatiDitta(int utente, const QString& ditta);

 private:
  std::optional<TUtenteLogin> Utente(int utente);
  TXDatabase& login_;
  int app_;
  QString osUser_;
  QDate today_;
  TCartelle config_;
};

// The company row's own connection parameters: "SERVER NAME" style lines
// translated, no value taken from anywhere else.
QStringList ParametriPropriDitta(const QStringList& paramsDitta, TTipoDataBase tipo);

// "SERVER NAME" style parameter lines to the connection's, with the
// login connection's as fallback (no host: all of them; no user: its user
// and password).
QStringList ParametriConnessioneDitta(const QStringList& paramsDitta, TTipoDataBase tipo,
                                      const QStringList& paramsLogin);

// A folder of the session: blank takes the program's folder + `standard`;
// always a final separator.
QString CartellaSessione(const QString& configurata, const QString& standard);
