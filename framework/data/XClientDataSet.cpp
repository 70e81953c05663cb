/*
 * Implements an editable dataset over free SQL whose behaviour is steered by the data dictionary
 * of the tables in that SQL. Text set from the template reaches the inner dataset through
 * SetCommandText; opening then loads the dictionary, which supplies labels, limits and locks on
 * non-editable fields. Dictionary questions about one field go through DefinizioneCampo, whose
 * cached answers are dropped whenever InizializzaDizionario reloads. A new record gets prepared
 * defaults in InternalInitRecord, each value passes the rules of SetFieldData, and InternalPost
 * checks the required fields. RecordIniziale, PrelevaChiaveNuova and ControllaObbligatori offer
 * the same defaults, keys and checks to code that writes plain rows.
 */
#include "framework/data/XClientDataSet.h"

#include "framework/data/XNotifier.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Rules.h"

#include <algorithm>
#include <cstdlib>

// Parameters are applied one after the other over the whole text, so a value that contains the
// placeholder of a later parameter is still expanded when that one's turn comes.
QString XSostituisciParametriTesto(const QString& text, const QList<QPair<QString, QString>>& parametri) {
  QString out = text;
  for (const auto& [name, value] : parametri) {
    const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
    qsizetype from = 0;
    for (;;) {
      const qsizetype at = out.indexOf(placeholder, from, Qt::CaseInsensitive);
      if (at < 0) break;
      out.replace(at, placeholder.size(), value);
      // With "{A}-{A}" and the value "{A}1", the first replacement gives "{A}1-{A}" and the search
      // resumes at 4, finding the second placeholder at 5. Restarting from 0 would find the
      // inserted "{A}" again and never end.
      from = at + value.size();  // never inside the inserted value
    }
  }
  return out;
}

TXClientDataSet::TXClientDataSet(QObject* owner) : TXDataSet(owner) {}

// commandText_ keeps the line breaks while the inner dataset gets the flattened text, where "\r\n"
// becomes two blanks. Assigning the same text returns at once and leaves an open dataset open; a
// different text closes it first.
void TXClientDataSet::SetCommandText(const QString& text) {
  if (text == commandText_) return;
  commandText_ = text;
  QString flat = text;
  flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  if (Active()) Close();
  IDataSet()->SetCommandText(flat);
}

// Setting a known name again replaces its value in place, so the parameter keeps its position and
// with it its turn in the substitution.
void TXClientDataSet::ImpostaParametro(const QString& parametro, const QString& valore) {
  const QString name = parametro.toUpper();
  for (auto& p : parametri_) {
    if (p.first == name) {
      p.second = valore;
      return;
    }
  }
  parametri_.append({name, valore});
}

void TXClientDataSet::ImpostaSQL(const QString& where, const QString& orderBy) {
  if (Active()) throw EDBClient(QStringLiteral("Impossibile impostare l'SQL per una tabella aperta!"));
  // Parameters are replaced on the joined text, which is split again afterwards, so a value with
  // line breaks yields separate lines for the WHERE and ORDER BY step. The template in xsql_ is
  // left untouched, so the call can be repeated with other conditions while the dataset is closed.
  const QString text = XSostituisciParametriTesto(xsql_.join(QLatin1Char('\n')), parametri_);
  QStringList righe;
  ApplicaWhereOrderBy(text.split(QLatin1Char('\n')), righe, where, orderBy);
  SetCommandText(righe.join(QLatin1Char('\n')));
}

// The counter belongs to nomeTabella_, the main table found when the dictionary analysed the SQL.
// Without a connection the answer is 1.
int TXClientDataSet::GetContatore() {
  if (!Active()) throw EDBClient(QStringLiteral("Impossibile ricavare il contatore: l'oggetto non è attivo."));
  if (TXDatabase* db = Database()) return db->GetContatore(nomeTabella_);
  return 1;
}

// The values may include fields that are locked outside insertion, so the locks are lifted for the
// call. They are put back on both the normal and the failing path; a path that skipped this would
// leave those fields editable.
void TXClientDataSet::AppendRecord(const QVariantList& values) {
  RipristinaCampiReadOnly();
  try {
    TXDataSet::AppendRecord(values);
  } catch (...) {
    ImpostaCampiReadOnly(false);
    throw;
  }
  ImpostaCampiReadOnly(false);
}

void TXClientDataSet::InsertRecord(const QVariantList& values) {
  RipristinaCampiReadOnly();
  try {
    TXDataSet::InsertRecord(values);
  } catch (...) {
    ImpostaCampiReadOnly(false);
    throw;
  }
  ImpostaCampiReadOnly(false);
}

// --- dictionary

void TXClientDataSet::InizializzaDizionario(bool tuttiICampi) {
  // With the dictionary switched off nothing is loaded here, and whatever relies on campi_ works
  // with what it already holds.
  if (!usaDizionario_) return;
  const QString& current = IDataSet()->CommandText();
  // The common case, without normalising: the same text (most often the
  // very string seen last, known without comparing its characters).
  if (inizializzata_ && !tuttiICampi &&
      ((current.constData() == lastText_.constData() && current.size() == lastText_.size()) || current == lastText_)) {
    return;
  }
  const QString text = current;
  const QString normalised = TestoSenzaWhereOrderBy(text);
  // Keeping this copy shares the character data with the command text, which is what lets the
  // pointer test above succeed on the next call.
  lastText_ = text;
  // Only the text without WHERE and ORDER BY decides here, so a query that differs just in its
  // conditions keeps the dictionary already loaded.
  if (inizializzata_ && !tuttiICampi && normalised == saveCommand_) return;
  dbUsaMaiuscole_ = umNessuno;
  campi_.ClearFields();
  // Both hashes hold pointers to definitions owned by campi_, so they must be emptied together
  // with it. The prepared defaults derive from the same definitions and are marked stale too.
  definizioni_.clear();
  definizioniCampi_.clear();
  valoriInizialiPronti_ = false;
  TXDatabase* db = Database();
  // On a first call this leaves inizializzata_ false, so later calls try again until a connection
  // is there.
  if (!db) return;
  dbUsaMaiuscole_ = db->UsoMaiuscole();
  if (!inizializzata_ || saveCommand_ != text) {
    campi_.AnalizzaSQL(*db, text);
    nomeTabella_ = campi_.TabellaPrincipale();
  }
  if (tuttiICampi) campi_.Fill(*db, *this, false);
  inizializzata_ = true;
  saveCommand_ = normalised;
}

// Answers from the filled map when there is one, otherwise resolves the name to a table and column
// and reads that definition. Null means the dictionary does not know the field, and callers must
// allow for it.
const TXRigoTabDef* TXClientDataSet::DefinizioneCampo(const QString& campo) {
  InizializzaDizionario(false);
  if (!campi_.IsEmpty()) {
    // By the name as asked: the map itself wants it in upper case, a copy
    // at every write.
    if (const auto it = definizioniCampi_.constFind(campo); it != definizioniCampi_.cend()) return it.value();
    const TXRigoTabDef* d = campi_.Find(campo);
    // A null result is stored as well, so a field unknown to the dictionary is searched for only
    // once.
    definizioniCampi_.insert(campo, d);
    return d;
  }
  TXDatabase* db = Database();
  if (!db) return nullptr;
  // The answer holds while the map, the connection's cache and what that
  // cache has read stay the same (the definitions found stay alive in campi_).
  const TXDescrittoriCache& cache = DescrittoriCacheOf(*db);
  if (definizioniCache_ != &cache || definizioniGenerazione_ != cache.Generation()) {
    definizioni_.clear();
    definizioniCache_ = &cache;
    definizioniGenerazione_ = cache.Generation();
  }
  // By the name as asked (callers pass the field's own name string).
  const QString& key = campo;
  if (const auto it = definizioni_.constFind(key); it != definizioni_.cend()) return it.value();
  QString table, column;
  const TXRigoTabDef* d =
      campi_.ResolveName(*db, campo, table, column) ? campi_.Definition(*db, table, column) : nullptr;
  definizioni_.insert(key, d);
  return d;
}

bool TXClientDataSet::CheckCampoModificabile(const QString& campo) {
  const TXRigoTabDef* d = DefinizioneCampo(campo);
  // A field without a definition counts as editable.
  return d ? d->Modificabile() : true;
}

void TXClientDataSet::GetMinMaxCampo(const QString& campo, QString& min, QString& max) {
  const TXRigoTabDef* d = DefinizioneCampo(campo);
  min.clear();
  max.clear();
  // A range counts only when both ends are defined: a minimum of "1" with an empty maximum returns
  // two empty strings.
  if (!d || d->ValoreMin().isEmpty() || d->ValoreMax().isEmpty()) return;
  min = d->ValoreMin();
  max = d->ValoreMax();
}

// This and the following getters pass the definition on even when it is null, so the answer for a
// field outside the dictionary is chosen by the xdizionario functions.
QString TXClientDataSet::GetCaptionCampo(const QString& campo) {
  return xdizionario::Caption(DefinizioneCampo(campo), FindField(campo), campo);
}
QString TXClientDataSet::GetHelpCampo(const QString& campo) { return xdizionario::Help(DefinizioneCampo(campo)); }
QString TXClientDataSet::GetDefaultCampo(const QString& campo) { return xdizionario::Default(DefinizioneCampo(campo)); }
int TXClientDataSet::GetAttributoCampo(const QString& campo, TAttributoCampo tipoAttributo, int& sResult) {
  return xdizionario::Attributo(DefinizioneCampo(campo), tipoAttributo, sResult);
}
QString TXClientDataSet::GetManutenzioneCampo(const QString& campo, const QString& manutenzione) {
  return xdizionario::Manutenzione(DefinizioneCampo(campo), manutenzione);
}
QString TXClientDataSet::GetListaValori(const QString& campo) {
  return xdizionario::ListaValori(DefinizioneCampo(campo));
}
QString TXClientDataSet::GetAssociazioneCampi(const QString& campo) {
  return xdizionario::AssociazioneCampi(DefinizioneCampo(campo));
}
QString TXClientDataSet::GetDescrittoreRicerca(const QString& campo) {
  return xdizionario::DescrittoreRicerca(DefinizioneCampo(campo));
}

// --- read-only locking

void TXClientDataSet::ImpostaCampiReadOnly(bool memorizza) {
  // Locks the fields the dictionary marks as non-editable. With memorizza true it first notes in
  // campiRO_ those that were already read-only, so that RipristinaCampiReadOnly can tell them from
  // the ones locked here.
  InizializzaDizionario(false);
  for (const auto& [name, d] : campi_.DefinedFields()) {
    if (d->Modificabile()) continue;
    TXField* f = FindField(name);
    if (!f) continue;
    if (memorizza && f->ReadOnly() && !campiRO_.contains(name, Qt::CaseInsensitive)) campiRO_.append(name);
    f->SetReadOnly(true);
  }
}

void TXClientDataSet::RipristinaCampiReadOnly() {
  for (const auto& [name, d] : campi_.DefinedFields()) {
    if (d->Modificabile()) continue;
    // A field goes back to read-only only if it was so before the first lock; the others become
    // writable.
    if (TXField* f = FindField(name)) f->SetReadOnly(campiRO_.contains(name, Qt::CaseInsensitive));
  }
}

void TXClientDataSet::DataEvent(TDataEvent event, qintptr info) {
  TXDataSet::DataEvent(event, info);
  // Events that leave the state unchanged do nothing here. lastState_ is updated before the locks
  // change, so an event raised meanwhile in the same state is not handled twice.
  if (State() != lastState_) {
    lastState_ = State();
    if (lastState_ == dsInsert) {
      RipristinaCampiReadOnly();
    } else if (lastState_ == dsBrowse || lastState_ == dsEdit) {
      ImpostaCampiReadOnly(false);
    }
  }
}

// --- opening and closing

void TXClientDataSet::DoBeforeOpen() {
  // The option is cleared at every opening, so setting it beforehand has no effect.
  SetOptions(Options() & ~TProviderOptions(poFetchBlobsOnDemand));
  TXDataSet::DoBeforeOpen();
}

void TXClientDataSet::InternalOpen() {
  // A read-only connection forces the dataset read-only before it opens; a writable one leaves the
  // setting as it was.
  if (TXDatabase* db = Database(); db && db->ReadOnly()) SetReadOnly(true);
  valoriInizialiPronti_ = false;
  TXDataSet::InternalOpen();
  if (IsClone()) return;
  // The order matters: the old list of read-only fields is emptied, the dictionary is loaded for
  // labels and limits to read, and the locking comes last because it records each field's state
  // before changing it.
  campiRO_.clear();
  InizializzaDizionario(true);
  ControllaDimensioniCampi();
  ImpostaEtichetteELimiti();
  ImpostaCampiReadOnly(true);
  // Any other state seen by the next DataEvent then counts as a change, so the locks are applied
  // again for it.
  lastState_ = dsOpening;
}

void TXClientDataSet::ImpostaEtichetteELimiti() {
  for (TXField* f : Fields()) {
    // Only a label still equal to the field name is replaced, so one set by the program survives.
    if (f->DisplayLabel() == f->FieldName()) {
      const QString caption = GetCaptionCampo(f->FieldName());
      if (!caption.isEmpty()) f->SetDisplayLabel(caption);
    }
    if (auto* n = dynamic_cast<TXNumericField*>(f)) {
      QString min, max;
      GetMinMaxCampo(f->FieldName(), min, max);
      long double v = 0;
      try {
        if (!min.isEmpty() && XTextToFloat(min, v)) n->SetMinValue(v);
        if (!max.isEmpty() && XTextToFloat(max, v)) n->SetMaxValue(v);
      } catch (...) {
        // A bound that does not read as a number leaves the field unbounded.
      }
    }
  }
}

void TXClientDataSet::InternalClose() {
  valoriInizialiPronti_ = false;
  // The entries hold raw field pointers, so they are dropped before the base class closes. The
  // original read-only flags are also put back first.
  valoriIniziali_.clear();
  RipristinaCampiReadOnly();
  TXDataSet::InternalClose();
  lastState_ = dsInactive;
}

// --- editing guards

void TXClientDataSet::DoBeforeInsert() {
  if (Options().testFlag(poDisableInserts)) Abort();
  TXDataSet::DoBeforeInsert();
}

void TXClientDataSet::InternalEdit() {
  if (Options().testFlag(poDisableEdits)) Abort();
  TXDataSet::InternalEdit();
}

void TXClientDataSet::InternalDelete() {
  if (Options().testFlag(poDisableDeletes)) Abort();
  // Unlike the provider option above, which stops the deletion silently, this setting tells the
  // user before aborting.
  if (!canDelete_) {
    DataWarningNotifier().Warning(QStringLiteral("Impossibile eliminare i record della tabella!"));
    Abort();
  }
  TXDataSet::InternalDelete();
}

// Turns each dictionary default into a typed entry once, so that appending a record need not parse
// text again. Fields with no definition, no field object or an unhandled type get no entry.
void TXClientDataSet::preparaValoriIniziali() {
  valoriIniziali_.clear();
  TXDatabase* db = Database();
  for (const TFieldDef& fd : FieldDefs()) {
    const TXRigoTabDef* d = DefinizioneCampo(fd.Name);
    if (!d) continue;
    TXField* f = FindField(fd.Name);
    if (!f) continue;
    const QString def = d->DefaultVal();
    ValoreIniziale v;
    v.campo = f;
    switch (fd.DataType) {
      case ftString: v.testo = def; break;
      // A wide string default is cut to the column size: "ABCDE" in a field of size 3 becomes
      // "ABC". A size of 0 means no cut.
      case ftWideString: v.testo = fd.Size > 0 ? def.left(fd.Size) : def; break;
      case ftSmallint:
      case ftInteger:
      case ftLargeint:
        // "+++" asks for a counter key, which needs a connection; without one the field starts at
        // 0. Other text is read as a whole number, so " 5 " gives 5 and "abc" gives 0.
        if (def == QLatin1String("+++")) {
          v.tipo = db ? ValoreIniziale::Contatore : ValoreIniziale::Intero;
        } else {
          bool ok = false;
          const int n = def.trimmed().toInt(&ok);
          v.tipo = ValoreIniziale::Intero;
          v.intero = ok ? n : 0;
        }
        break;
      case ftFloat:
      case ftCurrency:
      case ftBCD:
      case ftFMTBcd: {
        long double n = 0;
        if (def.trimmed().isEmpty() || !XTextToFloat(VirgolaInPunto(def), n)) n = 0;
        v.tipo = ValoreIniziale::Numero;
        v.numero = n;
        break;
      }
      case ftDateTime:
      case ftTimeStamp:
      case ftDate:
        // An empty expression gives no date; the others follow the day.
        if (def.isEmpty()) continue;
        v.tipo = ValoreIniziale::Data;
        v.testo = def;
        break;
      case ftAutoInc:
        if (def != QLatin1String("+++") || !db) continue;
        v.tipo = ValoreIniziale::Contatore;
        break;
      default: continue;
    }
    valoriIniziali_.push_back(std::move(v));
  }
}

void TXClientDataSet::aggiornaValoriIniziali() {
  TXDatabase* db = Database();
  // The same definitions DefinizioneCampo would answer: rebuilt when the
  // dictionary, the connection, its descriptor cache or the fields change.
  InizializzaDizionario(false);
  const TXDescrittoriCache* cache = db ? &DescrittoriCacheOf(*db) : nullptr;
  const quint64 generazione = cache ? cache->Generation() : 0;
  if (!valoriInizialiPronti_ || valoriInizialiDb_ != db || valoriInizialiCache_ != cache ||
      valoriInizialiGenerazione_ != generazione || valoriInizialiCampi_ != FieldCount()) {
    // Cleared first so that an exception during the preparation leaves the list marked stale. The
    // cache generation was read before preparing, so if it moves meanwhile the next call rebuilds
    // the list.
    valoriInizialiPronti_ = false;
    preparaValoriIniziali();
    valoriInizialiDb_ = db;
    valoriInizialiCache_ = cache;
    valoriInizialiGenerazione_ = generazione;
    valoriInizialiCampi_ = FieldCount();
    valoriInizialiPronti_ = true;
  }
}

void TXClientDataSet::InternalInitRecord() {
  TXDataSet::InternalInitRecord();
  TXDatabase* db = Database();
  aggiornaValoriIniziali();
  for (ValoreIniziale& v : valoriIniziali_) {
    // Fast path for a constant already stored once. If the direct write is refused, the value goes
    // through the normal setter below.
    if (v.memorizzato.isValid() && StoreFieldValue(v.campo, v.memorizzato)) continue;
    switch (v.tipo) {
      case ValoreIniziale::Testo: v.campo->SetAsString(v.testo); break;
      case ValoreIniziale::Intero: v.campo->SetAsInteger(v.intero); break;
      case ValoreIniziale::Contatore:
        // The field stays null while RecordIniziale is collecting the defaults, so no key is used
        // up.
        if (senzaContatori_) break;
        // Keys of a table, drawn in blocks: never twice, gaps allowed.
        v.campo->SetAsInteger(db->PrelevaChiave(nomeTabella_, righePreviste_));
        // Counts down the announced rows: with 3 expected, successive records pass 3, 2 and 1, and
        // later ones pass 0.
        if (righePreviste_ > 0) --righePreviste_;
        break;
      case ValoreIniziale::Numero: v.campo->SetAsFloat(v.numero); break;
      case ValoreIniziale::Data: {
        // The expression is worked out for each record rather than kept as a date, since its
        // result can change with the day. An invalid result leaves the field as it is.
        const QDate date = CalcolaDataDefaultUtente(v.testo);
        if (date.isValid()) v.campo->SetAsDateTime(QDateTime(date, QTime(0, 0)));
        break;
      }
    }
    // Only values that are the same for every record are remembered; a counter or a date must be
    // produced anew each time.
    if ((v.tipo == ValoreIniziale::Testo && v.testo.isEmpty()) || v.tipo == ValoreIniziale::Intero ||
        (v.tipo == ValoreIniziale::Numero && v.numero == 0))
      v.memorizzato = GetFieldData(v.campo);
  }
}

void TXClientDataSet::InternalPost() {
  if (confermaSalvataggio_ &&
      !DataWarningNotifier().Question(QStringLiteral("Si desidera salvare le modifiche apportate al record?"), true)) {
    Abort();
  }
  InizializzaDizionario(false);
  for (const XDictionaryFields::Required& r : campi_.RequiredFields()) {
    const TXRigoTabDef* d = r.def;
    TXField* f = FindField(d->NomeCampo());
    // The field may appear in the query under another name than its column, so the name recorded
    // with the requirement is tried next. A required field absent from the dataset is not checked.
    if (!f) f = FindField(r.name);
    if (!f) continue;
    bool empty = false;
    try {
      if (XIsStringType(f->DataType())) {
        empty = f->AsString().trimmed().isEmpty();
      } else if (f->DataType() == ftDateTime || f->DataType() == ftTimeStamp) {
        empty = f->IsNull();
      }
    } catch (...) {
      empty = false;
    }
    if (empty) {
      throw EDBClient(QStringLiteral("Il campo \"") + f->DisplayLabel() +
                      QStringLiteral("\" non può contenere un valore nullo!"));
    }
  }
  TXDataSet::InternalPost();
}

// --- the field-value rules

void TXClientDataSet::SetFieldData(TXField* field, const QVariant& value) {
  // Fields that are not data fields skip the rules. For the others the kind decides: the zero date
  // becomes null, a null number becomes 0 and a null text becomes an empty string.
  if (!field->IsDataField()) {
    TXDataSet::SetFieldData(field, value);
    return;
  }
  InizializzaDizionario(false);
  const TXField::Classe classe = field->ClasseCampo();
  if (classe == TXField::Classe::DataOra) {
    // Only a date within a day of the zero date can be the same instant
    // (the comparison goes through the time zone).
    static const qint64 kZeroDay = QDate(1899, 12, 30).toJulianDay();
    const QDateTime when = value.isNull() ? QDateTime() : value.toDateTime();
    if (when.isValid() && std::abs(when.date().toJulianDay() - kZeroDay) <= 1 && when == XZeroDateTime()) {
      TXDataSet::SetFieldData(field, QVariant());
      return;
    }
    TXDataSet::SetFieldData(field, value);
    return;
  }
  auto* numeric = classe == TXField::Classe::Numero ? static_cast<TXNumericField*>(field) : nullptr;
  // Every decimal kind follows the float rule: our decimal columns are
  // NUMERIC on PostgreSQL and SQLite, where the original server had float.
  const bool floatKind = numeric ? !(numeric->TipoNumero() == tnSmallint || numeric->TipoNumero() == tnInteger)
                                 : XIsFloatType(field->DataType());
  const bool integerKind =
      numeric ? (numeric->TipoNumero() == tnSmallint || numeric->TipoNumero() == tnInteger)
              : (field->DataType() == ftSmallint || field->DataType() == ftInteger || field->DataType() == ftAutoInc);
  if (floatKind) {
    if (value.isNull()) {
      TXDataSet::SetFieldData(field, XVariantFromFloat(0));
      return;
    }
    // The display format governs the stored value too, not only what is shown; six decimals apply
    // when the field has none.
    const QString format = field->DisplayFormat().isEmpty() ? QStringLiteral("0.000000") : field->DisplayFormat();
    TXDataSet::SetFieldData(field, XVariantFromFloat(ArrotondaFormato(format, XVariantToFloat(value))));
    return;
  }
  if (integerKind) {
    TXDataSet::SetFieldData(field, value.isNull() ? QVariant(0) : value);
    return;
  }
  if (classe == TXField::Classe::Testo) {
    if (value.isNull()) {
      // A framework string field is never null.
      TXDataSet::SetFieldData(field, QStringLiteral(""));
      return;
    }
    TXDataSet::SetFieldData(field, ApplicaRegolaTesto(RegolaTestoCampo(field), field, value.toString()));
    return;
  }
  TXDataSet::SetFieldData(field, value);
}

TXClientDataSet::RegolaTesto TXClientDataSet::RegolaTestoCampo(TXField* field) {
  // Must come first, because it sets dbUsaMaiuscole_, which the upper-case rule below reads.
  InizializzaDizionario(false);
  RegolaTesto r;
  const TXRigoTabDef* d = DefinizioneCampo(field->FieldName());
  r.def = d;
  int column = 0;
  if (d && xdizionario::Attributo(d, acTipoNumero, column) == 1)
    r.cifre = field->Size() > 0 ? field->Size() : d->Lunghezza();
  r.maiuscole = VerificaAttributoCampo(int(dbUsaMaiuscole_), nullptr, d, field->FieldName());
  r.taglia = !DisableStringTrim() && !XConservaSpaziFinaliCampo(d, field->FieldName());
  return r;
}

// The steps run in a fixed order: cut at the first null character, zero fill, upper case,
// apostrophe check, trailing blanks. The check therefore sees the text in its final case but
// before the blanks are cut.
QString TXClientDataSet::ApplicaRegolaTesto(const RegolaTesto& r, TXField* field, QString text) {
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);
  if (r.cifre > 0) {
    const int number = InteroDaCifre(text, -1);
    // With a width of 5, "42" becomes "00042". The width is a minimum, so a longer number is not
    // shortened.
    if (number >= 0) text = QStringLiteral("%1").arg(number, r.cifre, 10, QLatin1Char('0'));
  }
  if (r.maiuscole) text = text.toUpper();
  ControllaApiciCampo(nullptr, r.def, field->FieldName(), text);
  if (r.taglia) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;  // at(): reading does not detach
    text.truncate(end);
  }
  return text;
}

std::vector<QVariant> TXClientDataSet::RecordIniziale(std::vector<TXField*>& contatori) {
  contatori.clear();
  aggiornaValoriIniziali();
  for (const ValoreIniziale& v : valoriIniziali_)
    if (v.tipo == ValoreIniziale::Contatore) contatori.push_back(v.campo);
  // The record as an append leaves it, without drawing a key; the append is
  // cancelled, so the current row stays.
  senzaContatori_ = true;
  size_t size = 0;
  // The vector must reach the highest field number: numbers 0, 1 and 4 give size 5, with 2 and 3
  // left null. A field numbered -1 adds nothing.
  for (TXField* f : Fields()) size = std::max(size, size_t(f->FieldNo() + 1));
  std::vector<QVariant> record(size);
  try {
    Append();
    for (TXField* f : Fields())
      if (f->IsDataField() && f->FieldNo() >= 0 && size_t(f->FieldNo()) < record.size())
        record[size_t(f->FieldNo())] = GetFieldData(f);
    Cancel();
  } catch (...) {
    // The flag must be reset on failure too, otherwise later records would get no counter keys.
    // Cancel is called only if the append had reached the insert state.
    senzaContatori_ = false;
    if (State() == dsInsert) Cancel();
    throw;
  }
  senzaContatori_ = false;
  return record;
}

// Shares righePreviste_ with InternalInitRecord, so keys drawn either way count against the same
// announced number of rows.
int TXClientDataSet::PrelevaChiaveNuova() {
  TXDatabase* db = Database();
  if (!db) throw EDBClient(QStringLiteral("Impossibile ricavare il contatore: l'oggetto non è attivo."));
  const int chiave = db->PrelevaChiave(nomeTabella_, righePreviste_);
  if (righePreviste_ > 0) --righePreviste_;
  return chiave;
}

void TXClientDataSet::ControllaObbligatori(const std::vector<QVariant>& record) {
  InizializzaDizionario(false);
  for (const XDictionaryFields::Required& r : campi_.RequiredFields()) {
    const TXRigoTabDef* d = r.def;
    TXField* f = FindField(d->NomeCampo());
    if (!f) f = FindField(r.name);
    // A field whose number falls outside the record is skipped, not reported as empty.
    if (!f || f->FieldNo() < 0 || size_t(f->FieldNo()) >= record.size()) continue;
    const QVariant& v = record[size_t(f->FieldNo())];
    bool empty = false;
    if (XIsStringType(f->DataType()))
      empty = v.toString().trimmed().isEmpty();
    else if (f->DataType() == ftDateTime || f->DataType() == ftTimeStamp)
      empty = v.isNull();
    if (empty)
      throw EDBClient(QStringLiteral("Il campo \"") + f->DisplayLabel() +
                      QStringLiteral("\" non può contenere un valore nullo!"));
  }
}

void TXClientDataSet::DisableControls() {
  // Only the outermost call saves the setting; a nested one would save the false written here and
  // lose the original value.
  if (!ControlsDisabled()) {
    saveAutoCalc_ = AutoCalcFields();
    SetAutoCalcFields(false);
  }
  TXDataSet::DisableControls();
}

void TXClientDataSet::EnableControls() {
  SetAutoCalcFields(saveAutoCalc_);
  TXDataSet::EnableControls();
}
