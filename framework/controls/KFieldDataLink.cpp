#include "framework/controls/KFieldDataLink.h"

#include <QWidget>

TXFieldDataLink::~TXFieldDataLink() {
  // Callbacks point into the control, which is going away.
  OnDataChange = nullptr;
  OnEditingChange = nullptr;
  OnUpdateData = nullptr;
  OnActiveChange = nullptr;
  SetDataSource(nullptr);
}

void TXFieldDataLink::SetFieldName(const QString& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  UpdateField();
}

void TXFieldDataLink::UpdateField() {
  TXField* found = nullptr;
  if (Active() && !fieldName_.isEmpty()) found = DataSet()->FindField(fieldName_);
  field_ = found;
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

bool TXFieldDataLink::CanModify() const {
  if (ReadOnly || !Active() || !field_) return false;
  if (field_->ReadOnly()) return false;
  if (field_->Calculated()) return false;
  return DataSet()->CanModify();
}

bool TXFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return Editing();
}

void TXFieldDataLink::Reset() {
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TXFieldDataLink::UpdateRecord() {
  if (!modified_ || !Editing()) return;
  // A cancel moves the focus before the links hear of the new state: the
  // record is no longer edited and the control's text goes with the edit.
  const TDataSetState state = DataSet()->State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey) {
    modified_ = false;
    return;
  }
  DataSet()->UpdateRecord();
  modified_ = false;
}

QString TXFieldDataLink::Text(bool editing) const {
  if (!field_) return QString();
  return editing ? field_->Text() : field_->DisplayText();
}

void TXFieldDataLink::WriteText(const QString& text) {
  if (field_) field_->SetText(text);
}

void TXFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TXFieldDataLink::LayoutChanged() { UpdateField(); }

void TXFieldDataLink::RecordChanged(TXField* field) {
  if (field && field != field_) return;
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TXFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TXFieldDataLink::UpdateData() {
  if (!modified_) return;
  // Cleared first: the write notifies this link back (deFieldChange).
  modified_ = false;
  try {
    if (OnUpdateData) OnUpdateData();
  } catch (...) {
    modified_ = true;  // the text stays in the control, still to be written
    throw;
  }
}

void TXFieldDataLink::FocusControl(TXField* field) {
  if (field && field == field_ && control_ && control_->isEnabled() && control_->isVisible()) control_->setFocus();
}
