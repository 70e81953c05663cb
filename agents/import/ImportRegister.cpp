/*
 * Stores one row per item taken from a device and decides whether a staged item is that same one.
 * A caller fills an ImportedItem, with StagedDocument and DigestOf for documents, asks Find for an
 * earlier row and compares the two with SameDocument. Register then writes the row inside the
 * caller's transaction, and SetReference can complete it later. Digests are stored and compared on
 * later imports, so a change to how ValuesOf or DigestOf format their text makes earlier
 * registrations stop matching.
 */
#include "agents/import/ImportRegister.h"

#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <atomic>

namespace {

// Shared by all registers of the process, so two Register calls never use the same savepoint name;
// atomic because they may run on different threads.
std::atomic<int> savepointSerial{0};

// An invalid date is stored as NULL and not as some default day, so SameDocument can still tell
// "no date" from a real one.
QVariant dateOrNull(const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(); }

}  // namespace

// Looks the item up by the four values that identify it and returns an empty optional when there
// is no row. Reference and content come back as Register stored them, cut to 60 and 255
// characters.
std::optional<ImportedItem> ImportRegister::Find(const QString& device, ImportedKind kind, int documentType,
                                                 const QString& key) const {
  std::optional<ImportedItem> found;
  // Prepared once per connection: asked for every staged item.
  db_.WithStatement(
      QStringLiteral(
          "SELECT Anno, Serie, Numero, DataDocumento, Riferimento, DataImportazione, Contenuto FROM FVTavoImportati "
          "WHERE IdDispositivo = :IdDispositivo AND TipoElemento = :TipoElemento "
          "AND FlTipoDocumento = :FlTipoDocumento AND Chiave = :Chiave"),
      {{QStringLiteral("IdDispositivo"), device},
       {QStringLiteral("TipoElemento"), int(kind)},
       {QStringLiteral("FlTipoDocumento"), documentType},
       {QStringLiteral("Chiave"), key}},
      [&](QSqlQuery& q) {
        if (!q.next()) return;
        ImportedItem item;
        item.device = device;
        item.kind = kind;
        item.documentType = documentType;
        item.key = key;
        // The positions follow the column order of the SELECT above; a column added in the middle
        // shifts all those after it.
        item.year = q.value(0).toInt();
        item.series = q.value(1).toInt();
        item.number = q.value(2).toInt();
        item.documentDate = q.value(3).toDateTime();
        item.reference = q.value(4).toString();
        item.importedAt = q.value(5).toDateTime();
        item.content = q.value(6).toString();
        found = item;
      });
  return found;
}

void ImportRegister::Register(const ImportedItem& item) {
  // Without a transaction the registration would stand even if the import that goes with it
  // failed, and the item would then be refused as already imported.
  if (!db_.InTransaction()) {
    throw XException(QStringLiteral("Registrazione dell'elemento importato senza una transazione attiva!"));
  }
  if (item.device.isEmpty() || item.key.isEmpty()) {
    throw XException(QStringLiteral("Elemento importato senza dispositivo o senza chiave!"));
  }
  // A key cut to the column would make two items one: refused instead.
  if (item.device.size() > 3 || item.key.size() > 40) {
    throw XException(QStringLiteral("Chiave dell'elemento importato troppo lunga: %1").arg(item.key));
  }
  // A failed insert is undone back to this point only, so what the caller wrote earlier in its
  // transaction survives a duplicate.
  const QString savepoint = QStringLiteral("xsp_reg_%1").arg(++savepointSerial);
  const XSqlDialect& dialect = db_.Dialect();
  db_.ExecSQL(dialect.SqlSavepoint(savepoint));
  try {
    db_.ExecSQL(
        QStringLiteral("INSERT INTO FVTavoImportati ( IdDispositivo, TipoElemento, FlTipoDocumento, Chiave, "
                       "Anno, Serie, Numero, DataDocumento, Riferimento, DataImportazione, Contenuto ) VALUES ( "
                       ":IdDispositivo, :TipoElemento, :FlTipoDocumento, :Chiave, :Anno, :Serie, :Numero, "
                       ":DataDocumento, :Riferimento, :DataImportazione, :Contenuto )"),
        {{QStringLiteral("IdDispositivo"), item.device},
         {QStringLiteral("TipoElemento"), int(item.kind)},
         {QStringLiteral("FlTipoDocumento"), item.documentType},
         {QStringLiteral("Chiave"), item.key},
         {QStringLiteral("Anno"), item.year},
         {QStringLiteral("Serie"), item.series},
         {QStringLiteral("Numero"), item.number},
         {QStringLiteral("DataDocumento"), dateOrNull(item.documentDate)},
         {QStringLiteral("Riferimento"), item.reference.left(60)},
         {QStringLiteral("DataImportazione"), QDateTime::currentDateTime()},
         {QStringLiteral("Contenuto"), item.content.left(255)}});
  } catch (const std::exception& e) {
    const bool duplicate = db_.IsDuplicateKeyError(e);
    // The insert's failure is what the caller hears of, below.
    IgnoraErrori([&] {
      db_.ExecSQL(dialect.SqlRollbackToSavepoint(savepoint));
      // The dialect returns an empty text when it has no release statement; nothing is run then.
      const QString release = dialect.SqlReleaseSavepoint(savepoint);
      if (!release.isEmpty()) db_.ExecSQL(release);
    });
    if (duplicate) {
      throw EXAlreadyImported(QStringLiteral("Elemento già importato dal dispositivo %1 (chiave %2): scartato.")
                                  .arg(item.device, item.key));
    }
    // Rethrows the insert's own exception with its original type; errors of the rollback above
    // were swallowed and don't replace it.
    throw;
  }
  // Released on success too, so a transaction that registers many items doesn't pile up
  // savepoints.
  const QString release = dialect.SqlReleaseSavepoint(savepoint);
  if (!release.isEmpty()) db_.ExecSQL(release);
}

bool ImportRegister::SameDocument(const ImportedItem& registered, const ImportedItem& staged) {
  // Two missing dates count as the same day, one missing date doesn't. The time is ignored: 08:10
  // and 17:45 of one day match.
  const bool sameDay = registered.documentDate.isValid() == staged.documentDate.isValid() &&
                       (!staged.documentDate.isValid() || registered.documentDate.date() == staged.documentDate.date());
  return registered.year == staged.year && registered.series == staged.series && registered.number == staged.number &&
         sameDay && SameContent(registered, staged);
}

// The rows are a copy, sorted so that their order doesn't matter, while repeated rows still count.
// The separators keep neighbouring values apart: without them "AB","C" and "A","BC" would give one
// digest. The result is 64 hex characters, so the 255-character cut of Register never touches it.
QString ImportRegister::DigestOf(const QStringList& head, QStringList rows) {
  rows.sort();
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(head.join(QChar(0x1f)).toUtf8());
  h.addData(QByteArrayView("\x1e", 1));
  h.addData(rows.join(QChar(0x1e)).toUtf8());
  return QString::fromLatin1(h.result().toHex());
}

// Joins the columns in the order given. A null row, an unknown column or a null value gives an
// empty text but keeps its place, so the later values don't shift. A null quantity therefore
// differs from 0, which gives "0.000000".
QString ImportRegister::ValuesOf(TDataSet* row, std::initializer_list<const char*> columns) {
  QStringList out;
  for (const char* nome : columns) {
    const TXField* f = row ? row->FindField(QLatin1String(nome)) : nullptr;
    if (!f || f->IsNull()) {
      out << QString();
      continue;
    }
    // Numbers get a fixed form whatever the column type: an integer 2 and a float 2.0 both become
    // "2.000000".
    switch (f->DataType()) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftLargeint:
      case ftAutoInc:
      case ftFloat:
      case ftCurrency:
      case ftBCD:
      case ftFMTBcd: out << QString::number(double(f->AsFloat()), 'f', 6); break;
      default: out << f->AsString().trimmed().toUpper();
    }
  }
  return out.join(QChar(0x1f));
}

// Walks the dataset with its own cursor, so a caller in the middle of a loop over it would lose
// its place. A null dataset gives an empty list.
QStringList ImportRegister::RowsOf(TDataSet* rows, std::initializer_list<const char*> columns) {
  QStringList out;
  if (!rows) return out;
  for (rows->First(); !rows->Eof(); rows->Next()) out << ValuesOf(rows, columns);
  rows->First();
  return out;
}

bool ImportRegister::SameContent(const ImportedItem& registered, const ImportedItem& staged) {
  if (registered.content.isEmpty()) return true;
  // The staged text is cut like the stored one; otherwise content longer than 255 characters would
  // never match its own registration.
  return registered.content.compare(staged.content.left(255), Qt::CaseInsensitive) == 0;
}

// Reads the staged rows directly, so it must run before they are deleted. Nulls become '' or 0
// because RowsAmongRegistered compares with =, which is never true for NULL in SQL.
void ImportRegister::RegisterDocumentRows(const ImportedItem& item, int stagedKey) {
  db_.ExecSQL(QStringLiteral("INSERT INTO FVTavoImportatiRighe ( IdDispositivo, FlTipoDocumento, Chiave, IdProdotto, "
                             "Quantita, Prezzo ) SELECT R.IdDispositivo, CAST( :FlTipoDocumento AS smallint ), CAST( "
                             ":Chiave AS varchar(40) ), COALESCE( R.IdProdotto, '' ), COALESCE( R.Quantita, 0 ), "
                             "COALESCE( R.Prezzo, 0 ) FROM FVTMPDocumentiR R WHERE R.IdDispositivo = :IdDispositivo "
                             "AND R.KDocumentoT = :KDocumentoT"),
              {{QStringLiteral("FlTipoDocumento"), item.documentType},
               {QStringLiteral("Chiave"), item.key},
               {QStringLiteral("IdDispositivo"), item.device},
               {QStringLiteral("KDocumentoT"), stagedKey}});
}

// Compares how often each product, quantity and price occurs. If a row is staged twice but kept
// once, 2 > 1 counts it as missing and the answer is false; staged once and kept twice passes. A
// staged document without rows also answers true.
bool ImportRegister::RowsAmongRegistered(const ImportedItem& item, int stagedKey) const {
  const QVariantMap kept{{QStringLiteral("IdDispositivo"), item.device},
                         {QStringLiteral("FlTipoDocumento"), item.documentType},
                         {QStringLiteral("Chiave"), item.key}};
  // Used in both queries below, so each must give the kept rows the alias I.
  const QString of = QStringLiteral(
      "I.IdDispositivo = :IdDispositivo AND I.FlTipoDocumento = :FlTipoDocumento AND "
      "I.Chiave = :Chiave");
  if (db_.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVTavoImportatiRighe I WHERE ") + of, kept).toInt() == 0)
    return true;
  QVariantMap p = kept;
  p.insert(QStringLiteral("KDocumentoT"), stagedKey);
  // The staged rows, grouped, that occur more often than among the kept ones.
  const int missing =
      db_.ScalarValue(
             QStringLiteral(
                 "SELECT COUNT(*) FROM ( SELECT COALESCE( R.IdProdotto, '' ) AS IdProdotto, COALESCE( R.Quantita, 0 ) "
                 "AS Quantita, COALESCE( R.Prezzo, 0 ) AS Prezzo, COUNT(*) AS N FROM FVTMPDocumentiR R WHERE "
                 "R.IdDispositivo = :IdDispositivo AND R.KDocumentoT = :KDocumentoT GROUP BY COALESCE( R.IdProdotto, "
                 "'' ), COALESCE( R.Quantita, 0 ), COALESCE( R.Prezzo, 0 ) ) S WHERE S.N > ( SELECT COUNT(*) FROM "
                 "FVTavoImportatiRighe I WHERE ") +
                 of +
                 QStringLiteral(
                     " AND I.IdProdotto = S.IdProdotto AND I.Quantita = S.Quantita AND I.Prezzo = S.Prezzo )"),
             p)
          .toInt();
  return missing == 0;
}

// Only updates, so the item must have been registered before. The text is cut to 60 characters as
// in Register.
void ImportRegister::SetReference(const ImportedItem& item) {
  db_.ExecSQL(
      QStringLiteral("UPDATE FVTavoImportati SET Riferimento = :Riferimento WHERE IdDispositivo = :IdDispositivo "
                     "AND TipoElemento = :TipoElemento AND FlTipoDocumento = :FlTipoDocumento AND Chiave = :Chiave"),
      {{QStringLiteral("Riferimento"), item.reference.left(60)},
       {QStringLiteral("IdDispositivo"), item.device},
       {QStringLiteral("TipoElemento"), int(item.kind)},
       {QStringLiteral("FlTipoDocumento"), item.documentType},
       {QStringLiteral("Chiave"), item.key}});
}

// Leaves the date, reference and content empty. The caller sets the date and content before
// SameDocument, or a registration that has them won't match.
ImportedItem ImportRegister::StagedDocument(const QString& device, int documentType, int stagedKey,
                                            const TDataSet* head) {
  ImportedItem item;
  item.device = device;
  item.kind = ImportedKind::Document;
  item.documentType = documentType;
  item.key = KeyOf(stagedKey);
  item.year = InteroCampo(head, "Anno");
  item.series = InteroCampo(head, "Serie");
  item.number = InteroCampo(head, "NumeroDocumento");
  return item;
}
