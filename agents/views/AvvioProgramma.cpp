/*
 * Starts the interactive program, runs its message loop and takes everything down again. The start
 * goes from configuration data to main window, login, connection inputs, user menu, data modules
 * and window session, each step using what the earlier ones left in process-wide objects such as
 * IDatiINI(), UtenteCorrente() and DatiConnessioni(). The module tables fix the order of creation,
 * and the shutdown deletes in the opposite order. Hooks tie the printing, help and rules layers to
 * the window and modules, so they must be removed or gone before the window is. A failed start
 * ends through the same shutdown and leaves its result in the exit code.
 */
#include "agents/views/AvvioProgramma.h"

#include "agents/import/DMI_SFvb.h"

#include "agents/views/DMI_Base_Agenti.h"
#include "agents/views/Mdimain.h"
#include "erp/accounting/DMI_BBcs.h"
#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BCes.h"
#include "erp/accounting/DMI_SAcq.h"
#include "erp/accounting/DMI_SCla.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_BPos.h"
#include "erp/accounting/DMI_Brda.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_BAbi.h"
#include "erp/base/DMI_BCor.h"
#include "erp/base/DMI_BMin.h"
#include "erp/base/DMI_BNam.h"
#include "erp/base/ProgramStop.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DocumentDispatch.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SPkg.h"
#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/procedures/DMI_SCom.h"
#include "erp/procedures/DMI_SLis.h"
#include "erp/procedures/DMI_SLpr.h"
#include "erp/procedures/DMI_SOff.h"
#include "erp/procedures/DMI_SOrf.h"
#include "erp/procedures/DMI_SPar.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/DMI_SPrl.h"
#include "erp/procedures/DMI_SPrp.h"
#include "erp/procedures/DMI_SRaf.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/DMI_SClv.h"
#include "erp/stock/DMI_SDba.h"
#include "framework/controls/XNavigation.h"
#include "framework/data/XErrors.h"
#include "framework/printing/ReportB.h"
#include "framework/printing/ReportDialogs.h"
#include "framework/printing/XPrintPreview.h"
#include "framework/printing/XStampaSuDialog.h"
#include "framework/printing/recipients/dlgEMail.h"
#include "framework/printing/XReport.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/ConnectionsModule.h"
#include "framework/help/KMiniHelp.h"
#include "framework/help/kHtmlHelp.h"
#include "framework/shell/KGesStampanti.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/OpzioniAppl.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/KUTLogin.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/SessionInputs.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XSpoolFolders.h"
#include "framework/shell/kIMainFN.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>

namespace {

// Stored in the configuration data before the window exists and read back from there for the
// login.
constexpr int kApplicazione = 1;
const char kRegPathBase[] = "\\SOFTWARE\\Brevanta\\ZT4\\";

// This creator stands first in ModuliDatiB, so the company connection is open before any other
// creator runs. ImpostaDatiConnessioni has filled the connection inputs by then. A null module is
// passed on for Crea to report.
TXDataModule* CreaConnessioni(QObject* owner) {
  TDMIDataBases* module = XCreaDataModule<TDMIDataBases>(QString::fromLatin1(kDMIDataBasesClass), owner);
  // The business modules after it read the company at once.
  if (module) module->KDBBase.Open();
  return module;
}
// These wrappers give the modules' own factories the one signature the table rows hold, with the
// base class as return type. A new module needs a wrapper here and a row in one of the two tables.
TXDataModule* CreaBase(QObject* owner) { return CreaDMIBase(owner); }
TXDataModule* CreaBbas(QObject* owner) { return CreaDMIBbas(owner); }
TXDataModule* CreaCge(QObject* owner) { return CreaDMIBCge(owner); }
TXDataModule* CreaPCF(QObject* owner) { return CreaDMIBPCF(owner); }
TXDataModule* CreaMag(QObject* owner) { return CreaDMIBMag(owner); }
TXDataModule* CreaMat(QObject* owner) { return CreaDMIBMat(owner); }
TXDataModule* CreaClv(QObject* owner) { return CreaDMIBClv(owner); }
TXDataModule* CreaSClv(QObject* owner) { return CreaDMISClv(owner); }
TXDataModule* CreaSDba(QObject* owner) { return CreaDMISDba(owner); }
TXDataModule* CreaPra(QObject* owner) { return CreaDMIBPra(owner); }
TXDataModule* CreaPos(QObject* owner) { return CreaDMIBPos(owner); }
TXDataModule* CreaMin(QObject* owner) { return CreaDMIBMin(owner); }
TXDataModule* CreaNam(QObject* owner) { return CreaDMIBNam(owner); }
TXDataModule* CreaCor(QObject* owner) { return CreaDMIBCor(owner); }
TXDataModule* CreaAbi(QObject* owner) { return CreaDMIBAbi(owner); }
TXDataModule* CreaBrda(QObject* owner) { return CreaDMIBrda(owner); }
TXDataModule* CreaBcs(QObject* owner) { return CreaDMIBBcs(owner); }
TXDataModule* CreaIdm(QObject* owner) { return CreaDMIBIdm(owner); }
TXDataModule* CreaEBas(QObject* owner) { return CreaDMIEBAS(owner); }
TXDataModule* CreaCan(QObject* owner) { return CreaDMIBCan(owner); }
TXDataModule* CreaCes(QObject* owner) { return CreaDMIBCes(owner); }
TXDataModule* CreaSAcq(QObject* owner) { return CreaDMISAcq(owner); }
TXDataModule* CreaSCla(QObject* owner) { return CreaDMISCla(owner); }
TXDataModule* CreaSBas(QObject* owner) { return CreaDMISBas(owner); }
TXDataModule* CreaSVen(QObject* owner) { return CreaDMISVen(owner); }
TXDataModule* CreaSOrc(QObject* owner) { return CreaDMISOrc(owner); }
TXDataModule* CreaSPkg(QObject* owner) { return CreaDMISPkg(owner); }
TXDataModule* CreaSOfc(QObject* owner) { return CreaDMISOfc(owner); }
TXDataModule* CreaSCon(QObject* owner) { return CreaDMISCon(owner); }
TXDataModule* CreaSFvb(QObject* owner) { return CreaDMISFvb(owner); }
TXDataModule* CreaSLis(QObject* owner) { return CreaDMISLis(owner); }
TXDataModule* CreaSOrf(QObject* owner) { return CreaDMISOrf(owner); }
TXDataModule* CreaSCom(QObject* owner) { return CreaDMISCom(owner); }
TXDataModule* CreaSPRL(QObject* owner) { return CreaDMISPRL(owner); }
TXDataModule* CreaSRaf(QObject* owner) { return CreaDMISRaf(owner); }
TXDataModule* CreaSLpr(QObject* owner) { return CreaDMISLpr(owner); }
TXDataModule* CreaSPar(QObject* owner) { return CreaDMISPar(owner); }
TXDataModule* CreaSOff(QObject* owner) { return CreaDMISOff(owner); }
TXDataModule* CreaSPrb(QObject* owner) { return CreaDMISPrb(owner); }
TXDataModule* CreaSPrp(QObject* owner) { return CreaDMISPrp(owner); }
TXDataModule* CreaSVed(QObject* owner) { return CreaDMISVed(owner); }

// The sales document rules ask the dispatch rules for a document's recipients.
void CollegaRegoleInvio() {
  // Needs a module from each table, so CreaDataModuleS calls it after its whole table is done.
  // Without either one nothing is linked. The two functions look at DMIBIdm again at each call
  // instead of keeping the pointer, and answer an empty address when it is gone.
  if (!DMISBas || !DMIBIdm) return;
  DMISBas->GetIndirizzoEMail = [](const QString& tipoConto, const QString& conto, int destinazione, int tipoDocumento) {
    return DMIBIdm ? DMIBIdm->GetIndirizzoEMail(tipoConto, conto, destinazione, tipoDocumento) : QString();
  };
  DMISBas->GetIndirizzoEMailCC = [](const QString& tipoConto, const QString& conto, int destinazione,
                                    int tipoDocumento) {
    return DMIBIdm ? DMIBIdm->GetIndirizzoEMailCC(tipoConto, conto, destinazione, tipoDocumento) : QString();
  };
}

// Creates the modules in table order under `owner`. A row without a creator is skipped silently,
// while a creator that answers null stops the start with an exception naming the global. Modules
// made before the failure stay with `owner`, where Termina finds them.
void Crea(const std::vector<TModuloDati>& table, QObject* owner) {
  for (const TModuloDati& m : table) {
    if (!m.crea) continue;
    TXDataModule* module = m.crea(owner);
    if (!module)
      throw XException(QStringLiteral("Impossibile creare il modulo dati ") + QString::fromLatin1(m.globale));
    // Recorded after the creation has succeeded, so skipped and failed modules are not in the
    // list.
    ModuliCreati() << QString::fromLatin1(m.globale);
  }
}

// Holds the wait cursor for a scope. Qt keeps override cursors as a stack, so each push needs its
// own restore; doing it in the destructor covers early returns and exceptions as well.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Finds the value of a "name=value" line. The first line with the name wins, whatever its case,
// and the cut is at the first "=", so " Nome = a=b" asked for "nome" gives "a=b". Lines without
// "=" or starting with it are ignored. A missing name and an empty value both answer an empty
// string.
QString ValoreOpzione(const QStringList& lines, const QString& name) {
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1).trimmed();
  }
  return {};
}

}  // namespace

// One list for the whole process: AvviaPassi empties it and Crea appends to it.
QStringList& ModuliCreati() {
  static QStringList list;
  return list;
}

// The order of the rows is the order of creation, and Termina deletes in reverse. The connections
// module must stay first, because the later ones read the company while they are being created. A
// null creator keeps a row listed without creating anything.
const std::vector<TModuloDati>& ModuliDatiB() {
  static const std::vector<TModuloDati> table = {
      {"DMIDataBases", "TDMIDataBases", CreaConnessioni},
      {"DMIBase", "TDMIBase", CreaBase},
      {"DMIBbas", "TDMIBbas", CreaBbas},
      {"DMIBCge", "TDMIBCge", CreaCge},
      {"DMIBPCF", "TDMIBPCF", CreaPCF},
      {"DMIBMag", "TDMIBMag", CreaMag},
      {"DMIBCes", "TDMIBCes", CreaCes},
      {"DMIBrda", "TDMIBrda", CreaBrda},
      {"DMIBCan", "TDMIBCan", CreaCan},
      {"DMIBPra", "TDMIBPra", CreaPra},
      {"DMIBCor", "TDMIBCor", CreaCor},
      {"DMIBPos", "TDMIBPos", CreaPos},
      {"DMIBMin", "TDMIBMin", CreaMin},
      {"DMIBMar", "TDMIBMar", nullptr},
      {"DMIBAbi", "TDMIBAbi", CreaAbi},
      {"DMIBBcs", "TDMIBBcs", CreaBcs},
      {"DMIBIdm", "TDMIBIdm", CreaIdm},
      {"DMIBNam", "TDMIBNam", CreaNam},
      {"DMIBClv", "TDMIBClv", CreaClv},
      {"DMIBMat", "TDMIBMat", CreaMat},
  };
  return table;
}

// These modules are created after all those of ModuliDatiB and so are deleted before them. The
// first name of a row is the global used in messages and in ModuliCreati.
const std::vector<TModuloDati>& ModuliDatiS() {
  static const std::vector<TModuloDati> table = {
      {"DMISBas", "TDMISBas", CreaSBas}, {"DMISVen", "TDMISVen", CreaSVen}, {"DMISLis", "TDMISLis", CreaSLis},
      {"DMISDba", "TDMISDba", CreaSDba}, {"DMISOrc", "TDMISOrc", CreaSOrc}, {"DMISOrf", "TDMISOrf", CreaSOrf},
      {"DMISAcq", "TDMISAcq", CreaSAcq}, {"DMISCom", "TDMISCom", CreaSCom}, {"DMISPkg", "TDMISPkg", CreaSPkg},
      {"DMISOfc", "TDMISOfc", CreaSOfc}, {"DMISPRL", "TDMISPRL", CreaSPRL}, {"DMISAft", "TDMISAft", nullptr},
      {"DMISVed", "TDMISVed", CreaSVed}, {"DMIEBAS", "TDMIEBAS", CreaEBas}, {"DMISRaf", "TDMISRaf", CreaSRaf},
      {"DMISClv", "TDMISClv", CreaSClv}, {"DMISLpr", "TDMISLpr", CreaSLpr}, {"DMISPar", "TDMISPar", CreaSPar},
      {"DMISFvb", "TDMISFvb", CreaSFvb}, {"DMISCon", "TDMISCon", CreaSCon}, {"DMISOff", "TDMISOff", CreaSOff},
      {"DMISPrb", "TDMISPrb", CreaSPrb}, {"DMISPrp", "TDMISPrp", CreaSPrp}, {"DMISCla", "TDMISCla", CreaSCla},
  };
  return table;
}

void CreaDataModuleB(QObject* owner) { Crea(ModuliDatiB(), owner); }
void CreaDataModuleS(QObject* owner) {
  Crea(ModuliDatiS(), owner);
  CollegaRegoleInvio();
}

// Copies the logged-in user's company, folders and options to where the modules take them from. It
// has to run after the login and before CreaDataModuleB, whose first module opens the company
// connection.
void ImpostaDatiConnessioni(TXDatabase& login, const QStringList& arguments) {
  const TUtenteCorrente& uc = UtenteCorrente();
  XConnectionInputs& in = DatiConnessioni();
  in.codiceDitta = uc.DatiDitta.Id;
  in.dbDriverName = uc.DatiDitta.dbDriverName;
  in.dbParams = uc.DatiDitta.dbParams;
  in.dbTipoDataBase = uc.DatiDitta.dbTipoDataBase;
  in.idUtente = uc.Codice;
  in.tipoMaiuscole = static_cast<TUsoMaiuscole>(uc.TipoMaiuscole);
  // The log is on when the option's value is "S" or "s". A missing option reads as empty and
  // leaves it off. AvviaPassi tests this flag before it writes the logon row.
  in.abilitaLogAccessi = ValoreOpzione(uc.Opzioni, QStringLiteral("FlAbilitaLogAccessi"))
                             .compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0;
  in.loginDataBase = login.GetParametro(tpDatabase);
  in.cartellaDizionario = uc.Cartelle.Dizionario;
  in.cartellaCustom = uc.Cartelle.Custom;
  in.cartellaTempDB = uc.Cartelle.TempDB;
  // The program's path is split in two: "/opt/zt/agenti" gives the folder "/opt/zt" and the name
  // "agenti".
  in.cartellaProgramma = QFileInfo(PercorsoProgramma()).path();
  in.nomeProgramma = QFileInfo(PercorsoProgramma()).fileName();
  in.argomenti = arguments;

  TXSessionInputs& session = SessionInputs();
  session.UserCode = QString::number(uc.Codice);
  session.CustomFolder = uc.Cartelle.Custom;
}

// Stops by exception, so control does not return to the caller and the stack unwinds. The flag is
// set first, so code that runs during the unwinding already sees the program as ending.
void TStopProgrammaInterattivo::StopWithMessage(const QString& message) {
  terminating_ = true;
  throw ProgramStopped(message);
}

void TStopProgrammaInterattivo::Terminate() {
  terminating_ = true;
  throw ProgramStopped(QString());
}

// Connects printing and help to the main window. Some of the functions stored here keep the bare
// `main` pointer, so RimuoviStampa has to run before the window is destroyed.
void InstallaStampa(TMDIMainForm* main) {
  // The reports' footer shows the company name the window shows.
  ReportSession().RagioneSocialeDitta = [main] { return main->RagioneSocialeDitta; };
  SetReportDialogsPresenter(std::make_shared<TWidgetReportDialogsPresenter>());
  // The print dialog takes the window active at the moment of printing as its parent. It answers
  // true when accepted, and the choices are then in the caller's `printer`.
  ReportDevices().PrintDialog = [](QPrinter& printer) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  };
  RegistraFormStampa();
  main->Hooks().ImpostaStampante = [main] { ImpostaStampante(main); };
  // The options dialog's help pages.
  OpzioniHooks().HelpDisponibile = [] { return HelpDisponibile(); };
  OpzioniHooks().MostraHelp = [](const QString& topic) { MostraHelp(topic); };
  // The window's "&Guida in linea", F1 and help button.
  TXMainWindowHooks& hooks = main->Hooks();
  hooks.HelpDisponibile = [] { return HelpDisponibile(); };
  hooks.MostraHelp = [](const QString& topic) { MostraHelp(topic); };
  hooks.ApplicazioneHaFileHelp = [] { return ApplicazioneHaFileHelp(); };
  hooks.MostraContenutiFileHelp = [] { MostraHelpStandard(); };
  hooks.ApriIndirizzo = [](const QUrl& address) { return ApriConDesktop(address); };
  // Called once the window's help hooks above are assigned.
  main->ImpostaVociHelp();
  // The fields' mini help and the menu form's F1.
  InstallaChiamateHelp();
  InstallaDialogoStampaSu();
  InstallaDialogoIndirizziEMail();
}

// Takes down what InstallaStampa put into process-wide objects, the dialogs installed last going
// first. Clearing RagioneSocialeDitta at the end drops the pointer to the window.
void RimuoviStampa() {
  RimuoviDialogoIndirizziEMail();
  RimuoviDialogoStampaSu();
  LiberaPrintDevices();
  RimuoviFormStampa();
  ReportDevices().PrintDialog = nullptr;
  OpzioniHooks().HelpDisponibile = nullptr;
  OpzioniHooks().MostraHelp = nullptr;
  SetReportDialogsPresenter(nullptr);
  ReportSession().RagioneSocialeDitta = nullptr;
}

// Runs before any module exists, so the hook looks up DMIDataBases when it is called and does
// nothing while there is none.
void InizializzaModuliProgramma() {
  RegistraDMIBaseAgenti();
  DMIBaseHooks().InizializzaConnessioniDB = [] {
    if (DMIDataBases) DMIDataBases->InizializzaConnessioniDB();
  };
}

// The start-up --------------------------------------------------------------------------

TAvvioTavoAgentiServer::TAvvioTavoAgentiServer(QStringList arguments)
    : arguments_(std::move(arguments)), moduli_(std::make_unique<QObject>()) {
  // This object is the owner of the data modules. It is made here so that Termina can find them as
  // its children however far the start got.
  moduli_->setObjectName(QStringLiteral("ModuliDati"));
}

// Esegui has normally called Termina already. The second call does no harm because each part is
// guarded by a flag or pointer that the first one cleared, or just clears a setting again.
TAvvioTavoAgentiServer::~TAvvioTavoAgentiServer() { Termina(); }

// Answers true when the program is ready for its message loop. On false, codiceUscita_ holds the
// exit code: AvviaPassi sets it for the endings it handles itself, and an exception that reaches
// this level gives 1.
bool TAvvioTavoAgentiServer::Avvia() {
  // No step before the message loop lets an exception out of the program:
  // its message goes through the message box and the program ends with 1.
  try {
    return AvviaPassi();
  } catch (const std::exception& e) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    // An XException carries its own text as a QString; the text of other exceptions is read as
    // UTF-8.
    const auto* xe = dynamic_cast<const XException*>(&e);
    const QString text = xe ? xe->Message() : QString::fromUtf8(e.what());
    // An EAbort, or an exception without text, shows no box, but the start still counts as failed
    // and ends with 1.
    if (!dynamic_cast<const EAbort*>(&e) && !text.isEmpty()) MostraMessaggio(text, mtError, {mbOK});
  } catch (...) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    MostraMessaggio(QStringLiteral("Errore imprevisto all'avvio del programma."), mtError, {mbOK});
  }
  RichiediTerminazione();
  codiceUscita_ = 1;
  return false;
}

bool TAvvioTavoAgentiServer::AvviaPassi() {
  ModuliCreati().clear();
  InizializzaModuliProgramma();
  // Installed ahead of the later steps, so that a stop asked for by any of them becomes an
  // exception that unwinds to Avvia.
  SetProgramStopPolicy(std::make_shared<TStopProgrammaInterattivo>());
  NewLook().SetUseNewLook(false);
  // The application's title. Not the display name: the windowing system would
  // append that to every caption once more.
  QCoreApplication::setApplicationName(QStringLiteral("Tavo Agenti Server"));
  {
    // The block ends before the login, so the wait cursor is gone when the user has to type.
    WaitCursor wait;
    auto dati = std::make_unique<TIDatiINI>(arguments_, PercorsoProgramma());
    dati->IdApplicazione = kApplicazione;
    dati->REG_PATH_BASE = QString::fromLatin1(kRegPathBase);
    // Ownership passes on here, so the application number and the registry path are set
    // beforehand. The window is created afterwards and finds the data through IDatiINI().
    SetIDatiINI(std::move(dati));
    mainForm_ = std::make_unique<TMDIMainForm>();
    InstallaStampa(mainForm_.get());
    // Noted before FormCreate can fail, so Termina removes the printing layer on that path too.
    stampaInstallata_ = true;
    PassaTipoRicerca = true;
    // The printer associations offer the character-printing options.
    StampaCarattereAttiva() = true;
    if (!mainForm_->FormCreate(arguments_)) {
      // A cancelled configuration choice ends quietly; anything else is a failure.
      codiceUscita_ = mainForm_->ErroreAvvio ? 1 : 0;
      return false;
    }
  }

  TMDIMainForm& main = *mainForm_;
  bool loginFallito = false;
  // A termination already requested skips the login through the short-circuit; loginFallito then
  // stays false and the program ends with 0.
  if (TerminazioneRichiesta() ||
      !EseguiLogin(&main, main.IdUtenteINI, main.IdDittaINI, main.KDBLogon, IDatiINI()->IdApplicazione,
                   main.CartelleConfigurazione, &loginFallito, main.AboutDlg)) {
    RichiediTerminazione();
    // Lets the events still queued be handled before the caller starts to take the window down.
    QCoreApplication::processEvents();
    // A cancelled login ends quietly; users that cannot be read are a failure.
    codiceUscita_ = loginFallito ? 1 : 0;
    return false;
  }

  main.AggiornaImmaginiPulsanti();
  main.showMaximized();
  QCoreApplication::processEvents();
  try {
    WaitCursor wait;
    // The order matters: user data from the database, then the connection inputs, then the menu,
    // then the modules that open the company. CreaDataModuleS comes after CreaDataModuleB, since
    // its modules are linked to earlier ones.
    IDatiINI()->LeggiDatiDB(main.KDBLogon, UtenteCorrente().Codice);
    ImpostaDatiConnessioni(main.KDBLogon, arguments_);
    CaricaMenuUtente();
    CreaDataModuleB(moduli_.get());
    CreaDataModuleS(moduli_.get());
    // The navigation registry reads the users' switch from the company.
    if (DMIDataBases) Navigation().RegisterDatabase(&DMIDataBases->KDBBase);
  } catch (const std::exception& e) {
    // Handled here and not in Avvia because the window is already on screen and can show the error
    // itself. `wait` belongs to the try block, so the normal cursor is back. Returning false keeps
    // Avvia from showing a second message.
    main.MostraEccezione(e);
    MostraMessaggio(QStringLiteral("L'applicazione verrà terminata!"), mtError, {mbOK});
    RichiediTerminazione();
    codiceUscita_ = 1;
    return false;
  }
  // Enabled after the modules and the menu are in place.
  main.setEnabled(true);
  // After a save or a management the load button follows the view's selections.
  if (DMIBase)
    DMIBase->AggiornaLeggiParametri = [&main](QWidget*, bool esistono) {
      // Loading is offered when parameters exist and the view also allows saving; either one
      // missing greys the button. The function refers to the window, which Termina destroys after
      // DMIBase.
      main.sbLeggiParametri->setEnabled(main.sbSalvaParametri->isEnabled() && esistono);
    };
  main.InitDatiDitta = [](bool init) {
    if (DMIBase) DMIBase->InitDatiDitta(init);
  };

  main.ImpostazioniDaDatiINI(*IDatiINI());
  // The session repeats the user's and company's data for the window. It is filled before
  // AggiornaFinestra refreshes the window.
  TXMainWindowSession& session = main.Session();
  session.NomeUtente = UtenteCorrente().Nome;
  session.DataLavoro = UtenteCorrente().Data.date();
  session.DescrizioneDitta = UtenteCorrente().DatiDitta.Descrizione;
  session.PublicSpool = UtenteCorrente().DatiDitta.PublicSpool;
  session.CodiceDitta = UtenteCorrente().DatiDitta.Id;
  session.CodiceUtente = UtenteCorrente().Codice;
  session.Amministratore = UtenteCorrente().Admin;
  XSpool().PathPubblica = session.PublicSpool;

  main.AggiornaFinestra(false, nullptr);
  // A request to end made during the steps so far stops the start here with 1, before a logon row
  // is written.
  if (TerminazioneRichiesta()) {
    codiceUscita_ = 1;
    return false;
  }

  // The interactive program's logon row, when the user's access log is on.
  if (DatiConnessioni().abilitaLogAccessi) {
    // The log needs its connection and user before the first row. loggedOn_ is set after the logon
    // row, so Termina writes a logoff just for a logon that went through.
    TXAccessLogManager::Instance().Initialize(&main.KDBLogon, UtenteCorrente().Codice);
    TXAccessLogManager::Instance().LogAccess(altLogon);
    loggedOn_ = true;
  }
  main.VisualizzaNote();
  QCoreApplication::processEvents();
  main.setFocus();
  return true;
}

// Runs the program from start to end and answers its exit code. A nonzero code from the message
// loop wins: 3 from the loop gives 3, while 0 from the loop with codiceUscita_ at 1 gives 1.
// Termina runs on both paths.
int TAvvioTavoAgentiServer::Esegui() {
  if (!Avvia()) {
    Termina();
    return codiceUscita_;
  }
  const int rc = QCoreApplication::exec();
  Termina();
  return rc != 0 ? rc : codiceUscita_;
}

void TAvvioTavoAgentiServer::CaricaMenuUtente() {
  // The menu model of the user: the main-menu form's tree and the favourites
  // the main window saves before a user change.
  TUtenteCorrente& uc = UtenteCorrente();
  // Kept as a member because the menu model goes on using this data after the call; Termina
  // detaches the model before freeing it.
  menuData_ = std::make_unique<TXMenuUserData>();
  menuData_->UserCode = QString::number(uc.Codice);
  menuData_->Menu = uc.Menu;
  menuData_->AliasMenu = uc.AliasMenu;
  menuData_->MenuP = uc.MenuP;
  menuData_->ScelteABL = uc.ScelteABL;
  // The exclusions reach the model, so that a menu package cannot give back
  // an excluded choice.
  menuData_->MenuU = uc.MenuU;
  menuData_->MenuG = uc.MenuG;
  menuData_->ShrinkMenu = uc.ShrinkMenu;
  menuData_->CustomFolder = uc.Cartelle.Custom;
  XMenu().Clear();
  // Initialize works on menuData_ itself. The choices are handed in and read back afterwards,
  // together with the maintenance alias, so the current user holds what the model made of them.
  XMenu().Initialize(*menuData_);
  uc.ScelteABL = menuData_->ScelteABL;
  uc.AliasMenu_Manutenzioni = menuData_->AliasMenu_Manutenzioni;
  // The menu form may not exist yet; if it does, it is redrawn from the new model.
  if (KMenu()) KMenu()->AggiornaMenu();
}

// Takes the program down after a run or after a start that stopped at any step, so each part first
// checks whether it was set up. The order follows the dependencies: log row, log connection,
// modules, printing, window, menu.
void TAvvioTavoAgentiServer::Termina() {
  if (loggedOn_) {
    TXAccessLogManager::Instance().LogAccess(altLogOff);
    loggedOn_ = false;
  }
  // The connection is a member of the window, so the log manager has to let go of it before the
  // reset below. The logoff row above still needs it.
  if (mainForm_) TXAccessLogManager::Instance().ScollegaConnessione(&mainForm_->KDBLogon);
  // The modules go in the reverse order of their creation.
  if (moduli_) {
    // Deleting a child removes it from its parent's list, so the loop walks a copy. Going
    // backwards deletes the ModuliDatiS modules first and the connections module last.
    const QObjectList children = moduli_->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) delete *it;
  }
  // The printing layer lets go of the window before it goes.
  if (stampaInstallata_) {
    RimuoviStampa();
    stampaInstallata_ = false;
  }
  mainForm_.reset();
  if (menuData_) {
    XMenu().Clear();
    // The model is detached from the user data before that data is freed.
    XMenu().SetUserData(nullptr);
    menuData_.reset();
  }
  SvuotaTipiRigoDoc();
  SetProgramStopPolicy(nullptr);
}
