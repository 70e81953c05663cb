#pragma once
// Where the program finds its login database and its folders: the active
// connection configuration, read from the registry store (XRegistryStore.h)
// or from the ".config" file beside the program; the choice among several
// stored configurations; the terminal-cloud set-up; the restart through the
// restart program with the data of an automatic login.
//
// Key layout (base = IDatiINI()->REG_PATH_BASE, "\SOFTWARE\Brevanta\ZT4\"):
//   machine  base + "Login"                       single configuration
//   user     base + "Configurazioni"              "UtilizzaMultiConfig", "UltimoConfig"
//   user     base + "Configurazioni\<n>\Login"    one stored configuration
//   user     base + "Configurazioni\<n>\Preferenze" its folders
//   machine  base + "TSConfig\Utenti"             terminal-cloud users
//   machine  base + "TSConfig\Clienti\<customer>" terminal-cloud configurations
//
// Automatic login after a restart. The restart passes "/R:" + configuration;
// user; company; date and, as a separate argument, "/T:" + the name of a
// single-use token that this (logged-in) program wrote beforehand into an
// owner-only file of the user's runtime folder. A "/R:" without a token that
// is present, fresh (60 seconds), owner-only and written for exactly that
// "/R:" value gives no automatic login: anyone can start the program with any
// command line. The token is consumed when it is read.

#include "framework/data/XDatabaseTypes.h"
#include "framework/shell/XRegistryStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The program's full path (the running executable unless a test set another).
class TXDatabase;

// The login database's connection from the values of a "Login" key, the one
// reading both programs share. The password is given in the clear.
// SQL Server: "Server" is the server, "DataBase" the login database.
// PostgreSQL: "Server" is "host[:port][/catalog]" (port 5432 and catalog
// "tavo" by default) and "DataBase" the login schema; "catalog.schema" in
// "DataBase" is read too when "Server" names no catalog. SQLite: "DataBase"
// is the file.
void ImpostaConnessioneLogin(TXDatabase& db, TTipoDataBase kind, const QString& server, const QString& database,
                             const QString& user, const QString& password);

QString PercorsoProgramma();
void SetPercorsoProgramma(const QString& path);  // empty: the running executable again

// The program asked to end (the configuration choice was cancelled, a
// terminal-cloud user was not found). The start-up checks it.
bool TerminazioneRichiesta();
void RichiediTerminazione();
void AnnullaTerminazione();

// Writes a registry value; raises with an Italian text when the store cannot
// be written (the machine's store is an administrator's to change).
void ScriviValoreRegistro(TRegistryRoot root, const QString& keyPath, const QString& name, const QString& value);

// The choice among several configurations. The interactive program installs
// the dialog (XdlgSelectConfig.h); without one the choice is the pre-selected
// entry, confirmed, so a run without a user never waits.
class IConfigChoicePresenter {
 public:
  virtual ~IConfigChoicePresenter() = default;
  // True with the chosen index on confirmation; false when cancelled.
  virtual bool Choose(const QStringList& names, int& index) = 0;
};
std::shared_ptr<IConfigChoicePresenter> SetConfigChoicePresenter(std::shared_ptr<IConfigChoicePresenter> presenter);

// No names: false without asking. A negative index starts at 0.
bool SelezionaConfigurazione(const QStringList& names, int& AIndex);

struct TXAutoLoginInfo {
  bool AutoLogin = false;
  QString CurrentConfigName;
  int IdUtente = 0;
  QString IdDitta;
  QDateTime DataCorrente;
};
TXAutoLoginInfo& AutoLoginInfo();

// Clears the record; then, for a "/R:" argument of exactly four parts with a
// readable date and a valid token for it, fills it. Anything else leaves
// AutoLogin false (the login dialog is shown).
void LeggiAutoLogin(TXAutoLoginInfo& info, const QString& argomento, const QString& token = QString());

// The first "/R:" argument and the first "/T:" argument of a command line.
void LeggiAutoLoginDaArgomenti(TXAutoLoginInfo& info, const QStringList& arguments);

// Writes a token for the "/R:" value (without "/R:") and answers its name;
// raises when the runtime folder cannot take it.
QString ScriviTokenAutoLogin(const QString& valoreR);
// The folder of the tokens (the user's runtime folder).
QString CartellaTokenAutoLogin();

class TXRegistryTSConfig {
 public:
  bool IsTerminalServer() const { return FIsTerminalServer; }
  void SetIsTerminalServer(bool value) { FIsTerminalServer = value; }

 private:
  bool FIsTerminalServer = false;
};
TXRegistryTSConfig& RegistryTSConfig();

class TXRegistry {
 public:
  // Chooses the configuration; may ask the program to end (then no store is open).
  TXRegistry();

  QString Read(const QString& Section, const QString& Ident, const QString& Default) const;
  QString ReadLogon(const QString& Ident, const QString& Default) const { return Read(FPathLogon, Ident, Default); }
  QString ReadPreferenze(const QString& Ident, const QString& Default) const {
    return Read(FPathPreferenze, Ident, Default);
  }

  bool LeggiTerminalCloud();
  bool ScegliConfigurazione();

  bool MultiConfig() const { return FMultiConfig; }
  const QString& CurrentConfig() const { return FCurrentConfig; }
  const QString& PathLogon() const { return FPathLogon; }
  const QString& PathPreferenze() const { return FPathPreferenze; }
  std::optional<TRegistryRoot> Root() const { return FRegistry; }

 private:
  bool FMultiConfig = false;
  std::optional<TRegistryRoot> FRegistry;
  QString FPathLogon;
  QString FPathPreferenze;
  QString FCurrentConfig;
};

// The reader of the run, made by the first TXCfgRegistry that needs it; null before.
TXRegistry* XRegistry();
// Frees the reader (the end of the program, tests).
void LiberaXRegistry();

class TXCfgRegistry {
 public:
  TXCfgRegistry();

  bool MultiConfig() const { return FMultiConfig; }
  const QString& CurrentConfigName() const { return FCurrentConfigName; }
  const QString& Server() const { return FServer; }
  const QString& Database() const { return FDatabase; }
  TTipoDataBase TipoDatabase() const { return FTipoDatabase; }
  const QString& UserName() const { return FUserName; }
  // As stored: scrambled, or plain (the caller unscrambles it).
  const QString& Password() const { return FPassword; }
  const QString& PathLocale() const { return FPathLocale; }
  const QString& PathDizionario() const { return FPathDizionario; }
  const QString& PathModelli() const { return FPathModelli; }
  const QString& PathCustom() const { return FPathCustom; }

 private:
  bool FMultiConfig = false;
  QString FCurrentConfigName;
  QString FServer;
  QString FDatabase;
  TTipoDataBase FTipoDatabase = tdbSconosciuto;
  QString FUserName;
  QString FPassword;
  QString FPathLocale;
  QString FPathDizionario;
  QString FPathModelli;
  QString FPathCustom;
};

// The settings file beside the program: its path with the extension replaced
// by ".config" (added when it has none).
QString NomeFileConfig();

// The restart program: the program's path without extension + "Restart".
QString NomeProgrammaRiavvio();

// The arguments of a restart: "/R:" + configuration;user;company;date, the
// token "/T:" + name, "/H:" + the process id, then every argument of the
// running program that is neither "/R:" nor "/T:", each as its own argument.
QStringList ArgomentiRiavvio(const TXAutoLoginInfo& info, const QString& configurazione, const QString& token,
                             const QStringList& argomentiProgramma, qint64 pid);

// Starts the restart program (not waiting); false when it is missing or did
// not start. The data are those of the logged-in user (`info`).
bool RiavviaApplicazione(const TXAutoLoginInfo& info, const QString& configurazione);

// Starts a program with an argument list (never through a shell), in `AFolder`
// when given; with AWait waits for it to end; with ACheckExit the answer is
// whether it ended with AExitCode. The show mode (0 hidden, 1 normal, 2
// maximised, 3 minimised) is the program's own business on this platform.
bool EseguiProgramma(const QString& program, const QStringList& arguments, const QString& AFolder, bool AWait,
                     int AExitCode, bool ACheckExit, int AShowMode);
