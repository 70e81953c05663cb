/*
 * Opens one table through a SELECT built from its name, master link and filter, and holds its
 * editing to the dictionary's rules. SetActive merges the server's indexes, calls BuildSelect and
 * then lets the base open, which leads to InternalOpen. Written values pass through SetFieldData;
 * a post is checked in InternalPost and, with automatic applying, sent by DoAfterPost through
 * ApplicaAggiornamenti, whose errors come back through Reconcile. The descriptor is loaded on
 * demand by InizializzaDizionario, and the read-only locks of non-editable fields follow the
 * dataset's state in DataEvent.
 */
#include "framework/data/XTable.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XDictionaryFields.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XNotifier.h"
#include "framework/data/XReservations.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Indexes.h"
#include "framework/data/XTable.Rules.h"

namespace {

// Runs a step with one of the dataset's handlers detached.
template <class F>
void WithoutHandler(TDataSetNotifyEvent& handler, F step) {
  TDataSetNotifyEvent saved = std::move(handler);
  // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly before the
  // step runs.
  handler = nullptr;
  try {
    step();
  } catch (...) {
    handler = std::move(saved);
    throw;
  }
  handler = std::move(saved);
}

bool IsBlankText(const QString& s) { return s.trimmed().isEmpty(); }

// "A;B" as names, blanks dropped.
QStringList XSplitNames(const QString& names) {
  QStringList out;
  for (const QString& part : names.split(QLatin1Char(';'))) {
    const QString name = part.trimmed();
    if (!name.isEmpty()) out << name;
  }
  return out;
}

}  // namespace

TXTable::TXTable(QObject* owner) : TXDataSet(owner) {
  // ApplicaAggiornamenti relies on what Reconcile records here: the error text, the kind of update
  // and whether to try again. Assigning another handler would cut that link.
  OnReconcileError = [this](TXDataSet*, const EUpdateError& error, TUpdateKind kind, TReconcileAction& action) {
    Reconcile(error, kind, action);
  };
}

TXTable::~TXTable() {
  try {
    // Closed here, while virtual calls still reach this class's InternalClose, which gives back
    // the table's registered instance. A base destructor could no longer reach it.
    if (Active()) SetActive(false);
  } catch (...) {
    // Going away: a close only drops what is read, and a destructor must not throw.
  }
}

TTipoDataBase TXTable::Kind() const { return Database() ? Database()->TipoDataBase() : tdbSconosciuto; }

bool TXTable::UsesLocalEmptyDate() const { return IsLocal(); }

const TXRigoTabDef* TXTable::Campo(const QString& nome) const {
  return tabellaDef_ ? tabellaDef_->GetCampo(nome) : nullptr;
}

void TXTable::SetTableName(const QString& name) {
  tableName_ = NormalizzaNomeTabella(name);
  IDataSet()->SetTableName(tableName_);
  // This is the plain form; BuildSelect replaces it at opening when a master or a filter calls for
  // more.
  IDataSet()->SetCommandText(QStringLiteral("SELECT * FROM ") + tableName_);
}

QString TXTable::FileName() const { return Database() ? Database()->NomeTabellaSemplice(tableName_) : tableName_; }

bool TXTable::IsEsterna() const { return Database() && Database()->IsExternalTable(FileName().toUpper()); }

// --- dictionary ------------------------------------------------------------------

void TXTable::InizializzaDizionario() {
  if (!usaDizionario_) return;
  // The descriptor is kept as long as the table name stays the same, and a new name loads it
  // again.
  if (inizializzata_ && saveNome_ == tableName_) return;
  // Everything is cleared before loading, so nothing of the previous table's dictionary remains
  // when the new one has no descriptor.
  tabellaDef_.reset();
  dbUsaMaiuscole_ = umNessuno;
  campiAreaUT_.clear();
  if (TXDatabase* db = Database()) {
    tabellaDef_ = XGetTabellaDef(db, tableName_, QStringLiteral(".deft"));
    if (tabellaDef_) campiAreaUT_ = tabellaDef_->CampiAreaUT();
    dbUsaMaiuscole_ = db->UsoMaiuscole();
  }
  areaUtente_ = !campiAreaUT_.isEmpty();
  // Marked as loaded only at the end, so that a load that throws is tried again at the next call.
  inizializzata_ = true;
  saveNome_ = tableName_;
}

// This lookup and those after it, down to GetDescrittoreRicerca, use the descriptor as it stands,
// null until it has been loaded. GetMinMaxCampo loads it first.
bool TXTable::CheckCampoModificabile(const QString& campo) {
  return dizionario::CheckCampoModificabile(tabellaDef_.get(), campo);
}

QString TXTable::GetCaptionCampo(const QString& campo) {
  const TXField* field = FindField(campo);
  return dizionario::GetCaptionCampo(tabellaDef_.get(), campo, field ? field->DisplayLabel() : QString());
}

QString TXTable::GetHelpCampo(const QString& campo) { return dizionario::GetHelpCampo(tabellaDef_.get(), campo); }
QString TXTable::GetDefaultCampo(const QString& campo) { return dizionario::GetDefaultCampo(tabellaDef_.get(), campo); }

int TXTable::GetAttributoCampo(const QString& campo, TAttributoCampo tipo, int& sResult) {
  return dizionario::GetAttributoCampo(tabellaDef_.get(), campo, tipo, sResult);
}

QString TXTable::GetManutenzioneCampo(const QString& campo, const QString& manutenzione) {
  return dizionario::GetManutenzioneCampo(tabellaDef_.get(), campo, manutenzione);
}

QString TXTable::GetListaValori(const QString& campo) { return dizionario::GetListaValori(tabellaDef_.get(), campo); }

QString TXTable::GetAssociazioneCampi(const QString& campo) {
  return dizionario::GetAssociazioneCampi(tabellaDef_.get(), campo);
}

QString TXTable::GetDescrittoreRicerca(const QString& campo) {
  return dizionario::GetDescrittoreRicerca(tabellaDef_.get(), campo);
}

void TXTable::GetMinMaxCampo(const QString& campo, QString& min, QString& max) {
  InizializzaDizionario();
  dizionario::GetMinMaxCampo(tabellaDef_.get(), campo, min, max);
}

QString TXTable::FieldNameForColumn(const XColumnInfo& column) {
  // Loaded here too, so the dictionary's spelling of the name is used even if nothing has asked
  // for the descriptor before.
  InizializzaDizionario();
  if (const TXRigoTabDef* campo = Campo(column.name)) return campo->NomeCampo();
  return TXDataSet::FieldNameForColumn(column);
}

// --- opening ---------------------------------------------------------------------

QStringList TXTable::DetailFields() const {
  return XSplitNames(IndexFieldNames().isEmpty() ? MasterFields() : IndexFieldNames());
}

void TXTable::BuildSelect() {
  const TTipoDataBase kind = Kind();
  if (kind == tdbLocale) tableName_ = tableName_.toUpper();
  XTableSelectParts parts;
  parts.table = tableName_;
  TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
  parts.hasMaster = master && !MasterFields().isEmpty();
  TXFiltroDataSet& filtro = XFiltro();
  parts.filterActive = filtro.Active;
  parts.where = filtro.Where;
  parts.orderBy = filtro.OrderBy;
  parts.maxRecord = filtro.MaxRecord;
  if (parts.hasMaster) {
    // The parameter types set below come from the master's fields, so the master has to be open
    // first.
    if (!master->Active()) master->Open();
    parts.masterFields = XSplitNames(MasterFields());
    parts.detailFields = DetailFields();
    if (!IndexFieldNames().isEmpty()) {
      parts.orderFields = XSplitNames(IndexFieldNames());
    } else if (!IndexName().isEmpty()) {
      // An index of the server can be found by name here because SetActive adds those indexes
      // before calling this method. An unknown name leaves the detail without an order.
      if (const TIndexDef* index = IndexDefs().Find(IndexName())) parts.orderFields = XSplitNames(index->Fields);
    }
  }
  const QString sql = (parts.hasMaster || filtro.GetIsFiltered()) ? XComponiSelectTabella(parts, kind)
                                                                  : QStringLiteral("SELECT * FROM ") + tableName_;
  // Assigned only when the text differs, so reopening with the same settings leaves the command as
  // it is.
  if (sql != IDataSet()->CommandText()) {
    IDataSet()->SetTableName(tableName_);
    IDataSet()->SetCommandText(sql);
  }
  if (parts.hasMaster) {
    const TXParams& params = IDataSet()->Params();
    // With a master, each parameter of the command must bear the name of a master field, including
    // one written in the filter's WHERE. Only direction and type are set here, not the value.
    for (int i = 0; i < params.Count(); ++i) {
      TXParam* param = params[i];
      TXField* field = master->FindField(param->Name());
      if (!field)
        throw XException(QStringLiteral("Impossibile trovare il campo \"%1\" sulla tabella master \"%2\".")
                             .arg(param->Name(), master->Name()));
      param->SetParamType(ptInput);
      param->SetDataType(field->DataType());
    }
  }
}

void TXTable::CopiaIndici() {
  TXDatabase* db = Database();
  // Without a connection the indexes read earlier stay in place.
  if (!db || !db->Connected() || tableName_.isEmpty()) return;
  if (tableName_.compare(tableNameIndexes_, Qt::CaseInsensitive) == 0) return;
  serverIndexes_ = XLeggiIndiciTabella(*db, FileName());
  // Recorded after the read, so a read that throws is repeated next time; the same table is not
  // read twice.
  tableNameIndexes_ = tableName_;
}

void TXTable::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    // InternalOpen registers this name with LockTmpTable and CreaTabella asks for it in upper
    // case, so the two must be written alike.
    if (Kind() == tdbLocale) tableName_ = tableName_.toUpper();
    CopiaIndici();
    // The server's indexes join the client side for this open.
    for (const TIndexDef& index : serverIndexes_) {
      // A definition already present under that name wins. Only the names added here are
      // remembered, so closing removes those and leaves the others.
      if (IndexDefs().Find(index.Name)) continue;
      IndexDefs().Add(index);
      addedIndexes_ << index.Name;
    }
    try {
      BuildSelect();
      TXDataSet::SetActive(true);
    } catch (...) {
      // A failed open takes its indexes out again, or the next attempt would take them for
      // definitions set by the caller and never remove them.
      for (const QString& name : addedIndexes_) IndexDefs().Remove(name);
      addedIndexes_.clear();
      throw;
    }
    // Taken as the starting point, so that DataEvent changes the locks only at the next real
    // change of state.
    lastState_ = State();
    return;
  }
  // An edit in progress is dropped by closing, not posted.
  if (State() == dsEdit || State() == dsInsert) Cancel();
  TXDataSet::SetActive(false);
  for (const QString& name : addedIndexes_) IndexDefs().Remove(name);
  addedIndexes_.clear();
  lastState_ = dsInactive;
}

namespace {

// A text field of the dictionary: a string column, or a column the server
// reports as unbounded text (SQLite's TEXT) that the dictionary says is a
// string of a given length.
bool CampoTesto(const TXField* field, const TXRigoTabDef* campo) {
  if (!field->IsDataField()) return false;
  if (XIsStringType(field->DataType())) return true;
  return XIsMemoType(field->DataType()) && campo && campo->TipoDati() == 0 && campo->Lunghezza() > 0;
}

// A server that reports no size for a text column (PostgreSQL's citext, an
// SQLite TEXT column): the dictionary's length is the size.
void DimensioniDaDizionario(TXTable& table) {
  const TXTabellaDef* def = table.TabellaDef();
  if (!def) return;
  for (TXField* field : table.Fields()) {
    const TXRigoTabDef* campo = def->GetCampo(field->FieldName());
    if (!CampoTesto(field, campo) || field->Size() > 0) continue;
    // With a size of 0 ControllaLunghezzeTesti would skip the field and XZeroPadCode would leave
    // its codes unpadded.
    if (campo && campo->Lunghezza() > 0) field->SetSize(campo->Lunghezza());
  }
}

// A text longer than its field is refused rather than cut: cutting it would
// lose data. A stored text left as it was is not asked again.
void ControllaLunghezzeTesti(TXTable& table) {
  const TXTabellaDef* def = table.TabellaDef();
  for (TXField* field : table.Fields()) {
    if (!CampoTesto(field, def ? def->GetCampo(field->FieldName()) : nullptr) || field->Size() <= 0) continue;
    const QString text = field->AsString();
    if (text.size() <= field->Size()) continue;
    // A stored text of 12 characters in a field of size 10 does not stop an edit of other fields.
    // A new record has no stored text to compare with, so there the same text is refused.
    if (table.State() == dsEdit && field->OldValue().toString() == text) continue;
    throw XException(
        QStringLiteral("Il campo \"%1\" non può superare %2 caratteri!").arg(field->DisplayLabel()).arg(field->Size()));
  }
}

}  // namespace

void TXTable::InternalOpen() {
  TXDatabase* db = Database();
  // Only ever switched on here: a table set read-only by its user stays so on a writable database.
  if (db && db->ReadOnly()) SetReadOnly(true);
  InizializzaDizionario();
  TXDataSet::InternalOpen();
  ControllaDimensioniCampi();
  DimensioniDaDizionario(*this);
  hasRowVersion_ = FindField(QStringLiteral("BRVRowVersion")) != nullptr;
  if (db && IsLocal()) {
    // The names are copied so that InternalClose releases exactly the pair registered here, even
    // if the table name has changed meanwhile. While it is registered, CreaTabella refuses to
    // touch the table.
    lockedDatabase_ = db->DatabaseName();
    lockedTable_ = tableName_;
    LockTmpTable().AddInstance(lockedDatabase_, lockedTable_);
    lockedInstance_ = true;
  }
  ImpostaEtichetteELimiti();
  // Collects the non-editable fields that were read-only on their own account. This must come
  // before LockCampi: afterwards all of them would be read-only, and UnlockCampi could free none.
  campiRO_.clear();
  for (TXField* field : Fields()) {
    const TXRigoTabDef* campo = Campo(field->FieldName());
    if (campo && !campo->Modificabile() && field->ReadOnly()) campiRO_ << field->FieldName();
  }
  LockCampi();
}

void TXTable::ImpostaEtichetteELimiti() { XApplyCaptionsAndRanges(Fields(), tabellaDef_.get()); }

void TXTable::InternalClose() {
  // The flag pairs each removal with one registration, also when a close follows an open that
  // never got that far.
  if (lockedInstance_) {
    LockTmpTable().RemoveInstance(lockedDatabase_, lockedTable_);
    lockedInstance_ = false;
  }
  // Unlocked before closing, so that fields still present at the next open show their own
  // read-only setting and not the one left by the lock.
  UnlockCampi();
  TXDataSet::InternalClose();
}

// --- non-editable fields -----------------------------------------------------------

void TXTable::LockCampi() {
  if (!tabellaDef_) return;
  for (TXField* field : Fields()) {
    const TXRigoTabDef* campo = Campo(field->FieldName());
    if (campo && !campo->Modificabile()) field->SetReadOnly(true);
  }
  locked_ = true;
}

void TXTable::UnlockCampi() {
  if (!tabellaDef_) return;
  for (TXField* field : Fields()) {
    const TXRigoTabDef* campo = Campo(field->FieldName());
    // Puts back the field's own setting instead of simply clearing it, so a field that was
    // read-only before the lock remains so in a new record.
    if (campo && !campo->Modificabile()) field->SetReadOnly(campiRO_.contains(field->FieldName(), Qt::CaseInsensitive));
  }
  locked_ = false;
}

void TXTable::DataEvent(TDataEvent event, qintptr info) {
  // Non-editable fields can be filled in a new record but not in an existing one. The locks change
  // before the event is passed on, so its receivers find them already right; states other than
  // insert, browse and edit leave them alone.
  if (State() != lastState_) {
    lastState_ = State();
    if (lastState_ == dsInsert)
      UnlockCampi();
    else if (lastState_ == dsBrowse || lastState_ == dsEdit)
      LockCampi();
  }
  TXDataSet::DataEvent(event, info);
}

void TXTable::AppendRecord(const QVariantList& values) {
  // Non-editable fields must accept the values handed in, so the locks are lifted for the call and
  // put back whether it succeeds or throws.
  UnlockCampi();
  try {
    TXDataSet::AppendRecord(values);
  } catch (...) {
    LockCampi();
    throw;
  }
  LockCampi();
}

void TXTable::InsertRecord(const QVariantList& values) {
  UnlockCampi();
  try {
    TXDataSet::InsertRecord(values);
  } catch (...) {
    LockCampi();
    throw;
  }
  LockCampi();
}

// --- records ---------------------------------------------------------------------

void TXTable::InternalInitRecord() {
  TXDataSet::InternalInitRecord();
  TXDatabase* db = Database();
  const QString table = tableName_;
  // Handed to XDefaultValue as a function so that a number is drawn only for a field whose default
  // is "+++", not for each field.
  const std::function<int()> counter = [db, table]() { return db ? db->GetContatore(table) : 0; };
  for (const TFieldDef& def : FieldDefs()) {
    TXField* field = FindField(def.Name);
    if (!field) continue;
    QVariant value;
    // In a local table this column takes the next counter whatever default the dictionary gives
    // it.
    if (def.Name.compare(QLatin1String("Contatore"), Qt::CaseInsensitive) == 0 && def.DataType == ftInteger &&
        IsLocal() && db) {
      value = db->GetContatore(table);
    } else {
      QString testo;
      if (const TXRigoTabDef* campo = Campo(def.Name)) {
        testo = campo->DefaultVal();
      } else if (def.DataType == ftSmallint || def.DataType == ftInteger || def.DataType == ftFloat ||
                 def.DataType == ftAutoInc) {
        // Numbers outside the dictionary start at 0. For ftAutoInc this text yields null, so that
        // field is left unwritten.
        testo = QStringLiteral("0");
      } else if (!(def.DataType == ftString || def.DataType == ftWideString || def.DataType == ftDateTime ||
                   def.DataType == ftTimeStamp)) {
        continue;
      }
      value = XDefaultValue(def.DataType, def.Size, testo, counter);
    }
    // Written as a stored value: a default is not range-checked.
    if (value.isValid()) field->SetData(value);
  }
}

void TXTable::DoOnNewRecord() {
  TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
  if (master && master->Active() && !MasterFields().isEmpty()) {
    const QStringList masterFields = XSplitNames(MasterFields());
    const QStringList detailFields = DetailFields();
    // Copies the linking values before the base step, so whatever runs there finds the new detail
    // already tied to its master. Names are paired in order, and a pair with a missing field is
    // skipped.
    for (int i = 0; i < std::min(masterFields.size(), detailFields.size()); ++i) {
      TXField* detail = FindField(detailFields[i]);
      TXField* source = master->FindField(masterFields[i]);
      if (detail && source) detail->SetValue(source->Value());
    }
  }
  TXDataSet::DoOnNewRecord();
}

void TXTable::InternalEdit() {
  TXDataSet::InternalEdit();
  // Editing starts from the values stored now.
  if (UpdateStatus() == usUnmodified) {
    try {
      RefreshRecord();
    } catch (...) {
      // The refresh only reads: editing starts from the values held.
    }
  }
}

void TXTable::InternalPost() {
  // Asked before the checks, so a refusal stops the post without any message about the fields.
  if (confermaSalvataggio_ &&
      !DataWarningNotifier().Question(QStringLiteral("Si desidera salvare le modifiche apportate al record?"), true))
    Abort();
  if (tabellaDef_) {
    for (const TFieldDef& def : FieldDefs()) {
      const TXRigoTabDef* campo = Campo(def.Name);
      TXField* field = FindField(def.Name);
      // Only texts and dates are tested below, and a text of blanks alone counts as empty.
      // Required numbers pass, as XApplyValueRules turns a null integer or float into 0.
      if (!campo || !campo->Richiesto() || !field) continue;
      bool empty = false;
      try {
        // A string of the dictionary that the server reports as unbounded
        // text (SQLite's TEXT) is a string all the same.
        if (def.DataType == ftString || def.DataType == ftWideString ||
            (XIsMemoType(def.DataType) && campo->TipoDati() == 0))
          empty = IsBlankText(field->AsString());
        else if (def.DataType == ftDateTime || def.DataType == ftTimeStamp)
          empty = field->IsNull();
      } catch (...) {
        empty = false;
      }
      if (empty)
        throw XException(
            QStringLiteral("Il campo \"%1\" non può contenere un valore nullo!").arg(field->DisplayLabel()));
    }
  }
  // Outside the dictionary test, because the limit is the field's own size and applies without a
  // descriptor too.
  ControllaLunghezzeTesti(*this);
  TXDataSet::InternalPost();
}

void TXTable::DoAfterPost() {
  // Applied before the base step, so a failed save throws and that step is not reached. The
  // applying_ test matters because Reconcile posts from inside ApplyUpdates, and that inner post
  // must not start another round.
  if (xAutoApply_ && !applying_) ApplicaAggiornamenti();
  TXDataSet::DoAfterPost();
  if (xAutoApply_ && hasRowVersion_ && !applying_) {
    try {
      RefreshRecord();
    } catch (...) {
      // The save is done; the refresh only reads the new row version back.
    }
  }
}

void TXTable::InternalDelete() {
  if (!canDelete_) {
    DataWarningNotifier().Warning(QStringLiteral("Impossibile eliminare i record della tabella!"));
    Abort();
  }
  TXDataSet::InternalDelete();
}

void TXTable::DoAfterDelete() {
  // Set for as long as the delete is applied and announced, and cleared on both ways out.
  isDeleting_ = true;
  try {
    if (xAutoApply_ && !applying_) ApplicaAggiornamenti();
    TXDataSet::DoAfterDelete();
  } catch (...) {
    isDeleting_ = false;
    throw;
  }
  isDeleting_ = false;
}

void TXTable::SetFieldData(TXField* field, const QVariant& value) {
  // The context is built anew for each write, and the rules look up the live XConservaSpaziFinali
  // at that moment, so a scope affects just the writes made while it lives.
  XValueRulesContext context{tabellaDef_.get(), Campo(field->FieldName()), dbUsaMaiuscole_, DisableStringTrim()};
  TXDataSet::SetFieldData(field, XApplyValueRules(field, value, context));
}

// --- applying --------------------------------------------------------------------

void TXTable::ApplicaAggiornamenti() {
  if (ChangeCount() == 0) return;
  lastError_.clear();
  int errors = 0;
  applying_ = true;
  try {
    // Repeated while OnPostError corrected the record, a bounded number of times.
    int round = 0;
    do {
      // Cleared each round because only Reconcile sets it; a value left from the round before
      // would repeat the loop with nothing corrected. With a limit of 3, ApplyUpdates runs at most
      // three times.
      lastUpdateCorrect_ = false;
      errors = ApplyUpdates(0);
    } while (errors > 0 && lastUpdateCorrect_ && ++round < kMaxApplyRounds);
  } catch (...) {
    // Left set, the flag would keep later posts and deletes from being applied automatically.
    applying_ = false;
    throw;
  }
  applying_ = false;
  if (errors == 0) return;
  // A failed delete is withdrawn, while after any other failure the record goes back to editing so
  // that its values can be corrected.
  if (lastUpdateKind_ == ukDelete) {
    CancelUpdates();
  } else {
    UnlockCampi();
    if (State() == dsBrowse) Edit();
  }
  if (lastError_.isEmpty()) lastError_ = QStringLiteral("Errore inatteso: non è stato possibile determinare la causa.");
  throw XException(Name() + QStringLiteral("\r\r") + lastError_);
}

void TXTable::Reconcile(const EUpdateError& error, TUpdateKind kind, TReconcileAction& action) {
  lastUpdateCorrect_ = false;
  lastUpdateKind_ = kind;
  lastError_ = error.Message();
  internalLastError_ = lastError_;
  // The answer for deletes and for tables without OnPostError, which leave just below; the error
  // then reaches the user through ApplicaAggiornamenti.
  action = raAbort;
  if (kind == ukDelete || !OnPostError) return;
  // The edit is an internal step, so the handlers of the table's user are kept from seeing it.
  WithoutHandler(BeforeEdit, [&] { WithoutHandler(AfterEdit, [&] { Edit(); }); });
  // Comes after Edit, because the change to dsEdit makes DataEvent lock the fields again.
  UnlockCampi();
  TDataAction answer = daFail;
  OnPostError(this, error, answer);
  if (answer == daRetry) {
    // The corrected values go through the usual checks of InternalPost. If one of them throws,
    // lastUpdateCorrect_ stays false and the action stays raAbort.
    WithoutHandler(BeforePost, [&] { WithoutHandler(AfterPost, [&] { Post(); }); });
    lastUpdateCorrect_ = true;
    action = raCorrect;
  } else {
    WithoutHandler(BeforeCancel, [&] { WithoutHandler(AfterCancel, [&] { Cancel(); }); });
    action = raAbort;
  }
}

// --- other operations ------------------------------------------------------------

void TXTable::DisableControls() {
  // Saved at the outermost level only: a nested call would record the value already switched off
  // and lose the real one.
  if (!ControlsDisabled()) {
    saveAutoCalc_ = AutoCalcFields();
    SetAutoCalcFields(false);
  }
  TXDataSet::DisableControls();
}

void TXTable::EnableControls() {
  SetAutoCalcFields(saveAutoCalc_);
  TXDataSet::EnableControls();
}

int TXTable::GetContatore() {
  TXDatabase* db = Database();
  return db ? db->GetContatore(tableName_) : 1;
}

void TXTable::GetKeys(QStringList& elenco) {
  elenco.clear();
  // Descriptor and indexes are fetched here, so the keys can be asked for while the table is
  // closed. Each index gives one entry such as "A;B".
  InizializzaDizionario();
  CopiaIndici();
  for (const TIndexDef& index : serverIndexes_) {
    QStringList fields;
    // Names as the dictionary writes them (PostgreSQL gives them in lower case).
    for (const QString& name : XSplitNames(index.Fields)) {
      const TXRigoTabDef* campo = Campo(name);
      fields << (campo ? campo->NomeCampo() : name);
    }
    elenco << fields.join(QLatin1Char(';'));
  }
}

void TXTable::DuplicaRecord(bool append) {
  if (!usaDuplicaRecord_)
    throw XException(QStringLiteral(
        "Impossibile duplicare il record della tabella: la proprietà \"Usa duplica record\" non lo permette!"));
  if (!Active())
    throw XException(QStringLiteral("La tabella non è in stato di modifica o di inserimento. Impossibile proseguire!"));
  // Read before DisableControls, which may switch it off.
  const bool autoCalc = AutoCalcFields();
  DisableControls();
  TDataSetNotifyEvent onNewRecord = std::move(OnNewRecord);
  OnNewRecord = nullptr;
  // Runs exactly once, on success or failure, because it moves the saved handler back.
  auto restore = [&] {
    SetAutoCalcFields(autoCalc);
    OnNewRecord = std::move(onNewRecord);
    EnableControls();
  };
  try {
    // The values are copied as values, not as texts, so no amount loses digits.
    std::vector<std::pair<TXField*, QVariant>> values;
    // The values are collected before Append or Insert, which make the new record the current one.
    // At most 1000 fields are taken.
    for (TXField* field : Fields()) {
      if (values.size() >= 1000) break;
      const QString& name = field->FieldName();
      if (name.compare(QLatin1String("KPostIN"), Qt::CaseInsensitive) == 0 ||
          name.compare(QLatin1String("BRVRowVersion"), Qt::CaseInsensitive) == 0)
        continue;
      if (!field->IsDataField() || field->DataType() == ftAutoInc) continue;
      const TXRigoTabDef* campo = Campo(name);
      // Non-editable columns keep the defaults of the new record.
      if (campo && !campo->Modificabile()) continue;
      values.emplace_back(field, field->Value());
    }
    // DisableControls leaves this setting alone when controls were already disabled, so it is
    // switched off here as well.
    SetAutoCalcFields(false);
    if (append)
      Append();
    else
      Insert();
    for (auto& [field, value] : values) {
      // Handlers are detached field by field, so that none of them can refuse a copied value or
      // change fields that were copied earlier.
      TFieldNotifyEvent onChange = std::move(field->OnChange);
      TFieldNotifyEvent onValidate = std::move(field->OnValidate);
      field->OnChange = nullptr;
      field->OnValidate = nullptr;
      try {
        field->SetValue(value);
      } catch (...) {
        field->OnChange = std::move(onChange);
        field->OnValidate = std::move(onValidate);
        throw;
      }
      field->OnChange = std::move(onChange);
      field->OnValidate = std::move(onValidate);
    }
    // Called while controls are still disabled and OnNewRecord is detached; if it throws, both are
    // still restored.
    if (OnFineDuplicaRecord) OnFineDuplicaRecord(this);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Calculated fields and change handlers see the new record.
  for (TXField* field : Fields()) {
    // One accepted write is enough, so the loop ends at the first writable field that takes back
    // its own value, this time with its handlers attached.
    if (!field->IsDataField() || field->ReadOnly()) continue;
    try {
      field->SetValue(field->Value());
      break;
    } catch (...) {
      // A field that refuses its own value is passed over for the next.
    }
  }
}

void TXTable::CreaTabella() {
  TXDatabase* db = Database();
  if (!db || db->TipoDataBase() != tdbLocale)
    throw XException(QStringLiteral("Impossibile utilizzare CreaTabella/EmptyTable su un database non locale!"));
  if (Active())
    throw XException(QStringLiteral("Impossibile utilizzare CreaTabella/EmptyTable su una tabella già aperta!"));
  const QString table = tableName_.toUpper();
  if (LockTmpTable().GetInstances(db->DatabaseName(), table) > 0)
    throw XException(QStringLiteral(
        "Impossibile utilizzare CreaTabella/EmptyTable: la tabella è utilizzata da un'altro programma!"));
  // If the delete succeeds the table exists and is now empty, and its structure is kept even if
  // the descriptor has changed. A failure is taken to mean that the table has to be created.
  if (db->RunIgnoringErrors([&] { db->ExecSQL(QStringLiteral("DELETE FROM ") + table); })) return;
  InizializzaDizionario();
  if (!tabellaDef_)
    throw XException(QStringLiteral("Impossibile creare una tabella senza la definizione del dizionario!"));
  // The table's statement comes first, since the index statements need it. They run one at a time,
  // so an error leaves the earlier ones done.
  for (const QString& sql : XCreaTabellaStatements(table, *tabellaDef_)) db->ExecSQL(sql);
}

void TXTable::SetInMemoria(bool value) {
  // Tested before the checks, so setting the current value again never raises, even on an open
  // table.
  if (value == inMemoria_) return;
  TXDatabase* db = Database();
  if (!db || db->TipoDataBase() != tdbLocale)
    throw XException(QStringLiteral("Impossibile impostare la proprietà in memoria su un database non locale!"));
  if (Active())
    throw XException(QStringLiteral("Impossibile impostare la proprietà in memoria di una tabella aperta!"));
  inMemoria_ = value;
  // Switching on creates the table or empties an existing one; switching off leaves its rows
  // alone.
  if (value) {
    DisableControls();
    try {
      CreaTabella();
    } catch (...) {
      EnableControls();
      throw;
    }
    EnableControls();
  }
}
