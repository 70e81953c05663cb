/*
 * Binds a line edit to a dataset field and adds the rules for typed dates, decimal masks and
 * search modes. Data changes arrive through link_ and end in MostraValore; typed text marks the
 * link modified and goes back to the record when EseguiUscita calls UpdateRecord on focus exit.
 * The load step, run at the first show or when the dataset becomes active, reads from the
 * dictionary the search, help and maintenance settings that keys, double clicks and the main
 * window's events then use. entered_ joins focus-in and focus-out into one visit, and saveValue_
 * keeps the text that visit began with.
 */
#include "framework/controls/KDBEdit.h"

#include "framework/shell/XPINMain.h"

#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KRicercaEstesa.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/controls/kdlgData.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XTable.Dizionario.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

// ---- rules ---------------------------------------------------------------------------
TCompletamentoData CompletaDataDigitata(const QString& testo, QChar separatore, QString& risultato) {
  // Judges by length alone and does not check for digits; whether the result is a real date is
  // left to whoever reads it.
  const QString t = testo.trimmed();
  // Set on every path, so a caller that gets Invariato or NonValido still has the typed text,
  // untrimmed.
  risultato = testo;
  if (t.isEmpty() || t.contains(separatore)) return TCompletamentoData::Invariato;
  switch (t.size()) {
    // With "/" as separator "0503" becomes "05/03", "050324" becomes "05/03/24" and "05032024"
    // becomes "05/03/2024". Any other length, such as "05032", is NonValido.
    case 4: risultato = t.left(2) + separatore + t.mid(2, 2); break;
    case 6: risultato = t.left(2) + separatore + t.mid(2, 2) + separatore + t.mid(4, 2); break;
    case 8: risultato = t.left(2) + separatore + t.mid(2, 2) + separatore + t.mid(4, 4); break;
    default: return TCompletamentoData::NonValido;
  }
  return TCompletamentoData::Completato;
}

void MaschereDecimali(int decimali, TFormatoNumero formato, QString& display, QString& edit) {
  // A negative count means "not set" and falls back to the application's masks for the format.
  if (decimali < 0) {
    display = FormatiApplicazione().GetDisplay(formato);
    edit = FormatiApplicazione().GetEdit(formato);
  } else if (decimali == 0) {
    display = QStringLiteral("#,##0");
    edit = QStringLiteral("#");
  } else {
    // Two decimals give "#,##0.00" for display and "#.##" for editing: fixed zeros when shown,
    // optional digits while typing.
    display = QStringLiteral("#,##0.") + QString(decimali, QLatin1Char('0'));
    edit = QStringLiteral("#.") + QString(decimali, QLatin1Char('#'));
  }
}

int ModoRicercaComando(int comando, int tipoRicercaDefault) {
  // When both commands sit on one key, the key cannot tell them apart and the user's default
  // decides: with default 1, command 8 gives 1 and command 9 gives 0. On separate keys 8 is always
  // 0 and 9 always 1.
  const bool sameKey = TastoFunzione(8).Tasto == TastoFunzione(9).Tasto;
  if (comando == 8) return sameKey ? tipoRicercaDefault : 0;
  if (comando == 9) return sameKey ? (tipoRicercaDefault == 0 ? 1 : 0) : 1;
  return -1;
}

// ---- the control ------------------------------------------------------------------------
TKDBEdit::TKDBEdit(QWidget* parent) : QLineEdit(parent) {
  link_.SetControl(this);
  link_.OnDataChange = [this] { MostraValore(); };
  link_.OnEditingChange = [this] { MostraValore(); };
  link_.OnUpdateData = [this] { link_.WriteText(text()); };
  link_.OnActiveChange = [this] {
    // If the link was not bound at the first show, the load step stopped early; it gets another
    // chance when the dataset becomes active. Before the first show there is nothing to do,
    // because showEvent will run it.
    if (shownOnce_ && !xLoaded_) RunGuarded([this] { LoadStep(); });
  };
  // A paste or cut through the context menu is a change too.
  connect(this, &QLineEdit::textEdited, this, [this] {
    // textEdited is not emitted by setText(), so a value shown by MostraValore does not mark the
    // record as changed.
    if (link_.Editing()) link_.Modified();
  });
}

TKDBEdit::~TKDBEdit() {
  ChiudiPostIT();
  try {
    // The command state belongs to the focused control: another edit or combo sends its flags
    // again, otherwise everything goes off. The try is essential, since an exception leaving a
    // destructor ends the program.
    QWidget* active = QApplication::focusWidget();
    if (!active || active == this)
      AbilitaRicercaManutenzione(false, false, false, false);
    else if (auto* other = qobject_cast<TKDBEdit*>(active))
      other->NotificaComandi();
    else if (auto* combo = dynamic_cast<TKDBLUCombo*>(active))
      combo->NotificaComandi();
    else
      AbilitaRicercaManutenzione(false, false, false, false);
  } catch (...) {
    // Going away: the commands' state is refreshed by the next control.
  }
}

void TKDBEdit::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  MostraValore();
}

void TKDBEdit::SetDataField(const QString& name) {
  link_.SetFieldName(name);
  MostraValore();
}

TXField* TKDBEdit::Field() const {
  if (TXField* f = link_.Field()) return f;
  // A closed dataset with persistent fields still answers.
  if (!link_.Bound()) return nullptr;
  try {
    return link_.DataSet()->FindField(link_.FieldName());
  } catch (const std::exception&) {
    // Null stands for "no field", which the IsCampo... tests and CampoSolaLettura accept.
    return nullptr;
  }
}

bool TKDBEdit::Editing() const {
  TDataSet* ds = link_.DataSet();
  // Looks at the dataset's state, so an edit begun from another control on the same record counts
  // too.
  return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

void TKDBEdit::MostraValore() {
  if (!link_.DataSource()) return;
  // Typed text that has not been sent yet must survive a data change; it is replaced only after
  // UpdateRecord or Reset.
  if (link_.IsModified()) return;
  // Editing text is asked for only with the focus on a modifiable field, otherwise display text.
  // That is why focus-in and focus-out both call this method.
  const bool edit = hasFocus() && link_.CanModify();
  const QString t = link_.Text(edit);
  // A text field takes at most its size; a longer stored text (written
  // before the size was set) is shown whole rather than cut.
  const TXField* field = link_.Bound() ? Field() : nullptr;
  const int size = field && (XIsStringType(field->DataType()) || XIsMemoType(field->DataType())) ? field->Size() : 0;
  // A field of size 10 holding 14 characters gets a limit of 14. Fields that are neither string
  // nor memo get 32767, QLineEdit's own default.
  const int limite = size > 0 ? std::max<int>(size, int(t.size())) : 32767;
  // The limit comes before the text, because setText() would cut a longer value to the old limit.
  if (maxLength() != limite) setMaxLength(limite);
  // Setting an equal text would still move the cursor and clear the undo history.
  if (t != text()) setText(t);
}

// ---- settings -----------------------------------------------------------------------------
void TKDBEdit::SetFormato(TFormatoNumero value) {
  formato_ = value;
  ImpostaFormato(FormatiApplicazione());
}

void TKDBEdit::ImpostaFormato(const TKFormati& formati) {
  try {
    TXField* field = Field();
    if (!IsCampoNumerico(field)) return;
    TDataSet* ds = field->DataSet();
    if (IsDataSetDizionario(ds) && field->IsDataField()) {
      int colonna = -1;
      // The dictionary's attribute takes precedence; the present format goes in as the fallback.
      formato_ =
          numberFormatForAttribute(GetAttributoCampoDataSet(ds, field->FieldName(), acTipoNumero, colonna), formato_);
    }
    if (formato_ != fnNessuno) {
      // The masks are put on the field, not on the edit, so whatever else formats through this
      // field follows them too.
      field->SetDisplayFormat(formati.GetDisplay(formato_));
      field->SetEditFormat(formati.GetEdit(formato_));
    }
  } catch (...) {
    // A format the dictionary cannot give leaves the field's own.
  }
  MostraValore();
}

void TKDBEdit::SetDecimali(int value) {
  decimali_ = value;
  ApplyDecimalMasks();
}

void TKDBEdit::ApplyDecimalMasks() {
  try {
    TXField* field = Field();
    if (!IsCampoNumerico(field)) return;
    // The decimals count only for these three formats, so formato_ must be set before SetDecimali
    // for it to have an effect.
    if (formato_ != fnValoreES && formato_ != fnPrezzoES && formato_ != fnCambio) return;
    QString display, edit;
    MaschereDecimali(decimali_, formato_, display, edit);
    field->SetDisplayFormat(display);
    field->SetEditFormat(edit);
  } catch (...) {
    // Masks that cannot be built leave the field's own formats.
  }
  MostraValore();
}

void TKDBEdit::SetProtCampo(TProtCampo value) {
  protCampo_ = value;
  if (value == pReadOnly) {
    setReadOnly(true);
    setEnabled(false);
  } else if (value == pInvisible) {
    setReadOnly(true);
    // The value shows as blanks.
    setEchoMode(QLineEdit::Password);
    // The style's password character works only in Password echo mode, so both settings are
    // needed; 32 is the code of the space.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 32; }"));
    setEnabled(false);
  }
}

void TKDBEdit::kSetReadOnly(bool value) {
  // Turning read-only off restores what SalvaAspettoSolaLettura stored, which is why LoadStep
  // saves the look before it can call this.
  ApplicaAspettoSolaLettura(this, saveReadOnly_, value);
  setReadOnly(value);
}

// ---- load step ------------------------------------------------------------------------------
void TKDBEdit::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  if (!shownOnce_) {
    // Set before the step, so one that fails is not repeated at every show; xLoaded_ stays false
    // and the next activation can still retry it.
    shownOnce_ = true;
    RunGuarded([this] { LoadStep(); });
  }
}

void TKDBEdit::EseguiLoaded(bool force) {
  // Forcing reads the dictionary again, with the current help and maintenance code as defaults.
  // Errors go to the caller here, unlike in showEvent.
  if (force) xLoaded_ = false;
  if (force || !xLoaded_) LoadStep();
}

void TKDBEdit::LoadStep() {
  ImpostaFormato(FormatiApplicazione());
  // Must come before kSetReadOnly below, or the grey background would be saved as the normal one.
  SalvaAspettoSolaLettura(this, saveReadOnly_);
  if (!link_.Bound()) return;
  TXField* field = Field();
  if (CampoSolaLettura(field)) setReadOnly(true);
  // Also covers an edit the form itself made read-only: this gives it the matching look and
  // removes the tab stop.
  if (isReadOnly()) kSetReadOnly(true);
  // Formats and the read-only state are refreshed on each run, the dictionary settings only once.
  // This matters when EseguiLoaded ran before the first show.
  if (xLoaded_) return;
  TDataSet* ds = link_.DataSet();
  const QString& name = link_.FieldName();
  int colonna = -1;
  protezione_ = GetAttributoCampoDataSet(ds, name, acProtezione, colonna);
  ManutenzioneS = GetManutenzioneCampoDataSet(ds, name, ManutenzioneS);
  Aiuto = GetHelpCampoDataSet(ds, name, Aiuto);
  ImpostaRicercaDaDizionario(ricerca_, ds, name);
  // Last on purpose: an error in any of the reads above leaves the step open for another try.
  xLoaded_ = true;
}

// ---- operations -------------------------------------------------------------------------------
void TKDBEdit::EventiInterni(int evento) {
  switch (evento) {
    case 1: MostraAiuto(); break;
    case 2:
      // A date field without a search of its own opens the calendar instead, as a double click
      // does.
      if (IsCampoData(Field()) && ricerca_.Tipo == trNessuna)
        EseguiRicercaData();
      else
        EseguiRicerca(TipoRicercaDefault, QString());
      break;
    case 3: EseguiManutenzione(); break;
    case 4: EseguiNavigazione(); break;
    default: break;
  }
}

// The :: reaches the free function, which this member of the same name would otherwise hide.
void TKDBEdit::NotificaComandi() { ::NotificaComandi(ricerca_, Manutenzione || !ManutenzioneS.isEmpty(), Aiuto); }

bool TKDBEdit::MostraAiuto() {
  return MostraAiutoCampo(this, link_.Bound() ? link_.DataSet() : nullptr, link_.FieldName(), Aiuto);
}

void TKDBEdit::EseguiRicerca(int tipo, const QString& params) {
  TDataSource* source = link_.DataSource();
  TDataSet* ds = link_.DataSet();
  if (!source || !ds) return;
  // A position search moves the dataset, which would leave the record being edited, so it is
  // refused with a beep.
  if (ricerca_.Tipo == trPosizione && Editing()) {
    Beep();
    return;
  }
  if (ricerca_.Tipo == trLookUp) {
    // A look-up writes into the record, so the record must be in edit or allowed to enter it
    // through AutoEdit, the dataset must accept changes and the edit must be writable and enabled.
    if ((!Editing() && !source->AutoEdit) || !ds->CanModify() || isReadOnly() || !isEnabled()) {
      Beep();
      return;
    }
  }
  // The view that owns the edit may close while the dialog runs (or while
  // a handler below does): nothing of the edit is read once it is gone.
  const QPointer<TKDBEdit> self(this);
  bool chosen = false;
  try {
    const TEseguiRicercaCampo& launch = EseguiRicercaCampoInstallata();
    // The mode counts only with PassaTipoRicerca on; otherwise -1 leaves the choice to the dialog.
    // With no launcher installed the search ends as cancelled.
    if (launch) chosen = launch(this, ricerca_, Field(), params, text(), PassaTipoRicerca ? tipo : -1, OnRicerca);
  } catch (...) {
    // A failed search also counts as cancelled for the form, which hears of it before the error
    // goes on.
    if (self && OnCancelRicerca) OnCancelRicerca(this);
    throw;
  }
  if (!self) return;
  if (chosen) {
    if (OnEndRicerca) OnEndRicerca(this);
    // Checked again because the end handler may have closed the view. The chosen record can carry
    // a different note.
    if (self) AggiornaPostIT();
  } else if (OnCancelRicerca) {
    OnCancelRicerca(this);
  }
}

void TKDBEdit::EseguiRicercaData() {
  TDataSource* source = link_.DataSource();
  TDataSet* ds = link_.DataSet();
  if (!source || !ds) return;
  if (isReadOnly() || !isEnabled() || (!Editing() && !source->AutoEdit)) {
    Beep();
    return;
  }
  TXField* field = Field();
  QDate date;
  try {
    if (field && !field->IsNull()) date = field->AsDateTime().date();
  } catch (const std::exception&) {
    date = QDate();
  }
  // A null, unreadable or invalid value opens the calendar on today.
  if (!date.isValid()) date = QDate::currentDate();
  const QPointer<TKDBEdit> self(this);
  if (!SelezionaData(this, date) || !self) return;
  // Edit begins only after a date was chosen, so a cancelled calendar leaves the record untouched.
  if (!Editing()) ds->Edit();
  if (field) field->SetAsDateTime(QDateTime(date, QTime(0, 0)));
}

void TKDBEdit::EseguiManutenzione() {
  TXField* field = Field();
  // With a field the stored value is handed over, not the text still being typed; without one the
  // text is all there is.
  const QVariant value = field && link_.DataSet() ? field->Value() : QVariant(text());
  EseguiManutenzioneCampo(Manutenzione, ManutenzioneS, value);
}

void TKDBEdit::EseguiNavigazione() {
  if (ricerca_.Tipo == trNessuna) return;
  if (!NavigazioneAttiva() || !NavigazioneAttiva()(ricerca_.Descrittore)) return;
  TXField* field = Field();
  if (!link_.DataSet() || !field) return;
  // Sends the pending text first, because the jump below reads the field and not the edit.
  if (Editing()) link_.UpdateRecord();
  if (Naviga()) Naviga()(ricerca_.Descrittore, field->AsString());
}

// ---- keys -------------------------------------------------------------------------------------
bool TKDBEdit::KeyModifiesText(QKeyEvent* event) const {
  // These sequences mostly hold Ctrl, which IsPrintableKey refuses. A changing key left out here
  // would alter the text without putting the dataset in edit first.
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
      event->matches(QKeySequence::Redo) || event->matches(QKeySequence::DeleteEndOfWord) ||
      event->matches(QKeySequence::DeleteStartOfWord))
    return true;
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
  return IsPrintableKey(event);
}

void TKDBEdit::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  // 1: Ctrl+0 types three zeros, each as a typed key.
  if (mods == Qt::ControlModifier && key == Qt::Key_0) {
    // Each zero passes through this whole method, edit request included, so "5" becomes "5000".
    // The made-up key has no Ctrl, so the recursion ends after one level.
    for (int i = 0; i < 3; ++i) {
      QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
      keyPressEvent(&zero);
    }
    event->accept();
    return;
  }
  // 2, 3: the search in the command's mode; 4 (the calendar) needs no
  // search, so it may go first.
  const bool handled = EseguiTastoComandoCampo(
      event, ricerca_, Manutenzione || !ManutenzioneS.isEmpty(),
      {[this](int command, Qt::KeyboardModifiers keyMods) {
         // Any other case returns false and leaves the key to the shared rules.
         if (command != 8 || keyMods != Qt::NoModifier || ricerca_.Tipo != trNessuna || !IsCampoData(Field()))
           return false;
         EseguiRicercaData();
         return true;
       },
       [this](int modo) { EseguiRicerca(modo, QString()); }, [this] { EseguiManutenzione(); },
       [this] { EseguiNavigazione(); }, [this] { return MostraAiuto(); }});
  if (handled) {
    event->accept();
    return;
  }
  // 7: the edit's own handling.
  if (key == Qt::Key_Escape && link_.IsModified()) {
    // Only a pending change takes Escape; with nothing to undo the key goes on to QLineEdit.
    link_.Reset();
    selectAll();
    event->accept();
    return;
  }
  // Cursor and selection keys must not start an edit, and without a data source this is a plain
  // line edit.
  if (!link_.DataSource() || !KeyModifiesText(event)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  bool canEdit = false;
  // The dataset enters edit before the text changes. If it refuses, the key is swallowed, so text
  // and record cannot drift apart.
  RunGuarded([&] { canEdit = link_.Edit(); });
  if (!canEdit) {
    Beep();
    event->accept();
    return;
  }
  const QString t = event->text();
  if (IsCampoNumerico(Field()) && (t == QLatin1String(".") || t == QLatin1String(","))) {
    // Both keys give the configured separator: where that is a comma, typing "12.5" shows "12,5".
    const QString sep(FormatSettings().DecimalSeparator);
    QKeyEvent replaced(event->type(), key, event->modifiers(), sep, event->isAutoRepeat(), event->count());
    QLineEdit::keyPressEvent(&replaced);
  } else {
    QLineEdit::keyPressEvent(event);
  }
  link_.Modified();
}

void TKDBEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // Opening a search replaces the usual word selection; edits without one keep it.
  if (IsCampoData(Field()) && ricerca_.Tipo == trNessuna) {
    RunGuarded([this] { EseguiRicercaData(); });
  } else if (ricerca_.Tipo != trNessuna) {
    RunGuarded([this] { EseguiRicerca(TipoRicercaDefault, QString()); });
  } else {
    QLineEdit::mouseDoubleClickEvent(event);
  }
}

// ---- focus ------------------------------------------------------------------------------------
// Switching to another window or a pop-up menu is no exit (CambioFinestra):
// the control is still the form's active one.
void TKDBEdit::focusInEvent(QFocusEvent* event) {
  // Back from another window, or after an exit that did not complete.
  if (entered_) {
    QLineEdit::focusInEvent(event);
    return;
  }
  entered_ = true;
  RunGuarded([this] {
    // hasFocus() is already true here, so this swaps the display text for the editing text.
    // saveValue_ must be taken after it, because EseguiUscita compares it with the text to tell
    // whether a new code was typed.
    MostraValore();
    saveValue_ = text();
    MostraKHint(this, KHint);
    if (!isReadOnly()) highlight_.Entra();
  });
  QLineEdit::focusInEvent(event);
  AggiornaPostIT();
  RunGuarded([this] { NotificaComandi(); });
}

void TKDBEdit::EseguiUscita() {
  if (!link_.Bound()) return;
  TXField* field = nullptr;
  try {
    field = Field();
  } catch (const std::exception&) {
    field = nullptr;
  }
  if (IsCampoData(field)) {
    QString completed;
    switch (CompletaDataDigitata(text(), FormatSettings().DateSeparator, completed)) {
      case TCompletamentoData::Invariato: break;
      case TCompletamentoData::Completato:
        setText(completed);
        // setText() emits no textEdited, so the change is marked by hand or UpdateRecord would not
        // see the completed date.
        if (link_.Editing()) link_.Modified();
        break;
      case TCompletamentoData::NonValido:
        // The exception is what holds the user here: focusOutEvent catches it and brings the focus
        // back.
        throw XException(QStringLiteral("'") + text() + QStringLiteral("' non è una data valida"));
    }
  }
  // The extended lookup of a new text in a look-up code.
  if (!text().isEmpty() && Editing() && IsCampoStringa(field) && ricerca_.Tipo == trLookUp && text() != saveValue_ &&
      VerificaRicercaEstesa())
    ricercaEstesa_->Esegui();
  // OnUpdateData writes whatever text() holds at that moment, so the completed date and the
  // extended lookup have to come first.
  link_.UpdateRecord();
}

TXDatabase* TKDBEdit::ConnessioneRicerca() const {
  // The connection set in the form goes before the dataset's own; null in the end switches the
  // extended lookup off for this edit.
  if (ricerca_.DataBase) return ricerca_.DataBase;
  TDataSet* ds = link_.DataSet();
  if (auto* xds = dynamic_cast<TXDataSet*>(ds)) return xds->Database();
  if (auto* mem = dynamic_cast<TXMemTable*>(ds)) return mem->Database();
  return nullptr;
}

bool TKDBEdit::VerificaRicercaEstesa() {
  if (!RicercaEstesaAttiva) return false;
  TXDatabase* db = ConnessioneRicerca();
  if (!db) return false;
  QString nome = ricerca_.Descrittore;
  // Only the part after the first "|" names the descriptor: "A|B" gives "B", and a text without
  // the bar is used whole.
  if (const int bar = nome.indexOf(QLatin1Char('|')); bar >= 0) nome = nome.mid(bar + 1);
  const QString file = nome.isEmpty() ? QString() : GetNomeDescrittore(*db, nome, QStringLiteral(".ricx"));
  bool answer = false;
  if (!file.isEmpty()) {
    // The lookup object is kept between exits and built again only when the descriptor resolves to
    // a different file, ignoring case.
    if (!ricercaEstesa_ || file.compare(saveDescrittoreRicerca_, Qt::CaseInsensitive) != 0) {
      ricercaEstesa_.reset();
      ricercaEstesa_ = std::make_unique<TXRicercaEstesa>(this, file);
      ricercaEstesa_->Database = db;
      answer = true;
    } else {
      answer = ricercaEstesa_ != nullptr;
    }
  }
  ricercaEstesaChecked_ = true;
  saveDescrittoreRicerca_ = file;
  return answer;
}

void TKDBEdit::focusOutEvent(QFocusEvent* event) {
  if (CambioFinestra(event)) {
    QLineEdit::focusOutEvent(event);
    return;
  }
  try {
    // Not run through RunGuarded, because a failed exit must also change what follows: entered_
    // stays true and the text is kept.
    EseguiUscita();
  } catch (const std::exception& e) {
    // The exit does not complete: the focus comes back with the text kept.
    const QString message = QString::fromUtf8(e.what());
    // Noted now, because the queued call gets only the message and can no longer tell an EAbort
    // from other errors.
    const bool silent = dynamic_cast<const EAbort*>(&e) != nullptr;
    QLineEdit::focusOutEvent(event);
    QPointer<TKDBEdit> self(this);
    // Queued because Qt is still moving the focus at this point; taking it back has to wait until
    // that move is finished.
    QMetaObject::invokeMethod(
        this,
        [self, message, silent] {
          // The edit may be deleted before the queued call runs.
          if (!self) return;
          // entered_ is still true, so focusInEvent takes its short path and saveValue_ keeps the
          // text from before the failed exit.
          self->setFocus(Qt::OtherFocusReason);
          self->selectAll();
          if (!silent && MostraErroreControllo()) MostraErroreControllo()(XException(message));
        },
        Qt::QueuedConnection);
    return;
  }
  entered_ = false;
  QLineEdit::focusOutEvent(event);
  ChiudiPostIT();
  // The focus is gone and the change was sent, so this brings back the display text.
  MostraValore();
  try {
    MostraKHint(this, QString());
    if (!isReadOnly()) highlight_.Esci();
    AbilitaRicercaManutenzione(false, false, false, false);
  } catch (...) {
    // The exit is complete: hint, highlight and commands are only its show.
  }
}

// ---- the looked-up record's note ----------------------------------------------------------

void TKDBEdit::AggiornaPostIT() {
  if (!DatabasePostIN()) return;
  try {
    TXField* field = Field();
    if (!field || !field->DataSet()) return;
    // The lookup table is searched once per field and then remembered, also when none was found.
    if (XPostIT.Campo != field) {
      XPostIT.Campo = field;
      XPostIT.Tabella = nullptr;
      // Finds the first lookup field keyed on exactly this field, ignoring case; its dataset holds
      // the record with the note. A key made of several fields does not match.
      for (TXField* f : field->DataSet()->Fields())
        if (f->Lookup() && f->LookupDataSet() && f->KeyFields().compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
          XPostIT.Tabella = f->LookupDataSet();
          XPostIT.NomeCampo = f->LookupKeyFields();
          break;
        }
    }
    TDataSet* table = XPostIT.Tabella;
    TXField* note = table ? table->FindField(QStringLiteral("KPostIN")) : nullptr;
    TXField* key = table ? table->FindField(XPostIT.NomeCampo) : nullptr;
    if (!note || !key) return;
    bool on = key->AsString() == field->AsString();
    // Moves the lookup table only when it is not already on the matching record; a null value is
    // not searched for.
    if (!on && !field->IsNull()) on = table->Locate(XPostIT.NomeCampo, field->AsVariant());
    // Read after the Locate, because the note belongs to the record the table stands on now.
    const int value = note->IsNull() ? 0 : note->AsInteger();
    // With note 7 open, a record carrying 9 closes 7 and then opens 9; one carrying 7 again leaves
    // the window alone.
    if (XPostIT.KPostIN > 0 && (value != XPostIT.KPostIN || !on)) {
      ChiudiPostIN(XPostIT.KPostIN);
      XPostIT.KPostIN = -1;
    }
    if (value > 0 && on && XPostIT.KPostIN != value) {
      XPostIT.KPostIN = value;
      ApriPostIN(window(), value, true, true);
    }
  } catch (...) {
    // The note is an aid beside the record: without it the edit works the same.
  }
}

void TKDBEdit::ChiudiPostIT() {
  if (XPostIT.KPostIN <= 0) return;
  try {
    ChiudiPostIN(XPostIT.KPostIN);
  } catch (...) {
    // The note's window goes in any case; it holds nothing to save.
  }
  // Cleared even when closing failed, so the same note is not closed twice; a value of 0 or less
  // means none is open.
  XPostIT.KPostIN = -1;
}
