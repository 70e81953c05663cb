/*
 * Binds five Qt widgets (a lookup combo, a value combo, a list box, a check box and a memo) to one
 * dataset field each through a TXFieldDataLink. The link's callbacks repaint the widget from the
 * field. In the other direction a user change asks the link for the edit state, is marked as
 * modified, and reaches the field through the OnUpdateData callback, at the latest when the focus
 * leaves. A flag, showing_, keeps the widget's own repainting from being taken for user input.
 * Look and settings are loaded at the first show, so the binding should be set before it or
 * completed by a later activation. A write that fails on exit brings the focus back and leaves the
 * control's entered look in place.
 */
#include "framework/controls/KDBFieldControls.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.Dizionario.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionComboBox>
#include <QStylePainter>

// True when the focus moves only because a window was activated or a pop-up opened. The user has
// not left the field then, so the enter and exit handlers do nothing; otherwise opening a combo's
// own list would already write the record.
bool CambioFinestra(const QFocusEvent* event) {
  return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

void RiprendiFocusConErrore(QWidget* control, const std::exception& error) {
  // The text and the kind of error are copied out now, because the exception no longer exists when
  // the queued call runs.
  const QString message = QString::fromUtf8(error.what());
  const bool silent = dynamic_cast<const EAbort*>(&error) != nullptr;
  QPointer<QWidget> self(control);
  // Queued, so that the focus change in progress ends first; a setFocus from inside focusOutEvent
  // would compete with the widget that is just receiving the focus.
  QMetaObject::invokeMethod(
      control,
      [self, message, silent] {
        // The form may have been closed between the failed exit and this call.
        if (!self) return;
        // The reason matters: OtherFocusReason is not one that CambioFinestra filters, so the
        // control's enter handler sees this focus. An EAbort also brings the focus back, but
        // without a message.
        self->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(self.data())) edit->selectAll();
        if (!silent && MostraErroreControllo()) MostraErroreControllo()(XException(message));
      },
      Qt::QueuedConnection);
}

namespace {

// Tells the state of the record, not of this control: true also when another control started the
// edit or the insert.
bool Editing(const TXFieldDataLink& link) {
  TDataSet* ds = link.DataSet();
  return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// The commands of the destruction of a searching control.
void ComandiAllaDistruzione(QWidget* self) {
  try {
    QWidget* active = QApplication::focusWidget();
    // The control being destroyed can still be the focus widget; it must not announce commands any
    // more, so they are turned off. When another searching control has the focus, that one
    // announces its own again.
    if (!active || active == self)
      AbilitaRicercaManutenzione(false, false, false, false);
    else if (auto* edit = qobject_cast<TKDBEdit*>(active))
      edit->NotificaComandi();
    else if (auto* combo = dynamic_cast<TKDBLUCombo*>(active))
      combo->NotificaComandi();
    else
      AbilitaRicercaManutenzione(false, false, false, false);
  } catch (...) {
    // Going away: the commands' state is refreshed by the next control.
  }
}

// The write of a control's exit; on an error the focus comes back to the
// control with the message and the exit stops (false).
bool ScriviUscendo(QWidget* control, TXFieldDataLink& link) {
  // Called from focusOutEvent, and Qt does not support exceptions that pass through its event
  // dispatch, so the error is kept here and reported later.
  try {
    link.UpdateRecord();
  } catch (const std::exception& e) {
    RiprendiFocusConErrore(control, e);
    return false;
  }
  return true;
}

// The rest of a completed exit: no hint, no highlight, no commands.
void ConcludiUscita(QObject* control, TKFocusHighlight& highlight, bool soloCornice, bool spegniComandi = true) {
  try {
    MostraKHint(control, QString());
    highlight.Esci(soloCornice);
    // The list box passes false for spegniComandi because it does not touch the commands when it
    // is entered either.
    if (spegniComandi) AbilitaRicercaManutenzione(false, false, false, false);
  } catch (...) {
    // The exit is complete: hint, highlight and commands are only its show.
  }
}

// The help of a field control: from the dictionary while its link is bound.
bool MostraAiutoLink(QWidget* control, const TXFieldDataLink& link, QString& aiuto) {
  return MostraAiutoCampo(control, link.Bound() ? link.DataSet() : nullptr, link.FieldName(), aiuto);
}

}  // namespace

// ==== TKDBLUCombo ===========================================================================
TKDBLUCombo::TKDBLUCombo(QWidget* parent) : QComboBox(parent) {
  // A choice travels in two steps: Scelto keeps the key in pending_ and marks the link modified,
  // and OnUpdateData later moves it into the record's key field. The bound lookup field itself is
  // not written.
  link_.SetControl(this);
  link_.OnDataChange = [this] { MostraValore(); };
  link_.OnEditingChange = [this] { MostraValore(); };
  link_.OnActiveChange = [this] {
    Bind();
    // When the dataset becomes active only after the first show, the load step found nothing bound
    // and left xLoaded_ false; this runs it again.
    if (shownOnce_ && !xLoaded_) RunGuarded([this] { LoadStep(); });
  };
  link_.OnUpdateData = [this] {
    // Without a choice by the user there is nothing to write, and the key field keeps its value.
    if (!hasPending_) return;
    TXField* key = KeyField();
    if (!key) return;
    const QVariant value = pending_;
    // Cleared before the write: if SetValue causes a repaint, ValoreChiave must already read the
    // field and not the old choice.
    hasPending_ = false;
    key->SetValue(value);
  };
  model_ = new TKDBGridModel(this);
  setModel(model_);
  // The activated signal comes only from a choice of the user, not from the setCurrentIndex in
  // MostraValore.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) { Scelto(row); });
}

TKDBLUCombo::~TKDBLUCombo() {
  ComandiAllaDistruzione(this);
  // The model lets go of the source before the source is deleted, or it would keep a dangling
  // pointer. Bind follows the same order.
  model_->SetDataSource(nullptr);
  delete lookupSource_;
}

void TKDBLUCombo::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Bind();
}

void TKDBLUCombo::SetDataField(const QString& name) {
  link_.SetFieldName(name);
  Bind();
}

TXField* TKDBLUCombo::KeyField() const {
  TXField* f = Field();
  // A plain field is its own key. For a lookup field the key is the field of the same record named
  // by KeyFields: a lookup on a customer's name with KeyFields "CODCLI" gives the field CODCLI.
  // The result is null without a field, or for a lookup field without a dataset.
  if (!f || !f->Lookup() || !link_.DataSet()) return f && !f->Lookup() ? f : nullptr;
  return link_.DataSet()->FindField(f->KeyFields());
}

TXField* TKDBLUCombo::LookupKeyField() const {
  // The other side of KeyField: the column of the list whose values are compared with the record's
  // key. A field that is not a lookup has none, so its list finds no row.
  TXField* f = Field();
  if (!f || !f->Lookup() || !f->LookupDataSet()) return nullptr;
  return f->LookupDataSet()->FindField(f->LookupKeyFields());
}

// The list follows the lookup dataset of the bound field.
void TKDBLUCombo::Bind() {
  TXField* f = Field();
  TDataSet* lookup = f && f->Lookup() ? f->LookupDataSet() : nullptr;
  // Without a lookup dataset the list is emptied and its source freed, so that the combo does not
  // go on showing the rows of the previous binding.
  if (!lookup) {
    if (lookupSource_) {
      model_->SetDataSource(nullptr);
      delete lookupSource_;
      lookupSource_ = nullptr;
    }
    MostraValore();
    return;
  }
  if (!lookupSource_ || lookupSource_->DataSet() != lookup) {
    model_->SetDataSource(nullptr);
    delete lookupSource_;
    lookupSource_ = new TDataSource(lookup);
    // Column 0 is the text the user sees, column 1 the key it stands for; setModelColumn(0) below
    // relies on this order.
    model_->SetColumns({TKDBGridModelColumn{f->LookupResultField(), QString(), nullptr},
                        TKDBGridModelColumn{f->LookupKeyFields(), QString(), nullptr}});
    model_->SetDataSource(lookupSource_);
    setModelColumn(0);
  }
  MostraValore();
}

bool TKDBLUCombo::Editing() const { return ::Editing(link_); }

QVariant TKDBLUCombo::ValoreChiave() const {
  // A choice not yet written wins over the record, so a repaint before the write still shows what
  // the user picked.
  if (hasPending_) return pending_;
  TXField* key = KeyField();
  return key ? key->Value() : QVariant();
}

void TKDBLUCombo::MostraValore() {
  if (showing_) return;
  showing_ = true;
  // When the link is no longer modified the choice was written or cancelled, for example by
  // Escape, so it must not hide the record's value any longer.
  if (!link_.IsModified()) hasPending_ = false;
  int row = -1;
  try {
    const QVariant key = ValoreChiave();
    auto* cds = model_->ClientDataSet();
    TXField* lookupKey = LookupKeyField();
    // A null key, a closed list or a binding that is not a lookup leaves row at -1, and the combo
    // shows nothing.
    if (cds && lookupKey && cds->Active() && !key.isNull()) {
      const int rows = cds->RecordCount();
      for (int r = 0; r < rows; ++r) {
        // Keys are compared as text, so the number 7 matches the string "7" although the types
        // differ, while "07" does not match. The first matching row wins.
        if (cds->ValueAt(r, lookupKey).toString() == key.toString()) {
          row = r;
          break;
        }
      }
    }
  } catch (const std::exception&) {
    // An error while reading counts as not found. If it left the method here, showing_ would stay
    // true and the combo would ignore every later repaint and choice.
    row = -1;
  }
  setCurrentIndex(row);
  showing_ = false;
}

void TKDBLUCombo::Scelto(int row) {
  if (showing_) return;
  bool canEdit = false;
  // Entering the edit state must not show the stored key again.
  showing_ = true;
  RunGuarded([&] { canEdit = link_.Edit(); });
  showing_ = false;
  auto* cds = model_->ClientDataSet();
  TXField* lookupKey = LookupKeyField();
  // A refused or unusable choice is dropped and the stored key shown again; the beep is only for a
  // record that cannot be edited.
  if (!canEdit || !cds || !lookupKey || row < 0) {
    hasPending_ = false;
    MostraValore();
    if (!canEdit) Beep();
    return;
  }
  // The key is stored before Modified is called, so that whoever reacts to the change already
  // finds it through ValoreChiave.
  pending_ = cds->ValueAt(row, lookupKey);
  hasPending_ = true;
  link_.Modified();
}

void TKDBLUCombo::SetProtCampo(TProtCampo value) {
  protCampo_ = value;
  const bool locked = value != pNessuna;
  link_.ReadOnly = locked;
  setEnabled(!locked);
  // Needed when one locked value replaces another, such as a change to pInvisible: the enabled
  // state stays the same, so setEnabled repaints nothing, yet paintEvent must now hide the value.
  update();
}

void TKDBLUCombo::kSetReadOnly(bool value) {
  ApplicaAspettoSolaLettura(this, saveReadOnly_, value);
  link_.ReadOnly = value;
}

void TKDBLUCombo::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    RunGuarded([this] { LoadStep(); });
  }
}

void TKDBLUCombo::EseguiLoaded(bool force) {
  // With force the dictionary is read again even after a successful load, provided the link is
  // bound.
  if (force) xLoaded_ = false;
  if (force || !xLoaded_) LoadStep();
}

void TKDBLUCombo::LoadStep() {
  // The normal look is saved before kSetReadOnly changes it.
  SalvaAspettoSolaLettura(this, saveReadOnly_);
  if (link_.ReadOnly) kSetReadOnly(true);
  // Leaving while the link is unbound does not set xLoaded_, so the step can still run when the
  // dataset opens.
  if (xLoaded_ || !link_.Bound()) return;
  TDataSet* ds = link_.DataSet();
  const QString& name = link_.FieldName();
  int colonna = -1;
  protezione_ = GetAttributoCampoDataSet(ds, name, acProtezione, colonna);
  ManutenzioneS = GetManutenzioneCampoDataSet(ds, name, ManutenzioneS);
  Aiuto = GetHelpCampoDataSet(ds, name, Aiuto);
  ImpostaRicercaDaDizionario(ricerca_, ds, name);
  xLoaded_ = true;
}

void TKDBLUCombo::EventiInterni(int evento) {
  switch (evento) {
    case 1: MostraAiuto(); break;
    case 2: EseguiRicerca(TipoRicercaDefault); break;
    case 3: EseguiManutenzione(); break;
    case 4: EseguiNavigazione(); break;
    default: break;
  }
}

void TKDBLUCombo::NotificaComandi() { ::NotificaComandi(ricerca_, Manutenzione || !ManutenzioneS.isEmpty(), Aiuto); }

bool TKDBLUCombo::MostraAiuto() { return MostraAiutoLink(this, link_, Aiuto); }

void TKDBLUCombo::EseguiRicerca(int tipo) {
  TDataSource* source = link_.DataSource();
  TDataSet* ds = link_.DataSet();
  if (!source || !ds) return;
  // A trPosizione search is refused while the record is being edited or inserted.
  if (ricerca_.Tipo == trPosizione && Editing()) {
    Beep();
    return;
  }
  if (ricerca_.Tipo == trLookUp) {
    // A trLookUp search ends in a write, so the record must be modifiable, already in edit or
    // allowed to enter it through AutoEdit, and neither the link nor the widget may be locked.
    const bool allowed = ds->CanModify() && (Editing() || source->AutoEdit) && !link_.ReadOnly && isEnabled();
    if (!allowed) {
      Beep();
      return;
    }
  }
  // The launcher reads the record: the chosen row goes into it first.
  if (Editing()) link_.UpdateRecord();
  const TEseguiRicercaCampo& launch = EseguiRicercaCampoInstallata();
  // The combo may go with its view while the dialog runs.
  const QPointer<TKDBLUCombo> self(this);
  const bool chosen =
      launch && launch(this, ricerca_, Field(), QString(), QString(), PassaTipoRicerca ? tipo : -1, OnRicerca);
  // Once the combo is gone no member may be touched, not even OnEndRicerca.
  if (!self) return;
  if (chosen && OnEndRicerca) OnEndRicerca(this);
}

QString TKDBLUCombo::ValoreManutenzione() const {
  try {
    // The record's key field: what the maintenance view stands on.
    TXField* key = KeyField();
    if (key && link_.DataSet()) return key->AsString();
  } catch (const std::exception&) {
  }
  return QString();
}

void TKDBLUCombo::EseguiManutenzione() { EseguiManutenzioneCampo(Manutenzione, ManutenzioneS, ValoreManutenzione()); }

void TKDBLUCombo::EseguiNavigazione() {
  if (ricerca_.Tipo == trNessuna) return;
  if (!NavigazioneAttiva() || !NavigazioneAttiva()(ricerca_.Descrittore)) return;
  TXField* field = Field();
  if (!link_.DataSet() || !field) return;
  // A choice still pending goes into the record first, so that the key read below is that of the
  // row on screen.
  if (Editing()) link_.UpdateRecord();
  TXField* key = KeyField();
  // The key identifies the target record; the displayed text of the field is used only when the
  // key field is not found.
  if (Naviga()) Naviga()(ricerca_.Descrittore, key ? key->AsString() : field->AsString());
}

void TKDBLUCombo::keyPressEvent(QKeyEvent* event) {
  const bool handled = EseguiTastoComandoCampo(event, ricerca_, Manutenzione || !ManutenzioneS.isEmpty(),
                                               {{},
                                                [this](int modo) { EseguiRicerca(modo); },
                                                [this] { EseguiManutenzione(); },
                                                [this] { EseguiNavigazione(); },
                                                [this] { return MostraAiuto(); }});
  if (handled) {
    event->accept();
    return;
  }
  // Escape is consumed only when there is a change to cancel; otherwise it goes on to Qt's own
  // handling.
  if (event->key() == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TKDBLUCombo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (ricerca_.Tipo != trNessuna)
    RunGuarded([this] { EseguiRicerca(TipoRicercaDefault); });
  else
    QComboBox::mouseDoubleClickEvent(event);
}

void TKDBLUCombo::showPopup() {
  // Opening the list would reveal the value that paintEvent hides.
  if (protCampo_ == pInvisible) return;
  QComboBox::showPopup();
}

void TKDBLUCombo::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  if (CambioFinestra(event)) return;
  RunGuarded([this] {
    MostraKHint(this, KHint);
    highlight_.Entra(true);
    NotificaComandi();
  });
}

void TKDBLUCombo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // When the write fails, hint, highlight and commands stay as they are, because the focus is
  // about to come back.
  if (CambioFinestra(event) || !ScriviUscendo(this, link_)) return;
  ConcludiUscita(this, highlight_, true);
}

// An invisible value: only the drop-down button, as wide as a vertical
// scroll bar at the right edge, drawn inactive.
void TKDBLUCombo::paintEvent(QPaintEvent* event) {
  if (protCampo_ != pInvisible) {
    QComboBox::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  QStyleOptionButton button;
  button.initFrom(this);
  button.rect = QRect(width() - w, 0, w, height());
  // initFrom copied the widget's live state; enabled, focus and hover are removed so that the
  // button looks inactive whatever the mouse does. With a width of 120 and a scroll bar of 17 the
  // button starts at x 103, and the arrow, 3 pixels inside it, at 106 with a width of 11.
  button.state &= ~(QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver);
  button.state |= QStyle::State_Raised;
  style()->drawControl(QStyle::CE_PushButtonBevel, &button, &p, this);
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = button.rect.adjusted(3, 3, -3, -3);
  arrow.state &= ~QStyle::State_Enabled;
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

// ==== TKComboBox ============================================================================
TKComboBox::TKComboBox(QWidget* parent) : QComboBox(parent) {
  link_.SetControl(this);
  link_.OnDataChange = [this] { MostraValore(); };
  // Only the lock of the edit part is refreshed here, not the value. The edit state begins while
  // the first typed character is still only in the widget, and a repaint from the field would
  // erase it.
  link_.OnEditingChange = [this] { UpdateEditReadOnly(); };
  link_.OnUpdateData = [this] { link_.WriteText(ValoreCorrente()); };
  link_.OnActiveChange = [this] { MostraValore(); };
  setMaxVisibleItems(8);
  SetStyle(csDropDown);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (showing_) return;
    if (!link_.Edit()) {
      MostraValore();
      return;
    }
    // OnClick runs in the edit state but before Cambiato, so the field still holds its old value.
    if (OnClick) OnClick(this);
    Cambiato();
  });
}

TKComboBox::~TKComboBox() = default;

void TKComboBox::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  MostraValore();
}

void TKComboBox::SetDataField(const QString& name) {
  link_.SetFieldName(name);
  MostraValore();
}

void TKComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  const bool edit = StileConTesto(style);
  if (edit != isEditable()) {
    // Qt creates a new line edit each time a combo becomes editable, so the signal has to be
    // connected again. The textEdited signal reports typing only, not the setEditText calls made
    // here.
    setEditable(edit);
    if (edit && lineEdit()) {
      connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
        if (!showing_) Cambiato();
      });
    }
  }
  UpdateEditReadOnly();
  MostraValore();
}

QStringList TKComboBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void TKComboBox::SetItems(const QStringList& items) {
  // Clearing and filling the list moves the current index; the flag hides these steps, and the
  // typed text is carried over because clear() would drop it. The flag must be off again before
  // MostraValore, which otherwise returns at once.
  showing_ = true;
  const QString edit = isEditable() ? currentText() : QString();
  clear();
  addItems(items);
  if (isEditable()) setEditText(edit);
  showing_ = false;
  MostraValore();
}

void TKComboBox::SetValues(const QStringList& values) {
  // The values run parallel to the items by position: the item at row i is what the user reads,
  // the value at i is what the field holds.
  values_ = values;
  MostraValore();
}

void TKComboBox::SetReadOnly(bool value) {
  link_.ReadOnly = value;
  UpdateEditReadOnly();
}

QString TKComboBox::ValoreCorrente() const { return ValoreCombo(style_, currentText(), values_, currentIndex()); }

void TKComboBox::UpdateEditReadOnly() {
  // The edit part changes only while the record is edited (typing starts the edit).
  if (lineEdit()) lineEdit()->setReadOnly(link_.ReadOnly || (link_.DataSource() && !link_.CanModify()));
}

void TKComboBox::MostraValore() {
  if (showing_) return;
  showing_ = true;
  UpdateEditReadOnly();
  // A combo bound to nothing keeps what the user or the form put into it.
  if (link_.DataSource() || link_.Field()) {
    const QString value = link_.Field() ? link_.Field()->Text() : QString();
    // The value is set only when it differs, which keeps the cursor and the selection of the edit
    // part during repaints. Without a field a leftover selection is cleared.
    if (value != ValoreCorrente() || (!link_.Field() && currentIndex() >= 0)) {
      bool found = false;
      if (style_ != csDropDown) {
        const int index = IndiceValore(values_, value);
        // There can be more values than items; a position past the last item counts as not found.
        setCurrentIndex(index < count() ? index : -1);
        found = index >= 0 && index < count();
      }
      // A value outside the list is still shown when the style has an edit part. With the values
      // "A" and "B" and a field holding "C", the text becomes "C"; a style without text shows no
      // selection.
      if (!found && StileConTesto(style_)) setEditText(value);
    }
  }
  showing_ = false;
}

// Every change writes at once: edit state, field, OnChange, modified.
void TKComboBox::Cambiato() {
  bool canEdit = false;
  RunGuarded([&] { canEdit = link_.Edit(); });
  if (!canEdit) {
    MostraValore();
    return;
  }
  // Writing the field sends OnDataChange back to MostraValore, which must not touch the widget
  // while the user is typing in it.
  showing_ = true;
  try {
    link_.WriteText(ValoreCorrente());
  } catch (const std::exception& e) {
    // The flag is released on the error path too. OnChange and Modified are skipped, since the
    // field did not take the value.
    showing_ = false;
    if (MostraErroreControllo()) MostraErroreControllo()(e);
    return;
  }
  showing_ = false;
  if (OnChange) OnChange(this);
  link_.Modified();
}

void TKComboBox::kSetReadOnly(bool value) {
  ApplicaAspettoSolaLettura(this, saveReadOnly_, value);
  SetReadOnly(value);
}

void TKComboBox::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    RunGuarded([this] { EseguiLoaded(); });
  }
}

void TKComboBox::EseguiLoaded() {
  SalvaAspettoSolaLettura(this, saveReadOnly_, true);
  if (link_.ReadOnly) kSetReadOnly(true);
  if (link_.Bound()) {
    TDataSet* ds = link_.DataSet();
    int colonna = -1;
    // Only a field whose acTipoRicerca is 3 takes its choices from the dictionary, and only if its
    // list can be split into values and items; otherwise the combo keeps its own.
    if (GetAttributoCampoDataSet(ds, link_.FieldName(), acTipoRicerca, colonna) == 3) {
      QStringList values, items;
      if (DividiListaValori(GetListaValoriDataSet(ds, link_.FieldName()), values, items)) {
        // Set directly and not through SetValues, so that nothing is painted while the new values
        // still stand beside the old items.
        values_ = values;
        SetItems(items);
      }
    }
    MostraValore();
    Aiuto = GetHelpCampoDataSet(ds, link_.FieldName(), Aiuto);
  }
}

void TKComboBox::EventiInterni(int evento) {
  if (evento == 1) MostraAiuto();
}

bool TKComboBox::MostraAiuto() {
  hidePopup();
  return MostraAiutoLink(this, link_, Aiuto);
}

void TKComboBox::showPopup() {
  // Without an edit part a choice from the list is the way to change the value, so the list stays
  // closed when the record cannot be edited. With an edit part it opens, and the check comes when
  // an item is activated.
  if (!StileConTesto(style_) && link_.DataSource()) {
    bool canEdit = false;
    RunGuarded([&] { canEdit = link_.Edit(); });
    if (!canEdit) return;
  }
  QComboBox::showPopup();
}

void TKComboBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Function keys belong to the form.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    if (key == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
      bool shown = false;
      RunGuarded([&] { shown = MostraAiuto(); });
      if (shown) {
        event->accept();
        return;
      }
    }
    event->ignore();
    return;
  }
  if (key == Qt::Key_Escape) {
    if (link_.IsModified()) {
      link_.Reset();
      if (lineEdit()) lineEdit()->selectAll();
      event->accept();
      return;
    }
    QComboBox::keyPressEvent(event);
    return;
  }
  if (link_.DataSource()) {
    const bool typing = IsPrintableKey(event) || key == Qt::Key_Backspace || event->matches(QKeySequence::Paste) ||
                        event->matches(QKeySequence::Cut);
    if (typing || key == Qt::Key_Delete || key == Qt::Key_Up || key == Qt::Key_Down) {
      bool canEdit = false;
      // The edit state has to come before Qt handles the key, because the edit part is read-only
      // until then. A refused key is swallowed, with a beep only for typing, not for arrows or
      // Delete.
      RunGuarded([&] { canEdit = link_.Edit(); });
      if (!canEdit) {
        if (typing) Beep();
        event->accept();
        return;
      }
      // Stops a character the field cannot hold before it appears, such as a letter in a numeric
      // field. Pasted text is not checked here.
      if (IsPrintableKey(event) && link_.Field() && !link_.Field()->IsValidChar(event->text().at(0))) {
        Beep();
        event->accept();
        return;
      }
      // Unlocks the edit part now, so that the key that started the edit is not lost.
      UpdateEditReadOnly();
    }
  }
  QComboBox::keyPressEvent(event);
}

void TKComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // With entered_ still true this is the focus coming back after a failed write, not a new entry.
  if (CambioFinestra(event) || entered_) return;
  entered_ = true;
  RunGuarded([this] {
    MostraKHint(this, KHint);
    highlight_.Entra(true);
    AbilitaRicercaManutenzione(false, false, !Aiuto.isEmpty(), false);
  });
}

void TKComboBox::focusOutEvent(QFocusEvent* event) {
  // The pop-up's focus change and a failed write keep the control entered.
  if (CambioFinestra(event) || !ScriviUscendo(this, link_)) {
    QComboBox::focusOutEvent(event);
    return;
  }
  entered_ = false;
  ConcludiUscita(this, highlight_, true);
  QComboBox::focusOutEvent(event);
}

// ==== TKListBox =============================================================================
TKListBox::TKListBox(QWidget* parent) : QListWidget(parent) {
  link_.SetControl(this);
  link_.OnDataChange = [this] { MostraValore(); };
  link_.OnActiveChange = [this] { MostraValore(); };
  link_.OnUpdateData = [this] {
    const int row = currentRow();
    // A row without a value, or no row at all, writes an empty text.
    link_.WriteText(row >= 0 && row < values_.size() ? values_.at(row) : QString());
  };
  connect(this, &QListWidget::currentRowChanged, this, [this](int) {
    if (showing_ || !link_.DataSource()) return;
    // The row also changes without the user; it counts as a change only in the edit state, which
    // the key and mouse handlers request beforehand.
    if (link_.Editing()) link_.Modified();
  });
}

TKListBox::~TKListBox() = default;

void TKListBox::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  MostraValore();
}

void TKListBox::SetDataField(const QString& name) {
  link_.SetFieldName(name);
  MostraValore();
}

QStringList TKListBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << item(i)->text();
  return items;
}

void TKListBox::SetItems(const QStringList& items) {
  showing_ = true;
  clear();
  addItems(items);
  showing_ = false;
  MostraValore();
}

void TKListBox::SetValues(const QStringList& values) {
  values_ = values;
  MostraValore();
}

void TKListBox::MostraValore() {
  if (showing_) return;
  showing_ = true;
  const int row = link_.Field() ? IndiceValore(values_, link_.Field()->Text()) : -1;
  setCurrentRow(row < count() ? row : -1);
  if (currentRow() < 0) clearSelection();
  showing_ = false;
}

void TKListBox::kSetReadOnly(bool value) {
  ApplicaAspettoSolaLettura(this, saveReadOnly_, value);
  link_.ReadOnly = value;
}

void TKListBox::showEvent(QShowEvent* event) {
  QListWidget::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    RunGuarded([this] { EseguiLoaded(); });
  }
}

void TKListBox::EseguiLoaded() {
  SalvaAspettoSolaLettura(this, saveReadOnly_);
  if (link_.ReadOnly) kSetReadOnly(true);
}

void TKListBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    event->accept();
    return;
  }
  if (link_.DataSource()) {
    // In a list, moving is already changing the value, so these keys need the edit state just as
    // typed characters do. If it is refused the key is swallowed and the row stays.
    const bool moving = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
                        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (moving || IsPrintableKey(event)) {
      bool canEdit = false;
      RunGuarded([&] { canEdit = link_.Edit(); });
      if (!canEdit) {
        event->accept();
        return;
      }
    }
  }
  QListWidget::keyPressEvent(event);
}

void TKListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && link_.DataSource()) {
    bool canEdit = false;
    RunGuarded([&] { canEdit = link_.Edit(); });
    if (!canEdit) {
      // Only the focus; the selection stays.
      setFocus(Qt::MouseFocusReason);
      event->accept();
      return;
    }
    // The base class moves the row first, so OnClick already sees the new one. Modified is called
    // explicitly because a click on the current row does not emit currentRowChanged.
    QListWidget::mousePressEvent(event);
    if (OnClick) OnClick(this);
    link_.Modified();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void TKListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  if (CambioFinestra(event) || entered_) return;
  entered_ = true;
  RunGuarded([this] {
    MostraKHint(this, KHint);
    highlight_.Entra();
  });
}

void TKListBox::focusOutEvent(QFocusEvent* event) {
  // The pop-up's focus change and a failed write keep the control entered.
  if (CambioFinestra(event) || !ScriviUscendo(this, link_)) {
    QListWidget::focusOutEvent(event);
    return;
  }
  entered_ = false;
  ConcludiUscita(this, highlight_, false, false);
  QListWidget::focusOutEvent(event);
}

// ==== TKDBCheckBox ==========================================================================
TKDBCheckBox::TKDBCheckBox(QWidget* parent) : QCheckBox(parent) { Init(); }

TKDBCheckBox::TKDBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) { Init(); }

void TKDBCheckBox::Init() {
  link_.SetControl(this);
  link_.OnDataChange = [this] { MostraValore(); };
  link_.OnActiveChange = [this] { MostraValore(); };
  link_.OnUpdateData = [this] {
    TXField* f = link_.Field();
    if (!f) return;
    const Qt::CheckState state = checkState();
    // The grey state stands for null and empties the field.
    if (state == Qt::PartiallyChecked) {
      f->Clear();
    } else if (f->DataType() == ftBoolean) {
      f->SetAsBoolean(state == Qt::Checked);
    } else {
      const QString& texts = state == Qt::Checked ? ValueChecked : ValueUnchecked;
      // Each text can hold alternatives separated by semicolons; the first is the one written.
      // With ValueChecked "S;Y" a tick writes "S".
      f->SetText(texts.section(QLatin1Char(';'), 0, 0));
    }
  };
}

TKDBCheckBox::~TKDBCheckBox() = default;

void TKDBCheckBox::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  MostraValore();
}

void TKDBCheckBox::SetDataField(const QString& name) {
  link_.SetFieldName(name);
  MostraValore();
}

Qt::CheckState TKDBCheckBox::StatoDelCampo() const {
  TXField* f = link_.Field();
  // Null shows grey if AllowGrayed is set, otherwise unchecked; without a field the box is
  // unchecked in either case.
  if (!f || f->IsNull()) return AllowGrayed && f ? Qt::PartiallyChecked : Qt::Unchecked;
  if (f->DataType() == ftBoolean) return f->AsBoolean() ? Qt::Checked : Qt::Unchecked;
  const QString text = f->Text();
  // In reading, each alternative counts, without regard to case: with "S;Y" a field holding "y" is
  // checked. A text in neither list is treated like null.
  for (const QString& v : ValueChecked.split(QLatin1Char(';')))
    if (text.compare(v, Qt::CaseInsensitive) == 0) return Qt::Checked;
  for (const QString& v : ValueUnchecked.split(QLatin1Char(';')))
    if (text.compare(v, Qt::CaseInsensitive) == 0) return Qt::Unchecked;
  return AllowGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}

void TKDBCheckBox::MostraValore() {
  // A tick not yet written must not be overwritten by a repaint from the field.
  if (showing_ || link_.IsModified()) return;
  showing_ = true;
  setTristate(AllowGrayed);
  setCheckState(StatoDelCampo());
  showing_ = false;
}

// Qt calls this for a mouse click and for the space bar alike, so one check covers both. Returning
// early leaves the box as it was; setCheckState does not pass through here.
void TKDBCheckBox::nextCheckState() {
  if (link_.DataSource()) {
    bool canEdit = false;
    RunGuarded([&] { canEdit = link_.Edit(); });
    if (!canEdit) return;
  }
  QCheckBox::nextCheckState();
  if (link_.DataSource()) link_.Modified();
}

void TKDBCheckBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    bool shown = false;
    RunGuarded([&] { shown = MostraAiuto(); });
    if (shown) return;
  }
  QCheckBox::keyPressEvent(event);
}

int TKDBCheckBox::LarghezzaDaCaption() const {
  QString caption = text();
  // Removes each "&" not followed by another one: "&Attivo" is measured as "Attivo" and "A && B"
  // as "A & B", just as Qt draws them. A fixed 22 pixels are added to the text width.
  caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return fontMetrics().horizontalAdvance(caption) + 22;
}

void TKDBCheckBox::kSetReadOnly(bool value) {
  ApplicaAspettoSolaLettura(this, saveReadOnly_, value, false);
  link_.ReadOnly = value;
}

void TKDBCheckBox::showEvent(QShowEvent* event) {
  QCheckBox::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    RunGuarded([this] { EseguiLoaded(); });
  }
}

void TKDBCheckBox::EseguiLoaded() {
  SalvaAspettoSolaLettura(this, saveReadOnly_);
  if (link_.ReadOnly) kSetReadOnly(true);
  try {
    resize(LarghezzaDaCaption(), height());
  } catch (...) {
    // A width from the caption is cosmetic: the control keeps its own.
  }
  if (link_.Bound()) Aiuto = GetHelpCampoDataSet(link_.DataSet(), link_.FieldName(), Aiuto);
  MostraValore();
}

void TKDBCheckBox::EventiInterni(int evento) {
  if (evento == 1) MostraAiuto();
}

bool TKDBCheckBox::MostraAiuto() { return MostraAiutoLink(this, link_, Aiuto); }

void TKDBCheckBox::focusInEvent(QFocusEvent* event) {
  if (!CambioFinestra(event)) {
    RunGuarded([this] {
      MostraKHint(this, KHint);
      highlight_.Entra();
    });
  }
  QCheckBox::focusInEvent(event);
  if (!CambioFinestra(event)) RunGuarded([this] { AbilitaRicercaManutenzione(false, false, !Aiuto.isEmpty(), false); });
}

void TKDBCheckBox::focusOutEvent(QFocusEvent* event) {
  QCheckBox::focusOutEvent(event);
  if (CambioFinestra(event) || !ScriviUscendo(this, link_)) return;
  ConcludiUscita(this, highlight_, false);
}

// ==== TKDBMemo ==============================================================================
TKDBMemo::TKDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  link_.SetControl(this);
  link_.OnDataChange = [this] { MostraValore(); };
  link_.OnActiveChange = [this] { MostraValore(); };
  link_.OnEditingChange = [this] { setReadOnly(link_.ReadOnly || (link_.DataSource() && !link_.CanModify())); };
  link_.OnUpdateData = [this] { link_.WriteText(toPlainText()); };
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // The textChanged signal also fires for setPlainText, so the flag keeps a repaint from marking
    // the record as changed.
    if (!showing_ && link_.Editing()) link_.Modified();
  });
}

TKDBMemo::~TKDBMemo() {
  try {
    AbilitaRicercaManutenzione(false, false, false, false);
  } catch (...) {
    // Going away: the commands' state is refreshed by the next control.
  }
}

void TKDBMemo::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  MostraValore();
}

void TKDBMemo::SetDataField(const QString& name) {
  link_.SetFieldName(name);
  MostraValore();
}

void TKDBMemo::MostraValore() {
  if (showing_ || link_.IsModified()) return;
  showing_ = true;
  const QString t = link_.Field() ? link_.Field()->AsString() : QString();
  // setPlainText resets the cursor and the undo history, so an equal text is left alone.
  if (t != toPlainText()) setPlainText(t);
  showing_ = false;
}

void TKDBMemo::kSetReadOnly(bool value) {
  ApplicaAspettoSolaLettura(this, saveReadOnly_, value);
  link_.ReadOnly = value;
  setReadOnly(value);
}

void TKDBMemo::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    RunGuarded([this] { EseguiLoaded(); });
  }
}

void TKDBMemo::EseguiLoaded() {
  SalvaAspettoSolaLettura(this, saveReadOnly_);
  if (isReadOnly() || link_.ReadOnly) kSetReadOnly(true);
  if (link_.Bound()) Aiuto = GetHelpCampoDataSet(link_.DataSet(), link_.FieldName(), Aiuto);
}

void TKDBMemo::EventiInterni(int evento) {
  if (evento == 1) MostraAiuto();
}

bool TKDBMemo::MostraAiuto() { return MostraAiutoLink(this, link_, Aiuto); }

void TKDBMemo::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    event->accept();
    return;
  }
  if (key == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    bool shown = false;
    RunGuarded([&] { shown = MostraAiuto(); });
    if (shown) return;
  }
  // Return and Enter count as typing because they insert a line break. Keys that only move the
  // cursor do not start an edit.
  if (link_.DataSource()) {
    const bool typing = IsPrintableKey(event) || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                        key == Qt::Key_Return || key == Qt::Key_Enter || event->matches(QKeySequence::Paste) ||
                        event->matches(QKeySequence::Cut);
    if (typing) {
      bool canEdit = false;
      RunGuarded([&] { canEdit = link_.Edit(); });
      if (!canEdit) {
        Beep();
        event->accept();
        return;
      }
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TKDBMemo::insertFromMimeData(const QMimeData* source) {
  // Drops and pastes from the context menu arrive here without a key press, so the edit state is
  // requested again; a paste by keyboard passes both checks.
  if (link_.DataSource()) {
    bool canEdit = false;
    RunGuarded([&] { canEdit = link_.Edit(); });
    if (!canEdit) return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

void TKDBMemo::focusInEvent(QFocusEvent* event) {
  if (!CambioFinestra(event) && !entered_) {
    entered_ = true;
    RunGuarded([this] {
      MostraKHint(this, KHint);
      highlight_.Entra();
      AbilitaRicercaManutenzione(false, false, !Aiuto.isEmpty(), false);
    });
  }
  QPlainTextEdit::focusInEvent(event);
}

void TKDBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  if (CambioFinestra(event)) return;
  try {
    link_.UpdateRecord();
  } catch (const std::exception& e) {
    // entered_ stays true, so the returning focus does not run the entry steps a second time.
    RiprendiFocusConErrore(this, e);
    return;
  }
  entered_ = false;
  try {
    AbilitaRicercaManutenzione(false, false, false, false);
    MostraKHint(this, QString());
    highlight_.Esci();
  } catch (...) {
    // The value is written: hint, highlight and commands are only the exit's show.
  }
}
