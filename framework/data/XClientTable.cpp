/*
 * Keeps a dataset on a single table in which a key search loads the wanted row and each post or
 * delete goes to the database at once, as its own SQL statement. A search turns key fields and
 * values into a select, reruns or reopens it, and remembers the key in campiChiave_, valoriChiave_
 * and located_. Edits and deletes build their condition from that key, so a row must be located,
 * adopted or just written before it can be changed. Statement texts are kept from row to row so
 * that prepared statements can be used again. XRigaNuova is a shorter way to insert: it fills a
 * plain record outside the field objects and passes it to InserisciRecord, which runs the same
 * INSERT as a post.
 */
#include "framework/data/XClientTable.h"

#include "framework/data/DataHelpers.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLStatement.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Events.h"
#include "framework/data/XTable.Keys.h"
#include "framework/data/XTable.Rules.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Columns with this name, in any letter case, are left out of both the INSERT and the UPDATE
// lists.
bool IsRowVersion(const QString& name) {
  // Most names differ in length: no comparison at all.
  static constexpr QLatin1StringView kRowVersion("BRVRowVersion");
  return name.size() == kRowVersion.size() && name.compare(kRowVersion, Qt::CaseInsensitive) == 0;
}

// The same name: the text the field held when it was kept (shared, so
// compared by address first), or an equal one.
bool StessoNome(const QString& a, const QString& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Booleans count as numbers here, so a null one is written as 0.
bool IsNumberType(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftAutoInc:
    case ftLargeint:
    case ftBCD:
    case ftFMTBcd: return true;
    default: return false;
  }
}

// The value a field writes: numbers 0 when null, dates and memos null, texts
// the empty text when null.
QVariant WrittenValue(const TXField* field) {
  const QVariant v = field->Value();
  const TFieldType t = field->DataType();
  if (IsNumberType(t)) return v.isValid() ? v : QVariant(0);
  if (XIsDateTimeType(t) || XIsMemoType(t)) return v;
  return v.isValid() ? v : QVariant(QString());
}

}  // namespace

TXClientTable::TXClientTable(QObject* owner) : TXClientDataSet(owner) {}

TXClientTable::~TXClientTable() {
  try {
    // In a destructor the virtual call stops at this class: a derived class's SetActive is no
    // longer reachable.
    if (Active()) SetActive(false);
  } catch (...) {
    // Going away: a close only drops what is read, and a destructor must not throw.
  }
}

QString TXClientTable::Identity() const { return Name(); }

// The stored name is the normalized one, and the comparison is made against it: a spelling that
// normalizes to the same name still passes through here and resets the command text to the full
// select.
void TXClientTable::SetXTableName(const QString& name) {
  if (Active())
    throw XException(QStringLiteral("E' necessario chiudere la tabella per impostare la proprietà TableName!"));
  if (name == xTableName_) return;
  xTableName_ = NormalizzaNomeTabella(name);
  SetCommandText(QStringLiteral("SELECT * FROM ") + xTableName_);
}

// A call for all the fields also records which descriptor cache, and which generation of it, the
// fields were set up from. RileggiStessoTesto compares both before it spares a reopen.
void TXClientTable::InizializzaDizionario(bool tuttiICampi) {
  TXClientDataSet::InizializzaDizionario(tuttiICampi);
  if (tuttiICampi) {
    // Cleared first, so that without a database no earlier connection's cache stays recorded.
    dizionarioAperto_ = nullptr;
    if (TXDatabase* db = Database()) {
      const TXDescrittoriCache& cache = DescrittoriCacheOf(*db);
      dizionarioAperto_ = &cache;
      generazioneAperta_ = cache.Generation();
    }
  }
  if (!UsaDizionario()) return;
  TXDatabase* db = Database();
  // Every field write asks: the descriptor is read again only when the
  // table, the connection's cache or what that cache has read changed.
  const void* cache = db ? &DescrittoriCacheOf(*db) : nullptr;
  const quint64 generazione = db ? DescrittoriCacheOf(*db).Generation() : 0;
  // Only the calls for single fields may stop here; a call for all the fields reads the descriptor
  // again even when nothing changed.
  if (!tuttiICampi && areaUTLetta_ && areaUTCache_ == cache && areaUTGenerazione_ == generazione &&
      areaUTTabella_ == xTableName_)
    return;
  QString campiAreaUT;
  if (db)
    if (auto def = XGetTabellaDef(db, xTableName_, QStringLiteral(".deft"))) campiAreaUT = def->CampiAreaUT();
  // With no database or no definition for the table the list stays empty, and the user area is
  // switched off.
  SetCampiAreaUT(campiAreaUT);
  SetAreaUtente(!campiAreaUT.isEmpty());
  // Stored last: if reading the descriptor for a new table or cache throws, the next call still
  // sees a difference and reads it again.
  areaUTLetta_ = true;
  areaUTCache_ = cache;
  areaUTGenerazione_ = generazione;
  areaUTTabella_ = xTableName_;
}

void TXClientTable::RipristinaCampiReadOnly() {
  for (TXField* field : Fields()) field->SetReadOnly(false);
}

void TXClientTable::SetActive(bool value) {
  if (value && !Active()) {
    if (xTableName_.isEmpty())
      throw XException(
          QStringLiteral("Impossibile utilizzare un oggetto TXClientTable senza impostare la proprietà XTableName!"));
    // An internal open has already composed its own text and key; replacing them here would lose
    // the search in progress.
    if (!xInternalOpen_) {
      // When xWhereVuoto_ is empty the command text stays as last set.
      if (!xWhereVuoto_.isEmpty())
        SetCommandText(QStringLiteral("SELECT * FROM ") + xTableName_ + QStringLiteral(" WHERE ") + xWhereVuoto_);
      // An open from outside says nothing about which row is meant, so edits and deletes are
      // refused until the next Locate.
      located_ = false;
      campiChiave_.clear();
      valoriChiave_.clear();
    }
  }
  TXClientDataSet::SetActive(value);
}

// On a closed table this is just an open, and SetActive forgets the key itself. On an open one a
// pending insert or edit is cancelled before the rows go, and the key is forgotten here.
void TXClientTable::Svuota() {
  if (!Active()) {
    Open();
    return;
  }
  if (State() == dsInsert || State() == dsEdit) Cancel();
  EmptyDataSet();
  located_ = false;
  campiChiave_.clear();
  valoriChiave_.clear();
  lastStatement_.clear();
}

// The flag does two things while it is up: SetActive leaves the text and key alone, and
// CheckNavigation lets moves through. It must come down on the error path too, or both exceptions
// would outlast this open.
void TXClientTable::ApriInterno(const QString& sql) {
  xInternalOpen_ = true;
  try {
    Close();
    SetCommandText(sql);
    Open();
  } catch (...) {
    xInternalOpen_ = false;
    throw;
  }
  xInternalOpen_ = false;
}

// Tries to run the current select again in place, with new parameter values, instead of closing
// and opening. False means that a real reopen is needed, and TrovaRecord then does it, setting the
// parameters again.
bool TXClientTable::RileggiStessoTesto(const QString& sql, const QHash<QString, QVariant>& params) {
  if (!Active() || State() != dsBrowse || IsClone()) return false;
  // Searches by bound keys keep one text: looking for CODICE 5 and then 7 both give "WHERE CODICE
  // = :XK0", and only the value differs.
  if (sql != CommandText()) return false;
  // A reopen fires the open and close events: with anyone watching, it stays.
  if (BeforeOpen || AfterOpen || BeforeClose || AfterClose) return false;
  TDataEvents& events = DataEvents();
  if (events.BeforeOpen().Count() || events.AfterOpen().Count() || events.BeforeClose().Count() ||
      events.AfterClose().Count())
    return false;
  TXDatabase* db = Database();
  // With the dictionary in use the fields were set up from its descriptors: another cache, or a
  // newer generation of the same one, calls for a reopen that sets them up again.
  if (!db || (UsaDizionario() && (dizionarioAperto_ != &DescrittoriCacheOf(*db) ||
                                  generazioneAperta_ != DescrittoriCacheOf(*db).Generation())))
    return false;
  xInternalOpen_ = true;
  bool done = false;
  try {
    // Names without a matching parameter in the statement are passed over.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
      if (TXParam* p = Params().FindParam(it.key())) p->SetValue(it.value());
    done = RileggiRighe();
  } catch (...) {
    xInternalOpen_ = false;
    // As a failed reopen: the table is left closed.
    try {
      Close();
    } catch (...) {
      // The reopen's own error is the one thrown on.
    }
    // The inner handler has ended by now, so this throws on the first error and not one raised by
    // Close.
    throw;
  }
  xInternalOpen_ = false;
  if (!done) return false;
  // As after a close and an open: the fields are writable, the first row is
  // the current one.
  RipristinaCampiReadOnly();
  if (!IsEmpty()) DoAfterScroll();
  return true;
}

// Only browsing is refused. During an insert or edit, on a closed table, or while an internal open
// or reread is running, the call goes on to the base class.
void TXClientTable::CheckNavigation(const char* method) const {
  if (State() == dsBrowse && !xInternalOpen_)
    throw XException(QStringLiteral("Impossibile utilizzare il metodo %1 su un oggetto XClientTable!")
                         .arg(QString::fromLatin1(method)));
}

void TXClientTable::First() {
  CheckNavigation("First");
  TXClientDataSet::First();
}
void TXClientTable::Last() {
  CheckNavigation("Last");
  TXClientDataSet::Last();
}
void TXClientTable::Next() {
  CheckNavigation("Next");
  TXClientDataSet::Next();
}
void TXClientTable::Prior() {
  CheckNavigation("Prior");
  TXClientDataSet::Prior();
}

// The text carries marks such as ":K0" and not the values, which are dropped here. It is empty
// when no row is located.
QString TXClientTable::UltimoLocateWHERE() const {
  QHash<QString, QVariant> params;
  return located_ ? KeyWhere(params) : QString();
}

namespace {
// "XK0", "XK1", ...: the names of a locate's bound key values.
QString ParametroChiave(int i) {
  // The first 16 names are built once and then shared, so a usual search composes no strings for
  // them; from index 16 on each call builds its own.
  static const std::vector<QString> nomi = [] {
    std::vector<QString> v;
    for (int n = 0; n < 16; ++n) v.push_back(QStringLiteral("XK%1").arg(n));
    return v;
  }();
  return i >= 0 && i < int(nomi.size()) ? nomi[size_t(i)] : QStringLiteral("XK%1").arg(i);
}
}  // namespace

// Loads the row for a key and decides whether it is the one asked for. The steps depend on each
// other: field types are needed to bind or write the values, the select brings the rows, and the
// row is compared again in memory before the key is accepted.
bool TXClientTable::TrovaRecord(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  // Cleared before anything can throw, so a failed search leaves no row that could be edited or
  // deleted.
  located_ = false;
  // True only when this call is the one that disables the controls. Locate and Lookup have done so
  // already, and then it is they who enable them again.
  const bool disabled = !ControlsDisabled();
  if (disabled) DisableControls();
  try {
    // locateTesto_ is filled only by a search whose keys were all bound, so a non-empty one holds
    // no literal values and can serve another key.
    const bool stesseChiavi = !locateTesto_.isEmpty() && keyFields == locateChiavi_ && xTableName_ == locateTabella_;
    campiChiave_ = stesseChiavi ? locateCampi_ : XSplitKeyFields(keyFields);
    valoriChiave_ = XKeyValuesFor(int(campiChiave_.size()), keyValues);
    // The field types come from the table's structure.
    if (!Active())
      ApriInterno(QStringLiteral("SELECT * FROM ") + xTableName_ + QStringLiteral(" WHERE ") +
                  (xWhereVuoto_.isEmpty() ? QStringLiteral("1 = 0") : xWhereVuoto_));
    std::vector<TXField*> fields;
    for (const QString& name : campiChiave_) fields.push_back(FieldByName(name));
    const XSqlDialect& dialect = Database() ? Database()->Dialect() : XSqlDialect::ForKind(tdbSconosciuto);
    // Texts and whole numbers are bound: the statement's text stays the same
    // from one key to the next, and stays prepared on the connection.
    QHash<QString, QVariant> params;
    std::vector<bool> legati(size_t(campiChiave_.size()));
    bool tuttiLegati = true;
    for (int i = 0; i < campiChiave_.size(); ++i) {
      QVariant bound;
      // With ParamCheck off no key is bound; that key, like one XKeyBoundValue declines, is
      // written into the text by XKeyCondition further down.
      legati[size_t(i)] = ParamCheck() && XKeyBoundValue(fields[size_t(i)], valoriChiave_[i], bound);
      if (legati[size_t(i)])
        params.insert(ParametroChiave(i), bound);
      else
        tuttiLegati = false;
    }
    const QStringList lines{QStringLiteral("SELECT *"), QStringLiteral("FROM ") + xTableName_};
    QString sql;
    // The saved text has a mark for every key, so it fits only if every value of this search can
    // be bound too.
    if (stesseChiavi && tuttiLegati) {
      sql = locateTesto_;
    } else {
      QStringList parts;
      for (int i = 0; i < campiChiave_.size(); ++i) {
        if (legati[size_t(i)]) {
          // Keys ANNO and NUMERO, both bound, end up as "WHERE ANNO = :XK0 AND NUMERO = :XK1". The
          // number is the key's position, the same one used when params was filled.
          parts << campiChiave_[i] + QStringLiteral(" = :") + ParametroChiave(i);
        } else {
          const QString c = XKeyCondition(dialect, campiChiave_[i], fields[size_t(i)], valoriChiave_[i]);
          // An empty condition adds nothing. If none is left the select has no WHERE and reads the
          // whole table.
          if (!c.isEmpty()) parts << c;
        }
      }
      const QString condition = parts.join(QStringLiteral(" AND "));
      QStringList all = lines;
      if (!condition.isEmpty()) all << QStringLiteral("WHERE ") + condition;
      sql = all.join(xdata::kCR);
      locateChiavi_ = keyFields;
      locateCampi_ = campiChiave_;
      locateTabella_ = xTableName_;
      // A text with a literal in it holds for one set of values only, so it is not kept and the
      // next search composes its own.
      locateTesto_ = tuttiLegati && !campiChiave_.isEmpty() ? sql : QString();
    }
    if (!RileggiStessoTesto(sql, params)) {
      // The steps of ApriInterno with the parameters in between: they are set after the text whose
      // marks they fill and before Open runs it.
      xInternalOpen_ = true;
      try {
        Close();
        SetCommandText(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
          if (TXParam* p = Params().FindParam(it.key())) p->SetValue(it.value());
        Open();
      } catch (...) {
        xInternalOpen_ = false;
        throw;
      }
      xInternalOpen_ = false;
    }
    // A key must point to one row, because the later UPDATE or DELETE uses it as its condition.
    // The throw leaves located_ false.
    if (RecordCount() > 1) {
      // The message shows the statement with its values written in.
      QStringList shown{lines[0], lines[1]};
      std::vector<TXField*> riaperti;  // the reopened table has new fields
      for (const QString& name : campiChiave_) riaperti.push_back(FieldByName(name));
      const QString literal = XKeyConditions(dialect, campiChiave_, riaperti, valoriChiave_);
      if (!literal.isEmpty()) shown << QStringLiteral("WHERE ") + literal;
      throw XException(QStringLiteral("E' stato trovato più di un record in un istruzione TXClientTable.Locate!") +
                       xdata::kCR + xdata::kCR + shown.join(xdata::kCR));
    }
    bool found = false;
    if (RecordCount() == 1) {
      fields.clear();
      for (const QString& name : campiChiave_) fields.push_back(FieldByName(name));
      // The database may compare texts more loosely than asked, for example by ignoring case, so
      // the row is compared again here. Case is ignored only with loCaseInsensitive.
      found = XRowMatchesKeys(fields, valoriChiave_, options.testFlag(loCaseInsensitive));
    }
    // Without key fields no condition could find the row again.
    located_ = found && !campiChiave_.isEmpty();
    if (disabled) EnableControls();
    return found;
  } catch (...) {
    if (disabled) EnableControls();
    throw;
  }
}

// The scroll is announced before the search, whatever its outcome, but its end only when a row is
// found. Both exits balance DisableControls, even if an event handler throws.
bool TXClientTable::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  DisableControls();
  try {
    DoBeforeScroll();
    const bool found = TrovaRecord(keyFields, keyValues, options);
    if (found) DoAfterScroll();
    EnableControls();
    return found;
  } catch (...) {
    EnableControls();
    throw;
  }
}

// This is not a look aside: TrovaRecord replaces the loaded row and the remembered key just as
// Locate does. The result is an empty variant when no row matches, and letter case counts because
// no options are passed.
QVariant TXClientTable::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  DisableControls();
  try {
    QVariant result;
    if (TrovaRecord(keyFields, keyValues, {})) result = XResultValues(*this, resultFields);
    EnableControls();
    return result;
  } catch (...) {
    EnableControls();
    throw;
  }
}

// Takes the row from a statement of the caller and so spares a select. If AdottaRighe declines it,
// the statement is finished and an ordinary Locate is made with keyValues, which serve for nothing
// else.
bool TXClientTable::AdottaRiga(XSqlStatement& statement, const QString& keyFields, const QVariantList& keyValues) {
  if (State() == dsInsert || State() == dsEdit) Cancel();
  // The table must be open before it can take rows, so a closed one is first opened on the
  // condition for an empty table.
  if (!Active())
    ApriInterno(QStringLiteral("SELECT * FROM ") + xTableName_ + QStringLiteral(" WHERE ") +
                (xWhereVuoto_.isEmpty() ? QStringLiteral("1 = 0") : xWhereVuoto_));
  if (!AdottaRighe(statement)) {
    statement.Finish();
    return Locate(keyFields, QVariant(keyValues));
  }
  // The split names are kept, as a caller adopting row after row passes the same key fields.
  if (adottaChiavi_ != keyFields) {
    adottaCampi_ = XSplitKeyFields(keyFields);
    adottaChiavi_ = keyFields;
  }
  campiChiave_ = adottaCampi_;
  // The key is read from the adopted row itself, so it holds what the fields hold. A key name
  // without a field gets an invalid value, which KeyWhere turns into an IS NULL condition.
  valoriChiave_.clear();
  for (const QString& name : campiChiave_) {
    const TXField* field = FindField(name);
    valoriChiave_ << (field ? field->Value() : QVariant());
  }
  // Unlike TrovaRecord, several rows are no error here: the row is just not located, and the
  // answer is false.
  located_ = RecordCount() == 1 && !campiChiave_.isEmpty();
  return located_;
}

// --- writing the row back --------------------------------------------------------

QString TXClientTable::KeyWhere(QHash<QString, QVariant>& params) const {
  // Writes the condition for the remembered key and puts its values in params. Marks are numbered
  // by key position: for keys A (null number) and B (5) the text is "WHERE ( A IS NULL ) AND B =
  // :K1", with K1 = 5.
  QStringList parts;
  for (int i = 0; i < campiChiave_.size(); ++i) {
    const QString& name = campiChiave_[i];
    const QVariant value = i < valoriChiave_.size() ? valoriChiave_[i] : QVariant();
    const TXField* field = FindField(name);
    const bool text = field && XIsStringType(field->DataType());
    // In SQL a comparison with NULL is never true, so an empty key needs IS NULL. For texts NULL
    // and '' count as the same key, since an empty text may be stored either way.
    if (!value.isValid() || value.isNull() || (text && value.toString().isEmpty())) {
      parts << (text ? QStringLiteral("( %1 IS NULL OR %1 = '' )").arg(name)
                     : QStringLiteral("( %1 IS NULL )").arg(name));
      continue;
    }
    const QString param = QStringLiteral("K%1").arg(i);
    params.insert(param.toUpper(), value);
    parts << name + QStringLiteral(" = :") + param;
  }
  // Without key fields the text is empty and a statement using it would touch every row. That is
  // why located_ is set only when there is at least one key field, and why edits and deletes check
  // it first.
  return parts.isEmpty() ? QString() : QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND "));
}

namespace {

// The same writes repeat row after row: the statement stays prepared on its
// connection between them (a failed one is not kept).
template <class Bind>
int RunKept(TXDatabase& db, const QString& sql, TXDatabase::KeptPlace& place, Bind&& bind) {
  // The statement is taken out of the connection's store and owned here while it runs. If binding
  // or executing throws, it is destroyed with this pointer and not handed back.
  std::unique_ptr<XSqlStatement> statement = db.TakeStatement(sql, place);
  if (!statement) {
    statement = std::make_unique<XSqlStatement>(db);
    statement->Prepare(sql);
  }
  bind(*statement);
  statement->Execute();
  // Read before the statement is handed over, because after the move it no longer belongs to this
  // function.
  const int rows = statement->RowsAffected();
  db.KeepStatement(sql, std::move(statement), place);
  return rows;
}

}  // namespace

// Finds the slot of a text by the address of its buffer, without reading it. That works for
// insertSql_ and updateSql_, which keep their buffers from row to row; a text composed afresh,
// like that of a DELETE, takes the two slots in turn: 0, 1, 0.
TXDatabase::KeptPlace& TXClientTable::PostoIstruzione(const QString& sql) {
  for (TXDatabase::KeptPlace& p : postiIstruzioni_)
    if (p.sql.constData() == sql.constData() && p.sql.size() == sql.size()) return p;
  TXDatabase::KeptPlace& p = postiIstruzioni_[prossimoPosto_];
  prossimoPosto_ = (prossimoPosto_ + 1) % 2;
  return p;
}

int TXClientTable::Run(const QString& sql, const QHash<QString, QVariant>& params) {
  // Set before running, so after an error it still shows the statement that failed.
  lastStatement_ = sql;
  return RunKept(*Database(), sql, PostoIstruzione(sql), [&](XSqlStatement& s) { s.Bind(params); });
}

// The values must follow the order of the marks in the text, since no names go with them. The list
// is used up by the call.
int TXClientTable::RunPositional(const QString& sql, QVariantList&& values) {
  lastStatement_ = sql;
  return RunKept(*Database(), sql, PostoIstruzione(sql),
                 [&](XSqlStatement& s) { s.BindPositional(std::move(values)); });
}

// Makes the row just written the located one. Key fields chosen by an earlier Locate stay; with
// none, the primary key is used. The values are read again in either case, so an edit that changed
// the key is followed.
void TXClientTable::RememberKeyFromCurrentValues() {
  if (campiChiave_.isEmpty() && Database()) {
    // Row after row the same key: the catalogue is asked once per table and
    // connected life (on PostgreSQL, inside a transaction, three statements).
    TXDatabase& db = *Database();
    // An empty result is not trusted as kept: a table without a primary key is asked for again
    // each time.
    if (chiavePrimariaTabella_ != xTableName_ || chiavePrimariaSessione_ != db.SessionToken() ||
        chiavePrimaria_.isEmpty()) {
      chiavePrimaria_ = XPrimaryKeyColumns(db, db.NomeTabellaSemplice(xTableName_));
      chiavePrimariaTabella_ = xTableName_;
      chiavePrimariaSessione_ = db.SessionToken();
    }
    campiChiave_ = chiavePrimaria_;
  }
  valoriChiave_.clear();
  for (const QString& name : campiChiave_) {
    const TXField* field = FindField(name);
    valoriChiave_ << (field ? field->Value() : QVariant());
  }
  // With no key found the row stays unlocated, and editing it needs a Locate.
  located_ = !campiChiave_.isEmpty();
}

// The INSERT or UPDATE runs here, ahead of the dataset's own post, so an error from the database
// is thrown before the row is taken as posted.
void TXClientTable::DoBeforePost() {
  auto head = [this] { return QStringLiteral("Errore durante il salvataggio del record (Tabella: ") + Identity(); };
  if (State() != dsEdit && State() != dsInsert) throw XException(head() + QStringLiteral("): Stato non valido!"));
  if (State() == dsEdit && !located_)
    throw XException(head() + QStringLiteral("): non è stata eseguita nessuna istruzione \"Locate\"!"));
  // Called before the values are gathered, so what it changes in the fields is written too.
  TXClientDataSet::DoBeforePost();
  if (!Database()) return;
  if (State() == dsInsert) {
    const std::vector<TXField*>& written = CampiInserimento();
    const QString& insertSql = TestoInserimento(written);
    // Each mark once, in the fields' order: bound by position.
    QVariantList values;
    values.reserve(qsizetype(written.size()));
    for (TXField* field : written) values.append(WrittenValue(field));
    const int rows = RunPositional(insertSql, std::move(values));
    if (rows != 1) throw XException(QStringLiteral("Errore in inserimento dati: %1 Record(s) inseriti!").arg(rows));
  } else {
    std::vector<TXField*> changed;
    QVariantList values;
    for (TXField* field : Fields()) {
      // Calculated and look-up fields have no column to write to.
      if (!field->IsDataField() || IsRowVersion(field->FieldName())) continue;
      bool differs = true;
      try {
        differs = XCompareValues(field->OldValue(), field->Value()) != 0;
      } catch (...) {
        // Values that cannot be compared count as changed, so that no change is lost.
        differs = true;
      }
      if (!differs) continue;
      changed.push_back(field);
      values.append(WrittenValue(field));
    }
    if (changed.empty()) return;  // nothing changed: no statement
    // The key condition as KeyWhere writes it: an empty key is a condition
    // without a value.
    std::vector<signed char> shape;
    // Records the form KeyWhere gives each key: 0 with a value, 1 empty, 2 empty text. It must
    // stay in step with KeyWhere, because the saved text is reused on equal forms and only form 0
    // has a mark. Two changed fields with keys 7 and a null number give the forms 0, 1 and three
    // values: V0, V1 and 7.
    for (int k = 0; k < campiChiave_.size(); ++k) {
      const QVariant value = k < valoriChiave_.size() ? valoriChiave_[k] : QVariant();
      const TXField* field = FindField(campiChiave_[k]);
      const bool text = field && XIsStringType(field->DataType());
      const bool empty = !value.isValid() || value.isNull() || (text && value.toString().isEmpty());
      shape.push_back(empty ? (text ? 2 : 1) : 0);
      if (!empty) values.append(value);
    }
    // Row after row the same fields change: the text is composed again only
    // when they, their names, the key or the table changed.
    bool same = updateTabella_ == xTableName_ && changed == updateCampi_ && shape == updateForma_ &&
                updateChiavi_ == campiChiave_;
    // The same field objects may have been renamed, so the names are compared as well. The index
    // is in range because updateNomi_ was filled together with updateCampi_, which has just been
    // found equal.
    for (size_t k = 0; same && k < changed.size(); ++k) same = changed[k]->FieldName() == updateNomi_[qsizetype(k)];
    if (!same) {
      QStringList sets;
      updateNomi_.clear();
      for (size_t k = 0; k < changed.size(); ++k) {
        sets << changed[k]->FieldName() + QStringLiteral(" = :V%1").arg(k);
        updateNomi_ << changed[k]->FieldName();
      }
      // Only the text is wanted: the key values are already in the list, after those of the
      // changed fields.
      QHash<QString, QVariant> ignored;
      // For example, with DESCR and PREZZO changed and the key CODICE: "UPDATE ARTICOLI SET",
      // "DESCR = :V0,", "PREZZO = :V1", "WHERE CODICE = :K0", each on its own line.
      updateSql_ = QStringLiteral("UPDATE ") + xTableName_ + QStringLiteral(" SET") + xdata::kCR +
                   sets.join(QStringLiteral(",") + xdata::kCR) + xdata::kCR + KeyWhere(ignored);
      updateTabella_ = xTableName_;
      updateCampi_ = changed;
      updateForma_ = shape;
      updateChiavi_ = campiChiave_;
    }
    // The marks in order: the changed fields, then the keys with a value.
    const int rows = RunPositional(updateSql_, std::move(values));
    if (rows != 1) throw XException(QStringLiteral("Errore in aggiornamento dati: %1 Record(s) aggiornati!").arg(rows));
  }
  // The row just written can be written again without a new Locate.
  RememberKeyFromCurrentValues();
}

// The returned reference is to a member, which a later call may refill.
const std::vector<TXField*>& TXClientTable::CampiInserimento() {
  // Row after row the same fields: chosen again only when they or their
  // names changed.
  const std::vector<TXField*>& fields = Fields();
  bool same = fields == insertFonte_;
  for (size_t i = 0; same && i < fields.size(); ++i) {
    const QString& nome = fields[i]->FieldName();
    // Addresses are enough: the kept name shares its buffer, so that buffer cannot be freed or
    // changed in place for another text. An equal name in another buffer only costs a new choice.
    same = nome.constData() == insertNomiFonte_[i].constData() && nome.size() == insertNomiFonte_[i].size();
  }
  if (!same) {
    insertFonte_ = fields;
    insertNomiFonte_.clear();
    insertScritti_.clear();
    for (TXField* field : fields) {
      insertNomiFonte_.push_back(field->FieldName());
      if (field->IsDataField() && !IsRowVersion(field->FieldName())) insertScritti_.push_back(field);
    }
  }
  return insertScritti_;
}

// Returns the kept string itself, so its buffer stays the same from row to row, which is what
// PostoIstruzione recognizes. Fields A and B give "INSERT INTO T", "( A, B )", "VALUES( :V0, :V1
// )" on three lines.
const QString& TXClientTable::TestoInserimento(const std::vector<TXField*>& written) {
  // Insert after insert the same fields: the text is composed again only
  // when the fields, their names or the table changed.
  bool same = insertTabella_ == xTableName_ && written == insertCampi_;
  for (size_t i = 0; same && i < written.size(); ++i)
    same = StessoNome(written[i]->FieldName(), insertNomi_[qsizetype(i)]);
  if (!same) {
    QStringList names, marks;
    insertNomi_.clear();
    for (size_t i = 0; i < written.size(); ++i) {
      const QString param = QStringLiteral("V%1").arg(i);
      names << written[i]->FieldName();
      marks << QLatin1Char(':') + param;
      insertNomi_ << written[i]->FieldName();
    }
    insertSql_ = QStringLiteral("INSERT INTO ") + xTableName_ + xdata::kCR + QStringLiteral("( ") +
                 names.join(QStringLiteral(", ")) + QStringLiteral(" )") + xdata::kCR + QStringLiteral("VALUES( ") +
                 marks.join(QStringLiteral(", ")) + QStringLiteral(" )");
    insertCampi_ = written;
    insertTabella_ = xTableName_;
  }
  return insertSql_;
}

// For callers who still need their record: the other overload moves its argument into the table.
bool TXClientTable::InserisciRecord(const std::vector<QVariant>& record) {
  std::vector<QVariant> copia = record;
  return InserisciRecord(std::move(copia));
}

// Inserts a record without going through insert and post. False means that nothing was run and the
// ordinary way must be used; later failures throw. The record is moved only at AdottaRecord, once
// the database has taken the row.
bool TXClientTable::InserisciRecord(std::vector<QVariant>&& record) {
  if (!Database() || !PuoAdottareRecord()) return false;
  ControllaObbligatori(record);
  const std::vector<TXField*>& written = CampiInserimento();
  const QString& insertSql = TestoInserimento(written);
  // What WrittenValue gives for the same values held by the fields.
  QVariantList values;
  values.reserve(qsizetype(written.size()));
  for (TXField* field : written) {
    // The record is indexed by field number, not by position among the written fields, so it must
    // reach the highest FieldNo in use.
    const QVariant& v = record[size_t(field->FieldNo())];
    const TFieldType t = field->DataType();
    if (IsNumberType(t))
      values.append(v.isValid() ? v : QVariant(0));
    else if (XIsDateTimeType(t) || XIsMemoType(t))
      values.append(v);
    else
      values.append(v.isValid() ? v : QVariant(QString()));
  }
  const int rows = RunPositional(insertSql, std::move(values));
  if (rows != 1) throw XException(QStringLiteral("Errore in inserimento dati: %1 Record(s) inseriti!").arg(rows));
  // The row is in the database by now, so a refusal must throw: false would tell the caller that
  // nothing was inserted. The key is read after this step because the fields show the new row only
  // once it is adopted.
  if (!AdottaRecord(std::move(record)))
    throw XException(QStringLiteral("Riga di ") + xTableName_ + QStringLiteral(" non adottata!"));
  // The row just written can be written again without a new Locate.
  RememberKeyFromCurrentValues();
  return true;
}

// As for a post, the statement runs ahead of the dataset's own delete. After one row is deleted
// the key is forgotten, so another delete needs a new Locate.
void TXClientTable::DoBeforeDelete() {
  if (!located_)
    throw XException(QStringLiteral("Errore durante la cancellazione del record (Tabella: ") + Identity() +
                     QStringLiteral("): non è stata eseguita nessuna istruzione \"Locate\"!"));
  TXClientDataSet::DoBeforeDelete();
  if (!Database()) return;
  QHash<QString, QVariant> params;
  const QString sql = QStringLiteral("DELETE FROM ") + xTableName_ + xdata::kCR + KeyWhere(params);
  const int rows = Run(sql, params);
  if (rows != 1) throw XException(QStringLiteral("Errore in eliminazione dati: %1 Record(s) eliminati!").arg(rows));
  located_ = false;
}

// The log is merged before the base call, so whatever that call runs finds no change pending.
void TXClientTable::DoAfterPost() {
  // The row is in the database already: the change log keeps nothing to send.
  MergeChangeLog();
  TXClientDataSet::DoAfterPost();
}

void TXClientTable::DoAfterDelete() {
  MergeChangeLog();
  TXClientDataSet::DoAfterDelete();
}

// --- XRigaNuova ---------------------------------------------------------------------

bool XRigaNuova::Pronta(TXClientTable& t) {
  // Checks what may change between one row and the next. Anyone listening to these events expects
  // the ordinary insert and post, so one handler, on the table or among the shared events, is
  // enough to say no.
  if (!t.Active() || t.State() != dsBrowse || !t.Database() || !t.PuoAdottareRecord()) return false;
  if (t.BeforeInsert || t.AfterInsert || t.BeforePost || t.AfterPost || t.OnNewRecord || t.OnCalcFields ||
      t.BeforeCancel || t.AfterCancel || t.OnPostError)
    return false;
  TDataEvents& ev = DataEvents();
  return !(ev.BeforeInsert().Count() || ev.AfterInsert().Count() || ev.BeforePost().Count() || ev.AfterPost().Count() ||
           ev.BeforeCancel().Count() || ev.AfterCancel().Count());
}

// Adds to Pronta the checks on the fields, and should be asked before an XRigaNuova is built: the
// constructor takes the field numbers and classes as fit without testing them.
bool XRigaNuova::Possibile(TXClientTable& t) {
  if (!Pronta(t)) return false;
  for (TXField* f : t.Fields()) {
    if (!f->IsDataField()) return false;  // calculated and look-up fields
    if (f->OnChange || f->OnValidate || f->FieldNo() < 0) return false;
    const TFieldType type = f->DataType();
    const TXField::Classe classe = f->ClasseCampo();
    if (classe == TXField::Classe::DataOra) {
      // DataOra stores an empty date as null, which does not suit a table with its own empty date.
      if (t.UsesLocalEmptyDate()) return false;
    } else if (classe == TXField::Classe::Numero) {
    } else if (classe == TXField::Classe::Testo) {
      if (!XIsStringType(type)) return false;
    } else if (!XIsMemoType(type) && !IsRowVersion(f->FieldName())) {
      return false;
    }
  }
  return true;
}

// Works out once, for many rows, where each value goes and how it is converted. It keeps a
// reference to the table and pointers to its fields, so the table must outlive it, and Valida
// tells whether the fields are still the same.
XRigaNuova::XRigaNuova(TXClientTable& t) : table_(t) {
  size_t size = 0;
  for (TXField* f : t.Fields()) {
    campi_.push_back(f);
    // The record has a slot up to the highest field number: numbers 0, 1 and 4 need 5 slots.
    size = std::max(size, size_t(f->FieldNo() + 1));
  }
  std::vector<TXField*> contatori;
  iniziale_ = t.RecordIniziale(contatori);
  iniziale_.resize(size);
  for (TXField* f : t.Fields()) {
    Colonna_ c;
    c.campo = f;
    c.numero = f->FieldNo();
    const TXField::Classe classe = f->ClasseCampo();
    if (classe == TXField::Classe::DataOra) {
      c.tipo = Tipo::DataOra;
    } else if (classe == TXField::Classe::Numero) {
      auto* n = static_cast<TXNumericField*>(f);
      if (n->TipoNumero() == tnSmallint || n->TipoNumero() == tnInteger) {
        c.tipo = Tipo::Intero;
      } else {
        c.tipo = Tipo::Decimale;
        c.bcd = n->TipoNumero() == tnBcd;
      }
      // Without a display format decimals are rounded as if six places were shown.
      c.formato = f->DisplayFormat().isEmpty() ? QStringLiteral("0.000000") : f->DisplayFormat();
    } else if (classe == TXField::Classe::Testo) {
      c.tipo = Tipo::Testo;
      c.lunghezza = f->Size();
      c.regola = t.RegolaTestoCampo(f);
    } else {
      c.tipo = Tipo::Altro;  // a memo (or the row version): kept as given
    }
    // A column is the position in colonne_, while numero is the slot in the record; the two may
    // differ.
    const int column = int(colonne_.size());
    perNome_.insert(f->FieldName().toUpper(), column);
    // Remembers the counters that RecordIniziale reported, so Inizia can give each a new key.
    if (std::find(contatori.begin(), contatori.end(), f) != contatori.end()) contatori_.push_back(column);
    colonne_.push_back(std::move(c));
  }
}

// Compares the field objects by address and in order. False means the table has other fields now,
// so the pointers kept here must not be used.
bool XRigaNuova::Valida() const {
  const auto& fields = table_.Fields();
  if (fields.size() != campi_.size()) return false;
  size_t i = 0;
  for (TXField* f : fields)
    if (f != campi_[i++]) return false;
  return true;
}

// The search ignores letter case and gives -1 for an unknown name. The setters take -1 as nothing
// to do, so a column the table lacks can be filled without a test.
int XRigaNuova::Colonna(QLatin1StringView name) const { return perNome_.value(QString(name).toUpper(), -1); }

// Must come before the setters for every row, since Scrivi gives the record away. The initial
// values are copied, and each counter then draws its new key through Intero, which fits it to the
// column's type.
void XRigaNuova::Inizia() {
  record_ = iniziale_;
  for (int c : contatori_) Intero(c, table_.PrelevaChiaveNuova());
}

void XRigaNuova::Testo(int column, const QString& value) {
  if (column < 0) return;
  const Colonna_& c = colonne_[size_t(column)];
  QVariant& v = record_[size_t(c.numero)];
  switch (c.tipo) {
    case Tipo::Testo: {
      QString s = value;
      // Cut first and then passed through the rule: with a length of 5, "ABCDEFG" reaches it as
      // "ABCDE". A length of 0 sets no limit.
      if (c.lunghezza > 0 && s.size() > c.lunghezza) s.truncate(c.lunghezza);
      v = table_.ApplicaRegolaTesto(c.regola, c.campo, std::move(s));
      return;
    }
    case Tipo::Altro: v = value; return;
    default: throw XException(QStringLiteral("Il campo '%1' non è di testo").arg(c.campo->FieldName()));
  }
}

// The column's type decides the stored form: a decimal column goes through Numero for its
// rounding, and a text column gets the digits through Testo, with its length and rule.
void XRigaNuova::Intero(int column, int value) {
  if (column < 0) return;
  const Colonna_& c = colonne_[size_t(column)];
  QVariant& v = record_[size_t(c.numero)];
  switch (c.tipo) {
    case Tipo::Intero: v = QVariant(value); return;
    case Tipo::Decimale: Numero(column, value); return;
    case Tipo::Testo: Testo(column, QString::number(value)); return;
    case Tipo::DataOra:
    case Tipo::Altro: throw XException(QStringLiteral("Il campo '%1' non è numerico").arg(c.campo->FieldName()));
  }
}

void XRigaNuova::Numero(int column, long double value) {
  if (column < 0) return;
  const Colonna_& c = colonne_[size_t(column)];
  QVariant& v = record_[size_t(c.numero)];
  switch (c.tipo) {
    case Tipo::Intero: {
      // Rounds to the nearest whole number and, in the default rounding mode, halves to the even
      // one: 2.5 gives 2 and 3.5 gives 4.
      const long double r = std::nearbyintl(value);
      v = QVariant(int(r));
      return;
    }
    case Tipo::Decimale:
      // A BCD column is first brought to four decimals, so 1.23456 becomes 1.2346 before the
      // display format rounds it in turn.
      if (c.bcd) value = XRoundDecimals(value, 4);
      v = XVariantFromFloat(ArrotondaFormato(c.formato, value));
      return;
    default: throw XException(QStringLiteral("Il campo '%1' non è numerico").arg(c.campo->FieldName()));
  }
}

void XRigaNuova::DataOra(int column, const QDateTime& value) {
  if (column < 0) return;
  const Colonna_& c = colonne_[size_t(column)];
  if (c.tipo != Tipo::DataOra)
    throw XException(QStringLiteral("Il campo '%1' non è una data").arg(c.campo->FieldName()));
  static const QDate kZeroDate(1899, 12, 30);
  // Midnight of 30 December 1899 is the zero of Delphi dates and stands for no date, so it is
  // stored as null. The same day at 08:30 is a time alone and is kept.
  const bool zero = !value.isValid() || (value.date() == kZeroDate && value.time().msecsSinceStartOfDay() == 0);
  record_[size_t(c.numero)] = zero ? QVariant() : QVariant(XWallClock(value));
}

// Empty depends on the type: texts become '' and numbers 0, while dates and memos become null. The
// text is stored directly, without the rule Testo applies.
void XRigaNuova::Vuoto(int column) {
  if (column < 0) return;
  const Colonna_& c = colonne_[size_t(column)];
  QVariant& v = record_[size_t(c.numero)];
  switch (c.tipo) {
    case Tipo::Testo: v = QStringLiteral(""); return;
    case Tipo::Intero: v = QVariant(0); return;
    case Tipo::Decimale: v = XVariantFromFloat(0); return;
    case Tipo::DataOra:
    case Tipo::Altro: v = QVariant(); return;
  }
}

// Needs a real column: -1 is not tested here, as it is in ValoreIntero. The reference holds only
// until the record is changed or written.
const QVariant& XRigaNuova::Valore(int column) const {
  static const QVariant kVuoto;
  const size_t at = size_t(colonne_[size_t(column)].numero);
  return at < record_.size() ? record_[at] : kVuoto;  // empty once written
}

// An unknown column, a null and a text that is no number all give 0, so the caller cannot tell
// them from a stored 0.
int XRigaNuova::ValoreIntero(int column) const {
  if (column < 0) return 0;
  const QVariant& v = Valore(column);
  return v.isValid() ? v.toInt() : 0;
}

void XRigaNuova::Scrivi() {
  // The record goes into the table's store: Inizia makes the next one.
  if (!table_.InserisciRecord(std::move(record_)))
    throw XException(QStringLiteral("Impossibile inserire la riga di ") + table_.XTableName() + QStringLiteral("!"));
}
