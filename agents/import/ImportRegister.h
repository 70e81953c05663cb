#pragma once
// The register of imported items (table FVTavoImportati): the database's
// guarantee that nothing a device sent is imported twice. Each import
// registers what it imports in the same transaction as what the item became;
// the primary key (device, kind, document type, the device's key) refuses a
// second registration, also from another connection that imports the same
// staged item at the same time: the one that commits first wins and the
// other gets EXAlreadyImported once the first has committed.

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

#include <QDateTime>
#include <QString>
#include <initializer_list>
#include <optional>

class TDataSet;

// The kinds of item, as TipoElemento stores them.
enum class ImportedKind : int { Document = 1, NewCustomer = 2, Collection = 3 };

struct ImportedItem {
  QString device;  // IdDispositivo
  ImportedKind kind = ImportedKind::Document;
  int documentType = -1;  // FlTipoDocumento: the document's type, -1 for the other kinds
  QString key;            // Chiave: KDocumentoT, IdUG or KIncasso as the device sent it
  int year = 0;           // Anno, Serie, Numero, DataDocumento as sent
  int series = 0;
  int number = 0;
  QDateTime documentDate;
  QString reference;     // Riferimento: what the item became
  QString content;       // Contenuto: what tells the item from another sent under its key
  QDateTime importedAt;  // DataImportazione (filled by the register)
};

// A registration refused because the item is registered already.
class EXAlreadyImported : public XException {
 public:
  using XException::XException;
};

class ImportRegister {
 public:
  static inline const QString kTable = QStringLiteral("FVTavoImportati");

  explicit ImportRegister(TXDatabase& db) : db_(db) {}

  // The registered item, if any (what this connection can see).
  std::optional<ImportedItem> Find(const QString& device, ImportedKind kind, int documentType,
                                   const QString& key) const;
  // Registers the item inside the caller's open transaction (raises when
  // none is open). A duplicate key raises EXAlreadyImported and leaves the
  // caller's transaction usable (the insert runs under a savepoint); other
  // failures raise as they are.
  void Register(const ImportedItem& item);

  // Whether a registered document (request, inventory) is the staged one:
  // the same year, series, number and day of the document, and the same
  // content (customer, total and rows) when the register kept one.
  static bool SameDocument(const ImportedItem& registered, const ImportedItem& staged);
  // The content of a document: a digest of its head's values and of its
  // rows' values, the rows in any order.
  static QString DigestOf(const QStringList& head, QStringList rows);
  // The values of the given columns of every row of the dataset, each row
  // one text (numbers at six decimals, texts trimmed); the cursor goes back
  // to the first row.
  static QStringList RowsOf(TDataSet* rows, std::initializer_list<const char*> columns);
  // The values of the given columns of the current row, as RowsOf.
  static QString ValuesOf(TDataSet* row, std::initializer_list<const char*> columns);
  // Whether a registered item is the staged one by its content; a row
  // registered without one (before the content was kept) is taken as the
  // same item, as it always was.
  static bool SameContent(const ImportedItem& registered, const ImportedItem& staged);

  // The rows of a staged document (product, quantity, price) kept beside its
  // registration, inside the caller's transaction: one statement.
  void RegisterDocumentRows(const ImportedItem& item, int stagedKey);
  // Whether every row of the staged document is among the rows kept for the
  // registered one (each as often as it was kept: a re-send may have fewer
  // rows, never others); a registration kept without rows (before they were
  // kept) answers true.
  bool RowsAmongRegistered(const ImportedItem& item, int stagedKey) const;

  // Writes the reference of a registered item (what it became, once known).
  void SetReference(const ImportedItem& item);

  // The key text of a numeric device key.
  static QString KeyOf(qint64 value) { return QString::number(value); }
  // A staged document of the device as the register knows it: its type, its
  // key and the year, series and number of its head (the day is the caller's).
  static ImportedItem StagedDocument(const QString& device, int documentType, int stagedKey, const TDataSet* head);

 private:
  TXDatabase& db_;
};
