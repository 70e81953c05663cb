/*
 * Gives a dataset its fields, its open/close and edit state, and the notifications that keep
 * controls in step with it. Opening turns the column definitions into fields and binds each data
 * field to a column, and closing frees the fields that were made that way. Look-ups by name go
 * through caches built from the field list, and whatever changes that list must mark them invalid.
 * State changes and data events travel from the dataset to its sources and from each source to its
 * links, which work out for themselves whether they are active or editing. Record storage, editing
 * and the basic steps of navigation come from derived classes.
 */
#include "framework/data/XDataSetBase.h"

#include "framework/data/XFieldClass.h"

#include "framework/data/XColumnSearch.h"

#include "framework/data/XDataSetBase.Messages.h"
#include "framework/data/XTable.Events.h"

#include <algorithm>

// The one handler shared by the whole program: it is installed by assigning to the returned
// reference. Until then it is an empty std::function, so a caller must test it before calling it.
TApplicationExceptionHandler& XApplicationExceptionHandler() {
  static TApplicationExceptionHandler handler;
  return handler;
}

// ---------------------------------------------------------------------------
// Field and index definitions

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  items_.push_back(d);
  // The reference points into the vector, so it holds only until the next Add or Clear. Equal
  // names are not refused here, and look-ups by name then give the first.
  return items_.back();
}

int TFieldDefs::IndexOf(const QString& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &items_[size_t(i)];
}

// Stricter than IndexOf: names must match in case too, and the order of the columns counts. Lists
// that differ only by "Id" and "ID" are not equal.
bool TFieldDefs::operator==(const TFieldDefs& o) const {
  if (items_.size() != o.items_.size()) return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    const TFieldDef &a = items_[i], &b = o.items_[i];
    if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size || a.Required != b.Required ||
        a.Precision != b.Precision)
      return false;
  }
  return true;
}

void TIndexDefs::Add(const TIndexDef& def) {
  // Keeps names unique without regard to case. A definition that replaces another goes to the end
  // of the list, not to the old place.
  Remove(def.Name);
  items_.push_back(def);
}

bool TIndexDefs::Remove(const QString& name) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const TIndexDef& d) { return d.Name.compare(name, Qt::CaseInsensitive) == 0; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

const TIndexDef* TIndexDefs::Find(const QString& name) const {
  for (const TIndexDef& d : items_)
    if (d.Name.compare(name, Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() {
  destroying_ = true;
  // Each source drops its pointer before its links update, so the links go inactive without
  // calling into an object whose derived part is already destroyed.
  for (TDataSource* s : std::vector<TDataSource*>(dataSources_)) s->Detach();
  // No field may still point to this dataset while ownedFields_ is being destroyed.
  for (auto& f : ownedFields_) AttachField(f.get(), nullptr);
}

TXField* TDataSet::AddField(std::unique_ptr<TXField> field) {
  TXField* f = field.get();
  // The field is attached here but gets its column number only in CreateAndBindFields, at open. It
  // is not entered in autoFields_, so closing does not free it.
  AttachField(f, this);
  ownedFields_.push_back(std::move(field));
  fieldList_.push_back(f);
  fieldIndexValid_ = false;
  if (Active()) DataEvent(deLayoutChange);
  return f;
}

void TDataSet::RemoveField(TXField* field) {
  CheckInactive();
  fieldList_.erase(std::remove(fieldList_.begin(), fieldList_.end(), field), fieldList_.end());
  fieldIndexValid_ = false;
  autoFields_.erase(std::remove(autoFields_.begin(), autoFields_.end(), field), autoFields_.end());
  // Last, because this frees the field: the caller's pointer is dead afterwards. The other lists
  // only compare the pointer.
  ownedFields_.erase(std::remove_if(ownedFields_.begin(), ownedFields_.end(),
                                    [&](const std::unique_ptr<TXField>& p) { return p.get() == field; }),
                     ownedFields_.end());
}

namespace {

// Field names compared without regard to case, in Qt's order. Names are
// ASCII nearly always: their letters are folded here, and only from the first
// other character on is the rest left to Qt's folding, which costs many
// times more and was most of the time of a row written field by field.
int CompareFieldNames(QStringView a, QStringView b) {
  // Both the sort of the index and the binary search in it depend on this one order. Letters are
  // folded to lower case, which decides where other signs fall: in "ID_" against "IDA", '_' (0x5F)
  // meets 'a' (0x61), so "ID_" comes first.
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x == y) continue;
    if (x >= 0x80 || y >= 0x80) {
      // From the whole character on (a pair of surrogates folds as one).
      if (i > 0 && a[i - 1].isHighSurrogate()) --i;
      return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
    }
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  // When one name is the beginning of the other, the shorter sorts first: "COD" before "CODICE".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// FNV-1a over the name with ASCII letters folded; false for a name with any
// other character, whose folding is Qt's.
template <class Name>
bool FoldedNameHash(const Name& name, quint64& hash) {
  quint64 h = 1469598103934665603ULL;
  for (qsizetype i = 0, n = name.size(); i < n; ++i) {
    char16_t c = char16_t(name[i].unicode());
    // The output is left untouched on this path, so the caller must look at the result before
    // using the hash.
    if (c >= 0x80) return false;
    if (c >= u'A' && c <= u'Z') c += 32;
    h = (h ^ c) * 1099511628211ULL;
  }
  hash = h;
  return true;
}

// Setting bit 0x20 folds a letter: 'A' (0x41) and 'a' (0x61) both give 0x61. The range test is
// needed because other pairs meet as well: '@' (0x40) and '`' (0x60) both give 0x60, which is
// below 'a', so they count as different.
bool SameAsciiFolded(QStringView a, QLatin1StringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0, n = a.size(); i < n; ++i) {
    const char16_t x = a[i].unicode(), y = char16_t(uchar(b[i].toLatin1()));
    if (x == y) continue;
    // Equal but for case only as ASCII letters.
    const char16_t fx = x | 0x20;
    if (fx != (y | 0x20) || fx < u'a' || fx > u'z') return false;
  }
  return true;
}
// Lets findHashed make the same call for a QString name as for a Latin-1 one.
bool SameAsciiFolded(QStringView a, const QString& b) { return CompareFieldNames(a, b) == 0; }

}  // namespace

void TDataSet::rebuildFieldIndex() const {
  fieldIndex_ = fieldList_;
  // Stable, so fields with equal names keep their list order and the binary search reaches the
  // first of them, as a plain scan of the list would.
  std::stable_sort(fieldIndex_.begin(), fieldIndex_.end(), [](const TXField* a, const TXField* b) {
    return CompareFieldNames(a->FieldName(), b->FieldName()) < 0;
  });
  fieldHash_.clear();
  fieldHash_.reserve(fieldList_.size());
  for (size_t i = 0; i < fieldList_.size(); ++i) {
    quint64 h = 0;
    // A name that cannot be hashed is left out, which makes fieldHash_ shorter than fieldList_.
    // findHashed reads that difference as "the hash cannot tell".
    if (FoldedNameHash(fieldList_[i]->FieldName(), h)) fieldHash_.push_back({h, i, fieldList_[i]});
  }
  std::sort(fieldHash_.begin(), fieldHash_.end(), [](const FieldHashEntry& a, const FieldHashEntry& b) {
    // Position breaks ties, so among equal names the earliest in the list is met first.
    return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
  });
  // The remembered pointers may belong to fields that are gone, so they are dropped with the old
  // index.
  literalFields_.reset();
  fieldIndexValid_ = true;
}

// Rows are written and read by name, field after field: when every name is
// ASCII, an ASCII name is found by its hash (the first of equal names in the
// list wins). `answered` is false when the hash cannot tell: a name with
// other characters on either side is left to Qt's folding.
template <class Text>
TXField* TDataSet::findHashed(const Text& name, bool& answered) const {
  answered = false;
  quint64 h = 0;
  if (!FoldedNameHash(name, h)) return nullptr;
  if (!fieldIndexValid_) rebuildFieldIndex();
  // One field name outside ASCII turns the hash off for the whole dataset: a character outside
  // ASCII can fold to an ASCII letter (the Kelvin sign to k), so a miss in the hash would prove
  // nothing.
  if (fieldHash_.size() != fieldList_.size()) return nullptr;
  answered = true;
  auto it = std::lower_bound(fieldHash_.begin(), fieldHash_.end(), h,
                             [](const FieldHashEntry& e, quint64 k) { return e.hash < k; });
  // Different names can share a hash, so each candidate is also compared by name.
  for (; it != fieldHash_.end() && it->hash == h; ++it)
    if (SameAsciiFolded(it->field->FieldName(), name)) return it->field;
  return nullptr;
}

TXField* TDataSet::FindField(const QString& name) const {
  // Below eight fields a scan in list order does the work, and no index is built or needed.
  if (fieldList_.size() < 8) {
    for (TXField* f : fieldList_)
      if (CompareFieldNames(f->FieldName(), name) == 0) return f;
    return nullptr;
  }
  bool answered = false;
  // The test is on `answered`, not on the pointer: a null with `answered` set means there is no
  // such field, and the slower search is skipped.
  if (TXField* f = findHashed(name, answered); answered) return f;
  auto less = [](const TXField* f, const QString& n) { return CompareFieldNames(f->FieldName(), n) < 0; };
  if (!fieldIndexValid_) rebuildFieldIndex();
  const auto it = std::lower_bound(fieldIndex_.begin(), fieldIndex_.end(), name, less);
  if (it != fieldIndex_.end() && CompareFieldNames((*it)->FieldName(), name) == 0) return *it;
  return nullptr;
}

TXField* TDataSet::FindField(QLatin1StringView name) const {
  if (fieldList_.size() < 8) return FindField(QString(name));
  // A field found for a text at this address before, if it still has the
  // name: then it is what a search would find (the same folded name).
  LiteralEntry* slot = nullptr;
  // The valid flag must be tested before a slot is read: after a field is removed the slots may
  // still hold its pointer until the next rebuild clears them.
  if (fieldIndexValid_ && literalFields_) {
    // The address picks the slot: 0x1008 >> 3 is 513, and 513 % 128 is slot 1. Two texts that fall
    // in the same slot simply replace each other.
    slot = &literalFields_[(reinterpret_cast<quintptr>(name.data()) >> 3) % kLiteralSlots];
    if (slot->text == name.data() && SameAsciiFolded(slot->field->FieldName(), name)) return slot->field;
  }
  bool answered = false;
  TXField* f = findHashed(name, answered);
  if (!answered) return FindField(QString(name));
  if (f) {
    if (!literalFields_) literalFields_ = std::make_unique<LiteralEntry[]>(kLiteralSlots);
    // Worked out again, not reused from above: findHashed may have rebuilt the index and thrown
    // the old array away.
    slot = &literalFields_[(reinterpret_cast<quintptr>(name.data()) >> 3) % kLiteralSlots];
    *slot = {name.data(), f};
  }
  return f;
}

// Never returns null: a missing field raises, which is why FieldValue and SetFieldValue use the
// result unchecked.
TXField* TDataSet::FieldByName(const QString& name) const {
  TXField* f = FindField(name);
  if (!f) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(name));
  return f;
}

TXField* TDataSet::FieldByName(QLatin1StringView name) const {
  TXField* f = FindField(name);
  if (!f) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(name));
  return f;
}

QVariant TDataSet::FieldValue(const QString& name) const { return FieldByName(name)->Value(); }
void TDataSet::SetFieldValue(const QString& name, const QVariant& value) { FieldByName(name)->SetValue(value); }

void TDataSet::SetFieldData(TXField*, const QVariant&) { xdataset::Raise(xdataset::kNotEditing); }

// The base keeps a single version of a value, so the requested version makes no difference.
// Datasets that keep old values override this.
QVariant TDataSet::GetFieldVersion(const TXField* field, TDataSetState) const { return GetFieldData(field); }

const QVariant* TDataSet::ValidatingValue(const TXField* field) const {
  // Searched from the back, so when validations of the same field are nested the innermost value
  // wins. The pointer holds only as long as that entry stays in validating_.
  for (auto it = validating_.rbegin(); it != validating_.rend(); ++it)
    if (it->field == field) return &it->value;
  return nullptr;
}

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    // dsOpening already counts as Active(), but links stay inactive in it, because their fields
    // are only being made now.
    SetState(dsOpening);
    try {
      InternalOpen();
    } catch (...) {
      // Set directly, without SetState, so no state event goes out for a failed open. The fields
      // made so far are freed and the error goes on to the caller.
      state_ = dsInactive;
      DestroyDefaultFields();
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
  } else {
    DoBeforeClose();
    InternalClose();
    // Before the default fields are freed: with the controls enabled, the links turn inactive
    // while their fields still exist.
    SetState(dsInactive);
    DestroyDefaultFields();
    DoAfterClose();
  }
}

// For a step back, Prior and MoveBy are each written in terms of the other. A dataset that can
// move backwards must override at least one of them.
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::Last() {
  while (!Eof()) Next();
}

// Returns the steps really taken, with their sign: if Bof is reached after two steps, MoveBy(-3)
// returns -2.
int TDataSet::MoveBy(int distance) {
  int moved = 0;
  for (; distance > 0 && !Eof(); --distance, ++moved) Next();
  for (; distance < 0 && !Bof(); ++distance, --moved) Prior();
  return moved;
}

// A record being inserted counts as content, even when the dataset has no other.
bool TDataSet::IsEmpty() const { return Bof() && Eof() && state_ != dsInsert; }

bool TDataSet::Locate(const QString&, const QVariant&, TLocateOptions) { RaiseNotSupported(); }
QVariant TDataSet::Lookup(const QString&, const QVariant&, const QString&) { RaiseNotSupported(); }

// A failure leaves the record in insert state, as an interactive edit would.
void TDataSet::AppendRecord(const QVariantList& values) {
  Append();
  // Values go by position, and a calculated or lookup field uses up its place: with fields A, B
  // (calculated), C and values 1, 2, 3, A gets 1, the 2 is skipped and C gets 3. Surplus values
  // are ignored, and fields beyond the list are not set.
  for (int i = 0; i < values.size() && i < FieldCount(); ++i)
    if (!Field(i)->Calculated() && !Field(i)->Lookup()) Field(i)->SetValue(values[i]);
  Post();
}

// A failure leaves the record in insert state, as an interactive edit would.
void TDataSet::InsertRecord(const QVariantList& values) {
  Insert();
  for (int i = 0; i < values.size() && i < FieldCount(); ++i)
    if (!Field(i)->Calculated() && !Field(i)->Lookup()) Field(i)->SetValue(values[i]);
  Post();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  if (state_ == dsEdit || state_ == dsInsert) {
    // Must come before the test of modified_: a control may still hold a typed value, and writing
    // it now can be what makes the record modified.
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  }
}

void TDataSet::UpdateRecord() {
  // dsSetKey is accepted too, since key values are typed into the same controls.
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) xdataset::Raise(xdataset::kNotEditing);
  DataEvent(deUpdateRecord);
}

// These setters only store the value; applying it to the records is left to the overrides.
void TDataSet::SetFilter(const QString& text) { filterText_ = text; }
void TDataSet::SetFiltered(bool value) { filtered_ = value; }
void TDataSet::SetFilterOptions(TFilterOptions options) { filterOptions_ = options; }
void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) { onFilterRecord_ = std::move(handler); }

void TDataSet::DisableControls() {
  // Only the outermost call notes the state; nested calls just count.
  if (disableCount_++ == 0) stateAtDisable_ = state_;
}

void TDataSet::EnableControls() {
  // A call without a matching DisableControls is ignored, so the count never goes below zero.
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    // Goes out before the data event, because a link that is not yet active would ignore that one.
    // Only the two ends are compared: browse, edit and back to browse sends no state event.
    if (state_ != stateAtDisable_) DataEvent(deUpdateState);
    // Fields made again while the controls were quiet (a reopen): the links
    // look their fields up again instead of keeping the old ones.
    const bool layout = fieldsRemadeWhileDisabled_;
    fieldsRemadeWhileDisabled_ = false;
    if (Active()) DataEvent(layout ? deLayoutChange : deDataSetChange);
  }
}

void TDataSet::DataEvent(TDataEvent event, qintptr info) {
  // While the controls are disabled nothing reaches them, the state change
  // included; EnableControls tells them what changed.
  if (ControlsDisabled()) return;
  // Walks a copy, because a handler may attach or detach sources and so change dataSources_ during
  // the loop. The loops over links_ below do the same.
  for (TDataSource* s : std::vector<TDataSource*>(dataSources_)) s->NotifyDataEvent(event, info);
}

// Makes one dispatcher per event, where Name is both the method suffix and the handler member. The
// process-wide events run first, so an exception thrown there keeps the dataset's own handler from
// running.
#define X_DISPATCH(Name) \
  void TDataSet::Do##Name() { \
    if (FiresDataEvents()) DataEvents().Do##Name(this); \
    if (Name) Name(this); \
  }
X_DISPATCH(BeforeOpen)
X_DISPATCH(AfterOpen)
X_DISPATCH(BeforeClose)
X_DISPATCH(AfterClose)
X_DISPATCH(BeforeInsert)
X_DISPATCH(AfterInsert)
X_DISPATCH(BeforeEdit)
X_DISPATCH(AfterEdit)
X_DISPATCH(BeforePost)
X_DISPATCH(AfterPost)
X_DISPATCH(BeforeCancel)
X_DISPATCH(AfterCancel)
X_DISPATCH(BeforeDelete)
X_DISPATCH(AfterDelete)
X_DISPATCH(BeforeRefresh)
X_DISPATCH(AfterRefresh)
X_DISPATCH(BeforeScroll)
X_DISPATCH(AfterScroll)
#undef X_DISPATCH

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

// Like DoOnNewRecord, calls only the dataset's own handler, with no process-wide event before it.
void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(this);
}

TXFieldClass GetFieldClass(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: return TXFieldClass::Numeric;
    case ftString:
    case ftWideString: return TXFieldClass::String;
    case ftMemo:
    case ftWideMemo: return TXFieldClass::Memo;
    case ftDateTime:
    case ftTimeStamp: return TXFieldClass::DateTime;
    case ftBoolean: return TXFieldClass::Boolean;
    default: return TXFieldClass::Plain;
  }
}

// Lets a declared field take the exact type of its column within the same class: a numeric field
// declared ftInteger over an ftFloat column becomes ftFloat. Across classes the field keeps its
// type, and so do date and boolean fields, which are not among the cases tested.
void AdottaTipoColonna(TXField* field, TFieldType columnType) {
  if (!field || field->DataType() == columnType) return;
  const TXFieldClass kind = GetFieldClass(columnType);
  const bool sameClass = (kind == TXFieldClass::Numeric && dynamic_cast<TXNumericField*>(field)) ||
                         (kind == TXFieldClass::String && dynamic_cast<TXStringField*>(field)) ||
                         (kind == TXFieldClass::Memo && dynamic_cast<TXMemoField*>(field));
  if (sameClass) field->SetFieldType(columnType);
}

std::unique_ptr<TXField> TDataSet::CreateFieldForDef(const TFieldDef& def) {
  std::unique_ptr<TXField> f;
  const TXFieldClass kind = GetFieldClass(def.DataType);
  switch (kind) {
    case TXFieldClass::Numeric: f = std::make_unique<TXNumericField>(); break;
    case TXFieldClass::String: f = std::make_unique<TXStringField>(def.Size); break;
    case TXFieldClass::Memo: f = std::make_unique<TXMemoField>(); break;
    case TXFieldClass::DateTime: f = std::make_unique<TXDateTimeField>(); break;
    case TXFieldClass::Boolean: f = std::make_unique<TXBooleanField>(); break;
    case TXFieldClass::Plain: f = std::make_unique<TXField>(def.DataType, def.Size); break;
  }
  // Plain fields got their type through the constructor and boolean ones have a single type. The
  // other classes cover several column types and must be told which.
  if (kind != TXFieldClass::Boolean && kind != TXFieldClass::Plain) f->SetFieldType(def.DataType);
  f->SetRequired(def.Required);
  return f;
}

// Names equal without regard to case have the same length: the length
// check spares most comparisons.
int XColumnOf(const TFieldDefs& defs, const QString& name, int hint) {
  // The hint only saves time and must not change the answer, so earlier columns are checked for
  // the same name. With columns ID, NAME, id, name "id" and hint 2, column 0 matches too, and
  // IndexOf then returns 0.
  if (hint >= 0 && hint < defs.Count() && defs[hint].Name == name) {
    bool earlier = false;
    for (int i = 0; i < hint && !earlier; ++i)
      earlier = defs[i].Name.size() == name.size() && defs[i].Name.compare(name, Qt::CaseInsensitive) == 0;
    if (!earlier) return hint;
  }
  return defs.IndexOf(name);
}

void TDataSet::CreateAndBindFields() {
  bool anyData = false;
  for (TXField* f : fieldList_) anyData |= f->IsDataField();
  // Taken before any field is made: a dataset that declares only calculated fields still gets
  // fields from its columns, but does not report DefaultFields.
  defaultFields_ = fieldList_.empty();
  if (!anyData) {
    // No data fields of its own: the columns give the fields (before any
    // calculated field declared by the program).
    std::vector<TXField*> created;
    for (const TFieldDef& d : fieldDefs_) {
      auto f = CreateFieldForDef(d);
      f->SetFieldName(d.Name);
      TXField* raw = f.get();
      AttachField(raw, this);
      ownedFields_.push_back(std::move(f));
      created.push_back(raw);
      // Noted one by one, so that when opening fails later DestroyDefaultFields knows what to
      // free.
      autoFields_.push_back(raw);
    }
    fieldList_.insert(fieldList_.begin(), created.begin(), created.end());
    fieldIndexValid_ = false;
  }
  // Fields mostly follow the columns in order: the next column is tried
  // first, before the search by name (wide tables open often).
  int next = 0;
  for (TXField* f : fieldList_) {
    if (!f->IsDataField()) {
      // -1 marks a field without a store column.
      BindFieldNo(f, -1);
      continue;
    }
    const int no = XColumnOf(fieldDefs_, f->FieldName(), next);
    next = no + 1;
    if (no < 0) xdataset::Raise(QStringLiteral("Campo '%1' non trovato").arg(f->FieldName()));
    // Before the compatibility check, which then sees the adopted type and not the declared one.
    AdottaTipoColonna(f, fieldDefs_[no].DataType);
    CheckFieldCompatibility(f, fieldDefs_[no]);
    BindFieldNo(f, no);
  }
}

void TDataSet::DestroyDefaultFields() {
  // Goes by autoFields_, so fields added by the program survive a close.
  if (autoFields_.empty()) return;
  fieldIndexValid_ = false;
  // The links cannot be told now; the flag makes EnableControls send a layout change, so that they
  // look their fields up again.
  if (ControlsDisabled()) fieldsRemadeWhileDisabled_ = true;
  for (TXField* f : autoFields_) {
    fieldList_.erase(std::remove(fieldList_.begin(), fieldList_.end(), f), fieldList_.end());
    ownedFields_.erase(std::remove_if(ownedFields_.begin(), ownedFields_.end(),
                                      [&](const std::unique_ptr<TXField>& p) { return p.get() == f; }),
                       ownedFields_.end());
  }
  autoFields_.clear();
  defaultFields_ = false;
}

void TDataSet::SetState(TDataSetState state) {
  // Setting the same state again keeps modified_. A real change clears it, so a record entering
  // edit or insert starts as unmodified.
  if (state == state_) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

// Runs the step until it succeeds or the handler gives up. daRetry runs the whole step again, so
// the step must bear being repeated after a failure.
void TDataSet::CheckOperation(const std::function<void()>& step, const TDataSetErrorEvent& handler) {
  for (;;) {
    try {
      step();
      return;
    } catch (EAbort&) {
      throw;
    } catch (std::exception& e) {
      if (!handler) throw;
      // A handler that leaves the action alone gets daFail, and the original exception goes on
      // with its own type.
      TDataAction action = daFail;
      handler(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::RaiseNotSupported() const { xdataset::Raise("Operazione non consentita su questo dataset"); }
void TDataSet::CheckActive() const {
  if (!Active()) xdataset::Raise(xdataset::kClosed);
}
void TDataSet::CheckInactive() const {
  if (Active()) xdataset::Raise(xdataset::kOpen);
}

// ---------------------------------------------------------------------------
// Data sources and links

TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource() {
  // Each link removes itself from links_ as it lets go, hence the copy.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    auto& v = dataSet_->dataSources_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->dataSources_.push_back(this);
  // Links reach the dataset through this source, so they need no new pointer, only to work out
  // their state again once the new dataset is in place.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateState();
  if (OnStateChange) OnStateChange(this);
}

// Called while the dataset is being destroyed. It does not touch the dataset's own list and does
// not fire OnStateChange.
void TDataSource::Detach() {
  dataSet_ = nullptr;
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  // To the links a disabled source looks like a closed dataset: they turn inactive, and enabling
  // it brings them back to the current state.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateState();
}

void TDataSource::Edit() {
  // Only from dsBrowse, so a record already being edited or inserted is left as it is.
  if (AutoEdit && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::NotifyDataEvent(TDataEvent event, qintptr info) {
  if (!enabled_) return;
  switch (event) {
    case deUpdateState:
      if (OnStateChange) OnStateChange(this);
      break;
    case deFieldChange:
      // For this event `info` carries the field pointer; the record-wide events below pass a null
      // field instead.
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TXField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
  // Links are told after the source's own handler. Events without a case above, such as
  // deCheckBrowseMode and deFocusControl, go only to them.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->DataEvent(event, info);
}

// The derived part is already gone here, so ActiveChanged and EditingChanged resolve to the empty
// base versions. A derived link that needs those calls must let go of its source in its own
// destructor.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) {
    auto& v = dataSource_->links_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  dataSource_ = source;
  if (dataSource_) dataSource_->links_.push_back(this);
  UpdateState();
}

bool TDataLink::Edit() {
  if (!ReadOnly && dataSource_) dataSource_->Edit();
  // editing_ was brought up to date by the state event that Edit set off. While controls are
  // disabled that event does not arrive, and the earlier value is returned.
  return editing_;
}

void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  // Not while opening: the fields are made then, and a link activated before
  // them would never find its field.
  const bool active = dataSource_ && dataSource_->Enabled() && ds && ds->Active() && ds->State() != dsOpening;
  const bool editing = active && !ReadOnly && (ds->State() == dsEdit || ds->State() == dsInsert);
  if (active != active_) {
    // Stored before the call, so ActiveChanged sees the new value and a nested update does not
    // report the same change twice. The editing flag works the same way.
    active_ = active;
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, qintptr info) {
  switch (event) {
    // The only event handled while inactive, since it is the one that can make the link active.
    case deUpdateState: UpdateState(); break;
    case deFieldChange:
      if (active_) RecordChanged(reinterpret_cast<TXField*>(info));
      break;
    case deRecordChange:
      if (active_) RecordChanged(nullptr);
      break;
    case deDataSetChange:
      if (active_) DataSetChanged();
      break;
    case deDataSetScroll:
      if (active_) DataSetScrolled(int(info));
      break;
    case deLayoutChange:
      if (active_) LayoutChanged();
      break;
    case deUpdateRecord:
      if (active_) UpdateData();
      break;
    case deCheckBrowseMode:
      if (active_) CheckBrowseMode();
      break;
    case deFocusControl:
      if (active_) FocusControl(reinterpret_cast<TXField*>(info));
      break;
  }
}
