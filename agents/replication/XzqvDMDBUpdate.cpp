#include "agents/replication/XzqvDMDBUpdate.h"

#include "agents/replication/XzqvSchemaDizionario.h"
#include "agents/replication/XzqvSpostamentiDati.h"
#include "erp/base/CompanyUpgrades.h"

#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"
#include "framework/data/XErrors.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/KMessages.h"

#include <QHash>
#include <QRegularExpression>

#include <QFile>

namespace {

using Azione = TXzqvAzioneUpdate;

Azione script(const QString& file) { return {Azione::Script, file, {}, {}, {}}; }
Azione sql(const QString& text) { return {Azione::Istruzione, text, {}, {}, {}}; }
Azione campo(const QString& tabella, const QString& nome, int lunghezza) {
  Azione a;
  a.tipo = Azione::Campo;
  a.campo.Tabella = tabella;
  a.campo.Campo = nome;
  a.campo.TipoCampo = 0;
  a.campo.DefaultVal = QString();
  a.campo.Lunghezza = lunghezza;
  return a;
}

// The column types of the three servers for one column.
struct Tipo {
  QString sqlServer;
  QString postgres;
  QString sqlite;
};
const Tipo kTesto3{QStringLiteral("nvarchar(3)"), QStringLiteral("citext"), QStringLiteral("TEXT COLLATE NOCASE")};
const Tipo kTesto80{QStringLiteral("nvarchar(80)"), QStringLiteral("citext"), QStringLiteral("TEXT COLLATE NOCASE")};
const Tipo kIntero{QStringLiteral("int"), QStringLiteral("integer"), QStringLiteral("INTEGER")};
const Tipo kSmallint{QStringLiteral("smallint"), QStringLiteral("smallint"), QStringLiteral("INTEGER")};
const Tipo kImmagine{QStringLiteral("IMAGE"), QStringLiteral("bytea"), QStringLiteral("BLOB")};

QString typeFor(TTipoDataBase kind, const Tipo& t) {
  switch (kind) {
    case tdbSQLServer: return t.sqlServer;
    case tdbPostgreSQL: return t.postgres;
    default: return t.sqlite;
  }
}

// A new column. SQL Server: the plain ADD (or `ssAdd` when given), the named
// default constraint and, with `aggiorna`, the default on existing rows.
// PostgreSQL and SQLite take the default in the ADD itself (SQLite cannot add
// one later).
QList<Azione> addColumn(TTipoDataBase kind, const QString& t, const QString& c, const Tipo& tipo, const QString& def,
                        bool aggiorna, const QString& ssAdd = QString()) {
  QList<Azione> out;
  if (kind == tdbSQLServer) {
    out << sql(ssAdd.isEmpty() ? QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(t, c, tipo.sqlServer) : ssAdd);
    if (!def.isEmpty()) {
      out << sql(QStringLiteral("ALTER TABLE [dbo].[%1] WITH NOCHECK ADD CONSTRAINT [DF_%1_%2] DEFAULT( %3 ) FOR [%2]")
                     .arg(t, c, def));
    }
  } else {
    const QString pgDef = def == QLatin1String("N''") ? QStringLiteral("''") : def;
    out << sql(
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3%4")
            .arg(t, c, typeFor(kind, tipo),
                 pgDef.isEmpty() || pgDef == QLatin1String("NULL") ? QString() : QStringLiteral(" DEFAULT ") + pgDef));
  }
  if (aggiorna) {
    const QString value = def == QLatin1String("N''") ? QStringLiteral("''") : def;
    out << sql(QStringLiteral("UPDATE %1 SET %2 = %3").arg(t, c, value));
  }
  // Done when the column exists (a step that failed runs again).
  for (Azione& a : out) {
    a.seMancaTabella = t;
    a.seMancaColonna = c;
  }
  return out;
}

// A text column widened: only SQL Server keeps lengths (text has none on
// PostgreSQL, citext, or SQLite), so the others need no statement.
QList<Azione> widen(TTipoDataBase kind, const QString& t, const QString& c, int length) {
  if (kind != tdbSQLServer) return {};
  return {sql(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 nvarchar(%3)").arg(t, c).arg(length))};
}

// NumRiga from smallint to int, its default constraint kept.
QList<Azione> numRigaInt(TTipoDataBase kind, const QString& t) {
  switch (kind) {
    case tdbSQLServer:
      return {sql(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT DF_%1_NumRiga").arg(t)),
              sql(QStringLiteral("ALTER TABLE %1 ALTER COLUMN NumRiga int ").arg(t)),
              sql(QStringLiteral(
                      "ALTER TABLE [dbo].[%1] WITH NOCHECK ADD CONSTRAINT [DF_%1_NumRiga] DEFAULT( 0 ) FOR [NumRiga]")
                      .arg(t))};
    case tdbPostgreSQL:
      return {sql(QStringLiteral("ALTER TABLE %1 ALTER COLUMN NumRiga TYPE integer").arg(t)),
              sql(QStringLiteral("ALTER TABLE %1 ALTER COLUMN NumRiga SET DEFAULT 0").arg(t))};
    default: return {};  // SQLite keeps any integer in an INTEGER column
  }
}

TXzqvPassoNumerato passo(int finoA, int fissa, const QString& ds, const QList<Azione>& azioni) {
  return {finoA, fissa, ds, azioni};
}

// A dated step that runs a script (none when empty).
TXzqvPassoDatato datato(int codice, const QString& script, const QString& ds, bool soloSeRiuscito) {
  TXzqvPassoDatato p;
  p.codice = codice;
  p.script = script;
  p.dsVersione = ds;
  p.soloSeRiuscito = soloSeRiuscito;
  return p;
}

// A dated step that moves data, in a transaction of its own.
TXzqvPassoDatato spostamento(int codice, const QString& ds, std::function<void(TXDatabase&)> esegui) {
  TXzqvPassoDatato p = datato(codice, QString(), ds, true);
  p.spostamentoDati = std::move(esegui);
  return p;
}

}  // namespace

TXzqvDMDBUpdate::TXzqvDMDBUpdate(QObject* owner) : TXDataModule(owner) {}

QString TXzqvDMDBUpdate::CartellaScriptDitta() const {
  QString folder = QString(cartellaCustom_).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const QString wanted = folder + QStringLiteral("Mobile/DittaScript");
  const QString found = FindFileNoCase(wanted);
  return (found.isEmpty() ? wanted : found) + QLatin1Char('/');
}

QString TXzqvDMDBUpdate::CartellaScriptConcentratore() const {
  QString folder = QString(cartellaCustom_).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const QString wanted = folder + QStringLiteral("Mobile/ConcentratoreScript");
  const QString found = FindFileNoCase(wanted);
  return (found.isEmpty() ? wanted : found) + QLatin1Char('/');
}

QList<TXzqvPassoNumerato> TXzqvDMDBUpdate::PassiNumeratiDitta(TTipoDataBase k) {
  const bool ss = k == tdbSQLServer;
  QList<TXzqvPassoNumerato> out;
  out << passo(1, 2, QStringLiteral("Listino Def. Agenti"),
               {script(QStringLiteral("20190000_update.sql")),
                campo(QStringLiteral("FVAgenti"), QStringLiteral("UT_IdListino"), 3)});
  out << passo(2, 3, QStringLiteral("Campi Scadenze"),
               widen(k, QStringLiteral("FVTMPIncassi"), QStringLiteral("NumDocumento"), 20) +
                   widen(k, QStringLiteral("FVTMPClienti"), QStringLiteral("IdCap"), 10) +
                   widen(k, QStringLiteral("FVTMPClienti"), QStringLiteral("PartitaIva"), 30));
  out << passo(3, 4, QStringLiteral("Campi EmailPEC"),
               addColumn(k, QStringLiteral("FVTMPClienti"), QStringLiteral("EMailPEC"), kTesto80, {}, false));
  out << passo(4, 5, QStringLiteral("Campi IdPorto Testata"),
               addColumn(k, QStringLiteral("FVTMPDocumentiT"), QStringLiteral("IdPorto"), kTesto3, {}, false));
  out << passo(
      5, 0, QStringLiteral("Campi default Agenti"),
      addColumn(k, QStringLiteral("FVAgenti"), QStringLiteral("UT_IdPagamento"), kTesto3, QStringLiteral("N''"), true) +
          addColumn(k, QStringLiteral("FVAgenti"), QStringLiteral("UT_IdLingua"), kIntero, QStringLiteral("0"), true));
  out << passo(6, 0, QStringLiteral("Update Funzioni DB Ditta"), {script(QStringLiteral("20190719_update.SQL"))});
  out << passo(7, 0, QStringLiteral("Update Funzioni DB Ditta - IdPorto Cliente"),
               {script(QStringLiteral("20190724_update.SQL"))});
  out << passo(8, 0, QStringLiteral("Update Funzioni DB Ditta - FvTavoElencoClienti"),
               {script(QStringLiteral("20190902_update.SQL"))});
  out << passo(9, 0, QStringLiteral("09-12-2019 Documenti NumRiga"),
               numRigaInt(k, QStringLiteral("FVTMPDocumentiR")) +
                   widen(k, QStringLiteral("FVTMPClienti"), QStringLiteral("Email"), 80));
  out << passo(10, 0, QStringLiteral("Update Funzioni DB Ditta - FvTavoScadenze"),
               {script(QStringLiteral("20191213_update.SQL"))});
  out << passo(11, 0, QStringLiteral("Update Funzioni DB Ditta - FvTavoTraduzioni"),
               {script(QStringLiteral("20200105_update.SQL"))});
  out << passo(
      12, 0, QStringLiteral("Nuova campo GG Tolleranza su cliente"),
      addColumn(k, QStringLiteral("FVClienti"), QStringLiteral("UT_GiorniScadenza"), kSmallint, QStringLiteral("0"),
                true,
                ss ? QStringLiteral("ALTER TABLE FVClienti ADD [UT_GiorniScadenza] [smallint] NULL") : QString()));
  out << passo(13, 0, QStringLiteral("Update Funzioni DB Ditta - Configurazione Agenti"),
               {script(QStringLiteral("20200130_update.SQL"))});
  out << passo(14, 0, QStringLiteral("Update Funzioni DB Ditta - funzione lettura clienti"),
               {script(QStringLiteral("20200131_update.SQL"))});
  // No step for 15: this one runs at 15 and 16.
  out << passo(16, 0, QStringLiteral("Update Funzioni DB Ditta - causali documento"),
               {script(QStringLiteral("20200207_update.SQL"))});
  out << passo(17, 0, QStringLiteral("funzione scadenziario clienti"), {script(QStringLiteral("20200227_update.SQL"))});
  out << passo(18, 0, QStringLiteral("funzione scadenziario clienti"), {script(QStringLiteral("20200623_update.SQL"))});
  out << passo(19, 0, QStringLiteral("Dati Reverse Charge"), {script(QStringLiteral("20200830_update.SQL"))});
  out << passo(20, 0, QStringLiteral("Dati Firma Documenti"),
               addColumn(k, QStringLiteral("FVTMPDocumentiT"), QStringLiteral("Firma"), kImmagine,
                         QStringLiteral("NULL"), false) +
                   QList<Azione>{script(QStringLiteral("20200831_update.SQL"))});
  return out;
}

QList<TXzqvPassoDatato> TXzqvDMDBUpdate::PassiDatatiDitta() {
  return {
      datato(201010, QStringLiteral("20201010_update.SQL"), QStringLiteral("Tipologie Stampanti/Kit"), false),
      datato(201011, QStringLiteral("20201111_update.SQL"), QStringLiteral("Oggetti database server"), false),
      datato(210115, QString(), QStringLiteral("nuovo anno"), false),
      datato(210218, QStringLiteral("20210218_update.SQL"), QStringLiteral("Selezione clienti "), false),
      datato(210714, QString(), QStringLiteral("Sistemazione Compare date su riallineamento ZT4-Concentrtore "), false),
      datato(210831, QStringLiteral("20210831_update.SQL"), QStringLiteral("Gestione Listini come ZT4"), true),
      datato(220630, QStringLiteral("20220630_update.SQL"), QStringLiteral("Gestione Listini-2 come ZT4"), true),
      datato(220720, QStringLiteral("20220720_update.sql"), QStringLiteral("Gestione Listini-3 come ZT4"), true),
      datato(220830, QStringLiteral("20220830_update.sql"), QStringLiteral("Aggiornatamento SP/FV"), true),
      datato(230623, QStringLiteral("20230623_update.sql"), QStringLiteral("Documenti LOG"), true),
      datato(231001, QStringLiteral("20231001_update.sql"), QStringLiteral("Kit"), true),
      datato(240201, QStringLiteral("20240201_update.sql"), QStringLiteral("dettaglio"), true),
      datato(240301, QStringLiteral("20240301_update.sql"), QStringLiteral("Salva File"), true),
      datato(240307, QStringLiteral("20240307_update.sql"), QStringLiteral("Testo Email"), true),
      datato(240326, QStringLiteral("20240326_update.sql"), QStringLiteral("Gestione Automezzo"), true),
      datato(240613, QStringLiteral("20240613_update.sql"), QStringLiteral("Listini UM"), true),
      datato(261217, QStringLiteral("20261217_update.sql"), QStringLiteral("Registro elementi importati"), true),
      datato(261218, QStringLiteral("20261218_update.sql"), QStringLiteral("Categoria di riferimento"), true),
      datato(261219, QStringLiteral("20261219_update.sql"), QStringLiteral("Funzione clienti dell'agente"), true),
      datato(261220, QStringLiteral("20261220_update.sql"), QStringLiteral("Testo e-mail agenti"), true),
      datato(261221, QStringLiteral("20261221_update.sql"), QStringLiteral("Richiesta automezzo agenti"), true),
      datato(261222, QStringLiteral("20261222_update.sql"), QStringLiteral("ID dei log documenti"), true),
      datato(261223, QStringLiteral("20261223_update.sql"), QStringLiteral("Indici dei log righe e dettagli"), true),
      datato(261224, QStringLiteral("20261224_update.sql"), QStringLiteral("Hash password dispositivi"), true),
      datato(261225, QStringLiteral("20261225_update.sql"),
             QStringLiteral("Dispositivi al concentratore con hash password"), true),
      datato(261226, QStringLiteral("20261226_update.sql"), QStringLiteral("Contenuto degli elementi importati"), true),
      datato(261227, QStringLiteral("20261227_update.sql"), QStringLiteral("Note dei documenti dai dispositivi"), true),
      datato(261228, QStringLiteral("20261228_update.sql"), QStringLiteral("Incassi rifiutati"), true),
      // The tables and columns of the procedure modules, the banks of
      // customers and suppliers, the second quantity of the customer rows,
      // production and project columns: since the upgrade derived from the
      // dictionary (AllineaSchemaDizionario) these steps only keep their row.
      datato(270101, QString(), QStringLiteral("Tabelle delle procedure"), true),
      datato(270102, QString(), QStringLiteral("Banche clienti/fornitori e valuta movimenti scadenze"), true),
      datato(270103, QStringLiteral("20270103_update.sql"), QStringLiteral("Vista banche clienti/fornitori"), true),
      datato(270104, QString(), QStringLiteral("Seconda quantità righe documenti clienti"), true),
      datato(270105, QString(), QStringLiteral("Colonne di produzione, conto lavoro e progetti"), true),
      // Data moves: a changed key or a table split, one function each
      // (XzqvSpostamentiDati.h). New steps go at the end.
      spostamento(270106, QStringLiteral("Rientri conto lavoro per movimento"), SpostaCLVMovRientroPerMovimento),
      // Agents' tables (not in the dictionary's schema): their new columns
      // from the generated scripts (the script runner skips a column that is
      // there).
      datato(270107, QStringLiteral("20270107_update.sql"), QStringLiteral("Impronta password dispositivi"), true),
      datato(270108, QStringLiteral("20270108_update.sql"), QStringLiteral("Pagamento degli incassi rifiutati"), true),
      // The totals keyed by their number, the detail quantities by their own
      // counter (companies made before 2026-12-17): the numbers the rows
      // lack, before the alignment rebuilds the keys.
      spostamento(270109, QStringLiteral("Chiavi numerate di totali e dettagli quantità"), SpostaChiaviNumerate),
      datato(270115, QStringLiteral("20270115_update.sql"),
             QStringLiteral("Un pagamento per chiave tra gli incassi da importare"), true),
      datato(270116, QStringLiteral("20270116_update.sql"), QStringLiteral("Righe dei documenti importati"), true),
  };
}

QStringList TabelleAreaUtente() { return {QStringLiteral("FVClienti")}; }

void AggiungiColonneAreaUtente(TXDatabase& db, const QString& tabella) {
  const DictionaryFolders folders = DictionaryFoldersOf(db);
  if (folders.standard.isEmpty() || folders.custom.isEmpty()) return;
  const QString estensione = FindDictionaryFile(folders, tabella, QStringLiteral(".deftx"));
  if (estensione.isEmpty() || !TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(db, 0, tabella)) return;
  TXTabellaDef def;
  if (!def.Apri(FindDictionaryFile(folders, tabella, QStringLiteral(".deft")), estensione))
    throw XException(QStringLiteral("Estensione della tabella %1 non valida: %2").arg(tabella, estensione));
  static const QRegularExpression semplice(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  for (const QString& nome : def.CampiAreaUT().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (!semplice.match(nome).hasMatch())
      throw XException(QStringLiteral("Nome di campo non valido nell'estensione di %1: %2").arg(tabella, nome));
    if (TFTavoDMDBFunzioni::TestEsistenzaColonna(db, tabella, nome)) continue;
    db.ExecSQL(QStringLiteral("ALTER TABLE %1 %2 %3 %4")
                   .arg(tabella,
                        db.TipoDataBase() == tdbSQLServer ? QStringLiteral("ADD") : QStringLiteral("ADD COLUMN"), nome,
                        SchemaColumnType(*def.GetCampo(nome), db.TipoDataBase())));
  }
}

namespace {
// The customer's own fields of the agents' tables, at every upgrade: an
// extension file added later gets its columns at the next one.
const bool kAggiornamentoAreaUtente =
    RegistraAggiornamentoDitta({QStringLiteral("campi utente delle tabelle agenti"), [](TXDatabase& db) {
                                  for (const QString& tabella : TabelleAreaUtente())
                                    AggiungiColonneAreaUtente(db, tabella);
                                }});
}  // namespace

QList<TXzqvPassoNumerato> TXzqvDMDBUpdate::PassiNumeratiConcentratore(TTipoDataBase k) {
  QList<TXzqvPassoNumerato> out;
  out << passo(1, 2, QStringLiteral("Listino Def. Agenti"),
               {script(QStringLiteral("20190000_update.sql")),
                campo(QStringLiteral("FVCDispositivi"), QStringLiteral("IdListino"), 3)});
  out << passo(2, 0, QStringLiteral("Campi Scadenze/Partita iva"),
               widen(k, QStringLiteral("FVCScadenze"), QStringLiteral("NumDocumento"), 20) +
                   widen(k, QStringLiteral("FVCIncassi"), QStringLiteral("NumDocumento"), 20) +
                   widen(k, QStringLiteral("FVCClienti"), QStringLiteral("IdCap"), 10) +
                   widen(k, QStringLiteral("FVCClienti"), QStringLiteral("PartitaIva"), 30) +
                   widen(k, QStringLiteral("FVCContatti"), QStringLiteral("IdCap"), 10) +
                   widen(k, QStringLiteral("FVCAgenti"), QStringLiteral("IdCap"), 10));
  out << passo(3, 0, QStringLiteral("Campi EmailPEC"),
               addColumn(k, QStringLiteral("FVCClienti"), QStringLiteral("EMailPEC"), kTesto80, {}, false));
  out << passo(4, 0, QStringLiteral("Campi IdPorto Testata"),
               addColumn(k, QStringLiteral("FVCDocumentiT"), QStringLiteral("IdPorto"), kTesto3, {}, false));
  out << passo(5, 0, QStringLiteral("Campi default Agenti"),
               addColumn(k, QStringLiteral("FVCDispositivi"), QStringLiteral("IdPagamento"), kTesto3, {}, false) +
                   addColumn(k, QStringLiteral("FVCDispositivi"), QStringLiteral("IdLingua"), kIntero, {}, false));
  out << passo(
      6, 0, QStringLiteral("25-07-2019 IdPorto Cliente"),
      addColumn(k, QStringLiteral("FVCClienti"), QStringLiteral("IdPorto"), kTesto3, QStringLiteral("N''"), true));
  out << passo(7, 0, QStringLiteral("09-12-2019 Documenti NumRiga"),
               numRigaInt(k, QStringLiteral("FVCDocumentiR")) +
                   widen(k, QStringLiteral("FVCClienti"), QStringLiteral("Email"), 80));
  out << passo(8, 0, QStringLiteral("Nuova campo GG Tolleranza su cliente"),
               addColumn(k, QStringLiteral("FVCClienti"), QStringLiteral("GiorniTolleranzaScad"), kSmallint,
                         QStringLiteral("0"), true));
  out << passo(9, 0, QStringLiteral("Dati Configurazione Agente"), {script(QStringLiteral("20200130_update.SQL"))});
  out << passo(10, 0, QStringLiteral("Update Funzioni DB Ditta - funzione scadenziario clienti"),
               {script(QStringLiteral("20200207_update.SQL"))});
  out << passo(11, 0, QStringLiteral("Update Funzioni DB Ditta - funzione reverse charge"),
               QList<Azione>{script(QStringLiteral("20200830_update.SQL"))} +
                   widen(k, QStringLiteral("FVCClienti"), QStringLiteral("EMail"), 80));
  out << passo(
      12, 0, QStringLiteral("Update Funzioni DB Ditta - firma Documento"),
      addColumn(k, QStringLiteral("FVCDocumentiT"), QStringLiteral("Firma"), kImmagine, QStringLiteral("NULL"), false));
  return out;
}

QList<TXzqvPassoDatato> TXzqvDMDBUpdate::PassiDatatiConcentratore() {
  return {
      datato(201010, QStringLiteral("20201010_update.SQL"), QStringLiteral("Tipologie Stampanti/Kit"), false),
      datato(201011, QStringLiteral("20201111_update.SQL"), QStringLiteral("Gestione Selezione Multipla Catalogo"),
             false),
      datato(210115, QString(), QStringLiteral("nuovo anno"), false),
      datato(210831, QStringLiteral("20210831_update.sql"), QStringLiteral("Gestione Listini come ZT4"), true),
      datato(220630, QStringLiteral("20220630_update.sql"), QStringLiteral("Gestione Listini-2 come ZT4"), true),
      datato(220720, QStringLiteral("20220720_update.sql"), QStringLiteral("Gestione Listini-3 come ZT4"), true),
      datato(231001, QStringLiteral("20231001_update.sql"), QStringLiteral("Gestione kit come ZT4"), true),
      datato(231108, QStringLiteral("20231108_update.sql"), QStringLiteral("Data Ultimo Import Agente"), true),
      datato(240202, QStringLiteral("20240202_update.sql"), QStringLiteral("Log Import/Export"), true),
      datato(240301, QStringLiteral("20240301_update.sql"), QStringLiteral("salva file"), true),
      datato(240307, QStringLiteral("20240307_update.sql"), QStringLiteral("testo email"), true),
      datato(240326, QStringLiteral("20240326_update.sql"), QStringLiteral("gestione automezzo"), true),
      datato(240612, QStringLiteral("20240612_update.sql"), QStringLiteral("Articoli Um-Doc"), true),
      datato(261224, QStringLiteral("20261224_update.sql"), QStringLiteral("Password dispositivi come hash"), true),
  };
}

bool TXzqvDMDBUpdate::UpdateDBDitta() {
  return UpdateDBDitta(TFTavoDMDBFunzioni::Connessione(QStringLiteral("GlobalDatabase")));
}

void TXzqvDMDBUpdate::UpdateDBConcentratore(const QString& connessione) {
  UpdateDBConcentratore(TFTavoDMDBFunzioni::Connessione(connessione));
}

bool TXzqvDMDBUpdate::InstallazioneBase(TXDatabase& db) {
  const QString folder = CartellaScriptDitta();
  auto load = [&](const QString& name) {
    const QString path = TFTavoDMDBFunzioni::TrovaFile(folder, name);
    if (path.isEmpty()) throw XException(QStringLiteral("Impossibile caricare lo script ") + folder + name);
    return TFTavoDMDBFunzioni::CaricaScript(path);
  };
  db.StartWriteTransaction();
  try {
    for (const QString& name :
         {QStringLiteral("00_TavoServer_TabelleServer.sql"), QStringLiteral("01_TavoServer_OggettiServer.sql")}) {
      const QStringList lines = load(name);
      if (!lines.isEmpty()) TFTavoDMDBFunzioni::EseguiScript(db, lines);
    }
    db.Commit();
  } catch (...) {
    if (db.InTransaction()) db.Rollback();
    throw;
  }
  if (db.InTransaction()) {
    db.Rollback();
    return false;
  }
  return true;
}

namespace {

// The messages of one dictionary alignment, as warnings of the run.
void MostraAvvisi(TXDatabase& db, const QStringList& avvisi) {
  for (const QString& a : avvisi)
    MostraMessaggio(QStringLiteral("Aggiornamento del database %1: %2").arg(db.LogicalDatabase(), a), mtWarning,
                    {mbOK});
}

std::function<void(const QString&)>& PuntoDiPausa() {
  static std::function<void(const QString&)> punto;
  return punto;
}

void Pausa(const QString& punto) {
  if (PuntoDiPausa()) PuntoDiPausa()(punto);
}

}  // namespace

void TXzqvDMDBUpdate::SetPuntoDiPausa(std::function<void(const QString&)> punto) { PuntoDiPausa() = std::move(punto); }

// Runs an upgrade phase whose failure is shown, counted and retried next time.
bool TXzqvDMDBUpdate::Fase(TXDatabase& db, const QString& descrizione, const std::function<void()>& esegui) {
  try {
    esegui();
    return true;
  } catch (const std::exception& e) {
    Fallito(descrizione);
    MostraMessaggio(QStringLiteral("Aggiornamento del database %1: passo \"%2\" non riuscito, verrà ripetuto al "
                                   "prossimo aggiornamento.\n%3")
                        .arg(db.LogicalDatabase(), descrizione, MessaggioDi(e)),
                    mtWarning, {mbOK});
    return false;
  }
}

void TXzqvDMDBUpdate::Fallito(const QString& descrizione) {
  if (!falliti_.contains(descrizione)) falliti_ << descrizione;
}

QString TXzqvDMDBUpdate::Riepilogo(const QString& database) const {
  if (falliti_.isEmpty()) return {};
  return QStringLiteral(
             "Aggiornamento del database %1 non completato (%2): nessun dispositivo è stato riallineato; "
             "eliminare la causa indicata nei messaggi precedenti e rilanciare il programma, che completerà "
             "l'aggiornamento.")
      .arg(database, falliti_.join(QStringLiteral(", ")));
}

bool TXzqvDMDBUpdate::UpdateDBDitta(TXDatabase& ditta) {
  falliti_.clear();
  const DictionaryFolders folders = DictionaryFoldersOf(ditta);
  // With a dictionary, only a company's database (its Ditta table): another
  // one (a login database, an empty file) is refused as it is.
  if (!folders.standard.isEmpty() && !TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(ditta, 0, QStringLiteral("Ditta"))) {
    const QString nome =
        ditta.TipoDataBase() == tdbSQLite ? ditta.ParamValue(QStringLiteral("DataBase")) : ditta.LogicalDatabase();
    throw XException(QStringLiteral("Il database %1 non è il database di una ditta: non è stato modificato. "
                                    "Controllare i parametri della ditta nel database di accesso.")
                         .arg(nome));
  }
  const QString tabelle = QStringLiteral("tabelle del dizionario dati");
  // The dictionary's missing tables first: the agents' scripts make views
  // over them. Columns wait until the steps that move data have seen the
  // tables as the earlier release left them.
  Fase(ditta, tabelle, [&] {
    const TXEsitoAllineamento esito = AllineaSchemaDizionario(ditta, folders, QString::fromLatin1(kSchemaDitta), false);
    MostraAvvisi(ditta, esito.avvisi);
    if (!esito.avvisi.isEmpty()) Fallito(tabelle);
  });
  Pausa(QStringLiteral("aggiornamento tabelle"));
  if (!TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(ditta, 0, kTabellaBase)) {
    if (!InstallazioneBase(ditta)) {
      Fallito(QStringLiteral("installazione di base"));
      return false;
    }
  }
  EseguiPassi(ditta, CartellaScriptDitta(), PassiNumeratiDitta(ditta.TipoDataBase()), PassiDatatiDitta());
  Pausa(QStringLiteral("aggiornamento passi"));
  // The system views are dropped (the renames of the other modules' steps
  // must not meet one of an older form), the other modules' steps run, the
  // dictionary's columns, keys and indexes are aligned and the views made
  // again, all in one transaction: a run killed or failed on the way leaves
  // the views it found, which the company initialisation reads.
  const QString colonne = QStringLiteral("colonne e indici del dizionario dati");
  const QString viste = QStringLiteral("viste e procedure");
  Fase(ditta, viste, [&] {
    ditta.StartWriteTransaction();
    try {
      if (!folders.standard.isEmpty() && OggettiDatabaseDaAggiornare(ditta)) EliminaVisteSistema(ditta);
      Pausa(QStringLiteral("aggiornamento viste eliminate"));
      // A failed step of another module is shown and runs again at the
      // next upgrade; the others go on.
      for (const TAggiornamentoDitta& passo : AggiornamentiDitta()) {
        QString errore;
        if (!ditta.RunIgnoringErrors([&] { passo.esegui(ditta); }, &errore)) {
          Fallito(passo.descrizione);
          MostraMessaggio(QStringLiteral("Aggiornamento del database %1: passo \"%2\" non riuscito, verrà ripetuto al "
                                         "prossimo aggiornamento.\n%3")
                              .arg(ditta.LogicalDatabase(), passo.descrizione, errore),
                          mtWarning, {mbOK});
        }
      }
      // Every column, key and index the dictionary has and the database
      // lacks; then the views and procedures of the system scripts, which
      // stand on the dictionary's tables (none without it).
      // What cannot be brought up (rows that break a changed key) raises:
      // nothing of the transaction stays.
      const TXEsitoAllineamento esito =
          AllineaSchemaDizionario(ditta, folders, QString::fromLatin1(kSchemaDitta), true);
      MostraAvvisi(ditta, esito.avvisi);
      if (!esito.avvisi.isEmpty()) Fallito(colonne);
      Pausa(QStringLiteral("aggiornamento colonne"));
      if (!folders.standard.isEmpty()) AggiornaOggettiDatabase(ditta);
      Pausa(QStringLiteral("aggiornamento viste"));
      ditta.Commit();
    } catch (...) {
      if (ditta.InTransaction()) ditta.Rollback();
      throw;
    }
  });
  return falliti_.isEmpty();
}

bool TXzqvDMDBUpdate::EDatabaseLogin(TXDatabase& db) {
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  return schema.HaTabella(QStringLiteral("Utenti")) && schema.HaTabella(QStringLiteral("Ditte")) &&
         !schema.HaTabella(kTabellaBase);
}

void TXzqvDMDBUpdate::UpdateDBLogin(TXDatabase& login, const DictionaryFolders& folders) {
  falliti_.clear();
  // Only a login database: given a company's or an empty one, nothing is
  // made in it.
  if (!EDatabaseLogin(login)) {
    const QString nome =
        login.TipoDataBase() == tdbSQLite ? login.ParamValue(QStringLiteral("DataBase")) : login.LogicalDatabase();
    throw XException(QStringLiteral("Il database %1 indicato come database di accesso non è un database di accesso: "
                                    "non è stato modificato. Indicare il database di accesso nella configurazione.")
                         .arg(nome));
  }
  Fase(login, QStringLiteral("tabelle del dizionario dati"), [&] {
    MostraAvvisi(login, AllineaSchemaDizionario(login, folders, QString::fromLatin1(kSchemaLogin), true).avvisi);
  });
  // The routines a fresh login database gets from the system scripts.
  Fase(login, QStringLiteral("procedure di sistema"), [&] { AggiornaOggettiSistema(login); });
}

void TXzqvDMDBUpdate::UpdateDBConcentratore(TXDatabase& concentratore) {
  falliti_.clear();
  EseguiPassi(concentratore, CartellaScriptConcentratore(), PassiNumeratiConcentratore(concentratore.TipoDataBase()),
              PassiDatatiConcentratore());
  // The concentrator has no descriptors: its tables are those of the
  // creation script (the company's own, else the common one), which a
  // concentrator of an earlier release may lack in part.
  QString mobile = QString(cartellaCustom_).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!mobile.isEmpty() && !mobile.endsWith(QLatin1Char('/'))) mobile += QLatin1Char('/');
  mobile += QStringLiteral("Mobile/");
  QString script;
  if (!concentratore.CodiceDitta().isEmpty())
    script = TFTavoDMDBFunzioni::TrovaFile(
        mobile, concentratore.CodiceDitta() + QStringLiteral("_TavoServer_DBConcentratore.sql"));
  if (script.isEmpty())
    script = TFTavoDMDBFunzioni::TrovaFile(mobile, QStringLiteral("TavoServer_DBConcentratore.sql"));
  if (script.isEmpty()) return;
  Fase(concentratore, QStringLiteral("tabelle dello script di creazione"), [&] {
    MostraAvvisi(concentratore, AllineaSchemaScript(concentratore, TFTavoDMDBFunzioni::CaricaScript(script)).avvisi);
  });
}

void TXzqvDMDBUpdate::EseguiPassi(TXDatabase& db, const QString& cartella, const QList<TXzqvPassoNumerato>& numerati,
                                  const QList<TXzqvPassoDatato>& datati) {
  // A step that fails is reported and not recorded, so that it runs again
  // at the next upgrade.
  auto segnala = [&](int codice, const QString& ds, const QString& motivo) {
    Fallito(QStringLiteral("passo %1").arg(codice));
    MostraMessaggio(QStringLiteral("Aggiornamento del database %1: passo %2 (%3) non riuscito, verrà ripetuto al "
                                   "prossimo aggiornamento.%4")
                        .arg(db.LogicalDatabase())
                        .arg(codice)
                        .arg(ds.trimmed(), motivo.isEmpty() ? QString() : QStringLiteral("\n") + motivo),
                    mtWarning, {mbOK});
  };
  // Raises on failure: the step's transaction goes back whole.
  auto script = [&](const QString& nome) {
    if (TFTavoDMDBFunzioni::TrovaFile(cartella, nome).isEmpty())
      throw XException(QStringLiteral("Script non trovato: ") + cartella + nome);
    if (!TFTavoDMDBFunzioni::CreazioneOggettoDB(db, cartella, nome))
      throw XException(QStringLiteral("Errori nello script ") + nome);
  };
  // One step, its row written in the same transaction: a run killed or
  // failed in the middle leaves neither the step's changes nor its row.
  auto passo = [&](int codice, const QString& ds, const std::function<void()>& corpo) {
    TRTavoVersione v;
    v.IdModulo = kModulo;
    v.IdVersione = codice;
    v.DsVersione = ds;
    v.Data = QDateTime::currentDateTime();
    QString motivo;
    db.StartWriteTransaction();
    try {
      corpo();
      db.ExecSQL(QStringLiteral("INSERT INTO TavoVersione ( IdModulo, IdVersione, DsVersione, Data ) "
                                "VALUES ( :IdModulo, :IdVersione, :DsVersione, :Data )"),
                 {{QStringLiteral("IdModulo"), v.IdModulo},
                  {QStringLiteral("IdVersione"), v.IdVersione},
                  {QStringLiteral("DsVersione"), v.DsVersione.left(TFTavoDMDBFunzioni::kLunghezzaDsVersione)},
                  {QStringLiteral("Data"), v.Data}});
      Pausa(QStringLiteral("aggiornamento passo %1").arg(codice));
      db.Commit();
      return true;
    } catch (const std::exception& e) {
      if (db.InTransaction()) db.Rollback();
      motivo = MessaggioDi(e);
    }
    segnala(codice, ds, motivo);
    return false;
  };
  TRTavoVersione v = TFTavoDMDBFunzioni::RecuperaVersione(db, kModulo);
  for (const TXzqvPassoNumerato& p : numerati) {
    if (v.IdVersione > p.finoA) continue;
    const int numero = p.versioneFissa != 0 ? p.versioneFissa : v.IdVersione + 1;
    const bool ok = passo(numero, p.dsVersione, [&] {
      for (const TXzqvAzioneUpdate& a : p.azioni) {
        // A column that exists already (a base table of this release has
        // it): its statements are done.
        if (!a.seMancaColonna.isEmpty() &&
            TFTavoDMDBFunzioni::TestEsistenzaColonna(db, a.seMancaTabella, a.seMancaColonna))
          continue;
        switch (a.tipo) {
          case TXzqvAzioneUpdate::Script: script(a.testo); break;
          case TXzqvAzioneUpdate::Istruzione: db.ExecSQL(a.testo); break;
          case TXzqvAzioneUpdate::Campo: TFTavoDMDBFunzioni::AggiornoCampo(db, a.campo); break;
        }
      }
    });
    // The later steps, numbered or dated, build on this one.
    if (!ok) return;
    v.IdVersione = numero;
  }
  for (const TXzqvPassoDatato& p : datati) {
    // Done only by its own row: the script skips the columns that exist.
    if (TFTavoDMDBFunzioni::TestVersione(db, kModulo, p.codice)) continue;
    passo(p.codice, p.dsVersione, [&] {
      if (!p.script.isEmpty()) script(p.script);
      if (p.spostamentoDati) p.spostamentoDati(db);
    });
  }
}
