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
    if (depth == 0 && (i == 0 || !isWord(sql[i - 1])) && sql.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 &&
        (i + 4 >= n || !isWord(sql[i + 4]))) {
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

struct Built {
  QString sql;
  QHash<QString, QVariant> values;
  bool nothing = false;    // an update with nothing to write
  bool coversKey = false;  // the WHERE pins every primary-key column
};

bool comparable(TFieldType t) { return t != ftBlob && t != ftBytes; }

Built buildStatement(const TXUpdateDelta& d, const TXDeltaRecord& rec, TUpdateMode mode, const QStringList& primaryKey) {
  Built b;
  const auto& cols = d.Columns;
  auto writable = [&](size_t i) {
    const TXDeltaColumn& c = cols[i];
    return c.InUpdateTable && !c.Flags.testFlag(pfHidden) && c.Flags.testFlag(pfInUpdate);
  };
  auto where = [&](bool isDelete) {
    std::vector<size_t> use;
    auto candidate = [&](size_t i) {
      const TXDeltaColumn& c = cols[i];
      return c.InUpdateTable && !c.Flags.testFlag(pfHidden) && comparable(c.DataType) && i < rec.OldValues.size();
    };
    for (size_t i = 0; i < cols.size(); ++i) {
      if (!candidate(i)) continue;
      const TProviderFlags f = cols[i].Flags;
      bool in = false;
      switch (mode) {
        case upWhereAll: in = f.testFlag(pfInWhere); break;
        case upWhereChanged: in = f.testFlag(pfInKey) || (!isDelete && f.testFlag(pfInWhere) && rec.Changed(int(i))); break;
        case upWhereKeyOnly: in = f.testFlag(pfInKey); break;
      }
      if (in) use.push_back(i);
    }
    if (use.empty() && isDelete && mode == upWhereChanged) {
      for (size_t i = 0; i < cols.size(); ++i) {
        if (candidate(i) && cols[i].Flags.testFlag(pfInWhere)) use.push_back(i);
      }
    }
    if (use.empty()) {
      throw EUpdateError(QStringLiteral("Impossibile aggiornare la tabella ") + d.TableName +
                         QStringLiteral(": nessun campo chiave per individuare il record."));
    }
    QStringList parts;
    QStringList pinned;
    for (size_t i : use) {
      const QVariant& old = rec.OldValues[i];
      if (old.isNull()) {
        parts.append(cols[i].ColumnName + QStringLiteral(" IS NULL"));
      } else {
        parts.append(QStringLiteral("%1 = :o%2").arg(cols[i].ColumnName).arg(i));
        b.values.insert(QStringLiteral("O%1").arg(i), old);
        pinned.append(cols[i].ColumnName);
      }
    }
    if (!primaryKey.isEmpty()) {
      b.coversKey = true;
      for (const QString& k : primaryKey) b.coversKey = b.coversKey && pinned.contains(k, Qt::CaseInsensitive);
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
  };

  switch (rec.UpdateStatus) {
    case usInserted: {
      QStringList names, marks;
      for (size_t i = 0; i < cols.size() && i < rec.NewValues.size(); ++i) {
        if (!writable(i) || rec.NewValues[i].isNull()) continue;
        names.append(cols[i].ColumnName);
        marks.append(QStringLiteral(":n%1").arg(i));
        b.values.insert(QStringLiteral("N%1").arg(i), rec.NewValues[i]);
      }
      b.sql = names.isEmpty() ? QStringLiteral("INSERT INTO ") + d.TableName + QStringLiteral(" DEFAULT VALUES")
                              : QStringLiteral("INSERT INTO ") + d.TableName + QStringLiteral(" (") +
                                    names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                    marks.join(QStringLiteral(", ")) + QLatin1Char(')');
      b.coversKey = true;  // an insert touches one row or fails
      break;
    }
    case usModified: {
      QStringList sets;
      for (size_t i = 0; i < cols.size() && i < rec.NewValues.size(); ++i) {
        if (!writable(i) || !rec.Changed(int(i))) continue;
        sets.append(QStringLiteral("%1 = :n%2").arg(cols[i].ColumnName).arg(i));
        b.values.insert(QStringLiteral("N%1").arg(i), rec.NewValues[i]);
      }
      if (sets.isEmpty()) {
        b.nothing = true;
        break;
      }
      b.sql = QStringLiteral("UPDATE ") + d.TableName + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + where(false);
      break;
    }
    case usDeleted:
      b.sql = QStringLiteral("DELETE FROM ") + d.TableName + where(true);
      break;
    default:
      b.nothing = true;
  }
  return b;
}

}  // namespace

XApplyResult TXProvider::Resolve(TXDataSet& ds, const std::vector<TXDeltaRecord>& deltaRecords, int maxErrors) {
  TXDatabase* dbp = ds.Database();
  if (!dbp || !dbp->Connected()) throw EDBClient(QStringLiteral("Il database non è connesso!"));
  TXDatabase& db = *dbp;
  const TTipoDataBase kind = db.TipoDataBase();
  const bool knowsOrigins = kind == tdbSQLite || kind == tdbLocale || kind == tdbPostgreSQL;

  TXUpdateDelta d;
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
  d.Records = deltaRecords;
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
  auto rollbackAll = [&] {
    try {
      if (own) {
        db.Rollback();
      } else {
        exec(dialect.SqlRollbackToSavepoint(applyPoint));
        exec(dialect.SqlReleaseSavepoint(applyPoint));
      }
    } catch (...) {
    }
  };
  if (own) {
    db.StartTransaction();
  } else {
    exec(dialect.SqlSavepoint(applyPoint));
  }
  cache_.clear();
  XApplyResult result;
  bool abort = false;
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
          const Built b = buildStatement(d, rec, mode, primaryKey_);
          if (!b.nothing) {
            savepoint = !(sqliteLike && b.coversKey);
            if (savepoint) exec(dialect.SqlSavepoint(entryPoint));
            XSqlStatement& s = statementFor(db, b.sql);
            s.Bind(b.values);
            s.Execute();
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
            try {
              exec(dialect.SqlRollbackToSavepoint(entryPoint));
              exec(dialect.SqlReleaseSavepoint(entryPoint));
            } catch (...) {
            }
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
    rollbackAll();
    throw;
  }
  cache_.clear();
  if (abort || (maxErrors >= 0 && result.ErrorCount > maxErrors)) {
    rollbackAll();
    result.Applied.clear();
  } else if (own) {
    try {
      db.Commit();
    } catch (...) {
      rollbackAll();
      throw;
    }
  } else {
    exec(dialect.SqlReleaseSavepoint(applyPoint));
  }
  return result;
}
