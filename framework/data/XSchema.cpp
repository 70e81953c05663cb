/*
 * Turns dictionary table descriptors into CREATE TABLE and CREATE INDEX statements for three SQL
 * dialects and can run them on a connection. A logical database name is looked up in "Schema.ini"
 * to get its tables; each table's descriptor is then loaded, its keys parsed and its fields mapped
 * to column types. All of this yields plain text, so a wrong name, key or descriptor raises before
 * a transaction is opened. Execution comes last, with the whole list in one transaction.
 */
#include "framework/data/XSchema.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

#include <QRegularExpression>

namespace {

enum class XSchemaBackend { SqlServer, PostgreSQL, SQLite };

// The local work database shares the SQLite dialect. Any other unlisted kind raises, so a call
// also serves as a check of the kind.
XSchemaBackend BackendOf(TTipoDataBase kind) {
  switch (kind) {
    case tdbSQLServer: return XSchemaBackend::SqlServer;
    case tdbPostgreSQL: return XSchemaBackend::PostgreSQL;
    case tdbSQLite:
    case tdbLocale: return XSchemaBackend::SQLite;
    default: break;
  }
  throw XException(QStringLiteral("Creazione dello schema non disponibile sul database di tipo %1!")
                       .arg(QString::fromUtf8(NomeTipoDataBase(kind))));
}

// Names go into the statements unquoted, so only a letter or underscore followed by up to 62
// letters, digits or underscores is accepted; 63 is also PostgreSQL's default limit.
void CheckIdentifier(const QString& name, const QString& table) {
  static const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
  if (!kIdentifier.match(name).hasMatch()) {
    throw XException(QStringLiteral("Il nome \"%1\" della tabella %2 non è un identificatore SQL valido!").arg(name, table));
  }
}

// CITEXT takes no length, so on PostgreSQL the descriptor's length is not enforced by the column.
QString TextType(int length, XSchemaBackend backend) {
  switch (backend) {
    case XSchemaBackend::SqlServer: return QStringLiteral("NVARCHAR(%1)").arg(length);
    case XSchemaBackend::PostgreSQL: return QStringLiteral("CITEXT");
    case XSchemaBackend::SQLite: return QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(length);
  }
  return QString();
}

struct Key {
  bool unique = false;
  QStringList fields;
};

// The first character tells whether the key is unique and the second is skipped as the separator:
// "U;CODICE;DATA" gives unique = true and the fields CODICE, DATA. Field order is kept, since it
// becomes the column order of the index.
Key ParseKey(const QString& text, const TXTabellaDef& def, const QString& table) {
  Key key;
  key.unique = text.startsWith(QLatin1Char('U'), Qt::CaseInsensitive);
  for (const QString& part : text.mid(2).split(QLatin1Char(';'))) {
    const QString name = part.trimmed();
    // A trailing or doubled ";" leaves an empty part, which is not an error by itself; a key with
    // nothing else raises below.
    if (name.isEmpty()) continue;
    const TXRigoTabDef* field = def.GetCampo(name);
    if (!field) {
      throw XException(QStringLiteral("Il campo %1 della chiave \"%2\" non è definito nella tabella %3!")
                           .arg(name, text.trimmed(), table));
    }
    // Takes the descriptor's spelling, the same one the column definition uses.
    key.fields << field->NomeCampo();
  }
  if (key.fields.isEmpty()) {
    throw XException(QStringLiteral("La chiave \"%1\" della tabella %2 non ha campi!").arg(text.trimmed(), table));
  }
  return key;
}

}  // namespace

QString SchemaColumnType(const TXRigoTabDef& field, TTipoDataBase kind) {
  const XSchemaBackend backend = BackendOf(kind);
  const int length = field.Lunghezza() > 0 ? field.Lunghezza() : 30;
  switch (field.TipoDati()) {
    case 1: return QStringLiteral("SMALLINT");
    case 2: return backend == XSchemaBackend::SqlServer ? QStringLiteral("INT") : QStringLiteral("INTEGER");
    case 5:
    case 8: {
      // Without declared decimals the number becomes a binary floating column and its length is
      // ignored.
      if (field.Decimali() <= 0) {
        switch (backend) {
          case XSchemaBackend::SqlServer: return QStringLiteral("FLOAT");
          case XSchemaBackend::PostgreSQL: return QStringLiteral("DOUBLE PRECISION");
          case XSchemaBackend::SQLite: return QStringLiteral("REAL");
        }
      }
      // Amounts: exact decimals, wide enough for the integer part.
      const int scale = std::min(field.Decimali(), 18);
      // At least 13 digits stay before the decimal point unless the cap of 38, SQL Server's
      // maximum precision, cuts in. Length 10 with 2 decimals gives max(10, 15) = 15, so
      // DECIMAL(15,2); length 20 with 4 decimals gives DECIMAL(20,4).
      const int precision = std::clamp(std::max(field.Lunghezza(), scale + 13), scale + 1, 38);
      const QString name = backend == XSchemaBackend::PostgreSQL ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL");
      return QStringLiteral("%1(%2,%3)").arg(name).arg(precision).arg(scale);
    }
    case 6:
      // SQLite keeps dates as "YYYY-MM-DD HH:MM:SS.zzz" text.
      return backend == XSchemaBackend::SqlServer ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP");
    case 7:
      switch (backend) {
        case XSchemaBackend::SqlServer: return QStringLiteral("NVARCHAR(MAX)");
        case XSchemaBackend::PostgreSQL: return QStringLiteral("CITEXT");
        case XSchemaBackend::SQLite: return QStringLiteral("TEXT COLLATE NOCASE");
      }
      break;
    case 0: return TextType(length, backend);
    // An unlisted type code becomes text of 30, whatever length the field declares.
    default: return TextType(30, backend);
  }
  return QString();
}

QStringList SchemaTableDDL(const TXTabellaDef& def, const QString& table, TTipoDataBase kind) {
  // Called only for its exception: an unsupported kind fails before anything else is looked at.
  BackendOf(kind);
  CheckIdentifier(table, table);
  if (def.Items().empty()) throw XException(QStringLiteral("La tabella %1 non ha campi nel dizionario!").arg(table));
  std::vector<Key> keys;
  for (const QString& text : def.Chiavi()) keys.push_back(ParseKey(text, def, table));
  // An iterator into `keys`, compared again in the index loop, so `keys` must not change from here
  // on.
  const auto primary = std::find_if(keys.begin(), keys.end(), [](const Key& k) { return k.unique; });

  QStringList columns;
  QStringList seen;
  for (const auto& field : def.Items()) {
    CheckIdentifier(field->NomeCampo(), table);
    if (seen.contains(field->NomeCampo(), Qt::CaseInsensitive)) continue;  // the first definition counts
    seen << field->NomeCampo();
    QString column = QStringLiteral("  %1 %2").arg(field->NomeCampo(), SchemaColumnType(*field, kind));
    // NOT NULL is written out because SQLite otherwise admits NULL in most primary key columns.
    if (primary != keys.end() && primary->fields.contains(field->NomeCampo(), Qt::CaseInsensitive)) {
      column += QStringLiteral(" NOT NULL");
    }
    columns << column;
  }
  if (primary != keys.end()) {
    columns << QStringLiteral("  CONSTRAINT PK_%1 PRIMARY KEY (%2)").arg(table, primary->fields.join(QStringLiteral(", ")));
  }
  QStringList statements;
  statements << QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(table, columns.join(QStringLiteral(",\n")));
  int index = 0;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    // Counts the primary key too, so an index number is the key's position in the descriptor: keys
    // "U;A", "N;B", "U;C" of table T give PK_T, IDXT2 and IDXT3.
    ++index;
    if (it == primary) continue;
    // The table name is part of the index name because PostgreSQL and SQLite want index names
    // unique across the schema, not just within a table.
    statements << QStringLiteral("CREATE %1INDEX IDX%2%3 ON %2 (%4)")
                      .arg(it->unique ? QStringLiteral("UNIQUE ") : QString(), table)
                      .arg(index)
                      .arg(it->fields.join(QStringLiteral(", ")));
  }
  return statements;
}

QStringList SchemaTableNames(const QString& dictionaryFolder, const QString& logicalDatabase) {
  QString folder = dictionaryFolder;
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const QString path = FindFileNoCase(folder + QStringLiteral("Schema.ini"));
  QStringList lines;
  if (path.isEmpty() || !ReadDictionaryText(path, lines)) {
    throw XException(QStringLiteral("Impossibile leggere l'elenco delle tabelle del dizionario %1Schema.ini!").arg(folder));
  }
  QStringList tables;
  bool inSection = false;
  bool found = false;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // Each header switches the section on or off, so lines before the first header are ignored
      // and a repeated section adds to the same list.
      inSection = line.mid(1, line.size() - 2).trimmed().compare(logicalDatabase, Qt::CaseInsensitive) == 0;
      found = found || inSection;
      continue;
    }
    // A table listed twice is kept once; a second CREATE TABLE for it would fail.
    if (inSection && !tables.contains(line, Qt::CaseInsensitive)) tables << line;
  }
  // Only a missing section raises; one that is present but empty returns an empty list.
  if (!found) {
    throw XException(QStringLiteral("Il database \"%1\" non è elencato in %2!").arg(logicalDatabase, path));
  }
  return tables;
}

QStringList SchemaDDL(const DictionaryFolders& folders, const QString& logicalDatabase, TTipoDataBase kind) {
  QStringList statements;
  for (const QString& table : SchemaTableNames(folders.standard, logicalDatabase)) {
    // The table list comes from the standard folder alone, while each descriptor is searched
    // through the whole folder set.
    const QString file = FindDictionaryFile(folders, table, QStringLiteral(".deft"));
    if (file.isEmpty()) {
      throw XException(QStringLiteral("Descrittore della tabella %1 non trovato nel dizionario dati!").arg(table));
    }
    TXTabellaDef def;
    if (!def.Apri(file, FindDictionaryFile(folders, table, QStringLiteral(".deftx")))) {
      throw XException(QStringLiteral("Descrittore della tabella %1 non valido: %2").arg(table, file));
    }
    statements << SchemaTableDDL(def, table, kind);
  }
  return statements;
}

void CreaSchemaDizionario(TXDatabase& db, const QString& logicalDatabase) {
  CreaSchemaDizionario(db, DictionaryFoldersOf(db), logicalDatabase);
}

void CreaSchemaDizionario(TXDatabase& db, const DictionaryFolders& folders, const QString& logicalDatabase) {
  // Built before the transaction starts, so a dictionary error leaves the database untouched.
  const QStringList statements = SchemaDDL(folders, logicalDatabase, db.TipoDataBase());
  db.StartTransaction();
  try {
    // List order matters: each table's CREATE TABLE precedes its indexes.
    for (const QString& sql : statements) db.ExecSQL(sql);
    db.Commit();
  } catch (const XException& e) {
    try {
      db.Rollback();
    } catch (const XException&) {
      // the first error is the one to report
    }
    QString text = QStringLiteral("Errore nella creazione dello schema: ") + e.Message();
    // Adds the failed statement's text when the error carries one, as the list may hold many.
    if (const auto* sqlError = dynamic_cast<const EXSQLError*>(&e)) text += QLatin1Char('\n') + sqlError->Statement();
    throw EXDatabaseError(text);
  }
}
