/*
 * Turns JSON scripts into tile results, each with a title, a value and a message. A script's
 * parameters are resolved to values, bound to its single SQL statement, and the first row's
 * columns fill its variables, whose formatted text then replaces the placeholders in the message.
 * Finished results are kept in the TileValues table and reused while young enough, unless the
 * script opts out. The builder notes the connection's name, kind and session first, then runs all
 * scripts on a cloned connection, in the caller's thread or in a worker. It stops the worker
 * before clearing or rerunning, since both use the same scripts and results.
 */
#include "replica/NotificationScripts.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLStatement.h"
#include "framework/shell/KUTFunctions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {

// The index is the numeric value of the variable type, as the two lookups below convert by cast.
// The names are also what the JSON holds, so changing the order or the spelling breaks the reading
// of existing scripts.
const char* const kTypeNames[] = {"(Undefined)", "Intero", "Decimale", "Data", "Testo"};

// Guards fixedToday, which a worker thread may read through Today() while another thread sets it.
QMutex todayMutex;
QDate fixedToday;

[[noreturn]] void FailScript(const QString& text) { throw ENotificationScript(text); }

QString Quoted(const QString& word) { return QLatin1Char('"') + word + QLatin1Char('"'); }

// A required key of a JSON object (the JSON reader's message for a missing one).
QJsonValue Required(const QJsonObject& o, const QString& key) {
  const auto it = o.constFind(key);
  if (it == o.constEnd()) FailScript(QStringLiteral("Value '%1' not found").arg(key));
  return it.value();
}

// Going through QVariant also accepts values that are not strings: the number 5 gives "5", where
// QJsonValue's own toString() would give an empty text.
QString RequiredText(const QJsonObject& o, const QString& key) { return Required(o, key).toVariant().toString(); }

// Every "{name}" of a text replaced, ignoring case.
QString ReplacePlaceholder(QString text, const QString& name, const QString& with) {
  // The braces are part of the search, so replacing "Tot" leaves "{Totale}" alone.
  const QString token = QLatin1Char('{') + name + QLatin1Char('}');
  return text.replace(token, with, Qt::CaseInsensitive);
}

// True when the text holds one statement: no ";" outside quotes and comments
// other than a last one followed only by blanks and comments.
bool IsSingleStatement(const QString& sql) {
  const int n = sql.size();
  // Set by the first ";". After it, only blanks and comments may follow: "SELECT 1; -- fine"
  // passes, "SELECT 1; SELECT 2" fails at the second S, and "SELECT 1;;" fails at the second ";".
  bool ended = false;
  for (int i = 0; i < n; ++i) {
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
      if (ended) return false;
      // Skips the quoted part, so a ";" in it does not count. It leaves i on the closing
      // character, and the outer loop's ++i then steps past it.
      for (++i; i < n; ++i) {
        if (sql.at(i) != close) continue;
        if (i + 1 < n && sql.at(i + 1) == close && close != QLatin1Char(']')) {
          ++i;  // a doubled quote
          continue;
        }
        break;
      }
    } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
      while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
      const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 1;
    } else if (c == QLatin1Char(';')) {
      if (ended) return false;
      ended = true;
    } else if (!c.isSpace() && ended) {
      return false;
    }
  }
  return true;
}

void CheckSingleStatement(const QString& sql) {
  if (!IsSingleStatement(sql))
    FailScript(QStringLiteral("Il testo SQL dello script deve contenere una sola istruzione: ") + sql);
}

QDate LastDayOfMonth(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

QVariant BoundValue(const TNScriptVar& var) {
  switch (var.VarType()) {
    case svtInteger: return var.AsInteger();
    case svtFloat: {
      // As the platform read it: the locale's thousands separators taken as decimal separators.
      const TXFormatSettings& fs = FormatSettings();
      // With "." for thousands and "," for decimals, "1.5" goes to TryStrToFloat as "1,5". The
      // error message below still quotes the value as it was written.
      QString text = var.Value();
      text.replace(fs.ThousandSeparator, fs.DecimalSeparator);
      long double value = 0;
      if (!TryStrToFloat(text, value))
        FailScript(QStringLiteral("'%1' is not a valid floating point value").arg(var.Value()));
      return double(value);  // a filter value of the query, not a stored amount
    }
    case svtDate: return XStoredDateTimeText(var.AsDateTime());
    case svtText: return var.AsString();
    case svtUndefined: break;
  }
  // A variable of undefined type is bound as its raw text.
  return var.Value();
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables

TNScriptVar::TNScriptVar(const QString& name, const QString& typeName, const QString& value)
    : TNScriptVar(name, GetVarTypeByTypeName(typeName), value) {}

TNScriptVar::TNScriptVar(const QString& name, TNScriptVarType type, const QString& value)
    : FVarType(type), FValue(value) {
  // Goes through the setter so that constructed names are checked like later ones.
  SetName(name);
}

// Accepts letters and digits only, so "Data1" passes and "Data_1" does not. SetParamValues relies
// on this when it takes the first other character as the end of a placeholder.
bool TNScriptVar::IsValidName(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name)
    if (!c.isLetterOrNumber()) return false;
  return true;
}

void TNScriptVar::SetName(const QString& name) {
  // An empty name is let through here, although IsValidName refuses it.
  if (!name.isEmpty() && !IsValidName(name)) FailScript(QStringLiteral("Nome variabile non valido!"));
  FName = name;
}

QString TNScriptVar::GetVarTypeNameByType(TNScriptVarType type) {
  const int i = int(type);
  // A number outside the table gives "(Undefined)" instead of reading past its end.
  return QString::fromLatin1(kTypeNames[i >= 0 && i <= 4 ? i : 0]);
}

TNScriptVarType TNScriptVar::GetVarTypeByTypeName(const QString& name) {
  // Starts at 1, so "(Undefined)" and unknown names both end as svtUndefined. No error is raised
  // for a mistyped type name.
  for (int i = 1; i <= 4; ++i)
    if (name.compare(QLatin1String(kTypeNames[i]), Qt::CaseInsensitive) == 0) return TNScriptVarType(i);
  return svtUndefined;
}

void TNScriptVar::GetFunctionListByVarType(TNScriptVarType type, QStringList& list) {
  // The list is replaced, not extended, and stays empty for decimal and undefined types. The
  // "(+/-N)" added to the date functions shows the offset that ParseExpression reads.
  list.clear();
  switch (type) {
    case svtInteger: list << QStringLiteral("UTENTE.CODICE"); break;
    case svtDate:
      for (const char* f :
           {"OGGI", "INIZIOMESE", "FINEMESE", "INIZIOANNO", "FINEANNO", "INIZIOSETTIMANA", "FINESETTIMANA"})
        list << QString::fromLatin1(f) + QStringLiteral("(+/-N)");
      break;
    case svtText: list << QStringLiteral("UTENTE.NOME"); break;
    default: break;
  }
}

// Splits a function call into its name and offset: "OGGI(-7)" gives "OGGI" and -7. Without a pair
// of parentheses, or with nothing before the first one, the whole value becomes the name and n is
// 0. Parentheses that do not hold a whole number raise an error, so "OGGI()" fails.
void TNScriptVar::ParseExpression(const QString& value, QString& name, int& n) {
  n = 0;
  const int open = value.indexOf(QLatin1Char('('));
  const int close = open > 0 ? value.indexOf(QLatin1Char(')'), open + 1) : -1;
  if (open <= 0 || close < 0) {
    name = value;
    return;
  }
  name = value.left(open).trimmed();
  bool ok = false;
  n = value.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
  if (!ok) FailScript(QStringLiteral("Espressione non valida: %1").arg(value));
}

QDate TNScriptVar::Today() {
  QMutexLocker lock(&todayMutex);
  // The system date is used until a valid day is set; SetToday with an invalid QDate goes back to
  // it.
  return fixedToday.isValid() ? fixedToday : QDate::currentDate();
}

void TNScriptVar::SetToday(const QDate& day) {
  QMutexLocker lock(&todayMutex);
  fixedToday = day;
}

int TNScriptVar::AsInteger() const {
  if (FVarType != svtInteger)
    FailScript(QStringLiteral("E' possibile utilizzare getAsInteger solo per variabili di tipo ") +
               Quoted(QStringLiteral("Intero")));
  QString name;
  int n = 0;
  ParseExpression(FValue, name, n);
  if (name.compare(QLatin1String("UTENTE.CODICE"), Qt::CaseInsensitive) == 0) return UtenteCorrente().Codice;
  bool ok = false;
  const int v = FValue.trimmed().toInt(&ok);
  // Text that is not a whole number, the empty text included, counts as 0 and raises no error.
  return ok ? v : 0;
}

QString TNScriptVar::AsString() const {
  if (FVarType != svtText)
    FailScript(QStringLiteral("E' possibile utilizzare getAsString solo per variabili di tipo ") +
               Quoted(QStringLiteral("Testo")));
  QString name;
  int n = 0;
  ParseExpression(FValue, name, n);
  if (name.compare(QLatin1String("UTENTE.NOME"), Qt::CaseInsensitive) == 0) return UtenteCorrente().Nome;
  // Apart from the one function, the text is returned exactly as written, with its blanks.
  return FValue;
}

QDateTime TNScriptVar::AsDateTime() const {
  if (FVarType != svtDate)
    FailScript(QStringLiteral("E' possibile utilizzare AsDateTime solo per variabili di tipo ") +
               Quoted(QStringLiteral("Data")));
  const QString cannot = QStringLiteral("Impossibile convertire in data il valore ") + Quoted(FValue);
  QString name;
  int n = 0;
  ParseExpression(FValue, name, n);
  // Read once, so that all parts of the calculation use the same day even if midnight passes
  // meanwhile.
  const QDate today = Today();
  const QString f = name.toUpper();
  QDate d;
  if (f == QLatin1String("OGGI")) {
    d = today.addDays(n);
  } else if (f == QLatin1String("INIZIOMESE")) {
    d = QDate(today.year(), today.month(), 1).addMonths(n);
  } else if (f == QLatin1String("FINEMESE")) {
    // The shift is made from the first of the month and the month's length is taken afterwards: in
    // January, FINEMESE(1) goes to 1 February and then to the 28th or 29th.
    d = LastDayOfMonth(QDate(today.year(), today.month(), 1).addMonths(n));
  } else if (f == QLatin1String("INIZIOANNO")) {
    d = QDate(today.year() + n, 1, 1);
  } else if (f == QLatin1String("FINEANNO")) {
    d = QDate(today.year() + n, 12, 31);
  } else if (f == QLatin1String("INIZIOSETTIMANA")) {
    // Weeks run from Monday (1) to Sunday (7). If today is Wednesday the 15th, 1 - 3 = -2 gives
    // Monday the 13th, and an offset of 1 gives Monday the 20th.
    d = today.addDays(1 - today.dayOfWeek() + 7 * n);
  } else if (f == QLatin1String("FINESETTIMANA")) {
    d = today.addDays(7 - today.dayOfWeek() + 7 * n);
  } else if (FValue.size() == 8) {
    d = QDate::fromString(FValue, QStringLiteral("yyyyMMdd"));
  } else {
    d = StrToDate(FValue);
  }
  // One check for all the branches above, catching both unreadable text and offsets that leave
  // QDate's range.
  if (!d.isValid()) FailScript(cannot);
  return QDateTime(d, QTime(0, 0));
}

QString TNScriptVar::FormattedValue() const {
  switch (FVarType) {
    case svtInteger: return QString::number(AsInteger());
    // A decimal is shown as it was received, without being parsed, so a malformed one does not
    // raise an error here.
    case svtFloat: return FValue;
    case svtDate: return DateToStr(AsDateTime().date());
    case svtText: return AsString();
    case svtUndefined: break;
  }
  return QString();
}

bool TNScriptVar::IsValidValueForType(const QString& value, TNScriptVarType type) {
  QString name;
  int n = 0;
  try {
    ParseExpression(value, name, n);
  } catch (const ENotificationScript&) {
    // Malformed parentheses make ParseExpression throw; a caller asking whether a value is valid
    // gets false instead.
    return false;
  }
  QStringList functions;
  GetFunctionListByVarType(type, functions);
  for (const QString& f : functions)
    if (f.startsWith(name)) return true;
  switch (type) {
    case svtInteger: {
      bool ok = false;
      value.trimmed().toInt(&ok);
      return ok;
    }
    case svtFloat: {
      long double v = 0;
      return TryStrToFloat(value, v);
    }
    case svtDate: {
      static const QRegularExpression eight(QStringLiteral("^\\d{8}$"));
      // The pattern checks the form and QDate the calendar: eight digits with month 13 match the
      // first but fail the second.
      return eight.match(value).hasMatch() && QDate::fromString(value, QStringLiteral("yyyyMMdd")).isValid();
    }
    case svtText: return true;
    case svtUndefined: break;
  }
  return false;
}

TNScriptVar* TNScriptVars::Add(std::unique_ptr<TNScriptVar> var) {
  FItems.push_back(std::move(var));
  // The list keeps ownership. The returned pointer stays valid as the list grows, because only the
  // owning pointers move and not the variables.
  return FItems.back().get();
}

TNScriptVar* TNScriptVars::GetVarByName(const QString& name) const {
  // Names are compared without case. Add does not refuse duplicates, so the first of two equal
  // names is the one found.
  for (const auto& v : FItems)
    if (v->Name().compare(name, Qt::CaseInsensitive) == 0) return v.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Scripts

TNotificationScript::TNotificationScript(const QString& scriptID, const QString& json) : FScriptID(scriptID) {
  LoadFromJSON(json);
}

TNotificationScript::TNotificationScript(const QString& scriptID, QObject* tileObject, const QString& json)
    : FScriptID(scriptID), FTileObject(tileObject) {
  LoadFromJSON(json);
}

// Fills the script from its JSON text and throws when a required key is missing. As the
// constructors call it, a script with such a text is never created.
void TNotificationScript::LoadFromJSON(const QString& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    FailScript(QStringLiteral("Script JSon non valido: %1").arg(json));
  const QJsonObject o = doc.object();
  const auto arrayOf = [&](const QString& key, bool required) {
    const auto it = o.constFind(key);
    // Only a missing optional array counts as empty; a key that is present but holds something
    // else is an error even for "Params".
    if (it == o.constEnd() && !required) return QJsonArray();
    if (it == o.constEnd() || !it->isArray())
      FailScript(QStringLiteral("Script JSon non valido: array ") + Quoted(key) + QStringLiteral(" non trovato"));
    return it->toArray();
  };
  FParams.Clear();
  FValues.Clear();
  for (const QJsonValue& p : arrayOf(QStringLiteral("Params"), false)) {
    const QJsonObject po = p.toObject();
    FParams.Add(std::make_unique<TNScriptVar>(RequiredText(po, QStringLiteral("ParamName")),
                                              RequiredText(po, QStringLiteral("ParamType")),
                                              RequiredText(po, QStringLiteral("ParamValue"))));
  }
  // Values are declared without contents. Execute fills them by position from the query's columns,
  // so their order here must be that of the SELECT list.
  for (const QJsonValue& v : arrayOf(QStringLiteral("Values"), true)) {
    const QJsonObject vo = v.toObject();
    FValues.Add(std::make_unique<TNScriptVar>(RequiredText(vo, QStringLiteral("ValueName")),
                                              RequiredText(vo, QStringLiteral("ValueType")), QString()));
  }
  FSelectText = RequiredText(o, QStringLiteral("SQL"));
  FTitle = RequiredText(o, QStringLiteral("Titolo"));
  const QString valore = RequiredText(o, QStringLiteral("Valore"));
  const TNScriptVar* figure = FValues.GetVarByName(valore);
  if (!figure)
    FailScript(QStringLiteral("Nome variabile %1 non valida in elemento %2").arg(valore, QStringLiteral("Valore")));
  // Takes the declared spelling and type, not those of the reference: "Valore":"tot" finds a
  // variable declared as "Tot". No value is copied, as ActualValue looks it up after the run.
  FValue.SetName(figure->Name());
  FValue.SetVarType(figure->VarType());
  FMessage = RequiredText(o, QStringLiteral("Hint"));
  // The last two keys may be missing: there is then no detail text, and the cache is used.
  FDetailSelectText = o.value(QStringLiteral("DetailSQL")).toString();
  FNoCache = o.value(QStringLiteral("NoCache")).toBool(false);
}

QString TNotificationScript::AsJSON() const {
  // Written by hand to keep the keys in their order.
  const auto text = [](const QString& s) {
    // QJsonDocument writes only arrays and objects, so the text is wrapped in an array of one and
    // the brackets are cut off again: ["a"] becomes "a", with its quotes and escapes in place.
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  };
  QStringList params, values;
  for (int i = 0; i < FParams.Count(); ++i) {
    const TNScriptVar* p = FParams.Item(i);
    params << QStringLiteral("{\"ParamName\":%1,\"ParamType\":%2,\"ParamValue\":%3}")
                  .arg(text(p->Name()), text(p->VarTypeName()), text(p->Value()));
  }
  for (int i = 0; i < FValues.Count(); ++i) {
    const TNScriptVar* v = FValues.Item(i);
    values << QStringLiteral("{\"ValueName\":%1,\"ValueType\":%2}").arg(text(v->Name()), text(v->VarTypeName()));
  }
  // All arguments go in one arg() call, which replaces the markers in a single pass. With chained
  // calls, a "%1" inside the SQL, such as LIKE '%1', would be taken for a marker.
  return QStringLiteral(
             "{\"Params\":[%1],\"Values\":[%2],\"SQL\":%3,\"Titolo\":%4,\"Valore\":%5,\"Hint\":%6,"
             "\"NoCache\":%7,\"DetailSQL\":%8}")
      .arg(params.join(QLatin1Char(',')), values.join(QLatin1Char(',')), text(FSelectText), text(FTitle),
           text(FValue.Name()), text(FMessage), FNoCache ? QStringLiteral("true") : QStringLiteral("false"),
           text(FDetailSelectText));
}

QString TNotificationScript::ActualValue() const {
  const TNScriptVar* v = FValues.GetVarByName(FValue.Name());
  if (!v) FailScript(QStringLiteral("Il valore per la variabile %1 non è stato trovato!").arg(FValue.Name()));
  // This is the column's text as the query gave it, unlike the values placed in the message, which
  // are formatted by type.
  return v->Value();
}

// Turns "{da}" into ":Da" for a parameter named "Da". The parameter's own spelling is written, so
// it matches the name SetParamValues binds later. Braces around an unknown name stay as they are.
QString TNotificationScript::ParameterisedText(const QString& text) const {
  QString result = text;
  for (int i = 0; i < FParams.Count(); ++i)
    result = ReplacePlaceholder(result, FParams.Item(i)->Name(), QLatin1Char(':') + FParams.Item(i)->Name());
  return result;
}

void TNotificationScript::SetParamValues(QSqlQuery& query, const QString& preparedText,
                                         const TNotificationScript& script, TTipoDataBase) {
  // The query must already be prepared with preparedText, since values are bound by name to its
  // placeholders.
  for (int i = 0; i < script.Params().Count(); ++i) {
    const TNScriptVar* p = script.Params().Item(i);
    const QString placeholder = QLatin1Char(':') + p->Name();
    // Only parameters the text names (a bare name would be refused by the driver).
    static const QRegularExpression wordEnd(QStringLiteral("\\W|$"));
    int at = preparedText.indexOf(placeholder, 0, Qt::CaseInsensitive);
    bool used = false;
    // One placeholder can be the start of another: ":Da" is also found in ":Data", where the next
    // character is a letter, so that hit does not count and the search goes on behind it.
    while (at >= 0 && !used) {
      const int after = at + placeholder.size();
      used = after >= preparedText.size() || !preparedText.at(after).isLetterOrNumber();
      at = preparedText.indexOf(placeholder, after, Qt::CaseInsensitive);
    }
    if (used) query.bindValue(placeholder, BoundValue(*p));
  }
}

void TNotificationScript::SetParamValues(TXQuery& query, const TNotificationScript& script) {
  for (int i = 0; i < script.Params().Count(); ++i) {
    const TNScriptVar* p = script.Params().Item(i);
    TXParam* param = query.ParamByName(p->Name());
    // A parameter the detail text does not use has no counterpart in the query and is skipped.
    if (!param) continue;
    param->SetParamType(ptInput);
    switch (p->VarType()) {
      case svtInteger: param->SetAsInteger(p->AsInteger()); break;
      // Uses BoundValue so that separators are treated as in the main query.
      case svtFloat: param->SetValue(BoundValue(*p)); break;
      case svtDate: param->SetAsDateTime(p->AsDateTime()); break;
      case svtText: param->SetAsString(p->AsString()); break;
      case svtUndefined: param->SetAsString(p->Value()); break;
    }
  }
}

// Prepares the detail query but leaves opening it to the caller. The text must be set before the
// values, because they are assigned to the parameters the query holds for that text.
void TNotificationScript::InitDetailQuery(TXQuery& query) const {
  query.Close();
  query.SetParamCheck(true);
  const QString text = ParameterisedText(FDetailSelectText);
  CheckSingleStatement(text);
  query.SetSQLText(text);
  SetParamValues(query, *this);
}

// ---------------------------------------------------------------------------
// Runner

namespace {

// The age in seconds of TileValues.LastUpdated on the server's clock.
QString AgeInSeconds(TTipoDataBase kind) {
  switch (kind) {
    case tdbPostgreSQL: return QStringLiteral("EXTRACT( EPOCH FROM ( LOCALTIMESTAMP - LastUpdated ) )");
    // julianday counts in days, so the difference is multiplied by 86400: half a day, 0.5, is
    // 43200 seconds.
    case tdbSQLite:
    case tdbLocale:
      return QStringLiteral(
          "( julianday( strftime( '%Y-%m-%d %H:%M:%f', 'now', 'localtime' ) ) - julianday( LastUpdated ) ) * 86400");
    default: return QStringLiteral("DATEDIFF(s, LastUpdated, GetDate())");
  }
}

void Run(QSqlQuery& q, const QString& sql, const QVariantMap& params) {
  if (!q.prepare(sql)) throw EXDatabaseError(q.lastError().text());
  // Binding is by name, so the map's sorted order does not matter.
  for (auto it = params.begin(); it != params.end(); ++it) q.bindValue(it.key(), it.value());
  if (!q.exec()) throw EXDatabaseError(q.lastError().text());
}

}  // namespace

bool TNotificationScriptRunner::ReadCache(QSqlDatabase& db, TTipoDataBase kind, const TNotificationScript& script,
                                          TNotificationScriptResult& result) {
  QSqlQuery q(db);
  Run(q,
      QStringLiteral("SELECT Titolo, Valore, Hint, LastUpdated FROM TileValues WHERE IdTile = :ID AND ") +
          AgeInSeconds(kind) + QStringLiteral(" <= :Validita"),
      {{QStringLiteral(":ID"), script.ScriptID()}, {QStringLiteral(":Validita"), FValidTimeInterval}});
  // No row means either no entry or one older than the interval. The result is left untouched and
  // Execute goes on with the query. With an interval of 300, an age of exactly 300 seconds still
  // counts.
  if (!q.next()) return false;
  result.FTitle = q.value(0).toString();
  result.FValue = q.value(1).toString();
  result.FMessage = q.value(2).toString();
  const QVariant stamp = q.value(3);
  // SQLite has no date type of its own, so the stamp can arrive as text and then needs parsing.
  result.FLastUpdated =
      stamp.typeId() == QMetaType::QString ? XParseStoredDateTime(stamp.toString()) : stamp.toDateTime();
  result.FResultState = nrsCompleted;
  return true;
}

void TNotificationScriptRunner::WriteCache(QSqlDatabase& db, TTipoDataBase kind, const TNotificationScript& script,
                                           const TNotificationScriptResult& result) {
  QSqlQuery q(db);
  const QVariantMap params{{QStringLiteral(":ID"), script.ScriptID()},
                           {QStringLiteral(":Titolo"), result.FTitle},
                           {QStringLiteral(":Valore"), result.FValue},
                           {QStringLiteral(":Hint"), result.FMessage}};
  // These databases insert or update in one statement, which relies on IdTile being unique in
  // TileValues. The stamp is an SQL expression and not a bound client time, so ReadCache measures
  // the age on the database's clock.
  if (kind == tdbPostgreSQL || kind == tdbSQLite || kind == tdbLocale) {
    const QString now = XSqlDialect::ForKind(kind).SqlCurrentDateTime();
    Run(q,
        QStringLiteral("INSERT INTO TileValues ( IdTile, LastUpdated, Titolo, Valore, Hint ) VALUES ( :ID, ") + now +
            QStringLiteral(", :Titolo, :Valore, :Hint ) ON CONFLICT ( IdTile ) DO UPDATE SET "
                           "LastUpdated = excluded.LastUpdated, Titolo = excluded.Titolo, "
                           "Valore = excluded.Valore, Hint = excluded.Hint"),
        params);
    return;
  }
  // The values are first copied to variables because the UPDATE and the INSERT both need them, and
  // each placeholder then appears just once. The declared lengths cut longer texts on assignment:
  // 255 characters for title and value, 2000 for the hint.
  Run(q,
      QStringLiteral("DECLARE @ID NVarchar(50), @Titolo NVarchar(255), @Valore NVarchar(255), @Hint NVarchar(2000); "
                     "SET @ID = :ID; SET @Titolo = :Titolo; SET @Valore = :Valore; SET @Hint = :Hint; "
                     "IF EXISTS (SELECT IdTile FROM TileValues WHERE IdTile = @ID) "
                     "UPDATE TileValues SET Titolo = @Titolo, Valore = @Valore, Hint = @Hint, LastUpdated = GetDate() "
                     "WHERE IdTile = @ID "
                     "ELSE INSERT INTO TileValues (IdTile, LastUpdated, Titolo, Valore, Hint) "
                     "VALUES (@ID, GetDate(), @Titolo, @Valore, @Hint)"),
      params);
}

void TNotificationScriptRunner::Execute(QSqlDatabase& db, TTipoDataBase kind, TNotificationScript& script,
                                        TNotificationScriptResult& result) {
  try {
    // A hit ends the run before the script's text is checked or its parameters are converted.
    if (!script.NoCache() && ReadCache(db, kind, script, result)) return;
    const QString text = script.ParameterisedText(script.SelectText());
    CheckSingleStatement(text);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(text)) throw EXDatabaseError(q.lastError().text());
    TNotificationScript::SetParamValues(q, text, script, kind);
    if (!q.exec()) throw EXDatabaseError(q.lastError().text());
    // Extra columns are allowed and ignored; a missing one would leave a declared variable without
    // a source.
    if (q.record().count() < script.Values().Count())
      FailScript(QStringLiteral("Query con numero campi inferiori ai valori attesi."));
    // Only the first row is used. Without one, every variable gets an empty text: an integer then
    // shows as 0 in the message, while the tile's value stays empty.
    const bool row = q.next();
    for (int i = 0; i < script.Values().Count(); ++i)
      script.Values().Item(i)->SetValue(row ? q.value(i).toString() : QString());
    // Releases the result set before WriteCache sends another statement on the same connection.
    q.finish();

    // Every variable is formatted, so that one that does not convert fails the run.
    QString title = script.Title();
    QString message = script.Hint();
    for (int i = 0; i < script.Values().Count(); ++i) {
      const TNScriptVar* v = script.Values().Item(i);
      message = ReplacePlaceholder(message, v->Name(), v->FormattedValue());
    }
    // Parameters are placed in both title and message, but the query's variables above only in the
    // message.
    for (int i = 0; i < script.Params().Count(); ++i) {
      const TNScriptVar* p = script.Params().Item(i);
      const QString formatted = p->FormattedValue();
      title = ReplacePlaceholder(title, p->Name(), formatted);
      message = ReplacePlaceholder(message, p->Name(), formatted);
    }
    result.FTitle = title;
    result.FValue = script.ActualValue();
    result.FMessage = message;
    result.FLastUpdated = QDateTime::currentDateTime();
    result.FResultState = nrsCompleted;
    if (!script.NoCache()) WriteCache(db, kind, script, result);
  } catch (const std::exception& e) {
    // The failure ends here as a result of its own, so the builder goes on with the next script.
    // The title keeps its placeholders, and nothing is cached, so the next run tries the query
    // again.
    result.FTitle = script.Title();
    result.FValue = QStringLiteral("!!!");
    result.FMessage = MessaggioDi(e);
    result.FLastUpdated = QDateTime::currentDateTime();
    result.FResultState = nrsErrors;
  }
}

// ---------------------------------------------------------------------------
// Builder

TNotificationBuilder::TNotificationBuilder(TXDatabase* connection, QObject* parent)
    : QObject(parent), FSQLConnection(connection) {
  // The signal is emitted by the worker; queueing makes OnCompleted run from the event loop of the
  // builder's own thread.
  connect(this, &TNotificationBuilder::Completed, this, &TNotificationBuilder::OnCompleted, Qt::QueuedConnection);
}

TNotificationBuilder::~TNotificationBuilder() { StopWorker(); }

TNotificationScript* TNotificationBuilder::AddScript(const QString& id, const QString& json) {
  // The builder owns the script, and the returned pointer is valid until ClearScripts or the
  // builder's end. A text that does not parse throws before anything is added.
  FScripts.push_back(std::make_unique<TNotificationScript>(id, json));
  return FScripts.back().get();
}

void TNotificationBuilder::ClearScripts() {
  StopWorker();
  // Results go first, as each was created with a pointer to its script.
  FScriptResults.clear();
  FScripts.clear();
}

TNotificationScript* TNotificationBuilder::GetScriptByTileObject(const QObject* tile) const {
  for (const auto& s : FScripts)
    if (s->TileObject() == tile) return s.get();
  return nullptr;
}

void TNotificationBuilder::RunScripts(const std::atomic<bool>* stop) {
  FScriptResults.clear();
  if (FScripts.empty()) return;
  // A connection of its own, with the given connection's driver, parameters and session.
  const QString name = QStringLiteral("tavo-notifiche-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Removed after the last handle of it is gone, whatever happens.
  struct Remove {
    QString name;
    ~Remove() { QSqlDatabase::removeDatabase(name); }
  } remove{name};
  {
    // Qt allows a connection to be used only in the thread that created it, so the worker needs
    // this clone. Cloning by name avoids touching the original's handle from here, and the random
    // part of the new name keeps runs apart.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(FSourceConnectionName, name);
    if (!db.open())
      throw EXDatabaseError(QStringLiteral("Impossibile connettersi al database: ") + db.lastError().text());
    for (const QString& statement : FSessionSetup) {
      QSqlQuery q(db);
      q.exec(statement);
    }
    TNotificationScriptRunner runner;
    runner.FValidTimeInterval = FValidTimeInterval;
    for (auto& script : FScripts) {
      // Checked between scripts only: a query already running is not interrupted, and the results
      // gathered so far are kept.
      if (stop && stop->load()) break;
      auto result = std::make_unique<TNotificationScriptResult>(script.get());
      runner.Execute(db, FKind, *script, *result);
      FScriptResults.push_back(std::move(result));
    }
    db.close();
  }
}

namespace {
// The PostgreSQL session settings the framework gives its connections (schema and time zone).
QStringList SessionOf(TXDatabase& db) {
  QStringList statements;
  // Other databases, and a connection that is not open, have no settings to repeat.
  if (db.TipoDataBase() != tdbPostgreSQL || !db.Connected()) return statements;
  QSqlQuery q(db.Connection());
  for (const char* setting : {"search_path", "TimeZone"}) {
    // Each current value is read and wrapped in a statement for the clone, such as set_config(
    // 'TimeZone', 'UTC', false ). The false makes the setting last for the session and not just
    // for one transaction.
    if (q.exec(QStringLiteral("SELECT current_setting( '%1' )").arg(QLatin1String(setting))) && q.next())
      statements << QStringLiteral("SELECT set_config( '%1', %2, false )")
                        .arg(QLatin1String(setting), XSqlDialect::StringLiteral(q.value(0).toString()));
  }
  return statements;
}
}  // namespace

// Runs the scripts in the caller's thread and returns when all are done. The reference is to the
// builder's own list, which the next run or ClearScripts empties. A connection that cannot be
// opened is thrown to the caller, unlike in the asynchronous run.
const TNotificationScriptResults& TNotificationBuilder::Execute() {
  StopWorker();
  FSourceConnectionName = FSQLConnection->Connection().connectionName();
  FKind = FSQLConnection->TipoDataBase();
  FSessionSetup = SessionOf(*FSQLConnection);
  FRunning = true;
  try {
    RunScripts();
  } catch (...) {
    FRunning = false;
    throw;
  }
  FRunning = false;
  return FScriptResults;
}

void TNotificationBuilder::ExecuteAsync() {
  StopWorker();
  // Copied in the caller's thread, so that the worker does not have to use the caller's connection
  // object.
  FSourceConnectionName = FSQLConnection->Connection().connectionName();
  FKind = FSQLConnection->TipoDataBase();
  FSessionSetup = SessionOf(*FSQLConnection);
  FRunScriptsThread = std::make_unique<TNotificationThread>(this, ++FRun);
  // Must be set before the start: the thread clears it at its end, and a short run could otherwise
  // finish first and leave it true.
  FRunning = true;
  FRunScriptsThread->start();
}

void TNotificationBuilder::StopWorker() {
  if (!FRunScriptsThread) return;
  FRunScriptsThread->Stop();
  // The thread object may be destroyed only after run() has returned, as destroying a running
  // QThread ends the program. The wait can last as long as the script in progress.
  FRunScriptsThread->wait();
  FRunScriptsThread.reset();
  ++FRun;  // a completion of the stopped run still queued is not reported
  FRunning = false;
}

void TNotificationBuilder::OnCompleted(quint64 run) {
  // If run 3 has already queued its signal when StopWorker raises the number to 4, the late 3 is
  // dropped here and the next start uses 5.
  if (run != FRun) return;
  if (OnComplete) OnComplete();
}

void TNotificationThread::run() {
  bool ok = true;
  try {
    // Passes the thread's own stop flag, which RunScripts reads between scripts. An exception must
    // not leave run(), as that would end the program.
    FManager->RunScripts(&FStop);
  } catch (...) {
    ok = false;  // the connection could not be opened: the run ends silently
  }
  if (ok && !FStop.load()) emit FManager->Completed(FRunId);
  FManager->FRunning = false;
}
