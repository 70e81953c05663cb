/*
 * Brings tables left in an earlier form to the form of the dictionary's descriptors, by SQL on the
 * database passed in. One public function rebuilds a single table through a side copy. The other
 * walks the dictionary's tables and fills in the one number column that a new primary key needs.
 * Both read the schema once at the start, so their tests see the database as it was before their
 * own changes. Both also pass over tables that need nothing, so a second run finds no work in what
 * the first one finished.
 */
#include "agents/replication/XzqvSpostamentiDati.h"

#include "agents/replication/XzqvSchemaDizionario.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"

namespace {

// The table's descriptor (with the customer's extension file).
void ApriDescrittore(TXDatabase& db, const QString& tabella, TXTabellaDef& def) {
  // The ".deft" file is required and a missing or unreadable one raises. The result of the
  // ".deftx" search is handed on without a test of its own.
  const DictionaryFolders folders = DictionaryFoldersOf(db);
  const QString file = FindDictionaryFile(folders, tabella, QStringLiteral(".deft"));
  if (file.isEmpty() || !def.Apri(file, FindDictionaryFile(folders, tabella, QStringLiteral(".deftx"))))
    throw XException(QStringLiteral("Descrittore della tabella %1 non trovato nel dizionario dati!").arg(tabella));
}

// Copies a table aside under `copia` and drops it (its indexes and key go
// with it), so that the new form can be made from the descriptor.
void MettiDaParte(TXDatabase& db, const QString& tabella, const QString& copia, const TXSchemaDatabase& schema) {
  // A copy left from before would make the next statement fail, so it goes first. `schema` is the
  // caller's reading from before the move.
  if (schema.HaTabella(copia)) db.ExecSQL(QStringLiteral("DROP TABLE %1").arg(copia));
  // Both forms copy columns and rows but no primary key or index, which is enough for a table that
  // is read once and dropped.
  if (db.TipoDataBase() == tdbSQLServer)
    db.ExecSQL(QStringLiteral("SELECT * INTO %1 FROM %2").arg(copia, tabella));
  else
    db.ExecSQL(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2").arg(copia, tabella));
  db.ExecSQL(QStringLiteral("DROP TABLE %1").arg(tabella));
}

}  // namespace

// The checks that can refuse the move come before MettiDaParte drops the original. After that the
// rows exist only in the copy until the INSERT has run.
void SpostaCLVMovRientroPerMovimento(TXDatabase& db) {
  const QString tabella = QStringLiteral("CLVMovRientro");
  const QString copia = QStringLiteral("CLVMovRientroPrec");
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  if (!schema.HaTabella(tabella)) return;
  const QStringList chiave = schema.chiavePrimaria.value(tabella.toLower());
  if (chiave == QStringList{QStringLiteral("kmovrie")}) return;  // already keyed by the movement
  // A table with no primary key gives an empty list and is refused here too, because the numbering
  // below relies on KMovRieT being unique.
  if (chiave != QStringList{QStringLiteral("kmovriet")})
    throw XException(QStringLiteral("La tabella %1 ha una chiave primaria non prevista (%2): spostamento non eseguito.")
                         .arg(tabella, chiave.join(QStringLiteral(", "))));
  TXTabellaDef def;
  ApriDescrittore(db, tabella, def);
  // Column names are held in lower case here, hence the toLower() before each lookup in this set.
  const QSet<QString> vecchie = schema.colonne.value(tabella.toLower());
  QStringList ignote;
  // Only descriptor fields are copied back, so a column the descriptor lacks would vanish with the
  // copy. The move stops instead and lists them sorted.
  for (const QString& c : vecchie)
    if (!def.GetCampo(c)) ignote << c;
  if (!ignote.isEmpty()) {
    ignote.sort();
    throw XException(QStringLiteral("La tabella %1 ha colonne che il dizionario dati non prevede (%2): spostamento "
                                    "non eseguito.")
                         .arg(tabella, ignote.join(QStringLiteral(", "))));
  }
  const bool conMovimento = vecchie.contains(QStringLiteral("kmovrie"));

  MettiDaParte(db, tabella, copia, schema);
  for (const QString& sql : SchemaTableDDL(def, tabella, db.TipoDataBase())) db.ExecSQL(sql);

  // New numbers start above every movement and every old key.
  const long long base =
      db.ScalarValue(QStringLiteral("SELECT COALESCE( MAX( K ), 0 ) FROM ( SELECT MAX( KMovRieT ) AS K FROM %1%2 ) M")
                         .arg(copia, conMovimento ? QStringLiteral(" UNION ALL SELECT MAX( KMovRie ) FROM ") + copia
                                                  : QString()))
          .toLongLong();
  // Adding the old unique key to a base at or above every value in use gives numbers that clash
  // neither with each other nor with a kept KMovRie.
  const QString nuovo = QStringLiteral(":Base + P.KMovRieT");
  // Rows with KMovRieT 1, 2, 3 and KMovRie 5, 5, 0 have base 5. The first keeps 5, being the
  // lowest KMovRieT of that movement; the second becomes 5 + 2 = 7 and the third 5 + 3 = 8. An
  // empty KMovRie counts as 0 and takes a new number.
  const QString chiaveNuova =
      conMovimento ? QStringLiteral(
                         "CASE WHEN COALESCE( P.KMovRie, 0 ) > 0 AND P.KMovRieT = ( SELECT MIN( Q.KMovRieT ) "
                         "FROM %1 Q WHERE Q.KMovRie = P.KMovRie ) THEN P.KMovRie ELSE %2 END")
                         .arg(copia, nuovo)
                   : nuovo;
  // The two key columns get computed values, so they are entered in `fatte` beforehand and the
  // loop over the descriptor does not add them a second time.
  QStringList colonne{QStringLiteral("KMovRie"), QStringLiteral("KMovRieT")};
  QStringList valori{chiaveNuova, QStringLiteral("0")};
  QStringList fatte{QStringLiteral("kmovrie"), QStringLiteral("kmovriet")};
  for (const auto& campo : def.Items()) {
    const QString c = campo->NomeCampo().toLower();
    if (fatte.contains(c)) continue;
    fatte << c;
    // Columns present before are copied. New ones of the listed types get 0, and the remaining new
    // ones are left out of the INSERT, so the database gives them their default.
    if (vecchie.contains(c)) {
      colonne << campo->NomeCampo();
      valori << QStringLiteral("P.") + campo->NomeCampo();
    } else if (campo->TipoDati() == 1 || campo->TipoDati() == 2 || campo->TipoDati() == 5 || campo->TipoDati() == 8) {
      colonne << campo->NomeCampo();
      valori << QStringLiteral("0");  // FlGenFattura: not invoiced
    }
  }
  db.ExecSQL(QStringLiteral("INSERT INTO %1 ( %2 ) SELECT %3 FROM %4 P")
                 .arg(tabella, colonne.join(QStringLiteral(", ")), valori.join(QStringLiteral(", ")), copia),
             {{QStringLiteral("Base"), base}});
  db.ExecSQL(QStringLiteral("DROP TABLE %1").arg(copia));
  // The keys were assigned by the INSERT and not drawn from the table's counter, so the counter is
  // checked once the rows are in.
  db.CheckContatoreTabella(tabella);
}

namespace {

// Whether rows of `tabella` share values of `chiave` or leave one empty.
bool ChiaveRotta(TXDatabase& db, const QString& tabella, const QStringList& chiave) {
  // Grouping by the key puts equal values, NULLs included, in one group. A group of two or more
  // rows, or one with a NULL in a key column, breaks the key; an empty table has no groups and
  // passes.
  QStringList nulli;
  for (const QString& c : chiave) nulli << c + QStringLiteral(" IS NULL");
  return db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ( SELECT %1 FROM %2 GROUP BY %1 HAVING COUNT(*) > 1 "
                                       "OR %3 ) R")
                            .arg(chiave.join(QStringLiteral(", ")), tabella, nulli.join(QStringLiteral(" OR "))))
             .toLongLong() > 0;
}

}  // namespace

// Handles a new key that differs from the former one by a single added number; other key changes
// are passed over without a message. The primary key itself is not touched here.
void SpostaChiaviNumerate(TXDatabase& db) {
  const DictionaryFolders folders = DictionaryFoldersOf(db);
  if (folders.standard.isEmpty()) return;
  const TXSchemaDatabase schema = LeggiSchemaDatabase(db);
  const TTipoDataBase kind = db.TipoDataBase();
  for (const QString& tabella : TabelleDizionario(folders, QString::fromLatin1(kSchemaDitta))) {
    const QString t = tabella.toLower();
    const QStringList vecchia = schema.chiavePrimaria.value(t);
    if (!schema.HaTabella(t) || vecchia.isEmpty()) continue;
    TXTabellaDef def;
    ApriDescrittore(db, tabella, def);
    QStringList nuova;
    for (const QString& key : def.Chiavi()) {
      // The first entry starting with "U" gives the new key: its first two characters are dropped
      // and the rest is split at semicolons, so "A;B" after them yields A and B.
      if (!key.startsWith(QLatin1Char('U'), Qt::CaseInsensitive)) continue;
      for (const QString& part : key.mid(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const TXRigoTabDef* field = def.GetCampo(part.trimmed());
        nuova << (field ? field->NomeCampo() : part.trimmed());
      }
      break;
    }
    QStringList lower;
    for (const QString& c : nuova) lower << c.toLower();
    if (nuova.isEmpty() || lower == vecchia) continue;
    // One integer column outside the former key, the rest of the new key
    // there already.
    QStringList numero, resto;
    // `resto` takes the new key's columns that the former key had, `numero` the others. The same
    // columns in another order leave `numero` empty, and the table is skipped.
    for (const QString& c : nuova) (vecchia.contains(c.toLower()) ? resto : numero) << c;
    if (numero.size() != 1) continue;
    const TXRigoTabDef* campo = def.GetCampo(numero.first());
    if (!campo || (campo->TipoDati() != 1 && campo->TipoDati() != 2)) continue;
    bool restoPresente = true;
    for (const QString& c : resto) restoPresente = restoPresente && schema.HaColonna(t, c);
    if (!restoPresente) continue;
    const QString colonna = campo->NomeCampo();
    if (!schema.HaColonna(t, colonna))
      db.ExecSQL(QStringLiteral("ALTER TABLE %1 %2 %3 %4")
                     .arg(tabella, kind == tdbSQLServer ? QStringLiteral("ADD") : QStringLiteral("ADD COLUMN"), colonna,
                          SchemaColumnType(*campo, kind)));
    // Numbers that already satisfy the new key are kept, which also stops a repeated run from
    // renumbering.
    if (!ChiaveRotta(db, tabella, nuova)) continue;
    // The former key tells the rows apart and gives their order.
    QStringList uguali;
    for (const QString& c : vecchia) uguali << QStringLiteral("R.%1 = %2.%1").arg(c, tabella);
    // With former key (A, B) and new key (A, N), the rows (1, x), (1, y), (2, x) get N = 1, 2, 1.
    // When `resto` is empty there is no partition and the count runs over the whole table.
    const QString righe =
        QStringLiteral("( SELECT %1, ROW_NUMBER() OVER ( %2ORDER BY %1 ) AS N FROM %3 ) R")
            .arg(vecchia.join(QStringLiteral(", ")),
                 resto.isEmpty() ? QString() : QStringLiteral("PARTITION BY %1 ").arg(resto.join(QStringLiteral(", "))),
                 tabella);
    // The two branches differ just in how the numbered rows are joined to the table being updated;
    // matching on the whole former key gives each row its own number.
    if (kind == tdbSQLServer)
      db.ExecSQL(QStringLiteral("UPDATE %1 SET %2 = R.N FROM %1 JOIN %3 ON %4")
                     .arg(tabella, colonna, righe, uguali.join(QStringLiteral(" AND "))));
    else
      db.ExecSQL(QStringLiteral("UPDATE %1 SET %2 = R.N FROM %3 WHERE %4")
                     .arg(tabella, colonna, righe, uguali.join(QStringLiteral(" AND "))));
    // Only a number that is the whole key runs across the table like a counter. One that restarts
    // within `resto` has no table-wide value to check.
    if (resto.isEmpty()) db.CheckContatoreTabella(tabella);
  }
}
