#pragma once
// The connections data module: the two connections every business dataset
// binds to by name. KDBBase ("GlobalDatabase") is the company database of the
// logged-in user; KDBTemp ("LocalDatabase") the local work database, a
// private copy of the empty template "DBTemp.Empty" (WorkDatabaseFile.h).
//
// Created once after the login (through XCreaDataModule under the class name
// "TDMIDataBases"), it lives until the program ends; DMIDataBases points at
// it meanwhile. It reads what it needs from DatiConnessioni(), which the login
// fills before creating it. Neither connection is opened here: they open on
// first use.
//
// The unattended program registers TDMIDataBasesUnattended in its place: it
// refuses a work database that is not empty, logs the logon in the access log
// after the company connection connects (when the user's access log is on)
// and the logoff when it goes.

#include "framework/data/XDatabase.h"
#include "framework/shell/WorkDatabaseFile.h"
#include "framework/shell/XDataModule.h"

#include <QString>
#include <QStringList>

// What the module takes from the login: the company record, the current user,
// the folders and the command line.
struct XConnectionInputs {
  // The company (DatiDitta): code, driver name, "Name=Value" parameters and
  // kind of its database.
  QString codiceDitta;
  QString dbDriverName;
  QStringList dbParams;
  TTipoDataBase dbTipoDataBase = tdbSconosciuto;
  // The current user (UtenteCorrente): code, upper-case mode, and whether the
  // user's administrative option "FlAbilitaLogAccessi" is "S".
  int idUtente = 0;
  TUsoMaiuscole tipoMaiuscole = umNessuno;
  bool abilitaLogAccessi = false;
  // The "DataBase" parameter that reaches the login database from the
  // company's server (PostgreSQL schema, SQL Server database, SQLite file):
  // where the access log is written.
  QString loginDataBase;
  // The folders (Cartelle): the standard dictionary, the customer's folder
  // (its "Dizionario" sub-folder is the custom dictionary), the session's
  // work folder, and the program's folder (where "DBTemp.Empty" is; the
  // executable's folder when empty).
  QString cartellaDizionario;
  QString cartellaCustom;
  QString cartellaTempDB;
  QString cartellaProgramma;
  // The program's file name (the running executable's when empty) and its
  // command line without the program itself.
  QString nomeProgramma;
  QStringList argomenti;
};

// The process's inputs; the login sets them before the module is created.
XConnectionInputs& DatiConnessioni();

// The connections' dictionary path: the standard dictionary, then the
// customer's extensions in the custom folder's "Dizionario/" (none without
// a custom folder).
QString PathDizionarioConnessione(const QString& cartellaDizionario, const QString& cartellaCustom);

// True for an argument whose first three characters are "/RO" (case
// ignored): the company connection is then read-only.
bool IsArgomentoSolaLettura(const QString& argument);

class TDMIDataBases : public TXDataModule {
  Q_OBJECT
 public:
  // DataModuleCreate: the switches, then InizializzaConnessioniDB. Raises
  // when the work database cannot be had.
  explicit TDMIDataBases(QObject* owner = nullptr);
  ~TDMIDataBases() override;

  TXDatabase KDBBase;
  TXDatabase KDBTemp;

  // Configures both connections from DatiConnessioni(). May be called again:
  // KDBBase is closed first; an open KDBTemp keeps its file and data.
  void InizializzaConnessioniDB();

  // The unattended program's check: KDBTemp is opened and, when it holds a
  // table, closed again with "Il database temporaneo non è vuoto.
  // Impossibile proseguire".
  virtual void ControllaDBTempVuoto();

  bool Unattended() const { return unattended_; }
  // The work file in use.
  const QString& FileDBTemp() const { return workFile_.Path(); }

 protected:
  TDMIDataBases(QObject* owner, bool unattended);

 private:
  void create();
  void afterConnectBase();

  bool unattended_ = false;
  XWorkDatabaseFile workFile_;
};

// The unattended program's connections module.
class TDMIDataBasesUnattended : public TDMIDataBases {
  Q_OBJECT
 public:
  explicit TDMIDataBasesUnattended(QObject* owner = nullptr);
};

// The module while it lives, else null.
extern TDMIDataBases* DMIDataBases;

// The class name both programs register and create the module under.
inline constexpr const char* kDMIDataBasesClass = "TDMIDataBases";
