#pragma once
// The bridge to an external logon library, which can replace the login
// dialog. It is off unless an administrator configured the library's
// absolute path in the machine's settings (base + "LogonEsterno",
// "Libreria"); a relative path, a missing file or a library without
// "CreateCustomLogon" leaves it off. The library gets the login database's
// server, user and database name, never its password; the user and company
// it answers are checked by the login before anyone is logged in.

#include <QDate>
#include <QLibrary>
#include <QString>
#include <memory>

class ICustomLogon;

// The configured library, or empty when the bridge is off.
QString LibreriaLogonEsterna();

class TPelmoraCaller {
 public:
  TPelmoraCaller(const QString& libraryPath, const QString& AServer, const QString& AUsername,
                 const QString& ADatabaseName);
  ~TPelmoraCaller();
  TPelmoraCaller(const TPelmoraCaller&) = delete;
  TPelmoraCaller& operator=(const TPelmoraCaller&) = delete;

  bool IsValid() const { return FCustomLogon != nullptr; }

  int ApplicazioneID();
  void SetApplicazioneID(int value);
  int UtenteID();
  void SetUtenteID(int value);
  QString DittaID();
  void SetDittaID(const QString& value);
  QDate DataCorrente();
  void SetDataCorrente(const QDate& value);
  bool DoLogon();

 private:
  ICustomLogon& Logon();
  std::unique_ptr<QLibrary> FModule;
  ICustomLogon* FCustomLogon = nullptr;
};
