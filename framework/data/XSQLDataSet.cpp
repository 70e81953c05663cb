/*
 * Runs a command on a TXDatabase and hands its result out as a forward-only dataset, along with
 * the parameter list and type mappings that this needs. Text set on the dataset is parsed into
 * parameters; an open then goes through execute(), which leaves either a live statement or, for an
 * SQLite procedure, rows in memory, and builds field definitions from the columns found. readRow()
 * is the one step that advances: ordinary reading leaves columns on the statement until a field
 * asks for them, while the bulk fetches take whole rows in the store's form. A statement goes back
 * to its connection still prepared, so its pending columns must be read before it is released.
 */
#include "framework/data/XSQLDataSet.h"

#include "framework/data/DataHelpers.h"
#include "framework/data/XDecimalText.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XReservations.h"
#include "framework/data/XSingleStatement.h"
#include "framework/data/XTable.Events.h"

#include <QRegularExpression>
#include <cmath>

// ---------------------------------------------------------------------------
// Parameters

void TXParam::SetValue(const QVariant& value) {
  value_ = value;
  // Set for a null value too: a parameter given null on purpose counts as bound, and
  // bindFromMaster() leaves it alone.
  bound_ = true;
  // The type is inferred only once, from the first valid value given to an untyped parameter; a
  // null leaves it unknown.
  if (dataType_ == ftUnknown && value.isValid()) {
    switch (value.typeId()) {
      case QMetaType::Int:
      case QMetaType::Short: dataType_ = ftInteger; break;
      case QMetaType::LongLong: dataType_ = ftLargeint; break;
      case QMetaType::Double: dataType_ = ftFloat; break;
      case QMetaType::Bool: dataType_ = ftBoolean; break;
      case QMetaType::QDateTime: dataType_ = ftDateTime; break;
      case QMetaType::QDate: dataType_ = ftDate; break;
      case QMetaType::QByteArray: dataType_ = ftBlob; break;
      case QMetaType::QString: dataType_ = ftWideString; break;
      default:
        if (XIsFloatVariant(value)) dataType_ = ftFloat;
    }
  }
}

QString TXParam::AsString() const {
  if (XIsFloatVariant(value_)) return XFloatToText(XVariantToFloat(value_));
  return value_.toString();
}
void TXParam::SetAsString(const QString& value) {
  // The type is settled before SetValue() runs, so its inference is skipped; a parameter that
  // already has a type keeps it and only takes the text.
  if (dataType_ == ftUnknown) dataType_ = ftWideString;
  SetValue(value);
}
int TXParam::AsInteger() const { return int(XRoundToInteger(XVariantToFloat(value_))); }
void TXParam::SetAsInteger(int value) {
  if (dataType_ == ftUnknown) dataType_ = ftInteger;
  SetValue(value);
}
long double TXParam::AsFloat() const { return XVariantToFloat(value_); }
void TXParam::SetAsFloat(long double value) {
  if (dataType_ == ftUnknown) dataType_ = ftFloat;
  SetValue(XVariantFromFloat(value));
}
QDateTime TXParam::AsDateTime() const { return XVariantToDateTime(value_); }
void TXParam::SetAsDateTime(const QDateTime& value) {
  if (dataType_ == ftUnknown) dataType_ = ftDateTime;
  // An invalid date-time is stored as a null, still typed ftDateTime and still bound.
  SetValue(value.isValid() ? QVariant(value) : QVariant());
}
void TXParam::SetAsDate(const QDate& value) {
  if (dataType_ == ftUnknown) dataType_ = ftDate;
  // The date is held as a date-time at midnight. Because the type was settled first, SetValue()
  // does not turn an ftDate parameter into ftDateTime.
  SetValue(value.isValid() ? QVariant(QDateTime(value, QTime(0, 0))) : QVariant());
}
bool TXParam::AsBoolean() const { return value_.toBool(); }
void TXParam::SetAsBoolean(bool value) {
  if (dataType_ == ftUnknown) dataType_ = ftBoolean;
  SetValue(value);
}
// Copies everything but the name, the bound flag included, so an unbound source makes this
// parameter open to master values again.
void TXParam::Assign(const TXParam& other) {
  dataType_ = other.dataType_;
  paramType_ = other.paramType_;
  value_ = other.value_;
  bound_ = other.bound_;
}

TXParam* TXParams::FindParam(const QString& name) const {
  for (const auto& p : items_) {
    if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
  }
  return nullptr;
}

TXParam* TXParams::ParamByName(const QString& name) const {
  TXParam* p = FindParam(name);
  if (!p) throw EDBClient(QStringLiteral("Parametro '") + name + QStringLiteral("' non trovato"));
  return p;
}

TXParam* TXParams::CreateParam(TFieldType type, const QString& name, TParamType paramType) {
  items_.push_back(std::make_unique<TXParam>(name, type, paramType));
  return items_.back().get();
}

// The old parameters are destroyed and new ones made, so pointers obtained earlier from
// FindParam() or CreateParam() are no longer valid.
void TXParams::Assign(const TXParams& other) {
  items_.clear();
  for (const auto& p : other.items_) {
    auto copy = std::make_unique<TXParam>(p->Name(), p->DataType(), p->ParamType());
    copy->Assign(*p);
    items_.push_back(std::move(copy));
  }
}

// Goes by name: parameters without a counterpart in the source keep what they have, and source
// parameters unknown here are ignored.
void TXParams::AssignValues(const TXParams& source) {
  for (const auto& p : items_) {
    if (const TXParam* s = source.FindParam(p->Name())) p->Assign(*s);
  }
}

// Rebuilds the list in the order of the names in the text. A parameter whose name survives is
// moved, not copied, so its value, type and address stay the same; one whose name is gone is
// destroyed when the new list replaces the old.
void TXParams::ParseSQL(const QString& sql) {
  const XParsedSql parsed = XParseSqlParameters(sql);
  std::vector<std::unique_ptr<TXParam>> next;
  for (const QString& name : parsed.names) {
    std::unique_ptr<TXParam> kept;
    for (auto& p : items_) {
      // Slots already moved out are null and must be skipped. If a name came twice, the second
      // would take another old parameter of that name or get a new one.
      if (p && p->Name().compare(name, Qt::CaseInsensitive) == 0) {
        kept = std::move(p);
        break;
      }
    }
    if (!kept) kept = std::make_unique<TXParam>(name, ftUnknown, ptInput);
    next.push_back(std::move(kept));
  }
  items_ = std::move(next);
}

QHash<QString, QVariant> TXParams::ValuesByUpperName() const {
  QHash<QString, QVariant> out;
  for (const auto& p : items_) {
    const QString key = p->Name().toUpper();
    // With several parameters of one name the first wins, as in FindParam().
    if (!out.contains(key)) out.insert(key, p->Value());
  }
  return out;
}

// ---------------------------------------------------------------------------
// Types

TFieldType XFieldTypeForColumn(const XColumnInfo& c) {
  switch (c.kind) {
    case XColumnKind::Boolean: return ftBoolean;
    case XColumnKind::SmallInt: return ftSmallint;
    case XColumnKind::Integer: return ftInteger;
    case XColumnKind::BigInt: return ftLargeint;
    case XColumnKind::Float: return ftFloat;
    case XColumnKind::Currency: return ftCurrency;
    case XColumnKind::Decimal: return ftFMTBcd;
    case XColumnKind::Date: return ftDate;
    case XColumnKind::Time: return ftTime;
    case XColumnKind::DateTime: return ftTimeStamp;
    case XColumnKind::String: return ftWideString;
    case XColumnKind::Memo: return ftWideMemo;
    case XColumnKind::Blob: return ftBlob;
    case XColumnKind::Unknown: return ftWideString;
  }
  return ftWideString;
}

QVariant XValueForFieldType(const QVariant& value, TFieldType type) {
  // Nulls lose their type here: the result is a plain invalid QVariant, whatever the field type.
  if (value.isNull() || !value.isValid()) return QVariant();
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return int(value.toLongLong());
    case ftLargeint: return value.toLongLong();
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      // A value already in a float form passes unchanged; others, such as a decimal delivered as
      // text, are converted to it.
      if (XIsFloatVariant(value)) return value;
      return XVariantFromFloat(XVariantToFloat(value));
    default: return value;
  }
}

bool XNascondiCampiCRM(const QString& fieldName) {
  // Every column of a result is asked at each run: the names that cannot be
  // one leave before any copy.
  if (fieldName.size() < 8 || !fieldName.startsWith(QLatin1String("sys"), Qt::CaseInsensitive)) return false;
  static const QString hidden =
      QStringLiteral("[sysdateadded][sysdateupdated][sysparentid][sysparenttable][sysroute][sysrowid]");
  // The brackets force a whole-name match: "sysparent" is looked up as "[sysparent]" and is not
  // found, although "sysparentid" begins with it.
  return hidden.contains(QLatin1Char('[') + fieldName.toLower() + QLatin1Char(']'));
}

QString XSqlServerIndexQuery(const QString& table) { return XSqlDialect::ForKind(tdbSQLServer).SqlTableIndexes(table); }

// Answers the key columns in the order the catalogue query gives them. A blank name, a closed
// connection or a failing query gives an empty list, which callers must take as "no key known".
QStringList XPrimaryKeyColumns(TXDatabase& db, const QString& table) {
  QStringList keys;
  if (table.trimmed().isEmpty() || !db.Connected()) return keys;
  QString simple = db.NomeTabellaSemplice(table.trimmed());
  try {
    db.RunIgnoringErrors([&] {
      if (db.TipoDataBase() == tdbSQLServer) {
        // Rows of one index are consecutive; the first index marked primary gives the key.
        QSqlQuery q = db.ExecSQL(XSqlServerIndexQuery(simple));
        QString index;
        while (q.next()) {
          const QString name = q.value(0).toString();
          // Column 0 is the index name, 1 the column, 2 the primary mark. With rows (IX_A, Name,
          // 0), (PK, Id, 1), (PK, Sub, 1), (IX_B, Date, 0) the first is passed over, Id and Sub
          // are collected, and IX_B ends the loop.
          if (!keys.isEmpty() && name != index) break;
          if (q.value(2).toInt() != 0) {
            index = name;
            keys.append(q.value(1).toString());
          }
        }
        return;
      }
      QSqlQuery q = db.ExecSQL(db.Dialect().SqlPrimaryKeyColumns(simple));
      while (q.next()) keys.append(q.value(0).toString());
    });
  } catch (...) {
    // No key to be had: the caller works without one.
  }
  return keys;
}

// ---------------------------------------------------------------------------
// TXSQLDataSet

TXSQLDataSet::TXSQLDataSet(QObject* owner) : TDataSet(owner) {}

// The close is done here because, once this destructor has ended, a virtual call no longer reaches
// this class's InternalClose(). Leaving the connection's holders comes last, so the connection
// does not keep a pointer to a dead object.
TXSQLDataSet::~TXSQLDataSet() {
  try {
    if (Active()) Close();
  } catch (...) {
    // Going away: a close only drops what is read, and a destructor must not throw.
  }
  if (connection_) connection_->RemoveHolder(this);
}

void TXSQLDataSet::SetSQLConnection(TXDatabase* db) {
  if (db == connection_) return;
  // Giving the same connection again is accepted even while open; a real change needs a closed
  // dataset, since a live statement belongs to the old connection.
  CheckInactive();
  if (connection_) connection_->RemoveHolder(this);
  connection_ = db;
  if (connection_) connection_->AddHolder(this);
}

// The connection goes before the dataset: the current row is read whole, its
// statement finished now, and a later close hands nothing back.
void TXSQLDataSet::ConnectionGone() {
  try {
    if (statement_) readWholeRow();
  } catch (...) {
    // The connection is going: the row stays as far as it was read.
  }
  statement_.reset();
  connection_ = nullptr;
}

// Closes an open dataset. Parameters named in the new text keep their values through ParseSQL().
// For a stored procedure the text is only a name, so the parameters the caller made are left as
// they are.
void TXSQLDataSet::SetCommandText(const QString& text) {
  if (Active()) Close();
  commandText_ = text;
  if (paramCheck_ && commandType_ != ctStoredProc) params_.ParseSQL(text);
}

// Does not parse the text again: a text given while the type was ctStoredProc gets no parameters
// from a later change to ctQuery, so the type is to be set before the text.
void TXSQLDataSet::SetCommandType(TSQLCommandType type) {
  if (Active()) Close();
  commandType_ = type;
}

TXDatabase& TXSQLDataSet::connection() const {
  if (!connection_) throw EXDatabaseError(QStringLiteral("Connessione al database non assegnata!"));
  return *connection_;
}

// Builds the call with one numbered mark for each parameter that goes in. For procedure P with an
// input, an output and another input it gives "EXEC P :xp1, :xp2" on SQL Server and "SELECT * FROM
// P(:xp1, :xp2)" elsewhere. execute() numbers the values the same way, so both must skip the same
// parameters.
QString TXSQLDataSet::StoredProcStatement() const {
  QStringList marks;
  int n = 0;
  for (const auto& p : params_) {
    if (p->ParamType() == ptOutput || p->ParamType() == ptResult) continue;
    marks.append(QStringLiteral(":xp%1").arg(++n));
  }
  const QString name = commandText_.trimmed();
  const TTipoDataBase kind = connection_ ? connection_->TipoDataBase() : tdbSconosciuto;
  if (kind == tdbSQLServer)
    return QStringLiteral("EXEC ") + name +
           (marks.isEmpty() ? QString() : QLatin1Char(' ') + marks.join(QStringLiteral(", ")));
  return QStringLiteral("SELECT * FROM ") + name + QLatin1Char('(') + marks.join(QStringLiteral(", ")) +
         QLatin1Char(')');
}

namespace {

// Master values for unbound parameters of a detail statement.
void bindFromMaster(TXParams& params, TDataSource* source, QList<TXParam*>& unbound) {
  if (!source || !source->DataSet() || !source->DataSet()->Active()) return;
  TDataSet* master = source->DataSet();
  for (const auto& p : params) {
    // A value set by the caller has precedence over the master's field of the same name.
    if (p->Bound()) continue;
    if (TXField* f = master->FindField(p->Name())) {
      p->SetDataType(f->DataType());
      // An empty master still supplies a value, a null, so the detail does not run with what an
      // earlier master row left behind.
      p->SetValue(master->IsEmpty() ? QVariant() : f->Value());
      // SetValue() has just marked the parameter bound; the list lets execute() take the mark off
      // again.
      unbound.append(p.get());
    }
  }
}

}  // namespace

// The statement goes back to its connection, prepared, for the next open
// of the same text.
void TXSQLDataSet::releaseStatement() {
  if (!statement_) return;
  // Columns not yet asked for exist only on the statement, so the current row must be completed
  // before the statement is given away.
  readWholeRow();
  // The member is emptied before anything else can fail, so this dataset no longer refers to a
  // statement the connection may hand to another.
  std::unique_ptr<XSqlStatement> statement = std::move(statement_);
  if (statementSql_.isEmpty()) return;
  try {
    statement->Database().KeepStatement(statementSql_, std::move(statement));
  } catch (...) {
    // A statement not kept is prepared again at the next open.
  }
}

// Common run of opens, reopens and ExecSQL(). It drops the previous row and result, fills in
// master values, then leaves either procedureRows_ or statement_ set, with columns_ and
// rowsAffected_ to match. It neither builds fields nor reads a row: types_ is the caller's to keep
// in step with columns_.
void TXSQLDataSet::execute() {
  TXDatabase& db = connection();
  clearRow();
  releaseStatement();
  procedureRows_.reset();
  procedurePos_ = 0;
  QList<TXParam*> fromMaster;
  bindFromMaster(params_, dataSource_, fromMaster);
  // Takes the bound mark off the master's parameters on every way out, exceptions included;
  // otherwise the next run would reuse this master row's values instead of asking for the current
  // ones.
  struct Unbind {
    QList<TXParam*>& list;
    ~Unbind() {
      for (TXParam* p : list) p->SetBound(false);
    }
  } unbind{fromMaster};

  if (commandType_ == ctStoredProc && db.TipoDataBase() == tdbSQLite) {
    // A procedure of the connection, in C++: text arguments in parameter order.
    QStringList args;
    for (const auto& p : params_) {
      if (p->ParamType() == ptOutput || p->ParamType() == ptResult) continue;
      // Numbers as database text ("." point), never the display text.
      if (XIsFloatVariant(p->Value())) {
        args.append(QString::fromStdString(decimalToText(decimalFromLongDouble(p->AsFloat()))));
      } else {
        args.append(p->AsString());
      }
    }
    procedureRows_ = std::make_unique<XProcedureResult>(db.CallProcedure(commandText_.trimmed(), args));
    columns_.clear();
    for (int i = 0; i < procedureRows_->columns.size(); ++i) {
      XColumnInfo c;
      c.name = procedureRows_->columns.at(i);
      // The procedure's rows carry no column types, so each column takes its kind from its first
      // non-null value: an int 1 in the first row gives Integer. A column with nothing but nulls,
      // or with no rows, stays String.
      c.kind = XColumnKind::String;
      for (const QVariantList& r : procedureRows_->rows) {
        // A row shorter than the column list counts as null there, as it does in readRow().
        if (i >= r.size() || r.at(i).isNull()) continue;
        switch (r.at(i).typeId()) {
          case QMetaType::Int:
          case QMetaType::LongLong:
          case QMetaType::Short: c.kind = XColumnKind::Integer; break;
          case QMetaType::Double: c.kind = XColumnKind::Float; break;
          case QMetaType::Bool: c.kind = XColumnKind::Boolean; break;
          case QMetaType::QDateTime:
          case QMetaType::QDate: c.kind = XColumnKind::DateTime; break;
          case QMetaType::QByteArray: c.kind = XColumnKind::Blob; break;
          default:
            if (XIsFloatVariant(r.at(i))) c.kind = XColumnKind::Float;
        }
        // The breaks above leave only the switch; this one ends the search through the rows after
        // the first usable value.
        break;
      }
      columns_.push_back(c);
    }
    rowsAffected_ = int(procedureRows_->rows.size());
    return;
  }

  QString sql;
  QHash<QString, QVariant> values;
  if (commandType_ == ctStoredProc) {
    // The name is joined into the SQL text, where a bound parameter cannot stand for it, so only a
    // well-formed qualified name may pass.
    if (!xdata::IsQualifiedSqlName(commandText_.trimmed())) {
      throw EXDatabaseError(QStringLiteral("Nome di procedura non valido: '") + commandText_ + QLatin1Char('\''));
    }
    sql = StoredProcStatement();
    int n = 0;
    for (const auto& p : params_) {
      if (p->ParamType() == ptOutput || p->ParamType() == ptResult) continue;
      // Upper-case keys, the form ValuesByUpperName() also gives, for the ":xp1", ":xp2" marks of
      // StoredProcStatement().
      values.insert(QStringLiteral("XP%1").arg(++n), p->Value());
    }
  } else if (commandType_ == ctTable) {
    if (!xdata::IsQualifiedSqlName(commandText_.trimmed())) {
      throw EXDatabaseError(QStringLiteral("Nome di tabella non valido: '") + commandText_ + QLatin1Char('\''));
    }
    sql = QStringLiteral("SELECT * FROM ") + commandText_.trimmed();
  } else {
    sql = commandText_;
    values = params_.ValuesByUpperName();
  }
  // A failed statement of an outside text goes after the guard has rolled
  // back: freeing it inside the aborted transaction would fail.
  std::unique_ptr<XSqlStatement> failed;
  const auto run = [&] {
    // A statement kept from an earlier run of exactly this text is taken back and saves the
    // prepare; without one a new statement is prepared.
    statement_ = db.TakeStatement(sql);
    if (!statement_) {
      statement_ = std::make_unique<XSqlStatement>(db);
      statement_->Prepare(sql);
    }
    // Remembered as the key under which releaseStatement() hands the statement back.
    statementSql_ = sql;
    try {
      statement_->Bind(values);
      statement_->Execute();
    } catch (...) {
      // A failed statement is not kept: the next open prepares it again.
      failed = std::move(statement_);
      throw;
    }
  };
  if (testoEsterno_)
    XLeggiTestoEsterno(db, run);
  else
    run();
  columns_ = statement_->Columns();
  rowsAffected_ = statement_->IsSelect() ? 0 : statement_->RowsAffected();
}

// Runs the command, then builds definitions, fields, origins and key flags in that order, since
// each step uses the one before, and finally reads the first row. An empty result ends with both
// bof_ and eof_ true.
void TXSQLDataSet::InternalOpen() {
  execute();
  // Known only after the run, so whatever the command changed has been done by the time the error
  // is raised.
  if (statement_ && !statement_->IsSelect()) {
    statement_.reset();
    throw EDBClient(QStringLiteral("Il comando non restituisce un insieme di record"));
  }
  fieldDefs_.Clear();
  types_.clear();
  for (const XColumnInfo& c : columns_) {
    const TFieldType type = XFieldTypeForColumn(c);
    // The definition's size means characters for a string and scale for a decimal: a decimal of
    // precision 12 and scale 2 gets size 2 and precision 12. Other kinds get 0.
    TFieldDef& d = fieldDefs_.Add(
        c.name, type, c.kind == XColumnKind::String ? c.size : (c.kind == XColumnKind::Decimal ? c.scale : 0));
    d.Precision = c.precision;
    // Kept parallel to columns_: the row readers look up a column's type by the same index.
    types_.push_back(type);
  }
  CreateAndBindFields();
  for (size_t i = 0; i < columns_.size(); ++i) {
    TXField* f = FindField(columns_[i].name);
    if (!f) continue;
    // The origin is "table.column", and applyKeyFlags() compares its last part with the key, so a
    // key column is recognised even under an alias. Computed columns have no base table and get no
    // origin.
    if (!columns_[i].baseTable.isEmpty()) {
      f->SetOrigin(columns_[i].baseTable + QLatin1Char('.') +
                   (columns_[i].baseColumn.isEmpty() ? columns_[i].name : columns_[i].baseColumn));
    }
    if (XNascondiCampiCRM(f->FieldName())) f->SetProviderFlags(pfHidden);
  }
  applyKeyFlags();
  bof_ = true;
  recNo_ = 0;
  readRow();
}

namespace {

// The names without regard to case: PostgreSQL folds them, and a result
// takes the spelling of the names its statement writes.
bool SameColumns(const std::vector<XColumnInfo>& a, const std::vector<XColumnInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const XColumnInfo &x = a[i], &y = b[i];
    // Compares all that an open would use to build the fields and their origins; only a difference
    // in the letter case of the name is let through.
    if (x.kind != y.kind || x.size != y.size || x.precision != y.precision || x.scale != y.scale ||
        x.baseTable != y.baseTable || x.baseColumn != y.baseColumn || x.name.compare(y.name, Qt::CaseInsensitive) != 0)
      return false;
  }
  return true;
}

}  // namespace

// Runs a text on the open dataset while keeping its fields, which spares a close and an open.
// False comes in two ways: from the checks at the top nothing has changed, but after a run with
// other columns the new text is in place, no row is held and the old fields no longer fit. In both
// cases the caller has to do a full reopen.
bool TXSQLDataSet::RiapriStessiCampi(const QString& text) {
  if (!Active() || State() != dsBrowse || commandType_ != ctQuery || procedureRows_) return false;
  // A reopen fires the open and close events: with anyone watching, it stays.
  if (BeforeOpen || AfterOpen || BeforeClose || AfterClose) return false;
  TDataEvents& events = DataEvents();
  if (events.BeforeOpen().Count() || events.AfterOpen().Count() || events.BeforeClose().Count() ||
      events.AfterClose().Count())
    return false;
  const std::vector<XColumnInfo> previous = std::move(columns_);
  columns_.clear();
  clearRow();
  eof_ = bof_ = true;
  recNo_ = 0;
  if (text != commandText_) {
    // Assigned directly because SetCommandText() would close the dataset and lose the fields this
    // method is meant to keep.
    commandText_ = text;
    if (paramCheck_) params_.ParseSQL(text);
  }
  try {
    execute();
  } catch (...) {
    try {
      Close();
    } catch (...) {
      // The open's own error is the one thrown on.
    }
    // The inner handler has finished by now, so the bare throw passes on the error of execute(),
    // not one from Close().
    throw;
  }
  if (statement_ && !statement_->IsSelect()) {
    // As the open: the command ran once, and it is not run again.
    statement_.reset();
    try {
      Close();
    } catch (...) {
      // The error that follows is the one to report.
    }
    throw EDBClient(QStringLiteral("Il comando non restituisce un insieme di record"));
  }
  if (!statement_ || !SameColumns(previous, columns_)) {
    // The statement goes back prepared, so an open of the same text that follows need not prepare
    // it again.
    releaseStatement();
    return false;
  }
  // The fields made at open take the spelling an open would give them now.
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name == previous[i].name) continue;
    if (int(i) < fieldDefs_.Count()) fieldDefs_[int(i)].Name = columns_[i].name;
    for (TXField* f : autoFields_)
      if (f->FieldNo() == int(i)) f->SetFieldName(columns_[i].name);
  }
  applyKeyFlags();
  // types_ is still right without a rebuild, because SameColumns() has found the same kinds in the
  // same order.
  readRow();
  return true;
}

// Marks the fields that belong to the primary key of tableName_. The key is looked up only when
// the table name differs from the last one, and an empty answer is remembered as well, so a table
// without a key is not queried at every open.
void TXSQLDataSet::applyKeyFlags() {
  if (tableName_.isEmpty() || !connection_) return;
  if (tableName_.compare(tableNameIndexes_, Qt::CaseInsensitive) != 0) {
    tableNameIndexes_ = tableName_;
    primaryKey_ = XPrimaryKeyColumns(*connection_, tableName_);
  }
  if (primaryKey_.isEmpty()) return;
  for (TXField* f : Fields()) {
    if (!f->IsDataField()) continue;
    TProviderFlags flags = f->ProviderFlags();
    // Cleared first, so a field that was in the key of a previous table does not keep the mark.
    flags &= ~TProviderFlags(pfInKey);
    // The origin's last part, without a copy (every field at every open).
    const QString& origin = f->Origin();
    // An origin "dbo.Clienti.Id" gives "Id". Without a dot lastIndexOf() answers -1, and the whole
    // origin is used.
    const QStringView column = origin.isEmpty() ? QStringView(f->FieldName())
                                                : QStringView(origin).mid(origin.lastIndexOf(QLatin1Char('.')) + 1);
    if (primaryKey_.contains(column, Qt::CaseInsensitive) ||
        primaryKey_.contains(f->FieldName(), Qt::CaseInsensitive)) {
      flags |= pfInKey;
    }
    f->SetProviderFlags(flags);
  }
}

// Advances one row from whichever source execute() left, or reports the end. With neither a
// procedure result nor a statement, as after RilasciaCursore(), it is also the end.
void TXSQLDataSet::readRow() {
  bool has = false;
  if (procedureRows_) {
    has = procedurePos_ < procedureRows_->rows.size();
    if (has) {
      const QVariantList& r = procedureRows_->rows.at(procedurePos_++);
      // Filled with nulls first, so a procedure row with fewer values than columns leaves the rest
      // null.
      row_.assign(columns_.size(), QVariant());
      unread_.clear();
      for (size_t i = 0; i < columns_.size() && int(i) < r.size(); ++i) {
        row_[i] = XValueForFieldType(r.at(int(i)), types_[i]);
        if (storeForm_) row_[i] = XStoreValue(row_[i]);
      }
    }
  } else if (statement_) {
    unread_.clear();
    has = statement_->Next();
    if (has) {
      // A sink may have taken the buffer, so the size is set again. Values of the previous row can
      // still be in it; each is either overwritten below or marked unread, and must not be used
      // before readColumn() replaces it.
      row_.resize(columns_.size());
      if (storeForm_) {
        // Straight into the store's form; the uncommon values the long way.
        for (size_t i = 0; i < columns_.size(); ++i) {
          if (!statement_->ReadStoreValue(int(i), narrow_[i], row_[i]))
            row_[i] = XStoreValue(XValueForFieldType(statement_->Value(int(i)), types_[i]));
        }
      } else {
        // Read when asked (readColumn).
        unread_.assign(columns_.size(), 1);
      }
    }
  }
  if (has) {
    // Counts the rows read, not the rows of the result; First() relies on it to tell whether the
    // start has been left.
    ++recNo_;
    eof_ = false;
  } else {
    clearRow();
    eof_ = true;
  }
}

// Fetches one column of the current row on demand. It is const because field reads are, and works
// on row_ and unread_ as a cache; the statement must still stand on this row.
void TXSQLDataSet::readColumn(size_t i) const {
  unread_[i] = 0;
  // Wide rows are mostly empty: a null is known without a value.
  if (statement_->NullSullaConnessione(int(i))) {
    // The slot may hold the previous row's value, which has to go; one that is already invalid is
    // left alone.
    if (row_[i].isValid()) row_[i] = QVariant();
    return;
  }
  row_[i] = XValueForFieldType(statement_->Value(int(i)), types_[i]);
}

void TXSQLDataSet::readWholeRow() const {
  // Empty when nothing is pending: no row, a procedure's row, or one read whole in the store's
  // form.
  if (unread_.empty()) return;
  for (size_t i = 0; i < unread_.size() && i < row_.size(); ++i)
    if (unread_[i]) readColumn(i);
  unread_.clear();
}

// Hands over the current row and all that follow, moving each into the sink, and ends at eof_. An
// empty result never calls the sink.
void TXSQLDataSet::FetchAll(const std::function<void(std::vector<QVariant>&&)>& sink) {
  CheckActive();
  // The row read at open is in the fields' form; the rest are read in the
  // store's form directly.
  readWholeRow();
  for (QVariant& v : row_) v = XStoreValue(v);
  narrow_.clear();
  // Marks the types that XValueForFieldType() turns into a 32-bit int, so that the direct read in
  // readRow() can give the same form; the two lists of types must agree.
  for (TFieldType t : types_) narrow_.push_back(t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc);
  storeForm_ = true;
  // Puts the flag back even when the sink throws, so later reads are on demand again.
  struct Restore {
    bool& flag;
    ~Restore() { flag = false; }
  } restore{storeForm_};
  while (!eof_) {
    sink(std::move(row_));
    readRow();
  }
}

// Hands over at most count rows, or all the rest when count is negative, and answers how many.
// With 5 rows and a count of 2, successive calls answer 2, 2, 1 and 0. The row after a packet is
// already read when the call returns.
int TXSQLDataSet::FetchSome(int count, const std::function<void(std::vector<QVariant>&&)>& sink) {
  CheckActive();
  // The row in hand may still have columns on the statement.
  readWholeRow();
  // Only the first packet finds its row in the fields' form; later ones must not convert it a
  // second time.
  if (!storeForm_)
    for (QVariant& v : row_) v = XStoreValue(v);
  narrow_.clear();
  for (TFieldType t : types_) narrow_.push_back(t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc);
  // The row in hand is read in the store's form from here on (the next
  // packet finds it so).
  storeForm_ = true;
  int handed = 0;
  while (!eof_ && (count < 0 || handed < count)) {
    sink(std::move(row_));
    ++handed;
    readRow();
  }
  return handed;
}

// Runs the query of a closed dataset again and passes its rows on without building fields or
// firing open events. False means that no row reached the sink, though the query may have run;
// true means that all rows did. The caller's function decides whether a column still matches.
bool TXSQLDataSet::RieseguiRighe(const std::vector<XColumnInfo>& expected,
                                 const std::function<bool(const XColumnInfo&, const XColumnInfo&)>& same,
                                 const std::function<void(std::vector<QVariant>&&)>& sink) {
  CheckInactive();
  if (commandType_ != ctQuery) return false;
  // On every way out, also when a sink throws, the statement goes back to its connection instead
  // of staying on a dataset that is closed.
  struct Release {
    TXSQLDataSet& q;
    ~Release() {
      q.releaseStatement();
      q.clearRow();
    }
  } release{*this};
  execute();
  if (!statement_ || !statement_->IsSelect() || columns_.size() != expected.size()) return false;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (!same(columns_[i], expected[i]) || XNascondiCampiCRM(columns_[i].name)) return false;
  // execute() does not touch types_, so both lists are rebuilt here as InternalOpen() and
  // FetchAll() would do.
  types_.clear();
  narrow_.clear();
  for (const XColumnInfo& c : columns_) {
    const TFieldType t = XFieldTypeForColumn(c);
    types_.push_back(t);
    narrow_.push_back(t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc);
  }
  // The values as an open and FetchAll would give them.
  while (statement_->Next()) {
    std::vector<QVariant> row(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!statement_->ReadStoreValue(int(i), narrow_[i], row[i]))
        row[i] = XStoreValue(XValueForFieldType(statement_->Value(int(i)), types_[i]));
    }
    sink(std::move(row));
  }
  return true;
}

// The prepared statement goes back to the connection, and storeForm_ is reset here because
// FetchSome() leaves it on between packets.
void TXSQLDataSet::InternalClose() {
  clearRow();
  releaseStatement();
  procedureRows_.reset();
  eof_ = bof_ = true;
  recNo_ = 0;
  storeForm_ = false;
}

QVariant TXSQLDataSet::GetFieldData(const TXField* field) const {
  const int no = field->FieldNo();
  // A negative number, or one past the row in hand, answers null; so does a field read when there
  // is no row.
  if (no < 0 || size_t(no) >= row_.size()) return QVariant();
  if (size_t(no) < unread_.size() && unread_[size_t(no)]) readColumn(size_t(no));
  return row_[size_t(no)];
}

void TXSQLDataSet::First() {
  CheckActive();
  // Accepted while at most one row has been read, and then does nothing; rows already passed
  // cannot be reached again.
  if (recNo_ > 1) throw EDBClient(QStringLiteral("Operazione non consentita su un dataset unidirezionale"));
}

void TXSQLDataSet::Next() {
  CheckActive();
  if (eof_) return;
  // Called before the read, while the old row's values can still be had; the scroll event and
  // DoAfterScroll() come once the new row, or the end, is in place.
  DoBeforeScroll();
  bof_ = false;
  readRow();
  DataEvent(deDataSetScroll, 0);
  DoAfterScroll();
}

void TXSQLDataSet::Prior() {
  throw EDBClient(QStringLiteral("Operazione non consentita su un dataset unidirezionale"));
}

void TXSQLDataSet::Last() {
  CheckActive();
  // Forward only: the last row is the one before the end.
  throw EDBClient(QStringLiteral("Operazione non consentita su un dataset unidirezionale"));
}

int TXSQLDataSet::MoveBy(int distance) {
  if (distance < 0) throw EDBClient(QStringLiteral("Operazione non consentita su un dataset unidirezionale"));
  int moved = 0;
  while (moved < distance && !eof_) {
    Next();
    // Reaching the end is not counted as a move: from the first of 3 rows, MoveBy(5) answers 2 and
    // leaves the dataset at the end.
    if (!eof_) ++moved;
  }
  return moved;
}

// Each call on an open dataset runs a counting query; closed, it answers -1 without asking the
// database.
int TXSQLDataSet::RecordCount() const { return Active() ? const_cast<TXSQLDataSet*>(this)->XRecordCount() : -1; }

// Frees the statement early. The current row is read whole first and stays readable, but no
// further row can follow it.
void TXSQLDataSet::RilasciaCursore() { releaseStatement(); }

// Runs the command without opening the dataset. The answer is 0 for a select, the touched rows for
// another statement, and the number of returned rows for an SQLite procedure.
int TXSQLDataSet::ExecSQL() {
  execute();
  releaseStatement();
  procedureRows_.reset();
  return rowsAffected_;
}

// Counts by wrapping the query text in a SELECT COUNT(*), so the open cursor and its row are not
// disturbed. It never raises: -1 stands for a command that is not a query, no connection, or a
// text that cannot be counted.
int TXSQLDataSet::XRecordCount() {
  try {
    if (!connection_ || commandType_ != ctQuery) return -1;
    // The text up to the first "ORDER BY " (the part of its line before it).
    const QStringList lines = commandText_.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QStringList kept;
    for (const QString& line : lines) {
      // The order has no effect on a count, and SQL Server refuses a plain ORDER BY inside a
      // derived table. For the lines "SELECT * FROM T" and "ORDER BY Id" the first is kept whole,
      // the second becomes empty, and the loop stops.
      const qsizetype at = line.toUpper().indexOf(QLatin1String("ORDER BY "));
      if (at >= 0) {
        kept.append(line.left(at));
        break;
      }
      kept.append(line);
    }
    QVariant v;
    // Under a savepoint: a statement that cannot be wrapped must not spoil
    // a PostgreSQL transaction.
    if (!connection_->RunIgnoringErrors([&] {
          TXSQLDataSet count;
          count.SetSQLConnection(connection_);
          count.SetTestoEsterno(testoEsterno_);
          count.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM (%1) AS X").arg(kept.join(QLatin1Char('\n'))));
          // Must follow SetCommandText(), which creates the parameters from the shortened text;
          // those that stood only in the dropped ORDER BY are not among them.
          count.Params().AssignValues(params_);
          count.Open();
          if (!count.Eof() && !count.Fields().empty()) v = count.Field(0)->Value();
        })) {
      return -1;
    }
    if (v.isNull()) return -1;
    // Goes through the float form so that the count's integer type, which differs between
    // databases, does not matter.
    return int(XVariantToFloat(v));
  } catch (...) {
    return -1;
  }
}
