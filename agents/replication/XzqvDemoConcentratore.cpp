#include "agents/replication/XzqvDemoConcentratore.h"

#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "framework/data/XReservations.h"
#include "framework/data/XSystemScripts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool sqlite(const TXDatabase& db) { return db.TipoDataBase() == tdbSQLite || db.TipoDataBase() == tdbLocale; }

QString text(const TXDatabase& db) { return sqlite(db) ? QStringLiteral("TEXT COLLATE NOCASE") : QStringLiteral("citext"); }
QString amount(const TXDatabase& db) { return sqlite(db) ? QStringLiteral("DECIMAL(19,6)") : QStringLiteral("numeric(19,6)"); }

void createIfMissing(TXDatabase& db, const QString& table, const QString& columns) {
  if (TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(db, 0, table)) return;
  QString body = columns;
  body.replace(QStringLiteral("{T}"), text(db)).replace(QStringLiteral("{A}"), amount(db));
  db.ExecSQL(QStringLiteral("CREATE TABLE %1 ( %2 )").arg(table, body));
}

void insert(TXDatabase& db, const QString& table, const QVariantMap& row) {
  QStringList names, marks;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    names << it.key();
    marks << QLatin1Char(':') + it.key();
  }
  db.ExecSQL(QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 )").arg(table, names.join(QStringLiteral(", ")),
                                                                     marks.join(QStringLiteral(", "))),
             row);
}

// The configuration value of an item: the demo answers a fixed text per
// name, one of them with an apostrophe.
QString valoreDemo(const QString& a, const QString& b, const QString& c) {
  if (c.compare(QLatin1String("Messaggio"), Qt::CaseInsensitive) == 0) return QStringLiteral("Buongiorno, l'agenda è aggiornata");
  return a + QLatin1Char('.') + b + QLatin1Char('.') + c;
}

}  // namespace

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

void TXDemoConcentratore::RegistraProcedureSQLite() {
  static const bool registered = [] {
    RegisterSqliteProcedure(kFunzioneConfigurazione, [](TXDatabase&, const QStringList& a) {
      XProcedureResult r;
      r.columns = QStringList{QStringLiteral("Valore")};
      r.rows.append(QVariantList{valoreDemo(a.value(0), a.value(1), a.value(2))});
      return r;
    });
    RegisterSqliteProcedure(kProceduraZT4, [](TXDatabase& db, const QStringList&) {
      db.ExecSQL(QStringLiteral("DELETE FROM Configurazioni WHERE Modulo = 'SPZT' AND NumConfig = '01'"));
      db.ExecSQL(QStringLiteral("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SPZT', '01', :Ora )"),
                 {{QStringLiteral("Ora"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
      return XProcedureResult{};
    });
    return true;
  }();
  (void)registered;
}

void TXDemoConcentratore::ConfiguraConcentratore(const TXDatabase& ditta, TXDatabase& conc, const QString& nome) {
  conc.SetTipoDataBase(ditta.TipoDataBase());
  conc.SetParams(ditta.Params());
  conc.SetCodiceDitta(ditta.CodiceDitta());
  if (sqlite(ditta)) {
    const QFileInfo company(ditta.ParamValue(QStringLiteral("DataBase")));
    conc.SetParamValue(QStringLiteral("DataBase"), company.absolutePath() + QLatin1Char('/') + nome + QStringLiteral(".sqlite"));
  } else {
    conc.SetParametro(tpDatabase, ditta.TipoDataBase() == tdbPostgreSQL ? nome.toLower() : nome);
  }
}

void TXDemoConcentratore::Crea(TXDatabase& ditta, const QString& cartellaCustom, const QString& nome,
                               const QString& cartellaDati) {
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
  for (const char* needed : {"Ditta", "Configurazioni", "Clienti", "Articoli"}) {
    if (!TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(z, 0, QLatin1String(needed)))
      throw XException(QStringLiteral("La ditta non ha la tabella ") + QLatin1String(needed) + QStringLiteral(": creare prima la ditta DEMO."));
  }

  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(custom);
  update.UpdateDBDitta(z);
  if (z.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVDispositivi")).toInt() > 0) {
    throw XException(QStringLiteral("La ditta ha già dei dispositivi: i dati dimostrativi non vengono caricati."));
  }

  // The articles and customers as the concentrator names their columns.
  for (const char* view : {"vFVTavoDemoArticoli", "vFVTavoDemoClienti"})
    z.ExecSQL(QStringLiteral("DROP VIEW IF EXISTS ") + QLatin1String(view));
  // The company's article and customer codes and unit, as its schema names them.
  auto column = [&](const QString& table, const QStringList& names) {
    for (const QString& n : names)
      if (TFTavoDMDBFunzioni::TestEsistenzaColonna(z, table, n)) return n;
    throw XException(QStringLiteral("Colonna ") + names.first() + QStringLiteral(" non trovata in tabella ") + table + QLatin1Char('!'));
  };
  const QString codice = column(QStringLiteral("Articoli"), {QStringLiteral("IdProdotto"), QStringLiteral("IdArticolo")});
  const QString um = column(QStringLiteral("Articoli"), {QStringLiteral("IdUm1"), QStringLiteral("IdUm"), QStringLiteral("UnitaMisura")});
  const QString descrizione = column(QStringLiteral("Articoli"), {QStringLiteral("DsProdotto"), QStringLiteral("Descrizione")});
  z.ExecSQL(QStringLiteral("CREATE VIEW vFVTavoDemoArticoli AS SELECT A.%1 AS IdProdotto, A.%3 AS DsProdotto, "
                           "A.%2 AS IdUm, A.Prezzo, A.CodiceBarre FROM Articoli A")
                .arg(codice, um, descrizione));
  const QString cliente = column(QStringLiteral("Clienti"), {QStringLiteral("IdConto"), QStringLiteral("IdCliente")});
  z.ExecSQL(QStringLiteral("CREATE VIEW vFVTavoDemoClienti AS SELECT CAST( 'CL' AS varchar(2) ) AS IdContoTp, C.%1 AS IdConto, "
                           "F.IdDestinazione, C.RagioneSociale, C.Localita FROM Clienti C INNER JOIN FVClienti F "
                           "ON F.IdConto = C.%1 AND F.IdDestinazione = 0")
                .arg(cliente));
  if (z.TipoDataBase() == tdbPostgreSQL) {
    z.ExecSQL(QStringLiteral("CREATE OR REPLACE FUNCTION %1( a text, b text, c text ) RETURNS text AS $$ "
                             "SELECT CASE WHEN lower( c ) = 'messaggio' THEN 'Buongiorno, l''agenda è aggiornata' "
                             "ELSE a || '.' || b || '.' || c END $$ LANGUAGE sql")
                  .arg(kFunzioneConfigurazione));
    z.ExecSQL(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS integer AS $$ BEGIN "
                             "DELETE FROM Configurazioni WHERE Modulo = 'SPZT' AND NumConfig = '01'; "
                             "INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SPZT', '01', "
                             "to_char( localtimestamp, 'YYYY-MM-DD\"T\"HH24:MI:SS' ) ); RETURN 0; END $$ LANGUAGE plpgsql")
                  .arg(kProceduraZT4));
  }

  const QString codiceDitta = z.CodiceDitta().isEmpty() ? QStringLiteral("DEMO") : z.CodiceDitta();
  z.ExecSQL(QStringLiteral("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'"));
  insert(z, QStringLiteral("Configurazioni"),
         {{QStringLiteral("Modulo"), QStringLiteral("SFVB")},
          {QStringLiteral("NumConfig"), QStringLiteral("01")},
          {QStringLiteral("Opzioni"), QStringLiteral("DBtransito=") + nome +
                                             QStringLiteral("\r\nFlStorico=1\r\nFlFrequenti=0\r\nFlGestioneGiriVisita=0\r\n")}});
  if (z.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Ditta WHERE IdDitta = :D"), {{QStringLiteral("D"), codiceDitta}}).toInt() == 0)
    insert(z, QStringLiteral("Ditta"), {{QStringLiteral("IdDitta"), codiceDitta}, {QStringLiteral("RagioneSociale"), QStringLiteral("Ditta dimostrativa S.r.l.")}});

  for (const auto& [id, ds] : {std::pair{"A1", "Rossi Mario"}, std::pair{"A2", "Bianchi Luca"}, std::pair{"A3", "Verdi Anna"}}) {
    if (z.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Agenti WHERE IdAgente = :A"), {{QStringLiteral("A"), QString::fromLatin1(id)}}).toInt() == 0)
      insert(z, QStringLiteral("Agenti"), {{QStringLiteral("IdAgente"), QString::fromLatin1(id)}, {QStringLiteral("DsAgente"), QString::fromUtf8(ds)}});
  }
  // The agents module's rows: devices, agents, article lists, printers, layouts.
  ApplicaCartellaSQL(z, cartellaDati.isEmpty() ? QStringLiteral(TAVO_DEMO_AGENTI_DIR) : cartellaDati);
  if (z.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = 'C0001' AND IdDestinazione = 1")).toInt() == 0)
    insert(z, QStringLiteral("Destinazioni"), {{QStringLiteral("IdContoTp"), QStringLiteral("CL")}, {QStringLiteral("IdConto"), QStringLiteral("C0001")},
                                               {QStringLiteral("IdDestinazione"), 1}, {QStringLiteral("RagioneSociale"), QStringLiteral("Bar Centrale - magazzino")}});
  // The concentrator.
  z.CreaDatabaseLogico(nome);
  TXDatabase c;
  ConfiguraConcentratore(z, c, nome);
  if (sqlite(c)) QFile::remove(c.ParamValue(QStringLiteral("DataBase")));
  c.Open();
  TFTavoDMDBFunzioni::EseguiScriptCreazione(c, TFTavoDMDBFunzioni::CaricaScript(
                                                   TFTavoDMDBFunzioni::TrovaFile(custom + QStringLiteral("Mobile/"), QStringLiteral("TavoServer_DBConcentratore.sql"))));
  update.UpdateDBConcentratore(c);
  const QList<std::tuple<const char*, const char*, int>> conc{{"001", "A1", 1}, {"002", "A2", 0}, {"003", "A3", 0}, {"009", "A9", 1}};
  for (const auto& [id, agente, pendenti] : conc) {
    insert(c, QStringLiteral("FVCDispositivi"), {{QStringLiteral("IdDispositivo"), QString::fromLatin1(id)},
                                                 {QStringLiteral("IdAgente"), QString::fromLatin1(agente)},
                                                 {QStringLiteral("FlDatiDispositivoModificati"), pendenti},
                                                 {QStringLiteral("FlDatiZT4Modificati"), 0},
                                                 {QStringLiteral("FlTrasferimentoInCorso"), 0}});
  }
  const QDateTime oggi(QDate::currentDate(), QTime(0, 0));
  // 001: one order of two rows, the first with one lot detail; 002 and the
  // vanished 009 have one order each.
  for (const char* dev : {"001", "002", "009"}) {
    const QString d = QString::fromLatin1(dev);
    insert(c, QStringLiteral("FVCDocumentiT"), {{QStringLiteral("IdDispositivo"), d}, {QStringLiteral("KDocumentoT"), 1},
                                                {QStringLiteral("FlTipoDocumento"), 2}, {QStringLiteral("Numero"), 15},
                                                {QStringLiteral("Anno"), oggi.date().year()}, {QStringLiteral("DataDocumento"), oggi},
                                                {QStringLiteral("IdCliente"), QStringLiteral("C0001")}, {QStringLiteral("IdClienteTp"), QStringLiteral("CL")},
                                                {QStringLiteral("TotDocumento"), QStringLiteral("12.35")},
                                                {QStringLiteral("Firma"), QByteArray("firma-") + dev}});
    insert(c, QStringLiteral("FVCDocumentiR"), {{QStringLiteral("IdDispositivo"), d}, {QStringLiteral("KDocumentoT"), 1}, {QStringLiteral("KDocumentoR"), 1},
                                                {QStringLiteral("NumRiga"), 1}, {QStringLiteral("IdProdotto"), QStringLiteral("VIT-M6X20")},
                                                {QStringLiteral("Quantita"), 6}, {QStringLiteral("Prezzo"), QStringLiteral("0.35")}});
    if (d != QLatin1String("001")) continue;
    insert(c, QStringLiteral("FVCDocumentiR"), {{QStringLiteral("IdDispositivo"), d}, {QStringLiteral("KDocumentoT"), 1}, {QStringLiteral("KDocumentoR"), 2},
                                                {QStringLiteral("NumRiga"), 2}, {QStringLiteral("IdProdotto"), QStringLiteral("DAD-M6")},
                                                {QStringLiteral("Quantita"), 1}, {QStringLiteral("Prezzo"), QStringLiteral("10.25")}});
    insert(c, QStringLiteral("FVCDocumentiD"), {{QStringLiteral("IdDispositivo"), d}, {QStringLiteral("KDocumentoR"), 1}, {QStringLiteral("KDocumentoD"), 1},
                                                {QStringLiteral("IdLotto"), QStringLiteral("L2024-07")}, {QStringLiteral("Quantita"), 6}});
    insert(c, QStringLiteral("FVCClienti"), {{QStringLiteral("IdDispositivo"), d}, {QStringLiteral("IdContoTp"), QStringLiteral("CN")},
                                             {QStringLiteral("IdConto"), QStringLiteral("N00001")}, {QStringLiteral("IdDestinazione"), 0},
                                             {QStringLiteral("RagioneSociale"), QStringLiteral("Nuovo cliente di prova")}, {QStringLiteral("FlModificato"), 1}});
    insert(c, QStringLiteral("FVCClienti"), {{QStringLiteral("IdDispositivo"), d}, {QStringLiteral("IdContoTp"), QStringLiteral("CL")},
                                             {QStringLiteral("IdConto"), QStringLiteral("C0002")}, {QStringLiteral("IdDestinazione"), 0},
                                             {QStringLiteral("RagioneSociale"), QStringLiteral("Alimentari Sole di Neri")}, {QStringLiteral("FlModificato"), 1}});
    insert(c, QStringLiteral("FVCIncassi"), {{QStringLiteral("IdDispositivo"), d}, {QStringLiteral("KIncasso"), 1}, {QStringLiteral("KIncassoDoc"), 1},
                                             {QStringLiteral("DataDocumento"), oggi}, {QStringLiteral("ImportoIncasso"), QStringLiteral("12.35")},
                                             {QStringLiteral("DsIncasso"), QStringLiteral("Incasso fattura 15")}});
  }
  insert(c, QStringLiteral("FVCArticoli"), {{QStringLiteral("IdDispositivo"), QStringLiteral("009")}, {QStringLiteral("IdProdotto"), QStringLiteral("VIT-M6X20")},
                                            {QStringLiteral("DsProdotto"), QStringLiteral("Vite TE M6x20 zincata")}});
  c.Close();

  const QString mobile = custom + QStringLiteral("Mobile/");
  QDir().mkpath(mobile);
  QFile f(mobile + QStringLiteral("TavoServer_ReplicaConcentratoreConfig.ini"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw XException(QStringLiteral("Impossibile scrivere il file di configurazione: ") + f.fileName());
  }
  f.write(TestoConfigurazione().toUtf8());
}
