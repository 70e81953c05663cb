#pragma once
// How the agents server program comes up: the business data modules in
// their fixed order (one table), the connection inputs from the login, and
// the start-up steps up to the message loop, with their failure paths.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TMDIMainForm;
class TXDataModule;
class TXDatabase;

// One business data module of the start-up: the global it goes to, its class
// and how it is created (through the class substitution). Modules whose
// area is not part of the program yet have no creator and are skipped.
struct TModuloDati {
  const char* globale;
  const char* classe;
  std::function<TXDataModule*(QObject* owner)> crea;
};
// The modules of CreaDataModuleB and of CreaDataModuleS, in creation order.
const std::vector<TModuloDati>& ModuliDatiB();
const std::vector<TModuloDati>& ModuliDatiS();
void CreaDataModuleB(QObject* owner);
void CreaDataModuleS(QObject* owner);
// The object names of the modules created, in order (since the last reset).
QStringList& ModuliCreati();

// The connections module's inputs from the logged-in user and the login database.
void ImpostaDatiConnessioni(TXDatabase& login, const QStringList& arguments);

// The interactive program's stop: the company initialisation ends at the
// stop, and the main window shows its message and ends the program.
#include "erp/base/ProgramStop.h"
class TStopProgrammaInterattivo : public ProgramStopPolicy {
 public:
  void StopWithMessage(const QString& message) override;  // raises ProgramStopped
  void Terminate() override;                              // raises ProgramStopped without a message
  bool Terminating() const override { return terminating_; }

 private:
  bool terminating_ = false;
};

// The process-wide registrations the program makes before its main block
// (the agents' base business module in place of the ERP's).
void InizializzaModuliProgramma();

// The printing layer of the interactive program on its main window: the
// company name of the reports, the report dialogs, the print dialog, the
// previewer and the cancel dialog; RimuoviStampa takes them back.
void InstallaStampa(TMDIMainForm* main);
void RimuoviStampa();

class TAvvioTavoAgentiServer {
 public:
  // `arguments`: the command line without the program.
  explicit TAvvioTavoAgentiServer(QStringList arguments = QCoreApplication::arguments().mid(1));
  ~TAvvioTavoAgentiServer();

  // Every step before the message loop. False when the program must end;
  // CodiceUscita() then says how (0 a cancelled login or configuration
  // choice, 1 a failure). Raises nothing: a failure's message is shown.
  bool Avvia();
  // The message loop, then the end of the program; the exit code.
  int Esegui();
  int CodiceUscita() const { return codiceUscita_; }

  TMDIMainForm* MainForm() const { return mainForm_.get(); }
  // Owner of the business data modules.
  QObject* Moduli() const { return moduli_.get(); }

 private:
  bool AvviaPassi();
  void Termina();
  void CaricaMenuUtente();

  QStringList arguments_;
  std::unique_ptr<struct TXMenuUserData> menuData_;
  std::unique_ptr<QObject> moduli_;
  std::unique_ptr<TMDIMainForm> mainForm_;
  int codiceUscita_ = 0;
  bool loggedOn_ = false;
  bool stampaInstallata_ = false;
};
