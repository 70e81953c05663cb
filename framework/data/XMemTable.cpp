/*
 * Runs an in-memory dataset that holds a single record, always under edit while open, with fields
 * built from a descriptor. Opening loads the descriptor, creates the dataset, completes the fields
 * in InternalOpen and lets DoAfterOpen append, post and edit the record. Two flags guard that
 * state: editByCode_ lets insert, edit and post through only during the opening, and
 * datasetClosing_ lets cancel through only during a close. Assigned values pass the dictionary's
 * rules in SetFieldData, and the field questions are answered from the same descriptor.
 */
#include "framework/data/XMemTable.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Rules.h"

TXMemTable::TXMemTable(QObject* owner) : TXCustomClientDataSet(owner) {}

TXMemTable::~TXMemTable() {
  try {
    // Closed here, while this class's overrides still run: the record is normally in edit state,
    // and InternalCancel aborts unless this SetActive has raised datasetClosing_.
    if (Active()) SetActive(false);
  } catch (...) {
    // Going away: a close only drops what is in memory, and a destructor must not throw.
  }
}

void TXMemTable::SetTableName(const QString& name) {
  if (Active()) throw XException(QStringLiteral("Impossibile eseguire l'operazione con la tabella aperta"));
  if (name != fileName_) fileName_ = name;
}

const TXRigoTabDef* TXMemTable::Campo(const QString& nome) const {
  return tabellaDef_ ? tabellaDef_->GetCampo(nome) : nullptr;
}

// Loads once per name: a new name set by SetTableName differs from saveNome_ and forces a reload
// at the next call. Throws when the name, the database or the descriptor is missing.
void TXMemTable::CaricaDescrittore() {
  if (inizializzata_ && saveNome_ == fileName_) return;
  if (fileName_.isEmpty()) throw XException(QStringLiteral("E' necessario indicare il nome della Memory Table!"));
  if (!database_)
    throw XException(QStringLiteral("E' necessario indicare il database della memory table \"%1\"!").arg(fileName_));
  auto def = XGetTabellaDef(database_, fileName_, QStringLiteral(".defm"));
  if (!def)
    throw XException(QStringLiteral("Impossibile trovare il descrittore per la memory table \"%1\"").arg(fileName_));
  // Nothing is replaced before the descriptor is found, so a failed lookup leaves the previous one
  // and its field definitions in place.
  tabellaDef_ = std::move(def);
  // Copied at load time; SetFieldData and GetValoreCampoStringa use this copy, not the
  // connection's current rule.
  dbUsaMaiuscole_ = database_->UsoMaiuscole();
  inizializzata_ = true;
  saveNome_ = fileName_;

  FieldDefs().Clear();
  for (const auto& campo : tabellaDef_->Items()) {
    // An entry that is not visible gets no field definition, so the table has no column for it.
    if (!campo->Visibile()) continue;
    switch (campo->TipoDati()) {
      case 1: FieldDefs().Add(campo->NomeCampo(), ftSmallint); break;
      case 2: FieldDefs().Add(campo->NomeCampo(), ftInteger); break;
      case 5:
      case 8: FieldDefs().Add(campo->NomeCampo(), ftFloat); break;
      case 6: FieldDefs().Add(campo->NomeCampo(), ftTimeStamp); break;
      case 7: FieldDefs().Add(campo->NomeCampo(), ftWideMemo); break;
      // Other codes, including 0 for text, become strings as long as the descriptor says.
      default: FieldDefs().Add(campo->NomeCampo(), ftWideString, campo->Lunghezza()); break;
    }
  }
}

void TXMemTable::SetActive(bool value) {
  if (value && !Active()) {
    // A nested SetActive(true), made while the dataset is being created, goes straight to the base
    // open; without this it would start the creation again.
    if (datasetCreating_) {
      TXCustomClientDataSet::SetActive(true);
      return;
    }
    if (fileName_.isEmpty()) throw XException(QStringLiteral("E' necessario indicare il nome della Memory Table!"));
    datasetCreating_ = true;
    try {
      CaricaDescrittore();
      CreateDataSet();
    } catch (...) {
      // Left raised, the flag would make the next open skip the descriptor and the creation.
      datasetCreating_ = false;
      throw;
    }
    datasetCreating_ = false;
    return;
  }
  if (!value && Active()) {
    datasetClosing_ = true;
    try {
      // The pending edit is dropped, not posted, before the base close. datasetClosing_ is already
      // up, or InternalCancel would abort.
      if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
      TXCustomClientDataSet::SetActive(false);
    } catch (...) {
      datasetClosing_ = false;
      throw;
    }
    datasetClosing_ = false;
    return;
  }
  TXCustomClientDataSet::SetActive(value);
}

void TXMemTable::InternalOpen() {
  if (fileName_.isEmpty()) throw XException(QStringLiteral("E' necessario indicare il nome della Memory Table!"));
  DisableControls();
  // Records that one EnableControls is owed. DoAfterOpen pays it, or the handler below when the
  // open fails, so the controls stay still until the record is ready and are released once.
  controlsDisabledByOpen_ = true;
  try {
    CaricaDescrittore();
    // Declared fields: every other column still gets a field, hidden.
    if (FieldCount() > 0) {
      for (const TFieldDef& def : FieldDefs()) {
        // InternalInitRecord skips a definition without a field, so a column left out here would
        // not receive its default. Fields already declared are kept as they are.
        if (def.DataType == ftUnknown || FindField(def.Name)) continue;
        auto field = CreateFieldForDef(def);
        if (!field) continue;
        field->SetFieldName(def.Name);
        field->SetVisible(false);
        AddField(std::move(field));
      }
    }
    TXCustomClientDataSet::InternalOpen();
    ImpostaEtichetteELimiti();
  } catch (...) {
    controlsDisabledByOpen_ = false;
    EnableControls();
    throw;
  }
}

void TXMemTable::ImpostaEtichetteELimiti() { XApplyCaptionsAndRanges(Fields(), tabellaDef_.get()); }

void TXMemTable::DoAfterOpen() {
  TXCustomClientDataSet::DoAfterOpen();
  // The table's one record: inserted with the defaults, posted, then edited.
  TDataSetNotifyEvent onNewRecord = std::move(OnNewRecord);
  OnNewRecord = nullptr;
  // Opens the gates of InternalInsert, InternalPost and InternalEdit for the three calls below.
  editByCode_ = true;
  try {
    Append();
    Post();
    Edit();
  } catch (...) {
    editByCode_ = false;
    OnNewRecord = std::move(onNewRecord);
    if (controlsDisabledByOpen_) {
      controlsDisabledByOpen_ = false;
      EnableControls();
    }
    throw;
  }
  // Put back before it is called, so a handler that throws is still attached for the next open.
  OnNewRecord = onNewRecord;
  try {
    if (onNewRecord) onNewRecord(this);
  } catch (...) {
    editByCode_ = false;
    modificato_ = false;
    if (controlsDisabledByOpen_) {
      controlsDisabledByOpen_ = false;
      EnableControls();
    }
    throw;
  }
  editByCode_ = false;
  // Assignments made by the handler went through SetFieldData and raised the flag; clearing it
  // here makes Modificato() count only what comes after the opening.
  modificato_ = false;
  if (controlsDisabledByOpen_) {
    controlsDisabledByOpen_ = false;
    EnableControls();
  }
}

void TXMemTable::InternalInitRecord() {
  TXCustomClientDataSet::InternalInitRecord();
  for (const TFieldDef& def : FieldDefs()) {
    TXField* field = FindField(def.Name);
    if (!field) continue;
    // The descriptor's default comes first; a numeric column without an entry gets "0", and other
    // types keep an empty text.
    QString testo;
    if (const TXRigoTabDef* campo = Campo(def.Name)) {
      testo = campo->DefaultVal();
    } else if (def.DataType == ftSmallint || def.DataType == ftInteger || def.DataType == ftFloat ||
               def.DataType == ftAutoInc) {
      testo = QStringLiteral("0");
    }
    // No counter here: "+++" gives 0.
    const QVariant value = XDefaultValue(def.DataType, def.Size, testo, nullptr);
    // Written raw, as a stored value: a default is not range-checked.
    if (value.isValid()) field->SetData(value);
  }
}

void TXMemTable::First() {
  // Edit is the state an open table rests in, so a caller's move stops here; only the opening
  // sequence may pass. Last does the same.
  if (State() == dsEdit && !editByCode_) Abort();
  TXCustomClientDataSet::First();
}

void TXMemTable::Last() {
  if (State() == dsEdit && !editByCode_) Abort();
  TXCustomClientDataSet::Last();
}

void TXMemTable::InternalInsert() {
  if (!editByCode_) Abort();
  TXCustomClientDataSet::InternalInsert();
}

void TXMemTable::InternalEdit() {
  if (!editByCode_) Abort();
  TXCustomClientDataSet::InternalEdit();
}

void TXMemTable::InternalPost() {
  if (!editByCode_) Abort();
  TXCustomClientDataSet::InternalPost();
}

// Tied to closing, not to editByCode_: a cancel at any other time would take the record out of
// edit state, and InternalEdit would not let it back in.
void TXMemTable::InternalCancel() {
  if (!datasetClosing_) Abort();
  TXCustomClientDataSet::InternalCancel();
}

// Has no exception, not even for the class's own code, as the single record must stay.
void TXMemTable::InternalDelete() { Abort(); }

void TXMemTable::InternalClose() { TXCustomClientDataSet::InternalClose(); }

void TXMemTable::SetFieldData(TXField* field, const QVariant& value) {
  // Raised before the rules run, so it marks that an assignment was made, even of an equal value,
  // not that the content differs.
  modificato_ = true;
  XValueRulesContext context{tabellaDef_.get(), Campo(field->FieldName()), dbUsaMaiuscole_, DisableStringTrim()};
  TXCustomClientDataSet::SetFieldData(field, XApplyValueRules(field, value, context));
}

// --- field questions -------------------------------------------------------------

QString TXMemTable::GetCaptionCampo(const QString& campo) const {
  // The field's own label is handed over as well; it is empty when no such field exists.
  const TXField* field = FindField(campo);
  return dizionario::GetCaptionCampo(tabellaDef_.get(), campo, field ? field->DisplayLabel() : QString());
}

QString TXMemTable::GetHelpCampo(const QString& campo) const {
  return dizionario::GetHelpCampo(tabellaDef_.get(), campo);
}

QString TXMemTable::GetDefaultCampo(const QString& campo) const {
  return dizionario::GetDefaultCampo(tabellaDef_.get(), campo);
}

int TXMemTable::GetAttributoCampo(const QString& campo, TAttributoCampo tipo, int& colonna) const {
  return dizionario::GetAttributoCampo(tabellaDef_.get(), campo, tipo, colonna);
}

QString TXMemTable::GetManutenzioneCampo(const QString& campo, const QString& manutenzione) const {
  return dizionario::GetManutenzioneCampo(tabellaDef_.get(), campo, manutenzione);
}

QString TXMemTable::GetListaValori(const QString& campo) const {
  return dizionario::GetListaValori(tabellaDef_.get(), campo);
}

QString TXMemTable::GetAssociazioneCampi(const QString& campo) const {
  return dizionario::GetAssociazioneCampi(tabellaDef_.get(), campo);
}

QString TXMemTable::GetDescrittoreRicerca(const QString& campo) const {
  return dizionario::GetDescrittoreRicerca(tabellaDef_.get(), campo);
}

void TXMemTable::GetMinMaxCampo(const QString& campo, QString& min, QString& max) {
  // Lets the limits be asked before the table is opened, but it needs the name and database
  // already set and may rebuild the field definitions.
  CaricaDescrittore();
  dizionario::GetMinMaxCampo(tabellaDef_.get(), campo, min, max);
}

// Works on the field's current text and only returns the result; the field is not changed. The
// descriptor must already be loaded, otherwise the entry is not found and it throws.
QString TXMemTable::GetValoreCampoStringa(const TXStringField* field) const {
  const TXRigoTabDef* campo = Campo(field->FieldName());
  if (!campo) throw XException(QStringLiteral("Campo %1 non trovato").arg(field->FieldName()));
  if (campo->TipoDati() != 0)
    throw XException(QStringLiteral("Il campo %1 non è di tipo testo!").arg(field->FieldName()));
  QString text = XZeroPadCode(campo, field->AsString(), field->Size());
  // Padding comes first, then the case. Under umSoloChiavi only a field with attribute 1 is
  // upper-cased, under umTutto only one with attribute 2; under another rule the padded text is
  // returned as it is.
  if (VerificaAttributoCampo(1, tabellaDef_.get(), campo, field->FieldName()) && dbUsaMaiuscole_ == umSoloChiavi)
    text = text.toUpper();
  else if (dbUsaMaiuscole_ == umTutto && VerificaAttributoCampo(2, tabellaDef_.get(), campo, field->FieldName()))
    text = text.toUpper();
  return text;
}
