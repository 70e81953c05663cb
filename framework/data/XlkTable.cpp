#include "framework/data/XlkTable.h"

#include "framework/data/DataHelpers.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XLettureCorsa.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Keys.h"

#include <QElapsedTimer>
#include <memory>

namespace {

qint64 SteadyMilliseconds() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

QString KeyParamName(int i) { return QStringLiteral("XK%1").arg(i); }

}  // namespace

TXlkTable::TXlkTable(QObject* owner) : TXSQLDataSet(owner), TickCount(&SteadyMilliseconds) {
  SetCommandType(ctQuery);
  SetParamCheck(false);
}

TXlkTable::~TXlkTable() = default;

TTipoDataBase TXlkTable::Kind() const { return SQLConnection() ? SQLConnection()->TipoDataBase() : tdbSconosciuto; }

void TXlkTable::SetDatabaseName(const QString& name) {
  databaseName_ = name;
  SetSQLConnection(BRVSession().GetDatabaseByName(name));
}

void TXlkTable::SetNoLock(bool value) {
  CheckInactive();
  noLock_ = value;
}

QString TXlkTable::InitialSelect() const {
  const TTipoDataBase kind = Kind();
  QStringList lines;
  if (kind == tdbSQLServer) lines << QStringLiteral("SET ROWCOUNT 1");
  lines << QStringLiteral("SELECT *");
  QString from = QStringLiteral("FROM ") + tableName_;
  if (kind == tdbSQLServer && noLock_) from += QStringLiteral(" WITH(NOLOCK)");
  lines << from;
  if (kind == tdbSQLServer) {
    lines << QStringLiteral("SET ROWCOUNT 0");
  } else if (kind == tdbOracle) {
    lines << QStringLiteral("WHERE ROWNUM <= 1");
  } else if (SQLConnection() && kind != tdbDB2) {
    lines.last() += SQLConnection()->Dialect().LimitClause(1);
  }
  return lines.join(xdata::kCR);
}

void TXlkTable::SetTableName(const QString& name) {
  if (Active())
    throw XException(QStringLiteral("E' necessario chiudere la tabella per impostare la proprietà TableName!"));
  if (name == tableName_) return;
  tableNameModified_ = true;
  tableName_ = NormalizzaNomeTabella(name);
  SetCommandText(InitialSelect());
}

void TXlkTable::SetActive(bool value) {
  if (value && !Active() && tableNameModified_ && SQLConnection()) {
    const QString simple = SQLConnection()->NomeTabellaSemplice(tableName_);
    if (simple.compare(tableName_, Qt::CaseInsensitive) != 0) tableName_ = simple;
    // The connection may have been set after the name: the SELECT follows it.
    const QString text = InitialSelect();
    if (text != CommandText()) SetCommandText(text);
  }
  TXSQLDataSet::SetActive(value);
}

void TXlkTable::DoAfterOpen() {
  ++opens_;
  TXSQLDataSet::DoAfterOpen();
  tableNameModified_ = false;
  // One row at most, now in hand: a statement left open would hold the
  // company file's read lock for as long as the lookup stays open.
  RilasciaCursore();
}

bool TXlkTable::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  DisableControls();
  try {
    DoBeforeScroll();
    const bool found = Cerca(keyFields, keyValues, true, options);
    if (found) DoAfterScroll();
    EnableControls();
    return found;
  } catch (...) {
    EnableControls();
    throw;
  }
}

QVariant TXlkTable::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  DisableControls();
  try {
    QVariant result;
    if (Cerca(keyFields, keyValues, false, {})) result = XResultValues(*this, resultFields);
    EnableControls();
    return result;
  } catch (...) {
    EnableControls();
    throw;
  }
}

const QString& TXlkTable::LastWhere() const {
  if (!lastWhereWritten_) {
    std::vector<std::unique_ptr<TXField>> owned;
    std::vector<TXField*> fields;
    for (TFieldType type : lastTypes_) {
      owned.push_back(std::make_unique<TXField>(type, 0));
      fields.push_back(owned.back().get());
    }
    lastWhere_ = XKeyConditions(lastDialect_ ? *lastDialect_ : XSqlDialect::ForKind(tdbSconosciuto), lastNames_, fields,
                                lastValues_);
    lastWhereWritten_ = true;
  }
  return lastWhere_;
}

bool TXlkTable::Cerca(const QString& keyFields, const QVariant& keyValues, bool /*locate*/, TLocateOptions options) {
  if (!Active()) Open();
  if (keyFieldsOpen_ != opens_ || keyFields != keyFieldsText_) {
    keyNames_ = XSplitKeyFields(keyFields);
    keyFields_.clear();
    for (const QString& name : keyNames_) keyFields_.push_back(FieldByName(name));
    keyFieldsText_ = keyFields;
    keyFieldsOpen_ = opens_;
  }
  const QStringList names = keyNames_;
  std::vector<TXField*> fields = keyFields_;
  const QVariantList values = XKeyValuesFor(int(names.size()), keyValues);
  bool allEmpty = true;
  for (int i = 0; i < names.size(); ++i)
    if (!XIsEmptyKeyValue(fields[size_t(i)], values[i])) allEmpty = false;
  if (allEmpty) return false;

  const TTipoDataBase kind = Kind();
  const XSqlDialect& dialect = SQLConnection() ? SQLConnection()->Dialect() : XSqlDialect::ForKind(kind);
  // What writing the condition would refuse, refused now (it is written
  // only when LastWhere is asked).
  for (int i = 0; i < names.size(); ++i) {
    const TFieldType type = fields[size_t(i)]->DataType();
    const bool text = type == ftString || type == ftWideString || type == ftMemo || type == ftWideMemo;
    if (!text && !XIsEmptyKeyValue(fields[size_t(i)], values[i]))
      (void)XKeyCondition(dialect, names[i], fields[size_t(i)], values[i]);
  }
  lastDialect_ = &dialect;
  lastNames_ = names;
  lastTypes_.clear();
  for (const TXField* f : fields) lastTypes_.push_back(f->DataType());
  lastValues_ = values;
  lastWhereWritten_ = false;
  const bool caseInsensitive = options.testFlag(loCaseInsensitive);

  bool useRowInHand = ottimizza_;
  if (!ottimizza_) {
    const qint64 now = TickCount();
    useRowInHand = now < lastTick_ + 3000;
    lastTick_ = now;
  }
  if (useRowInHand && !(Bof() && Eof()) && XRowMatchesKeys(fields, values, caseInsensitive)) return true;

  // The values are bound: the text stays the same from one key to the next,
  // and its statement stays prepared on the connection.
  // Dates only where a bound day reads in the stored form (SQLite's text,
  // PostgreSQL's date); elsewhere a date text reads by the server's language.
  const bool dates = kind == tdbSQLite || kind == tdbLocale || kind == tdbPostgreSQL;
  QStringList parts;
  QVariantList bound;
  for (int i = 0; i < names.size(); ++i) {
    QVariant value;
    if (XKeyBoundValue(fields[size_t(i)], values[i], value, dates)) {
      parts << names[i] + QStringLiteral(" = :") + KeyParamName(int(bound.size()));
      bound << value;
    } else {
      const QString c = XKeyCondition(dialect, names[i], fields[size_t(i)], values[i]);
      if (!c.isEmpty()) parts << c;
    }
  }
  const QString where = parts.join(QStringLiteral(" AND "));
  QStringList lines;
  if (kind == tdbSQLServer) lines << QStringLiteral("SET ROWCOUNT 1");
  lines << QStringLiteral("SELECT *");
  lines << QStringLiteral("FROM ") + (SQLConnection() ? SQLConnection()->NomeTabellaSemplice(tableName_) : tableName_);
  if (kind == tdbSQLServer && noLock_) lines << QStringLiteral("WITH(NOLOCK)");
  if (!where.isEmpty()) lines << QStringLiteral("WHERE ") + where;
  if (kind == tdbSQLServer) {
    lines << QStringLiteral("SET ROWCOUNT 0");
  } else if (kind == tdbOracle) {
    lines << (where.isEmpty() ? QStringLiteral("WHERE ROWNUM <= 1") : QStringLiteral("AND ROWNUM <= 1"));
  } else if (kind != tdbDB2) {
    lines.last() += dialect.LimitClause(1);
  }
  const QString text = lines.join(xdata::kCR);
  // In a batch run that keeps the reads of this table (XLettureCorsa), a key
  // already looked up in vain is not asked again until the run writes the
  // table: the lookup holds no row then, as the search would leave it.
  XLettureCorsa* kept = SQLConnection() ? SQLConnection()->LettureCorsa() : nullptr;
  QString missing;
  if (kept && kept->DaRicordare(text)) {
    QVariantMap keys;
    for (int i = 0; i < bound.size(); ++i) keys.insert(KeyParamName(i), bound[i]);
    missing = XLettureCorsa::Chiave('A', text, keys);
    if (Active() && Bof() && Eof() && kept->Trova(missing)) return false;
  }
  TXParams& params = Params();
  params.Clear();
  for (int i = 0; i < bound.size(); ++i) params.CreateParam(ftUnknown, KeyParamName(i))->SetValue(bound[i]);
  // The same columns as before keep their fields (and whoever holds them).
  if (RiapriStessiCampi(text)) {
    RilasciaCursore();
  } else {
    Close();
    if (text != CommandText()) SetCommandText(text);
    Open();
  }
  if (IsEmpty()) {
    if (!missing.isEmpty()) kept->Ricorda(missing, true);
    return false;
  }
  if (keyFieldsOpen_ != opens_) {
    // Reopened: new fields.
    fields.clear();
    for (const QString& name : names) fields.push_back(FieldByName(name));
  }
  return XRowMatchesKeys(fields, values, caseInsensitive);
}
