/*
 * Loads the configured logon library, asks its factory for one object and passes values to and
 * from it. The constructor reports no error: a failed step leaves FCustomLogon null, so callers
 * test IsValid() before using the other methods, which reach the object through Logon() and throw
 * without it. Texts become code page 1252 and dates become day counts on the way through.
 */
#include "framework/shell/Pelmora.Caller.h"

#include "framework/data/XErrors.h"
#include "framework/shell/Pelmora.Intf.h"
#include "framework/data/XAnsi.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/kIMainFN.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {
// Day 2, for example, is 1 January 1900.
const QDate kDayZero(1899, 12, 30);
}

QString LibreriaLogonEsterna() {
  // The fixed base path serves when the settings object does not exist yet.
  const QString base = IDatiINI() ? IDatiINI()->REG_PATH_BASE : QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\");
  const QString path =
      ReadRegistryString(TRegistryRoot::LocalMachine, base + QStringLiteral("LogonEsterno"), QStringLiteral("Libreria"))
          .value_or(QString())
          .trimmed();
  if (path.isEmpty()) return QString();
  if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile()) {
    qWarning("Libreria di accesso esterna ignorata: percorso non assoluto o file mancante");
    return QString();
  }
  return path;
}

TPelmoraCaller::TPelmoraCaller(const QString& libraryPath, const QString& AServer, const QString& AUsername,
                               const QString& ADatabaseName) {
  if (libraryPath.isEmpty() || !QDir::isAbsolutePath(libraryPath)) return;
  FModule = std::make_unique<QLibrary>(libraryPath);
  if (!FModule->load()) {
    FModule.reset();
    return;
  }
  auto create = reinterpret_cast<TCreateCustomLogon>(FModule->resolve("CreateCustomLogon"));
  ICustomLogon* logon = nullptr;
  if (!create || create(&logon) != 0 || !logon) {
    // QLibrary's destructor does not unload, so each exit after a successful load has to do it
    // explicitly.
    FModule->unload();
    FModule.reset();
    return;
  }
  FCustomLogon = logon;
  FCustomLogon->SetServer(EncodeWindows1252(AServer).constData());
  FCustomLogon->SetUserName(EncodeWindows1252(AUsername).constData());
  // The login database's password stays here.
  FCustomLogon->SetPassword("");
  FCustomLogon->SetDatabaseName(EncodeWindows1252(ADatabaseName).constData());
}

TPelmoraCaller::~TPelmoraCaller() {
  // The object's code lives in the library, so Release must run before the unload.
  if (FCustomLogon) FCustomLogon->Release();
  FCustomLogon = nullptr;
  if (FModule) FModule->unload();
}

ICustomLogon& TPelmoraCaller::Logon() {
  if (!FCustomLogon) throw XException(QStringLiteral("Interfaccia non creata."));
  return *FCustomLogon;
}

int TPelmoraCaller::ApplicazioneID() { return Logon().GetApplicazioneID(); }
void TPelmoraCaller::SetApplicazioneID(int value) { Logon().SetApplicazioneID(value); }
int TPelmoraCaller::UtenteID() { return Logon().GetUtenteID(); }
void TPelmoraCaller::SetUtenteID(int value) { Logon().SetUtenteID(value); }

QString TPelmoraCaller::DittaID() {
  char buffer[kDittaIDBufferSize] = {};
  Logon().GetDittaID(buffer, kDittaIDBufferSize);
  // Ends the text inside the buffer even if the library filled all 2049 bytes.
  buffer[kDittaIDBufferSize - 1] = '\0';
  return DecodeWindows1252(QByteArray(buffer));
}

void TPelmoraCaller::SetDittaID(const QString& value) { Logon().SetDittaID(EncodeWindows1252(value).constData()); }

QDate TPelmoraCaller::DataCorrente() {
  const double days = Logon().GetDataCorrente();
  // The negated test also catches NaN, which fails both comparisons, and keeps the cast below
  // within range.
  if (!(days > -693594.0 && days < 2958466.0)) return QDate();  // outside 01/01/0001..31/12/9999
  // The cast drops the time of day: 2.75 gives 1 January 1900.
  return kDayZero.addDays(qint64(days));
}

// daysTo answers 0 for an invalid date, so the library then receives day zero.
void TPelmoraCaller::SetDataCorrente(const QDate& value) { Logon().SetDataCorrente(double(kDayZero.daysTo(value))); }

bool TPelmoraCaller::DoLogon() { return Logon().DoLogon(); }
