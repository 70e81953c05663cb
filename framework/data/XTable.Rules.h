#pragma once
// The dictionary's rules for values written into the fields of the editable
// framework datasets (tables and memory tables), and the defaults of a new
// record. The datasets call these from their write funnel and their
// new-record step.

#include "framework/data/XDatabaseTypes.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFields.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TXDatabase;

// GetTabellaDef of the connection, null without connection or name.
std::shared_ptr<TXTabellaDef> XGetTabellaDef(TXDatabase* database, const QString& nome, const QString& estensione);

// The descriptor's captions and numeric ranges on a dataset's fields: a field
// that has a label of its own keeps it; a range that does not read as a
// number is ignored.
void XApplyCaptionsAndRanges(const std::vector<TXField*>& fields, const TXTabellaDef* tabella);

struct XValueRulesContext {
  const TXTabellaDef* tabella = nullptr;  // the dataset's descriptor, null without
  const TXRigoTabDef* campo = nullptr;    // the field's column, null without
  TUsoMaiuscole maiuscole = umNessuno;    // the connection's upper-case rule
  bool keepTrailingBlanks = false;        // the dataset keeps them
};

// While one lives, on this thread, the text fields of the given names keep
// their trailing blanks whatever dataset they are written into (the caller
// says the text is free text that must arrive as it is: a device's notes,
// descriptions, addresses). Scopes nest; the innermost holds.
class XConservaSpaziFinali {
 public:
  explicit XConservaSpaziFinali(QStringList campi);
  ~XConservaSpaziFinali();
  XConservaSpaziFinali(const XConservaSpaziFinali&) = delete;
  XConservaSpaziFinali& operator=(const XConservaSpaziFinali&) = delete;

 private:
  QStringList campi_;
  const QStringList* precedenti_;
};

// Whether a text written into the field keeps its trailing blanks: a memo
// column of the dictionary, or a field a live XConservaSpaziFinali names.
bool XConservaSpaziFinaliCampo(const TXRigoTabDef* campo, const QString& nome);

// A text of digits only on a column whose number kind is 1, written as its
// number zero-padded to the size; any other text unchanged.
QString XZeroPadCode(const TXRigoTabDef* campo, const QString& text, int size);

// The value to store for `value` written into `field`:
//  - a date field: the date zero becomes null;
//  - a float field: null becomes 0, the value is rounded as its display
//    format shows it (six decimals without format);
//  - an integer field: null becomes 0;
//  - a framework text field: cut at a character of code 0; digits only on a
//    column whose number kind is 1 are zero-padded to the field's size; upper
//    case by the connection's rule; apostrophes and double quotes refused in
//    code fields; trailing blanks dropped, except on a memo column of the
//    dictionary, on a dataset that keeps them and on a field a caller's
//    XConservaSpaziFinali names; never null.
// Other fields take the value unchanged.
QVariant XApplyValueRules(const TXField* field, const QVariant& value, const XValueRulesContext& context);

// The default of a new record's field from the dictionary's default text
// (`testo`; "+++" asks `counter`, when given, for the table's next counter).
// Null when the field stays empty.
QVariant XDefaultValue(TFieldType type, int size, const QString& testo, const std::function<int()>& counter);

// What the SELECT of a dictionary table is built from.
struct XTableSelectParts {
  QString table;
  // Master/detail: the master's fields and the detail's (IndexFieldNames, else
  // the master fields), paired in order; the order of a detail comes from
  // IndexFieldNames, else from the fields of the index named IndexName.
  QStringList masterFields;
  QStringList detailFields;
  QStringList orderFields;
  bool hasMaster = false;
  // The table's filter settings (XFiltro).
  bool filterActive = false;
  QString where;
  QString orderBy;
  int maxRecord = 0;
};

// "SELECT * FROM T" when there is neither master nor active filter; else
// with the master condition, the filter's WHERE, its row limit in the
// dialect's form and the order.
QString XComponiSelectTabella(const XTableSelectParts& parts, TTipoDataBase kind);

// The statements that create a local work table from its descriptor: the
// table (an integer CONTATORE primary key, then every other descriptor
// field) and one index IDX<TABLE><i> per key of the descriptor.
QStringList XCreaTabellaStatements(const QString& table, const TXTabellaDef& def);
