/*
 * Links the fields of a dataset to their data-dictionary definitions. AnalizzaSQL turns a
 * statement into a column map, Fill resolves each data field to a table and column through its
 * Origin or that map, and Definition fetches the row from the connection's descriptor cache. The
 * definitions are then kept by field name, so the map must be in place before Fill runs. The
 * xdizionario functions at the end answer the controls' questions from one definition, which may
 * be null.
 */
#include "framework/data/XDictionaryFields.h"

#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XSQLText.h"

#include <algorithm>
#include <map>

// Replaces the column map and leaves the recorded definitions alone: they still describe the
// former statement until Fill runs again.
void XDictionaryFields::AnalizzaSQL(TXDatabase& db, const QString& sql) {
  origini_.clear();
  mainTable_.clear();
  stars_ = 0;
  AnalizzaSelect(&db, sql, origini_, mainTable_, stars_);
}

void XDictionaryFields::ClearMap() {
  origini_.clear();
  mainTable_.clear();
  stars_ = 0;
}

// Forgets the definitions but neither the column map, which Fill needs next, nor keep_, so
// definition pointers handed out earlier stay valid while this object lives.
void XDictionaryFields::ClearFields() {
  fields_.clear();
  asked_.clear();
  fieldNames_.clear();
  requiredValid_ = definedValid_ = false;
}

// Built at the first question after a change. The reference points to the cached list, so a later
// rebuild alters what the caller holds. Names come from Fill: a definition recorded through Add
// alone is not listed.
const std::vector<XDictionaryFields::Required>& XDictionaryFields::RequiredFields() const {
  if (!requiredValid_) {
    required_.clear();
    for (const QString& name : fieldNames_)
      if (const TXRigoTabDef* d = Find(name); d && d->Richiesto()) required_.push_back({name, d});
    requiredValid_ = true;
  }
  return required_;
}

const std::vector<XDictionaryFields::Required>& XDictionaryFields::DefinedFields() const {
  if (!definedValid_) {
    defined_.clear();
    for (const QString& name : fieldNames_)
      if (const TXRigoTabDef* d = Find(name)) defined_.push_back({name, d});
    definedValid_ = true;
  }
  return defined_;
}

bool XDictionaryFields::ResolveName(TXDatabase& db, const QString& name, QString& table, QString& column) const {
  // Star items are collected by number while the lines are searched, because a named line wins
  // over a star wherever it stands.
  std::map<int, QString> stars;
  for (const QString& line : origini_) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = line.left(eq);
    const QString value = line.mid(eq + 1);
    if (key.startsWith(QLatin1Char('*'))) {
      stars[key.mid(1).toInt()] = value;
      continue;
    }
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      // The last dot splits the value: "Db.dbo.Clienti.Codice" gives table "Db.dbo.Clienti" and
      // column "Codice". A value without a dot has no table, so the answer is false and the star
      // tables are not tried.
      const qsizetype dot = value.lastIndexOf(QLatin1Char('.'));
      table = dot < 0 ? QString() : value.left(dot);
      column = dot < 0 ? value : value.mid(dot + 1);
      return !table.isEmpty();
    }
  }
  // The map walks the stars by ascending number, so with a column present in both *1 and *2 the
  // table of *1 is taken.
  for (const auto& [number, starTable] : stars) {
    const auto def = GetTabellaDef(db, starTable, QStringLiteral(".deft"));
    if (def && def->GetCampo(name)) {
      table = starTable;
      column = name;
      return true;
    }
  }
  return false;
}

bool XDictionaryFields::ResolveField(TXDatabase& db, const TXField* field, QString& table, QString& column) const {
  if (!field->Origin().trimmed().isEmpty()) {
    QStringList parts;
    const int n = DividiTesto(field->Origin(), QLatin1Char('.'), parts);
    if (n >= 2) {
      // Here the qualifier is dropped: "Db.dbo.Clienti.Codice" gives table "Clienti". An Origin of
      // a single part names no table and falls through to the column map.
      table = parts.at(n - 2);
      column = parts.at(n - 1);
      return true;
    }
  }
  return ResolveName(db, field->FieldName(), table, column);
}

const TXRigoTabDef* XDictionaryFields::Definition(TXDatabase& db, const QString& table, const QString& column) {
  if (table.isEmpty() || column.isEmpty()) return nullptr;
  auto def = GetTabellaDef(db, table, QStringLiteral(".deft"));
  if (!def) return nullptr;
  const TXRigoTabDef* f = def->GetCampo(column);
  // The returned pointer lies inside the descriptor, so the descriptor is held here, once, to keep
  // the pointer valid whatever happens to the cache.
  if (f && std::find(keep_.begin(), keep_.end(), def) == keep_.end()) keep_.push_back(def);
  return f;
}

void XDictionaryFields::Fill(TXDatabase& db, TDataSet& ds, bool fromDefsWhenNoFields) {
  ClearFields();
  auto add = [&](const QString& name, const QString& table, const QString& column) {
    if (const TXRigoTabDef* d = Definition(db, table, column)) {
      Add(name, d);
      // The name is listed only when a definition was found, and after Add, so the two lists are
      // marked stale once more.
      fieldNames_.append(name);
      requiredValid_ = definedValid_ = false;
    }
  };
  // A dataset without field objects can still be described from its field definitions, by name
  // alone. Without the flag it ends with no definitions.
  if (ds.Fields().empty() && fromDefsWhenNoFields) {
    for (const TFieldDef& d : ds.FieldDefs()) {
      QString table, column;
      if (ResolveName(db, d.Name, table, column)) add(d.Name, table, column);
    }
    return;
  }
  for (TXField* f : ds.Fields()) {
    if (!f->IsDataField()) continue;
    QString table, column;
    if (ResolveField(db, f, table, column)) add(f->FieldName(), table, column);
  }
}

namespace xdizionario {

QString Caption(const TXRigoTabDef* def, const TXField* field, const QString& campo) {
  // The field's own label serves only when there is no definition; a definition with an empty
  // label gives the field name.
  QString caption = def ? def->Etichetta() : QString();
  if (!def && field) caption = field->DisplayLabel();
  if (caption.isEmpty()) caption = campo;
  return caption;
}
QString Help(const TXRigoTabDef* def) { return def ? def->Help() : QString(); }
QString Default(const TXRigoTabDef* def) { return def ? def->DefaultVal() : QString(); }
int Attributo(const TXRigoTabDef* def, TAttributoCampo tipo, int& sResult) {
  sResult = -1;
  if (!def) return 0;
  switch (tipo) {
    case acTipoInput: return def->TipoInput();
    // Formats above 99 are reported as 0: 99 stays 99, 100 becomes 0.
    case acTipoNumero: return def->Formato() > 99 ? 0 : def->Formato();
    case acTipoRicerca: sResult = def->ColonnaRicerca(); return def->TipoRicerca();
    case acProtezione: return def->LivelloProt();
    case acVisibile: return def->Visibile() ? 1 : 0;
    case acPassword: return def->Password() ? 1 : 0;
  }
  return 0;
}
QString Manutenzione(const TXRigoTabDef* def, const QString& manutenzione) {
  const QString m = def ? def->Manutenzione() : QString();
  return m.isEmpty() ? manutenzione : m;
}
QString ListaValori(const TXRigoTabDef* def) { return def ? ConvertiSeparatoriLista(def->ElencoValori()) : QString(); }
QString AssociazioneCampi(const TXRigoTabDef* def) {
  return def ? ConvertiSeparatoriLista(def->AssocCampi()) : QString();
}
QString DescrittoreRicerca(const TXRigoTabDef* def) {
  // With a definition the bar is present even if both parts are empty, so "|" and an empty answer
  // differ: the latter means no definition.
  return def ? def->FileRicerca() + QLatin1Char('|') + def->Ricerca() : QString();
}

}  // namespace xdizionario
