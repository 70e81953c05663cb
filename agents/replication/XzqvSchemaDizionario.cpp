/*
 * Brings an existing database in line with the dictionary's descriptors, with a creation script,
 * and with the views, functions and procedures of the system scripts. The work starts from
 * LeggiSchemaDatabase, a snapshot of the catalogue in lower case; the statements come from what
 * differs and run in a transaction. The snapshot is not refreshed while they run, so decisions
 * rest on the state at the start. The two alignment functions turn a refused statement into a
 * notice and go on, except for a primary key rebuild, whose failure ends everything. The object
 * functions remake views and procedures as a whole, guided by missing names or by a digest kept in
 * TavoVersione.
 */
#include "agents/replication/XzqvSchemaDizionario.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "agents/replication/TavoDBFunzioni.h"
#include "framework/data/XErrors.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"

namespace {

// Key of the TavoVersione row that holds the digest. OggettiDatabaseDaAggiornare reads it and
// AggiornaOggettiDatabase rewrites it; under another key no digest would be found and the objects
// would be made again.
const QString kModuloOggetti = QStringLiteral("TavoOggettiDB");

// Rows of a catalogue query: (table, name[, position]).
void Leggi(TXDatabase& db, const QString& sql, const std::function<void(const QSqlQuery&)>& riga) {
  QSqlQuery q = db.ExecSQL(sql);
  while (q.next()) riga(q);
}

// Names enter the snapshot in lower case, so that servers reporting them in different cases
// compare alike. Whoever looks a name up directly in its sets must lower it too.
QString Lower(const QSqlQuery& q, int i) { return q.value(i).toString().toLower(); }

// The primary key columns of a descriptor (its first unique key), as named
// by the descriptor's fields.
QStringList ChiavePrimariaDescrittore(const TXTabellaDef& def) {
  // A key is text whose first letter tells its kind; the columns start at the third character,
  // parted by semicolons, so "U", one more character and "IdA;IdB" give IdA and IdB. A part that
  // matches no field is kept as written. Without a unique key the list is empty, which
  // AllineaSchemaDizionario takes as "no key wanted".
  for (const QString& key : def.Chiavi()) {
    if (!key.startsWith(QLatin1Char('U'), Qt::CaseInsensitive)) continue;
    QStringList out;
    for (const QString& part : key.mid(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const TXRigoTabDef* field = def.GetCampo(part.trimmed());
      out << (field ? field->NomeCampo() : part.trimmed());
    }
    return out;
  }
  return {};
}

QStringList Lowered(const QStringList& in) {
  QStringList out;
  for (const QString& s : in) out << s.toLower();
  return out;
}

// A number the column takes on the rows that exist when it is added.
QString DefaultNumerico(const TXRigoTabDef& field) {
  // The value is put into the SQL text as it stands, so only plain digits pass: "0" and "-1.5" do,
  // "1,5", ".5" and "1e3" do not.
  static const QRegularExpression numero(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
  // Fields of other type codes get no numeric default, even when their default text looks like a
  // number.
  switch (field.TipoDati()) {
    case 1:
    case 2:
    case 5:
    case 8: break;
    default: return {};
  }
  const QString v = field.DefaultVal().trimmed();
  return numero.match(v).hasMatch() ? v : QString();
}

// The statement that adds a descriptor's field to an existing table.
QString AggiungiColonna(const TXRigoTabDef& field, const QString& table, TTipoDataBase kind) {
  using Default = XSqlDialect::ColumnDefault;
  // The identity and current-time markers take precedence over a number. A default that is neither
  // marker nor number leaves the column without one.
  const QString& marker = field.DefaultVal();
  const QString def = DefaultNumerico(field);
  Default d = def.isEmpty() ? Default::None : Default::Number;
  if (marker.compare(QLatin1String(kSchemaIdentityDefault), Qt::CaseInsensitive) == 0)
    d = Default::Identity;
  else if (marker.compare(QLatin1String(kSchemaNowDefault), Qt::CaseInsensitive) == 0)
    d = Default::Now;
  return XSqlDialect::ForKind(kind).SqlAddColumn(table, field.NomeCampo(), SchemaColumnType(field, kind), d, def);
}

// For the custom folders, where a list is optional: no folder, no Schema.ini or no section for
// this database gives an empty list. TabelleDizionario reads the standard folder without this
// function, so a failure there is not silenced.
QStringList SezioneSchema(const QString& folder, const QString& logicalDatabase) {
  if (folder.isEmpty()) return {};
  QString f = folder;
  f.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
  if (FindFileNoCase(f + QStringLiteral("Schema.ini")).isEmpty()) return {};
  try {
    return SchemaTableNames(f, logicalDatabase);
  } catch (const XException&) {
    return {};  // a custom list without this database's section adds nothing
  }
}

// A key that the rows refuse, or a rebuild that failed: ends the alignment.
class XRicostruzioneChiave : public XException {
 public:
  using XException::XException;
};

// The columns of a statement "CREATE [UNIQUE] INDEX name ON table (a, b)",
// lower case.
QStringList ColonneIstruzioneIndice(const QString& sql) {
  // Takes what stands between the last opening and the last closing parenthesis: "CREATE INDEX I
  // ON T (IdA, IdB)" gives ida and idb, in the order in which the index sorts them. Text without
  // parentheses gives an empty list.
  const qsizetype open = sql.lastIndexOf(QLatin1Char('(')), close = sql.lastIndexOf(QLatin1Char(')'));
  QStringList out;
  if (open < 0 || close < open) return out;
  for (const QString& c : sql.mid(open + 1, close - open - 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
    out << c.trimmed().toLower();
  return out;
}

// Raises when rows of `table` break the key `chiave`: two with the same
// values, or one with a key column empty. Names the first rows.
void VerificaChiave(TXDatabase& db, const QString& table, const QStringList& chiave) {
  // GROUP BY puts nulls together, but a single row with an empty key column has a count of 1, so
  // the IS NULL tests are needed to catch it. For the key (IdA, IdB) and the rows (1,1), (1,1) and
  // (2,null), two groups come back: "(1, 1) 2 volte" and "(2, (vuoto)) 1 volte".
  QStringList nulli;
  for (const QString& c : chiave) nulli << c + QStringLiteral(" IS NULL");
  const QString elenco = chiave.join(QStringLiteral(", "));
  QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT %1, COUNT(*) FROM %2 GROUP BY %1 HAVING COUNT(*) > 1 OR %3")
                               .arg(elenco, table, nulli.join(QStringLiteral(" OR "))));
  QStringList righe;
  int totale = 0;
  while (q.next()) {
    ++totale;
    // Goes on reading after five examples, because the message also gives the full number of
    // groups.
    if (righe.size() == 5) continue;
    QStringList valori;
    for (int i = 0; i < chiave.size(); ++i)
      valori << (q.value(i).isNull() ? QStringLiteral("(vuoto)") : q.value(i).toString());
    righe << QStringLiteral("(%1) %2 volte").arg(valori.join(QStringLiteral(", "))).arg(q.value(chiave.size()).toInt());
  }
  if (totale == 0) return;
  // Raised as its own type so that it passes the handler that turns a table's errors into notices
  // and reaches the rollback.
  throw XRicostruzioneChiave(
      QStringLiteral("La tabella %1 non può prendere la chiave primaria del dizionario dati (%2): %3 "
                     "chiavi ripetute o vuote, tra cui %4. Correggere o eliminare queste righe e "
                     "rilanciare l'aggiornamento: il database non è stato modificato.")
          .arg(table, elenco)
          .arg(totale)
          .arg(righe.join(QStringLiteral("; "))));
}

// The statements that give an existing table the descriptor's primary key,
// its rows kept. SQLite: a new table of the descriptor (with any column the
// descriptor lacks), the rows copied, the old one dropped, the new renamed
// (without rewriting the views that name it) and its indexes and triggers
// made again. The other servers: the key constraint made again.
QStringList RicostruzioneChiave(TXDatabase& db, const QString& table, const QStringList& ddl, const QStringList& chiave,
                                const QStringList& presente) {
  QStringList out;
  const XSqlDialect& dialect = db.Dialect();
  if (db.TipoDataBase() == tdbSQLite) {
    const QString nuova = QStringLiteral("xnew_") + table;
    QString crea = ddl.first();
    // Only the head of the statement is replaced, so the table's name further on, as in a
    // constraint name, stays. This needs the descriptor's first statement to begin exactly so: for
    // Ordini the first 21 characters, "CREATE TABLE Ordini (", become "CREATE TABLE xnew_Ordini
    // (".
    crea.replace(0, QStringLiteral("CREATE TABLE %1 (").arg(table).size(),
                 QStringLiteral("CREATE TABLE %1 (").arg(nuova));
    out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(nuova) << crea;
    QSet<QString> definite;
    // Picks the column names out of the new table's text: an indented line such as "  IdA INTEGER
    // NOT NULL," gives ida.
    static const QRegularExpression colonna(QStringLiteral("^\\s+(\\w+) "), QRegularExpression::MultilineOption);
    for (auto it = colonna.globalMatch(crea); it.hasNext();) definite.insert(it.next().captured(1).toLower());
    QStringList colonne;
    // Read from the live catalogue, not from the snapshot, so columns added earlier in the same
    // alignment are copied too. A column the descriptor does not know is added to the new table
    // with its present type; otherwise the copy would have nowhere to put its values.
    QSqlQuery q = db.ExecSQL(dialect.SqlTableColumnTypes(), {{QStringLiteral("t"), table}});
    while (q.next()) {
      const QString nome = q.value(0).toString();
      colonne << QLatin1Char('"') + nome + QLatin1Char('"');
      if (!definite.contains(nome.toLower()))
        out << QStringLiteral("ALTER TABLE %1 ADD COLUMN \"%2\" %3").arg(nuova, nome, q.value(1).toString());
    }
    // The same list names the target and the source columns, so values are paired by name even
    // where the two tables order their columns differently.
    out << QStringLiteral("INSERT INTO %1 ( %2 ) SELECT %2 FROM %3")
               .arg(nuova, colonne.join(QStringLiteral(", ")), table);
    QStringList triggers;
    // SQLite drops a table's triggers and indexes together with the table, so their definitions
    // must be collected here, before the list of statements is run.
    QSqlQuery t = db.ExecSQL(dialect.SqlTableTriggerDefinitions(), {{QStringLiteral("t"), table}});
    while (t.next()) triggers << t.value(0).toString();
    // Indexes of the table the descriptor does not make (a user's own).
    QSet<QString> nomi;
    static const QRegularExpression nomeIndice(QStringLiteral("^CREATE (?:UNIQUE )?INDEX (\\w+) ON"));
    // The statements after the first make the descriptor's own indexes. Their names are left out
    // of the collected ones, since creating the same index twice would fail.
    for (const QString& sql : ddl.mid(1)) nomi.insert(nomeIndice.match(sql).captured(1).toLower());
    QSqlQuery i = db.ExecSQL(dialect.SqlTableIndexDefinitions(), {{QStringLiteral("t"), table}});
    while (i.next())
      if (!nomi.contains(i.value(0).toString().toLower())) triggers << i.value(1).toString();
    // Once the old table is dropped, views that name it point at nothing until the rename is done.
    // In its legacy mode SQLite renames without checking or rewriting them; the mode is switched
    // off again for whatever the connection does later.
    out << QStringLiteral("DROP TABLE %1").arg(table) << QStringLiteral("PRAGMA legacy_alter_table = ON")
        << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(nuova, table)
        << QStringLiteral("PRAGMA legacy_alter_table = OFF");
    // Last, because these definitions name the table by its final name.
    out << ddl.mid(1) << triggers;
    return out;
  }
  // The constraint is looked up because its name need not be PK_ and the table's name. An empty
  // answer means the table has no key yet, and the new one is simply added.
  const QString nome = db.ScalarValue(dialect.SqlPrimaryKeyConstraint(), {{QStringLiteral("t"), table}}).toString();
  if (!nome.isEmpty()) out << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT \"%2\"").arg(table, nome);
  // The former key's columns outside the new key take empty values again.
  for (const QString& c : presente)
    if (!chiave.contains(c, Qt::CaseInsensitive))
      if (const QString sql = dialect.SqlDropNotNull(table, c); !sql.isEmpty()) out << sql;
  // Runs after the old constraint is gone, since a table can have only one primary key.
  out << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY (%2)")
             .arg(table, chiave.join(QStringLiteral(", ")));
  return out;
}

}  // namespace

// Reads the catalogue in five queries that the dialect supplies. Key and index columns are kept as
// lists in the order the queries return them, and callers compare that order; the other names are
// sets.
TXSchemaDatabase LeggiSchemaDatabase(TXDatabase& db) {
  TXSchemaDatabase s;
  const XSqlDialect& dialect = db.Dialect();
  Leggi(db, dialect.SqlCatalogueObjects(), [&](const QSqlQuery& q) {
    const QString kind = q.value(1).toString().trimmed();
    // Indexing alone creates the entry, so a table is in the map before its columns are read.
    // Whatever is neither table nor view goes with the procedures, functions included.
    if (kind == QLatin1String("T"))
      s.colonne[Lower(q, 0)];
    else if (kind == QLatin1String("V"))
      s.viste.insert(Lower(q, 0));
    else
      s.procedure.insert(Lower(q, 0));
  });
  Leggi(db, dialect.SqlCatalogueColumns(), [&](const QSqlQuery& q) { s.colonne[Lower(q, 0)].insert(Lower(q, 1)); });
  Leggi(db, dialect.SqlCataloguePrimaryKeys(),
        [&](const QSqlQuery& q) { s.chiavePrimaria[Lower(q, 0)] << Lower(q, 1); });
  Leggi(db, dialect.SqlCatalogueIndexes(), [&](const QSqlQuery& q) { s.indici[Lower(q, 0)].insert(Lower(q, 1)); });
  Leggi(db, dialect.SqlCatalogueIndexColumns(),
        [&](const QSqlQuery& q) { s.colonneIndice[Lower(q, 0)] << Lower(q, 1); });
  return s;
}

// The standard tables come first, then those of the custom folder, then those of the company's
// folder inside it. A repeated name keeps its first spelling: Clienti and Ordini plus a custom
// CLIENTI and Extra give Clienti, Ordini, Extra.
QStringList TabelleDizionario(const DictionaryFolders& folders, const QString& logicalDatabase) {
  QStringList tables = SchemaTableNames(folders.standard, logicalDatabase);
  QStringList custom = SezioneSchema(folders.custom, logicalDatabase);
  if (!folders.custom.isEmpty() && !folders.codiceDitta.isEmpty())
    custom += SezioneSchema(folders.custom + QLatin1Char('/') + folders.codiceDitta, logicalDatabase);
  for (const QString& t : custom)
    if (!tables.contains(t, Qt::CaseInsensitive)) tables << t;
  return tables;
}

// Without completa only missing tables are made; with it, existing ones are compared column by
// column, index by index and by key. The result lists the statements that ran and a notice for
// each thing left undone. An empty standard folder returns an empty result before the database is
// read. A transaction the caller already had open is neither committed nor rolled back here.
TXEsitoAllineamento AllineaSchemaDizionario(TXDatabase& db, const DictionaryFolders& folders,
                                            const QString& logicalDatabase, bool completa) {
  TXEsitoAllineamento esito;
  if (folders.standard.isEmpty()) return esito;
  const TTipoDataBase kind = db.TipoDataBase();
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  static const QRegularExpression nomeIndice(QStringLiteral("^CREATE (?:UNIQUE )?INDEX (\\w+) ON"));
  // One transaction for all (one commit), each table under a savepoint.
  bool propria = false;
  try {
    for (const QString& tabella : TabelleDizionario(folders, logicalDatabase)) {
      const QString t = tabella.toLower();
      if (!completa && schema.HaTabella(t)) continue;
      QStringList istruzioni;
      try {
        // A missing or unreadable descriptor raises only as far as this table's handler, which
        // makes it a notice; the next table follows.
        const QString file = FindDictionaryFile(folders, tabella, QStringLiteral(".deft"));
        if (file.isEmpty())
          throw XException(
              QStringLiteral("Descrittore della tabella %1 non trovato nel dizionario dati!").arg(tabella));
        TXTabellaDef def;
        if (!def.Apri(file, FindDictionaryFile(folders, tabella, QStringLiteral(".deftx"))))
          throw XException(QStringLiteral("Descrittore della tabella %1 non valido: %2").arg(tabella, file));
        const QStringList ddl = SchemaTableDDL(def, tabella, kind);
        // A new table is made whole or not at all; on an existing one each
        // column and index stands alone (a unique index that its rows
        // refuse leaves the columns added). Each under its savepoint.
        QList<QStringList> gruppi;
        QStringList voluta, presente;
        bool ricostruisci = false;
        if (!schema.HaTabella(t)) {
          gruppi << ddl;
        } else {
          const QSet<QString>& colonne = schema.colonne.value(t);
          // Catches a field that the descriptor lists twice, perhaps in another case: the snapshot
          // does not show the column just added, and adding it again would fail.
          QSet<QString> fatte;
          for (const auto& campo : def.Items()) {
            const QString c = campo->NomeCampo().toLower();
            if (colonne.contains(c) || fatte.contains(c)) continue;
            fatte.insert(c);
            gruppi << QStringList{AggiungiColonna(*campo, tabella, kind)};
          }
          voluta = ChiavePrimariaDescrittore(def);
          presente = schema.chiavePrimaria.value(t);
          // SQL Server keeps a key that differs (its columns' types are
          // retyped by hand): reported below.
          ricostruisci = Lowered(voluta) != presente && !voluta.isEmpty() && kind != tdbSQLServer;
          const QSet<QString>& indici = schema.indici.value(t);
          // Starts at 1 because the first statement creates the table. When SQLite is to rebuild
          // the table, indexes are left alone here: RicostruzioneChiave makes them again with it.
          for (int i = 1; i < ddl.size() && !(ricostruisci && kind == tdbSQLite); ++i) {
            const QRegularExpressionMatch m = nomeIndice.match(ddl[i]);
            if (!m.hasMatch()) continue;
            const QString indice = m.captured(1).toLower();
            if (!indici.contains(indice)) {
              gruppi << QStringList{ddl[i]};
            } else if (schema.colonneIndice.value(indice) != ColonneIstruzioneIndice(ddl[i])) {
              // Columns that differ: made again (the old one stays when the
              // rows refuse the new).
              gruppi << QStringList{db.Dialect().SqlDropIndex(m.captured(1), tabella), ddl[i]};
            }
          }
          // Reached by SQL Server and by a table that has a key where the descriptor names none.
          if (Lowered(voluta) != presente && !ricostruisci) {
            esito.avvisi << QStringLiteral(
                                "La chiave primaria della tabella %1 nel database (%2) differisce da quella del "
                                "dizionario dati (%3): la tabella non è stata modificata.")
                                .arg(tabella,
                                     presente.isEmpty() ? QStringLiteral("nessuna")
                                                        : presente.join(QStringLiteral(", ")),
                                     voluta.isEmpty() ? QStringLiteral("nessuna") : voluta.join(QStringLiteral(", ")));
          }
        }
        if (gruppi.isEmpty() && !ricostruisci) continue;
        // Opened at the first table that needs work, so a database already in line starts no write
        // transaction. Later tables find it open, and propria remembers that it is ours to end.
        if (!db.InTransaction()) {
          db.StartWriteTransaction();
          propria = true;
        }
        for (const QStringList& gruppo : gruppi) {
          QString errore;
          if (db.RunIgnoringErrors(
                  [&] {
                    for (const QString& sql : gruppo) db.ExecSQL(sql);
                  },
                  &errore))
            esito.istruzioni << gruppo;
          else
            esito.avvisi << QStringLiteral("Tabella %1 non aggiornata dal dizionario dati: %2").arg(tabella, errore);
        }
        if (ricostruisci) {
          // After the added columns, which the new key may name. Rows that
          // break it stop the whole alignment.
          VerificaChiave(db, tabella, voluta);
          // Must come after the groups above have run, since it reads the table's columns as they
          // are now.
          const QStringList ricostruzione = RicostruzioneChiave(db, tabella, ddl, voluta, presente);
          try {
            for (const QString& sql : ricostruzione) db.ExecSQL(sql);
          } catch (const XException& e) {
            // A rebuild that stops halfway may have dropped the old table without renaming the new
            // one. As a plain XException it would become a notice and the commit would keep that
            // state, so it is raised as the type that ends the alignment.
            throw XRicostruzioneChiave(
                QStringLiteral("Chiave primaria della tabella %1 non ricostruita: %2").arg(tabella, e.Message()));
          }
          esito.istruzioni << ricostruzione;
        }
      } catch (const XRicostruzioneChiave&) {
        // Has to stand before the handler for XException, its base class, which would otherwise
        // turn it into a notice.
        throw;
      } catch (const XException& e) {
        esito.avvisi << QStringLiteral("Tabella %1 non aggiornata dal dizionario dati: %2").arg(tabella, e.Message());
      }
    }
    if (propria) db.Commit();
  } catch (...) {
    // Whatever was raised, the tables already aligned in our transaction go back as well, and the
    // caller gets the exception unchanged.
    if (propria && db.InTransaction()) db.Rollback();
    throw;
  }
  return esito;
}

// Adds the tables, columns and indexes that a creation script has and the database lacks; what
// exists is neither changed nor dropped. It reads the script by its layout: the opening
// parenthesis ends its line, each column has a line of its own, and the closing one starts a line.
TXEsitoAllineamento AllineaSchemaScript(TXDatabase& db, const QStringList& righe) {
  static const QRegularExpression tabella(QStringLiteral("CREATE TABLE (?:IF NOT EXISTS )?(\\w+) \\(\\n"));
  static const QRegularExpression indice(QStringLiteral("CREATE INDEX (?:IF NOT EXISTS )?(\\w+) ON (\\w+)"));
  QStringList batches;
  QString current;
  for (const QString& line : righe) {
    // GO parts batches for the SQL Server tools and is no SQL statement, so it is taken out and
    // never run.
    if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
      batches << current;
      current.clear();
    } else {
      current += line + QLatin1Char('\n');
    }
  }
  // The last batch need not be followed by GO. If it is, this one is empty, matches neither
  // pattern and is passed over.
  batches << current;
  TXEsitoAllineamento esito;
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  bool propria = false;
  // Runs the statements for one table together and turns a failure into a notice, so the batches
  // after it still get their turn. The missing columns of a table form one such group: a refused
  // column also stops those listed after it.
  auto esegui = [&](const QString& nome, const QStringList& istruzioni) {
    if (istruzioni.isEmpty()) return;
    if (!db.InTransaction()) {
      db.StartWriteTransaction();
      propria = true;
    }
    QString errore;
    if (db.RunIgnoringErrors(
            [&] {
              for (const QString& sql : istruzioni) db.ExecSQL(sql);
            },
            &errore))
      esito.istruzioni << istruzioni;
    else
      esito.avvisi << QStringLiteral("Tabella %1 non aggiornata dallo script di creazione: %2").arg(nome, errore);
  };
  try {
    for (const QString& batch : batches) {
      const QString sql = batch.trimmed();
      if (const QRegularExpressionMatch m = tabella.match(sql); m.hasMatch()) {
        const QString t = m.captured(1);
        if (!schema.HaTabella(t)) {
          esegui(t, {sql});
          continue;
        }
        // Splitting at a comma with a line end keeps commas inside a type. "IdA INT,\nImporto
        // DECIMAL(10,2),\nCONSTRAINT PK_T PRIMARY KEY (IdA)" gives three parts; the constraint is
        // passed over, and if only Importo is missing, "Importo DECIMAL(10,2)" is what gets added.
        const qsizetype from = m.capturedEnd(0), to = sql.lastIndexOf(QStringLiteral("\n)"));
        QStringList istruzioni;
        for (const QString& riga : sql.mid(from, to - from).split(QStringLiteral(",\n"))) {
          const QString def = riga.trimmed();
          const QString nome = def.section(QLatin1Char(' '), 0, 0);
          if (nome.isEmpty() || nome.compare(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive) == 0) continue;
          if (schema.HaColonna(t, nome)) continue;
          istruzioni << db.Dialect().SqlAddColumnDefinition(t, def);
        }
        esegui(t, istruzioni);
      } else if (const QRegularExpressionMatch i = indice.match(sql); i.hasMatch()) {
        if (schema.HaTabella(i.captured(2)) &&
            !schema.indici.value(i.captured(2).toLower()).contains(i.captured(1).toLower()))
          esegui(i.captured(2), {sql});
      }
    }
    if (propria) db.Commit();
  } catch (...) {
    if (propria && db.InTransaction()) db.Rollback();
    throw;
  }
  return esito;
}

namespace {

// "CREATE VIEW name" (after any comment lines) of a statement, else empty.
QString NomeVista(const QString& sql) {
  // Anchored to the start of the script, with only comment lines allowed before it, so a CREATE
  // VIEW inside a function's body is not taken for one. "-- elenco\nCREATE VIEW dbo.VOrdini AS"
  // gives VOrdini, in its own case; callers lower it before asking the snapshot.
  static const QRegularExpression vista(QStringLiteral("^\\s*(?:--[^\\n]*\\n\\s*)*CREATE\\s+VIEW\\s+(?:dbo\\.)?(\\w+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = vista.match(sql);
  return m.hasMatch() ? m.captured(1) : QString();
}

QStringList ScriptOggetti(TTipoDataBase kind) {
  QStringList out = ScriptSistema(kind);
  if (kind == tdbSQLite) out += ScriptContatoriSQLite();
  return out;
}

}  // namespace

// Lists the views, functions and procedures the scripts define, in lower case and each once. One
// script may define several, so every line start is tried. Tables are not listed;
// AggiornaOggettiSistema looks for those.
QStringList OggettiScriptDatabase(TTipoDataBase kind) {
  static const QRegularExpression oggetto(
      QStringLiteral("^\\s*CREATE\\s+(?:OR\\s+(?:REPLACE|ALTER)\\s+)?(VIEW|FUNCTION|PROCEDURE)\\s+(?:dbo\\.)?(\\w+)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  QStringList out;
  for (const QString& sql : ScriptOggetti(kind) + ScriptViste(kind)) {
    auto it = oggetto.globalMatch(sql);
    while (it.hasNext()) {
      const QString name = it.next().captured(2).toLower();
      if (!out.contains(name)) out << name;
    }
  }
  return out;
}

// The order of the result matters: system scripts, then the drops, then the creations. For the
// views V1 and V2 the end of the list is drop V2, drop V1, create V1, create V2.
QStringList IstruzioniOggettiDatabase(TTipoDataBase kind) {
  static const QRegularExpression creaSqlServer(
      QStringLiteral("^(\\s*(?:--[^\\n]*\\n\\s*)*)CREATE\\s+(VIEW|FUNCTION|PROCEDURE)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  // The system scripts create their tables only when missing and replace
  // their functions (SQL Server: drop and create).
  QStringList out = ScriptSistema(kind);
  const QStringList viste = ScriptViste(kind);
  // Views are dropped, the later first (one may stand on an earlier one),
  // then made again in their order.
  QStringList drops, creates;
  for (const QString& sql : viste) {
    const QString name = NomeVista(sql);
    // A script that does not open with CREATE VIEW gets no drop but is still run.
    if (!name.isEmpty()) drops.prepend(QStringLiteral("DROP VIEW IF EXISTS %1").arg(name));
    QString s = sql;
    // Without the multiline option the pattern fits only the head of the script, never a line in
    // its body. Leading comments are captured and put back: "-- v\nCREATE VIEW X" becomes "--
    // v\nCREATE OR ALTER VIEW X".
    if (kind == tdbSQLServer) s.replace(creaSqlServer, QStringLiteral("\\1CREATE OR ALTER \\2"));
    creates << s;
  }
  return out + drops + creates;
}

namespace {

// Hashes the statements as they will be run, in order. Any change to their text, even in a
// comment, gives another digest and so leads to the objects being made again; on SQLite this
// includes the counter scripts.
QString DigestOggetti(TTipoDataBase kind) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const QString& sql : IstruzioniOggettiDatabase(kind)) hash.addData(sql.toUtf8());
  if (kind == tdbSQLite)
    for (const QString& sql : ScriptContatoriSQLite()) hash.addData(sql.toUtf8());
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

// Names are checked first, because an object dropped by hand leaves the stored digest as it was.
// Without TavoVersione there is no digest to compare, so the answer is true. A missing row reads
// as an empty string, which never equals the 40 characters of a SHA-1 digest.
bool OggettiDatabaseDaAggiornare(TXDatabase& db) {
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  for (const QString& name : OggettiScriptDatabase(db.TipoDataBase()))
    if (!schema.viste.contains(name) && !schema.procedure.contains(name)) return true;
  if (!schema.HaTabella(QStringLiteral("TavoVersione"))) return true;
  return db.ScalarValue(QStringLiteral("SELECT DsVersione FROM TavoVersione WHERE IdModulo = :Modulo"),
                        {{QStringLiteral("Modulo"), kModuloOggetti}})
             .toString() != DigestOggetti(db.TipoDataBase());
}

// Looks only at the views of the scripts, and only for their presence: a view with outdated text
// or a missing procedure does not count here.
bool OggettiSistemaMancanti(TXDatabase& db) {
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  for (const QString& sql : ScriptViste(db.TipoDataBase()))
    if (const QString name = NomeVista(sql); !name.isEmpty() && !schema.viste.contains(name.toLower())) return true;
  return false;
}

// Drops the views that the scripts name and the database has; any other view stays. Prepending
// reverses the order of creation, so a view goes before those it may stand on. With none to drop,
// no transaction is opened.
void EliminaVisteSistema(TXDatabase& db) {
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  QStringList viste;
  for (const QString& sql : ScriptViste(db.TipoDataBase()))
    if (const QString name = NomeVista(sql); !name.isEmpty() && schema.viste.contains(name.toLower()))
      viste.prepend(name);
  if (viste.isEmpty()) return;
  OwnTransaction propria(db);
  for (const QString& v : viste) db.ExecSQL(QStringLiteral("DROP VIEW %1").arg(v));
  propria.Commit();
}

// When one table, function or procedure of the system scripts is missing, all of those scripts are
// run, not just the one concerned. Returns true when they ran.
bool AggiornaOggettiSistema(TXDatabase& db) {
  // The longer TABLE IF NOT EXISTS is tried before plain TABLE; the other way round, "IF" would be
  // captured as the table's name.
  static const QRegularExpression oggetto(
      QStringLiteral("^\\s*CREATE\\s+(?:OR\\s+(?:REPLACE|ALTER)\\s+)?(?:TABLE\\s+IF\\s+NOT\\s+EXISTS|TABLE|FUNCTION|"
                     "PROCEDURE)\\s+(?:dbo\\.)?(\\w+)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  const QStringList istruzioni = ScriptSistema(db.TipoDataBase());
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  bool manca = false;
  // The inner loop stops at the first missing name and does not start again for later scripts.
  // This matters because manca is assigned afresh for each name, and an object that exists would
  // otherwise clear it.
  for (const QString& sql : istruzioni)
    for (auto it = oggetto.globalMatch(sql); it.hasNext() && !manca;) {
      const QString nome = it.next().captured(1).toLower();
      manca = !schema.HaTabella(nome) && !schema.procedure.contains(nome) && !schema.viste.contains(nome);
    }
  if (!manca) return false;
  OwnTransaction propria(db);
  for (const QString& sql : istruzioni) {
    // Goes to the driver directly, as AggiornaOggettiDatabase does for its scripts. QSqlQuery
    // reports a failure only by returning false, so the exception is raised by hand, with the
    // statement attached.
    QSqlQuery q(db.Connection());
    if (!q.exec(sql))
      throw EXSQLError(QStringLiteral("Errore nell'aggiornamento delle procedure di sistema: ") + q.lastError().text(),
                       q.lastError().nativeErrorCode(), sql);
  }
  propria.Commit();
  return true;
}

// Returns false without touching anything when names and digest agree, otherwise makes all the
// objects again and returns true.
bool AggiornaOggettiDatabase(TXDatabase& db) {
  if (!OggettiDatabaseDaAggiornare(db)) return false;
  const TTipoDataBase kind = db.TipoDataBase();
  const QStringList istruzioni = IstruzioniOggettiDatabase(kind);
  QStringList contatori;
  if (kind == tdbSQLite) contatori = ScriptContatoriSQLite();
  const QString digest = DigestOggetti(kind);
  // Asked before the scripts run, so the digest is recorded only if the table was there
  // beforehand.
  const bool conVersione = TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(db, 0, QStringLiteral("TavoVersione"));

  OwnTransaction propria(db);
  // As the creation runs them: whole function bodies, no statement rewriting.
  for (const QString& sql : istruzioni) {
    QSqlQuery q(db.Connection());
    if (!q.exec(sql))
      throw EXSQLError(QStringLiteral("Errore nell'aggiornamento di viste e procedure: ") + q.lastError().text(),
                       q.lastError().nativeErrorCode(), sql);
  }
  if (conVersione) {
    // Delete and insert serve both a first digest and a later one, without an upsert that differs
    // between servers. They share the transaction of the objects, so a script that fails leaves no
    // new digest behind.
    db.ExecSQL(QStringLiteral("DELETE FROM TavoVersione WHERE IdModulo = :Modulo"),
               {{QStringLiteral("Modulo"), kModuloOggetti}});
    db.ExecSQL(QStringLiteral("INSERT INTO TavoVersione ( IdModulo, IdVersione, DsVersione, Data ) "
                              "VALUES ( :Modulo, 1, :Digest, :Data )"),
               {{QStringLiteral("Modulo"), kModuloOggetti},
                {QStringLiteral("Digest"), digest},
                {QStringLiteral("Data"), QDateTime::currentDateTime()}});
  }
  propria.Commit();
  // The counters file of an SQLite company is a connection of its own.
  if (kind == tdbSQLite) {
    for (const QString& sql : contatori) {
      QSqlQuery q(db.CounterConnection());
      if (!q.exec(sql)) throw XException(QStringLiteral("Errore nello script dei contatori: ") + sql);
    }
  }
  return true;
}
