#include "framework/data/XlkTable.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Keys.h"

#include <QElapsedTimer>

namespace {

const QString kCR = QStringLiteral("\r");

qint64 SteadyMilliseconds() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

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
  return lines.join(kCR);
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

bool TXlkTable::Cerca(const QString& keyFields, const QVariant& keyValues, bool /*locate*/, TLocateOptions options) {
  const QStringList names = XSplitKeyFields(keyFields);
  if (!Active()) Open();
  const QVariantList values = XKeyValuesFor(int(names.size()), keyValues);
  std::vector<TXField*> fields;
  bool allEmpty = true;
  for (int i = 0; i < names.size(); ++i) {
    TXField* field = FieldByName(names[i]);
    fields.push_back(field);
    if (!XIsEmptyKeyValue(field, values[i])) allEmpty = false;
  }
  if (allEmpty) return false;

  const TTipoDataBase kind = Kind();
  const XSqlDialect& dialect = SQLConnection() ? SQLConnection()->Dialect() : XSqlDialect::ForKind(kind);
  const QString condition = XKeyConditions(dialect, names, fields, values);
  const bool caseInsensitive = options.testFlag(loCaseInsensitive);

  bool useRowInHand = ottimizza_;
  if (!ottimizza_) {
    const qint64 now = TickCount();
    useRowInHand = now < lastTick_ + 3000;
    lastTick_ = now;
  }
  lastWhere_ = condition;
  if (useRowInHand && !(Bof() && Eof()) && XRowMatchesKeys(fields, values, caseInsensitive)) return true;

  QStringList lines;
  if (kind == tdbSQLServer) lines << QStringLiteral("SET ROWCOUNT 1");
  lines << QStringLiteral("SELECT *");
  lines << QStringLiteral("FROM ") + (SQLConnection() ? SQLConnection()->NomeTabellaSemplice(tableName_) : tableName_);
  if (kind == tdbSQLServer && noLock_) lines << QStringLiteral("WITH(NOLOCK)");
  if (!condition.isEmpty()) lines << QStringLiteral("WHERE ") + condition;
  if (kind == tdbSQLServer) {
    lines << QStringLiteral("SET ROWCOUNT 0");
  } else if (kind == tdbOracle) {
    lines << (condition.isEmpty() ? QStringLiteral("WHERE ROWNUM <= 1") : QStringLiteral("AND ROWNUM <= 1"));
  } else if (kind != tdbDB2) {
    lines.last() += dialect.LimitClause(1);
  }
  const QString text = lines.join(kCR);
  Close();
  if (text != CommandText()) SetCommandText(text);
  Open();
  if (IsEmpty()) return false;
  // The reopened table has new fields.
  fields.clear();
  for (const QString& name : names) fields.push_back(FieldByName(name));
  return XRowMatchesKeys(fields, values, caseInsensitive);
}
