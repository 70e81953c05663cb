#pragma once
// The link between one field control and one field of a dataset. Every
// field control (edits, combos, check boxes, memos) and the grid's cell
// editors use it, so they all follow a dataset the same way:
//
// - the field is looked up by name whenever the link becomes active or the
//   dataset's layout changes (Field() is null while inactive or unknown);
// - a scroll, a new record, a change of the field or of the whole dataset
//   calls OnDataChange, which the control answers by showing Text() again;
//   a pending change of the control is dropped then (Modified() false);
// - a change of state (browse, edit, insert) calls OnEditingChange;
// - the control reports a change typed by the user with Modified() after
//   Edit() has put the dataset in edit state (as AutoEdit of the data
//   source allows); UpdateRecord() then writes it: the dataset asks every
//   link for its pending value (deUpdateRecord) and this link calls
//   OnUpdateData, where the control hands its text to WriteText(), which
//   goes through the field's own text setter into the dataset's one write
//   funnel (conversion, checks, OnValidate, OnChange);
// - a Post of the dataset also asks for the pending value first, so a
//   value typed but not yet written is never lost;
// - the dataset's FocusControl(field) focuses the control.
//
// Usage, in a control:
//   link.SetControl(this);
//   link.OnDataChange = [this] { setText(link.Text(hasFocus())); };
//   link.OnUpdateData = [this] { link.WriteText(text()); };
//   typing: if (!link.Edit()) refuse; else link.Modified();
//   leaving: link.UpdateRecord();

#include "framework/data/XDBClient.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class TXFieldDataLink : public TDataLink {
 public:
  TXFieldDataLink() = default;
  ~TXFieldDataLink() override;

  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // The bound field: null while inactive or when the dataset has none of that name.
  TXField* Field() const { return field_; }
  // The control the dataset's FocusControl focuses.
  void SetControl(QWidget* control) { control_ = control; }
  QWidget* Control() const { return control_; }

  // Bound: a data source with a dataset and a field name.
  bool Bound() const { return DataSource() && DataSet() && !fieldName_.isEmpty(); }
  // Whether the control may change the field: an active link that is not
  // read-only, a data field (or lookup) that is not read-only, a dataset
  // that can be modified.
  bool CanModify() const;
  // Puts the dataset in edit state (when AutoEdit allows); true when editing.
  bool Edit();
  // The control holds a change not yet written.
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  // Drops the control's change and shows the field again.
  void Reset();
  // Writes a pending change through the dataset (deUpdateRecord).
  void UpdateRecord();
  // The field's text: the edit text while the control edits, else the
  // display text; empty without a field.
  QString Text(bool editing) const;
  // Writes a text into the field through its text setter (the write funnel).
  void WriteText(const QString& text);

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TXField* field) override;
  void EditingChanged() override;
  void UpdateData() override;
  void FocusControl(TXField* field) override;

 private:
  void UpdateField();
  QString fieldName_;
  TXField* field_ = nullptr;
  QPointer<QWidget> control_;
  bool modified_ = false;
};

// The binding the field controls publish: the data source and field name of
// their link (each control sets them itself, as a change redraws it).
class TKFieldBinding {
 public:
  TDataSource* DataSource() const { return link_.DataSource(); }
  const QString& DataField() const { return link_.FieldName(); }
  TXField* Field() const { return link_.Field(); }

 protected:
  TXFieldDataLink link_;
};
