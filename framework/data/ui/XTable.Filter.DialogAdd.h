#pragma once
// "Aggiunge filtro": builds one filter (column, comparison, values) and
// appends it to a list.

#include "framework/data/XTable.Filter.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataSet;

class TXFilterDialogAdd : public QDialog {
 public:
  TXFilterDialogAdd(TDataSet* dataSet, const QStringList& notVisibleColumns, TXFilters* filters,
                    QWidget* parent = nullptr);

  // Shows the dialog modally; a confirmed filter is appended to `filters`.
  // True when the dialog closed with "Ok".
  static bool ShowDialog(TDataSet* dataSet, const QStringList& notVisibleColumns, TXFilters* filters,
                         QWidget* parent = nullptr);

  // The offered fields and, for the chosen column, operators, in list order.
  const QList<TXField*>& OfferedFields() const { return fields_; }
  const QList<TXFilterOperatorType>& OfferedOperators() const { return operators_; }

  // Components.
  QLabel* ApplicationIcon = nullptr;
  QLabel* ColumnLabel = nullptr;
  QComboBox* ColumnComboBox = nullptr;
  QLabel* OperatorTypeLabel = nullptr;
  QComboBox* OperatorTypeComboBox = nullptr;
  QLabel* ValuesLabel = nullptr;
  QLineEdit* Value1TextBox = nullptr;
  QLineEdit* Value2TextBox = nullptr;
  QPushButton* ConfirmButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // Handlers.
  void ColumnComboBoxClick();
  void OperatorTypeComboBoxClick();
  // Raises an XException with the Italian text when a value does not read.
  void ConfirmButtonClick();

  // A value typed for a field of that type: null when empty; raises when the
  // text is not a value of the type.
  static QVariant ReadValue(const TXField* field, const QString& text);

 private:
  TXField* CurrentField() const;

  TDataSet* dataSet_;
  TXFilters* filters_;
  QList<TXField*> fields_;
  QList<TXFilterOperatorType> operators_;
};
