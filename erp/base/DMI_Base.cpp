/*
 * Builds the base data module with its lookups, queries and tables on the company connection, and
 * loads the company's settings into the program-wide records that other rules read. The
 * constructor makes the components; InitDatiDitta then runs the loading steps in a fixed order,
 * because later steps read what earlier ones stored, such as currency codes and number formats.
 * Failures in the required steps stop the program through ProgramStop. The free functions at the
 * end answer lookups from the loaded lists, from the store or from the database. QTmp is shared by
 * several readers, so each must finish with it before another starts.
 */
#include "erp/base/DMI_Base.h"
#include "erp/base/BaseMessages.h"
#include "erp/base/DMI_Base.Routines.h"

#include "framework/shell/KUTFunctions.h"

#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/Currencies.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/ProgramStop.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/base/XPRDCalendari.h"
#include "framework/config/ConfigOptionReader.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/config/ZT4XConfigMod.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XIniText.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

// Set by CreaDMIBase once the module is built and cleared by the destructor of that same module;
// the free functions test it before use.
TDMIBase* DMIBase = nullptr;
// May point to calendars made elsewhere. The module frees only the ones it made itself, which
// OwnedCalendars holds.
TXCalendariProduzione* CalendariProduzione = nullptr;
// Lines "NAME=value" with the name in capitals, filled by LeggiDefaults: the company's values
// first, then the user's own over them.
QStringList ValoriDefault;
// Lines "movement type=payment type", built by InitTipiPagamenti and read by TipoPagamentoMovScad.
QStringList TipiMovScadenza;

namespace {

// Held inside a function, so it exists from the first call on, even when another unit sets it
// while globals are still being constructed.
std::function<TDatiUtenteCorrente()>& UserProvider() {
  static std::function<TDatiUtenteCorrente()> provider;
  return provider;
}
// A borrowed pointer: nothing here deletes the window, and the code that uses it accepts null.
TDMIBaseMainWindow*& MainWindow() {
  static TDMIBaseMainWindow* window = nullptr;
  return window;
}
// The store and the calendars when this module made them.
std::unique_ptr<TXZT4Config>& OwnedStore() {
  // Ownership is kept apart from the global pointer. Comparing the two tells the destructor
  // whether the store in use is its own or somebody else's.
  static std::unique_ptr<TXZT4Config> store;
  return store;
}
std::unique_ptr<TXCalendariProduzione>& OwnedCalendars() {
  static std::unique_ptr<TXCalendariProduzione> calendars;
  return calendars;
}

const QString kNewLine = QStringLiteral("\n");

void Warning(const QString& text) { MostraMessaggio(text, mtWarning, {mbOK}); }

// A line without "=" is all name, and ValueOf then gives an empty text.
QString NameOf(const QString& line) {
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? line : line.left(eq);
}
QString ValueOf(const QString& line) {
  // Only the first "=" splits the line, so "A=B=C" has the value "B=C".
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.mid(eq + 1);
}
// The index of the first line named `name` (without regard to case), or -1.
int IndexOfName(const QStringList& list, const QString& name) {
  // With duplicate names the first line wins, for reading and for replacing alike.
  for (int i = 0; i < list.size(); ++i)
    if (NameOf(list[i]).compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}
// A missing name and a name with an empty value give the same empty text; a caller that must tell
// them apart uses IndexOfName, as LeggiConfigDefaults does.
QString ValueOfName(const QStringList& list, const QString& name) {
  const int i = IndexOfName(list, name);
  return i < 0 ? QString() : ValueOf(list[i]);
}
// Replaces the whole line, name included, so the spelling passed in is the one kept; an unknown
// name is added at the end.
void SetValueOfName(QStringList& list, const QString& name, const QString& value) {
  const int i = IndexOfName(list, name);
  if (i < 0)
    list << name + QLatin1Char('=') + value;
  else
    list[i] = name + QLatin1Char('=') + value;
}

TXZT4Config& Store() {
  // Readers of the configuration go through here, so a missing store ends in a readable error
  // instead of a null dereference.
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile!"));
  return *XZT4Config;
}

using sqlrows::FieldDay;

bool IsPlainIdentifier(const QString& name) {
  // The first character must be a letter or an underscore, so an empty text fails too. The pattern
  // is static and is compiled once.
  static const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return kIdentifier.match(name).hasMatch();
}

// The 1-based position of a fiscal year in EserciziContabili, 0 when absent.
int PosizioneEsercizio(int esercizio) {
  // Only the first NumEsercizi entries hold years of the present company; later ones may be left
  // over from an earlier load.
  for (int i = 0; i < NumEsercizi; ++i)
    if (EserciziContabili[size_t(i)].Esercizio == esercizio) return i + 1;
  return 0;
}

}  // namespace

// Replaces the source of the current user for the whole program; an empty function brings back the
// shell's own user.
void SetUtenteCorrenteProvider(std::function<TDatiUtenteCorrente()> provider) { UserProvider() = std::move(provider); }

TDatiUtenteCorrente DatiUtenteCorrente() {
  // A registered provider answers alone: the shell's user is not mixed into its result.
  if (UserProvider()) return UserProvider()();
  // The logged-in user of the shell; the working date is today until set.
  const TUtenteCorrente& current = UtenteCorrente();
  TDatiUtenteCorrente user;
  user.IdUtente = current.Codice;
  user.CodiceDitta = current.DatiDitta.Id;
  user.Data = current.Data.isValid() ? current.Data.date() : QDate::currentDate();
  user.Opzioni = current.Opzioni;
  return user;
}

// The window stays the caller's. It must be set back to null before the window goes away, because
// the company initialisation calls into it.
void SetDMIBaseMainWindow(TDMIBaseMainWindow* window) { MainWindow() = window; }
TDMIBaseMainWindow* DMIBaseMainWindow() { return MainWindow(); }

// One set of hooks for the program. InitDatiDitta tests each before calling it, so a hook left
// empty only skips its step; to take effect it must be set before that call.
TDMIBaseHooks& DMIBaseHooks() {
  static TDMIBaseHooks hooks;
  return hooks;
}

// The last two digits follow a point, and from five digits on the two before them are set apart as
// well: 250 gives "2.50", 1234 gives "12.34" and 123456 gives "12.34.56".
QString FormattaVersione(int versione) {
  if (versione >= 1000) {
    QString digits = QString::number(versione);
    digits.insert(digits.size() - 2, QLatin1Char('.'));
    // The length now counts the point just inserted, hence the minus one; position size - 5 is two
    // digits before that point.
    if (digits.size() - 1 > 4) digits.insert(digits.size() - 5, QLatin1Char('.'));
    return digits;
  }
  return QString::number(versione / 100.0, 'f', 2);
}

// ---------------------------------------------------------------------------
// creation and destruction

TDMIBase::TDMIBase(QObject* owner, TXDatabase* database) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBase"));
  SetNameRuntime(QStringLiteral("DMIBase"));
  // A connection passed in wins over the session's; the null test comes below, before the
  // components are made.
  FKDBBase = database ? database : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  // The menu-choice launch reads the user's access through the base module.
  LeggiAccessoScelta() = [](const QString& programma, int& tipoAccesso, int& visibilita) {
    if (DMIBase)
      LeggiAccessoProgramma(DMIBase->lkqAccessi, DatiUtenteCorrente().IdUtente, programma, tipoAccesso, visibilita);
  };
  // Must come before CreaComponenti, which hands this pointer to the components.
  if (!FKDBBase) throw XException(QStringLiteral("Connessione al database della ditta (GlobalDatabase) non trovata!"));
  CreaComponenti();

  fnVMProtoRegDettMulti = nullptr;
  // When the program is already stopping, the components exist but the store and the calendars are
  // not prepared.
  if (ProgramStop().Terminating()) return;
  if (TDMIBaseMainWindow* window = DMIBaseMainWindow()) window->SetTabellaDitta(lkDitta);
  // These lists are globals that outlive a module, so values of an earlier one are dropped here.
  ValoriDefault.clear();
  ValoriConfigImposti.clear();
  TipiMovScadenza.clear();
  // An existing store is emptied and kept, together with its owner. Only a store made here is
  // registered with the overriding records.
  if (XZT4Config) {
    XZT4Config->Clear();
  } else {
    OwnedStore() = std::make_unique<TXZT4Config>(*FKDBBase);
    XZT4Config = OwnedStore().get();
    RegisterOverridingConfigRecords(*XZT4Config);
  }
  // The same rule as for the store: reuse what is there, and own only what is made here.
  if (CalendariProduzione) {
    CalendariProduzione->Clear();
  } else {
    OwnedCalendars() = std::make_unique<TXCalendariProduzione>(FKDBBase);
    CalendariProduzione = OwnedCalendars().get();
  }
}

TDMIBase::~TDMIBase() {
  ValoriDefault.clear();
  ValoriConfigImposti.clear();
  TipiMovScadenza.clear();
  // Freed only while the global still points to the module's own object. The global is cleared
  // first, so nobody can reach the calendars during their destruction.
  if (OwnedCalendars() && CalendariProduzione == OwnedCalendars().get()) {
    CalendariProduzione = nullptr;
    OwnedCalendars().reset();
  }
  // A store supplied from outside stays alive with its owner.
  if (OwnedStore() && XZT4Config == OwnedStore().get()) {
    XZT4Config = nullptr;
    OwnedStore().reset();
  }
  FXElencoTipiDocContab.reset();
  FXElencoTipiDocFatture.reset();
  FParametriConfigAuto.reset();
  FLoadSaveParamList.reset();
  // The active-manager pointer is shared with the framework; it is cleared before the manager
  // goes, and only if it is this module's, or it would point to a deleted object.
  if (LoadSaveParamsManagerAttivo() == LoadSaveParamsManager.get()) LoadSaveParamsManagerAttivo() = nullptr;
  LoadSaveParamsManager.reset();
  // Another module may have taken the place meanwhile; its registration is then left alone.
  if (DMIBase == this) DMIBase = nullptr;
}

// Creates the components with the module as their owner and gives them the company connection. The
// small local functions keep the settings equal within each kind. No component is opened here.
void TDMIBase::CreaComponenti() {
  auto lookup = [this](const char* name, const char* table, bool ottimizza) {
    auto* lk = moduleconnection::Lookup(this, name, table);
    lk->SetSQLConnection(FKDBBase);
    lk->SetOttimizza(ottimizza);
    return lk;
  };
// Each entry of the list gives both the member and, as text, the component's name, so the two
// cannot differ. A new lookup is added to the list and needs no line here.
#define TAVO_DMIBASE_CREATE(NAME, TABLE, OTTIMIZZA) NAME = lookup(#NAME, TABLE, OTTIMIZZA);
  TAVO_DMIBASE_LOOKUPS(TAVO_DMIBASE_CREATE)
#undef TAVO_DMIBASE_CREATE

  auto query = [this](const char* name, const QStringList& sql, bool dizionario) {
    auto* q = new TXQuery(this);
    q->SetName(QString::fromLatin1(name));
    q->SetDatabase(FKDBBase);
    q->SetUsaDizionario(dizionario);
    // Queries declared with an empty text receive it at each use: LeggiAccessoProgramma writes the
    // one of lkqAccessi, ApriQTmp the one of QTmp.
    if (!sql.isEmpty()) q->SetSQL(sql);
    return q;
  };
  lkConfigurazioni = query("lkConfigurazioni", {"SELECT *", "FROM Configurazioni"}, true);
  lkTipiMovScad = query("lkTipiMovScad", {"SELECT *", "FROM TipiMovScadenze"}, true);
  lkFormatiCampo = query("lkFormatiCampo", {"SELECT *", "FROM FormatiCampo"}, true);
  QCambi = query("QCambi", {"SELECT Data, Cambio", "FROM Cambi", "ORDER BY Data"}, false);
  lkProtMaga = query("lkProtMaga", {"SELECT *", "FROM ProtMagazzino"}, false);
  lkqAccessi = query("lkqAccessi", {}, false);
  qNote = query("qNote", {"SELECT KPostIT", "FROM PostIT ", "WHERE IdUtente = 2", "AND FlAperta = 1"}, false);
  lkDivise = query("lkDivise", {"SELECT *", "FROM Divise"}, false);
  lkVociFisse = query("lkVociFisse", {"SELECT *", "FROM VociFisse"}, false);
  lkVociFisseL = query("lkVociFisseL", {"SELECT *", "FROM VociFisseLingua"}, false);
  QRateD = query("QRateD", {}, false);
  QTipiRigoDoc = query("QTipiRigoDoc", {}, false);
  QTmp = query("QTmp", {}, false);

  auto procedure = [this](const char* name) {
    auto* sp = new TXStoredProc(this);
    sp->SetName(QString::fromLatin1(name));
    sp->SetDatabase(FKDBBase);
    // One name serves for the component and for the procedure in the database, so renaming either
    // needs the other.
    sp->SetStoredProcName(QString::fromLatin1(name));
    return sp;
  };
  spCercaCambio = procedure("spCercaCambio");
  spCercaContratto = procedure("spCercaContratto");
  spLeggiScontiSI = procedure("spLeggiScontiSI");

  lkProtIva = moduleconnection::Client(this, "lkProtIva", "ProtIVA", "Anno = -1");
  lkProtIva->SetDBConnection(FKDBBase);

  auto table = [this](const char* name, const char* tableName) {
    auto* t = new TXTable(this);
    t->SetName(QString::fromLatin1(name));
    t->SetDatabase(FKDBBase);
    t->SetTableName(QString::fromLatin1(tableName));
    t->SetUsaDizionario(true);
    // Posts on these tables are applied at once. LeggiConfigDefaults switches this off for its own
    // run and restores it.
    t->SetXAutoApply(true);
    return t;
  };
  lkDitta = table("lkDitta", "Ditta");
  tConfigurazioni = table("tConfigurazioni", "Configurazioni");

  auto sql = [this](const char* name, const QString& text) {
    auto* ds = new TXSQLDataSet(this);
    ds->SetName(QString::fromLatin1(name));
    ds->SetSQLConnection(FKDBBase);
    // Without a text the command is left unset, and the user of the dataset must supply it before
    // opening.
    if (!text.isEmpty()) ds->SetCommandText(text);
    return ds;
  };
  XSQL_vPDCAnagrafiche =
      sql("XSQL_vPDCAnagrafiche",
          QStringLiteral(
              "SELECT RagioneSociale, DatiAggiuntivi, Indirizzo, Indirizzo2, IdCap, Localita, IdProvincia, IdIso, "
              "PartitaIVA, CodiceFiscale\nFROM vPDCDatiAnagrafici\nWHERE IdContoTP = :IdContoTP AND IdConto = "
              ":IdConto AND DataMovimento = :DataMovimento"));
  qCheckProtCont = sql("qCheckProtCont", QString());
  qCheckProtMaga = sql("qCheckProtMaga", QString());
  qCheckProtCesp = sql("qCheckProtCesp", QString());
  // Lists the production units in which at least one of the five warehouse numbers is zero or
  // negative; TestUnitaProduttive turns the rows into a warning.
  qCheckPRDUnitaProd = sql("qCheckPRDUnitaProd",
                           QStringLiteral("SELECT IdUnitaProd\nFROM PRDUnitaProd\nWHERE IdMagazzinoPF <= 0\n OR "
                                          "IdMagazzinoSL <= 0\n OR IdMagazzinoMP <= 0\n OR IdMagazzinoSCA <= 0\n OR "
                                          "IdMagazzinoSCAREC <= 0"));
  qCheckRegMaga =
      sql("qCheckRegMaga",
          QStringLiteral("SELECT KLogEvento, IdEvento, FlStato\nFROM EventiLog\nWHERE IdEvento = :IdEvento"));
}

QString TDMIBase::NoLock() const { return FKDBBase->Dialect().NoLockHint(); }

// QTmp has one result at a time: each call throws away the previous one. Copy the values needed
// before calling another method that reads through it, as TrovaEsercizioBase does before its
// warnings.
void TDMIBase::ApriQTmp(const QStringList& righe) {
  QTmp->Close();
  QTmp->SetSQL(righe);
  QTmp->Open();
}

// The global is assigned when the creation returns, so code running inside the constructor still
// finds the former value.
TDMIBase* CreaDMIBase(QObject* owner) {
  DMIBase = XCreaDataModule<TDMIBase>(QStringLiteral("TDMIBase"), owner);
  return DMIBase;
}

// Without a registered function the answer is true, so the operation goes ahead.
bool TDMIBase::VMProtoRegDettMulti(int TipoDoc, int TipoOp, TDataSet* tTesta) {
  return fnVMProtoRegDettMulti ? fnVMProtoRegDettMulti(TipoDoc, TipoOp, tTesta) : true;
}

// ---------------------------------------------------------------------------
// the company initialisation

void TDMIBase::InitDatiDitta(bool InizializzaDB) {
  // Loads a company from scratch and may be called again for another one. Required steps that fail
  // ask the program to stop and return at once, leaving the later settings unread; the closing
  // protocol tests only warn.
  TDMIBaseHooks& hooks = DMIBaseHooks();
  TDMIBaseMainWindow* window = DMIBaseMainWindow();

  // Runs first, since the steps below already read through the connection.
  if (InizializzaDB && hooks.InizializzaConnessioniDB) hooks.InizializzaConnessioniDB();

  // The caches are emptied before the first read, or values of the previous company would be
  // served for the new one.
  Store().Clear();
  if (CalendariProduzione) CalendariProduzione->Clear();
  DatamoduleCache().ClearCache();
  clearCompanySettings();

  // Both lists are released before the new ones are made, so the old and the new company's lists
  // do not exist side by side.
  FXElencoTipiDocContab.reset();
  FXElencoTipiDocFatture.reset();
  FXElencoTipiDocContab = std::make_unique<TXElencoTipiDocContab>(*FKDBBase);
  FXElencoTipiDocFatture = std::make_unique<TXElencoTipiDocFatture>(*FKDBBase);

  // Adds the missing options to the saved configuration first, so that the typed records read from
  // here on find them. AssegnaValoriConfigMBAS already reads one.
  LeggiConfigDefaults();
  AssegnaValoriConfigMBAS();

  // The saved-selection manager of this company, made through the factory.
  if (LoadSaveParamsManagerAttivo() == LoadSaveParamsManager.get()) LoadSaveParamsManagerAttivo() = nullptr;
  // The new manager is initialised before it is published as the active one, so nobody gets it
  // half prepared.
  LoadSaveParamsManager = CreaLoadSaveParamsManager();
  LoadSaveParamsManager->Initialize(FKDBBase);
  LoadSaveParamsManagerAttivo() = LoadSaveParamsManager.get();
  FLoadSaveParamList.reset();
  if (hooks.InizializzaLoadSaveParamsManager) hooks.InizializzaLoadSaveParamsManager(*FKDBBase);

  if (window) {
    const TXZT4ConfigBBAS12* bbas12 = Store().GetBBAS12();
    window->MostraPaginaWeb(bbas12->AbilitaPagina(), bbas12->UrlPagina());
    // The users' connection takes over the company's dictionary path, so both describe fields from
    // the same dictionary.
    if (TXDatabase* utenti = window->ConnessioneUtenti()) utenti->SetPathDizionario(FKDBBase->PathDizionario());
  }

  if (hooks.InizializzaFormGridsAndPos) hooks.InizializzaFormGridsAndPos(*FKDBBase);

  // The version record must be readable; the two versions are shown, not compared.
  QString versioneDB = QStringLiteral("N/D");
  const QString versionePGM = FormattaVersione(kVersioneProgramma);
  // If the record cannot be read, the message shows "N/D" as the database version. An error while
  // reading the number ends in the same stop.
  try {
    if (!lkVersione->Active()) lkVersione->Open();
    if (!lkVersione->Locate(QStringLiteral("IdVersione"), 0)) {
      throw XException(QStringLiteral("'Record versione' non trovato o non valido!"));
    }
    versioneDB = FormattaVersione(lkVersione->FieldByName(QStringLiteral("VersionePGM"))->AsInteger());
    lkVersione->Close();
  } catch (const std::exception&) {
    // Closed on the failing path too, as the exception may have come while the lookup was open.
    lkVersione->Close();
    ProgramStop().StopWithMessage(QStringLiteral("La versione del database (") + versioneDB +
                                  QStringLiteral(") non è allineata con quella richiesta dal programma (") +
                                  versionePGM + QStringLiteral("). L'applicazione verrà terminata!"));
    return;
  }

  // Comes before the steps that use ApplConfig: it finds the current fiscal year, shown in the
  // window a few lines below.
  if (!LeggiInfoDitta(lkDitta, DatiUtenteCorrente().CodiceDitta)) {
    ProgramStop().Terminate();
    return;
  }
  // Must precede InitEURO, which compares exchange rates with the decimals set here and then
  // raises the maximum decimals stored here.
  InitFormatiBase(lkFormatiCampo);
  if (!LeggiCfgBase(lkConfigurazioni)) {
    ProgramStop().StopWithMessage(QStringLiteral("Errore in lettura configurazione base"));
    return;
  }
  if (window) window->SetEsercizio(QString::number(ApplConfig.EsercizioAttuale));
  if (!LeggiDefaults(lkConfigurazioni, lkPreferenzeUtenti)) {
    ProgramStop().StopWithMessage(QStringLiteral("Errore in lettura valori default"));
    return;
  }
  // Supplies the codes of the lira, the euro and the default country. InitEURO, GetDivisaConto and
  // InitEsercizi come after it for that reason.
  if (!LeggiContiFissi(lkConfigurazioni)) {
    ProgramStop().StopWithMessage(QStringLiteral("Errore in lettura conti fissi"));
    return;
  }
  if (!InitEURO(lkDivise)) {
    ProgramStop().StopWithMessage(QStringLiteral("Errore in inizializzazione gestione Euro"));
    return;
  }

  // InitEURO has run through the rows to the end; reopening gives the search below a fresh result.
  lkDivise->Close();
  lkDivise->Open();
  // An unknown account currency leaves the symbol empty and does not stop the program.
  ApplConfig.DsMonetaConto = lkDivise->Locate(QStringLiteral("IdDivisa"), GetDivisaConto(0))
                                 ? lkDivise->FieldByName(QStringLiteral("SiglaDivisa"))->AsString()
                                 : QString();

  // Needs the currency codes and EsercizioEURO, both loaded above.
  InitEsercizi();
  InitTipiPagamenti();

  // Whether the opening-stock causal also loads the stock.
  QStringList righe = {QStringLiteral("SELECT IdCausale, FlAcquistiQta, FlAcquistiVal, FlCaricoLavQta, FlCaricoLavVal"),
                       QStringLiteral("FROM CausaliMagaz"), QStringLiteral("WHERE FlRIQuantita <> 0")};
  const QString causaleRI = Store().GetBMAG01()->IdCausaleRimIniz();
  // A configured causal narrows the read to itself. Without one, the first row with a nonzero
  // FlRIQuantita decides.
  if (!causaleRI.isEmpty()) righe << QStringLiteral("AND IdCausale = ") + FKDBBase->LetteraleSQLUnicode(causaleRI);
  ApriQTmp(righe);
  // Reset first, so a company without such a causal does not inherit the previous company's
  // answer.
  FlRimInizCarico = false;
  if (!QTmp->Eof()) {
    for (const char* flag : {"FlAcquistiQta", "FlAcquistiVal", "FlCaricoLavQta", "FlCaricoLavVal"}) {
      // One of the four flags at 1 is enough.
      if (QTmp->FieldByName(QLatin1StringView(flag))->AsInteger() == 1) FlRimInizCarico = true;
    }
  }
  QTmp->Close();

  LeggiConfigArchDoc();
  LeggiParametri_IvaEditori();
  // Follows the configuration reads, since it clears and reloads parameters kept across companies.
  InitParametriAutomatici();

  ReinizializzaTipiRigoDoc(*FKDBBase);

  TestEserciziProtocolli(0);
  TestEserciziProtocolli(1);
  TestEserciziProtocolli(2);

  // Undefined warehouses only give a warning inside the call. What ends the program here is an
  // exception, such as a check that could not be read.
  try {
    TestUnitaProduttive();
  } catch (const std::exception& e) {
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
    ProgramStop().Terminate();
  }
}

// ---------------------------------------------------------------------------
// configuration defaults and imposed values

void TDMIBase::LeggiConfigDefaults() {
  // Brings the saved options in line with the CFG_ descriptor tables: options not yet saved are
  // added with their default, while values already saved stay untouched. A second run with the
  // same descriptors therefore changes nothing.
  QStringList descrittori;
  GetMemFileNames(*FKDBBase, descrittori, QStringLiteral("CFG_*"));
  // A descriptor listed twice would otherwise be processed twice.
  descrittori.removeDuplicates();
  if (!tConfigurazioni->Active()) tConfigurazioni->Open();
  // Every new option is saved in one apply at the end: one transaction, so a
  // failure leaves the table as it was.
  const bool autoApply = tConfigurazioni->XAutoApply();
  tConfigurazioni->SetXAutoApply(false);
  bool salvato = false;
  try {
    for (const QString& nome : descrittori) {
      // The name carries the key: "CFG_BBAS01" gives the module "BBAS" from position 4 and the
      // number "01" from position 8.
      const QString modulo = nome.mid(4, 4);
      const QString numero = nome.mid(8, 2);
      TXMemTable descrittore;
      descrittore.SetDatabase(FKDBBase);
      descrittore.SetTableName(nome);
      descrittore.Open();

      QStringList opzioni;
      if (tConfigurazioni->Locate(QStringLiteral("Modulo;NumConfig"), QVariantList{modulo, numero})) {
        opzioni = SplitOptionLines(tConfigurazioni->FieldByName(QStringLiteral("Opzioni"))->AsString());
      } else {
        // The new record stays pending: it is posted below if options were added and cancelled if
        // the descriptor offers none.
        tConfigurazioni->Append();
        tConfigurazioni->FieldByName(QStringLiteral("Modulo"))->SetAsString(modulo);
        tConfigurazioni->FieldByName(QStringLiteral("NumConfig"))->SetAsString(numero);
      }
      bool aggiunte = false;
      // Starts at 1 because the descriptor's first column is not taken as an option.
      for (int i = 1; i < descrittore.FieldCount(); ++i) {
        const TXField* campo = descrittore.Fields()[size_t(i)];
        QString valore = descrittore.GetDefaultCampo(campo->FieldName());
        // A number without a default is saved as "0"; a text without one is saved empty, so the
        // name is present in both cases.
        if (valore.isEmpty() && (XIsIntegerType(campo->DataType()) || XIsFloatType(campo->DataType())))
          valore = QStringLiteral("0");
        // Tested by name and not by value, so an option that was emptied on purpose is not filled
        // again.
        if (IndexOfName(opzioni, campo->FieldName()) < 0) {
          opzioni << campo->FieldName() + QLatin1Char('=') + valore;
          aggiunte = true;
        }
      }
      descrittore.Close();
      if (aggiunte) {
        // After Append the record is already in insert state, and a call to Edit is needed only
        // for a record found by Locate.
        if (tConfigurazioni->State() != dsInsert && tConfigurazioni->State() != dsEdit) tConfigurazioni->Edit();
        tConfigurazioni->FieldByName(QStringLiteral("Opzioni"))
            ->SetAsString(opzioni.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        tConfigurazioni->Post();
        salvato = true;
      } else {
        // Drops the pending record of a descriptor without options; for a record found unchanged
        // nothing is pending.
        tConfigurazioni->Cancel();
      }
    }
    // The one write to the database, skipped when no record was changed.
    if (salvato) tConfigurazioni->ApplicaAggiornamenti();
  } catch (...) {
    // The automatic apply is given back on this path too, because the component lives on and its
    // later users rely on it. The error goes on to the caller.
    tConfigurazioni->SetXAutoApply(autoApply);
    tConfigurazioni->Close();
    throw;
  }
  tConfigurazioni->SetXAutoApply(autoApply);
  tConfigurazioni->Close();
  // An open lookup still shows the rows from before the save, so it is read again.
  if (salvato && lkConfigurazioni->Active()) {
    lkConfigurazioni->Close();
    lkConfigurazioni->Open();
  }
}

void TDMIBase::AssegnaValoriConfigMBAS() {
  // Builds the list of options whose value is fixed by the program, as opposed to those saved by
  // the user. It is emptied first, so calling again for another company does not double the lines.
  ValoriConfigImposti.clear();
  auto imponi = [](const char* modulo, const char* numero, const char* opzione, const QString& valore) {
    // Key and marker are in capitals while the value is added afterwards and keeps its case: BBAS,
    // 01, FlArtEquivalenti and "0" give "BBAS.01.FLARTEQUIVALENTI=V0".
    ValoriConfigImposti << QStringLiteral("%1.%2.%3=V").arg(modulo, numero, opzione).toUpper() + valore;
  };
  const QString zero = QStringLiteral("0"), uno = QStringLiteral("1");
  imponi("BBAS", "01", "FlArtEquivalenti", zero);
  imponi("BMAG", "01", "FlGesMagazzino", uno);
  imponi("BMAG", "01", "FlQta2InvGiac", zero);
  for (const char* opzione :
       {"FlGesBollaCli", "FlGesOrdineCli", "FlGesFatturaCli", "FlGesRDA", "FlGesOffertaFor", "FlGesOrdineFor",
        "FlGesBollaFor", "FlGesFatturaFor", "FlGesPacking", "FlGesOffertaCli", "FlGesVenditaDet"})
    imponi("SBAS", "01", opzione, uno);
  imponi("SPRL", "01", "FlGesDisposizioni", uno);
  imponi("SVVA", "01", "FlGesVarianti", uno);
  // The BPOS options below copy what MBAS 01 holds at this moment; a later change there shows only
  // after the list is built again.
  const TXZT4ConfigMBAS01* mbas01 = Store().GetMBAS01();
  imponi("BPOS", "01", "TipoBarcode", QString::number(mbas01->TipoBarcode()));
  imponi("BPOS", "01", "FlEvaOrdini", QString::number(mbas01->FlEvaOrdini()));
  imponi("BPOS", "01", "FlOrdRicOrdine1", QString::number(mbas01->FlOrdRicOrdine1()));
  imponi("BPOS", "01", "FlOrdRicOrdine2", QString::number(mbas01->FlOrdRicOrdine2()));
  imponi("BPOS", "01", "FlOrdRicOrdine3", QString::number(mbas01->FlOrdRicOrdine3()));
  imponi("BPOS", "01", "FlRicOrdine1", QString::number(mbas01->FlRicOrdine1()));
  imponi("BPOS", "01", "FlRicOrdine2", QString::number(mbas01->FlRicOrdine2()));
  imponi("BPOS", "01", "FlRicOrdine3", QString::number(mbas01->FlRicOrdine3()));
  imponi("BPOS", "01", "FlRicBarcode", zero);
  imponi("BPOS", "01", "FlBarcodeUm", zero);
  imponi("SMAT", "01", "FlGesMatricole", zero);
  imponi("SPRB", "02", "FlGesMisureArt", zero);
}

// ---------------------------------------------------------------------------
// company, formats, base options

bool TDMIBase::LeggiInfoDitta(TDataSet* ADitta, const QString& CodiceDitta) {
  if (!ADitta->Active()) ADitta->Open();
  if (!ADitta->Locate(QStringLiteral("IdDitta"), CodiceDitta)) {
    Warning(QString::fromUtf8(basemsg::kDittaNonEsistente));
    try {
      // An unknown company gets a record with a provisional name, so the program can start and the
      // data can be completed later.
      ADitta->Insert();
      ADitta->FieldByName(QStringLiteral("IdDitta"))->SetAsString(CodiceDitta);
      ADitta->FieldByName(QStringLiteral("RagioneSociale"))
          ->SetAsString(QString::fromUtf8(basemsg::kDittaNonConfigurata));
      ADitta->Post();
    } catch (const std::exception&) {
      // Leaves the insert state before giving up; the caller then ends the program.
      ADitta->Cancel();
      return false;
    }
  }
  ApplConfig.RagioneDitta = ADitta->FieldByName(QStringLiteral("RagioneSociale"))->AsString();
  ApplConfig.DatiAggDitta = ADitta->FieldByName(QStringLiteral("DatiAggiuntivi"))->AsString();
  if (TDMIBaseMainWindow* window = DMIBaseMainWindow())
    window->SetRagioneSocialeDitta(ApplConfig.RagioneDitta + QLatin1Char(' ') + ApplConfig.DatiAggDitta);
  // A closed year is accepted here. When no year covers the working date the user is warned and -1
  // is stored, which does not stop the loading.
  ApplConfig.EsercizioAttuale = TrovaEsercizioBase(DatiUtenteCorrente().Data, false);
  ApplConfig.RagioneDittaBollati = ADitta->FieldByName(QStringLiteral("RagioneSocialeBollati"))->AsString();
  // The two Bollati texts fall back separately, so a company may fill only one of them.
  if (ApplConfig.RagioneDittaBollati.isEmpty()) ApplConfig.RagioneDittaBollati = ApplConfig.RagioneDitta;
  ApplConfig.DatiAggDittaBollati = ADitta->FieldByName(QStringLiteral("DatiAggiuntiviBollati"))->AsString();
  if (ApplConfig.DatiAggDittaBollati.isEmpty()) ApplConfig.DatiAggDittaBollati = ApplConfig.DatiAggDitta;
  return true;
}

// Answers the year whose period contains the date, or -1 after a warning.
int TDMIBase::TrovaEsercizioBase(const QDate& AData, bool FlCheckChiusura) {
  const QString data = FKDBBase->FormatDataSQL(AData);
  // Both ends of the period are included, so the last day of a year still belongs to it. With
  // overlapping periods the first row returned is taken.
  ApriQTmp({QStringLiteral("SELECT Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec,"),
            QStringLiteral("EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale"),
            QStringLiteral("FROM ProtContabili") + NoLock(),
            QStringLiteral("WHERE DataInizio <= ") + data + QStringLiteral(" AND DataFine >= ") + data});
  if (QTmp->Eof()) {
    QTmp->Close();
    Warning(QStringLiteral("Attenzione: la data inserita non appartiene ad alcun esercizio. ") + QChar(10) + QChar(13) +
            QStringLiteral(" Utilizzare l'apposita procedura 'Generazione esercizio' presente nel menù "
                           "'Servizi/Generali'"));
    return -1;
  }
  const int esercizio = QTmp->FieldByName(QStringLiteral("Esercizio"))->AsInteger();
  const bool chiuso = QTmp->FieldByName(QStringLiteral("FlChiusura"))->AsInteger() != 0;
  // The values are copied and QTmp is released before a message can appear.
  QTmp->Close();
  // Closure matters only to callers that ask for it; any nonzero FlChiusura counts as closed here.
  if (FlCheckChiusura && chiuso) {
    Warning(QString::fromUtf8(basemsg::kEsercizioChiuso));
    return -1;
  }
  return esercizio;
}

void TDMIBase::InitFormatiBase(TDataSet* ADataSet) {
  if (!ADataSet->Active()) ADataSet->Open();
  for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next()) {
    int indice = 0;
    try {
      // An unreadable number becomes 0 and the row is skipped, so one bad row does not stop the
      // others.
      indice = ADataSet->FieldByName(QStringLiteral("IdFormato"))->AsInteger();
    } catch (const std::exception&) {
      indice = 0;
    }
    // Only the kinds the formats know; another number would address no kind.
    if (indice <= 0 || indice >= kNumberFormatKinds) continue;
    const auto kind = static_cast<TFormatoNumero>(indice);
    const int decimali = ADataSet->FieldByName(QStringLiteral("NumDecimali"))->AsInteger();
    FormatiApplicazione().SetDecimali(kind, decimali);
    const QString edit = ADataSet->FieldByName(QStringLiteral("FormatoEdit"))->AsString();
    // An empty pattern leaves the current one in force, while the number of decimals is always
    // taken from the row.
    if (!edit.isEmpty()) FormatiApplicazione().SetEdit(kind, edit);
    const QString display = ADataSet->FieldByName(QStringLiteral("FormatoDisplay"))->AsString();
    if (!display.isEmpty()) FormatiApplicazione().SetDisplay(kind, display);
    // These two maxima are only a start: InitEURO raises them if a currency needs more decimals.
    if (kind == fnValoreIT) ApplConfig.MaxDecimaliValore = decimali;
    if (kind == fnPrezzoIT) ApplConfig.MaxDecimaliPrezzo = decimali;
  }
}

// Copies the typed options of BBAS 01 and 07 into ApplConfig and the search settings. The dataset
// parameter is not used; values come from the store. An XException gives a warning and false, with
// the fields read so far already replaced.
bool TDMIBase::LeggiCfgBase(TDataSet*) {
  try {
    const TXZT4ConfigBBAS01* c = Store().GetBBAS01();
    ApplConfig.FlMonetaConto = c->FlMonetaConto() == 1;
    ApplConfig.EsercizioEURO = c->EsercizioEuro();
    ApplConfig.FlLingue = c->FlLingue();
    ApplConfig.FlTipoMagazzini = c->FlTipoMagazzini();
    ApplConfig.SegnoSconto = c->FlTipoSconti();
    ApplConfig.NumScontiT = c->FlNumScontiT();
    ApplConfig.NumScontiR = c->FlNumScontiR();
    ApplConfig.LivelliConto = c->FlLivelliConto();
    ApplConfig.FlScadVariabili = c->FlScadVariabili();
    ApplConfig.FlGesSaldiCliFor = c->FlGesSaldiCliFor();
    ApplConfig.FlConferma = c->FlConferma();
    ApplConfig.FlBaseSconti = c->FlBaseSconti();
    ApplConfig.FlBancheMultiple = c->FlBancheMultiple();
    ApplConfig.FlGesUmAgg = c->FlGesUmAgg();
    ApplConfig.FlGesUmPref = c->FlGesUmPref();
    ApplConfig.FlGesFattConv = c->FlGesFattConv();
    ApplConfig.FlTipoCodificaCC = c->FlTipoCodificaCC();
    ApplConfig.FlTipoCodifica = c->FlTipoCodifica();
    ApplConfig.PercBolloItalia = c->PercBolloItalia();
    ApplConfig.MinBolloItalia = c->MinBolloItalia();
    ApplConfig.PercBolloEstero = c->PercBolloEstero();
    ApplConfig.MinBolloEstero = c->MinBolloEstero();
    const TXZT4ConfigBBAS07* c7 = Store().GetBBAS07();
    ApplConfig.MaxRecordApertura = c7->MaxRecDoc();
    MaxRecRicerca = c7->MaxRecZoom();
    RicercaEstesaAttiva = c7->FlUsaRicercaEstesa();
    const QString operatore = ValueOfName(DatiUtenteCorrente().Opzioni, QStringLiteral("FlOperatore"));
    // The user's own option decides: "N" gives 0, "S" gives 1 and "B" gives 2. The match is exact,
    // and anything else, a missing option included, gives -1.
    ApplConfig.FlFiltroOperatore = operatore == QLatin1String("N")   ? 0
                                   : operatore == QLatin1String("S") ? 1
                                   : operatore == QLatin1String("B") ? 2
                                                                     : -1;
    return true;
  } catch (const XException& e) {
    Warning(QStringLiteral("Errore in lettura configurazioni di base. Errore: ") + e.Message());
    return false;
  }
}

// Two layers: the company's options of BBAS 02 come first, then the user's preferences replace
// those of the same name. The first parameter is not used.
bool TDMIBase::LeggiDefaults(TDataSet*, TDataSet* APreferenze) {
  try {
    ValoriDefault.clear();
    QStringList opzioni;
    Store().LeggiConfig(QStringLiteral("BBAS"), QStringLiteral("02"), opzioni);
    for (const QString& riga : opzioni)
      ValoriDefault << NameOf(riga).toUpper() + QLatin1Char('=') + ValueOf(riga).trimmed();
    if (APreferenze && APreferenze->Locate(QStringLiteral("IdUtente"), DatiUtenteCorrente().IdUtente)) {
      const auto& campi = APreferenze->Fields();
      // Starts at 1, so the first column does not become a default.
      for (size_t i = 1; i < campi.size(); ++i) {
        const TXField* campo = campi[i];
        if (campo->FieldName().compare(QLatin1String("BRVRowVersion"), Qt::CaseInsensitive) == 0) continue;
        if (campo->IsNull()) continue;
        const TFieldType tipo = campo->DataType();
        QString valore;
        if (XIsStringType(tipo) || XIsMemoType(tipo)) {
          valore = campo->AsString();
        } else if (XIsIntegerType(tipo)) {
          // Zero means no preference: with 5 as the company's value and 0 in the user's record, 5
          // remains.
          if (campo->AsLargeInt() != 0) valore = QString::number(campo->AsLargeInt());
        } else if (XIsFloatType(tipo)) {
          if (campo->AsFloat() != 0) valore = FormatFloat(QStringLiteral("0"), campo->AsFloat());
        } else if (tipo == ftDate || tipo == ftDateTime || tipo == ftTimeStamp) {
          if (FieldDay(campo) > 0) valore = campo->AsDateTime().date().toString(QStringLiteral("dd/MM/yy"));
        }
        // An empty text replaces nothing, so a user cannot blank a company default this way.
        if (!valore.isEmpty()) SetValueOfName(ValoriDefault, campo->FieldName().toUpper(), valore);
      }
    }
    return true;
  } catch (const XException& e) {
    Warning(QStringLiteral("Errore in lettura defaults. Errore: ") + e.Message());
    return false;
  }
}

bool TDMIBase::LeggiContiFissi(TDataSet*) {
  try {
    // Setting the count to zero is enough to forget the old entries, because readers stop at
    // MaxConti.
    ContiFissi.MaxConti = 0;
    QStringList opzioni;
    Store().LeggiConfig(QStringLiteral("BBAS"), QStringLiteral("03"), opzioni);
    for (const QString& riga : opzioni) {
      const QString nome = NameOf(riga);
      const QString valore = ValueOf(riga);
      // The table has room for kMaxContiFissi entries; further ones are not kept.
      if (ContiFissi.MaxConti < kMaxContiFissi) {
        ContiFissi.IdConto[size_t(ContiFissi.MaxConti)] = nome;
        ContiFissi.VFConto[size_t(ContiFissi.MaxConti)] = valore;
        ++ContiFissi.MaxConti;
      }
      // These three codes go to ApplConfig even when the table above is already full. The
      // comparison is exact, while LeggiContoFisso ignores case.
      if (nome == QLatin1String("IdDivisaLire")) ApplConfig.DivisaLire = valore;
      if (nome == QLatin1String("IdDivisaEuro")) ApplConfig.DivisaEuro = valore;
      if (nome == QLatin1String("IdNazioneDef")) ApplConfig.NazioneDef = valore;
    }
    return true;
  } catch (const XException& e) {
    Warning(QStringLiteral("Errore in lettura configurazioni di base. Errore: ") + e.Message());
    return false;
  }
}

void TDMIBase::LeggiConfigArchDoc() {
  // Switched off before anything is read, so each early return leaves archiving disabled.
  BARCConfig.FlAbilita = false;
  BARCConfig.FlScanner = false;
  BARCConfig.PathExe.clear();
  const TXZT4ConfigBARC01* barc = Store().GetBARC01();
  BARCConfig.FlTipoBarcode = barc->FlTipoBarcode();
  QString cartella = FKDBBase->PathCustom();
  if (cartella.isEmpty()) return;
  // The settings belong to one workstation: the file carries the computer's name, and it is
  // searched without regard to case. The presence of the file is what enables archiving.
  const QString file = FindFileNoCase(cartella + QStringLiteral("Archiviazione/") + CartelleSpeciali().NomeComputer() +
                                      QStringLiteral("_ARCHDOC.cfg"));
  BARCConfig.FlAbilita = !file.isEmpty();
  if (!BARCConfig.FlAbilita) return;
  XIniText ini;
  ini.LoadFromFile(file);
  const QString sezione = QStringLiteral("Config");
  BARCConfig.FlScanner = ini.ReadBool(sezione, QStringLiteral("Scanner"), false);
  // The same "Scanner" entry is read twice: above as a yes or no, here as the number of the
  // acquisition kind.
  BARCConfig.FlTipoAcquisizione = ini.ReadInteger(sezione, QStringLiteral("Scanner"), 0);
  BARCConfig.FlScanDifferita = ini.ReadInteger(sezione, QStringLiteral("Differita"), 0);
  BARCConfig.PathExe = ini.ReadString(sezione, QStringLiteral("Programma"), QString());
  BARCConfig.FlUsaQuivelPlugIn = ini.ReadBool(sezione, QStringLiteral("UsaQuivelPlugIn"), true);
  // For application kinds below 3 an existing program file is required; without it the user is
  // warned and archiving is switched off again. From 3 on the path is not checked.
  if (barc->FlTipoApplicazione() < 3 && (BARCConfig.PathExe.isEmpty() || !QFileInfo::exists(BARCConfig.PathExe))) {
    Warning(QStringLiteral("Procedura di archiviazione non esistente o configurata in maniera errata. (Percorso: ") +
            BARCConfig.PathExe + QStringLiteral(")"));
    BARCConfig.FlAbilita = false;
  }
}

// Fills the table of euro-area currencies, the lira rate and the largest numbers of decimals from
// one pass over the currencies. It replaces the text of the query it is given and leaves it open
// at the end.
bool TDMIBase::InitEURO(TXQuery* AQuery) {
  AQuery->Close();
  AQuery->SetSQLText(QStringLiteral("SELECT * FROM Divise"));
  AQuery->Open();
  // The table is emptied first, as addEuroAreaCurrency adds to what is there.
  ApplConfig.MaxDiviseUE = 0;
  ApplConfig.DiviseUE = {};
  const int decCambio = FormatiApplicazione().GetDecimali(fnCambio);
  for (AQuery->First(); !AQuery->Eof(); AQuery->Next()) {
    const QString divisa = AQuery->FieldByName(QStringLiteral("IdDivisa"))->AsString();
    const long double cambio = AQuery->FieldByName(QStringLiteral("CambioEuro"))->AsFloat();
    if (AQuery->FieldByName(QStringLiteral("FlMonetaUE"))->AsInteger() == 1) {
      const bool added = addEuroAreaCurrency(divisa, cambio);
      if (IsDivisaLire(divisa)) ApplConfig.CambioEURO = cambio;
      // Only after a successful add is the last entry the currency of this row. A euro whose rate
      // is zero at the format's decimals gets rate 1, since one euro is one euro.
      if (added && IsDivisaEuro(divisa) && ConfrontaValori(decCambio, cambio, 0) == 0)
        ApplConfig.DiviseUE[size_t(ApplConfig.MaxDiviseUE - 1)].Cambio = 1;
    }
    // The maxima take in all currencies of the table, also those outside the euro area: with 2
    // from the formats and 3 in one row, 3 remains.
    ApplConfig.MaxDecimaliValore =
        std::max(ApplConfig.MaxDecimaliValore, AQuery->FieldByName(QStringLiteral("DecValore"))->AsInteger());
    ApplConfig.MaxDecimaliPrezzo =
        std::max(ApplConfig.MaxDecimaliPrezzo, AQuery->FieldByName(QStringLiteral("DecPrezzo"))->AsInteger());
  }
  // Without a lira row, or with a zero rate in it, the official fixed rate of 1936.27 lire per
  // euro is used.
  if (ApplConfig.CambioEURO == 0) ApplConfig.CambioEURO = 1936.27L;
  return true;
}

void TDMIBase::InitEsercizi() {
  // The order by starting date matters: the loop at the end takes the years before a position as
  // the earlier ones.
  ApriQTmp({QStringLiteral("SELECT Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec,"),
            QStringLiteral("EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale"),
            QStringLiteral("FROM ProtContabili") + NoLock(), QStringLiteral("ORDER BY DataInizio")});
  // Starts the table again for the new company; addFiscalYear then adds one entry at a time.
  NumEsercizi = 0;
  for (; !QTmp->Eof(); QTmp->Next()) {
    TDatiProtCont anno;
    anno.Esercizio = QTmp->FieldByName(QStringLiteral("Esercizio"))->AsInteger();
    anno.DataInizio = FieldDay(QTmp->FieldByName(QStringLiteral("DataInizio")));
    anno.DataFine = FieldDay(QTmp->FieldByName(QStringLiteral("DataFine")));
    anno.DataStGiornale = FieldDay(QTmp->FieldByName(QStringLiteral("DataStGiornale")));
    anno.EsercizioP = QTmp->FieldByName(QStringLiteral("EsercizioPrec"))->AsInteger();
    anno.EsercizioS = QTmp->FieldByName(QStringLiteral("EsercizioSucc"))->AsInteger();
    anno.FlChiusura = QTmp->FieldByName(QStringLiteral("FlChiusura"))->AsInteger() == 1;
    anno.FlApertura = QTmp->FieldByName(QStringLiteral("FlApertura"))->AsInteger() == 1;
    anno.NumeroMesi = QTmp->FieldByName(QStringLiteral("NumeroMesi"))->AsInteger();
    // Each year starts in euro; the earlier ones are changed to lira once the whole table is
    // known.
    anno.IdDivisa = ApplConfig.DivisaEuro;
    if (!addFiscalYear(anno)) break;  // the table is full
  }
  QTmp->Close();
  if (ApplConfig.EsercizioEURO != 0) {
    const int posizione = PosizioneEsercizio(ApplConfig.EsercizioEURO);
    // With the years 2000, 2001 and 2002 and EsercizioEURO 2002 the position is 3, so entries 0
    // and 1 become lira. If that year is not in the table the position is 0 and nothing changes.
    for (int i = 0; i < posizione - 1; ++i) EserciziContabili[size_t(i)].IdDivisa = ApplConfig.DivisaLire;
  }
}

void TDMIBase::InitTipiPagamenti() {
  if (!lkTipiMovScad->Active())
    lkTipiMovScad->Open();
  else
    lkTipiMovScad->First();
  // The list is rebuilt whole; movement types with FlScadenza other than 1 stay out, and a lookup
  // for them finds nothing.
  TipiMovScadenza.clear();
  for (; !lkTipiMovScad->Eof(); lkTipiMovScad->Next()) {
    if (lkTipiMovScad->FieldByName(QStringLiteral("FlScadenza"))->AsInteger() != 1) continue;
    TipiMovScadenza << lkTipiMovScad->FieldByName(QStringLiteral("IdTipoMovimento"))->AsString() + QLatin1Char('=') +
                           lkTipiMovScad->FieldByName(QStringLiteral("FlTipoPagamento"))->AsString();
  }
}

bool TDMIBase::LeggiParametri_IvaEditori() {
  ApriQTmp({QStringLiteral("SELECT * FROM ParsIvaEditoria")});
  // A blank record removes the rows of a previous company, also when the new one has fewer or
  // none.
  ParametriIvaEditoria = TParsIvaEditoria{};
  int i = 0;
  // The record holds kMaxParsIvaEditoria rows; further ones are not kept.
  for (; !QTmp->Eof() && i < kMaxParsIvaEditoria; QTmp->Next(), ++i) {
    const QString iva = QTmp->FieldByName(QStringLiteral("IdIvaEditoriF"))->AsString();
    ParametriIvaEditoria.IdIvaEditoriF[size_t(i)] = iva;
    // If the VAT code is not found, the two gift codes stay empty and the other values of the row
    // are still kept.
    if (lkAliquoteIva->Locate(QStringLiteral("IdIva"), iva)) {
      ParametriIvaEditoria.IdIvaEditoriFOIM[size_t(i)] =
          lkAliquoteIva->FieldByName(QStringLiteral("IdIvaOmaggioImp"))->AsString();
      ParametriIvaEditoria.IdIvaEditoriFOII[size_t(i)] =
          lkAliquoteIva->FieldByName(QStringLiteral("IdIvaOmaggioImpIva"))->AsString();
    }
    ParametriIvaEditoria.IdIvaEditoriL[size_t(i)] = QTmp->FieldByName(QStringLiteral("IdIvaEditoriL"))->AsString();
    ParametriIvaEditoria.IdScontiEditori[size_t(i)] = QTmp->FieldByName(QStringLiteral("IdScontiEditori"))->AsString();
    ParametriIvaEditoria.PercAbbEditoria[size_t(i)] = QTmp->FieldByName(QStringLiteral("PercAbbEditoria"))->AsFloat();
    // Kept up to date row by row, so the count matches the filled entries also when the limit ends
    // the loop.
    ParametriIvaEditoria.NumCfg = i + 1;
  }
  QTmp->Close();
  // False only says that there are no rows; InitDatiDitta does not treat it as an error.
  return i > 0;
}

void TDMIBase::InitParametriAutomatici() {
  // The object is created once and kept for later companies; Clear and Init below run each time.
  if (!FParametriConfigAuto) {
    FParametriConfigAuto = CreaParametriConfigAuto();
    FParametriConfigAuto->Initialize(FKDBBase);
  }
  FParametriConfigAuto->Clear();
  FParametriConfigAuto->Init();
}

// Warns when a year is still open although a later one is closed. Tipo chooses accounting (0),
// stock (1) or fixed assets (2); other numbers do nothing. It reports only and changes no data.
void TDMIBase::TestEserciziProtocolli(int Tipo) {
  const QString nolock = NoLock();
  QString titolo, testo;
  switch (Tipo) {
    case 0:
      titolo = QStringLiteral("Protocolli contabili non corretti: ");
      testo = QStringLiteral("SELECT Esercizio, FlChiusura, DataFine\nFROM ProtContabili%1\nORDER BY DataFine DESC")
                  .arg(nolock);
      break;
    case 1:
      titolo = QStringLiteral("Protocolli magazzino non corretti: ");
      testo = QStringLiteral("SELECT Esercizio, FlChiusura, DataFine\nFROM ProtMagazzino%1\nORDER BY DataFine DESC")
                  .arg(nolock);
      break;
    case 2:
      titolo = QStringLiteral("Protocolli cespiti non corretti: ");
      // Years without accounting protocol sort last, as on SQL Server.
      testo = QStringLiteral(
                  "SELECT C.Esercizio, C.DataStampaLibro, P.DataFine\nFROM ProtCespiti C%1\nLEFT JOIN ProtContabili "
                  "P%1 ON P.Esercizio = C.Esercizio\nORDER BY P.DataFine DESC%2")
                  .arg(nolock, FKDBBase->TipoDataBase() == tdbPostgreSQL ? QStringLiteral(" NULLS LAST") : QString());
      break;
    default: return;
  }
  TXSQLDataSet ds;
  ds.SetSQLConnection(FKDBBase);
  ds.SetCommandText(testo);
  ds.Open();
  bool trovato = false;
  int chiuso = 0;
  QString aperti;
  for (; !ds.Eof(); ds.Next()) {
    const int esercizio = ds.FieldByName(QStringLiteral("Esercizio"))->AsInteger();
    bool eChiuso, eAperto;
    if (Tipo == 2) {
      // Fixed assets have no closing flag in this read: a year counts as closed once
      // DataStampaLibro holds a date.
      eChiuso = FieldDay(ds.FieldByName(QStringLiteral("DataStampaLibro"))) != 0;
      eAperto = !eChiuso;
    } else {
      const int flag = ds.FieldByName(QStringLiteral("FlChiusura"))->AsInteger();
      // A flag other than 0 and 1 makes the year neither closed nor open, so it is passed over.
      eChiuso = flag == 1;
      eAperto = flag == 0;
    }
    // The rows run from the latest year back. With 2024 open, 2023 closed and 2022 open, 2024 is
    // skipped, 2023 becomes the reference and 2022 is reported.
    if (!trovato) {
      if (eChiuso) {
        trovato = true;
        chiuso = esercizio;
      }
    } else if (eAperto) {
      aperti += QChar(10) + QString::number(esercizio);
    }
  }
  ds.Close();
  // Without a closed year the list stays empty, so a company with open years only gets no warning.
  if (!aperti.isEmpty()) {
    Warning(titolo + QChar(10) + QStringLiteral("Esercizio chiuso ") + QString::number(chiuso) + QChar(10) +
            QStringLiteral("Esercizi aperti: ") + aperti);
  }
}

void TDMIBase::TestUnitaProduttive() {
  // Closed first so that the check reads the present rows and not an earlier result.
  qCheckPRDUnitaProd->Close();
  qCheckPRDUnitaProd->Open();
  QStringList righe;
  for (; !qCheckPRDUnitaProd->Eof(); qCheckPRDUnitaProd->Next()) {
    righe << QStringLiteral("Unità produttiva <") +
                 qCheckPRDUnitaProd->FieldByName(QStringLiteral("IdUnitaProd"))->AsString() +
                 QStringLiteral(">: presenza di magazzini non definiti");
  }
  qCheckPRDUnitaProd->Close();
  // The units are collected into one message instead of one warning each.
  if (!righe.isEmpty()) Warning(righe.join(QChar(10)));
}

// ---------------------------------------------------------------------------
// configuration lookups

bool LeggiVariabileConfig(TDataSet* tConfig, const QString& Modulo, const QString& NumConfig, const QString& NomeVar,
                          QString& Valore) {
  // Valore is emptied before anything else, so a false answer does not leave an old value behind.
  // With a dataset but no store the call throws.
  Valore.clear();
  if (!tConfig) return false;
  return Store().LeggiConfigVar(*tConfig, Modulo, NumConfig, NomeVar, Valore);
}

void LeggiValoreDefault(const QString& Nome, QString& Valore) {
  // Answers from memory without a database read; an unknown name gives an empty text.
  Valore = ValueOfName(ValoriDefault, Nome.toUpper()).trimmed();
}

void LeggiContoFisso(const QString& Nome, const QString& Causale, QString& Valore) {
  Valore.clear();
  // An account set for the causal wins over the general one. A row found there ends the search
  // even when its value is empty.
  if (!Causale.isEmpty() && DMIBase && DMIBase->lkCausaliContCF) {
    if (DMIBase->lkCausaliContCF->Locate(QStringLiteral("IdCausale;NomeCampo"), QVariantList{Causale, Nome})) {
      Valore = DMIBase->lkCausaliContCF->FieldByName(QStringLiteral("ValoreCampo"))->AsString();
      return;
    }
  }
  const QString nome = Nome.toUpper();
  // Walks the table filled by LeggiContiFissi, ignoring case; the first match is taken and no
  // match leaves Valore empty.
  for (int i = 0; i < ContiFissi.MaxConti; ++i) {
    if (ContiFissi.IdConto[size_t(i)].toUpper() == nome) {
      Valore = ContiFissi.VFConto[size_t(i)].trimmed();
      return;
    }
  }
}

void LeggiContoFissoDoc(const QString& Nome, const QString& Causale, int TipoConto, int TipoDocumento,
                        QString& Valore) {
  // Account type 4 or a document type from 10 to 22, both included, selects the supplier side.
  const bool fornitore = TipoConto == 4 || (TipoDocumento >= 10 && TipoDocumento <= 22);
  if (fornitore) {
    // The supplier's own entry is the name with "For" added: "Conto" is tried as "ContoFor", and
    // the plain name serves when that one is empty.
    LeggiContoFisso(Nome + QStringLiteral("For"), Causale, Valore);
    if (!Valore.isEmpty()) return;
  }
  LeggiContoFisso(Nome, Causale, Valore);
}

void LeggiCodiceIvaFisso(const QString& Colonna, QString& Valore, const QDate& Data) {
  Valore.clear();
  // The column's name goes into the statement: only a plain name is taken.
  if (!IsPlainIdentifier(Colonna)) {
    throw XException(QStringLiteral("Il nome \"%1\" non è un nome di colonna valido!").arg(Colonna));
  }
  if (DMIBase) {
    TXDatabase& db = *DMIBase->KDBBase();
    // Newest first and limited to one row: the code in force on Data is the last one that started
    // on or before that day.
    const QString sql = db.Dialect().ApplyRowLimit(
        QStringLiteral("SELECT ") + Colonna + QStringLiteral(" FROM CodiciIvaFissi WHERE DataValidita <= ") +
            db.FormatDataSQL(Data) + QStringLiteral(" ORDER BY DataValidita DESC "),
        1);
    const QVariant v = db.ScalarValue(sql);
    if (!v.isNull()) Valore = v.toString();
  }
  // Serves for a missing row, a null or empty column and a program without the base module alike;
  // the column's name is then looked up among the fixed accounts.
  if (Valore.isEmpty()) LeggiContoFisso(Colonna, QString(), Valore);
}

void LeggiImportiBollo(long double& ImpBollo, long double& MinimoBollo, const QDate& Data) {
  const TXZT4ConfigSVEN01* sven = Store().GetSVEN01();
  // The configured amounts are set first and remain if there is no base module or no row valid on
  // the date.
  ImpBollo = sven->ImpBolloEuro();
  MinimoBollo = sven->MinimoBolloEuro();
  if (!DMIBase) return;
  TXDatabase& db = *DMIBase->KDBBase();
  // The date bound, so that a batch run keeps the read for the documents of one day.
  const auto row = sqlrows::FirstRowValues(
      db,
      db.Dialect().ApplyRowLimit(
          QStringLiteral(
              "SELECT ImpBollo, MinimoBollo FROM SpeseBolli WHERE DataInizio <= :Data ORDER BY DataInizio DESC "),
          1),
      {{QStringLiteral("Data"), QDateTime(Data, QTime(0, 0))}});
  // A dated row replaces both amounts together, so the charge and its minimum come from the same
  // source.
  if (row) {
    ImpBollo = sqlrows::AmountOf(row->value(0));
    MinimoBollo = sqlrows::AmountOf(row->value(1));
  }
}

void TipoPagamentoMovScad(const QString& TipoMovimento, QString& TipoPagamento) {
  // A movement type that InitTipiPagamenti left out, or an unknown one, gives an empty text.
  TipoPagamento = ValueOfName(TipiMovScadenza, TipoMovimento);
}
