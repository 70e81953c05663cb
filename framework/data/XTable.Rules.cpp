/*
 * Turns what the dictionary says about a column into field settings, stored values, new-record
 * defaults and SQL text. XApplyValueRules picks a rule by the field's type, and its text branch
 * runs a chain whose order matters: padding, upper case, quote check, then trimming of blanks. The
 * functions work from their arguments, apart from one thread-local pointer to the names whose
 * trailing blanks must survive, which XConservaSpaziFinali sets and restores. The two SQL builders
 * only compose text, and running it is left to the caller.
 */
#include "framework/data/XTable.Rules.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSQLText.h"

#include <algorithm>

std::shared_ptr<TXTabellaDef> XGetTabellaDef(TXDatabase* database, const QString& nome, const QString& estensione) {
  if (!database || nome.isEmpty()) return nullptr;
  return GetTabellaDef(*database, nome, estensione);
}

void XApplyCaptionsAndRanges(const std::vector<TXField*>& fields, const TXTabellaDef* tabella) {
  if (!tabella) return;
  for (TXField* field : fields) {
    const TXRigoTabDef* campo = tabella->GetCampo(field->FieldName());
    if (!campo) continue;
    // A label equal to the field name counts as not set, so only such a label gives way to the
    // dictionary's caption.
    if (field->DisplayLabel() == field->FieldName() && !campo->Etichetta().isEmpty())
      field->SetDisplayLabel(campo->Etichetta());
    if (auto* numeric = dynamic_cast<TXNumericField*>(field)) {
      long double v = 0;
      // The two limits are read independently: a minimum that does not parse still lets the
      // maximum be set.
      if (!campo->ValoreMin().isEmpty() && TryStrToFloat(campo->ValoreMin(), v)) numeric->SetMinValue(v);
      if (!campo->ValoreMax().isEmpty() && TryStrToFloat(campo->ValoreMax(), v)) numeric->SetMaxValue(v);
    }
  }
}

namespace {

bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// A format above 99 counts as kind 0, like a missing column, so 1 gives 1 but 101 gives 0 and is
// not padded.
int NumberKind(const TXRigoTabDef* campo) {
  if (!campo) return 0;
  return campo->Formato() > 99 ? 0 : campo->Formato();
}

// Points into the innermost live XConservaSpaziFinali of this thread without owning it; null when
// there is none.
thread_local const QStringList* campiConservati = nullptr;

QString TextRules(const TXField* field, QString text, const XValueRulesContext& c) {
  const int nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);
  // Padding sees the text before its trailing blanks are dropped, so "12 " is not all digits and
  // ends as "12", unpadded.
  text = XZeroPadCode(c.campo, text, field->Size());
  const QString& name = field->FieldName();
  if ((c.maiuscole == umSoloChiavi && VerificaAttributoCampo(1, c.tabella, c.campo, name)) ||
      (c.maiuscole == umTutto && VerificaAttributoCampo(2, c.tabella, c.campo, name)))
    text = text.toUpper();
  ControllaApiciCampo(c.tabella, c.campo, name, text);
  const bool conserva = c.keepTrailingBlanks || XConservaSpaziFinaliCampo(c.campo, name);
  // Only the space character is trimmed, not tabs, and a text made of spaces alone becomes empty.
  if (!conserva && field->IsDataField()) {
    int end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' ')) --end;
    text.truncate(end);
  }
  return text;
}

}  // namespace

XConservaSpaziFinali::XConservaSpaziFinali(QStringList campi) : campi_(std::move(campi)), precedenti_(campiConservati) {
  // The pointer refers to this object's own member, so the object must stay where it is while it
  // lives. An inner scope replaces the outer list and does not add to it.
  campiConservati = &campi_;
}

// Restores what the constructor found, so scopes must end on their own thread and in the reverse
// order of their creation.
XConservaSpaziFinali::~XConservaSpaziFinali() { campiConservati = precedenti_; }

bool XConservaSpaziFinaliCampo(const TXRigoTabDef* campo, const QString& nome) {
  return (campo && campo->TipoDati() == 7) || (campiConservati && campiConservati->contains(nome, Qt::CaseInsensitive));
}

QString XZeroPadCode(const TXRigoTabDef* campo, const QString& text, int size) {
  if (NumberKind(campo) != 1 || !AllDigits(text) || size <= 0) return text;
  bool ok = false;
  // With size 6, "0042" gives "000042" and "00000042" also gives "000042", because the text passes
  // through the number. "1234567" stays seven digits, as justifying does not cut, and digits too
  // large for 64 bits are returned as they came.
  const qulonglong n = text.toULongLong(&ok);
  if (!ok) return text;
  return QString::number(n).rightJustified(size, QLatin1Char('0'));
}

QVariant XApplyValueRules(const TXField* field, const QVariant& value, const XValueRulesContext& context) {
  const TFieldType type = field->DataType();
  if (dynamic_cast<const TXDateTimeField*>(field)) {
    if (value.isValid() && XVariantToDateTime(value) == XZeroDateTime()) return {};
    return value;
  }
  // Also catches numeric fields of another data type whose number kind is float, so they are
  // rounded before the integer test is reached.
  if (type == ftFloat || (dynamic_cast<const TXNumericField*>(field) &&
                          static_cast<const TXNumericField*>(field)->TipoNumero() == tnFloat)) {
    const long double v = value.isValid() ? XVariantToFloat(value) : 0.0L;
    return XVariantFromFloat(ArrotondaFormato(field->DisplayFormat(), v));
  }
  if (type == ftSmallint || type == ftInteger || type == ftAutoInc) {
    return value.isValid() ? value : QVariant(0);
  }
  if (dynamic_cast<const TXStringField*>(field)) {
    return TextRules(field, value.isValid() ? value.toString() : QString(), context);
  }
  return value;
}

QVariant XDefaultValue(TFieldType type, int size, const QString& testo, const std::function<int()>& counter) {
  switch (type) {
    case ftString: return testo;
    case ftWideString: return size > 0 ? testo.left(size) : testo;
    case ftSmallint:
    case ftInteger:
      // Without a counter "+++" gives 0 here, while an ftAutoInc field stays null; a text that is
      // not a number also gives 0.
      if (testo == QLatin1String("+++")) return counter ? counter() : 0;
      return StrToIntDef(testo, 0);
    case ftAutoInc:
      if (testo == QLatin1String("+++") && counter) return counter();
      return {};
    case ftFloat: return XVariantFromFloat(testo.trimmed().isEmpty() ? 0.0L : StrToFloatDef(testo, 0.0L));
    case ftDateTime:
    case ftTimeStamp: {
      const QDate d = CalcolaDataDefaultUtente(testo);
      if (!d.isValid()) return {};
      return QDateTime(d, QTime(0, 0));
    }
    default: return {};
  }
}

QString XComponiSelectTabella(const XTableSelectParts& p, TTipoDataBase kind) {
  const bool filtered =
      p.filterActive && (!p.where.trimmed().isEmpty() || !p.orderBy.trimmed().isEmpty() || p.maxRecord > 0);
  if (!p.hasMaster && !filtered) return QStringLiteral("SELECT * FROM ") + p.table;
  // The limit's place depends on the server: right after SELECT for SQL Server, a ROWNUM condition
  // for Oracle.
  const bool limited = p.filterActive && p.maxRecord > 0;
  const XSqlDialect& dialect = XSqlDialect::ForKind(kind);
  QString sql = QStringLiteral("SELECT ");
  if (limited && kind == tdbSQLServer) sql += dialect.SelectTop(p.maxRecord);
  sql += QStringLiteral("* FROM ") + p.table;

  QString condition;
  if (p.hasMaster) {
    QStringList pairs;
    const int n = int(std::min(p.detailFields.size(), p.masterFields.size()));
    // Each parameter carries the master field's name, by which TXTable::BuildSelect finds it
    // again. Details A;B with masters X;Y give "A = :X AND B = :Y", and names beyond the shorter
    // list are dropped.
    for (int i = 0; i < n; ++i) pairs << p.detailFields[i] + QStringLiteral(" = :") + p.masterFields[i];
    condition = pairs.join(QStringLiteral(" AND "));
  }
  if (p.filterActive && !p.where.trimmed().isEmpty()) {
    condition = condition.isEmpty() ? QStringLiteral("( %1 )").arg(p.where)
                                    : QStringLiteral("( %1 ) AND ( %2 )").arg(condition, p.where);
  }
  if (limited && kind == tdbOracle) {
    const QString rownum = QStringLiteral("( ROWNUM <= %1 )").arg(p.maxRecord);
    condition = condition.isEmpty() ? rownum : QStringLiteral("( %1 ) AND %2").arg(condition, rownum);
  }
  if (!condition.isEmpty()) sql += QStringLiteral(" WHERE ") + condition;

  QString order;
  // The filter's order enters the statement only together with a row limit; otherwise a detail
  // uses its own order fields.
  if (p.filterActive && !p.orderBy.trimmed().isEmpty() && p.maxRecord > 0)
    order = p.orderBy;
  else if (p.hasMaster)
    order = p.orderFields.join(QStringLiteral(", "));
  if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
  // PostgreSQL and SQLite limit at the end of the statement.
  if (limited && kind != tdbSQLServer && kind != tdbOracle && kind != tdbDB2) sql += dialect.LimitClause(p.maxRecord);
  return sql;
}

QStringList XCreaTabellaStatements(const QString& table, const TXTabellaDef& def) {
  const QString cr = QStringLiteral("\r");
  const QString upper = table.toUpper();
  QString create = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + cr +
                   QStringLiteral(" CONTATORE INTEGER NOT NULL,") + cr;
  for (const auto& campo : def.Items()) {
    // Already written as the fixed first column, so a second copy would make the statement
    // invalid.
    if (campo->NomeCampo().compare(QLatin1String("Contatore"), Qt::CaseInsensitive) == 0) continue;
    QString type;
    switch (campo->TipoDati()) {
      case 0: type = QStringLiteral("VARCHAR(%1)").arg(campo->Lunghezza()); break;
      case 1: type = QStringLiteral("SMALLINT"); break;
      case 2: type = QStringLiteral("INTEGER"); break;
      case 5:
      case 8: type = QStringLiteral("DOUBLE PRECISION"); break;
      case 6: type = QStringLiteral("TIMESTAMP"); break;
      // The work database is SQLite: a long text is TEXT.
      case 7: type = QStringLiteral("TEXT"); break;
      default: type = QStringLiteral("VARCHAR(30)"); break;
    }
    create += QLatin1Char(' ') + campo->NomeCampo().toUpper() + QLatin1Char(' ') + type + QLatin1Char(',') + cr;
  }
  create += QStringLiteral(" PRIMARY KEY ( CONTATORE ) )");
  QStringList out{create};
  int i = 0;
  for (const QString& key : def.Chiavi()) {
    ++i;
    QStringList fields;
    // The first two characters of a key are a prefix, and its first letter tells whether the index
    // is unique. As the second key of table T, "U;A;B" gives "CREATE UNIQUE INDEX IDXT2 ON T ( A,
    // B )".
    for (const QString& f : key.toUpper().mid(2).split(QLatin1Char(';')))
      if (!f.trimmed().isEmpty()) fields << f.trimmed();
    const bool unique = key.startsWith(QLatin1Char('U'), Qt::CaseInsensitive);
    out << QStringLiteral("CREATE %1INDEX IDX%2%3 ON %2 ( %4 )")
               .arg(unique ? QStringLiteral("UNIQUE ") : QString(), upper, QString::number(i),
                    fields.join(QStringLiteral(", ")));
  }
  return out;
}
