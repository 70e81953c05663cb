#pragma once
// The one table model of the data grid: it reads the dataset's visible rows
// by position (ValueAt/DisplayTextAt, which never move the cursor) and copies
// no row anywhere. The current record shows the edit buffer while the dataset
// edits or inserts; a record being inserted is an extra row at its place.
// Every data event becomes row signals (inserted, removed, changed): a scroll
// never resets the model; only a new layout of the dataset (open, close,
// other fields) does.

#include "framework/data/XDBClient.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

class TXCustomClientDataSet;

// A column of the grid: designed (a field name given) or automatic.
struct TKDBGridModelColumn {
  QString FieldName;
  QString Title;  // empty: the field's display label
  TXField* Field = nullptr;
};

class TKDBGridModel : public QAbstractTableModel {
 public:
  explicit TKDBGridModel(QObject* parent = nullptr);
  ~TKDBGridModel() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const;
  TDataSet* DataSet() const;
  // The engine's dataset, null for other kinds.
  TXCustomClientDataSet* ClientDataSet() const;

  // Designed columns (field names); empty: one automatic column per visible field.
  void SetColumns(const std::vector<TKDBGridModelColumn>& columns);
  const std::vector<TKDBGridModelColumn>& Columns() const { return columns_; }
  bool AutomaticColumns() const { return automatic_; }
  TXField* FieldOf(int column) const;
  QString TitleOf(int column) const;
  void SetTitle(int column, const QString& title);
  // A bold title and its colour (invalid: the header's own) for a column's
  // field, kept across rebuilds; false and invalid put the plain title back.
  void SetTitleStyle(int column, bool bold, const QColor& colour);
  bool TitleBold(int column) const;
  void MoveColumn(int from, int to);
  void AddColumn(const QString& fieldName, const QString& title = QString());
  void RemoveColumn(int column);

  // The view row of the dataset's current record, -1 without one.
  int CurrentRow() const;
  // The next insert of the dataset is an append (shown at the end).
  void SetNextInsertAppends(bool value) { nextInsertAppends_ = value; }

  // The column of a find in progress is drawn in these colours (-1: none).
  void SetHighlightedColumn(int column, const QColor& background = {}, const QColor& text = {});
  int HighlightedColumn() const { return highlighted_; }

  // The background of a whole row (an invalid colour: the default).
  std::function<QColor(int row)> ColoreRiga;
  // The value of a field of the dataset at a view row (empty without one).
  QVariant ValoreCampo(int row, const QString& campo) const;

  // Called after every change of the current row (the grid follows it).
  std::function<void(int row)> OnCurrentRowChanged;
  // Called before and after the columns are rebuilt (layout of the dataset).
  std::function<void()> OnColumnsReset;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  class Link;
  friend class Link;
  void Rebuild();
  void Sync(TXField* changedField);
  int DataRowOf(int viewRow) const;
  bool IsEditRow(int viewRow) const;
  QString TextAt(int viewRow, TXField* field) const;
  QVariant ValueOf(int viewRow, TXField* field) const;

  std::unique_ptr<Link> link_;
  std::vector<TKDBGridModelColumn> designed_;
  std::vector<TKDBGridModelColumn> columns_;
  bool automatic_ = true;
  int rows_ = 0;
  int insertRow_ = -1;
  int lastBrowseRow_ = 0;
  int lastCurrent_ = -2;
  bool nextInsertAppends_ = false;
  int highlighted_ = -1;
  QColor highlightBackground_, highlightText_;
  QHash<QString, std::pair<bool, QColor>> titleStyles_;  // upper-case field name
};
