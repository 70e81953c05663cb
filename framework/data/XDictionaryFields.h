#pragma once
// The data-dictionary definitions of a dataset's fields, found from the
// tables of its SQL (the column map of AnalizzaSelect), and the field
// questions the controls ask of a query or a client dataset.

#include "framework/data/XDizionario.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TXDatabase;
class TDataSet;
class TXField;

class XDictionaryFields {
 public:
  // Reads the column map of a statement (main table, star items).
  void AnalizzaSQL(TXDatabase& db, const QString& sql);
  void ClearMap();
  void ClearFields();
  bool IsEmpty() const { return fields_.isEmpty(); }
  const QString& TabellaPrincipale() const { return mainTable_; }

  // Table and column of a field name through the column map: its own line,
  // else the first star table whose descriptor has a column of that name.
  bool ResolveName(TXDatabase& db, const QString& name, QString& table, QString& column) const;
  // Table and column of a field: the last two parts of its Origin, else its
  // name through the column map.
  bool ResolveField(TXDatabase& db, const TXField* field, QString& table, QString& column) const;
  // The column's definition in the table's descriptor (null when none).
  const TXRigoTabDef* Definition(TXDatabase& db, const QString& table, const QString& column);
  // Records the definition of a field.
  void Add(const QString& fieldName, const TXRigoTabDef* def) {
    fields_.insert(fieldName.toUpper(), def);
    asked_.clear();
    requiredValid_ = definedValid_ = false;
  }
  // Names are asked as the fields spell them, field after field and row
  // after row: each spelling is upper-cased once.
  const TXRigoTabDef* Find(const QString& fieldName) const {
    if (const auto it = asked_.constFind(fieldName); it != asked_.cend()) return it.value();
    const TXRigoTabDef* d = fields_.value(fieldName.toUpper());
    asked_.insert(fieldName, d);
    return d;
  }
  QStringList FieldNames() const { return fieldNames_; }
  // The names of FieldNames whose definition is required, with it, in that
  // order (worked out again after a change: posts ask at every row).
  struct Required {
    QString name;
    const TXRigoTabDef* def;
  };
  const std::vector<Required>& RequiredFields() const;
  // The same for every name of FieldNames that has a definition (the
  // read-only locking walks them at every change of state).
  const std::vector<Required>& DefinedFields() const;
  void Fill(TXDatabase& db, TDataSet& ds, bool fromDefsWhenNoFields);

 private:
  QStringList origini_;
  QString mainTable_;
  int stars_ = 0;
  QHash<QString, const TXRigoTabDef*> fields_;
  mutable QHash<QString, const TXRigoTabDef*> asked_;  // by the spelling asked
  mutable std::vector<Required> required_;
  mutable bool requiredValid_ = false;
  mutable std::vector<Required> defined_;
  mutable bool definedValid_ = false;
  QStringList fieldNames_;
  std::vector<std::shared_ptr<TXTabellaDef>> keep_;  // descriptors stay while referenced
};

// The field questions, from a field's definition (null: no definition).
namespace xdizionario {
QString Caption(const TXRigoTabDef* def, const TXField* field, const QString& campo);
QString Help(const TXRigoTabDef* def);
QString Default(const TXRigoTabDef* def);
int Attributo(const TXRigoTabDef* def, TAttributoCampo tipo, int& sResult);
QString Manutenzione(const TXRigoTabDef* def, const QString& manutenzione);
QString ListaValori(const TXRigoTabDef* def);
QString AssociazioneCampi(const TXRigoTabDef* def);
QString DescrittoreRicerca(const TXRigoTabDef* def);
}  // namespace xdizionario
