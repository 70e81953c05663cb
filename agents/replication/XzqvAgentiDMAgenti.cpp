/*
 * Keeps the agents module's options in program-wide globals, performs the extra database writes an
 * import asks for, and collects in three in-memory lists what was imported. The lists take rows
 * only while open, so AproTabelleStampa has to run before the Post hooks, and ArchiviazioneFirma
 * follows SFVB51_Config as the last LeggeConfigurazione left it. Two helpers carry the error
 * policy: ScritturaDellImportazione turns a failed write into false plus a text, and
 * appendSwallowing drops a list row that cannot be completed. AggiornaAnagraficaCliente and
 * AggiornaRigaMatricola use neither, so what they raise reaches the caller.
 */
#include "agents/replication/XzqvAgentiDMAgenti.h"

#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/TavoStrUtils.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/XPassword.h"

#include <QSqlQuery>

// Holds the defaults of the struct until the first LeggeConfigurazione, which then replaces the
// whole record at once.
TSFVB51_Config SFVB51_Config;
int FlDisabilitaCalPro = 0;
int FlAbilitaBeVi = 0;
// Not an owner: CreaDMAgenti sets it and the destructor clears it.
TFXzqvAgentiDMAgenti* FXzqvAgentiDMAgenti = nullptr;

namespace {

// Both the base module and its dataset are tested at each call, so the callers can use the
// reference without a null test of their own. It raises rather than letting the options silently
// fall back to defaults.
TDataSet& configurazioni() {
  if (!DMIBase || !DMIBase->lkConfigurazioni) {
    throw XException(QStringLiteral("Configurazione della ditta non disponibile!"));
  }
  return *DMIBase->lkConfigurazioni;
}

// An option that yields no text comes back empty, which leggiIntero then treats as "not a number"
// and replaces with a default.
QString leggiTesto(const char* modulo, const char* numero, const char* nome) {
  QString valore;
  LeggiVariabileConfig(&configurazioni(), QLatin1String(modulo), QLatin1String(numero), QLatin1String(nome), valore);
  return valore;
}

// An option's default is its section descriptor's (CFG_<module><number>_P,
// the editor's too): one default per option. `ripiego` (the same value)
// serves only a company whose dictionary lacks the descriptor.
int predefinitoIntero(TXDatabase* db, const char* modulo, const char* numero, const char* nome, int ripiego) {
  // Without a connection the descriptor cannot be looked up, so the caller's own value decides.
  if (!db) return ripiego;
  try {
    // The descriptor's name is built from the section: module "SFVB" and number "51" give
    // "CFG_SFVB51_P".
    const auto def = GetTabellaDef(*db, QStringLiteral("CFG_%1%2_P").arg(QLatin1String(modulo), QLatin1String(numero)),
                                   QStringLiteral(".defm"));
    bool ok = false;
    // `ok` tells a real 0 from a missing value: a default of "0" is returned as 0, while an absent
    // descriptor, an empty default or a text such as "abc" leaves it false and gives `ripiego`.
    const int v = def ? dizionario::GetDefaultCampo(def.get(), QLatin1String(nome)).trimmed().toInt(&ok) : 0;
    return ok ? v : ripiego;
  } catch (const std::exception&) {
    // A descriptor that cannot be read costs only the dictionary's default; the configuration is
    // still loaded with `ripiego`.
    return ripiego;
  }
}

// Three sources in order: the stored value, the descriptor's default, `ripiego`. A stored 0 counts
// as a value, so FlStampaIncassi saved as 0 stays 0, while the same option never saved takes the
// descriptor's default or, failing that, 1.
int leggiIntero(TXDatabase* db, const char* modulo, const char* numero, const char* nome, int ripiego) {
  bool ok = false;
  const int v = leggiTesto(modulo, numero, nome).toInt(&ok);
  return ok ? v : predefinitoIntero(db, modulo, numero, nome, ripiego);
}

// A write of an import's hook that never stops the import: true when done;
// a failure (under a savepoint, so the import's transaction stays usable)
// answers false with its text in `errore`.
template <class Scrittura>
bool ScritturaDellImportazione(QString* errore, Scrittura&& scrittura) {
  // One text serves both ways of reporting a failure: EsitoRegola's callback sets it, and the
  // write receives it by reference to fill it itself.
  QString testo;
  const bool ok = EsitoRegola([&](const QString& t) { testo = t; }, [&] { return scrittura(testo); });
  // `errore` is left untouched on success, so a caller that reuses one string over several hooks
  // must judge by the returned value and not by the text. A null pointer is accepted.
  if (!ok && errore) *errore = testo;
  return ok;
}

// A list hook never stops an import: a failed append is cancelled and dropped.
void appendSwallowing(TXCustomClientDataSet* list, const std::function<void()>& fill) {
  // With a missing or closed list the hook does nothing, and `fill` is not even called. An import
  // can therefore run without the report lists having been opened.
  if (!list || !list->Active()) return;
  // Post is inside the block too, so a row that fails on being posted is cancelled just like one
  // that fails while being filled.
  try {
    list->Append();
    fill();
    list->Post();
  } catch (...) {
    // Cancel could raise in its turn, and from inside this handler the exception would reach the
    // import; hence the second guard.
    IgnoraErrori([&] { list->Cancel(); });
  }
}

}  // namespace

// Only the columns are defined here. The three datasets stay closed until AproTabelleStampa
// creates them, and until then the Post hooks add nothing.
TFXzqvAgentiDMAgenti::TFXzqvAgentiDMAgenti(QObject* owner, TXDatabase* database)
    : TXDataModule(owner), database_(database) {
  setObjectName(QStringLiteral("FXzqvAgentiDMAgenti"));

  cdsTavoIncassi = new TXCustomClientDataSet(this);
  cdsTavoIncassi->SetName(QStringLiteral("cdsTavoIncassi"));
  {
    auto& d = cdsTavoIncassi->FieldDefs();
    d.Add(QStringLiteral("TipoDoc"), ftWideString, 20);
    d.Add(QStringLiteral("NumDocumento"), ftWideString, 30);
    d.Add(QStringLiteral("NumDocIncasso"), ftWideString, 30);
    d.Add(QStringLiteral("DataDocumento"), ftDateTime);
    d.Add(QStringLiteral("DataMovimento"), ftDateTime);
    // The index in AproTabelleStampa and the assignment in PostIncasso use this same spelling;
    // change the three together.
    d.Add(QStringLiteral("IdCLiente"), ftWideString, 8);
    d.Add(QStringLiteral("IdDispositivo"), ftWideString, 3);
    d.Add(QStringLiteral("IdAgente1"), ftWideString, 3);
    d.Add(QStringLiteral("IdAgente2"), ftWideString, 3);
    d.Add(QStringLiteral("Incasso"), ftFloat);
    d.Add(QStringLiteral("FlTipoOrigine"), ftInteger);
    d.Add(QStringLiteral("FlTipoIncasso"), ftInteger);
    // Filled from the base module's customer and agent lookups when posted.
    d.Add(QStringLiteral("RagioneSociale"), ftWideString, 50);
    d.Add(QStringLiteral("DsAgente"), ftWideString, 50);
  }

  // PostClienteNuovo fills this list mostly by copying a source row with CopiaCampiRecord, so a
  // renamed column here may no longer receive its value.
  ElencoClientiNuoviFDM = new TXCustomClientDataSet(this);
  ElencoClientiNuoviFDM->SetName(QStringLiteral("ElencoClientiNuoviFDM"));
  {
    auto& d = ElencoClientiNuoviFDM->FieldDefs();
    d.Add(QStringLiteral("IdDispositivo"), ftWideString, 10);
    d.Add(QStringLiteral("IdAgente"), ftWideString, 3);
    d.Add(QStringLiteral("DsAgente"), ftWideString, 50);
    d.Add(QStringLiteral("IdConto"), ftWideString, 8);
    d.Add(QStringLiteral("IdCliente"), ftWideString, 10);
    d.Add(QStringLiteral("RagioneSociale"), ftWideString, 50);
    d.Add(QStringLiteral("DatiAggiuntivi"), ftWideString, 50);
    d.Add(QStringLiteral("Indirizzo"), ftWideString, 50);
    d.Add(QStringLiteral("Localita"), ftWideString, 50);
    d.Add(QStringLiteral("IdCap"), ftWideString, 10);
    d.Add(QStringLiteral("IdProvincia"), ftWideString, 2);
    d.Add(QStringLiteral("PartitaIva"), ftWideString, 30);
    d.Add(QStringLiteral("CodiceFiscale"), ftWideString, 16);
    d.Add(QStringLiteral("IDUG"), ftWideString, 50);
  }

  // Holds two views of one document: the values copied from the device's data and, in the columns
  // added last, those that PostNuovoDocumento takes from the generated head.
  ElencoDocumentiFDM = new TXCustomClientDataSet(this);
  ElencoDocumentiFDM->SetName(QStringLiteral("ElencoDocumentiFDM"));
  {
    auto& d = ElencoDocumentiFDM->FieldDefs();
    d.Add(QStringLiteral("IdDispositivo"), ftWideString, 10);
    d.Add(QStringLiteral("IdAgente"), ftWideString, 3);
    d.Add(QStringLiteral("IdCliente"), ftWideString, 10);
    d.Add(QStringLiteral("IdDestinazione"), ftInteger);
    d.Add(QStringLiteral("RagioneSociale"), ftWideString, 50);
    d.Add(QStringLiteral("KDocumentoT"), ftInteger);
    d.Add(QStringLiteral("FlTipoDocumento"), ftInteger);
    d.Add(QStringLiteral("Anno"), ftInteger);
    d.Add(QStringLiteral("Serie"), ftInteger);
    d.Add(QStringLiteral("Numero"), ftInteger);
    d.Add(QStringLiteral("IdCausale"), ftWideString, 3);
    d.Add(QStringLiteral("DataDocumento"), ftDateTime);
    d.Add(QStringLiteral("TotDocumento"), ftFloat);
    d.Add(QStringLiteral("IdUGCN"), ftWideString, 50);
    d.Add(QStringLiteral("Acconto"), ftFloat);
    d.Add(QStringLiteral("DsTipoDocumento"), ftWideString, 20);
    // The company's year and series of the generated document (Anno and Serie
    // are the device's) and the device's number: the run's summary shows both.
    d.Add(QStringLiteral("AnnoGestionale"), ftInteger);
    d.Add(QStringLiteral("SerieGestionale"), ftInteger);
    d.Add(QStringLiteral("NumeroDispositivo"), ftInteger);
  }
}

TFXzqvAgentiDMAgenti::~TFXzqvAgentiDMAgenti() {
  // The comparison matters when a second instance exists: destroying that one must not clear the
  // pointer to the shared module.
  if (FXzqvAgentiDMAgenti == this) FXzqvAgentiDMAgenti = nullptr;
}

// A database given to the constructor wins over the session's. The session's is looked up at each
// call and not kept, so one registered after this module was built is still found.
TXDatabase& TFXzqvAgentiDMAgenti::Database() const {
  if (database_) return *database_;
  TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
  return *db;
}

// Integers go through leggiIntero and so have defaults; the text options go through leggiTesto and
// stay empty when nothing is stored.
void TFXzqvAgentiDMAgenti::LeggeConfigurazione() {
  // Reread from the database, not from the rows the query read last time.
  configurazioni().Close();
  // A missing company database is tolerated here: `db` stays null and the integers without a
  // stored value take the fallback written in each call below.
  TXDatabase* db = nullptr;
  try {
    db = &Database();
  } catch (const std::exception&) {
    db = nullptr;
  }
  // Captures the pointer found above, so the database is looked up once for all the options.
  const auto intero = [db](const char* modulo, const char* numero, const char* nome, int ripiego) {
    return leggiIntero(db, modulo, numero, nome, ripiego);
  };
  FlDisabilitaCalPro = intero("SFVB", "50", "FlDisabilitaCalPro", 0);
  FlAbilitaBeVi = intero("SFVR", "01", "FlAbilitaBeVi", 0);
  // The section 51 options are gathered in a local record, so an exception half-way leaves the
  // earlier SFVB51_Config whole. The two switches above are assigned directly and would already
  // have changed.
  TSFVB51_Config c;
  c.FlStampaIncassi = intero("SFVB", "51", "FlStampaIncassi", 1);
  c.FlStampaClientiNuovi = intero("SFVB", "51", "FlStampaClientiNuovi", 0);
  c.FlStampaElencoDocumenti = intero("SFVB", "51", "FlStampaElencoDocumenti", 0);
  c.FlTipoLav = intero("SFVB", "51", "FlTipoLav", 0);
  c.FlArchiviazione = intero("SFVB", "51", "FlArchiviazione", 0);
  c.HostSMTP = leggiTesto("SFVB", "51", "HostSMTP");
  c.PortaSMTP = intero("SFVB", "51", "PortaSMTP", 25);
  c.UserIdSMTP = leggiTesto("SFVB", "51", "UserIdSMTP");
  // The editor stores it scrambled; a password still in plain text reads as it is.
  c.PasswordSMTP = XDecriptaPassword(leggiTesto("SFVB", "51", "PasswordSMTP"));
  c.UserDescrSMTP = leggiTesto("SFVB", "51", "UserDescrSMTP");
  c.FromAddressSMTP = leggiTesto("SFVB", "51", "FromAddressSMTP");
  c.AAddressSMTP = leggiTesto("SFVB", "51", "AAddressSMTP");
  c.CCAddressSMTP = leggiTesto("SFVB", "51", "CCAddressSMTP");
  c.CCNAddressSMTP = leggiTesto("SFVB", "51", "CCNAddressSMTP");
  // The one point where the new section 51 options take effect, after all of them have been read.
  SFVB51_Config = c;
}

// Has to come before the hooks of a run. Calling it again discards the rows gathered so far, so it
// belongs at the start of a run and not between two devices whose rows are to be reported
// together.
void TFXzqvAgentiDMAgenti::AproTabelleStampa() {
  cdsTavoIncassi->Close();
  cdsTavoIncassi->CreateDataSet();
  // Rows are ordered by device, then first agent, customer and document type, so the rows of one
  // agent on one device follow each other.
  cdsTavoIncassi->SetIndexFieldNames(QStringLiteral("IdDispositivo;IdAgente1;IdCLiente;TipoDoc"));
  // The list opens with one placeholder row, as the report expects.
  cdsTavoIncassi->Append();
  // An amount of 0 leaves a sum over the column unchanged, but the row still counts: a run without
  // collections has one row here, not none. Code that tests for an empty list must allow for it.
  cdsTavoIncassi->FieldByName(QStringLiteral("Incasso"))->SetAsFloat(0);
  cdsTavoIncassi->Post();
  ElencoClientiNuoviFDM->Close();
  ElencoClientiNuoviFDM->CreateDataSet();
  ElencoClientiNuoviFDM->SetIndexFieldNames(QStringLiteral("IdDispositivo;IdAgente"));
  ElencoDocumentiFDM->Close();
  ElencoDocumentiFDM->CreateDataSet();
  ElencoDocumentiFDM->SetIndexFieldNames(QStringLiteral("IdDispositivo;IdAgente"));
}

// Print before calling this. Once the lists are closed, the Post hooks drop their rows silently
// until AproTabelleStampa runs again.
void TFXzqvAgentiDMAgenti::ChiudoTabelleStampa() {
  cdsTavoIncassi->Close();
  ElencoClientiNuoviFDM->Close();
  ElencoDocumentiFDM->Close();
}

// AClienteSrc must stand on the staged row. Its IdDestinazione chooses the table to update: 0 goes
// to AClienteDst, while 3 looks for the account's address 3 in ADestinazioneDst.
void TFXzqvAgentiDMAgenti::AggiornaAnagraficaCliente(TDataSet* AClienteSrc, TDataSet* AClienteDst,
                                                     TDataSet* ADestinazioneDst) {
  // The key is read once and used twice, for finding the record to update and for deleting from
  // the staging table.
  const QString tipo = TestoCampo(AClienteSrc, "IdContoTp");
  const QString conto = TestoCampo(AClienteSrc, "IdConto");
  const int destinazione = AClienteSrc->FieldByName(QStringLiteral("IdDestinazione"))->AsInteger();
  TDataSet* target = nullptr;
  if (destinazione == 0) {
    // A null dataset or a record not found leaves `target` null: the update is skipped without an
    // error and no record is created.
    if (AClienteDst && AClienteDst->Locate(QStringLiteral("IdContoTp;IdConto"), QVariantList{tipo, conto})) {
      target = AClienteDst;
    }
  } else if (ADestinazioneDst && ADestinazioneDst->Locate(QStringLiteral("IdContoTp;IdConto;IdDestinazione"),
                                                          QVariantList{tipo, conto, destinazione})) {
    target = ADestinazioneDst;
  }
  if (target) {
    // Locate has left the target on the matching record, so Edit changes that one; the copy must
    // stay between Edit and Post.
    target->Edit();
    CopiaCampiRecord(target, AClienteSrc, 0, 0, false);
    target->Post();
  }
  // Runs whether or not a record was updated. The device is part of the condition, so what other
  // devices staged for the same account stays for their own turn.
  Database().ExecSQL(QStringLiteral("DELETE FROM FVTMPClienti WHERE IdConto = :IdConto AND IdContoTp = :IdContoTp "
                                    "AND IdDispositivo = :IdDispositivo"),
                     {{QStringLiteral("IdConto"), conto},
                      {QStringLiteral("IdContoTp"), tipo},
                      {QStringLiteral("IdDispositivo"), TestoCampo(AClienteSrc, "IdDispositivo")}});
}

// ADST and ADSR must already stand on the generated head and row with their keys assigned, because
// the new record stores those keys as its link to the document.
void TFXzqvAgentiDMAgenti::AggiornaRigaMatricola(int ATipoDoc, TDataSet* ADST, TDataSet* ADSR, TDataSet* ADSM,
                                                 TDataSet* ARigaApp) {
  // Only type 0 (delivery note) and type 1 (invoice) have serial number rows; other types return
  // without an error.
  if (ATipoDoc != 0 && ATipoDoc != 1) return;
  // Tested before the option is read, so rows without a serial number cost no configuration
  // access.
  const QString matricola = TestoCampoPulito(ARigaApp, "IdMatricola");
  if (matricola.isEmpty()) return;
  // Serial number handling counts as off when the option is empty, "0", "N" or "FALSE" in either
  // case; another text, such as "1" or "S", turns it on.
  const QString gestione = leggiTesto("SMAT", "01", "FlGesMatricole").toUpper();
  if (gestione.isEmpty() || gestione == QLatin1String("0") || gestione == QLatin1String("N") ||
      gestione == QLatin1String("FALSE")) {
    return;
  }
  // Selects the key fields: type 0 reads KBolleCliT and KBolleCliR, type 1 reads KFattCliT and
  // KFattCliR.
  const bool bolla = ATipoDoc == 0;
  ADSM->Append();
  ADSM->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(ATipoDoc);
  ADSM->FieldByName(QStringLiteral("KTestaDoc"))
      ->SetAsInteger(
          ADST->FieldByName(bolla ? QStringLiteral("KBolleCliT") : QStringLiteral("KFattCliT"))->AsInteger());
  ADSM->FieldByName(QStringLiteral("KRigoDoc"))
      ->SetAsInteger(
          ADSR->FieldByName(bolla ? QStringLiteral("KBolleCliR") : QStringLiteral("KFattCliR"))->AsInteger());
  // Product and warehouse come from the generated row, while the serial number is the cleaned text
  // of the device's row.
  ADSM->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(TestoCampo(ADSR, "IdProdotto"));
  ADSM->FieldByName(QStringLiteral("IdMagazzino"))
      ->SetAsInteger(ADSR->FieldByName(QStringLiteral("IdMagazzino"))->AsInteger());
  ADSM->FieldByName(QStringLiteral("IdMatricola"))->SetAsString(matricola);
  ADSM->Post();
}

bool TFXzqvAgentiDMAgenti::ArchiviazioneFirma(const QString& AIdDispositivo, int ATipoDoc, int AKTestaOri,
                                              const QString& ACampoDest, TDataSet* ADST, QString* errore) {
  // True here means "no failure", not "signature stored": document types without archiving, the
  // option switched off and a missing head all answer true, so the caller reports nothing.
  if (ATipoDoc != 0 && ATipoDoc != 1 && ATipoDoc != 2 && ATipoDoc != 4) return true;
  if (SFVB51_Config.FlArchiviazione != 1 || !ADST) return true;
  return ScritturaDellImportazione(errore, [&](QString& testo) {
    TXDatabase& db = Database();
    // RunIgnoringErrors gives its result and its error text straight to the enclosing helper, so
    // both statements below succeed or fail as one step.
    return db.RunIgnoringErrors(
        [&] {
          // The device's own staged head: another device's head may share the key.
          QSqlQuery q =
              db.ExecSQL(QStringLiteral("SELECT T.Firma FROM FVTMPDocumentiT T WHERE T.Firma IS NOT NULL AND "
                                        "T.KDocumentoT = :KTesta AND T.IdDispositivo = :IdDispositivo"),
                         {{QStringLiteral("KTesta"), AKTestaOri}, {QStringLiteral("IdDispositivo"), AIdDispositivo}});
          // A document without a signature is a normal case: only the inner function is left, and
          // the hook still answers true.
          if (!q.next()) return;
          const QByteArray firma = q.value(0).toByteArray();
          // ADST must still stand on the generated head, whose key ties the signature to the
          // document. AKTestaOri is the device's key and serves only to find the staged row.
          const int chiave = ADST->FieldByName(ACampoDest)->AsInteger();
          db.ExecSQL(QStringLiteral("INSERT INTO FVTavoAgentiFirmeDoc ( GUID, FlTipoDocumento, KTestaDoc, Firma ) "
                                    "VALUES ( :GUID, :FlTipoDocumento, :KTestaDoc, :Firma )"),
                     {{QStringLiteral("GUID"), TXTavoStrUtils::GetGUID()},
                      {QStringLiteral("FlTipoDocumento"), ATipoDoc},
                      {QStringLiteral("KTestaDoc"), chiave},
                      {QStringLiteral("Firma"), firma}});
        },
        &testo);
  });
}

// The list must be open for the row to be kept; a failure is not reported to the caller.
void TFXzqvAgentiDMAgenti::PostClienteNuovo(const QString& AIdAgente, const QString& AIdDispositivo, TDataSet* ADati) {
  appendSwallowing(ElencoClientiNuoviFDM, [&] {
    // The copy comes first, so the agent and device given by the caller replace whatever the
    // source row carried in those columns.
    CopiaCampiRecord(ElencoClientiNuoviFDM, ADati, 0, 0, false);
    ElencoClientiNuoviFDM->FieldByName(QStringLiteral("IdAgente"))->SetAsString(AIdAgente);
    ElencoClientiNuoviFDM->FieldByName(QStringLiteral("IdDispositivo"))->SetAsString(AIdDispositivo);
  });
}

bool TFXzqvAgentiDMAgenti::PostClienteNuovoRecapitoSDI(const QString&, const QString&, TDataSet* ADati, TDataSet* ASrc,
                                                       QString* errore) {
  // No address to store, or no customer row to take the key from, is not a failure: the hook
  // answers true and the database is not touched.
  const QString recapito = TestoCampoPulito(ASrc, "Recapito");
  if (recapito.isEmpty() || !ADati) return true;
  return ScritturaDellImportazione(errore, [&](QString& testo) {
    TXDatabase& db = Database();
    return db.RunIgnoringErrors(
        [&] {
          // The table is not taken for granted: a company database without FERecapiti skips the
          // step and counts as success.
          if (!TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(db, 0, QStringLiteral("FERecapiti"))) return;
          // The same key serves the check and the insert; the insert adds its further values to a
          // copy.
          const QVariantMap chiave{{QStringLiteral("IdContoTp"), TestoCampo(ADati, "IdContoTp")},
                                   {QStringLiteral("IdConto"), TestoCampo(ADati, "IdConto")}};
          QSqlQuery q = db.ExecSQL(
              QStringLiteral("SELECT COUNT(*) FROM FERecapiti WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto"),
              chiave);
          // One existing row of the customer is enough to stop, whatever its address or dates, so
          // what the company already holds is not overridden by the device.
          if (q.next() && q.value(0).toInt() > 0) return;
          QVariantMap p = chiave;
          p.insert(QStringLiteral("Recapito"), recapito);
          // The address is valid from the current user's working date to 31/12/2100, an end far
          // enough away to act as open.
          p.insert(QStringLiteral("DataInizio"), XDateTime(DatiUtenteCorrente().Data));
          p.insert(QStringLiteral("DataFine"), XDateTime(QDate(2100, 12, 31)));
          db.ExecSQL(QStringLiteral("INSERT INTO FERecapiti ( IdContoTp, IdConto, Recapito, DataInizio, DataFine ) "
                                    "VALUES ( :IdContoTp, :IdConto, :Recapito, :DataInizio, :DataFine )"),
                     p);
        },
        &testo);
  });
}

// The texts are padded with blanks to eight characters ("DDT" plus five, "Ordine" plus two), so a
// comparison must include or trim the blanks. Type 3 and other unlisted types give a null string.
QString TFXzqvAgentiDMAgenti::DsTipoDocumento(int tipo) {
  switch (tipo) {
    case 0: return QStringLiteral("DDT     ");
    case 1: return QStringLiteral("Fattura ");
    case 2: return QStringLiteral("Ordine  ");
    case 4: return QStringLiteral("Offerta ");
    default: return {};
  }
}

// ADati is the device's staged document and ATesta the generated head. The order of the steps
// matters: the general copy first, then the values that must replace what it brought.
void TFXzqvAgentiDMAgenti::PostNuovoDocumento(const QString& AIdAgente, const QString& AIdDispositivo, int ATipoDoc,
                                              const QString& ARagSoc, TDataSet* ADati, TDataSet* ATesta) {
  appendSwallowing(ElencoDocumentiFDM, [&] {
    CopiaCampiRecord(ElencoDocumentiFDM, ADati, 0, 0, false);
    ElencoDocumentiFDM->FieldByName(QStringLiteral("IdAgente"))->SetAsString(AIdAgente);
    ElencoDocumentiFDM->FieldByName(QStringLiteral("IdDispositivo"))->SetAsString(AIdDispositivo);
    ElencoDocumentiFDM->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(ATipoDoc);
    // The device's own number goes to a column of its own, because Numero is about to take the
    // generated head's. Without a source row or without the field the column is left unset.
    if (TXField* numero = ADati ? ADati->FindField(QStringLiteral("NumeroDocumento")) : nullptr)
      ElencoDocumentiFDM->FieldByName(QStringLiteral("NumeroDispositivo"))->SetAsInteger(numero->AsInteger());
    // Without a generated head, the number and the cause stay as the copy left them and the two
    // company columns stay unset.
    if (ATesta) {
      ElencoDocumentiFDM->FieldByName(QStringLiteral("Numero"))
          ->SetAsInteger(ATesta->FieldByName(QStringLiteral("Numero"))->AsInteger());
      // The suffix keeps the two numberings apart: a staged Serie of 9 with a generated Serie of 1
      // gives Serie 9 and SerieGestionale 1.
      for (const char* campo : {"Anno", "Serie"})
        if (TXField* f = ATesta->FindField(QString::fromLatin1(campo)))
          ElencoDocumentiFDM->FieldByName(QString::fromLatin1(campo) + QStringLiteral("Gestionale"))
              ->SetAsInteger(f->AsInteger());
      // The staged head leaves the cause empty: the generated head has it.
      if (TXField* causale = ATesta->FindField(QStringLiteral("IdCausale")))
        ElencoDocumentiFDM->FieldByName(QStringLiteral("IdCausale"))->SetAsString(causale->AsString());
    }
    // Cut to the 50 characters that the column is defined with.
    ElencoDocumentiFDM->FieldByName(QStringLiteral("RagioneSociale"))->SetAsString(ARagSoc.left(50));
    ElencoDocumentiFDM->FieldByName(QStringLiteral("DsTipoDocumento"))->SetAsString(DsTipoDocumento(ATipoDoc));
  });
}

// The two names are looked up before the row is appended, so a failed lookup costs the names and
// not the collection.
void TFXzqvAgentiDMAgenti::PostIncasso(const TRStampaIncasso& r) {
  // The two lookup columns, read under a savepoint (the import's transaction
  // is open).
  QString ragioneSociale, dsAgente;
  // Without the base module the row is still added, with both names empty.
  if (DMIBase) {
    try {
      // Database() is evaluated before RunIgnoringErrors starts and raises when there is no
      // company database; the outer handler is there for that case.
      Database().RunIgnoringErrors([&] {
        // If this lookup raises, the agent's is skipped as well; if only the agent's raises, the
        // customer's name already read is kept.
        if (DMIBase->lkClienti) {
          ragioneSociale =
              DMIBase->lkClienti->Lookup(QStringLiteral("IdConto"), r.IdCliente, QStringLiteral("RagioneSociale"))
                  .toString();
        }
        if (DMIBase->lkAgenti) {
          dsAgente =
              DMIBase->lkAgenti->Lookup(QStringLiteral("IdAgente"), r.IdAgente1, QStringLiteral("DsAgente")).toString();
        }
      });
    } catch (...) {
      // the list row goes on without the two names
    }
  }
  appendSwallowing(cdsTavoIncassi, [&] {
    auto set = [&](const char* name, const QVariant& v) {
      cdsTavoIncassi->FieldByName(QLatin1String(name))->SetAsVariant(v);
    };
    cdsTavoIncassi->FieldByName(QStringLiteral("IdDispositivo"))->SetAsString(r.IdDispositivo);
    cdsTavoIncassi->FieldByName(QStringLiteral("IdAgente1"))->SetAsString(r.IdAgente1);
    cdsTavoIncassi->FieldByName(QStringLiteral("IdAgente2"))->SetAsString(r.IdAgente2);
    cdsTavoIncassi->FieldByName(QStringLiteral("IdCLiente"))->SetAsString(r.IdCliente);
    cdsTavoIncassi->FieldByName(QStringLiteral("TipoDoc"))->SetAsString(r.TipoDoc);
    cdsTavoIncassi->FieldByName(QStringLiteral("FlTipoOrigine"))->SetAsInteger(r.FlTipoOrigine);
    cdsTavoIncassi->FieldByName(QStringLiteral("NumDocumento"))->SetAsString(r.NumDocumento);
    // An invalid date is not written, so the column stays null instead of holding a meaningless
    // value.
    if (r.DataDocumento.isValid()) set("DataDocumento", r.DataDocumento);
    if (r.DataMovimento.isValid()) set("DataMovimento", r.DataMovimento);
    cdsTavoIncassi->FieldByName(QStringLiteral("NumDocIncasso"))->SetAsString(r.NumDocIncasso);
    cdsTavoIncassi->FieldByName(QStringLiteral("Incasso"))->SetAsFloat(r.Incasso);
    cdsTavoIncassi->FieldByName(QStringLiteral("FlTipoIncasso"))->SetAsInteger(r.FlTipoIncasso);
    // Both names are cut to the 50 characters of their columns.
    cdsTavoIncassi->FieldByName(QStringLiteral("RagioneSociale"))->SetAsString(ragioneSociale.left(50));
    cdsTavoIncassi->FieldByName(QStringLiteral("DsAgente"))->SetAsString(dsAgente.left(50));
  });
}

// Only printer types from 2 upwards get the serial service: type 2 returns kServizioSeriale, types
// 0 and 1 an empty string.
QString TFXzqvAgentiDMAgenti::AggiornaServizioUUID(const QString&, int ATipoStampante) const {
  return ATipoStampante > 1 ? kServizioSeriale : QString();
}

// Returns the existing module if there is one, in which case `owner` is ignored: the owner of the
// first call decides how long the module lives. After its destruction the pointer is null again
// and the next call builds a new one.
TFXzqvAgentiDMAgenti* CreaDMAgenti(QObject* owner) {
  if (FXzqvAgentiDMAgenti) return FXzqvAgentiDMAgenti;
  auto* m = XCreaDataModule<TFXzqvAgentiDMAgenti>(TFXzqvAgentiDMAgenti::kNomeClasse, owner);
  if (!m) throw XException(QStringLiteral("Impossibile creare il modulo dati degli agenti!"));
  FXzqvAgentiDMAgenti = m;
  return m;
}
