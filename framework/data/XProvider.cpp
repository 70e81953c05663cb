#include "framework/data/XProvider.h"

#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XSQLStatement.h"

TUpdateKind XUpdateKindOf(TUpdateStatus status) {
  switch (status) {
    case usInserted: return ukInsert;
    case usDeleted: return ukDelete;
    default: return ukModify;
  }
}

TXDeltaColumn* TXUpdateDelta::FindColumn(const QString& fieldName) {
  const int i = IndexOf(fieldName);
  return i < 0 ? nullptr : &Columns[size_t(i)];
}

int TXUpdateDelta::IndexOf(const QString& fieldName) const {
  for (size_t i = 0; i < Columns.size(); ++i) {
    if (Columns[i].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
  }
  return -1;
}

QString XMainTableOfSelect(const QString& sql) {
  const qsizetype n = sql.size();
  int depth = 0;
  qsizetype i = 0;
  auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      const qsizetype end = sql.indexOf(c, i + 1);
      i = end < 0 ? n : end + 1;
      continue;
    }
    if (c == QLatin1Char('(')) ++depth;
    if (c == QLatin1Char(')')) --depth;
    if (depth == 0 && (i == 0 || !isWord(sql[i - 1])) &&
        sql.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 && (i + 4 >= n || !isWord(sql[i + 4]))) {
      qsizetype j = i + 4;
      while (j < n && sql[j].isSpace()) ++j;
      const qsizetype start = j;
      while (j < n && (isWord(sql[j]) || sql[j] == QLatin1Char('.') || sql[j] == QLatin1Char('"') ||
                       sql[j] == QLatin1Char('[') || sql[j] == QLatin1Char(']'))) {
        ++j;
      }
      return sql.mid(start, j - start);
    }
    ++i;
  }
  return QString();
}

TXProvider::~TXProvider() = default;

QString TXProvider::UpdateTableName(TXDataSet& dataSet) {
  QString name = XMainTableOfSelect(dataSet.SelectText());
  if (OnGetTableName) OnGetTableName(this, &dataSet, name);
  return name;
}

XSqlStatement& TXProvider::statementFor(TXDatabase& db, const QString& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    auto s = std::make_shared<XSqlStatement>(db);
    s->Prepare(sql);
    it = cache_.insert(sql, s);
  }
  return *it.value();
}

namespace {

bool comparable(TFieldType t) { return t != ftBlob && t != ftBytes; }

// What an entry does with each column, as text: one character per column
// for an insert ('1' written, '0' not), two for an update or a delete (set
// '1'/'0', then the WHERE: 'v' compared with a value, 'n' IS NULL, '0' not
// compared). Entries of one shape share their statement.
// The shape is written into `shape` (its buffer reused from entry to entry).
const QByteArray& shapeOf(const TXUpdateDelta& d, const TXDeltaRecord& rec, TUpdateMode mode, QByteArray& shape,
                          std::vector<char>& where) {
  const auto& cols = d.Columns;
  const size_t n = cols.size();
  shape.resize(0);
  auto writable = [&](size_t i) {
    const TXDeltaColumn& c = cols[i];
    return c.InUpdateTable && !c.Flags.testFlag(pfHidden) && c.Flags.testFlag(pfInUpdate);
  };
  switch (rec.UpdateStatus) {
    case usInserted: {
      shape.resize(qsizetype(n) + 1);
      char* out = shape.data();
      out[0] = 'I';
      for (size_t i = 0; i < n; ++i)
        out[i + 1] = i < rec.NewValues.size() && writable(i) && !rec.NewValues[i].isNull() ? '1' : '0';
      return shape;
    }
    case usModified:
    case usDeleted: break;
    default: return shape;
  }
  const bool isDelete = rec.UpdateStatus == usDeleted;
  bool anySet = false;
  where.assign(n, '0');
  auto candidate = [&](size_t i) {
    const TXDeltaColumn& c = cols[i];
    return c.InUpdateTable && !c.Flags.testFlag(pfHidden) && comparable(c.DataType) && i < rec.OldValues.size();
  };
  bool anyWhere = false;
  for (size_t i = 0; i < n; ++i) {
    if (!candidate(i)) continue;
    const TProviderFlags f = cols[i].Flags;
    bool in = false;
    switch (mode) {
      case upWhereAll: in = f.testFlag(pfInWhere); break;
      case upWhereChanged:
        in = f.testFlag(pfInKey) || (!isDelete && f.testFlag(pfInWhere) && rec.Changed(int(i)));
        break;
      case upWhereKeyOnly: in = f.testFlag(pfInKey); break;
    }
    if (in) {
      where[i] = rec.OldValues[i].isNull() ? 'n' : 'v';
      anyWhere = true;
    }
  }
  if (!anyWhere && isDelete && mode == upWhereChanged) {
    for (size_t i = 0; i < n; ++i) {
      if (candidate(i) && cols[i].Flags.testFlag(pfInWhere)) {
        where[i] = rec.OldValues[i].isNull() ? 'n' : 'v';
        anyWhere = true;
      }
    }
  }
  // Written in place: the buffer keeps its room from entry to entry.
  shape.resize(qsizetype(2 * n) + 1);
  char* out = shape.data();
  out[0] = isDelete ? 'D' : 'U';
  for (size_t i = 0; i < n; ++i) {
    const bool set = !isDelete && i < rec.NewValues.size() && writable(i) && rec.Changed(int(i));
    anySet |= set;
    out[2 * i + 1] = set ? '1' : '0';
    out[2 * i + 2] = where[i];
  }
  if (!isDelete && !anySet) {
    shape.resize(0);  // nothing to write
    return shape;
  }
  if (!anyWhere) {
    throw EUpdateError(QStringLiteral("Impossibile aggiornare la tabella ") + d.TableName +
                       QStringLiteral(": nessun campo chiave per individuare il record."));
  }
  return shape;
}

}  // namespace

TXProvider::Plan TXProvider::planFor(const TXUpdateDelta& d, const QByteArray& shape) const {
  Plan plan;
  const auto& cols = d.Columns;
  const char kind = shape.at(0);
  if (kind == 'I') {
    QStringList names, marks;
    for (size_t i = 0; i < cols.size(); ++i) {
      if (shape.at(qsizetype(i) + 1) != '1') continue;
      names.append(cols[i].ColumnName);
      marks.append(QStringLiteral(":n%1").arg(i));
      plan.params.push_back({false, int(i)});
    }
    plan.sql = names.isEmpty() ? QStringLiteral("INSERT INTO ") + d.TableName + QStringLiteral(" DEFAULT VALUES")
                               : QStringLiteral("INSERT INTO ") + d.TableName + QStringLiteral(" (") +
                                     names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                     marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    plan.coversKey = true;  // an insert touches one row or fails
    return plan;
  }
  QStringList sets, parts, pinned;
  std::vector<std::pair<bool, int>> whereParams;
  for (size_t i = 0; i < cols.size(); ++i) {
    const char set = shape.at(qsizetype(2 * i) + 1);
    const char where = shape.at(qsizetype(2 * i) + 2);
    if (set == '1') {
      sets.append(QStringLiteral("%1 = :n%2").arg(cols[i].ColumnName).arg(i));
      plan.params.push_back({false, int(i)});
    }
    if (where == 'n') {
      parts.append(cols[i].ColumnName + QStringLiteral(" IS NULL"));
    } else if (where == 'v') {
      parts.append(QStringLiteral("%1 = :o%2").arg(cols[i].ColumnName).arg(i));
      whereParams.push_back({true, int(i)});
      pinned.append(cols[i].ColumnName);
    }
  }
  plan.params.insert(plan.params.end(), whereParams.begin(), whereParams.end());
  const QString whereText = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
  plan.sql = kind == 'D' ? QStringLiteral("DELETE FROM ") + d.TableName + whereText
                         : QStringLiteral("UPDATE ") + d.TableName + QStringLiteral(" SET ") +
                               sets.join(QStringLiteral(", ")) + whereText;
  if (!primaryKey_.isEmpty()) {
    plan.coversKey = true;
    for (const QString& k : primaryKey_) plan.coversKey = plan.coversKey && pinned.contains(k, Qt::CaseInsensitive);
  }
  return plan;
}

XApplyResult TXProvider::Resolve(TXDataSet& ds, const std::vector<TXDeltaRecord>& deltaRecords, int maxErrors) {
  TXDatabase* dbp = ds.Database();
  if (!dbp || !dbp->EnsureConnected()) throw EDBClient(QStringLiteral("Il database non è connesso!"));
  TXDatabase& db = *dbp;
  const TTipoDataBase kind = db.TipoDataBase();
  const bool knowsOrigins = kind == tdbSQLite || kind == tdbLocale || kind == tdbPostgreSQL;

  TXUpdateDelta d(deltaRecords);
  d.TableName = UpdateTableName(ds);
  const QString updateSimple = d.TableName.section(QLatin1Char('.'), -1).remove(QLatin1Char('"'));
  const QStringList names = ds.DeltaFieldNames();
  for (int i = 0; i < names.size(); ++i) {
    TXDeltaColumn c;
    c.FieldName = names.at(i);
    c.ColumnName = c.FieldName;
    c.DataType = i < ds.FieldDefs().Count() ? ds.FieldDefs()[i].DataType : ftUnknown;
    TXField* f = ds.FindField(c.FieldName);
    if (f) {
      c.Flags = f->ProviderFlags();
    } else if (size_t(i) < ds.columnFlags_.size()) {
      c.Flags = ds.columnFlags_[size_t(i)];
    } else {
      c.Flags = TProviderFlags(pfInUpdate) | pfInWhere;
    }
    if (size_t(i) < ds.columns_.size() && ds.columns_[size_t(i)].name.compare(c.FieldName, Qt::CaseInsensitive) == 0) {
      const XColumnInfo& info = ds.columns_[size_t(i)];
      if (!info.baseColumn.isEmpty()) c.ColumnName = info.baseColumn;
      if (knowsOrigins) {
        c.InUpdateTable = !info.baseTable.isEmpty() && info.baseTable.compare(updateSimple, Qt::CaseInsensitive) == 0;
      }
    }
    d.Columns.push_back(c);
  }
  if (OnUpdateData) OnUpdateData(this, d);
  if (d.TableName.trimmed().isEmpty()) {
    throw EDBClient(QStringLiteral("Impossibile salvare le modifiche: tabella da aggiornare non determinata."));
  }
  primaryKey_ = ds.IDataSet()->PrimaryKey();
  if (primaryKey_.isEmpty()) primaryKey_ = XPrimaryKeyColumns(db, d.TableName);

  const XSqlDialect& dialect = db.Dialect();
  const bool own = !db.InTransaction();
  const QString applyPoint = QStringLiteral("xapply");
  const QString entryPoint = QStringLiteral("xentry");
  auto exec = [&](const QString& sql) {
    if (!sql.isEmpty()) db.ExecSQL(sql);
  };
  // Raises when the apply's writes cannot be undone inside the caller's
  // transaction; on the way out of a failure that is thrown on, dropped.
  auto rollbackAll = [&] {
    if (own) {
      // The transaction ends even when the rollback fails: nothing committed.
      IgnoraErrori([&] { db.Rollback(); });
    } else {
      exec(dialect.SqlRollbackToSavepoint(applyPoint));
      exec(dialect.SqlReleaseSavepoint(applyPoint));
    }
  };
  if (own) {
    db.StartWriteTransaction();
  } else {
    exec(dialect.SqlSavepoint(applyPoint));
  }
  cache_.clear();
  plans_.clear();
  XApplyResult result;
  bool abort = false;
  // Reused for every entry: its shape and the values it binds.
  QByteArray shapeBuffer;
  std::vector<char> whereBuffer;
  std::vector<const QVariant*> boundValues;
  // A statement on SQLite that pins the primary key touches one row at most
  // and an SQLite error leaves the transaction usable: no savepoint needed.
  const bool sqliteLike = kind == tdbSQLite || kind == tdbLocale;
  try {
    for (size_t r = 0; r < d.Records.size() && !abort; ++r) {
      const TXDeltaRecord& rec = d.Records[r];
      const TUpdateKind updateKind = XUpdateKindOf(rec.UpdateStatus);
      if (BeforeUpdateRecord) {
        bool applied = false;
        BeforeUpdateRecord(this, d, int(r), updateKind, applied);
        if (applied) {
          result.Applied.push_back(rec.RecordId);
          continue;
        }
      }
      TUpdateMode mode = UpdateMode;
      for (int attempt = 0;; ++attempt) {
        bool savepoint = false;
        try {
          const QByteArray& shape = shapeOf(d, rec, mode, shapeBuffer, whereBuffer);
          if (!shape.isEmpty()) {
            auto it = plans_.find(shape);
            if (it == plans_.end()) it = plans_.insert(shape, planFor(d, shape));
            Plan& plan = it.value();
            // Only an entry whose failure may be passed over while the work
            // goes on in this transaction needs its own savepoint: a handler
            // may skip, retry or ignore it, or the error limit is not reached
            // yet. Otherwise the first failure rolls the whole apply back.
            const bool mayPassOver = OnUpdateError || maxErrors < 0 || result.ErrorCount < maxErrors;
            savepoint = mayPassOver && !(sqliteLike && plan.coversKey);
            if (savepoint) exec(dialect.SqlSavepoint(entryPoint));
            if (!plan.statement) plan.statement = &statementFor(db, plan.sql);
            XSqlStatement& s = *plan.statement;
            static const QVariant none;
            boundValues.clear();
            for (const auto& [old, column] : plan.params) {
              const auto& source = old ? rec.OldValues : rec.NewValues;
              boundValues.push_back(size_t(column) < source.size() ? &source[size_t(column)] : &none);
            }
            s.BindReferences(boundValues);
            s.ExecuteCommand();
            const int rows = s.RowsAffected();
            if (rows == 0) {
              throw EUpdateError(QStringLiteral("Il record è stato modificato o eliminato da un altro utente."));
            }
            if (rows > 1) {
              throw EUpdateError(QStringLiteral("Aggiornamento annullato: la condizione individua più di un record."));
            }
            if (savepoint) exec(dialect.SqlReleaseSavepoint(entryPoint));
          }
          result.Applied.push_back(rec.RecordId);
          if (AfterUpdateRecord) AfterUpdateRecord(this, d, int(r), updateKind);
          break;
        } catch (const XException& e) {
          if (savepoint) {
            // An entry that cannot be undone would leave its writes, or no
            // transaction at all, under the entries after it: the apply stops
            // on the entry's own error.
            bool undone = false;
            try {
              exec(dialect.SqlRollbackToSavepoint(entryPoint));
              exec(dialect.SqlReleaseSavepoint(entryPoint));
              undone = true;
            } catch (...) {
              // The entry's error, thrown on below, is the one that counts.
            }
            if (!undone) throw;
          }
          QString code;
          if (const auto* se = dynamic_cast<const EXSQLError*>(&e)) code = se->NativeCode();
          const EUpdateError error(e.Message(), code);
          TResolverResponse response = rrSkip;
          if (OnUpdateError) OnUpdateError(this, error, updateKind, response);
          if (attempt == 0 && response == rrMerge) {
            mode = upWhereKeyOnly;
            continue;
          }
          if (attempt == 0 && response == rrApply) continue;
          if (response == rrIgnore) break;
          ++result.ErrorCount;
          result.Failures.push_back({rec.RecordId, updateKind, error.Message(), error.NativeCode()});
          if (response == rrAbort) abort = true;
          break;
        }
      }
      if (maxErrors >= 0 && result.ErrorCount > maxErrors) break;
    }
  } catch (...) {
    cache_.clear();
    plans_.clear();
    IgnoraErrori(rollbackAll);
    throw;
  }
  cache_.clear();
  plans_.clear();  // their statements went with the cache
  if (abort || (maxErrors >= 0 && result.ErrorCount > maxErrors)) {
    // Writes that cannot be undone in the caller's transaction are no
    // failure of some entries: the caller hears it, with the first one's cause.
    bool undone = false;
    try {
      rollbackAll();
      undone = true;
    } catch (...) {
      // The entry's error below says why the apply stops.
    }
    if (!undone) {
      // Here at least one entry failed: its error is the cause.
      const XApplyFailure& first = result.Failures.front();
      throw EUpdateError(first.Message, first.NativeCode);
    }
    result.Applied.clear();
  } else if (own) {
    try {
      db.Commit();
    } catch (...) {
      IgnoraErrori(rollbackAll);
      throw;
    }
  } else {
    exec(dialect.SqlReleaseSavepoint(applyPoint));
  }
  return result;
}
