/*
 * Prepares a company database for agents' devices and builds the concentrator database beside it,
 * either empty or filled with demonstration data. Crea brings the company schema up to date, adds
 * views and stored functions, records the concentrator's name in the company options, then creates
 * the concentrator from its script and writes the ini file that ties the tables together. In
 * demonstration mode it also loads agents, a van, a substitution and a document scheme, and stages
 * rows as if devices had sent them. The order matters: company tables come before the views over
 * them, and the concentrator's schema before its rows.
 */
#include "agents/replication/XzqvDemoConcentratore.h"

#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "framework/data/XReservations.h"
#include "framework/data/XSystemScripts.h"

#include <QDateTime>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// tdbLocale takes the same path as tdbSQLite everywhere below: column types, the database file's
// path and its removal before a rebuild.
bool sqlite(const TXDatabase& db) { return db.TipoDataBase() == tdbSQLite || db.TipoDataBase() == tdbLocale; }

// Both types compare text without regard to case, so a key such as "c0001" equals "C0001" on
// either database. NOCASE folds ASCII letters only, and citext needs its PostgreSQL extension
// installed in the database.
QString tipoTesto(const TXDatabase& db) {
  return sqlite(db) ? QStringLiteral("TEXT COLLATE NOCASE") : QStringLiteral("citext");
}
// Nineteen digits, six of them decimals. PostgreSQL enforces this, while SQLite takes the
// declaration only as a numeric affinity and does not round to it.
QString amount(const TXDatabase& db) {
  return sqlite(db) ? QStringLiteral("DECIMAL(19,6)") : QStringLiteral("numeric(19,6)");
}

// A table that already exists is left as it is, even if its columns differ from the ones passed
// here. In the column text {T} stands for the database's text type and {A} for its amount type.
void createIfMissing(TXDatabase& db, const QString& table, const QString& columns) {
  if (TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(db, 0, table)) return;
  QString body = columns;
  // The placeholders are replaced in a copy before arg() runs, so one column list serves both
  // databases.
  body.replace(QStringLiteral("{T}"), tipoTesto(db)).replace(QStringLiteral("{A}"), amount(db));
  db.ExecSQL(QStringLiteral("CREATE TABLE %1 ( %2 )").arg(table, body));
}

// Each map key serves both as column name and as the name of its bound parameter, so {IdConto:
// C0001} becomes "( IdConto ) VALUES ( :IdConto )". Only the values are bound: table and column
// names go into the statement as they are and must be valid identifiers. The map must not be
// empty, since the column list would be empty too.
void insert(TXDatabase& db, const QString& table, const QVariantMap& row) {
  QStringList names, marks;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    names << it.key();
    marks << QLatin1Char(':') + it.key();
  }
  db.ExecSQL(QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 )")
                 .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             row);
}

// The configuration value of an item: the demo answers a fixed text per
// name, one of them with an apostrophe.
QString valoreDemo(const QString& a, const QString& b, const QString& c) {
  // Only the third part decides, whatever the first two are. The PostgreSQL function created in
  // Crea repeats this rule and text, so the two must be changed together.
  if (c.compare(QLatin1String("Messaggio"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Buongiorno, l'agenda è aggiornata");
  // "Agenti", "Generale", "Versione" give "Agenti.Generale.Versione". An empty middle part keeps
  // both dots, as in "Ditta..RagioneSociale", so an answer always shows which name was asked for.
  return a + QLatin1Char('.') + b + QLatin1Char('.') + c;
}

// One staged row as a device sends it: a product row (type 10) with its
// description, unit, VAT code and the quantity in the document's unit.
QVariantMap rigaDispositivo(const QString& dispositivo, int kTesta, int kRiga, int numRiga, const char* prodotto,
                            int quantita, const char* prezzo) {
  const QString p = QString::fromLatin1(prodotto);
  // With a conversion factor of 1, Quantita and QuantitaDoc are the same number. The price is
  // passed as text so that 0.35 does not go through a binary floating point value on its way to
  // the database. Any product other than DAD-M6 gets the screw's description, so a third product
  // needs a case of its own.
  return {{QStringLiteral("IdDispositivo"), dispositivo},
          {QStringLiteral("KDocumentoT"), kTesta},
          {QStringLiteral("KDocumentoR"), kRiga},
          {QStringLiteral("NumRiga"), numRiga},
          {QStringLiteral("TipoRigo"), 10},
          {QStringLiteral("IdProdotto"), p},
          {QStringLiteral("Descrizione"), p == QLatin1String("DAD-M6") ? QStringLiteral("Dado esagonale M6 zincato")
                                                                       : QStringLiteral("Vite TE M6x20 zincata")},
          {QStringLiteral("IdUm"), QStringLiteral("NR")},
          {QStringLiteral("Quantita"), quantita},
          {QStringLiteral("QuantitaDoc"), quantita},
          {QStringLiteral("FattConvProd"), 1},
          {QStringLiteral("Prezzo"), QString::fromLatin1(prezzo)},
          {QStringLiteral("IdIva"), QStringLiteral("22")}};
}

// The staged customer of a changed ERP customer as a device sends it: the
// whole record (the import copies every staged field onto the customer), with
// what the agent changed on top.
QVariantMap clienteCompleto(TXDatabase& z, TXDatabase& c, const QString& conto, const QVariantMap& modifiche) {
  // The condition is never true: the query returns no rows and serves only for its record, which
  // lists the columns the staged table really has.
  QSqlQuery staged = c.ExecSQL(QStringLiteral("SELECT * FROM FVCClienti WHERE 1 = 0"));
  const QSqlRecord colonne = staged.record();
  QSqlQuery q =
      z.ExecSQL(QStringLiteral("SELECT * FROM Clienti WHERE IdConto = :IdConto"), {{QStringLiteral("IdConto"), conto}});
  // The record below is read from the current row, so the query must have been moved to its first
  // row; a missing customer stops the load here.
  if (!q.next()) throw XException(QStringLiteral("Cliente ") + conto + QStringLiteral(" non trovato nella ditta!"));
  const QSqlRecord cliente = q.record();
  // Keys, transfer and device columns are the device's own, not the customer's.
  static const QStringList propri{QStringLiteral("IdDispositivo"),  QStringLiteral("IdContoTp"),
                                  QStringLiteral("IdConto"),        QStringLiteral("IdDestinazione"),
                                  QStringLiteral("KTrasferimento"), QStringLiteral("FlRecEliminato"),
                                  QStringLiteral("FlInviato"),      QStringLiteral("FlInvioTotale"),
                                  QStringLiteral("FlModificato"),   QStringLiteral("BRVRowVersion")};
  // The row gets the columns found in both tables, matched without regard to case and named as the
  // staged table spells them. A customer column with no staged counterpart is left out.
  QVariantMap row;
  for (int i = 0; i < colonne.count(); ++i) {
    const QString n = colonne.fieldName(i);
    if (propri.contains(n, Qt::CaseInsensitive)) continue;
    for (int k = 0; k < cliente.count(); ++k) {
      if (cliente.fieldName(k).compare(n, Qt::CaseInsensitive) != 0) continue;
      // A null is not copied: the column is then missing from the INSERT and takes the staged
      // table's default.
      if (!cliente.value(k).isNull()) row.insert(n, cliente.value(k));
      break;
    }
  }
  // The map's keys are case sensitive but column names are not. Without removing the old key
  // first, a change to "ragionesociale" would sit next to "RagioneSociale" and the INSERT would
  // name the same column twice.
  for (auto it = modifiche.cbegin(); it != modifiche.cend(); ++it) {
    for (auto r = row.begin(); r != row.end(); ++r)
      if (r.key().compare(it.key(), Qt::CaseInsensitive) == 0) {
        // erase() makes the iterator invalid, so the loop has to end at once. One match is enough,
        // because the copied keys differ by more than case.
        row.erase(r);
        break;
      }
    row.insert(it.key(), it.value());
  }
  return row;
}

// What device 001 sent besides its order: a delivery note of C0001, a new
// customer with an order of its own, a restock request of the van, the
// changed customer C0002 and a cash payment of an open item of C0001.
void creaDatiDispositivo001(TXDatabase& z, TXDatabase& c, const QDateTime& oggi) {
  // Crea has already staged document 1 with rows 1 and 2 for this device, so documents here start
  // at 2 and rows at 3. Row keys run on across the device's documents, while NumRiga starts again
  // at 1 in each.
  const QString d = QStringLiteral("001");
  const int anno = oggi.date().year();
  // Builds a document header from the fields the documents share, then adds those of the single
  // document. Serie 0 and number 8 make the document that the comments below call 0/8.
  const auto testa = [&](int k, int tipo, int numero, const QVariantMap& altro) {
    QVariantMap row{{QStringLiteral("IdDispositivo"), d},
                    {QStringLiteral("KDocumentoT"), k},
                    {QStringLiteral("FlTipoDocumento"), tipo},
                    {QStringLiteral("Numero"), numero},
                    {QStringLiteral("Anno"), anno},
                    {QStringLiteral("Serie"), 0},
                    {QStringLiteral("DataDocumento"), oggi},
                    {QStringLiteral("IdAgente1"), QStringLiteral("A1")},
                    {QStringLiteral("IdPagamento"), QStringLiteral("RD")}};
    // Fields in altro replace shared ones of the same name, so a document can also override a
    // default such as the payment.
    row.insert(altro);
    insert(c, QStringLiteral("FVCDocumentiT"), row);
  };
  const auto riga = [&](int kTesta, int kRiga, int numRiga, const char* prodotto, int quantita, const char* prezzo) {
    insert(c, QStringLiteral("FVCDocumentiR"), rigaDispositivo(d, kTesta, kRiga, numRiga, prodotto, quantita, prezzo));
  };
  // The delivery note 0/8 of C0001: 10 DAD-M6 out of the van.
  testa(2, 0, 8,
        {{QStringLiteral("IdCliente"), QStringLiteral("C0001")},
         {QStringLiteral("IdClienteTp"), QStringLiteral("CL")},
         {QStringLiteral("TotImponibile"), QStringLiteral("3.00")},
         {QStringLiteral("TotIva"), QStringLiteral("0.66")},
         {QStringLiteral("TotDocumento"), QStringLiteral("3.66")}});
  // This row has to agree with the header's totals: 10 x 0.30 = 3.00, VAT at 22% is 0.66, together
  // 3.66.
  riga(2, 3, 1, "DAD-M6", 10, "0.30");
  // The order 0/16 of the customer the agent created on the device: it names
  // the customer by the device's identifier, which the customer import maps
  // to the new ERP code.
  const QString guid = QStringLiteral("{6F1C2A9E-4B7D-4E21-9A3C-5D8E0F1B2C47}");
  // The same identifier goes into IdUGCN here and into IdUG of the staged customer below. If the
  // two differed, the order could not be matched to its customer.
  testa(3, 2, 16,
        {{QStringLiteral("IdCliente"), QStringLiteral("N00001")},
         {QStringLiteral("IdClienteTp"), QStringLiteral("CN")},
         {QStringLiteral("IdUGCN"), guid},
         {QStringLiteral("TotImponibile"), QStringLiteral("7.00")},
         {QStringLiteral("TotIva"), QStringLiteral("1.54")},
         {QStringLiteral("TotDocumento"), QStringLiteral("8.54")}});
  // 20 x 0.35 = 7.00, VAT at 22% is 1.54, together 8.54 as in the header.
  riga(3, 4, 1, "VIT-M6X20", 20, "0.35");
  // The restock request 0/3 of the van: two rows.
  testa(4, 410, 3, {});
  // Both rows point to document 4, whose header has neither customer nor totals; the price of 0
  // goes with that.
  riga(4, 5, 1, "VIT-M6X20", 200, "0");
  riga(4, 6, 2, "DAD-M6", 100, "0");

  // The new customer has type CN and the same code N00001 that its order carries. FlModificato = 1
  // is needed because the FVCClienti line of the configuration text has that condition.
  insert(c, QStringLiteral("FVCClienti"),
         {{QStringLiteral("IdDispositivo"), d},
          {QStringLiteral("IdContoTp"), QStringLiteral("CN")},
          {QStringLiteral("IdConto"), QStringLiteral("N00001")},
          {QStringLiteral("IdDestinazione"), 0},
          {QStringLiteral("IdUG"), guid},
          {QStringLiteral("RagioneSociale"), QStringLiteral("Bar Stazione di Gallo Pietro")},
          {QStringLiteral("Indirizzo"), QStringLiteral("Piazza della Stazione 3")},
          {QStringLiteral("IdCap"), QStringLiteral("40121")},
          {QStringLiteral("Localita"), QStringLiteral("Bologna")},
          {QStringLiteral("IdProvincia"), QStringLiteral("BO")},
          {QStringLiteral("IdNazione"), QStringLiteral("IT")},
          {QStringLiteral("IdIso"), QStringLiteral("IT")},
          {QStringLiteral("PartitaIVA"), QStringLiteral("03987650375")},
          {QStringLiteral("CodiceFiscale"), QStringLiteral("GLLPTR75C12A944K")},
          {QStringLiteral("Telefono1"), QStringLiteral("051 234567")},
          {QStringLiteral("IdAgente1"), QStringLiteral("A1")},
          {QStringLiteral("IdPagamento"), QStringLiteral("RD")},
          {QStringLiteral("FlModificato"), 1}});
  // Only the business name differs from the company's record. The other fields are sent with their
  // present values, so copying the staged row back changes nothing else.
  QVariantMap c0002 = clienteCompleto(z, c, QStringLiteral("C0002"),
                                      {{QStringLiteral("RagioneSociale"), QStringLiteral("Alimentari Sole di Neri")}});
  // clienteCompleto leaves out the key and device columns, so they are set here. Without them the
  // row would belong to no device and name no customer.
  c0002.insert({{QStringLiteral("IdDispositivo"), d},
                {QStringLiteral("IdContoTp"), QStringLiteral("CL")},
                {QStringLiteral("IdConto"), QStringLiteral("C0002")},
                {QStringLiteral("IdDestinazione"), 0},
                {QStringLiteral("FlModificato"), 1}});
  insert(c, QStringLiteral("FVCClienti"), c0002);

  // The payment: cash, settling the open item of 12.35 of C0001.
  QSqlQuery scadenza = z.ExecSQL(QStringLiteral(
      "SELECT KScadenze, NumDocumento, DataDocumento, DataScadenza, IdTipoMovimento FROM Scadenze "
      "WHERE IdContoTp = 'CL' AND IdConto = 'C0001' AND TipoScadenza = 1 AND Dare = 12.35 ORDER BY KScadenze"));
  // The payment needs a real open item to refer to, so the load stops if the company has none of
  // 12.35. If several match, the ORDER BY makes it the one with the lowest KScadenze.
  if (!scadenza.next())
    throw XException(QStringLiteral("Scadenza di 12,35 del cliente C0001 non trovata nella ditta!"));
  // The receipt comes first, and the payment below refers to it through KIncassoDoc = 1.
  insert(c, QStringLiteral("FVCIncassiDoc"),
         {{QStringLiteral("IdDispositivo"), d},
          {QStringLiteral("KIncassoDoc"), 1},
          {QStringLiteral("IdConto"), QStringLiteral("C0001")},
          {QStringLiteral("NumDocIncasso"), QStringLiteral("R001")},
          {QStringLiteral("DataIncasso"), oggi},
          {QStringLiteral("ImportoAssegno"), 0},
          {QStringLiteral("Note"), QString()}});
  // KRigo carries the key of the open item being settled. The other values are taken by position
  // from the SELECT: 1 is the document number, 2 its date, 3 the due date and 4 the movement type.
  // A change to that column list must be followed here.
  insert(c, QStringLiteral("FVCIncassi"),
         {{QStringLiteral("IdDispositivo"), d},
          {QStringLiteral("KIncasso"), 1},
          {QStringLiteral("KIncassoDoc"), 1},
          {QStringLiteral("FlTipoOrigine"), 0},
          {QStringLiteral("KRigo"), scadenza.value(0).toInt()},
          {QStringLiteral("DataDocumento"), scadenza.value(2)},
          {QStringLiteral("DataScadenza"), scadenza.value(3)},
          {QStringLiteral("ImportoIncasso"), QStringLiteral("12.35")},
          {QStringLiteral("IdTipoMovimento"), scadenza.value(4).toString()},
          {QStringLiteral("FlTipoIncasso"), 0},
          {QStringLiteral("NumDocumento"), scadenza.value(1).toString()},
          {QStringLiteral("DsIncasso"), QStringLiteral("Incasso fattura ") + scadenza.value(1).toString()}});
}

}  // namespace

namespace {

// Expects custom to end with a slash, which Crea sees to, because "Mobile/" is simply appended. An
// existing configuration file is replaced as a whole, so changes made to it by hand are lost.
void scriviConfigurazione(const QString& custom) {
  const QString mobile = custom + QStringLiteral("Mobile/");
  QDir().mkpath(mobile);
  QFile f(mobile + QStringLiteral("TavoServer_ReplicaConcentratoreConfig.ini"));
  // The result of mkpath is not tested above; a folder that could not be created shows up here, as
  // a file that cannot be opened.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw XException(QStringLiteral("Impossibile scrivere il file di configurazione: ") + f.fileName());
  }
  // The text is written as UTF-8 and without text mode, so the CRLF line ends stay as they are on
  // every platform.
  f.write(TXDemoConcentratore::TestoConfigurazione().toUtf8());
}

}  // namespace

// The names here must match what Crea sets up: the two vFVTavoDemo views are created there, and
// renaming one means changing both places. The incoming keys begin with IdDispositivo because
// devices number their rows independently: 001, 002 and 009 each have a document 1.
QString TXDemoConcentratore::TestoConfigurazione() {
  return QStringLiteral(
      "[ElencoTabelleIn]\r\n"
      "FVCDocumentiT=FVTMPDocumentiT;IdDispositivo,FlTipoDocumento,KDocumentoT\r\n"
      "FVCDocumentiR=FVTMPDocumentiR;IdDispositivo,KDocumentoR\r\n"
      "FVCDocumentiD=FVTMPDocumentiD;IdDispositivo,KDocumentoD\r\n"
      "FVCClienti=FVTMPClienti;IdDispositivo,IdContoTp,IdConto,IdDestinazione;;FlModificato = 1\r\n"
      "FVCIncassi=FVTMPIncassi;IdDispositivo,KIncasso\r\n"
      "FVCIncassiDoc=FVTMPIncassiDoc;IdDispositivo,KIncassoDoc\r\n"
      "\r\n"
      "[ElencoTabelleOut]\r\n"
      "FVCArticoli=vFVTavoDemoArticoli;3;0;IdProdotto;;\r\n"
      "FVCClienti=vFVTavoDemoClienti;3;0;IdContoTp,IdConto,IdDestinazione;;\r\n"
      "FVCListeArticoli=FVListeArticoliD;3;0;IdListaArticoli,IdCategoria,IdProdotto;KTrasferimento;[P].FlUtilizzo = 0\r\n"
      "\r\n"
      "[TabellaDispositivi]\r\n"
      "FVCDispositivi=vFVTavoDispositivi\r\n"
      "\r\n"
      "[TabellaConfigurazioneWS]\r\n"
      "FVCConfigurazioneWS=fnTavoValoreConfigurazione;Agenti.Generale.Versione,Agenti.Generale.Messaggio\r\n"
      "\r\n"
      "[TabellaConfigurazione]\r\n"
      "FVCConfigurazioneDispositivo=fnTavoValoreConfigurazione;Agenti.Dispositivo.Stampante,Ditta..RagioneSociale\r\n"
      "\r\n"
      "[SPZT4]\r\n"
      "Preparazione=spTavoPreparaDatiAgenti\r\n");
}

// Gives SQLite, which has no stored procedures, handlers for the two names that Crea defines as
// functions on PostgreSQL. Crea calls this on every run, whatever the database type.
void TXDemoConcentratore::RegistraProcedureSQLite() {
  // A local static is initialised once per process, even with several threads, so repeated calls
  // do not register the handlers again.
  static const bool registered = [] {
    RegisterSqliteProcedure(kFunzioneConfigurazione, [](TXDatabase&, const QStringList& a) {
      XProcedureResult r;
      r.columns = QStringList{QStringLiteral("Valore")};
      // value() gives an empty string for an argument that was not passed, where indexing would go
      // out of range.
      r.rows.append(QVariantList{valoreDemo(a.value(0), a.value(1), a.value(2))});
      return r;
    });
    // Deleting before inserting leaves a single SPZT 01 row, holding the time of the latest run.
    // That row is the visible trace that the procedure was executed.
    RegisterSqliteProcedure(kProceduraZT4, [](TXDatabase& db, const QStringList&) {
      db.ExecSQL(QStringLiteral("DELETE FROM Configurazioni WHERE Modulo = 'SPZT' AND NumConfig = '01'"));
      db.ExecSQL(
          QStringLiteral("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SPZT', '01', :Ora )"),
          {{QStringLiteral("Ora"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
      return XProcedureResult{};
    });
    return true;
  }();
  (void)registered;
}

// Points conc to a database called nome on the same server, or in the same folder, as the company,
// with the same connection parameters. It only sets the parameters; creating and opening the
// database is up to the caller.
void TXDemoConcentratore::ConfiguraConcentratore(const TXDatabase& ditta, TXDatabase& conc, const QString& nome) {
  conc.SetTipoDataBase(ditta.TipoDataBase());
  conc.SetParams(ditta.Params());
  conc.SetCodiceDitta(ditta.CodiceDitta());
  if (sqlite(ditta)) {
    // The parameters copied above still name the company's own file, so they must be replaced
    // before conc is opened. A company in /dati/demo.sqlite with the name Transito gives
    // /dati/Transito.sqlite.
    const QFileInfo company(ditta.ParamValue(QStringLiteral("DataBase")));
    conc.SetParamValue(QStringLiteral("DataBase"),
                       company.absolutePath() + QLatin1Char('/') + nome + QStringLiteral(".sqlite"));
  } else {
    // PostgreSQL folds unquoted names to lower case when a database is created but compares the
    // name exactly on connecting, hence the lower case here.
    conc.SetParametro(tpDatabase, ditta.TipoDataBase() == tdbPostgreSQL ? nome.toLower() : nome);
  }
}

// With dimostrativo false the method stops after building an empty concentrator, and
// perImportazione and cartellaDati have no effect. With it true, perImportazione chooses between
// complete rows that an import can process and a few bare ones. Failures are reported as
// XException, and steps already carried out on the company are not undone here.
void TXDemoConcentratore::Crea(TXDatabase& ditta, const QString& cartellaCustom, const QString& nome,
                               bool perImportazione, const QString& cartellaDati, bool dimostrativo) {
  RegistraProcedureSQLite();
  QString custom = cartellaCustom;
  if (!custom.endsWith(QLatin1Char('/'))) custom += QLatin1Char('/');
  TXDatabase& z = ditta;

  // The ERP tables of agents and destinations: the DEMO company has them from the
  // dictionary; a company built otherwise gets a minimal form of them.
  createIfMissing(z, QStringLiteral("Agenti"), QStringLiteral("IdAgente {T} NOT NULL PRIMARY KEY, DsAgente {T}"));
  createIfMissing(z, QStringLiteral("Destinazioni"),
                  QStringLiteral("IdContoTp {T} NOT NULL, IdConto {T} NOT NULL, IdDestinazione SMALLINT NOT NULL, "
                                 "RagioneSociale {T}, PRIMARY KEY ( IdContoTp, IdConto, IdDestinazione )"));
  // These four tables are required, not created: the views, the options and the demonstration rows
  // are all built on them.
  for (const char* needed : {"Ditta", "Configurazioni", "Clienti", "Articoli"}) {
    if (!TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(z, 0, QLatin1String(needed)))
      throw XException(QStringLiteral("La ditta non ha la tabella ") + QLatin1String(needed) +
                       QStringLiteral(": creare prima la ditta DEMO."));
  }

  // The schema update must come before the device count and the customer view, which read
  // FVDispositivi and FVClienti. The same object later updates the concentrator as well.
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(custom);
  if (!update.UpdateDBDitta(z)) throw XException(update.Riepilogo(z.LogicalDatabase()));
  // Demonstration rows have fixed keys, such as 901 for the substitution, so they are loaded only
  // into a company without devices. A second demonstration run therefore stops here, after the
  // schema update but before the views and options are touched.
  if (dimostrativo && z.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVDispositivi")).toInt() > 0) {
    throw XException(QStringLiteral("La ditta ha già dei dispositivi: i dati dimostrativi non vengono caricati."));
  }

  // The articles and customers as the concentrator names their columns.
  for (const char* view : {"vFVTavoDemoArticoli", "vFVTavoDemoClienti"})
    z.ExecSQL(QStringLiteral("DROP VIEW IF EXISTS ") + QLatin1String(view));
  // The company's article and customer codes and unit, as its schema names them.
  auto column = [&](const QString& table, const QStringList& names) {
    // The order of the names is the order of preference: a table with both IdProdotto and
    // IdArticolo uses IdProdotto.
    for (const QString& n : names)
      if (TFTavoDMDBFunzioni::TestEsistenzaColonna(z, table, n)) return n;
    throw XException(QStringLiteral("Colonna ") + names.first() + QStringLiteral(" non trovata in tabella ") + table +
                     QLatin1Char('!'));
  };
  const QString codice =
      column(QStringLiteral("Articoli"), {QStringLiteral("IdProdotto"), QStringLiteral("IdArticolo")});
  const QString um = column(QStringLiteral("Articoli"),
                            {QStringLiteral("IdUm1"), QStringLiteral("IdUm"), QStringLiteral("UnitaMisura")});
  const QString descrizione =
      column(QStringLiteral("Articoli"), {QStringLiteral("DsProdotto"), QStringLiteral("Descrizione")});
  // The three names are filled in by number, not by their order in the text: %1 is the code, %2
  // the unit, %3 the description. The aliases give the view the same columns whatever the company
  // calls its own.
  z.ExecSQL(QStringLiteral("CREATE VIEW vFVTavoDemoArticoli AS SELECT A.%1 AS IdProdotto, A.%3 AS DsProdotto, "
                           "A.%2 AS IdUm, A.Prezzo, A.CodiceBarre FROM Articoli A")
                .arg(codice, um, descrizione));
  const QString cliente = column(QStringLiteral("Clienti"), {QStringLiteral("IdConto"), QStringLiteral("IdCliente")});
  // The inner join keeps only customers that have an FVClienti row for destination 0; the others
  // do not appear in the view. The company's customer column replaces %1 in both places.
  z.ExecSQL(QStringLiteral(
                "CREATE VIEW vFVTavoDemoClienti AS SELECT CAST( 'CL' AS varchar(2) ) AS IdContoTp, C.%1 AS IdConto, "
                "F.IdDestinazione, C.RagioneSociale, C.Localita FROM Clienti C INNER JOIN FVClienti F "
                "ON F.IdConto = C.%1 AND F.IdDestinazione = 0")
                .arg(cliente));
  // The PostgreSQL counterparts of the handlers in RegistraProcedureSQLite, with the same results.
  // OR REPLACE lets Crea run again on the same company, and the doubled apostrophe in the SQL text
  // yields a single one.
  if (z.TipoDataBase() == tdbPostgreSQL) {
    z.ExecSQL(QStringLiteral("CREATE OR REPLACE FUNCTION %1( a text, b text, c text ) RETURNS text AS $$ "
                             "SELECT CASE WHEN lower( c ) = 'messaggio' THEN 'Buongiorno, l''agenda è aggiornata' "
                             "ELSE a || '.' || b || '.' || c END $$ LANGUAGE sql")
                  .arg(kFunzioneConfigurazione));
    z.ExecSQL(
        QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS integer AS $$ BEGIN "
                       "DELETE FROM Configurazioni WHERE Modulo = 'SPZT' AND NumConfig = '01'; "
                       "INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SPZT', '01', "
                       "to_char( localtimestamp, 'YYYY-MM-DD\"T\"HH24:MI:SS' ) ); RETURN 0; END $$ LANGUAGE plpgsql")
            .arg(kProceduraZT4));
  }

  const QString codiceDitta = z.CodiceDitta().isEmpty() ? QStringLiteral("DEMO") : z.CodiceDitta();
  // The concentrator's name joins the company's own SFVB 01 options (the
  // import's causal, currency, master account ...), which stay as they are.
  QStringList opzioni;
  bool sfvb = false;
  {
    // The block ends the query before the same row is updated further down, so no read is left
    // open on Configurazioni.
    QSqlQuery q =
        z.ExecSQL(QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'"));
    if (q.next()) {
      sfvb = true;
      // Every option line is kept except an old DBtransito, which is replaced after the loop. With
      // the name NUOVO, "Valuta=EUR, DBtransito=VECCHIO" becomes "Valuta=EUR, DBtransito=NUOVO",
      // so repeated runs do not pile up entries.
      for (const QString& riga :
           q.value(0).toString().split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
        if (!riga.trimmed().startsWith(QLatin1String("DBtransito="), Qt::CaseInsensitive)) opzioni << riga;
    }
  }
  opzioni << QStringLiteral("DBtransito=") + nome;
  // The agents module's own switches, where the company has not set them.
  for (const char* predefinita : {"FlStorico=1", "FlFrequenti=0", "FlGestioneGiriVisita=0"}) {
    // "FlStorico=1" gives the key "FlStorico=". Keeping the equals sign stops a longer name with
    // the same beginning from counting as a match.
    const QString chiave = QString::fromLatin1(predefinita).section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
    const bool presente = std::any_of(opzioni.cbegin(), opzioni.cend(), [&](const QString& riga) {
      return riga.trimmed().startsWith(chiave, Qt::CaseInsensitive);
    });
    // A value set by the company wins: with "FlStorico=0" already present, the default 1 is not
    // added.
    if (!presente) opzioni << QString::fromLatin1(predefinita);
  }
  const QString testoOpzioni = opzioni.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  // An update of a missing row would change nothing without any error, so the first configuration
  // has to be inserted.
  if (sfvb) {
    z.ExecSQL(QStringLiteral("UPDATE Configurazioni SET Opzioni = :Opzioni WHERE Modulo = 'SFVB' AND NumConfig = '01'"),
              {{QStringLiteral("Opzioni"), testoOpzioni}});
  } else {
    insert(z, QStringLiteral("Configurazioni"),
           {{QStringLiteral("Modulo"), QStringLiteral("SFVB")},
            {QStringLiteral("NumConfig"), QStringLiteral("01")},
            {QStringLiteral("Opzioni"), testoOpzioni}});
  }
  if (!dimostrativo) {
    // An office's concentrator: made empty, its devices the company's.
    z.CreaDatabaseLogico(nome);
    TXDatabase c;
    ConfiguraConcentratore(z, c, nome);
    // SQLite creates a missing file on opening, so removing the old one gives an empty database
    // for the creation script. Anything still staged in the old file is lost.
    if (sqlite(c)) QFile::remove(c.ParamValue(QStringLiteral("DataBase")));
    c.Open();
    TFTavoDMDBFunzioni::EseguiScriptCreazione(
        c, TFTavoDMDBFunzioni::CaricaScript(TFTavoDMDBFunzioni::TrovaFile(
               custom + QStringLiteral("Mobile/"), QStringLiteral("TavoServer_DBConcentratore.sql"))));
    update.UpdateDBConcentratore(c);
    c.Close();
    scriviConfigurazione(custom);
    return;
  }
  // The company row is added only if its code is missing, so an existing business name is not
  // overwritten.
  if (z.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Ditta WHERE IdDitta = :D"),
                    {{QStringLiteral("D"), codiceDitta}})
          .toInt() == 0)
    insert(z, QStringLiteral("Ditta"),
           {{QStringLiteral("IdDitta"), codiceDitta},
            {QStringLiteral("RagioneSociale"), QStringLiteral("Ditta dimostrativa S.r.l.")}});

  for (const auto& [id, ds] :
       {std::pair{"A1", "Rossi Mario"}, std::pair{"A2", "Bianchi Luca"}, std::pair{"A3", "Verdi Anna"}}) {
    // Agents are checked one by one: a company that already has A1 keeps its own name for it and
    // gets only the missing ones.
    if (z.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Agenti WHERE IdAgente = :A"),
                      {{QStringLiteral("A"), QString::fromLatin1(id)}})
            .toInt() == 0)
      insert(
          z, QStringLiteral("Agenti"),
          {{QStringLiteral("IdAgente"), QString::fromLatin1(id)}, {QStringLiteral("DsAgente"), QString::fromUtf8(ds)}});
  }
  // The agents module's rows: devices, agents, article lists, printers, layouts.
  ApplicaCartellaSQL(z, cartellaDati.isEmpty() ? QStringLiteral(TAVO_DEMO_AGENTI_DIR) : cartellaDati);
  // A1 drives the van whose warehouse (2, "Furgone agente") its delivery
  // notes unload; the document causals of its delivery notes and orders.
  insert(z, QStringLiteral("FVAutomezzi"),
         {{QStringLiteral("IdAutomezzo"), QStringLiteral("F01")},
          {QStringLiteral("DsAutomezzo"), QStringLiteral("Furgone Rossi")},
          {QStringLiteral("Targa"), QStringLiteral("FG123AB")},
          {QStringLiteral("IdMagazzino"), 2},
          {QStringLiteral("FlUtilizzo"), 0}});
  // This changes a row that must already be there; without an FVAgenti row for A1 the update would
  // do nothing and the van would stay unassigned. That is why it follows the folder's scripts.
  z.ExecSQL(QStringLiteral("UPDATE FVAgenti SET IdAutomezzo = :V WHERE IdAgente = :A"),
            {{QStringLiteral("V"), QStringLiteral("F01")}, {QStringLiteral("A"), QStringLiteral("A1")}});
  // The types are the same FlTipoDocumento values the staged documents use: 0 for the delivery
  // note and 2 for the orders.
  for (const auto& [tipo, causale] : {std::pair{0, "DV"}, std::pair{2, "OC"}}) {
    insert(z, QStringLiteral("FVAgentiCausali"),
           {{QStringLiteral("IdAgente"), QStringLiteral("A1")},
            {QStringLiteral("FlTipoDocumento"), tipo},
            {QStringLiteral("IdCausale"), QString::fromLatin1(causale)},
            {QStringLiteral("FlUtilizzo"), 0}});
  }
  if (z
          .ScalarValue(QStringLiteral(
              "SELECT COUNT(*) FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = 'C0001' AND IdDestinazione = 1"))
          .toInt() == 0)
    insert(z, QStringLiteral("Destinazioni"),
           {{QStringLiteral("IdContoTp"), QStringLiteral("CL")},
            {QStringLiteral("IdConto"), QStringLiteral("C0001")},
            {QStringLiteral("IdDestinazione"), 1},
            {QStringLiteral("RagioneSociale"), QStringLiteral("Bar Centrale - magazzino")}});
  // Verdi Anna (A3) stands in for Bianchi Luca (A2) this month, for C0002 and its Carpi warehouse.
  {
    // The period always covers the current month. From the 1st, one month forward and one day back
    // gives the last day whatever the length: 1 February 2024 leads to 29 February.
    const QDate primo(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    insert(z, QStringLiteral("FVAgentiSost"),
           {{QStringLiteral("KSostituzione"), 901},
            {QStringLiteral("IdAgenteDa"), QStringLiteral("A2")},
            {QStringLiteral("IdAgenteA"), QStringLiteral("A3")},
            {QStringLiteral("DataInizio"), QDateTime(primo, QTime(0, 0))},
            {QStringLiteral("DataFine"), QDateTime(primo.addMonths(1).addDays(-1), QTime(0, 0))},
            {QStringLiteral("FlTuttiClienti"), 0}});
    // FlTuttiClienti is 0 above, so the customers covered are listed one by one, here two
    // destinations of C0002 under the same key 901.
    for (int destinazione : {0, 2})
      insert(z, QStringLiteral("FVAgentiSostD"),
             {{QStringLiteral("KSostituzione"), 901},
              {QStringLiteral("IdConto"), QStringLiteral("C0002")},
              {QStringLiteral("IdDestinazione"), destinazione}});
  }
  // A document scheme of C0001 from the 15th of this month to the 15th of the next, three rows.
  {
    const QDate oggi = QDate::currentDate();
    // The 15th exists in every month, so addMonths(1) lands on the 15th again and is never
    // shortened. Before the 15th the scheme's start still lies ahead.
    const QDate inizio(oggi.year(), oggi.month(), 15);
    insert(z, QStringLiteral("FVSchemaDocT"),
           {{QStringLiteral("KSchemaT"), 901},
            {QStringLiteral("IdConto"), QStringLiteral("C0001")},
            {QStringLiteral("IdDestinazione"), 0},
            {QStringLiteral("IdGiroVisita"), 0},
            {QStringLiteral("DataCreazione"), QDateTime(oggi, QTime(0, 0))},
            {QStringLiteral("DataInizio"), QDateTime(inizio, QTime(0, 0))},
            {QStringLiteral("DataFine"), QDateTime(inizio.addMonths(1), QTime(0, 0))},
            {QStringLiteral("FlTipoDocAss"), 0},
            {QStringLiteral("FlUtilizzo"), 0}});
    int ordine = 0;
    for (const char* prodotto : {"VIT-M6X20", "DAD-M6", "TRP-18V"}) {
      // Order numbers are spaced by 1024, and the row key is derived from them: 1024, 2048 and
      // 3072 give the keys 901, 902 and 903.
      ordine += 1024;
      insert(z, QStringLiteral("FVSchemaDocR"),
             {{QStringLiteral("KSchemaR"), 900 + ordine / 1024},
              {QStringLiteral("KSchemaT"), 901},
              {QStringLiteral("NumOrdine"), ordine},
              {QStringLiteral("TipoRigo"), 1},
              {QStringLiteral("IdProdotto"), QString::fromLatin1(prodotto)},
              {QStringLiteral("IdUm"), QStringLiteral("NR")},
              {QStringLiteral("Quantita"), 1.0}});
    }
  }
  // The concentrator.
  z.CreaDatabaseLogico(nome);
  TXDatabase c;
  ConfiguraConcentratore(z, c, nome);
  // As for an office's concentrator, the old SQLite file has to go before Open, or the creation
  // script would run on existing tables.
  if (sqlite(c)) QFile::remove(c.ParamValue(QStringLiteral("DataBase")));
  c.Open();
  TFTavoDMDBFunzioni::EseguiScriptCreazione(
      c, TFTavoDMDBFunzioni::CaricaScript(TFTavoDMDBFunzioni::TrovaFile(
             custom + QStringLiteral("Mobile/"), QStringLiteral("TavoServer_DBConcentratore.sql"))));
  update.UpdateDBConcentratore(c);
  // The number is the flag for data waiting on the device: set for 001 and 009, clear for 002 even
  // though an order is staged for it below. Agent A9 of device 009 is not among the agents added
  // above.
  const QList<std::tuple<const char*, const char*, int>> conc{
      {"001", "A1", 1}, {"002", "A2", 0}, {"003", "A3", 0}, {"009", "A9", 1}};
  for (const auto& [id, agente, pendenti] : conc) {
    insert(c, QStringLiteral("FVCDispositivi"),
           {{QStringLiteral("IdDispositivo"), QString::fromLatin1(id)},
            {QStringLiteral("IdAgente"), QString::fromLatin1(agente)},
            {QStringLiteral("FlDatiDispositivoModificati"), pendenti},
            {QStringLiteral("FlDatiZT4Modificati"), 0},
            {QStringLiteral("FlTrasferimentoInCorso"), 0}});
  }
  // Midnight today, so the staged document dates carry no time of day.
  const QDateTime oggi(QDate::currentDate(), QTime(0, 0));
  const int anno = oggi.date().year();
  // 001: the order 0/15 of C0001 (two rows, the first with one lot detail);
  // 002 and the vanished 009 have one order each.
  for (const char* dev : {"001", "002", "009"}) {
    const QString d = QString::fromLatin1(dev);
    // The header totals follow from the rows: 001 has 6 x 0.35 + 1 x 10.25 = 12.35, VAT at 22%
    // rounded to 2.72, together 15.07. The others have only the first row: 2.10, 0.46 and 2.56.
    const bool primo = d == QLatin1String("001");
    insert(c, QStringLiteral("FVCDocumentiT"),
           {{QStringLiteral("IdDispositivo"), d},
            {QStringLiteral("KDocumentoT"), 1},
            {QStringLiteral("FlTipoDocumento"), 2},
            {QStringLiteral("Numero"), 15},
            {QStringLiteral("Anno"), anno},
            {QStringLiteral("Serie"), 0},
            {QStringLiteral("DataDocumento"), oggi},
            {QStringLiteral("IdCliente"), QStringLiteral("C0001")},
            {QStringLiteral("IdClienteTp"), QStringLiteral("CL")},
            {QStringLiteral("IdAgente1"), QStringLiteral("A1")},
            {QStringLiteral("IdPagamento"), QStringLiteral("RD")},
            {QStringLiteral("TotImponibile"), primo ? QStringLiteral("12.35") : QStringLiteral("2.10")},
            {QStringLiteral("TotIva"), primo ? QStringLiteral("2.72") : QStringLiteral("0.46")},
            {QStringLiteral("TotDocumento"), primo ? QStringLiteral("15.07") : QStringLiteral("2.56")},
            {QStringLiteral("Firma"), QByteArray("firma-") + dev}});
    insert(c, QStringLiteral("FVCDocumentiR"), rigaDispositivo(d, 1, 1, 1, "VIT-M6X20", 6, "0.35"));
    // The second row and the lot detail belong to 001 alone, which matches the larger totals in
    // its header.
    if (!primo) continue;
    insert(c, QStringLiteral("FVCDocumentiR"), rigaDispositivo(d, 1, 2, 2, "DAD-M6", 1, "10.25"));
    // The detail refers to row 1 through KDocumentoR, and its quantity of 6 covers that row
    // completely.
    insert(c, QStringLiteral("FVCDocumentiD"),
           {{QStringLiteral("IdDispositivo"), d},
            {QStringLiteral("KDocumentoR"), 1},
            {QStringLiteral("KDocumentoD"), 1},
            {QStringLiteral("IdLotto"), QStringLiteral("L2024-07")},
            {QStringLiteral("Quantita"), 6}});
  }
  // Both branches stage N00001, C0002 and payment 1 for device 001 under the same keys, so only
  // one of them may run.
  if (perImportazione) {
    creaDatiDispositivo001(z, c, oggi);
  } else {
    // These rows fill only a few columns, enough to be transferred. They do not carry the complete
    // customer record that clienteCompleto builds for an import.
    insert(c, QStringLiteral("FVCClienti"),
           {{QStringLiteral("IdDispositivo"), QStringLiteral("001")},
            {QStringLiteral("IdContoTp"), QStringLiteral("CN")},
            {QStringLiteral("IdConto"), QStringLiteral("N00001")},
            {QStringLiteral("IdDestinazione"), 0},
            {QStringLiteral("RagioneSociale"), QStringLiteral("Nuovo cliente di prova")},
            {QStringLiteral("FlModificato"), 1}});
    insert(c, QStringLiteral("FVCClienti"),
           {{QStringLiteral("IdDispositivo"), QStringLiteral("001")},
            {QStringLiteral("IdContoTp"), QStringLiteral("CL")},
            {QStringLiteral("IdConto"), QStringLiteral("C0002")},
            {QStringLiteral("IdDestinazione"), 0},
            {QStringLiteral("RagioneSociale"), QStringLiteral("Alimentari Sole di Neri")},
            {QStringLiteral("FlModificato"), 1}});
    // Unlike the payment in creaDatiDispositivo001, this one names no open item and has no
    // FVCIncassiDoc row of its own.
    insert(c, QStringLiteral("FVCIncassi"),
           {{QStringLiteral("IdDispositivo"), QStringLiteral("001")},
            {QStringLiteral("KIncasso"), 1},
            {QStringLiteral("KIncassoDoc"), 1},
            {QStringLiteral("DataDocumento"), oggi},
            {QStringLiteral("ImportoIncasso"), QStringLiteral("12.35")},
            {QStringLiteral("DsIncasso"), QStringLiteral("Incasso fattura 15")}});
  }
  // Device 009 also gets an article, so it has outgoing data in the concentrator besides its
  // order.
  insert(c, QStringLiteral("FVCArticoli"),
         {{QStringLiteral("IdDispositivo"), QStringLiteral("009")},
          {QStringLiteral("IdProdotto"), QStringLiteral("VIT-M6X20")},
          {QStringLiteral("DsProdotto"), QStringLiteral("Vite TE M6x20 zincata")}});
  c.Close();
  // The configuration is written last, so a failure in an earlier step leaves the previous file
  // untouched.
  scriviConfigurazione(custom);
}
