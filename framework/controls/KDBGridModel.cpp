/*
 * Presents the dataset behind a data source as a Qt table without storing values: what it keeps is
 * the columns and a row count. Link receives the data events and passes them to Rebuild, which
 * resets the model, or to Sync, which compares the remembered rows_ and insertRow_ with the
 * dataset and emits the matching row signals. Cell reads go through TextAt and ValueOf, which take
 * the edited row from the field and other rows from the client dataset by position. Writes go
 * through setData and a field link to the current record.
 */
#include "framework/controls/KDBGridModel.h"

#include <QFont>

#include "framework/controls/KFieldDataLink.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/data/XErrors.h"

#include <QBrush>
#include <QColor>
#include <QFont>

// The model owns this object through link_, so the plain back pointer cannot outlive the model it
// calls.
class TKDBGridModel::Link : public TDataLink {
 public:
  explicit Link(TKDBGridModel* model) : model_(model) {}

 protected:
  void ActiveChanged() override { model_->Rebuild(); }
  void LayoutChanged() override { model_->Rebuild(); }
  void DataSetChanged() override { model_->Sync(nullptr); }
  void DataSetScrolled(int) override { model_->Sync(nullptr); }
  // Passing the field limits the repaint to the current row; the events above pass null, which
  // repaints the whole range.
  void RecordChanged(TXField* field) override { model_->Sync(field); }
  void EditingChanged() override { model_->Sync(nullptr); }

 private:
  TKDBGridModel* model_;
};

TKDBGridModel::TKDBGridModel(QObject* parent) : QAbstractTableModel(parent), link_(std::make_unique<Link>(this)) {}

TKDBGridModel::~TKDBGridModel() = default;

void TKDBGridModel::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  Rebuild();
}

TDataSource* TKDBGridModel::DataSource() const { return link_->DataSource(); }
TDataSet* TKDBGridModel::DataSet() const { return link_->DataSet(); }
TXCustomClientDataSet* TKDBGridModel::ClientDataSet() const {
  return dynamic_cast<TXCustomClientDataSet*>(link_->DataSet());
}

// The Field pointers handed in do not matter, because Rebuild looks up each field again by its
// name.
void TKDBGridModel::SetColumns(const std::vector<TKDBGridModelColumn>& columns) {
  designed_ = columns;
  automatic_ = designed_.empty();
  Rebuild();
}

TXField* TKDBGridModel::FieldOf(int column) const {
  return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)].Field : nullptr;
}

QString TKDBGridModel::TitleOf(int column) const {
  if (column < 0 || column >= int(columns_.size())) return {};
  const auto& c = columns_[size_t(column)];
  if (!c.Title.isEmpty()) return c.Title;
  return c.Field ? c.Field->DisplayLabel() : c.FieldName;
}

// With designed columns the title is also written to designed_, from which Rebuild refills the
// columns; on automatic columns it lasts until the next Rebuild.
void TKDBGridModel::SetTitle(int column, const QString& title) {
  if (column < 0 || column >= int(columns_.size())) return;
  columns_[size_t(column)].Title = title;
  if (!automatic_) designed_ = columns_;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void TKDBGridModel::SetTitleStyle(int column, bool bold, const QColor& colour) {
  if (column < 0 || column >= int(columns_.size())) return;
  // The key is the field name, not the index, so the style stays with its column when columns
  // move.
  const QString key = columns_[size_t(column)].FieldName.toUpper();
  if (!bold && !colour.isValid())
    titleStyles_.remove(key);
  else
    titleStyles_.insert(key, {bold, colour});
  emit headerDataChanged(Qt::Horizontal, column, column);
}

bool TKDBGridModel::TitleBold(int column) const {
  if (column < 0 || column >= int(columns_.size())) return false;
  return titleStyles_.value(columns_[size_t(column)].FieldName.toUpper()).first;
}

void TKDBGridModel::MoveColumn(int from, int to) {
  const int n = int(columns_.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  // Qt counts the destination as it is before the move, so a move to the right needs one more:
  // from 1 to 3 passes 4 here, while the insert after the erase uses 3. Without it a move by one
  // place to the right would be refused by beginMoveColumns.
  beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
  auto c = columns_[size_t(from)];
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, c);
  endMoveColumns();
  // A moved automatic column makes the list a designed one.
  automatic_ = false;
  designed_ = columns_;
}

void TKDBGridModel::AddColumn(const QString& fieldName, const QString& title) {
  TKDBGridModelColumn c{fieldName, title, DataSet() ? DataSet()->FindField(fieldName) : nullptr};
  const int n = int(columns_.size());
  beginInsertColumns({}, n, n);
  columns_.push_back(c);
  endInsertColumns();
  // The columns shown so far become designed ones too, so a later Rebuild keeps them together with
  // the new one.
  automatic_ = false;
  designed_ = columns_;
}

void TKDBGridModel::RemoveColumn(int column) {
  if (column < 0 || column >= int(columns_.size())) return;
  beginRemoveColumns({}, column, column);
  columns_.erase(columns_.begin() + column);
  endRemoveColumns();
  automatic_ = false;
  designed_ = columns_;
  // Without columns designed_ is empty as well, so this Rebuild goes back to the automatic
  // columns.
  if (columns_.empty()) Rebuild();
}

void TKDBGridModel::Rebuild() {
  if (OnColumnsReset) OnColumnsReset();
  beginResetModel();
  columns_.clear();
  automatic_ = designed_.empty();
  TDataSet* ds = link_->Active() ? DataSet() : nullptr;
  if (automatic_) {
    if (ds)
      for (TXField* f : ds->Fields())
        if (f->Visible()) columns_.push_back({f->FieldName(), QString(), f});
  } else {
    for (auto c : designed_) {
      // The field is looked up in the present dataset each time; a name it lacks, or a closed
      // dataset, leaves null, and data then returns empty values for that column.
      c.Field = ds ? ds->FindField(c.FieldName) : nullptr;
      columns_.push_back(c);
    }
  }
  rows_ = ds ? ds->RecordCount() : 0;
  insertRow_ = -1;
  if (ds && ds->State() == dsInsert) {
    // A rebuild during an insert must put the extra row back. The clamp covers a remembered row
    // beyond the new count: row 7 with 3 records gives 3, the end.
    insertRow_ = std::clamp(lastBrowseRow_, 0, rows_);
    ++rows_;
  }
  // This differs from the -1 that CurrentRow gives without a dataset, so with an open dataset Sync
  // reports the row again after the reset even if its number is the same.
  lastCurrent_ = -2;
  endResetModel();
  if (OnColumnsReset) OnColumnsReset();
  // Sync emits its own signals and calls the grid, so it has to run after endResetModel.
  Sync(nullptr);
}

void TKDBGridModel::SetHighlightedColumn(int column, const QColor& background, const QColor& text) {
  const int old = highlighted_;
  highlighted_ = column;
  highlightBackground_ = background;
  highlightText_ = text;
  for (int c : {old, column})
    if (c >= 0 && c < int(columns_.size()) && rows_ > 0) emit dataChanged(index(0, c), index(rows_ - 1, c));
}

// RecNo counts from 1 and view rows from 0. During an insert the answer is the extra row, which
// has no place among the records yet.
int TKDBGridModel::CurrentRow() const {
  TDataSet* ds = DataSet();
  if (!ds || !link_->Active()) return -1;
  if (ds->State() == dsInsert) return insertRow_;
  return ds->RecNo() - 1;
}

// Works in a fixed order: first the extra row of an insert, then the difference in the record
// count, then the repaint, and last the report of the current row. The view is therefore told
// about a row before it is asked to select it.
void TKDBGridModel::Sync(TXField* changedField) {
  TDataSet* ds = link_->Active() ? DataSet() : nullptr;
  if (!ds) {
    if (rows_ > 0) {
      beginRemoveRows({}, 0, rows_ - 1);
      rows_ = 0;
      endRemoveRows();
    }
    return;
  }
  const bool inserting = ds->State() == dsInsert;
  int wanted = ds->RecordCount();
  const int wasInsertRow = insertRow_;
  // Remembered while browsing, because this is the place where the next insert puts its extra row.
  // With 5 records and RecNo 3 it is 2; the insert then takes view row 2 and rows_ becomes 6.
  if (!inserting && ds->RecNo() > 0) lastBrowseRow_ = ds->RecNo() - 1;
  if (inserting && insertRow_ < 0) {
    // The new record goes before the current one, or at the end for an append.
    insertRow_ = nextInsertAppends_ ? wanted : std::clamp(lastBrowseRow_, 0, wanted);
    // The append mark serves one insert and is then spent.
    nextInsertAppends_ = false;
    beginInsertRows({}, insertRow_, insertRow_);
    rows_ = rows_ + 1;
    endInsertRows();
  } else if (!inserting && wasInsertRow >= 0) {
    // Posted (the row is in the view now) or cancelled (it is gone).
    insertRow_ = -1;
    // The extra row goes first and a posted record comes back below as a new one: 6 rows fall to
    // 5, then rise to 6 after a post or stay at 5 after a cancel.
    beginRemoveRows({}, wasInsertRow, wasInsertRow);
    rows_ = rows_ - 1;
    endRemoveRows();
  }
  // rows_ includes the extra row but RecordCount does not, so it is added before the two are
  // compared.
  if (inserting) ++wanted;
  if (wanted > rows_) {
    // Rows come at the current place when it is known (a post), else at the end.
    int at = ds->RecNo() > 0 ? std::min(ds->RecNo() - 1, rows_) : rows_;
    const int n = wanted - rows_;
    if (at + n > wanted) at = rows_;
    beginInsertRows({}, at, at + n - 1);
    rows_ = wanted;
    endInsertRows();
  } else if (wanted < rows_) {
    const int n = rows_ - wanted;
    // The dataset gives a new count, not which rows went, so the current record's place is used.
    // If the removed block would run past the end, it is taken from the tail.
    int at = ds->RecNo() > 0 ? ds->RecNo() - 1 : wanted;
    if (at + n > rows_) at = wanted;
    beginRemoveRows({}, at, at + n - 1);
    rows_ = wanted;
    endRemoveRows();
  }
  const int current = CurrentRow();
  if (!columns_.empty() && rows_ > 0) {
    if (changedField) {
      // A field of the current record: that row only.
      if (current >= 0) emit dataChanged(index(current, 0), index(current, int(columns_.size()) - 1));
    } else {
      // The view repaints only what it shows: one signal for all rows is cheap.
      emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
    }
  }
  if (current != lastCurrent_) {
    // Stored before the call, so that a nested Sync caused by the callback does not report the
    // same row again.
    lastCurrent_ = current;
    if (OnCurrentRowChanged) OnCurrentRowChanged(current);
  }
}

// Turns a view row into a record position by leaving out the extra row: with insertRow_ 2, view
// row 1 stays 1 and view row 3 becomes 2. The extra row itself has no record, so callers must test
// IsEditRow first.
int TKDBGridModel::DataRowOf(int viewRow) const {
  if (insertRow_ >= 0 && viewRow > insertRow_) return viewRow - 1;
  return viewRow;
}

bool TKDBGridModel::IsEditRow(int viewRow) const {
  TDataSet* ds = DataSet();
  if (!ds) return false;
  if (ds->State() == dsInsert) return viewRow == insertRow_;
  if (ds->State() == dsEdit) return viewRow == ds->RecNo() - 1;
  return false;
}

QString TKDBGridModel::TextAt(int viewRow, TXField* field) const {
  if (IsEditRow(viewRow)) return field->DisplayText();
  if (auto* cds = ClientDataSet()) return cds->DisplayTextAt(DataRowOf(viewRow), field);
  return {};
}

QVariant TKDBGridModel::ValueOf(int viewRow, TXField* field) const {
  if (IsEditRow(viewRow)) return field->Value();
  if (auto* cds = ClientDataSet()) return cds->ValueAt(DataRowOf(viewRow), field);
  return {};
}

int TKDBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TKDBGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

static Qt::Alignment AlignmentOf(const TXField* f) {
  switch (f->Alignment()) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QVariant TKDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  TXField* f = FieldOf(index.column());
  if (!f) return {};
  try {
    switch (role) {
      case Qt::DisplayRole:
        // A boolean gives no text because its check box, from CheckStateRole, shows the value.
        if (f->DataType() == ftBoolean) return {};
        return TextAt(index.row(), f);
      case Qt::EditRole:
        if (IsEditRow(index.row())) return f->Text();
        return TextAt(index.row(), f);
      case Qt::CheckStateRole:
        if (f->DataType() != ftBoolean) return {};
        return ValueOf(index.row(), f).toBool() ? Qt::Checked : Qt::Unchecked;
      case Qt::TextAlignmentRole: return QVariant::fromValue(AlignmentOf(f));
      case Qt::BackgroundRole:
        // The find highlight wins over the row colour, so the searched column stays visible on
        // coloured rows.
        if (index.column() == highlighted_) return QBrush(highlightBackground_);
        if (ColoreRiga) {
          const QColor c = ColoreRiga(index.row());
          if (c.isValid()) return QBrush(c);
        }
        return {};
      case Qt::ForegroundRole:
        if (index.column() == highlighted_) return QBrush(highlightText_);
        return {};
      default: return {};
    }
  } catch (const std::exception&) {
    // A value that cannot be shown (a failing calculated field) stays empty.
    return {};
  }
}

// The field need not be a column of the grid; an unknown field, a row out of range or a failing
// read gives an empty value.
QVariant TKDBGridModel::ValoreCampo(int row, const QString& campo) const {
  TDataSet* ds = DataSet();
  TXField* f = ds ? ds->FindField(campo) : nullptr;
  if (!f || row < 0 || row >= rows_) return {};
  try {
    return ValueOf(row, f);
  } catch (const std::exception&) {
    return {};
  }
}

QVariant TKDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (role == Qt::DisplayRole) return TitleOf(section);
    if ((role == Qt::FontRole || role == Qt::ForegroundRole) && section >= 0 && section < int(columns_.size())) {
      const auto it = titleStyles_.constFind(columns_[size_t(section)].FieldName.toUpper());
      if (it == titleStyles_.constEnd()) return {};
      if (role == Qt::ForegroundRole) return it->second.isValid() ? QVariant(it->second) : QVariant();
      if (!it->first) return {};
      QFont font;
      font.setBold(true);
      return font;
    }
    if (role == Qt::TextAlignmentRole) {
      // The title is aligned like the values below it.
      if (TXField* f = FieldOf(section)) return QVariant::fromValue(AlignmentOf(f));
    }
    return {};
  }
  if (role == Qt::DisplayRole) {
    // The row indicator: a mark on the current row only.
    if (section == CurrentRow()) {
      TDataSet* ds = DataSet();
      if (ds && ds->State() == dsInsert) return QStringLiteral("*");
      if (ds && ds->State() == dsEdit) return QStringLiteral("I");
      return QStringLiteral("\u25B6");
    }
    return QString();
  }
  return {};
}

Qt::ItemFlags TKDBGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  TXField* f = FieldOf(index.column());
  TDataSet* ds = DataSet();
  if (f && ds && ds->CanModify() && !f->ReadOnly() && !link_->ReadOnly) {
    // A boolean is changed by its check box and so is not marked editable, which keeps a text
    // editor from opening on it.
    fl |= f->DataType() == ftBoolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  }
  return fl;
}

bool TKDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TXField* f = FieldOf(index.column());
  // The field link writes to the dataset's current record, so a value for another row must be
  // refused or it would land in the wrong record.
  if (!f || !link_->DataSource() || index.row() != CurrentRow()) return false;
  if (role != Qt::EditRole && role != Qt::CheckStateRole) return false;
  // The cell's edit goes through a field link, as every field control's.
  TXFieldDataLink fieldLink;
  fieldLink.SetDataSource(link_->DataSource());
  fieldLink.SetFieldName(f->FieldName());
  if (!fieldLink.CanModify() || !fieldLink.Edit()) return false;
  if (role == Qt::CheckStateRole) {
    // A partly checked state does not equal Qt::Checked and is written as False.
    const bool checked = value.toInt() == Qt::Checked;
    fieldLink.WriteText(checked ? QStringLiteral("True") : QStringLiteral("False"));
  } else {
    fieldLink.WriteText(value.toString());
  }
  return true;
}
