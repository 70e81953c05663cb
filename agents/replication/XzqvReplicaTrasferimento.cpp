// Row transfer between the concentrator and the company database, the
// configuration tables and the stored procedures of the realignment.
#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KUTFunctions.h"

#include <QMap>
#include <QSet>
#include <optional>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kCampiAssenti = QStringLiteral("Nessun campo da inserire / aggiornare");

// PostgreSQL: a column the server fills itself (identity, generated, or a
// default that starts with nextval), which an INSERT must not name.
// pg_get_expr opens the table for every default it deparses, a dozen
// milliseconds for the receive's tables, so it runs only on the defaults
// that call nextval (function 1574) at all.
QString numeraPostgres() {
  return QStringLiteral(
      "( a.attidentity <> '' OR a.attgenerated <> '' OR ( d.adbin::text LIKE '%:funcid 1574 %' AND "
      "pg_get_expr( d.adbin, d.adrelid ) LIKE 'nextval%' ) ) ");
}

bool isPlainName(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(s).hasMatch();
}

// The kind of a column from its declared type: dates and times; texts
// without a length (text, ntext, citext, nvarchar(max), a bare varchar) are
// memos, whose difference counts a NULL as an empty text.
TXColonnaReplica::Tipo tipoDichiarato(const QString& declared) {
  QString t = declared.trimmed().toUpper();
  const int collate = t.indexOf(QLatin1String(" COLLATE"));
  if (collate >= 0) t = t.left(collate).trimmed();
  if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) return TXColonnaReplica::Data;
  static const QStringList memo{QStringLiteral("TEXT"),     QStringLiteral("NTEXT"),
                                QStringLiteral("CITEXT"),   QStringLiteral("CLOB"),
                                QStringLiteral("MEMO"),     QStringLiteral("VARCHAR"),
                                QStringLiteral("NVARCHAR"), QStringLiteral("CHARACTER VARYING")};
  if (memo.contains(t) || t.endsWith(QLatin1String("(MAX)"))) return TXColonnaReplica::Memo;
  return TXColonnaReplica::Semplice;
}

// The columns of a source with their kinds: from the server's catalogue for
// a plain table or view name of SQLite or PostgreSQL (one statement, in
// column order; *catalogo set), else from the probe's record.
QList<TXColonnaReplica> colonne(TXDatabase& db, const QString& sorgente, const QString& sql, bool* catalogo = nullptr) {
  if (catalogo) *catalogo = false;
  QList<TXColonnaReplica> out;
  QStringList ordine;
  QHash<QString, QString> declared;
  QSet<QString> identities;
  const bool plain = isPlainName(sorgente);
  const QVariantMap t{{QStringLiteral("t"), sorgente}};
  if ((db.TipoDataBase() == tdbSQLite || db.TipoDataBase() == tdbLocale) && plain) {
    QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT name, type, pk FROM pragma_table_info( :t, 'main' )"), t);
    QString pk;
    int pks = 0;
    while (q.next()) {
      ordine << q.value(0).toString();
      declared.insert(q.value(0).toString().toUpper(), q.value(1).toString());
      if (q.value(2).toInt() > 0) {
        ++pks;
        if (q.value(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
          pk = q.value(0).toString().toUpper();
      }
    }
    // Only an AUTOINCREMENT key numbers its rows by itself.
    if (pks == 1 && !pk.isEmpty() &&
        db.ScalarValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :t"), t)
            .toString()
            .contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) {
      identities.insert(pk);
    }
  } else if (db.TipoDataBase() == tdbPostgreSQL && plain) {
    QSqlQuery q =
        db.ExecSQL(QStringLiteral("SELECT a.attname, format_type( a.atttypid, a.atttypmod ), ") + numeraPostgres() +
                       QStringLiteral("FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid "
                                      "AND d.adnum = a.attnum WHERE a.attrelid = to_regclass( :t ) AND a.attnum > 0 "
                                      "AND NOT a.attisdropped ORDER BY a.attnum"),
                   t);
    while (q.next()) {
      ordine << q.value(0).toString();
      declared.insert(q.value(0).toString().toUpper(), q.value(1).toString());
      if (q.value(2).toBool()) identities.insert(q.value(0).toString().toUpper());
    }
  } else if (db.TipoDataBase() == tdbSQLServer && plain) {
    QSqlQuery q = db.ExecSQL(
        QStringLiteral("SELECT c.name, CASE WHEN c.max_length = -1 THEN t.name + '(max)' ELSE t.name END, "
                       "c.is_identity FROM sys.columns c JOIN sys.types t ON t.user_type_id = c.user_type_id "
                       "WHERE c.object_id = OBJECT_ID( :t )"),
        t);
    while (q.next()) {
      declared.insert(q.value(0).toString().toUpper(), q.value(1).toString());
      if (q.value(2).toBool()) identities.insert(q.value(0).toString().toUpper());
    }
  }
  if (!ordine.isEmpty()) {
    if (catalogo) *catalogo = true;
    for (const QString& nome : ordine) {
      TXColonnaReplica c;
      c.nome = nome;
      c.tipo = tipoDichiarato(declared.value(nome.toUpper()));
      c.identita = identities.contains(nome.toUpper());
      out << c;
    }
    return out;
  }
  QSqlQuery q = db.ExecSQL(sql);
  const QSqlRecord rec = q.record();
  for (int i = 0; i < rec.count(); ++i) {
    TXColonnaReplica c;
    c.nome = rec.fieldName(i);
    const int id = rec.field(i).metaType().id();
    if (id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime) c.tipo = TXColonnaReplica::Data;
    const auto it = declared.constFind(c.nome.toUpper());
    if (it != declared.constEnd() && !it->isEmpty()) c.tipo = tipoDichiarato(*it);
    c.identita = identities.contains(c.nome.toUpper());
    out << c;
  }
  return out;
}

// PostgreSQL: the columns of several plain tables or views in one statement
// (the receive reads a dozen before its transaction); names the catalogue
// does not know are left out.
QHash<QString, QList<TXColonnaReplica>> colonnePostgres(TXDatabase& db, const QStringList& nomi) {
  QHash<QString, QList<TXColonnaReplica>> out;
  QStringList values;
  QSet<QString> seen;
  for (const QString& n : nomi) {
    if (!isPlainName(n) || seen.contains(n.toUpper())) continue;
    seen.insert(n.toUpper());
    values << QStringLiteral("( %1, %2 )").arg(XSqlDialect::StringLiteral(n)).arg(values.size());
  }
  if (values.isEmpty()) return out;
  QSqlQuery q = db.ExecSQL(
      QStringLiteral("SELECT n.nome, a.attname, format_type( a.atttypid, a.atttypmod ), ") + numeraPostgres() +
      QStringLiteral("FROM ( VALUES %1 ) AS n ( nome, ord ) JOIN pg_attribute a ON a.attrelid = to_regclass( n.nome ) "
                     "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                     "WHERE a.attnum > 0 AND NOT a.attisdropped ORDER BY n.ord, a.attnum")
          .arg(values.join(QStringLiteral(", "))));
  while (q.next()) {
    TXColonnaReplica c;
    c.nome = q.value(1).toString();
    c.tipo = tipoDichiarato(q.value(2).toString());
    c.identita = q.value(3).toBool();
    out[q.value(0).toString().toUpper()] << c;
  }
  return out;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

TXIstruzioniReplica TFXzqvAgentiDMReplica::istruzioni() const {
  return TXIstruzioniReplica(dbConcentratore_->TipoDataBase(), NomeDBZT4());
}

int TFXzqvAgentiDMReplica::esegui(const QString& sql) {
  QSqlQuery q = dbConcentratore_->ExecSQL(sql);
  return q.numRowsAffected();
}

void TFXzqvAgentiDMReplica::passo(TInfoDispositivo& info) {
  if (info.ProgressBar) info.ProgressBar->setValue(info.ProgressBar->value() + 1);
}

QList<TXColonnaReplica> TFXzqvAgentiDMReplica::colonneDi(TXDatabase& db, const QString& sorgente) {
  if (!ricezioneInCorso_) return colonne(db, sorgente, istruzioni().Sonda(sorgente));
  const QString key =
      (&db == dbConcentratore_.get() ? QStringLiteral("C:") : QStringLiteral("Z:")) + sorgente.toUpper();
  // A probe that failed before the transaction fails again in its place.
  const auto failed = erroriColonne_.constFind(key);
  if (failed != erroriColonne_.constEnd()) throw XException(*failed);
  auto it = colonneRicezione_.constFind(key);
  if (it == colonneRicezione_.constEnd()) {
    try {
      bool catalogo = false;
      it = colonneRicezione_.insert(key, colonne(db, sorgente, istruzioni().Sonda(sorgente), &catalogo));
      if (catalogo) colonneDalCatalogo_.insert(key);
    } catch (const std::exception& e) {
      erroriColonne_.insert(key, MessaggioDi(e));
      throw;
    }
  }
  return *it;
}

QHash<QString, QString> TFXzqvAgentiDMReplica::versioniSchema(TXDatabase& db, const QString& prefisso,
                                                              const QStringList& sorgenti) {
  QHash<QString, QString> out;
  QStringList nomi;
  for (const QString& t : sorgenti)
    if (isPlainName(t) && !nomi.contains(t, Qt::CaseInsensitive)) nomi << t;
  if (nomi.isEmpty()) return out;
  try {
    if (db.TipoDataBase() == tdbSQLite || db.TipoDataBase() == tdbLocale) {
      // The file's schema cookie: every change of its schema, by any
      // connection, counts it up. The columns are read from main only.
      const QString v = db.ScalarValue(QStringLiteral("PRAGMA main.schema_version")).toString();
      if (v.isEmpty()) return out;
      for (const QString& t : nomi) out.insert(prefisso + t.toUpper(), v);
    } else if (db.TipoDataBase() == tdbPostgreSQL) {
      // The table's oid (a table made again has a new one) and the row
      // versions (xmin) of its catalogue rows: any change of a column, its
      // type, name or default rewrites its pg_attribute row under a newer
      // transaction, which the sum shows. An unknown name has no version.
      QStringList values;
      for (const QString& t : nomi) values << QStringLiteral("( %1 )").arg(XSqlDialect::StringLiteral(t));
      QSqlQuery q = db.ExecSQL(
          QStringLiteral(
              "SELECT n.nome, c.oid::text || '/' || c.xmin::text || '/' || ( SELECT count(*) || '.' || "
              "sum( a.xmin::text::bigint ) FROM pg_attribute a WHERE a.attrelid = c.oid ) FROM ( VALUES %1 ) "
              "AS n ( nome ) JOIN pg_class c ON c.oid = to_regclass( n.nome )")
              .arg(values.join(QStringLiteral(", "))));
      while (q.next()) out.insert(prefisso + q.value(0).toString().toUpper(), q.value(1).toString());
    }
  } catch (const std::exception&) {
    out.clear();  // without versions everything is read again
  }
  return out;
}

void TFXzqvAgentiDMReplica::precaricaColonne(TXDatabase& db, const QString& sorgente) {
  try {
    colonneDi(db, sorgente);
  } catch (const std::exception&) {
    // Recorded: the step that needs the columns reports it.
  }
}

void TFXzqvAgentiDMReplica::ApriTabelle(const QString& tabellaConcentratore, const QString& sorgenteZT4) {
  colonneC_ = colonneDi(*dbConcentratore_, tabellaConcentratore);
  colonneO_ = colonneDi(*dbZT4_, sorgenteZT4);
}

QString TFXzqvAgentiDMReplica::ElencoCampiReplica(int modo, const QString& esclusi, const QString& alias1,
                                                  const QString& alias2, const QString& chiavi) const {
  return istruzioni().ElencoCampi(colonneC_, colonneO_, modo, esclusi, alias1, alias2, chiavi);
}

QString TFXzqvAgentiDMReplica::CondizioneJoinReplica(const QString& chiavi, const QString& alias1,
                                                     const QString& alias2) {
  return TXIstruzioniReplica::CondizioneJoin(chiavi, alias1, alias2);
}

void TFXzqvAgentiDMReplica::SegnalaDatiZT4Modificati(const QString& dispositivo) {
  esegui(istruzioni().SegnalaDatiZT4Modificati(dispositivo));
}

// --- receive ---

void TFXzqvAgentiDMReplica::ImportaTabellaConcentratore(const TInfoTab& tab, TInfoDispositivo& info) {
  try {
    const TXIstruzioniReplica s = istruzioni();
    const QString& conc = tab.TabellaConcentratore;
    QString filtro = tab.Filtro.trimmed();
    if (!pagamentiTenuti_.isEmpty() &&
        (sameName(conc, QStringLiteral("FVCIncassiDoc")) || sameName(conc, QStringLiteral("FVCIncassi")))) {
      filtro = filtro.isEmpty() ? pagamentiTenuti_
                                : QStringLiteral("( ") + filtro + QStringLiteral(" ) AND ") + pagamentiTenuti_;
    }
    ApriTabelle(conc, tab.TabellaZT4);
    const QString cols = ElencoCampiReplica(0, TXReplicaConfig::IncorniciaEsclusi(tab.EscludiCampi), {}, {}, {});
    if (cols.isEmpty()) throw XException(QStringLiteral("Nessun campo da inserire"));
    esegui(s.CopiaRicezione(conc, tab.TabellaZT4, cols, info.IdDispositivo, filtro));
    pausa(QStringLiteral("copia ") + conc);
    if (sameName(conc, QStringLiteral("FVCDocumentiT"))) esegui(s.CopiaFirme(conc, tab.TabellaZT4));
    // Only the rows copied leave (the same filter, the same transaction).
    if (sameName(conc, QStringLiteral("FVCClienti"))) {
      esegui(s.EliminaClientiNuovi(conc, info.IdDispositivo, filtro));
      esegui(s.AzzeraClientiModificati(conc, info.IdDispositivo, filtro));
    } else {
      esegui(s.EliminaRicevuti(conc, info.IdDispositivo, filtro));
    }
  } catch (const XException&) {
    throw;  // the server's code stays with it (a serialisation failure is retried)
  } catch (const std::exception& e) {
    throw XException(MessaggioDi(e));
  }
}

bool TFXzqvAgentiDMReplica::AggiungiRigaLog(TInfoDispositivo& info, const QSqlRecord& riga, const QString& tabellaLog,
                                            const QString& id) {
  try {
    // The log table's own columns, learnt once per table and run.
    const QList<TXColonnaReplica> log = colonne(*dbZT4_, tabellaLog, istruzioni().Sonda(tabellaLog));
    QStringList names, marks;
    QVariantMap params;
    int n = 0;
    for (const TXColonnaReplica& c : log) {
      if (sameName(c.nome, QStringLiteral("ID")) || sameName(c.nome, QStringLiteral("BRVRowVersion"))) continue;
      const int i = riga.indexOf(c.nome);
      if (i < 0) continue;
      const QString p = QStringLiteral("p%1").arg(++n);
      names << c.nome;
      marks << QLatin1Char(':') + p;
      params.insert(p, riga.value(i));
    }
    names << QStringLiteral("ID");
    marks << QStringLiteral(":pID");
    params.insert(QStringLiteral("pID"), id);
    dbZT4_->ExecSQL(QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 )")
                        .arg(tabellaLog, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    params);
    return true;
  } catch (const std::exception& e) {
    AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
    return false;
  }
}

namespace {

const QStringList kTabelleLog{QStringLiteral("FVTavoDocumentiT_Log"), QStringLiteral("FVTavoDocumentiR_Log"),
                              QStringLiteral("FVTavoDocumentiD_Log")};
const QStringList kTabelleDocumenti{QStringLiteral("FVCDocumentiT"), QStringLiteral("FVCDocumentiR"),
                                    QStringLiteral("FVCDocumentiD")};

// A conflict with another writer that a new snapshot resolves (PostgreSQL).
bool conflittoSerializzazione(const TXDatabase& db, const std::exception& e) {
  if (db.TipoDataBase() != tdbPostgreSQL) return false;
  const auto* se = dynamic_cast<const EXSQLError*>(&e);
  return se && (se->NativeCode() == QLatin1String("40001") || se->NativeCode() == QLatin1String("40P01"));
}

}  // namespace

bool TFXzqvAgentiDMReplica::GeneraLogDocumenti(TInfoDispositivo& info) {
  // Set-based on the concentrator connection, so inside the receive's own
  // transaction: heads, their rows and the rows' details, each with the ID
  // of its head, device + "_" + the last six digits of the head's key + "_" +
  // the moment of the run. A failed receive leaves no log behind.
  TXDatabase& c = *dbConcentratore_;
  const TXIstruzioniReplica s = istruzioni();
  const bool sqlite = c.TipoDataBase() == tdbSQLite || c.TipoDataBase() == tdbLocale;
  const QString k = QStringLiteral("CAST( T.KDocumentoT AS varchar(10) )");
  const QString zeros = c.Dialect().Concatenate({QStringLiteral("'000000'"), k});
  const QString last6 =
      sqlite ? QStringLiteral("substr( %1, -6 )").arg(zeros) : QStringLiteral("RIGHT( %1, 6 )").arg(zeros);
  // The values as literals of the connection: a statement with bound values
  // costs PostgreSQL three round trips (prepare, execute, release).
  const QString id = c.Dialect().LetteraleSQLUnicode(info.IdDispositivo);
  const QString pre = c.Dialect().LetteraleSQLUnicode(info.IdDispositivo + QLatin1Char('_'));
  const QString suf = c.Dialect().LetteraleSQLUnicode(
      QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
  const QString idExpr =
      c.Dialect().Concatenate({QStringLiteral("CAST( ") + pre + QStringLiteral(" AS varchar(60) )"), last6,
                               QStringLiteral("CAST( ") + suf + QStringLiteral(" AS varchar(60) )")});
  // The heads with their IDs, computed once per head (not once per row):
  // materialised where the server knows the word, so that the rows and
  // details join the computed ID instead of computing it again.
  const QString heads = QStringLiteral(
                            "WITH H AS %1( SELECT T.IdDispositivo, T.KDocumentoT, %2 AS LogID FROM FVCDocumentiT T "
                            "WHERE T.IdDispositivo = ")
                            .arg(s.SqlServer() ? QString() : QStringLiteral("MATERIALIZED "), idExpr) +
                        id + QStringLiteral(" ) ");
  const QString h =
      QStringLiteral("H JOIN FVCDocumentiR R ON R.IdDispositivo = H.IdDispositivo AND R.KDocumentoT = H.KDocumentoT");
  // The details from their own rows, each finding its row's head through the
  // row's key: a join that starts from the rows would probe the details once
  // per row (100,000 probes for a large order with one detail).
  const QString d =
      QStringLiteral(
          "( SELECT D.*, ( SELECT R.KDocumentoT FROM FVCDocumentiR R WHERE R.IdDispositivo = D.IdDispositivo "
          "AND R.KDocumentoR = D.KDocumentoR ) AS LogKDocumentoT FROM FVCDocumentiD D WHERE D.IdDispositivo = ") +
      id + QStringLiteral(" ) D JOIN H ON H.IdDispositivo = D.IdDispositivo AND H.KDocumentoT = D.LogKDocumentoT");
  const QStringList alias{QStringLiteral("T"), QStringLiteral("R"), QStringLiteral("D")};

  // The statements first: their columns are read before any transaction.
  QString error;
  QStringList statements;
  try {
    for (int i = 0; i < kTabelleLog.size(); ++i) {
      const QList<TXColonnaReplica> colLog = colonneDi(*dbZT4_, kTabelleLog[i]);
      const QList<TXColonnaReplica> colConc = colonneDi(c, kTabelleDocumenti[i]);
      QStringList names, values;
      for (const TXColonnaReplica& col : colLog) {
        if (col.identita || sameName(col.nome, QStringLiteral("ID")) ||
            sameName(col.nome, QStringLiteral("BRVRowVersion")))
          continue;
        for (const TXColonnaReplica& x : colConc) {
          if (!sameName(x.nome, col.nome)) continue;
          names << col.nome;
          values << alias[i] + QLatin1Char('.') + col.nome;
          break;
        }
      }
      const QString target =
          QStringLiteral("INSERT INTO %1 ( ID, %2 ) ").arg(s.ZT4(kTabelleLog[i]), names.join(QStringLiteral(", ")));
      if (i == 0) {
        statements << target +
                          QStringLiteral("SELECT %1, %2 FROM FVCDocumentiT T WHERE T.IdDispositivo = ")
                              .arg(idExpr, values.join(QStringLiteral(", "))) +
                          id;
      } else {
        statements
            << heads + target +
                   QStringLiteral("SELECT H.LogID, %1 FROM %2").arg(values.join(QStringLiteral(", ")), i == 1 ? h : d);
      }
    }
  } catch (const std::exception& e) {
    error = MessaggioDi(e);
  }
  if (error.isEmpty()) {
    // Alone (not in a receive): one commit for the three tables; a failing
    // table stops the copy and leaves what was copied before it written.
    const bool own = !c.InTransaction();
    try {
      if (own) c.StartWriteTransaction();
      for (const QString& sql : statements) {
        if (!own) {
          c.ExecSQL(sql);  // a failure rolls the whole receive back
        } else if (!c.RunIgnoringErrors([&] { c.ExecSQL(sql); }, &error)) {
          break;
        }
      }
      if (own) c.Commit();
    } catch (const std::exception& e) {
      if (error.isEmpty()) error = MessaggioDi(e);
      // The error above is what the caller gets.
      if (own && c.InTransaction()) IgnoraErrori([&] { c.Rollback(); });
    }
  }
  if (error.isEmpty()) return true;
  AggiungiSegnalazione(info, ttsErrore, error);
  AggiungiSegnalazione(info, ttsErrore, QStringLiteral("Operation aborted"));
  return false;
}

QList<int> TFXzqvAgentiDMReplica::PagamentiConChiaveInAttesa(const QString& dispositivo) {
  // Through the concentrator's connection, inside the receive's transaction.
  QList<int> out;
  const TXIstruzioniReplica s = istruzioni();
  QSqlQuery q = dbConcentratore_->ExecSQL(
      QStringLiteral(
          "SELECT C.KIncassoDoc FROM FVCIncassiDoc C WHERE C.IdDispositivo = %1 AND EXISTS ( SELECT 1 FROM %2 T "
          "WHERE T.IdDispositivo = C.IdDispositivo AND T.KIncassoDoc = C.KIncassoDoc ) ORDER BY C.KIncassoDoc")
          .arg(s.Id(dispositivo), s.ZT4(QStringLiteral("FVTMPIncassiDoc"))));
  while (q.next()) out << q.value(0).toInt();
  return out;
}

void TFXzqvAgentiDMReplica::RiceviDatiDispositivo(TInfoDispositivo& info) {
  TXDatabase& c = *dbConcentratore_;
  // The columns learnt in this run are forgotten when it ends, however it ends.
  struct Cache {
    TFXzqvAgentiDMReplica& m;
    explicit Cache(TFXzqvAgentiDMReplica& owner) : m(owner) { m.ricezioneInCorso_ = true; }
    ~Cache() {
      m.ricezioneInCorso_ = false;
      m.colonneRicezione_.clear();
      m.erroriColonne_.clear();
      m.colonneDalCatalogo_.clear();
    }
  } cache(*this);

  // Every catalogue read happens before the transaction: on SQLite, once it
  // holds the company file's write lock, a read through the company
  // connection would wait for a commit that can only come after it.
  QList<std::optional<TInfoTab>> tabelle;
  QStringList sorgentiC = kTabelleDocumenti, sorgentiZ = kTabelleLog;
  for (const QString& riga : info.ListaTabIn) {
    TInfoTab tab;
    if (!TXReplicaConfig::RiempiInfoTabIn(riga, tab)) {
      tabelle << std::nullopt;
      continue;
    }
    sorgentiC << tab.TabellaConcentratore;
    sorgentiZ << tab.TabellaZT4;
    tabelle << tab;
  }
  // The columns an earlier receive read stand while their schema version is
  // the same (one cheap read per database, before the columns themselves).
  QHash<QString, QString> versioni = versioniSchema(c, QStringLiteral("C:"), sorgentiC);
  versioni.insert(versioniSchema(*dbZT4_, QStringLiteral("Z:"), sorgentiZ));
  for (auto it = versioni.cbegin(); it != versioni.cend(); ++it) {
    const auto kept = colonneTenute_.constFind(it.key());
    if (kept != colonneTenute_.constEnd() && kept->versione == it.value()) {
      colonneRicezione_.insert(it.key(), kept->colonne);
      colonneDalCatalogo_.insert(it.key());
    }
  }
  if (c.TipoDataBase() == tdbPostgreSQL) {
    // One catalogue statement per database for the sources not kept.
    for (TXDatabase* db : {&c, dbZT4_.get()}) {
      const QString prefix = db == &c ? QStringLiteral("C:") : QStringLiteral("Z:");
      QStringList missing;
      for (const QString& t : db == &c ? sorgentiC : sorgentiZ)
        if (!colonneRicezione_.contains(prefix + t.toUpper())) missing << t;
      const auto found = colonnePostgres(*db, missing);
      for (auto it = found.cbegin(); it != found.cend(); ++it) {
        colonneRicezione_.insert(prefix + it.key(), it.value());
        colonneDalCatalogo_.insert(prefix + it.key());
      }
    }
  }
  for (const QString& t : sorgentiC) precaricaColonne(c, t);
  for (const QString& t : sorgentiZ) precaricaColonne(*dbZT4_, t);
  for (auto it = versioni.cbegin(); it != versioni.cend(); ++it) {
    if (colonneDalCatalogo_.contains(it.key()))
      colonneTenute_.insert(it.key(), {it.value(), colonneRicezione_.value(it.key())});
  }

  auto ricevi = [&] {
    // The write lock from the start (SQLite: a writer meanwhile is waited
    // for); on PostgreSQL one snapshot for the whole receive, so rows another
    // program writes meanwhile are neither copied nor deleted.
    c.StartWriteTransaction();
    try {
      if (c.TipoDataBase() == tdbPostgreSQL) {
        c.ExecSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        // Before the snapshot (a lock is no query): a writer that flags a
        // device waits for the commit instead of failing the receive at its
        // end, and one that is flagging now is waited for, its rows then in
        // the snapshot.
        c.ExecSQL(QStringLiteral("LOCK TABLE FVCDispositivi IN SHARE ROW EXCLUSIVE MODE"));
      }
      bool pagamenti = false;
      for (const std::optional<TInfoTab>& tab : tabelle)
        if (tab && sameName(tab->TabellaConcentratore, QStringLiteral("FVCIncassiDoc")) &&
            sameName(tab->TabellaZT4, QStringLiteral("FVTMPIncassiDoc")))
          pagamenti = true;
      const QList<int> tenuti = pagamenti ? PagamentiConChiaveInAttesa(info.IdDispositivo) : QList<int>();
      pagamentiTenuti_.clear();
      if (!tenuti.isEmpty()) {
        QStringList chiavi;
        for (int k : tenuti) {
          chiavi << QString::number(k);
          AggiungiSegnalazione(info, ttsWarning, replicamsg::PagamentoTenuto(k, info.IdDispositivo));
        }
        pagamentiTenuti_ =
            QStringLiteral("KIncassoDoc NOT IN ( ") + chiavi.join(QStringLiteral(", ")) + QStringLiteral(" )");
      }
      if (!GeneraLogDocumenti(info)) throw XException(QString::fromUtf8(replicamsg::kErroreLogDocumenti));
      for (const std::optional<TInfoTab>& tab : tabelle) {
        passo(info);
        if (!tab) continue;
        CambiaTestoEtichetta(info, QStringLiteral("Riallineamento Gestionale: Dispositivo ") + info.IdDispositivo +
                                       QStringLiteral(" ( Tabella ") + tab->TabellaConcentratore +
                                       QStringLiteral(" )"));
        ImportaTabellaConcentratore(*tab, info);
      }
      // Held payments keep the device pending: the next run receives them.
      if (pagamentiTenuti_.isEmpty()) esegui(istruzioni().AzzeraDatiDispositivo(info.IdDispositivo));
      pagamentiTenuti_.clear();
      pausa(QStringLiteral("conferma"));
      c.Commit();
    } catch (...) {
      pagamentiTenuti_.clear();
      // The failure re-raised below is what the caller gets.
      if (c.InTransaction()) IgnoraErrori([&] { c.Rollback(); });
      throw;
    }
  };
  const int posizione = info.ProgressBar ? info.ProgressBar->value() : 0;
  try {
    ricevi();
  } catch (const std::exception& e) {
    // A writer that changed the device's rows after the snapshot: once more
    // on a new snapshot.
    if (!conflittoSerializzazione(c, e)) throw;
    if (info.ProgressBar) info.ProgressBar->setValue(posizione);
    pausa(QStringLiteral("nuovo tentativo"));
    ricevi();
  }
}

// --- send ---

void TFXzqvAgentiDMReplica::EsportaTabellaDispositivo(const TInfoTab& tab, TInfoDispositivo& info) {
  try {
    const TXIstruzioniReplica s = istruzioni();
    const QString& conc = tab.TabellaConcentratore;
    const QString key = QStringLiteral("IdDispositivo");
    ApriTabelle(conc, tab.TabellaZT4);
    const QString esclusi = TXReplicaConfig::IncorniciaEsclusi(tab.EscludiCampi);
    const QString cols = ElencoCampiReplica(0, esclusi, {}, {}, {});
    const QString ocols = ElencoCampiReplica(0, esclusi, QStringLiteral("O"), {}, {});
    if (cols.isEmpty() || ocols.isEmpty()) throw XException(kCampiAssenti);
    const QString set =
        ElencoCampiReplica(1, esclusi, s.SqlServer() ? QStringLiteral("C") : QString(), QStringLiteral("O"), key);
    if (!set.isEmpty()) {
      const QString diff = ElencoCampiReplica(2, QString(), QStringLiteral("C"), QStringLiteral("O"), key);
      if (esegui(s.AggiornaDispositivo(conc, tab.TabellaZT4, set, diff, info.IdDispositivo)) > 0)
        SegnalaDatiZT4Modificati(info.IdDispositivo);
    }
    if (esegui(s.InserisciDispositivo(conc, tab.TabellaZT4, cols, ocols, info.IdDispositivo)) > 0)
      SegnalaDatiZT4Modificati(info.IdDispositivo);
    if (info.InvioTotale) esegui(s.InvioTotaleDispositivo(conc, info.IdDispositivo));
  } catch (const std::exception& e) {
    AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
  }
}

void TFXzqvAgentiDMReplica::EsportaTabellaAgente(const TInfoTab& tab, TInfoDispositivo& info) {
  const QString& conc = tab.TabellaConcentratore;
  if (sameName(conc, QStringLiteral("FVCDocumentiProt")) && !info.InvioProtocolli) return;
  try {
    const TXIstruzioniReplica s = istruzioni();
    if (!TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(*dbConcentratore_, 0, conc))
      throw XException(QStringLiteral("non presente sul concentratore"));
    for (const char* reload :
         {"FVCConfigurazioni", "FVCArticoliGiacTV", "FVCArticoliGiacOR", "FVCTavoEsistenzeArticoli"}) {
      if (sameName(conc, QLatin1String(reload))) {
        if (esegui(s.SvuotaPerRicarica(conc, info.IdDispositivo)) > 0) SegnalaDatiZT4Modificati(info.IdDispositivo);
      }
    }
    ApriTabelle(conc, tab.TabellaZT4);
    // The device column is the concentrator's own: a source that has one
    // must neither overwrite it nor name it twice.
    const QString esclusi = TXReplicaConfig::IncorniciaEsclusi(tab.EscludiCampi) + QStringLiteral("IdDispositivo;");
    const QString cols = ElencoCampiReplica(0, esclusi, {}, {}, {});
    const QString ocols = ElencoCampiReplica(0, esclusi, QStringLiteral("O"), {}, {});
    if (cols.isEmpty() || ocols.isEmpty()) throw XException(kCampiAssenti);
    const QString set = ElencoCampiReplica(1, esclusi, s.SqlServer() ? QStringLiteral("C") : QString(),
                                           QStringLiteral("O"), tab.Chiave);
    const QString join = CondizioneJoinReplica(tab.Chiave, QStringLiteral("C"), QStringLiteral("O"));
    if (join.isEmpty()) throw XException(QStringLiteral("Nessun campo di Join definito"));
    const QString filtro = TXReplicaConfig::CondizioneFiltroReplica(tab.Filtro, QStringLiteral("O"));
    if (!set.isEmpty()) {
      const QString diff = ElencoCampiReplica(2, esclusi, QStringLiteral("C"), QStringLiteral("O"), tab.Chiave);
      if (diff.isEmpty()) throw XException(kCampiAssenti);
      if (esegui(s.AggiornaAgente(conc, tab.TabellaZT4, set, join, filtro, diff, info.IdDispositivo)) > 0)
        SegnalaDatiZT4Modificati(info.IdDispositivo);
    }
    const QString cnull = CondizioneJoinReplica(tab.Chiave, QStringLiteral("C"), {});
    if (cnull.isEmpty()) throw XException(kCampiAssenti);
    if (esegui(s.InserisciAgente(conc, tab.TabellaZT4, cols, ocols, join, cnull, filtro, info.IdDispositivo)) > 0)
      SegnalaDatiZT4Modificati(info.IdDispositivo);
    const QString onull = CondizioneJoinReplica(tab.Chiave, QStringLiteral("O"), {});
    if (esegui(s.MarcaEliminati(conc, tab.TabellaZT4, join, onull, filtro, info.IdDispositivo)) > 0)
      SegnalaDatiZT4Modificati(info.IdDispositivo);
    if (info.InvioTotale) {
      esegui(s.EliminaMarcati(conc, info.IdDispositivo));
      esegui(s.AzzeraTrasferimento(conc, info.IdDispositivo));
    }
  } catch (const std::exception& e) {
    AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
  }
}

bool TFXzqvAgentiDMReplica::TabellaPerAgente(int tipoTabella, int tipoAgente) {
  return tipoAgente != 0 && (tipoTabella == 3 || tipoAgente == 3 || tipoTabella == tipoAgente);
}

void TFXzqvAgentiDMReplica::InviaDatiDispositivo(TInfoDispositivo& info) {
  auto etichetta = [&](const QString& table) {
    CambiaTestoEtichetta(info, QStringLiteral("Riallineamento Concentratore: Dispositivo ") + info.IdDispositivo +
                                   QStringLiteral(" ( Tabella ") + table + QStringLiteral(" )"));
  };
  for (const QString& riga : info.TabDispositivi) {
    passo(info);
    TInfoTab tab;
    TXReplicaConfig::RiempiInfoTabDispositivi(riga, tab);
    if (tab.TabellaConcentratore.isEmpty()) continue;
    etichetta(tab.TabellaConcentratore);
    EsportaTabellaDispositivo(tab, info);
  }
  AggiornaConfigurazioneDispositivo(info);
  if (info.FlTipoGestione == 0) return;
  TValoriSegnaposto valori;
  valori.Agente = info.IdAgente;
  valori.ListaArticoli = info.IdListaArticoli;
  valori.Dispositivo = info.IdDispositivo;
  valori.DataLavoro = UtenteCorrente().Data.date();
  for (const QString& riga : info.ListaTabOut) {
    passo(info);
    TInfoTab tab;
    if (!TXReplicaConfig::RiempiInfoTabOut(riga, *dbConcentratore_, valori, tab)) continue;
    if (!TabellaPerAgente(tab.TipoGestione, info.FlTipoGestione)) continue;
    etichetta(tab.TabellaConcentratore);
    EsportaTabellaAgente(tab, info);
  }
}

bool TFXzqvAgentiDMReplica::EliminaDatiDispositiviObsoleti(TInfoDispositivo& info) {
  CambiaTestoEtichetta(info, QStringLiteral("Eliminazione dati dispositivi eliminati o obsoleti"));
  TXDatabase& c = *dbConcentratore_;
  try {
    c.StartWriteTransaction();
    const TXIstruzioniReplica s = istruzioni();
    for (const QStringList* list : {&info.ListaTabIn, &info.ListaTabOut, &info.TabDispositivi}) {
      for (const QString& riga : *list) {
        passo(info);
        if (!riga.contains(QLatin1Char('='))) continue;
        const QString t = TXReplicaConfig::ChiaveRiga(riga);
        if (t.isEmpty() || !TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(c, 0, t)) continue;
        esegui(s.EliminaObsoleti(t));
      }
    }
    c.Commit();
    return true;
  } catch (const std::exception& e) {
    // The error reported below is what the caller gets.
    if (c.InTransaction()) IgnoraErrori([&] { c.Rollback(); });
    AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
    return false;
  }
}

// --- configuration tables and stored procedures ---

namespace {

struct VoceConfig {
  QString a, b, c;
};

// A delimited-text split: the given separators and blanks all separate, a
// part in double quotes stays whole (the quotes dropped); no empty parts.
QStringList dividiDelimitato(const QString& testo, const QString& separatori) {
  QStringList out;
  QString current;
  bool quoted = false;
  for (const QChar ch : testo) {
    if (ch == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (!quoted && (separatori.contains(ch) || ch.isSpace())) {
      if (!current.isEmpty()) out << current;
      current.clear();
    } else {
      current += ch;
    }
  }
  if (!current.isEmpty()) out << current;
  return out;
}

// "table = function ; a.b.c , a.b.c ..." -> function and items (items
// separated by commas, semicolons or blanks); raises on an item that is not
// made of three parts.
QString leggiRigaConfig(const QString& riga, QString& tabella, QList<VoceConfig>& voci) {
  voci.clear();
  const int eq = riga.indexOf(QLatin1Char('='));
  tabella = eq < 0 ? QString() : riga.left(eq).trimmed();
  const QString valore = eq < 0 ? QString() : riga.mid(eq + 1);
  const int sc = valore.indexOf(QLatin1Char(';'));
  const QString funzione = (sc < 0 ? valore : valore.left(sc)).trimmed();
  const QStringList items = sc < 0 ? QStringList() : dividiDelimitato(valore.mid(sc + 1), QStringLiteral(",;"));
  for (const QString& it : items) {
    QStringList p;
    DividiTesto(it, QLatin1Char('.'), p, true);
    if (p.size() < 3) throw XException(QStringLiteral("Voce di configurazione non valida: ") + it);
    voci << VoceConfig{p[0].trimmed(), p[1].trimmed(), p[2].trimmed()};
  }
  if (tabella.isEmpty()) throw XException(QStringLiteral("Riga di configurazione non valida: ") + riga);
  return funzione;
}

}  // namespace

QString TFXzqvAgentiDMReplica::valoreFunzione(const QString& funzione, const QString& a, const QString& b,
                                              const QString& c) {
  TXDatabase& z = *dbZT4_;
  if (z.TipoDataBase() == tdbSQLite || z.TipoDataBase() == tdbLocale) {
    return z.CallProcedure(funzione, {a, b, c}).FirstValue().toString();
  }
  if (!isPlainName(funzione))
    throw XException(QStringLiteral("Nome di funzione non valido: '") + funzione + QLatin1Char('\''));
  if (z.TipoDataBase() == tdbPostgreSQL) {
    return z
        .ScalarValue(QStringLiteral("SELECT %1( :a, :b, :c )").arg(funzione),
                     {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}, {QStringLiteral("c"), c}})
        .toString();
  }
  return z
      .ScalarValue(QStringLiteral("SELECT dbo.%1(%2, %3, %4) AS %5")
                       .arg(funzione, XSqlDialect::StringLiteral(a), XSqlDialect::StringLiteral(b),
                            XSqlDialect::StringLiteral(c), isPlainName(c) ? c : QStringLiteral("Valore")))
      .toString();
}

void TFXzqvAgentiDMReplica::AggiornaConfigurazioneDispositivo(TInfoDispositivo& info) {
  CambiaTestoEtichetta(info, QStringLiteral("Riallineamento Concentratore: Tabella di Configurazione"));
  try {
    QSqlRecord ditta;
    bool haDitta = false;
    {
      QSqlQuery q = dbZT4_->ExecSQL(QStringLiteral("SELECT * FROM Ditta WHERE IdDitta = :Ditta"),
                                    {{QStringLiteral("Ditta"), dbZT4_->CodiceDitta()}});
      ditta = q.record();
      if (q.next()) {
        ditta = q.record();
        haDitta = true;
      }
    }
    for (const QString& riga : info.TabConfig) {
      QString t;
      QList<VoceConfig> voci;
      const QString f = leggiRigaConfig(riga, t, voci);
      // One value per name, a later item replacing an earlier one.
      QMap<QString, QString> valori;
      QStringList ordine;
      for (const VoceConfig& v : voci) {
        QString nome = v.a + v.b + QLatin1Char('.') + v.c;
        QString valore;
        if (nome.startsWith(QLatin1String("Ditta."), Qt::CaseInsensitive)) {
          nome = QStringLiteral("DITTAD.") + v.c;
          const int i = ditta.indexOf(v.c);
          if (i < 0)
            throw XException(QStringLiteral("Colonna ") + v.c + QStringLiteral(" non trovata in tabella Ditta!"));
          valore = haDitta ? ditta.value(i).toString() : QString();
        } else {
          valore = valoreFunzione(f, v.a, v.b, v.c);
        }
        if (!valori.contains(nome)) ordine << nome;
        valori.insert(nome, valore);
      }
      struct Riga {
        QString valore;
        int eliminato = 0;
      };
      QMap<QString, Riga> esistenti;
      {
        QSqlQuery q = dbConcentratore_->ExecSQL(
            QStringLiteral("SELECT IdConfigurazione, Valore, FlRecEliminato FROM %1 WHERE IdDispositivo = :Id").arg(t),
            {{QStringLiteral("Id"), info.IdDispositivo}});
        while (q.next()) esistenti.insert(q.value(0).toString(), Riga{q.value(1).toString(), q.value(2).toInt()});
      }
      for (const QString& nome : ordine) {
        const QString& valore = valori[nome];
        const QVariantMap p{{QStringLiteral("Id"), info.IdDispositivo},
                            {QStringLiteral("Nome"), nome},
                            {QStringLiteral("Valore"), valore}};
        const auto it = esistenti.constFind(nome);
        if (it == esistenti.constEnd()) {
          dbConcentratore_->ExecSQL(
              QStringLiteral(
                  "INSERT INTO %1 ( IdDispositivo, IdConfigurazione, Valore, KTrasferimento, FlRecEliminato ) "
                  "VALUES ( :Id, :Nome, :Valore, 0, 0 )")
                  .arg(t),
              p);
        } else if (it->valore != valore || it->eliminato != 0) {
          dbConcentratore_->ExecSQL(
              QStringLiteral("UPDATE %1 SET Valore = :Valore, KTrasferimento = 0, FlRecEliminato = 0 "
                             "WHERE IdDispositivo = :Id AND IdConfigurazione = :Nome")
                  .arg(t),
              p);
        }
      }
      for (auto it = esistenti.cbegin(); it != esistenti.cend(); ++it) {
        if (valori.contains(it.key())) continue;
        dbConcentratore_->ExecSQL(QStringLiteral("UPDATE %1 SET KTrasferimento = 0, FlRecEliminato = 1 "
                                                 "WHERE IdDispositivo = :Id AND IdConfigurazione = :Nome")
                                      .arg(t),
                                  {{QStringLiteral("Id"), info.IdDispositivo}, {QStringLiteral("Nome"), it.key()}});
      }
      if (info.InvioTotale) {
        const TXIstruzioniReplica s = istruzioni();
        esegui(s.EliminaMarcati(t, info.IdDispositivo));
        esegui(s.AzzeraTrasferimento(t, info.IdDispositivo));
      }
    }
  } catch (const std::exception& e) {
    AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
  }
}

void TFXzqvAgentiDMReplica::AggiornaConfigurazioneConcentratore(TInfoDispositivo& info) {
  CambiaTestoEtichetta(info, QStringLiteral("Riallineamento Concentratore: Tabella di Configurazione"));
  TXDatabase& c = *dbConcentratore_;
  auto nomi = [](const QList<const QStringList*>& lists) {
    QStringList out;
    for (const QStringList* l : lists)
      for (const QString& riga : *l) out << TXReplicaConfig::ChiaveRiga(riga);
    return out.join(QLatin1Char(';'));
  };
  try {
    c.StartWriteTransaction();
    QString ultima;
    for (const QString& riga : info.TabConfigWS) {
      QList<VoceConfig> voci;
      const QString f = leggiRigaConfig(riga, ultima, voci);
      c.ExecSQL(istruzioni().SqlServer() ? QStringLiteral("DELETE ") + ultima
                                         : QStringLiteral("DELETE FROM ") + ultima);
      for (const VoceConfig& v : voci) {
        c.ExecSQL(QStringLiteral("INSERT INTO %1 (IdConfigurazione, Valore) values (:Nome, :Valore)").arg(ultima),
                  {{QStringLiteral("Nome"), v.c}, {QStringLiteral("Valore"), valoreFunzione(f, v.a, v.b, v.c)}});
      }
    }
    if (ultima.isEmpty())
      throw XException(QStringLiteral("Nessuna tabella di configurazione condivisa (sezione TabellaConfigurazioneWS)"));
    c.ExecSQL(
        QStringLiteral("INSERT INTO %1 (IdConfigurazione, Valore) values ('ElencoTabelleOut', :Valore)").arg(ultima),
        {{QStringLiteral("Valore"), nomi({&info.TabDispositivi, &info.ListaTabOut, &info.TabConfig})}});
    c.ExecSQL(
        QStringLiteral("INSERT INTO %1 (IdConfigurazione, Valore) values ('ElencoTabelleIn', :Valore)").arg(ultima),
        {{QStringLiteral("Valore"), nomi({&info.ListaTabIn})}});
    c.Commit();
  } catch (const std::exception& e) {
    // The error reported below is what the caller gets.
    if (c.InTransaction()) IgnoraErrori([&] { c.Rollback(); });
    AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
  }
}

bool TFXzqvAgentiDMReplica::EseguiSPZT4(TInfoDispositivo& info) {
  CambiaTestoEtichetta(info, QStringLiteral("Esecuzione Stored Procedure ZT4 per riallineamento dati "));
  try {
    // Each procedure commits its own work on the company connection.
    for (const QString& riga : info.ListaSP) {
      const int eq = riga.indexOf(QLatin1Char('='));
      const QString sp = (eq < 0 ? riga : riga.mid(eq + 1)).trimmed();
      CambiaTestoEtichetta(info, QStringLiteral("Esecuzione Stored Procedure ZT4 (") + sp + QLatin1Char(')'));
      dbZT4_->CallProcedure(sp, {});
    }
    return true;
  } catch (const std::exception& e) {
    AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
    return false;
  }
}
