/*
 * Works out where the program's connection and folder settings come from, and restarts the program
 * with an automatic login. TXCfgRegistry reads a ".config" file beside the program when there is
 * one; otherwise it relies on the shared TXRegistry, which settles on the terminal,
 * multi-configuration or plain key paths. A restart passes the session in a "/R:" argument backed
 * by a one-use token file, which LeggiAutoLogin consumes in the new process. That must happen
 * before TXRegistry is built, because the choice of configuration looks at AutoLoginInfo(). A
 * refused choice sets a termination flag that both constructors check.
 */
#include "framework/shell/XCfgRegistry.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/kIMainFN.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString& ProgramPathOverride() {
  static QString path;
  return path;
}

bool& TerminationFlag() {
  static bool flag = false;
  return flag;
}

// Empty until IDatiINI() exists, so key paths built earlier would lack their prefix; TXCfgRegistry
// refuses to be built before then.
QString Base() { return IDatiINI() ? IDatiINI()->REG_PATH_BASE : QString(); }

// Confirms the pre-selected entry: the runs without a user.
class PreselectedChoice : public IConfigChoicePresenter {
 public:
  bool Choose(const QStringList&, int&) override { return true; }
};

std::shared_ptr<IConfigChoicePresenter>& ChoicePresenter() {
  static std::shared_ptr<IConfigChoicePresenter> presenter = std::make_shared<PreselectedChoice>();
  return presenter;
}

std::unique_ptr<TXRegistry>& RegistryInstance() {
  static std::unique_ptr<TXRegistry> registry;
  return registry;
}

bool StartsWithNoCase(const QString& text, const QString& prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Used on both sides: the writer adds it to the current time, and the reader refuses an expiry
// further ahead than this, so setting the clock back does not lengthen a token's life.
constexpr qint64 kTokenLifetimeMs = 60 * 1000;
// The name becomes part of a path, so the pattern leaves no room for a separator or a dot. The 32
// digits are the four 8-digit words that ScriviTokenAutoLogin joins.
const QRegularExpression& TokenNamePattern() {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
  return pattern;
}

QString TokenPath(const QString& name) {
  return CartellaTokenAutoLogin() + QStringLiteral("autologin-") + name + QStringLiteral(".token");
}

// Reads and removes the token; its text, or nothing when it is not one of ours.
std::optional<QByteArray> ConsumeToken(const QString& name) {
  if (!TokenNamePattern().match(name).hasMatch() || CartellaTokenAutoLogin().isEmpty()) return std::nullopt;
  const QByteArray path = QFile::encodeName(TokenPath(name));
  // Opened before it is unlinked, so the descriptor still reads the file once its name is gone.
  // O_NOFOLLOW makes the open fail on a symbolic link.
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Consumed at the first reading, whatever it holds.
  ::unlink(path.constData());
  struct stat st {};
  std::optional<QByteArray> text;
  // The checks go to the open descriptor, not to the path, so they concern the very file that is
  // read: a regular file of this user, under 4096 bytes, with no permission for group or others
  // (0600 passes, 0640 does not).
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
      st.st_size < 4096) {
    QByteArray bytes(qsizetype(st.st_size), '\0');
    // A short read leaves the result empty, so a partial token counts as none.
    if (::read(fd, bytes.data(), size_t(bytes.size())) == ssize_t(bytes.size())) text = bytes;
  }
  ::close(fd);
  return text;
}

// The file holds the expiry in milliseconds, a newline, then the exact value of the "/R:"
// argument. Comparing that value ties the token to one configuration, user, IdDitta and date.
bool TokenValidFor(const QString& token, const QString& valoreR) {
  const std::optional<QByteArray> text = ConsumeToken(token);
  if (!text) return false;
  const qsizetype newline = text->indexOf('\n');
  if (newline < 0) return false;
  bool ok = false;
  const qint64 expires = text->left(newline).toLongLong(&ok);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // With now at 1000000, expiries from 1000000 to 1060000 pass; 999999 is over and 1060001 lies
  // too far ahead.
  if (!ok || now > expires || expires - now > kTokenLifetimeMs) return false;
  return QString::fromUtf8(text->mid(newline + 1)) == valoreR;
}

}  // namespace

// Closes the connection, starts its parameters over from those of the given kind and leaves it
// closed for the caller to open. Only for PostgreSQL is the server text taken apart; other kinds
// use server and database as given, trimmed.
void ImpostaConnessioneLogin(TXDatabase& db, TTipoDataBase kind, const QString& server, const QString& database,
                             const QString& user, const QString& password) {
  db.Close();
  db.SetTipoDataBase(kind);
  QStringList params;
  TXDatabase::GetConnectionParameters(params, kind);
  db.SetParams(params);
  QString host = server.trimmed();
  QString schema = database.trimmed();
  if (kind == tdbPostgreSQL) {
    // host[:port][/catalog]; a host that starts with '/' is the server's
    // socket folder (libpq's own form), whose port and catalog follow its
    // last ':' ("/run/postgresql:5432/tavo").
    QString catalog;
    // Kept apart from the catalog's text because "srv/" names an empty catalog, which is still set
    // and still keeps the database name from being split.
    bool hasCatalog = false;
    if (host.startsWith(u'/')) {
      const qsizetype colon = host.lastIndexOf(u':');
      // "/run/postgresql:5432/tavo" leaves host "/run/postgresql", port "5432" and catalog "tavo".
      // Without a colon the whole text is the folder, and neither port nor catalog is taken from
      // it.
      if (colon > 0) {
        QString rest = host.mid(colon + 1);
        host.truncate(colon);
        if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
          catalog = rest.mid(slash + 1);
          hasCatalog = true;
          rest.truncate(slash);
        }
        db.SetParamValue(QStringLiteral("Port"), rest);
      }
    } else {
      // The catalog is cut off first, so a ':' inside it is not taken for the port's:
      // "srv:5433/tavo" gives catalog "tavo", then port "5433" and host "srv".
      if (const qsizetype slash = host.indexOf(u'/'); slash >= 0) {
        catalog = host.mid(slash + 1);
        hasCatalog = true;
        host.truncate(slash);
      }
      if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
        db.SetParamValue(QStringLiteral("Port"), host.mid(colon + 1));
        host.truncate(colon);
      }
    }
    // A catalog in the server text wins, and the database name then stays whole. Otherwise
    // "tavo.dati" splits at its first dot into catalog "tavo" and schema "dati"; a name that
    // starts with a dot is not split.
    if (!hasCatalog) {
      if (const qsizetype dot = schema.indexOf(u'.'); dot > 0) {
        catalog = schema.left(dot);
        hasCatalog = true;
        schema = schema.mid(dot + 1);
      }
    }
    if (hasCatalog) db.SetParamValue(QStringLiteral("Catalog"), catalog);
  }
  db.SetParamValue(QStringLiteral("DataBase"), schema);
  db.SetParamValue(QStringLiteral("HostName"), host);
  db.SetParamValue(QStringLiteral("User_Name"), user);
  db.SetParamValue(QStringLiteral("Password"), password);
}

// Empty when there is neither an override nor an application object, which applicationFilePath()
// needs.
QString PercorsoProgramma() {
  if (!ProgramPathOverride().isEmpty()) return ProgramPathOverride();
  return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

void SetPercorsoProgramma(const QString& path) { ProgramPathOverride() = path; }

// The flag is only a request: nothing here ends the process. The constructors below return early
// on it with their fields unfilled, so test it before using their values.
bool TerminazioneRichiesta() { return TerminationFlag(); }
void RichiediTerminazione() { TerminationFlag() = true; }
void AnnullaTerminazione() { TerminationFlag() = false; }

void ScriviValoreRegistro(TRegistryRoot root, const QString& keyPath, const QString& name, const QString& value) {
  if (WriteRegistryString(root, keyPath, name, value)) return;
  if (root == TRegistryRoot::LocalMachine) {
    throw XException(QStringLiteral("Impossibile scrivere il valore \"") + name + QStringLiteral("\" in ") + keyPath +
                     QStringLiteral(": le impostazioni della macchina possono essere modificate solo da un "
                                    "amministratore."));
  }
  throw XException(QStringLiteral("Impossibile scrivere il valore \"") + name + QStringLiteral("\" in ") + keyPath +
                   QStringLiteral(" nelle impostazioni dell'utente."));
}

// Hands back the presenter it replaces, so the caller can restore it later; null brings back the
// one that confirms without asking.
std::shared_ptr<IConfigChoicePresenter> SetConfigChoicePresenter(std::shared_ptr<IConfigChoicePresenter> presenter) {
  auto previous = ChoicePresenter();
  ChoicePresenter() = presenter ? std::move(presenter) : std::make_shared<PreselectedChoice>();
  return previous;
}

// An index out of range becomes 0 before the presenter sees it (7 with three names, for instance),
// and the presenter's answer is checked again. AIndex changes only on success, so a refused choice
// leaves the caller's value alone.
bool SelezionaConfigurazione(const QStringList& names, int& AIndex) {
  if (names.isEmpty()) return false;
  int index = AIndex < 0 || AIndex >= names.size() ? 0 : AIndex;
  if (!ChoicePresenter()->Choose(names, index) || index < 0 || index >= names.size()) return false;
  AIndex = index;
  return true;
}

TXAutoLoginInfo& AutoLoginInfo() {
  static TXAutoLoginInfo info;
  return info;
}

// Expects "/R:" and four parts, configuration;IdUtente;IdDitta;date, as ArgomentiRiavvio builds
// them. The record is reset first, so each early return leaves it without automatic login. A ';'
// inside a part makes a fifth one, and the argument is refused.
void LeggiAutoLogin(TXAutoLoginInfo& info, const QString& argomento, const QString& token) {
  info = TXAutoLoginInfo();
  if (!StartsWithNoCase(argomento, QStringLiteral("/R:"))) return;
  const QString value = argomento.mid(3);
  const QStringList parts = value.split(u';');
  if (parts.size() != 4) return;
  // An unreadable date means no automatic login, not a failed start.
  const QDate date = StrToDate(parts[3].trimmed());
  if (!date.isValid()) return;
  // Comes after the format checks because reading the token uses it up: a malformed argument
  // returns without touching the file.
  if (!TokenValidFor(token, value)) return;
  bool ok = false;
  const int user = parts[1].trimmed().toInt(&ok);
  info.AutoLogin = true;
  info.CurrentConfigName = parts[0];
  info.IdUtente = ok ? user : 0;
  info.IdDitta = parts[2];
  info.DataCorrente = QDateTime(date, QTime(0, 0));
}

// The first "/R:" and the first "/T:" count, in either order and in any letter case. With no "/R:"
// the record is just reset.
void LeggiAutoLoginDaArgomenti(TXAutoLoginInfo& info, const QStringList& arguments) {
  QString r, t;
  for (const QString& a : arguments) {
    if (r.isNull() && StartsWithNoCase(a, QStringLiteral("/R:"))) r = a;
    if (t.isNull() && StartsWithNoCase(a, QStringLiteral("/T:"))) t = a.mid(3);
  }
  LeggiAutoLogin(info, r, t);
}

// An empty result means that no private folder is available: ConsumeToken then finds no token and
// ScriviTokenAutoLogin raises.
QString CartellaTokenAutoLogin() {
  // The user's private folder; a token never lies in a shared folder.
  try {
    return CartelleSpeciali().CartellaPrivata();
  } catch (const std::exception&) {
    return {};
  }
}

// Returns the token's name, not its content: the name travels in "/T:" while the content waits in
// the private folder.
QString ScriviTokenAutoLogin(const QString& valoreR) {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QString name;
  // Each word is padded to 8 hex digits (10 becomes "0000000a"); unpadded, a small word would
  // shorten the name and TokenNamePattern would refuse it.
  for (quint32 w : words) name += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
  const QByteArray path = QFile::encodeName(TokenPath(name));
  // O_EXCL fails on a name that already exists instead of writing into it, and mode 0600 meets the
  // permission check in ConsumeToken.
  const int fd = CartellaTokenAutoLogin().isEmpty()
                     ? -1
                     : ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw XException(QStringLiteral("Impossibile preparare l'accesso automatico nella cartella ") +
                     CartellaTokenAutoLogin());
  }
  const QByteArray text =
      QByteArray::number(QDateTime::currentMSecsSinceEpoch() + kTokenLifetimeMs) + '\n' + valoreR.toUtf8();
  const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
  ::close(fd);
  if (!written) {
    ::unlink(path.constData());
    throw XException(QStringLiteral("Impossibile preparare l'accesso automatico nella cartella ") +
                     CartellaTokenAutoLogin());
  }
  return name;
}

TXRegistryTSConfig& RegistryTSConfig() {
  static TXRegistryTSConfig config;
  return config;
}

// Settles root and key paths in this order: terminal customer, chosen configuration, plain "Login"
// key. When termination is requested it returns with FRegistry unset, and Read then raises.
TXRegistry::TXRegistry() {
  RegistryTSConfig().SetIsTerminalServer(LeggiTerminalCloud());
  // Tested before the terminal flag because LeggiTerminalCloud returns false both for a machine
  // without terminal settings and for a user or customer it could not find.
  if (TerminazioneRichiesta()) return;
  if (RegistryTSConfig().IsTerminalServer()) {
    FRegistry = TRegistryRoot::LocalMachine;
    return;
  }
  FMultiConfig = ScegliConfigurazione();
  // A refused choice also returns true, with no configuration name; without this test the paths
  // would be built around an empty name.
  if (TerminazioneRichiesta()) return;
  if (FMultiConfig) {
    FPathLogon = Base() + QStringLiteral("Configurazioni\\") + FCurrentConfig + QStringLiteral("\\Login");
    FPathPreferenze = Base() + QStringLiteral("Configurazioni\\") + FCurrentConfig + QStringLiteral("\\Preferenze");
    FRegistry = TRegistryRoot::CurrentUser;
  } else {
    FCurrentConfig.clear();
    FPathLogon = FPathPreferenze = Base() + QStringLiteral("Login");
    FRegistry = TRegistryRoot::LocalMachine;
  }
}

QString TXRegistry::Read(const QString& Section, const QString& Ident, const QString& Default) const {
  if (!FRegistry) throw XException(QStringLiteral("TXRegistry.Read: XRegistry.FRegistry non è assegnato."));
  return ReadRegistryString(*FRegistry, Section, Ident).value_or(Default);
}

// The user's value reads "customer;documents folder": "c1;/srv/doc;x" gives customer "c1" and
// folder "/srv/doc", and what follows is ignored. Without a ';' the customer stays empty and the
// user counts as not found. A missing "Utenti" key is no error, just a machine without terminal
// settings.
bool TXRegistry::LeggiTerminalCloud() {
  const QString users = Base() + QStringLiteral("TSConfig\\Utenti");
  if (!RegistryKeyExists(TRegistryRoot::LocalMachine, users)) return false;
  const QString user = CartelleSpeciali().NomeUtente();
  const QString value = ReadRegistryString(TRegistryRoot::LocalMachine, users, user).value_or(QString()).trimmed();
  QString customer;
  const qsizetype sep = value.indexOf(u';');
  if (sep >= 0) {
    customer = value.left(sep).trimmed();
    const QString documents = value.mid(sep + 1).section(u';', 0, 0).trimmed();
    if (!documents.isEmpty()) CartelleSpeciali().SetCartellaDocumentiUtente(documents);
  }
  if (customer.isEmpty()) {
    MostraMessaggio(
        QStringLiteral("Utente \"") + user + QStringLiteral("\" non trovato per la configurazione ZT4 Terminal Cloud."),
        mtWarning, {mbOK});
    RichiediTerminazione();
    return false;
  }
  const QString key = Base() + QStringLiteral("TSConfig\\Clienti\\") + customer;
  if (RegistryKeyExists(TRegistryRoot::LocalMachine, key)) {
    FPathLogon = FPathPreferenze = key;
    return true;
  }
  MostraMessaggio(QStringLiteral("Cliente \"") + customer +
                      QStringLiteral("\" non trovato per la configurazione ZT4 Terminal Cloud."),
                  mtWarning, {mbOK});
  RichiediTerminazione();
  return false;
}

// False when "UtilizzaMultiConfig" is not 1 or no configuration key exists; the constructor then
// falls back to the plain "Login" key.
bool TXRegistry::ScegliConfigurazione() {
  FCurrentConfig.clear();
  const QString key = Base() + QStringLiteral("Configurazioni");
  bool ok = false;
  const int flag = ReadRegistryString(TRegistryRoot::CurrentUser, key, QStringLiteral("UtilizzaMultiConfig"))
                       .value_or("0")
                       .trimmed()
                       .toInt(&ok);
  bool multi = ok && flag == 1;
  if (!multi) return false;
  const QString last =
      ReadRegistryString(TRegistryRoot::CurrentUser, key, QStringLiteral("UltimoConfig")).value_or(QString());
  const QStringList names = RegistrySubKeys(TRegistryRoot::CurrentUser, key);
  if (names.isEmpty()) return false;

  const TXAutoLoginInfo& auto_ = AutoLoginInfo();
  QString chosen;
  // After a restart the configuration comes with the automatic login, so the user is not asked
  // again.
  if (auto_.AutoLogin && !auto_.CurrentConfigName.isEmpty()) {
    chosen = auto_.CurrentConfigName;
  } else {
    // The configuration used last is pre-selected, ignoring case; if it is no longer listed, the
    // first one is.
    int index = 0;
    for (int i = 0; i < names.size(); ++i) {
      if (names[i].compare(last, Qt::CaseInsensitive) == 0) {
        index = i;
        break;
      }
    }
    if (!SelezionaConfigurazione(names, index)) {
      RichiediTerminazione();
      return true;
    }
    chosen = names[index];
  }
  FCurrentConfig = chosen;
  // Kept for the next start's pre-selection. A failed write raises, which also abandons the
  // construction of TXRegistry.
  ScriviValoreRegistro(TRegistryRoot::CurrentUser, key, QStringLiteral("UltimoConfig"), chosen);
  return true;
}

// Null until a TXCfgRegistry is built without a ".config" file, and again after LiberaXRegistry(),
// which also invalidates pointers obtained earlier.
TXRegistry* XRegistry() { return RegistryInstance().get(); }
void LiberaXRegistry() { RegistryInstance().reset(); }

// Only the suffix is cut, so its dot stays: "/opt/app.exe" gives "/opt/app.config". A path without
// a suffix, "/opt/app", gives the same name.
QString NomeFileConfig() {
  const QFileInfo info(PercorsoProgramma());
  const QString path = info.filePath();
  if (info.suffix().isEmpty()) return path + QStringLiteral(".config");
  return path.left(path.size() - info.suffix().size()) + QStringLiteral("config");
}

// A ".config" file takes over completely: the registry is not consulted and the database type is
// SQL Server. Otherwise the logon values and the folders come from the paths TXRegistry settled
// on.
TXCfgRegistry::TXCfgRegistry() {
  if (!IDatiINI()) throw XException(QStringLiteral("TXCfgRegistry.Create: IDatiINI non ancora inizializzato."));
  const QString config = NomeFileConfig();
  if (QFileInfo(config).isFile()) {
    XIniText ini;
    ini.LoadFromFile(config);
    FServer = ini.ReadString(QStringLiteral("Connessione"), QStringLiteral("Server"));
    FDatabase = ini.ReadString(QStringLiteral("Connessione"), QStringLiteral("Database"));
    FUserName = ini.ReadString(QStringLiteral("Connessione"), QStringLiteral("UserName"));
    FPassword = XDecriptaPassword(ini.ReadString(QStringLiteral("Connessione"), QStringLiteral("Password")));
    FPathLocale = ini.ReadString(QStringLiteral("Cartelle"), QStringLiteral("PathLocale"));
    FPathDizionario = ini.ReadString(QStringLiteral("Cartelle"), QStringLiteral("Dizionario"));
    FPathModelli = ini.ReadString(QStringLiteral("Cartelle"), QStringLiteral("PathModelli"));
    FPathCustom = ini.ReadString(QStringLiteral("Cartelle"), QStringLiteral("PathCustom"));
    FTipoDatabase = tdbSQLServer;
    return;
  }
  // Built once and shared by later instances, so the user chooses a configuration only once until
  // LiberaXRegistry() is called.
  if (!XRegistry()) RegistryInstance() = std::make_unique<TXRegistry>();
  // After a refused start the registry may have no root, and the reads below would raise.
  if (TerminazioneRichiesta()) return;
  const TXRegistry& r = *XRegistry();
  FServer = r.ReadLogon(QStringLiteral("Server"), QString());
  FDatabase = r.ReadLogon(QStringLiteral("Database"), QString());
  bool ok = false;
  const int kind = r.ReadLogon(QStringLiteral("TipoDB"), QStringLiteral("2")).trimmed().toInt(&ok);
  // A missing value reads as "2". Text that is no number, or a number outside the range, becomes
  // tdbSconosciuto instead of being cast.
  FTipoDatabase = ok && kind >= tdbSconosciuto && kind <= tdbSQLite ? TTipoDataBase(kind) : tdbSconosciuto;
  FUserName = r.ReadLogon(QStringLiteral("UserName"), QString());
  FPassword = r.ReadLogon(QStringLiteral("Password"), QString());
  FPathLocale = r.ReadPreferenze(QStringLiteral("PathLocale"), QString());
  FPathDizionario = r.ReadPreferenze(QStringLiteral("Dizionario"), QString());
  FPathModelli = r.ReadPreferenze(QStringLiteral("PathModelli"), QString());
  FPathCustom = r.ReadPreferenze(QStringLiteral("PathCustom"), QString());
  FMultiConfig = r.MultiConfig();
  FCurrentConfigName = r.CurrentConfig();
}

// Unlike NomeFileConfig, this drops the dot as well, hence the extra 1: "/opt/app.exe" gives
// "/opt/appRestart".
QString NomeProgrammaRiavvio() {
  const QFileInfo info(PercorsoProgramma());
  const QString path = info.filePath();
  const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
  return base + QStringLiteral("Restart");
}

// "/R:" must stay first, since RiavviaApplicazione takes the token's value from that position. Old
// "/R:", "/T:" and "/H:" arguments are left out, so they do not pile up over repeated restarts;
// the others keep their order.
QStringList ArgomentiRiavvio(const TXAutoLoginInfo& info, const QString& configurazione, const QString& token,
                             const QStringList& argomentiProgramma, qint64 pid) {
  QStringList args;
  args << QStringLiteral("/R:") + configurazione + u';' + QString::number(info.IdUtente) + u';' + info.IdDitta + u';' +
              DateToStr(info.DataCorrente.date());
  if (!token.isEmpty()) args << QStringLiteral("/T:") + token;
  args << QStringLiteral("/H:%1").arg(pid);
  for (const QString& a : argomentiProgramma) {
    if (StartsWithNoCase(a, QStringLiteral("/R:")) || StartsWithNoCase(a, QStringLiteral("/T:")) ||
        StartsWithNoCase(a, QStringLiteral("/H:")))
      continue;
    args << a;
  }
  return args;
}

// Starts the restart program and returns without waiting; ending this process is left to the
// caller. False means the program is missing or did not start, while a token that cannot be
// written raises.
bool RiavviaApplicazione(const TXAutoLoginInfo& info, const QString& configurazione) {
  const QString program = NomeProgrammaRiavvio();
  if (!QFileInfo(program).isFile()) return false;
  const QStringList running = QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
  QStringList args = ArgomentiRiavvio(info, configurazione, QString(), running, QCoreApplication::applicationPid());
  // The token must hold exactly the "/R:" value the new process will receive, so the arguments are
  // built first and mid(3) takes what follows "/R:".
  const QString token = ScriviTokenAutoLogin(args.first().mid(3));
  args.insert(1, QStringLiteral("/T:") + token);
  if (EseguiProgramma(program, args, QString(), false, 0, false, 0)) return true;
  // No new process will consume the token, so its file is withdrawn here.
  QFile::remove(TokenPath(token));
  return false;
}

// Without AWait the program is started detached and true means only that it started. With AWait
// the call lasts until the program ends, and AExitCode matters only when ACheckExit is set.
bool EseguiProgramma(const QString& program, const QStringList& arguments, const QString& AFolder, bool AWait,
                     int AExitCode, bool ACheckExit, int AShowMode) {
  Q_UNUSED(AShowMode);
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // Puts the cursor back on each way out, early returns and exceptions included; override cursors
  // stack, so every set needs its restore.
  struct CursorBack {
    bool gui;
    ~CursorBack() {
      if (gui) QGuiApplication::restoreOverrideCursor();
    }
  } back{gui};

  if (!AWait) {
    const bool started = QProcess::startDetached(program, arguments, AFolder);
    // A program still running has no exit code yet: the check cannot pass.
    return started && !ACheckExit;
  }
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (!AFolder.isEmpty()) process.setWorkingDirectory(AFolder);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start();
  if (!process.waitForStarted(-1)) return false;
  // waitForFinished returns false both when its second is up and when the process is already gone;
  // the state tells them apart, so the loop can end. Events are handled between waits, so other
  // slots, even one that calls this function again, may run before it returns.
  while (!process.waitForFinished(1000)) {
    if (process.state() == QProcess::NotRunning) break;
    QCoreApplication::processEvents();
  }
  if (!ACheckExit) return true;
  // The exit code means something only after a normal end, so a crash fails the check whatever the
  // code.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == AExitCode;
}
