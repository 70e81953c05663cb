// Copies of master data between accounts: the master record, contacts,

#include "erp/base/ModuleConnection.h"
#include "erp/base/BaseMessages.h"
// delivery addresses, document recipients, recurring services and materials
// of an existing customer or supplier given to a new one.
#include "erp/base/BaseHelpers.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"

#include <QDateTime>

#include <atomic>
#include <functional>

namespace {

// The columns each source hands to the new account; identifiers, counters,
// accounting links, declarations of intent, document causals and audit
// columns are left out. A column the target lacks is skipped.
QStringList ColonneAnagrafica() {
  // These names are shared by customers and suppliers, so a column added here is copied for both
  // kinds. Columns found on one side only belong in ColonneClienti or ColonneFornitori.
  QStringList c = {"RagioneSociale",
                   "DatiAggiuntivi",
                   "Indirizzo",
                   "Indirizzo2",
                   "IdCap",
                   "Localita",
                   "IdProvincia",
                   "IdNazione",
                   "IdIso",
                   "PartitaIVA",
                   "CodiceFiscale",
                   "IdStato",
                   "IdContoAlterTp",
                   "IdContoAlter",
                   "Telefono1",
                   "Telefono2",
                   "TelCellulare",
                   "TelFax",
                   "Telex",
                   "EMail",
                   "IndirizzoWEB",
                   "Referente",
                   "IdLingua",
                   "IdBanca",
                   "IdAgenzia",
                   "IdPagamento",
                   "IdEsclusione",
                   "IdAttivita",
                   "IdAgente1",
                   "IdAgente2",
                   "IdDivisa",
                   "IdZona",
                   "IdZonaConsegna",
                   "IdSpedizione1",
                   "IdSpedizione2",
                   "IdTipoTrasporto",
                   "IdPorto",
                   "IdGruppo",
                   "FlRaggEffetti",
                   "FlRaggFattura",
                   "FlStPrezzoBolla",
                   "FlStProdotto",
                   "FlSpeseIncasso",
                   "FlSpeseBolli",
                   "FlSpeseBolliEse",
                   "Sconto1",
                   "Sconto2",
                   "Sconto3",
                   "Sconto4",
                   "Sconto5",
                   "ScontoRigo1",
                   "ScontoRigo2",
                   "ScontoRigo3",
                   "ScontoRigo4",
                   "ScontoRigo5",
                   "Note01",
                   "Note02",
                   "NoteSpedizione",
                   "FlAttivaBlocco",
                   "FlStLottiOrd",
                   "FlStLottiDdt",
                   "FlStLottiFat",
                   "FlPrivato",
                   "LuogoNascita",
                   "DataNascita",
                   "Sesso",
                   "IdProvNascita",
                   "GiornoEsclAgosto",
                   "GiornoEsclDicembre",
                   "GiornoFissoPag"};
  return c;
}

// The list is built on the first call and lives until the program ends, so CopiaAnagrafica can
// keep a pointer to it.
const QStringList& ColonneClienti() {
  static const QStringList c = ColonneAnagrafica() + QStringList{"RifColore", "IdContoBonifici"};
  return c;
}
const QStringList& ColonneFornitori() {
  static const QStringList c = ColonneAnagrafica() + QStringList{"IdContoPresent", "Allegati"};
  return c;
}
// The contact's number within its account is IdContatto here (the key).
const QStringList& ColonneContatti() {
  // IdContatto is carried over unchanged, so the contacts keep their numbers under the new
  // account. The account kind and code are absent because CopiaAnagraficaContatti writes them
  // after this copy.
  static const QStringList c = {
      "IdContatto", "Progressivo", "RagioneSociale", "DatiAggiuntivi", "Indirizzo", "Indirizzo2",   "IdCap",
      "Localita",   "IdProvincia", "IdNazione",      "Telefono1",      "Telefono2", "TelCellulare", "TelFax",
      "Telex",      "EMail",       "IndirizzoWEB",   "Referente",      "Note01",    "Note02",       "Qualifica"};
  return c;
}
// IdDestinazione must stay in this list: CopiaAnagraficaRecapiti finds the new account's addresses
// by the number they had under the old one.
const QStringList& ColonneDestinazioni() {
  static const QStringList c = {"IdDestinazione", "RagioneSociale",  "DatiAggiuntivi", "Indirizzo",  "Indirizzo2",
                                "IdCap",          "Localita",        "IdProvincia",    "IdNazione",  "Telefono1",
                                "Telefono2",      "TelCellulare",    "TelFax",         "Telex",      "EMail",
                                "IndirizzoWEB",   "Referente",       "IdBanca",        "IdAgenzia",  "IdPagamento",
                                "IdEsclusione",   "IdAttivita",      "IdDivisa",       "IdZona",     "IdSpedizione1",
                                "IdSpedizione2",  "IdTipoTrasporto", "IdPorto",        "IdListino",  "Note",
                                "NoteSpedizione", "FlTipo",          "IdEsenzione",    "IdIsoINTRA", "PartitaIVAINTRA"};
  return c;
}
// FlTipoDocumento and IdTesto arrive here with the source's values; CopiaAnagraficaRecapiti may
// then replace them, so its changes have to come after this copy.
const QStringList& ColonneRecapiti() {
  static const QStringList c = {"IdDestinazione", "FlTipoDocumento", "Nominativo",        "FlTipoInvio", "Recapito",
                                "ElencoCC",       "IdTesto",         "FlRecapitoDefault", "FlUtilizzo"};
  return c;
}
// The account column is left out because its name differs between the two materials tables;
// CopiaMateriali fills it in.
const QStringList& ColonneMateriali() {
  static const QStringList c = {"IdProdotto", "IdVariante"};
  return c;
}

// Source and target columns are paired by name, so the source must be positioned on its row and
// the target be in insert or edit before the call.
void CopiaMarcati(TDataSet* target, TDataSet* source, const QStringList& colonne) {
  for (const QString& c : colonne) CopiaCampo(c, QString(), source, target, false);
}

// The working date at midnight, as the copies stamp and test it.
QDateTime InizioDataLavoro() { return QDateTime(basehelpers::DataLavoro(), QTime(0, 0)); }

// The rows of one copy: a transaction of their own, or a savepoint inside
// the caller's; on an error everything the copy posted goes and the target
// table is closed with its pending row cancelled.
bool ApplicaCopia(TXDatabase& db, TDataSet* target, QString& ErrMsg, const std::function<void()>& righe) {
  // The counter is shared by all calls and atomic, so no two copies get the same savepoint name,
  // even on different threads. The first call uses xsp_copia_1.
  static std::atomic<int> serial{0};
  // Read once, before anything is started: after StartWriteTransaction the same question would no
  // longer tell the caller's transaction from this one.
  const bool interna = db.InTransaction();
  const QString savepoint = QStringLiteral("xsp_copia_%1").arg(++serial);
  try {
    if (interna)
      db.ExecSQL(db.Dialect().SqlSavepoint(savepoint));
    else
      db.StartWriteTransaction();
  } catch (const std::exception& e) {
    // Neither a savepoint nor a transaction was obtained and no row was touched, so there is
    // nothing to undo and the target is left as it was.
    ErrMsg = MessaggioDi(e);
    return false;
  }
  try {
    // The callback signals failure only by throwing. Returning normally leads to the release or
    // commit below.
    righe();
    if (interna) {
      // Releasing the savepoint doesn't commit: the copied rows become final only when the caller
      // commits its own transaction. A dialect that gives an empty statement here has nothing to
      // run.
      const QString release = db.Dialect().SqlReleaseSavepoint(savepoint);
      if (!release.isEmpty()) db.ExecSQL(release);
    } else {
      db.Commit();
    }
    return true;
  } catch (const std::exception& e) {
    ErrMsg = MessaggioDi(e);
  }
  // The copy's error is already in ErrMsg: the close and the rollback after it
  // have nothing more to tell.
  IgnoraErrori([&] { ChiudiClientTable(target); });
  // The undo is guarded apart from the close above, so a failing close doesn't stop the rows from
  // being rolled back.
  IgnoraErrori([&] {
    if (interna) {
      // Only the work done since the savepoint is undone; the caller's transaction stays open with
      // its earlier changes. Rolling back to a savepoint leaves the savepoint itself defined,
      // which is why it is released afterwards.
      db.ExecSQL(db.Dialect().SqlRollbackToSavepoint(savepoint));
      const QString release = db.Dialect().SqlReleaseSavepoint(savepoint);
      if (!release.isEmpty()) db.ExecSQL(release);
    } else if (db.InTransaction()) {
      // Reached only if the transaction is still open, as a failed commit may already have ended
      // it.
      db.Rollback();
    }
  });
  return false;
}

// The query is closed first so that the new parameters take effect on a fresh run. This also
// covers a query left open by an earlier copy that threw before its own Close.
void ApriSorgente(TXQuery* q, TXDatabase& db, const QVariantMap& parametri) {
  if (q->Active()) q->Close();
  q->SetDatabase(&db);
  for (auto it = parametri.cbegin(); it != parametri.cend(); ++it) q->ParamByName(it.key())->SetValue(it.value());
  q->Open();
}

// The target stays open from one copy to the next on the same database and is closed only when the
// connection changes. After a failed copy ApplicaCopia has closed it, so it is opened again here.
void ApriDestinazione(TXClientTable* t, TXDatabase& db) {
  if (t->Active() && t->Database() != &db) t->Close();
  t->SetDBConnection(&db);
  if (!t->Active()) t->Open();
}

// Appends one row per source row: the marked columns, then the account.
void CopiaRighe(TXQuery* sorgente, TXClientTable* target, const std::function<bool()>& prima,
                const std::function<void()>& riempi) {
  // Advancing is part of the loop header, so a row refused by prima is still stepped over. Both
  // callbacks read the source at its current row and must not move it.
  for (sorgente->First(); !sorgente->Eof(); sorgente->Next()) {
    if (prima && !prima()) continue;
    target->Append();
    riempi();
    target->Post();
  }
}

}  // namespace

// Builds the lookups, source queries and target tables with this module as their parent. The copy
// methods use these pointers without testing them, so this has to run before any of them. It
// doesn't check for existing components: a second call would create another set and replace the
// pointers.
void TDMIBbas::CreaComponentiCopia() {
  auto lookup = [this](const char* name, const char* table) {
    auto* lk = moduleconnection::Lookup(this, name, table);
    lk->SetOttimizza(false);
    return lk;
  };
  auto query = [this](const char* name, const QString& sql) {
    auto* q = new TXQuery(this);
    q->SetName(QString::fromLatin1(name));
    q->SetUsaDizionario(false);
    q->SetSQLText(sql);
    return q;
  };
  auto client = [this](const char* name, const char* table, const char* vuoto) {
    return moduleconnection::Client(this, name, table, vuoto);
  };
  lkCopiaClienti = lookup("lkCopiaClienti", "Clienti");
  lkCopiaFornitori = lookup("lkCopiaFornitori", "Fornitori");
  // Contacts with an obsolescence date are not handed to the new account.
  XSQLCopiaContatti =
      query("XSQLCopiaContatti", QStringLiteral("SELECT *\r\nFROM Contatti\r\nWHERE DataObsoleto IS NULL\r\n"
                                                " AND IdContoTp = :IdContoTp\r\n AND IdConto = :IdConto"));
  // An address must pass both tests, no obsolescence date and FlUtilizzo 0, to be copied.
  // Recipients tied to an address left behind are filtered out by the join in the next query.
  XSQLCopiaDestinazioni =
      query("XSQLCopiaDestinazioni",
            QStringLiteral("SELECT *\r\nFROM Destinazioni\r\nWHERE DataObsoleto IS NULL AND FlUtilizzo = 0\r\n"
                           " AND IdContoTp = :IdContoTp\r\n AND IdConto = :IdConto"));
  // IdContoTpN and IdContoN name the new account, the other two parameters the old one. A
  // recipient for address 3 is read only if the new account already has an address 3, while
  // address 0 needs no match. The addresses must therefore be copied before the recipients.
  XSQLCopiaRecapiti = query(
      "XSQLCopiaRecapiti",
      QStringLiteral("SELECT I.*\r\nFROM IDMCliFor I\r\nLEFT JOIN Destinazioni D ON D.IdContoTp = :IdContoTpN AND "
                     "D.IdConto = :IdContoN AND D.IdDestinazione = I.IdDestinazione\r\nWHERE I.FlUtilizzo = 0 AND "
                     "( I.IdDestinazione = 0 OR D.IdDestinazione IS NOT NULL )\r\n AND I.IdContoTp = :IdContoTp\r\n"
                     " AND I.IdConto = :IdConto"));
  // A service whose obsolescence date equals DataTest is excluded, since the comparison is strict.
  // The order by NumOrdine makes the copies get appended in the same sequence as the originals.
  XSQLCopiaPrestazioni = query(
      "XSQLCopiaPrestazioni",
      QStringLiteral("SELECT *\r\nFROM PAPrestazioniRicorrenti\r\nWHERE IdContoTp = :IdContoTp\r\n"
                     " AND IdConto = :IdConto\r\n AND ( DataObsolescenza IS NULL OR DataObsolescenza > :DataTest )\r\n"
                     "ORDER BY IdContoTp, IdConto, NumOrdine"));
  // Both materials queries call their parameter IdConto, though the columns differ, so
  // CopiaMateriali can open either one in the same way.
  XSQLCopiaMaterialiCLI = query(
      "XSQLCopiaMaterialiCLI",
      QStringLiteral("SELECT *\r\nFROM CLAMaterialiCliente\r\nWHERE FlUtilizzo = 0\r\n AND IdCliente = :IdConto"));
  XSQLCopiaMaterialiFOR = query(
      "XSQLCopiaMaterialiFOR",
      QStringLiteral("SELECT *\r\nFROM PRDMaterialiTerzista\r\nWHERE FlUtilizzo = 0\r\n AND IdFornitore = :IdConto"));
  TRSContatti = client("TRSContatti", "Contatti", "IdContoTp = ''");
  TRSDestinazioni = client("TRSDestinazioni", "Destinazioni", "IdContoTp = ''");
  TRSRecapiti = client("TRSRecapiti", "IDMCliFor", "IdContoTp = ''");
  TRSPrestazioni = client("TRSPrestazioni", "PAPrestazioniRicorrenti", "KPrestazione = -1");
  TRSCLAMaterialiCliente = client("TRSCLAMaterialiCliente", "CLAMaterialiCliente", "IdCliente = ''");
  TRSPRDMaterialiTerzista = client("TRSPRDMaterialiTerzista", "PRDMaterialiTerzista", "IdFornitore = ''");
}

// Fills a pending new record from an existing account and neither posts it nor opens a
// transaction; saving is left to the caller. True means no error, not that something was copied: a
// record in edit, another account kind or an account not found also give true.
bool TDMIBbas::CopiaAnagrafica(TDataSet* tAnagrafica, const QString& IdContoTp, const QString& IdConto,
                               QString& ErrMsg) {
  try {
    // The exception is caught at the end of this method, so a null dataset comes back as false
    // with the message in ErrMsg.
    if (!tAnagrafica) throw XException(QString::fromUtf8(basemsg::kParametriErrati));
    if (tAnagrafica->State() != dsEdit && tAnagrafica->State() != dsInsert) tAnagrafica->Append();
    // A record already being edited keeps its values; only a new one receives the copy.
    if (tAnagrafica->State() != dsInsert) return true;
    TXlkTable* sorgente = nullptr;
    const QStringList* colonne = nullptr;
    if (IdContoTp.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0) {
      sorgente = lkCopiaClienti;
      colonne = &ColonneClienti();
    } else if (IdContoTp.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0) {
      sorgente = lkCopiaFornitori;
      colonne = &ColonneFornitori();
    } else {
      return true;
    }
    // A lookup still open on another connection is closed before being rebound, so Locate searches
    // the current database.
    if (sorgente->Active() && sorgente->SQLConnection() != &Database()) sorgente->Close();
    sorgente->SetSQLConnection(&Database());
    // When the account isn't found, the record stays in insert without the copied columns,
    // including one appended above.
    if (!sorgente->Locate(QStringLiteral("IdConto"), IdConto)) return true;
    CopiaMarcati(tAnagrafica, sorgente, *colonne);
    return true;
  } catch (const std::exception& e) {
    ErrMsg = MessaggioDi(e);
    return false;
  }
}

// Copies the usable delivery addresses under their old numbers. It has to precede
// CopiaAnagraficaRecapiti, which looks for them under the new account.
bool TDMIBbas::CopiaAnagraficaDestinazioni(const QString& IdContoTpDa, const QString& IdContoDA,
                                           const QString& IdContoTpA, const QString& IdContoA, QString& ErrMsg) {
  TXDatabase& db = Database();
  return ApplicaCopia(db, TRSDestinazioni, ErrMsg, [&] {
    ApriSorgente(XSQLCopiaDestinazioni, db, {{"IdContoTp", IdContoTpDa}, {"IdConto", IdContoDA}});
    ApriDestinazione(TRSDestinazioni, db);
    CopiaRighe(XSQLCopiaDestinazioni, TRSDestinazioni, {}, [&] {
      CopiaMarcati(TRSDestinazioni, XSQLCopiaDestinazioni, ColonneDestinazioni());
      TRSDestinazioni->FieldByName(QStringLiteral("IdContoTp"))->SetAsString(IdContoTpA);
      TRSDestinazioni->FieldByName(QStringLiteral("IdConto"))->SetAsString(IdContoA);
      // The copy is stamped with the working date at midnight, and only if the table has this
      // column.
      if (TXField* f = TRSDestinazioni->FindField(QStringLiteral("DataCreazione"))) f->SetValue(InizioDataLavoro());
    });
    XSQLCopiaDestinazioni->Close();
  });
}

// Works like the address copy, with the contact columns. Existing contacts of the new account are
// not looked up first, so the method adds rows and never updates any.
bool TDMIBbas::CopiaAnagraficaContatti(const QString& IdContoTpDa, const QString& IdContoDA, const QString& IdContoTpA,
                                       const QString& IdContoA, QString& ErrMsg) {
  TXDatabase& db = Database();
  return ApplicaCopia(db, TRSContatti, ErrMsg, [&] {
    ApriSorgente(XSQLCopiaContatti, db, {{"IdContoTp", IdContoTpDa}, {"IdConto", IdContoDA}});
    ApriDestinazione(TRSContatti, db);
    CopiaRighe(XSQLCopiaContatti, TRSContatti, {}, [&] {
      CopiaMarcati(TRSContatti, XSQLCopiaContatti, ColonneContatti());
      TRSContatti->FieldByName(QStringLiteral("IdContoTp"))->SetAsString(IdContoTpA);
      TRSContatti->FieldByName(QStringLiteral("IdConto"))->SetAsString(IdContoA);
      if (TXField* f = TRSContatti->FindField(QStringLiteral("DataCreazione"))) f->SetValue(InizioDataLavoro());
    });
    XSQLCopiaContatti->Close();
  });
}

// Copies the document recipients to the new account. With Duplica the document types and texts
// stay as they are; without it, types are dropped or renumbered to suit the kind of the target
// account.
bool TDMIBbas::CopiaAnagraficaRecapiti(const QString& IdContoTpDa, const QString& IdContoDA, const QString& IdContoTpA,
                                       const QString& IdContoA, bool Duplica, QString& ErrMsg) {
  TXDatabase& db = Database();
  const bool versoFornitore = IdContoTpA.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0;
  const bool versoCliente = IdContoTpA.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0;
  return ApplicaCopia(db, TRSRecapiti, ErrMsg, [&] {
    ApriSorgente(
        XSQLCopiaRecapiti, db,
        {{"IdContoTpN", IdContoTpA}, {"IdContoN", IdContoA}, {"IdContoTp", IdContoTpDa}, {"IdConto", IdContoDA}});
    ApriDestinazione(TRSRecapiti, db);
    // Reads the type from the source row on each call, so the filter and the fill step see the
    // same original value even after the target's field is rewritten.
    auto tipo = [&] { return XSQLCopiaRecapiti->FieldByName(QStringLiteral("FlTipoDocumento"))->AsInteger(); };
    // Document types that mean nothing on the target's side are dropped.
    auto ammesso = [&] {
      if (Duplica) return true;
      const int t = tipo();
      // The choice depends on the target kind alone. Towards a supplier a row of type 101 is
      // skipped while type 2 goes on to be renumbered below.
      if (versoFornitore) return !(t == 0 || t == 1 || t == 3 || t == 101 || t == 300);
      if (versoCliente) return !(t == 20 || t == 22);
      return true;
    };
    CopiaRighe(XSQLCopiaRecapiti, TRSRecapiti, ammesso, [&] {
      CopiaMarcati(TRSRecapiti, XSQLCopiaRecapiti, ColonneRecapiti());
      TRSRecapiti->FieldByName(QStringLiteral("IdContoTp"))->SetAsString(IdContoTpA);
      TRSRecapiti->FieldByName(QStringLiteral("IdConto"))->SetAsString(IdContoA);
      // In a duplicate the row is complete at this point.
      if (Duplica) return;
      const int t = tipo();
      // Rows of type -1 keep the text reference of the source; for the others it is blanked.
      if (t != -1)
        if (TXField* f = TRSRecapiti->FindField(QStringLiteral("IdTesto"))) f->SetAsString(QString());
      int nuovo = t;
      // Towards a supplier 2 becomes 12 and 4 becomes 14; towards a customer 12 becomes 2 and 14
      // becomes 4. Other types, such as 13, pass unchanged.
      if (versoFornitore && (t == 2 || t == 4)) nuovo = t + 10;
      if (versoCliente && (t == 12 || t == 14)) nuovo = t - 10;
      TRSRecapiti->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(nuovo);
    });
    XSQLCopiaRecapiti->Close();
  });
}

// Unlike the other copies, this one takes fields by position rather than from a list of names. It
// therefore depends on the column order of PAPrestazioniRicorrenti, and a column added at the end
// of the table is included without a change here.
bool TDMIBbas::CopiaAnagraficaPrestazioni(const QString& IdContoTpDa, const QString& IdContoDA,
                                          const QString& IdContoTpA, const QString& IdContoA, QString& ErrMsg) {
  TXDatabase& db = Database();
  return ApplicaCopia(db, TRSPrestazioni, ErrMsg, [&] {
    ApriSorgente(XSQLCopiaPrestazioni, db,
                 {{"IdContoTp", IdContoTpDa}, {"IdConto", IdContoDA}, {"DataTest", InizioDataLavoro()}});
    ApriDestinazione(TRSPrestazioni, db);
    CopiaRighe(XSQLCopiaPrestazioni, TRSPrestazioni, {}, [&] {
      // From the third field on: not the counter nor the account kind.
      CopiaCampiRecord(TRSPrestazioni, XSQLCopiaPrestazioni, 2, XSQLCopiaPrestazioni->FieldCount() - 1, false);
      // The account is written after the positional copy, which would otherwise overwrite it with
      // the source's values.
      TRSPrestazioni->FieldByName(QStringLiteral("IdContoTp"))->SetAsString(IdContoTpA);
      TRSPrestazioni->FieldByName(QStringLiteral("IdConto"))->SetAsString(IdContoA);
      // Both fields restart from 0, so the new service doesn't carry over the values held by the
      // original.
      TRSPrestazioni->FieldByName(QStringLiteral("KPrestazioneR"))->SetAsInteger(0);
      TRSPrestazioni->FieldByName(QStringLiteral("KMovManodoperaR"))->SetAsInteger(0);
    });
    XSQLCopiaPrestazioni->Close();
  });
}

// The source kind selects the query, the target table and the account column together, because
// rows are copied within one table. These three must be changed as a set.
bool TDMIBbas::CopiaMateriali(const QString& IdContoTpDa, const QString& IdContoDA, const QString& IdContoTpA,
                              const QString& IdContoA, QString& ErrMsg) {
  (void)IdContoTpA;
  TXQuery* sorgente = nullptr;
  TXClientTable* target = nullptr;
  QString colonnaConto;
  if (IdContoTpDa.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0) {
    sorgente = XSQLCopiaMaterialiCLI;
    target = TRSCLAMaterialiCliente;
    colonnaConto = QStringLiteral("IdCliente");
  } else if (IdContoTpDa.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0) {
    sorgente = XSQLCopiaMaterialiFOR;
    target = TRSPRDMaterialiTerzista;
    colonnaConto = QStringLiteral("IdFornitore");
  } else {
    // Another account kind is an error here, whereas CopiaAnagrafica accepts it and copies
    // nothing. The return comes before any transaction or savepoint is started.
    ErrMsg = QString::fromUtf8(basemsg::kParametriErrati);
    return false;
  }
  TXDatabase& db = Database();
  return ApplicaCopia(db, target, ErrMsg, [&] {
    ApriDestinazione(target, db);
    ApriSorgente(sorgente, db, {{"IdConto", IdContoDA}});
    CopiaRighe(sorgente, target, {}, [&] {
      CopiaMarcati(target, sorgente, ColonneMateriali());
      // The new account's code goes into IdCliente or IdFornitore, according to the table chosen
      // above.
      target->FieldByName(colonnaConto)->SetAsString(IdContoA);
    });
    sorgente->Close();
  });
}
