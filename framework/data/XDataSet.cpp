/*
 * Keeps an editable in-memory copy of a query's rows and carries the changes back to the database.
 * An open runs the inner query, describes its columns once for the definitions, flags and origins,
 * and moves the rows into the store, whole or by packets. Three further paths refill that store
 * without a reopen, and they agree to run only while the rows are complete, unshared and unsorted
 * by the grid. Saving goes through the provider; rows that fail are held aside while the reconcile
 * step may read the server's row again. At the end, a run over several datasets applies them in
 * one transaction and puts them back from snapshots if anything throws.
 */
#include "framework/data/XDataSet.h"

#include "framework/data/XDataSetConnection.h"

#include "framework/data/XColumnSearch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QRegularExpression>

#include "framework/data/XNotifier.h"

#include "framework/data/XDizionario.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLStatement.h"
#include "framework/data/XTable.Events.h"

// ---------------------------------------------------------------------------
// Grid sort indexes

void TXDataSetOrderIndexes::Clear() {
  // Only indexes the dataset still knows are deleted, and the one in use is deselected first so
  // that the dataset is not ordered by an index being removed. A failure on one entry does not
  // stop the others, because the try sits inside the loop.
  for (const auto& entry : indexes_) {
    if (dataset_->IndexDefs().Find(entry.first)) {
      try {
        if (dataset_->IndexName() == entry.first) dataset_->SetIndexName(QString());
        dataset_->DeleteIndex(entry.first);
      } catch (...) {
        // An index that will not go is forgotten by the grid all the same.
      }
    }
  }
  // The numbering restarts together with the empty map, so the next sort index is GridSortIndex_1
  // again.
  indexes_.clear();
  count_ = 0;
}

// Indexes are built once per field and direction and then reused. Sorting CODE ascending creates
// GridSortIndex_1, descending creates GridSortIndex_2, and ascending again just selects
// GridSortIndex_1.
void TXDataSetOrderIndexes::SetCurrentIndex(const QString& fieldName, TXDatasetSortType sortType) {
  for (const auto& entry : indexes_) {
    if (entry.second->FieldName == fieldName && entry.second->SortType == sortType) {
      dataset_->SetIndexName(entry.first);
      return;
    }
  }
  ++count_;
  const QString name = QStringLiteral("GridSortIndex_%1").arg(count_);
  indexes_[name] = std::make_unique<TXDataSetOrderIndex>(fieldName, sortType);
  dataset_->AddIndex(name, fieldName, sortType == dstDescending ? TIndexOptions(ixDescending) : TIndexOptions());
  dataset_->SetIndexName(name);
}

// The map is looked up by the dataset's present index name, so the answer is null both with no
// index and with one that was not created here. Callers use that null as "no grid sort in force".
const TXDataSetOrderIndex* TXDataSetOrderIndexes::GetCurrentIndex() const {
  const auto it = indexes_.find(dataset_->IndexName());
  return it == indexes_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Master/detail link and data source

void TXSQLDataLink::ActiveChanged() { dataSet_->MasterChanged(); }
// The changed field is ignored: MasterChanged compares the linked values itself and leaves the
// detail alone when they are the same.
void TXSQLDataLink::RecordChanged(TXField*) { dataSet_->MasterChanged(); }

// Resolves a "Module.Component" name once the modules exist. The text splits at the first dot, so
// "DM.Sub.Orders" looks for the component "Sub.Orders" inside module "DM". A dataset already
// assigned is left alone, case is ignored, and the first child that matches and is a TDataSet
// wins; without a match the source stays unassigned.
void TXDataSource::Loaded(const QList<QObject*>& modules) {
  if (DataSet() || !kDataSet_.contains(QLatin1Char('.'))) return;
  const QString module = kDataSet_.section(QLatin1Char('.'), 0, 0);
  const QString component = kDataSet_.section(QLatin1Char('.'), 1).left(256);
  for (QObject* m : modules) {
    if (!m || m->objectName().compare(module, Qt::CaseInsensitive) != 0) continue;
    for (QObject* child : m->findChildren<QObject*>()) {
      if (child->objectName().compare(component, Qt::CaseInsensitive) != 0) continue;
      if (auto* ds = dynamic_cast<TDataSet*>(child)) {
        SetDataSet(ds);
        return;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// TXDataSet

TXDataSet::TXDataSet(QObject* owner)
    : TXCustomClientDataSet(owner),
      dataSet_(std::make_unique<TXSQLDataSet>()),
      provider_(std::make_unique<TXProvider>()),
      dataLink_(std::make_unique<TXSQLDataLink>(this)) {
  dataSet_->SetName(QStringLiteral("DataSet"));
}

TXDataSet::~TXDataSet() {
  try {
    if (Active()) Close();
  } catch (...) {
    // Going away: a close only drops what is read, and a destructor must not throw.
  }
  // A close that threw may have left the registration in place; the database must not keep a
  // pointer to a destroyed dataset.
  if (registeredOn_) registeredOn_->RemoveDataset(this);
  // Detached while the object is still whole, so that the link cannot call MasterChanged on it
  // later.
  dataLink_->SetDataSource(nullptr);
}

// The inactive check applies only when the name leads to another connection, so an open dataset
// may be given a name for the database it already uses. The name is stored last: if the check
// throws, the old name and connection stay together.
void TXDataSet::SetDatabaseName(const QString& name) {
  TXDatabase* db = BRVSession().GetDatabaseByName(name);
  if (db != dataSet_->SQLConnection()) {
    CheckInactive();
    dataSet_->SetSQLConnection(db);
  }
  databaseName_ = name;
}

// The name follows the connection and becomes empty for a null database. If the connection change
// is refused, the exception leaves the name as it was.
void TXDataSet::SetDatabase(TXDatabase* db) {
  SetSQLConnection(db);
  databaseName_ = db ? db->DatabaseName() : QString();
}

void TXDataSet::SetSQLConnection(TXDatabase* db) {
  if (db == dataSet_->SQLConnection()) return;
  CheckInactive();
  dataSet_->SetSQLConnection(db);
}

// The inner query and the link must hold the same source: the link reports the master's movements
// to this dataset, while MasterChanged takes the master from MasterSource.
void TXDataSet::SetMasterSource(TDataSource* source) {
  dataSet_->SetDataSource(source);
  dataLink_->SetDataSource(source);
}

void TXDataSet::CloseForDisconnect() {
  // Forgotten before closing, so that when the close reaches SetActive there is no registration
  // left and RemoveDataset is not called back on the database that is disconnecting.
  registeredOn_ = nullptr;
  Close();
}

// Parameters and grid filters are prepared before the base class opens, since the open runs the
// query. Registration follows the state actually reached, not the value asked for, and an open
// that throws does not get as far as registering.
void TXDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    // Dates travel as time stamps.
    for (const auto& p : Params()) {
      if (p->DataType() == ftDate || p->DataType() == ftDateTime) p->SetDataType(ftTimeStamp);
    }
    gridFilters_.Clear();
  }
  TXCustomClientDataSet::SetActive(value);
  TXDatabase* db = Database();
  if (Active()) {
    // A dataset reopened on another database moves its registration, so it is listed on one
    // database at a time.
    if (db && registeredOn_ != db) {
      if (registeredOn_) registeredOn_->RemoveDataset(this);
      db->AddDataset(this);
      registeredOn_ = db;
    }
  } else if (registeredOn_) {
    registeredOn_->RemoveDataset(this);
    registeredOn_ = nullptr;
  }
}

void TXDataSet::InternalOpen() {
  // Clones, streams and files bring their own rows, so the query is not run; only the flags and
  // origins kept in columns_ are put on the fields.
  if (IsClone() || streamLoading_ || OpeningFile()) {
    TXCustomClientDataSet::InternalOpen();
    ApplyColumnFlags();
    return;
  }
  // The name is resolved again at each such open, so the query follows whatever database now
  // answers to it. If none does, the connection already set stays.
  if (RebindsByName() && !databaseName_.isEmpty()) {
    TXDatabase* db = BRVSession().GetDatabaseByName(databaseName_);
    if (db) dataSet_->SetSQLConnection(db);
  }
  // Read before the load, while the fields present can only be those defined in advance.
  // BeforeBindFields has to come after LoadFromSQL has filled the definitions and before the base
  // open binds the fields to them.
  const bool persistent = !Fields().empty();
  LoadFromSQL();
  if (persistent) BeforeBindFields();
  TXCustomClientDataSet::InternalOpen();
  ApplyColumnFlags();
}

// Brings string fields defined in advance to the size the server reported. A field of 30 on a
// column of 50 becomes 50, and with AvvisaSize on, the user is told "attesa 30, effettiva 50";
// without it the change is silent. An exception ends the loop, leaving the remaining fields at
// their own sizes.
void TXDataSet::ControllaDimensioniCampi() {
  if (DefaultFields()) return;
  try {
    TXDatabase* db = Database();
    for (const TFieldDef& d : FieldDefs()) {
      TXField* f = FindField(d.Name);
      if (!f || !f->IsDataField() || f->Size() == d.Size || !XIsStringType(d.DataType)) continue;
      if (db && db->AvvisaSize() && d.DataType != ftBCD && d.DataType != ftFMTBcd) {
        DataWarningNotifier().Warning(QStringLiteral("Dimensione diversa per il campo '%1': attesa %2, effettiva %3")
                                          .arg(f->FieldName())
                                          .arg(f->Size())
                                          .arg(d.Size));
      }
      f->SetSize(d.Size);
    }
  } catch (...) {
    // Sizes are a check of the dictionary against the server: without it the server's stand.
  }
}

// Completes a partial field list: definitions that already have a field, or whose type is unknown,
// are skipped, so a second call adds no duplicates.
void TXDataSet::AddMissingFields(bool visible) {
  for (const TFieldDef& d : FieldDefs()) {
    if (d.DataType == ftUnknown || FindField(d.Name)) continue;
    auto f = CreateFieldForDef(d);
    f->SetFieldName(d.Name);
    f->SetVisible(visible);
    AddField(std::move(f));
  }
}

void TXDataSet::ApplyColumnFlags() {
  // The fields take the column flags and origins of the last open.
  int next = 0;
  for (TXField* f : Fields()) {
    if (!f->IsDataField()) continue;
    // The place after the last match is passed on to the next lookup, which suits fields that
    // stand in column order.
    const int i = XColumnOf(FieldDefs(), f->FieldName(), next);
    if (i >= 0) next = i + 1;
    // The definitions and columns_ share their index after LoadFromSQL, but a stream or file can
    // bring definitions with no column entry behind them. Those fields keep the flags they have.
    if (i < 0 || size_t(i) >= columns_.size()) continue;
    f->SetProviderFlags(columnFlags_[size_t(i)]);
    const XColumnInfo& c = columns_[size_t(i)];
    if (!c.baseTable.isEmpty())
      f->SetOrigin(c.baseTable + QLatin1Char('.') + (c.baseColumn.isEmpty() ? c.name : c.baseColumn));
  }
}

QString TXDataSet::FieldNameForColumn(const XColumnInfo& column) {
  // A name the server folded to lower case takes the dictionary's spelling.
  TXDatabase* db = Database();
  // Only a plain column qualifies: all in lower case, with a known base table, and named like its
  // base column. So "codcli" can become "CodCli" when the dictionary spells it that way, while an
  // alias such as "cliente" for the same column stays as written.
  if (!db || column.name != column.name.toLower() || column.baseTable.isEmpty() ||
      column.name.compare(column.baseColumn, Qt::CaseInsensitive) != 0) {
    return column.name;
  }
  try {
    if (const auto def = GetTabellaDef(*db, column.baseTable, QStringLiteral(".deft"))) {
      if (const TXRigoTabDef* f = def->GetCampo(column.baseColumn)) return f->NomeCampo();
    }
  } catch (...) {
    // No dictionary spelling to be had: the server's name stands.
  }
  return column.name;
}

namespace {

// Closes the read statement however the load ends; a failed close is not
// the load's error.
struct ClosedOnExit {
  TXSQLDataSet& q;
  bool keepOpen = false;  // fetching by packets: the next packet reads on
  ~ClosedOnExit() {
    if (keepOpen) return;
    try {
      q.Close();
    } catch (...) {
      // A failed close is not the load's error (see above).
    }
  }
};

}  // namespace

// Runs the query and rebuilds everything derived from its columns. FieldDefs, columns_,
// columnFlags_ and keep grow together, one entry for each visible column, and other methods rely
// on that common index. The store is created only after the definitions are complete, and rows
// come last.
void TXDataSet::LoadFromSQL() {
  TXSQLDataSet& q = *dataSet_;
  const QString updateTable = provider_->UpdateTableName(*this);
  q.SetTableName(updateTable);
  // A read left waiting for its next packet ("NO_RESET_CALL") starts over.
  if (q.Active()) q.Close();
  q.Open();
  ClosedOnExit closer{q};
  const TTipoDataBase kind = q.SQLConnection() ? q.SQLConnection()->TipoDataBase() : tdbSconosciuto;
  // Only for these databases is a missing or different base table taken as proof that a column
  // does not belong to the table being updated. For the others the query's own flags stand.
  const bool knowsOrigins = kind == tdbSQLite || kind == tdbLocale || kind == tdbPostgreSQL;
  // Reduced to the bare table name for the comparison: "dbo"."Orders" with its quotes becomes
  // Orders.
  const QString updateSimple = updateTable.section(QLatin1Char('.'), -1).remove(QLatin1Char('"'));
  columns_.clear();
  columnFlags_.clear();
  FieldDefs().Clear();
  std::vector<int> keep;
  const auto& cols = q.Columns();
  for (size_t i = 0; i < cols.size(); ++i) {
    TXField* f = q.Field(int(i));
    TProviderFlags flags = f->ProviderFlags();
    // Hidden columns get no definition and no place in the store. With columns 0, 1, 2 and column
    // 1 hidden, keep is {0, 2}.
    if (flags.testFlag(pfHidden)) continue;
    // A computed column or one from a joined table loses all its flags, so it takes no part in
    // updates, keys or where conditions.
    if (knowsOrigins && (cols[i].baseTable.isEmpty() || updateSimple.isEmpty() ||
                         cols[i].baseTable.compare(updateSimple, Qt::CaseInsensitive) != 0)) {
      flags = {};
    }
    XColumnInfo c = cols[i];
    // Only the copy takes the dictionary's spelling. serverColumns_ keeps the names as the server
    // gave them, because later runs are compared with those.
    c.name = FieldNameForColumn(cols[i]);
    const TFieldType type = XFieldTypeForColumn(cols[i]);
    TFieldDef& d = FieldDefs().Add(c.name, type, f->Size());
    d.Precision = f->Precision();
    keep.push_back(int(i));
    columns_.push_back(c);
    columnFlags_.push_back(flags);
  }
  serverColumns_ = cols;
  // A new generation makes AdottaRighe drop the column types it worked out for the previous open.
  ++serverColumnsGen_;
  // With no hidden column a server row has the same layout as a store record, which is what the
  // refill methods need to append rows unchanged.
  allColumnsKept_ = keep.size() == cols.size();
  CreateStore();
  // The provider's poNoReset travels as the packet's "NO_RESET_CALL" (and
  // goes when the option is taken off). The poDisable options stay the
  // provider's: the client dataset refuses those edits silently itself.
  const QString noReset = QStringLiteral("NO_RESET_CALL");
  // noResetFromOptions_ remembers that the parameter came from the option, so a NO_RESET_CALL set
  // directly by a caller is not removed when the option is off.
  if (provider_->Options.testFlag(poNoReset)) {
    SetOptionalParam(noReset, true);
    noResetFromOptions_ = true;
  } else if (noResetFromOptions_) {
    SetOptionalParam(noReset, QVariant());
    noResetFromOptions_ = false;
  }
  const bool all = keep.size() == cols.size();
  // A negative count reads all rows further down. Zero builds the structure and reads nothing, and
  // the statement closes on return. A positive count reads one packet.
  if (PacketRecords() >= 0) {
    // The structure only, or a first packet: the statement stays open for
    // the next ones while rows are left.
    packetKeep_ = all ? std::vector<int>() : keep;
    if (PacketRecords() > 0) {
      QVariant ownerData;
      if (BeforeGetRecords) BeforeGetRecords(this, ownerData);
      const bool more = FetchPacket(PacketRecords());
      // The handler before the read gets an empty value; the one after it gets the number of
      // records now in the store.
      ownerData = qlonglong(StoreRecordCount());
      if (AfterGetRecords) AfterGetRecords(this, ownerData);
      if (more) {
        SetProviderEOF(false);
        // Set only once the packet has been read and rows remain, so an exception during the fetch
        // still closes the statement.
        closer.keepOpen = true;
      }
    }
    return;
  }
  q.FetchAll([&](std::vector<QVariant>&& row) {
    // When nothing is hidden the row is moved in as it is, which saves building a second vector
    // for each record.
    if (all) {
      AppendStoreRecord(std::move(row));
    } else {
      std::vector<QVariant> values;
      values.reserve(keep.size());
      for (int i : keep) values.push_back(std::move(row[size_t(i)]));
      AppendStoreRecord(std::move(values));
    }
  });
}

// Reads up to count rows and answers whether more may follow. With 120 rows and packets of 50 the
// answers are true, true and false, the last after 20 rows. A statement that is not open also
// gives false, with nothing appended.
bool TXDataSet::FetchPacket(int count) {
  TXSQLDataSet& q = *dataSet_;
  if (!q.Active()) return false;
  q.FetchSome(count, [&](std::vector<QVariant>&& row) {
    if (packetKeep_.empty()) {
      AppendStoreRecord(std::move(row));
    } else {
      std::vector<QVariant> values;
      values.reserve(packetKeep_.size());
      for (int i : packetKeep_) values.push_back(std::move(row[size_t(i)]));
      AppendStoreRecord(std::move(values));
    }
  });
  if (!q.Eof()) return true;
  try {
    q.Close();
  } catch (...) {
    // Every row is read: a close that fails loses nothing.
  }
  return false;
}

// After this a call to FetchPacket finds the statement closed and answers false; records already
// in the store are not touched.
void TXDataSet::ResetProvider() {
  try {
    dataSet_->Close();
  } catch (...) {
    // Only the read statement goes: nothing of it is kept.
  }
}

namespace {

// Strict on purpose of a refill: type, size and origin must agree and names must match in case
// too, since the rows go into a store built for the old description.
bool SameColumn(const XColumnInfo& a, const XColumnInfo& b) {
  return a.kind == b.kind && a.size == b.size && a.precision == b.precision && a.scale == b.scale && a.name == b.name &&
         a.baseTable == b.baseTable && a.baseColumn == b.baseColumn;
}

}  // namespace

// Runs the query again and replaces the rows in the existing store, without closing the dataset.
// The first test refuses any state where that would not do: an edit in progress, shared or partly
// fetched rows, hidden columns, a grid sort, remembered master values or a grid filter. False
// tells the caller that the rows were not read again this way.
bool TXDataSet::RileggiRighe() {
  if (!Active() || State() != dsBrowse || IsClone() || streamLoading_ || !HasStore() || StoreShared() ||
      !ProviderEOF() || !allColumnsKept_ || orderIndexes_.GetCurrentIndex() || !valoriMaster_.isEmpty() ||
      !gridFilters_.IsEmpty())
    return false;
  TXSQLDataSet& q = *dataSet_;
  // Nobody watches the inner query's open: its rows are read without
  // building its fields again.
  if (!q.Active() && !q.BeforeOpen && !q.AfterOpen && !q.BeforeClose && !q.AfterClose) {
    TDataEvents& events = DataEvents();
    if (!events.BeforeOpen().Count() && !events.AfterOpen().Count() && !events.BeforeClose().Count() &&
        !events.AfterClose().Count()) {
      bool started = false;
      const bool done = q.RieseguiRighe(serverColumns_, SameColumn, [&](std::vector<QVariant>&& row) {
        // The refill begins with the first row, not before the call, so a run refused for its
        // columns before giving any row leaves the store as it was.
        if (!started) {
          BeginStoreRefill();
          started = true;
        }
        AppendStoreRecord(std::move(row));
      });
      if (!done) return false;
      // A result without rows never reached the callback; the refill still has to begin so that
      // the old records go.
      if (!started) BeginStoreRefill();
      EndStoreRefill();
      return true;
    }
  }
  // The ordinary way opens the query fully. The columns are checked before the refill begins, so a
  // mismatch returns with the old rows intact, and the guard closes the statement on each way out.
  q.Open();
  const ClosedOnExit closer{q};
  const auto& cols = q.Columns();
  if (cols.size() != serverColumns_.size()) return false;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (!SameColumn(cols[i], serverColumns_[i]) || q.Field(int(i))->ProviderFlags().testFlag(pfHidden)) return false;
  }
  BeginStoreRefill();
  q.FetchAll([&](std::vector<QVariant>&& row) { AppendStoreRecord(std::move(row)); });
  EndStoreRefill();
  return true;
}

// The same conditions as RileggiRighe, offered separately so that a caller can ask before
// preparing a record. AdottaRecord still checks the number of values.
bool TXDataSet::PuoAdottareRecord() const {
  return Active() && State() == dsBrowse && !IsClone() && !streamLoading_ && HasStore() && !StoreShared() &&
         ProviderEOF() && allColumnsKept_ && !orderIndexes_.GetCurrentIndex() && valoriMaster_.isEmpty() &&
         gridFilters_.IsEmpty();
}

// Replaces the whole content with this single record. The values must stand in the order of
// serverColumns_ and are appended without conversion; a different count is refused before the
// store is touched.
bool TXDataSet::AdottaRecord(std::vector<QVariant> record) {
  if (!PuoAdottareRecord() || record.size() != serverColumns_.size()) return false;
  BeginStoreRefill();
  AppendStoreRecord(std::move(record));
  EndStoreRefill();
  return true;
}

// Replaces the store's content with the rows of a statement that has already been run, for example
// the columns returned by a write. Columns are paired by position, and their names must agree
// apart from case. A refusal happens before any row is read.
bool TXDataSet::AdottaRighe(XSqlStatement& statement) {
  if (!Active() || State() != dsBrowse || IsClone() || streamLoading_ || !HasStore() || StoreShared() ||
      !ProviderEOF() || !allColumnsKept_ || orderIndexes_.GetCurrentIndex() || !valoriMaster_.isEmpty() ||
      !gridFilters_.IsEmpty())
    return false;
  const auto& cols = statement.Columns();
  if (cols.size() != serverColumns_.size()) return false;
  // A kept statement run again answers the columns it described before:
  // they are matched with the open's once, not row after row.
  const quint64 serial = statement.ColumnsSerial();
  // The cached types hold only for the same statement description and the same open of this
  // dataset. A serial of 0 is not accepted as a match, so the columns are then checked on each
  // call.
  if (serial == 0 || serial != adottaSerial_ || adottaGen_ != serverColumnsGen_) {
    // Cleared first, so that a mismatch returning below cannot leave an old serial paired with
    // types that no longer apply.
    adottaSerial_ = 0;
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i].name.compare(serverColumns_[i].name, Qt::CaseInsensitive) != 0) return false;
    // The values take the types of the last open: a write's returned columns
    // may come without the declared types a SELECT reports.
    adottaTipi_.clear();
    adottaTipi_.reserve(cols.size());
    for (const XColumnInfo& c : serverColumns_) adottaTipi_.push_back(XFieldTypeForColumn(c));
    adottaStretti_.clear();
    adottaStretti_.reserve(adottaTipi_.size());
    // Marks the columns whose field type is one of these integer types, so that ReadStoreValueAs
    // can be told so for each value without testing the type again.
    for (TFieldType t : adottaTipi_)
      adottaStretti_.push_back(t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc);
    adottaSerial_ = serial;
    adottaGen_ = serverColumnsGen_;
  }
  const std::vector<TFieldType>& types = adottaTipi_;
  const std::vector<char>& narrow = adottaStretti_;
  // The row answered row after row (a level posted again) is written into
  // the values of the record it replaces.
  std::vector<QVariant> reused;
  BeginStoreRefill(&reused);
  while (statement.Next()) {
    // Only the first row can take over the storage handed back by BeginStoreRefill; clear puts the
    // moved-from vector in a known empty state, and later rows start from new storage.
    std::vector<QVariant> row = std::move(reused);
    reused.clear();
    row.resize(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
      // Straight into the store's form as the open read it; the uncommon
      // values the long way.
      if (statement.ReadStoreValueAs(int(i), serverColumns_[i].kind, narrow[i], row[i])) continue;
      // Dates answered as text are parsed first, then the value is brought to the field's type,
      // and finally to the form the store keeps. The order matters, as each step works on the
      // result of the one before.
      QVariant v = statement.Value(int(i));
      if (XIsDateTimeType(types[i]) && v.userType() == QMetaType::QString) v = XParseStoredDateTime(v.toString());
      row[i] = XStoreValue(XValueForFieldType(v, types[i]));
    }
    AppendStoreRecord(std::move(row));
  }
  EndStoreRefill();
  return true;
}

// The grid's indexes belong to one open and are dropped with it. The master values are forgotten
// too, unless chiudoIO_ says that the dataset is only being reopened.
void TXDataSet::InternalClose() {
  TXCustomClientDataSet::InternalClose();
  if (orderIndexes_.GetCurrentIndex()) SetIndexName(QString());
  orderIndexes_.Clear();
  if (!chiudoIO_) valoriMaster_.clear();
}

// Closes and opens again with the controls quiet, telling InternalClose that
// this is a reopen (the master values stay).
void TXDataSet::RiapriConservandoStato() {
  // The local struct turns the controls on again even when the reopen throws, which keeps disable
  // and enable calls paired.
  DisableControls();
  struct Enable {
    TXDataSet* ds;
    ~Enable() { ds->EnableControls(); }
  } enable{this};
  // Must be taken back on both paths: left on, it would make a later ordinary close keep outdated
  // master values.
  chiudoIO_ = true;
  try {
    Close();
    Open();
  } catch (...) {
    chiudoIO_ = false;
    throw;
  }
  chiudoIO_ = false;
}

void TXDataSet::InternalRefresh() {
  // All rows again, on the same record number when it still exists.
  const int recNo = RecNo();
  const TBookmark mark = GetBookmark();
  (void)mark;
  RiapriConservandoStato();
  // The place is restored by number, not by key. From record 5, a reopen that returns 8 rows goes
  // to the fifth again, whichever row that now is; with only 3 rows the position is left where the
  // open put it.
  if (recNo > 0 && recNo <= RecordCount()) SetRecNo(recNo);
}

void TXDataSet::DoAcceptRecord(TDataSet* dataSet, bool& accept) {
  TXCustomClientDataSet::DoAcceptRecord(dataSet, accept);
  // The grid's filter is asked only about records the base class has accepted, so it can narrow
  // the result but not bring a rejected record back.
  if (accept) accept = gridFilters_.IsValidFilter();
}

// Reopens the detail when the master's linked values have changed. Notices from moving, editing or
// redisplaying the master all arrive here, so the comparison of values is what prevents needless
// queries.
void TXDataSet::MasterChanged() {
  TDataSource* source = MasterSource();
  TDataSet* master = source ? source->DataSet() : nullptr;
  if (!master || !Active()) return;
  const QStringList names = masterFields_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (!master->Active()) {
    // With the master closed the detail keeps its rows, but one empty value per linked name is
    // remembered. When the master opens again on a row with real values, the comparison fails and
    // the detail is read anew.
    valoriMaster_ = QStringList();
    for (int i = 0; i < names.size(); ++i) valoriMaster_.append(QString());
    return;
  }
  // While a search key is being typed, the master's fields hold the key and not a record.
  if (master->State() == dsSetKey) return;
  QStringList current;
  for (const QString& name : names) {
    const QString n = name.trimmed();
    if (n.isEmpty()) continue;
    TXField* f = master->FindField(n);
    // A name the master does not have counts as an empty value, so it does not by itself cause a
    // reopen.
    current.append(f ? f->AsString() : QString());
  }
  // With "CodCli;Anno" remembered as 12 and 2024, moving to another master row that also has 12
  // and 2024 does nothing. An empty list means no values are known yet, so the detail is reopened.
  if (!valoriMaster_.isEmpty() && valoriMaster_ == current) return;
  RiapriConservandoStato();
  // Stored only after a successful reopen; if that throws, the old values remain and do not
  // pretend to describe the new master row.
  valoriMaster_ = current;
}

// Sorts by a field and turns the direction round when it is already the sort field: ascending
// first, then descending, then ascending again, while another field starts ascending. Calculated
// and lookup fields, and the types listed below, give dstNone and leave the present order alone.
TXDatasetSortType TXDataSet::SortBy(TXField* field) {
  if (!field || field->Calculated() || field->Lookup()) return dstNone;
  switch (field->DataType()) {
    case ftBlob:
    case ftMemo:
    case ftWideMemo:
    case ftBytes:
    case ftUnknown: return dstNone;
    default: break;
  }
  DisableControls();
  struct Enable {
    TXDataSet* ds;
    ~Enable() { ds->EnableControls(); }
  } enable{this};
  TXDatasetSortType type = dstAscending;
  if (SortFieldName() == field->FieldName()) type = SortType() == dstAscending ? dstDescending : dstAscending;
  orderIndexes_.SetCurrentIndex(field->FieldName(), type);
  return type;
}

// Index field names set on the dataset take precedence over the grid's index, and the text is
// returned whole, so it can hold several names. SortType follows the same precedence and reports
// ascending for them.
QString TXDataSet::SortFieldName() const {
  if (!IndexFieldNames().isEmpty()) return IndexFieldNames();
  if (const TXDataSetOrderIndex* i = orderIndexes_.GetCurrentIndex()) return i->FieldName;
  return QString();
}

TXDatasetSortType TXDataSet::SortType() const {
  if (!IndexFieldNames().isEmpty()) return dstAscending;
  if (const TXDataSetOrderIndex* i = orderIndexes_.GetCurrentIndex()) return i->SortType;
  return dstNone;
}

void TXDataSet::CopiaDatiDa(TXDataSet* source) {
  // Loading replaces all content, so changes not yet applied here would be lost; the copy is
  // refused instead.
  if (Active() && ChangeCount() > 0) {
    throw EDBClient(QStringLiteral(
        "Il dataset di destinazione è in corso di modifica. Impossibile copiare i record da un'altro dataset."));
  }
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  source->SaveToStream(&buffer);
  // Writing left the position at the end; the load has to read from the start.
  buffer.seek(0);
  // Copied before the load, because the open that belongs to it runs ApplyColumnFlags, which reads
  // both lists.
  columns_ = source->columns_;
  columnFlags_ = source->columnFlags_;
  LoadFromStream(&buffer);
}

void TXDataSet::LoadFromFile(const QString& fileName) {
  // Tells InternalOpen that the rows come from the file and the query must not run. It is reset on
  // the error path too, otherwise the next normal open would skip the query.
  streamLoading_ = true;
  try {
    TXCustomClientDataSet::LoadFromFile(fileName);
  } catch (...) {
    streamLoading_ = false;
    throw;
  }
  streamLoading_ = false;
}

void TXDataSet::LoadFromStream(QIODevice* device) {
  streamLoading_ = true;
  try {
    TXCustomClientDataSet::LoadFromStream(device);
  } catch (...) {
    streamLoading_ = false;
    throw;
  }
  streamLoading_ = false;
}

// --- applying

int TXDataSet::DoApplyUpdates(const std::vector<TXDeltaRecord>& delta, int maxErrors) {
  // The sequence from here on is: let the provider write the changes, copy the failed ones, then
  // settle the change log. Without a connection nothing is tried.
  if (!Database()) throw EDBClient(QStringLiteral("Connessione al database non assegnata!"));
  auto saved = provider_->OnUpdateData;
  // The installed handler is wrapped for this one call and runs first, so its settings for the row
  // version column are overridden. Both the normal and the error path put the original handler
  // back.
  provider_->OnUpdateData = [saved](TXProvider* p, TXUpdateDelta& d) {
    if (saved) saved(p, d);
    // The row version is the server's: neither written nor compared.
    if (TXDeltaColumn* c = d.FindColumn(QStringLiteral("BRVRowVersion"))) {
      c->Flags &= ~(TProviderFlags(pfInUpdate) | pfInWhere);
    }
  };
  XApplyResult result;
  try {
    result = provider_->Resolve(*this, delta, maxErrors);
  } catch (...) {
    provider_->OnUpdateData = saved;
    throw;
  }
  provider_->OnUpdateData = saved;
  pendingFailures_.clear();
  // Failures are matched to their changes by record id. The copies serve ReadServerRow, which
  // takes the key values from them while answers are being carried out.
  for (const XApplyFailure& f : result.Failures) {
    for (const TXDeltaRecord& d : delta) {
      if (d.RecordId != f.RecordId) continue;
      // Its own copy of the values, taken before the log is settled (the
      // delta reads the store's rows in place): a reconcile handler may
      // change the row.
      TXDeltaRecord kept = d;
      if (!d.OldValues.empty()) kept.OldValues = TXDeltaValues::CopyOf(d.OldValues.Values());
      if (!d.NewValues.empty()) kept.NewValues = TXDeltaValues::CopyOf(d.NewValues.Values());
      pendingFailures_.push_back(std::move(kept));
    }
  }
  lastApplyErrors_.clear();
  for (const XApplyFailure& f : result.Failures) lastApplyErrors_.append(f.Message);
  // Both tests are needed: a run can have no failure and still have applied fewer changes than it
  // was given, and merging the whole log then would lose the rest.
  if (result.Failures.empty() && result.Applied.size() == delta.size()) {
    MergeChangeLog();  // everything reached the database: one pass over the log
    ClearUpdateErrors();
  } else {
    // The applied changes leave the log, the failed ones stay with their
    // errors (RecordError) and go to the handler on the reconcile dataset.
    std::vector<TXUpdateError> failed;
    for (const XApplyFailure& f : result.Failures)
      failed.push_back({f.RecordId,
                        f.Kind == ukInsert   ? usInserted
                        : f.Kind == ukDelete ? usDeleted
                                             : usModified,
                        f.Message, f.NativeCode});
    // Empties the copies even if a reconcile handler throws, so that a later ReadServerRow does
    // not take its key from an old failure.
    struct Clear {
      std::vector<TXDeltaRecord>& kept;
      ~Clear() { kept.clear(); }
    } clear{pendingFailures_};
    Reconcile(result.Applied, failed);
  }
  pendingFailures_.clear();
  return result.ErrorCount;
}

bool TXDataSet::HasReconcileHandler() const {
  return bool(OnReconcileError) || TXCustomClientDataSet::HasReconcileHandler();
}

// A handler set on this class replaces the base class's handling entirely. It starts from the
// proposed action, which therefore stands if the handler does not change it.
void TXDataSet::DoReconcileError(const TXUpdateError& error, TXReconcileAnswer& action) {
  if (!OnReconcileError) {
    TXCustomClientDataSet::DoReconcileError(error, action);
    return;
  }
  const TUpdateKind kind = error.Status == usInserted ? ukInsert : error.Status == usDeleted ? ukDelete : ukModify;
  // The two answer lists are in the same order.
  TReconcileAction answer = TReconcileAction(action);
  OnReconcileError(this, EUpdateError(error.Message, error.NativeCode), kind, answer);
  action = TXReconcileAnswer(answer);
}

void TXDataSet::DoReconcileAnswer(const TXUpdateError& error, TXReconcileAnswer action,
                                  const std::function<void()>& leaveDeleted) {
  const TBookmark id = error.RecordId;
  switch (action) {
    case rxRefresh: {
      std::vector<QVariant> server;
      // Read before the revert, while the failed change is still there to supply the key if no
      // copy of it is held.
      const bool found = ReadServerRow(id, server);
      if (BookmarkValid(id)) {
        GotoBookmark(id);
        RevertRecord();
      }
      // The server has no earlier version of a new record, so reverting it is all there is to do.
      if (error.Status == usInserted) break;
      leaveDeleted();
      if (!BookmarkValid(id)) break;
      if (found) {
        SetRecordValues(id, server);
      } else {
        GotoBookmark(id);
        // The row no longer exists on the server. Logging is off while it is deleted here, so the
        // deletion does not become a change to be sent; the previous setting returns even if the
        // delete throws.
        const bool log = LogChanges();
        SetLogChanges(false);
        try {
          Delete();
        } catch (...) {
          SetLogChanges(log);
          throw;
        }
        SetLogChanges(log);
      }
      break;
    }
    case rxMerge: {
      if (error.Status != usModified) break;
      std::vector<QVariant> server;
      if (!ReadServerRow(id, server) || !BookmarkValid(id)) break;
      GotoBookmark(id);
      std::vector<QVariant> mine;
      // The user's values are collected in definition order, the same order ReadServerRow uses,
      // before the server's row overwrites them.
      for (int i = 0; i < FieldDefs().Count(); ++i) mine.push_back(FieldValue(FieldDefs()[i].Name));
      SetRecordValues(id, server);
      // The server's values become the new originals, and the user's are then edited in on top. If
      // the price was 10, the server has 12 and the user typed 15, the pending change afterwards
      // goes from 12 to 15, so the next save compares with 12.
      CommitDeltaRecord(id);
      GotoBookmark(id);
      Edit();
      for (int i = 0; i < FieldDefs().Count(); ++i) {
        if (XCompareValues(mine[size_t(i)], server[size_t(i)]) != 0) {
          TXField* f = FindField(FieldDefs()[i].Name);
          // Read-only fields keep the server's value.
          if (f && !f->ReadOnly()) f->SetAsVariant(mine[size_t(i)]);
        }
      }
      Post();
      break;
    }
    default: break;
  }
}

// Fetches the current server version of one record, with one value per definition in the same
// order. False means no connection, no usable key or no such row, and values is then left
// unfilled.
bool TXDataSet::ReadServerRow(TBookmark record, std::vector<QVariant>& values) {
  TXDatabase* db = Database();
  if (!db) return false;
  // The key values: the originals of a pending change, else the record's.
  std::vector<QVariant> key;
  for (const TXDeltaRecord& d : pendingFailures_) {
    // A new record has no originals, so its new values serve as the key. For the others the
    // originals are needed, because the server still holds the row under its old key.
    if (d.RecordId == record) key = d.UpdateStatus == usInserted ? d.NewValues : d.OldValues;
  }
  if (key.empty()) {
    if (!BookmarkValid(record)) return false;
    // Old values can be read only from the current record, so the cursor moves there and then back
    // to where it was.
    const TBookmark here = GetBookmark();
    GotoBookmark(record);
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      TXField* f = FindField(FieldDefs()[i].Name);
      key.push_back(f ? (UpdateStatus() == usInserted ? f->Value() : f->OldValue()) : QVariant());
    }
    if (BookmarkValid(here)) GotoBookmark(here);
  }
  std::vector<int> keyColumns, whereColumns;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TXField* f = FindField(FieldDefs()[i].Name);
    const TProviderFlags flags =
        f ? f->ProviderFlags() : (size_t(i) < columnFlags_.size() ? columnFlags_[size_t(i)] : TProviderFlags());
    // Key columns identify the row when there are any; otherwise all columns allowed in a where
    // condition are used. Memo and blob columns are kept out of that list.
    if (flags.testFlag(pfInKey)) keyColumns.push_back(i);
    if (flags.testFlag(pfInWhere) && !XIsMemoType(FieldDefs()[i].DataType) && FieldDefs()[i].DataType != ftBlob) {
      whereColumns.push_back(i);
    }
  }
  const std::vector<int>& use = keyColumns.empty() ? whereColumns : keyColumns;
  if (use.empty()) return false;
  // The dataset's own statement, without its order, filtered by the key.
  QString select = SelectText();
  // The statement becomes a derived table below, where some servers refuse an ORDER BY, and order
  // has no use when looking for one row.
  const qsizetype order = select.toUpper().lastIndexOf(QLatin1String("ORDER BY"));
  if (order > 0) select = select.left(order);
  QStringList where;
  TXSQLDataSet q;
  q.SetSQLConnection(db);
  q.SetTestoEsterno(dataSet_->TestoEsterno());
  for (int i : use) {
    const QString name = size_t(i) < columns_.size() ? columns_[size_t(i)].name : FieldDefs()[i].Name;
    // In SQL a comparison with NULL is not true, so empty key values need their own test. A key of
    // 42 in column 0 and null in column 2 gives "X.CODE = :xk0 AND X.YEAR IS NULL".
    if (key[size_t(i)].isNull()) {
      where.append(QStringLiteral("X.") + name + QStringLiteral(" IS NULL"));
    } else {
      where.append(QStringLiteral("X.%1 = :xk%2").arg(name).arg(i));
    }
  }
  q.SetCommandText(QStringLiteral("SELECT * FROM (") + select + QStringLiteral(") X WHERE ") +
                   where.join(QStringLiteral(" AND ")));
  // The inner statement still contains the dataset's own parameters, so their values are passed on
  // before the xk ones are filled in.
  q.Params().AssignValues(Params());
  for (int i : use) {
    // Columns tested with IS NULL have no parameter, hence the check for null.
    if (TXParam* p = q.Params().FindParam(QStringLiteral("xk%1").arg(i))) p->SetValue(key[size_t(i)]);
  }
  q.Open();
  if (q.Eof()) return false;
  values.assign(size_t(FieldDefs().Count()), QVariant());
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TXField* f = q.FindField(size_t(i) < columns_.size() ? columns_[size_t(i)].name : FieldDefs()[i].Name);
    // Converted to the definition's type, so that comparisons with local values are between like
    // types. A column the result lacks stays null.
    if (f) values[size_t(i)] = XValueForFieldType(f->Value(), FieldDefs()[i].DataType);
  }
  return true;
}

// Reads the current row again. A record with pending changes is still looked up, so a vanished row
// is reported, but its values are not replaced and the user's edits survive.
void TXDataSet::InternalRefreshRecord() {
  CheckBrowseMode();
  if (IsEmpty()) return;
  const TBookmark id = GetBookmark();
  std::vector<QVariant> server;
  if (!ReadServerRow(id, server)) throw EDBClient(QStringLiteral("Il record non esiste più nel database."));
  if (UpdateStatus() == usUnmodified) SetRecordValues(id, server);
}

// ---------------------------------------------------------------------------
// Saving several datasets in one transaction

class XApplicaModificheRun {
 public:
  // Saves all datasets or none. Posting and snapshots go from the last dataset to the first, while
  // changes are applied from the first to the last, so the caller's list order is the order of
  // writing.
  static void Run(TXDatabase& db, const std::vector<TXDataSet*>& datasets) {
    db.StartWriteTransaction();
    try {
      for (auto it = datasets.rbegin(); it != datasets.rend(); ++it) {
        TXDataSet* d = *it;
        d->xStream_.clear();
        d->hasSnapshot_ = false;
        // An edit in progress is posted before the snapshot, so the typed values are part of what
        // a failure restores; xEditing_ remembers to reopen the edit afterwards.
        if (d->State() == dsEdit || d->State() == dsInsert) {
          d->xEditing_ = true;
          d->Post();
        } else {
          d->xEditing_ = false;
        }
        d->xRecNo_ = d->RecNo();
        QBuffer buffer(&d->xStream_);
        buffer.open(QIODevice::WriteOnly);
        d->SaveToStream(&buffer);
        // Set only when the stream is completely written. If saving it throws, the error path does
        // not load a partial snapshot into this dataset.
        d->hasSnapshot_ = true;
      }
      for (TXDataSet* d : datasets) {
        if (d->ChangeCount() <= 0) continue;
        d->internalLastError_.clear();
        // Without a handler of its own the dataset gets one that keeps the error text and aborts.
        // It is removed on both paths, so a handler set by the application is not replaced.
        const bool temporary = !d->OnReconcileError;
        if (temporary) {
          d->OnReconcileError = [](TXDataSet* ds, const EUpdateError& e, TUpdateKind, TReconcileAction& action) {
            ds->internalLastError_ = e.Message();
            action = raAbort;
          };
        }
        QString message;
        try {
          // The first argument allows no errors, and a positive result stops the whole run. The
          // text comes from the handler if it got one, else from the first apply error, else from
          // the fixed sentence.
          if (d->ApplyUpdates(0) > 0) {
            if (d->internalLastError_.isEmpty() && !d->LastApplyErrors().isEmpty()) {
              d->internalLastError_ = d->LastApplyErrors().first();
            }
            if (d->internalLastError_.isEmpty()) {
              d->internalLastError_ = QStringLiteral("Errore inatteso: non è stato possibile determinare la causa.");
            }
            message =
                d->Name() + QStringLiteral("\r\rErrore in salvataggio modifiche database: \r") + d->internalLastError_;
          }
        } catch (...) {
          if (temporary) d->OnReconcileError = nullptr;
          throw;
        }
        if (temporary) d->OnReconcileError = nullptr;
        // Thrown into the outer catch, which rolls back what earlier datasets have already
        // written.
        if (!message.isEmpty()) throw EDBClient(message);
      }
      db.Commit();
      // Snapshots are released only after the commit, since a commit that throws still needs them.
      for (TXDataSet* d : datasets) {
        d->xStream_.clear();
        d->hasSnapshot_ = false;
      }
    } catch (...) {
      try {
        if (db.InTransaction()) db.Rollback();
      } catch (...) {
        // The save's own error is thrown on; a rollback that fails commits nothing either.
      }
      // Datasets applied before the failure have already settled their change logs, although the
      // rollback undid their writes. Loading the snapshot returns each to its state before
      // applying, then the record number and any edit are restored.
      for (TXDataSet* d : datasets) {
        if (d->hasSnapshot_) {
          QBuffer buffer(&d->xStream_);
          buffer.open(QIODevice::ReadOnly);
          try {
            d->LoadFromStream(&buffer);
            if (d->xRecNo_ > 0 && d->xRecNo_ <= d->RecordCount()) {
              d->SetRecNo(d->xRecNo_);
              if (d->xEditing_) d->Edit();
            }
          } catch (...) {
            // The save's own error is thrown on; the snapshot this run wrote reads back.
          }
          d->xStream_.clear();
          d->hasSnapshot_ = false;
        }
      }
      // Rethrows the error that stopped the save; those caught inside this block have already been
      // dealt with.
      throw;
    }
  }
};

// The leading :: selects the free function; without it the member of the same name would hide it.
void TXDatabase::ApplicaModifiche(const std::vector<TXDataSet*>& Datasets) { ::ApplicaModifiche(*this, Datasets); }

void ApplicaModifiche(TXDatabase& db, const std::vector<TXDataSet*>& datasets) {
  XApplicaModificheRun::Run(db, datasets);
}

// Finds the connection by the dataset's real type. A null pointer or a dataset of another kind
// gives null, and so can a known kind that has no connection set.
TXDatabase* GetSQLConnectionDataSet(const TDataSet* dataSet) {
  if (auto* x = dynamic_cast<const TXDataSet*>(dataSet)) return x->Database();
  if (auto* q = dynamic_cast<const TXSQLDataSet*>(dataSet)) return q->SQLConnection();
  if (auto* m = dynamic_cast<const TXMemTable*>(dataSet)) return m->Database();
  return nullptr;
}
